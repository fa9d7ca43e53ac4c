// The handler of in-app messages as the library sees it.
#ifndef ZOR_HAILNOTE_ZORSDKHAILNOTEHANDLER_H
#define ZOR_HAILNOTE_ZORSDKHAILNOTEHANDLER_H

#include <string>

class ZORSDKHailNoteHandler {
public:
    virtual ~ZORSDKHailNoteHandler() = default;
    // Shows one message.
    virtual void handle(std::string width, std::string height, int position,
                        std::string content) = 0;
    // Closes the message shown.
    virtual void close() = 0;
    // Non-zero when the next message may be shown.
    virtual int readyForNext() = 0;
};

#endif
