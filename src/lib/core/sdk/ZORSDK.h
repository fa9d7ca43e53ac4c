// The SDK object behind an instance handle. It owns everything else of the
// instance, keeps the instance state, serialises the host's calls and decides
// every result code.
//
// Locks: every public operation except getState and the five event calls
// holds apiLock ("SDK API lock") for its whole duration; state reads and
// changes take stateLock ("SDK state lock"). Order: the API turn lock (for
// an instant, or for the wait of a handler's call; never by apiLock's
// holder), the event gate (closed), apiLock, then the HailNote manager's
// lock, then stateLock, then the component locks (configuration file,
// session manager, event queue). Both SDK locks are re-entrant. Worker
// threads never take apiLock: they reach this object only through
// isStopRequested and newRegCompleted, which take stateLock. A registration
// that ends without success then, still holding stateLock, closes the event
// gate for an instant and writes the queued events (newRegCompleted): the
// one place where the gate is closed after stateLock, which is safe because
// an event call inside the gate never blocks and closers never wait for one
// another.
//
// The event calls pass eventGate instead and take no lock at all, unless an
// operation has closed the gate: then they take apiLock (and stateLock for
// their checks) as before, so they wait while that operation runs
// (ZORSDKApiLock.h).
#ifndef ZOR_CORE_SDK_ZORSDK_H
#define ZOR_CORE_SDK_ZORSDK_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/config/ZORSDKSettings.h"
#include "core/config/ZORVersionInfo.h"
#include "core/sdk/ZORSDKApiLock.h"
#include "core/sdk/ZORSDKGuard.h"
#include "core/sdk/ZORNewRegCompletionHandler.h"
#include "core/sdk/ZORStopMonitor.h"
#include "foundation/ZORTimeSpecVO.h"

class ZORMutex;
class ZORConfig;
class ZORClientData;
class ZOREventManager;
class ZORSessionManager;
class ZORLogFile;
class ZORSyncManager;
class ZORHailNoteManager;
class ZORNewRegManager;
class ZORLogWriter;
class ZORTimeWarpDetector;
class ZORSDKHailNoteHandler;
struct ZORWorkerContext;
struct ZOREventCallArgs;

// The internal answer of the checks: every check passed. Never returned to a
// host.
constexpr int ZOR_CONTINUE = -9999;

// An exception report as owned texts.
struct ZORExceptionRecord {
    std::string text1;
    std::string text2;
    std::string text3;
    std::string text4;
};

// The (name, value) pairs of a custom event, in the order given.
typedef std::vector<std::pair<std::string, std::string>> ZORTextPairList;

namespace ZORInternal {

class ZORSDK : public ZORNewRegCompletionHandler, public ZORStopMonitor {
public:
    // Builds the locks, the settings, the version texts, the event queue and
    // the HailNote manager (its thread not started). Catches nothing: a
    // failure reaches the instance factory, which then returns no handle.
    explicit ZORSDK(std::uint32_t wrapperType);
    // Stops an instance that the host did not stop (without a final sync),
    // joins the workers and deletes everything. Never throws.
    ~ZORSDK() override;
    ZORSDK(const ZORSDK&) = delete;
    ZORSDK& operator=(const ZORSDK&) = delete;

