// The worker that empties the event queue into the live log file, every ten
// seconds on its own thread "LogWriter"; the sync side asks it to flush and
// to list the finished log files.
//
// Thread contract: run, flush and stop hold the "LogWriter API lock"
// (re-entrant) for their whole duration, so a flush on the sync thread and a
// periodic run never overlap and every batch is written in queue order. Lock
// order: this lock, then the event queue's lock while popping, then the log
// file's lock, then the configuration file's lock; this lock is taken before
// the locks of the writer's thread. getLogFiles takes only the log file's lock.
#ifndef ZOR_CORE_EVENTS_ZORLOGWRITER_H
#define ZOR_CORE_EVENTS_ZORLOGWRITER_H

#include "foundation/ZORMutex.h"
#include "foundation/ZORRunnable.h"
#include "foundation/ZORThread.h"

#include <memory>
#include <string>
#include <vector>

class ZOREventManager;
class ZORLogFile;
struct ZORWorkerContext;

class ZORLogWriter final : public ZORRunnable {
public:
    // Creates the recurring thread and starts it at once: the first run comes
    // immediately, then one every period.
    ZORLogWriter(ZORWorkerContext* context, ZORLogFile* logFile);
    // Stops and joins the thread, then destroys it.
    ~ZORLogWriter() override;

    // Drains the whole queue into the live file; with nothing queued, only
    // renews the live file's last-write time so that it never looks stale.
    void run() override;
    virtual std::vector<std::string> getLogFiles(bool includeTemp, bool onlyStaleTemp);
    // One run on the calling thread, then the live file is closed.
    virtual void flush();
    // Ends the periodic runs after the current one, then flushes on the
    // calling thread, so the events still queued are written before it returns.
    virtual void stop();
    virtual void join();
    // Takes every queued event and writes them to the file as one batch;
    // false when the queue was empty. Lock order: the queue's lock, then the
    // file's (never both at once).
    static bool writeQueue(ZOREventManager& queue, ZORLogFile& file);
    // Ends the periodic runs after the current one and writes nothing: for
    // an instance that has become unusable.
    void haltThread();

    ZORLogWriter(const ZORLogWriter&) = delete;
    ZORLogWriter& operator=(const ZORLogWriter&) = delete;

private:
    // In their order of destruction from the bottom: the thread is stopped
    // and joined before the lock its runs take goes.
    std::unique_ptr<ZORMutex> lock;
    ZORWorkerContext* context;  // not owned
    ZORLogFile* logFile;        // not owned: the SDK object deletes it after the writer
    ZORThreadPtr thread;
};

#endif
