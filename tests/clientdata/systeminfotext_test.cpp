/*
 * Checks the text form of a system information record: one KEY:value line per item, each ended by
 * a newline. Two tests pass whole records to formatSystemInfo() and compare the complete output,
 * so a key that is moved, added or dropped fails them. The third calls the ZORSystemInfoText
 * append functions directly; these add to the string they are given, so one string can show that
 * several calls wrote nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/ZORSystemInfoText.h"
#include "clientdata_fakes.h"

namespace {

// An empty list entry keeps its place: DOTNETRELEASES starts with && because its first entry is
// empty. The comma in CPU stays bare, but the one inside a GPU name is escaped, as commas separate
// the fields there.
TEST(SystemInfoTextTest, AllKeysInTheirFixedOrder) {
    EXPECT_EQ(
        "LASTUPDATE:1700000000\n"
        "CORECOUNT:4\n"
        "CPU:Intel(R) Core(TM) i7, 2.8GHz\n"
        "OSWORDLENGTH:64\n"
        "OSLCID:1033\n"
        "OSLANGUAGE:EN\n"
        "OSLOCALE:US\n"
        "USERLCID:1031\n"
        "USERLANGUAGE:DE\n"
        "USERLOCALE:DE\n"
        "OSID:2\n"
        "OSMAJORVERSION:10\n"
        "OSMINORVERSION:0\n"
        "OSSERVICEPACKMAJOR:0\n"
        "OSSERVICEPACKMINOR:0\n"
        "OSRELEASEID:2009\n"
        "OSCURRENTBUILDNUMBER:19045\n"
        "OSUBR:3803\n"
        "OSPRODTYPE:1\n"
        "OSSUITEMASK:256\n"
        "OSPRODINFO:48\n"
        "OSSERVER2:0\n"
        "TZOFFSET:+0100\n"
        "RAM:16303\n"
        "LIDPRESENT:1\n"
        "HASBATTERY:0\n"
        "DOTNETVERSIONS:2.0.50727.4927 SP2&&4.8.09032 Full\n"
        "DOTNETRELEASES:&&528372\n"
        "SCREENRESOLUTIONS:(1920,1080,96)&&(1280,1024,0)\n"
        "TOUCHSCREENEXISTS:FALSE\n"
        "GPUS:(NVIDIA,GeForce GTX 1060\\, 6GB)&&(Intel Corporation,UHD Graphics 630)\n"
        "VM:VMWARE\n",
        formatSystemInfo(sampleSystemInfoRecord()));
}

TEST(SystemInfoTextTest, FailureMarkersAndEmptyListsLeaveTheirKeysOut) {
    ZORSystemInfoRecord r;
    r.lastUpdate = "5";
    r.coreCount = "ERROR";
    r.processorName = "";
    r.osWordLength = "64";
    r.osReleaseId = "NOT_COLLECTED";
    r.osBuildNumber = "7601";
    r.osUbr = "";
    r.osVersion = "ERROR";
    // Split at the dot into major 1 and an empty minor, so only OSSERVICEPACKMAJOR is written.
    r.osServicePack = "1.";
    r.touchScreen = "TRUE";
    r.virtualMachine = "";
    EXPECT_EQ(
        "LASTUPDATE:5\nOSWORDLENGTH:64\nOSSERVICEPACKMAJOR:1\nOSCURRENTBUILDNUMBER:7601\n"
        "TOUCHSCREENEXISTS:TRUE\n",
        formatSystemInfo(r));

    // LASTUPDATE is written whatever the record holds.
    EXPECT_EQ("LASTUPDATE:\n", formatSystemInfo(ZORSystemInfoRecord()));
}

// No items give no line, while a single empty item gives "K:". A newline inside an item becomes a
// backslash and an n, so it cannot split the line.
TEST(SystemInfoTextTest, ListForms) {
    struct Case {
        std::vector<std::string> items;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{""}, "K:\n"},
        {{"a&b", "c\\d"}, "K:a\\&b&&c\\\\d\n"},
        {{"x\ny"}, "K:x\\ny\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        ZORSystemInfoText::appendList(text, "K", c.items);
        EXPECT_EQ(c.text, text);
    }

    std::string monitors;
    ZORSystemInfoText::appendScreenResolutions(monitors, "SCREENRESOLUTIONS",
                                               {ZORScreenResolution("1920", "1080", "96")});
    EXPECT_EQ("SCREENRESOLUTIONS:(1920,1080,96)\n", monitors);
    std::string none;
    ZORSystemInfoText::appendScreenResolutions(none, "SCREENRESOLUTIONS", {});
    ZORSystemInfoText::appendGpus(none, "GPUS", {});
    ZORSystemInfoText::appendIfCollected(none, "VM", "");
    EXPECT_EQ("", none);
    std::string gpus;
    // Parentheses enclose an entry, so those inside a field are escaped.
    ZORSystemInfoText::appendGpus(gpus, "GPUS", {{"A(1)", "B&C"}});
    EXPECT_EQ("GPUS:(A\\(1\\),B\\&C)\n", gpus);
}

}  // namespace
