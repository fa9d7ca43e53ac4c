// The fault table: a registered installation reports events while one thing
// goes wrong (the server, its replies, the proxy, the stop, the host, the
// disk), then stops; where events are left on disk, a healthy run from the
// saved configuration file follows. Every event reported with 0 must reach
// the server exactly once over the uploads it accepted, or still be on disk,
// and no stop may outlast its time-out. Each row prints one line:
//   fault: <row>: reported N, uploaded U, on disk D, lost L, duplicated X, stop took S ms,
//   destroy took T ms
#include <gtest/gtest.h>

#include <winsock2.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FaultRowFixture.h"
#include "support/ZORChildProcess.h"
#include "support/ZORSmallDisk.h"
#include "support/ZORTestGuards.h"

using namespace e2e;

namespace {

enum class Target {
    Server,        // the collection server, directly
    DeadServer,    // a loopback port where nothing listens
    DeadProxy,     // the server by name, through a proxy that is not there
    SilentServer,  // a loopback port that takes connections and never answers
};

// A listening socket that is never accepted from: the system completes each
// connection and takes the request, and no answer ever comes.
class SilentListener {
public:
    SilentListener() {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(address);
        if (sock != INVALID_SOCKET &&
            ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(sock, 16) == 0 &&
            ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (sock != INVALID_SOCKET)
            ::closesocket(sock);
        if (started)
            ::WSACleanup();
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // "" when no socket could be made.
    std::string address() const {
        return port == 0 ? std::string() : "127.0.0.1:" + std::to_string(port);
    }

private:
    bool started = false;
    SOCKET sock = INVALID_SOCKET;
    unsigned short port = 0;
};

const int kDestroyOnly = -100;

struct Row {
    const char* name;
    const char* scripts;  // the server's scripts for the fault phase ("" for none)
    const char* fault;    // the scripted fault the server must have applied ("" for none)
    Target target;
    bool manualSync;   // a manual sync under the fault before the stop
    int stopTimeout;   // seconds; kDestroyOnly: destroyed without a stop
    bool leavesFiles;  // events wait on disk for a later run
};

const Row kRows[] = {
    {"server down", "", "", Target::DeadServer, true, 5, true},
    // The manual sync meets the fault in its own reply, the stop's final
    // sync in the reply to its upload.
    {"HTTP 500",
     R"([{"type": "sync", "fault": "http500"}, {"type": "upload", "fault": "http500", "count": -1}])",
     "http500", Target::Server, true, 5, true},
    {"hanging server", R"({"type": "sync", "fault": "hang", "seconds": 30, "count": -1})", "hang",
     Target::Server, false, 3, true},
    // The final sync meets a reply that keeps coming, a byte a second: the
    // stop cuts it short at its deadline.
    {"trickling body",
     R"({"type": "sync", "fault": "trickle", "part": "body", "length": 100000, "interval": 1,
         "seconds": 30, "count": -1})",
     "trickle", Target::Server, false, 3, true},
    {"trickling headers",
     R"({"type": "sync", "fault": "trickle", "part": "headers", "interval": 1, "seconds": 30,
         "count": -1})",
     "trickle", Target::Server, false, 3, true},
    // The first sync of the run is still waiting when the stop comes: it
    // counts as the final one.
    {"silent server", "", "", Target::SilentServer, false, 3, true},
    {"connection closed after the headers",
     R"({"type": "sync", "fault": "headersonly", "count": -1})", "headersonly", Target::Server,
     false, 3, true},
    {"wrong digest",
     R"([{"type": "sync", "fault": "baddigest"}, {"type": "upload", "fault": "baddigest", "count": -1}])",
     "baddigest", Target::Server, true, 5, true},
    {"VERIFICATIONERROR",
     R"([{"type": "sync", "fault": "verificationerror"},
         {"type": "upload", "fault": "verificationerror", "count": -1}])",
     "verificationerror", Target::Server, true, 5, true},
    {"truncated body",
     R"([{"type": "sync", "fault": "truncate"}, {"type": "upload", "fault": "truncate", "count": -1}])",
     "truncate", Target::Server, true, 5, true},
    {"proxy down", "", "", Target::DeadProxy, true, 5, false},
    // The upload's reply comes well within the stop's time-out.
    {"stop with a time-out during an upload",
     R"({"type": "upload", "fault": "delay", "seconds": 2, "count": -1})", "delay", Target::Server,
     false, 5, false},
    {"destroy without stop", "", "", Target::Server, false, kDestroyOnly, true},
    // The manual sync is still reading a trickling reply when the host
    // destroys the instance without a stop.
    {"destroy without stop during a trickling sync",
     R"({"type": "sync", "fault": "trickle", "part": "body", "length": 100000, "interval": 1,
         "seconds": 30, "count": -1})",
     "trickle", Target::Server, true, kDestroyOnly, true},
};

