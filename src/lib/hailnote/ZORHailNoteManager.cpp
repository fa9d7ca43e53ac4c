#include "hailnote/ZORHailNoteManager.h"

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORHailNoteManager::ZORHailNoteManager(ZORStopMonitor* stopMonitor_)
    : apiLock(new ZORMutexWindows(true, "HailNoteManager API lock")), stopMonitor(stopMonitor_),
      handler(nullptr) {}

ZORHailNoteManager::~ZORHailNoteManager() {
    delete apiLock;
    apiLock = nullptr;
}

void ZORHailNoteManager::setHandler(ZORSDKHailNoteHandler* handler_) {
    ZORMutexLock guard(apiLock);
    handler = handler_;
}

bool ZORHailNoteManager::hasHandler() {
    ZORMutexLock guard(apiLock);
    return handler != nullptr;
}

void ZORHailNoteManager::startThread() {}

void ZORHailNoteManager::stop() {}

void ZORHailNoteManager::join() {}
