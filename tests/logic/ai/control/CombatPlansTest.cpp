// The fighting planners and the measures the searches rate places by: what
// an attacker, a berserker and a brawler order, how cover and stances score,
// and the stance sequence that will not lie down next to a wall.
#include "AITestSupport.h"

#include "../../tactical/ShotTestSupport.h"

#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatScalar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// A level whose armoury holds the test weapons.
class CPlanWorld : public CArmedWorld {
public:
    using CArmedWorld::CArmedWorld;

    // An AI soldier with its body, holding the weapon (none when negative).
    CPlayerControlAI& AddSoldier(const CMatVector3& at, int16_t weapon = ShotTest::kRifle)
    {
        // The 10 is the number of rounds loaded. Cover plans depend on it: 10 of 30 is low enough
        // that a plan ends with a reload.
        return AddArmed(at, 4, weapon, 10);
    }
};

// Being both a test and a world, the fixture lets its tests call AddSoldier, Know and Seed
// directly, and gives every test a fresh level.
class CombatPlansTest : public ::testing::Test, public CPlanWorld {
protected:
    // The floor is a parameter so that derived fixtures can run the same helpers on the tile with
    // the wall and the doorway.
    explicit CombatPlansTest(const std::vector<uint8_t>& tile = TacticalTest::LevelFloorTile()) : CPlanWorld(tile) {}

    // A gun of range value 5 (R = 50) that shoots; its item id.
    int16_t RegisterShortGun()
    {
        constexpr int16_t id = 991;
        SItemWeaponData shortGun = SItemWeaponData::Defaults(1);
        shortGun.calibre = ShotTest::kCalibre;
        shortGun.quality = 100;
        shortGun.clipSize = 30;
        // The planners reach ten times as far as this value, hence 50 for 5.
        shortGun.bestRange = 5.0f;
        ai.level.characters.table.Register(id, CreateWeaponDefinition(id, 0, shortGun));
        return id;
    }
};

}  // namespace

TEST(BrainOrderTest, PopCommandTakesTheFrontUntilNoneIsLeft)
{
    SBrainOrder order;
    order.commands.push_back(CPlayerCommand::ConstructWait(1.0f));
    order.commands.push_back(CPlayerCommand::ConstructTakeStance(1));
    // Starts as a kind that the order does not contain, so a pop that reported success without
    // writing its output would be noticed.
    CPlayerCommand out = CPlayerCommand::ConstructReload();
    ASSERT_TRUE(order.PopCommand(out));
    EXPECT_EQ(out.kind, Kind::Wait);
    ASSERT_TRUE(order.PopCommand(out));
    EXPECT_EQ(out.kind, Kind::TakeStance);
    EXPECT_EQ(out.target, 1);
    // On an empty order the pop reports false and leaves the output alone, so a caller has to test
    // the result before using the command.
    EXPECT_FALSE(order.PopCommand(out));
    EXPECT_EQ(out.kind, Kind::TakeStance);  // untouched
}

TEST(CoverValueTest, MarginAndDistanceGiveTheCover)
{
    // The pose lies off the origin, so a bearing taken from the origin by mistake would miss the
    // expected figures.
    const CMatVector3 pose(10.0f, 0.0f, -20.0f);
    // One sector around +X, from -pi/2 to pi/2; threats at a bearing give
    // the margin to the nearer edge.
    const std::vector<SCoverRange> front{{-MatPi / 2.0f, MatPi / 2.0f}};
    // Bearings run from +X toward +Z: 0 is along +X, pi/2 along +Z. The threat lies at the given
    // distance from the pose, not from the origin.
    const auto at = [&](float bearing, float distance) {
        return CMatVector3(pose.x + std::cos(bearing) * distance, 0.0f, pose.z + std::sin(bearing) * distance);
    };
    struct SCase {
        const char* name;
        std::vector<SCoverRange> sectors;
        CMatVector3 threat;
        float expected;
    };
    // Near an edge the distance across it counts, at 0.002 a unit: 400 x sin(pi/8) is 153, giving
    // 0.306. With a margin of pi/3 the whole distance counts: 400 gives 0.8, and 600 would give
    // 1.2 but is held at 1. A sector whose start is greater than its end runs through pi. In the
    // last row the narrow first sector decides with 0.03, although the wide second one would give
    // 0.6.
    const SCase cases[] = {
        {"margin pi/8 at 400", front, at(MatPi / 2.0f - MatPi / 8.0f, 400.0f), 0.306f},
        {"margin pi/3 at 400", front, at(MatPi / 2.0f - MatPi / 3.0f, 400.0f), 0.8f},
        {"margin pi/3 at 600", front, at(-MatPi / 2.0f + MatPi / 3.0f, 600.0f), 1.0f},
        {"bearing outside every sector", front, at(MatPi * 0.75f, 300.0f), 0.0f},
        {"no sectors", {}, at(0.0f, 300.0f), 0.0f},
        {"the threat on the pose", front, pose, 0.0f},
        // A sector across pi, entered by its end.
        {"wrapping sector", {{MatPi * 0.6f, -MatPi * 0.6f}}, at(MatPi, 300.0f), 0.6f},
        {"wrapping sector, near its start", {{MatPi * 0.6f, -MatPi * 0.6f}}, at(MatPi * 0.65f, 300.0f), 0.094f},
        {"the first holding sector counts", {{-0.1f, 0.1f}, front[0]}, at(0.05f, 300.0f), 0.03f},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(ComputeCoverValue(pose, c.sectors, c.threat), c.expected, 1e-3f) << c.name;
}

TEST(CoverValueTest, OnlyPositiveThreatsWeighTheCover)
{
    const CMatVector3 pose(0.0f, 0.0f, 0.0f);
    const std::vector<SCoverRange> front{{-MatPi / 2.0f, MatPi / 2.0f}};
    // At 600 along +X, inside the sector, the cover is the full 1; the players at -600 lie outside
    // it and give 0. Each result is therefore the share of the positive scores held by the covered
    // side.
    const CKnowledgePlayer covered = Known(1, CMatVector3(600.0f, 0.0f, 0.0f), FACTION_MERCENARIES, 3.0f);
    const CKnowledgePlayer open = Known(2, CMatVector3(-600.0f, 0.0f, 0.0f), FACTION_MERCENARIES, 1.0f);
    const CKnowledgePlayer deadCovered = Known(3, CMatVector3(600.0f, 0.0f, 10.0f), FACTION_MERCENARIES, -1.0f);
    const CKnowledgePlayer deadOpen = Known(4, CMatVector3(-600.0f, 0.0f, 10.0f), FACTION_MERCENARIES, -1.0f);
    struct SCase {
        const char* name;
        std::vector<CKnowledgePlayer> players;
        float expected;
    };
    // The first row is (3 x 1 + 1 x 0) / 4 = 0.75. Players with a negative score change neither
    // the sum nor the divisor, so adding them keeps 0.75. Where no score is above 0 there is
    // nothing to divide by, and the result has to be 0.
    const SCase cases[] = {
        {"three to one", {covered, open}, 0.75f},
        {"a non-threat does not weigh", {covered, open, deadOpen, deadOpen}, 0.75f},
        {"scores summing to 0", {covered, open, deadOpen, deadCovered, deadCovered, deadCovered, deadCovered}, 0.75f},
        {"all scores below 0", {deadCovered, deadOpen}, 0.0f},
        {"all scores 0", {Known(5, CMatVector3(600.0f, 0.0f, 0.0f), FACTION_MERCENARIES, 0.0f)}, 0.0f},
        {"nobody", {}, 0.0f},
    };
    for (const SCase& c : cases) {
        const float cover = ComputeWeightedCoverValue(pose, front, c.players);
        // Guards the rows without any positive score, where a plain average would be 0 / 0.
        EXPECT_FALSE(std::isnan(cover)) << c.name;
        EXPECT_NEAR(cover, c.expected, 1e-5f) << c.name;
    }
}

TEST(StanceRatingTest, WeaponStanceValuesChangeAndHitDecide)
{
    const float values[4] = {0.3f, 0.6f, 0.9f, 1.0f};
    // The second argument of RateStance is the stance held now. Stance 3 has the highest weapon
    // value, 1.0, yet gets 1.418 against 1.43 for stance 2, because staying in the held stance
    // costs nothing and changing does.
    const float expected[4] = {1.166f, 1.288f, 1.43f, 1.418f};
    // Besides the single figures the winner is checked, since a planner picks by comparison: small
    // shifts within the tolerance must not turn the order around.
    int32_t best = -1;
    float bestScore = 0.0f;
    for (int32_t stance = 0; stance < 4; ++stance) {
        const float score = RateStance(values, 2, stance, 0.5f, 0.25f);
        EXPECT_NEAR(score, expected[stance], 1e-4f) << stance;
        if (score > bestScore) {
            bestScore = score;
            best = stance;
        }
    }
    EXPECT_EQ(best, 2);
    // From lying down the same values favour the lower stances more.
    EXPECT_NEAR(RateStance(values, 0, 3, 0.0f, 0.0f), (1.0f - 0.05f - 0.33f) * 0.2f, 1e-5f);
}

TEST_F(CombatPlansTest, AttackWithoutKnownPlayersOrTargetPoseGivesNothing)
{
    CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(0, 0));
    // The order carries its behaviour even when planning failed, so a failure is told by the empty
    // command list and not by the behaviour.
    SBrainOrder order = PlanAttack(Info(attacker), false);
    EXPECT_EQ(order.behaviour, BEHAVIOUR_ATTACK);
    EXPECT_TRUE(order.commands.empty());

    // An entry with the id -1 gives no target pose, so it yields no attack in spite of its score
    // of 5.
    Know(attacker, Known(-1, CTacticalLevel::Floor(30, 0), FACTION_MERCENARIES, 5.0f));
    order = PlanAttack(Info(attacker), false);
    EXPECT_EQ(order.behaviour, BEHAVIOUR_ATTACK);
    EXPECT_TRUE(order.commands.empty());
}

