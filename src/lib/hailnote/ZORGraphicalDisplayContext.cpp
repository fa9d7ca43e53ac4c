/*
 * Keeps the state of one display alive while its owner and its window threads share it, through a
 * reference count that starts at 1 for the owner. Atomics carry the ready mark, window handle and
 * close flag between threads; the thread list has its own lock. destroyOwned asks for closing,
 * waits, then gives up the owner's reference.
 */
#include "hailnote/ZORGraphicalDisplayContext.h"

#include <algorithm>

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORGraphicalDisplayContext::ZORGraphicalDisplayContext()
    : ready(1),
      window(nullptr),
      content(),
      x(0),
      y(0),
      width(0),
      height(0),
      widthInPixels(0),
      heightInPixels(0),
      anchor(0),
      closeRequested(false),
      references(1),
      threadLock(new ZORMutexWindows(false, "GraphicalDisplay thread lock")),
      threads() {}

ZORGraphicalDisplayContext::~ZORGraphicalDisplayContext() {
    threads.clear();
    delete threadLock;
}

void ZORGraphicalDisplayContext::retain() {
    references.fetch_add(1);
}

void ZORGraphicalDisplayContext::release() {
    // fetch_sub gives the count before the subtraction, so 1 marks the last holder. No member may
    // be touched after this.
    if (references.fetch_sub(1) == 1)
        delete this;
}

void ZORGraphicalDisplayContext::requestClose() {
    // The flag first: a window thread that publishes its window after the
    // read below sees the flag and closes the window itself.
    closeRequested.store(true);
    const HWND open = window.load();
    if (open != nullptr)
        ::PostMessageW(open, WM_CLOSE, 0, 0);
}

void ZORGraphicalDisplayContext::addWindowThread(HANDLE thread) {
    ZORMutexLock guard(threadLock);
    threads.erase(std::remove_if(threads.begin(), threads.end(),
                                 [](const ZORWinHandle& t) {
                                     // A zero timeout only polls; dropping ended threads keeps the
                                     // list from growing with each message.
                                     return ::WaitForSingleObject(t.get(), 0) == WAIT_OBJECT_0;
                                 }),
                  threads.end());
    threads.emplace_back(thread);
}

bool ZORGraphicalDisplayContext::waitForWindowThreads(DWORD timeoutMs) {
    // The threads share one deadline: with 5000 ms, if the first takes 3000, the second has 2000
    // left.
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    ZORMutexLock guard(threadLock);
    for (const ZORWinHandle& t : threads) {
        const ULONGLONG now = ::GetTickCount64();
        const DWORD left = now < end ? static_cast<DWORD>(end - now) : 0;
        if (::WaitForSingleObject(t.get(), left) != WAIT_OBJECT_0)
            return false;
    }
    return true;
}

void ZORGraphicalDisplayContext::destroyOwned(ZORGraphicalDisplayContext* context,
                                              DWORD timeoutMs) {
    if (context == nullptr)
        return;
    context->ready.store(0);
    context->requestClose();
    try {
        context->waitForWindowThreads(timeoutMs);
    } catch (...) {
    }
    // After a timeout, a thread still running holds its own reference, and its release deletes the
    // context.
    context->release();
}
