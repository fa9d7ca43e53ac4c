// The work that a ZORThread runs. The worker owns its thread; the thread does
// not own its runnable.
#ifndef ZOR_FOUNDATION_ZORRUNNABLE_H
#define ZOR_FOUNDATION_ZORRUNNABLE_H

class ZORRunnable {
public:
    virtual ~ZORRunnable() {}
    // Called only on the thread's own operating-system thread, with no lock
    // of the thread held.
    virtual void run() = 0;
};

#endif
