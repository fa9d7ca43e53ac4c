// The signed configuration file: its text, the name pattern, load, save,
// pruning and the server settings.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/config/ZORConfigFile.h"
#include "core/config/ZORConfigFileText.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeSpecVO.h"
#include "support/ZORFileHeldElsewhere.h"
#include "support/ZORHostProcess.h"
#include "support/ZORSmallDisk.h"
#include "support/ZORTestDir.h"
#include "support/ZORWait.h"

namespace {

// The constructor of ZORConfigFile gets this id, while the file names carry kLetters, so the two
// must belong together: with other letters the files written by the tests would not be found by
// load().
const char kProductId[] = "1234567890";
const char kLetters[] = "bmtxdqhwzk";  // the product id's letters, fixed for all time
const char kAppName[] = "App";
// signedText signs with this salt and the tests load the result through default-constructed
// settings, so it must equal the salt those settings yield. Otherwise the tests that expect a load
// to succeed would fail.
const char kSalt[] = "2718281828";

// For kLetters and kAppName this gives "zorconfigV5_bmtxdqhwzk_App_". The closing underscore
// belongs to the prefix; the time id follows it directly.
std::string prefixOf(const std::string& letters, const std::string& app) {
    return std::string("zorconfigV5_") + letters + "_" + app + "_";
}

std::string ourPrefix() {
    return prefixOf(kLetters, kAppName);
}

// The id has a fixed width of 13 base-32 digits, 0 to 9 and then A to V. Equal width and ascending
// digits make text order the same as number order, and the tests rely on that when they compare
// time ids with EXPECT_GT.
std::string idAt(unsigned long long micros) {
    return ZORStringUtil::toBase32Fixed(micros);
}

// The seconds are widened before the multiplication, because the product does not fit in 32 bits:
// 1700000000 seconds become 1700000000000000 microseconds.
unsigned long long nowMicros() {
    ZORTimeSpecVO now = ZORTimeSpecVO::now();
    return static_cast<unsigned long long>(now.seconds) * 1000000ULL + now.microseconds;
}

// Expects text with bare LF line ends. A text that already holds CRLF would come out with two CRs
// before each LF.
std::string toCrlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The text of a signed file for the given values, as the writer makes it.
std::string signedText(const ZORConfigSettingsVO& values) {
    // The signature is made over the LF form of the body. The CRLF that writeFile puts on disk is
    // not part of what is signed, so the conversion must come after this step.
    std::string body = ZORConfigFileText::serializeBody(values);
    return ZORConfigFileText::buildFileText(ZORConfigFileText::signBody(body, kSalt), body);
}

// The default client id is not empty for a reason: a file whose client id is empty does not load
// even when its signature matches, so tests that need a loadable file start from these values.
ZORConfigSettingsVO registered(const std::string& clientId = "CLIENT1") {
    ZORConfigSettingsVO values;
    values.clientId = clientId;
    return values;
}

// The time id that every save starts from while the guard lives: saves that
// are given the same id stand for processes saving in the same step of the
// system clock (about 15.6 ms on Windows).
std::atomic<uint64_t> g_forcedTimeId(0);
// Reads the atomic anew at each call, so a test can move the id on while the guard lives, and two
// saving threads can read it at the same time.
uint64_t forcedTimeId() {
    return g_forcedTimeId.load();
}
struct ForcedTimeId {
    explicit ForcedTimeId(uint64_t micros) {
        // Stored before the source is installed, so that no save can pick up a value left by an
        // earlier guard.
        g_forcedTimeId.store(micros);
        ZORConfigFile::setTimeIdSourceForTesting(&forcedTimeId);
    }
    // Takes the source away at the end of the scope. Left in place, it would also set the ids of
    // later tests, and those that compare against the real clock would no longer test it.
    ~ForcedTimeId() { ZORConfigFile::setTimeIdSourceForTesting(nullptr); }
    // A copy would take the source away in its own destructor while the first guard is still in
    // scope, so copying is ruled out.
    ForcedTimeId(const ForcedTimeId&) = delete;
    ForcedTimeId& operator=(const ForcedTimeId&) = delete;
};

// GoogleTest builds a new fixture object for each test, so each starts with a temporary directory
// of its own. The helpers put files there directly, past ZORConfigFile, so that a test can set up
// contents the class would not write and look at the exact bytes it did write.
class ConfigFileTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running. With an empty dir, path() would give
    // names starting with a backslash, which lie in the root of the current drive.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    std::string path(const std::string& name) const { return dir + "\\" + name; }

