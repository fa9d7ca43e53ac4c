// SHA-256 digests in the text forms the protocol and the files use, and the
// per-message key preparation of encrypted requests.
#ifndef ZOR_FOUNDATION_ZORCRYPTOUTIL_H
#define ZOR_FOUNDATION_ZORCRYPTOUTIL_H

#include <string>

// Source of cryptographically strong random bytes. The library uses the
// operating system's generator (ZORRandomSource::system()); tests hand in
// fixed bytes.
class ZORRandomSource {
public:
    virtual ~ZORRandomSource() = default;
    // Fills length bytes; false when the generator failed.
    virtual bool fill(unsigned char* buffer, unsigned int length) = 0;

    // The process-wide system generator; safe to use from any thread.
    static ZORRandomSource& system();
};

class ZORCryptoUtil {
public:
    static const unsigned int DIGEST_LENGTH = 32;
    static const unsigned int MESSAGE_KEY_LENGTH = 16;
    static const unsigned int RANDOM_LENGTH = 4;
    static const unsigned int IV_LENGTH = 16;

    // 64 upper-case hex digits of the digest of the text's bytes.
    static std::string sha256Hex(const std::string& text);
    // 64 upper-case hex digits of the digest of the 16-bit code units,
    // each as two bytes, low byte first.
    static std::string sha256HexWide(const std::wstring& text);
    // Base64 of the digest (44 characters); a null pointer hashes no bytes.
    static std::string sha256Base64(const std::string& text);
    static std::string sha256Base64(const unsigned char* data, unsigned int length);
    // The 32 raw digest bytes.
    static std::string sha256Raw(const std::string& text);

    // Draws 4 random bytes and a 16-byte IV from the system generator and
    // derives the per-message key: the first 16 bytes of
    // SHA-256(hostKey[16] || random[4]). The host's key is not changed.
    // False (and all outputs zeroed) when the generator failed.
    static bool prepareMessageKey(const unsigned char* hostKey, unsigned char* messageKey,
                                  unsigned char* randomBytes, unsigned char* iv);
    // The same with a given random source.
    static bool prepareMessageKey(ZORRandomSource& source, const unsigned char* hostKey,
                                  unsigned char* messageKey, unsigned char* randomBytes,
                                  unsigned char* iv);

private:
    ZORCryptoUtil() = delete;
};

#endif
