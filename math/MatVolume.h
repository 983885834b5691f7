// Axis-aligned boxes, spheres and planes with their classification tests,
// used for culling and overlap tests. Every classification answers
// 0 inside, 1 intersecting, 2 outside.
#pragma once

#include "math/MatMatrix.h"

#include <span>
#include <vector>

enum : int32_t {
    MatInside = 0,
    MatIntersecting = 1,
    MatOutside = 2,
};

class CMatPlane;

class CMatBox {
public:
    // The unit cube centred on the origin.
    constexpr CMatBox() : minimum(-0.5f, -0.5f, -0.5f), maximum(0.5f, 0.5f, 0.5f) {}
    constexpr CMatBox(const CMatVector3& minimum, const CMatVector3& maximum) : minimum(minimum), maximum(maximum) {}

    // No ordering check.
    CMatBox& SetMinMax(const CMatVector3& newMinimum, const CMatVector3& newMaximum)
    {
        minimum = newMinimum;
        maximum = newMaximum;
        return *this;
    }
    CMatBox& Set(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
    {
        minimum.Set(minX, minY, minZ);
        maximum.Set(maxX, maxY, maxZ);
        return *this;
    }
    CMatBox& Assign(const CMatBox& other)
    {
        *this = other;
        return *this;
    }

    CMatVector3 GetCenter() const
    {
        return CMatVector3((minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f,
                           (minimum.z + maximum.z) * 0.5f);
    }
    CMatVector3 GetSize() const
    {
        return CMatVector3(maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z);
    }
    // Grows per component to take in the point.
    CMatBox& Extend(const CMatVector3& p)
    {
        if (p.x < minimum.x)
            minimum.x = p.x;
        if (p.y < minimum.y)
            minimum.y = p.y;
        if (p.z < minimum.z)
            minimum.z = p.z;
        if (p.x > maximum.x)
            maximum.x = p.x;
        if (p.y > maximum.y)
            maximum.y = p.y;
        if (p.z > maximum.z)
            maximum.z = p.z;
        return *this;
    }
    CMatVector3& ClampPoint(const CMatVector3& p, CMatVector3& out) const
    {
        return out.Set(MatClamp(p.x, minimum.x, maximum.x), MatClamp(p.y, minimum.y, maximum.y),
                       MatClamp(p.z, minimum.z, maximum.z));
    }
    // (minX, minY, minZ), (minX, maxY, minZ), (maxX, maxY, minZ), (maxX, minY, minZ),
    // then the same four with maxZ.
    void GetCorners(CMatVector3 out[8]) const;
    // The box around the eight corners moved by the transform. out may be this.
    void Transform(CMatBox& out, const CMatMatrix43& m) const;

    // Grows to take in the other box; returns this box.
    CMatBox& ExtendByBox(const CMatBox& other)
    {
        minimum.Minimize(other.minimum);
        maximum.Maximize(other.maximum);
        return *this;
    }

    // Touching boxes intersect.
    bool Intersects(const CMatBox& other) const
    {
        return !(minimum.x > other.maximum.x || other.minimum.x > maximum.x || minimum.y > other.maximum.y ||
                 other.minimum.y > maximum.y || minimum.z > other.maximum.z || other.minimum.z > maximum.z);
    }
    // 2 disjoint; 0 when this box lies strictly inside the other on every axis; else 1.
    int32_t ClassifyBox(const CMatBox& other) const;
    // The points (at most 6, none twice) where the box's edges cross the plane.
    uint32_t IntersectPlane(const CMatPlane& plane, CMatVector3 out[6]) const;
    // 0 inside the box.
    float DistanceToPoint(const CMatVector3& point) const;

    CMatVector3 minimum;
    CMatVector3 maximum;
};

// The twelve edges of a box by its corners (GetCorners order), in the order
// IntersectPlane visits them.
extern const int kMatBoxEdges[12][2];

inline void MatTransformBox(CMatBox& out, const CMatBox& box, const CMatMatrix43& m)
{
    box.Transform(out, m);
}

// The box around the eight corners rotated, without a translation.
inline void MatTransformBox(CMatBox& out, const CMatBox& box, const CMatMatrix33& rotation)
{
    box.Transform(out, CMatMatrix43(rotation, CMatVector3()));
}

class CMatSphere {
public:
    constexpr CMatSphere() : center(), radius(1.0f) {}
    constexpr CMatSphere(const CMatVector3& center, float radius) : center(center), radius(radius) {}

    CMatSphere& Set(const CMatVector3& newCenter, float newRadius)
    {
        center = newCenter;
        radius = newRadius;
        return *this;
    }
    float GetRadius() const { return radius; }

    // The sphere around the box: its centre and the larger distance to the
    // two extreme corners. The first clears out before filling it; the
    // second fills this sphere as it stands.
    static CMatSphere& FromBox(const CMatBox& box, CMatSphere& out);
    CMatSphere& SetFromBox(const CMatBox& box);
    // Grows this sphere to hold both, centred between the two centres.
    CMatSphere& Join(const CMatSphere& other);

    CMatVector3 center;
    float radius;
};

// 2 when on some axis the centre lies farther than the radius beyond a face
// of the box (a per-axis test, not the true distance), else 0.
int32_t MatClassifySphereAgainstBox(const CMatSphere& sphere, const CMatBox& box);

inline bool MatSphereIntersectsBox(const CMatSphere& sphere, const CMatBox& box)
{
    return MatClassifySphereAgainstBox(sphere, box) != MatOutside;
}

// normal . p + d is the signed distance of p; the positive side is in front.
class CMatPlane {
public:
    constexpr CMatPlane() : normal(), d(0.0f) {}
    constexpr CMatPlane(float a, float b, float c, float d) : normal(a, b, c), d(d) {}

    CMatPlane& SetNormalDistance(const CMatVector3& newNormal, float distance)
    {
        normal = newNormal;
        d = distance;
        return *this;
    }
    CMatPlane& SetNormalPoint(const CMatVector3& newNormal, const CMatVector3& p)
    {
        normal = newNormal;
        d = -newNormal.Dot(p);
        return *this;
    }
    // normal = (p1 - p0) x (p2 - p0), each vector normalised unless its
    // length is at most 1.1920929e-7; the plane passes through p0.
    CMatPlane& SetFromPoints(const CMatVector3& p0, const CMatVector3& p1, const CMatVector3& p2);

    float GetDistance(const CMatVector3& p) const { return normal.Dot(p) + d; }
    // All eight corners behind: 2; none behind: 0; else 1.
    int32_t ClassifyBox(const CMatBox& box) const;

    CMatVector3 normal;
    float d;
};

// The plane (a, b, c, d) / |(a, b, c)|.
CMatPlane MatNormalizePlane(float a, float b, float c, float d);

// 2 when the point is behind, 1 in front, 0 exactly on the plane.
inline int32_t MatClassifyPoint(const CMatPlane& plane, const CMatVector3& p)
{
    const float distance = plane.GetDistance(p);
    return distance < 0.0f ? 2 : (distance > 0.0f ? 1 : 0);
}

// 4 [n.x >= 0] + 2 [n.y >= 0] + [n.z >= 0]; -0.0 counts as non-negative,
// a NaN as negative.
inline uint32_t MatGetOctant(const CMatVector3& normal)
{
    return (normal.x >= 0.0f ? 4u : 0u) | (normal.y >= 0.0f ? 2u : 0u) | (normal.z >= 0.0f ? 1u : 0u);
}

// The box corner farthest along a normal of the octant (maximum where the
// normal's component is non-negative), and the opposite corner.
inline CMatVector3 MatGetPositiveCorner(const CMatBox& box, uint32_t octant)
{
    return CMatVector3((octant & 4) ? box.maximum.x : box.minimum.x, (octant & 2) ? box.maximum.y : box.minimum.y,
                       (octant & 1) ? box.maximum.z : box.minimum.z);
}

inline CMatVector3 MatGetNegativeCorner(const CMatBox& box, uint32_t octant)
{
    return CMatVector3((octant & 4) ? box.minimum.x : box.maximum.x, (octant & 2) ? box.minimum.y : box.maximum.y,
                       (octant & 1) ? box.minimum.z : box.maximum.z);
}

// 2 when the positive corner is behind; else 0 when the negative corner is in
// front; else 1.
inline int32_t MatClassifyBoxByOctant(const CMatBox& box, const CMatPlane& plane, uint32_t octant)
{
    if (plane.GetDistance(MatGetPositiveCorner(box, octant)) < 0.0f)
        return MatOutside;
    if (plane.GetDistance(MatGetNegativeCorner(box, octant)) > 0.0f)
        return MatInside;
    return MatIntersecting;
}

// The point classification of the positive corner alone.
inline int32_t MatTestBoxByOctant(const CMatBox& box, const CMatPlane& plane, uint32_t octant)
{
    return MatClassifyPoint(plane, MatGetPositiveCorner(box, octant));
}

// A plane with the octant code of its normal.
struct SMatPlaneEntry {
    // Zero normal, d = 0, octant 7.
    SMatPlaneEntry() : plane(), octant(7) {}
    explicit SMatPlaneEntry(const CMatPlane& plane) : plane(plane), octant(MatGetOctant(plane.normal)) {}

    SMatPlaneEntry& SetFromPoints(const CMatVector3& p0, const CMatVector3& p1, const CMatVector3& p2)
    {
        plane.SetFromPoints(p0, p1, p2);
        octant = MatGetOctant(plane.normal);
        return *this;
    }
    SMatPlaneEntry& Assign(const SMatPlaneEntry& other)
    {
        *this = other;
        return *this;
    }

    CMatPlane plane;
    uint32_t octant;
};

// 2 as soon as one plane has the box wholly behind it; else 1 when any plane
// crosses it; else 0.
int32_t MatClassifyBoxAgainstPlanes(const CMatBox& box, std::span<const SMatPlaneEntry> planes);
// 2 as soon as a plane's distance to the centre is below -radius; else 1
// when any distance is at most the radius; else 0 (also for no planes).
int32_t MatClassifySphereAgainstPlanes(const CMatSphere& sphere, std::span<const SMatPlaneEntry> planes);