    // Binary mode keeps the C runtime from translating line ends, so the bytes on disk are the
    // ones given. A failed ASSERT leaves only this helper; the test is marked as failed but its
    // body goes on.
    void writeRaw(const std::string& name, const std::string& bytes) const {
        FILE* f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // A file as the writer stores it: LF in memory, CRLF on disk.
    void writeFile(const std::string& name, const std::string& text) const {
        writeRaw(name, toCrlf(text));
    }

    // A file that cannot be opened reads as an empty string, the same as an empty file. Binary
    // mode keeps the CRs, which the test for the exact bytes depends on.
    std::string readRaw(const std::string& name) const {
        std::string bytes;
        FILE* f = std::fopen(path(name).c_str(), "rb");
        if (f == nullptr)
            return bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
        return bytes;
    }

    bool exists(const std::string& name) const { return ZORFileUtil::isFile(path(name)); }

    // Leaves out temporary files, backups and the files of other products or applications, so
    // tests for leftovers go through listFiles instead. The order is that of listFiles; the tests
    // compare the result with one name at most and so do not depend on it.
    std::vector<std::string> configNames() const {
        std::vector<std::string> names;
        for (const std::string& name : ZORFileUtil::listFiles(dir)) {
            if (ZORConfigFileText::isConfigFileName(name, ourPrefix()))
                names.push_back(name);
        }
        return names;
    }

    // The id is given in microseconds. The small values used in the tests, such as 2000000, mean
    // two seconds after the zero of the clock, so a save that takes its id from the real clock
    // lands above them.
    std::string ourName(unsigned long long micros) const {
        return ourPrefix() + idAt(micros) + ".cfg";
    }

    // Handed to ZORConfigFile by address. As a member of the fixture it outlives the objects that
    // a test body creates, including the saves in their destructors.
    ZORSDKSettings settings;
    ZORTest::TempDir tempDir;
    // Members are initialised in the order of their declaration, so tempDir has to stand before
    // this one, which reads its path.
    const std::string dir = ZORFileUtil::normalizePath(tempDir.path());
};

// ---- The file's text --------------------------------------------------------

TEST(ConfigFileText, BodyHoldsEveryKeyInOrderWithDefaults) {
    // The signature covers exactly this text, and load checks it against the values written out
    // again. A key that is renamed, moved or added here would therefore make files that are
    // already stored fail to verify.
    EXPECT_EQ(ZORConfigFileText::serializeBody(ZORConfigSettingsVO()),
              "CONFIGVERSION:0\nCALLHOMEURL:\nCLIENTID:\nNAMESIZETHRESHOLD:128\n"
              "VALUESIZETHRESHOLD:256\nCUSTOMTEXTTHRESHOLD:4096\nETFLAG:8192\n"
              "EXCEPTIONTEXTTHRESHOLD:4096\nFEATLISTLIMIT:3000\nFILESIZETHRESHOLD:1024\n"
              "FTFLAG:1\nMESSAGETIMETHRESHOLD:1\nAUTOSYNCTIMETHRESHOLD:20\n"
              "MANUALSYNCTIMETHRESHOLD:5\nBACKOFF:0\nDISABLED:0\nOPTOUT:0\nFTWHITELIST:\n"
              "FTLIST:\n");
}

// Stored numbers are read leniently, with leading blanks, a sign and trailing text accepted, but
// the result must fit in 32 bits. Negative input wraps: -1 becomes 2^32 - 1 = 4294967295, and
// -2147483648 becomes 2147483648.
TEST(ConfigFileText, StoredNumbersCoverTheWrittenRange) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {" 128x", true, 128},
        {"+7", true, 7},
        {"2147483647", true, 2147483647u},
        {"2147483648", true, 2147483648u},  // written by the server's large values
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"-1", true, 4294967295u},  // what parseInt accepts reads as its pattern
        {"-2147483648", true, 2147483648u},
        {"-2147483649", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"-", false, 0},
        {"99999999999", false, 0},
    };
    for (const Case& c : cases) {
        // A marker that no case expects as its result. On a failed parse it must still be there,
        // which shows that the function leaves its output alone when it returns false; a caller
        // can rely on its earlier value.
        uint32_t value = 12345;
        EXPECT_EQ(ZORConfigFileText::parseStoredNumber(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
    }
}

// Bad pieces are dropped one by one without giving up the rest: "(c,)" has an empty second part,
// "junk" has no parentheses, and four ampersands in a row enclose an empty piece. The escaped
// comma and ampersand are read as plain characters and escaped again by formatPairList, so the
// pairs survive another round.
TEST(ConfigFileText, PairListsSkipBadPiecesAndKeepEscapes) {
    ZORFeatureList list;
    ZORConfigFileText::parsePairList("(a,b)&&(c,)&&junk&&(a\\,b,c)&&&&(x\\&y,z)", list);
    ZORFeatureList expected = {{"a", "b"}, {"a,b", "c"}, {"x&y", "z"}};
    EXPECT_EQ(list, expected);
    EXPECT_EQ(ZORConfigFileText::formatPairList(list), "(a,b)&&(a\\,b,c)&&(x\\&y,z)");
    EXPECT_EQ(ZORConfigFileText::formatPairList(ZORFeatureList()), "");
}

// The match decides what load may read and what pruning may delete, so a name that is accepted too
// freely would cost another application its file.
TEST(ConfigFileText, OnlyExactNamesOfThisProductAndApplicationMatch) {
    const std::string prefix = prefixOf(kLetters, kAppName);
    const std::string id = idAt(1700000000000000ULL);
    struct Case {
        std::string name;
        bool match;
    };
    // The largest id that fits is F followed by twelve V: 15 x 2^60 plus 2^60 - 1 makes 2^64 - 1.
    // A leading G would be 16 x 2^60 = 2^64, one too many. W is the first letter past the last
    // digit V.
    const Case cases[] = {
        {prefix + id + ".cfg", true},
        {prefix + "0000000000000.cfg", true},
        {prefix + "FVVVVVVVVVVVV.cfg", true},
        {prefix + id + ".cfgtmp", false},
        {prefix + id + ".CFG", false},
        {prefix + id + ".cfg.bak", false},
        {prefix + "x_" + id + ".cfg", false},     // application "App_x"
        {prefix + id.substr(1) + ".cfg", false},  // 12 characters
        {prefix + id + "0.cfg", false},           // 14 characters
        {prefix + "0000000000a00.cfg", false},    // not base 32
        {prefix + "W000000000000.cfg", false},
        {prefix + "G000000000000.cfg", false},  // above 64 bits
        {prefixOf("bmtxdqhwzz", kAppName) + id + ".cfg", false},
        {prefixOf(kLetters, "app") + id + ".cfg", false},  // case-sensitive
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZORConfigFileText::isConfigFileName(c.name, prefix), c.match) << c.name;
    }
}

TEST(ConfigFileText, NewestNameAndNextIdAfterTheClockWentBack) {
    const std::string prefix = ourPrefix();
    std::vector<std::string> names = {prefix + idAt(300) + ".cfg", prefix + idAt(900) + ".cfg",
                                      prefix + idAt(100) + ".cfg"};
    // The names are out of order and the newest stands in the middle, so taking the first or the
    // last entry would fail here.
    EXPECT_EQ(ZORConfigFileText::newestName(names), names[1]);
    EXPECT_EQ(ZORConfigFileText::newestName({}), "");
    // Older means strictly below the given id: 300 itself is not listed, only 100. Pruning with
    // the id of the current file therefore keeps that file.
    EXPECT_EQ(ZORConfigFileText::olderNames(names, idAt(300)), std::vector<std::string>{names[2]});

    std::string id;
    // The next id is the clock's time or one above the newest file, whichever is larger. With 900
    // as the newest, 5000 stays 5000, while 500 gives 901.
    ASSERT_TRUE(ZORConfigFileText::nextTimeId(5000, names, id));
    EXPECT_EQ(id, idAt(5000));
    ASSERT_TRUE(ZORConfigFileText::nextTimeId(500, names, id));  // clock behind the newest file
    EXPECT_EQ(id, idAt(901));
    // A clock equal to the newest id must move on as well, or the new file would take the name of
    // the existing one.
    ASSERT_TRUE(ZORConfigFileText::nextTimeId(900, names, id));
    EXPECT_EQ(id, idAt(901));
    uint64_t decoded = 0;
    ASSERT_TRUE(ZORConfigFileText::decodeTimeId(idAt(1700000000123456ULL), decoded));
    EXPECT_EQ(decoded, 1700000000123456ULL);
    // The newest id here is already 2^64 - 1, so there is none above it, and the call reports
    // failure instead of wrapping round to a small id.
    EXPECT_FALSE(ZORConfigFileText::nextTimeId(1, {prefix + "FVVVVVVVVVVVV.cfg"}, id));
}

