// Lists, trimming, case, wide/narrow text, numbers, truncation, printable
// test, file-name components, error texts and the optional text.
#include "foundation/ZOROptionalString.h"
#include "foundation/ZORStringUtil.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// ---- Lists -------------------------------------------------------------------

struct SplitCase {
    std::string text;
    std::string delimiter;
    // Empty pieces are dropped from both lists, so "a&&&&b&&" gives two items and ",,," none.
    Strings plain;    // split
    // A piece that is blank once trimmed goes too: " a , , b " has three plain pieces but two
    // trimmed ones.
    Strings trimmed;  // splitAndTrim
};

TEST(StringUtilLists, SplitAndSplitAndTrim) {
    // An empty delimiter cuts nothing: "abc" comes back as one item, while an empty text still
    // gives an empty list.
    const SplitCase cases[] = {
        {"a&&&&b&&", "&&", {"a", "b"}, {"a", "b"}},
        {"", "&&", {}, {}},
        {"", "", {}, {}},
        {"abc", "", {"abc"}, {"abc"}},
        {" a , , b ", ",", {" a ", " ", " b "}, {"a", "b"}},
        {"a,b,c", ",", {"a", "b", "c"}, {"a", "b", "c"}},
        {",,,", ",", {}, {}},
        // Non-overlapping search from the left: "aaa" holds one "aa".
        {"xaaay", "aa", {"x", "ay"}, {"x", "ay"}},
        {"no delimiter", ";", {"no delimiter"}, {"no delimiter"}},
        {"k1=v1\r\nk2=v2\r\n", "\r\n", {"k1=v1", "k2=v2"}, {"k1=v1", "k2=v2"}},
    };
    for (const SplitCase& c : cases) {
        // Both expectations run inside one loop, so the trace is what tells which row failed.
        SCOPED_TRACE("text '" + c.text + "' delimiter '" + c.delimiter + "'");
        EXPECT_EQ(ZORStringUtil::split(c.text, c.delimiter), c.plain);
        EXPECT_EQ(ZORStringUtil::splitAndTrim(c.text, c.delimiter), c.trimmed);
    }
}

// The list is changed in place. Trimming has to come before the removal, because "\t\r\n" is not
// empty until it has been trimmed; five items shrink to three.
TEST(StringUtilLists, TrimAllRemoveEmptyKeepsOrder) {
    Strings items = {" b ", "", "\t\r\n", "a", " c"};
    ZORStringUtil::trimAllRemoveEmpty(items);
    EXPECT_EQ(items, (Strings{"b", "a", "c"}));
}

TEST(StringUtilLists, Join) {
    const Strings abc = {"a", "b", "c"};
    EXPECT_EQ(ZORStringUtil::join(abc, "&&"), "a&&b&&c");
    // No items and one item both give a text without a delimiter, as the delimiter stands between
    // items and not after each one.
    EXPECT_EQ(ZORStringUtil::join({}, "&&"), "");
    EXPECT_EQ(ZORStringUtil::join({"only"}, ","), "only");
    // Empty items are kept here, so two of them still give one comma. Since split drops empty
    // pieces, splitting that result would not bring the two items back.
    EXPECT_EQ(ZORStringUtil::join({"", ""}, ","), ",");
    // The third argument limits how many items are joined, not how many characters. Zero gives an
    // empty text, and a limit beyond the list, such as 99 for three items, takes the whole list.
    EXPECT_EQ(ZORStringUtil::join(abc, ",", 0), "");
    EXPECT_EQ(ZORStringUtil::join(abc, ",", 2), "a,b");
    EXPECT_EQ(ZORStringUtil::join(abc, ",", 99), "a,b,c");
    // Long results are not cut at the reserved size.
    const Strings big(300, "0123456789");
    // 300 items of 10 characters with no delimiter make 3000.
    EXPECT_EQ(ZORStringUtil::join(big, "").size(), 3000u);
}

