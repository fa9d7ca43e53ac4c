// The catch-all of every public operation of the SDK object: whatever is
// thrown inside makes the instance unusable for good.
#ifndef ZOR_CORE_SDK_ZORSDKGUARD_H
#define ZOR_CORE_SDK_ZORSDKGUARD_H

#include <atomic>
#include <cstdint>
#include <string>

#include "zorsdk_types.h"

namespace ZORInternal {

// Runs work and answers its result. Any exception sets state to -999 and
// answers -999. The store takes no lock: the lock may be what failed. Scope
// guards inside work have released their locks before the handler runs.
template <typename Work>
int runGuarded(std::atomic<std::int32_t>& state, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        state.store(zorSDKCPP::ZOR_STATE_FATAL_ERROR);
        return zorSDKCPP::ZOR_ERROR_FATAL;
    }
}

// The same for the text queries: an exception answers the empty text.
template <typename Work>
std::string runGuardedText(std::atomic<std::int32_t>& state, Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        state.store(zorSDKCPP::ZOR_STATE_FATAL_ERROR);
    }
    return std::string();
}

}  // namespace ZORInternal

#endif
