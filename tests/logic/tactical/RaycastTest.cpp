// Typed rays, body points and visible fractions on the test level: a wall
// hides a character, a low wall hides part of one, bodies block the rays
// their group is in and never the caster's own.
#include "TacticalTestSupport.h"

#include "logic/tactical/PathMarks.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ShotSpread.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "navigation/NavPath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

constexpr float kFloor = CPskTestWorld::kFloorHeight;

TEST(PlayerState, FreePoseAndStoredPointsFollowTheStanceTable)
{
    SPlayerState state(7, CMatVector3(10.0f, kFloor, 0.0f), CMatVector3(0.0f, 0.0f, 2.0f), 0);
    struct SCase {
        int32_t kind;
        bool offset;
        CMatVector3 expected;
    };
    const SCase cases[] = {
        {0, false, CMatVector3(10.0f, kFloor + 2.0f, 0.0f)},
        {0, true, CMatVector3(10.0f, kFloor + 2.0f, 8.5f)},
        {7, true, CMatVector3(10.0f, kFloor + 2.0f, -6.0f)},
        {9, true, CMatVector3(10.0f, kFloor + 2.5f, 5.0f)},
        {13, true, CMatVector3(10.0f, kFloor, 0.0f)},  // past the table: the position
        {-1, true, CMatVector3(10.0f, kFloor, 0.0f)},
    };
    for (const SCase& c : cases) {
        const CMatVector3 p = state.GetBodyPoint(c.kind, c.offset);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f) << c.kind;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f) << c.kind;
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f) << c.kind;
    }

    // A live pose uses its stored points; a stance past the table reads no
    // table row.
    state.freePose = false;
    state.points[3] = CMatVector3(1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(state.GetBodyPoint(3, true).z, 3.0f + 1.0f * 1.0f);
    state.stance = 4;
    EXPECT_FLOAT_EQ(state.GetBodyPoint(3, true).z, 3.0f);
    EXPECT_FLOAT_EQ(state.GetBodyPoint(9, true).y, kFloor);

    // The throw release point is the near one below 100 units.
    state.stance = 2;
    state.SetAimTarget(CMatVector3(10.0f, kFloor, 99.0f));
    EXPECT_TRUE(state.freePose);
    EXPECT_NEAR(state.heading, 1.5707964f, 1e-5f);
    EXPECT_FLOAT_EQ(state.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, false).y, kFloor + 12.5f);
    state.SetAimTarget(CMatVector3(10.0f, kFloor, 101.0f));
    EXPECT_FLOAT_EQ(state.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, false).y, kFloor + 23.0f);

    std::vector<CMatVector3> points;
    for (const auto& [set, count] : std::vector<std::pair<int32_t, size_t>>{{0, 2}, {1, 5}, {2, 1}, {3, 1}, {4, 0}, {5, 9}}) {
        points.clear();
        state.CollectBodyPoints(set, points);
        EXPECT_EQ(points.size(), count) << set;
    }
}

