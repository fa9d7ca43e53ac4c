/*
 * Gathers an instance's configuration in one object and answers which server address applies.
 * Fixed creation arguments come from appVO, while values the server can change come from
 * configFile, which locks itself. Construction only passes the arguments on: configFile holds
 * defaults until its load is called.
 */
#include "core/config/ZORConfig.h"

ZORConfig::ZORConfig(ZORStopMonitor* stopMonitor_, const ZORSDKSettings* settings_,
                     const std::string& configPath, const std::string& configDir,
                     const std::string& serverUrl, std::uint32_t protocol,
                     const std::string& aesKeyHex, const std::string& productId,
                     const std::string& appName, bool multiSessionEnabled, bool hailNoteOnAutoSync_,
                     std::uint32_t wrapperType, const std::string& instanceId)
    : stopMonitor(stopMonitor_),
      settings(settings_),
      appVO(configPath, configDir, serverUrl, protocol, aesKeyHex, productId, appName,
            multiSessionEnabled, instanceId),
      configFile(settings_, configDir, productId, appName),
      proxy(),
      versionInfo(wrapperType),
      hailNoteOnAutoSync(hailNoteOnAutoSync_) {}

// Members are destroyed in reverse order: the version texts, the proxy, the
// configuration file (which saves unsaved changes), then the creation
// arguments.
ZORConfig::~ZORConfig() = default;

std::string ZORConfig::pathInConfigDir(const std::string& name) const {
    return appVO.pathInConfigDir(name);
}

std::string ZORConfig::getConfiguredServerUrl() const {
    return appVO.serverUrl;
}

std::string ZORConfig::getCallHomeUrl() const {
    return configFile.getCallHomeUrl();
}

std::string ZORConfig::getServerUrl() const {
    // Read once into a local: another thread may change the URL between two reads, and the text
    // tested must be the text returned.
    std::string callHome = configFile.getCallHomeUrl();
    return callHome.empty() ? appVO.serverUrl : callHome;
}

bool ZORConfig::setHailNoteOnAutoSync(bool enabled) {
    // Changes the value in memory only, so it cannot fail and is not saved with the configuration
    // file.
    hailNoteOnAutoSync.store(enabled);
    return true;
}
