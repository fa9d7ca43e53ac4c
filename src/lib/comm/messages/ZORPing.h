// The ping: during a server back-off it tells the collection server that the
// installation is still there, with nothing but its fingerprints.
//
// Sent by the sync manager on its own thread; lives for one send on the
// caller's stack and takes no lock of its own.
#ifndef ZOR_COMM_MESSAGES_ZORPING_H
#define ZOR_COMM_MESSAGES_ZORPING_H

#include "comm/messages/ZORMessageBase.h"

struct ZORWorkerContext;

class ZORPing : public ZORMessageBase {
public:
    // Sent to the configuration's server address (the call-home URL when the
    // server set one) followed by "/req1". The context is not owned.
    explicit ZORPing(ZORWorkerContext* context);
    ~ZORPing() override;

protected:
    // REQUESTINFO with the client id, then the four fingerprint lines
    // without a section header.
    bool buildRequest() override;
    // Accepted only with "STATUS:" "OK"; its CONFIG section is then applied.
    bool parseReply() override;

private:
    ZORWorkerContext* const context;
};

#endif
