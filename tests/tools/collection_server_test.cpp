// The collection server as the other test programs use it: started from a
// Wine program, spoken to by hand over WinHTTP, scripted and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/ZORAesCfb8.h"
#include "foundation/ZORCryptoUtil.h"
#include "foundation/ZORStringUtil.h"
#include "support/ZORCollectionServer.h"

namespace {

using ZORTest::CollectionServer;
using ZORTest::HttpReply;
using ZORTest::Record;

// Ends with LF so that the digest appended by postCleartext stands on a line of its own.
const std::string TESTCONN_TEXT =
    "****REQUESTINFO\nTYPE:testconn\nPRODUCTID:1234567890\nTIMESTAMP:1700000000\n"
    "SDKVERSION:5.0.0\nAPPNAME:ServerTest\n";

// Cuts at LF, trims blanks and CRs at both ends and drops lines with nothing left: " A \r\n\nB"
// gives "A" and "B". The last line needs no LF.
std::vector<std::string> splitTrimmedLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t a = line.find_first_not_of(" \t\r");
        size_t b = line.find_last_not_of(" \t\r");
        if (a != std::string::npos)
            lines.push_back(line.substr(a, b - a + 1));
        start = end + 1;
    }
    return lines;
}

// A reply's lines without the digest; fails the test when the digest is wrong.
std::vector<std::string> verifiedLines(const std::string& text) {
    std::vector<std::string> lines = splitTrimmedLines(text);
    if (lines.empty()) {
        ADD_FAILURE() << "empty reply";
        return lines;
    }
    // The digest is the last line and covers all lines before it, each ended by one LF. The text
    // is rebuilt from the trimmed lines, so CRs or extra blanks in the reply do not count.
    std::string digest = lines.back();
    lines.pop_back();
    std::string joined;
    for (const std::string& l : lines)
        joined += l + "\n";
    EXPECT_EQ(ZORCryptoUtil::sha256Base64(joined), digest);
    return lines;
}

// The leading CRLF ties the match to the start of a header line, so the word inside another
// header's value is not counted.
size_t serverHeaderCount(const HttpReply& reply) {
    size_t count = 0;
    for (size_t p = reply.rawHeaders.find("\r\nServer:"); p != std::string::npos;
         p = reply.rawHeaders.find("\r\nServer:", p + 1))
        ++count;
    return count;
}

// Gives each test its own server object, with scripts and records cleared before the test body
// runs.
class CollectionServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.reset(new CollectionServer());
        server_->reset();
    }
    // Signs the text the way verifiedLines checks a reply: the Base64 SHA-256 of everything before
    // it, added as the last line.
    HttpReply postCleartext(const std::string& text) {
        return server_->post("/req1", text + ZORCryptoUtil::sha256Base64(text),
                             {"Content-Type: text/plain", "Content-Cleartext: true"});
    }
    std::unique_ptr<CollectionServer> server_;
};

// Checks both sides of one exchange: the reply as the client sees it and the record the server
// kept of the request.
TEST_F(CollectionServerTest, AnswersAHandMadeCleartextRequestWithAVerifiableReply) {
    HttpReply reply = postCleartext(TESTCONN_TEXT);
    ASSERT_EQ(200u, reply.status) << reply.error;
    EXPECT_TRUE(reply.hasHeaderLine("Server: ZOR")) << reply.rawHeaders;
    // hasHeaderLine would also pass with a second Server header beside the expected one, so the
    // count is checked too.
    EXPECT_EQ(1u, serverHeaderCount(reply)) << reply.rawHeaders;
    EXPECT_EQ(std::vector<std::string>{"STATUS:OK"}, verifiedLines(reply.body));

    std::vector<Record> records = server_->records();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("testconn", records[0].type);
    EXPECT_TRUE(records[0].cleartext);
    EXPECT_FALSE(records[0].encrypted);
    EXPECT_TRUE(records[0].digestOk);
    EXPECT_EQ("1234567890", records[0].field("PRODUCTID"));
    EXPECT_EQ("ServerTest", records[0].field("APPNAME"));
    EXPECT_EQ(200, records[0].replyStatus);
}

TEST_F(CollectionServerTest, AScriptIsConsumedOnceThenTheDefaultReplyReturns) {
    // Both scripts are for the same request type and are used in the order given, one per request.
    server_->script(R"({"type": "testconn", "fault": "http500"})");
    server_->script(R"({"type": "testconn", "reply": {"status": "URLMISMATCH"}})");

    EXPECT_EQ(500u, postCleartext(TESTCONN_TEXT).status);
    HttpReply second = postCleartext(TESTCONN_TEXT);
    EXPECT_EQ(std::vector<std::string>{"STATUS:URLMISMATCH"}, verifiedLines(second.body));
    HttpReply third = postCleartext(TESTCONN_TEXT);
    EXPECT_EQ(std::vector<std::string>{"STATUS:OK"}, verifiedLines(third.body));

    std::vector<Record> records = server_->records();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("http500", records[0].fault);
    EXPECT_EQ(500, records[0].replyStatus);
    EXPECT_EQ("", records[1].fault);
    // The digest line is taken from the record itself, so this checks the status line and that
    // exactly two lines were sent, not the digest's value.
    EXPECT_EQ((std::vector<std::string>{"STATUS:URLMISMATCH", records[1].replyLines.back()}),
              records[1].replyLines);

    server_->reset();
    EXPECT_TRUE(server_->records().empty());
}

