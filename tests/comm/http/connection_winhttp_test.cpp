// The WinHTTP connection against the collection server on loopback, over
// plain HTTP and TLS (the test CA is in the prefix's trusted root store;
// certificate checks stay on), and through tinyproxy in each proxy mode.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "comm/http/ZORHTTPConnection.h"
#include "comm/http/ZORHTTPConnectionWindows.h"
#include "support/ZORTinyProxy.h"
#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORStopMonitor.h"
#include "foundation/ZORUniqueHandle.h"
#include "foundation/ZORStringUtil.h"
#include "support/ZORCollectionServer.h"
#include "support/ZORExceptionText.h"
#include "support/ZORTestJson.h"

namespace {

using ZORTest::CollectionServer;
using ZORTest::messageOf;
using ZORTest::Record;
using ZORTest::TinyProxy;

class FixedStopMonitor : public ZORStopMonitor {
public:
    bool isStopRequested(bool) override {
        ++calls;
        return stop;
    }
    bool stop = false;
    int calls = 0;
};

// Every byte value, several times over: more than one read of the reply.
std::string binaryBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

std::string bodyOf(const ZORHTTPConnection& c) {
    std::uint32_t length = 12345;
    const unsigned char* body = c.getResponseBody(&length);
    if (length == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(body), length);
}

// The next request answered with exactly this status, these header lines
// and this body.
std::string rawReply(unsigned status, const std::vector<std::string>& headers,
                     const std::string& body) {
    std::string list;
    for (const std::string& h : headers)
        list += (list.empty() ? "" : ",") + ZORTest::jsonQuote(h);
    return R"({"type": "*", "fault": "raw", "reply": {"status": )" + std::to_string(status) +
           R"(, "headers": [)" + list + R"(], "body_b64": )" +
           ZORTest::jsonQuote(ZORStringUtil::base64Encode(body)) + "}}";
}

const unsigned char kRequest[] = "****REQUESTINFO\nTYPE:sync\n";
const std::size_t kRequestLength = sizeof(kRequest) - 1;

class WinHttpConnectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new CollectionServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->hasTls()) << "ZOR_TEST_TLS_DIR does not name the test CA's files";
        server->reset();
    }

    std::unique_ptr<ZORHTTPConnection> open(const std::string& url, bool useTls,
                                            const std::string& name = "sync") {
        std::unique_ptr<ZORHTTPConnection> c(
            ZORHTTPConnection::create(url, useTls, name, &monitor, &settings, false));
        c->addHeader("Content-Type: text/plain");
        c->addHeader("Content-Cleartext: true");
        return c;
    }
    std::string address(bool useTls) const {
        return (useTls ? server->tlsAddress() : server->plainAddress()) + "/req1";
    }

    static CollectionServer* server;
    ZORSDKSettings settings;
    FixedStopMonitor monitor;
};
CollectionServer* WinHttpConnectionTest::server = nullptr;

// Reads the address parts that the request was made to.
class PortProbe : public ZORHTTPConnectionWindows {
public:
    using ZORHTTPConnectionWindows::m_host;
    using ZORHTTPConnectionWindows::m_path;
    using ZORHTTPConnectionWindows::m_port;
    using ZORHTTPConnectionWindows::ZORHTTPConnectionWindows;
};

