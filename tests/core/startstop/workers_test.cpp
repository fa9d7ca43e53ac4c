// The sync and registration workers inside an instance, with exchanges that
// stand for a slow, a hanging or a succeeding server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/ZORNewRegManager.h"
#include "comm/ZORSyncManager.h"
#include "core/config/ZORConfig.h"
#include "core/sdk/ZORSDK.h"
#include "core/sdk/ZORWorkerContext.h"
#include "startstop_access.h"
#include "startstop_support.h"
#include "zorsdk.h"

using namespace zortest;
using namespace zorSDKCPP;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

// Drives an instance through the SDK's C functions while two functions in this file replace the
// server exchange of the sync and registration workers. A test picks a mode before starting the
// instance, then waits for a counter to rise, which tells it that a worker has reached the
// exchange. From there it stops, syncs or queries the instance while the run hangs, fails or
// succeeds. Test and workers share only the atomics below, and the fixture resets them before each
// test.
enum ServerMode { FAIL_AT_ONCE, SUCCEED, HANG_UNTIL_RELEASED, HANG_UNTIL_DEADLINE };

// Atomic because the exchange reads it on another thread than the test's: in the hanging modes the
// start returns while the exchange is still looping.
std::atomic<int> g_mode{FAIL_AT_ONCE};
std::atomic<int> g_syncCalls{0};
std::atomic<int> g_hailNoteAsked{0};
std::atomic<bool> g_release{false};

bool syncExchange(ZORWorkerContext* context, bool sendHailNote, bool, std::vector<std::string>&) {
    // Counted on entry, before any hang, so a count of 1 means that the first run is under way,
    // not that it has ended.
    ++g_syncCalls;
    if (sendHailNote)
        ++g_hailNoteAsked;
    if (g_mode.load() == HANG_UNTIL_RELEASED) {
        while (!g_release.load())
            ::Sleep(5);
    } else if (g_mode.load() == HANG_UNTIL_DEADLINE) {
        // A request that asks before every attempt whether to give up.
        while (!context->sdk->isStopRequested(true))
            ::Sleep(10);
    }
    // A hang that ends still answers false, since the mode is then not SUCCEED. Only that mode
    // gives a successful sync.
    return g_mode.load() == SUCCEED;
}

std::atomic<int> g_registrations{0};

// Fails the first attempt and succeeds at the second.
bool registrationExchange(ZORWorkerContext* context, bool, bool) {
    // The first call raises the count to 1 and fails; the second raises it to 2 and goes on to
    // store the client ID.
    if (++g_registrations < 2)
        return false;
    return context->config->configFile.setClientId("REGISTERED1");
}

void noteHandler(void*, const char*, const char*, int, const char*) {}

class WorkersTest : public ::testing::Test {
protected:
    // The globals outlive a single test, so counts and the release flag of the previous one are
    // cleared before a new instance can call the exchanges.
    void SetUp() override {
        g_mode.store(FAIL_AT_ONCE);
        g_syncCalls.store(0);
        g_hailNoteAsked.store(0);
        g_release.store(false);
        g_registrations.store(0);
        ZORSyncManager::setExchangeForTesting(&syncExchange);
        ZORNewRegManager::setExchangeForTesting(&registrationExchange);
    }
    // Releases first, so that a run left hanging by a failed assertion cannot hold up the
    // destruction. The exchanges are taken out only after the instance is gone.
    void TearDown() override {
        g_release.store(true);
        if (handle != nullptr) {
            EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        }
        ZORSyncManager::setExchangeForTesting(nullptr);
        ZORNewRegManager::setExchangeForTesting(nullptr);
    }
    // The handler is set before the start, so that even the first sync finds it. A failed ASSERT
    // in here leaves only this function, not the calling test.
    void start(const Settings& settings = highLimits(), bool withHandler = false) {
        ASSERT_TRUE(dir.writeConfig(settings));
        handle = zorCreateInstance(false);
        ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "",
                                  false, false),
                  ZOR_OK);
        if (withHandler) {
            ASSERT_EQ(zorSetHailNoteHandler(handle, &noteHandler, nullptr, nullptr, nullptr), 0);
        }
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    }

    // Members are destroyed after TearDown, so the directory and the periods outlast the instance
    // that uses them.
    ShortPeriods periods;
    TempDir dir;
    void* handle = nullptr;
};

TEST_F(WorkersTest, AStopWaitsForTheSyncUnderWayAndAsksForNoOther) {
    g_mode.store(HANG_UNTIL_RELEASED);
    start();
    // The first run of an instance configured from a file syncs at once.
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 1; }));
    std::atomic<bool> stopped{false};
    // Starts at 1, so that a stop that stored nothing could not pass for the expected 0.
    std::atomic<int> result{1};
    // The stop blocks until the sync ends, and this thread has to release that sync, so the stop
    // needs a thread of its own.
    std::thread stopper([&] {
        result.store(zorStopSDK(handle, 0));
        stopped.store(true);
    });
    ::Sleep(200);
    // EXPECT rather than ASSERT: returning early would destroy a joinable std::thread, which
    // terminates the process.
    EXPECT_FALSE(stopped.load());
    g_release.store(true);
    stopper.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(g_syncCalls.load(), 1);
}

