/*
 * Formats requests and takes replies apart, working only on its arguments. A request is text made
 * of sections and key-value lines, to which ZORMessageBase adds the digest and, after encryption,
 * the key trailer. A reply is split into trimmed lines, from which the readers look up single
 * values or cut out a section. When digests are in use, checkDigest has to run before the section
 * readers, or the digest line would count as part of the last section.
 */
#include "comm/messages/ZORMessageText.h"

#include <cstring>
#include <limits>

#include "clientdata/ZORProtocolText.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"

namespace {

const char kSectionPrefix[] = "****";

bool isSectionHeader(const std::string& line) {
    return ZORStringUtil::startsWith(line, kSectionPrefix);
}

// Index of the first line that begins with header; -1 when none does.
std::ptrdiff_t findSection(const std::vector<std::string>& lines, const std::string& header) {
    // Matches by prefix, so "****CONFIG" also finds a header with more text after the name. The
    // first match wins, and a second section of the same name is not read.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (ZORStringUtil::startsWith(lines[i], header))
            return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

}  // namespace

// ---- Requests --------------------------------------------------------------

std::string ZORMessageText::requestInfo(const ZORRequestInfoValues& values) {
    std::string text;
    text.reserve(1024);
    text += ZORProtocolText::formatSectionHeader("REQUESTINFO");
    text += ZORProtocolText::formatKeyValueLine("TYPE", values.messageType);
    text += ZORProtocolText::formatKeyValueLine("PRODUCTID", values.productId);
    if (values.includeClientId) {
        text += ZORProtocolText::formatKeyValueLine("CLIENTID", values.clientId);
        text += ZORProtocolText::formatKeyValueLine("CONFIGVERSION", values.configVersion);
    }
    text +=
        ZORProtocolText::formatKeyValueLine("TIMESTAMP", ZORStringUtil::toString(values.timestamp));
    text += ZORProtocolText::formatKeyValueLine("SDKVERSION", values.sdkVersion);
    text += ZORProtocolText::formatKeyValueLine("APPNAME", values.appName);
    return text;
}

std::string ZORMessageText::digestText(const unsigned char* data, std::uint64_t length) {
    // The hash takes an unsigned int. Where that has 32 bits, a length of 4294967296 would be cast
    // to 0, so such a body gets the empty string, which appendDigest treats as failure.
    if (length > std::numeric_limits<unsigned int>::max())
        return std::string();
    return ZORCryptoUtil::sha256Base64(data, static_cast<unsigned int>(length));
}

// The collection server reads the trailer in this order; keep both sides in
// step.
void ZORMessageText::writeKeyTrailer(unsigned char* out, const unsigned char* randomBytes,
                                     const unsigned char* iv) {
    std::memcpy(out, randomBytes, ZORCryptoUtil::RANDOM_LENGTH);
    std::memcpy(out + ZORCryptoUtil::RANDOM_LENGTH, iv, ZORCryptoUtil::IV_LENGTH);
}

void ZORMessageText::readKeyTrailer(const unsigned char* trailer, unsigned char* randomBytes,
                                    unsigned char* iv) {
    // The inverse of writeKeyTrailer; a change of order or lengths there has to be made here too.
    std::memcpy(randomBytes, trailer, ZORCryptoUtil::RANDOM_LENGTH);
    std::memcpy(iv, trailer + ZORCryptoUtil::RANDOM_LENGTH, ZORCryptoUtil::IV_LENGTH);
}

std::string ZORMessageText::contentTypeHeader(bool isUpload, bool useTls, bool encryptPlainBody,
                                              bool compressUpload) {
    static const char kBinary[] = "Content-Type: application/octet-stream";
    static const char kText[] = "Content-Type: text/plain";
    // For an upload the transport plays no part: either setting makes it binary. For other
    // messages only an encrypted body on a plain pass does.
    if (isUpload)
        return (encryptPlainBody || compressUpload) ? kBinary : kText;
    return (!useTls && encryptPlainBody) ? kBinary : kText;
}

std::string ZORMessageText::cleartextHeader() {
    return "Content-Cleartext: true";
}

// ---- Replies ---------------------------------------------------------------

bool ZORMessageText::hasServerHeader(const std::string& rawHeaders) {
    for (const std::string& line : ZORStringUtil::splitAndTrim(rawHeaders, "\r\n")) {
        // The whole trimmed line must match, case included, so "server: ZOR" does not count.
        if (line == "Server: ZOR")
            return true;
    }
    return false;
}

std::vector<std::string> ZORMessageText::splitReplyLines(const std::string& text) {
    return ZORStringUtil::splitAndTrim(text, "\n");
}

std::string ZORMessageText::replyDigest(const std::vector<std::string>& lines) {
    // Hashes the trimmed lines joined again, with a newline after the last one too, and not the
    // bytes as received. White space lost in trimming therefore has no effect on the digest.
    return ZORCryptoUtil::sha256Base64(ZORStringUtil::join(lines, "\n") + "\n");
}

ZORMessageText::DigestResult ZORMessageText::checkDigest(std::vector<std::string>& lines) {
    // Missing means that there is no line at all. If a reply has lines but no digest, its last
    // line is taken for one and removed, and the result is a mismatch.
    if (lines.empty())
        return DIGEST_MISSING;
    const std::string digest = lines.back();
    lines.pop_back();
    return digest == replyDigest(lines) ? DIGEST_OK : DIGEST_MISMATCH;
}

bool ZORMessageText::getValue(const std::vector<std::string>& lines, const std::string& key,
                              std::string& value) {
    if (key.empty())
        return false;
    for (const std::string& line : lines) {
        // The key must start the line, in whatever section that line stands: for "TYPE:" the line
        // "TYPE:2" gives "2". If nothing matches, value keeps what it held.
        if (ZORStringUtil::startsWith(line, key)) {
            value = line.substr(key.size());
            return true;
        }
    }
    return false;
}

bool ZORMessageText::splitKeyValue(const std::string& line, std::string& key, std::string& value) {
    // Only the first colon splits, so later ones stay in the value: "A:b:80" gives "A:" and
    // "b:80".
    const std::string::size_type colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    key = line.substr(0, colon + 1);
    value = line.substr(colon + 1);
    return true;
}

bool ZORMessageText::isVerificationError(const std::vector<std::string>& lines) {
    std::string value;
    return getValue(lines, "STATUS:", value) && value == "VERIFICATIONERROR";
}

bool ZORMessageText::configSection(const std::vector<std::string>& lines,
                                   std::vector<std::pair<std::string, std::string>>& settings) {
    const std::ptrdiff_t start = findSection(lines, "****CONFIG");
    if (start < 0)
        return false;
    settings.clear();
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i < lines.size(); ++i) {
        if (isSectionHeader(lines[i]))
            break;
        std::string key;
        std::string value;
        // A line without a usable key is skipped here, whereas hailNoteSection refuses its whole
        // section for one.
        if (splitKeyValue(lines[i], key, value))
            settings.emplace_back(key, value);
    }
    return true;
}

