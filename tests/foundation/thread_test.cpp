// Worker threads: runs and periods, maximum runs, wake, pause and stop in
// each state, misuse, join rules and destruction; the exported sleep; and the
// owner of a Win32 handle that threads use.
//
// Runs are observed through a runnable that records them and that the test
// can hold inside run(); periods that must not pass in a test are long, and
// nothing waits for them.
#include "support/ZORExceptionText.h"
#include "foundation/ZORException.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORWinHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const milliseconds kPatience(3000);  // far beyond any wait that must succeed

// Fractions are cut off, so 59.9 ms counts as 59 when compared with a bound.
long long msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

// Splits into seconds and microseconds: 1500 becomes 1 and 500000, 300 becomes 0 and 300000.
ZORTimeSpecVO millis(uint32_t ms) {
    return ZORTimeSpecVO(ms / 1000, ms % 1000 * 1000);
}

// Records its runs. When gated, every run waits inside run() until the test
// releases it.
class ProbeRunnable : public ZORRunnable {
public:
    explicit ProbeRunnable(bool gated = false) : m_gated(gated) {}

    void run() override {
        // Copied under the lock and called after it is released, so an action may block, throw or
        // use the probe without holding up the test.
        std::function<void()> action;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // GetCurrentThread returns a pseudo handle that means whichever thread uses it. The
            // first run duplicates it into a real handle, which the test thread can wait on later;
            // the SYNCHRONIZE right is enough for that.
            if (!m_osThread) {
                HANDLE own = nullptr;
                ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(),
                                  ::GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0);
                m_osThread.reset(own);
            }
            // The start is recorded and announced before the gate, so a test can see that a run
            // has begun while it is still being held.
            m_starts.push_back(Clock::now());
            // Runs are numbered from 1 here: the first run passes the gate once m_released reaches
            // 1, the second once it reaches 2.
            const size_t run = m_starts.size();
            m_changed.notify_all();
            // Waiting gives up the mutex, which lets the test call releaseOne(), ungate() or the
            // getters during a held run.
            m_changed.wait(lock, [&] { return !m_gated || m_released >= run; });
            m_ends.push_back(Clock::now());
            m_changed.notify_all();
            action = m_action;
        }
        // The end is already recorded at this point, so a run whose action throws still counts as
        // ended for waitEnded().
        if (action) {
            action();
        }
    }

    // Something to do at the end of every run, outside the probe's lock.
    void setAction(std::function<void()> action) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_action = std::move(action);
    }

    // Counts runs since the probe was created, not new ones; it answers at once if that many have
    // already started.
    bool waitStarted(size_t runs) {
        return waitFor([&] { return m_starts.size() >= runs; });
    }
    // True as soon as the run is recorded, which is before run() returns. The thread's own state
    // may lag behind, so tests that need it to be asleep also call waitForState().
    bool waitEnded(size_t runs) {
        return waitFor([&] { return m_ends.size() >= runs; });
    }

    // Lets the oldest held run finish.
    void releaseOne() {
        // The count is kept, so a release given before its run begins is not lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_released;
        m_changed.notify_all();
    }
    // Lets every run finish, now and later.
    void ungate() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gated = false;
        m_changed.notify_all();
    }

    size_t started() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_starts.size();
    }
    // Counts from 0, unlike the wait functions: startOf(1) is the second run. Asking for a run
    // that has not begun throws from at().
    Clock::time_point startOf(size_t run) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_starts.at(run);
    }
    Clock::time_point endOf(size_t run) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ends.at(run);
    }
    // Whether the operating-system thread that ran this runnable has ended.
    // The wait runs without the probe's lock, which a run still needs to end.
    bool osThreadEnded(milliseconds within) {
        HANDLE osThread = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            osThread = m_osThread.get();
        }
        // Without any run there is no handle and the answer is false. A time of zero only checks
        // the present state and does not wait.
        return osThread != nullptr &&
               ::WaitForSingleObject(osThread, static_cast<DWORD>(within.count())) == WAIT_OBJECT_0;
    }

