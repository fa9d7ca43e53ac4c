// Configuring an instance: the argument checks in their order, the
// configuration directory, and the state that the configuration file gives.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ZORConfigFileText.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORLogFile.h"
#include "core/sdk/ZORCreateConfigArgs.h"
#include "core/sdk/ZORSDK.h"
#include "core/sdk/ZORSDKTestAccess.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeSpecVO.h"
#include "support/ZORCollectionServer.h"
#include "support/ZORFileHeldElsewhere.h"
#include "support/ZORTestDir.h"
#include "support/ZORWait.h"
#include "zorsdk.h"
#include "zorsdk_types.h"

using namespace zorSDKCPP;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

// Calls createConfig on fresh ZORSDK objects and checks its result, the state reported afterwards
// and the files left in the directory. The fixture gives each test a directory of its own and
// helpers that write signed configuration files into it. Such a file must be in place before the
// call, because createConfig is what loads it. After many refusals the same object is configured
// again with good arguments, which shows that the refusal left nothing half built. LongDir
// supplies directories of an exact length for the tests of the path limit.
const char kProductId[] = "1234567890";
// These letters stand in file names where the product id belongs: an instance configured with
// kProductId finds files named with them. The two constants must therefore change together.
const char kLetters[] = "bmtxdqhwzk";
const char kAppName[] = "App";
const char kServer[] = "collect.example.com";
const char kKey[] = "00112233445566778899aabbccddeeff";
const char kSalt[] = "2718281828";

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

class CreateConfigTest : public ::testing::Test {
protected:
    // The good arguments that tests fall back on. The last two flags switch on multi-session mode
    // and hail notes on automatic sync.
    int configure(ZORInternal::ZORSDK& sdk) {
        return sdk.createConfig(dir, kProductId, kAppName, kServer, 1, kKey, false, false);
    }

    // The number is a time in microseconds, written at a fixed width of 13 characters so that the
    // name's length never depends on it. Of two files, the one with the larger number is the
    // newer.
    std::string configName(unsigned long long micros) const {
        return std::string("zorconfigV5_") + kLetters + "_" + kAppName + "_" +
               ZORStringUtil::toBase32Fixed(micros) + ".cfg";
    }

    // The signature is computed over exactly the body that is then put into the file. A failed
    // ASSERT here marks the test as failed but returns only from this helper, so the calling test
    // still runs on.
    void writeConfigFile(const ZORConfigSettingsVO& values, unsigned long long micros = 1000000) {
        std::string body = ZORConfigFileText::serializeBody(values);
        std::string text =
            ZORConfigFileText::buildFileText(ZORConfigFileText::signBody(body, kSalt), body);
        ASSERT_TRUE(ZORFileUtil::writeFile(dir + "\\" + configName(micros), text, false));
    }

    // A client id is enough for a loaded file to make the instance registered. The other settings
    // keep their defaults.
    static ZORConfigSettingsVO registered() {
        ZORConfigSettingsVO values;
        values.clientId = "CLIENT7";
        return values;
    }

    // Must stay above dir, whose initializer calls path() on it: members are initialised in the
    // order of their declaration.
    ZORTest::TempDir tempDir;
    const std::string dir = tempDir.path();
};

// ---- The argument checks -------------------------------------------------------

struct ArgCase {
    const char* what;
    std::string configPath;  // "@" stands for the test's directory
    std::string productId;
    std::string appName;
    std::string serverUrl;
    int protocol;
    std::string key;
    // The answer of createConfig. The check without the file system may pass a case that is
    // refused here.
    int expected;
};

