// The memory and the queue of the host's events: pooled blocks reused and
// bounded, texts that need no cleaning taken as they are, the hand-made
// timestamp, and the lock-free queue under concurrent producers and a
// consumer that drains meanwhile.
#include "EventTestSupport.h"

#include "core/config/ZORConfigFile.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZOREventPool.h"
#include "core/events/ZOREventRules.h"
#include "core/events/ZOREvents.h"
#include "foundation/ZORStringUtil.h"
#include "foundation/ZORTimeUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
// Texts around every rule of the cleaning: blanks and controls at either
// end and inside, every byte value, and multi-byte characters.
std::vector<std::string> textsToClean() {
    // Fifteen chosen texts, then three for each of the 256 byte values, 783 in all.
    std::vector<std::string> texts = {"",      " ",       "\t\r\n ", "a",        " a",
                                      "a ",    "a b",     "a\tb",    "a\rb",     "a\nb",
                                      "\ta\t", "\na b\r", "a  b",    "\xC3\xA9", " \xE2\x82\xAC "};
    for (int b = 0; b < 256; ++b) {
        // Built by count and character, so the byte 0 gives a string of length one; a C string
        // would be empty.
        const std::string c(1, static_cast<char>(b));
        texts.push_back(c);
        texts.push_back("x" + c + "y");
        texts.push_back(c + "xy" + c);
    }
    return texts;
}

TEST(EventRulesTest, InPlaceChecksAgreeWithTheCleaningAndCuttingHelpers) {
    for (const std::string& text : textsToClean()) {
        const std::string cleaned = ZORStringUtil::trimAndClean(text);
        // isClean must be true exactly when cleaning would change nothing. A wrong true would let
        // an uncleaned text through, and a wrong false would only cost a needless copy, but the
        // test allows neither.
        EXPECT_EQ(cleaned == text, ZOREventRules::isClean(text)) << "[" << text << "]";
        EXPECT_EQ(cleaned.empty(), ZOREventRules::isBlank(text)) << "[" << text << "]";
    }
    // Seven characters of one to four bytes, 13 bytes in all. The limits from 0 to 11 thus include
    // cutting to nothing, cutting next to each multi-byte character and limits beyond the end.
    const std::string mixed =
        "a\xC3\xA9"
        "b\xE2\x82\xAC"
        "c\xF0\x9F\x98\x80"
        "d";
    for (unsigned limit = 0; limit < 12; ++limit) {
        EXPECT_EQ(ZORStringUtil::truncateUtf8(mixed, limit),
                  std::string(ZOREventRules::cut(mixed, limit)))
            << limit;
    }
    EXPECT_EQ(7u, ZOREventRules::utf8Chars(mixed));
}

TEST(EventRulesTest, TimestampIsTheClockTextOfEverySecond) {
    // Days around month and year ends, leap days, and both ends of the range.
    const uint32_t times[] = {0u,          59u,         86399u,      951782400u,
                              951868799u,  1709251199u, 1772600767u, 4107542399u,
                              4294967295u, 1234567890u, 1704067200u, 1735689599u};
    for (uint32_t t : times) {
        // The buffer has no room for a terminating NUL, so the string is built with its size.
        char text[ZOREventRules::kTimestampChars];
        ZOREventRules::formatTimestamp(t, text);
        EXPECT_EQ(ZORTimeUtil::formatUtcTimestamp(t), std::string(text, sizeof text)) << t;
    }
    for (uint32_t t = 0; t < 400u * 86400u * 365u / 100u; t += 86400u * 7u + 3671u) {
        char text[ZOREventRules::kTimestampChars];
        ZOREventRules::formatTimestamp(t, text);
        ASSERT_EQ(ZORTimeUtil::formatUtcTimestamp(t), std::string(text, sizeof text)) << t;
    }
}

