// The registration request: an installation without a valid configuration
// file sends its client data without a client id and receives its client
// id, its first server settings and possibly an in-app message.
//
// Sent by the registration manager on the "NewReg" thread; lives for one
// send on the caller's stack and takes no lock of its own.
#ifndef ZOR_COMM_MESSAGES_ZORNEWREGISTRATION_H
#define ZOR_COMM_MESSAGES_ZORNEWREGISTRATION_H

#include "comm/messages/ZORMessageBase.h"

struct ZORWorkerContext;

class ZORNewRegistration : public ZORMessageBase {
public:
    // Always sent to the server address given to createConfig followed by
    // "/req1", never to a call-home URL. sendHailNote asks for an in-app
    // message; optOut sends only the fingerprints and the instructions. The
    // context is not owned.
    ZORNewRegistration(ZORWorkerContext* context, bool sendHailNote, bool optOut);
    ~ZORNewRegistration() override;

protected:
    // REQUESTINFO without the client id, then the payload sections.
    bool buildRequest() override;
    // Needs a "CLIENTID:" that the configuration file takes; then the CONFIG
    // section is applied, the file saved and a HAILNOTE section queued.
    bool parseReply() override;

private:
    ZORWorkerContext* const context;
    const bool sendHailNote;
    const bool optOut;
};

#endif
