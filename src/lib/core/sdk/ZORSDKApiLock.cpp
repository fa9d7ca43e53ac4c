#include "core/sdk/ZORSDKApiLock.h"

#include <windows.h>

#include <thread>

#include "foundation/ZORMutex.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORThread.h"
#include "hailnote/ZORHailNoteManager.h"
#include "zorsdk_types.h"

namespace ZORInternal {

namespace {

bool isEnding(std::int32_t s) {
    return s == zorSDKCPP::ZOR_STATE_STOP_REQUESTED || s == zorSDKCPP::ZOR_STATE_STOPPING ||
           s == zorSDKCPP::ZOR_STATE_STOPPED || s == zorSDKCPP::ZOR_STATE_FATAL_ERROR;
}

}  // namespace

// ---- the event gate ------------------------------------------------------------

ZORSDKEventGate::ZORSDKEventGate() : closers(0) {}

std::size_t ZORSDKEventGate::shardOfThisThread() noexcept {
    // Thread ids are multiples of four.
    return (static_cast<std::size_t>(::GetCurrentThreadId()) >> 2) % kShards;
}

// An event call announces itself first and then looks at the closers; a
// closer announces itself first and then looks at the event calls. Both are
// sequentially consistent, so at least one of the two sees the other: either
// the event call backs out, or the closer waits for it.
bool ZORSDKEventGate::tryEnter() noexcept {
    if (closers.load() != 0)
        return false;
    std::atomic<std::int32_t>& inside = counters[shardOfThisThread()].inside;
    inside.fetch_add(1);
    if (closers.load() == 0)
        return true;
    inside.fetch_sub(1);
    return false;
}

void ZORSDKEventGate::leave() noexcept {
    counters[shardOfThisThread()].inside.fetch_sub(1);
}

void ZORSDKEventGate::close() noexcept {
    closers.fetch_add(1);
    for (Counter& counter : counters) {
        while (counter.inside.load() != 0)
            std::this_thread::yield();
    }
}

void ZORSDKEventGate::open() noexcept {
    closers.fetch_sub(1);
}

// ---- the API lock ----------------------------------------------------------------

ZORSDKApiTurns::ZORSDKApiTurns(ZORMutex* apiLock_, const std::atomic<std::int32_t>& state_)
    : apiLock(apiLock_),
      state(state_),
      turnLock(new ZORMutexWindows(false, "SDK API turn lock")),
      waitingHandlerCalls(0),
      holder(0),
      depth(0) {}

ZORSDKApiTurns::~ZORSDKApiTurns() {}

ZORSDKApiLock::ZORSDKApiLock(ZORSDKApiTurns& turns_, ZORSDKEventGate& gate_, GateUse use)
    : turns(turns_),
      gate(gate_),
      closedGate(false),
      insideGate(false),
      held(false),
      refusalCode(zorSDKCPP::ZOR_ERROR_STOPPED) {
    const unsigned long self = ::GetCurrentThreadId();
    try {
        const bool holding = turns.holder.load() == self;
        // Inside a handler call of any instance, not only of this one: a
        // handler of another instance may be what this instance's stop
        // waits for in the end (each of two handlers calling into the
        // other's instance while both instances are stopped).
        if (!holding && ZORHailNoteManager::isInAnyHandlerCall()) {
            tryInTurn(use);
            return;
        }
        if (!holding && turns.waitingHandlerCalls.load() > 0) {
            // Behind the waiting handler call: its turn comes first.
            ZORMutexLock turn(turns.turnLock);
        }
        if (use == GateUse::PassWhenOpen && !holding && gate.tryEnter()) {
            insideGate = true;
            return;
        }
        if (use == GateUse::Close) {
            gate.close();
            closedGate = true;
        }
        turns.apiLock->lock();
        takeHold(self);
    } catch (...) {
        if (closedGate)
            gate.open();
        throw;
    }
}

void ZORSDKApiLock::tryInTurn(GateUse use) {
    ZORMutexLock turn(turns.turnLock);
    // Counted while the turn lock is held, so that the callers which see the
    // count wait for this call and not for one that has not come yet.
    const ZORSDKScopedCount waiting(turns.waitingHandlerCalls);
    if (use == GateUse::Close) {
        gate.close();
        closedGate = true;
    }
    const ZORTimeSpecVO pause(0, 1000);
    for (;;) {
        if (use == GateUse::PassWhenOpen && gate.tryEnter()) {
            insideGate = true;
            return;
        }
        if (turns.apiLock->tryLock()) {
            takeHold(::GetCurrentThreadId());
            return;
        }
        // Given up once this instance is stopping, and also once the
        // instance whose handle call this thread is inside is stopping: its
        // stop waits for that call to return, and must not wait for
        // whatever holds this lock (a request of this instance on another
        // host thread, as long as its time-outs allow).
        const std::int32_t s = turns.state.load();
        if (isEnding(s)) {
            if (s == zorSDKCPP::ZOR_STATE_FATAL_ERROR)
                refusalCode = zorSDKCPP::ZOR_ERROR_FATAL;
            return;
        }
        if (ZORHailNoteManager::isInHandleCallOfStoppingInstance())
            return;
        ZORThread::sleep(pause);
    }
}

void ZORSDKApiLock::takeHold(unsigned long self) {
    // Only the holder writes these while it holds the lock; the previous
    // holder cleared them before it let go.
    if (turns.holder.load() != self) {
        turns.holder.store(self);
        turns.depth = 0;
    }
    ++turns.depth;
    held = true;
}

ZORSDKApiLock::~ZORSDKApiLock() {
    if (held) {
        if (--turns.depth == 0)
            turns.holder.store(0);
        try {
            turns.apiLock->unlock();
        } catch (...) {
        }
    }
    if (insideGate)
        gate.leave();
    if (closedGate)
        gate.open();
}

}  // namespace ZORInternal
