// The exported C++ wrapper: each member runs the body of the matching C
// function and converts texts and counts.
#include "zorsdk.hpp"

#include <memory>
#include <new>

#include "core/api/ZORInstance.h"

namespace {

// The C interface calls back through plain function pointers, so the handler object travels as
// context. The cast back is right because setHailNoteHandler passes a ZORHailNoteHandler pointer
// as context; registering a pointer of another type, even a derived one, could give a wrong
// address here.
void cppHailNoteHandlerThunk(void* context, const char* width, const char* height, int position,
                             const char* message) {
    if (context != nullptr)
        static_cast<zorSDKCPP::ZORHailNoteHandler*>(context)->hailNoteHandler(width, height,
                                                                              position, message);
}

// Counterpart of cppHailNoteHandlerThunk for closing; it shares the same context and ignores a
// null one.
void cppHailNoteCloserThunk(void* context) {
    if (context != nullptr)
        static_cast<zorSDKCPP::ZORHailNoteHandler*>(context)->hailNoteCloser();
}

int cppHailNoteReadyForNextHandlerThunk(void* context) {
    // Without a handler object the answer is 0; otherwise the handler's own number goes back
    // unchanged.
    if (context == nullptr)
        return 0;
    return static_cast<zorSDKCPP::ZORHailNoteHandler*>(context)->hailNoteReadyForNextHandler();
}

// Takes over a text handed out by a C function: copies it, then gives the buffer back through
// zorFree. The pointer must not be used afterwards. A null text becomes an empty string.
std::string takeText(char* text) {
    std::string result = text != nullptr ? std::string(text) : std::string();
    zorFree(text);
    return result;
}

// The wrapper stores its handle as a void pointer made from a ZORInstance pointer, so this cast
// restores the original.
ZORInstance* instanceOf(void* handle) {
    return static_cast<ZORInstance*>(handle);
}

// Shares the instance behind handle with one more wrapper.
void acquire(void* handle) {
    // The handle comes from a living wrapper whose own share keeps the count at 1 or more during
    // the add, so the instance cannot go away in between.
    if (handle != nullptr)
        instanceOf(handle)->wrapperCount.fetch_add(1);
}

// Lets go of one wrapper's share; the last one destroys the instance, also
// on a thread where zorDestroyInstance is refused (inside a callback), where
// the library stops it and destroys it soon after.
void release(void* handle) noexcept {
    if (handle != nullptr && instanceOf(handle)->wrapperCount.fetch_sub(1) == 1)
        destroyForLastWrapper(instanceOf(handle));
}

}  // namespace

