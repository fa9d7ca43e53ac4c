// Holds the SDK API lock for one public operation, and the event gate beside
// it.
//
// A host's message handler runs on the HailNote thread and may call back
// into its instance. Meanwhile another host thread may hold the API lock
// while it stops the instance, and that stop waits for the pending handler
// call to return: waiting for the lock there would never end. So on a thread
// inside a call of the instance's handler the lock is only tried, again and
// again, and the attempt is given up once the instance is stopping, stopped
// or unusable (acquired() is then false). Everywhere else it is waited for.
//
// The event gate lets the host's event calls run side by side without the
// API lock. An event call passes it shared; every operation that takes the
// API lock closes the gate first and waits until the event calls inside have
// left, and opens it again after it gave the lock back. An event call that
// finds the gate closed takes the API lock like any other operation (without
// closing the gate), so it waits for the closing operation to end. Inside
// the gate an event call never blocks, so a closer's wait is short.
#ifndef ZOR_CORE_SDK_ZORSDKAPILOCK_H
#define ZOR_CORE_SDK_ZORSDKAPILOCK_H

#include <atomic>
#include <cstddef>
#include <cstdint>

class ZORMutex;
class ZORHailNoteManager;

namespace ZORInternal {

class ZORSDKEventGate {
public:
    ZORSDKEventGate();
    ZORSDKEventGate(const ZORSDKEventGate&) = delete;
    ZORSDKEventGate& operator=(const ZORSDKEventGate&) = delete;

    // Enters the gate when it is open; false when it is closed (nothing to
    // leave then). Never blocks.
    bool tryEnter() noexcept;
    void leave() noexcept;
    // Closes the gate (closings nest, also across threads) and waits until
    // no event call is inside.
    void close() noexcept;
    void open() noexcept;

    // Scope of one event call inside the gate.
    class Pass {
    public:
        explicit Pass(ZORSDKEventGate& gate_) : gate(gate_), inside(gate_.tryEnter()) {}
        ~Pass() {
            if (inside)
                gate.leave();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        bool entered() const { return inside; }

    private:
        ZORSDKEventGate& gate;
        bool inside;
    };

private:
    // The calls inside are counted per shard of thread ids, each counter on
    // its own cache line, so that event calls on different threads do not
    // contend for one line.
    static const std::size_t kShards = 16;
    struct alignas(64) Counter {
        std::atomic<std::int32_t> inside{0};
    };
    static std::size_t shardOfThisThread() noexcept;

    alignas(64) std::atomic<std::int32_t> closers;
    Counter counters[kShards];
};

class ZORSDKApiLock {
public:
    // state is the SDK object's stored state, read without a lock. With a
    // gate, the gate is closed before the lock is taken and opened after it
    // was given back (also when the lock was refused).
    ZORSDKApiLock(ZORMutex* apiLock, ZORHailNoteManager* hailNoteManager,
                  const std::atomic<std::int32_t>& state, ZORSDKEventGate* gate = nullptr);
    ~ZORSDKApiLock();
    ZORSDKApiLock(const ZORSDKApiLock&) = delete;
    ZORSDKApiLock& operator=(const ZORSDKApiLock&) = delete;

    bool acquired() const { return held; }
    // What an operation answers when the lock was not acquired: -999 for an
    // unusable instance, -213 for one that is stopping or stopped.
    int refusal() const { return refusalCode; }

private:
    ZORMutex* lock;
    ZORSDKEventGate* closedGate;
    bool held;
    int refusalCode;
};

}  // namespace ZORInternal

#endif