// A registered installation, the collection server and the ledger of a row.
class FaultRow : public FaultRowFixture {};

class FaultTable : public FaultRow, public ::testing::WithParamInterface<Row> {};

TEST_P(FaultTable, NothingReportedIsLostOrSentTwiceAndNoStopOutlastsItsTimeOut) {
    const Row& row = GetParam();
    registerInstallation();
    if (HasFatalFailure())
        return;

    long long stopMs = 0;
    long long destroyMs = 0;
    SilentListener silent;
    {
        Instance host;
        const std::string byName = "localhost:" + std::to_string(server->plainPort());
        const std::string address = row.target == Target::DeadServer     ? kDeadAddress
                                    : row.target == Target::DeadProxy    ? byName
                                    : row.target == Target::SilentServer ? silent.address()
                                                                         : server->plainAddress();
        ASSERT_FALSE(address.empty());
        ASSERT_EQ(host.configure(dir, address), ZOR_OK);
        if (row.target == Target::DeadProxy) {
            ASSERT_EQ(zorSetProxy(host.handle, "127.0.0.1", 1, "", ""), ZOR_OK);
        }
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        // The first run of the sync worker syncs at once and uploads the
        // registration's file: let it pass, so that the reports below meet
        // the fault and the initial phase is over.
        if (row.target != Target::DeadServer && row.target != Target::SilentServer) {
            ASSERT_EQ(awaitRecords(*server, "upload", 1).size(), 1u);
            ::Sleep(300);
        }
        if (row.scripts[0] != '\0')
            server->script(row.scripts);
        reportEvents(host.handle, ledger, "before", 0, 10);
        if (row.manualSync) {
            const size_t syncs = ofType(server->records(), "sync").size();
            // Against a dead server the first run may still be failing.
            int result = ZOR_ERROR_SYNC_IN_PROGRESS;
            waitUntil([&] {
                result = zorSync(host.handle, false);
                return result != ZOR_ERROR_SYNC_IN_PROGRESS;
            });
            ASSERT_EQ(result, ZOR_OK);
            if (row.target != Target::DeadServer) {
                ASSERT_EQ(awaitRecords(*server, "sync", syncs + 1).size(), syncs + 1);
            }
            // The reply is out; the run handles it well before the stop,
            // which then makes a final sync of its own.
            ::Sleep(500);
        }
        reportEvents(host.handle, ledger, "after", 0, 5);
        // A destroy joins the workers: an exchange still under way is cut
        // short, not waited for.
        if (row.stopTimeout != kDestroyOnly) {
            stopAndDestroy(host, row.stopTimeout, stopMs, destroyMs);
        } else {
            ASSERT_EQ(host.destroy(&destroyMs), ZOR_OK);
            EXPECT_LE(destroyMs, kDestroyBoundMs);
        }
    }
    const std::vector<Record> records = server->records();
    if (row.fault[0] != '\0') {
        bool applied = false;
        for (const Record& record : records)
            applied = applied || record.fault == row.fault;
        EXPECT_TRUE(applied) << "the server never applied " << row.fault;
    }
    if (row.target == Target::DeadProxy) {
        EXPECT_FALSE(ofType(records, "upload").empty());
        for (const Record& record : records)
            EXPECT_EQ(record.headers.count("Via"), 0u) << record.type;
    }
    collect();
    const Ledger::Counts fault = settle();
    EXPECT_EQ(fault.reported, 15u);
    EXPECT_EQ(fault.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(fault.onDisk != 0, row.leavesFiles)
        << fault.onDisk << " events on disk after the fault";
    if (fault.onDisk != 0)
        healthyRun();
    // Over every run: each event reached the server once, none went missing.
    const Ledger::Counts end = settle();
    printRow(row.name, fault, end, stopMs, destroyMs);
    EXPECT_EQ(end.uploaded, end.reported) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.duplicated, 0u);
    EXPECT_TRUE(ledger.strangers().empty());
}