// The library's own key preparation and cipher against the server: the
// request decrypts there, the reply continues the same stream here.
TEST_F(CollectionServerTest, AnEncryptedRequestDecryptsAndItsReplyContinuesTheStream) {
    unsigned int keyLength = 0;
    std::unique_ptr<unsigned char[]> hostKey(
        ZORStringUtil::hexToBytes(ZORTest::DEFAULT_MESSAGE_KEY_HEX, keyLength));
    // messageKey and iv are 16 bytes as well; a default key of another length must stop the test
    // before it is used.
    ASSERT_EQ(16u, keyLength);
    unsigned char messageKey[16], random[4], iv[16];
    ASSERT_TRUE(ZORCryptoUtil::prepareMessageKey(hostKey.get(), messageKey, random, iv));
    // One cipher object serves both directions. Its state after encrypting the request is where
    // decrypting the reply begins, so a fresh init or another call in between would garble the
    // reply.
    ZORAesCfb8 cipher;
    ASSERT_TRUE(cipher.init(messageKey, iv));

    std::string text =
        "****REQUESTINFO\nTYPE:msgcheck\nPRODUCTID:1234567890\nCLIENTID:ZC1\n"
        "CONFIGVERSION:\nTIMESTAMP:1700000000\nSDKVERSION:5.0.0\nAPPNAME:Srv\n"
        "****REQUESTDATA\nMSGTYPE:2\n";
    // The digest is made over the plain text and then encrypted together with it.
    std::string plain = text + ZORCryptoUtil::sha256Base64(text);
    unsigned char* encrypted = nullptr;
    unsigned int n = cipher.encrypt(reinterpret_cast<const unsigned char*>(plain.data()),
                                    static_cast<unsigned int>(plain.size()), &encrypted);
    // CFB with 8-bit feedback works byte by byte without padding, so the output is as long as the
    // input.
    ASSERT_EQ(plain.size(), n);
    std::unique_ptr<unsigned char[]> owned(encrypted);
    // The body is the encrypted text, then the 4 random bytes, then the 16 bytes of the iv. The
    // last two go unencrypted, since the server needs them before it can decrypt.
    std::string body(reinterpret_cast<char*>(encrypted), n);
    body.append(reinterpret_cast<char*>(random), 4);
    body.append(reinterpret_cast<char*>(iv), 16);

    server_->script(R"({"type": "msgcheck", "reply": {"count": 1, "msgtype": 2,
                        "message": "hello"}})");
    HttpReply reply = server_->post("/req1", body, {"Content-Type: application/octet-stream"});
    ASSERT_EQ(200u, reply.status) << reply.error;
    std::string replyText;
    // Must be the first use of the cipher after the request was encrypted, and must cover the
    // whole body in one go from its first byte.
    ASSERT_EQ(reply.body.size(),
              cipher.decryptToString(reinterpret_cast<const unsigned char*>(reply.body.data()),
                                     static_cast<unsigned int>(reply.body.size()), replyText));
    // The scripted names differ from those on the wire: count, msgtype and message arrive as
    // COUNT, TYPE and MESSAGE.
    EXPECT_EQ((std::vector<std::string>{"COUNT:1", "TYPE:2", "MESSAGE:hello"}),
              verifiedLines(replyText));

    std::vector<Record> records = server_->records();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].encrypted);
    EXPECT_EQ(ZORTest::DEFAULT_MESSAGE_KEY_HEX, records[0].keyHex);
    EXPECT_EQ("msgcheck", records[0].type);
    EXPECT_EQ("2", records[0].field("MSGTYPE"));
    // The 20 are the 4 random bytes and the 16 of the iv behind the encrypted text.
    EXPECT_EQ(plain.size() + 20, static_cast<size_t>(records[0].bodyLength));
}

// Uses its own server instead of the fixture, because the test ends the server itself before the
// object goes out of scope.
TEST(CollectionServerLifetime, ShutdownEndsTheServerAndRemovesItsReadyFile) {
    CollectionServer server;
    EXPECT_EQ("127.0.0.1:" + std::to_string(server.plainPort()), server.plainAddress());
    // TLS is checked only when the environment names a directory for it, so the test also passes
    // on a machine without one.
    if (!ZORTest::environmentValue("ZOR_TEST_TLS_DIR").empty()) {
        ASSERT_TRUE(server.hasTls());
        EXPECT_EQ("localhost:" + std::to_string(server.tlsPort()), server.tlsAddress());
    }
    std::string ready = server.workDir() + "/ready.json";
    // With a timeout of 0 the file has to be there already: the constructor returns only once the
    // server is ready.
    ASSERT_TRUE(ZORTest::waitForFile(ready, 0));
    server.shutdown();
    // Again no waiting time, so shutdown itself must not return before the file is gone.
    EXPECT_TRUE(ZORTest::waitForFileGone(ready, 0));
    // Any status but 200 will do, since a request to an ended server has no reply to take one
    // from.
    EXPECT_NE(200u, server.post("/control/records", "", {}, false, 2000).status);
}

}  // namespace
