// gzip compression of upload bodies.
#ifndef ZOR_FOUNDATION_ZORCOMPRESSION_H
#define ZOR_FOUNDATION_ZORCOMPRESSION_H

#include <string>

class ZORCompression {
public:
    // Compresses the text into one gzip member (RFC 1952, zlib's default
    // header). On success *out receives a new array (release with delete[])
    // and the compressed length is returned; on failure *out is null and the
    // result is 0. Safe to call from any thread.
    static unsigned int gzipCompress(const std::string& text, unsigned char** out);

private:
    ZORCompression() = delete;
};

#endif
