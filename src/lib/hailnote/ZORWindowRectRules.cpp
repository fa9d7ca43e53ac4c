#include "hailnote/ZORWindowRectRules.h"

#include "hailnote/ZORDisplayGeometryRules.h"

namespace {

std::int32_t limit(std::int64_t value) {
    const std::int64_t bound = ZORWindowRectRules::kCoordinateLimit;
    if (value > bound)
        return static_cast<std::int32_t>(bound);
    if (value < -bound)
        return static_cast<std::int32_t>(-bound);
    return static_cast<std::int32_t>(value);
}

// Moves the extent [low, high] so that low lands on start, keeping its
// length.
void moveLowTo(std::int32_t& low, std::int32_t& high, std::int32_t start) {
    const std::int64_t length = static_cast<std::int64_t>(high) - low;
    low = start;
    high = limit(start + length);
}

// Moves the extent [low, high] so that high lands on end, keeping its
// length.
void moveHighTo(std::int32_t& low, std::int32_t& high, std::int32_t end) {
    const std::int64_t length = static_cast<std::int64_t>(high) - low;
    high = end;
    low = limit(end - length);
}

}  // namespace

ZORWindowRect ZORWindowRectRules::requested(std::int32_t x, std::int32_t y, std::int32_t width,
                                            std::int32_t height) {
    ZORWindowRect r;
    r.left = limit(x);
    r.top = limit(y);
    r.right = limit(static_cast<std::int64_t>(x) + width);
    r.bottom = limit(static_cast<std::int64_t>(y) + height);
    return r;
}

ZORWindowRect ZORWindowRectRules::place(const ZORWindowRect& requestedRect,
                                        const ZORWindowRect& framed, bool widthInPixels,
                                        bool heightInPixels, std::uint8_t anchor) {
    if (!widthInPixels && !heightInPixels)
        return requestedRect;  // both outer sizes
    ZORWindowRect r = framed;
    if (!widthInPixels) {
        // A percent width is an outer width.
        r.left = requestedRect.left;
        r.right = requestedRect.right;
    }
    if (!heightInPixels) {
        r.top = requestedRect.top;
        r.bottom = requestedRect.bottom;
    }
    if ((anchor & ZOR_ANCHOR_LEFT) != 0)
        moveLowTo(r.left, r.right, requestedRect.left);
    else if ((anchor & ZOR_ANCHOR_RIGHT) != 0)
        moveHighTo(r.left, r.right, requestedRect.right);
    if ((anchor & ZOR_ANCHOR_TOP) != 0)
        moveLowTo(r.top, r.bottom, requestedRect.top);
    else if ((anchor & ZOR_ANCHOR_BOTTOM) != 0)
        moveHighTo(r.top, r.bottom, requestedRect.bottom);
    return r;
}
