// The event queue: an unbounded first-in, first-out queue of events between
// their producers (host threads, the session manager, the time-warp detector)
// and the log writer, which drains it.
//
// Events are handed over by pointer: the producer owns an event until
// addEvent returns, the queue until popEvent, the caller of popEvent
// afterwards. An addEvent that throws has not taken the event.
// The queue's lock is a leaf: nothing else is locked while it is held.
#ifndef ZOR_CORE_EVENTS_ZOREVENTMANAGER_H
#define ZOR_CORE_EVENTS_ZOREVENTMANAGER_H

#include <deque>

class ZOREventInfo;
class ZORMutex;

class ZOREventManager
{
public:
    ZOREventManager();
    // Deletes the events still queued, without writing them.
    ~ZOREventManager();

    // Appends the event at the back and takes ownership; null is ignored.
    // When it throws, the event was not taken: the caller still owns it.
    void addEvent(ZOREventInfo* event);
    // Removes and returns the front event (the caller owns it), or null.
    ZOREventInfo* popEvent();

    ZOREventManager(const ZOREventManager&) = delete;
    ZOREventManager& operator=(const ZOREventManager&) = delete;

private:
    ZORMutex* lock;
    std::deque<ZOREventInfo*> queue;
};

#endif
