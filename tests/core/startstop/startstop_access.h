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
    static ZORSyncManager* syncManager(void* handle) { return sdkOf(handle).syncManager; }
    static ZORHailNoteManager* hailNoteManager(void* handle) {
        return sdkOf(handle).hailNoteManager;
    }
    static std::string instanceId(void* handle);
};

} // namespace ZORInternal

#endif
