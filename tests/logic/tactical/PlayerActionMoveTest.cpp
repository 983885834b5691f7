// The movement actions with real crowd agents walking the nav mesh.

#include "ControlTestSupport.h"
#include "TacticalTestSupport.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemLadder.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerActionStandIns.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "navigation/NavMoveEntitiesQuillo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

const float kFloor = CPskTestWorld::kFloorHeight;

float Degrees(float radians)
{
    return radians * 180.0f / MatPi;
}

// A level with a real crowd over its mesh.
class CrowdLevel {
public:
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
    CPlayer& AddWalker(const CMatVector3& at, int entityType = 0)
    {
        CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("Walker", FACTION_MERCENARIES));
        CNavMoveEntity* entity = mover->AddEntity(entityType, at);
        EXPECT_NE(entity, nullptr);
        auto* player = new CPlayer(*level.combat, character, at, 0.0f, entity);
        EXPECT_TRUE(level.combat->AddPlayer(player));
        return *player;
    }

    void Step(float dt = 1.0f / 30.0f)
    {
        mover->Update(dt, 0.0f);
        level.combat->Update(dt);
    }

    // Steps until the player has no action; false when the time runs out.
    bool RunUntilIdle(CPlayer& player, float seconds, float dt = 1.0f / 30.0f)
    {
        for (float t = 0.0f; t < seconds; t += dt) {
            Step(dt);
            if (player.GetAction() == nullptr)
                return true;
        }
        return false;
    }

    CTacticalLevel level;
    std::unique_ptr<CNavMoveEntitiesQuillo> mover;
};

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
    CrowdLevel crowd;
    CTacticalLevel& level = crowd.level;
    CPlayer& player = crowd.AddWalker(CTacticalLevel::Floor(0, 0));
    player.SetAngle(MatDegreesToRadians(179.65f));
    const float wanted = MatDegreesToRadians(-179.65f);
    const CMatVector3 target = CTacticalLevel::Floor(10.0f * std::cos(wanted), 10.0f * std::sin(wanted));
    CCharacterEventQueue& events = player.GetCharacter().GetEvents();
    CPlayerActionRotateTo near(*level.combat, player, target);
    EXPECT_EQ(near.Begin(events), CPlayerAction::RESULT_DONE);

    // From 3 degrees short of the back the turn ends within a few ticks.
    player.SetAngle(MatDegreesToRadians(177.0f));
    player.SetAction(new CPlayerActionRotateTo(*level.combat, player, target));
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

    CPlayerActionRotateTo self(*level.combat, player, player.GetId());
    EXPECT_EQ(self.Begin(events), CPlayerAction::RESULT_DONE);
    EXPECT_EQ(self.GetMode(), CPlayerActionRotateTo::MODE_PLAYER);
    EXPECT_FLOAT_EQ(self.GetDuration(), 100.0f);

    CPlayerActionRotateTo gone(*level.combat, player, 999);
    EXPECT_EQ(gone.Begin(events), CPlayerAction::RESULT_FAILED);

    // The target moves while the character turns: the turn follows it.
    player.SetAction(new CPlayerActionRotateTo(*level.combat, player, other.GetId()));
    crowd.Step();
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
    control.Update(0.0f, *crowd.level.combat);
    ASSERT_NE(dynamic_cast<CPlayerActionGoto*>(walker.GetAction()), nullptr);
    bool finished = false;
    float noise = 0.0f;
    float braking = 0.0f;
    float distance = 0.0f;
    for (float t = 0.0f; t < 30.0f && !finished; t += 1.0f / 30.0f) {
        // What the Goto sees in the tick that ends it.
        CMatVector3 velocity;
        walker.GetEntity()->GetVelocity(velocity);
        braking = velocity.Dot(velocity) / (2.0f * walker.GetMaxAcceleration()) + 1.5f;
        crowd.Step();
        noise = std::max(noise, walker.noiseLevel);
        finished = walker.GetAction() == nullptr;
        if (finished)
            distance = EntityPosition(walker).Distance(goal);
    }
    ASSERT_TRUE(finished);
    EXPECT_LE(distance, braking + 1.0f + 0.1f);
    EXPECT_GT(braking, 1.5f);
    EXPECT_GT(noise, 0.0f);
}

