// A message handler made of three C callbacks and their context pointer.
#ifndef ZOR_HAILNOTE_ZORHAILNOTEHANDLERADAPTER_H
#define ZOR_HAILNOTE_ZORHAILNOTEHANDLERADAPTER_H

#include "hailnote/ZORSDKHailNoteHandler.h"
#include "zorsdk_types.h"

class ZORHailNoteHandlerAdapter : public ZORSDKHailNoteHandler {
public:
    ZORHailNoteHandlerAdapter(ZORHailNoteHandlerCallback handlerFn,
                              ZORHailNoteCloserCallback closerFn,
                              ZORHailNoteReadyForNextCallback readyForNextFn, void* context);

    // The texts are passed as NUL-terminated byte strings valid during the
    // call. A missing closer does nothing; a missing ready-for-next answers
    // ready.
    void handle(std::string width, std::string height, int position,
                std::string content) override;
    void close() override;
    int readyForNext() override;

private:
    ZORHailNoteHandlerCallback handlerFn;
    ZORHailNoteCloserCallback closerFn;
    ZORHailNoteReadyForNextCallback readyForNextFn;
    void* context;
};

#endif