TEST(StringUtilLists, SortedIsByteOrderAndStable) {
    // Byte order puts capitals first: 'B' is 0x42 and 'a' is 0x61, so "B" comes before "a". A
    // comparison that ignored case would give another order.
    EXPECT_EQ(ZORStringUtil::sorted({"b", "a", "B"}), (Strings{"B", "a", "b"}));
    // A text sorts before any longer text that begins with it, and the empty text before them
    // both.
    EXPECT_EQ(ZORStringUtil::sorted({"abc", "ab", "", "a"}), (Strings{"", "a", "ab", "abc"}));
    // Bytes above 127 sort after ASCII (unsigned comparison).
    EXPECT_EQ(ZORStringUtil::sorted({"\xC3\xA9", "z", "A"}), (Strings{"A", "z", "\xC3\xA9"}));
    // Log file names with fixed-width time ids sort in time order.
    EXPECT_EQ(
        ZORStringUtil::sorted({"0000000000010.log", "000000000000V.log", "0000000000000.log"}),
        (Strings{"0000000000000.log", "000000000000V.log", "0000000000010.log"}));
    // The result is returned, not written back, so a const list can be passed.
    const Strings input = {"x", "y"};
    EXPECT_EQ(ZORStringUtil::sorted(input), input);
    EXPECT_TRUE(ZORStringUtil::sorted({}).empty());
}

TEST(StringUtilLists, RemoveDuplicatesAndEmpty) {
    // The first of several equal items stays in its place and later ones go, so the second "a" is
    // the one removed.
    Strings items = {"a", "", "b", "a"};
    ZORStringUtil::removeDuplicatesAndEmpty(items);
    EXPECT_EQ(items, (Strings{"a", "b"}));

    // The comparison respects case: "A" and "a" both survive, in the order of their first
    // appearance.
    Strings cased = {"A", "a", "", "", "A", "b", "a"};
    ZORStringUtil::removeDuplicatesAndEmpty(cased);
    EXPECT_EQ(cased, (Strings{"A", "a", "b"}));
}

TEST(StringUtilLists, IndexOfPrefix) {
    // The match must be at the start of an item: "xKEY" contains the prefix but is passed over, so
    // the answer is index 1.
    EXPECT_EQ(ZORStringUtil::indexOfPrefix({"xKEY", "KEY2"}, "KEY"), 1);
    // With several matches the lowest index wins.
    EXPECT_EQ(ZORStringUtil::indexOfPrefix({"KEY", "KEY2"}, "KEY"), 0);
    EXPECT_EQ(ZORStringUtil::indexOfPrefix({"xKEY"}, "KEY"), -1);
    EXPECT_EQ(ZORStringUtil::indexOfPrefix({}, "KEY"), -1);
    // An empty prefix matches nothing, the same rule that startsWith follows; otherwise the answer
    // here would be 0.
    EXPECT_EQ(ZORStringUtil::indexOfPrefix({"KEY"}, ""), -1);
    EXPECT_EQ(ZORStringUtil::indexOfPrefix({"KE"}, "KEY"), -1);
}

// ---- Texts and tests ---------------------------------------------------------

