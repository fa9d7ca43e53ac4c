// Version texts of the library, chosen by the wrapper type of an instance.
#ifndef ZOR_CORE_CONFIG_ZORVERSIONINFO_H
#define ZOR_CORE_CONFIG_ZORVERSIONINFO_H

#include <cstdint>
#include <string>

// The library's version number, carried by both version texts.
extern const char* const ZOR_SDK_VERSION_NUMBER;

// "Morvexa Telvane SDK version 5.4.0 for Windows/" and the language that the
// low 8 bits of wrapperType name: 0 "C", 1 "ObjC", 2 ".NET", 4 "C++", any
// other value "C".
std::string makeSDKVersionText(std::uint32_t wrapperType);

// "5.4.0.w" and the language code: "cc", "oc", "ne", "cp" (others "cc").
// This is the version that every request carries.
std::string makeShortVersion(std::uint32_t wrapperType);

// The wrapper type an instance was created with and its two version texts.
struct ZORVersionInfo {
    std::uint32_t wrapperType;
    std::string longVersion;
    std::string shortVersion;

    explicit ZORVersionInfo(std::uint32_t wrapperType = 0);
};

#endif
