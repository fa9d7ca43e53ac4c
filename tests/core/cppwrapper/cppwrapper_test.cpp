// The C++ wrapper: a whole session through the class, shared copies, the
// creation failure and the conversions of texts and counts.
#include "support/ZORTestClock.h"
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "../startstop/startstop_access.h"
#include "../startstop/startstop_support.h"
#include "zorsdk.hpp"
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
