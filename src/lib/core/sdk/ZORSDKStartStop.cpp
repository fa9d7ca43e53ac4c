// Starting and stopping an instance: startSDK, the registration outcome, the
// creation of the workers, stopSDK with its final sync, and the stop of the
// workers.
#include "core/sdk/ZORSDK.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "comm/ZORNewRegManager.h"
#include "comm/ZORSyncManager.h"
#include "core/config/ZORConfig.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZORLogFile.h"
#include "core/events/ZORLogFileText.h"
#include "core/events/ZORLogWriter.h"
#include "core/events/ZORSessionManager.h"
#include "core/events/ZORTimeWarpDetector.h"
#include "core/sdk/ZORSDKApiLock.h"
#include "core/sdk/ZORSDKGuard.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORMutexLock.h"
#include "hailnote/ZORHailNoteManager.h"
#include "zorsdk_types.h"

using namespace zorSDKCPP;

namespace ZORInternal {

namespace {

// Outcomes of the registration manager.
const int kRegistered = 3;
const int kRegistrationFailed = 0;
const int kRegistrationGaveUp = 1;

// Runs one step of a stop and ignores its failure, so that the steps after
// it still run.
template <typename Step>
void ignoringFailure(Step&& step) noexcept {
    try {
        step();
    } catch (...) {
    }
}

// What a stop in state s with this time-out answers without stopping
// anything (-999, -210, -213 or -170), or ZOR_CONTINUE when it goes ahead.
int stopRefusal(int s, int timeoutSeconds) {
    if (s == ZOR_STATE_FATAL_ERROR)
        return ZOR_ERROR_FATAL;
    if (s == ZOR_STATE_CREATED || s == ZOR_STATE_CONFIGURED || s == ZOR_STATE_CONFIGURED_NEW)
        return ZOR_ERROR_NOT_STARTED;
    if (s == ZOR_STATE_STOP_REQUESTED || s == ZOR_STATE_STOPPING || s == ZOR_STATE_STOPPED)
        return ZOR_ERROR_STOPPED;
    if (s == ZOR_STATE_RUNNING && timeoutSeconds < -1)
        return ZOR_ERROR_STOP_TIMEOUT;
    return ZOR_CONTINUE;
}

// What is left of a time-out of seconds (> 0) counted from since: at least
// a millisecond, so that it never reads as "no limit".
ZORTimeSpecVO timeLeftOf(int seconds, std::chrono::steady_clock::time_point since) {
    const long long waitedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - since)
                                   .count();
    const long long leftMs = std::max(1LL, static_cast<long long>(seconds) * 1000 - waitedMs);
    return ZORTimeSpecVO(static_cast<std::uint32_t>(leftMs / 1000),
                         static_cast<std::uint32_t>(leftMs % 1000) * 1000);
}

// A log file of the application for the events of a run that has no log
// writer, named under an id that no server gives, so that no other instance
// takes it as its current id's; this application's later runs take it as
// their own and send it once one of them has a client id. Takes its time id
// now, and creates no file.
std::unique_ptr<ZORLogFile> unregisteredRunFile(ZORConfig* config) {
    return std::unique_ptr<ZORLogFile>(
        new ZORLogFile(config, ZORLogFileText::unregisteredClientId()));
}

}  // namespace

int ZORSDK::startSDK() {
    return runWithApiLock([&] {
        bool openAppSession = false;
        {
            // Held until the workers exist: a worker that starts at once and
            // asks isStopRequested, or a registration that completes at once,
            // waits until the state is 3 or 4.
            ZORMutexLock guard(stateLock);
            const int check = checkConfigured(true, true);
            if (check != ZOR_CONTINUE)
                return check;
            const int s = state.load();
            if (s != ZOR_STATE_CONFIGURED && s != ZOR_STATE_CONFIGURED_NEW)
                return static_cast<int>(ZOR_ERROR_ALREADY_STARTED);
            hailNoteManager->startThread();
            sessionManager.reset(
                new ZORSessionManager(eventManager.get(), config->appVO.multiSessionEnabled));
            workerContext.reset(new ZORWorkerContext{this, config.get(), clientData.get(),
                                                     eventManager.get(), sessionManager.get(),
                                                     hailNoteManager.get()});
            if (s == ZOR_STATE_CONFIGURED) {
                if (optedOut)
                    createWorkersOptedOut();
                else
                    createWorkers(ZORTimeSpecVO(0, 0));
                state.store(ZOR_STATE_RUNNING);
            } else {
                newRegManager.reset(new ZORNewRegManager(workerContext.get(), &settings, optedOut));
                state.store(ZOR_STATE_REGISTERING);
            }
            openAppSession = !optedOut;
        }
        if (openAppSession && !isBackoffActive())
            sessionManager->startAppSession(config->appVO.instanceId);
        return static_cast<int>(ZOR_OK);
    });
}

