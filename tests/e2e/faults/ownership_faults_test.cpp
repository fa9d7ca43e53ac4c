// Fault-table rows about which files belong to whom: a client id that the
// server changes under a running instance, a damaged configuration file that
// makes the installation register again, two processes reporting and
// uploading on one directory, and a process killed during an upload. Every
// event reported with 0 must reach the server, or still be on disk; none may
// reach it twice, except the files of the killed upload, which go again and
// carry the same new-file id in both copies. Each row prints one line:
//   fault: <row>: reported N, uploaded U, on disk D, lost L, duplicated X, stop took S ms,
//   destroy took T ms
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SecondProcessRow.h"
#include "foundation/ZORFileUtil.h"

using namespace e2e;

namespace {

// Reports count events "ev-<tag>-<n>" and appends the tokens answered with 0
// to the file (one a line).
void reportAndRecord(void* handle, const std::string& tag, int first, int count,
                     const std::string& tokensPath) {
    std::ofstream out(ZORTest::unixToWindowsPath(tokensPath), std::ios::app);
    for (int n = first; n < first + count; ++n) {
        char token[64];
        std::snprintf(token, sizeof token, "%s%s-%04d", kTokenPrefix, tag.c_str(), n);
        if (reportNumbered(handle, token, n) == ZOR_OK)
            out << token << "\n";
    }
}

// Every accepted upload's tokens with the new-file id of the file that
// carried them.
std::map<std::string, std::set<std::string>> newFileIdsByToken(const std::vector<Record>& records) {
    std::map<std::string, std::set<std::string>> ids;
    for (const Record& record : records) {
        if (record.type != "upload" || record.replyStatus != 200 || !record.digestOk)
            continue;
        std::string newFileId;
        for (const ZORTest::UploadEvent& event : record.uploadEvents) {
            if (event.code == "0051" && !event.fields.empty())
                newFileId = event.fields[0];
            for (const std::string& field : event.fields)
                if (field.rfind(kTokenPrefix, 0) == 0)
                    ids[field].insert(newFileId);
        }
    }
    return ids;
}

// The server gives the running instance a new client id twice: once while
// its live file is open and the files stay (NOLOG), once with an upload,
// whose flush closes that file. The file keeps the name it was opened under
// and goes out with the events of both ids under the newest one.
TEST_F(OwnershipRow, AClientIdChangedByASyncReply) {
    registerInstallation();
    if (HasFatalFailure())
        return;
    long long stopMs = 0;
    long long destroyMs = 0;
    {
        Instance host;
        startPastFirstUpload(host);
        if (HasFatalFailure())
            return;
        reportEvents(host.handle, ledger, "before", 0, 10);
        // The log writer's next run opens the live file under the first id.
        ASSERT_TRUE(waitUntil([&] { return dir.tokensOnDisk().size() == 10; }));

        const char* changes[] = {
            R"({"type": "sync", "reply": {"instruction": "NOLOG", "config": {"CLIENTID": "ZCCHANGED0001"}}})",
            R"({"type": "sync", "reply": {"config": {"CLIENTID": "ZCCHANGED0002"}}})"};
        const char* ids[] = {"ZCCHANGED0001", "ZCCHANGED0002"};
        for (int i = 0; i < 2; ++i) {
            server->script(changes[i]);
            const size_t syncs = ofType(server->records(), "sync").size();
            ASSERT_EQ(syncWhenIdle(host.handle), ZOR_OK);
            ASSERT_EQ(awaitRecords(*server, "sync", syncs + 1).size(), syncs + 1);
            ::Sleep(500);
            EXPECT_EQ(clientIdOf(host.handle), ids[i]);
            reportEvents(host.handle, ledger, i == 0 ? "between" : "after", 0, 5);
        }
        stopAndDestroy(host, 5, stopMs, destroyMs);
    }
    collect();
    const Ledger::Counts fault = settle();
    EXPECT_EQ(fault.reported, 20u);
    if (fault.onDisk != 0)
        healthyRun();
    printRow("a client id changed by a sync reply", fault, settle(), stopMs, destroyMs);
    expectDeliveredOnce();
}

// A damaged configuration file makes the installation register again under
// a new id; the finished files of the old id go out with the new ones.
struct Damage {
    const char* name;
    bool randomBytes;  // else the file is cut to half its length
};

class DamagedConfiguration : public OwnershipRow, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedConfiguration, TheFilesOfTheEarlierIdAreSentAfterTheNewRegistration) {
    registerInstallation();
    if (HasFatalFailure())
        return;
    const std::string configName = dir.configFiles()[0];
    {
        // The server is out of reach: the events wait in finished files.
        Instance host;
        ASSERT_EQ(host.configure(dir, kDeadAddress), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        reportEvents(host.handle, ledger, "before", 0, 10);
        ASSERT_EQ(host.stop(2), ZOR_OK);
    }
    ASSERT_EQ(dir.tokensOnDisk().size(), 10u);

    std::string bytes;
    ASSERT_TRUE(ZORTest::readWholeFile(dir.unixPath() + "/" + configName, bytes));
    if (GetParam().randomBytes) {
        std::mt19937 random(20);
        for (char& c : bytes)
            c = static_cast<char>(random() & 0xFF);
    } else {
        bytes.resize(bytes.size() / 2);
    }
    {
        std::ofstream out(dir.unixPath() + "/" + configName, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    long long stopMs = 0;
    long long destroyMs = 0;
    {
        Instance host;
        startUnregistered(host);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
        reportEvents(host.handle, ledger, "after", 0, 5);
        stopAndDestroy(host, 5, stopMs, destroyMs);
    }
    collect();
    const Ledger::Counts fault = settle();
    EXPECT_EQ(fault.reported, 15u);
    if (fault.onDisk != 0)
        healthyRun();
    printRow(std::string("a ") + GetParam().name + " configuration file", fault, settle(), stopMs,
             destroyMs);
    expectDeliveredOnce();
}

const Damage kDamages[] = {{"truncated", false}, {"random-bytes", true}};

INSTANTIATE_TEST_SUITE_P(Rows, DamagedConfiguration, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param.randomBytes ? "RandomBytes"
                                                                       : "Truncated");
                         });

// The host application opened twice: two processes report and sync on one
// directory for several rounds while every upload reply comes late. Each
// lists the other's finished files, but never while the other sends them.
TEST_F(OwnershipRow, TwoProcessesOnOneDirectory) {
    twoProcessesReportAndSync("", "two processes on one directory");
}

// Replaces a directory the way a restore or a sync tool does: renames it to
// old, makes it again under its name and copies every file of old into it
// (a file that another process made meanwhile is kept). False when the
// directory could not be moved or made again.
bool replaceDirectory(const std::string& dir, const std::string& old) {
    // A rename is refused while another process has the directory open for
    // an instant (a listing).
    if (!waitUntil([&] { return ::MoveFileA(dir.c_str(), old.c_str()) != 0; }) ||
        !::CreateDirectoryA(dir.c_str(), nullptr))
        return false;
    for (const std::string& name : ZORFileUtil::listFiles(old))
        ::CopyFileA((old + "\\" + name).c_str(), (dir + "\\" + name).c_str(), TRUE);
    return true;
}

// The load of the row above while a restore or sync tool replaces the
// directory, again and again: one process may still be sending files of the
// old directory when the other one first looks at the new one, which holds
// copies of them. The two must still share the directory's lock, or the
// copies go a second time.
TEST_F(OwnershipRow, TwoProcessesOnADirectoryReplacedMeanwhile) {
    int replaced = 0;
    twoProcessesReportAndSync(
        "", "two processes on a directory replaced meanwhile", [&](int round) {
            if (round == 0)
                return;
            EXPECT_TRUE(replaceDirectory(dir.path(),
                                         work.windowsPath() + "\\old-" + std::to_string(round)));
            ++replaced;
        });
    std::printf("the directory was replaced %d times\n", replaced);
}

// A process killed while its upload waits for the reply: its files stay and
// go again (delivery is at least once), each copy in the file with the same
// new-file id, so a server can drop the second. The killed process held the
// directory's lock while another process waited for it: the waiter goes on
// at once.
TEST_F(OwnershipRow, AProcessKilledDuringAnUpload) {
    registerInstallation();
    if (HasFatalFailure())
        return;
    // The child's first sync uploads the registration's file at once; the
    // upload of its events waits 4 s for the reply.
    server->script(R"([{"type": "upload", "count": 1},
                       {"type": "upload", "fault": "delay", "seconds": 4, "count": 1}])");
    const std::string childTokens = work.file("child-tokens.txt");
    const std::string go = work.file("child-go");
    const std::string synced = work.file("child-synced");
    ZORTest::ChildProcess child = startChild("killed", 1, childTokens, go, synced);
    ASSERT_TRUE(child.started());
    // Once the first upload is through, the events go into a file of their own.
    ASSERT_EQ(awaitRecords(*server, "upload", 1, 30000).size(), 1u);
    std::ofstream(ZORTest::unixToWindowsPath(go)) << "go\n";
    ASSERT_TRUE(ZORTest::waitForFile(synced, 30000));
    // The sync's reply is out at once; its upload waits for the reply.
    ::Sleep(1000);

