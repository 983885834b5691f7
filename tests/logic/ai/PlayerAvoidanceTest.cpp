// Avoidance: the motion history, the blockers a stuck walker finds, the
// requests it hands them, and where a character steps aside.
#include "../tactical/TacticalTestSupport.h"

#include "logic/ai/CommandPlanning.h"
#include "logic/ai/PlayerAvoidance.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

// A walk that never ends.
class CWalk : public CPlayerAction {
public:
    CWalk(CCombat& combat, CPlayer& player) : CPlayerAction(combat, player, 1e9f, TYPE_GOTO) {}
    int32_t Update(float, CCharacterEventQueue&, const PlayerListenerList&) override { return RESULT_RUNNING; }
    void NotifyListener(CPlayerListener&) override {}
};

// Heading along +x.
class CWalkingEntity : public TacticalTest::CStillEntity {
public:
    using CStillEntity::CStillEntity;
    void GetVelocity(CMatVector3& out) const override { out = CMatVector3(3.0f, 0.0f, 0.0f); }
    float GetMaxSpeed() const override { return 3.0f; }
};

CPlayer& AddWalker(CTacticalLevel& level, const CMatVector3& at)
{
    CWorldCharacter& character = level.characters.Make(LogicTest::MakeTemplate("Walker", FACTION_ARMY));
    auto* walker = new CPlayer(*level.combat, character, at, 0.0f, new CWalkingEntity(at));
    EXPECT_TRUE(level.combat->AddPlayer(walker));
    walker->SetAction(new CWalk(*level.combat, *walker));
    return *walker;
}

void RefreshGrid(CTacticalLevel& level)
{
    level.combat->GetPlayerGrid().Clear();
    for (const auto& [id, player] : level.combat->GetPlayers())
        level.combat->GetPlayerGrid().Insert(id, player->GetGroundPosition());
}

// Ticks of an eighth of a second add up exactly.
constexpr float kTick = 0.125f;

// One tick of a walker creeping along +x at 0.1 units a second.
void Creep(CTacticalLevel& level, CPlayer& walker)
{
    CMatVector3 at = walker.GetGroundPosition();
    at.x += 0.1f * kTick;
    walker.SetGroundPosition(at);
    RefreshGrid(level);
    walker.GetAvoidance().Update(kTick, walker, *level.combat);
}

}  // namespace

TEST(MotionHistory, StuckOnlyAfterASecondWithoutHeadway)
{
    CMotionHistory still;
    CMotionHistory walking;
    for (int32_t tick = 1; tick <= 8; ++tick) {
        still.AddSample(CMatVector3(0.0f, 0.0f, 0.0f), 0.125f, 10.0f);
        walking.AddSample(CMatVector3(float(tick), 0.0f, 0.0f), 0.125f, 10.0f);
        EXPECT_FALSE(still.IsStuck()) << tick;
    }
    still.AddSample(CMatVector3(0.0f, 5.0f, 0.0f), 0.125f, 10.0f);  // height does not count
    walking.AddSample(CMatVector3(9.0f, 0.0f, 0.0f), 0.125f, 10.0f);
    EXPECT_TRUE(still.IsStuck());
    EXPECT_FALSE(walking.IsStuck());
    // The window keeps about one second: the oldest sample goes once the
    // rest spans more than it.
    for (int32_t tick = 0; tick < 20; ++tick)
        still.AddSample(CMatVector3(), 0.125f, 10.0f);
    EXPECT_EQ(still.GetTotalTime(), 1.125f);
    EXPECT_NEAR(still.GetTotalDistance(), still.GetTotalTime() * 10.0f, 1e-3f);
    still.Clear();
    EXPECT_FALSE(still.IsStuck());
    EXPECT_EQ(still.GetSampleCount(), 0u);
}

TEST(PlayerAvoidance, AStuckWalkerAsksTheCharacterInItsWayToMakeWay)
{
    CTacticalLevel level;
    CPlayer& walker = AddWalker(level, CTacticalLevel::Floor(0, 0));
    CPlayer& soldier = level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(3, 0));
    SPlayerAvoidance& avoidance = walker.GetAvoidance();

    for (int32_t tick = 1; tick <= 8; ++tick)
        Creep(level, walker);
    EXPECT_TRUE(avoidance.blockers.empty()) << "not stuck in the first second";
    // Stuck from the 9th tick on, blocked an eighth of a second a tick: a
    // request once past 0.2 s.
    Creep(level, walker);
    ASSERT_EQ(avoidance.blockers.size(), 1u);
    EXPECT_EQ(avoidance.blockers[0].id, soldier.GetId());
    EXPECT_TRUE(soldier.GetAvoidance().requests.empty());
    Creep(level, walker);
    ASSERT_EQ(soldier.GetAvoidance().requests.size(), 1u);
    EXPECT_EQ(soldier.GetAvoidance().requests[0].requesterId, walker.GetId());
    EXPECT_FLOAT_EQ(soldier.GetAvoidance().requests[0].push.x, 1.0f);

    for (int32_t tick = 0; tick < 10; ++tick)
        Creep(level, walker);  // 1.5 s
    EXPECT_FALSE(avoidance.HasLongBlocker());
    Creep(level, walker);
    EXPECT_TRUE(avoidance.HasLongBlocker());

    // The soldier steps 95 degrees off the way: the entry ages out.
    const float turn = 95.0f * 3.14159265f / 180.0f;
    const CMatVector3 at = walker.GetGroundPosition();
    soldier.SetGroundPosition(CMatVector3(at.x + 3.0f * std::cos(turn), at.y, at.z + 3.0f * std::sin(turn)));
    for (int32_t tick = 1; tick <= 9; ++tick) {
        Creep(level, walker);
        ASSERT_EQ(avoidance.blockers.size(), 1u) << tick;
    }
    Creep(level, walker);
    EXPECT_TRUE(avoidance.blockers.empty());
    EXPECT_FALSE(avoidance.HasLongBlocker());
}