std::vector<ArgCase> argumentCases() {
    const std::string d = "@", p = kProductId, a = kAppName, s = kServer, k = kKey;
    // The name limit counts characters, not bytes: 16 of these take 32 bytes and are still
    // accepted.
    const std::string e2 = "\xC3\xA9";  // a two-byte UTF-8 character
    // Two of the texts below are split after a hex escape, because the escape would otherwise
    // swallow the next character: \xB9 followed by 0 would be read as \xB90.
    return {
        {"all good", d, p, a, s, 1, k, ZOR_OK},
        // Product id.
        {"nine digits", d, "123456789", a, s, 1, k, ZOR_ERROR_PRODUCT_ID},
        {"eleven digits", d, "12345678901", a, s, 1, k, ZOR_ERROR_PRODUCT_ID},
        {"a letter", d, "12345a7890", a, s, 1, k, ZOR_ERROR_PRODUCT_ID},
        {"a leading space", d, " 234567890", a, s, 1, k, ZOR_ERROR_PRODUCT_ID},
        {"a byte above 127", d,
         "12345678\xB9"
         "0",
         a, s, 1, k, ZOR_ERROR_PRODUCT_ID},
        {"empty product id", d, "", a, s, 1, k, ZOR_ERROR_PRODUCT_ID},
        // Application name.
        {"empty name", d, p, "", s, 1, k, ZOR_ERROR_EMPTY_TEXT},
        {"16 two-byte characters", d, p, repeat(e2, 16), s, 1, k, ZOR_OK},
        {"17 two-byte characters", d, p, repeat(e2, 17), s, 1, k, ZOR_ERROR_APP_NAME_TOO_LONG},
        {"16 ASCII characters", d, p, repeat("a", 16), s, 1, k, ZOR_OK},
        {"17 ASCII characters", d, p, repeat("a", 17), s, 1, k, ZOR_ERROR_APP_NAME_TOO_LONG},
        {"17 characters with a space", d, p, "abcdefgh ijklmnop", s, 1, k,
         ZOR_ERROR_APP_NAME_TOO_LONG},
        {"two words", d, p, "my app", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a tab", d, p, "my\tapp", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a line feed", d, p, "my\napp", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a carriage return", d, p, "my\rapp", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a backslash", d, p, "..\\..\\x", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a slash", d, p, "a/b", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a colon", d, p, "C:x", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a star", d, p, "a*", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a question mark", d, p, "a?", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a quote", d, p, "a\"b", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"angle brackets", d, p, "<a>", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a bar", d, p, "a|b", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a control byte", d, p,
         "a\x01"
         "b",
         s, 1, k, ZOR_ERROR_WHITESPACE},
        {"a dot", d, p, ".", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"two dots", d, p, "..", s, 1, k, ZOR_ERROR_WHITESPACE},
        {"dots inside", d, p, "my.app_v2", s, 1, k, ZOR_OK},
        // Configuration path, before the protocol and key.
        {"empty path", "", p, a, s, 1, k, ZOR_ERROR_CONFIG_PATH_EMPTY},
        {"empty path and bad protocol", "", p, a, s, 0, k, ZOR_ERROR_CONFIG_PATH_EMPTY},
        // Protocol and key.
        {"protocol 3 without key", d, p, a, s, 3, "", ZOR_OK},
        {"protocol 3 with a key", d, p, a, s, 3, k, ZOR_ERROR_KEY_NOT_ALLOWED},
        {"protocol 3 with a bad key", d, p, a, s, 3, "x", ZOR_ERROR_KEY_NOT_ALLOWED},
        {"protocol 0", d, p, a, s, 0, k, ZOR_ERROR_PROTOCOL},
        {"protocol 4", d, p, a, s, 4, k, ZOR_ERROR_PROTOCOL},
        {"protocol -1 without key", d, p, a, s, -1, "", ZOR_ERROR_PROTOCOL},
        {"protocol 2", d, p, a, s, 2, k, ZOR_OK},
        {"upper-case key", d, p, a, s, 2, "00112233445566778899AABBCCDDEEFF", ZOR_OK},
        {"protocol 1 without key", d, p, a, s, 1, "", ZOR_ERROR_KEY_LENGTH},
        {"protocol 2 without key", d, p, a, s, 2, "", ZOR_ERROR_KEY_LENGTH},
        {"31 characters", d, p, a, s, 1, k.substr(1), ZOR_ERROR_KEY_LENGTH},
        {"33 characters", d, p, a, s, 1, k + "0", ZOR_ERROR_KEY_LENGTH},
        {"two non-hex characters", d, p, a, s, 2, "0011223344556677zz99aabbccddeeff",
         ZOR_ERROR_KEY_NOT_HEX},
        {"non-hex at the end", d, p, a, s, 1, "00112233445566778899aabbccddeexx",
         ZOR_ERROR_KEY_NOT_HEX},
        {"bad key and bad address", d, p, a, "http://x", 1, "xx", ZOR_ERROR_KEY_LENGTH},
        // Server address.
        {"address with port and path", d, p, a, "collect.example.com:8080/x/req", 1, k, ZOR_OK},
        {"address with a query", d, p, a, "collect.example.com?a=1", 1, k, ZOR_OK},
        {"empty address", d, p, a, "", 1, k, ZOR_ERROR_SERVER_URL},
        {"http scheme", d, p, a, "http://collect.example.com", 1, k, ZOR_ERROR_SERVER_URL},
        {"https scheme", d, p, a, "https://collect.example.com", 3, "", ZOR_ERROR_SERVER_URL},
        {"host beginning with http", d, p, a, "httpserver1", 1, k, ZOR_ERROR_SERVER_URL},
        {"port not a number", d, p, a, "server1:abc", 1, k, ZOR_ERROR_SERVER_URL},
        {"empty port", d, p, a, "server1:", 1, k, ZOR_ERROR_SERVER_URL},
        {"no host", d, p, a, ":80", 1, k, ZOR_ERROR_SERVER_URL},
        {"a blank", d, p, a, "server 1", 1, k, ZOR_ERROR_SERVER_URL},
        {"bad address, missing path", "Z:\\no\\such\\dir", p, a, "http://x", 1, k,
         ZOR_ERROR_SERVER_URL},
        // The file system comes last.
        {"path above the root", "C:\\..", p, a, s, 1, k, ZOR_ERROR_CONFIG_PATH_EMPTY},
        {"missing directory", "Z:\\no\\such\\dir", p, a, s, 1, k,
         ZOR_ERROR_CONFIG_PATH_NOT_DIRECTORY},
        // Earlier checks win.
        {"bad product id and empty name", "", "1", "", "", 9, "x", ZOR_ERROR_PRODUCT_ID},
        {"empty name and empty path", "", p, "", s, 1, k, ZOR_ERROR_EMPTY_TEXT},
        {"long name with a slash", d, p, repeat("a/", 9), s, 1, k, ZOR_ERROR_APP_NAME_TOO_LONG},
        {"bad name and bad protocol", d, p, "a b", s, 7, k, ZOR_ERROR_WHITESPACE},
    };
}

