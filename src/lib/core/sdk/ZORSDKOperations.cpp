// The host's operations on a configured or running instance: product data
// and custom properties, sessions, events and exceptions, the manual sync,
// the connection test and the message checks.
#include "core/sdk/ZORSDK.h"

#include <optional>
#include <string_view>

#include "clientdata/ZORClientData.h"
#include "comm/ZORSyncManager.h"
#include "comm/messages/ZORCheckMessage.h"
#include "comm/messages/ZORRequestRules.h"
#include "comm/messages/ZORTestConnection.h"
#include "core/config/ZORConfig.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZOREventPool.h"
#include "core/events/ZOREventRules.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORSessionManager.h"
#include "core/sdk/ZORSDKApiLock.h"
#include "core/sdk/ZORSDKGuard.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORStringUtil.h"
#include "hailnote/ZORHailNoteManager.h"
#include "zorsdk_types.h"

using namespace zorSDKCPP;

// The checked texts of one event call: views of the host's texts, or of the
// cleaned copies kept here for the texts that needed cleaning.
struct ZOREventCallArgs {
    // These views point into the host's own strings or into the scratch strings below, so they
    // hold only while both live. Pass the struct by reference, since a copy's views would still
    // point into the original.
    std::string_view category;
    std::string_view name;
    std::string_view session;
    // The session is the instance id, which outlives the event.
    bool sessionShared = false;
    // One scratch per text, because cleaning a second text into the same string would change what
    // the first view shows. They stay empty when no text needed cleaning. trackException reuses
    // the first two for its own texts, as it has neither category nor name.
    std::string categoryScratch;
    std::string nameScratch;
    std::string sessionScratch;

    // Pairs the view with its shared flag at the moment of the call, so it is meaningful only
    // after validateEventSession has answered ZOR_CONTINUE and set both.
    ZOREventSession sessionField() const { return ZOREventSession{session, sessionShared}; }
};

