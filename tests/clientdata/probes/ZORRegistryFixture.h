#ifndef ZOR_TEST_REGISTRY_FIXTURE_H
#define ZOR_TEST_REGISTRY_FIXTURE_H

// A private registry tree for one test, below HKEY_CURRENT_USER: the key
// "Software\ZORTest\<process id>-<counter>", deleted again when the fixture
// goes away.

#include <windows.h>

#include <string>
#include <vector>

class ZORRegistryFixture {
public:
    ZORRegistryFixture();
    ~ZORRegistryFixture();
    ZORRegistryFixture(const ZORRegistryFixture&) = delete;
    ZORRegistryFixture& operator=(const ZORRegistryFixture&) = delete;

    // The tree's path below HKEY_CURRENT_USER, and the same with the root's name.
    const std::string& path() const { return path_; }
    std::string fullPath() const { return "HKEY_CURRENT_USER\\" + path_; }

    // Each creates the key below the tree (and its parents) when missing.
    void createKey(const std::string& subPath);
    void setBytes(const std::string& subPath, const std::string& name, DWORD type,
                  const std::string& bytes);
    // A string value with its terminating zero.
    void setString(const std::string& subPath, const std::string& name, const std::string& value,
                   DWORD type = REG_SZ);
    // A list of strings, each with its zero, and the closing zero.
    void setMultiString(const std::string& subPath, const std::string& name,
                        const std::vector<std::string>& items);
    void setNumber(const std::string& subPath, const std::string& name, DWORD value);
    // UTF-16LE text without terminator as binary data, as adapter strings are stored.
    void setWideBinary(const std::string& subPath, const std::string& name,
                       const std::string& ascii);

private:
    std::string keyPath(const std::string& subPath) const;
    std::string path_;
};

#endif
