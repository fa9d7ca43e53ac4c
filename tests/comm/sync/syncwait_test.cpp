// The end of a sync run as the waiters of requestSync see it, with an
// exchange of the test's own in place of the server: every waiter is
// released, and an exchange that throws counts as a failed sync.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sync_support.h"

using namespace zortest;

namespace {

std::atomic<int> g_calls{0};
std::atomic<bool> g_release{false};
std::atomic<int> g_throwUntil{0};

bool blockingExchange(ZORWorkerContext*, bool, bool, std::vector<std::string>&) {
    ++g_calls;
    while (!g_release.load())
        ::Sleep(5);
    return false;
}

bool throwingExchange(ZORWorkerContext*, bool, bool, std::vector<std::string>&) {
    if (++g_calls <= g_throwUntil.load())
        throw std::runtime_error("no request today");
    return true;
}

class SyncWaitTest : public SyncInstanceTest {
protected:
    void SetUp() override {
        g_calls.store(0);
        g_release.store(false);
        g_throwUntil.store(0);
    }
    void TearDown() override {
        g_release.store(true);
        SyncInstanceTest::TearDown();
        ZORSyncManager::setExchangeForTesting(nullptr);
    }
};

TEST_F(SyncWaitTest, TheEndOfARunReleasesEveryWaiter) {
    ZORSyncManager::setExchangeForTesting(&blockingExchange);
    start(quietSettings());
    ASSERT_TRUE(waitUntil([] { return g_calls.load() == 1; }));
    ZORSyncManager* sync = SyncAccess::syncManager(handle);
    const ZORTimeSpecVO noLimit(0, 0);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            sync->requestSync(false, &noLimit, true);
            ++released;
        });
    ::Sleep(100);
    EXPECT_EQ(released.load(), 0);
    g_release.store(true);
    EXPECT_TRUE(waitUntil([&] { return released.load() == 3; }));
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(g_calls.load(), 1);
}

TEST_F(SyncWaitTest, AnExchangeThatThrowsIsAFailedSyncAndTheWorkerGoesOn) {
    g_throwUntil.store(2);
    ZORSyncManager::setExchangeForTesting(&throwingExchange);
    Settings settings = highLimits();
    settings.push_back({"AUTOSYNCTIMETHRESHOLD", "0"});
    start(settings, ZORTimeSpecVO(0, 50000));
    // Runs 1 and 3 throw (the initial phase's two attempts), then every run
    // syncs again.
    EXPECT_TRUE(waitUntil([] { return g_calls.load() >= 4; }));
    const ZORTimeSpecVO noLimit(0, 0);
    EXPECT_TRUE(SyncAccess::syncManager(handle)->requestSync(false, &noLimit, true));
}

}  // namespace
