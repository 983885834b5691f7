// Firing: the shot's direction, bursts, jams, wear, pellets and their
// damage by distance and zone, kills, missed aimed shots, several shots in
// one long tick, the aim time and losing the aim, and the close-range
// switch to a blow. Shots fly through the physics test world at real
// zone capsules that follow their characters.

#include "ShotTestSupport.h"

#include "base/BaseRandom.h"
#include "logic/tactical/CombatCommentary.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/PlayerActionAttack.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerActionWeapon.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/ShotSpread.h"
#include "logic/world/WorldCharacterStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Logic::Kv;
using ShotTest::CShootingLevel;
using ShotTest::CShotLog;
using TacticalTest::CTacticalLevel;

namespace {

constexpr float kPi = 3.14159265f;

// The local generators of a shot draw from the clock; fixed here.
class AttackTest : public ::testing::Test {
protected:
    AttackTest() { BaseFixClockSeed(4242); }
    ~AttackTest() override
    {
        level.combat.reset();
        BaseUnfixClockSeed();
    }

    // Fires the attack's first Update (no aiming) and delivers the events.
    int32_t Fire(CPlayerActionAttack& attack, CPlayer& shooter, float dt = 0.05f)
    {
        const int32_t result = attack.Update(dt, shooter.GetCharacter().GetEvents(), shooter.GetListeners());
        return result;
    }

    void Deliver(float seconds = 1.0f)
    {
        for (float t = 0.0f; t < seconds; t += 0.1f)
            level.Step(0.1f);
    }

    CMatVector3 Muzzle(const CPlayer& shooter) const
    {
        return SPlayerState(shooter).GetBodyPoint(SPlayerState::POINT_EYE, true);
    }

    // Takes the character and its body out of the level.
    void Remove(CPlayer& player)
    {
        const int32_t id = player.GetId();
        level.combat->RemovePlayer(id);
        level.physics.RemoveCharacter(uint32_t(id));
    }

    int CountImpacts() const
    {
        int count = 0;
        for (const auto& [id, item] : level.combat->GetItems())
            count += item->GetType() == COMBAT_ITEM_BULLET_IMPACT ? 1 : 0;
        return count;
    }

    CShootingLevel level;
};

TEST(DeflectShot, EveryDirectionTurnsAsideByTheRadiusAndNeverToNaN)
{
    const float r3 = 1.0f / std::sqrt(3.0f);
    const CMatVector3 directions[] = {
        {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {r3, r3, r3}, {0.6f, 0.0f, -0.8f},
    };
    for (const CMatVector3& d : directions) {
        for (const float radius : {0.0f, 0.1f, 1.0f}) {
            for (const float azimuth : {0.0f, 1.3f, 4.0f}) {
                const CMatVector3 out = DeflectShot(d, azimuth, radius);
                ASSERT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z))
                    << d.x << " " << d.y << " " << d.z;
                EXPECT_NEAR(out.Length(), 1.0f, 1e-5f);
                // The offset lies across the aim: the cone's half angle is atan(radius).
                EXPECT_NEAR(out.Dot(d), 1.0f / std::sqrt(1.0f + radius * radius), 1e-5f)
                    << d.x << " " << d.y << " " << d.z << " r " << radius;
            }
        }
    }
    // Different azimuths go different ways.
    const CMatVector3 a = DeflectShot(CMatVector3(0, 0, 1), 0.0f, 0.5f);
    const CMatVector3 b = DeflectShot(CMatVector3(0, 0, 1), kPi * 0.5f, 0.5f);
    EXPECT_LT(a.Dot(b), 0.9f);
}

TEST_F(AttackTest, AShotStraightAlongXHitsATarget50Away)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30, 0));
    CShotLog log;
    target.AddListener(&log);
    const CMatVector3 muzzle = Muzzle(shooter);
    ASSERT_EQ(ComputeShotSpread(shooter.GetCharacter(), shooter.GetStance(), 1), 0.0f);
    // Along +x exactly.
    CPlayerActionAttack attack(*level.combat, shooter, CMatVector3(30.0f, muzzle.y, muzzle.z), false);
    EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
    ASSERT_EQ(log.damage.size(), 1u);
    EXPECT_GT(log.damage[0].amount, 0);
    const float health = target.GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH);
    EXPECT_TRUE(std::isfinite(health));
    EXPECT_EQ(CountImpacts(), 1);
    for (const auto& [id, item] : level.combat->GetItems()) {
        EXPECT_TRUE(std::isfinite(item->GetPosition().x));
        EXPECT_NEAR(item->GetPosition().x, 30.0f - 2.5f, 0.1f);
    }
    EXPECT_EQ(shooter.GetCharacter().GetStatistics().GetCounter(8), 1);
    EXPECT_EQ(shooter.GetCharacter().GetStatistics().GetCounter(7), 1);
}

