// Tactical squads, selection lists and formations on a mesh with a wall
// block and a raised platform nobody can climb to.
#include "../../tactical/ControlTestSupport.h"

#include "logic/ai/control/PlayerGroupMoveManager.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/WorldCharacter.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Logic::Kv;
using ControlTest::CTestControl;
using ControlTest::kFloor;
using TacticalTest::CTacticalLevel;

namespace {

// The level floor with a block from x 30 to 50 (z -60 to 60) rising 30
// above it: its sides are walls, its top an island out of reach.
const std::vector<uint8_t>& WallTile()
{
    // Built on first use and then shared by every test of the program, since the mesh build needs
    // to run just once.
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        builder.AddFloor(-100.0f, -100.0f, 100.0f, 100.0f, kFloor);
        // The box begins 1 below the floor, so it cuts through it and leaves no walkable ground
        // underneath.
        builder.AddBox(CMatVector3(30.0f, kFloor - 1.0f, -60.0f), CMatVector3(50.0f, kFloor + 30.0f, 60.0f));
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

class PlayerSquadTest : public ::testing::Test {
protected:
    PlayerSquadTest()
        : wallMesh(TacticalTest::LoadTile(WallTile())), squads(std::make_unique<CPlayerGroupMoveManager>())
    {
        // The squads work on the mesh with the block, while the characters themselves are placed
        // in the ordinary level. Only a plain pointer is stored, so wallMesh is declared before
        // squads and outlives them.
        squads.SetNavMesh(wallMesh.get());
    }

    // The squad id is merely stamped on the control. Membership comes from the Assign calls or
    // from a direct push into a squad.
    CTestControl& Add(float x, float z, int32_t squadId = -1)
    {
        CPlayer& player = ControlTest::AddWalker(level, "m" + std::to_string(controls.size()), 0,
                                                 CTacticalLevel::Floor(x, z));
        controls.push_back(std::make_unique<CTestControl>(player, *level.combat, 0));
        controls.back()->SetSquadId(squadId);
        return *controls.back();
    }

    // Keeps the order of adding, which the formation tests rely on to match destinations with
    // characters. With from = 6 the first six controls are left out.
    PlayerControlList List(size_t from = 0) const
    {
        PlayerControlList list;
        for (size_t i = from; i < controls.size(); ++i)
            list.push_back(controls[i].get());
        return list;
    }

    // Adds the flag to those already set; the character stays in the level and in any list that
    // holds it.
    static void Kill(CPlayerControl& control, uint32_t flag)
    {
        CWorldCharacter& character = control.GetPlayer().GetCharacter();
        character.SetFlags(character.GetFlags() | flag);
    }

    CTacticalLevel level;
    std::unique_ptr<CNavMeshRECAST> wallMesh;
    CPlayerSquadManager squads;
    // Declared last and so destroyed first. Squads and lists hold plain pointers into it.
    std::vector<std::unique_ptr<CTestControl>> controls;
};

}  // namespace

TEST_F(PlayerSquadTest, SavedSquadsTakeSixAndTheSeventhStaysOutWithItsId)
{
    for (int i = 0; i < 7; ++i)
        Add(float(i), 0.0f, 4);
    Add(0.0f, 9.0f, 1);
    Add(0.0f, 12.0f, -1);
    squads.AssignSavedSquads(List());
    ASSERT_EQ(squads.GetSquadCount(), 2u);
    EXPECT_EQ(squads.FindSquad(4)->members.size(), 6u);
    EXPECT_FALSE(squads.FindSquad(4)->ContainsControl(controls[6].get()));
    // The seventh keeps the id 4 without being a member, so an id on a control does not prove
    // membership; FindSquadOfPlayer does.
    EXPECT_EQ(controls[6]->GetSquadId(), 4);
    EXPECT_EQ(squads.FindSquadOfPlayer(controls[6]->GetPlayer()), nullptr);
    EXPECT_EQ(squads.FindSquadOfPlayer(controls[7]->GetPlayer()), squads.FindSquad(1));
    // Controls with -1 are left alone here and wait for AssignNewSquads.
    EXPECT_EQ(controls[8]->GetSquadId(), -1);
    // Id order.
    EXPECT_EQ(squads.GetSquadByIndex(0)->id, 1);
    EXPECT_EQ(squads.IndexOfSquad(squads.FindSquad(4)), 1);
    // An index past the last squad, or past the last member as below, gives null.
    EXPECT_EQ(squads.GetSquadByIndex(2), nullptr);
    EXPECT_EQ(squads.FindSquad(4)->GetMember(6), nullptr);
    EXPECT_EQ(squads.FindSquad(4)->GetMemberAt(0), controls[0].get());
}

TEST_F(PlayerSquadTest, NewSquadsStartAfterTheHighestAndOverflowIntoTheNext)
{
    // Squad 0 stays empty on purpose, to show that a gap is not used.
    squads.GetOrCreateSquad(0);
    CPlayerSquad* full = squads.GetOrCreateSquad(1);
    for (int i = 0; i < 6; ++i)
        full->members.push_back(&Add(float(i), 0.0f, 1));
    for (int i = 0; i < 8; ++i)
        Add(float(i), 20.0f);
    // The highest squad is 1, so the eight newcomers begin at 2: six fill it and two go on to 3.
    // Control 12 is the seventh of them.
    squads.AssignNewSquads(List(6));
    EXPECT_EQ(squads.FindSquad(2)->members.size(), 6u);
    EXPECT_EQ(squads.FindSquad(3)->members.size(), 2u);
    EXPECT_EQ(controls[12]->GetSquadId(), 3);
    EXPECT_EQ(squads.FindSquad(0)->members.size(), 0u);
}

TEST_F(PlayerSquadTest, SelectionListsHoldSixLivingControlsOnce)
{
    PlayerControlList selection;
    for (int i = 0; i < 8; ++i)
        Add(float(i), 0.0f);
    // Control 7 is dead and is refused even by an empty list.
    Kill(*controls[7], CWorldCharacter::FLAG_DEAD);
    AddControlToList(controls[7].get(), false, selection);
    EXPECT_TRUE(selection.empty());
    // Control 3 is put in front, the others at the end, giving 3, 0, 1, 2, 4, 5. The list is then
    // full and control 6 is refused.
    for (int i = 0; i < 7; ++i)
        AddControlToList(controls[size_t(i)].get(), i == 3, selection);
    ASSERT_EQ(selection.size(), 6u);
    EXPECT_EQ(selection.front(), controls[3].get());
    AddControlToList(controls[0].get(), false, selection);
    EXPECT_EQ(selection.size(), 6u);

    // A toggle removes a control that is in the list and adds one that is not: 0 goes out, which
    // makes room for 6 at the end.
    ToggleControlInList(controls[0].get(), selection);
    EXPECT_FALSE(ControlListContainsPlayer(selection, controls[0]->GetPlayer()));
    ToggleControlInList(controls[6].get(), selection);
    EXPECT_TRUE(ControlListContainsCharacterId(selection, controls[6]->GetCharacterId()));
    EXPECT_EQ(GetFirstControl(selection), controls[3].get());
    EXPECT_EQ(GetFirstControl(PlayerControlList()), nullptr);

    // A dying character stays in the list until the unavailable are dropped.
    Kill(*controls[3], CWorldCharacter::FLAG_DYING);
    // Control 3 still leads the list, so the first available one is the next, control 1.
    EXPECT_EQ(FindFirstAvailableControl(selection), controls[1].get());
    PlayerControlList available;
    CollectAvailableControls(selection, available);
    EXPECT_EQ(available.size(), 5u);
    RemoveUnavailableControls(selection);
    // Pruning in place must give the same controls in the same order as collecting into a new
    // list.
    EXPECT_EQ(selection, available);
    // Bypasses AddControlToList to force a duplicate; the removal has to take out both entries.
    selection.push_back(controls[1].get());
    RemoveControlFromList(controls[1].get(), selection);
    EXPECT_FALSE(ControlListContainsPlayer(selection, controls[1]->GetPlayer()));

    // The squads' second lists are pruned the same way on every update.
    CPlayerSquad* squad = squads.GetOrCreateSquad(0);
    squad->secondList = {controls[2].get(), controls[3].get()};
    squads.Update();
    EXPECT_EQ(squad->secondList, PlayerControlList({controls[2].get()}));
}

TEST_F(PlayerSquadTest, TwoInTheOpenStandOnOppositeDiagonalsAtTheWallDistanceLimit)
{
    Add(-20.0f, 0.0f);
    Add(-25.0f, 5.0f);
    std::vector<CMatVector3> destinations;
    // The nearest edge of the floor is almost 60 away, so the limit of 15 sets the distance and
    // not the room.
    ASSERT_TRUE(squads.ComputeFormation(List(), CTacticalLevel::Floor(-40.0f, 0.0f), destinations, false));
    ASSERT_EQ(destinations.size(), 2u);
    // One leg of a diagonal of length 15, about 10.6. The destinations are near (-29.4, 10.6) and
    // (-50.6, -10.6), and the character further east gets the eastern one.
    const float d = 15.0f / std::sqrt(2.0f);
    EXPECT_NEAR(destinations[0].x, -40.0f + d, 0.05f);
    EXPECT_NEAR(destinations[0].z, d, 0.05f);
    EXPECT_NEAR(destinations[1].x, -40.0f - d, 0.05f);
    EXPECT_NEAR(destinations[1].z, -d, 0.05f);
}

TEST_F(PlayerSquadTest, ThreeStandInATriangleScaledToTheRoomAroundThePoint)
{
    // Three offsets that differ in x, z and length: one ahead on z, two
    // behind on the diagonals.
    Add(-20.0f, 0.0f);
    Add(-25.0f, 5.0f);
    Add(-20.0f, 10.0f);
    const float d = 15.0f / std::sqrt(2.0f);
    std::vector<CMatVector3> destinations;
    ASSERT_TRUE(squads.ComputeFormation(List(), CTacticalLevel::Floor(-40.0f, 0.0f), destinations, false));
    ASSERT_EQ(destinations.size(), 3u);
    EXPECT_NEAR(destinations[0].x, -40.0f, 0.05f);
    EXPECT_NEAR(destinations[0].z, 15.0f, 0.05f);
    EXPECT_NEAR(destinations[1].x, -40.0f + d, 0.05f);
    EXPECT_NEAR(destinations[1].z, -d, 0.05f);
    EXPECT_NEAR(destinations[2].x, -40.0f - d, 0.05f);
    EXPECT_NEAR(destinations[2].z, -d, 0.05f);

    // Nearer the block the wall distance (10 to the walkable edge at x 27),
    // not the offsets' length, sets how far out they stand.
    const CMatVector3 nearWall = CTacticalLevel::Floor(17.0f, 0.0f);
    // The same vector is used again: it must be refilled and not appended to, or the size would be
    // 6.
    ASSERT_TRUE(squads.ComputeFormation(List(), nearWall, destinations, false));
    ASSERT_EQ(destinations.size(), 3u);
    // The leader stands straight ahead on z, so its offset is the room that was found, about 27 -
    // 17 = 10. The two behind it then lie about 7.07 away on each axis.
    const float room = destinations[0].z - nearWall.z;
    EXPECT_NEAR(room, 10.0f, 0.3f);
    EXPECT_NEAR(destinations[0].x, nearWall.x, 0.05f);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_NEAR(std::fabs(destinations[i].x - nearWall.x), room / std::sqrt(2.0f), 0.05f) << i;
        EXPECT_NEAR(destinations[i].z - nearWall.z, -room / std::sqrt(2.0f), 0.05f) << i;
    }
    // The second character keeps the eastern place, as in the open.
    EXPECT_GT(destinations[1].x, destinations[2].x);
}

