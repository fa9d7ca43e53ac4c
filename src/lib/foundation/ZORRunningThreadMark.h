// Marks, for the length of a scope, which thread is running a worker's run.
// Workers answer "is this my own thread?" from the mark; it is cleared when
// the run ends, because Windows reuses the id of a thread that has ended, and
// a stale id would make an unrelated host thread look like the worker.
#ifndef ZOR_FOUNDATION_ZORRUNNINGTHREADMARK_H
#define ZOR_FOUNDATION_ZORRUNNINGTHREADMARK_H

#include <windows.h>

#include <atomic>

class ZORRunningThreadMark {
public:
    explicit ZORRunningThreadMark(std::atomic<unsigned long>& slot) : slot(slot) {
        slot.store(::GetCurrentThreadId());
    }
    ~ZORRunningThreadMark() { slot.store(0); }
    ZORRunningThreadMark(const ZORRunningThreadMark&) = delete;
    ZORRunningThreadMark& operator=(const ZORRunningThreadMark&) = delete;

    // True when the calling thread is the one marked in the slot.
    static bool isCurrent(const std::atomic<unsigned long>& slot) {
        return slot.load() == ::GetCurrentThreadId();
    }

private:
    std::atomic<unsigned long>& slot;
};

#endif
