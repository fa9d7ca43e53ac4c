// The argument checks of createConfig that need no file system, in their
// fixed order: the first failing check decides the result.
#ifndef ZOR_CORE_SDK_ZORCREATECONFIGARGS_H
#define ZOR_CORE_SDK_ZORCREATECONFIGARGS_H

#include <string>

class ZORCreateConfigArgs {
public:
    // Longest application name, in UTF-8 characters.
    static const unsigned kMaxAppNameChars = 16;

    // zorSDKCPP::ZOR_OK when every check passes, else the code of the first
    // failing one: product id (-130), application name (-111, -114, -113),
    // empty configuration path (-120), protocol and key (-145, -144, -146,
    // -147), server address (-140).
    static int check(const std::string& configPath, const std::string& productId,
                     const std::string& appName, const std::string& serverUrl, int protocol,
                     const std::string& aesKeyHex);

    // The single checks, each true when its rule holds.
    static bool isValidProductId(const std::string& productId);
    static unsigned utf8Length(const std::string& text);
    // No whitespace, and usable as one file-name component (the name becomes
    // part of the configuration and log file names).
    static bool isValidAppNameText(const std::string& appName);
    static bool isValidKeyText(const std::string& aesKeyHex);
    static bool isValidServerUrl(const std::string& serverUrl);
};

#endif
