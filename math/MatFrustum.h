// The view frustum of a view-projection matrix (left-handed, depth 0 to 1):
// its six inward-facing planes with their octant codes, its eight corners
// and a reference frame, for culling boxes and spheres.
#pragma once

#include "math/MatVolume.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A frustum's planes across eight lanes for the box and sphere tests (lanes 6
// and 7 repeat plane 5): normal components, distances, and per axis all ones
// where the positive corner takes the box's maximum.
struct SMatPlaneLanes {
    alignas(32) float x[8];
    alignas(32) float y[8];
    alignas(32) float z[8];
    alignas(32) float d[8];
    alignas(32) uint32_t maxX[8];
    alignas(32) uint32_t maxY[8];
    alignas(32) uint32_t maxZ[8];
};

class CMatFrustum {
public:
    enum : int32_t {
        PlaneNear = 0,
        PlaneFar,
        PlaneRight,
        PlaneLeft,
        PlaneTop,
        PlaneBottom,
        PlaneCount,
    };

    // From the identity matrix.
    CMatFrustum();
    explicit CMatFrustum(const CMatMatrix44& viewProjection);

    void SetFromMatrix(const CMatMatrix44& viewProjection);
    CMatFrustum& Assign(const CMatFrustum& other)
    {
        *this = other;
        return *this;
    }
    CMatFrustum& CopyFrom(const CMatFrustum& other) { return Assign(other); }

    // Moves the far plane to the distance from the eye (for a projection
    // whose m33 is 0) by scaling the depth column, then derives everything again.
    void ScaleDepthColumn(float distance);
    // The far plane at the distance from the reference point, the near plane
    // kept, for any turned or moved camera of a rigid view.
    void SetFarDistance(float distance) { ScaleDepthColumn(distance); }

    // MatClassifyBoxByOctant over the six planes.
    int32_t ClassifyBox(const CMatBox& box) const;
    // False as soon as one plane has the box's positive corner behind it.
    bool IntersectsBox(const CMatBox& box) const;
    // The same test written into the caller, for loops that test many boxes
    // one at a time.
    inline bool IntersectsBoxInline(const CMatBox& box) const;
    // Whether one of the first Planes planes (4: near, far, right, left; 8:
    // every plane) has the whole box behind it, each distance taken as the
    // scalar test takes it: a box that fails here fails IntersectsBox too.
    template <int Planes>
    inline bool BoxBehindPlanesInline(const CMatBox& box) const;
    // 2 as soon as a distance is below -radius (the plane's index goes to
    // outsidePlane when given); else 1 when any distance is at most the radius; else 0.
    int32_t ClassifySphere(const CMatSphere& sphere, int32_t* outsidePlane = nullptr) const;

    const CMatMatrix44& GetViewProjection() const { return viewProjection; }
    const CMatPlane& GetPlane(int32_t index) const { return planes[index]; }
    uint32_t GetOctant(int32_t index) const { return octants[index]; }
    const SMatPlaneLanes& GetPlaneLanes() const { return lanes; }
    // Near rectangle (-1,-1), (-1,1), (1,1), (1,-1) in clip x and y, then the
    // far rectangle in the same order: corner i pairs with corner i + 4.
    const CMatVector3* GetCorners() const { return corners; }
    // The eye, or for a parallel projection the middle between the near and
    // far plane centres.
    const CMatVector3& GetReferencePoint() const { return referencePoint; }
    const CMatVector3& GetForward() const { return forward; }
    const CMatVector3& GetUp() const { return up; }
    const CMatVector3& GetRight() const { return right; }
    // Near-plane centre to far-plane centre.
    float GetDepth() const { return depth; }
    // Reference point to near-plane centre.
    float GetNearDistance() const { return nearDistance; }

private:
    void Derive();

    CMatMatrix44 viewProjection;
    float depth;
    float nearDistance;
    CMatVector3 referencePoint;
    CMatVector3 forward;
    CMatVector3 up;
    CMatVector3 right;
    CMatPlane planes[PlaneCount];
    CMatVector3 corners[8];
    uint32_t octants[PlaneCount];
    SMatPlaneLanes lanes;
};

template <int Planes>
bool CMatFrustum::BoxBehindPlanesInline(const CMatBox& box) const
{
    static_assert(Planes == 4 || Planes == 8, "planes go in lanes of four");
#if defined(__SSE2__)
    // Four planes at a time, each distance summed in the scalar test's
    // order, so both give the same answer to the last bit. A corner is
    // min ^ ((min ^ max) & mask): the same bits as an and-or pick, in
    // fewer steps.
    const __m128 minX = _mm_set1_ps(box.minimum.x), minY = _mm_set1_ps(box.minimum.y);
    const __m128 minZ = _mm_set1_ps(box.minimum.z);
    const __m128 spanX = _mm_xor_ps(minX, _mm_set1_ps(box.maximum.x));
    const __m128 spanY = _mm_xor_ps(minY, _mm_set1_ps(box.maximum.y));
    const __m128 spanZ = _mm_xor_ps(minZ, _mm_set1_ps(box.maximum.z));
    auto corner = [](const uint32_t* takeMax, __m128 minimum, __m128 span) {
        return _mm_xor_ps(minimum, _mm_and_ps(span, _mm_loadu_ps(reinterpret_cast<const float*>(takeMax))));
    };
    __m128 behind = _mm_setzero_ps();
    for (int lane = 0; lane < Planes; lane += 4) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(lanes.x + lane), corner(lanes.maxX + lane, minX, spanX));
        const __m128 y = _mm_mul_ps(_mm_loadu_ps(lanes.y + lane), corner(lanes.maxY + lane, minY, spanY));
        const __m128 z = _mm_mul_ps(_mm_loadu_ps(lanes.z + lane), corner(lanes.maxZ + lane, minZ, spanZ));
        const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(x, y), z), _mm_loadu_ps(lanes.d + lane));
        behind = _mm_or_ps(behind, _mm_cmplt_ps(distance, _mm_setzero_ps()));
    }
    return _mm_movemask_ps(behind) != 0;
#else
    for (int i = 0; i < (Planes < PlaneCount ? Planes : PlaneCount); ++i) {
        if (MatTestBoxByOctant(box, planes[i], octants[i]) == MatOutside)
            return true;
    }
    return false;
#endif
}

bool CMatFrustum::IntersectsBoxInline(const CMatBox& box) const
{
    return !BoxBehindPlanesInline<8>(box);
}
