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

#endif
