// The presentation of a vehicle of the tactical rules: its model, shadow
// model and physics body at the rules' position and heading, and a state
// effect chosen by the damage state. The tank adds a turret that turns with
// the rules' turret, recoils when it fires and sets off the muzzle, hull and
// destruction effects of the dynamics. A template the level does not define
// leaves its instance null; every step skips it.
#pragma once

#include "game/WorldViewItem.h"
#include "math/MatMatrix.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Logic::Kv {
class CVehicle;
class CVehicleTank;
}  // namespace Logic::Kv

namespace Visual {
class CEffect;
class CPhysic;
class CResource;
class CTemplateManager;
}  // namespace Visual

namespace Game::Kv {

class CDynamics;

class CVehicle : public Game::CWorldViewItem {
public:
    enum : int32_t { TYPE_PLAIN = 0, TYPE_TANK = 1, TYPE_TARGET_DUMMY = 2, TYPE_COUNT = 3 };
    static constexpr int32_t kStateEffectCount = 3;
    // Template ids by type; 0 is no template.
    struct STypeTemplates {
        uint32_t model;
        uint32_t shadowModel;
        uint32_t physics;
        std::array<uint32_t, kStateEffectCount> stateEffects;  // by damage state
    };
    static const std::array<STypeTemplates, TYPE_COUNT> kTypes;
    static constexpr uint32_t kStateEffectFlag = 0x100;
    static constexpr uint32_t kModelFlag = 0x20;
    static constexpr uint32_t kShadowFlags = 0x20 | 0x10;
    static constexpr uint32_t kShadowClearedFlag = 0x1;
    // The rules' ray casts tell vehicles by this group and the actor's id.
    static constexpr uint16_t kCollisionGroup = 4;

    // The presentation's type of a rules vehicle.
    static int32_t TypeOf(const Logic::Kv::CVehicle& vehicle);
    // Rotation about the vertical axis by a heading (atan2(z, x)) at the
    // position.
    static CMatMatrix43 HeadingTransform(const CMatVector3& position, float heading);

    CVehicle(const Logic::Kv::CVehicle& vehicle, const Visual::CTemplateManager& templates);
    CVehicle(const CVehicle&) = delete;
    CVehicle& operator=(const CVehicle&) = delete;
    virtual ~CVehicle();

    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;
    // Once after creation: every instance at the hull transform.
    virtual void Place();
    // Follows the rules' damage state with the state effect.
    virtual void Update(float dt);

    const Logic::Kv::CVehicle& GetLogicVehicle() const { return *vehicle_; }
    const CMatMatrix43& GetHullTransform() const { return hullTransform_; }
    Visual::CResource* GetModel() const { return model_.get(); }
    Visual::CResource* GetShadowModel() const { return shadowModel_.get(); }
    Visual::CPhysic* GetPhysics() const { return physics_.get(); }
    Visual::CEffect* GetStateEffect(int32_t damageState) const;
    // Null while the damage state has no effect.
    Visual::CEffect* GetCurrentStateEffect() const { return currentEffect_; }

protected:
    // Model, shadow model and physics of one body at a transform.
    void PlaceBody(Visual::CResource* model, Visual::CResource* shadowModel, Visual::CPhysic* physics,
                   const CMatMatrix43& transform);
    static void MoveBody(Visual::CResource* model, Visual::CResource* shadowModel, Visual::CPhysic* physics,
                         const CMatMatrix43& transform);
    static void AddBodyToScene(Visual::CResource* model, Visual::CResource* shadowModel, CScnList& list,
                               const Visual::SViewContext& view);

private:
    const Logic::Kv::CVehicle* vehicle_;
    CMatMatrix43 hullTransform_;
    std::unique_ptr<Visual::CResource> model_;
    std::unique_ptr<Visual::CResource> shadowModel_;
    std::unique_ptr<Visual::CPhysic> physics_;
    Visual::CEffect* currentEffect_ = nullptr;
    std::array<std::unique_ptr<Visual::CEffect>, kStateEffectCount> stateEffects_;
};

class CVehicleTank : public CVehicle {
public:
    static constexpr uint32_t kTurretModel = 3747;
    static constexpr uint32_t kTurretShadowModel = 3889;
    static constexpr uint32_t kTurretPhysics = 3827;
    // The barrel kicks up this far when it fires and returns linearly.
    static constexpr float kRecoilDegrees = 3.0f;
    static constexpr float kRecoilTime = 0.25f;

    // The dynamics are not owned; null plays no shot effects.
    CVehicleTank(Logic::Kv::CVehicleTank& tank, const Visual::CTemplateManager& templates, CDynamics* dynamics);
    ~CVehicleTank() override;

    void AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                    const Visual::SViewContext& view) override;
    void Place() override;
    // After the plain update, by the rules' turret state of this tick.
    void Update(float dt) override;

    const CMatMatrix43& GetTurretTransform() const { return turretTransform_; }
    float GetRecoilTime() const { return recoilTime_; }
    Visual::CResource* GetTurretModel() const { return turretModel_.get(); }
    Visual::CResource* GetTurretShadowModel() const { return turretShadowModel_.get(); }
    Visual::CPhysic* GetTurretPhysics() const { return turretPhysics_.get(); }

private:
    // The turret turned by the rules' yaw and tilted about the axis across
    // its bearing.
    CMatMatrix43 TiltedTurret(float degrees) const;

    Logic::Kv::CVehicleTank* tank_;
    std::unique_ptr<Visual::CResource> turretModel_;
    std::unique_ptr<Visual::CResource> turretShadowModel_;
    std::unique_ptr<Visual::CPhysic> turretPhysics_;
    CDynamics* dynamics_;
    float recoilTime_ = 0.0f;
    CMatMatrix43 turretTransform_;
};

}  // namespace Game::Kv
