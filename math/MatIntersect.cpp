/*
 * Finds where rays, segments and planes meet planes, boxes, spheres and triangles, and measures
 * how far a point is from a box. Ray results travel as a hit flag with a numerator and
 * denominator, and the triangle tests pick the closest hit by cross-multiplying. The fixed-stride
 * triangle functions and the mesh test feed one shared loop, while the single-triangle test and
 * the box cut build on the line-plane test. Nothing is kept between calls. Read the hit flag
 * before dividing, because a miss can leave 0 / 0 or 1 / 0.
 */
#include "math/MatIntersect.h"

#include <cmath>
#include <cstring>

#include "math/MatOrientedBox.h"

namespace {

// Compared with normal . direction without dividing by their lengths, so a direction of length
// 1e-8 counts as parallel even when it meets a unit-normal plane head on.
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
    // memcpy reads the floats without needing the address to be aligned for float, and the size_t
    // cast keeps the product from wrapping at 32 bits where size_t is wider.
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
    // Points on the plane have distance 0, so t = -distance(origin) / (normal . direction). For
    // the plane y = 0 with normal (0, 1, 0), origin y = 2 and direction y = -4 give -2 / -4, which
    // is 0.5. Both parts keep their signs, so the denominator may be negative.
    result.numerator = -plane.GetDistance(line.origin);
    result.denominator = denominator;
    return result;
}

