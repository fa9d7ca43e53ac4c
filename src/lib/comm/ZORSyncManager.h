// The worker that decides when a registered, running instance talks to the
// collection server: automatic syncs, manual requests, the final sync of a
// stop, and the back-off handling of the log files.
//
// The exchanges themselves are protocol messages sent synchronously on the
// worker's thread: a ZORSyncRequest (which uploads the log files when the
// reply asks for it) and, during a back-off, a ZORPing.
//
// Threads: the "SyncManager" thread runs run(), the exchanges, the log file
// deletions and (through the HailNote manager) the host's ready-for-next
// callback; host threads call requestSync, getLastSyncTime and isInProgress
// (the SDK object holds its API lock meanwhile); the stopping thread calls
// stop, the destroying thread join and the destructor.
//
// Lock order: the configuration directory's machine-wide lock (held by this
// thread from the listing of the log files through their deletion, so that
// other processes on the directory neither send nor delete them meanwhile),
// then stateLock, then the configuration file's lock. The exchanges, the
// HailNote questions and the back-off deletions run without stateLock. The
// thread is woken while stateLock is held (stateLock before the thread's
// locks).
#ifndef ZOR_COMM_ZORSYNCMANAGER_H
#define ZOR_COMM_ZORSYNCMANAGER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ZORRunnable.h"
#include "foundation/ZORTimeSpecVO.h"

class ZORCondVar;
class ZORLogWriter;
class ZORMutex;
class ZORProcessLock;
class ZORThread;
struct ZORWorkerContext;

class ZORSyncManager : public ZORRunnable {
public:
    // Modes, chosen when the worker is created.
    enum {
        ZOR_SYNC_NORMAL = 0,            // not opted out, OPTOUT clear
        ZOR_SYNC_OPTED_OUT_ACKED = 1,   // opted out, OPTOUT set: never sends
        ZOR_SYNC_OPTED_OUT = 2,         // opted out, OPTOUT clear: initial phase only
        ZOR_SYNC_NORMAL_OPTOUT_SET = 3  // not opted out, OPTOUT set: as normal
    };

    // Starts the thread at once: its first run follows immediately, then
    // one every period or when woken. Neither pointer is owned.
    ZORSyncManager(ZORWorkerContext* context, ZORLogWriter* logWriter,
                   const ZORTimeSpecVO& lastSync, std::uint32_t mode);
    // Stops and joins the thread (never from the thread itself).
    ~ZORSyncManager() override;
    ZORSyncManager(const ZORSyncManager&) = delete;
    ZORSyncManager& operator=(const ZORSyncManager&) = delete;

    void run() override;
    // Ends the periodic runs after the current one.
    virtual void stop();
    virtual void join();

    // The time of the last sync attempt, stamp or back-off ping.
    ZORTimeSpecVO getLastSyncTime();
    // A run's body is under way.
    bool isInProgress();
    // A manual request (final false) or the final request of a stop. False
    // when the worker accepts no more requests, or when its thread no longer
    // runs (then nothing is waited for). A manual request never waits; a
    // final one waits for the end of the next run: without limit for a wait
    // of {0, 0} (the answer is then true), at most *wait otherwise (the
    // answer is then true when the time ran out, false when the run ended).
    // After a final request nothing more is accepted.
    bool requestSync(bool sendHailNote, const ZORTimeSpecVO* wait, bool final);

    // True on the worker's own thread.
    bool isOwnThread() const;

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: the period of workers constructed afterwards; null
    // restores the settings' period.
    static void setPeriodForTesting(const ZORTimeSpecVO* period);
#endif
    // FOR TESTS ONLY: the sync exchange of every worker, in place of the
    // sync request; null restores it.
    typedef bool (*SyncExchange)(ZORWorkerContext* context, bool sendHailNote, bool optOut,
                                 std::vector<std::string>& purgeList);
#ifdef ZOR_TESTING
    static void setExchangeForTesting(SyncExchange exchange);
#endif

protected:
    // One sync exchange: true on success, with the bare names of the log
    // files that the reply handed over in purgeList.
    virtual bool sendSync(bool sendHailNote, bool optOut, std::vector<std::string>& purgeList);
    // One back-off ping; its result is not used.
    virtual void sendPing();

private:
    void runBody();
    // Clears the run's flags and releases the waiters; stateLock held.
    void endRun();
    void syncIfNeeded(bool sendHailNote);
    bool sync(bool sendHailNote);
    void backoffTick();
    void stamp();
    void deleteFiles(const std::vector<std::string>& names);

    // Deletes a thread through ZORThread::destroy, which stops and joins it.
    struct ThreadDeleter {
        void operator()(ZORThread* thread) const;
    };

    // Owned members are declared in the reverse order of their destruction:
    // the thread goes first (stopped and joined), then the condition
    // variable, then the lock it waits on.
    std::unique_ptr<ZORMutex> stateLock;  // "SyncManager state lock", not re-entrant
    std::unique_ptr<ZORCondVar> stateCv;  // "SyncManager state cv"
    ZORWorkerContext* const context;
    ZORLogWriter* const logWriter;
    // The fields below are guarded by stateLock.
    bool accepting;
    bool inProgress;
    ZORTimeSpecVO lastSync;
    const std::uint32_t mode;
    bool manualRequested;
    bool manualHailNote;
    // Only the worker's thread touches these two.
    std::uint32_t initialAttempts;
    bool initialPhaseDone;
    // Runs ended so far (guarded by stateLock): a waiter waits for it to
    // change, whatever wakes it.
    std::uint64_t runsEnded;
    std::atomic<unsigned long> threadId;
    // The lock of the configuration directory's log files, shared with the
    // other processes of the machine: the path's mutex, then the one of the
    // directory's identity, read anew at each acquisition. Taken and
    // released on the worker's thread only.
    std::unique_ptr<ZORProcessLock> directoryLock;
    std::unique_ptr<ZORThread, ThreadDeleter> thread;
};

#endif
