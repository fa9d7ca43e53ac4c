// The machine's own fingerprint inputs: the system probes and the path
// helpers.
#ifndef ZOR_CLIENTDATA_ZORFINGERPRINTPROBESWINDOWS_H
#define ZOR_CLIENTDATA_ZORFINGERPRINTPROBESWINDOWS_H

#include "clientdata/ZORFingerprintProbes.h"

class ZORFingerprintProbesWindows : public ZORFingerprintProbes {
public:
    std::vector<std::string> getMacAddresses() override;
    std::string getBiosSerialNumber() override;
    std::string getDiskId() override;
    std::string getMachineUuid() override;
    std::string normalizeConfigPath(const std::string& configPath) override;
};

#endif
