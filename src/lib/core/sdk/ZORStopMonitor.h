// How workers and messages ask whether to give up.
#ifndef ZOR_CORE_SDK_ZORSTOPMONITOR_H
#define ZOR_CORE_SDK_ZORSTOPMONITOR_H

class ZORStopMonitor {
public:
    // untilDeadline: the caller belongs to a sync or a log upload, for which
    // the stop deadline applies; everyone else gives up at once.
    virtual bool isStopRequested(bool untilDeadline) = 0;
    // True once a stop of the instance has begun, or the instance is
    // unusable. Reads no lock, so that it may be asked while another
    // instance's lock is waited for.
    virtual bool isStopping() { return false; }
    virtual ~ZORStopMonitor() = default;
};

#endif