TEST(Raycast, HitKindsGiveCharacterIdsAndTheSendersBodyNeverBlocks)
{
    CTacticalLevel level;
    level.AddBody(7, CTacticalLevel::Floor(20, 0));
    level.AddBody(8, CTacticalLevel::Floor(40, 0), TACTICAL_GROUP_VEHICLE);
    level.AddBody(9, CTacticalLevel::Floor(30, 0), TACTICAL_GROUP_DEAD_BODY);
    const CMatVector3 torso7(20.0f, kFloor + 10.5f, 0.0f);
    const CMatVector3 far(45.0f, kFloor + 10.5f, 0.0f);

    int32_t hitId = -2;
    // From inside its own torso the caster's rays leave its body.
    EXPECT_TRUE(CRaycast::RaycastPlayer(torso7, far, CRaycast::TYPE_SHOT, 7, CRaycast::SENDER_CHARACTER, hitId));
    EXPECT_EQ(hitId, -1);  // the vehicle's body: a hit, but no character
    EXPECT_TRUE(CRaycast::RaycastPlayer(CMatVector3(0.0f, kFloor + 10.5f, 0.0f), far, CRaycast::TYPE_SHOT, 3,
                                        CRaycast::SENDER_CHARACTER, hitId));
    EXPECT_EQ(hitId, 7);
    // Another sender kind does not filter character 7's body.
    EXPECT_TRUE(CRaycast::RaycastPlayer(CMatVector3(0.0f, kFloor + 10.5f, 0.0f), far, CRaycast::TYPE_SHOT, 7,
                                        CRaycast::SENDER_NONE, hitId));
    EXPECT_EQ(hitId, 7);

    // The blocked test and the lighting rays pass living bodies; a dead body
    // blocks no ray type; vehicles block every one.
    struct SCase {
        int32_t type;
        bool blockedByBody;
    };
    const SCase cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {6, false}};
    for (const SCase& c : cases) {
        const CMatVector3 a(10.0f, kFloor + 10.5f, 0.0f);
        EXPECT_EQ(CRaycast::IsRayBlocked(a, CMatVector3(25.0f, kFloor + 10.5f, 0.0f), c.type, -1,
                                         CRaycast::SENDER_NONE),
                  c.blockedByBody)
            << c.type;
        EXPECT_FALSE(CRaycast::IsRayBlocked(CMatVector3(25.0f, kFloor + 10.5f, 0.0f),
                                            CMatVector3(35.0f, kFloor + 10.5f, 0.0f), c.type, -1,
                                            CRaycast::SENDER_NONE))
            << c.type;
        EXPECT_TRUE(CRaycast::IsRayBlocked(CMatVector3(35.0f, kFloor + 10.5f, 0.0f), far, c.type, -1,
                                           CRaycast::SENDER_NONE))
            << c.type;
    }

    // Shorter than 1e-9: nothing.
    EXPECT_FALSE(CRaycast::IsRayBlocked(torso7, torso7, CRaycast::TYPE_SHOT, -1, CRaycast::SENDER_NONE));
    CMatVector3 point(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(CRaycast::RaycastPoint(torso7, torso7, CRaycast::TYPE_SHOT, -1, CRaycast::SENDER_NONE, point));
    EXPECT_FLOAT_EQ(point.x, 1.0f);

    // A line with only the sender on it is free; one through another
    // character is not, unless that one is allowed.
    EXPECT_TRUE(CRaycast::IsPlayerLineFree(torso7, CMatVector3(35.0f, kFloor + 10.5f, 0.0f), CRaycast::TYPE_SHOT,
                                           -1, 7, CRaycast::SENDER_CHARACTER));
    EXPECT_FALSE(CRaycast::IsPlayerLineFree(CMatVector3(0.0f, kFloor + 10.5f, 0.0f), torso7, CRaycast::TYPE_SHOT, 5,
                                            3, CRaycast::SENDER_CHARACTER));
    EXPECT_TRUE(CRaycast::IsPlayerLineFree(CMatVector3(0.0f, kFloor + 10.5f, 0.0f), torso7, CRaycast::TYPE_SHOT, 7,
                                           3, CRaycast::SENDER_CHARACTER));
}

