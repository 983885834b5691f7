// The human side's control set: local controls, squads at the end of the
// level build, the pause marking, a group order walked to its end, and the
// release of a level.
#include "../../tactical/ControlTestSupport.h"

#include "base/BaseRandom.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/ai/control/PlayerGroupMoveManager.h"
#include "logic/tactical/PlayerCommand.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/world/WorldCharacter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Logic::Kv;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// The set is driven as the game loop would drive it, through Update with a pause flag and a time
// step. Walkers are of faction 0, and the set owns the controls made for them, so the tests hold
// plain references.
class PlayerControlSetTest : public ::testing::Test {
protected:
    // Group moves draw their start delays from the C runtime generator, which
    // other tests in this program draw from too.
    PlayerControlSetTest() { BaseSRand(1); }

    // A squad of -1 stands for no saved squad. When an entity pointer is passed it receives the
    // walker's mesh entity, which lets a test move the character by hand.
    CPlayerControlLocal& AddLocal(float x, float z, int32_t squad = -1,
                                  ControlTest::CMeshEntity** entity = nullptr)
    {
        // The name comes from the number of local controls so far: m0, m1 and so on.
        CPlayer& player = ControlTest::AddWalker(level, "m" + std::to_string(set.GetLocalControls().size()), 0,
                                                 CTacticalLevel::Floor(x, z), entity);
        return *set.CreateLocalControl(*level.combat, player, squad);
    }

    // Declared before the set, which is constructed from this level's random generator and must be
    // destroyed first.
    CTacticalLevel level;
    CPlayerControlSet set{level.characters.random, ""};
};

}  // namespace

TEST_F(PlayerControlSetTest, FinishingTheLevelFillsSavedSquadsFirstAndEntersSharedCommands)
{
    CPlayerControlLocal& fresh = AddLocal(0.0f, 0.0f);
    CPlayerControlLocal& saved = AddLocal(5.0f, 0.0f, 3);
    // The control without a squad was added first but is served last: squad 3 is filled from the
    // saved id, then the newcomer gets 3 + 1 = 4.
    set.FinishLevel();
    EXPECT_EQ(saved.GetSquadId(), 3);
    // New squads begin after the highest saved one.
    EXPECT_EQ(fresh.GetSquadId(), 4);
    EXPECT_EQ(set.GetSquadManager().GetSquadCount(), 2u);

    fresh.PushWaitCommand(1.0f);
    saved.PushWaitCommand(1.0f);
    // Each control numbers its own commands from 1, so a command is named by character id and
    // command id together; here it is the first wait of both.
    set.GetSharedCommands().Link(fresh.GetCharacterId(), 1, saved.GetCharacterId(), 1);
    // Shared groups count from 0. A character in no group gives -1.
    EXPECT_EQ(set.GetSharedCommands().FindGroupOfCharacter(saved.GetCharacterId()), 0);

    EXPECT_EQ(set.FindControlByCharacterId(saved.GetCharacterId()), &saved);
    EXPECT_EQ(set.FindControlByCharacter(fresh.GetCharacterId()), &fresh);
    EXPECT_EQ(set.FindControlByCharacterId(999), nullptr);
    std::vector<CPlayerControl*> all;
    set.CollectControls(all);
    // The controls come out in the order they were created, not by squad.
    EXPECT_EQ(all, std::vector<CPlayerControl*>({&fresh, &saved}));
}

TEST_F(PlayerControlSetTest, PauseQueuesOrdersAndHoldsTheControlsStill)
{
    CPlayerControlLocal& control = AddLocal(0.0f, 0.0f);
    EXPECT_FALSE(control.IsQueueMode());
    set.Update(true, 0.1f, *level.combat);
    EXPECT_TRUE(set.IsPaused());
    EXPECT_TRUE(control.IsQueueMode());
    control.PushWaitCommand(1.0f);
    control.PushGotoCommand(CTacticalLevel::Floor(10.0f, 0.0f));
    set.Update(true, 0.1f, *level.combat);
    // The second paused update leaves both orders waiting and starts neither.
    EXPECT_EQ(control.GetQueue().size(), 2u);
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::None);

    // Unpausing runs the same tick.
    set.Update(false, 0.1f, *level.combat);
    EXPECT_FALSE(control.IsQueueMode());
    // Leaving the pause takes the first order out of the queue in that same update.
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::Wait);
    // A new control of a paused set starts paused.
    set.Update(true, 0.1f, *level.combat);
    EXPECT_TRUE(AddLocal(9.0f, 9.0f).IsQueueMode());
}

