// The record behind every instance handle of the exported interface, and the
// factory that makes it.
#ifndef ZOR_CORE_API_ZORINSTANCE_H
#define ZOR_CORE_API_ZORINSTANCE_H

#include <atomic>
#include <cstdint>

namespace ZORInternal {
class ZORSDK;
}
class ZORSDKHailNoteHandler;
struct ZORGraphicalDisplayContext;

struct ZORInstance {
    // Owning; cleared by zorDestroyInstance before the object is deleted.
    // zorDestroyInstance then frees this record too, so nothing protects a
    // call that overlaps it or comes after it: the host must not make one
    // (zorsdk.h).
    std::atomic<ZORInternal::ZORSDK*> sdk;
    // Owning; the built-in graphical display's context, or null.
    ZORGraphicalDisplayContext* displayContext;
    // Cleared for good once the instance answered -999; read and cleared by
    // any host thread.
    std::atomic<bool> usable;
    // Owning; the handler adapter currently registered with the SDK object.
    // Changed only while the instance's API lock is held.
    ZORSDKHailNoteHandler* handlerAdapter;
    // The C++ wrappers (zorSDKCPP::ZORSDK) that share this handle; the last
    // one to go destroys the instance. 0 for a handle of the C interface.
    std::atomic<int> wrapperCount;
};

// Creates an SDK object with the wrapper type and a handle for it; null when
// anything fails (whatever was built is released).
ZORInstance* createSDKInstance(std::uint32_t wrapperType, bool registerGraphicalHailNoteHandler);

// Destroys the instance whose last C++ wrapper has let go of it, on whatever
// thread that happens. Where zorDestroyInstance may run on this thread, it
// runs now and its answer comes back. Where it is refused because of the
// thread (inside a call of a message handler, or on a thread of the
// instance), the instance is stopped here without a final sync when this
// thread holds no lock of the library (a handle call or the ready polling),
// and the destroy goes to a short-lived thread of the library, which
// nothing waits for: 0. -999 when that thread cannot be started (the
// instance then stays undestroyed, stopped where the stop ran here) or the
// instance is unusable (it is then left as zorDestroyInstance leaves it).
// No call on the handle may follow.
int destroyForLastWrapper(ZORInstance* instance) noexcept;

#endif
