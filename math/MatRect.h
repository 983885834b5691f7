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

    float left;
    float top;
    float right;
    float bottom;
};

// Cohen-Sutherland: 1 when a part of the segment lies in the rectangle (both
// points moved onto it), 2 when none does (the points may have moved).
int32_t MatClipSegmentToRect(const CMatRect& rect, CMatVector2& p0, CMatVector2& p1);
