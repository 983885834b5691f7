// Where a world point lands through a camera's view-projection matrix, for
// tests that read a frame's pixels at chosen world points.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>

namespace testsupport {

struct SClipPoint {
    float x = 0.0f, y = 0.0f;  // normalised device coordinates
    bool inFront = false;      // false behind the eye
};

inline SClipPoint ClipPoint(const CMatMatrix44& m, const CMatVector3& p)
{
    float clip[4];
    for (int j = 0; j < 4; ++j)
        clip[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
    return {clip[0] / clip[3], clip[1] / clip[3], clip[3] > 0.0f};
}

// The pixel of a width x height frame the point falls in, rows from the top.
inline void FramePixel(const SClipPoint& c, uint32_t width, uint32_t height, int& x, int& y)
{
    x = int((c.x * 0.5f + 0.5f) * float(width));
    y = int((0.5f - c.y * 0.5f) * float(height));
}

}  // namespace testsupport
