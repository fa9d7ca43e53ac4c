// Every host operation in every state of an instance, with the code it must
// answer, and the order of the argument checks.
#include "support/ZORTestClock.h"
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "startstop_access.h"
#include "startstop_support.h"
#include "zorsdk.h"
#include "support/ZORTestGuards.h"

using namespace zortest;
using namespace zorSDKCPP;

namespace {

// Does nothing; it only serves as a handler that is not null.
void noteHandler(void*, const char*, const char*, int, const char*) {}

// The values index kSetupNames, so both lists must keep the same order.
enum Setup {
    CREATED,
    FROM_FILE,
    NEW,
    REGISTERING,
    RUNNING,
    GAVE_UP,
    STOPPED,
    FATAL,
    OPTED_OUT,
    BACKOFF,
    DISABLED
};

// The leading numbers are the answers of zorGetState in that state.
const char* const kSetupNames[] = {"0 created", "1 from file", "2 new",      "3 registering",
                                   "4 running", "6 gave up",   "13 stopped", "-999 fatal",
                                   "opted out", "back-off",    "DISABLED"};

// One instance in a prepared state, with its own directory.
struct Prepared {
    // The destructor's body runs before the members are released, so the instance is gone before
    // its directory is removed.
    std::unique_ptr<TempDir> dir;
    void* handle = nullptr;
    bool leak = false;  // an unusable instance cannot be destroyed
    ~Prepared() {
        if (handle != nullptr && !leak)
            zorDestroyInstance(handle);
    }
};

// Returns the code instead of asserting it, because a disabled product answers with an error here
// and the caller has to check for that.
int configure(void* h, const std::string& dir, bool multiSession = false) {
    return zorCreateConfig(h, dir.c_str(), kProductId, kAppName, kServer, 3, "", multiSession,
                           false);
}

// Goes through the life of an instance step by step and returns as soon as the wanted state is
// reached. If an assertion fails on the way, the destructor of Prepared still cleans up what
// exists.
void prepare(Setup setup, Prepared& p) {
    p.dir.reset(new TempDir());
    p.handle = zorCreateInstance(false);
    ASSERT_NE(p.handle, nullptr);
    if (setup == CREATED)
        return;
    // With the threshold at 0 a manual sync right after the worker's first run is accepted, as the
    // RUNNING row expects. ArgumentOrderTest leaves the setting out and gets -320.
    Settings settings{{"MANUALSYNCTIMETHRESHOLD", "0"}};
    if (setup == BACKOFF)
        settings.push_back({"BACKOFF", "2"});
    if (setup == DISABLED)
        settings.push_back({"DISABLED", "1"});
    // These three must find no client id, or the start would skip the registration they depend on.
    if (setup != NEW && setup != REGISTERING && setup != GAVE_UP) {
        ASSERT_TRUE(p.dir->writeConfig(settings));
    }
    const int configured = configure(p.handle, p.dir->path);
    ASSERT_EQ(configured, setup == DISABLED ? ZOR_ERROR_DISABLED : ZOR_OK);
    if (setup == FROM_FILE || setup == NEW || setup == DISABLED)
        return;
    // Opting out is possible only in this gap: before the configuration it answers -200, after the
    // start -211.
    if (setup == OPTED_OUT) {
        ASSERT_EQ(zorOptOut(p.handle), ZOR_OK);
    }
    ASSERT_EQ(zorStartSDK(p.handle), ZOR_OK);
    switch (setup) {
    case GAVE_UP:
        // How long this takes depends on the registration period, which the test sets before it
        // calls prepare.
        ASSERT_TRUE(
            waitUntil([&] { return zorGetState(p.handle) == ZOR_STATE_REGISTRATION_GAVE_UP; }));
        break;
    case STOPPED:
        ASSERT_EQ(zorStopSDK(p.handle, -1), ZOR_OK);
        break;
    // Makes the clock fail on this thread during one tracking call. The fault is taken back before
    // the answer is asserted, so a failed assertion cannot leave it switched on for later tests.
    case FATAL: {
        const ZORTest::ScopedClock clock(&ZORTest::clockFailingOnOneThread);
        ZORTest::clockFaultThread().store(::GetCurrentThreadId());
        const int answer = zorTrackEvent(p.handle, "c", "n", "");
        ZORTest::clockFaultThread().store(0);
        ASSERT_EQ(answer, ZOR_ERROR_FATAL);
        // Set only once the instance is known to be unusable; before that the destructor can still
        // destroy it.
        p.leak = true;
        break;
    }
    case RUNNING:
    case BACKOFF:
        // The first automatic run of the sync worker is over.
        ::Sleep(50);
        break;
    default:
        break;
    }
}

// One host call with fixed, valid arguments, so that the answer depends on the state alone.
struct Operation {
    const char* name;
    std::function<int(void*)> call;
    // True for calls that may move the instance to another state; they must not touch the instance
    // that the rest of the row shares.
    bool changesState;
};

const ZORNameValuePair kPairs[] = {{"k1", "v1"}, {"k2", "v2"}};

// The position in this list is the column in kTable. A new operation needs a value at the same
// place in every row.
std::vector<Operation> operations() {
    return {
        {"setHailNoteOnAutoSync", [](void* h) { return zorSetHailNoteOnAutoSync(h, true); }, false},
        {"setProxy", [](void* h) { return zorSetProxy(h, "", 0, "", ""); }, false},
        {"setProductData", [](void* h) { return zorSetProductData(h, "e", "l", "v", "b"); }, false},
        {"setProductEdition", [](void* h) { return zorSetProductEdition(h, "e"); }, false},
        {"setCustomProperty", [](void* h) { return zorSetCustomProperty(h, 1, "v"); }, false},
        {"setHailNoteHandler",
         [](void* h) { return zorSetHailNoteHandler(h, &noteHandler, nullptr, nullptr, nullptr); },
         false},
        {"startSession", [](void* h) { return zorStartSession(h, ""); }, false},
        {"stopSession", [](void* h) { return zorStopSession(h, ""); }, false},
        {"trackEvent", [](void* h) { return zorTrackEvent(h, "c", "n", ""); }, false},
        {"trackEventNumeric", [](void* h) { return zorTrackEventNumeric(h, "c", "n", 1.5, ""); },
         false},
        {"trackEventText", [](void* h) { return zorTrackEventText(h, "c", "n", "t", ""); }, false},
        {"trackEventCustom",
         [](void* h) { return zorTrackEventCustom(h, "c", "n", kPairs, 2, ""); }, false},
        {"trackException",
         [](void* h) { return zorTrackException(h, ZORExceptionEvent("a", "b", "c", "d"), ""); },
         false},
        {"sync", [](void* h) { return zorSync(h, false); }, false},
        {"testConnection", [](void* h) { return zorTestConnection(h); }, false},
        {"checkForHailNote",
         [](void* h) {
             // Starts as null because zorFree is called whatever the answer was, also when no
             // message was handed out.
             char* message = nullptr;
             int count = 7;
             int type = 7;
             const int result = zorCheckForHailNote(h, &message, &count, &type);
             zorFree(message);
             return result;
         },
         false},
        {"getState", [](void* h) { return zorGetState(h); }, false},
        {"optOut", [](void* h) { return zorOptOut(h); }, true},
        {"startSDK", [](void* h) { return zorStartSDK(h); }, true},
        {"stopSDK", [](void* h) { return zorStopSDK(h, -1); }, true},
    };
}

// Expected answers in the order of operations().
const int A = -200, S = -210, R = -211, X = -213, T = -300, Q = -400, F = -998, D = -331, O = -332,
          B = -330, Z = -999;

struct Row {
    Setup setup;
    std::vector<int> expected;
};

// In the RUNNING row, for example, the handler is refused with R since it has to be set before the
// start, the session calls answer T because the instance has a single session, and testConnection
// answers Q as nothing listens at kServer. BACKOFF still lets setProxy and testConnection through,
// while GAVE_UP allows only the state query and the stop.
const Row kTable[] = {
    //            auto prox prod edit cust hand ssn  ssn  ev   num  txt  cust exc  sync test chk
    //            state opt  start stop
    {CREATED, {A, A, A, A, A, 0, A, A, A, A, A, A, A, A, A, A, 0, A, A, S}},
    {FROM_FILE, {0, 0, 0, 0, 0, 0, S, S, S, S, S, S, S, S, Q, S, 1, 0, 0, S}},
    {NEW, {0, 0, 0, 0, 0, 0, S, S, S, S, S, S, S, S, Q, S, 2, 0, 0, S}},
    {REGISTERING, {0, 0, 0, 0, 0, R, T, T, 0, 0, 0, 0, 0, S, Q, S, 3, R, R, 0}},
    {RUNNING, {0, 0, 0, 0, 0, R, T, T, 0, 0, 0, 0, 0, 0, Q, Q, 4, R, R, 0}},
    {GAVE_UP, {F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, F, 6, F, F, 0}},
    {STOPPED, {X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, 13, X, X, X}},
    {FATAL, {Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z}},
    {OPTED_OUT, {O, O, O, O, O, O, O, O, O, O, O, O, O, O, O, O, 14, O, R, 0}},
    {BACKOFF, {B, 0, B, B, B, R, B, B, B, B, B, B, B, B, Q, B, 9, R, R, 0}},
    {DISABLED, {D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, 10, D, D, S}},
};

class StateMachineTest : public ::testing::Test {
protected:
    ShortPeriods periods;
    // Members and not temporaries, because the setter below takes their addresses.
    const ZORTimeSpecVO slowRegistration{60, 0};
    const ZORTimeSpecVO fastRegistration{0, 30000};
};

// Three operations change the state, so each row prepares four instances: one shared by the other
// seventeen calls and one for each of the three. In the RUNNING row the shared instance thus still
// answers 4 to getState, whatever optOut or stopSDK did to theirs.
TEST_F(StateMachineTest, EveryOperationAnswersItsCodeInEveryState) {
    const std::vector<Operation> ops = operations();
    for (const Row& row : kTable) {
        // The loop below reads expected by the index of the operation, so a row that is too short
        // must end the test first. The period is set next, because prepare already starts the
        // registration worker.
        ASSERT_EQ(row.expected.size(), ops.size());
        // The registering instance must stay registering for the whole row,
        // the one that gives up must do so quickly.
        ZORNewRegManager::setPeriodForTesting(row.setup == REGISTERING ? &slowRegistration
                                                                       : &fastRegistration);
        Prepared shared;
        prepare(row.setup, shared);
        for (size_t i = 0; i < ops.size(); ++i) {
            // An operation that changes the state gets an instance of its own.
            Prepared own;
            void* handle = shared.handle;
            if (ops[i].changesState) {
                prepare(row.setup, own);
                handle = own.handle;
            }
            EXPECT_EQ(ops[i].call(handle), row.expected[i])
                << kSetupNames[row.setup] << ": " << ops[i].name;
        }
        // The destroy refuses an unusable instance, and leak keeps the destructor from trying
        // again.
        if (row.setup == FATAL) {
            EXPECT_EQ(zorDestroyInstance(shared.handle), ZOR_ERROR_FATAL);
        }
        // A stopped instance answers -213 and a registering one 0. Both will do; the point is that
        // the calls of the row have not made the instance unusable.
        if (row.setup == STOPPED || row.setup == REGISTERING) {
            EXPECT_NE(zorStopSDK(shared.handle, -1), ZOR_ERROR_FATAL);
        }
    }
}

// ---- The order of the argument checks ---------------------------------------------

class ArgumentOrderTest : public ::testing::Test {
protected:
    // Writes a client id, so the instance runs after the start. Without settings the default
    // thresholds apply, on which the -320 answers below depend.
    void start(bool multiSession, const Settings& settings = Settings()) {
        ASSERT_TRUE(dir.writeConfig(settings));
        handle = zorCreateInstance(false);
        ASSERT_EQ(configure(handle, dir.path, multiSession), ZOR_OK);
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        }
    }

