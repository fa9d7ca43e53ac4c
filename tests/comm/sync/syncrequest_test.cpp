// The sync request and the log upload against the collection server: what
// each instruction of the reply hands over, what the upload carries, and the
// replies that make the sync fail. The requests are sent here on the test's
// thread, into an instance whose own worker has finished its first sync and
// stays idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "comm/messages/ZORSyncRequest.h"
#include "foundation/ZORProcessLock.h"
#include "foundation/ZORStringUtil.h"
#include "core/config/ZORConfigFile.h"
#include "core/config/ZORSDKSettings.h"
#include "core/events/ZORLogFileText.h"
#include "core/events/ZORLogWriter.h"
#include "foundation/ZORFileUtil.h"
#include "sync_support.h"

using namespace zortest;
using ZORTest::Record;

namespace {

typedef std::vector<std::vector<std::string>> FileLines;

class SyncRequestTest : public SyncInstanceTest {
protected:
    SyncRequestTest() = default;
    explicit SyncRequestTest(const ZORTest::CollectionServerOptions& options)
        : SyncInstanceTest(options) {}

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
    // directoryLock: the lock the reply handling takes before it lists the
    // log files (none when null).
    Outcome syncOnce(ZORProcessLock* directoryLock = nullptr) {
        ZORSyncRequest request(SyncAccess::context(handle), SyncAccess::logWriter(handle), false,
                               false, directoryLock);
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

    // The lines of every log file, in a fixed order: the same after a sync
    // that kept every event on disk (an upload attempt closes the live file).
    FileLines allLines() const {
        FileLines lines;
        for (const auto& file : logFiles())
            lines.push_back(file.second);
        return sorted(lines);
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
        const FileLines before = allLines();
        const size_t seen = server.records().size();
        server.script(c.scripts);
        const Outcome outcome = syncOnce();
        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(outcome.status, ZOR_MSG_REFUSED);
        EXPECT_EQ(uploadsSince(seen).size(), c.uploads);
        // Every line stays on disk (an upload attempt closed the live file).
        EXPECT_EQ(allLines(), before);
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

// ---- Protocol 2 and the directory lock ---------------------------------------

// Holds a machine-wide lock on a thread of its own (a lock belongs to the
// thread that took it, and the thread of a request would take it over
// itself) until release() or until the object goes.
class LockHeldElsewhere {
public:
    typedef std::function<std::unique_ptr<ZORProcessLock>()> Make;
    explicit LockHeldElsewhere(const std::string& name)
        : LockHeldElsewhere(
              [name] { return std::unique_ptr<ZORProcessLock>(new ZORProcessLock(name)); }) {}
    // make builds the lock on the holding thread, as another process would.
    explicit LockHeldElsewhere(const Make& make) {
        std::future<bool> result = taken.get_future();
        holder = std::thread([this, make] {
            const std::unique_ptr<ZORProcessLock> lock = make();
            taken.set_value(lock->acquire(5000, nullptr));
            released.get_future().wait();
        });
        held = result.get();
    }
    ~LockHeldElsewhere() { release(); }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    // Lets go of the lock and waits until the holder has.
    void release() {
        if (!holder.joinable())
            return;
        released.set_value();
        holder.join();
    }

    bool held = false;

private:
    std::promise<bool> taken;
    std::promise<void> released;
    std::thread holder;
};

// The name of a directory's lock after its identity as it is now.
std::string identityLockName(const std::string& dir) {
    return ZORLogFileText::directoryLockName(dir, ZORFileUtil::fileIdentity(dir));
}

// Whether a lock of the fixed name can be taken on another thread within
// limitMs (it is let go again at once).
bool takenElsewhere(const std::string& name, std::uint32_t limitMs) {
    bool taken = false;
    std::thread([&] {
        ZORProcessLock lock(name);
        taken = lock.acquire(limitMs, nullptr);
    }).join();
    return taken;
}

// A restore or sync tool replaces the configuration directory with a new one
// of the same name and content: the old one renamed away, the new one made
// and a log file copied in.
class LogDirectoryLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr));
        ASSERT_TRUE(ZORFileUtil::writeFile(dir + "\\" + logName, "line\n", false));
    }

