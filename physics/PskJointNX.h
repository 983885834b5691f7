// The joints over the engine's joint descriptions. The physics main object
// keeps a list of the joints it made, so that an engine joint released with
// one of its actors or with the scene is forgotten by its wrapper too.
#pragma once

#include "physics/PskJoint.h"
#include "platform/physx/NxPhysics.h"

class CPskMainNX;

class CPskJointNX : public virtual CPskJoint {
public:
    CMatVector3 GetGlobalAnchor() const override;
    CMatVector3 GetGlobalAxis() const override;
    void SetGlobalAnchor(const CMatVector3& point) override;
    void SetGlobalAxis(const CMatVector3& direction) override;
    void SetActors(CPskActor* actor1, CPskActor* actor2) override;
    void Recreate() override;
    void SetLimitPoint(const CMatVector3& point) override;
    void AddLimitPlane(const CMatVector3& normal, const CMatVector3& pointInPlane) override;
    void Release() override { delete this; }
    int32_t GetKind() const override { return kind; }
    void SetProjection(bool linear, float distance) override;
    CMatMatrix43 GetWorldFrame() const override;
    void SetEnabled(bool value) override;
    bool IsEnabled() const override { return enabled; }
    ~CPskJointNX() override;

    NxJoint* GetEngineJoint() const { return engineJoint; }
    virtual NxJointDesc& Description() = 0;
    const NxJointDesc& Description() const { return const_cast<CPskJointNX*>(this)->Description(); }
    // For the owner: the engine joint went with an actor or the scene.
    void ForgetEngineJoint() { engineJoint = nullptr; }
    // For the owner's destruction: the destructor then touches nothing.
    void DetachOwner() { owner = nullptr; }
    bool UsesEngineActor(const NxActor* actor) const;

protected:
    CPskJointNX(CPskMainNX* physicsMain, int32_t jointKind);
    void ReleaseEngineJoint();

    CPskMainNX* owner;
    NxJoint* engineJoint = nullptr;
    int32_t kind;
    bool enabled = true;
};

// One class per kind: the kind's interface, the common implementation and
// the kind's description held inside the object.
template <class Interface, class Desc, int32_t Kind>
class CPskJointOfKindNX : public Interface, public CPskJointNX {
public:
    CPskJointOfKindNX(CPskMainNX* physicsMain, const Desc& description)
        : CPskJointNX(physicsMain, Kind), desc(description)
    {
    }

    NxJointDesc& Description() override { return desc; }

    Desc desc;
};

class CPskSphericalJointNX
    : public CPskJointOfKindNX<CPskSphericalJoint, NxSphericalJointDesc, PSK_JOINT_SPHERICAL> {
public:
    using CPskJointOfKindNX::CPskJointOfKindNX;
    CPskJoint* Clone() const override;
    void SetJointSpring(float spring, float damper, float targetValue) override;
    void SetTwistLimit(const CMatVector3& low, const CMatVector3& high) override;
    void SetTwistSpring(float spring, float damper) override;
    void SetSwingLimit(const CMatVector3& limit) override;
    void SetSwingSpring(float spring, float damper) override;
};

class CPskRevoluteJointNX : public CPskJointOfKindNX<CPskRevoluteJoint, NxRevoluteJointDesc, PSK_JOINT_REVOLUTE> {
public:
    using CPskJointOfKindNX::CPskJointOfKindNX;
    CPskJoint* Clone() const override;
    void SetLimits(float low, float high) override;
};

class CPskPrismaticJointNX
    : public CPskJointOfKindNX<CPskPrismaticJoint, NxPrismaticJointDesc, PSK_JOINT_PRISMATIC> {
public:
    using CPskJointOfKindNX::CPskJointOfKindNX;
    CPskJoint* Clone() const override;
};

class CPskPointOnLineJointNX
    : public CPskJointOfKindNX<CPskPointOnLineJoint, NxPointOnLineJointDesc, PSK_JOINT_POINT_ON_LINE> {
public:
    using CPskJointOfKindNX::CPskJointOfKindNX;
    CPskJoint* Clone() const override;
};