// ---- the log directory full --------------------------------------------------------

// The configuration directory made full for a while. Where the machine lets
// the test mount, a small tmpfs is mounted on the (still empty) directory
// and filled up by a filler file; else the directory is made immutable
// (chattr +i), so that it refuses new files and renames. Both run as Unix
// programs that cannot be waited for, so each step polls for its effect.
class FullDirectory {
public:
    explicit FullDirectory(const HostDir& dir_) : dir(dir_) {
        tmpfs.reset(new ZORTest::SmallDisk(dir.path(), dir.unixPath(), 512));
        if (tmpfs->mounted()) {
            kind = "a full tmpfs";
            return;
        }
        tmpfs.reset();
        ZORTest::startUnixProcess({"/usr/bin/chattr", "+i", dir.unixPath()});
        if (waitUntil([&] { return refusesNewFiles(); }, 3000))
            kind = "an immutable directory";
        // Writable again until the test makes it full.
        ZORTest::startUnixProcess({"/usr/bin/chattr", "-i", dir.unixPath()});
        waitUntil([&] { return !refusesNewFiles(); }, 3000);
    }
    ~FullDirectory() { unmake(); }
    FullDirectory(const FullDirectory&) = delete;
    FullDirectory& operator=(const FullDirectory&) = delete;

    // "" when neither way works on this machine.
    const std::string& how() const { return kind; }

    // No new byte fits and no new file can be made.
    bool make() {
        if (tmpfs != nullptr)
            return tmpfs->fill();
        if (kind == "an immutable directory") {
            ZORTest::startUnixProcess({"/usr/bin/chattr", "+i", dir.unixPath()});
            return waitUntil([&] { return refusesNewFiles(); }, 3000);
        }
        return false;
    }

    // Room again.
    bool unmake() {
        if (tmpfs != nullptr)
            return tmpfs->makeRoom();
        if (kind == "an immutable directory") {
            ZORTest::startUnixProcess({"/usr/bin/chattr", "-i", dir.unixPath()});
            return waitUntil([&] { return !refusesNewFiles(); }, 3000);
        }
        return true;
    }

private:
    static bool createFile(const std::string& path) {
        HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        ::CloseHandle(file);
        return true;
    }
    // A probe file of a new name each time: one whose removal met the change
    // of the directory stays behind and must not count.
    bool refusesNewFiles() {
        const std::string probe = dir.path() + "\\probe-" + std::to_string(++probes);
        if (!createFile(probe))
            return true;
        ::DeleteFileA(probe.c_str());
        return false;
    }

    const HostDir& dir;
    // The mounted disk, while the first way works.
    std::unique_ptr<ZORTest::SmallDisk> tmpfs;
    std::string kind;
    unsigned probes = 0;
};

// A row whose configuration directory can be made full (FullDirectory);
// skipped where the machine allows neither way.
class FullDirectoryRow : public FaultRow {
protected:
    void SetUp() override {
        FaultRow::SetUp();
        fullDirectory.reset(new FullDirectory(dir));
        if (full().how().empty())
            GTEST_SKIP() << "this machine lets the test neither mount a small file system nor "
                            "make a directory immutable";
        std::printf("the log directory is %s\n", full().how().c_str());
    }
    FullDirectory& full() { return *fullDirectory; }

    // Goes before the directory it was made on.
    std::unique_ptr<FullDirectory> fullDirectory;
};