    ShortPeriods periods;
    TempDir dir;
    void* handle = nullptr;
};

// One call, its label for the failure message and the code it must return.
struct Case {
    const char* what;
    std::function<int(void*)> call;
    int expected;
};

// Runs all cases on one instance in list order, and a failed one does not stop the rest. Each case
// therefore starts from what the earlier ones left behind, so moving one can change its answer.
void runCases(void* handle, const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(c.call(handle), c.expected) << c.what;
}

// Where a call has two faults, the code shows which check comes first: a blank name with a session
// id gives -111 and not -150, and a user without a password gives -190 although the port is
// missing too. The stop cases have to stay last, since nothing but -213 follows them.
TEST_F(ArgumentOrderTest, SingleSessionMode) {
    start(false);
    // Only the last name is bad, so a check that looked at the first pairs alone would let it
    // pass.
    const ZORNameValuePair tabInThird[] = {{"a", "1"}, {"b", "2"}, {"c\td", "3"}};
    runCases(
        handle,
        {
            {"session id given",
             [](void* h) { return zorTrackEvent(h, "c", "n", "session-0000001"); }, -150},
            {"blank name before the session id",
             [](void* h) { return zorTrackEvent(h, "c", " \t ", "session-0000001"); }, -111},
            {"empty category", [](void* h) { return zorTrackEvent(h, "", "x", ""); }, 0},
            {"startSession", [](void* h) { return zorStartSession(h, "session-0000001"); }, -300},
            {"stopSession", [](void* h) { return zorStopSession(h, ""); }, -300},
            {"empty text", [](void* h) { return zorTrackEventText(h, "c", "n", "", ""); }, -111},
            {"blank text", [](void* h) { return zorTrackEventText(h, "c", "n", " ", ""); }, 0},
            {"tab in the third pair name",
             [&](void* h) { return zorTrackEventCustom(h, "c", "n", tabInThird, 3, ""); }, -113},
            {"no pairs", [](void* h) { return zorTrackEventCustom(h, "c", "n", nullptr, 0, ""); },
             -110},
            {"blank exception text 2",
             [](void* h) {
                 return zorTrackException(h, ZORExceptionEvent("a", " \r\n", nullptr, nullptr), "");
             },
             -111},
            {"custom index 0", [](void* h) { return zorSetCustomProperty(h, 0, "v"); }, -160},
            {"custom index 21", [](void* h) { return zorSetCustomProperty(h, 21, "v"); }, -160},
            {"custom index 20", [](void* h) { return zorSetCustomProperty(h, 20, "v"); }, 0},
            {"user without password, address without port",
             [](void* h) { return zorSetProxy(h, "proxy", 0, "u", ""); }, -190},
            {"address without port", [](void* h) { return zorSetProxy(h, "proxy", 0, "", ""); },
             -191},
            {"port without address", [](void* h) { return zorSetProxy(h, "", 8080, "", ""); },
             -191},
            {"full proxy", [](void* h) { return zorSetProxy(h, "proxy", 8080, "u", "p"); }, 0},
            {"credentials only", [](void* h) { return zorSetProxy(h, "", 0, "u", "p"); }, 0},
            {"message type 3",
             [](void* h) {
                 char* m = nullptr;
                 int c = 0;
                 int r = zorCheckForHailNoteOfType(h, &m, &c, 3);
                 zorFree(m);
                 return r;
             },
             -180},
            {"message type -1",
             [](void* h) {
                 char* m = nullptr;
                 int c = 0;
                 int r = zorCheckForHailNoteOfType(h, &m, &c, -1);
                 zorFree(m);
                 return r;
             },
             -180},
            {"message check",
             [](void* h) {
                 // Type 2 is the highest one accepted, so this call gets as far as the server and
                 // fails there with -400. The attempt still counts for the time threshold, which
                 // is why the next check answers -320.
                 char* m = nullptr;
                 int c = 0;
                 int r = zorCheckForHailNoteOfType(h, &m, &c, 2);
                 zorFree(m);
                 return r;
             },
             -400},
            {"second message check within the threshold",
             [](void* h) {
                 char* m = nullptr;
                 int c = 0;
                 int r = zorCheckForHailNoteOfType(h, &m, &c, 0);
                 zorFree(m);
                 return r;
             },
             -320},
            {"sync within the manual threshold",
             [](void* h) {
                 // Once the worker's first run (or the sync it serves) has
                 // stamped its time.
                 int result = 0;
                 // An early request may still be accepted, so it is repeated until the threshold
                 // applies. After two seconds the last code is returned, and the failure message
                 // then shows it.
                 waitUntil(
                     [&] {
                         result = zorSync(h, false);
                         return result == -320;
                     },
                     2000);
                 return result;
             },
             -320},
            {"stop time-out -2", [](void* h) { return zorStopSDK(h, -2); }, -170},
            {"still running", [](void* h) { return zorGetState(h); }, 4},
            {"stop", [](void* h) { return zorStopSDK(h, -1); }, 0},
            {"second stop", [](void* h) { return zorStopSDK(h, -1); }, -213},
            {"start after stop", [](void* h) { return zorStartSDK(h); }, -213},
            {"handler after stop",
             [](void* h) {
                 // The end of the instance is reported before the rule that a handler must be set
                 // ahead of the start, which would give -211.
                 return zorSetHailNoteHandler(h, &noteHandler, nullptr, nullptr, nullptr);
             },
             -213},
        });
}

