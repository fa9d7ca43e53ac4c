// The application session and the active user sessions of an instance; every
// opening and closing becomes a session event in the event queue.
//
// Events are queued while this manager's lock is held (adding one takes no
// lock). The SDK object calls in while it holds its API lock, and for
// isSessionActive also its state lock; the host's event calls inside the
// SDK's event gate use isSessionActiveUnlocked.
#ifndef ZOR_CORE_EVENTS_ZORSESSIONMANAGER_H
#define ZOR_CORE_EVENTS_ZORSESSIONMANAGER_H

#include <memory>
#include <set>
#include <string>
#include <string_view>

class ZOREventManager;
class ZORMutex;

class ZORSessionManager {
public:
    ZORSessionManager(ZOREventManager* events, bool multiSession);
    // Queues nothing: sessions still open simply end with the instance.
    ~ZORSessionManager();

    // Opens the application session (0001; in single-session mode also the
    // implied user session 0012 with the same id).
    void startAppSession(const std::string& appSessionId);
    // Closes it (single-session mode: 0013 first; then 0002).
    void stopAppSession();
    // Opens a user session (0012); false, and nothing queued, when active.
    bool startSession(const std::string& sessionId);
    // Closes a user session (0013); false, and nothing queued, when not active.
    bool stopSession(const std::string& sessionId);
    bool isSessionActive(const std::string& sessionId);
    // The same without this manager's lock, for a caller that knows that no
    // session opens or closes meanwhile: the host's event calls inside the
    // SDK's event gate, which every session change closes first.
    bool isSessionActiveUnlocked(std::string_view sessionId) const;

    // The closing at stop, under this manager's lock: every active user
    // session in ascending byte-wise order of its id, then the application
    // session.
    void stopAllSessions();

    ZORSessionManager(const ZORSessionManager&) = delete;
    ZORSessionManager& operator=(const ZORSessionManager&) = delete;

private:
    std::unique_ptr<ZORMutex> lock;
    ZOREventManager* events;
    bool multiSession;
    std::string appSessionId;
    // std::less on texts is byte-wise; transparent, so that a view is found
    // without a copy.
    std::set<std::string, std::less<>> activeSessions;
};

#endif
