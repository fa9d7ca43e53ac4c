// The sync request and the log upload against the collection server: what
// each instruction of the reply hands over, what the upload carries, and the
// replies that make the sync fail. The requests are sent here on the test's
// thread, into an instance whose own worker has finished its first sync and
// stays idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "comm/messages/ZORSyncRequest.h"
#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZORLogWriter.h"
#include "foundation/ZORFileUtil.h"
#include "sync_support.h"

using namespace zortest;
using ZORTest::Record;

namespace {

typedef std::vector<std::vector<std::string>> FileLines;

class SyncRequestTest : public SyncInstanceTest {
protected:
    void SetUp() override {
        // The instance's own first sync keeps the files; later syncs get the
        // server's default reply, an upload, unless a test scripts another.
        server.script(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
        start(quietSettings());
        awaitSync(1);
        // Files the listing must hand over: a finished file and a live file
        // that nobody has written for longer than the stale age.
        finished = logPrefix() + "TestApp_SEEDFINISHED1.log";
        stale = logPrefix() + "OldApp_SEEDSTALE00001.logtmp";
        // A finished file written under an earlier client id goes too.
        earlier = logPrefix("EARLIERCLIENT") + "TestApp_SEEDEARLIER01.log";
        // Files it must leave alone: the live file of another running
        // application, and a finished file of another product.
        fresh = logPrefix() + "OtherApp_SEEDFRESH0001.logtmp";
        foreign = otherProductLogPrefix() + "TestApp_SEEDFOREIGN01.log";
        ASSERT_TRUE(ZORFileUtil::writeFile(pathOf(finished), "finished 1\nfinished 2\n", false));
        ASSERT_TRUE(ZORFileUtil::writeFile(pathOf(stale), "stale 1\n", false));
        ASSERT_TRUE(ageFile(pathOf(stale), 1000));
        ASSERT_TRUE(ZORFileUtil::writeFile(pathOf(fresh), "fresh 1\n", false));
        ASSERT_TRUE(ZORFileUtil::writeFile(pathOf(foreign), "foreign 1\n", false));
        ASSERT_TRUE(ZORFileUtil::writeFile(pathOf(earlier), "earlier 1\n", false));
        // Events of this instance in its live file.
        for (const char* name : {"ev-1", "ev-2", "ev-3"})
            ASSERT_EQ(zorTrackEvent(handle, "sync", name, ""), ZOR_OK);
        ASSERT_TRUE(waitUntil([&] { return !ownLiveFile().empty(); }));
    }

    // The live file of this instance that holds the events, "" when none.
    std::string ownLiveFile() const {
        for (const auto& file : logFiles())
            if (file.first.rfind(logPrefix() + kAppName + "_", 0) == 0 &&
                file.first.find(".logtmp") != std::string::npos &&
                std::find_if(file.second.begin(), file.second.end(), [](const std::string& l) {
                    return l.find("ev-3") != std::string::npos;
                }) != file.second.end())
                return file.first;
        return std::string();
    }

    struct Outcome {
        bool sent;
        ZORMessageStatus status;
        std::vector<std::string> purgeList;
    };
    Outcome syncOnce() {
        ZORSyncRequest request(SyncAccess::context(handle), SyncAccess::logWriter(handle), false,
                               false);
        const bool sent = request.send();
        return {sent, request.getStatus(), request.getPurgeList()};
    }

    // The upload requests that arrived after the first skip records.
    std::vector<Record> uploadsSince(size_t skip) {
        std::vector<Record> all = server.records();
        all.erase(all.begin(), all.begin() + std::min(skip, all.size()));
        return ofType(all, "upload");
    }

    static std::set<std::string> asSet(const std::vector<std::string>& names) {
        return std::set<std::string>(names.begin(), names.end());
    }
    static FileLines sorted(FileLines files) {
        for (auto& lines : files)
            lines = nonEmpty(lines);
        std::sort(files.begin(), files.end());
        return files;
    }

    ZORConfigFile& configFile() { return SyncAccess::config(handle)->configFile; }

    std::string finished, stale, earlier, fresh, foreign;
};

TEST_F(SyncRequestTest, EachInstructionHandsOverItsFiles) {
    const std::string live = ownLiveFile();
    struct Case {
        const char* name;
        const char* reply;
        std::set<std::string> handedOver;
    };
    const Case cases[] = {
        {"NOLOG keeps every file", R"({"instruction": "NOLOG"})", {}},
        // The live file stays open and is not handed over.
        {"PURGELOG hands over what is finished",
         R"({"instruction": "PURGELOG"})",
         {finished, stale, earlier}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = server.records().size();
        server.script(std::string(R"({"type": "sync", "reply": )") + c.reply + "}");
        const Outcome outcome = syncOnce();
        EXPECT_TRUE(outcome.sent);
        EXPECT_EQ(outcome.status, ZOR_MSG_ACCEPTED);
        EXPECT_EQ(asSet(outcome.purgeList), c.handedOver);
        EXPECT_TRUE(uploadsSince(before).empty());
        EXPECT_EQ(ownLiveFile(), live);
    }
}

TEST_F(SyncRequestTest, AnUploadClosesTheLiveFileAndSendsTheFinishedFilesAsTheyAreOnDisk) {
    const std::string live = ownLiveFile();
    const auto before = logFiles();
    const std::string closed = live.substr(0, live.size() - std::string(".logtmp").size()) + ".log";
    const std::set<std::string> expected = {finished, stale, earlier, closed};
    const size_t seen = server.records().size();
    server.script(R"({"type": "upload", "reply": {"config": {"MESSAGETIMETHRESHOLD": "77"}}})");

    const Outcome outcome = syncOnce();
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(outcome.status, ZOR_MSG_ACCEPTED);
    EXPECT_EQ(asSet(outcome.purgeList), expected);
    // The live file was closed before the listing, and nothing was deleted.
    EXPECT_EQ(logFiles().count(live), 0u);
    EXPECT_EQ(logFiles().at(closed), before.at(live));
    EXPECT_EQ(logFiles().size(), before.size());

    const std::vector<Record> uploads = uploadsSince(seen);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].path, "/upload");
    EXPECT_EQ(uploads[0].contentType, "application/octet-stream");
    EXPECT_TRUE(uploads[0].digestOk);
    EXPECT_TRUE(uploads[0].encrypted);
    FileLines onDisk;
    for (const std::string& name : expected)
        onDisk.push_back(before.count(name) ? before.at(name) : before.at(live));
    EXPECT_EQ(sorted(uploads[0].uploadFiles), sorted(onDisk));
    // An accepted upload reply's settings are taken over.
    EXPECT_EQ(configFile().getMessageTimeThreshold(), 77u);
}

TEST_F(SyncRequestTest, RepliesThatMakeTheSyncFailHandNothingOver) {
    struct Case {
        const char* name;
        const char* scripts;
        size_t uploads;
    };
    const Case cases[] = {
        {"no instruction", R"({"type": "sync", "reply": {"instruction": null}})", 0},
        {"an unknown instruction", R"({"type": "sync", "reply": {"instruction": "KEEPALL"}})", 0},
        {"an upload without an address", R"({"type": "sync", "reply": {"url": null}})", 0},
        {"a failed upload", R"({"type": "upload", "fault": "http500"})", 1},
        {"an upload reply without STATUS",
         R"({"type": "upload", "reply": {"status": null, "config": {"MESSAGETIMETHRESHOLD": "91"}}})",
         1},
        {"an upload reply with another STATUS",
         R"({"type": "upload", "reply": {"status": "FAIL"}})", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = logFiles();
        const size_t seen = server.records().size();
        server.script(c.scripts);
        const Outcome outcome = syncOnce();
        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(outcome.status, ZOR_MSG_REFUSED);
        EXPECT_EQ(uploadsSince(seen).size(), c.uploads);
        // Every line stays on disk (an upload attempt closed the live file).
        FileLines beforeLines, afterLines;
        for (const auto& file : before)
            beforeLines.push_back(file.second);
        for (const auto& file : logFiles())
            afterLines.push_back(file.second);
        EXPECT_EQ(sorted(afterLines), sorted(beforeLines));
    }
    // A refused upload reply's settings are not taken over.
    EXPECT_NE(configFile().getMessageTimeThreshold(), 91u);
}

TEST_F(SyncRequestTest, ASyncThatFailsOnItsInstructionStillSavesTheServersSettings) {
    server.script(R"({"type": "sync", "reply": {"instruction": "KEEPALL",
                      "config": {"MANUALSYNCTIMETHRESHOLD": "42"}}})");
    const Outcome outcome = syncOnce();
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(configFile().getManualSyncTimeThreshold(), 42u);
    const ZORSDKSettings settings;
    ZORConfigFile saved(&settings, ZORFileUtil::normalizePath(dir.path), kProductId, kAppName);
    ASSERT_TRUE(saved.load());
    EXPECT_EQ(saved.getManualSyncTimeThreshold(), 42u);
}

