// The connection test: asks the collection server whether it knows the
// product id and whether the address the instance uses is the right one.
//
// Sent on the host thread that called testConnection, inside the SDK API
// lock; lives for one send on the caller's stack and takes no lock of its
// own.
#ifndef ZOR_COMM_MESSAGES_ZORTESTCONNECTION_H
#define ZOR_COMM_MESSAGES_ZORTESTCONNECTION_H

#include "comm/messages/ZORMessageBase.h"

class ZORTestConnection : public ZORMessageBase {
public:
    // Sent to the owner's server address (the call-home URL when the server
    // set one) followed by "/req1". The owner is not owned.
    explicit ZORTestConnection(ZORConfig* owner);
    ~ZORTestConnection() override;

    // The server's judgement; meaningful only after send answered true.
    virtual bool isProductValid() const;
    virtual bool isUrlValid() const;

protected:
    // REQUESTINFO without the client id, and nothing else.
    bool buildRequest() override;
    // "STATUS:" "OK", "INVALIDPROD" or "URLMISMATCH" set the flags and apply
    // the CONFIG section; any other value, or none, refuses the reply.
    bool parseReply() override;

private:
    bool productValid;
    bool urlValid;
};

#endif
