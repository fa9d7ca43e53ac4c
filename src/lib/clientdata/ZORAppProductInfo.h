// The host's product data (edition, language, version, build number), kept
// in memory for the PRODINFO section of every request. A field once set
// stays set; a later set replaces its value. Setters run on host threads,
// serialize on the request threads; the lock is a leaf.
#ifndef ZOR_CLIENTDATA_ZORAPPPRODUCTINFO_H
#define ZOR_CLIENTDATA_ZORAPPPRODUCTINFO_H

#include <string>

#include "foundation/ZOROptionalString.h"

class ZORMutex;

class ZORAppProductInfo {
public:
    ZORAppProductInfo();
    ~ZORAppProductInfo();

    ZORAppProductInfo(const ZORAppProductInfo&) = delete;
    ZORAppProductInfo& operator=(const ZORAppProductInfo&) = delete;

    // Marks all four fields set, empty values included.
    void set(const std::string& edition, const std::string& language, const std::string& version,
             const std::string& buildNumber);
    void setEdition(const std::string& edition);
    void setLanguage(const std::string& language);
    void setVersion(const std::string& version);
    void setBuildNumber(const std::string& buildNumber);

    // The PRODINFO lines; "" when no field is set.
    std::string serialize();

private:
    ZORMutex* lock;  // "AppProductInfo API lock", re-entrant
    ZOROptionalString edition;
    ZOROptionalString language;
    ZOROptionalString version;
    ZOROptionalString buildNumber;
};

#endif
