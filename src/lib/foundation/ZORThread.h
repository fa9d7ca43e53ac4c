// A named worker thread, one-shot or recurring.
//
// The owner creates the thread (usually in its own constructor, passing itself
// as the runnable), starts it once, may wake or pause it any number of times,
// stops it, joins it and destroys it with ZORThread::destroy. A recurring
// thread runs its runnable at once and then once per period, or earlier when
// woken, until it is stopped or has reached its maximum number of runs.
//
// Thread contract: every operation except getName and isRecurring holds the
// thread's API lock, and join keeps it while it waits for the thread to end.
// The runnable must therefore not call those operations on its own thread
// while another thread may be joining it (the call would wait for the join,
// which waits for the run). A join from the thread itself answers false. The
// thread object is never destroyed from its own thread.
//
// Misuse and operating-system failures put the thread into its error state
// and throw ZORConcurrencyException.
#ifndef ZOR_FOUNDATION_ZORTHREAD_H
#define ZOR_FOUNDATION_ZORTHREAD_H

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ZORRunnable.h"
#include "foundation/ZORTimeSpecVO.h"
#include "zorsdk_export.h"

enum ZORThreadState {
    ZOR_THREAD_CREATED = 0,    // constructed, not started
    ZOR_THREAD_RUNNING = 11,   // started, or running its runnable
    ZOR_THREAD_SLEEPING = 12,  // waiting for its period to pass
    ZOR_THREAD_PAUSED = 13,    // waiting without a time limit
    ZOR_THREAD_FINISHED = 1,   // ended normally
    ZOR_THREAD_FAILED = -1,    // an exception left the runnable or the run loop
    ZOR_THREAD_ERROR = -9      // misuse or an operating-system failure
};

// The pending request of a thread.
enum ZORThreadTransition {
    ZOR_TRANSITION_NONE = 20,
    ZOR_TRANSITION_STARTING = 21,
    ZOR_TRANSITION_PAUSE = 22,
    ZOR_TRANSITION_STOP = 23,
    ZOR_TRANSITION_WAKE = 24
};

class ZORThread {
public:
    // A ZORThreadState value.
    virtual int32_t getState() const = 0;
    // A ZORThreadTransition value.
    virtual int32_t getTransition() const = 0;
    virtual std::string getName() const = 0;
    virtual bool isRecurring() const = 0;
    // Running, sleeping or paused.
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
    // wake, pause and stop apply to recurring threads only. Each answers true
    // when the request was taken, false when it does not apply in the current
    // state.
    virtual bool wake() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    // Stops a recurring thread and waits without limit for the thread to end.
    // True when it has ended (or was never started); false in the error state
    // and when called from the thread itself.
    virtual bool join() = 0;
    virtual ~ZORThread() {}

    // A new one-shot thread, not started; null when it cannot be created.
    ZOR_EXPORT static ZORThread* createOneShot(ZORRunnable& runnable, const std::string& name);
    // A new recurring thread, not started. maxRuns 0 means unlimited; the
    // first run counts.
    static ZORThread* createRecurring(ZORRunnable& runnable, const std::string& name,
                                      const ZORTimeSpecVO& period, uint32_t maxRuns);
    // Deletes the thread (which stops and joins it) and sets the pointer to
    // null; a null pointer is left alone. Never throws, so owners call it
    // alone from their destructors.
    static void destroy(ZORThread*& thread);
    // Blocks the calling thread for the duration.
    ZOR_EXPORT static void sleep(const ZORTimeSpecVO& duration);
};

// Owner of a thread of createRecurring / createOneShot: releasing it stops,
// joins and destroys the thread (ZORThread::destroy, which never throws).
struct ZORThreadDeleter {
    void operator()(ZORThread* thread) const noexcept { ZORThread::destroy(thread); }
};
typedef std::unique_ptr<ZORThread, ZORThreadDeleter> ZORThreadPtr;

#endif
