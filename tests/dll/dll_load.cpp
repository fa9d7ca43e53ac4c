// zorsdk.dll loaded at run time: every export resolves by its plain name,
// the DLL imports only Windows system DLLs, and loading and unloading it many
// times leaks no handles and no thread-local-storage indexes.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kExports[] = {
    "zorCreateInstance",
    "zorCreateInstanceShimToShim",
    "zorDestroyInstance",
    "zorCreateConfig",
    "zorGetSDKVersion",
    "zorGetState",
    "zorGetClientID",
    "zorSetProxy",
    "zorSetHailNoteOnAutoSync",
    "zorSetProductData",
    "zorSetProductEdition",
    "zorSetProductLanguage",
    "zorSetProductVersion",
    "zorSetProductBuildNumber",
    "zorSetCustomProperty",
    "zorSetHailNoteHandler",
    "zorStartSDK",
    "zorStopSDK",
    "zorSync",
    "zorStartSession",
    "zorStopSession",
    "zorTrackException",
    "zorTrackEvent",
    "zorTrackEventNumeric",
    "zorTrackEventText",
    "zorTrackEventCustom",
    "zorTestConnection",
    "zorOptOut",
    "zorCheckForHailNote",
    "zorCheckForHailNoteOfType",
    "zorFree",
};

std::wstring dllPath() {
    wchar_t exe[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"zorsdk.dll";
}

// Owns one loaded module.
class LoadedLibrary {
public:
    LoadedLibrary() : module(LoadLibraryW(dllPath().c_str())) {}
    ~LoadedLibrary() {
        if (module != nullptr)
            FreeLibrary(module);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    HMODULE get() const { return module; }

    template <typename F>
    F function(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }

private:
    HMODULE module;
};

typedef void* (*CreateFn)(unsigned char);
typedef int (*HandleFn)(void*);
typedef int (*TextFn)(void*, char**);
typedef void (*FreeFn)(void*);

TEST(DllExports, EveryFunctionResolvesByItsPlainName) {
    LoadedLibrary dll;
    ASSERT_NE(nullptr, dll.get()) << GetLastError();
    EXPECT_EQ(31u, sizeof(kExports) / sizeof(kExports[0]));
    for (const char* name : kExports)
        EXPECT_NE(nullptr, reinterpret_cast<void*>(GetProcAddress(dll.get(), name))) << name;

    // A round trip through the resolved functions.
    const CreateFn create = dll.function<CreateFn>("zorCreateInstance");
    const HandleFn state = dll.function<HandleFn>("zorGetState");
    const TextFn version = dll.function<TextFn>("zorGetSDKVersion");
    const FreeFn release = dll.function<FreeFn>("zorFree");
    const HandleFn destroy = dll.function<HandleFn>("zorDestroyInstance");
    void* handle = create(2);  // any non-zero byte is true
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(0, state(handle));
    char* text = nullptr;
    ASSERT_EQ(0, version(handle, &text));
    EXPECT_STREQ("Morvexa Telvane SDK version 5.4.0 for Windows/C", text);
    release(text);
    EXPECT_EQ(0, destroy(handle));
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The names in the import directory of a loaded module.
std::vector<std::string> importedDlls(HMODULE module) {
    const BYTE* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS64* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::vector<std::string> names;
    if (directory.VirtualAddress == 0)
        return names;
    const IMAGE_IMPORT_DESCRIPTOR* entry =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; entry->Name != 0; ++entry)
        names.push_back(reinterpret_cast<const char*>(base + entry->Name));
    return names;
}

TEST(DllImports, OnlyWindowsSystemDlls) {
    LoadedLibrary dll;
    ASSERT_NE(nullptr, dll.get());
    // The GCC runtime and winpthreads are linked in statically; nothing else
    // may have to ship beside the DLL.
    const std::set<std::string> system = {
        "kernel32.dll", "msvcrt.dll",   "advapi32.dll", "user32.dll",   "gdi32.dll",
        "shell32.dll",  "shlwapi.dll",  "ole32.dll",    "oleaut32.dll", "rpcrt4.dll",
        "winhttp.dll",  "iphlpapi.dll", "powrprof.dll", "bcrypt.dll",   "ntdll.dll"};
    const std::vector<std::string> imports = importedDlls(dll.get());
    EXPECT_FALSE(imports.empty());
    for (const std::string& name : imports)
        EXPECT_EQ(1u, system.count(lowerCase(name))) << name << " is not a system DLL";
}

// The index that the next TlsAlloc hands out: it grows when indexes leak.
DWORD nextTlsIndex() {
    const DWORD index = TlsAlloc();
    TlsFree(index);
    return index;
}

// A measure of the open handles that grows when handles leak: the process's
// handle count where the system reports one, else (Wine answers 0) the value
// of a fresh handle, since Wine hands out the lowest free handle value.
std::uintptr_t handleMeasure() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
        return count;
    HANDLE probe = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(probe);
    return reinterpret_cast<std::uintptr_t>(probe) / 4;
}

void loadCreateDestroyUnload() {
    LoadedLibrary dll;
    ASSERT_NE(nullptr, dll.get());
    void* handle = dll.function<CreateFn>("zorCreateInstance")(0);
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(0, dll.function<HandleFn>("zorGetState")(handle));
    ASSERT_EQ(0, dll.function<HandleFn>("zorDestroyInstance")(handle));
}

TEST(DllLoading, ThousandLoadsLeakNoHandlesAndNoTlsIndexes) {
    // The system DLLs that zorsdk.dll imports stay loaded, as they are in a
    // real host: each cycle then maps and releases zorsdk.dll alone, and what
    // is measured is what it leaves behind.
    std::vector<HMODULE> systemDlls;
    {
        LoadedLibrary first;
        ASSERT_NE(nullptr, first.get());
        for (const std::string& name : importedDlls(first.get()))
            systemDlls.push_back(LoadLibraryA(name.c_str()));
    }
    for (int i = 0; i < 5; ++i)
        loadCreateDestroyUnload();  // settles whatever the loader keeps once
    const std::uintptr_t handlesBefore = handleMeasure();
    const DWORD tlsBefore = nextTlsIndex();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) {
        loadCreateDestroyUnload();
        if (HasFatalFailure())
            return;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(nullptr, GetModuleHandleW(L"zorsdk.dll")) << "the DLL stays loaded";
    EXPECT_LE(handleMeasure(), handlesBefore + 2);
    EXPECT_EQ(tlsBefore, nextTlsIndex());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count(), 20);
    for (HMODULE module : systemDlls)
        if (module != nullptr)
            FreeLibrary(module);
}

}  // namespace
