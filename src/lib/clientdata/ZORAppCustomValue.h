// The host's numbered custom properties, kept in memory for the CUSTOM
// section of every request. Position i holds property number i + 1; the
// list only grows. Setters run on host threads, serialize on the request
// threads; the lock is a leaf.
#ifndef ZOR_CLIENTDATA_ZORAPPCUSTOMVALUE_H
#define ZOR_CLIENTDATA_ZORAPPCUSTOMVALUE_H

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZOROptionalString.h"

class ZORMutex;

class ZORAppCustomValue {
public:
    ZORAppCustomValue();
    ~ZORAppCustomValue();

    ZORAppCustomValue(const ZORAppCustomValue&) = delete;
    ZORAppCustomValue& operator=(const ZORAppCustomValue&) = delete;

    // Makes room up to the position (counted from 0) with unset entries,
    // then sets that entry. The caller admits positions 0 to 19 only.
    void set(std::uint32_t position, const std::string& value);

    // The CUSTOM lines in ascending number order; "" when no entry is set.
    std::string serialize();

private:
    ZORMutex* lock;  // "AppCustomValue API lock", re-entrant
    std::vector<ZOROptionalString> entries;
};

#endif
