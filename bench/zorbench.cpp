// Measures, in one run:
//  - the floor: pushing a heap-allocated line of about an event's size into a
//    bare queue guarded by a critical section;
//  - the host-thread cost of one zorTrackEvent on a running instance, cold
//    (the first events of a fresh instance) and warm (after a first 100,000
//    events per thread were written);
//    all as median and 99th percentile per call, on 1 thread and on 8;
//  - the log writer's throughput: a batch of 100,000 queued events written to
//    the log file on disk by one run of the log writer, in events per second;
//  - the process's private memory after the warm-up and after 10 million
//    more events;
// and prints the figures, their ratios to the floor and the targets.
#include <windows.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "core/api/ZORInstance.h"
#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZORLogWriter.h"
#include "core/sdk/ZORSDK.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORStringUtil.h"
#include "zorsdk.h"

using zorSDKCPP::ZOR_OK;

namespace ZORInternal {

// Reaches the log writer of an instance, to time its write alone.
class ZORSDKTestAccess {
public:
    static ZORLogWriter* logWriter(void* handle) {
        return static_cast<ZORInstance*>(handle)->sdk.load()->logWriter.get();
    }
};

}  // namespace ZORInternal

namespace {

const char kProductId[] = "0123456789";
const char kAppName[] = "BenchApp";
const int kCalls = 100000;
const int kThreads = 8;
// Distinct event names, as a real application has a limited set of them.
const int kNames = 32;
// Events per thread before the warm figures, and the events of the memory
// figure.
const int kWarmUpPerThread = 100000;
const int kMemoryEvents = 10000000;

double g_nsPerTick = 0;

// The time-stamp counter against the performance counter.
void calibrate() {
    LARGE_INTEGER frequency, begin, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&begin);
    const uint64_t tscBegin = __rdtsc();
    ::Sleep(200);
    ::QueryPerformanceCounter(&end);
    const uint64_t tscEnd = __rdtsc();
    const double seconds = double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
    g_nsPerTick = seconds * 1e9 / double(tscEnd - tscBegin);
}

double nowSeconds() {
    LARGE_INTEGER frequency, counter;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

struct Figures {
    double median;
    double p99;
};

Figures figuresOf(std::vector<uint64_t>& ticks) {
    std::sort(ticks.begin(), ticks.end());
    Figures f;
    f.median = ticks[ticks.size() / 2] * g_nsPerTick;
    f.p99 = ticks[ticks.size() * 99 / 100] * g_nsPerTick;
    return f;
}

// Runs body(thread, call) kCalls times in all, spread over the threads, and
// times every call.
template <typename Body>
Figures timeCalls(int threads, Body body) {
    const int perThread = kCalls / threads;
    std::vector<std::vector<uint64_t>> ticks(threads, std::vector<uint64_t>(perThread));
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < perThread; ++i) {
                const uint64_t begin = __rdtsc();
                body(t, i);
                ticks[t][i] = __rdtsc() - begin;
            }
        });
    }
    go.store(true);
    for (std::thread& w : workers)
        w.join();
    std::vector<uint64_t> all;
    for (const auto& list : ticks)
        all.insert(all.end(), list.begin(), list.end());
    return figuresOf(all);
}

// The floor: a critical-section queue of heap-allocated lines.
class BareQueue {
public:
    BareQueue() { ::InitializeCriticalSection(&section); }
    ~BareQueue() {
        for (std::string* line : lines)
            delete line;
        ::DeleteCriticalSection(&section);
    }
    void push(std::string* line) {
        ::EnterCriticalSection(&section);
        lines.push_back(line);
        ::LeaveCriticalSection(&section);
    }

private:
    CRITICAL_SECTION section;
    std::deque<std::string*> lines;
};

Figures floorFigures(int threads) {
    BareQueue queue;
    const std::string line =
        "2026-01-01T00:00:00$00112233445566778899AABBCCDDEEFF$0021$Category$Event name";
    return timeCalls(threads, [&](int, int) { queue.push(new std::string(line)); });
}