TEST(Raycast, VisibleFractionBehindWallsAndLowCover)
{
    CTacticalLevel level;
    // A low wall (top at 11.5) three units before a target at x = 30, z = 60.
    level.AddBox(CMatVector3(27.0f, 7.0f, 60.0f), CMatVector3(0.5f, 4.5f, 5.0f));
    struct SCase {
        const char* name;
        CMatVector3 viewer;
        float viewerAngle;
        CMatVector3 target;
        int32_t set;
        float fraction;
    };
    const float kPi = 3.14159265f;
    const SCase cases[] = {
        {"open ground", CTacticalLevel::Floor(0, -60), 0.0f, CTacticalLevel::Floor(30, -60), 5, 1.0f},
        // The rays leave through the viewer's own body.
        {"facing away", CTacticalLevel::Floor(0, -60), kPi, CTacticalLevel::Floor(30, -60), 5, 1.0f},
        {"behind the wall", CTacticalLevel::Floor(30, 0), 0.0f, CTacticalLevel::Floor(70, 0), 5, 0.0f},
        {"low cover, whole body", CTacticalLevel::Floor(0, 60), 0.0f, CTacticalLevel::Floor(30, 60), 5, 6.0f / 9.0f},
        {"low cover, torso", CTacticalLevel::Floor(0, 60), 0.0f, CTacticalLevel::Floor(30, 60), 1, 0.8f},
        {"low cover, left leg", CTacticalLevel::Floor(0, 60), 0.0f, CTacticalLevel::Floor(30, 60), 2, 0.0f},
        {"low cover, head", CTacticalLevel::Floor(0, 60), 0.0f, CTacticalLevel::Floor(30, 60), 0, 1.0f},
        {"empty set", CTacticalLevel::Floor(0, -60), 0.0f, CTacticalLevel::Floor(30, -60), 4, 0.0f},
    };
    int32_t n = 0;
    for (const SCase& c : cases) {
        CPlayer& viewer = level.AddPlayerWithBody("viewer" + std::to_string(n), FACTION_MERCENARIES, c.viewer,
                                                   c.viewerAngle);
        CPlayer& target = level.AddPlayerWithBody("target" + std::to_string(n), FACTION_ARMY, c.target);
        ++n;
        float fraction = -1.0f;
        CMatVector3 mean;
        EXPECT_EQ(CRaycast::ComputeVisibleFraction(SPlayerState(viewer), CRaycast::TYPE_VISIBILITY,
                                                   SPlayerState(target), c.set, fraction, mean),
                  2)
            << c.name;
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.name;
        // The muzzle ray counts the same points.
        EXPECT_EQ(CRaycast::ComputeVisibleFraction(SPlayerState(viewer), CRaycast::TYPE_MUZZLE,
                                                   SPlayerState(target), c.set, fraction, mean),
                  2)
            << c.name;
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.name;
        std::vector<CMatVector3> blocked;
        CRaycast::CollectBlockedPoints(SPlayerState(viewer), SPlayerState(target), c.set, blocked);
        std::vector<CMatVector3> all;
        SPlayerState(target).CollectBodyPoints(c.set, all);
        EXPECT_NEAR(float(all.size() - blocked.size()), c.fraction * float(all.size()), 1e-4f) << c.name;
        level.physics.RemoveCharacter(uint32_t(viewer.GetId()));
        level.physics.RemoveCharacter(uint32_t(target.GetId()));
    }

    // The mean point of the torso behind low cover: points 2 to 5.
    CPlayer& viewer = level.AddPlayerWithBody("v", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 60));
    CPlayer& target = level.AddPlayerWithBody("t", FACTION_ARMY, CTacticalLevel::Floor(30, 60));
    float fraction = 0.0f;
    CMatVector3 mean;
    CRaycast::ComputeVisibleFraction(SPlayerState(viewer), CRaycast::TYPE_VISIBILITY, SPlayerState(target), 1,
                                     fraction, mean);
    EXPECT_NEAR(mean.y, kFloor + (12.0f + 3 * 10.0f) / 4.0f, 1e-4f);
    EXPECT_NEAR(mean.x, 30.0f, 1e-4f);
    // Other ray types count nothing.
    CRaycast::ComputeVisibleFraction(SPlayerState(viewer), CRaycast::TYPE_SHOT, SPlayerState(target), 1, fraction,
                                     mean);
    EXPECT_EQ(fraction, 0.0f);

    // A viewer whose own view is blocked (its eye inside the wall) sees
    // nothing: result 0.
    SPlayerState walled(99, CTacticalLevel::Floor(47.5f, 0), CMatVector3(1.0f, 0.0f, 0.0f), 2);
    EXPECT_EQ(CRaycast::ComputeVisibleFraction(walled, CRaycast::TYPE_VISIBILITY, SPlayerState(target), 5, fraction,
                                               mean),
              0);
    EXPECT_EQ(fraction, 0.0f);
}