TEST_F(CreateConfigTest, ArgumentsAreCheckedInTheirOrder) {
    for (const ArgCase& c : argumentCases()) {
        const std::string path = c.configPath == "@" ? dir : c.configPath;
        // The checks without the file system pass the cases that only the
        // file system refuses.
        const bool fileSystemCase = (c.expected == ZOR_ERROR_CONFIG_PATH_EMPTY && !path.empty()) ||
                                    c.expected == ZOR_ERROR_CONFIG_PATH_NOT_DIRECTORY;
        // "C:\\.." shows why the two results can differ. As text it is not empty, so this check
        // passes it, and only createConfig finds that no usable path is left.
        EXPECT_EQ(ZORCreateConfigArgs::check(path, c.productId, c.appName, c.serverUrl, c.protocol,
                                             c.key),
                  fileSystemCase ? ZOR_OK : c.expected)
            << c.what;

        // A new object for every case, since an instance that has been configured once refuses a
        // second call.
        ZORInternal::ZORSDK sdk(0);
        EXPECT_EQ(sdk.createConfig(path, c.productId, c.appName, c.serverUrl, c.protocol, c.key,
                                   false, false),
                  c.expected)
            << c.what;
        if (c.expected == ZOR_OK) {
            EXPECT_EQ(sdk.getState(), ZOR_STATE_CONFIGURED_NEW) << c.what;
        } else {
            EXPECT_EQ(sdk.getState(), ZOR_STATE_CREATED) << c.what << ": a refusal changes nothing";
            EXPECT_EQ(Access::config(sdk), nullptr) << c.what << ": and creates nothing";
            EXPECT_EQ(configure(sdk), ZOR_OK) << c.what << ": good arguments still succeed";
        }
    }
    // Looked at once after all cases, so it covers the accepted calls as well as the refused ones.
    EXPECT_TRUE(ZORFileUtil::listFiles(dir).empty()) << "no probe or configuration file is left";
}

TEST_F(CreateConfigTest, PathNamingAFileIsNotADirectory) {
    const std::string file = dir + "\\plain.txt";
    ASSERT_TRUE(ZORFileUtil::writeFile(file, "x", false));
    ZORInternal::ZORSDK sdk(0);
    EXPECT_EQ(sdk.createConfig(file, kProductId, kAppName, kServer, 1, kKey, false, false),
              ZOR_ERROR_CONFIG_PATH_NOT_DIRECTORY);
    EXPECT_EQ(sdk.getState(), ZOR_STATE_CREATED);
}

TEST_F(CreateConfigTest, RelativeAndOddlyWrittenPathsAreNormalised) {
    char current[MAX_PATH] = {0};
    // The current directory belongs to the whole process, so it is saved here and set back before
    // the test ends. Windows also does not remove a directory while it is the current one of a
    // process.
    GetCurrentDirectoryA(MAX_PATH, current);
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    ASSERT_TRUE(CreateDirectoryA((dir + "\\sub").c_str(), nullptr));
    ZORInternal::ZORSDK sdk(0);
    // Resolved against the current directory this is the sub directory itself: into sub, back up,
    // into sub again, with a doubled separator at the end.
    EXPECT_EQ(sdk.createConfig(".\\sub\\..\\sub\\\\", kProductId, kAppName, kServer, 1, kKey, false,
                               false),
              ZOR_OK);
    SetCurrentDirectoryA(current);
    RemoveDirectoryA((dir + "\\sub").c_str());
}

