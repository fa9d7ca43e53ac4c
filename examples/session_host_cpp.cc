// A C++ host that runs one whole session through zorSDKCPP::ZORSDK on a
// registered configuration and prints the result of every call, then the
// log lines the library wrote.
//
//   session_host_cpp.exe CONFIGDIR [--display [SECONDS]]
//
// With --display the instance shows in-app messages in the library's own
// message window: after starting, the host asks for a message with a manual
// sync and then waits SECONDS (default 30) so that a message the server sends
// can be watched.
//
// CONFIGDIR must hold a configuration file for product 0123456789 and the
// application "SampleAppCpp" (tools/zor_write_config.exe writes one). The
// host is built with the same mingw-w64 GCC as the library, as the C++
// class requires.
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
const char kServer[] = "collect.example.com";

int failures = 0;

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
        std::printf("no log file written\n");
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: session_host_cpp CONFIGDIR [--display [SECONDS]]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool display = argc >= 3 && std::string(argv[2]) == "--display";
    const int waitSeconds = display && argc >= 4 ? std::atoi(argv[3]) : 30;
    try {
        zorSDKCPP::ZORSDK sdk(display);
        std::printf("version: %s\n", sdk.getSDKVersion().c_str());
        report("createConfig", sdk.createConfig(dir, kProductId, kAppName, kServer, 3, "",
                                                false, false));
        report("getState", sdk.getState(), false);
        std::printf("client id: %s\n", sdk.getClientID().c_str());
        report("setProductData", sdk.setProductData("Pro", "de-DE", "3.0", "300"));
        report("setCustomProperty(2)", sdk.setCustomProperty(2, "beta"));
        report("startSDK", sdk.startSDK());
        report("getState", sdk.getState(), false);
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
        report("trackException",
               sdk.trackException(
                   zorSDKCPP::ZORExceptionEvent("RangeError", "Index 7 of 5", nullptr, nullptr),
                   ""));
        report("testConnection (no server)", sdk.testConnection(), false);
        report("stopSDK(5)", sdk.stopSDK(5));
        report("getState", sdk.getState(), false);
    } catch (const zorSDKCPP::ZORSDKCreationException&) {
        std::fprintf(stderr, "the instance could not be created\n");
        return 1;
    }
    std::printf("instance destroyed\n");
    printLogLines(dir);
    return failures == 0 ? 0 : 1;
}