// As config is built from dir's path, dir must stay declared first.
class EventPoolTest : public ::testing::Test {
protected:
    EventPoolTest() : config(nullptr, dir.path(), "0123456789", "app") {}

    ZORTempDir dir;
    ZORConfigFile config;
};

TEST_F(EventPoolTest, PooledEventsGiveTheLinesOfHeapEvents) {
    // Holds the time still, so that a pooled event and its heap twin carry the same timestamp and
    // their lines can be compared whole.
    ZORFakeClock clock(1772600767u);  // 2026-03-04T05:06:07
    // Declared before the events so that it is destroyed after them; deleting a pooled event gives
    // its block back to the pool.
    ZOREventPool pool;
    // The sessions marked true refer to this string, which is declared ahead of the events and so
    // outlives them.
    const std::string instance = "00112233445566778899AABBCCDDEEFF";
    const std::string longText(600, 'L');  // more than a block holds
    // A pooled event and one made with plain new from the same texts. The heap event's line is the
    // expected one.
    struct Case {
        const char* what;
        std::unique_ptr<ZOREventInfo> pooled;
        std::unique_ptr<ZOREventInfo> heap;
    };
    Case cases[] = {
        {"basic, shared session",
         std::unique_ptr<ZOREventInfo>(
             pool.make<ZOREventBasic>("File", "Open", ZOREventSession{instance, true})),
         std::unique_ptr<ZOREventInfo>(new ZOREventBasic("File", "Open", instance))},
        {"basic, copied session with escapes",
         std::unique_ptr<ZOREventInfo>(
             pool.make<ZOREventBasic>("a$b", "c\\d", ZOREventSession{"user$session", false})),
         std::unique_ptr<ZOREventInfo>(new ZOREventBasic("a$b", "c\\d", "user$session"))},
        {"basic, texts larger than the block",
         std::unique_ptr<ZOREventInfo>(
             pool.make<ZOREventBasic>(longText, longText, ZOREventSession{longText, false})),
         std::unique_ptr<ZOREventInfo>(new ZOREventBasic(longText, longText, longText))},
        {"numeric",
         std::unique_ptr<ZOREventInfo>(
             pool.make<ZOREventNumeric>("c", "n", 1234567.0, ZOREventSession{instance, true})),
         std::unique_ptr<ZOREventInfo>(new ZOREventNumeric("c", "n", 1234567.0, instance))},
        {"text",
         std::unique_ptr<ZOREventInfo>(pool.make<ZOREventText>(
             "c", "n", std::string_view("l1\nl2\r$"), ZOREventSession{instance, true})),
         std::unique_ptr<ZOREventInfo>(new ZOREventText("c", "n", "l1\nl2\r$", instance))},
        {"pairs",
         std::unique_ptr<ZOREventInfo>(
             pool.make<ZOREventNameValuePairs>("c", "n", ZORNameValueList{{"a(", "b,"}, {"x", "y"}},
                                               ZOREventSession{instance, true})),
         std::unique_ptr<ZOREventInfo>(new ZOREventNameValuePairs(
             "c", "n", ZORNameValueList{{"a(", "b,"}, {"x", "y"}}, instance))},
        {"exception (larger than a block)",
         std::unique_ptr<ZOREventInfo>(pool.make<ZOREventException>(
             std::string_view("t1"), std::string_view("t2"), std::string_view("t3\n"),
             std::string_view("t4"), ZOREventSession{instance, true})),
         std::unique_ptr<ZOREventInfo>(new ZOREventException("t1", "t2", "t3\n", "t4", instance))},
    };
    // The server's limits shorten the texts of both alike.
    ASSERT_TRUE(config.applyServerSetting("CUSTOMTEXTTHRESHOLD:", "4"));
    // Set after the events were made, so the limits must take effect when the line is built. The
    // text "l1\nl2..." is cut to its first four characters, l1, the line feed and l, and the value
    // "b," to "b".
    ASSERT_TRUE(config.applyServerSetting("VALUESIZETHRESHOLD:", "1"));
    for (Case& c : cases) {
        EXPECT_EQ("2026-03-04T05:06:07", c.pooled->getTimestamp()) << c.what;
        // The log file appends the pooled line to its batch in place.
        std::string batch = "earlier\n";
        ASSERT_TRUE(c.pooled->appendLine(batch, config)) << c.what;
        // The earlier content stays in front, and the pooled line follows with no separator or
        // line end added.
        EXPECT_EQ("earlier\n" + c.heap->serialize(config), batch) << c.what;
    }
    // Blocks are made a slab at a time, so even these few events count as a whole slab, and one
    // slab was enough.
    EXPECT_EQ(ZOREventPool::kBlocksPerSlab, pool.blocksMade());
}

