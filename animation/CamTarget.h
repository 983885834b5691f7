// The orbiting camera: it looks at a target point from the direction of a
// yaw and a pitch, from a distance; the eye lies on a sphere around the
// target and is always derived, never stored. The nine parameters are a
// plain record that cameras copy, blend toward each other and clamp.
#pragma once

#include "animation/CamBase.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

class CCamTarget : public CCamBase {
public:
    CCamTarget() = default;
    // The defaults, then LookAt.
    CCamTarget(const CMatVector3& eye, const CMatVector3& lookTarget);
    CCamTarget(const CCamTarget&) = default;
    CCamTarget& operator=(const CCamTarget&) = default;

    // The target, and yaw, pitch and distance of the eye around it; an eye
    // nearer than the minimum distance is pushed out to it.
    void LookAt(const CMatVector3& lookTarget, const CMatVector3& eye);
    void GetEyePosition(CMatVector3& out) const;
    // Looks from the eye toward the target with up (0, 1, 0).
    void GetCameraMatrix(CMatMatrix43& out) const override;
    // The inverse of the camera matrix, fourth column (0, 0, 0, 1).
    void GetViewMatrix(CMatMatrix44& out) const override;

    // Copies the nine parameters from another camera.
    void AssignParameters(const CCamTarget& other);
    // The distance, raised to the minimum distance when below it.
    void SetDistance(float newDistance);
    // Moves this state toward the other by the fraction t: the target point
    // linearly, the yaw the shorter way round (wrapped into [-pi, pi)), the
    // other parameters linearly in double precision. Neither the minimum
    // distance nor the pitch limit is applied.
    void Interpolate(const CCamTarget& other, float t);

    CMatVector3 target;
    float yaw = 0.0f;    // radians, heading of the viewing direction
    float pitch = 0.0f;  // radians, above the horizontal plane
    float distance = 1.0f;
    float minDistance = 0.001f;
    float pitchLimit = 0.95f * MatHalfPi;
};