struct Instance {
    std::string dir;
    void* handle = nullptr;
};

bool startInstance(Instance& instance) {
    char temp[MAX_PATH] = {0};
    ::GetTempPathA(MAX_PATH, temp);
    instance.dir = std::string(temp) + "zorbench_" + ZORStringUtil::newUuidHex();
    ::CreateDirectoryA(instance.dir.c_str(), nullptr);
    {
        // A registered configuration with the limits raised, so that every
        // event is written.
        const ZORSDKSettings settings;
        ZORConfigFile file(&settings, ZORFileUtil::normalizePath(instance.dir), kProductId,
                           kAppName);
        file.load();
        file.setClientId("BENCHCLIENT");
        file.applyServerSetting("FEATLISTLIMIT:", "1000000");
        file.applyServerSetting("FILESIZETHRESHOLD:", "10000000");
        if (!file.save())
            return false;
    }
    instance.handle = zorCreateInstance(false);
    if (instance.handle == nullptr ||
        zorCreateConfig(instance.handle, instance.dir.c_str(), kProductId, kAppName,
                        "collect.example.com", 3, "", false, false) != ZOR_OK ||
        zorStartSDK(instance.handle) != ZOR_OK)
        return false;
    // The log writer's first run is over; the next comes 10 s later.
    ::Sleep(200);
    return true;
}

void removeInstance(Instance& instance) {
    zorDestroyInstance(instance.handle);
    for (const std::string& name : ZORFileUtil::listFiles(instance.dir))
        std::remove((instance.dir + "\\" + name).c_str());
    ::RemoveDirectoryA(instance.dir.c_str());
}

std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("Event name " + std::to_string(i));
    return names;
}

// The process's committed private memory, summed over its address space
// (Wine's process counters do not report it).
double privateMegabytes() {
    std::uint64_t bytes = 0;
    MEMORY_BASIC_INFORMATION info;
    for (char* address = nullptr; ::VirtualQuery(address, &info, sizeof info) == sizeof info;
         address = static_cast<char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            bytes += info.RegionSize;
    }
    return double(bytes) / (1024.0 * 1024.0);
}

std::atomic<int> g_failures{0};

void track(void* handle, const std::vector<std::string>& names, int i) {
    if (zorTrackEvent(handle, "Category", names[i % kNames].c_str(), "") != ZOR_OK)
        ++g_failures;
}

// Reports count events on each of the threads, untimed.
void reportOnThreads(void* handle, const std::vector<std::string>& names, int threads, int count) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < count; ++i)
                track(handle, names, i);
        });
    for (std::thread& w : workers)
        w.join();
}

// Writes what is queued, as the log writer's run does (on this thread).
void writeQueued(void* handle) {
    ZORInternal::ZORSDKTestAccess::logWriter(handle)->flush();
}

struct Row {
    const char* what;
    Figures figures;
};

}  // namespace

