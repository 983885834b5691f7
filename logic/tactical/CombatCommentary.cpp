#include "logic/tactical/CombatCommentary.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/WorldCharacter.h"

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

}  // namespace Logic::Kv
