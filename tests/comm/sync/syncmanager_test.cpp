// The sync worker of a running instance against the collection server: what
// each instruction does to the files on disk, when the worker syncs (initial
// phase, manual requests, the final sync of a stop), the back-off with its
// deletions and pings, and an opted-out instance.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ZORFileUtil.h"
#include "support/ZORTestClock.h"
#include "sync_support.h"

using namespace zortest;
using ZORTest::Record;

namespace {

// A clock that runs with the system's, shifted forward by g_offsetSeconds.
std::atomic<std::uint32_t> g_offsetSeconds{0};
// Installed as the SDK's clock, so the offset is atomic: the test stores it while the instance's
// threads may be reading the time. An offset of 61 makes each later reading 61 seconds later,
// while Sleep and steady_clock keep real time.
ZORTimeSpecVO shiftedClock() {
    return ZORTest::systemTime() + ZORTimeSpecVO(g_offsetSeconds.load(), 0);
}

// The tests script the server before they call start, because the worker's first run syncs at
// once. They then place files or events, ask for a sync or move the clock, wait for the run to
// end, and compare the directory and the server's records with what they expect. Sync counts are
// running totals for the server, so a test's first manual sync is usually number 2.
class SyncManagerTest : public SyncInstanceTest {
protected:
    void SetUp() override {
        // The offset is global and outlives a test; without the reset the shift left by the test
        // before would still be in force.
        g_offsetSeconds.store(0);
        ZORTimeSpecVO::setClockForTesting(&shiftedClock);
    }

    // Writes a log file of this client and product; stale ones are aged past
    // the stale age of live files.
    std::string seed(const std::string& name, const std::string& text, bool stale = false) {
        // EXPECT, because a fatal assertion cannot stand in a function that returns a value.
        EXPECT_TRUE(ZORFileUtil::writeFile(pathOf(name), text, false));
        if (stale) {
            // The age is set against the real system time, so it does not depend on the shifted
            // clock.
            EXPECT_TRUE(ageFile(pathOf(name), 1000));
        }
        return name;
    }

    // This instance's live file holding the line with the marker, or "".
    std::string liveFileWith(const std::string& marker) const {
        // The directory is read afresh on each call, so the method can be polled while the log
        // writer is still at work.
        for (const auto& file : logFiles()) {
            // rfind with position 0 tests for a prefix. The name must carry this product, client
            // and application, and .logtmp leaves out the finished .log files.
            if (file.first.rfind(logPrefix() + kAppName + "_", 0) != 0 ||
                file.first.find(".logtmp") == std::string::npos)
                continue;
            for (const std::string& line : file.second)
                if (line.find(marker) != std::string::npos)
                    return file.first;
        }
        // An empty result means not yet written; the callers wait until it changes.
        return std::string();
    }

    // Looks once and does not wait, unlike awaitRecords, so it also serves to show that nothing
    // more has come.
    static size_t count(ZORTest::CollectionServer& server, const std::string& type) {
        return ofType(server.records(), type).size();
    }
};

TEST_F(SyncManagerTest, EachInstructionDoesItsWorkOnTheFiles) {
    // NOLOG makes the first sync leave the files alone, and awaitSync lets it end before any file
    // is seeded.
    server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
    start(quietSettings());
    awaitSync(1);
    // A file of another product and a live file of another application that is not stale. No
    // instruction may touch them, so they are written once and checked in every round.
    const std::string foreign =
        seed(otherProductLogPrefix() + "TestApp_SEEDFOREIGN01.log", "foreign\n");
    const std::string fresh = seed(logPrefix() + "OtherApp_SEEDFRESH0001.logtmp", "fresh\n");

    struct Case {
        const char* instruction;
        bool finishedGo;  // the finished and the stale files (any client id) are deleted
        bool liveGoes;    // this instance's live file is closed, sent and deleted
    };
    // PURGELOG deletes the finished and stale files without sending them and keeps the live file;
    // UPLOAD sends all of them and then deletes them.
    const Case cases[] = {
        {"NOLOG", false, false}, {"PURGELOG", true, false}, {"UPLOAD", true, true}};
    size_t syncs = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instruction);
        // The instruction is part of each name and text, so no round can mistake a file or marker
        // of another for its own.
        const std::string tag = c.instruction;
        const std::string finished =
            seed(logPrefix() + "TestApp_F" + tag + ".log", "f " + tag + "\n");
        const std::string stale =
            seed(logPrefix() + "DeadApp_S" + tag + ".logtmp", "s " + tag + "\n", true);
        // Another client id with the same product: it shares the fate of the finished files.
        const std::string earlier =
            seed(logPrefix("EARLIER") + "TestApp_E" + tag + ".log", "e " + tag + "\n");
        ASSERT_EQ(zorTrackEvent(handle, "sync", ("marker-" + tag).c_str(), ""), ZOR_OK);
        // The event reaches the disk only when the log writer next runs, and the live file's name
        // is known only from the line it holds.
        ASSERT_TRUE(waitUntil([&] { return !liveFileWith("marker-" + tag).empty(); }));
        const std::string live = liveFileWith("marker-" + tag);
        // Taken before the sync, because the contents of deleted files are needed for the
        // comparison with the upload.
        const auto before = logFiles();
        const size_t uploads = count(server, "upload");

