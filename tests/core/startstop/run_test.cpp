// Whole runs of an instance and the log lines they leave, the stop with its
// final sync, and what an unusable instance does with its workers.
#include "support/ZORTestClock.h"
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "comm/ZORSyncManager.h"
#include "core/sdk/ZORWorkerContext.h"
#include "startstop_access.h"
#include "startstop_support.h"
#include "zorsdk.h"
#include "support/ZORTestGuards.h"

using namespace zortest;
using namespace zorSDKCPP;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

// Id of the thread that the test clocks single out, set to the test's own thread. Windows gives no
// thread the id 0, so with 0 here and g_failOtherThreads false, faultyClock throws on no thread.
std::atomic<DWORD> g_clockThread{0};
std::atomic<bool> g_failOtherThreads{false};

using ZORTest::systemTime;

// Fails on g_clockThread, or on every other thread while g_failOtherThreads.
ZORTimeSpecVO faultyClock() {
    const DWORD self = ::GetCurrentThreadId();
    // The two conditions exclude each other. With g_clockThread 7 and the flag false, thread 7
    // throws and thread 8 gets the time; with the flag true, thread 8 throws and thread 7 gets it.
    if (self == g_clockThread.load() && !g_failOtherThreads.load())
        throw std::runtime_error("clock failure");
    if (self != g_clockThread.load() && g_failOtherThreads.load())
        throw std::runtime_error("clock failure");
    return systemTime();
}

class RunTest : public ::testing::Test {
protected:
    // The test clock goes first, because a clock that throws on this thread can make the instance
    // unusable, and the destroy below must answer ZOR_OK. A test that destroyed its instance, or
    // must leave it alone, sets handle to null.
    void TearDown() override {
        ZORTimeSpecVO::setClockForTesting(nullptr);
        g_failOtherThreads.store(false);
        g_clockThread.store(0);
        if (handle != nullptr) {
            EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        }
    }
    // Writing the configuration file first gives the instance a client id, so the start leads
    // straight to a running instance instead of a registration. A failed ASSERT leaves only this
    // function, and the calling test goes on.
    void start(bool multiSession, const Settings& settings = highLimits()) {
        ASSERT_TRUE(dir.writeConfig(settings));
        handle = zorCreateInstance(false);
        ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "",
                                  multiSession, false),
                  ZOR_OK);
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
        instanceId = Access::instanceId(handle);
    }

    // Set up before a test can start workers. TearDown destroys the instance before any member
    // goes, so the directory and the short periods last as long as the workers do.
    ShortPeriods periods;
    TempDir dir;
    void* handle = nullptr;
    std::string instanceId;
};

// The five tracking calls leave 0021, 0022, 0023, 0024 and 0031 in call order. The other five
// lines frame them: 0051, 0001 and 0012 in front, 0013 and 0002 behind, although the test opens no
// session itself.
TEST_F(RunTest, SingleSessionRunWritesItsLinesExactly) {
    start(false);
    const ZORNameValuePair pairs[] = {{"k", "v"}};
    EXPECT_EQ(zorTrackEvent(handle, "c", "first", ""), 0);
    EXPECT_EQ(zorTrackEventNumeric(handle, "c", "second", 2.5, ""), 0);
    EXPECT_EQ(zorTrackEventText(handle, "c", "third", "text", ""), 0);
    EXPECT_EQ(zorTrackEventCustom(handle, "c", "fourth", pairs, 1, ""), 0);
    EXPECT_EQ(zorTrackException(handle, ZORExceptionEvent("E1", "E2", "d3", "d4"), ""), 0);
    EXPECT_EQ(zorStopSDK(handle, -1), 0);

    const std::vector<std::string> lines = dir.logLines();
    EXPECT_EQ(typesOf(lines), (std::vector<std::string>{"0051", "0001", "0012", "0021", "0022",
                                                        "0023", "0024", "0031", "0013", "0002"}));
    // The comparison above does not end the test when it fails, so the size is asserted before
    // lines are read by index.
    ASSERT_EQ(lines.size(), 10u);
    for (const std::string& line : lines)
        EXPECT_EQ(field(line, 1), instanceId) << line;
    EXPECT_EQ(field(lines[3], 4), "first");
    // Three opening lines come first, so the fourth event is at index 3 + 3 = 6.
    EXPECT_EQ(field(lines[6], 4), "fourth");
    // The live file was closed by the stop.
    for (const std::string& name : dir.logFileNames())
        EXPECT_EQ(name.substr(name.size() - 4), ".log") << name;
}

