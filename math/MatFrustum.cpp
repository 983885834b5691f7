/*
 * Turns a view-projection matrix into corners, an eye point, axes and six inward-facing planes,
 * then tests boxes and spheres against those planes. The matrix is the single source: whatever
 * changes it must run Derive afterwards, as SetFromMatrix and ScaleDepthColumn do, or the tests
 * keep using the old planes. Points are row vectors and clip depth runs from 0 to 1. Planes are
 * stored twice, one by one and as lanes for testing four at once, and both copies must agree.
 */
#include "math/MatFrustum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The row vector (x, y, z, w) times m.
CMatVector4 Transform(const CMatMatrix44& m, float x, float y, float z, float w)
{
    CMatVector4 out;
    out.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + w * m.m[3][0];
    out.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + w * m.m[3][1];
    out.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + w * m.m[3][2];
    out.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + w * m.m[3][3];
    return out;
}

CMatVector3 Unproject(const CMatMatrix44& inverse, float x, float y, float depth)
{
    return MatDivideByW(Transform(inverse, x, y, depth, 1.0f));
}

CMatVector3 Difference(const CMatVector3& to, const CMatVector3& from)
{
    return CMatVector3(to.x - from.x, to.y - from.y, to.z - from.z);
}

// Column j combined with column 3: c3 + sign * cj.
CMatPlane PlaneFromColumns(const CMatMatrix44& m, int column, float sign)
{
    // With row vectors, clip x is the point times column 0 and clip w the point times column 3.
    // Inside means -w <= x <= w, so c3 + c0 >= 0 is the left side and c3 - c0 >= 0 the right; y
    // works alike with column 1.
    return MatNormalizePlane(m.m[0][3] + sign * m.m[0][column], m.m[1][3] + sign * m.m[1][column],
                             m.m[2][3] + sign * m.m[2][column], m.m[3][3] + sign * m.m[3][column]);
}

}  // namespace

CMatFrustum::CMatFrustum()
{
    SetFromMatrix(CMatMatrix44::Identity);
}

CMatFrustum::CMatFrustum(const CMatMatrix44& viewProjection)
{
    SetFromMatrix(viewProjection);
}

void CMatFrustum::SetFromMatrix(const CMatMatrix44& matrix)
{
    viewProjection = matrix;
    Derive();
}

void CMatFrustum::Derive()
{
    CMatMatrix44 inverse;
    viewProjection.Invert(inverse);

    // Near corners come first, and corner i + 4 is the far end of corner i's edge.
    static const float kClipCorners[8][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0},
                                             {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}};
    for (int i = 0; i < 8; ++i)
        corners[i] = Unproject(inverse, kClipCorners[i][0], kClipCorners[i][1], kClipCorners[i][2]);

    const CMatVector3 nearCenter = Unproject(inverse, 0, 0, 0);
    const CMatVector3 farCenter = Unproject(inverse, 0, 0, 1);
    // This element is how much the unprojected w varies with depth. It is zero for a parallel
    // projection, where the eye formula below would divide by zero.
    if (MatAbs(inverse.m[2][3]) < 1e-6f) {
        // Parallel projection: no eye.
        referencePoint.Set((nearCenter.x + farCenter.x) * 0.5f, (nearCenter.y + farCenter.y) * 0.5f,
                           (nearCenter.z + farCenter.z) * 0.5f);
    } else {
        // The eye is the point whose clip x, y and w are all zero, so it is unprojected as a
        // direction along depth.
        referencePoint = MatDivideByW(Transform(inverse, 0, 0, -1, 0));
    }
    forward = Difference(farCenter, nearCenter).GetNormalized();
    up = Difference(Unproject(inverse, 0, 1, 0), nearCenter).GetNormalized();
    right = Difference(Unproject(inverse, 1, 0, 0), nearCenter).GetNormalized();
    depth = nearCenter.Distance(farCenter);
    // In a parallel projection this is half the depth; the identity matrix gives an eye at z 0.5,
    // depth 1 and near distance 0.5.
    nearDistance = referencePoint.Distance(nearCenter);

    const CMatMatrix44& m = viewProjection;
    // Depth starts at 0 rather than -w, so column 2 alone is the near plane.
    planes[PlaneNear] = MatNormalizePlane(m.m[0][2], m.m[1][2], m.m[2][2], m.m[3][2]);
    planes[PlaneFar] = PlaneFromColumns(m, 2, -1.0f);
    planes[PlaneRight] = PlaneFromColumns(m, 0, -1.0f);
    planes[PlaneLeft] = PlaneFromColumns(m, 0, 1.0f);
    planes[PlaneTop] = PlaneFromColumns(m, 1, -1.0f);
    planes[PlaneBottom] = PlaneFromColumns(m, 1, 1.0f);
    for (int i = 0; i < PlaneCount; ++i)
        octants[i] = MatGetOctant(planes[i].normal);
    for (int lane = 0; lane < 8; ++lane) {
        // Lanes past the last plane repeat it, so that a load of four never reads unset values and
        // the extra lanes cannot change a verdict.
        const int i = lane < PlaneCount ? lane : PlaneCount - 1;
        lanes.x[lane] = planes[i].normal.x;
        lanes.y[lane] = planes[i].normal.y;
        lanes.z[lane] = planes[i].normal.z;
        lanes.d[lane] = planes[i].d;
        lanes.maxX[lane] = (octants[i] & 4) ? ~0u : 0u;
        lanes.maxY[lane] = (octants[i] & 2) ? ~0u : 0u;
        lanes.maxZ[lane] = (octants[i] & 1) ? ~0u : 0u;
    }
}

