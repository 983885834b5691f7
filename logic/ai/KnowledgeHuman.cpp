#include "logic/ai/KnowledgeHuman.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerSensor.h"
#include "logic/world/WorldCharacter.h"

namespace Logic::Kv {

CKnowledgeHuman::CKnowledgeHuman(CCombat& combat, CWorld* world)
    : CKnowledge(FACTION_MERCENARIES, -1, &combat), world(world)
{
}

int32_t CKnowledgeHuman::NoticePlayer(const CKnowledgePlayer& entry)
{
    const int32_t result = CKnowledge::NoticePlayer(entry);
    if (result == NOTICE_NEW || (result == NOTICE_KNOWN_HEARD && entry.IsSeen()))
        combat->ReportPlayerSighting(entry);
    return result;
}

bool CKnowledgeHuman::StoreItem(const CKnowledgeItem& entry)
{
    const bool inserted = CKnowledge::StoreItem(entry);
    if (inserted && entry.announce != 0)
        combat->OnHumanSideNoticedItem(entry);
    return inserted;
}

bool CKnowledgeHuman::KeepsItem(int32_t type) const
{
    return type == COMBAT_ITEM_DOOR || CKnowledge::KeepsItem(type);
}

void CKnowledgeHuman::UpdateSide(float dt, CCombat& combat, bool revealAll)
{
    Update(dt);
    std::vector<CPlayer*> alive;
    combat.CollectAlivePlayers(alive);
    for (CPlayer* player : alive) {
        if (GetFactionRelation(FACTION_MERCENARIES, player->GetFaction()) != RELATION_FRIENDLY ||
            player->GetSensor() == nullptr)
            continue;
        CKnowledge& own = player->GetSensor()->GetKnowledge();
        Merge(own, true);
        // The militia keep theirs: it is offered again every tick.
        if (player->GetFaction() == FACTION_MERCENARIES)
            own.Reset();
    }
    if (revealAll) {
        for (CPlayer* player : alive) {
            if (player->GetFaction() == FACTION_MERCENARIES || player->GetFaction() == FACTION_MILITIA)
                continue;
            NoticePlayer(CKnowledgePlayer(-1, *player, 100.0f));
        }
    }
    // By index and by copy: the reports post events and never touch the
    // list, but a reference must not outlive a change to it.
    for (size_t i = 0; i < players.size(); ++i) {
        const CKnowledgePlayer& entry = players[i];
        if (entry.faction == FACTION_MERCENARIES || entry.faction == FACTION_MILITIA)
            continue;
        if (entry.age > kLostContactAge && entry.age - dt <= kLostContactAge) {
            const CKnowledgePlayer copy = entry;
            combat.ReportHumanSighting(copy);
        }
    }
}

}  // namespace Logic::Kv
