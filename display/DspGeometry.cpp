#include "display/DspGeometry.h"

#include <algorithm>
#include <cmath>

void DspOrderRect(CMatRect& rect)
{
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
}

float DspLinePlaneHit(const SMatLineHit& hit)
{
    return hit.numerator / hit.denominator;
}

CMatRect DspProjectBoxToScreenRect(const CMatBox& box, const CMatMatrix44& m)
{
    CMatVector3 corners[8];
    box.GetCorners(corners);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int i = 0; i < 8; ++i) {
        const CMatVector3& p = corners[i];
        const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
        const float x = (p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0]) / w;
        const float y = (p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1]) / w;
        if (i == 0) {
            minX = maxX = x;
            minY = maxY = y;
            continue;
        }
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    CMatRect rect;
    rect.SetPositionSize(minX, minY, maxX - minX, maxY - minY);
    DspOrderRect(rect);
    return rect;
}

float DspBoxPointDistance(const CMatBox& box, const CMatVector3& point)
{
    return box.DistanceToPoint(point);
}

uint32_t DspBoxPlaneSection(const CMatBox& box, const CMatPlane& plane, CMatVector3 out[6])
{
    return box.IntersectPlane(plane, out);
}
