// Registration of a fresh installation against the collection server: the
// request as the server decoded it, what a successful reply leaves behind,
// refused replies, giving up, a stop while registering, the call-home URL,
// the opt-out and the in-app message a registration may bring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../CommTestSupport.h"
#include "comm/ZORSyncManager.h"
#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORTimeSpecVO.h"
#include "support/ZORTestClock.h"

using namespace zortest;
using namespace zorSDKCPP;
using Access = ZORInternal::ZORSDKTestAccess;

namespace {

// The registration period of these tests, in place of 120 s.
const int kPeriodMs = 300;

class RegistrationTest : public ServerInstanceTest {
protected:
    void configure(bool hailNoteOnAutoSync = false) {
        handle = configuredInstance(dir, server->plainAddress(), hailNoteOnAutoSync);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED_NEW);
    }
    void start(bool hailNoteOnAutoSync = false) {
        configure(hailNoteOnAutoSync);
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    }
    bool waitForState(int state, int timeoutMs = 5000) {
        return waitUntil([&] { return Access::lockedState(handle) == state; }, timeoutMs);
    }
    std::vector<Record> registrations() { return recordsOf(*server, "newreg"); }

    ShortPeriods periods{ZORTimeSpecVO(0, 50000), ZORTimeSpecVO(0, kPeriodMs * 1000)};
    TempDir dir;
};

// ---- success ---------------------------------------------------------------------

TEST_F(RegistrationTest, ASuccessStoresTheClientIdSavesTheFileAndCreatesTheWorkers) {
    server->script(R"({"type": "newreg", "reply": {"clientid": "ZCREGISTERED1",
                       "config": {"MESSAGETIMETHRESHOLD": "7", "AUTOSYNCTIMETHRESHOLD": "30"}}})");
    configure();
    ASSERT_EQ(zorSetProductData(handle, "Pro", "en", "1.0", "7"), ZOR_OK);
    ASSERT_EQ(zorSetCustomProperty(handle, 2, "blue"), ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_RUNNING);
    EXPECT_EQ(clientIdOf(handle), "ZCREGISTERED1");
    EXPECT_TRUE(Access::hasWorkers(handle));
    EXPECT_EQ(Access::config(handle).configFile.getMessageTimeThreshold(), 7u);

    // The request: REQUESTINFO without client id and configuration version,
    // then every payload section, encrypted with the host's key.
    const std::vector<Record> requests = registrations();
    ASSERT_EQ(requests.size(), 1u);
    const Record& request = requests[0];
    EXPECT_TRUE(request.digestOk);
    EXPECT_TRUE(request.encrypted);
    EXPECT_EQ(request.keyHex, kServerKey);
    EXPECT_EQ(request.path, "/req1");
    EXPECT_EQ(sectionsOf(request),
              (std::vector<std::string>{"****REQUESTINFO", "****PRODINFO", "****SYSINFO",
                                        "****FINGERPRINTS", "****CUSTOM", "****INSTRUCTIONS"}));
    const std::vector<std::string> keys = keysOf(request);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 6),
              (std::vector<std::string>{"****REQUESTINFO", "TYPE:", "PRODUCTID:", "TIMESTAMP:",
                                        "SDKVERSION:", "APPNAME:"}));
    EXPECT_FALSE(hasField(request, "CLIENTID"));
    EXPECT_FALSE(hasField(request, "CONFIGVERSION"));
    EXPECT_EQ(request.fields.at("TYPE"), "newreg");
    EXPECT_EQ(request.fields.at("PRODUCTID"), kProductId);
    EXPECT_EQ(request.fields.at("APPNAME"), kAppName);
    EXPECT_EQ(request.fields.at("PRODEDITION"), "Pro");
    EXPECT_EQ(request.fields.at("C02"), "blue");
    EXPECT_EQ(request.fields.at("SENDHAILNOTE"), "0");
    EXPECT_EQ(request.fields.at("OPTOUT"), "0");

    // The saved file makes the next instance on the directory registered.
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    handle = configuredInstance(dir, server->plainAddress());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED);
    EXPECT_EQ(clientIdOf(handle), "ZCREGISTERED1");
    EXPECT_EQ(Access::config(handle).configFile.getMessageTimeThreshold(), 7u);
}

