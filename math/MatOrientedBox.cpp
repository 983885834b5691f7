#include "math/MatOrientedBox.h"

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
    for (int i = 0; i < 6; ++i)
        out[i].SetFromPoints(corners[kFaces[i][0]], corners[kFaces[i][1]], corners[kFaces[i][2]]);
}
