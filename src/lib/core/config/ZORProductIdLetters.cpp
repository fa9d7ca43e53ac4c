#include "core/config/ZORProductIdLetters.h"

namespace {
// Fixed for all time: configuration and log file names carry these letters.
const char kDigitLetters[] = "kbmtxdqhwz";
}  // namespace

std::string productIdToLetters(const std::string& productId) {
    std::string letters;
    letters.reserve(32);
    for (char c : productId) {
        if (c >= '0' && c <= '9')
            letters += kDigitLetters[c - '0'];
    }
    return letters;
}
