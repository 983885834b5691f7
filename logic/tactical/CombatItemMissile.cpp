#include "logic/tactical/CombatItemMissile.h"

#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/Raycast.h"
#include "math/MatMatrix.h"

#include <algorithm>
#include <cmath>

namespace Logic::Kv {
namespace {

const CMatVector3 kWorldUp(0.0f, 1.0f, 0.0f);

// The step is given per sixtieth of a second.
constexpr float kStepsPerSecond = 60.0f;

}  // namespace

CCombatItemMissile::CCombatItemMissile(CCombat& combat, int32_t value, int32_t owner, int32_t damage,
                                       const CMatVector3& start, const CMatVector3& target)
    : CCombatItem(combat, COMBAT_ITEM_MISSILE, value, owner, start, GetCombatItemKind(COMBAT_ITEM_MISSILE).lifetime,
                  nullptr, GetCombatItemKind(COMBAT_ITEM_MISSILE).concealment),
      damage(damage)
{
    CMatMatrix43 transform;
    MatMatrix43SetLookAt(transform, start, target, kWorldUp);
    SetStoredRotation(transform.GetRotation());
}

CCombatItemMissile* CCombatItemMissile::Create(CCombat& combat, int32_t value, int32_t owner, int32_t damage,
                                               const CMatVector3& start, const CMatVector3& target)
{
    auto* missile = new CCombatItemMissile(combat, value, owner, damage, start, target);
    combat.InsertCombatItem(missile);
    combat.NotifyCombatItemCreated(*missile);
    return missile;
}

CMatVector3 CCombatItemMissile::GetDirection() const
{
    return GetStoredTransform().row2;
}

bool CCombatItemMissile::Update(float dt)
{
    CCombatItem::Update(dt);
    SetLifetime(GetLifetime() - dt);
    // A lifetime that is not finite ends the flight too.
    if (!(GetLifetime() >= 0.0f))
        return false;
    if (stepLength < kFullStep)
        stepLength = std::min(kFullStep, stepLength + kStepGrowth * dt);
    const CMatVector3 direction = GetDirection();
    const float distance = stepLength * dt * kStepsPerSecond;
    // A missile made at its target (or toward no point at all) has no way
    // to go; nor has a tick without time.
    if (!(distance > 0.0f) || !std::isfinite(distance) || !(direction.Length() > 0.5f))
        return true;
    const CMatVector3 position = GetStoredTransform().row3;
    const CPskRaycastHit hit = CRaycast::TypedRaycast(CRaycast::TYPE_MUZZLE, {GetOwner(), CRaycast::SENDER_CHARACTER},
                                                      position, direction, distance);
    if (!hit.hit) {
        SetStoredPosition(CMatVector3(position.x + direction.x * distance, position.y + direction.y * distance,
                                      position.z + direction.z * distance));
        return true;
    }
    CCombatItemExplosion::Create(GetCombat(), GetValue(), GetOwner(), hit.position, kBlastRadius, damage,
                                 CCombatItemExplosion::MODE_MISSILE);
    return false;
}

}  // namespace Logic::Kv
