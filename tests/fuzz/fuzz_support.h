// Shared by the fuzz targets: a failed property aborts the run with a short
// message, so that libFuzzer keeps the input that broke it.
#ifndef ZOR_TESTS_FUZZ_FUZZ_SUPPORT_H
#define ZOR_TESTS_FUZZ_FUZZ_SUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define ZOR_FUZZ_CHECK(cond)                                                                  \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

namespace ZORFuzz {

// Splits the input at NUL bytes into at most max pieces (the last takes the
// rest), so that one input drives several text arguments.
inline std::vector<std::string> pieces(const unsigned char* data, size_t size, size_t max) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && out.size() < max)
            out.emplace_back();
        else
            out.back().push_back(static_cast<char>(data[i]));
    }
    while (out.size() < max)
        out.emplace_back();
    return out;
}

}  // namespace ZORFuzz

#endif
