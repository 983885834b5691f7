// Grenades, missiles and bullet impacts.

#include "TacticalTestSupport.h"

#include "logic/tactical/CombatItemBulletImpact.h"
#include "logic/tactical/CombatItemEmission.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/CombatItemGrenade.h"
#include "logic/tactical/CombatItemMissile.h"
#include "logic/tactical/CombatItemSmokePlume.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/world/ItemDefinition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// The ids the tests below register with AddTool. kFragGrenade and kStunGrenade are given type 1,
// kMineTool type 2, which makes the last one a definition that exists but does not describe a
// grenade.
enum : int16_t { kFragGrenade = 911, kStunGrenade = 912, kMineTool = 913 };

// Starts from the type's defaults and overrides only the two figures a blast is built from: range
// comes back as the explosion's radius and efficiency as its damage, so 35 and 70 here become
// radius 35 and damage 70. A failed ASSERT_TRUE leaves this helper only; the calling test is
// marked as failed but runs on.
void AddTool(CTacticalLevel& level, int16_t id, int32_t type, float range, int32_t efficiency)
{
    SItemToolData data = SItemToolData::Defaults(type);
    data.range = range;
    data.efficiency = efficiency;
    ASSERT_TRUE(level.characters.table.Register(id, CreateToolDefinition(id, 0, data)));
}

// The result is a snapshot. Items added or removed by a later update do not show in it, so the
// tests collect again after each update they want to look at.
std::vector<CCombatItem*> ItemsOfType(const CTacticalLevel& level, int32_t type)
{
    std::vector<CCombatItem*> out;
    level.combat->CollectCombatItemsOfType(out, type);
    return out;
}

// --- Grenades --------------------------------------------------------------

