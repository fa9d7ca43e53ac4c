// The exported C functions: the handle and out-pointer rules, the answers of
// a new instance, heap texts, the unusable flag and the handler adapters.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/api/ZORInstance.h"
#include "core/sdk/ZORSDK.h"
#include "core/sdk/ZORSDKTestAccess.h"
#include "hailnote/ZORSDKHailNoteHandler.h"
#include "zorsdk.h"
#include "support/ZORTestDir.h"

using namespace zorSDKCPP;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

// Pairs a function's name with a callable that needs only the handle, so one loop can send the
// same handle through the whole table and label a failure. The name is also the key by which the
// state 0 test finds the call for each expected answer, so both spellings must match exactly.
struct Call {
    const char* name;
    std::function<int(void*)> call;
};

// Every function that takes a handle, with harmless arguments.
std::vector<Call> everyHandleFunction() {
    // The lambdas capture nothing and can reach these variables only because they are static. They
    // must also outlive this function, since the calls run after the table has been returned.
    static char* text = nullptr;
    static int count = 0, type = 0;
    static const ZORNameValuePair pair = {"n", "v"};
    return {
        {"zorDestroyInstance", [](void* h) { return zorDestroyInstance(h); }},
        {"zorGetSDKVersion", [](void* h) { return zorGetSDKVersion(h, &text); }},
        {"zorGetState", [](void* h) { return zorGetState(h); }},
        {"zorGetClientID", [](void* h) { return zorGetClientID(h, &text); }},
        {"zorCreateConfig",
         [](void* h) {
             return zorCreateConfig(h, "C:\\", "0123456789", "App", "host", 3, "", false, false);
         }},
        {"zorSetHailNoteOnAutoSync", [](void* h) { return zorSetHailNoteOnAutoSync(h, true); }},
        {"zorSetProxy", [](void* h) { return zorSetProxy(h, "", 0, "", ""); }},
        {"zorSetProductData", [](void* h) { return zorSetProductData(h, "e", "l", "v", "b"); }},
        {"zorSetProductEdition", [](void* h) { return zorSetProductEdition(h, "e"); }},
        {"zorSetProductLanguage", [](void* h) { return zorSetProductLanguage(h, "l"); }},
        {"zorSetProductVersion", [](void* h) { return zorSetProductVersion(h, "v"); }},
        {"zorSetProductBuildNumber", [](void* h) { return zorSetProductBuildNumber(h, "b"); }},
        {"zorSetCustomProperty", [](void* h) { return zorSetCustomProperty(h, 1, "v"); }},
        {"zorSetHailNoteHandler",
         [](void* h) { return zorSetHailNoteHandler(h, nullptr, nullptr, nullptr, nullptr); }},
        {"zorStartSDK", [](void* h) { return zorStartSDK(h); }},
        {"zorStopSDK", [](void* h) { return zorStopSDK(h, 0); }},
        {"zorSync", [](void* h) { return zorSync(h, false); }},
        {"zorStartSession", [](void* h) { return zorStartSession(h, "session-0001"); }},
        {"zorStopSession", [](void* h) { return zorStopSession(h, "session-0001"); }},
        {"zorTrackException",
         [](void* h) { return zorTrackException(h, ZORExceptionEvent("a", "b"), nullptr); }},
        {"zorTrackEvent", [](void* h) { return zorTrackEvent(h, "c", "n", nullptr); }},
        {"zorTrackEventNumeric",
         [](void* h) { return zorTrackEventNumeric(h, "c", "n", 1.5, nullptr); }},
        {"zorTrackEventText", [](void* h) { return zorTrackEventText(h, "c", "n", "t", nullptr); }},
        {"zorTrackEventCustom",
         [](void* h) { return zorTrackEventCustom(h, "c", "n", &pair, 1, nullptr); }},
        {"zorTestConnection", [](void* h) { return zorTestConnection(h); }},
        {"zorOptOut", [](void* h) { return zorOptOut(h); }},
        {"zorCheckForHailNote",
         [](void* h) { return zorCheckForHailNote(h, &text, &count, &type); }},
        {"zorCheckForHailNoteOfType",
         [](void* h) { return zorCheckForHailNoteOfType(h, &text, &count, 0); }},
    };
}

