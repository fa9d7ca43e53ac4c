// The SDK object's frame: states, the common checks and their precedence,
// the queries, the stop monitor, the catch-all and the lock discipline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/sdk/ZORSDK.h"
#include "core/sdk/ZORSDKGuard.h"
#include "core/sdk/ZORSDKTestAccess.h"
#include "foundation/ZORException.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORTimeSpecVO.h"
#include "hailnote/ZORHailNoteHandlerAdapter.h"
#include "zorsdk_types.h"

using namespace zorSDKCPP;
using ZORInternal::ZORSDK;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

// These tests drive an SDK object directly, with no server involved, and check what it answers in
// each lifecycle state. The fixture gives every test a fresh instance, while the table-driven
// tests mostly build their own per row so that no state leaks between rows. The Access class
// forces a state, a configuration or a flag that normal operation would reach only through a real
// start, and the test then calls a public operation or one of the internal checks. Expected
// answers are error codes for refusals, and a stored state that a refusal must leave as it was.
class SDKFrameTest : public ::testing::Test {
protected:
    ZORSDK sdk{0};
};

TEST_F(SDKFrameTest, NewInstanceAnswersItsQueriesAndRefusesToStartOrStop) {
    EXPECT_EQ(ZOR_STATE_CREATED, sdk.getState());
    EXPECT_EQ("0", sdk.getClientID());
    // The constructor's argument picks the suffix of this text: 0 ends in "/C", and 260 below ends
    // in "/C++".
    EXPECT_EQ("Morvexa Telvane SDK version 5.4.0 for Windows/C", sdk.getSDKVersion());
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, sdk.startSDK());
    // A stop needs a started instance, so the answer is "not started" even though there is no
    // configuration either.
    EXPECT_EQ(ZOR_ERROR_NOT_STARTED, sdk.stopSDK(0));
    EXPECT_FALSE(sdk.isStopRequested(false));
    EXPECT_FALSE(sdk.isStopRequested(true));

    ZORSDK cpp(260);
    EXPECT_EQ("Morvexa Telvane SDK version 5.4.0 for Windows/C++", cpp.getSDKVersion());
}

TEST_F(SDKFrameTest, ClientIdComesFromTheConfigurationFileOnceItHasOne) {
    Access::configure(sdk, ZOR_STATE_CONFIGURED_NEW);
    EXPECT_EQ("0", sdk.getClientID());
    // Being configured is not enough for an id. The answer stays "0" until a CLIENTID: setting has
    // been applied to the configuration file, and then follows it without any restart or state
    // change.
    ASSERT_TRUE(Access::config(sdk)->configFile.applyServerSetting("CLIENTID:", "C1234"));
    EXPECT_EQ("C1234", sdk.getClientID());
}

// The checks in every stored state, without back-off, DISABLED or opt-out.
TEST_F(SDKFrameTest, CommonChecksInEveryState) {
    const int C = ZOR_CONTINUE;
    // One stored state with the answers of the four checks, from the loosest to the strictest.
    // Each check adds a demand to the one before: configured, then started, then running.
    struct Case {
        int state;
        int checkState;
        int checkConfigured;
        int checkStarted;
        int checkRunning;
    };
    // The codes are literals, so a changed number fails here even if its constant changes with it.
    // REGISTERING shows the steps well: it passes the first three checks and only checkRunning
    // refuses it, with -210. From the failed registration states on, all four checks give the same
    // answer, because the state itself is refused before any further demand is looked at.
    const Case cases[] = {
        {ZOR_STATE_CREATED, C, -200, -200, -200},
        {ZOR_STATE_CONFIGURED, C, C, -210, -210},
        {ZOR_STATE_CONFIGURED_NEW, C, C, -210, -210},
        {ZOR_STATE_REGISTERING, C, C, C, -210},
        {ZOR_STATE_RUNNING, C, C, C, C},
        {ZOR_STATE_REGISTRATION_FAILED, -998, -998, -998, -998},
        {ZOR_STATE_REGISTRATION_GAVE_UP, -998, -998, -998, -998},
        {ZOR_STATE_REGISTRATION_ERROR, -998, -998, -998, -998},
        {ZOR_STATE_STOP_REQUESTED, -213, -213, -213, -213},
        {ZOR_STATE_STOPPING, -213, -213, -213, -213},
        {ZOR_STATE_STOPPED, -213, -213, -213, -213},
        {ZOR_STATE_FATAL_ERROR, -999, -999, -999, -999},
    };
    for (const Case& c : cases) {
        ZORSDK s(0);
        // Every state but CREATED needs a configuration attached. Without one the CONFIGURED row
        // would get -200 from checkConfigured instead of passing.
        if (c.state != ZOR_STATE_CREATED)
            Access::attachConfig(s);
        Access::setState(s, c.state);
        EXPECT_EQ(c.checkState, Access::checkState(s, false, false)) << c.state;
        EXPECT_EQ(c.checkConfigured, Access::checkConfigured(s, false, false)) << c.state;
        EXPECT_EQ(c.checkStarted, Access::checkStarted(s)) << c.state;
        EXPECT_EQ(c.checkRunning, Access::checkRunning(s)) << c.state;
        // With no flag set, getState returns the stored state unchanged.
        EXPECT_EQ(c.state, s.getState()) << c.state;
    }
}