TEST_F(AttackTest, BurstSizeFollowsTheFireModeAndTheCartridges)
{
    // A rifle without burst or automatic counts: bursts fall back to
    // single shots, automatic fire gives none.
    constexpr int16_t kNoCounts = 992;
    SItemWeaponData plain = level.characters.table.Find(ShotTest::kRifle)->data.weapon;
    plain.burst = 0;
    plain.autoFire = 0;
    level.characters.table.Register(kNoCounts, CreateWeaponDefinition(kNoCounts, 0, plain));
    struct SCase {
        int16_t weapon;
        int32_t fireMode;
        int16_t cartridges;
        int32_t burst;
        int32_t onFire;
    };
    constexpr int16_t kRifle = ShotTest::kRifle;  // Burst 3, Auto 8
    const SCase cases[] = {{kRifle, 0, 2, 1, 0},     {kRifle, 1, 2, 2, 1},     {kRifle, 1, 10, 3, 1},
                           {kRifle, 2, 5, 5, 2},     {kRifle, 2, 30, 8, 2},    {kRifle, 1, 0, 0, -1},
                           {kNoCounts, 0, 10, 1, 0}, {kNoCounts, 1, 10, 1, 0}, {kNoCounts, 2, 10, 0, -1}};
    float z = -80.0f;
    for (const SCase& c : cases) {
        z += 15.0f;
        CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, z), 0.0f,
                                          c.weapon, ShotTest::kRifleAmmo, c.cartridges, ShotTest::kSight);
        shooter.GetCharacter().SetFireMode(c.fireMode);
        CShotLog log;
        shooter.AddListener(&log);
        CPlayerActionAttack attack(*level.combat, shooter, CTacticalLevel::Floor(40, z), false);
        EXPECT_EQ(attack.GetBurstSize(), c.burst) << c.weapon << " " << c.fireMode << " " << c.cartridges;
        const int32_t result = Fire(attack, shooter);
        if (c.burst == 0) {
            EXPECT_EQ(result, CPlayerAction::RESULT_FAILED);
            EXPECT_TRUE(log.fired.empty());
        } else {
            ASSERT_EQ(log.fired.size(), 1u);
            EXPECT_EQ(log.fired[0], c.onFire) << c.fireMode << " " << c.cartridges;
        }
        Remove(shooter);
    }
}

TEST(WeaponJam, NeverAtNinetyPercentOfItsQualityElseByTheSquareOfTheWear)
{
    CBaseRandom random(77);
    int jams = 0;
    for (int i = 0; i < 10000; ++i)
        jams += TestWeaponJam(100, 90, random) ? 1 : 0;
    EXPECT_EQ(jams, 0);
    jams = 0;
    for (int i = 0; i < 10000; ++i)
        jams += TestWeaponJam(100, 50, random) ? 1 : 0;
    // (90 - 50)^2 / 90^2
    EXPECT_NEAR(float(jams) / 10000.0f, 40.0f * 40.0f / (90.0f * 90.0f), 0.01f);
    EXPECT_FALSE(TestWeaponJam(0, 0, random));
}

// Real attack starts drawing from the combat's generator: a jam shows as
// the clearing action queued before the attack starts over.
TEST_F(AttackTest, AttackStartsJamByTheSquareOfTheWear)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    CWorldCharacterInventory& inventory = shooter.GetCharacter().GetInventory();
    // Straight up: nothing is hit, so only the jam test draws from the generator.
    CMatVector3 sky = shooter.GetGroundPosition();
    sky.y += 500.0f;
    struct SCase {
        int16_t condition;
        float rate;
    };
    const SCase cases[] = {{90, 0.0f}, {50, 40.0f * 40.0f / (90.0f * 90.0f)}};
    for (const SCase& c : cases) {
        int jams = 0;
        for (int i = 0; i < 10000; ++i) {
            inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0)->condition = c.condition;
            inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0)->count = 10;
            CPlayerActionAttack attack(*level.combat, shooter, sky, false);
            ASSERT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
            const bool jammed =
                !attack.GetPreQueue().empty() && attack.GetPreQueue().front()->GetType() == CPlayerActionJamming::TYPE;
            jams += jammed ? 1 : 0;
        }
        if (c.rate == 0.0f)
            EXPECT_EQ(jams, 0);
        else
            EXPECT_NEAR(float(jams) / 10000.0f, c.rate, 0.01f) << c.condition;
    }
}