TEST_F(WinHttpConnectionTest, ThePortIsTheGivenOneElse443OverTlsAnd80Plain) {
    struct Case {
        const char* url;
        bool useTls;
        std::uint16_t port;
        const char* path;
    };
    // A stop before the first attempt ends each request after the address
    // was parsed and before anything is sent.
    const Case cases[] = {
        {"127.0.0.1:9/a/req1", false, 9, "/a/req1"},
        {"127.0.0.1:9/req1", true, 9, "/req1"},
        {"127.0.0.1/req1", true, 443, "/req1"},
        {"127.0.0.1/req1", false, 80, "/req1"},
        {"127.0.0.1", false, 80, ""},
    };
    FixedStopMonitor stop;
    stop.stop = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.url);
        PortProbe c(k.url, k.useTls, "ping", &stop, &settings, false);
        EXPECT_EQ("Connection 'ping' ConnectionError.",
                  messageOf([&] { c.doPost(kRequest, kRequestLength); }));
        EXPECT_EQ("127.0.0.1", c.m_host);
        EXPECT_EQ(k.port, c.m_port);
        EXPECT_EQ(k.path, c.m_path);
    }
    // And the given port is where the server is.
    auto c = open(address(false), false);
    c->doPost(kRequest, kRequestLength);
    EXPECT_EQ(200u, c->getStatusCode());
}

TEST_F(WinHttpConnectionTest, ARefusedUrlFailsBeforeAnythingIsOpened) {
    auto c = open("http://" + server->plainAddress(), false, "newreg");
    EXPECT_EQ("Connection 'newreg' Failed to parse URL 'http://" + server->plainAddress() + "'.",
              messageOf([&] { c->doPost(kRequest, kRequestLength); }));
    EXPECT_EQ(ZOR_HTTP_ERROR, c->getState());
    EXPECT_TRUE(server->records().empty());
}

TEST_F(WinHttpConnectionTest, ABodyLongerThanWinHttpCanCountIsRefusedUnsent) {
    // WinHTTP takes a 32-bit length; the bytes are never read, since the
    // length alone refuses the request.
    auto c = open(address(false), false, "upload");
    EXPECT_EQ("Connection 'upload' Request body refused: more than 4294967295 bytes.",
              messageOf([&] { c->doUpload(kRequest, std::size_t(1) << 32); }));
    EXPECT_EQ(ZOR_HTTP_ERROR, c->getState());
    EXPECT_TRUE(server->records().empty());
}

TEST_F(WinHttpConnectionTest, APostReachesTheServerWithItsHeadersAndBody) {
    for (bool useTls : {false, true}) {
        SCOPED_TRACE(useTls ? "TLS" : "plain");
        server->reset();
        const int asked = monitor.calls;
        auto c = open(address(useTls), useTls);
        c->doPost(kRequest, kRequestLength);
        EXPECT_EQ(ZOR_HTTP_FINISHED, c->getState());
        EXPECT_EQ(200u, c->getStatusCode());
        EXPECT_EQ(asked + 1, monitor.calls);

        const std::vector<Record> records = server->records();
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ("/req1", records[0].path);
        EXPECT_EQ(useTls, records[0].tls);
        EXPECT_EQ("text/plain", records[0].contentType);
        EXPECT_EQ(static_cast<long long>(kRequestLength), records[0].bodyLength);
        EXPECT_EQ((std::vector<std::string>{"****REQUESTINFO", "TYPE:sync"}), records[0].lines);
    }
}

TEST_F(WinHttpConnectionTest, ANon200ReplyGivesItsStatusAndNothingElse) {
    for (unsigned status : {404u, 500u}) {
        SCOPED_TRACE(status);
        server->script(rawReply(status, {"Server: ZOR"}, "not here"));
        auto c = open(address(false), false);
        EXPECT_EQ("<nothing thrown>", messageOf([&] { c->doPost(kRequest, kRequestLength); }));
        EXPECT_EQ(ZOR_HTTP_FINISHED, c->getState());
        EXPECT_EQ(status, c->getStatusCode());
        EXPECT_EQ("", c->getResponseHeaders());
        EXPECT_EQ("", bodyOf(*c));
    }
}