void ZORSDK::createWorkers(const ZORTimeSpecVO& lastSync) {
    const std::uint32_t mode = config->configFile.isOptOut()
                                   ? ZORSyncManager::ZOR_SYNC_NORMAL_OPTOUT_SET
                                   : ZORSyncManager::ZOR_SYNC_NORMAL;
    logFile.reset(new ZORLogFile(config.get()));
    logWriter.reset(new ZORLogWriter(workerContext.get(), logFile.get()));
    syncManager.reset(new ZORSyncManager(workerContext.get(), logWriter.get(), lastSync, mode));
    timeWarpDetector.reset(new ZORTimeWarpDetector(workerContext.get()));
}

void ZORSDK::createWorkersOptedOut() {
    const std::uint32_t mode = config->configFile.isOptOut()
                                   ? ZORSyncManager::ZOR_SYNC_OPTED_OUT_ACKED
                                   : ZORSyncManager::ZOR_SYNC_OPTED_OUT;
    logFile.reset(new ZORLogFile(config.get()));
    logWriter.reset(new ZORLogWriter(workerContext.get(), logFile.get()));
    syncManager.reset(
        new ZORSyncManager(workerContext.get(), logWriter.get(), ZORTimeSpecVO(0, 0), mode));
}

void ZORSDK::newRegCompleted(int result) {
    // A registration that ends without success leaves no log writer, and the
    // events queued meanwhile are final (every later event call is refused):
    // they are written at once, so that they do not wait in memory for a stop
    // that may never come (a process that is killed, crashes, or ends as soon
    // as it reads the failed state). What the file cannot take stays in it
    // for the stop, which writes it first and then what it queues itself
    // (its session lines), into a later file.
    //
    // Thread contract: this runs on the registration thread and holds
    // stateLock from the state's change until the file is closed. So the
    // failed state shows (getState, the checks outside the event gate) only
    // once the events are on disk, and a stop or destroy goes ahead only
    // after that: the two writes never overlap, and the stop's lines come
    // after the give-up's. The event calls inside the gate read the stored
    // state without the lock and are refused from the moment it changes.
    // Lock order: stateLock; then the event gate (closed for an instant,
    // which waits only for event calls inside, and they never block), the
    // event queue's lock, the log file's, the configuration file's.
    try {
        ZORMutexLock guard(stateLock);
        // After stopSDK began (or any other change) the outcome is ignored.
        if (state.load() != ZOR_STATE_REGISTERING)
            return;
        switch (result) {
        case kRegistered:
            state.store(ZOR_STATE_RUNNING);
            // The first automatic sync then waits a full interval.
            if (!optedOut)
                createWorkers(ZORTimeSpecVO::now());
            return;
        case kRegistrationFailed:
            state.store(ZOR_STATE_REGISTRATION_FAILED);
            break;
        case kRegistrationGaveUp:
            state.store(ZOR_STATE_REGISTRATION_GAVE_UP);
            break;
        default:
            state.store(ZOR_STATE_REGISTRATION_ERROR);
            break;
        }
        // An opted-out instance writes nothing.
        if (optedOut)
            return;
        // An event call inside the gate that passed its check while
        // registering may still be on its way to the queue: closing the gate
        // waits until it has left. Every call that enters later sees the
        // stored state and is refused; the calls outside the gate check and
        // queue under one holding of stateLock.
        eventGate.close();
        eventGate.open();
        // A file that cannot be made leaves the events queued for the stop.
        ignoringFailure([&] {
            unregisteredLog = unregisteredRunFile(config.get());
            writeQueueOfUnregisteredRun(*unregisteredLog);
        });
    } catch (...) {
        state.store(ZOR_STATE_FATAL_ERROR);
        haltWorkers();
    }
}

