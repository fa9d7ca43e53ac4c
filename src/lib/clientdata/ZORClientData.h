// The client-data block of an instance: custom properties, product data,
// fingerprints and system information. It has no lock of its own: each
// member guards itself.
#ifndef ZOR_CLIENTDATA_ZORCLIENTDATA_H
#define ZOR_CLIENTDATA_ZORCLIENTDATA_H

#include "clientdata/ZORAppCustomValue.h"
#include "clientdata/ZORAppProductInfo.h"
#include "clientdata/ZORFingerprint.h"
#include "clientdata/ZORSystemInfo.h"

struct ZORSDKSettings;

class ZORClientData {
public:
    // Constructs the members in their declared order; the fingerprint and
    // system-information members keep the settings pointer, which outlives
    // them. Destruction runs in reverse order.
    explicit ZORClientData(const ZORSDKSettings* settings);
    ZORClientData(const ZORClientData&) = delete;
    ZORClientData& operator=(const ZORClientData&) = delete;

    ZORAppCustomValue customValues;
    ZORAppProductInfo productInfo;
    ZORFingerprint fingerprint;
    ZORSystemInfo systemInfo;
};

#endif
