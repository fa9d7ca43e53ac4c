// The in-app message queue and its worker, driven through the C callback
// adapter with recorded callbacks.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/sdk/ZORStopMonitor.h"
#include "hailnote/ZORHailNoteHandlerAdapter.h"
#include "hailnote/ZORHailNoteManager.h"
#include "support/ZORWait.h"
#include "support/ZORCallLog.h"

namespace {

// Gives the shared helper a default limit of three seconds, long against the shortened timings
// that the fixture installs.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 3000) {
    return ZORTest::waitUntil(condition, timeoutMs);
}

// Stands in for the program's stop state and ignores the argument. The flag is atomic because a
// test sets it on its own thread while the manager may ask from its worker.
class FakeStopMonitor : public ZORStopMonitor {
public:
    bool isStopRequested(bool) override { return stop.load(); }
    std::atomic<bool> stop{false};
};

// What the three callbacks saw, in order.
struct Recorder : ZORTest::CallLog {
    std::atomic<int> ready{1};
    // Counts the ready callbacks, which lets a test wait until polling is really under way instead
    // of guessing a delay.
    std::atomic<int> readyQuestions{0};
    std::atomic<bool> throwInHandle{false};
    std::atomic<bool> throwInReady{false};
    std::atomic<bool> throwInClose{false};
    std::atomic<int> handleMillis{0};
    // A plain function without a lock, so a test has to set it before the worker starts.
    std::function<void()> duringHandle;
    ZORHailNoteManager* manager = nullptr;
    std::atomic<bool> inCallbackSeen{false};
};

// Logs "handle" before the hook and the delay, so that a test can wait for that entry and then act
// while the call is still running. "handle-end" is logged before the throw, so a failing call
// leaves both entries too.
void handleFn(void* context, const char* width, const char* height, int position,
              const char* message) {
    Recorder* r = static_cast<Recorder*>(context);
    // Asked on the calling thread in the middle of the callback, the one place where the manager
    // should answer true.
    if (r->manager != nullptr && r->manager->isInHandlerCall())
        r->inCallbackSeen.store(true);
    r->add({"handle", width, height, message, position, ::GetCurrentThreadId()});
    if (r->duringHandle)
        r->duringHandle();
    if (r->handleMillis.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(r->handleMillis.load()));
    r->add({"handle-end", "", "", message, position, ::GetCurrentThreadId()});
    if (r->throwInHandle.load())
        throw std::runtime_error("handler failed");
}

// The entry is written before the throw, so a closer that fails is still counted.
void closeFn(void* context) {
    Recorder* r = static_cast<Recorder*>(context);
    r->add({"close", "", "", "", 0, ::GetCurrentThreadId()});
    if (r->throwInClose.load())
        throw std::runtime_error("closer failed");
}

// The question is counted even when the callback then throws.
int readyFn(void* context) {
    Recorder* r = static_cast<Recorder*>(context);
    ++r->readyQuestions;
    if (r->throwInReady.load())
        throw std::runtime_error("ready failed");
    return r->ready.load();
}

class HailNoteManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The second argument is in microseconds: a period of 100 ms, ready polling every 20 ms
        // and a close pause of 5 ms keep the tests short.
        ZORHailNoteTimings t;
        t.period = ZORTimeSpecVO(0, 100000);
        t.pollInterval = ZORTimeSpecVO(0, 20000);
        t.closePause = ZORTimeSpecVO(0, 5000);
        timings = t;
        // Has to come before the manager is created, which takes up its timings at construction.
        // The pointer goes to a member, so the values outlive the call.
        ZORHailNoteManager::setTimingsForTesting(&timings);
        manager.reset(new ZORHailNoteManager(&monitor));
        recorder.manager = manager.get();
    }
    void TearDown() override {
        // The manager goes first, while the monitor, the adapter and the recorder that its worker
        // may still use are alive; only then is the timing override withdrawn.
        manager.reset();
        ZORHailNoteManager::setTimingsForTesting(nullptr);
    }
    void enqueue(const std::string& content, int position = 5) {
        manager->enqueue("50%", "300P", position, content);
    }

    ZORHailNoteTimings timings;
    FakeStopMonitor monitor;
    Recorder recorder;
    ZORHailNoteHandlerAdapter adapter{&handleFn, &closeFn, &readyFn, &recorder};
    std::unique_ptr<ZORHailNoteManager> manager;
};

