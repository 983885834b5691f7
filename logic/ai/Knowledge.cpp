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

void CKnowledgeHuman::Update(float /*dt*/, CCombat& /*combat*/, bool /*noEnemyPresent*/)
{
}

}  // namespace Logic::Kv
