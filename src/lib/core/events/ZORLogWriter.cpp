#include "core/events/ZORLogWriter.h"

#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZOREventInfo.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZORLogFile.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORTimeSpecVO.h"

ZORLogWriter::ZORLogWriter(ZORWorkerContext* context_, ZORLogFile* logFile_)
    : lock(new ZORMutexWindows(true, "LogWriter API lock")), context(context_), logFile(logFile_) {
    const ZORTimeSpecVO period(context->config->settings->logWriterPeriodSeconds, 0);
    thread.reset(ZORThread::createRecurring(*this, "LogWriter", period, 0));
    // Started last, because a run needs the lock, context and logFile already set.
    thread->start();
}

// The members stop and join the thread, then release the lock.
ZORLogWriter::~ZORLogWriter() = default;

void ZORLogWriter::run() {
    ZORMutexLock guard(lock);
    if (!writeQueue(*context->eventManager, *logFile))
        logFile->touchCurrentFile();
}

bool ZORLogWriter::writeQueue(ZOREventManager& queue, ZORLogFile& file) {
    std::vector<ZOREventInfo*> batch;
    try {
        // The whole queue in one batch, however long it is.
        queue.popAll(batch);
    } catch (...) {
        for (ZOREventInfo* event : batch)
            delete event;
        throw;
    }
    if (batch.empty())
        return false;
    file.writeEvents(batch);
    return true;
}

std::vector<std::string> ZORLogWriter::getLogFiles(bool includeTemp, bool onlyStaleTemp) {
    return logFile->listFiles(includeTemp, onlyStaleTemp);
}

void ZORLogWriter::flush() {
    ZORMutexLock guard(lock);
    // The lock is already held, so no periodic run writes between drain and close.
    run();
    logFile->closeCurrentFile();
}

void ZORLogWriter::stop() {
    ZORMutexLock guard(lock);
    thread->stop();
    flush();
}

void ZORLogWriter::join() {
    // Takes no lock: a run waiting for it could never end.
    thread->join();
}

void ZORLogWriter::haltThread() {
    thread->stop();
}
