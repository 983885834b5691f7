// The orbiting camera's state: it looks at a target point from the direction
// of a yaw and a pitch, from a distance. The nine parameters are a plain
// record that cameras copy, blend toward each other and clamp.
#pragma once

#include "math/MatVector.h"

class CCamTarget {
public:
    CCamTarget() = default;

    // The distance, raised to the minimum distance when below it.
    void SetDistance(float newDistance);
    // Moves this state toward the other by the fraction t: the target point
    // linearly, the yaw the shorter way round (wrapped into [-pi, pi)), the
    // other parameters linearly in double precision. Neither the minimum
    // distance nor the pitch limit is applied.
    void Interpolate(const CCamTarget& other, float t);

    float fieldOfView = 1.2f * MatHalfPi;  // radians
    CMatVector3 target;
    float yaw = 0.0f;    // radians, heading of the viewing direction
    float pitch = 0.0f;  // radians, above the horizontal plane
    float distance = 1.0f;
    float minDistance = 0.001f;
    float pitchLimit = 0.95f * MatHalfPi;
};
