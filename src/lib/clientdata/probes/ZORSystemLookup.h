#ifndef ZOR_SYSTEM_LOOKUP_H
#define ZOR_SYSTEM_LOOKUP_H

// Run-time lookup of optional platform exports, and an owner for a module
// that the probes load themselves.

#include <windows.h>

class ZORSystemLookup {
public:
    // The export of a module already loaded in the process, or null when the
    // module or the export is missing.
    template <typename Fn>
    static Fn find(const wchar_t* module, const char* name) {
        HMODULE handle = GetModuleHandleW(module);
        if (!handle) return nullptr;
        FARPROC proc = GetProcAddress(handle, name);
        if (!proc) return nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
    }
};

// Owns one module handle from LoadLibraryExA and releases it.
class ZORLoadedModule {
public:
    explicit ZORLoadedModule(const char* name) : module_(LoadLibraryExA(name, nullptr, 0)) {}
    ~ZORLoadedModule() {
        if (module_) FreeLibrary(module_);
    }
    ZORLoadedModule(const ZORLoadedModule&) = delete;
    ZORLoadedModule& operator=(const ZORLoadedModule&) = delete;

    HMODULE get() const { return module_; }
    bool isLoaded() const { return module_ != nullptr; }

private:
    HMODULE module_;
};

#endif
