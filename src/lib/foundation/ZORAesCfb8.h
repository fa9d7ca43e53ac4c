// The cipher state of one protocol message: AES-128 in CFB-8 mode.
#ifndef ZOR_FOUNDATION_ZORAESCFB8_H
#define ZOR_FOUNDATION_ZORAESCFB8_H

#include <string>

struct mbedtls_aes_context;

// One running key stream: the request is encrypted first, then the reply is
// decrypted where the encryption ended. Belongs to one message and is used by
// one thread at a time. Output buffers are new arrays owned by the caller
// (release with delete[]); inputs are never changed.
class ZORAesCfb8 {
public:
    static const unsigned int KEY_LENGTH = 16;
    static const unsigned int IV_LENGTH = 16;
    // Spare room behind encrypted output for the caller's message trailer.
    static const unsigned int TRAILER_ROOM = 20;

    ZORAesCfb8();
    ~ZORAesCfb8();
    ZORAesCfb8(const ZORAesCfb8&) = delete;
    ZORAesCfb8& operator=(const ZORAesCfb8&) = delete;

    // Loads the key and the IV and sets up the block cipher. A context left
    // from an earlier message is released first.
    bool init(const unsigned char* key, const unsigned char* iv);

    // Encrypts length bytes into a new buffer of length + TRAILER_ROOM bytes.
    // Returns length (0 for no input); on failure 0 and *out null.
    unsigned int encrypt(const unsigned char* input, unsigned int length, unsigned char** out);

    // Decrypts length bytes into a new buffer of exactly length bytes.
    // Returns length; on failure 0 and *out null.
    unsigned int decrypt(const unsigned char* input, unsigned int length, unsigned char** out);

    // Decrypts into out (emptied first); returns out's length, 0 on failure.
    unsigned int decryptToString(const unsigned char* input, unsigned int length, std::string& out);

    // Wipes and frees the context and wipes the key and IV copies.
    void release();

    // The running register (IV_LENGTH bytes), so that a caller can read
    // several replies to one request, each from where the request ended.
    void saveRegister(unsigned char* out) const;
    void restoreRegister(const unsigned char* in);

private:
    unsigned int crypt(int mode, const unsigned char* input, unsigned int length, unsigned int room,
                       unsigned char** out);

    mbedtls_aes_context* context_;
    unsigned char key_[KEY_LENGTH];
    unsigned char iv_[IV_LENGTH];
};

#endif
