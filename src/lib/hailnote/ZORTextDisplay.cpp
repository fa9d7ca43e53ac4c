// The console display: prints each message to the standard output stream.
#include "zorsdk_displays.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "hailnote/ZORTextDisplayText.h"

namespace {

// Shared by every instance that uses the console display; set by the first
// message printed and never reset.
std::atomic<int> g_textDisplayReady(0);

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// One whole line per write, flushed, so that lines of several instances do
// not run into each other. The C stream: the C++ standard streams would cost
// every load of the library their initialisation.
void printLine(const std::string& line) {
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

void ZOR_TextDisplayHailNoteHandler(void* arg, const char* width, const char* height, int position,
                                    const char* message) {
    try {
        printLine(ZORTextDisplayText::handlerLine(arg, textOf(width), textOf(height), position,
                                                  textOf(message)));
    } catch (...) {
    }
    g_textDisplayReady.store(1);
}

void ZOR_TextDisplayHailNoteCloser(void* arg) {
    try {
        printLine(ZORTextDisplayText::closerLine(arg));
    } catch (...) {
    }
}

int ZOR_TextDisplayHailNoteReadyForNextHandler(void*) {
    return g_textDisplayReady.load();
}
