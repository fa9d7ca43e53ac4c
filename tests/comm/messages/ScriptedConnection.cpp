/*
 * Records what each opened connection is given and plays queued responders back as the server's
 * answers. The factory appends an Attempt to the shared Script and hands the new connection just
 * its index, through which headers, proxy and body are written into that entry. A post or upload
 * takes the front responder, calls it with the recorded attempt and turns the Reply into state,
 * status, headers and body. A test therefore resets the script, queues responders or a fault,
 * sends, and reads the attempts afterwards.
 */
#include "ScriptedConnection.h"

#include <memory>
#include <stdexcept>

#include "comm/http/ZORHTTPConnection.h"
#include "foundation/ZORException.h"

namespace ZORTest {

std::string Attempt::mode() const {
    std::string proxy = "direct";
    // An empty host with the proxy set means the system proxy with credentials: setProxy("", 0,
    // "bob", "pw") reads "system+auth". A user without a password was recorded as empty, so such a
    // named proxy reads "named".
    if (proxySet) {
        if (!proxyHost.empty())
            proxy = proxyUser.empty() ? "named" : "named+auth";
        else
            proxy = "system+auth";
    }
    return std::string(useTls ? "tls " : "plain ") + proxy;
}

bool Attempt::hasHeader(const std::string& line) const {
    for (const std::string& h : headers)
        if (h == line)
            return true;
    return false;
}

Reply Reply::connectionError() {
    Reply r;
    r.fail = true;
    return r;
}

Reply Reply::httpStatus(std::uint32_t status) {
    Reply r;
    r.status = status;
    r.headers.clear();
    return r;
}

Script& Script::instance() {
    static Script script;
    return script;
}

void Script::reset() {
    attempts.clear();
    responders.clear();
    fault = Fault::None;
    faultIndex = -1;
}

void Script::then(Responder responder) {
    responders.push_back(std::move(responder));
}

void Script::then(const Reply& reply) {
    // The lambda holds its own copy of the reply, so the caller may pass a temporary.
    responders.push_back([reply](const Attempt&) { return reply; });
}

void Script::injectFault(Fault f, int attemptIndex) {
    fault = f;
    faultIndex = attemptIndex;
}

namespace {

// Follows the connection's contract: one request per object, calls in idle
// state only, failures as ZORNetworkException "Connection '<name>' ...".
class ScriptedConnection : public ZORHTTPConnection {
public:
    explicit ScriptedConnection(std::size_t index) : index(index) {}

    int getState() const override { return state; }

    void addHeader(const std::string& line) override {
        requireIdle("addHeader");
        if (Script::instance().faultAt(Fault::AddHeaderThrows, index))
            fail("BUG - scripted");
        if (line.empty())
            fail("BUG - adding empty header");
        attempt().headers.push_back(line);
    }

    void setProxy(const std::string& host, std::uint16_t port, const std::string& user,
                  const std::string& password) override {
        requireIdle("setProxy");
        if (Script::instance().faultAt(Fault::SetProxyThrows, index))
            fail("BUG - scripted");
        Attempt& a = attempt();
        a.proxySet = true;
        a.proxyHost = host;
        a.proxyPort = port;
        // Credentials count as a pair: with either one empty, both are recorded as empty, and
        // mode() leaves out "+auth".
        const bool both = !user.empty() && !password.empty();
        a.proxyUser = both ? user : "";
        a.proxyPassword = both ? password : "";
    }

    void doPost(const unsigned char* data, std::size_t length) override {
        perform("doPost", data, length, false);
    }
    void doUpload(const unsigned char* data, std::size_t length) override {
        perform("doUpload", data, length, true);
    }

    std::uint32_t getStatusCode() const override { return status; }

    const unsigned char* getResponseBody(std::uint32_t* length) const override {
        if (length != nullptr)
            *length = static_cast<std::uint32_t>(body.size());
        return body.empty() ? nullptr : reinterpret_cast<const unsigned char*>(body.data());
    }

    const std::string& getResponseHeaders() const override { return headers; }

private:
    // Looked up by index each time, because a later create() can reallocate the vector and would
    // leave a stored reference dangling.
    Attempt& attempt() { return Script::instance().attempts.at(index); }

    [[noreturn]] void fail(const std::string& text) {
        // The error state is set before the throw, so a further call on this object fails in
        // requireIdle.
        state = ZOR_HTTP_ERROR;
        throw ZORNetworkException("Connection '" + attempt().name + "' " + text);
    }

    void requireIdle(const std::string& operation) {
        if (state != ZOR_HTTP_IDLE)
            fail("BUG - " + operation + " called in illegal state = " + std::to_string(state));
    }

    void perform(const char* operation, const unsigned char* data, std::size_t length,
                 bool upload) {
        requireIdle(operation);
        Attempt& a = attempt();
        a.sent = true;
        a.upload = upload;
        a.body.assign(reinterpret_cast<const char*>(data), data == nullptr ? 0 : length);
        Script& script = Script::instance();
        Reply reply = Reply::connectionError();
        if (!script.responders.empty()) {
            // Moved out and popped before the call, so the responder is used up even if it throws.
            Responder next = std::move(script.responders.front());
            script.responders.pop_front();
            reply = next(a);
        }
        // A failure throws here, before the status is assigned, so getStatusCode() stays 0.
        if (reply.fail)
            fail("ConnectionError.");
        state = ZOR_HTTP_FINISHED;
        status = reply.status;
        // For other statuses the connection is finished too, but headers and body stay empty
        // whatever the reply held.
        if (status == 200) {
            headers = reply.headers;
            body = reply.body;
        }
    }

    const std::size_t index;
    int state = ZOR_HTTP_IDLE;
    std::uint32_t status = 0;
    std::string headers;
    std::string body;
};

}  // namespace
}  // namespace ZORTest

// The real factory lives alone in its own file of the library; this test
// program's definition takes its place at link time.
ZORHTTPConnection* ZORHTTPConnection::create(const std::string& url, bool useTls,
                                             const std::string& name, ZORStopMonitor* stopMonitor,
                                             const ZORSDKSettings* settings, bool isSyncOrUpload) {
    using namespace ZORTest;
    Script& script = Script::instance();
    Attempt a;
    a.url = url;
    a.useTls = useTls;
    a.name = name;
    a.stopMonitor = stopMonitor;
    a.settings = settings;
    a.isSyncOrUpload = isSyncOrUpload;
    // Recorded before the creation faults are looked at, so a connection that was never created
    // still counts as an attempt, with sent false.
    script.attempts.push_back(a);
    const std::size_t index = script.attempts.size() - 1;
    if (script.faultAt(Fault::CreateReturnsNull, index))
        return nullptr;
    if (script.faultAt(Fault::CreateThrows, index))
        throw std::runtime_error("out of handles");
    return new ScriptedConnection(index);
}