TEST(CInterface, NullOrDestroyedHandleAnswersInvalidHandle) {
    // Stands in for a destroyed handle: a real record on the stack, still readable, whose sdk
    // pointer is null. The usable flag is set to true so that the null sdk pointer, and not that
    // flag, has to produce the expected answer.
    ZORInstance destroyed;
    destroyed.sdk.store(nullptr);
    destroyed.displayContext = nullptr;
    destroyed.usable.store(true);
    destroyed.handlerAdapter = nullptr;
    const std::vector<Call> calls = everyHandleFunction();
    // Pins the size of the table, so that a row lost by mistake fails here instead of quietly
    // shrinking the tests that loop over it. A new row needs a new count.
    EXPECT_EQ(28u, calls.size());
    for (const Call& c : calls) {
        EXPECT_EQ(ZOR_ERROR_INVALID_HANDLE, c.call(nullptr)) << c.name;
        EXPECT_EQ(ZOR_ERROR_INVALID_HANDLE, c.call(&destroyed)) << c.name;
    }
    // There is no result to check; the step passes if freeing null returns normally.
    zorFree(nullptr);
}

// Gives each test its own new instance and destroys it afterwards. A test that leaves the handle
// shut off must release the two objects itself and set the handle to null, because
// zorDestroyInstance no longer answers ZOR_OK for it.
class NewInstance : public ::testing::Test {
protected:
    void SetUp() override {
        handle = zorCreateInstance(false);
        // A fatal failure in SetUp keeps the test body from running, so the bodies and the two
        // accessors below may dereference the handle without a check.
        ASSERT_NE(nullptr, handle);
    }
    void TearDown() override {
        // Null means that the test has already released the instance. In the other cases the
        // answer is checked too, so a test that leaves its instance unable to be destroyed fails
        // here.
        if (handle != nullptr) {
            EXPECT_EQ(ZOR_OK, zorDestroyInstance(handle));
        }
    }
    // The opaque handle is the address of a ZORInstance, which holds the SDK object in an atomic
    // pointer. The reference is valid only until the test deletes that object.
    ZORInternal::ZORSDK& sdk() { return *static_cast<ZORInstance*>(handle)->sdk.load(); }
    ZORInstance& instance() { return *static_cast<ZORInstance*>(handle); }

    void* handle = nullptr;
};

