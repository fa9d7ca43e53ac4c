#include "foundation/ZORMutexWindows.h"

#include "foundation/ZORException.h"
#include "foundation/ZORStringUtil.h"

namespace {

// Since Windows Vista neither initialising nor entering a critical section
// can fail (they no longer raise on low memory), so these report success; the
// callers keep their failure paths for the texts they would report.
bool initSection(CRITICAL_SECTION* section) {
    return ::InitializeCriticalSectionAndSpinCount(section, 0) != FALSE;
}

bool enterSection(CRITICAL_SECTION* section) {
    ::EnterCriticalSection(section);
    return true;
}

const char* const kLockLogicErrors[4] = {"Mutex::lock logic error 1", "Mutex::lock logic error 2",
                                         "Mutex::lock logic error 3", "Mutex::lock logic error 4"};
const char* const kTryLockLogicErrors[4] = {
    "Mutex::tryLock logic error 1", "Mutex::tryLock logic error 2", "Mutex::tryLock logic error 3",
    "Mutex::tryLock logic error 4"};

}  // namespace

ZORMutexWindows::ZORMutexWindows(bool reentrant, const std::string& name)
    : m_reentrant(reentrant), m_name(name), m_owner(0), m_previousOwner(0), m_count(0) {
    if (!initSection(&m_bookkeepingSection)) {
        fail("MutexInitialization failure");
    }
    if (!initSection(&m_lockSection)) {
        ::DeleteCriticalSection(&m_bookkeepingSection);
        fail("MutexInitialization failure");
    }
}

ZORMutexWindows::~ZORMutexWindows() {
    ::DeleteCriticalSection(&m_lockSection);
    ::DeleteCriticalSection(&m_bookkeepingSection);
}

void ZORMutexWindows::fail(const char* text) const {
    throw ZORConcurrencyException(ZORStringUtil::formatErrorText("Mutex", m_name, text));
}

bool ZORMutexWindows::isReentrant() const {
    return m_reentrant;
}

// The bookkeeping section is never held while a thread blocks on the lock
// section. The only nesting is the reverse: the owner re-entering (which does
// not block) and unlock() leaving the lock section before the bookkeeping one.

void ZORMutexWindows::lock() {
    const uint32_t self = ::GetCurrentThreadId();
    if (!enterSection(&m_bookkeepingSection)) {
        fail("Mutex::lock guard failure 1");
    }
    if (m_owner == self) {
        if (!m_reentrant) {
            ::LeaveCriticalSection(&m_bookkeepingSection);
            fail("Mutex::lock lock is not reentrant");
        }
        if (!enterSection(&m_lockSection)) {
            ::LeaveCriticalSection(&m_bookkeepingSection);
            fail("Mutex::lock failure in EnterCriticalSection(owning)");
        }
        ++m_count;
        ::LeaveCriticalSection(&m_bookkeepingSection);
        return;
    }
    ::LeaveCriticalSection(&m_bookkeepingSection);

    if (!enterSection(&m_lockSection)) {
        fail("Mutex::lock failure in EnterCriticalSection(non-owning)");
    }
    takeOwnership(self, "Mutex::lock guard failure 2", kLockLogicErrors);
}

bool ZORMutexWindows::tryLock() {
    const uint32_t self = ::GetCurrentThreadId();
    if (!enterSection(&m_bookkeepingSection)) {
        fail("Mutex::tryLock guard failure 1");
    }
    if (m_owner == self) {
        if (!m_reentrant) {
            ::LeaveCriticalSection(&m_bookkeepingSection);
            return false;
        }
        if (!::TryEnterCriticalSection(&m_lockSection)) {
            ::LeaveCriticalSection(&m_bookkeepingSection);
            fail("Mutex::tryLock logic error 0");
        }
        ++m_count;
        ::LeaveCriticalSection(&m_bookkeepingSection);
        return true;
    }
    ::LeaveCriticalSection(&m_bookkeepingSection);

    if (!::TryEnterCriticalSection(&m_lockSection)) {
        return false;
    }
    takeOwnership(self, "Mutex::tryLock guard failure 2", kTryLockLogicErrors);
    return true;
}

// Called with the lock section held by the calling thread. On a failure the
// lock section stays entered, as the calling operation leaves it.
void ZORMutexWindows::takeOwnership(uint32_t self, const char* guardFailure,
                                    const char* const logicErrors[4]) {
    if (!enterSection(&m_bookkeepingSection)) {
        fail(guardFailure);
    }
    if (m_owner == 0 && m_count != 0) {
        ::LeaveCriticalSection(&m_bookkeepingSection);
        fail(logicErrors[0]);
    }
    if (m_owner != 0 && m_count == 0) {
        ::LeaveCriticalSection(&m_bookkeepingSection);
        fail(logicErrors[1]);
    }
    if (m_owner != 0 && m_owner != self) {
        // The bookkeeping names an owner although the lock section was free.
        // A non-re-entrant mutex held once is taken over; the recorded owner
        // may still release it once (see unlock()).
        if (m_reentrant) {
            ::LeaveCriticalSection(&m_bookkeepingSection);
            fail(logicErrors[2]);
        }
        if (m_count != 1) {
            ::LeaveCriticalSection(&m_bookkeepingSection);
            fail(logicErrors[3]);
        }
        m_previousOwner = m_owner;
        m_count = 0;
        m_owner = 0;
    }
    m_owner = self;
    ++m_count;
    ::LeaveCriticalSection(&m_bookkeepingSection);
}

void ZORMutexWindows::unlock() {
    const uint32_t self = ::GetCurrentThreadId();
    if (!enterSection(&m_bookkeepingSection)) {
        fail("Mutex::unlock guard failure 1");
    }
    if (m_owner != self) {
        if (!m_reentrant && m_previousOwner == self) {
            // Release on behalf of the thread that took the mutex over.
            ::LeaveCriticalSection(&m_lockSection);
            m_owner = 0;
            m_previousOwner = 0;
            m_count = 0;
            ::LeaveCriticalSection(&m_bookkeepingSection);
            return;
        }
        ::LeaveCriticalSection(&m_bookkeepingSection);
        fail("Mutex::unlock called on unowned lock");
    }
    // The lock section is released while the bookkeeping section is still
    // held, so a thread that was blocked on it reads the fields only after
    // the owner has been cleared.
    ::LeaveCriticalSection(&m_lockSection);
    --m_count;
    if (m_count == 0) {
        m_owner = 0;
    }
    ::LeaveCriticalSection(&m_bookkeepingSection);
}
