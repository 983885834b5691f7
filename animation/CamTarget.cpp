/*
 * Keeps a camera on a sphere around a target point, as yaw, pitch and distance. LookAt derives
 * these from an eye position; the eye is not stored but worked out again for each camera matrix,
 * and the view matrix is that matrix inverted.
 */
#include "animation/CamTarget.h"

#include <cmath>

namespace {

float LerpDouble(float from, float to, float t)
{
    return float(double(from) + (double(to) - double(from)) * double(t));
}

}  // namespace

CCamTarget::CCamTarget(const CMatVector3& eye, const CMatVector3& lookTarget)
{
    // LookAt takes the target first, the reverse of this constructor's order.
    LookAt(lookTarget, eye);
}

void CCamTarget::LookAt(const CMatVector3& lookTarget, const CMatVector3& eye)
{
    target = lookTarget;
    const CMatVector3 d(eye.x - lookTarget.x, eye.y - lookTarget.y, eye.z - lookTarget.z);
    // Squared in double, since an offset of 1e20 would overflow a float when squared.
    const double squared = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
    const float length = float(std::sqrt(squared));
    distance = length;
    yaw = MatAtan2(d.z, d.x);
    // An eye on the target has no direction: level rather than 0 / 0; the
    // sine is kept inside [-1, 1] against rounding.
    pitch = length > 0.0f ? MatAsin(MatClamp(d.y / length, -1.0f, 1.0f)) : 0.0f;
    // Raised only after pitch has used the true length. An eye 1 away with a minimum of 2 keeps
    // its direction and moves out to 2.
    distance = MatMax(distance, minDistance);
}

void CCamTarget::GetEyePosition(CMatVector3& out) const
{
    const CMatVector3 direction = MatVector3FromYawPitch(yaw, pitch);
    out.Set(target.x + distance * direction.x, target.y + distance * direction.y, target.z + distance * direction.z);
}

void CCamTarget::GetCameraMatrix(CMatMatrix43& out) const
{
    CMatVector3 eye;
    GetEyePosition(eye);
    MatMatrix43SetLookAt(out, eye, target, CMatVector3::UnitY);
}

void CCamTarget::GetViewMatrix(CMatMatrix44& out) const
{
    CMatMatrix43 camera;
    GetCameraMatrix(camera);
    CMatMatrix43 inverse;
    // This shortcut relies on the camera's axes being perpendicular and of unit length.
    MatMatrix43InvertOrthogonal(camera, inverse);
    MatMatrix43ToMatrix44(inverse, out);
}

void CCamTarget::AssignParameters(const CCamTarget& other)
{
    fieldOfView = other.fieldOfView;
    target = other.target;
    yaw = other.yaw;
    pitch = other.pitch;
    distance = other.distance;
    minDistance = other.minDistance;
    pitchLimit = other.pitchLimit;
}

void CCamTarget::SetDistance(float newDistance)
{
    distance = minDistance > newDistance ? minDistance : newDistance;
}

void CCamTarget::Interpolate(const CCamTarget& other, float t)
{
    MatVector3Lerp(target, target, other.target, t);
    yaw = MatInterpolateAngle(other.yaw, yaw, t);
    pitch = LerpDouble(pitch, other.pitch, t);
    // The blend starts from this camera's current values, so repeated calls keep closing in: 10
    // towards 20 at t = 0.5 gives 15, then 17.5.
    distance = LerpDouble(distance, other.distance, t);
    minDistance = LerpDouble(minDistance, other.minDistance, t);
    pitchLimit = LerpDouble(pitchLimit, other.pitchLimit, t);
    fieldOfView = LerpDouble(fieldOfView, other.fieldOfView, t);
}
