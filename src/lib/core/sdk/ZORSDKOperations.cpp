// The host's operations on a configured or running instance: product data
// and custom properties, sessions, events and exceptions, the manual sync,
// the connection test and the message checks.
#include "core/sdk/ZORSDK.h"

#include <memory>

#include "clientdata/ZORClientData.h"
#include "comm/ZORSyncManager.h"
#include "comm/messages/ZORCheckMessage.h"
#include "comm/messages/ZORRequestRules.h"
#include "comm/messages/ZORTestConnection.h"
#include "core/config/ZORConfig.h"
#include "core/events/ZOREventManager.h"
#include "core/events/ZOREvents.h"
#include "core/events/ZORSessionManager.h"
#include "core/sdk/ZORSDKApiLock.h"
#include "core/sdk/ZORSDKGuard.h"
#include "foundation/ZORMutexLock.h"
#include "foundation/ZORStringUtil.h"
#include "hailnote/ZORHailNoteManager.h"
#include "zorsdk_types.h"

using namespace zorSDKCPP;

namespace ZORInternal {

namespace {

// UTF-8 characters: every byte that is not a continuation byte.
std::size_t utf8Chars(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string cut(const std::string& text, std::uint32_t maxChars) {
    return ZORStringUtil::truncateUtf8(text, maxChars);
}

// Hands a new event to the queue, which owns it from then on.
void queueEvent(ZOREventManager* queue, ZOREventInfo* event) {
    std::unique_ptr<ZOREventInfo> owned(event);
    queue->addEvent(owned.get());
    owned.release();
}

const int kMinSessionIdChars = 10;
const int kMaxSessionIdChars = 64;
const int kMaxHailNoteType = 2;

} // namespace

// ---- product data and custom properties ------------------------------------

int ZORSDK::setProductData(const std::string& edition, const std::string& language,
                           const std::string& version, const std::string& buildNumber) {
    return runWithApiLock([&] {
        {
            ZORMutexLock guard(stateLock);
            const int check = checkConfigured(false, false);
            if (check != ZOR_CONTINUE)
                return check;
        }
        const std::uint32_t limit = settings.maxProductDataChars;
        clientData->productInfo.set(cut(edition, limit), cut(language, limit),
                                    cut(version, limit), cut(buildNumber, limit));
        return static_cast<int>(ZOR_OK);
    });
}

// The four single product-data setters share one frame.
#define ZOR_PRODUCT_SETTER(method, field)                                                  \
    int ZORSDK::method(const std::string& text) {                                          \
        return runWithApiLock([&] {                                                        \
            {                                                                              \
                ZORMutexLock guard(stateLock);                                             \
                const int check = checkConfigured(false, false);                           \
                if (check != ZOR_CONTINUE)                                                 \
                    return check;                                                          \
            }                                                                              \
            clientData->productInfo.field(cut(text, settings.maxProductDataChars));        \
            return static_cast<int>(ZOR_OK);                                               \
        });                                                                                \
    }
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
        if (index == 0 || index > settings.maxCustomPropertyIndex)
            return static_cast<int>(ZOR_ERROR_CUSTOM_INDEX);
        clientData->customValues.set(index - 1, cut(value, settings.maxCustomPropertyChars));
        return static_cast<int>(ZOR_OK);
    });
}

// ---- sessions ------------------------------------------------------------------

int ZORSDK::validateSessionId(const std::string& sessionId, std::string& cleaned,
                              bool allowEmpty) {
    cleaned = ZORStringUtil::trimAndClean(sessionId);
    if (!config->appVO.multiSessionEnabled)
        return cleaned.empty() ? ZOR_CONTINUE : static_cast<int>(ZOR_ERROR_SESSION_ID_NOT_ALLOWED);
    if (cleaned.empty())
        return allowEmpty ? ZOR_CONTINUE : static_cast<int>(ZOR_ERROR_SESSION_ID_MISSING);
    const std::size_t chars = utf8Chars(cleaned);
    if (chars < kMinSessionIdChars)
        return ZOR_ERROR_SESSION_ID_TOO_SHORT;
    if (chars > kMaxSessionIdChars)
        return ZOR_ERROR_SESSION_ID_TOO_LONG;
    return sessionManager->isSessionActive(cleaned) ? ZOR_CONTINUE
                                                    : static_cast<int>(ZOR_ERROR_SESSION_NOT_ACTIVE);
}

