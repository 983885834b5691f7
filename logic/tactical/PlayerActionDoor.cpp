#include "logic/tactical/PlayerActionDoor.h"

#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/CharacterEventQueue.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionArmament.h"
#include "logic/tactical/PlayerActionMove.h"
#include "logic/tactical/PlayerActionStance.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/tactical/PlayerListener.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "navigation/NavMoveEntities.h"

#include <memory>
#include <vector>

namespace Logic::Kv {
namespace {

constexpr float kDurations[CPlayerActionHandleDoor::MODE_COUNT] = {1.01f, 0.9f, 1.4f, 2.83f, 2.77f};
constexpr int32_t kNoiseEntries[CPlayerActionHandleDoor::MODE_COUNT] = {7, 7, 8, 10, 9};
constexpr int32_t kDerivedForcing = 15;
constexpr int32_t kDerivedPicking = 14;
constexpr int32_t kCounterForced = 34;
constexpr int32_t kCounterForceFailed = 35;
constexpr int32_t kCounterPicked = 32;
constexpr int32_t kCounterPickFailed = 33;
constexpr float kSpotTolerance = 1.5f;

bool IsValidMode(int32_t mode)
{
    return mode >= 0 && mode < CPlayerActionHandleDoor::MODE_COUNT;
}

// The opener in the second hand, with a charge left; null otherwise.
const SItemDefinition* HandOpener(const CCombat& combat, const CPlayer& player, const CItemStack** stackOut)
{
    const CWorldCharacter& character = player.GetCharacter();
    const CItemStack& stack = character.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND);
    if (stack.id == CItemStack::EMPTY_ID)
        return nullptr;
    const SItemDefinition* definition = FindItemDefinition(combat.GetItemTable(), stack.id);
    if (definition == nullptr || definition->kind != ITEM_KIND_ITEM ||
        definition->data.item.type != CPlayerActionHandleDoor::kOpenerType)
        return nullptr;
    if (stackOut != nullptr)
        *stackOut = &stack;
    return definition;
}

}  // namespace

CPlayerActionHandleDoor::CPlayerActionHandleDoor(CCombat& combat, CPlayer& player, int32_t mode, int32_t doorId)
    : CPlayerAction(combat, player, GetModeDuration(mode), TYPE), doorId(doorId), mode(mode)
{
}

float CPlayerActionHandleDoor::GetModeDuration(int32_t mode)
{
    return IsValidMode(mode) ? kDurations[mode] : 0.0f;
}

float CPlayerActionHandleDoor::GetTriggerTime(int32_t mode, int32_t side)
{
    const int32_t s = side < 0 || side > 2 ? 2 : side;
    if (mode == MODE_OPEN)
        return s == 2 ? 0.5f : 0.7f;
    if (mode == MODE_CLOSE)
        return s == 0 ? 0.6f : 0.5f;
    return 0.0f;
}

bool CPlayerActionHandleDoor::CanHandle(const CPlayer& player, const CCombatItemDoor& door, int32_t mode)
{
    const CWorldCharacter& character = player.GetCharacter();
    switch (mode) {
    case MODE_CLOSE: return true;
    case MODE_UNLOCK: {
        const CItemStack& stack = character.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND);
        return stack.id != CItemStack::EMPTY_ID && stack.id == door.GetExtraValue();
    }
    case MODE_FORCE: return character.GetDerivedValue(kDerivedForcing, float(door.GetDifficulty())) > 0.0f;
    case MODE_PICK: return character.GetDerivedValue(kDerivedPicking, float(door.GetDifficulty())) > 0.0f;
    default: return false;
    }
}

void CPlayerActionHandleDoor::Post(CCharacterEventQueue& events, int32_t id) const
{
    events.PostEventAt(id, player->GetGroundPosition());
}

int32_t CPlayerActionHandleDoor::Begin(CCharacterEventQueue& events)
{
    CCombatItemDoor* door = combat->FindDoor(doorId);
    CNavMoveEntity* entity = player->GetEntity();
    if (door == nullptr || !IsValidMode(mode) || entity == nullptr)
        return RESULT_FAILED;
    side = door->GetSharedSide();

    std::vector<SInteractionSegment> spots;
    door->GetInteractionPoints(spots);
    int best = -1;
    float bestLength = CNavMoveEntity::kNoPathLength;
    for (size_t i = 0; i < spots.size(); ++i) {
        const float length = entity->GetPathLengthTo(spots[i].stand);
        if (length < bestLength) {
            bestLength = length;
            best = int(i);
        }
    }
    if (best < 0)
        return RESULT_FAILED;
    if (best == 0)
        firstSpot = 0;
    triggerTime = GetTriggerTime(mode, side);

    if (door->GetDifficulty() > 0 && combat->GetHumanKnowledge().KnowsItem(doorId) && !CanHandle(*player, *door, mode)) {
        Post(events, EVENT_CANNOT);
        return RESULT_FAILED;
    }
    const bool lockWork = mode >= MODE_UNLOCK;
    PushPre(new CPlayerActionGoto(*combat, *player, spots[size_t(best)].stand, 0, kSpotTolerance));
    PushPre(new CPlayerActionRotateTo(*combat, *player, spots[size_t(best)].target));
    if (lockWork)
        PushPre(new CPlayerActionChangeArmament(*combat, *player, true));
    PushPre(new CPlayerActionTakeStance(*combat, *player, CPlayer::STANCE_STANDING));
    PushPost(new CPlayerActionTakeStance(*combat, *player, player->GetStance()));
    if (lockWork)
        PushPost(new CPlayerActionChangeArmament(*combat, *player, false));
    return RESULT_RUNNING;
}

