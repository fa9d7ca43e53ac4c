#include "foundation/ZORFileText.h"
#include "foundation/ZORFileUtil.h"
#include "support/ZORTestDir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- pure path text

TEST(NormalizePathTest, ResolvesAgainstTheCurrentDirectory) {
    struct Case {
        const char* cwd;
        const char* path;
        const char* expected;
    };
    // An empty expectation means the path is refused: it is empty, climbs above the root, or is
    // relative to another drive. In the first row the path is appended to C:\work, "." is dropped,
    // "a\.." cancels out, the trailing backslash goes and ASCII letters become capitals, giving
    // C:\WORK\SUB\B. The server path with ".." in it keeps that segment, unlike a drive path.
    const Case cases[] = {
        {"C:\\work", "sub\\.\\a\\..\\b\\", "C:\\WORK\\SUB\\B"},
        {"C:\\work", "\\x", "C:\\X"},
        {"C:\\work", "C:", "C:\\WORK"},
        {"C:\\work", "C:sub", "C:\\WORK\\SUB"},
        {"C:\\work", "E:x", ""},
        {"C:\\work", "c:x", ""},  // drive letters compare byte for byte
        {"C:\\work", "c:\\temp\\\\\\\\a", "C:\\TEMP\\A"},
        {"C:\\work", "C:\\", "C:\\"},
        {"C:\\work", "C:\\..", ""},
        {"C:\\work", "\\..", ""},
        {"C:\\work", "C:\\a\\..\\..", ""},
        {"C:\\work", "C:\\a\\..", "C:\\"},
        {"C:\\work", "..", "C:\\"},
        {"C:\\work", "..\\..", ""},
        {"C:\\work", "C:\\Users\\me\\.cfg\\x", "C:\\USERS\\ME\\.CFG\\X"},
        {"C:\\work", ".hidden\\...\\..x", "C:\\WORK\\.HIDDEN\\...\\..X"},
        {"C:\\work", ".", "C:\\WORK"},
        {"C:\\work", "\\\\server\\share\\", "\\\\SERVER\\SHARE"},
        {"C:\\work", "\\\\server\\a\\..\\b", "\\\\SERVER\\A\\..\\B"},
        {"C:\\work", "\\\\", "\\\\"},
        {"C:\\w", "C:/temp", "C:\\W\\/TEMP"},  // a forward slash is part of a name
        {"C:\\work", "", ""},
        {"C:\\work", "d\xC3\xA9j\xC3\xA0",
         "C:\\WORK\\D\xC3\xA9J\xC3\xA0"},  // only ASCII changes case
        // A drive root as current directory already ends with a backslash.
        {"C:\\", "x", "C:\\X"},
        {"C:\\", "x\\..", "C:\\"},
        {"C:\\", "..", ""},
        // Without a current directory the base is a lone backslash.
        {"", "x\\y", "\\X\\Y"},
        {"", "..\\x", "\\X"},
        {"", "\\x", "\\X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ZORFileText::normalizePath(c.path, c.cwd))
            << "cwd=" << c.cwd << " path=" << c.path;
}

TEST(EnvironmentExpansionTest, ReplacesReferencesByValues) {
    // The value of P is itself a reference, which shows whether results are scanned a second time.
    const std::map<std::string, std::string> environment = {
        {"A", "1"}, {"P", "%A%"}, {"LONG_NAME", "C:\\x"}};
    // The lookup holds a reference to the map, so it must not outlive it. An unknown name yields
    // an empty string and therefore disappears from the text: "%B%x" becomes "x".
    const ZORFileText::Lookup lookup = [&environment](const std::string& name) {
        const auto found = environment.find(name);
        return found == environment.end() ? std::string() : found->second;
    };
    struct Case {
        const char* input;
        const char* expected;
    };
    // A pair of percent signs is a reference with an empty name, not an escaped percent sign. A
    // percent sign without a partner drops itself and everything after it, so "x%A" gives "x". In
    // "%A%%" the first three characters give "1" and the leftover sign gives nothing.
    const Case cases[] = {
        {"%A%\\x", "1\\x"},
        {"%B%x", "x"},
        {"a%%b", "ab"},
        {"50%", "50"},
        {"x%A", "x"},
        {"%A%%A%", "11"},
        {"", ""},
        {"plain", "plain"},
        {"%%", ""},
        {"a%%", "a"},
        {"%", ""},
        {"%P%", "%A%"},  // not expanded again
        {"%LONG_NAME%\\cfg", "C:\\x\\cfg"},
        {"%A%%", "1"},
        {"x%A%y%B%z", "x1yz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ZORFileText::expandEnvironmentVariables(c.input, lookup)) << c.input;
}

TEST(EnvironmentExpansionTest, SplitsOneReference) {
    struct Case {
        const char* input;
        const char* name;
        const char* rest;
    };
    // Only a reference at the very start is split off. Text that starts otherwise comes back whole
    // as the rest, while an unterminated reference such as "%AB" leaves both parts empty.
    const Case cases[] = {
        {"%A%rest", "A", "rest"}, {"%%b", "", "b"},     {"%%", "", ""}, {"%A", "", ""},
        {"%AB", "", ""},          {"x%A%", "", "x%A%"}, {"", "", ""},   {"%A%", "A", ""},
    };
    for (const Case& c : cases) {
        // The preset text exposes a call that leaves the output untouched, even in rows that
        // expect an empty rest.
        std::string rest = "unchanged";
        EXPECT_EQ(c.name, ZORFileText::splitEnvironmentReference(c.input, rest)) << c.input;
        EXPECT_EQ(c.rest, rest) << c.input;
    }
}

TEST(TextLineEndsTest, CrLfBecomesLfOnly) {
    EXPECT_EQ("a\nb\n", ZORFileText::crlfToLf("a\r\nb\r\n"));
    EXPECT_EQ("a\rb\r", ZORFileText::crlfToLf("a\rb\r"));
    // Only the CR directly before the LF is removed, and the CR LF that this leaves is not
    // converted again.
    EXPECT_EQ("\r\n", ZORFileText::crlfToLf("\r\r\n"));
    // The explicit length of 5 keeps the NUL and the z in the string; without it the text would
    // end at the NUL. Neither the NUL nor the Ctrl-Z ends the conversion.
    EXPECT_EQ(std::string("x\x1Ay\0z", 5), ZORFileText::crlfToLf(std::string("x\x1Ay\0z", 5)));
}

// ---------------------------------------------------------------- file system

// A fresh, empty directory under the temporary directory per test.
class FileUtilTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir + "\\" + name; }

    // Binary mode returns CR LF and Ctrl-Z as they are stored. The marker for a file that cannot
    // be opened keeps it distinct from an empty file.
    static std::string rawBytes(const std::string& file) {
        std::string bytes;
        FILE* f = std::fopen(file.c_str(), "rb");
        if (f == nullptr)
            return "<missing>";
        // This must be an int: in a char, a byte of 0xFF could not be told from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes += static_cast<char>(c);
        std::fclose(f);
        return bytes;
    }

    static void makeFile(const std::string& file, const std::string& bytes) {
        FILE* f = std::fopen(file.c_str(), "wb");
        // A failed assertion returns from this helper only, so the calling test carries on.
        ASSERT_NE(nullptr, f) << file;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }

    // Moves the file's last-write time by the given seconds from now.
    static bool setLastWrite(const std::string& file, long long offsetSeconds) {
        // Share mode 0 makes this open fail while any other handle reads or writes the file, so
        // tests must call it before they open their own handle.
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // The two 32-bit halves are joined into one 64-bit number so that the addition carries
        // between them.
        ULARGE_INTEGER t;
        t.LowPart = now.dwLowDateTime;
        t.HighPart = now.dwHighDateTime;
        // File times count units of 100 nanoseconds, so one second is 10,000,000 of them. An
        // offset of -100 becomes -1,000,000,000, which wraps when converted to unsigned and so
        // subtracts as intended.
        t.QuadPart += offsetSeconds * 10000000LL;
        FILETIME when;
        when.dwLowDateTime = t.LowPart;
        when.dwHighDateTime = t.HighPart;
        // The two null arguments leave the creation and last-access times as they are.
        const bool ok = SetFileTime(h, nullptr, nullptr, &when) != 0;
        CloseHandle(h);
        return ok;
    }

    // This must stay above dir, because members are initialised in order of declaration and dir
    // reads its path from here.
    ZORTest::TempDir tempDir;
    const std::string dir = tempDir.path();
};

TEST_F(FileUtilTest, CurrentDirectoryAndNormalisation) {
    char saved[MAX_PATH + 1] = {0};
    ASSERT_NE(0u, GetCurrentDirectoryA(sizeof(saved), saved));
    // The current directory belongs to the whole process. Only the two calls under test run inside
    // the temporary one, and their results are checked after the old one is back, so a failed
    // check cannot leave it changed. Windows also cannot remove a directory that is still current.
    ASSERT_TRUE(SetCurrentDirectoryA(dir.c_str()));
    const std::string cwd = ZORFileUtil::getCurrentDirectory();
    const std::string normalised = ZORFileUtil::normalizePath("sub\\..\\cfg\\");
    SetCurrentDirectoryA(saved);

    EXPECT_EQ(dir, cwd);
    std::string upper = dir;
    // Only a to z are changed, by hand, because normalizePath leaves bytes outside ASCII alone and
    // toupper would depend on the locale.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    EXPECT_EQ(upper + "\\CFG", normalised);
    // A path with a NUL inside is refused as a whole and not shortened to "a".
    EXPECT_EQ("", ZORFileUtil::normalizePath(std::string("a\0b", 3)));
    EXPECT_EQ("\\", ZORFileUtil::pathSeparator());
}

TEST_F(FileUtilTest, ExpandsTheProcessEnvironment) {
    ASSERT_EQ(0, _putenv("ZORFT_A=1"));
    // Setting an empty value removes the variable, so it is unset even if the process inherited
    // it.
    _putenv("ZORFT_UNSET=");
    // The unset reference vanishes, but the backslash before it stays.
    EXPECT_EQ("1\\x\\", ZORFileUtil::expandEnvironmentVariables("%ZORFT_A%\\x\\%ZORFT_UNSET%"));
    std::string rest;
    EXPECT_EQ("N", ZORFileUtil::splitEnvironmentReference("%N%r", rest));
    EXPECT_EQ("r", rest);
}

TEST_F(FileUtilTest, FileAndDirectoryTests) {
    makeFile(path("f.txt"), "a\r\nb");
    ASSERT_TRUE(CreateDirectoryA(path("sub").c_str(), nullptr));
    struct Case {
        std::string path;
        bool file;
        bool directory;
        unsigned long long size;
    };
    // The size of f.txt is 4 because CR and LF count as stored. The last row would name the
    // existing f.txt if the path were cut at its NUL, so its result shows that the whole text is
    // judged. Size 0 stands for directories and missing files too, so it does not prove that a
    // file exists.
    const Case cases[] = {
        {path("f.txt"), true, false, 4}, {path("sub"), false, true, 0},
        {dir, false, true, 0},           {path("missing"), false, false, 0},
        {"", false, false, 0},           {path("f.txt") + std::string("\0x", 2), false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.file, ZORFileUtil::isFile(c.path)) << c.path;
        EXPECT_EQ(c.directory, ZORFileUtil::isDirectory(c.path)) << c.path;
        EXPECT_EQ(c.size, ZORFileUtil::getFileSize(c.path)) << c.path;
    }
}

// The identity belongs to the file: a second name of it (a hard link, the
// name in another case) has the same one, another file another one.
TEST_F(FileUtilTest, AFileHasOneIdentityWhicheverNameLeadsToIt) {
    makeFile(path("one.txt"), "1");
    makeFile(path("two.txt"), "2");
    ASSERT_TRUE(CreateHardLinkA(path("link.txt").c_str(), path("one.txt").c_str(), nullptr));
    const std::string one = ZORFileUtil::fileIdentity(path("one.txt"));
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, ZORFileUtil::fileIdentity(path("link.txt")));
    EXPECT_EQ(one, ZORFileUtil::fileIdentity(path("ONE.TXT")));
    EXPECT_NE(one, ZORFileUtil::fileIdentity(path("two.txt")));
    EXPECT_NE(one, ZORFileUtil::fileIdentity(dir));
    EXPECT_EQ("", ZORFileUtil::fileIdentity(path("missing")));
    EXPECT_EQ("", ZORFileUtil::fileIdentity(""));
}

TEST_F(FileUtilTest, SizeBeyondFourGigabytes) {
    const std::string big = path("big.bin");
    HANDLE file = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER size;
    size.QuadPart = (5LL << 30) + 7;  // sparse: no data is written
    // SetEndOfFile cuts or extends at the file pointer, so the pointer has to be moved first.
    const bool extended = SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    if (!extended)
        GTEST_SKIP() << "no room for a sparse file of 5 GiB";
    // The size is 5,368,709,127 bytes. Its low 32 bits alone would read as 1,073,741,831, so the
    // test fails if the high half is lost.
    EXPECT_EQ((5ULL << 30) + 7, ZORFileUtil::getFileSize(big));
}

TEST_F(FileUtilTest, TruncationCutsAFileBackAndLeavesShorterOnesAlone) {
    makeFile(path("t.txt"), "kept\r\npartial li");
    // The length counts bytes on disk: four letters plus CR and LF make 6.
    EXPECT_TRUE(ZORFileUtil::truncateFile(path("t.txt"), 6));
    EXPECT_EQ("kept\r\n", rawBytes(path("t.txt")));
    // A length beyond the end counts as success but does not pad the file.
    EXPECT_TRUE(ZORFileUtil::truncateFile(path("t.txt"), 100));
    EXPECT_EQ("kept\r\n", rawBytes(path("t.txt")));
    // A missing file is a failure, even for length 0, and so is a directory.
    EXPECT_FALSE(ZORFileUtil::truncateFile(path("missing"), 0));
    ASSERT_TRUE(CreateDirectoryA(path("sub").c_str(), nullptr));
    EXPECT_FALSE(ZORFileUtil::truncateFile(path("sub"), 0));
}

TEST_F(FileUtilTest, WritabilityProbeLeavesNothingBehind) {
    EXPECT_TRUE(ZORFileUtil::isDirectoryWritable(dir));
    // The empty listing shows that whatever the probe creates in the directory is gone when it
    // returns.
    EXPECT_TRUE(ZORFileUtil::listFiles(dir).empty());

    makeFile(path("file"), "x");
    EXPECT_FALSE(ZORFileUtil::isDirectoryWritable(path("file")));
    EXPECT_FALSE(ZORFileUtil::isDirectoryWritable(path("missing")));
    EXPECT_FALSE(ZORFileUtil::isDirectoryWritable(""));
    // The failed probes must not have created "missing" or left a trial file either.
    EXPECT_EQ((std::vector<std::string>{"file"}), ZORFileUtil::listFiles(dir));
}

TEST(FileUtilReadOnly, DirectoryThatRefusesNewFilesIsNotWritable) {
    // Runs are as root, so permissions cannot lock a directory of our own;
    // the host's sysfs refuses every new file (access denied) even to root.
    const std::string locked = "Z:\\sys";
    const std::string trial = locked + "\\zorft_trial.txt";
    // CREATE_NEW fails if the name exists, so the trial cannot overwrite anything.
    HANDLE created = CreateFileA(trial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error is read at once, since later API calls may replace it.
    const DWORD error = GetLastError();
    if (created != INVALID_HANDLE_VALUE) {
        CloseHandle(created);
        DeleteFileA(trial.c_str());
    }
    // Only an existing directory that answers with access denied suits this test. If the drive is
    // absent, or the trial file could be created, there is nothing to check.
    if (!ZORFileUtil::isDirectory(locked) || created != INVALID_HANDLE_VALUE ||
        error != ERROR_ACCESS_DENIED)
        GTEST_SKIP() << "no directory here that refuses new files";
    EXPECT_FALSE(ZORFileUtil::isDirectoryWritable(locked));
}

TEST_F(FileUtilTest, ListsFilesButNotDirectories) {
    EXPECT_TRUE(ZORFileUtil::listFiles(dir).empty());
    EXPECT_TRUE(ZORFileUtil::listFiles(path("missing")).empty());
    makeFile(path("b.log"), "");
    makeFile(path("a.txt"), "1");
    ASSERT_TRUE(CreateDirectoryA(path("sub").c_str(), nullptr));
    // A file one level down must not show up, because the listing does not descend.
    makeFile(path("sub\\inner.txt"), "2");
    std::vector<std::string> names = ZORFileUtil::listFiles(dir);
    // The order of a directory listing depends on the file system, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"a.txt", "b.log"}), names);
}

TEST_F(FileUtilTest, RenameRefusesAndKeepsTheOldFile) {
    makeFile(path("old.txt"), "old");
    makeFile(path("taken.txt"), "taken");
    ASSERT_TRUE(CreateDirectoryA(path("sub").c_str(), nullptr));
    struct Case {
        std::string directory, oldName, newName;
    };
    // The row with "sub\..\old.txt" leads to an existing file and is still refused, because a name
    // may not contain a separator. A forward slash and a drive prefix are refused as well,
    // although normalizePath accepts a slash as part of a name.
    const Case refused[] = {
        {dir, "old.txt", "taken.txt"},  // never replaces a file
        {dir, "sub", "sub2"},           // not a regular file
        {dir, "missing.txt", "new.txt"},
        {"", "old.txt", "new.txt"},
        {dir, "", "new.txt"},
        {dir, "old.txt", ""},
        {dir, "old.txt", "sub\\new.txt"},  // names are single components
        {dir, "old.txt", "..\\new.txt"},
        {dir, "old.txt", ".."},
        {dir, "sub\\..\\old.txt", "new.txt"},
        {dir, "old.txt", "C:new.txt"},
        {dir, "old.txt", "new/x.txt"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(ZORFileUtil::renameInDirectory(c.directory, c.oldName, c.newName))
            << c.oldName << " -> " << c.newName;
        // Both files are read again after every row, so a refusal that moved or overwrote
        // something is caught at the row that did it.
        EXPECT_EQ("old", rawBytes(path("old.txt")));
        EXPECT_EQ("taken", rawBytes(path("taken.txt")));
    }
    std::vector<std::string> names = ZORFileUtil::listFiles(dir);
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"old.txt", "taken.txt"}), names);

    // The one valid rename comes last because it uses up old.txt, which every refused row needs.
    EXPECT_TRUE(ZORFileUtil::renameInDirectory(dir, "old.txt", "new.txt"));
    EXPECT_FALSE(ZORFileUtil::isFile(path("old.txt")));
    EXPECT_EQ("old", rawBytes(path("new.txt")));
}

