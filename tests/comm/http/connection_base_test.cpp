// The platform-free half of the HTTP connection: the misuse checks and their
// texts, the proxy data rules, the stop checks and the resend loop, driven
// through a connection whose send attempts follow a script.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "comm/http/ZORHTTPConnectionBase.h"
#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORStopMonitor.h"
#include "support/ZORExceptionText.h"

namespace {

using ZORTest::messageOf;

// Answers "stop" from its stopAtCall-th question on (0: never).
class CountingStopMonitor : public ZORStopMonitor {
public:
    // Counts the question before comparing, so stopAtCall = 1 already stops the first one. Once
    // reached, the answer stays "stop" for every later question.
    bool isStopRequested(bool untilDeadline) override {
        ++calls;
        lastUntilDeadline = untilDeadline;
        return stopAtCall != 0 && calls >= stopAtCall;
    }
    int calls = 0;
    int stopAtCall = 0;
    bool lastUntilDeadline = false;
};

// The one code that isResendCode() accepts. The other failure codes in the scripts, 12029 and
// 12002, end the loop after the attempt that reports them.
const std::uint32_t kResend = 12032;

// One scripted attempt: its result and the platform code of a failure.
struct Step {
    // The two failures end differently once no resend follows: SendFailed makes the call throw and
    // leaves the error state, ReceiveFailed returns normally in the finished state with status
    // code 0.
    enum Result { Replied, SendFailed, ReceiveFailed } result;
    std::uint32_t code;
};

// Replaces only the platform exchange. The state checks, stop checks and resend loop under test
// are those of ZORHTTPConnectionBase, and its protected fields are made public here so that the
// tests can read them.
class ScriptedConnection : public ZORHTTPConnectionBase {
public:
    ScriptedConnection(const std::string& name, ZORStopMonitor* monitor,
                       const ZORSDKSettings* settings, bool isSyncOrUpload = false)
        : ZORHTTPConnectionBase("localhost:1/req1", false, name, monitor, settings,
                                isSyncOrUpload) {}

    // Must hold at least one step before an attempt is made, because sendAndReceive() reads the
    // front without checking.
    std::deque<Step> script;  // the last step repeats once the others are used
    int attempts = 0;
    std::vector<int> statesSeen;  // the state at the start of every attempt
    // Overwritten by each attempt, so after a resend it shows what the last attempt was given.
    std::vector<unsigned char> sentBody;

    using ZORHTTPConnectionBase::m_headers;
    using ZORHTTPConnectionBase::m_isUpload;
    using ZORHTTPConnectionBase::m_proxyHost;
    using ZORHTTPConnectionBase::m_proxyPassword;
    using ZORHTTPConnectionBase::m_proxyPort;
    using ZORHTTPConnectionBase::m_proxyUser;

protected:
    // runSendLoop() calls back into sendAndReceive() for each attempt, which is how the script
    // drives the loop.
    void performRequest(const unsigned char* data, std::size_t length) override {
        reset();
        runSendLoop(data, length);
    }

    AttemptResult sendAndReceive(const unsigned char* data, std::size_t length,
                                 std::uint32_t& errorCode) override {
        ++attempts;
        // Recorded before the step changes the state, so it shows what the loop itself had set.
        statesSeen.push_back(getState());
        sentBody.assign(data, data + length);
        const Step step = script.front();
        // Keeping the last step lets a script of one resend step feed as many attempts as the loop
        // will make.
        if (script.size() > 1)
            script.pop_front();
        errorCode = step.code;
        switch (step.result) {
        case Step::SendFailed:
            return AttemptResult::SendFailed;
        case Step::ReceiveFailed:
            // The request went out and only the reply is lacking. A resend after this has to put
            // the state back to sending, which statesSeen reveals.
            m_state = ZOR_HTTP_SENT;
            return AttemptResult::ReceiveFailed;
        case Step::Replied:
            break;
        }
        m_state = ZOR_HTTP_SENT;
        // Two bytes without a terminating zero, so the length is passed along with them; ownership
        // moves into storeReply().
        std::unique_ptr<unsigned char[]> body(new unsigned char[2]{'o', 'k'});
        storeReply(200, "HTTP/1.1 200 OK\r\n\r\n", std::move(body), 2);
        m_state = ZOR_HTTP_FINISHED;
        return AttemptResult::Replied;
    }