int ZORSDK::startSession(const std::string& sessionId) {
    return runWithApiLock([&] {
        std::string cleaned;
        {
            ZORMutexLock guard(stateLock);
            const int check = checkStarted();
            if (check != ZOR_CONTINUE)
                return check;
            if (!config->appVO.multiSessionEnabled)
                return static_cast<int>(ZOR_ERROR_MULTI_SESSION_DISABLED);
            const int valid = validateSessionId(sessionId, cleaned, false);
            if (valid == ZOR_CONTINUE)
                return static_cast<int>(ZOR_ERROR_SESSION_ALREADY_ACTIVE);
            if (valid != ZOR_ERROR_SESSION_NOT_ACTIVE)
                return valid;
        }
        sessionManager->startSession(cleaned);
        return static_cast<int>(ZOR_OK);
    });
}

int ZORSDK::stopSession(const std::string& sessionId) {
    return runWithApiLock([&] {
        std::string cleaned;
        {
            ZORMutexLock guard(stateLock);
            const int check = checkStarted();
            if (check != ZOR_CONTINUE)
                return check;
            if (!config->appVO.multiSessionEnabled)
                return static_cast<int>(ZOR_ERROR_MULTI_SESSION_DISABLED);
            const int valid = validateSessionId(sessionId, cleaned, false);
            if (valid != ZOR_CONTINUE)
                return valid;
        }
        sessionManager->stopSession(cleaned);
        return static_cast<int>(ZOR_OK);
    });
}

// ---- events and exceptions -------------------------------------------------------

int ZORSDK::validateEventArgs(const std::string& category, const std::string& name,
                              const std::string& sessionId, std::string& cleanCategory,
                              std::string& cleanName, std::string& session) {
    const int check = checkStarted();
    if (check != ZOR_CONTINUE)
        return check;
    cleanCategory = ZORStringUtil::trimAndClean(category);
    cleanName = ZORStringUtil::trimAndClean(name);
    if (cleanName.empty())
        return ZOR_ERROR_EMPTY_TEXT;
    cleanCategory = cut(cleanCategory, settings.maxCategoryChars);
    cleanName = cut(cleanName, settings.maxEventNameChars);
    std::string cleaned;
    const int valid = validateSessionId(sessionId, cleaned, false);
    if (valid != ZOR_CONTINUE)
        return valid;
    session = cleaned.empty() ? config->appVO.instanceId : cleaned;
    return ZOR_CONTINUE;
}

template <typename Make>
int ZORSDK::trackWith(const std::string& category, const std::string& name,
                      const std::string& sessionId, Make&& make) {
    return runWithApiLock([&] {
        std::string c;
        std::string n;
        std::string s;
        {
            ZORMutexLock guard(stateLock);
            const int valid = validateEventArgs(category, name, sessionId, c, n, s);
            if (valid != ZOR_CONTINUE)
                return valid;
        }
        int result = ZOR_OK;
        ZOREventInfo* event = make(c, n, s, result);
        if (event == nullptr)
            return result;
        queueEvent(eventManager.get(), event);
        return static_cast<int>(ZOR_OK);
    });
}

int ZORSDK::trackEvent(const std::string& category, const std::string& name,
                       const std::string& sessionId) {
    return trackWith(category, name, sessionId,
                     [](const std::string& c, const std::string& n, const std::string& s, int&) {
                         return static_cast<ZOREventInfo*>(new ZOREventBasic(c, n, s));
                     });
}

int ZORSDK::trackEventNumeric(const std::string& category, const std::string& name, double value,
                              const std::string& sessionId) {
    return trackWith(category, name, sessionId,
                     [&](const std::string& c, const std::string& n, const std::string& s, int&) {
                         return static_cast<ZOREventInfo*>(new ZOREventNumeric(c, n, value, s));
                     });
}