TEST_F(CreateConfigTest, UnwritableDirectoryIsRefused) {
    // Under Wine the host's sysfs is a directory in which no file can be
    // created, not even by root.
    const std::string unwritable = "Z:\\sys";
    // Where that path does not exist the test is skipped, because a missing directory would give a
    // different error.
    if (!ZORFileUtil::isDirectory(unwritable))
        GTEST_SKIP() << "no unwritable directory here";
    ZORInternal::ZORSDK sdk(0);
    EXPECT_EQ(sdk.createConfig(unwritable, kProductId, kAppName, kServer, 1, kKey, false, false),
              ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE);
    EXPECT_EQ(sdk.getState(), ZOR_STATE_CREATED);
    EXPECT_EQ(Access::config(sdk), nullptr);
    EXPECT_EQ(configure(sdk), ZOR_OK);
}

// ---- Long configuration directories ----------------------------------------------

// A directory of exactly the given length inside the test's directory,
// emptied and removed again at the end of the scope.
class LongDir {
public:
    // The name is filled up with 'd' to the exact length: a parent of 60 characters and a length
    // of 205 give 60 + 1 + 144. The length must exceed the parent's by at least two, as the
    // unsigned subtraction would otherwise wrap or leave an empty name.
    LongDir(const std::string& parent, std::size_t length)
        : path(parent + "\\" + std::string(length - parent.size() - 1, 'd')) {
        // A constructor cannot use ASSERT, so the outcome is kept for the test to assert before it
        // relies on the directory.
        created = CreateDirectoryA(path.c_str(), nullptr) != 0;
    }
    // RemoveDirectoryA only removes an empty directory, so the files go first. Tests declare this
    // object before the SDK object, which is therefore destroyed while the directory still exists.
    ~LongDir() {
        for (const std::string& name : ZORFileUtil::listFiles(path))
            std::remove((path + "\\" + name).c_str());
        RemoveDirectoryA(path.c_str());
    }
    // A copy would remove the same directory a second time.
    LongDir(const LongDir&) = delete;
    LongDir& operator=(const LongDir&) = delete;

    const std::string path;
    bool created;
};

// Every file of an instance lies in its directory, and the file calls take
// paths of at most 259 characters: a directory that leaves no room for the
// configuration file's temporary name (prefix, 13-character time id, ".cfgtmp")
// is refused as unwritable, however much room the probe file had.
TEST_F(CreateConfigTest, ADirectoryWithoutRoomForTheConfigurationFileIsRefused) {
    const std::string app16(16, 'a');
    struct Case {
        const char* what;
        std::string appName;
        // Directory, separator and temporary name may come to 259. For "App" that is 211 + 1 + 47
        // = 259, for the 16-character name 198 + 1 + 60 = 259. With the longer name a directory of
        // 205 gives 266 and is refused, although the same length is accepted for "App".
        std::size_t dirLength;
        int expected;
    };
    // The temporary name is 44 characters plus the application name.
    const Case cases[] = {
        {"App: the name just fits", kAppName, 259 - 1 - 47, ZOR_OK},
        {"App: one character too long", kAppName, 259 - 1 - 47 + 1,
         ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE},
        {"16 characters: the name just fits", app16, 259 - 1 - 60, ZOR_OK},
        {"16 characters: one too long", app16, 259 - 1 - 60 + 1,
         ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE},
        {"16 characters, 205 long", app16, 205, ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE},
    };
    for (const Case& c : cases) {
        LongDir longDir(dir, c.dirLength);
        ASSERT_TRUE(longDir.created) << c.what;
        ASSERT_EQ(longDir.path.size(), c.dirLength);
        ZORInternal::ZORSDK sdk(0);
        EXPECT_EQ(
            sdk.createConfig(longDir.path, kProductId, c.appName, kServer, 1, kKey, false, false),
            c.expected)
            << c.what;
        EXPECT_TRUE(ZORFileUtil::listFiles(longDir.path).empty()) << c.what << ": no probe left";
        if (c.expected != ZOR_OK) {
            EXPECT_EQ(sdk.getState(), ZOR_STATE_CREATED) << c.what;
            continue;
        }
        // Where it is accepted, a registration's save really is written
        // and renamed, and the next instance loads it.
        ZORConfigFile& file = Access::config(sdk)->configFile;
        ASSERT_TRUE(file.setClientId("C")) << c.what;
        ASSERT_TRUE(file.save()) << c.what;
        const std::vector<std::string> names = ZORFileUtil::listFiles(longDir.path);
        // One file, and under its final name: the temporary file was renamed, not left beside it.
        ASSERT_EQ(names.size(), 1u) << c.what;
        EXPECT_EQ(names[0], file.getFileName()) << c.what;
        // A second instance can only know the id "C" from the file, as one without a loaded file
        // reports "0".
        ZORInternal::ZORSDK next(0);
        EXPECT_EQ(
            next.createConfig(longDir.path, kProductId, c.appName, kServer, 1, kKey, false, false),
            ZOR_OK)
            << c.what;
        EXPECT_EQ(next.getClientID(), "C") << c.what;
    }
}

