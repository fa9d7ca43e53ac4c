// Test helpers: the process-wide test hooks of the library set for the
// length of a scope and put back to the shipped behaviour when the scope
// ends, also when an assertion leaves the test early.
#ifndef ZOR_TESTS_SUPPORT_ZORTESTGUARDS_H
#define ZOR_TESTS_SUPPORT_ZORTESTGUARDS_H

#include "comm/ZORNewRegManager.h"
#include "comm/ZORSyncManager.h"
#include "foundation/ZORTimeSpecVO.h"
#include "hailnote/ZORHailNoteManager.h"

namespace ZORTest {

// Calls setter(value) now and setter(restored) at the end of the scope.
template <typename Value>
class ScopedHook {
public:
    typedef void (*Setter)(Value);
    ScopedHook(Setter setter_, Value value, Value restored_ = Value())
        : setter(setter_), restored(restored_) {
        setter(value);
    }
    ~ScopedHook() { setter(restored); }
    ScopedHook(const ScopedHook&) = delete;
    ScopedHook& operator=(const ScopedHook&) = delete;

private:
    Setter setter;
    Value restored;
};

// ZORTimeSpecVO::now answers the clock's time; then the system clock again.
class ScopedClock : ScopedHook<ZORTimeSpecVO::ClockFunction> {
public:
    explicit ScopedClock(ZORTimeSpecVO::ClockFunction clock)
        : ScopedHook(&ZORTimeSpecVO::setClockForTesting, clock) {}
};

// Every sync worker uses the exchange; then the build's own one.
class ScopedSyncExchange : ScopedHook<ZORSyncManager::SyncExchange> {
public:
    explicit ScopedSyncExchange(ZORSyncManager::SyncExchange exchange)
        : ScopedHook(&ZORSyncManager::setExchangeForTesting, exchange) {}
};

// Every registration worker uses the exchange; then the build's own one.
class ScopedRegistrationExchange : ScopedHook<ZORNewRegManager::RegistrationExchange> {
public:
    explicit ScopedRegistrationExchange(ZORNewRegManager::RegistrationExchange exchange)
        : ScopedHook(&ZORNewRegManager::setExchangeForTesting, exchange) {}
};

// Construction of a HailNote manager (and so of an instance) fails.
class ScopedHailNoteConstructionFailure : ScopedHook<bool> {
public:
    ScopedHailNoteConstructionFailure()
        : ScopedHook(&ZORHailNoteManager::setConstructionFailureForTesting, true, false) {}
};

// The period of the registration workers constructed in the scope; the
// guard keeps the value the hook points to.
class ScopedRegistrationPeriod {
public:
    explicit ScopedRegistrationPeriod(const ZORTimeSpecVO& period_) : period(period_) {
        ZORNewRegManager::setPeriodForTesting(&period);
    }
    ~ScopedRegistrationPeriod() { ZORNewRegManager::setPeriodForTesting(nullptr); }
    ScopedRegistrationPeriod(const ScopedRegistrationPeriod&) = delete;
    ScopedRegistrationPeriod& operator=(const ScopedRegistrationPeriod&) = delete;

private:
    const ZORTimeSpecVO period;
};

}  // namespace ZORTest

#endif
