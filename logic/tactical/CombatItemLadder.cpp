#include "logic/tactical/CombatItemLadder.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/WorldCharacter.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"

#include <algorithm>

namespace Logic::Kv {

CCombatItemLadder::CCombatItemLadder(CCombat& combat, const CMatVector3& position, const Logic::CObject* itemTemplate)
    : CCombatItem(combat, COMBAT_ITEM_LADDER, 6, -1, position, GetCombatItemKind(COMBAT_ITEM_LADDER).lifetime,
                  itemTemplate, GetCombatItemKind(COMBAT_ITEM_LADDER).concealment)
{
    const std::vector<uint32_t>& links = GetLinks();
    if (!links.empty())
        SetItemKind(int32_t(links.front()));
    std::vector<CMatVector3> ends;
    if (!links.empty() && combat.GetNavMesh().GetOffMeshConnectionEnds(links.front(), ends) && ends.size() >= 2) {
        const bool firstOnTop = ends[0].y >= ends[1].y;
        top = firstOnTop ? ends[0] : ends[1];
        bottom = firstOnTop ? ends[1] : ends[0];
    } else {
        top = bottom = position;
    }
    if (itemTemplate != nullptr) {
        bottomHeight = itemTemplate->position.y;
        height = 2.0f * itemTemplate->extents.y;
        heading = MatWrapAngle(itemTemplate->GetYaw() + MatPi * 0.5f);
    } else {
        bottomHeight = bottom.y;
        height = top.y - bottom.y;
    }
}

CCombatItemLadder* CCombatItemLadder::Create(CCombat& combat, const CMatVector3& position,
                                             const Logic::CObject* itemTemplate)
{
    auto* ladder = new CCombatItemLadder(combat, position, itemTemplate);
    combat.InsertCombatItem(ladder);
    combat.NotifyCombatItemCreated(*ladder);
    return ladder;
}

bool CCombatItemLadder::TryEnter(int32_t characterId, bool goingUp)
{
    CPlayer* player = GetCombat().FindPlayer(characterId);
    if (player == nullptr)
        return false;
    if (!climbers.empty()) {
        if (goingUp) {
            const SClimber& first = climbers.front();
            if (!first.goingUp || !(first.height > kUpSpacing))
                return false;
        } else {
            const SClimber& last = climbers.back();
            if (last.goingUp || !(last.height < height - kDownSpacing))
                return false;
        }
    }
    climbers.push_back({characterId, goingUp ? 0.0f : height, goingUp});
    if (player->GetEntity() != nullptr)
        player->GetEntity()->SetOffMeshTraversal(GetConnectionId(), true);
    return true;
}

void CCombatItemLadder::Leave(int32_t characterId)
{
    const auto it = std::find_if(climbers.begin(), climbers.end(),
                                 [characterId](const SClimber& climber) { return climber.id == characterId; });
    if (it != climbers.end())
        climbers.erase(it);
}

void CCombatItemLadder::SetClimberHeight(int32_t characterId, float value)
{
    for (SClimber& climber : climbers) {
        if (climber.id == characterId)
            climber.height = value;
    }
}

bool CCombatItemLadder::Update(float dt)
{
    CCombatItem::Update(dt);
    CCombat& combat = GetCombat();
    const uint32_t gone = CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD;
    std::erase_if(climbers, [&](const SClimber& climber) {
        const CPlayer* player = combat.FindPlayer(climber.id);
        return player == nullptr || !player->IsAlive() || (player->GetCharacter().GetFlags() & gone) != 0;
    });
    for (SClimber& climber : climbers)
        climber.height = combat.FindPlayer(climber.id)->GetPosition().y - bottomHeight;
    return true;
}

void CCombatItemLadder::GetInteractionPoints(std::vector<SInteractionSegment>& segments) const
{
    segments.push_back({top, bottom});
    segments.push_back({bottom, top});
}

}  // namespace Logic::Kv
