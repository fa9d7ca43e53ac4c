// The machine fingerprints of an instance.
//
// Minimal form: the inputs and the lock exist, the fingerprints are empty.
#ifndef ZOR_CLIENTDATA_ZORFINGERPRINT_H
#define ZOR_CLIENTDATA_ZORFINGERPRINT_H

#include <string>

class ZORMutex;
struct ZORSDKSettings;

class ZORFingerprint {
public:
    explicit ZORFingerprint(const ZORSDKSettings* settings);
    ~ZORFingerprint();
    ZORFingerprint(const ZORFingerprint&) = delete;
    ZORFingerprint& operator=(const ZORFingerprint&) = delete;

    // "Fingerprint API lock", re-entrant, a leaf: createConfig holds it while
    // it sets the inputs and runs the first refresh.
    ZORMutex* getLock() const { return lock; }
    // The inputs, written once by createConfig.
    void setConfigPath(const std::string& configPath);
    void setProductId(const std::string& productId);
    std::string getConfigPath() const;
    std::string getProductId() const;
    // Computes the fingerprints now, on the calling thread.
    void refresh();
    // The FINGERPRINTS lines.
    std::string serialize();

private:
    ZORMutex* lock;
    const ZORSDKSettings* settings;  // not owned
    std::string configPath;  // as the host gave it, not normalised
    std::string productId;
};

#endif