TEST(StringUtilTexts, SplitAtFirstDot) {
    struct Case {
        std::string text;
        // Needed because "10." and a text without a dot both give an empty second part; this flag
        // says whether there was a dot at all.
        bool found;
        std::string before, after;
    };
    // The search stops at the first dot, so "10.0.19041" leaves "0.19041" with its own dot intact.
    // Without a dot both parts are empty: "10" does not count as the part before.
    const Case cases[] = {
        {"10.0.19041", true, "10", "0.19041"},
        {"10", false, "", ""},
        {"", false, "", ""},
        {"10.", true, "10", ""},
        {".5", true, "", "5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old contents show that a text without a dot clears both outputs instead of leaving
        // them as they were.
        std::string before = "old", after = "old";
        EXPECT_EQ(ZORStringUtil::splitAtFirstDot(c.text, before, after), c.found);
        EXPECT_EQ(before, c.before);
        EXPECT_EQ(after, c.after);
        // The two single-part functions must agree with the pair on every row, including the empty
        // result when there is no dot.
        EXPECT_EQ(ZORStringUtil::beforeFirstDot(c.text), c.before);
        EXPECT_EQ(ZORStringUtil::afterFirstDot(c.text), c.after);
    }
}

TEST(StringUtilTexts, ComparisonsAndSmallHelpers) {
    EXPECT_TRUE(ZORStringUtil::equals("", ""));
    // The length 3 is required: built from the bare literal, each string would end at the zero
    // byte, both would be "a", and the check on the next line would fail.
    EXPECT_TRUE(ZORStringUtil::equals(std::string("a\0b", 3), std::string("a\0b", 3)));
    EXPECT_FALSE(ZORStringUtil::equals(std::string("a\0b", 3), std::string("a\0c", 3)));
    EXPECT_FALSE(ZORStringUtil::equals("a", "A"));

    EXPECT_TRUE(ZORStringUtil::startsWith("KEY:value", "KEY"));
    // By convention here no text starts with an empty prefix, unlike the usual string rule.
    // Callers can pass an empty prefix without matching everything.
    EXPECT_FALSE(ZORStringUtil::startsWith("KEY", ""));
    EXPECT_FALSE(ZORStringUtil::startsWith("KE", "KEY"));
    EXPECT_FALSE(ZORStringUtil::startsWith("xKEY", "KEY"));

    // The four characters that count as whitespace: space, tab, carriage return and line feed.
    for (const char* w : {"a b", "a\tb", "a\rb", "a\nb"})
        EXPECT_TRUE(ZORStringUtil::containsWhitespace(w)) << w;
    // The standard isspace would accept vertical tab and form feed; this function must not.
    EXPECT_FALSE(ZORStringUtil::containsWhitespace("a\vb\fc"));
    EXPECT_FALSE(ZORStringUtil::containsWhitespace(""));

    EXPECT_EQ(ZORStringUtil::crlf(), "\r\n");
    EXPECT_EQ(ZORStringUtil::lf(), "\n");
    // A null pointer becomes an empty text. Handing null straight to the std::string constructor
    // would be undefined behaviour.
    EXPECT_EQ(ZORStringUtil::fromCString(nullptr), "");
    EXPECT_EQ(ZORStringUtil::fromCString(""), "");
    // A C string carries no length, so the text ends at the first zero and "cd" is lost.
    EXPECT_EQ(ZORStringUtil::fromCString("ab\0cd"), "ab");
    EXPECT_EQ(ZORStringUtil::choose(true, "a", "b"), "a");
    EXPECT_EQ(ZORStringUtil::choose(false, "a", "b"), "b");
    EXPECT_EQ(ZORStringUtil::reverse("abc"), "cba");
    EXPECT_EQ(ZORStringUtil::reverse(""), "");
}

TEST(StringUtilTexts, CopyToNewBuffer) {
    // A dummy address that is not null and is not read through. It lets the null check below prove
    // that empty input overwrites the caller's pointer.
    unsigned char* buffer = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(ZORStringUtil::copyToNewBuffer("", buffer), 0u);
    EXPECT_EQ(buffer, nullptr);

    // A zero byte and 0xFF in the input show that the copy goes by length and does not stop at a
    // terminator.
    const std::string bytes("a\0\xFF", 3);
    ASSERT_EQ(ZORStringUtil::copyToNewBuffer(bytes, buffer), 3u);
    // A fatal check, since the next line reads three bytes through the pointer.
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), bytes);
    // The caller owns the buffer and has to free it with the array form of delete.
    delete[] buffer;
}

// ---- Trimming ----------------------------------------------------------------