TEST_F(RegistrationTest, AReplyWithoutAConfigSectionStillSavesTheFile) {
    start();
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    const std::vector<Record> requests = registrations();
    ASSERT_EQ(requests.size(), 1u);
    const std::string assigned = replyValue(requests[0], "CLIENTID:");
    ASSERT_FALSE(assigned.empty());
    EXPECT_EQ(clientIdOf(handle), assigned);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    handle = configuredInstance(dir, server->plainAddress());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_CONFIGURED);
    EXPECT_EQ(clientIdOf(handle), assigned);
}

TEST_F(RegistrationTest, OverTlsTheRequestTravelsInTheClearAndRegisters) {
    if (!server->hasTls())
        GTEST_SKIP() << "the collection server serves no TLS here";
    // The test CA must be trusted by the prefix for any TLS exchange.
    if (server->post("/control/records", "", {}, true, 5000).status != 200)
        GTEST_SKIP() << "the test CA is not trusted in this Wine prefix";
    handle = configuredInstance(dir, server->tlsAddress(), false, 3);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    const std::vector<Record> requests = registrations();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].tls);
    EXPECT_FALSE(requests[0].encrypted);
    EXPECT_TRUE(requests[0].digestOk);
    EXPECT_EQ(requests[0].contentType, "text/plain");
    EXPECT_EQ(clientIdOf(handle), replyValue(requests[0], "CLIENTID:"));
}

TEST_F(RegistrationTest, UnderProtocol2AFailedTlsPassFallsBackToPlainHttpInTheSameAttempt) {
    // The plain port speaks no TLS: the TLS pass fails, the plain pass
    // registers, with no second attempt.
    handle = configuredInstance(dir, server->plainAddress(), false, 2);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    const std::vector<Record> requests = registrations();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].tls);
    EXPECT_TRUE(requests[0].encrypted);
    EXPECT_EQ(requests[0].contentType, "application/octet-stream");
    EXPECT_EQ(clientIdOf(handle), replyValue(requests[0], "CLIENTID:"));
}

// A clock ahead of the system clock by a settable offset.
std::atomic<std::uint32_t> g_clockOffset{0};
ZORTimeSpecVO offsetClock() {
    return ZORTest::systemTime() + ZORTimeSpecVO(g_clockOffset.load(), 0);
}

class OffsetClock {
public:
    OffsetClock() {
        g_clockOffset.store(0);
        ZORTimeSpecVO::setClockForTesting(&offsetClock);
    }
    ~OffsetClock() { ZORTimeSpecVO::setClockForTesting(nullptr); }
};

TEST_F(RegistrationTest, TheFirstAutomaticSyncWaitsForItsThreshold) {
    OffsetClock clock;
    server->script(R"({"type": "newreg", "reply": {"config": {"AUTOSYNCTIMETHRESHOLD": "1"}}})");
    start();
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    ZORSyncManager* sync = Access::syncManager(handle);
    ASSERT_NE(sync, nullptr);
    // Stamped with the time of the registration: the runs of the next
    // moments find nothing due.
    const ZORTimeSpecVO registered = sync->getLastSyncTime();
    EXPECT_NE(registered.seconds, 0u);
    ::Sleep(400);
    EXPECT_EQ(sync->getLastSyncTime().seconds, registered.seconds);
    // A minute later the next run syncs.
    g_clockOffset.store(61);
    EXPECT_TRUE(
        waitUntil([&] { return sync->getLastSyncTime().seconds >= registered.seconds + 61; }));
    EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
}

// ---- refused replies --------------------------------------------------------------