TEST_F(FileUtilTest, TextRoundTripWithCrLfOnDisk) {
    struct Case {
        std::string text;
        std::string disk;
    };
    // Writing puts a CR before each LF without looking at what precedes it, so "a\r\nb" is stored
    // with two CRs. Reading removes just one of them, which is why text that already contains CR
    // LF comes back unchanged.
    const Case cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\r\nb"},
        {"a\rb", "a\rb"},
        {"x\x1Ay\nmore after the Ctrl-Z\n", "x\x1Ay\r\nmore after the Ctrl-Z\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // All rows reuse one file, so the empty row also shows that the longer text before it is
        // fully replaced.
        ASSERT_TRUE(ZORFileUtil::writeFile(path("t.txt"), c.text, false));
        EXPECT_EQ(c.disk, rawBytes(path("t.txt")));
        EXPECT_EQ(c.text, ZORFileUtil::readFile(path("t.txt")));
    }
    // A Ctrl-Z in a file written by someone else survives the read too.
    makeFile(path("z.log"), "line1\r\n\x1Aline2\r\n");
    EXPECT_EQ("line1\n\x1Aline2\n", ZORFileUtil::readFile(path("z.log")));
    // This form of readFile returns an empty string for failures too; the form with an output
    // argument tells the two apart.
    EXPECT_EQ("", ZORFileUtil::readFile(path("missing.txt")));
    EXPECT_EQ("", ZORFileUtil::readFile(dir));
}

