// The host's connection test and message checks, and the ping, against the
// collection server: every STATUS and reply fault with the host's result,
// the reply sections that are applied only with an accepted answer, the
// message-time threshold, and the requests as the server decoded them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "../CommTestSupport.h"
#include "comm/messages/ZORPing.h"
#include "core/config/ZORConfigFile.h"
#include "hailnote/ZORHailNoteManager.h"

using namespace zortest;
using namespace zorSDKCPP;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

// One instance stands against the base class's server. A test scripts the server's next answer,
// makes the call on its own thread, compares the host's result and then reads back the requests
// the server recorded. configure stops at the configured state, which is enough for connection
// tests, and startRunning goes on to start the SDK for message checks and pings. Both set the
// handle that the tests use, so one of them, or a direct configuredInstance call, has to come
// first.
class RequestsTest : public ServerInstanceTest {
protected:
    // An instance configured from a file (state 1), not started.
    void configure(const Settings& settings = Settings(), int protocol = 1,
                   const std::string& address = "") {
        // The file has to exist before the instance is created. Without it the same creation ends
        // in ZOR_STATE_CONFIGURED_NEW, as the unregistered test below shows, and the state check
        // here would fail.
        ASSERT_TRUE(dir.writeConfig(settings));
        // An empty address stands for the fixture's own server; a test passes one only to point
        // the instance elsewhere.
        handle = configuredInstance(dir, address.empty() ? server->plainAddress() : address, false,
                                    protocol);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED);
    }
    // A running instance whose message checks are not held back.
    void startRunning(const Settings& settings = {{"MESSAGETIMETHRESHOLD", "0"}}) {
        // A list given by a test replaces the default one and is not added to it, so such a test
        // also decides the message threshold itself.
        configure(settings);
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    }

    ShortPeriods periods;
    TempDir dir;
};

// ---- connection test -------------------------------------------------------------------

struct ServerAnswer {
    // Printed when the row fails, since all rows run through the same lines of the loop.
    const char* what;
    const char* script;  // the script's members after "type"
    int expected;
};

TEST_F(RequestsTest, EveryConnectionTestAnswerGivesItsHostResult) {
    configure();
    // All rows run against the same instance, so a refused answer must also leave it able to take
    // the next one.
    const ServerAnswer answers[] = {
        {"OK", R"("reply": {"status": "OK"})", ZOR_OK},
        {"INVALIDPROD", R"("reply": {"status": "INVALIDPROD"})", ZOR_ERROR_PRODUCT_INVALID},
        {"URLMISMATCH", R"("reply": {"status": "URLMISMATCH"})", ZOR_ERROR_URL_MISMATCH},
        {"an unknown STATUS", R"("reply": {"status": "MAYBE"})", ZOR_ERROR_REQUEST_FAILED},
        {"OK in lower case", R"("reply": {"status": "ok"})", ZOR_ERROR_REQUEST_FAILED},
        {"no STATUS line", R"("reply": {"status": null, "extra_lines": ["NOTE:x"]})",
         ZOR_ERROR_REQUEST_FAILED},
        {"CR LF and blank lines", R"("reply": {"status": "URLMISMATCH", "crlf": true})",
         ZOR_ERROR_URL_MISMATCH},
        {"HTTP status 500", R"("fault": "http500")", ZOR_ERROR_HTTP_STATUS},
        {"a wrong digest", R"("fault": "baddigest")", ZOR_ERROR_REPLY_REJECTED},
        {"no digest line", R"("fault": "nodigest")", ZOR_ERROR_REPLY_REJECTED},
        {"no Server header", R"("fault": "noserver")", ZOR_ERROR_REQUEST_FAILED},
        {"an empty body", R"("fault": "emptybody")", ZOR_ERROR_REQUEST_FAILED},
        {"VERIFICATIONERROR", R"("fault": "verificationerror")", ZOR_ERROR_REQUEST_FAILED},
        // A receive that fails leaves no HTTP status, which counts as a
        // status other than 200.
        {"a connection closed without a reply", R"("fault": "close")", ZOR_ERROR_HTTP_STATUS},
        {"a server that closes after a silence", R"("fault": "hang", "seconds": 0.5)",
         ZOR_ERROR_HTTP_STATUS},
        // The part of the body that came is read; its last line is no digest.
        {"a body cut short", R"("fault": "truncate")", ZOR_ERROR_REPLY_REJECTED},
        // Garbage decrypts to garbage of its own length: its last line is no
        // digest.
        {"an undecryptable body", R"("fault": "undecryptable")", ZOR_ERROR_REPLY_REJECTED},
    };
    for (const ServerAnswer& answer : answers) {
        // The first row becomes {"type": "testconn", "reply": {"status": "OK"}}. It is set before
        // the call because the request is answered while zorTestConnection runs.
        server->script(std::string(R"({"type": "testconn", )") + answer.script + "}");
        // EXPECT and not ASSERT, so that one wrong row does not hide the results of the rows after
        // it.
        EXPECT_EQ(zorTestConnection(handle), answer.expected) << answer.what;
    }
    // One request each: a refused reply is not retried.
    EXPECT_EQ(recordsOf(*server, "testconn").size(), sizeof(answers) / sizeof(answers[0]));
}

