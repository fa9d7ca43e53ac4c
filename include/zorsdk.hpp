// zorsdk.dll: the exported C++ wrapper of the usage-analytics library.
//
// zorSDKCPP::ZORSDK owns one instance and offers every operation of the C
// interface (zorsdk.h) as a member with std::string arguments; results,
// states and their meanings are those of the C functions.
//
// COMPILER: the class passes std::string and std::vector across the DLL
// boundary and is exported under GCC's C++ names, so a host that uses it
// must be built with the same mingw-w64 GCC (the x86_64 posix-thread
// toolchain) as the library. Hosts built with any other compiler use the C
// interface of zorsdk.h, which has no such requirement.
//
// Copies: copying a ZORSDK (construction or assignment) shares its instance;
// the instance is stopped and destroyed when the last wrapper that shares it
// is destroyed. Assignment lets go of the left operand's old instance first
// (destroying it when that was its last wrapper); self-assignment changes
// nothing. Copies may be used from any number of threads, but a wrapper
// object itself must not be assigned or destroyed while another thread uses
// that same object.
//
// The last copy dropped inside a callback of a message handler (of its own
// instance or of another one), where zorDestroyInstance is refused: inside
// hailNoteHandler, and in hailNoteReadyForNextHandler on the message
// thread, the instance is stopped at once without a final sync, so its
// events are on disk when the wrapper's destructor returns; a thread of the
// library then destroys it, as soon as the callback has returned (nothing
// waits for that thread). Inside hailNoteCloser, and in
// hailNoteReadyForNextHandler on the sync thread, the library holds a lock
// of an instance: there that thread makes the stop too, once the callback
// has returned, so a process that ends right after may lose the events not
// yet written. Where that thread cannot be made, the instance is not
// destroyed: its memory stays taken until the process ends, stopped (its
// threads end) where the stop ran at once, and otherwise still running.
//
// Callbacks: see zorsdk.h for what a message handler may and may not call.
#ifndef ZORSDK_HPP
#define ZORSDK_HPP

#include <string>
#include <vector>

#include "zorsdk.h"

namespace zorSDKCPP {

// The host's handler of in-app messages. The library does not own it: the
// host keeps it alive while it is registered, and until the instance it is
// registered with has been stopped or destroyed.
class ZOR_EXPORT ZORHailNoteHandler {
public:
    virtual ~ZORHailNoteHandler();
    // Shows one message: width and height are a number followed by "%" or
    // "P", position a screen position code 1 to 9, message the content (for
    // a window, the address of the page). The texts are valid only during
    // the call. Runs on the library's message thread.
    virtual void hailNoteHandler(const char* width, const char* height, int position,
                                 const char* message) = 0;
    // Closes the message shown. Runs on the thread that stops or destroys
    // the instance.
    virtual void hailNoteCloser() = 0;
    // Non-zero when the next message may be shown.
    virtual int hailNoteReadyForNextHandler() = 0;

protected:
    ZORHailNoteHandler();
};

// Thrown by the ZORSDK constructor when no instance can be created.
class ZOR_EXPORT ZORSDKCreationException {
public:
    ZORSDKCreationException();
    ZORSDKCreationException(const ZORSDKCreationException& other);
    ZORSDKCreationException& operator=(const ZORSDKCreationException& other);
    ~ZORSDKCreationException();
};

// An exception report: four UTF-8 texts, neither owned nor copied (see
// ::ZORExceptionEvent).
class ZOR_EXPORT ZORExceptionEvent {
public:
    ZORExceptionEvent();
    ZORExceptionEvent(const char* text1, const char* text2, const char* text3, const char* text4);
    ZORExceptionEvent(const ZORExceptionEvent& other);
    ZORExceptionEvent& operator=(const ZORExceptionEvent& other);

    const char* text1;
    const char* text2;
    const char* text3;
    const char* text4;
};

// One name/value pair of a custom event, neither owned nor copied.
class ZOR_EXPORT ZORNameValuePair {
public:
    ZORNameValuePair();
    ZORNameValuePair(const char* name, const char* value);
    ZORNameValuePair(const ZORNameValuePair& other);
    ZORNameValuePair& operator=(const ZORNameValuePair& other);

    const char* name;
    const char* value;
};

class ZOR_EXPORT ZORSDK {
public:
    // Creates an instance (its version texts name C++); with the flag, the
    // built-in graphical display is its message handler. Throws
    // ZORSDKCreationException when no instance can be created.
    explicit ZORSDK(bool registerGraphicalHailNoteHandler);
    // Shares the instance of other.
    ZORSDK(const ZORSDK& other);
    ZORSDK& operator=(const ZORSDK& other);
    // Destroys the instance when this is its last wrapper. Throws nothing.
    ~ZORSDK();

    std::string getSDKVersion();
    ZORState getState();
    std::string getClientID();
    ZORResult createConfig(const std::string& configPath, const std::string& productId,
                           const std::string& appName, const std::string& serverUrl, int protocol,
                           const std::string& aesKeyHex, bool multiSessionEnabled,
                           bool hailNoteOnAutoSync);
    ZORResult setProxy(const std::string& address, unsigned short port, const std::string& user,
                       const std::string& password);
    ZORResult setHailNoteOnAutoSync(bool enabled);
    ZORResult setProductData(const std::string& edition, const std::string& language,
                             const std::string& version, const std::string& buildNumber);
    ZORResult setProductEdition(const std::string& edition);
    ZORResult setProductLanguage(const std::string& language);
    ZORResult setProductVersion(const std::string& version);
    ZORResult setProductBuildNumber(const std::string& buildNumber);
    ZORResult setCustomProperty(unsigned int index, const std::string& value);
    // Null removes the current handler. The handler is not owned.
    ZORResult setHailNoteHandler(ZORHailNoteHandler* handler);
    ZORResult startSDK();
    ZORResult stopSDK(int timeoutSeconds);
    ZORResult sync(bool hailNote);
    ZORResult startSession(const std::string& sessionId);
    ZORResult stopSession(const std::string& sessionId);
    ZORResult trackException(const ZORExceptionEvent& exception, const std::string& sessionId);
    ZORResult trackEvent(const std::string& category, const std::string& name,
                         const std::string& sessionId);
    ZORResult trackEventNumeric(const std::string& category, const std::string& name, double value,
                                const std::string& sessionId);
    ZORResult trackEventText(const std::string& category, const std::string& name,
                             const std::string& text, const std::string& sessionId);
    ZORResult trackEventCustom(const std::string& category, const std::string& name,
                               const std::vector<ZORNameValuePair>& pairs,
                               const std::string& sessionId);
    ZORResult testConnection();
    ZORResult optOut();
    // On success message, count and type receive the answer; otherwise they
    // keep what the caller set.
    ZORResult checkForHailNote(std::string& message, int& count, int& type);
    ZORResult checkForHailNoteOfType(std::string& message, int& count, int type);

private:
    void* handle;
};

}  // namespace zorSDKCPP

#endif
