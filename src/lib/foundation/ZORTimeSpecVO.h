// The library's one time value: an absolute UTC time counted from
// 1970-01-01 00:00:00, or a duration.
#ifndef ZOR_FOUNDATION_ZORTIMESPECVO_H
#define ZOR_FOUNDATION_ZORTIMESPECVO_H

#include <cstdint>

#include "zorsdk_export.h"

class ZORTimeSpecVO {
public:
    ZOR_EXPORT ZORTimeSpecVO(uint32_t seconds = 0, uint32_t microseconds = 0);
    ZORTimeSpecVO(const ZORTimeSpecVO& other) = default;
    ZORTimeSpecVO(ZORTimeSpecVO&& other) = default;
    // Both copy the two fields.
    ZOR_EXPORT ZORTimeSpecVO& operator=(const ZORTimeSpecVO& other);
    ZOR_EXPORT ZORTimeSpecVO& operator=(ZORTimeSpecVO&& other);

    // The current time: the system clock (in the test build, or the clock
    // installed by setClockForTesting).
    static ZORTimeSpecVO now();

    // A Windows FILETIME value (100-nanosecond ticks since 1601-01-01 UTC) as
    // a time since 1970.
    static ZORTimeSpecVO fromFileTime(uint64_t ticks);

#ifdef ZOR_TESTING
    // FOR TESTS ONLY: makes now() answer what the given function answers; a
    // null function restores the system clock. Not synchronised with threads
    // that are reading the clock at the same moment beyond the atomic swap of
    // the function pointer; install it before starting the code under test.
    using ClockFunction = ZORTimeSpecVO (*)();
    static void setClockForTesting(ClockFunction clock);
#endif

    uint32_t seconds;
    // Below 1,000,000 after every operation of this class.
    uint32_t microseconds;
};

// Sum of two values.
ZORTimeSpecVO operator+(const ZORTimeSpecVO& left, const ZORTimeSpecVO& right);
// Left minus right in unsigned arithmetic: the later time must be on the left,
// otherwise the result wraps around to a very large value.
ZORTimeSpecVO operator-(const ZORTimeSpecVO& left, const ZORTimeSpecVO& right);

#endif
