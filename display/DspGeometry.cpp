#include "display/DspGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kEdges[12][2] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3},
                               {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}};

}  // namespace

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
    const CMatVector3 centre = box.GetCenter();
    float d[3] = {point.x - centre.x, point.y - centre.y, point.z - centre.z};
    const float extents[3] = {(box.maximum.x - box.minimum.x) * 0.5f, (box.maximum.y - box.minimum.y) * 0.5f,
                              (box.maximum.z - box.minimum.z) * 0.5f};
    for (int i = 0; i < 3; ++i) {
        const float e = extents[i];
        const float w = d[i];
        if (w <= -e)
            d[i] = w + e;
        else if (w < e)
            d[i] = 0.0f;
        else
            d[i] = w - e;
    }
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

uint32_t DspBoxPlaneSection(const CMatBox& box, const CMatPlane& plane, CMatVector3 out[6])
{
    CMatVector3 corners[8];
    box.GetCorners(corners);
    uint32_t count = 0;
    for (const auto& edge : kEdges) {
        if (count >= 6)
            break;
        const CMatVector3& a = corners[edge[0]];
        const CMatVector3& b = corners[edge[1]];
        CMatVector3 direction(b.x - a.x, b.y - a.y, b.z - a.z);
        const float length = std::sqrt(direction.Dot(direction));
        if (length > 0.0f)
            direction = CMatVector3(direction.x / length, direction.y / length, direction.z / length);
        const SMatLineHit hit = MatIntersectLinePlane(CMatRay(a, direction), plane);
        if (!(std::fabs(hit.denominator) > 1.0e-5f))
            continue;
        const float t = DspLinePlaneHit(hit);
        if (!(t >= -1.0e-7f && t < length + 1.0e-5f))
            continue;
        const CMatVector3 p(a.x + direction.x * t, a.y + direction.y * t, a.z + direction.z * t);
        bool seen = false;
        for (uint32_t i = 0; i < count && !seen; ++i) {
            const CMatVector3 delta(out[i].x - p.x, out[i].y - p.y, out[i].z - p.z);
            seen = delta.Dot(delta) < 1.0e-7f;
        }
        if (!seen)
            out[count++] = p;
    }
    return count;
}