TEST_F(ArgumentOrderTest, SettersCutTheirTextsAndStoreEachInItsOwnField) {
    using Access = ZORInternal::ZORSDKTestAccess;
    ASSERT_TRUE(dir.writeConfig());
    handle = zorCreateInstance(false);
    ASSERT_EQ(configure(handle, dir.path), ZOR_OK);
    // Each text is two characters over the limit of 128 and has its own letter, so a value stored
    // in the wrong field shows. The arguments run edition, language, version, build, while the
    // lines run version, build, edition, language.
    const std::string e130(130, 'e');
    const std::string l130(130, 'l');
    const std::string v130(130, 'v');
    const std::string b130(130, 'b');
    ASSERT_EQ(zorSetProductData(handle, e130.c_str(), l130.c_str(), v130.c_str(), b130.c_str()), 0);
    EXPECT_EQ(Access::productLines(handle), "PRODVERSION:" + v130.substr(0, 128) +
                                                "\nPRODBUILDNUM:" + b130.substr(0, 128) +
                                                "\nPRODEDITION:" + e130.substr(0, 128) +
                                                "\nPRODLANGUAGE:" + l130.substr(0, 128) + "\n");
    // Each single setter replaces its own value and leaves the others as they are.
    ASSERT_EQ(zorSetProductEdition(handle, "Pro"), 0);
    ASSERT_EQ(zorSetProductLanguage(handle, "de"), 0);
    ASSERT_EQ(zorSetProductVersion(handle, "2.0"), 0);
    ASSERT_EQ(zorSetProductBuildNumber(handle, b130.c_str()), 0);
    EXPECT_EQ(Access::productLines(handle), "PRODVERSION:2.0\nPRODBUILDNUM:" + b130.substr(0, 128) +
                                                "\nPRODEDITION:Pro\nPRODLANGUAGE:de\n");

    // Three-byte characters: the cut counts characters, not bytes.
    std::string long300;
    // 300 characters are 900 bytes here. The cut at 256 characters keeps 256 * 3 = 768 bytes; a
    // cut at 256 bytes would split a character, as 256 is not a multiple of 3.
    for (int i = 0; i < 300; ++i)
        long300 += "\xE2\x82\xAC";
    // Set in the order 20, 3, 1 but listed by index, with two digits. The empty value stays as a
    // line of its own instead of removing the property.
    ASSERT_EQ(zorSetCustomProperty(handle, 20, long300.c_str()), 0);
    ASSERT_EQ(zorSetCustomProperty(handle, 3, "three"), 0);
    ASSERT_EQ(zorSetCustomProperty(handle, 1, ""), 0);
    EXPECT_EQ(Access::customLines(handle),
              "C01:\nC03:three\nC20:" + long300.substr(0, 256 * 3) + "\n");
}