// ---- Saving ------------------------------------------------------------------

TEST_F(ConfigFileTest, SavedFileHasExactSignedCrlfBytes) {
    {
        // The object gets a scope of its own so that its destructor, which saves pending changes,
        // has run before the directory is examined.
        ZORConfigFile file(&settings, dir, kProductId, kAppName);
        EXPECT_FALSE(file.load());
        EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_NO_FILE);
        EXPECT_FALSE(file.save()) << "an instance without a file saves only after a change";
        EXPECT_TRUE(configNames().empty());

        // The keys of server settings include their colon; the same key without it is refused.
        EXPECT_TRUE(file.applyServerSetting("CONFIGVERSION:", "7"));
        EXPECT_TRUE(file.setClientId("C1"));
        EXPECT_TRUE(file.applyServerSetting("FTWHITELIST:", "(ui,open)&&(a\\,b,c)"));
        EXPECT_TRUE(file.applyServerSetting("FTLIST:", "(x,y)"));
        EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_MODIFIED);
        ASSERT_TRUE(file.save());
        EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_IN_STEP);
    }
    // Counted after the destructor has run. The state was IN_STEP, with nothing left to save, so
    // there must be one file and not a second one from the destructor.
    std::vector<std::string> names = configNames();
    ASSERT_EQ(names.size(), 1u);
    // "zorconfigV5_" has 12 characters, the letters 10 and the underscore one, which makes 23. The
    // name holds the letters and not the product id itself.
    EXPECT_EQ(names[0].substr(0, 23), "zorconfigV5_bmtxdqhwzk_");
    // Signature computed independently: SHA-256 of salt + body + salt.
    EXPECT_EQ(readRaw(names[0]),
              "SIGNATURE:D8411B6E1E7DA7389F99436D75F9DEED19C2C0574CFE293DDF5CF399D2DE0E4E\r\n"
              "CONFIGVERSION:7\r\nCALLHOMEURL:\r\nCLIENTID:C1\r\nNAMESIZETHRESHOLD:128\r\n"
              "VALUESIZETHRESHOLD:256\r\nCUSTOMTEXTTHRESHOLD:4096\r\nETFLAG:8192\r\n"
              "EXCEPTIONTEXTTHRESHOLD:4096\r\nFEATLISTLIMIT:3000\r\nFILESIZETHRESHOLD:1024\r\n"
              "FTFLAG:1\r\nMESSAGETIMETHRESHOLD:1\r\nAUTOSYNCTIMETHRESHOLD:20\r\n"
              "MANUALSYNCTIMETHRESHOLD:5\r\nBACKOFF:0\r\nDISABLED:0\r\nOPTOUT:0\r\n"
              "FTWHITELIST:(ui,open)&&(a\\,b,c)\r\nFTLIST:(x,y)\r\n");
    // Goes over all files of the directory, because configNames would leave out the very temporary
    // names this looks for.
    for (const std::string& name : ZORFileUtil::listFiles(dir)) {
        EXPECT_EQ(name.find("cfgtmp"), std::string::npos) << "temporary file left: " << name;
    }
}

TEST_F(ConfigFileTest, RoundTripKeepsEverySetting) {
    // The limits are all different and differ from the defaults, so a key that is stored or read
    // under another key's name shows up. FTLIST stands here twice on purpose, to show that its
    // pairs add up.
    const struct {
        const char* key;
        const char* value;
    } replies[] = {
        {"CONFIGVERSION:", "v42"},
        {"CALLHOMEURL:", "calls.example.com:8443/x"},
        {"CLIENTID:", "ABC123"},
        {"NAMESIZETHRESHOLD:", "11"},
        {"VALUESIZETHRESHOLD:", "12"},
        {"CUSTOMTEXTTHRESHOLD:", "13"},
        {"ETFLAG:", "14"},
        {"EXCEPTIONTEXTTHRESHOLD:", "15"},
        {"FEATLISTLIMIT:", "16"},
        {"FILESIZETHRESHOLD:", "-1"},
        {"FTFLAG:", "0"},
        {"MESSAGETIMETHRESHOLD:", "18"},
        {"AUTOSYNCTIMETHRESHOLD:", "19"},
        {"MANUALSYNCTIMETHRESHOLD:", "21"},
        {"BACKOFF:", "3"},
        {"DISABLED:", "1"},
        {"OPTOUT:", "7"},
        {"FTWHITELIST:", "(a,b)&&(c\\)d,e)"},
        {"FTLIST:", "(x,y)"},
        {"FTLIST:", "(x,y)"},
    };
    // Declared outside the block, so that the values can still be compared after the object that
    // held them is gone.
    ZORConfigSettingsVO saved;
    {
        ZORConfigFile file(&settings, dir, kProductId, kAppName);
        file.load();
        for (const auto& reply : replies) {
            EXPECT_TRUE(file.applyServerSetting(reply.key, reply.value)) << reply.key;
        }
        // Taken before the destructor writes the file, so it holds what was in memory and not what
        // was read back.
        saved = file.getSettings();
        // The destructor saves the unsaved changes.
    }
    EXPECT_EQ(saved.fileSizeThreshold, 4294967295u) << "a negative value is kept as its pattern";
    EXPECT_EQ(saved.ftList.size(), 2u) << "FTLIST appends";

    ZORConfigFile again(&settings, dir, kProductId, kAppName);
    ASSERT_TRUE(again.load()) << "a value above 2^31 must read back";
    ZORConfigSettingsVO loaded = again.getSettings();
    // Comparing the two bodies covers all stored keys at once; the checks that follow name the
    // values whose reading is least obvious.
    EXPECT_EQ(ZORConfigFileText::serializeBody(loaded), ZORConfigFileText::serializeBody(saved));
    EXPECT_EQ(loaded.callHomeUrl, "calls.example.com:8443/x");
    EXPECT_EQ(loaded.fileSizeThreshold, 4294967295u);
    EXPECT_FALSE(loaded.ftFlag);
    EXPECT_TRUE(loaded.disabled);
    EXPECT_TRUE(loaded.optOut);
    EXPECT_EQ(loaded.ftWhitelist, (ZORFeatureList{{"a", "b"}, {"c)d", "e"}}));
    // The reply gave 3 hours, but the file keeps the end time. A second instance can therefore
    // tell that the back-off is still running without knowing when the reply came.
    EXPECT_TRUE(again.isBackoffActive());
    EXPECT_EQ(again.getState(), ZORConfigFile::ZOR_CFG_IN_STEP);
    EXPECT_EQ(again.getFileName(), configNames().at(0));
}