TEST_F(WorkersTest, TheStopTimeOutBoundsTheFinalSync) {
    // This mode ignores g_release; the run ends only once isStopRequested(true) answers true.
    g_mode.store(HANG_UNTIL_DEADLINE);
    start();
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 1; }));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(zorStopSDK(handle, 1), 0);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    EXPECT_EQ(g_syncCalls.load(), 1);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
}

TEST_F(WorkersTest, AFinalRequestAnswersHowItsWaitEndedAndIsTheLastOneAccepted) {
    g_mode.store(HANG_UNTIL_RELEASED);
    start();
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 1; }));
    ZORSyncManager* sync = Access::syncManager(handle);
    const ZORTimeSpecVO shortWait(0, 100000);
    const ZORTimeSpecVO noLimit(0, 0);
    // The run under way does not end within the wait.
    EXPECT_TRUE(sync->requestSync(false, &shortWait, true));
    // The run still hangs here and is released only below, so a request accepted without a limit
    // would have nothing to end its wait. Both refusals must therefore come without waiting.
    EXPECT_FALSE(sync->requestSync(false, &noLimit, true));
    EXPECT_FALSE(sync->requestSync(false, &noLimit, false));
    g_release.store(true);
}

TEST_F(WorkersTest, AFinalRequestWithoutLimitAnswersTrueOnceTheRunEnded) {
    // Keeps the mode from SetUp, in which the run fails at once, so the unlimited wait below can
    // end.
    start();
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 1; }));
    ZORSyncManager* sync = Access::syncManager(handle);
    const ZORTimeSpecVO noLimit(0, 0);
    EXPECT_TRUE(sync->requestSync(false, &noLimit, true));
    EXPECT_FALSE(sync->requestSync(false, &noLimit, true));
}

TEST_F(WorkersTest, AManualSyncIsRefusedWhileARunIsUnderWayAndTooSoonAfterIt) {
    g_mode.store(HANG_UNTIL_RELEASED);
    start();
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 1; }));
    EXPECT_EQ(zorSync(handle, false), ZOR_ERROR_SYNC_IN_PROGRESS);
    g_release.store(true);
    int result = 0;
    // The released run needs a moment to finish, so this polls until the answer changes and keeps
    // that first different answer for the check below.
    EXPECT_TRUE(waitUntil([&] {
        result = zorSync(handle, false);
        return result != ZOR_ERROR_SYNC_IN_PROGRESS;
    }));
    // The only run so far ended in failure, yet it is enough to make the next manual sync too
    // soon.
    EXPECT_EQ(result, ZOR_ERROR_TOO_SOON);
}

TEST_F(WorkersTest, AManualSyncAsksForAMessageOnlyWhenTheHostDoes) {
    // A first sync that succeeds ends the initial phase: every request syncs.
    g_mode.store(SUCCEED);
    // The exact counts of 2 and 3 below hold only if no automatic sync falls between the manual
    // ones.
    start({{"MANUALSYNCTIMETHRESHOLD", "0"}, {"AUTOSYNCTIMETHRESHOLD", "60"}}, true);
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 1; }));
    // The automatic sync follows the creation flag, which is off.
    EXPECT_EQ(g_hailNoteAsked.load(), 0);
    // Repeated because the count rises when a run begins: the first run may still be under way at
    // this point.
    ASSERT_TRUE(waitUntil([&] { return zorSync(handle, false) == ZOR_OK; }));
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 2; }));
    EXPECT_EQ(g_hailNoteAsked.load(), 0);
    ASSERT_TRUE(waitUntil([&] { return zorSync(handle, true) == ZOR_OK; }));
    ASSERT_TRUE(waitUntil([] { return g_syncCalls.load() == 3; }));
    EXPECT_EQ(g_hailNoteAsked.load(), 1);
}

TEST_F(WorkersTest, ASuccessfulSecondAttemptRegistersAndCreatesTheWorkers) {
    // Does not use start(), which would write a configuration file; without one the instance has
    // to register first.
    handle = zorCreateInstance(false);
    ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "", false,
                              false),
              ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    EXPECT_EQ(zorTrackEvent(handle, "c", "while registering", ""), 0);
    ASSERT_TRUE(waitUntil([&] { return zorGetState(handle) == ZOR_STATE_RUNNING; }));
    EXPECT_TRUE(Access::hasWorkers(handle));
    char* clientId = nullptr;
    ASSERT_EQ(zorGetClientID(handle, &clientId), 0);
    EXPECT_STREQ(clientId, "REGISTERED1");
    zorFree(clientId);
    // A freshly registered instance syncs only a full interval later.
    ::Sleep(150);
    // One failed and one successful attempt, and no third. The sleep before gives an unwanted sync
    // time to show up in the count.
    EXPECT_EQ(g_registrations.load(), 2);
    EXPECT_EQ(g_syncCalls.load(), 0);
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    // Read after the stop, so the lines written while stopping are included; the comparison covers
    // both order and number.
    EXPECT_EQ(typesOf(dir.logLines()),
              (std::vector<std::string>{"0051", "0001", "0012", "0021", "0013", "0002"}));
}

}  // namespace
