// The machine's own system information, read through the system probes.
#ifndef ZOR_CLIENTDATA_ZORSYSTEMINFOPROBESWINDOWS_H
#define ZOR_CLIENTDATA_ZORSYSTEMINFOPROBESWINDOWS_H

#include "clientdata/ZORSystemInfoProbes.h"

class ZORSystemInfoProbesWindows : public ZORSystemInfoProbes {
public:
    // The probes run in the record's order from core count to battery
    // present, then .NET versions and releases, monitors, display adapters,
    // the virtual environment, and the touch screen last.
    void collect(ZORSystemInfoRecord& record) override;
};

#endif
