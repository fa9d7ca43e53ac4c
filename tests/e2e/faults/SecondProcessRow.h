// The rows with a second host process on the row's directory: the test
// program started again with OwnershipChild.DISABLED_Host (in
// ownership_faults_test.cpp), which learns its part through environment
// variables, reports and syncs round after round, and writes down the tokens
// it reported with 0.
#ifndef ZOR_TESTS_E2E_FAULTS_SECONDPROCESSROW_H
#define ZOR_TESTS_E2E_FAULTS_SECONDPROCESSROW_H

#include <functional>
#include <map>
#include <string>

#include "FaultRowFixture.h"
#include "support/ZORChildProcess.h"

namespace e2e {

// The variables through which the second host process learns its part.
const char kChildDir[] = "ZOR_E2E_CHILD_DIR";
const char kChildAddress[] = "ZOR_E2E_CHILD_ADDRESS";
const char kChildTag[] = "ZOR_E2E_CHILD_TAG";
const char kChildRounds[] = "ZOR_E2E_CHILD_ROUNDS";
const char kChildTokens[] = "ZOR_E2E_CHILD_TOKENS";  // Unix path of the tokens it reported
const char kChildGo[] = "ZOR_E2E_CHILD_GO";  // Unix path: waited for before the first report
const char kChildSynced[] = "ZOR_E2E_CHILD_SYNCED";  // Unix path: written once it asked to sync
const char kChildFilter[] = "OwnershipChild.DISABLED_Host";

// A manual sync, once the one under way (if any) has ended.
inline int syncWhenIdle(void* handle) {
    int result = ZOR_ERROR_SYNC_IN_PROGRESS;
    waitUntil([&] {
        result = zorSync(handle, false);
        return result != ZOR_ERROR_SYNC_IN_PROGRESS;
    });
    return result;
}

class OwnershipRow : public FaultRowFixture {
protected:
    // The second host process on the directory, named by childDir (the
    // row's own path when empty); its output goes to child.log of the work
    // directory.
    ZORTest::ChildProcess startChild(const std::string& tag, int rounds, const std::string& tokens,
                                     const std::string& go = "", const std::string& synced = "",
                                     const std::string& childDir = "") {
        return ZORTest::ChildProcess(kChildFilter,
                                     {{kChildDir, childDir.empty() ? dir.path() : childDir},
                                      {kChildAddress, server->plainAddress()},
                                      {kChildTag, tag},
                                      {kChildRounds, std::to_string(rounds)},
                                      {kChildTokens, tokens},
                                      {kChildGo, go},
                                      {kChildSynced, synced}},
                                     work.windowsPath() + "\\child.log");
    }

    // The tokens that the second process reported with 0.
    void addChildTokens(const std::string& path) {
        std::string text;
        ZORTest::readWholeFile(path, text);
        for (const std::string& token : ZORTest::nonEmptyLines(text))
            ledger.reported(token, ZOR_OK);
    }

    // Each event reached the server exactly once over every run.
    void expectDeliveredOnce() {
        const Ledger::Counts end = settle();
        EXPECT_EQ(end.lost, 0u) << ::testing::PrintToString(ledger.lostTokens());
        EXPECT_EQ(end.uploaded, end.reported) << ::testing::PrintToString(ledger.lostTokens());
        EXPECT_EQ(end.duplicated, 0u);
        EXPECT_TRUE(ledger.strangers().empty());
    }

    // This process and a second one (naming the directory by childDir) report
    // and sync on the directory for several rounds while every upload reply
    // comes late; then every event must have reached the server once.
    // afterRound, when given, runs after each round's sync request of this
    // process, while both run.
    void twoProcessesReportAndSync(const std::string& childDir, const std::string& row,
                                   const std::function<void(int round)>& afterRound = nullptr) {
        registerInstallation();
        if (::testing::Test::HasFatalFailure())
            return;
        server->script(R"({"type": "upload", "fault": "delay", "seconds": 0.5, "count": -1})");
        const int rounds = 6;
        const std::string childTokens = work.file("child-tokens.txt");
        ZORTest::ChildProcess child = startChild("second", rounds, childTokens, "", "", childDir);
        ASSERT_TRUE(child.started());
        long long stopMs = 0;
        long long destroyMs = 0;
        {
            Instance host;
            ASSERT_EQ(host.configure(dir, server->plainAddress()), ZOR_OK);
            ASSERT_EQ(zorStartSDK(host.handle), ZOR_OK);
            for (int round = 0; round < rounds; ++round) {
                reportEvents(host.handle, ledger, "first", round * 10, 10);
                ASSERT_EQ(syncWhenIdle(host.handle), ZOR_OK);
                if (afterRound)
                    afterRound(round);
                ::Sleep(150);
            }
            stopAndDestroy(host, 10, stopMs, destroyMs);
        }
        ASSERT_TRUE(child.wait(60000)) << "the second process did not end";
        addChildTokens(childTokens);
        collect();
        const Ledger::Counts fault = settle();
        EXPECT_EQ(fault.reported, 2u * rounds * 10);
        if (fault.onDisk != 0)
            healthyRun();
        printRow(row + ", upload replies 0.5 s late", fault, settle(), stopMs, destroyMs);
        expectDeliveredOnce();
    }

    ZORTest::UnixTempDir work{"zore2e-work"};
};

}  // namespace e2e

#endif
