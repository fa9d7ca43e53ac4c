#include "foundation/ZORProcessLock.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace {
// How long one wait lasts before the caller's condition is asked again.
const DWORD kSliceMs = 20;
}  // namespace

ZORProcessLock::ZORProcessLock(const std::string& name_) : name(name_), held(false) {}

ZORProcessLock::ZORProcessLock(std::function<std::string()> nameNow_)
    : nameNow(std::move(nameNow_)), held(false) {}

ZORProcessLock::~ZORProcessLock() {
    release();
}

bool ZORProcessLock::acquire(std::uint32_t limitMs, const std::function<bool()>& keepWaiting) {
    if (held)
        return true;
    // One name for the whole wait: the mutex opened under it is waited on.
    if (nameNow)
        name = nameNow();
    const ULONGLONG begin = ::GetTickCount64();
    for (;;) {
        if (!mutex) {
            // Fails with access denied while another user's process holds
            // it: that counts as held.
            mutex.reset(::CreateMutexA(nullptr, FALSE, name.c_str()));
        }
        const ULONGLONG elapsed = ::GetTickCount64() - begin;
        const DWORD slice =
            elapsed >= limitMs
                ? 0
                : static_cast<DWORD>(std::min<ULONGLONG>(kSliceMs, limitMs - elapsed));
        if (mutex) {
            const DWORD result = ::WaitForSingleObject(mutex.get(), slice);
            // An abandoned mutex is handed over: its holder died, and what it
            // left undone is done again by the new holder.
            if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
                held = true;
                return true;
            }
            if (result == WAIT_FAILED)
                ::Sleep(slice);
        } else {
            ::Sleep(slice);
        }
        if (::GetTickCount64() - begin >= limitMs || (keepWaiting && !keepWaiting())) {
            mutex.reset();
            return false;
        }
    }
}

void ZORProcessLock::release() {
    if (held) {
        ::ReleaseMutex(mutex.get());
        held = false;
    }
    mutex.reset();
}
