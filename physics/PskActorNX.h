// The actor over one engine actor, whose user pointer it is. An actor cut from
// its body by a scene reset keeps its cached transform and does nothing else.
#pragma once

#include "physics/PskActor.h"
#include "platform/physx/NxPhysics.h"

class CPskMainNX;

class CPskActorNX : public CPskActor {
public:
    CPskActorNX(NxActor* engineActor, CPskMainNX* owner, uint32_t tableIndex, bool isStatic, bool kinematic);

    void Release() override;
    void SetPosition(const CMatVector3& newPosition) override;
    void MovePosition(const CMatVector3& target) override;
    void SetOrientation(const CMatMatrix33& newRotation) override;
    void MoveOrientation(const CMatMatrix33& target) override;
    void SetLinearVelocity(const CMatVector3& velocity) override;
    void AddForce(const CMatVector3& force) override;
    CMatVector3 GetLinearVelocity() const override;
    void SetMaxAngularVelocity(float value) override;
    void SetLinearDamping(float value) override;
    CMatVector3 GetLinearMomentum() const override;
    void SetAngularVelocity(const CMatVector3& velocity) override;
    void AddTorque(const CMatVector3& torque) override;
    CMatVector3 GetAngularVelocity() const override;
    void SetAngularMomentum(const CMatVector3& momentum) override;
    void SetAngularDamping(float value) override;
    void SetSleeping(bool sleeping) override;
    void SetSleepEnergyThreshold(float value) override;
    float GetSleepEnergyThreshold() const override;
    bool IsSleeping() const override;
    void SetGravity(bool enabled) override;
    void SetMass(float mass) override;
    float GetMass() const override;
    void SetKinematic(bool kinematic) override;
    void SetCollision(bool enabled) override;
    void SetRaycastable(bool raycastable) override;
    void SetGroup(uint16_t group) override;
    uint16_t GetGroup() const override;

    // Copies the body's pose into the cache after a step.
    void RefreshTransform();
    // For the scene reset: forget the body, which goes with the old scene.
    void DetachEngineActor() { engineActor = nullptr; }
    // For the owner's destruction: Release then leaves the tables alone.
    void DetachOwner() { owner = nullptr; }
    NxActor* GetEngineActor() const { return engineActor; }

private:
    ~CPskActorNX() override = default;

    CPskMainNX* owner;
    NxActor* engineActor;
};

// Conversions between the row-vector math types and the engine's.
inline NxVec3 PskToNx(const CMatVector3& v) { return NxVec3(v.x, v.y, v.z); }
inline CMatVector3 PskFromNx(const NxVec3& v) { return CMatVector3(v.x, v.y, v.z); }
// The 3x3 part copied element by element: m[r][c] = row r, component c.
NxMat33 PskToNxAsStored(const CMatMatrix33& m);
CMatMatrix33 PskFromNxAsStored(const NxMat33& m);