    void replaceDirectory() {
        const std::string before = identityLockName(dir);
        ASSERT_TRUE(::MoveFileA(dir.c_str(), (dir + ".OLD").c_str()));
        ASSERT_TRUE(::CreateDirectoryA(dir.c_str(), nullptr));
        ASSERT_TRUE(ZORFileUtil::writeFile(dir + "\\" + logName, "line\n", false));
        ASSERT_NE(before, identityLockName(dir)) << "the new directory has an identity of its own";
    }

    ZORTest::TempDir temp;
    const std::string dir = ZORFileUtil::normalizePath(temp.file("logs"));
    const std::string logName = "zorlogV5_C1_bmtxdqhwzk_App_0000000000001.log";
};

// The lock that a process made before the replacement (the sync worker makes
// it once) and the lock of a process started afterwards must be one lock: it
// follows the directory as it is when the lock is taken.
TEST_F(LogDirectoryLockTest, ADirectoryReplacedUnderItsNameIsLockedAsTheNewDirectory) {
    // The first process's lock, made and taken before the replacement.
    const std::unique_ptr<ZORProcessLock> first = ZORSyncRequest::newLogDirectoryLock(dir);
    ASSERT_TRUE(first->acquire(1000, nullptr));
    first->release();
    replaceDirectory();
    if (HasFatalFailure())
        return;
    const std::string after = identityLockName(dir);

    {
        // A second process, started after the replacement, holds the lock.
        const LockHeldElsewhere second(after);
        ASSERT_TRUE(second.held);
        const bool taken = first->acquire(300, nullptr);
        std::printf("directory replaced: the first process's lock %s while the second holds it\n",
                    taken ? "was taken" : "waited");
        EXPECT_FALSE(taken) << "the two processes hold two different locks";
        first->release();
    }
    // Free again: taken under the new directory's name.
    ASSERT_TRUE(first->acquire(1000, nullptr));
    EXPECT_FALSE(takenElsewhere(after, 100));
    first->release();
}

// A process holds the lock while the directory is replaced: a process on the
// same path that tries meanwhile finds another directory there, yet must wait
// for the holder, which may be sending the files the tool copied in.
TEST_F(LogDirectoryLockTest, ADirectoryReplacedWhileTheLockIsHeldStaysLockedForItsPath) {
    LockHeldElsewhere first([this] { return ZORSyncRequest::newLogDirectoryLock(dir); });
    ASSERT_TRUE(first.held);
    replaceDirectory();
    if (HasFatalFailure())
        return;

    const std::unique_ptr<ZORProcessLock> second = ZORSyncRequest::newLogDirectoryLock(dir);
    const bool taken = second->acquire(300, nullptr);
    std::printf("directory replaced while held: a lock of the same path %s\n",
                taken ? "was taken" : "waited");
    EXPECT_FALSE(taken) << "two holders of one directory's lock";
    second->release();

    // Once the first lets go, the second has it: neither a process of the
    // same path nor one that names the new directory another way gets it.
    first.release();
    ASSERT_TRUE(second->acquire(1000, nullptr));
    EXPECT_FALSE(takenElsewhere(identityLockName(dir), 100));
    const std::unique_ptr<ZORProcessLock> third = ZORSyncRequest::newLogDirectoryLock(dir);
    std::thread([&] { EXPECT_FALSE(third->acquire(100, nullptr)); }).join();
    second->release();
    std::thread([&] {
        EXPECT_TRUE(third->acquire(100, nullptr));
        third->release();
    }).join();
}

// The lock is the path's mutex, then the identity's, within one wait: when
// the identity's is not had in time, the path's is let go again and the
// acquisition fails as a timed-out one does, after the one limit (or the
// stop), however long the path's took.
TEST_F(LogDirectoryLockTest, WhenTheIdentitysMutexIsNotHadInTimeThePathsIsLetGo) {
    const std::string pathName = ZORLogFileText::directoryLockName(dir, "");
    const LockHeldElsewhere identity(identityLockName(dir));
    ASSERT_TRUE(identity.held);
    struct Case {
        const char* name;
        std::uint32_t limitMs;
        long long pathHeldMs;   // how long another holder keeps the path's mutex
        long long stopAfterMs;  // when keepWaiting turns false (0: never)
        long long expectedMs;
    };
    const Case cases[] = {
        {"the limit runs out", 600, 0, 0, 600},
        {"the path's mutex held for most of the limit", 600, 400, 0, 600},
        {"a stop while waiting", 20000, 0, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LockHeldElsewhere> path;
        if (c.pathHeldMs > 0) {
            path.reset(new LockHeldElsewhere(pathName));
            ASSERT_TRUE(path->held);
        }
        const auto begin = std::chrono::steady_clock::now();
        const auto sinceBegin = [&] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - begin)
                .count();
        };
        std::future<void> letGo;
        if (path)
            letGo = std::async(std::launch::async, [&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pathHeldMs));
                path->release();
            });
        const std::unique_ptr<ZORProcessLock> lock = ZORSyncRequest::newLogDirectoryLock(dir);
        const bool taken = lock->acquire(
            c.limitMs, [&] { return c.stopAfterMs == 0 || sinceBegin() < c.stopAfterMs; });
        const long long tookMs = sinceBegin();
        if (letGo.valid())
            letGo.wait();
        EXPECT_FALSE(taken);
        EXPECT_FALSE(lock->isHeld());
        EXPECT_GE(tookMs, c.expectedMs - 50);
        EXPECT_LT(tookMs, c.expectedMs + 250);
        EXPECT_TRUE(takenElsewhere(pathName, 0)) << "the path's mutex stayed held";
    }
}

