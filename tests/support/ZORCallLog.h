// Test helper: the calls of a message handler's callbacks as they arrive,
// from any thread, in order.
#ifndef ZOR_TESTS_SUPPORT_ZORCALLLOG_H
#define ZOR_TESTS_SUPPORT_ZORCALLLOG_H

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

namespace ZORTest {

class CallLog {
public:
    struct Call {
        std::string kind;  // "handle", "close", ...
        std::string width, height, content;
        int position;
        DWORD thread;
    };

    void add(const Call& call) {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(call);
    }
    // A call on the calling thread with only its kind and content.
    void add(const std::string& kind, const std::string& content) {
        add({kind, "", "", content, 0, ::GetCurrentThreadId()});
    }
    std::vector<Call> snapshot() {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    int count(const std::string& kind) {
        int n = 0;
        for (const Call& c : snapshot())
            n += c.kind == kind ? 1 : 0;
        return n;
    }
    // The contents of the "handle" calls: the messages shown.
    std::vector<std::string> shown() {
        std::vector<std::string> contents;
        for (const Call& c : snapshot())
            if (c.kind == "handle")
                contents.push_back(c.content);
        return contents;
    }

private:
    std::mutex mutex;
    std::vector<Call> calls;
};

}  // namespace ZORTest

#endif