int32_t CPlayerActionHandleDoor::Update(float /*dt*/, CCharacterEventQueue& events, const PlayerListenerList& listeners)
{
    CCombatItemDoor* door = combat->FindDoor(doorId);
    if (door == nullptr)
        return RESULT_FAILED;
    const int32_t wanted = mode == MODE_CLOSE ? CCombatItemDoor::STATE_CLOSED : CCombatItemDoor::STATE_OPEN;
    if (door->GetState() == wanted)
        return RESULT_DONE;
    if (door->GetDifficulty() > 0 && combat->GetHumanKnowledge().KnowsItem(doorId) && !CanHandle(*player, *door, mode)) {
        Post(events, EVENT_CANNOT);
        return RESULT_FAILED;
    }

    NotifyListeners(listeners);
    player->pendingNoise += player->GetLoudnessTable().noise[kNoiseEntries[mode]];
    if ((mode == MODE_OPEN || mode == MODE_CLOSE) && !moved && elapsed >= triggerTime) {
        moved = true;
        if (door->GetState() == CCombatItemDoor::STATE_CLOSED) {
            if (!door->IsLocked())
                door->SetState(CCombatItemDoor::STATE_OPEN, player->GetId());
        } else if (door->GetState() == CCombatItemDoor::STATE_OPEN) {
            door->SetState(CCombatItemDoor::STATE_CLOSED, player->GetId());
        }
    }
    if (!durationReached)
        return RESULT_RUNNING;

    // Sightings never store doors; a door handled by one of ours is stored
    // outright, so that its lock is known from now on.
    if (player->GetFaction() == FACTION_MERCENARIES)
        combat->GetHumanKnowledge().StoreItem(CKnowledgeItem(player->GetId(), *door));
    switch (mode) {
    case MODE_OPEN:
        if (door->GetState() != CCombatItemDoor::STATE_CLOSED)
            return RESULT_DONE;
        Post(events, EVENT_STAYS_SHUT);
        return RESULT_FAILED;
    case MODE_CLOSE: return RESULT_DONE;
    case MODE_UNLOCK:
        if (door->IsLocked()) {
            const CItemStack* stack = nullptr;
            const SItemDefinition* key = HandOpener(*combat, *player, &stack);
            if (key == nullptr || key->data.item.subType != kKeyVariant || stack->id != door->GetExtraValue()) {
                Post(events, EVENT_STAYS_SHUT);
                return RESULT_FAILED;
            }
            door->SetLock(CCombatItemDoor::kUnlocked);
        }
        Post(events, EVENT_LOCK_OPENED);
        return RESULT_DONE;
    default: return TryLock(*door, events);
    }
}

int32_t CPlayerActionHandleDoor::TryLock(CCombatItemDoor& door, CCharacterEventQueue& events)
{
    CWorldCharacter& character = player->GetCharacter();
    const CItemStack* stack = nullptr;
    // Without a tool, or with its charges used up, there is nothing to try with.
    if (HandOpener(*combat, *player, &stack) == nullptr || stack->charges <= 0) {
        Post(events, EVENT_CANNOT);
        return RESULT_FAILED;
    }
    const bool forcing = mode == MODE_FORCE;
    const int32_t lock = door.GetDifficulty();
    const int32_t result =
        character.RollSkillCheck(forcing ? CWorldCharacter::CHECK_FORCING : CWorldCharacter::CHECK_TOOL, float(lock));
    character.GetInventory().UseItemCharge();
    CWorldCharacterStatistics& statistics = character.GetStatistics();
    if (result > 0) {
        const bool wasLocked = door.IsLocked();
        door.SetLock(CCombatItemDoor::kUnlocked);
        if (wasLocked) {
            SetExperienceReward(experienceReward + kLockExperience);
            statistics.Add(forcing ? kCounterForced : kCounterPicked, 1);
        }
        Post(events, EVENT_LOCK_OPENED);
        Post(events, EVENT_SUCCESS);
        return RESULT_DONE;
    }
    Reset();
    auto failed = std::make_unique<CPlayerEvent>(EVENT_LOCK_FAILED, player->GetGroundPosition(), mode,
                                                 CPlayerEvent::DEFAULT_DELAY);
    failed->valueB = side;
    events.PostEvent(std::move(failed));
    Post(events, EVENT_TRY_FAILED);
    statistics.Add(forcing ? kCounterForceFailed : kCounterPickFailed, 1);
    return RESULT_RUNNING;
}

void CPlayerActionHandleDoor::End(CCharacterEventQueue& events)
{
    Post(events, EVENT_ENDED_EARLY);
    CPlayerAction::End(events);
}

void CPlayerActionHandleDoor::Reset()
{
    if ((mode == MODE_OPEN || mode == MODE_CLOSE) && elapsed >= triggerTime) {
        // The door has moved; the action ends.
        elapsed = duration;
        return;
    }
    if (!durationReached)
        Post(player->GetCharacter().GetEvents(), EVENT_ENDED_EARLY);
    CPlayerAction::Reset();
}

void CPlayerActionHandleDoor::NotifyListener(CPlayerListener& listener)
{
    listener.OnHandleDoor(duration, mode, side, firstSpot != 0);
}

}  // namespace Logic::Kv