int ZORSDK::stopSDK(int timeoutSeconds) {
    // A time-out below -1 is refused on a running instance, which is known
    // before the API lock is waited for: the answer comes at once, not after
    // a request that holds the lock on another host thread. The state is
    // read without a lock. That is sound: the refusal changes nothing, and
    // state 4 is left only by a stop, which holds the API lock, or by -999;
    // so the answer is the one of a stop that came just before whatever
    // runs meanwhile.
    if (timeoutSeconds < -1 && state.load() == ZOR_STATE_RUNNING)
        return static_cast<int>(ZOR_ERROR_STOP_TIMEOUT);
    // Announced before the API lock is waited for, judged from the state as
    // it stands: a connection test or message check that holds the lock on
    // another host thread ends at its next stop check, and the stop does not
    // wait for the network. A stop that is refused after all (the state
    // changed meanwhile) withdraws its announcement when it returns, and
    // state 11 takes over from it otherwise. A time-out below -1 is never
    // announced: while registering such a stop goes ahead only if the
    // registration has not succeeded by the time it holds the lock, and
    // otherwise it is refused, so it must not cut any request before then.
    const ZORSDKScopedCount announcement(
        stopsAnnounced,
        timeoutSeconds >= -1 && stopRefusal(state.load(), timeoutSeconds) == ZOR_CONTINUE);
    // The time-out counts from this call: the wait for the API lock (for a
    // request on another thread to reach its stop check) is part of it.
    const auto called = std::chrono::steady_clock::now();
    return runWithApiLock([&] {
        bool finalSync = false;
        bool closeSessions = false;
        ZORTimeSpecVO finalSyncWait(0, 0);
        {
            ZORMutexLock guard(stateLock);
            const int s = state.load();
            const int refusal = stopRefusal(s, timeoutSeconds);
            if (refusal != ZOR_CONTINUE)
                return refusal;
            // Registering or given up: no final sync, no time-out check.
            if (s != ZOR_STATE_RUNNING)
                timeoutSeconds = -1;
            finalSync = s == ZOR_STATE_RUNNING && timeoutSeconds >= 0 && !isBackoffActive() &&
                        !optedOut && syncManager != nullptr;
            state.store(ZOR_STATE_STOP_REQUESTED);
            if (!finalSync)
                stopDeadline = ZORTimeSpecVO::now() - ZORTimeSpecVO(1, 0);
            else if (timeoutSeconds == 0)
                stopDeadline = ZORTimeSpecVO(0, 0);
            else {
                finalSyncWait = timeLeftOf(timeoutSeconds, called);
                stopDeadline = ZORTimeSpecVO::now() + finalSyncWait;
            }
            closeSessions = !optedOut;
        }
        // The back-off is asked again: it may have begun meanwhile.
        if (closeSessions && !isBackoffActive() && sessionManager != nullptr)
            sessionManager->stopAllSessions();
        if (finalSync) {
            // The wait holds apiLock but not stateLock, so that the sync
            // thread can ask isStopRequested meanwhile. Its answer is not
            // examined.
            syncManager->requestSync(false, &finalSyncWait, true);
        }
        stopWorkers();
        return static_cast<int>(ZOR_OK);
    });
}

