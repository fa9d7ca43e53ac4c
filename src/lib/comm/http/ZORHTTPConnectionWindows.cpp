#include "comm/http/ZORHTTPConnectionWindows.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <vector>

#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORStringUtil.h"

namespace {

// WinHTTP asks for the same request to be sent again.
const std::uint32_t kResendRequestCode = ERROR_WINHTTP_RESEND_REQUEST;  // 12032
// What a reply deadline that passed counts as: WinHTTP's own time-out.
const std::uint32_t kTimeoutCode = ERROR_WINHTTP_TIMEOUT;  // 12002

// A waiting connection first asks the stop monitor once its exchange has
// taken this long (ms) ...
const std::uint64_t kFirstStopAskMs = 1000;
// ... and then this often (ms). An exchange that goes quickly has been asked
// just once, before its attempt.
const std::uint64_t kStopAskMs = 200;
// How long closing the request waits for WinHTTP's last callback (ms).
const DWORD kCloseWaitMs = 250;

std::wstring wide(const std::string& text) {
    return ZORStringUtil::toWide(text);
}

#ifdef ZOR_TESTING
std::atomic<DWORD> g_eventCreationError(0);
#endif

// An unnamed, unsignalled event; null with the last error set on failure.
HANDLE createEvent(BOOL manualReset) {
#ifdef ZOR_TESTING
    const DWORD error = g_eventCreationError.load();
    if (error != 0) {
        ::SetLastError(error);
        return nullptr;
    }
#endif
    return ::CreateEventW(nullptr, manualReset, FALSE, nullptr);
}

}  // namespace

// What the connection shares with WinHTTP's status callback. The connection
// hands WinHTTP one step at a time and waits on `completed`; the callback,
// on whatever thread WinHTTP chooses (often the caller's own, inside the
// call), writes the step's outcome and then sets the event, so the waiter
// reads the fields only after the event. No step is handed over before the
// previous one completed, and none after a wait gave up: a late completion
// can therefore not be taken for the next one.
//
// The request body and the read buffer live here, not in the connection:
// WinHTTP may still read or write them after the connection gave up on a
// step, until its last callback for the request handle (HANDLE_CLOSING).
// Two references: the connection's, and WinHTTP's from the moment the
// callback is installed until that last callback.
struct ZORHTTPConnectionWindows::Exchange {
    Exchange();

    std::atomic<long> references{1};
    ZORKernelHandle completed;
    ZORKernelHandle closed;
    // The error of the event creation that failed, read at its failure; 0
    // when both events were made.
    DWORD createError = 0;
    bool callbackInstalled = false;
    // Tick count (ms) at which WinHTTP said the request was sent; 0 before.
    std::atomic<std::uint64_t> sentAt{0};
    // The last completed step: its status, a count (bytes available or
    // read), and for an error WinHTTP's error code.
    DWORD status = 0;
    DWORD count = 0;
    DWORD error = 0;
    std::vector<unsigned char> requestBody;
    std::wstring headerBlock;
    std::vector<unsigned char> readBuffer;

    void release() {
        if (references.fetch_sub(1) == 1)
            delete this;
    }
    void complete(DWORD status_, DWORD count_, DWORD error_) {
        status = status_;
        count = count_;
        error = error_;
        ::SetEvent(completed.get());
    }

    static void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                  DWORD length);
};

ZORHTTPConnectionWindows::Exchange::Exchange() {
    completed.reset(createEvent(FALSE));
    if (!completed) {
        createError = ::GetLastError();
        return;
    }
    closed.reset(createEvent(TRUE));
    if (!closed)
        createError = ::GetLastError();
}

void CALLBACK ZORHTTPConnectionWindows::Exchange::onStatus(HINTERNET, DWORD_PTR context,
                                                           DWORD status, LPVOID info,
                                                           DWORD length) {
    Exchange* exchange = reinterpret_cast<Exchange*>(context);
    if (exchange == nullptr)
        return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_REQUEST_SENT: {
        std::uint64_t none = 0;
        exchange->sentAt.compare_exchange_strong(none, ::GetTickCount64());
        break;
    }
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
        exchange->complete(status, 0, 0);
        break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        exchange->complete(status, info != nullptr ? *static_cast<DWORD*>(info) : 0, 0);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
        exchange->complete(status, length, 0);
        break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        const WINHTTP_ASYNC_RESULT* result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
        exchange->complete(status, 0, result != nullptr ? result->dwError : 0);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        // WinHTTP's last word on the request: its reference goes.
        ::SetEvent(exchange->closed.get());
        exchange->release();
        break;
    default:
        break;
    }
}