TEST_F(WinHttpConnectionTest, A200ReplyKeepsItsRawHeaderBlockAndAnEmptyBody) {
    server->script(rawReply(200, {"Server: ZOR", "X-Extra: a b"}, ""));
    auto c = open(address(false), false);
    c->doPost(kRequest, kRequestLength);
    EXPECT_EQ(200u, c->getStatusCode());
    std::uint32_t length = 99;
    c->getResponseBody(&length);
    EXPECT_EQ(0u, length);

    const std::string& headers = c->getResponseHeaders();
    EXPECT_EQ(0u, headers.find("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_NE(std::string::npos, headers.find("\r\nServer: ZOR\r\n")) << headers;
    EXPECT_NE(std::string::npos, headers.find("\r\nX-Extra: a b\r\n")) << headers;
    ASSERT_GE(headers.size(), 4u);
    EXPECT_EQ("\r\n\r\n", headers.substr(headers.size() - 4));
    for (std::size_t at = headers.find('\n'); at != std::string::npos;
         at = headers.find('\n', at + 1)) {
        EXPECT_EQ('\r', headers[at - 1]) << "a bare LF at " << at;
    }
}

TEST_F(WinHttpConnectionTest, TheBodyArrivesByteForByte) {
    const std::string body = binaryBytes(200 * 1024 + 17);
    for (bool useTls : {false, true}) {
        SCOPED_TRACE(useTls ? "TLS" : "plain");
        server->script(
            rawReply(200, {"Server: ZOR", "Content-Type: application/octet-stream"}, body));
        auto c = open(address(useTls), useTls);
        c->doPost(kRequest, kRequestLength);
        EXPECT_EQ(200u, c->getStatusCode());
        EXPECT_TRUE(bodyOf(*c) == body) << "body of " << bodyOf(*c).size() << " bytes differs";
    }
}

TEST_F(WinHttpConnectionTest, AReplyBodyLongerThanTheLimitIsRefused) {
    struct Case {
        std::uint32_t limit;
        std::size_t size;
        bool refused;
    };
    const Case cases[] = {
        {65536, 65536, false},
        {65536, 65537, true},
        {ZORSDKSettings().maxReplyBodyBytes, 16u * 1024 * 1024 + 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.size);
        settings.maxReplyBodyBytes = k.limit;
        const std::string body = binaryBytes(k.size);
        server->script(rawReply(200, {"Server: ZOR"}, body));
        auto c = open(address(false), false, "upload");
        const std::string thrown = messageOf([&] { c->doUpload(kRequest, kRequestLength); });
        if (k.refused) {
            EXPECT_EQ("Connection 'upload' Reply body refused: more than " +
                          std::to_string(k.limit) + " bytes.",
                      thrown);
            EXPECT_EQ(ZOR_HTTP_ERROR, c->getState());
            EXPECT_EQ("", bodyOf(*c));
        } else {
            EXPECT_EQ("<nothing thrown>", thrown);
            EXPECT_TRUE(bodyOf(*c) == body);
        }
    }
}

TEST_F(WinHttpConnectionTest, AHangingServerIsBoundedByTheReceiveTimeOut) {
    settings.receiveTimeoutSeconds = 1;
    server->script(R"({"type": "*", "fault": "hang", "seconds": 20})");
    auto c = open(address(false), false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("<nothing thrown>", messageOf([&] { c->doPost(kRequest, kRequestLength); }));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.8);
    EXPECT_LT(seconds, 5.0);
    // A failed receive ends the exchange without a status.
    EXPECT_EQ(ZOR_HTTP_FINISHED, c->getState());
    EXPECT_EQ(0u, c->getStatusCode());
}

// A server that keeps a reply coming, a little at a time, holds the request
// no longer than the reply deadline; one that is slow but done within it is
// read whole.
TEST_F(WinHttpConnectionTest, ATricklingReplyEndsAtTheReplyDeadline) {
    struct Case {
        const char* what;
        const char* script;  // the script's members after "fault"
        unsigned status;     // 0: no reply read
        bool whole;          // the whole reply text arrived
        double atLeast, below;
    };
    const Case cases[] = {
        // A body declared far longer than what comes, a byte at a time.
        {"a trickling body", R"("part": "body", "length": 100000, "interval": 0.3)", 200, false,
         1.8, 4.0},
        {"trickling headers", R"("part": "headers", "interval": 0.3)", 0, false, 1.8, 4.0},
        {"a slow but steady body", R"("part": "body", "chunk": 8, "interval": 0.1)", 200, true, 0.1,
         4.0},
    };
    settings.replyDeadlineSeconds = 2;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        server->reset();
        server->script(std::string(R"({"type": "*", "fault": "trickle", "seconds": 30, )") +
                       k.script + "}");
        auto c = open(address(false), false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ("<nothing thrown>", messageOf([&] { c->doPost(kRequest, kRequestLength); }));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, k.atLeast);
        EXPECT_LT(seconds, k.below);
        EXPECT_EQ(ZOR_HTTP_FINISHED, c->getState());
        EXPECT_EQ(k.status, c->getStatusCode());
        const std::vector<Record> records = server->records();
        ASSERT_EQ(1u, records.size());
        std::string full;
        for (const std::string& line : records[0].replyLines)
            full += line + "\n";
        const std::string body = bodyOf(*c);
        if (k.whole) {
            EXPECT_EQ(full, body);
        } else if (k.status == 200) {
            EXPECT_LT(body.size(), 100000u);
        } else {
            EXPECT_TRUE(body.empty());
        }
    }
}

// Asks to stop from a given moment on, as the SDK object does once a stop
// (or its deadline) has come.
class StopFromMonitor : public ZORStopMonitor {
public:
    explicit StopFromMonitor(double afterSeconds)
        : from(std::chrono::steady_clock::now() +
               std::chrono::milliseconds(static_cast<long long>(afterSeconds * 1000))) {}
    bool isStopRequested(bool) override { return std::chrono::steady_clock::now() >= from; }

private:
    const std::chrono::steady_clock::time_point from;
};

// A stop that comes while the server is silent, or while it trickles its
// headers or its body, ends the exchange within a moment: the request is
// cut short and the stop reported.
TEST_F(WinHttpConnectionTest, AStopDuringTheExchangeCutsItShort) {
    const char* const scripts[] = {
        R"({"type": "*", "fault": "hang", "seconds": 30})",
        R"({"type": "*", "fault": "trickle", "part": "headers", "seconds": 30})",
        R"({"type": "*", "fault": "trickle", "part": "body", "length": 100000, "seconds": 30})",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        server->reset();
        server->script(script);
        StopFromMonitor stopping(0.8);
        std::unique_ptr<ZORHTTPConnection> c(
            ZORHTTPConnection::create(address(false), false, "upload", &stopping, &settings, true));
        c->addHeader("Content-Cleartext: true");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ("Connection 'upload' ConnectionError.",
                  messageOf([&] { c->doPost(kRequest, kRequestLength); }));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(seconds, 0.7);
        EXPECT_LT(seconds, 2.0);
        EXPECT_EQ(ZOR_HTTP_ERROR, c->getState());
        // The connection goes at once too, whatever WinHTTP still does.
        const auto deleting = std::chrono::steady_clock::now();
        c.reset();
        EXPECT_LT(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - deleting).count(),
            1.0);
    }
}

