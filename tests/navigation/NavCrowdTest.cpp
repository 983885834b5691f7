/*
 * Drives a crowd mover over a loaded test level and checks what its agents do: how they are added,
 * walk, brake, rest, are left out of the crowd and are held at ladders. A test adds an agent,
 * usually gives it a target with RequestMove, then advances the crowd in steps of 0.1 and reads
 * the agent's state back. Mesh and mover are shared through the fixture, so agents added to the
 * same mover influence one another unless one is released first. A ladder needs its own order of
 * calls: wait for a link, enter the traversal, set the position, leave the traversal.
 */
#include "navigation/NavMoveEntitiesQuillo.h"

#include "NavTestMesh.h"
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"

#include <gtest/gtest.h>
#include <recastnavigation/DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Leaves height out, so a point on the platform and one on the ground below it can count as the
// same place. From (40, 0, 55) to (40, 20, 66) it gives 11. Tests that care about the level check
// y separately.
float Distance2D(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector2(a.x - b.x, a.z - b.z).Length();
}

// Returns a copy, so a result kept from before some steps still holds the old place and can be
// compared with the new one.
CMatVector3 PositionOf(const CNavMoveEntity& entity)
{
    CMatVector3 position;
    entity.GetPosition(position);
    return position;
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty crowd
// and its first agent gets slot 0.
class NavCrowdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mesh = navtest::LoadTestLevel();
        // The mover is built on the dereferenced mesh, so the mesh has to be loaded first.
        mover = std::make_unique<CNavMoveEntitiesQuillo>(*mesh);
    }
    void TearDown() override
    {
        // Runs after a failed ASSERT too, so a test that ends early still gives its agents back.
        // GetEntity returns null for a free slot, which lets tests release agents themselves
        // beforehand.
        for (int i = 0; i < CNavMoveEntities::kMaxAgents; ++i) {
            if (CNavMoveEntity* entity = mover->GetEntity(i))
                entity->Release();
        }
    }
    // Steps until the entity is within reach of the point (2D) or the steps run out.
    bool WalkUntilNear(CNavMoveEntity& entity, const CMatVector3& point, float reach, int steps)
    {
        // Steps before it looks, so the crowd moves at least once even when the entity starts
        // within reach. It returns at the first step within reach, when the entity may still be
        // moving: 400 steps cover 40 units of time.
        for (int i = 0; i < steps; ++i) {
            mover->Update(0.1f, 0.0f);
            if (Distance2D(PositionOf(entity), point) < reach)
                return true;
        }
        return false;
    }

    // Members are destroyed in reverse order, so the mover goes before the mesh it was built on.
    // Swapping the two declarations would turn that round.
    std::unique_ptr<CNavMeshRECAST> mesh;
    std::unique_ptr<CNavMoveEntitiesQuillo> mover;
};

}  // namespace

TEST_F(NavCrowdTest, AddEntityNeedsMeshAndKnownTypeAndFreeSlot)
{
    // Three adds that must fail: no mesh near the point, then a type above and one below the known
    // ones. They must not use up a slot either, as the first agent that succeeds below is expected
    // at index 0.
    EXPECT_EQ(mover->AddEntity(0, CMatVector3(500.0f, 0.0f, 500.0f)), nullptr);
    EXPECT_EQ(mover->AddEntity(3, navtest::kWestOpen), nullptr);
    EXPECT_EQ(mover->AddEntity(-1, navtest::kWestOpen), nullptr);

    CNavMoveEntity* entity = mover->AddEntity(1, CMatVector3(50.0f, 12.0f, 26.0f));  // snapped down
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetAgentIndex(), 0);
    EXPECT_EQ(entity->GetEntityType(), 1);
    EXPECT_NEAR(PositionOf(*entity).y, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(entity->GetMaxSpeed(), 3.5f);
    EXPECT_FLOAT_EQ(entity->GetMaxAcceleration(), 8.0f);
    EXPECT_EQ(entity->GetMoveState(), kNavMoveWalking);
    // Checks that the factor is a whole number of ninths. With 4/9 the product is 4 and rounding
    // gives 4 again; with 0.5 the product is 4.5, which rounds to 5 and fails.
    const float factor = mover->GetRandomFactor(0);
    EXPECT_EQ(factor * 9.0f, float(int(factor * 9.0f + 0.5f)));

    // Agents fill slots in index order; a freed slot is the next one used.
    std::vector<CNavMoveEntity*> all{entity};
    // Starts at 1 because the agent above holds slot 0. The agents are laid out in rows of 16, 12
    // apart in x and 6 apart in z: i = 17 lands at x = 17, z = 9.
    for (int i = 1; i < CNavMoveEntities::kMaxAgents; ++i) {
        CNavMoveEntity* more = mover->AddEntity(0, CMatVector3(5.0f + float(i % 16) * 12.0f, 0.0f,
                                                               3.0f + float(i / 16) * 6.0f));
        ASSERT_NE(more, nullptr) << i;
        EXPECT_EQ(more->GetAgentIndex(), i);
    }
    // The crowd is full now, so a point and type that are otherwise good must still be refused.
    EXPECT_EQ(mover->AddEntity(0, navtest::kWestOpen), nullptr);
    // Release empties the slot at once, with no step in between. Slot 7 is then the one free slot,
    // so the next agent has to land there.
    mover->GetEntity(7)->Release();
    EXPECT_EQ(mover->GetEntity(7), nullptr);
    CNavMoveEntity* reused = mover->AddEntity(0, navtest::kWestOpen);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->GetAgentIndex(), 7);
}