TEST_F(PlayerSquadTest, ClickOntoAWallLinesTheCharactersUpAlongIt)
{
    for (int i = 0; i < 3; ++i)
        Add(0.0f, 5.0f * float(i));
    std::vector<CMatVector3> destinations;
    // Inside the block, 3 from the walkable edge (which keeps the agent
    // radius from the wall at x 30).
    ASSERT_TRUE(squads.ComputeFormation(List(), CTacticalLevel::Floor(30.0f, 0.0f), destinations, false));
    ASSERT_EQ(destinations.size(), 3u);
    for (const CMatVector3& point : destinations)
        EXPECT_NEAR(point.x, 26.5f, 0.3f);
    EXPECT_NEAR(destinations[0].z, 0.0f, 0.3f);
    EXPECT_NEAR(std::fabs(destinations[1].z - destinations[0].z), 8.5f, 0.3f);
    // The first stands at the clicked z, the other two 8.5 to either side of it, so their z values
    // cancel out.
    EXPECT_NEAR(destinations[1].z + destinations[2].z, 0.0f, 0.3f);
}

TEST_F(PlayerSquadTest, NoRoomForTheOpenFormationFallsBackToTheGrid)
{
    Add(0.0f, 0.0f);
    Add(0.0f, 5.0f);
    // Starts with a stale entry, which must be gone afterwards for the size to be 2.
    std::vector<CMatVector3> destinations{CMatVector3()};
    // 3 from the edge: the diagonal offsets (4.8 long) do not fit; the grid
    // point inside the block does not snap.
    ASSERT_TRUE(squads.ComputeFormation(List(), CTacticalLevel::Floor(24.0f, 0.0f), destinations, false));
    ASSERT_EQ(destinations.size(), 2u);
    EXPECT_NEAR(destinations[0].x, 24.0f, 0.3f);
    // The grid step is 8.5. The point at 24 + 8.5 = 32.5 lies in the block and is dropped, which
    // leaves the one at 24 - 8.5 = 15.5.
    EXPECT_NEAR(destinations[1].x, 15.5f, 0.3f);
    EXPECT_NEAR(destinations[1].z, 0.0f, 0.3f);
}

