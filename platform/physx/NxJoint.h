// Joints between two actors (or an actor and the world): spherical,
// revolute, prismatic and point-on-line, with their descriptions.
//
// Each actor carries a joint frame: the local anchor, the local axis (twist
// axis of a spherical joint, hinge axis of a revolute joint, sliding axis of
// the others) and the local normal, perpendicular to the axis, from which
// angles are measured. A null actor stands for the world; the frame is then
// given in world coordinates.
#pragma once

#include "platform/physx/NxFoundation.h"

class NxActor;
class NxScene;
class NxSphericalJoint;
class NxRevoluteJoint;
class NxPrismaticJoint;
class NxPointOnLineJoint;

enum NxJointType {
    NX_JOINT_PRISMATIC = 0,
    NX_JOINT_REVOLUTE = 1,
    NX_JOINT_SPHERICAL = 3,
    NX_JOINT_POINT_ON_LINE = 4
};

enum NxJointFlag {
    // The two actors keep colliding with each other.
    NX_JF_COLLISION_ENABLED = 1 << 0
};

// Projection moves the second actor back onto the joint after each step:
// both modes when its anchor strays further than the projection distance;
// the point mode also when it turns more than about 5 degrees beyond the
// joint's limits (off the axis, for a revolute joint).
enum NxJointProjectionMode {
    NX_JPM_NONE = 0,
    NX_JPM_POINT_MINDIST = 1,
    NX_JPM_LINEAR_MINDIST = 2
};

// One limit: an angle in radians, its restitution and hardness in [0, 1].
class NxJointLimitDesc {
public:
    NxReal value = 0;
    NxReal restitution = 0;
    NxReal hardness = 1;

    bool isValid() const;
};

class NxJointLimitPairDesc {
public:
    NxJointLimitDesc low;
    NxJointLimitDesc high;

    bool isValid() const { return low.isValid() && high.isValid() && low.value <= high.value; }
};

// A spring with its damper pulling towards the target angle.
class NxSpringDesc {
public:
    NxReal spring = 0;
    NxReal damper = 0;
    NxReal targetValue = 0;

    bool isValid() const { return spring >= 0 && damper >= 0; }
};

class NxJointDesc {
public:
    virtual ~NxJointDesc() = default;

    NxJointType getType() const { return type; }
    // Two different actors of which at least one is dynamic (or one dynamic
    // actor and the world), unit axes with perpendicular normals.
    virtual bool isValid() const;

    // Sets the local anchors (the local axes and normals) from a point
    // (a direction) in world coordinates, through the actors' current poses.
    void setGlobalAnchor(const NxVec3& worldAnchor);
    void setGlobalAxis(const NxVec3& worldAxis);

    NxActor* actor[2] = {nullptr, nullptr};
    NxVec3 localNormal[2] = {NxVec3(1, 0, 0), NxVec3(1, 0, 0)};
    NxVec3 localAxis[2] = {NxVec3(0, 0, 1), NxVec3(0, 0, 1)};
    NxVec3 localAnchor[2];
    NxU32 jointFlags = 0;
    void* userData = nullptr;

protected:
    explicit NxJointDesc(NxJointType kind) : type(kind) {}

private:
    NxJointType type;
};

enum NxSphericalJointFlag {
    NX_SJF_TWIST_LIMIT_ENABLED = 1 << 0,
    NX_SJF_SWING_LIMIT_ENABLED = 1 << 1,
    NX_SJF_TWIST_SPRING_ENABLED = 1 << 2,
    NX_SJF_SWING_SPRING_ENABLED = 1 << 3,
    NX_SJF_JOINT_SPRING_ENABLED = 1 << 4
};

// Twist turns about the axis (limits low to high within -pi to pi); swing
// tilts the axis (limit: the cone's half angle, 0 to pi). The twist and swing
// springs pull towards their target angles; the joint spring pulls the
// whole rotation back towards the joint's rest.
class NxSphericalJointDesc : public NxJointDesc {
public:
    NxSphericalJointDesc() : NxJointDesc(NX_JOINT_SPHERICAL) {}
    bool isValid() const override;

    NxJointLimitPairDesc twistLimit;
    NxJointLimitDesc swingLimit;
    NxSpringDesc twistSpring;
    NxSpringDesc swingSpring;
    NxSpringDesc jointSpring;
    NxReal projectionDistance = 1;
    NxU32 flags = 0;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
};

enum NxRevoluteJointFlag {
    NX_RJF_LIMIT_ENABLED = 1 << 0
};

// The angle turns the second actor's normal about the axis from the first
// actor's normal; the limit keeps it between low and high (-pi to pi).
class NxRevoluteJointDesc : public NxJointDesc {
public:
    NxRevoluteJointDesc() : NxJointDesc(NX_JOINT_REVOLUTE) {}
    bool isValid() const override;

    NxJointLimitPairDesc limit;
    NxReal projectionDistance = 1;
    NxU32 flags = 0;
    NxJointProjectionMode projectionMode = NX_JPM_NONE;
};

// Slides along the axis without turning.
class NxPrismaticJointDesc : public NxJointDesc {
public:
    NxPrismaticJointDesc() : NxJointDesc(NX_JOINT_PRISMATIC) {}
};

// The second actor's anchor stays on the first actor's axis line; rotation
// is free.
class NxPointOnLineJointDesc : public NxJointDesc {
public:
    NxPointOnLineJointDesc() : NxJointDesc(NX_JOINT_POINT_ON_LINE) {}
};

class NxJoint {
public:
    virtual NxScene& getScene() const = 0;
    virtual NxJointType getType() const = 0;
    virtual void getActors(NxActor** actor1, NxActor** actor2) = 0;
    // The first actor's anchor and axis in world coordinates.
    virtual NxVec3 getGlobalAnchor() const = 0;
    virtual NxVec3 getGlobalAxis() const = 0;

    // Limit planes fixed to the first actor keep the limit point, fixed to
    // the second actor, on their positive side.
    virtual void setLimitPoint(const NxVec3& point, bool pointIsOnActor2 = true) = 0;
    virtual bool addLimitPlane(const NxVec3& normal, const NxVec3& pointInPlane, NxReal restitution = 0) = 0;
    virtual void purgeLimitPlanes() = 0;

    virtual NxSphericalJoint* isSphericalJoint() { return nullptr; }
    virtual NxRevoluteJoint* isRevoluteJoint() { return nullptr; }
    virtual NxPrismaticJoint* isPrismaticJoint() { return nullptr; }
    virtual NxPointOnLineJoint* isPointOnLineJoint() { return nullptr; }

    void* userData = nullptr;

protected:
    virtual ~NxJoint() = default;
};

class NxSphericalJoint : public NxJoint {
public:
    virtual void saveToDesc(NxSphericalJointDesc& desc) const = 0;
};

class NxRevoluteJoint : public NxJoint {
public:
    virtual void saveToDesc(NxRevoluteJointDesc& desc) const = 0;
    // The current angle in radians.
    virtual NxReal getAngle() const = 0;
};

class NxPrismaticJoint : public NxJoint {
};

class NxPointOnLineJoint : public NxJoint {
};
