#include "clientdata/ZORSystemInfo.h"

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORSystemInfo::ZORSystemInfo(const ZORSDKSettings* settings_)
    : lock(new ZORMutexWindows(true, "SystemInfo API lock")), settings(settings_) {}

ZORSystemInfo::~ZORSystemInfo() { delete lock; }

std::string ZORSystemInfo::serialize() {
    ZORMutexLock guard(lock);
    return std::string();
}
