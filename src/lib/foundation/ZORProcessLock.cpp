#include "foundation/ZORProcessLock.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace {
// How long one wait lasts before the caller's condition is asked again.
const DWORD kSliceMs = 20;

// Waits for the mutex of one name until limitMs milliseconds after begin
// have passed or keepWaiting answers false; the mutex, held by the calling
// thread, when it was had, and no handle otherwise.
ZORKernelHandle takeMutex(const std::string& name, ULONGLONG begin, std::uint32_t limitMs,
                          const std::function<bool()>& keepWaiting) {
    ZORKernelHandle mutex;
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
            if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
                return mutex;
            if (result == WAIT_FAILED)
                ::Sleep(slice);
        } else {
            ::Sleep(slice);
        }
        if (::GetTickCount64() - begin >= limitMs || (keepWaiting && !keepWaiting()))
            return ZORKernelHandle();
    }
}
}  // namespace

ZORProcessLock::ZORProcessLock(const std::string& name_) : names(1, name_), held(false) {}

ZORProcessLock::ZORProcessLock(std::function<std::vector<std::string>()> namesNow_)
    : namesNow(std::move(namesNow_)), held(false) {}

ZORProcessLock::~ZORProcessLock() {
    release();
}

bool ZORProcessLock::acquire(std::uint32_t limitMs, const std::function<bool()>& keepWaiting) {
    if (held)
        return true;
    // One set of names for the whole wait: the mutexes opened under them are
    // waited on.
    if (namesNow)
        names = namesNow();
    if (names.empty())
        return false;
    mutexes.reserve(names.size());
    const ULONGLONG begin = ::GetTickCount64();
    for (const std::string& name : names) {
        ZORKernelHandle mutex = takeMutex(name, begin, limitMs, keepWaiting);
        if (!mutex) {
            // Not had in time: what was taken goes back, and the wait ends
            // as a timed-out one.
            release();
            return false;
        }
        mutexes.push_back(std::move(mutex));
    }
    held = true;
    return true;
}

void ZORProcessLock::release() {
    // In the reverse order of taking.
    for (auto mutex = mutexes.rbegin(); mutex != mutexes.rend(); ++mutex)
        ::ReleaseMutex(mutex->get());
    mutexes.clear();
    held = false;
}
