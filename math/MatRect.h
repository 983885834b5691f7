// The float rectangle (left, top, right, bottom; y grows downwards) and the
// 2D segment clipper used for window-space drawing.
#pragma once

#include "math/MatScalar.h"
#include "math/MatVector.h"

class CMatRect {
public:
    // Not initialised.
    CMatRect() = default;
    constexpr CMatRect(float left, float top, float right, float bottom)
        : left(left), top(top), right(right), bottom(bottom)
    {
    }

    CMatRect& SetPositionSize(float x, float y, float width, float height)
    {
        left = x;
        top = y;
        right = x + width;
        bottom = y + height;
        return *this;
    }

    float GetLeft() const { return left; }
    float GetTop() const { return top; }
    float GetRight() const { return right; }
    float GetBottom() const { return bottom; }
    float GetWidth() const { return right - left; }
    float GetHeight() const { return bottom - top; }

    // The right and bottom edges are outside.
    bool ContainsPoint(float x, float y) const { return left <= x && x < right && top <= y && y < bottom; }

    // Clamps each edge into the bounds; a rectangle outside them collapses
    // onto the nearest bound.
    CMatRect& ClipTo(const CMatRect& bounds)
    {
        left = MatClamp(left, bounds.left, bounds.right);
        right = MatClamp(right, bounds.left, bounds.right);
        top = MatClamp(top, bounds.top, bounds.bottom);
        bottom = MatClamp(bottom, bounds.top, bounds.bottom);
        return *this;
    }

    // Clips the rectangle in place as the interface's effects do: left and
    // top only raised to the bounds, right and bottom lowered to them and
    // then kept from crossing the bounds' left and top. A rectangle wholly
    // above or left of the bounds becomes empty there; left and top are not
    // limited by the bounds' right and bottom.
    static void ClipTo(const CMatRect& bounds, CMatRect& rect)
    {
        rect.left = rect.left < bounds.left ? bounds.left : rect.left;
        rect.right = rect.right > bounds.right ? bounds.right : rect.right;
        rect.right = rect.right < bounds.left ? bounds.left : rect.right;
        rect.top = rect.top < bounds.top ? bounds.top : rect.top;
        rect.bottom = rect.bottom > bounds.bottom ? bounds.bottom : rect.bottom;
        rect.bottom = rect.bottom < bounds.top ? bounds.top : rect.bottom;
    }

    float left;
    float top;
    float right;
    float bottom;
};

// Cohen-Sutherland: 1 when a part of the segment lies in the rectangle (both
// points moved onto it), 2 when none does (the points may have moved).
int32_t MatClipSegmentToRect(const CMatRect& rect, CMatVector2& p0, CMatVector2& p1);
