// A minimal HTTP server on loopback for the message-window tests: it answers
// every request with one small page and records the request lines, which is
// how a test sees that the window navigated (Wine has no HTML engine, so the
// fetch is all there is to see).
#ifndef ZOR_TESTS_HAILNOTE_WINDOW_ZORPAGESERVER_H
#define ZOR_TESTS_HAILNOTE_WINDOW_ZORPAGESERVER_H

#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ZORPageServer {
public:
    // Listens on 127.0.0.1 at a free port.
    ZORPageServer();
    ~ZORPageServer();
    ZORPageServer(const ZORPageServer&) = delete;
    ZORPageServer& operator=(const ZORPageServer&) = delete;

    bool ok() const { return port != 0; }
    unsigned short portNumber() const { return port; }
    // "http://127.0.0.1:PORT" followed by path.
    std::string url(const std::string& path) const;
    // The request lines received so far ("GET /path HTTP/1.1").
    std::vector<std::string> requests();
    // True once a GET of path arrived, waiting at most timeoutMs.
    bool waitForGet(const std::string& path, int timeoutMs = 10000);

private:
    void serve();

    SOCKET listener;
    unsigned short port;
    std::atomic<bool> stopping;
    std::mutex mutex;
    std::vector<std::string> lines;
    std::thread thread;
};

#endif
