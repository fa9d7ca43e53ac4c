/*
 * Makes a uniquely named directory below the temporary directory, lists its plain files and
 * deletes the whole tree again. The constructor either leaves dir naming a directory it has just
 * created or throws, so the destructor never runs on a name that was not made. Deletion ignores
 * failed calls, so a file still held open can leave part of the tree behind.
 */
#include "support/ZORTestDir.h"

#include <windows.h>

#include <stdexcept>

#include "foundation/ZORStringUtil.h"

namespace ZORTest {

TempDir::TempDir() {
    char base[MAX_PATH + 1] = {0};
    const DWORD length = ::GetTempPathA(MAX_PATH, base);
    // A length of 0 means failure and one beyond the buffer means the path did not fit; both give
    // an empty root.
    std::string root(base, length < sizeof(base) ? length : 0);
    if (!root.empty() && root.back() == '\\')
        root.pop_back();
    for (int attempt = 0; attempt < 5; ++attempt) {
        dir = root + "\\zortest_" + ZORStringUtil::newUuidHex();
        if (::CreateDirectoryA(dir.c_str(), nullptr))
            return;
    }
    throw std::runtime_error("cannot create a temporary directory below '" + root + "'");
}

TempDir::~TempDir() {
    removeTree(dir);
}

std::vector<std::string> TempDir::names() const {
    std::vector<std::string> out;
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((dir + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return out;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            out.push_back(entry.cFileName);
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return out;
}

// Works from the leaves up, since RemoveDirectoryA takes only empty directories. Read-only files
// get normal attributes first because DeleteFileA refuses them.
void TempDir::removeTree(const std::string& path) {
    WIN32_FIND_DATAA entry;
    HANDLE search = ::FindFirstFileA((path + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            // Following ".." would climb out and delete the parent's contents.
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                ::SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileA(child.c_str());
            }
        } while (::FindNextFileA(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryA(path.c_str());
}

}  // namespace ZORTest
