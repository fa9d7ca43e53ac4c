#include "comm/messages/ZORMessageBase.h"

#include <mbedtls/platform_util.h>

#include <cstring>
#include <limits>
#include <new>

#include "comm/http/ZORHTTPConnection.h"
#include "comm/messages/ZORMessageText.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORStopMonitor.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORException.h"
#include "foundation/ZORTimeSpecVO.h"
#include "hailnote/ZORHailNoteManager.h"
#include "zorsdk_types.h"

ZORMessageBase::ZORMessageBase(ZORConfig* owner, const std::string& url,
                               const std::string& messageType)
    : owner(owner),
      settings(owner != nullptr ? owner->settings : nullptr),
      url(url),
      messageType(messageType),
      bodyLength(0),
      isUpload(messageType == "upload"),
      isSyncOrUpload(messageType == "sync" || messageType == "upload"),
      status(ZOR_MSG_NO_REPLY),
      bodyEncrypted(false),
      exchangeEnded(false) {
    std::memset(randomBytes, 0, sizeof(randomBytes));
    std::memset(iv, 0, sizeof(iv));
    std::memset(registerAfterRequest, 0, sizeof(registerAfterRequest));
}

// The key material goes with the message: the cipher wipes its context, key
// and register; the trailer values and the saved register are wiped here.
ZORMessageBase::~ZORMessageBase() {
    cipher.release();
    mbedtls_platform_zeroize(randomBytes, sizeof(randomBytes));
    mbedtls_platform_zeroize(iv, sizeof(iv));
    mbedtls_platform_zeroize(registerAfterRequest, sizeof(registerAfterRequest));
    body.reset();
    // The header only forward-declares ZORHTTPConnection, so this destructor has to be defined
    // here, where the full type is included; unique_ptr cannot delete an incomplete type.
    connection.reset();
}

ZORMessageStatus ZORMessageBase::getStatus() const {
    // Tells how the last attempt ended, because openConnection sets the status back before each
    // one. If send stops between two passes, the first pass's status remains.
    return status;
}

int ZORMessageBase::hostResult(ZORMessageStatus status) {
    switch (status) {
    case ZOR_MSG_ACCEPTED:
        return zorSDKCPP::ZOR_OK;
    case ZOR_MSG_HTTP_ERROR:
        return zorSDKCPP::ZOR_ERROR_HTTP_STATUS;
    case ZOR_MSG_NO_DIGEST:
    case ZOR_MSG_BAD_DIGEST:
        return zorSDKCPP::ZOR_ERROR_REPLY_REJECTED;
    default:
        return zorSDKCPP::ZOR_ERROR_REQUEST_FAILED;
    }
}

// ---- REQUESTINFO -----------------------------------------------------------

std::string ZORMessageBase::buildRequestInfo(ZORConfig* owner, const std::string& messageType,
                                             bool includeClientId) {
    ZORRequestInfoValues values;
    values.messageType = messageType;
    values.productId = owner->appVO.productId;
    values.includeClientId = includeClientId;
    if (includeClientId) {
        values.clientId = owner->configFile.getClientId();
        values.configVersion = owner->configFile.getConfigVersion();
    }
    values.timestamp = ZORTimeSpecVO::now().seconds;
    values.sdkVersion = owner->versionInfo.shortVersion;
    values.appName = owner->appVO.appName;
    return ZORMessageText::requestInfo(values);
}

// ---- The exchange ----------------------------------------------------------

bool ZORMessageBase::send() {
    try {
        if (owner == nullptr || settings == nullptr)
            return false;
        if (isStopRequested())
            return false;
        if (!buildRequest())
            return false;
        if (!finalizeBody())
            return false;
        if (settings->useDigest && !appendDigest())
            return false;
        if (isStopRequested())
            return false;

        const std::uint32_t protocol = owner->appVO.protocol;
        if (protocol == 2 || protocol == 3) {
            if (sendRequest(settings->tryTlsFirst))
                return true;
            // A reply refused by this side's own work is no failed
            // transmission: the plain pass would only repeat the exchange.
            if (protocol == 3 || !settings->tlsFallback || exchangeEnded)
                return false;
        }

        if (isStopRequested())
            return false;
        if (settings->encryptPlainBody && !encryptBody())
            return false;
        return sendRequest(false);
    } catch (...) {
        return false;
    }
}

