// The send flow of a message against the scripted connection: passes, proxy
// modes, stop checks, headers, the request bytes and the reply checks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "MessageTestSupport.h"
#include "comm/messages/ZORMessageText.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeSpecVO.h"

namespace ZORTest {
namespace {

// The smallest reply that the test message accepts by default; answer() adds the digest line.
const std::vector<std::string> kOk = {"****PING", "STATUS:OK"};
// Compared with the recorded headers as whole lines, so spelling and blanks must match exactly.
const char kBinary[] = "Content-Type: application/octet-stream";
const char kText[] = "Content-Type: text/plain";
const char kCleartext[] = "Content-Cleartext: true";

using Strings = std::vector<std::string>;

// ---- Attempt order ----------------------------------------------------------

struct ProxyCase {
    const char* what;
    // 1 sends over plain HTTP only, 2 tries TLS first and then plain HTTP, 3 uses TLS only.
    std::uint32_t protocol;
    const char* host;
    std::uint16_t port;
    const char* user;
    const char* password;
    Strings modes;  // every attempt failing
};

TEST_F(MessageFrameTest, AttemptOrderForEveryPassAndProxyConfiguration) {
    // Each pass goes from the most specific mode to the direct one. A host with full credentials
    // gives three modes per pass (named, system, direct), so protocol 2 makes 2 x 3 = 6 attempts.
    // A user without a password counts as no credentials: the system proxy step is missing and the
    // named one carries no "+auth".
    const ProxyCase cases[] = {
        {"no proxy, protocol 1", 1, "", 0, "", "", {"plain direct"}},
        {"no proxy, protocol 2", 2, "", 0, "", "", {"tls direct", "plain direct"}},
        {"no proxy, protocol 3", 3, "", 0, "", "", {"tls direct"}},
        {"named proxy, protocol 1", 1, "proxy.test", 3128, "", "", {"plain named", "plain direct"}},
        {"named proxy, protocol 2",
         2,
         "proxy.test",
         3128,
         "",
         "",
         {"tls named", "tls direct", "plain named", "plain direct"}},
        {"named proxy with a user only",
         3,
         "proxy.test",
         3128,
         "bob",
         "",
         {"tls named", "tls direct"}},
        {"named proxy with credentials, protocol 2",
         2,
         "proxy.test",
         3128,
         "bob",
         "pw",
         {"tls named+auth", "tls system+auth", "tls direct", "plain named+auth",
          "plain system+auth", "plain direct"}},
        {"named proxy with credentials, protocol 3",
         3,
         "proxy.test",
         3128,
         "bob",
         "pw",
         {"tls named+auth", "tls system+auth", "tls direct"}},
        {"credentials without a host, protocol 1",
         1,
         "",
         0,
         "bob",
         "pw",
         {"plain system+auth", "plain direct"}},
    };
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.what);
        configure(c.protocol);
        // Must follow configure(), which creates a new configuration object; a proxy set earlier
        // would be lost with the old one.
        config->proxy.set(c.host, c.port, c.user, c.password);
        script.reset();
        // No responder is queued, so each attempt fails and the message runs through its complete
        // order.
        TestMessage message(config.get());
        EXPECT_FALSE(message.send());
        EXPECT_EQ(c.modes, attemptModes());
        EXPECT_EQ(ZOR_MSG_NO_REPLY, message.getStatus());
        for (const Attempt& a : script.attempts) {
            EXPECT_EQ("collect.test:8080/req1", a.url);
            EXPECT_EQ("ping", a.name);
            EXPECT_EQ(&stopMonitor, a.stopMonitor);
            EXPECT_FALSE(a.isSyncOrUpload);
            EXPECT_TRUE(a.sent);
            // The port is checked for named attempts only; the system proxy and direct modes have
            // no host that it could belong to.
            if (a.proxySet && !a.proxyHost.empty()) {
                EXPECT_EQ(c.port, a.proxyPort);
            }
            if (a.proxySet && !a.proxyUser.empty()) {
                EXPECT_EQ("pw", a.proxyPassword);
            }
        }
    }
}

