// The C++ wrapper: a whole session through the class, shared copies, the
// last copy dropped inside a callback, the creation failure and the
// conversions of texts and counts.
#include "support/ZORTestClock.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../startstop/startstop_access.h"
#include "../startstop/startstop_support.h"
#include "foundation/ZORDetachedThread.h"
#include "zorsdk.hpp"
#include "support/ZORChildProcess.h"
#include "support/ZORHostProcess.h"
#include "support/ZORTestGuards.h"

using namespace zortest;
using namespace zorSDKCPP;

namespace {

// The counters are atomic so that a test can poll them while a callback may be running on another
// thread. The plain string shown is written before handled is raised, so a reader that has seen
// the count rise also sees the finished text.
class RecordingHandler : public ZORHailNoteHandler {
public:
    void hailNoteHandler(const char* width, const char* height, int position,
                         const char* message) override {
        shown = std::string(width) + "|" + height + "|" + std::to_string(position) + "|" + message;
        ++handled;
    }
    void hailNoteCloser() override { ++closed; }
    int hailNoteReadyForNextHandler() override { return 1; }

    std::string shown;
    std::atomic<int> handled{0};
    std::atomic<int> closed{0};
};

// The result of createConfig is handed back for the caller to assert on. Only the whole-session
// test passes true for multiSession, because it opens a user session by name; the others send
// their events with an empty session.
int configure(ZORSDK& sdk, const TempDir& dir, bool multiSession = false) {
    return sdk.createConfig(dir.path, kProductId, kAppName, kServer, 3, "", multiSession, false);
}

// GoogleTest builds a new fixture for each test, so no test finds another's log lines in its
// directory. Wrappers that are locals of a test body are destroyed before dir goes.
class CppWrapperTest : public ::testing::Test {
protected:
    ShortPeriods periods;
    TempDir dir;
};

TEST_F(CppWrapperTest, AWholeSessionThroughTheClass) {
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    {
        // The inner braces end the wrapper's life before the log is read, so the lines checked
        // below are the final ones.
        ZORSDK sdk(false);
        EXPECT_EQ(sdk.getState(), ZOR_STATE_CREATED);
        EXPECT_NE(sdk.getSDKVersion().find("for Windows/C++"), std::string::npos);
        // The client ID is "0" until createConfig has run, and kClientId straight after it, before
        // startSDK.
        EXPECT_EQ(sdk.getClientID(), "0");
        ASSERT_EQ(configure(sdk, dir, true), ZOR_OK);
        EXPECT_EQ(sdk.getClientID(), kClientId);
        EXPECT_EQ(sdk.setProductData("Pro", "en", "1.0", "7"), ZOR_OK);
        EXPECT_EQ(sdk.setCustomProperty(3, "blue"), ZOR_OK);
        ASSERT_EQ(sdk.startSDK(), ZOR_OK);
        EXPECT_EQ(sdk.getState(), ZOR_STATE_RUNNING);
        EXPECT_EQ(sdk.startSession("user-session-1"), ZOR_OK);
        // The explicit length 5 keeps the NUL inside the string object. Built from the literal
        // alone, the string would already end at "na" and the wrapper's own handling would go
        // untested.
        EXPECT_EQ(sdk.trackEvent("c", std::string("na\0me", 5), "user-session-1"), ZOR_OK);
        EXPECT_EQ(sdk.trackEventNumeric("c", "num", 3.0, "user-session-1"), ZOR_OK);
        EXPECT_EQ(sdk.trackEventText("c", "txt", "hello", "user-session-1"), ZOR_OK);
        std::vector<zorSDKCPP::ZORNameValuePair> pairs{zorSDKCPP::ZORNameValuePair("k1", "v1"),
                                                       zorSDKCPP::ZORNameValuePair("k2", "v2")};
        EXPECT_EQ(sdk.trackEventCustom("c", "pairs", pairs, "user-session-1"), ZOR_OK);
        // An empty list is refused and leaves no line: the expected types below hold a single
        // 0024, from the call with two pairs.
        EXPECT_EQ(sdk.trackEventCustom("c", "none", std::vector<zorSDKCPP::ZORNameValuePair>(),
                                       "user-session-1"),
                  ZOR_ERROR_NULL_POINTER);
        // Null texts are accepted in an exception event, unlike the empty pair list above, and the
        // event gives the 0031 line.
        EXPECT_EQ(
            sdk.trackException(zorSDKCPP::ZORExceptionEvent("E1", "E2", nullptr, nullptr), ""),
            ZOR_OK);
        EXPECT_EQ(sdk.testConnection(), ZOR_ERROR_REQUEST_FAILED);
        EXPECT_EQ(sdk.stopSDK(-1), ZOR_OK);
        EXPECT_EQ(sdk.getState(), ZOR_STATE_STOPPED);
    }
    const std::vector<std::string> lines = dir.logLines();
    // No call here ends the user session, so 0013 comes from stopping the SDK, and it precedes
    // 0002.
    EXPECT_EQ(typesOf(lines), (std::vector<std::string>{"0051", "0001", "0012", "0021", "0022",
                                                        "0023", "0024", "0031", "0013", "0002"}));
    ASSERT_GE(lines.size(), 4u);
    // A text ends at its first NUL byte.
    EXPECT_EQ(field(lines[3], 4), "na");
}

TEST_F(CppWrapperTest, CopiesShareOneInstanceThatIsDestroyedOnce) {
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    TempDir otherDir;
    ASSERT_TRUE(otherDir.writeConfig(highLimits()));
    // Declared outside the block so that it outlives the SDK that calls it and can still be read
    // after the last wrapper has gone.
    RecordingHandler otherHandler;
    {
        ZORSDK first(false);
        ASSERT_EQ(configure(first, dir), ZOR_OK);
        ASSERT_EQ(first.startSDK(), ZOR_OK);
        {
            // The copy is running at once, without a configuration or start of its own, because it
            // holds the same instance.
            ZORSDK copy(first);
            EXPECT_EQ(copy.getState(), ZOR_STATE_RUNNING);
            EXPECT_EQ(copy.trackEvent("c", "from the copy", ""), ZOR_OK);

            ZORSDK other(false);
            ASSERT_EQ(configure(other, otherDir), ZOR_OK);
            ASSERT_EQ(other.setHailNoteHandler(&otherHandler), ZOR_OK);
            ASSERT_EQ(other.startSDK(), ZOR_OK);
            // Assignment lets go of the left operand's instance, its last
            // wrapper: it is stopped and destroyed now.
            other = first;
            EXPECT_EQ(otherHandler.closed.load(), 1);
            // The 0012 and 0013 lines appear although no session is started by hand; multiSession
            // is false here.
            EXPECT_EQ(typesOf(otherDir.logLines()),
                      (std::vector<std::string>{"0051", "0001", "0012", "0013", "0002"}));
            other = other;
            EXPECT_EQ(other.trackEvent("c", "from the assigned one", ""), ZOR_OK);
        }
        // Both copies are gone; the instance is still alive.
        EXPECT_EQ(first.getState(), ZOR_STATE_RUNNING);
        // The harder self-assignment: first is now the only wrapper, so releasing the left operand
        // before taking hold of the right would destroy the instance. For other above, two more
        // wrappers still held it.
        first = first;
        EXPECT_EQ(first.trackEvent("c", "from the first", ""), ZOR_OK);
    }
    const std::vector<std::string> lines = dir.logLines();
    // One 0021 for each of the three wrappers, but a single 0001 and 0002: one start, and one stop
    // when first is destroyed, since stopSDK is not called.
    EXPECT_EQ(typesOf(lines), (std::vector<std::string>{"0051", "0001", "0012", "0021", "0021",
                                                        "0021", "0013", "0002"}));
    EXPECT_EQ(otherHandler.closed.load(), 1);
}

TEST_F(CppWrapperTest, ConstructionFailureThrowsTheCreationException) {
    bool thrown = false;
    {
        // Lives only inside these braces, so the construction at the end of the test succeeds
        // again.
        const ZORTest::ScopedHailNoteConstructionFailure failure;
        try {
            ZORSDK sdk(false);
        } catch (const ZORSDKCreationException&) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    ZORSDKCreationException a;
    ZORSDKCreationException b(a);
    b = a;
    EXPECT_NO_THROW(ZORSDK sdk(false));
}

TEST_F(CppWrapperTest, FailedChecksLeaveTheReferenceArgumentsAlone) {
    ZORSDK sdk(false);
    // The starting values differ from an empty text and from zero, so even a reset of the
    // arguments would show.
    std::string message = "keep";
    int count = 5;
    int type = 6;
    EXPECT_EQ(sdk.checkForHailNote(message, count, type), ZOR_ERROR_NOT_CONFIGURED);
    EXPECT_EQ(message, "keep");
    EXPECT_EQ(count, 5);
    EXPECT_EQ(type, 6);
    EXPECT_EQ(sdk.checkForHailNoteOfType(message, count, 1), ZOR_ERROR_NOT_CONFIGURED);
    EXPECT_EQ(message, "keep");
    EXPECT_EQ(count, 5);
}

TEST_F(CppWrapperTest, AnUnusableInstanceAnswersEmptyTextsAndFatalState) {
    ASSERT_TRUE(dir.writeConfig());
    ZORSDK* sdk = new ZORSDK(false);
    ASSERT_EQ(configure(*sdk, dir), ZOR_OK);
    ASSERT_EQ(sdk->startSDK(), ZOR_OK);
    // The thread ID is stored before the failing clock is installed and cleared after it is
    // removed. Only this thread is meant to fail; Windows gives no thread the ID 0.
    ZORTest::clockFaultThread().store(::GetCurrentThreadId());
    {
        const ZORTest::ScopedClock clock(&ZORTest::clockFailingOnOneThread);
        EXPECT_EQ(sdk->trackEvent("c", "n", ""), ZOR_ERROR_FATAL);
    }
    ZORTest::clockFaultThread().store(0);
    // The clock works again here, yet the state stays fatal. The client ID is now "", not the "0"
    // of an instance that is merely unconfigured.
    EXPECT_EQ(sdk->getState(), ZOR_STATE_FATAL_ERROR);
    EXPECT_EQ(sdk->getSDKVersion(), "");
    EXPECT_EQ(sdk->getClientID(), "");
    // The wrapper lets go of an unusable instance without destroying it.
    delete sdk;
}

TEST_F(CppWrapperTest, TheHandlerObjectReceivesTheMessageTextsUnchanged) {
    ASSERT_TRUE(dir.writeConfig());
    // Declared before sdk, so it is destroyed after it; the SDK is given only a pointer to it.
    RecordingHandler handler;
    ZORSDK sdk(false);
    ASSERT_EQ(sdk.setHailNoteHandler(&handler), ZOR_OK);
    ASSERT_EQ(sdk.setHailNoteHandler(nullptr), ZOR_OK);
    ASSERT_EQ(sdk.setHailNoteHandler(&handler), ZOR_OK);
    ASSERT_EQ(configure(sdk, dir), ZOR_OK);
    ASSERT_EQ(sdk.startSDK(), ZOR_OK);
    // The message queue is reached from inside, as a reply would: the
    // wrapper is one pointer, the handle.
    void* handle = *reinterpret_cast<void**>(&sdk);
    // The cast above holds only while the handle is the first thing in ZORSDK: a virtual function
    // or a member ahead of it would make it read something else.
    ZORInternal::ZORSDKTestAccess::hailNoteManager(handle)->enqueue("25%", "300P", 7,
                                                                    "https://m.example/x?a=1");
    // The handler is not called within enqueue as far as the test assumes, so it waits for the
    // count before reading shown.
    ASSERT_TRUE(waitUntil([&] { return handler.handled.load() == 1; }));
    EXPECT_EQ(handler.shown, "25%|300P|7|https://m.example/x?a=1");
    EXPECT_EQ(sdk.stopSDK(-1), ZOR_OK);
    EXPECT_EQ(handler.closed.load(), 1);
}

// ---- the last copy dropped inside a callback ----------------------------------

// Where the handler drops the last copy of an instance, and whose copy it is:
// its own instance's or another one's. In the handle call and the ready
// polling after it (on the message thread) the handler holds no lock of the
// library; in readyForNext on the sync thread and in the closer it does.
enum class DropIn { Handle, MessageReady, SyncReady, Close };

struct DropRow {
    const char* name;
    DropIn where;
    bool own;
};

const DropRow kDropRows[] = {
    {"another instance's last copy, in the handler", DropIn::Handle, false},
    {"its own last copy, in the handler", DropIn::Handle, true},
    {"its own last copy, in readyForNext on the message thread", DropIn::MessageReady, true},
    {"its own last copy, in readyForNext on the sync thread", DropIn::SyncReady, true},
    {"another instance's last copy, in the closer", DropIn::Close, false},
};
const int kDropRowCount = static_cast<int>(sizeof(kDropRows) / sizeof(kDropRows[0]));

const int kDropEvents = 3;

std::string dropEventName(int n) {
    return "lastcopy-" + std::to_string(n);
}

// Syncs fail at once, without a request: no thread of the network layer
// outlives a row.
bool failingSync(ZORWorkerContext*, bool, bool, std::vector<std::string>&) {
    return false;
}

// Holds the last copy of an instance and deletes it in the callback of its
// row.
class DroppingHandler : public ZORHailNoteHandler {
public:
    explicit DroppingHandler(DropIn where_) : where(where_) {}

    void hailNoteHandler(const char*, const char*, int, const char*) override {
        messageThread.store(::GetCurrentThreadId());
        if (where == DropIn::Handle)
            drop();
    }
    void hailNoteCloser() override {
        if (where == DropIn::Close)
            drop();
    }
    // Asked by the sync manager before its first sync, holding the message
    // queue's lock; the copy goes once the test has reported its events.
    int hailNoteReadyForNextHandler() override {
        if (where == DropIn::SyncReady) {
            waitUntil([&] { return armed.load(); }, 10000);
            drop();
        } else if (where == DropIn::MessageReady &&
                   messageThread.load() == ::GetCurrentThreadId()) {
            drop();
        }
        return 1;
    }

    std::atomic<ZORSDK*> lastCopy{nullptr};
    std::atomic<bool> armed{false};
    std::atomic<bool> dropped{false};

private:
    std::atomic<DWORD> messageThread{0};

    void drop() {
        ZORSDK* copy = lastCopy.exchange(nullptr);
        if (copy == nullptr)
            return;
        delete copy;
        dropped.store(true);
    }

    const DropIn where;
};

// Plays one row: the instance whose last copy the handler holds reports
// three events (each answered 0), then the handler drops that copy. For
// another instance's copy the handler belongs to a second instance, which
// is destroyed here on the test's thread once the copy has gone.
// What a row leaves to look at: the threads of the process before either
// instance started, and the dropped instance's handle.
struct DropPlay {
    int threadsBefore = 0;
    void* droppedHandle = nullptr;
};

void playDrop(const DropRow& row, DroppingHandler& handler, const std::string& droppedDir,
              const std::string& handlerDir, DropPlay& play) {
    ZORSDK* dropped = new ZORSDK(false);
    handler.lastCopy.store(dropped);
    // The wrapper is one pointer, the handle.
    play.droppedHandle = *reinterpret_cast<void**>(dropped);
    ASSERT_EQ(dropped->createConfig(droppedDir, kProductId, kAppName, kServer, 3, "", false, false),
              ZOR_OK);
    std::unique_ptr<ZORSDK> other;
    ZORSDK* withHandler = dropped;
    if (!row.own) {
        other.reset(new ZORSDK(false));
        ASSERT_EQ(
            other->createConfig(handlerDir, kProductId, kAppName, kServer, 3, "", false, false),
            ZOR_OK);
        withHandler = other.get();
    }
    ASSERT_EQ(withHandler->setHailNoteHandler(&handler), ZOR_OK);
    void* handlerHandle = *reinterpret_cast<void**>(withHandler);
    play.threadsBefore = processThreadCount();
    if (!row.own) {
        ASSERT_EQ(dropped->startSDK(), ZOR_OK);
    }
    ASSERT_EQ(withHandler->startSDK(), ZOR_OK);
    for (int n = 0; n < kDropEvents; ++n)
        ASSERT_EQ(dropped->trackEvent("c", dropEventName(n), ""), ZOR_OK);
    // From here on only the handler touches the dropped copy.
    switch (row.where) {
    case DropIn::Handle:
    case DropIn::MessageReady:
        ZORInternal::ZORSDKTestAccess::hailNoteManager(handlerHandle)
            ->enqueue("40%", "200P", 3, "drop it");
        break;
    case DropIn::SyncReady:
        handler.armed.store(true);
        break;
    case DropIn::Close:
        EXPECT_EQ(other->stopSDK(-1), ZOR_OK);
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return handler.dropped.load(); }, 10000));
}