        server.script(std::string(R"({"type": "sync", "reply": {"instruction": ")") +
                      c.instruction + "\"}}");
        ASSERT_EQ(zorSync(handle, false), ZOR_OK);
        // The count includes the first sync, so the three rounds wait for numbers 2, 3 and 4. The
        // run has ended when this returns, and with it the work on the files.
        awaitSync(++syncs);

        const auto after = logFiles();
        EXPECT_EQ(after.count(finished) == 0, c.finishedGo);
        EXPECT_EQ(after.count(stale) == 0, c.finishedGo);
        EXPECT_EQ(after.count(earlier) == 0, c.finishedGo);
        EXPECT_EQ(after.count(live) == 0, c.liveGoes);
        if (!c.liveGoes) {
            // A live file that stays must also keep its lines unchanged.
            EXPECT_EQ(after.at(live), before.at(live));
        }
        EXPECT_EQ(after.count(fresh), 1u);
        EXPECT_EQ(after.count(foreign), 1u);
        // The time-out of 0 makes this a single look. That is enough since the run is over, and
        // asking for one more than before merely returns what is there.
        const std::vector<Record> sent = awaitRecords(server, "upload", uploads + 1, 0);
        ASSERT_EQ(sent.size(), uploads + (c.liveGoes ? 1 : 0));
        if (c.liveGoes) {
            // One upload carries all four files. Their order in it is not fixed by the test, so
            // both sides are sorted, and empty lines are left out of both.
            std::vector<std::vector<std::string>> expected = {before.at(finished), before.at(stale),
                                                              before.at(earlier), before.at(live)};
            std::vector<std::vector<std::string>> got;
            for (const auto& lines : sent.back().uploadFiles)
                got.push_back(nonEmpty(lines));
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, expected);
        }
    }
}

// The handler may run on another thread than the test that polls the list, so both take the lock.
struct ShownNote {
    std::mutex lock;
    std::vector<std::string> shown;
};

void recordNote(void* context, const char* width, const char* height, int position,
                const char* content) {
    ShownNote* note = static_cast<ShownNote*>(context);
    std::lock_guard<std::mutex> guard(note->lock);
    note->shown.push_back(std::string(width) + "x" + height + "@" + std::to_string(position) + " " +
                          content);
}

TEST_F(SyncManagerTest, AnAutomaticSyncAsksForAMessageAndTheHandlerGetsTheOneItsReplyCarries) {
    ShownNote note;
    askOnAutoSync = true;
    noteHandler = &recordNote;
    noteContext = &note;
    // Scripted before start, because the sync meant here is the automatic one of the worker's
    // first run.
    server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG",
        "hailnote": {"DIMENSIONS": "300x200", "SCREENPOSITION": "5",
                     "MESSAGECONTENT": "https://notes.test/offer"}}})");
    start(quietSettings());
    awaitSync(1);
    EXPECT_EQ(ofType(server.records(), "sync")[0].field("SENDHAILNOTE"), "1");
    // The end of the sync run is not taken as proof that the handler has been called, so the test
    // polls for it.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(note.lock);
        return !note.shown.empty();
    }));
    std::lock_guard<std::mutex> guard(note.lock);
    EXPECT_EQ(note.shown, (std::vector<std::string>{"300x200@5 https://notes.test/offer"}));
}

