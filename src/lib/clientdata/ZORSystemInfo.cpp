#include "clientdata/ZORSystemInfo.h"

#include "clientdata/ZORSystemInfoProbesWindows.h"
#include "core/config/ZORSDKSettings.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORStringUtil.h"

ZORSystemInfo::ZORSystemInfo(const ZORSDKSettings* settings_, ZORSystemInfoProbes* probes_)
    : lock(new ZORMutexWindows(true, "SystemInfo API lock")),
      settings(settings_),
      lastRefresh(0, 0),
      probes(probes_),
      ownedProbes(nullptr) {
    if (probes == nullptr) {
        ownedProbes = new ZORSystemInfoProbesWindows();
        probes = ownedProbes;
    }
}

ZORSystemInfo::~ZORSystemInfo() {
    delete ownedProbes;
    delete lock;
}

std::string ZORSystemInfo::serialize() {
    ZORMutexLock guard(lock);
    // Unsigned difference: a clock set back behind the last collection wraps
    // to a large value and so also collects. A collection always leaves the
    // LASTUPDATE line, so an empty text means none has run yet: the first
    // payload collects even on a clock that stands within a day of 1970.
    const ZORTimeSpecVO elapsed = ZORTimeSpecVO::now() - lastRefresh;
    if (!text.empty() && elapsed.seconds < settings->systemInfoRefreshSeconds) {
        return text;
    }
    return refresh();
}

std::string ZORSystemInfo::refresh() {
    ZORMutexLock guard(lock);
    text.clear();
    // Stamped before collecting: LASTUPDATE is the start of the collection.
    lastRefresh = ZORTimeSpecVO::now();
    ZORSystemInfoRecord record;
    collect(record);
    format(record);
    return text;
}

void ZORSystemInfo::collect(ZORSystemInfoRecord& record) {
    record.lastUpdate = ZORStringUtil::toString(lastRefresh.seconds);
    probes->collect(record);
}

void ZORSystemInfo::format(const ZORSystemInfoRecord& record) {
    ZORSystemInfoText::format(text, record);
}
