// The player control: the queue and its limit, immediate mode, the per-tick
// start of commands, the command-to-action factory, guarding when idle,
// the control's chunk, and shared commands.
#include "ControlTestSupport.h"
#include "ShotTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionAttack.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionInteract.h"
#include "logic/tactical/PlayerActionWeapon.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/SharedCommands.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Logic::Kv;
using ControlTest::CTestControl;
using ControlTest::QueuedKinds;
using ControlTest::kFloor;
using TacticalTest::CTacticalLevel;

namespace {

using Kind = CPlayerCommand::EKind;

// Joins one walker to one control. The tests drive them either through the Push functions, which
// go by way of the queue and the mode, or through CreateAction, which starts a command at once and
// skips both.
class PlayerControlTest : public ::testing::Test {
protected:
    PlayerControlTest()
        : player(ControlTest::AddWalker(level, "merc", 0, CTacticalLevel::Floor(0.0f, 0.0f), &entity)),
          control(player, *level.combat, 0)
    {
        // A full magazine unless a test empties it.
        SetAmmunition(10);
    }

    // Writes the magazine slot directly. The ammunition id is set even for a count of 0, so an
    // empty magazine here is a slot with a kind of round but none left. A failed ASSERT leaves
    // this helper alone, not the constructor or test that called it.
    void SetAmmunition(int16_t count)
    {
        CItemStack* slot = player.GetCharacter().GetInventory().GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0);
        ASSERT_NE(slot, nullptr);
        slot->id = LogicTest::kPistolAmmo;
        slot->count = count;
    }

    // Runs the control and the player for one tick, as the logic does.
    void Tick(float dt = 0.1f)
    {
        // The control goes first, so an action that it starts is already advanced by the player's
        // update in the same tick.
        control.Update(dt, *level.combat);
        player.Update(dt, *level.combat);
    }

    CTacticalLevel level;
    // Has to stand before player. AddWalker writes the entity's address here while player is being
    // initialised; declared later, this member's own nullptr would overwrite the address
    // afterwards.
    ControlTest::CMeshEntity* entity = nullptr;
    CPlayer& player;
    // Declared last because it is built from player and level, and so it is also destroyed before
    // both.
    CTestControl control;
};

}  // namespace

TEST_F(PlayerControlTest, QueueModeCountsRepeatedAttacksOnceTowardTheLimitOfEight)
{
    // taken tells whether one more command, a Reload, still fits behind the queued ones.
    struct SCase {
        const char* name;
        std::vector<CPlayerCommand> queued;
        bool taken;
    };
    const auto wait = CPlayerCommand::ConstructWait(1.0f);
    const auto shoot7 = CPlayerCommand::ConstructAttackPlayer(7, 1);
    // Differs from shoot7 in param alone. That is enough to make it another shot, while the two
    // stabs below, with params 1 and 5, count as the same one.
    const auto shoot7b = CPlayerCommand::ConstructAttackPlayer(7, 2);
    const auto stab7 = CPlayerCommand::ConstructMeleeAttack(7, 1);
    const auto stab7b = CPlayerCommand::ConstructMeleeAttack(7, 5);
    const auto shoot8 = CPlayerCommand::ConstructAttackPlayer(8, 1);
    const auto stab8 = CPlayerCommand::ConstructMeleeAttack(8, 1);
    const auto burst7 = CPlayerCommand::ConstructAttackRepeated(7, 1);
    // A run of the same shot or stab counts as one, and a push is refused once the count stands at
    // eight. Two equal shots and six waits give 1 + 6 = 7, so the Reload fits; eight equal waits
    // give 8, because waits do not merge.
    const std::vector<SCase> cases = {
        {"eight distinct", std::vector<CPlayerCommand>(8, wait), false},
        {"seven distinct", std::vector<CPlayerCommand>(7, wait), true},
        {"eight shots at one target", std::vector<CPlayerCommand>(8, shoot7), true},
        {"twelve shots at one target", std::vector<CPlayerCommand>(12, shoot7), true},
        // Another param is another command.
        {"shots with two params", {shoot7, shoot7b, shoot7, shoot7b, shoot7, shoot7b, shoot7, shoot7b}, false},
        // Only a repeat of the command just before counts once.
        {"shots apart", {shoot7, wait, shoot7, wait, shoot7, wait, shoot7, wait}, false},
        {"stabs, any param", {stab7, stab7b, stab7, stab7b, wait, wait, wait, wait, wait, wait}, true},
        {"duplicates bring it to seven", {shoot7, shoot7, wait, wait, wait, wait, wait, wait}, true},
        // Another target is another command, for shots and stabs alike.
        {"shots at two targets", {shoot7, shoot8, shoot7, shoot8, shoot7, shoot8, shoot7, shoot8}, false},
        {"stabs at two targets", {stab7, stab8, stab7, stab8, stab7, stab8, stab7, stab8}, false},
        // Only shots and stabs repeat: every burst counts.
        {"eight bursts at one target", std::vector<CPlayerCommand>(8, burst7), false},
    };
    for (const SCase& c : cases) {
        // Each case gets its own walker and control, so the queue and the command counter start
        // from nothing.
        CPlayer& other = ControlTest::AddWalker(level, "other", 0, CTacticalLevel::Floor(5.0f, 5.0f));
        CTestControl queueing(other, *level.combat, 0);
        queueing.SetQueueMode(true);
        for (const CPlayerCommand& command : c.queued)
            queueing.PushCommand(command);
        // Makes sure that the set-up commands were all accepted. The limit is checked before a
        // command is added, so the eighth distinct one still goes in on a count of seven, and it
        // is the Reload that meets the limit.
        ASSERT_EQ(queueing.GetQueue().size(), c.queued.size()) << c.name;
        queueing.PushCommand(CPlayerCommand::ConstructReload());
        EXPECT_EQ(queueing.GetQueue().size(), c.queued.size() + (c.taken ? 1 : 0)) << c.name;
        // A dropped command still used up a number.
        EXPECT_EQ(queueing.GetCommandCounter(), int32_t(c.queued.size()) + 1) << c.name;
    }
}

