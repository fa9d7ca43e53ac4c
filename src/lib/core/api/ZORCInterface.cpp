// The exported C functions. Each checks the handle and its out-pointers,
// turns C texts into owned texts, calls one operation of the SDK object and
// hands the result back; no exception leaves any of them.

// Boolean arguments arrive as one byte, and any non-zero byte means true:
// read them as plain bytes rather than trusting a bool.
#define ZOR_BOOL_ARG unsigned char
#include "zorsdk.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/api/ZORInstance.h"
#include "core/sdk/ZORSDK.h"
#include "foundation/ZORDetachedThread.h"
#include "hailnote/ZORGraphicalDisplay.h"
#include "hailnote/ZORGraphicalDisplayContext.h"
#include "hailnote/ZORHailNoteHandlerAdapter.h"
#include "hailnote/ZORHailNoteManager.h"
#include "zorsdk_displays.h"

using ZORInternal::ZORSDK;
using namespace zorSDKCPP;

namespace {

// A body's answer meaning -999 for the host without shutting the instance
// off: the library ran out of memory for a copy that the instance does not
// own.
constexpr int kFatalKeepUsable = INT_MIN;

// The answer of destroyUnlessRefusedHere on a thread where the destroy is
// refused (zorDestroyInstance answers -999 there); the record is untouched.
constexpr int kDestroyRefusedHere = INT_MIN + 1;

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

bool flagOf(unsigned char byte) {
    return byte != 0;
}

// A NUL-terminated heap copy that zorFree releases; null when out of memory.
char* heapCopy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size());
        copy[text.size()] = '\0';
    }
    return copy;
}

// Shuts the handle off for good; no worker keeps running on the dead
// instance.
void shutOff(ZORInstance& instance, ZORSDK& sdk) noexcept {
    instance.usable.store(false);
    sdk.haltWorkers();
}

// The common rules: a null handle or one without an SDK object answers -100,
// an unusable one -999; then body runs. A body's -999, or an exception of any
// type, shuts the handle off for good.
template <typename Body>
int callInstance(void* handle, Body&& body) noexcept {
    ZORInstance* instance = static_cast<ZORInstance*>(handle);
    if (instance == nullptr)
        return ZOR_ERROR_INVALID_HANDLE;
    ZORSDK* sdk = instance->sdk.load();
    if (sdk == nullptr)
        return ZOR_ERROR_INVALID_HANDLE;
    if (!instance->usable.load())
        return ZOR_ERROR_FATAL;
    try {
        const int result = body(*instance, *sdk);
        if (result == kFatalKeepUsable)
            return ZOR_ERROR_FATAL;
        if (result == ZOR_ERROR_FATAL)
            shutOff(*instance, *sdk);
        return result;
    } catch (...) {
        shutOff(*instance, *sdk);
        return ZOR_ERROR_FATAL;
    }
}

// zorGetSDKVersion and zorGetClientID.
template <typename Query>
int getText(void* handle, char** out, Query&& query) noexcept {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        if (out == nullptr)
            return static_cast<int>(ZOR_ERROR_NULL_POINTER);
        char* copy = heapCopy(query(sdk));
        if (copy == nullptr)
            return kFatalKeepUsable;
        *out = copy;
        return static_cast<int>(ZOR_OK);
    });
}

// The built-in graphical display as the new instance's handler, with a fresh
// context that the handle owns. In state 0 the registration is always
// accepted.
void registerGraphicalDisplay(ZORInstance& instance, ZORSDK& sdk) {
    instance.displayContext = new ZORGraphicalDisplayContext();
    std::unique_ptr<ZORHailNoteHandlerAdapter> adapter(new ZORHailNoteHandlerAdapter(
        &ZOR_GraphicalDisplayHailNoteHandlerWindowsV4, &ZOR_GraphicalDisplayHailNoteCloserWindowsV4,
        &ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4, instance.displayContext));
    if (sdk.setHailNoteHandler(adapter.get()) == ZOR_OK)
        instance.handlerAdapter = adapter.release();
}

// Lets go of the display context and the adapter of a handle whose SDK
// object is gone: the context lives on while a window thread still uses it.
void releaseDisplay(ZORInstance* instance) noexcept {
    if (instance == nullptr)
        return;
    delete instance->handlerAdapter;
    instance->handlerAdapter = nullptr;
    ZORGraphicalDisplayContext::destroyOwned(instance->displayContext,
                                             ZORGraphicalDisplay::kWindowThreadEndTimeoutMs);
    instance->displayContext = nullptr;
}