TEST_F(SDKFrameTest, ConfiguredChecksNeedAConfiguration) {
    // A state past 0 without a configuration still counts as not configured.
    Access::setState(sdk, ZOR_STATE_RUNNING);
    // Passing true for both allowances does not help: they lift only the back-off and opt-out
    // rules, not the need for a configuration.
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, Access::checkConfigured(sdk, true, true));
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, Access::checkStarted(sdk));
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, Access::checkRunning(sdk));
}

// Back-off, DISABLED and opt-out on a running instance: which rule answers
// first for each pair of allowances, and what getState reports.
TEST_F(SDKFrameTest, BackoffDisabledAndOptOutPrecedence) {
    const int C = ZOR_CONTINUE;
    // Three flags, the answers for the four pairs of allowances, and the state reported to the
    // host.
    struct Case {
        bool backoff, disabled, optedOut;
        int strict;     // checkState(false, false)
        int backoffOk;  // checkState(true, false)
        int optOutOk;   // checkState(false, true)
        int bothOk;     // checkState(true, true)
        int reported;   // getState
    };
    // The rules apply in the order back-off (-330), disabled (-331), opt-out (-332), and an
    // allowance skips its own rule only. For back-off plus opt-out, the strict check gives -330,
    // allowing back-off uncovers -332, allowing opt-out alone still gives -330, and allowing both
    // passes. No allowance lifts disabled. The reported state follows the same order but knows no
    // allowances, so it is BACKOFF whenever that flag is set.
    const Case cases[] = {
        {false, false, false, C, C, C, C, ZOR_STATE_RUNNING},
        {true, false, false, -330, C, -330, C, ZOR_STATE_BACKOFF},
        {false, true, false, -331, -331, -331, -331, ZOR_STATE_DISABLED},
        {false, false, true, -332, -332, C, C, ZOR_STATE_OPTED_OUT},
        {true, true, false, -330, -331, -330, -331, ZOR_STATE_BACKOFF},
        {true, false, true, -330, -332, -330, C, ZOR_STATE_BACKOFF},
        {false, true, true, -331, -331, -331, -331, ZOR_STATE_DISABLED},
        {true, true, true, -330, -331, -330, -331, ZOR_STATE_BACKOFF},
    };
    for (const Case& c : cases) {
        ZORSDK s(0);
        Access::configure(s, ZOR_STATE_RUNNING);
        Access::setBackoff(s, c.backoff);
        Access::setDisabled(s, c.disabled);
        Access::setOptedOut(s, c.optedOut);
        // Names the row in a failure message by its flags, such as "101" for back-off and opt-out
        // without disabled.
        const std::string label =
            std::to_string(c.backoff) + std::to_string(c.disabled) + std::to_string(c.optedOut);
        EXPECT_EQ(c.strict, Access::checkState(s, false, false)) << label;
        EXPECT_EQ(c.backoffOk, Access::checkState(s, true, false)) << label;
        EXPECT_EQ(c.optOutOk, Access::checkState(s, false, true)) << label;
        EXPECT_EQ(c.bothOk, Access::checkState(s, true, true)) << label;
        EXPECT_EQ(c.reported, s.getState()) << label;
    }
}