// The client id is part of every log file name. One that would make a log
// file's path too long for the file calls is refused, from a reply as from
// the file, so a registration fails instead of writing files that could
// never be renamed, counted, listed or sent.
TEST_F(CreateConfigTest, AClientIdThatMakesLogPathsTooLongIsRefused) {
    // 205 + 1 + "zorlogV5_" + id + "_" + 10 letters + "_App_" + 13 + ".logtmp":
    // the longest usable id has 8 characters.
    LongDir longDir(dir, 205);
    ASSERT_TRUE(longDir.created);
    // With 8 characters the sum is 205 + 1 + 9 + 8 + 1 + 10 + 5 + 13 + 7 = 259, exactly the limit.
    // The ninth character makes it 260.
    const std::string longest = "CLIENT78", tooLong = "CLIENT789";
    {
        ZORInternal::ZORSDK sdk(0);
        ASSERT_EQ(
            sdk.createConfig(longDir.path, kProductId, kAppName, kServer, 1, kKey, false, false),
            ZOR_OK);
        ZORConfig& config = *Access::config(sdk);
        // Both ways in must refuse the id, the direct setter and the server setting, and a refusal
        // leaves the old value, here the empty one. The longest id is set afterwards to show that
        // the refusals did no lasting harm.
        EXPECT_FALSE(config.configFile.setClientId(tooLong));
        EXPECT_EQ(config.configFile.getClientId(), "");
        EXPECT_FALSE(config.configFile.applyServerSetting("CLIENTID:", tooLong));
        ASSERT_TRUE(config.configFile.setClientId(longest));

        // With the longest id the log files work end to end: written,
        // renamed when closed, listed and counted.
        ZORLogFile logFile(&config);
        std::vector<ZOREventInfo*> batch{new ZOREventTimeWarp(1, "S")};
        ASSERT_TRUE(logFile.writeEvents(batch));
        const std::vector<std::string> live = logFile.listFiles(true, false);
        ASSERT_EQ(live.size(), 1u);
        // Measured on the file still being written, whose temporary ending is three characters
        // longer than the final one. This is the longest path that the log file needs.
        EXPECT_EQ(longDir.path.size() + 1 + live[0].size(), 259u);
        ASSERT_TRUE(logFile.closeCurrentFile());
        const std::vector<std::string> finished = logFile.listFiles(false, false);
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_GT(ZORFileUtil::getFileSize(longDir.path + "\\" + finished[0]), 0u);
    }
}

// A configuration file whose (well-formed) client id is too long for its
// directory is refused with -122 and left as it is: taking it for a missing
// file would register again and drop the installation's identity. One
// character less of directory and the same file configures the instance, and
// its log files work end to end.
TEST_F(CreateConfigTest, AStoredClientIdTooLongForItsDirectoryIsRefusedNotDropped) {
    const std::string tooLong = "CLIENT789";  // the longest usable one has 8 characters at 205
    ZORConfigSettingsVO values = registered();
    values.clientId = tooLong;
    const std::string body = ZORConfigFileText::serializeBody(values);
    const std::string text =
        ZORConfigFileText::buildFileText(ZORConfigFileText::signBody(body, kSalt), body);
    struct Case {
        // With the nine-character id the temporary log path has 205 + 10 + 45 = 260 characters in
        // the first directory and 259 in the second, so one character decides between refusal and
        // success.
        std::size_t length;
        int result;
    } cases[] = {{205, ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE}, {204, ZOR_OK}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        LongDir longDir(dir, c.length);
        ASSERT_TRUE(longDir.created);
        const std::string file = longDir.path + "\\" + configName(1000000);
        // An older file, which a load would delete.
        const std::string older = longDir.path + "\\" + configName(999999);
        // Both files hold the same valid text, so nothing but the length of the paths can be the
        // reason for a refusal.
        ASSERT_TRUE(ZORFileUtil::writeFile(file, text, false));
        ASSERT_TRUE(ZORFileUtil::writeFile(older, text, false));
        const std::string before = ZORFileUtil::readFile(file);

        ZORInternal::ZORSDK sdk(0);
        EXPECT_EQ(
            sdk.createConfig(longDir.path, kProductId, kAppName, kServer, 1, kKey, false, false),
            c.result);
        if (c.result != ZOR_OK) {
            EXPECT_EQ(sdk.getState(), ZOR_STATE_CREATED);
            // Two files means that the older one was not tidied away and that no probe file was
            // left behind.
            EXPECT_EQ(ZORFileUtil::listFiles(longDir.path).size(), 2u);
            EXPECT_EQ(ZORFileUtil::readFile(file), before);
            EXPECT_TRUE(ZORFileUtil::isFile(older));
            // Nothing was built: the instance still takes a good directory.
            EXPECT_EQ(configure(sdk), ZOR_OK);
            continue;
        }
        EXPECT_EQ(sdk.getState(), ZOR_STATE_CONFIGURED);
        EXPECT_EQ(sdk.getClientID(), tooLong);
        ZORLogFile logFile(Access::config(sdk));
        std::vector<ZOREventInfo*> batch{new ZOREventTimeWarp(1, "S")};
        ASSERT_TRUE(logFile.writeEvents(batch));
        ASSERT_TRUE(logFile.closeCurrentFile());
        const std::vector<std::string> finished = logFile.listFiles(true, false);
        ASSERT_EQ(finished.size(), 1u);
        // The finished name is three characters shorter than the temporary one, so 259 becomes
        // 256.
        EXPECT_EQ(longDir.path.size() + 1 + finished[0].size(), 256u);
        EXPECT_GT(ZORFileUtil::getFileSize(longDir.path + "\\" + finished[0]), 0u);
    }
}

