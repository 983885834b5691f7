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

class CMatOrientedBox;

// A sphere: centre and radius, in the four-float layout of a plane.
struct SMatSphere {
    CMatVector3 center;
    float radius = 0.0f;
};

// The mesh description the ray tests read: u16 triangle indices, three per
// triangle, and vertex positions as the first three floats of records 16
// bytes apart. Indices at or past vertexCount name no vertex.
struct SMatCollisionMesh {
    uint32_t reserved0 = 0;
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    const float* vertices = nullptr;
    uint32_t vertexCount = 0;
};

// {hit, entry numerator, denominator} of CMatOrientedBox::IntersectSegment.
SMatFractionHit& MatIntersectSegmentOrientedBox(SMatFractionHit& out, const CMatRay& segment,
                                                const CMatOrientedBox& box);
// The point three planes share; non-finite when two are parallel.
CMatVector3& MatIntersectThreePlanes(CMatVector3& out, const CMatPlane& a, const CMatPlane& b, const CMatPlane& c);
// An origin inside or on the sphere gives {1, 0, 0}; otherwise the nearer
// root, also behind the origin.
SMatFractionHit& MatIntersectRaySphere(SMatFractionHit& out, const CMatRay& ray, const SMatSphere& sphere);
// The box as half-open [minimum, maximum): an origin inside gives t = 0;
// otherwise the nearest face crossed ahead of the origin, as t / 1.
bool MatIntersectRayBox(SMatFractionHit& out, const CMatRay& ray, const CMatBox& box);
// The triangle-list test over a whole mesh; triangles indexing past the
// mesh's vertices are passed over.
SMatFractionHit& MatIntersectRayMesh(SMatFractionHit& out, const CMatRay& ray, const SMatCollisionMesh& mesh);
SMatFractionHit& MatIntersectRayTrianglesPacked(SMatFractionHit& out, const CMatRay& ray, const void* vertices,
                                                const uint16_t* indices, uint32_t triangleCount);
SMatFractionHit& MatIntersectRayTrianglesPadded(SMatFractionHit& out, const CMatRay& ray, const void* vertices,
                                                const uint16_t* indices, uint32_t triangleCount);
// The ray's point on the triangle's plane as t / 1, and whether it lies in
// the triangle (both faces; also behind the origin). A ray parallel to the
// plane misses.
SMatFractionHit& MatIntersectRayTriangle(SMatFractionHit& out, const CMatRay& ray, const CMatVector3& a,
                                         const CMatVector3& b, const CMatVector3& c);
