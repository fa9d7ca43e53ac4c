// Every kind of event against its exact log line, and the server's feature
// filter and text limits as the lines show them.
#include "EventTestSupport.h"

#include "core/config/ZORConfigFile.h"
#include "core/events/ZOREvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// The constructor passes dir's path to config, so dir must stay declared first. Each test gets a
// new configuration and therefore starts from the default limits and switches.
class EventLineTest : public ::testing::Test {
protected:
    EventLineTest() : config(nullptr, dir.path(), "0123456789", "app") {}

    // Must return void for ASSERT_TRUE to compile. A refused setting ends this helper but not the
    // test that called it.
    void set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(config.applyServerSetting(key, value)) << key << value;
    }

    // The line without its timestamp field, which the event takes from the
    // clock; "" stays "".
    std::string lineAfterTimestamp(ZOREventInfo& event) {
        // Serializing may change the event, since limits cut its stored texts, so a test that
        // looks at those texts afterwards sees the cut ones.
        const std::string line = event.serialize(config);
        if (line.empty())
            return line;
        const std::string& ts = event.getTimestamp();
        EXPECT_EQ(0u, line.compare(0, ts.size(), ts)) << line;
        return line.substr(ts.size());
    }

    ZORTempDir dir;
    ZORConfigFile config;
};

// One row of the table. The event comes from a factory, so it is created only when its row is
// checked and each row owns a new one.
struct LineCase {
    const char* what;
    std::function<ZOREventInfo*()> make;
    const char* expected;  // the line after the timestamp
    // Counts the timestamp too: "$SID1$0021$File$Open" follows one, which makes five fields.
    size_t fields;         // 0: not counted
};

// Characters of two and three bytes, so that a limit counting bytes gives a different result from
// one counting characters.
const std::string kE2 = "\xC3\xA9";        // e-acute, two bytes
const std::string kEuro = "\xE2\x82\xAC";  // euro sign, three bytes

