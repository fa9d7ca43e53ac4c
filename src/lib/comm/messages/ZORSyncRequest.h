// The sync request: the client-data payload of a registered instance, and
// the server's answer to it: settings, possibly an in-app message, and the
// instruction for the finished log files (keep them, hand them over for
// deletion, or upload them and then hand them over).
//
// Runs on the sync manager's thread, which deletes the files of the purge
// list only when send() answered true. For an upload the request sends a
// ZORSyncUpload from inside its own reply handling.
//
// Other processes may work on the same directory (a host application opened
// twice): before it lists the log files, the reply handling takes the
// directory's machine-wide lock, and the sync manager releases it once it has
// deleted the files of the purge list, so no two processes list, send or
// delete the same files. Lock order: the directory lock, then the log file's
// lock (listing), then the sync manager's state lock (deletion); the log
// writer is flushed before the directory lock is taken.
#ifndef ZOR_COMM_MESSAGES_ZORSYNCREQUEST_H
#define ZOR_COMM_MESSAGES_ZORSYNCREQUEST_H

#include <memory>
#include <string>
#include <vector>

#include "comm/messages/ZORMessageBase.h"

class ZORLogWriter;
class ZORProcessLock;
struct ZORWorkerContext;

class ZORSyncRequest : public ZORMessageBase {
public:
    // No pointer is owned. sendHailNote asks for an in-app message; optOut
    // sends only what an opted-out user's request may carry. directoryLock
    // is the configuration directory's lock, taken before the log files are
    // listed and left held for the caller to release; null lists without it.
    ZORSyncRequest(ZORWorkerContext* context, ZORLogWriter* logWriter, bool sendHailNote,
                   bool optOut, ZORProcessLock* directoryLock = nullptr);
    ~ZORSyncRequest() override;

    // Bare names of the log files that the accepted reply handed over.
    virtual const std::vector<std::string>& getPurgeList() const;

    // Takes the directory lock for the work on the log files: waits at most
    // as long as one transmission attempt may take (the send's time-outs,
    // then the reply deadline), and gives up once a stop asks the sync to
    // end. False when
    // the lock was not taken: the files must then be left alone.
    static bool lockLogDirectory(ZORProcessLock& lock, ZORWorkerContext* context);

    // The machine-wide lock of the log files of a configuration directory
    // (normalised path): two mutexes, taken in one order at each acquisition
    // (ZORLogFileText::directoryLockNames): the path's, then the one named
    // after the directory's identity as it is then (one open of the
    // directory). Processes given one path share the path's mutex, also
    // while the directory is replaced by another of the same name; processes
    // given other paths to the directory share the identity's. Only the
    // path's is taken when the identity cannot be read.
    static std::unique_ptr<ZORProcessLock> newLogDirectoryLock(const std::string& configDir);

protected:
    bool buildRequest() override;
    bool parseReply() override;

private:
    // The directory lock for the work the accepted reply asks for; false
    // (and the exchange ends as refused) when it was not had.
    bool lockDirectoryForReply();

    ZORWorkerContext* const context;
    std::vector<std::string> purgeList;
    ZORLogWriter* const logWriter;
    const bool sendHailNote;
    const bool optOut;
    ZORProcessLock* const directoryLock;
};

#endif
