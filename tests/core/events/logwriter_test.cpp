// The log writer draining the event queue into the log files.
#include "EventTestSupport.h"

#include "core/events/ZOREventManager.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORLogFile.h"
#include "core/events/ZORLogWriter.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORTimeSpecVO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class LogWriterTest : public ::testing::Test {
protected:
    LogWriterTest() : logFile(&env.config) {
        context = ZORWorkerContext{nullptr, &env.config, nullptr, &queue, nullptr, nullptr};
    }

    std::vector<std::string> files(const std::string& suffix) const {
        std::vector<std::string> out;
        for (const std::string& name : env.names()) {
            if (endsWith(name, suffix))
                out.push_back(name);
        }
        std::sort(out.begin(), out.end());  // time ids: text order is time order
        return out;
    }

    // Every line of the given files in order, LF-separated as read back.
    std::vector<std::string> lines(const std::vector<std::string>& names) const {
        std::vector<std::string> out;
        for (const std::string& name : names) {
            for (const std::string& line : splitLines(ZORFileUtil::readFile(env.file(name))))
                out.push_back(line);
        }
        return out;
    }

    // A started writer whose thread has finished its first run (the next one
    // is ten seconds away), so the test alone drives it: the first run drains
    // a marker batch that the cap drops without touching any file.
    std::unique_ptr<ZORLogWriter> startWriter() {
        env.set("FILESIZETHRESHOLD:", "0");
        std::atomic<int> deleted(0);
        queue.addEvent(new ZORCountedEvent("marker", &deleted));
        std::unique_ptr<ZORLogWriter> writer(new ZORLogWriter(&context, &logFile));
        while (deleted == 0)
            std::this_thread::yield();
        writer->run();  // waits for the first run to let go of the writer's lock
        env.set("FILESIZETHRESHOLD:", "1024");
        EXPECT_TRUE(env.names().empty());
        return writer;
    }

    ZORTestConfig env;
    ZOREventManager queue;
    ZORLogFile logFile;
    ZORWorkerContext context;
};

TEST_F(LogWriterTest, NothingLoggedWritesNoFile) {
    std::unique_ptr<ZORLogWriter> started = startWriter();
    ZORLogWriter& writer = *started;
    writer.run();
    writer.flush();
    writer.stop();
    EXPECT_TRUE(env.names().empty());
    EXPECT_TRUE(writer.getLogFiles(true, false).empty());
}

TEST_F(LogWriterTest, OneRunIsOneAppendOfTheWholeQueue) {
    std::unique_ptr<ZORLogWriter> started = startWriter();
    ZORLogWriter& writer = *started;
    for (int i = 0; i < 3; ++i)
        queue.addEvent(new ZOREventTimeWarp(100 + i, "INSTANCE"));
    writer.run();
    EXPECT_EQ(nullptr, queue.popEvent());
    ASSERT_EQ(1u, files(".logtmp").size());
    std::vector<std::string> written = lines(files(".logtmp"));
    ASSERT_EQ(4u, written.size());
    EXPECT_NE(std::string::npos, written[0].find("$INSTANCE$0051$"));
    EXPECT_TRUE(endsWith(written[3], "$INSTANCE$0041$102"));

    // flush closes the file; the next event opens a new one with its header.
    writer.flush();
    EXPECT_EQ(1u, files(".log").size());
    EXPECT_TRUE(files(".logtmp").empty());
    queue.addEvent(new ZOREventTimeWarp(7, "INSTANCE"));
    writer.run();
    written = lines(files(".logtmp"));
    ASSERT_EQ(2u, written.size());
    EXPECT_NE(std::string::npos, written[0].find("$INSTANCE$0051$"));
}

TEST_F(LogWriterTest, ItsThreadDrainsTheQueueEveryPeriod) {
    env.settings.logWriterPeriodSeconds = 1;
    std::unique_ptr<ZORLogWriter> writer = startWriter();
    // The second and the third run of the thread each write what came
    // meanwhile, without any call on the writer.
    for (int round = 0; round < 2; ++round) {
        const std::string expected = "$INSTANCE$0041$" + std::to_string(round);
        queue.addEvent(new ZOREventTimeWarp(round, "INSTANCE"));
        bool written = false;
        for (int i = 0; i < 250 && !written; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::vector<std::string> now = lines(files(".logtmp"));
            written = !now.empty() && endsWith(now.back(), expected);
        }
        EXPECT_TRUE(written) << "round " << round;
    }
}

TEST_F(LogWriterTest, StopWritesWhatIsLeftOnTheCallingThread) {
    std::unique_ptr<ZORLogWriter> started = startWriter();
    ZORLogWriter& writer = *started;
    queue.addEvent(new ZOREventAppSessionStop("INSTANCE"));
    writer.stop();
    EXPECT_EQ(nullptr, queue.popEvent());
    EXPECT_TRUE(files(".logtmp").empty());
    const std::vector<std::string> written = lines(files(".log"));
    ASSERT_EQ(2u, written.size());
    EXPECT_TRUE(endsWith(written[1], "$INSTANCE$0002"));
}

