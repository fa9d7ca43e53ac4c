/*
 * Keeps the state, request settings and stored reply of one connection, and turns failures into
 * ZORNetworkException. Headers, proxy and certificates are accepted only while the connection is
 * idle; doPost or doUpload then passes the body through request to performRequest. runSendLoop
 * repeats sendAndReceive while a resend is asked for and allowed, asking the stop monitor before
 * each attempt. The state is not set back to idle here, so an object serves one exchange.
 */
#include "comm/http/ZORHTTPConnectionBase.h"

#include "core/config/ZORSDKSettings.h"
#include "core/sdk/ZORStopMonitor.h"
#include "foundation/ZORException.h"
#include "foundation/ZORStringUtil.h"

ZORHTTPConnectionBase::ZORHTTPConnectionBase(const std::string& url, bool useTls,
                                             const std::string& name, ZORStopMonitor* stopMonitor,
                                             const ZORSDKSettings* settings, bool isSyncOrUpload)
    : m_url(url),
      m_useTls(useTls),
      m_name(name),
      m_stopMonitor(stopMonitor),
      m_settings(settings),
      m_isSyncOrUpload(isSyncOrUpload),
      m_state(ZOR_HTTP_IDLE),
      m_port(0),
      m_isUpload(false),
      m_proxyPort(0),
      m_statusCode(0),
      m_bodyLength(0),
      m_resends(0) {}

ZORHTTPConnectionBase::~ZORHTTPConnectionBase() {}

std::string ZORHTTPConnectionBase::errorText(const std::string& name, const std::string& text) {
    std::string out;
    // The 14 covers the fixed characters: 12 for "Connection '" and 2 for "' ".
    out.reserve(name.size() + text.size() + 14);
    out += "Connection '";
    out += name;
    out += "' ";
    out += text;
    return out;
}

// Never returns: callers such as addHeader rely on the throw to skip the code after it. The state
// is set first, so whoever catches the exception already sees the error state.
void ZORHTTPConnectionBase::fail(const std::string& text) {
    m_state = ZOR_HTTP_ERROR;
    throw ZORNetworkException(errorText(m_name, text));
}

// The code is appended without a separator, so the text must bring its own.
void ZORHTTPConnectionBase::failWithCode(const std::string& text, std::uint32_t code) {
    fail(text + ZORStringUtil::toString(static_cast<unsigned int>(code)));
}

// Misuse also ends the connection: addHeader after a finished exchange reports state 9, and since
// fail then sets the error state, the next such call reports -9.
void ZORHTTPConnectionBase::checkIdle(const char* operation) {
    if (m_state != ZOR_HTTP_IDLE) {
        const int state = m_state;
        fail(std::string("BUG - ") + operation +
             " called in illegal state = " + ZORStringUtil::toString(state));
    }
}

int ZORHTTPConnectionBase::getState() const {
    return m_state;
}

void ZORHTTPConnectionBase::addHeader(const std::string& line) {
    checkIdle("addHeader");
    if (line.empty())
        fail("BUG - adding empty header");
    m_headers.push_back(line);
}

void ZORHTTPConnectionBase::setProxy(const std::string& host, std::uint16_t port,
                                     const std::string& user, const std::string& password) {
    checkIdle("setProxy");
    m_proxyHost = host;
    m_proxyPort = port;
    // Half a pair counts as none, and also clears credentials set by an earlier call.
    if (!user.empty() && !password.empty()) {
        m_proxyUser = user;
        m_proxyPassword = password;
    } else {
        m_proxyUser.clear();
        m_proxyPassword.clear();
    }
}

void ZORHTTPConnectionBase::setCerts(const std::vector<std::string>& certificates) {
    checkIdle("setCerts");
    m_certificates = certificates;
}

void ZORHTTPConnectionBase::doPost(const unsigned char* data, std::size_t length) {
    checkIdle("doPost");
    m_isUpload = false;
    request(data, length);
}

void ZORHTTPConnectionBase::doUpload(const unsigned char* data, std::size_t length) {
    checkIdle("doUpload");
    // request passes on only the data and length, so this flag must be set before it to tell an
    // upload from a post.
    m_isUpload = true;
    request(data, length);
}

void ZORHTTPConnectionBase::request(const unsigned char* data, std::size_t length) {
    try {
        performRequest(data, length);
    } catch (...) {
        // Whatever escapes the request leaves the connection unusable.
        m_state = ZOR_HTTP_ERROR;
        throw;
    }
}

std::uint32_t ZORHTTPConnectionBase::getStatusCode() const {
    return m_statusCode;
}

const unsigned char* ZORHTTPConnectionBase::getResponseBody(std::uint32_t* length) const {
    if (length != nullptr)
        *length = m_bodyLength;
    return m_body.get();
}

const std::string& ZORHTTPConnectionBase::getResponseHeaders() const {
    return m_rawHeaders;
}

// Drops the reply only; the state and the resend count stay as they are.
void ZORHTTPConnectionBase::reset() {
    m_statusCode = 0;
    m_body.reset();
    m_bodyLength = 0;
    m_rawHeaders.clear();
}

void ZORHTTPConnectionBase::storeReply(std::uint32_t statusCode, const std::string& rawHeaders,
                                       std::unique_ptr<unsigned char[]> body,
                                       std::uint32_t bodyLength) {
    m_statusCode = statusCode;
    m_rawHeaders = rawHeaders;
    m_body = std::move(body);
    // A null body forces the length to 0, so a nonzero length always comes with a usable pointer.
    m_bodyLength = m_body ? bodyLength : 0;
}

bool ZORHTTPConnectionBase::isStopRequested() const {
    // Without a monitor, no stop is ever reported.
    return m_stopMonitor != nullptr && m_stopMonitor->isStopRequested(m_isSyncOrUpload);
}

void ZORHTTPConnectionBase::shouldContinue() {
    if (isStopRequested())
        fail("ConnectionError.");
}

void ZORHTTPConnectionBase::runSendLoop(const unsigned char* data, std::size_t length) {
    bool failed = false;
    for (;;) {
        shouldContinue();
        m_state = ZOR_HTTP_SENDING;
        // Cleared for each attempt, so a code from the previous one cannot trigger another resend.
        std::uint32_t code = 0;
        const AttemptResult result = sendAndReceive(data, length, code);
        if (result == AttemptResult::Replied) {
            failed = false;
            break;
        }
        // Only the last attempt counts. A result that is neither a reply nor a failed send leaves
        // this false, so the loop ends as finished without throwing.
        failed = result == AttemptResult::SendFailed;
        m_state = ZOR_HTTP_ERROR;
        // The platform may ask for the request to go out again; a server
        // that keeps asking must not hold the calling thread forever.
        if (!isResendCode(code) || m_resends >= m_settings->connectionResendLimit)
            break;
        // With a limit of 2, at most three attempts go out; with 0, just one.
        ++m_resends;
    }
    if (failed)
        fail("ConnectionError.");
    m_state = ZOR_HTTP_FINISHED;
}