TEST_F(ConfigFileTest, FailedSaveIsRetriedByTheDestructor) {
    const std::string missing = dir + "\\LATER";
    {
        ZORConfigFile file(&settings, missing, kProductId, kAppName);
        EXPECT_FALSE(file.load());
        // The change is what makes the save worth trying: an instance without a file and without a
        // change does not save at all.
        ASSERT_TRUE(file.setClientId("C1"));
        EXPECT_FALSE(file.save());
        EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_SAVE_FAILED);
        EXPECT_EQ(file.getTimeId(), "") << "the old time id is kept";
        // Created only at the end of the scope, after the explicit save has failed, so the file
        // found below can only come from the destructor.
        ASSERT_TRUE(CreateDirectoryA(missing.c_str(), nullptr));
    }
    std::vector<std::string> written = ZORFileUtil::listFiles(missing);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(ZORConfigFileText::isConfigFileName(written[0], ourPrefix()));
    ZORConfigFile reread(&settings, missing, kProductId, kAppName);
    EXPECT_TRUE(reread.load());
    EXPECT_EQ(reread.getClientId(), "C1");
    // The file has to go first, since RemoveDirectoryA removes empty directories only.
    std::remove((missing + "\\" + written[0]).c_str());
    RemoveDirectoryA(missing.c_str());
}

TEST_F(ConfigFileTest, SaveAfterTheClockWentBackStillWritesTheNewestFile) {
    // A file from the future: its id lies a day ahead of the clock.
    const std::string future = ourName(nowMicros() + 86400ULL * 1000000ULL);
    // The file must be valid: load then takes over its id, and the save has to find a higher one
    // although the clock is a day behind.
    writeFile(future, signedText(registered()));

    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    ASSERT_TRUE(file.load());
    ASSERT_TRUE(file.applyServerSetting("CONFIGVERSION:", "9"));
    ASSERT_TRUE(file.save());
    // Both ids have 13 digits, so comparing the strings compares the numbers. Had the save used
    // the clock's time, its file would count as older than this one and the next load would ignore
    // it.
    EXPECT_GT(file.getTimeId(), ZORConfigFileText::timeIdOf(future));
    EXPECT_FALSE(exists(future)) << "the older file is pruned";
    ASSERT_EQ(configNames().size(), 1u);

    ZORConfigFile reread(&settings, dir, kProductId, kAppName);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.getConfigVersion(), "9");
}

TEST_F(ConfigFileTest, FailedRenameKeepsThePreviousFileAndRemovesItsTemporaryFile) {
    // A file from the future makes the next id predictable: one above it.
    const unsigned long long future = nowMicros() + 86400ULL * 1000000ULL;
    // Signed and valid, so that the load succeeds and there is a previous file for the failed save
    // to spare.
    writeFile(ourName(future), signedText(registered()));
    // A directory squatting the next name makes the rename fail.
    const std::string squatted = path(ourName(future + 1));
    ASSERT_TRUE(CreateDirectoryA(squatted.c_str(), nullptr));

    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    ASSERT_TRUE(file.load());
    ASSERT_TRUE(file.applyServerSetting("CONFIGVERSION:", "9"));
    // The clock lies behind the loaded file, so the save takes future + 1. Its temporary file can
    // be written, but the final name is held by the directory and the rename fails. Pruning must
    // not have happened by then, or neither the old nor the new settings would be left.
    EXPECT_FALSE(file.save());
    EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_SAVE_FAILED);
    EXPECT_EQ(file.getTimeId(), idAt(future)) << "the old time id is kept";
    EXPECT_TRUE(exists(ourName(future))) << "the previous file stays the newest";
    EXPECT_FALSE(exists(ourName(future + 1) + "tmp")) << "the save removes its temporary file";

    // The directory still holds future + 1, so the retry must get past that id instead of failing
    // on it again. Only after this rename succeeds is the file from the future removed.
    ASSERT_TRUE(file.save()) << "the next save writes a new name";
    EXPECT_GT(file.getTimeId(), idAt(future + 1));
    EXPECT_FALSE(exists(ourName(future)));
    RemoveDirectoryA(squatted.c_str());
    for (const std::string& name : ZORFileUtil::listFiles(dir)) {
        EXPECT_EQ(name.find("cfgtmp"), std::string::npos) << "temporary file left: " << name;
    }

    ZORConfigFile reread(&settings, dir, kProductId, kAppName);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.getConfigVersion(), "9");
}

// A configuration directory on a small tmpfs of its own for the scope, so
// that the test can fill the disk; where the machine refuses the mount,
// disk.mounted() is false.
struct SmallDiskDir {
    // Declared before disk, which is built from its paths. Destruction runs in reverse order, so
    // the disk is given up before the directory it is mounted on.
    ZORTest::UnixTempDir unixDir{"zorcfgdisk"};
    ZORTest::SmallDisk disk{unixDir.windowsPath(), unixDir.unixPath(), 256};

    std::string path() const { return ZORFileUtil::normalizePath(unixDir.windowsPath()); }
};

// On a full disk the temporary file can be created but not written: the save
// fails, removes it, and leaves the previous file as it was. Every retry on
// the full disk (each sync reply with settings makes one) leaves nothing.
TEST(ConfigFileOnAFullDisk, AFailedWriteLeavesNoTemporaryFileAndThePreviousFileUnchanged) {
    SmallDiskDir fullDisk;
    // A missing mount is a property of the machine and not a fault of the save, so the test is
    // skipped and does not fail.
    if (!fullDisk.disk.mounted())
        GTEST_SKIP() << "the machine refuses a tmpfs mount";
    const ZORSDKSettings settings;
    // The id stands for one second after the zero of the clock, so the later save is sure to get a
    // higher one and to prune this file.
    const std::string previous = ourPrefix() + idAt(1000000) + ".cfg";
    ASSERT_TRUE(
        ZORFileUtil::writeFile(fullDisk.path() + "\\" + previous, signedText(registered()), false));
    std::string before;
    ASSERT_TRUE(ZORFileUtil::readFile(fullDisk.path() + "\\" + previous, before));

    ZORConfigFile file(&settings, fullDisk.path(), kProductId, kAppName);
    ASSERT_TRUE(file.load());
    ASSERT_TRUE(file.applyServerSetting("CONFIGVERSION:", "9"));
    // Filled only after the load and the change, so that the save is the first step to meet the
    // full disk.
    ASSERT_TRUE(fullDisk.disk.fill());
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(file.save());
        EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_SAVE_FAILED);
        std::vector<std::string> names = ZORFileUtil::listFiles(fullDisk.path());
        std::sort(names.begin(), names.end());
        // Listing all files shows a leftover of any name. The sorted order is fixed, because
        // "filler" comes before a name that starts with "zorconfig".
        EXPECT_EQ(names, (std::vector<std::string>{"filler", previous}));
        std::string after;
        EXPECT_TRUE(ZORFileUtil::readFile(fullDisk.path() + "\\" + previous, after));
        EXPECT_EQ(after, before);
    }
    // With room again the next save writes its file.
    ASSERT_TRUE(fullDisk.disk.makeRoom());
    // The same object saves again without a new change: the failed attempts must have kept the
    // earlier one pending. Afterwards its file stands alone, with the previous one pruned.
    ASSERT_TRUE(file.save());
    EXPECT_EQ(ZORFileUtil::listFiles(fullDisk.path()),
              std::vector<std::string>{file.getFileName()});
}

