// One in-app message as a reply carried it.
#ifndef ZOR_HAILNOTE_ZORHAILNOTE_H
#define ZOR_HAILNOTE_ZORHAILNOTE_H

#include <cstdint>
#include <string>

struct ZORHailNote {
    // Width and height as the server sent them: a number followed by "%"
    // (share of the work area) or "P" (pixels).
    std::string width;
    std::string height;
    // Screen position code 1 to 9.
    std::int32_t position;
    // The message content; for the window display the address of the page.
    std::string content;
};

#endif