TEST_F(CombatPlansTest, AttackFiresAtAKnownEnemyInSight)
{
    CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(0, 0));
    // No character 700 is put into the level: the plan works from the remembered pose in the
    // attacker's knowledge.
    Know(attacker, Known(700, CTacticalLevel::Floor(40, 0), FACTION_MERCENARIES, 5.0f));
    const SBrainOrder order = PlanAttack(Info(attacker), false);
    ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::AttackPlayer}));
    EXPECT_EQ(order.commands[0].target, 700);
    EXPECT_EQ(order.commands[0].param, 1);  // the torso first
}

TEST_F(CombatPlansTest, RangeCheckWeighsTheDistanceBeyondTenTimesTheWeaponRange)
{
    // A short gun of range value 5: R = 50.
    const int16_t kShortGun = RegisterShortGun();
    struct SCase {
        float distance;
        bool lowDraw;  // the draw below 0.01, else above 0.99
        bool planned;
    };
    // The results fit a draw compared with (distance - 50) / 50. At 50 that is 0 and both draws
    // pass; at 75 it is 0.5, so the low draw refuses and the high one fires; at 100 it is 1, which
    // no draw reaches.
    const SCase cases[] = {
        {50.0f, true, true},  {50.0f, false, true},  {75.0f, true, false},
        {75.0f, false, true}, {100.0f, true, false}, {100.0f, false, false},
    };
    for (const SCase& c : cases) {
        // Each attacker on its own row, its target along it.
        const float row = -90.0f + 15.0f * float(next);
        CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(-90, row), kShortGun);
        Know(attacker, Known(700, CTacticalLevel::Floor(-90 + c.distance, row), FACTION_MERCENARIES, 5.0f));
        // Seeded last, after the soldier and its knowledge are set up, so that the first draw is
        // the one the plan makes. The predicate picks a seed whose first draw falls on the wanted
        // side.
        Seed(SeedWithDraws({[&](double draw) { return c.lowDraw ? draw < 0.01 : draw > 0.99; }}));
        // The second argument switches the range check on; the sight tests pass false and are not
        // limited by distance this way.
        const SBrainOrder order = PlanAttack(Info(attacker), true);
        EXPECT_EQ(!order.commands.empty(), c.planned) << c.distance << (c.lowDraw ? " low" : " high");
    }
}

TEST_F(CombatPlansTest, RangeCheckWithoutAWeaponFiresNothing)
{
    // A target 3 away, and one on the attacker's own spot (0 / 0 would not
    // stop the attack).
    for (const float distance : {3.0f, 0.0f}) {
        const float row = 20.0f * float(next);
        CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(0, row), -1);
        Know(attacker, Known(700, CTacticalLevel::Floor(distance, row), FACTION_MERCENARIES, 5.0f));
        // Without the check the unarmed character would strike.
        ASSERT_FALSE(PlanAttack(Info(attacker), false).commands.empty()) << distance;
        // Same attacker and same target as the line before, so the empty order can come from the
        // range check alone.
        EXPECT_TRUE(PlanAttack(Info(attacker), true).commands.empty()) << distance;
    }
}

TEST_F(CombatPlansTest, AStandingAttackerCrouchesForAnAllyBehindIt)
{
    // The target lies along +X: away from it is -X.
    struct SCase {
        float degrees;  // the ally's bearing off the away direction
        float distance;
        bool lowWall;   // a wall before the attacker that only a crouched one is behind
        bool crouch;
    };
    // The rows close in on the limits: the angle lies between 59 and 61 degrees to either side,
    // the distance between 10 and 16. An ally on the attacker's own spot has no bearing and still
    // counts. The last row repeats the first ally, but a crouched attacker would lose sight of its
    // target behind the wall, so it stays standing.
    const SCase cases[] = {
        {59.0f, 10.0f, false, true}, {-59.0f, 10.0f, false, true}, {61.0f, 10.0f, false, false},
        {0.0f, 16.0f, false, false}, {0.0f, 0.0f, false, true},   {59.0f, 10.0f, true, false},
    };
    std::vector<CPlayerControlAI*> attackers;
    for (const SCase& c : cases) {
        // Rows 30 apart keep each attacker more than 20 away from the allies of the other rows,
        // beyond the distance at which an ally matters.
        const float row = -80.0f + 30.0f * float(attackers.size());
        attackers.push_back(&AddSoldier(CTacticalLevel::Floor(0, row)));
        if (c.lowWall) {
            const CMatVector3 toward(1.0f, 0.0f, 0.0f);
            const float standing =
                SPlayerState(-1, CTacticalLevel::Floor(0, row), toward, 2).GetBodyPoint(SPlayerState::POINT_EYE, true).y;
            const float crouched =
                SPlayerState(-1, CTacticalLevel::Floor(0, row), toward, 1).GetBodyPoint(SPlayerState::POINT_EYE, true).y;
            // Halfway between the two eye heights, the wall leaves a standing soldier its view and
            // takes it from a crouched one.
            const float top = (standing + crouched) * 0.5f;
            const float bottom = CTacticalLevel::Floor(0, 0).y;
            // The box is given by its centre and half its size, so the height runs from the floor
            // to the chosen top. Half a depth of 6 keeps the wall clear of the next row, 30 away.
            ai.level.AddBox(CMatVector3(4.0f, (top + bottom) * 0.5f, row),
                            CMatVector3(0.5f, (top - bottom) * 0.5f, 6.0f));
        }
        // Turns the angle off -X into a bearing: 59 becomes 121 degrees, which at distance 10 puts
        // the ally about 5.2 behind the attacker and 8.6 to its side.
        const float radians = MatPi - c.degrees * MatPi / 180.0f;
        ai.AddCharacter("ally", FACTION_ARMY,
                        CTacticalLevel::Floor(std::cos(radians) * c.distance, row + std::sin(radians) * c.distance));
        Know(*attackers.back(), Known(700, CTacticalLevel::Floor(40, row), FACTION_MERCENARIES, 5.0f));
    }
    // One update after every attacker, wall and ally has been placed, which is why planning has a
    // loop of its own.
    ai.level.combat->Update(0.01f);
    for (size_t i = 0; i < attackers.size(); ++i) {
        const SCase& c = cases[i];
        const SBrainOrder order = PlanAttack(Info(*attackers[i]), false);
        const std::vector<int32_t> expected = c.crouch ? std::vector<int32_t>{Kind::TakeStance, Kind::AttackPlayer}
                                                       : std::vector<int32_t>{Kind::AttackPlayer};
        EXPECT_EQ(Kinds(order), expected) << c.degrees << " at " << c.distance;
        // The comparison above does not stop the test, so an empty order must be kept from being
        // indexed.
        if (c.crouch && !order.commands.empty()) {
            EXPECT_EQ(order.commands[0].target, 1);
        }
    }
}

TEST_F(CombatPlansTest, BerserkAndMeleeGoForTheNearestHostile)
{
    CPlayerControlAI& brawler = AddSoldier(CTacticalLevel::Floor(0, 0));
    // Three candidates: 700 at 19 with a low score, 701 at 30 with a high one, and 702 at 5 from
    // the brawler's own faction. Picking 700 shows that nearness beats the threat score and that
    // friends are passed over.
    Know(brawler, Known(700, CTacticalLevel::Floor(19, 0), FACTION_MERCENARIES, 1.0f, 0.5f));
    Know(brawler, Known(701, CTacticalLevel::Floor(0, 30), FACTION_MERCENARIES, 5.0f, 0.5f));
    Know(brawler, Known(702, CTacticalLevel::Floor(0, 5), FACTION_ARMY, 5.0f, 0.5f));

    SBrainOrder order = PlanMelee(Info(brawler), 20.0f);
    EXPECT_EQ(order.behaviour, BEHAVIOUR_MELEE);
    ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::MeleeAttack}));
    EXPECT_EQ(order.commands[0].target, 700);
    EXPECT_EQ(order.commands[0].param, 1);
    // The radius of 18 ends just short of the enemy at 19, so nobody is left to strike.
    EXPECT_TRUE(PlanMelee(Info(brawler), 18.0f).commands.empty());

    order = PlanBerserk(Info(brawler), 250.0f);
    EXPECT_EQ(order.behaviour, BEHAVIOUR_BERSERK);
    // Unlike the melee order, the berserk one first gets the soldier up into stance 2, so that it
    // does not run in a lower one.
    ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::TakeStance, Kind::Intercept}));
    EXPECT_EQ(order.commands[0].target, 2);
    EXPECT_EQ(order.commands[1].target, 700);
    EXPECT_FLOAT_EQ(order.commands[1].value, 10.0f);

    // Melee remembers one second, berserk three.
    brawler.GetKnowledge().GetPlayers()[0].age = 2.0f;
    brawler.GetKnowledge().GetPlayers()[1].age = 2.0f;
    EXPECT_TRUE(PlanMelee(Info(brawler), 250.0f).commands.empty());
    EXPECT_EQ(PlanBerserk(Info(brawler), 250.0f).commands.size(), 2u);
}

TEST_F(CombatPlansTest, CrouchFrightenedWaitsFiveToTenSeconds)
{
    CPlayerControlAI& coward = AddSoldier(CTacticalLevel::Floor(0, 0));
    // The length of the wait is drawn at random, so the bounds are tried twenty times; 5 is
    // included and 10 is not.
    for (int32_t i = 0; i < 20; ++i) {
        const SBrainOrder order = PlanCrouchFrightened(Info(coward));
        EXPECT_EQ(order.behaviour, BEHAVIOUR_CROUCH_FRIGHTENED);
        ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::TakeStance, Kind::Wait}));
        EXPECT_EQ(order.commands[0].target, 1);
        EXPECT_GE(order.commands[1].value, 5.0f);
        EXPECT_LT(order.commands[1].value, 10.0f);
    }
}

namespace {

class StanceSequenceTest : public CombatPlansTest {
protected:
    // Swaps the open floor for the tile whose wall the lying down has to respect.
    StanceSequenceTest() : CombatPlansTest(TacticalTest::WalledDoorwayTile()) {}
};

}  // namespace