TEST_F(SDKFrameTest, EarlierRulesWinOverBackoffDisabledAndOptOut) {
    // The two arrays run in parallel: answers[i] is what states[i] must give.
    const int states[] = {ZOR_STATE_FATAL_ERROR, ZOR_STATE_REGISTRATION_GAVE_UP, ZOR_STATE_STOPPED};
    const int answers[] = {-999, -998, -213};
    for (int i = 0; i < 3; ++i) {
        ZORSDK s(0);
        Access::configure(s, states[i]);
        Access::setBackoff(s, true);
        Access::setDisabled(s, true);
        Access::setOptedOut(s, true);
        // All three flags are set, yet the answer comes from the stored state. A finished or
        // broken instance must say so instead of reporting a condition such as a back-off.
        EXPECT_EQ(answers[i], Access::checkState(s, false, false)) << states[i];
        // getState still reports the flags first, in every state.
        EXPECT_EQ(ZOR_STATE_BACKOFF, s.getState()) << states[i];
        // Clearing the flags one by one uncovers the next in order. The stored state stays hidden
        // to the end, since opt-out is still set.
        Access::setBackoff(s, false);
        EXPECT_EQ(ZOR_STATE_DISABLED, s.getState()) << states[i];
        Access::setDisabled(s, false);
        EXPECT_EQ(ZOR_STATE_OPTED_OUT, s.getState()) << states[i];
    }
}

TEST_F(SDKFrameTest, DisabledInstanceRefusesToStart) {
    Access::configure(sdk, ZOR_STATE_CONFIGURED);
    Access::setDisabled(sdk, true);
    Access::setOptedOut(sdk, true);
    // Opt-out is set as well but does not show: disabled is tested before it, and start allows
    // opt-out anyway.
    EXPECT_EQ(ZOR_ERROR_DISABLED, sdk.startSDK());
    Access::setDisabled(sdk, false);
    Access::setBackoff(sdk, true);
    // Start allows back-off and opt-out; what it does next is not checked here.
    EXPECT_NE(ZOR_ERROR_BACKOFF, sdk.startSDK());
    // The opt-out flag is still set from above. Both expectations only exclude one code, so they
    // hold whatever else these two starts answer.
    EXPECT_NE(ZOR_ERROR_OPTED_OUT, sdk.startSDK());
}

TEST_F(SDKFrameTest, StartRefusedOnceStarted) {
    const int started[] = {ZOR_STATE_REGISTERING, ZOR_STATE_RUNNING};
    for (int state : started) {
        ZORSDK s(0);
        Access::configure(s, state);
        // Both states count as started, so a second start during registration is refused just like
        // one on a running instance.
        EXPECT_EQ(ZOR_ERROR_ALREADY_STARTED, s.startSDK()) << state;
    }
}

TEST_F(SDKFrameTest, SecondCreateConfigIsRefused) {
    const int configured[] = {ZOR_STATE_CONFIGURED, ZOR_STATE_CONFIGURED_NEW, ZOR_STATE_RUNNING,
                              ZOR_STATE_STOPPED};
    for (int state : configured) {
        ZORSDK s(0);
        Access::configure(s, state);
        // "Already configured" is the answer even for a stopped instance, where the common checks
        // would give -213. A stopped instance therefore can't be given a new configuration and
        // used again.
        EXPECT_EQ(ZOR_ERROR_ALREADY_CONFIGURED,
                  s.createConfig("C:\\", "0123456789", "App", "host", 3, "", false, false))
            << state;
    }
    Access::setState(sdk, ZOR_STATE_FATAL_ERROR);
    // The fatal state is the exception: it is answered before the question of an existing
    // configuration.
    EXPECT_EQ(ZOR_ERROR_FATAL,
              sdk.createConfig("C:\\", "0123456789", "App", "host", 3, "", false, false));
}

