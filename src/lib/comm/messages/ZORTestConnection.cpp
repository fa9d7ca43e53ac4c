/*
 * Sends a bare REQUESTINFO section and keeps the server's judgement in two flags, which start
 * false and change only on a STATUS value that judgeConnectionStatus knows.
 */
#include "comm/messages/ZORTestConnection.h"

#include "comm/messages/ZORRequestRules.h"
#include "core/config/ZORConfig.h"

ZORTestConnection::ZORTestConnection(ZORConfig* owner_)
    : ZORMessageBase(owner_, owner_->getServerUrl() + "/req1", "testconn"),
      productValid(false),
      urlValid(false) {}

ZORTestConnection::~ZORTestConnection() = default;

bool ZORTestConnection::isProductValid() const {
    return productValid;
}

bool ZORTestConnection::isUrlValid() const {
    return urlValid;
}

bool ZORTestConnection::buildRequest() {
    requestText = buildRequestInfo(owner, messageType, false);
    return true;
}

bool ZORTestConnection::parseReply() {
    std::string value;
    if (!getValue(replyLines, "STATUS:", value))
        return false;
    // INVALIDPROD and URLMISMATCH pass here too: the reply is accepted, and the flags carry the
    // refusal.
    if (!ZORRequestRules::judgeConnectionStatus(value, productValid, urlValid))
        return false;
    applyConfig();
    return true;
}
