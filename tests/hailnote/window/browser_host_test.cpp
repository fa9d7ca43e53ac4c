// The host side of the web-browser control, embedded in a window on the test
// thread: what each host part answers, and what the event sink does with
// navigations and new-window requests (a stand-in xdg-open first on PATH
// records what would reach the user's default browser).
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hailnote/ZORBrowserHost.h"
#include "hailnote/ZORBrowserWindow.h"
#include "window_support.h"

using namespace zorwindow;

namespace {

const wchar_t kTestClass[] = L"ZOR browser host test";

// A window on the test thread whose window procedure is the message
// window's, so that the control is embedded in WM_CREATE.
class EmbeddedBrowserTest : public ::testing::Test {
protected:
    // OLE comes first because creating the window already embeds the control. Each assertion ends
    // the set-up at once; TearDown runs even then, which is why it checks what was reached.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
        oleInitialised = true;
        WNDCLASSEXW windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ZORBrowserWindow::windowProc;
        windowClass.lpszClassName = kTestClass;
        ::RegisterClassExW(&windowClass);
        window = ::CreateWindowExW(0, kTestClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, window) << ::GetLastError();
        // The host was made during window creation and is looked up from the window; the fixture
        // does not own it.
        host = ZORBrowserHost::of(window);
        ASSERT_NE(nullptr, host);
        clearBrowserLaunches();
    }
    void TearDown() override {
        if (window != nullptr)
            ::DestroyWindow(window);  // unembeds what is still embedded
        MSG message;
        // Discards messages still queued for this thread, so that the next test does not receive
        // them.
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        ::UnregisterClassW(kTestClass, nullptr);
        if (oleInitialised)
            ::OleUninitialize();
    }

    // Invokes one event of the sink with the arguments in the order of the
    // event's declaration (they are reversed, as the control passes them).
    void fire(DISPID id, std::vector<VARIANT> arguments) {
        // Works on the fixture's own copy of the list. By-reference arguments still point to the
        // caller's variables, so a test can read what the sink wrote, such as the cancel flag.
        std::reverse(arguments.begin(), arguments.end());
        DISPPARAMS parameters = {arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        EXPECT_EQ(S_OK, host->eventSink()->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters,
                                                  nullptr, nullptr, nullptr));
    }

    HWND window = nullptr;
    ZORBrowserHost* host = nullptr;
    bool oleInitialised = false;
};

// Wraps the string without copying it. The caller keeps ownership and frees it once, either as the
// BSTR or by clearing the variant.
VARIANT bstr(BSTR text) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

// Refers to the caller's variable, which is where the sink writes its decision to cancel.
VARIANT byRefBool(VARIANT_BOOL* value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BYREF | VT_BOOL;
    v.pboolVal = value;
    return v;
}

// The variant referred to has to outlive the event call, since only its address is stored.
VARIANT byRefVariant(VARIANT* value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_BYREF | VT_VARIANT;
    v.pvarVal = value;
    return v;
}