TEST_F(SDKFrameTest, StopMonitorAnswersByStateAndDeadline) {
    // A stored state with the answers for ordinary work and for syncs and uploads, the latter with
    // a zero deadline.
    struct Case {
        int state;
        bool ordinary;  // isStopRequested(false)
        bool syncNoDeadline;
    };
    // STOP_REQUESTED is the only row where the two answers differ: ordinary work must end at once,
    // while a sync may still finish. From STOPPING on, syncs must end too. The failed registration
    // states and the fatal error also count as a stop, so workers don't carry on in an instance
    // that can't be used.
    const Case cases[] = {
        {ZOR_STATE_CREATED, false, false},
        {ZOR_STATE_CONFIGURED, false, false},
        {ZOR_STATE_CONFIGURED_NEW, false, false},
        {ZOR_STATE_REGISTERING, false, false},
        {ZOR_STATE_RUNNING, false, false},
        {ZOR_STATE_REGISTRATION_FAILED, true, true},
        {ZOR_STATE_REGISTRATION_GAVE_UP, true, true},
        {ZOR_STATE_REGISTRATION_ERROR, true, true},
        {ZOR_STATE_STOP_REQUESTED, true, false},
        {ZOR_STATE_STOPPING, true, true},
        {ZOR_STATE_STOPPED, true, true},
        {ZOR_STATE_FATAL_ERROR, true, true},
    };
    for (const Case& c : cases) {
        Access::setState(sdk, c.state);
        // A deadline of zero means no time limit, not one that passed long ago. Otherwise the
        // STOP_REQUESTED row would answer true for syncs.
        Access::setStopDeadline(sdk, ZORTimeSpecVO(0, 0));
        EXPECT_EQ(c.ordinary, sdk.isStopRequested(false)) << c.state;
        EXPECT_EQ(c.syncNoDeadline, sdk.isStopRequested(true)) << c.state;
    }

    // While stopping with a deadline, syncs and uploads go on until its
    // second is reached; only whole seconds count.
    Access::setState(sdk, ZOR_STATE_STOP_REQUESTED);
    // The clock is read once and all three deadlines are set relative to it. The first lies five
    // seconds ahead, which leaves room for a slow run before the check.
    const ZORTimeSpecVO now = ZORTimeSpecVO::now();
    Access::setStopDeadline(sdk, ZORTimeSpecVO(now.seconds + 5, 0));
    EXPECT_FALSE(sdk.isStopRequested(true));
    EXPECT_TRUE(sdk.isStopRequested(false));
    // The deadline's fraction is as late as it can be, yet the deadline counts as reached. If the
    // clock stands at second 1000, a deadline of 1000 plus 999999 parts answers true, because 1000
    // is compared with 1000 and the fraction is ignored.
    Access::setStopDeadline(sdk, ZORTimeSpecVO(now.seconds, 999999));
    EXPECT_TRUE(sdk.isStopRequested(true));
    Access::setStopDeadline(sdk, ZORTimeSpecVO(now.seconds - 1, 0));
    EXPECT_TRUE(sdk.isStopRequested(true));
}