// The installation's configuration file held open without sharing by another
// process (a backup tool, a virus scanner, an editor) when the host
// configures: a short hold is waited out and the file loads. A long one is
// refused as for a directory that cannot take the instance's files: nothing
// is written or deleted, the instance stays unconfigured and registers
// nothing, and the next run loads the same identity.
TEST_F(CreateConfigTest, AConfigurationFileHeldOpenElsewhereKeepsTheInstallationsIdentity) {
    ZORTest::CollectionServer server(std::vector<std::string>{kKey});
    server.script(R"({"type": "sync", "count": -1, "reply": {"instruction": "NOLOG"}})");
    const std::string address = server.plainAddress();
    auto configureInstance = [&](void* handle) {
        return zorCreateConfig(handle, dir.c_str(), kProductId, kAppName, address.c_str(), 1, kKey,
                               false, false);
    };
    auto clientIdOf = [](void* handle) {
        char* text = nullptr;
        std::string id;
        if (zorGetClientID(handle, &text) == ZOR_OK && text != nullptr)
            id = text;
        zorFree(text);
        return id;
    };
    // How long createConfig runs before it reads the file (the fingerprints
    // first): the holds below count from there. Measured in a directory of
    // its own once the machine probes have made their first queries.
    DWORD beforeLoadMs = 0;
    for (int run = 0; run < 2; ++run) {
        ZORTest::TempDir empty;
        void* handle = zorCreateInstance(false);
        const DWORD begin = ::GetTickCount();
        ASSERT_EQ(zorCreateConfig(handle, empty.path().c_str(), kProductId, kAppName,
                                  address.c_str(), 1, kKey, false, false),
                  ZOR_OK);
        beforeLoadMs = ::GetTickCount() - begin;
        zorDestroyInstance(handle);
    }

    writeConfigFile(registered());
    const std::string file = dir + "\\" + configName(1000000);
    const std::string before = ZORFileUtil::readFile(file);
    struct Case {
        const char* what;
        unsigned holdMs;  // counted from the load
        int result;
    };
    const Case cases[] = {{"held for 300 ms", 300, ZOR_OK},
                          {"held for several seconds", 4000, ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZORTest::FileHeldElsewhere holder(file, beforeLoadMs + c.holdMs);
        ASSERT_TRUE(holder.held());
        void* handle = zorCreateInstance(false);
        const DWORD begin = ::GetTickCount();
        const int result = configureInstance(handle);
        const DWORD took = ::GetTickCount() - begin;
        std::printf("%s (createConfig loads after about %lu ms): %d, %d after %lu ms\n", c.what,
                    static_cast<unsigned long>(beforeLoadMs), result, zorGetState(handle),
                    static_cast<unsigned long>(took));
        EXPECT_EQ(result, c.result);
        if (c.result == ZOR_OK) {
            EXPECT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED);
            EXPECT_EQ(clientIdOf(handle), "CLIENT7");
        } else {
            EXPECT_EQ(zorGetState(handle), ZOR_STATE_CREATED);
            EXPECT_EQ(zorStartSDK(handle), ZOR_ERROR_NOT_CONFIGURED);
        }
        EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        ASSERT_TRUE(holder.awaitRelease(10000));
        EXPECT_EQ(tempDir.names(), std::vector<std::string>{configName(1000000)});
        EXPECT_EQ(ZORFileUtil::readFile(file), before);
    }

    // The next run: the same identity, and a sync under it.
    void* handle = zorCreateInstance(false);
    ASSERT_EQ(configureInstance(handle), ZOR_OK);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED);
    EXPECT_EQ(clientIdOf(handle), "CLIENT7");
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(
        ZORTest::waitUntil([&] { return !ofType(server.records(), "sync").empty(); }, 15000));
    EXPECT_EQ(zorStopSDK(handle, 5), ZOR_OK);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    const std::vector<ZORTest::Record> records = server.records();
    EXPECT_TRUE(ofType(records, "newreg").empty()) << server.recordsJson();
    for (const ZORTest::Record& sync : ofType(records, "sync"))
        EXPECT_EQ(sync.field("CLIENTID"), "CLIENT7");
}

