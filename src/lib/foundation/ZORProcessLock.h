// A lock that every process of the machine sees: one or more named kernel
// mutexes, opened only while they are held, so each object goes with its
// last holder. A process that dies holding one leaves it abandoned, and the
// next one to wait takes it over: a dead holder never blocks the others.
//
// A lock of several names takes their mutexes one after the other, in the
// order given, and lets go of them in the reverse order. Locks that share
// names must take the shared ones in one order, or two holders could each
// wait for what the other holds: whoever gives a lock several names says
// why they cannot meet in another order.
//
// The names may be fixed, or taken anew each time the lock is acquired (for a
// lock named after something that can change under the same path, such as a
// directory's identity): a lock is always the kernel objects of the names it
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
#include <vector>

#include "foundation/ZORUniqueHandle.h"

class ZORProcessLock {
public:
    // name: a kernel object name (no backslash but after "Global" or "Local").
    explicit ZORProcessLock(const std::string& name);
    // namesNow answers the names of the moment, in the order they are taken
    // (at least one, none twice); asked once by every acquire that does not
    // find the lock held already. It must not throw.
    explicit ZORProcessLock(std::function<std::vector<std::string>()> namesNow);
    // Releases the lock when this thread still holds it.
    ~ZORProcessLock();
    ZORProcessLock(const ZORProcessLock&) = delete;
    ZORProcessLock& operator=(const ZORProcessLock&) = delete;

    // Waits until the calling thread holds every mutex of the lock: true
    // then (at once when it already does). False once limitMs milliseconds
    // have passed or keepWaiting, asked every few milliseconds, answered
    // false; the limit and the question cover all the mutexes together, and
    // those already taken are let go again, so a false answer leaves nothing
    // held.
    bool acquire(std::uint32_t limitMs, const std::function<bool()>& keepWaiting);
    // Nothing happens when the lock is not held.
    void release();
    bool isHeld() const { return held; }

private:
    const std::function<std::vector<std::string>()> namesNow;
    std::vector<std::string> names;        // those of the current or last acquisition
    std::vector<ZORKernelHandle> mutexes;  // those held, in the order taken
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