private:
    template <class Predicate>
    bool waitFor(Predicate done) {
        // The predicate is evaluated with the mutex held, so it may read the lists directly. On a
        // timeout wait_for returns its last result, which makes a missed event false and not a
        // hang.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kPatience, done);
    }

    std::mutex m_mutex;
    // Shared by held runs and waiting tests, so changes are announced with notify_all; waking a
    // single waiter could pick the wrong one.
    std::condition_variable m_changed;
    bool m_gated;
    size_t m_released = 0;
    std::vector<Clock::time_point> m_starts;
    std::vector<Clock::time_point> m_ends;
    std::function<void()> m_action;
    // Filled by the first run and closed with the probe, so the handle can still be waited on
    // after the ZORThread object is gone.
    ZORWinHandle m_osThread;
};

// Polls every 2 ms, so a state that lasts a shorter time can be missed. Use it for states the
// thread stays in, such as sleeping, paused or finished.
bool waitForState(ZORThread& thread, int32_t state) {
    const Clock::time_point deadline = Clock::now() + kPatience;
    while (thread.getState() != state) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

using ZORTest::messageOf;

// Runs fn on a helper thread; false when it has not returned within the
// patience (the helper is then abandoned rather than hanging the test).
bool finishesInTime(std::function<void()> fn) {
    // Shared ownership, because an abandoned helper can outlive this call and must still have a
    // valid promise to set.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([fn, done] {
        fn();
        done->set_value();
    }).detach();
    return finished.wait_for(kPatience) == std::future_status::ready;
}

class Thread : public ::testing::Test {
protected:
    // The order matters: destroy waits for the current run, so a run still held at the gate would
    // block it forever. Destroying here also ends the thread before the probe it runs is
    // destroyed.
    void TearDown() override {
        probe.ungate();
        ZORThread::destroy(thread);
    }

    // A maximum of 0 means no limit on the runs.
    void createRecurring(const char* name, uint32_t periodMs, uint32_t maxRuns = 0) {
        thread = ZORThread::createRecurring(probe, name, millis(periodMs), maxRuns);
    }

    // Gated from the start, so a test that does not want to hold its runs has to call ungate()
    // first.
    ProbeRunnable probe{true};
    ZORThread* thread = nullptr;
};

TEST_F(Thread, OneShotRunsOnceAndFinishes) {
    probe.ungate();
    thread = ZORThread::createOneShot(probe, "oneshot");
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->getName(), "oneshot");
    EXPECT_FALSE(thread->isRecurring());
    // Creating the object runs nothing; the thread begins with start().
    EXPECT_EQ(thread->getState(), ZOR_THREAD_CREATED);
    EXPECT_EQ(thread->getTransition(), ZOR_TRANSITION_NONE);
    EXPECT_FALSE(thread->isRunning());

    thread->start();
    EXPECT_TRUE(probe.waitEnded(1));
    EXPECT_TRUE(thread->join());
    EXPECT_EQ(thread->getState(), ZOR_THREAD_FINISHED);
    EXPECT_EQ(probe.started(), 1u);
    EXPECT_TRUE(thread->join()) << "a second join answers at once";
}

TEST_F(Thread, MaximumOfThreeRunsGivesThreeRunsAPeriodApart) {
    probe.ungate();
    createRecurring("three", 60, 3);
    EXPECT_TRUE(thread->isRecurring());
    thread->start();
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_FINISHED));
    ASSERT_EQ(probe.started(), 3u);
    for (size_t run = 1; run < 3; ++run) {
        // The period counts from the end of one run to the start of the next. The bound of 50 for
        // a period of 60 leaves room for timer tolerance.
        EXPECT_GE(msBetween(probe.endOf(run - 1), probe.startOf(run)), 50) << run;
    }
    EXPECT_TRUE(thread->join());
    EXPECT_EQ(probe.started(), 3u);
}

TEST_F(Thread, UnlimitedRunsGoOnUntilStopped) {
    probe.ungate();
    createRecurring("unlimited", 20);
    thread->start();
    EXPECT_TRUE(probe.waitStarted(4));
    EXPECT_TRUE(thread->isRunning());
    // With no maximum the thread would go on, so the test has to stop it before joining.
    EXPECT_TRUE(thread->stop());
    EXPECT_TRUE(thread->join());
    EXPECT_EQ(thread->getState(), ZOR_THREAD_FINISHED);
    EXPECT_FALSE(thread->isRunning());
}

