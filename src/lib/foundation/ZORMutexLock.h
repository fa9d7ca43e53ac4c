// Holds a ZORMutex for the length of a scope.
#ifndef ZOR_FOUNDATION_ZORMUTEXLOCK_H
#define ZOR_FOUNDATION_ZORMUTEXLOCK_H

#include <memory>

#include "foundation/ZORMutex.h"

class ZORMutexLock {
public:
    // Locks the mutex; an exception from lock() leaves the constructor and
    // nothing is unlocked later.
    explicit ZORMutexLock(ZORMutex* mutex);
    // The same for a mutex that its component owns.
    explicit ZORMutexLock(const std::unique_ptr<ZORMutex>& mutex) : ZORMutexLock(mutex.get()) {}
    // Unlocks the mutex and swallows whatever unlock() throws, so it is safe
    // while another exception is passing.
    ~ZORMutexLock();

    ZORMutexLock(const ZORMutexLock&) = delete;
    ZORMutexLock& operator=(const ZORMutexLock&) = delete;

private:
    ZORMutex* m_mutex;
};

#endif
