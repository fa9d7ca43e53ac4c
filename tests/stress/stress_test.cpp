// Host threads reporting while the instance stops, and many short lives of
// an instance: nothing lost, nothing doubled, no hang, no thread left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../core/startstop/startstop_support.h"
#include "zorsdk.h"

using namespace zortest;
using namespace zorSDKCPP;

namespace {

int configure(void* h, const TempDir& dir) {
    return zorCreateConfig(h, dir.path.c_str(), kProductId, kAppName, kServer, 3, "", false, false);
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

// Eight threads report, each in a session of its own, while one thread
// closes and reopens those sessions, another runs connection tests and
// message checks, and a last one stops the instance. Checked: every answer is
// one that the call can give; each thread's accepted events are written once,
// in its order; an accepted event lies inside an open span of its session
// and before the closing line of the instance; nothing is accepted once the
// stop has begun; and no event is written while an operation that holds the
// API lock changes its session.
TEST(Stress, ReportingWhileSessionsChangeRequestsRunAndTheInstanceStops) {
    ShortPeriods periods;
    TempDir dir;
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    void* handle = zorCreateInstance(false);
    ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "", true,
                              false),
              ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);

    const int kThreads = 8;
    const int kEvents = 40000;
    std::vector<std::string> sessions;
    for (int t = 0; t < kThreads; ++t) {
        sessions.push_back("reporter-session-" + std::to_string(t));
        ASSERT_EQ(zorStartSession(handle, sessions[t].c_str()), ZOR_OK);
    }
    struct Call {
        int index;
        int result;
        bool stopSeen;  // getState showed the stop before this call
    };
    std::vector<std::vector<Call>> calls(kThreads);
    std::atomic<bool> go{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            calls[t].reserve(kEvents);
            while (!go.load())
                std::this_thread::yield();
            const std::string category = "thread" + std::to_string(t);
            for (int i = 0; i < kEvents; ++i) {
                bool stopSeen = false;
                if (i % 64 == 0) {
                    const int s = zorGetState(handle);
                    stopSeen = s == ZOR_STATE_STOP_REQUESTED || s == ZOR_STATE_STOPPING ||
                               s == ZOR_STATE_STOPPED;
                }
                const std::string name = std::to_string(i);
                const int result =
                    zorTrackEvent(handle, category.c_str(), name.c_str(), sessions[t].c_str());
                calls[t].push_back(Call{i, result, stopSeen});
                ++made;
            }
        });
    }
    std::vector<int> sessionAnswers, requestAnswers;
    threads.emplace_back([&] {
        std::mt19937 random(7);
        while (!go.load())
            std::this_thread::yield();
        while (!stopped.load()) {
            const std::string& id = sessions[random() % kThreads];
            sessionAnswers.push_back(zorStopSession(handle, id.c_str()));
            std::this_thread::yield();
            sessionAnswers.push_back(zorStartSession(handle, id.c_str()));
        }
    });
    threads.emplace_back([&] {
        while (!go.load())
            std::this_thread::yield();
        while (!stopped.load()) {
            requestAnswers.push_back(zorTestConnection(handle));
            char* message = nullptr;
            int count = 0, type = 0;
            requestAnswers.push_back(zorCheckForHailNote(handle, &message, &count, &type));
            if (message != nullptr)
                zorFree(message);
            // A host asks now and then, not back to back: requests hold the
            // API lock, and event calls wait for them by design.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    go.store(true);
    // The stop comes while a third of the calls are still to be made.
    while (made.load() < kThreads * kEvents * 2 / 3)
        std::this_thread::yield();
    EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
    stopped.store(true);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);

    for (int answer : sessionAnswers)
        EXPECT_TRUE(answer == ZOR_OK || answer == ZOR_ERROR_SESSION_NOT_ACTIVE ||
                    answer == ZOR_ERROR_SESSION_ALREADY_ACTIVE || answer == ZOR_ERROR_STOPPED)
            << answer;
    for (int answer : requestAnswers)
        EXPECT_TRUE(answer == ZOR_ERROR_REQUEST_FAILED || answer == ZOR_ERROR_TOO_SOON ||
                    answer == ZOR_ERROR_STOPPED)
            << answer;

    // The log, walked in order: which sessions are open, whether the
    // instance's closing line has passed, and each thread's events.
    std::set<std::string> open;
    bool instanceClosed = false;
    std::vector<std::vector<int>> logged(kThreads);
    int outsideSession = 0, afterClosing = 0;
    for (const std::string& line : dir.logLines()) {
        const std::string type = typeOf(line);
        if (type == "0012") {
            open.insert(field(line, 3));
        } else if (type == "0013") {
            open.erase(field(line, 1));
        } else if (type == "0002") {
            instanceClosed = true;
        } else if (type == "0021") {
            const int t = std::stoi(field(line, 3).substr(6));
            logged[t].push_back(std::stoi(field(line, 4)));
            if (open.count(field(line, 1)) == 0)
                ++outsideSession;
            if (instanceClosed)
                ++afterClosing;
        }
    }
    EXPECT_TRUE(instanceClosed);
    EXPECT_EQ(0, outsideSession);
    EXPECT_EQ(0, afterClosing);
    std::size_t acceptedTotal = 0, refusedAfterStop = 0, notActive = 0;
    for (int t = 0; t < kThreads; ++t) {
        std::vector<int> accepted;
        bool stopAnswered = false, stopSeen = false;
        int unexpected = 0, acceptedAfterStop = 0;
        for (const Call& call : calls[t]) {
            stopSeen = stopSeen || call.stopSeen;
            if (call.result == ZOR_OK) {
                accepted.push_back(call.index);
                if (stopAnswered || stopSeen)
                    ++acceptedAfterStop;
            } else if (call.result == ZOR_ERROR_STOPPED) {
                stopAnswered = true;
                ++refusedAfterStop;
            } else if (call.result == ZOR_ERROR_SESSION_NOT_ACTIVE) {
                ++notActive;
            } else {
                ++unexpected;
            }
        }
        EXPECT_EQ(0, unexpected) << "thread " << t;
        EXPECT_EQ(0, acceptedAfterStop) << "thread " << t;
        // Every accepted event once, in the thread's order, and nothing else.
        EXPECT_EQ(accepted, logged[t]) << "thread " << t;
        acceptedTotal += accepted.size();
    }
    EXPECT_GT(acceptedTotal, 0u);
    EXPECT_GT(refusedAfterStop, 0u);
    // The sessions did close under the reporters.
    EXPECT_GT(notActive, 0u);
}

// Eight threads report while the instance starts: a call before the start
// answers -210, one after it 0, never the other way round on one thread, and
// every accepted event follows the lines that open the sessions.
TEST(Stress, ReportingWhileTheInstanceStarts) {
    ShortPeriods periods;
    TempDir dir;
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    void* handle = zorCreateInstance(false);
    ASSERT_EQ(configure(handle, dir), ZOR_OK);
    const int kThreads = 8;
    const int kAfterStart = 2000;
    std::vector<std::vector<int>> answers(kThreads);
    std::atomic<bool> go{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> reporters;
    for (int t = 0; t < kThreads; ++t) {
        reporters.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            const std::string category = "thread" + std::to_string(t);
            int accepted = 0;
            for (int i = 0; accepted < kAfterStart; ++i) {
                const int result =
                    zorTrackEvent(handle, category.c_str(), std::to_string(i).c_str(), "");
                answers[t].push_back(result);
                accepted += result == ZOR_OK ? 1 : 0;
                ++calls;
            }
        });
    }
    go.store(true);
    while (calls.load() < 1000)
        std::this_thread::yield();
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    for (std::thread& r : reporters)
        r.join();
    ASSERT_EQ(zorStopSDK(handle, -1), ZOR_OK);
    ASSERT_EQ(zorDestroyInstance(handle), ZOR_OK);

    std::vector<std::vector<std::string>> expected(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        bool started = false;
        int wrongOrder = 0, unexpected = 0;
        for (std::size_t i = 0; i < answers[t].size(); ++i) {
            if (answers[t][i] == ZOR_OK) {
                started = true;
                expected[t].push_back(std::to_string(i));
            } else if (answers[t][i] == ZOR_ERROR_NOT_STARTED) {
                wrongOrder += started ? 1 : 0;
            } else {
                ++unexpected;
            }
        }
        EXPECT_EQ(0, wrongOrder) << "thread " << t;
        EXPECT_EQ(0, unexpected) << "thread " << t;
    }
    std::vector<std::vector<std::string>> logged(kThreads);
    std::vector<std::string> before;  // the types of the lines before the first event
    bool seenEvent = false;
    for (const std::string& line : dir.logLines()) {
        const std::string type = typeOf(line);
        if (type == "0021") {
            seenEvent = true;
            logged[std::stoi(field(line, 3).substr(6))].push_back(field(line, 4));
        } else if (!seenEvent) {
            before.push_back(type);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"0051", "0001", "0012"}), before);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(expected[t], logged[t]) << "thread " << t;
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

}  // namespace