// TLS first, then plain HTTP, at one address that answers both passes.
class Protocol2SyncRequestTest : public SyncRequestTest {
protected:
    static ZORTest::CollectionServerOptions bothPassesAnswered() {
        ZORTest::CollectionServerOptions options;
        options.plainOnTlsPort = true;
        return options;
    }
    Protocol2SyncRequestTest() : SyncRequestTest(bothPassesAnswered()) { protocol = 2; }

    void SetUp() override {
        if (!server.hasTls())
            GTEST_SKIP() << "no test certificate (ZOR_TEST_TLS_DIR)";
        SyncRequestTest::SetUp();
    }
};

// The reply checked out, but the log directory's lock stayed with another
// holder past its bound: the sync fails with every file kept, after that one
// exchange. Another pass would apply the reply's settings again and wait for
// the lock a second time.
TEST_F(Protocol2SyncRequestTest, ALockHeldElsewhereEndsTheSyncAfterOneExchange) {
    // A bound of 6 s for the wait: the time-outs of one attempt.
    ZORSDKSettings& settings = SyncAccess::settings(handle);
    settings.resolveTimeoutSeconds = 1;
    settings.connectTimeoutSeconds = 1;
    settings.sendTimeoutSeconds = 1;
    settings.replyDeadlineSeconds = 3;
    const unsigned boundMs = settings.attemptBoundSeconds() * 1000u;
    const std::string lockName = "Local\\zortest-logdir-" + ZORStringUtil::newUuidHex();
    const LockHeldElsewhere elsewhere(lockName);
    ASSERT_TRUE(elsewhere.held);

    for (const char* instruction : {"UPLOAD", "PURGELOG"}) {
        SCOPED_TRACE(instruction);
        const FileLines before = allLines();
        const size_t seen = server.records().size();
        server.script(std::string(R"({"type": "sync", "reply": {"instruction": ")") + instruction +
                      R"(", "config": {"MESSAGETIMETHRESHOLD": "33"}}})");
        ZORProcessLock lock(lockName);
        const auto begin = std::chrono::steady_clock::now();
        const Outcome outcome = syncOnce(&lock);
        const long long tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - begin)
                                     .count();
        EXPECT_FALSE(outcome.sent);
        EXPECT_EQ(outcome.status, ZOR_MSG_REFUSED);
        EXPECT_TRUE(outcome.purgeList.empty());
        EXPECT_FALSE(lock.isHeld());
        std::vector<Record> since = server.records();
        since.erase(since.begin(), since.begin() + static_cast<std::ptrdiff_t>(seen));
        const std::vector<Record> syncs = ofType(since, "sync");
        std::printf("protocol 2, %s, lock held elsewhere: %zu sync request(s), %lld ms\n",
                    instruction, syncs.size(), tookMs);
        ASSERT_FALSE(syncs.empty());
        EXPECT_EQ(syncs.size(), 1u);
        EXPECT_TRUE(syncs[0].tls);
        EXPECT_TRUE(ofType(since, "upload").empty());
        // The reply's settings were taken over once; the events stay on disk.
        EXPECT_EQ(configFile().getMessageTimeThreshold(), 33u);
        EXPECT_EQ(allLines(), before);
        // One wait for the lock, not two.
        EXPECT_GE(tookMs, static_cast<long long>(boundMs) - 100);
        EXPECT_LT(tookMs, 2LL * boundMs);
    }
}

}  // namespace
