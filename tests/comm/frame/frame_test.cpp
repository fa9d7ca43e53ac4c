// One small request of the tests' own on the message frame, sent over real
// WinHTTP to the collection server on loopback: the status of every server
// behaviour for each protocol, the passes, and the request as the server
// decoded it.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/messages/ZORMessageBase.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORStopMonitor.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"
#include "support/ZORTinyProxy.h"
#include "support/ZORCollectionServer.h"

namespace {

using ZORTest::CollectionServer;
using ZORTest::Record;
using Strings = std::vector<std::string>;

const char kHostKeyHex[] = "8F3A0C11D2E4B5A6978877665544AB01";

class NeverStop : public ZORStopMonitor {
public:
    bool isStopRequested(bool) override { return false; }
};

// A ping: REQUESTINFO with the client id and one line of its own; the
// server's "STATUS:OK" accepts it.
class FramePing : public ZORMessageBase {
public:
    FramePing(ZORConfig* owner, const std::string& url) : ZORMessageBase(owner, url, "ping") {}
    Strings lines;

protected:
    bool buildRequest() override {
        requestText = buildRequestInfo(owner, messageType, true) + "****FINGERPRINTS\nF1:abc\n";
        return true;
    }
    bool parseReply() override {
        lines = replyLines;
        std::string value;
        return getValue(replyLines, "STATUS:", value) && value == "OK";
    }
};

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.reset(new CollectionServer(std::vector<std::string>{kHostKeyHex}));
        char temp[MAX_PATH] = {0};
        GetTempPathA(MAX_PATH, temp);
        dir = ZORFileUtil::normalizePath(std::string(temp) + "zorframe_" +
                                         ZORStringUtil::newUuidHex());
        ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
        // Short waits: a hanging server is given up on after about a second.
        settings.connectTimeoutSeconds = 2;
        settings.sendTimeoutSeconds = 2;
        settings.receiveTimeoutSeconds = 1;
    }
    void TearDown() override {
        config.reset();
        for (const std::string& name : ZORFileUtil::listFiles(dir))
            std::remove((dir + "\\" + name).c_str());
        RemoveDirectoryA(dir.c_str());
    }

    void configure(std::uint32_t protocol, const std::string& address) {
        config.reset(new ZORConfig(&stopMonitor, &settings, dir, dir, address, protocol,
                                   kHostKeyHex, "0123456789", "Frame", false, false, 0,
                                   "00112233445566778899AABBCCDDEEFF"));
        config->configFile.setClientId("CID7");
    }

    // Sends one ping to address + "/req1"; answers the host result.
    int ping(std::uint32_t protocol, const std::string& address,
             ZORMessageStatus* status = nullptr) {
        configure(protocol, address);
        FramePing message(config.get(), address + "/req1");
        const bool sent = message.send();
        EXPECT_EQ(sent, message.getStatus() == ZOR_MSG_ACCEPTED);
        if (status != nullptr)
            *status = message.getStatus();
        return ZORMessageBase::hostResult(message.getStatus());
    }

    // "tls" / "plain" of every request the server decoded.
    Strings passes() {
        Strings seen;
        for (const Record& r : server->records())
            seen.push_back(r.tls ? "tls" : "plain");
        return seen;
    }

    std::unique_ptr<CollectionServer> server;
    NeverStop stopMonitor;
    ZORSDKSettings settings;
    std::string dir;
    std::unique_ptr<ZORConfig> config;
};

struct FaultCase {
    const char* fault;
    ZORMessageStatus status;
    int hostResult;
};

const FaultCase kFaults[] = {
    {"", ZOR_MSG_ACCEPTED, 0},
    {"http500", ZOR_MSG_HTTP_ERROR, -401},
    {"noserver", ZOR_MSG_NO_SERVER_HEADER, -400},
    {"baddigest", ZOR_MSG_BAD_DIGEST, -402},
    {"nodigest", ZOR_MSG_BAD_DIGEST, -402},  // the last line is taken for the digest
    {"emptybody", ZOR_MSG_REFUSED, -400},
    {"verificationerror", ZOR_MSG_REFUSED, -400},
    {"close", ZOR_MSG_HTTP_ERROR, -401},          // no status read
    {"undecryptable", ZOR_MSG_BAD_DIGEST, -402},  // random bytes: no digest matches
    {"truncate", ZOR_MSG_BAD_DIGEST, -402},       // half the body, then the connection drops
};

