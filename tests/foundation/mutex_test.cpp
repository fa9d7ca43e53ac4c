// Owner-checked mutexes: re-entrancy counts seen from other threads, misuse
// with its exact texts, mutual exclusion, and the scoped guard.
#include "support/ZORExceptionText.h"
#include "foundation/ZORException.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The message of the ZORException that fn throws, or a marker.
using ZORTest::messageOf;

// Whether another thread can take the mutex right now (it releases it again).
bool freeForOtherThread(ZORMutex& mutex) {
    // The async policy forces a new thread. A deferred call would run on the caller's own thread
    // inside get(), where a re-entrant mutex held by the caller would look free.
    return std::async(std::launch::async,
                      [&mutex] {
                          const bool taken = mutex.tryLock();
                          if (taken) {
                              // Ownership belongs to the thread, so the unlock has to happen here
                              // and not in the caller.
                              mutex.unlock();
                          }
                          return taken;
                      })
        .get();
}

// Holds a mutex on a helper thread until release() is called.
class OtherHolder {
public:
    // The constructor returns only once the helper thread owns the mutex, so the next statement of
    // a test can rely on it being taken. Locking and unlocking both stay on the helper, as the
    // owner check demands.
    explicit OtherHolder(ZORMutex& mutex) : m_mutex(mutex) {
        std::promise<void> locked;
        std::future<void> isLocked = locked.get_future();
        m_thread = std::thread([this, &locked] {
            m_mutex.lock();
            locked.set_value();
            m_release.get_future().wait();
            m_mutex.unlock();
        });
        isLocked.wait();
    }
    void release() {
        // After the first call the thread is no longer joinable, so the destructor can call this
        // again. A second set_value would throw, and destroying a thread that was not joined would
        // end the program.
        if (m_thread.joinable()) {
            m_release.set_value();
            m_thread.join();
        }
    }
    ~OtherHolder() { release(); }

private:
    // Not owned: the mutex has to outlive the holder.
    ZORMutex& m_mutex;
    std::promise<void> m_release;
    std::thread m_thread;
};

TEST(Mutex, ReentrantMutexIsHeldUntilTheLastUnlock) {
    ZORMutexWindows mutex(true, "SDK API lock");
    EXPECT_TRUE(mutex.isReentrant());
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock());
    mutex.lock();
    // The lock, tryLock and second lock above make three holds. The mutex must look taken with 3,
    // 2 and 1 remaining, and become free only after the third unlock.
    for (int remaining = 3; remaining > 0; --remaining) {
        SCOPED_TRACE(remaining);
        EXPECT_FALSE(freeForOtherThread(mutex));
        mutex.unlock();
    }
    EXPECT_TRUE(freeForOtherThread(mutex));
    EXPECT_EQ(messageOf([&] { mutex.unlock(); }),
              "Mutex 'SDK API lock' Mutex::unlock called on unowned lock");
}

TEST(Mutex, LockFromAnotherThreadBlocksUntilReleased) {
    ZORMutexWindows mutex(true, "api");
    mutex.lock();
    mutex.lock();
    // Atomic because this thread reads it while the other may be writing it.
    std::atomic<bool> acquired(false);
    std::thread other([&] {
        mutex.lock();
        acquired = true;
        mutex.unlock();
    });
    // The pause gives a wrongly admitted thread time to show itself. On a slow machine it may hide
    // such an error, but it cannot make a correct mutex fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);
    mutex.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired) << "released after the first of two unlocks";
    mutex.unlock();
    // Joining guarantees that the other thread has had its turn before the final check.
    other.join();
    EXPECT_TRUE(acquired);
}

