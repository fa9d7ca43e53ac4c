// The record of features let through by the filter, against a plain list,
// and the server's text limits against the UTF-8 cut they stand for.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ZORConfigFile.h"
#include "core/config/ZORFeatureLog.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORStringUtil.h"

namespace {

TEST(FeatureLogTest, KeepsEveryEntryInOrderLikeAPlainList) {
    ZORFeatureLog log;
    ZORFeatureList plain;
    auto add = [&](const std::string& category, const std::string& name) {
        log.add(category, name);
        plain.emplace_back(category, name);
    };
    // Pairs that differ only in where category ends and name begins, in the
    // category alone, or by an empty category, stay apart.
    add("ab", "c");
    add("a", "bc");
    add("", "abc");
    add("x", "abc");
    add("ab", "c");
    EXPECT_EQ(log.list(), plain);
    // Enough distinct pairs to grow the table several times, each repeated
    // in an interleaved order.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 700; ++i)
            add("c" + std::to_string(i % 7), "name " + std::to_string(i));
    }
    add("a", "bc");
    EXPECT_EQ(log.size(), plain.size());
    EXPECT_EQ(log.list(), plain);

    log.clear();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(log.list().empty());
    log.add("ab", "c");
    log.add("ab", "c");
    EXPECT_EQ(log.list(), (ZORFeatureList{{"ab", "c"}, {"ab", "c"}}));
}

TEST(TextLimitTest, CutsAsTruncateUtf8Does) {
    const ZORSDKSettings settings;
    ZORConfigFile file(&settings, "Z:\\NOWHERE", "1234567890", "App");
    const std::string texts[] = {
        "",
        "abc",
        "abcdef",
        "\xC3\xA9\xC3\xA9\xC3\xA9",  // three two-byte characters
        "\xE2\x82\xAC"
        "a"
        "\xE2\x82\xAC",  // euro, a, euro
        "\x80\x80"
        "ab",  // continuation bytes first
        "a\xF0\x9F\x98\x80"
        "b",  // a four-byte character inside
    };
    const unsigned limits[] = {0, 1, 2, 3, 4, 6, 100};
    for (unsigned limit : limits) {
        ASSERT_TRUE(file.applyServerSetting("CUSTOMTEXTTHRESHOLD:", std::to_string(limit)));
        ASSERT_TRUE(file.applyServerSetting("NAMESIZETHRESHOLD:", std::to_string(limit)));
        ASSERT_TRUE(file.applyServerSetting("VALUESIZETHRESHOLD:", std::to_string(limit + 1)));
        ASSERT_TRUE(file.applyServerSetting("EXCEPTIONTEXTTHRESHOLD:", std::to_string(limit)));
        ASSERT_TRUE(file.applyServerSetting("ETFLAG:", std::to_string(10 + limit)));
        for (const std::string& text : texts) {
            std::string custom = text;
            file.limitCustomText(custom);
            EXPECT_EQ(custom, ZORStringUtil::truncateUtf8(text, limit)) << limit << " " << text;

            std::pair<std::string, std::string> pair(text, text);
            file.limitNameValuePair(pair);
            EXPECT_EQ(pair.first, ZORStringUtil::truncateUtf8(text, limit)) << limit << " " << text;
            EXPECT_EQ(pair.second, ZORStringUtil::truncateUtf8(text, limit + 1))
                << limit << " " << text;

            std::string text3 = text, text4 = text;
            EXPECT_TRUE(file.applyExceptionLimits(text3, text4));
            EXPECT_EQ(text3, ZORStringUtil::truncateUtf8(text, limit)) << limit << " " << text;
            EXPECT_EQ(text4, ZORStringUtil::truncateUtf8(text, 10 + limit)) << limit << " " << text;
        }
    }
}

}  // namespace