TEST_F(RequestsTest, AConnectionTestCarriesOnlyRequestInfoWithoutTheClientId) {
    configure();
    EXPECT_EQ(zorTestConnection(handle), ZOR_OK);
    const std::vector<Record> requests = recordsOf(*server, "testconn");
    // Fatal, because the lines below index the first record.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].digestOk);
    // The whole list is compared in order, so an added, missing or moved line fails. CLIENTID and
    // CONFIGVERSION, which a message check sends, are absent although this instance is registered.
    EXPECT_EQ(keysOf(requests[0]),
              (std::vector<std::string>{"****REQUESTINFO", "TYPE:", "PRODUCTID:", "TIMESTAMP:",
                                        "SDKVERSION:", "APPNAME:"}));
    EXPECT_EQ(requests[0].fields.at("TYPE"), "testconn");
    EXPECT_EQ(requests[0].fields.at("PRODUCTID"), kProductId);
}

TEST_F(RequestsTest, AConnectionTestWorksBeforeStartAndAnswersMinus400WithoutAServer) {
    // Nothing is expected to listen on port 1 of the loopback host, so the connection itself
    // fails. That gives ZOR_ERROR_REQUEST_FAILED, while a connection that opens and then closes
    // without a reply gives ZOR_ERROR_HTTP_STATUS.
    configure(Settings(), 1, "127.0.0.1:1");
    EXPECT_EQ(zorTestConnection(handle), ZOR_ERROR_REQUEST_FAILED);
    // A failed test leaves the state as it was.
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED);
}

TEST_F(RequestsTest, AConnectionTestOfAnUnregisteredInstanceNeedsNoClientId) {
    // No configuration file is written first, so the directory holds no registration and the
    // instance comes up as new.
    handle = configuredInstance(dir, server->plainAddress());
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED_NEW);
    EXPECT_EQ(zorTestConnection(handle), ZOR_OK);
}

// A reply that keeps coming holds the host's thread for one attempt's
// reply deadline at most; one that is slow but done within it is accepted.
TEST_F(RequestsTest, AConnectionTestAgainstATricklingServerEndsAtItsReplyDeadline) {
    configure();
    // Shortened so that the two endless replies end after about 3 seconds. It is changed after
    // configure, which creates the instance whose settings these are, and before the first call.
    Access::settings(handle).replyDeadlineSeconds = 3;
    struct Case {
        const char* what;
        const char* script;  // the trickle's members
        int expected;
        // The call's duration in seconds must lie in the range from atLeast up to but not
        // including below. With a deadline of 3, the range 2.8 to 5.0 shows that the client
        // neither gave up early nor went on reading; the steady reply must be done before 3.0.
        double atLeast, below;
    };
    const Case cases[] = {
        // What came of the body is read; its last line is no digest.
        {"a body that never ends", R"("part": "body", "length": 100000, "interval": 0.5)",
         ZOR_ERROR_REPLY_REJECTED, 2.8, 5.0},
        // No status line read: no HTTP status.
        {"headers that never end", R"("part": "headers", "interval": 0.5)", ZOR_ERROR_HTTP_STATUS,
         2.8, 5.0},
        {"a slow but steady reply", R"("part": "body", "chunk": 8, "interval": 0.1)", ZOR_OK, 0.1,
         3.0},
    };
    for (const Case& k : cases) {
        // The 30 seconds in the script are ten times the client's deadline, so an end before 5
        // seconds comes from the client and not from the server running out.
        server->script(std::string(R"({"type": "testconn", "fault": "trickle", "seconds": 30, )") +
                       k.script + "}");
        // The steady clock is used because a change of the system time must not alter the measured
        // duration.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(zorTestConnection(handle), k.expected) << k.what;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, k.atLeast) << k.what;
        EXPECT_LT(seconds, k.below) << k.what;
    }
}

