// Holds the SDK API lock for one public operation, and the event gate beside
// it.
//
// A host's message handler runs on the HailNote thread and may call back
// into its instance. Meanwhile another host thread may hold the API lock
// while it stops the instance, and that stop waits for the pending handler
// call to return: waiting for the lock there would never end. So on a thread
// inside a handler call the lock is only tried, again and again, and the
// attempt is given up once the instance is stopping, stopped or unusable
// (acquired() is then false). Everywhere else it is waited for.
//
// A handler call of any instance counts, not only one of this instance: a
// handler may call into another instance of the process, whose stop may be
// waiting for a handler that calls back into the first one. Two instances
// stopped at once, each handler calling into the other instance, would
// otherwise wait for each other for ever. The attempt of a handle call is
// also given up once the handler's own instance is stopping: that stop
// waits for the handle call, and must not wait for a request of the other
// instance that holds the lock meanwhile.
//
// Such a handler call still gets the lock in its turn: while it waits, it
// holds the turn lock and is counted in waitingHandlerCalls, and every newer
// caller that is not the lock's holder waits on the turn lock first. So the
// callers already on their way to the lock go ahead of the handler call,
// and the callers that come after it wait behind it, however many there are.
// The lock's holder re-enters at once (a close callback on the stopping
// thread, the exported interface's own hold around an operation).
//
// Lock order and thread contract of the turn lock: it is taken before the
// event gate is closed and before the API lock, never by the API lock's
// holder (which skips it). An ordinary caller holds it only for an instant
// and takes nothing meanwhile. A waiting handler call holds it for the
// length of its wait and meanwhile only closes the gate and tries the API
// lock; the ready-for-next callback on the sync thread comes to it holding
// the HailNote manager's lock, which is safe because no holder of the turn
// lock blocks on another lock. A second handler call (of this instance's
// handler or of another instance's) waits for the turn lock behind the
// first, which gives up once the instance is stopping, so neither can hang
// on the other.
//
// The event gate lets the host's event calls run side by side without the
// API lock. An event call passes it shared; every operation that takes the
// API lock closes the gate first and waits until the event calls inside have
// left, and opens it again after it gave the lock back. (A registration
// that ends without success closes and opens it once more on its own thread,
// holding only the SDK state lock, to wait for the event calls that passed
// their check before it; that wait is short for the same reason.) An event
// call that finds the gate closed takes the API lock like any other
// operation (without closing the gate), so it waits for the closing
// operation to end; it tries the gate again after a wait for its turn and,
// in a handler call, on every try of the lock. Inside the gate an event call
// never blocks, so a closer's wait is short.
#ifndef ZOR_CORE_SDK_ZORSDKAPILOCK_H
#define ZOR_CORE_SDK_ZORSDKAPILOCK_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class ZORMutex;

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

// One waiter counted in an atomic counter for the length of a scope (a
// handler call that waits for its turn, a stop on its way to the API lock);
// with counted false it counts nothing.
class ZORSDKScopedCount {
public:
    explicit ZORSDKScopedCount(std::atomic<std::int32_t>& count_, bool counted_ = true)
        : count(count_), counted(counted_) {
        if (counted)
            count.fetch_add(1);
    }
    ~ZORSDKScopedCount() {
        if (counted)
            count.fetch_sub(1);
    }
    ZORSDKScopedCount(const ZORSDKScopedCount&) = delete;
    ZORSDKScopedCount& operator=(const ZORSDKScopedCount&) = delete;

private:
    std::atomic<std::int32_t>& count;
    const bool counted;
};

// The API lock as the SDK object's operations take it: the lock, who holds
// it, and the turn of a message handler's call that waits for it.
class ZORSDKApiTurns {
public:
    // apiLock is not owned; state is the SDK object's stored state, read
    // without a lock. Throws ZORConcurrencyException when the turn lock
    // cannot be made.
    ZORSDKApiTurns(ZORMutex* apiLock, const std::atomic<std::int32_t>& state);
    ~ZORSDKApiTurns();
    ZORSDKApiTurns(const ZORSDKApiTurns&) = delete;
    ZORSDKApiTurns& operator=(const ZORSDKApiTurns&) = delete;

private:
    friend class ZORSDKApiLock;

    ZORMutex* const apiLock;
    const std::atomic<std::int32_t>& state;
    std::unique_ptr<ZORMutex> turnLock;  // "SDK API turn lock", not re-entrant
    // Handler calls that hold the turn lock while they wait for the API lock.
    std::atomic<std::int32_t> waitingHandlerCalls;
    // The thread that holds the API lock through a ZORSDKApiLock, 0 for none,
    // and how often it holds it (written by that thread alone).
    std::atomic<unsigned long> holder;
    std::uint32_t depth;
};

class ZORSDKApiLock {
public:
    // What the operation does with the event gate: close it before the lock
    // is taken and open it after the lock was given back (also when the lock
    // was refused), as every operation does; or, for an event call that
    // found the gate closed, pass it instead of the lock should it open
    // meanwhile.
    enum class GateUse { Close, PassWhenOpen };

    ZORSDKApiLock(ZORSDKApiTurns& turns, ZORSDKEventGate& gate, GateUse use);
    ~ZORSDKApiLock();
    ZORSDKApiLock(const ZORSDKApiLock&) = delete;
    ZORSDKApiLock& operator=(const ZORSDKApiLock&) = delete;

    bool acquired() const { return held; }
    // An event call that passed the gate while it waited: it runs inside
    // the gate, without the lock (acquired() is false).
    bool passedGate() const { return insideGate; }
    // What an operation answers when the lock was not acquired: -999 for an
    // unusable instance, -213 for one that is stopping or stopped.
    int refusal() const { return refusalCode; }

private:
    // The wait of a call inside a handler call: tries until it holds the
    // lock, passes the gate (PassWhenOpen) or gives up.
    void tryInTurn(GateUse use);
    void takeHold(unsigned long self);

    ZORSDKApiTurns& turns;
    ZORSDKEventGate& gate;
    bool closedGate;
    bool insideGate;
    bool held;
    int refusalCode;
};

}  // namespace ZORInternal

#endif