TEST_F(Thread, WakeDuringARunAddsNoRun) {
    createRecurring("wake-in-run", 200);
    thread->start();
    ASSERT_TRUE(probe.waitStarted(1));
    EXPECT_EQ(thread->getState(), ZOR_THREAD_RUNNING);
    // The request is accepted, yet it leaves no transition behind, so nothing is queued for after
    // the run.
    EXPECT_TRUE(thread->wake());
    EXPECT_EQ(thread->getTransition(), ZOR_TRANSITION_NONE);
    probe.releaseOne();
    ASSERT_TRUE(probe.waitStarted(2));
    // A wake saved up during the run would start the second run almost at once; 170 of the 200 ms
    // tells the two apart. The second run is held at the gate, but its start is already recorded.
    EXPECT_GE(msBetween(probe.endOf(0), probe.startOf(1)), 170)
        << "the next run comes a full period after the woken run";
}

TEST_F(Thread, WakeWhileSleepingRunsAtOnceAndStopEndsTheWait) {
    probe.ungate();
    createRecurring("wake-asleep", 60000);
    thread->start();
    ASSERT_TRUE(probe.waitEnded(1));
    // The run is recorded as ended before the thread goes to sleep. A wake sent in that gap would
    // count as one during a run and add nothing, so the test waits for the sleeping state first.
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_SLEEPING));
    const Clock::time_point woken = Clock::now();
    EXPECT_TRUE(thread->wake());
    ASSERT_TRUE(probe.waitStarted(2));
    // With a period of 60 seconds, a second run within one second can only come from the wake.
    EXPECT_LT(msBetween(woken, probe.startOf(1)), 1000);
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_SLEEPING)) << "sleeps a new period";

    const Clock::time_point stopped = Clock::now();
    EXPECT_TRUE(thread->stop());
    EXPECT_TRUE(thread->join());
    // Stop has to cut the new 60-second sleep short, or join would wait for the rest of it.
    EXPECT_LT(msBetween(stopped, Clock::now()), 1000);
    EXPECT_EQ(thread->getState(), ZOR_THREAD_FINISHED);
    EXPECT_EQ(probe.started(), 2u);
}

TEST_F(Thread, PauseWhileSleepingTakesEffectWhenThePeriodEndsWithoutARun) {
    probe.ungate();
    createRecurring("pause-asleep", 300);
    thread->start();
    ASSERT_TRUE(probe.waitEnded(1));
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_SLEEPING));
    EXPECT_TRUE(thread->pause());
    // The pause stays pending: the thread goes on sleeping and turns to paused when the 300 ms are
    // over.
    EXPECT_EQ(thread->getTransition(), ZOR_TRANSITION_PAUSE);
    EXPECT_TRUE(thread->pause()) << "a repeated pause is taken too";
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_PAUSED));
    EXPECT_GE(msBetween(probe.endOf(0), Clock::now()), 270)
        << "the pause cut the period short instead of waiting for its end";
    EXPECT_EQ(probe.started(), 1u);
    // Longer than one period, so a thread that was still sleeping normally would have run again by
    // now.
    std::this_thread::sleep_for(milliseconds(400));
    EXPECT_EQ(probe.started(), 1u) << "a paused thread waits without limit";

    // A wake is what leads out of the pause, and it brings a run with it.
    EXPECT_TRUE(thread->wake());
    EXPECT_TRUE(probe.waitStarted(2));
}

TEST_F(Thread, PeriodCountsAgainFromTheEndOfAWokenRun) {
    probe.ungate();
    createRecurring("wake-period", 300);
    thread->start();
    ASSERT_TRUE(probe.waitEnded(1));
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_SLEEPING));
    // Wakes the thread about 100 ms into its 300 ms. If the old schedule were kept, the third run
    // would follow some 200 ms after the woken one and miss the bound of 270 below.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(thread->wake());
    ASSERT_TRUE(probe.waitStarted(3));
    EXPECT_LT(msBetween(probe.endOf(0), probe.startOf(1)), 250)
        << "the woken run waited for the period";
    EXPECT_GE(msBetween(probe.endOf(1), probe.startOf(2)), 270)
        << "the period after a woken run was not a full one";
}