// Texts of 130 characters lose their last two. Tabs and line ends vanish even from inside a text,
// and blanks at the ends go too, so the category becomes "category" and " E\t2 " becomes "E2".
// Null is accepted for the last two exception texts.
TEST_F(RunTest, EventTextsAreCleanedAndCutToTheirLimits) {
    start(false);
    const std::string name130(130, 'n');
    const std::string text130(130, 'x');
    EXPECT_EQ(zorTrackEvent(handle, " \tcat\tegory\r\n", name130.c_str(), ""), 0);
    EXPECT_EQ(zorTrackException(handle,
                                ZORExceptionEvent(text130.c_str(), " E\t2 ", nullptr, nullptr), ""),
              0);
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    const std::vector<std::string> lines = dir.logLines();
    ASSERT_EQ(typesOf(lines),
              (std::vector<std::string>{"0051", "0001", "0012", "0021", "0031", "0013", "0002"}));
    EXPECT_EQ(field(lines[3], 3), "category");
    EXPECT_EQ(field(lines[3], 4), name130.substr(0, 128));
    EXPECT_EQ(field(lines[4], 3), text130.substr(0, 128));
    EXPECT_EQ(field(lines[4], 4), "E2");
}

// The sessions are opened as B, A, C, so that closing in the order of opening would show. C is
// closed by hand and takes index 7; the stop then closes A and B, at 8 and 9.
TEST_F(RunTest, MultiSessionRunClosesEveryOpenSessionInIdOrder) {
    start(true);
    ASSERT_EQ(zorStartSession(handle, "session-B-0001"), 0);
    ASSERT_EQ(zorStartSession(handle, "session-A-0001"), 0);
    ASSERT_EQ(zorStartSession(handle, "session-C-0001"), 0);
    EXPECT_EQ(zorTrackEvent(handle, "c", "in B", "session-B-0001"), 0);
    EXPECT_EQ(zorTrackEvent(handle, "c", "in A", "session-A-0001"), 0);
    ASSERT_EQ(zorStopSession(handle, "session-C-0001"), 0);
    // A final sync without a time limit: it fails at once against no server
    // and ends the wait.
    EXPECT_EQ(zorStopSDK(handle, 0), 0);

    const std::vector<std::string> lines = dir.logLines();
    EXPECT_EQ(typesOf(lines),
              (std::vector<std::string>{"0051", "0001", "0012", "0012", "0012", "0021", "0021",
                                        "0013", "0013", "0013", "0002"}));
    ASSERT_EQ(lines.size(), 11u);
    // An opening line (0012) has the session id in field 3, while events and closing lines have it
    // in field 1.
    EXPECT_EQ(field(lines[2], 3), "session-B-0001");
    EXPECT_EQ(field(lines[5], 1), "session-B-0001");
    EXPECT_EQ(field(lines[7], 1), "session-C-0001");
    EXPECT_EQ(field(lines[8], 1), "session-A-0001");
    EXPECT_EQ(field(lines[9], 1), "session-B-0001");
}

TEST_F(RunTest, DestroyingARunningInstanceWritesTheClosingLines) {
    start(false);
    EXPECT_EQ(zorTrackEvent(handle, "c", "only", ""), 0);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    // Keeps TearDown from destroying the same instance a second time.
    handle = nullptr;
    EXPECT_EQ(typesOf(dir.logLines()),
              (std::vector<std::string>{"0051", "0001", "0012", "0021", "0013", "0002"}));
}

