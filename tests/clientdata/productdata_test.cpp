/*
 * Sets product fields and numbered custom values and compares the serialized text with literal key
 * lines. In both classes the lines follow a fixed order, not the order of the setter calls. A
 * field that was not set leaves no line, while one set to empty text leaves a line with nothing
 * after the colon. The last test shares one object between a writing and a reading thread, so it
 * relies on the class to synchronise set and serialize.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "clientdata/ZORAppCustomValue.h"
#include "clientdata/ZORAppProductInfo.h"

namespace {

TEST(AppProductInfoTest, NothingSetGivesNoLines) {
    ZORAppProductInfo info;
    EXPECT_EQ("", info.serialize());
}

TEST(AppProductInfoTest, SetWritesAllFourInKeyOrder) {
    ZORAppProductInfo info;
    // The arguments are edition, language, version and build number, which is not the order of the
    // lines. Swapped arguments would compile unnoticed, since all four are texts.
    info.set("Pro", "de-DE", "2.1", "345");
    EXPECT_EQ("PRODVERSION:2.1\nPRODBUILDNUM:345\nPRODEDITION:Pro\nPRODLANGUAGE:de-DE\n",
              info.serialize());

    ZORAppProductInfo empty;
    empty.set("", "", "", "");
    EXPECT_EQ("PRODVERSION:\nPRODBUILDNUM:\nPRODEDITION:\nPRODLANGUAGE:\n", empty.serialize());
}

TEST(AppProductInfoTest, SingleFieldSettersKeepTheOthers) {
    ZORAppProductInfo info;
    info.setVersion("2.0");
    EXPECT_EQ("PRODVERSION:2.0\n", info.serialize());
    info.setLanguage("en");
    info.setEdition("");
    EXPECT_EQ("PRODVERSION:2.0\nPRODEDITION:\nPRODLANGUAGE:en\n", info.serialize());
    info.setBuildNumber("7");
    info.setVersion("3.0");
    EXPECT_EQ("PRODVERSION:3.0\nPRODBUILDNUM:7\nPRODEDITION:\nPRODLANGUAGE:en\n", info.serialize());
    // A later set of all four replaces every value.
    info.set("E", "L", "V", "B");
    EXPECT_EQ("PRODVERSION:V\nPRODBUILDNUM:B\nPRODEDITION:E\nPRODLANGUAGE:L\n", info.serialize());
}

TEST(AppProductInfoTest, LineBreakInAFieldCannotForgeALine) {
    ZORAppProductInfo info;
    info.setVersion("1.0\nPRODEDITION:Enterprise");
    EXPECT_EQ("PRODVERSION:1.0\\nPRODEDITION:Enterprise\n", info.serialize());
}

TEST(AppCustomValueTest, LinesInNumberOrderWithGapsLeftOut) {
    ZORAppCustomValue custom;
    EXPECT_EQ("", custom.serialize());

    // The index counts from 0 and the key from 1, so index 4 gives C05 and the highest one used
    // here, 19, gives C20.
    custom.set(4, "x");
    EXPECT_EQ("C05:x\n", custom.serialize());

    custom.set(2, "three");
    custom.set(0, "one");
    custom.set(1, "");
    EXPECT_EQ("C01:one\nC02:\nC03:three\nC05:x\n", custom.serialize());

    custom.set(2, "again");
    custom.set(19, "twenty");
    EXPECT_EQ("C01:one\nC02:\nC03:again\nC05:x\nC20:twenty\n", custom.serialize());
}

TEST(AppCustomValueTest, ConcurrentSettersAndReadersSeeWholeValues) {
    ZORAppCustomValue custom;
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // The remainder cycles through indexes 0 to 19, so slots are overwritten while the
            // main thread serializes.
            custom.set(static_cast<unsigned>(i % 20), (i & 1) ? a : b);
        }
    });
    for (int i = 0; i < 200; ++i) {
        const std::string text = custom.serialize();
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t end = text.find('\n', pos);
            ASSERT_NE(std::string::npos, end);
            // Four is the length of a prefix such as "C01:", so the value starts at pos + 4 and
            // ends before the line break.
            const std::string value = text.substr(pos + 4, end - pos - 4);
            ASSERT_TRUE(value == a || value == b) << value.size();
            pos = end + 1;
        }
    }
    writer.join();
}

}  // namespace
