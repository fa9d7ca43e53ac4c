/*
 * Reads the Windows registry for the probes and hands back plain text, numbers or lists. A full
 * path goes through three steps: its root name is split off, the rest is opened below that root,
 * and the value is read while an owner object holds the key. The remaining readers borrow a key
 * that the caller has opened and must keep open for the length of the call. Decisions about text,
 * such as what counts as blank or how raw bytes become a string, are left to ZORProbeRules. No
 * state is kept between calls.
 */
#include "clientdata/probes/ZORRegistryUtil.h"

#include <cstring>

#include "clientdata/probes/ZORProbeRules.h"
#include "clientdata/probes/ZORSystemLookup.h"

namespace {

const REGSAM kQueryAndEnumerate = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

}  // namespace

bool ZORRegistryUtil::readString(const std::string& fullPath, const std::string& valueName,
                                 std::string& out) {
    // An empty value name would address the key's default value in the registry interface, so that
    // value cannot be read this way.
    if (fullPath.empty() || valueName.empty())
        return false;
    std::string rest;
    HKEY root = splitRootKey(fullPath, rest);
    if (!root)
        return false;
    // The owner closes the key on both ways out below. The root is a predefined handle and needs
    // no closing.
    ZORRegistryKey key(openKey(root, rest));
    if (!key.isValid())
        return false;
    return readStringValue(key.get(), valueName, out);
}

HKEY ZORRegistryUtil::splitRootKey(const std::string& path, std::string& rest) {
    // The case numbers are an agreement with registryRootIndex, so both sides must change
    // together. Any other number gives null, which readString takes as failure.
    switch (ZORProbeRules::registryRootIndex(path, rest)) {
    case 1:
        return HKEY_LOCAL_MACHINE;
    case 2:
        return HKEY_CURRENT_USER;
    case 3:
        return HKEY_USERS;
    case 4:
        return HKEY_CLASSES_ROOT;
    case 5:
        return HKEY_CURRENT_CONFIG;
    default:
        return nullptr;
    }
}

const char* ZORRegistryUtil::stripPrefix(const char* text, const char* prefix) {
    return ZORProbeRules::stripPrefix(text, prefix);
}

ZORRegistryKey ZORRegistryUtil::openKey(HKEY root, const std::string& subPath) {
    REGSAM access = kQueryAndEnumerate;
    // A 32-bit process on 64-bit Windows is redirected to a separate view of parts of the
    // registry, such as much of HKEY_LOCAL_MACHINE\SOFTWARE. The flag selects the 64-bit view
    // instead.
    if (isWow64Process())
        access |= KEY_WOW64_64KEY;
    ZORRegistryKey key;
    // A failed open leaves no key to close, whatever it wrote to the slot.
    if (RegOpenKeyExA(root, subPath.c_str(), 0, access, key.put()) != ERROR_SUCCESS)
        key.release();
    return key;
}

bool ZORRegistryUtil::isWow64Process() {
    typedef BOOL(WINAPI * IsWow64ProcessFn)(HANDLE, PBOOL);
    IsWow64ProcessFn isWow64 =
        ZORSystemLookup::find<IsWow64ProcessFn>(L"kernel32.dll", "IsWow64Process");
    // Without the export, or when the call fails, the process counts as not redirected and openKey
    // uses the default view.
    if (!isWow64)
        return false;
    BOOL wow64 = FALSE;
    if (!isWow64(GetCurrentProcess(), &wow64))
        return false;
    return wow64 != FALSE;
}

