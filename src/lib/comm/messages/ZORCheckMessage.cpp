/*
 * Asks for a message of one type and turns the reply's three lines into values the caller can
 * read. The base class's send drives it: buildRequest supplies the text, and parseReply runs once
 * a reply has passed the transport and digest checks.
 */
#include "comm/messages/ZORCheckMessage.h"

#include "comm/messages/ZORRequestRules.h"
#include "core/config/ZORConfig.h"
#include "core/sdk/ZORWorkerContext.h"

ZORCheckMessage::ZORCheckMessage(ZORWorkerContext* context, std::int32_t requestedType_)
    : ZORMessageBase(context->config, context->config->getServerUrl() + "/req1", "msgcheck"),
      requestedType(requestedType_),
      count(-1),
      replyType(-1),
      message() {}

ZORCheckMessage::~ZORCheckMessage() = default;

std::int32_t ZORCheckMessage::getCount() const {
    return count;
}

std::int32_t ZORCheckMessage::getMessageType() const {
    return replyType;
}

std::string ZORCheckMessage::getMessage() const {
    return message;
}

bool ZORCheckMessage::buildRequest() {
    requestText = buildRequestInfo(owner, messageType, true);
    requestText += ZORRequestRules::messageCheckRequestData(requestedType);
    return true;
}

bool ZORCheckMessage::parseReply() {
    if (replyLines.empty())
        return false;
    std::string countText, typeText, messageText;
    const bool hasCount = getValue(replyLines, "COUNT:", countText);
    const bool hasType = getValue(replyLines, "TYPE:", typeText);
    const bool hasMessage = getValue(replyLines, "MESSAGE:", messageText);
    ZORRequestRules::MessageCheckReply reply;
    reply.count = count;
    reply.type = replyType;
    // A missing line goes in as null, which keeps it apart from a line with an empty value.
    const bool usable = ZORRequestRules::readMessageCheckReply(
        hasCount ? &countText : nullptr, hasType ? &typeText : nullptr,
        hasMessage ? &messageText : nullptr, reply);
    count = reply.count;
    replyType = reply.type;
    message = reply.message;
    if (!usable)
        return false;
    // Comes after the usable test, so a refused reply leaves the configuration alone. A reply
    // without a CONFIG section is still accepted.
    applyConfig();
    return true;
}
