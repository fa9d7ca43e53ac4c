// The client data of one instance: custom properties, product data,
// fingerprints and system information, and the writer of the payload
// sections that the registration and sync requests carry.
//
// The block has no lock of its own: each member guards itself, and the
// payload writer asks the members one after the other, so it never holds
// two member locks at once.
#ifndef ZOR_CLIENTDATA_ZORCLIENTDATA_H
#define ZOR_CLIENTDATA_ZORCLIENTDATA_H

#include <string>

#include "clientdata/ZORAppCustomValue.h"
#include "clientdata/ZORAppProductInfo.h"
#include "clientdata/ZORFingerprint.h"
#include "clientdata/ZORSystemInfo.h"

class ZORFingerprintProbes;
class ZORSystemInfoProbes;
struct ZORSDKSettings;

class ZORClientData {
public:
    // The settings outlive the block. Null probes: the machine's own; given
    // ones are not owned and must outlive the block.
    explicit ZORClientData(const ZORSDKSettings* settings,
                           ZORFingerprintProbes* fingerprintProbes = nullptr,
                           ZORSystemInfoProbes* systemInfoProbes = nullptr);

    ZORClientData(const ZORClientData&) = delete;
    ZORClientData& operator=(const ZORClientData&) = delete;

    // Replaces the output with the payload sections PRODINFO, SYSINFO,
    // FINGERPRINTS, CUSTOM and INSTRUCTIONS, each only when not empty, and
    // returns it. With optOut only FINGERPRINTS and INSTRUCTIONS are written
    // and the other members are not even asked (no system-information
    // collection starts). Runs on the registration and sync-manager threads.
    std::string& buildPayload(std::string& payload, bool sendHailNote, bool optOut);

    // Declared order is construction order; destruction runs in reverse.
    // Each member guards itself.
    ZORAppCustomValue customValues;
    ZORAppProductInfo productInfo;
    ZORFingerprint fingerprint;
    ZORSystemInfo systemInfo;
};

#endif