TEST(Grenade, EachKindLeavesItsOwnEffectWhenTheFuseEnds)
{
    struct SCase {
        int32_t kind;
        // Id of the tool definition handed to the grenade; -1 stands for none.
        int32_t definition;
        int32_t plumeKind;  // -1: no plume
        int32_t explosionMode;  // -1: no explosion
        // Radius and damage are compared only where explosionMode is not -1; in the other rows the
        // zeros are fillers.
        float radius;
        uint32_t damage;
    };
    // Stun and fragmentation take radius and damage from their definitions (23 and 0, 35 and 70),
    // while the impact grenade blows with 60 and 100 without a definition. Kinds 0 and 6 show that
    // an unknown kind burns down and leaves nothing, even with a valid grenade definition.
    const SCase cases[] = {
        {CCombatItemGrenade::KIND_SMOKE, -1, SMOKE_KIND_SMOKE, -1, 0.0f, 0},
        {CCombatItemGrenade::KIND_STUN, kStunGrenade, -1, CCombatItemExplosion::MODE_STUN, 23.0f, 0},
        {CCombatItemGrenade::KIND_FRAGMENTATION, kFragGrenade, -1, CCombatItemExplosion::MODE_GRENADE, 35.0f, 70},
        {CCombatItemGrenade::KIND_GAS, -1, SMOKE_KIND_GAS, -1, 0.0f, 0},
        {CCombatItemGrenade::KIND_IMPACT, -1, -1, CCombatItemExplosion::MODE_GRENADE, 60.0f, 100},
        // The blast of a stun or fragmentation grenade comes from a grenade
        // definition only.
        {CCombatItemGrenade::KIND_FRAGMENTATION, kMineTool, -1, -1, 0.0f, 0},
        {CCombatItemGrenade::KIND_STUN, -1, -1, -1, 0.0f, 0},
        {0, kFragGrenade, -1, -1, 0.0f, 0},
        {6, kFragGrenade, -1, -1, 0.0f, 0},
    };
    for (const SCase& c : cases) {
        // A new level for each case, so that the counts of plumes and explosions below start from
        // zero.
        CTacticalLevel level;
        AddTool(level, kFragGrenade, 1, 35.0f, 70);
        AddTool(level, kStunGrenade, 1, 23.0f, 0);
        AddTool(level, kMineTool, 2, 44.0f, 90);
        const CMatVector3 at(10.0f, 20.0f, -30.0f);
        CCombatItemGrenade* grenade = CreateGrenadeItem(*level.combat, c.kind, 4, 77, c.definition, at);
        // Kept because the second update removes the grenade; from then on it may only be looked
        // up by id, not through the pointer.
        const int32_t id = grenade->GetId();
        EXPECT_EQ(grenade->GetType(), COMBAT_ITEM_GRENADE);
        EXPECT_EQ(grenade->GetItemKind(), c.definition);
        EXPECT_FLOAT_EQ(grenade->GetLifetime(), 6.0f);
        // Less than one update of 0.1, so the first update uses the fuse up and the second one
        // acts on it. The checks between the two updates pin down that order: with the fuse at its
        // end the grenade is still there and has left no effect yet.
        grenade->SetLifetime(0.05f);
        level.combat->Update(0.1f);
        ASSERT_NE(level.combat->FindCombatItem(id), nullptr) << c.kind;
        EXPECT_TRUE(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).empty());
        EXPECT_TRUE(ItemsOfType(level, COMBAT_ITEM_SMOKE_PLUME).empty());
        level.combat->Update(0.1f);
        EXPECT_EQ(level.combat->FindCombatItem(id), nullptr) << c.kind;

        const auto plumes = ItemsOfType(level, COMBAT_ITEM_SMOKE_PLUME);
        // An ASSERT rather than an EXPECT, because plumes[0] is read right after it. The same goes
        // for the explosions below.
        ASSERT_EQ(plumes.size(), c.plumeKind >= 0 ? 1u : 0u) << c.kind;
        if (c.plumeKind >= 0) {
            const auto& plume = static_cast<const CCombatItemSmokePlume&>(*plumes[0]);
            EXPECT_EQ(plume.GetSmokeKind(), c.plumeKind);
            EXPECT_EQ(plume.GetItemKind(), c.plumeKind);
            // Value 4 and owner 77 were given to the grenade and must reach what it leaves behind,
            // so that the effect can still be traced to the thrower once the grenade is gone.
            EXPECT_EQ(plume.GetValue(), 4);
            EXPECT_EQ(plume.GetOwner(), 77);
            // Where the grenade was (no physics step has moved its body).
            EXPECT_FLOAT_EQ(plume.GetOrigin().Distance(at), 0.0f);
        }
        const auto explosions = ItemsOfType(level, COMBAT_ITEM_EXPLOSION);
        ASSERT_EQ(explosions.size(), c.explosionMode >= 0 ? 1u : 0u) << c.kind << " " << c.definition;
        if (c.explosionMode >= 0) {
            const auto& explosion = static_cast<const CCombatItemExplosion&>(*explosions[0]);
            EXPECT_EQ(explosion.GetMode(), c.explosionMode);
            EXPECT_FLOAT_EQ(explosion.GetRadius(), c.radius);
            EXPECT_EQ(explosion.GetDamage(), c.damage);
            EXPECT_EQ(explosion.GetValue(), 4);
            EXPECT_EQ(explosion.GetOwner(), 77);
            EXPECT_FLOAT_EQ(explosion.GetPosition().Distance(at), 0.0f);
        }
    }
}

TEST(Grenade, TheFuseRunsSixSeconds)
{
    CTacticalLevel level;
    AddTool(level, kFragGrenade, 1, 35.0f, 70);
    const int32_t id =
        CreateGrenadeItem(*level.combat, CCombatItemGrenade::KIND_FRAGMENTATION, 0, -1, kFragGrenade,
                          CMatVector3(0.0f, 20.0f, 0.0f))
            ->GetId();
    // 24 quarter seconds bring the fuse to 0; the next update sets it off.
    for (int i = 0; i < 24; ++i)
        level.combat->Update(0.25f);
    // A quarter is exact in binary, so 24 updates take the lifetime from 6 to exactly 0 without
    // rounding. With a step such as 0.1 the tick in which the fuse ends would depend on the
    // rounding error.
    EXPECT_NE(level.combat->FindCombatItem(id), nullptr);
    EXPECT_TRUE(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).empty());
    // There are no characters on this level, and still the combat does not count as over while the
    // grenade is waiting to go off.
    EXPECT_FALSE(level.combat->IsOutOfCombat());
    level.combat->Update(0.25f);
    EXPECT_EQ(level.combat->FindCombatItem(id), nullptr);
    EXPECT_EQ(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).size(), 1u);
}