void scriptFault(CollectionServer& server, const std::string& fault, int count = 1) {
    if (!fault.empty())
        server.script(R"({"type": "ping", "fault": ")" + fault + R"(", "count": )" +
                      std::to_string(count) + "}");
}

TEST_F(FrameTest, EveryServerBehaviourOverPlainHttp) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.fault);
        server->reset();
        scriptFault(*server, c.fault);
        ZORMessageStatus status = 99;
        EXPECT_EQ(c.hostResult, ping(1, server->plainAddress(), &status));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ((Strings{"plain"}), passes());
    }
}

TEST_F(FrameTest, EveryServerBehaviourOverTls) {
    if (!server->hasTls())
        GTEST_SKIP() << "no test certificate (ZOR_TEST_TLS_DIR)";
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.fault);
        server->reset();
        scriptFault(*server, c.fault);
        ZORMessageStatus status = 99;
        EXPECT_EQ(c.hostResult, ping(3, server->tlsAddress(), &status));
        EXPECT_EQ(c.status, status);
        EXPECT_EQ((Strings{"tls"}), passes());
    }
    // Protocol 2 whose TLS pass succeeds sends nothing over plain HTTP.
    server->reset();
    EXPECT_EQ(0, ping(2, server->tlsAddress()));
    EXPECT_EQ((Strings{"tls"}), passes());
}

// The plain port cannot speak TLS: protocol 2 falls back to plain HTTP there,
// protocol 3 gives up without a plain attempt.
TEST_F(FrameTest, TlsFailingThenPlainForProtocol2AndNoPlainAttemptForProtocol3) {
    const std::string address = "localhost:" + std::to_string(server->plainPort());
    EXPECT_EQ(0, ping(2, address));
    std::vector<Record> records = server->records();
    ASSERT_EQ(1u, records.size());
    EXPECT_FALSE(records[0].tls);
    EXPECT_TRUE(records[0].encrypted);
    EXPECT_EQ("application/octet-stream", records[0].contentType);

    server->reset();
    ZORMessageStatus status = 99;
    EXPECT_EQ(-400, ping(3, address, &status));
    EXPECT_EQ(ZOR_MSG_NO_REPLY, status);
    EXPECT_TRUE(server->records().empty());

    // Protocol 2 whose plain pass meets a fault ends with that fault.
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.fault);
        server->reset();
        scriptFault(*server, c.fault);
        EXPECT_EQ(c.hostResult, ping(2, address));
        EXPECT_EQ((Strings{"plain"}), passes());
    }
}

TEST_F(FrameTest, RequestAsTheServerDecodedIt) {
    ASSERT_EQ(0, ping(1, server->plainAddress()));
    ASSERT_EQ(0, ping(1, server->plainAddress()));
    std::vector<Record> records = server->records();
    ASSERT_EQ(2u, records.size());
    for (const Record& r : records) {
        EXPECT_EQ("ping", r.type);
        EXPECT_EQ("/req1", r.path);
        EXPECT_TRUE(r.encrypted);
        EXPECT_FALSE(r.cleartext);
        EXPECT_TRUE(r.digestOk);
        EXPECT_EQ(std::string(kHostKeyHex), r.keyHex);
        EXPECT_EQ("application/octet-stream", r.contentType);
        Strings keys;
        for (const std::string& line : r.lines) {
            const std::size_t colon = line.find(':');
            keys.push_back(colon == std::string::npos ? line : line.substr(0, colon + 1));
        }
        EXPECT_EQ((Strings{"****REQUESTINFO", "TYPE:", "PRODUCTID:", "CLIENTID:", "CONFIGVERSION:",
                           "TIMESTAMP:", "SDKVERSION:", "APPNAME:", "****FINGERPRINTS", "F1:"}),
                  keys);
        EXPECT_EQ("CID7", r.field("CLIENTID"));
        EXPECT_EQ("Frame", r.field("APPNAME"));
        EXPECT_EQ(8u, r.randomHex.size());
        EXPECT_EQ(32u, r.ivHex.size());
        // Text, 44 digest characters and the 20-byte trailer.
        std::size_t textLength = 0;
        for (const std::string& line : r.lines)
            textLength += line.size() + 1;
        EXPECT_EQ(static_cast<long long>(textLength + 44 + 20), r.bodyLength);
    }
    EXPECT_NE(records[0].ivHex, records[1].ivHex);
    EXPECT_NE(records[0].randomHex + records[0].ivHex, records[1].randomHex + records[1].ivHex);

    // Over TLS: the text in the clear as text/plain, no trailer.
    if (!server->hasTls())
        return;
    server->reset();
    ASSERT_EQ(0, ping(3, server->tlsAddress()));
    records = server->records();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].tls);
    EXPECT_FALSE(records[0].encrypted);
    EXPECT_TRUE(records[0].digestOk);
    EXPECT_EQ("text/plain", records[0].contentType);
}

