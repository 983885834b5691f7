/*
 * Wraps engine joints so that a joint can be described, built, dropped and built again. Most
 * setters edit the description, and Recreate hands it to the scene; limit points and planes go
 * straight to the live engine joint instead. The usual order is SetActors, then the global anchor
 * and axis, then Recreate. Each wrapper registers with its owner on construction and deregisters
 * on destruction, and engineJoint is null whenever there is nothing live to query or release.
 */
#include "physics/PskJointNX.h"

#include "physics/PskActorNX.h"
#include "physics/PskMainNX.h"

#include <new>

CPskJointNX::CPskJointNX(CPskMainNX* physicsMain, int32_t jointKind) : owner(physicsMain), kind(jointKind)
{
    // The derived part does not exist yet, so OnJointCreated may keep the reference but must not
    // call Description, which is still pure virtual here.
    if (owner != nullptr)
        owner->OnJointCreated(*this);
}

CPskJointNX::~CPskJointNX()
{
    // Needs only engineJoint and owner; the derived description is already destroyed by now.
    ReleaseEngineJoint();
    if (owner != nullptr)
        owner->OnJointReleased(*this);
}

void CPskJointNX::ReleaseEngineJoint()
{
    if (engineJoint == nullptr)
        return;
    // Without an owner or scene there is nobody to release through, so the pointer is merely
    // dropped.
    if (owner != nullptr && owner->GetScene() != nullptr)
        owner->GetScene()->releaseJoint(*engineJoint);
    engineJoint = nullptr;
}

bool CPskJointNX::UsesEngineActor(const NxActor* actor) const
{
    const NxJointDesc& desc = Description();
    return engineJoint != nullptr && (desc.actor[0] == actor || desc.actor[1] == actor);
}

CMatVector3 CPskJointNX::GetGlobalAnchor() const
{
    // Read from the engine joint, so a SetGlobalAnchor call shows here only after Recreate.
    return engineJoint != nullptr ? PskFromNx(engineJoint->getGlobalAnchor()) : CMatVector3();
}

CMatVector3 CPskJointNX::GetGlobalAxis() const
{
    return engineJoint != nullptr ? PskFromNx(engineJoint->getGlobalAxis()) : CMatVector3();
}

void CPskJointNX::SetGlobalAnchor(const CMatVector3& point)
{
    NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(Description(), PskToNx(point));
}

void CPskJointNX::SetGlobalAxis(const CMatVector3& direction)
{
    NxGetUtilLib()->NxJointDesc_SetGlobalAxis(Description(), PskToNx(direction));
}

void CPskJointNX::SetActors(CPskActor* actor1, CPskActor* actor2)
{
    NxJointDesc& desc = Description();
    // A wrapper already cut from its body yields null too, which the engine takes as the world.
    desc.actor[0] = actor1 != nullptr ? static_cast<CPskActorNX*>(actor1)->GetEngineActor() : nullptr;
    desc.actor[1] = actor2 != nullptr ? static_cast<CPskActorNX*>(actor2)->GetEngineActor() : nullptr;
}

void CPskJointNX::Recreate()
{
    // The old joint goes first, even when disabled, so two engine joints never exist for one
    // wrapper.
    ReleaseEngineJoint();
    if (!enabled || owner == nullptr || owner->GetScene() == nullptr)
        return;
    engineJoint = owner->GetScene()->createJoint(Description());
}

void CPskJointNX::SetLimitPoint(const CMatVector3& point)
{
    // Kept by the engine joint alone: Recreate and Clone lose limit points and planes, so they
    // must be set again. The true says the point belongs to the second actor.
    if (engineJoint != nullptr)
        engineJoint->setLimitPoint(PskToNx(point), true);
}

void CPskJointNX::AddLimitPlane(const CMatVector3& normal, const CMatVector3& pointInPlane)
{
    if (engineJoint != nullptr)
        engineJoint->addLimitPlane(PskToNx(normal), PskToNx(pointInPlane), 0.0f);
}

