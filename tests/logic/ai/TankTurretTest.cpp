// The tank turret: who it picks, how it turns, when it drops a target, the
// shot and its arc, and a tank that is destroyed while it aims.
#include "../tactical/TacticalTestSupport.h"

#include "logic/ai/TankTurret.h"
#include "logic/tactical/CombatItemGrenade.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

constexpr float kTick = 1.0f / 30.0f;
constexpr float kDegree = 0.017453292f;
// The turret stands at the origin of the floor; its targets lie towards -z,
// clear of the test world's walls.
const CMatVector3 kPivot = CTacticalLevel::Floor(0.0f, 0.0f);
constexpr float kSouth = -MatPi / 2.0f;

CMatVector3 South(float distance, float x = 0.0f)
{
    return CTacticalLevel::Floor(x, -distance);
}

// Ticks the turret while the condition holds, for the limit at most; the
// seconds it ticked.
template <class Condition>
float TickWhile(STankTurret& turret, CCombat& combat, float limit, Condition holds)
{
    float elapsed = 0.0f;
    while (holds() && elapsed < limit) {
        turret.Update(combat, kTick);
        elapsed += kTick;
    }
    return elapsed;
}

// The target's body points whose line from the muzzle is clear or first
// meets the target: how a fixture shows what the turret can see.
int32_t VisiblePoints(const STankTurret& turret, const CPlayer& target)
{
    const CMatVector3& at = target.GetGroundPosition();
    const CMatVector3 muzzle = turret.GetMuzzlePoint(std::atan2(at.z - kPivot.z, at.x - kPivot.x));
    const SPlayerState pose(target);
    int32_t count = 0;
    for (int32_t kind = 0; kind < 9; ++kind) {
        int32_t hit = -1;
        if (!CRaycast::RaycastPlayer(muzzle, pose.GetBodyPoint(kind, false), CRaycast::TYPE_VISIBILITY, -1,
                                     CRaycast::SENDER_NONE, hit) ||
            hit == target.GetId())
            ++count;
    }
    return count;
}

// Hides a standing character's feet (points 7 and 8) and head top (points 0
// and 1) from a muzzle far to its north: five of its nine points stay in
// sight.
void HideFeetAndHead(CTacticalLevel& level, const CMatVector3& foot)
{
    level.AddBox(CMatVector3(foot.x, foot.y + 2.75f, foot.z + 5.0f), CMatVector3(5.0f, 2.75f, 0.5f));
    level.AddBox(CMatVector3(foot.x, foot.y + 17.0f, foot.z + 5.0f), CMatVector3(5.0f, 1.5f, 0.5f));
}

int32_t CountShells(const CCombat& combat)
{
    std::vector<CCombatItem*> items;
    combat.CollectCombatItems(items, COMBAT_ITEM_GRENADE);
    return int32_t(items.size());
}

}  // namespace

