// Where the window display puts a message and how large it makes it: the
// sizes and the position code of a message read against the work area.
#ifndef ZOR_HAILNOTE_ZORDISPLAYGEOMETRYRULES_H
#define ZOR_HAILNOTE_ZORDISPLAYGEOMETRYRULES_H

#include <cstdint>
#include <string>

// Edges that stay in place when the window frame is added to a size given in
// pixels.
enum ZORDisplayAnchor : std::uint8_t {
    ZOR_ANCHOR_BOTTOM = 1,
    ZOR_ANCHOR_RIGHT = 2,
    ZOR_ANCHOR_TOP = 4,
    ZOR_ANCHOR_LEFT = 8
};

struct ZORDisplayGeometry {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // The size was given in pixels (a client size) rather than in percent of
    // the work area (an outer size).
    bool widthInPixels = false;
    bool heightInPixels = false;
    std::uint8_t anchor = 0;
};

namespace ZORDisplayGeometryRules {

// One size text against the extent of the work area: "n%" is n percent of
// the extent, "nP" n pixels. n is read from the start of the text as a
// stream reads an int (leading blanks skipped, the rest ignored, 0 when
// nothing can be read). Any other last character, or an empty text, refuses
// the size. The percentage is computed in 64 bits and clamped to 32 bits.
bool readSize(const std::string& text, std::int32_t extent, std::int32_t& size, bool& inPixels);

// The placement of a message on a work area whose right and bottom edges are
// workRight and workBottom (positions count from 0,0). Position codes 1 to 9
// run from the top-left corner row by row; 5 and every other value centre
// the window. False when either size is refused (the height is not read
// when the width is refused). Every coordinate is computed in 64 bits and
// clamped to 32 bits.
bool compute(std::int32_t workRight, std::int32_t workBottom, const std::string& width,
             const std::string& height, int position, ZORDisplayGeometry& geometry);

}  // namespace ZORDisplayGeometryRules

#endif
