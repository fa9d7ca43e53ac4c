// A lock that every process of the machine sees: a named kernel mutex,
// opened only while it is held, so the object goes with its last holder. A
// process that dies holding it leaves it abandoned, and the next one to wait
// takes it over: a dead holder never blocks the others.
//
// The name may be fixed, or taken anew each time the lock is acquired (for a
// lock named after something that can change under the same path, such as a
// directory's identity): a lock is always the kernel object of the name it
// had when it was taken.
//
// Thread contract: the thread that acquired the lock releases it (a mutex
// belongs to a thread); one object is used by one thread at a time. The name
// function runs on the acquiring thread, before the wait. No other lock of
// the library is taken inside; waiting for it is bounded.
#ifndef ZOR_FOUNDATION_ZORPROCESSLOCK_H
#define ZOR_FOUNDATION_ZORPROCESSLOCK_H

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ZORUniqueHandle.h"

class ZORProcessLock {
public:
    // name: a kernel object name (no backslash but after "Global" or "Local").
    explicit ZORProcessLock(const std::string& name);
    // nameNow answers the name of the moment; asked once by every acquire
    // that does not find the lock held already. It must not throw.
    explicit ZORProcessLock(std::function<std::string()> nameNow);
    // Releases the lock when this thread still holds it.
    ~ZORProcessLock();
    ZORProcessLock(const ZORProcessLock&) = delete;
    ZORProcessLock& operator=(const ZORProcessLock&) = delete;

    // Waits until the calling thread holds the lock: true then (at once when
    // it already does). False once limitMs milliseconds have passed or
    // keepWaiting, asked every few milliseconds, answered false.
    bool acquire(std::uint32_t limitMs, const std::function<bool()>& keepWaiting);
    // Nothing happens when the lock is not held.
    void release();
    bool isHeld() const { return held; }

private:
    const std::function<std::string()> nameNow;
    std::string name;       // the name of the current or last acquisition
    ZORKernelHandle mutex;  // open while held
    bool held;
};

// Releases the lock at the end of a scope, whoever took it inside (a held
// lock is released on every way out, also by an exception).
class ZORProcessLockRelease {
public:
    explicit ZORProcessLockRelease(ZORProcessLock& lock_) : lock(lock_) {}
    ~ZORProcessLockRelease() { lock.release(); }
    ZORProcessLockRelease(const ZORProcessLockRelease&) = delete;
    ZORProcessLockRelease& operator=(const ZORProcessLockRelease&) = delete;

private:
    ZORProcessLock& lock;
};

#endif
