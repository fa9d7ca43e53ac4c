/*
 * Supplies the clock and arithmetic behind one value of seconds plus microseconds. A clock reading
 * is first expressed as 100-nanosecond ticks since 1601, and fromFileTime turns it into time since
 * 1970. The operators carry or borrow whole seconds so that results keep the microseconds below
 * one million. In test builds a process-wide atomic function pointer can replace the system clock.
 */
#include "foundation/ZORTimeSpecVO.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#endif

namespace {

const uint32_t kMicrosPerSecond = 1000000;
// Microseconds between 1601-01-01 and 1970-01-01.
const uint64_t kEpochDifferenceMicros = 11644473600000000ULL;

#ifdef ZOR_TESTING
std::atomic<ZORTimeSpecVO::ClockFunction> g_testClock(nullptr);
#endif

ZORTimeSpecVO systemNow() {
#if defined(_WIN32)
    FILETIME fileTime;
    ::GetSystemTimeAsFileTime(&fileTime);
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    const uint64_t ticks =
        (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
#else
    // Native builds (fuzzing) only.
    const uint64_t ticks =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count()) *
            10 +
        kEpochDifferenceMicros * 10;
#endif
    return ZORTimeSpecVO::fromFileTime(ticks);
}

// Moves whole seconds out of the microseconds.
ZORTimeSpecVO normalised(const ZORTimeSpecVO& value) {
    return ZORTimeSpecVO(value.seconds + value.microseconds / kMicrosPerSecond,
                         value.microseconds % kMicrosPerSecond);
}

}  // namespace

ZORTimeSpecVO::ZORTimeSpecVO(uint32_t seconds_, uint32_t microseconds_)
    : seconds(seconds_), microseconds(microseconds_) {}

ZORTimeSpecVO& ZORTimeSpecVO::operator=(const ZORTimeSpecVO& other) {
    seconds = other.seconds;
    microseconds = other.microseconds;
    return *this;
}

ZORTimeSpecVO& ZORTimeSpecVO::operator=(ZORTimeSpecVO&& other) {
    seconds = other.seconds;
    microseconds = other.microseconds;
    return *this;
}

ZORTimeSpecVO ZORTimeSpecVO::now() {
#ifdef ZOR_TESTING
    // Loaded once, so the pointer tested and the pointer called are the same even if another
    // thread swaps it in between.
    const ClockFunction clock = g_testClock.load();
    if (clock != nullptr)
        return clock();
#endif
    return systemNow();
}

ZORTimeSpecVO ZORTimeSpecVO::fromFileTime(uint64_t ticks) {
    // Ticks must not lie before 1970, because the subtraction is unsigned. For example,
    // 116444736015000000 ticks give 1500000 microseconds, stored as 1 s and 500000 us.
    const uint64_t micros = ticks / 10 - kEpochDifferenceMicros;
    return ZORTimeSpecVO(static_cast<uint32_t>(micros / kMicrosPerSecond),
                         static_cast<uint32_t>(micros % kMicrosPerSecond));
}

#ifdef ZOR_TESTING
void ZORTimeSpecVO::setClockForTesting(ClockFunction clock) {
    g_testClock.store(clock);
}
#endif

ZORTimeSpecVO operator+(const ZORTimeSpecVO& left, const ZORTimeSpecVO& right) {
    // The carry happens in normalised: 1 s 700000 us plus 2 s 600000 us is first 3 s 1300000 us,
    // then 4 s 300000 us.
    return normalised(
        ZORTimeSpecVO(left.seconds + right.seconds, left.microseconds + right.microseconds));
}

ZORTimeSpecVO operator-(const ZORTimeSpecVO& left, const ZORTimeSpecVO& right) {
    ZORTimeSpecVO l = normalised(left);
    const ZORTimeSpecVO r = normalised(right);
    // Borrows one second when the microseconds alone would go below zero: 5 s 200000 us minus 3 s
    // 700000 us becomes 4 s 1200000 us minus 3 s 700000 us, which is 1 s 500000 us.
    if (r.microseconds > l.microseconds) {
        l.seconds -= 1;
        l.microseconds += kMicrosPerSecond;
    }
    return ZORTimeSpecVO(l.seconds - r.seconds, l.microseconds - r.microseconds);
}
