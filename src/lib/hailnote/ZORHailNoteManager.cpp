#include "foundation/ZORRunningThreadMark.h"
#include "hailnote/ZORHailNoteManager.h"

#include <windows.h>

#include "core/sdk/ZORStopMonitor.h"
#include "foundation/ZORException.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORThread.h"
#include "hailnote/ZORSDKHailNoteHandler.h"

namespace {

#ifdef ZOR_TESTING
std::atomic<const ZORHailNoteTimings*> g_testTimings(nullptr);
std::atomic<bool> g_failConstruction(false);
#endif

// The handler calls that a thread is inside, innermost first: one frame on
// the stack of each call, the innermost one in a TLS slot of the process.
struct ZORHandlerCallFrame {
    // The manager whose handle call this is (the call that a stop of its
    // instance waits for); null for a close or ready-for-next call.
    ZORHailNoteManager* handleCallOf;
    // Made under the manager's lock (close, and readyForNext for
    // isHandlerReady), so with the lock held by this thread.
    bool underLock;
    ZORHandlerCallFrame* outer;
};

// The TLS slot, made when the first manager is built (so that a failure
// fails the creation of an instance rather than a handler call) and given
// back when the library is unloaded. A new slot is null on every thread.
std::atomic<DWORD> g_callsTls(TLS_OUT_OF_INDEXES);

struct ZORHandlerCallsTlsRelease {
    ~ZORHandlerCallsTlsRelease() {
        const DWORD index = g_callsTls.exchange(TLS_OUT_OF_INDEXES);
        if (index != TLS_OUT_OF_INDEXES)
            ::TlsFree(index);
    }
} g_callsTlsRelease;

void makeHandlerCallsTls() {
    if (g_callsTls.load() != TLS_OUT_OF_INDEXES)
        return;
    const DWORD made = ::TlsAlloc();
    if (made == TLS_OUT_OF_INDEXES)
        throw ZORConcurrencyException(ZORStringUtil::formatErrorTextWithCode(
            "HailNoteManager", "", "TlsAlloc", ::GetLastError()));
    DWORD none = TLS_OUT_OF_INDEXES;
    if (!g_callsTls.compare_exchange_strong(none, made))
        ::TlsFree(made);  // another manager made it first
}

ZORHandlerCallFrame* innermostHandlerCall() {
    const DWORD index = g_callsTls.load();
    if (index == TLS_OUT_OF_INDEXES)
        return nullptr;
    return static_cast<ZORHandlerCallFrame*>(::TlsGetValue(index));
}

void setInnermostHandlerCall(ZORHandlerCallFrame* frame) {
    const DWORD index = g_callsTls.load();
    if (index != TLS_OUT_OF_INDEXES)
        ::TlsSetValue(index, frame);
}

// The manager whose handle call the calling thread is inside, null for none.
ZORHailNoteManager* handleCallOfThisThread() {
    for (const ZORHandlerCallFrame* f = innermostHandlerCall(); f != nullptr; f = f->outer) {
        if (f->handleCallOf != nullptr)
            return f->handleCallOf;
    }
    return nullptr;
}

// Marks the calling thread as the one inside a handler call, in one slot of
// the manager, for the length of a scope; the slot's previous holder comes
// back afterwards (a close callback may make another call of the handler).
// The thread also counts as inside a handler call for every manager.
class ZORHandlerCallMark {
public:
    explicit ZORHandlerCallMark(std::atomic<unsigned long>& slot_,
                                ZORHailNoteManager* handleCallOf = nullptr, bool underLock = false)
        : slot(slot_),
          previous(slot_.exchange(::GetCurrentThreadId())),
          frame{handleCallOf, underLock, innermostHandlerCall()} {
        setInnermostHandlerCall(&frame);
    }
    ~ZORHandlerCallMark() {
        setInnermostHandlerCall(frame.outer);
        slot.store(previous);
    }
    ZORHandlerCallMark(const ZORHandlerCallMark&) = delete;
    ZORHandlerCallMark& operator=(const ZORHandlerCallMark&) = delete;

private:
    std::atomic<unsigned long>& slot;
    const unsigned long previous;
    ZORHandlerCallFrame frame;
};

// The calls in the lockedCallThread slot hold the manager's lock.
const bool kUnderManagerLock = true;

}  // namespace

