// The context of the built-in window display of one instance.
//
// Threads: the display's handler and ready function run on the instance's
// HailNote thread (the ready function also on its sync thread), the closer
// on the thread that stops the instance, and each shown message has a window
// thread of its own. ready, window and closeRequested are shared between
// them without a lock; the list of window threads is guarded by threadLock,
// a leaf lock.
//
// Life: the instance's handle holds one reference and every running window
// thread another; the context is deleted when the last one is released, so
// it outlives a window thread that is still closing when the instance is
// destroyed.
#ifndef ZOR_HAILNOTE_ZORGRAPHICALDISPLAYCONTEXT_H
#define ZOR_HAILNOTE_ZORGRAPHICALDISPLAYCONTEXT_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ZORWinHandle.h"

class ZORMutex;

struct ZORGraphicalDisplayContext {
    // 1 when the next message may be shown.
    std::atomic<int> ready;
    // The open message window, null when none; published by the window
    // thread once the window exists.
    std::atomic<HWND> window;
    // The page address of the current message.
    std::string content;
    // Placement and size computed for the current message.
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
    std::uint8_t widthInPixels;
    std::uint8_t heightInPixels;
    std::uint8_t anchor;
    // Set by the closer; the window thread checks it right after it has
    // published its window, so that a close that came before the window
    // existed still closes it.
    std::atomic<bool> closeRequested;

    // A context with one reference (the owner's), ready, without a window.
    // Throws when its lock cannot be created.
    ZORGraphicalDisplayContext();
    ZORGraphicalDisplayContext(const ZORGraphicalDisplayContext&) = delete;
    ZORGraphicalDisplayContext& operator=(const ZORGraphicalDisplayContext&) = delete;

    void retain();
    // Deletes the context when this was the last reference.
    void release();

    // Asks the open window, if any, to close (posts WM_CLOSE), and any window
    // still being created to close as soon as it exists.
    void requestClose();

    // Keeps the handle of a started window thread, dropping those of threads
    // that have ended.
    void addWindowThread(HANDLE thread);
    // Waits until every window thread has ended, at most timeoutMs; true
    // when none is left.
    bool waitForWindowThreads(DWORD timeoutMs);

    // The owner lets go: ready cleared, an open window asked to close, the
    // window threads given up to timeoutMs to end, then the owner's
    // reference released.
    static void destroyOwned(ZORGraphicalDisplayContext* context, DWORD timeoutMs);

private:
    ~ZORGraphicalDisplayContext();

    std::atomic<long> references;
    ZORMutex* threadLock;  // "GraphicalDisplay thread lock", guards threads
    std::vector<ZORWinHandle> threads;
};

#endif
