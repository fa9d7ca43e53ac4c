// The cached system-information record of an instance.
//
// Minimal form: the lock exists, the record is empty.
#ifndef ZOR_CLIENTDATA_ZORSYSTEMINFO_H
#define ZOR_CLIENTDATA_ZORSYSTEMINFO_H

#include <string>

class ZORMutex;
struct ZORSDKSettings;

class ZORSystemInfo {
public:
    explicit ZORSystemInfo(const ZORSDKSettings* settings);
    ~ZORSystemInfo();
    ZORSystemInfo(const ZORSystemInfo&) = delete;
    ZORSystemInfo& operator=(const ZORSystemInfo&) = delete;
    // The SYSINFO lines.
    std::string serialize();

private:
    ZORMutex* lock;  // "SystemInfo API lock", re-entrant, a leaf
    const ZORSDKSettings* settings;  // not owned
};

#endif
