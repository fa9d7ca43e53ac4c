#include "comm/http/ZORHTTPConnectionWindows.h"

#include <cstring>
#include <limits>
#include <vector>

#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORStringUtil.h"

namespace {

// WinHTTP asks for the same request to be sent again.
const std::uint32_t kResendRequestCode = ERROR_WINHTTP_RESEND_REQUEST;  // 12032

std::wstring wide(const std::string& text) {
    return ZORStringUtil::toWide(text);
}

}  // namespace

ZORHTTPConnectionWindows::ZORHTTPConnectionWindows(const std::string& url, bool useTls,
                                                   const std::string& name,
                                                   ZORStopMonitor* stopMonitor,
                                                   const ZORSDKSettings* settings,
                                                   bool isSyncOrUpload)
    : ZORHTTPConnectionBase(url, useTls, name, stopMonitor, settings, isSyncOrUpload) {}

ZORHTTPConnectionWindows::~ZORHTTPConnectionWindows() {
    // Explicit, so that the order does not hang on the declaration alone.
    m_request.reset();
    m_connection.reset();
    m_session.reset();
}

bool ZORHTTPConnectionWindows::isResendCode(std::uint32_t errorCode) const {
    return errorCode == kResendRequestCode;
}

// The one place that turns a failed WinHTTP call into its error text: the
// text, directly followed by the last error in unsigned decimal.
void ZORHTTPConnectionWindows::failLastError(const std::string& text) {
    const DWORD code = ::GetLastError();
    failWithCode(text, static_cast<std::uint32_t>(code));
}

void ZORHTTPConnectionWindows::performRequest(const unsigned char* data, std::size_t length) {
    reset();
    // WinHTTP takes the body length as a 32-bit count; a longer body would
    // go out cut short.
    if (length > std::numeric_limits<DWORD>::max()) {
        fail("Request body refused: more than 4294967295 bytes.");
    }
    InitializeConnection();

    m_headerBlock.clear();
    for (const std::string& line : m_headers) {
        m_headerBlock += wide(line);
        m_headerBlock += L"\r\n";
    }

    const std::wstring path = wide(m_path);
    m_request.reset(::WinHttpOpenRequest(m_connection.get(), L"POST", path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         m_useTls ? WINHTTP_FLAG_SECURE : 0));
    if (!m_request)
        failLastError("WinHttpOpenRequest failed with ");

    if (!m_proxyUser.empty() && !m_proxyPassword.empty()) {
        const std::wstring user = wide(m_proxyUser);
        const std::wstring password = wide(m_proxyPassword);
        // Without the credentials the proxy answers 407, which the reply
        // check turns into a failed attempt; so the result is not needed.
        ::WinHttpSetCredentials(m_request.get(), WINHTTP_AUTH_TARGET_PROXY,
                                WINHTTP_AUTH_SCHEME_BASIC, user.c_str(), password.c_str(), nullptr);
    }

    SetRequestOptions();
    runSendLoop(data, length);
}

void ZORHTTPConnectionWindows::InitializeConnection() {
    std::string host;
    unsigned short port = 0;
    std::string path;
    if (!ZORStringUtil::parseUrl(m_url, m_useTls ? 443 : 80, host, port, path)) {
        fail("Failed to parse URL '" + m_url + "'.");
    }
    m_host = host;
    m_port = port;
    m_path = path;

    const bool hasCredentials = !m_proxyUser.empty() && !m_proxyPassword.empty();
    if (!m_proxyHost.empty() && hasCredentials) {
        InitializeConnectionNamedAuthenticatingProxy();
    } else if (!m_proxyHost.empty() && m_proxyUser.empty() && m_proxyPassword.empty()) {
        InitializeConnectionNamedNonAuthenticatingProxy();
    } else if (m_proxyHost.empty() && hasCredentials) {
        InitializeConnectionUnnamedAuthenticatingProxy();
    } else {
        InitializeConnectionNoProxy();
    }
}

void ZORHTTPConnectionWindows::InitializeConnectionNamedAuthenticatingProxy() {
    openSession(
        "InitializeConnectionNamedAuthenticatingProxy", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        wide(m_proxyHost + ":" + ZORStringUtil::toString(static_cast<unsigned int>(m_proxyPort))));
}

void ZORHTTPConnectionWindows::InitializeConnectionNamedNonAuthenticatingProxy() {
    openSession(
        "InitializeConnectionNamedNonAuthenticatingProxy", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
        wide(m_proxyHost + ":" + ZORStringUtil::toString(static_cast<unsigned int>(m_proxyPort))));
}

void ZORHTTPConnectionWindows::InitializeConnectionUnnamedAuthenticatingProxy() {
    openSession("InitializeConnectionUnnamedAuthenticatingProxy", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                std::wstring());
}

void ZORHTTPConnectionWindows::InitializeConnectionNoProxy() {
    openSession("InitializeConnectionNoProxy", WINHTTP_ACCESS_TYPE_NO_PROXY, std::wstring());
}

