/*
 * Compares the system clock on each recurring run with the reading of an earlier run and queues an
 * event when the gap is too large. The constructor starts the thread that calls run; lastCheck
 * carries the reading from one run to the next.
 */
#include "core/events/ZORTimeWarpDetector.h"

#include "core/config/ZORConfig.h"
#include "core/config/ZORConfigFile.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORTimeWarpRule.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORThread.h"

#include <memory>

ZORTimeWarpDetector::ZORTimeWarpDetector(ZORWorkerContext* context_)
    : context(context_), lastCheck(0, 0) {
    thread.reset(
        ZORThread::createRecurring(*this, "TimeWarpDetector", ZORTimeSpecVO(periodSeconds, 0), 0));
    thread->start();
}

// The thread member stops and joins the thread.
ZORTimeWarpDetector::~ZORTimeWarpDetector() = default;

void ZORTimeWarpDetector::run() {
    ZORConfigFile& configFile = context->config->configFile;
    if (configFile.isDisabled())
        return;
    if (configFile.isBackoffActive())
        return;
    // Zero seconds means no reading yet; the first run then compares two readings taken back to
    // back and finds no jump.
    if (lastCheck.seconds == 0)
        lastCheck = ZORTimeSpecVO::now();
    const ZORTimeSpecVO now = ZORTimeSpecVO::now();
    const int64_t d = ZORTimeWarpRule::difference(now.seconds, lastCheck.seconds);
    // From a last reading of 1000, a reading of 1060 gives 60 and no event, while 1063 gives 63
    // and 937 gives -63, and both queue one.
    if (ZORTimeWarpRule::isWarp(d)) {
        // Ours until addEvent returns.
        std::unique_ptr<ZOREventInfo> event(
            new ZOREventTimeWarp(d, context->config->appVO.instanceId));
        context->eventManager->addEvent(event.get());
        event.release();
    }
    lastCheck = now;
}

void ZORTimeWarpDetector::stop() {
    thread->stop();
}

void ZORTimeWarpDetector::join() {
    thread->join();
}