TEST_F(AttackTest, AJamClearsAndStartsTheAttackOver)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    // Worn to nothing but still firing: every start jams.
    shooter.GetCharacter().GetInventory().GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0)->condition = 1;
    CPlayerActionAttack attack(*level.combat, shooter, CTacticalLevel::Floor(40, 0), false);
    ASSERT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
    ASSERT_EQ(attack.GetPreQueue().size(), 1u);
    EXPECT_EQ(attack.GetPreQueue().front()->GetType(), CPlayerActionJamming::TYPE);
    EXPECT_FALSE(attack.IsStarted());
    EXPECT_TRUE(attack.IsFirstTick());
    EXPECT_EQ(shooter.GetCharacter().GetStatistics().GetCounter(7), 0);
}

TEST_F(AttackTest, AWornOutWeaponCannotFire)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    shooter.GetCharacter().GetInventory().GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0)->condition = 0;
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30, 0));
    CShotLog log;
    shooter.AddListener(&log);
    CPlayerActionAttack attack(*level.combat, shooter, target.GetBodySamplePoints().points[4], false);
    EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_FAILED);
    Deliver();
    EXPECT_EQ(log.Count(CPlayerActionAttack::EVENT_WORN_OUT), 1);
    EXPECT_EQ(CountImpacts(), 0);
    EXPECT_EQ(shooter.GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).count,
              10);
}

TEST_F(AttackTest, NinePelletsWithoutSpreadShareOneTraceAndDivideTheDamage)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kShotgun, ShotTest::kBuckshot, 10, ShotTest::kSight);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30, 0));
    CShotLog log;
    target.AddListener(&log);
    // The torso, 3 and more from every zone point.
    const CMatVector3 aim(30.0f, CPskTestWorld::kFloorHeight + 13.0f, 0.0f);
    CBaseRandom draws = level.characters.random;
    float sum = 0.0f;
    for (int i = 0; i < 9; ++i)
        sum += 10.0f * (0.9f + 0.2f * float(draws.NextFloat()));
    CPlayerActionAttack attack(*level.combat, shooter, aim, false);
    EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
    ASSERT_EQ(log.damage.size(), 1u);
    EXPECT_EQ(log.damage[0].amount, int32_t(std::lround(sum * 0.75f)));
    EXPECT_EQ(log.damage[0].flags & CPlayerActionAttack::FLAG_CRITICAL, 0u);
    // Nine marks, all at one point.
    std::vector<CMatVector3> marks;
    for (const auto& [id, item] : level.combat->GetItems()) {
        if (item->GetType() == COMBAT_ITEM_BULLET_IMPACT)
            marks.push_back(item->GetPosition());
    }
    ASSERT_EQ(marks.size(), 9u);
    for (const CMatVector3& mark : marks)
        EXPECT_LT(mark.Distance(marks[0]), 1e-4f);
}

TEST_F(AttackTest, AHitAtAZonePointIsCriticalAndDrawsNothing)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30, 0));
    CShotLog log;
    target.AddListener(&log);
    CPlayerActionAttack attack(*level.combat, shooter, SPlayerState(target).GetBodyPoint(SPlayerState::POINT_TORSO, true),
                               false);
    EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
    ASSERT_EQ(log.damage.size(), 1u);
    // 90 x 2 at the torso's 0.75, no random factor.
    EXPECT_EQ(log.damage[0].amount, 135);
    EXPECT_NE(log.damage[0].flags & CPlayerActionAttack::FLAG_CRITICAL, 0u);
    EXPECT_EQ(shooter.GetCharacter().GetStatistics().GetCounter(10), 1);
}

TEST_F(AttackTest, DamageFallsOffBetweenTenAndTwentyRanges)
{
    struct SCase {
        float ranges;
        float falloff;
    };
    const SCase cases[] = {{10.0f, 1.0f}, {15.0f, 0.5f}, {19.0f, 0.1f}};
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(0, -150), kPi * 0.5f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 30, ShotTest::kSight);
    const float range = shooter.GetCharacter().GetDerivedValue(8, 0.0f);
    ASSERT_NEAR(range, 10.0f, 1e-4f);
    const CMatVector3 muzzle = Muzzle(shooter);
    int hits = 0;
    for (const SCase& c : cases) {
        // The torso's front is where the trace stops.
        const float centre = muzzle.z + c.ranges * range + 2.5f;
        CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(0, centre));
        CShotLog log;
        target.AddListener(&log);
        CBaseRandom draws = level.characters.random;
        const float expected = 90.0f * c.falloff * (0.9f + 0.2f * float(draws.NextFloat())) * 0.75f;
        const int before = CountImpacts();
        CPlayerActionAttack attack(*level.combat, shooter, CMatVector3(0.0f, muzzle.y, centre), false);
        EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
        ASSERT_EQ(log.damage.size(), 1u) << c.ranges;
        EXPECT_NEAR(float(log.damage[0].amount), expected, 1.01f) << c.ranges;
        EXPECT_EQ(CountImpacts(), before + 1) << c.ranges;
        ++hits;
        EXPECT_EQ(shooter.GetCharacter().GetStatistics().GetCounter(8), hits);
        Remove(target);
    }
}