TEST_F(EventLineTest, EveryKindGivesItsExactLine) {
    const ZORNameValueList pairs = {{"a", "b"}, {"c", "d"}};
    // Holds each character that a pair escapes, plus a line feed, which becomes a backslash and n,
    // and a carriage return, which vanishes.
    const ZORNameValueList escaped = {{"x(y", "1,2)&$"}, {"k\\", "l1\nl2\r"}};
    // The literals double each backslash: "$s\\$1" stands for s\$1 in the line. Numbers keep six
    // significant digits, so 1234567 gives 1.23457e+06 and -1234.5678 gives -1234.57. A carriage
    // return is dropped wherever it stands, so CR LF leaves the same \n as a lone LF, and "x\ry$"
    // ends as xy\$.
    const LineCase cases[] = {
        {"basic", [] { return new ZOREventBasic("File", "Open", "SID1"); }, "$SID1$0021$File$Open",
         5},
        {"basic, empty category", [] { return new ZOREventBasic("", "x", "SID1"); },
         "$SID1$0021$$x", 5},
        {"basic, $ and backslash in every text",
         [] { return new ZOREventBasic("a$b", "c\\d", "s$1"); }, "$s\\$1$0021$a\\$b$c\\\\d", 5},
        {"numeric 1234567", [] { return new ZOREventNumeric("c", "n", 1234567, "S"); },
         "$S$0022$c$n$1.23457e+06", 6},
        {"numeric 1000000", [] { return new ZOREventNumeric("c", "n", 1000000, "S"); },
         "$S$0022$c$n$1e+06", 6},
        {"numeric 0.5", [] { return new ZOREventNumeric("c", "n", 0.5, "S"); }, "$S$0022$c$n$0.5",
         6},
        {"numeric -1234.5678", [] { return new ZOREventNumeric("c", "n", -1234.5678, "S"); },
         "$S$0022$c$n$-1234.57", 6},
        {"text with LF, CR LF, $ and backslash",
         [] { return new ZOREventText("c", "n", "a\nb\r\nc$d\\e", "S"); },
         "$S$0023$c$n$a\\nb\\nc\\$d\\\\e", 6},
        {"text holding a backslash and n stays apart from a line feed",
         [] { return new ZOREventText("c", "n", "\\n\n", "S"); }, "$S$0023$c$n$\\\\n\\n", 6},
        {"two pairs", [pairs] { return new ZOREventNameValuePairs("c", "n", pairs, "S"); },
         "$S$0024$c$n$(a,b)&&(c,d)", 6},
        {"pairs escape $(,)& and line breaks",
         [escaped] { return new ZOREventNameValuePairs("c", "n", escaped, "S"); },
         "$S$0024$c$n$(x\\(y,1\\,2\\)\\&\\$)&&(k\\\\,l1\\nl2)", 6},
        {"exception", [] { return new ZOREventException("t1$", "t2\\", "l1\nl2", "x\ry$", "S"); },
         "$S$0031$t1\\$$t2\\\\$l1\\nl2$xy\\$", 7},
        {"application session start", [] { return new ZOREventAppSessionStart("APP"); },
         "$APP$0001", 3},
        {"application session stop", [] { return new ZOREventAppSessionStop("APP"); }, "$APP$0002",
         3},
        {"user session start", [] { return new ZOREventUserSessionStart("APP", "user$1"); },
         "$APP$0012$user\\$1", 4},
        {"user session stop", [] { return new ZOREventUserSessionStop("user1"); }, "$user1$0013",
         3},
        {"time warp back one hour", [] { return new ZOREventTimeWarp(-3600, "APP"); },
         "$APP$0041$-3600", 4},
        {"time warp forward", [] { return new ZOREventTimeWarp(3660, "APP"); }, "$APP$0041$3660",
         4},
        {"new file", [] { return new ZOREventNewFile("F$ID", "APP", "app"); },
         "$APP$0051$F\\$ID$app", 5},
        {"new file, application name unescaped",
         [] { return new ZOREventNewFile("FID", "APP", "my$app"); }, "$APP$0051$FID$my$app", 0},
    };
    for (const LineCase& c : cases) {
        std::unique_ptr<ZOREventInfo> event(c.make());
        const std::string rest = lineAfterTimestamp(*event);
        EXPECT_EQ(c.expected, rest) << c.what;
        // Splitting the line again proves that a "$" inside a text was escaped, since a bare one
        // would add a field. The unescaped application name my$app gives six fields instead of
        // five, so that row opts out with 0.
        if (c.fields != 0) {
            EXPECT_EQ(c.fields, splitFields(event->getTimestamp() + rest).size()) << c.what;
        }
    }
}

TEST_F(EventLineTest, TimestampIsTheUtcCreationTime) {
    // Serializing an hour after creation would give 06:06:07 if the line took its time then; the
    // expected text keeps 05:06:07, the moment of construction.
    ZORFakeClock clock(1772600767);  // 2026-03-04 05:06:07 UTC
    ZOREventBasic event("File", "Open", "ID");
    ZORFakeClock::advance(3600);  // the line is made later
    EXPECT_EQ("2026-03-04T05:06:07$ID$0021$File$Open", event.serialize(config));
}

// --- feature filter ---------------------------------------------------------

TEST_F(EventLineTest, FeatureSwitchOffDropsOnlyFeatureEvents) {
    set("FTWHITELIST:", "(ui,open)");
    set("FTFLAG:", "0");
    const ZORNameValueList pairs = {{"a", "b"}};
    // The first event is on the whitelist and is still dropped, so FTFLAG 0 outranks the lists.
    // The other three show that each subclass obeys the switch too.
    std::unique_ptr<ZOREventInfo> dropped[] = {
        std::unique_ptr<ZOREventInfo>(new ZOREventBasic("ui", "open", "S")),
        std::unique_ptr<ZOREventInfo>(new ZOREventNumeric("c", "n", 1, "S")),
        std::unique_ptr<ZOREventInfo>(new ZOREventText("c", "n", "t", "S")),
        std::unique_ptr<ZOREventInfo>(new ZOREventNameValuePairs("c", "n", pairs, "S")),
    };
    for (auto& event : dropped)
        EXPECT_EQ("", event->serialize(config)) << event->getTypeCode();

    // These kinds do not pass the feature filter. Exceptions have a switch of their own, ETFLAG,
    // which is left at its default here.
    std::unique_ptr<ZOREventInfo> kept[] = {
        std::unique_ptr<ZOREventInfo>(new ZOREventException("a", "b", "c", "d", "S")),
        std::unique_ptr<ZOREventInfo>(new ZOREventAppSessionStart("S")),
        std::unique_ptr<ZOREventInfo>(new ZOREventUserSessionStart("S", "U")),
        std::unique_ptr<ZOREventInfo>(new ZOREventTimeWarp(100, "S")),
    };
    for (auto& event : kept)
        EXPECT_NE("", event->serialize(config)) << event->getTypeCode();
}