TEST_F(NavCrowdTest, AgentWalksToRequestedTarget)
{
    CNavMoveEntity* entity = mover->AddEntity(0, navtest::kWestOpen);
    ASSERT_NE(entity, nullptr);
    CMatVector3 target(20.0f, 5.0f, 10.0f);
    // RequestMove takes the target by reference and rewrites it, here from y = 5 to the ground.
    // The comparisons that follow use the moved point, not the one asked for.
    ASSERT_TRUE(entity->RequestMove(target));
    EXPECT_NEAR(target.y, 0.0f, 1.0f);  // moved onto the mesh
    CMatVector3 moveTarget;
    entity->GetMoveTarget(moveTarget);
    EXPECT_NEAR(Distance2D(moveTarget, target), 0.0f, 0.01f);
    // The remaining distance is read after one step, since Detour's crowd answers a move request
    // during its update. The way is open ground, so the distance left should match the straight
    // line.
    mover->Update(0.1f, 0.0f);
    EXPECT_NEAR(entity->GetRemainingDistance(), Distance2D(PositionOf(*entity), target), 1.0f);
    ASSERT_TRUE(WalkUntilNear(*entity, target, 1.0f, 400));
    // WalkUntilNear returns while the agent may still be walking, so it gets 5 more units of time
    // to settle before its speed is checked.
    for (int i = 0; i < 50; ++i)
        mover->Update(0.1f, 0.0f);
    CMatVector3 velocity;
    entity->GetVelocity(velocity);
    EXPECT_LT(velocity.Length(), 0.5f);
    EXPECT_LT(entity->GetRemainingDistance(), 1.0f);

    // A target with no polygon within 100 fails and keeps the old one.
    CMatVector3 far(1000.0f, 0.0f, 1000.0f);
    EXPECT_FALSE(entity->RequestMove(far));
    // The failed request must not have touched the stored target, so it is compared with the point
    // reached earlier.
    entity->GetMoveTarget(moveTarget);
    EXPECT_NEAR(Distance2D(moveTarget, target), 0.0f, 0.01f);
}

TEST_F(NavCrowdTest, StopBrakesAndDoesNothingWhenStanding)
{
    CNavMoveEntity* entity = mover->AddEntity(0, CMatVector3(10.0f, 0.0f, 26.0f));
    ASSERT_NE(entity, nullptr);
    CMatVector3 before;
    entity->GetMoveTarget(before);
    // With no speed there is nothing to brake, so the stored target must stay exactly as it was,
    // hence the comparison without a tolerance.
    entity->Stop();
    CMatVector3 after;
    entity->GetMoveTarget(after);
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.z, after.z);

    CMatVector3 target(90.0f, 0.0f, 26.0f);
    ASSERT_TRUE(entity->RequestMove(target));
    for (int i = 0; i < 30; ++i)
        mover->Update(0.1f, 0.0f);
    CMatVector3 velocity;
    entity->GetVelocity(velocity);
    const float speed = velocity.Length();
    // Without real speed the braking distance would be close to 0 and the check below would pass
    // without proving anything.
    ASSERT_GT(speed, 1.0f);
    const CMatVector3 at = PositionOf(*entity);
    entity->Stop();
    // The stop is expressed as a new move target. At a speed of 3.5, for example, it would lie
    // 12.25 / 16, about 0.77, ahead.
    entity->GetMoveTarget(after);
    // The braking point: speed^2 / (2 x 8) ahead along the velocity.
    EXPECT_NEAR(Distance2D(after, at), speed * speed / 16.0f, 0.3f);
    for (int i = 0; i < 60; ++i)
        mover->Update(0.1f, 0.0f);
    // The old target was 80 units from the start, so staying within 3 of the stopping place shows
    // that the walk was really given up.
    EXPECT_LT(Distance2D(PositionOf(*entity), at), 3.0f);
    entity->GetVelocity(velocity);
    EXPECT_LT(velocity.Length(), 0.5f);
}