TEST_F(StanceSequenceTest, StancesWithWaitsAndNoLyingDownAtAWall)
{
    // The wall runs along z = 0 for |x| > 7; the floor ends at 60.
    struct SCase {
        const char* name;
        CMatVector3 at;
        std::vector<int32_t> stances;
        std::vector<int32_t> kinds;
        std::vector<float> values;  // the stance or the wait of each command
        int32_t behaviour;
    };
    // The wall's face is at z = 1, so z = 10.9 leaves 9.9. There {0} is refused with an idle
    // order, while {1, 0}, which crouches first, is planned. The wait goes between two stances and
    // not after the last one. An empty sequence is not a refusal: it keeps the behaviour 19 and
    // has no commands.
    const SCase cases[] = {
        {"lying down 9.9 from the wall", CTacticalLevel::Floor(-30, 10.9f), {0}, {}, {}, BEHAVIOUR_IDLE},
        {"lying down in the open", CTacticalLevel::Floor(-30, 30), {0}, {Kind::TakeStance}, {0}, 19},
        {"down then up at the wall", CTacticalLevel::Floor(-30, 10.9f), {1, 0},
         {Kind::TakeStance, Kind::Wait, Kind::TakeStance}, {1, 1.5f, 0}, 19},
        {"nothing", CTacticalLevel::Floor(-30, 30), {}, {}, {}, 19},
    };
    for (const SCase& c : cases) {
        CPlayerControlAI& control = AddSoldier(c.at);
        const SBrainOrder order = PlanStanceSequence(Info(control), c.stances, 1.5f);
        EXPECT_EQ(order.behaviour, c.behaviour) << c.name;
        // A refused sequence is an idle order with stamp 0; a planned one carries the soldier's
        // alert level at the time of planning.
        EXPECT_EQ(order.alertStamp, c.behaviour == BEHAVIOUR_IDLE ? 0 : control.GetPlayer().GetAlertLevel()) << c.name;
        ASSERT_EQ(Kinds(order), c.kinds) << c.name;
        for (size_t i = 0; i < c.values.size(); ++i) {
            const CPlayerCommand& command = order.commands[i];
            // A wait keeps its number in value and a stance in target, so the right field is read
            // for each kind.
            EXPECT_FLOAT_EQ(command.kind == Kind::Wait ? command.value : float(command.target), c.values[i]) << c.name;
        }
    }
}

namespace {

// A thrower with Strength and Agility 40 each (a reach of 80) at (-40, 0),
// and its target 60 away at (20, 0).
class CThrowScene : public CPlanWorld {
public:
    CThrowScene() : thrower(AddSoldier(CTacticalLevel::Floor(-40, 0)))
    {
        // The attributes belong to the soldier's character, which exists once AddSoldier has run
        // in the initialiser above.
        CWorldCharacter& character = thrower.GetPlayer().GetCharacter();
        character.SetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH, 40);
        character.SetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY, 40);
    }

    CPlayerControlAI& thrower;
    const CMatVector3 target = CTacticalLevel::Floor(20, 0);
};

}  // namespace

TEST(GrenadePlanTest, ThrowsFromTheFirstPointWithAClearArc)
{
    struct SCase {
        const char* name;
        float allyFromTarget;  // along +X; 0 for none
        CMatVector3 targetAt;
        bool roof;  // a low roof over the thrower's hand
        int32_t thrownFrom;  // -1 none, else 0, 10 or 20 back
    };
    // The thrower is at x = -40. A target at 40.5 is 80.5 away and out of reach, one at 39.5 is
    // 79.5 away and within it. An ally stops the throw somewhere between 49 and 51 from the
    // target. Under the roof the first point fails and the next one, 10 further back at x = -50,
    // is taken, from where the target is 70 away.
    const SCase cases[] = {
        {"an ally 49 from the target", 49.0f, CTacticalLevel::Floor(20, 0), false, -1},
        {"an ally 51 from the target", 51.0f, CTacticalLevel::Floor(20, 0), false, 0},
        {"the target beyond reach", 0.0f, CTacticalLevel::Floor(40.5f, 0), false, -1},
        {"the target at the reach", 0.0f, CTacticalLevel::Floor(39.5f, 0), false, 0},
        {"a low roof over the thrower", 0.0f, CTacticalLevel::Floor(20, 0), true, 10},
    };
    for (const SCase& c : cases) {
        CThrowScene scene;
        if (c.allyFromTarget > 0.0f)
            scene.ai.AddCharacter("ally", FACTION_ARMY, CTacticalLevel::Floor(c.targetAt.x + c.allyFromTarget, 0));
        if (c.roof) {
            // The release point is taken from a standing pose that faces the target, the way the
            // soldier would throw, so the roof sits at the right place whatever the body's
            // measures are.
            const CPlayer& player = scene.thrower.GetPlayer();
            const SPlayerState pose(player.GetId(), player.GetPosition(),
                                    CMatVector3(c.targetAt.x - player.GetPosition().x, 0.0f, 0.0f),
                                    CPlayer::STANCE_STANDING);
            const CMatVector3 hand = pose.GetBodyPoint(SPlayerState::POINT_THROW_RELEASE, true);
            // Just above the steepest ray from here; the rays from 10
            // further back pass far above it.
            scene.ai.level.AddBox(CMatVector3(hand.x + 1.0f, hand.y + 3.5f, hand.z), CMatVector3(0.5f, 0.5f, 3.0f));
        }
        scene.ai.level.combat->Update(0.01f);
        scene.Know(scene.thrower, Known(700, c.targetAt, FACTION_MERCENARIES, 5.0f));
        CBrainInfo& info = CPlanWorld::Info(scene.thrower);
        const SBrainOrder order = PlanGrenade(info);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_GRENADE) << c.name;
        if (c.thrownFrom < 0) {
            EXPECT_TRUE(order.commands.empty()) << c.name;
            // A plan that fails must leave the flag down and post no event; otherwise the brain
            // would take its one grenade for spent.
            EXPECT_FALSE(info.grenadeThrown) << c.name;
            EXPECT_TRUE(PostedEvents(scene.thrower.GetPlayer()).empty()) << c.name;
            continue;
        }
        // The walk is in the order even when the throw is made from the present spot.
        ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::Goto, Kind::ThrowGrenade})) << c.name;
        const CMatVector3 from = order.commands[0].points[0];
        EXPECT_NEAR(from.x, -40.0f - float(c.thrownFrom), 0.01f) << c.name;
        EXPECT_NEAR(from.z, 0.0f, 0.01f) << c.name;
        EXPECT_EQ(order.commands[0].target, 1) << c.name;
        // The throw starts from the point the walk leads to, so the arc that was checked is the
        // arc that is thrown.
        EXPECT_FLOAT_EQ(order.commands[1].points[0].x, from.x) << c.name;
        EXPECT_FLOAT_EQ(order.commands[1].points[1].x, c.targetAt.x) << c.name;
        // A quarter of pi, so the grenade leaves at 45 degrees.
        EXPECT_FLOAT_EQ(order.commands[1].value, 0.7853982f) << c.name;
        // Planning itself has side effects: the flag goes up and event 75 is posted as soon as the
        // order is made, before the walk or the throw has begun.
        EXPECT_TRUE(info.grenadeThrown) << c.name;
        EXPECT_EQ(PostedEvents(scene.thrower.GetPlayer()), (std::vector<int32_t>{75})) << c.name;
    }
}

TEST_F(CombatPlansTest, AttackPlacesTakeAtMostFiveOfTenGridPoints)
{
    CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(0, 0));
    // Ten points 2 apart along +X.
    std::vector<SToolGridPoint> points(10);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].position = CTacticalLevel::Floor(1.0f + 2.0f * float(i), 3.0f);
    ASSERT_TRUE(LoadGrid(points));

    const SAttackPositionRequest request{CTacticalLevel::Floor(0, 0), 40.0f, true};
    // The largest number of picks over all seeds shows that five is really reached, and not just
    // that it is never passed.
    size_t most = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Seed(seed);
        std::vector<CPlace> places;
        // The list ends with the request's own place, which carries the request's 40 as its value,
        // while the grid points before it carry their distance from the request's position.
        CollectAttackPlaces(Info(attacker), request, places);
        // Nobody is known: no flank places; the request's own place last.
        ASSERT_GE(places.size(), 1u);
        EXPECT_FLOAT_EQ(places.back().position.x, request.position.x);
        EXPECT_FLOAT_EQ(places.back().value, 40.0f);
        // The assertion above also protects this subtraction, which on an empty list would wrap
        // round to a huge number.
        const size_t picked = places.size() - 1;
        EXPECT_LE(picked, 5u) << seed;
        most = std::max(most, picked);
        for (size_t i = 0; i < picked; ++i) {
            EXPECT_NEAR(places[i].value, request.position.Distance(places[i].position), 0.5f);
            if (i > 0) {
                // Strictly rising x proves two things at once: the picks keep the grid's order and
                // no point is taken twice.
                EXPECT_GT(places[i].position.x, places[i - 1].position.x);  // in the grid's order
            }
        }
    }
    EXPECT_EQ(most, 5u);
}

TEST_F(CombatPlansTest, FlankPlacesLieAcrossTheThreatWithinTheRadius)
{
    // A short gun reaches 50: the places lie 50 before the threat, 10 apart
    // across the line to it.
    SItemWeaponData shortGun = SItemWeaponData::Defaults(1);
    shortGun.bestRange = 5.0f;
    ai.level.characters.table.Register(991, CreateWeaponDefinition(991, 0, shortGun));
    CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(0, 0), 991);
    Know(attacker, Known(700, CTacticalLevel::Floor(60, 0), FACTION_MERCENARIES, 5.0f));
    attacker.GetKnowledge().ComputeThreatScores();
    // Set after ComputeThreatScores, so that 5 stands whatever the computation gave.
    attacker.GetKnowledge().GetPlayers()[0].threatScore = 5.0f;
    struct SCase {
        float radius;
        std::vector<float> sides;  // z of the places, in order
    };
    // The radius is measured from the attacker at the origin. The places at (10, 20), (10, 10) and
    // (10, 0) are 22.4, 14.1 and 10 away, with the same on the other side. A radius of 15 drops
    // the outer pair; a radius of 10 drops even the middle place, so the limit itself is outside.
    const SCase cases[] = {
        {100.0f, {20.0f, 10.0f, 0.0f, -10.0f, -20.0f}},
        {15.0f, {10.0f, 0.0f, -10.0f}},
        {10.0f, {}},
    };
    for (const SCase& c : cases) {
        std::vector<CPlace> places;
        AddFlankPlaces(Info(attacker), c.radius, places);
        std::vector<float> sides;
        for (const CPlace& place : places) {
            // Rounded to whole numbers because the lists are compared exactly.
            sides.push_back(std::round(place.position.z));
            EXPECT_NEAR(place.position.x, 10.0f, 0.01f);
            EXPECT_NEAR(place.value, CTacticalLevel::Floor(0, 0).Distance(place.position), 0.01f);
        }
        // Both lists are sorted, so the order in which the places were added does not matter here.
        std::sort(sides.begin(), sides.end());
        std::vector<float> expected = c.sides;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sides, expected) << c.radius;
    }
}