TEST(PlayerAvoidance, NobodyIsAskedWhoStandsOffTheWay)
{
    CTacticalLevel level;
    CPlayer& walker = AddWalker(level, CTacticalLevel::Floor(0, 0));
    const float turn = 95.0f * 3.14159265f / 180.0f;
    CPlayer& soldier = level.AddPlayer("Soldier", FACTION_ARMY,
                                       CTacticalLevel::Floor(3.0f * std::cos(turn), 3.0f * std::sin(turn)));
    for (int32_t tick = 0; tick < 30; ++tick)
        Creep(level, walker);
    EXPECT_TRUE(walker.GetAvoidance().blockers.empty());
    EXPECT_TRUE(soldier.GetAvoidance().requests.empty());
}

TEST(PlayerAvoidance, OnlyAWalkKeepsTheHistory)
{
    CTacticalLevel level;
    CPlayer& walker = AddWalker(level, CTacticalLevel::Floor(0, 0));
    level.AddPlayer("Soldier", FACTION_ARMY, CTacticalLevel::Floor(3, 0));
    for (int32_t tick = 0; tick < 15; ++tick)
        Creep(level, walker);
    ASSERT_FALSE(walker.GetAvoidance().blockers.empty());
    walker.SetAction(nullptr);
    Creep(level, walker);
    EXPECT_EQ(walker.GetAvoidance().history.GetSampleCount(), 0u);
}

TEST(PlayerAvoidance, RequestsAreKeptOncePerRequester)
{
    SPlayerAvoidance avoidance;
    avoidance.SetRequest(4, CMatVector3(1.0f, 0.0f, 0.0f));
    avoidance.SetRequest(7, CMatVector3(0.0f, 0.0f, 1.0f));
    avoidance.SetRequest(4, CMatVector3(-1.0f, 0.0f, 0.0f));
    ASSERT_EQ(avoidance.requests.size(), 2u);
    EXPECT_EQ(avoidance.requests[0].push.x, -1.0f);
    EXPECT_TRUE(avoidance.HasRequestFrom(7));
    avoidance.RemoveRequests(4);
    ASSERT_EQ(avoidance.requests.size(), 1u);
    EXPECT_EQ(avoidance.requests[0].requesterId, 7);
    avoidance.ClearRequests();
    EXPECT_TRUE(avoidance.requests.empty());
}

TEST(FindEvadePosition, TheFirstWalkableCandidate)
{
    const float y = CPskTestWorld::kFloorHeight;
    const CMatVector3 m(0.0f, y, 0.0f);
    const CMatVector3 requester(-3.0f, y, 0.5f);
    const CMatVector3 push(2.0f, 0.0f, 0.0f);
    {
        // A corridor along x: both sidesteps leave the mesh.
        CToolNavMeshBuilder builder;
        builder.AddFloor(-50.0f, -6.0f, 50.0f, 6.0f, y);  // walkable within 3 of the middle
        auto mesh = TacticalTest::LoadMesh(builder);
        CMatVector3 out;
        ASSERT_TRUE(FindEvadePosition(*mesh, m, requester, push, out));
        EXPECT_NEAR(out.x, 10.0f, 1e-4f);
        EXPECT_NEAR(out.z, 0.0f, 1e-4f);
    }
    {
        // A small square: only the near candidates stay on it.
        CToolNavMeshBuilder builder;
        builder.AddFloor(-5.0f, -5.0f, 5.0f, 5.0f, y);
        auto mesh = TacticalTest::LoadMesh(builder);
        CMatVector3 out;
        ASSERT_TRUE(FindEvadePosition(*mesh, m, requester, push, out));
        EXPECT_NEAR(out.x, 0.75f, 1e-4f);
        EXPECT_NEAR(std::fabs(out.z), 0.75f, 1e-4f);
    }
}

TEST(FindEvadePosition, TheSideFollowsWhereTheRequesterCameFrom)
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(-50.0f, -50.0f, 50.0f, 50.0f, CPskTestWorld::kFloorHeight);
    auto mesh = TacticalTest::LoadMesh(builder);
    const CMatVector3 m(0.0f, CPskTestWorld::kFloorHeight, 0.0f);
    const CMatVector3 push(1.0f, 0.0f, 0.0f);
    CMatVector3 left;
    CMatVector3 right;
    ASSERT_TRUE(FindEvadePosition(*mesh, m, CMatVector3(-3.0f, 0.0f, 0.5f), push, left));
    ASSERT_TRUE(FindEvadePosition(*mesh, m, CMatVector3(-3.0f, 0.0f, -0.5f), push, right));
    EXPECT_NEAR(std::fabs(left.z), 10.0f, 1e-4f);
    EXPECT_NEAR(left.z, -right.z, 1e-4f);
    EXPECT_NEAR(left.x, 0.0f, 1e-4f);
}

TEST(CommandPlanning, StandAndGoAndPlaces)
{
    std::deque<CPlayerCommand> queue;
    AppendStandAndGo(queue, CMatVector3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].kind, CPlayerCommand::TakeStance);
    EXPECT_EQ(queue[0].target, 2);
    EXPECT_EQ(queue[1].kind, CPlayerCommand::Goto);
    EXPECT_EQ(queue[1].target, 2);
    EXPECT_EQ(queue[1].points[0].z, 3.0f);
    const CPlace place(CMatVector3(1.0f, 0.0f, 0.0f), 12.5f);
    EXPECT_EQ(place.value, 12.5f);
}
