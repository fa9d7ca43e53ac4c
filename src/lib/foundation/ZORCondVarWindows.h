// ZORCondVar over an auto-reset event and a count of registered waiters.
#ifndef ZOR_FOUNDATION_ZORCONDVARWINDOWS_H
#define ZOR_FOUNDATION_ZORCONDVARWINDOWS_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/ZORCondVar.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORWinHandle.h"

class ZORCondVarWindows : public ZORCondVar {
public:
    // The mutex is not owned; it must be non-re-entrant (otherwise this
    // throws ZORConcurrencyException) and outlive the condition variable.
    ZORCondVarWindows(ZORMutex& mutex, const std::string& name);
    ~ZORCondVarWindows() override;

    ZORCondVarWindows(const ZORCondVarWindows&) = delete;
    ZORCondVarWindows& operator=(const ZORCondVarWindows&) = delete;

    bool timedWait(const ZORTimeSpecVO& duration) override;
    bool wait() override;
    void signal() override;

private:
    // Registers as a waiter, releases the external mutex, waits up to the
    // given milliseconds, unregisters and locks the external mutex again.
    // True on a time-out.
    bool waitFor(DWORD milliseconds);
    void changeWaiters(int delta);
    [[noreturn]] void failWithCode(const char* text, DWORD code) const;

    ZORMutex& m_mutex;
    const std::string m_name;
    // Guards m_waiters. Taken after the external mutex, never before it.
    ZORMutexWindows m_stateMutex;
    uint32_t m_waiters;
    ZORWinHandle m_event;
};

#endif
