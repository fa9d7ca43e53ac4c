// The log-line forms: whatever texts the host reports, a line keeps its
// field count (no unescaped "$" inside a field) and the escaped free texts
// never hold a raw line break.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/events/ZOREventLine.h"
#include "fuzz_support.h"

namespace {

// The fields of a line, split at every "$" that no backslash escapes.
size_t fieldCount(const std::string& line) {
    size_t count = 1;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '$')
            ++count;
    }
    return count;
}

// The text between the field separators number first and last (exclusive).
bool hasRawLineBreakAfterField(const std::string& line, size_t field) {
    size_t count = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            ++i;
            continue;
        }
        if (line[i] == '$')
            ++count;
        if (count >= field && (line[i] == '\n' || line[i] == '\r'))
            return true;
    }
    return false;
}

const char* const kTimestamp = "2026-12-27 19:20:12.345";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> p = ZORFuzz::pieces(data, size, 6);

    std::string line;
    ZOREventLine::appendHeader(line, kTimestamp, p[0], "0005");
    ZOREventLine::appendBasic(line, p[1], p[2]);
    ZOREventLine::appendText(line, p[3]);
    ZOR_FUZZ_CHECK(fieldCount(line) == 6);
    ZOR_FUZZ_CHECK(!hasRawLineBreakAfterField(line, 5));

    line.clear();
    ZOREventLine::appendHeader(line, kTimestamp, p[0], "0006");
    ZOREventLine::appendBasic(line, p[1], p[2]);
    ZORNameValueList pairs = {{p[3], p[4]}, {p[5], p[3]}};
    ZOREventLine::appendNameValuePairs(line, pairs);
    ZOR_FUZZ_CHECK(fieldCount(line) == 6);
    ZOR_FUZZ_CHECK(!hasRawLineBreakAfterField(line, 5));

    line.clear();
    ZOREventLine::appendHeader(line, kTimestamp, p[0], "0010");
    ZOREventLine::appendException(line, p[1], p[2], p[3], p[4]);
    ZOR_FUZZ_CHECK(fieldCount(line) == 7);
    ZOR_FUZZ_CHECK(!hasRawLineBreakAfterField(line, 5));

    line.clear();
    ZOREventLine::appendHeader(line, kTimestamp, p[0], "0003");
    ZOREventLine::appendUserSessionStart(line, p[5]);
    ZOR_FUZZ_CHECK(fieldCount(line) == 4);

    line.clear();
    ZOREventLine::appendHeader(line, kTimestamp, p[0], "0004");
    ZOREventLine::appendBasic(line, p[1], p[2]);
    double number = 0;
    if (p[3].size() >= sizeof(double))
        std::memcpy(&number, p[3].data(), sizeof(double));
    ZOREventLine::appendNumeric(line, number);
    ZOR_FUZZ_CHECK(fieldCount(line) == 6);
    return 0;
}
