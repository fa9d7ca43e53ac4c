// The configuration objects: fixed settings, version texts, product-id
// letters, creation arguments, proxy settings and the configuration
// aggregate.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "core/config/ZORConfig.h"
#include "core/config/ZORConfigAppVO.h"
#include "core/config/ZORConfigProxy.h"
#include "core/config/ZORProductIdLetters.h"
#include "core/config/ZORSDKSettings.h"
#include "core/config/ZORVersionInfo.h"

namespace {

// Checks the configuration layer from its small parts up to the object that joins them. Settings,
// version texts and the digit table are compared with literal values, so changing one of them in
// the code means changing it here as well. makeAppVO fills in the creation arguments and leaves
// directory, protocol and key for a test to choose. ConfigTest builds a whole ZORConfig and checks
// that the same parts show through it: the version text of its wrapper type, the refusal of names
// that leave the directory, and a server URL that a server setting can replace.
TEST(SDKSettings, EveryFieldHasItsFixedValue) {
    const ZORSDKSettings s;
    // The field name travels with its value so that a failure in the shared loop says which
    // setting moved. The braced rows refuse narrowing, so a setting changed to a signed or wider
    // type stops compiling here instead of being converted silently.
    struct Number {
        const char* field;
        std::uint32_t actual;
        std::uint32_t expected;
    };
    const Number numbers[] = {
        {"fingerprintRefreshSeconds", s.fingerprintRefreshSeconds, 86400},
        {"systemInfoRefreshSeconds", s.systemInfoRefreshSeconds, 86400},
        {"logWriterPeriodSeconds", s.logWriterPeriodSeconds, 10},
        {"staleLogSeconds", s.staleLogSeconds, 900},
        {"syncPeriodSeconds", s.syncPeriodSeconds, 60},
        {"initialSyncSpacing", s.initialSyncSpacing, 2},
        {"initialSyncLimit", s.initialSyncLimit, 3},
        {"backoffPingSeconds", s.backoffPingSeconds, 86400},
        {"newRegPeriodSeconds", s.newRegPeriodSeconds, 120},
        {"newRegMaxAttempts", s.newRegMaxAttempts, 3},
        {"maxCustomPropertyIndex", s.maxCustomPropertyIndex, 20},
        {"maxCustomPropertyChars", s.maxCustomPropertyChars, 256},
        {"maxProductDataChars", s.maxProductDataChars, 128},
        {"maxCategoryChars", s.maxCategoryChars, 128},
        {"maxEventNameChars", s.maxEventNameChars, 128},
        {"maxExceptionText1Chars", s.maxExceptionText1Chars, 128},
        {"maxExceptionText2Chars", s.maxExceptionText2Chars, 128},
        {"maxPairNameChars", s.maxPairNameChars, 8192},
        {"maxTextChars", s.maxTextChars, 262144},
        {"maxExceptionDetailChars", s.maxExceptionDetailChars, 262144},
        {"connectRetries", s.connectRetries, 1},
        {"resolveTimeoutSeconds", s.resolveTimeoutSeconds, 5},
        {"connectTimeoutSeconds", s.connectTimeoutSeconds, 5},
        {"sendTimeoutSeconds", s.sendTimeoutSeconds, 5},
        {"receiveTimeoutSeconds", s.receiveTimeoutSeconds, 10},
        {"configSignatureSalt", s.configSignatureSalt, 2718281828u},
    };
    for (const Number& n : numbers)
        EXPECT_EQ(n.expected, n.actual) << n.field;
    // A failure reports only the position in this list, counted from 0, so "switch 4" means
    // useProxy. Inserting or reordering entries changes what the number refers to.
    const bool switches[] = {s.manualSyncNoWait, s.compressUpload, s.tryTlsFirst,
                             s.encryptPlainBody, s.useProxy,       s.requireConfigSignature,
                             s.useDigest,        s.proxyFallback,  s.tlsFallback};
    for (std::size_t i = 0; i < sizeof(switches) / sizeof(switches[0]); ++i)
        EXPECT_TRUE(switches[i]) << "switch " << i;
}

TEST(VersionTexts, LowEightBitsOfTheWrapperTypeChooseTheLanguage) {
    struct Case {
        std::uint32_t wrapperType;
        const char* longText;
        const char* shortText;
    };
    // Values 3 and 5 have no language of their own and fall back to the C texts. The large values
    // prove the masking: 260 is 0x104, whose low byte 4 gives C++, 256 is 0x100 and gives 0, and
    // 0xFFFFFF01 gives 1, ObjC.
    const Case cases[] = {
        {0, "Morvexa Telvane SDK version 5.4.0 for Windows/C", "5.4.0.wcc"},
        {1, "Morvexa Telvane SDK version 5.4.0 for Windows/ObjC", "5.4.0.woc"},
        {2, "Morvexa Telvane SDK version 5.4.0 for Windows/.NET", "5.4.0.wne"},
        {3, "Morvexa Telvane SDK version 5.4.0 for Windows/C", "5.4.0.wcc"},
        {4, "Morvexa Telvane SDK version 5.4.0 for Windows/C++", "5.4.0.wcp"},
        {5, "Morvexa Telvane SDK version 5.4.0 for Windows/C", "5.4.0.wcc"},
        {256, "Morvexa Telvane SDK version 5.4.0 for Windows/C", "5.4.0.wcc"},
        {260, "Morvexa Telvane SDK version 5.4.0 for Windows/C++", "5.4.0.wcp"},
        {0xFFFFFF01u, "Morvexa Telvane SDK version 5.4.0 for Windows/ObjC", "5.4.0.woc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.longText, makeSDKVersionText(c.wrapperType)) << c.wrapperType;
        EXPECT_EQ(c.shortText, makeShortVersion(c.wrapperType)) << c.wrapperType;
        // The object keeps the wrapper type unmasked: built from 260 it still reports 260, while
        // both of its texts are those of type 4.
        const ZORVersionInfo info(c.wrapperType);
        EXPECT_EQ(c.wrapperType, info.wrapperType);
        EXPECT_EQ(c.longText, info.longVersion);
        EXPECT_EQ(c.shortText, info.shortVersion);
    }
}

TEST(ProductIdLetters, EachDigitHasItsFixedLetter) {
    // The table is part of every configuration and log file name.
    EXPECT_EQ("kbmtxdqhwz", productIdToLetters("0123456789"));
    // Ten distinct letters mean that two different all-digit ids can never share a result.
    // Lowercase letters alone keep that true where file names ignore case.
    const std::string letters = productIdToLetters("0123456789");
    EXPECT_EQ(10u, std::set<char>(letters.begin(), letters.end()).size());
    for (char c : letters)
        EXPECT_TRUE(c >= 'a' && c <= 'z') << c;

    struct Case {
        const char* productId;
        const char* letters;
    };
    // Skipping non-digits means that "1-2" and "12" give the same letters. The 35-digit row is
    // three full rounds of ten and five more, showing that the result grows with the id and is not
    // cut at the usual ten.
    const Case cases[] = {
        {"", ""},
        {"1111111111", "bbbbbbbbbb"},
        {"9876543210", "zwhqdxtmbk"},
        {"a1-2 3\xC3\xA9", "bmt"},  // non-digits, high bytes included, are skipped
        {"12345678901234567890123456789012345", "bmtxdqhwzkbmtxdqhwzkbmtxdqhwzkbmtxd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.letters, productIdToLetters(c.productId)) << c.productId;
}

// The product id holds each digit once in order, so productIdLetters of the result spells out the
// whole letter table. Path and directory are separate arguments, and a test can give them
// different case to tell them apart.
ZORConfigAppVO makeAppVO(const std::string& configDir, std::uint32_t protocol,
                         const std::string& keyHex) {
    return ZORConfigAppVO("c:\\data\\cfg", configDir, "collect.example.com:8080/path", protocol,
                          keyHex, "0123456789", "MyApp", true, "00112233445566778899AABBCCDDEEFF");
}

TEST(ConfigAppVO, KeepsTheArgumentsAndDecodesTheKey) {
    // The key mixes upper and lower case hex digits: decoding must accept both, while aesKeyHex
    // must keep the text exactly as it was given.
    const ZORConfigAppVO vo = makeAppVO("C:\\DATA\\CFG", 1, "000102030405060708090a0B0c0D0e0F");
    EXPECT_EQ("c:\\data\\cfg", vo.configPath);
    EXPECT_EQ("C:\\DATA\\CFG", vo.configDir);
    EXPECT_EQ("collect.example.com:8080/path", vo.serverUrl);
    EXPECT_EQ(1u, vo.protocol);
    EXPECT_EQ("000102030405060708090a0B0c0D0e0F", vo.aesKeyHex);
    // The key text counts up from 00 to 0F, so each decoded byte equals its own index. Swapped hex
    // digits would show at once, as index 1 would hold 0x10.
    for (std::size_t i = 0; i < vo.aesKey.size(); ++i)
        EXPECT_EQ(i, vo.aesKey[i]) << i;
    EXPECT_EQ("0123456789", vo.productId);
    EXPECT_EQ("kbmtxdqhwz", vo.productIdLetters);
    EXPECT_EQ("MyApp", vo.appName);
    EXPECT_TRUE(vo.multiSessionEnabled);
    EXPECT_EQ("00112233445566778899AABBCCDDEEFF", vo.instanceId);
}

// Decoding is all or nothing. The last key has fifteen good pairs, 00 to 0E, before the bad one,
// and even those must not be left behind in aesKey. Protocol 3 is used throughout, so only the key
// text differs between the runs.
TEST(ConfigAppVO, KeyStaysZeroUnlessItDecodesToSixteenBytes) {
    const char* const keys[] = {
        "",                                    // protocol 3
        "000102030405060708090A0B0C0D0E",      // 15 bytes
        "000102030405060708090A0B0C0D0E0F10",  // 17 bytes
        "000102030405060708090A0B0C0D0EXY",    // stops at the bad pair
    };
    for (const char* key : keys) {
        const ZORConfigAppVO vo = makeAppVO("C:\\CFG", 3, key);
        for (std::uint8_t byte : vo.aesKey)
            EXPECT_EQ(0, byte) << key;
    }
}

// The result is configDir, one backslash and the name. Refusal is reported as an empty string, so
// a caller has to test for that before using the path. A leading dot is no reason to refuse:
// ".hidden" is joined, while exactly "." and ".." are not.
TEST(ConfigAppVO, PathInConfigDirJoinsOnlySingleFileNames) {
    const ZORConfigAppVO vo = makeAppVO("C:\\DATA\\CFG", 3, "");
    EXPECT_EQ("C:\\DATA\\CFG\\zorlogV5_a.logtmp", vo.pathInConfigDir("zorlogV5_a.logtmp"));
    EXPECT_EQ("C:\\DATA\\CFG\\.hidden", vo.pathInConfigDir(".hidden"));
    // A name that could leave the directory, or name no file, is refused.
    const char* const refused[] = {"",     ".",   "..",  "..\\x.cfg", "a/b",  "C:x", "a\\b",
                                   "a\nb", "a*b", "a?b", "a|b",       "a\"b", "a<b", "a>b"};
    for (const char* name : refused)
        EXPECT_EQ("", vo.pathInConfigDir(name)) << name;
}

TEST(ConfigProxy, StartsEmptyAndAnswersWhetherAProxyIsSet) {
    ZORConfigProxy proxy;
    // The outputs start with values that an empty proxy cannot have, which proves that get
    // overwrites all four even when it answers 0.
    std::string address = "x", user = "x", password = "x";
    std::uint16_t port = 1;
    EXPECT_EQ(0, proxy.get(address, port, user, password));
    EXPECT_EQ("", address);
    EXPECT_EQ(0, port);
    EXPECT_EQ("", user);
    EXPECT_EQ("", password);

    struct Case {
        const char* address;
        std::uint16_t port;
        const char* user;
        const char* password;
        int answer;
    };
    // The answer is 1 as soon as address, user or password has text; the port never counts. The
    // final row follows a fully filled one and shows that setting everything empty takes the
    // answer back to 0.
    const Case cases[] = {
        {"", 8080, "", "", 0},  // the port alone is no proxy
        {"", 0, "user", "", 1},
        {"", 0, "", "secret", 1},
        {"proxy.local", 3128, "", "", 1},
        {"proxy.local", 3128, "user", "secret", 1},
        {"", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        // One proxy object serves all rows, so a value that set failed to replace would surface in
        // the next row, such as port 8080 where 0 is expected. In the first row the port must come
        // back although the answer is 0.
        proxy.set(c.address, c.port, c.user, c.password);
        EXPECT_EQ(c.answer, proxy.get(address, port, user, password)) << c.address << c.user;
        EXPECT_EQ(c.address, address);
        EXPECT_EQ(c.port, port);
        EXPECT_EQ(c.user, user);
        EXPECT_EQ(c.password, password);
    }
}

class ConfigTest : public ::testing::Test {
protected:
    // Must stay declared before config: members are built in this order and destroyed in reverse,
    // so the settings exist for as long as the config that points to them.
    ZORSDKSettings settings;
    ZORConfig config{nullptr,
                     &settings,
                     "c:\\cfg",
                     "C:\\CFG",
                     "collect.example.com",
                     2,
                     "000102030405060708090A0B0C0D0E0F",
                     "0123456789",
                     "App",
                     false,
                     true,
                     4,
                     "00112233445566778899AABBCCDDEEFF"};
};

TEST_F(ConfigTest, HoldsTheArgumentsAndTheVersionOfItsWrapperType) {
    // The addresses are compared, not the contents: the config refers to the caller's settings and
    // makes no copy, so the caller must keep them alive.
    EXPECT_EQ(&settings, config.settings);
    EXPECT_EQ("C:\\CFG", config.appVO.configDir);
    EXPECT_EQ(2u, config.appVO.protocol);
    EXPECT_EQ("5.4.0.wcp", config.versionInfo.shortVersion);
    EXPECT_TRUE(config.hailNoteOnAutoSync.load());
    // The call returns true while the flag becomes false, so its result must not be read as the
    // new value of the flag.
    EXPECT_TRUE(config.setHailNoteOnAutoSync(false));
    EXPECT_FALSE(config.hailNoteOnAutoSync.load());
    EXPECT_EQ("C:\\CFG\\a.log", config.pathInConfigDir("a.log"));
    EXPECT_EQ("", config.pathInConfigDir("..\\a.log"));
}

// The configured URL answers until a call-home URL arrives, then getServerUrl prefers the new one.
// getConfiguredServerUrl keeps giving the creation argument, so the original address is not lost.
TEST_F(ConfigTest, ServerUrlIsTheCallHomeUrlOnceTheServerSetsOne) {
    EXPECT_EQ("collect.example.com", config.getServerUrl());
    EXPECT_EQ("", config.getCallHomeUrl());
    // The colon is part of the setting's key. ASSERT ends the test here on refusal, since the
    // checks below mean nothing unless the setting was taken.
    ASSERT_TRUE(config.configFile.applyServerSetting("CALLHOMEURL:", "home.example.com/x"));
    EXPECT_EQ("home.example.com/x", config.getServerUrl());
    EXPECT_EQ("home.example.com/x", config.getCallHomeUrl());
    EXPECT_EQ("collect.example.com", config.getConfiguredServerUrl());
}

}  // namespace