TEST_F(RequestsTest, AConnectionTestAppliesItsConfigSectionOnlyWithAKnownStatus) {
    // A second server, so that the records show which address a request really went to.
    ZORTest::CollectionServer home;
    configure();
    // Only a member of the reply object: both scripts put it after the status and close the reply
    // and the script themselves with the two braces.
    const std::string config =
        std::string(R"("config": {"CALLHOMEURL": ")") + home.plainAddress() + R"("})";
    // Refused: the address stays.
    server->script(R"({"type": "testconn", "reply": {"status": "MAYBE", )" + config + "}}");
    // The section is well formed here, so only the unknown status can keep it from being applied.
    EXPECT_EQ(zorTestConnection(handle), ZOR_ERROR_REQUEST_FAILED);
    EXPECT_EQ(Access::config(handle).getServerUrl(), server->plainAddress());
    // Accepted, though the address does not match: applied and saved.
    server->script(R"({"type": "testconn", "reply": {"status": "URLMISMATCH", )" + config + "}}");
    // The host gets an error and the section is applied all the same: what counts is that the
    // status is a known one, not that the result is ZOR_OK.
    EXPECT_EQ(zorTestConnection(handle), ZOR_ERROR_URL_MISMATCH);
    EXPECT_EQ(Access::config(handle).getServerUrl(), home.plainAddress());
    // Every later request goes to the call-home address.
    EXPECT_EQ(zorTestConnection(handle), ZOR_OK);
    // Of the three calls, the refused one and the one that brought the new address reached the
    // first server, and the third reached the other.
    EXPECT_EQ(recordsOf(*server, "testconn").size(), 2u);
    EXPECT_EQ(recordsOf(home, "testconn").size(), 1u);
    // And the next instance on the directory reads it from the saved file.
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    // The old server's address is passed on purpose: that getServerUrl still gives the call-home
    // address shows that the saved value wins over the argument.
    handle = configuredInstance(dir, server->plainAddress());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(Access::config(handle).getServerUrl(), home.plainAddress());
}

// ---- a stop while a request holds the host's thread ---------------------------------------

long long msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// A stop on another thread reaches a connection test or a message check
// that holds the API lock: the request ends at its next stop check with a
// failure, and the stop returns within its time-out and a second, whatever
// the server does.
TEST_F(RequestsTest, AStopEndsARequestRunningOnAnotherHostThreadWithinItsBound) {
    struct Row {
        const char* what;
        const char* fault;  // the script's members after "type"
        int protocol;
    };
    const Row rows[] = {
        {"a silent server", R"("fault": "hang", "seconds": 30, "count": -1)", 1},
        {"a trickling reply",
         R"("fault": "trickle", "part": "body", "length": 100000, "interval": 0.5, "seconds": 30,
            "count": -1)",
         1},
        // The TLS pass gets no answer; the stop comes before the plain one.
        {"protocol 2 over TLS", R"("fault": "hang", "seconds": 30, "count": -1, "tls": true)", 2},
    };
    struct Request {
        const char* name;
        const char* type;
        int (*call)(void* handle);
    };
    const Request requests[] = {
        {"zorTestConnection", "testconn", [](void* h) { return zorTestConnection(h); }},
        {"zorCheckForHailNote", "msgcheck",
         [](void* h) {
             char* message = nullptr;
             int count = 0, type = 0;
             const int result = zorCheckForHailNote(h, &message, &count, &type);
             zorFree(message);
             return result;
         }},
    };
    for (const Row& row : rows) {
        for (const Request& request : requests) {
            const std::string what = std::string(request.name) + " against " + row.what;
            server->reset();
            TempDir caseDir;
            ASSERT_TRUE(caseDir.writeConfig({{"MESSAGETIMETHRESHOLD", "0"}}));
            handle = configuredInstance(
                caseDir, row.protocol == 2 ? server->tlsAddress() : server->plainAddress(), false,
                row.protocol);
            ASSERT_NE(handle, nullptr) << what;
            ASSERT_EQ(zorStartSDK(handle), ZOR_OK) << what;
            server->script(std::string(R"({"type": ")") + request.type + "\", " + row.fault + "}");

            std::atomic<int> answer{1};
            std::atomic<long long> requestMs{-1};
            const auto requestStart = std::chrono::steady_clock::now();
            std::thread caller([&] {
                answer.store(request.call(handle));
                requestMs.store(msSince(requestStart));
            });
            ::Sleep(1000);
            const auto stopStart = std::chrono::steady_clock::now();
            const int stopped = zorStopSDK(handle, 2);
            const long long stopMs = msSince(stopStart);
            caller.join();
            const auto destroyStart = std::chrono::steady_clock::now();
            EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK) << what;
            const long long destroyMs = msSince(destroyStart);
            handle = nullptr;
            std::printf(
                "stop during %s: stop took %lld ms, the request %lld ms (answer %d), "
                "destroy %lld ms\n",
                what.c_str(), stopMs, requestMs.load(), answer.load(), destroyMs);
            EXPECT_EQ(stopped, ZOR_OK) << what;
            EXPECT_LE(stopMs, 3000) << what;
            EXPECT_EQ(answer.load(), ZOR_ERROR_REQUEST_FAILED) << what;
            EXPECT_LE(destroyMs, 2000) << what;
            // Only the TLS pass went out.
            for (const Record& record : recordsOf(*server, request.type))
                EXPECT_EQ(record.tls, row.protocol == 2) << what;
        }
    }
}

