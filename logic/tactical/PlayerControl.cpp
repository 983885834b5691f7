/*
 * Keeps one character's orders in a queue and turns them, one at a time, into actions of the
 * player object. The Push functions build a command and end in PushCommand, which numbers it and
 * either replaces the waiting orders or appends to them, depending on queueMode. Update takes the
 * front command once the character is free and gives it to CreateAction, which records it as
 * currentCommand and starts the action. That record later decides what may be interrupted, and it
 * is what a savegame uses to build the running action again.
 */
#include "logic/tactical/PlayerControl.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionAttack.h"
#include "logic/tactical/PlayerActionDoor.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionInteract.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerActionWeapon.h"
#include "logic/tactical/PlayerState.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "navigation/NavMoveEntities.h"
#include "navigation/NavPath.h"

#include <algorithm>
#include <vector>

namespace Logic::Kv {
namespace {

using Kind = CPlayerCommand::EKind;

// The shortest horizontal ladder direction that StartLadder still normalizes; below it the
// division would be by almost nothing.
constexpr float kTiny = 1.1920929e-7f;
// A stored command: header (tag, version) and the smallest body.
constexpr uint32_t kStoredCommandSize = 4 + 2 + 4 + 1 + 9 * 4 + 4 * 4 + 2 + 2 * 4;

bool IsEquipmentKind(int32_t kind)
{
    // Changes of equipment are protected: clearing the queue keeps them, and a new command does
    // not interrupt one that is running.
    return kind == Kind::ChangeArmament || kind == Kind::ChangeOutfit;
}

bool IsAttackKind(int32_t kind)
{
    // ThrowGrenade and MeleeAttack are not in this group, so in replace mode they cut a running
    // reload short where these three kinds wait for it.
    return kind == Kind::Attack || kind == Kind::AttackPlayer || kind == Kind::AttackRepeated;
}

// A repeat of the command before it that the queue limit counts once.
bool RepeatsPrevious(const CPlayerCommand& previous, const CPlayerCommand& command)
{
    if (previous.kind != command.kind)
        return false;
    // AttackPlayer must match in target and param, MeleeAttack in target alone. Other kinds count
    // each time, even when two neighbours are identical.
    if (command.kind == Kind::AttackPlayer)
        return previous.target == command.target && previous.param == command.param;
    if (command.kind == Kind::MeleeAttack)
        return previous.target == command.target;
    return false;
}

// The kinds after which the level is no longer quiet.
bool EndsQuiet(int32_t kind)
{
    switch (kind) {
    case Kind::Attack: case Kind::AttackPlayer: case Kind::AttackRepeated: case Kind::ThrowGrenade:
    case Kind::MeleeAttack: case Kind::TriggerRemote:
        return true;
    default:
        return false;
    }
}

}  // namespace

// Shared by the controls of all characters: how many of them are withdrawn at present.
std::atomic<int32_t> CPlayerControl::withdrawnCount{0};

CPlayerControl::CPlayerControl(CPlayer& player, CCombat& combat, int32_t aiFlag)
    : CFileObject(TAG, VERSION), player(&player), combat(&combat), aiFlag(aiFlag), worldContext(combat.GetWorld())
{
}

CPlayerControl::~CPlayerControl()
{
    // Gives back this control's share of withdrawnCount, which would otherwise stay one too high
    // after the control is gone.
    SetWithdrawn(false);
}

void CPlayerControl::SetWithdrawn(bool value)
{
    // Only a change moves the shared counter, so setting true twice counts once. The flag must
    // therefore be changed through this function and not written directly.
    if (value != withdrawn)
        withdrawnCount.fetch_add(value ? 1 : -1, std::memory_order_relaxed);
    withdrawn = value;
}

int32_t CPlayerControl::GetCharacterId() const
{
    return player->GetId();
}

bool CPlayerControl::IsPlayerAvailable() const
{
    return player->IsActive();
}

int32_t CPlayerControl::CountDistinctQueued() const
{
    // Each command is compared with its direct neighbour. Attack on 5, attack on 5, Goto, attack
    // on 5, with equal params, count as three: the second is a repeat, the last is not because the
    // Goto stands between.
    int32_t count = 0;
    const CPlayerCommand* previous = nullptr;
    for (const CPlayerCommand& command : queue) {
        if (previous == nullptr || !RepeatsPrevious(*previous, command))
            ++count;
        previous = &command;
    }
    return count;
}

void CPlayerControl::PushCommand(const CPlayerCommand& command)
{
    // The number replaces whatever id the caller gave, such as the -1 of the builder functions. It
    // is used up even when the command is refused below, so ids can have gaps.
    ++commandCounter;
    CPlayerCommand numbered = command;
    numbered.id = commandCounter;
    if (!queueMode) {
        // In replace mode the new order takes the place of the waiting ones, except equipment
        // changes, which stay ahead of it.
        ClearQueueKeepEquipment();
        if (player->GetAction() != nullptr) {
            // An attack waits for a running reload instead of cutting it off.
            const bool afterReload = currentCommand.kind == Kind::Reload && IsAttackKind(numbered.kind);
            // When neither exception holds, the running action is broken off so that Update can
            // start the new command. Otherwise the action finishes first and the command waits in
            // the queue.
            if (!afterReload && !IsEquipmentKind(currentCommand.kind))
                player->InterruptAction(CPlayer::INTERRUPT_COMMAND);
        }
        queue.push_back(numbered);
        return;
    }
    // Runs of repeated attacks take one place, so ten equal AttackPlayer commands in a row count
    // as one. At the limit the command is dropped without a sign to the caller.
    if (CountDistinctQueued() >= QUEUE_LIMIT)
        return;
    // In queue mode a running action is left to finish; guarding is the exception and gives way to
    // the new command. This comes after the limit check, so a refused command does not end the
    // guard.
    if (currentCommand.kind == Kind::Guard && player->GetAction() != nullptr) {
        player->InterruptAction(CPlayer::INTERRUPT_COMMAND);
        currentCommand = CPlayerCommand();
    }
    queue.push_back(numbered);
}

bool CPlayerControl::IsCommandQueued(int32_t kind, bool queueOnly) const
{
    for (const CPlayerCommand& command : queue) {
        if (command.kind == kind)
            return true;
    }
    // currentCommand keeps its kind until another command starts or something clears it, so this
    // asks for the command started last, not for a running action.
    return !queueOnly && currentCommand.kind == kind;
}

CPlayerCommand* CPlayerControl::FindQueuedCommand(int32_t id)
{
    // The pointer leads into the queue itself. It is good until that command leaves the queue or
    // ClearQueueKeepEquipment rebuilds it, which copies even the commands it keeps.
    for (CPlayerCommand& command : queue) {
        if (command.id == id)
            return &command;
    }
    return nullptr;
}

const CPlayerCommand* CPlayerControl::FindQueuedCommand(int32_t id) const
{
    // Casting const away is allowed here because the other overload changes nothing; it merely
    // returns a pointer that could be written through.
    return const_cast<CPlayerControl*>(this)->FindQueuedCommand(id);
}

void CPlayerControl::ClearQueueKeepEquipment()
{
    // The kept commands stay in their old order: Goto, ChangeOutfit, Heal, ChangeArmament becomes
    // ChangeOutfit, ChangeArmament.
    std::deque<CPlayerCommand> kept;
    for (const CPlayerCommand& command : queue) {
        if (IsEquipmentKind(command.kind))
            kept.push_back(command);
    }
    queue.swap(kept);
}

bool CPlayerControl::CancelLastCommand()
{
    // With nothing waiting, the last command is the running one. The result is true here whether
    // or not there was an action to stop.
    if (queue.empty()) {
        CancelCurrentCommand();
        return true;
    }
    // An equipment change at the end blocks the cancelling; the commands before it are not touched
    // in its place.
    if (IsEquipmentKind(queue.back().kind))
        return false;
    queue.pop_back();
    return true;
}

void CPlayerControl::CancelCurrentCommand()
{
    // Without an action, or during an equipment change, currentCommand stays as it is.
    if (player->GetAction() == nullptr || IsEquipmentKind(currentCommand.kind))
        return;
    player->InterruptAction(CPlayer::INTERRUPT_COMMAND);
    currentCommand = CPlayerCommand();
}

void CPlayerControl::PredictFinalState(SPlayerState& out) const
{
    // Starts from the character as it is now, then applies the current command and the queue in
    // order. The order matters, because each path is measured from where the command before it
    // ended: a Heal after a Goto is predicted from the Goto's goal.
    out = SPlayerState(*player);
    if (currentCommand.kind != Kind::None)
        CPlayerCommand::ApplyToState(*combat, currentCommand, out);
    for (const CPlayerCommand& command : queue)
        CPlayerCommand::ApplyToState(*combat, command, out);
}

bool CPlayerControl::CanStartQueuedCommand(int32_t id) const
{
    // An empty queue gives true for whatever id is asked; otherwise just the front command can
    // qualify, and the character must be able to act.
    if (queue.empty())
        return true;
    return queue.front().id == id && player->IsActive() && !player->HasBusyAction() &&
           player->GetBodyState() != CPlayer::BODY_CHOKING;
}

void CPlayerControl::Update(float /*dt*/, CCombat& /*combat*/)
{
    // A character that is not active loses its waiting orders, equipment changes included.
    // currentCommand is not changed.
    if (!player->IsActive()) {
        queue.clear();
        return;
    }
    if (!queue.empty()) {
        // A linked front command holds up the whole queue, so nothing behind it can overtake while
        // it waits for its partners.
        if (queue.front().linked != 0)
            return;
        if (player->IsFree()) {
            // Copied before the pop destroys it, and popped before CreateAction runs: for a ladder
            // that call puts a new command at the front, which a later pop would remove.
            const CPlayerCommand front = queue.front();
            queue.pop_front();
            CreateAction(front);
        } else {
            // While the current action still runs, the player is told which kind comes next.
            player->SetNextCommandKind(queue.front().kind);
        }
        return;
    }
    player->SetNextCommandKind(Kind::None);
    if (!player->IsFree())
        return;
    // Guarding is queued like any other command, so it begins in a later Update and not in this
    // one.
    if (player->GetGuardWhenIdle()) {
        ++commandCounter;
        PushCommand(CPlayerCommand(commandCounter, Kind::Guard));
    } else {
        currentCommand = CPlayerCommand();
    }
}

void CPlayerControl::CreateAction(CPlayerCommand command)
{
    // Recorded before the action is built, and also for kinds that build none, so currentCommand
    // names the last command taken up.
    currentCommand = command;
    CCombat& owner = *combat;
    CPlayer& self = *player;
    CPlayerAction* action = nullptr;
    switch (command.kind) {
    case Kind::RaiseStance: action = new CPlayerActionChangeStance(owner, self, true); break;
    case Kind::LowerStance: action = new CPlayerActionChangeStance(owner, self, false); break;
    case Kind::TakeStance: action = new CPlayerActionTakeStance(owner, self, command.target); break;
    case Kind::Guard: action = new CPlayerActionGuard(owner, self, worldContext); break;
    case Kind::ChangeArmament: action = new CPlayerActionChangeArmament(owner, self, false); break;
    case Kind::ChangeOutfit: action = new CPlayerActionChangeOutfit(owner, self); break;
    case Kind::Goto:
        // target is the movement mode here and value the arrival tolerance, as ConstructGoto
        // stores them.
        action = new CPlayerActionGoto(owner, self, command.points[0], command.target, command.value);
        break;
    case Kind::Intercept:
        action = new CPlayerActionIntercept(owner, self, command.target, command.param, command.value);
        break;
    case Kind::Heal: action = new CPlayerActionHeal(owner, self, command.target); break;
    case Kind::Repair: action = new CPlayerActionRepair(owner, self, command.target); break;
    case Kind::Disarm: action = new CPlayerActionDisarm(owner, self, command.target); break;
    case Kind::AccessContainer: action = new CPlayerActionAccessContainer(owner, self, command.target); break;
    case Kind::Trade: action = new CPlayerActionTrade(owner, self, command.target); break;
    case Kind::Communicate: action = new CPlayerActionCommunicate(owner, self, command.target); break;
    case Kind::HandleDoor:
        action = new CPlayerActionHandleDoor(owner, self, command.param, command.target);
        break;
    // StartLadder gives the player its action itself, so action stays null and the SetAction below
    // is skipped.
    case Kind::UseLadder: StartLadder(command); break;
    case Kind::RotateTo: action = new CPlayerActionRotateTo(owner, self, command.points[0]); break;
    case Kind::Attack: action = new CPlayerActionAttack(owner, self, command.points[0], false); break;
    case Kind::AttackPlayer:
        action = new CPlayerActionAttackPlayer(owner, self, command.target, command.param);
        break;
    case Kind::AttackRepeated:
        action = new CPlayerActionAttackRepeated(owner, self, 3600.0f, 6, command.target, command.param);
        break;
    case Kind::Reload: action = new CPlayerActionReload(owner, self); break;
    case Kind::ThrowGrenade:
        // The target point goes first and the stand point second, the reverse of their order in
        // the command.
        action = new CPlayerActionThrowGrenade(owner, self, command.points[1], command.points[0], command.value);
        break;
    case Kind::MeleeAttack:
        // param says what is struck: 1 for a character, 2 for a vehicle.
        action = new CPlayerActionMeleeAttack(owner, self, command.target, command.param);
        break;
    case Kind::PlantExplosives:
        action = new CPlayerActionPlantExplosives(owner, self, command.target, command.param);
        break;
    case Kind::TriggerRemote: action = new CPlayerActionTriggerRemote(owner, self); break;
    case Kind::PlantMine: action = new CPlayerActionPlantMine(owner, self, command.points[0]); break;
    // Takes effect at once instead of through an action, with the point and target of the command
    // handed on to Die.
    case Kind::Kill:
        // A character that is already dead (a Kill rebuilt from a savegame)
        // does not die again.
        if (self.IsAlive())
            self.Die(command.points[0], command.target, owner);
        break;
    case Kind::Wait: action = new CPlayerActionWait(owner, self, command.value); break;
    case Kind::Beg: action = new CPlayerActionBeg(owner, self, command.value); break;
    case Kind::SetFireMode: action = new CPlayerActionSetFireMode(owner, self, command.target); break;
    default: break;  // CallHelp (the AI's), None
    }
    // From here on the action is reached through the player; this class keeps no pointer to it and
    // deletes none.
    if (action != nullptr)
        self.SetAction(action);
    // The quiet timer is reset when such a command starts, not when it is queued.
    if (EndsQuiet(command.kind))
        owner.ResetQuietTimer();
}

void CPlayerControl::StartLadder(const CPlayerCommand& command)
{
    // Splits the climb in two: a walk to the nearer end, started at once, and a Goto to the
    // farther end, placed at the front of the queue. If a check fails, no action starts, and the
    // command is already used up.
    const CCombatItem* ladder = combat->FindCombatItem(command.target);
    CNavMoveEntity* entity = player->GetEntity();
    if (ladder == nullptr || ladder->GetType() != COMBAT_ITEM_LADDER || entity == nullptr)
        return;
    // The ladder offers (top, bottom) and (bottom, top).
    std::vector<SInteractionSegment> segments;
    ladder->GetInteractionPoints(segments);
    if (segments.size() < 2)
        return;
    CMatVector3 a = segments[1].stand;  // stored second: the bottom
    CMatVector3 b = segments[0].stand;  // stored first: the top
    // The horizontal direction from bottom to top; the height is left out so that the shift below
    // stays level. For stand points one above the other it is almost zero, and the ends then
    // hardly move.
    CMatVector3 d(b.x - a.x, 0.0f, b.z - a.z);
    if (d.Length() > kTiny)
        d = d.GetNormalized();
    // Moves both ends outward, away from each other. With the bottom at x 0 and the top at x 2 the
    // direction is 1 along x, so the bottom goes to minus LADDER_STEP_OFF and the top to 2 plus
    // LADDER_STEP_OFF.
    a.Set(a.x - LADDER_STEP_OFF * d.x, a.y, a.z - LADDER_STEP_OFF * d.z);
    b.Set(b.x + LADDER_STEP_OFF * d.x, b.y, b.z + LADDER_STEP_OFF * d.z);
    // The shift may carry a point off the walkable mesh, so both are snapped before the paths to
    // them are measured.
    entity->SnapToMesh(a, 2);
    entity->SnapToMesh(b, 2);
    const float toA = entity->GetPathLengthTo(a);
    const float toB = entity->GetPathLengthTo(b);
    const CMatVector3* nearEnd = nullptr;
    const CMatVector3* farEnd = nullptr;
    // The end with the shorter path is where the climb begins. Equal lengths, say 8 and 8, go to
    // the second branch and start at the top, which agrees with ApplyToState predicting the
    // bottom. If both lengths are kNoPathLength, neither branch applies and the climb is given up.
    if (toB > toA) {
        nearEnd = &a;
        farEnd = &b;
    } else if (toB < CNavMoveEntity::kNoPathLength) {
        nearEnd = &b;
        farEnd = &a;
    } else {
        return;
    }
    player->SetAction(new CPlayerActionGoto(*combat, *player, *nearEnd, 0, CPlayerCommand::GOTO_TOLERANCE));
    // The second leg is put before the waiting commands, so that none of them starts between
    // reaching the ladder and climbing it.
    CPlayerCommand climb = CPlayerCommand::ConstructGoto(*farEnd, 0);
    climb.value = LADDER_FAR_TOLERANCE;
    // Numbered like a pushed command, so that ids stay unique.
    climb.id = ++commandCounter;
    queue.push_front(climb);
}

void CPlayerControl::PushAttackWithReload(const CPlayerCommand& command)
{
    const CItemStack& ammunition =
        player->GetCharacter().GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_AMMUNITION);
    // With ammunition left, no reload is needed. With one already running, PushCommand lets it
    // finish before the attack, so a second would be superfluous.
    if (ammunition.count > 0 || IsCommandQueued(Kind::Reload, false)) {
        PushCommand(command);
        return;
    }
    // The reload follows the mode in force and may replace the queue. The attack must then be
    // appended, since in replace mode it would clear the reload just queued; the old mode is
    // restored afterwards.
    PushCommand(CPlayerCommand::ConstructReload());
    const bool oldMode = queueMode;
    queueMode = true;
    PushCommand(command);
    queueMode = oldMode;
}

