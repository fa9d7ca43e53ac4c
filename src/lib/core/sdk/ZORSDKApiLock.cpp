#include "core/sdk/ZORSDKApiLock.h"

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

} // namespace

ZORSDKApiLock::ZORSDKApiLock(ZORMutex* apiLock, ZORHailNoteManager* hailNoteManager,
                             const std::atomic<std::int32_t>& state)
    : lock(apiLock), held(false), refusalCode(zorSDKCPP::ZOR_ERROR_STOPPED) {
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
}

ZORSDKApiLock::~ZORSDKApiLock() {
    if (!held)
        return;
    try {
        lock->unlock();
    } catch (...) {
    }
}

} // namespace ZORInternal