TEST(TankTurret, StartValuesAndConstants)
{
    const CVehicleTank tank(3, CMatVector3(10.0f, 4.0f, -20.0f), 0.75f);
    const STankTurret& turret = tank.GetTurret();
    EXPECT_EQ(turret.faction, 2);
    EXPECT_EQ(turret.position.x, 10.0f);
    EXPECT_EQ(turret.position.y, 4.0f);
    EXPECT_EQ(turret.position.z, -20.0f);
    EXPECT_EQ(turret.heading, 0.75f);
    EXPECT_EQ(turret.state, STankTurret::STATE_SEARCH);
    EXPECT_EQ(turret.timer, 0.0f);
    EXPECT_EQ(turret.targetId, -1);
    EXPECT_EQ(turret.targetPoint.Length(), 0.0f);

    EXPECT_FLOAT_EQ(STankTurret::kAimTolerance, kDegree);
    EXPECT_FLOAT_EQ(STankTurret::kTurnRate, 0.15707964f);
    EXPECT_FLOAT_EQ(STankTurret::kLaunchAngle, 5.0f * kDegree);

    // The muzzle offset (60, 17, 0) turned to the bearing.
    struct SCase {
        float bearing;
        CMatVector3 offset;
    };
    const SCase cases[] = {
        {0.0f, CMatVector3(60.0f, 17.0f, 0.0f)},
        {MatPi / 2.0f, CMatVector3(0.0f, 17.0f, 60.0f)},
        {kSouth, CMatVector3(0.0f, 17.0f, -60.0f)},
        {MatPi, CMatVector3(-60.0f, 17.0f, 0.0f)},
        {MatPi / 6.0f, CMatVector3(51.961525f, 17.0f, 30.0f)},
    };
    for (const SCase& c : cases) {
        const CMatVector3 muzzle = turret.GetMuzzlePoint(c.bearing);
        EXPECT_NEAR(muzzle.x, 10.0f + c.offset.x, 1e-4f) << c.bearing;
        EXPECT_NEAR(muzzle.y, 4.0f + c.offset.y, 1e-4f) << c.bearing;
        EXPECT_NEAR(muzzle.z, -20.0f + c.offset.z, 1e-4f) << c.bearing;
    }
}

TEST(TankTurret, MatSign)
{
    struct SCase {
        float x;
        float sign;
    };
    const SCase cases[] = {{0.5f, 1.0f}, {1e-30f, 1.0f}, {-2.0f, -1.0f}, {0.0f, 0.0f}, {-0.0f, 0.0f},
                           {std::nanf(""), 0.0f}};
    for (const SCase& c : cases)
        EXPECT_EQ(MatSign(c.x), c.sign) << c.x;
}

TEST(TankTurret, OnlyHostileCharactersWithinRangeAndNotDyingAreChosen)
{
    struct SCase {
        const char* name;
        float distance;
        int32_t faction;
        bool dying;
        bool chosen;
    };
    const SCase cases[] = {
        {"99.9 away", 99.9f, FACTION_MERCENARIES, false, false},
        {"100.1 away", 100.1f, FACTION_MERCENARIES, false, true},
        {"699.9 away", 699.9f, FACTION_MERCENARIES, false, true},
        {"700.1 away", 700.1f, FACTION_MERCENARIES, false, false},
        {"dying", 300.0f, FACTION_MERCENARIES, true, false},
        {"the militia", 300.0f, FACTION_MILITIA, false, true},
        {"the turret's own side", 300.0f, FACTION_ARMY, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTacticalLevel level;
        CPlayer& target = level.AddPlayerWithBody("T", c.faction, South(c.distance));
        if (c.dying) {
            CWorldCharacter& character = target.GetCharacter();
            character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DYING);
        }
        STankTurret turret(kPivot, kSouth);
        ASSERT_EQ(VisiblePoints(turret, target), 9);
        EXPECT_EQ(turret.FindTarget(*level.combat), c.chosen ? target.GetId() : -1);
    }
}