TEST_F(NavCrowdTest, StopRightAfterARequestKeepsTheEntityWhereItStands)
{
    CNavMoveEntity* entity = mover->AddEntity(0, CMatVector3(10.0f, 0.0f, 26.0f));
    ASSERT_NE(entity, nullptr);
    const CMatVector3 at = PositionOf(*entity);
    CMatVector3 target(90.0f, 0.0f, 26.0f);
    ASSERT_TRUE(entity->RequestMove(target));
    // Called off before the first step: the walk never starts.
    entity->Stop();
    // Long enough to expose a request that survived the stop: in the test above, half as many
    // steps bring an agent with the same start and target to a speed above 1.
    for (int i = 0; i < 60; ++i)
        mover->Update(0.1f, 0.0f);
    EXPECT_LT(Distance2D(PositionOf(*entity), at), 0.5f);
    CMatVector3 velocity;
    entity->GetVelocity(velocity);
    EXPECT_LT(velocity.Length(), 0.1f);
}

TEST_F(NavCrowdTest, ExcludedAgentIsNotMoved)
{
    CNavMoveEntity* entity = mover->AddEntity(0, navtest::kWestOpen);
    ASSERT_NE(entity, nullptr);
    CMatVector3 target(20.0f, 0.0f, 26.0f);
    ASSERT_TRUE(entity->RequestMove(target));
    // Excluded after the request, so the agent has somewhere to go and standing still is due to
    // its state alone.
    entity->SetMoveState(kNavMoveExcluded);
    const CMatVector3 start = PositionOf(*entity);
    for (int i = 0; i < 50; ++i)
        mover->Update(0.1f, 0.0f);
    EXPECT_EQ(entity->GetMoveState(), kNavMoveExcluded);
    // Compared exactly: an excluded agent is not to be moved at all, not even by a small
    // correction.
    EXPECT_EQ(Distance2D(PositionOf(*entity), start), 0.0f);

    // No new request is made here. The target given before the exclusion is still held, and the
    // agent takes it up again once it walks.
    entity->SetMoveState(kNavMoveWalking);
    EXPECT_TRUE(WalkUntilNear(*entity, target, 1.0f, 400));
}

TEST_F(NavCrowdTest, OtherAgentsWalkThroughAnExcludedAgent)
{
    // A walker crosses the spot where another agent stands. While the other
    // is in the crowd the two keep apart; excluded, it is not there for the
    // walker, which goes straight through it.
    struct SRun {
        bool excluded;
        float closest;
    };
    SRun runs[] = {{false, 0.0f}, {true, 0.0f}};
    for (SRun& run : runs) {
        SCOPED_TRACE(run.excluded);
        // Both agents are added anew in each run and released at its end, so the second run begins
        // with the same slots and places as the first. The walker's line along z = 26 from x = 10
        // to 70 goes right over x = 40.
        CNavMoveEntity* standing = mover->AddEntity(0, CMatVector3(40.0f, 0.0f, 26.0f));
        CNavMoveEntity* walker = mover->AddEntity(0, CMatVector3(10.0f, 0.0f, 26.0f));
        ASSERT_NE(standing, nullptr);
        ASSERT_NE(walker, nullptr);
        if (run.excluded)
            standing->SetMoveState(kNavMoveExcluded);
        const CMatVector3 spot = PositionOf(*standing);
        CMatVector3 target(70.0f, 0.0f, 26.0f);
        ASSERT_TRUE(walker->RequestMove(target));
        // Larger than any distance in the level, so the first step replaces it.
        run.closest = 1e9f;
        for (int i = 0; i < 300; ++i) {
            mover->Update(0.1f, 0.0f);
            // Measured to where the standing agent is now rather than to its first spot, since it
            // may give way while it is part of the crowd.
            run.closest = std::min(run.closest, Distance2D(PositionOf(*walker), PositionOf(*standing)));
        }
        EXPECT_LT(Distance2D(PositionOf(*walker), target), 1.5f);
        if (run.excluded) {
            EXPECT_EQ(Distance2D(PositionOf(*standing), spot), 0.0f);
        }
        standing->Release();
        walker->Release();
    }
    // Two radii apart at least round a walking agent; straight through an excluded one.
    EXPECT_GT(runs[0].closest, 4.0f) << runs[0].closest;
    // The distance is sampled once a step, so even a walker that goes straight through rarely
    // shows exactly 0. At a speed of 3.5 it covers 0.35 a step, and the nearest sample can be
    // about 0.18 off.
    EXPECT_LT(runs[1].closest, 0.5f);
}

