// A message handler made of three C callbacks and their context pointer.
#ifndef ZOR_HAILNOTE_ZORHAILNOTEHANDLERADAPTER_H
#define ZOR_HAILNOTE_ZORHAILNOTEHANDLERADAPTER_H

#include <string>

#include "hailnote/ZORSDKHailNoteHandler.h"

// The three callback forms of the exported interface.
typedef void (*ZORHailNoteHandlerFunction)(void* context, const char* width, const char* height,
                                           int position, const char* message);
typedef void (*ZORHailNoteCloserFunction)(void* context);
typedef int (*ZORHailNoteReadyForNextFunction)(void* context);

class ZORHailNoteHandlerAdapter : public ZORSDKHailNoteHandler {
public:
    // context is passed back unchanged to every callback.
    ZORHailNoteHandlerAdapter(ZORHailNoteHandlerFunction handlerFn,
                              ZORHailNoteCloserFunction closerFn,
                              ZORHailNoteReadyForNextFunction readyForNextFn, void* context);

    // The texts reach the callback as NUL-terminated byte strings that are
    // valid only during the call. A missing closer is skipped; a missing
    // ready-for-next callback counts as ready.
    void handle(std::string width, std::string height, int position,
                std::string content) override;
    void close() override;
    int readyForNext() override;

private:
    ZORHailNoteHandlerFunction handlerFn;
    ZORHailNoteCloserFunction closerFn;
    ZORHailNoteReadyForNextFunction readyForNextFn;
    void* context;
};

#endif
