// Group moves: sharing the targets out, the first orders with their start
// delays, members that die or leave, the end of a move, and the manager that
// numbers and drops them.
#include "../../tactical/ControlTestSupport.h"

#include "logic/ai/control/PlayerGroupMoveManager.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerGroupMove.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Logic::Kv;
using ControlTest::CTestControl;
using ControlTest::QueuedKinds;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

class GroupMoveTest : public ::testing::Test {
protected:
    CTestControl& Add(float x, float z)
    {
        CPlayer& player = ControlTest::AddWalker(level, "m" + std::to_string(controls.size()), 0,
                                                 CTacticalLevel::Floor(x, z));
        controls.push_back(std::make_unique<CTestControl>(player, *level.combat, 0));
        return *controls.back();
    }

    PlayerControlList List() const
    {
        PlayerControlList list;
        for (const auto& control : controls)
            list.push_back(control.get());
        return list;
    }

    // Every member busy with a long wait, as after its first orders started.
    void StartWaits()
    {
        for (auto& control : controls)
            control->CreateAction(CPlayerCommand::ConstructWait(10.0f));
    }

    // Members carry the move's id, as the manager gives it to them.
    void Join(int32_t id)
    {
        for (auto& control : controls)
            control->SetGroupMoveId(id);
    }

    static const CMatVector3& WalkTarget(const CPlayerControl& control)
    {
        return control.GetQueue().back().points[0];
    }

    CTacticalLevel level;
    std::vector<std::unique_ptr<CTestControl>> controls;
};

}  // namespace

TEST_F(GroupMoveTest, CharactersOnEachOthersTargetsSwapAndSetOffAfterAShortWait)
{
    const CMatVector3 p = CTacticalLevel::Floor(0.0f, 0.0f);
    const CMatVector3 q = CTacticalLevel::Floor(30.0f, 10.0f);
    CTestControl& a = Add(p.x, p.z);
    CTestControl& b = Add(q.x, q.z);
    CPlayerGroupMove move(4, List(), {q, p});
    Join(4);
    EXPECT_TRUE(move.Update());
    EXPECT_FALSE(move.IsFirst());
    ASSERT_EQ(move.GetTargets().size(), 2u);
    EXPECT_EQ(move.GetTargets()[0].x, p.x);
    for (CTestControl* control : {&a, &b}) {
        ASSERT_EQ(QueuedKinds(*control), std::vector<int32_t>({Kind::Wait, Kind::Goto}));
        const float wait = control->GetQueue().front().value;
        EXPECT_GE(wait, 0.0f);
        EXPECT_LE(wait, 0.495f);
        EXPECT_NEAR(std::fmod(wait + 1e-4f, 0.005f), 1e-4f, 2e-4f);
        EXPECT_EQ(control->GetQueue().back().value, 1.5f);
        EXPECT_EQ(control->GetGroupMoveId(), 4);
        EXPECT_FALSE(control->IsQueueMode());
    }
    // Each stays where it stands.
    EXPECT_EQ(WalkTarget(a).x, p.x);
    EXPECT_EQ(WalkTarget(b).x, q.x);
}

TEST_F(GroupMoveTest, EqualCostsKeepTheOrderAndGiveNoNewOrders)
{
    // Both targets as far from both members: every sharing costs the same.
    CTestControl& a = Add(0.0f, -10.0f);
    CTestControl& b = Add(0.0f, 10.0f);
    const CMatVector3 left = CTacticalLevel::Floor(-20.0f, 0.0f);
    const CMatVector3 right = CTacticalLevel::Floor(20.0f, 0.0f);
    CPlayerGroupMove move(0, List(), {right, left});
    Join(0);
    EXPECT_FALSE(move.Assign());
    EXPECT_EQ(move.GetTargets()[0].x, right.x);

    ASSERT_TRUE(move.Update());
    EXPECT_EQ(WalkTarget(a).x, right.x);
    StartWaits();
    const int32_t counter = a.GetCommandCounter();
    EXPECT_TRUE(move.Update());
    EXPECT_EQ(a.GetCommandCounter(), counter);
    EXPECT_EQ(QueuedKinds(b), std::vector<int32_t>({Kind::Wait, Kind::Goto}));
}

