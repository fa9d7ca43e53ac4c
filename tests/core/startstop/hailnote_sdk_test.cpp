// The HailNote queue of an instance with a host's recorded C callbacks, and
// callbacks that call back into the instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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
    // Another instance of the same process, for handlers that call into it.
    void* other = nullptr;
    // Set before the start, because the message thread reads it without a lock.
    std::function<void(Host&)> inHandle;
    std::function<void(Host&)> inClose;
    std::atomic<bool> throwInHandle{false};
    // 1 means "not answered yet". Tests wait for the value to change, so an expected answer must
    // never be 1; the same holds for the state below.
    std::atomic<int> resultInCallback{1};
    std::atomic<int> stateInCallback{1};
};

void onHandle(void* context, const char*, const char*, int, const char* message) {
    Host* host = static_cast<Host*>(context);
    // Recorded before the test's own code runs or an exception is thrown. A count of 1 therefore
    // means that the handler was entered, not that it has finished.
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
        // The callbacks receive only the context, so the host needs its own copy of the handle to
        // call back into the instance.
        host.handle = handle;
        ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "",
                                  false, false),
                  ZOR_OK);
    }
    void TearDown() override {
        // The handle is null after destroy(), or when SetUp failed before creating an instance;
        // TearDown runs in that case too.
        if (handle != nullptr) {
            EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        }
    }
    void enqueue(const std::string& content) {
        // Puts the message straight into the instance's queue, so no server has to send one.
        Access::hailNoteManager(handle)->enqueue("40%", "200P", 3, content);
    }
    void destroy() {
        EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        handle = nullptr;
    }

    // Members are destroyed in reverse order and only after TearDown, so the host and the
    // directory outlive the instance that uses them.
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
    // Both messages must have arrived before the stop, so that the order of the three calls is
    // certain.
    ASSERT_TRUE(waitUntil([&] { return host.count("handle") == 2; }));
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    destroy();
    const std::vector<Host::Call> calls = host.snapshot();
    // Two messages and one close. The destroy that followed the stop did not close a second time.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].content, "one");
    EXPECT_EQ(calls[1].content, "two");
    EXPECT_EQ(calls[2].kind, "close");
    EXPECT_EQ(calls[2].thread, ::GetCurrentThreadId());
    // Messages are delivered on a thread of the instance, not on the one that started it.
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
    // A null handle function removes the whole handler, even though the other two callbacks are
    // passed again.
    ASSERT_EQ(zorSetHailNoteHandler(handle, nullptr, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("unseen");
    // The queue empties without a handler too. Only then does the empty record below show that the
    // message was dropped rather than still waiting.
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
    // The second message can arrive only if the message thread survived the exception thrown for
    // the first.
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
    // Here the stopping thread is the message thread, so the close runs there, inside the handler
    // call that asked for the stop.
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
    // The state is stored after the result, so once it has changed both values can be read.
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
    // No wait is needed: the close callback runs on this thread inside the stop, so its answer is
    // there when the stop returns.
    EXPECT_EQ(host.resultInCallback.load(), ZOR_ERROR_FATAL);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
}

TEST_F(HailNoteSdkTest, TheHandlerCallingInWhileAnotherThreadStopsDoesNotDeadlock) {
    // The handler waits until the stop on the test thread is under way (it
    // then waits for this very handler call), and only then calls in.
    std::atomic<int> trackResult{1};
    std::atomic<int> handlerResult{1};
    // The lambda uses local variables by reference. That holds because the stop on the test thread
    // waits for this handler call to end before the test goes on.
    host.inHandle = [&](Host& h) {
        waitUntil([&] { return zorGetState(h.handle) >= ZOR_STATE_STOP_REQUESTED; });
        ::Sleep(20);
        // These three calls must return with an error while the stop is still waiting for this
        // handler. If one of them waited for the stop in turn, neither thread could go on.
        trackResult.store(zorTrackEvent(h.handle, "c", "late", ""));
        handlerResult.store(zorSetHailNoteHandler(h.handle, nullptr, nullptr, nullptr, nullptr));
        h.resultInCallback.store(zorStopSDK(h.handle, -1));
    };
    ASSERT_EQ(zorSetHailNoteHandler(handle, &onHandle, &onClose, &onReady, &host), 0);
    ASSERT_EQ(zorStartSDK(handle), 0);
    enqueue("busy");
    // The handler has been entered and is held in its wait, so the stop below is sure to meet a
    // busy handler.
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

// A call made on a thread of its own, timed. A call that has not returned
// within the bound is left behind, its thread detached, so that a hang shows
// as a failure rather than as a test program that never ends.
class TimedCall {
public:
    explicit TimedCall(std::function<int()> call) : outcome(std::make_shared<Outcome>()) {
        std::shared_ptr<Outcome> o = outcome;
        thread = std::thread([o, call] {
            const auto start = std::chrono::steady_clock::now();
            const int result = call();
            o->ms.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count());
            o->result.store(result);
            o->done.store(true);
        });
    }
    ~TimedCall() {
        if (thread.joinable())
            thread.detach();
    }
    TimedCall(const TimedCall&) = delete;
    TimedCall& operator=(const TimedCall&) = delete;

    bool finishedWithin(int ms) {
        const bool done = waitUntil([&] { return outcome->done.load(); }, ms);
        if (done)
            thread.join();
        return done;
    }
    int result() const { return outcome->result.load(); }
    long long ms() const { return outcome->ms.load(); }

private:
    struct Outcome {
        std::atomic<bool> done{false};
        std::atomic<int> result{1};
        std::atomic<long long> ms{-1};
    };
    std::shared_ptr<Outcome> outcome;
    std::thread thread;
};

// Two running instances of one process, each with its own handler, which
// knows the other instance.
class TwoInstances {
public:
    TwoInstances() {
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(dirs[i].writeConfig(highLimits()));
            handles[i] = zorCreateInstance(false);
            EXPECT_EQ(zorCreateConfig(handles[i], dirs[i].path.c_str(), kProductId, kAppName,
                                      kServer, 3, "", false, false),
                      ZOR_OK);
            hosts[i].handle = handles[i];
        }
        hosts[0].other = handles[1];
        hosts[1].other = handles[0];
    }
    ~TwoInstances() {
        for (void* handle : handles) {
            if (handle != nullptr) {
                EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
            }
        }
    }
    TwoInstances(const TwoInstances&) = delete;
    TwoInstances& operator=(const TwoInstances&) = delete;

    void start() {
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(zorSetHailNoteHandler(handles[i], &onHandle, &onClose, &onReady, &hosts[i]),
                      ZOR_OK);
            ASSERT_EQ(zorStartSDK(handles[i]), ZOR_OK);
        }
    }
    // One message each, and the wait until both handlers hold theirs.
    bool showOneMessageEach() {
        for (void* handle : handles)
            Access::hailNoteManager(handle)->enqueue("40%", "200P", 3, "held");
        return waitUntil(
            [&] { return hosts[0].count("handle") == 1 && hosts[1].count("handle") == 1; });
    }
    // Destroys both, each within the bound; a destroy that hangs is left
    // behind.
    void destroyWithin(int ms) {
        for (void*& handle : handles) {
            void* h = handle;
            handle = nullptr;
            TimedCall destroy([h] { return zorDestroyInstance(h); });
            ASSERT_TRUE(destroy.finishedWithin(ms));
            std::printf("destroy took %lld ms\n", destroy.ms());
            EXPECT_EQ(destroy.result(), ZOR_OK);
        }
    }
    // After a hang: nothing is destroyed, so the test ends.
    void abandon() { handles[0] = handles[1] = nullptr; }

    ShortPeriods periods;
    TempDir dirs[2];
    Host hosts[2];
    void* handles[2] = {nullptr, nullptr};
};

