// How workers and messages ask whether to give up.
#ifndef ZOR_CORE_SDK_ZORSTOPMONITOR_H
#define ZOR_CORE_SDK_ZORSTOPMONITOR_H

class ZORStopMonitor {
public:
    // untilDeadline: the caller belongs to a sync or a log upload, for which
    // the stop deadline applies; everyone else gives up at once.
    virtual bool isStopRequested(bool untilDeadline) = 0;
    virtual ~ZORStopMonitor() = default;
};

#endif