TEST_F(PlayerControlTest, QueueModeStopsAGuardButKeepsOtherRunningWork)
{
    // The guard runs for 3600 s, so a command queued behind it would not get its turn for that
    // long. The push therefore ends it, even in queue mode.
    control.CreateAction(CPlayerCommand(1, Kind::Guard));
    ASSERT_NE(player.GetAction(), nullptr);
    control.SetQueueMode(true);
    control.PushGotoCommand(CTacticalLevel::Floor(20.0f, 0.0f));
    EXPECT_EQ(player.GetAction(), nullptr);
    // The current command is emptied together with the action; otherwise the control would still
    // name a guard that no longer runs.
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::None);

    control.CreateAction(CPlayerCommand(2, Kind::Reload));
    control.PushGotoCommand(CTacticalLevel::Floor(30.0f, 0.0f));
    // The reload goes on while the goto waits behind it. Of the two kinds tried here, the push
    // cuts off the guard alone.
    EXPECT_NE(player.GetAction(), nullptr);
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::Reload);
}

TEST_F(PlayerControlTest, ImmediateAttackFollowsARunningReloadWhileAGotoCutsItOff)
{
    // A pistol to reload and someone to shoot at.
    player.GetCharacter().GetInventory().AddItem(LogicTest::kPistol, true);
    // Set again after the pistol has been added, so the count is known whatever adding the weapon
    // did to the slots.
    SetAmmunition(10);
    const int32_t victim =
        ControlTest::AddWalker(level, "victim", FACTION_ARMY, CTacticalLevel::Floor(40.0f, 0.0f)).GetId();
    control.PushReloadCommand();
    Tick();
    ASSERT_NE(player.GetAction(), nullptr);
    ASSERT_EQ(control.GetCurrentCommand().kind, Kind::Reload);
    // Kept to compare addresses later: the same pointer shows that the reload was left running,
    // not stopped and started anew.
    const CPlayerAction* reload = player.GetAction();

    control.PushAttackPlayerCommand(victim, 1);
    EXPECT_EQ(player.GetAction(), reload);
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::AttackPlayer}));
    // The attack starts once the reload (3.5 s of scaled time) is over.
    Tick();
    EXPECT_EQ(player.GetAction(), reload);
    // At most 60 ticks of 0.1 s, 6 s in all, which leaves room beyond the 3.5 s of the reload. The
    // bound keeps a reload that never ends from hanging the test.
    for (int i = 0; i < 60 && control.GetCurrentCommand().kind == Kind::Reload; ++i)
        Tick(0.1f);
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::AttackPlayer);
    ASSERT_NE(player.GetAction(), nullptr);
    EXPECT_EQ(player.GetAction()->GetTargetId(), victim);

    // Puts the reload back in place of the attack, so that the goto meets the same situation as
    // the attack did before.
    control.CreateAction(CPlayerCommand(50, Kind::Reload));
    control.PushGotoCommand(CTacticalLevel::Floor(20.0f, 0.0f));
    // The push stops the old action but does not start the new command. Until the next Update the
    // character is free and the goto waits in the queue.
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Goto}));
}

// Outside queue mode a new command throws away what is waiting, except changes of armament and
// outfit. Those keep their order and the new command goes behind them.
TEST_F(PlayerControlTest, ImmediateModeKeepsEquipmentCommandsInFront)
{
    control.SetQueueMode(true);
    control.PushWaitCommand(1.0f);
    control.PushCommand(CPlayerCommand::ConstructChangeArmament());
    control.PushGotoCommand(CTacticalLevel::Floor(20.0f, 0.0f));
    control.PushCommand(CPlayerCommand::ConstructChangeOutfit());
    control.SetQueueMode(false);
    // The queue holds Wait, ChangeArmament, Goto and ChangeOutfit at this point. Wait and Goto are
    // dropped, and Heal follows the two that stay.
    control.PushHealCommand(3);
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::ChangeArmament, Kind::ChangeOutfit, Kind::Heal}));

    // A running equipment change is not cut off either.
    control.CreateAction(CPlayerCommand(70, Kind::ChangeOutfit));
    // The pointer is compared after the push: the stance command has to wait for the outfit change
    // and must not replace its action.
    const CPlayerAction* outfit = player.GetAction();
    control.PushRaiseStanceCommand();
    EXPECT_EQ(player.GetAction(), outfit);
}

TEST_F(PlayerControlTest, EmptyMagazineQueuesAReloadBeforeTheAttack)
{
    SetAmmunition(0);
    // One order puts two commands into the queue although the control is in immediate mode. The
    // attack must not wipe out the reload it depends on, so the two are kept in this order.
    control.PushAttackCommand(CTacticalLevel::Floor(10.0f, 10.0f));
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Reload, Kind::Attack}));
    // Queueing the pair must leave the mode as it was, or the player's next order would line up
    // behind instead of replacing.
    EXPECT_FALSE(control.IsQueueMode());

    // With a Reload already waiting, the attack alone replaces the queue.
    control.PushAttackRepeatedCommand(4, 0);
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::AttackRepeated}));

    // With rounds in the magazine there is no reload to add, and the new attack replaces the one
    // left from before.
    SetAmmunition(5);
    control.PushAttackPlayerCommand(4, 0);
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::AttackPlayer}));
}