TEST_F(HailNoteManagerTest, ShowsMessagesFirstInFirstOutWithTheirTextsUnchanged) {
    manager->setHandler(&adapter);
    // All three are queued before the thread starts, so the order shown is the order of the queue
    // and not of the thread's timing. The positions differ to tell the entries apart.
    enqueue("https://a.example/1", 1);
    enqueue("https://a.example/2", 9);
    enqueue("https://a.example/3", 5);
    manager->startThread();
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 3; }));
    EXPECT_EQ(recorder.shown(),
              (std::vector<std::string>{"https://a.example/1", "https://a.example/2",
                                        "https://a.example/3"}));
    const Recorder::Call first = recorder.snapshot()[0];
    EXPECT_EQ(first.width, "50%");
    EXPECT_EQ(first.height, "300P");
    EXPECT_EQ(first.position, 1);
    EXPECT_TRUE(recorder.inCallbackSeen.load());
    // The test thread is not inside a callback, so the answer here is false although it was true
    // within the handler.
    EXPECT_FALSE(manager->isInHandlerCall());
    // Polled, so that the check does not depend on whether the last entry leaves the queue before
    // or after its callback is logged.
    EXPECT_TRUE(waitUntil([&] { return manager->isQueueEmpty(); }));
}

TEST_F(HailNoteManagerTest, NextMessageWaitsUntilTheHandlerIsReady) {
    recorder.ready.store(0);
    manager->setHandler(&adapter);
    enqueue("first");
    enqueue("second");
    manager->startThread();
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 1; }));
    // Several polling rounds and thread periods pass: the second message
    // stays queued while the handler is not ready.
    ASSERT_TRUE(waitUntil([&] { return recorder.readyQuestions.load() >= 5; }));
    // 250 ms spans at least two of the 100 ms periods, so a period alone must not release the
    // second message.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(recorder.shown(), std::vector<std::string>{"first"});
    EXPECT_FALSE(manager->isQueueEmpty());
    // The handler is set and no stop is requested, but the queued second message is enough for a
    // refusal.
    EXPECT_FALSE(manager->canShowHailNote());

    recorder.ready.store(1);
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 2; }));
    EXPECT_EQ(recorder.shown()[1], "second");
}

TEST_F(HailNoteManagerTest, OneMessagePerRunEvenWhenTheHandlerIsReadyAtOnce) {
    ZORHailNoteTimings slow = timings;
    slow.period = ZORTimeSpecVO(0, 400000);
    // The slow period is installed only while paced is constructed; the next call but one puts the
    // fixture's timings back without changing paced.
    ZORHailNoteManager::setTimingsForTesting(&slow);
    ZORHailNoteManager paced(&monitor);
    ZORHailNoteManager::setTimingsForTesting(&timings);
    paced.setHandler(&adapter);
    paced.enqueue("50%", "300P", 5, "first");
    paced.enqueue("50%", "300P", 5, "second");
    const auto begin = std::chrono::steady_clock::now();
    paced.startThread();
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 1; }));
    // The handler was ready at once, but the second message waits for the
    // next run: the next period, as nothing wakes the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // 200 ms is half of the 400 ms period, so a second message by now would mean that one run
    // showed two.
    EXPECT_EQ(recorder.shown(), std::vector<std::string>{"first"});
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 2; }));
    // The clock started before the thread did, so the second run is due after about 400 ms; the
    // bound leaves 50 ms for timer tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(350));
    paced.stop();
    paced.join();
}

