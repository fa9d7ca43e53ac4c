#include "clientdata/ZORFingerprint.h"

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZORFingerprint::ZORFingerprint(const ZORSDKSettings* settings_)
    : lock(new ZORMutexWindows(true, "Fingerprint API lock")), settings(settings_) {}

ZORFingerprint::~ZORFingerprint() { delete lock; }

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
