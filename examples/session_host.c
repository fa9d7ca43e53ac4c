/* A C host that runs one whole session and prints the result of every call,
 * then the log lines still on disk.
 *
 *   session_host.exe CONFIGDIR [SERVER] [--display [SECONDS]]
 *
 * CONFIGDIR is an existing directory, empty on the first run: the instance
 * then registers with the collection server, which gives it its client id
 * and first settings (kept in a signed configuration file in CONFIGDIR, so a
 * later run starts registered). SERVER is the collection server's address
 * (host:port, plain HTTP, messages encrypted with the key below); without it
 * the environment's ZOR_SERVER, else a loopback port where nothing listens.
 * The instance asks for an in-app message when it registers and shows it
 * with the library's console display (found by its exported name, as a C
 * host finds it); it syncs once more when it stops, and a server that asks
 * for the logs receives them then.
 *
 * With --display the instance shows in-app messages in the library's own
 * message window instead: after starting, the host asks for a message with
 * a manual sync and then waits SECONDS (default 30) so that a message the
 * server sends can be watched, before it runs the session and stops. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "zorsdk.h"
#include "zorsdk_displays.h"

static const char kProductId[] = "0123456789";
static const char kAppName[] = "SampleApp";
static const char kDefaultServer[] = "127.0.0.1:1";
/* The collection server's default message key. */
static const char kKey[] = "000102030405060708090A0B0C0D0E0F";
static const char kSession[] = "sample-session-0001";

static int report(const char* call, int result) {
    printf("%-34s -> %d\n", call, result);
    return result;
}

/* The console display's three callbacks, looked up in the loaded library
 * under their exported names (they have C++ linkage). */
static int setConsoleDisplay(void* sdk) {
    HMODULE library = GetModuleHandleA("zorsdk.dll");
    ZORHailNoteHandlerCallback handler = NULL;
    ZORHailNoteCloserCallback closer = NULL;
    ZORHailNoteReadyForNextCallback ready = NULL;
    if (library != NULL) {
        handler = (ZORHailNoteHandlerCallback)(void (*)(void))GetProcAddress(
            library, ZOR_TEXT_DISPLAY_HANDLER_GCC_NAME);
        closer = (ZORHailNoteCloserCallback)(void (*)(void))GetProcAddress(
            library, ZOR_TEXT_DISPLAY_CLOSER_GCC_NAME);
        ready = (ZORHailNoteReadyForNextCallback)(void (*)(void))GetProcAddress(
            library, ZOR_TEXT_DISPLAY_READY_GCC_NAME);
    }
    if (handler == NULL || closer == NULL || ready == NULL) {
        printf("the console display is not exported\n");
        return -1;
    }
    return zorSetHailNoteHandler(sdk, handler, closer, ready, NULL);
}

/* A fresh installation registers on its own thread: wait (at most 20 s) for
 * the state to leave "registering". */
static int waitWhileRegistering(void* sdk) {
    int state = zorGetState(sdk);
    for (int i = 0; i < 200 && state == ZOR_STATE_REGISTERING; ++i) {
        Sleep(100);
        state = zorGetState(sdk);
    }
    return state;
}