TEST_F(CombatPlansTest, AnAttackPlaceWithSomeoneWithinFifteenScoresNothing)
{
    CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(0, 0));
    // The army's grid holds its own characters.
    ai.AddAI("near", FACTION_ARMY, CTacticalLevel::Floor(-10, 14.9f), 4);
    // Stands 15.1 from the second place at z = -40, just as the other soldier stands 14.9 from the
    // first: the limit of 15 lies between them.
    ai.AddAI("far", FACTION_ARMY, CTacticalLevel::Floor(-10, -40.0f + 15.1f), 4);
    ai.army().Update(0.01f, *ai.level.combat);
    // Drops whatever the update may have made known, so that 700 is the one target the rating can
    // choose.
    attacker.GetKnowledge().GetPlayers().clear();
    Know(attacker, Known(700, CTacticalLevel::Floor(40, 0), FACTION_MERCENARIES, 5.0f));
    EXPECT_FLOAT_EQ(RateAttackPlace(Info(attacker), CPlace(CTacticalLevel::Floor(-10, 0), 10.0f), true).score, 0.0f);
    const SAttackCandidate open = RateAttackPlace(Info(attacker), CPlace(CTacticalLevel::Floor(-10, -40), 40.0f), true);
    EXPECT_GT(open.score, 0.0f);
    // Has to stop the test on failure, since the target is dereferenced next.
    ASSERT_NE(open.target, nullptr);
    EXPECT_EQ(open.target->GetId(), 700);
    // The place's value passes into the pose as its range.
    EXPECT_FLOAT_EQ(open.pose.range, 40.0f);
}

TEST_F(CombatPlansTest, TakeAttackPositionNeedsAFirearmAndFacesTheTarget)
{
    RegisterKnife(ai.level.characters.table, 992);
    struct SCase {
        int16_t weapon;
        bool planned;
    };
    // Empty hands and a knife both give an empty order; with the rifle the same place is accepted.
    // The request points at the soldier's own position, so a good place is at hand in each case.
    for (const SCase& c : {SCase{-1, false}, SCase{992, false}, SCase{ShotTest::kRifle, true}}) {
        const float row = -80.0f + 30.0f * float(next);
        CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(0, row), c.weapon);
        Know(attacker, Known(700, CTacticalLevel::Floor(40, row), FACTION_MERCENARIES, 5.0f));
        const SBrainOrder order =
            PlanTakeAttackPosition(Info(attacker), SAttackPositionRequest{CTacticalLevel::Floor(0, row), 0.0f, true});
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TAKE_ATTACK_POSITION);
        // Stops the test on a mismatch, because back() needs at least one command.
        ASSERT_EQ(!order.commands.empty(), c.planned) << c.weapon;
        if (c.planned) {
            const CPlayerCommand& last = order.commands.back();
            EXPECT_EQ(last.kind, Kind::RotateTo);
            // The final turn looks at the remembered target, 40 along +X.
            EXPECT_FLOAT_EQ(last.points[0].x, 40.0f);
            EXPECT_FLOAT_EQ(last.points[1].x, 0.0f);
            EXPECT_FLOAT_EQ(last.points[1].y, 0.0f);
        }
    }
}

TEST(FightRoutineTest, MeleeFirstOneGrenadeOnlyAndTheKnifeCharges)
{
    constexpr int16_t kGrenade = 994;
    constexpr int16_t kKnife = 995;
    struct SCase {
        const char* name;
        int16_t weapon;
        float enemyDistance;
        bool grenadeDraw;     // the first draw below 0.05
        bool thrownBefore;    // the brain has thrown its grenade already
        int32_t behaviour;
        std::vector<int32_t> kinds;  // the order's first commands
    };
    // The rows follow the order of the decisions. At 19 the melee wins although the draw would
    // allow a grenade. At 60 the same draw gives the grenade, unless one was thrown before, and
    // then a shooting position is sought. The knife cannot shoot and charges. Where the kinds are
    // left empty, the length of the walk is not fixed and the last command is checked instead.
    const SCase cases[] = {
        {"melee range", ShotTest::kRifle, 19.0f, true, false, BEHAVIOUR_MELEE, {Kind::MeleeAttack}},
        {"a grenade", ShotTest::kRifle, 60.0f, true, false, BEHAVIOUR_GRENADE, {Kind::Goto, Kind::ThrowGrenade}},
        // The best place to shoot from, facing the target, comes before the
        // shot itself.
        {"the second grenade", ShotTest::kRifle, 60.0f, true, true, BEHAVIOUR_TAKE_ATTACK_POSITION, {}},
        {"no grenade draw", ShotTest::kRifle, 60.0f, false, false, BEHAVIOUR_TAKE_ATTACK_POSITION, {}},
        {"a knife", kKnife, 60.0f, false, false, BEHAVIOUR_BERSERK, {Kind::TakeStance, Kind::Intercept}},
    };
    for (const SCase& c : cases) {
        // Each row builds a new world, so neither a flag, a posted event nor a used grenade
        // carries over to the next.
        CPlanWorld world;
        SItemToolData grenade = SItemToolData::Defaults(1);
        grenade.charges = 1;
        world.ai.level.characters.table.Register(kGrenade, CreateToolDefinition(kGrenade, 0, grenade));
        RegisterKnife(world.ai.level.characters.table, kKnife);
        CPlayerControlAI& fighter = world.AddSoldier(CTacticalLevel::Floor(-40, 0), c.weapon);
        CWorldCharacter& character = fighter.GetPlayer().GetCharacter();
        // 40 and 40 give a reach of 80, so an enemy at 60 can be hit by a throw.
        character.SetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH, 40);
        character.SetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY, 40);
        // The single grenade lies in the backpack and not in the hand, so the weapon of the row
        // still decides how the soldier fights.
        character.GetInventory().AddStackToBackpack(kGrenade, 1, 100, 1);
        world.ai.level.combat->Update(0.01f);
        world.Know(fighter, Known(700, CTacticalLevel::Floor(-40 + c.enemyDistance, 0), FACTION_MERCENARIES, 5.0f));
        CBrain& brain = *fighter.GetBrain();
        brain.GetInfo().grenadeThrown = c.thrownBefore;
        // The attack position's grid picks draw nothing without grid points;
        // the position draw is the third.
        world.Seed(SeedWithDraws({[&](double draw) { return c.grenadeDraw ? draw < 0.05 : draw > 0.05; }}));
        brain.FightRoutine(false);
        const SBrainOrder& order = brain.GetInfo().order;
        EXPECT_EQ(order.behaviour, c.behaviour) << c.name;
        const std::vector<int32_t> kinds = Kinds(order);
        ASSERT_GE(kinds.size(), c.kinds.size()) << c.name;
        // Compares just as many commands as the row names; further ones are allowed.
        EXPECT_EQ(std::vector<int32_t>(kinds.begin(), kinds.begin() + long(c.kinds.size())), c.kinds) << c.name;
        if (c.behaviour == BEHAVIOUR_TAKE_ATTACK_POSITION) {
            ASSERT_FALSE(order.commands.empty()) << c.name;
            EXPECT_EQ(order.commands.back().kind, Kind::RotateTo) << c.name;
        }
        if (c.behaviour == BEHAVIOUR_BERSERK) {
            EXPECT_EQ(order.commands[0].target, 2);
            EXPECT_FLOAT_EQ(order.commands[1].value, 10.0f);
        }
        // The flag is kept if it was up and goes up with the grenade order; the other routines
        // leave it as it was.
        EXPECT_EQ(brain.GetInfo().grenadeThrown, c.thrownBefore || c.behaviour == BEHAVIOUR_GRENADE) << c.name;
        // Melee is installed at 5, above the other routines at 4, so it may replace one of their
        // orders while it runs.
        EXPECT_EQ(order.priority, c.behaviour == BEHAVIOUR_MELEE ? 5 : 4) << c.name;
    }
}

TEST(CoverSearchTest, CrowdedPointsAndMissedBearingsGiveNoCover)
{
    const float kFront = MatPi / 2.0f;
    struct SCase {
        const char* name;
        float crowdDistance;  // another character from the point; 0 none
        std::pair<float, float> sector;
        float threat;
        bool taken;
    };
    // The other character shuts out the point at 5.9 and no longer at 6.1. The third sector starts
    // at pi/2, while the threat lies at bearing 0, along +X. In the last row the sector fits, but
    // a score of -1 carries no weight, so the cover is 0.
    const SCase cases[] = {
        {"someone 5.9 from the point", 5.9f, {-kFront, kFront}, 5.0f, false},
        {"someone 6.1 from the point", 6.1f, {-kFront, kFront}, 5.0f, true},
        {"a sector missing the threat's bearing", 0.0f, {kFront, MatPi * 0.9f}, 5.0f, false},
        {"no threat scores above 0", 0.0f, {-kFront, kFront}, -1.0f, false},
    };
    for (const SCase& c : cases) {
        CPlanWorld world;
        const CMatVector3 point = CTacticalLevel::Floor(0, 3);
        const SToolGridPoint cover = CoverPoint(point, c.sector.first, c.sector.second);
        ASSERT_TRUE(world.LoadGrid({cover}));
        CPlayerControlAI& hider = world.AddSoldier(CTacticalLevel::Floor(-20, 3));
        if (c.crowdDistance > 0.0f)
            world.ai.AddAI("crowd", FACTION_ARMY, CTacticalLevel::Floor(0, 3 - c.crowdDistance), 4);
        world.ai.army().Update(0.01f, *world.ai.level.combat);
        // The update comes first and the knowledge is emptied after it, so that the one enemy
        // entered next decides the score alone.
        hider.GetKnowledge().GetPlayers().clear();
        world.Know(hider, Known(700, CTacticalLevel::Floor(60, 3), FACTION_MERCENARIES, c.threat));
        const SCoverCandidate best = FindBestCover(CPlanWorld::Info(hider), hider.GetPlayer().GetPosition(),
                                                   SCoverRequest{90.0f, 1, false, false});
        EXPECT_FALSE(std::isnan(best.score)) << c.name;
        EXPECT_EQ(best.point != nullptr, c.taken) << c.name;
        // Without a usable point the score has to be exactly 0 and the plan for the same request
        // empty, so the search and the planner agree on failure.
        if (!c.taken) {
            EXPECT_FLOAT_EQ(best.score, 0.0f) << c.name;
            EXPECT_TRUE(PlanTakeCover(CPlanWorld::Info(hider), SCoverRequest{90.0f, 1, false, false}).commands.empty())
                << c.name;
            continue;
        }
        // Cover 60 x 0.002 against the one threat, weighed 1, and the
        // closeness of a point 20 away by path.
        EXPECT_NEAR(best.score, 0.12f + (1.0f - 20.0f / 60.0f), 0.02f) << c.name;
        // Crouched and standing cover alike: the first stance keeps it.
        EXPECT_EQ(best.pose.stance, 1) << c.name;
        // The magazine holds 10 of 30: a reload follows the walk.
        const SBrainOrder order = PlanTakeCover(CPlanWorld::Info(hider), SCoverRequest{90.0f, 1, false, false});
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TAKE_COVER);
        ASSERT_GE(order.commands.size(), 2u) << c.name;
        EXPECT_EQ(order.commands.front().kind, Kind::Goto) << c.name;
        EXPECT_EQ(order.commands.back().kind, Kind::Reload) << c.name;
    }
}

