// The time value: sum and difference, the system clock and its test hook,
// wait lengths, the UTC timestamp text and the time-id source.
#include "foundation/ZORTimeSpecVO.h"
#include "foundation/ZORTimeUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

namespace {

// Plain numbers rather than ZORTimeSpecVO, so a table row can state un-normalised operands and
// exact results without relying on the class being tested.
struct Fields {
    uint32_t seconds;
    uint32_t microseconds;
};

// Both fields are checked separately, so a failure shows whether the seconds or the microseconds
// are off.
void expectTime(const ZORTimeSpecVO& actual, Fields expected) {
    EXPECT_EQ(actual.seconds, expected.seconds);
    EXPECT_EQ(actual.microseconds, expected.microseconds);
}

TEST(TimeSpec, SumCarriesMicroseconds) {
    struct Case {
        Fields left, right, sum;
    };
    // In the first row 700000 + 400000 gives 1100000 microseconds: 1000000 carries into the
    // seconds (5 + 1 + 1 = 7) and 100000 stays. The fourth row adds up to 2000000 microseconds, so
    // the carry can be larger than one second.
    const Case cases[] = {
        {{5, 700000}, {1, 400000}, {7, 100000}},
        {{5, 600000}, {1, 400000}, {7, 0}},
        {{0, 999999}, {0, 0}, {0, 999999}},
        {{0, 1999999}, {0, 1}, {2, 0}},      // operands that are not normalised
        {{4294967295u, 0}, {1, 0}, {0, 0}},  // unsigned 32-bit seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left.seconds << "." << c.left.microseconds);
        expectTime(ZORTimeSpecVO(c.left.seconds, c.left.microseconds) +
                       ZORTimeSpecVO(c.right.seconds, c.right.microseconds),
                   c.sum);
    }
}

TEST(TimeSpec, DifferenceBorrowsAndWrapsWhenTheLaterTimeIsOnTheRight) {
    struct Case {
        Fields left, right, difference;
    };
    // The first row borrows: 100000 is less than 700000, so one second becomes 1000000
    // microseconds, leaving 1100000 - 700000 = 400000 and 6 - 5 = 1. A negative result is not
    // clamped to zero: 0 s minus one microsecond borrows below zero, and the unsigned seconds wrap
    // to 4294967295.
    const Case cases[] = {
        {{7, 100000}, {5, 700000}, {1, 400000}},
        {{7, 700000}, {5, 100000}, {2, 600000}},
        {{5, 0}, {5, 0}, {0, 0}},
        {{1, 0}, {2, 0}, {4294967295u, 0}},
        {{0, 0}, {0, 1}, {4294967295u, 999999}},
        {{1, 2500000}, {0, 600000}, {2, 900000}},  // left normalised first
        {{3, 0}, {0, 1500000}, {1, 500000}},       // right normalised first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left.seconds << "." << c.left.microseconds << " - "
                                        << c.right.seconds << "." << c.right.microseconds);
        expectTime(ZORTimeSpecVO(c.left.seconds, c.left.microseconds) -
                       ZORTimeSpecVO(c.right.seconds, c.right.microseconds),
                   c.difference);
    }
}

TEST(TimeSpec, ConstructionAndAssignmentsCopyBothFields) {
    expectTime(ZORTimeSpecVO(), {0, 0});
    // A single argument sets the seconds and leaves the microseconds at zero.
    expectTime(ZORTimeSpecVO(3), {3, 0});
    ZORTimeSpecVO value;
    const ZORTimeSpecVO source(9, 8);
    value = source;
    expectTime(value, {9, 8});
    value = ZORTimeSpecVO(4, 5);
    expectTime(value, {4, 5});
}

TEST(TimeSpec, FileTimeTicksBecomeTimeSince1970) {
    const uint64_t epochTicks = 116444736000000000ULL;  // 1970-01-01 as a FILETIME
    expectTime(ZORTimeSpecVO::fromFileTime(epochTicks), {0, 0});
    // A FILETIME tick is 100 ns, so ten ticks make one microsecond. 12345679 ticks are one second
    // plus 2345679 ticks, which is 234567 microseconds; the nine ticks left over are cut off, not
    // rounded up.
    expectTime(ZORTimeSpecVO::fromFileTime(epochTicks + 12345679), {1, 234567});
    expectTime(ZORTimeSpecVO::fromFileTime(epochTicks + 1772600767ULL * 10000000 + 5),
               {1772600767, 0});
}

class TimeSpecClock : public ::testing::Test {
protected:
    // The test clock outlives the test that installs it. Taking it out here, which also happens
    // after a failed assertion, keeps later tests on the system clock.
    void TearDown() override { ZORTimeSpecVO::setClockForTesting(nullptr); }

    static ZORTimeSpecVO fixedClock() { return ZORTimeSpecVO(1772600767, 123456); }
};

TEST_F(TimeSpecClock, NowReadsTheSystemClockUnlessATestClockIsInstalled) {
    const ZORTimeSpecVO system = ZORTimeSpecVO::now();
    const long long crt = static_cast<long long>(std::time(nullptr));
    // The two clocks are read one after the other, so a second may tick over in between; hence the
    // tolerance of 2. The signed 64-bit cast keeps a small negative difference small instead of
    // wrapping.
    EXPECT_LE(std::llabs(static_cast<long long>(system.seconds) - crt), 2);
    EXPECT_LT(system.microseconds, 1000000u);

    ZORTimeSpecVO::setClockForTesting(&fixedClock);
    expectTime(ZORTimeSpecVO::now(), {1772600767, 123456});

    ZORTimeSpecVO::setClockForTesting(nullptr);
    EXPECT_LE(std::llabs(static_cast<long long>(ZORTimeSpecVO::now().seconds) - crt), 2);
}

