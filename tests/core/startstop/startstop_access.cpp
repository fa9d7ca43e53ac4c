#include "startstop_access.h"

#include "core/config/ZORConfig.h"

namespace ZORInternal {

std::string ZORSDKTestAccess::instanceId(void* handle) {
    return sdkOf(handle).config->appVO.instanceId;
}

} // namespace ZORInternal