// Each event of the dropped instance is on disk once, in a closed file.
void expectEventsOnDiskOnce(const TempDir& dir) {
    const std::vector<std::string> lines = dir.logLines();
    for (int n = 0; n < kDropEvents; ++n) {
        const std::string name = dropEventName(n);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return field(line, 4) == name; }),
                  1)
            << name;
    }
    for (const std::string& file : dir.logFileNames())
        EXPECT_EQ(file.substr(file.size() - 4), ".log") << file;
}

// The two configuration directories of a row, each with a configuration
// file, so that both instances count as registered; short periods, and syncs
// that fail without a request.
struct DropDirs {
    DropDirs() {
        EXPECT_TRUE(dropped.writeConfig(highLimits()));
        EXPECT_TRUE(withHandler.writeConfig(highLimits()));
    }

    ShortPeriods periods;
    const ZORTest::ScopedSyncExchange exchange{&failingSync};
    TempDir dropped;
    TempDir withHandler;
};

TEST(CppWrapperLastCopyTest, TheLastCopyDroppedInACallbackIsStoppedAndDestroyed) {
    for (const DropRow& row : kDropRows) {
        SCOPED_TRACE(row.name);
        const DropDirs dirs;
        // Lives as long as the instance it is registered with.
        DroppingHandler* handler = new DroppingHandler(row.where);
        DropPlay play;
        playDrop(row, *handler, dirs.dropped.path, dirs.withHandler.path, play);
        if (HasFatalFailure())
            return;
        const bool ended =
            waitUntil([&] { return processThreadCount() <= play.threadsBefore; }, 10000);
        EXPECT_TRUE(ended) << processThreadCount() << " threads, " << play.threadsBefore
                           << " before the start";
        expectEventsOnDiskOnce(dirs.dropped);
        if (ended)
            delete handler;
    }
}

