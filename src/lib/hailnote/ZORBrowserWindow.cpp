/*
 * Runs one top-level window around an embedded browser control, from OLE start-up to destruction,
 * on the calling thread. run registers a class, creates the window, starts navigation and pumps
 * messages; windowProc answers them, embedding the control at WM_CREATE and letting go of it at
 * WM_CLOSE or WM_DESTROY. Navigation, resizing and retitling look up the host from the window
 * handle and ask its control for IWebBrowser2, so they have an effect only while a control is
 * embedded. Other threads reach the window through its published handle and the close flag.
 */
#include "hailnote/ZORBrowserWindow.h"

#include <ole2.h>
#include <exdisp.h>
#include <mshtml.h>

#include <cstdlib>
#include <ctime>

#include "hailnote/ZORBrowserHost.h"
#include "hailnote/ZORWindowRectRules.h"

const wchar_t ZORBrowserWindow::kClassNamePrefix[] = L"Halvorik Hailnote Window";

namespace {

const wchar_t kNameCharacters[] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A class name for one window. The C runtime's random numbers are seeded
// from the time in seconds, so windows made in the same second get the same
// name: registering it again is then harmless.
std::wstring newClassName() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::wstring name(ZORBrowserWindow::kClassNamePrefix);
    // The 62 is the length of kNameCharacters without its terminator, so the two must change
    // together. The name has 24 + 15 = 39 characters, within the 256-character limit on class
    // names.
    for (int i = 0; i < 15; ++i)
        name += kNameCharacters[std::rand() % 62];
    return name;
}

bool registerClass(const std::wstring& name) {
    WNDCLASSEXW windowClass;
    ZeroMemory(&windowClass, sizeof(windowClass));
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &ZORBrowserWindow::windowProc;
    windowClass.lpszClassName = name.c_str();
    // An existing class counts as success: windows that drew the same name share it, since each
    // registration here uses the same windowProc.
    return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Ends OLE on the thread when it goes out of scope.
class ZOROleScope {
public:
    // S_FALSE, given when the thread already had OLE, is a success too and needs its own
    // OleUninitialize.
    ZOROleScope() : initialised(SUCCEEDED(::OleInitialize(nullptr))) {}
    ~ZOROleScope() {
        if (initialised)
            ::OleUninitialize();
    }
    ZOROleScope(const ZOROleScope&) = delete;
    ZOROleScope& operator=(const ZOROleScope&) = delete;
    bool ok() const { return initialised; }

private:
    bool initialised;
};

// Sets the window's title from its document's title; any failing step
// leaves the old title.
void retitle(HWND window) {
    ZORBrowserHost* host = ZORBrowserHost::of(window);
    if (host == nullptr || host->control() == nullptr)
        return;
    IWebBrowser2* web = nullptr;
    if (FAILED(host->control()->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web))) ||
        web == nullptr)
        return;
    IDispatch* documentDispatch = nullptr;
    if (SUCCEEDED(web->get_Document(&documentDispatch)) && documentDispatch != nullptr) {
        IHTMLDocument2* document = nullptr;
        if (SUCCEEDED(documentDispatch->QueryInterface(IID_IHTMLDocument2,
                                                       reinterpret_cast<void**>(&document))) &&
            document != nullptr) {
            BSTR title = nullptr;
            if (SUCCEEDED(document->get_title(&title))) {
                ::SetWindowTextW(window, title != nullptr ? title : L"");
                ::SysFreeString(title);
            }
            document->Release();
        }
        documentDispatch->Release();
    }
    web->Release();
}

}  // namespace

UINT ZORBrowserWindow::titleMessage() {
    return ::RegisterWindowMessageW(L"QXRMSG");
}

RECT ZORBrowserWindow::outerRect(std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, bool widthInPixels, bool heightInPixels,
                                 std::uint8_t anchor) {
    const ZORWindowRect requested = ZORWindowRectRules::requested(x, y, width, height);
    ZORWindowRect framed = requested;
    // With both sizes in percent the two rectangles stay equal. One pixel size is enough to grow
    // the rectangle on both axes; the flags passed to place say which axis was in pixels.
    if (widthInPixels || heightInPixels) {
        RECT grown = {requested.left, requested.top, requested.right, requested.bottom};
        ::AdjustWindowRectEx(&grown, kStyle, FALSE, kExStyle);
        framed.left = grown.left;
        framed.top = grown.top;
        framed.right = grown.right;
        framed.bottom = grown.bottom;
    }
    const ZORWindowRect placed =
        ZORWindowRectRules::place(requested, framed, widthInPixels, heightInPixels, anchor);
    RECT result = {placed.left, placed.top, placed.right, placed.bottom};
    return result;
}

