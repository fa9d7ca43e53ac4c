// Test clocks for ZORTimeSpecVO::setClockForTesting.
#ifndef ZOR_TESTS_SUPPORT_ZORTESTCLOCK_H
#define ZOR_TESTS_SUPPORT_ZORTESTCLOCK_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "foundation/ZORTimeSpecVO.h"

namespace ZORTest {

// The system clock, read as the library reads it.
inline ZORTimeSpecVO systemTime() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return ZORTimeSpecVO::fromFileTime((static_cast<uint64_t>(now.dwHighDateTime) << 32) |
                                       now.dwLowDateTime);
}

// The thread on which clockFailingOnOneThread throws (0: none).
inline std::atomic<DWORD>& clockFaultThread() {
    static std::atomic<DWORD> thread{0};
    return thread;
}

// A clock that fails on one thread only: the operation running there meets an
// internal fault, the instance's workers keep their clock.
inline ZORTimeSpecVO clockFailingOnOneThread() {
    if (::GetCurrentThreadId() == clockFaultThread().load())
        throw std::runtime_error("clock failure");
    return systemTime();
}

}  // namespace ZORTest

#endif
