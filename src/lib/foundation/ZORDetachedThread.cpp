#include "foundation/ZORDetachedThread.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <new>

#include "foundation/ZORUniqueHandle.h"

namespace {

#ifdef ZOR_TESTING
std::atomic<bool> g_failStart(false);
#endif

// What the thread starts with: its task, and the reference to the module
// that keeps the task's code loaded until the thread has ended.
struct ZORDetachedStart {
    ZORDetachedThread::Task task;
    void* argument;
    HMODULE module;
};

DWORD WINAPI detachedThreadMain(LPVOID parameter) {
    const ZORDetachedStart start = *static_cast<ZORDetachedStart*>(parameter);
    delete static_cast<ZORDetachedStart*>(parameter);
    try {
        start.task(start.argument);
    } catch (...) {
    }
    // Nothing of the library runs after this call.
    ::FreeLibraryAndExitThread(start.module, 0);
    return 0;
}

}  // namespace

#ifdef ZOR_TESTING
void ZORDetachedThread::setStartFailureForTesting(bool fail) {
    g_failStart.store(fail);
}
#endif

bool ZORDetachedThread::start(Task task, void* argument) noexcept {
#ifdef ZOR_TESTING
    if (g_failStart.load())
        return false;
#endif
    HMODULE module = nullptr;
    if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR>(&detachedThreadMain), &module))
        return false;
    // Given back here unless the thread has taken it over.
    ZORModule moduleReference(module);
    std::unique_ptr<ZORDetachedStart> start(new (std::nothrow)
                                                ZORDetachedStart{task, argument, module});
    if (!start)
        return false;
    const ZORKernelHandle thread(
        ::CreateThread(nullptr, 0, &detachedThreadMain, start.get(), 0, nullptr));
    if (!thread)
        return false;
    // The thread owns both now; its handle is closed as this returns.
    start.release();
    moduleReference.release();
    return true;
}