// The magazine is empty and the rounds lie in the backpack: the order's
// reload fills the magazine from there and the attack then fires at the
// target, without another order.
TEST_F(PlayerControlTest, AnAttackOrderWithTheRoundsStillInTheBackpackReloadsAndFires)
{
    using ShotTest::kRifle;
    using ShotTest::kRifleAmmo;
    // The rifle and its rounds have to be in the item table before stacks of them are put into the
    // inventory below.
    ShotTest::RegisterWeapons(level.characters.table);
    level.AddBody(player.GetId(), player.GetGroundPosition());
    CWorldCharacterInventory& inventory = player.GetCharacter().GetInventory();
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(kRifle, 1, 100, 0);
    *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack();
    // A negative result would mean that the rounds found no place. The test then stops here, since
    // a missing shot later on would say nothing about the reload.
    ASSERT_GE(inventory.AddStackToBackpack(kRifleAmmo, 20, 0, 0), 0);
    // The two slots above were written directly, so the total weight is brought up to date by
    // hand.
    inventory.UpdateTotalWeight();
    const CPlayer& target = level.AddPlayerWithBody("target", FACTION_ARMY, CTacticalLevel::Floor(30.0f, 0.0f));
    ShotTest::CShotLog shots;
    player.AddListener(&shots);

    control.PushAttackPlayerCommand(target.GetId(), 1);
    // The magazine is empty, so the order is split into a reload and the attack before any time
    // has passed.
    ASSERT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Reload, Kind::AttackPlayer}));
    // The reload takes 3.5 s of scaled time; the shot comes within 10 s.
    for (int tick = 0; tick < 100 && shots.fired.empty(); ++tick)
        Tick(0.1f);
    // Exactly one reload, so the attack did not ask for another after the magazine was filled.
    EXPECT_EQ(shots.reloads, 1);
    EXPECT_EQ(shots.Count(CPlayerActionReload::EVENT_NO_AMMUNITION), 0);
    ASSERT_FALSE(shots.fired.empty()) << "no shot; the command now " << control.GetCurrentCommand().kind;
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::AttackPlayer);
    // The rounds left the backpack for the magazine.
    EXPECT_EQ(inventory.GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).id, kRifleAmmo);
    // More than zero instead of exactly 20, because the attack has already fired from this
    // magazine.
    EXPECT_GT(inventory.GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION).count, 0);
}

TEST_F(PlayerControlTest, UpdateStartsTheFrontWhenFreeAndShowsItWhileBusy)
{
    control.SetQueueMode(true);
    control.PushTakeStanceCommand(CPlayer::STANCE_PRONE);
    control.PushWaitCommand(0.5f);
    // The tick takes the front command out of the queue and makes it current; the wait moves up.
    Tick();
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::TakeStance);
    ASSERT_NE(dynamic_cast<CPlayerActionTakeStance*>(player.GetAction()), nullptr);
    // Updates the control alone. The player gets no time, so the stance action cannot finish and
    // the control has to find the character busy.
    control.Update(0.1f, *level.combat);
    // While the character is busy the control only passes the kind of the front command on to the
    // player. The command itself stays in the queue, as the next check shows.
    EXPECT_EQ(player.GetNextCommandKind(), Kind::Wait);
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Wait}));

    // A held-back command waits even for a free character.
    CTestControl other(ControlTest::AddWalker(level, "b", 0, CTacticalLevel::Floor(9.0f, 0.0f)), *level.combat, 0);
    other.PushWaitCommand(1.0f);
    // Sets by hand the mark that linking commands of several characters gives. While it stands,
    // Update must not take the command out of the queue, even with nobody busy.
    other.FindQueuedCommand(1)->linked = 1;
    other.Update(0.1f, *level.combat);
    EXPECT_EQ(other.GetQueue().size(), 1u);
    EXPECT_EQ(other.GetCurrentCommand().kind, Kind::None);
}

TEST_F(PlayerControlTest, DeadCharacterLosesItsWholeQueue)
{
    control.SetQueueMode(true);
    // Equipment changes survive the other ways of clearing the queue, so having them here shows
    // that death spares nothing.
    control.PushCommand(CPlayerCommand::ConstructChangeArmament());
    control.PushWaitCommand(1.0f);
    control.PushCommand(CPlayerCommand::ConstructChangeOutfit());
    // SetFlags replaces the whole set, so the flags already there are joined in.
    player.GetCharacter().SetFlags(player.GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
    control.Update(0.1f, *level.combat);
    EXPECT_TRUE(control.GetQueue().empty());
}

TEST_F(PlayerControlTest, IdleGuardStartsWhenFreeAndStopsWhenToggledOff)
{
    // Only sets the wish to guard. The guard itself comes in two steps: the first Update puts the
    // command into the queue, the second one starts it.
    control.ToggleGuard();
    EXPECT_TRUE(player.GetGuardWhenIdle());
    control.Update(0.1f, *level.combat);
    ASSERT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Guard}));
    // Numbered twice: once when built, once when pushed.
    EXPECT_EQ(control.GetQueue().front().id, 2);
    // The queue is no longer empty and the character is free, so this update takes the guard from
    // the front and creates its action.
    control.Update(0.1f, *level.combat);
    ASSERT_NE(player.GetAction(), nullptr);
    EXPECT_EQ(player.GetAction()->GetType(), CPlayerAction::TYPE_GUARD);

    control.ToggleGuard();
    // Switching off stops the running guard at once, without waiting for an update.
    EXPECT_EQ(player.GetAction(), nullptr);
    // A further update on a free character with an empty queue is what added the guard before.
    // With the wish gone it must add nothing.
    control.Update(0.1f, *level.combat);
    EXPECT_TRUE(control.GetQueue().empty());
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::None);
}

// Drives the rotate action directly through Begin and Update, without the control. The player
// itself is never updated, so its angle changes just where the test sets it.
TEST_F(PlayerControlTest, RotateToTurnsOnlyWhileItRunsAndEndsFacingTheTarget)
{
    CCharacterEventQueue events;
    const PlayerListenerList listeners;
    player.SetAngle(0.0f);
    // Straight ahead on x: done at once.
    CPlayerActionRotateTo ahead(*level.combat, player, CTacticalLevel::Floor(10.0f, 0.0f));
    EXPECT_EQ(ahead.Begin(events), CPlayerAction::RESULT_DONE);
    // Off to the side on z: the start only looks, the update turns.
    CPlayerActionRotateTo side(*level.combat, player, CTacticalLevel::Floor(0.0f, 9.0f));
    EXPECT_EQ(side.Begin(events), CPlayerAction::RESULT_RUNNING);
    // Begin found that a turn is needed but has not asked for one yet; the wanted angle changes
    // with the first Update.
    EXPECT_EQ(player.GetTargetAngle(), 0.0f);
    EXPECT_EQ(side.Update(0.1f, events, listeners), CPlayerAction::RESULT_RUNNING);
    // From the origin to (0, 9) is straight along z, and atan2(9, 0) is half of pi, about 1.5708.
    EXPECT_NEAR(player.GetTargetAngle(), 1.5707964f, 1e-5f);
    // Stands in for the turning that the player's own update would do, so the next Update finds
    // the character facing the target.
    player.SetAngle(1.5707964f);
    EXPECT_EQ(side.Update(0.1f, events, listeners), CPlayerAction::RESULT_DONE);
    // A target where the character stands gives no direction.
    CPlayerActionRotateTo here(*level.combat, player, player.GetGroundPosition());
    EXPECT_EQ(here.Begin(events), CPlayerAction::RESULT_FAILED);
    // The direction is checked again in Update, so an action that is updated after a failed start
    // fails once more instead of turning to an arbitrary angle.
    EXPECT_EQ(here.Update(0.1f, events, listeners), CPlayerAction::RESULT_FAILED);
}

