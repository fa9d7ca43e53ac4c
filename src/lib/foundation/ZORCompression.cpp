#include "foundation/ZORCompression.h"

#include <zlib.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// Owns a deflate stream between deflateInit2_ and deflateEnd.
class ZORDeflateStream {
public:
    ZORDeflateStream() { std::memset(&stream_, 0, sizeof(stream_)); }
    ~ZORDeflateStream() {
        if (initialised_)
            deflateEnd(&stream_);
    }
    ZORDeflateStream(const ZORDeflateStream&) = delete;
    ZORDeflateStream& operator=(const ZORDeflateStream&) = delete;

    bool init() {
        // Default level, deflate method, 32 KB window with the gzip wrapper
        // (15 + 16), memory level 8, default strategy.
        initialised_ =
            deflateInit2_(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY,
                          ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK;
        return initialised_;
    }
    z_stream& get() { return stream_; }

private:
    z_stream stream_;
    bool initialised_ = false;
};

}  // namespace

unsigned int ZORCompression::gzipCompress(const std::string& text, unsigned char** out) {
    if (out == nullptr)
        return 0;
    *out = nullptr;
    try {
        // zlib counts in 32 bits on Windows (uLong, uInt), and so does the
        // result: refuse inputs whose bound or output could not be counted.
        const unsigned long long length = text.size();
        const unsigned long long bound =
            length + (length >> 12) + (length >> 14) + (length >> 25) + 13;
        if (bound > std::numeric_limits<unsigned int>::max() / 2)
            return 0;
        const uLong chunkSize = compressBound(static_cast<uLong>(length));

        std::unique_ptr<unsigned char[]> chunk(new unsigned char[chunkSize]);
        ZORDeflateStream deflater;
        if (!deflater.init())
            return 0;
        z_stream& stream = deflater.get();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<uInt>(length);

        // The gzip wrapper can make the output longer than compressBound
        // (an empty text gives 20 bytes), so full chunks are retained and the
        // stream is continued in a fresh one until it ends.
        std::vector<std::unique_ptr<unsigned char[]>> fullChunks;
        unsigned long long total = 0;
        unsigned int lastLength = 0;
        for (;;) {
            stream.next_out = chunk.get();
            stream.avail_out = static_cast<uInt>(chunkSize);
            const int rc = deflate(&stream, Z_FINISH);
            if (rc == Z_STREAM_ERROR || rc == Z_BUF_ERROR)
                return 0;
            const unsigned int produced = static_cast<unsigned int>(chunkSize - stream.avail_out);
            total += produced;
            if (total > std::numeric_limits<unsigned int>::max())
                return 0;
            if (rc == Z_STREAM_END) {
                lastLength = produced;
                break;
            }
            // Under Z_FINISH deflate answers Z_OK only when it filled the
            // chunk and has more to write.
            if (rc != Z_OK || stream.avail_out != 0)
                return 0;
            fullChunks.push_back(std::move(chunk));
            chunk.reset(new unsigned char[chunkSize]);
        }

        if (fullChunks.empty()) {
            *out = chunk.release();
        } else {
            std::unique_ptr<unsigned char[]> joined(new unsigned char[total]);
            unsigned long long offset = 0;
            for (const auto& full : fullChunks) {
                std::memcpy(joined.get() + offset, full.get(), chunkSize);
                offset += chunkSize;
            }
            std::memcpy(joined.get() + offset, chunk.get(), lastLength);
            *out = joined.release();
        }
        return static_cast<unsigned int>(total);
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return 0;
    }
}