ZORHailNoteTimings ZORHailNoteTimings::defaults() {
    ZORHailNoteTimings t;
    t.period = ZORTimeSpecVO(60, 0);
    t.pollInterval = ZORTimeSpecVO(1, 0);
    t.closePause = ZORTimeSpecVO(0, 50000);
    return t;
}

#ifdef ZOR_TESTING
void ZORHailNoteManager::setTimingsForTesting(const ZORHailNoteTimings* timings) {
    g_testTimings.store(timings);
}

void ZORHailNoteManager::setConstructionFailureForTesting(bool fail) {
    g_failConstruction.store(fail);
}
#endif

static ZORHailNoteTimings currentTimings() {
#ifdef ZOR_TESTING
    const ZORHailNoteTimings* test = g_testTimings.load();
    if (test != nullptr)
        return *test;
#endif
    return ZORHailNoteTimings::defaults();
}

ZORHailNoteManager::ZORHailNoteManager(ZORStopMonitor* stopMonitor_)
    : apiLock(new ZORMutexWindows(true, "HailNoteManager API lock")),
      stopMonitor(stopMonitor_),
      handler(nullptr),
      queue(),
      displayDone(true),
      stopping(false),
      closed(false),
      timings(currentTimings()),
      runThreadId(0),
      displayCallThread(0),
      lockedCallThread(0),
      pendingCallWaits(false) {
#ifdef ZOR_TESTING
    if (g_failConstruction.load())
        throw ZORConcurrencyException("HailNoteManager construction failed (test)");
#endif
    makeHandlerCallsTls();
    thread.reset(ZORThread::createRecurring(*this, "HailNoteManager", timings.period, 0));
}

ZORHailNoteManager::~ZORHailNoteManager() {
    stopping.store(true);
    try {
        if (thread != nullptr)
            thread->stop();
    } catch (...) {
    }
    try {
        if (thread != nullptr)
            thread->join();
    } catch (...) {
    }
    thread.reset();  // never throws
    handler = nullptr;
}

void ZORHailNoteManager::run() {
    const ZORRunningThreadMark mark(runThreadId);
    ZORHailNote message;
    ZORSDKHailNoteHandler* current = nullptr;
    {
        ZORMutexLock guard(apiLock);
        if (queue.empty())
            return;
        message = queue.front();
        current = handler;
        if (current != nullptr)
            displayDone.store(false);
    }
    if (current != nullptr)
        display(current, message);
    // The front message is the one just handled, shown or not.
    ZORMutexLock guard(apiLock);
    if (!queue.empty())
        queue.pop_front();
}

void ZORHailNoteManager::display(ZORSDKHailNoteHandler* current, const ZORHailNote& message) {
    try {
        // A stop of the manager counts like a stop of the instance: nothing
        // is shown after the close callback may have run.
        if (stopping.load() || stopMonitor->isStopRequested(false)) {
            displayDone.store(true);
            return;
        }
        {
            ZORHandlerCallMark mark(displayCallThread, this);
            current->handle(message.width, message.height, message.position, message.content);
        }
        displayDone.store(true);
        for (;;) {
            int ready;
            {
                ZORHandlerCallMark mark(displayCallThread);
                ready = current->readyForNext();
            }
            if (ready != 0 || stopping.load())
                break;
            ZORThread::sleep(timings.pollInterval);
        }
    } catch (...) {
        displayDone.store(true);
    }
}

void ZORHailNoteManager::closeDisplay(ZORSDKHailNoteHandler* current) {
    try {
        // A handler that stops the instance from inside its own handle call
        // is that pending call: waiting for it to return would never end.
        // This is a question about this manager's own calls; a handler of
        // another instance waits as any thread does (waitForPendingDisplay).
        if (!isInHandlerCall())
            waitForPendingDisplay();
        ZORThread::sleep(timings.closePause);
        {
            ZORHandlerCallMark mark(lockedCallThread, nullptr, kUnderManagerLock);
            current->close();
        }
        ZORThread::sleep(timings.closePause);
    } catch (...) {
    }
    stopping.store(true);
}

