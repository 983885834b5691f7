// The movement actions with real crowd agents walking the nav mesh.

#include "ControlTestSupport.h"
#include "PlayerListenerTestSupport.h"
#include "TacticalTestSupport.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemLadder.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionDoor.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "navigation/NavMoveEntitiesQuillo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// Absolute heights here start from this value. The top of the ladder block is kFloor + 40, so a
// changed floor height shifts the foot, the top and the goals together.
const float kFloor = CPskTestWorld::kFloorHeight;

// Lets tolerances be written in degrees, while MatAngleDifference and the player's angle work in
// radians.
float Degrees(float radians)
{
    return radians * 180.0f / MatPi;
}

// A level with a real crowd over its mesh.
class CrowdLevel {
public:
    // The crowd is created in the body because it needs the finished level's navMesh. A test
    // passes its own tile when it wants gaps, walls or a ladder, and otherwise gets the shared
    // plain floor.
    explicit CrowdLevel(const std::vector<uint8_t>& tile = TacticalTest::LevelFloorTile()) : level(tile)
    {
        mover = std::make_unique<CNavMoveEntitiesQuillo>(*level.navMesh);
    }
    ~CrowdLevel()
    {
        // The players release their agents into the crowd.
        level.combat.reset();
    }

    // Entity type 1 walks through closed doors, not locked ones.
    CPlayer& AddWalker(const CMatVector3& at, int entityType = 0, std::vector<int16_t> items = {})
    {
        // Default entity type 0 with no items gives a plain unarmed walker. Tests that watch the
        // weapon pass a pistol in the item list.
        CWorldCharacter& character =
            level.characters.Make(LogicTest::MakeTemplate("Walker", FACTION_MERCENARIES, 60, std::move(items)));
        CNavMoveEntity* entity = mover->AddEntity(entityType, at);
        EXPECT_NE(entity, nullptr);
        // Nothing here deletes the player. It goes away with level.combat, which is why the
        // destructor resets combat while the crowd still exists.
        auto* player = new CPlayer(*level.combat, character, at, 0.0f, entity);
        EXPECT_TRUE(level.combat->AddPlayer(player));
        return *player;
    }

    // Agents move first and the actions run second, so an action updated in this tick judges the
    // positions the crowd has just produced. Swapping the two calls would make every arrival check
    // lag one frame behind.
    void Step(float dt = 1.0f / 30.0f)
    {
        mover->Update(dt, 0.0f);
        level.combat->Update(dt);
    }

    // Steps until the player has no action; false when the time runs out.
    bool RunUntilIdle(CPlayer& player, float seconds, float dt = 1.0f / 30.0f)
    {
        // The check follows the step, so even a player that starts idle gets one tick. The limit
        // is simulated time, not wall time: 30 seconds are about 900 passes at 1/30 but 60 at 0.5.
        for (float t = 0.0f; t < seconds; t += dt) {
            Step(dt);
            if (player.GetAction() == nullptr)
                return true;
        }
        return false;
    }

    // Declared before mover on purpose: members are built in order and destroyed in reverse, so
    // the mesh inside level exists before the crowd takes it and is still there when the crowd
    // goes.
    CTacticalLevel level;
    std::unique_ptr<CNavMoveEntitiesQuillo> mover;
};

// Reads the position from the crowd agent itself, not from the player. The player must have an
// entity, as those made by AddWalker do; the pointer is not checked.
CMatVector3 EntityPosition(const CPlayer& player)
{
    CMatVector3 position;
    player.GetEntity()->GetPosition(position);
    return position;
}

// --- RotateTo -----------------------------------------------------------------

