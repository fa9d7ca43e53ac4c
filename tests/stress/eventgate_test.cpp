// The event gate beside the SDK API lock: event calls pass it side by side,
// every operation that takes the API lock closes it and waits for the event
// calls inside, and an event call that finds it closed waits on the API lock
// and answers exactly as inside the gate.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../core/sdk/ZORSDKTestAccess.h"
#include "../core/startstop/startstop_support.h"
#include "core/api/ZORInstance.h"
#include "core/sdk/ZORSDKApiLock.h"
#include "zorsdk.h"

using namespace zortest;
using namespace zorSDKCPP;
using ZORInternal::ZORSDK;
using ZORInternal::ZORSDKEventGate;
typedef ZORInternal::ZORSDKTestAccess Access;

namespace {

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST(EventGate, ACloserWaitsForTheCallsInsideAndKeepsNewOnesOut) {
    ZORSDKEventGate gate;
    ASSERT_TRUE(gate.tryEnter());
    ASSERT_TRUE(gate.tryEnter());  // shared
    // Written by the closer thread and read by this one while both run, so it has to be atomic.
    std::atomic<bool> closed(false);
    std::thread closer([&] {
        gate.close();
        closed = true;
    });
    // Gives the closer time to reach close(). If it has not got there yet, closed is false all the
    // same, so a slow machine cannot make this check fail.
    pause(50);
    EXPECT_FALSE(closed.load());  // two calls inside
    gate.leave();
    pause(20);
    EXPECT_FALSE(closed.load());  // one still inside
    gate.leave();
    closer.join();
    EXPECT_TRUE(closed.load());
    // The closer thread has ended but its closing still stands: a closing belongs to the gate, not
    // to the thread that made it, and the opens below come from this thread.
    EXPECT_FALSE(gate.tryEnter());
    // Closings nest: the gate opens with the last one.
    gate.close();
    // Two closings stand here, one from the closer thread and one from this thread. This open
    // leaves one, the next leaves none.
    gate.open();
    EXPECT_FALSE(gate.tryEnter());
    gate.open();
    // A successful tryEnter counts as a call inside and needs its leave; the refused ones above
    // need none.
    EXPECT_TRUE(gate.tryEnter());
    gate.leave();
}

// Every operation that takes the API lock closes the gate for its length;
// an event call meanwhile waits, on every kind of event call.
TEST(EventGate, EventCallsWaitWhileAnOperationHoldsTheApiLock) {
    ZORSDK sdk(0);
    // Puts the instance into the running state directly, without a start call, so the only thing
    // that can hold up the calls below is the lock.
    Access::configure(sdk, ZOR_STATE_RUNNING);
    const std::vector<std::function<int()>> calls = {
        [&] { return sdk.trackEvent("c", "n", ""); },
        [&] { return sdk.trackEventNumeric("c", "n", 1.5, ""); },
        [&] { return sdk.trackEventText("c", "n", "t", ""); },
        [&] {
            return sdk.trackEventCustom("c", "n", ZORTextPairList{{"a", "b"}}, "");
        },
        [&] {
            return sdk.trackException(ZORExceptionRecord{"a", "b", "c", "d"}, "");
        },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        std::atomic<bool> locked(false), release(false), done(false);
        std::atomic<int> answer(1);
        // The lock is re-entrant, so it must be held by a thread other than the caller's, or the
        // call would go straight through. The guard lives until the lambda returns, which is after
        // release is set.
        std::thread holder([&] {
            ZORInternal::ZORSDKApiLock api = sdk.lockApi();
            locked = true;
            while (!release)
                pause(1);
        });
        // The caller may start only once the lock is held; otherwise its call could finish first
        // and done would be true for the wrong reason.
        while (!locked)
            pause(1);
        std::thread caller([&] {
            answer = calls[i]();
            done = true;
        });
        pause(100);
        // An EXPECT and not an ASSERT: returning here would destroy two threads that are not yet
        // joined, which terminates the process.
        EXPECT_FALSE(done.load()) << "call " << i;
        // Must come before both joins. The holder loops until it sees release, and the caller
        // waits for the holder's lock, so joining either one first would hang.
        release = true;
        holder.join();
        caller.join();
        EXPECT_EQ(ZOR_OK, answer.load()) << "call " << i;
    }
}

// The answers inside the gate are those of the locked path, in every state
// and with every flag; the locked path is taken on a thread that closed the
// gate itself (the API lock is re-entrant).
TEST(EventGate, AnswersInsideTheGateAreThoseOfTheLockedPath) {
    // One row is one instance to build. With configured false, backoff and disabled are not
    // applied.
    struct Setup {
        int state;
        bool backoff;
        bool disabled;
        bool optedOut;
        bool configured;
    };
    // The first twelve rows each name a different state; the last four repeat running and
    // registering with other flags. A failure message gives the row's index, counted from 0.
    const Setup setups[] = {
        {ZOR_STATE_CREATED, false, false, false, false},
        {ZOR_STATE_CONFIGURED, false, false, false, true},
        {ZOR_STATE_CONFIGURED_NEW, false, false, false, true},
        {ZOR_STATE_REGISTERING, false, false, false, true},
        {ZOR_STATE_RUNNING, false, false, false, true},
        {ZOR_STATE_REGISTRATION_FAILED, false, false, false, true},
        {ZOR_STATE_REGISTRATION_GAVE_UP, true, true, true, true},
        {ZOR_STATE_REGISTRATION_ERROR, false, false, false, true},
        {ZOR_STATE_STOP_REQUESTED, false, false, false, true},
        {ZOR_STATE_STOPPING, false, true, false, true},
        {ZOR_STATE_STOPPED, false, false, false, true},
        {ZOR_STATE_FATAL_ERROR, true, false, false, true},
        {ZOR_STATE_RUNNING, true, true, true, true},
        {ZOR_STATE_RUNNING, false, true, true, true},
        {ZOR_STATE_RUNNING, false, false, true, true},
        {ZOR_STATE_REGISTERING, true, false, false, true},
    };
    // Used as category and name at once. The lambda below holds it by reference, so it must
    // outlive calls.
    const std::string longName(300, 'x');
    typedef std::function<int(ZORSDK&)> Call;
    // The instance is a parameter because each setup builds its own, while the list of calls is
    // made once.
    const std::vector<Call> calls = {
        [](ZORSDK& s) { return s.trackEvent("c", "n", ""); },
        [](ZORSDK& s) { return s.trackEvent("c", " \t ", ""); },
        [](ZORSDK& s) { return s.trackEvent("c", "n", "not allowed here"); },
        [](ZORSDK& s) { return s.trackEvent("c", "n", " \r\n"); },
        [&](ZORSDK& s) { return s.trackEvent(longName, longName, ""); },
        [](ZORSDK& s) { return s.trackEventNumeric("c", "n", 2.0, ""); },
        [](ZORSDK& s) { return s.trackEventText("c", "n", "", ""); },
        [](ZORSDK& s) { return s.trackEventText("c", "n", " ", ""); },
        [](ZORSDK& s) { return s.trackEventCustom("c", "n", ZORTextPairList{}, ""); },
        [](ZORSDK& s) {
            return s.trackEventCustom("c", "n", ZORTextPairList{{"a", "b"}, {"c\td", "e"}}, "");
        },
        [](ZORSDK& s) {
            return s.trackException(ZORExceptionRecord{"a", "b", "", ""}, "");
        },
        [](ZORSDK& s) {
            return s.trackException(ZORExceptionRecord{"a", " ", "", ""}, "");
        },
        [](ZORSDK& s) {
            return s.trackException(ZORExceptionRecord{"a", "b", "", ""}, "x");
        },
    };
    for (std::size_t i = 0; i < sizeof(setups) / sizeof(setups[0]); ++i) {
        const Setup& setup = setups[i];
        ZORSDK sdk(0);
        if (setup.configured) {
            Access::attachConfig(sdk);
            Access::setBackoff(sdk, setup.backoff);
            Access::setDisabled(sdk, setup.disabled);
        }
        Access::setOptedOut(sdk, setup.optedOut);
        // Set after the other setters, so the row's state is the one that stands when the calls
        // run.
        Access::setState(sdk, setup.state);
        for (std::size_t c = 0; c < calls.size(); ++c) {
            // No thread holds the API lock at this point, so the gate is open. The same call is
            // then repeated on the same instance, which compares fairly only as long as the first
            // call does not change the answer to the second.
            const int inGate = calls[c](sdk);
            int locked = 0;
            {
                // The inner block ends the lock before the next round. Held any longer, it would
                // send the next inGate call down the locked path too, and the test would compare
                // that path with itself.
                ZORInternal::ZORSDKApiLock api = sdk.lockApi();
                locked = calls[c](sdk);
            }
            // Only agreement is checked, not which code a state gives.
            EXPECT_EQ(locked, inGate) << "setup " << i << ", call " << c;
        }
    }
}

// The same for the session rules of multi-session mode, on a started
// instance; the lines written agree too.
TEST(EventGate, SessionAnswersAndLinesInsideTheGateAreThoseOfTheLockedPath) {
    ShortPeriods periods;
    TempDir dir;
    ASSERT_TRUE(dir.writeConfig(highLimits()));
    void* handle = zorCreateInstance(false);
    // The true near the end turns on multi-session mode, in which an event needs the id of a
    // started session.
    ASSERT_EQ(ZOR_OK, zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, kServer, 3,
                                      "", true, false));
    ASSERT_EQ(ZOR_OK, zorStartSDK(handle));
    ASSERT_EQ(ZOR_OK, zorStartSession(handle, "session-0001"));
    // The C calls take the handle, but the lock is a method of the object behind it. The pointer
    // is used only before zorDestroyInstance.
    ZORSDK* sdk = static_cast<ZORInstance*>(handle)->sdk.load();
    const std::string tooLong(65, 's');
    // Runs parallel to expected, index by index. Entries 5, 6 and 7 all come down to session-0001:
    // blanks at the ends are dropped, and so is the tab in the middle of entry 7. The pointer to
    // tooLong's text needs tooLong to stay alive.
    const char* const ids[] = {"",
                               "  ",
                               "short",
                               tooLong.c_str(),
                               "never-started",
                               "session-0001",
                               " session-0001\t",
                               "session\t-0001\r\n",
                               "session-0002"};
    const int expected[] = {ZOR_ERROR_SESSION_ID_MISSING,
                            ZOR_ERROR_SESSION_ID_MISSING,
                            ZOR_ERROR_SESSION_ID_TOO_SHORT,
                            ZOR_ERROR_SESSION_ID_TOO_LONG,
                            ZOR_ERROR_SESSION_NOT_ACTIVE,
                            ZOR_OK,
                            ZOR_OK,
                            ZOR_OK,
                            ZOR_ERROR_SESSION_NOT_ACTIVE};
    for (std::size_t i = 0; i < sizeof(ids) / sizeof(ids[0]); ++i) {
        // The prefix tells the two paths apart in the log, and the number pairs their lines: gate5
        // belongs with locked5.
        const std::string name = "gate" + std::to_string(i);
        EXPECT_EQ(expected[i], zorTrackEvent(handle, "c", name.c_str(), ids[i])) << i;
        {
            // Held by this same thread, so the call below re-enters the lock instead of waiting
            // for it.
            ZORInternal::ZORSDKApiLock api = sdk->lockApi();
            const std::string lockedName = "locked" + std::to_string(i);
            EXPECT_EQ(expected[i], zorTrackEvent(handle, "c", lockedName.c_str(), ids[i])) << i;
        }
        ZORExceptionEvent exception = {"t1", "t2", "t3", "t4"};
        const int exceptionExpected =
            i < 2 ? ZOR_OK : expected[i];  // an exception may come without a session
        EXPECT_EQ(exceptionExpected, zorTrackException(handle, exception, ids[i])) << i;
    }
    // The log is read only after the instance is stopped and destroyed, when it can add no more
    // lines.
    ASSERT_EQ(ZOR_OK, zorStopSDK(handle, -1));
    ASSERT_EQ(ZOR_OK, zorDestroyInstance(handle));
    std::vector<std::string> gateLines, lockedLines;
    for (const std::string& line : dir.logLines()) {
        if (typeOf(line) != "0021")
            continue;
        const std::string name = field(line, 4);
        // With T for the timestamp, T$session-0001$0021$c$gate5 becomes $session-0001$0021$c$gate5
        // here. Below, the cut at the last $ drops the name and its number goes in front, giving
        // 5$session-0001$0021$c, the same text that locked5 yields.
        const std::string rest = line.substr(line.find('$'));  // without the timestamp
        if (name.rfind("gate", 0) == 0)
            gateLines.push_back(name.substr(4) + rest.substr(0, rest.rfind('$')));
        else
            lockedLines.push_back(name.substr(6) + rest.substr(0, rest.rfind('$')));
    }
    // One line for each of the ids 5, 6 and 7; a refused event writes none. The next comparison
    // covers the order as well.
    EXPECT_EQ(3u, gateLines.size());
    EXPECT_EQ(lockedLines, gateLines);
    for (const std::string& line : gateLines)
        EXPECT_NE(std::string::npos, line.find("$session-0001$0021$c")) << line;
}

}  // namespace
