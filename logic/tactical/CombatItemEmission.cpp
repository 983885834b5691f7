/*
 * Ages a puff of smoke or gas and, for gas, periodically exposes the characters around it. Create
 * builds the item, enters it into the combat and then tells the listeners. Each Update runs the
 * lifetime down; smoke does no more than that, while gas also works a timer that triggers
 * ApplyGas.
 */
#include "logic/tactical/CombatItemEmission.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/Player.h"
#include "logic/world/ProximityGrid.h"
#include "logic/world/WorldCharacter.h"

#include <vector>

namespace Logic::Kv {
namespace {

int32_t TypeOf(int32_t smokeKind)
{
    // The constructor reduces smokeKind by the same rule, so item type and stored kind agree.
    return smokeKind == SMOKE_KIND_GAS ? COMBAT_ITEM_GAS : COMBAT_ITEM_SMOKE;
}

}  // namespace

CCombatItemEmission::CCombatItemEmission(CCombat& combat, int32_t smokeKind, int32_t value, int32_t owner,
                                         const CMatVector3& position, float radius)
    : CCombatItem(combat, TypeOf(smokeKind), value, owner, position, GetCombatItemKind(TypeOf(smokeKind)).lifetime,
                  nullptr, GetCombatItemKind(TypeOf(smokeKind)).concealment),
      radius(radius),
      smokeKind(smokeKind == SMOKE_KIND_GAS ? SMOKE_KIND_GAS : SMOKE_KIND_SMOKE)
{
}

CCombatItemEmission* CCombatItemEmission::Create(CCombat& combat, int32_t smokeKind, int32_t value, int32_t owner,
                                                 const CMatVector3& position, float radius)
{
    auto* emission = new CCombatItemEmission(combat, smokeKind, value, owner, position, radius);
    combat.InsertCombatItem(emission);
    combat.NotifyCombatItemCreated(*emission);
    return emission;
}

bool CCombatItemEmission::Update(float dt)
{
    CCombatItem::Update(dt);
    // Tested before the subtraction: the update that uses up the last of the lifetime still
    // returns true, and the next one ends the puff.
    if (!(GetLifetime() > 0.0f))
        return false;
    SetLifetime(GetLifetime() - dt);
    if (smokeKind != SMOKE_KIND_GAS)
        return true;
    // The update that applies the gas does not count down, and 0 is not yet below 0. With dt 0.125
    // the timer goes from 0.5 to -0.125 in five updates, and the sixth applies the gas again.
    if (gasTimer < 0.0f) {
        gasTimer = kGasInterval;
        ApplyGas();
    } else {
        gasTimer -= dt;
    }
    return true;
}

void CCombatItemEmission::ApplyGas()
{
    CCombat& combat = GetCombat();
    std::vector<CPlayer*> near;
    combat.FindPlayersInRadius(GetPosition(), radius, near, CProximityGrid::kNoExclusion, kAnyPlayer,
                               CWorldCharacter::FLAG_DEAD);
    for (CPlayer* player : near) {
        const CWorldCharacter& character = player->GetCharacter();
        // Dying characters are passed over too, which the search's FLAG_DEAD does not name.
        if (!player->IsAlive() || character.HasFlag(CWorldCharacter::FLAG_DYING) ||
            character.HasFlag(CWorldCharacter::FLAG_DEAD))
            continue;
        player->ExposeToEmission(SMOKE_KIND_GAS, GetOwner(), kGasSeconds);
    }
}

}  // namespace Logic::Kv
