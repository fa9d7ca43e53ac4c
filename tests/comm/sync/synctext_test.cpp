// The text forms of the sync exchange: the instruction of a sync reply and
// the upload text joined from the log files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/messages/ZORSyncText.h"

namespace {

TEST(SyncTextTest, OnlyTheThreeExactInstructionsAreKnown) {
    struct Case {
        const char* value;
        ZORSyncText::Instruction expected;
    };
    const Case cases[] = {
        {"NOLOG", ZORSyncText::INSTRUCTION_NOLOG},
        {"PURGELOG", ZORSyncText::INSTRUCTION_PURGELOG},
        {"UPLOAD", ZORSyncText::INSTRUCTION_UPLOAD},
        {"upload", ZORSyncText::INSTRUCTION_UNKNOWN},
        {" UPLOAD", ZORSyncText::INSTRUCTION_UNKNOWN},
        {"UPLOADX", ZORSyncText::INSTRUCTION_UNKNOWN},
        {"", ZORSyncText::INSTRUCTION_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZORSyncText::parseInstruction(c.value), c.expected) << "'" << c.value << "'";
}

TEST(SyncTextTest, TheUploadTextSeparatesTheNonEmptyFilesOnly) {
    struct Case {
        std::vector<std::string> contents;
        std::string text;
    };
    const Case cases[] = {
        {{"A"}, "A\n"},
        {{"A", "", "B"}, "A\n++0--===--0++\nB\n"},
        {{"", "", "A\nB\n"}, "A\nB\n\n"},
        {{"x\n", "y\n", "z"}, "x\n\n++0--===--0++\ny\n\n++0--===--0++\nz\n"},
        {{"", ""}, ""},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZORSyncText::joinUploadFiles(c.contents), c.text);
}

TEST(SyncTextTest, TheReserveLeavesRoomForEachSeparatorAndLineEnd) {
    EXPECT_EQ(ZORSyncText::uploadReserve({}), 0u);
    EXPECT_EQ(ZORSyncText::uploadReserve({0, 10, 100}), 155u);
    // Room for the separator line and both line ends of every file.
    const std::vector<std::string> contents = {"a", "b", "c"};
    EXPECT_LE(ZORSyncText::joinUploadFiles(contents).size(), ZORSyncText::uploadReserve({1, 1, 1}));
}

}  // namespace
