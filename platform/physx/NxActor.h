// Rigid bodies: the actor and body descriptions and the actor interface.
// A static actor has no body; a dynamic actor has one, which may be
// kinematic (moved by the program, pushing dynamic bodies, never pushed).
#pragma once

#include "platform/physx/NxShape.h"

class NxScene;

enum NxBodyFlag {
    NX_BF_DISABLE_GRAVITY = 1 << 0,
    NX_BF_FROZEN_ROT_X = 1 << 4,
    NX_BF_FROZEN_ROT_Y = 1 << 5,
    NX_BF_FROZEN_ROT_Z = 1 << 6,
    NX_BF_KINEMATIC = 1 << 7,
    NX_BF_ENERGY_SLEEP_TEST = 1 << 11
};

enum NxActorFlag {
    NX_AF_DISABLE_COLLISION = 1 << 0
};

// NX_FORCE: the force acts over the next simulation step, so the velocity
// changes by force / mass * step.
enum NxForceMode {
    NX_FORCE = 0
};

class NxBodyDesc {
public:
    // Centre of mass and principal axes in the actor's frame.
    NxMat34 massLocalPose;
    // Principal moments; zero: computed from the shapes.
    NxVec3 massSpaceInertia;
    // Zero: computed from the actor's or the shapes' density.
    NxReal mass = 0;
    NxVec3 linearVelocity;
    NxVec3 angularVelocity;
    NxReal wakeUpCounter = 0.4f;
    NxReal linearDamping = 0;
    NxReal angularDamping = 0.05f;
    // Negative: the SDK default (7 radians per second).
    NxReal maxAngularVelocity = -1;
    NxU32 flags = NX_BF_ENERGY_SLEEP_TEST;
    // Bullet solves the whole scene with one count: the largest its moving
    // bodies ask for.
    NxU32 solverIterationCount = 4;
    // Negative: the SDK's default sleep energy.
    NxReal sleepEnergyThreshold = -1;

    void setToDefault() { *this = NxBodyDesc(); }
    bool isValid() const;
};

class NxActorDesc {
public:
    NxArray<NxShapeDesc*> shapes;
    NxMat34 globalPose;
    // Null for a static actor.
    const NxBodyDesc* body = nullptr;
    // Used for the mass when the body gives none and it is above 0.
    NxReal density = 0;
    NxU32 flags = 0;
    NxActorGroup group = 0;
    void* userData = nullptr;

    void setToDefault() { *this = NxActorDesc(); }
    // At least one shape, every shape valid; a dynamic, non-kinematic actor
    // has only boxes, spheres and capsules and a way to its mass; planes and
    // height fields only on static actors.
    bool isValid() const;
};

class NxActor {
public:
    virtual NxScene& getScene() const = 0;

    virtual void setGlobalPosition(const NxVec3& position) = 0;
    virtual void setGlobalOrientation(const NxMat33& orientation) = 0;
    virtual NxMat34 getGlobalPose() const = 0;
    virtual NxVec3 getGlobalPosition() const = 0;
    virtual NxMat33 getGlobalOrientation() const = 0;
    // Kinematic moves: the body reaches the pose at the end of the next step.
    virtual void moveGlobalPosition(const NxVec3& position) = 0;
    virtual void moveGlobalOrientation(const NxMat33& orientation) = 0;

    virtual NxU32 getNbShapes() const = 0;
    virtual NxShape* const* getShapes() const = 0;

    virtual void setGroup(NxActorGroup group) = 0;
    virtual NxActorGroup getGroup() const = 0;
    virtual void raiseActorFlag(NxActorFlag flag) = 0;
    virtual void clearActorFlag(NxActorFlag flag) = 0;
    virtual bool readActorFlag(NxActorFlag flag) const = 0;

    virtual bool isDynamic() const = 0;

    // The calls below act on the body; on a static actor they do nothing
    // and the getters answer zero or false.
    virtual void raiseBodyFlag(NxBodyFlag flag) = 0;
    virtual void clearBodyFlag(NxBodyFlag flag) = 0;
    virtual bool readBodyFlag(NxBodyFlag flag) const = 0;
    virtual void setMass(NxReal mass) = 0;
    virtual NxReal getMass() const = 0;
    virtual void setLinearDamping(NxReal damping) = 0;
    virtual void setAngularDamping(NxReal damping) = 0;
    virtual void setMaxAngularVelocity(NxReal value) = 0;

    virtual void setLinearVelocity(const NxVec3& velocity) = 0;
    virtual NxVec3 getLinearVelocity() const = 0;
    virtual void setAngularVelocity(const NxVec3& velocity) = 0;
    virtual NxVec3 getAngularVelocity() const = 0;
    virtual NxVec3 getLinearMomentum() const = 0;
    virtual void setAngularMomentum(const NxVec3& momentum) = 0;
    virtual void addForce(const NxVec3& force, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;
    virtual void addTorque(const NxVec3& torque, NxForceMode mode = NX_FORCE, bool wakeup = true) = 0;

    virtual bool isSleeping() const = 0;
    virtual void putToSleep() = 0;
    // Keeps the body awake for at least the given time in seconds.
    virtual void wakeUp(NxReal wakeCounterValue = 0.4f) = 0;
    virtual void setSleepEnergyThreshold(NxReal threshold) = 0;
    // The actor's own threshold, or the scene default when it has none.
    virtual NxReal getSleepEnergyThreshold() const = 0;

    void* userData = nullptr;

protected:
    virtual ~NxActor() = default;
};
