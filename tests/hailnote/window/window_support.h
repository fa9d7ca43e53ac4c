// Shared pieces of the message-window tests: finding this process's message
// windows, the window frame, the stand-in browser's record and screenshots.
#ifndef ZOR_TESTS_HAILNOTE_WINDOW_SUPPORT_H
#define ZOR_TESTS_HAILNOTE_WINDOW_SUPPORT_H

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zorwindow {

// The fixed screen of the Xvfb server that the harness starts.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

// Polls the condition about every 5 ms until it holds or the timeout passes, so the condition must
// be cheap and harmless to call many times. The steady clock keeps a change of the system time
// from stretching or cutting the wait.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last call after the deadline, so that a condition that came true during the final sleep
    // still counts and a timeout of 0 checks once.
    return condition();
}

inline std::wstring classNameOf(HWND window) {
    wchar_t name[256] = {0};
    const int length = ::GetClassNameW(window, name, 256);
    // GetClassNameW returns 0 on failure, for example when the window was destroyed meanwhile; the
    // name is then empty.
    return std::wstring(name, length > 0 ? length : 0);
}

// The top-level windows of this process whose class name starts with
// prefix.
inline std::vector<HWND> windowsOfClass(const std::wstring& prefix) {
    struct Search {
        std::wstring prefix;
        std::vector<HWND> found;
    } search{prefix, {}};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            // EnumWindows makes its callbacks before it returns, so this pointer to the caller's
            // local search stays valid throughout.
            Search& s = *reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            if (process == ::GetCurrentProcessId() &&
                classNameOf(window).compare(0, s.prefix.size(), s.prefix) == 0)
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What the message window's frame adds to a client rectangle.
inline RECT frameInsets() {
    // Starting from an empty rectangle, left and top come out negative and right and bottom
    // positive, so the frame's total width is right - left, not right + left.
    RECT r = {0, 0, 0, 0};
    ::AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME);
    return r;
}

inline RECT workArea() {
    RECT r = {0, 0, 0, 0};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

// Answers at once without waiting for the thread, so callers poll it or first wait for the thread
// by other means. An id that cannot be opened counts as ended.
inline bool threadEnded(DWORD id) {
    HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, id);
    if (thread == nullptr)
        return true;
    // An ended thread can still be opened while some handle to it exists, so a wait with timeout 0
    // tells whether it has really finished.
    const bool ended = ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    ::CloseHandle(thread);
    return ended;
}

// A Unix path from the environment, as Wine sees it.
inline std::string windowsPathOf(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        return std::string();
    // Wine maps drive Z: to the Unix root by default: /tmp/log becomes Z:/tmp/log. An unset or
    // empty variable gave an empty string above, which callers take as "not configured".
    return std::string("Z:") + value;
}

// The addresses that the stand-in xdg-open recorded (one per line).
inline std::vector<std::string> browserLaunches() {
    std::vector<std::string> lines;
    const std::string path = windowsPathOf("ZOR_XDG_OPEN_LOG");
    if (path.empty())
        return lines;
    FILE* file = std::fopen(path.c_str(), "r");
    // A missing log reads as no launches, which is also the state that clearBrowserLaunches
    // leaves.
    if (file == nullptr)
        return lines;
    char line[4096];
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    std::fclose(file);
    return lines;
}

inline void clearBrowserLaunches() {
    const std::string path = windowsPathOf("ZOR_XDG_OPEN_LOG");
    if (!path.empty())
        std::remove(path.c_str());
}

// Saves the whole screen as a BMP file for a person to look at; false when
// the screen cannot be read.
inline bool saveScreenshot(const std::string& path) {
    HDC screen = ::GetDC(nullptr);
    if (screen == nullptr)
        return false;
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    HDC memory = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    const bool copied = ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY) != 0;
    ::SelectObject(memory, old);
    // GetDIBits needs the bitmap out of any device context, hence the old object is selected back
    // before this point.
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = width;
    // A positive height asks for rows from the bottom up, the usual BMP order, so they can be
    // written as they are read.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Each row is padded to a multiple of 4 bytes: a width of 1280 gives 3840, a width of 1281
    // gives 3843 rounded up to 3844.
    const DWORD rowBytes = ((width * 3 + 3) / 4) * 4;
    std::vector<unsigned char> pixels(rowBytes * height);
    const bool read =
        copied && ::GetDIBits(memory, bitmap, 0, height, pixels.data(),
                              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == height;
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    if (!read)
        return false;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    // The pixels follow the two headers directly (14 + 40 = 54 bytes), as a 24-bit image has no
    // colour table.
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(&header, sizeof(header), 1, file) == 1 &&
                         std::fwrite(&info, sizeof(info), 1, file) == 1 &&
                         std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    std::fclose(file);
    return written;
}

}  // namespace zorwindow

#endif