TEST_F(AttackTest, AShotThatStrikesTheShootersOwnBodyFailsAndAppliesNothing)
{
    // Only a caster without a sender filter (id 0) can strike its own body.
    auto characterTemplate = LogicTest::MakeTemplate("self", FACTION_MERCENARIES);
    CWorldCharacter self(level.characters.clock, level.characters.random, *characterTemplate, 0,
                         level.characters.table, nullptr);
    auto* shooter = new CPlayer(*level.combat, self, CTacticalLevel::Floor(0, 0), 0.0f);
    ASSERT_TRUE(level.combat->AddPlayer(shooter));
    level.AddBody(0, CTacticalLevel::Floor(0, 0));
    CWorldCharacterInventory& inventory = self.GetInventory();
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(ShotTest::kRifle, 1, 100, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack(ShotTest::kRifleAmmo, 10, 0, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_ATTACHMENT, 0) = CItemStack(ShotTest::kSight, 1, 100, 0);
    CShotLog log;
    shooter->AddListener(&log);
    const CMatVector3 muzzle = Muzzle(*shooter);
    // Back through its own torso.
    CPlayerActionAttack attack(*level.combat, *shooter, CMatVector3(-30.0f, muzzle.y - 2.0f, muzzle.z), false);
    EXPECT_EQ(Fire(attack, *shooter), CPlayerAction::RESULT_FAILED);
    EXPECT_EQ(CountImpacts(), 0);
    EXPECT_TRUE(log.damage.empty());
    EXPECT_EQ(self.GetStatistics().GetCounter(7), 1);  // fired, and struck itself
    EXPECT_EQ(self.GetStatistics().GetCounter(8), 0);
    EXPECT_TRUE(attack.GetDamageList().empty());
    level.combat->RemovePlayer(0);
    level.physics.RemoveCharacter(0);
}

TEST_F(AttackTest, AKillCountsPushesAndIsTold)
{
    for (const bool critical : {false, true}) {
        CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, critical ? 30 : 0),
                                          0.0f, ShotTest::kHeavyRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
        CPlayer& target =
            level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30, critical ? 30 : 0));
        CShotLog log;
        shooter.AddListener(&log);
        const CMatVector3 aim = critical ? SPlayerState(target).GetBodyPoint(SPlayerState::POINT_TORSO, true)
                                         : CMatVector3(30.0f, CPskTestWorld::kFloorHeight + 13.0f, critical ? 30 : 0);
        level.listener->calls.clear();
        CPlayerActionAttack attack(*level.combat, shooter, aim, false);
        EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
        EXPECT_LE(target.GetCharacter().GetPoints(CWorldCharacter::POINTS_HEALTH), 0.0f);
        const CWorldCharacterStatistics& statistics = shooter.GetCharacter().GetStatistics();
        EXPECT_EQ(statistics.GetCounter(11), 1);
        EXPECT_GT(statistics.GetCounter(12), 0);
        EXPECT_EQ(statistics.GetCounter(13), 0);
        EXPECT_EQ(level.listener->Calls("shot"), std::vector<std::string>{"shot"});
        const float impulse = target.GetHitImpulse().Length();
        EXPECT_GE(impulse, 120000.0f * 0.999f);
        EXPECT_LE(impulse, 170000.0f * 1.001f);
        EXPECT_GT(target.GetHitImpulse().x, 0.0f);
        Deliver();
        EXPECT_EQ(log.Count(CPlayerActionAttack::EVENT_KILLED), critical ? 0 : 1);
        EXPECT_EQ(log.Count(CPlayerActionAttack::EVENT_KILLED_CRITICAL), critical ? 1 : 0);
        Remove(shooter);
        Remove(target);
    }
}