namespace ZORInternal {

namespace {

// UTF-8 characters: every byte that is not a continuation byte.
std::size_t utf8Chars(const std::string& text) {
    std::size_t count = 0;
    // The bytes are read as unsigned char and masked with 0xC0: a continuation byte has the form
    // 10xxxxxx and gives 0x80. For the two bytes C3 A9 the first gives 0xC0 and counts, the second
    // gives 0x80 and does not, so the result is one character.
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string cut(const std::string& text, std::uint32_t maxChars) {
    return ZORStringUtil::truncateUtf8(text, maxChars);
}

// A host's text as trimAndClean leaves it: the text itself when it needs no
// cleaning (the usual case, no copy), else the cleaned copy kept in scratch.
std::string_view cleanedView(const std::string& text, std::string& scratch) {
    // The returned view borrows from text or from scratch, so both must outlive it and scratch
    // must not be written again while the view is in use.
    if (ZOREventRules::isClean(text))
        return text;
    scratch = ZORStringUtil::trimAndClean(text);
    return scratch;
}

// Both session limits are inclusive and count UTF-8 characters of the cleaned id, not bytes: 10
// and 64 characters pass, 9 and 65 are refused.
const int kMinSessionIdChars = 10;
const int kMaxSessionIdChars = 64;
const int kMaxHailNoteType = 2;

}  // namespace

// ---- product data and custom properties ------------------------------------

int ZORSDK::setProductData(const std::string& edition, const std::string& language,
                           const std::string& version, const std::string& buildNumber) {
    return runWithApiLock([&] {
        {
            // The state lock covers only the check and is given back at the end of this block. The
            // API lock held around the whole lambda keeps the other operations out while the data
            // is changed below.
            ZORMutexLock guard(stateLock);
            const int check = checkConfigured(false, false);
            if (check != ZOR_CONTINUE)
                return check;
        }
        const std::uint32_t limit = settings.maxProductDataChars;
        clientData->productInfo.set(cut(edition, limit), cut(language, limit), cut(version, limit),
                                    cut(buildNumber, limit));
        // The lambda declares no return type, so all its returns must agree on one. The check
        // above returns an int, and the casts on the result codes keep the rest at int too.
        return static_cast<int>(ZOR_OK);
    });
}

// The four single product-data setters share one frame.
#define ZOR_PRODUCT_SETTER(method, field)                                           \
    int ZORSDK::method(const std::string& text) {                                   \
        return runWithApiLock([&] {                                                 \
            {                                                                       \
                ZORMutexLock guard(stateLock);                                      \
                const int check = checkConfigured(false, false);                    \
                if (check != ZOR_CONTINUE)                                          \
                    return check;                                                   \
            }                                                                       \
            clientData->productInfo.field(cut(text, settings.maxProductDataChars)); \
            return static_cast<int>(ZOR_OK);                                        \
        });                                                                         \
    }
// Each line expands to a complete member function, so a change to the locking or the check in the
// frame reaches all four. setProductData has its own copy of that sequence and must be changed
// along with it.
ZOR_PRODUCT_SETTER(setProductEdition, setEdition)
ZOR_PRODUCT_SETTER(setProductLanguage, setLanguage)
ZOR_PRODUCT_SETTER(setProductVersion, setVersion)
ZOR_PRODUCT_SETTER(setProductBuildNumber, setBuildNumber)
#undef ZOR_PRODUCT_SETTER

int ZORSDK::setCustomProperty(std::uint32_t index, const std::string& value) {
    return runWithApiLock([&] {
        {
            ZORMutexLock guard(stateLock);
            const int check = checkConfigured(false, false);
            if (check != ZOR_CONTINUE)
                return check;
        }
        // The host counts properties from 1 and the store from 0. With a maximum of 20, index 1
        // goes to slot 0 and index 20 to slot 19, while 21 is refused. Zero must be refused before
        // the subtraction below, where the unsigned index would wrap to its largest value.
        if (index == 0 || index > settings.maxCustomPropertyIndex)
            return static_cast<int>(ZOR_ERROR_CUSTOM_INDEX);
        clientData->customValues.set(index - 1, cut(value, settings.maxCustomPropertyChars));
        return static_cast<int>(ZOR_OK);
    });
}

// ---- sessions ------------------------------------------------------------------

int ZORSDK::validateSessionId(const std::string& sessionId, std::string& cleaned, bool allowEmpty) {
    // cleaned is filled before any check, so the caller has the id in its cleaned form even when
    // the answer is an error. startSession depends on that, since it goes on after
    // ZOR_ERROR_SESSION_NOT_ACTIVE.
    cleaned = ZORStringUtil::trimAndClean(sessionId);
    // With multi-session off, an id that is empty after cleaning passes and any other is refused,
    // whatever its length.
    if (!config->appVO.multiSessionEnabled)
        return cleaned.empty() ? ZOR_CONTINUE : static_cast<int>(ZOR_ERROR_SESSION_ID_NOT_ALLOWED);
    if (cleaned.empty())
        return allowEmpty ? ZOR_CONTINUE : static_cast<int>(ZOR_ERROR_SESSION_ID_MISSING);
    const std::size_t chars = utf8Chars(cleaned);
    if (chars < kMinSessionIdChars)
        return ZOR_ERROR_SESSION_ID_TOO_SHORT;
    if (chars > kMaxSessionIdChars)
        return ZOR_ERROR_SESSION_ID_TOO_LONG;
    // The activity test comes last, so ZOR_ERROR_SESSION_NOT_ACTIVE also tells the caller that
    // multi-session is on and the id is well formed.
    return sessionManager->isSessionActive(cleaned)
               ? ZOR_CONTINUE
               : static_cast<int>(ZOR_ERROR_SESSION_NOT_ACTIVE);
}

int ZORSDK::checkSessionCall() {
    const int check = checkStarted();
    if (check != ZOR_CONTINUE)
        return check;
    if (!config->appVO.multiSessionEnabled)
        return static_cast<int>(ZOR_ERROR_MULTI_SESSION_DISABLED);
    return ZOR_CONTINUE;
}

int ZORSDK::startSession(const std::string& sessionId) {
    return runWithApiLock([&] {
        std::string cleaned;
        // Checked and queued under one holding of stateLock, so that a
        // registration that gives up meanwhile finds the session line queued,
        // or the call refused (newRegCompleted). Order: stateLock, the
        // session manager's lock, the event queue's.
        ZORMutexLock guard(stateLock);
        const int check = checkSessionCall();
        if (check != ZOR_CONTINUE)
            return check;
        const int valid = validateSessionId(sessionId, cleaned, false);
        if (valid == ZOR_CONTINUE)
            return static_cast<int>(ZOR_ERROR_SESSION_ALREADY_ACTIVE);
        if (valid != ZOR_ERROR_SESSION_NOT_ACTIVE)
            return valid;
        sessionManager->startSession(cleaned);
        return static_cast<int>(ZOR_OK);
    });
}

int ZORSDK::stopSession(const std::string& sessionId) {
    return runWithApiLock([&] {
        std::string cleaned;
        // As in startSession: checked and queued under one holding of
        // stateLock.
        ZORMutexLock guard(stateLock);
        const int check = checkSessionCall();
        if (check != ZOR_CONTINUE)
            return check;
        const int valid = validateSessionId(sessionId, cleaned, false);
        if (valid != ZOR_CONTINUE)
            return valid;
        sessionManager->stopSession(cleaned);
        return static_cast<int>(ZOR_OK);
    });
}

// ---- events and exceptions -------------------------------------------------------

int ZORSDK::validateEventSession(const std::string& sessionId, bool allowEmpty, bool inGate,
                                 ZOREventCallArgs& args) {
    // The same rules as validateSessionId, but working on views so that a clean id is not copied.
    // An empty id is not just accepted: it is replaced by the instance id. A change to the id
    // rules has to be made in both methods.
    const std::string_view cleaned = cleanedView(sessionId, args.sessionScratch);
    const bool multiSession = config->appVO.multiSessionEnabled;
    if (cleaned.empty()) {
        // allowEmpty matters only with multi-session on. With it off, an empty id is the normal
        // case and passes either way.
        if (multiSession && !allowEmpty)
            return ZOR_ERROR_SESSION_ID_MISSING;
        // The instance id outlives every event: it is shared, not copied.
        args.session = config->appVO.instanceId;
        args.sessionShared = true;
        return ZOR_CONTINUE;
    }
    if (!multiSession)
        return ZOR_ERROR_SESSION_ID_NOT_ALLOWED;
    const std::size_t chars = ZOREventRules::utf8Chars(cleaned);
    if (chars < kMinSessionIdChars)
        return ZOR_ERROR_SESSION_ID_TOO_SHORT;
    if (chars > kMaxSessionIdChars)
        return ZOR_ERROR_SESSION_ID_TOO_LONG;
    // Inside the gate no session opens or closes: the set is read unlocked.
    const bool active = inGate ? sessionManager->isSessionActiveUnlocked(cleaned)
                               : sessionManager->isSessionActive(std::string(cleaned));
    if (!active)
        return ZOR_ERROR_SESSION_NOT_ACTIVE;
    // This view borrows from the host's string or from sessionScratch, and unlike the instance id
    // it may go away once the call returns. The flag must therefore be false here.
    args.session = cleaned;
    args.sessionShared = false;
    return ZOR_CONTINUE;
}

int ZORSDK::validateEventArgs(const std::string& category, const std::string& name,
                              const std::string& sessionId, bool inGate, ZOREventCallArgs& args) {
    // inGate must tell the truth about how the caller got here: true selects the variants that run
    // without the state lock, which trackWith takes only when the call is outside the gate.
    const int check = inGate ? checkStartedInGate() : checkStarted();
    if (check != ZOR_CONTINUE)
        return check;
    args.category = cleanedView(category, args.categoryScratch);
    args.name = cleanedView(name, args.nameScratch);
    // Only the name is required; an empty category passes. Emptiness is tested after cleaning, so
    // a name of which cleaning leaves nothing is refused as well.
    if (args.name.empty())
        return ZOR_ERROR_EMPTY_TEXT;
    // Cut after cleaning, so that characters which cleaning removes do not use up the limit.
    args.category = ZOREventRules::cut(args.category, settings.maxCategoryChars);
    args.name = ZOREventRules::cut(args.name, settings.maxEventNameChars);
    return validateEventSession(sessionId, false, inGate, args);
}

template <typename Body>
int ZORSDK::runEventCall(Body&& body) {
    return runGuarded(state, [&]() -> int {
        {
            ZORSDKEventGate::Pass pass(eventGate);
            if (pass.entered())
                return body(true);
        }
        // The gate is closed: an operation holds (or waits for) the API lock,
        // and this call waits behind it. It does not close the gate itself
        // (the other event calls need not wait for it), and passes it should
        // it open while this call waits for its turn.
        ZORSDKApiLock api(apiTurns, eventGate, ZORSDKApiLock::GateUse::PassWhenOpen);
        if (api.passedGate())
            return body(true);
        if (!api.acquired())
            return api.refusal();
        return body(false);
    });
}

template <typename Make>
int ZORSDK::trackWith(const std::string& category, const std::string& name,
                      const std::string& sessionId, Make&& make) {
    return runEventCall([&](bool inGate) -> int {
        ZOREventCallArgs args;
        // Outside the gate the checks and the queueing share one holding of
        // stateLock, so that a registration that gives up meanwhile finds the
        // event queued, or the call refused (newRegCompleted).
        std::optional<ZORMutexLock> guard;
        if (!inGate)
            guard.emplace(stateLock);
        const int valid = validateEventArgs(category, name, sessionId, inGate, args);
        if (valid != ZOR_CONTINUE)
            return valid;
        int result = ZOR_OK;
        ZOREventInfo* event = make(args, result);
        if (event == nullptr)
            return result;
        eventManager->addEvent(event);
        return static_cast<int>(ZOR_OK);
    });
}

int ZORSDK::trackEvent(const std::string& category, const std::string& name,
                       const std::string& sessionId) {
    return trackWith(category, name, sessionId, [&](ZOREventCallArgs& a, int&) {
        return static_cast<ZOREventInfo*>(
            eventManager->pool().make<ZOREventBasic>(a.category, a.name, a.sessionField()));
    });
}

int ZORSDK::trackEventNumeric(const std::string& category, const std::string& name, double value,
                              const std::string& sessionId) {
    return trackWith(category, name, sessionId, [&](ZOREventCallArgs& a, int&) {
        return static_cast<ZOREventInfo*>(eventManager->pool().make<ZOREventNumeric>(
            a.category, a.name, value, a.sessionField()));
    });
}

int ZORSDK::trackEventText(const std::string& category, const std::string& name,
                           const std::string& text, const std::string& sessionId) {
    return trackWith(category, name, sessionId,
                     [&](ZOREventCallArgs& a, int& result) -> ZOREventInfo* {
                         // The text is not cleaned: a text of blanks is accepted.
                         if (text.empty()) {
                             result = ZOR_ERROR_EMPTY_TEXT;
                             return nullptr;
                         }
                         return eventManager->pool().make<ZOREventText>(
                             a.category, a.name, ZOREventRules::cut(text, settings.maxTextChars),
                             a.sessionField());
                     });
}

int ZORSDK::trackEventCustom(const std::string& category, const std::string& name,
                             const ZORTextPairList& pairs, const std::string& sessionId) {
    return trackWith(
        category, name, sessionId, [&](ZOREventCallArgs& a, int& result) -> ZOREventInfo* {
            // An empty list is refused with the same code as an empty text.
            if (pairs.empty()) {
                result = ZOR_ERROR_EMPTY_TEXT;
                return nullptr;
            }
            ZORNameValueList list;
            list.reserve(pairs.size());
            for (const auto& pair : pairs) {
                // Names are not cleaned; whitespace is tested before the cut.
                if (ZORStringUtil::containsWhitespace(pair.first)) {
                    // The first bad name refuses the whole event; no event has been taken from the
                    // pool yet. Testing before the cut means that with a limit of 8 the name
                    // "abcdefgh i" is refused, although its first 8 characters hold no blank.
                    // Values are not tested.
                    result = ZOR_ERROR_WHITESPACE;
                    return nullptr;
                }
                list.emplace_back(ZOREventRules::cut(pair.first, settings.maxPairNameChars),
                                  ZOREventRules::cut(pair.second, settings.maxTextChars));
            }
            // The list is moved, not copied, so it must not be used after this call.
            return eventManager->pool().make<ZOREventNameValuePairs>(
                a.category, a.name, std::move(list), a.sessionField());
        });
}

int ZORSDK::trackException(const ZORExceptionRecord& exception, const std::string& sessionId) {
    return runEventCall([&](bool inGate) -> int {
        ZOREventCallArgs args;
        // As in trackWith: outside the gate, checked and queued under one
        // holding of stateLock.
        std::optional<ZORMutexLock> guard;
        if (!inGate)
            guard.emplace(stateLock);
        const int check = inGate ? checkStartedInGate() : checkStarted();
        if (check != ZOR_CONTINUE)
            return check;
        // An exception may be reported without a session in either mode.
        const int valid = validateEventSession(sessionId, true, inGate, args);
        if (valid != ZOR_CONTINUE)
            return valid;
        std::string_view t1 = cleanedView(exception.text1, args.categoryScratch);
        std::string_view t2 = cleanedView(exception.text2, args.nameScratch);
        if (t1.empty() || t2.empty())
            return static_cast<int>(ZOR_ERROR_EMPTY_TEXT);
        const std::string_view t3 =
            ZOREventRules::cut(exception.text3, settings.maxExceptionDetailChars);
        const std::string_view t4 =
            ZOREventRules::cut(exception.text4, settings.maxExceptionDetailChars);
        t1 = ZOREventRules::cut(t1, settings.maxExceptionText1Chars);
        t2 = ZOREventRules::cut(t2, settings.maxExceptionText2Chars);
        eventManager->addEvent(
            eventManager->pool().make<ZOREventException>(t1, t2, t3, t4, args.sessionField()));
        return static_cast<int>(ZOR_OK);
    });
}

// ---- requests ------------------------------------------------------------------

int ZORSDK::sync(bool hailNote) {
    return runWithApiLock([&] {
        {
            ZORMutexLock guard(stateLock);
            const int check = checkRunning();
            if (check != ZOR_CONTINUE)
                return check;
        }
        // Only an opted-out instance runs without a sync worker, and the
        // check has refused it already.
        if (syncManager == nullptr)
            return static_cast<int>(ZOR_ERROR_STOPPED);
        if (syncManager->isInProgress())
            return static_cast<int>(ZOR_ERROR_SYNC_IN_PROGRESS);
        const std::uint32_t threshold = config->configFile.getManualSyncTimeThreshold();
        const ZORTimeSpecVO elapsed = ZORTimeSpecVO::now() - syncManager->getLastSyncTime();
        // The threshold is multiplied by 60 to compare with seconds: a value of 5 refuses a sync
        // after 299 seconds and lets one through after 300. A threshold of 0 sets no minimum wait.
        if (elapsed.seconds < threshold * 60u)
            return static_cast<int>(ZOR_ERROR_TOO_SOON);
        // canShowHailNote is asked only when the host wants a HailNote with this sync.
        const bool ask = hailNote && hailNoteManager->canShowHailNote();
        const ZORTimeSpecVO noWait(0, 0);
        return syncManager->requestSync(ask, &noWait, false) ? static_cast<int>(ZOR_OK)
                                                             : static_cast<int>(ZOR_ERROR_STOPPED);
    });
}

int ZORSDK::testConnection() {
    return runWithApiLock([&] {
        {
            ZORMutexLock guard(stateLock);
            const int check = checkConfigured(true, false);
            if (check != ZOR_CONTINUE)
                return check;
        }
        // The whole exchange, fallbacks included, runs on this thread while
        // it holds the SDK API lock.
        ZORTestConnection request(config.get());
        request.send();
        // The outcome of the exchange comes first. The product and URL flags are looked at only
        // when it answered ZOR_OK.
        const int result = ZORMessageBase::hostResult(request.getStatus());
        if (result != ZOR_OK)
            return result;
        return ZORRequestRules::connectionTestResult(request.isProductValid(),
                                                     request.isUrlValid());
    });
}

int ZORSDK::checkForHailNoteOfType(std::string& message, int& count, int& type) {
    return runWithApiLock([&] {
        {
            ZORMutexLock guard(stateLock);
            const int check = checkRunning();
            if (check != ZOR_CONTINUE)
                return check;
        }
        // The cast makes a negative type very large, so one comparison refuses both ends: -1
        // becomes 4294967295 and 3 is above the limit, while 0, 1 and 2 pass.
        if (static_cast<unsigned int>(type) > kMaxHailNoteType)
            return static_cast<int>(ZOR_ERROR_HAILNOTE_TYPE);
        const std::uint32_t threshold = config->configFile.getMessageTimeThreshold();
        const ZORTimeSpecVO now = ZORTimeSpecVO::now();
        // This threshold is compared in seconds as it stands, unlike the one in sync. Returning
        // before the stamp means a call made too soon does not lengthen the wait, and neither does
        // one refused for its type.
        if ((now - lastHailNoteCheck).seconds < threshold)
            return static_cast<int>(ZOR_ERROR_TOO_SOON);
        // Stamped before anything is sent: a check that fails also counts.
        lastHailNoteCheck = now;
        // Sent on this thread while it holds the SDK API lock; the message
        // goes straight to the caller, past the HailNote manager.
        ZORCheckMessage request(workerContext.get(), type);
        request.send();
        const int result = ZORMessageBase::hostResult(request.getStatus());
        // The outputs are written only on success.
        if (result == ZOR_OK) {
            // type is both input and output: the caller's requested type is replaced by the type
            // of the message received.
            message = request.getMessage();
            count = request.getCount();
            type = request.getMessageType();
        }
        return result;
    });
}

int ZORSDK::checkForHailNote(std::string& message, int& count, int& type) {
    // The guard here also covers the copy of the text into message, which runs after the inner
    // operation has returned and may throw for lack of memory.
    return runGuarded(state, [&] {
        std::string m;
        int c = 0;
        // The request always goes out with type 0; whatever the caller's type holds on entry is
        // ignored, so it cannot cause ZOR_ERROR_HAILNOTE_TYPE.
        int t = 0;
        const int result = checkForHailNoteOfType(m, c, t);
        if (result == ZOR_OK) {
            // The text is copied first because it is the step that can throw; count and type are
            // then still unchanged.
            message = m;
            count = c;
            type = t;
        }
        return result;
    });
}

}  // namespace ZORInternal
