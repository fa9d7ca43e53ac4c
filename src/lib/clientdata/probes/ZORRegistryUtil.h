#ifndef ZOR_REGISTRY_UTIL_H
#define ZOR_REGISTRY_UTIL_H

// Read-only registry access of the machine probes, through the ANSI
// registry interface. Every failure gives false, an empty text or a null key;
// nothing throws.

#include <windows.h>

#include "foundation/ZORUniqueHandle.h"

#include <string>
#include <vector>

// Owns one open registry key and closes it.
typedef ZORRegKey ZORRegistryKey;

class ZORRegistryUtil {
public:
    // Value buffer of readStringValue and the room for its expansion.
    static constexpr DWORD kValueBufferSize = 1024;
    static constexpr DWORD kExpandBufferSize = 1024;
    // Subkey name buffer: the longest key name the registry allows, plus one.
    static constexpr DWORD kSubKeyNameSize = 256;
    // Buffer of the small text values that probes read themselves.
    static constexpr DWORD kSmallValueSize = 256;

    static bool readString(const std::string& fullPath, const std::string& valueName,
                           std::string& out);
    static HKEY splitRootKey(const std::string& path, std::string& rest);
    static const char* stripPrefix(const char* text, const char* prefix);
    // Opens a key for value queries and subkey enumeration; an empty owner
    // when it cannot be opened.
    static ZORRegistryKey openKey(HKEY root, const std::string& subPath);
    static bool isWow64Process();
    static bool readStringValue(HKEY key, const std::string& valueName, std::string& out);
    static bool isNonBlank(const std::string& text);
    static bool valueToString(unsigned int type, unsigned int size, const unsigned char* data,
                              std::string& out);
    static bool enumSubKeys(HKEY key, std::vector<std::string>& names);

    // The probes' own reads, alike everywhere:
    // a key opened with KEY_READ and no view flag (an empty owner when it
    // cannot be opened),
    static ZORRegistryKey openReadKey(HKEY root, const std::string& path);
    // a 4-byte number, whatever the value's type,
    static bool readNumber(HKEY key, const std::string& valueName, DWORD& out);
    // a text value of at most 256 bytes turned into text with valueToString,
    static bool readSmallText(HKEY key, const std::string& valueName, std::string& out);
    // and a list of strings of at most 64 KiB, walked within its length.
    static bool readMultiString(HKEY key, const std::string& valueName,
                                std::vector<std::string>& out);
};

#endif