// The velocity the body has at each update is set by the test (no physics
// step runs), so the jolts fall where the script puts them.
TEST(Grenade, OnlyABounceAfterTheFirstTicksCountsAndSetsAnImpactGrenadeOff)
{
    struct SCase {
        const char* name;
        int32_t kind;
        std::vector<float> fall;  // vertical velocity at ticks 1, 2, ...; tick 0 is at rest
        // The tick whose update must end the fuse. It is -1 for the fragmentation grenade as well,
        // which bounces but does not go off from it.
        int32_t bounceTick;       // -1: none counts
        // The loudest noise expected over the whole script; 0 where no bounce counts.
        float jolt;
    };
    // A jolt is the rise of the vertical velocity from one tick to the next: from -20 to 5 is 35.
    // A fall that only gets faster is none, as the second row shows: it gains 10 downward at each
    // tick until -50 and makes no noise. The rows with steps of 2 and 2.5 repeat the same rise at
    // several ticks, so they test the threshold and not the timing.
    const SCase cases[] = {
        // A jolt of 10 at tick 2 is too early; the bounce at tick 4 (a jolt
        // of 35) sets it off.
        {"impact, bounces at 2 and 4", CCombatItemGrenade::KIND_IMPACT, {0, -10, -20, 5, -1, -2}, 4, 35.0f},
        {"impact, bounces at 2 only", CCombatItemGrenade::KIND_IMPACT, {0, -10, -20, -30, -40, -50}, -1, 0.0f},
        // A jolt of exactly 2 is no bounce; one just above is.
        {"impact, jolt of 2 at 3", CCombatItemGrenade::KIND_IMPACT, {0, 0, 2, 4, 6}, -1, 0.0f},
        {"impact, jolt of 2.5 at 3", CCombatItemGrenade::KIND_IMPACT, {0, 0, 2.5f, 5, 7.5f}, 3, 2.5f},
        // Other kinds make the noise and keep their fuse.
        {"fragmentation, bounces at 4", CCombatItemGrenade::KIND_FRAGMENTATION, {0, -10, -20, 5, -1, -2}, -1, 35.0f},
    };
    for (const SCase& c : cases) {
        CTacticalLevel level;
        AddTool(level, kFragGrenade, 1, 35.0f, 70);
        CCombatItemGrenade* grenade =
            CreateGrenadeItem(*level.combat, c.kind, 0, -1, kFragGrenade, CMatVector3(0.0f, 40.0f, 0.0f));
        const int32_t id = grenade->GetId();
        // Exact in binary, and short enough that the longest script takes about a tenth of a
        // second. The six-second fuse cannot run out by itself, so a fuse found at its end was
        // ended by a bounce.
        const float dt = 1.0f / 64.0f;
        level.combat->Update(dt);  // tick 0: the body is made at rest
        ASSERT_NE(grenade->GetActor(), nullptr);
        int32_t wentOffAfter = -1;
        float loudest = 0.0f;
        for (size_t i = 0; i < c.fall.size() && wentOffAfter < 0; ++i) {
            const uint32_t tick = uint32_t(i + 1);
            // Ties the script to the grenade's own tick count: fall[i] must be the velocity seen
            // at tick i + 1, or the limit on early bounces would be tested at the wrong tick.
            ASSERT_EQ(grenade->GetTickCount(), tick);
            // The sideways speed of 3 sets in at tick 1 and then stays the same, so it adds no
            // change at the later ticks where a bounce may count.
            grenade->GetActor()->SetLinearVelocity(CMatVector3(3.0f, c.fall[i], 0.0f));
            level.combat->Update(dt);
            // The noise is sampled after each update and the maximum kept, so that a bounce in the
            // middle of the script is still known at its end.
            loudest = std::max(loudest, grenade->pendingNoise);
            // A bounce does not blow the grenade up on the spot, it ends the fuse. The blast then
            // comes the same way as after six seconds, one update later. Writing the test as a
            // negated "greater than" also catches a lifetime that is not a number.
            const bool fuseEnded = !(grenade->GetLifetime() > 0.0f);
            if (fuseEnded) {
                wentOffAfter = int32_t(tick);
                // It goes off at its next update.
                EXPECT_TRUE(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).empty()) << c.name;
                level.combat->Update(dt);
                EXPECT_EQ(level.combat->FindCombatItem(id), nullptr) << c.name;
                EXPECT_EQ(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).size(), 1u) << c.name;
            }
        }
        // Where no bounce counts, the loop plays the whole script and the value stays at -1.
        EXPECT_EQ(wentOffAfter, c.bounceTick) << c.name;
        // The bounce is heard as loud as its jolt (noise kind 2 is 1.0 here).
        EXPECT_NEAR(loudest, c.jolt, 1e-4f) << c.name;
    }
}

