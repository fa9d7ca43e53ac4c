// Time texts, time ids and wait lengths.
#ifndef ZOR_FOUNDATION_ZORTIMEUTIL_H
#define ZOR_FOUNDATION_ZORTIMEUTIL_H

#include <cstdint>
#include <string>

#include "foundation/ZORTimeSpecVO.h"

class ZORTimeUtil {
public:
    // The current UTC time (ZORTimeSpecVO::now) as "YYYY-MM-DDTHH:MM:SS",
    // without a fraction of a second or a zone designator.
    static std::string utcTimestampNow();

    // The same text for a time in seconds since 1970-01-01 00:00:00 UTC.
    static std::string formatUtcTimestamp(uint32_t secondsSince1970);

    // Microseconds since 1970 of ZORTimeSpecVO::now, strictly increasing
    // across all threads of the process: each id is the larger of the current
    // time and the last id handed out plus 1. Used for file names, whose text
    // order must follow the order of creation.
    static uint64_t nextTimeIdMicros();

    // A duration as a bounded wait in milliseconds (seconds * 1000 +
    // microseconds / 1000), computed without wrapping and kept below the
    // platform's value for an infinite wait (0xFFFFFFFF).
    static uint32_t toWaitMilliseconds(const ZORTimeSpecVO& duration);
};

#endif
