#include "foundation/ZORThreadCommon.h"

#include "foundation/ZORException.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeUtil.h"

namespace {

// Running, sleeping or paused.
bool isStarted(int32_t state) {
    return state == ZOR_THREAD_RUNNING || state == ZOR_THREAD_SLEEPING ||
           state == ZOR_THREAD_PAUSED;
}

bool isFinal(int32_t state) {
    return state == ZOR_THREAD_ERROR || state == ZOR_THREAD_FAILED || state == ZOR_THREAD_FINISHED;
}

ZORTimeSpecVO fromMilliseconds(uint64_t millis) {
    return ZORTimeSpecVO(static_cast<uint32_t>(millis / 1000),
                         static_cast<uint32_t>(millis % 1000 * 1000));
}

}  // namespace

ZORThread* ZORThread::createOneShot(ZORRunnable& runnable, const std::string& name) {
    // Exported to hosts: nothing is thrown across the library's boundary.
    try {
        return new ZORThreadCommon(runnable, name, false, ZORTimeSpecVO(0, 0), 0);
    } catch (...) {
        return nullptr;
    }
}

ZORThread* ZORThread::createRecurring(ZORRunnable& runnable, const std::string& name,
                                      const ZORTimeSpecVO& period, uint32_t maxRuns) {
    return new ZORThreadCommon(runnable, name, true, period, maxRuns);
}

void ZORThread::destroy(ZORThread*& thread) {
    if (thread != nullptr) {
        delete thread;
        thread = nullptr;
    }
}

void ZORThread::sleep(const ZORTimeSpecVO& duration) {
    try {
        ::Sleep(ZORTimeUtil::toWaitMilliseconds(duration));
    } catch (...) {
    }
}

ZORThreadCommon::ZORThreadCommon(ZORRunnable& runnable, const std::string& name, bool recurring,
                                 const ZORTimeSpecVO& period, uint32_t maxRuns)
    : m_state(ZOR_THREAD_CREATED),
      m_transition(ZOR_TRANSITION_NONE),
      m_runnable(runnable),
      m_name(name),
      m_joined(false),
      m_recurring(recurring),
      m_period(recurring ? period : ZORTimeSpecVO(0, 0)),
      m_apiLock(true, "Thread (" + name + ") apiLock"),
      m_stateLock(false, "Thread (" + name + ") stateLock"),
      m_stateCV(m_stateLock, "Thread (" + name + ") stateCV"),
      m_maxRuns(recurring ? maxRuns : 0),
      m_runCount(0),
      m_threadId(0) {}

ZORThreadCommon::~ZORThreadCommon() {
    try {
        ZORMutexLock api(&m_apiLock);
        bool joinNormally = false;
        bool endErroredThread = false;
        {
            ZORMutexLock state(&m_stateLock);
            if (m_state == ZOR_THREAD_ERROR) {
                // join() answers false in the error state, but an
                // operating-system thread may still be running, sleeping or
                // paused: ask it to stop and wake it, so it ends after its
                // current run, and wait for it.
                if (m_osThread) {
                    m_transition = ZOR_TRANSITION_STOP;
                    m_stateCV.signal();
                    endErroredThread = true;
                }
            } else if (m_state != ZOR_THREAD_CREATED) {
                joinNormally = true;
            }
        }
        if (joinNormally) {
            join();
        } else if (endErroredThread && !isOwnThread()) {
            waitForOsThread();
        }
    } catch (...) {
    }
}

int32_t ZORThreadCommon::getState() const {
    ZORMutexLock api(&m_apiLock);
    ZORMutexLock state(&m_stateLock);
    return m_state;
}

int32_t ZORThreadCommon::getTransition() const {
    ZORMutexLock api(&m_apiLock);
    ZORMutexLock state(&m_stateLock);
    return m_transition;
}

std::string ZORThreadCommon::getName() const {
    return m_name;
}

bool ZORThreadCommon::isRecurring() const {
    return m_recurring;
}

bool ZORThreadCommon::isRunning() const {
    ZORMutexLock api(&m_apiLock);
    ZORMutexLock state(&m_stateLock);
    return isStarted(m_state);
}

void ZORThreadCommon::start() {
    ZORMutexLock api(&m_apiLock);
    bool startable = false;
    {
        ZORMutexLock state(&m_stateLock);
        if (m_state == ZOR_THREAD_CREATED && m_transition == ZOR_TRANSITION_NONE) {
            m_state = ZOR_THREAD_RUNNING;
            m_transition = ZOR_TRANSITION_STARTING;
            // A join before the start had nothing to wait for; the thread
            // that starts now must still be waited for.
            m_joined = false;
            startable = true;
        }
    }
    if (!startable) {
        setState(ZOR_THREAD_ERROR);
        fail("BUG - called Thread::start on non-startable state");
    }

    DWORD threadId = 0;
    HANDLE handle = ::CreateThread(nullptr, 0, &ZORThreadCommon::threadProc, this, 0, &threadId);
    if (handle == nullptr) {
        const DWORD error = ::GetLastError();
        setState(ZOR_THREAD_ERROR);
        failWithCode("CreateThread", error);
    }
    m_osThread.reset(handle);
    m_threadId.store(threadId);
}

