// The console display: its exact lines on the standard output stream and its
// ready flag, which all instances share.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "zorsdk_displays.h"

namespace {

// What a call writes to the standard output stream (file descriptor 1,
// which the C stream stdout writes to), read back as text.
std::string printedBy(const std::function<void()>& call) {
    char temp[MAX_PATH] = {0};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string path =
        std::string(temp) + "zor_text_display_" + std::to_string(::GetCurrentProcessId());
    std::fflush(stdout);
    const int saved = _dup(_fileno(stdout));
    const int file = _open(path.c_str(), _O_CREAT | _O_TRUNC | _O_WRONLY, 0600);
    _dup2(file, _fileno(stdout));
    _close(file);
    call();
    std::fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    std::ifstream in(path);  // text mode: the stream's CR LF reads as LF
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    std::remove(path.c_str());
    return text.str();
}

void* pointer(std::uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// The only test of this program that calls the console handler, so that the
// process-wide flag is still 0 at its start.
TEST(TextDisplay, PrintsExactLinesAndSharesOneReadyFlag) {
    void* first = pointer(0x1234);
    void* second = pointer(0xBEEF0);
    EXPECT_EQ(0, ZOR_TextDisplayHailNoteReadyForNextHandler(first));
    EXPECT_EQ(0, ZOR_TextDisplayHailNoteReadyForNextHandler(nullptr));

    EXPECT_EQ("TEST DEFAULT HAILNOTE CLOSER CALLED with arg = 0x1234\n",
              printedBy([&] { ZOR_TextDisplayHailNoteCloser(first); }));
    EXPECT_EQ(0, ZOR_TextDisplayHailNoteReadyForNextHandler(first)) << "the closer sets nothing";

    EXPECT_EQ(
        "TEST DEFAULT HAILNOTE HANDLER CALLED with arg = 0x1234, width = 50%, "
        "height = 300P, position = 3, message = 'http://example.test/a?b=1'.\n",
        printedBy([&] {
            ZOR_TextDisplayHailNoteHandler(first, "50%", "300P", 3, "http://example.test/a?b=1");
        }));
    // One flag for every instance: another context sees it set too.
    EXPECT_EQ(1, ZOR_TextDisplayHailNoteReadyForNextHandler(first));
    EXPECT_EQ(1, ZOR_TextDisplayHailNoteReadyForNextHandler(second));

    // Null texts count as empty; a null arg prints as a null pointer.
    EXPECT_EQ(
        "TEST DEFAULT HAILNOTE HANDLER CALLED with arg = 0, width = , height = , "
        "position = -7, message = ''.\n"
        "TEST DEFAULT HAILNOTE CLOSER CALLED with arg = 0xbeef0\n",
        printedBy([&] {
            ZOR_TextDisplayHailNoteHandler(nullptr, nullptr, nullptr, -7, nullptr);
            ZOR_TextDisplayHailNoteCloser(second);
        }));
    EXPECT_EQ(1, ZOR_TextDisplayHailNoteReadyForNextHandler(second)) << "never reset";
}

}  // namespace