// Pins the numbers that the factory gives for each command: the type of the action and its
// duration.
TEST_F(PlayerControlTest, FactoryMakesTheActionOfEachKind)
{
    struct SCase {
        CPlayerCommand command;
        int32_t type;
        float duration;
    };
    // Most durations are fixed by the kind, but Wait and Beg take theirs from the command, 0.25
    // and 7 here. Shots and stabs share type 6 and differ in time: 3600 s for the shots, 1 s for
    // the stab.
    const std::vector<SCase> cases = {
        {CPlayerCommand(-1, Kind::RaiseStance), 12, 0.3f},
        {CPlayerCommand(-1, Kind::LowerStance), 12, 0.42f},
        {CPlayerCommand::ConstructTakeStance(0), 12, 3600.0f},
        {CPlayerCommand(-1, Kind::Guard), 23, 3600.0f},
        {CPlayerCommand::ConstructChangeArmament(), 21, 1.0f},
        {CPlayerCommand::ConstructChangeOutfit(), 22, 0.1f},
        {CPlayerCommand::ConstructGoto(CTacticalLevel::Floor(10.0f, 0.0f), 2), 0, 3600.0f},
        {CPlayerCommand::ConstructIntercept(3, 4.0f), 0, 3600.0f},
        {CPlayerCommand::ConstructHeal(3), 13, 5.0f},
        {CPlayerCommand::ConstructWithTarget(Kind::Repair, 3), 14, 5.0f},
        {CPlayerCommand::ConstructWithTarget(Kind::Disarm, 3), 15, 6.17f},
        {CPlayerCommand::ConstructWithTarget(Kind::AccessContainer, 3), 3, 1.0f},
        {CPlayerCommand::ConstructWithTarget(Kind::Trade, 3), 11, 3.0f},
        {CPlayerCommand::ConstructWithTarget(Kind::Communicate, 3), 10, 3.0f},
        {CPlayerCommand::ConstructHandleDoor(3, 2), 20, 1.4f},  // unlocking
        {CPlayerCommand::ConstructRotateTo(CTacticalLevel::Floor(0.0f, 9.0f), CMatVector3()), 4, 10.0f},
        {CPlayerCommand::ConstructAttack(CTacticalLevel::Floor(0.0f, 9.0f)), 6, 3600.0f},
        {CPlayerCommand::ConstructAttackPlayer(3, 1), 6, 3600.0f},
        {CPlayerCommand::ConstructAttackRepeated(3, 1), 6, 3600.0f},
        {CPlayerCommand::ConstructReload(), 8, 3.5f},
        // A near throw standing.
        {CPlayerCommand::ConstructThrowGrenade(CMatVector3(), CTacticalLevel::Floor(0.0f, 9.0f), 0.7f), 19, 1.23f},
        {CPlayerCommand::ConstructMeleeAttack(3, 0), 6, 1.0f},
        {CPlayerCommand::ConstructPlantExplosives(3, 2), 17, 5.33f},
        {CPlayerCommand(-1, Kind::TriggerRemote), 18, 1.0f},
        {CPlayerCommand::ConstructPlantMine(CTacticalLevel::Floor(0.0f, 9.0f)), 16, 6.17f},
        {CPlayerCommand::ConstructWait(0.25f), 26, 0.25f},
        {CPlayerCommand::ConstructBeg(7.0f), 27, 7.0f},
        {CPlayerCommand::ConstructWithTarget(Kind::SetFireMode, 2), 28, 0.1f},
    };
    for (const SCase& c : cases) {
        // Each command replaces the action of the one before. No tick runs in between, so the
        // stance does not change, and the durations that depend on it stay those of a standing
        // character.
        control.CreateAction(c.command);
        EXPECT_EQ(control.GetCurrentCommand().kind, c.command.kind);
        ASSERT_NE(player.GetAction(), nullptr) << c.command.kind;
        EXPECT_EQ(player.GetAction()->GetType(), c.type) << c.command.kind;
        EXPECT_FLOAT_EQ(player.GetAction()->GetDuration(), c.duration) << c.command.kind;
    }
    // Shows which member feeds what: the 2 stored in target becomes the action's detail, and the
    // 1.5 that ConstructGoto puts into value becomes its tolerance.
    control.CreateAction(CPlayerCommand::ConstructGoto(CTacticalLevel::Floor(10.0f, 0.0f), 2));
    const auto* go = dynamic_cast<const CPlayerActionGoto*>(player.GetAction());
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetActionDetail(), 2);
    EXPECT_EQ(go->GetTolerance(), 1.5f);

    // Help calls and the empty command make nothing and leave the action.
    control.CreateAction(CPlayerCommand::ConstructCallHelp(CMatVector3(), 3));
    // The same address as before proves that the goto was neither stopped nor built again.
    EXPECT_EQ(player.GetAction(), go);
    control.CreateAction(CPlayerCommand());
    EXPECT_EQ(player.GetAction(), go);
}