TEST_F(NavCrowdTest, AgentHeldAtLadderUntilReleasedThenWalksOn)
{
    CNavMoveEntity* entity = mover->AddEntity(0, CMatVector3(40.0f, 0.0f, 30.0f));
    ASSERT_NE(entity, nullptr);
    CMatVector3 target = navtest::kPlatformTop;
    ASSERT_TRUE(entity->RequestMove(target));
    const CMatVector3 ladderFoot(40.0f, 0.0f, 55.0f);

    uint32_t link = 0;
    // A link of 0 means that the agent is at none. The loop ends at the first step that reports
    // one, so the position read below is the place where the agent was stopped.
    for (int i = 0; i < 400 && link == 0; ++i) {
        mover->Update(0.1f, 0.0f);
        link = entity->GetOffMeshLink();
    }
    ASSERT_NE(link, 0u);
    // The link is a polygon reference of the mesh, not the ladder's own id, so it has to be
    // translated before the two can be compared.
    EXPECT_EQ(mesh->GetOffMeshConnectionId(link), navtest::kLadderId);
    EXPECT_EQ(entity->GetMoveState(), kNavMoveOnLink);
    const CMatVector3 held = PositionOf(*entity);
    EXPECT_LT(Distance2D(held, ladderFoot), 8.0f);
    EXPECT_NEAR(held.y, 0.0f, 1.0f);

    // Held: Detour's crowd does not take the link by itself.
    for (int i = 0; i < 100; ++i)
        mover->Update(0.1f, 0.0f);
    EXPECT_EQ(entity->GetOffMeshLink(), link);
    // Exact, because a held agent must not creep towards the ladder while it waits, however long
    // the climb takes to begin.
    EXPECT_EQ(Distance2D(PositionOf(*entity), held), 0.0f);

    // The climb: entering clears the velocities, the climb carries the agent
    // to the top, leaving hands it back to the crowd.
    entity->SetOffMeshTraversal(link, true);
    CMatVector3 velocity;
    entity->GetDesiredVelocity(velocity);
    EXPECT_EQ(velocity.Length(), 0.0f);
    // Stands in for the climb: one jump to (40, 20, 66), the upper end of the ladder. It comes
    // between entering and leaving so that the agent is already on the platform when the crowd
    // takes it back.
    ASSERT_TRUE(entity->SetPosition(CMatVector3(40.0f, 20.0f, 66.0f)));
    entity->SetOffMeshTraversal(link, false);
    EXPECT_EQ(entity->GetMoveState(), kNavMoveWalking);
    EXPECT_EQ(entity->GetOffMeshLink(), 0u);
    EXPECT_NEAR(PositionOf(*entity).y, 20.0f, 1.0f);

    // The target outlives the climb, so the agent walks on without a second RequestMove.
    // WalkUntilNear ignores height, which is why y is checked after it.
    ASSERT_TRUE(WalkUntilNear(*entity, target, 1.5f, 400));
    EXPECT_NEAR(PositionOf(*entity).y, 20.0f, 1.0f);
}

TEST_F(NavCrowdTest, LeavingWithAnotherLinkPutsAgentOnNearestPolygon)
{
    CNavMoveEntity* entity = mover->AddEntity(0, CMatVector3(40.0f, 0.0f, 30.0f));
    ASSERT_NE(entity, nullptr);
    CMatVector3 target = navtest::kPlatformTop;
    ASSERT_TRUE(entity->RequestMove(target));
    uint32_t link = 0;
    for (int i = 0; i < 400 && link == 0; ++i) {
        mover->Update(0.1f, 0.0f);
        link = entity->GetOffMeshLink();
    }
    ASSERT_NE(link, 0u);
    const CMatVector3 held = PositionOf(*entity);
    // Any value other than the held link will do. The agent has not been carried anywhere, so it
    // must go back to walking from where it stands instead of appearing at the far end.
    entity->SetOffMeshTraversal(link + 1, false);
    EXPECT_EQ(entity->GetMoveState(), kNavMoveWalking);
    EXPECT_EQ(entity->GetOffMeshLink(), 0u);
    EXPECT_LT(Distance2D(PositionOf(*entity), held), 0.5f);
    // It asks for its target again and comes back to the ladder.
    link = 0;
    // The link was set back to 0 first; otherwise the loop would be skipped and the check after it
    // would pass on the old value.
    for (int i = 0; i < 200 && link == 0; ++i) {
        mover->Update(0.1f, 0.0f);
        link = entity->GetOffMeshLink();
    }
    EXPECT_NE(link, 0u);
}

