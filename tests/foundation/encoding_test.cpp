// Hex, Base64, time ids, UUID, MAC and UTC-offset texts, escaping, the pair
// form and the server-address parser.
#include "foundation/ZORStringUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>

namespace {

// Takes an explicit length, since the decoded bytes may contain zeros that would end a C string.
std::string bytesOf(const unsigned char* bytes, unsigned int length) {
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// ---- Hexadecimal ---------------------------------------------------------------

TEST(EncodingHex, BytesToHex) {
    const unsigned char bytes[] = {0, 171, 255};
    EXPECT_EQ(ZORStringUtil::bytesToHex(bytes, 3), "00ABFF");
    EXPECT_EQ(ZORStringUtil::bytesToHex(bytes, 0), "");
    // A null pointer gives an empty text even with a non-zero length.
    EXPECT_EQ(ZORStringUtil::bytesToHex(nullptr, 3), "");
    EXPECT_EQ(ZORStringUtil::byteToHex(0x0F), "0F");
    EXPECT_EQ(ZORStringUtil::byteToHex(0xA0), "A0");
    // Encodes and decodes each of the 256 byte values. The counter is an int because an unsigned
    // char would wrap to 0 after 255 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        const std::string hex = ZORStringUtil::byteToHex(static_cast<unsigned char>(b));
        EXPECT_EQ(ZORStringUtil::hexPairToByte(hex[0], hex[1]), b);
    }
}

TEST(EncodingHex, HexPairToByte) {
    EXPECT_EQ(ZORStringUtil::hexPairToByte('a', 'B'), 0xAB);
    EXPECT_EQ(ZORStringUtil::hexPairToByte('f', 'f'), 0xFF);
    // One bad digit in either place makes the whole pair 0, the same result as for "00". A caller
    // that must tell them apart has to check the digits itself.
    EXPECT_EQ(ZORStringUtil::hexPairToByte('1', 'G'), 0);
    EXPECT_EQ(ZORStringUtil::hexPairToByte('g', '1'), 0);
    EXPECT_EQ(ZORStringUtil::hexPairToByte('\0', '0'), 0);
}

// Decoding goes pair by pair and stops at the first bad one: "0A1G23" yields 0A, then meets "1G"
// and ends. A single digit left at the end is dropped. Text shorter than one pair gives a null
// pointer, while "GG00" gives an array with length 0.
TEST(EncodingHex, HexToBytes) {
    const struct {
        std::string text;
        bool null;
        std::string bytes;
    } cases[] = {
        {"00abFF", false, std::string("\x00\xAB\xFF", 3)},
        {"0A1G23", false, "\x0A"},
        {"0A1", false, "\x0A"},
        {"GG00", false, ""},  // an array, but nothing valid in it
        {"0", true, ""},
        {"", true, ""},
        {"00112233445566778899AABBCCDDEEFF", false,
         std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16)},
        {"0011 22", false, std::string("\x00\x11", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at a value that no case expects, so the length must be written even when the
        // result is null.
        unsigned int length = 99;
        // The caller owns the result and frees it with delete[].
        std::unique_ptr<unsigned char[]> bytes(ZORStringUtil::hexToBytes(c.text, length));
        EXPECT_EQ(bytes == nullptr, c.null);
        ASSERT_EQ(length, c.bytes.size());
        if (bytes) {
            EXPECT_EQ(bytesOf(bytes.get(), length), c.bytes);
        }
    }
}

// ---- Base64 --------------------------------------------------------------------

TEST(EncodingBase64, Rfc4648Vectors) {
    const struct {
        const char* in;
        const char* out;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {"ab", "YWI="},
        {"a", "YQ=="},
    };
    // Runs each vector through both overloads, the string one and the one with pointer and length,
    // which must agree.
    for (const auto& v : vectors) {
        EXPECT_EQ(ZORStringUtil::base64Encode(std::string(v.in)), v.out) << v.in;
        EXPECT_EQ(ZORStringUtil::base64Encode(reinterpret_cast<const unsigned char*>(v.in),
                                              static_cast<unsigned int>(std::string(v.in).size())),
                  v.out)
            << v.in;
    }
}

TEST(EncodingBase64, AllByteValuesAndLength) {
    const unsigned char high[] = {0xFB, 0xFF, 0xBF, 0x00};
    // FB FF BF splits into the 6-bit values 62, 63, 62, 63, the two characters of the alphabet
    // that are neither letters nor digits. Bytes taken as signed would spoil them.
    EXPECT_EQ(ZORStringUtil::base64Encode(high, 3), "+/+/");
    EXPECT_EQ(ZORStringUtil::base64Encode(high, 4), "+/+/AA==");
    EXPECT_EQ(ZORStringUtil::base64Encode(std::string("\0\0\0", 3)), "AAAA");
    EXPECT_EQ(ZORStringUtil::base64Encode(nullptr, 5), "");

    // A 32-byte digest gives 44 characters ending in one "=", no line breaks.
    const std::string digest(32, '\x5A');
    // 32 bytes are ten groups of three and two bytes over: 10 * 4 + 4 = 44 characters. The last 4
    // bits of 5A are 1010; filled up to 101000 they make 40, which is 'o'.
    const std::string text = ZORStringUtil::base64Encode(digest);
    EXPECT_EQ(text.size(), 44u);
    EXPECT_EQ(text.substr(42), "o=");
    const std::string large = ZORStringUtil::base64Encode(std::string(3000, 'x'));
    // 3000 is a multiple of 3, so the result is 3000 / 3 * 4 characters without padding.
    EXPECT_EQ(large.size(), 4000u);
    EXPECT_EQ(large.find_first_of("\r\n="), std::string::npos);
}

// ---- Base-32 time ids ----------------------------------------------------------

TEST(EncodingBase32, FixedWidthIds) {
    // Each character carries 5 bits, with digits 0-9 and then A-V. Thirteen characters hold 65
    // bits, one more than the value has, so the first character never passes F. For example, 1023
    // is 31 * 32 + 31 and ends in "VV".
    const struct {
        unsigned long long value;
        const char* text;
    } cases[] = {
        {0ULL, "0000000000000"},
        {31ULL, "000000000000V"},
        {32ULL, "0000000000010"},
        {1023ULL, "00000000000VV"},
        {18446744073709551615ULL, "FVVVVVVVVVVVV"},
        // 2021-01-01T00:00:00Z in microseconds.
        {1609459200000000ULL, "001DNPDLUB000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZORStringUtil::toBase32Fixed(c.value), c.text) << c.value;

    // Text order is numeric order.
    const unsigned long long ordered[] = {
        0, 1, 31, 32, 1000, 1ULL << 40, (1ULL << 63) - 1, 1ULL << 63, ULLONG_MAX};
    // Comparing neighbours is enough, since the order of strings is transitive.
    for (std::size_t i = 1; i < sizeof(ordered) / sizeof(ordered[0]); ++i) {
        EXPECT_LT(ZORStringUtil::toBase32Fixed(ordered[i - 1]),
                  ZORStringUtil::toBase32Fixed(ordered[i]));
    }
}

// ---- UUID, MAC and UTC offset --------------------------------------------------

TEST(EncodingUuid, UpperCaseHexAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string id = ZORStringUtil::newUuidHex();
        ASSERT_EQ(id.size(), 32u) << id;
        EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        // Memory order: the version nibble of Data3 (little-endian) is the
        // high nibble of byte 7, i.e. the text's character 14.
        EXPECT_EQ(id[14], '4') << id;
        seen.insert(id);
    }
    // The set drops duplicates, so 50 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 50u);
}

TEST(EncodingMac, Format) {
    // 00 and 0C show that small bytes keep their leading zero. The function gets no length, so the
    // caller has to pass a full six bytes.
    const unsigned char mac[] = {0x00, 0x1A, 0x2B, 0xFF, 0x0C, 0xD4};
    EXPECT_EQ(ZORStringUtil::formatMacAddress(mac), "00:1A:2B:FF:0C:D4");
    EXPECT_EQ(ZORStringUtil::formatMacAddress(nullptr), "");
}

TEST(EncodingUtcOffset, Format) {
    // The sign comes from the hours, as the minutes are unsigned: -11 and 30 give "-1130". Only a
    // zero offset has no sign. Two digits are a minimum width, so 123 keeps all three. INT_MIN has
    // no positive counterpart in an int, which makes it the edge case for code that negates the
    // hours.
    const struct {
        int hours;
        unsigned int minutes;
        const char* text;
    } cases[] = {
        {5, 30, "+0530"}, {-8, 0, "-0800"},   {0, 0, "0000"},
        {0, 30, "+0030"}, {12, 45, "+1245"},  {-11, 30, "-1130"},
        {14, 0, "+1400"}, {123, 5, "+12305"}, {INT_MIN, 0, "-214748364800"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZORStringUtil::formatUtcOffset(c.hours, c.minutes), c.text)
            << c.hours << ":" << c.minutes;
    }
}

// ---- Escaping ------------------------------------------------------------------

TEST(EncodingEscape, EscapeAndNewlines) {
    const std::string set = ZORStringUtil::pairEscapeSet();
    EXPECT_EQ(set, "(,)&");
    // escape puts a backslash before a backslash and before characters of the set, and leaves line
    // breaks alone. escapeField also writes a line feed as backslash-n and drops carriage returns,
    // so its result stays on one line.
    const struct {
        std::string text;
        std::string escaped;  // escape with the pair set
        std::string field;    // escapeField with the pair set
    } cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"a,b", "a\\,b", "a\\,b"},
        {"(x&y)", "\\(x\\&y\\)", "\\(x\\&y\\)"},
        {"\\\n\r", "\\\\\n\r", "\\\\\\n"},
        // A line feed and the two characters backslash-n stay distinguishable.
        {"\\n", "\\\\n", "\\\\n"},
        {"l1\r\nl2", "l1\r\nl2", "l1\\nl2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(ZORStringUtil::escape(c.text, set), c.escaped);
        EXPECT_EQ(ZORStringUtil::escapeField(c.text, set), c.field);
    }
    // The backslash is escaped whatever the set holds.
    EXPECT_EQ(ZORStringUtil::escape("a\\b$c", ""), "a\\\\b$c");
    EXPECT_EQ(ZORStringUtil::escape("a\\b$c", "$"), "a\\\\b\\$c");
    // The carriage return goes whether it stands before or after the line feed, so both orders
    // give a single backslash-n.
    EXPECT_EQ(ZORStringUtil::escapeNewlines("a\r\nb\n\rc"), "a\\nb\\nc");
}

TEST(EncodingPair, FormatPairAndTriple) {
    EXPECT_EQ(ZORStringUtil::formatPair("a", "b"), "(a,b)");
    EXPECT_EQ(ZORStringUtil::formatPair("", ""), "(,)");
    // Only the values are escaped. The outer parentheses and the separating comma stay bare, which
    // is how a parser can find them.
    EXPECT_EQ(ZORStringUtil::formatPair("a,b", "c)"), "(a\\,b,c\\))");
    EXPECT_EQ(ZORStringUtil::formatTriple("1", "x&y", "l\n"), "(1,x\\&y,l\\n)");
}

// The first unescaped comma separates the parts and later ones belong to the second, so "(a,b,c)"
// gives "a" and "b,c". A backslash is removed and the next character taken as it stands, so
// backslash-n becomes a plain n and not a line feed. "(a)" is accepted with an empty second part,
// but "()" is refused.
TEST(EncodingPair, ParsePair) {
    const struct {
        std::string text;
        bool ok;
        std::string a, b;
    } cases[] = {
        {"(a\\,b,c)", true, "a,b", "c"}, {"(a)", true, "a", ""},
        {"(,)", true, "", ""},           {"(a,b,c)", true, "a", "b,c"},
        {"(a\\nb,c)", true, "anb", "c"}, {"(a\\\\,b)", true, "a\\", "b"},
        {"(a,b)tail)", true, "a", "b"},  // an unescaped ')' ends the walk
        {"(ab\\)", true, "ab", ""},      // a backslash before the closing ')' ends it
        {"(a\\)b,c)", true, "a)b", "c"}, {"()", false, "old", "old"},
        {"", false, "old", "old"},       {"a,b)", false, "old", "old"},
        {"(a,b", false, "old", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Preset so that a refused text can be seen to leave both outputs as they were.
        std::string a = "old", b = "old";
        EXPECT_EQ(ZORStringUtil::parsePair(c.text, a, b), c.ok);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
    }
}

TEST(EncodingPair, FormatThenParseRoundTrips) {
    // No value holds a line feed: from its escaped form, backslash-n, parsePair would read back a
    // plain n. The value ending in a backslash matters because, left single, it would escape the
    // comma that follows it.
    const std::pair<std::string, std::string> values[] = {
        {"a", "b"},      {"", "x"}, {"a,b", "c,d"}, {"(nested)", "&amp;"}, {"back\\slash", "\\"},
        {"ends\\", ","},
    };
    for (const auto& v : values) {
        std::string a, b;
        ASSERT_TRUE(ZORStringUtil::parsePair(ZORStringUtil::formatPair(v.first, v.second), a, b));
        EXPECT_EQ(a, v.first);
        EXPECT_EQ(b, v.second);
    }
}

// ---- Server addresses ----------------------------------------------------------

TEST(EncodingUrl, AcceptedAddresses) {
    // The path starts at the first '/' or '?' and keeps that character; a port is looked for only
    // in front of it. Without a port the caller's default, 443 here, applies. The port number is
    // read up to the first character that is not a digit, and it is cut to 16 bits: 70000 - 65536
    // = 4464.
    const struct {
        const char* address;
        const char* host;
        unsigned short port;
        const char* path;
    } cases[] = {
        {"server1", "server1", 443, ""},
        {"server1:8080/x/req", "server1", 8080, "/x/req"},
        {"server1?a=1", "server1", 443, "?a=1"},
        {"server1/", "server1", 443, "/"},
        {"server1/x?a=1", "server1", 443, "/x?a=1"},
        {"server1:80", "server1", 80, ""},
        {"server1:8080?q", "server1", 8080, "?q"},
        {"server1:70000", "server1", 4464, ""},
        {"server1:65535", "server1", 65535, ""},
        {"server1:0", "server1", 0, ""},
        {"server1:+81", "server1", 81, ""},
        {"server1:81abc", "server1", 81, ""},
        {"sub.example.test/collect", "sub.example.test", 443, "/collect"},
        {"192.0.2.1:8443/p", "192.0.2.1", 8443, "/p"},
        // A ':' inside the path or query belongs to it.
        {"server1/x:80", "server1", 443, "/x:80"},
        {"server1?t=12:00", "server1", 443, "?t=12:00"},
        // A query that holds a '/' starts the path at its '?'.
        {"server1?next=/home", "server1", 443, "?next=/home"},
        {"server1:81?next=/home", "server1", 81, "?next=/home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // None of the cases expects these start values, so each output must be written, including
        // a path that ends up empty.
        std::string host = "old", path = "old";
        unsigned short port = 1;
        ASSERT_TRUE(ZORStringUtil::parseUrl(c.address, 443, host, port, path));
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path, c.path);
    }
}

// The refusals cover a port without digits or far too large, a scheme in front, a missing host,
// and white space anywhere in the address. A refusal must leave host, port and path unchanged, so
// a caller can keep its earlier settings.
TEST(EncodingUrl, RefusedAddressesLeaveOutputs) {
    const char* refused[] = {
        "",
        "server1:abc",
        "server1:",
        "server1:/x",
        "http://server1",
        "https://server1",
        "HTTPS://server1",
        "httpserver1",
        "HTTPserver1",
        "ftp://server1",
        "a://b",
        ":80",
        "/x",
        "?a=1",
        "server 1",
        "server1\t",
        "\nserver1",
        "server1:8080/x y",
        "server1:-",
        "server1:99999999999",
    };
    for (const char* address : refused) {
        SCOPED_TRACE(address);
        std::string host = "old", path = "old";
        // Differs from the default 443 as well, so a default stored before the refusal would show.
        unsigned short port = 7;
        EXPECT_FALSE(ZORStringUtil::parseUrl(address, 443, host, port, path));
        EXPECT_EQ(host, "old");
        EXPECT_EQ(port, 7);
        EXPECT_EQ(path, "old");
    }
    // Only "http"/"HTTP" at the start is refused, case-sensitively.
    std::string host, path;
    unsigned short port = 0;
    // The mixed-case name passes as an ordinary host, and the port comes from the default given in
    // this call.
    EXPECT_TRUE(ZORStringUtil::parseUrl("Httpserver1", 80, host, port, path));
    EXPECT_EQ(host, "Httpserver1");
    EXPECT_EQ(port, 80);
}

}  // namespace