TEST_F(SDKFrameTest, StopStopsAStartedInstanceForGood) {
    // The state and the timeout passed to the stop, then the expected answer and the state stored
    // afterwards.
    struct Case {
        int state;
        int timeout;
        int answer;
        int after;
    };
    // A timeout of -2 makes a running instance refuse with a timeout error and stay RUNNING, so
    // the host can go on using it or stop it later. The same -2 stops a REGISTERING instance. A
    // failed registration can still be stopped cleanly, although the common checks refuse it with
    // -998. The remaining refusals leave the state as it was.
    const Case cases[] = {
        {ZOR_STATE_RUNNING, -2, ZOR_ERROR_STOP_TIMEOUT, ZOR_STATE_RUNNING},
        {ZOR_STATE_RUNNING, -1, ZOR_OK, ZOR_STATE_STOPPED},
        {ZOR_STATE_REGISTERING, -2, ZOR_OK, ZOR_STATE_STOPPED},
        {ZOR_STATE_REGISTRATION_GAVE_UP, 5, ZOR_OK, ZOR_STATE_STOPPED},
        {ZOR_STATE_REGISTRATION_FAILED, -1, ZOR_OK, ZOR_STATE_STOPPED},
        {ZOR_STATE_CONFIGURED, 0, ZOR_ERROR_NOT_STARTED, ZOR_STATE_CONFIGURED},
        {ZOR_STATE_CONFIGURED_NEW, 0, ZOR_ERROR_NOT_STARTED, ZOR_STATE_CONFIGURED_NEW},
        {ZOR_STATE_STOPPING, 0, ZOR_ERROR_STOPPED, ZOR_STATE_STOPPING},
        {ZOR_STATE_FATAL_ERROR, 0, ZOR_ERROR_FATAL, ZOR_STATE_FATAL_ERROR},
    };
    for (const Case& c : cases) {
        ZORSDK s(0);
        Access::configure(s, c.state);
        EXPECT_EQ(c.answer, s.stopSDK(c.timeout)) << c.state << " " << c.timeout;
        // This reads the stored state itself, because getState would put a back-off, disabled or
        // opt-out flag in front of it.
        EXPECT_EQ(c.after, Access::storedState(s)) << c.state << " " << c.timeout;
        // STOPPED is final: a second stop and a new start are both refused, and even syncs are
        // told to end.
        if (c.after == ZOR_STATE_STOPPED) {
            EXPECT_TRUE(s.isStopRequested(true));
            EXPECT_EQ(ZOR_ERROR_STOPPED, s.stopSDK(0));
            EXPECT_EQ(ZOR_ERROR_STOPPED, s.startSDK());
        }
    }
}

TEST_F(SDKFrameTest, RegistrationOutcomeMovesOnlyARegisteringInstance) {
    // The state when the registration result arrives, the result, and the state expected after it.
    struct Case {
        int from;
        int result;
        int to;
    };
    // A successful registration (3) creates the workers, which needs a
    // started instance; the start/stop tests cover it.
    const Case cases[] = {
        {ZOR_STATE_REGISTERING, 0, ZOR_STATE_REGISTRATION_FAILED},
        {ZOR_STATE_REGISTERING, 1, ZOR_STATE_REGISTRATION_GAVE_UP},
        {ZOR_STATE_REGISTERING, 2, ZOR_STATE_REGISTRATION_ERROR},
        {ZOR_STATE_REGISTERING, -5, ZOR_STATE_REGISTRATION_ERROR},
        {ZOR_STATE_STOP_REQUESTED, 3, ZOR_STATE_STOP_REQUESTED},
        {ZOR_STATE_STOPPED, 3, ZOR_STATE_STOPPED},
        {ZOR_STATE_RUNNING, 1, ZOR_STATE_RUNNING},
    };
    for (const Case& c : cases) {
        ZORSDK s(0);
        Access::configure(s, c.from);
        // The completion is called directly, without a registration thread. Results 0, 1 and 2
        // each lead to their own failure state, and an unexpected value such as -5 is treated like
        // 2. A result that arrives late must not bring an instance back: after a stop, even a
        // success (3) leaves STOPPED in place.
        s.newRegCompleted(c.result);
        EXPECT_EQ(c.to, Access::storedState(s)) << c.from << " " << c.result;
    }
}

TEST(SDKGuard, AnyExceptionMakesTheInstanceUnusable) {
    // The guard needs only the state variable, so no SDK object is built here.
    std::atomic<std::int32_t> state(ZOR_STATE_RUNNING);
    // A returned error code is an ordinary answer. It passes through unchanged and leaves the
    // state alone; only an exception makes the instance unusable.
    EXPECT_EQ(-154, ZORInternal::runGuarded(state, [] { return -154; }));
    EXPECT_EQ(ZOR_STATE_RUNNING, state.load());
    EXPECT_EQ("text", ZORInternal::runGuardedText(state, [] { return std::string("text"); }));

    auto concurrency = []() -> int { throw ZORConcurrencyException("Mutex 'x' failed"); };
    auto memory = []() -> int { throw std::bad_alloc(); };
    // An int is not derived from std::exception, so this is caught only if the guard also has a
    // catch for everything.
    auto other = []() -> int { throw 42; };
    auto logic = []() -> int { throw std::logic_error("x"); };
    EXPECT_EQ(ZOR_ERROR_FATAL, ZORInternal::runGuarded(state, concurrency));
    EXPECT_EQ(ZOR_STATE_FATAL_ERROR, state.load());
    for (int i = 0; i < 3; ++i) {
        // The previous round left the fatal state behind. Without this reset the check below would
        // pass even if the guard no longer set it.
        state.store(ZOR_STATE_RUNNING);
        const int result = i == 0   ? ZORInternal::runGuarded(state, memory)
                           : i == 1 ? ZORInternal::runGuarded(state, other)
                                    : ZORInternal::runGuarded(state, logic);
        EXPECT_EQ(ZOR_ERROR_FATAL, result) << i;
        EXPECT_EQ(ZOR_STATE_FATAL_ERROR, state.load()) << i;
    }
    state.store(ZOR_STATE_RUNNING);
    // The text variant returns a string and so can't hand back an error code. The failure shows in
    // the state instead.
    EXPECT_EQ("", ZORInternal::runGuardedText(
                      state, []() -> std::string { throw ZORNetworkException("x"); }));
    EXPECT_EQ(ZOR_STATE_FATAL_ERROR, state.load());
}