TEST_F(GroupMoveTest, LongestWalkIsShortenedFirstThenTheNextLongest)
{
    // In the given sharing c walks 57 while the others walk 10; the best
    // sharing sends a the far way (40), so that nobody walks farther, though
    // the total grows.
    Add(0.0f, 0.0f);
    Add(20.0f, 0.0f);
    Add(40.0f, 0.0f);
    const CMatVector3 t0 = CTacticalLevel::Floor(0.0f, 10.0f);
    const CMatVector3 t1 = CTacticalLevel::Floor(20.0f, 10.0f);
    const CMatVector3 t2 = CTacticalLevel::Floor(0.0f, 40.0f);
    CPlayerGroupMove move(0, List(), {t0, t1, t2});
    EXPECT_TRUE(move.Assign());
    const std::vector<CMatVector3>& shared = move.GetTargets();
    float longest = 0.0f;
    for (size_t j = 0; j < 3; ++j)
        longest = std::max(longest, controls[j]->GetPlayer().GetGroundPosition().Distance(shared[j]));
    EXPECT_NEAR(longest, 40.0f, 1e-3f);
    EXPECT_EQ(shared[0].z, 40.0f);
    EXPECT_EQ(shared[1].x, 0.0f);
    EXPECT_EQ(shared[2].x, 20.0f);
}

TEST_F(GroupMoveTest, EqualLongestWalksAreDecidedByTheNextLongest)
{
    // c walks 30 to t0 in both sharings that keep the longest walk short;
    // of those, the earlier one (a to t1, b to t2) has the shorter total and
    // the shortest single walk, but its second longest walk (9.49) loses to
    // the later one's (9.22).
    Add(0.0f, 0.0f);
    Add(5.0f, 0.0f);
    Add(60.0f, 0.0f);
    const CMatVector3 t0 = CTacticalLevel::Floor(30.0f, 0.0f);
    const CMatVector3 t1 = CTacticalLevel::Floor(1.0f, 0.0f);
    const CMatVector3 t2 = CTacticalLevel::Floor(2.0f, 9.0f);
    CPlayerGroupMove move(0, List(), {t0, t1, t2});
    EXPECT_TRUE(move.Assign());
    const std::vector<CMatVector3>& shared = move.GetTargets();
    EXPECT_EQ(shared[0].z, t2.z);
    EXPECT_EQ(shared[1].x, t1.x);
    EXPECT_EQ(shared[2].x, t0.x);
    // Now the sharing is the best one: nothing changes.
    EXPECT_FALSE(move.Assign());
}

TEST_F(GroupMoveTest, DeadMemberLeavesAndABetterSharingGivesFreshWalksWithoutWaits)
{
    CTestControl& a = Add(0.0f, 0.0f);
    CTestControl& b = Add(20.0f, 0.0f);
    CTestControl& c = Add(40.0f, 0.0f);
    const CMatVector3 ta = CTacticalLevel::Floor(0.0f, 5.0f);
    const CMatVector3 tb = CTacticalLevel::Floor(20.0f, 5.0f);
    const CMatVector3 tc = CTacticalLevel::Floor(40.0f, 5.0f);
    CPlayerGroupMove move(7, List(), {ta, tb, tc});
    Join(7);
    ASSERT_TRUE(move.Update());
    StartWaits();

    CWorldCharacter& dead = c.GetPlayer().GetCharacter();
    dead.SetFlags(dead.GetFlags() | CWorldCharacter::FLAG_DYING);
    // a and b have crossed over on their way.
    a.GetPlayer().SetGroundPosition(CTacticalLevel::Floor(20.0f, 3.0f));
    b.GetPlayer().SetGroundPosition(CTacticalLevel::Floor(0.0f, 3.0f));
    ASSERT_TRUE(move.Update());
    EXPECT_EQ(move.GetMembers().size(), 2u);
    EXPECT_EQ(c.GetGroupMoveId(), -1);
    ASSERT_EQ(move.GetTargets().size(), 2u);
    EXPECT_EQ(QueuedKinds(a), std::vector<int32_t>({Kind::Goto}));
    EXPECT_EQ(QueuedKinds(b), std::vector<int32_t>({Kind::Goto}));
    EXPECT_EQ(WalkTarget(a).x, tb.x);
    EXPECT_EQ(WalkTarget(b).x, ta.x);
    // The dead member's target went with it.
    for (const CMatVector3& target : move.GetTargets())
        EXPECT_NE(target.x, tc.x);
}

TEST_F(GroupMoveTest, MoveEndsWhenNoMemberIsBusyAndFreesItsMembers)
{
    CTestControl& a = Add(0.0f, 0.0f);
    CTestControl& b = Add(20.0f, 0.0f);
    auto move = std::make_unique<CPlayerGroupMove>(2, List(),
                                                   std::vector<CMatVector3>{CTacticalLevel::Floor(0.0f, 30.0f),
                                                                            CTacticalLevel::Floor(20.0f, 30.0f)});
    Join(2);
    EXPECT_FALSE(move->IsDone());
    ASSERT_TRUE(move->Update());
    StartWaits();
    EXPECT_TRUE(move->Update());
    a.GetPlayer().SetAction(nullptr);
    EXPECT_TRUE(move->Update());
    b.GetPlayer().SetAction(nullptr);
    EXPECT_TRUE(move->IsDone());
    EXPECT_FALSE(move->Update());
    move.reset();
    EXPECT_EQ(a.GetGroupMoveId(), -1);
    EXPECT_EQ(b.GetGroupMoveId(), -1);
}