TEST(TimeUtil, WaitMillisecondsAreClampedBelowInfinite) {
    struct Case {
        Fields duration;
        uint32_t millis;
    };
    // Parts of a millisecond are cut off: {1, 500999} is 1000 + 500 = 1500. INFINITE is
    // 4294967295, so 4294967294 is the longest finite wait. {4294967, 294000} reaches exactly that
    // value, and longer durations stay there rather than turning into an endless or a very short
    // wait.
    const Case cases[] = {
        {{0, 0}, 0},
        {{0, 999}, 0},
        {{1, 500999}, 1500},
        {{0, 2500000}, 2500},  // microseconds that are not normalised
        {{4294967, 294000}, 4294967294u},
        {{4294967, 295000}, 4294967294u},  // would be INFINITE
        {{4294967, 296000}, 4294967294u},  // would wrap to 0 in 32 bits
        {{4294967295u, 999999}, 4294967294u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.duration.seconds << "." << c.duration.microseconds);
        EXPECT_EQ(ZORTimeUtil::toWaitMilliseconds(
                      ZORTimeSpecVO(c.duration.seconds, c.duration.microseconds)),
                  c.millis);
    }
}

TEST(TimeUtil, TimestampTextOfUtcTimes) {
    struct Case {
        uint32_t seconds;
        const char* text;
    };
    // The rows cover the leap day of a century year divisible by 400, the last second of another
    // leap day, the first second beyond a signed 32-bit time and the largest unsigned 32-bit one.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00"},           {1772600767, "2026-03-04T05:06:07"},
        {951782400, "2000-02-29T00:00:00"},   {1709251199, "2024-02-29T23:59:59"},
        {946684799, "1999-12-31T23:59:59"},   {2147483648u, "2038-01-19T03:14:08"},
        {4294967295u, "2106-02-07T06:28:15"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZORTimeUtil::formatUtcTimestamp(c.seconds), c.text);
    }
}

TEST_F(TimeSpecClock, TimestampNowFollowsTheClock) {
    ZORTimeSpecVO::setClockForTesting(&fixedClock);
    // The fixed clock's 123456 microseconds do not show up in the text, which ends at whole
    // seconds.
    EXPECT_EQ(ZORTimeUtil::utcTimestampNow(), "2026-03-04T05:06:07");
}

// A clock that the test sets by hand, in microseconds since 1970.
std::atomic<uint64_t> g_manualMicros(0);
// Splits the count into the two fields, so 1500000 becomes 1 s and 500000 microseconds. The value
// is read once, which keeps both fields from the same instant.
ZORTimeSpecVO manualClock() {
    const uint64_t micros = g_manualMicros.load();
    return ZORTimeSpecVO(static_cast<uint32_t>(micros / 1000000),
                         static_cast<uint32_t>(micros % 1000000));
}

// The seconds are widened before the multiplication; in 32 bits the product would overflow from
// 4295 seconds on.
uint64_t microsOf(const ZORTimeSpecVO& t) {
    return static_cast<uint64_t>(t.seconds) * 1000000 + t.microseconds;
}

TEST_F(TimeSpecClock, TimeIdsIncreaseStrictlyWhenTheClockStandsStillOrGoesBack) {
    // Starts from the real time and ends at most 20 ms ahead of it, so that
    // ids handed out to other tests of this process stay close to real time.
    const uint64_t base = microsOf(ZORTimeSpecVO::now());
    g_manualMicros = base;
    ZORTimeSpecVO::setClockForTesting(&manualClock);
    const uint64_t first = ZORTimeUtil::nextTimeIdMicros();
    // Not an equality: the id source keeps its last id for the whole process, so ids drawn by
    // earlier tests may already be ahead of this clock reading.
    EXPECT_GE(first, base);
    EXPECT_EQ(ZORTimeUtil::nextTimeIdMicros(), first + 1) << "the clock stands still";
    // This sets the clock back by 1000 seconds. The next id still comes from the last one issued,
    // plus one.
    g_manualMicros = base - 1000000000ULL;
    EXPECT_EQ(ZORTimeUtil::nextTimeIdMicros(), first + 2) << "the clock went back";
    // 20000 lies beyond the last id, first + 2, so the source takes the clock's value again
    // instead of counting on by one.
    g_manualMicros = first + 20000;
    EXPECT_EQ(ZORTimeUtil::nextTimeIdMicros(), first + 20000) << "the clock is ahead again";
}

TEST(TimeUtil, TimeIdsAreUniqueAndIncreasingAcrossThreads) {
    const int threadCount = 4;
    const int idsPerThread = 2000;
    // One list per thread, all created before the threads start. Each thread appends only to its
    // own list, so the lists need no lock; t is captured by value because the loop goes on
    // changing it.
    std::vector<std::vector<uint64_t>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < idsPerThread; ++i) {
                ids[t].push_back(ZORTimeUtil::nextTimeIdMicros());
            }
        });
    }
    // The lists may be read only after every thread has been joined.
    for (std::thread& t : threads) {
        t.join();
    }
    std::set<uint64_t> all;
    for (const std::vector<uint64_t>& own : ids) {
        // is_sorted also accepts equal neighbours. Repeats, within a thread or between threads,
        // show up in the size of the set below, which must be 4 * 2000 = 8000.
        EXPECT_TRUE(std::is_sorted(own.begin(), own.end()));
        all.insert(own.begin(), own.end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(threadCount * idsPerThread));
}

}  // namespace