TEST(Grenade, AThrowOfSixtyUnitsLandsAtItsTarget)
{
    CTacticalLevel level;
    // Along +z, clear of the test world's wall and pane.
    const CMatVector3 start(0.0f, CPskTestWorld::kFloorHeight + 5.0f, 0.0f);
    const CMatVector3 target = CTacticalLevel::Floor(0.0f, 60.0f);
    // The angle is a quarter of pi, a throw at 45 degrees.
    const CMatVector3 velocity = ComputeThrowVelocity(start, target, 0.7853982f);
    // Without a definition this grenade would leave no blast, and the test does not need one: it
    // looks only at the flight, which ends before the fuse does.
    CCombatItemGrenade* grenade =
        CreateGrenadeItem(*level.combat, CCombatItemGrenade::KIND_FRAGMENTATION, 0, -1, -1, start);
    // Force is mass times velocity change over time: 10 units of mass and a step of 1/60 second
    // give 10 x 60 = 600 per unit of velocity. The factor has to change along with dt or the
    // body's mass.
    grenade->SetLaunchVector(CMatVector3(velocity.x * 600.0f, velocity.y * 600.0f, velocity.z * 600.0f));
    const float dt = 1.0f / 60.0f;
    level.combat->Update(dt);
    // The physics step comes after the update, because the update makes the body and hands it the
    // launch vector; the step turns that into motion. The loop below keeps the same order.
    level.physics.Step();
    ASSERT_NE(grenade->GetActor(), nullptr);
    // The launch vector acts over the first step as a force on the 10-unit
    // body: it leaves with the throw velocity, less one step of gravity.
    const CMatVector3 first = grenade->GetActor()->GetLinearVelocity();
    const CMatVector3 expected(velocity.x, velocity.y - kThrowGravity * dt, velocity.z);
    EXPECT_LT(first.Distance(expected), velocity.Length() * 0.01f);

    // The first tick the fall turns: it has touched the floor.
    bool landed = false;
    CMatVector3 previous = first;
    // 300 rounds are 5 seconds, within the six-second fuse, so the grenade and its body still
    // exist in each round. A much longer loop would reach through a grenade that is gone.
    for (int i = 0; i < 300 && !landed; ++i) {
        level.combat->Update(dt);
        level.physics.Step();
        const CMatVector3 now = grenade->GetActor()->GetLinearVelocity();
        // In free flight gravity only lowers the vertical velocity. A rise of more than 2 during
        // the fall can therefore only come from touching something.
        if (previous.y < 0.0f && now.y > previous.y + 2.0f) {
            landed = true;
            const CMatVector3 at = grenade->GetPosition();
            // Only the distance on the ground counts; the height is left out because the start,
            // the target and the resting body lie at different heights.
            EXPECT_LT(CMatVector3(at.x - target.x, 0.0f, at.z - target.z).Length(), 5.0f)
                << at.x << " " << at.y << " " << at.z;
        }
        previous = now;
    }
    EXPECT_TRUE(landed);
}

// --- Missiles --------------------------------------------------------------

struct SFlight {
    std::vector<float> distances;  // from the start, after each update
    // The step length after each update, under the same index as in distances. It is given per
    // sixtieth of a second, whatever the tick rate is.
    std::vector<float> steps;
    // Stays -1 if the missile was still there when the run ended; otherwise the number of the
    // update that removed it, counted from 1.
    int32_t goneAfter = -1;  // updates
};

