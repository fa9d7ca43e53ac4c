// Owner of one Win32 kernel handle that is released with CloseHandle.
//
// Both null and INVALID_HANDLE_VALUE count as "no handle" (CreateEvent and
// CreateThread report failure with null, CreateFile with INVALID_HANDLE_VALUE),
// so the result of either kind of call can be stored directly. Handles that
// need another release call (FindFirstFile, registry keys, WinHTTP handles)
// do not belong in this type.
#ifndef ZOR_FOUNDATION_ZORWINHANDLE_H
#define ZOR_FOUNDATION_ZORWINHANDLE_H

#include <windows.h>

class ZORWinHandle {
public:
    ZORWinHandle() noexcept : m_handle(nullptr) {}
    explicit ZORWinHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~ZORWinHandle() { reset(); }

    ZORWinHandle(const ZORWinHandle&) = delete;
    ZORWinHandle& operator=(const ZORWinHandle&) = delete;

    ZORWinHandle(ZORWinHandle&& other) noexcept : m_handle(other.release()) {}
    ZORWinHandle& operator=(ZORWinHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    // The handle, still owned by this object (null or INVALID_HANDLE_VALUE
    // when there is none).
    HANDLE get() const noexcept { return m_handle; }

    bool isValid() const noexcept {
        return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE;
    }
    explicit operator bool() const noexcept { return isValid(); }

    // Gives up ownership without closing; the caller now owns the handle.
    HANDLE release() noexcept {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

    // Closes the current handle (if any) and takes ownership of the new one.
    void reset(HANDLE handle = nullptr) noexcept {
        if (handle == m_handle) {
            return;
        }
        if (isValid()) {
            ::CloseHandle(m_handle);
        }
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

#endif
