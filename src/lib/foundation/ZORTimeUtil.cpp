/*
 * Turns clock readings into UTC text, unique increasing ids and wait lengths. The text and the ids
 * both start from ZORTimeSpecVO::now, so a clock installed for tests drives them too. The only
 * state is the last id handed out, an atomic shared by all threads.
 */
#include "foundation/ZORTimeUtil.h"

#include <atomic>
#include <cstdio>

namespace {

// Year, month (1-12) and day (1-31) of a day count since 1970-01-01 in the
// proleptic Gregorian calendar (H. Hinnant's civil_from_days).
void civilFromDays(int64_t days, int& year, int& month, int& day) {
    // Counts from 0000-03-01 instead, so that a leap day falls at the end of a year. Day 0 becomes
    // 719468: era 4, day of era 135080, year of era 369, day of year 306, month index 10, hence
    // 1970-01-01.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // March = 0
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the counted year that began the March before, so they get one
    // year more.
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

std::atomic<uint64_t> g_lastTimeId(0);

}  // namespace

std::string ZORTimeUtil::utcTimestampNow() {
    return formatUtcTimestamp(ZORTimeSpecVO::now().seconds);
}

std::string ZORTimeUtil::formatUtcTimestamp(uint32_t secondsSince1970) {
    int year = 0;
    int month = 0;
    int day = 0;
    // For example, 90061 seconds are day 1 and second 3661 of that day, giving
    // "1970-01-02T01:01:01".
    civilFromDays(secondsSince1970 / 86400, year, month, day);
    const uint32_t secondOfDay = secondsSince1970 % 86400;
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%4d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return buffer;
}

uint64_t ZORTimeUtil::nextTimeIdMicros() {
    const ZORTimeSpecVO now = ZORTimeSpecVO::now();
    const uint64_t current = static_cast<uint64_t>(now.seconds) * 1000000 + now.microseconds;
    uint64_t last = g_lastTimeId.load();
    for (;;) {
        // If the clock stands still or steps back, ids go on from the last one: last 1000 and
        // current 900 give 1001.
        const uint64_t next = current > last ? current : last + 1;
        if (g_lastTimeId.compare_exchange_weak(last, next)) {
            return next;
        }
        // compare_exchange_weak reloaded `last`; try again.
    }
}

uint32_t ZORTimeUtil::toWaitMilliseconds(const ZORTimeSpecVO& duration) {
    const uint64_t millis =
        static_cast<uint64_t>(duration.seconds) * 1000 + duration.microseconds / 1000;
    // Longer durations are cut to this value: 5000000 s would be 5000000000 ms, which does not fit
    // 32 bits. Parts of a millisecond are dropped, so 999 us give 0.
    const uint64_t longestBoundedWait = 0xFFFFFFFEULL;
    return static_cast<uint32_t>(millis < longestBoundedWait ? millis : longestBoundedWait);
}