TEST_F(EventLineTest, FeatureListsDecideBeforeTheLimit) {
    set("FTLIST:", "(ui,open)&&(ui,close)");
    set("FTWHITELIST:", "(ui,close)");
    set("FEATLISTLIMIT:", "2");  // FTLIST already fills the limit
    // The order of the checks shows in the results: the whitelist first, then FTLIST, then the
    // limit. "close" stands in both lists and is logged, while "other" stands in neither and finds
    // both places taken by the two entries of FTLIST.
    struct Case {
        const char* category;
        const char* name;
        bool logged;
    } cases[] = {
        {"ui", "open", false},   // listed: never logged
        {"ui", "close", true},   // whitelisted wins over the list
        {"ui", "other", false},  // the list fills the limit
    };
    for (const Case& c : cases) {
        ZOREventBasic event(c.category, c.name, "S");
        EXPECT_EQ(c.logged, !event.serialize(config).empty()) << c.name;
    }
    // The whitelisted event was logged without being counted as a new feature, so it uses up no
    // room under the limit.
    EXPECT_TRUE(config.getNewFeatures().empty());
}

TEST_F(EventLineTest, LimitCountsLoggedFeaturesAndAsksOncePerEvent) {
    set("FEATLISTLIMIT:", "2");
    // The same category and name is sent five times and only two pass: the limit counts logged
    // events, not distinct names.
    std::vector<bool> logged;
    for (int i = 0; i < 5; ++i) {
        ZOREventBasic event("ui", "open", "S");
        logged.push_back(!event.serialize(config).empty());
    }
    EXPECT_EQ((std::vector<bool>{true, true, false, false, false}), logged);

    // Each subclass asks the filter once: with room for one more feature,
    // its event is still logged.
    set("FEATLISTLIMIT:", "1");
    const ZORNameValueList pairs = {{"a", "b"}};
    std::unique_ptr<ZOREventInfo> subclasses[] = {
        std::unique_ptr<ZOREventInfo>(new ZOREventNumeric("c", "n", 2, "S")),
        std::unique_ptr<ZOREventInfo>(new ZOREventText("c", "n", "t", "S")),
        std::unique_ptr<ZOREventInfo>(new ZOREventNameValuePairs("c", "n", pairs, "S")),
    };
    for (auto& event : subclasses) {
        // Makes room for exactly one feature again. If a subclass asked the filter twice while
        // making its line, the second question would find the limit of 1 reached and the line
        // would come back empty.
        config.clearNewFeatures();
        EXPECT_NE("", event->serialize(config)) << event->getTypeCode();
        EXPECT_EQ(1u, config.getNewFeatures().size()) << event->getTypeCode();
    }
}

TEST_F(EventLineTest, RefusedSubclassKeepsItsTextUncut) {
    set("FTFLAG:", "0");
    set("CUSTOMTEXTTHRESHOLD:", "1");
    // A threshold of 1 would leave only "l". The full text shows that the filter is asked before
    // the text is cut, so a refused event is not altered.
    ZOREventText event("c", "n", "long text", "S");
    EXPECT_EQ("", event.serialize(config));
    EXPECT_EQ("long text", event.getText());
}

