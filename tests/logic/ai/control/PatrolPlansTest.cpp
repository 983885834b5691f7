// The walks of a quiet character: its patrol or wander points one after the
// other, the way back to its post, leaving the level after a wander, and
// begging from whoever stands near.
#include "AITestSupport.h"

#include "logic/ai/control/PatrolPlans.h"
#include "logic/world/CharacterDatabase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace AITest;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// MakeInfo treats role 4 as the one with its own points; roles 1 and 2 take theirs from a post.
constexpr int32_t kRoleDefender = 1;
constexpr int32_t kRoleAreaDefender = 2;
constexpr int32_t kRoleWanderer = 4;

// Keeps the height, so a shift along a single axis is also the distance between the two places.
CMatVector3 Offset(const CMatVector3& from, float dx, float dz)
{
    return CMatVector3(from.x + dx, from.y, from.z + dz);
}

// Gives each test a fresh level with one character at the origin and one route point at (50, 50)
// to hang posts on. The tests build a brain info by hand and call the order builders directly,
// without running the brain.
class PatrolPlansTest : public ::testing::Test {
protected:
    PatrolPlansTest() : control(ai.AddAI("walker", FACTION_ARMY, CTacticalLevel::Floor(0.0f, 0.0f), kRoleWanderer))
    {
        point = &ai.AddPoint(ai.AddPath(1, FACTION_ARMY), CTacticalLevel::Floor(50.0f, 50.0f), FACTION_ARMY);
    }

    CPlayer& self() { return control.GetPlayer(); }
    // Points along +x from where the character stands, at these distances.
    std::vector<CMatVector3> Along(const std::vector<float>& distances)
    {
        // Distances count from where the character stands at the time of the call, so it must not
        // move between this and the checks.
        std::vector<CMatVector3> points;
        for (const float d : distances)
            points.push_back(Offset(self().GetPosition(), d, 0.0f));
        return points;
    }
    // Brain information of the role: a Wanderer walks its own points, any
    // other role those of a post that has them.
    CBrainInfo MakeInfo(int32_t role, const std::vector<CMatVector3>& points, bool withPost = true)
    {
        SBrainBehaviour assignment;
        assignment.role = role;
        SBrainBehaviourTarget target(0);
        // Only one source gets the points. withPost has no effect on a wanderer, and for the other
        // roles a false value leaves the points unused.
        if (role == kRoleWanderer) {
            assignment.points = points;
        } else if (withPost) {
            // Each call adds one more place to the same route point, so a looping test gathers
            // places in its level; the info refers to the newest one.
            target.place = &ai.AddPlace(*point, 0, CTacticalLevel::Floor(50.0f, 50.0f), points);
            target.guardPoint = point;
        }
        return CBrainInfo(assignment, control, target);
    }

    // Must stay declared before control: members are built in order of declaration, and the
    // constructor adds the character to this level while it binds the reference.
    CAILevel ai;
    CPlayerControlAI& control;
    SRouteArea* point = nullptr;
};

TEST_F(PatrolPlansTest, WaypointsAdvanceWithinReachWrappingOnlyForPatrols)
{
    struct SCase {
        const char* name;
        int32_t role;
        std::vector<float> points;  // distances from the character
        bool withPost;
        int32_t index;
        bool advanced;
        int32_t indexAfter;
    };
    // The pairs 9.9/10.1 and 29.9/30.1 fix the reach at 10 for patrols and 30 for wanderers. With
    // three points, a patrol at index 2 goes back to 0, while a wanderer goes on to 3, which marks
    // the walk as finished. A negative index starts at 0 whatever the distance, provided there are
    // points.
    const SCase cases[] = {
        {"patrol at its last point within 10", kRoleDefender, {40.0f, 25.0f, 9.9f}, true, 2, true, 0},
        {"patrol 10.1 from its point", kRoleDefender, {40.0f, 25.0f, 10.1f}, true, 2, false, 2},
        {"patrol at its first point", kRoleAreaDefender, {5.0f, 25.0f, 40.0f}, true, 0, true, 1},
        {"wanderer 29.9 from its point", kRoleWanderer, {29.9f, 60.0f, 90.0f}, true, 0, true, 1},
        {"wanderer 30.1 from its point", kRoleWanderer, {30.1f, 60.0f, 90.0f}, true, 0, false, 0},
        {"wanderer at its last point", kRoleWanderer, {60.0f, 90.0f, 20.0f}, true, 2, true, 3},
        {"wanderer past its last point", kRoleWanderer, {60.0f, 90.0f, 20.0f}, true, 3, false, 3},
        {"patrol index beyond its points", kRoleDefender, {5.0f}, true, 4, false, 4},
        {"patrol not started", kRoleDefender, {40.0f, 25.0f}, true, -3, true, 0},
        {"wanderer not started", kRoleWanderer, {40.0f}, true, -1, true, 0},
        {"guard without a post", kRoleDefender, {}, false, -1, false, -1},
        {"post without patrol points", kRoleDefender, {}, true, 0, false, 0},
        {"wanderer without points", kRoleWanderer, {}, true, 0, false, 0},
    };
    for (const SCase& c : cases) {
        CBrainInfo info = MakeInfo(c.role, Along(c.points), c.withPost);
        info.patrolIndex = c.index;
        EXPECT_EQ(AdvancePatrolWaypoint(info), c.advanced) << c.name;
        EXPECT_EQ(info.patrolIndex, c.indexAfter) << c.name;
        // The size is cast before the subtraction, so an empty list gives -1 and not a huge
        // unsigned number.
        EXPECT_EQ(GetLastWaypointIndex(info), c.withPost ? int32_t(c.points.size()) - 1 : -1) << c.name;
    }
}