// An id needs 10 to 64 characters, and the list tries 9, 10, 64 and 65. Blanks and tabs around it
// are dropped before it is compared, so the second start meets the same id and gets -154.
TEST_F(ArgumentOrderTest, MultiSessionMode) {
    start(true);
    const std::string longId(65, 's');
    runCases(
        handle,
        {
            {"no session id", [](void* h) { return zorTrackEvent(h, "c", "n", ""); }, -151},
            {"9 characters", [](void* h) { return zorTrackEvent(h, "c", "n", "123456789"); }, -152},
            {"65 characters", [&](void* h) { return zorTrackEvent(h, "c", "n", longId.c_str()); },
             -153},
            {"10 characters, never started",
             [](void* h) { return zorTrackEvent(h, "c", "n", "1234567890"); }, -155},
            {"start with no id", [](void* h) { return zorStartSession(h, ""); }, -151},
            {"start", [](void* h) { return zorStartSession(h, " 1234567890\t"); }, 0},
            {"start again (cleaned id)", [](void* h) { return zorStartSession(h, "1234567890"); },
             -154},
            {"event in the session",
             [](void* h) { return zorTrackEvent(h, "c", "n", "1234567890"); }, 0},
            {"exception without a session",
             [](void* h) {
                 // An exception may come without a session, unlike an event, which gets -151. An
                 // id that is given must still belong to an open session, as the next case shows.
                 return zorTrackException(h, ZORExceptionEvent("a", "b", nullptr, nullptr), "");
             },
             0},
            {"exception in an unknown session",
             [](void* h) {
                 return zorTrackException(h, ZORExceptionEvent("a", "b", nullptr, nullptr),
                                          "0987654321");
             },
             -155},
            {"stop", [](void* h) { return zorStopSession(h, "1234567890"); }, 0},
            {"stop again", [](void* h) { return zorStopSession(h, "1234567890"); }, -155},
            {"64 characters in UTF-8",
             [](void* h) {
                 // 64 characters of two bytes each make 128 bytes; the id is accepted, so the
                 // limit counts characters.
                 std::string id;
                 for (int i = 0; i < 64; ++i)
                     id += "\xC3\xA9";
                 return zorStartSession(h, id.c_str());
             },
             0},
        });
}

