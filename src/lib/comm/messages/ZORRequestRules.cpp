/*
 * Turns a connection test's STATUS word into two flags and those flags into the host result, and
 * formats the request and checks the reply of a message check.
 */
#include "comm/messages/ZORRequestRules.h"

#include "clientdata/ZORProtocolText.h"
#include "foundation/ZORStringUtil.h"
#include "zorsdk_types.h"

namespace ZORRequestRules {

int connectionTestResult(bool productValid, bool urlValid) {
    // The product is tested first because INVALIDPROD clears both flags: in the reverse order a
    // refused product would be reported as an address mismatch.
    if (!productValid)
        return zorSDKCPP::ZOR_ERROR_PRODUCT_INVALID;
    if (!urlValid)
        return zorSDKCPP::ZOR_ERROR_URL_MISMATCH;
    return zorSDKCPP::ZOR_OK;
}

bool judgeConnectionStatus(const std::string& value, bool& productValid, bool& urlValid) {
    if (value == "OK") {
        productValid = true;
        urlValid = true;
    } else if (value == "INVALIDPROD") {
        productValid = false;
        urlValid = false;
    } else if (value == "URLMISMATCH") {
        productValid = true;
        urlValid = false;
    } else {
        return false;
    }
    return true;
}

std::string messageCheckRequestData(std::int32_t requestedType) {
    return ZORProtocolText::formatSectionHeader("REQUESTDATA") +
           ZORProtocolText::formatKeyValueLine("MSGTYPE", ZORStringUtil::toString(requestedType));
}

bool readMessageCheckReply(const std::string* count, const std::string* type,
                           const std::string* message, MessageCheckReply& reply) {
    int value = 0;
    if (count == nullptr || !ZORStringUtil::parseInt(*count, value))
        return false;
    reply.count = value;
    if (reply.count == 0)
        return true;
    // A count of 2 without a readable type refuses the reply, and count goes back to 0 so that the
    // refused reply announces no messages.
    if (type == nullptr || !ZORStringUtil::parseInt(*type, value)) {
        reply.count = 0;
        return false;
    }
    reply.type = value;
    if (message == nullptr) {
        reply.count = 0;
        return false;
    }
    reply.message = *message;
    return true;
}

}  // namespace ZORRequestRules