int ZORSDK::trackEventText(const std::string& category, const std::string& name,
                           const std::string& text, const std::string& sessionId) {
    return trackWith(
        category, name, sessionId,
        [&](const std::string& c, const std::string& n, const std::string& s,
            int& result) -> ZOREventInfo* {
            // The text is not cleaned: a text of blanks is accepted.
            if (text.empty()) {
                result = ZOR_ERROR_EMPTY_TEXT;
                return nullptr;
            }
            return new ZOREventText(c, n, cut(text, settings.maxTextChars), s);
        });
}

int ZORSDK::trackEventCustom(const std::string& category, const std::string& name,
                             const ZORTextPairList& pairs, const std::string& sessionId) {
    return trackWith(
        category, name, sessionId,
        [&](const std::string& c, const std::string& n, const std::string& s,
            int& result) -> ZOREventInfo* {
            if (pairs.empty()) {
                result = ZOR_ERROR_EMPTY_TEXT;
                return nullptr;
            }
            ZORNameValueList list;
            list.reserve(pairs.size());
            for (const auto& pair : pairs) {
                // Names are not cleaned; whitespace is tested before the cut.
                if (ZORStringUtil::containsWhitespace(pair.first)) {
                    result = ZOR_ERROR_WHITESPACE;
                    return nullptr;
                }
                list.emplace_back(cut(pair.first, settings.maxPairNameChars),
                                  cut(pair.second, settings.maxTextChars));
            }
            return new ZOREventNameValuePairs(c, n, list, s);
        });
}

int ZORSDK::trackException(const ZORExceptionRecord& exception, const std::string& sessionId) {
    return runWithApiLock([&] {
        std::string s;
        {
            ZORMutexLock guard(stateLock);
            const int check = checkStarted();
            if (check != ZOR_CONTINUE)
                return check;
            std::string cleaned;
            // An exception may be reported without a session in either mode.
            const int valid = validateSessionId(sessionId, cleaned, true);
            if (valid != ZOR_CONTINUE)
                return valid;
            s = cleaned.empty() ? config->appVO.instanceId : cleaned;
        }
        std::string t1 = ZORStringUtil::trimAndClean(exception.text1);
        std::string t2 = ZORStringUtil::trimAndClean(exception.text2);
        if (t1.empty() || t2.empty())
            return static_cast<int>(ZOR_ERROR_EMPTY_TEXT);
        const std::string t3 = cut(exception.text3, settings.maxExceptionDetailChars);
        const std::string t4 = cut(exception.text4, settings.maxExceptionDetailChars);
        t1 = cut(t1, settings.maxExceptionText1Chars);
        t2 = cut(t2, settings.maxExceptionText2Chars);
        queueEvent(eventManager.get(), new ZOREventException(t1, t2, t3, t4, s));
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
        if (elapsed.seconds < threshold * 60u)
            return static_cast<int>(ZOR_ERROR_TOO_SOON);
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
        const int result = ZORMessageBase::hostResult(request.getStatus());
        if (result != ZOR_OK)
            return result;
        return ZORRequestRules::connectionTestResult(request.isProductValid(), request.isUrlValid());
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
        if (static_cast<unsigned int>(type) > kMaxHailNoteType)
            return static_cast<int>(ZOR_ERROR_HAILNOTE_TYPE);
        const std::uint32_t threshold = config->configFile.getMessageTimeThreshold();
        const ZORTimeSpecVO now = ZORTimeSpecVO::now();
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
            message = request.getMessage();
            count = request.getCount();
            type = request.getMessageType();
        }
        return result;
    });
}

int ZORSDK::checkForHailNote(std::string& message, int& count, int& type) {
    return runGuarded(state, [&] {
        std::string m;
        int c = 0;
        int t = 0;
        const int result = checkForHailNoteOfType(m, c, t);
        if (result == ZOR_OK) {
            message = m;
            count = c;
            type = t;
        }
        return result;
    });
}

} // namespace ZORInternal