bool ZORMessageBase::isStopRequested() const {
    ZORStopMonitor* monitor = owner->stopMonitor;
    return monitor != nullptr && monitor->isStopRequested(isSyncOrUpload);
}

bool ZORMessageBase::finalizeBody() {
    // An empty request becomes a null body of length 0, so later steps have to allow for a null
    // pointer.
    const std::string::size_type length = requestText.size();
    if (length == 0) {
        body.reset();
        bodyLength = 0;
    } else {
        std::unique_ptr<unsigned char[]> bytes(new unsigned char[length]);
        std::memcpy(bytes.get(), requestText.data(), length);
        body = std::move(bytes);
        bodyLength = length;
    }
    requestText.clear();
    return true;
}

void ZORMessageBase::setBody(std::unique_ptr<unsigned char[]> bytes, std::uint64_t length) {
    body = std::move(bytes);
    bodyLength = body ? length : 0;
}

bool ZORMessageBase::appendDigest() {
    const std::string digest = ZORMessageText::digestText(body.get(), bodyLength);
    if (digest.empty())
        return false;
    // The digest follows the body with nothing between them: a body of 100 bytes and a digest of
    // 44 characters make 144 bytes. The old bytes are the source of the copy, so body is replaced
    // only afterwards.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[bodyLength + digest.size()]);
    if (bodyLength != 0)
        std::memcpy(bytes.get(), body.get(), bodyLength);
    std::memcpy(bytes.get() + bodyLength, digest.data(), digest.size());
    body = std::move(bytes);
    bodyLength += digest.size();
    return true;
}

bool ZORMessageBase::encryptBody() {
    // cipher.encrypt takes an unsigned int, so a longer body would be cut by the cast below.
    // Subtracting TRAILER_ROOM keeps room in that range for the trailer too.
    if (bodyLength > std::numeric_limits<unsigned int>::max() - ZORAesCfb8::TRAILER_ROOM)
        return false;
    unsigned char messageKey[ZORCryptoUtil::MESSAGE_KEY_LENGTH];
    bool ready =
        ZORCryptoUtil::prepareMessageKey(owner->appVO.aesKey.data(), messageKey, randomBytes, iv);
    if (ready) {
        cipher.release();
        ready = cipher.init(messageKey, iv);
    }
    // The cipher keeps its own copy; this one is not needed any more.
    mbedtls_platform_zeroize(messageKey, sizeof(messageKey));
    if (!ready)
        return false;

    unsigned char* encrypted = nullptr;
    const unsigned int length =
        cipher.encrypt(body.get(), static_cast<unsigned int>(bodyLength), &encrypted);
    // The buffer is freed with delete[] here or handed to body, which frees it the same way. On
    // failure body keeps its readable bytes; delete[] on null does nothing, so one branch serves
    // both cases.
    if (encrypted == nullptr || length != bodyLength) {
        delete[] encrypted;
        return false;
    }
    body.reset(encrypted);
    bodyLength = length;
    appendKeyTrailer();
    // Has to follow encrypt: the register now stands where the request ended, and the reply is
    // decrypted as a continuation from there.
    cipher.saveRegister(registerAfterRequest);
    bodyEncrypted = true;
    return true;
}

void ZORMessageBase::appendKeyTrailer() {
    // Writes behind the encrypted bytes in the same buffer, which relies on encrypt having
    // allocated TRAILER_ROOM beyond the length it returned.
    ZORMessageText::writeKeyTrailer(body.get() + bodyLength, randomBytes, iv);
    bodyLength += ZORMessageText::TRAILER_LENGTH;
}

void ZORMessageBase::restoreCipherRegister() {
    if (bodyEncrypted)
        cipher.restoreRegister(registerAfterRequest);
}

// ---- Passes and proxy modes ------------------------------------------------