void CPlayerControl::PushGotoCommand(const CMatVector3& point)
{
    PushCommand(CPlayerCommand::ConstructGoto(point, 0));
}

void CPlayerControl::PushEquipmentCommand(const CPlayerCommand& command, bool queueOnly)
{
    // A second change of the same kind is dropped. Otherwise the other orders are cleared and the
    // current action is cancelled whatever queueMode says, though CancelCurrentCommand spares a
    // running equipment change.
    if (IsCommandQueued(command.kind, queueOnly))
        return;
    ClearQueueKeepEquipment();
    CancelCurrentCommand();
    PushCommand(command);
}

void CPlayerControl::PushChangeArmamentCommand()
{
    // Looks at the queue alone, so a new armament change can be ordered while one is still
    // running.
    PushEquipmentCommand(CPlayerCommand::ConstructChangeArmament(), true);
}

void CPlayerControl::PushChangeOutfitCommand()
{
    // Counts the current command as well, so an outfit change that is under way is not ordered a
    // second time.
    PushEquipmentCommand(CPlayerCommand::ConstructChangeOutfit(), false);
}

void CPlayerControl::PushAttackCommand(const CMatVector3& point)
{
    // The three attack kinds pass through the ammunition check; grenades and melee blows go
    // straight to PushCommand.
    PushAttackWithReload(CPlayerCommand::ConstructAttack(point));
}

