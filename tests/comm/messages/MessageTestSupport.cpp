/*
 * Plays the server's side of the message exchange for the frame tests: it decrypts a request,
 * checks its digest and builds replies that are encrypted when the request was. One cipher serves
 * both directions, so encrypt() needs a decode() of an encrypted request on the same stream first;
 * each reply therefore makes its own stream and decodes before it answers. The fixture gives the
 * configuration the same host key that decode() derives from, and a directory of its own.
 */
#include "MessageTestSupport.h"

#include <windows.h>

#include <cstdio>

#include "comm/messages/ZORMessageText.h"
#include "foundation/ZORAesCfb8.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"

namespace ZORTest {

const char kHostKeyHex[] = "00112233445566778899AABBCCDDEEFF";

struct ServerStream::Impl {
    ZORAesCfb8 cipher;
};

ServerStream::ServerStream() : impl(new Impl) {}
ServerStream::~ServerStream() = default;

DecodedRequest ServerStream::decode(const Attempt& attempt) {
    DecodedRequest request;
    std::string bytes = attempt.body;
    request.encrypted = !attempt.useTls && attempt.settings->encryptPlainBody;
    if (request.encrypted) {
        // Without this check the subtraction below would wrap. Such a request returns with the
        // encrypted flag set but no text, and the cipher is left without a key.
        if (bytes.size() < ZORMessageText::TRAILER_LENGTH)
            return request;
        const std::size_t n = bytes.size() - ZORMessageText::TRAILER_LENGTH;
        unsigned char random[4];
        unsigned char iv[16];
        ZORMessageText::readKeyTrailer(reinterpret_cast<const unsigned char*>(bytes.data()) + n,
                                       random, iv);
        request.randomBytes.assign(reinterpret_cast<const char*>(random), 4);
        request.iv.assign(reinterpret_cast<const char*>(iv), 16);
        // The per-message key: the first 16 bytes of SHA-256(host key, random bytes).
        unsigned int keyLength = 0;
        // The 32 hex digits give 16 bytes, so the hash runs over 20: the host key, then the 4
        // random bytes. The array is ours to free once copied.
        unsigned char* hostKey = ZORStringUtil::hexToBytes(kHostKeyHex, keyLength);
        const std::string material =
            std::string(reinterpret_cast<const char*>(hostKey), keyLength) + request.randomBytes;
        delete[] hostKey;
        const std::string key = ZORCryptoUtil::sha256Raw(material).substr(0, 16);
        // The cipher stays in impl because encrypt() goes on with it and does no init of its own.
        impl->cipher.init(reinterpret_cast<const unsigned char*>(key.data()), iv);
        std::string plain;
        impl->cipher.decryptToString(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(n), plain);
        bytes = plain;
    }
    if (bytes.size() < ZORMessageText::DIGEST_TEXT_LENGTH)
        return request;
    // The digest is the fixed-length tail, and it covers every byte before it, line ends included.
    request.text = bytes.substr(0, bytes.size() - ZORMessageText::DIGEST_TEXT_LENGTH);
    request.digest = bytes.substr(request.text.size());
    request.digestOk = request.digest == ZORCryptoUtil::sha256Base64(request.text);
    return request;
}

std::string ServerStream::encrypt(const std::string& text) {
    unsigned char* out = nullptr;
    const unsigned int n = impl->cipher.encrypt(reinterpret_cast<const unsigned char*>(text.data()),
                                                static_cast<unsigned int>(text.size()), &out);
    std::string result(reinterpret_cast<const char*>(out), n);
    delete[] out;
    return result;
}

// The lines "A" and "B" become "A\nB\n", then the digest computed from the list, then a last
// newline.
std::string signedText(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text + ZORMessageText::replyDigest(lines) + "\n";
}

namespace {

Responder reply(const std::string& text, const std::string* headers) {
    // The headers are copied because the responder can run after the caller's string is gone. A
    // null or empty value keeps the default headers of Reply.
    return [text, headers = headers ? *headers : std::string()](const Attempt& attempt) {
        ServerStream stream;
        const DecodedRequest request = stream.decode(attempt);
        Reply r;
        if (!headers.empty())
            r.headers = headers;
        r.body = request.encrypted ? stream.encrypt(text) : text;
        return r;
    };
}

}  // namespace

// Adds no digest, so a test can send a reply that is unsigned or malformed.
Responder answerText(const std::string& text) {
    return reply(text, nullptr);
}

Responder answer(const std::vector<std::string>& lines) {
    return reply(signedText(lines), nullptr);
}

Responder answerWithHeaders(const std::vector<std::string>& lines, const std::string& headers) {
    return reply(signedText(lines), &headers);
}

// ---- Fixture ----------------------------------------------------------------

void MessageFrameTest::SetUp() {
    script.reset();
    char temp[MAX_PATH] = {0};
    GetTempPathA(MAX_PATH, temp);
    dir = ZORFileUtil::normalizePath(std::string(temp) + "zormsg_" + ZORStringUtil::newUuidHex());
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    configure(1);
}

void MessageFrameTest::TearDown() {
    config.reset();
    // RemoveDirectoryA removes only an empty directory, so the files go first.
    for (const std::string& name : ZORFileUtil::listFiles(dir))
        std::remove((dir + "\\" + name).c_str());
    RemoveDirectoryA(dir.c_str());
    script.reset();
}

void MessageFrameTest::configure(std::uint32_t protocol) {
    // Destroys the old configuration before the new one is built; the reset below alone would have
    // both alive on the same directory for a moment.
    config.reset();
    config.reset(new ZORConfig(&stopMonitor, &settings, dir, dir, "collect.test:8080", protocol,
                               kHostKeyHex, "0123456789", "Frame Test", false, false, 0,
                               "00112233445566778899AABBCCDDEEFF"));
}

std::vector<std::string> MessageFrameTest::attemptModes() const {
    std::vector<std::string> modes;
    for (const Attempt& a : script.attempts)
        modes.push_back(a.mode());
    return modes;
}

std::vector<std::string> MessageFrameTest::configFileNames() const {
    return ZORFileUtil::listFiles(dir);
}

}  // namespace ZORTest