void ZORSDK::stopWorkers() {
    {
        ZORMutexLock guard(stateLock);
        state.store(ZOR_STATE_STOPPING);
    }
    // Each stop may fail on its own; the others still run, and state 13 is
    // always reached. The threads end after their current run; the
    // destructor joins them.
    if (syncManager != nullptr)
        ignoringFailure([&] { syncManager->stop(); });
    if (newRegManager != nullptr)
        ignoringFailure([&] { newRegManager->stop(); });
    // A message being shown is closed; the close callback runs on this
    // thread.
    if (hailNoteManager != nullptr)
        ignoringFailure([&] { hailNoteManager->stop(); });
    // The detector's last run may still queue a clock-jump event: it has
    // ended before the log writer's last write, so that event is written.
    if (timeWarpDetector != nullptr) {
        ignoringFailure([&] { timeWarpDetector->stop(); });
        ignoringFailure([&] { timeWarpDetector->join(); });
    }
    // The remaining events are written and the live file closed, on this
    // thread. Without a log writer (no registration succeeded in this run)
    // the events queued since the start, or since a registration that gave
    // up wrote its own (newRegCompleted), go to a file of the application,
    // later than the give-up's; an opted-out instance writes nothing. The
    // state is 12, so a registration that completes now creates no writer:
    // logWriter stays as read here.
    if (logWriter != nullptr) {
        ignoringFailure([&] { logWriter->stop(); });
    } else if (!optedOut) {
        // The file of a registration that gave up, when there is one, also
        // holds what that could not write: it goes first.
        ignoringFailure([&] {
            if (unregisteredLog == nullptr)
                unregisteredLog = unregisteredRunFile(config.get());
            writeQueueOfUnregisteredRun(*unregisteredLog);
        });
    }
    ZORMutexLock guard(stateLock);
    state.store(ZOR_STATE_STOPPED);
}

void ZORSDK::writeQueueOfUnregisteredRun(ZORLogFile& file) {
    // Written through the file's usual limits and size cap, and closed. The
    // lines of an earlier write that failed (a full or read-only disk) wait
    // in the file object and go first, ahead of the queue.
    //
    // Thread contract: runs on the registration thread once it gave up
    // (newRegCompleted, holding stateLock), then on the thread that stops
    // the instance (without stateLock), and last on the one that destroys
    // it: one after the other, never at once, since the stop goes ahead only
    // after the give-up has let stateLock go, and the destroy after the stop.
    // A registration attempt may still be under way on its own thread when
    // the stop runs (its outcome is ignored from state 11 on; a client id it
    // stores meanwhile leaves the file's name as it is). Lock order as in the
    // log writer: the event queue's lock, then the log file's, then the
    // configuration file's.
    const bool wrote = ZORLogWriter::writeQueue(*eventManager, file);
    if (!wrote && file.holdsUnwrittenLines())
        file.touchCurrentFile();  // writes them
    file.closeCurrentFile();
}

void ZORSDK::haltWorkers() noexcept {
    // The lock may be what failed: without it, the pointers are read as they
    // stand (each is set once and never replaced before destruction).
    ZORSyncManager* sync = nullptr;
    ZORNewRegManager* reg = nullptr;
    ZORTimeWarpDetector* warp = nullptr;
    ZORLogWriter* writer = nullptr;
    bool locked = false;
    try {
        stateLock->lock();
        locked = true;
    } catch (...) {
    }
    sync = syncManager.get();
    reg = newRegManager.get();
    warp = timeWarpDetector.get();
    writer = logWriter.get();
    if (locked)
        ignoringFailure([&] { stateLock->unlock(); });
    if (sync != nullptr)
        ignoringFailure([&] { sync->stop(); });
    if (reg != nullptr)
        ignoringFailure([&] { reg->stop(); });
    if (hailNoteManager != nullptr)
        ignoringFailure([&] { hailNoteManager->haltThread(); });
    if (warp != nullptr)
        ignoringFailure([&] { warp->stop(); });
    if (writer != nullptr)
        ignoringFailure([&] { writer->haltThread(); });
}

bool ZORSDK::isOwnThread() {
    if (ZORHailNoteManager::isInAnyHandlerCall() ||
        (hailNoteManager != nullptr && hailNoteManager->isOwnThread()))
        return true;
    ZORMutexLock guard(stateLock);
    return (syncManager != nullptr && syncManager->isOwnThread()) ||
           (newRegManager != nullptr && newRegManager->isOwnThread());
}

}  // namespace ZORInternal
