#include "logic/tactical/CombatCommentary.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/WorldCharacter.h"

#include <algorithm>
#include <vector>

namespace Logic::Kv {
namespace {

// Relation events of the living mercenaries toward the character.
constexpr int32_t kReactionKilled = 3;
constexpr int32_t kReactionLevelGained = 4;

}  // namespace

void CCombatCommentary::OnCharacterEvent(CPlayer& player, CCombat& combat, std::unique_ptr<CPlayerEvent> event)
{
    if (event == nullptr)
        return;
    CWorldCharacter& character = player.GetCharacter();
    const int32_t id = event->id;
    character.GetEvents().PostEvent(std::move(event));
    if (character.GetFaction() != FACTION_MERCENARIES)
        return;
    int32_t reaction = 0;
    if (id == EVENT_KILLED)
        reaction = kReactionKilled;
    else if (id == EVENT_LEVEL_GAINED)
        reaction = kReactionLevelGained;
    else
        return;
    std::vector<CPlayer*> mercs;
    combat.CollectAliveMercs(mercs);
    for (CPlayer* merc : mercs)
        merc->GetCharacter().UpdateRelation(character, reaction);
}

void CCombatCommentary::OnAttacked(int32_t attackerId, CPlayer& player)
{
    CWorldCharacter& character = player.GetCharacter();
    if (character.GetFaction() != FACTION_MERCENARIES)
        return;
    const auto found = records.find(character.GetName());
    if (found == records.end() || found->second == nullptr)
        return;
    SCommentaryRecord& record = *found->second;
    SCommentaryRecord::SAttackSlot* slot = nullptr;
    for (SCommentaryRecord::SAttackSlot& candidate : record.slots) {
        if (candidate.attacker == attackerId) {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr) {
        // The oldest slot; ties keep the earlier one.
        slot = &record.slots[0];
        float oldest = std::max(record.slots[0].age, -1.0f);
        for (SCommentaryRecord::SAttackSlot& candidate : record.slots) {
            if (candidate.age > oldest) {
                oldest = candidate.age;
                slot = &candidate;
            }
        }
        slot->attacker = attackerId;
    }
    slot->age = 0.0f;
    for (const SCommentaryRecord::SAttackSlot& each : record.slots) {
        if (!(each.age <= kAttackWindow))
            return;
    }
    character.GetEvents().PostEvent(
        std::make_unique<CPlayerEvent>(EVENT_UNDER_FIRE, player.GetGroundPosition(), CPlayerEvent::DEFAULT_DELAY));
}

void CCombatCommentary::AgeAttacks(float dt)
{
    for (auto& [name, record] : records) {
        if (record == nullptr)
            continue;
        for (SCommentaryRecord::SAttackSlot& slot : record->slots) {
            if (slot.age < 3.4028235e38f)
                slot.age += dt;
        }
    }
}

}  // namespace Logic::Kv