// zorDestroyInstance, except on a thread where the destroy is refused:
// kDestroyRefusedHere then, and nothing changes.
int destroyUnlessRefusedHere(ZORInstance* instance) noexcept {
    if (instance == nullptr || instance->sdk.load() == nullptr)
        return ZOR_ERROR_INVALID_HANDLE;
    if (!instance->usable.load())
        return ZOR_ERROR_FATAL;
    try {
        // A host callback on one of the instance's own threads would make a
        // thread join itself, or delete the object whose call it is inside;
        // inside another instance's handler call it would join threads that
        // may wait for that very call.
        if (instance->sdk.load()->isOwnThread())
            return kDestroyRefusedHere;
        // The handle lets go of the object before it is deleted. That is no
        // guard for a call that overlaps the destruction: the record itself
        // is freed below, so such a call may read freed memory. The host must
        // not overlap zorDestroyInstance with any other call on the handle,
        // nor call anything on it afterwards (zorsdk.h).
        ZORSDK* sdk = instance->sdk.exchange(nullptr);
        if (sdk == nullptr)
            return ZOR_ERROR_INVALID_HANDLE;
        delete sdk;  // stops the instance and joins its workers; never throws
        releaseDisplay(instance);
        delete instance;
        return ZOR_OK;
    } catch (...) {
        return ZOR_ERROR_FATAL;
    }
}

// The task of the library's thread that destroys an instance whose last
// wrapper went where the destroy was refused. This thread is inside no
// handler call and is none of the instance's threads, so the destroy runs:
// it stops the instance first where the wrapper's thread did not (writing
// its queue), waits as long as the instance's threads take to end (the
// handler call that dropped the copy among them) and frees everything.
void destroyOnLibraryThread(void* handle) {
    zorDestroyInstance(handle);
}

}  // namespace

int destroyForLastWrapper(ZORInstance* instance) noexcept {
    const int result = destroyUnlessRefusedHere(instance);
    if (result != kDestroyRefusedHere)
        return result;
    // Refused because of this thread: inside a handler call (of this
    // instance or another one), or on one of the instance's threads. Where
    // the thread holds no lock of the library (a handle call, the ready
    // polling on a message thread) the instance is stopped here without a
    // final sync, as its handler may, so its queue is written before the
    // wrapper's destructor returns and a process that ends right after
    // loses nothing. Inside a close call or the readyForNext that the sync
    // thread asks under the message queue's lock, a stop could wait for a
    // lock that this thread's caller holds: the stop is left to the
    // library's thread below, which takes the locks in the usual order once
    // the callback has returned. A stop that another thread is already
    // making, or one before the start, answers its refusal and changes
    // nothing.
    if (ZORHailNoteManager::isInHandlerCallWithoutLock()) {
        zorStopSDK(instance, -1);
        if (!instance->usable.load())
            return ZOR_ERROR_FATAL;  // left as every unusable instance
    }
    // Without that thread the instance stays as it is now (stopped where
    // the stop ran here), undestroyed (zorsdk.hpp).
    if (!ZORDetachedThread::start(&destroyOnLibraryThread, instance))
        return ZOR_ERROR_FATAL;
    return ZOR_OK;
}

ZORInstance* createSDKInstance(std::uint32_t wrapperType, bool registerGraphicalHailNoteHandler) {
    std::unique_ptr<ZORSDK> sdk;
    std::unique_ptr<ZORInstance> instance;
    try {
        sdk.reset(new ZORSDK(wrapperType));
        instance.reset(new ZORInstance());
        instance->displayContext = nullptr;
        instance->usable.store(true);
        instance->handlerAdapter = nullptr;
        instance->wrapperCount.store(0);
        if (registerGraphicalHailNoteHandler)
            registerGraphicalDisplay(*instance, *sdk);
        instance->sdk.store(sdk.release());
        return instance.release();
    } catch (...) {
        sdk.reset();  // the SDK object lets go of the adapter first
        releaseDisplay(instance.get());
        return nullptr;
    }
}