// Events reported while the directory takes nothing more are written once it
// has room again, and uploaded once.
TEST_F(FullDirectoryRow, TheLogDirectoryFull) {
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

        ASSERT_TRUE(full().make());
        reportEvents(host.handle, ledger, "full", 0, 10);
        // The sync's flush cannot write them; nothing is uploaded.
        ASSERT_EQ(zorSync(host.handle, false), ZOR_OK);
        ASSERT_EQ(awaitRecords(*server, "sync", 2).size(), 2u);
        ::Sleep(500);
        EXPECT_EQ(ofType(server->records(), "upload").size(), 1u);
        ASSERT_TRUE(full().unmake());

        reportEvents(host.handle, ledger, "room", 0, 5);
        stopAndDestroy(host, 5, stopMs, destroyMs);
    }
    collect();
    const Ledger::Counts fault = settle();
    if (fault.onDisk != 0)
        healthyRun();
    const Ledger::Counts end = settle();
    printRow("the log directory full", fault, end, stopMs, destroyMs);
    EXPECT_EQ(fault.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.uploaded, end.reported) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.duplicated, 0u);
    EXPECT_TRUE(ledger.strangers().empty());
}

// A fresh installation whose every registration is refused gives up while
// its directory takes nothing more: the events it reported while it
// registered cannot be written then. They wait in memory and go, ahead of
// the stop's own lines, into the file that its stop writes once the
// directory has room again; the next run that registers sends them.
TEST_F(FullDirectoryRow, ARunThatGaveUpOnADirectoryItCouldNotWriteIsWrittenAtTheStop) {
    server->script(R"({"type": "newreg", "fault": "http500", "count": -1})");
    long long stopMs = 0;
    long long destroyMs = 0;
    {
        // Three attempts 3 s apart: the directory is made full between the
        // second and the third, after which the registration gives up.
        const ZORTest::ScopedRegistrationPeriod period(ZORTimeSpecVO(3, 0));
        Instance host;
        startUnregistered(host);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(awaitRecords(*server, "newreg", 2).size(), 2u);
        reportEvents(host.handle, ledger, "gaveup", 0, 23);
        ASSERT_TRUE(full().make());
        ASSERT_EQ(host.state(), ZOR_STATE_REGISTERING) << "the directory was full too late";
        ASSERT_TRUE(
            waitUntil([&] { return host.state() == ZOR_STATE_REGISTRATION_GAVE_UP; }, 10000));
        ::Sleep(1500);
        ASSERT_TRUE(full().unmake());
        stopAndDestroy(host, 3, stopMs, destroyMs);
    }
    EXPECT_TRUE(dir.configFiles().empty());
    // One file: its NEWFILE line, the events in the order reported, then the
    // stop's session lines.
    const std::vector<std::string> files = dir.logFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string text;
    ZORTest::readWholeFile(dir.unixPath() + "/" + files[0], text);
    std::vector<std::string> types;
    std::vector<std::string> tokens;
    for (const std::string& line : ZORTest::nonEmptyLines(text)) {
        const std::string::size_type type = line.find('$', line.find('$') + 1) + 1;
        types.push_back(line.substr(type, 4));
        for (const std::string& token : tokensOfLine(line))
            tokens.push_back(token);
    }
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "0051");
    EXPECT_EQ(std::vector<std::string>(types.end() - 2, types.end()),
              (std::vector<std::string>{"0013", "0002"}));
    std::vector<std::string> reported;
    for (int n = 0; n < 23; ++n)
        reported.push_back(std::string(kTokenPrefix) + "gaveup-" + (n < 10 ? "000" : "00") +
                           std::to_string(n));
    EXPECT_EQ(tokens, reported);
    collect();
    const Ledger::Counts fault = settle();
    EXPECT_EQ(fault.reported, 23u);
    runThatRegisters();
    if (HasFatalFailure())
        return;
    const Ledger::Counts end = settle();
    printRow("a run that gave up on a directory it could not write, written at the stop", fault,
             end, stopMs, destroyMs);
    EXPECT_EQ(fault.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.uploaded, end.reported) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.duplicated, 0u);
    EXPECT_TRUE(ledger.strangers().empty());
}

// ---- a run that never registers -----------------------------------------------------

// A fresh installation whose registration is never answered: the events
// reported meanwhile are written, when the host stops the instance or
// destroys it without a stop, to a file of the application, which the next
// run that registers sends.
class NeverRegistered : public FaultRow, public ::testing::WithParamInterface<bool> {};

