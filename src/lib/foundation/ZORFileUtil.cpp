#include "foundation/ZORFileUtil.h"

#include "foundation/ZORFileText.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeSpecVO.h"
#include "foundation/ZORUniqueHandle.h"

#include <windows.h>
#include <shlwapi.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// The age and touch helpers only read or set a file time. They share the file
// with everyone: a log file is appended to by its writer (possibly in another
// process of the same product) while others list and age it, and an exclusive
// open here would make that append fail and its batch be lost.
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens a C runtime stream; an empty owner when it cannot be opened.
ZORStdioFile openStream(const std::string& path, const char* mode) {
    return ZORStdioFile(std::fopen(path.c_str(), mode));
}

// Closes the stream; true when it was open and closed cleanly.
bool closeStream(ZORStdioFile& file) {
    FILE* stream = file.release();
    return stream != nullptr && std::fclose(stream) == 0;
}

// A path the file calls can take as given: a NUL byte inside would silently
// make them address a different, shorter path, and a path over the limit
// works in some calls and not in others.
bool usablePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos &&
           ZORFileText::fitsPathLimit(path);
}

// 100-ns units from 1601-01-01 to 1970-01-01.
const unsigned long long EPOCH_OFFSET_100NS = 116444736000000000ULL;

}  // namespace

std::string ZORFileUtil::pathSeparator() {
    return "\\";
}

std::string ZORFileUtil::getCurrentDirectory() {
    try {
        char buffer[256] = {0};
        const DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
        if (length == 0 || length >= sizeof(buffer))
            return std::string();
        return std::string(buffer, length);
    } catch (...) {
        return std::string();
    }
}

std::string ZORFileUtil::expandEnvironmentVariables(const std::string& text) {
    try {
        return ZORFileText::expandEnvironmentVariables(text, [](const std::string& name) {
            return ZORStringUtil::getEnvironmentVariable(name);
        });
    } catch (...) {
        return std::string();
    }
}

std::string ZORFileUtil::splitEnvironmentReference(const std::string& text, std::string& rest) {
    try {
        return ZORFileText::splitEnvironmentReference(text, rest);
    } catch (...) {
        rest.clear();
        return std::string();
    }
}

std::string ZORFileUtil::normalizePath(const std::string& path) {
    try {
        if (path.find('\0') != std::string::npos)
            return std::string();
        return ZORFileText::normalizePath(path, getCurrentDirectory());
    } catch (...) {
        return std::string();
    }
}