extern "C" {

void* zorCreateInstance(unsigned char registerGraphicalHailNoteHandler) {
    return createSDKInstance(0, flagOf(registerGraphicalHailNoteHandler));
}

void* zorCreateInstanceShimToShim(unsigned int wrapperType,
                                  unsigned char registerGraphicalHailNoteHandler) {
    return createSDKInstance(wrapperType, flagOf(registerGraphicalHailNoteHandler));
}

int zorDestroyInstance(void* handle) {
    const int result = destroyUnlessRefusedHere(static_cast<ZORInstance*>(handle));
    return result == kDestroyRefusedHere ? static_cast<int>(ZOR_ERROR_FATAL) : result;
}

int zorGetSDKVersion(void* handle, char** version) {
    return getText(handle, version, [](ZORSDK& sdk) { return sdk.getSDKVersion(); });
}

int zorGetState(void* handle) {
    // A reported state of -999 shuts the handle off like a result of -999.
    return callInstance(handle, [](ZORInstance&, ZORSDK& sdk) { return sdk.getState(); });
}

int zorGetClientID(void* handle, char** clientId) {
    return getText(handle, clientId, [](ZORSDK& sdk) { return sdk.getClientID(); });
}

int zorCreateConfig(void* handle, const char* configPath, const char* productId,
                    const char* appName, const char* serverUrl, int protocol, const char* aesKeyHex,
                    unsigned char multiSessionEnabled, unsigned char hailNoteOnAutoSync) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.createConfig(textOf(configPath), textOf(productId), textOf(appName),
                                textOf(serverUrl), protocol, textOf(aesKeyHex),
                                flagOf(multiSessionEnabled), flagOf(hailNoteOnAutoSync));
    });
}

int zorSetHailNoteOnAutoSync(void* handle, unsigned char enabled) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.setHailNoteOnAutoSync(flagOf(enabled));
    });
}

int zorSetProxy(void* handle, const char* address, unsigned short port, const char* user,
                const char* password) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.setProxy(textOf(address), port, textOf(user), textOf(password));
    });
}

int zorSetProductData(void* handle, const char* edition, const char* language, const char* version,
                      const char* buildNumber) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.setProductData(textOf(edition), textOf(language), textOf(version),
                                  textOf(buildNumber));
    });
}

int zorSetProductEdition(void* handle, const char* edition) {
    return callInstance(
        handle, [&](ZORInstance&, ZORSDK& sdk) { return sdk.setProductEdition(textOf(edition)); });
}

int zorSetProductLanguage(void* handle, const char* language) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.setProductLanguage(textOf(language));
    });
}

int zorSetProductVersion(void* handle, const char* version) {
    return callInstance(
        handle, [&](ZORInstance&, ZORSDK& sdk) { return sdk.setProductVersion(textOf(version)); });
}

int zorSetProductBuildNumber(void* handle, const char* buildNumber) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.setProductBuildNumber(textOf(buildNumber));
    });
}

int zorSetCustomProperty(void* handle, unsigned int index, const char* value) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.setCustomProperty(index, textOf(value));
    });
}

int zorSetHailNoteHandler(void* handle, ZORHailNoteHandlerCallback handler,
                          ZORHailNoteCloserCallback closer,
                          ZORHailNoteReadyForNextCallback readyForNext, void* context) {
    return callInstance(handle, [&](ZORInstance& instance, ZORSDK& sdk) {
        // The adapters belong to this interface. The API lock keeps the
        // record of the registered adapter in step with the SDK object when
        // several threads change the handler at once. A handler that calls
        // this while another thread stops the instance must not wait for
        // that stop, which waits for the handler.
        ZORInternal::ZORSDKApiLock api = sdk.lockApi();
        if (!api.acquired())
            return api.refusal();
        std::unique_ptr<ZORHailNoteHandlerAdapter> adapter;
        if (handler != nullptr)
            adapter.reset(new ZORHailNoteHandlerAdapter(handler, closer, readyForNext, context));
        const int result = sdk.setHailNoteHandler(adapter.get());
        if (result != ZOR_OK)
            return result;  // a refused adapter is released at once
        // The manager's thread is not running before the start, so the
        // replaced adapter is no longer in use.
        delete instance.handlerAdapter;
        instance.handlerAdapter = adapter.release();
        return result;
    });
}

int zorStartSDK(void* handle) {
    return callInstance(handle, [](ZORInstance&, ZORSDK& sdk) { return sdk.startSDK(); });
}

int zorStopSDK(void* handle, int timeoutSeconds) {
    return callInstance(handle,
                        [&](ZORInstance&, ZORSDK& sdk) { return sdk.stopSDK(timeoutSeconds); });
}