// Joins the expected answers to the shared table by name and sends them all through one handle.
// zorDestroyInstance and zorCreateConfig have no row here; a destroyed handle could not serve the
// rows after it.
TEST_F(NewInstance, EveryFunctionAnswersWhatItsChecksGiveInState0) {
    struct Expected {
        const char* name;
        int answer;
    };
    // createConfig and the handler setter pass their checks in state 0.
    const Expected expected[] = {
        {"zorGetSDKVersion", ZOR_OK},
        {"zorGetState", ZOR_STATE_CREATED},
        {"zorGetClientID", ZOR_OK},
        {"zorSetHailNoteOnAutoSync", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetProxy", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetProductData", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetProductEdition", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetProductLanguage", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetProductVersion", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetProductBuildNumber", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetCustomProperty", ZOR_ERROR_NOT_CONFIGURED},
        {"zorSetHailNoteHandler", ZOR_OK},
        {"zorStartSDK", ZOR_ERROR_NOT_CONFIGURED},
        {"zorStopSDK", ZOR_ERROR_NOT_STARTED},
        {"zorSync", ZOR_ERROR_NOT_CONFIGURED},
        {"zorStartSession", ZOR_ERROR_NOT_CONFIGURED},
        {"zorStopSession", ZOR_ERROR_NOT_CONFIGURED},
        {"zorTrackException", ZOR_ERROR_NOT_CONFIGURED},
        {"zorTrackEvent", ZOR_ERROR_NOT_CONFIGURED},
        {"zorTrackEventNumeric", ZOR_ERROR_NOT_CONFIGURED},
        {"zorTrackEventText", ZOR_ERROR_NOT_CONFIGURED},
        {"zorTrackEventCustom", ZOR_ERROR_NOT_CONFIGURED},
        {"zorTestConnection", ZOR_ERROR_NOT_CONFIGURED},
        {"zorOptOut", ZOR_ERROR_NOT_CONFIGURED},
        {"zorCheckForHailNote", ZOR_ERROR_NOT_CONFIGURED},
        {"zorCheckForHailNoteOfType", ZOR_ERROR_NOT_CONFIGURED},
    };
    const std::vector<Call> calls = everyHandleFunction();
    for (const Expected& e : expected) {
        // Without this flag a misspelled name in the expected rows would match no call, check
        // nothing and still pass.
        bool found = false;
        for (const Call& c : calls) {
            // Compares the characters, since equal literals in two tables need not share one
            // address.
            if (std::strcmp(c.name, e.name) != 0)
                continue;
            found = true;
            EXPECT_EQ(e.answer, c.call(handle)) << e.name;
            // Reading the state after each call ties an unwanted state change to the function that
            // made it, rather than to some later row.
            EXPECT_EQ(ZOR_STATE_CREATED, zorGetState(handle)) << e.name;
        }
        EXPECT_TRUE(found) << e.name;
    }
}

TEST_F(NewInstance, NullOutPointersAnswerNullPointerAndWriteNothing) {
    // These are markers to compare with later; the address 0x1 is never read through. The counts
    // are not 0 because a message check refused for its state writes 0, which would otherwise look
    // like an untouched variable.
    char* text = reinterpret_cast<char*>(0x1);
    int count = 11, type = 12;
    const ZORNameValuePair pair = {"n", "v"};
    struct Case {
        const char* name;
        std::function<int()> call;
    };
    // Each case spoils one argument and keeps the others usable: a valid pair with count 0, then
    // null pairs with count 3. The instance is still in state 0, where these message checks and
    // the custom event otherwise answer ZOR_ERROR_NOT_CONFIGURED, so the argument check has to
    // come before the state check.
    const Case cases[] = {
        {"version", [&] { return zorGetSDKVersion(handle, nullptr); }},
        {"clientId", [&] { return zorGetClientID(handle, nullptr); }},
        {"check message", [&] { return zorCheckForHailNote(handle, nullptr, &count, &type); }},
        {"check count", [&] { return zorCheckForHailNote(handle, &text, nullptr, &type); }},
        {"check type", [&] { return zorCheckForHailNote(handle, &text, &count, nullptr); }},
        {"of type message", [&] { return zorCheckForHailNoteOfType(handle, nullptr, &count, 1); }},
        {"of type count", [&] { return zorCheckForHailNoteOfType(handle, &text, nullptr, 1); }},
        {"custom count 0", [&] { return zorTrackEventCustom(handle, "c", "n", &pair, 0, ""); }},
        {"custom null pairs",
         [&] { return zorTrackEventCustom(handle, "c", "n", nullptr, 3, ""); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOR_ERROR_NULL_POINTER, c.call()) << c.name;
        // When one out-pointer is null, the valid ones must stay unwritten as well, so the checks
        // have to finish before the first output is stored.
        EXPECT_EQ(reinterpret_cast<char*>(0x1), text) << c.name;
        EXPECT_EQ(11, count) << c.name;
        EXPECT_EQ(12, type) << c.name;
    }
    // A null out-pointer never shuts the handle off.
    EXPECT_EQ(ZOR_STATE_CREATED, zorGetState(handle));
}

// Each text handed out belongs to the caller, who gives it back with zorFree. That includes the
// empty text that comes with an error answer, so a caller must free it whatever the return value
// was.
TEST_F(NewInstance, TextsComeBackAsHeapCopies) {
    char* version = nullptr;
    ASSERT_EQ(ZOR_OK, zorGetSDKVersion(handle, &version));
    ASSERT_NE(nullptr, version);
    EXPECT_STREQ("Morvexa Telvane SDK version 5.4.0 for Windows/C", version);
    zorFree(version);

    char* clientId = nullptr;
    ASSERT_EQ(ZOR_OK, zorGetClientID(handle, &clientId));
    EXPECT_STREQ("0", clientId);
    zorFree(clientId);

    // A refused message check still hands back an empty text, count 0 and
    // type 0.
    char* message = nullptr;
    // Values other than 0, so that the zeros expected below prove that the refused call wrote
    // them.
    int count = 5, type = 6;
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, zorCheckForHailNote(handle, &message, &count, &type));
    ASSERT_NE(nullptr, message);
    EXPECT_STREQ("", message);
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, type);
    zorFree(message);

    // After zorFree the variable still holds the old address. Setting it to null makes the later
    // check prove that the second function stored a text of its own.
    message = nullptr;
    count = 5;
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, zorCheckForHailNoteOfType(handle, &message, &count, 2));
    ASSERT_NE(nullptr, message);
    EXPECT_STREQ("", message);
    EXPECT_EQ(0, count);
    zorFree(message);
}

