// Holds the SDK API lock for one public operation.
//
// A host's message handler runs on the HailNote thread and may call back
// into its instance. Meanwhile another host thread may hold the API lock
// while it stops the instance, and that stop waits for the pending handler
// call to return: waiting for the lock there would never end. So on a thread
// inside a call of the instance's handler the lock is only tried, again and
// again, and the attempt is given up once the instance is stopping, stopped
// or unusable (acquired() is then false). Everywhere else it is waited for.
#ifndef ZOR_CORE_SDK_ZORSDKAPILOCK_H
#define ZOR_CORE_SDK_ZORSDKAPILOCK_H

#include <atomic>
#include <cstdint>

class ZORMutex;
class ZORHailNoteManager;

namespace ZORInternal {

class ZORSDKApiLock {
public:
    // state is the SDK object's stored state, read without a lock.
    ZORSDKApiLock(ZORMutex* apiLock, ZORHailNoteManager* hailNoteManager,
                  const std::atomic<std::int32_t>& state);
    ~ZORSDKApiLock();
    ZORSDKApiLock(const ZORSDKApiLock&) = delete;
    ZORSDKApiLock& operator=(const ZORSDKApiLock&) = delete;

    bool acquired() const { return held; }
    // What an operation answers when the lock was not acquired: -999 for an
    // unusable instance, -213 for one that is stopping or stopped.
    int refusal() const { return refusalCode; }

private:
    ZORMutex* lock;
    bool held;
    int refusalCode;
};

} // namespace ZORInternal

#endif
