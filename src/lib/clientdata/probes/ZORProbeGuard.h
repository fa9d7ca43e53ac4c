#ifndef ZOR_PROBE_GUARD_H
#define ZOR_PROBE_GUARD_H

#include <string>

// Runs one probe body and turns any exception (an allocation failure, say)
// into the probe's failure value: no probe lets one escape.
class ZORProbeGuard {
public:
    template <typename Body>
    static std::string run(const char* failure, Body body) {
        try {
            return body();
        } catch (...) {
            return failure;
        }
    }
};

#endif