bool ZORFileUtil::isFile(const std::string& path) {
    if (!usablePath(path) || !PathFileExistsA(path.c_str()))
        return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ZORFileUtil::isDirectory(const std::string& path) {
    if (!usablePath(path) || !PathFileExistsA(path.c_str()))
        return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

unsigned long long ZORFileUtil::getFileSize(const std::string& path) {
    if (!isFile(path))
        return 0;
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0 || status.st_size < 0)
        return 0;
    return static_cast<unsigned long long>(status.st_size);
}

bool ZORFileUtil::isDirectoryWritable(const std::string& directory) {
    try {
        if (!usablePath(directory))
            return false;
        const std::string probeName = "zorv5test_" + ZORStringUtil::newUuidHex() + ".txt";
        if (!ZORStringUtil::isValidFileNameComponent(probeName))
            return false;
        const std::string probe = ZORFileText::joinPath(directory, probeName);

        if (isFile(probe)) {
            // A leftover of the same name (practically impossible with a
            // fresh UUID): removing it proves the directory writable too.
            return std::remove(probe.c_str()) == 0 || !isFile(probe);
        }
        {
            ZORFileHandle handle(CreateFileA(probe.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
            // Any failure, "file exists" included, proves nothing: no handle
            // was opened and nothing is closed.
            if (!handle.isValid())
                return false;
        }
        if (isFile(probe))
            std::remove(probe.c_str());
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> ZORFileUtil::listFiles(const std::string& directory) {
    std::vector<std::string> names;
    try {
        if (!usablePath(directory))
            return names;
        const std::string pattern = directory + "\\*";
        WIN32_FIND_DATAA entry;
        ZORFindHandle search(FindFirstFileA(pattern.c_str(), &entry));
        if (!search)
            return names;
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                names.push_back(entry.cFileName);
        } while (FindNextFileA(search.get(), &entry));
    } catch (...) {
        names.clear();
    }
    return names;
}

bool ZORFileUtil::renameInDirectory(const std::string& directory, const std::string& oldName,
                                    const std::string& newName) {
    try {
        if (!usablePath(directory))
            return false;
        // The names must stay inside the directory: one component each.
        if (!ZORStringUtil::isValidFileNameComponent(oldName) ||
            !ZORStringUtil::isValidFileNameComponent(newName))
            return false;
        const std::string oldPath = ZORFileText::joinPath(directory, oldName);
        if (!isFile(oldPath))
            return false;
        const std::string newPath = ZORFileText::joinPath(directory, newName);
        if (!ZORFileText::fitsPathLimit(newPath))
            return false;
        // The C runtime's rename never replaces an existing file.
        return std::rename(oldPath.c_str(), newPath.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

std::string ZORFileUtil::readFile(const std::string& path) {
    std::string content;
    readFile(path, content);
    return content;
}

bool ZORFileUtil::readFile(const std::string& path, std::string& content) {
    content.clear();
    try {
        if (!usablePath(path))
            return false;
        // Binary read: text mode would stop at a Ctrl-Z byte and lose the
        // rest of the file. Line ends are converted as text mode would.
        ZORStdioFile file = openStream(path, "rb");
        if (file.get() == nullptr)
            return false;
        std::string raw;
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0)
            raw.append(buffer, got);
        if (std::ferror(file.get()))
            return false;
        closeStream(file);
        content = ZORFileText::crlfToLf(raw);
        return true;
    } catch (...) {
        content.clear();
        return false;
    }
}

bool ZORFileUtil::writeFile(const std::string& path, const std::string& text, bool append) {
    try {
        if (!usablePath(path))
            return false;
        ZORStdioFile file = openStream(path, append ? "a" : "w");
        if (file.get() == nullptr)
            return false;
        const bool written =
            text.empty() || std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
        const bool clean = written && std::fflush(file.get()) == 0 && !std::ferror(file.get());
        return closeStream(file) && clean;
    } catch (...) {
        return false;
    }
}

ZORFileUtil::CreateOutcome ZORFileUtil::createNewFile(const std::string& path,
                                                      const std::string& text) {
    try {
        if (!usablePath(path))
            return CREATE_FAILED;
        const std::string raw = ZORFileText::lfToCrlf(text);
        bool written = false;
        {
            // Create-new is the one exclusive step: the file belongs to
            // whoever made the name, and an existing one is never opened.
            ZORFileHandle handle(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!handle.isValid()) {
                const DWORD error = GetLastError();
                return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                           ? CREATE_NAME_TAKEN
                           : CREATE_FAILED;
            }
            written = true;
            std::string::size_type done = 0;
            while (written && done < raw.size()) {
                const DWORD chunk = static_cast<DWORD>(
                    std::min<std::string::size_type>(raw.size() - done, 1u << 20));
                DWORD wrote = 0;
                written = WriteFile(handle.get(), raw.data() + done, chunk, &wrote, nullptr) != 0 &&
                          wrote == chunk;
                done += wrote;
            }
        }
        if (written)
            return CREATE_WRITTEN;
        std::remove(path.c_str());
        return CREATE_FAILED;
    } catch (...) {
        return CREATE_FAILED;
    }
}

std::string ZORFileUtil::fileIdentity(const std::string& path) {
    try {
        if (!usablePath(path))
            return "";
        // Reading the attributes needs no other right, and a directory opens
        // only with backup semantics; sharing everything disturbs no one.
        BY_HANDLE_FILE_INFORMATION info;
        {
            ZORFileHandle handle(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            if (!handle.isValid() || !GetFileInformationByHandle(handle.get(), &info))
                return "";
        }
        char text[64];
        std::snprintf(text, sizeof text, "volume %08lX file %08lX%08lX",
                      static_cast<unsigned long>(info.dwVolumeSerialNumber),
                      static_cast<unsigned long>(info.nFileIndexHigh),
                      static_cast<unsigned long>(info.nFileIndexLow));
        return text;
    } catch (...) {
        return "";
    }
}

bool ZORFileUtil::truncateFile(const std::string& path, unsigned long long size) {
    try {
        if (!isFile(path))
            return false;
        if (getFileSize(path) <= size)
            return true;
        ZORFileHandle handle(CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.isValid())
            return false;
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        return SetFilePointerEx(handle.get(), end, nullptr, FILE_BEGIN) != 0 &&
               SetEndOfFile(handle.get()) != 0;
    } catch (...) {
        return false;
    }
}

unsigned int ZORFileUtil::secondsSinceLastWrite(const std::string& path) {
    try {
        if (!isFile(path))
            return 0;
        FILETIME lastWrite;
        {
            ZORFileHandle handle(CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!handle.isValid())
                return 0;
            if (!GetFileTime(handle.get(), nullptr, nullptr, &lastWrite))
                return 0;
        }
        const unsigned long long ticks =
            (static_cast<unsigned long long>(lastWrite.dwHighDateTime) << 32) |
            lastWrite.dwLowDateTime;
        // Before 1970 counts as 0; beyond the 32-bit range as the largest
        // second, which is never in the past.
        unsigned long long written =
            ticks < EPOCH_OFFSET_100NS ? 0 : (ticks - EPOCH_OFFSET_100NS) / 10000000ULL;
        if (written > std::numeric_limits<unsigned int>::max())
            written = std::numeric_limits<unsigned int>::max();
        const unsigned int now = ZORTimeSpecVO::now().seconds;
        const unsigned int writtenSeconds = static_cast<unsigned int>(written);
        return now > writtenSeconds ? now - writtenSeconds : 0;
    } catch (...) {
        return 0;
    }
}

bool ZORFileUtil::touchFile(const std::string& path) {
    try {
        if (!isFile(path))
            return false;
        ZORFileHandle handle(CreateFileA(path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!handle.isValid())
            return false;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        return SetFileTime(handle.get(), nullptr, nullptr, &now) != 0;
    } catch (...) {
        return false;
    }
}