TEST(RotateTo, HeadingsCompareTheShorterWayRound)
{
    struct SCase {
        float current, wanted;  // degrees
        bool facing;
    };
    // Plain subtraction of 179.65 and -179.65 gives 359.3, while the short way round is 0.7, which
    // counts as facing. The pairs 0.9 and 1.1 bracket the tolerance at about one degree, and 178
    // against -179.5 is 2.5 apart and so not facing, even across the wrap.
    const SCase cases[] = {
        {179.65f, -179.65f, true}, {-179.65f, 179.65f, true}, {0.0f, 0.9f, true},    {0.0f, 1.1f, false},
        {90.0f, -90.0f, false},    {-179.5f, 179.8f, true},   {178.0f, -179.5f, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CPlayerActionRotateTo::IsFacing(MatDegreesToRadians(c.current), MatDegreesToRadians(c.wanted)),
                  c.facing)
            << c.current << " " << c.wanted;
}

TEST(RotateTo, TargetsAcrossTheBackAreReachedByTheShortTurn)
{
    // Both parts use a target almost straight behind, where the sign of the angle flips. A turn
    // computed without wrapping would go nearly the whole circle instead of a few degrees.
    CrowdLevel crowd;
    CTacticalLevel& level = crowd.level;
    CPlayer& player = crowd.AddWalker(CTacticalLevel::Floor(0, 0));
    player.SetAngle(MatDegreesToRadians(179.65f));
    const float wanted = MatDegreesToRadians(-179.65f);
    // Ten units along the wanted heading, with the cosine on x and the sine on z: heading 0 looks
    // along +x and 90 degrees along +z. For -179.65 degrees this gives about x -10 and z -0.06.
    const CMatVector3 target = CTacticalLevel::Floor(10.0f * std::cos(wanted), 10.0f * std::sin(wanted));
    CCharacterEventQueue& events = player.GetCharacter().GetEvents();
    // Driven by hand on the stack instead of through SetAction, so the result code of Begin can be
    // read. Only 0.7 degrees remain, so there is nothing to turn.
    CPlayerActionRotateTo near(*level.combat, player, target);
    EXPECT_EQ(near.Begin(events), CPlayerAction::RESULT_DONE);

    // From 3 degrees short of the back the turn ends within a few ticks.
    player.SetAngle(MatDegreesToRadians(177.0f));
    player.SetAction(new CPlayerActionRotateTo(*level.combat, player, target));
    // Thirty ticks are one second, for a turn of 3.35 degrees the short way; the long way would be
    // 356.65.
    for (int i = 0; i < 30 && player.GetAction() != nullptr; ++i)
        crowd.Step();
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_LT(std::fabs(Degrees(MatAngleDifference(player.GetAngle(), wanted))), 1.0f);
}

TEST(RotateTo, FollowingACharacter)
{
    CrowdLevel crowd;
    CTacticalLevel& level = crowd.level;
    CPlayer& player = crowd.AddWalker(CTacticalLevel::Floor(0, 0));
    CPlayer& other = level.AddPlayer("Other", FACTION_MERCENARIES, CTacticalLevel::Floor(0, 10));
    CCharacterEventQueue& events = player.GetCharacter().GetEvents();

    // A character has no direction towards itself, yet its own id is still accepted: the action is
    // in player mode and finishes in Begin without turning.
    CPlayerActionRotateTo self(*level.combat, player, player.GetId());
    EXPECT_EQ(self.Begin(events), CPlayerAction::RESULT_DONE);
    EXPECT_EQ(self.GetMode(), CPlayerActionRotateTo::MODE_PLAYER);
    EXPECT_FLOAT_EQ(self.GetDuration(), 100.0f);

    // No player carries the id 999, so the lookup fails and Begin reports failure instead of
    // finishing as if it were already facing.
    CPlayerActionRotateTo gone(*level.combat, player, 999);
    EXPECT_EQ(gone.Begin(events), CPlayerAction::RESULT_FAILED);

    // The target moves while the character turns: the turn follows it.
    player.SetAction(new CPlayerActionRotateTo(*level.combat, player, other.GetId()));
    crowd.Step();
    // The walker starts at angle 0 and the target at 90 degrees, on +z. This moves the target to
    // -x, at 180 degrees, so a turn that kept its first heading would end 90 degrees off and miss
    // the check below.
    other.SetGroundPosition(CTacticalLevel::Floor(-10, 0));
    for (int i = 0; i < 120 && player.GetAction() != nullptr; ++i) {
        crowd.Step();
        other.SetGroundPosition(CTacticalLevel::Floor(-10, 0));
    }
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_LT(std::fabs(Degrees(MatAngleDifference(player.GetAngle(), MatPi))), 1.0f);
}

// --- Goto -------------------------------------------------------------------

TEST(Goto, NoiseEntriesByStanceAndMode)
{
    struct SCase {
        int32_t stance, mode, entry;
    };
    // The pairs (1, 5), (3, 6), (9, 9) and (-1, -1) show the fallback: a stance or mode without an
    // entry of its own gets 17, the same value as stance 0 with mode 0. Negative input must end
    // there too and never be used as an index.
    const SCase cases[] = {{0, 0, 17}, {1, 0, 16}, {1, 5, 17}, {2, 0, 11}, {2, 1, 15}, {2, 2, 13},
                           {2, 3, 12}, {2, 4, 12}, {3, 0, 14}, {3, 6, 17}, {9, 9, 17}, {-1, -1, 17}};
    for (const SCase& c : cases)
        EXPECT_EQ(CPlayerActionGoto::GetNoiseEntry(c.stance, c.mode), c.entry) << c.stance << " " << c.mode;
}

TEST(Goto, TheCommandWalksTheCrowdToTheTarget)
{
    CrowdLevel crowd;
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, -10));
    ControlTest::CTestControl control(walker, *crowd.level.combat, 0);
    const CMatVector3 goal = CTacticalLevel::Floor(35, 20);
    control.PushGotoCommand(goal);
    // A zero-length update lets the control turn the queued command into an action without any
    // time passing, so the walk starts from the spawn point.
    control.Update(0.0f, *crowd.level.combat);
    ASSERT_NE(dynamic_cast<CPlayerActionGoto*>(walker.GetAction()), nullptr);
    bool finished = false;
    float noise = 0.0f;
    float braking = 0.0f;
    float distance = 0.0f;
    for (float t = 0.0f; t < 30.0f && !finished; t += 1.0f / 30.0f) {
        // What the Goto sees in the tick that ends it.
        CMatVector3 velocity;
        // Taken before the step and overwritten on each pass, so after the loop braking belongs to
        // the tick in which the walk ended.
        walker.GetEntity()->GetVelocity(velocity);
        // Stopping distance v * v / (2 * a) plus a slack of 1.5. At a speed of 20 and an
        // acceleration of 50, for instance, that is 400 / 100 + 1.5 = 5.5 units from the goal.
        braking = velocity.Dot(velocity) / (2.0f * walker.GetMaxAcceleration()) + 1.5f;
        crowd.Step();
        // The peak is kept because a single sample could fall on a tick without noise.
        noise = std::max(noise, walker.noiseLevel);
        finished = walker.GetAction() == nullptr;
        if (finished)
            distance = EntityPosition(walker).Distance(goal);
    }
    ASSERT_TRUE(finished);
    // The extra unit covers the ground the agent still moves within the final tick, and the 0.1
    // covers rounding.
    EXPECT_LE(distance, braking + 1.0f + 0.1f);
    // More than the bare slack means the velocity was not zero: the walk ended while the body was
    // still moving and had to brake, not after it had stopped.
    EXPECT_GT(braking, 1.5f);
    EXPECT_GT(noise, 0.0f);
}