// Two processes on one directory whose saves take the same time id: each
// save writes a temporary file of its own, so both succeed, and neither
// moves, overwrites or removes the other's.
TEST_F(ConfigFileTest, TwoSavesWithTheSameTimeIdBothSucceed) {
    // Two objects in one process stand for the two processes. They share no ZORConfigFile state,
    // only the directory and the forced time id.
    ZORConfigFile first(&settings, dir, kProductId, kAppName);
    ZORConfigFile second(&settings, dir, kProductId, kAppName);
    ZORConfigFile* const files[] = {&first, &second};
    for (ZORConfigFile* file : files) {
        file->load();
        ASSERT_TRUE(file->setClientId("C1"));
    }
    const int rounds = 40;
    // Each thread counts in its own slot, and the slots are read only after both threads have been
    // joined, so plain integers are enough.
    int failed[2] = {0, 0};
    // The zero only installs the source; each round stores its real id before its threads start.
    // Rounds lie 1000 apart, which leaves room for the save that has to step on to a later id.
    ForcedTimeId forced(0);
    for (int round = 0; round < rounds; ++round) {
        // An id per round, above the files of the rounds before.
        g_forcedTimeId.store(1800000000000000ULL + 1000ULL * static_cast<unsigned>(round));
        std::atomic<int> ready(0);
        std::thread savers[2];
        for (int i = 0; i < 2; ++i) {
            // The index is captured by value because the loop changes it while the thread runs.
            // The rest is captured by reference and outlives the thread, which is joined before
            // the round ends.
            savers[i] = std::thread([&, i] {
                // A new version number for each round gives both objects a change to save.
                ASSERT_TRUE(files[i]->applyServerSetting("CONFIGVERSION:", std::to_string(round)));
                // Both saves begin together.
                ++ready;
                // Spins instead of sleeping, so that the two saves start as close together as
                // possible; after a sleep they would seldom meet on the same id.
                while (ready.load() < 2) {
                }
                if (!files[i]->save())
                    ++failed[i];
            });
        }
        for (std::thread& saver : savers)
            saver.join();
    }
    std::printf("%d rounds of two saves with one time id: %d and %d failed\n", rounds, failed[0],
                failed[1]);
    EXPECT_EQ(failed[0], 0);
    EXPECT_EQ(failed[1], 0);
    for (const std::string& name : ZORFileUtil::listFiles(dir)) {
        EXPECT_EQ(name.find("cfgtmp"), std::string::npos) << "temporary file left: " << name;
    }
    // Of the 80 saves only the newest file may remain. Looking at the count after the last round
    // also shows that files of earlier rounds were pruned although two savers were at work.
    EXPECT_EQ(configNames().size(), 1u) << "each save removes the older file";
}

// Another process has written its temporary file under the time id that
// this save takes, and has not yet renamed it. The save writes under the
// next id, and removes only its own temporary file when it fails; the other
// process's file stays as it was written, and its rename goes through.
TEST(ConfigFileOnAFullDisk, ASaveLeavesAnotherProcesssTemporaryFileAlone) {
    SmallDiskDir disk;
    if (!disk.disk.mounted())
        GTEST_SKIP() << "the machine refuses a tmpfs mount";
    const ZORSDKSettings settings;
    const unsigned long long step = 1800000000000000ULL;
    // The name the other process is about to rename to. Its id equals the forced one, so the
    // save's first choice of a temporary name is exactly the one already taken.
    const std::string otherName = ourPrefix() + idAt(step) + ".cfg";
    const std::string otherTemp = disk.path() + "\\" + otherName + "tmp";
    const std::string otherText = signedText(registered("OTHER"));
    ASSERT_TRUE(ZORFileUtil::writeFile(otherTemp, otherText, false));
    const ForcedTimeId forced(step);

    ZORConfigFile file(&settings, disk.path(), kProductId, kAppName);
    // The only file present ends in ".cfgtmp", which is not a configuration file name, so the
    // half-finished save of the other process is not loaded.
    EXPECT_FALSE(file.load());
    ASSERT_TRUE(file.setClientId("MINE"));
    struct Case {
        const char* what;
        bool full;
    };
    // The order matters: both cases use the same object, so the save that fails on the full disk
    // is the one that goes through once there is room.
    const Case cases[] = {{"the disk is full", true}, {"there is room", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.full ? disk.disk.fill() : disk.disk.makeRoom());
        EXPECT_EQ(file.save(), !c.full);
        std::string after;
        EXPECT_TRUE(ZORFileUtil::readFile(otherTemp, after)) << "the other process's file stays";
        EXPECT_EQ(after, otherText);
        std::vector<std::string> names = ZORFileUtil::listFiles(disk.path());
        // The filler is there only while the disk is full. Taking it out lets both cases compare
        // against the names of the configuration files alone.
        names.erase(std::remove(names.begin(), names.end(), "filler"), names.end());
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected = {otherName + "tmp"};
        if (!c.full) {
            // Its own name, of the same form, under a later id.
            EXPECT_TRUE(ZORConfigFileText::isConfigFileName(file.getFileName(), ourPrefix()));
            // The forced source gives the same id each time, so a higher one can only come from
            // stepping past the taken name.
            EXPECT_GT(file.getTimeId(), idAt(step));
            expected.push_back(file.getFileName());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
    // The other process renames its file as it meant to.
    EXPECT_TRUE(ZORFileUtil::renameInDirectory(disk.path(), otherName + "tmp", otherName));
}

// ---- Loading -----------------------------------------------------------------

TEST_F(ConfigFileTest, EmptyDirectoryGivesTheDefaults) {
    // Construction alone does not look at the directory; the state moves from CONSTRUCTED to
    // NO_FILE only when load has found nothing.
    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_CONSTRUCTED);
    EXPECT_FALSE(file.load());
    EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_NO_FILE);
    EXPECT_EQ(ZORConfigFileText::serializeBody(file.getSettings()),
              ZORConfigFileText::serializeBody(ZORConfigSettingsVO()));
    EXPECT_EQ(file.getClientId(), "");
    EXPECT_FALSE(file.isBackoffActive());
    EXPECT_FALSE(file.isDisabled());
    EXPECT_FALSE(file.isOptOut());
}

