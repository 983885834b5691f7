/*
 * Shows vehicles of the tactical rules on screen. The constructor turns the vehicle's type into
 * template ids and makes the instances, Place activates and positions them once, and Update then
 * reads the rules' state and lets it drive the state effect and, for a tank, the turret.
 * AddToScene hands over what those steps left behind. The rules' vehicle is held by plain pointer
 * and read again on every update, so it must outlive its presentation.
 */
#include "game/Vehicle.h"

#include "base/BaseRandom.h"
#include "game/Dynamics.h"
#include "game/EffectInstances.h"
#include "logic/tactical/Vehicle.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplates.h"
#include "visual/VisViewContext.h"

#include <algorithm>

namespace Game::Kv {

namespace {

// State effects get seeds from 0 to 9999.
constexpr uint32_t kSeedRange = 10000;
constexpr float kDegrees = MatPi / 180.0f;

// Null for id 0 as well as for an id the manager does not find, so the result has to be tested
// before use.
std::unique_ptr<Visual::CResource> MakeResource(const Visual::CTemplateManager& templates, uint32_t id)
{
    Visual::CResourceTemplate* found = id != 0 ? templates.FindResourceTemplate(id) : nullptr;
    return found != nullptr ? std::make_unique<Visual::CResource>(*found, 0) : nullptr;
}

std::unique_ptr<Visual::CPhysic> MakePhysic(const Visual::CTemplateManager& templates, uint32_t id)
{
    Visual::CPhysicTemplate* found = id != 0 ? templates.FindPhysicTemplate(id) : nullptr;
    return found != nullptr ? std::make_unique<Visual::CPhysic>(*found) : nullptr;
}

}  // namespace

// Indexed by the TYPE_ values, so the rows must stay in that order. The last three ids are indexed
// by damage state: a tank in state 1 shows effect 3929 and in state 0 none, while a plain vehicle
// has only 215, for state 2.
const std::array<CVehicle::STypeTemplates, CVehicle::TYPE_COUNT> CVehicle::kTypes = {{
    {316, 316, 323, {0, 0, 215}},
    {3746, 3888, 3828, {0, 3929, 3913}},
    {3932, 6065, 3935, {0, 0, 0}},
}};

// A kind without a row of its own falls back to the plain one, so the result can index kTypes
// unchecked.
int32_t CVehicle::TypeOf(const Logic::Kv::CVehicle& vehicle)
{
    switch (vehicle.GetKind()) {
    case Logic::Kv::CVehicle::KIND_TANK:
        return TYPE_TANK;
    case Logic::Kv::CVehicle::KIND_TARGET_DUMMY:
        return TYPE_TARGET_DUMMY;
    default:
        return TYPE_PLAIN;
    }
}

CMatMatrix43 CVehicle::HeadingTransform(const CMatVector3& position, float heading)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 1, heading);
    return CMatMatrix43(turn, position);
}

CVehicle::CVehicle(const Logic::Kv::CVehicle& vehicle, const Visual::CTemplateManager& templates)
    : vehicle_(&vehicle)
{
    const STypeTemplates& type = kTypes[size_t(TypeOf(vehicle))];
    model_ = MakeResource(templates, type.model);
    shadowModel_ = MakeResource(templates, type.shadowModel);
    physics_ = MakePhysic(templates, type.physics);
    for (int32_t i = 0; i < kStateEffectCount; ++i) {
        const uint32_t id = type.stateEffects[size_t(i)];
        if (id == 0)
            continue;
        // Each effect is made up front, so a later change of damage state only switches pointers
        // and creates nothing.
        stateEffects_[size_t(i)] = CreateEffectInstance(templates, id, uint32_t(BaseRand()) % kSeedRange);
        if (stateEffects_[size_t(i)])
            stateEffects_[size_t(i)]->SetNodeFlags(kStateEffectFlag, true);
    }
}

CVehicle::~CVehicle() = default;

Visual::CEffect* CVehicle::GetStateEffect(int32_t damageState) const
{
    // A damage state outside 0 to 2 gives null, which Update treats like a state without an
    // effect.
    if (damageState < 0 || damageState >= kStateEffectCount)
        return nullptr;
    return stateEffects_[size_t(damageState)].get();
}

