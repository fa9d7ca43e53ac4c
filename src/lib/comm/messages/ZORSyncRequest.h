// The sync request: the client-data payload of a registered instance, and
// the server's answer to it: settings, possibly an in-app message, and the
// instruction for the finished log files (keep them, hand them over for
// deletion, or upload them and then hand them over).
//
// Runs on the sync manager's thread, which deletes the files of the purge
// list only when send() answered true. For an upload the request sends a
// ZORSyncUpload from inside its own reply handling.
#ifndef ZOR_COMM_MESSAGES_ZORSYNCREQUEST_H
#define ZOR_COMM_MESSAGES_ZORSYNCREQUEST_H

#include <string>
#include <vector>

#include "comm/messages/ZORMessageBase.h"

class ZORLogWriter;
struct ZORWorkerContext;

class ZORSyncRequest : public ZORMessageBase {
public:
    // Neither pointer is owned. sendHailNote asks for an in-app message;
    // optOut sends only what an opted-out user's request may carry.
    ZORSyncRequest(ZORWorkerContext* context, ZORLogWriter* logWriter, bool sendHailNote,
                   bool optOut);
    ~ZORSyncRequest() override;

    // Bare names of the log files that the accepted reply handed over.
    virtual const std::vector<std::string>& getPurgeList() const;

protected:
    bool buildRequest() override;
    bool parseReply() override;

private:
    ZORWorkerContext* const context;
    std::vector<std::string> purgeList;
    ZORLogWriter* const logWriter;
    const bool sendHailNote;
    const bool optOut;
};

#endif
