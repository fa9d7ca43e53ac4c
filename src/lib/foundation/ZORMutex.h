// A named, owner-checked mutex.
//
// Re-entrant mutexes serve as the components' API locks; every mutex that a
// condition variable waits on is non-re-entrant (a state lock). Misuse throws
// ZORConcurrencyException: the owner locking a non-re-entrant mutex again, or
// a thread that does not hold the mutex unlocking it.
#ifndef ZOR_FOUNDATION_ZORMUTEX_H
#define ZOR_FOUNDATION_ZORMUTEX_H

class ZORMutex {
public:
    virtual ~ZORMutex() {}

    // Blocks until the calling thread holds the mutex.
    virtual void lock() = 0;
    // Never blocks: true when the calling thread now holds the mutex. The
    // owner of a non-re-entrant mutex gets false.
    virtual bool tryLock() = 0;
    // Releases one lock of the calling thread.
    virtual void unlock() = 0;
    virtual bool isReentrant() const = 0;
};

#endif