TEST_F(AttackTest, AMissedAimedShotIsRemarkedUnlessAHitFollows)
{
    for (const bool thenHit : {false, true}) {
        CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, thenHit ? 40 : 0),
                                          0.0f, ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
        CPlayer& target =
            level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(10, thenHit ? 40 : 0));
        CShotLog log;
        shooter.AddListener(&log);
        // Into the sky: nothing is struck.
        const CMatVector3 muzzle = Muzzle(shooter);
        CPlayerActionAttack miss(*level.combat, shooter, CMatVector3(muzzle.x + 10.0f, muzzle.y + 50.0f, muzzle.z),
                                 true);
        EXPECT_EQ(Fire(miss, shooter), CPlayerAction::RESULT_RUNNING);
        EXPECT_EQ(CountImpacts(), 0);
        level.Step(0.3f);
        if (thenHit) {
            CPlayerActionAttack hit(*level.combat, shooter,
                                    SPlayerState(target).GetBodyPoint(SPlayerState::POINT_TORSO, true), true);
            EXPECT_EQ(Fire(hit, shooter), CPlayerAction::RESULT_RUNNING);
        }
        Deliver(1.5f);
        EXPECT_EQ(log.Count(CPlayerActionAttack::EVENT_MISSED), thenHit ? 0 : 1);
        Remove(target);
        Remove(shooter);
    }
}

// A shot into the floor leaves its impact but hits nobody: an aimed one is
// remarked as missed, and the hit counter counts characters struck only.
TEST_F(AttackTest, AShotThatStrikesTheFloorIsAMiss)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(10, 0));
    CShotLog log;
    shooter.AddListener(&log);
    const CWorldCharacterStatistics& statistics = shooter.GetCharacter().GetStatistics();
    // Miss into the floor short of the target, hit, miss again.
    const struct {
        bool hit;
        int32_t hits;
    } shots[] = {{false, 0}, {true, 1}, {false, 1}};
    for (const auto& shot : shots) {
        const CMatVector3 at =
            shot.hit ? SPlayerState(target).GetBodyPoint(SPlayerState::POINT_TORSO, true) : CTacticalLevel::Floor(-5, 0);
        CPlayerActionAttack attack(*level.combat, shooter, at, true);
        const int impacts = CountImpacts();
        EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
        EXPECT_EQ(CountImpacts(), impacts + 1);
        EXPECT_EQ(statistics.GetCounter(8), shot.hits) << "after a " << (shot.hit ? "hit" : "miss");
        // Past the remark's cool-down, so that each miss is told.
        Deliver(6.0f);
        EXPECT_EQ(log.Count(CPlayerActionAttack::EVENT_MISSED), shot.hit ? 1 : shot.hits + 1);
    }
    EXPECT_EQ(statistics.GetCounter(7), 3);
}

TEST_F(AttackTest, ALongTickFiresSeveralShots)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 30, ShotTest::kSight);
    shooter.GetCharacter().SetFireMode(2);
    CPlayerActionAttack attack(*level.combat, shooter, CTacticalLevel::Floor(40, 0), false);
    ASSERT_EQ(attack.GetBurstSize(), 8);
    // RPM 600: a shot every 0.1 s, the first at once.
    EXPECT_EQ(Fire(attack, shooter, 0.45f), CPlayerAction::RESULT_RUNNING);
    EXPECT_EQ(attack.GetShotsLeft(), 3);
    EXPECT_NEAR(attack.GetNextShotTimer(), 0.05f, 1e-4f);
    EXPECT_EQ(shooter.GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).count, 25);
}

TEST_F(AttackTest, AimTimeByDistanceHandlingRangeAndGuard)
{
    CPlayer& plain = level.AddArmed("plain", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0), 0.0f,
                                    ShotTest::kRangeRifle, ShotTest::kRifleAmmo, 10);
    CPlayer& sighted = level.AddArmed("sighted", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 20), 0.0f,
                                      ShotTest::kRangeRifle, ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(100, 0));
    CPlayer& target2 = level.AddPlayerWithBody("target2", FACTION_ARMY, CTacticalLevel::Floor(100, 20));
    ASSERT_EQ(plain.GetStance(), CPlayer::STANCE_STANDING);
    EXPECT_NEAR(ComputeAimDuration(plain, &target), 0.406f, 0.0005f);
    EXPECT_NEAR(ComputeAimDuration(sighted, &target2), 0.580f, 0.0005f);
    // At a point: no distance, no range factor.
    EXPECT_NEAR(ComputeAimDuration(plain, nullptr), 0.5f * 2.0f / std::sqrt(10.0f), 1e-4f);

    auto* guard = new CPlayerActionGuard(*level.combat, plain, nullptr);
    plain.SetAction(guard);
    for (int i = 0; i < 30 && guard->GetElapsed() <= 2.0f; ++i)
        guard->Tick(0.1f, plain.GetCharacter().GetEvents(), {});
    ASSERT_GT(guard->GetElapsed(), 2.0f);
    EXPECT_NEAR(ComputeAimDuration(plain, &target), 0.406f * 0.5f, 0.0005f);
    plain.SetAction(nullptr);
}