// While createConfig waits for a configuration file that another process
// holds open, the state query on another thread (a host's UI polling it)
// answers at once: the waits between the reads hold no lock that the query
// needs.
TEST_F(CreateConfigTest, TheStateIsAnsweredAtOnceWhileTheConfigurationFileIsReadAgain) {
    writeConfigFile(registered());
    ZORTest::FileHeldElsewhere holder(dir + "\\" + configName(1000000), 4000);
    ASSERT_TRUE(holder.held());
    void* handle = zorCreateInstance(false);
    ASSERT_NE(handle, nullptr);

    std::atomic<bool> configured(false);
    int result = 0;
    DWORD configureMs = 0;
    std::thread host([&] {
        const DWORD begin = ::GetTickCount();
        result = zorCreateConfig(handle, dir.c_str(), kProductId, kAppName, kServer, 1, kKey, false,
                                 false);
        configureMs = ::GetTickCount() - begin;
        configured.store(true);
    });
    DWORD longestMs = 0;
    unsigned queries = 0;
    while (!configured.load()) {
        const DWORD begin = ::GetTickCount();
        EXPECT_EQ(zorGetState(handle), ZOR_STATE_CREATED);
        longestMs = std::max<DWORD>(longestMs, ::GetTickCount() - begin);
        ++queries;
        ::Sleep(2);
    }
    host.join();
    std::printf("createConfig %d after %lu ms; %u state queries meanwhile, the longest %lu ms\n",
                result, static_cast<unsigned long>(configureMs), queries,
                static_cast<unsigned long>(longestMs));
    EXPECT_EQ(result, ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE);
    EXPECT_GE(configureMs, 900u) << "the file was read again for about a second";
    EXPECT_LT(longestMs, 100u);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
}

TEST_F(CreateConfigTest, TheConfigurationKeepsTheArgumentsAndAFreshInstanceId) {
    ZORInternal::ZORSDK first(0), second(0);
    // The trailing separator lets the two path fields differ: one keeps the argument, the other
    // holds the normalised directory. Both flags are true here because the other tests leave them
    // off.
    ASSERT_EQ(first.createConfig(dir + "\\", kProductId, kAppName, "h:81/p", 2, kKey, true, true),
              ZOR_OK);
    ASSERT_EQ(configure(second), ZOR_OK);
    const ZORConfigAppVO& vo = Access::config(first)->appVO;
    EXPECT_EQ(vo.configPath, dir + "\\") << "kept as the host gave it";
    EXPECT_EQ(vo.configDir, ZORStringUtil::toUpper(dir)) << "absolute, upper case";
    EXPECT_EQ(vo.serverUrl, "h:81/p") << "stored as written";
    EXPECT_EQ(vo.protocol, 2u);
    // The key's 32 hex digits become 16 bytes. Digits 21 and 22 are "aa", which makes byte 10
    // equal to 0xAA and shows that the text was decoded, not copied.
    EXPECT_EQ(vo.aesKey[10], 0xAA);
    EXPECT_TRUE(vo.multiSessionEnabled);
    EXPECT_TRUE(Access::config(first)->hailNoteOnAutoSync.load());

    const std::string id1 = vo.instanceId;
    const std::string id2 = Access::config(second)->appVO.instanceId;
    EXPECT_EQ(id1.size(), 32u);
    EXPECT_EQ(id1.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(id1, id2) << "a fresh id for every instance";
}

TEST_F(CreateConfigTest, TheFingerprintsAreComputedFromThePathAsGiven) {
    ZORInternal::ZORSDK sdk(0);
    // Names the same directory as dir but is spelled differently, so a fingerprint fed with the
    // normalised path would not return this text.
    const std::string path = dir + "\\.\\";
    ASSERT_EQ(sdk.createConfig(path, kProductId, kAppName, "h:81/p", 2, kKey, false, false),
              ZOR_OK);
    ZORClientData* data = Access::clientData(sdk);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->fingerprint.getConfigPath(), path) << "the host's text, not the normalised one";
    EXPECT_EQ(data->fingerprint.getProductId(), kProductId);
    const std::string lines = data->fingerprint.serialize();
    for (const char* key : {"V5FINGERPRINT:", "V4FINGERPRINT:", "V3FINGERPRINT:", "MACHINEID:"}) {
        const std::size_t at = lines.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        // The character right after the key must not be the line's end, since that would mean an
        // empty value. The value itself depends on the machine and is not compared.
        EXPECT_NE(lines[at + std::string(key).size()], '\n') << key << " has a value";
    }
}