TEST(Raycast, FriendsInTheLineOfFireAndClearMuzzles)
{
    CTacticalLevel level;
    CPlayer& shooter = level.AddPlayerWithBody("shooter", FACTION_MERCENARIES, CTacticalLevel::Floor(0, -60));
    CPlayer& friendly = level.AddPlayerWithBody("friend", FACTION_MILITIA, CTacticalLevel::Floor(20, -60));
    level.AddPlayerWithBody("foe", FACTION_ARMY, CTacticalLevel::Floor(20, -80));
    const CMatVector3 muzzle = SPlayerState(shooter).GetBodyPoint(9, true);
    EXPECT_TRUE(CRaycast::IsFriendInLine(muzzle, CTacticalLevel::Floor(40, -60), *level.combat, FACTION_MERCENARIES,
                                         shooter.GetId(), CRaycast::SENDER_CHARACTER));
    EXPECT_FALSE(CRaycast::IsFriendInLine(muzzle, CMatVector3(40.0f, muzzle.y, -100.0f), *level.combat,
                                          FACTION_MERCENARIES, shooter.GetId(), CRaycast::SENDER_CHARACTER));
    EXPECT_TRUE(CRaycast::IsMuzzleClear(SPlayerState(shooter), CRaycast::TYPE_SHOT));
    // The friend's muzzle pokes into a pillar right before it.
    level.AddBox(CMatVector3(22.5f, 15.0f, -60.0f), CMatVector3(0.5f, 15.0f, 3.0f));
    EXPECT_FALSE(CRaycast::IsMuzzleClear(SPlayerState(friendly), CRaycast::TYPE_SHOT));
    // The view point kind of ray type 0 lies past the table: the position.
    EXPECT_TRUE(CRaycast::IsMuzzleClear(SPlayerState(shooter), CRaycast::TYPE_BLOCKED));
}

TEST(ThrowGeometry, AnArcReachesOnlyBelowItsLaunchLine)
{
    // From 200 away at 5 degrees the launch line rises 200 tan 5 = 17.4977
    // above the start.
    const float fiveDegrees = 0.08726646f;
    const CMatVector3 start(0.0f, 10.0f, 0.0f);
    struct SCase {
        const char* name;
        CMatVector3 target;
        bool reachable;
    };
    const SCase cases[] = {
        {"level", CMatVector3(200.0f, 10.0f, 0.0f), true},
        {"below", CMatVector3(0.0f, -40.0f, 200.0f), true},
        {"just under the launch line", CMatVector3(-200.0f, 27.4f, 0.0f), true},
        {"just over the launch line", CMatVector3(-200.0f, 27.6f, 0.0f), false},
        {"high above", CMatVector3(100.0f, 80.0f, 100.0f), false},
        {"straight above", CMatVector3(0.0f, 30.0f, 0.0f), false},
        {"not a number", CMatVector3(std::nanf(""), 10.0f, 0.0f), false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsThrowReachable(start, c.target, fiveDegrees), c.reachable);
        const CMatVector3 v = ComputeThrowVelocity(start, c.target, fiveDegrees);
        // Only what is reachable has an upward launch of usable speed; the
        // rest has the largest float as its speed (upward but useless), or
        // no direction at all.
        EXPECT_EQ(v.y > 0.0f && v.Length() < 1e6f, c.reachable);
    }
}