// Without the library's thread the instance dropped in a handler stays
// undestroyed, and stopped: its events are on disk, its threads end, and its
// handle still answers, so a destroy from outside the callback frees it.
TEST(CppWrapperLastCopyTest, WithoutTheLibrarysThreadTheInstanceStaysStopped) {
    const DropDirs dirs;
    DroppingHandler handler(DropIn::Handle);
    DropPlay play;
    {
        const ZORTest::ScopedHook<bool> failure(&ZORDetachedThread::setStartFailureForTesting, true,
                                                false);
        playDrop(kDropRows[0], handler, dirs.dropped.path, dirs.withHandler.path, play);
    }
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(waitUntil([&] { return processThreadCount() <= play.threadsBefore; }, 10000));
    expectEventsOnDiskOnce(dirs.dropped);
    EXPECT_EQ(zorGetState(play.droppedHandle), ZOR_STATE_STOPPED);
    EXPECT_EQ(zorDestroyInstance(play.droppedHandle), ZOR_OK);
}

// What the host process below learns through its environment.
const char kDropRowVar[] = "ZOR_TEST_DROP_ROW";
const char kDroppedDirVar[] = "ZOR_TEST_DROPPED_DIR";
const char kHandlerDirVar[] = "ZOR_TEST_HANDLER_DIR";