    // Public operations; each answers a zorSDKCPP::ZORResult code (the text
    // queries their text) and lets no exception out.
    std::string getSDKVersion();
    int getState();
    std::string getClientID();
    int createConfig(const std::string& configPath, const std::string& productId,
                     const std::string& appName, const std::string& serverUrl, int protocol,
                     const std::string& aesKeyHex, bool multiSessionEnabled,
                     bool hailNoteOnAutoSync);
    int setHailNoteOnAutoSync(bool enabled);
    int setProxy(const std::string& address, std::uint16_t port, const std::string& user,
                 const std::string& password);
    int setProductData(const std::string& edition, const std::string& language,
                       const std::string& version, const std::string& buildNumber);
    int setProductEdition(const std::string& edition);
    int setProductLanguage(const std::string& language);
    int setProductVersion(const std::string& version);
    int setProductBuildNumber(const std::string& buildNumber);
    int setCustomProperty(std::uint32_t index, const std::string& value);
    // Null removes the handler. The handler is not owned.
    int setHailNoteHandler(ZORSDKHailNoteHandler* handler);
    int startSDK();
    int stopSDK(int timeoutSeconds);
    int sync(bool hailNote);
    int startSession(const std::string& sessionId);
    int stopSession(const std::string& sessionId);
    int trackException(const ZORExceptionRecord& exception, const std::string& sessionId);
    int trackEvent(const std::string& category, const std::string& name,
                   const std::string& sessionId);
    int trackEventNumeric(const std::string& category, const std::string& name, double value,
                          const std::string& sessionId);
    int trackEventText(const std::string& category, const std::string& name,
                       const std::string& text, const std::string& sessionId);
    int trackEventCustom(const std::string& category, const std::string& name,
                         const ZORTextPairList& pairs, const std::string& sessionId);
    int testConnection();
    int optOut();
    int checkForHailNote(std::string& message, int& count, int& type);
    int checkForHailNoteOfType(std::string& message, int& count, int& type);

    // The SDK API lock as every operation takes it, for a caller that must
    // keep its own bookkeeping in step with one operation (the exported
    // interface's handler adapters). Re-entrant, so the operation itself
    // takes it again. On a thread inside a call of the message handler it is
    // only tried, in its turn, as for the operations themselves: check
    // acquired().
    ZORSDKApiLock lockApi() {
        return ZORSDKApiLock(apiTurns, eventGate, ZORSDKApiLock::GateUse::Close);
    }

    // ZORNewRegCompletionHandler, on the registration thread (stateLock only).
    void newRegCompleted(int result) override;
    // ZORStopMonitor, under stateLock; catches nothing.
    bool isStopRequested(bool untilDeadline) override;
    // ZORStopMonitor, from atomic reads only: states 11 to 13 and -999.
    bool isStopping() override;

    // For an instance that has just become unusable: asks the thread of
    // every worker that exists to stop, and nothing more (no last write of
    // the log, no close callback, no join), so that no worker keeps running
    // on a dead instance. Never throws.
    void haltWorkers() noexcept;
    // True on a thread of this instance that runs host code: the HailNote
    // and sync-manager threads, the registration thread; and on any thread
    // inside a call of a message handler, this instance's or another's (two
    // handlers that destroy each other's instance would each join the
    // other's thread). Such a thread must not destroy the instance.
    bool isOwnThread();

private:
    friend class ZORSDKTestAccess;

    // The common checks, called with stateLock held.
    int checkState(bool allowBackoff, bool allowOptedOut);
    int checkConfigured(bool allowBackoff, bool allowOptedOut);
    int checkStarted();
    // checkStarted, then the multi-session mode that the session calls need.
    int checkSessionCall();
    int checkRunning();
    bool isBackoffActive();
    bool isDisabled();
    // checkStarted for an event call inside the event gate, from atomic
    // reads only: the same answers, without stateLock.
    int checkStartedInGate();

    // Takes stateLock, runs check and releases stateLock again.
    template <typename Check>
    int lockedCheck(Check&& check);

    // The frame of every operation that holds the SDK API lock for its whole
    // duration: the catch-all, then the lock (or its refusal: -999 for an
    // unusable instance, -213 for a stopping one), then work.
    template <typename Work>
    int runWithApiLock(Work&& work) {
        return runGuarded(state, [&]() -> int {
            ZORSDKApiLock api = lockApi();
            if (!api.acquired())
                return api.refusal();
            return work();
        });
    }

    // Stops every worker that exists (state 12, then 13); called by stopSDK.
    void stopWorkers();
    // Writes the queued events of a run without a log writer to the file (a
    // log file of this application), after what an earlier write into it
    // could not write, and closes it; called by newRegCompleted when the
    // registration ends without success, by stopWorkers and by the
    // destructor.
    void writeQueueOfUnregisteredRun(ZORLogFile& file);
    // Create the regular or the opted-out workers; stateLock held.
    void createWorkers(const ZORTimeSpecVO& lastSync);
    void createWorkersOptedOut();