// --- text limits ------------------------------------------------------------

TEST_F(EventLineTest, TextLimitCountsUtf8CharactersBeforeEscaping) {
    // In the first row, three characters are 1 + 2 + 3 = 6 bytes, and a limit of three bytes would
    // keep no euro sign. In the third row, "$$$$" is cut to two characters first and then escaped
    // to four; cutting after escaping would leave a single \$.
    struct Case {
        const char* threshold;
        std::string text;
        std::string expectedField;
    } cases[] = {
        {"3", "a" + kE2 + kEuro + "b", "a" + kE2 + kEuro},
        {"2", kEuro + kEuro + kEuro, kEuro + kEuro},
        {"2", "$$$$", "\\$\\$"},
        {"4096", "short", "short"},
        {"0", "anything", ""},  // still logged, with an empty text
    };
    for (const Case& c : cases) {
        set("CUSTOMTEXTTHRESHOLD:", c.threshold);
        ZOREventText event("c", "n", c.text, "S");
        EXPECT_EQ("$S$0023$c$n$" + c.expectedField, lineAfterTimestamp(event))
            << c.threshold << " " << c.text;
    }
}

TEST_F(EventLineTest, PairLimitsCutNamesAndValues) {
    {
        // Defaults: names 128, values 256 characters.
        ZOREventNameValuePairs event("c", "n", {{std::string(200, 'n'), std::string(300, 'v')}},
                                     "S");
        // The 200 and 300 characters put in are longer than either default, so both cuts show in
        // one line.
        EXPECT_EQ("$S$0024$c$n$(" + std::string(128, 'n') + "," + std::string(256, 'v') + ")",
                  lineAfterTimestamp(event));
    }
    set("NAMESIZETHRESHOLD:", "2");
    set("VALUESIZETHRESHOLD:", "1");
    // The name "a,b" is cut to "a," and then escaped to a\, while the value ",," becomes a single
    // escaped comma. The comma left bare between them separates name from value.
    ZOREventNameValuePairs event("c", "n", {{kE2 + kE2 + kE2, kEuro + "x"}, {"a,b", ",,"}}, "S");
    EXPECT_EQ("$S$0024$c$n$(" + kE2 + kE2 + "," + kEuro + ")&&(a\\,,\\,)",
              lineAfterTimestamp(event));
    // The cut is made in the event's own pairs, not just in the line. This holds only after the
    // event has been serialized.
    EXPECT_EQ(kE2 + kE2, event.getPairs()[0].first);
}

TEST_F(EventLineTest, ExceptionSettings) {
    // Twelve characters, longer than the ETFLAG of 10, so that cut is visible, and far below 8192,
    // which leaves the text whole.
    const std::string twelve = "abcdefghijkl";
    struct Case {
        // ETFLAG is switch and length in one: 0 drops the event, 1 to 9 empty the fourth text, and
        // from 10 on it is the greatest length of that text. An emptied text keeps its "$", so the
        // number of fields does not change.
        const char* etFlag;
        const char* textThreshold;
        // The row with 9 and 3 shows that the two settings work apart: the third text is cut to
        // "thi" by its threshold and the fourth is emptied by ETFLAG.
        const char* expected;
    } cases[] = {
        {"8192", "4096", "$S$0031$a$b$third text$abcdefghijkl"},
        {"5", "4096", "$S$0031$a$b$third text$"},  // 1 to 9: fourth text emptied
        {"9", "3", "$S$0031$a$b$thi$"},
        {"10", "4096", "$S$0031$a$b$third text$abcdefghij"},  // cut to ETFLAG
        {"0", "4096", ""},                                    // not logged
    };
    // Both settings are written again for each row, so nothing carries over from the row before.
    for (const Case& c : cases) {
        set("ETFLAG:", c.etFlag);
        set("EXCEPTIONTEXTTHRESHOLD:", c.textThreshold);
        ZOREventException event("a", "b", "third text", twelve, "S");
        EXPECT_EQ(c.expected, lineAfterTimestamp(event)) << c.etFlag;
    }
}
}  // namespace