// Runs updates until the missile is gone or the count is used up. It looks the missile up by id
// before reading it, since the reference must not be used after the removal. The update that
// removes it adds no entry, so goneAfter 21 goes with 20 distances.
SFlight Fly(CTacticalLevel& level, CCombatItemMissile& missile, float dt, int32_t updates)
{
    SFlight flight;
    const int32_t id = missile.GetId();
    const CMatVector3 start = missile.GetPosition();
    for (int32_t i = 0; i < updates; ++i) {
        level.combat->Update(dt);
        if (level.combat->FindCombatItem(id) == nullptr) {
            flight.goneAfter = i + 1;
            break;
        }
        flight.distances.push_back(missile.GetPosition().Distance(start));
        flight.steps.push_back(missile.GetStepLength());
    }
    return flight;
}

TEST(Missile, SpeedsUpToItsFullStepAndCoversTheSameGroundAtAnyTickRate)
{
    struct SCase {
        int32_t rate;
        // At 60 ticks the step grows by 25/60 each tick and is flown once. At 30 ticks it grows by
        // 25/30 and is flown for two sixtieths, which gives 25/15 for the first move.
        float firstMove;
        float afterFourSeconds;  // the sum of the steps, each per sixtieth
    };
    // 25/60 x (1 + ... + 240) and 25/15 x (1 + ... + 120).
    const SCase cases[] = {{60, 0.41666667f, 12050.0f}, {30, 1.6666667f, 12100.0f}};
    for (const SCase& c : cases) {
        CTacticalLevel level;
        const CMatVector3 start(0.0f, 20.0f, 0.0f);
        CCombatItemMissile* missile =
            CCombatItemMissile::Create(*level.combat, 0, -1, 80, start, CMatVector3(0.0f, 20.0f, 1000.0f));
        EXPECT_FLOAT_EQ(missile->GetDirection().z, 1.0f);
        const float dt = 1.0f / float(c.rate);
        // Five seconds: four to reach full step and one at full step, well short of the ten after
        // which a missile vanishes. The size check that follows proves it is still there, which
        // the later reads through the pointer need.
        const SFlight flight = Fly(level, *missile, dt, c.rate * 5);
        ASSERT_EQ(flight.distances.size(), size_t(c.rate * 5)) << c.rate;
        EXPECT_NEAR(flight.distances[0], c.firstMove, 1e-4f) << c.rate;
        // Straight along +z.
        EXPECT_NEAR(missile->GetPosition().x, 0.0f, 1e-3f);
        EXPECT_NEAR(missile->GetPosition().y, 20.0f, 1e-3f);
        // Entry n - 1 belongs to update n, so four seconds at 60 ticks end at index 239.
        const size_t fourSeconds = size_t(c.rate * 4) - 1;
        EXPECT_NEAR(flight.steps[fourSeconds], 100.0f, 1e-3f) << c.rate;
        EXPECT_FLOAT_EQ(flight.steps.back(), 100.0f) << c.rate;
        // The sum 1 + ... + 240 is 28920, times 25/60 is 12050; 1 + ... + 120 is 7260, times 25/15
        // is 12100. The longer ticks gain 50 units while speeding up, and the tolerance of 2 is
        // tight enough to tell the two sums apart.
        EXPECT_NEAR(flight.distances[fourSeconds], c.afterFourSeconds, 2.0f) << c.rate;
        // At full step both rates cover 6000 units a second.
        EXPECT_NEAR(flight.distances.back() - flight.distances[fourSeconds], 6000.0f, 1.0f) << c.rate;
    }
}

TEST(Missile, FirstStepAndFullStepAtSixtyTicks)
{
    CTacticalLevel level;
    CCombatItemMissile* missile = CCombatItemMissile::Create(*level.combat, 0, -1, 80, CMatVector3(0.0f, 20.0f, 0.0f),
                                                             CMatVector3(0.0f, 20.0f, 1000.0f));
    const SFlight flight = Fly(level, *missile, 1.0f / 60.0f, 241);
    ASSERT_EQ(flight.steps.size(), 241u);
    EXPECT_NEAR(flight.steps[0], 0.42f, 0.005f);
    // After 201 updates the step is 201 x 25/60 = 83.75, so it is still growing.
    EXPECT_LT(flight.steps[200], 100.0f);
    EXPECT_NEAR(flight.steps[239], 100.0f, 1e-3f);
    // One more update would add another 25/60 if the step were not held at 100. The entry before
    // is compared loosely because it is a sum of 240 rounded additions.
    EXPECT_FLOAT_EQ(flight.steps[240], 100.0f);
    EXPECT_NEAR(flight.distances[240] - flight.distances[239], 100.0f, 1e-2f);
}