// Each handler holds its message, then calls into the other instance, while
// two host threads stop both instances at once: each stop waits for its own
// handler, and that handler's call into the other instance, which is
// stopping too, gives up as a call into its own instance would.
TEST(HailNoteTwoInstancesTest, HandlersThatCallEachOtherDoNotHoldUpTwoStopsAtOnce) {
    TwoInstances two;
    for (Host& host : two.hosts) {
        host.inHandle = [](Host& h) {
            ::Sleep(1500);
            h.resultInCallback.store(zorSetCustomProperty(h.other, 1, "from the other handler"));
        };
    }
    two.start();
    ASSERT_TRUE(two.showOneMessageEach());
    TimedCall stopA([&] { return zorStopSDK(two.handles[0], 2); });
    TimedCall stopB([&] { return zorStopSDK(two.handles[1], 2); });
    const bool stoppedA = stopA.finishedWithin(20000);
    const bool stoppedB = stopB.finishedWithin(stoppedA ? 20000 : 0);
    std::printf("two stops at once: %lld ms and %lld ms\n", stopA.ms(), stopB.ms());
    if (!stoppedA || !stoppedB) {
        two.abandon();
        FAIL() << "a stop was still blocked after 20 s";
    }
    for (const TimedCall* stop : {&stopA, &stopB}) {
        EXPECT_EQ(stop->result(), ZOR_OK);
        EXPECT_LE(stop->ms(), 4000);
    }
    for (Host& host : two.hosts) {
        EXPECT_EQ(host.resultInCallback.load(), ZOR_ERROR_STOPPED);
        EXPECT_EQ(host.count("close"), 1);
    }
    two.destroyWithin(5000);
}

