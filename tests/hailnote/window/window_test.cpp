// The window display on the Xvfb screen: each message's window sized and
// placed from the work area, its page fetched from a loopback server, closed
// by the closer or by hand, and nothing left behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ZORPageServer.h"
#include "hailnote/ZORBrowserWindow.h"
#include "hailnote/ZORGraphicalDisplayContext.h"
#include "window_support.h"
#include "zorsdk_displays.h"

using namespace zorwindow;

namespace {

// Gives each test its own page server and display context. Tests open windows with show and end
// them with closeAndCheck; TearDown then releases the context and checks that no message window of
// this process remains.
class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        // The expected positions are computed from the screen constants, so a work area reduced by
        // a taskbar or a different screen size must stop the test here rather than fail in each
        // rectangle.
        const RECT work = workArea();
        ASSERT_EQ(0, work.left);
        ASSERT_EQ(0, work.top);
        ASSERT_EQ(kScreenWidth, work.right) << "the tests need the harness's Xvfb screen";
        ASSERT_EQ(kScreenHeight, work.bottom);
        context = new ZORGraphicalDisplayContext();
    }
    void TearDown() override {
        // This also runs when SetUp stopped early or a test has already let go of its context; the
        // pointer is null then. The wait of up to 5000 ms lets the window threads finish before
        // the windows are counted.
        ZORGraphicalDisplayContext::destroyOwned(context, 5000);
        EXPECT_TRUE(windowsOfClass(ZORBrowserWindow::kClassNamePrefix).empty());
    }

    // Hands a message to the display and waits for its window and for the
    // page request; null when no window appeared.
    HWND show(const char* width, const char* height, int position, const std::string& path) {
        ZOR_GraphicalDisplayHailNoteHandlerWindowsV4(context, width, height, position,
                                                     server.url(path).c_str());
        // The display must report that it is busy as soon as the handler returns, even though the
        // window itself may appear later.
        EXPECT_EQ(0, ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(context));
        if (!waitUntil([&] { return context->window.load() != nullptr; }))
            return nullptr;
        HWND window = context->window.load();
        // The context can hold the window's handle before the window is shown, so visibility is
        // awaited separately.
        EXPECT_TRUE(waitUntil([&] { return ::IsWindowVisible(window) != FALSE; }));
        EXPECT_TRUE(server.waitForGet(path)) << path << " was not fetched";
        return window;
    }

    // Closes the window through the display's closer and checks that the
    // window, its thread and its class are gone and the display is ready.
    void closeAndCheck(HWND window) {
        // The class name and the thread id are read first because neither can be asked of a window
        // that is gone.
        const std::wstring className = classNameOf(window);
        const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
        ZOR_GraphicalDisplayHailNoteCloserWindowsV4(context);
        // The closer does not have to finish the closing before it returns, so readiness is
        // polled. The checks after it rely on this order: the display turns ready, then its thread
        // is waited for, and then the thread, window and class are examined.
        EXPECT_TRUE(waitUntil([&] {
            return ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(context) == 1;
        }));
        EXPECT_EQ(nullptr, context->window.load());
        EXPECT_TRUE(context->waitForWindowThreads(5000));
        EXPECT_TRUE(threadEnded(thread));
        EXPECT_FALSE(::IsWindow(window));
        // The class is looked up by its exact name in the test executable's module; a failed
        // lookup means that it was unregistered.
        WNDCLASSEXW info = {};
        info.cbSize = sizeof(info);
        EXPECT_FALSE(::GetClassInfoExW(::GetModuleHandleW(nullptr), className.c_str(), &info))
            << "the window class stays registered";
    }

    ZORPageServer server;
    // A raw pointer, because the context is released through destroyOwned and not by delete: a
    // window thread may still need it after the owner lets go.
    ZORGraphicalDisplayContext* context = nullptr;
};

// Compares the whole window, frame included, in screen coordinates. The checks do not stop at the
// first mismatch, so one failure shows every wrong edge; position only labels the messages.
void expectOuterRect(HWND window, long left, long top, long width, long height, int position) {
    RECT r = {0, 0, 0, 0};
    ::GetWindowRect(window, &r);
    EXPECT_EQ(left, r.left) << "position " << position;
    EXPECT_EQ(top, r.top) << "position " << position;
    EXPECT_EQ(width, r.right - r.left) << "position " << position;
    EXPECT_EQ(height, r.bottom - r.top) << "position " << position;
}

// A client rectangle starts at 0, 0, so its right and bottom are the width and height themselves.
void expectClientSize(HWND window, long width, long height, int position) {
    RECT r = {0, 0, 0, 0};
    ::GetClientRect(window, &r);
    EXPECT_EQ(width, r.right) << "position " << position;
    EXPECT_EQ(height, r.bottom) << "position " << position;
}

