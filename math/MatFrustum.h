// The view frustum of a view-projection matrix (left-handed, depth 0 to 1):
// its six inward-facing planes with their octant codes, its eight corners
// and a reference frame, for culling boxes and spheres.
#pragma once

#include "math/MatVolume.h"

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

    // MatClassifyBoxByOctant over the six planes.
    int32_t ClassifyBox(const CMatBox& box) const;
    // False as soon as one plane has the box's positive corner behind it.
    bool IntersectsBox(const CMatBox& box) const;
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
