/*
 * Clips a 2D segment to a rectangle by giving each end point a code of the sides it lies beyond,
 * then moving one outside end at a time onto an edge until the codes settle the answer.
 */
#include "math/MatRect.h"

namespace {

enum : uint32_t {
    kLeft = 1,
    kRight = 2,
    kBelow = 4,  // y > bottom
    kAbove = 8,  // y < top
};

uint32_t RegionCode(const CMatRect& rect, const CMatVector2& p)
{
    uint32_t code = 0;
    // Strict comparisons give a point on an edge no bit, so a clipped end loses the bit of the
    // edge it was moved to.
    if (p.x < rect.left)
        code |= kLeft;
    if (p.x > rect.right)
        code |= kRight;
    if (p.y > rect.bottom)
        code |= kBelow;
    if (p.y < rect.top)
        code |= kAbove;
    return code;
}

// A proper rectangle needs at most four clips per end point; the bound keeps
// rounding near a corner or a malformed rectangle from clipping forever.
constexpr int kMaxClips = 16;

}  // namespace

int32_t MatClipSegmentToRect(const CMatRect& rect, CMatVector2& p0, CMatVector2& p1)
{
    uint32_t code0 = RegionCode(rect, p0);
    uint32_t code1 = RegionCode(rect, p1);
    for (int clips = 0; clips < kMaxClips; ++clips) {
        if ((code0 | code1) == 0)
            return 1;
        if ((code0 & code1) != 0)
            return 2;
        const bool first = code0 != 0;
        const uint32_t code = first ? code0 : code1;
        const float dx = p1.x - p0.x;
        const float dy = p1.y - p0.y;
        CMatVector2 clipped;
        // The other end lacks this bit, or the shared-side test would have returned, so the
        // divisor is not zero. In the rectangle (0, 0, 10, 10), the segment (-4, 2) to (12, 10)
        // first becomes (0, 4) to (12, 10), then (0, 4) to (10, 9).
        if (code & kBelow)
            clipped.Set(p0.x + dx * (rect.bottom - p0.y) / dy, rect.bottom);
        else if (code & kAbove)
            clipped.Set(p0.x + dx * (rect.top - p0.y) / dy, rect.top);
        else if (code & kLeft)
            clipped.Set(rect.left, p0.y + dy * (rect.left - p0.x) / dx);
        else
            clipped.Set(rect.right, p0.y + dy * (rect.right - p0.x) / dx);
        if (first) {
            p0 = clipped;
            code0 = RegionCode(rect, p0);
        } else {
            p1 = clipped;
            code1 = RegionCode(rect, p1);
        }
    }
    return 2;
}