TEST_F(RegistrationTest, ARefusedReplyIsAFailedAttemptAndTheNextOneRegisters) {
    struct Case {
        const char* what;
        const char* reply;
    };
    const Case cases[] = {
        {"no CLIENTID line", R"({"clientid": null, "config": {"MESSAGETIMETHRESHOLD": "99"}})"},
        {"an empty client id", R"({"clientid": "", "config": {"MESSAGETIMETHRESHOLD": "99"}})"},
        {"a backslash", R"({"clientid": "ZC\\01", "config": {"MESSAGETIMETHRESHOLD": "99"}})"},
        {"a colon", R"({"clientid": "ZC:01", "config": {"MESSAGETIMETHRESHOLD": "99"}})"},
        {"a slash", R"({"clientid": "ZC/01", "config": {"MESSAGETIMETHRESHOLD": "99"}})"},
        {"a tab inside", R"({"clientid": "ZC\t01", "config": {"MESSAGETIMETHRESHOLD": "99"}})"},
        {"dot dot", R"({"clientid": "..", "config": {"MESSAGETIMETHRESHOLD": "99"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->reset();
        server->script(std::string(R"({"type": "newreg", "reply": )") + c.reply + "}");
        TempDir own;
        void* h = configuredInstance(own, server->plainAddress());
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(zorStartSDK(h), ZOR_OK);
        // The first reply leaves nothing behind: no client id, no file, and
        // none of its settings.
        ASSERT_TRUE(waitUntil([&] { return registrations().size() >= 1; }));
        ::Sleep(50);
        EXPECT_EQ(Access::storedState(h), ZOR_STATE_REGISTERING);
        EXPECT_EQ(clientIdOf(h), "0");
        EXPECT_TRUE(own.logFileNames().empty());
        // The second attempt, one period later, registers.
        EXPECT_TRUE(waitUntil([&] { return Access::lockedState(h) == ZOR_STATE_RUNNING; }));
        const std::vector<Record> requests = registrations();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(clientIdOf(h), replyValue(requests[1], "CLIENTID:"));
        EXPECT_EQ(Access::config(h).configFile.getMessageTimeThreshold(), 1u);
        EXPECT_EQ(zorDestroyInstance(h), ZOR_OK);
        // No third attempt followed.
        EXPECT_EQ(registrations().size(), 2u);
    }
}

// ---- giving up ------------------------------------------------------------------------

TEST_F(RegistrationTest, ThreeFailuresOnePeriodApartGiveUp) {
    server->script(R"({"type": "newreg", "count": -1, "fault": "http500"})");
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point begin = Clock::now();
    start();
    // When each attempt reached the server, as seen from here.
    std::vector<Clock::time_point> seen;
    EXPECT_TRUE(waitUntil([&] {
        const std::size_t count = registrations().size();
        while (seen.size() < count)
            seen.push_back(Clock::now());
        return Access::storedState(handle) == ZOR_STATE_REGISTRATION_GAVE_UP;
    }));
    const Clock::duration elapsed = Clock::now() - begin;
    // The first attempt at once, the two others one period apart each.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2 * kPeriodMs - 50));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2 * kPeriodMs + 2000));
    ASSERT_EQ(registrations().size(), 3u);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LT(seen[0] - begin, std::chrono::milliseconds(kPeriodMs));
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_GE(seen[i] - seen[i - 1], std::chrono::milliseconds(kPeriodMs / 2)) << i;
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_REGISTRATION_GAVE_UP);
    EXPECT_EQ(zorTrackEvent(handle, "c", "n", ""), ZOR_ERROR_REGISTRATION_FAILED);
    EXPECT_EQ(zorTestConnection(handle), ZOR_ERROR_REGISTRATION_FAILED);
    EXPECT_EQ(zorStopSDK(handle, 0), ZOR_OK);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    ::Sleep(kPeriodMs + 100);
    EXPECT_EQ(registrations().size(), 3u);
}