// Tries the six face planes in turn and keeps a t only when its point lies within the box on the
// other two axes. For the box 0 to 1, origin (-1, 0.5, 0.5) and direction (2, 0, 0), the x faces
// give 0.5 and 1, so the result is 0.5 / 1 and far is 1.
SMatLineHit MatIntersectRayBox(const CMatRay& ray, const CMatBox& box, float& far)
{
    far = -FLT_MAX;
    float nearest = MatFloatMax();
    for (int axis = 0; axis < 3; ++axis) {
        const float along = Component(ray.direction, axis);
        // A ray running along these two faces cannot cross them, and t would need a division by
        // zero.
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
    // nearest keeps its huge starting value when no face was met, so a miss returns that value
    // over 1.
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
    // Tightly packed x, y, z take 3 * 4 = 12 bytes. A stride left at 0 would read the same vertex
    // for each index.
    if (stride == 0)
        stride = 12;
    const CMatVector3& o = ray.origin;
    const CMatVector3& d = ray.direction;
    // 1 / 0 stands for infinitely far: against it the comparison at the loop's end reduces to
    // denominator > 0, so the first valid hit is taken.
    float bestNumerator = 1.0f;
    float bestDenominator = 0.0f;
    for (uint32_t i = 0; i < triangleCount; ++i) {
        const CMatVector3 a = ReadVertex(base, stride, indices[3 * i]);
        const CMatVector3 b = ReadVertex(base, stride, indices[3 * i + 1]);
        const CMatVector3 c = ReadVertex(base, stride, indices[3 * i + 2]);
        // A negative product puts a vertex behind the plane through the origin square to the ray.
        // With three such vertices no point of the triangle can have t >= 0.
        if (d.Dot(Difference(a, o)) < 0.0f && d.Dot(Difference(b, o)) < 0.0f && d.Dot(Difference(c, o)) < 0.0f)
            continue;
        // Every triangle not wholly behind the origin takes the face test:
        // a triangle merely ahead of the origin is no hit.
        const CMatVector3 e1 = Difference(b, a);
        const CMatVector3 e2 = Difference(c, a);
        const CMatVector3 w = Difference(o, a);
        // u, v and the numerator stay multiplied by det, so the edge tests need no division. With
        // a (0, 0, 1), b (1, 0, 1), c (0, 1, 1), origin (0.25, 0.25, 0) and direction (0, 0, 2),
        // det is -2, u and v come out as 0.5 (a quarter of 2) and the hit is 1 / 2.
        const CMatVector3 p = d.Cross(e2);
        const float det = e1.Dot(p);
        // det changes sign with the winding. Moving that sign into u, v and the numerator lets
        // both faces share the same range tests against |det|.
        const float u = TakeSign(w.Dot(p), det);
        // u alone past the edge decides most misses before v is worked out.
        if (u < 0.0f || u > MatAbs(det))
            continue;
        const CMatVector3 q = w.Cross(e1);
        const float v = TakeSign(d.Dot(q), det);
        if (v < 0.0f || u + v > MatAbs(det))
            continue;
        const float numerator = TakeSign(e2.Dot(q), det);
        const float denominator = MatAbs(det);
        if (numerator < 0.0f || numerator > denominator)
            continue;
        // Neither denominator is negative, so cross-multiplying keeps the order: 1 / 4 replaces 1
        // / 2 because 4 * 1 > 1 * 2. An edge-on triangle has det 0 and arrives here only with
        // numerator 0, where 0 > 0 fails. Equal fractions keep the earlier triangle.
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

SMatFractionHit& MatIntersectSegmentOrientedBox(SMatFractionHit& out, const CMatRay& segment,
                                                const CMatOrientedBox& box)
{
    SMatSegmentBoxHit hit;
    box.IntersectSegment(hit, segment);
    out.hit = hit.hit;
    out.numerator = hit.entryNumerator;
    out.denominator = hit.denominator;
    return out;
}

CMatVector3& MatIntersectThreePlanes(CMatVector3& out, const CMatPlane& a, const CMatPlane& b, const CMatPlane& c)
{
    const CMatVector3 bc = b.normal.Cross(c.normal);
    const CMatVector3 ca = c.normal.Cross(a.normal);
    const CMatVector3 ab = a.normal.Cross(b.normal);
    // The divisor is the triple product of the normals, 0 when they do not span space. Planes x =
    // 2, y = 3 and z = 4 with axis normals have d = -2, -3 and -4, a triple product of 1 and the
    // point (2, 3, 4).
    const float scale = 1.0f / a.normal.Dot(bc);
    return out.Set((-a.d * bc.x - b.d * ca.x - c.d * ab.x) * scale, (-a.d * bc.y - b.d * ca.y - c.d * ab.y) * scale,
                   (-a.d * bc.z - b.d * ca.z - c.d * ab.z) * scale);
}

SMatFractionHit& MatIntersectRaySphere(SMatFractionHit& out, const CMatRay& ray, const SMatSphere& sphere)
{
    const CMatVector3 d = Difference(ray.origin, sphere.center);
    const float dd = d.Dot(d);
    const float rr = sphere.radius * sphere.radius;
    // Inside is settled on squared lengths before any root is taken. Its 0 / 0 means a hit at the
    // start, so callers must not divide it.
    if (rr >= dd) {
        out.hit = true;
        out.numerator = 0.0f;
        out.denominator = 0.0f;
        return out;
    }
    const float a = ray.direction.Dot(ray.direction);
    const float b = 2.0f * d.Dot(ray.direction);
    // Solves a t^2 + b t + (dd - rr) = 0. From (-3, 0, 0) along (1, 0, 0) to a unit sphere at
    // zero, b is -6 and disc is 36 - 32 = 4, so the fraction is (6 - 2) / 2 = 2 and the point is x
    // = -1.
    const float disc = b * b - 4.0f * a * (dd - rr);
    if (disc < 0.0f) {
        out.hit = false;
        out.numerator = 0.0f;
        out.denominator = 0.0f;
        return out;
    }
    out.hit = true;
    out.numerator = -b - std::sqrt(disc);
    out.denominator = 2.0f * a;
    return out;
}

bool MatIntersectRayBox(SMatFractionHit& out, const CMatRay& ray, const CMatBox& box)
{
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    const float lo[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const float hi[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    out.numerator = 0.0f;
    out.denominator = 1.0f;
    const bool aboveMinimum = o[0] >= lo[0] && o[1] >= lo[1] && o[2] >= lo[2];
    const bool belowMaximum = o[0] < hi[0] && o[1] < hi[1] && o[2] < hi[2];
    // Lets a box without extent on two axes still contain points. In the box (0, 0, 0) to (2, 0,
    // 0), origin (1, 0, 0) fails belowMaximum because 0 < 0 is false, but passes the first line
    // here.
    const bool onMinimumEdge = (hi[0] > o[0] && o[1] == lo[1] && o[2] == lo[2]) ||
                               (o[0] == lo[0] && hi[1] > o[1] && o[2] == lo[2]) ||
                               (o[0] == lo[0] && o[1] == lo[1] && hi[2] > o[2]);
    if (aboveMinimum && (belowMaximum || onMinimumEdge)) {
        out.hit = true;
        return true;
    }
    bool hit = false;
    float best = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const float face = side == 0 ? lo[axis] : hi[axis];
            // Only a face the origin lies outside of, and the ray moves towards, can be an entry.
            // This also keeps a zero direction component out of the division.
            const bool tried = side == 0 ? (o[axis] < face && dir[axis] > 0.0f) : (o[axis] > face && dir[axis] < 0.0f);
            if (!tried)
                continue;
            const float t = (face - o[axis]) / dir[axis];
            if (!(t > 0.0f))
                continue;
            bool inside = true;
            for (int other = 0; other < 3; ++other) {
                // The face's own axis is left out: the point lies on that face by construction,
                // and rounding or the open upper bound could reject it.
                if (other == axis)
                    continue;
                const float p = o[other] + t * dir[other];
                inside = inside && p >= lo[other] && p < hi[other];
            }
            if (inside && (!hit || t < best)) {
                hit = true;
                best = t;
            }
        }
    }
    out.hit = hit;
    out.numerator = hit ? best : 0.0f;
    return hit;
}

SMatFractionHit& MatIntersectRayMesh(SMatFractionHit& out, const CMatRay& ray, const SMatCollisionMesh& mesh)
{
    float bestNumerator = 1.0f;
    float bestDenominator = 0.0f;
    // Missing arrays count as no triangles, and one or two indices left over after the last full
    // triple are ignored.
    const uint32_t triangles = mesh.indices && mesh.vertices ? mesh.indexCount / 3 : 0;
    for (uint32_t i = 0; i < triangles; ++i) {
        const uint16_t* t = mesh.indices + 3 * i;
        // The check has to come before the call, since the triangle loop reads vertices without
        // knowing how many there are.
        if (t[0] >= mesh.vertexCount || t[1] >= mesh.vertexCount || t[2] >= mesh.vertexCount)
            continue;
        SMatFractionHit one;
        MatIntersectRayTriangles(one, ray, mesh.vertices, t, 1, 16);
        // Same cross-multiplied comparison as in the triangle loop. one.hit guarantees a positive
        // denominator.
        if (one.hit && bestNumerator * one.denominator > one.numerator * bestDenominator) {
            bestNumerator = one.numerator;
            bestDenominator = one.denominator;
        }
    }
    out.hit = bestDenominator > 0.0f;
    out.numerator = bestNumerator;
    out.denominator = bestDenominator;
    return out;
}

SMatFractionHit& MatIntersectRayTrianglesPacked(SMatFractionHit& out, const CMatRay& ray, const void* vertices,
                                                const uint16_t* indices, uint32_t triangleCount)
{
    return MatIntersectRayTriangles(out, ray, vertices, indices, triangleCount, 12);
}

SMatFractionHit& MatIntersectRayTrianglesPadded(SMatFractionHit& out, const CMatRay& ray, const void* vertices,
                                                const uint16_t* indices, uint32_t triangleCount)
{
    return MatIntersectRayTriangles(out, ray, vertices, indices, triangleCount, 16);
}

SMatFractionHit& MatIntersectRayTriangle(SMatFractionHit& out, const CMatRay& ray, const CMatVector3& a,
                                         const CMatVector3& b, const CMatVector3& c)
{
    CMatPlane plane;
    plane.SetFromPoints(a, b, c);
    const SMatLineHit r = MatIntersectLinePlane(ray, plane);
    // A parallel ray makes this 0 / 0. The NaN runs on through p, s and r2, where the comparisons
    // fail and give the miss, so this relies on IEEE NaN rules.
    const float t = r.numerator / r.denominator;
    const CMatVector3 p(ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y,
                        ray.origin.z + t * ray.direction.z);
    out.numerator = t;
    out.denominator = 1.0f;
    const CMatVector3& n = plane.normal;
    // Drops the axis where the normal is largest, so the triangle's projection keeps the most area
    // and the divisors below stay away from 0.
    int k;
    if (std::fabs(n.x) > std::fabs(n.y))
        k = std::fabs(n.x) > std::fabs(n.z) ? 0 : 2;
    else
        k = std::fabs(n.y) > std::fabs(n.z) ? 1 : 2;
    auto u = [k](const CMatVector3& v) { return k == 0 ? v.y : v.x; };
    auto w = [k](const CMatVector3& v) { return k == 2 ? v.y : v.z; };
    const CMatVector3 e1 = Difference(b, a);
    const CMatVector3 e2 = Difference(c, a);
    const CMatVector3 q = Difference(p, a);
    // Solves q = s * e1 + r2 * e2 in the two kept axes. With a at zero, e1 (1, 0, 0), e2 (0, 1, 0)
    // and p (0.25, 0.5, 0), s is 0.25 and r2 is 0.5. Their sum 0.75 is at most 1, so p is inside.
    const float s = (w(q) * u(e2) - u(q) * w(e2)) / (w(e1) * u(e2) - u(e1) * w(e2));
    const float r2 = (w(q) * u(e1) - u(q) * w(e1)) / (u(e1) * w(e2) - w(e1) * u(e2));
    out.hit = s >= 0.0f && r2 >= 0.0f && s + r2 <= 1.0f;
    return out;
}

// Relies on GetCorners numbering one face 0 to 3 around its rim and the opposite face 4 to 7, with
// corner i + 4 across from corner i. Another corner order would turn some pairs into diagonals.
const int kMatBoxEdges[12][2] = {{0, 1}, {0, 3}, {0, 4}, {1, 2}, {1, 5}, {2, 3},
                                 {2, 6}, {3, 7}, {4, 5}, {4, 7}, {5, 6}, {6, 7}};

float CMatBox::DistanceToPoint(const CMatVector3& point) const
{
    const CMatVector3 centre = GetCenter();
    float d[3] = {point.x - centre.x, point.y - centre.y, point.z - centre.z};
    const float extents[3] = {(maximum.x - minimum.x) * 0.5f, (maximum.y - minimum.y) * 0.5f,
                              (maximum.z - minimum.z) * 0.5f};
    for (int i = 0; i < 3; ++i) {
        const float e = extents[i];
        const float w = d[i];
        // Pulls the offset from the centre back by the half-extent, leaving only the part outside
        // the box. With half-extent 1, offsets 3, -3 and 0.5 become 2, -2 and 0, so a point inside
        // has distance 0.
        if (w <= -e)
            d[i] = w + e;
        else if (w < e)
            d[i] = 0.0f;
        else
            d[i] = w - e;
    }
    return CMatVector3(d[0], d[1], d[2]).Length();
}

// Cuts each edge with the plane and returns how many distinct points were written. They come in
// edge-table order, not in order around the cut's outline.
uint32_t CMatBox::IntersectPlane(const CMatPlane& plane, CMatVector3 out[6]) const
{
    CMatVector3 corners[8];
    GetCorners(corners);
    uint32_t count = 0;
    for (const auto& edge : kMatBoxEdges) {
        // out holds six points, so the loop stops before a seventh could be written.
        if (count >= 6)
            break;
        const CMatVector3& a = corners[edge[0]];
        const CMatVector3& b = corners[edge[1]];
        const CMatVector3 edgeVector(b.x - a.x, b.y - a.y, b.z - a.z);
        const float length = edgeVector.Length();
        const CMatVector3 direction = edgeVector.GetNormalized();
        const SMatLineHit hit = MatIntersectLinePlane(CMatRay(a, direction), plane);
        // Skips edges lying in or nearly along the plane. Their end points are still found by the
        // edges that cross it there.
        if (!(std::fabs(hit.denominator) > 1.0e-5f))
            continue;
        const float t = hit.numerator / hit.denominator;
        // direction has unit length, so t is a distance along the edge and compares with length.
        // The small margins keep cuts that rounding pushes just past a corner.
        if (!(t >= -1.0e-7f && t < length + 1.0e-5f))
            continue;
        const CMatVector3 p(a.x + direction.x * t, a.y + direction.y * t, a.z + direction.z * t);
        bool seen = false;
        for (uint32_t i = 0; i < count && !seen; ++i) {
            const CMatVector3 delta(out[i].x - p.x, out[i].y - p.y, out[i].z - p.z);
            // A plane through a corner meets three edges at that one point. The limit is on the
            // squared distance, so points closer than about 0.0003 merge.
            seen = delta.Dot(delta) < 1.0e-7f;
        }
        if (!seen)
            out[count++] = p;
    }
    return count;
}
