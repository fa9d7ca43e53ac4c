// The event queue and the session manager.
#include "EventTestSupport.h"
#include "FailingAllocations.h"

#include "core/config/ZORConfigFile.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORSessionManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {
// The queue's events as "code:session[:extra]" texts, emptying it.
std::vector<std::string> drain(ZOREventManager& queue) {
    std::vector<std::string> out;
    // A null return means the queue is empty and ends the loop. Each popped event is owned here,
    // which is why it is deleted at the end of its pass.
    while (ZOREventInfo* event = queue.popEvent()) {
        std::string text = event->getTypeCode() + ":" + event->getSessionId();
        // Only a user session start carries a third part, as in "0012:INST:user-session-1". For
        // other events the cast gives null and the text keeps its two parts.
        if (ZOREventUserSessionStart* start = dynamic_cast<ZOREventUserSessionStart*>(event))
            text += ":" + start->getUserSessionId();
        out.push_back(text);
        // This must come after the last use of start, which points into the same object.
        delete event;
    }
    return out;
}

TEST(EventQueueTest, EmptyQueueAndNullEvents) {
    ZOREventManager queue;
    EXPECT_EQ(nullptr, queue.popEvent());
    queue.addEvent(nullptr);
    EXPECT_EQ(nullptr, queue.popEvent());
}

TEST(EventQueueTest, FirstInFirstOutAndOwnership) {
    // The counter is declared outside the block so that it outlives the queue, whose destructor
    // still deletes three events that report to it. The two unique_ptrs are destroyed first, so
    // the sum is 2 + 3 = 5.
    std::atomic<int> deleted(0);
    {
        ZOREventManager queue;
        for (int i = 0; i < 5; ++i)
            queue.addEvent(new ZORCountedEvent(std::to_string(i), &deleted));
        std::unique_ptr<ZOREventInfo> first(queue.popEvent());
        std::unique_ptr<ZOREventInfo> second(queue.popEvent());
        EXPECT_EQ("0", first->getSessionId());
        EXPECT_EQ("1", second->getSessionId());
        EXPECT_EQ(0, deleted.load());  // popped events belong to the caller
    }
    // The queue deleted its three, the test its two.
    EXPECT_EQ(5, deleted.load());
}

TEST(EventQueueTest, AnAddTakesEveryEventAlsoWhenMemoryRunsOut) {
    // The queue links events into a list of their own: an add allocates
    // nothing, so it cannot fail and leave an event with its builder half
    // taken.
    std::atomic<int> deleted(0);
    ZOREventManager queue;
    const int kEvents = 10000;
    {
        std::vector<std::unique_ptr<ZOREventInfo>> built;
        for (int i = 0; i < kEvents; ++i)
            built.emplace_back(new ZORCountedEvent(std::to_string(i), &deleted));
        // The events and the vector holding them are built before this object exists, so only the
        // adds run within its scope. It is also destroyed before the vector, whose pointers are
        // empty by then because release() gave the events away.
        ZORFailingAllocations failing;
        for (std::unique_ptr<ZOREventInfo>& event : built)
            queue.addEvent(event.release());
    }
    EXPECT_EQ(0, deleted.load());
    for (int i = 0; i < kEvents; ++i) {
        std::unique_ptr<ZOREventInfo> event(queue.popEvent());
        ASSERT_NE(nullptr, event);
        EXPECT_EQ(std::to_string(i), event->getSessionId());
    }
    EXPECT_EQ(nullptr, queue.popEvent());
    // Each pass of the loop deleted its own event, so the full count is reached while the queue
    // still exists.
    EXPECT_EQ(kEvents, deleted.load());
}