TEST_F(MessageFrameTest, SwitchedOffFallbacksShortenTheOrder) {
    struct Case {
        const char* what;
        bool useProxy, proxyFallback, tlsFallback;
        Strings modes;
    };
    // Under protocol 2 the full order would have six attempts. Without proxy handling just the
    // direct one of each pass is left. Without proxy fallback a pass stops after its first mode
    // and does not even try the direct one, which leaves two. Without TLS fallback the plain pass
    // is dropped, which leaves three.
    const Case cases[] = {
        {"proxy handling off", false, true, true, {"tls direct", "plain direct"}},
        {"proxy fallback off", true, false, true, {"tls named+auth", "plain named+auth"}},
        {"TLS fallback off",
         true,
         true,
         false,
         {"tls named+auth", "tls system+auth", "tls direct"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.useProxy = c.useProxy;
        settings.proxyFallback = c.proxyFallback;
        settings.tlsFallback = c.tlsFallback;
        configure(2);
        config->proxy.set("proxy.test", 3128, "bob", "pw");
        script.reset();
        TestMessage message(config.get());
        EXPECT_FALSE(message.send());
        EXPECT_EQ(c.modes, attemptModes());
    }
}

TEST_F(MessageFrameTest, TheFirstAttemptThatPassesTheChecksEndsThePass) {
    configure(2);
    config->proxy.set("proxy.test", 3128, "bob", "pw");
    // A status other than 200 fails this attempt alone, so the pass goes on to the system proxy,
    // which gets the second reply.
    script.then(Reply::httpStatus(407));  // the named proxy refuses
    script.then(answer(kOk));
    TestMessage accepted(config.get());
    EXPECT_TRUE(accepted.send());
    EXPECT_EQ((Strings{"tls named+auth", "tls system+auth"}), attemptModes());
    EXPECT_EQ(ZOR_MSG_ACCEPTED, accepted.getStatus());

    // A reply that passes the checks but is refused by the type ends the
    // pass too; under protocol 2 the plain pass follows with the same order.
    script.reset();
    // The TLS attempt uses up the only reply. The plain attempts find the script empty and fail,
    // so all three plain modes show up after the single TLS one.
    script.then(answer({"STATUS:NO"}));
    TestMessage refused(config.get());
    EXPECT_FALSE(refused.send());
    EXPECT_EQ((Strings{"tls named+auth", "plain named+auth", "plain system+auth", "plain direct"}),
              attemptModes());
    // Attempts without a reply do not reach the type's handler, so the count stays at the one
    // refused TLS reply.
    EXPECT_EQ(1, refused.replyCalls);
    EXPECT_EQ(ZOR_MSG_NO_REPLY, refused.getStatus());  // the last attempt had no reply
}

// ---- Status table ----------------------------------------------------------

std::string headersWith(const std::string& serverLine) {
    // The line under test stands between the status line and another header, as in a real block.
    // The length given is fixed and need not fit the body, since the scripted connection hands the
    // body over whole.
    return "HTTP/1.1 200 OK\r\n" + serverLine + "\r\nContent-Length: 9\r\n\r\n";
}

TEST_F(MessageFrameTest, StatusAndHostResultOfEveryReplyKind) {
    struct Case {
        const char* what;
        Responder responder;
        std::function<bool(TestMessage&)> onReply;
        ZORMessageStatus status;
        int hostResult;
    };
    // The return type is spelled out because a lambda that only throws would return void, which
    // does not convert to a function returning bool.
    const auto throws = [](TestMessage&) -> bool { throw std::runtime_error("parser fault"); };
    // Statuses tell apart more than the host codes do: no reply, no server header and a refusal
    // all end as -400. An exception in the reply handling leaves ZOR_MSG_HTTP_OK, the state
    // reached before the verdict, and still gives -400. A 200 reply with an empty body is a
    // refusal, while a body of blank lines is a missing digest.
    const Case cases[] = {
        {"transport failure", [](const Attempt&) { return Reply::connectionError(); }, nullptr,
         ZOR_MSG_NO_REPLY, -400},
        {"HTTP 500", [](const Attempt&) { return Reply::httpStatus(500); }, nullptr,
         ZOR_MSG_HTTP_ERROR, -401},
        {"no status after a failed receive", [](const Attempt&) { return Reply::httpStatus(0); },
         nullptr, ZOR_MSG_HTTP_ERROR, -401},
        {"no line at all", answerText("\r\n \n\t\n"), nullptr, ZOR_MSG_NO_DIGEST, -402},
        {"wrong digest", answerText("****PING\nSTATUS:OK\nAAAA\n"), nullptr, ZOR_MSG_BAD_DIGEST,
         -402},
        {"digest of other lines",
         answerText("STATUS:OK\n" + ZORMessageText::replyDigest({"X"}) + "\n"), nullptr,
         ZOR_MSG_BAD_DIGEST, -402},
        {"no server header", answerWithHeaders(kOk, headersWith("X-Server: ZOR")), nullptr,
         ZOR_MSG_NO_SERVER_HEADER, -400},
        {"server header in lower case", answerWithHeaders(kOk, headersWith("server: zor")), nullptr,
         ZOR_MSG_NO_SERVER_HEADER, -400},
        {"server header with a version", answerWithHeaders(kOk, headersWith("Server: ZOR/2.1")),
         nullptr, ZOR_MSG_NO_SERVER_HEADER, -400},
        {"empty body", [](const Attempt&) { return Reply(); }, nullptr, ZOR_MSG_REFUSED, -400},
        {"VERIFICATIONERROR", answer({"****PING", "STATUS:VERIFICATIONERROR"}), nullptr,
         ZOR_MSG_REFUSED, -400},
        {"refused by the type", answer({"STATUS:NO"}), nullptr, ZOR_MSG_REFUSED, -400},
        {"reply handling throws", answer(kOk), throws, ZOR_MSG_HTTP_OK, -400},
        {"accepted", answer(kOk), nullptr, ZOR_MSG_ACCEPTED, 0},
        {"server header with a trailing blank", answerWithHeaders(kOk, headersWith("Server: ZOR ")),
         nullptr, ZOR_MSG_ACCEPTED, 0},
    };
    // These two protocols have a single pass, and without a proxy that is one attempt, so the
    // final status belongs to the reply under test. Under protocol 2 the plain pass would follow a
    // failed TLS reply and overwrite it.
    for (std::uint32_t protocol : {1u, 3u}) {
        configure(protocol);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", protocol " + std::to_string(protocol));
            script.reset();
            script.then(c.responder);
            TestMessage message(config.get());
            // Where the case gives no handler this is empty, and the default rule applies:
            // "STATUS:OK" accepts.
            message.onReply = c.onReply;
            EXPECT_EQ(c.status == ZOR_MSG_ACCEPTED, message.send());
            EXPECT_EQ(c.status, message.getStatus());
            EXPECT_EQ(c.hostResult, ZORMessageBase::hostResult(message.getStatus()));
            EXPECT_EQ(1u, script.attempts.size());
        }
    }
}