TEST_F(WinHttpConnectionTest, AConnectionDroppedEarlyEndsTheExchangeWithWhatArrived) {
    struct Case {
        const char* fault;
        unsigned status;
    };
    // "close": no reply at all; "truncate": a 200 whose body stops short of
    // its declared length (the reply checks then refuse it).
    const Case cases[] = {{"close", 0}, {"truncate", 200}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        server->reset();
        server->script(std::string(R"({"type": "*", "fault": ")") + k.fault + "\"}");
        auto c = open(address(false), false);
        EXPECT_EQ("<nothing thrown>", messageOf([&] { c->doPost(kRequest, kRequestLength); }));
        EXPECT_EQ(ZOR_HTTP_FINISHED, c->getState());
        EXPECT_EQ(k.status, c->getStatusCode());
        const std::vector<Record> records = server->records();
        ASSERT_EQ(1u, records.size());
        if (k.status == 200) {
            // The first half of the reply text, as far as it came.
            std::string full;
            for (const std::string& line : records[0].replyLines)
                full += line + "\n";
            const std::string body = bodyOf(*c);
            EXPECT_FALSE(body.empty());
            EXPECT_LT(body.size(), full.size());
            EXPECT_EQ(full.substr(0, body.size()), body);
        }
    }
}

TEST_F(WinHttpConnectionTest, AStopBeforeTheFirstAttemptSendsNothing) {
    monitor.stop = true;
    auto c = open(address(false), false);
    EXPECT_EQ("Connection 'sync' ConnectionError.",
              messageOf([&] { c->doPost(kRequest, kRequestLength); }));
    EXPECT_EQ(ZOR_HTTP_ERROR, c->getState());
    EXPECT_TRUE(server->records().empty());
}

