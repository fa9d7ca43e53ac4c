// End to end through the exported C interface against the collection server:
// a fresh installation's whole life, a multi-session host, opt-out, back-off
// and DISABLED sent by the server, protocol 2 falling back to plain HTTP,
// protocol 3 over TLS, and a proxy in the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "E2ESupport.h"
#include "support/ZORTinyProxy.h"

using namespace e2e;

namespace {

// The tests drive the exported C interface as a host application would and judge the outcome at
// both ends: by what the collection server recorded and by what is left in the host directory. A
// typical test configures an Instance, starts it, reports numbered events into a Ledger, stops it
// and then lets settle compare the tokens reported, uploaded and still on disk. The server is
// shared by the whole suite and reset before each test, while the directory belongs to one test.
// Instances that follow each other in a test share that directory, which is how a later run finds
// the configuration saved by an earlier one.
class EndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ZORTest::CollectionServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // Exact counts, such as one newreg per fresh installation, rely on no record being left
        // over from the test before.
        server->reset();
        // The constant is pasted in as the value of "config", so it has to be a complete JSON
        // value; the two closing braces end the reply and the outer object.
        server->defaults(std::string(R"({"type": "newreg", "reply": {"config": )") +
                         kRegistrationConfig + "}}");
    }

    // A fresh installation in dir registers and runs.
    void registerFresh(Instance& host, const std::string& address, int protocol = 1,
                       bool multiSession = false) {
        // The helper returns void because the fatal ASSERT macros need that, so the caller creates
        // the instance and passes it in.
        ASSERT_EQ(host.configure(dir, address, protocol, multiSession), ZOR_OK);
        // This holds only while the directory has no saved registration; for a second run on the
        // same directory the state is ZOR_STATE_CONFIGURED, and this helper does not fit.
        ASSERT_EQ(host.state(), ZOR_STATE_CONFIGURED_NEW);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        // The start returns before the registration is through, so the running state has to be
        // waited for.
        ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
    }

    // The ledger of everything the server accepted, with what is on disk.
    Ledger::Counts settle(Ledger& ledger) {
        // The records come on top of whatever the ledger was given earlier. The first test uses
        // this: it adds the first run's records, resets the server, and settles later with the
        // second run's records alone.
        ledger.addUploads(server->records());
        // The tests call this after their instances have gone out of scope, so no log file is
        // still being written or sent while the directory is read.
        ledger.setOnDisk(dir.tokensOnDisk());
        return ledger.counts();
    }

    // Static because the suite's set-up runs before there is a fixture object.
    static ZORTest::CollectionServer* server;
    // GoogleTest builds a new fixture object for each test, so each test begins with a directory
    // of its own and therefore as a new installation.
    HostDir dir;
};

ZORTest::CollectionServer* EndToEndTest::server = nullptr;

// ---- a fresh installation's whole life ---------------------------------------------