// A walk that has ended leaves the body standing where it stopped, on short
// frames and on a slow machine's long ones: it comes to rest within a second,
// no farther from the goal than where the walk ended, its position stays put
// while a bystander stands by, and a walker passing by does not shove it.
TEST(Goto, AfterTheWalkTheBodyComesToRestAndStaysThere)
{
    for (const float dt : {1.0f / 30.0f, 0.1f, 0.25f, 0.5f}) {
        SCOPED_TRACE(dt);
        CrowdLevel crowd;
        CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, -10));
        // The bystander stands about 8 units from the goal: 4 off in x and 7 in z. It has no
        // action of its own, so any movement of the walker later is not caused by someone walking.
        crowd.AddWalker(CTacticalLevel::Floor(31, 27));
        ControlTest::CTestControl control(walker, *crowd.level.combat, 0);
        const CMatVector3 goal = CTacticalLevel::Floor(35, 20);
        control.PushGotoCommand(goal);
        control.Update(0.0f, *crowd.level.combat);
        ASSERT_NE(walker.GetAction(), nullptr);
        ASSERT_TRUE(crowd.RunUntilIdle(walker, 30.0f, dt));
        // Measured when the action ends, before the body has finished braking. It is the baseline
        // for the check that coasting does not carry the body away from the goal.
        const float ended = walker.GetPosition().Distance(goal);

        // One simulated second, whatever the frame length: about 30 steps at 1/30 but just 2 at
        // 0.5.
        for (float t = 0.0f; t < 1.0f; t += dt)
            crowd.Step(dt);
        EXPECT_TRUE(walker.GetEntity()->IsAtRest());
        const CMatVector3 stand = walker.GetPosition();
        EXPECT_LE(stand.Distance(goal), ended + 0.25f);
        float wandered = 0.0f;
        // Counted in frames, not seconds, so long frames cover more time: 10 seconds at 1/30 and
        // 150 at 0.5. Slow drift has the more room to show.
        for (int frame = 0; frame < 300; ++frame) {
            crowd.Step(dt);
            // The largest distance is kept, since a body that drifts away and comes back would
            // pass a check made at the end alone.
            wandered = std::max(wandered, walker.GetPosition().Distance(stand));
        }
        EXPECT_LT(wandered, 0.05f);

        // Along a line a unit beside the stand: the crowd steers the passer
        // round; only their bodies' overlap on a long frame moves the one
        // standing, by a fraction of a unit.
        CPlayer& passer = crowd.AddWalker(CTacticalLevel::Floor(stand.x - 40.0f, stand.z + 1.0f));
        ControlTest::CTestControl passing(passer, *crowd.level.combat, 0);
        // From z + 1 to z - 1 over 80 units, the straight line crosses the stand itself halfway,
        // so the passer cannot simply keep its course and has to deal with the standing body.
        passing.PushGotoCommand(CTacticalLevel::Floor(stand.x + 40.0f, stand.z - 1.0f));
        passing.Update(0.0f, *crowd.level.combat);
        float shoved = 0.0f;
        for (float t = 0.0f; t < 8.0f; t += dt) {
            crowd.Step(dt);
            shoved = std::max(shoved, walker.GetPosition().Distance(stand));
        }
        // Without this, a passer that got stuck early would leave the walker untouched and the
        // check on shoving would pass for nothing. It must have covered at least 60 of its 80
        // units.
        EXPECT_GT(passer.GetPosition().x, stand.x + 20.0f) << "the passer went by";
        EXPECT_LT(shoved, 1.0f);
    }
}

// A point given a little above the ground or beside the mesh's edge, as a
// cover point beside a wall may be: the crowd walks to its nearest point on
// the mesh, more than the retarget distance from it, and the walk ends there
// instead of asking for the same move again every tick.
TEST(Goto, ATargetOffTheMeshEndsAtTheNearestPointTheCrowdWalksTo)
{
    for (const float above : {2.0f, 4.5f}) {
        CrowdLevel crowd;
        CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, -10));
        CCharacterEventQueue& events = walker.GetCharacter().GetEvents();
        CMatVector3 goal = CTacticalLevel::Floor(20, 15);
        goal.y += above;
        // The action is never given to the player. The test calls Begin and Update itself, because
        // a finished action is dropped by the player and its result could not be told apart as
        // done or failed.
        CPlayerActionGoto walk(*crowd.level.combat, walker, goal, 0, 1.5f);
        ASSERT_EQ(walk.Begin(events), CPlayerAction::RESULT_RUNNING) << above;
        CMatVector3 moveTarget;
        walker.GetEntity()->GetMoveTarget(moveTarget);
        // Guards the premise: the crowd's own target has to lie farther from the given point than
        // the retarget distance. If it were nearer, the case of asking for the same move again
        // would not arise.
        ASSERT_GT(moveTarget.Distance(goal), CPlayerActionGoto::kRetargetDistance) << above;
        int32_t result = CPlayerAction::RESULT_RUNNING;
        // At most 900 ticks, or 30 seconds. A walk that kept renewing its move would still be
        // running at the end and fail the check below.
        for (int tick = 0; tick < 30 * 30 && result == CPlayerAction::RESULT_RUNNING; ++tick) {
            crowd.Step();
            result = walk.Update(1.0f / 30.0f, events, {});
        }
        // Arrival is still measured to the point given, within the braking
        // distance and its slack; far enough off, the walk ends failed.
        EXPECT_NE(result, CPlayerAction::RESULT_RUNNING) << above;
        // With 2 units of height the walk has to count as arrived. At 4.5 the test accepts either
        // ending, as long as the walk does end.
        if (above < 3.0f) {
            EXPECT_EQ(result, CPlayerAction::RESULT_DONE) << above;
        }
    }
}

