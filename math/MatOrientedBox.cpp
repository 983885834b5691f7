/*
 * Places a box in space through a transform, then derives its face planes and tests segments
 * against it. SetFromBox fills the half-axes and centre that the other two methods read. The
 * segment test needs mutually perpendicular half-axes, so the transform's rows must be
 * perpendicular too.
 */
#include "math/MatOrientedBox.h"

#include <cmath>

#include "math/MatIntersect.h"

CMatOrientedBox& CMatOrientedBox::SetFromBox(const CMatBox& box, const CMatMatrix43& m)
{
    const CMatVector3 size = box.GetSize();
    m.row0.Scale(size.x * 0.5f, axes[0]);
    m.row1.Scale(size.y * 0.5f, axes[1]);
    m.row2.Scale(size.z * 0.5f, axes[2]);
    center = m.TransformPoint(box.GetCenter());
    return *this;
}

void CMatOrientedBox::GetPlanes(std::vector<SMatPlaneEntry>& out) const
{
    // The corners in the order of CMatBox::GetCorners.
    static const float kSigns[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
                                       {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1}};
    // Three corners per face, ordered so that (c1 - c0) x (c2 - c0) points inwards.
    static const int kFaces[6][3] = {{0, 1, 4}, {3, 7, 2}, {0, 4, 3}, {1, 2, 5}, {0, 3, 1}, {4, 5, 7}};
    CMatVector3 corners[8];
    for (int i = 0; i < 8; ++i)
        corners[i] = TransformPoint(CMatVector3(kSigns[i][0], kSigns[i][1], kSigns[i][2]));
    out.resize(6);
    // Face 0 takes corners 0, 1 and 4: in box units the edges are (0, 2, 0) and (0, 0, 2), and
    // their cross product (4, 0, 0) points inwards from the -axis0 side.
    for (int i = 0; i < 6; ++i)
        out[i].SetFromPoints(corners[kFaces[i][0]], corners[kFaces[i][1]], corners[kFaces[i][2]]);
}

void CMatOrientedBox::IntersectSegment(SMatSegmentBoxHit& out, const CMatRay& segment) const
{
    const CMatVector3 h(segment.direction.x * 0.5f, segment.direction.y * 0.5f, segment.direction.z * 0.5f);
    const CMatVector3 m(segment.origin.x + h.x, segment.origin.y + h.y, segment.origin.z + h.z);
    const CMatVector3 dist(center.x - m.x, center.y - m.y, center.z - m.z);
    out.hit = false;

    const float d = h.Dot(dist);
    const float e = h.Dot(h);
    const float r = std::fabs(h.Dot(axes[0])) + std::fabs(h.Dot(axes[1])) + std::fabs(h.Dot(axes[2]));
    if (std::fabs(d) > e + r)
        return;
    // Measured along h from the origin, the box spans d + e - r to d + e + r and the segment 2e,
    // hence the half. With e = 4, d = 2, r = 2 the fractions are 2/4 and 4/4.
    out.entryNumerator = (d + e - r) * 0.5f;
    out.exitNumerator = (d + e + r) * 0.5f;
    out.denominator = e;

    for (const CMatVector3& a : axes) {
        if (std::fabs(a.Dot(dist)) > std::fabs(a.Dot(a)) + std::fabs(a.Dot(h)))
            return;
    }
    static const int kFirst[3] = {1, 2, 0};
    static const int kSecond[3] = {2, 0, 1};
    for (int j = 0; j < 3; ++j) {
        // c is perpendicular to h and axes[j], so only the other two half-axes have any reach
        // along it. If h is parallel to axes[j], c is 0 and rejects nothing.
        const CMatVector3 c = h.Cross(axes[j]);
        if (std::fabs(c.Dot(dist)) > std::fabs(c.Dot(axes[kFirst[j]])) + std::fabs(c.Dot(axes[kSecond[j]])))
            return;
    }
    out.hit = true;
}