TEST(TankTurret, MoreVisiblePointsWinThenTheNearer)
{
    struct SCase {
        const char* name;
        CMatVector3 first;  // earlier in the combat's order
        CMatVector3 second;
        bool hideFirst;
        bool hideSecond;
        bool secondWins;
    };
    const SCase cases[] = {
        {"five against nine at 300", South(300.0f, -30.0f), South(300.0f, 30.0f), true, false, true},
        {"nine against five at 300", South(300.0f, -30.0f), South(300.0f, 30.0f), false, true, false},
        {"nine each at 400 and 300", South(400.0f), South(300.0f, 30.0f), false, false, true},
        {"nine each at 300 and 400", South(300.0f, 30.0f), South(400.0f), false, false, false},
        {"equal scores: the first", South(300.0f, -30.0f), South(300.0f, 30.0f), false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTacticalLevel level;
        CPlayer& first = level.AddPlayerWithBody("A", FACTION_MERCENARIES, c.first);
        CPlayer& second = level.AddPlayerWithBody("B", FACTION_MERCENARIES, c.second);
        if (c.hideFirst)
            HideFeetAndHead(level, c.first);
        if (c.hideSecond)
            HideFeetAndHead(level, c.second);
        STankTurret turret(kPivot, kSouth);
        ASSERT_EQ(VisiblePoints(turret, first), c.hideFirst ? 5 : 9);
        ASSERT_EQ(VisiblePoints(turret, second), c.hideSecond ? 5 : 9);
        EXPECT_EQ(turret.FindTarget(*level.combat), c.secondWins ? second.GetId() : first.GetId());
    }
}

TEST(TankTurret, TurnsAtNineDegreesPerSecondAndNeverPastTheBearing)
{
    struct SCase {
        const char* name;
        float offDegrees;  // the start heading from the bearing to the target
        float dt;
        float earliest;  // seconds until aimed
        float latest;
    };
    const SCase cases[] = {
        {"90 degrees off, 30 ticks a second", 90.0f, kTick, 9.9f, 10.1f},
        {"90 degrees the other way", -90.0f, kTick, 9.9f, 10.1f},
        // A 4.5-degree step would swing across the 2-degree window.
        {"3 degrees off, half-second frames", 3.0f, 0.5f, 0.5f, 1.0f},
        {"1.5 degrees off, half-second frames", -1.5f, 0.5f, 0.5f, 1.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTacticalLevel level;
        CPlayer& target = level.AddPlayerWithBody("T", FACTION_MERCENARIES, South(300.0f));
        STankTurret turret(kPivot, kSouth + c.offDegrees * kDegree);
        float elapsed = 0.0f;
        int32_t updates = 0;
        while (turret.state == STankTurret::STATE_SEARCH && updates < 2000) {
            turret.Update(*level.combat, c.dt);
            elapsed += c.dt;
            ++updates;
            // Always on the side it started from, or on the bearing.
            EXPECT_GE((turret.heading - kSouth) * MatSign(c.offDegrees), -1e-6f) << updates;
        }
        ASSERT_EQ(turret.state, STankTurret::STATE_AIMED);
        EXPECT_GE(elapsed, c.earliest);
        EXPECT_LE(elapsed, c.latest);
        EXPECT_LE(std::fabs(turret.heading - kSouth), kDegree);
        // The target is let go; the shot goes for where it stood.
        EXPECT_EQ(turret.targetId, -1);
        EXPECT_EQ(turret.targetPoint.z, target.GetGroundPosition().z);
        EXPECT_EQ(turret.timer, 1.0f);
    }
}

TEST(TankTurret, ATargetOutOfSightForMoreThanTwoSecondsIsDropped)
{
    struct SCase {
        const char* name;
        int32_t hiddenTicks;  // of 0.05 s
        bool dropped;
    };
    const SCase cases[] = {{"hidden 2.05 s", 41, true}, {"hidden 1.9 s, then seen", 38, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTacticalLevel level;
        CPlayer& target = level.AddPlayerWithBody("T", FACTION_MERCENARIES, South(300.0f));
        // Half a turn to go: no aim during the test.
        STankTurret turret(kPivot, -kSouth);
        turret.Update(*level.combat, 0.05f);
        ASSERT_EQ(turret.targetId, target.GetId());
        level.AddBox(CMatVector3(0.0f, 20.0f, -280.0f), CMatVector3(10.0f, 20.0f, 0.5f));
        ASSERT_EQ(VisiblePoints(turret, target), 0);
        for (int32_t i = 0; i < c.hiddenTicks; ++i)
            turret.Update(*level.combat, 0.05f);
        EXPECT_EQ(turret.targetId, c.dropped ? -1 : target.GetId());
        if (c.dropped) {
            // Nothing else in sight: it stays without target.
            turret.Update(*level.combat, 0.05f);
            EXPECT_EQ(turret.targetId, -1);
            continue;
        }
        EXPECT_NEAR(turret.timer, 1.9f, 1e-4f);
        level.boxes.back()->Release();
        level.boxes.pop_back();
        turret.Update(*level.combat, 0.05f);
        EXPECT_EQ(turret.targetId, target.GetId());
        EXPECT_EQ(turret.timer, 0.0f);
        // The clock starts again: another 1.9 s hidden does not drop it.
        level.AddBox(CMatVector3(0.0f, 20.0f, -280.0f), CMatVector3(10.0f, 20.0f, 0.5f));
        for (int32_t i = 0; i < 38; ++i)
            turret.Update(*level.combat, 0.05f);
        EXPECT_EQ(turret.targetId, target.GetId());
        EXPECT_EQ(turret.state, STankTurret::STATE_SEARCH);
    }
}

TEST(TankTurret, AnAimedShotFollowsASecondLaterOnAFiveDegreeArc)
{
    CTacticalLevel level;
    level.AddPlayerWithBody("T", FACTION_MERCENARIES, South(300.0f, 20.0f));
    STankTurret turret(kPivot, std::atan2(-300.0f, 20.0f));
    turret.Update(*level.combat, kTick);
    ASSERT_EQ(turret.state, STankTurret::STATE_AIMED);
    const CMatVector3 aimedAt = turret.targetPoint;

    const float sinceAimed =
        TickWhile(turret, *level.combat, 3.0f, [&] { return CountShells(*level.combat) == 0; });
    EXPECT_GT(sinceAimed, 1.0f);
    EXPECT_LE(sinceAimed, 1.0f + 2.5f * kTick);
    std::vector<CCombatItem*> shells;
    level.combat->CollectCombatItems(shells, COMBAT_ITEM_GRENADE);
    ASSERT_EQ(shells.size(), 1u);
    const auto& shell = static_cast<const CCombatItemGrenade&>(*shells[0]);
    EXPECT_EQ(shell.GetGrenadeKind(), 5);
    EXPECT_EQ(shell.GetValue(), 2);  // the turret's faction
    EXPECT_EQ(shell.GetOwner(), -1);
    EXPECT_EQ(shell.GetItemKind(), -1);
    const float b = turret.heading;
    const CMatVector3 muzzle(kPivot.x + 60.0f * std::cos(b), kPivot.y + 17.0f, kPivot.z + 60.0f * std::sin(b));
    EXPECT_NEAR(shell.GetPosition().x, muzzle.x, 1e-3f);
    EXPECT_NEAR(shell.GetPosition().y, muzzle.y, 1e-3f);
    EXPECT_NEAR(shell.GetPosition().z, muzzle.z, 1e-3f);

    // The arc: speed = d sqrt(92 / ((tan a d - h) 2 cos^2 a)), tilted up by a.
    const float a = 5.0f * kDegree;
    const float dx = aimedAt.x - muzzle.x;
    const float dz = aimedAt.z - muzzle.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float h = aimedAt.y - muzzle.y;
    const float speed = d * std::sqrt(92.0f / ((std::tan(a) * d - h) * 2.0f * std::cos(a) * std::cos(a)));
    const CMatVector3 launch = shell.GetLaunchVector();
    EXPECT_NEAR(launch.x, 600.0f * speed * std::cos(a) * dx / d, 2.0f);
    EXPECT_NEAR(launch.y, 600.0f * speed * std::sin(a), 2.0f);
    EXPECT_NEAR(launch.z, 600.0f * speed * std::cos(a) * dz / d, 2.0f);

    EXPECT_EQ(turret.state, STankTurret::STATE_RELOAD);
    EXPECT_EQ(turret.timer, 4.0f);
    const float reloading =
        TickWhile(turret, *level.combat, 10.0f, [&] { return turret.state == STankTurret::STATE_RELOAD; });
    EXPECT_GT(reloading, 4.0f);
    EXPECT_LE(reloading, 4.0f + 1.5f * kTick);
    EXPECT_EQ(turret.state, STankTurret::STATE_SEARCH);
    EXPECT_EQ(CountShells(*level.combat), 1);
}

TEST(TankTurret, APointTheArcCannotReachIsNotFiredAt)
{
    // 140 out from the muzzle and 83 above it: a 5-degree launch would need
    // more than any speed.
    CTacticalLevel level;
    CMatVector3 high = South(200.0f);
    high.y += 100.0f;
    level.AddPlayerWithBody("T", FACTION_MERCENARIES, high);
    STankTurret turret(kPivot, kSouth);
    turret.Update(*level.combat, kTick);
    ASSERT_EQ(turret.state, STankTurret::STATE_AIMED);
    bool searchedAgain = false;
    for (float t = 0.0f; t < 5.0f; t += kTick) {
        turret.Update(*level.combat, kTick);
        EXPECT_NE(turret.state, STankTurret::STATE_FIRE);
        searchedAgain = searchedAgain || turret.state == STankTurret::STATE_SEARCH;
    }
    EXPECT_TRUE(searchedAgain);
    EXPECT_EQ(CountShells(*level.combat), 0);

    // Fire handed an unreachable point searches again without a shell.
    turret.state = STankTurret::STATE_FIRE;
    turret.targetPoint = high;
    turret.Update(*level.combat, kTick);
    EXPECT_EQ(turret.state, STankTurret::STATE_SEARCH);
    EXPECT_EQ(CountShells(*level.combat), 0);
}

TEST(TankTurret, ADestroyedTankSwitchesItsTurretOffForGood)
{
    struct SCase {
        const char* name;
        float offDegrees;
        int32_t stateWhenHit;
    };
    const SCase cases[] = {
        {"turning to its target", 90.0f, STankTurret::STATE_SEARCH},
        {"aimed, counting down to the shot", 0.0f, STankTurret::STATE_AIMED},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTacticalLevel level;
        CPlayer& target = level.AddPlayerWithBody("T", FACTION_MERCENARIES, South(300.0f));
        auto* tank = new CVehicleTank(1, kPivot, kSouth + c.offDegrees * kDegree);
        ASSERT_TRUE(level.combat->AddVehicle(tank));
        level.combat->Update(kTick);
        level.combat->Update(kTick);
        ASSERT_EQ(tank->GetTurret().state, c.stateWhenHit);
        EXPECT_TRUE(tank->IsEngaged());
        if (c.stateWhenHit == STankTurret::STATE_SEARCH) {
            EXPECT_EQ(tank->GetTurret().targetId, target.GetId());
        }

        tank->ApplyDamage(375, target.GetId(), 0);
        ASSERT_EQ(tank->GetHealth(), 0);
        level.combat->Update(kTick);
        EXPECT_EQ(tank->GetTurret().state, STankTurret::STATE_SWITCHING_OFF);
        EXPECT_FALSE(tank->IsEngaged());
        level.combat->Update(kTick);
        EXPECT_EQ(tank->GetTurret().state, STankTurret::STATE_OFF);
        for (float t = 0.0f; t < 20.0f; t += kTick)
            level.combat->Update(kTick);
        EXPECT_EQ(tank->GetTurret().state, STankTurret::STATE_OFF);
        EXPECT_TRUE(level.listener->Calls("created").empty());
    }
}

TEST(TankTurret, AnIntactTankFiresFromItsUpdate)
{
    CTacticalLevel level;
    level.AddPlayerWithBody("T", FACTION_MERCENARIES, South(300.0f));
    auto* tank = new CVehicleTank(1, kPivot, kSouth);
    ASSERT_TRUE(level.combat->AddVehicle(tank));
    for (float t = 0.0f; t < 1.2f; t += kTick)
        level.combat->Update(kTick);
    EXPECT_EQ(level.listener->Calls("created").size(), 1u);
    EXPECT_EQ(tank->GetTurret().state, STankTurret::STATE_RELOAD);
}