TEST(Goto, BeginsDoneNearTheTargetAndFailsForAnIsland)
{
    std::vector<uint8_t> tile;
    {
        CToolNavMeshBuilder builder;
        // Two floors at the same height with a gap from x = 0 to x = 20 and no link across. A
        // point at x = 40 is therefore on the mesh but cannot be reached from the west side.
        builder.AddFloor(-60.0f, -60.0f, 0.0f, 60.0f, kFloor);
        builder.AddFloor(20.0f, -60.0f, 60.0f, 60.0f, kFloor);
        ASSERT_TRUE(builder.Build(tile));
    }
    CrowdLevel crowd(tile);
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, 0));
    CCharacterEventQueue& events = walker.GetCharacter().GetEvents();
    CMatVector3 before;
    walker.GetEntity()->GetMoveTarget(before);

    // One unit off in x and in z is about 1.41 away, just inside the 1.5 passed as the last
    // argument. The offset is taken from the agent's real position, since that may differ a little
    // from the spawn point.
    CPlayerActionGoto near(*crowd.level.combat, walker, CTacticalLevel::Floor(EntityPosition(walker).x + 1.0f, EntityPosition(walker).z + 1.0f), 0,
                           1.5f);
    EXPECT_EQ(near.Begin(events), CPlayerAction::RESULT_DONE);
    CMatVector3 after;
    walker.GetEntity()->GetMoveTarget(after);
    // Exact equality is intended: a Goto that is done in Begin must not have touched the agent's
    // move target at all.
    EXPECT_EQ(after.Distance(before), 0.0f);

    CPlayerActionGoto island(*crowd.level.combat, walker, CTacticalLevel::Floor(40, 0), 0, 1.5f);
    EXPECT_EQ(island.Begin(events), CPlayerAction::RESULT_FAILED);

    // Added through the level and not through AddWalker, so this player has no crowd agent. A Goto
    // has nothing to move and must fail in Begin.
    CPlayer& still = crowd.level.AddPlayer("Still", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0));
    CPlayerActionGoto noEntity(*crowd.level.combat, still, CTacticalLevel::Floor(-10, 0), 0, 1.5f);
    EXPECT_EQ(noEntity.Begin(events), CPlayerAction::RESULT_FAILED);
}

TEST(Goto, GivesUpOnlyWhenSomeoneBlocksTheWayLongerThanASecondAndAHalf)
{
    struct SCase {
        float blockingTime;
        int32_t expected;
    };
    // The limit is exclusive: exactly 1.5 seconds of blocking still runs, 1.6 gives up. Each case
    // gets a fresh crowd, so no blocking time carries over.
    const SCase cases[] = {{0.0f, CPlayerAction::RESULT_RUNNING},
                           {1.5f, CPlayerAction::RESULT_RUNNING},
                           {1.6f, CPlayerAction::RESULT_FAILED}};
    for (const SCase& c : cases) {
        CrowdLevel crowd;
        CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, -10));
        CCharacterEventQueue& events = walker.GetCharacter().GetEvents();
        CPlayerActionGoto walk(*crowd.level.combat, walker, CTacticalLevel::Floor(35, 20), 0, 1.5f);
        ASSERT_EQ(walk.Begin(events), CPlayerAction::RESULT_RUNNING);
        crowd.Step();
        // Set after the step and directly before the update, so the walk sees this one made-up
        // blocker and not whatever the crowd worked out for the tick.
        walker.GetAvoidance().blockers = {{7, c.blockingTime, 0}};
        EXPECT_EQ(walk.Update(1.0f / 30.0f, events, {}), c.expected) << c.blockingTime;
    }
}

TEST(Goto, InterceptFollowsItsTargetAndFailsWhenItIsGone)
{
    CrowdLevel crowd;
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, 0));
    CPlayer& target = crowd.AddWalker(CTacticalLevel::Floor(30, 0));
    walker.SetAction(new CPlayerActionIntercept(*crowd.level.combat, walker, target.GetId(), 0, 9.0f));
    ASSERT_TRUE(crowd.RunUntilIdle(walker, 20.0f));
    // Being idle alone proves little, as a failed action leaves the player idle too. The two start
    // 60 units apart, so ending under 20 shows that the walker really went there.
    EXPECT_LT(EntityPosition(walker).Distance(EntityPosition(target)), 20.0f);

    CCharacterEventQueue& events = walker.GetCharacter().GetEvents();
    CPlayerActionIntercept lost(*crowd.level.combat, walker, 4242, 0, 3.0f);
    EXPECT_EQ(lost.Begin(events), CPlayerAction::RESULT_FAILED);
}

// Counts door actions pushed while a Goto walks through the doorway.
struct SDoorWalk {
    // Counts distinct door actions seen at the front of the queue, not ticks; doorId and mode
    // describe the latest one and stay at -1 when none was seen.
    int pushed = 0;
    int32_t doorId = -1;
    int32_t mode = -1;
    bool arrived = false;
};

// Sends a walker from z = -30 to z = 30 through a doorway at the origin whose door is in the given
// state. Entity type 1 matters: its path may lead through a closed door, so the Goto meets the
// door instead of finding no way.
SDoorWalk WalkThroughDoorway(int32_t doorState)
{
    CrowdLevel crowd(TacticalTest::WalledDoorwayTile());
    Logic::CObject doorway;
    // Position plus extents gives x = 0 and z = 0, the same point the door is created at, so the
    // object and the door describe one doorway.
    doorway.position = CMatVector3(-7.0f, kFloor, -2.0f);
    doorway.extents = CMatVector3(7.0f, 10.0f, 2.0f);
    CCombatItemDoor* door = CCombatItemDoor::Create(*crowd.level.combat, 0, CTacticalLevel::Floor(0, 0), &doorway, 1,
                                                    doorState == CCombatItemDoor::STATE_OPEN);
    // One and a half seconds of door time let the door settle before anybody walks. The check
    // after it makes sure the walk tests the state that was asked for.
    for (int i = 0; i < 30; ++i)
        door->Update(0.05f);
    EXPECT_EQ(door->GetState(), doorState);
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(0, -30), 1);
    auto* go = new CPlayerActionGoto(*crowd.level.combat, walker, CTacticalLevel::Floor(0, 30), 0, 1.5f);
    walker.SetAction(go);
    SDoorWalk result;
    const CPlayerAction* last = nullptr;
    for (float t = 0.0f; t < 30.0f && walker.GetAction() != nullptr; t += 1.0f / 30.0f) {
        crowd.Step();
        // Once the action has ended the player no longer holds it, so go must not be touched after
        // this point.
        if (walker.GetAction() == nullptr)
            break;
        const auto& queue = go->GetPreQueue();
        // The same action stays in front for as many ticks as it takes to handle the door.
        // Comparing with the last pointer seen counts it once.
        if (!queue.empty() && queue.front() != last) {
            last = queue.front();
            if (const auto* handle = dynamic_cast<const CPlayerActionHandleDoor*>(last)) {
                ++result.pushed;
                result.doorId = handle->GetDoorId();
                result.mode = handle->GetActionDetail();
            }
        }
    }
    // A walk that failed in front of the door would also leave the walker without an action, so
    // the position decides: z above 15 is well past the door at z = 0.
    result.arrived = walker.GetAction() == nullptr && EntityPosition(walker).z > 15.0f;
    if (result.pushed > 0) {
        EXPECT_EQ(result.doorId, door->GetId());
    }
    return result;
}