// ---- The configuration file decides the state ------------------------------------

TEST_F(CreateConfigTest, WithoutAFileTheInstanceIsNew) {
    ZORInternal::ZORSDK sdk(0);
    EXPECT_EQ(configure(sdk), ZOR_OK);
    EXPECT_EQ(sdk.getState(), ZOR_STATE_CONFIGURED_NEW);
    // "0" is what an instance without a client id reports, and not an id that was stored.
    EXPECT_EQ(sdk.getClientID(), "0");
    EXPECT_EQ(configure(sdk), ZOR_ERROR_ALREADY_CONFIGURED);
    EXPECT_TRUE(ZORFileUtil::listFiles(dir).empty()) << "nothing is written before a change";
}

TEST_F(CreateConfigTest, AValidFileMakesTheInstanceRegistered) {
    writeConfigFile(registered());
    ZORInternal::ZORSDK sdk(0);
    EXPECT_EQ(configure(sdk), ZOR_OK);
    EXPECT_EQ(sdk.getState(), ZOR_STATE_CONFIGURED);
    EXPECT_EQ(sdk.getClientID(), "CLIENT7");
}

TEST_F(CreateConfigTest, AnInvalidFileMakesTheInstanceNew) {
    ZORConfigSettingsVO values = registered();
    writeConfigFile(values);
    const std::string path = dir + "\\" + configName(1000000);
    std::string text = ZORFileUtil::readFile(path);
    // The replacement has the same length and form, so the file stays well formed and only the
    // signature no longer matches its body. The search relies on the id standing in the file as
    // plain text.
    text.replace(text.find("CLIENT7"), 7, "CLIENT8");
    ASSERT_TRUE(ZORFileUtil::writeFile(path, text, false));

    ZORInternal::ZORSDK sdk(0);
    EXPECT_EQ(configure(sdk), ZOR_OK);
    EXPECT_EQ(sdk.getState(), ZOR_STATE_CONFIGURED_NEW);
    EXPECT_EQ(sdk.getClientID(), "0");
    EXPECT_TRUE(ZORFileUtil::isFile(path)) << "the bad file stays";
}

TEST_F(CreateConfigTest, ADisabledFileAnswersDisabledButConfigures) {
    ZORConfigSettingsVO values = registered();
    values.disabled = true;
    writeConfigFile(values);
    ZORInternal::ZORSDK sdk(0);
    // The error code does not mean that the call was undone: the instance is configured, knows its
    // client id and refuses a second configuration. A caller must not treat this result like a
    // refused argument.
    EXPECT_EQ(configure(sdk), ZOR_ERROR_DISABLED);
    EXPECT_EQ(sdk.getState(), ZOR_STATE_DISABLED);
    EXPECT_EQ(Access::storedState(sdk), ZOR_STATE_CONFIGURED) << "10 is only reported";
    EXPECT_EQ(sdk.getClientID(), "CLIENT7");
    EXPECT_EQ(configure(sdk), ZOR_ERROR_ALREADY_CONFIGURED);
    EXPECT_EQ(sdk.startSDK(), ZOR_ERROR_DISABLED);
}

TEST_F(CreateConfigTest, BackoffOfTheFileIsReportedWhileItLasts) {
    // The file stores the end of the back-off as an absolute time in seconds. An hour on either
    // side keeps the outcome independent of how long the test takes.
    const uint32_t now = ZORTimeSpecVO::now().seconds;
    struct Case {
        const char* what;
        uint32_t until;
        int state;
    };
    const Case cases[] = {
        {"active", now + 3600, ZOR_STATE_BACKOFF},
        {"expired", now - 3600, ZOR_STATE_CONFIGURED},
    };
    // Raised before each write, so the second case's file is 2000002 after 2000001 and counts as
    // the newer one. With a lower number the instance would load the first case's file again.
    unsigned long long id = 2000000;
    for (const Case& c : cases) {
        ZORConfigSettingsVO values = registered();
        values.backoffUntil = c.until;
        writeConfigFile(values, ++id);
        ZORInternal::ZORSDK sdk(0);
        // Unlike a disabled file, one with an active back-off does not change the result of
        // createConfig. It shows only in the reported state, while the stored state stays
        // configured, so the back-off can run out without another transition.
        EXPECT_EQ(configure(sdk), ZOR_OK) << c.what;
        EXPECT_EQ(sdk.getState(), c.state) << c.what;
        EXPECT_EQ(Access::storedState(sdk), ZOR_STATE_CONFIGURED) << c.what;
    }
}

}  // namespace