TEST(ThrowGeometry, StartUpValuesHoldTwoDegreesAndZeroVectors)
{
    // 2 degrees, not 3: the degree constant added to it is still 0 when it is filled.
    EXPECT_FLOAT_EQ(Logic::Kv::kThrowAngleStep, 0.034906585f);
    EXPECT_LT(Logic::Kv::kThrowAngleStep, 0.04f);
    for (const CMatVector3& v : {Logic::Kv::kThrowStartVectors.first, Logic::Kv::kThrowStartVectors.second}) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(ThrowGeometry, ArcsVelocitiesAndTheFirstClearAngle)
{
    CTacticalLevel level;
    const float quarter = 0.7853982f;
    const CMatVector3 start(0.0f, 10.0f, 80.0f);
    const CMatVector3 v = ComputeThrowVelocity(start, CMatVector3(46.0f, 10.0f, 80.0f), quarter);
    EXPECT_NEAR(v.x, 46.0f, 1e-3f);
    EXPECT_NEAR(v.y, 46.0f, 1e-3f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    std::vector<CMatVector3> arc;
    BuildThrowTrajectory(arc, start, CMatVector3(46.0f, 10.0f, 80.0f), quarter);
    ASSERT_EQ(arc.size(), 11u);  // 0 to 0.9 s, then the target
    EXPECT_NEAR(arc[5].y, 10.0f + 46.0f * 0.5f - 46.0f * 0.25f, 1e-3f);
    // Above the launch line no throw reaches: no speed is enough.
    EXPECT_GT(ComputeThrowVelocity(start, CMatVector3(10.0f, 30.0f, 80.0f), quarter).Length(), 1e30f);
    EXPECT_TRUE(IsThrowReachable(start, CMatVector3(46.0f, 10.0f, 80.0f), quarter));
    // Straight up: only the ends, never clear.
    BuildThrowTrajectory(arc, start, CMatVector3(0.0f, 5.0f, 80.0f), quarter);
    EXPECT_EQ(arc.size(), 2u);
    EXPECT_FALSE(IsThrowTrajectoryClear(arc));

    // A throw too fast for the arm: the point a quarter-turn throw at the
    // maximum speed reaches after the flight time of the wanted throw
    // (T = 100 / sqrt(4600)).
    float angle = 0.3f;
    CMatVector3 target(100.0f, 10.0f, 80.0f);
    EXPECT_FALSE(ClampThrowTarget(target, 46.0f * std::sqrt(2.0f), start, angle));
    EXPECT_FLOAT_EQ(angle, quarter);
    const float flight = 100.0f / std::sqrt(4600.0f);
    EXPECT_NEAR(target.x, 46.0f * flight, 1e-2f);
    EXPECT_NEAR(target.y, 10.0f + 46.0f * flight - 46.0f * flight * flight, 1e-2f);
    angle = quarter;
    target = CMatVector3(30.0f, 10.0f, 80.0f);
    EXPECT_TRUE(ClampThrowTarget(target, 100.0f, start, angle));

    // Floor heights.
    EXPECT_FLOAT_EQ(GetFloorHeight(CMatVector3(0.0f, 4.0f, 80.0f)), kFloor);
    EXPECT_FLOAT_EQ(GetFloorHeight(CMatVector3(0.0f, -30.0f, 80.0f)), -30.0f);

    // Aimed 2 above the floor (the arc 1.25 lower must not end in it): open
    // ground takes 45 degrees, over the wall a steep angle; a low ceiling
    // over open ground a flat one.
    const CMatVector3 raised(0.0f, 2.0f, 0.0f);
    const auto aim = [&](float x, float z) {
        CMatVector3 p = CTacticalLevel::Floor(x, z);
        p.y += raised.y;
        return p;
    };
    SPlayerState thrower(1, CTacticalLevel::Floor(-30, 0), CMatVector3(1.0f, 0.0f, 0.0f), 2);
    thrower.SetAimTarget(aim(10, 0));
    EXPECT_NEAR(FindThrowAngle(thrower, aim(10, 0)), quarter, 1e-6f);
    thrower.SetPosition(CTacticalLevel::Floor(30, 0));
    thrower.SetAimTarget(aim(70, 0));
    const float steep = FindThrowAngle(thrower, aim(70, 0));
    EXPECT_GE(steep, 65.0f * 0.017453292f);
    EXPECT_LE(steep, 77.5f * 0.017453292f);
    BuildThrowTrajectory(arc, thrower.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, true), aim(70, 0), quarter);
    EXPECT_FALSE(IsThrowTrajectoryClear(arc));
    level.AddBox(CMatVector3(-10.0f, 22.5f, 0.0f), CMatVector3(12.0f, 0.5f, 5.0f));
    thrower.SetPosition(CTacticalLevel::Floor(-30, 0));
    thrower.SetAimTarget(aim(10, 0));
    const float flat = FindThrowAngle(thrower, aim(10, 0));
    EXPECT_LT(flat, quarter - 0.01f);
}


// A scope that halves the stray of hand guns; only for these tests.
constexpr int16_t kHalvingScope = 92;

void AddHalvingScope(CTacticalLevel& level)
{
    SItemAttachmentData scope = SItemAttachmentData::Defaults(2);
    scope.accuracy = 50;
    level.characters.table.Register(kHalvingScope, CreateAttachmentDefinition(kHalvingScope, 0, scope));
}

// A standing character with its physics body and the given items.
CPlayer& AddArmed(CTacticalLevel& level, const std::string& name, int32_t faction, const CMatVector3& at,
                  std::vector<int16_t> items, std::vector<int32_t> traits = {})
{
    auto characterTemplate = LogicTest::MakeTemplate(name, faction, 60, std::move(items));
    characterTemplate->traits = std::move(traits);
    CWorldCharacter& character = level.characters.Make(std::move(characterTemplate));
    auto* player = new CPlayer(*level.combat, character, at, 0.0f);
    EXPECT_TRUE(level.combat->AddPlayer(player));
    player->GetBodySamplePoints().transform.row3 = at;
    player->GetBodySamplePoints().Update();
    level.AddBody(player->GetId(), at);
    return *player;
}

TEST(ShotSpread, RangeAttachmentStanceAndSkillNarrowTheStray)
{
    CTacticalLevel level;
    AddHalvingScope(level);
    const float kMost = 1.0471976f;
    // Skill (60 + 60) / 2 = 60; the sniper's 40 units give atan(0.35 / 40),
    // the pistol's 1 unit atan(0.35).
    const float sniper = std::atan(0.35f / 40.0f);
    const float pistol = std::atan(0.35f);
    struct SCase {
        const char* name;
        std::vector<int16_t> items;
        std::vector<int32_t> traits;
        int32_t stance;
        int32_t shot;
        float expected;
        int32_t marksmanship = 60;
        int32_t dexterity = 60;
    };
    const SCase cases[] = {
        {"no weapon", {}, {}, 2, 1, -1.0f},
        {"sniper standing", {LogicTest::kSniper}, {}, 2, 1, sniper / (0.3f * 0.6f)},
        {"sniper aiming", {LogicTest::kSniper}, {}, 3, 1, sniper / (0.8f * 0.6f)},
        {"sniper prone, third shot", {LogicTest::kSniper}, {}, 0, 3, 3.0f * sniper / 0.6f},
        {"steady standing trait", {LogicTest::kSniper}, {31}, 2, 1, sniper / (0.45f * 0.6f)},
        {"the trait only steadies standing", {LogicTest::kSniper}, {31}, 3, 1, sniper / (0.8f * 0.6f)},
        {"sniper expert reaches farther", {LogicTest::kSniper}, {7}, 3, 1,
         std::atan(0.35f / 48.0f) / (0.8f * 0.6f)},
        {"pistol aiming", {LogicTest::kPistol}, {}, 3, 1, pistol / (0.8f * 0.6f)},
        {"pistol with a scope", {LogicTest::kPistol, kHalvingScope}, {}, 3, 1, 0.5f * pistol / (0.8f * 0.6f)},
        {"pistol standing strays the most", {LogicTest::kPistol}, {}, 2, 1, kMost},
        {"sniper ducked", {LogicTest::kSniper}, {}, 1, 1, sniper / (0.9f * 0.6f)},
        // Both count, halved by whole numbers: (91 + 60) / 2 = 75.
        {"marksmanship and dexterity", {LogicTest::kSniper}, {}, 3, 1, sniper / (0.8f * 0.75f), 91, 60},
        {"dexterity and marksmanship", {LogicTest::kSniper}, {}, 3, 1, sniper / (0.8f * 0.4f), 60, 21},
    };
    int n = 0;
    for (const SCase& c : cases) {
        auto characterTemplate = LogicTest::MakeTemplate("spread" + std::to_string(n++), FACTION_MERCENARIES, 60,
                                                         c.items);
        characterTemplate->traits = c.traits;
        characterTemplate->values[CWorldCharacter::ATTRIBUTE_DEXTERITY] = c.dexterity;
        characterTemplate->values[5 + CWorldCharacter::SKILL_MARKSMANSHIP] = c.marksmanship;
        const CWorldCharacter& character = level.characters.Make(std::move(characterTemplate));
        EXPECT_NEAR(ComputeShotSpread(character, c.stance, c.shot), c.expected, 1e-6f) << c.name;
    }
}

TEST(Raycast, FriendlyFreeFractionSamplesTheSpreadAroundTheAim)
{
    CTacticalLevel level;
    // Shooters at x = 0 facing +x; a friend 12 units ahead of each.
    CPlayer& marksman = AddArmed(level, "marksman", FACTION_MERCENARIES, CTacticalLevel::Floor(0, -60),
                                 {LogicTest::kSniper});
    AddArmed(level, "friend", FACTION_MILITIA, CTacticalLevel::Floor(12, -60), {});
    CPlayer& gunman = AddArmed(level, "gunman", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 0),
                               {LogicTest::kPistol});
    AddArmed(level, "friend2", FACTION_MERCENARIES, CTacticalLevel::Floor(12, 0), {});
    CPlayer& clear = AddArmed(level, "clear", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 60),
                              {LogicTest::kPistol});
    AddArmed(level, "foe", FACTION_ARMY, CTacticalLevel::Floor(12, 60), {});
    CPlayer& unarmed = AddArmed(level, "unarmed", FACTION_MERCENARIES, CTacticalLevel::Floor(-60, -60), {});
    AddArmed(level, "friend3", FACTION_MERCENARIES, CTacticalLevel::Floor(-48, -60), {});
    // Off the aim to one side only: 12 units out along the ray 60 degrees
    // (the widest spread) toward -z, clear of the aim and the other three.
    CPlayer& flanked = AddArmed(level, "flanked", FACTION_MERCENARIES, CTacticalLevel::Floor(-60, 30),
                                {LogicTest::kPistol});
    {
        const CMatVector3 from = SPlayerState(flanked).GetBodyPoint(SPlayerState::POINT_EYE, true);
        AddArmed(level, "flank friend", FACTION_MERCENARIES,
                 CTacticalLevel::Floor(from.x + 6.0f, from.z - 10.392305f), {});
    }

    struct SCase {
        const char* name;
        CPlayer* shooter;
        float fraction;
    };
    const SCase cases[] = {
        // A narrow spread keeps all five shots on the friend.
        {"sniper behind a friend", &marksman, 0.0f},
        // The widest spread sends four of five past it.
        {"pistol behind a friend", &gunman, 0.8f},
        {"a foe in the way", &clear, 1.0f},
        // No weapon: the stray of -1 radians points the samples back across
        // the aim; they still pass the friend ahead.
        {"no weapon", &unarmed, 0.8f},
        // Only the sample through the friend at the side is lost: the
        // samples lie at the spread's full angle, in the plane of the aim.
        {"a friend beside the aim", &flanked, 0.8f},
    };
    for (const SCase& c : cases) {
        const SPlayerState state(*c.shooter);
        const CMatVector3 muzzle = state.GetBodyPoint(SPlayerState::POINT_EYE, true);
        float fraction = -1.0f;
        EXPECT_EQ(CRaycast::ComputeFriendlyFreeFraction(state, CMatVector3(muzzle.x + 100.0f, muzzle.y, muzzle.z),
                                                        *level.combat, fraction),
                  2)
            << c.name;
        EXPECT_NEAR(fraction, c.fraction, 1e-6f) << c.name;
    }

    // Straight up only the aim point itself counts: all or nothing.
    const SPlayerState gunmanState(gunman);
    const CMatVector3 muzzle = gunmanState.GetBodyPoint(SPlayerState::POINT_EYE, true);
    float fraction = -1.0f;
    CRaycast::ComputeFriendlyFreeFraction(gunmanState, CMatVector3(muzzle.x, muzzle.y + 50.0f, muzzle.z),
                                          *level.combat, fraction);
    EXPECT_EQ(fraction, 1.0f);
    CRaycast::ComputeFriendlyFreeFraction(gunmanState, muzzle, *level.combat, fraction);
    EXPECT_EQ(fraction, 1.0f);

    // A muzzle inside a pillar: result 0.
    level.AddBox(CMatVector3(2.5f, 15.0f, 0.0f), CMatVector3(0.5f, 15.0f, 3.0f));
    fraction = -1.0f;
    EXPECT_EQ(CRaycast::ComputeFriendlyFreeFraction(gunmanState, CMatVector3(100.0f, muzzle.y, 0.0f), *level.combat,
                                                    fraction),
              0);
    EXPECT_EQ(fraction, 0.0f);
}