TEST_F(NavCrowdTest, PathQueriesUseTheTypePreset)
{
    CNavMoveEntity* walker = mover->AddEntity(0, navtest::kWestOpen);
    ASSERT_NE(walker, nullptr);
    // The largest float stands for "no path", so a caller comparing lengths sees an unreachable
    // point as farther away than any other. It is returned as is, hence the exact comparison.
    EXPECT_EQ(walker->GetPathLengthTo(navtest::kIsland), 3.4028235e38f);
    EXPECT_FALSE(walker->CanReach(navtest::kIsland));
    const float length = walker->GetPathLengthTo(CMatVector3(20.0f, 0.0f, 26.0f));
    EXPECT_NEAR(length, 30.0f, 0.5f);
    EXPECT_TRUE(walker->CanReach(navtest::kEastOpen));

    // Type 1 plans through the closed doorway A (area 2, flags closed); its
    // corridor holds the doorway polygon.
    CNavMoveEntity* type1 = mover->AddEntity(1, navtest::kWestOpen);
    ASSERT_NE(type1, nullptr);
    CMatVector3 target = navtest::kEastOpen;
    ASSERT_TRUE(type1->RequestMove(target));
    // The corridor is looked at after a step, because the request is answered in the crowd's
    // update.
    mover->Update(0.1f, 0.0f);
    const uint32_t door = type1->FindCorridorPoly(2, kNavPolyClosed, 64);
    ASSERT_NE(door, 0u);
    EXPECT_EQ(mesh->GetPolyArea(door), 2);
    // The last argument limits the search: with 0 even the door just found is not reported. The
    // search after it asks for an area that this corridor does not cross. Both answer 0, the
    // reference that stands for no polygon.
    EXPECT_EQ(type1->FindCorridorPoly(2, kNavPolyClosed, 0), 0u);
    EXPECT_EQ(type1->FindCorridorPoly(6, 0, 64), 0u);
}

// Every walker plans through closed doors, which its walk opens on the way,
// and around locked ones: the player's mercenaries (type 0) as the others.
TEST_F(NavCrowdTest, EveryTypePlansThroughClosedDoorsAndAroundLockedOnes)
{
    const navtest::SPatch& locked = navtest::kFlagPatches[2];
    const navtest::SPatch& closed = navtest::kFlagPatches[3];
    // The patches are picked by their place in the table, so their flags are confirmed first. If
    // the table were reordered, the test would stop here instead of checking the wrong ground.
    ASSERT_EQ(locked.flags, 1 | 16);
    ASSERT_EQ(closed.flags, 1 | kNavPolyClosed);
    for (const int type : {0, 1}) {
        SCOPED_TRACE(type);
        CNavMoveEntity* walker = mover->AddEntity(type, navtest::kWestOpen);
        ASSERT_NE(walker, nullptr);
        // Straight through the closed doorway A, not round by B.
        EXPECT_NEAR(walker->GetPathLengthTo(navtest::kEastOpen), 100.0f, 0.5f);
        CMatVector3 target = navtest::kEastOpen;
        ASSERT_TRUE(walker->RequestMove(target));
        mover->Update(0.1f, 0.0f);
        EXPECT_NE(walker->FindCorridorPoly(2, kNavPolyClosed, 64), 0u);
        walker->Release();
        // Across the closed patch straight; round the locked one.
        for (const navtest::SPatch* patch : {&closed, &locked}) {
            // The two points lie 25 apart (60 - 35) with the patch between them. A length of 25
            // therefore means straight across, and more than 27 means that the path bent round it.
            CNavMoveEntity* crosser = mover->AddEntity(type, navtest::PatchCentre(*patch, 35.0f));
            ASSERT_NE(crosser, nullptr);
            const float length = crosser->GetPathLengthTo(navtest::PatchCentre(*patch, 60.0f));
            if (patch == &closed)
                EXPECT_NEAR(length, 25.0f, 0.5f);
            else
                EXPECT_GT(length, 27.0f);
            crosser->Release();
        }
    }
}

TEST_F(NavCrowdTest, ResetBoundaryDropsTheWallsNearTheAgentUntilTheNextStep)
{
    // Beside the wall by doorway A, the agent's boundary holds the wall's edges.
    CNavMoveEntity* entity = mover->AddEntity(0, CMatVector3(92.0f, 0.0f, 40.0f));
    ASSERT_NE(entity, nullptr);
    CMatVector3 target(92.0f, 0.0f, 60.0f);
    ASSERT_TRUE(entity->RequestMove(target));
    mover->Update(0.1f, 0.0f);
    // This is Detour's own agent, not a copy: the same pointer shows the boundary before the
    // reset, after it and after the next step.
    const dtCrowdAgent* agent = mover->GetActiveAgent(entity->GetAgentIndex());
    ASSERT_NE(agent, nullptr);
    const int walls = agent->boundary.getSegmentCount();
    // There must be walls to lose, or the count of 0 after the reset would prove nothing.
    ASSERT_GT(walls, 0);
    EXPECT_LT(agent->boundary.getCenter()[0], 1000.0f);

    entity->ResetBoundary();
    EXPECT_EQ(agent->boundary.getSegmentCount(), 0);
    EXPECT_GT(agent->boundary.getCenter()[0], 1e30f);  // no centre: rebuilt on the next step
    mover->Update(0.1f, 0.0f);
    // The walls come back by themselves in one step, gathered round the agent's present position.
    // The centre is an array of x, y and z, so 0 and 2 are the ground coordinates.
    EXPECT_GT(agent->boundary.getSegmentCount(), 0);
    EXPECT_LT(Distance2D(CMatVector3(agent->boundary.getCenter()[0], 0.0f, agent->boundary.getCenter()[2]),
                         PositionOf(*entity)), 1.0f);
}