TEST(CInterfaceCreation, WrapperTypeChoosesTheVersionText) {
    struct Case {
        unsigned int wrapperType;
        const char* language;
    };
    // Only the low byte of the number counts: 256 is 0x100, whose low byte 0 gives "C", and 260 is
    // 0x104, whose low byte 4 gives "C++". Values without a language of their own, such as 3 and
    // 5, fall back to "C".
    const Case cases[] = {{0, "C"},   {1, "ObjC"}, {2, ".NET"}, {3, "C"},
                          {4, "C++"}, {5, "C"},    {256, "C"},  {260, "C++"}};
    for (const Case& c : cases) {
        void* handle = zorCreateInstanceShimToShim(c.wrapperType, false);
        ASSERT_NE(nullptr, handle);
        char* version = nullptr;
        ASSERT_EQ(ZOR_OK, zorGetSDKVersion(handle, &version));
        // The std::string on the left makes this a comparison of characters; two plain char
        // pointers would be compared by address.
        EXPECT_EQ(std::string("Morvexa Telvane SDK version 5.4.0 for Windows/") + c.language,
                  version);
        zorFree(version);
        EXPECT_EQ(ZOR_OK, zorDestroyInstance(handle));
    }
    // The graphical-display flag does not change the new instance's state.
    void* handle = zorCreateInstance(true);
    ASSERT_NE(nullptr, handle);
    EXPECT_EQ(ZOR_STATE_CREATED, zorGetState(handle));
    EXPECT_EQ(ZOR_OK, zorDestroyInstance(handle));
}

TEST(CInterfaceTexts, ANullTextCountsAsTheEmptyText) {
    const ZORTest::TempDir tempDir;
    const std::string& dir = tempDir.path();
    // Each argument in turn is given as null and as "", the others valid.
    for (int which = 0; which < 5; ++which) {
        // Index 0 holds the answer for the empty text and index 1 the answer for null.
        int answers[2];
        for (int asNull = 0; asNull < 2; ++asNull) {
            // The array is rebuilt on each pass, so that only the argument chosen by the outer
            // loop is spoiled and its error cannot come from an earlier one.
            const char* texts[5] = {dir.c_str(), "0123456789", "App", "collect.example.com",
                                    "00112233445566778899aabbccddeeff"};
            texts[which] = asNull ? nullptr : "";
            void* handle = zorCreateInstance(false);
            ASSERT_NE(nullptr, handle);
            answers[asNull] = zorCreateConfig(handle, texts[0], texts[1], texts[2], texts[3], 1,
                                              texts[4], false, false);
            // A refused configuration must leave the instance in state 0.
            EXPECT_EQ(ZOR_STATE_CREATED, zorGetState(handle)) << which;
            EXPECT_EQ(ZOR_OK, zorDestroyInstance(handle));
        }
        // Equal answers alone would also hold if both calls succeeded. This line shows that each
        // of the five texts is required and that its empty form is refused.
        EXPECT_NE(ZOR_OK, answers[0]) << which;
        EXPECT_EQ(answers[0], answers[1]) << which;
    }
    RemoveDirectoryA(dir.c_str());
}

// Reads booleans through a pointer typed with a byte, as a host in another
// language may pass them.
typedef int (*ByteFlagFunction)(void*, unsigned char);

TEST_F(NewInstance, AnyNonZeroBooleanByteIsTrue) {
    ZORConfig& config = Access::attachConfig(sdk());
    // In state 0 the setter answers ZOR_ERROR_NOT_CONFIGURED and would never reach the flag, so
    // the test attaches a configuration and moves the state on first.
    Access::setState(sdk(), ZOR_STATE_CONFIGURED);
    // Through the declared bool parameter the compiler would turn 2 into 1 before the call, and
    // the other byte values would never arrive. The step through void (*)() is the customary way
    // to convert between unlike function types without a compiler warning.
    const ByteFlagFunction setFlag =
        reinterpret_cast<ByteFlagFunction>(reinterpret_cast<void (*)()>(&zorSetHailNoteOnAutoSync));
    // 2 and 0x80 have their lowest bit clear, so code that looked at that bit alone would read
    // them as false. The zeros in between switch the flag off again, so a later true cannot be
    // left over from an earlier byte.
    const unsigned char bytes[] = {2, 0, 0x80, 0, 0xFF, 1};
    for (unsigned char byte : bytes) {
        ASSERT_EQ(ZOR_OK, setFlag(handle, byte)) << int(byte);
        EXPECT_EQ(byte != 0, config.hailNoteOnAutoSync.load()) << int(byte);
    }
}