void CPlayerControl::PushAttackPlayerCommand(int32_t target, int32_t param)
{
    PushAttackWithReload(CPlayerCommand::ConstructAttackPlayer(target, param));
}

void CPlayerControl::PushAttackRepeatedCommand(int32_t target, int32_t param)
{
    PushAttackWithReload(CPlayerCommand::ConstructAttackRepeated(target, param));
}

void CPlayerControl::PushReloadCommand()
{
    PushCommand(CPlayerCommand::ConstructReload());
}

void CPlayerControl::PushWaitCommand(float seconds)
{
    PushCommand(CPlayerCommand::ConstructWait(seconds));
}

void CPlayerControl::PushThrowGrenadeCommand(const CMatVector3& standPoint, const CMatVector3& targetPoint,
                                             float value)
{
    PushCommand(CPlayerCommand::ConstructThrowGrenade(standPoint, targetPoint, value));
}

void CPlayerControl::PushMeleeAttackCommand(int32_t target, int32_t param)
{
    PushCommand(CPlayerCommand::ConstructMeleeAttack(target, param));
}

void CPlayerControl::PushPlantExplosivesCommand(int32_t target, int32_t param)
{
    PushCommand(CPlayerCommand::ConstructPlantExplosives(target, param));
}

void CPlayerControl::PushHandleDoorCommand(int32_t target, int32_t doorAction)
{
    PushCommand(CPlayerCommand::ConstructHandleDoor(target, doorAction));
}