bool ZORMessageBase::sendRequest(bool useTls) {
    try {
        if (!settings->useProxy)
            return sendViaNoProxy(useTls) && processReply();

        std::string host;
        std::uint16_t port = 0;
        std::string user;
        std::string password;
        if (owner->proxy.get(host, port, user, password) == 0)
            return sendViaNoProxy(useTls) && processReply();

        // If either credential is missing, both are left out. A mode fails when no reply passes
        // the transport and digest checks, and proxyFallback then allows the next mode. Once a
        // reply has passed, processReply decides alone: even if it refuses, this pass tries no
        // further mode.
        if (user.empty() || password.empty()) {
            if (sendViaNamedNonAuthenticatingProxy(host, port, useTls))
                return processReply();
            if (!settings->proxyFallback)
                return false;
        } else {
            // With credentials the order is named proxy, unnamed proxy, direct connection. An
            // empty host skips the first, which leaves at most two attempts.
            if (!host.empty()) {
                if (sendViaNamedAuthenticatingProxy(host, port, user, password, useTls))
                    return processReply();
                if (!settings->proxyFallback)
                    return false;
            }
            if (sendViaUnnamedAuthenticatingProxy(user, password, useTls))
                return processReply();
            if (!settings->proxyFallback)
                return false;
        }
        return sendViaNoProxy(useTls) && processReply();
    } catch (...) {
        return false;
    }
}

bool ZORMessageBase::sendViaNamedAuthenticatingProxy(const std::string& host, std::uint16_t port,
                                                     const std::string& user,
                                                     const std::string& password, bool useTls) {
    // Exceptions are caught inside the mode, so that they count as its failure and sendRequest can
    // still go on to the next one.
    try {
        if (!openConnection(useTls))
            return false;
        connection->setProxy(host, port, user, password);
        return transmit(useTls);
    } catch (...) {
        return false;
    }
}

bool ZORMessageBase::sendViaNamedNonAuthenticatingProxy(const std::string& host, std::uint16_t port,
                                                        bool useTls) {
    try {
        if (!openConnection(useTls))
            return false;
        connection->setProxy(host, port, "", "");
        return transmit(useTls);
    } catch (...) {
        return false;
    }
}

bool ZORMessageBase::sendViaUnnamedAuthenticatingProxy(const std::string& user,
                                                       const std::string& password, bool useTls) {
    try {
        if (!openConnection(useTls))
            return false;
        connection->setProxy("", 0, user, password);
        return transmit(useTls);
    } catch (...) {
        return false;
    }
}

bool ZORMessageBase::sendViaNoProxy(bool useTls) {
    try {
        if (!openConnection(useTls))
            return false;
        return transmit(useTls);
    } catch (...) {
        return false;
    }
}

bool ZORMessageBase::openConnection(bool useTls) {
    // Clears what an earlier attempt left, so that a failure here reads as no reply and not as the
    // previous attempt's outcome.
    status = ZOR_MSG_NO_REPLY;
    replyLines.clear();
    // Destroys the old connection before the next one is created; the reset below alone would do
    // so only after create had returned.
    connection.reset();
    connection.reset(ZORHTTPConnection::create(url, useTls, messageType, owner->stopMonitor,
                                               settings, isSyncOrUpload));
    if (!connection)
        return false;
    connection->addHeader(contentTypeHeader(useTls));
    if (!useTls && !settings->encryptPlainBody)
        connection->addHeader(ZORMessageText::cleartextHeader());
    return true;
}

std::string ZORMessageBase::contentTypeHeader(bool useTls) const {
    return ZORMessageText::contentTypeHeader(isUpload, useTls, settings->encryptPlainBody,
                                             settings->compressUpload);
}

bool ZORMessageBase::transmit(bool useTls) {
    const std::size_t length = static_cast<std::size_t>(bodyLength);
    if (isUpload)
        connection->doUpload(body.get(), length);
    else
        connection->doPost(body.get(), length);
    if (!checkResponse(useTls))
        return false;
    return verifyDigest();
}

// ---- Reply checks ----------------------------------------------------------

bool ZORMessageBase::checkResponse(bool useTls) {
    replyLines.clear();
    if (!connection || connection->getStatusCode() != 200) {
        status = ZOR_MSG_HTTP_ERROR;
        return false;
    }
    // An interim value: checks that fail further down overwrite it, and processReply sets the
    // final one.
    status = ZOR_MSG_HTTP_OK;
    if (!ZORMessageText::hasServerHeader(connection->getResponseHeaders())) {
        status = ZOR_MSG_NO_SERVER_HEADER;
        return false;
    }
    std::uint32_t length = 0;
    const unsigned char* data = connection->getResponseBody(&length);
    if (data == nullptr || length == 0) {
        status = ZOR_MSG_REFUSED;
        return false;
    }
    std::string text;
    if (settings->encryptPlainBody && !useTls) {
        // An earlier attempt's decryption may have moved the register on, so it goes back to where
        // the request's encryption left it. After that, a returned count other than length means
        // the reply could not be decrypted.
        restoreCipherRegister();
        if (cipher.decryptToString(data, length, text) != length) {
            status = ZOR_MSG_REFUSED;
            return false;
        }
    } else {
        text.assign(reinterpret_cast<const char*>(data), length);
    }
    replyLines = ZORMessageText::splitReplyLines(text);
    return true;
}

