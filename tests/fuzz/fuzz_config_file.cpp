// The configuration file's content: the all-or-nothing reader, and its pair
// lists. Whatever the reader accepts is written back and read again to the
// same values.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config/ZORConfigFileText.h"
#include "fuzz_support.h"

static bool sameValues(const ZORConfigSettingsVO& a, const ZORConfigSettingsVO& b) {
    return a.configVersion == b.configVersion && a.callHomeUrl == b.callHomeUrl &&
           a.clientId == b.clientId && a.nameSizeThreshold == b.nameSizeThreshold &&
           a.valueSizeThreshold == b.valueSizeThreshold &&
           a.customTextThreshold == b.customTextThreshold && a.etFlag == b.etFlag &&
           a.exceptionTextThreshold == b.exceptionTextThreshold &&
           a.featListLimit == b.featListLimit && a.fileSizeThreshold == b.fileSizeThreshold &&
           a.ftFlag == b.ftFlag && a.messageTimeThreshold == b.messageTimeThreshold &&
           a.autoSyncTimeThreshold == b.autoSyncTimeThreshold &&
           a.manualSyncTimeThreshold == b.manualSyncTimeThreshold &&
           a.backoffUntil == b.backoffUntil && a.disabled == b.disabled && a.optOut == b.optOut &&
           a.ftWhitelist == b.ftWhitelist && a.ftList == b.ftList;
}

// Line breaks inside a pair are written as a backslash and "n" (CR left
// out): meant for one-line files, they do not read back unchanged.
static bool pairsOnOneLine(const ZORFeatureList& list) {
    for (const ZORFeaturePair& pair : list)
        if (pair.first.find_first_of("\r\n") != std::string::npos ||
            pair.second.find_first_of("\r\n") != std::string::npos)
            return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    ZORConfigSettingsVO values;
    std::string signature;
    if (ZORConfigFileText::parseFileText(text, values, signature) &&
        pairsOnOneLine(values.ftWhitelist) && pairsOnOneLine(values.ftList)) {
        // Values that hold a line break cannot be written as one line; the
        // reader never produces them from a line-based text.
        ZOR_FUZZ_CHECK(values.clientId.find('\n') == std::string::npos);
        ZOR_FUZZ_CHECK(values.callHomeUrl.find('\n') == std::string::npos);
        const std::string body = ZORConfigFileText::serializeBody(values);
        ZORConfigSettingsVO again;
        std::string signatureAgain;
        const std::string file = ZORConfigFileText::buildFileText(signature, body);
        ZOR_FUZZ_CHECK(ZORConfigFileText::parseFileText(file, again, signatureAgain));
        ZOR_FUZZ_CHECK(sameValues(values, again));
    }

    // A pair list: what one reading finds survives a write and a second read.
    ZORFeatureList list;
    ZORConfigFileText::parsePairList(text, list);
    for (const ZORFeaturePair& pair : list)
        ZOR_FUZZ_CHECK(!pair.second.empty());
    if (pairsOnOneLine(list)) {
        ZORFeatureList again;
        ZORConfigFileText::parsePairList(ZORConfigFileText::formatPairList(list), again);
        ZOR_FUZZ_CHECK(list == again);
    }

    uint32_t number = 7;
    ZORConfigFileText::parseStoredNumber(text, number);
    return 0;
}
