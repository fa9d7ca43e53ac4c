// Host threads reporting while the instance stops, and many short lives of
// an instance: nothing lost, nothing doubled, no hang, no thread left.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../core/startstop/startstop_support.h"
#include "zorsdk.h"

using namespace zortest;
using namespace zorSDKCPP;

namespace {

int configure(void* h, const TempDir& dir) {
    return zorCreateConfig(h, dir.path.c_str(), kProductId, kAppName, kServer, 3, "", false,
                           false);
}

TEST(Stress, ReportingWhileAnotherThreadStops) {
    ShortPeriods periods;
    TempDir dir;
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    void* handle = zorCreateInstance(false);
    ASSERT_EQ(configure(handle, dir), ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);

    const int kThreads = 8;
    const int kEvents = 5000;
    std::vector<std::vector<std::string>> accepted(kThreads);
    std::vector<int> unexpected(kThreads, 0);
    std::atomic<bool> go{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            const std::string category = "thread" + std::to_string(t);
            bool stopped = false;
            for (int i = 0; i < kEvents; ++i) {
                const std::string name = "event" + std::to_string(i);
                const int result = zorTrackEvent(handle, category.c_str(), name.c_str(), "");
                ++calls;
                if (result == ZOR_OK && !stopped)
                    accepted[t].push_back(name);
                else if (result == ZOR_ERROR_STOPPED)
                    stopped = true;
                else
                    ++unexpected[t];
            }
        });
    }
    std::thread stopper([&] {
        while (!go.load())
            std::this_thread::yield();
        // An event call takes well under a microsecond: the stop comes once
        // a tenth of the calls were made, not after a fixed time.
        while (calls.load() < kThreads * kEvents / 10)
            std::this_thread::yield();
        EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
    });
    go.store(true);
    for (std::thread& r : reporters)
        r.join();
    stopper.join();
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);

    std::map<std::string, std::vector<std::string>> logged;
    size_t total = 0;
    for (const std::string& line : dir.logLines()) {
        if (typeOf(line) == "0021") {
            logged[field(line, 3)].push_back(field(line, 4));
            ++total;
        }
    }
    size_t acceptedTotal = 0;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(unexpected[t], 0) << "thread " << t;
        // Every accepted event once, in the thread's order, and nothing else.
        EXPECT_EQ(logged["thread" + std::to_string(t)], accepted[t]) << "thread " << t;
        acceptedTotal += accepted[t].size();
    }
    EXPECT_EQ(total, acceptedTotal);
    EXPECT_GT(acceptedTotal, 0u);
    // The stop came while the threads were reporting.
    EXPECT_LT(acceptedTotal, static_cast<size_t>(kThreads) * kEvents);
}

TEST(Stress, ManyShortLivesLeaveNoThreadBehind) {
    ShortPeriods periods(ZORTimeSpecVO(0, 20000));
    TempDir dir;
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(0, 3);
    const int before = processThreadCount();
    for (int round = 0; round < 200; ++round) {
        void* handle = zorCreateInstance(false);
        ASSERT_NE(handle, nullptr);
        ::Sleep(pause(random));
        ASSERT_EQ(configure(handle, dir), ZOR_OK) << "round " << round;
        ::Sleep(pause(random));
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK) << "round " << round;
        EXPECT_EQ(zorTrackEvent(handle, "c", "n", ""), ZOR_OK);
        ::Sleep(pause(random));
        // Stop in most rounds; the others leave it to the destruction.
        if (round % 4 != 3) {
            EXPECT_EQ(zorStopSDK(handle, round % 2 == 0 ? -1 : 0), ZOR_OK) << "round " << round;
        }
        ::Sleep(pause(random));
        ASSERT_EQ(zorDestroyInstance(handle), ZOR_OK) << "round " << round;
        // Each round leaves one log file; the next one need not list them.
        for (const std::string& name : dir.logFileNames())
            std::remove((dir.path + "\\" + name).c_str());
    }
    EXPECT_TRUE(waitUntil([&] { return processThreadCount() <= before; }, 2000))
        << processThreadCount() << " threads, " << before << " before";
}

} // namespace