void CMatFrustum::ScaleDepthColumn(float distance)
{
    float(&m)[4][4] = viewProjection.m;
    // Moves the far plane and keeps the near one, since scaling column 2 leaves its zero where it
    // was. When column 3 has a unit xyz part, f makes depth reach 1 at w = distance. With near 1
    // and far 2, column 2 holds 2 and -2; distance 4 gives k = 0.25, f = 1 / (2 - 0.5) = 2/3, and
    // the entries become 4/3 and -4/3. The distance must differ from m[3][3].
    const float k = 1.0f / (distance - m[3][3]);
    const float lengthU2 = m[0][3] * m[0][3] + m[1][3] * m[1][3] + m[2][3] * m[2][3];
    const float f = (lengthU2 + k * m[3][3]) / (m[0][2] * m[0][3] + m[1][2] * m[1][3] + m[2][2] * m[2][3] + m[3][2] * k);
    m[0][2] *= f;
    m[1][2] *= f;
    m[2][2] *= f;
    m[3][2] *= f;
    Derive();
}

int32_t CMatFrustum::ClassifyBox(const CMatBox& box) const
{
    int32_t result = MatInside;
    for (int i = 0; i < PlaneCount; ++i) {
        const int32_t classification = MatClassifyBoxByOctant(box, planes[i], octants[i]);
        if (classification == MatOutside)
            return MatOutside;
        // Only remembered, because a later plane may still reject the box.
        if (classification == MatIntersecting)
            result = MatIntersecting;
    }
    return result;
}

bool CMatFrustum::IntersectsBox(const CMatBox& box) const
{
    return IntersectsBoxInline(box);
}

int32_t CMatFrustum::ClassifySphere(const CMatSphere& sphere, int32_t* outsidePlane) const
{
#if defined(__SSE2__)
    const __m128 cx = _mm_set1_ps(sphere.center.x), cy = _mm_set1_ps(sphere.center.y);
    const __m128 cz = _mm_set1_ps(sphere.center.z);
    const __m128 radius = _mm_set1_ps(sphere.radius), negative = _mm_set1_ps(-sphere.radius);
    uint32_t outside = 0, near = 0;
    for (int lane = 0; lane < 8; lane += 4) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(lanes.x + lane), cx);
        const __m128 y = _mm_mul_ps(_mm_loadu_ps(lanes.y + lane), cy);
        const __m128 z = _mm_mul_ps(_mm_loadu_ps(lanes.z + lane), cz);
        const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), _mm_loadu_ps(lanes.d + lane));
        // Each pass yields four bits, shifted so that bit i belongs to plane i.
        outside |= uint32_t(_mm_movemask_ps(_mm_cmplt_ps(distance, negative))) << lane;
        near |= uint32_t(_mm_movemask_ps(_mm_cmple_ps(distance, radius))) << lane;
    }
    outside &= (1u << PlaneCount) - 1;
    if (outside) {
        // The first plane in order rejects it, as the scalar test would.
        if (outsidePlane)
            *outsidePlane = __builtin_ctz(outside);
        return MatOutside;
    }
    // Rejected spheres have already returned, so a set bit here means a plane within one radius.
    // With radius 2, distance -3 is outside, -2 to 2 intersecting and 5 inside. A sphere just
    // beyond an edge may still count as intersecting, as no single plane rejects it.
    return (near & ((1u << PlaneCount) - 1)) ? MatIntersecting : MatInside;
#else
    int32_t result = MatInside;
    for (int32_t i = 0; i < PlaneCount; ++i) {
        const float distance = planes[i].GetDistance(sphere.center);
        if (distance < -sphere.radius) {
            if (outsidePlane)
                *outsidePlane = i;
            return MatOutside;
        }
        if (distance <= sphere.radius)
            result = MatIntersecting;
    }
    return result;
#endif
}