TEST_F(FileUtilTest, AReadTellsAnEmptyFileFromOneThatCannotBeRead) {
    // The stale text shows that the output is overwritten even when there is nothing to read.
    std::string content = "stale";
    makeFile(path("empty.log"), "");
    EXPECT_TRUE(ZORFileUtil::readFile(path("empty.log"), content));
    EXPECT_EQ("", content);
    makeFile(path("full.log"), "a\r\nb\r\n");
    EXPECT_TRUE(ZORFileUtil::readFile(path("full.log"), content));
    EXPECT_EQ("a\nb\n", content);

    content = "stale";
    // A failed read clears the output as well, so old content cannot be taken for the file's.
    EXPECT_FALSE(ZORFileUtil::readFile(path("missing.log"), content));
    EXPECT_EQ("", content);
    EXPECT_FALSE(ZORFileUtil::readFile(dir, content));
    // A file another process holds without sharing cannot be opened.
    HANDLE held = ::CreateFileA(path("full.log").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The file still holds "a" and "b" lines, so an empty result here comes from the refused open.
    content = "stale";
    EXPECT_FALSE(ZORFileUtil::readFile(path("full.log"), content));
    EXPECT_EQ("", content);
    ::CloseHandle(held);
}

TEST_F(FileUtilTest, AppendCreatesAndExtends) {
    // Append mode creates the file when it does not exist yet.
    EXPECT_TRUE(ZORFileUtil::writeFile(path("log.txt"), "one\n", true));
    EXPECT_TRUE(ZORFileUtil::writeFile(path("log.txt"), "two\n", true));
    EXPECT_EQ("one\r\ntwo\r\n", rawBytes(path("log.txt")));
    // Without append the ten bytes already there are replaced, not just overwritten at the front.
    EXPECT_TRUE(ZORFileUtil::writeFile(path("log.txt"), "new", false));
    EXPECT_EQ("new", ZORFileUtil::readFile(path("log.txt")));
    // A missing parent directory is not created on the way.
    EXPECT_FALSE(ZORFileUtil::writeFile(path("missing\\x.txt"), "x", false));
    EXPECT_FALSE(ZORFileUtil::writeFile(dir, "x", false));
}

TEST_F(FileUtilTest, AgeOfAFile) {
    makeFile(path("f.txt"), "x");
    ASSERT_TRUE(setLastWrite(path("f.txt"), 3600));  // clock set back: written in the future
    // The age is unsigned, so a time one hour ahead has to be reported as 0 and not wrap to a huge
    // number.
    EXPECT_EQ(0u, ZORFileUtil::secondsSinceLastWrite(path("f.txt")));
    ASSERT_TRUE(setLastWrite(path("f.txt"), -100));
    const unsigned int age = ZORFileUtil::secondsSinceLastWrite(path("f.txt"));
    // The file was set 100 seconds back; the range allows for rounding down and for a slow run.
    EXPECT_GE(age, 99u);
    EXPECT_LE(age, 103u);
    // Zero is also the answer on failure, so callers cannot tell a fresh file from one that is
    // missing.
    EXPECT_EQ(0u, ZORFileUtil::secondsSinceLastWrite(path("missing")));
    EXPECT_EQ(0u, ZORFileUtil::secondsSinceLastWrite(dir));

    // A handle that refuses sharing keeps everyone else out.
    HANDLE held = CreateFileA(path("f.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    // The file is about 100 seconds old by now, so 0 here can only mean that its time could not be
    // read.
    EXPECT_EQ(0u, ZORFileUtil::secondsSinceLastWrite(path("f.txt")));
    EXPECT_FALSE(ZORFileUtil::touchFile(path("f.txt")));
    CloseHandle(held);
}

TEST_F(FileUtilTest, AgeAndTouchWorkWhileAWriterHoldsTheFile) {
    // A live log file is held open by its writer (sharing read and write, as
    // the C runtime's streams do); aging or touching it must neither fail nor
    // lock that writer out.
    makeFile(path("live.logtmp"), "x");
    // This has to happen before the writer opens the file, because setLastWrite asks for exclusive
    // access.
    ASSERT_TRUE(setLastWrite(path("live.logtmp"), -1000));
    HANDLE writer = CreateFileA(path("live.logtmp").c_str(), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_GE(ZORFileUtil::secondsSinceLastWrite(path("live.logtmp")), 999u);
    EXPECT_TRUE(ZORFileUtil::touchFile(path("live.logtmp")));
    // The append goes through a second handle while the writer's is still open.
    EXPECT_TRUE(ZORFileUtil::writeFile(path("live.logtmp"), "y", true));
    CloseHandle(writer);
    EXPECT_EQ("xy", ZORFileUtil::readFile(path("live.logtmp")));
}

TEST_F(FileUtilTest, TouchSetsLastWriteToNow) {
    makeFile(path("f.txt"), "x");
    ASSERT_TRUE(setLastWrite(path("f.txt"), -7200));
    // Confirms the old age first, so the small age below must come from the touch.
    ASSERT_GE(ZORFileUtil::secondsSinceLastWrite(path("f.txt")), 7199u);
    EXPECT_TRUE(ZORFileUtil::touchFile(path("f.txt")));
    EXPECT_LE(ZORFileUtil::secondsSinceLastWrite(path("f.txt")), 2u);
    // Touching changes the time but leaves the content alone.
    EXPECT_EQ("x", rawBytes(path("f.txt")));
    EXPECT_FALSE(ZORFileUtil::touchFile(path("missing")));
    EXPECT_FALSE(ZORFileUtil::touchFile(dir));
}

}  // namespace

// The ANSI file calls take paths of at most 259 characters. At the limit every
// helper works; one character beyond it every helper refuses, so that no file
// is created (fopen would still create it under Wine) that the attribute
// queries, the rename and the listing could not find again.
TEST_F(FileUtilTest, PathsUpToTheLimitWorkAndLongerOnesAreRefused) {
    const std::size_t limit = ZORFileText::kMaxPathLength;
    // This is MAX_PATH, 260, less the terminating NUL.
    ASSERT_EQ(259u, limit);
    // The name is sized so that sub has 246 characters, leaving room for a backslash and 12 more:
    // 246 + 1 + 12 = 259. With a dir of 30 characters it gets 215 letters. dir must be shorter
    // than 245 characters, or the unsigned subtraction reaches zero or wraps.
    const std::string sub = path(std::string(limit - dir.size() - 1 - 1 - 12, 's'));
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr)) << sub.size();
    const std::string fits = sub + "\\" + std::string(12, 'f');
    const std::string over = sub + "\\" + std::string(13, 'o');
    ASSERT_EQ(limit, fits.size());

    EXPECT_TRUE(ZORFileUtil::writeFile(fits, "a\nb", false));
    EXPECT_TRUE(ZORFileUtil::writeFile(fits, "\n", true));
    EXPECT_TRUE(ZORFileUtil::isFile(fits));
    EXPECT_EQ(6u, ZORFileUtil::getFileSize(fits));  // a CR LF b CR LF
    EXPECT_EQ("a\nb\n", ZORFileUtil::readFile(fits));
    EXPECT_TRUE(ZORFileUtil::touchFile(fits));
    EXPECT_EQ(0u, ZORFileUtil::secondsSinceLastWrite(fits));
    EXPECT_EQ(std::vector<std::string>{std::string(12, 'f')}, ZORFileUtil::listFiles(sub));
    EXPECT_TRUE(ZORFileUtil::renameInDirectory(sub, std::string(12, 'f'), std::string(12, 'g')));
    EXPECT_TRUE(ZORFileUtil::isFile(sub + "\\" + std::string(12, 'g')));

    EXPECT_FALSE(ZORFileUtil::writeFile(over, "x", false));
    EXPECT_FALSE(ZORFileUtil::writeFile(over, "x", true));
    // The existing name fits, but the new one would make 260 characters, so the file must keep its
    // old name.
    EXPECT_FALSE(ZORFileUtil::renameInDirectory(sub, std::string(12, 'g'), std::string(13, 'o')));
    EXPECT_EQ(std::vector<std::string>{std::string(12, 'g')}, ZORFileUtil::listFiles(sub))
        << "nothing was created beyond the limit";

    // The separator counts too: 246 + 1 + 12 is 259 and fits, while 13 gives 260.
    EXPECT_TRUE(ZORFileText::nameFitsInDirectory(sub, 12));
    EXPECT_FALSE(ZORFileText::nameFitsInDirectory(sub, 13));
    // The separator is counted even for an empty directory, so the longest name that fits has 258
    // characters.
    EXPECT_FALSE(ZORFileText::nameFitsInDirectory("", limit));
    EXPECT_TRUE(ZORFileText::nameFitsInDirectory("", limit - 1));
}
