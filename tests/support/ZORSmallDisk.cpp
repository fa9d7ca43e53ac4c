#include "support/ZORSmallDisk.h"

#include <windows.h>

#include <vector>

#include "support/ZORHostProcess.h"
#include "support/ZORWait.h"

namespace ZORTest {

namespace {

bool exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

SmallDisk::SmallDisk(const std::string& windowsDir_, const std::string& unixDir_,
                     unsigned kilobytes)
    : windowsDir(windowsDir_), unixDir(unixDir_) {
    HANDLE file = ::CreateFileA(marker().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    ::CloseHandle(file);
    startUnixProcess({"/bin/mount", "-t", "tmpfs", "-o", "size=" + std::to_string(kilobytes) + "k",
                      "zortest-small-disk", unixDir});
    isMounted = waitUntil([&] { return !exists(marker()); }, 3000);
    if (!isMounted)
        ::DeleteFileA(marker().c_str());
}

SmallDisk::~SmallDisk() {
    if (!isMounted)
        return;
    startUnixProcess({"/bin/umount", unixDir});
    waitUntil([&] { return exists(marker()); }, 5000);
    ::DeleteFileA(marker().c_str());
}

bool SmallDisk::fill() const {
    HANDLE file = ::CreateFileA(filler().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const std::vector<char> block(65536, 'x');
    for (DWORD size = 65536; size > 0; size /= 2) {
        DWORD written = 0;
        while (::WriteFile(file, block.data(), size, &written, nullptr) && written == size) {
        }
    }
    ::CloseHandle(file);
    ULARGE_INTEGER free;
    return ::GetDiskFreeSpaceExA((windowsDir + "\\").c_str(), &free, nullptr, nullptr) &&
           free.QuadPart == 0;
}

bool SmallDisk::makeRoom() const {
    return !exists(filler()) || ::DeleteFileA(filler().c_str()) != FALSE;
}

}  // namespace ZORTest