TEST(EventQueueTest, EachProducersOrderSurvivesConcurrentAdds) {
    const int kThreads = 8;
    const int kPerThread = 2000;
    ZOREventManager queue;
    std::atomic<int> deleted(0);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. The
        // shared queue and counter are captured by reference and must outlive the threads.
        producers.emplace_back([&queue, &deleted, t] {
            for (int i = 0; i < kPerThread; ++i)
                queue.addEvent(
                    new ZORCountedEvent(std::to_string(t) + "/" + std::to_string(i), &deleted));
        });
    }
    // next[t] is the number expected next from producer t. The text "3/17" passes only when
    // next[3] is 17, so a lost, doubled or swapped event shows up, while the interleaving of
    // different producers is left open.
    std::vector<int> next(kThreads, 0);
    int popped = 0;
    while (popped < kThreads * kPerThread) {
        std::unique_ptr<ZOREventInfo> event(queue.popEvent());
        // Null only means that the queue is empty at this moment, since producers may still be
        // adding. The pass is not counted and the loop tries again.
        if (!event) {
            std::this_thread::yield();
            continue;
        }
        const std::string& id = event->getSessionId();
        const size_t slash = id.find('/');
        const int t = std::stoi(id.substr(0, slash));
        ASSERT_EQ(next[t], std::stoi(id.substr(slash + 1))) << id;
        ++next[t];
        ++popped;
    }
    // All 16000 events have been popped by now, so the threads have no add left. They must be
    // joined before the vector goes, because destroying a joinable std::thread ends the process.
    for (std::thread& p : producers)
        p.join();
    EXPECT_EQ(nullptr, queue.popEvent());
}

TEST(SessionManagerTest, SingleSessionModeImpliesTheUserSession) {
    ZOREventManager queue;
    ZORSessionManager sessions(&queue, false);
    sessions.startAppSession("INST");
    // Without multi-session mode the application session's id also serves as the user session's
    // id, hence INST twice. Stopping closes the user session before the application.
    EXPECT_EQ((std::vector<std::string>{"0001:INST", "0012:INST:INST"}), drain(queue));
    sessions.stopAllSessions();
    EXPECT_EQ((std::vector<std::string>{"0013:INST", "0002:INST"}), drain(queue));
}

TEST(SessionManagerTest, MultiSessionModeOpensAndClosesUserSessions) {
    ZOREventManager queue;
    ZORSessionManager sessions(&queue, true);
    sessions.startAppSession("INST");
    EXPECT_TRUE(sessions.startSession("user-session-1"));
    EXPECT_FALSE(sessions.startSession("user-session-1"));  // already active
    EXPECT_TRUE(sessions.isSessionActive("user-session-1"));
    EXPECT_TRUE(sessions.stopSession("user-session-1"));
    EXPECT_FALSE(sessions.stopSession("user-session-1"));  // no longer active
    EXPECT_FALSE(sessions.isSessionActive("user-session-1"));
    // The refused second start and second stop queue nothing: five calls leave three events. A
    // start carries the application's id and then the user session's, a stop only the user
    // session's.
    EXPECT_EQ(
        (std::vector<std::string>{"0001:INST", "0012:INST:user-session-1", "0013:user-session-1"}),
        drain(queue));
}

TEST(SessionManagerTest, StopClosesUserSessionsInByteOrderThenTheApplication) {
    ZOREventManager queue;
    ZORSessionManager sessions(&queue, true);
    sessions.startAppSession("INST");
    EXPECT_TRUE(sessions.startSession("b-session-0"));
    EXPECT_TRUE(sessions.startSession("a-session-0"));
    EXPECT_TRUE(sessions.startSession("B-session-0"));         // upper case sorts first
    EXPECT_TRUE(sessions.startSession("\xC3\xA9-session-0"));  // bytes above 0x7F sort last
    // Takes out the application start and the four user session starts, so the next list holds
    // only what stopping queues.
    drain(queue);
    sessions.stopAllSessions();
    // The first bytes are 0x42, 0x61, 0x62 and 0xC3, compared as unsigned values. As a signed char
    // 0xC3 would be negative and come first.
    EXPECT_EQ((std::vector<std::string>{"0013:B-session-0", "0013:a-session-0", "0013:b-session-0",
                                        "0013:\xC3\xA9-session-0", "0002:INST"}),
              drain(queue));
    EXPECT_FALSE(sessions.isSessionActive("a-session-0"));
}

TEST(SessionManagerTest, DestructionQueuesNothing) {
    ZOREventManager queue;
    {
        ZORSessionManager sessions(&queue, true);
        sessions.startAppSession("INST");
        sessions.startSession("user-session-1");
        // Empties the queue so that an event found after the block could only come from the
        // session manager's destructor.
        drain(queue);
    }
    EXPECT_EQ(nullptr, queue.popEvent());
}
}  // namespace