bool ZORMessageBase::verifyDigest() {
    // With useDigest off, replyLines stays as it is. With it on, checkDigest takes the last line
    // off, so parseReply sees only the content.
    if (!settings->useDigest)
        return true;
    switch (ZORMessageText::checkDigest(replyLines)) {
    case ZORMessageText::DIGEST_MISSING:
        status = ZOR_MSG_NO_DIGEST;
        return false;
    case ZORMessageText::DIGEST_MISMATCH:
        status = ZOR_MSG_BAD_DIGEST;
        return false;
    case ZORMessageText::DIGEST_OK:
        break;
    }
    return true;
}

bool ZORMessageBase::processReply() {
    // Checked ahead of parseReply, so that no type reads values or applies settings from a reply
    // with this status.
    if (ZORMessageText::isVerificationError(replyLines)) {
        status = ZOR_MSG_REFUSED;
        return false;
    }
    const bool ok = parseReply();
    status = ok ? ZOR_MSG_ACCEPTED : ZOR_MSG_REFUSED;
    return ok;
}

bool ZORMessageBase::applyConfig() {
    // The save is skipped when the reply has no CONFIG section or when applying a setting threw a
    // ZORConcurrencyException. acceptStatusOk ignores the result, so the reply itself can still be
    // accepted.
    if (!parseConfigSection(replyLines, &owner->configFile))
        return false;
    owner->configFile.save();
    return true;
}

bool ZORMessageBase::acceptStatusOk() {
    std::string value;
    // The comparison is exact: "STATUS:OK" passes, while "STATUS:ok" or a missing line does not.
    if (!getValue(replyLines, "STATUS:", value) || value != "OK")
        return false;
    applyConfig();
    return true;
}

// ---- Reply readers ---------------------------------------------------------

bool ZORMessageBase::getValue(const std::vector<std::string>& lines, const std::string& key,
                              std::string& value) {
    return ZORMessageText::getValue(lines, key, value);
}

bool ZORMessageBase::splitKeyValue(const std::string& line, std::string& key, std::string& value) {
    return ZORMessageText::splitKeyValue(line, key, value);
}

// The file refuses an id that cannot stand in a log file name; the stored id
// then stays as it was and the reply counts as without a client id.
bool ZORMessageBase::parseClientId(const std::vector<std::string>& lines, ZORConfigFile* file) {
    std::string clientId;
    if (file == nullptr || !getValue(lines, "CLIENTID:", clientId) || clientId.empty())
        return false;
    try {
        return file->setClientId(clientId);
    } catch (const ZORConcurrencyException&) {
        return false;
    }
}

bool ZORMessageBase::parseConfigSection(const std::vector<std::string>& lines,
                                        ZORConfigFile* file) {
    std::vector<std::pair<std::string, std::string>> settingLines;
    if (file == nullptr || !ZORMessageText::configSection(lines, settingLines))
        return false;
    // A section that is present but holds no settings still ends in true, so applyConfig saves in
    // that case too.
    try {
        for (const auto& setting : settingLines)
            file->applyServerSetting(setting.first, setting.second);
    } catch (const ZORConcurrencyException&) {
        return false;
    }
    return true;
}

bool ZORMessageBase::parseHailNoteSection(const std::vector<std::string>& lines,
                                          ZORHailNoteManager* manager) {
    ZORHailNoteValues message;
    // An absent section and a malformed one give the same false, so a caller cannot tell them
    // apart.
    if (manager == nullptr || !ZORMessageText::hailNoteSection(lines, message))
        return false;
    try {
        manager->enqueue(message.width, message.height, message.position, message.content);
    } catch (const ZORConcurrencyException&) {
        return false;
    }
    return true;
}