// The log files of a run that never registered: closed, of this
// application, under the id that no server gives.
void expectUnregisteredFiles(const TempDir& dir, std::size_t count) {
    const std::vector<std::string> names = dir.logFileNames();
    ASSERT_EQ(names.size(), count);
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("zorlogV5_0 _kbmtxdqhwz_TestApp_", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".log") << name;
    }
}

void expectOneUnregisteredFile(const TempDir& dir) {
    expectUnregisteredFiles(dir, 1);
}

// True once the directory holds count log files, every one closed.
bool closedLogFiles(const TempDir& dir, std::size_t count) {
    const std::vector<std::string> names = dir.logFileNames();
    if (names.size() != count)
        return false;
    for (const std::string& name : names)
        if (name.substr(name.size() - 4) != ".log")
            return false;
    return true;
}

// The events queued while registering are written as soon as the
// registration gives up, before the failed state shows, without waiting for
// a stop that may never come; the stop's closing lines follow in a file of
// their own.
TEST_F(RunTest, EventsOfARegistrationThatGivesUpAreWrittenAtOnceAndTheStopsLinesAfterThem) {
    handle = zorCreateInstance(false);
    ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "", false,
                              false),
              ZOR_OK);
    ASSERT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED_NEW);
    ASSERT_EQ(zorStartSDK(handle), 0);
    EXPECT_EQ(zorTrackEvent(handle, "c", "waiting", ""), 0);
    ASSERT_TRUE(waitUntil([&] { return zorGetState(handle) == ZOR_STATE_REGISTRATION_GAVE_UP; }));
    EXPECT_EQ(zorTrackEvent(handle, "c", "late", ""), ZOR_ERROR_REGISTRATION_FAILED);
    // The failed state shows only once the file is closed.
    EXPECT_TRUE(closedLogFiles(dir, 1));
    expectUnregisteredFiles(dir, 1);
    EXPECT_EQ(typesOf(dir.logLines()), (std::vector<std::string>{"0051", "0001", "0012", "0021"}));

    EXPECT_EQ(zorStopSDK(handle, 5), 0);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    expectUnregisteredFiles(dir, 2);
    const std::vector<std::string> lines = dir.logLines();
    ASSERT_EQ(typesOf(lines),
              (std::vector<std::string>{"0051", "0001", "0012", "0021", "0051", "0013", "0002"}));
    EXPECT_EQ(field(lines[3], 4), "waiting");
}

// A stop that meets the give-up: whichever of the two takes the queue first
// writes what it holds, so every line is written once, and the files, read
// in the order of their names, keep the order of the lines.
TEST_F(RunTest, AStopAtTheMomentOfTheGiveUpWritesEveryLineOnceAndInOrder) {
    // Attempts 2 ms apart: the give-up comes some 10 ms after the start, and
    // the stops below come from before it to after it.
    const ZORTest::ScopedRegistrationPeriod fast{ZORTimeSpecVO(0, 2000)};
    const int rounds = 32;
    int split = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        TempDir own;
        void* h = zorCreateInstance(false);
        ASSERT_EQ(zorCreateConfig(h, own.path.c_str(), kProductId, kAppName, kServer, 3, "", false,
                                  false),
                  ZOR_OK);
        ASSERT_EQ(zorStartSDK(h), 0);
        const int first = zorTrackEvent(h, "c", "first", "");
        const int second = zorTrackEventText(h, "c", "second", "t", "");
        ::Sleep(round / 2);
        EXPECT_EQ(zorStopSDK(h, -1), 0);
        EXPECT_EQ(zorDestroyInstance(h), ZOR_OK);
        std::vector<std::string> expected{"0001", "0012"};
        if (first == 0)
            expected.push_back("0021");
        if (second == 0)
            expected.push_back("0023");
        expected.push_back("0013");
        expected.push_back("0002");
        const std::vector<std::string> names = own.logFileNames();
        ASSERT_TRUE(names.size() == 1 || names.size() == 2) << names.size();
        if (names.size() == 2)
            ++split;
        expectUnregisteredFiles(own, names.size());
        // Each file begins with its NEWFILE line; without them, the lines of
        // the run in their order.
        std::vector<std::string> types;
        std::size_t newFiles = 0;
        for (const std::string& type : typesOf(own.logLines())) {
            if (type == "0051")
                ++newFiles;
            else
                types.push_back(type);
        }
        EXPECT_EQ(newFiles, names.size());
        EXPECT_EQ(types, expected);
        EXPECT_EQ(typeOf(own.logLines().front()), "0051");
    }
    std::printf("give-up and stop: %d of %d runs wrote two files\n", split, rounds);
}