TEST(PathMarks, AMarkEverySevenUnitsOnTheFloorWithTheHeadingOfTravel)
{
    CTacticalLevel level;
    // A step 4 units high under part of the route.
    level.AddBox(CMatVector3(-70.0f, kFloor + 2.0f, -30.0f), CMatVector3(5.0f, 2.0f, 5.0f));
    CNavPath path;
    path.PushBack(CMatVector3(-90.0f, kFloor + 3.0f, -30.0f), kNavPathStart);
    path.PushBack(CMatVector3(-60.0f, kFloor, -30.0f), 0);
    path.PushBack(CMatVector3(-60.0f, kFloor, -10.0f), kNavPathEnd);
    CPathMarks marks;
    marks.Build(path, *level.navMesh);
    const float length = path.GetLength();
    EXPECT_EQ(marks.GetCount(), int32_t(std::ceil(length / 7.0f)));
    const auto& entries = marks.GetEntries();
    // The start and one mark at each multiple of 7 below the length.
    ASSERT_EQ(entries.size(), size_t(1 + int(length / 7.0f)));
    // The start, lowered onto the floor.
    EXPECT_FLOAT_EQ(entries[0].point.y, kFloor);
    EXPECT_EQ(entries[0].index, 1);
    int marksOnStep = 0;
    for (size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].index, int32_t(i) + 1);
        const bool onStep =
            std::fabs(entries[i].point.x + 70.0f) < 5.0f && std::fabs(entries[i].point.z + 30.0f) < 5.0f;
        marksOnStep += onStep ? 1 : 0;
        const float expectedY = onStep ? kFloor + 4.0f : kFloor;
        EXPECT_NEAR(entries[i].point.y, expectedY, 1e-3f) << i;
    }
    EXPECT_EQ(marksOnStep, 1);
    // Along x first, then along z (corners are rounded within 7.5).
    EXPECT_NEAR(entries[1].heading, 0.0f, 1e-4f);
    EXPECT_NEAR(entries.back().heading, 1.5707964f, 1e-4f);

    // A climb keeps its points where the path puts them.
    CNavPath ladder;
    ladder.PushBack(CTacticalLevel::Floor(80, 80), kNavPathStart | kNavPathOffMesh);
    ladder.PushBack(CMatVector3(80.0f, kFloor + 30.0f, 80.0f), kNavPathEnd);
    marks.Build(ladder, *level.navMesh);
    ASSERT_EQ(marks.GetEntries().size(), 5u);  // 7, 14, 21, 28
    EXPECT_FLOAT_EQ(marks.GetEntries()[2].point.y, kFloor + 14.0f);
    EXPECT_EQ(marks.GetEntries()[2].flags & kNavPathOffMesh, kNavPathOffMesh);

    // An empty path: one mark at the floor below the origin.
    marks.Build(CNavPath(), *level.navMesh);
    ASSERT_EQ(marks.GetEntries().size(), 1u);
    EXPECT_EQ(marks.GetCount(), 0);
}

}  // namespace
