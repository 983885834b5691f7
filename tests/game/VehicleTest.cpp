/*
 * Checks that a drawn vehicle follows its rules object. Tests build a rules vehicle, build the
 * drawn one on it, load the assets and place it; where the rules then change, a call to Update
 * makes the state effects, turret recoil and shot effects catch up. The fixture's dynamics object
 * holds the shot effects a tank spawns, and has to exist before the tank that gets its pointer.
 */
#include "effects/EftEffect.h"
#include "effects/EftEffectNodes.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/Vehicle.h"
#include "physics/PskActor.h"
#include "scene/ScnMeshNode.h"
#include "tests/game/PresentationEffectsTestSupport.h"

#include <cmath>
#include <limits>

using namespace gametest;
using Game::Kv::CDynamics;
using Game::Kv::CVehicle;
using Game::Kv::CVehicleTank;
using Logic::Kv::STankTurret;

namespace {

constexpr float kHeading = 0.3f;
constexpr float kTurretYaw = 1.1f;

// The damage that takes a rules vehicle to the state.
void Damage(Logic::Kv::CVehicle& vehicle, int32_t state)
{
    // State 2 goes through both hits, one point above the armour and then the largest int32_t. The
    // armour is read at the call, so a vehicle already at state 1 can be passed again.
    if (state >= 1)
        vehicle.ApplyDamage(vehicle.GetArmour() + 1, 5, Logic::Kv::CVehicle::DAMAGE_KIND_PLAIN);
    if (state >= 2)
        vehicle.ApplyDamage(std::numeric_limits<int32_t>::max(), 5, Logic::Kv::CVehicle::DAMAGE_KIND_PLAIN);
    // A fatal assertion in a helper leaves just the helper; the calling test goes on after a
    // mismatch.
    ASSERT_EQ(vehicle.GetDamageState(), state);
}

// The turret's tilt out of the horizontal, in degrees.
float TiltDegrees(const CMatMatrix43& transform)
{
    // The sine of the tilt is the forward axis's y over its length, so scale doesn't matter. The
    // absolute value drops the sign: 3 degrees up and 3 degrees down both read as 3.
    const CMatVector3& forward = transform.row0;
    return std::asin(std::fabs(forward.y) / forward.Length()) * 180.0f / MatPi;
}

class VehicleTest : public PresentationEffectsTest {
protected:
    void TearDown() override
    {
        // It was built on *templates, so it goes before the base class tears down. In tests that
        // don't make it the pointer is null and the reset does nothing.
        dynamics.reset();
        PresentationEffectsTest::TearDown();
    }
    // Which of the state effect ids the effect's template is; 0 for none.
    uint32_t TemplateIdOf(const Visual::CEffect* effect) const
    {
        // Templates are compared by address. A null effect, or one made from a template other than
        // these three, gives 0 as well.
        for (uint32_t id : {215u, 3929u, 3913u})
            if (effect != nullptr && &effect->GetTemplate() == templates->FindEffectTemplate(id))
                return id;
        return 0;
    }
    size_t ActiveOf(int32_t kind) const
    {
        size_t count = 0;
        for (const CDynamics::SInstance& instance : dynamics->GetInstances())
            count += instance.active && instance.kind == kind ? 1 : 0;
        return count;
    }
    // The position of the kind's active effect.
    CMatVector3 SpawnedAt(int32_t kind) const
    {
        // Takes the first match in list order and the translation row of the first node in its
        // first state. Without a match the test fails but keeps running.
        for (const CDynamics::SInstance& instance : dynamics->GetInstances())
            if (instance.active && instance.kind == kind)
                return instance.effect->GetNodesByState().begin()->second.front()->transform.row3;
        ADD_FAILURE() << "kind " << kind << " not active";
        return CMatVector3();
    }