bool ZORRegistryUtil::readStringValue(HKEY key, const std::string& valueName, std::string& out) {
    out.clear();
    // One byte more than we ask for, so the data always ends with a zero.
    char buffer[kValueBufferSize + 1];
    std::memset(buffer, 0, sizeof(buffer));
    DWORD type = 0;
    DWORD size = kValueBufferSize;
    // A value of more than 1024 bytes makes the query fail with ERROR_MORE_DATA, so it is refused,
    // not cut short.
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                         &size) != ERROR_SUCCESS) {
        return false;
    }
    if (type == REG_SZ || type == REG_MULTI_SZ) {
        out = buffer;  // a list gives its first string
    } else if (type == REG_EXPAND_SZ) {
        char expanded[kExpandBufferSize];
        std::memset(expanded, 0, sizeof(expanded));
        DWORD length = ExpandEnvironmentStringsA(buffer, expanded, kExpandBufferSize);
        // The returned length counts the closing zero. When the expansion does not fit, it is the
        // size needed, so 1025 or more means that expanded has no complete text.
        if (length == 0 || length > kExpandBufferSize)
            return false;
        out = expanded;
    } else {
        return false;
    }
    // When this check fails, out still holds the text that was read, so callers must go by the
    // result.
    return isNonBlank(out);
}

bool ZORRegistryUtil::isNonBlank(const std::string& text) {
    return ZORProbeRules::isNonBlank(text);
}

bool ZORRegistryUtil::valueToString(unsigned int type, unsigned int size, const unsigned char* data,
                                    std::string& out) {
    return ZORProbeRules::registryValueToString(type, size, data, out);
}

bool ZORRegistryUtil::enumSubKeys(HKEY key, std::vector<std::string>& names) {
    DWORD subKeys = 0;
    DWORD values = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        subKeys = 0;
    }
    // Names are appended to what the caller passes in. If a key disappears during the walk, the
    // result is false and the names gathered so far stay.
    for (DWORD index = 0; index < subKeys; ++index) {
        char name[kSubKeyNameSize];
        std::memset(name, 0, sizeof(name));
        // The call replaces length with the length of the name found. Without the reset, a short
        // name would leave too little room for the next one.
        DWORD length = kSubKeyNameSize;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return false;
        }
        names.push_back(std::string(name, strnlen(name, sizeof(name))));
    }
    return true;
}

ZORRegistryKey ZORRegistryUtil::openReadKey(HKEY root, const std::string& path) {
    ZORRegistryKey key;
    // As in openKey: nothing to close after a failure.
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        key.release();
    return key;
}

bool ZORRegistryUtil::readNumber(HKEY key, const std::string& valueName, DWORD& out) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // Data longer than four bytes fails. Shorter data fills the low bytes and the rest stay zero:
    // the two bytes 05 01 read as 261. The caller's number is written after success alone.
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS) {
        return false;
    }
    out = value;
    return true;
}

bool ZORRegistryUtil::readSmallText(HKEY key, const std::string& valueName, std::string& out) {
    unsigned char buffer[kSmallValueSize];
    std::memset(buffer, 0, sizeof(buffer));
    DWORD type = 0;
    DWORD size = kSmallValueSize;
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, buffer, &size) != ERROR_SUCCESS)
        return false;
    if (size > kSmallValueSize)
        return false;
    // The size now holds the count of bytes returned, which tells valueToString where the data
    // ends.
    return valueToString(type, size, buffer, out);
}

bool ZORRegistryUtil::readMultiString(HKEY key, const std::string& valueName,
                                      std::vector<std::string>& out) {
    DWORD size = 0;
    // The first query has no buffer and just asks for the size, so that the limit is checked
    // before memory is taken.
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (size == 0 || size > ZORProbeRules::kMaxMultiStringBytes)
        return false;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(size) + 1, 0);
    // A separate count, because the second query overwrites it and the size first reported is
    // needed for the comparison below.
    DWORD read = size;
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, buffer.data(), &read) !=
        ERROR_SUCCESS) {
        return false;  // the value grew since its size was asked
    }
    // A value that grew fails the read above. A shorter answer is fine: the
    // ANSI query may report a size without a buffer that is larger than what
    // it then returns (text stored wide), and the walk stays within "read".
    if (read > size)
        return false;
    out = ZORProbeRules::parseMultiString(buffer.data(), read);
    return true;
}