TEST_F(AttackTest, AimTimeOverADistanceForAPlannedStanceAndTargetKind)
{
    CPlayer& plain = level.AddArmed("plain", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0), 0.0f,
                                    ShotTest::kRangeRifle, ShotTest::kRifleAmmo, 10);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(100, 0));
    // The two-player form is the distance form at the ground distance.
    const int32_t stance = plain.GetStance();
    EXPECT_FLOAT_EQ(ComputeAimDuration(plain, stance, AIM_AT_PLAYER, 100.0f), ComputeAimDuration(plain, &target));
    EXPECT_FLOAT_EQ(ComputeAimDuration(plain, stance, AIM_AT_POINT, 0.0f), ComputeAimDuration(plain, nullptr));
    // The range factor counts only at a player: a vehicle at 100 costs the
    // distance alone.
    const float handling = 2.0f / std::sqrt(10.0f);
    EXPECT_NEAR(ComputeAimDuration(plain, stance, AIM_AT_VEHICLE, 100.0f), handling * (0.5f + 100.0f * 0.0005f),
                1e-4f);
    // A planned stance (prone 1.0 s) replaces the live one (standing 0.5 s).
    ASSERT_EQ(stance, CPlayer::STANCE_STANDING);
    EXPECT_NEAR(ComputeAimDuration(plain, 0, AIM_AT_VEHICLE, 0.0f), handling * 1.0f, 1e-4f);
    EXPECT_NEAR(ComputeAimDuration(plain, 0, AIM_AT_PLAYER, 100.0f) /
                    ComputeAimDuration(plain, stance, AIM_AT_PLAYER, 100.0f),
                1.05f / 0.55f, 1e-4f);
}

TEST_F(AttackTest, TheAimIsLostByATurnOrTwoSecondsOutOfSight)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0), 0.0f,
                                      ShotTest::kRifle, ShotTest::kRifleAmmo, 10);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(60, 0));
    CShotLog log;
    shooter.AddListener(&log);
    CCharacterEventQueue& events = shooter.GetCharacter().GetEvents();

    // Stepping 3 degrees aside within a tick.
    CPlayerActionAim aim(*level.combat, shooter, target.GetId(), 1);
    EXPECT_EQ(aim.Update(0.01f, events, {}), CPlayerAction::RESULT_RUNNING);
    const float aside = 3.0f * kPi / 180.0f;
    level.Move(target, CTacticalLevel::Floor(60.0f * std::cos(aside), 60.0f * std::sin(aside)));
    EXPECT_EQ(aim.Update(0.01f, events, {}), CPlayerAction::RESULT_FAILED);
    Deliver(0.5f);
    EXPECT_EQ(log.Count(CPlayerActionAim::EVENT_AIM_LOST), 1);

    // Behind a wall for two seconds.
    level.Move(target, CTacticalLevel::Floor(60, 0));
    shooter.SetAngle(0.0f);
    shooter.SetTargetAngle(0.0f);
    level.AddBox(CMatVector3(30.0f, CPskTestWorld::kFloorHeight + 15.0f, 0.0f), CMatVector3(1.0f, 15.0f, 10.0f));
    CPlayerActionAim hidden(*level.combat, shooter, target.GetId(), 1);
    int32_t result = CPlayerAction::RESULT_RUNNING;
    float t = 0.0f;
    for (; t < 5.0f && result == CPlayerAction::RESULT_RUNNING; t += 0.1f)
        result = hidden.Update(0.1f, events, {});
    EXPECT_EQ(result, CPlayerAction::RESULT_FAILED);
    EXPECT_NEAR(t, 2.0f, 0.15f);
    Deliver(0.5f);
    EXPECT_EQ(log.Count(CPlayerActionAim::EVENT_AIM_LOST), 2);
}

