// zorsdk.dll as a host loads it: an instance created with the built-in
// display, given a message through its queue, opens one message window; its
// stop (or its destruction) closes the window, no window thread outlives the
// destruction and the library unloads.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "ZORPageServer.h"
#include "core/api/ZORInstance.h"
#include "core/sdk/ZORSDKTestAccess.h"
#include "core/startstop/startstop_support.h"
#include "hailnote/ZORBrowserWindow.h"
#include "support/ZORCollectionServer.h"
#include "window_support.h"
#include "zorsdk_displays.h"

using namespace zorwindow;

namespace {

typedef void* (*CreateFn)(unsigned char);
typedef int (*HandleFn)(void*);
typedef int (*StopFn)(void*, int);
typedef int (*ConfigFn)(void*, const char*, const char*, const char*, const char*, int, const char*,
                        unsigned char, unsigned char);
typedef int (*ReadyFn)(void*);
typedef void (*CloserFn)(void*);

std::wstring dllPath() {
    wchar_t exe[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"zorsdk.dll";
}

template <typename F>
F resolve(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

std::vector<HWND> messageWindows() {
    return windowsOfClass(ZORBrowserWindow::kClassNamePrefix);
}

class DisplayInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        ASSERT_TRUE(dir.writeConfig(zortest::highLimits()));
        module = ::LoadLibraryW(dllPath().c_str());
        ASSERT_NE(nullptr, module);
        create = resolve<CreateFn>(module, "zorCreateInstance");
        config = resolve<ConfigFn>(module, "zorCreateConfig");
        start = resolve<HandleFn>(module, "zorStartSDK");
        stop = resolve<StopFn>(module, "zorStopSDK");
        destroy = resolve<HandleFn>(module, "zorDestroyInstance");
        ASSERT_TRUE(create && config && start && stop && destroy);
    }
    void TearDown() override {
        if (module != nullptr)
            ::FreeLibrary(module);
    }

    // A started instance of the DLL with the built-in display as its
    // message handler, and one message queued; the message window that it
    // opened.
    HWND startWithMessage(const std::string& path) {
        handle = create(1);
        EXPECT_NE(nullptr, handle);
        if (handle == nullptr)
            return nullptr;
        EXPECT_NE(nullptr, static_cast<ZORInstance*>(handle)->displayContext);
        const std::string serverUrl = "127.0.0.1:" + std::to_string(server.portNumber());
        EXPECT_EQ(0, config(handle, dir.path.c_str(), zortest::kProductId, zortest::kAppName,
                            serverUrl.c_str(), 3, "", 0, 0));
        EXPECT_EQ(0, start(handle));
        // The queue is reached through the instance's own manager (a virtual
        // call, so the DLL's code runs), as a reply's HAILNOTE section would.
        ZORInternal::ZORSDK* sdk = static_cast<ZORInstance*>(handle)->sdk.load();
        ZORInternal::ZORSDKTestAccess::hailNoteManager(*sdk)->enqueue("40%", "30%", 9,
                                                                      server.url(path));
        EXPECT_TRUE(waitUntil([] { return !messageWindows().empty(); }));
        EXPECT_TRUE(server.waitForGet(path));
        ::Sleep(300);
        const std::vector<HWND> windows = messageWindows();
        EXPECT_EQ(1u, windows.size());
        return windows.empty() ? nullptr : windows.front();
    }

    // Frees the library and waits until it is unloaded.
    bool unloads() {
        ::FreeLibrary(module);
        module = nullptr;
        return waitUntil([] { return ::GetModuleHandleW(L"zorsdk.dll") == nullptr; }, 5000);
    }

    ZORPageServer server;
    zortest::TempDir dir;
    HMODULE module = nullptr;
    CreateFn create = nullptr;
    ConfigFn config = nullptr;
    HandleFn start = nullptr;
    StopFn stop = nullptr;
    HandleFn destroy = nullptr;
    void* handle = nullptr;
};

TEST_F(DisplayInstanceTest, StopClosesTheWindowAndDestroyLeavesNoWindowThread) {
    HWND window = startWithMessage("/instance/stop");
    ASSERT_NE(nullptr, window);
    const DWORD windowThread = ::GetWindowThreadProcessId(window, nullptr);
    RECT r = {0, 0, 0, 0};
    ::GetWindowRect(window, &r);
    EXPECT_EQ(kScreenWidth, r.right);  // position 9, percent sizes: outer edges
    EXPECT_EQ(kScreenHeight, r.bottom);
    EXPECT_EQ(kScreenWidth * 40 / 100, r.right - r.left);

    EXPECT_EQ(0, stop(handle, -1));
    EXPECT_TRUE(waitUntil([] { return messageWindows().empty(); }));
    EXPECT_EQ(0, destroy(handle));
    EXPECT_TRUE(threadEnded(windowThread));
    EXPECT_TRUE(unloads());
}

TEST_F(DisplayInstanceTest, DestroyWithTheWindowOpenClosesItFirst) {
    HWND window = startWithMessage("/instance/destroy");
    ASSERT_NE(nullptr, window);
    const DWORD windowThread = ::GetWindowThreadProcessId(window, nullptr);
    EXPECT_EQ(0, destroy(handle));
    EXPECT_TRUE(threadEnded(windowThread)) << "a window thread outlived the instance";
    EXPECT_TRUE(messageWindows().empty());
    EXPECT_TRUE(unloads());
}

TEST_F(DisplayInstanceTest, AMessageInASyncReplyOpensItsWindow) {
    // The whole road: the instance's first automatic sync asks the collection
    // server for a message, the reply's HAILNOTE section is queued, and the
    // built-in display shows its page.
    ZORTest::CollectionServerOptions options;
    options.tls = false;
    ZORTest::CollectionServer collection(options);
    const std::string page = server.url("/from-a-reply");
    collection.script(R"({"type": "sync", "reply": {"instruction": "NOLOG",
        "hailnote": {"DIMENSIONS": "300Px200P", "SCREENPOSITION": "7",
                     "MESSAGECONTENT": ")" +
                      page + R"("}}})");
    handle = create(1);
    ASSERT_NE(nullptr, handle);
    ASSERT_EQ(0,
              config(handle, dir.path.c_str(), zortest::kProductId, zortest::kAppName,
                     collection.plainAddress().c_str(), 1, ZORTest::DEFAULT_MESSAGE_KEY_HEX, 0, 1));
    ASSERT_EQ(0, start(handle));
    ASSERT_TRUE(waitUntil([] { return !messageWindows().empty(); }, 20000));
    EXPECT_TRUE(server.waitForGet("/from-a-reply"));
    const std::vector<ZORTest::Record> records = collection.records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ("sync", records.front().type);
    EXPECT_EQ("1", records.front().field("SENDHAILNOTE"));
    HWND window = messageWindows().front();
    RECT client = {0, 0, 0, 0};
    ::GetClientRect(window, &client);
    EXPECT_EQ(300, client.right);
    EXPECT_EQ(200, client.bottom);
    RECT outer = {0, 0, 0, 0};
    ::GetWindowRect(window, &outer);
    EXPECT_EQ(0, outer.left);  // position 7: bottom left
    EXPECT_EQ(kScreenHeight, outer.bottom);
    EXPECT_EQ(0, stop(handle, -1));
    EXPECT_TRUE(waitUntil([] { return messageWindows().empty(); }));
    EXPECT_EQ(0, destroy(handle));
    EXPECT_TRUE(unloads());
}

