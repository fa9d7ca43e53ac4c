/*
 * Encrypts and decrypts a message's bytes with AES in CFB-8 mode through mbed TLS. init must
 * succeed first; until then, and after release, crypt returns 0 because context_ is null. Both
 * directions run through crypt, which advances iv_ in place, so each call continues where the last
 * one ended and the order of calls decides the result. saveRegister and restoreRegister copy that
 * position out and back, which lets decryption start again from the same point.
 */
#include "foundation/ZORAesCfb8.h"

#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>

#include <cstring>
#include <limits>
#include <new>

ZORAesCfb8::ZORAesCfb8() : context_(nullptr) {
    std::memset(key_, 0, sizeof(key_));
    std::memset(iv_, 0, sizeof(iv_));
}

ZORAesCfb8::~ZORAesCfb8() {
    release();
}

bool ZORAesCfb8::init(const unsigned char* key, const unsigned char* iv) {
    release();
    // The old context is already gone here, so a null argument leaves the object unusable until a
    // later init succeeds.
    if (key == nullptr || iv == nullptr)
        return false;
    std::memcpy(key_, key, KEY_LENGTH);
    std::memcpy(iv_, iv, IV_LENGTH);

    mbedtls_aes_context* context = new (std::nothrow) mbedtls_aes_context;
    if (context == nullptr) {
        release();
        return false;
    }
    mbedtls_aes_init(context);
    // CFB-8 runs the block cipher in the encrypting direction both ways.
    if (mbedtls_aes_setkey_enc(context, key_, KEY_LENGTH * 8) != 0) {
        mbedtls_aes_free(context);
        delete context;
        release();
        return false;
    }
    // Set only after the round keys are ready, so a non-null context_ means crypt may run.
    context_ = context;
    return true;
}

unsigned int ZORAesCfb8::crypt(int mode, const unsigned char* input, unsigned int length,
                               unsigned int room, unsigned char** out) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (context_ == nullptr || (input == nullptr && length != 0))
        return 0;
    // The subtraction cannot wrap, whereas length + room could: with 20 bytes of room, lengths
    // above 4294967275 are refused instead of giving a tiny buffer.
    if (length > std::numeric_limits<unsigned int>::max() - room)
        return 0;

    unsigned char* buffer = new (std::nothrow) unsigned char[length + room];
    if (buffer == nullptr)
        return 0;
    // iv_ is the live register and is changed by this call; the room bytes behind length stay
    // uninitialised.
    if (mbedtls_aes_crypt_cfb8(context_, mode, length, iv_, input, buffer) != 0) {
        delete[] buffer;
        return 0;
    }
    *out = buffer;
    return length;
}

unsigned int ZORAesCfb8::encrypt(const unsigned char* input, unsigned int length,
                                 unsigned char** out) {
    return crypt(MBEDTLS_AES_ENCRYPT, input, length, TRAILER_ROOM, out);
}

unsigned int ZORAesCfb8::decrypt(const unsigned char* input, unsigned int length,
                                 unsigned char** out) {
    return crypt(MBEDTLS_AES_DECRYPT, input, length, 0, out);
}

unsigned int ZORAesCfb8::decryptToString(const unsigned char* input, unsigned int length,
                                         std::string& out) {
    out.clear();
    unsigned char* plain = nullptr;
    const unsigned int done = decrypt(input, length, &plain);
    if (plain != nullptr && done == length) {
        try {
            out.assign(reinterpret_cast<const char*>(plain), done);
        } catch (const std::bad_alloc&) {
            out.clear();
        }
    }
    // Empty input gives a non-null buffer with done 0, so the pointer, not the count, decides
    // whether there is something to free.
    if (plain != nullptr) {
        mbedtls_platform_zeroize(plain, done);
        delete[] plain;
    }
    return static_cast<unsigned int>(out.size());
}

void ZORAesCfb8::release() {
    if (context_ != nullptr) {
        mbedtls_aes_free(context_);  // wipes the round keys
        mbedtls_platform_zeroize(context_, sizeof(*context_));
        delete context_;
        context_ = nullptr;
    }
    mbedtls_platform_zeroize(key_, sizeof(key_));
    mbedtls_platform_zeroize(iv_, sizeof(iv_));
}

void ZORAesCfb8::saveRegister(unsigned char* out) const {
    if (out != nullptr)
        std::memcpy(out, iv_, IV_LENGTH);
}

void ZORAesCfb8::restoreRegister(const unsigned char* in) {
    if (in != nullptr)
        std::memcpy(iv_, in, IV_LENGTH);
}