bool ZORThreadCommon::wake() {
    if (!m_recurring) {
        rejectOneShot("BUG - called Thread::wake on non-recurring thread.");
    }
    ZORMutexLock api(&m_apiLock);
    ZORMutexLock state(&m_stateLock);
    if (!isStarted(m_state) && m_transition != ZOR_TRANSITION_STARTING) {
        return false;
    }
    if (m_transition == ZOR_TRANSITION_STOP) {
        return false;
    }
    if (m_transition == ZOR_TRANSITION_STARTING || m_transition == ZOR_TRANSITION_WAKE) {
        return true;
    }
    if (m_state == ZOR_THREAD_RUNNING) {
        // A wake during a run adds no extra run, and cancels a pause
        // requested during that run.
        m_transition = ZOR_TRANSITION_NONE;
        return true;
    }
    m_transition = ZOR_TRANSITION_WAKE;
    m_stateCV.signal();
    return true;
}

bool ZORThreadCommon::pause() {
    if (!m_recurring) {
        rejectOneShot("BUG - called Thread::pause on non-recurring thread.");
    }
    ZORMutexLock api(&m_apiLock);
    ZORMutexLock state(&m_stateLock);
    if ((!isStarted(m_state) && m_transition != ZOR_TRANSITION_STARTING) ||
        m_transition == ZOR_TRANSITION_STOP || m_transition == ZOR_TRANSITION_STARTING) {
        return false;
    }
    // Not signalled: a pause requested during a run takes effect when the run
    // ends, one requested while sleeping when the period has passed.
    if (m_state == ZOR_THREAD_PAUSED) {
        m_transition = ZOR_TRANSITION_NONE;
    } else if (m_transition != ZOR_TRANSITION_PAUSE) {
        m_transition = ZOR_TRANSITION_PAUSE;
    }
    return true;
}

bool ZORThreadCommon::stop() {
    if (!m_recurring) {
        rejectOneShot("BUG - called Thread::stop on non-recurring thread.");
    }
    ZORMutexLock api(&m_apiLock);
    ZORMutexLock state(&m_stateLock);
    if (m_state == ZOR_THREAD_CREATED || m_state == ZOR_THREAD_ERROR ||
        (!isStarted(m_state) && m_transition != ZOR_TRANSITION_STARTING)) {
        return false;
    }
    if (m_transition != ZOR_TRANSITION_STOP) {
        m_transition = ZOR_TRANSITION_STOP;
        m_stateCV.signal();
    }
    return true;
}

bool ZORThreadCommon::join() {
    // Waiting on the calling thread's own handle would never return.
    if (isOwnThread()) {
        return false;
    }
    // Held while waiting: other calls on this thread wait for the join.
    ZORMutexLock api(&m_apiLock);
    if (m_recurring) {
        stop();
    }
    {
        ZORMutexLock state(&m_stateLock);
        if (m_state == ZOR_THREAD_CREATED) {
            m_joined = true;
            return true;
        }
        if (m_state == ZOR_THREAD_ERROR) {
            return false;
        }
        if (m_joined) {
            return true;
        }
        m_joined = true;
    }
    waitForOsThread();
    return true;
}

void ZORThreadCommon::waitForOsThread() {
    if (::WaitForSingleObject(m_osThread.get(), INFINITE) != WAIT_OBJECT_0) {
        const DWORD error = ::GetLastError();
        setState(ZOR_THREAD_ERROR);
        failWithCode("pthread_join", error);
    }
}

bool ZORThreadCommon::isOwnThread() const {
    return m_threadId.load() == ::GetCurrentThreadId();
}

void ZORThreadCommon::setState(int32_t state) {
    ZORMutexLock guard(&m_stateLock);
    m_state = state;
}

void ZORThreadCommon::rejectOneShot(const char* text) {
    setState(ZOR_THREAD_ERROR);
    fail(text);
}

void ZORThreadCommon::fail(const char* text) const {
    throw ZORConcurrencyException(ZORStringUtil::formatErrorText("Thread", m_name, text));
}

void ZORThreadCommon::failWithCode(const char* text, DWORD code) const {
    throw ZORConcurrencyException(
        ZORStringUtil::formatErrorTextWithCode("Thread", m_name, text, code));
}