void CPlayerControl::PushTriggerRemoteCommand()
{
    PushCommand(CPlayerCommand(-1, Kind::TriggerRemote));
}

void CPlayerControl::PushHealCommand(int32_t target)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::Heal, target));
}

void CPlayerControl::PushRepairCommand(int32_t target)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::Repair, target));
}

void CPlayerControl::PushDisarmCommand(int32_t target)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::Disarm, target));
}

void CPlayerControl::PushAccessContainerCommand(int32_t target)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::AccessContainer, target));
}

void CPlayerControl::PushTradeCommand(int32_t target)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::Trade, target));
}

void CPlayerControl::PushCommunicateCommand(int32_t target)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::Communicate, target));
}

void CPlayerControl::PushUseLadderCommand(int32_t target)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::UseLadder, target));
}

void CPlayerControl::PushRaiseStanceCommand()
{
    PushCommand(CPlayerCommand(-1, Kind::RaiseStance));
}

void CPlayerControl::PushLowerStanceCommand()
{
    PushCommand(CPlayerCommand(-1, Kind::LowerStance));
}

void CPlayerControl::PushTakeStanceCommand(int32_t stance)
{
    PushCommand(CPlayerCommand::ConstructTakeStance(stance));
}

void CPlayerControl::PushSetFireModeCommand(int32_t mode)
{
    PushCommand(CPlayerCommand::ConstructWithTarget(Kind::SetFireMode, mode));
}

