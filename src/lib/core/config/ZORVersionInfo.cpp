/*
 * Builds the long and the short version text from one version number and one language choice, so
 * that the two texts of an instance agree.
 */
#include "core/config/ZORVersionInfo.h"

const char* const ZOR_SDK_VERSION_NUMBER = "5.4.0";

namespace {

struct Language {
    const char* name;
    const char* code;
};

Language languageOf(std::uint32_t wrapperType) {
    // Bits above the low eight do not affect the choice: 0x102 is masked to 2 and gives .NET,
    // while ZORVersionInfo keeps the full value.
    switch (wrapperType & 0xFFu) {
    case 1:
        return {"ObjC", "oc"};
    case 2:
        return {".NET", "ne"};
    case 4:
        return {"C++", "cp"};
    default:
        return {"C", "cc"};
    }
}

}  // namespace

std::string makeSDKVersionText(std::uint32_t wrapperType) {
    return std::string("Morvexa Telvane SDK version ") + ZOR_SDK_VERSION_NUMBER + " for Windows/" +
           languageOf(wrapperType).name;
}

std::string makeShortVersion(std::uint32_t wrapperType) {
    return std::string(ZOR_SDK_VERSION_NUMBER) + ".w" + languageOf(wrapperType).code;
}

ZORVersionInfo::ZORVersionInfo(std::uint32_t type)
    : wrapperType(type),
      longVersion(makeSDKVersionText(type)),
      shortVersion(makeShortVersion(type)) {}
