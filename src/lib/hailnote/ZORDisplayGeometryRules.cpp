/*
 * Turns two size texts and a position code into an origin, a size and anchor edges. compute reads
 * the sizes first, since the offsets depend on them, then maps the code to a column and a row and
 * places the window along each axis independently.
 */
#include "hailnote/ZORDisplayGeometryRules.h"

#include <limits>
#include <locale>
#include <sstream>

namespace {

std::int32_t clamp32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

struct Placement {
    int column;  // 0 left, 1 centre, 2 right
    int row;     // 0 top, 1 middle, 2 bottom
    std::uint8_t anchor;
};

// The codes fill a 3 by 3 grid: 6 gives column (6 - 1) % 3 = 2 and row (6 - 1) / 3 = 1. A centred
// axis has no anchor edge, so code 2 holds only the top.
Placement placementOf(int position) {
    switch (position) {
    case 1:
        return {0, 0, ZOR_ANCHOR_TOP | ZOR_ANCHOR_LEFT};
    case 2:
        return {1, 0, ZOR_ANCHOR_TOP};
    case 3:
        return {2, 0, ZOR_ANCHOR_TOP | ZOR_ANCHOR_RIGHT};
    case 4:
        return {0, 1, ZOR_ANCHOR_LEFT};
    case 6:
        return {2, 1, ZOR_ANCHOR_RIGHT};
    case 7:
        return {0, 2, ZOR_ANCHOR_BOTTOM | ZOR_ANCHOR_LEFT};
    case 8:
        return {1, 2, ZOR_ANCHOR_BOTTOM};
    case 9:
        return {2, 2, ZOR_ANCHOR_BOTTOM | ZOR_ANCHOR_RIGHT};
    default:
        return {1, 1, 0};
    }
}

// The offset of a window of the given size along an extent: start, centre
// (halved toward zero) or end.
std::int32_t offsetOf(int slot, std::int32_t extent, std::int32_t size) {
    // Negative when the window is larger than the extent: 1080 - 1200 = -120 gives -60 centred and
    // -120 at the end.
    const std::int64_t room = static_cast<std::int64_t>(extent) - size;
    if (slot == 0)
        return 0;
    return clamp32(slot == 1 ? room / 2 : room);
}

}  // namespace

bool ZORDisplayGeometryRules::readSize(const std::string& text, std::int32_t extent,
                                       std::int32_t& size, bool& inPixels) {
    if (text.empty())
        return false;
    const char unit = text[text.size() - 1];
    if (unit != '%' && unit != 'P')
        return false;
    std::istringstream in(text);
    // The classic locale has no digit grouping, so "1,000P" reads as 1 whatever the global locale
    // is.
    in.imbue(std::locale::classic());
    int n = 0;
    in >> n;  // 0 when nothing can be read, the limit on overflow
    if (unit == '%') {
        size = clamp32(static_cast<std::int64_t>(n) * extent / 100);
        inPixels = false;
    } else {
        size = n;
        inPixels = true;
    }
    return true;
}

bool ZORDisplayGeometryRules::compute(std::int32_t workRight, std::int32_t workBottom,
                                      const std::string& width, const std::string& height,
                                      int position, ZORDisplayGeometry& geometry) {
    // Filled apart from the caller's geometry, which stays untouched when a size is refused. On
    // 1920 by 1080, "50%", "300P" and code 9 give x = 960, y = 780 and anchor 3.
    ZORDisplayGeometry g;
    if (!readSize(width, workRight, g.width, g.widthInPixels))
        return false;
    if (!readSize(height, workBottom, g.height, g.heightInPixels))
        return false;
    const Placement placement = placementOf(position);
    g.x = offsetOf(placement.column, workRight, g.width);
    g.y = offsetOf(placement.row, workBottom, g.height);
    g.anchor = placement.anchor;
    geometry = g;
    return true;
}
