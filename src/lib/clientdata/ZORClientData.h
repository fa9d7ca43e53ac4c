// The client-data block of an instance: custom properties, product data,
// fingerprints and system information.
//
// Minimal form: the four members exist with their locks and the operations
// that configuring an instance calls; they hold no data yet, so every
// section they write is empty.
#ifndef ZOR_CLIENTDATA_ZORCLIENTDATA_H
#define ZOR_CLIENTDATA_ZORCLIENTDATA_H

#include <string>

class ZORMutex;
struct ZORSDKSettings;

// Each member guards itself with its own re-entrant lock, a leaf.
class ZORAppCustomValue {
public:
    ZORAppCustomValue();
    ~ZORAppCustomValue();
    ZORAppCustomValue(const ZORAppCustomValue&) = delete;
    ZORAppCustomValue& operator=(const ZORAppCustomValue&) = delete;
    // The CUSTOM lines; "" when no entry is set.
    std::string serialize();

private:
    ZORMutex* lock;  // "AppCustomValue API lock"
};

class ZORAppProductInfo {
public:
    ZORAppProductInfo();
    ~ZORAppProductInfo();
    ZORAppProductInfo(const ZORAppProductInfo&) = delete;
    ZORAppProductInfo& operator=(const ZORAppProductInfo&) = delete;
    // The PRODINFO lines; "" when no field is set.
    std::string serialize();

private:
    ZORMutex* lock;  // "AppProductInfo API lock"
};

class ZORFingerprint {
public:
    explicit ZORFingerprint(const ZORSDKSettings* settings);
    ~ZORFingerprint();
    ZORFingerprint(const ZORFingerprint&) = delete;
    ZORFingerprint& operator=(const ZORFingerprint&) = delete;

    // The lock that createConfig holds while it sets the inputs and runs
    // the first refresh.
    ZORMutex* getLock() const;
    // The inputs, written once by createConfig under the lock.
    void setConfigPath(const std::string& configPath);
    void setProductId(const std::string& productId);
    std::string getConfigPath() const;
    std::string getProductId() const;
    // Computes the fingerprints now, on the calling thread.
    void refresh();
    // The FINGERPRINTS lines.
    std::string serialize();

private:
    ZORMutex* lock;  // "Fingerprint API lock"
    const ZORSDKSettings* settings;  // not owned
    std::string configPath;  // as the host gave it, not normalised
    std::string productId;
};

class ZORSystemInfo {
public:
    explicit ZORSystemInfo(const ZORSDKSettings* settings);
    ~ZORSystemInfo();
    ZORSystemInfo(const ZORSystemInfo&) = delete;
    ZORSystemInfo& operator=(const ZORSystemInfo&) = delete;
    // The SYSINFO lines.
    std::string serialize();

private:
    ZORMutex* lock;  // "SystemInfo API lock"
    const ZORSDKSettings* settings;  // not owned
};

class ZORClientData {
public:
    // Constructs the members in their declared order; the fingerprint and
    // system-information members keep the settings pointer, which outlives
    // them.
    explicit ZORClientData(const ZORSDKSettings* settings);
    ZORClientData(const ZORClientData&) = delete;
    ZORClientData& operator=(const ZORClientData&) = delete;

    ZORAppCustomValue customValues;
    ZORAppProductInfo productInfo;
    ZORFingerprint fingerprint;
    ZORSystemInfo systemInfo;
};

#endif
