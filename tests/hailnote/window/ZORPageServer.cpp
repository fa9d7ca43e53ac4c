/*
 * Runs a small HTTP server on one background thread. The constructor binds a loopback listener and
 * starts serve, which takes one connection at a time, stores its request line under the mutex and
 * sends the fixed page whatever the path. The port stays 0 until the listener is fully set up,
 * which is how ok() tells success from failure. Test threads see the requests through copies of
 * the stored lines, and waitForGet polls those copies. The destructor raises the stop flag, which
 * the loop checks between connections.
 */
#include "ZORPageServer.h"

#include <ws2tcpip.h>

#include <chrono>

namespace {

const char kPage[] =
    "<html><head><title>Message from the test</title></head>"
    "<body style=\"background:#2a6\"><h1>Message window</h1>"
    "<a href=\"http://127.0.0.1/elsewhere\" target=\"_blank\">elsewhere</a></body></html>";

}  // namespace

ZORPageServer::ZORPageServer() : listener(INVALID_SOCKET), port(0), stopping(false) {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return;
    listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    int length = sizeof(address);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
}

ZORPageServer::~ZORPageServer() {
    stopping.store(true);
    // The join comes before the socket is closed, because serve still uses the listener until it
    // returns.
    if (thread.joinable())
        thread.join();
    if (listener != INVALID_SOCKET)
        ::closesocket(listener);
    ::WSACleanup();
}

std::string ZORPageServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<std::string> ZORPageServer::requests() {
    std::lock_guard<std::mutex> guard(mutex);
    return lines;
}

bool ZORPageServer::waitForGet(const std::string& path, int timeoutMs) {
    // The closing space ends the path, so waiting for "/a" does not accept a request for "/ab".
    const std::string wanted = "GET " + path + " ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The lines are checked before the clock, so even a timeout of 0 finds a request that has
    // already arrived.
    do {
        for (const std::string& line : requests())
            if (line.compare(0, wanted.size(), wanted) == 0)
                return true;
        ::Sleep(10);
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void ZORPageServer::serve() {
    while (!stopping.load()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listener, &readable);
        // 50 ms at most, so that the loop sees the stop flag soon even when nobody connects.
        timeval wait = {0, 50000};
        if (::select(0, &readable, nullptr, nullptr, &wait) <= 0)
            continue;
        SOCKET client = ::accept(listener, nullptr, nullptr);
        if (client == INVALID_SOCKET)
            continue;
        // The request head, read for at most a second.
        DWORD timeout = 1000;
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                     sizeof(timeout));
        std::string head;
        char buffer[2048];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            const int got = ::recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            head.append(buffer, got);
        }
        const std::string::size_type lineEnd = head.find("\r\n");
        // A connection that ends before a full line arrived is not recorded, but is answered all
        // the same.
        if (lineEnd != std::string::npos) {
            std::lock_guard<std::mutex> guard(mutex);
            lines.push_back(head.substr(0, lineEnd));
        }
        const std::string body(kPage);
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                  body;
        ::send(client, reply.data(), static_cast<int>(reply.size()), 0);
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }
}
