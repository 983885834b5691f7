#include "logic/tactical/CombatItemExplosivesSpot.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemExplosion.h"
#include "logic/tactical/Player.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"
#include "navigation/NavMesh.h"

namespace Logic::Kv {
namespace {

constexpr uint16_t kClosedFlag = 8;
constexpr uint16_t kLockedFlag = 16;
constexpr int kMaxAreaPolygons = 64;
constexpr int32_t kToolTypeExplosive = 4;
constexpr int32_t kDestroyedLink = 3;

}  // namespace

CCombatItemExplosivesSpot::CCombatItemExplosivesSpot(CCombat& combat, const CMatVector3& position,
                                                     const Logic::CObject* itemTemplate, int32_t objectNumber,
                                                     const CMatMatrix33& rotation)
    : CCombatItem(combat, COMBAT_ITEM_EXPLOSIVES_SPOT, 6, -1, position,
                  GetCombatItemKind(COMBAT_ITEM_EXPLOSIVES_SPOT).lifetime, itemTemplate,
                  GetCombatItemKind(COMBAT_ITEM_EXPLOSIVES_SPOT).concealment),
      objectNumber(objectNumber)
{
    SetStoredRotation(rotation);
    if (itemTemplate != nullptr)
        combat.GetNavMesh().SetObjectAreaFlags(*itemTemplate, kLockedFlag, true, kMaxAreaPolygons, true);
}

void CCombatItemExplosivesSpot::SetState(int32_t newState, int32_t actorId)
{
    const int32_t old = GetState();
    if (old == STATE_INTACT && newState == STATE_PLANTED) {
        GetCombat().NotifyCombatItemStateChanged(*this, old, newState);
        StoreState(newState);
        SetItemKind(actorId);
        if (explosiveKind == kTimedCharge)
            timer = kTimedDelay;
    } else if (old == STATE_PLANTED && newState == STATE_DETONATED) {
        GetCombat().NotifyCombatItemStateChanged(*this, old, newState);
        StoreState(newState);
        Detonate();
    }
}

void CCombatItemExplosivesSpot::Detonate()
{
    CCombat& combat = GetCombat();
    if (CPlayer* planter = combat.FindPlayer(GetPlanter())) {
        AwardExperience(*planter, kExperienceReward, combat);
        planter->GetCharacter().GetStatistics().Add(kCounterBlown, 1);
    }
    combat.NotifyDestructibleStateChanged(*this, 0, kDestroyedLink);
    if (GetTemplate() != nullptr) {
        combat.GetNavMesh().SetObjectAreaFlags(*GetTemplate(), kClosedFlag, false, kMaxAreaPolygons, true);
        combat.GetNavMesh().SetObjectAreaFlags(*GetTemplate(), kLockedFlag, false, kMaxAreaPolygons, true);
    }
    const SItemDefinition* definition =
        FindItemByTypeAndSubType(combat.GetItemTable(), kToolTypeExplosive, explosiveKind);
    if (definition != nullptr && definition->kind == ITEM_KIND_ITEM && definition->data.item.type == kToolTypeExplosive)
        CCombatItemExplosion::Create(combat, GetValue(), GetPlanter(), GetPosition(), definition->data.item.range,
                                     definition->data.item.efficiency, CCombatItemExplosion::MODE_EXPLOSIVES);
}

bool CCombatItemExplosivesSpot::Update(float dt)
{
    CCombatItem::Update(dt);
    if (GetState() == STATE_PLANTED && explosiveKind == kTimedCharge) {
        if (timer < 0.0f)
            SetState(STATE_DETONATED, GetPlanter());
        timer -= dt;
    }
    return GetState() != STATE_DETONATED;
}

void CCombatItemExplosivesSpot::GetInteractionPoints(std::vector<SInteractionSegment>& segments) const
{
    const Logic::CObject* object = GetTemplate();
    if (object == nullptr)
        return;
    const CMatMatrix33& r = object->rotation;
    const CMatVector3& h = object->extents;
    const CMatVector3 centre = CMatMatrix43(r, object->position).TransformPoint(CMatVector3(h.x, 0.0f, h.z));
    const CMatVector3 front = r.TransformVector(CMatVector3(0.0f, 0.0f, -h.z));
    const CMatVector3 normal = front.GetNormalized();
    CMatVector3 stand(centre.x + front.x + kStandDistance * normal.x, centre.y + front.y + kStandDistance * normal.y,
                      centre.z + front.z + kStandDistance * normal.z);
    if (GetCombat().GetNavMesh().SnapToMesh(stand, 0, 3))
        segments.push_back({stand, centre});
}

}  // namespace Logic::Kv
