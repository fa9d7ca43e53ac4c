// The window display: each message's page in a window of its own, on a
// thread of its own.
#include "hailnote/ZORGraphicalDisplay.h"

#include <windows.h>

#include <memory>
#include <new>

#include "foundation/ZORStringUtil.h"
#include "hailnote/ZORBrowserAddressRules.h"
#include "hailnote/ZORBrowserWindow.h"
#include "hailnote/ZORDisplayGeometryRules.h"
#include "hailnote/ZORGraphicalDisplayContext.h"
#include "zorsdk_displays.h"

namespace {

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// What a window thread is started with: its context (one reference) and the
// module it runs in (one reference, so that the library stays loaded until
// the thread has ended).
struct WindowThreadStart {
    ZORGraphicalDisplayContext* context;
    HMODULE module;
};

DWORD WINAPI windowThreadMain(LPVOID parameter) {
    const WindowThreadStart start = *static_cast<WindowThreadStart*>(parameter);
    delete static_cast<WindowThreadStart*>(parameter);
    try {
        ZORGraphicalDisplay::graphicalDisplayThread(*start.context);
    } catch (...) {
        start.context->window.store(nullptr);
        start.context->ready.store(1);
    }
    start.context->release();
    // Nothing of the library runs after this call.
    ::FreeLibraryAndExitThread(start.module, 0);
    return 0;
}

// Starts a window thread for the context; false when it cannot be started
// (nothing is then left behind).
bool startWindowThread(ZORGraphicalDisplayContext& context) {
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&windowThreadMain), &module))
        return false;
    WindowThreadStart* start = new (std::nothrow) WindowThreadStart{&context, module};
    if (start == nullptr) {
        ::FreeLibrary(module);
        return false;
    }
    context.retain();
    HANDLE thread = ::CreateThread(nullptr, 0, &windowThreadMain, start, 0, nullptr);
    if (thread == nullptr) {
        delete start;
        context.release();
        ::FreeLibrary(module);
        return false;
    }
    try {
        context.addWindowThread(thread);
    } catch (...) {
        ::CloseHandle(thread);  // the thread runs on; only its handle is lost
    }
    return true;
}

}  // namespace

bool ZORGraphicalDisplay::computeDisplayGeometry(ZORGraphicalDisplayContext& context,
                                                 const std::string& width,
                                                 const std::string& height, int position) {
    RECT work = {0, 0, 0, 0};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ZORDisplayGeometry g;
    if (!ZORDisplayGeometryRules::compute(work.right, work.bottom, width, height, position, g))
        return false;
    context.x = g.x;
    context.y = g.y;
    context.width = g.width;
    context.height = g.height;
    context.widthInPixels = g.widthInPixels ? 1 : 0;
    context.heightInPixels = g.heightInPixels ? 1 : 0;
    context.anchor = g.anchor;
    return true;
}

unsigned long ZORGraphicalDisplay::graphicalDisplayThread(ZORGraphicalDisplayContext& context) {
    const std::wstring url = ZORStringUtil::toWide(context.content);
    ZORBrowserWindow::run(url, std::wstring(), context.x, context.y, context.width, context.height,
                          context.widthInPixels != 0, context.heightInPixels != 0, context.anchor,
                          &context.window, &context.closeRequested);
    context.window.store(nullptr);
    context.ready.store(1);
    return 0;
}

void ZOR_GraphicalDisplayHailNoteHandlerWindowsV4(void* contextPointer, const char* width,
                                                  const char* height, int position,
                                                  const char* message) {
    if (contextPointer == nullptr)
        return;
    ZORGraphicalDisplayContext& context = *static_cast<ZORGraphicalDisplayContext*>(contextPointer);
    try {
        context.content = textOf(message);
        if (!ZORGraphicalDisplay::computeDisplayGeometry(context, textOf(width), textOf(height),
                                                         position)) {
            context.ready.store(1);
            return;
        }
        // Only a web page is shown; any other content counts as handled.
        if (!ZORBrowserAddressRules::isWebAddress(ZORStringUtil::toWide(context.content))) {
            context.ready.store(1);
            return;
        }
        context.ready.store(0);
        context.closeRequested.store(false);
        if (!startWindowThread(context))
            context.ready.store(1);
    } catch (...) {
        context.ready.store(1);
    }
}

void ZOR_GraphicalDisplayHailNoteCloserWindowsV4(void* contextPointer) {
    if (contextPointer == nullptr)
        return;
    ZORGraphicalDisplayContext& context = *static_cast<ZORGraphicalDisplayContext*>(contextPointer);
    context.ready.store(0);
    context.requestClose();
}

int ZOR_GraphicalDisplayHailNoteGetReadyForNextHandlerWindowsV4(void* contextPointer) {
    if (contextPointer == nullptr)
        return 0;
    return static_cast<ZORGraphicalDisplayContext*>(contextPointer)->ready.load();
}
