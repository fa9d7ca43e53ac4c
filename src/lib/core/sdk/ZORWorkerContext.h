// The pointers through which every worker and message reaches the rest of
// an instance. None is owned; every object outlives every worker.
#ifndef ZOR_CORE_SDK_ZORWORKERCONTEXT_H
#define ZOR_CORE_SDK_ZORWORKERCONTEXT_H

namespace ZORInternal {
class ZORSDK;
}
class ZORConfig;
class ZORClientData;
class ZOREventManager;
class ZORSessionManager;
class ZORHailNoteManager;

struct ZORWorkerContext {
    ZORInternal::ZORSDK* sdk;
    ZORConfig* config;
    ZORClientData* clientData;
    ZOREventManager* eventManager;
    ZORSessionManager* sessionManager;
    ZORHailNoteManager* hailNoteManager;
};

#endif