TEST(StringUtilTrim, Table) {
    struct Case {
        // One input and the expected result of five functions, in the order in which the loop
        // calls them.
        std::string text, left, right, both, inner, clean;
    };
    // Inner cleaning removes tabs and line breaks between the first and last visible characters
    // and keeps spaces: " a\tb c \r\n" becomes " ab c \r\n", with both ends untouched. A text of
    // whitespace alone has no inner part and stays whole. The last column is the trimmed and the
    // inner result combined, "ab c".
    const Case cases[] = {
        {"", "", "", "", "", ""},
        {" \t\r\n", "", "", "", " \t\r\n", ""},
        {"a", "a", "a", "a", "a", "a"},
        {" \ta\n", "a\n", " \ta", "a", " \ta\n", "a"},
        {" a\tb c \r\n", "a\tb c \r\n", " a\tb c", "a\tb c", " ab c \r\n", "ab c"},
        {"\na\r\n\tb\n", "a\r\n\tb\n", "\na\r\n\tb", "a\r\n\tb", "\nab\n", "ab"},
        // Vertical tab and form feed are not whitespace here.
        {"\va\f", "\va\f", "\va\f", "\va\f", "\va\f", "\va\f"},
        {"a  b", "a  b", "a  b", "a  b", "a  b", "a  b"},
    };
    for (const Case& c : cases) {
        // Printing through the test library shows control characters as escapes, so a failing row
        // can be read.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(ZORStringUtil::trimLeft(c.text), c.left);
        EXPECT_EQ(ZORStringUtil::trimRight(c.text), c.right);
        EXPECT_EQ(ZORStringUtil::trim(c.text), c.both);
        EXPECT_EQ(ZORStringUtil::removeInnerControlChars(c.text), c.inner);
        EXPECT_EQ(ZORStringUtil::trimAndClean(c.text), c.clean);
    }
}

// ---- Case, wide and narrow text ---------------------------------------------

TEST(StringUtilCase, OnlyAsciiLettersChange) {
    // The literal is cut in two because a hex escape takes in every hex digit that follows;
    // "\x9Fe" would be read as one oversized escape.
    const std::string sharpS =
        "stra\xC3\x9F"
        "e";  // "strasse" with U+00DF
    // U+00DF is not expanded to "SS": its two bytes pass through and the length stays the same.
    EXPECT_EQ(ZORStringUtil::toUpper(sharpS),
              "STRA\xC3\x9F"
              "E");
    // The characters '@', '[', '`' and '{' sit directly beside the letter ranges in ASCII, so a
    // range check that is off by one would change one of them.
    EXPECT_EQ(ZORStringUtil::toLower("\xC3\x89T\xC3\x89 az[@`{"), "\xC3\x89t\xC3\x89 az[@`{");
    EXPECT_EQ(ZORStringUtil::toUpper("az09_`{"), "AZ09_`{");
    // Every byte above 127 stays, whatever the locale might say about it.
    std::string high;
    // These 128 bytes are not valid UTF-8 as a sequence, which is no obstacle because each byte is
    // handled by itself.
    for (int c = 128; c < 256; ++c)
        high += static_cast<char>(c);
    EXPECT_EQ(ZORStringUtil::toUpper(high), high);
    EXPECT_EQ(ZORStringUtil::toLower(high), high);
}