TEST_F(PlayerControlSetTest, GroupOrderWalksEveryoneToTheFormationAndEnds)
{
    ControlTest::CMeshEntity* entities[2] = {};
    CPlayerControlLocal& a = AddLocal(0.0f, 0.0f, -1, &entities[0]);
    CPlayerControlLocal& b = AddLocal(6.0f, 0.0f, -1, &entities[1]);
    set.FinishLevel();
    // The squad manager keeps its own mesh pointer, which the level build does not set here;
    // formations are worked out on this mesh.
    set.GetSquadManager().SetNavMesh(level.navMesh.get());
    const PlayerControlList selection{&a, &b};
    ASSERT_TRUE(set.GetSquadManager().StartGroupMove(selection, CTacticalLevel::Floor(-40.0f, 20.0f), false));
    // An unchecked downcast: it holds as long as the set installs a CPlayerGroupMoveManager.
    auto* moves = static_cast<CPlayerGroupMoveManager*>(set.GetSquadManager().GetGroupMoves());
    ASSERT_EQ(moves->GetGroupMoveCount(), 1u);

    // The walkers arrive where their walk takes them.
    bool ended = false;
    // At most 200 ticks of 0.05, ten seconds in all, which must cover the random start delays as
    // well as the walks.
    for (int tick = 0; tick < 200 && !ended; ++tick) {
        // The order within a tick matters: the set hands out the walks, the loop puts walkers on
        // their targets, and the combat update then lets the actions see the arrival.
        set.Update(false, 0.05f, *level.combat);
        for (int i = 0; i < 2; ++i) {
            // There may be no action yet while a walker still waits for its start. An action in
            // its first tick is skipped too, so that it gets a combat update before its entity is
            // put on moveTarget.
            const CPlayerAction* action = selection[size_t(i)]->GetPlayer().GetAction();
            if (action != nullptr && action->GetType() == CPlayerAction::TYPE_GOTO && !action->IsFirstTick())
                entities[i]->position = entities[i]->moveTarget;
        }
        level.combat->Update(0.05f);
        ended = moves->GetGroupMoveCount() == 0;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(a.GetGroupMoveId(), -1);
    // a stood west of b, so a took the western diagonal.
    EXPECT_LT(entities[0]->position.x, entities[1]->position.x);
    // Two walkers stand 15 from the ordered point on opposite diagonals, so 15 + 15 = 30 apart.
    EXPECT_NEAR(entities[0]->position.Distance(entities[1]->position), 30.0f, 0.5f);
}

TEST_F(PlayerControlSetTest, RemovedControlLeavesSquadsMovesAndSharedCommands)
{
    CPlayerControlLocal& a = AddLocal(0.0f, 0.0f);
    CPlayerControlLocal& b = AddLocal(6.0f, 0.0f);
    set.FinishLevel();
    set.GetSquadManager().SetNavMesh(level.navMesh.get());
    a.PushWaitCommand(1.0f);
    b.PushWaitCommand(1.0f);
    set.GetSharedCommands().Link(a.GetCharacterId(), 1, b.GetCharacterId(), 1);
    // The count on the command is the number of partners it waits for, here one.
    ASSERT_EQ(a.FindQueuedCommand(1)->linked, 1);
    ASSERT_TRUE(set.GetSquadManager().StartGroupMove({&a, &b}, CTacticalLevel::Floor(-40.0f, 20.0f), false));

    const int32_t id = b.GetCharacterId();
    // Removal hands the ownership to the caller. The reference b therefore stays usable until
    // removed is reset, and the checks on b must come before that.
    std::unique_ptr<CPlayerControlLocal> removed = set.RemoveControlByCharacterId(id);
    ASSERT_EQ(removed.get(), &b);
    EXPECT_EQ(set.FindControlByCharacterId(id), nullptr);
    EXPECT_EQ(set.GetSquadManager().FindSquadOfPlayer(b.GetPlayer()), nullptr);
    EXPECT_EQ(b.GetGroupMoveId(), -1);
    EXPECT_EQ(set.GetSharedCommands().FindGroupOfCharacter(a.GetCharacterId()), -1);
    // The partner left behind no longer waits for it.
    ASSERT_NE(a.FindQueuedCommand(1), nullptr);
    // The command itself stays in the queue; its count drops from 1 to 0, so it can run alone.
    EXPECT_EQ(a.FindQueuedCommand(1)->linked, 0);
    // Removing an id that is already gone gives null.
    EXPECT_EQ(set.RemoveControlByCharacterId(id), nullptr);
    // The control is deleted here. The update that follows would touch it if the squads, the group
    // move or the shared commands still held a pointer.
    removed.reset();
    // Nothing names the deleted control any more.
    set.Update(false, 0.1f, *level.combat);
}

TEST_F(PlayerControlSetTest, ReleasingTheLevelDeletesTheControlsAndTheirMoves)
{
    CPlayerControlLocal& a = AddLocal(0.0f, 0.0f);
    AddLocal(6.0f, 0.0f);
    set.FinishLevel();
    set.GetSquadManager().SetNavMesh(level.navMesh.get());
    ASSERT_TRUE(set.GetSquadManager().StartGroupMove({&a}, CTacticalLevel::Floor(-40.0f, 20.0f), false));
    // Ends the life of both controls, so the reference a must not be used below.
    set.ReleaseLevelControls();
    EXPECT_TRUE(set.GetLocalControls().empty());
    EXPECT_EQ(set.GetSquadManager().GetSquadCount(), 0u);
    // The mesh pointer is dropped as well; the next level has to set it again before any group
    // move.
    EXPECT_EQ(set.GetSquadManager().GetNavMesh(), nullptr);
    EXPECT_EQ(static_cast<CPlayerGroupMoveManager*>(set.GetSquadManager().GetGroupMoves())->GetGroupMoveCount(),
              0u);
    // A released set can still be updated, and it can be filled again without being rebuilt.
    set.Update(false, 0.1f, *level.combat);

    // A faction-0 character gets a local control, others none yet.
    CPlayer& merc = ControlTest::AddWalker(level, "merc", 0, CTacticalLevel::Floor(1.0f, 1.0f));
    CPlayer& enemy = ControlTest::AddWalker(level, "enemy", 2, CTacticalLevel::Floor(2.0f, 2.0f));
    EXPECT_NE(set.AddControl(merc, *level.combat, SBrainBehaviour(), SBrainBehaviourTarget()), nullptr);
    // The enemy of faction 2 does get a control, but it belongs to the army and not to the local
    // controls.
    EXPECT_NE(set.AddControl(enemy, *level.combat, SBrainBehaviour(), SBrainBehaviourTarget()), nullptr);
    EXPECT_NE(set.GetArmy().FindControl(enemy.GetId()), nullptr);
    // Switches the character from the army to the local side. Squad 5 did not exist after the
    // release, so it is created on the way.
    CPlayerControlLocal* joined = set.AddLocalControl(enemy, *level.combat, 5);
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetSquadId(), 5);
    EXPECT_EQ(set.GetSquadManager().FindSquadOfPlayer(enemy), set.GetSquadManager().FindSquad(5));
    // The mercenary and the enemy that joined.
    EXPECT_EQ(set.GetLocalControls().size(), 2u);
    // Its AI control went when it joined.
    EXPECT_EQ(set.GetArmy().FindControl(enemy.GetId()), nullptr);
    EXPECT_EQ(set.FindAnyControl(enemy.GetId()), joined);
}
