// The text forms of the protocol frame: the REQUESTINFO section, the request
// digest and key trailer, and the checks and readers of a reply's lines.
//
// Pure functions without state: text and bytes in, values out. No platform
// call, no lock, no file; safe on any thread.
#ifndef ZOR_COMM_MESSAGES_ZORMESSAGETEXT_H
#define ZOR_COMM_MESSAGES_ZORMESSAGETEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The values of a REQUESTINFO section, read by the caller beforehand.
struct ZORRequestInfoValues {
    std::string messageType;
    std::string productId;
    bool includeClientId = false;
    std::string clientId;
    std::string configVersion;
    std::uint32_t timestamp = 0;  // whole seconds since 1970
    std::string sdkVersion;
    std::string appName;
};

// An in-app message as a reply's HAILNOTE section describes it.
struct ZORHailNoteValues {
    std::string width;
    std::string height;
    int position = -1;
    std::string content;
};

class ZORMessageText {
public:
    ZORMessageText() = delete;

    static const unsigned int DIGEST_TEXT_LENGTH = 44;
    static const unsigned int TRAILER_LENGTH = 20;

    // ---- Requests ----------------------------------------------------------

    // "****REQUESTINFO", then TYPE, PRODUCTID, CLIENTID and CONFIGVERSION
    // (only with includeClientId), TIMESTAMP, SDKVERSION and APPNAME, one key
    // line each.
    static std::string requestInfo(const ZORRequestInfoValues& values);

    // The Base64 SHA-256 of the bytes (44 characters); "" when the length is
    // beyond what one digest call takes.
    static std::string digestText(const unsigned char* data, std::uint64_t length);

    // Writes the 20-byte key trailer at out: the 4 random bytes, then the 16
    // IV bytes.
    static void writeKeyTrailer(unsigned char* out, const unsigned char* randomBytes,
                                const unsigned char* iv);
    // Reads a trailer back (the collection server's side, and tests).
    static void readKeyTrailer(const unsigned char* trailer, unsigned char* randomBytes,
                               unsigned char* iv);

    // The Content-Type header line of one attempt.
    static std::string contentTypeHeader(bool isUpload, bool useTls, bool encryptPlainBody,
                                         bool compressUpload);
    // The header that tells the server a plain attempt is not encrypted.
    static std::string cleartextHeader();

    // ---- Replies -----------------------------------------------------------

    // The raw header block holds a line that, trimmed, is exactly
    // "Server: ZOR".
    static bool hasServerHeader(const std::string& rawHeaders);

    // The reply text as lines: split at LF, each trimmed of space, tab, CR
    // and LF, empty lines dropped.
    static std::vector<std::string> splitReplyLines(const std::string& text);

    enum DigestResult { DIGEST_OK, DIGEST_MISSING, DIGEST_MISMATCH };
    // Removes the last line (the digest) and compares it with the digest of
    // the other lines, each followed by LF.
    static DigestResult checkDigest(std::vector<std::string>& lines);
    // The digest line a server appends to the given lines.
    static std::string replyDigest(const std::vector<std::string>& lines);

    // The rest of the first line that begins with key (colon included).
    static bool getValue(const std::vector<std::string>& lines, const std::string& key,
                         std::string& value);
    // key = up to and with the first colon (not at index 0), value = the rest.
    static bool splitKeyValue(const std::string& line, std::string& key, std::string& value);

    // The first "STATUS:" line carries exactly "VERIFICATIONERROR".
    static bool isVerificationError(const std::vector<std::string>& lines);

    // The key/value pairs of the first "****CONFIG" section (lines without a
    // usable colon skipped); false when there is no such section.
    static bool configSection(const std::vector<std::string>& lines,
                              std::vector<std::pair<std::string, std::string>>& settings);

    // The first "****HAILNOTE" section when it is complete and well formed:
    // DIMENSIONS (width "x" height), SCREENPOSITION (a number other than -1)
    // and a non-empty MESSAGECONTENT, and no other key. False otherwise;
    // message is then unchanged.
    static bool hailNoteSection(const std::vector<std::string>& lines, ZORHailNoteValues& message);
};

#endif
