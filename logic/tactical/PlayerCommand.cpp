/*
 * Packs orders into one general record, predicts where an order leaves a character, and stores the
 * record in a savegame. The builder functions decide what the shared fields mean for a kind:
 * target may hold a character, an item, a stance or a movement mode, so the kind must be known
 * before a field is read. ApplyToState reads the fields back under the same meanings and changes a
 * predicted state, not the character itself. Load and Save walk the fields in one fixed order,
 * which has to stay the same in both.
 */
#include "logic/tactical/PlayerCommand.h"

#include "logic/level/LogicRead.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "navigation/NavMoveEntities.h"
#include "navigation/NavPath.h"

#include <cstring>
#include <utility>
#include <vector>

namespace Logic::Kv {
namespace {

// The length of the owner's path from the state's position to the goal;
// false when the owner has no walker or no path reaches the goal.
bool FindPathLength(CCombat& combat, const SPlayerState& state, const CMatVector3& goal, CNavPath& path,
                    float& length)
{
    // The search starts at the predicted position in the state, not where the owner stands now, so
    // that commands applied one after another measure from where the previous one ended. The owner
    // is needed for its walker, which does the search.
    CPlayer* owner = combat.FindPlayer(state.ownerId);
    if (owner == nullptr || owner->GetEntity() == nullptr)
        return false;
    path = CNavPath(state.GetPosition(), goal);
    if (!owner->GetEntity()->FindPath(path))
        return false;
    // Written on success alone. The path then holds the found route, from which ApplyToState picks
    // a stopping point.
    length = path.GetLength();
    return true;
}

// The nearest stand point of the item by path; false when none is reached.
bool NearestStandPoint(CCombat& combat, const SPlayerState& state, int32_t itemId, CMatVector3& out)
{
    const CCombatItem* item = combat.FindCombatItem(itemId);
    if (item == nullptr)
        return false;
    std::vector<SInteractionSegment> segments;
    item->GetInteractionPoints(segments);
    bool found = false;
    float best = 0.0f;
    for (const SInteractionSegment& segment : segments) {
        CNavPath path;
        float length = 0.0f;
        if (!FindPathLength(combat, state, segment.stand, path, length))
            continue;
        // The first reachable point is taken whatever its length, a later one when it is strictly
        // shorter: lengths 12, 7 and 7 give the second point. When none is reached, out keeps what
        // the caller had in it.
        if (!found || length < best) {
            found = true;
            best = length;
            out = segment.stand;
        }
    }
    return found;
}

// A command of the kind on a target, with its parameter.
CPlayerCommand WithTargetAndParam(int32_t kind, int32_t target, int32_t param)
{
    CPlayerCommand command = CPlayerCommand::ConstructWithTarget(kind, target);
    command.param = param;
    return command;
}

// A command of the kind at one point.
CPlayerCommand AtPoint(int32_t kind, const CMatVector3& point)
{
    CPlayerCommand command(-1, kind);
    command.points[0] = point;
    return command;
}

// A command of the kind that lasts the seconds.
CPlayerCommand ForSeconds(int32_t kind, float seconds)
{
    CPlayerCommand command(-1, kind);
    command.value = seconds;
    return command;
}

}  // namespace

CPlayerCommand::CPlayerCommand() : CPlayerCommand(0, None) {}

CPlayerCommand::CPlayerCommand(int32_t id, int32_t kind) : CFileObject(TAG, VERSION), id(id), kind(kind) {}

void CPlayerCommand::Swap(CPlayerCommand& other)
{
    // Exchanges whole records, linked included, although linked is not part of what is stored.
    std::swap(*this, other);
}

CPlayerCommand CPlayerCommand::ConstructGoto(const CMatVector3& point, int32_t movementMode)
{
    // For a Goto, target carries the movement mode and not an id, and value carries the distance
    // at which the character counts as arrived.
    CPlayerCommand command(-1, Goto);
    command.points[0] = point;
    command.target = movementMode;
    command.value = GOTO_TOLERANCE;
    return command;
}

CPlayerCommand CPlayerCommand::ConstructIntercept(int32_t playerId, float tolerance)
{
    CPlayerCommand command(-1, Intercept);
    command.target = playerId;
    command.value = tolerance;
    command.param = 0;
    return command;
}

CPlayerCommand CPlayerCommand::ConstructRotateTo(const CMatVector3& lookPoint, const CMatVector3& standPoint)
{
    // The look point comes first and the stand point second. ApplyToState uses both, while
    // CPlayerControl::CreateAction hands the action just the look point.
    CPlayerCommand command(-1, RotateTo);
    command.points[0] = lookPoint;
    command.points[1] = standPoint;
    return command;
}

CPlayerCommand CPlayerCommand::ConstructTakeStance(int32_t stance)
{
    // The stance travels in target, where both ApplyToState and the action look for it.
    return ConstructWithTarget(TakeStance, stance);
}

CPlayerCommand CPlayerCommand::ConstructChangeArmament()
{
    return CPlayerCommand(-1, ChangeArmament);
}

CPlayerCommand CPlayerCommand::ConstructChangeOutfit()
{
    return CPlayerCommand(-1, ChangeOutfit);
}

CPlayerCommand CPlayerCommand::ConstructReload()
{
    return CPlayerCommand(-1, Reload);
}

CPlayerCommand CPlayerCommand::ConstructMeleeAttack(int32_t playerId, int32_t param)
{
    return WithTargetAndParam(MeleeAttack, playerId, param);
}

CPlayerCommand CPlayerCommand::ConstructAttack(const CMatVector3& aimPoint)
{
    return AtPoint(Attack, aimPoint);
}

CPlayerCommand CPlayerCommand::ConstructAttackPlayer(int32_t playerId, int32_t param)
{
    return WithTargetAndParam(AttackPlayer, playerId, param);
}

CPlayerCommand CPlayerCommand::ConstructAttackRepeated(int32_t playerId, int32_t param)
{
    return WithTargetAndParam(AttackRepeated, playerId, param);
}

CPlayerCommand CPlayerCommand::ConstructThrowGrenade(const CMatVector3& standPoint, const CMatVector3& targetPoint,
                                                     float value)
{
    // Stand point in points[0], target in points[1]. The action's constructor takes them the other
    // way round, so CreateAction swaps them; value arrives there as the angle.
    CPlayerCommand command(-1, ThrowGrenade);
    command.points[0] = standPoint;
    command.points[1] = targetPoint;
    command.value = value;
    return command;
}

CPlayerCommand CPlayerCommand::ConstructPlantExplosives(int32_t itemId, int32_t param)
{
    return WithTargetAndParam(PlantExplosives, itemId, param);
}

CPlayerCommand CPlayerCommand::ConstructPlantMine(const CMatVector3& point)
{
    return AtPoint(PlantMine, point);
}

CPlayerCommand CPlayerCommand::ConstructHeal(int32_t playerId)
{
    return ConstructWithTarget(Heal, playerId);
}

CPlayerCommand CPlayerCommand::ConstructHandleDoor(int32_t itemId, int32_t doorAction)
{
    // The item is in target and the door action in param; the action's constructor expects the
    // door action first.
    return WithTargetAndParam(HandleDoor, itemId, doorAction);
}

CPlayerCommand CPlayerCommand::ConstructCallHelp(const CMatVector3& point, int32_t playerId)
{
    CPlayerCommand command = ConstructWithTarget(CallHelp, playerId);
    command.points[0] = point;
    return command;
}

CPlayerCommand CPlayerCommand::ConstructWait(float seconds)
{
    return ForSeconds(Wait, seconds);
}

CPlayerCommand CPlayerCommand::ConstructBeg(float seconds)
{
    return ForSeconds(Beg, seconds);
}

CPlayerCommand CPlayerCommand::ConstructWithTarget(int32_t kind, int32_t target)
{
    CPlayerCommand command(-1, kind);
    command.target = target;
    return command;
}

void CPlayerCommand::SetPoint(int32_t index, const CMatVector3& point)
{
    // An index outside 0 to 2 is ignored without a sign, which keeps the write inside the array.
    if (index >= 0 && index < 3)
        points[index] = point;
}

bool CPlayerCommand::ApplyToState(CCombat& combat, const CPlayerCommand& command, SPlayerState& state)
{
    // The result speaks of the position alone: stance and aim changes alter the state and still
    // give false. Where a character, item or path is missing, the state is left as it was.
    switch (command.kind) {
    case RaiseStance:
        // The stance moves one step and stops at the highest; freePose is cleared even when the
        // stance could not rise.
        if (state.stance < CPlayer::STANCE_AIMING)
            ++state.stance;
        state.freePose = false;
        return false;
    case LowerStance:
        if (state.stance > CPlayer::STANCE_PRONE)
            --state.stance;
        state.freePose = false;
        return false;
    case TakeStance:
        state.stance = command.target;
        state.freePose = false;
        return false;
    case Intercept:
    case Heal:
    case Repair:
    case Trade:
    case Communicate:
    case MeleeAttack: {
        const CPlayer* other = combat.FindPlayer(command.target);
        if (other == nullptr)
            return false;
        // The character walks up to the other one and stops APPROACH_DISTANCE short along the
        // path, not in a straight line. A path of 25 puts the predicted position at 15 along it;
        // with a path of 6 the state stays unchanged.
        CNavPath path;
        float length = 0.0f;
        if (!FindPathLength(combat, state, other->GetPosition(), path, length))
            return false;
        // A target nearer than that gives no point on the path.
        CMatVector3 stop;
        if (length < APPROACH_DISTANCE || !path.GetPointAtDistance(length - APPROACH_DISTANCE, stop))
            return false;
        state.SetPosition(stop);
        return true;
    }
    case Disarm: {
        const CCombatItem* item = combat.FindCombatItem(command.target);
        if (item == nullptr)
            return false;
        // The item's own position is taken as the goal, with no path search, so this prediction
        // holds even where no path leads there.
        state.SetPosition(item->GetTransform().row3);
        return true;
    }
    case Goto:
    case PlantMine:
        state.SetPosition(command.points[0]);
        return true;
    case AccessContainer:
    case HandleDoor:
    case PlantExplosives: {
        // A separate variable, so that the state is touched only once a stand point has been
        // found.
        CMatVector3 stand;
        if (!NearestStandPoint(combat, state, command.target, stand))
            return false;
        state.SetPosition(stand);
        return true;
    }
    case UseLadder: {
        const CCombatItem* item = combat.FindCombatItem(command.target);
        if (item == nullptr || item->GetType() != COMBAT_ITEM_LADDER)
            return false;
        std::vector<SInteractionSegment> segments;
        item->GetInteractionPoints(segments);
        // Both ends are needed, since the entries 0 and 1 are read just below.
        if (segments.size() < 2)
            return false;
        // The bottom (stored second) first, so that equal lengths keep it.
        const CMatVector3 ends[2] = {segments[1].stand, segments[0].stand};
        // The end with the longer path wins, because the character starts climbing at the near end
        // and finishes at the far one: bottom 5 and top 30 predict the top. An end without a path,
        // or with length 0, is not chosen. This must agree with CPlayerControl::StartLadder, which
        // picks the ends for the real climb.
        float best = 0.0f;
        const CMatVector3* chosen = nullptr;
        for (const CMatVector3& end : ends) {
            CNavPath path;
            float length = 0.0f;
            if (FindPathLength(combat, state, end, path, length) && length > best) {
                best = length;
                chosen = &end;
            }
        }
        if (chosen == nullptr)
            return false;
        state.SetPosition(*chosen);
        return true;
    }
    case RotateTo:
        state.SetAimTarget(command.points[0]);
        state.SetPosition(command.points[1]);
        return true;
    case AttackPlayer:
    case AttackRepeated: {
        const CPlayer* other = combat.FindPlayer(command.target);
        if (other == nullptr)
            return false;
        // The aim goes to where the target stands at the moment of the prediction; the target's
        // own queued commands are not considered.
        state.SetAimTarget(other->GetGroundPosition());
        return false;
    }
    case Attack:
        state.SetAimTarget(command.points[0]);
        return false;
    case ThrowGrenade:
        state.SetPosition(command.points[0]);
        state.SetAimTarget(command.points[1]);
        return true;
    // Kinds such as Reload, Wait or ChangeOutfit leave position, stance and aim as they are.
    default:
        return false;
    }
}

bool CPlayerCommand::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    // Fields are read into a local record and copied over at the end, so a read that fails halfway
    // leaves this command unchanged. The copy also clears linked.
    CPlayerCommand loaded;
    uint8_t storedKind = 0;
    if (!BaseReadChecked(stream, loaded.id) || !BaseReadChecked(stream, storedKind))
        return false;
    // No kind beyond the table is ever written.
    if (storedKind >= KIND_COUNT)
        return false;
    // The kind takes one byte in the stream but is an int32_t in memory. The check above lets 0 to
    // 31 through.
    loaded.kind = storedKind;
    for (CMatVector3& point : loaded.points) {
        if (!LogicReadVector(stream, point))
            return false;
    }
    uint32_t valueBits = 0;
    uint32_t value2Bits = 0;
    if (!BaseReadChecked(stream, loaded.target) || !BaseReadChecked(stream, loaded.param) ||
        !BaseReadChecked(stream, loaded.param2) || !BaseReadChecked(stream, loaded.param3) ||
        !BaseReadChecked(stream, loaded.flagA) || !BaseReadChecked(stream, loaded.flagB) ||
        !BaseReadChecked(stream, valueBits) || !BaseReadChecked(stream, value2Bits))
        return false;
    // The raw words: some kinds keep an integer in the number's place.
    std::memcpy(&loaded.value, &valueBits, sizeof(float));
    std::memcpy(&loaded.value2, &value2Bits, sizeof(float));
    *this = loaded;
    return true;
}