TEST_F(SyncManagerTest, OverTlsTheSyncAndTheUploadGoInTheClearToTheReplysAddress) {
    // Without a certificate the server has no TLS address for start to use.
    if (!server.hasTls())
        GTEST_SKIP() << "no test CA (ZOR_TEST_TLS_DIR)";
    // Makes start choose the TLS address and pass an empty message key.
    protocol = 3;
    server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
    start(quietSettings());
    awaitSync(1);
    ASSERT_EQ(zorTrackEvent(handle, "sync", "over-tls", ""), ZOR_OK);
    // No script is set for this sync; the test relies on the server's default answer leading to an
    // upload.
    ASSERT_EQ(zorSync(handle, false), ZOR_OK);
    awaitSync(2);
    const std::vector<Record> records = server.records();
    const std::vector<Record> syncs = ofType(records, "sync");
    const std::vector<Record> uploads = ofType(records, "upload");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(syncs.back().tls);
    // With protocol 3 the TLS connection does the encrypting and the body itself goes as it is.
    EXPECT_FALSE(syncs.back().encrypted);
    EXPECT_EQ(syncs.back().contentType, "text/plain");
    EXPECT_TRUE(uploads[0].tls);
    EXPECT_FALSE(uploads[0].encrypted);
    EXPECT_EQ(uploads[0].contentType, "application/octet-stream");
    EXPECT_TRUE(uploads[0].digestOk);
    bool found = false;
    // The upload may hold other events as well, so each field of each event is searched.
    for (const auto& event : uploads[0].uploadEvents)
        found = found || std::find(event.fields.begin(), event.fields.end(), "over-tls") !=
                             event.fields.end();
    EXPECT_TRUE(found);
}

TEST_F(SyncManagerTest, AFileThatCannotBeReadSurvivesTheUploadOfTheOthers) {
    server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
    start(quietSettings());
    awaitSync(1);
    const std::string readable = seed(logPrefix() + "TestApp_READABLE0001.log", "readable\n");
    const std::string held = seed(logPrefix() + "TestApp_HELD00000001.log", "held\n");
    // Share mode 0 refuses any other open of the file as long as this handle is open, so the
    // worker can neither read nor delete it.
    HANDLE file = ::CreateFileA(pathOf(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(zorSync(handle, false), ZOR_OK);
    // The handle is kept until the run has ended, so that the file is out of reach for the whole
    // of it.
    awaitSync(2);
    ::CloseHandle(file);
    EXPECT_EQ(awaitRecords(server, "upload", 1).size(), 1u);
    EXPECT_FALSE(ZORFileUtil::isFile(pathOf(readable)));
    EXPECT_EQ(ZORFileUtil::readFile(pathOf(held)), "held\n");
}

TEST_F(SyncManagerTest, AFailedFirstSyncIsRetriedAtTheSecondRunAfterItThenEveryRunSyncs) {
    // Every run is due: the runs that send show the initial phase's spacing.
    const unsigned periodMs = 400;
    // The count of -1 keeps the fault in force for every sync and not just for the next one.
    server.script(R"({"type": "sync", "fault": "http500", "count": -1})");
    Settings settings = highLimits();
    settings.push_back({"AUTOSYNCTIMETHRESHOLD", "0"});
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    start(settings, ZORTimeSpecVO(0, periodMs * 1000));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (arrivals.size() < 4 && std::chrono::steady_clock::now() < end) {
        const size_t seen = count(server, "sync");
        // Arrival times are those at which the test sees the requests, about every 10 ms. Two
        // requests seen in the same look get the same time.
        while (arrivals.size() < seen)
            arrivals.push_back(std::chrono::steady_clock::now());
        ::Sleep(10);
    }
    // Fatal, because gapMs reads all four entries; its index starts at 1, as it looks at the entry
    // before.
    ASSERT_EQ(arrivals.size(), 4u);
    auto gapMs = [&](size_t i) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[i] - arrivals[i - 1])
            .count();
    };
    // Runs 1 and 3 sync in the initial phase, then every run.
    EXPECT_GT(gapMs(1), periodMs * 3 / 2);
    EXPECT_LT(gapMs(2), periodMs * 3 / 2);
    EXPECT_LT(gapMs(3), periodMs * 3 / 2);
}

TEST_F(SyncManagerTest, TheSecondDueRunOfTheInitialPhaseStampsNothing) {
    const unsigned periodMs = 150;
    server.script(R"({"type": "sync", "fault": "http500", "count": -1})");
    Settings settings = highLimits();
    // One minute, so a run becomes due when the clock is shifted by 61 seconds.
    settings.push_back({"AUTOSYNCTIMETHRESHOLD", "1"});
    start(settings, ZORTimeSpecVO(0, periodMs * 1000));
    // The first run syncs (a configuration from a file has never synced).
    ASSERT_EQ(awaitRecords(server, "sync", 1).size(), 1u);
    ::Sleep(periodMs * 3);
    // Three periods of 150 ms passed without a run being due, so only the first request is there.
    EXPECT_EQ(count(server, "sync"), 1u);
    // A minute later: the first due run sends nothing and stamps nothing,
    // so the run after it is due too and sends.
    g_offsetSeconds.store(61);
    // The wait lasts 1500 ms at most. Had the skipped run stamped the time, the next would be due
    // only a minute later by the shifted clock, and the count would stay at 1.
    EXPECT_EQ(awaitRecords(server, "sync", 2, periodMs * 10).size(), 2u);
    ::Sleep(periodMs * 3);
    // The run that did send has stamped the time, so those after it are not due.
    EXPECT_EQ(count(server, "sync"), 2u);
    // The phase is over: the next due run sends.
    g_offsetSeconds.store(122);
    // 122 is 61 seconds past the previous shift, so the threshold of a minute has passed once
    // more.
    EXPECT_EQ(awaitRecords(server, "sync", 3, periodMs * 10).size(), 3u);
}

