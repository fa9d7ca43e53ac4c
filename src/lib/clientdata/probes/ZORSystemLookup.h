#ifndef ZOR_SYSTEM_LOOKUP_H
#define ZOR_SYSTEM_LOOKUP_H

// Run-time lookup of optional platform exports, and the loading of a module
// that the probes use themselves.

#include <windows.h>

#include "foundation/ZORUniqueHandle.h"

class ZORSystemLookup {
public:
    // The export of a module already loaded in the process, or null when the
    // module or the export is missing.
    template <typename Fn>
    static Fn find(const wchar_t* module, const char* name) {
        HMODULE handle = GetModuleHandleW(module);
        if (!handle)
            return nullptr;
        FARPROC proc = GetProcAddress(handle, name);
        if (!proc)
            return nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
    }

    // A module the probes load themselves (LoadLibraryExA), released when the
    // owner goes; an empty owner when it cannot be loaded.
    static ZORModule load(const char* name) { return ZORModule(LoadLibraryExA(name, nullptr, 0)); }
};

#endif
