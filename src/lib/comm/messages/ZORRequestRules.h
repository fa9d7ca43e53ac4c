// The small decisions of the registration, ping, connection-test and
// message-check exchanges that need no platform: what a connection test's
// STATUS value means and what the host hears of it, how a message-check
// reply is read, and the message check's request section.
//
// Pure functions without state; safe on any thread.
#ifndef ZOR_COMM_MESSAGES_ZORREQUESTRULES_H
#define ZOR_COMM_MESSAGES_ZORREQUESTRULES_H

#include <cstdint>
#include <string>

namespace ZORRequestRules {

// The host result of a connection test whose reply was accepted: -420 when
// the product id was refused, -421 when the address does not match, 0 when
// both are valid.
int connectionTestResult(bool productValid, bool urlValid);

// A connection test's "STATUS:" value, compared exactly: "OK" makes both
// flags true, "INVALIDPROD" both false, "URLMISMATCH" the product valid and
// the address not. Any other value answers false and leaves the flags.
bool judgeConnectionStatus(const std::string& value, bool& productValid, bool& urlValid);

// The section that a message check adds behind REQUESTINFO: the header of
// "REQUESTDATA" and the "MSGTYPE" line with the type in signed decimal.
std::string messageCheckRequestData(std::int32_t requestedType);

// What a message-check reply says. count and type stay -1 until read.
struct MessageCheckReply {
    std::int32_t count = -1;
    std::int32_t type = -1;
    std::string message;
};

// Reads a message-check reply from the values of its "COUNT:", "TYPE:" and
// "MESSAGE:" lines (null for a line that is not there). True when the reply
// is usable: a count that parses, and for a count other than 0 a type that
// parses and a message line (its value may be empty). A count of 0 ignores
// the other two. A refused reply may leave count 0 and a parsed type.
bool readMessageCheckReply(const std::string* count, const std::string* type,
                           const std::string* message, MessageCheckReply& reply);

}  // namespace ZORRequestRules

#endif
