// What a fingerprint refresh reads from the machine. The library uses
// ZORFingerprintProbesWindows; tests hand in fixed inputs.
#ifndef ZOR_CLIENTDATA_ZORFINGERPRINTPROBES_H
#define ZOR_CLIENTDATA_ZORFINGERPRINTPROBES_H

#include <string>
#include <vector>

class ZORFingerprintProbes {
public:
    virtual ~ZORFingerprintProbes() {}

    // MAC texts of the Ethernet and wireless adapters in adapter order.
    virtual std::vector<std::string> getMacAddresses() = 0;
    // Each a text, or a failure marker ("", "ERROR", "NOT_COLLECTED").
    virtual std::string getBiosSerialNumber() = 0;
    virtual std::string getDiskId() = 0;
    virtual std::string getMachineUuid() = 0;
    // The configuration path with its environment references expanded,
    // made absolute and canonical; "" when that fails.
    virtual std::string normalizeConfigPath(const std::string& configPath) = 0;
};

#endif
