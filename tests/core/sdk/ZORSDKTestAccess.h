// White-box access to the SDK object for tests: sets states and members that
// only later operations of a running instance reach.
#ifndef ZOR_TESTS_CORE_SDK_ZORSDKTESTACCESS_H
#define ZOR_TESTS_CORE_SDK_ZORSDKTESTACCESS_H

#include <string>

#include "clientdata/ZORClientData.h"
#include "core/config/ZORConfig.h"
#include "core/sdk/ZORSDK.h"
#include "foundation/ZORMutex.h"
#include "hailnote/ZORHailNoteManager.h"

namespace ZORInternal {

// Reads and sets the inner state of a ZORSDK object through static functions, so that a test can
// start from a chosen situation without running the operations that lead to it. The back-off and
// disabled setters, like configure, go through attachConfig, which builds a configuration at the
// first call and reuses it afterwards. The stored state, the opt-out flag and the stop deadline
// are written straight into the object and need no configuration. The check functions hand back
// the SDK's own results unchanged.
class ZORSDKTestAccess {
public:
    static void setState(ZORSDK& sdk, int state) { sdk.state.store(state); }
    // This is the stored value, which can differ from what getState reports: a disabled instance
    // may store the configured state.
    static int storedState(ZORSDK& sdk) { return sdk.state.load(); }

    // Gives the instance a configuration as a successful createConfig would
    // (the state is left as it is).
    static ZORConfig& attachConfig(ZORSDK& sdk, bool multiSession = false) {
        // An existing configuration is kept as it is, so multiSession only counts in the call that
        // creates it.
        if (sdk.config == nullptr)
            sdk.config.reset(new ZORConfig(&sdk, &sdk.settings, "c:\\cfg", "C:\\CFG",
                                           "collect.example.com", 3, "", "0123456789", "TestApp",
                                           multiSession, false, sdk.versionInfo.wrapperType,
                                           "00112233445566778899AABBCCDDEEFF"));
        return *sdk.config;
    }
    // Null until a configuration exists. The SDK object keeps ownership, as it does for the other
    // pointers returned by this class, so callers must not delete them.
    static ZORConfig* config(ZORSDK& sdk) { return sdk.config.get(); }
    static ZORClientData* clientData(ZORSDK& sdk) { return sdk.clientData.get(); }

    // A configured instance in the given state.
    static void configure(ZORSDK& sdk, int state) {
        attachConfig(sdk);
        setState(sdk, state);
    }

    // Goes through the server-setting path of the configuration file and leaves the stored state
    // alone. An instance without a configuration gets one as a side effect.
    static void setBackoff(ZORSDK& sdk, bool on) {
        attachConfig(sdk).configFile.applyServerSetting("BACKOFF:", on ? "2" : "0");
    }
    static void setDisabled(ZORSDK& sdk, bool on) {
        attachConfig(sdk).configFile.applyServerSetting("DISABLED:", on ? "1" : "0");
    }
    static void setOptedOut(ZORSDK& sdk, bool on) { sdk.optedOut = on; }

    static void setStopDeadline(ZORSDK& sdk, const ZORTimeSpecVO& deadline) {
        sdk.stopDeadline = deadline;
    }
    static ZORTimeSpecVO stopDeadline(ZORSDK& sdk) { return sdk.stopDeadline; }

    static int checkState(ZORSDK& sdk, bool allowBackoff, bool allowOptedOut) {
        return sdk.checkState(allowBackoff, allowOptedOut);
    }
    static int checkConfigured(ZORSDK& sdk, bool allowBackoff, bool allowOptedOut) {
        return sdk.checkConfigured(allowBackoff, allowOptedOut);
    }
    static int checkStarted(ZORSDK& sdk) { return sdk.checkStarted(); }
    static int checkRunning(ZORSDK& sdk) { return sdk.checkRunning(); }

    static ZORMutex* apiLock(ZORSDK& sdk) { return sdk.apiLock.get(); }
    static ZORMutex* stateLock(ZORSDK& sdk) { return sdk.stateLock.get(); }
    static ZORHailNoteManager* hailNoteManager(ZORSDK& sdk) { return sdk.hailNoteManager.get(); }
};

}  // namespace ZORInternal

#endif
