/* zorsdk.dll: the exported C interface of the usage-analytics library.
 *
 * A host creates an instance with zorCreateInstance, configures it with
 * zorCreateConfig, starts it with zorStartSDK, reports sessions, events and
 * exceptions, stops it with zorStopSDK and destroys it with
 * zorDestroyInstance. Link with the import library libzorsdk.dll.a (or load
 * zorsdk.dll and resolve the functions by their plain names).
 *
 * Rules shared by every function that takes a handle:
 * - a null handle answers ZOR_ERROR_INVALID_HANDLE;
 * - zorDestroyInstance frees the handle's record: a destroyed handle must
 *   not be passed to any function again (it is not detected, and the call
 *   may read freed memory);
 * - a handle whose instance became unusable answers ZOR_ERROR_FATAL to every
 *   call, zorGetState and zorDestroyInstance included;
 * - a null out-pointer answers ZOR_ERROR_NULL_POINTER and nothing is written;
 * - a null text counts as "", and a text ends at its first NUL byte;
 * - a boolean is one byte: zero is false, every other value is true;
 * - texts handed back are heap copies that the host releases with zorFree.
 * Calls on one handle may come from any number of threads; zorDestroyInstance
 * must not overlap any other call on the same handle, and no call may follow
 * it. The host destroys every instance before it unloads the library. The
 * library may stay loaded in the process all the same, on any platform: a
 * request cut short (by a stop, a destroy or its reply deadline) whose last
 * WinHTTP callback has not come within 250 ms keeps it loaded for the rest of
 * the process, so that the callback never runs in unloaded code.
 *
 * The C++ wrapper class zorSDKCPP::ZORSDK (zorsdk.hpp) offers the same
 * operations, but only to hosts built with the same mingw-w64 GCC as the
 * library; hosts built with any other compiler use this C interface. */
#ifndef ZORSDK_H
#define ZORSDK_H

#include "zorsdk_export.h"
#include "zorsdk_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The library itself reads every boolean argument as a plain byte. */
#ifndef ZOR_BOOL_ARG
#define ZOR_BOOL_ARG bool
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Creating and destroying an instance. The handle is opaque. Both creators
 * answer null when no instance can be created. wrapperType's low 8 bits
 * choose the language that the version texts name: 0 C, 1 ObjC, 2 .NET,
 * 4 C++, any other value as 0. */
ZOR_EXPORT void* zorCreateInstance(ZOR_BOOL_ARG registerGraphicalHailNoteHandler);
ZOR_EXPORT void* zorCreateInstanceShimToShim(unsigned int wrapperType,
                                             ZOR_BOOL_ARG registerGraphicalHailNoteHandler);
ZOR_EXPORT int zorDestroyInstance(void* handle);

/* Queries. zorGetState answers the ZORState value itself. */
ZOR_EXPORT int zorGetSDKVersion(void* handle, char** version);
ZOR_EXPORT int zorGetState(void* handle);
ZOR_EXPORT int zorGetClientID(void* handle, char** clientId);

/* Configuration. */
ZOR_EXPORT int zorCreateConfig(void* handle, const char* configPath, const char* productId,
                               const char* appName, const char* serverUrl, int protocol,
                               const char* aesKeyHex, ZOR_BOOL_ARG multiSessionEnabled,
                               ZOR_BOOL_ARG hailNoteOnAutoSync);
ZOR_EXPORT int zorSetHailNoteOnAutoSync(void* handle, ZOR_BOOL_ARG enabled);
ZOR_EXPORT int zorSetProxy(void* handle, const char* address, unsigned short port, const char* user,
                           const char* password);
ZOR_EXPORT int zorSetProductData(void* handle, const char* edition, const char* language,
                                 const char* version, const char* buildNumber);
ZOR_EXPORT int zorSetProductEdition(void* handle, const char* edition);
ZOR_EXPORT int zorSetProductLanguage(void* handle, const char* language);
ZOR_EXPORT int zorSetProductVersion(void* handle, const char* version);
ZOR_EXPORT int zorSetProductBuildNumber(void* handle, const char* buildNumber);
ZOR_EXPORT int zorSetCustomProperty(void* handle, unsigned int index, const char* value);

/* In-app messages: a null handler removes the current one (the other three
 * arguments are then ignored). A null closer is skipped; a null readyForNext
 * counts as always ready. The callbacks run on threads of the library:
 * - handler: on the library's message thread, with no lock of the library
 *   held. It may call the instance's functions, zorStopSDK included (the
 *   display then counts as closed at once); while another thread is
 *   stopping the instance they answer ZOR_ERROR_STOPPED rather than wait
 *   for that stop, which waits for the handler to return. It must never
 *   call zorDestroyInstance (which answers ZOR_ERROR_FATAL there and
 *   destroys nothing), nor wait for another thread that is stopping or
 *   destroying the instance. A handler that is done with an instance (its
 *   own or another one) calls zorStopSDK on it there, which writes its
 *   events, and leaves the zorDestroyInstance to a thread outside every
 *   callback, after the handler has returned (a host thread, or one made
 *   for it): until then the stopped instance keeps its memory.
 *   Its calls into another instance of the process get the same: while
 *   that instance is being stopped they answer ZOR_ERROR_STOPPED rather
 *   than wait, and zorDestroyInstance answers ZOR_ERROR_FATAL there and
 *   destroys nothing. Its zorStopSDK on another instance waits for that
 *   instance's handler to return, unless that handler is itself waiting in
 *   a stop for a handler (two handlers that stop each other's instance):
 *   that display then counts as closed at once, while its handler still
 *   runs. So instances whose handlers call each other can be stopped at
 *   once from several threads.
 *   Once the handler's own instance is being stopped, a call of it into
 *   another instance that waits there (behind a request of that instance
 *   on another thread) gives up too, with ZOR_ERROR_STOPPED, so that the
 *   stop is not held up by the other instance.
 * - closer: on the thread that calls zorStopSDK or zorDestroyInstance;
 * - readyForNext: on the message thread, and on the library's sync thread
 *   while the library holds a lock of the instance.
 *   The closer and readyForNext must not call any function of the instance,
 *   nor wait for a thread that does (the call could deadlock);
 *   zorDestroyInstance from them answers ZOR_ERROR_FATAL. A host that wants
 *   an instance gone from there stops and destroys it later, from a thread
 *   outside every callback.
 * The handler, closer and context must stay valid until the instance has
 * been stopped or destroyed. */