TEST_F(RunTest, StopWithoutLimitDoesNotWaitForADeadSyncWorker) {
    start(false);
    ZORSyncManager* sync = Access::syncManager(handle);
    ASSERT_NE(sync, nullptr);
    // Ends the worker behind the instance's back; the pointer is only borrowed from the instance
    // and is not used after the stop.
    sync->stop();
    // A refused request is the sign that the worker takes no more work. Until then each poll may
    // still place a request.
    ASSERT_TRUE(waitUntil([&] { return !sync->requestSync(false, nullptr, false); }));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(zorStopSDK(handle, 0), 0);
    // Time-out 0 sets no limit, so a stop that waited for an answer from the ended worker would
    // hang here instead of failing.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_EQ(typesOf(dir.logLines()),
              (std::vector<std::string>{"0051", "0001", "0012", "0013", "0002"}));
}

TEST_F(RunTest, AFinalSyncRunThatFailsStillEndsTheWait) {
    start(false);
    // Let the first run end, then make every run of another thread fail.
    ::Sleep(50);
    // Both values must be in place before the clock is installed. With the flag still false,
    // faultyClock would throw on this thread, the one that calls the stop, and not on the workers.
    g_clockThread.store(::GetCurrentThreadId());
    g_failOtherThreads.store(true);
    {
        const ZORTest::ScopedClock clock(&faultyClock);
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(zorStopSDK(handle, 0), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    }
    g_failOtherThreads.store(false);
    // The state is the stopped one and not the fatal one, so the failing run of the worker has not
    // made the instance unusable.
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
}

TEST_F(RunTest, AnUnusableInstanceStopsEveryWorkerThread) {
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    handle = zorCreateInstance(false);
    ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "", false,
                              false),
              ZOR_OK);
    // Counted after the configuration and before the start, so that the difference is what the
    // start adds.
    const int before = processThreadCount();
    ASSERT_EQ(zorStartSDK(handle), 0);
    // HailNote manager, log writer, sync manager, time-warp detector.
    ASSERT_TRUE(waitUntil([&] { return processThreadCount() >= before + 4; }));

    // With g_failOtherThreads false only this thread's clock fails. The fault therefore strikes
    // inside the host's own call and not in a worker.
    g_clockThread.store(::GetCurrentThreadId());
    {
        const ZORTest::ScopedClock clock(&faultyClock);
        EXPECT_EQ(zorTrackEvent(handle, "c", "n", ""), ZOR_ERROR_FATAL);
    }

    // The call can return before the workers have ended, so the count is polled. The real clock is
    // back by now, yet the state below stays fatal.
    EXPECT_TRUE(waitUntil([&] { return processThreadCount() <= before; }))
        << processThreadCount() << " threads, " << before << " before the start";
    EXPECT_EQ(zorGetState(handle), ZOR_ERROR_FATAL);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_ERROR_FATAL);
    // Nothing was written after the fault: no last write, no closing lines.
    for (const std::string& line : dir.logLines())
        EXPECT_NE(typeOf(line), "0002");
    handle = nullptr;  // an unusable instance is not destroyed
}

// The time-warp detector's first run is held at its second clock reading
// until the stop has begun (the handler's close callback, which the stop runs
// just before it stops the detector); that reading then lies an hour ahead,
// so the held run queues a clock-jump event while the instance stops.
std::atomic<DWORD> g_syncThread{0};
// Set by the close callback; it releases the detector thread that waits in detectorHoldingClock.
std::atomic<bool> g_closed{false};
// Tells the test that the detector has reached its second reading, so that the stop does not begin
// too early.
std::atomic<bool> g_detectorHeld{false};

