#include <algorithm>

#include "platform/physx/NxBulletImpl.h"
#include "platform/physx/NxController.h"
#include "platform/physx/NxPhysics.h"

void NxMat33::id()
{
    zero();
    m[0][0] = m[1][1] = m[2][2] = 1;
}

void NxMat33::zero()
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            m[r][c] = 0;
        }
    }
}

bool NxMat33::isIdentity() const
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (m[r][c] != (r == c ? 1.0f : 0.0f)) {
                return false;
            }
        }
    }
    return true;
}

bool NxMat33::isFinite() const
{
    return getRow(0).isFinite() && getRow(1).isFinite() && getRow(2).isFinite();
}

NxVec3 NxMat33::operator*(const NxVec3& v) const
{
    return NxVec3(getRow(0).dot(v), getRow(1).dot(v), getRow(2).dot(v));
}

NxMat33 NxMat33::operator*(const NxMat33& other) const
{
    NxMat33 result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            result.m[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
        }
    }
    return result;
}

NxVec3 NxMat33::multiplyByTranspose(const NxVec3& v) const
{
    return NxVec3(getColumn(0).dot(v), getColumn(1).dot(v), getColumn(2).dot(v));
}

NxMat33 NxMat33::getTransposed() const
{
    NxMat33 result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            result.m[r][c] = m[c][r];
        }
    }
    return result;
}

NxReal NxMat33::determinant() const
{
    return getRow(0).dot(getRow(1).cross(getRow(2)));
}

bool NxMat33::getInverse(NxMat33& inverse) const
{
    const NxReal det = determinant();
    if (det == 0 || !std::isfinite(det)) {
        return false;
    }
    const NxReal s = 1.0f / det;
    // Columns of the inverse are the cross products of the rows.
    inverse.setColumn(0, getRow(1).cross(getRow(2)) * s);
    inverse.setColumn(1, getRow(2).cross(getRow(0)) * s);
    inverse.setColumn(2, getRow(0).cross(getRow(1)) * s);
    return true;
}

void NxMat33::rotX(NxReal angle)
{
    const NxReal c = std::cos(angle), s = std::sin(angle);
    id();
    m[1][1] = c;
    m[1][2] = -s;
    m[2][1] = s;
    m[2][2] = c;
}

void NxMat33::rotY(NxReal angle)
{
    const NxReal c = std::cos(angle), s = std::sin(angle);
    id();
    m[0][0] = c;
    m[0][2] = s;
    m[2][0] = -s;
    m[2][2] = c;
}

void NxMat33::rotZ(NxReal angle)
{
    const NxReal c = std::cos(angle), s = std::sin(angle);
    id();
    m[0][0] = c;
    m[0][1] = -s;
    m[1][0] = s;
    m[1][1] = c;
}

bool NxMat34::getInverseRT(NxMat34& inverse) const
{
    inverse.M = M.getTransposed();
    inverse.t = -(inverse.M * t);
    return true;
}

void NxBounds3::include(const NxVec3& p)
{
    min.set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
    max.set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
}

void NxRemoteDebugger::connect(const char*, NxU32, NxU32)
{
    // Deliberately empty: no connection is ever opened.
}

bool NxPhysicsSDKDesc::isValid() const
{
    return hwPageSize != 0 && (hwPageSize & (hwPageSize - 1)) == 0 && hwPageMax != 0 && hwConvexMax != 0;
}

bool NxSceneDesc::isValid() const
{
    return gravity.isFinite() && maxTimestep > 0 && maxIter > 0 &&
           (timeStepMethod == NX_TIMESTEP_FIXED || timeStepMethod == NX_TIMESTEP_VARIABLE);
}

bool NxMaterialDesc::isValid() const
{
    if (!(dynamicFriction >= 0 && staticFriction >= 0 && dynamicFrictionV >= 0 && staticFrictionV >= 0)) {
        return false;
    }
    if (!(restitution >= 0 && restitution <= 1)) {
        return false;
    }
    if ((flags & NX_MF_ANISOTROPIC) != 0 && std::fabs(dirOfAnisotropy.magnitudeSquared() - 1) > 1e-3f) {
        return false;
    }
    const auto modeValid = [](NxCombineMode mode) { return mode >= NX_CM_AVERAGE && mode <= NX_CM_MAX; };
    return modeValid(frictionCombineMode) && modeValid(restitutionCombineMode);
}