// The stop's time-out counts from the call: the wait for a request on
// another thread to reach its stop check is part of it, so a final sync that
// meets a silent server still ends within the time-out and a second.
TEST_F(RequestsTest, AStopThatWaitedForARequestKeepsItsBoundThroughTheFinalSync) {
    TempDir caseDir;
    ASSERT_TRUE(caseDir.writeConfig());
    handle = configuredInstance(caseDir, server->plainAddress());
    ASSERT_NE(handle, nullptr);
    // The first sync of an instance configured from its file meets a silent
    // server; still under way at the stop, it counts as the final sync.
    server->script(R"([{"type": "testconn", "fault": "hang", "seconds": 30},
                       {"type": "sync", "fault": "hang", "seconds": 30, "count": -1}])");
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(ZORTest::waitUntil([&] { return !recordsOf(*server, "sync").empty(); }, 10000));
    std::atomic<int> answer{1};
    std::thread caller([&] { answer.store(zorTestConnection(handle)); });
    ::Sleep(100);
    const auto stopStart = std::chrono::steady_clock::now();
    const int stopped = zorStopSDK(handle, 2);
    const long long stopMs = msSince(stopStart);
    caller.join();
    std::printf("stop 0.1 s into a connection test, final sync unanswered: stop took %lld ms\n",
                stopMs);
    EXPECT_EQ(stopped, ZOR_OK);
    EXPECT_EQ(answer.load(), ZOR_ERROR_REQUEST_FAILED);
    EXPECT_LE(stopMs, 3000);
}

