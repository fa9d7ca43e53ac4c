// The log upload: the finished log files joined into one text, gzip
// compressed and posted to the address that the sync reply named, exactly
// as the reply gave it.
//
// Lives inside the sync request's reply handling, on the sync manager's
// thread. It neither deletes nor moves files: it reports which of them were
// actually sent, and the sync manager deletes those after the sync succeeded.
#ifndef ZOR_COMM_MESSAGES_ZORSYNCUPLOAD_H
#define ZOR_COMM_MESSAGES_ZORSYNCUPLOAD_H

#include <string>
#include <vector>

#include "comm/messages/ZORMessageBase.h"

struct ZORWorkerContext;

class ZORSyncUpload : public ZORMessageBase {
public:
    // files: bare names in the configuration directory, in upload order.
    ZORSyncUpload(ZORWorkerContext* context, const std::string& url,
                  const std::vector<std::string>& files);
    ~ZORSyncUpload() override;

    // The files whose whole content went into the upload text, empty files
    // included, in order; a file that could not be read is not among them,
    // so it stays on disk. Filled by the request's build.
    const std::vector<std::string>& getSentFiles() const;

protected:
    bool buildRequest() override;
    bool finalizeBody() override;
    bool parseReply() override;

private:
    ZORWorkerContext* const context;
    const std::vector<std::string> files;
    std::vector<std::string> sentFiles;
};

#endif