TEST(AimZoneTest, TorsoThenHeadThenTheLegs)
{
    struct SCase {
        std::vector<int32_t> clear;
        int32_t zone;
    };
    // The rows fix the preference 1, then 0, then 2, then 3. When no zone is clear the answer is
    // still 3, so the result does not tell whether any zone could be hit; a caller has to check
    // that first.
    const SCase cases[] = {
        {{0, 1, 2, 3}, 1}, {{0, 2}, 0}, {{2, 3}, 2}, {{3}, 3}, {{}, 3}, {{1}, 1},
    };
    for (const SCase& c : cases) {
        STargetEvaluation evaluation;
        for (const int32_t zone : c.clear)
            evaluation.zones[zone] = true;
        EXPECT_EQ(PickAimZone(evaluation), c.zone) << c.clear.size();
    }
    // The high bits of draw x 5: 0 only for draws below 2^32 / 5.
    EXPECT_FALSE(IsPositionAttackDrawn(0u));
    // 858993459 x 5 is 4294967295, still one below 2^32, so the high part is 0. The next draw
    // gives 4294967300, and the high part becomes 1.
    EXPECT_FALSE(IsPositionAttackDrawn(858993459u));
    EXPECT_TRUE(IsPositionAttackDrawn(858993460u));
    EXPECT_TRUE(IsPositionAttackDrawn(0xFFFFFFFFu));
}

namespace {

// Three cover points on a row clear of the physics world's walls: one that
// hides from -X, one from +X, and one farther off that hides from +X only
// crouched (open to a standing shot). The character stands at (-20, 60).
class CAwaitedThreatScene : public CPlanWorld {
public:
    static constexpr float kRow = 60.0f;
    static constexpr float kFront = MatPi / 2.0f;

    CAwaitedThreatScene()
    {
        // The sector starts at pi/2 and ends at -pi/2, so it runs through pi and holds the
        // bearings toward -X.
        const SToolGridPoint back = CoverPoint(CTacticalLevel::Floor(-15, kRow), kFront, -kFront);
        const SToolGridPoint front = CoverPoint(CTacticalLevel::Floor(10, kRow), -kFront, kFront);
        SToolGridPoint low;
        low.position = CTacticalLevel::Floor(30, kRow + 17);
        // Ranges are filled for stance 1 alone. The standing stance has no cover here, which makes
        // this the point that earns the bonus for an open shot.
        low.ranges[1] = {{-kFront, kFront}};
        // A fatal assertion returns from its function, which a constructor cannot do, so a failed
        // load is reported with the plain form.
        EXPECT_TRUE(LoadGrid({back, front, low}));
    }

    // A member's initialiser runs before the constructor's body, so the soldier is in the level
    // before the grid is loaded.
    CPlayerControlAI& hider = AddSoldier(CTacticalLevel::Floor(-20, kRow));
};

}  // namespace

TEST(ThreatCoverTest, TheRequestDirectionIsMadeUnitLength)
{
    const SThreatCoverRequest request =
        MakeThreatCoverRequest(CTacticalLevel::Floor(1, 2), CMatVector3(3.0f, 0.0f, -4.0f), 20.0f, true);
    // The length of (3, -4) is 5, which gives 0.6 and -0.8. The cover search measures along this
    // vector, so its length must not stretch the distance to the awaited threat.
    EXPECT_NEAR(request.direction.x, 0.6f, 1e-6f);
    EXPECT_NEAR(request.direction.z, -0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(request.radius, 20.0f);
    EXPECT_TRUE(request.openBonus);
    EXPECT_FALSE(request.allowProne);
    // A zero direction has no length to divide by; it must stay zero instead of turning into NaN.
    const SThreatCoverRequest still = MakeThreatCoverRequest(CMatVector3(), CMatVector3(), 20.0f, false);
    EXPECT_FALSE(std::isnan(still.direction.x));
    EXPECT_FLOAT_EQ(still.direction.Dot(still.direction), 0.0f);
}

TEST(ThreatCoverTest, CoverAgainstTheAwaitedThreatAloneDecides)
{
    struct SCase {
        const char* name;
        CMatVector3 direction;
        bool bonus;
        float crowdDistance;  // another character from the front point; 0 none
        float expectedX;      // the point taken; NAN none
        int32_t stance;
        float score;
    };
    // The threat is awaited 150 from the request's position at x = -20. Along -X that is x = -170,
    // 155 from the back point: 0.31. The low point is 101.4 from (130, 60), worth 0.2028, and the
    // bonus adds 1 to it. It also wins without the bonus once someone stands 5.9 from the front
    // point.
    const SCase cases[] = {
        // 120 from the threat at (130, 60): 0.24; the farther low point has
        // less, and closeness does not count.
        {"threat along +X", CMatVector3(1, 0, 0), false, 0.0f, 10.0f, 1, 0.24f},
        {"threat along -X", CMatVector3(-5, 0, 0), false, 0.0f, -15.0f, 1, 0.31f},
        {"a point open to the standing shot", CMatVector3(1, 0, 0), true, 0.0f, 30.0f, 1, 1.2028f},
        {"someone 5.9 from the front point", CMatVector3(1, 0, 0), false, 5.9f, 30.0f, 1, 0.2028f},
        {"someone 6.1 from the front point", CMatVector3(1, 0, 0), false, 6.1f, 10.0f, 1, 0.24f},
        // Across the row only the back point's sector edge holds the
        // bearing: the cover is the distance across it, 5.
        {"threat along +Z", CMatVector3(0, 0, 1), false, 0.0f, -15.0f, 1, 0.01f},
        {"no point within the radius", CMatVector3(1, 0, 0), false, 0.0f, NAN, 0, 0.0f},
    };
    for (const SCase& c : cases) {
        CAwaitedThreatScene scene;
        if (c.crowdDistance > 0.0f)
            scene.ai.AddAI("crowd", FACTION_ARMY, CTacticalLevel::Floor(10, CAwaitedThreatScene::kRow - c.crowdDistance),
                           4);
        scene.ai.army().Update(0.01f, *scene.ai.level.combat);
        CBrainInfo& info = CPlanWorld::Info(scene.hider);
        // The row without an expected point searches within 4, while the nearest point, the back
        // one, is 5 away.
        const SThreatCoverRequest request =
            MakeThreatCoverRequest(CTacticalLevel::Floor(-20, CAwaitedThreatScene::kRow), c.direction,
                                   std::isnan(c.expectedX) ? 4.0f : 100.0f, c.bonus);
        const SCoverCandidate best = FindBestThreatCover(info, request);
        EXPECT_NEAR(best.score, c.score, 1e-3f) << c.name;
        if (std::isnan(c.expectedX)) {
            EXPECT_EQ(best.point, nullptr) << c.name;
            // The planner keeps its behaviour when the search finds nothing; the empty list is the
            // sign of failure.
            const SBrainOrder order = PlanTakeCoverPreCombat(info, request);
            EXPECT_EQ(order.behaviour, BEHAVIOUR_TAKE_COVER_PRE_COMBAT) << c.name;
            EXPECT_TRUE(order.commands.empty()) << c.name;
            continue;
        }
        ASSERT_NE(best.point, nullptr) << c.name;
        EXPECT_FLOAT_EQ(best.pose.position.x, c.expectedX) << c.name;
        EXPECT_EQ(best.pose.stance, c.stance) << c.name;
        // The range in the pose is the distance the search stored with the point, not the distance
        // to the threat.
        EXPECT_FLOAT_EQ(best.pose.range, best.point->distance) << c.name;
    }
}

TEST(ThreatCoverTest, GoesIntoCoverLooksOutThenReloadsOrWaits)
{
    constexpr int16_t kKnife = 995;
    struct SCase {
        const char* name;
        int16_t weapon;
        int32_t loaded;  // rounds of 30
        int32_t last;    // the last command
    };
    // The limit is 0.8 of the magazine: 23 of 30 is 0.767 and reloads, 24 of 30 is exactly 0.8 and
    // waits. A knife and empty hands have nothing to reload, so they wait even with no rounds.
    const SCase cases[] = {
        {"a third full", ShotTest::kRifle, 10, Kind::Reload},
        {"empty", ShotTest::kRifle, 0, Kind::Reload},
        {"just below 0.8", ShotTest::kRifle, 23, Kind::Reload},
        {"at 0.8", ShotTest::kRifle, 24, Kind::Wait},
        {"full", ShotTest::kRifle, 30, Kind::Wait},
        {"a knife", kKnife, 0, Kind::Wait},
        {"unarmed", -1, 0, Kind::Wait},
    };
    for (const SCase& c : cases) {
        CAwaitedThreatScene scene;
        RegisterKnife(scene.ai.level.characters.table, kKnife);
        // The slots are written over directly, which replaces the 10 rounds that AddSoldier loaded
        // with the number of the row.
        CWorldCharacterInventory& inventory = scene.hider.GetPlayer().GetCharacter().GetInventory();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) =
            c.weapon >= 0 ? CItemStack(c.weapon, 1, 100, 0) : CItemStack();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) =
            c.loaded > 0 ? CItemStack(ShotTest::kRifleAmmo, c.loaded, 0, 0) : CItemStack();
        scene.ai.level.combat->Update(0.01f);
        const SBrainOrder order = PlanTakeCoverPreCombat(
            CPlanWorld::Info(scene.hider),
            MakeThreatCoverRequest(CTacticalLevel::Floor(-20, CAwaitedThreatScene::kRow), CMatVector3(1, 0, 0), 100.0f,
                                   false));
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TAKE_COVER_PRE_COMBAT) << c.name;
        // Standing, into the crouch at the front point; a look along the
        // threat's direction; then the magazine or a wait.
        ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::Goto, Kind::TakeStance, Kind::RotateTo, Kind::Wait, c.last}))
            << c.name;
        EXPECT_FLOAT_EQ(order.commands[0].points[0].x, 10.0f) << c.name;
        EXPECT_EQ(order.commands[1].target, 1) << c.name;
        // The look goes to a point 100 from the request's position, x = 80, and not 100 from the
        // cover point, which would be x = 110.
        EXPECT_NEAR(order.commands[2].points[0].x, -20.0f + 100.0f, 0.01f) << c.name;
        EXPECT_NEAR(order.commands[2].points[0].z, CAwaitedThreatScene::kRow, 0.01f) << c.name;
        EXPECT_LT(order.commands[3].value, 5.0f) << c.name;
        // Waiting in place of a reload has a random length as well, from 0 up to but not including
        // 5.
        if (c.last == Kind::Wait) {
            EXPECT_GE(order.commands[4].value, 0.0f) << c.name;
            EXPECT_LT(order.commands[4].value, 5.0f) << c.name;
        }
    }
}