// A stop that is refused (before the start, or with a time-out below -1)
// leaves a request on another thread to finish with its own outcome, and
// every later one works. A time-out below -1 is refused at once on a
// running instance, and no stop with one cuts a request: while registering
// it waits for the lock as any call, and a registration that succeeds
// meanwhile makes it a refusal too.
TEST_F(RequestsTest, ARefusedStopLeavesARunningRequestAlone) {
    struct Case {
        const char* what;
        bool registered;  // configured from a file, else it registers at the start
        bool started;
        const char* scripts;
        int timeout;
        int refusal;
        int requestAnswer;
        long long stopWithinMs;  // -1: it may wait for the request
    };
    const Case cases[] = {
        {"before the start", true, false, R"({"type": "testconn", "fault": "delay", "seconds": 2})",
         2, ZOR_ERROR_NOT_STARTED, ZOR_OK, -1},
        {"a time-out below -1 against a silent server", true, true,
         R"({"type": "testconn", "fault": "hang", "seconds": 30})", -2, ZOR_ERROR_STOP_TIMEOUT,
         ZOR_ERROR_HTTP_STATUS, 1000},
        {"a time-out below -1 while a registration succeeds", false, true,
         R"([{"type": "newreg", "fault": "delay", "seconds": 1},
             {"type": "testconn", "fault": "delay", "seconds": 2}])",
         -2, ZOR_ERROR_STOP_TIMEOUT, ZOR_OK, -1},
    };
    for (const Case& k : cases) {
        server->reset();
        TempDir caseDir;
        if (k.registered) {
            ASSERT_TRUE(caseDir.writeConfig()) << k.what;
        }
        handle = configuredInstance(caseDir, server->plainAddress());
        ASSERT_NE(handle, nullptr) << k.what;
        // A silent server holds the request for its reply deadline.
        Access::settings(handle).replyDeadlineSeconds = 3;
        server->script(k.scripts);
        if (k.started) {
            ASSERT_EQ(zorStartSDK(handle), ZOR_OK) << k.what;
        }
        std::atomic<int> answer{1};
        std::thread caller([&] { answer.store(zorTestConnection(handle)); });
        ::Sleep(500);
        const auto stopStart = std::chrono::steady_clock::now();
        EXPECT_EQ(zorStopSDK(handle, k.timeout), k.refusal) << k.what;
        const long long stopMs = msSince(stopStart);
        caller.join();
        std::printf("refused stop %s: %lld ms, the request answered %d\n", k.what, stopMs,
                    answer.load());
        if (k.stopWithinMs >= 0) {
            EXPECT_LE(stopMs, k.stopWithinMs) << k.what;
        }
        EXPECT_EQ(answer.load(), k.requestAnswer) << k.what;
        if (!k.registered) {
            EXPECT_EQ(recordsOf(*server, "newreg").size(), 1u) << k.what;
            EXPECT_EQ(zorGetState(handle), ZOR_STATE_RUNNING) << k.what;
        }
        EXPECT_EQ(zorTestConnection(handle), ZOR_OK) << k.what;
        EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK) << k.what;
        handle = nullptr;
    }
}

// A message handler of one instance calls into a second instance while a
// connection test on a host thread holds that one, waiting on a silent
// server. A stop of the first instance gives the handler's call up at once
// (it answers -213), so the stop keeps its bound rather than waiting for the
// second instance's request.
TEST_F(RequestsTest, AStopIsNotHeldUpByAnotherInstanceThatItsHandlerWaitsFor) {
    struct Handler {
        void* other = nullptr;
        std::atomic<bool> called{false};
        std::atomic<int> answer{1};
    };
    static Handler handler;
    handler.called.store(false);
    handler.answer.store(1);
    TempDir otherDir;
    ASSERT_TRUE(otherDir.writeConfig());
    void* other = configuredInstance(otherDir, server->plainAddress());
    ASSERT_NE(other, nullptr);
    handler.other = other;
    // Long enough that a stop held behind the test would outlast its bound.
    Access::settings(other).replyDeadlineSeconds = 6;
    server->script(R"({"type": "testconn", "fault": "hang", "seconds": 30, "count": -1})");
    configure();
    const auto onHandle = [](void*, const char*, const char*, int, const char*) {
        handler.called.store(true);
        handler.answer.store(zorSetCustomProperty(handler.other, 1, "from the other handler"));
    };
    ASSERT_EQ(zorSetHailNoteHandler(handle, onHandle, nullptr, nullptr, nullptr), ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);

    std::atomic<int> testAnswer{1};
    std::thread tester([&] { testAnswer.store(zorTestConnection(other)); });
    ASSERT_TRUE(ZORTest::waitUntil([&] { return !recordsOf(*server, "testconn").empty(); }, 5000));
    Access::workerContext(handle)->hailNoteManager->enqueue("40%", "200P", 3, "held");
    ASSERT_TRUE(ZORTest::waitUntil([&] { return handler.called.load(); }, 5000));
    ::Sleep(1000);
    const auto stopStart = std::chrono::steady_clock::now();
    const int stopped = zorStopSDK(handle, 2);
    const long long stopMs = msSince(stopStart);
    tester.join();
    std::printf(
        "stop while the handler waits behind another instance's request: %lld ms, "
        "the handler's call answered %d, the request %d\n",
        stopMs, handler.answer.load(), testAnswer.load());
    EXPECT_EQ(stopped, ZOR_OK);
    EXPECT_LE(stopMs, 3000);
    EXPECT_EQ(handler.answer.load(), ZOR_ERROR_STOPPED);
    EXPECT_EQ(testAnswer.load(), ZOR_ERROR_HTTP_STATUS);
    EXPECT_EQ(zorDestroyInstance(other), ZOR_OK);
}

