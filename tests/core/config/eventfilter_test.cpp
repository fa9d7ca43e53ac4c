// The server's feature filter and text limits applied to events.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"

namespace {

// Nothing here touches the file system: the directory is never listed.
class EventFilterTest : public ::testing::Test {
protected:
    EventFilterTest() : file(&settings, "Z:\\NOWHERE", "1234567890", "App") {}

    // ASSERT_TRUE returns from this helper only. A refused setting marks the test as failed, but
    // the calling test still runs on with the old value.
    void apply(const char* key, const std::string& value) {
        ASSERT_TRUE(file.applyServerSetting(key, value)) << key << value;
    }

    // How many of count events of the pair get through.
    int passed(const std::string& category, const std::string& name, int count) {
        int n = 0;
        // Keeps asking after the first refusal, so a filter that reopened once the limit was
        // reached would raise the count.
        for (int i = 0; i < count; ++i)
            n += file.isEventAllowed(category, name) ? 1 : 0;
        return n;
    }

    // Declared before file, whose constructor is handed the address of this member.
    ZORSDKSettings settings;
    ZORConfigFile file;
};

TEST_F(EventFilterTest, DefaultsLetFeaturesThroughAndRecordThem) {
    EXPECT_TRUE(file.isEventAllowed("ui", "open"));
    EXPECT_TRUE(file.isEventAllowed("ui", "open"));
    EXPECT_TRUE(file.isEventAllowed("", "open")) << "an empty category passes";
    EXPECT_EQ(file.getNewFeatures(), (ZORFeatureList{{"ui", "open"}, {"ui", "open"}, {"", "open"}}))
        << "recorded without looking for duplicates";
    EXPECT_TRUE(file.isEventAllowed("ui", "")) << "an empty name passes unrecorded";
    EXPECT_EQ(file.getNewFeatures().size(), 3u);
    file.clearNewFeatures();
    EXPECT_TRUE(file.getNewFeatures().empty());
}

TEST_F(EventFilterTest, SwitchOffDropsEveryFeatureEventEvenWhitelisted) {
    apply("FTWHITELIST:", "(ui,open)");
    // The switch is asked before the whitelist, so even the whitelisted pair is dropped, and
    // dropped events leave no record.
    apply("FTFLAG:", "0");
    EXPECT_FALSE(file.isEventAllowed("ui", "open"));
    EXPECT_FALSE(file.isEventAllowed("ui", "close"));
    EXPECT_TRUE(file.getNewFeatures().empty());
    apply("FTFLAG:", "1");
    EXPECT_TRUE(file.isEventAllowed("ui", "open"));
}

TEST_F(EventFilterTest, WhitelistIsAskedBeforeTheListAndTheLimit) {
    struct Case {
        const char* what;
        const char* whitelist;
        const char* ftList;
        const char* limit;
        bool allowed;
        size_t recorded;
    };
    // The checks run in the order whitelist, list, limit. A whitelisted pair passes without being
    // recorded and so uses up no room. Names are compared with case, so (UI,open) does not block
    // ui. With two listed pairs and limit 2 nothing new fits; with one listed pair there is room
    // for one more, which is let through and recorded.
    const Case cases[] = {
        {"whitelisted", "(ui,open)", "", "3000", true, 0},
        {"whitelisted and listed", "(ui,open)", "(ui,open)", "3000", true, 0},
        {"whitelisted, limit 0", "(ui,open)", "", "0", true, 0},
        {"listed", "", "(ui,open)", "3000", false, 0},
        {"listed in another category", "", "(UI,open)", "3000", true, 1},
        {"limit 0", "", "", "0", false, 0},
        {"list as long as the limit", "", "(a,b)&&(c,d)", "2", false, 0},
        {"list below the limit", "", "(a,b)", "2", true, 1},
    };
    for (const Case& c : cases) {
        // Each row needs its own object, because recorded features and lists from an earlier row
        // would count against the limit of the next.
        ZORConfigFile fresh(&settings, "Z:\\NOWHERE", "1234567890", "App");
        ASSERT_TRUE(fresh.applyServerSetting("FTWHITELIST:", c.whitelist));
        if (*c.ftList) {
            ASSERT_TRUE(fresh.applyServerSetting("FTLIST:", c.ftList));
        }
        ASSERT_TRUE(fresh.applyServerSetting("FEATLISTLIMIT:", c.limit));
        EXPECT_EQ(fresh.isEventAllowed("ui", "open"), c.allowed) << c.what;
        EXPECT_EQ(fresh.getNewFeatures().size(), c.recorded) << c.what;
    }
}

TEST_F(EventFilterTest, LimitCountsListAndNewFeaturesUntilCleared) {
    // Repeats of one pair take a place each, as duplicates are not merged: five equal events fill
    // the two places and the last three are refused.
    apply("FEATLISTLIMIT:", "2");
    EXPECT_EQ(passed("ui", "open", 5), 2);
    file.clearNewFeatures();
    EXPECT_EQ(passed("ui", "open", 5), 2) << "a successful hand-over makes room again";

    file.clearNewFeatures();
    // One listed pair plus one recorded feature makes 2, the limit, so only the first of the five
    // events passes.
    apply("FTLIST:", "(x,y)");
    EXPECT_EQ(passed("ui", "open", 5), 1) << "FTLIST entries count against the limit";

    // A negative limit is a huge unsigned one.
    file.clearNewFeatures();
    apply("FEATLISTLIMIT:", "-1");
    EXPECT_EQ(passed("ui", "open", 50), 50);
}

TEST_F(EventFilterTest, ExceptionLimits) {
    const std::string text3(5000, 'c');
    // Longer than 10 and no longer than 12, so the rows with ETFLAG 10 and 12 can show a cut and
    // an untouched text.
    const std::string text4 = "abcdefghijkl";  // 12 characters
    struct Case {
        const char* etFlag;
        const char* threshold;
        bool logged;
        size_t length3;
        std::string expected4;
    };
    // ETFLAG is both a switch and a length. With 0 nothing is logged; 1, 5 and 9 log but empty the
    // fourth text; from 10 on it is the number of characters kept, so 10 leaves "abcdefghij" of
    // the twelve. The threshold cuts only the third text, and a threshold of 0 empties it while
    // the exception is still logged.
    const Case cases[] = {
        {"0", "4096", false, 5000, text4},  // not logged, texts untouched
        {"1", "4096", true, 4096, ""},     {"5", "4096", true, 4096, ""},
        {"9", "10", true, 10, ""},         {"10", "4096", true, 4096, "abcdefghij"},
        {"12", "0", true, 0, text4},       {"8192", "4096", true, 4096, text4},
        {"-1", "4096", true, 4096, text4},  // unsigned: far above 10
    };
    for (const Case& c : cases) {
        apply("ETFLAG:", c.etFlag);
        apply("EXCEPTIONTEXTTHRESHOLD:", c.threshold);
        // The limits are applied in place, so each row works on fresh copies.
        std::string t3 = text3, t4 = text4;
        EXPECT_EQ(file.applyExceptionLimits(t3, t4), c.logged) << c.etFlag;
        EXPECT_EQ(t3.size(), c.length3) << c.etFlag;
        EXPECT_EQ(t4, c.expected4) << c.etFlag;
    }
}

TEST_F(EventFilterTest, TextAndPairLimitsCutWholeUtf8Characters) {
    // With no setting applied the limits are 4096 for custom text, 128 for a name and 256 for a
    // value. Each input here is longer than its limit, so the cut shows.
    std::string text(5000, 't');
    file.limitCustomText(text);
    EXPECT_EQ(text.size(), 4096u);

    std::pair<std::string, std::string> pair(std::string(200, 'n'), std::string(300, 'v'));
    file.limitNameValuePair(pair);
    EXPECT_EQ(pair.first.size(), 128u);
    EXPECT_EQ(pair.second.size(), 256u);

    // "é" is two bytes: a cut to 3 characters keeps 6 bytes.
    apply("NAMESIZETHRESHOLD:", "3");
    apply("VALUESIZETHRESHOLD:", "1");
    // The name has four characters in 8 bytes and the value two in 3 bytes. A limit of 1 keeps
    // both bytes of the value's first character and drops the x.
    std::pair<std::string, std::string> utf8("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9x");
    file.limitNameValuePair(utf8);
    EXPECT_EQ(utf8.first, "\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(utf8.second, "\xC3\xA9");

    // Zero is a real limit that empties the text, not a way to switch the limit off.
    apply("CUSTOMTEXTTHRESHOLD:", "0");
    std::string any = "some text";
    file.limitCustomText(any);
    EXPECT_EQ(any, "");
}

// The log writer filters while replies are applied on other threads: every
// call stays consistent and the limit is never overrun.
TEST_F(EventFilterTest, FilterAndRepliesOnSeveralThreads) {
    apply("FEATLISTLIMIT:", "1000");
    // The whitelist flips between empty and (w,w), which never matches the pair asked for below.
    // Each event let through is therefore recorded, and both totals must be exactly 1000 however
    // the threads interleave.
    std::thread replies([this] {
        for (int i = 0; i < 200; ++i) {
            file.applyServerSetting("FTWHITELIST:", i % 2 ? "(w,w)" : "");
            file.applyServerSetting("NAMESIZETHRESHOLD:", std::to_string(100 + i));
        }
    });
    int allowed = 0;
    for (int i = 0; i < 2000; ++i)
        allowed += file.isEventAllowed("c", "n") ? 1 : 0;
    // The join must come before the checks and the end of the test: the thread uses the fixture's
    // file, and destroying a std::thread that is still joinable ends the program.
    replies.join();
    EXPECT_EQ(allowed, 1000);
    EXPECT_EQ(file.getNewFeatures().size(), 1000u);
}

}  // namespace