TEST_F(SyncManagerTest, AManualSyncIsRefusedWhileOneRunsAndUntilItsThresholdHasPassed) {
    // The late answer keeps the first sync under way long enough for the manual request to meet
    // it.
    server.script(R"({"type": "sync", "fault": "delay", "seconds": 1.5,
                      "reply": {"instruction": "NOLOG"}})");
    Settings settings = highLimits();
    settings.push_back({"AUTOSYNCTIMETHRESHOLD", "60"});
    settings.push_back({"MANUALSYNCTIMETHRESHOLD", "1"});
    start(settings);
    // The first run syncs at once; the server answers it late.
    ZORSyncManager* sync = SyncAccess::syncManager(handle);
    // Without this wait the manual request could come before the worker's first run has begun.
    ASSERT_TRUE(waitUntil([&] { return sync->isInProgress(); }));
    EXPECT_EQ(zorSync(handle, false), ZOR_ERROR_SYNC_IN_PROGRESS);
    ASSERT_EQ(awaitRecords(server, "sync", 1).size(), 1u);
    awaitIdle();
    // Only the automatic sync has run so far, so the manual threshold counts from that one too.
    EXPECT_EQ(zorSync(handle, false), ZOR_ERROR_TOO_SOON);
    g_offsetSeconds.store(61);
    server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
    EXPECT_EQ(zorSync(handle, false), ZOR_OK);
    awaitSync(2);
    EXPECT_EQ(zorSync(handle, false), ZOR_ERROR_TOO_SOON);
    ::Sleep(300);
    // A refused request is dropped and not kept for later: after another 300 ms there are still
    // just two.
    EXPECT_EQ(count(server, "sync"), 2u);
}

TEST_F(SyncManagerTest, TheFinalSyncUploadsTheSessionsEventsAndLeavesNoFile) {
    server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
    start(quietSettings());
    awaitSync(1);
    for (const char* name : {"last-1", "last-2"})
        ASSERT_EQ(zorTrackEvent(handle, "sync", name, ""), ZOR_OK);
    // The stop runs the final sync, allowed up to 10 seconds here, and the server's default answer
    // leads to the upload.
    EXPECT_EQ(zorStopSDK(handle, 10), ZOR_OK);
    destroy();

    std::vector<std::string> types, names;
    // Events are gathered over all uploads, so it does not matter how they are divided among them.
    for (const Record& upload : ofType(server.records(), "upload"))
        for (const auto& event : upload.uploadEvents) {
            types.push_back(event.code);
            names.insert(names.end(), event.fields.begin(), event.fields.end());
        }
    EXPECT_NE(std::find(names.begin(), names.end(), "last-1"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "last-2"), names.end());
    // The application session's stop, queued by the stop itself, went too.
    EXPECT_NE(std::find(types.begin(), types.end(), "0002"), types.end());
    for (const auto& file : logFiles())
        EXPECT_NE(file.first.rfind(logPrefix(), 0), 0u) << file.first;
}

TEST_F(SyncManagerTest, TheStopTimeOutBoundsTheFinalSyncAgainstAHangingServer) {
    server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
    start(quietSettings());
    awaitSync(1);
    ASSERT_EQ(zorTrackEvent(handle, "sync", "kept", ""), ZOR_OK);
    // Set only now, so that it meets the final sync and not the first.
    server.script(R"({"type": "sync", "fault": "hang", "seconds": 4})");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(zorStopSDK(handle, 1), ZOR_OK);
    const auto elapsed = std::chrono::steady_clock::now() - begin;
    // The bound lies between the stop's time-out of 1 second and the server's silence of 4, so
    // passing it shows that the stop did not wait for the server.
    EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
    EXPECT_EQ(zorGetState(handle), ZOR_STATE_STOPPED);
    // The final sync had reached the server; its events stay on disk.
    EXPECT_EQ(count(server, "sync"), 2u);
    destroy();
    bool kept = false;
    for (const auto& file : logFiles())
        for (const std::string& line : file.second)
            kept = kept || line.find("kept") != std::string::npos;
    EXPECT_TRUE(kept);
    // No reply came, so there was no instruction to upload.
    EXPECT_EQ(count(server, "upload"), 0u);
}