TEST_F(PlayerControlTest, AttacksThrowsAndRemoteTriggersEndTheQuiet)
{
    // loud tells whether starting the command must set the quiet time of the combat back to zero.
    struct SCase {
        CPlayerCommand command;
        bool loud;
    };
    // Planting explosives leaves the quiet alone while setting them off ends it, so what counts is
    // the kind of the command and not whether explosives are involved.
    const std::vector<SCase> cases = {
        {CPlayerCommand::ConstructAttack(CTacticalLevel::Floor(0.0f, 9.0f)), true},
        {CPlayerCommand::ConstructAttackPlayer(3, 0), true},
        {CPlayerCommand::ConstructAttackRepeated(3, 0), true},
        {CPlayerCommand::ConstructThrowGrenade(CMatVector3(), CTacticalLevel::Floor(0.0f, 9.0f), 0.7f), true},
        {CPlayerCommand::ConstructMeleeAttack(3, 0), true},
        {CPlayerCommand(-1, Kind::TriggerRemote), true},
        {CPlayerCommand::ConstructReload(), false},
        {CPlayerCommand::ConstructPlantExplosives(3, 2), false},
        {CPlayerCommand::ConstructGoto(CTacticalLevel::Floor(10.0f, 0.0f), 0), false},
    };
    for (const SCase& c : cases) {
        // Each pass first lets half a second go by, since a loud command before it has put the
        // time back to zero. Without this a quiet command after a loud one could not be told from
        // a loud one.
        level.combat->Update(0.5f);
        ASSERT_GT(level.combat->GetQuietTime(), 0.0f);
        control.CreateAction(c.command);
        // Looks right after CreateAction with no tick between, so the quiet ends when the command
        // starts and not when something is fired.
        EXPECT_EQ(level.combat->GetQuietTime() == 0.0f, c.loud) << c.command.kind;
    }
}

TEST_F(PlayerControlTest, KillCommandKillsOnlyTheLiving)
{
    CPlayerCommand kill(-1, Kind::Kill);
    // The kind is filled in by hand: a point in points[0] and a number in target.
    kill.points[0] = CMatVector3(0.0f, 0.0f, 40.0f);
    kill.target = 0;
    // The death happens inside CreateAction; no tick is needed for it.
    control.CreateAction(kill);
    EXPECT_FALSE(player.IsAlive());
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::Kill);
    // Taken after the first kill, so the check below covers the second command alone: killing a
    // dead character must not add its name again.
    const size_t killed = level.combat->GetKilledNames().size();
    control.CreateAction(kill);
    EXPECT_EQ(level.combat->GetKilledNames().size(), killed);
}

TEST_F(PlayerControlTest, LadderWalksToTheNearEndAndQueuesTheFarOne)
{
    using ControlTest::CTestLadder;
    CCombat& combat = *level.combat;
    // The top is at x = 40 and the bottom at x = 20. Seen from the walker at 0 the bottom is the
    // near end.
    const CTestLadder& ladder = ControlTest::AddItem(
        combat, new CTestLadder(combat, CTacticalLevel::Floor(40.0f, 0.0f), CTacticalLevel::Floor(20.0f, 0.0f)));
    control.SetQueueMode(true);
    control.PushUseLadderCommand(ladder.GetId());
    control.PushWaitCommand(1.0f);
    // Turns the one ladder command into two gotos: the first starts at once as the action, the
    // second goes to the front of the queue.
    control.Update(0.1f, *level.combat);

    const auto* go = dynamic_cast<const CPlayerActionGoto*>(player.GetAction());
    ASSERT_NE(go, nullptr);
    // Two units beyond the bottom, on the walker's side.
    EXPECT_NEAR(go->GetTarget().x, 18.0f, 0.01f);
    // The second goto stands before the wait that was queued earlier, so the climb is finished
    // before anything else begins.
    ASSERT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Goto, Kind::Wait}));
    const CPlayerCommand& far = control.GetQueue().front();
    // Two units beyond the top, on the side away from the walker: 40 + 2 = 42.
    EXPECT_NEAR(far.points[0].x, 42.0f, 0.01f);
    // The second goto carries a tolerance of 2, not the 1.5 that ConstructGoto stores.
    EXPECT_EQ(far.value, 2.0f);
    // The ladder command took number 1 and the wait number 2, so the goto added by the control
    // gets 3 from the same counter.
    EXPECT_EQ(far.id, 3);
    EXPECT_EQ(control.GetCommandCounter(), 3);

    // From beyond the top the ends swap.
    entity->position = CTacticalLevel::Floor(60.0f, 0.0f);
    // Uses CreateAction, so the ladder is handled at once although the goto from before is still
    // running. The walker now stands at 60, beyond the top, and goes to 42 first and 18 after.
    control.CreateAction(CPlayerCommand::ConstructWithTarget(Kind::UseLadder, ladder.GetId()));
    go = dynamic_cast<const CPlayerActionGoto*>(player.GetAction());
    ASSERT_NE(go, nullptr);
    EXPECT_NEAR(go->GetTarget().x, 42.0f, 0.01f);
    // The new goto went in front of the commands left from the first climb.
    EXPECT_NEAR(control.GetQueue().front().points[0].x, 18.0f, 0.01f);
}

TEST_F(PlayerControlTest, LadderWithBothEndsUnreachableDoesNothing)
{
    using ControlTest::CTestLadder;
    CCombat& combat = *level.combat;
    // Both ends lie off the level, so neither can serve as the first place to walk to.
    const CTestLadder& ladder = ControlTest::AddItem(
        combat, new CTestLadder(combat, CMatVector3(500.0f, kFloor, 0.0f), CMatVector3(520.0f, kFloor, 0.0f)));
    control.SetQueueMode(true);
    control.PushWaitCommand(1.0f);
    // Taken before the ladder command, to show that it adds no second goto when the first could
    // not be made.
    const std::vector<int32_t> before = QueuedKinds(control);
    control.CreateAction(CPlayerCommand::ConstructWithTarget(Kind::UseLadder, ladder.GetId()));
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_EQ(QueuedKinds(control), before);
}

TEST_F(PlayerControlTest, CancellingSparesEquipmentChanges)
{
    control.SetQueueMode(true);
    control.PushWaitCommand(1.0f);
    control.PushCommand(CPlayerCommand::ConstructChangeOutfit());
    // Looks at the last command alone. That is an outfit change, so nothing is removed, and the
    // wait in front of it is not taken in its stead.
    EXPECT_FALSE(control.CancelLastCommand());
    control.PushGotoCommand(CTacticalLevel::Floor(3.0f, 3.0f));
    EXPECT_TRUE(control.CancelLastCommand());
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Wait, Kind::ChangeOutfit}));

    // An equipment change that already runs is spared by CancelCurrentCommand, just as a waiting
    // one is by CancelLastCommand.
    control.CreateAction(CPlayerCommand::ConstructChangeArmament());
    control.CancelCurrentCommand();
    EXPECT_NE(player.GetAction(), nullptr);
    // CreateAction makes no such exception and replaces the armament change, which gives the
    // second cancel something that it may stop.
    control.CreateAction(CPlayerCommand::ConstructWait(5.0f));
    control.CancelCurrentCommand();
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::None);
}