TEST_F(MessageWindowTest, PixelSizesAreClientSizesHeldAtTheAnchoredEdges) {
    // 400 x 300 client pixels; the frame grows the window around them and the
    // position's anchored edges are put back where the placement put them.
    const RECT f = frameInsets();
    const long outerW = 400 + (f.right - f.left);
    const long outerH = 300 + (f.bottom - f.top);
    // The 400 pixels are centred first, (1280 - 400) / 2 = 440, and the frame then grows outwards;
    // f.left is negative, so the window starts a little left of 440. The vertical middle works
    // alike from (1024 - 300) / 2 = 362.
    const long midX = (kScreenWidth - 400) / 2 + f.left;  // no horizontal anchor
    const long midY = (kScreenHeight - 300) / 2 + f.top;  // no vertical anchor
    struct Case {
        int position;
        long left, top;
    };
    // Positions run in rows of three from the top left to the bottom right: 1 to 3 touch the top
    // edge, 7 to 9 the bottom, 1, 4 and 7 the left edge and 3, 6 and 9 the right.
    const Case cases[] = {
        {1, 0, 0},
        {2, midX, 0},
        {3, kScreenWidth - outerW, 0},
        {4, 0, midY},
        {5, midX, midY},
        {6, kScreenWidth - outerW, midY},
        {7, 0, kScreenHeight - outerH},
        {8, midX, kScreenHeight - outerH},
        {9, kScreenWidth - outerW, kScreenHeight - outerH},
    };
    for (const Case& c : cases) {
        HWND window = show("400P", "300P", c.position, "/pixels/" + std::to_string(c.position));
        ASSERT_NE(nullptr, window) << "position " << c.position;
        const std::wstring className = classNameOf(window);
        // Spelled out instead of taken from kClassNamePrefix, so that a change of the constant
        // fails here. Exactly 15 letters or digits must follow it.
        const std::wstring prefix = L"Halvorik Hailnote Window";
        ASSERT_EQ(prefix.size() + 15, className.size());
        EXPECT_EQ(prefix, className.substr(0, prefix.size()));
        EXPECT_EQ(std::wstring::npos, className.find_first_not_of(
                                          L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq"
                                          L"rstuvwxyz",
                                          prefix.size()));
        expectOuterRect(window, c.left, c.top, outerW, outerH, c.position);
        expectClientSize(window, 400, 300, c.position);
        // One picture is enough, taken before closeAndCheck removes the window, and only if a
        // directory is configured.
        if (c.position == 5) {
            const std::string dir = windowsPathOf("ZOR_SCREENSHOT_DIR");
            if (!dir.empty()) {
                ::CreateDirectoryA(dir.c_str(), nullptr);
                EXPECT_TRUE(saveScreenshot(dir + "\\message-window.bmp"));
            }
        }
        closeAndCheck(window);
    }
}

TEST_F(MessageWindowTest, PercentSizesAreOuterSizesAndMixedSizesKeepTheirKinds) {
    const RECT f = frameInsets();
    struct Case {
        const char* width;
        const char* height;
        int position;
        long left, top, outerW, outerH;
    };
    // On the 1280 x 1024 screen 50% by 25% is 640 x 256 with the frame included. Centred, that
    // starts at (1280 - 640) / 2 = 320 and (1024 - 256) / 2 = 384; at position 9 it starts at 640
    // and 768.
    const Case cases[] = {
        {"50%", "25%", 1, 0, 0, 640, 256},
        {"50%", "25%", 5, 320, 384, 640, 256},
        {"50%", "25%", 9, 640, 768, 640, 256},
        // A percent width is an outer width, a pixel height a client height.
        {"50%", "300P", 9, 640, kScreenHeight - (300 + f.bottom - f.top), 640,
         300 + f.bottom - f.top},
        {"400P", "25%", 1, 0, 0, 400 + f.right - f.left, 256},
    };
    for (const Case& c : cases) {
        HWND window = show(c.width, c.height, c.position,
                           std::string("/percent/") + std::to_string(c.position));
        ASSERT_NE(nullptr, window);
        expectOuterRect(window, c.left, c.top, c.outerW, c.outerH, c.position);
        closeAndCheck(window);
    }
}

TEST_F(MessageWindowTest, ClosingByHandMakesTheDisplayReady) {
    HWND window = show("30%", "30%", 3, "/by-hand");
    ASSERT_NE(nullptr, window);
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    // WM_CLOSE arrives without the display's closer being called, so the window's own closing has
    // to clear the context and make the display ready.
    EXPECT_TRUE(waitUntil(
        [&] { return ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(context) == 1; }));
    EXPECT_TRUE(context->waitForWindowThreads(5000));
    EXPECT_TRUE(threadEnded(thread));
    EXPECT_EQ(nullptr, context->window.load());
    // The next message is shown again.
    window = show("30%", "30%", 3, "/after-hand");
    ASSERT_NE(nullptr, window);
    closeAndCheck(window);
}