TEST_P(NeverRegistered, TheEventsWaitOnDiskAndGoOnceARunRegisters) {
    const bool destroyOnly = GetParam();
    server->script(R"({"type": "newreg", "fault": "hang", "seconds": 60, "count": -1})");
    long long stopMs = 0;
    long long destroyMs = 0;
    {
        Instance host;
        startUnregistered(host);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(awaitRecords(*server, "newreg", 1).size(), 1u);
        reportEvents(host.handle, ledger, "unregistered", 0, 20);
        ASSERT_EQ(host.state(), ZOR_STATE_REGISTERING);
        if (destroyOnly) {
            ASSERT_EQ(host.destroy(&destroyMs), ZOR_OK);
            EXPECT_LE(destroyMs, kDestroyBoundMs);
        } else {
            stopAndDestroy(host, 5, stopMs, destroyMs);
        }
    }
    EXPECT_TRUE(dir.configFiles().empty());
    for (const std::string& name : dir.logFiles())
        EXPECT_NE(name.find("_kbmtxdqhwz_" + std::string(kAppName) + "_"), std::string::npos)
            << name;
    collect();
    const Ledger::Counts fault = settle();
    EXPECT_EQ(fault.reported, 20u);
    EXPECT_EQ(fault.onDisk, 20u);
    runThatRegisters();
    if (HasFatalFailure())
        return;
    const Ledger::Counts end = settle();
    printRow(destroyOnly ? "a run that never registers, destroyed without a stop"
                         : "a run that never registers",
             fault, end, stopMs, destroyMs);
    EXPECT_EQ(end.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.uploaded, end.reported) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.duplicated, 0u);
    EXPECT_TRUE(ledger.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, NeverRegistered, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "DestroyWithoutStop" : "Stop");
                         });

// ---- a run that gave up, ended without a stop ---------------------------------------

// What the host process of the rows below learns through its environment.
const char kGaveUpDir[] = "ZOR_E2E_GAVE_UP_DIR";
const char kGaveUpAddress[] = "ZOR_E2E_GAVE_UP_ADDRESS";
const char kGaveUpTokens[] = "ZOR_E2E_GAVE_UP_TOKENS";  // Unix path of the tokens it reported
const char kGaveUpMarker[] = "ZOR_E2E_GAVE_UP_MARKER";  // Unix path: written once it gave up
const char kGaveUpReportCount[] = "ZOR_E2E_GAVE_UP_REPORTS";
// "1": the process ends itself the moment it reads the failed state.
const char kGaveUpEndsAtOnce[] = "ZOR_E2E_GAVE_UP_ENDS_AT_ONCE";

// How the host process of a run that gave up ends.
struct GaveUpEnd {
    const char* row;
    // The process ends itself as soon as zorGetState reads the failed state
    // (a short-lived tool that exits when its registration fails); otherwise
    // it is killed a moment after it gave up, as a crash or the task manager
    // would end it.
    bool endsAtOnce;
    int reports;
};

void PrintTo(const GaveUpEnd& end, std::ostream* out) {
    *out << end.row;
}

const GaveUpEnd kGaveUpEnds[] = {
    {"a run that gave up, ended without a stop", false, 3},
    {"a run that ends as soon as it reads the failed state", true, 903},
};

// A fresh installation whose every registration is refused: the host reports
// while it registers, the registration gives up, and the process ends,
// never stopping the instance. The events it reported with 0 are on disk in
// a closed file of the application by then, and the next run that
// registers sends them.
class GaveUpRow : public FaultRow, public ::testing::WithParamInterface<GaveUpEnd> {
protected:
    ZORTest::UnixTempDir work{"zore2e-work"};
};