TEST_F(PlayerControlTest, PredictionFollowsTheCurrentCommandThenTheQueue)
{
    // Becomes the current command without passing through the queue. The prediction has to begin
    // with it and then apply the waiting ones in order.
    control.CreateAction(CPlayerCommand::ConstructGoto(CTacticalLevel::Floor(10.0f, 0.0f), 0));
    control.SetQueueMode(true);
    control.PushGotoCommand(CTacticalLevel::Floor(10.0f, 25.0f));
    control.PushAttackCommand(CTacticalLevel::Floor(-30.0f, 25.0f));
    control.PushLowerStanceCommand();
    SPlayerState state;
    // The walk goes to (10, 0) and on to (10, 25), the attack changes just the aim, and the last
    // command lowers the stance one step from standing to ducked. Were the current command applied
    // last, z would come out as 0.
    control.PredictFinalState(state);
    EXPECT_EQ(state.GetPosition().z, 25.0f);
    EXPECT_EQ(state.aimTarget.x, -30.0f);
    EXPECT_EQ(state.stance, CPlayer::STANCE_DUCKED);
}

TEST_F(PlayerControlTest, ChunkRoundTripsAndRebuildsTheRunningAction)
{
    control.SetQueueMode(true);
    control.PushGotoCommand(CTacticalLevel::Floor(30.0f, 10.0f));
    control.PushHealCommand(12);
    control.PushAttackPlayerCommand(12, 3);
    control.SetWithdrawn(true);
    // Starts the goto, so the chunk holds a current command as well as two waiting ones.
    control.Update(0.1f, *level.combat);
    ASSERT_EQ(control.GetCurrentCommand().kind, Kind::Goto);

    CBaseMemoryStreamOut out;
    ASSERT_TRUE(CFileObject::WriteChunk(out, control));

    CPlayer& copy = ControlTest::AddWalker(level, "copy", 0, CTacticalLevel::Floor(0.0f, 0.0f));
    CTestControl loaded(copy, *level.combat, 0);
    // The loading control already has a queue and a counter of its own. Both must be replaced: two
    // commands afterwards, not three, and a counter of 3.
    loaded.PushWaitCommand(9.0f);
    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    // Reading has to use up exactly the bytes that were written; a rest would show that saving and
    // loading disagree.
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(loaded.GetCommandCounter(), 3);
    EXPECT_TRUE(loaded.IsWithdrawn());
    EXPECT_TRUE(loaded.GetCurrentCommand().IsSameStored(control.GetCurrentCommand()));
    ASSERT_EQ(loaded.GetQueue().size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(loaded.GetQueue()[i].IsSameStored(control.GetQueue()[i])) << i;
    // Not stored: the mode, the squad and the group move.
    EXPECT_FALSE(loaded.IsQueueMode());
    EXPECT_EQ(loaded.GetSquadId(), -1);
    // The action is not stored as such. Load builds it again from the current command, for the
    // character of the loading control.
    const auto* go = dynamic_cast<const CPlayerActionGoto*>(copy.GetAction());
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetTarget().x, 30.0f);

    // An empty current command builds nothing.
    CTestControl idle(player, *level.combat, 0);
    // Saves a control that was never given a command, so its current command is the default one of
    // kind None.
    CBaseMemoryStreamOut idleOut;
    ASSERT_TRUE(CFileObject::WriteChunk(idleOut, idle));
    CPlayer& third = ControlTest::AddWalker(level, "third", 0, CTacticalLevel::Floor(0.0f, 0.0f));
    CTestControl idleLoaded(third, *level.combat, 0);
    CBaseMemoryStreamIn idleIn(idleOut.GetBuffer(), idleOut.Tell(), false, false);
    ASSERT_TRUE(CFileObject::ReadChunk(idleIn, idleLoaded));
    EXPECT_EQ(third.GetAction(), nullptr);
    EXPECT_EQ(idleLoaded.GetCurrentCommand().kind, Kind::None);
}

// The count of withdrawn controls follows every way the flag changes: set
// and cleared, set twice, read from a chunk, and a withdrawn control's end.
TEST_F(PlayerControlTest, TheWithdrawnCountFollowsTheFlag)
{
    // The count belongs to the class and covers all living controls, so the checks go by the
    // difference from this value.
    const int32_t before = CPlayerControl::CountWithdrawn();
    control.SetWithdrawn(true);
    control.SetWithdrawn(true);
    // Setting the flag twice counts once: the count moves when the flag changes, not with each
    // call.
    EXPECT_EQ(CPlayerControl::CountWithdrawn(), before + 1);

    // Written while the flag is set. It is cleared on the first control right after, so the rise
    // seen later can come from the loaded control alone.
    CBaseMemoryStreamOut out;
    ASSERT_TRUE(CFileObject::WriteChunk(out, control));
    control.SetWithdrawn(false);
    EXPECT_EQ(CPlayerControl::CountWithdrawn(), before);
    {
        CPlayer& copy = ControlTest::AddWalker(level, "copy", 0, CTacticalLevel::Floor(0.0f, 0.0f));
        CTestControl loaded(copy, *level.combat, 0);
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
        // The flag reached this control through Load and not through SetWithdrawn, and is counted
        // all the same.
        EXPECT_EQ(CPlayerControl::CountWithdrawn(), before + 1);
    }
    // The loaded control ended with the block above while still withdrawn, so its destructor has
    // to take it out of the count.
    EXPECT_EQ(CPlayerControl::CountWithdrawn(), before);
}

