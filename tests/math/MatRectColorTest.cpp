// Rectangles, the segment clipper and colour conversions.
#include "math/MatColor.h"
#include "math/MatRect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(MatRect, EdgesAndContainment)
{
    CMatRect rect;
    // The last two arguments are a width and a height: 10 + 30 = 40 for the right edge, 20 + 5 =
    // 25 for the bottom.
    rect.SetPositionSize(10.0f, 20.0f, 30.0f, 5.0f);
    EXPECT_EQ(10.0f, rect.GetLeft());
    EXPECT_EQ(20.0f, rect.GetTop());
    EXPECT_EQ(40.0f, rect.GetRight());
    EXPECT_EQ(25.0f, rect.GetBottom());
    EXPECT_EQ(30.0f, rect.GetWidth());
    EXPECT_EQ(5.0f, rect.GetHeight());

    struct Case {
        const char* name;
        float x, y;
        bool inside;
    };
    // Left and top edges belong to the rectangle, right and bottom ones do not, so a point on the
    // edge shared by two neighbours lies in just one of them.
    const Case cases[] = {
        {"top-left corner", 10.0f, 20.0f, true},
        {"middle", 25.0f, 22.0f, true},
        {"right edge", 40.0f, 22.0f, false},
        {"bottom edge", 25.0f, 25.0f, false},
        {"left of it", 9.99f, 22.0f, false},
        {"above it", 25.0f, 19.99f, false},
        {"just inside the bottom-right", 39.99f, 24.99f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, rect.ContainsPoint(c.x, c.y)) << c.name;
}

TEST(MatRect, ClipToBounds)
{
    const CMatRect bounds(0.0f, 0.0f, 100.0f, 50.0f);
    CMatRect partly(-10.0f, 10.0f, 40.0f, 70.0f);
    partly.ClipTo(bounds);
    EXPECT_EQ(0.0f, partly.left);
    EXPECT_EQ(10.0f, partly.top);
    EXPECT_EQ(40.0f, partly.right);
    EXPECT_EQ(50.0f, partly.bottom);

    // Wholly right of and below the bounds: collapses onto the nearest edges.
    CMatRect outside(120.0f, 60.0f, 130.0f, 80.0f);
    // Both x edges are limited to 100 and both y edges to 50, leaving a rectangle of zero size
    // rather than an inverted one.
    outside.ClipTo(bounds);
    EXPECT_EQ(100.0f, outside.left);
    EXPECT_EQ(100.0f, outside.right);
    EXPECT_EQ(50.0f, outside.top);
    EXPECT_EQ(50.0f, outside.bottom);
}

// The static form takes the bounds first and changes its second argument. It limits left and top
// from below alone, but right and bottom from both sides: a rectangle from x 120 to 130 ends with
// left 120 and right 100. Compare left with right, and top with bottom, before using the result.
TEST(MatRect, StaticClipToKeepsLeftAndTopFreeOfTheFarEdges)
{
    const CMatRect bounds(0.0f, 0.0f, 100.0f, 70.0f);
    const struct {
        const char* name;
        CMatRect rect, expected;
    } cases[] = {
        {"inside", {10, 5, 30, 20}, {10, 5, 30, 20}},
        {"across the left and bottom", {-8, 60, 12, 75}, {0, 60, 12, 70}},
        {"wholly above and left: empty", {-30, -20, -10, -5}, {0, 0, 0, 0}},
        {"wholly right and below: left and top stay", {120, 80, 130, 90}, {120, 80, 100, 70}},
        {"across the right", {90, 10, 110, 20}, {90, 10, 100, 20}},
    };
    for (const auto& c : cases) {
        CMatRect r = c.rect;
        CMatRect::ClipTo(bounds, r);
        EXPECT_EQ(r.left, c.expected.left) << c.name;
        EXPECT_EQ(r.top, c.expected.top) << c.name;
        EXPECT_EQ(r.right, c.expected.right) << c.name;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.name;
    }
}

TEST(MatClipSegmentToRect, ClipsAgainstEachEdge)
{
    const CMatRect rect(0.0f, 0.0f, 10.0f, 10.0f);
    struct Case {
        const char* name;
        CMatVector2 p0, p1;
        // 1 when part of the segment remains, 2 when nothing does.
        int32_t result;
        CMatVector2 q0, q1;  // the points afterwards
    };
    // Points are clipped in place, and a result of 2 does not mean they are unchanged: the segment
    // that misses a corner first has its upper end moved to (13, 0) and is then found wholly right
    // of x = 10. The right-edge row is cut halfway, at y = 2 + 5 / 2 = 4.5.
    const Case cases[] = {
        {"inside", {1, 2}, {3, 4}, 1, {1, 2}, {3, 4}},
        {"wholly left: untouched", {-5, 1}, {-1, 9}, 2, {-5, 1}, {-1, 9}},
        {"wholly below", {1, 11}, {9, 20}, 2, {1, 11}, {9, 20}},
        {"crosses the left edge", {-5, 5}, {5, 5}, 1, {0, 5}, {5, 5}},
        {"crosses the right edge", {5, 2}, {15, 7}, 1, {5, 2}, {10, 4.5f}},
        // y grows downwards: the bottom edge is y = 10.
        {"crosses the bottom edge", {2, 5}, {6, 15}, 1, {2, 5}, {4, 10}},
        {"crosses the top edge", {2, -10}, {2, 5}, 1, {2, 0}, {2, 5}},
        {"through both sides", {-10, 5}, {20, 5}, 1, {0, 5}, {10, 5}},
        {"diagonal through two corners' regions", {-5, -5}, {15, 15}, 1, {0, 0}, {10, 10}},
        {"misses a corner", {8, -5}, {15, 2}, 2, {13, 0}, {15, 2}},
    };
    for (const Case& c : cases) {
        CMatVector2 p0 = c.p0;
        CMatVector2 p1 = c.p1;
        EXPECT_EQ(c.result, MatClipSegmentToRect(rect, p0, p1)) << c.name;
        EXPECT_NEAR(c.q0.x, p0.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.q0.y, p0.y, 1e-5f) << c.name;
        EXPECT_NEAR(c.q1.x, p1.x, 1e-5f) << c.name;
        EXPECT_NEAR(c.q1.y, p1.y, 1e-5f) << c.name;
    }
}

TEST(MatClipSegmentToRect, InvertedRectangleEnds)
{
    // left > right and top > bottom: nothing lies inside it.
    const CMatRect inverted(10.0f, 10.0f, 0.0f, 0.0f);
    // An x is below 10, above 0 or both, so a point is outside at least one edge wherever it lies.
    // Moving the ends until both were inside would go on without end; the clipper must stop and
    // answer 2.
    CMatVector2 p0(-5.0f, 5.0f);
    CMatVector2 p1(15.0f, 5.0f);
    EXPECT_EQ(2, MatClipSegmentToRect(inverted, p0, p1));
}

TEST(MatColor, ConversionsToAndFromBytes)
{
    const CMatColor magenta;
    EXPECT_EQ(1.0f, magenta.r);
    EXPECT_EQ(0.0f, magenta.g);
    EXPECT_EQ(1.0f, magenta.b);
    const SMatColorBytes defaultBytes;
    EXPECT_EQ(255, defaultBytes.b);
    EXPECT_EQ(0, defaultBytes.g);
    EXPECT_EQ(255, defaultBytes.r);
    EXPECT_EQ(255, defaultBytes.a);

    CMatColor color;
    // The bytes from the top are alpha, red, green and blue; 0x33 is 51, and 51 / 255 = 0.2.
    color.SetFromARGB(0x80FF3300u);
    EXPECT_EQ(1.0f, color.r);
    EXPECT_FLOAT_EQ(0x33 / 255.0f, color.g);
    EXPECT_EQ(0.0f, color.b);
    color.Set(0.25f, 0.5f, 0.75f);
    EXPECT_EQ(0.25f, color.r);
    EXPECT_EQ(0.75f, color.b);

    struct Case {
        const char* name;
        CMatColor color;
        uint8_t alpha;
        uint8_t r, g, b;
    };
    // 0.5 * 255 = 127.5 becomes 127 and 0.25 * 255 = 63.75 becomes 63. Limiting has to come before
    // the conversion, since turning NaN or an out-of-range float into an integer is undefined in
    // C++. Alpha passes through as given.
    const Case cases[] = {
        {"in range, truncated", {0.5f, 0.25f, 1.0f}, 0x40, 127, 63, 255},
        {"above 1 limited", {2.0f, 0.5f, 1.5f}, 0xFF, 255, 127, 255},
        // A negative channel is raised to 0 instead of wrapping to 0xE7.
        {"below 0 raised", {2.0f, 0.5f, -0.1f}, 0x10, 255, 127, 0},
        {"NaN gives 0", {std::nanf(""), 0.0f, 0.0f}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SMatColorBytes bytes;
        c.color.ToARGB(bytes, c.alpha);
        EXPECT_EQ(c.r, bytes.r) << c.name;
        EXPECT_EQ(c.g, bytes.g) << c.name;
        EXPECT_EQ(c.b, bytes.b) << c.name;
        EXPECT_EQ(c.alpha, bytes.a) << c.name;
    }
}

TEST(MatColor, ScaleAlpha)
{
    struct Case {
        uint32_t color;
        float factor;
        uint32_t expected;
    };
    // The top byte is alpha: 128 * 0.5 = 64, or 0x40; 128 * 3 is held at 255; 255 * 0.999 = 254.7
    // is cut to 0xFE. The colour bytes stay as they are.
    const Case cases[] = {
        {0x80112233u, 0.5f, 0x40112233u},
        {0x80112233u, 3.0f, 0xFF112233u},
        {0x80112233u, -1.0f, 0x00112233u},
        {0xFFABCDEFu, 0.999f, 0xFEABCDEFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MatColorScaleAlpha(c.color, c.factor)) << std::hex << c.color << " x " << c.factor;
}

TEST(MatColor, ScaleColourBytesScalesTheColourAndKeepsByteThree)
{
    struct Case {
        uint32_t pixel;
        float factor;
        uint32_t expected;
    };
    // The reverse split from MatColorScaleAlpha: the top byte stays and the lower three are
    // scaled. In the second row 0x40 * 3 = 192, or 0xC0, fits, while 0x80 * 3 = 384 does not.
    const Case cases[] = {
        {0x4DFF6403u, 0.5f, 0x4D7F3201u},  // 255 -> 127, 3 -> 1: truncated
        {0x00804020u, 3.0f, 0x00FFC060u},  // clamped at 255
        {0xFF804020u, -1.0f, 0xFF000000u},
        {0x12345678u, 1.0f, 0x12345678u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ScaleColourBytes(c.pixel, c.factor)) << std::hex << c.pixel << " x " << c.factor;
}

TEST(MatColor, NormalizeColorBytes)
{
    struct Case {
        const char* name;
        uint8_t in[4];
        bool withAlpha;
        uint8_t out[4];
        uint8_t largest;
    };
    // A byte that takes part becomes byte * 255 / largest, cut to a whole number: 10 * 255 / 40 =
    // 63.75 gives 63. Without alpha, the 200 neither counts as the largest nor changes. For black
    // the largest is 0, and scaling would divide by it.
    const Case cases[] = {
        {"black unchanged", {0, 0, 0, 7}, false, {0, 0, 0, 7}, 0},
        {"brightest becomes 255", {10, 20, 40, 200}, false, {63, 127, 255, 200}, 40},
        {"alpha takes part", {10, 20, 40, 80}, true, {31, 63, 127, 255}, 80},
        {"already full", {255, 1, 0, 0}, false, {255, 1, 0, 0}, 255},
    };
    for (const Case& c : cases) {
        uint8_t bytes[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        // The return value is the largest byte before scaling.
        EXPECT_EQ(c.largest, MatNormalizeColorBytes(bytes, c.withAlpha)) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.out[i], bytes[i]) << c.name << " byte " << i;
    }
}

}  // namespace
