// The HTTP connection that one transmission attempt of a protocol message
// talks to: one POST, its reply status, raw header block and body.
//
// A connection object serves a single attempt and belongs to the thread of
// its message; it takes no lock. Failures are thrown as ZORNetworkException
// whose message reads "Connection '<name>' <text>".
#ifndef ZOR_COMM_HTTP_ZORHTTPCONNECTION_H
#define ZOR_COMM_HTTP_ZORHTTPCONNECTION_H

#include <cstddef>
#include <cstdint>
#include <string>

class ZORStopMonitor;
struct ZORSDKSettings;

// The states of a connection.
enum ZORHTTPConnectionState {
    ZOR_HTTP_IDLE = 0,      // created; the only state that accepts a request
    ZOR_HTTP_SENDING = 2,   // a send attempt is under way
    ZOR_HTTP_SENT = 6,      // the request went out; the reply is awaited or read
    ZOR_HTTP_FINISHED = 9,  // the exchange ended, with or without a reply
    ZOR_HTTP_ERROR = -9     // an operation failed or was misused
};

class ZORHTTPConnection {
public:
    // A new connection owned by the caller: state idle, empty reply, nothing
    // opened yet. url is host[:port][/path] without a scheme; name is the
    // message type, used in error texts; the stop monitor is asked before
    // every send attempt (with isSyncOrUpload as its argument).
    static ZORHTTPConnection* create(const std::string& url, bool useTls, const std::string& name,
                                     ZORStopMonitor* stopMonitor, const ZORSDKSettings* settings,
                                     bool isSyncOrUpload);

    virtual ~ZORHTTPConnection() = default;

    virtual int getState() const = 0;
    // One header line without its line end. Idle state only; not empty.
    virtual void addHeader(const std::string& line) = 0;
    // A named proxy (host and port) and/or Basic proxy credentials (kept only
    // when both user and password are set). Idle state only.
    virtual void setProxy(const std::string& host, std::uint16_t port, const std::string& user,
                          const std::string& password) = 0;
    // Performs the request with the given body and returns when the exchange
    // ended; a failed receive leaves the status 0. Idle state only; throws
    // ZORNetworkException on failure.
    virtual void doPost(const unsigned char* data, std::size_t length) = 0;
    virtual void doUpload(const unsigned char* data, std::size_t length) = 0;
    // The reply's HTTP status; 0 when none was read.
    virtual std::uint32_t getStatusCode() const = 0;
    // The reply body (owned by the connection) and its length; with length 0
    // the pointer is not to be used. Read only for status 200.
    virtual const unsigned char* getResponseBody(std::uint32_t* length) const = 0;
    // The raw header block of a 200 reply: the status line and every header
    // line, each ending in CR LF, then an empty line; empty otherwise.
    virtual const std::string& getResponseHeaders() const = 0;
};

#endif
