// Fault-table rows about one directory named in two ways: the processes that
// work on it must share one lock of the directory whatever path they were
// given, or they send each other's files twice. The row prints one line:
//   fault: <row>: reported N, uploaded U, on disk D, lost L, duplicated X, stop took S ms,
//   destroy took T ms
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "SecondProcessRow.h"
#include "foundation/ZORUniqueHandle.h"

using namespace e2e;

namespace {

// A second drive letter for a directory, for every process of the Wine
// prefix: a symbolic link "<letter>:" in the prefix's dosdevices directory,
// which Wine reads on every lookup (DefineDosDevice defines a name that
// Wine's file calls do not follow). The link is made and removed by Unix
// programs; the drive counts as there once its root shows and this process
// places the directory on it, and as gone once its root does not show.
//
// Wine places a file on a drive (its volume serial number, its final path)
// through a table of the drives that each process reads again at most once a
// second. Until then a process that had read it before the link was made
// still places the directory on Z: (volume 5A000000, "\\?\Z:\tmp\...")
// while a process started later places it on the new drive (volume 00000000,
// "\\?\Y:\"): the directory would seem to be two.
class SecondDriveLetter {
public:
    explicit SecondDriveLetter(const std::string& unixDir) {
        const std::string prefix = ZORTest::environmentValue("WINEPREFIX");
        const DWORD used = ::GetLogicalDrives();
        for (char letter = 'Y'; letter >= 'D' && link.empty(); --letter) {
            if ((used & (1u << (letter - 'A'))) == 0) {
                root = std::string(1, letter) + ":\\";
                link = prefix + "/dosdevices/" + static_cast<char>(letter - 'A' + 'a') + ":";
            }
        }
        if (prefix.empty() || link.empty() ||
            !ZORTest::startUnixProcess({"/bin/ln", "-sfn", unixDir, link}))
            return;
        mapped = waitUntil([&] {
            return ::GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES &&
                   finalPath(ZORTest::unixToWindowsPath(unixDir)) == "\\\\?\\" + root;
        });
    }
    ~SecondDriveLetter() {
        if (link.empty() || !ZORTest::startUnixProcess({"/bin/rm", "-f", link}))
            return;
        waitUntil([&] { return ::GetFileAttributesA(root.c_str()) == INVALID_FILE_ATTRIBUTES; });
    }
    SecondDriveLetter(const SecondDriveLetter&) = delete;
    SecondDriveLetter& operator=(const SecondDriveLetter&) = delete;

    bool isMapped() const { return mapped; }
    // "Y:\" (the directory itself).
    const std::string& path() const { return root; }

private:
    // The path by which this process's Wine names the opened directory.
    static std::string finalPath(const std::string& path) {
        ZORFileHandle handle(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
        char text[MAX_PATH + 8] = {0};
        if (!handle.isValid() ||
            ::GetFinalPathNameByHandleA(handle.get(), text, sizeof text, 0) >= sizeof text)
            return "";
        return text;
    }

    std::string root;
    std::string link;  // Unix path
    bool mapped = false;
};

// The host application opened twice, once through a drive letter mapped to
// its directory (a subst or network drive on Windows): the same load as the
// two-process row. Both processes must take one lock of the directory, so
// neither lists the files that the other is sending.
TEST_F(OwnershipRow, OneDirectoryUnderTwoSpellings) {
    const SecondDriveLetter drive(dir.unixPath());
    ASSERT_TRUE(drive.isMapped()) << drive.path();
    twoProcessesReportAndSync(drive.path(), "one directory under two spellings");
}

}  // namespace