TEST(Goto, AClosedDoorAheadPushesOneDoorActionAnOpenOneNone)
{
    const SDoorWalk closed = WalkThroughDoorway(CCombatItemDoor::STATE_CLOSED);
    // The closed run is held to at least one push, so a repeated one is allowed. Since mode starts
    // at -1, the 0 checked next must come from a recorded action.
    EXPECT_GE(closed.pushed, 1);
    EXPECT_EQ(closed.mode, 0);
    const SDoorWalk open = WalkThroughDoorway(CCombatItemDoor::STATE_OPEN);
    EXPECT_EQ(open.pushed, 0);
    EXPECT_TRUE(open.arrived);
}

}  // namespace

namespace {

// --- Ladders ----------------------------------------------------------------

constexpr uint32_t kLink = 91;

// A floor, a block 40 high east of x = 10 and a ladder link up its side.
const std::vector<uint8_t>& LadderTile()
{
    // Built once and kept, because the fixture creates a new level for each test and the tile
    // never changes. Being static also keeps the returned reference valid.
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        builder.AddFloor(-60.0f, -60.0f, 60.0f, 60.0f, kFloor);
        builder.AddBox(CMatVector3(10.0f, kFloor, -30.0f), CMatVector3(60.0f, kFloor + 40.0f, 30.0f));
        // The link starts 5 units before the wall at x = 10 and ends 5 units behind its edge, 40
        // higher. The block has no ramp, so a path to the top must use it. The id kLink has to
        // match the one in the ladder object's list, or the ladder would not belong to this link.
        builder.AddOffMeshLink(CMatVector3(5.0f, kFloor, 0.0f), CMatVector3(15.0f, kFloor + 40.0f, 0.0f), 2.0f, kLink);
        std::vector<uint8_t> built;
        // EXPECT and not ASSERT, since a failing ASSERT returns without a value and the lambda has
        // to return the tile.
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

class CLadderLog : public TacticalTest::CQuietPlayerListener {
public:
    void OnClimbLadder(bool up) override { calls.push_back(up ? "climb up" : "climb down"); }
    void OnLadderTransition(bool entering) override { calls.push_back(entering ? "on top" : "off"); }
    void OnStanceChanged(int32_t stance, bool) override { calls.push_back("stance " + std::to_string(stance)); }
    void OnHideWeapon() override { calls.push_back("hide"); }
    void OnShowWeapon(int32_t category, int32_t, int32_t, bool) override
    {
        // Showing an empty hand gets a name of its own, so that a search for "show" finds a real
        // weapon only.
        calls.push_back(category == CPlayer::WEAPON_CATEGORY_NONE ? "show none" : "show");
    }

    // Where a call first appears; -1 when it never does.
    int IndexOf(const std::string& call) const
    {
        const auto it = std::find(calls.begin(), calls.end(), call);
        return it == calls.end() ? -1 : int(it - calls.begin());
    }

    // Searches from the back and turns the reverse position into a normal index. For the calls a,
    // b, a, c and the search a, the reverse iterator is 3 away from rend, which gives index 2.
    int LastIndexOf(const std::string& call) const
    {
        const auto it = std::find(calls.rbegin(), calls.rend(), call);
        return it == calls.rend() ? -1 : int(calls.rend() - it) - 1;
    }

    std::vector<std::string> calls;
};

class LadderClimbTest : public ::testing::Test {
protected:
    LadderClimbTest() : crowd(LadderTile())
    {
        // Position plus extents gives x = 10 and z = 0, on the side of the block, and twice the 20
        // in y is the block's height of 40.
        object.position = CTacticalLevel::Floor(9.0f, -1.0f);
        object.extents = CMatVector3(1.0f, 20.0f, 1.0f);
        object.idLists[0] = {kLink};
        ladder = CCombatItemLadder::Create(*crowd.level.combat, object.position, &object);
    }

    CrowdLevel crowd;
    Logic::CObject object;
    CCombatItemLadder* ladder = nullptr;
};

TEST_F(LadderClimbTest, AWalkOntoTheLinkClimbsItWholeAndArrivesUpstairs)
{
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, 0), 0, {LogicTest::kPistol});
    // Puts the pistol in hand before the walk. With empty hands there would be nothing to lower
    // for the climb or to show again afterwards.
    walker.SetArmament(walker.GetWeaponCategory());
    ASSERT_NE(walker.GetArmament(), CPlayer::WEAPON_CATEGORY_NONE);
    CLadderLog log;
    walker.AddListener(&log);
    // Drops whatever was logged during the setup, so the indices below count calls of the walk
    // alone.
    log.calls.clear();
    const CMatVector3 goal(35.0f, kFloor + 40.0f, 0.0f);
    auto* go = new CPlayerActionGoto(*crowd.level.combat, walker, goal, 0, 1.5f);
    walker.SetAction(go);