// The code reported is that of the failed creation, whatever the calls made
// since then left as the last error.
TEST_F(WinHttpConnectionTest, EventsThatCannotBeMadeFailTheRequestWithTheCreationsError) {
    struct Restore {
        ~Restore() { ZORHTTPConnectionWindows::setEventCreationFailureForTesting(0); }
    } restore;
    ZORHTTPConnectionWindows::setEventCreationFailureForTesting(ERROR_NO_SYSTEM_RESOURCES);
    auto c = open(address(false), false);
    ZORHTTPConnectionWindows::setEventCreationFailureForTesting(0);
    // A later call that fails for a reason of its own.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA("Z:\\no\\such\\file"));
    EXPECT_EQ("Connection 'sync' CreateEvent failed with 1450",
              messageOf([&] { c->doPost(kRequest, kRequestLength); }));
    EXPECT_EQ(ZOR_HTTP_ERROR, c->getState());
    EXPECT_TRUE(server->records().empty());
}

TEST_F(WinHttpConnectionTest, AnOperationAfterTheExchangeIsMisuse) {
    auto c = open(address(false), false);
    c->doPost(kRequest, kRequestLength);
    EXPECT_EQ("Connection 'sync' BUG - addHeader called in illegal state = 9",
              messageOf([&] { c->addHeader("X-Late: 1"); }));
    EXPECT_EQ(ZOR_HTTP_ERROR, c->getState());
    EXPECT_EQ(200u, c->getStatusCode());  // the reply stays readable
    EXPECT_EQ(1u, server->records().size());
}

TEST_F(WinHttpConnectionTest, TheServerCertificateIsChecked) {
    // The certificate names "localhost" only: the same server under its
    // address fails the check, and nothing reaches it.
    const std::string byAddress = "127.0.0.1:" + std::to_string(server->tlsPort()) + "/req1";
    auto c = open(byAddress, true);
    EXPECT_EQ("Connection 'sync' ConnectionError.",
              messageOf([&] { c->doPost(kRequest, kRequestLength); }));
    EXPECT_TRUE(server->records().empty());
}

// ---- Through a proxy ------------------------------------------------------

// Sets an environment variable of this process for one test.
class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const std::string& value) : m_name(name) {
        ::SetEnvironmentVariableA(name, value.c_str());
    }
    ~EnvironmentGuard() { ::SetEnvironmentVariableA(m_name, nullptr); }

private:
    const char* m_name;
};

