/*
 * Builds the ping from a REQUESTINFO section with the client id and the serialized fingerprints
 * behind it, and leaves the verdict on the reply to acceptStatusOk.
 */
#include "comm/messages/ZORPing.h"

#include "clientdata/ZORClientData.h"
#include "core/config/ZORConfig.h"
#include "core/sdk/ZORWorkerContext.h"

ZORPing::ZORPing(ZORWorkerContext* context_)
    : ZORMessageBase(context_->config, context_->config->getServerUrl() + "/req1", "ping"),
      context(context_) {}

ZORPing::~ZORPing() = default;

bool ZORPing::buildRequest() {
    requestText = buildRequestInfo(owner, messageType, true);
    requestText += context->clientData->fingerprint.serialize();
    return true;
}

bool ZORPing::parseReply() {
    return acceptStatusOk();
}
