// The collection server of tools/collection-server/, run for one test.
//
//   ZORTest::CollectionServer server;                 // started, ready
//   server.script(R"({"type": "sync", "fault": "http500"})");
//   ... point the library at server.plainAddress() or server.tlsAddress() ...
//   std::vector<ZORTest::Record> seen = server.records();
//
// Each object starts its own server process (python3, a Unix program) on free
// loopback ports and stops it when destroyed; a server left behind by a
// crashed test ends by itself after its maximum lifetime. TLS is served when
// ZOR_TEST_TLS_DIR names a directory with server.pem and server.key (the test
// CA's, for the DNS name "localhost"). Control calls throw std::runtime_error
// when the server cannot be reached or refuses the call.
#ifndef ZOR_TESTS_SUPPORT_ZORCOLLECTIONSERVER_H
#define ZOR_TESTS_SUPPORT_ZORCOLLECTIONSERVER_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/ZORHostProcess.h"
#include "support/ZORTestJson.h"

namespace ZORTest {

// The message key the server knows when it is given none.
extern const char* const DEFAULT_MESSAGE_KEY_HEX;  // "000102030405060708090A0B0C0D0E0F"

// One log line of a decoded upload.
struct UploadEvent {
    std::string timestamp;
    std::string session;
    std::string code;                 // "0021", ...
    std::vector<std::string> fields;  // the fields after the code, unescaped
    std::string line;                 // the line as it was uploaded
};

// One request as the server saw it (GET /control/records).
struct Record {
    long long seq = 0;
    std::string type;  // "newreg", "sync", "upload", ...; "" when not decoded
    std::string path;
    bool tls = false;
    bool encrypted = false;
    bool cleartext = false;
    std::string contentType;
    std::map<std::string, std::string> headers;
    long long bodyLength = 0;
    std::string keyHex;  // the host key that decrypted it ("" when none did)
    std::string randomHex;
    std::string ivHex;
    bool digestOk = false;
    std::vector<std::string> lines;                     // request text lines, digest left out
    std::map<std::string, std::string> fields;          // KEY -> value of its first line
    std::vector<std::vector<std::string>> uploadFiles;  // uploads: lines of each file
    std::vector<UploadEvent> uploadEvents;
    std::string fault;                    // the scripted fault applied, "" for none
    int replyStatus = 0;                  // 0 when no reply went out (close, hang)
    std::vector<std::string> replyLines;  // the reply's lines, digest line included
    std::string error;                    // why the request could not be decoded, "" when it could

    // The value of a request key ("" when absent).
    std::string field(const std::string& key) const;
};

// A raw HTTP exchange with the server (for tests that speak the protocol by
// hand, and for the control calls).
struct HttpReply {
    unsigned status = 0;     // 0: no reply (connection failed or dropped)
    std::string rawHeaders;  // the header block as received, CR LF separated
    std::string body;
    std::string error;                                  // the WinHTTP failure, "" when a reply came
    bool hasHeaderLine(const std::string& line) const;  // an exact header line
};

struct CollectionServerOptions {
    std::vector<std::string> keys;  // host keys (32 hex digits); empty: the default key
    bool tls = true;                // serve TLS when ZOR_TEST_TLS_DIR has the files
    bool plainOnTlsPort = false;    // the TLS port answers plain HTTP too
    unsigned maxLifetimeSeconds = 600;
    unsigned startTimeoutMs = 20000;
};

class CollectionServer {
public:
    CollectionServer();
    explicit CollectionServer(const std::vector<std::string>& keys);
    explicit CollectionServer(const CollectionServerOptions& options);
    ~CollectionServer();
    CollectionServer(const CollectionServer&) = delete;
    CollectionServer& operator=(const CollectionServer&) = delete;

    std::string plainAddress() const;  // "127.0.0.1:P"
    std::string tlsAddress() const;    // "localhost:Q", "" without TLS
    unsigned plainPort() const { return plainPort_; }
    unsigned tlsPort() const { return tlsPort_; }
    bool hasTls() const { return tlsPort_ != 0; }
    long pid() const { return pid_; }
    // The directory of the server's ready file, log and records (Unix path).
    const std::string& workDir() const { return dir_->unixPath(); }

    // Control API: a script object (or array of them), a defaults object.
    void script(const std::string& json);
    void defaults(const std::string& json);
    void reset();
    std::vector<Record> records();
    // The records' JSON as the server sent it.
    std::string recordsJson();
    // Asks the server to exit and waits (bounded) until it has.
    void shutdown();

    // POSTs a body to a path of the plain (or TLS) port, without a proxy.
    HttpReply post(const std::string& path, const std::string& body,
                   const std::vector<std::string>& headers = {}, bool tls = false,
                   unsigned timeoutMs = 10000);

private:
    void start(const CollectionServerOptions& options);
    std::string control(const std::string& path, const std::string& json);

    std::unique_ptr<UnixTempDir> dir_;
    unsigned plainPort_ = 0;
    unsigned tlsPort_ = 0;
    long pid_ = 0;
    bool stopped_ = false;
};

// The records of one message type, in arrival order.
std::vector<Record> ofType(const std::vector<Record>& records, const std::string& type);

// The section header lines ("****" and a name) of a request, in order.
std::vector<std::string> sectionsOf(const Record& record);

// Parses the records JSON of the server (throws std::runtime_error on bad JSON).
std::vector<Record> parseRecords(const std::string& json);

}  // namespace ZORTest

#endif