TEST_F(Thread, PauseDuringARunPausesWhenTheRunEndsUntilStopped) {
    createRecurring("pause-in-run", 100);
    thread->start();
    ASSERT_TRUE(probe.waitStarted(1));
    EXPECT_TRUE(thread->pause());
    // Released only after the pause was accepted, so the request surely arrives during the run.
    probe.ungate();
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_PAUSED));
    // More than two periods of 100 ms, enough for a missed pause to show as a second run.
    std::this_thread::sleep_for(milliseconds(250));
    EXPECT_EQ(probe.started(), 1u);

    // Stop also reaches a paused thread, which ends without another run.
    EXPECT_TRUE(thread->stop());
    EXPECT_TRUE(thread->join());
    EXPECT_EQ(thread->getState(), ZOR_THREAD_FINISHED);
    EXPECT_EQ(probe.started(), 1u);
}

TEST_F(Thread, WakeDuringTheSameRunCancelsAPause) {
    createRecurring("pause-wake", 100);
    thread->start();
    ASSERT_TRUE(probe.waitStarted(1));
    EXPECT_TRUE(thread->pause());
    EXPECT_EQ(thread->getTransition(), ZOR_TRANSITION_PAUSE);
    // During a run, wake takes back the pending pause and does nothing more: the next run still
    // waits for its full period.
    EXPECT_TRUE(thread->wake());
    EXPECT_EQ(thread->getTransition(), ZOR_TRANSITION_NONE);
    probe.ungate();
    ASSERT_TRUE(probe.waitStarted(2)) << "the thread slept its period instead of pausing";
    EXPECT_GE(msBetween(probe.endOf(0), probe.startOf(1)), 80);
}

TEST(ThreadStop, StopRightAfterStartPreventsTheFirstRun) {
    // Whether stop() comes before the new thread looks at its request is up
    // to the scheduler; creating a thread takes long enough that it usually
    // does. Whatever the order, a stopped thread runs at most once and ends.
    int withoutRun = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        ProbeRunnable probe;
        // The period of 60 seconds rules out a second run within the test, so the count is 0 when
        // stop came first and 1 when it did not.
        ZORThread* thread = ZORThread::createRecurring(probe, "early-stop", millis(60000), 0);
        thread->start();
        EXPECT_TRUE(thread->stop());
        EXPECT_TRUE(thread->join());
        EXPECT_EQ(thread->getState(), ZOR_THREAD_FINISHED);
        EXPECT_LE(probe.started(), 1u);
        if (probe.started() == 0) {
            ++withoutRun;
        }
        // The probe belongs to this round of the loop, so the thread must be gone before the round
        // ends.
        ZORThread::destroy(thread);
        EXPECT_EQ(thread, nullptr);
    }
    // One success in ten attempts is enough, as a single attempt can go either way.
    EXPECT_GT(withoutRun, 0);
}

TEST(ThreadStart, PauseIsRefusedUntilTheFirstRunHasTakenTheStart) {
    // A pause that comes before the new thread has looked at its start
    // request is refused; one that comes later pauses the thread after its
    // first run. Either way the answer must match what the thread does.
    int refused = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
        // The gate holds the first run until the answer of pause() is known, so the state reached
        // afterwards depends on that answer alone.
        ProbeRunnable probe(true);
        ZORThread* thread = ZORThread::createRecurring(probe, "early-pause", millis(60000), 0);
        thread->start();
        const bool taken = thread->pause();
        ASSERT_TRUE(probe.waitStarted(1));
        probe.ungate();
        // An accepted pause must lead to paused and a refused one to a normal sleep; each mismatch
        // has its own message.
        EXPECT_TRUE(waitForState(*thread, taken ? ZOR_THREAD_PAUSED : ZOR_THREAD_SLEEPING))
            << (taken ? "a pause that was taken got lost" : "a refused pause took effect");
        if (!taken) {
            ++refused;
        }
        ZORThread::destroy(thread);
    }
    EXPECT_GT(refused, 0);
}