TEST_F(MessageFrameTest, RepliesWithCrLfAndBlankLinesPassOnBothPasses) {
    // The digest is made from the two trimmed lines, while the body carries blank lines, indents
    // and CR LF around them. It can match only if the reader trims and drops blanks before it
    // computes its own.
    const std::string text = "\r\n****PING\r\n\r\n  STATUS:OK \r\n\t\n" +
                             ZORMessageText::replyDigest({"****PING", "STATUS:OK"}) + "\r\n\r\n";
    for (std::uint32_t protocol : {1u, 3u}) {
        SCOPED_TRACE(protocol);
        configure(protocol);
        script.reset();
        script.then(answerText(text));
        TestMessage message(config.get());
        EXPECT_TRUE(message.send());
        EXPECT_EQ((Strings{"****PING", "STATUS:OK"}), message.lines());
    }

    // A reply of the digest line alone is the digest of a single LF.
    script.reset();
    script.then(answerText(ZORCryptoUtil::sha256Base64("\n") + "\n"));
    TestMessage empty(config.get());
    // The default handler would refuse, because no STATUS line is left once the digest line has
    // been taken off.
    empty.onReply = [](TestMessage& m) { return m.lines().empty(); };
    EXPECT_TRUE(empty.send());
}

TEST_F(MessageFrameTest, VerificationErrorAnywhereRefusesButNotWithABlank) {
    configure(3);
    script.then(answer({"****CONFIG", "STATUS:VERIFICATIONERROR", "AUTOSYNCTIMETHRESHOLD:5"}));
    TestMessage inSection(config.get());
    inSection.onReply = [](TestMessage& m) { return m.applyConfigForTest(); };
    // The section would apply cleanly on its own, so the refusal comes from the status line inside
    // it. The handler count of 0 shows that the check runs before the type sees the lines.
    EXPECT_FALSE(inSection.send());
    EXPECT_EQ(ZOR_MSG_REFUSED, inSection.getStatus());
    EXPECT_EQ(0, inSection.replyCalls);
    EXPECT_TRUE(configFileNames().empty());  // nothing applied or saved

    script.reset();
    // The blank belongs to the value, so " VERIFICATIONERROR" is not the reserved word and the
    // reply reaches the handler.
    script.then(answer({"STATUS: VERIFICATIONERROR"}));
    TestMessage withBlank(config.get());
    withBlank.onReply = [](TestMessage&) { return true; };
    EXPECT_TRUE(withBlank.send());
    EXPECT_EQ(1, withBlank.replyCalls);
}