TEST_F(EventPoolTest, ARefusedEventAppendsNothing) {
    ASSERT_TRUE(config.applyServerSetting("FTFLAG:", "0"));
    // Exceptions ignore FTFLAG, so refusing all five kinds takes both switches.
    ASSERT_TRUE(config.applyServerSetting("ETFLAG:", "0"));
    ZOREventPool pool;
    std::unique_ptr<ZOREventInfo> events[] = {
        std::unique_ptr<ZOREventInfo>(
            pool.make<ZOREventBasic>("c", "n", ZOREventSession{"s", false})),
        std::unique_ptr<ZOREventInfo>(
            pool.make<ZOREventNumeric>("c", "n", 1.0, ZOREventSession{"s", false})),
        std::unique_ptr<ZOREventInfo>(
            pool.make<ZOREventText>("c", "n", std::string_view("t"), ZOREventSession{"s", false})),
        std::unique_ptr<ZOREventInfo>(pool.make<ZOREventNameValuePairs>(
            "c", "n", ZORNameValueList{{"a", "b"}}, ZOREventSession{"s", false})),
        std::unique_ptr<ZOREventInfo>(pool.make<ZOREventException>(
            std::string_view("a"), std::string_view("b"), std::string_view("c"),
            std::string_view("d"), ZOREventSession{"s", false})),
    };
    for (std::size_t i = 0; i < sizeof(events) / sizeof(events[0]); ++i) {
        std::string batch = "earlier";
        EXPECT_FALSE(events[i]->appendLine(batch, config)) << i;
        // The batch is shared with the lines before it, so a refusal must leave no partly written
        // line behind.
        EXPECT_EQ("earlier", batch) << i;
    }
}

TEST_F(EventPoolTest, BlocksComeBackFromAnyThreadAndAreReused) {
    ZOREventPool pool;
    // Enough to need at least three slabs, so the pool has to grow while all its earlier blocks
    // are in use.
    const int kEvents = 3 * static_cast<int>(ZOREventPool::kBlocksPerSlab);
    std::vector<ZOREventInfo*> events;
    for (int i = 0; i < kEvents; ++i)
        events.push_back(
            pool.make<ZOREventBasic>("c", "n" + std::to_string(i), ZOREventSession{"s", false}));
    const std::size_t made = pool.blocksMade();
    EXPECT_GE(made, static_cast<std::size_t>(kEvents));
    // Whatever was made beyond the events in use must be waiting on the free list, which shows
    // that no block is lost while the pool grows.
    EXPECT_EQ(made - kEvents, pool.freeBlocks());
    // Deleted on another thread, as the log writer does.
    std::thread writer([&] {
        for (ZOREventInfo* event : events)
            delete event;
    });
    writer.join();
    // Every block is back, although none was freed on the thread that took it.
    EXPECT_EQ(made, pool.freeBlocks());
    // Made again on yet another thread: the same blocks, no new ones.
    std::thread producer([&] {
        for (int round = 0; round < 3; ++round) {
            // Destroyed at the end of each round, so its blocks return before the next round asks
            // for as many again. Three rounds without a new block show that reuse goes on and is
            // not a single effect of the first return.
            std::vector<std::unique_ptr<ZOREventInfo>> again;
            for (int i = 0; i < kEvents; ++i)
                again.emplace_back(pool.make<ZOREventBasic>("c", "n", ZOREventSession{"s", false}));
        }
    });
    producer.join();
    EXPECT_EQ(made, pool.blocksMade());
    EXPECT_EQ(made, pool.freeBlocks());
}