bool ZORMessageText::hailNoteSection(const std::vector<std::string>& lines,
                                     ZORHailNoteValues& message) {
    const std::ptrdiff_t start = findSection(lines, "****HAILNOTE");
    if (start < 0)
        return false;
    // Values are gathered in a local, so message changes only when the whole section is valid.
    ZORHailNoteValues found;
    for (std::size_t i = static_cast<std::size_t>(start) + 1; i < lines.size(); ++i) {
        if (isSectionHeader(lines[i]))
            break;
        std::string key;
        std::string value;
        if (!splitKeyValue(lines[i], key, value))
            return false;
        if (key == "DIMENSIONS:") {
            // "320x200" gives width "320" and height "200"; "x200" and "320x" are refused because
            // one side is empty.
            const std::string::size_type x = value.find('x');
            if (x == std::string::npos || x == 0 || x + 1 == value.size())
                return false;
            found.width = value.substr(0, x);
            found.height = value.substr(x + 1);
        } else if (key == "SCREENPOSITION:") {
            int position = 0;
            if (!ZORStringUtil::parseInt(value, position))
                return false;
            found.position = position;
        } else if (key == "MESSAGECONTENT:") {
            found.content = value;
        } else {
            return false;
        }
    }
    // Catches keys that did not occur: an empty text or a position of -1 counts as not given.
    if (found.width.empty() || found.height.empty() || found.content.empty() ||
        found.position == -1)
        return false;
    message = found;
    return true;
}
