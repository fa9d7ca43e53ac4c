// Properties of the sync path over many syncs against the collection server:
// no event reported is lost or delivered twice while syncs and uploads fail
// at random, and a long run keeps files, threads and memory bounded.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZORFileUtil.h"
#include "sync_support.h"

using namespace zortest;
using ZORTest::Record;

namespace {

// The event names that accepted uploads delivered and that the log files
// still hold, each with its count.
struct Delivery {
    std::map<std::string, int> uploaded;
    std::map<std::string, int> onDisk;
};

class SyncPropertyTest : public SyncInstanceTest {
protected:
    // Names of the events of this test ("p-..."), in every upload that the
    // server accepted (no fault applied, so the library saw it succeed) and
    // in the files left in the directory.
    Delivery delivery() {
        Delivery d;
        for (const Record& upload : ofType(server.records(), "upload")) {
            if (!upload.fault.empty() || upload.replyStatus != 200)
                continue;
            for (const auto& event : upload.uploadEvents)
                for (const std::string& field : event.fields)
                    if (field.rfind("p-", 0) == 0)
                        ++d.uploaded[field];
        }
        for (const auto& file : logFiles())
            for (const std::string& line : file.second) {
                const std::string::size_type at = line.find("$p-");
                if (at == std::string::npos)
                    continue;
                const std::string::size_type end = line.find('$', at + 1);
                ++d.onDisk[line.substr(
                    at + 1, end == std::string::npos ? std::string::npos : end - at - 1)];
            }
        return d;
    }

    static Settings everyRunSyncs() {
        Settings settings = highLimits();
        settings.push_back({"AUTOSYNCTIMETHRESHOLD", "0"});
        settings.push_back({"MANUALSYNCTIMETHRESHOLD", "0"});
        return settings;
    }
};

unsigned seedOfRun() {
    const char* given = std::getenv("ZOR_SYNC_SEED");
    if (given != nullptr && given[0] != '\0')
        return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return static_cast<unsigned>(::GetTickCount64() ^ ::GetCurrentProcessId());
}

TEST_F(SyncPropertyTest, NoEventIsLostOrDeliveredTwiceWhileSyncsAndUploadsFailAtRandom) {
    const unsigned seed = seedOfRun();
    std::printf("seed %u (set ZOR_SYNC_SEED to repeat)\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (set ZOR_SYNC_SEED to repeat)");
    std::mt19937 random(seed);

    // A random sequence of replies for each of the two message types: every
    // fault makes the library see a failure, whatever the server kept.
    const char* faults[] = {"http500", "close", "baddigest", "emptybody", "noserver", "nodigest"};
    std::ostringstream scripts;
    scripts << "[";
    bool first = true;
    for (const char* type : {"sync", "upload"}) {
        for (int i = 0; i < 60; ++i) {
            scripts << (first ? "" : ",");
            first = false;
            if (random() % 5 < 2)
                scripts << R"({"type": ")" << type << R"(", "fault": ")" << faults[random() % 6]
                        << "\"}";
            else
                scripts << R"({"type": ")" << type << "\"}";
        }
    }
    scripts << "]";
    server.script(scripts.str());

    start(everyRunSyncs(), ZORTimeSpecVO(0, 60000));
    const int threads = 4;
    const int perThread = 120;
    std::vector<std::vector<std::string>> accepted(threads);
    std::vector<unsigned> threadSeeds;
    for (int t = 0; t < threads; ++t)
        threadSeeds.push_back(static_cast<unsigned>(random()));
    std::vector<std::thread> hosts;
    for (int t = 0; t < threads; ++t)
        hosts.emplace_back([&, t] {
            std::mt19937 pace(threadSeeds[t]);
            for (int i = 0; i < perThread; ++i) {
                const std::string name = "p-" + std::to_string(t) + "-" + std::to_string(i);
                if (zorTrackEvent(handle, "prop", name.c_str(), "") == ZOR_OK)
                    accepted[t].push_back(name);
                if (pace() % 40 == 0)
                    zorSync(handle, false);  // refused while a run is under way
                ::Sleep(pace() % 4);
            }
        });
    for (std::thread& host : hosts)
        host.join();
    ::Sleep(300);
    EXPECT_EQ(zorStopSDK(handle, 10), ZOR_OK);
    destroy();

    const Delivery d = delivery();
    size_t total = 0;
    for (const auto& names : accepted) {
        for (const std::string& name : names) {
            ++total;
            const int uploaded = d.uploaded.count(name) ? d.uploaded.at(name) : 0;
            const int kept = d.onDisk.count(name) ? d.onDisk.at(name) : 0;
            EXPECT_EQ(uploaded + kept, 1)
                << name << ": uploaded " << uploaded << " times, " << kept << " on disk";
        }
    }
    EXPECT_EQ(total, static_cast<size_t>(threads * perThread));
    // The run exercised the paths it is about.
    EXPECT_GT(ofType(server.records(), "sync").size(), 5u);
    EXPECT_FALSE(d.uploaded.empty());
}

// Bytes of memory the process has committed.
size_t committedBytes() {
    PROCESS_MEMORY_COUNTERS counters;
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return counters.PagefileUsage;
}

TEST_F(SyncPropertyTest, AnHourOfPeriodsLeavesNoGrowingSetOfFilesThreadsOrMemory) {
    // Sixty runs of the worker, each one syncing and uploading, with events
    // coming in all the time.
    start(everyRunSyncs(), ZORTimeSpecVO(0, 50000));
    std::atomic<bool> done{false};
    std::atomic<int> reported{0};
    std::thread host([&] {
        for (int i = 0; !done.load(); ++i) {
            if (zorTrackEvent(handle, "prop", ("p-" + std::to_string(i)).c_str(), "") == ZOR_OK)
                ++reported;
            ::Sleep(5);
        }
    });
    size_t mostFiles = 0;
    int threadsAt10 = 0, threadsAt60 = 0;
    size_t memoryAt10 = 0, memoryAt60 = 0;
    for (size_t runs = 10; runs <= 60; runs += 10) {
        ASSERT_EQ(awaitRecords(server, "sync", runs, 30000).size() >= runs, true);
        mostFiles = std::max(mostFiles, dir.logFileNames().size());
        if (runs == 10) {
            threadsAt10 = processThreadCount();
            memoryAt10 = committedBytes();
        }
    }
    threadsAt60 = processThreadCount();
    memoryAt60 = committedBytes();
    done.store(true);
    host.join();
    EXPECT_EQ(zorStopSDK(handle, 10), ZOR_OK);
    destroy();

    // At most the live file and one closed file wait for the next upload.
    EXPECT_LE(mostFiles, 2u);
    EXPECT_LE(threadsAt60, threadsAt10 + 2);
    EXPECT_LT(memoryAt60, memoryAt10 + 8u * 1024 * 1024)
        << "at 10 runs " << memoryAt10 << " bytes, at 60 runs " << memoryAt60;
    // Every event reached the server (or waits in a file), exactly once.
    const Delivery d = delivery();
    size_t delivered = 0;
    for (const auto& name : d.uploaded) {
        EXPECT_EQ(name.second, 1) << name.first;
        delivered += name.second;
    }
    for (const auto& name : d.onDisk)
        delivered += name.second;
    EXPECT_EQ(delivered, static_cast<size_t>(reported.load()));
}

}  // namespace