    bool climbed = false;
    int32_t lastType = -1;
    float lastY = 0.0f;
    std::vector<float> climbSteps;
    const float dt = 1.0f / 30.0f;
    float t = 0.0f;
    for (; t < 40.0f && walker.GetAction() != nullptr; t += dt) {
        crowd.Step(dt);
        if (walker.GetAction() == nullptr)
            break;
        CPlayerAction* inner = go->GetInnermostAction();
        const float y = EntityPosition(walker).y;
        const int32_t type = inner != nullptr ? inner->GetType() : -1;
        // Ticks of the climb's own work: the climb was innermost before and after.
        if (type == CPlayerAction::TYPE_LADDER_CLIMB && lastType == type) {
            climbSteps.push_back(y - lastY);
            climbed = true;
        }
        lastType = type;
        lastY = y;
    }
    ASSERT_TRUE(climbed);
    EXPECT_EQ(walker.GetAction(), nullptr);
    EXPECT_NEAR(EntityPosition(walker).y, goal.y, 1.0f);
    EXPECT_LT(EntityPosition(walker).x, 40.0f + 9.0f);
    // 40 up at 10 a second, the first of them still at the foot.
    EXPECT_NEAR(float(climbSteps.size()) * dt, 4.0f, 2.0f * dt);
    // Starts at 1 because the first sample is the tick still at the foot. Each later one rises 10
    // / 30, about 0.333 units, so 40 units take 120 ticks or 4 seconds.
    for (size_t i = 1; i < climbSteps.size(); ++i)
        EXPECT_NEAR(climbSteps[i], 10.0f * dt, 1e-3f) << i;
    EXPECT_TRUE(ladder->GetClimbers().empty());
    // Hide, climb, get off, show: in that order.
    const int hide = log.IndexOf("hide");
    const int climb = log.IndexOf("climb up");
    const int off = log.IndexOf("off");
    const int show = log.LastIndexOf("show");
    // A call that never came has index -1. With hide and climb required to be at least 0, the
    // chain of comparisons also proves that "off" and "show" did happen.
    ASSERT_GE(climb, 0);
    EXPECT_GE(hide, 0);
    EXPECT_LT(hide, climb);
    EXPECT_LT(climb, off);
    EXPECT_LT(off, show);
}

// A Goto that writes each of its own updates into the listener's log.
class CWatchedGoto : public CPlayerActionGoto {
public:
    CWatchedGoto(CCombat& combat, CPlayer& player, const CMatVector3& target, std::vector<std::string>& log)
        : CPlayerActionGoto(combat, player, target, 0, 1.5f), log(&log)
    {
    }
    int32_t Update(float dt, CCharacterEventQueue& events, const PlayerListenerList& listeners) override
    {
        // Logged before the base class runs, so anything that update triggers stands after its
        // "goto". The vector is the listener's own, which puts both kinds of entry in one
        // sequence.
        log->push_back("goto");
        return CPlayerActionGoto::Update(dt, events, listeners);
    }

private:
    std::vector<std::string>* log;
};

TEST_F(LadderClimbTest, TheWholeClimbRunsBetweenTwoUpdatesOfTheGoto)
{
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, 0), 0, {LogicTest::kPistol});
    walker.SetArmament(walker.GetWeaponCategory());
    // Starting ducked makes the change to stance 2 visible; a walker already in that stance might
    // have nothing to report.
    walker.SetStance(CPlayer::STANCE_DUCKED);
    CLadderLog log;
    walker.AddListener(&log);
    log.calls.clear();
    const CMatVector3 goal(35.0f, kFloor + 40.0f, 0.0f);
    auto* go = new CWatchedGoto(*crowd.level.combat, walker, goal, log.calls);
    walker.SetAction(go);

    struct SSample {
        int32_t phase;
        int32_t state;
        float elapsed;
        CMatVector3 position;
    };
    std::vector<SSample> samples;
    const float dt = 1.0f / 30.0f;
    for (float t = 0.0f; t < 60.0f && walker.GetAction() != nullptr; t += dt) {
        crowd.Step(dt);
        if (walker.GetAction() == nullptr)
            break;
        // Values are copied out each tick, because the access action is gone once its phase is
        // over. Ticks with another innermost action, or none, fail the cast and are skipped.
        if (auto* access = dynamic_cast<CPlayerActionAccessLadder*>(go->GetInnermostAction()))
            samples.push_back({access->GetPhase(), access->GetState(), access->GetElapsed(), EntityPosition(walker)});
    }
    ASSERT_EQ(walker.GetAction(), nullptr);
    EXPECT_NEAR(EntityPosition(walker).y, goal.y, 1.0f);

    // The calls that tell the order, repeats folded.
    std::vector<std::string> order;
    for (const std::string& call : log.calls) {
        const bool told = call == "goto" || call == "hide" || call == "show none" || call == "stance 2" ||
                          call == "climb up" || call == "off" || call == "show";
        if (told && (order.empty() || order.back() != call))
            order.push_back(call);
    }
    // Each change of armament lowers what is in hand first and ends showing
    // what it leaves there: nothing after hiding, the weapon after showing.
    const std::vector<std::string> expected = {"goto",     "hide", "show none", "stance 2", "climb up",
                                               "off",      "hide", "show",      "goto"};
    // With repeats folded, "goto" may stand for many updates, but it appears at the two ends
    // alone. The Goto's own update therefore never ran between lowering the weapon and showing it
    // again.
    EXPECT_EQ(order, expected);

    const CMatVector3 bottom = ladder->GetBottom();
    const CMatVector3 top = ladder->GetTop();
    // Gives 0.18 + 0.7 = 0.88, the rate at which the access action's elapsed time runs. One tick
    // adds about 0.029, so 0.5 is reached on the 18th tick, after roughly 0.6 real seconds.
    const float speed = 60.0f * 0.003f + 0.7f;  // Agility 60

    // Getting on: from where it stood straight to the foot in 0.5 s.
    std::vector<SSample> on;
    for (const SSample& sample : samples) {
        if (sample.phase == CPlayerActionAccessLadder::PHASE_ON_BOTTOM &&
            sample.state == CPlayerActionAccessLadder::STATE_STEPPING_ON)
            on.push_back(sample);
    }
    ASSERT_GE(on.size(), 3u);
    EXPECT_EQ(on.front().elapsed, 0.0f);
    const CMatVector3 start = on.front().position;
    // Leaves out the last sample, which has already reached 0.5 and is checked separately at the
    // foot.
    for (size_t i = 0; i + 1 < on.size(); ++i) {
        EXPECT_LT(on[i].elapsed, 0.5f);
        // Fraction of the way, elapsed / 0.5: at 0.25 the walker has to be exactly halfway between
        // start and foot.
        const float t = 2.0f * on[i].elapsed;
        EXPECT_NEAR(on[i].position.x, start.x + (bottom.x - start.x) * t, 1e-3f);
        EXPECT_NEAR(on[i].position.z, start.z + (bottom.z - start.z) * t, 1e-3f);
    }
    // The tick that reaches 0.5 puts it at the foot of the ladder.
    EXPECT_GE(on.back().elapsed, 0.5f);
    EXPECT_LT(on.back().elapsed, 0.5f + speed * dt + 1e-4f);
    EXPECT_NEAR(on.back().position.x, bottom.x, 1e-3f);
    EXPECT_NEAR(on.back().position.z, bottom.z, 1e-3f);

    // Getting off over the top edge: an arc 5 high halfway, then a quicker
    // step onto the floor.
    std::vector<SSample> off;
    for (const SSample& sample : samples) {
        // Samples with elapsed 0 are left out because the loop below divides by the time fraction.
        if (sample.phase == CPlayerActionAccessLadder::PHASE_OFF_TOP &&
            sample.state == CPlayerActionAccessLadder::STATE_OVER_EDGE && sample.elapsed > 0.0f)
            off.push_back(sample);
    }
    ASSERT_GE(off.size(), 10u);
    // The point on the ladder's line at the height of the top, where the arc begins. Progress is
    // measured from here in the ground plane, apart from the rise.
    const CMatVector3 rungs(bottom.x, top.y, bottom.z);
    const float across = std::hypot(top.x - rungs.x, top.z - rungs.z);
    // The distance is used as a divisor, and a ladder whose foot and top shared one ground point
    // would have no crossing to measure.
    ASSERT_GT(across, 1.0f);
    float highest = -1.0f;
    float highestAt = -1.0f;
    float firstHalf = 0.0f;
    float secondHalf = 0.0f;
    for (size_t i = 0; i < off.size(); ++i) {
        const float rise = off[i].position.y - top.y;
        if (rise > highest) {
            highest = rise;
            highestAt = off[i].elapsed / CPlayerActionAccessLadder::kEdgeSeconds;
        }
        const float along = std::hypot(off[i].position.x - rungs.x, off[i].position.z - rungs.z) / across;
        const float t = off[i].elapsed / CPlayerActionAccessLadder::kEdgeSeconds;
        if (t <= 0.5f)
            firstHalf = along / t;  // progress per unit of time before the middle
        // The window is short because the faster half arrives early: from 0.5 at three times the
        // rate the far side is reached at about 0.67. Later samples would stand still and spoil
        // the slope.
        if (t > 0.5f && t < 0.6f && i > 0) {
            const float before = std::hypot(off[i - 1].position.x - rungs.x, off[i - 1].position.z - rungs.z) / across;
            const float tBefore = off[i - 1].elapsed / CPlayerActionAccessLadder::kEdgeSeconds;
            // Both samples must lie past the middle. A pair such as 0.49 and 0.52 would mix the
            // two rates and give a value between them.
            if (tBefore > 0.5f)
                secondHalf = (along - before) / (t - tBefore);
        }
        EXPECT_GE(rise, -1e-3f) << i;
    }
    EXPECT_NEAR(highest, 5.0f, 0.05f);
    // The peak is sampled once per tick, so it may be seen up to one tick's share of the arc
    // before or after the middle.
    EXPECT_NEAR(highestAt, 0.5f, speed * dt / CPlayerActionAccessLadder::kEdgeSeconds);
    EXPECT_NEAR(firstHalf, 1.0f, 0.01f);
    // If no pair of samples fell into the window, secondHalf would still be 0 and this check would
    // fail instead of passing unnoticed.
    EXPECT_NEAR(secondHalf, 3.0f, 0.05f);
    EXPECT_TRUE(ladder->GetClimbers().empty());
}