// A message handler that stops its own instance while a connection test on
// a host thread holds it: the stop cuts the test short at its next stop
// check, then takes its turn and goes ahead.
TEST_F(RequestsTest, AHandlersStopOfItsOwnInstanceWaitsForARequestOnAnotherThread) {
    struct Handler {
        void* own = nullptr;
        std::atomic<int> answer{1};
    };
    static Handler handler;
    handler.answer.store(1);
    server->script(R"({"type": "testconn", "fault": "hang", "seconds": 30, "count": -1})");
    configure();
    handler.own = handle;
    const auto onHandle = [](void*, const char*, const char*, int, const char*) {
        handler.answer.store(zorStopSDK(handler.own, -1));
    };
    ASSERT_EQ(zorSetHailNoteHandler(handle, onHandle, nullptr, nullptr, nullptr), ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    std::atomic<int> testAnswer{1};
    std::thread tester([&] { testAnswer.store(zorTestConnection(handle)); });
    ASSERT_TRUE(ZORTest::waitUntil([&] { return !recordsOf(*server, "testconn").empty(); }, 5000));
    Access::workerContext(handle)->hailNoteManager->enqueue("40%", "200P", 3, "stop");
    const bool answered = ZORTest::waitUntil([&] { return handler.answer.load() != 1; }, 10000);
    tester.join();
    ASSERT_TRUE(answered);
    std::printf("the handler's stop of its own instance answered %d, the request %d\n",
                handler.answer.load(), testAnswer.load());
    EXPECT_EQ(handler.answer.load(), ZOR_OK);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    EXPECT_EQ(testAnswer.load(), ZOR_ERROR_REQUEST_FAILED);
}

// ---- message checks -----------------------------------------------------------------------

struct MessageCase {
    const char* what;
    const char* script;
    int expected;
    // The outputs expected after the call. In the failing rows these are the values that the loop
    // puts in beforehand.
    int count;
    int type;
    const char* message;
};

TEST_F(RequestsTest, EveryMessageCheckAnswerGivesItsHostResultAndOutputs) {
    startRunning();
    // COUNT 0 needs no other line and gives type -1 and an empty message. COUNT -1 is not treated
    // like 0: without TYPE and MESSAGE it fails.
    const MessageCase cases[] = {
        {"COUNT 0 alone", R"("reply": {"count": 0})", ZOR_OK, 0, -1, ""},
        {"a message",
         R"("reply": {"count": 2, "msgtype": 1, "message": "https://m.example/x?a=1"})", ZOR_OK, 2,
         1, "https://m.example/x?a=1"},
        {"an empty message", R"("reply": {"count": 1, "msgtype": 2, "message": ""})", ZOR_OK, 1, 2,
         ""},
        {"a message with a colon", R"("reply": {"count": 1, "msgtype": 0, "message": "a:b"})",
         ZOR_OK, 1, 0, "a:b"},
        {"no TYPE line", R"("reply": {"count": 1, "msgtype": null, "message": "x"})",
         ZOR_ERROR_REQUEST_FAILED, 7, 7, "untouched"},
        {"no MESSAGE line", R"("reply": {"count": 1, "msgtype": 1, "message": null})",
         ZOR_ERROR_REQUEST_FAILED, 7, 7, "untouched"},
        {"a TYPE that is no number", R"("reply": {"count": 1, "msgtype": "x", "message": "m"})",
         ZOR_ERROR_REQUEST_FAILED, 7, 7, "untouched"},
        {"a negative count needs TYPE",
         R"("reply": {"count": -1, "msgtype": null, "message": null})", ZOR_ERROR_REQUEST_FAILED, 7,
         7, "untouched"},
        {"no COUNT line", R"("reply": {"count": null, "extra_lines": ["NOTE:x"]})",
         ZOR_ERROR_REQUEST_FAILED, 7, 7, "untouched"},
        {"a COUNT that is no number", R"("reply": {"count": "many"})", ZOR_ERROR_REQUEST_FAILED, 7,
         7, "untouched"},
        {"HTTP status 500", R"("fault": "http500")", ZOR_ERROR_HTTP_STATUS, 7, 7, "untouched"},
        {"a wrong digest", R"("fault": "baddigest")", ZOR_ERROR_REPLY_REJECTED, 7, 7, "untouched"},
        {"VERIFICATIONERROR", R"("fault": "verificationerror")", ZOR_ERROR_REQUEST_FAILED, 7, 7,
         "untouched"},
    };
    // The SDK object writes the outputs only on success.
    ZORInternal::ZORSDK& sdk = Access::sdkOf(handle);
    for (const MessageCase& c : cases) {
        server->script(std::string(R"({"type": "msgcheck", )") + c.script + "}");
        // Set anew for each row, so that no output of the row before can pass for this one's. No
        // script uses 7 or "untouched", so finding them afterwards means that the call wrote
        // nothing.
        std::string message = "untouched";
        int count = 7, type = 7;
        EXPECT_EQ(sdk.checkForHailNote(message, count, type), c.expected) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
    // Through the C interface the message comes back as a heap copy.
    server->script(R"({"type": "msgcheck", "reply": {"count": 3, "msgtype": 2, "message": "m"}})");
    char* message = nullptr;
    int count = 0, type = 0;
    EXPECT_EQ(zorCheckForHailNote(handle, &message, &count, &type), ZOR_OK);
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "m");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(type, 2);
    // The copy belongs to the caller and is given back with zorFree.
    zorFree(message);
}

TEST_F(RequestsTest, AMessageCheckCarriesTheClientIdAndTheRequestedType) {
    startRunning();
    char* message = nullptr;
    int count = 0, type = 0;
    EXPECT_EQ(zorCheckForHailNote(handle, &message, &count, &type), ZOR_OK);
    zorFree(message);
    // Cleared after the free, so that a next call that leaves the pointer unwritten cannot lead to
    // the same copy being freed twice.
    message = nullptr;
    // Here the type is an argument passed by value and not an output; it goes out as MSGTYPE.
    EXPECT_EQ(zorCheckForHailNoteOfType(handle, &message, &count, 2), ZOR_OK);
    zorFree(message);
    const std::vector<Record> requests = recordsOf(*server, "msgcheck");
    ASSERT_EQ(requests.size(), 2u);
    for (const Record& request : requests) {
        EXPECT_TRUE(request.digestOk);
        // Compared with a connection test, CLIENTID and CONFIGVERSION are added, and a second
        // section carries MSGTYPE.
        EXPECT_EQ(keysOf(request),
                  (std::vector<std::string>{
                      "****REQUESTINFO", "TYPE:", "PRODUCTID:", "CLIENTID:", "CONFIGVERSION:",
                      "TIMESTAMP:", "SDKVERSION:", "APPNAME:", "****REQUESTDATA", "MSGTYPE:"}));
        EXPECT_EQ(request.fields.at("CLIENTID"), kClientId);
    }
    // The records come in the order of the calls. The check without a type asks for 0.
    EXPECT_EQ(requests[0].fields.at("MSGTYPE"), "0");
    EXPECT_EQ(requests[1].fields.at("MSGTYPE"), "2");
}

TEST_F(RequestsTest, AMessageCheckWithinTheThresholdIsRefusedAlsoAfterAFailedOne) {
    startRunning({{"MESSAGETIMETHRESHOLD", "3600"}});
    server->script(R"({"type": "msgcheck", "fault": "http500"})");
    char* message = nullptr;
    int count = 0;
    // No check came before this one, so it is sent, and the server's fault decides its result.
    EXPECT_EQ(zorCheckForHailNoteOfType(handle, &message, &count, 1), ZOR_ERROR_HTTP_STATUS);
    zorFree(message);
    message = nullptr;
    // The failed attempt counts as well: the threshold runs from the last check sent, not from the
    // last one that succeeded.
    EXPECT_EQ(zorCheckForHailNoteOfType(handle, &message, &count, 1), ZOR_ERROR_TOO_SOON);
    zorFree(message);
    message = nullptr;
    int type = 0;
    // The threshold is shared by both functions, so a check without a type is held back by an
    // earlier one with a type.
    EXPECT_EQ(zorCheckForHailNote(handle, &message, &count, &type), ZOR_ERROR_TOO_SOON);
    zorFree(message);
    // The two refused checks never reached the server.
    EXPECT_EQ(recordsOf(*server, "msgcheck").size(), 1u);
}

TEST_F(RequestsTest, AMessageCheckAppliesItsConfigSectionOnlyWhenAccepted) {
    startRunning();
    char* message = nullptr;
    int count = 0, type = 0;
    // COUNT 1 without a TYPE line makes the reply unacceptable, while its config section is in
    // order.
    server->script(R"({"type": "msgcheck", "reply": {"count": 1, "msgtype": null,
                       "config": {"MANUALSYNCTIMETHRESHOLD": "42"}}})");
    EXPECT_EQ(zorCheckForHailNote(handle, &message, &count, &type), ZOR_ERROR_REQUEST_FAILED);
    zorFree(message);
    message = nullptr;
    // The test needs 42 to differ from the value in force beforehand; otherwise this line could
    // not tell a refused section from an applied one.
    EXPECT_NE(Access::config(handle).configFile.getManualSyncTimeThreshold(), 42u);
    // The same section with COUNT 0, which is a complete answer by itself.
    server->script(R"({"type": "msgcheck", "reply": {"count": 0,
                       "config": {"MANUALSYNCTIMETHRESHOLD": "42"}}})");
    EXPECT_EQ(zorCheckForHailNote(handle, &message, &count, &type), ZOR_OK);
    zorFree(message);
    EXPECT_EQ(Access::config(handle).configFile.getManualSyncTimeThreshold(), 42u);
}

