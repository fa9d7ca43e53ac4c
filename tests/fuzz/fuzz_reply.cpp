// A collection server's reply: the header block, the lines, the digest line,
// the keys and the CONFIG and HAILNOTE sections, whatever bytes arrive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "comm/messages/ZORMessageText.h"
#include "fuzz_support.h"

namespace {
bool isTrimChar(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

// The input is cut into three pieces: a header block, the reply's lines and a key to look up.
// Calls whose result is not used are there only to run on arbitrary bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> p = ZORFuzz::pieces(data, size, 3);
    ZORMessageText::hasServerHeader(p[0]);

    std::vector<std::string> lines = ZORMessageText::splitReplyLines(p[1]);
    for (const std::string& line : lines) {
        ZOR_FUZZ_CHECK(!line.empty());
        ZOR_FUZZ_CHECK(!isTrimChar(line.front()) && !isTrimChar(line.back()));
        ZOR_FUZZ_CHECK(line.find('\n') == std::string::npos);
    }

    // The lines as a server signs them pass the digest check and come back
    // unchanged; any other last line fails it.
    const std::vector<std::string> original = lines;
    // checkDigest changes the list it is given, so each check works on its own copy and lines
    // stays intact for the parsers below.
    std::vector<std::string> signedLines = lines;
    signedLines.push_back(ZORMessageText::replyDigest(lines));
    ZOR_FUZZ_CHECK(ZORMessageText::checkDigest(signedLines) == ZORMessageText::DIGEST_OK);
    // A matching digest line is removed, which leaves just the server's own lines.
    ZOR_FUZZ_CHECK(signedLines == original);
    std::vector<std::string> unsignedLines = lines;
    const ZORMessageText::DigestResult result = ZORMessageText::checkDigest(unsignedLines);
    // The last line is taken off even when it is not a valid digest: three lines become two. An
    // empty list has nothing to take off and is reported as missing.
    ZOR_FUZZ_CHECK(lines.empty() ? result == ZORMessageText::DIGEST_MISSING
                                 : unsignedLines.size() == lines.size() - 1);

    for (const std::string& line : lines) {
        // These start values reveal whether a failed split has touched its outputs.
        std::string key = "k", value = "v";
        if (ZORMessageText::splitKeyValue(line, key, value)) {
            // The key runs up to and including the first colon and needs at least one character
            // before it: "ab:c:d" splits into "ab:" and "c:d", with nothing lost in between.
            ZOR_FUZZ_CHECK(key.size() >= 2 && key.back() == ':');
            ZOR_FUZZ_CHECK(key.find(':') == key.size() - 1);
            ZOR_FUZZ_CHECK(key + value == line);
        } else {
            ZOR_FUZZ_CHECK(key == "k" && value == "v");
        }
    }
    std::string value;
    // An empty key is skipped because it would match the start of any line.
    if (!p[2].empty() && ZORMessageText::getValue(lines, p[2], value)) {
        bool found = false;
        for (const std::string& line : lines)
            if (line.compare(0, p[2].size(), p[2]) == 0) {
                ZOR_FUZZ_CHECK(line.substr(p[2].size()) == value);
                found = true;
                // getValue has to return the rest of the first line that starts with the key, so
                // later matches are not compared.
                break;
            }
        ZOR_FUZZ_CHECK(found);
    }
    ZORMessageText::isVerificationError(lines);

    std::vector<std::pair<std::string, std::string>> settings;
    if (ZORMessageText::configSection(lines, settings))
        for (const auto& setting : settings)
            ZOR_FUZZ_CHECK(setting.first.size() >= 2 && setting.first.back() == ':');

    ZORHailNoteValues message;
    if (ZORMessageText::hailNoteSection(lines, message)) {
        // A section is accepted only as a whole: width, height and content must have text, and the
        // position must no longer be -1.
        ZOR_FUZZ_CHECK(!message.width.empty() && !message.height.empty());
        ZOR_FUZZ_CHECK(!message.content.empty() && message.position != -1);
    }
    return 0;
}
