// Shared pieces of the registration and request tests: an instance pointed
// at the collection server of the test, white-box access to what a request
// reaches, and readers of the server's records.
#ifndef ZOR_TESTS_COMM_COMMTESTSUPPORT_H
#define ZOR_TESTS_COMM_COMMTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/startstop/startstop_support.h"
#include "comm/ZORNewRegManager.h"
#include "core/api/ZORInstance.h"
#include "core/config/ZORConfig.h"
#include "core/sdk/ZORSDK.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORMutexLock.h"
#include "support/ZORCollectionServer.h"
#include "zorsdk.h"

namespace ZORInternal {

class ZORSDKTestAccess {
public:
    static ZORSDK& sdkOf(void* handle) { return *static_cast<ZORInstance*>(handle)->sdk.load(); }
    static ZORConfig& config(void* handle) { return *sdkOf(handle).config; }
    // The fixed settings block, for tests that shorten a time-out.
    static ZORSDKSettings& settings(void* handle) { return sdkOf(handle).settings; }
    static ZORWorkerContext* workerContext(void* handle) {
        return sdkOf(handle).workerContext.get();
    }
    static ZORSyncManager* syncManager(void* handle) { return sdkOf(handle).syncManager.get(); }
    static int storedState(void* handle) { return sdkOf(handle).state.load(); }
    // The stored state read under the SDK state lock: the registration's
    // success changes the state and creates the workers in one hold of it.
    static int lockedState(void* handle) {
        ZORSDK& sdk = sdkOf(handle);
        ZORMutexLock guard(sdk.stateLock);
        return sdk.state.load();
    }
    static bool hasWorkers(void* handle) {
        ZORSDK& sdk = sdkOf(handle);
        return sdk.logFile != nullptr || sdk.logWriter != nullptr || sdk.syncManager != nullptr ||
               sdk.timeWarpDetector != nullptr;
    }
};

}  // namespace ZORInternal

namespace zortest {

// The message key that the collection server knows by default.
const char kServerKey[] = "000102030405060708090A0B0C0D0E0F";

typedef ZORTest::Record Record;

// The records of one message type, in arrival order.
inline std::vector<Record> recordsOf(ZORTest::CollectionServer& server, const std::string& type) {
    return ZORTest::ofType(server.records(), type);
}

using ZORTest::sectionsOf;

// The keys of a request's lines (up to and with the colon), headers as they
// stand.
inline std::vector<std::string> keysOf(const Record& record) {
    std::vector<std::string> keys;
    for (const std::string& line : record.lines) {
        const std::string::size_type colon = line.find(':');
        keys.push_back(line.rfind("****", 0) == 0 || colon == std::string::npos
                           ? line
                           : line.substr(0, colon + 1));
    }
    return keys;
}

// The value of a reply line of the server's answer to a request ("" when
// the reply had no such line).
inline std::string replyValue(const Record& record, const std::string& key) {
    for (const std::string& line : record.replyLines)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return std::string();
}

inline bool hasField(const Record& record, const std::string& key) {
    return record.fields.count(key) != 0;
}

inline std::string clientIdOf(void* handle) {
    char* text = nullptr;
    if (zorGetClientID(handle, &text) != 0)
        return "<none>";
    const std::string id = text != nullptr ? text : "";
    zorFree(text);
    return id;
}

// Configures a new instance in the directory for the server address with
// plain, encrypted HTTP (protocol 1) and the server's key.
inline void* configuredInstance(const TempDir& dir, const std::string& address,
                                bool hailNoteOnAutoSync = false, int protocol = 1) {
    void* handle = zorCreateInstance(false);
    if (handle == nullptr)
        return nullptr;
    const int result =
        zorCreateConfig(handle, dir.path.c_str(), kProductId, kAppName, address.c_str(), protocol,
                        protocol == 3 ? "" : kServerKey, false, hailNoteOnAutoSync);
    if (result != 0 && result != zorSDKCPP::ZOR_ERROR_DISABLED) {
        zorDestroyInstance(handle);
        return nullptr;
    }
    return handle;
}

// A fixture with one collection server for the whole suite (reset before
// each test) and the instance under test, destroyed after it.
class ServerInstanceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new ZORTest::CollectionServer(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override { server->reset(); }
    void TearDown() override {
        if (handle != nullptr) {
            EXPECT_EQ(zorDestroyInstance(handle), zorSDKCPP::ZOR_OK);
        }
    }

    static inline ZORTest::CollectionServer* server = nullptr;
    void* handle = nullptr;
};

}  // namespace zortest

#endif
