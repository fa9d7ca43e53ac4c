// The message check: asks the collection server whether an in-app message of
// the requested type waits for this installation and fetches its text, which
// goes straight back to the host (never through the HailNote manager).
//
// Sent on the host thread that asked for it, inside the SDK API lock; lives
// for one send on the caller's stack and takes no lock of its own.
#ifndef ZOR_COMM_MESSAGES_ZORCHECKMESSAGE_H
#define ZOR_COMM_MESSAGES_ZORCHECKMESSAGE_H

#include <cstdint>
#include <string>

#include "comm/messages/ZORMessageBase.h"

struct ZORWorkerContext;

class ZORCheckMessage : public ZORMessageBase {
public:
    // Sent to the configuration's server address (the call-home URL when the
    // server set one) followed by "/req1". The context is not owned.
    ZORCheckMessage(ZORWorkerContext* context, std::int32_t requestedType);
    ~ZORCheckMessage() override;

    // The reply's COUNT, TYPE and MESSAGE; meaningful only after send
    // answered true (-1, -1 and "" until a reply was read).
    virtual std::int32_t getCount() const;
    virtual std::int32_t getMessageType() const;
    virtual std::string getMessage() const;

protected:
    // REQUESTINFO with the client id, then the REQUESTDATA section with the
    // requested type.
    bool buildRequest() override;
    // Needs a usable COUNT, and for a count other than 0 a TYPE and a
    // MESSAGE line; an accepted reply's CONFIG section is applied.
    bool parseReply() override;

private:
    const std::int32_t requestedType;
    std::int32_t count;
    std::int32_t replyType;
    std::string message;
};

#endif
