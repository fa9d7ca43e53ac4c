// The HTTP connection over WinHTTP: one POST per object, in one of four
// proxy modes (a named proxy with or without Basic credentials, the system's
// proxy configuration with credentials, no proxy), with cookies and
// redirects off and the time-outs of the settings block.
//
// WinHTTP runs in its asynchronous mode: the connection's thread hands each
// step to WinHTTP and waits for its completion in short slices, asking the
// stop monitor between two slices and watching the reply deadline of the
// settings. So a stop, or a server that trickles its reply, ends the
// exchange within a slice: a blocked synchronous call would run on for as
// long as bytes keep coming (and, under Wine, closing its handles from
// another thread does not end it). To the caller doPost still returns only
// once the exchange has ended.
//
// This class is created only by ZORHTTPConnection::create; nothing else in
// the library names it. Thread contract: that of ZORHTTPConnectionBase; in
// addition WinHTTP calls back on threads of its own, into the exchange
// record that the connection shares with it (see the .cpp file).
#ifndef ZOR_COMM_HTTP_ZORHTTPCONNECTIONWINDOWS_H
#define ZOR_COMM_HTTP_ZORHTTPCONNECTIONWINDOWS_H

#include <cstdint>
#include <string>

#include "comm/http/ZORHTTPConnectionBase.h"
#include "foundation/ZORUniqueHandle.h"

class ZORHTTPConnectionWindows : public ZORHTTPConnectionBase {
public:
    ZORHTTPConnectionWindows(const std::string& url, bool useTls, const std::string& name,
                             ZORStopMonitor* stopMonitor, const ZORSDKSettings* settings,
                             bool isSyncOrUpload);
    // Closes the request, then the connection, then the session handle (the
    // members below are declared in the reverse order).
    ~ZORHTTPConnectionWindows() override;

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: while not 0, creating the events of a connection
    // fails with this error code (as when the process has no handles left).
    static void setEventCreationFailureForTesting(std::uint32_t error);
#endif

protected:
    void performRequest(const unsigned char* data, std::size_t length) override;
    AttemptResult sendAndReceive(const unsigned char* data, std::size_t length,
                                 std::uint32_t& errorCode) override;
    bool isResendCode(std::uint32_t errorCode) const override;

private:
    struct Exchange;

    void InitializeConnection();
    void InitializeConnectionNamedAuthenticatingProxy();
    void InitializeConnectionNamedNonAuthenticatingProxy();
    void InitializeConnectionUnnamedAuthenticatingProxy();
    void InitializeConnectionNoProxy();
    // WinHttpOpen with the access type and proxy name, then WinHttpConnect;
    // variant names the mode in the error texts.
    void openSession(const char* variant, DWORD accessType, const std::wstring& proxyName);
    // Fails with the text directly followed by GetLastError() in unsigned
    // decimal: how every failed WinHTTP call is reported.
    [[noreturn]] void failLastError(const std::string& text);
    // The exchange record and the status callback on the request handle.
    void attachExchange();
    void SetRequestOptions();
    void ReadResponse();
    // The body of a 200 reply; refuses one longer than the settings allow.
    // Past the reply deadline it ends with what arrived.
    std::unique_ptr<unsigned char[]> ReadResponseBody(std::uint32_t& length);

    // How one step handed to WinHTTP ended.
    enum class StepOutcome {
        Completed,       // with the status expected
        NotStarted,      // the call that hands it over failed
        DeadlinePassed,  // the reply deadline passed first (the request is closed)
        Failed           // it completed with another status (an error)
    };
    // Hands WinHTTP one step (start() makes the call) and waits for it; for
    // every outcome but Completed errorCode gets the call's last error,
    // WinHTTP's time-out code or the step's error. A stop closes the request
    // and throws "ConnectionError.".
    template <typename Start>
    StepOutcome runStep(Start&& start, DWORD expectedStatus, std::uint32_t& errorCode);
    // The reply deadline of the settings, in ms.
    std::uint64_t replyMs() const;
    // Waits for the completion of the step just handed to WinHTTP. False
    // when the reply deadline passed first (the request is then closed); a
    // stop closes the request and throws "ConnectionError.".
    bool awaitCompletion();
    // Closes the request handle, which cancels what WinHTTP still does for
    // it, and waits a little for WinHTTP's last callback on it.
    void closeRequest();

    // Declared session first so that the request closes first.
    ZORWinHttpHandle m_session;
    ZORWinHttpHandle m_connection;
    ZORWinHttpHandle m_request;
    // Shared with WinHTTP's callbacks: reference-counted, freed by the last
    // of the two to let go of it.
    Exchange* m_exchange;
    // Tick count (ms) at which reading the reply gives up; 0 before the
    // first send.
    std::uint64_t m_replyDeadline;
    // Tick count (ms) at which a wait next asks the stop monitor.
    std::uint64_t m_nextStopAsk;
};

#endif
