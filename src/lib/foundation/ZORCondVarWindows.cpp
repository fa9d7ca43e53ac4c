/*
 * Builds wait and signal from a Windows auto-reset event, a waiter count and the caller's mutex.
 * Both wait forms go through waitFor, which counts the caller in before it gives up the mutex;
 * signal sets the event only when that count is above zero. A signal sent by a thread holding the
 * mutex therefore reaches a thread that has tested its condition but not yet blocked.
 */
#include "foundation/ZORCondVarWindows.h"

#include "foundation/ZORException.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeUtil.h"

ZORCondVarWindows::ZORCondVarWindows(ZORMutex& mutex, const std::string& name)
    : m_mutex(mutex),
      m_name(name),
      m_stateMutex(true, name + "(CV internal state mutex)"),
      m_waiters(0) {
    // One unlock of a re-entrant mutex may leave it held, and a signalling thread could then never
    // get in.
    if (m_mutex.isReentrant()) {
        throw ZORConcurrencyException(ZORStringUtil::formatErrorText(
            "CondVar", m_name, "BUG - CondVar ctor called with mutex that is reentrant"));
    }
    m_event.reset(::CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (!m_event) {
        failWithCode("CreateEvent", ::GetLastError());
    }
}

ZORCondVarWindows::~ZORCondVarWindows() {}

void ZORCondVarWindows::failWithCode(const char* text, DWORD code) const {
    throw ZORConcurrencyException(
        ZORStringUtil::formatErrorTextWithCode("CondVar", m_name, text, code));
}

void ZORCondVarWindows::changeWaiters(int delta) {
    ZORMutexLock guard(&m_stateMutex);
    m_waiters += delta;
}

bool ZORCondVarWindows::wait() {
    waitFor(INFINITE);
    return true;
}

bool ZORCondVarWindows::timedWait(const ZORTimeSpecVO& duration) {
    return waitFor(ZORTimeUtil::toWaitMilliseconds(duration));
}

bool ZORCondVarWindows::waitFor(DWORD milliseconds) {
    changeWaiters(+1);
    try {
        // Throws when the caller does not hold the mutex; the caller then
        // still does not hold it.
        m_mutex.unlock();
    } catch (...) {
        changeWaiters(-1);
        throw;
    }

    // The event stays set until a wait consumes it, so a signal sent between the unlock and this
    // call ends the wait at once.
    const DWORD result = ::WaitForSingleObject(m_event.get(), milliseconds);
    // Read at once, because the calls that follow may overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    changeWaiters(-1);
    // The caller holds the mutex again on every way out, a failed wait
    // included, so its own unlock stays balanced.
    m_mutex.lock();

    if (result == WAIT_OBJECT_0) {
        return false;
    }
    if (result == WAIT_TIMEOUT && milliseconds != INFINITE) {
        return true;
    }
    failWithCode("WaitForSingleObject failure", error);
}

void ZORCondVarWindows::signal() {
    bool anyWaiter = false;
    {
        ZORMutexLock guard(&m_stateMutex);
        anyWaiter = m_waiters > 0;
    }
    if (anyWaiter && !::SetEvent(m_event.get())) {
        failWithCode("SetEvent failure", ::GetLastError());
    }
}
