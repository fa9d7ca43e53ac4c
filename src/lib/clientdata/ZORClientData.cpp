#include "clientdata/ZORClientData.h"

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORAppCustomValue::ZORAppCustomValue() : lock(new ZORMutexWindows(true, "AppCustomValue API lock")) {}

ZORAppCustomValue::~ZORAppCustomValue() { delete lock; }

std::string ZORAppCustomValue::serialize() {
    ZORMutexLock guard(lock);
    return std::string();
}

ZORAppProductInfo::ZORAppProductInfo() : lock(new ZORMutexWindows(true, "AppProductInfo API lock")) {}

ZORAppProductInfo::~ZORAppProductInfo() { delete lock; }

std::string ZORAppProductInfo::serialize() {
    ZORMutexLock guard(lock);
    return std::string();
}

ZORFingerprint::ZORFingerprint(const ZORSDKSettings* settings_)
    : lock(new ZORMutexWindows(true, "Fingerprint API lock")), settings(settings_) {}

ZORFingerprint::~ZORFingerprint() { delete lock; }

ZORMutex* ZORFingerprint::getLock() const { return lock; }

void ZORFingerprint::setConfigPath(const std::string& configPath_) {
    ZORMutexLock guard(lock);
    configPath = configPath_;
}

void ZORFingerprint::setProductId(const std::string& productId_) {
    ZORMutexLock guard(lock);
    productId = productId_;
}

std::string ZORFingerprint::getConfigPath() const {
    ZORMutexLock guard(lock);
    return configPath;
}

std::string ZORFingerprint::getProductId() const {
    ZORMutexLock guard(lock);
    return productId;
}

void ZORFingerprint::refresh() {
    ZORMutexLock guard(lock);
}

std::string ZORFingerprint::serialize() {
    ZORMutexLock guard(lock);
    return std::string();
}

ZORSystemInfo::ZORSystemInfo(const ZORSDKSettings* settings_)
    : lock(new ZORMutexWindows(true, "SystemInfo API lock")), settings(settings_) {}

ZORSystemInfo::~ZORSystemInfo() { delete lock; }

std::string ZORSystemInfo::serialize() {
    ZORMutexLock guard(lock);
    return std::string();
}

ZORClientData::ZORClientData(const ZORSDKSettings* settings)
    : customValues(), productInfo(), fingerprint(settings), systemInfo(settings) {}
