#include "logic/ai/Knowledge.h"

namespace Logic::Kv {

void CKnowledge::NoticeItem(const CKnowledgeItem& entry)
{
    for (CKnowledgeItem& known : items) {
        if (known.itemId == entry.itemId) {
            if (entry.certainty > known.certainty)
                known.certainty = entry.certainty;
            return;
        }
    }
    items.push_back(entry);
}

bool CKnowledge::KnowsItem(int32_t itemId) const
{
    for (const CKnowledgeItem& known : items) {
        if (known.itemId == itemId)
            return true;
    }
    return false;
}

void CKnowledge::NoticePlayer(const CKnowledgePlayer& entry)
{
    for (CKnowledgePlayer& known : players) {
        if (known.observedId != entry.observedId)
            continue;
        known.position = entry.position;
        known.faction = entry.faction;
        if (entry.certainty > known.certainty)
            known.certainty = entry.certainty;
        if (entry.IsSeen())
            known.secondsSinceSeen = 0.0f;
        return;
    }
    players.push_back(entry);
}

const CKnowledgePlayer* CKnowledge::FindPlayer(int32_t observedId) const
{
    for (const CKnowledgePlayer& known : players) {
        if (known.observedId == observedId)
            return &known;
    }
    return nullptr;
}

void CKnowledgeHuman::Update(float /*dt*/, CCombat& /*combat*/, bool /*noEnemyPresent*/)
{
}

}  // namespace Logic::Kv