ZORHTTPConnectionWindows::ZORHTTPConnectionWindows(const std::string& url, bool useTls,
                                                   const std::string& name,
                                                   ZORStopMonitor* stopMonitor,
                                                   const ZORSDKSettings* settings,
                                                   bool isSyncOrUpload)
    : ZORHTTPConnectionBase(url, useTls, name, stopMonitor, settings, isSyncOrUpload),
      m_exchange(new Exchange),
      m_replyDeadline(0),
      m_nextStopAsk(0) {}

ZORHTTPConnectionWindows::~ZORHTTPConnectionWindows() {
    // Explicit, so that the order does not hang on the declaration alone.
    closeRequest();
    m_connection.reset();
    m_session.reset();
    m_exchange->release();
}

void ZORHTTPConnectionWindows::closeRequest() {
    if (!m_request)
        return;
    m_request.reset();
    if (!m_exchange->callbackInstalled)
        return;
    // WinHTTP answers a close at once when nothing is under way. Otherwise
    // its last callback comes once the step in progress gave up, which under
    // Wine may take as long as the server keeps sending: the exchange record
    // then outlives the connection, and the library stays loaded for good,
    // so that the callback never runs in an unloaded module.
    if (::WaitForSingleObject(m_exchange->closed.get(), kCloseWaitMs) != WAIT_OBJECT_0) {
        HMODULE self = nullptr;
        ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                             reinterpret_cast<LPCWSTR>(&Exchange::onStatus), &self);
    }
}

#ifdef ZOR_TESTING
void ZORHTTPConnectionWindows::setEventCreationFailureForTesting(std::uint32_t error) {
    g_eventCreationError.store(static_cast<DWORD>(error));
}
#endif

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
    if (!m_exchange->completed || !m_exchange->closed)
        failWithCode("CreateEvent failed with ",
                     static_cast<std::uint32_t>(m_exchange->createError));
    InitializeConnection();

    std::wstring& headerBlock = m_exchange->headerBlock;
    headerBlock.clear();
    for (const std::string& line : m_headers) {
        headerBlock += wide(line);
        headerBlock += L"\r\n";
    }
    // WinHTTP reads the body while the send is under way, and maybe after
    // this connection gave up on it: the exchange record keeps a copy.
    m_exchange->requestBody.assign(data, data + length);

    const std::wstring path = wide(m_path);
    m_request.reset(::WinHttpOpenRequest(m_connection.get(), L"POST", path.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         m_useTls ? WINHTTP_FLAG_SECURE : 0));
    if (!m_request)
        failLastError("WinHttpOpenRequest failed with ");
    attachExchange();

    if (!m_proxyUser.empty() && !m_proxyPassword.empty()) {
        const std::wstring user = wide(m_proxyUser);
        const std::wstring password = wide(m_proxyPassword);
        // Without the credentials the proxy answers 407, which the reply
        // check turns into a failed attempt; so the result is not needed.
        ::WinHttpSetCredentials(m_request.get(), WINHTTP_AUTH_TARGET_PROXY,
                                WINHTTP_AUTH_SCHEME_BASIC, user.c_str(), password.c_str(), nullptr);
    }

    SetRequestOptions();
    runSendLoop(m_exchange->requestBody.data(), length);
}