ZOR_EXPORT int zorSetHailNoteHandler(void* handle, ZORHailNoteHandlerCallback handler,
                                     ZORHailNoteCloserCallback closer,
                                     ZORHailNoteReadyForNextCallback readyForNext, void* context);

/* Starting and stopping.
 * zorStopSDK with a time-out below -1 answers ZOR_ERROR_STOP_TIMEOUT at once
 * on a running instance, without waiting for a request on another thread,
 * and cuts no request; while the instance registers it waits as any call
 * does, and then stops the instance, or answers ZOR_ERROR_STOP_TIMEOUT when
 * the registration has succeeded meanwhile.
 * zorStopSDK with a time-out of n seconds (n > 0) returns within about n + 1
 * seconds whatever the server does: a final sync or upload still under way
 * when the time is up is cut short, and its log files stay for a later run.
 * A time-out of 0 sets no limit of its own; the final sync is then bounded by
 * its requests' time-outs (see below) and by its wait for the lock of the log
 * directory, at most 45 s, while another process on the directory holds it.
 * A connection test or message check running on another thread when the stop
 * comes ends within about a second and answers ZOR_ERROR_REQUEST_FAILED; the
 * stop goes on once it has ended, and every other call on the handle waits
 * for the stop. The time-out counts from the call, that wait included.
 * zorDestroyInstance after a stop, or without one (it then
 * stops without a final sync), returns within about two seconds: a request
 * still under way is cut short, not waited for.
 * zorSync hands the sync to the library's sync thread and does not wait for
 * it. Like every call but zorGetState, it first waits while a request (see
 * below) or a stop holds the instance: as long as that request may take, or
 * until the stop has ended (it then answers ZOR_ERROR_STOPPED). */
ZOR_EXPORT int zorStartSDK(void* handle);
ZOR_EXPORT int zorStopSDK(void* handle, int timeoutSeconds);
ZOR_EXPORT int zorSync(void* handle, ZOR_BOOL_ARG hailNote);

/* Sessions, events and exceptions. */
ZOR_EXPORT int zorStartSession(void* handle, const char* sessionId);
ZOR_EXPORT int zorStopSession(void* handle, const char* sessionId);
ZOR_EXPORT int zorTrackException(void* handle, ZORExceptionEvent exception, const char* sessionId);
ZOR_EXPORT int zorTrackEvent(void* handle, const char* category, const char* name,
                             const char* sessionId);
ZOR_EXPORT int zorTrackEventNumeric(void* handle, const char* category, const char* name,
                                    double value, const char* sessionId);
ZOR_EXPORT int zorTrackEventText(void* handle, const char* category, const char* name,
                                 const char* text, const char* sessionId);
ZOR_EXPORT int zorTrackEventCustom(void* handle, const char* category, const char* name,
                                   const ZORNameValuePair* pairs, unsigned int count,
                                   const char* sessionId);

/* Requests on the calling thread, which they hold (and every other call on
 * the handle, which waits for them) until they end. Each transmission
 * attempt takes at most 45 s in all, the send included (the name resolution,
 * connect and send time-outs of 5 s each, and 30 s for the reply), however
 * slowly the server sends its reply; the reply is read for at most 30 s
 * after the request went out. A request makes one attempt per proxy mode
 * that it tries: one without a proxy; two with a named proxy without
 * credentials (it, then none); three with a named proxy and credentials (the
 * named proxy, the system's proxy, none); two with credentials but no proxy
 * host (the system's proxy, then none). Protocol 2 tries all of them over
 * TLS, then again over plain HTTP. The worst case is therefore 45 s without
 * a proxy (90 s with protocol 2) and 270 s with protocol 2, a named proxy
 * and credentials. */
ZOR_EXPORT int zorTestConnection(void* handle);
ZOR_EXPORT int zorOptOut(void* handle);
/* Whatever they answer, these two normally hand back a heap text in *message
 * (empty when no message was obtained); set *message to null before the call
 * and release it with zorFree afterwards when it is not null. */
ZOR_EXPORT int zorCheckForHailNote(void* handle, char** message, int* count, int* type);
ZOR_EXPORT int zorCheckForHailNoteOfType(void* handle, char** message, int* count, int type);

/* Releases a text handed back by the library; null does nothing. */
ZOR_EXPORT void zorFree(void* p);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