// Edits of a valid file: those that serialise back to the signed body verify,
// the others make the file invalid.
TEST_F(ConfigFileTest, EditedFilesVerifyOnlyWhenTheirBodyIsUnchanged) {
    const std::string good = signedText(registered());
    // Reports a failure when the text to replace is missing. Otherwise an edit that no longer fits
    // the format would hand back the valid file and the case would test something else.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    };
    // "SIGNATURE:" takes the first 10 characters and the 64 hex digits of the SHA-256 follow, so
    // the positions 10 to 73 are changed. The value stays the same; the comparison is on the exact
    // upper-case text.
    std::string lowerCase = good;
    for (size_t i = 10; i < 74; ++i)
        lowerCase[i] = static_cast<char>(tolower(lowerCase[i]));
    // Lines reversed, with blank lines and blanks around them.
    std::vector<std::string> lines = ZORStringUtil::split(good, "\n");
    std::string reordered = "\n\n";
    for (size_t i = lines.size(); i-- > 0;)
        reordered += "  " + lines[i] + " \t\n\n";

    struct Case {
        const char* what;
        std::string text;
        bool valid;
    };
    // Load signs the values it has read, not the bytes of the file. FTFLAG:5 reads as true and is
    // written back as 1, and 128x reads as 128, so both bodies match again. FEATLISTLIMIT:5000 is
    // written back as 5000 and does not match.
    const Case cases[] = {
        {"unchanged", good, true},
        {"reordered and blank lines", reordered, true},
        {"flag read as true", replaced("FTFLAG:1", "FTFLAG:5"), true},
        {"trailing text after a number",
         replaced("NAMESIZETHRESHOLD:128", "NAMESIZETHRESHOLD:128x"), true},
        {"tampered value", replaced("FEATLISTLIMIT:3000", "FEATLISTLIMIT:5000"), false},
        {"tampered text", replaced("CLIENTID:CLIENT1", "CLIENTID:CLIENT2"), false},
        {"lower-case signature", lowerCase, false},
        {"missing numeric key", replaced("FEATLISTLIMIT:3000\n", ""), false},
        {"unparsable number", replaced("FEATLISTLIMIT:3000", "FEATLISTLIMIT:abc"), false},
        {"missing signature", replaced("SIGNATURE:", "SIGNATUR:"), false},
        {"missing list key", replaced("FTLIST:\n", ""), false},
        {"empty", "", false},
    };
    unsigned long long id = 1000000;
    for (const Case& c : cases) {
        // A fresh id for each case, which the check of getTimeId can tell from those of the cases
        // before.
        const std::string name = ourName(++id);
        writeFile(name, c.text);
        ZORConfigFile file(&settings, dir, kProductId, kAppName);
        EXPECT_EQ(file.load(), c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(file.getClientId(), "CLIENT1") << c.what;
            EXPECT_EQ(file.getTimeId(), idAt(id)) << c.what;
        } else {
            EXPECT_EQ(file.getClientId(), "") << c.what << ": nothing of an invalid file is kept";
            // 3000 is the default. In the case that holds 5000 this shows that the values read are
            // thrown away when the signature fails, and not kept halfway.
            EXPECT_EQ(file.getFeatListLimit(), 3000u) << c.what;
            EXPECT_TRUE(exists(name)) << c.what << ": an invalid file stays";
        }
        // Each case has to start with an empty directory, since a file left over from an earlier
        // case would be a second candidate for load and pruning.
        std::remove(path(name).c_str());
    }
}

TEST_F(ConfigFileTest, SignatureSaltComesFromTheSettings) {
    ZORSDKSettings salted;
    // The setting is a number, while the signature uses its decimal text, here "31415".
    salted.configSignatureSalt = 31415u;
    writeFile(ourName(6000000), signedText(registered()));  // under the default salt
    {
        ZORConfigFile file(&salted, dir, kProductId, kAppName);
        EXPECT_FALSE(file.load()) << "a file signed under another salt does not verify";
        ASSERT_TRUE(file.setClientId("C2"));
        // The new id comes from the clock and lies far above 6000000, so this file becomes the
        // newest and is the one both later instances look at.
        ASSERT_TRUE(file.save());
        EXPECT_EQ(file.getSignature(),
                  ZORConfigFileText::signBody(ZORConfigFileText::serializeBody(file.getSettings()),
                                              "31415"));
    }
    ZORConfigFile byDefault(&settings, dir, kProductId, kAppName);
    // Fails on the newest file, signed under the other salt, and must leave it in place: the next
    // instance still has to load it.
    EXPECT_FALSE(byDefault.load());
    ZORConfigFile bySalt(&salted, dir, kProductId, kAppName);
    ASSERT_TRUE(bySalt.load());
    EXPECT_EQ(bySalt.getClientId(), "C2");
}

TEST_F(ConfigFileTest, ClientIdMustBeAUsableFileNameComponent) {
    // The signature of each file matches, so only the check of the client id can refuse it. The
    // literal with the control character is in two parts because the b would otherwise be read as
    // a further hex digit of the escape.
    const char* const bad[] = {"", "a/b", "a\\b", "..", "a:b", "a*b",
                               "a\x01"
                               "b",
                               // Outside printable ASCII: the ANSI file calls
                               // would make them characters of the code page.
                               "\xC3\xA9t\xC3\xA9", "caf\xE9", "a\x7F"};
    for (const char* clientId : bad) {
        writeFile(ourName(5000000), signedText(registered(clientId)));
        ZORConfigFile file(&settings, dir, kProductId, kAppName);
        EXPECT_FALSE(file.load()) << "client id '" << clientId << "' with a matching signature";
        std::remove(path(ourName(5000000)).c_str());
    }
}