TEST_F(HailNoteManagerTest, MessageQueuedWithoutHandlerIsDroppedUnseen) {
    // A handler set and removed again before the start.
    manager->setHandler(&adapter);
    manager->setHandler(nullptr);
    EXPECT_FALSE(manager->hasHandler());
    enqueue("unseen");
    manager->startThread();
    // The queue empties although nothing can show the message: the worker discards it instead of
    // keeping it for a later handler.
    ASSERT_TRUE(waitUntil([&] { return manager->isQueueEmpty(); }));

    manager->setHandler(&adapter);
    enqueue("seen");
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 1; }));
    // The first text ever shown is the second one queued, which proves that setting a handler
    // later does not bring "unseen" back.
    EXPECT_EQ(recorder.shown()[0], "seen");
    manager->setHandler(nullptr);
    manager->stop();
    // No handler at stop time: no close callback.
    EXPECT_EQ(recorder.count("close"), 0);
}

// Stops on a helper thread, then stops again, joins and destroys the manager on the test thread.
// Each of these could run the closer, yet one entry is allowed.
TEST_F(HailNoteManagerTest, CloseRunsExactlyOnceOnTheStoppingThread) {
    manager->setHandler(&adapter);
    manager->startThread();
    std::atomic<DWORD> stopperId{0};
    std::thread stopper([&] {
        stopperId.store(::GetCurrentThreadId());
        manager->stop();
    });
    stopper.join();
    manager->stop();
    manager->join();
    manager.reset();
    ASSERT_EQ(recorder.count("close"), 1);
    // No message was queued, so the first entry is the close itself, and its thread must be the
    // one that called stop() first.
    EXPECT_EQ(recorder.snapshot()[0].thread, stopperId.load());
    EXPECT_EQ(recorder.count("handle"), 0);
}

TEST_F(HailNoteManagerTest, StopWaitsForAPendingHandleCallThenCloses) {
    recorder.handleMillis.store(150);
    manager->setHandler(&adapter);
    enqueue("slow");
    manager->startThread();
    // The entry appears at the start of the 150 ms call, so stop() below is called while the
    // handler is still busy.
    ASSERT_TRUE(waitUntil([&] { return recorder.count("handle") == 1; }));
    manager->stop();
    const std::vector<Recorder::Call> calls = recorder.snapshot();
    // With "handle" at index 0, the end of the call must be logged before the close, and both
    // before stop() returns.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].kind, "handle-end");
    EXPECT_EQ(calls[2].kind, "close");
}

TEST_F(HailNoteManagerTest, StopEndsTheReadyPollingOfAHandlerThatIsNeverReady) {
    recorder.ready.store(0);
    manager->setHandler(&adapter);
    enqueue("stuck");
    manager->startThread();
    // Two questions show that the worker is inside its polling loop when the stop arrives.
    ASSERT_TRUE(waitUntil([&] { return recorder.readyQuestions.load() >= 2; }));
    manager->stop();
    const auto begin = std::chrono::steady_clock::now();
    manager->join();
    // The handler stays at not ready, so only the stop can end the loop; a join that waited for
    // readiness would hang here.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_EQ(recorder.count("close"), 1);
}

TEST_F(HailNoteManagerTest, ThrowingCallbacksLeaveTheManagerWorking) {
    recorder.throwInHandle.store(true);
    recorder.throwInClose.store(true);
    manager->setHandler(&adapter);
    enqueue("one");
    enqueue("two");
    manager->startThread();
    // The first message's failure ends its display; the second is shown at a
    // later run of the same thread.
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return manager->isQueueEmpty(); }));

    recorder.throwInReady.store(true);
    // A ready callback that throws counts as not ready, and the answer recovers as soon as the
    // callback does.
    EXPECT_FALSE(manager->isHandlerReady());
    recorder.throwInReady.store(false);
    EXPECT_TRUE(manager->isHandlerReady());

    // The closer throws as well, and its exception must not reach the caller of stop().
    EXPECT_NO_THROW(manager->stop());
    EXPECT_EQ(recorder.count("close"), 1);
}

