#include "math/MatIntersect.h"

#include <cstring>

namespace {

constexpr float kParallel = 1.1920929e-7f;

CMatVector3 Difference(const CMatVector3& to, const CMatVector3& from)
{
    return CMatVector3(to.x - from.x, to.y - from.y, to.z - from.z);
}

float Component(const CMatVector3& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

CMatVector3 ReadVertex(const uint8_t* base, uint32_t stride, uint16_t index)
{
    float xyz[3];
    std::memcpy(xyz, base + size_t(stride) * index, sizeof(xyz));
    return CMatVector3(xyz[0], xyz[1], xyz[2]);
}

// A sign-bit exclusive-or: a negative sign, -0 included, flips x; +0 flips nothing.
float TakeSign(float x, float sign)
{
    return std::signbit(sign) ? -x : x;
}

}  // namespace

SMatLineHit MatIntersectLinePlane(const CMatRay& line, const CMatPlane& plane)
{
    SMatLineHit result;
    const float denominator = plane.normal.Dot(line.direction);
    if (MatAbsByCompare(denominator) < kParallel)
        return result;
    result.hit = true;
    result.numerator = -plane.GetDistance(line.origin);
    result.denominator = denominator;
    return result;
}

SMatLineHit MatIntersectRayBox(const CMatRay& ray, const CMatBox& box, float& far)
{
    far = -FLT_MAX;
    float nearest = MatFloatMax();
    for (int axis = 0; axis < 3; ++axis) {
        const float along = Component(ray.direction, axis);
        if (along == 0.0f)
            continue;
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        const float faces[2] = {Component(box.minimum, axis), Component(box.maximum, axis)};
        for (float face : faces) {
            const float t = (face - Component(ray.origin, axis)) / along;
            if (!(t > 0.0f))
                continue;
            const float pu = Component(ray.origin, u) + Component(ray.direction, u) * t;
            const float pv = Component(ray.origin, v) + Component(ray.direction, v) * t;
            if (!(Component(box.minimum, u) <= pu && pu <= Component(box.maximum, u) &&
                  Component(box.minimum, v) <= pv && pv <= Component(box.maximum, v)))
                continue;
            nearest = MatMin(nearest, t);
            far = MatMax(far, t);
        }
    }
    SMatLineHit result;
    result.hit = nearest < FLT_MAX;
    result.numerator = nearest;
    result.denominator = 1.0f;
    return result;
}

SMatLineHit& MatIntersectRayTriangles(uint32_t triangleCount, SMatLineHit& out, const CMatRay& ray,
                                      const float* vertices, const uint16_t* indices)
{
    return MatIntersectRayTriangles(out, ray, vertices, indices, triangleCount, 16);
}

SMatLineHit& MatIntersectRayTriangles(SMatLineHit& out, const CMatRay& ray, const void* vertexBase,
                                      const uint16_t* indices, uint32_t triangleCount, uint32_t stride)
{
    const uint8_t* base = static_cast<const uint8_t*>(vertexBase);
    if (stride == 0)
        stride = 12;
    const CMatVector3& o = ray.origin;
    const CMatVector3& d = ray.direction;
    float bestNumerator = 1.0f;
    float bestDenominator = 0.0f;
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const CMatVector3 a = ReadVertex(base, stride, indices[3 * i]);
        const CMatVector3 b = ReadVertex(base, stride, indices[3 * i + 1]);
        const CMatVector3 c = ReadVertex(base, stride, indices[3 * i + 2]);
        if (d.Dot(Difference(a, o)) < 0.0f && d.Dot(Difference(b, o)) < 0.0f && d.Dot(Difference(c, o)) < 0.0f)
            continue;
        // Every triangle not wholly behind the origin takes the face test:
        // a triangle merely ahead of the origin is no hit.
        const CMatVector3 e1 = Difference(b, a);
        const CMatVector3 e2 = Difference(c, a);
        const CMatVector3 w = Difference(o, a);
        const CMatVector3 p = d.Cross(e2);
        const CMatVector3 q = w.Cross(e1);
        const float det = e1.Dot(p);
        const float u = TakeSign(w.Dot(p), det);
        const float v = TakeSign(d.Dot(q), det);
        if (u < 0.0f || v < 0.0f || u + v > MatAbs(det))
            continue;
        const float numerator = TakeSign(e2.Dot(q), det);
        const float denominator = MatAbs(det);
        if (numerator < 0.0f || numerator > denominator)
            continue;
        if (denominator * bestNumerator > numerator * bestDenominator) {
            bestNumerator = numerator;
            bestDenominator = denominator;
        }
    }
    out.hit = bestDenominator > 0.0f;
    out.numerator = bestNumerator;
    out.denominator = bestDenominator;
    return out;
}