// Only moves the instances and activates nothing, which suits the turret's repeated moves;
// PlaceBody does the activation first.
void CVehicle::MoveBody(Visual::CResource* model, Visual::CResource* shadowModel, Visual::CPhysic* physics,
                        const CMatMatrix43& transform)
{
    if (model)
        model->SetPosition(transform);
    if (shadowModel)
        shadowModel->SetPosition(transform);
    if (physics)
        physics->SetPosition(transform);
}

void CVehicle::PlaceBody(Visual::CResource* model, Visual::CResource* shadowModel, Visual::CPhysic* physics,
                         const CMatMatrix43& transform)
{
    if (model) {
        model->ActivatePart("default");
        model->SetNodeFlags(kModelFlag, true);
    }
    if (shadowModel) {
        shadowModel->ActivatePart("default");
        shadowModel->SetNodeFlags(kShadowFlags, true);
        shadowModel->SetNodeFlags(kShadowClearedFlag, false);
    }
    if (physics)
        physics->ActivatePart("default");
    // The parts are activated before the first move, and the actor is asked for only after both.
    // It can still be null, and then no collision group is set.
    MoveBody(model, shadowModel, physics, transform);
    if (physics) {
        physics->SetOwnerId(uint32_t(vehicle_->GetId()));
        if (CPskActor* actor = physics->GetActor())
            actor->SetGroup(kCollisionGroup);
    }
}

void CVehicle::Place()
{
    // The hull transform is taken from the rules here and nowhere else; Update leaves it alone,
    // and the tank's hull effects reuse it.
    hullTransform_ = HeadingTransform(vehicle_->GetPosition(), vehicle_->GetHeading());
    PlaceBody(model_.get(), shadowModel_.get(), physics_.get(), hullTransform_);
    // All state effects are placed, not just the one now due, because Update starts them without
    // giving them a position.
    for (auto& effect : stateEffects_) {
        if (!effect)
            continue;
        effect->ActivatePart("default");
        // The nodes are built on the activation; the flag goes on them.
        effect->SetNodeFlags(kStateEffectFlag, true);
        effect->SetPosition(hullTransform_);
    }
}

void CVehicle::Update(float dt)
{
    Visual::CEffect* effect = GetStateEffect(vehicle_->GetDamageState());
    // Pointers are compared, not damage states: going between two states that both lack an effect
    // changes nothing. The old effect is stopped before its pointer is replaced.
    if (effect != currentEffect_) {
        if (currentEffect_)
            currentEffect_->StopEffects();
        currentEffect_ = effect;
    }
    if (!currentEffect_)
        return;
    // An effect that has run out is started again, so it repeats for as long as the damage state
    // lasts. The update that starts it does not advance it by dt.
    if (currentEffect_->IsPlaying())
        currentEffect_->Update(dt);
    else
        currentEffect_->RestartEffects(true);
}

void CVehicle::AddBodyToScene(Visual::CResource* model, Visual::CResource* shadowModel, CScnList& list,
                              const Visual::SViewContext& view)
{
    if (model)
        model->AddToSceneList(list, view.IsReflection(), view);
    if (shadowModel)
        shadowModel->AddToSceneList(list, view.IsReflection(), view);
}

void CVehicle::AddToScene(const CDspViewCamera& /*camera*/, CScnList& list, uint32_t /*passId*/,
                          const Visual::SViewContext& view)
{
    AddBodyToScene(model_.get(), shadowModel_.get(), list, view);
    if (currentEffect_ && currentEffect_->IsPlaying())
        currentEffect_->AddToSceneList(list, view.IsReflection());
}

// The base picks the hull's templates from the tank's kind, while the turret's ids are fixed
// constants.
CVehicleTank::CVehicleTank(Logic::Kv::CVehicleTank& tank, const Visual::CTemplateManager& templates,
                           CDynamics* dynamics)
    : CVehicle(tank, templates),
      tank_(&tank),
      turretModel_(MakeResource(templates, kTurretModel)),
      turretShadowModel_(MakeResource(templates, kTurretShadowModel)),
      turretPhysics_(MakePhysic(templates, kTurretPhysics)),
      dynamics_(dynamics)
{
}

