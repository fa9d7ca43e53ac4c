// The queue of in-app messages and the worker that hands them to the handler.
//
// Minimal form: it keeps the handler and nothing else; it has no thread and
// no queue yet.
#ifndef ZOR_HAILNOTE_ZORHAILNOTEMANAGER_H
#define ZOR_HAILNOTE_ZORHAILNOTEMANAGER_H

class ZORMutex;
class ZORStopMonitor;
class ZORSDKHailNoteHandler;

class ZORHailNoteManager {
public:
    explicit ZORHailNoteManager(ZORStopMonitor* stopMonitor);
    virtual ~ZORHailNoteManager();
    ZORHailNoteManager(const ZORHailNoteManager&) = delete;
    ZORHailNoteManager& operator=(const ZORHailNoteManager&) = delete;

    // Null removes the handler; the handler is not owned.
    virtual void setHandler(ZORSDKHailNoteHandler* handler);
    virtual bool hasHandler();
    virtual void startThread();
    virtual void stop();
    virtual void join();

private:
    ZORMutex* apiLock;  // "HailNoteManager API lock", re-entrant
    ZORStopMonitor* stopMonitor;
    ZORSDKHailNoteHandler* handler;
};

#endif