TEST(ThreadMisuse, RequestsOnAOneShotThreadThrowAndSetTheErrorState) {
    struct Case {
        const char* text;
        // A member pointer lets one loop send all three requests.
        bool (ZORThread::*request)();
    };
    const Case cases[] = {
        {"BUG - called Thread::wake on non-recurring thread.", &ZORThread::wake},
        {"BUG - called Thread::pause on non-recurring thread.", &ZORThread::pause},
        {"BUG - called Thread::stop on non-recurring thread.", &ZORThread::stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProbeRunnable probe;
        ZORThread* thread = ZORThread::createOneShot(probe, "solo");
        // The thread was not started, so the misuse is recognised from its kind and not from what
        // it is doing. The message is made up of the type, the quoted name and the text.
        EXPECT_EQ(messageOf([&] { (thread->*c.request)(); }),
                  std::string("Thread 'solo' ") + c.text);
        EXPECT_EQ(thread->getState(), ZOR_THREAD_ERROR);
        EXPECT_FALSE(thread->join()) << "join answers false in the error state";
        ZORThread::destroy(thread);
    }
}

TEST_F(Thread, SecondStartThrowsAndTheThreadEndsAfterItsCurrentWait) {
    probe.ungate();
    createRecurring("twice", 100);
    thread->start();
    ASSERT_TRUE(probe.waitEnded(1));
    ASSERT_TRUE(waitForState(*thread, ZOR_THREAD_SLEEPING));
    EXPECT_EQ(messageOf([&] { thread->start(); }),
              "Thread 'twice' BUG - called Thread::start on non-startable state");
    EXPECT_EQ(thread->getState(), ZOR_THREAD_ERROR);
    // The second start does not interrupt the sleep. When the 100 ms are over, the thread sees the
    // error state and leaves without another run.
    EXPECT_TRUE(probe.osThreadEnded(kPatience));
    EXPECT_EQ(probe.started(), 1u);
    EXPECT_FALSE(thread->join());
    // On a recurring thread in the error state these requests answer false and do not throw.
    EXPECT_FALSE(thread->wake());
    EXPECT_FALSE(thread->stop());
}

TEST(ThreadMisuse, SecondStartDuringARunEndsTheThreadAfterThatRun) {
    ProbeRunnable probe(true);
    // A short period: a thread that went on would run again at once.
    ZORThread* thread = ZORThread::createRecurring(probe, "twice-running", millis(20), 0);
    thread->start();
    ASSERT_TRUE(probe.waitStarted(1));
    EXPECT_EQ(messageOf([&] { thread->start(); }),
              "Thread 'twice-running' BUG - called Thread::start on non-startable state");
    EXPECT_EQ(thread->getState(), ZOR_THREAD_ERROR);
    probe.ungate();
    EXPECT_TRUE(probe.osThreadEnded(kPatience));
    EXPECT_EQ(probe.started(), 1u);
    // The ending thread must not replace the error state with finished.
    EXPECT_EQ(thread->getState(), ZOR_THREAD_ERROR);
    ZORThread::destroy(thread);
}

TEST(ThreadMisuse, DestroyInTheErrorStateEndsASleepingOrPausedThread) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "sleeping");
        ProbeRunnable probe(true);
        ZORThread* thread = ZORThread::createRecurring(probe, "errored", millis(60000), 0);
        thread->start();
        ASSERT_TRUE(probe.waitStarted(1));
        // The pause is sent while the run is held, so it is pending when the gate opens and the
        // thread goes straight to paused.
        if (paused) {
            EXPECT_TRUE(thread->pause());
        }
        probe.ungate();
        ASSERT_TRUE(waitForState(*thread, paused ? ZOR_THREAD_PAUSED : ZOR_THREAD_SLEEPING));
        EXPECT_THROW(thread->start(), ZORConcurrencyException);
        ASSERT_EQ(thread->getState(), ZOR_THREAD_ERROR);

        // The thread sleeps 60 seconds or is paused without limit, so destroy has to wake it. The
        // helper thread turns a hang into a failed check.
        ASSERT_TRUE(finishesInTime([&thread] { ZORThread::destroy(thread); }))
            << "destroy did not end the waiting thread";
        // Zero waiting time: the system thread must already have ended when destroy returns, not
        // shortly after.
        EXPECT_TRUE(probe.osThreadEnded(milliseconds(0)));
        EXPECT_EQ(probe.started(), 1u);
    }
}

