// Minimal configuration file: it reads and writes no file, holds no client id
// until one is stored, and applies only the settings that identify the
// installation or switch it off. The signed configuration file replaces it.
#include "core/config/ZORConfigFile.h"

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORStringUtil.h"

ZORConfigFile::ZORConfigFile(const ZORSDKSettings* settings_, const std::string& configDir_,
                             const std::string& productId_, const std::string& appName_)
    : lock(new ZORMutexWindows(true, "ConfigFile API lock")), state(ZOR_CFG_CONSTRUCTED),
      settings(settings_), configDir(configDir_), productId(productId_), appName(appName_),
      backoffActive(false) {}

ZORConfigFile::~ZORConfigFile() {
    delete lock;
    lock = nullptr;
}

bool ZORConfigFile::load() {
    ZORMutexLock guard(lock);
    state = ZOR_CFG_NO_FILE;
    return false;
}

bool ZORConfigFile::save() { return false; }

bool ZORConfigFile::applyServerSetting(const std::string& key, const std::string& value) {
    ZORMutexLock guard(lock);
    int number = 0;
    if (key == "CONFIGVERSION:") {
        values.configVersion = value;
    } else if (key == "CALLHOMEURL:") {
        values.callHomeUrl = value;
    } else if (key == "CLIENTID:") {
        if (!ZORStringUtil::isValidFileNameComponent(value))
            return false;
        values.clientId = value;
    } else if (key == "BACKOFF:" && ZORStringUtil::parseInt(value, number)) {
        backoffActive = number != 0;
    } else if (key == "DISABLED:" && ZORStringUtil::parseInt(value, number)) {
        values.disabled = number != 0;
    } else {
        return false;
    }
    state = ZOR_CFG_MODIFIED;
    return true;
}

bool ZORConfigFile::setClientId(const std::string& clientId) {
    return applyServerSetting("CLIENTID:", clientId);
}

std::string ZORConfigFile::getConfigVersion() const {
    ZORMutexLock guard(lock);
    return values.configVersion;
}

std::string ZORConfigFile::getCallHomeUrl() const {
    ZORMutexLock guard(lock);
    return values.callHomeUrl;
}

std::string ZORConfigFile::getClientId() const {
    ZORMutexLock guard(lock);
    return values.clientId;
}

bool ZORConfigFile::isBackoffActive() const {
    ZORMutexLock guard(lock);
    return backoffActive;
}

bool ZORConfigFile::isDisabled() const {
    ZORMutexLock guard(lock);
    return values.disabled;
}

// No server filter or limits in this form: every event is logged in full.
bool ZORConfigFile::isEventAllowed(const std::string& /*category*/, const std::string& /*name*/) {
    return true;
}

bool ZORConfigFile::applyExceptionLimits(std::string& /*text3*/, std::string& /*text4*/) {
    return true;
}

void ZORConfigFile::limitCustomText(std::string& /*text*/) {}

void ZORConfigFile::limitNameValuePair(std::pair<std::string, std::string>& /*pair*/) {}