void ZORBrowserWindow::run(const std::wstring& url, const std::wstring& title, std::int32_t x,
                           std::int32_t y, std::int32_t width, std::int32_t height,
                           bool widthInPixels, bool heightInPixels, std::uint8_t anchor,
                           std::atomic<HWND>* windowOut, const std::atomic<bool>* closeRequested) {
    // Declared first so that it is destroyed last, after the window and its control are gone.
    ZOROleScope ole;
    if (!ole.ok())
        return;
    const std::wstring className = newClassName();
    if (!registerClass(className))
        return;
    const RECT r = outerRect(x, y, width, height, widthInPixels, heightInPixels, anchor);
    auto create = [&] {
        return ::CreateWindowExW(kExStyle, className.c_str(), title.c_str(), kStyle, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr,
                                 nullptr);
    };
    HWND window = create();
    // Another window of the same name may have unregistered the class in
    // between.
    if (window == nullptr && ::GetLastError() == ERROR_CANNOT_FIND_WND_CLASS &&
        registerClass(className))
        window = create();
    if (window == nullptr) {
        ::UnregisterClassW(className.c_str(), nullptr);
        return;
    }
    // The handle is published before the flag is read. requestClose sets the flag and then reads
    // the handle, so whichever thread comes first, at least one of them posts WM_CLOSE.
    if (windowOut != nullptr)
        windowOut->store(window);
    if (closeRequested != nullptr && closeRequested->load()) {
        // The display was closed before the window existed.
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    } else {
        navigate(window, url);
        ::ShowWindow(window, SW_SHOW);
        ::UpdateWindow(window);
    }
    MSG message;
    // The loop ends on 0 for WM_QUIT and on -1 for an error, which a plain truth test would take
    // for a message.
    while (::GetMessageW(&message, nullptr, 0, 0) == 1) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    // WM_CLOSE only let go of the control; the window and its class go now,
    // with OLE still initialised.
    if (::IsWindow(window))
        ::DestroyWindow(window);
    ::UnregisterClassW(className.c_str(), nullptr);
}

LRESULT CALLBACK ZORBrowserWindow::windowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    const UINT retitleMessage = titleMessage();
    // The number is known only at run time, so it cannot be a case label. The test for 0 keeps a
    // failed registration from turning WM_NULL into a retitle.
    if (message == retitleMessage && retitleMessage != 0) {
        retitle(window);
        return 1;
    }
    switch (message) {
    case WM_CREATE:
        // -1 makes CreateWindowExW destroy the window and return null, which run treats as a
        // failed creation.
        return ZORBrowserHost::embed(window) == 0 ? 0 : -1;
    case WM_DESTROY:
        // A window destroyed without WM_CLOSE lets go of its control here.
        ZORBrowserHost::unembed(window);
        ::PostQuitMessage(0);
        return 1;
    case WM_SIZE:
        resizeBrowser(window, LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_CLOSE:
        // The message is not passed to DefWindowProcW, which would destroy the window here. The
        // quit message ends the loop in run, whose DestroyWindow then brings WM_DESTROY, so
        // unembed is called a second time for the same window.
        ZORBrowserHost::unembed(window);
        ::PostQuitMessage(0);
        return 1;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// 0 means that the request was handed to the control; the result of Navigate2 is not reported.
int ZORBrowserWindow::navigate(HWND window, const std::wstring& url) {
    ZORBrowserHost* host = ZORBrowserHost::of(window);
    if (host == nullptr || host->control() == nullptr)
        return -5;
    IWebBrowser2* web = nullptr;
    if (FAILED(host->control()->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web))) ||
        web == nullptr)
        return -5;
    VARIANT address;
    ::VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = ::SysAllocString(url.c_str());
    if (address.bstrVal == nullptr) {
        web->Release();
        return -6;
    }
    VARIANT none;
    ::VariantInit(&none);
    web->Navigate2(&address, &none, &none, &none, &none);
    ::VariantClear(&address);
    web->Release();
    return 0;
}

void ZORBrowserWindow::resizeBrowser(HWND window, long width, long height) {
    ZORBrowserHost* host = ZORBrowserHost::of(window);
    if (host == nullptr || host->control() == nullptr)
        return;
    IWebBrowser2* web = nullptr;
    if (SUCCEEDED(
            host->control()->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&web))) &&
        web != nullptr) {
        web->put_Width(width);
        web->put_Height(height);
        web->Release();
    }
}
