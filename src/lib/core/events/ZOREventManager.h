// The event queue: an unbounded first-in, first-out queue of events between
// their producers (host threads, the session manager, the time-warp detector)
// and the log writer, which drains it; and the pool of memory that the host's
// events are built in.
//
// The queue is an intrusive list: addEvent links the event in with one
// atomic exchange on the tail and takes no lock, so producers never wait for
// each other or for the consumer; events come out in the order of those
// exchanges, so each producer's events keep their order. popEvent is for
// one consumer at a time (the log writer, the tests); it holds the
// "EventManager API lock", a leaf that producers never take. A push that has
// exchanged the tail but not yet linked its predecessor is waited for, so a
// pop sees every push that has returned.
//
// Events are handed over by pointer: the producer owns an event until
// addEvent, the queue until popEvent, the caller of popEvent afterwards.
// addEvent allocates nothing and never throws.
#ifndef ZOR_CORE_EVENTS_ZOREVENTMANAGER_H
#define ZOR_CORE_EVENTS_ZOREVENTMANAGER_H

#include <atomic>
#include <vector>

#include "core/events/ZOREventInfo.h"
#include "core/events/ZOREventPool.h"

class ZORMutex;

class ZOREventManager {
public:
    ZOREventManager();
    // Deletes the events still queued, without writing them, then the pool.
    ~ZOREventManager();

    // Appends the event at the back and takes ownership; null is ignored.
    void addEvent(ZOREventInfo* event) noexcept;
    // Removes and returns the front event (the caller owns it), or null.
    ZOREventInfo* popEvent();
    // Moves every queued event to the back of batch, in order, under one
    // holding of the lock. When it throws, the event in hand was deleted and
    // those moved before stay in batch.
    void popAll(std::vector<ZOREventInfo*>& batch);

    ZOREventPool& pool() { return eventPool; }

    ZOREventManager(const ZOREventManager&) = delete;
    ZOREventManager& operator=(const ZOREventManager&) = delete;

private:
    void push(ZOREventLink* link) noexcept;
    ZOREventInfo* popLocked();
    static ZOREventLink* waitForLink(ZOREventLink* link) noexcept;

    ZORMutex* lock;
    // The producers' end, on its own cache line.
    alignas(64) std::atomic<ZOREventLink*> tail;
    // The consumer's end (under lock): the stub or the next event to leave.
    alignas(64) ZOREventLink* head;
    // Stands in the list whenever the last event leaves, so that the list
    // is never empty and producers never touch head.
    ZOREventLink stub;
    ZOREventPool eventPool;
};

#endif