// Each row in a process of its own, which ends right after the copy has
// gone: main returns while the library may still be destroying the dropped
// instance. The process ends within the bound, having passed its test. Where
// the handler holds no lock of the library, the dropped instance was stopped
// before the copy's destructor returned, so its events are on disk.
TEST(CppWrapperLastCopyTest, TheProcessEndsRightAfterTheLastCopyWasDropped) {
    for (int i = 0; i < kDropRowCount; ++i) {
        const DropRow& row = kDropRows[i];
        SCOPED_TRACE(row.name);
        const DropDirs dirs;
        ZORTest::TempDir work;
        const auto start = std::chrono::steady_clock::now();
        bool ended = false;
        {
            ZORTest::ChildProcess child("CppWrapperLastCopyChild.DISABLED_Host",
                                        {{kDropRowVar, std::to_string(i)},
                                         {kDroppedDirVar, dirs.dropped.path},
                                         {kHandlerDirVar, dirs.withHandler.path}},
                                        work.file("child.log"));
            ASSERT_TRUE(child.started());
            ended = child.wait(30000);
        }
        const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        std::printf("%s: the process ended after %lld ms\n", row.name, ms);
        EXPECT_TRUE(ended);
        const std::string output = ZORFileUtil::readFile(work.file("child.log"));
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        EXPECT_EQ(output.find("Unhandled"), std::string::npos) << output;
        if (row.where == DropIn::Handle || row.where == DropIn::MessageReady)
            expectEventsOnDiskOnce(dirs.dropped);
    }
}

