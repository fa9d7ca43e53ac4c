/*
 * Hashes text or bytes with SHA-256 through mbed TLS, hands the digest out as hex, Base64 or raw
 * bytes, and derives the key for one message. The public hash methods share the digest helper and
 * return an empty string when the library fails, which no real digest can equal.
 * prepareMessageKey, once its pointers are checked, draws from a random source, hashes the host
 * key with the drawn bytes, and either fills all three outputs or wipes them.
 */
#include "foundation/ZORCryptoUtil.h"

#include "foundation/ZORStringUtil.h"

#include <mbedtls/platform_util.h>
#include <mbedtls/sha256.h>

#include <cstring>
#include <vector>

namespace {

// One-shot SHA-256 (not SHA-224) of the bytes; false on a library failure.
bool digest(const unsigned char* data, size_t length, unsigned char out[32]) {
    // A null pointer, which an empty vector may give, is replaced by a valid address with length
    // 0, so the result is the digest of no bytes.
    static const unsigned char none = 0;
    return mbedtls_sha256_ret(data != nullptr ? data : &none, data != nullptr ? length : 0, out,
                              0) == 0;
}

bool digest(const std::string& text, unsigned char out[32]) {
    return digest(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out);
}

}  // namespace

std::string ZORCryptoUtil::sha256Hex(const std::string& text) {
    unsigned char hash[DIGEST_LENGTH];
    if (!digest(text, hash))
        return std::string();
    return ZORStringUtil::bytesToHex(hash, DIGEST_LENGTH);
}

std::string ZORCryptoUtil::sha256HexWide(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        // The mask keeps 16 bits where wchar_t is wider, and the split fixes the byte order on any
        // machine: 0x20AC becomes AC 20.
        const unsigned int unit = static_cast<unsigned int>(c) & 0xFFFFu;
        bytes.push_back(static_cast<unsigned char>(unit & 0xFFu));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    unsigned char hash[DIGEST_LENGTH];
    if (!digest(bytes.data(), bytes.size(), hash))
        return std::string();
    return ZORStringUtil::bytesToHex(hash, DIGEST_LENGTH);
}

std::string ZORCryptoUtil::sha256Base64(const std::string& text) {
    unsigned char hash[DIGEST_LENGTH];
    if (!digest(text, hash))
        return std::string();
    return ZORStringUtil::base64Encode(hash, DIGEST_LENGTH);
}

std::string ZORCryptoUtil::sha256Base64(const unsigned char* data, unsigned int length) {
    unsigned char hash[DIGEST_LENGTH];
    if (!digest(data, length, hash))
        return std::string();
    return ZORStringUtil::base64Encode(hash, DIGEST_LENGTH);
}

std::string ZORCryptoUtil::sha256Raw(const std::string& text) {
    unsigned char hash[DIGEST_LENGTH];
    if (!digest(text, hash))
        return std::string();
    // The explicit length keeps a zero byte inside the digest from ending the string early.
    return std::string(reinterpret_cast<const char*>(hash), DIGEST_LENGTH);
}

bool ZORCryptoUtil::prepareMessageKey(const unsigned char* hostKey, unsigned char* messageKey,
                                      unsigned char* randomBytes, unsigned char* iv) {
    return prepareMessageKey(ZORRandomSource::system(), hostKey, messageKey, randomBytes, iv);
}

bool ZORCryptoUtil::prepareMessageKey(ZORRandomSource& source, const unsigned char* hostKey,
                                      unsigned char* messageKey, unsigned char* randomBytes,
                                      unsigned char* iv) {
    // A null pointer is refused before anything is drawn or written, so the other outputs then
    // keep their old contents.
    if (hostKey == nullptr || messageKey == nullptr || randomBytes == nullptr || iv == nullptr)
        return false;

    // The collection server repeats this derivation from the random bytes in
    // the message trailer: keep it byte for byte.
    unsigned char material[MESSAGE_KEY_LENGTH + RANDOM_LENGTH];
    unsigned char hash[DIGEST_LENGTH];
    // The random bytes are drawn before the IV, so a source with fixed bytes must supply 4, then
    // 16.
    bool ok = source.fill(randomBytes, RANDOM_LENGTH);
    if (ok) {
        std::memcpy(material, hostKey, MESSAGE_KEY_LENGTH);
        std::memcpy(material + MESSAGE_KEY_LENGTH, randomBytes, RANDOM_LENGTH);
        ok = digest(material, sizeof(material), hash);
    }
    if (ok) {
        std::memcpy(messageKey, hash, MESSAGE_KEY_LENGTH);
        ok = source.fill(iv, IV_LENGTH);
    }
    // Both arrays hold key material and are wiped on success and failure alike.
    mbedtls_platform_zeroize(material, sizeof(material));
    mbedtls_platform_zeroize(hash, sizeof(hash));
    if (!ok) {
        // Nothing may be sent with partial or weak key material.
        mbedtls_platform_zeroize(messageKey, MESSAGE_KEY_LENGTH);
        mbedtls_platform_zeroize(randomBytes, RANDOM_LENGTH);
        mbedtls_platform_zeroize(iv, IV_LENGTH);
    }
    return ok;
}
