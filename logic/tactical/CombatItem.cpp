/*
 * Provides the behaviour shared by all combat items: identity, noise, state, pose and an optional
 * physics actor. An item starts with only a stored transform; Update activates it once it is not
 * concealed, and Activate creates the actor when the type has a layout. From then on the pose is
 * read from the actor, while the stored transform stays as it was. Derived kinds override the
 * virtual methods, several of which do nothing here.
 */
#include "logic/tactical/CombatItem.h"

#include "base/BaseRandom.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "math/MatScalar.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"

namespace Logic::Kv {
namespace {

// Indexed directly by type code, so the rows must keep the order of ECombatItemType. The
// constructor reads only the initial state from here; lifetime and concealment are passed in by
// the caller.
constexpr SCombatItemKind kKinds[COMBAT_ITEM_TYPE_COUNT] = {
    {0, 0.0f, 1.0f},   // bullet impact
    {0, 0.1f, 1.0f},   // container
    {0, 0.0f, 10.0f},  // smoke
    {0, 0.0f, 10.0f},  // gas
    {0, 0.0f, 10.0f},  // smoke plume
    {0, 0.0f, 1.0f},   // explosion
    {0, 0.0f, 6.0f},   // grenade: the fuse
    {0, 0.5f, 1.0f},   // mine
    {0, 0.0f, 10.0f},  // missile
    {2, 0.0f, 1.0f},   // door: closed
    {0, 0.0f, 1.0f},   // ladder
    {0, 0.0f, 1.0f},   // explosives spot
};

// Gives the link getters something to return by reference when an item has no template.
const std::vector<uint32_t> kNoLinks;

}  // namespace

float CCombatItem::RollSpinComponent()
{
    return (float(BaseRand() % 100) * 0.02f - 1.0f) * 20000.0f;
}

const SCombatItemKind& GetCombatItemKind(int32_t type)
{
    if (type < 0 || type >= COMBAT_ITEM_TYPE_COUNT)
        return kKinds[0];
    return kKinds[type];
}

// No actor is created yet, so a launch vector or item kind can still be set before the first
// activation.
CCombatItem::CCombatItem(CCombat& combat, int32_t type, int32_t value, int32_t owner, const CMatVector3& position,
                         float lifetime, const Logic::CObject* itemTemplate, float concealment)
    : CPerceptionAttractor(combat.GetNoiseTable(), concealment),
      id(combat.TakeNextItemId()),
      type(type),
      value(value),
      owner(owner),
      layout(combat.GetItemActorLayout(type)),
      combat(&combat),
      transform(CMatMatrix33::Identity, position),
      lifetime(lifetime),
      itemTemplate(itemTemplate),
      state(GetCombatItemKind(type).initialState)
{
}

CCombatItem::~CCombatItem()
{
    if (actor != nullptr)
        actor->Release();
}

// Returns true in every case, so an item that must disappear needs an override that returns false.
bool CCombatItem::Update(float dt)
{
    TickNoise(dt);
    if (!activated && !(concealment > 0.0f))
        Activate();
    return true;
}

SCombatItemMotion CCombatItem::GetMotion(int32_t /*fromState*/, int32_t /*toState*/, int32_t /*sideKey*/) const
{
    return SCombatItemMotion();
}

void CCombatItem::SetState(int32_t newState, int32_t /*actorId*/)
{
    if (newState == state)
        return;
    const int32_t old = state;
    // Listeners are told before the new state is stored, so GetState still gives the old one
    // during the call. Setting the current state again notifies nobody.
    combat->NotifyCombatItemStateChanged(*this, old, newState);
    state = newState;
}

void CCombatItem::BindSides(const std::vector<CMatMatrix33>& /*objects*/)
{
}

void CCombatItem::GetInteractionPoints(std::vector<SInteractionSegment>& /*segments*/) const
{
}

void CCombatItem::SetLock(int32_t /*value*/)
{
}

void CCombatItem::SetExplosiveKind(int32_t /*itemKind*/)
{
}

CMatMatrix43 CCombatItem::GetTransform() const
{
    if (actor != nullptr)
        return CMatMatrix43(actor->rotation, actor->position);
    return transform;
}

CMatVector3 CCombatItem::GetPosition() const
{
    return actor != nullptr ? actor->position : transform.row3;
}

CMatVector3 CCombatItem::GetPerceptionCentre() const
{
    // Tested before the actor, so the centre of a templated door or container stays at its
    // template place even when its actor moves.
    if ((type == COMBAT_ITEM_CONTAINER || type == COMBAT_ITEM_DOOR) && itemTemplate != nullptr) {
        CMatVector3 centre;
        return itemTemplate->position.Add(itemTemplate->extents, centre);
    }
    if (actor != nullptr)
        return actor->position;
    return CMatVector3(transform.row3.x, transform.row3.y + 1.5f, transform.row3.z);
}

// Before activation the vector is only kept, and Activate hands it to the new actor.
void CCombatItem::SetLaunchVector(const CMatVector3& velocity)
{
    launchVector = velocity;
    if (actor != nullptr)
        actor->SetLinearVelocity(velocity);
}

void CCombatItem::ProbeFreeDistances(float maxDistance, float (&distances)[8]) const
{
    CPskMain* main = CPskMain::GetInstance();
    const CMatVector3 position = GetPosition();
    const CMatVector3 origin(position.x, position.y + 3.0f, position.z);
    for (int32_t i = 0; i < 8; ++i) {
        // Set first, so a missing physics world or a ray without a hit reads as free up to
        // maxDistance.
        distances[i] = maxDistance;
        if (main == nullptr)
            continue;
        const float angle = float(i) * (MatPi / 4.0f);
        // Index 0 points along +z, index 1 to about (0.71, 0, 0.71) and index 2 along +x.
        const CMatVector3 direction(MatSin(angle), 0.0f, MatCos(angle));
        const CPskRaycastHit hit = main->RaycastClosest(origin, direction, 513, maxDistance, false);
        if (hit.hit)
            distances[i] = hit.distance;
    }
}

void CCombatItem::Activate()
{
    // Set even if no actor results, so Update doesn't try again on each tick.
    activated = true;
    CPskMain* main = CPskMain::GetInstance();
    if (layout != nullptr && main != nullptr && actor == nullptr) {
        actor = main->CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, transform.row3));
        if (actor != nullptr) {
            actor->AddForce(launchVector);
            if (type == COMBAT_ITEM_GRENADE) {
                // Rolled in separate statements because C++ leaves the evaluation order of call
                // arguments unspecified; this fixes which random draw goes to which axis.
                const float z = RollSpinComponent();
                const float y = RollSpinComponent();
                const float x = RollSpinComponent();
                actor->AddTorque(CMatVector3(x, y, z));
            }
        }
    }
    // Sent with or without an actor, so listeners must cope with GetActor returning null.
    combat->NotifyCombatItemActivated(*this);
}

const std::vector<uint32_t>& CCombatItem::GetLinks() const
{
    return itemTemplate != nullptr ? itemTemplate->idLists[0] : kNoLinks;
}

const std::vector<uint32_t>& CCombatItem::GetGroundLinks() const
{
    return itemTemplate != nullptr ? itemTemplate->idLists[1] : kNoLinks;
}

}  // namespace Logic::Kv