TEST_F(SyncManagerTest, ABackOffDeletesTheFinishedFilesUnsentAndPingsOnceADay) {
    const unsigned periodMs = 100;
    Settings settings = quietSettings();
    settings.push_back({"BACKOFF", "2"});
    start(settings, ZORTimeSpecVO(0, periodMs * 1000));
    // Seeded after the start, so the first run may already be over; whichever run finds the files
    // deletes them.
    const std::string finished = seed(logPrefix() + "TestApp_BACKOFF00001.log", "finished\n");
    const std::string stale = seed(logPrefix() + "DeadApp_BACKOFF00002.logtmp", "stale\n", true);
    const std::string fresh = seed(logPrefix() + "OtherApp_BACKOFF0003.logtmp", "fresh\n");
    EXPECT_TRUE(waitUntil([&] { return !ZORFileUtil::isFile(pathOf(finished)); }));
    EXPECT_TRUE(waitUntil([&] { return !ZORFileUtil::isFile(pathOf(stale)); }));
    // Checked once the other two are gone, so a run has been through the directory and has left
    // the fresh file.
    EXPECT_TRUE(ZORFileUtil::isFile(pathOf(fresh)));
    // Never synced before: the first run pings, the next ones do not.
    ::Sleep(periodMs * 5);
    // Five more periods have passed, and a ping from each run would have shown up as a higher
    // count.
    EXPECT_EQ(count(server, "ping"), 1u);
    EXPECT_EQ(count(server, "sync"), 0u);
    EXPECT_EQ(count(server, "upload"), 0u);
    const std::vector<Record> pings = ofType(server.records(), "ping");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0].field("CLIENTID"), kClientId);
    // A day later (and a second) the next run pings again.
    g_offsetSeconds.store(86401);
    // A day has 86400 seconds, so the shift of 86401 is just past it.
    EXPECT_EQ(awaitRecords(server, "ping", 2).size(), 2u);
    ::Sleep(periodMs * 5);
    EXPECT_EQ(count(server, "ping"), 2u);
    EXPECT_EQ(zorStopSDK(handle, 5), ZOR_OK);
    // During a back-off the stop sends no final sync either.
    EXPECT_EQ(count(server, "sync"), 0u);
}

TEST_F(SyncManagerTest, AnOptedOutInstanceSyncsOnlyInItsInitialPhase) {
    struct Case {
        const char* name;
        const char* script;
        // The exact number of sync requests for the row, those of the stop included.
        size_t syncs;
    };
    const Case cases[] = {
        {"a first sync that succeeds ends the phase",
         R"({"type": "sync", "reply": {"instruction": "NOLOG"}, "count": -1})", 1},
        {"two failed attempts end it", R"({"type": "sync", "fault": "http500", "count": -1})", 2},
    };
    const unsigned periodMs = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by the rows; its records and its endless script must not carry over
        // into the next count.
        server.reset();
        server.script(c.script);
        Settings settings = highLimits();
        // Every run is due, so the later silence comes from the opt-out and not from the
        // threshold.
        settings.push_back({"AUTOSYNCTIMETHRESHOLD", "0"});
        start(settings, ZORTimeSpecVO(0, periodMs * 1000), 1, true);
        EXPECT_EQ(awaitRecords(server, "sync", c.syncs).size(), c.syncs);
        ::Sleep(periodMs * 6);
        // Six periods have passed since the last expected sync, room enough for an unwanted one to
        // arrive.
        const std::vector<Record> syncs = ofType(server.records(), "sync");
        EXPECT_EQ(syncs.size(), c.syncs);
        for (const Record& sync : syncs) {
            EXPECT_EQ(sync.field("OPTOUT"), "1");
            EXPECT_EQ(sync.field("SENDHAILNOTE"), "0");
        }
        EXPECT_EQ(zorStopSDK(handle, 5), ZOR_OK);
        // The count is taken again after the stop: an opted-out instance sends no final sync.
        EXPECT_EQ(count(server, "sync"), c.syncs);
        // start puts a new instance into handle without releasing the old one, so each round has
        // to end with this.
        destroy();
    }
}

}  // namespace