TEST_F(MessageWindowTest, ACloseBeforeTheWindowExistsStillClosesIt) {
    for (int round = 0; round < 3; ++round) {
        ZOR_GraphicalDisplayHailNoteHandlerWindowsV4(context, "20%", "20%", 5,
                                                     server.url("/early").c_str());
        // Called with no wait after the handler, so the window may not exist yet; the close
        // request must not get lost in that gap.
        ZOR_GraphicalDisplayHailNoteCloserWindowsV4(context);
        // The threads are waited for first, since only then are the window, the class list and the
        // readiness final.
        EXPECT_TRUE(context->waitForWindowThreads(5000)) << round;
        EXPECT_EQ(nullptr, context->window.load());
        EXPECT_TRUE(windowsOfClass(ZORBrowserWindow::kClassNamePrefix).empty());
        EXPECT_EQ(1, ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(context));
    }
    // The closer with no window at all leaves the display not ready.
    ZOR_GraphicalDisplayHailNoteCloserWindowsV4(context);
    // The last round left the display ready, so this 0 comes from the closer call just above.
    EXPECT_EQ(0, ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(context));
}

TEST_F(MessageWindowTest, RefusedMessagesShowNothingAndLeaveTheDisplayReady) {
    struct Case {
        const char* width;
        const char* height;
        const char* content;
    };
    // The cases keep pointers into this string, so it must live as long as they do.
    const std::string page = server.url("/never");
    // Each case has one defect: the first two pair a good address with a bad size, the others a
    // good size with content that must be refused.
    const Case cases[] = {
        {"100px", "50%", page.c_str()},  // a size that ends in x
        {"50%", "", page.c_str()},
        {"50%", "50%", "file:///C:/windows/system32/notepad.exe"},
        {"50%", "50%", "\\\\127.0.0.1\\share\\page.html"},
        {"50%", "50%", "javascript:alert(document.cookie)"},
        {"50%", "50%", "res://ieframe.dll/navcancl.htm"},
        {"50%", "50%", "about:blank"},
        {"50%", "50%", ""},
        {"50%", "50%", nullptr},
    };
    for (const Case& c : cases) {
        ZOR_GraphicalDisplayHailNoteHandlerWindowsV4(context, c.width, c.height, 5, c.content);
        // Read straight after the handler: a refusal must be settled by the time it returns, with
        // no waiting.
        EXPECT_EQ(1, ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(context))
            << (c.content != nullptr ? c.content : "(null)");
    }
    ::Sleep(300);
    // The pause above gives a window opened by mistake on another thread time to appear; without
    // it these checks could pass too early.
    EXPECT_TRUE(windowsOfClass(ZORBrowserWindow::kClassNamePrefix).empty());
    EXPECT_EQ(nullptr, context->window.load());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(MessageWindowTest, TwoDisplaysShowTheirWindowsAtOnce) {
    // Windows made in the same second share their class name; the second
    // registration of it is not fatal, and the class goes with the last
    // window.
    ZORGraphicalDisplayContext* other = new ZORGraphicalDisplayContext();
    ZOR_GraphicalDisplayHailNoteHandlerWindowsV4(other, "20%", "20%", 1,
                                                 server.url("/other").c_str());
    // show waits only for the fixture's own context, so the other display's window and request are
    // awaited separately below.
    HWND window = show("20%", "20%", 9, "/first");
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(waitUntil([&] { return other->window.load() != nullptr; }));
    EXPECT_TRUE(server.waitForGet("/other"));
    EXPECT_EQ(2u, windowsOfClass(ZORBrowserWindow::kClassNamePrefix).size());
    ZOR_GraphicalDisplayHailNoteCloserWindowsV4(other);
    EXPECT_TRUE(other->waitForWindowThreads(5000));
    EXPECT_TRUE(::IsWindow(window)) << "closing one display closed the other's window";
    // The first window is still open here, so the closeAndCheck that follows also shows that the
    // class disappears once both windows are gone.
    ZORGraphicalDisplayContext::destroyOwned(other, 5000);
    closeAndCheck(window);
}

TEST_F(MessageWindowTest, TheContextOutlivesItsOwnerWhileAWindowThreadRuns) {
    HWND window = show("25%", "25%", 5, "/outlive");
    ASSERT_NE(nullptr, window);
    const DWORD thread = ::GetWindowThreadProcessId(window, nullptr);
    // The owner lets go without waiting: the window is asked to close, and
    // its thread still writes to the context while it ends.
    ZORGraphicalDisplayContext::destroyOwned(context, 0);
    // Keeps TearDown from releasing the same context again. From here on the test may watch only
    // the thread id and the window handle, as the context can vanish at any moment.
    context = nullptr;
    EXPECT_TRUE(waitUntil([&] { return threadEnded(thread); }));
    EXPECT_FALSE(::IsWindow(window));
}

// A plain TEST without the fixture, as it needs neither a server nor a context. A null context
// reports 0, not ready.
TEST(MessageWindowNullContext, EveryFunctionDoesNothing) {
    ZOR_GraphicalDisplayHailNoteHandlerWindowsV4(nullptr, "50%", "50%", 5, "http://127.0.0.1/");
    ZOR_GraphicalDisplayHailNoteCloserWindowsV4(nullptr);
    EXPECT_EQ(0, ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(nullptr));
}

}  // namespace