    long long stopMs = 0;
    long long destroyMs = 0;
    {
        // Another run on the directory: its first sync lists the files and
        // so waits for the lock that the upload under way holds.
        Instance host;
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        ASSERT_EQ(awaitRecords(*server, "sync", 3).size(), 3u);
        ::Sleep(300);
        child.kill();
        // It sends the dead process's files well before the killed upload's
        // reply would have come.
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const Record& record : ofType(server->records(), "upload"))
                    if (record.fault.empty() && newFileIdsByToken({record}).size() == 10)
                        return true;
                return false;
            },
            2000));
        stopAndDestroy(host, 10, stopMs, destroyMs);
    }
    // The server still answers the dead process, and counts its upload.
    EXPECT_TRUE(waitUntil(
        [&] {
            for (const Record& record : ofType(server->records(), "upload"))
                if (record.fault == "delay")
                    return true;
            return false;
        },
        10000));
    addChildTokens(childTokens);
    collect();
    const Ledger::Counts end = settle();
    printRow("a process killed during an upload", end, end, stopMs, destroyMs);
    EXPECT_EQ(end.reported, 10u);
    EXPECT_EQ(end.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.uploaded, end.reported);
    EXPECT_TRUE(ledger.strangers().empty());
    // Sent twice, each time in the file with the same new-file id.
    EXPECT_EQ(end.duplicated, end.reported);
    for (const auto& entry : newFileIdsByToken(uploads)) {
        EXPECT_EQ(ledger.timesUploaded(entry.first), 2) << entry.first;
        EXPECT_EQ(entry.second.size(), 1u) << entry.first;
    }
}