TEST_F(RegistrationTest, EventsReportedWhileRegisteringAreWrittenOnlyAfterASuccess) {
    // The first attempt fails, so the events below meet a registering
    // instance.
    server->script(R"({"type": "newreg", "fault": "http500"})");
    start();
    EXPECT_EQ(zorTrackEvent(handle, "c", "while registering", ""), ZOR_OK);
    EXPECT_EQ(zorTrackEventText(handle, "c", "text", "early", ""), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    EXPECT_EQ(zorTrackEvent(handle, "c", "after", ""), ZOR_OK);
    EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
    const std::vector<std::string> lines = dir.logLines();
    EXPECT_EQ(typesOf(lines), (std::vector<std::string>{"0051", "0001", "0012", "0021", "0023",
                                                        "0021", "0013", "0002"}));
    const std::string clientId = clientIdOf(handle);
    for (const std::string& name : dir.logFileNames())
        EXPECT_EQ(name.rfind("zorlogV5_" + clientId + "_", 0), 0u) << name;
}

// The events of a run whose registration gave up are written at once, in a
// closed file of the application under the id that no server gives, and the
// stop's closing lines in a later one; the next run that registers sends
// them all once, under its new id, and the files go.
TEST_F(RegistrationTest, EventsReportedBeforeGivingUpAreSentByTheNextRunThatRegisters) {
    server->script(R"({"type": "newreg", "count": 3, "fault": "http500"})");
    start();
    const char* names[] = {"waiting-1", "waiting-2", "waiting-3"};
    for (const char* name : names)
        EXPECT_EQ(zorTrackEvent(handle, "c", name, ""), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_REGISTRATION_GAVE_UP));
    const std::string firstRun = Access::config(handle).appVO.instanceId;
    // Before any stop.
    auto closedFiles = [&] {
        std::vector<std::string> closed;
        for (const std::string& name : dir.logFileNames())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
                closed.push_back(name);
        return closed;
    };
    EXPECT_TRUE(waitUntil([&] { return closedFiles().size() == 1; }, 2000));
    EXPECT_EQ(typesOf(dir.logLines()),
              (std::vector<std::string>{"0051", "0001", "0012", "0021", "0021", "0021"}));
    EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    handle = nullptr;
    const std::vector<std::string> waiting = dir.logFileNames();
    EXPECT_EQ(closedFiles(), waiting);
    ASSERT_EQ(waiting.size(), 2u);
    for (const std::string& name : waiting)
        EXPECT_EQ(name.rfind("zorlogV5_0 _", 0), 0u) << name;

    start();
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    EXPECT_EQ(zorStopSDK(handle, 5), ZOR_OK);
    std::map<std::string, int> sent;
    for (const Record& upload : recordsOf(*server, "upload"))
        for (const ZORTest::UploadEvent& event : upload.uploadEvents) {
            if (event.code == "0021" && event.fields.size() >= 2)
                ++sent[event.fields[1]];
            if (event.code == "0002" && event.session == firstRun)
                ++sent["first run's stop"];
        }
    EXPECT_EQ(sent,
              (std::map<std::string, int>{
                  {"first run's stop", 1}, {"waiting-1", 1}, {"waiting-2", 1}, {"waiting-3", 1}}));
    const std::vector<Record> syncs = recordsOf(*server, "sync");
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.back().field("CLIENTID"), clientIdOf(handle));
    for (const std::string& name : dir.logFileNames())
        EXPECT_NE(name.rfind("zorlogV5_0 _", 0), 0u) << name;
}

// ---- stopping -----------------------------------------------------------------------

TEST_F(RegistrationTest, AStopDuringARegistrationEndsItAndALateSuccessChangesNothing) {
    // The server answers, with success, only after the stop.
    server->script(R"({"type": "newreg", "fault": "delay", "seconds": 1.0})");
    start();
    ::Sleep(200);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    ASSERT_TRUE(waitUntil([&] { return registrations().size() == 1; }, 3000));
    ::Sleep(kPeriodMs + 200);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    EXPECT_FALSE(Access::hasWorkers(handle));
    // No log writer wrote: the one file is the stop's, of a run that never
    // registered.
    const std::vector<std::string> names = dir.logFileNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("zorlogV5_0 _", 0), 0u) << names[0];
    // Destroying joins the registration thread, whose request has ended.
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
    handle = nullptr;
    EXPECT_EQ(registrations().size(), 1u);
}