TEST(ThreatCoverTest, TheTryTakesCoverOnlyFromAnIdleBrain)
{
    struct SCase {
        int32_t running;  // the running order's priority; 0 idle
        bool taken;
    };
    // The try runs at priority 1 and must be strictly above the running order, so an order of
    // priority 1 is already enough to stop it.
    for (const SCase& c : {SCase{0, true}, SCase{1, false}, SCase{2, false}}) {
        CAwaitedThreatScene scene;
        CBrain& brain = *scene.hider.GetBrain();
        if (c.running > 0) {
            SBrainOrder running = brain.GetInfo().MakeOrder(BEHAVIOUR_LOOK_AT_NOISE);
            // A command is needed so that the running order is not a spent one.
            running.commands.push_back(CPlayerCommand::ConstructWait(10.0f));
            running.priority = c.running;
            brain.GetInfo().order = running;
        }
        const bool tried = brain.TryTakeCoverPreCombat(MakeThreatCoverRequest(
            CTacticalLevel::Floor(-20, CAwaitedThreatScene::kRow), CMatVector3(1, 0, 0), 100.0f, false));
        EXPECT_EQ(tried, c.taken) << c.running;
        const SBrainOrder& order = brain.GetInfo().order;
        // After a refused try the order must be the one from before: the look at a noise if it was
        // running, otherwise idle.
        EXPECT_EQ(order.behaviour, c.taken ? BEHAVIOUR_TAKE_COVER_PRE_COMBAT : c.running > 0 ? BEHAVIOUR_LOOK_AT_NOISE
                                                                                               : BEHAVIOUR_IDLE)
            << c.running;
        EXPECT_EQ(order.priority, c.taken ? 1 : c.running) << c.running;
        if (c.taken) {
            EXPECT_EQ(order.commands.front().kind, Kind::Goto);
        }
    }
}

TEST(StrollTest, AWalkToASpotNearHomeAChanceToCrouchAndAWait)
{
    struct SCase {
        const char* name;
        float crouchChance;
        CMatVector3 home;
        bool planned;
    };
    // A radius of 30 around the home at z = 5 reaches to z = -25, beyond the wall, so that row can
    // fail if a spot is accepted on the far side. The home at z = 90 lies off the floor, which
    // ends at 60, and no spot is found.
    const SCase cases[] = {
        {"never crouching", 0.0f, CTacticalLevel::Floor(-30, 30), true},
        {"always crouching", 1.0f, CTacticalLevel::Floor(-30, 30), true},
        // The home beside the wall: every spot stays on its side.
        {"home by the wall", 0.5f, CTacticalLevel::Floor(-30, 5), true},
        {"home off the mesh", 0.5f, CTacticalLevel::Floor(-30, 90), false},
    };
    for (const SCase& c : cases) {
        // The spot, the crouch and the wait are drawn, so each row is tried with ten seeds, each
        // in a new world.
        for (uint32_t seed = 1; seed <= 10; ++seed) {
            CPlanWorld world(TacticalTest::WalledDoorwayTile());
            CPlayerControlAI& stroller = world.AddSoldier(CTacticalLevel::Floor(-40, 40));
            CBrainInfo& info = CPlanWorld::Info(stroller);
            // Home differs from where the soldier stands, which shows that spots are measured from
            // the home.
            info.target.position = c.home;
            world.Seed(seed);
            const SBrainOrder order = PlanStrollAround(info, SStrollRequest{30.0f, c.crouchChance, 3.0f, 7.0f});
            EXPECT_EQ(order.behaviour, BEHAVIOUR_STROLL_AROUND) << c.name;
            if (!c.planned) {
                EXPECT_TRUE(order.commands.empty()) << c.name;
                continue;
            }
            const std::vector<int32_t> kinds = Kinds(order);
            ASSERT_GE(kinds.size(), 3u) << c.name;
            EXPECT_EQ(kinds[0], Kind::TakeStance) << c.name;
            EXPECT_EQ(order.commands[0].target, 2) << c.name;
            EXPECT_EQ(kinds[1], Kind::Goto) << c.name;
            EXPECT_EQ(order.commands[1].target, 1) << c.name;
            const CMatVector3 spot = order.commands[1].points[0];
            EXPECT_LE(spot.Distance(c.home), 30.0f + 0.01f) << c.name;
            // The wall's near face is at z = 1, so a spot above it is on the home's side.
            EXPECT_GT(spot.z, 1.0f) << c.name << " seed " << seed;
            // The order has three commands or, with the crouch put between the walk and the wait,
            // four. The chances 0 and 1 pin down one form each; at 0.5 both are accepted.
            const bool crouched = kinds.size() == 4;
            if (c.crouchChance == 0.0f) {
                EXPECT_FALSE(crouched) << c.name;
            }
            if (c.crouchChance == 1.0f) {
                EXPECT_TRUE(crouched) << c.name;
            }
            if (crouched) {
                EXPECT_EQ(kinds[2], Kind::TakeStance) << c.name;
                EXPECT_EQ(order.commands[2].target, 1) << c.name;
            }
            EXPECT_EQ(kinds.back(), Kind::Wait) << c.name;
            EXPECT_GE(order.commands.back().value, 3.0f) << c.name;
            EXPECT_LT(order.commands.back().value, 7.0f) << c.name;
        }
    }
}

