// Measures, in one run:
//  - the floor: pushing a heap-allocated line of about an event's size into a
//    bare queue guarded by a critical section;
//  - the host-thread cost of one zorTrackEvent on a running instance;
//    both as median and 99th percentile per call, on 1 thread and on 8;
//  - the log writer's throughput: a batch of 100,000 queued events written to
//    the log file on disk by one run of the log writer, in events per second.
// and prints the figures and their ratios to the floor.
#include <windows.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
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

} // namespace ZORInternal

namespace {

const char kProductId[] = "0123456789";
const char kAppName[] = "BenchApp";
const int kCalls = 100000;
const int kThreads = 8;
// Distinct event names, as a real application has a limited set of them.
const int kNames = 32;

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
template <typename Body> Figures timeCalls(int threads, Body body) {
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

} // namespace

int main() {
    calibrate();
    std::printf("zorbench: %d calls per figure, %d threads for the parallel figures\n\n", kCalls,
                kThreads);
    const std::vector<std::string> names = eventNames();

    const Figures floor1 = floorFigures(1);
    const Figures floor8 = floorFigures(kThreads);

    Instance single;
    if (!startInstance(single)) {
        std::fprintf(stderr, "the instance could not be started\n");
        return 1;
    }
    std::atomic<int> failures{0};
    const Figures track1 = timeCalls(1, [&](int, int i) {
        if (zorTrackEvent(single.handle, "Category", names[i % kNames].c_str(), "") != ZOR_OK)
            ++failures;
    });
    // The batch just queued is written by one run of the log writer (on this
    // thread, as at stop), which also closes the file.
    const double writeBegin = nowSeconds();
    ZORInternal::ZORSDKTestAccess::logWriter(single.handle)->flush();
    const double writeSeconds = nowSeconds() - writeBegin;
    const int stopped = zorStopSDK(single.handle, -1);
    removeInstance(single);

    Instance parallel;
    if (!startInstance(parallel)) {
        std::fprintf(stderr, "the instance could not be started\n");
        return 1;
    }
    const Figures track8 = timeCalls(kThreads, [&](int, int i) {
        if (zorTrackEvent(parallel.handle, "Category", names[i % kNames].c_str(), "") != ZOR_OK)
            ++failures;
    });
    zorStopSDK(parallel.handle, -1);
    removeInstance(parallel);

    if (failures.load() != 0 || stopped != ZOR_OK) {
        std::fprintf(stderr, "%d calls failed\n", failures.load());
        return 1;
    }
    const double throughput = kCalls / writeSeconds;
    std::printf("%-38s %10s %10s %12s %12s\n", "per call (ns)", "median", "p99", "median/floor",
                "p99/floor");
    std::printf("%-38s %10.0f %10.0f\n", "floor, 1 thread", floor1.median, floor1.p99);
    std::printf("%-38s %10.0f %10.0f\n", "floor, 8 threads", floor8.median, floor8.p99);
    std::printf("%-38s %10.0f %10.0f %12.2f %12.2f\n", "zorTrackEvent, 1 thread", track1.median,
                track1.p99, track1.median / floor1.median, track1.p99 / floor1.p99);
    std::printf("%-38s %10.0f %10.0f %12.2f %12.2f\n", "zorTrackEvent, 8 threads", track8.median,
                track8.p99, track8.median / floor8.median, track8.p99 / floor8.p99);
    std::printf("\nlog writer: %d events written in %.3f s: %.0f events/s\n", kCalls, writeSeconds,
                throughput);
    const bool hostOk = track1.median <= 10 * floor1.median && track8.median <= 10 * floor8.median;
    std::printf("\ntargets: median host-thread cost <= 10x floor: %s; log writer >= 500000 "
                "events/s: %s\n",
                hostOk ? "met" : "NOT met", throughput >= 500000 ? "met" : "NOT met");
    return 0;
}
