// A real HTTP proxy for the tests: Debian's tinyproxy on a free
// loopback port, with or without Basic credentials, started as a Unix
// process from the Wine test and stopped by its pid.
#ifndef ZOR_TESTS_SUPPORT_ZORTINYPROXY_H
#define ZOR_TESTS_SUPPORT_ZORTINYPROXY_H

#include <cstdint>
#include <memory>
#include <string>

#include "support/ZORHostProcess.h"

namespace ZORTest {

// A loopback TCP port that nothing listened on a moment ago.
std::uint16_t freeLoopbackPort();

// True once something accepts connections on 127.0.0.1:port, polled for at
// most timeoutMs milliseconds.
bool waitForListener(std::uint16_t port, unsigned timeoutMs);

class TinyProxy {
public:
    // user and password empty: an open proxy; otherwise it demands them as
    // Basic credentials. connectPort: the one port CONNECT may tunnel to.
    TinyProxy(const std::string& user, const std::string& password, std::uint16_t connectPort);
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    bool started() const { return m_started; }
    const std::string& error() const { return m_error; }
    std::uint16_t port() const { return m_port; }
    // "127.0.0.1:<port>", "http://127.0.0.1:<port>" for http_proxy.
    std::string address() const;
    std::string url() const { return "http://" + address(); }
    // How many requests (proxied POSTs and CONNECTs) it has seen so far.
    int requestCount() const;

private:
    UnixTempDir m_dir;
    std::uint16_t m_port;
    bool m_started;
    std::string m_error;
};

}  // namespace ZORTest

#endif
