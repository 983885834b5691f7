// Box questions the visual world and the mouse control ask: the screen
// rectangle a box covers, the distance from a point to a box, and the
// polygon where a plane cuts a box.
#pragma once

#include <cstdint>

#include "math/MatIntersect.h"
#include "math/MatMatrix.h"
#include "math/MatRect.h"
#include "math/MatVolume.h"

// The bounding rectangle of the box's corners after the matrix (row
// vectors) and the division of x and y by w; ordered.
CMatRect DspProjectBoxToScreenRect(const CMatBox& box, const CMatMatrix44& matrix);
// 0 inside the box.
float DspBoxPointDistance(const CMatBox& box, const CMatVector3& point);
// The points (at most 6, none twice) where the box's edges cross the plane.
uint32_t DspBoxPlaneSection(const CMatBox& box, const CMatPlane& plane, CMatVector3 out[6]);
// Left <= right and top <= bottom.
void DspOrderRect(CMatRect& rect);
// The line parameter of a line-plane hit.
float DspLinePlaneHit(const SMatLineHit& hit);