// A handler that stops or destroys the other instance while that
// instance's handler holds its own message and does the same to the first:
// a stop goes through, a destroy is refused as in the instance's own
// handler, and nothing hangs.
TEST(HailNoteTwoInstancesTest, HandlersThatStopOrDestroyEachOthersInstanceDoNotHang) {
    enum class Op { Stop, Destroy };
    struct Row {
        const char* what;
        Op first, second;  // what the handler of each instance does to the other
        int firstAnswer, secondAnswer;
    };
    const Row rows[] = {
        {"stop and stop", Op::Stop, Op::Stop, ZOR_OK, ZOR_OK},
        {"destroy and stop", Op::Destroy, Op::Stop, ZOR_ERROR_FATAL, ZOR_OK},
        {"destroy and destroy", Op::Destroy, Op::Destroy, ZOR_ERROR_FATAL, ZOR_ERROR_FATAL},
    };
    for (const Row& row : rows) {
        TwoInstances two;
        std::atomic<int> held{0};
        const Op ops[2] = {row.first, row.second};
        for (int i = 0; i < 2; ++i) {
            const Op op = ops[i];
            two.hosts[i].inHandle = [&held, op](Host& h) {
                ++held;
                waitUntil([&] { return held.load() == 2; });
                h.resultInCallback.store(op == Op::Stop ? zorStopSDK(h.other, -1)
                                                        : zorDestroyInstance(h.other));
            };
        }
        two.start();
        ASSERT_TRUE(two.showOneMessageEach()) << row.what;
        const bool answered = waitUntil(
            [&] {
                return two.hosts[0].resultInCallback.load() != 1 &&
                       two.hosts[1].resultInCallback.load() != 1;
            },
            20000);
        if (!answered) {
            two.abandon();
            ADD_FAILURE() << row.what << ": a handler's call was still blocked after 20 s";
            continue;
        }
        EXPECT_EQ(two.hosts[0].resultInCallback.load(), row.firstAnswer) << row.what;
        EXPECT_EQ(two.hosts[1].resultInCallback.load(), row.secondAnswer) << row.what;
        two.destroyWithin(5000);
    }
}

}  // namespace