TEST_F(SDKFrameTest, UnusableInstanceAnswersMinus999ButStillItsTexts) {
    // The instance is first set up as running with a configuration, so that the fatal answers
    // below come from the state and not from a missing configuration.
    Access::configure(sdk, ZOR_STATE_RUNNING);
    Access::setState(sdk, ZOR_STATE_FATAL_ERROR);
    std::string message = "m";
    // The message, count and type start with recognisable values, so that a write by a refused
    // HailNote query would be noticed.
    int count = 7, type = 8;
    // Elements in braces are evaluated from left to right, so the operations run in the listed
    // order on one instance, and the index in a failure message is the position in this list.
    // getState can be in the list because the fatal state has the same number as the fatal error.
    // An operation added to the SDK should be added here as well.
    const int answers[] = {
        sdk.createConfig("", "", "", "", 0, "", false, false),
        sdk.setHailNoteOnAutoSync(true),
        sdk.setProxy("", 0, "", ""),
        sdk.setProductData("", "", "", ""),
        sdk.setProductEdition(""),
        sdk.setProductLanguage(""),
        sdk.setProductVersion(""),
        sdk.setProductBuildNumber(""),
        sdk.setCustomProperty(1, ""),
        sdk.setHailNoteHandler(nullptr),
        sdk.startSDK(),
        sdk.stopSDK(0),
        sdk.sync(false),
        sdk.startSession("abcdefghijk"),
        sdk.stopSession("abcdefghijk"),
        sdk.trackException(ZORExceptionRecord{"a", "b", "", ""}, ""),
        sdk.trackEvent("c", "n", ""),
        sdk.trackEventNumeric("c", "n", 1.0, ""),
        sdk.trackEventText("c", "n", "t", ""),
        sdk.trackEventCustom("c", "n", ZORTextPairList{{"a", "b"}}, ""),
        sdk.testConnection(),
        sdk.optOut(),
        sdk.checkForHailNote(message, count, type),
        sdk.checkForHailNoteOfType(message, count, type),
        sdk.getState(),
    };
    for (std::size_t i = 0; i < sizeof(answers) / sizeof(answers[0]); ++i)
        EXPECT_EQ(ZOR_ERROR_FATAL, answers[i]) << "operation " << i;
    EXPECT_EQ("m", message);
    EXPECT_EQ(7, count);
    EXPECT_EQ(8, type);
    // The queries that return text have no room for an error code and keep giving their usual
    // answers.
    EXPECT_EQ("Morvexa Telvane SDK version 5.4.0 for Windows/C", sdk.getSDKVersion());
    EXPECT_EQ("0", sdk.getClientID());
    EXPECT_TRUE(sdk.isStopRequested(false));
    EXPECT_TRUE(sdk.isStopRequested(true));
}

