/* Result codes, instance states, plain records and callback types of
 * zorsdk.dll. Usable from C and C++.
 *
 * A C host sees the codes as plain enumerators (ZOR_OK, ZOR_STATE_RUNNING,
 * ...) of the types ZORResult and ZORState; a C++ host sees the same
 * enumerators inside the namespace zorSDKCPP (zorSDKCPP::ZORResult,
 * zorSDKCPP::ZOR_OK, ...). The exported C functions return them as int. */
#ifndef ZORSDK_TYPES_H
#define ZORSDK_TYPES_H

#include "zorsdk_export.h"

#ifdef __cplusplus
#include <cstdint>
#define ZOR_ENUM_BEGIN(name) enum name : std::int32_t {
#define ZOR_ENUM_END(name) \
    }                      \
    ;
namespace zorSDKCPP {
#else
#define ZOR_ENUM_BEGIN(name) typedef enum name {
#define ZOR_ENUM_END(name) \
    }                      \
    name;
#endif

/* The result of every operation: 0 is success, every failure is negative. */
ZOR_ENUM_BEGIN(ZORResult)
ZOR_OK = 0,
    ZOR_ERROR_INVALID_HANDLE = -100, ZOR_ERROR_NULL_POINTER = -110, ZOR_ERROR_EMPTY_TEXT = -111,
    ZOR_ERROR_WHITESPACE = -113, ZOR_ERROR_APP_NAME_TOO_LONG = -114,
    ZOR_ERROR_CONFIG_PATH_EMPTY = -120, ZOR_ERROR_CONFIG_PATH_NOT_DIRECTORY = -121,
    ZOR_ERROR_CONFIG_PATH_NOT_WRITABLE = -122, ZOR_ERROR_PRODUCT_ID = -130,
    ZOR_ERROR_SERVER_URL = -140, ZOR_ERROR_PROTOCOL = -144, ZOR_ERROR_KEY_NOT_ALLOWED = -145,
    ZOR_ERROR_KEY_LENGTH = -146, ZOR_ERROR_KEY_NOT_HEX = -147,
    ZOR_ERROR_SESSION_ID_NOT_ALLOWED = -150, ZOR_ERROR_SESSION_ID_MISSING = -151,
    ZOR_ERROR_SESSION_ID_TOO_SHORT = -152, ZOR_ERROR_SESSION_ID_TOO_LONG = -153,
    ZOR_ERROR_SESSION_ALREADY_ACTIVE = -154, ZOR_ERROR_SESSION_NOT_ACTIVE = -155,
    ZOR_ERROR_CUSTOM_INDEX = -160, ZOR_ERROR_STOP_TIMEOUT = -170, ZOR_ERROR_HAILNOTE_TYPE = -180,
    ZOR_ERROR_PROXY_CREDENTIALS = -190, ZOR_ERROR_PROXY_ADDRESS = -191,
    ZOR_ERROR_NOT_CONFIGURED = -200, ZOR_ERROR_ALREADY_CONFIGURED = -201,
    ZOR_ERROR_NOT_STARTED = -210, ZOR_ERROR_ALREADY_STARTED = -211, ZOR_ERROR_STOPPED = -213,
    ZOR_ERROR_MULTI_SESSION_DISABLED = -300, ZOR_ERROR_SYNC_IN_PROGRESS = -310,
    ZOR_ERROR_TOO_SOON = -320, ZOR_ERROR_BACKOFF = -330, ZOR_ERROR_DISABLED = -331,
    ZOR_ERROR_OPTED_OUT = -332, ZOR_ERROR_REQUEST_FAILED = -400, ZOR_ERROR_HTTP_STATUS = -401,
    ZOR_ERROR_REPLY_REJECTED = -402, ZOR_ERROR_PRODUCT_INVALID = -420,
    ZOR_ERROR_URL_MISMATCH = -421, ZOR_ERROR_REGISTRATION_FAILED = -998,
    ZOR_ERROR_FATAL = -999 ZOR_ENUM_END(ZORResult)

                      /* The instance state that zorGetState reports. 9, 10 and 14 are reported in
                       * place of the stored state while their condition holds. */
                      ZOR_ENUM_BEGIN(ZORState) ZOR_STATE_CREATED = 0,
    ZOR_STATE_CONFIGURED = 1, ZOR_STATE_CONFIGURED_NEW = 2, ZOR_STATE_REGISTERING = 3,
    ZOR_STATE_RUNNING = 4, ZOR_STATE_REGISTRATION_FAILED = 5, ZOR_STATE_REGISTRATION_GAVE_UP = 6,
    ZOR_STATE_REGISTRATION_ERROR = 7, ZOR_STATE_BACKOFF = 9, ZOR_STATE_DISABLED = 10,
    ZOR_STATE_STOP_REQUESTED = 11, ZOR_STATE_STOPPING = 12, ZOR_STATE_STOPPED = 13,
    ZOR_STATE_OPTED_OUT = 14, ZOR_STATE_FATAL_ERROR = -999 ZOR_ENUM_END(ZORState)

#ifdef __cplusplus
} /* namespace zorSDKCPP */
#endif

#undef ZOR_ENUM_BEGIN
#undef ZOR_ENUM_END

/* An exception report: four UTF-8 texts (null counts as empty). text1 and
 * text2 are short identifying texts that must not be blank; text3 and text4
 * are long free texts. The record neither owns nor copies the texts. */
#ifdef __cplusplus
struct ZOR_EXPORT ZORExceptionEvent {
    const char* text1;
    const char* text2;
    const char* text3;
    const char* text4;

    ZORExceptionEvent() = default;
    ZORExceptionEvent(const char* t1, const char* t2, const char* t3 = nullptr,
                      const char* t4 = nullptr)
        : text1(t1), text2(t2), text3(t3), text4(t4) {}
    ZORExceptionEvent(const ZORExceptionEvent&) = default;
    ZORExceptionEvent(ZORExceptionEvent&&) = default;
    /* Copy the four pointers; the texts are not copied. */
    ZORExceptionEvent& operator=(const ZORExceptionEvent& other);
    ZORExceptionEvent& operator=(ZORExceptionEvent&& other);
};
#else
typedef struct ZORExceptionEvent {
    const char* text1;
    const char* text2;
    const char* text3;
    const char* text4;
} ZORExceptionEvent;
#endif

/* One name/value pair of a custom event: UTF-8 texts, null counts as empty,
 * not owned. */
#ifdef __cplusplus
struct ZOR_EXPORT ZORNameValuePair {
    const char* name;
    const char* value;

    ZORNameValuePair() = default;
    ZORNameValuePair(const char* n, const char* v) : name(n), value(v) {}
    ZORNameValuePair(const ZORNameValuePair&) = default;
    ZORNameValuePair(ZORNameValuePair&&) = default;
    /* Copy the two pointers; the texts are not copied. */
    ZORNameValuePair& operator=(const ZORNameValuePair& other);
    ZORNameValuePair& operator=(ZORNameValuePair&& other);
};
#else
typedef struct ZORNameValuePair {
    const char* name;
    const char* value;
} ZORNameValuePair;
#endif

/* In-app message callbacks (zorSetHailNoteHandler). The texts are valid only
 * during the call. position is the screen position code 1 to 9. */
typedef void (*ZORHailNoteHandlerCallback)(void* context, const char* width, const char* height,
                                           int position, const char* message);
typedef void (*ZORHailNoteCloserCallback)(void* context);
/* Non-zero when the next message may be shown. */
typedef int (*ZORHailNoteReadyForNextCallback)(void* context);

#endif