CVehicleTank::~CVehicleTank() = default;

void CVehicleTank::Place()
{
    CVehicle::Place();
    const Logic::Kv::STankTurret& turret = tank_->GetTurret();
    // The turret has its own position and heading in the rules, so its transform is not built on
    // the hull's.
    turretTransform_ = HeadingTransform(turret.position, turret.heading);
    PlaceBody(turretModel_.get(), turretShadowModel_.get(), turretPhysics_.get(), turretTransform_);
}

// Starts from the rules' heading on each call, so tilts never add up. The axis is the bearing
// crossed with up: at heading 0 the bearing is (1, 0, 0) and the axis (0, 0, 1).
CMatMatrix43 CVehicleTank::TiltedTurret(float degrees) const
{
    const Logic::Kv::STankTurret& turret = tank_->GetTurret();
    const CMatMatrix43 turned = HeadingTransform(turret.position, turret.heading);
    const CMatVector3 d = turned.GetRotation().TransformVector(CMatVector3(1.0f, 0.0f, 0.0f));
    const CMatVector3 axis = d.Cross(CMatVector3(0.0f, 1.0f, 0.0f));
    CMatMatrix33 tilt;
    MatMatrix33RotationAboutAxis(tilt, degrees * kDegrees, axis);
    CMatMatrix33 rotation;
    MatMatrix33Multiply(rotation, turned.GetRotation(), tilt);
    return CMatMatrix43(rotation, turret.position);
}

void CVehicleTank::Update(float dt)
{
    CVehicle::Update(dt);
    const Logic::Kv::STankTurret& turret = tank_->GetTurret();
    // In states that set no transform here, the turret keeps the one it had last.
    switch (turret.state) {
    case Logic::Kv::STankTurret::STATE_SEARCH:
        turretTransform_ = HeadingTransform(turret.position, turret.heading);
        MoveBody(turretModel_.get(), turretShadowModel_.get(), turretPhysics_.get(), turretTransform_);
        break;
    // Runs on each update that finds this state, so one shot gives one set of effects only if the
    // rules report it for a single tick. The muzzle effect uses the tilted turret, the shot effect
    // the hull.
    case Logic::Kv::STankTurret::STATE_FIRE:
        turretTransform_ = TiltedTurret(kRecoilDegrees);
        MoveBody(turretModel_.get(), turretShadowModel_.get(), turretPhysics_.get(), turretTransform_);
        if (dynamics_) {
            dynamics_->Spawn(CDynamics::kTankMuzzleKind, turretTransform_);
            dynamics_->Spawn(CDynamics::kTankShotKind, GetHullTransform());
        }
        recoilTime_ = kRecoilTime;
        break;
    case Logic::Kv::STankTurret::STATE_RELOAD:
        // With updates of 0.1 the time left goes 0.25, 0.15, 0.05, 0 and the tilt 3, 1.8, 0.6, 0
        // degrees. The update that reaches 0 still moves the turret, which levels it; later ones
        // skip the work.
        if (recoilTime_ > 0.0f) {
            // Held at 0: a step past the end leaves the barrel level
            // instead of tilted the other way.
            recoilTime_ = std::max(recoilTime_ - dt, 0.0f);
            turretTransform_ = TiltedTurret(kRecoilDegrees * (recoilTime_ / kRecoilTime));
            MoveBody(turretModel_.get(), turretShadowModel_.get(), turretPhysics_.get(), turretTransform_);
        }
        break;
    case Logic::Kv::STankTurret::STATE_SWITCHING_OFF:
        if (dynamics_)
            dynamics_->Spawn(CDynamics::kTankDestroyedKind, GetHullTransform());
        break;
    default:
        break;
    }
}

void CVehicleTank::AddToScene(const CDspViewCamera& camera, CScnList& list, uint32_t passId,
                              const Visual::SViewContext& view)
{
    CVehicle::AddToScene(camera, list, passId, view);
    AddBodyToScene(turretModel_.get(), turretShadowModel_.get(), list, view);
}

}  // namespace Game::Kv
