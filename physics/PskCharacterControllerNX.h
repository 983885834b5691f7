// The character controller over the engine's capsule controller; it is also
// the controller's hit report and forwards hits to its listener.
#pragma once

#include "physics/PskCharacterController.h"
#include "platform/physx/NxController.h"

class CPskMainNX;

class CPskCharacterControllerNX : public CPskCharacterController, public NxUserControllerHitReport {
public:
    // Made by the physics main object; Create leaves null on refusal.
    static CPskCharacterControllerNX* Create(CPskMainNX& owner, const SPskCapsuleParameters& parameters,
                                             const CMatVector3& position, int32_t heightIndex);

    void Release() override { delete this; }
    void SetPosition(const CMatVector3& value) override;
    void SetCollision(bool enabled) override;
    void SetStepOffset(float offset) override;
    void SetRadius(float radius) override;
    void SetHitListener(CPskControllerHitListener* value) override { listener = value; }
    float GetHeight() const override;
    bool SetHeight(float height) override;

    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override;
    NxControllerAction onControllersHit(const NxControllersHit& hit) override;

    // One frame's move by velocity x dt; refreshes the contact flags.
    void Move(float dt);
    // After the simulation: the engine's filtered position.
    void TakeFilteredPosition();
    NxCapsuleController* GetEngineController() const { return controller; }
    // For the owner's destruction: the manager goes first.
    void DetachOwner() { owner = nullptr; controller = nullptr; }

private:
    CPskCharacterControllerNX(CPskMainNX& physicsMain) : owner(&physicsMain) {}
    ~CPskCharacterControllerNX() override;

    CPskMainNX* owner;
    NxCapsuleController* controller = nullptr;
    CPskControllerHitListener* listener = nullptr;
};
