// Views the presentation tests cull against.
#pragma once

#include "math/MatFrustum.h"
#include "math/MatMatrix.h"

namespace gametest {

// A top-down view of the square of half size 1 / s around (x, z): its
// reference point, which stands for the eye, lies over that centre.
inline CMatFrustum TopDown(float x, float z, float s)
{
    CMatMatrix44 m = CMatMatrix44::Zero;
    m.m[0][0] = s;
    m.m[2][1] = s;
    m.m[1][2] = 0.001f;
    m.m[3][0] = -x * s;
    m.m[3][1] = -z * s;
    m.m[3][2] = 0.5f;
    m.m[3][3] = 1.0f;
    return CMatFrustum(m);
}

}  // namespace gametest