void CPlayerControl::ToggleGuard()
{
    // Switching on just sets the wish, and Update queues the guard once the character is idle.
    // Switching off also has to end a guard that is running or waiting.
    const bool guarding = !player->GetGuardWhenIdle();
    player->SetGuardWhenIdle(guarding);
    if (guarding)
        return;
    const CPlayerAction* action = player->GetAction();
    if (action != nullptr && action->GetType() == CPlayerAction::TYPE_GUARD)
        player->InterruptAction(CPlayer::INTERRUPT_COMMAND);
    // The current command counts too. What follows drops the waiting commands other than equipment
    // changes, not the guard alone.
    if (IsCommandQueued(Kind::Guard, false))
        ClearQueueKeepEquipment();
}

bool CPlayerControl::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    // Everything is read into locals first, so a failed read leaves the control, its queue and the
    // withdrawn count as they were.
    int32_t loadedCounter = 0;
    uint8_t loadedWithdrawn = 0;
    if (!BaseReadChecked(stream, loadedCounter) || !BaseReadChecked(stream, loadedWithdrawn))
        return false;
    // A foreign chunk leaves the stream at an unknown place, so it fails the
    // whole control rather than only emptying the command.
    CPlayerCommand loadedCurrent;
    if (!ReadChunk(stream, loadedCurrent))
        return false;
    uint32_t count = 0;
    // kStoredCommandSize comes to 73 bytes: 6 of chunk header and the 67 that CPlayerCommand::Save
    // writes.
    if (!BaseReadCheckedCount(stream, count, kStoredCommandSize))
        return false;
    std::deque<CPlayerCommand> loadedQueue;
    for (uint32_t i = 0; i < count; ++i) {
        CPlayerCommand command;
        if (!ReadChunk(stream, command))
            return false;
        loadedQueue.push_back(command);
    }
    // The counter must be restored before CreateAction, because a ladder command takes a number
    // from it for its second leg. SetWithdrawn is used so that the shared count follows the loaded
    // flag.
    queue.clear();
    commandCounter = loadedCounter;
    SetWithdrawn(loadedWithdrawn != 0);
    currentCommand = CPlayerCommand();
    // Actions are not stored: the current command builds its action anew.
    CreateAction(loadedCurrent);
    // Appended and not assigned, so that a command which CreateAction has put into the queue stays
    // in front of the loaded ones.
    queue.insert(queue.end(), loadedQueue.begin(), loadedQueue.end());
    return true;
}

bool CPlayerControl::Save(CBaseStreamOut& stream) const
{
    // The order must match Load. queueMode is not written, and neither is the linked mark of the
    // commands, so loaded commands wait for no partners.
    stream.WriteInt32(commandCounter);
    stream.WriteBool(withdrawn);
    WriteChunk(stream, currentCommand);
    stream.WriteUInt32(uint32_t(queue.size()));
    for (const CPlayerCommand& command : queue)
        WriteChunk(stream, command);
    return true;
}

}  // namespace Logic::Kv
