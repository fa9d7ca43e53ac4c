// The fault table: a registered installation reports events while one thing
// goes wrong (the server, its replies, the proxy, the stop, the host, the
// disk), then stops; where events are left on disk, a healthy run from the
// saved configuration file follows. Every event reported with 0 must reach
// the server exactly once over the uploads it accepted, or still be on disk,
// and no stop may outlast its time-out. Each row prints one line:
//   fault: <row>: reported N, uploaded U, on disk D, lost L, duplicated X, stop took S ms
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../E2ESupport.h"

using namespace e2e;

namespace {

// What the library allows a stuck exchange before it gives up: the receive
// time-out of its HTTP connections (10 s), and a margin for the machine.
const long long kReceiveTimeoutMs = 10000;
const long long kMarginMs = 2500;

enum class Target {
    Server,        // the collection server, directly
    DeadServer,    // a loopback port where nothing listens
    DeadProxy,     // the server by name, through a proxy that is not there
};

const int kDestroyOnly = -100;

struct Row {
    const char* name;
    const char* scripts;    // the server's scripts for the fault phase ("" for none)
    const char* fault;      // the scripted fault the server must have applied ("" for none)
    Target target;
    bool manualSync;        // a manual sync under the fault before the stop
    int stopTimeout;        // seconds; kDestroyOnly: destroyed without a stop
    bool leavesFiles;       // events wait on disk for a later run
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
    {"stop with a time-out during an upload",
     R"({"type": "upload", "fault": "delay", "seconds": 4, "count": -1})", "delay", Target::Server,
     false, 2, false},
    {"destroy without stop", "", "", Target::Server, false, kDestroyOnly, true},
};

class FaultTable : public ::testing::TestWithParam<Row> {
protected:
    static void SetUpTestSuite() { server = new ZORTest::CollectionServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { resetServer(); }

    static void resetServer() {
        server->reset();
        server->defaults(std::string(R"({"type": "newreg", "reply": {"config": )") +
                         kRegistrationConfig + "}}");
    }

    // A fresh installation registers with the healthy server and stops at
    // once, leaving its configuration file.
    void registerInstallation() {
        Instance host;
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
        ASSERT_EQ(host.stop(-1), ZOR_OK);
        ASSERT_EQ(dir.configFiles().size(), 1u);
    }

    // The accepted uploads so far go to the ledger; the server forgets them.
    void collect() {
        ledger.addUploads(server->records());
        resetServer();
    }

    // A healthy run from the saved file: its first sync uploads what the
    // fault left on disk, its stop the rest.
    void healthyRun() {
        Instance host;
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(host.state(), ZOR_STATE_CONFIGURED);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        ASSERT_EQ(awaitRecords(*server, "sync", 1).size(), 1u);
        ASSERT_EQ(host.stop(10), ZOR_OK);
        ASSERT_EQ(host.destroy(), ZOR_OK);
        collect();
    }

    // The ledger with what is on disk now.
    Ledger::Counts settle() {
        ledger.setOnDisk(dir.tokensOnDisk());
        return ledger.counts();
    }

    // Prints the row's line: what the fault phase left (uploaded, on disk,
    // lost) and what was sent twice over every run.
    static void printRow(const std::string& row, const Ledger::Counts& fault,
                         const Ledger::Counts& end, long long stopMs) {
        std::printf("fault: %s: reported %u, uploaded %u, on disk %u, lost %u, duplicated %u, "
                    "stop took %lld ms\n",
                    row.c_str(), static_cast<unsigned>(fault.reported),
                    static_cast<unsigned>(fault.uploaded), static_cast<unsigned>(fault.onDisk),
                    static_cast<unsigned>(fault.lost), static_cast<unsigned>(end.duplicated),
                    stopMs);
        std::fflush(stdout);
    }

    static ZORTest::CollectionServer* server;
    HostDir dir;
    Ledger ledger;
};

ZORTest::CollectionServer* FaultTable::server = nullptr;

TEST_P(FaultTable, NothingReportedIsLostOrSentTwiceAndNoStopOutlastsItsTimeOut) {
    const Row& row = GetParam();
    registerInstallation();
    if (HasFatalFailure())
        return;
    collect();

    long long stopMs = 0;
    long long destroyMs = 0;
    {
        Instance host;
        const std::string byName = "localhost:" + std::to_string(server->plainPort());
        const std::string address = row.target == Target::DeadServer  ? kDeadAddress
                                    : row.target == Target::DeadProxy ? byName
                                                                      : server->plainAddress();
        ASSERT_EQ(host.configure(dir, address), ZOR_OK);
        if (row.target == Target::DeadProxy) {
            ASSERT_EQ(zorSetProxy(host.handle, "127.0.0.1", 1, "", ""), ZOR_OK);
        }
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        // The first run of the sync worker syncs at once and uploads the
        // registration's file: let it pass, so that the reports below meet
        // the fault and the initial phase is over.
        if (row.target != Target::DeadServer) {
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
        if (row.stopTimeout == kDestroyOnly) {
            ASSERT_EQ(host.destroy(&stopMs), ZOR_OK);
        } else {
            ASSERT_EQ(host.stop(row.stopTimeout, &stopMs), ZOR_OK);
            EXPECT_LE(stopMs, row.stopTimeout * 1000LL + kMarginMs);
            ASSERT_EQ(host.destroy(&destroyMs), ZOR_OK);
        }
        // A destroy joins the workers, which wait at most for their exchange.
        EXPECT_LE(destroyMs, kReceiveTimeoutMs + kMarginMs);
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
    EXPECT_EQ(fault.onDisk != 0, row.leavesFiles) << fault.onDisk << " events on disk after the fault";
    if (fault.onDisk != 0)
        healthyRun();
    // Over every run: each event reached the server once, none went missing.
    const Ledger::Counts end = settle();
    printRow(row.name, fault, end, stopMs);
    EXPECT_EQ(end.uploaded, end.reported) << ::testing::PrintToString(ledger.lostTokens());
    EXPECT_EQ(end.duplicated, 0u);
    EXPECT_TRUE(ledger.strangers().empty());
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

} // namespace
