// The server's side of the scripted exchanges (decoding a request, signing
// and encrypting a reply), a small message type of the tests' own, and a
// fixture with a configuration in a temporary directory.
#ifndef ZOR_TESTS_COMM_MESSAGES_MESSAGETESTSUPPORT_H
#define ZOR_TESTS_COMM_MESSAGES_MESSAGETESTSUPPORT_H

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedConnection.h"
#include "comm/messages/ZORMessageBase.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORStopMonitor.h"
#include "hailnote/ZORHailNoteManager.h"

namespace ZORTest {

extern const char kHostKeyHex[];

// A request as the collection server decodes it.
struct DecodedRequest {
    bool encrypted = false;
    std::string text;         // the request text (before the digest)
    std::string digest;       // the 44 characters after it
    std::string randomBytes;  // 4 bytes, encrypted requests only
    std::string iv;           // 16 bytes, encrypted requests only
    bool digestOk = false;
};

// One message's stream on the server's side: it decrypts the request and
// encrypts the reply where the request ended.
class ServerStream {
public:
    ServerStream();
    ~ServerStream();
    DecodedRequest decode(const Attempt& attempt);
    std::string encrypt(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// The lines with a final digest line, as the server signs them.
std::string signedText(const std::vector<std::string>& lines);

// A 200 reply with "Server: ZOR" whose body is text, encrypted on plain
// attempts of an encrypting message.
Responder answerText(const std::string& text);
// The same with the lines signed.
Responder answer(const std::vector<std::string>& lines);
// A reply whose header block is given.
Responder answerWithHeaders(const std::vector<std::string>& lines, const std::string& headers);

// The stop monitor of the tests: answers true from its n-th question on
// (1-based; 0 never), and records the arguments.
class TestStopMonitor : public ZORStopMonitor {
public:
    bool isStopRequested(bool untilDeadline) override {
        arguments.push_back(untilDeadline);
        return stopFrom != 0 && arguments.size() >= stopFrom;
    }
    std::size_t stopFrom = 0;
    std::vector<bool> arguments;
};

// A HailNote manager that records what is queued (its thread never starts).
class RecordingHailNoteManager : public ZORHailNoteManager {
public:
    explicit RecordingHailNoteManager(ZORStopMonitor* monitor) : ZORHailNoteManager(monitor) {}
    void enqueue(const std::string& width, const std::string& height, int position,
                 const std::string& content) override {
        queued.push_back(width + "|" + height + "|" + std::to_string(position) + "|" + content);
    }
    std::vector<std::string> queued;
};

// The tests' own message type on the frame.
class TestMessage : public ZORMessageBase {
public:
    TestMessage(ZORConfig* owner, const std::string& type = "ping", bool withClientId = true)
        : ZORMessageBase(owner, "collect.test:8080/req1", type), withClientId(withClientId) {}

    // The type's reply handling; by default "STATUS:OK" accepts.
    std::function<bool(TestMessage&)> onReply;
    std::function<bool()> onBuild;
    std::string extraLines = "****PING\nSTATUS:1\n";
    int replyCalls = 0;

    const std::vector<std::string>& lines() const { return replyLines; }
    bool applyConfigForTest() { return applyConfig(); }

protected:
    bool buildRequest() override {
        if (onBuild && !onBuild())
            return false;
        requestText = buildRequestInfo(owner, messageType, withClientId) + extraLines;
        return true;
    }
    bool parseReply() override {
        ++replyCalls;
        if (onReply)
            return onReply(*this);
        std::string value;
        return getValue(replyLines, "STATUS:", value) && value == "OK";
    }

private:
    const bool withClientId;
};

// A configuration in a fresh temporary directory; the script is reset.
class MessageFrameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // (Re)creates the configuration with the given protocol.
    void configure(std::uint32_t protocol);
    std::vector<std::string> attemptModes() const;
    std::vector<std::string> configFileNames() const;

    Script& script = Script::instance();
    TestStopMonitor stopMonitor;
    ZORSDKSettings settings;
    std::string dir;
    std::unique_ptr<ZORConfig> config;
};

}  // namespace ZORTest

#endif