static bool Within(float value, float bound)
{
    return std::fabs(value) <= bound;
}

static bool WithinExtent(const NxVec3& v)
{
    return Within(v.x, NxBullet::kMaxExtent) && Within(v.y, NxBullet::kMaxExtent) &&
           Within(v.z, NxBullet::kMaxExtent);
}

// A rotation and a translation inside the extent Bullet is given.
static bool IsRigid(const NxMat34& pose)
{
    if (!WithinExtent(pose.t) || !pose.M.isFinite()) {
        return false;
    }
    const NxMat33 product = pose.M * pose.M.getTransposed();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (std::fabs(product.m[r][c] - (r == c ? 1.0f : 0.0f)) > 1e-3f) {
                return false;
            }
        }
    }
    return pose.M.determinant() > 0;
}

bool NxShapeDesc::isValid() const
{
    return IsRigid(localPose) && group < 32 && Within(mass, NxBullet::kMaxMass) && density >= 0 &&
           density <= NxBullet::kMaxMass;
}

bool NxBoxShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && WithinExtent(dimensions) && dimensions.x >= 0 && dimensions.y >= 0 &&
           dimensions.z >= 0;
}

bool NxSphereShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && radius >= 0 && radius <= NxBullet::kMaxExtent;
}

bool NxCapsuleShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && radius >= 0 && radius <= NxBullet::kMaxExtent && height >= 0 &&
           height <= NxBullet::kMaxExtent;
}

bool NxPlaneShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && normal.isFinite() && std::fabs(normal.magnitudeSquared() - 1) < 1e-3f &&
           std::isfinite(d);
}

bool NxTriangleMeshShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && meshData != nullptr;
}

bool NxHeightFieldShapeDesc::isValid() const
{
    return NxShapeDesc::isValid() && heightField != nullptr && std::isfinite(heightScale) && heightScale != 0 &&
           std::isfinite(rowScale) && rowScale != 0 && std::isfinite(columnScale) && columnScale != 0 &&
           materialIndexHighBits < 512 && holeMaterial < 128;
}

bool NxBodyDesc::isValid() const
{
    if (!IsRigid(massLocalPose) || !massSpaceInertia.isFinite() || !(mass >= 0 && mass <= NxBullet::kMaxMass)) {
        return false;
    }
    if (massSpaceInertia.x < 0 || massSpaceInertia.y < 0 || massSpaceInertia.z < 0) {
        return false;
    }
    return linearVelocity.isFinite() && angularVelocity.isFinite() && linearDamping >= 0 && angularDamping >= 0 &&
           wakeUpCounter >= 0 && solverIterationCount >= 1;
}

bool NxActorDesc::isValid() const
{
    if (shapes.empty() || !IsRigid(globalPose) || !(density >= 0 && density <= NxBullet::kMaxMass)) {
        return false;
    }
    if (body != nullptr && !body->isValid()) {
        return false;
    }
    const bool simulated = body != nullptr && (body->flags & NX_BF_KINEMATIC) == 0;
    for (const NxShapeDesc* shape : shapes) {
        if (shape == nullptr || !shape->isValid()) {
            return false;
        }
        const NxShapeType type = shape->getType();
        if (body != nullptr && (type == NX_SHAPE_PLANE || type == NX_SHAPE_HEIGHTFIELD)) {
            return false;
        }
        if (simulated && type == NX_SHAPE_MESH) {
            return false;
        }
    }
    return true;
}

bool NxHeightFieldDesc::isValid() const
{
    return nbRows >= 2 && nbColumns >= 2 && nbRows <= 65536 && nbColumns <= 65536 && sampleStride >= 4 &&
           samples != nullptr && format == NX_HF_S16_TEM && std::isfinite(thickness);
}

bool NxJointLimitDesc::isValid() const
{
    return std::isfinite(value) && restitution >= 0 && restitution <= 1 && hardness >= 0 && hardness <= 1;
}

bool NxCapsuleControllerDesc::isValid() const
{
    return radius > 0 && height > 0 && slopeLimit >= 0 && slopeLimit <= 1 && skinWidth >= 0 && stepOffset >= 0 &&
           (upDirection == NX_X || upDirection == NX_Y || upDirection == NX_Z) && std::isfinite(position.x) &&
           std::isfinite(position.y) && std::isfinite(position.z);
}
