#include "foundation/ZORRunningThreadMark.h"
#include "comm/ZORSyncManager.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>

#include "comm/messages/ZORPing.h"
#include "comm/messages/ZORSyncRequest.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZORLogWriter.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORCondVarWindows.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORProcessLock.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORTimeUtil.h"
#include "hailnote/ZORHailNoteManager.h"

namespace {

std::atomic<const ZORTimeSpecVO*> g_testPeriod(nullptr);
std::atomic<ZORSyncManager::SyncExchange> g_testExchange(nullptr);

ZORTimeSpecVO periodOf(const ZORWorkerContext* context) {
    const ZORTimeSpecVO* test = g_testPeriod.load();
    if (test != nullptr)
        return *test;
    return ZORTimeSpecVO(context->config->settings->syncPeriodSeconds, 0);
}

}  // namespace

#ifdef ZOR_TESTING
void ZORSyncManager::setPeriodForTesting(const ZORTimeSpecVO* period) {
    g_testPeriod.store(period);
}

void ZORSyncManager::setExchangeForTesting(SyncExchange exchange) {
    g_testExchange.store(exchange);
}
#endif

void ZORSyncManager::ThreadDeleter::operator()(ZORThread* thread) const {
    ZORThread::destroy(thread);
}

ZORSyncManager::ZORSyncManager(ZORWorkerContext* context_, ZORLogWriter* logWriter_,
                               const ZORTimeSpecVO& lastSync_, std::uint32_t mode_)
    : stateLock(new ZORMutexWindows(false, "SyncManager state lock")),
      stateCv(new ZORCondVarWindows(*stateLock, "SyncManager state cv")),
      context(context_),
      logWriter(logWriter_),
      accepting(true),
      inProgress(false),
      lastSync(lastSync_),
      mode(mode_),
      manualRequested(false),
      manualHailNote(false),
      initialAttempts(0),
      initialPhaseDone(false),
      runsEnded(0),
      threadId(0),
      directoryLock(ZORSyncRequest::newLogDirectoryLock(context_->config->appVO.configDir)) {
    // A failure from here on destroys the members already made, the thread
    // first.
    thread.reset(ZORThread::createRecurring(*this, "SyncManager", periodOf(context), 0));
    thread->start();
}

// The members go in reverse order: the thread (stopped and joined), the
// condition variable, the lock.
ZORSyncManager::~ZORSyncManager() {}

void ZORSyncManager::stop() {
    thread->stop();
}

void ZORSyncManager::join() {
    thread->join();
}

bool ZORSyncManager::isOwnThread() const {
    return ZORRunningThreadMark::isCurrent(threadId);
}

ZORTimeSpecVO ZORSyncManager::getLastSyncTime() {
    ZORMutexLock guard(stateLock.get());
    return lastSync;
}

bool ZORSyncManager::isInProgress() {
    ZORMutexLock guard(stateLock.get());
    return inProgress;
}

void ZORSyncManager::endRun() {
    inProgress = false;
    manualRequested = false;
    manualHailNote = false;
    ++runsEnded;
    stateCv->signal();
}

void ZORSyncManager::run() {
    const ZORRunningThreadMark mark(threadId);
    try {
        // A request that arrives after a run's end but before the thread
        // goes back to sleep finds the thread running, so its wake adds no
        // run: serve it here.
        for (;;) {
            runBody();
            ZORMutexLock guard(stateLock.get());
            if (!manualRequested)
                break;
        }
    } catch (...) {
        // The run still ends as a run: a stop waiting for it must not wait
        // for a run that will never come.
        try {
            ZORMutexLock guard(stateLock.get());
            endRun();
        } catch (...) {
        }
        throw;
    }
}

void ZORSyncManager::runBody() {
    ZORConfigFile& file = context->config->configFile;
    bool due = false;
    bool manual = false;
    bool manualHn = false;
    {
        ZORMutexLock guard(stateLock.get());
        if (file.isDisabled()) {
            endRun();
            return;
        }
        const std::uint32_t thresholdSeconds = file.getAutoSyncTimeThreshold() * 60u;
        due = (ZORTimeSpecVO::now() - lastSync).seconds >= thresholdSeconds;
        inProgress = true;
        manual = manualRequested;
        manualHn = manualHailNote;
    }
    if (file.isBackoffActive()) {
        backoffTick();
    } else if (manual || due) {
        ZORHailNoteManager* hailNotes = context->hailNoteManager;
        const bool ready = hailNotes->hasHandler() && hailNotes->isHandlerReady();
        const bool sendHailNote =
            ready && (manual ? manualHn : context->config->hailNoteOnAutoSync.load());
        syncIfNeeded(sendHailNote);
    }
    ZORMutexLock guard(stateLock.get());
    endRun();
}

