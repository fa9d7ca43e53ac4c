/*
 * Stores the creation arguments and derives two values from them once: the letter form of the
 * product id and the binary key. It also builds paths inside the configuration directory.
 */
#include "core/config/ZORConfigAppVO.h"

#include <cstring>

#include "core/config/ZORProductIdLetters.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"

ZORConfigAppVO::ZORConfigAppVO(const std::string& configPath_, const std::string& configDir_,
                               const std::string& serverUrl_, std::uint32_t protocol_,
                               const std::string& aesKeyHex_, const std::string& productId_,
                               const std::string& appName_, bool multiSessionEnabled_,
                               const std::string& instanceId_)
    : configPath(configPath_),
      configDir(configDir_),
      serverUrl(serverUrl_),
      protocol(protocol_),
      aesKeyHex(aesKeyHex_),
      aesKey{},
      productId(productId_),
      productIdLetters(productIdToLetters(productId_)),
      appName(appName_),
      multiSessionEnabled(multiSessionEnabled_),
      instanceId(instanceId_) {
    std::uint32_t length = 0;
    // The decoded buffer belongs to this constructor and is released below whatever its length.
    // Just 16 bytes, from 32 hex digits, are taken over.
    unsigned char* bytes = ZORStringUtil::hexToBytes(aesKeyHex, length);
    if (bytes != nullptr && length == aesKey.size())
        std::memcpy(aesKey.data(), bytes, aesKey.size());
    if (bytes != nullptr) {
        std::memset(bytes, 0, length);
        delete[] bytes;
    }
}

std::string ZORConfigAppVO::pathInConfigDir(const std::string& name) const {
    // The name is checked before joining: with configDir C:\DATA, the name A.TXT gives
    // C:\DATA\A.TXT, while an invalid one gives "".
    if (!ZORStringUtil::isValidFileNameComponent(name))
        return std::string();
    return configDir + ZORFileUtil::pathSeparator() + name;
}
