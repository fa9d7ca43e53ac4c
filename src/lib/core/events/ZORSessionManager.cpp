/*
 * Tracks the application session and the user sessions and queues a start or stop event for each
 * change. startAppSession sets the id that later user-session start events carry, so it has to run
 * before startSession. In single-session mode it also announces a user session under the same id
 * without entering it in activeSessions; stopAppSession queues the matching stop. stopAllSessions
 * ends the user sessions first and the application session last.
 */
#include "core/events/ZORSessionManager.h"

#include "core/events/ZOREventManager.h"
#include "core/events/ZOREvents.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"

#include <memory>

namespace {
// Hands a new event to the queue; it stays ours until addEvent returns.
void queue(ZOREventManager* events, ZOREventInfo* event) {
    std::unique_ptr<ZOREventInfo> owned(event);
    events->addEvent(owned.get());
    owned.release();
}
}  // namespace

// The lock has to be re-entrant: stopAllSessions holds it while it calls stopSession and
// stopAppSession, which take it again.
ZORSessionManager::ZORSessionManager(ZOREventManager* events_, bool multiSession_)
    : lock(new ZORMutexWindows(true, "SessionManager API lock")),
      events(events_),
      multiSession(multiSession_) {}

ZORSessionManager::~ZORSessionManager() = default;

void ZORSessionManager::startAppSession(const std::string& id) {
    ZORMutexLock guard(lock);
    appSessionId = id;
    queue(events, new ZOREventAppSessionStart(appSessionId));
    if (!multiSession)
        queue(events, new ZOREventUserSessionStart(appSessionId, appSessionId));
}

void ZORSessionManager::stopAppSession() {
    ZORMutexLock guard(lock);
    if (!multiSession)
        queue(events, new ZOREventUserSessionStop(appSessionId));
    queue(events, new ZOREventAppSessionStop(appSessionId));
    appSessionId.clear();
}

bool ZORSessionManager::startSession(const std::string& sessionId) {
    ZORMutexLock guard(lock);
    if (activeSessions.count(sessionId) != 0)
        return false;
    activeSessions.insert(sessionId);
    queue(events, new ZOREventUserSessionStart(appSessionId, sessionId));
    return true;
}

bool ZORSessionManager::stopSession(const std::string& sessionId) {
    ZORMutexLock guard(lock);
    std::set<std::string, std::less<>>::iterator it = activeSessions.find(sessionId);
    if (it == activeSessions.end())
        return false;
    // Queued before the erase, so if queuing throws, the session still counts as active and can be
    // stopped again.
    queue(events, new ZOREventUserSessionStop(sessionId));
    activeSessions.erase(it);
    return true;
}

bool ZORSessionManager::isSessionActive(const std::string& sessionId) {
    ZORMutexLock guard(lock);
    return activeSessions.count(sessionId) != 0;
}

bool ZORSessionManager::isSessionActiveUnlocked(std::string_view sessionId) const {
    return activeSessions.count(sessionId) != 0;
}

void ZORSessionManager::stopAllSessions() {
    ZORMutexLock guard(lock);
    while (!activeSessions.empty()) {
        // A copy, because stopSession takes its argument by reference and erases the very element
        // that begin() points to.
        std::string smallest = *activeSessions.begin();
        stopSession(smallest);
    }
    stopAppSession();
}
