/*
 * Forwards each fingerprint input to the system probes and path helpers and keeps no state.
 */
#include "clientdata/ZORFingerprintProbesWindows.h"

#include "clientdata/probes/ZORSystemProbe.h"
#include "foundation/ZORFileUtil.h"

std::vector<std::string> ZORFingerprintProbesWindows::getMacAddresses() {
    return ZORSystemProbe::getMacAddresses();
}

std::string ZORFingerprintProbesWindows::getBiosSerialNumber() {
    return ZORSystemProbe::getBiosSerialNumber();
}

std::string ZORFingerprintProbesWindows::getDiskId() {
    return ZORSystemProbe::getDiskId();
}

std::string ZORFingerprintProbesWindows::getMachineUuid() {
    return ZORSystemProbe::getMachineUuid();
}

std::string ZORFingerprintProbesWindows::normalizeConfigPath(const std::string& configPath) {
    // Variables are expanded first: a path that begins with a variable reference looks relative
    // until then and could not be made absolute correctly.
    return ZORFileUtil::normalizePath(ZORFileUtil::expandEnvironmentVariables(configPath));
}