TEST_F(NavCrowdTest, ObserversNotifiedInOrder)
{
    // Logs the id for one notification and its negative for the other, so a single list shows both
    // who was called and with which call.
    struct SObserver : CNavMoveEntityObserver {
        std::vector<int>* log;
        int id;
        void OnNavMoveEntityA(CNavMoveEntity&) override { log->push_back(id); }
        void OnNavMoveEntityB(CNavMoveEntity&) override { log->push_back(-id); }
    };
    std::vector<int> log;
    SObserver first;
    first.log = &log;
    first.id = 1;
    // The copy shares the log pointer, so both observers write to one list and their order can be
    // seen.
    SObserver second = first;
    second.id = 2;
    CNavMoveEntity* entity = mover->AddEntity(0, navtest::kWestOpen);
    ASSERT_NE(entity, nullptr);
    entity->AddObserver(&first);
    entity->AddObserver(&second);
    entity->NotifyObserversA();
    entity->NotifyObserversB();
    entity->RemoveObserver(&first);
    entity->NotifyObserversA();
    // Read in order: 1, 2 from the first call in the order of adding, -1, -2 from the other call,
    // then a lone 2 once the first observer has been removed.
    EXPECT_EQ(log, (std::vector<int>{1, 2, -1, -2, 2}));
}

