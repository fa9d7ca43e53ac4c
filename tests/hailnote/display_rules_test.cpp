// Where the window display puts a message: the sizes and positions against
// the work area, the outer rectangle of the window, and the addresses it
// shows.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "hailnote/ZORBrowserAddressRules.h"
#include "hailnote/ZORDisplayGeometryRules.h"
#include "hailnote/ZORWindowRectRules.h"

namespace {

using ZORDisplayGeometryRules::compute;
using ZORDisplayGeometryRules::readSize;

// The last character picks the unit, % for a share of the extent and a capital P for pixels, and
// other endings are refused. The product is formed before the division: 50 x 1920 / 100 is 960,
// while 1920 / 100 cut to 19 first would give 950.
TEST(DisplayGeometry, SizesInPercentAndPixels) {
    struct Case {
        const char* text;
        std::int32_t extent;
        bool accepted;
        std::int32_t size;
        bool inPixels;
    };
    const Case cases[] = {
        {"50%", 1920, true, 960, false},
        {"33%", 1000, true, 330, false},
        {"33%", 1001, true, 330, false},    // truncated
        {"-33%", 1001, true, -330, false},  // toward zero
        {"300P", 1920, true, 300, true},
        {"  75%", 1000, true, 750, false},   // leading blanks skipped
        {"12abc%", 1000, true, 120, false},  // the rest ignored
        {"%", 1000, true, 0, false},         // nothing to read: 0
        {"xP", 1000, true, 0, true},
        {"100px", 1920, false, 0, false},  // ends in x
        {"100p", 1920, false, 0, false},   // only a capital P
        {"100", 1920, false, 0, false},
        {"", 1920, false, 0, false},
        // n x W exceeds 32 bits: computed in 64 bits and clamped.
        {"2000000000%", 1920, true, INT_MAX, false},
        {"-2000000000%", 1920, true, INT_MIN, false},
        {"30000000%", 1920, true, 576000000, false},
    };
    for (const Case& c : cases) {
        std::int32_t size = 0;
        bool inPixels = false;
        EXPECT_EQ(c.accepted, readSize(c.text, c.extent, size, inPixels)) << c.text;
        // For a refused text only the return value is checked, so this test promises nothing about
        // the two outputs in that case.
        if (c.accepted) {
            EXPECT_EQ(c.size, size) << c.text;
            EXPECT_EQ(c.inPixels, inPixels) << c.text;
        }
    }
}

// Positions 1 to 9 number a three by three grid row by row from the top left; the other values
// tried fall back to the centre. The room is 1920 - 960 = 960 across and 1080 - 300 = 780 down, so
// the middle column starts at 480 and the middle row at 390. The anchor is a sum of edge bits, 8
// left, 4 top, 2 right and 1 bottom: position 3 gives 4 + 2 = 6.
TEST(DisplayGeometry, EveryPositionOnTheWorkArea) {
    struct Case {
        int position;
        std::int32_t x, y;
        std::uint8_t anchor;
    };
    // 960 x 300 on a 1920 x 1080 work area.
    const Case cases[] = {
        {1, 0, 0, 12},    {2, 480, 0, 4},   {3, 960, 0, 6},    {4, 0, 390, 8},
        {5, 480, 390, 0}, {6, 960, 390, 2}, {7, 0, 780, 9},    {8, 480, 780, 1},
        {9, 960, 780, 3}, {0, 480, 390, 0}, {10, 480, 390, 0}, {-1, 480, 390, 0},
    };
    for (const Case& c : cases) {
        ZORDisplayGeometry g;
        ASSERT_TRUE(compute(1920, 1080, "50%", "300P", c.position, g));
        EXPECT_EQ(960, g.width);
        EXPECT_EQ(300, g.height);
        EXPECT_FALSE(g.widthInPixels);
        EXPECT_TRUE(g.heightInPixels);
        EXPECT_EQ(c.x, g.x) << c.position;
        EXPECT_EQ(c.y, g.y) << c.position;
        EXPECT_EQ(c.anchor, g.anchor) << c.position;
    }
}

TEST(DisplayGeometry, RefusedSizesLeaveThePlacementAlone) {
    ZORDisplayGeometry g;
    g.x = 77;
    // One refused size, width or height, fails the whole call, and the 77 put into g.x has to
    // survive both attempts.
    EXPECT_FALSE(compute(1920, 1080, "100px", "50%", 5, g));
    EXPECT_FALSE(compute(1920, 1080, "50%", "", 5, g));
    EXPECT_EQ(77, g.x);
    // Odd room halves toward zero, also when the window is larger than the
    // work area.
    ASSERT_TRUE(compute(1001, 1001, "1000P", "2000P", 5, g));
    EXPECT_EQ(0, g.x);
    // The room is 1001 - 2000 = -999, and half of it cut toward zero is -499, where rounding down
    // would give -500.
    EXPECT_EQ(-499, g.y);
    // Extreme sizes do not overflow the positions.
    ASSERT_TRUE(compute(1920, 1080, "-2000000000%", "50%", 9, g));
    // The width clamps to INT_MIN, so the room 1920 - INT_MIN lies above INT_MAX and the
    // right-aligned x is clamped in turn.
    EXPECT_EQ(INT_MAX, g.x);
}

// Takes the four edges, whereas ZORWindowRectRules::requested takes a position and a size:
// requested(100, 200, 300, 400) equals rect(100, 200, 400, 600).
ZORWindowRect rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    ZORWindowRect w;
    w.left = l;
    w.top = t;
    w.right = r;
    w.bottom = b;
    return w;
}