TEST_F(PatrolPlansTest, TheCurrentWaypointIsNoneOutsideThePoints)
{
    CBrainInfo info = MakeInfo(kRoleWanderer, Along({10.0f, 20.0f}));
    struct SCase {
        int32_t index;
        bool found;
        float distance;
    };
    // With two points, 2 is the first index past the end. The huge index checks that the range
    // test holds far outside as well.
    for (const SCase& c : {SCase{0, true, 10.0f}, SCase{1, true, 20.0f}, SCase{2, false, 0.0f},
                           SCase{-1, false, 0.0f}, SCase{1 << 30, false, 0.0f}}) {
        info.patrolIndex = c.index;
        CMatVector3 waypoint;
        ASSERT_EQ(GetCurrentWaypoint(info, waypoint), c.found) << c.index;
        if (c.found) {
            EXPECT_NEAR(waypoint.Distance(self().GetPosition()), c.distance, 1e-4f) << c.index;
        }
        // The step reads the same patrolIndex, so it must hold a walk exactly when a waypoint was
        // found, and keep its behaviour either way.
        const SBrainOrder step = BuildWanderStep(info);
        EXPECT_EQ(step.behaviour, BEHAVIOUR_WANDER_OVER_MAP);
        // Stops the test on a wrong count, because the lines below index into the commands.
        ASSERT_EQ(step.commands.size(), c.found ? 1u : 0u) << c.index;
        if (c.found) {
            // The walk alone, at the wander's pace.
            EXPECT_EQ(step.commands[0].kind, Kind::Goto);
            EXPECT_EQ(step.commands[0].target, 2);
            EXPECT_NEAR(step.commands[0].points[0].Distance(waypoint), 0.0f, 1e-4f);
        }
    }
}

TEST_F(PatrolPlansTest, AGuardWalksBackOnlyWhenMoreThanTwentyFromItsPost)
{
    // Exactly 20 still counts as being at the post; 20.1 is the first distance that makes the
    // guard walk.
    for (const float distance : {0.0f, 20.0f, 20.1f, 70.0f}) {
        CBrainInfo info = MakeInfo(kRoleDefender, {});
        // The distance is taken from this position and not from the place at (50, 50), which is
        // about 70.7 from the character and would call for a walk in every round.
        info.target.position = Offset(self().GetPosition(), 0.0f, distance);
        // The order is expected to carry the character's alert level of this moment as its stamp.
        self().SetAlertLevel(ALERT_HAS_HAD_ENEMY_CONTACT);
        const SBrainOrder order = BuildReturnToGuardPos(info);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_RETURN_TO_GUARD_POS);
        EXPECT_EQ(order.alertStamp, ALERT_HAS_HAD_ENEMY_CONTACT);
        EXPECT_EQ(order.priority, 0);
        if (distance <= 20.0f) {
            EXPECT_TRUE(order.commands.empty()) << distance;
            continue;
        }
        ASSERT_EQ(order.commands.size(), 1u) << distance;
        EXPECT_EQ(order.commands[0].kind, Kind::Goto);
        EXPECT_EQ(order.commands[0].target, 2);
        EXPECT_NEAR(order.commands[0].points[0].Distance(info.target.position), 0.0f, 1e-4f);
    }
}

TEST_F(PatrolPlansTest, TheWanderEndTakesTheCharacterOutAtTheNextUpdate)
{
    // Taken now because the checks after the update can look the character up only by id.
    const int32_t id = self().GetId();
    CBrainInfo info = MakeInfo(kRoleWanderer, Along({10.0f}));
    // One past the single point, the index a wanderer has after reaching its last one.
    info.patrolIndex = 1;
    // Building this order has a side effect: it marks the control as withdrawn, which the empty
    // command list does not show.
    const SBrainOrder order = BuildWanderEnd(info);
    EXPECT_EQ(order.behaviour, BEHAVIOUR_WANDER_OVER_MAP);
    EXPECT_TRUE(order.commands.empty());
    EXPECT_TRUE(control.IsWithdrawn());
    // Still there until the control set's next update.
    ASSERT_NE(ai.set.FindAnyControl(id), nullptr);
    ASSERT_NE(ai.level.combat->FindPlayer(id), nullptr);
    // This one update removes the character from both the control set and the combat, so control
    // and self() are not used after it.
    ai.set.Update(false, 0.05f, *ai.level.combat);
    EXPECT_EQ(ai.set.FindAnyControl(id), nullptr);
    EXPECT_EQ(ai.level.combat->FindPlayer(id), nullptr);
}