TEST(RunToFromTest, HomeFirstThenAfterAwayFromOrWatchingTheMercenary)
{
    constexpr float kNear = 20.0f;
    constexpr float kFar = 40.0f;
    struct SCase {
        const char* name;
        float homeDistance;  // from the runner along -X
        CMatVector3 merc;    // NAN x: none known
        int32_t mercFaction;
        float mercAge;
        std::vector<Draw> draws;
        std::vector<int32_t> kinds;
    };
    const Draw low = Below(0.1);
    const Draw high = AtLeast(0.9);
    // The runner stands at (-30, 10), north of the wall along z = 0.
    const SCase cases[] = {
        {"home 260 away, the draw below 0.3", 260.0f, CTacticalLevel::Floor(-30, 25), 0, 1.0f, {low},
         {Kind::TakeStance, Kind::Goto}},
        {"home 260 away, the draw above 0.3", 260.0f, CTacticalLevel::Floor(-30, 25), 0, 1.0f, {high, low},
         {Kind::TakeStance}},
        {"nobody known", 0.0f, CMatVector3(NAN, 0, 0), 0, 1.0f, {}, {}},
        {"a soldier, not a mercenary", 0.0f, CTacticalLevel::Floor(-30, 55), FACTION_ARMY, 1.0f, {}, {}},
        {"a mercenary seen 6 seconds ago", 0.0f, CTacticalLevel::Floor(-30, 55), 0, 6.0f, {}, {}},
        {"beyond far", 0.0f, CTacticalLevel::Floor(-30, 55), 0, 1.0f, {}, {Kind::TakeStance, Kind::Intercept}},
        // Within near: away from it, unless the wall is in the way.
        {"within near, the way open", 0.0f, CTacticalLevel::Floor(-30, -5), 0, 1.0f, {},
         {Kind::TakeStance, Kind::Goto, Kind::RotateTo}},
        {"within near, the wall behind", 0.0f, CTacticalLevel::Floor(-30, 25), 0, 1.0f, {}, {Kind::TakeStance}},
        {"on the runner's own spot", 0.0f, CTacticalLevel::Floor(-30, 10), 0, 1.0f, {}, {Kind::TakeStance}},
        {"between, watching", 0.0f, CTacticalLevel::Floor(-30, 40), 0, 1.0f, {high}, {Kind::RotateTo}},
        {"between, a change of stance", 0.0f, CTacticalLevel::Floor(-30, 40), 0, 1.0f, {low, low},
         {Kind::TakeStance}},
    };
    for (const SCase& c : cases) {
        CPlanWorld world(TacticalTest::WalledDoorwayTile());
        const CMatVector3 own = CTacticalLevel::Floor(-30, 10);
        CPlayerControlAI& runner = world.AddSoldier(own);
        CBrainInfo& info = CPlanWorld::Info(runner);
        // Home is a distance along -X; 0 puts it under the runner, so the rule about going home
        // does not apply.
        info.target.position = CTacticalLevel::Floor(-30 - c.homeDistance, 10);
        // The NaN marks the row in which nobody is made known.
        if (!std::isnan(c.merc.x))
            CPlanWorld::Know(runner, Known(700, c.merc, c.mercFaction, 1.0f, c.mercAge));
        // Set after the knowledge, so that the predicates meet the plan's own draws in their
        // order: the first one for the first draw, and so on. An empty list leaves the draws free.
        world.Seed(SeedWithDraws(c.draws));
        const SBrainOrder order = PlanRunToFrom(info, SRunToFromRequest{0.0f, kNear, kFar});
        EXPECT_EQ(order.behaviour, BEHAVIOUR_RUN_TO_FROM) << c.name;
        ASSERT_EQ(Kinds(order), c.kinds) << c.name;
        for (const CPlayerCommand& command : order.commands) {
            // The mercenary on the runner's own spot gives a direction of length 0; dividing by it
            // would leave NaN in a command.
            EXPECT_FALSE(std::isnan(command.points[0].x) || std::isnan(command.points[0].z)) << c.name;
            EXPECT_FALSE(std::isnan(command.value)) << c.name;
        }
        // The rows that expect no order end here, because the checks below index the first
        // command.
        if (c.kinds.empty())
            continue;
        const CPlayerCommand& first = order.commands[0];
        // As a string, so that the comparisons below look at the text and not at the address.
        const std::string name = c.name;
        if (name == "home 260 away, the draw below 0.3") {
            EXPECT_EQ(first.target, 2);
            EXPECT_FLOAT_EQ(order.commands[1].points[0].x, info.target.position.x);
            EXPECT_EQ(order.commands[1].target, 0);
        } else if (name == "beyond far") {
            EXPECT_EQ(first.target, 2);
            EXPECT_EQ(order.commands[1].target, 700);
            // The value of the interception is drawn between near and far, so the lower limit is
            // included and the upper is not.
            EXPECT_GE(order.commands[1].value, kNear);
            EXPECT_LT(order.commands[1].value, kFar);
        } else if (name == "within near, the way open") {
            EXPECT_EQ(first.target, 2);
            const CMatVector3 to = order.commands[1].points[0];
            EXPECT_EQ(order.commands[1].target, 0);
            EXPECT_NEAR(to.x, -30.0f, 0.1f);
            // Along the line away from the mercenary, near to far from here.
            EXPECT_GE(to.z - own.z, kNear - 0.1f);
            EXPECT_LT(to.z - own.z, kFar + 0.1f);
            // After running away it turns round to face the mercenary.
            EXPECT_FLOAT_EQ(order.commands[2].points[0].z, c.merc.z);
        } else if (name == "between, watching") {
            EXPECT_FLOAT_EQ(first.points[0].z, c.merc.z);
        } else if (name == "between, a change of stance") {
            EXPECT_EQ(first.target, 1);
        } else {
            // Crouching where it stands.
            EXPECT_EQ(first.target, 1) << c.name;
        }
    }
}

TEST(StrollTest, TheStrollAndTheRunReplaceOnlyTheirPriorities)
{
    struct SCase {
        bool run;         // the run to or from a mercenary, else the stroll
        int32_t running;  // the running order's priority; 0 idle
        bool taken;
    };
    // The stroll has priority 1 and the run 3, and an equal priority does not replace: the stroll
    // fails against 1, the run wins over 2 and fails against 3.
    const SCase cases[] = {
        {false, 0, true}, {false, 1, false}, {true, 0, true}, {true, 2, true}, {true, 3, false},
    };
    for (const SCase& c : cases) {
        CPlanWorld world;
        CPlayerControlAI& control = world.AddSoldier(CTacticalLevel::Floor(-30, 60));
        CBrain& brain = *control.GetBrain();
        // The soldier is at home already, so the run's first rule does not apply and the mercenary
        // decides.
        brain.GetInfo().target.position = CTacticalLevel::Floor(-30, 60);
        CPlanWorld::Know(control, Known(700, CTacticalLevel::Floor(30, 60), FACTION_MERCENARIES, 1.0f));
        if (c.running > 0) {
            SBrainOrder running = brain.GetInfo().MakeOrder(BEHAVIOUR_LOOK_AT_NOISE);
            running.commands.push_back(CPlayerCommand::ConstructWait(10.0f));
            running.priority = c.running;
            brain.GetInfo().order = running;
        }
        const bool tried = c.run ? brain.TryRunToFrom(SRunToFromRequest{0.0f, 20.0f, 40.0f})
                                 : brain.TryStrollAround(SStrollRequest{30.0f, 0.5f, 3.0f, 7.0f});
        EXPECT_EQ(tried, c.taken) << c.run << " over " << c.running;
        const SBrainOrder& order = brain.GetInfo().order;
        if (!c.taken) {
            EXPECT_EQ(order.priority, c.running);
            EXPECT_EQ(order.behaviour, BEHAVIOUR_LOOK_AT_NOISE);
            continue;
        }
        EXPECT_EQ(order.behaviour, c.run ? BEHAVIOUR_RUN_TO_FROM : BEHAVIOUR_STROLL_AROUND);
        EXPECT_EQ(order.priority, c.run ? 3 : 1);
        // The mercenary 60 off, beyond far: the run goes up to it.
        if (c.run) {
            EXPECT_EQ(Kinds(order), (std::vector<int32_t>{Kind::TakeStance, Kind::Intercept}));
        }
    }
}

TEST(TacticalMoveCoverTest, CoverAgainstWhatComesFromFurtherAlongTheWay)
{
    constexpr int16_t kKnife = 995;
    constexpr float kRow = 60.0f;
    const float kFront = MatPi / 2.0f;
    struct SCase {
        const char* name;
        int16_t weapon;
        bool reversed;  // the facing turned back
        int32_t mode;
        bool grid;
        float coverX;  // the cover point walked to; NAN: the plain walk
        int32_t last;
    };
    // The walk ends between x = -15 and -7.5, and the cover is sought from there. The rifle takes
    // the open point at x = 5, the knife gets no bonus and takes the one ahead at 0. Facing back,
    // the threat comes from -X and only the point at -30 hides from it. The plain mode and an
    // empty grid both fall back to the walk itself.
    const SCase cases[] = {
        // The open point wins with the bonus of the armed.
        {"armed", ShotTest::kRifle, false, 0, true, 5.0f, Kind::Reload},
        {"with a knife", kKnife, false, 0, true, 0.0f, Kind::Wait},
        {"facing back", ShotTest::kRifle, true, 0, true, -30.0f, Kind::Reload},
        {"plain", ShotTest::kRifle, false, TACTICAL_MOVE_PLAIN, true, NAN, Kind::Goto},
        {"no cover point", ShotTest::kRifle, false, 0, false, NAN, Kind::Goto},
    };
    for (const SCase& c : cases) {
        CPlanWorld world;
        RegisterKnife(world.ai.level.characters.table, kKnife);
        if (c.grid) {
            // Ahead, hiding from +X; the open one farther; one hiding
            // from -X behind.
            const SToolGridPoint ahead = CoverPoint(CTacticalLevel::Floor(0, kRow + 2), -kFront, kFront);
            SToolGridPoint open;
            open.position = CTacticalLevel::Floor(5, kRow + 15);
            // Covered crouched and open when standing, which is what earns the bonus of the armed.
            open.ranges[1] = {{-kFront, kFront}};
            const SToolGridPoint behind = CoverPoint(CTacticalLevel::Floor(-30, kRow + 2), kFront, -kFront);
            ASSERT_TRUE(world.LoadGrid({ahead, open, behind}));
        }
        CPlayerControlAI& mover = world.AddSoldier(CTacticalLevel::Floor(-90, kRow), c.weapon);
        // The walk draw below 0.1: 75 to 82.5 along; the spot search of
        // radius 0 takes two; then the facing's.
        world.Seed(SeedWithDraws({Below(0.1), kAnyDraw, kAnyDraw,
                                  [&](double d) { return c.reversed ? d < 0.15 : d > 0.15; }}));
        const SBrainOrder order = PlanTacticalMove(
            CPlanWorld::Info(mover),
            MakeTacticalMoveTo(CTacticalLevel::Floor(90, kRow), 50.0f, SSpotSearch{0, 0.0f, 10}, c.mode, 1));
        EXPECT_EQ(order.behaviour, BEHAVIOUR_TACTICAL_MOVE) << c.name;
        if (std::isnan(c.coverX)) {
            // Without cover the plan is a crouch and the walk to the drawn point; the bounds are
            // 75 and 82.5 from x = -90, with a little room for rounding.
            ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::TakeStance, Kind::Goto})) << c.name;
            EXPECT_EQ(order.commands[0].target, 1) << c.name;
            EXPECT_NEAR(order.commands[1].points[0].z, kRow, 0.1f) << c.name;
            EXPECT_GE(order.commands[1].points[0].x, -15.1f) << c.name;
            EXPECT_LE(order.commands[1].points[0].x, -7.4f) << c.name;
            continue;
        }
        // These are the same steps as in the cover plan before combat: walk in, crouch, look out,
        // wait, then reload or wait again. The rifle holds 10 of 30 and so reloads.
        ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::Goto, Kind::TakeStance, Kind::RotateTo, Kind::Wait, c.last}))
            << c.name;
        EXPECT_FLOAT_EQ(order.commands[0].points[0].x, c.coverX) << c.name;
        EXPECT_EQ(order.commands[1].target, 1) << c.name;
    }
}