TEST(Goto, BeginsDoneNearTheTargetAndFailsForAnIsland)
{
    std::vector<uint8_t> tile;
    {
        CToolNavMeshBuilder builder;
        builder.AddFloor(-60.0f, -60.0f, 0.0f, 60.0f, kFloor);
        builder.AddFloor(20.0f, -60.0f, 60.0f, 60.0f, kFloor);
        ASSERT_TRUE(builder.Build(tile));
    }
    CrowdLevel crowd(tile);
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, 0));
    CCharacterEventQueue& events = walker.GetCharacter().GetEvents();
    CMatVector3 before;
    walker.GetEntity()->GetMoveTarget(before);

    CPlayerActionGoto near(*crowd.level.combat, walker, CTacticalLevel::Floor(EntityPosition(walker).x + 1.0f, EntityPosition(walker).z + 1.0f), 0,
                           1.5f);
    EXPECT_EQ(near.Begin(events), CPlayerAction::RESULT_DONE);
    CMatVector3 after;
    walker.GetEntity()->GetMoveTarget(after);
    EXPECT_EQ(after.Distance(before), 0.0f);

    CPlayerActionGoto island(*crowd.level.combat, walker, CTacticalLevel::Floor(40, 0), 0, 1.5f);
    EXPECT_EQ(island.Begin(events), CPlayerAction::RESULT_FAILED);

    CPlayer& still = crowd.level.AddPlayer("Still", FACTION_MERCENARIES, CTacticalLevel::Floor(-20, 0));
    CPlayerActionGoto noEntity(*crowd.level.combat, still, CTacticalLevel::Floor(-10, 0), 0, 1.5f);
    EXPECT_EQ(noEntity.Begin(events), CPlayerAction::RESULT_FAILED);
}

TEST(Goto, InterceptFollowsItsTargetAndFailsWhenItIsGone)
{
    CrowdLevel crowd;
    CPlayer& walker = crowd.AddWalker(CTacticalLevel::Floor(-30, 0));
    CPlayer& target = crowd.AddWalker(CTacticalLevel::Floor(30, 0));
    walker.SetAction(new CPlayerActionIntercept(*crowd.level.combat, walker, target.GetId(), 0, 9.0f));
    ASSERT_TRUE(crowd.RunUntilIdle(walker, 20.0f));
    EXPECT_LT(EntityPosition(walker).Distance(EntityPosition(target)), 20.0f);

    CCharacterEventQueue& events = walker.GetCharacter().GetEvents();
    CPlayerActionIntercept lost(*crowd.level.combat, walker, 4242, 0, 3.0f);
    EXPECT_EQ(lost.Begin(events), CPlayerAction::RESULT_FAILED);
}

// A floor split by a wall with a doorway of area 4 at x -4..4 on z = 0.
const std::vector<uint8_t>& DoorwayTile()
{
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        builder.AddFloor(-60.0f, -60.0f, 60.0f, 60.0f, kFloor);
        builder.AddBox(CMatVector3(-60.0f, kFloor, -1.0f), CMatVector3(-7.0f, kFloor + 30.0f, 1.0f));
        builder.AddBox(CMatVector3(7.0f, kFloor, -1.0f), CMatVector3(60.0f, kFloor + 30.0f, 1.0f));
        builder.MarkArea(CMatVector3(-7.0f, kFloor - 1.0f, -2.0f), CMatVector3(7.0f, kFloor + 1.0f, 2.0f), 4, 1 | 8);
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

// Counts door actions pushed while a Goto walks through the doorway.
struct SDoorWalk {
    int pushed = 0;
    int32_t doorId = -1;
    int32_t mode = -1;
    bool arrived = false;
};

SDoorWalk WalkThroughDoorway(int32_t doorState)
{
    CrowdLevel crowd(DoorwayTile());
    Logic::CObject doorway;
    doorway.position = CMatVector3(-7.0f, kFloor, -2.0f);
    doorway.extents = CMatVector3(7.0f, 10.0f, 2.0f);
    CCombatItemDoor* door = CCombatItemDoor::Create(*crowd.level.combat, 0, CTacticalLevel::Floor(0, 0), &doorway, 1,
                                                    doorState == CCombatItemDoor::STATE_OPEN);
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
        if (walker.GetAction() == nullptr)
            break;
        const auto& queue = go->GetPreQueue();
        if (!queue.empty() && queue.front() != last) {
            last = queue.front();
            if (const auto* handle = dynamic_cast<const CPlayerActionHandleDoor*>(last)) {
                ++result.pushed;
                result.doorId = handle->GetDoorId();
                result.mode = handle->GetActionDetail();
            }
        }
    }
    result.arrived = walker.GetAction() == nullptr && EntityPosition(walker).z > 15.0f;
    if (result.pushed > 0) {
        EXPECT_EQ(result.doorId, door->GetId());
    }
    return result;
}

TEST(Goto, AClosedDoorAheadPushesOneDoorActionAnOpenOneNone)
{
    const SDoorWalk closed = WalkThroughDoorway(CCombatItemDoor::STATE_CLOSED);
    EXPECT_GE(closed.pushed, 1);
    EXPECT_EQ(closed.mode, 0);
    const SDoorWalk open = WalkThroughDoorway(CCombatItemDoor::STATE_OPEN);
    EXPECT_EQ(open.pushed, 0);
    EXPECT_TRUE(open.arrived);
}

}  // namespace