TEST_F(ConfigFileTest, NewestValidFileWinsAndOlderOnesAreDeleted) {
    ZORConfigSettingsVO older = registered("OLD");
    ZORConfigSettingsVO newer = registered("NEW");
    writeFile(ourName(2000000), signedText(older));
    writeFile(ourName(3000000), signedText(newer));
    // Pruning goes by the name alone: this file has a lower id than the one loaded and is removed
    // although its content was not a configuration at all.
    writeFile(ourName(1000000), "not even a configuration file");

    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.getClientId(), "NEW");
    EXPECT_EQ(configNames(), std::vector<std::string>{ourName(3000000)});
}

// There is no falling back to the older file, even though it is valid. With nothing loaded,
// nothing is pruned either, so both files remain.
TEST_F(ConfigFileTest, NewerInvalidFileLeavesBothInPlace) {
    writeFile(ourName(2000000), signedText(registered("OLD")));
    std::string tampered = signedText(registered("NEW"));
    // "ETFLAG:8192" is 11 characters long and the replacement has the same length, so only the
    // last digit changes while the old signature stays.
    tampered.replace(tampered.find("ETFLAG:8192"), 11, "ETFLAG:8193");
    writeFile(ourName(3000000), tampered);

    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    EXPECT_FALSE(file.load());
    EXPECT_EQ(file.getClientId(), "");
    EXPECT_TRUE(exists(ourName(2000000)));
    EXPECT_TRUE(exists(ourName(3000000)));
}

// A newest file that another process holds open without sharing cannot be
// read for the while: it is read again for about a second. A short hold
// loads it as usual. A longer one loads nothing and deletes nothing, also not
// the older valid file beside it: the unreadable file may hold the newer
// identity, and a save after loading the older one would delete it.
TEST_F(ConfigFileTest, AFileHeldOpenElsewhereIsReadAgainAndNeverTakenForAnInvalidOne) {
    struct Case {
        const char* what;
        unsigned holdMs;
        bool loads;
    };
    const Case cases[] = {{"held for 300 ms", 300, true}, {"held for 3 s", 3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written again for each case, because a successful load prunes the older
        // one.
        writeFile(ourName(2000000), signedText(registered("OLD")));
        writeFile(ourName(3000000), signedText(registered("NEW")));
        ZORTest::FileHeldElsewhere holder(path(ourName(3000000)), c.holdMs);
        // Without the hold in place the load would succeed at once and the case would show nothing
        // about reading again.
        ASSERT_TRUE(holder.held());

        ZORConfigFile file(&settings, dir, kProductId, kAppName);
        const DWORD begin = ::GetTickCount();
        const bool loaded = file.load();
        // The subtraction of unsigned tick counts gives the right span even when the counter wraps
        // between the two calls.
        const DWORD took = ::GetTickCount() - begin;
        std::printf("%s: loaded %d after %lu ms\n", c.what, loaded ? 1 : 0,
                    static_cast<unsigned long>(took));
        EXPECT_EQ(loaded, c.loads);
        if (c.loads) {
            EXPECT_EQ(file.getClientId(), "NEW");
            EXPECT_FALSE(file.isFileUnreadable());
            EXPECT_EQ(configNames(), std::vector<std::string>{ourName(3000000)});
            EXPECT_GE(took, 50u) << "the file was held when the load began: read again";
            continue;
        }
        EXPECT_EQ(file.getClientId(), "");
        // This flag is what tells the case apart from an empty directory and from an invalid file,
        // since the state is NO_FILE here as well.
        EXPECT_TRUE(file.isFileUnreadable());
        EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_NO_FILE);
        EXPECT_TRUE(exists(ourName(2000000)));
        EXPECT_TRUE(exists(ourName(3000000)));
        EXPECT_GE(took, 900u);
        // The bound lies below the hold of 3 seconds, so the load gave up by itself and did not
        // simply wait for the file to be let go.
        EXPECT_LT(took, 2500u);
        // Once it is let go, the newer file is the one loaded.
        ASSERT_TRUE(holder.awaitRelease(10000));
        // Needs a new object after the release. That "NEW" is found and the older file is pruned
        // only now shows that the failed load had left the choice open.
        ZORConfigFile next(&settings, dir, kProductId, kAppName);
        ASSERT_TRUE(next.load());
        EXPECT_EQ(next.getClientId(), "NEW");
        EXPECT_FALSE(next.isFileUnreadable());
        EXPECT_EQ(configNames(), std::vector<std::string>{ourName(3000000)});
    }
}

TEST_F(ConfigFileTest, FilesOfOtherProductsAndApplicationsAreLeftAlone) {
    const std::string id = idAt(9000000);
    const std::string otherProduct = prefixOf("kbmtxdqhwz", kAppName) + id + ".cfg";
    // Its name starts with "zorconfigV5_bmtxdqhwzk_App_" too, so a check of the prefix alone would
    // take it. It is told apart by what follows, which is not 13 digits and ".cfg".
    const std::string longerApp = prefixOf(kLetters, std::string(kAppName) + "_x") + id + ".cfg";
    const std::string temporary = ourPrefix() + id + ".cfgtmp";
    const std::string backup = ourPrefix() + id + ".cfg.bak";
    for (const std::string& name : {otherProduct, longerApp, temporary, backup}) {
        writeFile(name, signedText(registered("FOREIGN")));
    }

    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    EXPECT_FALSE(file.load()) << "none of them is this application's file";
    ASSERT_TRUE(file.setClientId("MINE"));
    // The save prunes files below its own id. The id 9000000 of the four files is far below the
    // clock's time, so a match that was too wide would delete them here.
    ASSERT_TRUE(file.save());
    for (const std::string& name : {otherProduct, longerApp, temporary, backup}) {
        EXPECT_TRUE(exists(name)) << name;
    }
    ZORConfigFile reread(&settings, dir, kProductId, kAppName);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.getClientId(), "MINE");
}

TEST_F(ConfigFileTest, BackoffIsActiveOnlyUntilItsEndTime) {
    const uint32_t now = ZORTimeSpecVO::now().seconds;
    struct Case {
        const char* what;
        uint32_t until;
        bool active;
    };
    // The distances of an hour and a minute are much longer than the test runs, so the clock
    // cannot cross an end time between the load and the check.
    const Case cases[] = {
        {"none", 0, false},
        {"ends in an hour", now + 3600, true},
        {"ended a minute ago", now - 60, false},
    };
    for (const Case& c : cases) {
        ZORConfigSettingsVO values = registered();
        // The file holds the end as absolute seconds, unlike the server's BACKOFF setting, which
        // gives hours from now.
        values.backoffUntil = c.until;
        writeFile(ourName(7000000), signedText(values));
        ZORConfigFile file(&settings, dir, kProductId, kAppName);
        ASSERT_TRUE(file.load()) << c.what;
        EXPECT_EQ(file.isBackoffActive(), c.active) << c.what;
        EXPECT_EQ(file.getBackoffUntil(), c.until) << c.what;
        std::remove(path(ourName(7000000)).c_str());
    }
}