    // Argument checks of the session operations, with stateLock held;
    // ZOR_CONTINUE or a result code.
    int validateSessionId(const std::string& sessionId, std::string& cleaned, bool allowEmpty);
    // The same checks for the event calls, on views of the host's texts: with
    // stateLock held, or (inGate) inside the event gate without it.
    int validateEventArgs(const std::string& category, const std::string& name,
                          const std::string& sessionId, bool inGate, ZOREventCallArgs& args);
    int validateEventSession(const std::string& sessionId, bool allowEmpty, bool inGate,
                             ZOREventCallArgs& args);
    // The frame of the event calls: the catch-all, then body(true) inside
    // the event gate, or, while the gate is closed, body(false) holding the
    // API lock (or its refusal) as every other operation does.
    template <typename Body>
    int runEventCall(Body&& body);
    // The shared frame of the four event operations: the checks, then the
    // event that make builds (null for a refusal, with the code in result)
    // goes into the queue.
    template <typename Make>
    int trackWith(const std::string& category, const std::string& name,
                  const std::string& sessionId, Make&& make);

    // Members are destroyed in the reverse of their order here, after the
    // destructor has stopped and joined every worker: the workers first (the
    // sync and registration managers, the HailNote manager, the time-warp
    // detector, the log writer), then what they used (the log file, the
    // session manager, the event queue with the events still queued, the
    // client data, the configuration, which saves unsaved changes, and the
    // worker context), then the settings and last the two locks.
    std::unique_ptr<ZORMutex> apiLock;    // "SDK API lock", re-entrant
    std::unique_ptr<ZORMutex> stateLock;  // "SDK state lock", re-entrant
    // The stored zorSDKCPP::ZORState value; -999 is stored without stateLock.
    std::atomic<std::int32_t> state;
    ZORTimeSpecVO stopDeadline;  // {0, 0}: none
    // Written under stateLock with the event gate closed; atomic because the
    // event calls inside the gate read it without the lock.
    std::atomic<bool> optedOut;
    ZORSDKSettings settings;
    ZORVersionInfo versionInfo;
    // Null until the operation that makes each one, set at most once.
    std::unique_ptr<ZORWorkerContext> workerContext;
    std::unique_ptr<ZORConfig> config;
    std::unique_ptr<ZORClientData> clientData;
    std::unique_ptr<ZOREventManager> eventManager;
    std::unique_ptr<ZORSessionManager> sessionManager;
    std::unique_ptr<ZORLogFile> logFile;
    // The log file of a run without a log writer: made by a registration
    // that gave up (under stateLock, in state 3) or by the stop. It keeps
    // the lines that a write could not put on disk for the next write
    // (stop, then destroy). Used by one thread at a time: the stop touches
    // it only after it moved the state on under stateLock.
    std::unique_ptr<ZORLogFile> unregisteredLog;
    std::unique_ptr<ZORLogWriter> logWriter;
    std::unique_ptr<ZORTimeWarpDetector> timeWarpDetector;
    std::unique_ptr<ZORHailNoteManager> hailNoteManager;
    std::unique_ptr<ZORNewRegManager> newRegManager;
    std::unique_ptr<ZORSyncManager> syncManager;
    ZORTimeSpecVO lastHailNoteCheck;  // under apiLock
    // Closed by every operation that takes apiLock (see ZORSDKApiLock.h).
    // While it is open, state changes only through the registration outcome
    // or to -999; config, sessionManager, optedOut and the user sessions do
    // not change, so event calls inside read them without a lock.
    ZORSDKEventGate eventGate;
    // Who holds apiLock, and the turn of a handler's call that waits for it.
    ZORSDKApiTurns apiTurns;
    // Stops on their way to apiLock that will go ahead: isStopRequested
    // answers true for them already (see stopSDK).
    std::atomic<std::int32_t> stopsAnnounced;
};

}  // namespace ZORInternal

#endif
