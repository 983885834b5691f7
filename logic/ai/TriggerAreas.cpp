#include "logic/ai/TriggerAreas.h"

#include "logic/ai/KnowledgeHuman.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/world/WorldCharacter.h"

namespace Logic::Kv {

namespace {

constexpr float kSightedCertainty = 99.9f;
constexpr float kSightedAge = 3.0f;

}  // namespace

void UpdateTriggerAreas(STriggerAreas& state, CCombat& combat)
{
    state.occupied.clear();
    for (const STriggerArea& area : state.areas) {
        if (const CCombatItem* item = combat.FindCombatItem(area.itemId)) {
            if (item->GetType() == COMBAT_ITEM_DOOR && item->GetState() == 2)
                continue;
            if (item->GetType() == COMBAT_ITEM_EXPLOSIVES_SPOT && item->GetState() != 3 && item->GetState() != 5)
                continue;
        }
        if (area.area != nullptr && IsTriggerAreaOccupied(state, area, combat))
            state.occupied.insert(area.area->name);
    }
}

bool IsTriggerAreaOccupied(STriggerAreas& state, const STriggerArea& area, CCombat& combat)
{
    state.scratch.clear();
    combat.CollectPlayersByRelation(state.scratch, FACTION_MERCENARIES, RELATION_FRIENDLY);
    for (const CPlayer* player : state.scratch) {
        if (player->IsAlive() && area.area->Contains(player->GetGroundPosition()))
            return true;
    }
    if (combat.FindCombatItem(area.itemId) != nullptr)
        return false;
    for (const CKnowledgePlayer& entry : combat.GetHumanKnowledge().GetPlayers()) {
        if (entry.faction == FACTION_MERCENARIES || entry.faction == FACTION_MILITIA ||
            entry.faction == FACTION_NEUTRAL)
            continue;
        if (entry.certainty >= kSightedCertainty && entry.age < kSightedAge &&
            area.area->Contains(entry.pose.GetPosition()))
            return true;
    }
    return false;
}

}  // namespace Logic::Kv
