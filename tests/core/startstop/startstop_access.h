// White-box access to the workers of an instance behind a C handle.
#ifndef ZOR_TESTS_CORE_STARTSTOP_ACCESS_H
#define ZOR_TESTS_CORE_STARTSTOP_ACCESS_H

#include "core/api/ZORInstance.h"
#include "core/sdk/ZORSDK.h"

class ZORSyncManager;
class ZORHailNoteManager;

namespace ZORInternal {

class ZORSDKTestAccess {
public:
    static ZORSDK& sdkOf(void* handle) { return *static_cast<ZORInstance*>(handle)->sdk.load(); }
    static ZORSyncManager* syncManager(void* handle) { return sdkOf(handle).syncManager.get(); }
    static ZORHailNoteManager* hailNoteManager(void* handle) {
        return sdkOf(handle).hailNoteManager.get();
    }
    static std::string instanceId(void* handle);
    // The PRODINFO and CUSTOM lines that the next request would carry.
    static std::string productLines(void* handle);
    static std::string customLines(void* handle);
    // What a successful registration does: the reply's client id is stored,
    // then the outcome is reported.
    static void completeRegistration(void* handle, const std::string& clientId);
    static bool hasWorkers(void* handle) {
        ZORSDK& sdk = sdkOf(handle);
        return sdk.logFile != nullptr || sdk.logWriter != nullptr || sdk.syncManager != nullptr ||
               sdk.timeWarpDetector != nullptr;
    }
};

}  // namespace ZORInternal

#endif