void ZORHailNoteManager::waitForPendingDisplay() {
    // A handler of another instance that stops this one waits here inside
    // its own handle call, which a stop of its instance may be waiting for
    // in turn: two handlers that stop each other's instance would wait for
    // each other for ever. So such a waiter says so in its own manager's
    // pendingCallWaits for the length of the wait, and gives up waiting as
    // soon as the pending call here says the same; the display is then
    // closed while that call still runs on its own thread. In a ring of
    // such waits every flag is set once all of them wait, and the flags are
    // looked at on every round, so at least one wait ends, its stop returns,
    // and the others follow.
    if (displayDone.load())
        return;
    ZORHailNoteManager* const waiter = handleCallOfThisThread();
    const bool waiterWasWaiting = waiter != nullptr && waiter->pendingCallWaits.exchange(true);
    while (!displayDone.load()) {
        if (waiter != nullptr && pendingCallWaits.load())
            break;
        ZORThread::sleep(timings.pollInterval);
    }
    if (waiter != nullptr)
        waiter->pendingCallWaits.store(waiterWasWaiting);
}

void ZORHailNoteManager::setHandler(ZORSDKHailNoteHandler* handler_) {
    ZORMutexLock guard(apiLock);
    handler = handler_;
}

bool ZORHailNoteManager::hasHandler() {
    ZORMutexLock guard(apiLock);
    return handler != nullptr;
}

bool ZORHailNoteManager::isHandlerReady() {
    ZORMutexLock guard(apiLock);
    if (handler == nullptr)
        return false;
    try {
        ZORHandlerCallMark mark(lockedCallThread, nullptr, kUnderManagerLock);
        return handler->readyForNext() != 0;
    } catch (...) {
        return false;
    }
}

bool ZORHailNoteManager::isQueueEmpty() {
    ZORMutexLock guard(apiLock);
    return queue.empty();
}

bool ZORHailNoteManager::canShowHailNote() {
    ZORMutexLock guard(apiLock);
    return queue.empty() && handler != nullptr && !stopMonitor->isStopRequested(false);
}

void ZORHailNoteManager::enqueue(const std::string& width, const std::string& height, int position,
                                 const std::string& content) {
    ZORMutexLock guard(apiLock);
    queue.push_back(ZORHailNote{width, height, position, content});
    try {
        thread->wake();
    } catch (...) {
    }
}

void ZORHailNoteManager::startThread() {
    thread->start();
}

void ZORHailNoteManager::stop() {
    ZORMutexLock guard(apiLock);
    stopping.store(true);
    thread->stop();
    if (handler != nullptr && !closed) {
        closed = true;
        closeDisplay(handler);
    }
}

void ZORHailNoteManager::join() {
    thread->join();
}

void ZORHailNoteManager::haltThread() {
    stopping.store(true);
    thread->stop();
}

bool ZORHailNoteManager::isInHandlerCall() const {
    const unsigned long self = ::GetCurrentThreadId();
    return displayCallThread.load() == self || lockedCallThread.load() == self;
}

bool ZORHailNoteManager::isInAnyHandlerCall() {
    return innermostHandlerCall() != nullptr;
}

bool ZORHailNoteManager::isInHandleCallOfStoppingInstance() {
    // A thread is inside at most one handle call: only a manager's own
    // thread makes them, one at a time.
    const ZORHailNoteManager* manager = handleCallOfThisThread();
    return manager != nullptr && manager->stopMonitor != nullptr &&
           manager->stopMonitor->isStopping();
}

bool ZORHailNoteManager::isInHandlerCallWithoutLock() {
    const ZORHandlerCallFrame* innermost = innermostHandlerCall();
    for (const ZORHandlerCallFrame* f = innermost; f != nullptr; f = f->outer) {
        if (f->underLock)
            return false;
    }
    return innermost != nullptr;
}

bool ZORHailNoteManager::isOwnThread() const {
    return ZORRunningThreadMark::isCurrent(runThreadId);
}
