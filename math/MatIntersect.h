// Ray and segment tests against planes, boxes and indexed triangle lists.
// A hit is given as a fraction numerator / denominator along the ray's
// direction, so callers compare hits without dividing.
#pragma once

#include "math/MatVolume.h"

// A ray, or a segment whose direction runs from its start to its end.
class CMatRay {
public:
    constexpr CMatRay() : origin(), direction(1.0f, 0.0f, 0.0f) {}
    constexpr CMatRay(const CMatVector3& origin, const CMatVector3& direction) : origin(origin), direction(direction) {}

    CMatVector3 origin;
    CMatVector3 direction;
};

struct SMatLineHit {
    bool hit = false;
    float numerator = 0.0f;
    float denominator = 0.0f;
};

using SMatFractionHit = SMatLineHit;

// The parameter of the plane's point on the line is numerator / denominator
// (negative behind the origin, nothing clamped). A line within 1.1920929e-7
// of parallel gives 0 / 0 and no hit.
SMatLineHit MatIntersectLinePlane(const CMatRay& line, const CMatPlane& plane);
inline SMatLineHit& MatIntersectRayPlane(SMatLineHit& out, const CMatRay& ray, const CMatPlane& plane)
{
    out = MatIntersectLinePlane(ray, plane);
    return out;
}

// The nearest face parameter t > 0 whose point lies on the face (bounds
// included), as t / 1; far gets the largest such t (-FLT_MAX when none).
// A ray starting inside counts only its exit face.
SMatLineHit MatIntersectRayBox(const CMatRay& ray, const CMatBox& box, float& far);

// The segment origin to origin + direction against a triangle list (three
// 16-bit indices per triangle; indices must lie within the vertex array).
// Both faces count, no epsilon is used, and the hit is the smallest fraction
// in [0, 1]; with no hit the result is numerator 1, denominator 0.
// Vertices are four floats apart, the first three being x, y, z.
SMatLineHit& MatIntersectRayTriangles(uint32_t triangleCount, SMatLineHit& out, const CMatRay& ray,
                                      const float* vertices, const uint16_t* indices);
// The same with the distance between vertices in bytes (0 meaning 12).
SMatLineHit& MatIntersectRayTriangles(SMatLineHit& out, const CMatRay& ray, const void* vertexBase,
                                      const uint16_t* indices, uint32_t triangleCount, uint32_t stride);
