// Test helper: waiting for a condition that another thread makes true,
// bounded in time.
#ifndef ZOR_TESTS_SUPPORT_ZORWAIT_H
#define ZOR_TESTS_SUPPORT_ZORWAIT_H

#include <chrono>
#include <functional>
#include <thread>

namespace ZORTest {

// True as soon as the condition holds, checked every 5 ms; after timeoutMs
// the condition's last answer.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace ZORTest

#endif