ZORTimeSpecVO detectorHoldingClock() {
    // Counted per thread, so the readings of one worker do not bring another nearer to its second.
    thread_local int calls = 0;
    const DWORD self = ::GetCurrentThreadId();
    if (self == g_clockThread.load() || self == g_syncThread.load())
        return systemTime();
    // Of the other threads only the detector reads the clock twice here (the
    // log writer once, for a new file's first line).
    if (++calls < 2)
        return systemTime();
    // Only the second reading waits; later ones on the same thread return at once, an hour ahead
    // as well. The extra sleep after the release gives the stop time to get from the close
    // callback to stopping the detector.
    if (calls == 2) {
        g_detectorHeld.store(true);
        while (!g_closed.load())
            ::Sleep(1);
        ::Sleep(300);
    }
    return systemTime() + ZORTimeSpecVO(3600, 0);
}

// Called on the sync worker's thread, whose id it notes so that detectorHoldingClock gives that
// thread the plain time and never holds it.
bool recordSyncThread(ZORWorkerContext*, bool, bool, std::vector<std::string>&) {
    g_syncThread.store(::GetCurrentThreadId());
    return false;
}

void closedNote(void*) {
    g_closed.store(true);
}
void ignoreNote(void*, const char*, const char*, int, const char*) {}

TEST_F(RunTest, AClockJumpQueuedByTheDetectorsLastRunIsWritten) {
    // These are globals and keep their values when the test is repeated in one process; a g_closed
    // left true would let the detector through at once.
    g_closed.store(false);
    g_detectorHeld.store(false);
    g_syncThread.store(0);
    g_clockThread.store(::GetCurrentThreadId());
    {
        const ZORTest::ScopedSyncExchange exchange(&recordSyncThread);
        // Installed before the start and kept until the stop has returned, since the held reading
        // ends only during the stop.
        const ZORTest::ScopedClock clock(&detectorHoldingClock);
        ASSERT_TRUE(dir.writeConfig(highLimits()));
        handle = zorCreateInstance(false);
        ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "",
                                  false, false),
                  ZOR_OK);
        // Has to come before the start, as a running instance refuses a handler. Without the close
        // callback nothing would release the detector.
        ASSERT_EQ(zorSetHailNoteHandler(handle, &ignoreNote, &closedNote, nullptr, nullptr), 0);
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
        ASSERT_TRUE(waitUntil([] { return g_detectorHeld.load(); }));
        EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
    }

    const std::vector<std::string> lines = dir.logLines();
    EXPECT_EQ(typesOf(lines),
              (std::vector<std::string>{"0051", "0001", "0012", "0013", "0002", "0041"}));
}

// The slow period is a member of the derived class, so it is set after the short one from the base
// and replaces it. That keeps the worker from giving up before the test reports the outcome
// itself.
class RegistrationTest : public RunTest {
protected:
    void startUnregistered(bool optOut) {
        handle = zorCreateInstance(false);
        ASSERT_EQ(zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3, "",
                                  false, false),
                  ZOR_OK);
        if (optOut) {
            ASSERT_EQ(zorOptOut(handle), 0);
        }
        ASSERT_EQ(zorStartSDK(handle), 0);
        ASSERT_EQ(zorGetState(handle), optOut ? ZOR_STATE_OPTED_OUT : ZOR_STATE_REGISTERING);
    }
    // The registration worker stays in its first period for the whole test.
    const ZORTest::ScopedRegistrationPeriod slow{ZORTimeSpecVO(60, 0)};
};