int zorSync(void* handle, unsigned char hailNote) {
    return callInstance(handle,
                        [&](ZORInstance&, ZORSDK& sdk) { return sdk.sync(flagOf(hailNote)); });
}

int zorStartSession(void* handle, const char* sessionId) {
    return callInstance(
        handle, [&](ZORInstance&, ZORSDK& sdk) { return sdk.startSession(textOf(sessionId)); });
}

int zorStopSession(void* handle, const char* sessionId) {
    return callInstance(
        handle, [&](ZORInstance&, ZORSDK& sdk) { return sdk.stopSession(textOf(sessionId)); });
}

int zorTrackException(void* handle, ZORExceptionEvent exception, const char* sessionId) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        ZORExceptionRecord record;
        record.text1 = textOf(exception.text1);
        record.text2 = textOf(exception.text2);
        record.text3 = textOf(exception.text3);
        record.text4 = textOf(exception.text4);
        return sdk.trackException(record, textOf(sessionId));
    });
}

int zorTrackEvent(void* handle, const char* category, const char* name, const char* sessionId) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.trackEvent(textOf(category), textOf(name), textOf(sessionId));
    });
}

int zorTrackEventNumeric(void* handle, const char* category, const char* name, double value,
                         const char* sessionId) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.trackEventNumeric(textOf(category), textOf(name), value, textOf(sessionId));
    });
}

int zorTrackEventText(void* handle, const char* category, const char* name, const char* text,
                      const char* sessionId) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        return sdk.trackEventText(textOf(category), textOf(name), textOf(text), textOf(sessionId));
    });
}

int zorTrackEventCustom(void* handle, const char* category, const char* name,
                        const ZORNameValuePair* pairs, unsigned int count, const char* sessionId) {
    // The caller's array is copied before anything else; no array at all for
    // a count of 0 or a null pointer.
    std::unique_ptr<ZORNameValuePair[]> copy;
    if (count != 0 && pairs != nullptr) {
        copy.reset(new (std::nothrow) ZORNameValuePair[count]);
        if (!copy)
            return ZOR_ERROR_FATAL;  // the instance stays usable
        for (unsigned int i = 0; i < count; ++i) {
            copy[i].name = pairs[i].name;
            copy[i].value = pairs[i].value;
        }
    }
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        if (!copy)
            return static_cast<int>(ZOR_ERROR_NULL_POINTER);
        ZORTextPairList list;
        list.reserve(count);
        for (unsigned int i = 0; i < count; ++i)
            list.emplace_back(textOf(copy[i].name), textOf(copy[i].value));
        return sdk.trackEventCustom(textOf(category), textOf(name), list, textOf(sessionId));
    });
}

int zorTestConnection(void* handle) {
    return callInstance(handle, [](ZORInstance&, ZORSDK& sdk) { return sdk.testConnection(); });
}

int zorOptOut(void* handle) {
    return callInstance(handle, [](ZORInstance&, ZORSDK& sdk) { return sdk.optOut(); });
}

int zorCheckForHailNote(void* handle, char** message, int* count, int* type) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        if (message == nullptr || count == nullptr || type == nullptr)
            return static_cast<int>(ZOR_ERROR_NULL_POINTER);
        std::string text;
        int c = 0;
        int t = 0;
        const int result = sdk.checkForHailNote(text, c, t);
        char* textCopy = heapCopy(text);
        if (textCopy == nullptr)
            return result == ZOR_ERROR_FATAL ? result : kFatalKeepUsable;
        *message = textCopy;
        *count = c;
        *type = t;
        return result;
    });
}

int zorCheckForHailNoteOfType(void* handle, char** message, int* count, int type) {
    return callInstance(handle, [&](ZORInstance&, ZORSDK& sdk) {
        if (message == nullptr || count == nullptr)
            return static_cast<int>(ZOR_ERROR_NULL_POINTER);
        std::string text;
        int c = 0;
        int t = type;
        const int result = sdk.checkForHailNoteOfType(text, c, t);
        char* textCopy = heapCopy(text);
        if (textCopy == nullptr)
            return result == ZOR_ERROR_FATAL ? result : kFatalKeepUsable;
        *message = textCopy;
        *count = c;
        return result;
    });
}

void zorFree(void* p) {
    std::free(p);
}

}  // extern "C"