void ZORHTTPConnectionWindows::openSession(const char* variant, DWORD accessType,
                                           const std::wstring& proxyName) {
    const std::string prefix = std::string(variant) + ":  ";
    m_session.reset(::WinHttpOpen(nullptr, accessType,
                                  proxyName.empty() ? WINHTTP_NO_PROXY_NAME : proxyName.c_str(),
                                  WINHTTP_NO_PROXY_BYPASS, 0));
    if (!m_session)
        failLastError(prefix + "WinHttpOpen failed with ");

    const std::wstring host = wide(m_host);
    m_connection.reset(::WinHttpConnect(m_session.get(), host.c_str(), m_port, 0));
    if (!m_connection) {
        const DWORD code = ::GetLastError();
        m_session.reset();
        failWithCode(prefix + "WinHttpConnect failed with ", static_cast<std::uint32_t>(code));
    }
}

void ZORHTTPConnectionWindows::SetRequestOptions() {
    struct Option {
        DWORD option;
        DWORD value;
        const char* failure;
    };
    const DWORD receiveMs = m_settings->receiveTimeoutSeconds * 1000u;
    const Option options[] = {
        {WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES,
         "Error setting option to disable cookies: "},
        {WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS,
         "Error setting option to disable redirects: "},
        {WINHTTP_OPTION_CONNECT_RETRIES, m_settings->connectRetries,
         "Error setting option connect retries: "},
        {WINHTTP_OPTION_RESOLVE_TIMEOUT, m_settings->resolveTimeoutSeconds * 1000u,
         "Error setting option resolve timeout: "},
        {WINHTTP_OPTION_CONNECT_TIMEOUT, m_settings->connectTimeoutSeconds * 1000u,
         "Error setting option connect timeout: "},
        {WINHTTP_OPTION_SEND_TIMEOUT, m_settings->sendTimeoutSeconds * 1000u,
         "Error setting option send timeout: "},
        {WINHTTP_OPTION_RECEIVE_TIMEOUT, receiveMs, "Error setting option receive timeout: "},
        {WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, receiveMs,
         "Error setting option receive response timeout: "},
    };
    for (const Option& o : options) {
        DWORD value = o.value;
        if (!::WinHttpSetOption(m_request.get(), o.option, &value, sizeof(value))) {
            failLastError(o.failure);
        }
    }
}

ZORHTTPConnectionBase::AttemptResult ZORHTTPConnectionWindows::sendAndReceive(
    const unsigned char* data, std::size_t length, std::uint32_t& errorCode) {
    const wchar_t* headers =
        m_headerBlock.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : m_headerBlock.c_str();
    const DWORD headersLength = m_headerBlock.empty() ? 0 : static_cast<DWORD>(-1);
    const DWORD count = static_cast<DWORD>(length);
    if (!::WinHttpSendRequest(m_request.get(), headers, headersLength,
                              const_cast<unsigned char*>(data), count, count, 0)) {
        errorCode = static_cast<std::uint32_t>(::GetLastError());
        return AttemptResult::SendFailed;
    }
    m_state = ZOR_HTTP_SENT;
    if (!::WinHttpReceiveResponse(m_request.get(), nullptr)) {
        errorCode = static_cast<std::uint32_t>(::GetLastError());
        return AttemptResult::ReceiveFailed;
    }
    ReadResponse();
    return AttemptResult::Replied;
}

void ZORHTTPConnectionWindows::ReadResponse() {
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!::WinHttpQueryHeaders(
            m_request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return;
    }
    if (status != 200) {
        storeReply(status, std::string(), nullptr, 0);
        return;
    }

    std::string rawHeaders;
    DWORD headerBytes = 0;
    if (!::WinHttpQueryHeaders(m_request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                               WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &headerBytes,
                               WINHTTP_NO_HEADER_INDEX)) {
        if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            std::vector<wchar_t> buffer(headerBytes / sizeof(wchar_t) + 1, L'\0');
            if (!::WinHttpQueryHeaders(m_request.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                       WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &headerBytes,
                                       WINHTTP_NO_HEADER_INDEX)) {
                storeReply(status, std::string(), nullptr, 0);
                return;
            }
            rawHeaders =
                ZORStringUtil::toNarrow(std::wstring(buffer.data(), headerBytes / sizeof(wchar_t)));
        }
    }

    std::uint32_t bodyLength = 0;
    std::unique_ptr<unsigned char[]> body = ReadResponseBody(bodyLength);
    storeReply(status, rawHeaders, std::move(body), bodyLength);
    m_state = ZOR_HTTP_FINISHED;
}

std::unique_ptr<unsigned char[]> ZORHTTPConnectionWindows::ReadResponseBody(std::uint32_t& length) {
    const std::uint32_t limit = m_settings->maxReplyBodyBytes;
    std::vector<unsigned char> collected;
    collected.reserve(1024);
    for (;;) {
        DWORD available = 0;
        if (!::WinHttpQueryDataAvailable(m_request.get(), &available) || available == 0)
            break;
        // The body is held in memory: a server must not make it unbounded.
        if (available > limit - collected.size()) {
            fail("Reply body refused: more than " +
                 ZORStringUtil::toString(static_cast<unsigned int>(limit)) + " bytes.");
        }
        std::vector<unsigned char> chunk(static_cast<std::size_t>(available) + 1, 0);
        DWORD read = 0;
        if (!::WinHttpReadData(m_request.get(), chunk.data(), available, &read))
            break;
        collected.insert(collected.end(), chunk.begin(), chunk.begin() + read);
    }
    length = static_cast<std::uint32_t>(collected.size());
    if (collected.empty())
        return nullptr;
    std::unique_ptr<unsigned char[]> body(new unsigned char[collected.size()]);
    std::memcpy(body.get(), collected.data(), collected.size());
    return body;
}