TEST_F(PlayerSquadTest, UnreachablePointStartsNoGroupMove)
{
    CTestControl& a = Add(0.0f, 0.0f);
    CTestControl& b = Add(0.0f, 5.0f);
    std::vector<CMatVector3> destinations;
    // The middle of the block's top: it is on the mesh, but no path leads there from the floor.
    const CMatVector3 onTop(40.0f, kFloor + 30.0f, 0.0f);
    EXPECT_FALSE(squads.ComputeFormation(List(), onTop, destinations, false));
    EXPECT_FALSE(squads.StartGroupMove(List(), onTop, false));
    // A refused move must leave the controls untouched, with neither a move id nor queued
    // commands.
    EXPECT_EQ(a.GetGroupMoveId(), -1);
    EXPECT_TRUE(a.GetQueue().empty());
    // Off every mesh: no formation either.
    EXPECT_FALSE(squads.StartGroupMove(List(), CMatVector3(400.0f, kFloor, 0.0f), false));
    // An empty selection has no formation, even for a point that can be reached.
    EXPECT_FALSE(squads.ComputeFormation(PlayerControlList(), CTacticalLevel::Floor(0.0f, 0.0f), destinations, false));

    // A reachable point starts one move for the available controls only.
    Kill(b, CWorldCharacter::FLAG_DEAD);
    ASSERT_TRUE(squads.StartGroupMove(List(), CTacticalLevel::Floor(-30.0f, 0.0f), false));
    // Move ids start at 0, and the failed attempts above did not use one up.
    EXPECT_EQ(a.GetGroupMoveId(), 0);
    EXPECT_EQ(b.GetGroupMoveId(), -1);
    squads.LeaveGroupMove(a);
    EXPECT_EQ(a.GetGroupMoveId(), -1);
}