TEST_F(AttackTest, AnAttackOnACharacterCloseByBecomesABlow)
{
    struct SCase {
        float distance;
        bool blow;
    };
    for (const SCase c : {SCase{14.0f, true}, SCase{16.0f, false}}) {
        CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(0, c.distance * 4),
                                          0.0f, ShotTest::kRifle, ShotTest::kRifleAmmo, 10);
        CPlayer& target =
            level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(c.distance, c.distance * 4));
        CPlayerActionAttackPlayer attack(*level.combat, shooter, target.GetId(), 1);
        ASSERT_EQ(attack.Begin(shooter.GetCharacter().GetEvents()), CPlayerAction::RESULT_RUNNING);
        ASSERT_FALSE(attack.GetPreQueue().empty());
        const CPlayerAction* first = attack.GetPreQueue().front();
        EXPECT_EQ(dynamic_cast<const CPlayerActionMeleeAttack*>(first) != nullptr, c.blow) << c.distance;
        EXPECT_EQ(dynamic_cast<const CPlayerActionAim*>(first) != nullptr, !c.blow) << c.distance;
        EXPECT_EQ(attack.GetShotsLeft() == 0, c.blow);
    }
}

TEST_F(AttackTest, ThreeAttackersWithinThreeSecondsMakeAMercenaryRemark)
{
    struct SCase {
        std::vector<int32_t> attackers;
        float apart;
        int remarks;
    };
    const SCase cases[] = {{{101, 102, 103}, 0.5f, 1}, {{101, 101, 101}, 0.5f, 0}, {{101, 102, 103}, 1.6f, 0},
                           {{101, 102, 101, 103}, 0.4f, 1}};
    float x = -60.0f;
    for (const SCase& c : cases) {
        x += 30.0f;
        CPlayer& merc = level.AddPlayer("merc" + std::to_string(int(x)), FACTION_MERCENARIES, CTacticalLevel::Floor(x, 0));
        CShotLog log;
        merc.AddListener(&log);
        level.combat->GetCommentary().GetRecords()[merc.GetCharacter().GetName()] =
            std::make_unique<SCommentaryRecord>();
        for (int32_t attacker : c.attackers) {
            level.combat->GetCommentary().OnAttacked(attacker, merc);
            level.Step(c.apart);
        }
        Deliver(0.5f);
        EXPECT_EQ(log.Count(CCombatCommentary::EVENT_UNDER_FIRE), c.remarks) << x;
        Remove(merc);
    }
}

TEST_F(AttackTest, AReloadWithoutAmmunitionSuppliesOnlyTheOtherSides)
{
    struct SCase {
        int32_t faction;
        int32_t begun;
        int noAmmunitionEvents;
    };
    const SCase cases[] = {{FACTION_ARMY, CPlayerAction::RESULT_RUNNING, 0},
                           {FACTION_MERCENARIES, CPlayerAction::RESULT_FAILED, 1}};
    float z = -20.0f;
    for (const SCase& c : cases) {
        z += 20.0f;
        CPlayer& shooter = level.AddArmed("reloader", c.faction, CTacticalLevel::Floor(0, z), 0.0f, ShotTest::kRifle,
                                          -1, 0);
        CShotLog log;
        shooter.AddListener(&log);
        CPlayerActionReload reload(*level.combat, shooter);
        EXPECT_EQ(reload.Begin(shooter.GetCharacter().GetEvents()), c.begun) << c.faction;
        Deliver(0.5f);
        EXPECT_EQ(log.Count(CPlayerActionReload::EVENT_NO_AMMUNITION), c.noAmmunitionEvents) << c.faction;
        if (c.begun == CPlayerAction::RESULT_RUNNING) {
            int32_t result = CPlayerAction::RESULT_RUNNING;
            for (int i = 0; i < 60 && result == CPlayerAction::RESULT_RUNNING; ++i)
                result = reload.Tick(0.1f, shooter.GetCharacter().GetEvents(), shooter.GetListeners());
            EXPECT_EQ(result, CPlayerAction::RESULT_DONE);
            EXPECT_GT(shooter.GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).count,
                      0);
            EXPECT_EQ(log.reloads, 1);
        }
        Remove(shooter);
    }
}

TEST_F(AttackTest, AShotAtAMercenaryIsReportedToTheCommentary)
{
    CPlayer& shooter = level.AddArmed("shooter", FACTION_ARMY, CTacticalLevel::Floor(-20, 0), 0.0f, ShotTest::kRifle,
                                      ShotTest::kRifleAmmo, 10, ShotTest::kSight);
    CPlayer& merc = level.AddPlayerWithBody("merc", FACTION_MERCENARIES, CTacticalLevel::Floor(30, 0));
    SCommentaryRecord* record = new SCommentaryRecord();
    level.combat->GetCommentary().GetRecords()[merc.GetCharacter().GetName()].reset(record);
    level.Step(0.1f);  // positions settle
    CPlayerActionAttackPlayer attack(*level.combat, shooter, merc.GetId(), 1);
    EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
    EXPECT_EQ(attack.GetShotsLeft(), 0);
    EXPECT_EQ(record->slots[0].attacker, shooter.GetId());
    EXPECT_EQ(record->slots[0].age, 0.0f);
    EXPECT_EQ(record->slots[1].attacker, -1);
}

