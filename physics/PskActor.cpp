#include "physics/PskActorNX.h"

#include "physics/PskMainNX.h"

NxMat33 PskToNxAsStored(const CMatMatrix33& m)
{
    NxMat33 result;
    result.setRow(0, PskToNx(m.row0));
    result.setRow(1, PskToNx(m.row1));
    result.setRow(2, PskToNx(m.row2));
    return result;
}

CMatMatrix33 PskFromNxAsStored(const NxMat33& m)
{
    return CMatMatrix33(PskFromNx(m.getRow(0)), PskFromNx(m.getRow(1)), PskFromNx(m.getRow(2)));
}

CPskActorNX::CPskActorNX(NxActor* actor, CPskMainNX* mainObject, uint32_t tableIndex, bool isStatic, bool kinematic)
    : owner(mainObject), engineActor(actor)
{
    index = tableIndex;
    flags = (isStatic ? PSK_ACTOR_STATIC : 0) | (kinematic ? PSK_ACTOR_KINEMATIC : 0);
    if (kinematic)
        engineActor->raiseBodyFlag(NX_BF_KINEMATIC);
    engineActor->userData = this;
    if (!isStatic)
        engineActor->raiseBodyFlag(NX_BF_ENERGY_SLEEP_TEST);
}

void CPskActorNX::Release()
{
    if (engineActor != nullptr) {
        engineActor->userData = nullptr;
        if (owner != nullptr)
            owner->OnEngineActorReleasing(engineActor);
        engineActor->getScene().releaseActor(*engineActor);
        engineActor = nullptr;
    }
    if (owner != nullptr)
        owner->OnActorReleased(*this);
    delete this;
}

void CPskActorNX::SetPosition(const CMatVector3& newPosition)
{
    position = newPosition;
    if (engineActor == nullptr)
        return;
    engineActor->setGlobalPosition(PskToNx(newPosition));
    if (IsStatic() && owner != nullptr)
        owner->NotifySceneChanged();
}

void CPskActorNX::MovePosition(const CMatVector3& target)
{
    if (engineActor != nullptr)
        engineActor->moveGlobalPosition(PskToNx(target));
}

void CPskActorNX::SetOrientation(const CMatMatrix33& newRotation)
{
    rotation = newRotation;
    if (engineActor == nullptr)
        return;
    engineActor->setGlobalOrientation(PskToNxAsStored(newRotation.GetTransposed()));
    if (IsStatic() && owner != nullptr)
        owner->NotifySceneChanged();
}

void CPskActorNX::MoveOrientation(const CMatMatrix33& target)
{
    if (engineActor != nullptr)
        engineActor->moveGlobalOrientation(PskToNxAsStored(target.GetTransposed()));
}

void CPskActorNX::SetLinearVelocity(const CMatVector3& velocity)
{
    if (engineActor != nullptr)
        engineActor->setLinearVelocity(PskToNx(velocity));
}

void CPskActorNX::AddForce(const CMatVector3& force)
{
    if (engineActor != nullptr)
        engineActor->addForce(PskToNx(force), NX_FORCE, true);
}

CMatVector3 CPskActorNX::GetLinearVelocity() const
{
    return engineActor != nullptr ? PskFromNx(engineActor->getLinearVelocity()) : CMatVector3();
}

void CPskActorNX::SetMaxAngularVelocity(float value)
{
    if (engineActor != nullptr)
        engineActor->setMaxAngularVelocity(value);
}

void CPskActorNX::SetLinearDamping(float value)
{
    if (engineActor != nullptr)
        engineActor->setLinearDamping(value);
}

CMatVector3 CPskActorNX::GetLinearMomentum() const
{
    return engineActor != nullptr ? PskFromNx(engineActor->getLinearMomentum()) : CMatVector3();
}

void CPskActorNX::SetAngularVelocity(const CMatVector3& velocity)
{
    if (engineActor != nullptr)
        engineActor->setAngularVelocity(PskToNx(velocity));
}

void CPskActorNX::AddTorque(const CMatVector3& torque)
{
    if (engineActor != nullptr)
        engineActor->addTorque(PskToNx(torque), NX_FORCE, true);
}

CMatVector3 CPskActorNX::GetAngularVelocity() const
{
    return engineActor != nullptr ? PskFromNx(engineActor->getAngularVelocity()) : CMatVector3();
}

void CPskActorNX::SetAngularMomentum(const CMatVector3& momentum)
{
    if (engineActor != nullptr)
        engineActor->setAngularMomentum(PskToNx(momentum));
}

void CPskActorNX::SetAngularDamping(float value)
{
    if (engineActor != nullptr)
        engineActor->setAngularDamping(value);
}

void CPskActorNX::SetSleeping(bool sleeping)
{
    if (engineActor == nullptr)
        return;
    if (sleeping)
        engineActor->putToSleep();
    else
        engineActor->wakeUp(0.4f);
}

void CPskActorNX::SetSleepEnergyThreshold(float value)
{
    if (engineActor != nullptr)
        engineActor->setSleepEnergyThreshold(value);
}

float CPskActorNX::GetSleepEnergyThreshold() const
{
    return engineActor != nullptr ? engineActor->getSleepEnergyThreshold() : 0.0f;
}

bool CPskActorNX::IsSleeping() const
{
    return engineActor != nullptr && engineActor->isSleeping();
}

void CPskActorNX::SetGravity(bool enabled)
{
    if (engineActor == nullptr)
        return;
    if (enabled)
        engineActor->clearBodyFlag(NX_BF_DISABLE_GRAVITY);
    else
        engineActor->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
}

void CPskActorNX::SetMass(float mass)
{
    if (engineActor != nullptr)
        engineActor->setMass(mass);
}

float CPskActorNX::GetMass() const
{
    return engineActor != nullptr ? engineActor->getMass() : 0.0f;
}

void CPskActorNX::SetKinematic(bool kinematic)
{
    if (engineActor == nullptr || IsStatic())
        return;
    if (kinematic)
        engineActor->raiseBodyFlag(NX_BF_KINEMATIC);
    else
        engineActor->clearBodyFlag(NX_BF_KINEMATIC);
}

void CPskActorNX::SetCollision(bool enabled)
{
    if (engineActor == nullptr)
        return;
    if (enabled)
        engineActor->clearActorFlag(NX_AF_DISABLE_COLLISION);
    else
        engineActor->raiseActorFlag(NX_AF_DISABLE_COLLISION);
}

void CPskActorNX::SetRaycastable(bool raycastable)
{
    if (engineActor == nullptr)
        return;
    NxShape* const* shapes = engineActor->getShapes();
    for (NxU32 i = 0; i < engineActor->getNbShapes(); ++i)
        shapes[i]->setFlag(NX_SF_DISABLE_RAYCASTING, !raycastable);
}

void CPskActorNX::SetGroup(uint16_t group)
{
    if (engineActor == nullptr)
        return;
    engineActor->setGroup(group);
    NxShape* const* shapes = engineActor->getShapes();
    for (NxU32 i = 0; i < engineActor->getNbShapes(); ++i)
        shapes[i]->setGroup(group);
}

uint16_t CPskActorNX::GetGroup() const
{
    return engineActor != nullptr ? engineActor->getGroup() : 0;
}

void CPskActorNX::RefreshTransform()
{
    if (engineActor == nullptr)
        return;
    position = PskFromNx(engineActor->getGlobalPosition());
    rotation = PskFromNxAsStored(engineActor->getGlobalOrientation()).GetTransposed();
}