TEST(Mutex, NonReentrantOwnerRelockThrowsAndStillHoldsOnce) {
    ZORMutexWindows mutex(false, "Thread (w) stateLock");
    EXPECT_FALSE(mutex.isReentrant());
    mutex.lock();
    EXPECT_EQ(messageOf([&] { mutex.lock(); }),
              "Mutex 'Thread (w) stateLock' Mutex::lock lock is not reentrant");
    EXPECT_FALSE(mutex.tryLock()) << "the owner's tryLock answers false without throwing";
    EXPECT_FALSE(freeForOtherThread(mutex));
    // One unlock is enough, which shows that neither the throwing lock nor the failed tryLock
    // added a hold.
    mutex.unlock();
    EXPECT_TRUE(freeForOtherThread(mutex));
}

TEST(Mutex, UnlockByAThreadThatDoesNotHoldItThrowsAndChangesNothing) {
    for (bool reentrant : {true, false}) {
        SCOPED_TRACE(reentrant);
        ZORMutexWindows mutex(reentrant, "SDK API lock");
        const std::string expected = "Mutex 'SDK API lock' Mutex::unlock called on unowned lock";

        EXPECT_EQ(messageOf([&] { mutex.unlock(); }), expected) << "nobody holds it";
        EXPECT_TRUE(freeForOtherThread(mutex));

        OtherHolder holder(mutex);
        EXPECT_EQ(messageOf([&] { mutex.unlock(); }), expected) << "another thread holds it";
        EXPECT_FALSE(mutex.tryLock()) << "still held by the other thread";
        // This also joins the helper, so the tryLock that follows cannot run ahead of its unlock.
        holder.release();  // the holder's own unlock still works
        EXPECT_TRUE(mutex.tryLock());
        mutex.unlock();
    }
}

TEST(Mutex, GuardsSharedDataAcrossThreads) {
    for (bool reentrant : {true, false}) {
        SCOPED_TRACE(reentrant);
        ZORMutexWindows mutex(reentrant, "counter");
        long counter = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < 5000; ++i) {
                    ZORMutexLock guard(&mutex);
                    // The increment is split into a read, a yield and a write so that threads
                    // without exclusion would overwrite each other's updates. Four threads with
                    // 5000 rounds each must give exactly 20000.
                    long value = counter;
                    std::this_thread::yield();
                    counter = value + 1;
                }
            });
        }
        for (std::thread& w : workers) {
            w.join();
        }
        EXPECT_EQ(counter, 20000);
    }
}

TEST(MutexLock, UnlocksAtTheEndOfTheScope) {
    ZORMutexWindows mutex(false, "m");
    {
        ZORMutexLock guard(&mutex);
        EXPECT_FALSE(freeForOtherThread(mutex));
    }
    EXPECT_TRUE(freeForOtherThread(mutex));
}

TEST(MutexLock, SwallowsUnlockErrorsEvenWhileAnotherExceptionPasses) {
    ZORMutexWindows mutex(false, "m");
    // The guarded mutex is released early, so the guard's own unlock throws.
    EXPECT_NO_THROW({
        ZORMutexLock guard(&mutex);
        mutex.unlock();
    });
    // Here the guard is destroyed while the stack unwinds. An exception leaving its destructor at
    // that point would terminate the program, so receiving the runtime_error shows that the unlock
    // error stayed inside.
    EXPECT_THROW(
        {
            ZORMutexLock guard(&mutex);
            mutex.unlock();
            throw std::runtime_error("passing");
        },
        std::runtime_error);
    EXPECT_TRUE(freeForOtherThread(mutex));
}

TEST(MutexLock, GuardWhoseLockThrowsNeverUnlocks) {
    ZORMutexWindows mutex(false, "m");
    mutex.lock();
    // The constructor throws, so the guard never exists and its destructor does not run. An unlock
    // from it would succeed, because this thread is the owner, and would silently give up the hold
    // taken above.
    EXPECT_EQ(messageOf([&] { ZORMutexLock guard(&mutex); }),
              "Mutex 'm' Mutex::lock lock is not reentrant");
    EXPECT_FALSE(freeForOtherThread(mutex)) << "the failed guard released the owner's lock";
    mutex.unlock();
    EXPECT_TRUE(freeForOtherThread(mutex));
}

}  // namespace