void expectRect(const ZORWindowRect& expected, const ZORWindowRect& actual, const char* what) {
    EXPECT_EQ(expected.left, actual.left) << what;
    EXPECT_EQ(expected.top, actual.top) << what;
    EXPECT_EQ(expected.right, actual.right) << what;
    EXPECT_EQ(expected.bottom, actual.bottom) << what;
}

TEST(WindowRect, FrameAddedToPixelSizesAndAnchoredEdgesKept) {
    // A frame of 4 on three sides and 23 at the top.
    const ZORWindowRect requested = ZORWindowRectRules::requested(100, 200, 300, 400);
    const ZORWindowRect framed = rect(96, 177, 404, 604);
    struct Case {
        const char* what;
        bool wPx, hPx;
        std::uint8_t anchor;
        ZORWindowRect expected;
    };
    // Each axis is settled by itself. An axis in percent keeps the requested edges; an axis in
    // pixels takes the framed extent, here 308 x 427, and is shifted so that the anchored edge
    // stays where it was requested. For "bottom right" the right edge stays at 400 and the left
    // becomes 400 - 308 = 92, while the bottom stays at 600 and the top becomes 600 - 427 = 173.
    const Case cases[] = {
        {"percent sizes are outer sizes", false, false, 12, rect(100, 200, 400, 600)},
        {"both in pixels, no anchor", true, true, 0, rect(96, 177, 404, 604)},
        {"top left", true, true, 12, rect(100, 200, 408, 627)},
        {"bottom right", true, true, 3, rect(92, 173, 400, 600)},
        {"left wins over right", true, true, 8 | 2, rect(100, 177, 408, 604)},
        {"top wins over bottom", true, true, 4 | 1, rect(96, 200, 404, 627)},
        {"only the height in pixels", false, true, 3, rect(100, 173, 400, 600)},
        {"only the width in pixels", true, false, 12, rect(100, 200, 408, 600)},
    };
    for (const Case& c : cases)
        expectRect(c.expected, ZORWindowRectRules::place(requested, framed, c.wPx, c.hPx, c.anchor),
                   c.what);
}

TEST(WindowRect, CoordinatesStayWithinTheLimit) {
    const ZORWindowRect r = ZORWindowRectRules::requested(INT_MAX, INT_MIN, INT_MAX, INT_MIN);
    EXPECT_EQ(ZORWindowRectRules::kCoordinateLimit, r.left);
    EXPECT_EQ(-ZORWindowRectRules::kCoordinateLimit, r.top);
    EXPECT_EQ(ZORWindowRectRules::kCoordinateLimit, r.right);
    EXPECT_EQ(-ZORWindowRectRules::kCoordinateLimit, r.bottom);
    // A frame added to the far edge moves it no further than the limit.
    const ZORWindowRect framed = ZORWindowRectRules::place(
        r, rect(r.left - 4, r.top - 23, r.right + 4, r.bottom + 4), true, true, 12);
    // Keeping the left edge shifts the framed rectangle by 4, which would put the right edge 8
    // past the limit without the clamp.
    EXPECT_EQ(ZORWindowRectRules::kCoordinateLimit, framed.right);
}

TEST(BrowserAddresses, OnlyAbsoluteWebAddressesAreShown) {
    struct Case {
        const wchar_t* address;
        bool web;
        bool navigable;
    };
    const Case cases[] = {
        {L"http://127.0.0.1:8080/note.html", true, true},
        {L"https://example.test", true, true},
        {L"HTTPS://Example.Test/?q=1", true, true},
        {L"http://h", true, true},
        {L"http://", false, false},
        {L"http:///path", false, false},
        {L"http://?x", false, false},
        {L"https:example.test", false, false},
        {L" http://example.test", false, false},
        {L"file:///C:/windows/system32/calc.exe", false, false},
        {L"\\\\server\\share\\page.html", false, false},
        {L"javascript:alert(1)", false, false},
        {L"res://ieframe.dll/navcancl.htm", false, false},
        {L"ftp://example.test/", false, false},
        {L"about:blank", false, true},
        {L"ABOUT:BLANK", false, true},
        {L"about:blankx", false, false},
        {L"about:config", false, false},
        {L"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.web, ZORBrowserAddressRules::isWebAddress(c.address));
        EXPECT_EQ(c.navigable, ZORBrowserAddressRules::isAllowedNavigation(c.address));
    }
}

}  // namespace
