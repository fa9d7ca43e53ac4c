/*
 * Checks the texts and the protocol number for createConfig. check runs the single tests in order
 * and returns at the first failure, so a bad product id hides a bad server address. The tests
 * share no state.
 */
#include "core/sdk/ZORCreateConfigArgs.h"

#include "foundation/ZORStringUtil.h"
#include "zorsdk_types.h"

bool ZORCreateConfigArgs::isValidProductId(const std::string& productId) {
    if (productId.size() != 10)
        return false;
    for (unsigned char c : productId) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

unsigned ZORCreateConfigArgs::utf8Length(const std::string& text) {
    unsigned count = 0;
    // Counts the bytes that are not of the form 10xxxxxx, that is, the first byte of each UTF-8
    // character. For the two bytes C3 A9 (one accented letter), C3 counts and A9 does not, which
    // gives 1.
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

bool ZORCreateConfigArgs::isValidAppNameText(const std::string& appName) {
    return !ZORStringUtil::containsWhitespace(appName) &&
           ZORStringUtil::isValidFileNameComponent(appName);
}

bool ZORCreateConfigArgs::isValidKeyText(const std::string& aesKeyHex) {
    unsigned int length = 0;
    // Only the byte count matters here, so the array is freed at once; 32 hex digits make 16
    // bytes.
    unsigned char* bytes = ZORStringUtil::hexToBytes(aesKeyHex, length);
    delete[] bytes;
    return length == 16;
}

bool ZORCreateConfigArgs::isValidServerUrl(const std::string& serverUrl) {
    std::string host, path;
    unsigned short port = 0;
    return ZORStringUtil::parseUrl(serverUrl, 443, host, port, path);
}

int ZORCreateConfigArgs::check(const std::string& configPath, const std::string& productId,
                               const std::string& appName, const std::string& serverUrl,
                               int protocol, const std::string& aesKeyHex) {
    using namespace zorSDKCPP;
    if (!isValidProductId(productId))
        return ZOR_ERROR_PRODUCT_ID;
    if (appName.empty())
        return ZOR_ERROR_EMPTY_TEXT;
    if (utf8Length(appName) > kMaxAppNameChars)
        return ZOR_ERROR_APP_NAME_TOO_LONG;
    if (!isValidAppNameText(appName))
        return ZOR_ERROR_WHITESPACE;
    if (configPath.empty())
        return ZOR_ERROR_CONFIG_PATH_EMPTY;
    // Protocol 3 must come without a key, while 1 and 2 need one of 32 hex digits. A wrong size is
    // told apart from a wrong digit by testing the size first.
    if (protocol == 3 && !aesKeyHex.empty())
        return ZOR_ERROR_KEY_NOT_ALLOWED;
    if (protocol < 1 || protocol > 3)
        return ZOR_ERROR_PROTOCOL;
    if (protocol != 3) {
        if (aesKeyHex.size() != 32)
            return ZOR_ERROR_KEY_LENGTH;
        if (!isValidKeyText(aesKeyHex))
            return ZOR_ERROR_KEY_NOT_HEX;
    }
    if (!isValidServerUrl(serverUrl))
        return ZOR_ERROR_SERVER_URL;
    return ZOR_OK;
}