namespace zorSDKCPP {

ZORHailNoteHandler::ZORHailNoteHandler() {}
ZORHailNoteHandler::~ZORHailNoteHandler() {}

ZORSDKCreationException::ZORSDKCreationException() {}
// The exception carries no data, so copying and assigning have nothing to transfer.
ZORSDKCreationException::ZORSDKCreationException(const ZORSDKCreationException&) {}
ZORSDKCreationException& ZORSDKCreationException::operator=(const ZORSDKCreationException&) {
    return *this;
}
ZORSDKCreationException::~ZORSDKCreationException() {}

ZORExceptionEvent::ZORExceptionEvent()
    : text1(nullptr), text2(nullptr), text3(nullptr), text4(nullptr) {}
// Keeps the four pointers, not copies of the texts. The caller's texts must stay valid until the
// trackException call that uses this object has returned.
ZORExceptionEvent::ZORExceptionEvent(const char* t1, const char* t2, const char* t3, const char* t4)
    : text1(t1), text2(t2), text3(t3), text4(t4) {}
ZORExceptionEvent::ZORExceptionEvent(const ZORExceptionEvent& other)
    : text1(other.text1), text2(other.text2), text3(other.text3), text4(other.text4) {}
// Both objects point to the same texts afterwards; nothing is freed, since the object does not own
// them.
ZORExceptionEvent& ZORExceptionEvent::operator=(const ZORExceptionEvent& other) {
    text1 = other.text1;
    text2 = other.text2;
    text3 = other.text3;
    text4 = other.text4;
    return *this;
}

ZORNameValuePair::ZORNameValuePair() : name(nullptr), value(nullptr) {}
// Stores the pointers as given, so both texts must outlive the trackEventCustom call that receives
// the pair.
ZORNameValuePair::ZORNameValuePair(const char* n, const char* v) : name(n), value(v) {}
ZORNameValuePair::ZORNameValuePair(const ZORNameValuePair& other)
    : name(other.name), value(other.value) {}
ZORNameValuePair& ZORNameValuePair::operator=(const ZORNameValuePair& other) {
    name = other.name;
    value = other.value;
    return *this;
}

// Passes 4 as the wrapper type and turns a null result into an exception. createSDKInstance has
// then already released what it built, so nothing needs cleaning up here.
ZORSDK::ZORSDK(bool registerGraphicalHailNoteHandler) : handle(nullptr) {
    ZORInstance* instance = createSDKInstance(4, registerGraphicalHailNoteHandler);
    if (instance == nullptr)
        throw ZORSDKCreationException();
    // A new handle counts 0 wrappers, as the C interface needs. Without this store the first
    // release would read 0 instead of 1 and the instance would never be destroyed.
    instance->wrapperCount.store(1);
    handle = instance;
}

// A copy shares the instance instead of cloning it: settings, sessions and the hail note handler
// set through one wrapper apply to its copies too.
ZORSDK::ZORSDK(const ZORSDK& other) : handle(other.handle) {
    acquire(handle);
}

ZORSDK& ZORSDK::operator=(const ZORSDK& other) {
    // Equal handles, self-assignment included, need no work: each wrapper already holds its own
    // share of that instance.
    if (handle != other.handle) {
        void* old = handle;
        // The new share is taken and stored before the old one is released, because release may
        // destroy the old instance and this wrapper must no longer refer to it by then.
        acquire(other.handle);
        handle = other.handle;
        release(old);
    }
    return *this;
}

ZORSDK::~ZORSDK() {
    // When this is the last wrapper, the instance is destroyed here, so no call through the handle
    // may still be running.
    release(handle);
    handle = nullptr;
}

// A failure comes back as an empty string, so the caller cannot tell it from an empty version
// text. The buffer is handed to zorFree on both paths.
std::string ZORSDK::getSDKVersion() {
    char* text = nullptr;
    if (zorGetSDKVersion(handle, &text) != ZOR_OK) {
        zorFree(text);
        return std::string();
    }
    return takeText(text);
}

ZORState ZORSDK::getState() {
    // The number is cast without a check, so the values of ZORState must agree with those
    // zorGetState returns.
    return static_cast<ZORState>(zorGetState(handle));
}

std::string ZORSDK::getClientID() {
    char* text = nullptr;
    if (zorGetClientID(handle, &text) != ZOR_OK) {
        zorFree(text);
        return std::string();
    }
    return takeText(text);
}

// The c_str pointers are valid during this call, and the C function reads each text up to its
// first null character. An empty string arrives as "", not as a null pointer.
ZORResult ZORSDK::createConfig(const std::string& configPath, const std::string& productId,
                               const std::string& appName, const std::string& serverUrl,
                               int protocol, const std::string& aesKeyHex, bool multiSessionEnabled,
                               bool hailNoteOnAutoSync) {
    return static_cast<ZORResult>(zorCreateConfig(
        handle, configPath.c_str(), productId.c_str(), appName.c_str(), serverUrl.c_str(), protocol,
        aesKeyHex.c_str(), multiSessionEnabled, hailNoteOnAutoSync));
}

ZORResult ZORSDK::setProxy(const std::string& address, unsigned short port, const std::string& user,
                           const std::string& password) {
    return static_cast<ZORResult>(
        zorSetProxy(handle, address.c_str(), port, user.c_str(), password.c_str()));
}

ZORResult ZORSDK::setHailNoteOnAutoSync(bool enabled) {
    return static_cast<ZORResult>(zorSetHailNoteOnAutoSync(handle, enabled));
}

ZORResult ZORSDK::setProductData(const std::string& edition, const std::string& language,
                                 const std::string& version, const std::string& buildNumber) {
    return static_cast<ZORResult>(zorSetProductData(handle, edition.c_str(), language.c_str(),
                                                    version.c_str(), buildNumber.c_str()));
}

ZORResult ZORSDK::setProductEdition(const std::string& edition) {
    return static_cast<ZORResult>(zorSetProductEdition(handle, edition.c_str()));
}

ZORResult ZORSDK::setProductLanguage(const std::string& language) {
    return static_cast<ZORResult>(zorSetProductLanguage(handle, language.c_str()));
}

ZORResult ZORSDK::setProductVersion(const std::string& version) {
    return static_cast<ZORResult>(zorSetProductVersion(handle, version.c_str()));
}

ZORResult ZORSDK::setProductBuildNumber(const std::string& buildNumber) {
    return static_cast<ZORResult>(zorSetProductBuildNumber(handle, buildNumber.c_str()));
}

ZORResult ZORSDK::setCustomProperty(unsigned int index, const std::string& value) {
    return static_cast<ZORResult>(zorSetCustomProperty(handle, index, value.c_str()));
}

ZORResult ZORSDK::setHailNoteHandler(ZORHailNoteHandler* handler) {
    // A null handler unregisters: the three callbacks and the context are cleared together, so no
    // thunk stays registered without its object.
    if (handler == nullptr)
        return static_cast<ZORResult>(
            zorSetHailNoteHandler(handle, nullptr, nullptr, nullptr, nullptr));
    // The handler itself becomes the context of the three thunks. The wrapper does not own or
    // delete it, so it must live as long as it is registered, even if this wrapper is gone and a
    // copy keeps the instance alive.
    return static_cast<ZORResult>(
        zorSetHailNoteHandler(handle, &cppHailNoteHandlerThunk, &cppHailNoteCloserThunk,
                              &cppHailNoteReadyForNextHandlerThunk, handler));
}

ZORResult ZORSDK::startSDK() {
    return static_cast<ZORResult>(zorStartSDK(handle));
}

ZORResult ZORSDK::stopSDK(int timeoutSeconds) {
    return static_cast<ZORResult>(zorStopSDK(handle, timeoutSeconds));
}

ZORResult ZORSDK::sync(bool hailNote) {
    return static_cast<ZORResult>(zorSync(handle, hailNote));
}

ZORResult ZORSDK::startSession(const std::string& sessionId) {
    return static_cast<ZORResult>(zorStartSession(handle, sessionId.c_str()));
}

ZORResult ZORSDK::stopSession(const std::string& sessionId) {
    return static_cast<ZORResult>(zorStopSession(handle, sessionId.c_str()));
}

// Inside this namespace the plain name means the wrapper's own class, so the C record is named
// with a leading ::. The fields are carried over one by one because the two types are unrelated.
ZORResult ZORSDK::trackException(const ZORExceptionEvent& exception, const std::string& sessionId) {
    ::ZORExceptionEvent record;
    // Pointers are passed on without copying the texts; null ones stay null.
    record.text1 = exception.text1;
    record.text2 = exception.text2;
    record.text3 = exception.text3;
    record.text4 = exception.text4;
    return static_cast<ZORResult>(zorTrackException(handle, record, sessionId.c_str()));
}

ZORResult ZORSDK::trackEvent(const std::string& category, const std::string& name,
                             const std::string& sessionId) {
    return static_cast<ZORResult>(
        zorTrackEvent(handle, category.c_str(), name.c_str(), sessionId.c_str()));
}

ZORResult ZORSDK::trackEventNumeric(const std::string& category, const std::string& name,
                                    double value, const std::string& sessionId) {
    return static_cast<ZORResult>(
        zorTrackEventNumeric(handle, category.c_str(), name.c_str(), value, sessionId.c_str()));
}

ZORResult ZORSDK::trackEventText(const std::string& category, const std::string& name,
                                 const std::string& text, const std::string& sessionId) {
    return static_cast<ZORResult>(
        zorTrackEventText(handle, category.c_str(), name.c_str(), text.c_str(), sessionId.c_str()));
}

ZORResult ZORSDK::trackEventCustom(const std::string& category, const std::string& name,
                                   const std::vector<ZORNameValuePair>& pairs,
                                   const std::string& sessionId) {
    // No pairs is a valid call and goes on as a null array with count 0, without an allocation.
    if (pairs.empty())
        return static_cast<ZORResult>(zorTrackEventCustom(handle, category.c_str(), name.c_str(),
                                                          nullptr, 0, sessionId.c_str()));
    // The C function needs a contiguous array of its own record type. With nothrow, a failed
    // allocation of this array yields null and is reported as ZOR_ERROR_FATAL instead of an
    // exception.
    std::unique_ptr<::ZORNameValuePair[]> array(new (std::nothrow)::ZORNameValuePair[pairs.size()]);
    if (!array)
        return ZOR_ERROR_FATAL;
    for (size_t i = 0; i < pairs.size(); ++i) {
        // The records borrow the caller's texts; the array alone is released when the function
        // returns, after the C call has ended.
        array[i].name = pairs[i].name;
        array[i].value = pairs[i].value;
    }
    return static_cast<ZORResult>(
        zorTrackEventCustom(handle, category.c_str(), name.c_str(), array.get(),
                            static_cast<unsigned int>(pairs.size()), sessionId.c_str()));
}

ZORResult ZORSDK::testConnection() {
    return static_cast<ZORResult>(zorTestConnection(handle));
}

ZORResult ZORSDK::optOut() {
    return static_cast<ZORResult>(zorOptOut(handle));
}

// The C call fills local variables first, so message, count and type keep their former values
// unless the result is ZOR_OK.
ZORResult ZORSDK::checkForHailNote(std::string& message, int& count, int& type) {
    char* text = nullptr;
    int c = 0;
    int t = 0;
    const int result = zorCheckForHailNote(handle, &text, &c, &t);
    if (result != ZOR_OK) {
        // The text is given back on failure as well, in case one was set before the error.
        zorFree(text);
        return static_cast<ZORResult>(result);
    }
    message = takeText(text);
    count = c;
    type = t;
    return ZOR_OK;
}

// Unlike in checkForHailNote, type is an input that selects the hail note; message and count are
// again written on ZOR_OK alone.
ZORResult ZORSDK::checkForHailNoteOfType(std::string& message, int& count, int type) {
    char* text = nullptr;
    int c = 0;
    const int result = zorCheckForHailNoteOfType(handle, &text, &c, type);
    if (result != ZOR_OK) {
        zorFree(text);
        return static_cast<ZORResult>(result);
    }
    message = takeText(text);
    count = c;
    return ZOR_OK;
}

}  // namespace zorSDKCPP