// ---- ping --------------------------------------------------------------------------------

TEST_F(RequestsTest, APingCarriesRequestInfoWithTheClientIdAndTheFourFingerprintLines) {
    startRunning();
    // The ping is built and sent on the test's own thread, with the instance's worker context.
    ZORPing ping(Access::workerContext(handle));
    EXPECT_TRUE(ping.send());
    // An accepted ping ends with status 7; the refused ones in the next test end with 6.
    EXPECT_EQ(ping.getStatus(), 7u);
    const std::vector<Record> requests = recordsOf(*server, "ping");
    ASSERT_EQ(requests.size(), 1u);
    const Record& request = requests[0];
    EXPECT_TRUE(request.digestOk);
    EXPECT_TRUE(request.encrypted);
    // The four fingerprint lines follow APPNAME directly, with no section line of their own.
    EXPECT_EQ(keysOf(request),
              (std::vector<std::string>{
                  "****REQUESTINFO",
                  "TYPE:", "PRODUCTID:", "CLIENTID:", "CONFIGVERSION:", "TIMESTAMP:", "SDKVERSION:",
                  "APPNAME:", "V5FINGERPRINT:", "V4FINGERPRINT:", "V3FINGERPRINT:", "MACHINEID:"}));
    EXPECT_EQ(request.fields.at("TYPE"), "ping");
    EXPECT_EQ(request.fields.at("CLIENTID"), kClientId);
    // The values depend on the machine, so the test asks only that they are not empty.
    for (const char* key : {"V5FINGERPRINT", "V4FINGERPRINT", "V3FINGERPRINT", "MACHINEID"})
        EXPECT_FALSE(request.fields.at(key).empty()) << key;
}