TEST_F(LadderClimbTest, DirectionFromPathLengthsAndReversal)
{
    CPlayer& below = crowd.AddWalker(CTacticalLevel::Floor(0, 0));
    CPlayer& above = crowd.AddWalker(CMatVector3(20.0f, kFloor + 40.0f, 0.0f));
    // Neither action has begun, so the direction is settled on construction: a player at the foot
    // goes up, one on the block goes down.
    CPlayerActionClimb up(*crowd.level.combat, below, ladder->GetId());
    CPlayerActionClimb down(*crowd.level.combat, above, ladder->GetId());
    EXPECT_EQ(up.GetDirection(), CPlayerActionClimb::DIRECTION_UP);
    EXPECT_EQ(down.GetDirection(), CPlayerActionClimb::DIRECTION_DOWN);
    EXPECT_EQ(up.GetInterruptPriority(), 1);

    // A second use of the same ladder is consumed by the climb itself and flips its direction, so
    // two of them restore the first one.
    CPlayerCommand again = CPlayerCommand::ConstructWithTarget(CPlayerCommand::UseLadder, ladder->GetId());
    EXPECT_TRUE(up.TryAbsorbCommand(again));
    EXPECT_EQ(up.GetDirection(), CPlayerActionClimb::DIRECTION_DOWN);
    EXPECT_TRUE(up.TryAbsorbCommand(again));
    EXPECT_EQ(up.GetDirection(), CPlayerActionClimb::DIRECTION_UP);
    // Another target id or another kind of command is refused, and a refusal must leave the
    // direction as it was.
    CPlayerCommand other = CPlayerCommand::ConstructWithTarget(CPlayerCommand::UseLadder, ladder->GetId() + 1);
    EXPECT_FALSE(up.TryAbsorbCommand(other));
    EXPECT_FALSE(up.TryAbsorbCommand(CPlayerCommand::ConstructWait(1.0f)));
    EXPECT_EQ(up.GetDirection(), CPlayerActionClimb::DIRECTION_UP);

    // Not a ladder: no direction, no climb.
    Logic::CObject doorway;
    CCombatItemDoor* door = CCombatItemDoor::Create(*crowd.level.combat, 0, CTacticalLevel::Floor(-40, 0), &doorway, 1);
    CPlayerActionClimb wrong(*crowd.level.combat, below, door->GetId());
    EXPECT_EQ(wrong.GetDirection(), CPlayerActionClimb::DIRECTION_UNDECIDED);
    EXPECT_EQ(wrong.Begin(below.GetCharacter().GetEvents()), CPlayerAction::RESULT_FAILED);
}