// How many tokens the uploads among the records carry that the server
// accepted.
size_t tokensUploaded(const std::vector<Record>& records) {
    size_t count = 0;
    for (const Record& record : records) {
        if (record.type != "upload" || record.replyStatus != 200 || !record.digestOk)
            continue;
        for (const ZORTest::UploadEvent& event : record.uploadEvents)
            for (const std::string& field : event.fields)
                if (field.rfind(kTokenPrefix, 0) == 0)
                    ++count;
    }
    return count;
}

// Two applications of one product on one directory: each has its own
// configuration file, registration, client id and server. B's events wait
// in its finished file (its server answers NOLOG) while A syncs with UPLOAD,
// then with PURGELOG, then runs in a back-off: none of these takes, deletes
// or sends B's file, which B then sends once to its own server. B's name ends
// in A's and holds a "_", so that no name test by ending or by the first "_"
// takes one for the other.
TEST_F(OwnershipRow, TwoApplicationsOfOneProductOnOneDirectory) {
    const char kAppB[] = "B_E2EApp";
    const std::string marker = "_kbmtxdqhwz_" + std::string(kAppB) + "_";
    ZORTest::CollectionServer serverB;
    serverB.defaults(std::string(R"({"type": "newreg", "reply": {"clientid": "ZCAPPB0000001",
                                      "config": )") +
                     kRegistrationConfig + "}}");
    serverB.defaults(R"({"type": "sync", "reply": {"instruction": "NOLOG"}})");
    // B's log files by name, with their sizes.
    auto filesOfB = [&] {
        std::map<std::string, size_t> files;
        for (const std::string& name : dir.logFiles()) {
            if (name.find(marker) == std::string::npos)
                continue;
            std::string bytes;
            ZORTest::readWholeFile(dir.unixPath() + "/" + name, bytes);
            files[name] = bytes.size();
        }
        return files;
    };

    registerInstallation();
    if (HasFatalFailure())
        return;
    {
        Instance b;
        ASSERT_EQ(b.configure(dir, serverB.plainAddress(), 1, false, kAppB), ZOR_OK);
        ASSERT_EQ(zorStartSDK(b.handle), ZOR_OK);
        ASSERT_TRUE(b.waitForState(ZOR_STATE_RUNNING));
        ASSERT_EQ(clientIdOf(b.handle), "ZCAPPB0000001");
        reportEvents(b.handle, ledger, "appb", 0, 10);
        ASSERT_EQ(b.stop(5), ZOR_OK);
    }
    ASSERT_EQ(ofType(serverB.records(), "sync").size(), 1u);
    const std::map<std::string, size_t> waiting = filesOfB();
    ASSERT_FALSE(waiting.empty());
    ASSERT_EQ(dir.tokensOnDisk().size(), 10u);

    size_t takenByA = 0;
    long long stopMs = 0;
    long long destroyMs = 0;
    {
        Instance a;
        // Its first sync uploads the registration's file (UPLOAD).
        startPastFirstUpload(a);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(filesOfB(), waiting) << "after UPLOAD";
        const char* replies[] = {
            R"({"type": "sync", "reply": {"instruction": "PURGELOG"}})",
            R"({"type": "sync", "reply": {"instruction": "NOLOG", "config": {"BACKOFF": "1"}}})"};
        for (const char* reply : replies) {
            server->script(reply);
            const size_t syncs = ofType(server->records(), "sync").size();
            ASSERT_EQ(syncWhenIdle(a.handle), ZOR_OK);
            ASSERT_EQ(awaitRecords(*server, "sync", syncs + 1).size(), syncs + 1);
            ::Sleep(500);
        }
        EXPECT_EQ(filesOfB(), waiting) << "after PURGELOG";
        EXPECT_EQ(a.state(), ZOR_STATE_BACKOFF);
        stopAndDestroy(a, 5, stopMs, destroyMs);
    }
    {
        // A in its back-off: the sync worker's first run deletes A's files
        // unsent (among them one of an earlier id of A), then pings.
        const std::string earlierOfA = "zorlogV5_ZCEARLIERA001_kbmtxdqhwz_E2EApp_0000000000001.log";
        std::ofstream(dir.unixPath() + "/" + earlierOfA) << "x\r\n";
        Instance a;
        ASSERT_EQ(a.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(zorStartSDK(a.handle), ZOR_OK);
        ASSERT_EQ(awaitRecords(*server, "ping", 1).size(), 1u);
        EXPECT_TRUE(waitUntil([&] {
            const std::vector<std::string> names = dir.logFiles();
            return std::find(names.begin(), names.end(), earlierOfA) == names.end();
        }));
        EXPECT_EQ(filesOfB(), waiting) << "after a back-off run";
        ASSERT_EQ(a.stop(-1), ZOR_OK);
        ASSERT_EQ(a.destroy(), ZOR_OK);
    }
    takenByA = tokensUploaded(server->records());
    resetServer();
    const Ledger::Counts fault = settle();

    serverB.script(R"({"type": "sync", "reply": {"instruction": "UPLOAD"}, "count": -1})");
    {
        Instance b;
        ASSERT_EQ(b.configure(dir, serverB.plainAddress(), 1, false, kAppB), ZOR_OK);
        ASSERT_EQ(b.state(), ZOR_STATE_CONFIGURED);
        ASSERT_EQ(zorStartSDK(b.handle), ZOR_OK);
        ASSERT_EQ(awaitRecords(serverB, "upload", 1).size(), 1u);
        ASSERT_EQ(b.stop(10), ZOR_OK);
    }
    ledger.addUploads(serverB.records());
    const Ledger::Counts end = settle();
    printRow("two applications of one product on one directory", fault, end, stopMs, destroyMs);
    std::printf(
        "fault: two applications of one product on one directory: %u of B's events "
        "reached A's server\n",
        static_cast<unsigned>(takenByA));
    std::fflush(stdout);
    EXPECT_EQ(takenByA, 0u);
    EXPECT_EQ(fault.onDisk, 10u);
    expectDeliveredOnce();
}

// The second host process of the rows above (started by them, never run on
// its own): reports and syncs on the directory it is given, round after
// round, then stops; with a go file it waits for it before it reports, with
// a synced file it asks once to sync, says so, and waits to be killed.
TEST(OwnershipChild, DISABLED_Host) {
    const std::string dirPath = ZORTest::environmentValue(kChildDir);
    const std::string tokens = ZORTest::environmentValue(kChildTokens);
    const std::string synced = ZORTest::environmentValue(kChildSynced);
    const std::string tag = ZORTest::environmentValue(kChildTag);
    const int rounds = std::atoi(ZORTest::environmentValue(kChildRounds).c_str());
    ASSERT_FALSE(dirPath.empty());
    void* handle = zorCreateInstance(false);
    ASSERT_EQ(
        zorCreateConfig(handle, dirPath.c_str(), kProductId, kAppName,
                        ZORTest::environmentValue(kChildAddress).c_str(), 1, kKey, false, false),
        ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    const std::string go = ZORTest::environmentValue(kChildGo);
    if (!go.empty()) {
        ASSERT_TRUE(ZORTest::waitForFile(go, 30000));
    }
    for (int round = 0; round < rounds; ++round) {
        reportAndRecord(handle, tag, round * 10, 10, tokens);
        ASSERT_EQ(syncWhenIdle(handle), ZOR_OK);
        if (!synced.empty()) {
            std::ofstream(ZORTest::unixToWindowsPath(synced)) << "synced\n";
            ::Sleep(60000);
        }
        ::Sleep(150);
    }
    EXPECT_EQ(zorStopSDK(handle, 10), ZOR_OK);
    EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
}

}  // namespace