TEST_F(DisplayInstanceTest, TheDisplaysAreFoundUnderBothDecorations) {
    const char* const pairs[][2] = {
        {ZOR_TEXT_DISPLAY_HANDLER_GCC_NAME, ZOR_TEXT_DISPLAY_HANDLER_MSVC_NAME},
        {ZOR_TEXT_DISPLAY_CLOSER_GCC_NAME, ZOR_TEXT_DISPLAY_CLOSER_MSVC_NAME},
        {ZOR_TEXT_DISPLAY_READY_GCC_NAME, ZOR_TEXT_DISPLAY_READY_MSVC_NAME},
        {ZOR_GRAPHICAL_DISPLAY_HANDLER_GCC_NAME, ZOR_GRAPHICAL_DISPLAY_HANDLER_MSVC_NAME},
        {ZOR_GRAPHICAL_DISPLAY_CLOSER_GCC_NAME, ZOR_GRAPHICAL_DISPLAY_CLOSER_MSVC_NAME},
        {ZOR_GRAPHICAL_DISPLAY_READY_GCC_NAME, ZOR_GRAPHICAL_DISPLAY_READY_MSVC_NAME},
    };
    for (const auto& pair : pairs) {
        FARPROC gcc = ::GetProcAddress(module, pair[0]);
        FARPROC msvc = ::GetProcAddress(module, pair[1]);
        EXPECT_NE(nullptr, gcc) << pair[0];
        EXPECT_EQ(gcc, msvc) << pair[1];
    }
    // The names reach the functions: the DLL's console flag (0 after load)
    // is set by the handler called under one name and read under the other.
    const ReadyFn readyGcc = resolve<ReadyFn>(module, ZOR_TEXT_DISPLAY_READY_GCC_NAME);
    const ReadyFn readyMsvc = resolve<ReadyFn>(module, ZOR_TEXT_DISPLAY_READY_MSVC_NAME);
    typedef void (*HandlerFn)(void*, const char*, const char*, int, const char*);
    const HandlerFn handler = resolve<HandlerFn>(module, ZOR_TEXT_DISPLAY_HANDLER_MSVC_NAME);
    ASSERT_TRUE(readyGcc && readyMsvc && handler);
    EXPECT_EQ(0, readyMsvc(nullptr));
    handler(nullptr, "1P", "1P", 1, "through the DLL");
    EXPECT_EQ(1, readyGcc(nullptr));
    const ReadyFn graphicalReady = resolve<ReadyFn>(module, ZOR_GRAPHICAL_DISPLAY_READY_MSVC_NAME);
    ASSERT_NE(nullptr, graphicalReady);
    EXPECT_EQ(0, graphicalReady(nullptr));
}

}  // namespace