TEST_F(NewInstance, AFatalAnswerShutsTheHandleOffForGood) {
    Access::setState(sdk(), ZOR_STATE_FATAL_ERROR);
    // This answer does more than report the state: it marks the handle itself, which is why
    // resetting the state below changes nothing.
    EXPECT_EQ(ZOR_ERROR_FATAL, zorStartSDK(handle));
    // The handle now answers -999 at once, whatever the object would say.
    Access::setState(sdk(), ZOR_STATE_CREATED);
    // The table includes zorDestroyInstance, which is refused like the rest and leaves the objects
    // alive. The version and client id queries are refused here too, although they answer in the
    // fatal state while the handle has not been shut off.
    for (const Call& c : everyHandleFunction())
        EXPECT_EQ(ZOR_ERROR_FATAL, c.call(handle)) << c.name;
    // Such an instance is never destroyed through the interface; release it
    // here so the test leaks nothing.
    delete instance().sdk.load();
    // The record goes second, because the sdk pointer on the line before is read from it. The null
    // handle then keeps TearDown away from the freed memory.
    delete &instance();
    handle = nullptr;
}

TEST_F(NewInstance, AReportedFatalStateShutsTheHandleOff) {
    Access::setState(sdk(), ZOR_STATE_FATAL_ERROR);
    // Asking for the state is enough to shut the handle off; no refused operation has to come
    // first.
    EXPECT_EQ(ZOR_ERROR_FATAL, zorGetState(handle));
    // With the state back at created, a handle that had not been shut off would answer
    // ZOR_STATE_CREATED on the next line.
    Access::setState(sdk(), ZOR_STATE_CREATED);
    EXPECT_EQ(ZOR_ERROR_FATAL, zorGetState(handle));
    EXPECT_EQ(ZOR_ERROR_FATAL, zorDestroyInstance(handle));
    delete instance().sdk.load();
    delete &instance();
    handle = nullptr;
}

TEST_F(NewInstance, TextQueriesDoNotShutTheHandleOff) {
    // The version and the client id answer in every state, -999 included.
    Access::setState(sdk(), ZOR_STATE_FATAL_ERROR);
    char* text = nullptr;
    EXPECT_EQ(ZOR_OK, zorGetSDKVersion(handle, &text));
    zorFree(text);
    EXPECT_EQ(ZOR_OK, zorGetClientID(handle, &text));
    EXPECT_STREQ("0", text);
    zorFree(text);
    // The state must be reset before zorGetState is called, since that call would itself shut the
    // handle off on seeing the fatal state. The created answer then proves that the two text
    // queries left no mark.
    Access::setState(sdk(), ZOR_STATE_CREATED);
    EXPECT_EQ(ZOR_STATE_CREATED, zorGetState(handle));
}

// Serves as the context pointer of the callbacks below. The counters show how often a callback
// ran, and a second object shows which registration is meant.
struct Recorded {
    std::string width, height, message;
    int position = 0;
    int closed = 0;
    int readyAsked = 0;
};

// Assigning to std::string copies the characters, so the checks do not depend on how long the
// passed pointers stay valid.
void recordHandle(void* context, const char* width, const char* height, int position,
                  const char* message) {
    Recorded* r = static_cast<Recorded*>(context);
    r->width = width;
    r->height = height;
    r->position = position;
    r->message = message;
}
void recordClose(void* context) {
    ++static_cast<Recorded*>(context)->closed;
}
int recordReady(void* context) {
    ++static_cast<Recorded*>(context)->readyAsked;
    // 7 is neither 0 nor 1, so the test notices if the adapter turns the answer into a boolean on
    // its way back.
    return 7;
}