// Load must check the whole body before it touches the control or the player: a refused body
// leaves the old queue and creates no action.
TEST_F(PlayerControlTest, DamagedChunksAreRefusedAndChangeNothing)
{
    control.SetQueueMode(true);
    control.PushGotoCommand(CTacticalLevel::Floor(30.0f, 10.0f));
    control.PushWaitCommand(2.0f);
    control.Update(0.1f, *level.combat);
    CBaseMemoryStreamOut out;
    // Saves the body without the chunk header around it, so the offsets used below count from the
    // first byte of the body.
    ASSERT_TRUE(control.Save(out));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());

    CPlayer& other = ControlTest::AddWalker(level, "other", 0, CTacticalLevel::Floor(0.0f, 0.0f));
    // Cuts the body at each length short of the full one, so the end falls inside the current
    // command, the queue length and the queued command in turn.
    for (size_t size = 0; size < bytes.size(); ++size) {
        CTestControl loaded(other, *level.combat, 0);
        // One waiting command makes a change visible: a queue that was emptied or partly filled
        // would no longer match it.
        loaded.PushWaitCommand(9.0f);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(size), false, false);
        EXPECT_FALSE(loaded.Load(in, CPlayerControl::VERSION)) << size;
        EXPECT_EQ(loaded.GetQueue().size(), 1u) << size;
        EXPECT_EQ(other.GetAction(), nullptr) << size;
    }
    // A foreign tag where the current command belongs.
    bytes[5] ^= 0x20;
    CTestControl loaded(other, *level.combat, 0);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    EXPECT_FALSE(loaded.Load(in, CPlayerControl::VERSION));
    // A queue length the bytes cannot hold.
    std::vector<uint8_t> huge(out.GetBuffer(), out.GetBuffer() + out.Tell());
    // Offset 78: five bytes before the current command's chunk, six of that chunk's header and its
    // body of 67 bytes, which is 4 + 1 + 36 + 16 + 2 + 8.
    const size_t countAt = 4 + 1 + 6 + 67;
    // Two bytes of 0xFF make the count at least 65535, far more commands than the remaining bytes
    // could hold. Load has to notice that and refuse.
    huge[countAt] = 0xFF;
    huge[countAt + 1] = 0xFF;
    CBaseMemoryStreamIn hugeIn(huge.data(), uint32_t(huge.size()), false, false);
    EXPECT_FALSE(loaded.Load(hugeIn, CPlayerControl::VERSION));
}

// Three characters stand ten units apart, each with its own control, and all are known to one set
// of shared commands. Groups refer to a character by its id and to a command by its number in that
// character's queue.
class SharedCommandsTest : public ::testing::Test {
protected:
    SharedCommandsTest()
    {
        for (int i = 0; i < 3; ++i) {
            CPlayer& player =
                ControlTest::AddWalker(level, "m" + std::to_string(i), 0, CTacticalLevel::Floor(10.0f * i, 0.0f));
            // Held by pointer because the shared commands keep the address. The vector may move
            // its elements when it grows, but the controls themselves stay where they are.
            controls.push_back(std::make_unique<CTestControl>(player, *level.combat, 0));
            shared.AddControl(controls.back().get());
        }
    }

    int32_t Id(int i) const { return controls[size_t(i)]->GetCharacterId(); }
    CTestControl& Control(int i) { return *controls[size_t(i)]; }

    // The shared commands are updated first, so a group that has become ready is released before
    // the controls look at the front of their queues. In the other order its members would start a
    // pass later.
    void UpdateControls()
    {
        shared.Update();
        for (auto& control : controls)
            control->Update(0.1f, *level.combat);
    }

    CTacticalLevel level;
    std::vector<std::unique_ptr<CTestControl>> controls;
    // Declared after the controls, so it is destroyed before them and does not outlive the
    // addresses it holds.
    CSharedCommands shared;
};

TEST_F(SharedCommandsTest, LinkedCommandsWaitForEachOtherAndStartTogether)
{
    Control(0).PushWaitCommand(0.5f);
    // Makes member 1 busy without using up a number, so the goto pushed below is its command 1.
    Control(1).CreateAction(CPlayerCommand::ConstructWait(0.5f));
    Control(1).SetQueueMode(true);
    Control(1).PushGotoCommand(CTacticalLevel::Floor(40.0f, 40.0f));
    // Takes a character and a command number for each side. The result is group 0 with command 1
    // of both members.
    shared.Link(Id(0), 1, Id(1), 1);
    EXPECT_EQ(shared.FindGroupOfCharacter(Id(0)), 0);
    EXPECT_EQ(shared.FindCommandOfCharacter(Id(1)), 1);
    EXPECT_EQ(Control(0).GetQueue().front().linked, 1);

    // Member 1 is busy with its wait: nobody starts.
    UpdateControls();
    // Member 0 is free and its wait is at the front, yet the link holds it back until the other
    // can start too.
    EXPECT_EQ(Control(0).GetCurrentCommand().kind, Kind::None);
    EXPECT_EQ(Control(1).GetCurrentCommand().kind, Kind::Wait);
    // Gives time to member 1's player alone, at most 20 steps of 0.1 s, which is well over its
    // wait of 0.5 s.
    for (int i = 0; i < 20 && Control(1).GetPlayer().HasBusyAction(); ++i)
        Control(1).GetPlayer().Update(0.1f, *level.combat);
    UpdateControls();
    // Both commands start in the same pass. The group is then used up: its members are in no
    // group, shown as -1, while its place in the list stays behind empty.
    EXPECT_EQ(Control(0).GetCurrentCommand().kind, Kind::Wait);
    EXPECT_EQ(Control(1).GetCurrentCommand().kind, Kind::Goto);
    EXPECT_EQ(shared.FindGroupOfCharacter(Id(0)), -1);
    EXPECT_TRUE(shared.GetGroups()[0].empty());
}

TEST_F(SharedCommandsTest, AGroupWhoseMemberDiesIsDissolvedAndTheOtherReleased)
{
    Control(0).PushWaitCommand(0.5f);
    Control(1).PushWaitCommand(0.5f);
    ASSERT_NE(Control(1).FindQueuedCommand(1), nullptr);
    shared.Link(Id(0), 1, Id(1), 1);
    ASSERT_EQ(Control(0).GetQueue().front().linked, 1);
    CWorldCharacter& dead = Control(1).GetPlayer().GetCharacter();
    dead.SetFlags(dead.GetFlags() | CWorldCharacter::FLAG_DEAD);
    // No control is updated here, so the release seen below is the work of the shared commands
    // alone.
    shared.Update();
    EXPECT_EQ(shared.FindGroupOfCharacter(Id(0)), -1);
    // The survivor keeps its command but no longer has to wait for anyone. With the mark left on,
    // it would hold back its queue for good.
    EXPECT_EQ(Control(0).GetQueue().front().linked, 0);
    EXPECT_TRUE(shared.GetGroups()[0].empty());
}