// getState takes only the state lock: it answers while another thread holds
// the API lock, which every other operation waits for.
TEST_F(SDKFrameTest, OnlyGetStatePassesAHeldApiLock) {
    // The two flags form a handshake: the holder reports that it has the lock, and the test thread
    // tells it when to let go.
    std::atomic<bool> locked(false), release(false);
    std::thread holder([&] {
        ZORMutexLock api(Access::apiLock(sdk));
        // Set only after the lock is taken. Set earlier, it would let the test thread go on before
        // the lock is held, and the check below could fail for no reason.
        locked = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!locked)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    EXPECT_EQ(ZOR_STATE_CREATED, sdk.getState());
    std::atomic<bool> versionDone(false);
    std::thread caller([&] {
        sdk.getSDKVersion();
        versionDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The pause gives a version query that skipped the lock time to finish and be noticed. A slow
    // machine can hide such a mistake but can't cause a false failure, since the caller can't get
    // through while the lock is held. An ASSERT would be wrong here: it would return with two
    // threads still joinable, and their destructors end the process.
    EXPECT_FALSE(versionDone.load());
    // This must come before the joins. The holder loops until it sees the flag, and the caller
    // waits for the holder's lock.
    release = true;
    holder.join();
    caller.join();
    EXPECT_TRUE(versionDone.load());
}

TEST_F(SDKFrameTest, HailNoteHandlerChangesOnlyBeforeStart) {
    // Its callbacks are all null, as the test only asks whether a handler is set. It is declared
    // before the local instances that are given its address, so it is destroyed after them.
    ZORHailNoteHandlerAdapter handler(nullptr, nullptr, nullptr, nullptr);
    ZORHailNoteManager* manager = Access::hailNoteManager(sdk);
    // No configuration needed: the factory registers its display in state 0.
    EXPECT_EQ(ZOR_OK, sdk.setHailNoteHandler(&handler));
    EXPECT_TRUE(manager->hasHandler());
    // Null is the way to remove a handler, and is accepted under the same conditions as setting
    // one.
    EXPECT_EQ(ZOR_OK, sdk.setHailNoteHandler(nullptr));
    EXPECT_FALSE(manager->hasHandler());

    struct Case {
        int state;
        int answer;
    };
    const Case cases[] = {
        {ZOR_STATE_CONFIGURED, ZOR_OK},         {ZOR_STATE_CONFIGURED_NEW, ZOR_OK},
        {ZOR_STATE_REGISTERING, -211},          {ZOR_STATE_RUNNING, -211},
        {ZOR_STATE_REGISTRATION_GAVE_UP, -998}, {ZOR_STATE_STOPPED, -213},
    };
    for (const Case& c : cases) {
        ZORSDK s(0);
        Access::configure(s, c.state);
        EXPECT_EQ(c.answer, s.setHailNoteHandler(&handler)) << c.state;
        // A refused call must not leave the handler in place, so the manager has one exactly when
        // the answer was OK.
        EXPECT_EQ(c.answer == ZOR_OK, Access::hailNoteManager(s)->hasHandler()) << c.state;
    }
    // Back-off is allowed, opt-out is not.
    ZORSDK s(0);
    Access::configure(s, ZOR_STATE_CONFIGURED);
    Access::setBackoff(s, true);
    EXPECT_EQ(ZOR_OK, s.setHailNoteHandler(&handler));
    Access::setOptedOut(s, true);
    // Even removing the handler is refused after an opt-out. Back-off is still set but is allowed
    // here, so opt-out is the rule that answers.
    EXPECT_EQ(ZOR_ERROR_OPTED_OUT, s.setHailNoteHandler(nullptr));
}

TEST_F(SDKFrameTest, OptOutOnlyBetweenConfigurationAndStart) {
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, sdk.optOut());
    Access::configure(sdk, ZOR_STATE_CONFIGURED);
    EXPECT_EQ(ZOR_OK, sdk.optOut());
    EXPECT_EQ(ZOR_STATE_OPTED_OUT, sdk.getState());
    // Opting out can't be repeated or followed by other settings: the flag set by the first call
    // now refuses this call and the proxy change below.
    EXPECT_EQ(ZOR_ERROR_OPTED_OUT, sdk.optOut());
    EXPECT_EQ(ZOR_ERROR_OPTED_OUT, sdk.setProxy("", 0, "", ""));

    ZORSDK running(0);
    Access::configure(running, ZOR_STATE_RUNNING);
    // Once the instance has started it is too late to opt out.
    EXPECT_EQ(ZOR_ERROR_ALREADY_STARTED, running.optOut());
    ZORSDK backoff(0);
    Access::configure(backoff, ZOR_STATE_CONFIGURED_NEW);
    Access::setBackoff(backoff, true);
    EXPECT_EQ(ZOR_OK, backoff.optOut());
}

TEST_F(SDKFrameTest, ProxyCombinationsAreCheckedInOrder) {
    // These values would be a valid combination, so the missing configuration is the only reason
    // for the refusal.
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, sdk.setProxy("p", 1, "u", "w"));
    ZORConfig& config = Access::attachConfig(sdk);
    Access::setState(sdk, ZOR_STATE_RUNNING);
    struct Case {
        const char* address;
        unsigned short port;
        const char* user;
        const char* password;
        int answer;
    };
    // User and password must be both given or both empty, and so must address and port. The first
    // row breaks both rules, with a user but no password and a port but no address, and the
    // credentials are reported. Credentials without a proxy address are accepted, and all values
    // empty is valid too.
    const Case cases[] = {
        {"", 5, "user", "", ZOR_ERROR_PROXY_CREDENTIALS},  // wins over the address
        {"p", 0, "", "secret", ZOR_ERROR_PROXY_CREDENTIALS},
        {"proxy", 0, "", "", ZOR_ERROR_PROXY_ADDRESS},
        {"", 3128, "", "", ZOR_ERROR_PROXY_ADDRESS},
        {"proxy", 3128, "user", "secret", ZOR_OK},
        {"", 0, "user", "secret", ZOR_OK},
        {"", 0, "", "", ZOR_OK},
    };
    std::string address, user, password;
    std::uint16_t port = 0;
    // A known starting value shows whether a refused call wrote anything. The refused rows must
    // stay ahead of the accepted ones in the table, because an accepted row replaces "old".
    config.proxy.set("old", 1, "old", "old");
    for (const Case& c : cases) {
        EXPECT_EQ(c.answer, sdk.setProxy(c.address, c.port, c.user, c.password))
            << c.address << ":" << c.port << " " << c.user;
        config.proxy.get(address, port, user, password);
        if (c.answer == ZOR_OK) {
            EXPECT_EQ(c.address, address);
            EXPECT_EQ(c.port, port);
            EXPECT_EQ(c.user, user);
            EXPECT_EQ(c.password, password);
        } else {
            EXPECT_EQ("old", address);  // a refusal changes nothing
        }
    }
    // Allowed during a back-off; the automatic-sync flag is not.
    Access::setBackoff(sdk, true);
    EXPECT_EQ(ZOR_OK, sdk.setProxy("", 0, "", ""));
    EXPECT_EQ(ZOR_ERROR_BACKOFF, sdk.setHailNoteOnAutoSync(true));
}

TEST_F(SDKFrameTest, HailNoteOnAutoSyncIsStoredInTheConfiguration) {
    EXPECT_EQ(ZOR_ERROR_NOT_CONFIGURED, sdk.setHailNoteOnAutoSync(true));
    ZORConfig& config = Access::attachConfig(sdk);
    Access::setState(sdk, ZOR_STATE_CONFIGURED);
    EXPECT_EQ(ZOR_OK, sdk.setHailNoteOnAutoSync(true));
    // The value is read from the configuration itself, which shows that the call stored it there.
    EXPECT_TRUE(config.hailNoteOnAutoSync.load());
    EXPECT_EQ(ZOR_OK, sdk.setHailNoteOnAutoSync(false));
    EXPECT_FALSE(config.hailNoteOnAutoSync.load());
}

TEST(SDKDestruction, StopsAStartedInstance) {
    // Destroying a running instance stops it first (through the stop
    // operation, which every destruction runs); nothing may throw.
    for (int state : {ZOR_STATE_CREATED, ZOR_STATE_RUNNING, ZOR_STATE_REGISTERING,
                      ZOR_STATE_STOPPED, ZOR_STATE_FATAL_ERROR}) {
        // Created on the heap so that the delete below runs the destructor inside the loop, once
        // for each state.
        ZORSDK* s = new ZORSDK(0);
        Access::configure(*s, state);
        // No expectation is needed: destructors are noexcept by default, so an exception leaving
        // this one would end the test program.
        delete s;
    }
}

}  // namespace