TEST(StringUtilWide, ByteForCharacterMapping) {
    // There is no UTF-8 decoding: each byte becomes one wide character with the same value, so the
    // two bytes of e-acute give two characters, not U+00E9.
    const std::wstring eAcute = ZORStringUtil::toWide("\xC3\xA9");
    ASSERT_EQ(eAcute.size(), 2u);
    // The byte has to be widened as unsigned. Where char is signed, 0xC3 is -61, and a plain
    // conversion would not give 195.
    EXPECT_EQ(static_cast<unsigned>(eAcute[0]), 195u);
    EXPECT_EQ(static_cast<unsigned>(eAcute[1]), 169u);

    // Every byte value round-trips.
    std::string all;
    // Zero is left out because it ends the conversion; that is why 255 characters are expected and
    // why byte c is found at index c - 1.
    for (int c = 1; c < 256; ++c)
        all += static_cast<char>(c);
    const std::wstring wide = ZORStringUtil::toWide(all);
    ASSERT_EQ(wide.size(), 255u);
    for (int c = 1; c < 256; ++c)
        EXPECT_EQ(static_cast<int>(wide[c - 1]), c);
    EXPECT_EQ(ZORStringUtil::toNarrow(wide), all);

    // The explicit length puts a real zero inside the input. Conversion stops there in both
    // directions, so "cd" is dropped.
    EXPECT_EQ(ZORStringUtil::toWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(ZORStringUtil::toWide(""), L"");
    EXPECT_EQ(ZORStringUtil::toNarrow(L""), "");
    EXPECT_EQ(ZORStringUtil::toNarrow(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(StringUtilWide, CharacterAbove255GivesEmptyNarrowText) {
    // One character that does not fit in a byte empties the whole result. The caller gets neither
    // the "abc" that would fit nor a replacement character.
    EXPECT_EQ(ZORStringUtil::toNarrow(L"abc\u0100"), "");
    EXPECT_EQ(ZORStringUtil::toNarrow(L"\u20AC"), "");
    EXPECT_EQ(ZORStringUtil::toNarrow(std::wstring(1, static_cast<wchar_t>(0xFFFF))), "");
    // 255 is the largest value that fits, so it is the boundary to the cases above.
    EXPECT_EQ(ZORStringUtil::toNarrow(L"\u00FF"), "\xFF");
}

// ---- Numbers -----------------------------------------------------------------

TEST(StringUtilNumbers, IntegerTexts) {
    EXPECT_EQ(ZORStringUtil::toString(0), "0");
    EXPECT_EQ(ZORStringUtil::toString(-42), "-42");
    EXPECT_EQ(ZORStringUtil::toString(INT_MAX), "2147483647");
    // The smallest int has no positive counterpart in int, so code that negates first and then
    // prints the digits would overflow here.
    EXPECT_EQ(ZORStringUtil::toString(INT_MIN), "-2147483648");
    EXPECT_EQ(ZORStringUtil::toString(0u), "0");
    // The unsigned maximum must stay positive; passed on as a signed 32-bit value it would print
    // as -1.
    EXPECT_EQ(ZORStringUtil::toString(4294967295u), "4294967295");
    EXPECT_EQ(ZORStringUtil::toString(0LL), "0");
    EXPECT_EQ(ZORStringUtil::toString(LLONG_MAX), "9223372036854775807");
    EXPECT_EQ(ZORStringUtil::toString(LLONG_MIN), "-9223372036854775808");
    EXPECT_EQ(ZORStringUtil::toString(18446744073709551615ULL), "18446744073709551615");
    // long is a type of its own, even where it is as wide as int. With overloads for the other
    // integer types alone, these two calls would be ambiguous.
    EXPECT_EQ(ZORStringUtil::toString(-5L), "-5");
    EXPECT_EQ(ZORStringUtil::toString(4294967295UL), "4294967295");
}

TEST(StringUtilNumbers, DoubleTexts) {
    // The texts follow the %g style: six significant digits, no trailing zeros, and an exponent
    // for values below 0.0001 or from a million up. So 1234.5678 rounds to "1234.57", 123456 stays
    // plain and 1234567 turns into "1.23457e+06". The limit applies after rounding: 999999.5
    // becomes "1e+06".
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {0.5, "0.5"},
        {1234.5678, "1234.57"},
        {1000000.0, "1e+06"},
        {0.00001, "1e-05"},
        {0.0001, "0.0001"},
        {123456.0, "123456"},
        {1234567.0, "1.23457e+06"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {0.1 + 0.2, "0.3"},
        {1e300, "1e+300"},
        {999999.5, "1e+06"},
        {-0.000123, "-0.000123"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZORStringUtil::toString(c.value), c.text) << c.value;
}

TEST(StringUtilNumbers, DoubleTextIgnoresTheHostLocale) {
    // A host may switch the C locale to one with a decimal comma; log lines
    // and requests must keep the point.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale call may overwrite the storage behind the
    // returned pointer.
    const std::string saved = previous ? previous : "C";
    // Locale names differ between systems, so the Windows name is tried first and the POSIX name
    // second. A failed call changes nothing, so the skip has nothing to restore.
    if (setlocale(LC_NUMERIC, "German_Germany.1252") == nullptr &&
        setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    EXPECT_EQ(ZORStringUtil::toString(1234.5678), "1234.57");
    // The locale belongs to the whole process, so it must be put back for later tests. The check
    // above is not a fatal one, so this line is reached even when it fails.
    setlocale(LC_NUMERIC, saved.c_str());
}

TEST(StringUtilNumbers, ToHexUpper) {
    // No prefix and no padding: zero is a single digit, and 0x1000 keeps just its own zeros.
    EXPECT_EQ(ZORStringUtil::toHexUpper(0), "0");
    EXPECT_EQ(ZORStringUtil::toHexUpper(255), "FF");
    EXPECT_EQ(ZORStringUtil::toHexUpper(0x1000), "1000");
    EXPECT_EQ(ZORStringUtil::toHexUpper(0xDEADBEEF), "DEADBEEF");
}

TEST(StringUtilNumbers, ParseInt) {
    // Parsing skips leading whitespace, takes at most one sign directly before the digits, and
    // stops at the first other character. "0x10" is therefore 0, read up to the 'x', and "08" is
    // decimal 8, not octal. Leading zeros do not count towards the range. A value outside int is
    // refused, not clamped to the nearest limit.
    const struct {
        const char* text;
        bool ok;
        int value;  // expected output; 777 (the initial value) when refused
    } cases[] = {
        {"42", true, 42},
        {" 42abc", true, 42},
        {"\t\r\n 7", true, 7},
        {"+7", true, 7},
        {"-7", true, -7},
        {"0x10", true, 0},
        {"08", true, 8},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"000000000000000000001", true, 1},
        {"2147483648", false, 777},
        {"-2147483649", false, 777},
        {"99999999999", false, 777},
        {"99999999999999999999999999", false, 777},
        {"", false, 777},
        {"abc", false, 777},
        {"-", false, 777},
        {"+", false, 777},
        {"+-5", false, 777},
        {"- 5", false, 777},
        {"   ", false, 777},
    };
    for (const auto& c : cases) {
        // A value that no row parses to, so the second check can tell an untouched output from a
        // written one.
        int value = 777;
        EXPECT_EQ(ZORStringUtil::parseInt(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

// ---- Truncation --------------------------------------------------------------

TEST(StringUtilTruncate, KeepsWholeUtf8Characters) {
    const std::string aE = "a\xC3\xA9";  // a, e-acute
    const std::string eA =
        "\xC3\xA9"
        "a";  // e-acute, a
    // Three characters of three bytes each. A limit of 2 keeps 6 of the 9 bytes, which shows that
    // characters are counted and not bytes.
    const std::string euro3 = "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC";
    const struct {
        std::string text;
        // The largest number of characters to keep; zero gives an empty text, and UINT_MAX must
        // not overflow any calculation.
        unsigned int n;
        std::string expected;
    } cases[] = {
        {aE, 2, aE},
        {aE, 1, "a"},
        {eA, 1, "\xC3\xA9"},
        {aE, 0, ""},
        {"", 5, ""},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {euro3, 2, "\xE2\x82\xAC\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80x", 1, "\xF0\x9F\x98\x80"},
        // Stray continuation bytes at the start belong to no character.
        {"\x80\x80"
         "ab",
         1,
         "\x80\x80"
         "a"},
        {"abc", UINT_MAX, "abc"},
    };
    // The cut falls just before the byte that begins character n + 1, so a character is kept whole
    // or dropped whole. In the row with stray bytes 'a' is the first character and 'b' the second,
    // so everything before 'b' stays.
    for (const auto& c : cases) {
        EXPECT_EQ(ZORStringUtil::truncateUtf8(c.text, c.n), c.expected)
            << testing::PrintToString(c.text) << " n=" << c.n;
    }
}

// ---- Environment -------------------------------------------------------------

TEST(StringUtilEnvironment, ReadsTheRuntimeEnvironment) {
    // An empty name is answered with an empty text, the same as a variable that is not set.
    EXPECT_EQ(ZORStringUtil::getEnvironmentVariable(""), "");
    ASSERT_EQ(_putenv("ZOR_STRINGUTIL_TEST=some value"), 0);
    EXPECT_EQ(ZORStringUtil::getEnvironmentVariable("ZOR_STRINGUTIL_TEST"), "some value");
    // Long enough to expose a reader that cuts the value at a small fixed buffer.
    const std::string longValue(5000, 'x');
    ASSERT_EQ(_putenv(("ZOR_STRINGUTIL_TEST=" + longValue).c_str()), 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 5000-character texts.
    EXPECT_TRUE(ZORStringUtil::getEnvironmentVariable("ZOR_STRINGUTIL_TEST") == longValue);
    ASSERT_EQ(_putenv("ZOR_STRINGUTIL_TEST="), 0);  // removes it
    EXPECT_EQ(ZORStringUtil::getEnvironmentVariable("ZOR_STRINGUTIL_TEST"), "");
    EXPECT_EQ(ZORStringUtil::getEnvironmentVariable("ZOR_NOT_SET_ANYWHERE_1234"), "");
    // A name with a zero byte inside must be turned down. If it were cut at the zero, it would
    // read PATH, which is normally set, and the result would not be empty.
    EXPECT_EQ(ZORStringUtil::getEnvironmentVariable(std::string("PATH\0X", 6)), "");
}

// ---- Printable test ----------------------------------------------------------

TEST(StringUtilPrintable, ControlCharactersAreNotPrintable) {
    // Narrow text is judged byte by byte after the one-to-one mapping to wide characters. Codes
    // below 0x20 and from 0x7F to 0x9F fail, and 0xA0 is the first to pass again. A valid UTF-8
    // letter can therefore fail because of its second byte.
    const struct {
        std::string text;
        bool printable;
    } cases[] = {
        {"", true},
        {"Hello, World! 0123 ~", true},
        {"a\tb", false},
        {"a\rb", false},
        {"a\nb", false},
        {"\x01", false},
        {"\x1F", false},
        {"\x7F", false},
        {"\x80", false},
        {"\x9F", false},
        {"\xA0", true},
        {"\xC3\xA9", true},                  // e-acute as UTF-8: 195, 169
        {"\xC5\x9F", false},                 // second byte 0x9F is a control code after the mapping
        {std::string("ab\0\x01", 4), true},  // the test ends at the first zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZORStringUtil::isPrintable(c.text), c.printable)
            << testing::PrintToString(c.text);
    }

    EXPECT_TRUE(ZORStringUtil::isPrintable(std::wstring()));
    // Wide text is judged by its real characters, so letters far above 255 pass.
    EXPECT_TRUE(ZORStringUtil::isPrintable(std::wstring(L"\u20AC \u00E9 \u4E2D")));
    EXPECT_FALSE(ZORStringUtil::isPrintable(std::wstring(L"a\tb")));
    EXPECT_FALSE(ZORStringUtil::isPrintable(std::wstring(L"\u009F")));
    EXPECT_FALSE(ZORStringUtil::isPrintable(std::wstring(L"\u007F")));
    // The tab lies behind the zero, where the test no longer looks.
    EXPECT_TRUE(ZORStringUtil::isPrintable(std::wstring(L"ab\0\t", 4)));
}

// ---- File-name components ----------------------------------------------------

TEST(StringUtilFileName, ValidComponent) {
    // Just the exact names "." and ".." are special, so "..." and a leading dot are accepted.
    for (const char* ok : {"MyApp", "a", "...", ".hidden", "name.ext", "Zor Analytics 2",
                           "\xC3\xA9t\xC3\xA9", "a-b_c(1)"}) {
        EXPECT_TRUE(ZORStringUtil::isValidFileNameComponent(ok)) << ok;
    }
    // Refused are the empty name, the two directory names, the characters Windows reserves in file
    // names, and control codes below 0x20. A zero byte counts as such a code, so "a\0b" is not
    // shortened to "a" and accepted.
    const std::string refused[] = {"",
                                   ".",
                                   "..",
                                   "a\\b",
                                   "a/b",
                                   "C:",
                                   "a*",
                                   "a?",
                                   "a\"b",
                                   "a<b",
                                   "a>b",
                                   "a|b",
                                   "..\\x",
                                   "a\tb",
                                   "a\nb",
                                   "\x1F",
                                   std::string("a\0b", 3)};
    for (const std::string& bad : refused) {
        EXPECT_FALSE(ZORStringUtil::isValidFileNameComponent(bad)) << testing::PrintToString(bad);
    }
    // The rule differs from isPrintable, which refuses 0x7F.
    EXPECT_TRUE(ZORStringUtil::isValidFileNameComponent("\x7F"));
}

// ---- Error texts -------------------------------------------------------------

TEST(StringUtilErrorText, Format) {
    EXPECT_EQ(ZORStringUtil::formatErrorText("Mutex", "SDK API lock",
                                             "Mutex::unlock called on unowned lock"),
              "Mutex 'SDK API lock' Mutex::unlock called on unowned lock");
    // A missing type or name disappears together with its space and quotes, so the text does not
    // begin with a blank.
    EXPECT_EQ(ZORStringUtil::formatErrorText("", "", "text"), "text");
    EXPECT_EQ(ZORStringUtil::formatErrorText("Thread", "", "text"), "Thread text");
    EXPECT_EQ(ZORStringUtil::formatErrorText("", "name", "text"), "'name' text");
    // The separating space depends on the parts in front, not on the text, so an empty text leaves
    // a trailing blank.
    EXPECT_EQ(ZORStringUtil::formatErrorText("CondVar", "cv", ""), "CondVar 'cv' ");

    EXPECT_EQ(ZORStringUtil::formatErrorTextWithCode("CondVar", "cv", "CreateEvent", 5),
              "CondVar 'cv' CreateEvent (5)");
    // The unsigned code is printed as a signed 32-bit number: 0xFFFFFFFF shows as -1 and
    // 0x80000000 as the smallest int, while codes up to 0x7FFFFFFF look unchanged.
    EXPECT_EQ(ZORStringUtil::formatErrorTextWithCode("", "", "SetEvent failure", 0xFFFFFFFFu),
              "SetEvent failure (-1)");
    EXPECT_EQ(ZORStringUtil::formatErrorTextWithCode("", "", "x", 0x80000000u), "x (-2147483648)");
    EXPECT_EQ(ZORStringUtil::formatErrorTextWithCode("", "", "x", 0x7FFFFFFFu), "x (2147483647)");
    EXPECT_EQ(ZORStringUtil::formatErrorTextWithCode("", "", "x", 0), "x (0)");
}

// ---- Optional text -----------------------------------------------------------

TEST(OptionalString, SetIsDistinctFromEmpty) {
    ZOROptionalString never;
    EXPECT_FALSE(never.isSet());
    // An unset object also reads as an empty text, so isSet() is the one way to tell it from a
    // text that was set to empty.
    EXPECT_EQ(never.getValue(), "");

    ZOROptionalString empty;
    empty.setValue("");
    EXPECT_TRUE(empty.isSet());
    EXPECT_EQ(empty.getValue(), "");

    ZOROptionalString given("v1");
    EXPECT_TRUE(given.isSet());
    EXPECT_EQ(given.getValue(), "v1");
    given.setValue("v2");
    EXPECT_EQ(given.getValue(), "v2");

    // The copy holds its own text: changing the source to "v3" afterwards leaves "v2" here.
    ZOROptionalString copy(given);
    given.setValue("v3");
    EXPECT_TRUE(copy.isSet());
    EXPECT_EQ(copy.getValue(), "v2");
    // Assignment carries over the unset state as well, and the earlier "v2" must no longer show
    // through.
    copy = never;
    EXPECT_FALSE(copy.isSet());
    EXPECT_EQ(copy.getValue(), "");

    // The vector creates its entries with the default constructor, so each starts unset and
    // setting one does not affect the others.
    std::vector<ZOROptionalString> entries(3);
    entries[2].setValue("x");
    EXPECT_FALSE(entries[0].isSet());
    EXPECT_TRUE(entries[2].isSet());
}

}  // namespace
