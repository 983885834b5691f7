// Constants the start-up fills before the entry runs whose owners have no
// home of their own yet. The tactical rules read both; the body-point table
// and the math constants stay with their owners.
#pragma once

#include "math/MatVector.h"

namespace Client {

// Filled as 2 x (pi/180) plus the degree constant, which the start-up fills
// only later and so still adds 0: the step is 2 degrees.
inline constexpr float kThrowAngleStep = 2.0f * (3.14159265358979f / 180.0f) + 0.0f;

// Filled from two records that are still zero when it is filled.
struct SEarlyVectorPair {
    CMatVector3 first;
    CMatVector3 second;
};
inline constexpr SEarlyVectorPair kEarlyTacticalVectors{CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(0.0f, 0.0f, 0.0f)};

}  // namespace Client
