// The queue of in-app messages and the worker that hands them, one at a
// time, to the registered handler.
//
// Threads: the "HailNoteManager" thread runs run(), and with it the
// handler's handle() and the polling readyForNext(), with no lock held. The
// sync-manager thread asks hasHandler and isHandlerReady (so readyForNext
// also runs there, under apiLock); the registration and host threads ask
// canShowHailNote; request threads call enqueue; the thread that stops the
// instance calls stop, so the handler's close() runs on it, under apiLock.
//
// Lock order: the SDK API lock (held by the host call that reaches the
// manager), then apiLock, then the SDK state lock (taken inside
// ZORStopMonitor::isStopRequested). No operation of this class may be
// called while the SDK state lock is held.
//
// Every call of a handler marks its thread for its length, for this manager
// (isInHandlerCall) and for all of them (isInAnyHandlerCall). A stop waits
// for a pending handle call, unless it is that call; a stop made by a
// handle call of another manager also gives up that wait when the pending
// call is itself waiting so (waitForPendingDisplay), which ends a ring of
// handlers that stop each other's instance.
#ifndef ZOR_HAILNOTE_ZORHAILNOTEMANAGER_H
#define ZOR_HAILNOTE_ZORHAILNOTEMANAGER_H

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "foundation/ZORRunnable.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORTimeSpecVO.h"
#include "hailnote/ZORHailNote.h"

class ZORMutex;
class ZORThread;
class ZORStopMonitor;
class ZORSDKHailNoteHandler;

// The fixed waits of the manager.
struct ZORHailNoteTimings {
    // Period of the thread: 60 s.
    ZORTimeSpecVO period;
    // Between two ready-for-next questions, and between two looks at a
    // pending display call while stopping: 1000 ms.
    ZORTimeSpecVO pollInterval;
    // Before and after the close callback: 50 ms each.
    ZORTimeSpecVO closePause;

    static ZORHailNoteTimings defaults();
};

class ZORHailNoteManager : public ZORRunnable {
public:
    // The thread is created, not started. stopMonitor is not owned.
    explicit ZORHailNoteManager(ZORStopMonitor* stopMonitor);
    // Stops and joins the thread (never from the thread itself) and destroys
    // the queued messages. The handler is not owned.
    ~ZORHailNoteManager() override;
    ZORHailNoteManager(const ZORHailNoteManager&) = delete;
    ZORHailNoteManager& operator=(const ZORHailNoteManager&) = delete;

    // One message at most per run: the oldest one goes to the handler (or is
    // dropped unseen when there is none), then the run waits until the
    // handler is ready for the next or the manager stops.
    void run() override;
    // Null removes the handler.
    virtual void setHandler(ZORSDKHailNoteHandler* handler);
    virtual bool hasHandler();
    // A handler is set and its readyForNext answers non-zero; a callback that
    // throws counts as not ready.
    virtual bool isHandlerReady();
    virtual bool isQueueEmpty();
    // No message queued, a handler set and no stop requested.
    virtual bool canShowHailNote();
    // Queues a message and wakes the thread (a failed wake is ignored).
    virtual void enqueue(const std::string& width, const std::string& height, int position,
                         const std::string& content);
    virtual void startThread();
    // Ends the ready polling, asks the thread to stop and, when a handler is
    // set, closes the display on the calling thread once a pending handle
    // call has returned. The close callback runs once however often stop is
    // called.
    virtual void stop();
    virtual void join();
    // For an instance that has become unusable: ends the ready polling and
    // asks the thread to stop, without closing the display.
    void haltThread();

    // True while the calling thread is inside one of this manager's calls of
    // the handler (handle, close or readyForNext): host code that calls back
    // into the library. Asked where only this instance's own calls matter:
    // a stop does not wait for the handle call that it is inside.
    bool isInHandlerCall() const;
    // True while the calling thread is inside a call of the handler of any
    // manager, of any instance of the process. Asked where a wait could
    // close a ring through the handlers of several instances: the SDK API
    // lock (only tried on such a thread) and the destruction of an instance
    // (refused on such a thread).
    static bool isInAnyHandlerCall();
    // True while the calling thread is inside a handle call of a manager
    // whose instance is stopping (ZORStopMonitor::isStopping): a call that
    // such a handler makes into another instance gives up its wait for that
    // instance's lock, so that the stop, which waits for the handle call to
    // return, is not held up by the other instance. Takes no lock.
    static bool isInHandleCallOfStoppingInstance();
    // True while the calling thread is inside calls of handlers (of any
    // manager) and none of them is made under a manager's lock: a handle
    // call or the ready polling on a manager's thread, where the thread
    // holds no lock of the library. False outside handler calls, and inside
    // a close call or the readyForNext of isHandlerReady. Asked where a
    // handler's host code may stop an instance on its own thread.
    static bool isInHandlerCallWithoutLock();
    // True on the manager's own thread.
    bool isOwnThread() const;

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: the waits of managers constructed afterwards; null
    // restores the shipped values.
    static void setTimingsForTesting(const ZORHailNoteTimings* timings);
    // FOR TESTS ONLY: while set, construction fails (as when the thread
    // cannot be created), and so does the creation of an instance.
    static void setConstructionFailureForTesting(bool fail);
#endif

private:
    void display(ZORSDKHailNoteHandler* current, const ZORHailNote& message);
    // Called by stop with apiLock held.
    void closeDisplay(ZORSDKHailNoteHandler* current);
    // The wait of closeDisplay until a pending handle call has returned.
    void waitForPendingDisplay();

    std::unique_ptr<ZORMutex> apiLock;  // "HailNoteManager API lock", re-entrant
    ZORStopMonitor* stopMonitor;
    ZORSDKHailNoteHandler* handler;
    // Destroyed by the destructor's body, after its stop and join and before
    // the members below go.
    ZORThreadPtr thread;
    std::deque<ZORHailNote> queue;
    // False only while a handle call is pending; written by the manager's
    // thread without apiLock and read by the stopping thread.
    std::atomic<bool> displayDone;
    // Set by stop and the destructor; ends the ready polling.
    std::atomic<bool> stopping;
    // The close callback has been made (under apiLock).
    bool closed;
    const ZORHailNoteTimings timings;
    // The id of the manager's thread, once it has run.
    std::atomic<unsigned long> runThreadId;
    // The thread inside a handler call, 0 for none: the display calls on the
    // manager's thread (without apiLock), and the calls made under apiLock
    // (close, and readyForNext for isHandlerReady).
    std::atomic<unsigned long> displayCallThread;
    std::atomic<unsigned long> lockedCallThread;
    // Set while the thread of this manager's pending handle call waits in a
    // stop of another instance for that instance's pending handle call.
    std::atomic<bool> pendingCallWaits;
};

#endif