void ZORHTTPConnectionWindows::attachExchange() {
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(m_exchange);
    if (!::WinHttpSetOption(m_request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context,
                            sizeof(context)))
        failLastError("Error setting option context value: ");
    const WINHTTP_STATUS_CALLBACK previous = ::WinHttpSetStatusCallback(
        m_request.get(), &Exchange::onStatus,
        WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
            WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
        0);
    if (previous == WINHTTP_INVALID_STATUS_CALLBACK)
        failLastError("WinHttpSetStatusCallback failed with ");
    ++m_exchange->references;
    m_exchange->callbackInstalled = true;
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
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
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

template <typename Start>
ZORHTTPConnectionWindows::StepOutcome ZORHTTPConnectionWindows::runStep(Start&& start,
                                                                        DWORD expectedStatus,
                                                                        std::uint32_t& errorCode) {
    if (!start()) {
        errorCode = static_cast<std::uint32_t>(::GetLastError());
        return StepOutcome::NotStarted;
    }
    if (!awaitCompletion()) {
        errorCode = kTimeoutCode;
        return StepOutcome::DeadlinePassed;
    }
    if (m_exchange->status != expectedStatus) {
        errorCode = m_exchange->error;
        return StepOutcome::Failed;
    }
    return StepOutcome::Completed;
}

ZORHTTPConnectionBase::AttemptResult ZORHTTPConnectionWindows::sendAndReceive(
    const unsigned char* data, std::size_t length, std::uint32_t& errorCode) {
    const std::wstring& headerBlock = m_exchange->headerBlock;
    const wchar_t* headers =
        headerBlock.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headerBlock.c_str();
    const DWORD headersLength = headerBlock.empty() ? 0 : static_cast<DWORD>(-1);
    const DWORD count = static_cast<DWORD>(length);

    // The reply deadline runs from the end of the send: when WinHTTP reports
    // the request sent (Wine completes the send step itself only with the
    // reply's head), at the latest once the send's own time-outs have run
    // out. The first send of the connection sets the bound that its resends
    // share.
    if (m_replyDeadline == 0) {
        const std::uint64_t sendStart = ::GetTickCount64();
        m_replyDeadline = sendStart + std::uint64_t(m_settings->attemptBoundSeconds()) * 1000u;
        m_nextStopAsk = sendStart + kFirstStopAskMs;
    }

    const StepOutcome sent = runStep(
        [&] {
            return ::WinHttpSendRequest(m_request.get(), headers, headersLength,
                                        const_cast<unsigned char*>(data), count, count,
                                        reinterpret_cast<DWORD_PTR>(m_exchange));
        },
        WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, errorCode);
    // A reply deadline that passed during the send counts as a receive that
    // failed: the request may have gone out.
    if (sent == StepOutcome::DeadlinePassed)
        return AttemptResult::ReceiveFailed;
    if (sent != StepOutcome::Completed)
        return AttemptResult::SendFailed;
    std::uint64_t none = 0;
    m_exchange->sentAt.compare_exchange_strong(none, ::GetTickCount64());

    m_state = ZOR_HTTP_SENT;
    if (runStep([&] { return ::WinHttpReceiveResponse(m_request.get(), nullptr); },
                WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, errorCode) != StepOutcome::Completed)
        return AttemptResult::ReceiveFailed;
    ReadResponse();
    return AttemptResult::Replied;
}

std::uint64_t ZORHTTPConnectionWindows::replyMs() const {
    return std::uint64_t(m_settings->replyDeadlineSeconds) * 1000u;
}

bool ZORHTTPConnectionWindows::awaitCompletion() {
    for (;;) {
        const std::uint64_t now = ::GetTickCount64();
        const std::uint64_t sentAt = m_exchange->sentAt.load();
        if (sentAt != 0)
            m_replyDeadline = std::min(m_replyDeadline, sentAt + replyMs());
        if (now >= m_replyDeadline)
            break;
        if (now >= m_nextStopAsk) {
            if (isStopRequested()) {
                closeRequest();
                fail("ConnectionError.");
            }
            m_nextStopAsk = now + kStopAskMs;
        }
        const std::uint64_t wake = std::min(m_replyDeadline, m_nextStopAsk);
        const DWORD waited =
            ::WaitForSingleObject(m_exchange->completed.get(), static_cast<DWORD>(wake - now));
        if (waited == WAIT_OBJECT_0)
            return true;
        if (waited != WAIT_TIMEOUT)
            break;
    }
    closeRequest();
    return false;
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
    // A step that fails ends the body with what arrived.
    std::uint32_t ignored = 0;
    for (;;) {
        if (runStep([&] { return ::WinHttpQueryDataAvailable(m_request.get(), nullptr); },
                    WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE, ignored) != StepOutcome::Completed)
            break;
        const DWORD available = m_exchange->count;
        if (available == 0)
            break;
        // The body is held in memory: a server must not make it unbounded.
        if (available > limit - collected.size()) {
            fail("Reply body refused: more than " +
                 ZORStringUtil::toString(static_cast<unsigned int>(limit)) + " bytes.");
        }
        std::vector<unsigned char>& chunk = m_exchange->readBuffer;
        chunk.assign(static_cast<std::size_t>(available) + 1, 0);
        if (runStep(
                [&] {
                    return ::WinHttpReadData(m_request.get(), chunk.data(), available, nullptr);
                },
                WINHTTP_CALLBACK_STATUS_READ_COMPLETE, ignored) != StepOutcome::Completed)
            break;
        const DWORD read = std::min(m_exchange->count, available);
        collected.insert(collected.end(), chunk.begin(), chunk.begin() + read);
    }
    length = static_cast<std::uint32_t>(collected.size());
    if (collected.empty())
        return nullptr;
    std::unique_ptr<unsigned char[]> body(new unsigned char[collected.size()]);
    std::memcpy(body.get(), collected.data(), collected.size());
    return body;
}
