// Joints between two actors (or an actor and the world). A joint keeps the
// engine's description of its kind and makes the engine joint from it only
// on Recreate: edits of the description never reach a joint already made.
#pragma once

#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>

class CPskActor;

// Kind codes of CPskJoint::GetKind.
constexpr int32_t PSK_JOINT_SPHERICAL = 0;
constexpr int32_t PSK_JOINT_PRISMATIC = 1;
constexpr int32_t PSK_JOINT_REVOLUTE = 2;
constexpr int32_t PSK_JOINT_POINT_ON_LINE = 3;

class CPskJoint {
public:
    // The engine joint's world anchor and axis; zero without an engine joint.
    virtual CMatVector3 GetGlobalAnchor() const = 0;
    virtual CMatVector3 GetGlobalAxis() const = 0;
    // The description's local anchors (axes) from a world point (direction),
    // through the actors' current poses: set the actors first.
    virtual void SetGlobalAnchor(const CMatVector3& point) = 0;
    virtual void SetGlobalAxis(const CMatVector3& direction) = 0;
    // Null stands for the world.
    virtual void SetActors(CPskActor* actor1, CPskActor* actor2) = 0;
    // Releases the engine joint; when enabled, makes a new one from the
    // description (it stays null when the scene refuses the description).
    virtual void Recreate() = 0;
    // Same kind and physics main, a copy of the description, enabled, no
    // engine joint. Null on exhausted memory.
    virtual CPskJoint* Clone() const = 0;
    // On the engine joint only; nothing without one.
    virtual void SetLimitPoint(const CMatVector3& point) = 0;
    virtual void AddLimitPlane(const CMatVector3& normal, const CMatVector3& pointInPlane) = 0;
    virtual void Release() = 0;
    virtual int32_t GetKind() const = 0;
    // Spherical and revolute joints only: linear or point minimum distance.
    virtual void SetProjection(bool linear, float distance) = 0;
    // Rotation: the second actor's world orientation as the engine holds it
    // (not transposed); translation: the global anchor. Identity without an
    // engine joint or a second actor.
    virtual CMatMatrix43 GetWorldFrame() const = 0;
    // Enabling recreates the engine joint, disabling releases it.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual ~CPskJoint() = default;

protected:
    CPskJoint() = default;
};

// Limits are (value, hardness, restitution), angles in radians. Each setter
// raises its flag in the description; nothing reaches an engine joint
// before Recreate.
class CPskSphericalJoint : public virtual CPskJoint {
public:
    virtual void SetJointSpring(float spring, float damper, float targetValue) = 0;
    virtual void SetTwistLimit(const CMatVector3& low, const CMatVector3& high) = 0;
    virtual void SetTwistSpring(float spring, float damper) = 0;
    virtual void SetSwingLimit(const CMatVector3& limit) = 0;
    virtual void SetSwingSpring(float spring, float damper) = 0;
};

class CPskRevoluteJoint : public virtual CPskJoint {
public:
    // Radians; (0, 0) switches the limit off.
    virtual void SetLimits(float low, float high) = 0;
};

class CPskPrismaticJoint : public virtual CPskJoint {
};

class CPskPointOnLineJoint : public virtual CPskJoint {
};
