// The escaped pair and triple forms: "(a,b)" read back, and what formatPair
// writes reads back to the same parts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/ZORStringUtil.h"
#include "fuzz_support.h"

namespace {
bool hasLineBreak(const std::string& s) {
    return s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> p = ZORFuzz::pieces(data, size, 3);
    std::string a, b;
    ZORStringUtil::parsePair(p[0], a, b);

    // Line breaks are written as a backslash and "n" (and CR dropped), which
    // is meant for one-line logs, not for reading back: leave them out.
    if (!hasLineBreak(p[1]) && !hasLineBreak(p[2])) {
        const std::string pair = ZORStringUtil::formatPair(p[1], p[2]);
        ZOR_FUZZ_CHECK(ZORStringUtil::parsePair(pair, a, b));
        ZOR_FUZZ_CHECK(a == p[1] && b == p[2]);
    }
    std::vector<std::string> parts = ZORStringUtil::splitAndTrim(p[0], p[1].empty() ? "&&" : p[1]);
    for (const std::string& part : parts)
        ZOR_FUZZ_CHECK(!part.empty());
    int value = 12345;
    ZORStringUtil::parseInt(p[0], value);
    return 0;
}
