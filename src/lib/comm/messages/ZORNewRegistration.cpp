#include "comm/messages/ZORNewRegistration.h"

#include <string>

#include "clientdata/ZORClientData.h"
#include "core/config/ZORConfig.h"
#include "core/sdk/ZORWorkerContext.h"

ZORNewRegistration::ZORNewRegistration(ZORWorkerContext* context_, bool sendHailNote_, bool optOut_)
    : ZORMessageBase(context_->config, context_->config->getConfiguredServerUrl() + "/req1",
                     "newreg"),
      context(context_),
      sendHailNote(sendHailNote_),
      optOut(optOut_) {}

ZORNewRegistration::~ZORNewRegistration() = default;

bool ZORNewRegistration::buildRequest() {
    std::string payload;
    requestText = buildRequestInfo(owner, messageType, false);
    requestText += context->clientData->buildPayload(payload, sendHailNote, optOut);
    return true;
}

bool ZORNewRegistration::parseReply() {
    ZORConfigFile* file = &owner->configFile;
    // Without a client id the file takes, nothing else of the reply is read.
    if (!parseClientId(replyLines, file))
        return false;
    parseConfigSection(replyLines, file);
    // Saved whether or not a CONFIG section came: the client id changed.
    file->save();
    parseHailNoteSection(replyLines, context->hailNoteManager);
    return true;
}