TEST_F(MessageFrameTest, RefusedTlsReplyUnderProtocol2IsSentAgainOverPlainHttp) {
    configure(2);
    // The first reply goes to the TLS attempt, whose refusal ends that pass. The second is then
    // answered to the plain attempt and decides the result.
    script.then(answer({"STATUS:VERIFICATIONERROR"}));
    script.then(answer(kOk));
    TestMessage message(config.get());
    EXPECT_TRUE(message.send());
    EXPECT_EQ((Strings{"tls direct", "plain direct"}), attemptModes());
    // The binary content type shows that the second request went out encrypted and not as a copy
    // of the TLS one.
    EXPECT_TRUE(script.attempts[1].hasHeader(kBinary));
}

// The reply of the second plain attempt is read from where the request's
// encryption ended, not from where the refused first reply left the stream.
TEST_F(MessageFrameTest, ReplyValidOnlyOnTheSecondPlainAttemptIsAccepted) {
    configure(1);
    config->proxy.set("proxy.test", 3128, "", "");
    // The proxy answers with an encrypted reply whose digest is wrong: it
    // passes status, header and decryption and moves the stream on.
    script.then(answerText("****PING\nSTATUS:OK\nnot the digest\n"));
    script.then(answer(kOk));
    TestMessage message(config.get());
    EXPECT_TRUE(message.send());
    EXPECT_EQ((Strings{"plain named", "plain direct"}), attemptModes());
    EXPECT_EQ(ZOR_MSG_ACCEPTED, message.getStatus());
    // Encryption happens once per message and not once per attempt, so both attempts carry the
    // same bytes.
    EXPECT_EQ(script.attempts[0].body, script.attempts[1].body);  // one request, sent twice
}

// ---- Headers and request bytes ---------------------------------------------

TEST_F(MessageFrameTest, ContentTypePerPassAndCleartextOnlyWhenNotEncrypting) {
    configure(2);
    TestMessage message(config.get());
    // The result is of no interest here: with no reply queued both passes fail, and each leaves
    // its recorded attempt behind.
    message.send();
    ASSERT_EQ(2u, script.attempts.size());
    EXPECT_EQ((Strings{kText}), script.attempts[0].headers);
    EXPECT_EQ((Strings{kBinary}), script.attempts[1].headers);

    // Changed after the configuration was created and still in effect for the next message.
    settings.encryptPlainBody = false;
    script.reset();
    TestMessage clear(config.get());
    clear.send();
    ASSERT_EQ(2u, script.attempts.size());
    EXPECT_EQ((Strings{kText}), script.attempts[0].headers);
    EXPECT_EQ((Strings{kText, kCleartext}), script.attempts[1].headers);
    // Equal bodies also mean that no random bytes or IV were added to the plain one.
    EXPECT_EQ(script.attempts[0].body,
              script.attempts[1].body);  // plain text and digest both times

    // The log upload goes out as binary on both passes, through doUpload.
    settings.encryptPlainBody = true;
    script.reset();
    // The type name "upload" alone selects the binary content type, doUpload and the flag for the
    // connection. The last argument leaves out the client id.
    TestMessage upload(config.get(), "upload", false);
    upload.send();
    ASSERT_EQ(2u, script.attempts.size());
    for (const Attempt& a : script.attempts) {
        EXPECT_EQ((Strings{kBinary}), a.headers);
        EXPECT_TRUE(a.upload);
        EXPECT_TRUE(a.isSyncOrUpload);
    }
}

