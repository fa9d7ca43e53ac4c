/*
 * Builds a registry tree of its own for each fixture object and fills it with values in the exact
 * byte form a probe would read. The typed setters only prepare bytes and hand them to one common
 * writer, which creates the key when needed. The process id and a counter in the path keep
 * fixtures apart, and the destructor removes the tree again.
 */
#include "ZORRegistryFixture.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<unsigned int> fixtureCounter(0);

}  // namespace

ZORRegistryFixture::ZORRegistryFixture() {
    path_ = "Software\\ZORTest\\" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++fixtureCounter);
    // Removes what an earlier process with the same id may have left. The result is ignored
    // because normally there is nothing to delete.
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    createKey("");
}

ZORRegistryFixture::~ZORRegistryFixture() {
    RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    // The shared parent goes too once no other test program uses it.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZORTest");
}

std::string ZORRegistryFixture::keyPath(const std::string& subPath) const {
    return subPath.empty() ? path_ : path_ + "\\" + subPath;
}

void ZORRegistryFixture::createKey(const std::string& subPath) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath(subPath).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // A failed assertion leaves only this function, so a caller, the constructor included, carries
    // on.
    ASSERT_EQ(ERROR_SUCCESS, rc) << subPath;
    RegCloseKey(key);
}

void ZORRegistryFixture::setBytes(const std::string& subPath, const std::string& name, DWORD type,
                                  const std::string& bytes) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath(subPath).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    ASSERT_EQ(ERROR_SUCCESS, rc) << subPath;
    rc = RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size()));
    // The handle is closed before the check, because a failing assertion returns at once and would
    // leak it.
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, rc) << subPath << " " << name;
}

void ZORRegistryFixture::setString(const std::string& subPath, const std::string& name,
                                   const std::string& value, DWORD type) {
    // RegSetValueExA stores just the bytes it is given, so the terminating zero has to be counted
    // in.
    setBytes(subPath, name, type, value + std::string(1, '\0'));
}

void ZORRegistryFixture::setMultiString(const std::string& subPath, const std::string& name,
                                        const std::vector<std::string>& items) {
    std::string bytes;
    for (const std::string& item : items)
        bytes += item + std::string(1, '\0');
    // The items "one" and "two" become one, zero, two, zero, zero. An empty item would look like
    // this closing zero to a reader.
    bytes += std::string(1, '\0');
    setBytes(subPath, name, REG_MULTI_SZ, bytes);
}

void ZORRegistryFixture::setNumber(const std::string& subPath, const std::string& name,
                                   DWORD value) {
    setBytes(subPath, name, REG_DWORD,
             std::string(reinterpret_cast<const char*>(&value), sizeof(value)));
}

void ZORRegistryFixture::setWideBinary(const std::string& subPath, const std::string& name,
                                       const std::string& ascii) {
    std::string bytes;
    // The zero is the high byte of each UTF-16 unit, so "AB" is stored as 41 00 42 00. This is
    // right for ASCII only.
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    setBytes(subPath, name, REG_BINARY, bytes);
}
