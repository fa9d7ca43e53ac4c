// The rule by which the time-warp detector tells a clock jump. Pure: no
// platform calls, no locks.
#ifndef ZOR_CORE_EVENTS_ZORTIMEWARPRULE_H
#define ZOR_CORE_EVENTS_ZORTIMEWARPRULE_H

#include <cstdint>

class ZORTimeWarpRule {
public:
    // More than this many seconds between two checks, either way, is a jump.
    static const int64_t thresholdSeconds = 62;

    // now - last as a signed value, negative when the clock went back; never
    // wraps (both are unsigned 32-bit seconds since 1970).
    static int64_t difference(uint32_t nowSeconds, uint32_t lastSeconds) {
        return static_cast<int64_t>(nowSeconds) - static_cast<int64_t>(lastSeconds);
    }

    static bool isWarp(int64_t difference) {
        return difference > thresholdSeconds || difference < -thresholdSeconds;
    }
};

#endif