TEST_F(MessageFrameTest, BodyIsTextAndDigestOverTlsAndEncryptedWithItsTrailerOverPlain) {
    configure(2);
    TestMessage message(config.get());
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow:
    // "\x9Fe" would be read as one number too large for a char. The bytes above 0x7F show whether
    // the text is passed on unconverted.
    message.extraLines =
        "****PING\nNAME:Gr\xC3\xBC\xC3\x9F"
        "e\n";
    message.send();
    ASSERT_EQ(2u, script.attempts.size());
    const std::string& tls = script.attempts[0].body;
    const std::string& plain = script.attempts[1].body;

    // A stream belongs to one message on the server's side, so each attempt is decoded by one of
    // its own.
    ServerStream tlsSide;
    const DecodedRequest overTls = tlsSide.decode(script.attempts[0]);
    EXPECT_FALSE(overTls.encrypted);
    EXPECT_TRUE(overTls.digestOk);
    // Nothing stands before, between or after the two parts: the TLS body is exactly the text and
    // its 44-character digest.
    EXPECT_EQ(overTls.text + overTls.digest, tls);
    EXPECT_NE('\n', tls.back());  // the digest stands without a line end
    EXPECT_NE(std::string::npos, overTls.text.find("NAME:Gr\xC3\xBC\xC3\x9F"
                                                   "e\n"));  // byte for byte

    // The encrypted body is longer by the trailer alone, 4 + 16 = 20 bytes. The encryption itself
    // therefore keeps the length of text and digest, without padding.
    EXPECT_EQ(tls.size() + 20, plain.size());
    ServerStream plainSide;
    const DecodedRequest overPlain = plainSide.decode(script.attempts[1]);
    EXPECT_TRUE(overPlain.encrypted);
    EXPECT_TRUE(overPlain.digestOk);
    // Both passes carry the same request, so it is built once and the timestamp cannot differ
    // between them.
    EXPECT_EQ(overTls.text, overPlain.text);
    // The trailer: the 4 random bytes, then the 16 IV bytes.
    EXPECT_EQ(overPlain.randomBytes + overPlain.iv, plain.substr(plain.size() - 20));
    // The section name stands in the clear in the TLS body; finding it here would mean that the
    // text went out unencrypted.
    EXPECT_EQ(std::string::npos, plain.find("REQUESTINFO"));
}

TEST_F(MessageFrameTest, EveryMessageHasAFreshKeyAndIv) {
    configure(1);
    std::vector<DecodedRequest> requests;
    // The message is created inside the loop, since the key material belongs to the message:
    // attempts of one message share it, as the resend test shows. Protocol 1 without a proxy gives
    // one attempt per message.
    for (int i = 0; i < 3; ++i) {
        script.reset();
        TestMessage message(config.get());
        message.send();
        ASSERT_EQ(1u, script.attempts.size());
        ServerStream side;
        requests.push_back(side.decode(script.attempts[0]));
        EXPECT_TRUE(requests.back().digestOk);
    }
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_NE(requests[0].iv, requests[i].iv);
        // The whole 20-byte trailer is compared as well as the IV alone, so that repeated key
        // material would show up.
        EXPECT_NE(requests[0].randomBytes + requests[0].iv,
                  requests[i].randomBytes + requests[i].iv);
    }
}