TEST_F(LadderClimbTest, GettingOffAtTheBottomTakesOneTick)
{
    CPlayer& climber = crowd.AddWalker(CTacticalLevel::Floor(0, 0));
    // Registers the climber by hand, as no climb has run here. Without it the empty list of
    // climbers checked below would prove nothing.
    ASSERT_TRUE(ladder->TryEnter(climber.GetId(), false));
    climber.GetEntity()->SetPosition(CMatVector3(ladder->GetBottom().x, kFloor + 0.5f, ladder->GetBottom().z));
    const CMatVector3 top = ladder->GetTop();
    const CMatVector3 bottom = ladder->GetBottom();
    CPlayerActionAccessLadder off(*crowd.level.combat, climber, ladder->GetId(), top, bottom,
                                  CPlayerActionAccessLadder::PHASE_OFF_BOTTOM);
    EXPECT_EQ(off.GetInterruptPriority(), 4);
    EXPECT_EQ(off.Update(1.0f / 30.0f, climber.GetCharacter().GetEvents(), {}), CPlayerAction::RESULT_DONE);
    EXPECT_LE(EntityPosition(climber).Distance(bottom), 0.5f);
    EXPECT_TRUE(ladder->GetClimbers().empty());
    EXPECT_EQ(climber.GetEntity()->GetMoveState(), 0);

    // Constructed but never run, for its priority alone: getting on has 0 where getting off has 4,
    // so the phase decides the value.
    CPlayerActionAccessLadder on(*crowd.level.combat, climber, ladder->GetId(), top, bottom,
                                 CPlayerActionAccessLadder::PHASE_ON_BOTTOM);
    EXPECT_EQ(on.GetInterruptPriority(), 0);
}

TEST(LadderArc, FiveHighInTheMiddleAndFlatAtTheEnds)
{
    EXPECT_NEAR(CPlayerActionAccessLadder::ArcHeight(0.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(CPlayerActionAccessLadder::ArcHeight(0.5f), 5.0f, 1e-5f);
    EXPECT_NEAR(CPlayerActionAccessLadder::ArcHeight(1.0f), 0.0f, 1e-3f);
    // The values fit 5 * sqrt(1 - (2t - 1)^2): at 0.25 the bracket is -0.5, which leaves
    // sqrt(0.75) and a height of about 4.33.
    EXPECT_NEAR(CPlayerActionAccessLadder::ArcHeight(0.25f), 5.0f * std::sqrt(0.75f), 1e-4f);
    // Elapsed time can run past the end of the arc. At 1.5 that formula would take the root of 1 -
    // 4 = -3, so the function has to guard against it.
    EXPECT_FALSE(std::isnan(CPlayerActionAccessLadder::ArcHeight(1.5f)));
}

}  // namespace

namespace {

// Halfway up, a second UseLadder for the same ladder is taken by the running
// climb: it turns round at once and climbs down at 10 units a second until
// its own work ends at the foot; nothing waits to run after it.
TEST_F(LadderClimbTest, ASecondUseLadderWhileClimbingTurnsTheClimbRound)
{
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, 0));
    auto* go = new CPlayerActionGoto(*crowd.level.combat, walker, CMatVector3(35.0f, kFloor + 40.0f, 0.0f), 0, 1.5f);
    walker.SetAction(go);
    const float dt = 1.0f / 30.0f;
    CPlayerActionClimb* climb = nullptr;
    for (float t = 0.0f; t < 40.0f && walker.GetAction() != nullptr; t += dt) {
        crowd.Step(dt);
        // The action is checked again after the step, since go may be gone once the walker is
        // idle.
        CPlayerAction* inner = walker.GetAction() != nullptr ? go->GetInnermostAction() : nullptr;
        if (inner != nullptr && inner->GetType() == CPlayerAction::TYPE_LADDER_CLIMB &&
            EntityPosition(walker).y > kFloor + 20.0f) {
            climb = dynamic_cast<CPlayerActionClimb*>(inner);
            break;
        }
    }
    ASSERT_NE(climb, nullptr);
    ASSERT_EQ(climb->GetDirection(), CPlayerActionClimb::DIRECTION_UP);
    // Kept for comparison, because a reversal that queued a second climb or a way back would also
    // bring the walker down, but with work left over.
    const size_t queuedAfter = climb->GetPostQueue().size();

    EXPECT_TRUE(climb->TryAbsorbCommand(CPlayerCommand::ConstructWithTarget(CPlayerCommand::UseLadder, ladder->GetId())));
    EXPECT_EQ(climb->GetDirection(), CPlayerActionClimb::DIRECTION_DOWN);
    EXPECT_EQ(climb->GetPostQueue().size(), queuedAfter);  // only the direction changed

    float y = EntityPosition(walker).y;
    int32_t steps = 0;
    float lowest = y;
    // While the climb is innermost the walker has an action, so go is valid. About 61 ticks are
    // needed from just above the middle, and the cap of 200 stops a climb that never ends.
    while (walker.GetAction() != nullptr && go->GetInnermostAction() == climb && steps < 200) {
        crowd.Step(dt);
        const float now = EntityPosition(walker).y;
        // A tick that ends the climb may cover less than a full step, so the rate is checked only
        // when the climb is still running afterwards.
        if (walker.GetAction() != nullptr && go->GetInnermostAction() == climb) {
            EXPECT_NEAR(now - y, -10.0f * dt, 1e-3f) << steps;
        }
        lowest = std::min(lowest, now);
        y = now;
        ++steps;
    }
    // Down the rest of the way, 20 and more, then at the foot.
    EXPECT_GE(float(steps) * 10.0f * dt, 20.0f - 10.0f * dt);
    EXPECT_NEAR(lowest, ladder->GetBottom().y, 1e-3f);
}

}  // namespace
