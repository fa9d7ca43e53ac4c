/*
 * Ties a mutex's lock to a scope; the mutex must outlive it.
 */
#include "foundation/ZORMutexLock.h"

ZORMutexLock::ZORMutexLock(ZORMutex* mutex) : m_mutex(mutex) {
    m_mutex->lock();
}

ZORMutexLock::~ZORMutexLock() {
    try {
        m_mutex->unlock();
    } catch (...) {
    }
}
