// A scripted stand-in for the HTTP connection: this test program defines
// ZORHTTPConnection::create itself, so every connection the message frame
// opens records what it was given and answers from the script.
#ifndef ZOR_TESTS_COMM_MESSAGES_SCRIPTEDCONNECTION_H
#define ZOR_TESTS_COMM_MESSAGES_SCRIPTEDCONNECTION_H

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class ZORStopMonitor;
struct ZORSDKSettings;

namespace ZORTest {

// One transmission attempt as the connection saw it.
struct Attempt {
    std::string url;
    bool useTls = false;
    std::string name;
    ZORStopMonitor* stopMonitor = nullptr;
    const ZORSDKSettings* settings = nullptr;
    bool isSyncOrUpload = false;
    std::vector<std::string> headers;
    bool proxySet = false;
    std::string proxyHost;
    std::uint16_t proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    bool sent = false;
    bool upload = false;
    std::string body;

    // "tls" or "plain", then the proxy mode: "direct", "named",
    // "named+auth" or "system+auth".
    std::string mode() const;
    bool hasHeader(const std::string& line) const;
};

// What the server answers to one attempt.
struct Reply {
    std::uint32_t status = 200;
    std::string headers = "HTTP/1.1 200 OK\r\nServer: ZOR\r\nContent-Length: 1\r\n\r\n";
    std::string body;
    // Throw the connection's "ConnectionError." failure instead.
    bool fail = false;

    static Reply connectionError();
    static Reply httpStatus(std::uint32_t status);
};

using Responder = std::function<Reply(const Attempt&)>;

// Where the scripted connection throws or fails on purpose.
enum class Fault { None, CreateReturnsNull, CreateThrows, AddHeaderThrows, SetProxyThrows };

// The process-wide script; each test resets it.
class Script {
public:
    static Script& instance();

    void reset();
    // Answers the next attempt; attempts beyond the script fail with
    // "ConnectionError.".
    void then(Responder responder);
    void then(const Reply& reply);
    // The fault applies to the attempt with the given index (0-based),
    // or to every attempt with index -1.
    void injectFault(Fault fault, int attemptIndex = -1);

    std::vector<Attempt> attempts;
    std::deque<Responder> responders;
    Fault fault = Fault::None;
    int faultIndex = -1;

    bool faultAt(Fault f, std::size_t index) const {
        return fault == f && (faultIndex < 0 || static_cast<std::size_t>(faultIndex) == index);
    }
};

}  // namespace ZORTest

#endif