TEST_F(NewInstance, HandlerCallbacksArriveThroughAnAdapter) {
    Recorded recorded;
    ASSERT_EQ(ZOR_OK,
              zorSetHailNoteHandler(handle, recordHandle, recordClose, recordReady, &recorded));
    // The pointer is good only for the first registration; the checks after the second one read
    // the field again.
    ZORSDKHailNoteHandler* adapter = instance().handlerAdapter;
    ASSERT_NE(nullptr, adapter);
    EXPECT_TRUE(Access::hailNoteManager(sdk())->hasHandler());
    // Calling the adapter directly shows what reaches the C callbacks and their context, with no
    // message from a server needed.
    adapter->handle("50%", "300P", 5, "https://example.com/note");
    EXPECT_EQ("50%", recorded.width);
    EXPECT_EQ("300P", recorded.height);
    EXPECT_EQ(5, recorded.position);
    EXPECT_EQ("https://example.com/note", recorded.message);
    adapter->close();
    EXPECT_EQ(1, recorded.closed);
    EXPECT_EQ(7, adapter->readyForNext());
    EXPECT_EQ(1, recorded.readyAsked);

    // A second registration replaces the adapter; a null handler removes it
    // whatever the other arguments hold.
    Recorded second;
    ASSERT_EQ(ZOR_OK,
              zorSetHailNoteHandler(handle, recordHandle, recordClose, recordReady, &second));
    EXPECT_NE(nullptr, instance().handlerAdapter);
    // The first callback alone decides: null there means removal, even with the close and ready
    // callbacks given. Both the record's adapter and the manager's handler have to be gone
    // afterwards.
    ASSERT_EQ(ZOR_OK, zorSetHailNoteHandler(handle, nullptr, recordClose, recordReady, &second));
    EXPECT_EQ(nullptr, instance().handlerAdapter);
    EXPECT_FALSE(Access::hailNoteManager(sdk())->hasHandler());
}

TEST_F(NewInstance, RefusedHandlerKeepsTheRegisteredOne) {
    Recorded recorded;
    ASSERT_EQ(ZOR_OK,
              zorSetHailNoteHandler(handle, recordHandle, recordClose, recordReady, &recorded));
    ZORSDKHailNoteHandler* registered = instance().handlerAdapter;
    // Registration is refused once the SDK runs, which is the answer expected below.
    Access::configure(sdk(), ZOR_STATE_RUNNING);
    Recorded other;
    EXPECT_EQ(ZOR_ERROR_ALREADY_STARTED,
              zorSetHailNoteHandler(handle, recordHandle, recordClose, recordReady, &other));
    // The refused call must change neither side: the record keeps the same adapter object and the
    // manager keeps a handler.
    EXPECT_EQ(registered, instance().handlerAdapter);
    EXPECT_TRUE(Access::hailNoteManager(sdk())->hasHandler());
}

// These records hold bare pointers and copy no characters, so the texts must outlive every record
// that refers to them. Comparing with EXPECT_EQ checks the addresses; the fourth text has no named
// pointer and is compared by its characters.
TEST(CInterfaceRecords, AssignmentsCopyThePointers) {
    const char* a = "a";
    const char* b = "b";
    ZORExceptionEvent source(a, b, nullptr, "d");
    ZORExceptionEvent target;
    ZORExceptionEvent& result = (target = source);
    EXPECT_EQ(&target, &result);
    EXPECT_EQ(a, target.text1);
    EXPECT_EQ(b, target.text2);
    EXPECT_EQ(nullptr, target.text3);
    EXPECT_STREQ("d", target.text4);
    ZORExceptionEvent moved;
    // The temporary is gone after this statement, but its pointers refer to a and b, which live
    // on.
    moved = ZORExceptionEvent(b, a);
    EXPECT_EQ(b, moved.text1);
    EXPECT_EQ(a, moved.text2);

    ZORNameValuePair pair(a, b);
    ZORNameValuePair copy;
    EXPECT_EQ(&copy, &(copy = pair));
    EXPECT_EQ(a, copy.name);
    EXPECT_EQ(b, copy.value);
    // A null must overwrite as well: copy.value held b until this assignment.
    copy = ZORNameValuePair(b, nullptr);
    EXPECT_EQ(b, copy.name);
    EXPECT_EQ(nullptr, copy.value);
    const ZORNameValuePair aggregate = {};
    EXPECT_EQ(nullptr, aggregate.name);
}

}  // namespace