// ---- Server settings ----------------------------------------------------------

TEST_F(ConfigFileTest, ServerSettingsApplyKeyByKey) {
    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    file.load();
    struct Case {
        const char* key;
        const char* value;
        bool applied;
    };
    // The false return and the unchanged state go together: a refused value must not mark the
    // settings as modified, or a useless save would follow.
    const Case notApplied[] = {
        {"NAMESIZETHRESHOLD:", "x", false},
        {"FEATLISTLIMIT:", "", false},
        {"FTFLAG:", "yes", false},
        {"BACKOFF:", "soon", false},
        {"FILESIZETHRESHOLD:", "99999999999", false},
        {"SIGNATURE:", "abc", false},
        {"UNKNOWN:", "1", false},
        {"NAMESIZETHRESHOLD", "5", false},  // the key carries its colon
        {"namesizethreshold:", "5", false},
        {"CLIENTID:", "a/b", false},  // would become part of a path
        {"CLIENTID:", "", false},
        {"CLIENTID:", "\xC3\xA9t\xC3\xA9", false},  // not printable ASCII
    };
    for (const Case& c : notApplied) {
        EXPECT_EQ(file.applyServerSetting(c.key, c.value), c.applied) << c.key << c.value;
    }
    EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_NO_FILE)
        << "nothing applied, nothing modified";
    // Comparing the whole body shows that no refused value was stored in part, nor under another
    // key.
    EXPECT_EQ(ZORConfigFileText::serializeBody(file.getSettings()),
              ZORConfigFileText::serializeBody(ZORConfigSettingsVO()));

    // The lenient reading of stored numbers holds for server values too: the blank is skipped, 64
    // is read and " chars" is ignored.
    EXPECT_TRUE(file.applyServerSetting("NAMESIZETHRESHOLD:", " 64 chars"));
    EXPECT_EQ(file.getNameSizeThreshold(), 64u);
    EXPECT_EQ(file.getState(), ZORConfigFile::ZOR_CFG_MODIFIED);
    // A negative value wraps to its 32-bit pattern, here 2^32 - 2 = 4294967294.
    EXPECT_TRUE(file.applyServerSetting("MESSAGETIMETHRESHOLD:", "-2"));
    EXPECT_EQ(file.getMessageTimeThreshold(), 4294967294u);
    EXPECT_TRUE(file.applyServerSetting("DISABLED:", "2"));
    EXPECT_TRUE(file.isDisabled());
    EXPECT_TRUE(file.applyServerSetting("DISABLED:", "0"));
    EXPECT_FALSE(file.isDisabled());
    EXPECT_TRUE(file.applyServerSetting("CLIENTID:", "ID-1"));
    EXPECT_EQ(file.getClientId(), "ID-1");
    // The refused id must not clear or replace the one already set, which the next check confirms.
    EXPECT_FALSE(file.setClientId("..")) << "the client-id writer checks too";
    EXPECT_EQ(file.getClientId(), "ID-1");

    // A new FTWHITELIST replaces the old list, whereas FTLIST appends to it. The piece "(c,)" is
    // dropped and the setting still counts as applied.
    EXPECT_TRUE(file.applyServerSetting("FTWHITELIST:", "(a,b)&&(c,)"));
    EXPECT_EQ(file.getFtWhitelist(), (ZORFeatureList{{"a", "b"}}));
    EXPECT_TRUE(file.applyServerSetting("FTWHITELIST:", "(x,y)"));
    EXPECT_EQ(file.getFtWhitelist(), (ZORFeatureList{{"x", "y"}}));
    // A value without a single valid pair is accepted too and leaves the list empty, so such a
    // reply clears the whitelist.
    EXPECT_TRUE(file.applyServerSetting("FTWHITELIST:", "nothing"));
    EXPECT_TRUE(file.getFtWhitelist().empty());
    EXPECT_TRUE(file.applyServerSetting("FTLIST:", "(a,b)"));
    // Appending does not filter duplicates: the same pair sent twice is held twice.
    EXPECT_TRUE(file.applyServerSetting("FTLIST:", "(a,b)"));
    EXPECT_EQ(file.getFtList(), (ZORFeatureList{{"a", "b"}, {"a", "b"}}));
    EXPECT_TRUE(file.isInFtList({"a", "b"}));
    // Both parts must match exactly. An empty second part does not stand for any name, and upper
    // and lower case differ.
    EXPECT_FALSE(file.isInFtList({"a", ""}));
    EXPECT_FALSE(file.isInFtList({"A", "b"}));
}

TEST_F(ConfigFileTest, BackoffCountsHoursFromNowAndZeroEndsIt) {
    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    file.load();
    // The time is read before and after the call, because the second may change in between. The
    // end must lie 2 x 3600 = 7200 seconds after some moment within that span.
    const uint32_t before = ZORTimeSpecVO::now().seconds;
    ASSERT_TRUE(file.applyServerSetting("BACKOFF:", "2"));
    const uint32_t after = ZORTimeSpecVO::now().seconds;
    EXPECT_GE(file.getBackoffUntil(), before + 7200);
    EXPECT_LE(file.getBackoffUntil(), after + 7200);
    EXPECT_TRUE(file.isBackoffActive()) << "at once, without a load";

    ASSERT_TRUE(file.applyServerSetting("BACKOFF:", "0"));
    // Zero is stored as zero and not as the present time, the same value that a file without a
    // back-off holds.
    EXPECT_EQ(file.getBackoffUntil(), 0u);
    EXPECT_FALSE(file.isBackoffActive()) << "0 ends the back-off for the running instance too";
}

TEST_F(ConfigFileTest, LoadEmptiesNewFeatures) {
    writeFile(ourName(4000000), signedText(registered()));
    ZORConfigFile file(&settings, dir, kProductId, kAppName);
    // Asking whether an event is allowed also records it as a new feature, which is why the list
    // has one entry before the load.
    EXPECT_TRUE(file.isEventAllowed("c", "n"));
    EXPECT_EQ(file.getNewFeatures().size(), 1u);
    // The list is emptied by a load that succeeds, so features noted before it are not carried
    // over into the loaded settings.
    ASSERT_TRUE(file.load());
    EXPECT_TRUE(file.getNewFeatures().empty());
}

}  // namespace
