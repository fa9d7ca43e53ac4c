#include "hailnote/ZORHailNoteHandlerAdapter.h"

ZORHailNoteHandlerAdapter::ZORHailNoteHandlerAdapter(
    ZORHailNoteHandlerCallback handlerFn_, ZORHailNoteCloserCallback closerFn_,
    ZORHailNoteReadyForNextCallback readyForNextFn_, void* context_)
    : handlerFn(handlerFn_),
      closerFn(closerFn_),
      readyForNextFn(readyForNextFn_),
      context(context_) {}

void ZORHailNoteHandlerAdapter::handle(std::string width, std::string height, int position,
                                       std::string content) {
    if (handlerFn != nullptr)
        handlerFn(context, width.c_str(), height.c_str(), position, content.c_str());
}

void ZORHailNoteHandlerAdapter::close() {
    if (closerFn != nullptr)
        closerFn(context);
}

int ZORHailNoteHandlerAdapter::readyForNext() {
    return readyForNextFn != nullptr ? readyForNextFn(context) : 1;
}
