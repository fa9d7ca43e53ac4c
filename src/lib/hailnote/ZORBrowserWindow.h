// The message window: a top-level window that hosts the web-browser control
// (ZORBrowserHost), sized and placed as the display computed, on the thread
// that runs it.
#ifndef ZOR_HAILNOTE_ZORBROWSERWINDOW_H
#define ZOR_HAILNOTE_ZORBROWSERWINDOW_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace ZORBrowserWindow {

// The prefix of every message window's class name; 15 random letters and
// digits follow it.
extern const wchar_t kClassNamePrefix[];

// Window styles of the message window.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kExStyle = WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME;

// Creates the window, publishes its handle through window, shows url (a web
// address) and runs the calling thread's message loop until the window
// closes; then the window is destroyed and its class unregistered. Sizes
// given in pixels are client sizes; anchor holds the edges of
// ZORDisplayAnchor that stay in place when the frame is added. When
// closeRequested is set once the window exists, the window closes without
// showing the page. Returns at once when OLE cannot be initialised or the
// window cannot be created.
void run(const std::wstring& url, const std::wstring& title, std::int32_t x, std::int32_t y,
         std::int32_t width, std::int32_t height, bool widthInPixels, bool heightInPixels,
         std::uint8_t anchor, std::atomic<HWND>* window,
         const std::atomic<bool>* closeRequested = nullptr);

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// 0; -5 when the control gives no IWebBrowser2; -6 when the address text
// cannot be allocated. -5 also for a window without a control.
int navigate(HWND window, const std::wstring& url);

void resizeBrowser(HWND window, long width, long height);

// The registered message "QXRMSG": every message window that receives it
// sets its title from its document's title.
UINT titleMessage();

// The outer rectangle of a window placed as the display computed.
RECT outerRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
               bool widthInPixels, bool heightInPixels, std::uint8_t anchor);

}  // namespace ZORBrowserWindow

#endif
