// Condition variables: timed waits that time out or are signalled, signals
// that are lost when nobody waits, one signal waking one waiter, and misuse.
#include "support/ZORExceptionText.h"
#include "foundation/ZORCondVarWindows.h"
#include "foundation/ZORException.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

using ZORTest::messageOf;

class CondVar : public ::testing::Test {
protected:
    // Blocks until `count` waiters have registered with the condition
    // variable. Each waiter sets its flag while it holds the mutex and then
    // calls the wait, which registers before it releases the mutex, so a
    // thread that holds the mutex and sees the flags sees registered waiters.
    void awaitWaiters(int count) {
        for (;;) {
            {
                ZORMutexLock guard(&mutex);
                if (ready >= count) {
                    return;
                }
            }
            std::this_thread::sleep_for(milliseconds(1));
        }
    }

    ZORMutexWindows mutex{false, "Thread (w) stateLock"};
    ZORCondVarWindows cv{mutex, "Thread (w) stateCV"};
    int ready = 0;  // guarded by mutex
};

TEST_F(CondVar, RefusesAReentrantMutex) {
    ZORMutexWindows apiLock(true, "api");
    EXPECT_EQ(messageOf([&] { ZORCondVarWindows bad(apiLock, "cv"); }),
              "CondVar 'cv' BUG - CondVar ctor called with mutex that is reentrant");
}

TEST_F(CondVar, TimedWaitWithoutSignalTimesOutAndHoldsTheMutexAgain) {
    ZORMutexLock guard(&mutex);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(cv.timedWait(ZORTimeSpecVO(0, 100000)));
    EXPECT_GE(msSince(start), 90);
    EXPECT_EQ(messageOf([&] { mutex.lock(); }),
              "Mutex 'Thread (w) stateLock' Mutex::lock lock is not reentrant")
        << "the waiter must own the mutex again";
}

TEST_F(CondVar, ZeroDurationTimesOutAtOnce) {
    ZORMutexLock guard(&mutex);
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(cv.timedWait(ZORTimeSpecVO(0, 0)));
    EXPECT_LT(msSince(start), 50);
}

TEST_F(CondVar, SignalWakesARegisteredWaiter) {
    for (bool timed : {true, false}) {
        SCOPED_TRACE(timed);
        ready = 0;
        bool result = timed;
        long long waitedMs = -1;
        std::thread waiter([&] {
            ZORMutexLock guard(&mutex);
            ready = 1;
            const Clock::time_point start = Clock::now();
            result = timed ? cv.timedWait(ZORTimeSpecVO(5, 0)) : cv.wait();
            waitedMs = msSince(start);
        });
        awaitWaiters(1);
        {
            ZORMutexLock guard(&mutex);
            cv.signal();
        }
        waiter.join();
        EXPECT_EQ(result, !timed) << "timedWait answers false when signalled, wait true";
        EXPECT_LT(waitedMs, 2000);
    }
}

TEST_F(CondVar, SignalWithNobodyWaitingIsLost) {
    ZORMutexLock guard(&mutex);
    cv.signal();
    EXPECT_TRUE(cv.timedWait(ZORTimeSpecVO(0, 100000)));
}

TEST_F(CondVar, OneSignalWakesOneOfTwoWaiters) {
    int signalled = 0;
    int timedOut = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            ZORMutexLock guard(&mutex);
            ++ready;
            if (cv.timedWait(ZORTimeSpecVO(0, 300000))) {
                ++timedOut;
            } else {
                ++signalled;
            }
        });
    }
    awaitWaiters(2);
    {
        ZORMutexLock guard(&mutex);
        cv.signal();
    }
    for (std::thread& w : waiters) {
        w.join();
    }
    EXPECT_EQ(signalled, 1);
    EXPECT_EQ(timedOut, 1);
}

TEST_F(CondVar, WaitWithoutTheMutexThrowsAndLeavesNoWaiterBehind) {
    const std::string expected =
        "Mutex 'Thread (w) stateLock' Mutex::unlock called on unowned lock";
    EXPECT_EQ(messageOf([&] { cv.wait(); }), expected);
    EXPECT_EQ(messageOf([&] { cv.timedWait(ZORTimeSpecVO(1, 0)); }), expected);
    // The failed waits must not still count as waiters: otherwise this
    // signal would be kept for the next wait instead of being lost.
    cv.signal();
    ZORMutexLock guard(&mutex);
    EXPECT_TRUE(cv.timedWait(ZORTimeSpecVO(0, 50000)));
}

}  // namespace