TEST_F(GroupMoveTest, ManagerNumbersMovesTakesMembersOverAndDropsFinishedOnes)
{
    CTestControl& a = Add(0.0f, 0.0f);
    CTestControl& b = Add(20.0f, 0.0f);
    CPlayerGroupMoveManager manager;
    const std::vector<CMatVector3> two{CTacticalLevel::Floor(0.0f, 30.0f), CTacticalLevel::Floor(20.0f, 30.0f)};
    manager.StartGroupMove(two, List());
    EXPECT_EQ(a.GetGroupMoveId(), 0);
    EXPECT_EQ(b.GetGroupMoveId(), 0);

    // b joins a new move and leaves the first one with its target.
    manager.StartGroupMove({CTacticalLevel::Floor(50.0f, 50.0f)}, {&b});
    EXPECT_EQ(b.GetGroupMoveId(), 1);
    ASSERT_NE(manager.FindGroupMove(0), nullptr);
    EXPECT_EQ(manager.FindGroupMove(0)->GetMembers().size(), 1u);
    EXPECT_EQ(manager.FindGroupMove(0)->GetTargets().size(), 1u);
    EXPECT_EQ(manager.FindGroupMove(0)->GetTargets()[0].z, 30.0f);
    EXPECT_EQ(manager.FindGroupMove(0)->GetTargets()[0].x, 0.0f);

    manager.RemoveControl(a);
    EXPECT_EQ(a.GetGroupMoveId(), -1);
    // The emptied move ends at the next update; the other gives its orders.
    manager.Update();
    EXPECT_EQ(manager.FindGroupMove(0), nullptr);
    ASSERT_NE(manager.FindGroupMove(1), nullptr);
    EXPECT_EQ(QueuedKinds(b).back(), Kind::Goto);

    manager.Clear();
    EXPECT_EQ(manager.GetGroupMoveCount(), 0u);
    EXPECT_EQ(b.GetGroupMoveId(), -1);
    // Numbering starts again.
    EXPECT_EQ(manager.GetNextId(), 0);
    manager.StartGroupMove({CTacticalLevel::Floor(50.0f, 50.0f)}, {&a});
    EXPECT_EQ(a.GetGroupMoveId(), 0);
    EXPECT_NE(manager.FindGroupMove(0), nullptr);
}

TEST_F(GroupMoveTest, RemovingAControlReportsTheMoveItLeft)
{
    struct SCase {
        const char* name;
        int32_t givenId;    // the control's id before; -2: a member of move 1
        int32_t reported;
        size_t membersLeft;  // of the live move 1
    };
    const SCase cases[] = {
        {"a member", -2, 1, 1},
        {"in no move", -1, -1, 2},
        // Ids are reused after Clear: an id whose move is gone must not
        // stay, or it would name a later move.
        {"its move is gone", 5, -1, 2},
        {"the id names a move it is not in", 1, -1, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        controls.clear();
        CTestControl& a = Add(0.0f, 0.0f);
        CTestControl& b = Add(20.0f, 0.0f);
        CTestControl& outsider = Add(40.0f, 0.0f);
        CPlayerGroupMoveManager manager;
        manager.StartGroupMove({CTacticalLevel::Floor(0.0f, 30.0f)}, {&outsider});
        manager.StartGroupMove({CTacticalLevel::Floor(0.0f, 30.0f), CTacticalLevel::Floor(20.0f, 30.0f)},
                               {&a, &b});
        ASSERT_EQ(manager.FindGroupMove(1)->GetMembers().size(), 2u);
        CTestControl& removed = c.givenId == -2 ? a : outsider;
        if (c.givenId != -2)
            removed.SetGroupMoveId(c.givenId);
        EXPECT_EQ(manager.RemoveControl(removed), c.reported);
        EXPECT_EQ(removed.GetGroupMoveId(), -1);
        EXPECT_EQ(manager.FindGroupMove(1)->GetMembers().size(), c.membersLeft);
        // A later move of its own is not disturbed by what it carried.
        manager.StartGroupMove({CTacticalLevel::Floor(60.0f, 30.0f)}, {&removed});
        EXPECT_EQ(removed.GetGroupMoveId(), 2);
        EXPECT_EQ(manager.FindGroupMove(2)->GetMembers().size(), 1u);
    }
}