static void printLogLines(const char* dir) {
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    HANDLE search;
    snprintf(pattern, sizeof(pattern), "%s\\zorlogV5_*", dir);
    search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        printf("no log file on disk: every file was uploaded and deleted\n");
        return;
    }
    do {
        char path[MAX_PATH];
        char line[4096];
        FILE* file;
        snprintf(path, sizeof(path), "%s\\%s", dir, found.cFileName);
        printf("--- %s\n", found.cFileName);
        file = fopen(path, "r");
        if (file == NULL)
            continue;
        while (fgets(line, sizeof(line), file) != NULL)
            fputs(line, stdout);
        fclose(file);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int main(int argc, char** argv) {
    const char* dir;
    const char* server;
    void* sdk;
    char* text = NULL;
    int failures = 0;
    int display = 0;
    int waitSeconds = 30;
    ZORExceptionEvent exception;
    ZORNameValuePair pairs[2];
    if (argc < 2) {
        fprintf(stderr, "usage: session_host CONFIGDIR [SERVER] [--display [SECONDS]]\n");
        return 2;
    }
    dir = argv[1];
    server = NULL;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--display") == 0) {
            display = 1;
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
                waitSeconds = atoi(argv[++i]);
        } else if (server == NULL) {
            server = argv[i];
        }
    }
    if (server == NULL)
        server = getenv("ZOR_SERVER");
    if (server == NULL || server[0] == '\0')
        server = kDefaultServer;
    printf("server: %s\n", server);

    sdk = zorCreateInstance(display != 0);
    if (sdk == NULL) {
        fprintf(stderr, "zorCreateInstance failed\n");
        return 1;
    }
    if (report("zorGetSDKVersion", zorGetSDKVersion(sdk, &text)) == ZOR_OK) {
        printf("  version: %s\n", text);
        zorFree(text);
    }
    failures += report("zorCreateConfig", zorCreateConfig(sdk, dir, kProductId, kAppName, server, 1,
                                                          kKey, true, true)) != ZOR_OK;
    report("zorGetState", zorGetState(sdk));
    if (report("zorGetClientID", zorGetClientID(sdk, &text)) == ZOR_OK) {
        printf("  client id: %s\n", text);
        zorFree(text);
    }
    report("zorSetProductData", zorSetProductData(sdk, "Standard", "en-US", "2.1", "2107"));
    report("zorSetCustomProperty(1)", zorSetCustomProperty(sdk, 1, "trial"));
    if (!display)
        failures += report("zorSetHailNoteHandler(console)", setConsoleDisplay(sdk)) != ZOR_OK;
    failures += report("zorStartSDK", zorStartSDK(sdk)) != ZOR_OK;
    if (report("zorGetState", zorGetState(sdk)) == ZOR_STATE_REGISTERING) {
        failures +=
            report("zorGetState (registered)", waitWhileRegistering(sdk)) != ZOR_STATE_RUNNING;
        if (report("zorGetClientID", zorGetClientID(sdk, &text)) == ZOR_OK) {
            printf("  client id: %s\n", text);
            zorFree(text);
        }
    }
    if (display) {
        report("zorSync(ask for a message)", zorSync(sdk, true));
        printf("waiting %d s for an in-app message window\n", waitSeconds);
        fflush(stdout);
        Sleep((DWORD)waitSeconds * 1000);
    }
    failures += report("zorStartSession", zorStartSession(sdk, kSession)) != ZOR_OK;
    failures += report("zorTrackEvent", zorTrackEvent(sdk, "File", "Open", kSession)) != ZOR_OK;
    failures += report("zorTrackEventNumeric",
                       zorTrackEventNumeric(sdk, "File", "Size", 1536.0, kSession)) != ZOR_OK;
    failures +=
        report("zorTrackEventText",
               zorTrackEventText(sdk, "Search", "Query", "quarterly report", kSession)) != ZOR_OK;
    pairs[0].name = "format";
    pairs[0].value = "pdf";
    pairs[1].name = "pages";
    pairs[1].value = "12";
    failures += report("zorTrackEventCustom",
                       zorTrackEventCustom(sdk, "File", "Export", pairs, 2, kSession)) != ZOR_OK;
    exception.text1 = "IOError";
    exception.text2 = "Disk full";
    exception.text3 = "at save()";
    exception.text4 = NULL;
    failures += report("zorTrackException", zorTrackException(sdk, exception, kSession)) != ZOR_OK;
    failures += report("zorStopSession", zorStopSession(sdk, kSession)) != ZOR_OK;
    report("zorTestConnection", zorTestConnection(sdk));
    {
        int count = 0;
        int type = 0;
        char* message = NULL;
        if (report("zorCheckForHailNote", zorCheckForHailNote(sdk, &message, &count, &type)) ==
            ZOR_OK) {
            printf("  waiting messages: %d", count);
            if (count != 0)
                printf(", type %d: %s", type, message);
            printf("\n");
            zorFree(message);
        }
    }
    /* The final sync: the events of this session go to the server now. */
    failures += report("zorStopSDK(10)", zorStopSDK(sdk, 10)) != ZOR_OK;
    report("zorGetState", zorGetState(sdk));
    failures += report("zorDestroyInstance", zorDestroyInstance(sdk)) != ZOR_OK;

    printLogLines(dir);
    return failures == 0 ? 0 : 1;
}