TEST_F(AttackTest, ARepeatedAttackShootsFromAfarStrikesCloseByAndEndsWhenTheTargetIsDown)
{
    struct SCase {
        float distance;
        bool down;
        int32_t result;
        int32_t pushedType;  // -1: nothing
        bool blow;
    };
    const SCase cases[] = {{30.0f, false, CPlayerAction::RESULT_RUNNING, CPlayerActionAttack::TYPE, false},
                           {10.0f, false, CPlayerAction::RESULT_RUNNING, CPlayerActionMeleeAttack::TYPE, true},
                           {30.0f, true, CPlayerAction::RESULT_DONE, -1, false}};
    float z = -60.0f;
    for (const SCase& c : cases) {
        z += 30.0f;
        CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(0, z), 0.0f,
                                          ShotTest::kRifle, ShotTest::kRifleAmmo, 10);
        CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(c.distance, z));
        if (c.down)
            target.GetCharacter().SetFlags(target.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
        level.Step(0.1f);
        CPlayerActionAttackRepeated repeated(*level.combat, shooter, 3600.0f, CPlayerActionAttack::TYPE,
                                             target.GetId(), 1);
        CCharacterEventQueue& events = shooter.GetCharacter().GetEvents();
        ASSERT_EQ(repeated.Begin(events), CPlayerAction::RESULT_RUNNING);
        EXPECT_EQ(repeated.Update(0.1f, events, {}), c.result) << c.distance;
        if (c.pushedType < 0) {
            EXPECT_TRUE(repeated.GetPreQueue().empty());
        } else {
            ASSERT_EQ(repeated.GetPreQueue().size(), 1u);
            const CPlayerAction* pushed = repeated.GetPreQueue().front();
            EXPECT_EQ(pushed->GetType(), c.pushedType);
            EXPECT_EQ(dynamic_cast<const CPlayerActionMeleeAttack*>(pushed) != nullptr, c.blow);
            EXPECT_EQ(pushed->GetTargetId(), target.GetId());
        }
        Remove(shooter);
        Remove(target);
    }
    CPlayer& alone = level.AddArmed("alone", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 90), 0.0f, ShotTest::kRifle,
                                    ShotTest::kRifleAmmo, 10);
    CPlayerActionAttackRepeated nobody(*level.combat, alone, 3600.0f, CPlayerActionAttack::TYPE, 9999, 1);
    EXPECT_EQ(nobody.Begin(alone.GetCharacter().GetEvents()), CPlayerAction::RESULT_FAILED);
}

TEST_F(AttackTest, OddWeaponDataFiresAtTheDefaultRateWithOnePellet)
{
    // RPM 0 and no projectiles, as damaged item data could give them.
    constexpr int16_t kOddRifle = 990;
    constexpr int16_t kOddAmmo = 991;
    const SItemDefinition* rifle = level.characters.table.Find(ShotTest::kRifle);
    ASSERT_NE(rifle, nullptr);
    SItemWeaponData odd = rifle->data.weapon;
    odd.rpm = 0;
    level.characters.table.Register(kOddRifle, CreateWeaponDefinition(kOddRifle, 0, odd));
    SItemAmmunitionData none = SItemAmmunitionData::Defaults();
    none.calibre = ShotTest::kCalibre;
    none.projectiles = 0;
    level.characters.table.Register(kOddAmmo, CreateAmmunitionDefinition(kOddAmmo, none));

    CPlayer& shooter = level.AddArmed("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0), 0.0f, kOddRifle,
                                      kOddAmmo, 10, ShotTest::kSight);
    CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30, 0));
    CShotLog log;
    target.AddListener(&log);
    EXPECT_TRUE(std::isfinite(ComputeAimDuration(shooter, &target)));
    CPlayerActionAttack attack(*level.combat, shooter, SPlayerState(target).GetBodyPoint(SPlayerState::POINT_TORSO, true),
                               false);
    EXPECT_EQ(Fire(attack, shooter), CPlayerAction::RESULT_RUNNING);
    EXPECT_NEAR(attack.GetNextShotTimer(), 0.1f - 0.05f, 1e-5f);  // 60 / 600 after the tick
    ASSERT_EQ(log.damage.size(), 1u);
    EXPECT_EQ(log.damage[0].amount, 135);  // one whole pellet, critical at the torso
    EXPECT_EQ(CountImpacts(), 1);
}

}  // namespace