// A stop, or a destroy without one, while the registration is under way:
// the events queued since the start are written on the stopping thread.
TEST_F(RegistrationTest, EventsOfAStopDuringTheRegistrationGoToAFileOfTheApplication) {
    for (const bool destroyOnly : {false, true}) {
        SCOPED_TRACE(destroyOnly ? "destroy without a stop" : "stop");
        TempDir own;
        handle = zorCreateInstance(false);
        ASSERT_EQ(zorCreateConfig(handle, own.path.c_str(), kProductId, kAppName, kServer, 3, "",
                                  false, false),
                  ZOR_OK);
        ASSERT_EQ(zorStartSDK(handle), 0);
        EXPECT_EQ(zorTrackEvent(handle, "c", "first", ""), 0);
        EXPECT_EQ(zorTrackEventText(handle, "c", "second", "t", ""), 0);
        if (!destroyOnly) {
            EXPECT_EQ(zorStopSDK(handle, 5), 0);
            EXPECT_FALSE(Access::hasWorkers(handle));
            expectOneUnregisteredFile(own);
        }
        EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        handle = nullptr;
        expectOneUnregisteredFile(own);
        const std::vector<std::string> lines = own.logLines();
        ASSERT_EQ(typesOf(lines), (std::vector<std::string>{"0051", "0001", "0012", "0021", "0023",
                                                            "0013", "0002"}));
        EXPECT_EQ(field(lines[3], 4), "first");
        EXPECT_EQ(field(lines[4], 4), "second");
    }
}

TEST_F(RegistrationTest, AnOptedOutInstanceStoppedWhileRegisteringWritesNothing) {
    startUnregistered(true);
    EXPECT_EQ(zorTrackEvent(handle, "c", "refused", ""), ZOR_ERROR_OPTED_OUT);
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    handle = nullptr;
    EXPECT_TRUE(dir.logFileNames().empty());
}

TEST_F(RegistrationTest, EventsTrackedWhileRegisteringAreWrittenAfterTheSuccess) {
    startUnregistered(false);
    EXPECT_EQ(zorTrackEvent(handle, "c", "early", ""), 0);
    // Without workers there is no log file yet, so the early event has to be kept until the
    // registration succeeds.
    EXPECT_FALSE(Access::hasWorkers(handle));
    Access::completeRegistration(handle, "NEWCLIENT");
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_RUNNING);
    EXPECT_TRUE(Access::hasWorkers(handle));
    EXPECT_EQ(zorTrackEvent(handle, "c", "later", ""), 0);
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    const std::vector<std::string> lines = dir.logLines();
    EXPECT_EQ(typesOf(lines),
              (std::vector<std::string>{"0051", "0001", "0012", "0021", "0021", "0013", "0002"}));
    // The file name carries the id that the registration brought, which shows that the file was
    // opened after it was stored.
    for (const std::string& name : dir.logFileNames())
        EXPECT_EQ(name.rfind("zorlogV5_NEWCLIENT_", 0), 0u) << name;
}

// An outcome can arrive after the stop; it must neither create workers nor lead out of the stopped
// state.
TEST_F(RegistrationTest, ASuccessAfterTheStopBeganChangesNothing) {
    startUnregistered(false);
    EXPECT_EQ(zorStopSDK(handle, -1), 0);
    Access::completeRegistration(handle, "NEWCLIENT");
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    EXPECT_FALSE(Access::hasWorkers(handle));
}

TEST_F(RegistrationTest, AStopWithAnInvalidTimeOutStillStopsARegistration) {
    startUnregistered(false);
    // Without a final sync the time-out is not looked at.
    EXPECT_EQ(zorStopSDK(handle, -2), 0);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
}

TEST_F(RegistrationTest, AnOptedOutInstanceGetsNoWorkersAfterRegistering) {
    startUnregistered(true);
    Access::completeRegistration(handle, "NEWCLIENT");
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_OPTED_OUT);
    EXPECT_FALSE(Access::hasWorkers(handle));
    EXPECT_EQ(zorStopSDK(handle, 0), 0);
    // Opting out outlasts the registration, and even the stop, which answers 0 but does not change
    // the state to stopped.
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_OPTED_OUT);
    EXPECT_TRUE(dir.logFileNames().empty());
}

}  // namespace