TEST_F(MessageFrameTest, RequestInfoKeysInOrderWithAndWithoutClientId) {
    // A fixed clock makes the TIMESTAMP line predictable. Just the first number, 1700000000,
    // appears in the text; the 250 does not.
    ZORTimeSpecVO::setClockForTesting([] { return ZORTimeSpecVO(1700000000u, 250u); });
    config->configFile.setClientId("CID42");
    struct Case {
        bool withClientId;
        std::string expected;
    };
    // Leaving out the client id also leaves out CONFIGVERSION; the other keys keep their order.
    // The version is read from the configuration file, so the expected text follows whatever it
    // holds.
    const Case cases[] = {
        {true, "****REQUESTINFO\nTYPE:ping\nPRODUCTID:0123456789\nCLIENTID:CID42\nCONFIGVERSION:" +
                   config->configFile.getConfigVersion() +
                   "\nTIMESTAMP:1700000000\nSDKVERSION:5.4.0.wcc\nAPPNAME:Frame Test\n"},
        {false,
         "****REQUESTINFO\nTYPE:ping\nPRODUCTID:0123456789\nTIMESTAMP:1700000000\n"
         "SDKVERSION:5.4.0.wcc\nAPPNAME:Frame Test\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withClientId);
        EXPECT_EQ(c.expected,
                  ZORMessageBase::buildRequestInfo(config.get(), "ping", c.withClientId));
        script.reset();
        TestMessage message(config.get(), "ping", c.withClientId);
        // With the type's own lines removed, the decoded request must equal the info block alone.
        // This checks the text as sent, besides the direct call above.
        message.extraLines.clear();
        message.send();
        ASSERT_EQ(1u, script.attempts.size());
        ServerStream side;
        EXPECT_EQ(c.expected, side.decode(script.attempts[0]).text);
    }
    // The clock is static and would outlast this test, so it has to be taken off again here.
    ZORTimeSpecVO::setClockForTesting(nullptr);

    // Without a client id in the file both lines stand, with empty values.
    configure(1);
    const std::string text = ZORMessageBase::buildRequestInfo(config.get(), "sync", true);
    EXPECT_NE(std::string::npos, text.find("\nCLIENTID:\nCONFIGVERSION:"));
}

// ---- Stop checks and failures ----------------------------------------------

TEST_F(MessageFrameTest, StopChecksBeforeBuildingBeforeSendingAndBeforeThePlainPass) {
    struct Case {
        std::size_t stopFrom;
        bool built;
        Strings modes;
    };
    // Under protocol 2 without a proxy the monitor is asked three times. With stopFrom 3 the
    // questions before building and before sending are answered false, the TLS attempt goes out,
    // and the third answer keeps the plain pass from starting. With 0 it never says stop and both
    // passes run.
    const Case cases[] = {
        {1, false, {}},
        {2, true, {}},
        {3, true, {"tls direct"}},
        {0, true, {"tls direct", "plain direct"}},
    };
    configure(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopFrom);
        script.reset();
        // The monitor counts its questions by the size of this list, so old entries would shift
        // the point at which it says stop.
        stopMonitor.arguments.clear();
        stopMonitor.stopFrom = c.stopFrom;
        bool built = false;
        TestMessage message(config.get());
        // The assignment yields true, so the hook notes the call and lets the building go on.
        message.onBuild = [&built] { return built = true; };
        EXPECT_FALSE(message.send());
        EXPECT_EQ(c.built, built);
        EXPECT_EQ(c.modes, attemptModes());
        EXPECT_EQ(ZOR_MSG_NO_REPLY, message.getStatus());
        // An ordinary type such as "ping" asks without the deadline flag.
        for (bool untilDeadline : stopMonitor.arguments)
            EXPECT_FALSE(untilDeadline);
    }

    // A sync asks with the deadline flag, and hands it to its connections.
    script.reset();
    stopMonitor.arguments.clear();
    stopMonitor.stopFrom = 0;
    TestMessage sync(config.get(), "sync");
    sync.send();
    // One entry per question, the same three as above, so the flag must be passed at each check
    // and not just at the first.
    EXPECT_EQ((std::vector<bool>{true, true, true}), stopMonitor.arguments);
    for (const Attempt& a : script.attempts)
        EXPECT_TRUE(a.isSyncOrUpload);
}

