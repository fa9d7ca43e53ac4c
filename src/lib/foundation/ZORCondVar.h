// A condition variable bound to a non-re-entrant ZORMutex.
//
// A thread locks the mutex, tests its condition, calls wait() or timedWait()
// (which release the mutex while blocked and hold it again on return), tests
// again and unlocks. A signalling thread changes the condition and calls
// signal() while it holds the same mutex. signal() wakes one waiter and is
// lost when nobody waits; a wait may also return early for a signal that
// arrived after an earlier wait had timed out, so callers test their
// condition again after every return.
#ifndef ZOR_FOUNDATION_ZORCONDVAR_H
#define ZOR_FOUNDATION_ZORCONDVAR_H

#include "foundation/ZORTimeSpecVO.h"

class ZORCondVar {
public:
    virtual ~ZORCondVar() {}

    // True when the time ran out, false when signalled.
    virtual bool timedWait(const ZORTimeSpecVO& duration) = 0;
    // Always true.
    virtual bool wait() = 0;
    virtual void signal() = 0;
};

#endif