bool CPlayerCommand::Save(CBaseStreamOut& stream) const
{
    // The body is 67 bytes: 4 for the id, 1 for the kind, 36 for the points, 16 for target and the
    // params, 2 flags and 8 for the two values. A change here must be matched in Load and in
    // kStoredCommandSize in PlayerControl.cpp.
    stream.WriteInt32(id);
    stream.WriteUInt8(uint8_t(kind));
    for (const CMatVector3& point : points)
        stream.WriteFloat(point.x).WriteFloat(point.y).WriteFloat(point.z);
    stream.WriteInt32(target).WriteInt32(param).WriteInt32(param2).WriteInt32(param3);
    stream.WriteUInt8(flagA).WriteUInt8(flagB);
    uint32_t valueBits = 0;
    uint32_t value2Bits = 0;
    // Copies the bits instead of converting the number, so that an integer kept in a float's place
    // comes back exactly.
    std::memcpy(&valueBits, &value, sizeof(float));
    std::memcpy(&value2Bits, &value2, sizeof(float));
    stream.WriteUInt32(valueBits).WriteUInt32(value2Bits);
    return true;
}

bool CPlayerCommand::IsSameStored(const CPlayerCommand& other) const
{
    // Compares bits and not numbers: 0.0 and -0.0 differ here, while a NaN equals another with the
    // same bits. That suits values that may really hold an integer, and it matches what Save
    // writes.
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; };
    for (int32_t i = 0; i < 3; ++i) {
        if (!same(points[i].x, other.points[i].x) || !same(points[i].y, other.points[i].y) ||
            !same(points[i].z, other.points[i].z))
            return false;
    }
    return id == other.id && kind == other.kind && flagA == other.flagA && flagB == other.flagB &&
           target == other.target && param == other.param && param2 == other.param2 && param3 == other.param3 &&
           same(value, other.value) && same(value2, other.value2);
}

}  // namespace Logic::Kv