TEST_F(SharedCommandsTest, LinkingMergesGroupsAndReusesEmptyOnes)
{
    for (int i = 0; i < 3; ++i) {
        Control(i).SetQueueMode(true);
        Control(i).PushWaitCommand(1.0f);
        Control(i).PushWaitCommand(2.0f);
    }
    // Makes group 0 out of command 1 of the first two characters.
    shared.Link(Id(0), 1, Id(1), 1);
    // A character belongs to one group at a time. Its leaving empties a pair down to one member,
    // which is dissolved, and the new pair takes over the free place 0.
    shared.Link(Id(2), 2, Id(1), 2);  // 1's other command: it leaves group 0
    EXPECT_EQ(shared.FindGroupOfCharacter(Id(0)), -1);
    // The one left behind is released as well, since there is nobody left to wait for.
    EXPECT_EQ(Control(0).FindQueuedCommand(1)->linked, 0);
    EXPECT_EQ(shared.FindGroupOfCharacter(Id(1)), shared.FindGroupOfCharacter(Id(2)));
    EXPECT_EQ(Control(1).FindQueuedCommand(1)->linked, 0);
    EXPECT_EQ(Control(1).FindQueuedCommand(2)->linked, 1);
    // The emptied first group was taken again.
    EXPECT_EQ(shared.FindGroupOfCharacter(Id(1)), 0);

    // A joins B's group with its own command.
    shared.Link(Id(0), 2, Id(2), 2);
    EXPECT_EQ(shared.GetGroups()[0].size(), 3u);
    // Two of the three remain, which is still a group. Removing the next one leaves a single
    // member, so the group is emptied and the last command released.
    shared.RemoveCharacter(Id(1));
    EXPECT_EQ(shared.GetGroups()[0].size(), 2u);
    shared.RemoveCharacter(Id(2));
    EXPECT_TRUE(shared.GetGroups()[0].empty());
    EXPECT_EQ(Control(0).FindQueuedCommand(2)->linked, 0);

    // Both commands belong to the same character and could never start together, so no group is
    // made.
    shared.Link(Id(0), 1, Id(0), 2);
    EXPECT_EQ(shared.FindGroupOfCharacter(Id(0)), -1);
}

TEST_F(PlayerControlTest, EquipmentPushesSkipDuplicatesAndClearTheRestFirst)
{
    control.SetQueueMode(true);
    control.PushWaitCommand(1.0f);
    control.PushCommand(CPlayerCommand::ConstructChangeArmament());
    control.PushGotoCommand(CTacticalLevel::Floor(4.0f, 4.0f));
    // One waits already: nothing changes.
    control.PushChangeArmamentCommand();
    // Even in queue mode the push would normally clear the other commands, as the outfit change
    // below does. A waiting duplicate stops it before that.
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::Wait, Kind::ChangeArmament, Kind::Goto}));

    control.CreateAction(CPlayerCommand::ConstructWait(5.0f));
    // Clears first and adds after: the waiting commands that are not equipment changes go, the
    // running wait is stopped, and the outfit change joins the armament change that was kept.
    control.PushChangeOutfitCommand();
    EXPECT_EQ(QueuedKinds(control), std::vector<int32_t>({Kind::ChangeArmament, Kind::ChangeOutfit}));
    EXPECT_EQ(player.GetAction(), nullptr);
    EXPECT_EQ(control.GetCurrentCommand().kind, Kind::None);

    // An outfit change that is current counts as well.
    control.CreateAction(CPlayerCommand::ConstructChangeOutfit());
    control.ClearQueueKeepEquipment();
    // The second argument says whether the current command counts too. Here the queue holds an
    // outfit change as well, so the answer below is the same without it.
    EXPECT_TRUE(control.IsCommandQueued(Kind::ChangeOutfit, true));
    control.CancelLastCommand();
    // The last command is the outfit change, which CancelLastCommand spares, so both stay.
    EXPECT_EQ(control.GetQueue().size(), 2u);
    EXPECT_TRUE(control.IsCommandQueued(Kind::ChangeOutfit, false));
    EXPECT_FALSE(control.IsCommandQueued(Kind::Goto, false));
}

// The answer needs all of these at once: the command is at the front, no action is running, and
// the character is neither dead nor dying.
TEST_F(PlayerControlTest, QueuedCommandStartsOnlyAtTheFrontOfAFreeLivingCharacter)
{
    // A number that is not in the queue is answered with true, so a command that has already gone
    // does not hold up anyone who asks about it.
    EXPECT_TRUE(control.CanStartQueuedCommand(42));
    control.SetQueueMode(true);
    control.PushWaitCommand(1.0f);
    control.PushWaitCommand(2.0f);
    EXPECT_TRUE(control.CanStartQueuedCommand(1));
    // The character is free, but command 1 stands in front.
    EXPECT_FALSE(control.CanStartQueuedCommand(2));
    ASSERT_NE(control.FindQueuedCommand(2), nullptr);
    EXPECT_EQ(control.FindQueuedCommand(2)->value, 2.0f);
    // Two commands were pushed, so number 3 was never given out and the search ends with null.
    EXPECT_EQ(control.FindQueuedCommand(3), nullptr);

    control.CreateAction(CPlayerCommand::ConstructReload());
    EXPECT_FALSE(control.CanStartQueuedCommand(1));
    // Frees the character again, so the refusal below comes from the dying flag and not from the
    // reload.
    player.SetAction(nullptr);
    CWorldCharacter& character = player.GetCharacter();
    // The dying flag alone is enough; the character does not have to be dead yet.
    character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DYING);
    EXPECT_FALSE(control.CanStartQueuedCommand(1));
    EXPECT_FALSE(control.IsPlayerAvailable());
}
