// The outer rectangle of a message window from its placement: sizes in
// percent are outer sizes, sizes in pixels are client sizes that the window
// frame is added to, and the anchored edges stay where the placement put
// them.
#ifndef ZOR_HAILNOTE_ZORWINDOWRECTRULES_H
#define ZOR_HAILNOTE_ZORWINDOWRECTRULES_H

#include <cstdint>

struct ZORWindowRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

namespace ZORWindowRectRules {

// Coordinates are kept within +-2^30, so that adding a window frame to them
// cannot overflow.
constexpr std::int32_t kCoordinateLimit = 1 << 30;

// x, y to x + width, y + height, each coordinate within the limit.
ZORWindowRect requested(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

// The window's outer rectangle. framed is the requested rectangle grown by
// the window frame (what AdjustWindowRectEx makes of it); it is used only
// when a size is given in pixels. anchor holds the edges of
// ZORDisplayAnchor.
ZORWindowRect place(const ZORWindowRect& requestedRect, const ZORWindowRect& framed,
                    bool widthInPixels, bool heightInPixels, std::uint8_t anchor);

}  // namespace ZORWindowRectRules

#endif
