// The time-warp detector against a clock that the test moves.
#include "EventTestSupport.h"

#include "core/events/ZOREventManager.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORTimeWarpDetector.h"
#include "core/events/ZORTimeWarpRule.h"
#include "core/sdk/ZORWorkerContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Each test moves a fake clock, runs one check of the time-warp detector on the test's own thread
// and compares the jump events that the check queued. The fixture first ends the detector's worker
// thread, so no other run can take a reading between two steps. It then takes a first reading at
// this start time. From there checkAfter advances the clock, calls run and empties the queue
// through jumps, so each result belongs to one check and is measured from the last reading that
// was kept.
const uint32_t kStart = 1800000000;

class TimeWarpTest : public ::testing::Test {
protected:
    TimeWarpTest() : clock(kStart) {
        context = ZORWorkerContext{nullptr, &env.config, nullptr, &queue, nullptr, nullptr};
        detector.reset(new ZORTimeWarpDetector(&context));
        // The test drives the checks itself: end the worker's thread (its first
        // run, if it came, read the same clock) and take the first reading.
        detector->stop();
        detector->join();
        detector->run();
        // A first reading has nothing to be compared with, so it must not queue a jump.
        EXPECT_EQ(nullptr, queue.popEvent());
    }

    // The values of the queued clock-jump events, emptying the queue.
    std::vector<long long> jumps() {
        std::vector<long long> out;
        while (ZOREventInfo* event = queue.popEvent()) {
            std::unique_ptr<ZOREventInfo> owned(event);
            ZOREventTimeWarp* warp = dynamic_cast<ZOREventTimeWarp*>(event);
            // EXPECT rather than ASSERT, because ASSERT returns without a value and does not
            // compile in a function that returns one. The null check below therefore guards the
            // later uses.
            EXPECT_NE(nullptr, warp);
            if (warp != nullptr) {
                EXPECT_EQ("INSTANCE", warp->getSessionId());
                EXPECT_EQ("0041", warp->getTypeCode());
                out.push_back(warp->getSeconds());
            }
        }
        return out;
    }

    // Moves the clock by the given seconds and runs one check.
    std::vector<long long> checkAfter(long long seconds) {
        ZORFakeClock::advance(seconds);
        detector->run();
        return jumps();
    }

    // Members are destroyed in reverse order: the detector, declared last, goes before the
    // context, queue and configuration that it was given pointers to.
    ZORFakeClock clock;
    ZORTestConfig env;
    ZOREventManager queue;
    ZORWorkerContext context;
    std::unique_ptr<ZORTimeWarpDetector> detector;
};

// The cases share one detector, so each advance is measured from the case before it. Setting the
// clock back by 100 s within a 60 s period gives 60 - 100 = -40, which stays within the limit,
// while 60 - 200 = -140 exceeds it.
TEST_F(TimeWarpTest, ChecksRecordJumpsOfMoreThan62Seconds) {
    struct Case {
        const char* what;
        long long advance;
        std::vector<long long> expected;
    } cases[] = {
        {"regular period", 60, {}},
        {"62 s is no jump", 62, {}},
        {"63 s is a jump", 63, {63}},
        {"clock set forward by an hour", 3660, {3660}},
        {"process suspended for ten minutes", 600, {600}},
        {"clock set back by 100 s", -40, {}},
        {"-62 s is no jump", -62, {}},
        {"clock set back by 200 s", -140, {-140}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, checkAfter(c.advance)) << c.what;
}

TEST_F(TimeWarpTest, DisabledAndBackOffRunsKeepTheOldReading) {
    env.set("DISABLED:", "1");
    EXPECT_TRUE(checkAfter(1000).empty());
    env.set("DISABLED:", "0");
    // No time passes here, so the 1000 s can only come from the reading kept through the disabled
    // run. The back-off part repeats this with 500 + 60 = 560.
    EXPECT_EQ((std::vector<long long>{1000}), checkAfter(0));

    env.set("BACKOFF:", "1");
    EXPECT_TRUE(checkAfter(500).empty());
    env.set("BACKOFF:", "0");
    EXPECT_EQ((std::vector<long long>{560}), checkAfter(60));
}

// In 32-bit arithmetic 0 - 4294967295 would wrap to 1 and pass for an ordinary second, so the
// readings must be widened before the subtraction.
TEST(TimeWarpRuleTest, DifferenceNeverWraps) {
    EXPECT_EQ(-4294967295LL, ZORTimeWarpRule::difference(0, 4294967295u));
    EXPECT_EQ(4294967295LL, ZORTimeWarpRule::difference(4294967295u, 0));
    EXPECT_FALSE(ZORTimeWarpRule::isWarp(0));
    EXPECT_TRUE(ZORTimeWarpRule::isWarp(-4294967295LL));
}
}  // namespace
