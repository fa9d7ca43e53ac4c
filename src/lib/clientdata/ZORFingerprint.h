// The four machine fingerprints (V5, V4, V3 and the machine id) of one
// instance, computed from the probes, the configuration path and the
// product id, and recomputed when older than the refresh interval.
//
// Thread contract: createConfig sets the inputs and runs the first refresh
// on the host thread; serialize runs on the registration and sync-manager
// threads. The lock (re-entrant, a leaf: the probes take no library lock)
// covers a whole refresh and the building of the lines, so the four lines
// always come from one refresh.
#ifndef ZOR_CLIENTDATA_ZORFINGERPRINT_H
#define ZOR_CLIENTDATA_ZORFINGERPRINT_H

#include <string>
#include <vector>

#include "clientdata/ZORFingerprintRules.h"
#include "foundation/ZORTimeSpecVO.h"

class ZORMutex;
class ZORFingerprintProbes;
struct ZORSDKSettings;

class ZORFingerprint {
public:
    // The settings outlive the object. probes null: the machine's own probes;
    // otherwise they are not owned and must outlive the object.
    explicit ZORFingerprint(const ZORSDKSettings* settings, ZORFingerprintProbes* probes = nullptr);
    ~ZORFingerprint();

    ZORFingerprint(const ZORFingerprint&) = delete;
    ZORFingerprint& operator=(const ZORFingerprint&) = delete;

    // The lock that createConfig holds while it sets the inputs and runs the
    // first refresh.
    ZORMutex* getLock() const { return lock; }
    // The inputs, each under the lock: the configuration path exactly as the
    // host gave it (not normalised) and the product id.
    void setConfigPath(const std::string& configPath);
    void setProductId(const std::string& productId);
    std::string getConfigPath() const;
    std::string getProductId() const;
    // Under the lock: computes V5, V4, V3 and the machine id now and stamps
    // the time.
    void refresh();
    // Under the lock: refreshes first when at least the refresh interval has
    // passed since the last refresh (or the clock went back behind it), then
    // returns the four FINGERPRINTS lines.
    std::string serialize();

    static std::string pickMacAddress(const std::vector<std::string>& macs) {
        return ZORFingerprintRules::pickMacAddress(macs);
    }
    static bool isBogusMacAddress(const std::string& mac) {
        return ZORFingerprintRules::isBogusMacAddress(mac);
    }
    static bool isVirtualMachineMacAddress(const std::string& mac) {
        return ZORFingerprintRules::isVirtualMachineMacAddress(mac);
    }
    static std::string legacyHash22(const std::string& text) {
        return ZORFingerprintRules::legacyHash22(text);
    }
    static std::string legacyPathHash22(const std::string& configPath) {
        return ZORFingerprintRules::legacyPathHash22(configPath);
    }
    static std::string joinStrings(const std::vector<std::string>& items,
                                   const std::string& separator) {
        return ZORFingerprintRules::joinStrings(items, separator);
    }
    static std::string toLowerHex(const std::string& bytes) {
        return ZORFingerprintRules::toLowerHex(bytes);
    }
    static std::string wrapAt64(const std::string& text) {
        return ZORFingerprintRules::wrapAt64(text);
    }

private:
    void computeV5();
    void computeV4();
    void computeV3();
    void computeMachineId();

    ZORMutex* lock;  // "Fingerprint API lock", re-entrant
    const ZORSDKSettings* settings;
    ZORTimeSpecVO lastRefresh;
    std::string configPath;
    std::string productId;
    std::string v5;
    std::string v4;
    std::string v3;
    std::string machineId;
    ZORFingerprintProbes* probes;
    ZORFingerprintProbes* ownedProbes;  // the machine's own, when none was given
};

#endif