TEST_P(GaveUpRow, TheEventsOfARunThatGaveUpAndEndedWithoutAStopGoOnceARunRegisters) {
    const GaveUpEnd& end = GetParam();
    server->script(R"({"type": "newreg", "fault": "http500", "count": -1})");
    const std::string tokens = work.file("child-tokens.txt");
    const std::string gaveUp = work.file("child-gave-up");
    {
        ZORTest::ChildProcess child("GaveUpChild.DISABLED_Host",
                                    {{kGaveUpDir, dir.path()},
                                     {kGaveUpAddress, server->plainAddress()},
                                     {kGaveUpTokens, tokens},
                                     {kGaveUpMarker, gaveUp},
                                     {kGaveUpReportCount, std::to_string(end.reports)},
                                     {kGaveUpEndsAtOnce, end.endsAtOnce ? "1" : "0"}},
                                    work.windowsPath() + "\\child.log");
        ASSERT_TRUE(child.started());
        if (end.endsAtOnce) {
            ASSERT_TRUE(child.wait(30000)) << "the second process never ended";
        } else {
            ASSERT_TRUE(ZORTest::waitForFile(gaveUp, 30000)) << "the second process never gave up";
            // The process lives on for a moment at most.
            waitUntil(
                [&] {
                    const std::vector<std::string> names = dir.logFiles();
                    for (const std::string& name : names)
                        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0)
                            return false;
                    return !names.empty() &&
                           dir.tokensOnDisk().size() == static_cast<size_t>(end.reports);
                },
                2000);
            child.kill();
        }
    }
    EXPECT_EQ(ofType(server->records(), "newreg").size(), 3u);
    std::string text;
    ZORTest::readWholeFile(tokens, text);
    for (const std::string& token : ZORTest::nonEmptyLines(text))
        ledger.reported(token, ZOR_OK);
    EXPECT_TRUE(dir.configFiles().empty());
    for (const std::string& name : dir.logFiles()) {
        EXPECT_EQ(name.rfind("zorlogV5_0 _kbmtxdqhwz_" + std::string(kAppName) + "_", 0), 0u)
            << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".log") << name;
    }
    collect();
    const Ledger::Counts fault = settle();
    EXPECT_EQ(fault.reported, static_cast<size_t>(end.reports));
    runThatRegisters();
    if (HasFatalFailure())
        return;
    const Ledger::Counts all = settle();
    printRow(end.row, fault, all, 0, 0);
    EXPECT_EQ(fault.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(all.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(all.uploaded, all.reported) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(all.duplicated, 0u);
    EXPECT_TRUE(ledger.strangers().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, GaveUpRow, ::testing::ValuesIn(kGaveUpEnds),
                         [](const ::testing::TestParamInfo<GaveUpEnd>& info) {
                             return std::string(info.param.endsAtOnce
                                                    ? "EndsAsItReadsTheFailedState"
                                                    : "KilledAfterItGaveUp");
                         });

// The host process of the rows above (started by them, never run on its
// own): registers on the directory it is given, attempts a fifth of a second
// apart, reports while registering, writes down the tokens answered 0, and,
// once the registration gave up, either ends itself at once or says so and
// waits to be killed.
TEST(GaveUpChild, DISABLED_Host) {
    const std::string dirPath = ZORTest::environmentValue(kGaveUpDir);
    ASSERT_FALSE(dirPath.empty());
    const int reports = std::stoi(ZORTest::environmentValue(kGaveUpReportCount));
    const bool endsAtOnce = ZORTest::environmentValue(kGaveUpEndsAtOnce) == "1";
    const ZORTest::ScopedRegistrationPeriod period(ZORTimeSpecVO(0, 200000));
    void* handle = zorCreateInstance(false);
    ASSERT_EQ(
        zorCreateConfig(handle, dirPath.c_str(), kProductId, kAppName,
                        ZORTest::environmentValue(kGaveUpAddress).c_str(), 1, kKey, false, false),
        ZOR_OK);
    ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    {
        std::ofstream out(ZORTest::unixToWindowsPath(ZORTest::environmentValue(kGaveUpTokens)));
        for (int n = 0; n < reports; ++n) {
            char token[64];
            std::snprintf(token, sizeof token, "%sgaveup-%04d", kTokenPrefix, n);
            if (reportNumbered(handle, token, n) == ZOR_OK)
                out << token << "\n";
        }
    }
    if (endsAtOnce) {
        for (;;) {
            const int state = zorGetState(handle);
            if (state == ZOR_STATE_REGISTRATION_GAVE_UP)
                ::TerminateProcess(::GetCurrentProcess(), 0);
            ASSERT_EQ(state, ZOR_STATE_REGISTERING);
        }
    }
    ASSERT_TRUE(
        waitUntil([&] { return zorGetState(handle) == ZOR_STATE_REGISTRATION_GAVE_UP; }, 30000));
    std::ofstream(ZORTest::unixToWindowsPath(ZORTest::environmentValue(kGaveUpMarker)))
        << "gave up\n";
    ::Sleep(60000);
}

std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c)
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
            name += *c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(kRows), rowName);

}  // namespace
