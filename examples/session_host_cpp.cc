// A C++ host that runs one whole session through zorSDKCPP::ZORSDK and
// prints the result of every call, then the log lines still on disk.
//
//   session_host_cpp.exe CONFIGDIR [SERVER] [--display [SECONDS]]
//
// SERVER is the collection server's address (host:port, plain HTTP, messages
// encrypted with the key below); without it the environment's ZOR_SERVER,
// else a loopback port where nothing listens. The instance syncs when it
// starts and once more when it stops, uploading its events when the server
// asks for them.
//
// With --display the instance shows in-app messages in the library's own
// message window: after starting, the host asks for a message with a manual
// sync and then waits SECONDS (default 30) so that a message the server sends
// can be watched.
//
// CONFIGDIR is an existing directory, empty on the first run: the instance
// then registers with the collection server and keeps its client id and
// settings in a signed configuration file there. In-app messages go to the
// host's own handler (a zorSDKCPP::ZORHailNoteHandler that prints them),
// unless --display asks for the library's window. The host is built with
// the same mingw-w64 GCC as the library, as the C++ class requires.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "zorsdk.hpp"

namespace {

const char kProductId[] = "0123456789";
const char kAppName[] = "SampleAppCpp";
const char kDefaultServer[] = "127.0.0.1:1";
// The collection server's default message key.
const char kKey[] = "000102030405060708090A0B0C0D0E0F";

int failures = 0;

// Prints each in-app message; ready for the next one at once.
class PrintingHandler : public zorSDKCPP::ZORHailNoteHandler {
public:
    void hailNoteHandler(const char* width, const char* height, int position,
                         const char* message) override {
        std::printf("in-app message (%s x %s at position %d): %s\n", width, height, position,
                    message);
        std::fflush(stdout);
    }
    void hailNoteCloser() override {}
    int hailNoteReadyForNextHandler() override { return 1; }
};

int report(const char* call, int result, bool mustSucceed = true) {
    std::printf("%-34s -> %d\n", call, result);
    if (mustSucceed && result != zorSDKCPP::ZOR_OK)
        ++failures;
    return result;
}

void printLogLines(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((dir + "\\zorlogV5_*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        std::printf("no log file on disk: every file was uploaded and deleted\n");
        return;
    }
    do {
        std::printf("--- %s\n", found.cFileName);
        std::ifstream file(dir + "\\" + found.cFileName);
        std::string line;
        while (std::getline(file, line))
            std::printf("%s\n", line.c_str());
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: session_host_cpp CONFIGDIR [SERVER] [--display [SECONDS]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool display = false;
    int waitSeconds = 30;
    std::string server;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--display") {
            display = true;
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')
                waitSeconds = std::atoi(argv[++i]);
        } else if (server.empty()) {
            server = arg;
        }
    }
    const char* env = std::getenv("ZOR_SERVER");
    if (server.empty())
        server = env != nullptr && env[0] != '\0' ? env : kDefaultServer;
    std::printf("server: %s\n", server.c_str());
    // The handler outlives the instance it is registered with.
    PrintingHandler handler;
    try {
        zorSDKCPP::ZORSDK sdk(display);
        std::printf("version: %s\n", sdk.getSDKVersion().c_str());
        report("createConfig",
               sdk.createConfig(dir, kProductId, kAppName, server, 1, kKey, false, true));
        report("getState", sdk.getState(), false);
        std::printf("client id: %s\n", sdk.getClientID().c_str());
        report("setProductData", sdk.setProductData("Pro", "de-DE", "3.0", "300"));
        report("setCustomProperty(2)", sdk.setCustomProperty(2, "beta"));
        if (!display)
            report("setHailNoteHandler", sdk.setHailNoteHandler(&handler));
        report("startSDK", sdk.startSDK());
        if (report("getState", sdk.getState(), false) == zorSDKCPP::ZOR_STATE_REGISTERING) {
            // A fresh installation registers on its own thread.
            int state = sdk.getState();
            for (int i = 0; i < 200 && state == zorSDKCPP::ZOR_STATE_REGISTERING; ++i) {
                ::Sleep(100);
                state = sdk.getState();
            }
            report("getState (registered)", state, false);
            if (state != zorSDKCPP::ZOR_STATE_RUNNING)
                ++failures;
            std::printf("client id: %s\n", sdk.getClientID().c_str());
        }
        if (display) {
            report("sync(ask for a message)", sdk.sync(true), false);
            std::printf("waiting %d s for an in-app message window\n", waitSeconds);
            std::fflush(stdout);
            ::Sleep(static_cast<DWORD>(waitSeconds) * 1000);
        }
        {
            // A copy shares the instance; it is destroyed with the last copy.
            zorSDKCPP::ZORSDK copy(sdk);
            report("trackEvent (copy)", copy.trackEvent("View", "Dashboard", ""));
        }
        report("trackEventNumeric", sdk.trackEventNumeric("View", "LoadTime", 0.25, ""));
        report("trackEventText", sdk.trackEventText("Help", "Topic", "shortcuts", ""));
        std::vector<zorSDKCPP::ZORNameValuePair> pairs{
            zorSDKCPP::ZORNameValuePair("theme", "dark")};
        report("trackEventCustom", sdk.trackEventCustom("Settings", "Changed", pairs, ""));
        report(
            "trackException",
            sdk.trackException(
                zorSDKCPP::ZORExceptionEvent("RangeError", "Index 7 of 5", nullptr, nullptr), ""));
        report("testConnection", sdk.testConnection(), false);
        std::string message;
        int count = 0;
        int type = 0;
        if (report("checkForHailNote", sdk.checkForHailNote(message, count, type), false) ==
            zorSDKCPP::ZOR_OK) {
            std::printf("waiting messages: %d", count);
            if (count != 0)
                std::printf(", type %d: %s", type, message.c_str());
            std::printf("\n");
        }
        // The final sync: the events of this session go to the server now.
        report("stopSDK(10)", sdk.stopSDK(10));
        report("getState", sdk.getState(), false);
    } catch (const zorSDKCPP::ZORSDKCreationException&) {
        std::fprintf(stderr, "the instance could not be created\n");
        return 1;
    }
    std::printf("instance destroyed\n");
    printLogLines(dir);
    return failures == 0 ? 0 : 1;
}
