// The HailNote queue of an instance with a host's recorded C callbacks, and
// callbacks that call back into the instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hailnote/ZORHailNoteManager.h"
#include "startstop_access.h"
#include "startstop_support.h"
#include "zorsdk.h"
#include "support/ZORCallLog.h"

using namespace zortest;
using namespace zorSDKCPP;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

struct Host : ZORTest::CallLog {
    void* handle = nullptr;
    std::function<void(Host&)> inHandle;
    std::function<void(Host&)> inClose;
    std::atomic<bool> throwInHandle{false};
    std::atomic<int> resultInCallback{1};
    std::atomic<int> stateInCallback{1};
};

void onHandle(void* context, const char*, const char*, int, const char* message) {
    Host* host = static_cast<Host*>(context);
    host->add("handle", message);
    if (host->inHandle)
        host->inHandle(*host);
    if (host->throwInHandle.load())
        throw std::runtime_error("host handler failed");
}

void onClose(void* context) {
    Host* host = static_cast<Host*>(context);
    host->add("close", "");
    if (host->inClose)
        host->inClose(*host);
}

int onReady(void*) {
    return 1;
}

class HailNoteSdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.writeConfig(highLimits()));
        handle = zorCreateInstance(false);
        host.handle = handle;
        ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "",
                                  false, false),
                  ZOR_OK);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        }
    }
    void enqueue(const std::string& content) {
        Access::hailNoteManager(handle)->enqueue("40%", "200P", 3, content);
    }
    void destroy() {
        EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        handle = nullptr;
    }

    ShortPeriods periods;
    TempDir dir;
    Host host;
    void* handle = nullptr;
};

TEST_F(HailNoteSdkTest, MessagesReachTheHostInOrderAndCloseRunsOnceOnTheStoppingThread) {
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("one");
    enqueue("two");
    ASSERT_TRUE(waitUntil([&] { return host.count("handle") == 2; }));
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    destroy();
    const std::vector<Host::Call> calls = host.snapshot();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].content, "one");
    EXPECT_EQ(calls[1].content, "two");
    EXPECT_EQ(calls[2].kind, "close");
    EXPECT_EQ(calls[2].thread, ::GetCurrentThreadId());
    EXPECT_NE(calls[0].thread, ::GetCurrentThreadId());
}

TEST_F(HailNoteSdkTest, DestroyingWithoutStopClosesOnce) {
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, nullptr, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    destroy();
    EXPECT_EQ(host.count("close"), 1);
}

TEST_F(HailNoteSdkTest, AHandlerRemovedBeforeTheStartSeesNothing) {
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorSetHailNoteHandler(handle, nullptr, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("unseen");
    ASSERT_TRUE(waitUntil([&] { return Access::hailNoteManager(handle)->isQueueEmpty(); }));
    destroy();
    EXPECT_TRUE(host.snapshot().empty());
}

TEST_F(HailNoteSdkTest, AThrowingHandlerLeavesTheInstanceWorking) {
    host.throwInHandle.store(true);
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("first");
    enqueue("second");
    ASSERT_TRUE(waitUntil([&] { return host.count("handle") == 2; }));
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_RUNNING);
    EXPECT_EQ(zorTrackEvent(handle, "c", "n", ""), 0);
}

TEST_F(HailNoteSdkTest, TheHandlerMayStopTheInstanceFromTheMessageThread) {
    host.inHandle = [](Host& h) { h.resultInCallback.store(zorStopSDK(h.handle, 0)); };
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("stop now");
    ASSERT_TRUE(waitUntil([&] { return host.resultInCallback.load() != 1; }));
    EXPECT_EQ(host.resultInCallback.load(), 0);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    const std::vector<Host::Call> calls = host.snapshot();
    EXPECT_EQ(calls[1].thread, calls[0].thread);
    destroy();
    EXPECT_EQ(host.count("close"), 1);
}