TEST(ThreadStates, RequestsThatDoNotApplyAnswerFalse) {
    struct Case {
        const char* name;
        // Moves a new thread into the wanted state and waits until it gets there; the "created"
        // row does nothing.
        std::function<void(ZORThread&, ProbeRunnable&)> bringIntoState;
        int32_t state;
    };
    const Case cases[] = {
        {"created", [](ZORThread&, ProbeRunnable&) {}, ZOR_THREAD_CREATED},
        {"finished",
         [](ZORThread& t, ProbeRunnable&) {
             t.start();
             waitForState(t, ZOR_THREAD_FINISHED);
         },
         ZOR_THREAD_FINISHED},
        {"failed",
         [](ZORThread& t, ProbeRunnable& p) {
             p.setAction([] { throw std::runtime_error("run failed"); });
             t.start();
             waitForState(t, ZOR_THREAD_FAILED);
         },
         ZOR_THREAD_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRunnable probe;
        // With a maximum of one run the thread finishes by itself, so no row needs stop() to get
        // to its state.
        ZORThread* thread = ZORThread::createRecurring(probe, c.name, millis(20), 1);
        c.bringIntoState(*thread, probe);
        ASSERT_EQ(thread->getState(), c.state);
        EXPECT_FALSE(thread->wake());
        EXPECT_FALSE(thread->pause());
        EXPECT_FALSE(thread->stop());
        EXPECT_EQ(thread->getState(), c.state) << "an unanswered request changes nothing";
        ZORThread::destroy(thread);
    }
}

TEST(ThreadStates, AnExceptionFromTheRunnableOnlyMarksTheThreadFailed) {
    // The library's own exception, a standard one and a plain int. The last is caught by a
    // catch-all handler only; if it escaped the thread function, the process would be terminated.
    const std::function<void()> throwers[] = {
        [] { throw ZORConcurrencyException("inner"); },
        [] { throw std::runtime_error("inner"); },
        [] { throw 42; },
    };
    for (bool recurring : {false, true}) {
        for (const std::function<void()>& thrower : throwers) {
            ProbeRunnable probe;
            probe.setAction(thrower);
            ZORThread* thread = recurring
                                    ? ZORThread::createRecurring(probe, "fails", millis(20), 0)
                                    : ZORThread::createOneShot(probe, "fails");
            thread->start();
            EXPECT_TRUE(waitForState(*thread, ZOR_THREAD_FAILED)) << recurring;
            // Join answers true for a failed thread, unlike for one in the error state.
            EXPECT_TRUE(thread->join());
            // A failure ends a recurring thread too: it has no run limit here and a period of 20
            // ms, yet runs once.
            EXPECT_EQ(probe.started(), 1u);
            ZORThread::destroy(thread);
        }
    }
}

TEST(ThreadJoin, NeverStartedAndRepeatedJoinsAnswerTrueAtOnce) {
    ProbeRunnable probe;
    ZORThread* thread = ZORThread::createRecurring(probe, "idle", millis(50), 0);
    // No system thread exists yet, so there is nothing to wait for, and the state stays created.
    EXPECT_TRUE(thread->join());
    EXPECT_TRUE(thread->join());
    EXPECT_EQ(thread->getState(), ZOR_THREAD_CREATED);
    ZORThread::destroy(thread);
    ZORThread::destroy(thread);  // a null pointer is left alone
}

TEST(ThreadJoin, AJoinBeforeStartDoesNotExemptTheStartedThreadFromBeingWaitedFor) {
    ProbeRunnable probe(true);
    ZORThread* thread = ZORThread::createRecurring(probe, "joined-early", millis(60000), 0);
    EXPECT_TRUE(thread->join());
    thread->start();
    ASSERT_TRUE(probe.waitStarted(1));
    // Join is called from a second thread, so this one can watch whether it blocks and open the
    // gate later.
    std::future<bool> joined = std::async(std::launch::async, [thread] { return thread->join(); });
    const bool returnedDuringTheRun =
        joined.wait_for(milliseconds(100)) == std::future_status::ready;
    // Must come before get(): the run is held at the gate, and waiting for join first would block
    // both sides.
    probe.ungate();
    // The thread has no run limit and the test does not call stop(), so join itself has to end the
    // recurring work after the current run.
    EXPECT_TRUE(joined.get());
    EXPECT_FALSE(returnedDuringTheRun) << "join did not wait for the started thread";
    // Destroying the object under a running thread would crash: let it end first.
    ASSERT_TRUE(probe.osThreadEnded(kPatience));
    EXPECT_EQ(thread->getState(), ZOR_THREAD_FINISHED);
    ZORThread::destroy(thread);
}

TEST(ThreadJoin, JoinFromTheThreadItselfAnswersFalse) {
    for (bool recurring : {false, true}) {
        SCOPED_TRACE(recurring);
        ProbeRunnable probe;
        ZORThread* thread = recurring ? ZORThread::createRecurring(probe, "self", millis(60000), 1)
                                      : ZORThread::createOneShot(probe, "self");
        std::promise<bool> answer;
        // Joining from inside the run would mean waiting for itself, so the call has to answer
        // false at once instead of blocking.
        probe.setAction([&] { answer.set_value(thread->join()); });
        thread->start();
        // Taking the future after the start is fine, because the promise keeps an answer that was
        // set earlier.
        std::future<bool> joined = answer.get_future();
        ASSERT_EQ(joined.wait_for(kPatience), std::future_status::ready);
        EXPECT_FALSE(joined.get());
        // The refused call from inside must not spoil a later join from outside.
        EXPECT_TRUE(thread->join());
        EXPECT_EQ(thread->getState(), ZOR_THREAD_FINISHED);
        ZORThread::destroy(thread);
    }
}

TEST(ThreadDestroy, DestroyStopsAndJoinsARunningThread) {
    ProbeRunnable probe(true);
    ZORThread* thread = ZORThread::createRecurring(probe, "busy", millis(60000), 0);
    thread->start();
    ASSERT_TRUE(probe.waitStarted(1));
    // Destroy blocks this thread until the run ends, so another thread has to open the gate. The
    // 50 ms give destroy time to be waiting by then.
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(50));
        probe.ungate();
    });
    ZORThread::destroy(thread);  // waits for the current run, runs no more
    // A std::thread that is still joinable when it is destroyed terminates the program.
    releaser.join();
    EXPECT_EQ(thread, nullptr);
    EXPECT_TRUE(probe.osThreadEnded(milliseconds(0)));
    EXPECT_EQ(probe.started(), 1u);
}

