#include "core/events/ZOREventManager.h"

#include "core/events/ZOREventInfo.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

ZOREventManager::ZOREventManager()
    : lock(new ZORMutexWindows(true, "EventManager API lock"))
{
}

ZOREventManager::~ZOREventManager()
{
    {
        ZORMutexLock guard(lock);
        while (!queue.empty()) {
            delete queue.front();
            queue.pop_front();
        }
    }
    delete lock;
    lock = nullptr;
}

void ZOREventManager::addEvent(ZOREventInfo* event)
{
    if (event == nullptr)
        return;
    ZORMutexLock guard(lock);
    // When this throws, the event was not taken and stays with the caller.
    queue.push_back(event);
}

ZOREventInfo* ZOREventManager::popEvent()
{
    ZORMutexLock guard(lock);
    if (queue.empty())
        return nullptr;
    ZOREventInfo* event = queue.front();
    queue.pop_front();
    return event;
}