TEST_F(RegistrationTest, AStopBeforeTheNextAttemptSendsNoMore) {
    server->script(R"({"type": "newreg", "count": -1, "fault": "http500"})");
    start();
    ASSERT_TRUE(waitUntil([&] { return registrations().size() == 1; }));
    EXPECT_EQ(zorStopSDK(handle, -2), ZOR_OK);
    ::Sleep(2 * kPeriodMs + 100);
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
}

// ---- addresses ------------------------------------------------------------------------

TEST_F(RegistrationTest, ACallHomeUrlSteersTheLaterRequestsButNeverTheRegistration) {
    ZORTest::CollectionServer home;
    // The first attempt fails; meanwhile the configuration names a call-home
    // address where nothing listens, and the second attempt still goes to
    // the configured address.
    server->script(R"({"type": "newreg", "fault": "http500"})");
    server->script(std::string(R"({"type": "newreg", "reply": {"config": {"CALLHOMEURL": ")") +
                   home.plainAddress() + R"("}}})");
    start();
    ASSERT_TRUE(waitUntil([&] { return registrations().size() == 1; }));
    Access::config(handle).configFile.applyServerSetting("CALLHOMEURL:", "127.0.0.1:1");
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    // The registration reply's own call-home URL replaced that one.
    EXPECT_EQ(registrations().size(), 2u);
    EXPECT_TRUE(recordsOf(home, "newreg").empty());
    EXPECT_EQ(Access::config(handle).getServerUrl(), home.plainAddress());

    // The connection test and the message check go to the call-home server.
    EXPECT_EQ(zorTestConnection(handle), ZOR_OK);
    char* message = nullptr;
    int count = 5, type = 5;
    EXPECT_EQ(zorCheckForHailNote(handle, &message, &count, &type), ZOR_OK);
    zorFree(message);
    EXPECT_EQ(recordsOf(home, "testconn").size(), 1u);
    EXPECT_EQ(recordsOf(home, "msgcheck").size(), 1u);
    EXPECT_TRUE(recordsOf(*server, "testconn").empty());
    EXPECT_TRUE(recordsOf(*server, "msgcheck").empty());
}

// ---- opt-out and in-app messages ----------------------------------------------------

std::atomic<int> g_shown{0};
std::string g_shownText;

void recordNote(void*, const char* width, const char* height, int position, const char* message) {
    g_shownText =
        std::string(width) + "|" + height + "|" + std::to_string(position) + "|" + message;
    ++g_shown;
}
int alwaysReady(void*) {
    return 1;
}

TEST_F(RegistrationTest, AnOptedOutRegistrationSendsOnlyFingerprintsAndInstructions) {
    configure(true);
    ASSERT_EQ(zorSetHailNoteHandler(handle, &recordNote, nullptr, &alwaysReady, nullptr), 0);
    ASSERT_EQ(zorSetProductData(handle, "Pro", "en", "1.0", "7"), ZOR_OK);
    ASSERT_EQ(zorOptOut(handle), ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_OPTED_OUT);
    const std::vector<Record> requests = registrations();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(
        sectionsOf(requests[0]),
        (std::vector<std::string>{"****REQUESTINFO", "****FINGERPRINTS", "****INSTRUCTIONS"}));
    EXPECT_EQ(requests[0].fields.at("OPTOUT"), "1");
    // Never asks for a message, handler and creation flag notwithstanding.
    EXPECT_EQ(requests[0].fields.at("SENDHAILNOTE"), "0");
    EXPECT_EQ(Access::config(handle).configFile.getClientId(),
              replyValue(requests[0], "CLIENTID:"));
    EXPECT_FALSE(Access::hasWorkers(handle));
    EXPECT_EQ(zorStopSDK(handle, 0), ZOR_OK);
    EXPECT_TRUE(dir.logFileNames().empty());
}

TEST_F(RegistrationTest, ARegistrationAsksForAMessageAndHandsTheOneItGetsToTheHandler) {
    g_shown.store(0);
    server->script(R"({"type": "newreg", "reply": {"hailnote": {"DIMENSIONS": "300x200",
                       "SCREENPOSITION": "5", "MESSAGECONTENT": "https://m.example/1"}}})");
    configure(true);
    ASSERT_EQ(zorSetHailNoteHandler(handle, &recordNote, nullptr, &alwaysReady, nullptr), 0);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    ASSERT_TRUE(waitUntil([] { return g_shown.load() == 1; }));
    EXPECT_EQ(g_shownText, "300|200|5|https://m.example/1");
    const std::vector<Record> requests = registrations();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields.at("SENDHAILNOTE"), "1");
}

