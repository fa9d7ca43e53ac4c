// Watches the system clock of a running instance once a minute on its own
// thread "TimeWarpDetector" and queues a clock-jump event (0041) whenever two
// checks lie more than 62 s apart (forward or back, the period included).
//
// Thread contract: only its own thread runs run; stop and join come from the
// host thread that stops or destroys the instance. It holds no lock of its
// own; it takes the configuration file's lock for each read, and addEvent
// takes none.
#ifndef ZOR_CORE_EVENTS_ZORTIMEWARPDETECTOR_H
#define ZOR_CORE_EVENTS_ZORTIMEWARPDETECTOR_H

#include "foundation/ZORRunnable.h"
#include "foundation/ZORThread.h"
#include "foundation/ZORTimeSpecVO.h"

class ZORThread;
struct ZORWorkerContext;

class ZORTimeWarpDetector final : public ZORRunnable {
public:
    static const unsigned int periodSeconds = 60;

    // Starts the thread at once; its first run only takes the first reading.
    explicit ZORTimeWarpDetector(ZORWorkerContext* context);
    // Stops and joins the thread, then destroys it.
    ~ZORTimeWarpDetector() override;

    // One check. Does nothing (and keeps the old reading) while the server
    // disabled the client or a back-off is in force.
    void run() override;
    virtual void stop();
    virtual void join();

    ZORTimeWarpDetector(const ZORTimeWarpDetector&) = delete;
    ZORTimeWarpDetector& operator=(const ZORTimeWarpDetector&) = delete;

private:
    ZORWorkerContext* context;  // not owned
    ZORTimeSpecVO lastCheck;
    // Last, so that it is stopped and joined before the rest goes.
    ZORThreadPtr thread;
};

#endif