TEST_F(EndToEndTest, AFreshInstallationRegistersUploadsStopsAndRunsAgainFromItsFile) {
    Ledger ledger;
    std::string clientId;
    {
        Instance first;
        ASSERT_EQ(first.configure(dir, server->plainAddress()), ZOR_OK);
        // Configuring alone saves nothing; the file is expected only after the registration, where
        // the count below is 1.
        EXPECT_TRUE(dir.configFiles().empty());
        // Set before the start so that the values are in place for the very first request; the
        // loop over the syncs looks for "Pro" again.
        ASSERT_EQ(zorSetProductData(first.handle, "Pro", "en", "2.1", "77"), ZOR_OK);
        ASSERT_EQ(zorSetCustomProperty(first.handle, 3, "green"), ZOR_OK);
        ASSERT_EQ(zorStartSDK(first.handle), ZOR_OK);
        ASSERT_TRUE(first.waitForState(ZOR_STATE_RUNNING));
        clientId = clientIdOf(first.handle);
        const std::vector<Record> regs = ofType(server->records(), "newreg");
        ASSERT_EQ(regs.size(), 1u);
        EXPECT_EQ("CLIENTID:" + clientId, regs[0].replyLines.at(0));
        // The request carries no id of its own, which shows that the id now in use came from the
        // server's reply.
        EXPECT_EQ(regs[0].field("CLIENTID"), "");
        EXPECT_EQ(dir.configFiles().size(), 1u);

        // Events, a manual sync that uploads them, more events, and the stop's
        // final sync that uploads the rest.
        reportEvents(first.handle, ledger, "first", 0, 10);
        ASSERT_EQ(zorSync(first.handle, false), ZOR_OK);
        // Waiting here keeps the two batches apart. Without it, events 10 to 14 could be reported
        // before the first upload has gone out, and the split into two uploads would depend on
        // timing.
        ASSERT_EQ(awaitRecords(*server, "upload", 1).size(), 1u);
        // The numbering goes on at 10 because the tag is the same: tokens have to be unique in the
        // ledger, and these become ev-first-0010 to ev-first-0014.
        reportEvents(first.handle, ledger, "first", 10, 5);
        ASSERT_EQ(first.stop(10), ZOR_OK);
        EXPECT_EQ(first.state(), ZOR_STATE_STOPPED);
        // Reported directly and not through the ledger, since a refused event must not count as
        // one that has to arrive.
        EXPECT_EQ(zorTrackEvent(first.handle, "e2e", "late", ""), ZOR_ERROR_STOPPED);
    }
    std::vector<Record> records = server->records();
    const std::vector<Record> syncs = ofType(records, "sync");
    // One is the manual sync and the other the final sync of the stop; the registration itself
    // brings none.
    ASSERT_EQ(syncs.size(), 2u);
    for (const Record& sync : syncs) {
        EXPECT_EQ(sync.field("CLIENTID"), clientId);
        EXPECT_TRUE(sync.encrypted);
        EXPECT_EQ(sync.field("PRODEDITION"), "Pro");
    }
    const std::vector<Record> uploads = ofType(records, "upload");
    ASSERT_EQ(uploads.size(), 2u);
    // The second upload holds the application session's end.
    std::vector<std::string> codes;
    for (const Record& upload : uploads)
        for (const ZORTest::UploadEvent& event : upload.uploadEvents)
            codes.push_back(event.code);
    // The codes of both uploads are counted as one list, so a code repeated in the second upload
    // fails just as a missing one does.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "0001"), 1);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "0002"), 1);
    EXPECT_TRUE(dir.logFiles().empty());
    // This has to come before the reset below, which drops the server's records and with them the
    // proof that the first 15 events arrived.
    ledger.addUploads(records);

    // A new instance starts from the saved file: registered at once, and its
    // sync worker syncs on its first run without registering again.
    server->reset();
    {
        Instance second;
        ASSERT_EQ(second.configure(dir, server->plainAddress()), ZOR_OK);
        EXPECT_EQ(second.state(), ZOR_STATE_CONFIGURED);
        EXPECT_EQ(clientIdOf(second.handle), clientId);
        ASSERT_EQ(zorStartSDK(second.handle), ZOR_OK);
        EXPECT_EQ(second.state(), ZOR_STATE_RUNNING);
        ASSERT_EQ(awaitRecords(*server, "sync", 1).size(), 1u);
        reportEvents(second.handle, ledger, "second", 0, 5);
        ASSERT_EQ(second.stop(10), ZOR_OK);
    }
    records = server->records();
    EXPECT_TRUE(ofType(records, "newreg").empty());
    // The number of syncs is left open here; what matters is that each one still carries the id
    // from the first run.
    for (const Record& sync : ofType(records, "sync"))
        EXPECT_EQ(sync.field("CLIENTID"), clientId);

    const Ledger::Counts c = settle(ledger);
    // 10 and 5 events from the first instance plus 5 from the second.
    EXPECT_EQ(c.reported, 20u);
    EXPECT_EQ(c.uploaded, 20u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(c.lost, 0u);
    EXPECT_EQ(c.duplicated, 0u);
    EXPECT_TRUE(ledger.strangers().empty());
}

// ---- a multi-session host --------------------------------------------------------

TEST_F(EndToEndTest, AMultiSessionHostsEventsArriveInTheirSessions) {
    Ledger ledger;
    const char alpha[] = "session-alpha-0001";
    const char beta[] = "session-beta-00002";
    {
        Instance host;
        registerFresh(host, server->plainAddress(), 1, true);
        // The two refusals differ: an empty session id is reported as missing, while an id that
        // was never started is reported as not active.
        EXPECT_EQ(zorTrackEvent(host.handle, "e2e", "nosession", ""), ZOR_ERROR_SESSION_ID_MISSING);
        EXPECT_EQ(zorTrackEvent(host.handle, "e2e", "unknown", "session-never-started"),
                  ZOR_ERROR_SESSION_NOT_ACTIVE);
        ASSERT_EQ(zorStartSession(host.handle, alpha), ZOR_OK);
        ASSERT_EQ(zorStartSession(host.handle, beta), ZOR_OK);
        // The refused second start leaves the open session as it is, and the four alpha events
        // that follow are still accepted.
        EXPECT_EQ(zorStartSession(host.handle, alpha), ZOR_ERROR_SESSION_ALREADY_ACTIVE);
        reportEvents(host.handle, ledger, "alpha", 0, 4, alpha);
        reportEvents(host.handle, ledger, "beta", 0, 4, beta);
        ASSERT_EQ(zorStopSession(host.handle, alpha), ZOR_OK);
        EXPECT_EQ(zorTrackEvent(host.handle, "e2e", "closed", alpha), ZOR_ERROR_SESSION_NOT_ACTIVE);
        // Reported after alpha was closed, to show that ending one session leaves the other open.
        // The numbers go on at 4 to keep the tokens unique.
        reportEvents(host.handle, ledger, "beta", 4, 2, beta);
        // The stop closes beta and the application session.
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    // Every uploaded event in the order the server received them; a user
    // session's start names it in its fields (its own session is the
    // application session), its stop and events carry it as their session.
    std::vector<ZORTest::UploadEvent> events;
    // Appending upload after upload gives one list for the whole run, so positions can be compared
    // even if a session is spread over several uploads.
    for (const Record& upload : ofType(server->records(), "upload"))
        events.insert(events.end(), upload.uploadEvents.begin(), upload.uploadEvents.end());
    for (const ZORTest::UploadEvent& event : events) {
        for (const std::string& token : tokensOfLine(event.line)) {
            // The expected session is read from the token itself: ev-alpha-0002 contains
            // "-alpha-", ev-beta-0002 does not. The tags given to reportEvents above must
            // therefore keep matching the sessions they were reported in.
            const bool inAlpha = token.find("-alpha-") != std::string::npos;
            EXPECT_EQ(event.session, inAlpha ? alpha : beta) << token;
        }
    }
    // The std::string copy makes the comparisons below compare text; the list itself holds only
    // char pointers.
    for (const std::string session : {alpha, beta}) {
        // -1 stands for "not seen" and makes the checks below fail by themselves. With a start at
        // 1 and no events, 1 < -1 is false; with events but no stop, lastEvent < -1 is false.
        long start = -1, firstEvent = -1, lastEvent = -1, stop = -1;
        for (size_t i = 0; i < events.size(); ++i) {
            const ZORTest::UploadEvent& event = events[i];
            const bool names =
                std::find(event.fields.begin(), event.fields.end(), session) != event.fields.end();
            // Start and stop are picked out before the general case, because a stop also carries
            // the session's id and would otherwise be taken for its last event.
            if (event.code == "0012" && names)
                start = static_cast<long>(i);
            else if (event.code == "0013" && event.session == session)
                stop = static_cast<long>(i);
            else if (event.session == session) {
                if (firstEvent < 0)
                    firstEvent = static_cast<long>(i);
                lastEvent = static_cast<long>(i);
            }
        }
        EXPECT_GE(start, 0) << session;
        EXPECT_LT(start, firstEvent) << session;
        EXPECT_LT(lastEvent, stop) << session;
    }
    const Ledger::Counts c = settle(ledger);
    EXPECT_EQ(c.reported, 10u);
    EXPECT_EQ(c.uploaded, 10u);
    // Both counts are unsigned, so the sum is 0 only if each of them is.
    EXPECT_EQ(c.lost + c.duplicated, 0u);
}

// ---- opt-out ---------------------------------------------------------------------

TEST_F(EndToEndTest, AnOptedOutUserSendsOnlyFingerprintsAndInstructionsAndNoEvents) {
    // Compared as a whole vector, so an additional section or a different order fails as well.
    const std::vector<std::string> optedOutSections = {"****REQUESTINFO", "****FINGERPRINTS",
                                                       "****INSTRUCTIONS"};
    {
        Instance host;
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(zorSetProductData(host.handle, "Pro", "en", "2.1", "77"), ZOR_OK);
        ASSERT_EQ(zorOptOut(host.handle), ZOR_OK);
        EXPECT_EQ(host.state(), ZOR_STATE_OPTED_OUT);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        // An opted-out instance never reaches the running state, so the test waits for the request
        // at the server instead.
        const std::vector<Record> regs = awaitRecords(*server, "newreg", 1);
        ASSERT_EQ(regs.size(), 1u);
        EXPECT_EQ(sectionsOf(regs[0]), optedOutSections);
        EXPECT_EQ(regs[0].field("OPTOUT"), "1");
        EXPECT_EQ(regs[0].field("SENDHAILNOTE"), "0");
        // The server has its record before the client has handled the reply, so the id is polled
        // for. rfind with position 0 tests for the prefix.
        ASSERT_TRUE(waitUntil([&] { return clientIdOf(host.handle).rfind("ZC", 0) == 0; }));
        EXPECT_EQ(host.state(), ZOR_STATE_OPTED_OUT);
        EXPECT_EQ(zorTrackEvent(host.handle, "e2e", "ev-optout-0", ""), ZOR_ERROR_OPTED_OUT);
        EXPECT_EQ(zorSync(host.handle, false), ZOR_ERROR_OPTED_OUT);
        long long took = 0;
        ASSERT_EQ(host.stop(10, &took), ZOR_OK);
        EXPECT_LT(took, 3000);
    }
    // After registering, an opted-out instance has no workers: nothing else
    // went out.
    std::vector<Record> records = server->records();
    // All records are counted, whatever their type, so a stray sync or ping would fail too.
    EXPECT_EQ(records.size(), 1u);

    // Registered now, an opted-out instance syncs in its initial phase with
    // the opt-out sections only and uploads nothing.
    server->reset();
    {
        Instance host;
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        // The opt-out of the run before does not show in the state here; the host opts out again,
        // and does so before the start so that the first sync is already limited.
        ASSERT_EQ(host.state(), ZOR_STATE_CONFIGURED);
        ASSERT_EQ(zorOptOut(host.handle), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        const std::vector<Record> syncs = awaitRecords(*server, "sync", 1);
        ASSERT_EQ(syncs.size(), 1u);
        EXPECT_EQ(sectionsOf(syncs[0]), optedOutSections);
        EXPECT_EQ(syncs[0].field("OPTOUT"), "1");
        EXPECT_EQ(host.state(), ZOR_STATE_OPTED_OUT);
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    records = server->records();
    // An upload without events would pass; only events are ruled out.
    for (const Record& upload : ofType(records, "upload"))
        EXPECT_TRUE(upload.uploadEvents.empty());
    EXPECT_TRUE(ofType(records, "newreg").empty());
}

// ---- back-off and DISABLED from the server ------------------------------------------

TEST_F(EndToEndTest, ABackOffRefusesOperationsDeletesTheFinishedFilesUnsentAndPings) {
    Ledger ledger;
    {
        Instance host;
        registerFresh(host, server->plainAddress());
        reportEvents(host.handle, ledger, "before", 0, 3);
        server->script(R"({"type": "sync", "reply": {"instruction": "NOLOG",
                           "config": {"BACKOFF": "1"}}})");
        // ZOR_OK comes back before the server's reply has taken effect, hence the wait for the
        // state on the next line.
        ASSERT_EQ(zorSync(host.handle, false), ZOR_OK);
        ASSERT_TRUE(host.waitForState(ZOR_STATE_BACKOFF));
        EXPECT_EQ(zorTrackEvent(host.handle, "e2e", "ev-backoff-0", ""), ZOR_ERROR_BACKOFF);
        EXPECT_EQ(zorSync(host.handle, false), ZOR_ERROR_BACKOFF);
        EXPECT_EQ(zorSetProductData(host.handle, "a", "b", "c", "d"), ZOR_ERROR_BACKOFF);
        // Unlike the calls above, setting the proxy is still accepted during a back-off.
        EXPECT_EQ(zorSetProxy(host.handle, "", 0, "", ""), ZOR_OK);
        const size_t before = server->records().size();
        long long took = 0;
        ASSERT_EQ(host.stop(10, &took), ZOR_OK);
        EXPECT_LT(took, 3000);
        // No final sync during a back-off; the events went to a finished file.
        EXPECT_EQ(server->records().size(), before);
        EXPECT_EQ(dir.tokensOnDisk().size(), 3u);
    }
    // The next start in the back-off: its sync worker deletes the finished
    // files unsent and pings, since it never synced; the ping's reply ends
    // the back-off.
    server->script(R"({"type": "ping", "reply": {"config": {"BACKOFF": "0"}}})");
    {
        Instance host;
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        // The back-off was saved with the configuration. Configuring and starting still succeed in
        // it, in contrast to DISABLED, which refuses both.
        EXPECT_EQ(host.state(), ZOR_STATE_BACKOFF);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        const std::vector<Record> pings = awaitRecords(*server, "ping", 1);
        ASSERT_EQ(pings.size(), 1u);
        EXPECT_FALSE(pings[0].field("V5FINGERPRINT").empty());
        // Checked before new events are reported, because those would put tokens on disk again and
        // the directory might never be seen empty.
        EXPECT_TRUE(waitUntil([&] { return dir.tokensOnDisk().empty(); }));
        // The ping's reply alone brings the instance back to running, without another start.
        ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
        reportEvents(host.handle, ledger, "after", 0, 3);
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    const std::vector<Record> records = server->records();
    // The manual sync that brought the back-off, and the final sync after it.
    EXPECT_EQ(ofType(records, "sync").size(), 2u);
    ledger.addUploads(records);
    // Single tokens are checked instead of settling the ledger: the three "before" events were
    // deleted unsent on purpose and would count as lost.
    EXPECT_EQ(ledger.timesUploaded("ev-before-0000"), 0);
    EXPECT_EQ(ledger.timesUploaded("ev-after-0000"), 1);
    EXPECT_TRUE(dir.tokensOnDisk().empty());
}

TEST_F(EndToEndTest, DisabledByTheServerRefusesEverythingAndSurvivesARestart) {
    {
        Instance host;
        registerFresh(host, server->plainAddress());
        server->script(R"({"type": "sync", "reply": {"instruction": "NOLOG",
                           "config": {"DISABLED": "1"}}})");
        ASSERT_EQ(zorSync(host.handle, false), ZOR_OK);
        ASSERT_TRUE(host.waitForState(ZOR_STATE_DISABLED));
        EXPECT_EQ(zorTrackEvent(host.handle, "e2e", "ev-disabled-0", ""), ZOR_ERROR_DISABLED);
        EXPECT_EQ(zorSync(host.handle, false), ZOR_ERROR_DISABLED);
        EXPECT_EQ(zorTestConnection(host.handle), ZOR_ERROR_DISABLED);
        long long took = 0;
        // Stopping is still allowed when everything else is refused, so a host can shut down in
        // the usual way.
        EXPECT_EQ(host.stop(10, &took), ZOR_OK);
        EXPECT_LT(took, 3000);
    }
    const size_t seen = server->records().size();
    {
        Instance host;
        // The refusal comes from the state saved in the directory, already at configuring; the
        // final count shows that the server was not asked again.
        EXPECT_EQ(host.configure(dir, server->plainAddress()), ZOR_ERROR_DISABLED);
        EXPECT_EQ(host.state(), ZOR_STATE_DISABLED);
        EXPECT_EQ(zorStartSDK(host.handle), ZOR_ERROR_DISABLED);
    }
    EXPECT_EQ(server->records().size(), seen);
}

// ---- protocols 2 and 3 ------------------------------------------------------------

TEST_F(EndToEndTest, Protocol2FallsBackToEncryptedPlainHttpWhereTlsFails) {
    // The TLS pass goes to the plain port and fails its handshake every time.
    Ledger ledger;
    {
        Instance host;
        registerFresh(host, server->plainAddress(), 2);
        reportEvents(host.handle, ledger, "p2", 0, 5);
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    const std::vector<Record> records = server->records();
    std::vector<std::string> types;
    for (const Record& record : records) {
        if (record.type.empty())
            continue;  // a TLS handshake that reached the plain port
        types.push_back(record.type);
        // The transport gives no protection on this path, so each body has to be encrypted itself.
        EXPECT_FALSE(record.tls) << record.type;
        EXPECT_TRUE(record.encrypted) << record.type;
        EXPECT_EQ(record.contentType, "application/octet-stream") << record.type;
    }
    // Comparing the whole list checks order and number at once. There is no manual sync, so the
    // sync and its upload come from the stop.
    EXPECT_EQ(types, (std::vector<std::string>{"newreg", "sync", "upload"}));
    const Ledger::Counts c = settle(ledger);
    EXPECT_EQ(c.uploaded, 5u);
    EXPECT_EQ(c.lost + c.duplicated, 0u);
}

TEST_F(EndToEndTest, Protocol2StaysWithTlsWhenTheServerSpeaksIt) {
    if (!server->hasTls())
        GTEST_SKIP() << "no test CA (ZOR_TEST_TLS_DIR)";
    Ledger ledger;
    {
        Instance host;
        // Same protocol as in the test before; only the address differs, so the outcome depends on
        // what the server can speak.
        registerFresh(host, server->tlsAddress(), 2);
        reportEvents(host.handle, ledger, "p2tls", 0, 5);
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    std::vector<std::string> types;
    for (const Record& record : server->records()) {
        // Records without a type are not skipped here: a failed handshake would show up as an
        // extra entry and break the comparison below.
        types.push_back(record.type);
        EXPECT_TRUE(record.tls) << record.type;
        // Once TLS carries the request, the body is not encrypted a second time.
        EXPECT_FALSE(record.encrypted) << record.type;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"newreg", "sync", "upload"}));
    const Ledger::Counts c = settle(ledger);
    EXPECT_EQ(c.uploaded, 5u);
    EXPECT_EQ(c.lost + c.duplicated, 0u);
}

TEST_F(EndToEndTest, Protocol3SpeaksOnlyTlsAndSendsTheBodiesInTheClear) {
    if (!server->hasTls())
        GTEST_SKIP() << "no test CA (ZOR_TEST_TLS_DIR)";
    Ledger ledger;
    {
        Instance host;
        registerFresh(host, server->tlsAddress(), 3);
        reportEvents(host.handle, ledger, "p3", 0, 5);
        ASSERT_EQ(zorTestConnection(host.handle), ZOR_OK);
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    const std::vector<Record> records = server->records();
    std::vector<std::string> types;
    for (const Record& record : records) {
        types.push_back(record.type);
        EXPECT_TRUE(record.tls) << record.type;
        EXPECT_FALSE(record.encrypted) << record.type;
        EXPECT_TRUE(record.digestOk) << record.type;
    }
    // The connection test stands before the sync because it is called while the instance runs, and
    // the sync comes only with the stop.
    EXPECT_EQ(types, (std::vector<std::string>{"newreg", "testconn", "sync", "upload"}));
    const Ledger::Counts c = settle(ledger);
    EXPECT_EQ(c.uploaded, 5u);
    EXPECT_EQ(c.lost + c.duplicated, 0u);
}

// ---- a proxy in the way -------------------------------------------------------------

TEST_F(EndToEndTest, EveryRequestAndTheUploadGoThroughTheNamedProxy) {
    ZORTest::TinyProxy proxy("", "", static_cast<std::uint16_t>(server->tlsPort()));
    ASSERT_TRUE(proxy.started()) << proxy.error();
    // WinHTTP passes a request to a named proxy only when the target's host
    // text differs from the proxy's (127.0.0.1): the server is "localhost".
    const std::string address = "localhost:" + std::to_string(server->plainPort());
    // The upload goes to the address named in the sync reply, so that one has to say "localhost"
    // too. With port 8080 the reply would name localhost:8080/upload.
    server->defaults(R"({"type": "sync", "reply": {"url": ")" + address + R"(/upload"}})");
    Ledger ledger;
    {
        Instance host;
        ASSERT_EQ(host.configure(dir, address), ZOR_OK);
        // The proxy has to be set between configuring and starting, because the registration is
        // already expected to pass through it. That is why registerFresh, which starts at once, is
        // not used here.
        ASSERT_EQ(zorSetProxy(host.handle, "127.0.0.1", proxy.port(), "", ""), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
        reportEvents(host.handle, ledger, "proxy", 0, 5);
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    const std::vector<Record> records = server->records();
    std::vector<std::string> types;
    for (const Record& record : records) {
        types.push_back(record.type);
        // A proxy adds the Via header to what it forwards, so its presence in each record shows
        // that no request went directly to the server.
        EXPECT_EQ(record.headers.count("Via"), 1u) << record.type;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"newreg", "sync", "upload"}));
    // A lower bound only: one for each of the three requests, with room for more connections.
    EXPECT_GE(proxy.requestCount(), 3);
    const Ledger::Counts c = settle(ledger);
    EXPECT_EQ(c.uploaded, 5u);
    EXPECT_EQ(c.lost + c.duplicated, 0u);
}

TEST_F(EndToEndTest, TlsRequestsTunnelThroughTheNamedProxy) {
    if (!server->hasTls())
        GTEST_SKIP() << "no test CA (ZOR_TEST_TLS_DIR)";
    ZORTest::TinyProxy proxy("", "", static_cast<std::uint16_t>(server->tlsPort()));
    ASSERT_TRUE(proxy.started()) << proxy.error();
    Ledger ledger;
    {
        Instance host;
        ASSERT_EQ(host.configure(dir, server->tlsAddress(), 3), ZOR_OK);
        ASSERT_EQ(zorSetProxy(host.handle, "127.0.0.1", proxy.port(), "", ""), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
        reportEvents(host.handle, ledger, "tunnel", 0, 5);
        ASSERT_EQ(host.stop(10), ZOR_OK);
    }
    std::vector<std::string> types;
    for (const Record& record : server->records()) {
        types.push_back(record.type);
        // Inside a tunnel the proxy only passes on encrypted bytes and cannot add a Via header, so
        // the way through it is shown by its own request count below.
        EXPECT_TRUE(record.tls) << record.type;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"newreg", "sync", "upload"}));
    // One tunnel (CONNECT) per request.
    EXPECT_GE(proxy.requestCount(), 3);
    const Ledger::Counts c = settle(ledger);
    EXPECT_EQ(c.uploaded, 5u);
    EXPECT_EQ(c.lost + c.duplicated, 0u);
}

}  // namespace