TEST(Missile, VanishesAfterTenSecondsWithoutAHit)
{
    for (const int32_t rate : {60, 30}) {
        CTacticalLevel level;
        CCombatItemMissile* missile = CCombatItemMissile::Create(
            *level.combat, 0, -1, 80, CMatVector3(0.0f, 20.0f, 0.0f), CMatVector3(0.0f, 20.0f, 1000.0f));
        const SFlight flight = Fly(level, *missile, 1.0f / float(rate), rate * 11);
        // The sum of many rounded steps of 1/60 or 1/30 can end a little below or above ten
        // seconds, so the removal may come at the tick itself or at the one after it.
        EXPECT_GE(flight.goneAfter, rate * 10) << rate;
        EXPECT_LE(flight.goneAfter, rate * 10 + 1) << rate;
        EXPECT_TRUE(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).empty()) << rate;
        // The one creation reported is the missile's own, so nothing else was made when it
        // vanished.
        EXPECT_EQ(level.listener->Calls("created").size(), 1u) << rate;
    }
}

TEST(Missile, ExplodesAtTheFirstWallInItsWayAtAnyTickRate)
{
    struct SCase {
        int32_t rate;
        float wall;  // z of the thin wall's near face
    };
    // Far enough that the missile flies full steps (200 units a tick at 30
    // per second) when it gets there; spread over one long step.
    const SCase cases[] = {{60, 13000.0f}, {60, 13070.0f}, {30, 13000.0f}, {30, 13050.0f},
                           {30, 13110.0f}, {30, 13170.0f}};
    for (const SCase& c : cases) {
        CTacticalLevel level;
        // Half a unit of depth to each side of the centre puts the near face exactly at c.wall.
        // The wall is 1 unit thick against steps of 100 or 200, so a missile that looked only at
        // where each tick ends would fly through it.
        level.AddBox(CMatVector3(0.0f, 20.0f, c.wall + 0.5f), CMatVector3(50.0f, 50.0f, 0.5f));
        CCombatItemMissile* missile = CCombatItemMissile::Create(
            *level.combat, 6, 41, 77, CMatVector3(0.0f, 20.0f, 0.0f), CMatVector3(0.0f, 20.0f, 1000.0f));
        const SFlight flight = Fly(level, *missile, 1.0f / float(c.rate), c.rate * 10);
        EXPECT_GT(flight.goneAfter, 0) << c.rate << " " << c.wall;
        for (float distance : flight.distances)
            ASSERT_LT(distance, c.wall) << c.rate << " " << c.wall;
        const auto explosions = ItemsOfType(level, COMBAT_ITEM_EXPLOSION);
        ASSERT_EQ(explosions.size(), 1u) << c.rate << " " << c.wall;
        const auto& explosion = static_cast<const CCombatItemExplosion&>(*explosions[0]);
        // The blast sits where the flight met the wall, not where the tick began or would have
        // ended.
        EXPECT_NEAR(explosion.GetPosition().z, c.wall, 0.1f);
        EXPECT_EQ(explosion.GetMode(), CCombatItemExplosion::MODE_MISSILE);
        EXPECT_FLOAT_EQ(explosion.GetRadius(), 60.0f);
        EXPECT_EQ(explosion.GetDamage(), 77u);
        EXPECT_EQ(explosion.GetValue(), 6);
        EXPECT_EQ(explosion.GetOwner(), 41);
    }
}