TEST_F(NavCrowdTest, EveryApproachToALadderIsHeld)
{
    // Detour's crowd takes a link by itself within 6.75 units of its end, in
    // the very step that answers a move request: starts that close must be
    // held as well as those that walk up to the link.
    struct SCase {
        const char* name;
        CMatVector3 start;
        CMatVector3 target;
        uint32_t ladder;
    };
    const CMatVector3 below(40.0f, 0.0f, 30.0f);
    // The starts lie on both sides of that 6.75 limit. With the foot at z = 55, a start at z = 46
    // is 9 away and must walk up first, while one at z = 49 is 6 away and already inside it.
    const SCase cases[] = {
        {"from the south", {40.0f, 0.0f, 30.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"from the west", {10.0f, 0.0f, 50.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"from the east", {75.0f, 0.0f, 45.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"from behind the platform", {90.0f, 0.0f, 95.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"9 below the foot", {40.0f, 0.0f, 46.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"6 below the foot", {40.0f, 0.0f, 49.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"4 below the foot", {40.0f, 0.0f, 51.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"2 below the foot", {40.0f, 0.0f, 53.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"at the foot", {40.0f, 0.0f, 55.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"4 beside the foot", {44.0f, 0.0f, 55.0f}, navtest::kPlatformTop, navtest::kLadderId},
        {"8 from the top going down", {40.0f, 20.0f, 74.0f}, below, navtest::kLadderId},
        {"4 from the top going down", {40.0f, 20.0f, 70.0f}, below, navtest::kLadderId},
        {"at the top going down", {40.0f, 20.0f, 66.0f}, below, navtest::kLadderId},
        {"far from an upright ladder", {150.0f, 0.0f, 26.0f}, {130.0f, 20.0f, 90.0f}, navtest::kUprightLadderId},
        {"behind an upright ladder", {180.0f, 0.0f, 75.0f}, {150.0f, 20.0f, 65.0f}, navtest::kUprightLadderId},
        {"5 from an upright ladder", {145.0f, 0.0f, 78.0f}, {130.0f, 20.0f, 90.0f}, navtest::kUprightLadderId},
        {"2 from an upright ladder", {140.0f, 0.0f, 76.0f}, {130.0f, 20.0f, 90.0f}, navtest::kUprightLadderId},
        {"5 from an upright ladder going down", {140.0f, 20.0f, 83.0f}, {150.0f, 0.0f, 26.0f},
         navtest::kUprightLadderId},
    };
    // Each agent is released before the next is added, so no case is disturbed by a neighbour left
    // over from the one before.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CNavMoveEntity* entity = mover->AddEntity(0, c.start);
        ASSERT_NE(entity, nullptr);
        // Taken from the agent, since adding may shift it onto the mesh. The check after it makes
        // sure that it stands on the intended floor, as the platform lies 20 above the ground.
        const float level = PositionOf(*entity).y;
        ASSERT_NEAR(level, c.start.y, 1.0f);
        CMatVector3 target = c.target;
        ASSERT_TRUE(entity->RequestMove(target));
        uint32_t link = 0;
        // A high limit, for the starts that have a long way to walk. It costs the close ones
        // nothing, as the loop ends as soon as a link is reported.
        for (int i = 0; i < 1500 && link == 0; ++i) {
            mover->Update(0.1f, 0.0f);
            // Never up or down without the climb.
            ASSERT_NEAR(PositionOf(*entity).y, level, 1.5f) << "step " << i;
            link = entity->GetOffMeshLink();
        }
        ASSERT_NE(link, 0u);
        EXPECT_EQ(mesh->GetOffMeshConnectionId(link), c.ladder);
        const CMatVector3 held = PositionOf(*entity);
        for (int i = 0; i < 30; ++i)
            mover->Update(0.1f, 0.0f);
        EXPECT_EQ(Distance2D(PositionOf(*entity), held), 0.0f);
        EXPECT_NEAR(PositionOf(*entity).y, level, 1.5f);
        EXPECT_EQ(entity->GetMoveState(), kNavMoveOnLink);
        entity->Release();
    }
}

TEST_F(NavCrowdTest, ARequestAtTheLinkIsHeldAndTheClimbThenRuns)
{
    // Standing at the foot, the request must not cross in the step that answers it.
    CNavMoveEntity* entity = mover->AddEntity(0, CMatVector3(40.0f, 0.0f, 55.0f));
    ASSERT_NE(entity, nullptr);
    CMatVector3 target = navtest::kPlatformTop;
    ASSERT_TRUE(entity->RequestMove(target));
    uint32_t link = 0;
    // Five steps are enough for an agent that already stands at the link. The height is checked
    // inside the loop, so a crossing in the very first step is caught before the link is looked
    // at.
    for (int i = 0; i < 5 && link == 0; ++i) {
        mover->Update(0.1f, 0.0f);
        ASSERT_NEAR(PositionOf(*entity).y, 0.0f, 1.0f);
        link = entity->GetOffMeshLink();
    }
    ASSERT_NE(link, 0u);
    EXPECT_EQ(mesh->GetOffMeshConnectionId(link), navtest::kLadderId);
    EXPECT_NEAR(PositionOf(*entity).y, 0.0f, 1.0f);

    entity->SetOffMeshTraversal(link, true);
    ASSERT_TRUE(entity->SetPosition(CMatVector3(40.0f, 20.0f, 66.0f)));
    entity->SetOffMeshTraversal(link, false);
    EXPECT_EQ(entity->GetMoveState(), kNavMoveWalking);
    ASSERT_TRUE(WalkUntilNear(*entity, target, 1.5f, 400));
    EXPECT_NEAR(PositionOf(*entity).y, 20.0f, 1.0f);
}

TEST_F(NavCrowdTest, AnAgentWithoutSpeedIsHeldAtALinkAndStaysWhereItIs)
{
    // Detour's crossing lasts distance over speed: with no speed it never
    // ends, and across an upright ladder it turns the position into NaN.
    CNavMoveEntity* entity = mover->AddEntity(0, CMatVector3(140.0f, 0.0f, 76.0f));
    ASSERT_NE(entity, nullptr);
    // Set before the request, so that the step which answers it already sees an agent without
    // speed.
    entity->SetMaxSpeed(0.0f);
    CMatVector3 target(130.0f, 20.0f, 90.0f);
    ASSERT_TRUE(entity->RequestMove(target));
    const CMatVector3 start = PositionOf(*entity);
    for (int i = 0; i < 20; ++i) {
        mover->Update(0.1f, 0.0f);
        const CMatVector3 at = PositionOf(*entity);
        // Tested ahead of the distance so that a NaN is reported as such: any comparison with NaN
        // is false, and the next check would fail without saying why.
        ASSERT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z)) << i;
        ASSERT_LT(at.Distance(start), 1e-4f) << i;
    }
    // Holding the agent must not leave another maximum speed behind. It is also held at the ladder
    // although it never walked there, because its start is already close to the foot.
    EXPECT_EQ(entity->GetMaxSpeed(), 0.0f);
    EXPECT_EQ(mesh->GetOffMeshConnectionId(entity->GetOffMeshLink()), navtest::kUprightLadderId);
}

TEST_F(NavCrowdTest, AnAgentAtRestIsNotPushedAwayByItsNeighbour)
{
    // Two agents 7 apart: clear of each other's radius, well within the
    // range at which the crowd keeps walkers apart. Standing on a target at
    // their own point, the crowd pushes them apart; at rest they stay.
    const CMatVector3 west(60.0f, 0.0f, 30.0f);
    const CMatVector3 east(67.0f, 0.0f, 30.0f);
    // The first round proves that the crowd does push two agents at this distance. Without it, the
    // zero in the second round could simply mean that they were too far apart.
    for (const bool rest : {false, true}) {
        SCOPED_TRACE(rest ? "at rest" : "standing on its own point");
        CNavMoveEntity* a = mover->AddEntity(0, west);
        CNavMoveEntity* b = mover->AddEntity(0, east);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        if (rest) {
            a->Rest();
            b->Rest();
        }
        EXPECT_EQ(a->IsAtRest(), rest);
        const CMatVector3 startA = PositionOf(*a);
        const CMatVector3 startB = PositionOf(*b);
        for (int i = 0; i < 50; ++i)
            mover->Update(0.1f, 0.0f);
        // Adds up both displacements, so it does not matter which of the two gives way, and the
        // sum is 0 only if neither moved.
        const float moved = Distance2D(PositionOf(*a), startA) + Distance2D(PositionOf(*b), startB);
        if (rest) {
            EXPECT_EQ(moved, 0.0f);
            EXPECT_TRUE(a->IsAtRest());
            EXPECT_TRUE(b->IsAtRest());
        } else {
            EXPECT_GT(moved, 0.1f);
        }
        a->Release();
        b->Release();
    }
}

TEST_F(NavCrowdTest, AnAgentAtRestHasNoTargetAndWalksOnWhenAsked)
{
    CNavMoveEntity* entity = mover->AddEntity(0, navtest::kWestOpen);
    ASSERT_NE(entity, nullptr);
    CMatVector3 target(20.0f, 0.0f, 26.0f);
    ASSERT_TRUE(entity->RequestMove(target));
    EXPECT_FALSE(entity->IsAtRest());
    for (int i = 0; i < 10; ++i)
        mover->Update(0.1f, 0.0f);
    const CMatVector3 stopped = PositionOf(*entity);
    entity->Rest();
    EXPECT_TRUE(entity->IsAtRest());
    // Filled with ones beforehand, so a zero afterwards shows that the call wrote the value. The
    // velocity below is prepared in the same way.
    CMatVector3 moveTarget(1.0f, 1.0f, 1.0f);
    entity->GetMoveTarget(moveTarget);
    EXPECT_EQ(moveTarget.Length(), 0.0f);
    CMatVector3 velocity(1.0f, 1.0f, 1.0f);
    entity->GetVelocity(velocity);
    EXPECT_EQ(velocity.Length(), 0.0f);
    // The agent was stopped on its way, yet nothing remains, because resting drops the target
    // instead of keeping it for later.
    EXPECT_EQ(entity->GetRemainingDistance(), 0.0f);
    // Stopping a body at rest leaves it so.
    entity->Stop();
    EXPECT_TRUE(entity->IsAtRest());
    for (int i = 0; i < 10; ++i)
        mover->Update(0.1f, 0.0f);
    EXPECT_EQ(Distance2D(PositionOf(*entity), stopped), 0.0f);

    // The target has to be asked for again after a rest, unlike after an exclusion, where the old
    // one is kept.
    ASSERT_TRUE(entity->RequestMove(target));
    EXPECT_FALSE(entity->IsAtRest());
    EXPECT_TRUE(WalkUntilNear(*entity, target, 1.0f, 400));
}

TEST_F(NavCrowdTest, AnAgentThatCameToRestWalksOnAsOneAddedWhereItStands)
{
    // The same walk from the same point, once by an agent that got there
    // walking and once by one added there, in a crowd of its own: the rest
    // leaves nothing of the way behind.
    CNavMoveEntity* walker = mover->AddEntity(0, CMatVector3(10.0f, 0.0f, 10.0f));
    ASSERT_NE(walker, nullptr);
    CMatVector3 first(70.0f, 0.0f, 60.0f);
    ASSERT_TRUE(walker->RequestMove(first));
    for (int i = 0; i < 17; ++i)
        mover->Update(0.1f, 0.0f);
    walker->Stop();
    for (int i = 0; i < 3; ++i)
        mover->Update(0.1f, 0.0f);
    walker->Rest();

    // A second crowd on the same mesh: in one crowd the two agents would stand on the same point
    // and push each other.
    auto other = std::make_unique<CNavMoveEntitiesQuillo>(*mesh);
    CNavMoveEntity* placed = other->AddEntity(0, PositionOf(*walker));
    ASSERT_NE(placed, nullptr);
    placed->Rest();
    // Adding an agent may move its position onto the mesh. The comparison is worthless unless both
    // start from exactly the same point.
    ASSERT_EQ(Distance2D(PositionOf(*placed), PositionOf(*walker)), 0.0f);

    for (CNavMoveEntity* entity : {walker, placed}) {
        // Declared inside the loop because RequestMove rewrites its argument; each agent gets the
        // same untouched goal.
        CMatVector3 goal(150.0f, 0.0f, 76.0f);  // through doorway B
        ASSERT_TRUE(entity->RequestMove(goal));
    }
    for (int i = 0; i < 300; ++i) {
        mover->Update(0.1f, 0.0f);
        other->Update(0.1f, 0.0f);
        // Exact at every step, not just at the end: any leftover of the first walk would show as a
        // small difference at the step where it first matters.
        ASSERT_EQ(Distance2D(PositionOf(*walker), PositionOf(*placed)), 0.0f) << "step " << i;
    }
    // TearDown goes through the fixture's mover alone, so the agent of the second crowd has to be
    // released here.
    placed->Release();
}
