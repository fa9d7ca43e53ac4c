// A message handler made of three C callbacks and their context pointer.
#ifndef ZOR_HAILNOTE_ZORHAILNOTEHANDLERADAPTER_H
#define ZOR_HAILNOTE_ZORHAILNOTEHANDLERADAPTER_H

#include <string>

#include "hailnote/ZORSDKHailNoteHandler.h"
#include "zorsdk_types.h"

class ZORHailNoteHandlerAdapter : public ZORSDKHailNoteHandler {
public:
    // context is passed back unchanged to every callback.
    ZORHailNoteHandlerAdapter(ZORHailNoteHandlerCallback handlerFn,
                              ZORHailNoteCloserCallback closerFn,
                              ZORHailNoteReadyForNextCallback readyForNextFn, void* context);

    // The texts reach the callback as NUL-terminated byte strings that are
    // valid only during the call. A missing closer is skipped; a missing
    // ready-for-next callback counts as ready.
    void handle(std::string width, std::string height, int position, std::string content) override;
    void close() override;
    int readyForNext() override;

private:
    ZORHailNoteHandlerCallback handlerFn;
    ZORHailNoteCloserCallback closerFn;
    ZORHailNoteReadyForNextCallback readyForNextFn;
    void* context;
};

#endif