TEST_F(EventPoolTest, BeyondItsBoundEventsGoToTheHeap) {
    // The argument bounds the pool at one slab; the 50 events beyond it must come from the heap
    // without the caller noticing.
    ZOREventPool pool(ZOREventPool::kBlocksPerSlab);
    const int kEvents = static_cast<int>(ZOREventPool::kBlocksPerSlab) + 50;
    std::vector<std::unique_ptr<ZOREventInfo>> events;
    for (int i = 0; i < kEvents; ++i)
        events.emplace_back(
            pool.make<ZOREventBasic>("c", "n" + std::to_string(i), ZOREventSession{"s", false}));
    EXPECT_EQ(ZOREventPool::kBlocksPerSlab, pool.blocksMade());
    EXPECT_EQ(0u, pool.freeBlocks());
    // The names were numbered on creation. Finding each unchanged shows that no two events share
    // memory, in the pool or outside it.
    for (int i = 0; i < kEvents; ++i)
        EXPECT_EQ("n" + std::to_string(i), static_cast<ZOREventBasic&>(*events[i]).getName());
    events.clear();
    // The same delete served both kinds. Only the slab's own blocks joined the free list; the 50
    // from the heap did not.
    EXPECT_EQ(ZOREventPool::kBlocksPerSlab, pool.freeBlocks());
}

TEST(EventQueueTest, ConsumerDrainingMeanwhileGetsEveryEventOnceInEachProducersOrder) {
    const int kThreads = 8;
    const int kEvents = 20000;
    ZOREventManager queue;
    std::atomic<int> running(kThreads);
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // The producer number t is copied because the loop variable changes while the threads
        // start. Each event carries the producer in its category and a running number in its name,
        // which is all the consumer needs to check the order.
        producers.emplace_back([&, t] {
            for (int i = 0; i < kEvents; ++i)
                queue.addEvent(queue.pool().make<ZOREventBasic>(
                    std::to_string(t), std::to_string(i), ZOREventSession{"s", false}));
            // Lowered only after the producer's last event is in the queue, so a count of zero
            // means that nothing more will be added.
            --running;
        });
    }
    // For each producer, the number its next event must have. A lost, repeated or overtaken event
    // breaks the match.
    std::vector<int> next(kThreads, 0);
    int taken = 0;
    bool inOrder = true;
    // Drains while the producers add, then what is left.
    for (;;) {
        // Read before draining, not after. Otherwise a producer could add its last event and
        // finish between the final empty pop and the check, and the loop would end with that event
        // still queued. With this order, a zero is followed by one more full drain.
        const bool last = running.load() == 0;
        while (ZOREventInfo* event = queue.popEvent()) {
            ZOREventBasic* basic = static_cast<ZOREventBasic*>(event);
            const int t = std::stoi(basic->getCategory());
            inOrder = inOrder && std::stoi(basic->getName()) == next[t];
            ++next[t];
            ++taken;
            // A popped event belongs to the consumer, and deleting it here returns its block while
            // producers are still taking blocks from the same pool.
            delete event;
        }
        if (last)
            break;
        std::this_thread::yield();
    }
    for (std::thread& p : producers)
        p.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(kThreads * kEvents, taken);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(kEvents, next[t]) << t;
    // All 160000 events have been deleted by now, so each block ever made must be free again; a
    // difference would mean a leaked event or a block lost between threads.
    EXPECT_EQ(queue.pool().blocksMade(), queue.pool().freeBlocks());
}
}  // namespace
