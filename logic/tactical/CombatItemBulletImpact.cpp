/*
 * Models a bullet hit as a short-lived item that makes a noise where it struck. Create builds it,
 * hands it to the combat and announces it; Update then counts its lifetime down until it asks to
 * be removed.
 */
#include "logic/tactical/CombatItemBulletImpact.h"

#include "logic/tactical/Combat.h"

namespace Logic::Kv {

CCombatItemBulletImpact::CCombatItemBulletImpact(CCombat& combat, int32_t value, int32_t owner, bool silenced,
                                                 const CMatVector3& position, int32_t surface,
                                                 const CMatVector3& normal)
    : CCombatItem(combat, COMBAT_ITEM_BULLET_IMPACT, value, owner, position,
                  GetCombatItemKind(COMBAT_ITEM_BULLET_IMPACT).lifetime, nullptr,
                  GetCombatItemKind(COMBAT_ITEM_BULLET_IMPACT).concealment)
{
    SetItemKind(surface);
    SetKindVector(normal);
    MakeNoise(kNoiseKind, silenced ? kSilencedNoise : kNoise);
}

CCombatItemBulletImpact* CCombatItemBulletImpact::Create(CCombat& combat, int32_t value, int32_t owner, bool silenced,
                                                         const CMatVector3& position, int32_t surface,
                                                         const CMatVector3& normal)
{
    auto* impact = new CCombatItemBulletImpact(combat, value, owner, silenced, position, surface, normal);
    // Inserted before the announcement, so listeners can already find it in the combat. The combat
    // owns it from here; the returned pointer is only for use.
    combat.InsertCombatItem(impact);
    combat.NotifyCombatItemCreated(*impact);
    return impact;
}

bool CCombatItemBulletImpact::Update(float dt)
{
    CCombatItem::Update(dt);
    // Tested before subtracting: with a lifetime of 1.0 and ticks of 0.25, four updates return
    // true and the fifth removes the item.
    if (!(GetLifetime() > 0.0f))
        return false;
    SetLifetime(GetLifetime() - dt);
    return true;
}

}  // namespace Logic::Kv
