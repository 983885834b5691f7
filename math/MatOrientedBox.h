// A box in any orientation: three half-extent axis vectors (each the half
// size along one of the box's axes times that axis's direction) and a centre.
#pragma once

#include "math/MatVolume.h"

class CMatRay;

// A segment against an oriented box: the box's extent along the segment as
// entry and exit fractions over one denominator (0 for a segment of length 0).
struct SMatSegmentBoxHit {
    bool hit = false;
    float entryNumerator = 0.0f;
    float exitNumerator = 0.0f;
    float denominator = 0.0f;
};

class CMatOrientedBox {
public:
    CMatOrientedBox() = default;

    // Half-axis i = row i of m times half the box's extent along axis i;
    // centre = the box centre moved by m.
    CMatOrientedBox& SetFromBox(const CMatBox& box, const CMatMatrix43& m);

    // centre + p.x axis0 + p.y axis1 + p.z axis2: the points (+-1, +-1, +-1)
    // are the corners.
    CMatVector3 TransformPoint(const CMatVector3& p) const
    {
        return CMatVector3(center.x + p.x * axes[0].x + p.y * axes[1].x + p.z * axes[2].x,
                           center.y + p.x * axes[0].y + p.y * axes[1].y + p.z * axes[2].y,
                           center.z + p.x * axes[0].z + p.y * axes[1].z + p.z * axes[2].z);
    }

    // The six face planes, facing inwards for a box whose axes are not
    // mirrored, in the order: -axis0, +axis0, -axis1, +axis1, -axis2, +axis2
    // faces. The list is resized to six.
    void GetPlanes(std::vector<SMatPlaneEntry>& out) const;

    // Separating-axis test of the segment origin .. origin + direction. The
    // entry and exit fractions stay stored when a later axis rejects the box.
    void IntersectSegment(SMatSegmentBoxHit& out, const CMatRay& segment) const;

    CMatVector3 axes[3];
    CMatVector3 center;
};
