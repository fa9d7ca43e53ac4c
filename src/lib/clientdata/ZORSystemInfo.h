// The SYSINFO lines of one instance: collected from the probes when the
// first payload is built, then handed out unchanged until the refresh
// interval has passed since the start of the last collection.
//
// Thread contract: serialize runs on the registration and sync-manager
// threads. The lock (re-entrant, a leaf: the probes take no library lock) is
// held for a whole collection, so another payload of the same instance waits
// for it.
#ifndef ZOR_CLIENTDATA_ZORSYSTEMINFO_H
#define ZOR_CLIENTDATA_ZORSYSTEMINFO_H

#include <string>
#include <utility>
#include <vector>

#include "clientdata/ZORSystemInfoRecord.h"
#include "clientdata/ZORSystemInfoText.h"
#include "foundation/ZORTimeSpecVO.h"

class ZORMutex;
class ZORSystemInfoProbes;
struct ZORSDKSettings;

class ZORSystemInfo {
public:
    // The settings outlive the object. probes null: the machine's own probes;
    // otherwise they are not owned and must outlive the object.
    explicit ZORSystemInfo(const ZORSDKSettings* settings, ZORSystemInfoProbes* probes = nullptr);
    ~ZORSystemInfo();

    ZORSystemInfo(const ZORSystemInfo&) = delete;
    ZORSystemInfo& operator=(const ZORSystemInfo&) = delete;

    // Under the lock: the cached lines while younger than the refresh
    // interval, else those of a fresh collection (always for the first call,
    // and also when the clock went back behind the last collection).
    std::string serialize();
    // Under the lock: stamps the time, collects, rebuilds the lines and
    // returns them.
    std::string refresh();
    // Fills a fresh record: the last update from the stamp, then the probes.
    void collect(ZORSystemInfoRecord& record);
    // Appends the record's key lines to the cached lines.
    void format(const ZORSystemInfoRecord& record);

    static void appendIfCollected(std::string& text, const std::string& key,
                                  const std::string& value) {
        ZORSystemInfoText::appendIfCollected(text, key, value);
    }
    static void appendList(std::string& text, const std::string& key,
                           const std::vector<std::string>& items) {
        ZORSystemInfoText::appendList(text, key, items);
    }
    static void appendScreenResolutions(std::string& text, const std::string& key,
                                        const std::vector<ZORScreenResolution>& monitors) {
        ZORSystemInfoText::appendScreenResolutions(text, key, monitors);
    }
    static void appendGpus(std::string& text, const std::string& key,
                           const std::vector<std::pair<std::string, std::string>>& gpus) {
        ZORSystemInfoText::appendGpus(text, key, gpus);
    }

private:
    ZORMutex* lock;  // "SystemInfo API lock", re-entrant
    const ZORSDKSettings* settings;
    ZORTimeSpecVO lastRefresh;
    std::string text;
    ZORSystemInfoProbes* probes;
    ZORSystemInfoProbes* ownedProbes;  // the machine's own, when none was given
};

#endif
