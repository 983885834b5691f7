#include "logic/tactical/CombatItemMine.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerAction.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"

#include <cmath>
#include <vector>

namespace Logic::Kv {
namespace {

constexpr int32_t kToolTypeMine = 2;

// The definition when it is a mine; null otherwise.
const SItemDefinition* FindMineDefinition(const CCombat& combat, int32_t id)
{
    const SItemDefinition* definition = FindItemDefinition(combat.GetItemTable(), id);
    if (definition == nullptr || definition->kind != ITEM_KIND_ITEM || definition->data.item.type != kToolTypeMine)
        return nullptr;
    return definition;
}

bool IsDisarming(CPlayer& player, int32_t mineId)
{
    for (CPlayerAction* action : {player.GetAction(), player.GetAction() != nullptr
                                                          ? player.GetAction()->GetInnermostAction()
                                                          : nullptr}) {
        if (action != nullptr && action->GetType() == CCombatItemMine::kDisarmActionType &&
            action->GetTargetId() == mineId)
            return true;
    }
    return false;
}

}  // namespace

CCombatItemMine::CCombatItemMine(CCombat& combat, int32_t faction, int32_t owner, int32_t definitionId,
                                 const CMatVector3& position)
    : CCombatItem(combat, COMBAT_ITEM_MINE, faction, owner, position, GetCombatItemKind(COMBAT_ITEM_MINE).lifetime,
                  nullptr, GetCombatItemKind(COMBAT_ITEM_MINE).concealment)
{
    SetItemKind(definitionId);
}

CCombatItemMine* CCombatItemMine::Create(CCombat& combat, int32_t faction, int32_t owner, int32_t definitionId,
                                         const CMatVector3& position)
{
    const CMatVector3 from(position.x, position.y + 5.0f, position.z);
    const CMatVector3 to(position.x, position.y - 15.0f, position.z);
    // Without ground below, the mine stays where it was put: lowered to the
    // ray's end it would sink again each time a level rebuilt it there.
    CMatVector3 ground;
    if (CRaycast::RaycastPoint(from, to, CRaycast::TYPE_MUZZLE, -1, CRaycast::SENDER_NONE, ground))
        ground.y += 1.0f;
    else
        ground = position;
    auto* mine = new CCombatItemMine(combat, faction, owner, definitionId, ground);
    combat.InsertCombatItem(mine);
    combat.NotifyCombatItemCreated(*mine);
    return mine;
}

void CCombatItemMine::Restart()
{
    ForgetOwner();
    armed = false;
}

int32_t CCombatItemMine::GetDifficulty() const
{
    const SItemDefinition* definition = FindMineDefinition(GetCombat(), GetItemKind());
    if (definition == nullptr)
        return 100;
    const int32_t requirement = definition->data.item.requirement;
    if (requirement > 0)
        return 2 * requirement;
    return int32_t(std::ceil(float(requirement) * 0.5f));
}

bool CCombatItemMine::Update(float dt)
{
    CCombatItem::Update(dt);
    CCombat& combat = GetCombat();
    const CMatVector3 position = GetPosition();
    std::vector<CPlayer*> near;
    combat.FindPlayersInRadius(position, kTriggerRadius, near, -1, kAnyPlayer,
                               CWorldCharacter::FLAG_DYING | CWorldCharacter::FLAG_DEAD);
    const int32_t faction = GetValue();
    if (!armed) {
        armed = true;
        for (const CPlayer* player : near) {
            if (player->GetFaction() == faction)
                armed = false;
        }
    }
    if (!armed)
        return true;
    for (CPlayer* player : near) {
        if (GetFactionRelation(faction, player->GetFaction()) == RELATION_FRIENDLY || IsDisarming(*player, GetId()))
            continue;
        CWorldCharacterStatistics& statistics = player->GetCharacter().GetStatistics();
        statistics.SetCounter(14, statistics.GetCounter(14) + 1);
        concealment = 0.0f;
        if (const SItemDefinition* definition = FindMineDefinition(combat, GetItemKind())) {
            const CMatVector3 blast(position.x, position.y + kBlastHeight, position.z);
            CCombatItemExplosion::Create(combat, GetValue(), GetOwner(), blast, definition->data.item.range,
                                         definition->data.item.efficiency, CCombatItemExplosion::MODE_MINE);
        }
        return false;
    }
    return true;
}

}  // namespace Logic::Kv