// The host process of the test above (started by it, never run on its own):
// plays the row it is given and returns at once.
TEST(CppWrapperLastCopyChild, DISABLED_Host) {
    const int index = std::atoi(ZORTest::environmentValue(kDropRowVar).c_str());
    ASSERT_TRUE(index >= 0 && index < kDropRowCount);
    ShortPeriods periods;
    const ZORTest::ScopedSyncExchange exchange(&failingSync);
    // Never deleted: the dropped instance may use it until the process ends.
    DroppingHandler* handler = new DroppingHandler(kDropRows[index].where);
    DropPlay play;
    playDrop(kDropRows[index], *handler, ZORTest::environmentValue(kDroppedDirVar),
             ZORTest::environmentValue(kHandlerDirVar), play);
}

TEST(CppRecords, CopiesCopyThePointers) {
    // Comparing const char* values with EXPECT_EQ compares addresses, not characters, so the
    // checks below prove that the records copy pointers and never duplicate the text.
    const char* t1 = "one";
    zorSDKCPP::ZORExceptionEvent e(t1, "two", nullptr, "four");
    zorSDKCPP::ZORExceptionEvent copy(e);
    zorSDKCPP::ZORExceptionEvent assigned;
    EXPECT_EQ(assigned.text1, nullptr);
    assigned = e;
    EXPECT_EQ(copy.text1, t1);
    EXPECT_EQ(assigned.text4, e.text4);
    EXPECT_EQ(assigned.text3, nullptr);
    zorSDKCPP::ZORNameValuePair p("n", "v");
    zorSDKCPP::ZORNameValuePair q;
    EXPECT_EQ(q.name, nullptr);
    q = p;
    EXPECT_EQ(q.value, p.value);
}

}  // namespace