TEST_F(LogWriterTest, IdleRunsKeepTheLiveFileFromLookingStale) {
    std::unique_ptr<ZORLogWriter> started = startWriter();
    ZORLogWriter& writer = *started;
    queue.addEvent(new ZOREventTimeWarp(1, "INSTANCE"));
    writer.run();
    ASSERT_EQ(1u, files(".logtmp").size());
    const std::string name = files(".logtmp")[0];
    ASSERT_TRUE(setLastWrite(env.file(name), ZORTimeSpecVO::now().seconds - 1000));
    EXPECT_GT(ZORFileUtil::secondsSinceLastWrite(env.file(name)), 900u);
    // Never listed while the writer runs, old or not (it is the writer's own).
    EXPECT_TRUE(writer.getLogFiles(true, true).empty());
    writer.run();  // nothing queued: the live file is touched
    EXPECT_LT(ZORFileUtil::secondsSinceLastWrite(env.file(name)), 900u);
    EXPECT_TRUE(writer.getLogFiles(true, true).empty());
}

// The clock jumps forward by more than the stale age while the writer runs:
// its own live file was written a moment ago by the file system's clock but
// looks older than 900 s by the library's. It is the writer's open file and
// must not be handed over (and deleted) as a finished one; a dead process's
// live file, stale by the same clock, still is.
TEST_F(LogWriterTest, ItsOwnLiveFileIsNeverListedAfterAForwardClockJump) {
    std::unique_ptr<ZORLogWriter> started = startWriter();
    ZORLogWriter& writer = *started;
    queue.addEvent(new ZOREventTimeWarp(1, "INSTANCE"));
    writer.run();
    ASSERT_EQ(1u, files(".logtmp").size());
    const std::string own = files(".logtmp")[0];
    const std::string dead = env.prefix() + "other_0000000000001.logtmp";
    writeBytes(env.file(dead), "x");

    ZORFakeClock clock(ZORTimeSpecVO::now().seconds + 2000);
    EXPECT_EQ((std::vector<std::string>{dead}), writer.getLogFiles(true, true));
    writer.run();  // an idle run touches the live file: still not listed
    EXPECT_EQ((std::vector<std::string>{dead}), writer.getLogFiles(true, true));
    // Counted by the size cap and listed without the stale test as before.
    const std::vector<std::string> all = writer.getLogFiles(true, false);
    EXPECT_NE(all.end(), std::find(all.begin(), all.end(), own));

    writer.flush();  // closed, it is a finished file like any other
    const std::vector<std::string> finished = files(".log");
    ASSERT_EQ(1u, finished.size());
    const std::vector<std::string> listed = writer.getLogFiles(true, true);
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), finished[0]));
}

TEST_F(LogWriterTest, EveryEventOfEightThreadsArrivesOnceInItsThreadsOrder) {
    env.set("FEATLISTLIMIT:", "100000000");
    env.set("FILESIZETHRESHOLD:", "1000000");
    const int kThreads = 8;
    const int kPerThread = 1000;
    ZORLogWriter writer(&context, &logFile);

    std::atomic<bool> producing(true);
    std::atomic<int> runs(0);
    std::thread drainer([&] {
        while (producing) {
            // Every fourth drain is a flush, which closes the live file.
            if (runs % 4 == 3)
                writer.flush();
            else
                writer.run();
            ++runs;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([this, t, &runs] {
            for (int i = 0; i < kPerThread; ++i) {
                if (i % 50 == 0) {
                    // Rounds of 50 adds, each after a drain, so that the drains
                    // fall between the adds.
                    const int seen = runs;
                    while (runs == seen)
                        std::this_thread::yield();
                }
                queue.addEvent(
                    new ZOREventBasic("t" + std::to_string(t), std::to_string(i), "INSTANCE"));
            }
        });
    }
    for (std::thread& p : producers)
        p.join();
    producing = false;
    drainer.join();
    writer.stop();

    EXPECT_TRUE(files(".logtmp").empty());
    std::vector<int> next(kThreads, 0);
    int events = 0;
    for (const std::string& line : lines(files(".log"))) {
        const std::vector<std::string> f = splitFields(line);
        ASSERT_GE(f.size(), 3u) << line;
        if (f[2] == "0051")
            continue;
        ASSERT_EQ(5u, f.size()) << line;
        ASSERT_EQ("0021", f[2]);
        const int t = std::stoi(f[3].substr(1));
        ASSERT_EQ(next[t], std::stoi(f[4])) << line;
        ++next[t];
        ++events;
    }
    EXPECT_EQ(kThreads * kPerThread, events);
    EXPECT_GT(files(".log").size(), 1u);  // the drains really ran during the adds
}
}  // namespace