class WinHttpProxyTest : public WinHttpConnectionTest {
protected:
    static void SetUpTestSuite() {
        WinHttpConnectionTest::SetUpTestSuite();
        openProxy = new TinyProxy("", "", static_cast<std::uint16_t>(server->tlsPort()));
        authProxy =
            new TinyProxy("zoruser", "zor-pass", static_cast<std::uint16_t>(server->tlsPort()));
    }
    static void TearDownTestSuite() {
        delete openProxy;
        delete authProxy;
        WinHttpConnectionTest::TearDownTestSuite();
    }
    void SetUp() override {
        WinHttpConnectionTest::SetUp();
        ASSERT_TRUE(openProxy->started()) << openProxy->error();
        ASSERT_TRUE(authProxy->started()) << authProxy->error();
    }
    // WinHTTP sends a request to a named proxy only when the target's host
    // text differs from the proxy's: the proxies listen on 127.0.0.1 and the
    // requests go to localhost.
    std::string viaName(bool useTls) const {
        return "localhost:" + std::to_string(useTls ? server->tlsPort() : server->plainPort()) +
               "/req1";
    }

    static TinyProxy* openProxy;
    static TinyProxy* authProxy;
};
TinyProxy* WinHttpProxyTest::openProxy = nullptr;
TinyProxy* WinHttpProxyTest::authProxy = nullptr;

TEST_F(WinHttpProxyTest, ANamedProxyCarriesPlainAndTlsRequests) {
    for (bool useTls : {false, true}) {
        SCOPED_TRACE(useTls ? "TLS" : "plain");
        server->reset();
        const int before = openProxy->requestCount();
        auto c = open(viaName(useTls), useTls);
        c->setProxy("127.0.0.1", openProxy->port(), "", "");
        c->doPost(kRequest, kRequestLength);
        EXPECT_EQ(200u, c->getStatusCode());
        EXPECT_EQ(before + 1, openProxy->requestCount());
        ASSERT_EQ(1u, server->records().size());
        EXPECT_EQ(useTls, server->records()[0].tls);
    }
}

TEST_F(WinHttpProxyTest, ANamedAuthenticatingProxyGetsTheCredentialsOnlyAsAPair) {
    struct Case {
        const char* user;
        const char* password;
        unsigned status;
    };
    // A user without a password keeps no credentials: the proxy refuses.
    // The requests carry no body: tinyproxy answers 407 without reading one
    // and closes, and the reset that an unread body causes can destroy the
    // 407 before WinHTTP reads it (Wine first asks without credentials).
    const Case cases[] = {{"zoruser", "zor-pass", 200}, {"zoruser", "", 407}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.password);
        server->reset();
        const int before = authProxy->requestCount();
        auto c = open(viaName(false), false);
        c->setProxy("127.0.0.1", authProxy->port(), k.user, k.password);
        EXPECT_EQ("<nothing thrown>", messageOf([&] { c->doPost(nullptr, 0); }));
        EXPECT_EQ(k.status, c->getStatusCode());
        EXPECT_GT(authProxy->requestCount(), before);
        EXPECT_EQ(k.status == 200 ? 1u : 0u, server->records().size());
    }
    // Over TLS, Wine does not answer the proxy's 407 to CONNECT with the
    // credentials, so an authenticating proxy cannot carry TLS here.
}