TEST_F(RequestsTest, APingIsAcceptedOnlyWithStatusOkAndOnlyThenAppliesItsConfigSection) {
    startRunning();
    ZORWorkerContext* context = Access::workerContext(handle);
    {
        // A status other than OK, sent with a section that would be applied if the ping were
        // accepted.
        server->script(R"({"type": "ping", "reply": {"status": "LATER",
                           "config": {"MANUALSYNCTIMETHRESHOLD": "42"}}})");
        // Each block makes its own ping, so the status read belongs to that one request.
        ZORPing ping(context);
        EXPECT_FALSE(ping.send());
        EXPECT_EQ(ping.getStatus(), 6u);
        EXPECT_NE(Access::config(handle).configFile.getManualSyncTimeThreshold(), 42u);
    }
    {
        // A reply that can be read but has no STATUS line is refused in the same way as a wrong
        // status.
        server->script(R"({"type": "ping", "reply": {"status": null, "extra_lines": ["NOTE:x"]}})");
        ZORPing ping(context);
        EXPECT_FALSE(ping.send());
        EXPECT_EQ(ping.getStatus(), 6u);
    }
    {
        // The same section as in the first block: only the status differs, so the changed
        // threshold is due to the OK.
        server->script(R"({"type": "ping", "reply": {"status": "OK",
                           "config": {"MANUALSYNCTIMETHRESHOLD": "42"}}})");
        ZORPing ping(context);
        EXPECT_TRUE(ping.send());
        EXPECT_EQ(Access::config(handle).configFile.getManualSyncTimeThreshold(), 42u);
    }
}

}  // namespace
