// What every row of the fault table shares: the suite's collection server,
// a registered installation's directory, the ledger of what was reported and
// what arrived, a healthy run that uploads what a fault left on disk, and
// the row's printed line.
#ifndef ZOR_TESTS_E2E_FAULTS_FAULTROWFIXTURE_H
#define ZOR_TESTS_E2E_FAULTS_FAULTROWFIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../E2ESupport.h"

namespace e2e {

// A stop with a time-out of n seconds returns within n + 1 s, and a destroy
// after it (or in its place) within 2 s, whatever the server does.
const long long kStopMarginMs = 1000;
const long long kDestroyBoundMs = 2000;

class FaultRowFixture : public ::testing::Test {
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
    // once, leaving its configuration file; its uploads go to the ledger.
    void registerInstallation() {
        Instance host;
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
        ASSERT_EQ(host.stop(-1), ZOR_OK);
        ASSERT_EQ(dir.configFiles().size(), 1u);
        collect();
    }

    // Starts a host on the directory, which holds no configuration file of
    // its application: it registers first.
    void startUnregistered(Instance& host) {
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(host.state(), ZOR_STATE_CONFIGURED_NEW);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
    }

    // The accepted uploads so far go to the ledger (every upload record to
    // `uploads`); the server forgets them.
    void collect() {
        const std::vector<Record> records = server->records();
        ledger.addUploads(records);
        for (const Record& record : records)
            if (record.type == "upload")
                uploads.push_back(record);
        resetServer();
    }

    // Starts the host from the saved file against the healthy server and
    // lets its first sync pass, which uploads the registration's file: the
    // reports that follow meet what the row does next, and the initial sync
    // phase is over.
    void startPastFirstUpload(Instance& host) {
        ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
        ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
        ASSERT_EQ(awaitRecords(*server, "upload", 1).size(), 1u);
        ::Sleep(300);
    }

    // A later run on a directory without a configuration file: it registers
    // with the healthy server, and its stop's final sync sends what earlier
    // runs left on disk.
    void runThatRegisters() {
        {
            Instance host;
            startUnregistered(host);
            if (::testing::Test::HasFatalFailure())
                return;
            ASSERT_TRUE(host.waitForState(ZOR_STATE_RUNNING));
            ASSERT_EQ(host.stop(10), ZOR_OK);
        }
        collect();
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

    // Stops the host with the time-out and destroys it, each within its
    // bound; stopMs and destroyMs get the times they took.
    static void stopAndDestroy(Instance& host, int timeoutSeconds, long long& stopMs,
                               long long& destroyMs) {
        ASSERT_EQ(host.stop(timeoutSeconds, &stopMs), ZOR_OK);
        EXPECT_LE(stopMs, timeoutSeconds * 1000LL + kStopMarginMs);
        ASSERT_EQ(host.destroy(&destroyMs), ZOR_OK);
        EXPECT_LE(destroyMs, kDestroyBoundMs);
    }

    // Prints the row's line: what the fault phase left (uploaded, on disk,
    // lost) and what was sent twice over every run.
    static void printRow(const std::string& row, const Ledger::Counts& fault,
                         const Ledger::Counts& end, long long stopMs, long long destroyMs) {
        std::printf(
            "fault: %s: reported %u, uploaded %u, on disk %u, lost %u, duplicated %u, "
            "stop took %lld ms, destroy took %lld ms\n",
            row.c_str(), static_cast<unsigned>(fault.reported),
            static_cast<unsigned>(fault.uploaded), static_cast<unsigned>(fault.onDisk),
            static_cast<unsigned>(fault.lost), static_cast<unsigned>(end.duplicated), stopMs,
            destroyMs);
        std::fflush(stdout);
    }

    static inline ZORTest::CollectionServer* server = nullptr;
    HostDir dir;
    Ledger ledger;
    std::vector<Record> uploads;
};

}  // namespace e2e

#endif
