/*
 * Builds bounding spheres, boxes and planes and tells whether one volume lies inside, across or
 * outside another. Box work against planes and transforms goes through GetCorners: Transform takes
 * the extremes of the moved corners, and the plane test counts the corners behind. The tests
 * against a plane list stop at the first plane that has the volume wholly behind it; the box one
 * relies on each entry's octant matching its plane's normal.
 */
#include "math/MatVolume.h"

namespace {

// Normalisation of the plane construction leaves shorter vectors as they are.
constexpr float kMinimumLength = 1.1920929e-7f;

CMatVector3 NormalizedIfLong(const CMatVector3& v)
{
    const float length = MatSqrtValue(v.Dot(v));
    // Keeps the division away from a zero length; a zero vector comes back as zero.
    if (length > kMinimumLength)
        return CMatVector3(v.x / length, v.y / length, v.z / length);
    return v;
}

}  // namespace

CMatSphere& CMatSphere::FromBox(const CMatBox& box, CMatSphere& out)
{
    out.Set(CMatVector3(), 0.0f);
    return out.SetFromBox(box);
}

CMatSphere& CMatSphere::SetFromBox(const CMatBox& box)
{
    center = box.GetCenter();
    radius = MatMax(center.Distance(box.minimum), center.Distance(box.maximum));
    return *this;
}

CMatSphere& CMatSphere::Join(const CMatSphere& other)
{
    const CMatVector3 middle((center.x + other.center.x) * 0.5f, (center.y + other.center.y) * 0.5f,
                             (center.z + other.center.z) * 0.5f);
    // Around the middle each sphere needs its centre's distance plus its radius, and r ends as the
    // larger sum. Centres at x = 0 and 4 with radius 1 each give d1 = 2 and r = 3.
    float r = MatMax(radius, other.radius);
    const float d1 = middle.Distance(center);
    if (radius > r - d1)
        r = d1 + radius;
    const float d2 = middle.Distance(other.center);
    if (other.radius > r - d2)
        r = d2 + other.radius;
    return Set(middle, r);
}

void CMatBox::GetCorners(CMatVector3 out[8]) const
{
    out[0].Set(minimum.x, minimum.y, minimum.z);
    out[1].Set(minimum.x, maximum.y, minimum.z);
    out[2].Set(maximum.x, maximum.y, minimum.z);
    out[3].Set(maximum.x, minimum.y, minimum.z);
    out[4].Set(minimum.x, minimum.y, maximum.z);
    out[5].Set(minimum.x, maximum.y, maximum.z);
    out[6].Set(maximum.x, maximum.y, maximum.z);
    out[7].Set(maximum.x, minimum.y, maximum.z);
}

void CMatBox::Transform(CMatBox& out, const CMatMatrix43& m) const
{
    CMatVector3 corners[8];
    GetCorners(corners);
    const CMatVector3 first = m.TransformPoint(corners[0]);
    // Starts from a moved corner, since a default box would pull the unit cube at the origin into
    // the result.
    CMatBox bounds(first, first);
    for (int i = 1; i < 8; ++i)
        bounds.Extend(m.TransformPoint(corners[i]));
    out = bounds;
}

int32_t CMatBox::ClassifyBox(const CMatBox& other) const
{
    if (!Intersects(other))
        return MatOutside;
    if (minimum.x > other.minimum.x && other.maximum.x > maximum.x && minimum.y > other.minimum.y &&
        other.maximum.y > maximum.y && minimum.z > other.minimum.z && other.maximum.z > maximum.z)
        return MatInside;
    return MatIntersecting;
}

int32_t MatClassifySphereAgainstBox(const CMatSphere& sphere, const CMatBox& box)
{
    const CMatVector3& c = sphere.center;
    const float r = sphere.radius;
    // With radius 1 and a box from 0 to 1, the centre (1.9, 1.9, 1.9) passes every axis at 0.9 and
    // counts as inside.
    if (c.x - box.maximum.x > r || box.minimum.x - c.x > r || c.y - box.maximum.y > r || box.minimum.y - c.y > r ||
        c.z - box.maximum.z > r || box.minimum.z - c.z > r)
        return MatOutside;
    return MatInside;
}

CMatPlane& CMatPlane::SetFromPoints(const CMatVector3& p0, const CMatVector3& p1, const CMatVector3& p2)
{
    const CMatVector3 e1 = NormalizedIfLong(CMatVector3(p1.x - p0.x, p1.y - p0.y, p1.z - p0.z));
    const CMatVector3 e2 = NormalizedIfLong(CMatVector3(p2.x - p0.x, p2.y - p0.y, p2.z - p0.z));
    // Points on one line give a cross product near zero, which stays unscaled. d must be taken
    // from this final normal.
    normal = NormalizedIfLong(e1.Cross(e2));
    d = -normal.Dot(p0);
    return *this;
}

int32_t CMatPlane::ClassifyBox(const CMatBox& box) const
{
    CMatVector3 corners[8];
    box.GetCorners(corners);
    int behind = 0;
    for (const CMatVector3& corner : corners) {
        // A corner on the plane is not behind, so a box touching it from the front is inside here,
        // while MatClassifyBoxByOctant calls it intersecting.
        if (GetDistance(corner) < 0.0f)
            ++behind;
    }
    return behind == 8 ? MatOutside : (behind == 0 ? MatInside : MatIntersecting);
}

CMatPlane MatNormalizePlane(float a, float b, float c, float d)
{
    // Dividing d as well keeps the plane in place: (0, 3, 4, 10) becomes (0, 0.6, 0.8, 2). The
    // normal must not be zero.
    const float length = MatSqrt(a * a + b * b + c * c);
    return CMatPlane(a / length, b / length, c / length, d / length);
}

int32_t MatClassifyBoxAgainstPlanes(const CMatBox& box, std::span<const SMatPlaneEntry> planes)
{
    int32_t result = MatInside;
    for (const SMatPlaneEntry& entry : planes) {
        const int32_t classification = MatClassifyBoxByOctant(box, entry.plane, entry.octant);
        if (classification == MatOutside)
            return MatOutside;
        // No return yet, because a later plane may still put the box outside.
        if (classification == MatIntersecting)
            result = MatIntersecting;
    }
    return result;
}

int32_t MatClassifySphereAgainstPlanes(const CMatSphere& sphere, std::span<const SMatPlaneEntry> planes)
{
    int32_t result = MatInside;
    for (const SMatPlaneEntry& entry : planes) {
        const float distance = entry.plane.GetDistance(sphere.center);
        // The distance is compared with a radius, so the plane normals must have unit length.
        if (distance < -sphere.radius)
            return MatOutside;
        if (distance <= sphere.radius)
            result = MatIntersecting;
    }
    return result;
}
