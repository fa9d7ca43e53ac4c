// Shared pieces of the sync tests: an instance configured as registered and
// pointed at a collection server of its own, white-box access to its sync
// worker and log writer, and the log files of its configuration directory.
#ifndef ZOR_TESTS_COMM_SYNC_SUPPORT_H
#define ZOR_TESTS_COMM_SYNC_SUPPORT_H

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/ZORSyncManager.h"
#include "core/api/ZORInstance.h"
#include "core/config/ZORConfig.h"
#include "core/sdk/ZORSDK.h"
#include "core/sdk/ZORWorkerContext.h"
#include "core/startstop/startstop_support.h"
#include "support/ZORCollectionServer.h"
#include "zorsdk.h"

class ZORLogWriter;

namespace ZORInternal {

// FOR TESTS ONLY: the parts of an instance that the sync tests look into.
class ZORSDKTestAccess {
public:
    static ZORSDK& sdkOf(void* handle) { return *static_cast<ZORInstance*>(handle)->sdk.load(); }
    // The settings block, changeable before createConfig.
    static ZORSDKSettings& settings(void* handle) { return sdkOf(handle).settings; }
    static ZORSyncManager* syncManager(void* handle) { return raw(sdkOf(handle).syncManager); }
    static ZORLogWriter* logWriter(void* handle) { return raw(sdkOf(handle).logWriter); }
    static ZORWorkerContext* context(void* handle) { return raw(sdkOf(handle).workerContext); }
    static ZORConfig* config(void* handle) { return raw(sdkOf(handle).config); }

private:
    // A raw or an owning pointer as a plain pointer.
    template <typename P>
    static auto raw(P& pointer) -> decltype(&*pointer) {
        return pointer ? &*pointer : nullptr;
    }
};

}  // namespace ZORInternal

namespace zortest {

using namespace zorSDKCPP;
using SyncAccess = ZORInternal::ZORSDKTestAccess;

// The collection server's default message key, which the instances use.
const char kMessageKey[] = "000102030405060708090A0B0C0D0E0F";

using ZORTest::ofType;

// Polls (every 20 ms, at most timeoutMs) until the server has seen at least
// count requests of the type; the records seen last.
inline std::vector<ZORTest::Record> awaitRecords(ZORTest::CollectionServer& server,
                                                 const std::string& type, size_t count,
                                                 int timeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<ZORTest::Record> seen;
    for (;;) {
        seen = ofType(server.records(), type);
        if (seen.size() >= count || std::chrono::steady_clock::now() >= end)
            return seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

using ZORTest::nonEmptyLines;

inline std::vector<std::string> nonEmpty(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (!line.empty())
            kept.push_back(line);
    return kept;
}

// Sets a file's last-write time the given seconds back.
inline bool ageFile(const std::string& path, unsigned seconds) {
    HANDLE file = ::CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    value.QuadPart -= static_cast<unsigned long long>(seconds) * 10000000ull;
    FILETIME then;
    then.dwLowDateTime = value.LowPart;
    then.dwHighDateTime = value.HighPart;
    const BOOL ok = ::SetFileTime(file, nullptr, nullptr, &then);
    ::CloseHandle(file);
    return ok != FALSE;
}

// An instance of the application kAppName, registered as kClientId,
// speaking protocol 1 with the collection server of the fixture.
class SyncInstanceTest : public ::testing::Test {
protected:
    SyncInstanceTest() = default;
    explicit SyncInstanceTest(const ZORTest::CollectionServerOptions& options) : server(options) {}

    void TearDown() override {
        destroy();
        ZORTimeSpecVO::setClockForTesting(nullptr);
    }

    // Settings that keep the worker to its first sync and to the requests
    // of a test: no automatic sync for an hour, manual syncs at any time.
    static Settings quietSettings() {
        Settings settings = highLimits();
        settings.push_back({"AUTOSYNCTIMETHRESHOLD", "60"});
        settings.push_back({"MANUALSYNCTIMETHRESHOLD", "0"});
        return settings;
    }

    // Writes the configuration file and starts the instance; the sync worker
    // runs every syncPeriod, the log writer every logWriterSeconds.
    void start(const Settings& settings, const ZORTimeSpecVO& syncPeriod = ZORTimeSpecVO(60, 0),
               unsigned logWriterSeconds = 1, bool optOut = false) {
        // The old periods restore the defaults when they go: first.
        periods.reset();
        periods.reset(new ShortPeriods(syncPeriod));
        ASSERT_TRUE(dir.writeConfig(settings));
        handle = zorCreateInstance(false);
        ASSERT_NE(handle, nullptr);
        SyncAccess::settings(handle).logWriterPeriodSeconds = logWriterSeconds;
        const bool tlsAddress = protocol != 1;
        ASSERT_EQ(
            zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName,
                            (tlsAddress ? server.tlsAddress() : server.plainAddress()).c_str(),
                            protocol, protocol == 3 ? "" : kMessageKey, false, askOnAutoSync),
            ZOR_OK);
        if (noteHandler != nullptr) {
            ASSERT_EQ(zorSetHailNoteHandler(handle, noteHandler, nullptr, nullptr, noteContext),
                      ZOR_OK);
        }
        if (optOut) {
            ASSERT_EQ(zorOptOut(handle), ZOR_OK);
        }
        ASSERT_EQ(zorStartSDK(handle), ZOR_OK);
    }

    // The sync worker's current run has ended (none under way).
    void awaitIdle() {
        ZORSyncManager* sync = SyncAccess::syncManager(handle);
        ASSERT_NE(sync, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !sync->isInProgress(); }, 15000));
    }

    // Waits for the count-th sync request and the end of its run.
    void awaitSync(size_t count) {
        ASSERT_EQ(awaitRecords(server, "sync", count).size(), count);
        awaitIdle();
    }

    void destroy() {
        if (handle != nullptr) {
            EXPECT_EQ(zorDestroyInstance(handle), ZOR_OK);
            handle = nullptr;
        }
    }

    // "zorlogV5_<client>_<product letters>_".
    std::string logPrefix(const std::string& clientId = kClientId) const {
        return "zorlogV5_" + clientId + "_" + SyncAccess::config(handle)->appVO.productIdLetters +
               "_";
    }
    // The same for another product of the same client.
    std::string otherProductLogPrefix() const {
        return "zorlogV5_" + std::string(kClientId) + "_kkkkkkkkkk_";
    }
    std::string pathOf(const std::string& name) const { return dir.path + "\\" + name; }

    // Every log file of the directory with its non-empty lines.
    std::map<std::string, std::vector<std::string>> logFiles() const {
        std::map<std::string, std::vector<std::string>> files;
        for (const std::string& name : dir.logFileNames())
            files[name] = nonEmptyLines(ZORFileUtil::readFile(pathOf(name)));
        return files;
    }

    // Set before start: the creation flag that asks for in-app messages on
    // automatic syncs, and a message handler.
    bool askOnAutoSync = false;
    // 1: plain HTTP with encrypted requests; 2: TLS first, then plain HTTP,
    // and 3: TLS only (both at the server's TLS address).
    unsigned protocol = 1;
    ZORHailNoteHandlerCallback noteHandler = nullptr;
    void* noteContext = nullptr;

    ZORTest::CollectionServer server;
    TempDir dir;
    std::unique_ptr<ShortPeriods> periods;
    void* handle = nullptr;
};

}  // namespace zortest

#endif
