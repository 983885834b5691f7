#include "logic/tactical/CombatItemGrenade.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemEmission.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/CombatItemSmokePlume.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "physics/PskActor.h"

#include <cmath>

namespace Logic::Kv {
namespace {

constexpr int32_t kToolTypeGrenade = 1;

// The definition when it is a grenade; null otherwise.
const SItemDefinition* FindGrenadeDefinition(const CCombat& combat, int32_t id)
{
    const SItemDefinition* definition = FindItemDefinition(combat.GetItemTable(), id);
    if (definition == nullptr || definition->kind != ITEM_KIND_ITEM ||
        definition->data.item.type != kToolTypeGrenade)
        return nullptr;
    return definition;
}

}  // namespace

CCombatItemGrenade::CCombatItemGrenade(CCombat& combat, int32_t grenadeKind, int32_t value, int32_t owner,
                                       int32_t definitionId, const CMatVector3& position)
    : CCombatItem(combat, COMBAT_ITEM_GRENADE, value, owner, position,
                  GetCombatItemKind(COMBAT_ITEM_GRENADE).lifetime, nullptr,
                  GetCombatItemKind(COMBAT_ITEM_GRENADE).concealment),
      grenadeKind(grenadeKind)
{
    SetItemKind(definitionId);
}

CCombatItemGrenade* CreateGrenadeItem(CCombat& combat, int32_t grenadeKind, int32_t value, int32_t owner,
                                      int32_t definitionId, const CMatVector3& position)
{
    auto* grenade = new CCombatItemGrenade(combat, grenadeKind, value, owner, definitionId, position);
    combat.InsertCombatItem(grenade);
    combat.NotifyCombatItemCreated(*grenade);
    return grenade;
}

bool CCombatItemGrenade::Update(float dt)
{
    CCombatItem::Update(dt);
    if (GetLifetime() > 0.0f) {
        SetLifetime(GetLifetime() - dt);
        if (TestBounce() && grenadeKind == KIND_IMPACT)
            SetLifetime(0.0f);
        return true;
    }
    GoOff();
    return false;
}

bool CCombatItemGrenade::TestBounce()
{
    const CPskActor* actor = GetActor();
    if (actor == nullptr)
        return false;
    const CMatVector3 velocity = actor->GetLinearVelocity();
    const CMatVector3 change(velocity.x - previousVelocity.x, velocity.y - previousVelocity.y,
                             velocity.z - previousVelocity.z);
    const float jolt = change.Distance(previousChange);
    bool bounced = false;
    // A jolt that is not finite is no bounce and no noise.
    if (tickCount > kQuietTicks && jolt > kBounceJolt && std::isfinite(jolt)) {
        MakeNoise(kBounceNoiseKind, jolt);
        bounced = true;
    }
    previousVelocity = velocity;
    previousChange = change;
    ++tickCount;
    return bounced;
}

void CCombatItemGrenade::GoOff()
{
    CCombat& combat = GetCombat();
    const CMatVector3 position = GetPosition();
    switch (grenadeKind) {
    case KIND_SMOKE:
        CCombatItemSmokePlume::Create(combat, SMOKE_KIND_SMOKE, GetValue(), GetOwner(), position);
        break;
    case KIND_GAS:
        CCombatItemSmokePlume::Create(combat, SMOKE_KIND_GAS, GetValue(), GetOwner(), position);
        break;
    case KIND_STUN:
    case KIND_FRAGMENTATION: {
        const SItemDefinition* definition = FindGrenadeDefinition(combat, GetItemKind());
        if (definition == nullptr)
            break;
        CCombatItemExplosion::Create(combat, GetValue(), GetOwner(), position, definition->data.item.range,
                                     definition->data.item.efficiency,
                                     grenadeKind == KIND_STUN ? CCombatItemExplosion::MODE_STUN
                                                              : CCombatItemExplosion::MODE_GRENADE);
        break;
    }
    case KIND_IMPACT:
        CCombatItemExplosion::Create(combat, GetValue(), GetOwner(), position, kImpactRadius, kImpactDamage,
                                     CCombatItemExplosion::MODE_GRENADE);
        break;
    default:
        break;
    }
}

}  // namespace Logic::Kv
