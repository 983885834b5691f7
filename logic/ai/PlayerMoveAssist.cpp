#include "logic/ai/PlayerMoveAssist.h"

namespace Logic::Kv {

void CPlayerMoveAssist::SetEntry(int32_t key, const CMatVector3& point)
{
    for (SEntry& entry : entries) {
        if (entry.key == key) {
            entry.point = point;
            return;
        }
    }
    entries.push_back(SEntry{key, point});
}

void CPlayerMoveAssist::Update(float /*dt*/, CPlayer& /*player*/, CCombat& /*combat*/)
{
}

}  // namespace Logic::Kv