TEST_F(HailNoteManagerTest, NothingIsShownOnceAStopIsRequested) {
    // Set before the thread starts, so the first run already finds the request: the message is
    // removed from the queue without reaching the handler.
    monitor.stop.store(true);
    manager->setHandler(&adapter);
    enqueue("late");
    manager->startThread();
    ASSERT_TRUE(waitUntil([&] { return manager->isQueueEmpty(); }));
    EXPECT_EQ(recorder.count("handle"), 0);
}

// Here stop() runs on the worker itself, where waiting for the pending handle call would be a
// deadlock. The close therefore runs nested in that call, ahead of its "handle-end" entry.
TEST_F(HailNoteManagerTest, StopFromInsideTheHandleCallDoesNotWaitForItself) {
    recorder.duringHandle = [&] { manager->stop(); };
    manager->setHandler(&adapter);
    enqueue("stop me");
    manager->startThread();
    ASSERT_TRUE(waitUntil([&] { return recorder.count("close") == 1; }));
    const std::vector<Recorder::Call> calls = recorder.snapshot();
    EXPECT_EQ(calls[1].kind, "close");
    // Equal thread numbers show that the closer ran on the worker, the thread that called stop().
    EXPECT_EQ(calls[1].thread, calls[0].thread);
    EXPECT_FALSE(manager->isOwnThread());
}

TEST_F(HailNoteManagerTest, CanShowHailNoteNeedsAnEmptyQueueAHandlerAndNoStop) {
    struct Case {
        bool handler;
        bool queued;
        bool stopRequested;
        bool expected;
    };
    // The first row meets all three conditions, and each further row breaks exactly one of them.
    const Case cases[] = {
        {true, false, false, true},
        {false, false, false, false},
        {true, true, false, false},
        {true, false, true, false},
    };
    for (const Case& c : cases) {
        // This manager is not started, so a queued message stays in the queue while the answers
        // are checked.
        ZORHailNoteManager m(&monitor);
        if (c.handler)
            m.setHandler(&adapter);
        if (c.queued)
            m.enqueue("1P", "1P", 1, "x");
        monitor.stop.store(c.stopRequested);
        EXPECT_EQ(m.canShowHailNote(), c.expected) << c.handler << c.queued << c.stopRequested;
        EXPECT_EQ(m.hasHandler(), c.handler);
        EXPECT_EQ(m.isQueueEmpty(), !c.queued);
    }
    monitor.stop.store(false);
}

TEST_F(HailNoteManagerTest, AdapterSkipsAMissingCloserAndCountsAMissingReadyAsReady) {
    ZORHailNoteHandlerAdapter bare(&handleFn, nullptr, nullptr, &recorder);
    // Without a ready function the adapter answers 1 by itself, which lets the second message
    // follow the first.
    EXPECT_EQ(bare.readyForNext(), 1);
    EXPECT_NO_THROW(bare.close());
    manager->setHandler(&bare);
    enqueue("a");
    enqueue("b");
    manager->startThread();
    ASSERT_TRUE(waitUntil([&] { return recorder.shown().size() == 2; }));
    manager->stop();
    EXPECT_EQ(recorder.count("close"), 0);
    // The recorder is still the context, so a zero here shows that the default answer did not go
    // through readyFn.
    EXPECT_EQ(recorder.readyQuestions.load(), 0);
}

TEST_F(HailNoteManagerTest, DestroyingARunningManagerEndsItsThread) {
    recorder.ready.store(0);
    manager->setHandler(&adapter);
    enqueue("pending");
    manager->startThread();
    // Once shown, the message leaves the worker polling a handler that stays unready, so the
    // destructor has to interrupt it.
    ASSERT_TRUE(waitUntil([&] { return recorder.count("handle") == 1; }));
    const auto begin = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

}  // namespace
