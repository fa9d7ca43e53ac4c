/*
 * Launches Unix programs through CreateProcess and follows them by files and signals, because no
 * process handle is kept. startUnixProcess() returns once the program is launched; callers then
 * poll with waitForFile() or waitForFileGone() and may stop it with signalUnixProcess(), which
 * launches /bin/kill the same way. The file functions take Unix paths and convert them just before
 * each Win32 call. UnixTempDir supplies the directory where such programs leave their files.
 */
#include "support/ZORHostProcess.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>

namespace ZORTest {
namespace {

// Owns a kernel handle (INVALID_HANDLE_VALUE and null both mean none).
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE h) : h_(h) {}
    ~OwnedHandle() {
        if (valid())
            ::CloseHandle(h_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, while an absent process or thread
    // handle is null.
    bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// Owns a FindFirstFileA search.
class OwnedFind {
public:
    explicit OwnedFind(HANDLE h) : h_(h) {}
    // A search handle has to be closed with FindClose, not CloseHandle, hence a class apart from
    // OwnedHandle.
    ~OwnedFind() {
        if (h_ != INVALID_HANDLE_VALUE)
            ::FindClose(h_);
    }
    OwnedFind(const OwnedFind&) = delete;
    OwnedFind& operator=(const OwnedFind&) = delete;
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

bool fileSize(const std::string& unixPath, long long& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(unixToWindowsPath(unixPath).c_str(), GetFileExInfoStandard, &data))
        return false;
    // Joins two 32-bit halves: high 1 and low 5 give 4294967301.
    size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// Removes a directory (Windows path) with everything below it.
void removeTree(const std::string& windowsDir) {
    WIN32_FIND_DATAA found;
    OwnedFind find(::FindFirstFileA((windowsDir + "\\*").c_str(), &found));
    if (find.valid()) {
        do {
            // Skipping "." and ".." keeps the recursion from entering the same directory again or
            // climbing out of it. Entries go first because RemoveDirectoryA takes empty
            // directories only.
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = windowsDir + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                ::DeleteFileA(path.c_str());
        } while (::FindNextFileA(find.get(), &found));
    }
    ::RemoveDirectoryA(windowsDir.c_str());
}

}  // namespace

// Expects an absolute path: "a/b" would become "Z:a\b", which Windows reads relative to the
// current directory of Z:.
std::string unixToWindowsPath(const std::string& unixPath) {
    std::string out = "Z:";
    for (char c : unixPath)
        out += (c == '/') ? '\\' : c;
    return out;
}

std::string windowsToUnixPath(const std::string& windowsPath) {
    // "Z:\tmp\a" gives "/tmp/a", and a bare "Z:" gives "/".
    if (windowsPath.size() >= 2 && (windowsPath[0] == 'Z' || windowsPath[0] == 'z') &&
        windowsPath[1] == ':') {
        std::string out;
        for (size_t i = 2; i < windowsPath.size(); ++i)
            out += (windowsPath[i] == '\\') ? '/' : windowsPath[i];
        return out.empty() ? "/" : out;
    }
    // Wine's own mapping of the other drives (absent on Windows itself).
    using UnixNameFn = char*(CDECL*)(LPCWSTR);
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    auto toUnix = kernel ? reinterpret_cast<UnixNameFn>(reinterpret_cast<void*>(
                               ::GetProcAddress(kernel, "wine_get_unix_file_name")))
                         : nullptr;
    if (toUnix == nullptr)
        return "";
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unixName = toUnix(wide.c_str());
    if (unixName == nullptr)
        return "";
    // Copied first, because the returned buffer belongs to the caller and is freed next.
    std::string out = unixName;
    ::HeapFree(::GetProcessHeap(), 0, unixName);
    return out;
}

std::string quoteArgument(const std::string& argument) {
    // An empty argument needs quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');  // they stand before the closing quote
    out += '"';
    return out;
}

std::string environmentValue(const char* name) {
    // The size includes the terminating null, the second result does not: "abc" gives 4, then 3. A
    // value that grew in between yields "".
    DWORD needed = ::GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0)
        return "";
    std::string value(needed, '\0');
    DWORD got = ::GetEnvironmentVariableA(name, &value[0], needed);
    value.resize(got < needed ? got : 0);
    return value;
}

bool startUnixProcess(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty()) {
        if (error)
            *error = "no program";
        return false;
    }
    std::string commandLine = quoteArgument(unixToWindowsPath(argv[0]));
    for (size_t i = 1; i < argv.size(); ++i)
        commandLine += " " + quoteArgument(argv[i]);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // With no application name, the first token of the command line names the program. The null
    // environment lets it inherit the test's.
    if (!::CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        if (error)
            *error =
                "CreateProcess failed (" + std::to_string(::GetLastError()) + "): " + commandLine;
        return false;
    }
    // Closing both handles does not end the process.
    OwnedHandle process(info.hProcess);
    OwnedHandle thread(info.hThread);
    return true;
}

bool waitForFile(const std::string& unixPath, unsigned timeoutMs) {
    ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        long long size = 0;
        // An empty file may just have been created, so waiting goes on until it has content.
        if (fileSize(unixPath, size) && size > 0)
            return true;
        // Checked after the look at the file, so a timeout of 0 still looks once.
        if (::GetTickCount64() >= deadline)
            return false;
        ::Sleep(20);
    }
}

bool waitForFileGone(const std::string& unixPath, unsigned timeoutMs) {
    ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        if (::GetFileAttributesA(unixToWindowsPath(unixPath).c_str()) == INVALID_FILE_ATTRIBUTES)
            return true;
        if (::GetTickCount64() >= deadline)
            return false;
        ::Sleep(20);
    }
}

bool readWholeFile(const std::string& unixPath, std::string& content) {
    // Full sharing lets a log be read while its writer has it open. If opening fails, content is
    // left as it was.
    OwnedHandle file(::CreateFileA(unixToWindowsPath(unixPath).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return false;
    content.clear();
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    return true;
}

bool signalUnixProcess(long pid, int signalNumber) {
    // kill gives 0 and negative pids a wider meaning, such as whole process groups.
    if (pid <= 0)
        return false;
    return startUnixProcess({"/bin/kill", "-" + std::to_string(signalNumber), std::to_string(pid)});
}

UnixTempDir::UnixTempDir(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    // CreateDirectoryA fails for an existing name, so success means that this object made the
    // directory. Each attempt takes a new counter value, and the atomic keeps threads from sharing
    // one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = "/tmp/" + prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
                           std::to_string(counter++) + "-" +
                           std::to_string(::GetTickCount64() % 1000000);
        if (::CreateDirectoryA(unixToWindowsPath(path).c_str(), nullptr)) {
            unixPath_ = path;
            return;
        }
    }
    throw std::runtime_error("cannot create a directory below /tmp for " + prefix);
}

// Deletion failures are ignored, so programs using the directory should have ended by now.
UnixTempDir::~UnixTempDir() {
    removeTree(windowsPath());
}

}  // namespace ZORTest
