// The configuration of one instance: the creation arguments, the
// server-controlled settings, the proxy and the version texts. Created once
// by createConfig and owned by the SDK object.
#ifndef ZOR_CORE_CONFIG_ZORCONFIG_H
#define ZOR_CORE_CONFIG_ZORCONFIG_H

#include <atomic>
#include <cstdint>
#include <string>

#include "core/config/ZORConfigAppVO.h"
#include "core/config/ZORConfigFile.h"
#include "core/config/ZORConfigProxy.h"
#include "core/config/ZORVersionInfo.h"

class ZORStopMonitor;
struct ZORSDKSettings;

class ZORConfig {
public:
    // The arguments were validated by createConfig; nothing is checked here.
    ZORConfig(ZORStopMonitor* stopMonitor, const ZORSDKSettings* settings,
              const std::string& configPath, const std::string& configDir,
              const std::string& serverUrl, std::uint32_t protocol, const std::string& aesKeyHex,
              const std::string& productId, const std::string& appName, bool multiSessionEnabled,
              bool hailNoteOnAutoSync, std::uint32_t wrapperType, const std::string& instanceId);
    ~ZORConfig();
    ZORConfig(const ZORConfig&) = delete;
    ZORConfig& operator=(const ZORConfig&) = delete;

    // A file in the configuration directory; "" for a name that is not a
    // single valid file-name component.
    std::string pathInConfigDir(const std::string& name) const;

    std::string getConfiguredServerUrl() const;
    std::string getCallHomeUrl() const;
    // The call-home URL when the server set one, else the configured address.
    std::string getServerUrl() const;

    bool setHailNoteOnAutoSync(bool enabled);

    // Fixed after construction and read without a lock, except where noted.
    ZORStopMonitor* const stopMonitor;     // the SDK object, not owned
    const ZORSDKSettings* const settings;  // the SDK object's block, not owned
    const ZORConfigAppVO appVO;
    ZORConfigFile configFile;  // guarded by its own lock
    ZORConfigProxy proxy;      // guarded by its own lock
    const ZORVersionInfo versionInfo;
    // Written by host calls, read by the sync and registration threads at
    // their next run.
    std::atomic<bool> hailNoteOnAutoSync;
};

#endif