TEST(Missile, PassesItsOwnersBodyAndHitsTheCharacterAimedAt)
{
    CTacticalLevel level;
    CPlayer& owner = level.AddPlayerWithBody("Gunner", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0));
    level.AddPlayerWithBody("Target", FACTION_ARMY, CTacticalLevel::Floor(0, 30));
    // The missile knows its owner by this id, so it has to be a real one for the test to mean
    // anything.
    ASSERT_GT(owner.GetId(), 0);
    // From inside the owner's torso toward the target's.
    const CMatVector3 start = CPskTestWorld::ZoneCentre(CTacticalLevel::Floor(0, 0), 1);
    const CMatVector3 aim = CPskTestWorld::ZoneCentre(CTacticalLevel::Floor(0, 30), 1);
    CCombatItemMissile::Create(*level.combat, 0, owner.GetId(), 50, start, aim);
    // The limit of 120 updates only keeps a failing test from running on. The 30 units take about
    // a dozen updates: 25/60 x (1 + ... + 12) = 32.5.
    for (int i = 0; i < 120 && ItemsOfType(level, COMBAT_ITEM_EXPLOSION).empty(); ++i)
        level.combat->Update(1.0f / 60.0f);
    const auto explosions = ItemsOfType(level, COMBAT_ITEM_EXPLOSION);
    ASSERT_EQ(explosions.size(), 1u);
    // A hit on the owner's own body would blow about 30 units away from the aim point, far outside
    // the 3 allowed.
    EXPECT_LT(explosions[0]->GetPosition().Distance(aim), 3.0f);
}

TEST(Missile, OneWithoutAWayToGoStaysPutUntilItVanishes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CMatVector3 at(0.0f, 20.0f, 0.0f);
    // Neither target gives a direction: the first lies at the start itself, the second has a
    // coordinate that is not a number.
    const CMatVector3 targets[] = {at, CMatVector3(nan, 20.0f, 5.0f)};
    for (const CMatVector3& target : targets) {
        CTacticalLevel level;
        CCombatItemMissile* missile = CCombatItemMissile::Create(*level.combat, 0, -1, 80, at, target);
        // Steps of a half are exact, so 20 updates make up the ten seconds and the next one
        // removes the missile.
        const SFlight flight = Fly(level, *missile, 0.5f, 30);
        // Comparing with 0 also fails for a distance that is not a number, so this proves that the
        // bad target never gets into the position.
        for (float distance : flight.distances)
            EXPECT_EQ(distance, 0.0f) << target.x;
        EXPECT_EQ(flight.goneAfter, 21) << target.x;
        EXPECT_TRUE(ItemsOfType(level, COMBAT_ITEM_EXPLOSION).empty()) << target.x;
    }
}

// --- Bullet impacts --------------------------------------------------------

TEST(BulletImpact, IsHeardAQuarterAsLoudFromASilencedWeaponAndStaysOneSecond)
{
    struct SCase {
        bool silenced;
        float noise;
    };
    const SCase cases[] = {{true, 0.25f}, {false, 1.0f}};
    for (const SCase& c : cases) {
        CTacticalLevel level;
        const CMatVector3 normal(0.0f, 0.0f, -1.0f);
        CCombatItemBulletImpact* impact = CCombatItemBulletImpact::Create(
            *level.combat, 3, 12, c.silenced, CMatVector3(48.0f, 10.0f, 5.0f), 17, normal);
        const int32_t id = impact->GetId();
        EXPECT_EQ(impact->GetType(), COMBAT_ITEM_BULLET_IMPACT);
        EXPECT_EQ(impact->GetSurface(), 17);
        EXPECT_EQ(impact->GetItemKind(), 17);
        EXPECT_FLOAT_EQ(impact->GetNormal().z, -1.0f);
        // The noise waits in pendingNoise from the creation on, and the next update turns it into
        // noiseLevel, where the checks below find it.
        EXPECT_FLOAT_EQ(impact->pendingNoise, c.noise);
        level.combat->Update(0.25f);
        EXPECT_FLOAT_EQ(impact->noiseLevel, c.noise);
        EXPECT_TRUE(impact->IsActivated());
        EXPECT_EQ(impact->GetActor(), nullptr);
        // With the update above these make four quarters, exactly one second. The impact is still
        // there then and goes with the fifth update.
        for (int i = 0; i < 3; ++i)
            level.combat->Update(0.25f);
        EXPECT_NE(level.combat->FindCombatItem(id), nullptr);
        level.combat->Update(0.25f);
        EXPECT_EQ(level.combat->FindCombatItem(id), nullptr) << c.silenced;
    }
}

}  // namespace