TEST(ThreadSleep, SleepsForTheDuration) {
    const Clock::time_point start = Clock::now();
    // Zero seconds and 60000 microseconds, that is 60 ms; the check allows 5 ms less.
    ZORThread::sleep(ZORTimeSpecVO(0, 60000));
    EXPECT_GE(msBetween(start, Clock::now()), 55);
}

TEST(WinHandle, ClosesOnResetAndDestructionButNotAfterRelease) {
    // Tests whether a handle is open without changing it: the query fails for a closed one.
    auto isOpen = [](HANDLE h) {
        DWORD flags = 0;
        return ::GetHandleInformation(h, &flags) != FALSE;
    };
    HANDLE first = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE second = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
        ZORWinHandle owner(first);
        EXPECT_TRUE(owner.isValid());
        // Taking over a new handle closes the one held before.
        owner.reset(second);
        EXPECT_FALSE(isOpen(first));
        // The move leaves the source empty. If both kept the handle, it would be closed twice at
        // the end of the block.
        ZORWinHandle moved(std::move(owner));
        EXPECT_FALSE(owner.isValid());
        EXPECT_EQ(moved.get(), second);
    }
    EXPECT_FALSE(isOpen(second));

    HANDLE kept = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    {
        ZORWinHandle owner(kept);
        // Release hands the handle back without closing it, so it is still open after the block
        // and the test must close it.
        EXPECT_EQ(owner.release(), kept);
    }
    EXPECT_TRUE(isOpen(kept));
    ::CloseHandle(kept);

    // INVALID_HANDLE_VALUE is not null, though some Windows calls return it on failure, so the
    // owner has to treat both values as no handle.
    EXPECT_FALSE(ZORWinHandle(INVALID_HANDLE_VALUE).isValid());
    EXPECT_FALSE(ZORWinHandle().isValid());
}

}  // namespace