TEST_F(RegistrationTest, WithoutTheCreationFlagNoMessageIsAskedFor) {
    configure(false);
    ASSERT_EQ(zorSetHailNoteHandler(handle, &recordNote, nullptr, &alwaysReady, nullptr), 0);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
    const std::vector<Record> requests = registrations();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fields.at("SENDHAILNOTE"), "0");
}

TEST_F(RegistrationTest, NoAttemptWhileTheConfigurationSaysDisabled) {
    server->script(R"({"type": "newreg", "count": -1, "fault": "http500"})");
    start();
    ASSERT_TRUE(waitUntil([&] { return registrations().size() == 1; }));
    Access::config(handle).configFile.applyServerSetting("DISABLED:", "1");
    ::Sleep(3 * kPeriodMs);
    // The runs that remained sent nothing and reported nothing.
    EXPECT_EQ(registrations().size(), 1u);
    EXPECT_EQ(Access::storedState(handle), ZOR_STATE_REGISTERING);
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_DISABLED);
}

}  // namespace

// ---- long configuration directories ------------------------------------------------

namespace {

// A client id that no log file name of the directory can carry is refused
// like one without a usable id, so the installation never writes files that
// the file calls could not rename, count, list or send; a usable id of the
// next attempt registers. Too long: a directory with room for the
// configuration file but not for the log files of a long id. Outside
// printable ASCII: the ANSI file calls would make the bytes characters of
// whatever code page is current.
TEST_F(RegistrationTest, AClientIdThatNoLogFileNameCanCarryIsRefused) {
    struct Case {
        const char* what;
        const char* clientId;  // as JSON text
        std::size_t dirLength;
    } cases[] = {
        // 205 + 1 + "zorlogV5_" + id + "_" + 10 letters + "_TestApp_" + 13 + ".logtmp"
        // leaves 4 characters for the id; the configuration file needs 51.
        {"too long for the log paths", "ZC0123456789", 205},
        {"outside printable ASCII", "ZC\\u00e9t\\u00e9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server->reset();
        server->script(std::string(R"([{"type": "newreg", "reply": {"clientid": ")") + c.clientId +
                       R"("}}, {"type": "newreg", "reply": {"clientid": "ZC12"}}])");
        const std::string sub = dir.path + "\\" +
                                std::string(c.dirLength > 0 ? c.dirLength - dir.path.size() - 1 : 3,
                                            c.dirLength > 0 ? 'd' : 'a');
        ASSERT_TRUE(::CreateDirectoryA(sub.c_str(), nullptr));
        handle = zorCreateInstance(false);
        ASSERT_EQ(zorCreateConfig(handle, sub.c_str(), kProductId, kAppName,
                                  server->plainAddress().c_str(), 1, kServerKey, false, false),
                  ZOR_OK);
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
        ASSERT_TRUE(waitUntil([&] { return registrations().size() >= 1; }));
        ::Sleep(50);
        EXPECT_EQ(Access::storedState(handle), ZOR_STATE_REGISTERING);
        EXPECT_EQ(clientIdOf(handle), "0");

        ASSERT_TRUE(waitForState(ZOR_STATE_RUNNING));
        EXPECT_EQ(clientIdOf(handle), "ZC12");
        EXPECT_EQ(zorTrackEvent(handle, "c", "n", ""), ZOR_OK);
        EXPECT_EQ(zorStopSDK(handle, -1), ZOR_OK);
        EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
        handle = nullptr;
        // The events reached a finished log file of the accepted id.
        int finished = 0;
        for (const std::string& name : ZORFileUtil::listFiles(sub)) {
            if (name.rfind("zorlogV5_ZC12_", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".log") == 0)
                ++finished;
        }
        EXPECT_EQ(finished, 1);
    }
}

}  // namespace
