// The HTTP connection over WinHTTP: one synchronous POST per object, in one
// of four proxy modes (a named proxy with or without Basic credentials, the
// system's proxy configuration with credentials, no proxy), with cookies and
// redirects off and the time-outs of the settings block.
//
// This class is created only by ZORHTTPConnection::create; nothing else in
// the library names it. Thread contract: that of ZORHTTPConnectionBase.
#ifndef ZOR_COMM_HTTP_ZORHTTPCONNECTIONWINDOWS_H
#define ZOR_COMM_HTTP_ZORHTTPCONNECTIONWINDOWS_H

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

protected:
    void performRequest(const unsigned char* data, std::size_t length) override;
    AttemptResult sendAndReceive(const unsigned char* data, std::size_t length,
                                 std::uint32_t& errorCode) override;
    bool isResendCode(std::uint32_t errorCode) const override;

private:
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
    void SetRequestOptions();
    void ReadResponse();
    // The body of a 200 reply; refuses one longer than the settings allow.
    std::unique_ptr<unsigned char[]> ReadResponseBody(std::uint32_t& length);

    // Declared session first so that the request closes first.
    ZORWinHttpHandle m_session;
    ZORWinHttpHandle m_connection;
    ZORWinHttpHandle m_request;
    std::wstring m_headerBlock;
};

#endif