TEST_F(HailNoteSdkTest, TheHandlerCannotDestroyItsOwnInstance) {
    host.inHandle = [](Host& h) {
        h.resultInCallback.store(zorDestroyInstance(h.handle));
        h.stateInCallback.store(zorGetState(h.handle));
    };
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("destroy me");
    ASSERT_TRUE(waitUntil([&] { return host.stateInCallback.load() != 1; }));
    EXPECT_EQ(host.resultInCallback.load(), ZOR_ERROR_FATAL);
    // Refused without shutting the handle off.
    EXPECT_EQ(host.stateInCallback.load(), ZOR_STATE_RUNNING);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_RUNNING);
}

TEST_F(HailNoteSdkTest, TheCloserCannotDestroyTheInstanceBeingStopped) {
    host.inClose = [](Host& h) { h.resultInCallback.store(zorDestroyInstance(h.handle)); };
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    EXPECT_EQ(host.resultInCallback.load(), ZOR_ERROR_FATAL);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
}

TEST_F(HailNoteSdkTest, TheHandlerCallingInWhileAnotherThreadStopsDoesNotDeadlock) {
    // The handler waits until the stop on the test thread is under way (it
    // then waits for this very handler call), and only then calls in.
    std::atomic<int> trackResult{1};
    std::atomic<int> handlerResult{1};
    host.inHandle = [&](Host& h) {
        waitUntil([&] { return zorGetState(h.handle) >= ZOR_STATE_STOP_REQUESTED; });
        ::Sleep(20);
        trackResult.store(zorTrackEvent(h.handle, "c", "late", ""));
        handlerResult.store(zorSetHailNoteHandler(h.handle, nullptr, nullptr, nullptr, nullptr));
        h.resultInCallback.store(zorStopSDK(h.handle, -1));
    };
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("busy");
    ASSERT_TRUE(waitUntil([&] { return host.count("handle") == 1; }));
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    EXPECT_EQ(trackResult.load(), ZOR_ERROR_STOPPED);
    EXPECT_EQ(handlerResult.load(), ZOR_ERROR_STOPPED);
    EXPECT_EQ(host.resultInCallback.load(), ZOR_ERROR_STOPPED);
    EXPECT_EQ(host.count("close"), 1);
}

// The handler's calls into the instance take their turn at the API lock
// after the calls that were waiting before them, however busy the host's
// threads keep it: an event call and a call that needs the lock.
TEST_F(HailNoteSdkTest, TheHandlersCallsTakeTheirTurnWhileHostThreadsKeepTheInstanceBusy) {
    const int kMessages = 5;
    const int kBusyThreads = 8;
    std::atomic<long long> slowestMs{0};
    std::atomic<int> answered{0};
    auto timed = [&](const std::function<int()>& call) {
        const auto start = std::chrono::steady_clock::now();
        if (call() == ZOR_OK)
            ++answered;
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        long long seen = slowestMs.load();
        while (ms > seen && !slowestMs.compare_exchange_weak(seen, ms)) {
        }
    };
    host.inHandle = [&](Host& h) {
        timed([&] {
            ZORExceptionEvent exception = {"handler", "busy host", "", ""};
            return zorTrackException(h.handle, exception, "");
        });
        timed([&] {
            char* id = nullptr;
            const int result = zorGetClientID(h.handle, &id);
            zorFree(id);
            return result;
        });
    };
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (int t = 0; t < kBusyThreads; ++t) {
        busy.emplace_back([&, t] {
            while (!done.load())
                zorSetCustomProperty(handle, 1 + t, "busy");
        });
    }
    ::Sleep(100);
    for (int i = 0; i < kMessages; ++i)
        enqueue("message " + std::to_string(i));
    const bool allShown = waitUntil([&] { return host.count("handle") == kMessages; }, 20000);
    done.store(true);
    for (std::thread& t : busy)
        t.join();
    ASSERT_TRUE(waitUntil([&] { return answered.load() == 2 * kMessages; }));
    std::printf("handler's slowest call among %d busy threads: %lld ms\n", kBusyThreads,
                slowestMs.load());
    EXPECT_TRUE(allShown);
    EXPECT_LE(slowestMs.load(), 1000);
    EXPECT_EQ(host.shown().size(), static_cast<std::size_t>(kMessages));
}

}  // namespace