// Serves for the flags argument and, elsewhere, as a value of the wrong type.
VARIANT i4(long value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// Takes no reference of its own, so the result must not be cleared and the caller's reference has
// to last through the call.
VARIANT dispatch(IDispatch* value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = value;
    return v;
}

TEST_F(EmbeddedBrowserTest, EachPartAnswersOnlyTheHostInterfaces) {
    IUnknown* parts[] = {host->clientSite(), host->inPlaceSite(), host->uiHandler(),
                         host->eventSink()};
    struct Answer {
        const IID* iid;
        void* part;
    };
    const Answer answers[] = {
        {&IID_IUnknown, host->clientSite()},           {&IID_IOleClientSite, host->clientSite()},
        {&IID_IOleInPlaceSite, host->inPlaceSite()},   {&IID_IDocHostUIHandler, host->uiHandler()},
        {&DIID_DWebBrowserEvents2, host->eventSink()},
    };
    // The parts act as one COM object: whichever part is asked, an interface leads to the same
    // pointer, and IUnknown always to the client site.
    for (IUnknown* part : parts) {
        for (const Answer& a : answers) {
            void* object = nullptr;
            EXPECT_EQ(S_OK, part->QueryInterface(*a.iid, &object));
            EXPECT_EQ(a.part, object);
        }
        for (const IID* other : {&IID_IStream, &IID_IDispatch, &IID_IOleInPlaceFrame}) {
            // A non-null start value shows that a refusal really clears the output pointer, as COM
            // requires.
            void* object = reinterpret_cast<void*>(0x1);
            EXPECT_EQ(E_NOINTERFACE, part->QueryInterface(*other, &object));
            EXPECT_EQ(nullptr, object);
        }
        // The successful queries above were not released, yet AddRef still answers 1: the count is
        // constant and does not control the lifetime of the parts.
        EXPECT_EQ(1u, part->AddRef());
        EXPECT_EQ(1u, part->Release());
    }
    // The frame answers no interface at all.
    void* object = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, host->inPlaceFrame()->QueryInterface(IID_IUnknown, &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(EmbeddedBrowserTest, SitesAndUiHandlerAnswerAsAnEmbeddingHost) {
    HWND reported = nullptr;
    EXPECT_EQ(S_OK, host->inPlaceSite()->GetWindow(&reported));
    EXPECT_EQ(window, reported);
    EXPECT_EQ(S_OK, host->inPlaceFrame()->GetWindow(&reported));
    EXPECT_EQ(window, reported);

    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(0x1);
    RECT position = {1, 2, 3, 4};
    RECT clip = {5, 6, 7, 8};
    OLEINPLACEFRAMEINFO info = {};
    info.cb = sizeof(info);
    // These values are deliberately wrong for this host, so the checks below show that the call
    // overwrites them.
    info.fMDIApp = TRUE;
    info.cAccelEntries = 9;
    EXPECT_EQ(S_OK,
              host->inPlaceSite()->GetWindowContext(&frame, &document, &position, &clip, &info));
    EXPECT_EQ(host->inPlaceFrame(), frame);
    EXPECT_EQ(nullptr, document);
    EXPECT_FALSE(info.fMDIApp);
    EXPECT_EQ(window, info.hwndFrame);
    EXPECT_EQ(nullptr, info.haccel);
    EXPECT_EQ(0u, info.cAccelEntries);
    EXPECT_EQ(1, position.left);  // left as they were
    EXPECT_EQ(5, clip.left);

    IOleContainer* container = reinterpret_cast<IOleContainer*>(0x1);
    // The site belongs to no container, and the output pointer must still be cleared.
    EXPECT_EQ(E_NOINTERFACE, host->clientSite()->GetContainer(&container));
    EXPECT_EQ(nullptr, container);
    EXPECT_EQ(S_OK, host->clientSite()->ShowObject());
    EXPECT_EQ(E_NOTIMPL, host->clientSite()->SaveObject());

    DOCHOSTUIINFO hostInfo = {};
    hostInfo.cbSize = sizeof(hostInfo);
    EXPECT_EQ(S_OK, host->uiHandler()->GetHostInfo(&hostInfo));
    // 32 is the size of the structure in a 64-bit build: three DWORDs take 12 bytes, padding 4 and
    // two pointers 16.
    EXPECT_EQ(32u, hostInfo.cbSize);
    EXPECT_EQ(static_cast<DWORD>(DOCHOSTUIFLAG_NO3DBORDER), hostInfo.dwFlags);
    EXPECT_EQ(0u, hostInfo.dwDoubleClick);
    // Script in a message page gets no external object.
    IDispatch* external = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(S_FALSE, host->uiHandler()->GetExternal(&external));
    EXPECT_EQ(nullptr, external);
    LPWSTR translated = reinterpret_cast<LPWSTR>(0x1);
    wchar_t in[] = L"http://127.0.0.1/";
    // S_FALSE tells the control that the address was not changed, so it goes on with the original
    // one.
    EXPECT_EQ(S_FALSE, host->uiHandler()->TranslateUrl(0, in, &translated));
    EXPECT_EQ(nullptr, translated);
    // S_OK means that the host has dealt with the menu, so the control does not show its own.
    EXPECT_EQ(S_OK, host->uiHandler()->ShowContextMenu(0, nullptr, nullptr, nullptr));
    // S_FALSE leaves the key to the control, so its usual keyboard handling goes on.
    EXPECT_EQ(S_FALSE, host->uiHandler()->TranslateAccelerator(nullptr, nullptr, 0));
}

TEST_F(EmbeddedBrowserTest, NewWindowsOpenInTheDefaultBrowserOnlyForWebAddresses) {
    struct Case {
        const wchar_t* address;
        bool opened;
    };
    const Case cases[] = {
        {L"file:///C:/windows/system32/notepad.exe", false},
        {L"javascript:alert(1)", false},
        {L"\\\\127.0.0.1\\share\\x.html", false},
        {L"res://ieframe.dll/navcancl.htm", false},
        {L"http://127.0.0.1:9/new?a=1", true},
        {L"https://127.0.0.1:9/secure", true},
    };
    for (const Case& c : cases) {
        BSTR address = ::SysAllocString(c.address);
        BSTR origin = ::SysAllocString(L"http://127.0.0.1:9/page");
        VARIANT_BOOL cancel = VARIANT_FALSE;
        IDispatch* newWindow = nullptr;
        VARIANT newWindowArg;
        ::VariantInit(&newWindowArg);
        newWindowArg.vt = VT_BYREF | VT_DISPATCH;
        newWindowArg.ppdispVal = &newWindow;
        // The event's order is the new window's object, the cancel flag, the flags, the address of
        // the opening page and the address wanted. The opening page is a web address in every row,
        // so a refusal can only come from the last argument.
        fire(DISPID_NEWWINDOW3,
             {newWindowArg, byRefBool(&cancel), i4(0), bstr(origin), bstr(address)});
        // The control never opens a window of its own.
        EXPECT_EQ(VARIANT_TRUE, cancel);
        ::SysFreeString(address);
        ::SysFreeString(origin);
    }
    // Arguments of the wrong count or type are not read.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // With two arguments instead of five the sink cannot tell which is the cancel flag, so it
    // leaves it untouched.
    fire(DISPID_NEWWINDOW3, {byRefBool(&cancel), i4(0)});
    EXPECT_EQ(VARIANT_FALSE, cancel);
    // The count and the flag are right but the address is a number: the new window is cancelled
    // and nothing is opened.
    fire(DISPID_NEWWINDOW3, {i4(0), byRefBool(&cancel), i4(0), i4(0), i4(7)});
    EXPECT_EQ(VARIANT_TRUE, cancel);
    // The cancel argument is a plain number, so there is nowhere to write; the event must still
    // answer S_OK.
    fire(DISPID_NEWWINDOW3, {i4(0), i4(1), i4(0), i4(0), i4(7)});

    const std::vector<std::string> expected = {"http://127.0.0.1:9/new?a=1",
                                               "https://127.0.0.1:9/secure"};
    // The launches are recorded by separate processes, so they are waited for.
    ASSERT_TRUE(waitUntil([&] { return browserLaunches().size() >= expected.size(); }))
        << "the stand-in xdg-open was not started (is it first on PATH?)";
    ::Sleep(200);  // a late launch of a refused address would show now
    std::vector<std::string> launched = browserLaunches();
    // The two processes may finish in either order. The expected list is already sorted, since ':'
    // comes before 's'.
    std::sort(launched.begin(), launched.end());
    EXPECT_EQ(expected, launched);
}

TEST_F(EmbeddedBrowserTest, TopLevelNavigationsGoOnlyToWebPagesAndTheBlankPage) {
    struct Case {
        const wchar_t* address;
        bool cancelled;
    };
    const Case cases[] = {
        {L"http://127.0.0.1:9/next", false},
        {L"HTTPS://127.0.0.1:9/next", false},
        {L"about:blank", false},
        {L"file:///C:/windows/win.ini", true},
        {L"javascript:void(0)", true},
        {L"res://ieframe.dll/navcancl.htm", true},
        {L"\\\\127.0.0.1\\share", true},
    };
    // The control's own IDispatch is what the event carries for a navigation of the whole window,
    // and what the sink tells apart from a frame.
    IDispatch* topLevel = nullptr;
    ASSERT_TRUE(SUCCEEDED(
        host->control()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&topLevel))));
    for (const Case& c : cases) {
        VARIANT url = bstr(::SysAllocString(c.address));
        VARIANT none;
        ::VariantInit(&none);
        VARIANT_BOOL cancel = VARIANT_FALSE;
        fire(DISPID_BEFORENAVIGATE2,
             {dispatch(topLevel), byRefVariant(&url), byRefVariant(&none), byRefVariant(&none),
              byRefVariant(&none), byRefVariant(&none), byRefBool(&cancel)});
        EXPECT_EQ(c.cancelled ? VARIANT_TRUE : VARIANT_FALSE, cancel);
        // A frame inside the page is not the window's own document.
        cancel = VARIANT_FALSE;
        // The same address with another object as its source counts as a frame, so even the file
        // and script addresses are let through here.
        fire(DISPID_BEFORENAVIGATE2,
             {dispatch(host->eventSink()), byRefVariant(&url), byRefVariant(&none),
              byRefVariant(&none), byRefVariant(&none), byRefVariant(&none), byRefBool(&cancel)});
        EXPECT_EQ(VARIANT_FALSE, cancel);
        ::VariantClear(&url);
    }
    // Gives back the reference from QueryInterface; the variants made from the pointer held none.
    topLevel->Release();
    // An address of the wrong type cancels; a wrong count reads nothing.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // The address is a number and cannot be judged, so the navigation is refused rather than let
    // through.
    fire(DISPID_BEFORENAVIGATE2, {i4(0), i4(1), i4(0), i4(0), i4(0), i4(0), byRefBool(&cancel)});
    EXPECT_EQ(VARIANT_TRUE, cancel);
    cancel = VARIANT_FALSE;
    fire(DISPID_BEFORENAVIGATE2, {byRefBool(&cancel)});
    EXPECT_EQ(VARIANT_FALSE, cancel);
    // Other events do nothing and answer S_OK.
    fire(DISPID_DOCUMENTCOMPLETE, {});
    // An event number without a meaning to the sink.
    fire(12345, {});
}

TEST_F(EmbeddedBrowserTest, UnembeddingLetsGoOfTheControl) {
    // 0 reports that the navigation was handed to an embedded control; the same call answers -5
    // once the control is gone.
    EXPECT_EQ(0, ZORBrowserWindow::navigate(window, L"about:blank"));
    ZORBrowserHost::unembed(window);
    EXPECT_EQ(nullptr, ZORBrowserHost::of(window));
    EXPECT_EQ(-5, ZORBrowserWindow::navigate(window, L"about:blank"));
    ZORBrowserHost::unembed(window);  // nothing left to do
    // The window outlives its control, so a resize must cope with finding no host.
    ZORBrowserWindow::resizeBrowser(window, 10, 10);
    // The title message on a window without a control changes nothing.
    ::SetWindowTextW(window, L"kept");
    // The message is answered with 1 even without a control, and the window text set before must
    // remain.
    EXPECT_EQ(1, ::SendMessageW(window, ZORBrowserWindow::titleMessage(), 0, 0));
    wchar_t title[16] = {0};
    ::GetWindowTextW(window, title, 16);
    EXPECT_STREQ(L"kept", title);
}

}  // namespace
