#include "animation/CamTarget.h"

namespace {

float LerpDouble(float from, float to, float t)
{
    return float(double(from) + (double(to) - double(from)) * double(t));
}

}  // namespace

void CCamTarget::SetDistance(float newDistance)
{
    distance = minDistance > newDistance ? minDistance : newDistance;
}

void CCamTarget::Interpolate(const CCamTarget& other, float t)
{
    MatVector3Lerp(target, target, other.target, t);
    yaw = MatInterpolateAngle(other.yaw, yaw, t);
    pitch = LerpDouble(pitch, other.pitch, t);
    distance = LerpDouble(distance, other.distance, t);
    minDistance = LerpDouble(minDistance, other.minDistance, t);
    pitchLimit = LerpDouble(pitchLimit, other.pitchLimit, t);
    fieldOfView = LerpDouble(fieldOfView, other.fieldOfView, t);
}
