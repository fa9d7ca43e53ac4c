/*
 * Feeds literal texts to the formatting functions and compares the exact output, from single key
 * lines up to pairs, triples and joined lists. Two sets of escaping rules must be kept apart. A
 * key line only has to stay on one line, so it changes line breaks and leaves backslashes alone.
 * Pairs, triples and lists also escape the characters that delimit them, so that a value cannot be
 * taken for structure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/ZORProtocolText.h"

namespace {

TEST(ProtocolTextTest, SectionHeaderAndKeyLines) {
    EXPECT_EQ("****PRODINFO\n", ZORProtocolText::formatSectionHeader("PRODINFO"));
    EXPECT_EQ("OPTOUT:0\n", ZORProtocolText::formatKeyValueLine("OPTOUT", "0"));
    // A key that already ends with the colon keeps a single one.
    EXPECT_EQ("URL:x\n", ZORProtocolText::formatKeyValueLine("URL:", "x"));
    EXPECT_EQ("URL:x\n", ZORProtocolText::formatKeyValueLine("URL", "x"));
    EXPECT_EQ("K:\n", ZORProtocolText::formatKeyValueLine("K", ""));
    EXPECT_EQ(":", ZORProtocolText::ensureKeyColon(""));
    // Only a colon at the end counts as already present; one inside the key does not.
    EXPECT_EQ("A:B:", ZORProtocolText::ensureKeyColon("A:B"));
}

// A value holding line breaks must not end the key line early: otherwise a
// host's text could add key lines of its own to the request.
TEST(ProtocolTextTest, LineBreaksInValuesStayInsideTheLine) {
    // A line feed becomes a backslash and the letter n, and a carriage return is dropped, so
    // "\r\n" yields one escape and not two.
    struct Case {
        const char* value;
        const char* line;
    } cases[] = {
        {"1.0\nPRODEDITION:forged", "V:1.0\\nPRODEDITION:forged\n"},
        {"a\r\nb", "V:a\\nb\n"},
        {"a\rb", "V:ab\n"},
        {"back\\slash", "V:back\\slash\n"},
        {"\n", "V:\\n\n"},
    };
    for (const Case& c : cases) {
        const std::string line = ZORProtocolText::formatKeyValueLine("V", c.value);
        EXPECT_EQ(c.line, line) << c.value;
        // The first line break found must be the final character, whatever the value held.
        EXPECT_EQ(line.size() - 1, line.find('\n'));
    }
}

TEST(ProtocolTextTest, OptionalAndCustomPropertyLines) {
    // No value gives no line at all, while an empty value gives a line that clears the field.
    EXPECT_EQ("", ZORProtocolText::formatOptionalLine("PRODEDITION", ZOROptionalString()));
    EXPECT_EQ("PRODEDITION:\n",
              ZORProtocolText::formatOptionalLine("PRODEDITION", ZOROptionalString("")));
    EXPECT_EQ("PRODEDITION:Pro\n",
              ZORProtocolText::formatOptionalLine("PRODEDITION", ZOROptionalString("Pro")));

    // The number counts from 1 and is padded to two digits, unlike the index of
    // ZORAppCustomValue::set, which counts from 0.
    EXPECT_EQ("C01:a\n", ZORProtocolText::formatCustomPropertyLine(1, ZOROptionalString("a")));
    EXPECT_EQ("C07:b\n", ZORProtocolText::formatCustomPropertyLine(7, ZOROptionalString("b")));
    EXPECT_EQ("C10:\n", ZORProtocolText::formatCustomPropertyLine(10, ZOROptionalString("")));
    EXPECT_EQ("C20:c\n", ZORProtocolText::formatCustomPropertyLine(20, ZOROptionalString("c")));
    EXPECT_EQ("", ZORProtocolText::formatCustomPropertyLine(3, ZOROptionalString()));
}

TEST(ProtocolTextTest, PairsTriplesAndEscapedLists) {
    EXPECT_EQ("&&", ZORProtocolText::listSeparator());
    EXPECT_EQ("(NVIDIA,GeForce\\, 9)", ZORProtocolText::formatPair("NVIDIA", "GeForce, 9"));
    EXPECT_EQ("(a\\(b\\),c\\&d,e\\\\f)", ZORProtocolText::formatTriple("a(b)", "c&d", "e\\f"));
    EXPECT_EQ("(x\\ny,z)", ZORProtocolText::formatPair("x\r\ny", "z"));

    EXPECT_EQ("", ZORProtocolText::joinEscapedList({}));
    EXPECT_EQ("one", ZORProtocolText::joinEscapedList({"one"}));
    // Escaping each "&" of an item keeps a "&&" inside it distinct from the separator.
    EXPECT_EQ("a\\&b&&c\\\\d", ZORProtocolText::joinEscapedList({"a&b", "c\\d"}));
    // Empty items are kept: two of them leave just the separator between them.
    EXPECT_EQ("&&", ZORProtocolText::joinEscapedList({"", ""}));
    // Only "&" and the backslash are escaped inside a list item.
    EXPECT_EQ("(a,b)&&x\ny", ZORProtocolText::joinEscapedList({"(a,b)", "x\ny"}));
}

}  // namespace