void ZORSyncManager::syncIfNeeded(bool sendHailNote) {
    const ZORSDKSettings* settings = context->config->settings;
    if (!initialPhaseDone) {
        if (mode == ZOR_SYNC_OPTED_OUT_ACKED) {
            stamp();
            return;
        }
        const std::uint32_t attempt = initialAttempts;
        initialAttempts = attempt + 1;
        const std::uint32_t spacing = settings->initialSyncSpacing;
        if ((spacing == 0 || attempt % spacing == 0) && sync(sendHailNote))
            initialPhaseDone = true;
        if (initialAttempts >= settings->initialSyncLimit)
            initialPhaseDone = true;
        return;
    }
    if (mode == ZOR_SYNC_OPTED_OUT_ACKED || mode == ZOR_SYNC_OPTED_OUT) {
        stamp();
        return;
    }
    sync(sendHailNote);
}

bool ZORSyncManager::sync(bool sendHailNote) {
    if (mode == ZOR_SYNC_OPTED_OUT_ACKED)
        return false;
    const bool optOut = mode == ZOR_SYNC_OPTED_OUT;
    // Taken by the reply handling before it lists the log files; released
    // once they are deleted or kept.
    const ZORProcessLockRelease releaseDirectory(*directoryLock);
    std::vector<std::string> purgeList;
    bool ok = false;
    try {
        ok = sendSync(sendHailNote && !optOut, optOut, purgeList);
    } catch (...) {
        // A request that cannot even be built counts as a failed sync; the
        // worker goes on with its schedule.
        ok = false;
    }
    ZORMutexLock guard(stateLock.get());
    lastSync = ZORTimeSpecVO::now();
    if (ok && !purgeList.empty()) {
        context->config->configFile.clearNewFeatures();
        deleteFiles(purgeList);
    }
    return ok;
}

void ZORSyncManager::backoffTick() {
    if (mode == ZOR_SYNC_OPTED_OUT_ACKED || mode == ZOR_SYNC_OPTED_OUT) {
        stamp();
        return;
    }
    logWriter->flush();
    // Another process on the directory may be sending these files: they are
    // deleted only under the directory's lock, and kept when it stays held.
    if (ZORSyncRequest::lockLogDirectory(*directoryLock, context)) {
        const ZORProcessLockRelease releaseDirectory(*directoryLock);
        deleteFiles(logWriter->getLogFiles(true, true));
    }
    bool ping = false;
    {
        ZORMutexLock guard(stateLock.get());
        ping = (ZORTimeSpecVO::now() - lastSync).seconds >
               context->config->settings->backoffPingSeconds;
    }
    if (ping) {
        sendPing();
        stamp();
    }
}

void ZORSyncManager::stamp() {
    ZORMutexLock guard(stateLock.get());
    lastSync = ZORTimeSpecVO::now();
}

void ZORSyncManager::deleteFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string path = context->config->pathInConfigDir(name);
        if (path.empty() || !::PathFileExistsA(path.c_str()))
            continue;
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        std::remove(path.c_str());
    }
}

bool ZORSyncManager::sendSync(bool sendHailNote, bool optOut, std::vector<std::string>& purgeList) {
    const SyncExchange exchange = g_testExchange.load();
    if (exchange != nullptr)
        return exchange(context, sendHailNote, optOut, purgeList);
    ZORSyncRequest request(context, logWriter, sendHailNote, optOut, directoryLock.get());
    const bool ok = request.send();
    purgeList = request.getPurgeList();
    return ok;
}

void ZORSyncManager::sendPing() {
    ZORPing ping(context);
    ping.send();  // a failed ping is not retried before the next one is due
}

bool ZORSyncManager::requestSync(bool sendHailNote, const ZORTimeSpecVO* wait, bool final) {
    ZORMutexLock guard(stateLock.get());
    if (!accepting)
        return false;
    const bool waits = final || !context->config->settings->manualSyncNoWait;
    const std::uint64_t runsBefore = runsEnded;
    if (!inProgress) {
        manualRequested = true;
        manualHailNote = sendHailNote;
        bool woken = false;
        try {
            woken = thread->wake();
        } catch (...) {
        }
        if (!woken) {
            // The thread no longer runs: no run would serve the request or
            // end a wait for it.
            manualRequested = false;
            manualHailNote = false;
            if (final)
                accepting = false;
            return false;
        }
    }
    if (!waits)
        return true;
    bool result = false;
    const ZORTimeSpecVO limit = wait != nullptr ? *wait : ZORTimeSpecVO(0, 0);
    if (limit.seconds == 0 && limit.microseconds == 0) {
        // A run in progress or the woken run ends with endRun, also when it
        // fails, so this wait ends.
        while (runsEnded == runsBefore)
            stateCv->wait();
        result = true;
    } else {
        const ULONGLONG total = ZORTimeUtil::toWaitMilliseconds(limit);
        const ULONGLONG begin = ::GetTickCount64();
        while (runsEnded == runsBefore) {
            const ULONGLONG elapsed = ::GetTickCount64() - begin;
            if (elapsed >= total) {
                result = true;
                break;
            }
            const ULONGLONG left = total - elapsed;
            stateCv->timedWait(ZORTimeSpecVO(static_cast<std::uint32_t>(left / 1000),
                                             static_cast<std::uint32_t>(left % 1000) * 1000));
        }
    }
    // The condition variable wakes one waiter per signal: pass the end of
    // the run on to the next one, so that every waiter sees it.
    if (runsEnded != runsBefore)
        stateCv->signal();
    if (final)
        accepting = false;
    return result;
}