TEST_F(SyncRequestTest, AFileThatCannotBeReadIsNeitherSentNorHandedOver) {
    const std::string held = logPrefix() + "TestApp_SEEDHELD00001.log";
    ASSERT_TRUE(ZORFileUtil::writeFile(pathOf(held), "held 1\n", false));
    HANDLE file = ::CreateFileA(pathOf(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const size_t seen = server.records().size();
    const Outcome outcome = syncOnce();
    ::CloseHandle(file);

    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(asSet(outcome.purgeList).count(held), 0u);
    EXPECT_EQ(asSet(outcome.purgeList).count(finished), 1u);
    const std::vector<Record> uploads = uploadsSince(seen);
    ASSERT_EQ(uploads.size(), 1u);
    for (const auto& lines : uploads[0].uploadFiles)
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("held 1"), std::string::npos);
}

TEST_F(SyncRequestTest, AnUploadOfOnlyEmptyFilesSendsNothingAndFails) {
    // Close the live file and clear the directory of this client's files.
    SyncAccess::logWriter(handle)->flush();
    for (const auto& file : logFiles()) {
        if (file.first.rfind(logPrefix(), 0) == 0 || file.first == earlier) {
            ASSERT_EQ(std::remove(pathOf(file.first).c_str()), 0);
        }
    }
    ASSERT_TRUE(
        ZORFileUtil::writeFile(pathOf(logPrefix() + "TestApp_EMPTY0000001.log"), "", false));
    const size_t seen = server.records().size();
    const Outcome outcome = syncOnce();
    EXPECT_FALSE(outcome.sent);
    EXPECT_TRUE(uploadsSince(seen).empty());
    EXPECT_TRUE(ZORFileUtil::isFile(pathOf(logPrefix() + "TestApp_EMPTY0000001.log")));
}

TEST_F(SyncRequestTest, AnOptedOutSyncCarriesOnlyTheFingerprintsAndInstructions) {
    const size_t seen = ofType(server.records(), "sync").size();
    ZORSyncRequest request(SyncAccess::context(handle), SyncAccess::logWriter(handle), false, true);
    EXPECT_TRUE(request.send());
    const std::vector<Record> syncs = ofType(server.records(), "sync");
    ASSERT_EQ(syncs.size(), seen + 1);
    std::vector<std::string> sections;
    for (const std::string& line : syncs.back().lines)
        if (line.rfind("****", 0) == 0)
            sections.push_back(line);
    EXPECT_EQ(sections, (std::vector<std::string>{"****REQUESTINFO", "****FINGERPRINTS",
                                                  "****INSTRUCTIONS"}));
    EXPECT_EQ(syncs.back().field("OPTOUT"), "1");
    EXPECT_EQ(syncs.back().field("SENDHAILNOTE"), "0");
    EXPECT_EQ(syncs.back().field("CLIENTID"), kClientId);
}

}  // namespace
