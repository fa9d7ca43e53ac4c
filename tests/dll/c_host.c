/* A C host linked against the import library of zorsdk.dll, as a customer
 * builds one: creation, queries, the handle rules, heap texts, the plain
 * records and destruction through the public header alone. */
#include <stdio.h>
#include <string.h>

#include "zorsdk.h"

/* Checks the library from plain C without a test framework. The two macros count passed and failed
   checks in these counters and print each failure, but let the program run on, so one run reports
   as many failures as possible. The three test functions share nothing but the counters and can
   run in any order; those that create an instance also destroy it. The exit code is 0 only when no
   check failed. */
static int passed = 0;
static int failed = 0;

/* The do-while(0) makes the macro a single statement, so it also fits under an if without braces. */
#define CHECK(condition)                                                         \
    do {                                                                         \
        if (condition) {                                                         \
            ++passed;                                                            \
        } else {                                                                 \
            ++failed;                                                            \
            printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
        }                                                                        \
    } while (0)

/* Copies both arguments first, so that a call passed in, such as zorDestroyInstance(h), runs once
   even when the check fails and its value is printed. */
#define CHECK_EQ(expected, actual)                                                           \
    do {                                                                                     \
        int e_ = (expected), a_ = (actual);                                                  \
        if (e_ == a_) {                                                                      \
            ++passed;                                                                        \
        } else {                                                                             \
            ++failed;                                                                        \
            printf("%s:%d: %s: expected %d, got %d\n", __FILE__, __LINE__, #actual, e_, a_); \
        }                                                                                    \
    } while (0)

static void versionTexts(void) {
    /* Types 1, 2 and 4 have a text of their own, while 0, 3 and 5 give the C text. The last two
       rows show that only the low byte counts: 256 is 0x100 and reads as 0, 260 is 0x104 and reads
       as 4, hence C++. */
    static const struct {
        unsigned int wrapperType;
        const char* text;
    } cases[] = {
        {0, "Morvexa Telvane SDK version 5.4.0 for Windows/C"},
        {1, "Morvexa Telvane SDK version 5.4.0 for Windows/ObjC"},
        {2, "Morvexa Telvane SDK version 5.4.0 for Windows/.NET"},
        {3, "Morvexa Telvane SDK version 5.4.0 for Windows/C"},
        {4, "Morvexa Telvane SDK version 5.4.0 for Windows/C++"},
        {5, "Morvexa Telvane SDK version 5.4.0 for Windows/C"},
        {256, "Morvexa Telvane SDK version 5.4.0 for Windows/C"},
        {260, "Morvexa Telvane SDK version 5.4.0 for Windows/C++"},
    };
    size_t i;
    for (i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        char* version = NULL;
        void* h = zorCreateInstanceShimToShim(cases[i].wrapperType, false);
        CHECK(h != NULL);
        /* CHECK has already counted the failure; skipping the row keeps the remaining types
           tested. */
        if (h == NULL)
            continue;
        CHECK_EQ(ZOR_OK, zorGetSDKVersion(h, &version));
        /* The NULL test comes first because strcmp must not be given a null pointer. */
        CHECK(version != NULL && strcmp(version, cases[i].text) == 0);
        zorFree(version);
        CHECK_EQ(ZOR_OK, zorDestroyInstance(h));
    }
}

static void newInstance(void) {
    char* text = NULL;
    char* message = NULL;
    /* Starts at 9, so that the zeros expected after zorCheckForHailNote prove that the call wrote
       them. */
    int count = 9, type = 9;
    ZORExceptionEvent exception = {"Crash", "main.c", NULL, NULL};
    ZORNameValuePair pairs[2] = {{"a", "1"}, {"b", NULL}};
    void* h = zorCreateInstance(false);
    CHECK(h != NULL);
    if (h == NULL)
        return;

    CHECK_EQ(ZOR_STATE_CREATED, zorGetState(h));
    CHECK_EQ(ZOR_OK, zorGetClientID(h, &text));
    CHECK(text != NULL && strcmp(text, "0") == 0);
    zorFree(text);
    CHECK_EQ(ZOR_ERROR_NULL_POINTER, zorGetSDKVersion(h, NULL));
    CHECK_EQ(ZOR_ERROR_NULL_POINTER, zorGetClientID(h, NULL));

    /* Before configuration. */
    CHECK_EQ(ZOR_ERROR_NOT_CONFIGURED, zorStartSDK(h));
    /* Stopping answers that the instance was not started, unlike the neighbouring calls, which
       report the missing configuration. */
    CHECK_EQ(ZOR_ERROR_NOT_STARTED, zorStopSDK(h, 0));
    CHECK_EQ(ZOR_ERROR_NOT_CONFIGURED, zorSetProxy(h, NULL, 0, NULL, NULL));
    CHECK_EQ(ZOR_ERROR_NOT_CONFIGURED, zorOptOut(h));
    CHECK_EQ(ZOR_ERROR_NOT_CONFIGURED, zorTrackEvent(h, "Menu", "Open", NULL));
    CHECK_EQ(ZOR_ERROR_NOT_CONFIGURED, zorTrackException(h, exception, NULL));
    CHECK_EQ(ZOR_ERROR_NOT_CONFIGURED, zorTrackEventCustom(h, "c", "n", pairs, 2, NULL));
    /* The same pairs with a count of 0 give the pointer error even though the instance is not
       configured, so this argument check comes before the configuration check. */
    CHECK_EQ(ZOR_ERROR_NULL_POINTER, zorTrackEventCustom(h, "c", "n", pairs, 0, NULL));
    CHECK_EQ(ZOR_ERROR_NOT_CONFIGURED, zorCheckForHailNote(h, &message, &count, &type));
    /* Even the refused call hands out an empty text rather than NULL, and the caller still has to
       free it. */
    CHECK(message != NULL && message[0] == '\0');
    CHECK_EQ(0, count);
    CHECK_EQ(0, type);
    zorFree(message);
    /* Setting the handlers needs no configuration, and NULL for each of them is accepted. */
    CHECK_EQ(ZOR_OK, zorSetHailNoteHandler(h, NULL, NULL, NULL, NULL));

    /* None of the refused calls may have moved the instance out of its first state. */
    CHECK_EQ(ZOR_STATE_CREATED, zorGetState(h));
    CHECK_EQ(ZOR_OK, zorDestroyInstance(h));
}

static void nullHandle(void) {
    char* text = NULL;
    CHECK_EQ(ZOR_ERROR_INVALID_HANDLE, zorGetState(NULL));
    CHECK_EQ(ZOR_ERROR_INVALID_HANDLE, zorGetSDKVersion(NULL, &text));
    CHECK_EQ(ZOR_ERROR_INVALID_HANDLE, zorDestroyInstance(NULL));
    CHECK_EQ(ZOR_ERROR_INVALID_HANDLE, zorStartSDK(NULL));
    /* The refused version query must leave the caller's pointer as it was. */
    CHECK(text == NULL);
    /* Has no result to check; the test is that the program carries on after it. */
    zorFree(NULL);
}

int main(void) {
    versionTexts();
    newInstance();
    nullHandle();
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