TEST_F(MessageFrameTest, BuildFailureAndExceptionsAtEveryLevelEndInFalse) {
    configure(2);
    config->proxy.set("proxy.test", 3128, "", "");

    TestMessage notBuilt(config.get());
    notBuilt.onBuild = [] { return false; };
    EXPECT_FALSE(notBuilt.send());
    // A request that was not built opens no connection at all; the script would have recorded even
    // a failed creation.
    EXPECT_TRUE(script.attempts.empty());

    TestMessage buildThrows(config.get());
    buildThrows.onBuild = []() -> bool { throw std::runtime_error("no memory"); };
    EXPECT_FALSE(buildThrows.send());
    EXPECT_TRUE(script.attempts.empty());
    // The exception is caught inside send(), and the status stays as it was before any attempt.
    EXPECT_EQ(ZOR_MSG_NO_REPLY, buildThrows.getStatus());

    // Faults of one attempt fail that attempt only; the next mode follows.
    struct Case {
        const char* what;
        Fault fault;
    };
    // Each of these strikes before the body is sent, so the queued reply is not used up by the
    // faulty attempt and is still there for the next one.
    const Case cases[] = {
        {"no connection", Fault::CreateReturnsNull},
        {"creation throws", Fault::CreateThrows},
        {"a header is refused", Fault::AddHeaderThrows},
        {"the proxy is refused", Fault::SetProxyThrows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script.reset();
        // Index 0 is the named proxy attempt, the first under this configuration. With the default
        // index -1 the direct attempt would fail as well.
        script.injectFault(c.fault, 0);
        script.then(answer(kOk));
        TestMessage message(config.get());
        EXPECT_TRUE(message.send());
        ASSERT_EQ(2u, script.attempts.size());  // the named attempt, then the direct one
        EXPECT_FALSE(script.attempts[0].sent);
        EXPECT_EQ("tls direct", script.attempts[1].mode());
        EXPECT_EQ(ZOR_MSG_ACCEPTED, message.getStatus());
    }

    // A reply handler that throws ends the pass (no other proxy mode), and
    // protocol 2 still goes on to the plain pass.
    script.reset();
    // One reply for each pass: the first is spent on the handler that throws.
    script.then(answer(kOk));
    script.then(answer(kOk));
    TestMessage throwsOnce(config.get());
    throwsOnce.onReply = [](TestMessage& m) -> bool {
        // The counter is raised before the handler is called, so 1 means the first reply.
        if (m.replyCalls == 1)
            throw std::runtime_error("parser fault");
        return true;
    };
    EXPECT_TRUE(throwsOnce.send());
    // Had the exception counted as a failure of the attempt only, "tls direct" would stand second
    // here.
    EXPECT_EQ((Strings{"tls named", "plain named"}), attemptModes());
}

TEST_F(MessageFrameTest, BodyTooLargeForTheCipherEndsBeforeThePlainPass) {
    // Protocol 1 has just the plain pass, the one that encrypts, so a refusal by the cipher leaves
    // nothing to send.
    configure(1);
    class HugeBody : public TestMessage {
    public:
        using TestMessage::TestMessage;
        // The claimed length, 0x100000000, is one more than an unsigned 32-bit number can hold,
        // while the buffer has a single byte. Cutting it to 32 bits would give 0 and hide the
        // problem, so the length has to be checked at its full width.
        bool finalizeBody() override {
            // A length the cipher refuses, with no bytes behind it: the frame
            // must give up before touching them.
            setBody(std::unique_ptr<unsigned char[]>(new unsigned char[1]), 0x100000000ull);
            return true;
        }
    };
    settings.useDigest = false;
    script.reset();
    HugeBody huge(config.get());
    EXPECT_FALSE(huge.send());
    // Not even a connection was created, so the refusal comes ahead of the first attempt and the
    // status keeps its starting value.
    EXPECT_TRUE(script.attempts.empty());
    EXPECT_EQ(ZOR_MSG_NO_REPLY, huge.getStatus());
}

}  // namespace
}  // namespace ZORTest
