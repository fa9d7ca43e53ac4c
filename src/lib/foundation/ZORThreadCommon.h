// The implementation of ZORThread over a Windows thread.
//
// Locks, in this order: the API lock (re-entrant; held for the whole of
// every public operation except getName and isRecurring, join's wait
// included), the state lock (not re-entrant, because the state condition
// variable waits on it; guards state, transition and joined), then the
// condition variable's internal mutex. The thread's own operating-system
// thread takes only the state lock, and holds no lock while the runnable runs.
#ifndef ZOR_FOUNDATION_ZORTHREADCOMMON_H
#define ZOR_FOUNDATION_ZORTHREADCOMMON_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/ZORCondVarWindows.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORWinHandle.h"

class ZORThreadCommon : public ZORThread {
public:
    // Use ZORThread::createOneShot or ZORThread::createRecurring.
    ZORThreadCommon(ZORRunnable& runnable, const std::string& name, bool recurring,
                    const ZORTimeSpecVO& period, uint32_t maxRuns);
    // Stops and joins a started thread. A thread in the error state whose
    // operating-system thread exists is asked to stop, signalled (a paused
    // thread waits on the state condition variable) and waited for.
    ~ZORThreadCommon() override;

    ZORThreadCommon(const ZORThreadCommon&) = delete;
    ZORThreadCommon& operator=(const ZORThreadCommon&) = delete;

    int32_t getState() const override;
    int32_t getTransition() const override;
    std::string getName() const override;
    bool isRecurring() const override;
    bool isRunning() const override;
    void start() override;
    bool wake() override;
    bool pause() override;
    bool stop() override;
    bool join() override;

private:
    static DWORD WINAPI threadProc(LPVOID argument);
    // The first run and, for a recurring thread, the run loop.
    void runLoop();
    // The wait between two runs of a recurring thread: true to run again.
    bool waitForNextRun();
    // Called with the state lock held, in the sleeping and paused states.
    void sleepForPeriod();
    void waitWhilePaused();
    // Waits without limit for the operating-system thread to end.
    void waitForOsThread();
    bool isOwnThread() const;
    void setState(int32_t state);
    // Sets the error state, then throws the misuse text of a one-shot thread.
    [[noreturn]] void rejectOneShot(const char* text);
    [[noreturn]] void fail(const char* text) const;
    [[noreturn]] void failWithCode(const char* text, DWORD code) const;

    int32_t m_state;
    int32_t m_transition;
    ZORRunnable& m_runnable;
    const std::string m_name;
    bool m_joined;
    const bool m_recurring;
    const ZORTimeSpecVO m_period;
    // Written by start and read by join and the destructor, all under the
    // API lock.
    ZORWinHandle m_osThread;
    mutable ZORMutexWindows m_apiLock;
    mutable ZORMutexWindows m_stateLock;
    ZORCondVarWindows m_stateCV;
    const uint32_t m_maxRuns;
    // Written only by the thread itself, without a lock.
    uint32_t m_runCount;
    // The operating-system thread's id, stored by the thread itself before
    // anything else, so that it recognises its own calls; 0 until started.
    std::atomic<DWORD> m_threadId;
};

#endif