int main() {
    calibrate();
    std::printf(
        "zorbench: %d timed calls per figure, %d threads for the parallel figures, "
        "warm after %d events per thread\n\n",
        kCalls, kThreads, kWarmUpPerThread);
    const std::vector<std::string> names = eventNames();

    const Figures floor1 = floorFigures(1);
    const Figures floor8 = floorFigures(kThreads);
    std::vector<Row> rows;
    double writeSeconds = 0;
    double memoryWarm = 0, memoryAfter = 0;
    int stoppedResult = ZOR_OK;

    // Cold: the first events of a fresh instance; then the log writer's
    // throughput on the batch they left.
    {
        Instance single;
        if (!startInstance(single))
            return std::fprintf(stderr, "the instance could not be started\n"), 1;
        rows.push_back({"zorTrackEvent, 1 thread, cold",
                        timeCalls(1, [&](int, int i) { track(single.handle, names, i); })});
        const double writeBegin = nowSeconds();
        writeQueued(single.handle);
        writeSeconds = nowSeconds() - writeBegin;
        stoppedResult = zorStopSDK(single.handle, -1);
        removeInstance(single);
    }
    {
        Instance parallel;
        if (!startInstance(parallel))
            return std::fprintf(stderr, "the instance could not be started\n"), 1;
        rows.push_back({"zorTrackEvent, 8 threads, cold", timeCalls(kThreads, [&](int, int i) {
                            track(parallel.handle, names, i);
                        })});
        zorStopSDK(parallel.handle, -1);
        removeInstance(parallel);
    }
    // Warm: after a first 100,000 events per thread, written.
    for (int threads : {1, kThreads}) {
        Instance warm;
        if (!startInstance(warm))
            return std::fprintf(stderr, "the instance could not be started\n"), 1;
        reportOnThreads(warm.handle, names, threads, kWarmUpPerThread);
        writeQueued(warm.handle);
        rows.push_back(
            {threads == 1 ? "zorTrackEvent, 1 thread, warm" : "zorTrackEvent, 8 threads, warm",
             timeCalls(threads, [&](int, int i) { track(warm.handle, names, i); })});
        writeQueued(warm.handle);
        if (threads == kThreads) {
            // Memory: 10 million events on 8 threads after the warm-up, in
            // rounds that the log writer drains as its periodic runs would.
            memoryWarm = privateMegabytes();
            const int rounds = kMemoryEvents / kCalls;
            for (int round = 0; round < rounds; ++round) {
                reportOnThreads(warm.handle, names, kThreads, kCalls / kThreads);
                writeQueued(warm.handle);
            }
            memoryAfter = privateMegabytes();
        }
        zorStopSDK(warm.handle, -1);
        removeInstance(warm);
    }

    if (g_failures.load() != 0 || stoppedResult != ZOR_OK) {
        std::fprintf(stderr, "%d calls failed\n", g_failures.load());
        return 1;
    }
    const double throughput = kCalls / writeSeconds;
    std::printf("%-38s %10s %10s %12s %12s\n", "per call (ns)", "median", "p99", "median/floor",
                "p99/floor");
    std::printf("%-38s %10.0f %10.0f\n", "floor, 1 thread", floor1.median, floor1.p99);
    std::printf("%-38s %10.0f %10.0f\n", "floor, 8 threads", floor8.median, floor8.p99);
    for (const Row& row : rows) {
        const Figures& floor = std::strstr(row.what, "8 threads") ? floor8 : floor1;
        std::printf("%-38s %10.0f %10.0f %12.2f %12.2f\n", row.what, row.figures.median,
                    row.figures.p99, row.figures.median / floor.median,
                    row.figures.p99 / floor.p99);
    }
    std::printf("\nlog writer: %d events written in %.3f s: %.0f events/s\n", kCalls, writeSeconds,
                throughput);
    const double growth = memoryWarm > 0 ? (memoryAfter - memoryWarm) / memoryWarm : 1;
    std::printf(
        "private memory: %.1f MB after the warm-up, %.1f MB after %d more events "
        "(%+.1f %%)\n",
        memoryWarm, memoryAfter, kMemoryEvents, growth * 100);

    const Figures& cold8 = rows[1].figures;
    const Figures& warm1 = rows[2].figures;
    const Figures& warm8 = rows[3].figures;
    struct Target {
        const char* what;
        bool met;
    };
    const Target targets[] = {
        {"1 thread warm median <= 2.5x floor", warm1.median <= 2.5 * floor1.median},
        {"8 threads warm median <= 1 us", warm8.median <= 1000},
        {"8 threads warm p99 <= 10 us", warm8.p99 <= 10000},
        {"8 threads cold p99 <= 25 us", cold8.p99 <= 25000},
        {"memory flat within 10 % after the warm-up", growth <= 0.10},
        {"log writer >= 1000000 events/s", throughput >= 1000000},
    };
    std::printf("\ntargets:\n");
    bool all = true;
    for (const Target& target : targets) {
        std::printf("  %-44s %s\n", target.what, target.met ? "met" : "NOT met");
        all = all && target.met;
    }
    std::printf("%s\n", all ? "all targets met" : "some targets NOT met");
    return 0;
}