    std::unique_ptr<CDynamics> dynamics;
};

TEST_F(VehicleTest, TheStateEffectFollowsTheDamageStateByType)
{
    MakeTemplates();
    const struct {
        const char* rule;
        int32_t kind;
        int32_t damage;
        uint32_t effect;
    } cases[] = {
        {"plain, intact", Logic::Kv::CVehicle::KIND_PLAIN, 0, 0},
        {"plain, damaged", Logic::Kv::CVehicle::KIND_PLAIN, 1, 0},
        {"plain, destroyed", Logic::Kv::CVehicle::KIND_PLAIN, 2, 215},
        {"target dummy, destroyed", Logic::Kv::CVehicle::KIND_TARGET_DUMMY, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The qualified CVehicle is the rules' class, the bare one the drawn class. The rules
        // object is declared first and so outlives the drawn vehicle, which follows it on Update.
        Logic::Kv::CVehicle rules(4, CMatVector3(0, 0, 10), kHeading, 100, 10, 0, c.kind);
        CVehicle vehicle(rules, *templates);
        LoadAssets();
        vehicle.Place();
        Damage(rules, c.damage);
        vehicle.Update(0.1f);
        EXPECT_EQ(TemplateIdOf(vehicle.GetCurrentStateEffect()), c.effect);
        if (c.effect == 0)
            continue;
        // Looping: it plays on past its 1 s.
        for (int i = 0; i < 8; ++i)
            vehicle.Update(0.3f);
        // By now 8 * 0.3 = 2.4 s have gone by since the update that started it, so a one-shot of 1
        // s would have ended.
        EXPECT_TRUE(vehicle.GetCurrentStateEffect()->IsPlaying());
        EXPECT_EQ(ListedItems(vehicle, false), 3u) << "model, shadow model, effect";
    }
}

TEST_F(VehicleTest, ATanksDamageGoingFromOneToTwoSwitchesItsEffectInOneUpdate)
{
    MakeTemplates();
    Logic::Kv::CVehicleTank rules(6, CMatVector3(0, 0, 10), kHeading);
    CVehicleTank tank(rules, *templates, nullptr);
    LoadAssets();
    tank.Place();
    Damage(rules, 1);
    tank.Update(0.1f);
    // Kept to look at the old effect after the switch, which relies on the tank keeping a replaced
    // effect alive.
    Visual::CEffect* damaged = tank.GetCurrentStateEffect();
    EXPECT_EQ(TemplateIdOf(damaged), 3929u);
    tank.Update(0.1f);
    ASSERT_TRUE(damaged->IsPlaying());
    Damage(rules, 2);
    rules.GetTurret().state = STankTurret::STATE_OFF;
    tank.Update(0.1f);
    EXPECT_FALSE(damaged->IsPlaying()) << "stopped";
    EXPECT_EQ(TemplateIdOf(tank.GetCurrentStateEffect()), 3913u);
    EXPECT_TRUE(tank.GetCurrentStateEffect()->IsPlaying()) << "started";
}

TEST_F(VehicleTest, TheTurretRecoilsThreeDegreesFiresTheShotEffectsAndReturnsIn025Seconds)
{
    MakeTemplates();
    dynamics = std::make_unique<CDynamics>(*templates);
    Logic::Kv::CVehicleTank rules(6, CMatVector3(5, 0, 20), kHeading);
    // Heading and height differ from the hull's (1.1 against 0.3, y 3 against 0), which lets the
    // checks tell turret from hull.
    rules.GetTurret().heading = kTurretYaw;
    rules.GetTurret().position = CMatVector3(5, 3, 20);
    CVehicleTank tank(rules, *templates, dynamics.get());
    LoadAssets();
    dynamics->Load(nullptr, nullptr);
    tank.Place();
    EXPECT_NEAR(TiltDegrees(tank.GetTurretTransform()), 0.0f, 1e-4f);

    rules.GetTurret().state = STankTurret::STATE_FIRE;
    tank.Update(0.05f);
    EXPECT_NEAR(TiltDegrees(tank.GetTurretTransform()), 3.0f, 1e-3f);
    // Tilted within the vertical plane of the bearing.
    const CMatVector3& forward = tank.GetTurretTransform().row0;
    // The tilt shrinks x and z by the same factor, cos 3 degrees, so their ratio still gives the
    // yaw.
    EXPECT_NEAR(std::atan2(forward.z, forward.x), kTurretYaw, 1e-4f);
    EXPECT_EQ(ActiveOf(CDynamics::kTankMuzzleKind), 1u);
    EXPECT_EQ(ActiveOf(CDynamics::kTankShotKind), 1u);
    const CMatVector3 muzzle = SpawnedAt(CDynamics::kTankMuzzleKind);
    const CMatVector3 hull = SpawnedAt(CDynamics::kTankShotKind);
    EXPECT_NEAR(muzzle.y, 3.0f, 1e-5f) << "at the turret";
    EXPECT_NEAR(hull.y, 0.0f, 1e-5f) << "at the hull";
    EXPECT_NEAR(hull.x, 5.0f, 1e-5f);
    // The turret model went with it.
    const Visual::CResource* turret = tank.GetTurretModel();
    ASSERT_NE(turret, nullptr);
    EXPECT_NEAR(TiltDegrees(turret->GetAllNodes().front()->transform), 3.0f, 1e-3f);

    rules.GetTurret().state = STankTurret::STATE_RELOAD;
    // 3 degrees in 0.25 s is 12 degrees per second, or 1.2 per step of 0.1 s: 3.0, 1.8, 0.6, and
    // then 0 where plain subtraction would give -0.6. TiltDegrees ignores the sign, so an
    // overshoot would show up as 0.6.
    const struct {
        float dt;
        float tilt;
    } steps[] = {{0.1f, 1.8f}, {0.1f, 0.6f}, {0.1f, 0.0f}, {0.1f, 0.0f}};
    for (const auto& step : steps) {
        tank.Update(step.dt);
        EXPECT_NEAR(TiltDegrees(tank.GetTurretTransform()), step.tilt, 1e-3f) << "never past level";
    }
    // Fired again: back to 3 degrees, then 0.25 s in one step.
    rules.GetTurret().state = STankTurret::STATE_FIRE;
    tank.Update(0.05f);
    rules.GetTurret().state = STankTurret::STATE_RELOAD;
    tank.Update(0.25f);
    EXPECT_NEAR(TiltDegrees(tank.GetTurretTransform()), 0.0f, 1e-4f);

    rules.GetTurret().state = STankTurret::STATE_SWITCHING_OFF;
    tank.Update(0.05f);
    EXPECT_EQ(ActiveOf(CDynamics::kTankDestroyedKind), 1u);
    EXPECT_NEAR(SpawnedAt(CDynamics::kTankDestroyedKind).z, 20.0f, 1e-5f);
}

TEST_F(VehicleTest, APlacedVehicleIsHitByTheRulesRaysAsItsOwnId)
{
    MakeTemplates();
    Logic::Kv::CVehicleTargetDummy rules(37, CMatVector3(40, 0, 10), kHeading);
    CVehicle vehicle(rules, *templates);
    LoadAssets();
    vehicle.Place();
    ASSERT_NE(vehicle.GetPhysics(), nullptr);
    ASSERT_NE(vehicle.GetPhysics()->GetActor(), nullptr);
    // The ray starts at x 20 and reaches x 60, with the vehicle at x 40 in its path; no sender is
    // given.
    const CPskRaycastHit hit = Logic::Kv::CRaycast::TypedRaycast(
        Logic::Kv::CRaycast::TYPE_SHOT, {-1, Logic::Kv::CRaycast::SENDER_NONE}, CMatVector3(20, 1, 10),
        CMatVector3(1, 0, 0), 40.0f);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.group, CVehicle::kCollisionGroup);
    ASSERT_NE(hit.entity, nullptr);
    EXPECT_EQ(hit.entity->ownerId, 37u);
    // The model is drawn, the shadow model only casts.
    for (const CScnMeshNode* node : vehicle.GetModel()->GetAllNodes())
        EXPECT_NE(node->flags & CVehicle::kModelFlag, 0u);
    for (const CScnMeshNode* node : vehicle.GetShadowModel()->GetAllNodes()) {
        EXPECT_EQ(node->flags & CVehicle::kShadowFlags, CVehicle::kShadowFlags);
        EXPECT_EQ(node->flags & CVehicle::kShadowClearedFlag, 0u);
    }
}

TEST_F(VehicleTest, ATankWithoutItsTemplatesSkipsEveryMissingInstance)
{
    // These ids are left out. Among them are 3929 and 3913, the tank's effects for damage 1 and 2,
    // which is why no state effect is expected after the damage.
    MakeTemplates({3746, 3888, 3828, 3747, 3889, 3827, 3929, 3913, 3927, 3926, 3912});
    dynamics = std::make_unique<CDynamics>(*templates);
    Logic::Kv::CVehicleTank rules(6, CMatVector3(0, 0, 10), kHeading);
    CVehicleTank tank(rules, *templates, dynamics.get());
    LoadAssets();
    tank.Place();
    EXPECT_EQ(tank.GetModel(), nullptr);
    EXPECT_EQ(tank.GetTurretPhysics(), nullptr);
    Damage(rules, 1);
    for (int32_t state : {0, 2, 3, 4, 5}) {
        rules.GetTurret().state = state;
        tank.Update(0.1f);
    }
    EXPECT_EQ(tank.GetCurrentStateEffect(), nullptr);
    EXPECT_EQ(ListedItems(tank, false), 0u);
}

}  // namespace
