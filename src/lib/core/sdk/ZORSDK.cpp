#include "core/sdk/ZORSDK.h"

#include "clientdata/ZORClientData.h"
#include "comm/ZORNewRegManager.h"
#include "comm/ZORSyncManager.h"
#include "core/config/ZORConfig.h"
#include "core/config/ZORConfigFileText.h"
#include "core/config/ZORProductIdLetters.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZORLogFile.h"
#include "core/events/ZORLogWriter.h"
#include "core/events/ZORSessionManager.h"
#include "core/events/ZORTimeWarpDetector.h"
#include "core/sdk/ZORCreateConfigArgs.h"
#include "core/sdk/ZORSDKApiLock.h"
#include "core/sdk/ZORSDKGuard.h"
#include "core/sdk/ZORWorkerContext.h"
#include "foundation/ZORFileText.h"
#include "foundation/ZORFileUtil.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORMutexWindows.h"
#include "foundation/ZORStringUtil.h"
#include "hailnote/ZORHailNoteManager.h"
#include "zorsdk_types.h"

using namespace zorSDKCPP;

namespace ZORInternal {

namespace {

// Three different outcomes that the host sees as one refusal code; isStopRequested also treats
// them as a reason for the workers to end.
bool isRegistrationFailure(int s) {
    return s == ZOR_STATE_REGISTRATION_FAILED || s == ZOR_STATE_REGISTRATION_GAVE_UP ||
           s == ZOR_STATE_REGISTRATION_ERROR;
}

// A requested stop already refuses host calls, although isStopRequested may let a worker go on
// until the deadline.
bool isStoppingOrStopped(int s) {
    return s == ZOR_STATE_STOP_REQUESTED || s == ZOR_STATE_STOPPING || s == ZOR_STATE_STOPPED;
}

// Registering counts as started, so calls behind checkStarted are accepted before the registration
// has finished.
bool isStartedState(int s) {
    return s == ZOR_STATE_REGISTERING || s == ZOR_STATE_RUNNING;
}

// The first rules of every state check: an unusable instance, a failed
// registration, a stopping or stopped instance.
int lifecycleRefusal(int s) {
    if (s == ZOR_STATE_FATAL_ERROR)
        return ZOR_ERROR_FATAL;
    if (isRegistrationFailure(s))
        return ZOR_ERROR_REGISTRATION_FAILED;
    if (isStoppingOrStopped(s))
        return ZOR_ERROR_STOPPED;
    return ZOR_CONTINUE;
}

}  // namespace

ZORSDK::ZORSDK(std::uint32_t wrapperType)
    : apiLock(new ZORMutexWindows(true, "SDK API lock")),
      stateLock(new ZORMutexWindows(true, "SDK state lock")),
      state(ZOR_STATE_CREATED),
      stopDeadline(0, 0),
      optedOut(false),
      settings(),
      versionInfo(wrapperType),
      eventManager(new ZOREventManager()),
      hailNoteManager(new ZORHailNoteManager(this)),
      lastHailNoteCheck(0, 0),
      apiTurns(apiLock.get(), state),
      stopsAnnounced(0) {
    // Nothing is caught here: a failure releases what was built and reaches
    // the instance factory.
}

ZORSDK::~ZORSDK() {
    try {
        stopSDK(-1);
        // Joining a worker stops its recurring thread and waits for it.
        if (syncManager != nullptr)
            syncManager->join();
        if (newRegManager != nullptr)
            newRegManager->join();
        if (hailNoteManager != nullptr) {
            hailNoteManager->stop();
            hailNoteManager->join();
        }
        if (timeWarpDetector != nullptr)
            timeWarpDetector->join();
        if (logWriter != nullptr)
            logWriter->join();
        // A run without a log writer whose stop could not write every line
        // (the disk still full or read-only) tries once more.
        if (unregisteredLog != nullptr)
            writeQueueOfUnregisteredRun(*unregisteredLog);
    } catch (...) {
        // A destructor lets nothing out; each worker's own destructor stops
        // and joins its thread again before the members go.
    }
}

// The lock is gone again when this returns, so the caller continues with apiLock alone and
// getState, which needs only stateLock, is not held up by the work that follows.
template <typename Check>
int ZORSDK::lockedCheck(Check&& check) {
    ZORMutexLock guard(stateLock);
    return check();
}

// ---- checks (stateLock held) ---------------------------------------------

int ZORSDK::checkState(bool allowBackoff, bool allowOptedOut) {
    // Read once, so that the lifecycle rules all judge the same value; ZOR_STATE_FATAL_ERROR can
    // be stored without stateLock. These rules come first: a stopped instance that is also opted
    // out answers ZOR_ERROR_STOPPED.
    const int s = state.load();
    const int refusal = lifecycleRefusal(s);
    if (refusal != ZOR_CONTINUE)
        return refusal;
    // setProxy, setHailNoteHandler and optOut pass true here and so stay usable during a back-off.
    // The disabled test below has no such exception.
    if (!allowBackoff && isBackoffActive())
        return ZOR_ERROR_BACKOFF;
    if (isDisabled())
        return ZOR_ERROR_DISABLED;
    if (!allowOptedOut && optedOut)
        return ZOR_ERROR_OPTED_OUT;
    return ZOR_CONTINUE;
}

int ZORSDK::checkConfigured(bool allowBackoff, bool allowOptedOut) {
    const int result = checkState(allowBackoff, allowOptedOut);
    if (result != ZOR_CONTINUE)
        return result;
    // Both tests are needed: createConfig sets config some steps before the state leaves
    // ZOR_STATE_CREATED, and the callers go on to dereference config.
    if (state.load() == ZOR_STATE_CREATED || config == nullptr)
        return ZOR_ERROR_NOT_CONFIGURED;
    return ZOR_CONTINUE;
}

int ZORSDK::checkStarted() {
    const int result = checkConfigured(false, false);
    if (result != ZOR_CONTINUE)
        return result;
    if (!isStartedState(state.load()))
        return ZOR_ERROR_NOT_STARTED;
    return ZOR_CONTINUE;
}

int ZORSDK::checkRunning() {
    const int result = checkConfigured(false, false);
    if (result != ZOR_CONTINUE)
        return result;
    // Stricter than checkStarted: while the instance is still registering, this one answers
    // ZOR_ERROR_NOT_STARTED and checkStarted passes.
    if (state.load() != ZOR_STATE_RUNNING)
        return ZOR_ERROR_NOT_STARTED;
    return ZOR_CONTINUE;
}

// Without a configuration there is nothing to be backed off from, so null answers false; the same
// holds for isDisabled.
bool ZORSDK::isBackoffActive() {
    return config != nullptr && config->configFile.isBackoffActive();
}

bool ZORSDK::isDisabled() {
    return config != nullptr && config->configFile.isDisabled();
}

int ZORSDK::checkStartedInGate() {
    // The order of checkState, checkConfigured and checkStarted. config is
    // set before the state leaves 0, both with the gate closed.
    const int s = state.load();
    const int refusal = lifecycleRefusal(s);
    if (refusal != ZOR_CONTINUE)
        return refusal;
    const ZORConfig* c = config.get();
    // The Unlocked readers are used because an event call inside the gate takes no lock, not even
    // that of the configuration file.
    if (c != nullptr && c->configFile.isBackoffActiveUnlocked())
        return ZOR_ERROR_BACKOFF;
    if (c != nullptr && c->configFile.isDisabledUnlocked())
        return ZOR_ERROR_DISABLED;
    if (optedOut.load())
        return ZOR_ERROR_OPTED_OUT;
    if (s == ZOR_STATE_CREATED || c == nullptr)
        return ZOR_ERROR_NOT_CONFIGURED;
    // Judges the value read at the top instead of loading state again: the registration may end in
    // between, and one call has to answer from one state.
    if (!isStartedState(s))
        return ZOR_ERROR_NOT_STARTED;
    return ZOR_CONTINUE;
}

// ---- queries ---------------------------------------------------------------

std::string ZORSDK::getSDKVersion() {
    return runGuardedText(state, [&] {
        // Answered also without the lock: it reads only what never changes
        // or guards itself.
        ZORSDKApiLock api = lockApi();
        return versionInfo.longVersion;
    });
}

// Takes stateLock but not apiLock, so it can answer while another operation is still running.
int ZORSDK::getState() {
    return runGuarded(state, [&] {
        ZORMutexLock guard(stateLock);
        // Back-off, disabled and opted out, in this order, cover the stored state in the answer
        // only. A running instance in back-off reports ZOR_STATE_BACKOFF, while state itself stays
        // ZOR_STATE_RUNNING.
        if (isBackoffActive())
            return static_cast<int>(ZOR_STATE_BACKOFF);
        if (isDisabled())
            return static_cast<int>(ZOR_STATE_DISABLED);
        if (optedOut)
            return static_cast<int>(ZOR_STATE_OPTED_OUT);
        return static_cast<int>(state.load());
    });
}

std::string ZORSDK::getClientID() {
    return runGuardedText(state, [&] {
        // Answered also without the lock: it reads only what never changes
        // or guards itself.
        ZORSDKApiLock api = lockApi();
        if (config != nullptr) {
            std::string id = config->configFile.getClientId();
            if (!id.empty())
                return id;
        }
        return std::string("0");
    });
}

bool ZORSDK::isStopRequested(bool untilDeadline) {
    ZORMutexLock guard(stateLock);
    const int s = state.load();
    if (s == ZOR_STATE_FATAL_ERROR || isRegistrationFailure(s) || s == ZOR_STATE_STOPPING ||
        s == ZOR_STATE_STOPPED)
        return true;
    if (s != ZOR_STATE_STOP_REQUESTED)
        // A stop on its way to the API lock is seen at once by every caller
        // but the syncs and uploads, which it may still wait for.
        return !untilDeadline && stopsAnnounced.load() > 0;
    if (!untilDeadline)
        return true;
    if (stopDeadline.seconds == 0)
        return false;
    return ZORTimeSpecVO::now().seconds >= stopDeadline.seconds;
}

bool ZORSDK::isStopping() {
    // A stop that is only announced does not count: it may be the handler's
    // own stop of this instance, on its way to the API lock in its turn.
    const int s = state.load();
    return s == ZOR_STATE_FATAL_ERROR || s == ZOR_STATE_STOP_REQUESTED || s == ZOR_STATE_STOPPING ||
           s == ZOR_STATE_STOPPED;
}

// ---- configuration ---------------------------------------------------------

int ZORSDK::createConfig(const std::string& configPath, const std::string& productId,
                         const std::string& appName, const std::string& serverUrl, int protocol,
                         const std::string& aesKeyHex, bool multiSessionEnabled,
                         bool hailNoteOnAutoSync) {
    return runWithApiLock([&] {
        const int check = lockedCheck([&] {
            const int s = state.load();
            if (s == ZOR_STATE_FATAL_ERROR)
                return static_cast<int>(ZOR_ERROR_FATAL);
            if (s != ZOR_STATE_CREATED)
                return static_cast<int>(ZOR_ERROR_ALREADY_CONFIGURED);
            return ZOR_CONTINUE;
        });
        if (check != ZOR_CONTINUE)
            return check;

        // The arguments in their fixed order; the file system is touched only
        // once all the texts passed. A refusal leaves nothing behind.
        const int argumentCheck = ZORCreateConfigArgs::check(configPath, productId, appName,
                                                             serverUrl, protocol, aesKeyHex);
        if (argumentCheck != ZOR_OK)
            return argumentCheck;
        const std::string configDir = ZORFileUtil::normalizePath(configPath);
        if (configDir.empty())
            return static_cast<int>(ZOR_ERROR_CONFIG_PATH_EMPTY);
        if (!ZORFileUtil::isDirectory(configDir))
            return static_cast<int>(ZOR_ERROR_CONFIG_PATH_NOT_DIRECTORY);
        // A directory too long for the configuration file's temporary name
        // cannot take the files of the instance either.
        const std::size_t longestName = ZORConfigFileText::longestFileNameLength(
            ZORConfigFileText::fileNamePrefix(productIdToLetters(productId), appName));
        if (!ZORFileText::nameFitsInDirectory(configDir, longestName) ||
            !ZORFileUtil::isDirectoryWritable(configDir))
            return static_cast<int>(ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE);

        const std::string instanceId = ZORStringUtil::newUuidHex();
        std::unique_ptr<ZORConfig> newConfig(new ZORConfig(
            this, &settings, configPath, configDir, serverUrl, static_cast<std::uint32_t>(protocol),
            aesKeyHex, productId, appName, multiSessionEnabled, hailNoteOnAutoSync,
            versionInfo.wrapperType, instanceId));
        {
            // getState reads config holding only stateLock.
            ZORMutexLock guard(stateLock);
            config = std::move(newConfig);
        }
        std::unique_ptr<ZORClientData> newClientData(new ZORClientData(&settings));
        {
            ZORMutexLock guard(stateLock);
            clientData = std::move(newClientData);
        }
        {
            // The fingerprints are computed now, on this thread, from the
            // path exactly as the host gave it.
            ZORFingerprint& fingerprint = clientData->fingerprint;
            ZORMutexLock guard(fingerprint.getLock());
            fingerprint.setConfigPath(configPath);
            fingerprint.setProductId(productId);
            fingerprint.refresh();
        }
        const bool loaded = config->configFile.load();
        if (!loaded && (config->configFile.isClientIdTooLongForDirectory() ||
                        config->configFile.isFileUnreadable())) {
            // The directory holds this installation's registration, under an
            // id that its log files cannot carry here, or in a file that
            // another process keeps from being read. Registering again
            // would drop the identity: refuse the directory as one that
            // cannot take the instance's files, and leave everything as it was.
            ZORMutexLock guard(stateLock);
            clientData.reset();
            config.reset();
            return static_cast<int>(ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE);
        }

        ZORMutexLock guard(stateLock);
        if (!loaded) {
            state.store(ZOR_STATE_CONFIGURED_NEW);
            return static_cast<int>(ZOR_OK);
        }
        // A DISABLED file configures the instance all the same.
        state.store(ZOR_STATE_CONFIGURED);
        return static_cast<int>(isDisabled() ? ZOR_ERROR_DISABLED : ZOR_OK);
    });
}

int ZORSDK::setHailNoteOnAutoSync(bool enabled) {
    return runWithApiLock([&] {
        // Both locks are held throughout.
        ZORMutexLock guard(stateLock);
        // Refused during a back-off, unlike setProxy.
        const int check = checkConfigured(false, false);
        if (check != ZOR_CONTINUE)
            return check;
        config->setHailNoteOnAutoSync(enabled);
        return static_cast<int>(ZOR_OK);
    });
}

int ZORSDK::setProxy(const std::string& address, std::uint16_t port, const std::string& user,
                     const std::string& password) {
    return runWithApiLock([&] {
        // Does not ask whether the instance has started, so the proxy can also be changed while it
        // is running.
        const int check = lockedCheck([&] { return checkConfigured(true, false); });
        if (check != ZOR_CONTINUE)
            return check;
        // User and password come together or not at all: two empty texts pass, a user without a
        // password is refused.
        if (user.empty() != password.empty())
            return static_cast<int>(ZOR_ERROR_PROXY_CREDENTIALS);
        // The same pairing for address and port: an empty address with port 0 passes, an empty
        // address with port 8080 or an address with port 0 is refused.
        if (address.empty() != (port == 0))
            return static_cast<int>(ZOR_ERROR_PROXY_ADDRESS);
        config->proxy.set(address, port, user, password);
        return static_cast<int>(ZOR_OK);
    });
}

int ZORSDK::setHailNoteHandler(ZORSDKHailNoteHandler* handler) {
    return runWithApiLock([&] {
        const int check = lockedCheck([&] {
            // checkState rather than checkConfigured, so the handler can be set before
            // createConfig.
            const int result = checkState(true, false);
            if (result != ZOR_CONTINUE)
                return result;
            if (isStartedState(state.load()))
                return static_cast<int>(ZOR_ERROR_ALREADY_STARTED);
            return ZOR_CONTINUE;
        });
        if (check != ZOR_CONTINUE)
            return check;
        // stateLock has been released by now, as the lock order puts the HailNote manager's lock
        // before it.
        hailNoteManager->setHandler(handler);
        return static_cast<int>(ZOR_OK);
    });
}

int ZORSDK::optOut() {
    return runWithApiLock([&] {
        ZORMutexLock guard(stateLock);
        const int check = checkConfigured(true, false);
        // A second call is refused with ZOR_ERROR_OPTED_OUT, because opted out is not allowed
        // here.
        if (check != ZOR_CONTINUE)
            return check;
        if (isStartedState(state.load()))
            return static_cast<int>(ZOR_ERROR_ALREADY_STARTED);
        // Leaves state as it is. From here on getState reports ZOR_STATE_OPTED_OUT unless back-off
        // or disabled comes first, and checks that do not allow opting out refuse.
        optedOut = true;
        return static_cast<int>(ZOR_OK);
    });
}

}  // namespace ZORInternal