TEST(ThreatCoverTest, TheLookOutTurnsPastTheWallTowardTheFirstFreeSide)
{
    // The physics world's wall stands at x = 48 to 52 for |z| <= 40. From
    // (20, 25) the looks along +X are blocked up to 20 degrees either way;
    // at 30 degrees toward +Z the wall's end is passed first.
    CPlanWorld world;
    // The sector is open toward +X, so the point is valid cover and the wall matters for the look
    // alone.
    const SToolGridPoint cover = CoverPoint(CTacticalLevel::Floor(25, 25), -MatPi / 2.0f, MatPi / 2.0f);
    ASSERT_TRUE(world.LoadGrid({cover}));
    CPlayerControlAI& hider = world.AddSoldier(CTacticalLevel::Floor(20, 25));
    world.ai.level.combat->Update(0.01f);
    // The angle follows from the walls and must not change with the seed.
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        world.Seed(seed);
        const SBrainOrder order = PlanTakeCoverPreCombat(
            CPlanWorld::Info(hider),
            MakeThreatCoverRequest(CTacticalLevel::Floor(20, 25), CMatVector3(1, 0, 0), 30.0f, false));
        const std::vector<int32_t> kinds = Kinds(order);
        // The turn is searched for rather than indexed, so the test does not depend on the
        // commands before it.
        const auto look = std::find(kinds.begin(), kinds.end(), int32_t(Kind::RotateTo));
        ASSERT_NE(look, kinds.end()) << seed;
        const CMatVector3 to = order.commands[size_t(look - kinds.begin())].points[0];
        // From x = 20 to the wall at 48 are 28. At 30 degrees toward +Z the look passes it at z =
        // 25 + 16.2 = 41.2, beyond its end at 40; toward -Z it would meet the wall at 8.8.
        const float degrees = std::atan2(to.z - 25.0f, to.x - 20.0f) * 180.0f / MatPi;
        EXPECT_NEAR(degrees, 30.0f, 0.1f) << seed;
        // The heights are dropped, so that the 100 is measured along the ground.
        EXPECT_NEAR(CMatVector3(to.x, 0, to.z).Distance(CMatVector3(20, 0, 25)), 100.0f, 0.01f) << seed;
    }
}

TEST(TacticalMoveCoverTest, TheTryInstallsTheMoveIntoCoverAtItsPriority)
{
    CPlanWorld world;
    const SToolGridPoint ahead = CoverPoint(CTacticalLevel::Floor(0, 62), -MatPi / 2.0f, MatPi / 2.0f);
    ASSERT_TRUE(world.LoadGrid({ahead}));
    CPlayerControlAI& mover = world.AddSoldier(CTacticalLevel::Floor(-90, 60));
    CBrain& brain = *mover.GetBrain();
    // The same draws as in the test before: a short walk, two for the spot, then the facing that
    // is not turned back.
    world.Seed(SeedWithDraws({Below(0.1), kAnyDraw, kAnyDraw, [](double d) { return d > 0.15; }}));
    ASSERT_TRUE(brain.TryTacticalMove(
        2, MakeTacticalMoveTo(CTacticalLevel::Floor(90, 60), 50.0f, SSpotSearch{0, 0.0f, 10}, 0, 1)));
    const SBrainOrder& order = brain.GetInfo().order;
    EXPECT_EQ(order.behaviour, BEHAVIOUR_TACTICAL_MOVE);
    // The priority comes from the first argument of the try and not from the plan.
    EXPECT_EQ(order.priority, 2);
    ASSERT_FALSE(order.commands.empty());
    EXPECT_EQ(order.commands[0].kind, Kind::Goto);
    EXPECT_FLOAT_EQ(order.commands[0].points[0].x, 0.0f);
    EXPECT_EQ(order.commands.back().kind, Kind::Reload);
}

namespace {

class FlankBehindAWallTest : public CombatPlansTest {
protected:
    FlankBehindAWallTest() : CombatPlansTest(TacticalTest::WalledDoorwayTile()) {}
};

}  // namespace

TEST_F(FlankBehindAWallTest, PlacesTheStraightWalkCannotReachAreDropped)
{
    // North of the wall along z = 0 (its doorway closed), the threat 60 off
    // south of it. The places lie the weapon's reach back from the threat
    // toward the attacker, at most at the attacker: with a reach of 5 they
    // lie beyond the wall, where no straight walk leads.
    struct SCase {
        float rangeValue;
        size_t kept;
    };
    // The threat is at z = -10 and the attacker 60 north of it at 50. Value 2 reaches 20, so the
    // places lie at z = 10, on the attacker's side. Value 0.5 reaches 5, z = -5, beyond the wall,
    // and all are dropped. Value 9 would reach 90, but is held at 60, in line with the attacker.
    for (const SCase& c : {SCase{2.0f, 5u}, SCase{0.5f, 0u}, SCase{9.0f, 5u}}) {
        // Each row registers a gun under an id of its own, so its range value does not overwrite
        // an earlier one.
        const int16_t gun = int16_t(980 + next);
        SItemWeaponData data = SItemWeaponData::Defaults(1);
        data.bestRange = c.rangeValue;
        ai.level.characters.table.Register(gun, CreateWeaponDefinition(gun, 0, data));
        CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(-30, 50), gun);
        Know(attacker, Known(700, CTacticalLevel::Floor(-30, -10), FACTION_MERCENARIES, 5.0f));
        attacker.GetKnowledge().ComputeThreatScores();
        // Has to follow the computation, or the score set here could be replaced.
        attacker.GetKnowledge().GetPlayers()[0].threatScore = 5.0f;
        std::vector<CPlace> places;
        AddFlankPlaces(Info(attacker), 100.0f, places);
        EXPECT_EQ(places.size(), c.kept) << c.rangeValue;
        for (const CPlace& place : places) {
            EXPECT_NEAR(place.position.z, -10.0f + std::min(10.0f * c.rangeValue, 60.0f), 0.01f);
            EXPECT_GT(place.position.z, 1.0f);
        }
    }
}

namespace {

// The output whose draw NextFloat gives is the value.
uint32_t OutputFor(double draw)
{
    // The inverse of dividing the output by 2^32: 0.5 gives 2147483648. The draw must lie in 0 up
    // to but not including 1, since 1.0 would not fit into 32 bits.
    return uint32_t(draw * 4294967296.0);
}

}  // namespace

// The row's own figures: R = 10 x the range value of 5; a target at R is
// planned for with the draws 0.0 and 0.999 alike, one at 2R never.
TEST_F(CombatPlansTest, RangeCheckAtRAndTwiceRWithTheDrawsZeroAndNearlyOne)
{
    const int16_t kShortGun = RegisterShortGun();
    struct SCase {
        float distance;
        double draw;
        bool planned;
    };
    // At 50 even the draw 0.0 plans the attack, so the comparison must not refuse on equality; at
    // 100 even 0.999 is not enough.
    const SCase cases[] = {{50.0f, 0.0, true}, {50.0f, 0.999, true}, {100.0f, 0.0, false}, {100.0f, 0.999, false}};
    for (const SCase& c : cases) {
        const float row = -90.0f + 15.0f * float(next);
        CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(-90, row), kShortGun);
        const CMatVector3 there = CTacticalLevel::Floor(-90 + c.distance, row);
        // Compared exactly on purpose: if rounding put the target a hair beyond 50, the draw 0.0
        // would test another case than the limit.
        ASSERT_EQ(attacker.GetPlayer().GetPosition().Distance(there), c.distance);
        Know(attacker, Known(700, there, FACTION_MERCENARIES, 5.0f));
        LoadDraws(ai.level.characters.random, {OutputFor(c.draw)});
        // Draws from a copy of the generator, so the loaded value is still there for PlanAttack.
        ASSERT_EQ(float(CBaseRandom(ai.level.characters.random).NextFloat()), float(c.draw));
        const SBrainOrder order = PlanAttack(Info(attacker), true);
        EXPECT_EQ(!order.commands.empty(), c.planned) << c.distance << " draw " << c.draw;
    }
}

// No zone clear but a line past the cover: the draw whose high bits of x 5
// are 0 fires nothing, any other fires at the target's body point 2.
TEST_F(CombatPlansTest, NoClearZoneFiresAtThePositionOnlyForADrawWithHighBits)
{
    const float y = CPskTestWorld::kFloorHeight;
    struct SCase {
        uint32_t draw;
        bool fired;
    };
    for (const SCase& c : {SCase{0u, false}, SCase{858993459u, false}, SCase{858993460u, true},
                           SCase{0xFFFFFFFFu, true}}) {
        // Each attacker on its own column, its target 60 along +z behind a
        // narrow pillar that a line past the head clears.
        const float x = -80.0f + 25.0f * float(next);
        CPlayerControlAI& attacker = AddSoldier(CTacticalLevel::Floor(x, -40));
        // The pillar is 3 wide and 30 high, from the floor up, and stands at z = 13 to 15, between
        // the attacker at -40 and the target at 20.
        ai.level.AddBox(CMatVector3(x, y + 15.0f, 14.0f), CMatVector3(1.5f, 15.0f, 1.0f));
        ai.level.combat->Update(0.01f);
        const CKnowledgePlayer target = Known(700 + next, CTacticalLevel::Floor(x, 20), FACTION_MERCENARIES, 5.0f);
        Know(attacker, target);
        // Checks the scene before the plan is judged: the target must have no clear zone and still
        // count as reachable by a line past its cover. If either failed, PlanAttack would take
        // another branch and the draw would prove nothing.
        const STargetEvaluation best =
            SelectBestTarget(CShooterInfo(attacker.GetPlayer()), attacker.GetKnowledge().GetPlayers(),
                             *ai.level.combat, true);
        ASSERT_NE(best.target, nullptr);
        ASSERT_EQ(best.hitValue, 0.0f);
        ASSERT_TRUE(best.indirect);
        // Loaded after the evaluation above, right before the plan, so that the value is the first
        // one the plan draws.
        LoadDraws(ai.level.characters.random, {c.draw});
        const SBrainOrder order = PlanAttack(Info(attacker), false);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_ATTACK);
        if (!c.fired) {
            EXPECT_TRUE(order.commands.empty()) << c.draw;
            continue;
        }
        // The order is an attack on a position, not on a player, so it carries a point in place of
        // the target's id.
        ASSERT_EQ(Kinds(order), (std::vector<int32_t>{Kind::Attack})) << c.draw;
        // The expected point comes from the remembered pose, the same one the planner works from.
        const CMatVector3 aim = target.pose.GetBodyPoint(2, true);
        EXPECT_FLOAT_EQ(order.commands[0].points[0].x, aim.x);
        EXPECT_FLOAT_EQ(order.commands[0].points[0].y, aim.y);
        EXPECT_FLOAT_EQ(order.commands[0].points[0].z, aim.z);
    }
}
