// What every HTTP connection shares, whatever carries the request: the
// request data, the proxy data, the reply storage and the state checks.
// A platform class derives from it and supplies performRequest().
//
// Thread contract: as for ZORHTTPConnection, one thread creates, uses and
// deletes a connection; nothing here takes a lock. The only outside call is
// the stop monitor's isStopRequested (which takes the SDK state lock itself).
#ifndef ZOR_COMM_HTTP_ZORHTTPCONNECTIONBASE_H
#define ZOR_COMM_HTTP_ZORHTTPCONNECTIONBASE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "comm/http/ZORHTTPConnection.h"

class ZORHTTPConnectionBase : public ZORHTTPConnection {
public:
    ZORHTTPConnectionBase(const std::string& url, bool useTls, const std::string& name,
                          ZORStopMonitor* stopMonitor, const ZORSDKSettings* settings,
                          bool isSyncOrUpload);
    ~ZORHTTPConnectionBase() override;
    ZORHTTPConnectionBase(const ZORHTTPConnectionBase&) = delete;
    ZORHTTPConnectionBase& operator=(const ZORHTTPConnectionBase&) = delete;

    int getState() const override;
    void addHeader(const std::string& line) override;
    void setProxy(const std::string& host, std::uint16_t port, const std::string& user,
                  const std::string& password) override;
    void doPost(const unsigned char* data, std::size_t length) override;
    void doUpload(const unsigned char* data, std::size_t length) override;
    std::uint32_t getStatusCode() const override;
    const unsigned char* getResponseBody(std::uint32_t* length) const override;
    const std::string& getResponseHeaders() const override;

    // Replaces the stored certificate list (kept, not read). Idle state only.
    virtual void setCerts(const std::vector<std::string>& certificates);
    // Status 0, no body, no raw headers.
    virtual void reset();

    // "Connection '<name>' <text>": the message of every failure.
    static std::string errorText(const std::string& name, const std::string& text);

protected:
    // The platform's request with the given body; returns when the exchange
    // ended, throws ZORNetworkException (state -9) on failure.
    virtual void performRequest(const unsigned char* data, std::size_t length) = 0;

    // What one send attempt of the resend loop gave.
    enum class AttemptResult {
        Replied,       // sent and a reply received (and read)
        SendFailed,    // the request did not go out
        ReceiveFailed  // it went out, but no reply came
    };
    // One send attempt: sends, receives and reads the reply. errorCode is the
    // platform's code of a failed send or receive.
    virtual AttemptResult sendAndReceive(const unsigned char* data, std::size_t length,
                                         std::uint32_t& errorCode) = 0;
    // True when the platform asks for the same request to be sent again
    // after a failed attempt with this code.
    virtual bool isResendCode(std::uint32_t errorCode) const = 0;

    // The send loop: before every attempt the stop monitor is asked (a stop
    // throws "ConnectionError."); an attempt that failed with a resend code
    // is repeated, at most settings->connectionResendLimit times per
    // connection. A final send failure throws "ConnectionError."; a final
    // receive failure ends normally with status 0 (state finished).
    void runSendLoop(const unsigned char* data, std::size_t length);
    // The stop check before an attempt; throws "ConnectionError." on a stop.
    void shouldContinue();
    // The same question without the throw: whether the stop monitor asks
    // this request to give up now.
    bool isStopRequested() const;

    // Sets state -9 and throws ZORNetworkException with errorText(name, text).
    [[noreturn]] void fail(const std::string& text);
    // The same with the platform's code appended in unsigned decimal.
    [[noreturn]] void failWithCode(const std::string& text, std::uint32_t code);

    // Stores a reply; the body may be empty (null).
    void storeReply(std::uint32_t statusCode, const std::string& rawHeaders,
                    std::unique_ptr<unsigned char[]> body, std::uint32_t bodyLength);

    const std::string m_url;
    const bool m_useTls;
    const std::string m_name;
    ZORStopMonitor* const m_stopMonitor;
    const ZORSDKSettings* const m_settings;
    const bool m_isSyncOrUpload;
    int m_state;
    std::string m_host;
    std::uint16_t m_port;
    std::string m_path;
    bool m_isUpload;
    std::vector<std::string> m_headers;
    std::vector<std::string> m_certificates;
    std::string m_proxyHost;
    std::uint16_t m_proxyPort;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::uint32_t m_statusCode;
    std::string m_rawHeaders;
    std::unique_ptr<unsigned char[]> m_body;
    std::uint32_t m_bodyLength;
    // Resends done so far on this connection (bounded by the settings).
    std::uint32_t m_resends;

private:
    void checkIdle(const char* operation);
    void request(const unsigned char* data, std::size_t length);
};

#endif
