#include "hailnote/ZORHailNoteManager.h"

#include <windows.h>

#include "core/sdk/ZORStopMonitor.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORThread.h"
#include "hailnote/ZORSDKHailNoteHandler.h"

namespace {

std::atomic<const ZORHailNoteTimings*> g_testTimings(nullptr);

// The handler calls that are under way on the calling thread, innermost
// first. A handler may call into another instance, whose manager then calls
// its own handler on the same thread, so this is a chain, not a flag.
struct ZORHandlerCallScope {
    const ZORHailNoteManager* manager;
    const ZORHandlerCallScope* outer;
};

thread_local const ZORHandlerCallScope* t_handlerCalls = nullptr;

// Marks the calling thread as inside a handler call of one manager.
class ZORHandlerCallMark {
public:
    explicit ZORHandlerCallMark(const ZORHailNoteManager* manager)
        : scope{manager, t_handlerCalls} {
        t_handlerCalls = &scope;
    }
    ~ZORHandlerCallMark() { t_handlerCalls = scope.outer; }
    ZORHandlerCallMark(const ZORHandlerCallMark&) = delete;
    ZORHandlerCallMark& operator=(const ZORHandlerCallMark&) = delete;

private:
    ZORHandlerCallScope scope;
};

} // namespace

ZORHailNoteTimings ZORHailNoteTimings::defaults() {
    ZORHailNoteTimings t;
    t.period = ZORTimeSpecVO(60, 0);
    t.pollInterval = ZORTimeSpecVO(1, 0);
    t.closePause = ZORTimeSpecVO(0, 50000);
    return t;
}

void ZORHailNoteManager::setTimingsForTesting(const ZORHailNoteTimings* timings) {
    g_testTimings.store(timings);
}

static ZORHailNoteTimings currentTimings() {
    const ZORHailNoteTimings* test = g_testTimings.load();
    return test != nullptr ? *test : ZORHailNoteTimings::defaults();
}

ZORHailNoteManager::ZORHailNoteManager(ZORStopMonitor* stopMonitor_)
    : apiLock(nullptr), stopMonitor(stopMonitor_), handler(nullptr), thread(nullptr), queue(),
      displayDone(true), stopping(false), closed(false), timings(currentTimings()),
      runThreadId(0) {
    apiLock = new ZORMutexWindows(true, "HailNoteManager API lock");
    try {
        thread = ZORThread::createRecurring(*this, "HailNoteManager", timings.period, 0);
    } catch (...) {
        delete apiLock;
        throw;
    }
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
    try {
        ZORThread::destroy(thread);
    } catch (...) {
    }
    delete apiLock;
    apiLock = nullptr;
    handler = nullptr;
}

void ZORHailNoteManager::run() {
    runThreadId.store(::GetCurrentThreadId());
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
            ZORHandlerCallMark mark(this);
            current->handle(message.width, message.height, message.position, message.content);
        }
        displayDone.store(true);
        for (;;) {
            int ready;
            {
                ZORHandlerCallMark mark(this);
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
        if (!isInHandlerCall()) {
            while (!displayDone.load())
                ZORThread::sleep(timings.pollInterval);
        }
        ZORThread::sleep(timings.closePause);
        {
            ZORHandlerCallMark mark(this);
            current->close();
        }
        ZORThread::sleep(timings.closePause);
    } catch (...) {
    }
    stopping.store(true);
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
        ZORHandlerCallMark mark(this);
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

void ZORHailNoteManager::enqueue(const std::string& width, const std::string& height,
                                 int position, const std::string& content) {
    ZORMutexLock guard(apiLock);
    queue.push_back(ZORHailNote{width, height, position, content});
    try {
        thread->wake();
    } catch (...) {
    }
}

void ZORHailNoteManager::startThread() { thread->start(); }

void ZORHailNoteManager::stop() {
    ZORMutexLock guard(apiLock);
    stopping.store(true);
    thread->stop();
    if (handler != nullptr && !closed) {
        closed = true;
        closeDisplay(handler);
    }
}

void ZORHailNoteManager::join() { thread->join(); }

bool ZORHailNoteManager::isInHandlerCall() const {
    for (const ZORHandlerCallScope* s = t_handlerCalls; s != nullptr; s = s->outer) {
        if (s->manager == this)
            return true;
    }
    return false;
}

bool ZORHailNoteManager::isOwnThread() const {
    return runThreadId.load() == ::GetCurrentThreadId();
}