void CPskJointNX::SetProjection(bool linear, float distance)
{
    const NxJointProjectionMode mode = linear ? NX_JPM_LINEAR_MINDIST : NX_JPM_POINT_MINDIST;
    // The kind is fixed by the template argument that also picks the description type, which makes
    // these casts valid. Other kinds are left unchanged.
    if (kind == PSK_JOINT_SPHERICAL) {
        auto& desc = static_cast<NxSphericalJointDesc&>(Description());
        desc.projectionDistance = distance;
        desc.projectionMode = mode;
    } else if (kind == PSK_JOINT_REVOLUTE) {
        auto& desc = static_cast<NxRevoluteJointDesc&>(Description());
        desc.projectionDistance = distance;
        desc.projectionMode = mode;
    }
}

CMatMatrix43 CPskJointNX::GetWorldFrame() const
{
    if (engineJoint == nullptr)
        return CMatMatrix43::Identity;
    // Asked of the engine joint, not the description, whose actors may have been changed since the
    // last Recreate.
    NxActor* actors[2] = {nullptr, nullptr};
    engineJoint->getActors(&actors[0], &actors[1]);
    if (actors[1] == nullptr)
        return CMatMatrix43::Identity;
    return CMatMatrix43(PskFromNxAsStored(actors[1]->getGlobalOrientation()), GetGlobalAnchor());
}

void CPskJointNX::SetEnabled(bool value)
{
    // A new joint starts enabled without an engine joint, so SetEnabled(true) builds nothing on
    // it; the first build needs Recreate.
    if (value == enabled)
        return;
    enabled = value;
    if (enabled)
        Recreate();
    else
        ReleaseEngineJoint();
}

void CPskSphericalJointNX::SetJointSpring(float spring, float damper, float targetValue)
{
    desc.jointSpring.spring = spring;
    desc.jointSpring.damper = damper;
    desc.jointSpring.targetValue = targetValue;
    // Or-ing keeps the flags raised by the other setters.
    desc.flags |= NX_SJF_JOINT_SPRING_ENABLED;
}

namespace {

void SetLimit(NxJointLimitDesc& limit, const CMatVector3& values)
{
    limit.value = values.x;
    limit.hardness = values.y;
    limit.restitution = values.z;
}

}  // namespace

void CPskSphericalJointNX::SetTwistLimit(const CMatVector3& low, const CMatVector3& high)
{
    SetLimit(desc.twistLimit.low, low);
    SetLimit(desc.twistLimit.high, high);
    desc.flags |= NX_SJF_TWIST_LIMIT_ENABLED;
}

void CPskSphericalJointNX::SetTwistSpring(float spring, float damper)
{
    desc.twistSpring.spring = spring;
    desc.twistSpring.damper = damper;
    desc.flags |= NX_SJF_TWIST_SPRING_ENABLED;
}

void CPskSphericalJointNX::SetSwingLimit(const CMatVector3& limit)
{
    SetLimit(desc.swingLimit, limit);
    desc.flags |= NX_SJF_SWING_LIMIT_ENABLED;
}

void CPskSphericalJointNX::SetSwingSpring(float spring, float damper)
{
    desc.swingSpring.spring = spring;
    desc.swingSpring.damper = damper;
    desc.flags |= NX_SJF_SWING_SPRING_ENABLED;
}

void CPskRevoluteJointNX::SetLimits(float low, float high)
{
    desc.limit.low.value = low;
    desc.limit.high.value = high;
    // Only an exact (0, 0) switches the limit off; (0, 0.5) keeps it on. The stored hardness and
    // restitution are untouched.
    if (low == 0.0f && high == 0.0f)
        desc.flags &= ~NxU32(NX_RJF_LIMIT_ENABLED);
    else
        desc.flags |= NX_RJF_LIMIT_ENABLED;
}

CPskJoint* CPskSphericalJointNX::Clone() const
{
    // The copied description keeps the actor pointers, and the constructor registers the clone
    // with the same owner. It starts enabled even if this joint is disabled.
    return new (std::nothrow) CPskSphericalJointNX(owner, desc);
}

CPskJoint* CPskRevoluteJointNX::Clone() const
{
    return new (std::nothrow) CPskRevoluteJointNX(owner, desc);
}

CPskJoint* CPskPrismaticJointNX::Clone() const
{
    return new (std::nothrow) CPskPrismaticJointNX(owner, desc);
}

CPskJoint* CPskPointOnLineJointNX::Clone() const
{
    return new (std::nothrow) CPskPointOnLineJointNX(owner, desc);
}
