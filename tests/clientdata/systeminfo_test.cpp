/*
 * Checks when system information is collected and when the cached text is served again, using a
 * clock the tests move by hand and probes that count their collections. The first serialize
 * collects, later calls reuse the text until it is a day old, and refresh collects regardless of
 * age. A clock that jumps backwards also forces a collection. The last test uses no fake probes:
 * it reads the real machine under Wine and checks the order and presence of the keys.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clientdata/ZORSystemInfo.h"
#include "clientdata_fakes.h"
#include "core/config/ZORSDKSettings.h"

namespace {

class SystemInfoTest : public TestClock {
protected:
    // The answer is assigned after info has been constructed, which works because the constructor
    // collects nothing. The settings and probes are declared before info, so they exist before it
    // takes their addresses and are destroyed after it.
    SystemInfoTest() : info(&settings, &probes) { probes.answer = sampleSystemInfoRecord(); }

    ZORSDKSettings settings;
    FakeSystemInfoProbes probes;
    ZORSystemInfo info;
};

TEST_F(SystemInfoTest, FirstSerializeCollectsAndStampsTheStart) {
    EXPECT_EQ(0, probes.collections);
    const std::string text = info.serialize();
    EXPECT_EQ(1, probes.collections);
    ZORSystemInfoRecord expected = sampleSystemInfoRecord();
    // The time stamp comes from the clock and not from the probes, so it is filled in here before
    // formatting.
    expected.lastUpdate = "1700000000";
    EXPECT_EQ(formatSystemInfo(expected), text);
}

TEST_F(SystemInfoTest, CachedForTheRefreshInterval) {
    const std::string first = info.serialize();
    // Changes what the next collection would return, so a cached text and a fresh one can be told
    // apart.
    probes.answer.coreCount = "8";

    advance(60);
    EXPECT_EQ(first, info.serialize());
    // Brings the age to 86399 seconds, one short of a day and the last second at which the cache
    // is still used.
    advance(86399 - 60);
    EXPECT_EQ(first, info.serialize());
    EXPECT_EQ(1, probes.collections);

    // The age is now 86400 seconds, which is no longer fresh: 1700000000 + 86400 gives the stamp
    // 1700086400.
    advance(1);
    const std::string second = info.serialize();
    EXPECT_EQ(2, probes.collections);
    EXPECT_NE(std::string::npos, second.find("LASTUPDATE:1700086400\nCORECOUNT:8\n"));
    EXPECT_EQ(second, info.serialize());
    EXPECT_EQ(2, probes.collections);

    // A clock set back behind the last collection collects again.
    setBack(3600);
    const std::string third = info.serialize();
    // The stamp moves back with the clock: 1700086400 - 3600 = 1700082800. Without this rule the
    // cache would stay in use until the clock had caught up again.
    EXPECT_EQ(3, probes.collections);
    EXPECT_NE(std::string::npos, third.find("LASTUPDATE:1700082800\n"));
}

// LASTUPDATE and the age of the cache both count from the start of a
// collection, however long the probes take.
TEST_F(SystemInfoTest, AgeCountsFromTheStartOfTheCollection) {
    // The clock advances by 30 seconds during the collection, which separates its start from its
    // end.
    probes.whileCollecting = [] { advance(30); };
    const std::string first = info.serialize();
    EXPECT_EQ(0u, first.find("LASTUPDATE:1700000000\n"));
    // The hook is removed so that the second collection does not move the clock as well.
    probes.whileCollecting = nullptr;

    // Together with the 30 seconds spent collecting this makes 86399 since the start. After one
    // more second the text is a day old; counted from the end it would be just 86370 seconds old,
    // and the second collection would not happen.
    advance(86399 - 30);
    EXPECT_EQ(first, info.serialize());
    advance(1);
    info.serialize();
    EXPECT_EQ(2, probes.collections);
}

// A clock that stands within a day of 1970 (a machine whose clock was lost)
// must not keep the first payloads without system information.
TEST_F(SystemInfoTest, FirstSerializeCollectsOnAClockNear1970) {
    // If "not collected yet" were stored as time 0, an age of 0 or 1000 seconds would look fresh
    // and the empty text would be served.
    for (unsigned int seconds : {0u, 1000u}) {
        testNow = ZORTimeSpecVO(seconds, 0);
        // Each pass needs a new object, since the previous one already holds a cached text.
        ZORSystemInfo fresh(&settings, &probes);
        const std::string text = fresh.serialize();
        EXPECT_EQ(0u, text.find("LASTUPDATE:" + std::to_string(seconds) + "\nCORECOUNT:4\n"))
            << text;
        // Cached from then on, like any other collection.
        const int collections = probes.collections;
        advance(60);
        EXPECT_EQ(text, fresh.serialize());
        EXPECT_EQ(collections, probes.collections);
    }
}

TEST_F(SystemInfoTest, RefreshCollectsWhateverTheAge) {
    info.serialize();
    advance(10);
    // Ten seconds is well within the cache interval, so serialize would have returned the old text
    // here.
    const std::string text = info.refresh();
    EXPECT_EQ(2, probes.collections);
    EXPECT_EQ(0u, text.find("LASTUPDATE:1700000010\n"));
}

// The machine's own values: every key that appears stands in the fixed order.
TEST(SystemInfoMachineTest, WineValuesInKeyOrder) {
    const std::vector<std::string> order = {"LASTUPDATE",
                                            "CORECOUNT",
                                            "CPU",
                                            "OSWORDLENGTH",
                                            "OSLCID",
                                            "OSLANGUAGE",
                                            "OSLOCALE",
                                            "USERLCID",
                                            "USERLANGUAGE",
                                            "USERLOCALE",
                                            "OSID",
                                            "OSMAJORVERSION",
                                            "OSMINORVERSION",
                                            "OSSERVICEPACKMAJOR",
                                            "OSSERVICEPACKMINOR",
                                            "OSRELEASEID",
                                            "OSCURRENTBUILDNUMBER",
                                            "OSUBR",
                                            "OSPRODTYPE",
                                            "OSSUITEMASK",
                                            "OSPRODINFO",
                                            "OSSERVER2",
                                            "TZOFFSET",
                                            "RAM",
                                            "LIDPRESENT",
                                            "HASBATTERY",
                                            "DOTNETVERSIONS",
                                            "DOTNETRELEASES",
                                            "SCREENRESOLUTIONS",
                                            "TOUCHSCREENEXISTS",
                                            "GPUS",
                                            "VM"};
    // No probes are passed, so the values come from the machine itself.
    ZORSDKSettings settings;
    ZORSystemInfo info(&settings);
    const std::string text = info.serialize();

    std::vector<std::string> keys;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        ASSERT_NE(std::string::npos, end);
        // The first colon ends the key, so a value may contain further ones. A line without a
        // colon finds one in a later line, or none, and fails the comparison with end.
        const size_t colon = text.find(':', pos);
        ASSERT_LT(colon, end) << text.substr(pos, end - pos);
        keys.push_back(text.substr(pos, colon - pos));
        pos = end + 1;
    }
    size_t next = 0;
    // The index into order only moves forward. Keys that do not appear are stepped over, but a
    // repeated, misplaced or unknown key runs the index to the end and fails. If CPU came before
    // CORECOUNT, the index would stand at 3 and CORECOUNT, at 1, could not be found any more.
    for (const std::string& key : keys) {
        while (next < order.size() && order[next] != key) {
            ++next;
        }
        ASSERT_LT(next, order.size()) << key << " out of order in\n" << text;
        ++next;
    }
    // What Wine always answers.
    for (const char* line :
         {"OSWORDLENGTH:64\n", "OSID:2\n", "TOUCHSCREENEXISTS:FALSE\n", "VM:WINE\n"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line << " missing in\n" << text;
    }
    // These values depend on the machine, so only the keys are checked. The leading line break
    // ties each match to the start of a line; LASTUPDATE is the first line and is therefore
    // checked by position instead.
    for (const char* key :
         {"\nCORECOUNT:", "\nRAM:", "\nOSMAJORVERSION:", "\nOSLCID:", "\nTZOFFSET:"}) {
        EXPECT_NE(std::string::npos, text.find(key)) << key << " missing in\n" << text;
    }
    EXPECT_EQ(0u, text.find("LASTUPDATE:"));
    // A second payload is served from the cache.
    EXPECT_EQ(text, info.serialize());
}

}  // namespace