// Runs on the new operating-system thread. Nothing leaves it: an exception
// only marks the thread as failed.
DWORD WINAPI ZORThreadCommon::threadProc(LPVOID argument) {
    ZORThreadCommon* self = static_cast<ZORThreadCommon*>(argument);
    self->m_threadId.store(::GetCurrentThreadId());
    try {
        self->runLoop();
        ZORMutexLock state(&self->m_stateLock);
        if (!isFinal(self->m_state)) {
            self->m_state = ZOR_THREAD_FINISHED;
        }
    } catch (...) {
        try {
            ZORMutexLock state(&self->m_stateLock);
            if (!isFinal(self->m_state)) {
                self->m_state = ZOR_THREAD_FAILED;
            }
        } catch (...) {
        }
    }
    return 0;
}

void ZORThreadCommon::runLoop() {
    {
        ZORMutexLock state(&m_stateLock);
        if (m_state == ZOR_THREAD_ERROR) {
            return;
        }
        const int32_t transition = m_transition;
        m_transition = ZOR_TRANSITION_NONE;
        if (transition == ZOR_TRANSITION_STOP) {
            // Stopped before the first run.
            m_state = ZOR_THREAD_FINISHED;
            return;
        }
        m_state = ZOR_THREAD_RUNNING;
    }
    m_runnable.run();
    if (!m_recurring) {
        return;
    }
    ++m_runCount;
    while (waitForNextRun()) {
        m_runnable.run();
        ++m_runCount;
    }
}

bool ZORThreadCommon::waitForNextRun() {
    for (;;) {
        ZORMutexLock state(&m_stateLock);
        if (!isStarted(m_state)) {
            return false;
        }
        if (m_maxRuns != 0 && m_runCount >= m_maxRuns) {
            m_state = ZOR_THREAD_FINISHED;
            m_transition = ZOR_TRANSITION_NONE;
            return false;
        }
        const int32_t transition = m_transition;
        m_transition = ZOR_TRANSITION_NONE;
        switch (transition) {
        case ZOR_TRANSITION_NONE:
            m_state = ZOR_THREAD_SLEEPING;
            sleepForPeriod();
            break;
        case ZOR_TRANSITION_PAUSE:
            m_state = ZOR_THREAD_PAUSED;
            waitWhilePaused();
            break;
        case ZOR_TRANSITION_STOP:
            m_state = ZOR_THREAD_FINISHED;
            return false;
        case ZOR_TRANSITION_STARTING:
            m_state = ZOR_THREAD_ERROR;
            fail("BUG - Unexpected transition of starting.");
        case ZOR_TRANSITION_WAKE:
            m_state = ZOR_THREAD_ERROR;
            fail("BUG - Unexpected transition of waking.");
        default:
            m_state = ZOR_THREAD_ERROR;
            fail("BUG - Unexpected transition of UNKNOWN.");
        }
        if (m_state == ZOR_THREAD_ERROR) {
            return false;
        }
        if (m_transition == ZOR_TRANSITION_WAKE) {
            m_transition = ZOR_TRANSITION_NONE;
            m_state = ZOR_THREAD_RUNNING;
            return true;
        }
        if (m_transition == ZOR_TRANSITION_NONE) {
            // The period passed.
            m_state = ZOR_THREAD_RUNNING;
            return true;
        }
        // A pause or stop was requested during the wait: the state lock is
        // released and the request is acted on from the top.
    }
}

void ZORThreadCommon::sleepForPeriod() {
    // The event may still be set by a signal that arrived just after an
    // earlier wait had timed out. Such a return, with no request pending and
    // the period not over, continues the wait for the rest of the period.
    const ULONGLONG periodMillis = ZORTimeUtil::toWaitMilliseconds(m_period);
    const ULONGLONG begin = ::GetTickCount64();
    ZORTimeSpecVO remaining = m_period;
    for (;;) {
        if (m_stateCV.timedWait(remaining)) {
            return;
        }
        if (m_state == ZOR_THREAD_ERROR || m_transition != ZOR_TRANSITION_NONE) {
            return;
        }
        const ULONGLONG elapsed = ::GetTickCount64() - begin;
        if (elapsed >= periodMillis) {
            return;
        }
        remaining = fromMilliseconds(periodMillis - elapsed);
    }
}

void ZORThreadCommon::waitWhilePaused() {
    // Only wake, stop or the error state end a pause; a stale signal or a
    // cancelled wake does not.
    do {
        m_stateCV.wait();
    } while (m_state != ZOR_THREAD_ERROR && m_transition == ZOR_TRANSITION_NONE);
}
