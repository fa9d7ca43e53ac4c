// The creation arguments of an instance, fixed at construction. Its readers
// take no lock: nothing changes after the constructor.
#ifndef ZOR_CORE_CONFIG_ZORCONFIGAPPVO_H
#define ZOR_CORE_CONFIG_ZORCONFIGAPPVO_H

#include <array>
#include <cstdint>
#include <string>

class ZORConfigAppVO {
public:
    // The arguments were validated by createConfig; nothing is checked here.
    // aesKey receives the decoded aesKeyHex when it decodes to exactly 16
    // bytes and stays all zero otherwise.
    ZORConfigAppVO(const std::string& configPath, const std::string& configDir,
                   const std::string& serverUrl, std::uint32_t protocol,
                   const std::string& aesKeyHex, const std::string& productId,
                   const std::string& appName, bool multiSessionEnabled,
                   const std::string& instanceId);

    // configDir, one backslash, name; "" when name is not a single valid
    // file-name component, so that no caller can leave the directory.
    std::string pathInConfigDir(const std::string& name) const;

    std::string configPath;  // exactly as the host gave it
    std::string configDir;   // normalised: absolute, upper case
    std::string serverUrl;   // host[:port][/path], no scheme
    std::uint32_t protocol;  // 1 HTTP, 2 TLS then HTTP, 3 TLS only
    std::string aesKeyHex;   // as the host gave it
    std::array<std::uint8_t, 16> aesKey;
    std::string productId;         // ten digits
    std::string productIdLetters;  // productIdToLetters(productId)
    std::string appName;
    bool multiSessionEnabled;
    std::string instanceId;  // 32 upper-case hex digits of a fresh UUID
};

#endif
