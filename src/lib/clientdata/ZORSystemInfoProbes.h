// What a system-information collection reads from the machine. The library
// uses ZORSystemInfoProbesWindows; tests hand in fixed records.
#ifndef ZOR_CLIENTDATA_ZORSYSTEMINFOPROBES_H
#define ZOR_CLIENTDATA_ZORSYSTEMINFOPROBES_H

#include "clientdata/ZORSystemInfoRecord.h"

class ZORSystemInfoProbes {
public:
    virtual ~ZORSystemInfoProbes() {}

    // Fills every field of the record except the last update, which the
    // caller stamps. Never throws.
    virtual void collect(ZORSystemInfoRecord& record) = 0;
};

#endif
