// Throw arcs of grenades under the rules' gravity (92 units/s^2): the launch
// velocity for an angle, the arc as points 0.1 s apart, the target a throw
// of limited speed can reach, whether an arc is clear, and the first clear
// launch angle. Also the floor height under a point.
#pragma once

#include "math/MatVector.h"

#include <vector>

namespace Logic::Kv {

struct SPlayerState;

constexpr float kThrowGravity = 92.0f;

// Filled at start as 2 x (pi/180) plus the degree constant, which is filled
// only later and so still adds 0: the step is 2 degrees.
inline constexpr float kThrowAngleStep = 2.0f * (3.14159265358979f / 180.0f) + 0.0f;

// Filled at start from two records that are still zero then.
struct SThrowVectorPair {
    CMatVector3 first;
    CMatVector3 second;
};
inline constexpr SThrowVectorPair kThrowStartVectors{CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(0.0f, 0.0f, 0.0f)};

// The speed is the largest float when no throw at that angle reaches the
// target (the arc would have to rise above the launch angle); callers that
// would launch it ask IsThrowReachable first.
CMatVector3 ComputeThrowVelocity(const CMatVector3& start, const CMatVector3& target, float angle);
// Whether some finite speed at the angle reaches the target.
bool IsThrowReachable(const CMatVector3& start, const CMatVector3& target, float angle);
// The points at t = 0, 0.1, ... below the flight time, then the target; an
// arc without horizontal speed, or longer than 100 s, is only its ends.
void BuildThrowTrajectory(std::vector<CMatVector3>& points, const CMatVector3& start, const CMatVector3& target,
                          float angle);
// True when the throw at the angle is within the speed; otherwise the angle
// becomes pi/4 and, when even that is too fast, the target is pulled in to
// where a pi/4 throw at the maximum lands.
bool ClampThrowTarget(CMatVector3& target, float maxSpeed, const CMatVector3& start, float& angle);
// No segment hits anything more than 1.0 from the arc's end.
bool IsThrowTrajectoryClear(const std::vector<CMatVector3>& points);
// The height of what lies from 5 above to 20 below the point, or its own.
float GetFloorHeight(const CMatVector3& point);
// The first launch angle whose three arcs (the release point and 1.25 above
// and below) are clear: 45 degrees down to 1, then 49 up to 77; else pi/4.
float FindThrowAngle(const SPlayerState& thrower, const CMatVector3& target);

}  // namespace Logic::Kv