// Each call has a bad argument and meets an instance in back-off. The answer is -330 where the
// state forbids the call; setProxy is still allowed then, so its arguments are looked at and give
// -190.
TEST_F(ArgumentOrderTest, StateChecksComeBeforeArgumentChecks) {
    start(false, {{"BACKOFF", "2"}});
    runCases(handle, {
                         {"bad custom index in back-off",
                          [](void* h) { return zorSetCustomProperty(h, 0, "v"); }, -330},
                         {"bad proxy in back-off",
                          [](void* h) { return zorSetProxy(h, "p", 0, "u", ""); }, -190},
                         {"blank event name in back-off",
                          [](void* h) { return zorTrackEvent(h, "c", "", ""); }, -330},
                         {"bad message type in back-off",
                          [](void* h) {
                              char* m = nullptr;
                              int c = 0;
                              int r = zorCheckForHailNoteOfType(h, &m, &c, 9);
                              zorFree(m);
                              return r;
                          },
                          -330},
                     });
}

// The handler can be set before the configuration, opting out cannot. The second opt-out answers
// -332, as the first already holds.
TEST_F(ArgumentOrderTest, BeforeStartNothingButTheSettersWorks) {
    ASSERT_TRUE(dir.writeConfig());
    handle = zorCreateInstance(false);
    EXPECT_EQ(zorOptOut(handle), -200);
    EXPECT_EQ(zorSetHailNoteHandler(handle, &noteHandler, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(configure(handle, dir.path), ZOR_OK);
    EXPECT_EQ(zorOptOut(handle), 0);
    EXPECT_EQ(zorOptOut(handle), -332);
    EXPECT_EQ(zorGetState(handle), 14);
    EXPECT_EQ(zorStartSDK(handle), 0);
    // Having been started counts before having opted out, so this is -211 and not -332.
    EXPECT_EQ(zorStartSDK(handle), -211);
    EXPECT_EQ(zorStopSDK(handle, 0), 0);
}

}  // namespace
