#include "core/events/ZOREventManager.h"

#include <thread>

#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZOREventManager::ZOREventManager()
    : lock(new ZORMutexWindows(true, "EventManager API lock")), tail(&stub), head(&stub) {}

ZOREventManager::~ZOREventManager() {
    {
        ZORMutexLock guard(lock);
        while (ZOREventInfo* event = popLocked())
            delete event;
    }
    delete lock;
    lock = nullptr;
}

void ZOREventManager::push(ZOREventLink* link) noexcept {
    link->queueNext.store(nullptr, std::memory_order_relaxed);
    ZOREventLink* previous = tail.exchange(link, std::memory_order_acq_rel);
    // Between the exchange and this store the list is broken at previous;
    // the consumer waits there (waitForLink).
    previous->queueNext.store(link, std::memory_order_release);
}

void ZOREventManager::addEvent(ZOREventInfo* event) noexcept {
    if (event != nullptr)
        push(event);
}

ZOREventLink* ZOREventManager::waitForLink(ZOREventLink* link) noexcept {
    for (;;) {
        ZOREventLink* next = link->queueNext.load(std::memory_order_acquire);
        if (next != nullptr)
            return next;
        // A producer between its exchange and its link: a few instructions,
        // unless it was preempted there.
        std::this_thread::yield();
    }
}

ZOREventInfo* ZOREventManager::popEvent() {
    ZORMutexLock guard(lock);
    return popLocked();
}

void ZOREventManager::popAll(std::vector<ZOREventInfo*>& batch) {
    ZORMutexLock guard(lock);
    while (ZOREventInfo* event = popLocked()) {
        try {
            batch.push_back(event);
        } catch (...) {
            delete event;
            throw;
        }
    }
}

ZOREventInfo* ZOREventManager::popLocked() {
    ZOREventLink* first = head;
    ZOREventLink* next = first->queueNext.load(std::memory_order_acquire);
    if (first == &stub) {
        if (next == nullptr) {
            if (tail.load(std::memory_order_acquire) == &stub)
                return nullptr;  // empty
            next = waitForLink(first);
        }
        // The stub leaves; the first event is next.
        head = next;
        first = next;
        next = first->queueNext.load(std::memory_order_acquire);
    }
    if (next == nullptr) {
        if (tail.load(std::memory_order_acquire) == first) {
            // first is the last event: the stub goes behind it, so that first
            // can leave while producers keep appending.
            push(&stub);
        }
        next = waitForLink(first);
    }
    head = next;
    return static_cast<ZOREventInfo*>(first);
}