TEST_F(PatrolPlansTest, BeggarsTurnToTheFirstLivingCharacterNear)
{
    // The level's own generator, from which BuildBeg draws; the test seeds it to know the outcome
    // beforehand.
    CBaseRandom& random = ai.level.characters.random;
    struct SCase {
        const char* name;
        int32_t npcType;
        int32_t gender;
        float distance;  // of the one other character
        bool dead;
        int32_t faction;
        bool lowDraw;  // the first draw below 0.5
        int32_t stance;  // -1: no order
    };
    // Types 1 and 3 beg, 0 and 2 do not. A low draw gives stance 1 and a high one stance 2, except
    // for gender 2, which gets stance 1 even with a high draw. The neighbour's faction makes no
    // difference.
    const SCase cases[] = {
        {"not a beggar", 0, 0, 20.0f, false, FACTION_MERCENARIES, true, -1},
        {"a beggar of type 2", 2, 0, 20.0f, false, FACTION_MERCENARIES, true, -1},
        {"nobody within 30", 1, 0, 35.0f, false, FACTION_MERCENARIES, true, -1},
        {"only the dead near", 1, 0, 20.0f, true, FACTION_MERCENARIES, true, -1},
        {"stooping by draw", 1, 0, 20.0f, false, FACTION_MERCENARIES, true, 1},
        {"standing by draw", 3, 1, 20.0f, false, FACTION_MERCENARIES, false, 2},
        {"gender 2 always stoops", 3, 2, 20.0f, false, FACTION_MERCENARIES, false, 1},
        {"begging from a soldier", 1, 0, 20.0f, false, FACTION_ARMY, false, 2},
    };
    int32_t row = 0;
    for (const SCase& c : cases) {
        // Each beggar with its one neighbour, more than 30 from the others.
        const float x = row < 6 ? -60.0f : 30.0f;
        // Rows are 35 apart, just over the reach of 30. The seventh case starts a second column at
        // x = 30, again from z = -90.
        const float z = -90.0f + 35.0f * float(row % 6);
        ++row;
        CPlayerControlAI& beggar = ai.AddAI(std::string("beggar") + c.name, FACTION_NEUTRAL,
                                            CTacticalLevel::Floor(x, z), 6);
        // The newest template is taken as the beggar's, so this has to come before the neighbour
        // is added.
        SCharacterTemplate& description = *ai.level.characters.templates.back();
        description.npcType = c.npcType;
        description.gender = c.gender;
        CPlayer& other = ai.AddCharacter(std::string("near") + c.name, c.faction,
                                         CTacticalLevel::Floor(x + c.distance, z));
        if (c.dead)
            other.GetCharacter().SetFlags(CWorldCharacter::FLAG_DEAD);
        ai.level.combat->Update(0.01f);

        // Tries seeds from 1 upwards until the first draw falls on the wanted side of 0.5, then
        // gives that seed to the level. This follows the adding of characters, so no draw made
        // there can shift the sequence.
        for (uint32_t seed = 1;; ++seed) {
            CBaseRandom probe(seed);
            if ((probe.NextFloat() < 0.5) == c.lowDraw) {
                random.Seed(seed);
                break;
            }
        }
        // A copy, so foretelling the draws does not advance the generator that BuildBeg will use.
        CBaseRandom draws = random;
        // Gender 2 spends no draw on the stance, so its first draw already sets the duration. As
        // that draw is at least 0.5 here, the begging lasts at least 1.5 + 4 * 0.5 = 3.5 seconds.
        if (c.gender != 2)
            draws.NextFloat();
        const float seconds = 1.5f + 4.0f * float(draws.NextFloat());

        CBrainInfo info(beggar.GetBrain()->GetInfo());
        const SBrainOrder order = BuildBeg(info);
        EXPECT_EQ(order.behaviour, BEHAVIOUR_BEG) << c.name;
        // Without anyone to beg from, the order keeps its behaviour but has no commands.
        if (c.stance < 0) {
            EXPECT_TRUE(order.commands.empty()) << c.name;
            continue;
        }
        // The order of the three matters: turn to the neighbour, take the stance, then beg for the
        // drawn time.
        ASSERT_EQ(order.commands.size(), 3u) << c.name;
        EXPECT_EQ(order.commands[0].kind, Kind::RotateTo) << c.name;
        EXPECT_NEAR(order.commands[0].points[0].Distance(other.GetPosition()), 0.0f, 1e-4f) << c.name;
        EXPECT_EQ(order.commands[1].kind, Kind::TakeStance) << c.name;
        EXPECT_EQ(order.commands[1].target, c.stance) << c.name;
        EXPECT_EQ(order.commands[2].kind, Kind::Beg) << c.name;
        EXPECT_FLOAT_EQ(order.commands[2].value, seconds) << c.name;
        EXPECT_GE(order.commands[2].value, 1.5f);
        EXPECT_LT(order.commands[2].value, 5.5f);
    }
}

}  // namespace