// Wine's WinHTTP reads the system's proxy configuration (http_proxy, also
// for TLS) once per process, at the first session that asks for it. So each
// request that a system proxy could carry runs in a child process of this
// program that inherits the environment given to it: the disabled test
// below, which only does the request and writes what it got to a file.
TEST(SystemProxyChild, DISABLED_Post) {
    const std::string url = ZORTest::environmentValue("ZOR_CHILD_URL");
    const std::string result = ZORTest::environmentValue("ZOR_CHILD_RESULT");
    ASSERT_FALSE(url.empty());
    ASSERT_FALSE(result.empty());
    ZORSDKSettings settings;
    FixedStopMonitor monitor;
    const bool useTls = ZORTest::environmentValue("ZOR_CHILD_TLS") == "1";
    std::unique_ptr<ZORHTTPConnection> c(
        ZORHTTPConnection::create(url, useTls, "testconn", &monitor, &settings, false));
    c->addHeader("Content-Type: text/plain");
    c->addHeader("Content-Cleartext: true");
    if (ZORTest::environmentValue("ZOR_CHILD_CREDENTIALS") == "1") {
        c->setProxy("", 0, "zoruser", "zor-pass");
    }
    // No body, for the reason given at the authenticating proxy's test.
    const std::string thrown = messageOf([&] { c->doPost(nullptr, 0); });
    FILE* f = std::fopen(result.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fprintf(f, "%u %s", c->getStatusCode(), thrown.c_str());
    std::fclose(f);
}

// Runs the child test with the given environment; answers what it wrote.
std::string runChild(const std::string& url, bool useTls, bool credentials,
                     const std::string& httpProxy) {
    ZORTest::UnixTempDir dir("zor-http-child");
    const std::string result = ZORTest::unixToWindowsPath(dir.file("result.txt"));
    EnvironmentGuard target("ZOR_CHILD_URL", url);
    EnvironmentGuard tls("ZOR_CHILD_TLS", useTls ? "1" : "0");
    EnvironmentGuard output("ZOR_CHILD_RESULT", result);
    EnvironmentGuard mode("ZOR_CHILD_CREDENTIALS", credentials ? "1" : "0");
    std::unique_ptr<EnvironmentGuard> proxy;
    if (!httpProxy.empty())
        proxy.reset(new EnvironmentGuard("http_proxy", httpProxy));

    char self[MAX_PATH] = {0};
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine = std::string("\"") + self +
                              "\" --gtest_also_run_disabled_tests"
                              " --gtest_filter=SystemProxyChild.DISABLED_Post";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessA(self, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
        return "<child not started>";
    }
    ZORKernelHandle process(info.hProcess);
    ZORKernelHandle thread(info.hThread);
    if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        return "<child did not end>";
    }
    std::string written;
    if (!ZORTest::readWholeFile(dir.file("result.txt"), written))
        return "<no result>";
    return written;
}

TEST_F(WinHttpProxyTest, WithoutAProxyHostTheSystemProxyCarriesTheCredentials) {
    struct Case {
        const char* what;
        bool useTls;
        TinyProxy* proxy;  // the system proxy; null for none
    };
    const Case cases[] = {
        {"no system proxy: direct", false, nullptr},
        {"the authenticating proxy", false, authProxy},
        {"an open proxy over TLS", true, openProxy},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        server->reset();
        const int authBefore = authProxy->requestCount();
        const int openBefore = openProxy->requestCount();
        EXPECT_EQ("200 <nothing thrown>",
                  runChild(viaName(k.useTls), k.useTls, true, k.proxy ? k.proxy->url() : ""));
        EXPECT_EQ(k.proxy == authProxy, authProxy->requestCount() > authBefore);
        EXPECT_EQ(k.proxy == openProxy, openProxy->requestCount() > openBefore);
        ASSERT_EQ(1u, server->records().size());
        EXPECT_EQ(k.useTls, server->records()[0].tls);
    }
}

TEST_F(WinHttpProxyTest, WithoutProxyDataTheRequestGoesDirectEvenWhenASystemProxyIsSet) {
    const int before = openProxy->requestCount();
    EXPECT_EQ("200 <nothing thrown>", runChild(viaName(false), false, false, openProxy->url()));
    EXPECT_EQ(before, openProxy->requestCount());
    EXPECT_EQ(1u, server->records().size());
}

TEST_F(WinHttpProxyTest, AProxyThatIsNotThereFailsTheAttempt) {
    auto c = open(viaName(false), false);
    c->setProxy("127.0.0.1", ZORTest::freeLoopbackPort(), "", "");
    EXPECT_EQ("Connection 'sync' ConnectionError.",
              messageOf([&] { c->doPost(kRequest, kRequestLength); }));
    EXPECT_TRUE(server->records().empty());
}

}  // namespace
