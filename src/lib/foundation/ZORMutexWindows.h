// ZORMutex over two critical sections: the lock section that callers hold,
// and a bookkeeping section held only for the few steps that read or write
// the owner fields.
#ifndef ZOR_FOUNDATION_ZORMUTEXWINDOWS_H
#define ZOR_FOUNDATION_ZORMUTEXWINDOWS_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "foundation/ZORMutex.h"

class ZORMutexWindows : public ZORMutex {
public:
    // Throws ZORConcurrencyException when a critical section cannot be
    // initialised.
    ZORMutexWindows(bool reentrant, const std::string& name);
    // Does not check whether the mutex is still held.
    ~ZORMutexWindows() override;

    ZORMutexWindows(const ZORMutexWindows&) = delete;
    ZORMutexWindows& operator=(const ZORMutexWindows&) = delete;

    void lock() override;
    bool tryLock() override;
    void unlock() override;
    bool isReentrant() const override;

private:
    // The common tail of lock() and tryLock() once the lock section is held:
    // checks the bookkeeping and records the calling thread as the owner.
    // The texts are those of the calling operation.
    void takeOwnership(uint32_t self, const char* guardFailure, const char* const logicErrors[4]);
    [[noreturn]] void fail(const char* text) const;

    const bool m_reentrant;
    const std::string m_name;
    CRITICAL_SECTION m_lockSection;
    CRITICAL_SECTION m_bookkeepingSection;
    // Guarded by m_bookkeepingSection.
    uint32_t m_owner;
    uint32_t m_previousOwner;
    uint32_t m_count;
};

#endif
