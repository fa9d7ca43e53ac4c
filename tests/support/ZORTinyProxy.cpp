/*
 * Starts tinyproxy on a loopback port for the length of an object and counts the requests in its
 * log. The constructor picks a port, writes the configuration, launches the process and waits
 * until it accepts connections; a failing step leaves m_error set and m_started false instead of
 * throwing. The destructor finds the process through its pid file. Paths are Unix paths, converted
 * only where this program opens a file itself.
 */
#include "support/ZORTinyProxy.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>

namespace ZORTest {

namespace {

// Winsock started once for the test program and left running.
void startWinsock() {
    // A static initialiser runs once, even when several threads arrive together.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The searched text must not be
// empty, or the position would never advance.
int countOccurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::string::size_type at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

}  // namespace

std::uint16_t freeLoopbackPort() {
    startWinsock();
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return 0;
    // Port 0 lets the system choose; getsockname then tells which one it took. The socket is
    // closed before returning, so the port is only likely to be still free when used.
    sockaddr_in address = loopback(0);
    int length = sizeof(address);
    std::uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::closesocket(s);
    return port;
}

bool waitForListener(std::uint16_t port, unsigned timeoutMs) {
    startWinsock();
    const DWORD start = ::GetTickCount();
    // The unsigned difference stays right when the tick counter wraps around to 0.
    while (::GetTickCount() - start < timeoutMs) {
        SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET)
            return false;
        sockaddr_in address = loopback(port);
        const bool connected =
            ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::closesocket(s);
        if (connected)
            return true;
        ::Sleep(50);
    }
    return false;
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password,
                     std::uint16_t connectPort)
    : m_dir("zor-tinyproxy"), m_port(freeLoopbackPort()), m_started(false) {
    // 0 is how freeLoopbackPort reports failure.
    if (m_port == 0) {
        m_error = "no free port";
        return;
    }
    std::string config;
    config += "Port " + std::to_string(m_port) + "\n";
    config += "Listen 127.0.0.1\n";
    config += "Allow 127.0.0.1\n";
    config += "Timeout 30\n";
    config += "MaxClients 20\n";
    config += "ConnectPort " + std::to_string(connectPort) + "\n";
    config += "LogLevel Connect\n";
    config += "LogFile \"" + m_dir.file("tinyproxy.log") + "\"\n";
    config += "PidFile \"" + m_dir.file("tinyproxy.pid") + "\"\n";
    if (!user.empty())
        config += "BasicAuth " + user + " " + password + "\n";

    const std::string configPath = m_dir.file("tinyproxy.conf");
    // Binary mode keeps the line ends as single LFs.
    FILE* f = std::fopen(unixToWindowsPath(configPath).c_str(), "wb");
    if (f == nullptr) {
        m_error = "cannot write " + configPath;
        return;
    }
    std::fwrite(config.data(), 1, config.size(), f);
    std::fclose(f);

    // timeout(1) ends the proxy even when this test program dies first.
    if (!startUnixProcess({"/usr/bin/timeout", "300", "/usr/bin/tinyproxy", "-d", "-c", configPath},
                          &m_error)) {
        return;
    }
    // The pid file is needed later for stopping, the listener for the first request; each gets up
    // to ten seconds.
    if (!waitForFile(m_dir.file("tinyproxy.pid"), 10000) || !waitForListener(m_port, 10000)) {
        m_error = "tinyproxy did not start on port " + std::to_string(m_port);
        return;
    }
    m_started = true;
}

TinyProxy::~TinyProxy() {
    std::string pid;
    // atol gives 0 for text without a number, so an empty or damaged pid file leads to no signal.
    if (readWholeFile(m_dir.file("tinyproxy.pid"), pid) && std::atol(pid.c_str()) > 0) {
        signalUnixProcess(std::atol(pid.c_str()));
        // Gives the proxy up to three seconds to finish before m_dir, destroyed after this body,
        // goes away.
        waitForFileGone(m_dir.file("tinyproxy.pid"), 3000);
    }
}

std::string TinyProxy::address() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

int TinyProxy::requestCount() const {
    std::string log;
    if (!readWholeFile(m_dir.file("tinyproxy.log"), log))
        return 0;
    // Counts one fixed part of the log line written for a request, so the result depends on the
    // LogLevel set in the configuration.
    return countOccurrences(log, "]: Request (file descriptor");
}

}  // namespace ZORTest
