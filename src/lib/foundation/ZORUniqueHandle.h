// One owner template for every kind of platform handle, and a one-line type
// per kind.
//
// A close policy says what "no handle" is and how a handle is released:
//   struct Policy {
//       typedef ... Handle;
//       static Handle invalid() noexcept;            // the value stored when empty
//       static bool isValid(Handle h) noexcept;      // every failure value counts as invalid
//       static void close(Handle h) noexcept;        // called only for valid handles
//   };
// The owner is move-only; openers return it, so a caller never holds a raw
// owning handle.
#ifndef ZOR_FOUNDATION_ZORUNIQUEHANDLE_H
#define ZOR_FOUNDATION_ZORUNIQUEHANDLE_H

#include <windows.h>
#include <oleauto.h>
#include <winhttp.h>

#include <cstdio>

template <typename Policy>
class ZORUniqueHandle {
public:
    typedef typename Policy::Handle Handle;

    ZORUniqueHandle() noexcept : m_handle(Policy::invalid()) {}
    explicit ZORUniqueHandle(Handle handle) noexcept : m_handle(handle) {}
    ~ZORUniqueHandle() { reset(); }

    ZORUniqueHandle(const ZORUniqueHandle&) = delete;
    ZORUniqueHandle& operator=(const ZORUniqueHandle&) = delete;

    ZORUniqueHandle(ZORUniqueHandle&& other) noexcept : m_handle(other.release()) {}
    ZORUniqueHandle& operator=(ZORUniqueHandle&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    // The handle, still owned by this object.
    Handle get() const noexcept { return m_handle; }
    bool isValid() const noexcept { return Policy::isValid(m_handle); }
    explicit operator bool() const noexcept { return isValid(); }
    // Member access for handles that are pointers (COM interfaces); not
    // instantiated for the other kinds.
    Handle operator->() const noexcept { return m_handle; }

    // Gives up ownership without closing; the caller now owns the handle.
    Handle release() noexcept {
        Handle handle = m_handle;
        m_handle = Policy::invalid();
        return handle;
    }

    // Closes the current handle (if any) and takes ownership of the new one.
    void reset(Handle handle = Policy::invalid()) noexcept {
        if (handle == m_handle)
            return;
        if (Policy::isValid(m_handle))
            Policy::close(m_handle);
        m_handle = handle;
    }

    // For out-parameters: closes the current handle and hands out the
    // address of the empty slot.
    Handle* put() noexcept {
        reset();
        return &m_handle;
    }

private:
    Handle m_handle;
};

// Kernel objects released with CloseHandle: events, threads, processes.
// Null and INVALID_HANDLE_VALUE both count as "no handle" (CreateEvent and
// CreateThread fail with null, CreateFile with INVALID_HANDLE_VALUE).
struct ZORKernelHandlePolicy {
    typedef HANDLE Handle;
    static Handle invalid() noexcept { return nullptr; }
    static bool isValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(Handle h) noexcept { ::CloseHandle(h); }
};
typedef ZORUniqueHandle<ZORKernelHandlePolicy> ZORKernelHandle;

// Files opened with CreateFile: INVALID_HANDLE_VALUE when empty.
struct ZORFileHandlePolicy {
    typedef HANDLE Handle;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool isValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(Handle h) noexcept { ::CloseHandle(h); }
};
typedef ZORUniqueHandle<ZORFileHandlePolicy> ZORFileHandle;

// Directory searches of FindFirstFile, released with FindClose.
struct ZORFindHandlePolicy {
    typedef HANDLE Handle;
    static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool isValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void close(Handle h) noexcept { ::FindClose(h); }
};
typedef ZORUniqueHandle<ZORFindHandlePolicy> ZORFindHandle;

// Registry keys opened by us (never the predefined roots).
struct ZORRegKeyPolicy {
    typedef HKEY Handle;
    static Handle invalid() noexcept { return nullptr; }
    static bool isValid(Handle h) noexcept { return h != nullptr; }
    static void close(Handle h) noexcept { ::RegCloseKey(h); }
};
typedef ZORUniqueHandle<ZORRegKeyPolicy> ZORRegKey;

// Modules loaded with LoadLibrary / LoadLibraryEx.
struct ZORModulePolicy {
    typedef HMODULE Handle;
    static Handle invalid() noexcept { return nullptr; }
    static bool isValid(Handle h) noexcept { return h != nullptr; }
    static void close(Handle h) noexcept { ::FreeLibrary(h); }
};
typedef ZORUniqueHandle<ZORModulePolicy> ZORModule;

// WinHTTP session, connection and request handles. Closing a session or
// connection handle does not close the handles opened from it: owners are
// declared so that requests go first, then connections, then sessions.
struct ZORWinHttpHandlePolicy {
    typedef HINTERNET Handle;
    static Handle invalid() noexcept { return nullptr; }
    static bool isValid(Handle h) noexcept { return h != nullptr; }
    static void close(Handle h) noexcept { ::WinHttpCloseHandle(h); }
};
typedef ZORUniqueHandle<ZORWinHttpHandlePolicy> ZORWinHttpHandle;

// COM interface pointers, released with Release.
template <typename T>
struct ZORComPtrPolicy {
    typedef T* Handle;
    static Handle invalid() noexcept { return nullptr; }
    static bool isValid(Handle h) noexcept { return h != nullptr; }
    static void close(Handle h) noexcept { h->Release(); }
};
template <typename T>
using ZORComPointer = ZORUniqueHandle<ZORComPtrPolicy<T>>;

// Texts allocated with SysAllocString, freed with SysFreeString.
struct ZORBstrPolicy {
    typedef BSTR Handle;
    static Handle invalid() noexcept { return nullptr; }
    static bool isValid(Handle h) noexcept { return h != nullptr; }
    static void close(Handle h) noexcept { ::SysFreeString(h); }
};
typedef ZORUniqueHandle<ZORBstrPolicy> ZORBstr;

// C runtime streams of fopen. A stream whose close result matters is closed
// with fclose(file.release()).
struct ZORStdioFilePolicy {
    typedef FILE* Handle;
    static Handle invalid() noexcept { return nullptr; }
    static bool isValid(Handle h) noexcept { return h != nullptr; }
    static void close(Handle h) noexcept { std::fclose(h); }
};
typedef ZORUniqueHandle<ZORStdioFilePolicy> ZORStdioFile;

#endif
