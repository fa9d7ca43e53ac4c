#include "startstop_access.h"

#include "core/config/ZORConfig.h"

namespace ZORInternal {

std::string ZORSDKTestAccess::instanceId(void* handle) {
    return sdkOf(handle).config->appVO.instanceId;
}

void ZORSDKTestAccess::completeRegistration(void* handle, const std::string& clientId) {
    sdkOf(handle).config->configFile.setClientId(clientId);
    sdkOf(handle).newRegCompleted(3);
}

} // namespace ZORInternal
