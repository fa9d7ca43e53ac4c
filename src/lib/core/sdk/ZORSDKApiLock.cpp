#include "core/sdk/ZORSDKApiLock.h"

#include <windows.h>

#include <thread>

#include "foundation/ZORMutex.h"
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

ZORSDKApiLock::ZORSDKApiLock(ZORMutex* apiLock, ZORHailNoteManager* hailNoteManager,
                             const std::atomic<std::int32_t>& state, ZORSDKEventGate* gate)
    : lock(apiLock), closedGate(gate), held(false), refusalCode(zorSDKCPP::ZOR_ERROR_STOPPED) {
    if (closedGate != nullptr)
        closedGate->close();
    try {
        if (hailNoteManager == nullptr || !hailNoteManager->isInHandlerCall()) {
            lock->lock();
            held = true;
            return;
        }
        const ZORTimeSpecVO pause(0, 1000);
        while (!lock->tryLock()) {
            const std::int32_t s = state.load();
            if (isEnding(s)) {
                if (s == zorSDKCPP::ZOR_STATE_FATAL_ERROR)
                    refusalCode = zorSDKCPP::ZOR_ERROR_FATAL;
                return;
            }
            ZORThread::sleep(pause);
        }
        held = true;
    } catch (...) {
        if (closedGate != nullptr)
            closedGate->open();
        throw;
    }
}

ZORSDKApiLock::~ZORSDKApiLock() {
    if (held) {
        try {
            lock->unlock();
        } catch (...) {
        }
    }
    if (closedGate != nullptr)
        closedGate->open();
}

}  // namespace ZORInternal
