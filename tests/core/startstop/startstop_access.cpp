/*
 * Reaches into the instance behind a C handle to read its stored values or to bring a registration
 * to its end.
 */
#include "startstop_access.h"

#include "clientdata/ZORClientData.h"
#include "core/config/ZORConfig.h"

namespace ZORInternal {

std::string ZORSDKTestAccess::instanceId(void* handle) {
    return sdkOf(handle).config->appVO.instanceId;
}

std::string ZORSDKTestAccess::productLines(void* handle) {
    return sdkOf(handle).clientData->productInfo.serialize();
}

std::string ZORSDKTestAccess::customLines(void* handle) {
    return sdkOf(handle).clientData->customValues.serialize();
}

void ZORSDKTestAccess::completeRegistration(void* handle, const std::string& clientId) {
    // Stored first, because the log files opened after the report have it in their names.
    sdkOf(handle).config->configFile.setClientId(clientId);
    sdkOf(handle).newRegCompleted(3);
}

}  // namespace ZORInternal