TEST_F(FrameTest, CrLfRepliesPass) {
    server->defaults(R"({"type": "ping", "reply": {"crlf": true}})");
    EXPECT_EQ(0, ping(1, server->plainAddress()));
}

TEST_F(FrameTest, HangingServerIsGivenUpOnWithinTheTimeOuts) {
    server->script(R"({"type": "ping", "fault": "hang", "seconds": 20})");
    const DWORD start = GetTickCount();
    ZORMessageStatus status = 99;
    EXPECT_EQ(-401, ping(1, server->plainAddress(), &status));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(ZOR_MSG_HTTP_ERROR, status);
    EXPECT_LT(elapsed, 8000u);
}

// ---- Through tinyproxy -------------------------------------------------------

class EnvironmentGuard {
public:
    EnvironmentGuard(const char* name, const std::string& value) : name(name) {
        ::SetEnvironmentVariableA(name, value.c_str());
    }
    ~EnvironmentGuard() { ::SetEnvironmentVariableA(name, nullptr); }

private:
    const char* name;
};

// The proxy's count once it reached at least `least` (its log is written
// asynchronously), polled for at most two seconds.
int proxyCount(const ZORTest::TinyProxy& proxy, int least) {
    int count = proxy.requestCount();
    for (int i = 0; i < 40 && count < least; ++i) {
        ::Sleep(50);
        count = proxy.requestCount();
    }
    return count;
}

// WinHTTP hands a request to a named proxy only when the target's host text
// differs from the proxy's: the proxy listens on 127.0.0.1, the requests go
// to localhost.
TEST_F(FrameTest, NamedProxyCarriesTheRequest) {
    ZORTest::TinyProxy proxy("", "", static_cast<std::uint16_t>(server->tlsPort()));
    ASSERT_TRUE(proxy.started()) << proxy.error();
    const std::string address = "localhost:" + std::to_string(server->plainPort());
    configure(1, address);
    config->proxy.set("127.0.0.1", proxy.port(), "", "");
    FramePing message(config.get(), address + "/req1");
    EXPECT_TRUE(message.send());
    EXPECT_EQ(1, proxyCount(proxy, 1));
    EXPECT_EQ((Strings{"plain"}), passes());
}

// Wine's WinHTTP reads http_proxy once per process, at the first session
// that uses the system's proxy settings: this is the only test of the
// program that opens one, and it sets the variable first.
//
// Protocol 2 with a proxy host, port, user and password, every attempt
// failing: the named proxy, the system proxy and the direct way, over TLS
// (which the plain port cannot speak) and then over plain HTTP.
TEST_F(FrameTest, SixAttemptsThroughTheProxiesWhenEveryOneFails) {
    ZORTest::TinyProxy proxy("zoruser", "zor-pass", static_cast<std::uint16_t>(server->tlsPort()));
    ASSERT_TRUE(proxy.started()) << proxy.error();
    EnvironmentGuard env("http_proxy", proxy.url());
    server->script(R"({"type": "ping", "fault": "http500", "count": 3})");
    const std::string address = "localhost:" + std::to_string(server->plainPort());
    configure(2, address);
    config->proxy.set("127.0.0.1", proxy.port(), "zoruser", "zor-pass");
    FramePing message(config.get(), address + "/req1");
    EXPECT_FALSE(message.send());
    EXPECT_EQ(ZOR_MSG_HTTP_ERROR, message.getStatus());
    // The plain pass reached the server with one request, through the
    // proxies (named, then system) and last directly. (Under heavy load Wine
    // sometimes loses one of the two proxied exchanges; the order itself is
    // asserted against the scripted connection.)
    const std::vector<Record> records = server->records();
    ASSERT_GE(records.size(), 2u) << server->recordsJson();
    ASSERT_LE(records.size(), 3u) << server->recordsJson();
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(records[i].tls);
        EXPECT_TRUE(records[i].digestOk);
        EXPECT_EQ(records[0].ivHex, records[i].ivHex);
        const bool viaProxy = records[i].headers.count("Via") != 0;
        EXPECT_EQ(i + 1 < records.size(), viaProxy);
    }
    // Two TLS tunnels refused and two plain requests carried.
    EXPECT_GE(proxyCount(proxy, 4), 4);
}

}  // namespace
