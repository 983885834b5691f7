/*
 * Builds item containers in the world and keeps each one's state in step with its contents. Create
 * settles the position, enters the new item into the combat, tells the listeners and only then
 * sets the first state. From then on Update compares the container with the state: an empty pile
 * reports false and ends, while a crate switches between empty and holding and stays.
 * GetInteractionPoints works out where a character can stand to reach it, and yields nothing when
 * no such spot lies on the nav mesh.
 */
#include "logic/tactical/CombatItemContainer.h"

#include "logic/ai/KnowledgeHuman.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Raycast.h"
#include "logic/world/ItemStack.h"
#include "navigation/NavMesh.h"

namespace Logic::Kv {
namespace {

// Search extents of the nav-mesh snaps (NavSearchExtents).
constexpr int kPileSnapExtents = 9;
constexpr int kStandSnapExtents = 3;
constexpr int kPileSnapFilter = 4;

// The ground under a dropped pile: the muzzle ray without a sender from 5.0
// above to 100.0 below, then onto the nav mesh.
CMatVector3 DropToGround(CNavMesh& navMesh, const CMatVector3& position)
{
    const CMatVector3 from(position.x, position.y + 5.0f, position.z);
    const CMatVector3 to(position.x, position.y - 100.0f, position.z);
    // Preset to the lower end of the ray, so the snap below has a defined point to start from even
    // if the ray writes none.
    CMatVector3 ground = to;
    CRaycast::RaycastPoint(from, to, CRaycast::TYPE_MUZZLE, -1, CRaycast::SENDER_NONE, ground);
    navMesh.SnapToMesh(ground, kPileSnapFilter, kPileSnapExtents);
    return ground;
}

}  // namespace

CCombatItemContainer::CCombatItemContainer(CCombat& combat, const CMatVector3& position, int32_t containerKind,
                                           const std::vector<CItemStack>& stacks, int32_t objectNumber,
                                           int32_t capacity, const Logic::CObject* itemTemplate)
    : CCombatItem(combat, COMBAT_ITEM_CONTAINER, 6, -1, position, GetCombatItemKind(COMBAT_ITEM_CONTAINER).lifetime,
                  itemTemplate, GetCombatItemKind(COMBAT_ITEM_CONTAINER).concealment),
      objectNumber(objectNumber),
      container(containerKind, combat.GetItemTable(), stacks)
{
    if (capacity >= 0)
        container.SetCapacity(capacity);
}

CCombatItemContainer* CCombatItemContainer::Create(CCombat& combat, const CMatVector3& position, int32_t containerKind,
                                                   const std::vector<CItemStack>& stacks, bool giveKnowledge,
                                                   int32_t initialState, int32_t objectNumber, int32_t capacity,
                                                   const Logic::CObject* itemTemplate)
{
    // Only a pile is dropped. With a level object behind it the given position stays untouched
    // even for kind 0, since the stand point is later worked out from that object's own placement.
    const CMatVector3 place = containerKind == KIND_PILE && itemTemplate == nullptr ? DropToGround(combat.GetNavMesh(), position) : position;
    auto* item = new CCombatItemContainer(combat, place, containerKind, stacks, objectNumber, capacity, itemTemplate);
    combat.InsertCombatItem(item);
    combat.NotifyCombatItemCreated(*item);
    if (giveKnowledge)
        combat.GetHumanKnowledge().NoticeItem(CKnowledgeItem(-1, *item, 0.0f));
    item->SetState(initialState, -1);
    return item;
}

bool CCombatItemContainer::Update(float dt)
{
    CCombatItem::Update(dt);
    const bool empty = container.IsEmpty();
    if (IsPile())
        return !empty;
    // SetState is called only on a change. A crate created in state 0 with items in it stays at 0;
    // it goes to 2 when emptied, and to 4 once something is put back.
    if (GetState() == STATE_EMPTY) {
        if (!empty)
            SetState(STATE_HOLDING, -1);
    } else if (empty) {
        SetState(STATE_EMPTY, -1);
    }
    return true;
}

void CCombatItemContainer::GetInteractionPoints(std::vector<SInteractionSegment>& segments) const
{
    // Every stand point must lie on the mesh: a pile whose drop found no
    // mesh under it cannot be reached.
    if (IsPile()) {
        // The snap works on a copy: the segment runs from the reachable spot on the mesh to the
        // pile's true position.
        CMatVector3 stand = GetPosition();
        if (GetCombat().GetNavMesh().SnapToMesh(stand, 0, kStandSnapExtents))
            segments.push_back({stand, GetPosition()});
        return;
    }
    const Logic::CObject* object = GetTemplate();
    // A crate of the level data is reached from its front, whatever its kind.
    if (object == nullptr || (container.GetKind() != KIND_FRONT && container.GetKind() != KIND_PILE))
        return;
    const CMatMatrix33& r = object->rotation;
    const CMatVector3& h = object->extents;
    // Centre at floor level: origin + R (hx, 0, hz); front: R (0, 0, -hz).
    const CMatVector3 centre = CMatMatrix43(r, object->position).TransformPoint(CMatVector3(h.x, 0.0f, h.z));
    // The extents are half sizes and the object's origin is a corner. Unrotated, with h = (5, 4,
    // 3), the floor centre is origin + (5, 0, 3) and front is (0, 0, -3). The stand point is then
    // origin + (5, 0, -4), 4.0 clear of the front face, and the segment ends at half height,
    // origin + (5, 4, 3).
    const CMatVector3 front = r.TransformVector(CMatVector3(0.0f, 0.0f, -h.z));
    const CMatVector3 normal = front.GetNormalized();
    CMatVector3 stand(centre.x + front.x + 4.0f * normal.x, centre.y + front.y + 4.0f * normal.y,
                      centre.z + front.z + 4.0f * normal.z);
    if (GetCombat().GetNavMesh().SnapToMesh(stand, 0, kStandSnapExtents))
        segments.push_back({stand, CMatVector3(centre.x, centre.y + h.y, centre.z)});
}

}  // namespace Logic::Kv
