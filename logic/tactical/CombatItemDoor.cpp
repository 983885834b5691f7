/*
 * Runs a door as a small state machine and mirrors its state and lock onto the nav-mesh polygons
 * of its level object. SetState turns an open or close request into the moving state plus a
 * pending target; Update counts the time down and calls SetState again to arrive. GetMotion
 * supplies both the transition's duration and the movement seen from a given side, using the side
 * entries that BindSides fills from the linked objects. The closed flag is toggled rather than
 * written, so each arrival must toggle it exactly once. Without a template the door still changes
 * state but touches no polygons.
 */
#include "logic/tactical/CombatItemDoor.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "math/MatScalar.h"
#include "navigation/NavMesh.h"

#include <cmath>

namespace Logic::Kv {
namespace {

constexpr int kStandSnapExtents = 3;
constexpr float kHalfPi = MatPi * 0.5f;

// The heading of a rotation about the vertical.
float YawOf(const CMatMatrix33& r)
{
    // Identity gives 0; row0.x = 0 with row2.x = -1 gives a quarter turn, +90 degrees.
    return std::atan2(-r.row2.x, r.row0.x);
}

}  // namespace

CCombatItemDoor::CCombatItemDoor(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                                 const Logic::CObject* itemTemplate, int32_t objectNumber, int32_t lockValue,
                                 int32_t extraValue)
    : CCombatItem(combat, COMBAT_ITEM_DOOR, 6, -1, position, GetCombatItemKind(COMBAT_ITEM_DOOR).lifetime,
                  itemTemplate, GetCombatItemKind(COMBAT_ITEM_DOOR).concealment),
      doorKind(doorKind),
      objectNumber(objectNumber),
      lockValue(lockValue < 0 ? kUnlocked : lockValue),
      extraValue(extraValue)
{
    // Reads the member, where any negative lock value has already become kUnlocked. The base class
    // has the template by now, which SetAreaFlags needs.
    if (IsLocked())
        SetAreaFlags(kLockedFlag, true);
}

CCombatItemDoor* CCombatItemDoor::Create(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                                         const Logic::CObject* itemTemplate, int32_t objectNumber, bool startOpen,
                                         int32_t lockValue, int32_t extraValue)
{
    auto* door = new CCombatItemDoor(combat, doorKind, position, itemTemplate, objectNumber, lockValue, extraValue);
    combat.InsertCombatItem(door);
    combat.NotifyCombatItemCreated(*door);
    if (startOpen)
        door->SetState(STATE_OPEN, -1);
    return door;
}

void CCombatItemDoor::SetAreaFlags(uint16_t flags, bool set)
{
    if (GetTemplate() != nullptr)
        GetCombat().GetNavMesh().SetObjectAreaFlags(*GetTemplate(), flags, set, kMaxAreaPolygons, true);
}

bool CCombatItemDoor::Update(float dt)
{
    CCombatItem::Update(dt);
    if (pendingState != STATE_NONE) {
        // A hinged door takes 0.4 s: with dt 0.25 the time goes to 0.15, then to -0.1, and the
        // door arrives on the second update.
        transitionTime -= dt;
        if (transitionTime <= 0.0f) {
            const int32_t target = pendingState;
            // Cleared before the call so that the arrival is handled once. The time is no longer
            // above 0 here, which lets SetState past its check for a running transition.
            pendingState = STATE_NONE;
            SetState(target, -1);
        }
    }
    return true;
}

void CCombatItemDoor::SetState(int32_t newState, int32_t /*actorId*/)
{
    const int32_t old = GetState();
    if (old == STATE_MOVING && transitionTime > 0.0f)
        return;
    int32_t request = newState;
    if ((request == STATE_OPEN && old == STATE_CLOSED) || (request == STATE_CLOSED && old == STATE_OPEN)) {
        pendingState = request;
        // Side key 0 will do, as the duration depends on the door kind alone; the side only
        // affects rotation and translation.
        transitionTime = GetMotion(old, STATE_MOVING, 0).duration;
        request = STATE_MOVING;
    }
    if (request != old) {
        // These listeners are told before the state is stored, so GetState still returns the old
        // one during the call. The destructible notice below comes after the store, and is sent
        // even when the state did not change.
        GetCombat().NotifyCombatItemStateChanged(*this, old, request);
        StoreState(request);
    }
    GetCombat().NotifyDestructibleStateChanged(*this, old, request);
    // Only a door that arrives at open or closed changes its doorway.
    if ((request == STATE_OPEN || request == STATE_CLOSED) && request != old && GetTemplate() != nullptr)
        GetCombat().GetNavMesh().ToggleObjectAreaFlags(*GetTemplate(), kClosedFlag, kMaxAreaPolygons, true);
}

void CCombatItemDoor::OpenAtOnce()
{
    const int32_t old = GetState();
    if (old == STATE_OPEN)
        return;
    // A closed door, or one already opening, takes the direct path below. Other states go through
    // SetState, which drops the request while a transition still has time left, as with a door on
    // its way to closed.
    if (old != STATE_CLOSED && !(old == STATE_MOVING && pendingState == STATE_OPEN)) {
        SetState(STATE_OPEN, -1);
        return;
    }
    // Ends the running transition; otherwise Update would go on counting and ask for the open
    // state a second time.
    pendingState = STATE_NONE;
    transitionTime = 0.0f;
    GetCombat().NotifyCombatItemStateChanged(*this, old, STATE_OPEN);
    StoreState(STATE_OPEN);
    GetCombat().NotifyDestructibleStateChanged(*this, old, STATE_OPEN);
    if (GetTemplate() != nullptr)
        GetCombat().GetNavMesh().ToggleObjectAreaFlags(*GetTemplate(), kClosedFlag, kMaxAreaPolygons, true);
}

void CCombatItemDoor::SetLock(int32_t value)
{
    lockValue = value < 0 ? kUnlocked : value;
    // Written in both cases, so unlocking also clears the flag that an earlier lock put on the
    // polygons.
    SetAreaFlags(kLockedFlag, IsLocked());
}

void CCombatItemDoor::BindSides(const std::vector<CMatMatrix33>& objects)
{
    const std::vector<uint32_t>& links = GetLinks();
    const float doorYaw = GetTemplate() != nullptr ? GetTemplate()->GetYaw() : 0.0f;
    const float near = MatDegreesToRadians(1.0f);
    const float far = MatDegreesToRadians(179.0f);
    int32_t side = 0;
    // Links and objects are paired by index, up to the shorter list. An object turned within 1
    // degree of the door is side 0, one beyond 179 degrees side 1, and anything between takes the
    // side of the entry before it, or 0 if first. Differences of 0, 180 and 90 degrees thus give
    // sides 0, 1, 1.
    for (size_t i = 0; i < links.size() && i < objects.size(); ++i) {
        const float difference = std::fabs(MatAngleDifference(doorYaw, YawOf(objects[i])));
        if (difference < near)
            side = 0;
        else if (difference > far)
            side = 1;
        sides.push_back({int32_t(links[i]), side});
    }
}

int32_t CCombatItemDoor::FindSide(int32_t objectId) const
{
    for (const SSide& entry : sides) {
        if (entry.objectId == objectId)
            return entry.side;
    }
    return 2;
}

int32_t CCombatItemDoor::GetSharedSide() const
{
    if (sides.empty())
        return 2;
    for (const SSide& entry : sides) {
        if (entry.side != sides.front().side)
            return 2;
    }
    return sides.front().side;
}

SCombatItemMotion CCombatItemDoor::GetMotion(int32_t fromState, int32_t toState, int32_t sideKey) const
{
    SCombatItemMotion motion;
    const bool opening = fromState == STATE_CLOSED && toState == STATE_MOVING;
    const bool closing = fromState == STATE_OPEN && toState == STATE_MOVING;
    // Only the start of a movement has a motion; the arrival from moving to open or closed gets
    // the default one.
    if (!opening && !closing)
        return motion;
    const int32_t side = FindSide(sideKey);
    const CMatVector3 half = GetTemplate() != nullptr ? GetTemplate()->extents : CMatVector3();
    switch (doorKind) {
    case KIND_HINGED:
        motion.duration = 0.4f;
        // For sides 0 and 1 closing is the reverse of opening: side 0 opens by +90 degrees and
        // closes by -90, side 1 the other way round.
        motion.rotation.y = (opening ? side == 0 : side == 1) ? kHalfPi : -kHalfPi;
        break;
    case KIND_SLIDE_UP:
        motion.duration = 0.7f;
        if (opening) {
            motion.rotation.x = side == 0 ? -kHalfPi : kHalfPi;
            // The extents are half sizes, so the door travels its full height: half.y = 10 moves
            // it by 20 up, and by -20 on closing.
            motion.translation.y = 2.0f * half.y;
        } else {
            motion.rotation.x = side == 0 ? kHalfPi : -kHalfPi;
            motion.translation.y = -2.0f * half.y;
        }
        break;
    case KIND_SLIDE_SIDEWAYS: {
        motion.duration = 0.5f;
        const size_t count = sides.size();
        // With half.x = 10, a door with two side entries shifts by 9, half its width less 1.0;
        // with any other count it shifts by 19, the full width less 1.0.
        const float s = count == 2 ? half.x - 1.0f : 2.0f * half.x - 1.0f;
        const bool positive = opening ? (count == 1 && side == 0) : ((count == 1 && side == 1) || count != 1);
        motion.translation.x = positive ? s : -s;
        break;
    }
    default:
        return motion;
    }
    motion.side = opening ? 1.0f : 0.0f;
    return motion;
}

bool CCombatItemDoor::GetFloorCentre(CMatVector3& centre, CMatVector3& normal) const
{
    const Logic::CObject* object = GetTemplate();
    if (object == nullptr)
        return false;
    const CMatMatrix33& r = object->rotation;
    const CMatVector3& h = object->extents;
    // The object's origin is a corner, so the floor centre lies one half extent along x and z:
    // unrotated with h = (6, 10, 1) it is origin + (6, 0, 1), and the normal is (0, 0, -1).
    centre = CMatMatrix43(r, object->position).TransformPoint(CMatVector3(h.x, 0.0f, h.z));
    normal = r.TransformVector(CMatVector3(0.0f, 0.0f, -h.z)).GetNormalized();
    return true;
}

void CCombatItemDoor::GetInteractionPoints(std::vector<SInteractionSegment>& segments) const
{
    CMatVector3 centre;
    CMatVector3 normal;
    if (!GetFloorCentre(centre, normal))
        return;
    // Both sides of the door are tried either way; the sign only decides which one comes first in
    // the segments.
    const float length = GetSharedSide() == 1 ? -kStandDistance : kStandDistance;
    const CMatVector3 n(normal.x * length, normal.y * length, normal.z * length);
    const CMatVector3 candidates[2] = {CMatVector3(centre.x + n.x, centre.y + n.y, centre.z + n.z),
                                       CMatVector3(centre.x - n.x, centre.y - n.y, centre.z - n.z)};
    // Taken by value because the snap moves the point, and the candidates are const.
    for (CMatVector3 stand : candidates) {
        if (GetCombat().GetNavMesh().SnapToMesh(stand, 0, kStandSnapExtents))
            segments.push_back({stand, centre});
    }
}

}  // namespace Logic::Kv