    bool isResendCode(std::uint32_t errorCode) const override { return errorCode == kResend; }
};

class ConnectionBaseTest : public ::testing::Test {
protected:
    void post(ScriptedConnection& c) {
        // The zero byte in the middle shows that the body is carried by its length and not cut off
        // as a C string would be.
        const unsigned char body[3] = {'a', 0, 'b'};
        c.doPost(body, sizeof(body));
    }
    ZORSDKSettings settings;
    CountingStopMonitor monitor;
};

// Each operation gets a connection of its own, because the first misuse leaves the error state for
// good and would change the text for the next operation.
TEST_F(ConnectionBaseTest, EveryOperationAfterAFinishedExchangeIsMisuseAndLeavesError) {
    struct Case {
        const char* operation;
        void (*call)(ScriptedConnection&);
    };
    const unsigned char byte = 0;
    // Static so that the lambdas can use it without a capture; with a capture they would not
    // convert to the plain function pointer in Case.
    static const unsigned char* bytePtr = &byte;
    const Case cases[] = {
        {"addHeader", [](ScriptedConnection& c) { c.addHeader("X-A: 1"); }},
        {"setProxy", [](ScriptedConnection& c) { c.setProxy("p", 1, "u", "w"); }},
        {"setCerts", [](ScriptedConnection& c) { c.setCerts({"cert"}); }},
        {"doPost", [](ScriptedConnection& c) { c.doPost(bytePtr, 1); }},
        {"doUpload", [](ScriptedConnection& c) { c.doUpload(bytePtr, 1); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operation);
        ScriptedConnection c("sync", &monitor, &settings);
        c.script = {{Step::Replied, 0}};
        post(c);
        ASSERT_EQ(ZOR_HTTP_FINISHED, c.getState());
        EXPECT_EQ(
            std::string("Connection 'sync' BUG - ") + k.operation + " called in illegal state = 9",
            messageOf([&] { k.call(c); }));
        EXPECT_EQ(ZOR_HTTP_ERROR, c.getState());
        // Once in error, the state in the text is the error state; no
        // further attempt is made.
        EXPECT_EQ(
            std::string("Connection 'sync' BUG - ") + k.operation + " called in illegal state = -9",
            messageOf([&] { k.call(c); }));
        // The one attempt is that of post(); the refused doPost and doUpload calls never reach
        // sendAndReceive().
        EXPECT_EQ(1, c.attempts);
        // The reply of the finished exchange stays readable.
        std::uint32_t length = 0;
        EXPECT_EQ(200u, c.getStatusCode());
        EXPECT_EQ('o', c.getResponseBody(&length)[0]);
        EXPECT_EQ(2u, length);
    }
}

// The refusal throws and also sets the error state, so the later doPost fails on the state check,
// with -9 in its text, before any attempt. The header added earlier is kept and the empty one is
// not stored.
TEST_F(ConnectionBaseTest, AnEmptyHeaderIsRefusedAndTheConnectionIsThenUnusable) {
    ScriptedConnection c("ping", &monitor, &settings);
    c.script = {{Step::Replied, 0}};
    c.addHeader("Content-Type: text/plain");
    EXPECT_EQ("Connection 'ping' BUG - adding empty header", messageOf([&] { c.addHeader(""); }));
    EXPECT_EQ(ZOR_HTTP_ERROR, c.getState());
    EXPECT_EQ("Connection 'ping' BUG - doPost called in illegal state = -9",
              messageOf([&] { post(c); }));
    EXPECT_EQ(0, c.attempts);
    EXPECT_EQ(std::vector<std::string>{"Content-Type: text/plain"}, c.m_headers);
}

// A user without a password, or the reverse, clears both. The pair does not depend on the host:
// with an empty host and port 0, "u" and "pw" are still kept.
TEST_F(ConnectionBaseTest, ProxyCredentialsAreKeptOnlyAsAPair) {
    struct Case {
        const char* host;
        std::uint16_t port;
        const char* user;
        const char* password;
        const char* keptUser;
        const char* keptPassword;
    };
    const Case cases[] = {
        {"proxy", 3128, "u", "pw", "u", "pw"},
        {"proxy", 3128, "u", "", "", ""},
        {"proxy", 3128, "", "pw", "", ""},
        {"", 0, "u", "pw", "u", "pw"},
        {"", 0, "", "", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.host) + "/" + k.user + "/" + k.password);
        ScriptedConnection c("sync", &monitor, &settings);
        // Gives every field an earlier value, so a half-given pair that merely left the old
        // credentials in place would fail the test.
        c.setProxy("old", 1, "olduser", "oldpw");
        c.setProxy(k.host, k.port, k.user, k.password);
        EXPECT_EQ(k.host, c.m_proxyHost);
        EXPECT_EQ(k.port, c.m_proxyPort);
        EXPECT_EQ(k.keptUser, c.m_proxyUser);
        EXPECT_EQ(k.keptPassword, c.m_proxyPassword);
        EXPECT_EQ(ZOR_HTTP_IDLE, c.getState());
    }
}

TEST_F(ConnectionBaseTest, AStopBeforeTheFirstAttemptSendsNothing) {
    ScriptedConnection c("upload", &monitor, &settings, true);
    c.script = {{Step::Replied, 0}};
    // Stops at the first question, which comes before the first attempt. The null body is
    // therefore never touched, and the stop surfaces as the same ConnectionError text as a failed
    // send.
    monitor.stopAtCall = 1;
    EXPECT_EQ("Connection 'upload' ConnectionError.", messageOf([&] { c.doUpload(nullptr, 0); }));
    EXPECT_EQ(0, c.attempts);
    EXPECT_EQ(ZOR_HTTP_ERROR, c.getState());
    EXPECT_EQ(0u, c.getStatusCode());
    EXPECT_TRUE(monitor.lastUntilDeadline);  // a sync or upload may run on to its deadline
    EXPECT_TRUE(c.m_isUpload);
}

// Only the last attempt decides how the call ends. A resend code on a send or a receive leads to
// another attempt until the limit is used up; then the kind of that last failure chooses between
// throwing and a normal end with status 0.
TEST_F(ConnectionBaseTest, TheResendLoopFollowsThePlatformCodeUpToItsLimit) {
    struct Case {
        const char* what;
        std::deque<Step> script;
        int stopAtCall;
        int attempts;
        const char* thrown;  // nullptr: ends normally
        int state;
        std::uint32_t status;
    };
    const Step resendSend{Step::SendFailed, kResend};
    const Step resendReceive{Step::ReceiveFailed, kResend};
    const Step replied{Step::Replied, 0};
    // The capped cases make four attempts: the first one and the three resends that the default
    // settings allow. In the stop case the monitor is asked before attempts one and two, and its
    // third question ends the loop, leaving two attempts and three questions.
    const Case cases[] = {
        {"a reply at once", {replied}, 0, 1, nullptr, ZOR_HTTP_FINISHED, 200},
        {"send fails for good",
         {{Step::SendFailed, 12029}},
         0,
         1,
         "Connection 'sync' ConnectionError.",
         ZOR_HTTP_ERROR,
         0},
        {"receive fails for good: no status, no exception",
         {{Step::ReceiveFailed, 12002}},
         0,
         1,
         nullptr,
         ZOR_HTTP_FINISHED,
         0},
        {"two resends, then a reply",
         {resendSend, resendReceive, replied},
         0,
         3,
         nullptr,
         ZOR_HTTP_FINISHED,
         200},
        {"resend asked after every send: capped",
         {resendSend},
         0,
         4,
         "Connection 'sync' ConnectionError.",
         ZOR_HTTP_ERROR,
         0},
        {"resend asked after every receive: capped",
         {resendReceive},
         0,
         4,
         nullptr,
         ZOR_HTTP_FINISHED,
         0},
        {"a failed send, resent, then a failed receive ends normally",
         {resendSend, {Step::ReceiveFailed, 12002}},
         0,
         2,
         nullptr,
         ZOR_HTTP_FINISHED,
         0},
        {"a stop between two resends",
         {resendSend},
         3,
         2,
         "Connection 'sync' ConnectionError.",
         ZOR_HTTP_ERROR,
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh monitor for each case, as its count of questions is compared below and must
        // start at zero.
        CountingStopMonitor stop;
        stop.stopAtCall = k.stopAtCall;
        ScriptedConnection c("sync", &stop, &settings, true);
        c.script = k.script;
        const std::string thrown = messageOf([&] { post(c); });
        EXPECT_EQ(k.thrown ? k.thrown : "<nothing thrown>", thrown);
        EXPECT_EQ(k.attempts, c.attempts);
        // The stop monitor is asked before every attempt, and every attempt
        // starts in the sending state.
        EXPECT_EQ(k.stopAtCall ? k.attempts + 1 : k.attempts, stop.calls);
        // One sending entry per attempt. In "two resends, then a reply" the third attempt follows
        // a receive failure that had moved the state on to sent, so the loop must have set it
        // back.
        EXPECT_EQ(std::vector<int>(k.attempts, ZOR_HTTP_SENDING), c.statesSeen);
        EXPECT_EQ(k.state, c.getState());
        EXPECT_EQ(k.status, c.getStatusCode());
        EXPECT_EQ((std::vector<unsigned char>{'a', 0, 'b'}), c.sentBody);
    }
}

// The limit counts resends, not attempts: with 0 the first attempt is still made, and its resend
// code then ends the call like any other failed send.
TEST_F(ConnectionBaseTest, TheResendLimitComesFromTheSettings) {
    ZORSDKSettings none;
    none.connectionResendLimit = 0;
    ScriptedConnection c("sync", &monitor, &none);
    c.script = {{Step::SendFailed, kResend}};
    EXPECT_EQ("Connection 'sync' ConnectionError.", messageOf([&] { post(c); }));
    EXPECT_EQ(1, c.attempts);
}

}  // namespace
