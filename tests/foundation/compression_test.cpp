/*
 * Checks that ZORCompression::gzipCompress writes a complete gzip member that zlib's own inflate
 * turns back into the input. Both tests take the output buffer from the out pointer, hand it to a
 * unique_ptr that frees it with delete[], and pass the bytes to gunzip. Random input stands for
 * data that cannot shrink.
 */
#include "foundation/ZORCompression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

// Independent reader: zlib's inflate with the gzip wrapper (window bits 31).
// Returns false unless the buffer is exactly one complete gzip member.
bool gunzip(const unsigned char* data, unsigned int length, std::string& out) {
    z_stream stream;
    // Zeroed allocator fields make inflateInit2 use zlib's default allocator.
    std::memset(&stream, 0, sizeof(stream));
    if (inflateInit2(&stream, 31) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = length;
    out.clear();
    unsigned char buffer[4096];
    int rc;
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof(buffer);
        rc = inflate(&stream, Z_NO_FLUSH);
        // Append before looking at rc, because the call that returns Z_STREAM_END can still
        // deliver bytes. Truncated input ends the loop with an error code.
        out.append(reinterpret_cast<char*>(buffer), sizeof(buffer) - stream.avail_out);
    } while (rc == Z_OK);
    // Input left over after the stream end means trailing bytes, which also count as failure.
    const bool complete = rc == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    return complete;
}

TEST(GzipCompressTest, OutputInflatesBackToTheInput) {
    std::mt19937 generator(12345);
    std::string random(100 * 1024, '\0');
    for (char& c : random)
        c = static_cast<char>(generator() & 0xFF);
    std::string lines;
    for (int i = 0; i < 2000; ++i)
        lines += "0001$SESSION$" + std::to_string(i) + "$event\n";

    struct Case {
        const char* name;
        std::string input;
    };
    const Case cases[] = {
        {"empty", ""},
        {"small", "hello"},
        {"binary with zero bytes", std::string("a\0\x1A\xFF", 4)},
        {"log lines", lines},
        {"100 kB random", random},
    };
    for (const Case& c : cases) {
        unsigned char* out = nullptr;
        const unsigned int length = ZORCompression::gzipCompress(c.input, &out);
        // Owned before the first ASSERT, which returns from the test when it fails.
        std::unique_ptr<unsigned char[]> owned(out);
        ASSERT_NE(nullptr, out) << c.name;
        // A gzip member has at least a 10-byte header and an 8-byte trailer.
        ASSERT_GE(length, 18u) << c.name;
        EXPECT_EQ(0x1F, out[0]) << c.name;
        EXPECT_EQ(0x8B, out[1]) << c.name;
        EXPECT_EQ(8, out[2]) << c.name;  // deflate
        std::string back;
        EXPECT_TRUE(gunzip(out, length, back)) << c.name;
        EXPECT_TRUE(back == c.input) << c.name;
    }
}

TEST(GzipCompressTest, OutputLongerThanTheBoundSpansChunks) {
    unsigned char* out = nullptr;
    // 10 header bytes, 2 for an empty deflate block and 8 trailer bytes make 20.
    EXPECT_EQ(20u, ZORCompression::gzipCompress("", &out));
    std::unique_ptr<unsigned char[]> empty(out);
    EXPECT_GT(20u, compressBound(0));

    std::mt19937 generator(7);
    std::string random(100 * 1000, '\0');
    for (char& c : random)
        c = static_cast<char>(generator() & 0xFF);
    const unsigned int length = ZORCompression::gzipCompress(random, &out);
    std::unique_ptr<unsigned char[]> owned(out);
    // compressBound allows for the 6-byte zlib wrapper, not the 18 bytes of gzip.
    EXPECT_GT(length, compressBound(static_cast<uLong>(random.size())));
    std::string back;
    ASSERT_TRUE(gunzip(out, length, back));
    EXPECT_TRUE(back == random);
}

}  // namespace
