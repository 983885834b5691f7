// A combat item: anything in a tactical level that is neither a character
// nor a vehicle but that the simulation, the characters' perception or the
// presentation must know about (doors, containers, ladders, mines, spots,
// grenades, missiles, explosions, impacts, smoke). Owned by the combat in a
// map by id, updated once per tick and removed when its update says so.
// Items are not saved: a saved level is rebuilt from the level data.
#pragma once

#include "logic/tactical/PerceptionAttractor.h"
#include "math/MatMatrix.h"
#include "math/MatVector.h"

#include <cstdint>
#include <vector>

class CPskActor;
class CPskActorLayout;

namespace Logic {
class CObject;
}

namespace Logic::Kv {

class CCombat;

// Type codes; also the index of the actor layout and of the perception tables.
enum ECombatItemType : int32_t {
    COMBAT_ITEM_BULLET_IMPACT = 0,
    COMBAT_ITEM_CONTAINER = 1,
    COMBAT_ITEM_SMOKE = 2,
    COMBAT_ITEM_GAS = 3,
    COMBAT_ITEM_SMOKE_PLUME = 4,
    COMBAT_ITEM_EXPLOSION = 5,
    COMBAT_ITEM_GRENADE = 6,
    COMBAT_ITEM_MINE = 7,
    COMBAT_ITEM_MISSILE = 8,
    COMBAT_ITEM_DOOR = 9,
    COMBAT_ITEM_LADDER = 10,
    COMBAT_ITEM_EXPLOSIVES_SPOT = 11,
    COMBAT_ITEM_TYPE_COUNT = 12,
    COMBAT_ITEM_ANY = 12,  // in queries only
};

// What a kind starts with.
struct SCombatItemKind {
    int32_t initialState;
    float concealment;
    float lifetime;  // seconds; a countdown or a fuse, unused by the fixed items
};
// The row of a type code; the bullet impact's row outside 0-11.
const SCombatItemKind& GetCombatItemKind(int32_t type);

// How the presentation moves a movable item between two states.
struct SCombatItemMotion {
    CMatVector3 rotation;  // three angles, radians
    CMatVector3 translation;
    float side = 0.0f;  // 0 or 1
    float duration = 9.223372e18f;  // the default never completes
};

// Where a character stands to use an item, and the point it faces.
struct SInteractionSegment {
    CMatVector3 stand;
    CMatVector3 target;
};

class CCombatItem : public CPerceptionAttractor {
public:
    // Takes the next item id of the combat and the combat's layout for the
    // type; the transform is the identity rotation at the position.
    CCombatItem(CCombat& combat, int32_t type, int32_t value, int32_t owner, const CMatVector3& position,
                float lifetime, const Logic::CObject* itemTemplate, float concealment);
    // Releases the actor.
    virtual ~CCombatItem();
    CCombatItem(const CCombatItem&) = delete;
    CCombatItem& operator=(const CCombatItem&) = delete;

    // False removes the item. The base ticks the noise and activates an item
    // that is not concealed (concealment not above 0).
    virtual bool Update(float dt);
    virtual int32_t GetObjectNumber() const { return 0; }
    virtual SCombatItemMotion GetMotion(int32_t fromState, int32_t toState, int32_t sideKey) const;
    // The base stores a changed state after telling the combat; the actor id
    // is for the kinds that care who acts.
    virtual void SetState(int32_t state, int32_t actorId);
    // One rotation per entry of the template's link list, in its order.
    virtual void BindSides(const std::vector<CMatMatrix33>& objects);
    virtual void GetInteractionPoints(std::vector<SInteractionSegment>& segments) const;
    // -1: nothing to pick or disarm.
    virtual int32_t GetDifficulty() const { return -1; }
    virtual void SetLock(int32_t value);
    virtual void SetExplosiveKind(int32_t itemKind);

    // The actor's pose when there is an actor, else the stored transform.
    CMatMatrix43 GetTransform() const;
    // The position row of GetTransform: the item's place for grids, distances
    // and explosions.
    CMatVector3 GetPosition() const;
    // Containers and doors with a template: the template's origin plus its
    // half extents (not turned); else the actor's position; else the stored
    // position 1.5 above.
    CMatVector3 GetPerceptionCentre() const;
    // Stored; handed to the actor at once when there is one.
    void SetLaunchVector(const CMatVector3& velocity);
    // From 3.0 above the item, eight horizontal rays 45 degrees apart,
    // starting along +z and turning toward +x: each the distance to the
    // closest static or dynamic shape of groups 0 and 9, or maxDistance.
    void ProbeFreeDistances(float maxDistance, float (&distances)[8]) const;
    // Creates the actor from the type's layout (a grenade also gets a random
    // spin) and tells the combat's listeners.
    void Activate();

    // One component of a grenade's random spin from the C runtime generator:
    // ((r mod 100) x 0.02 - 1) x 20000, so -20000 to 19600 in steps of 400.
    static float RollSpinComponent();

    // The template's first id list (the objects tied to it); empty without one.
    const std::vector<uint32_t>& GetLinks() const;
    // The template's second id list: the level's terrain decals that follow
    // the item's linked objects; empty without one.
    const std::vector<uint32_t>& GetGroundLinks() const;

    int32_t GetId() const { return id; }
    int32_t GetType() const { return type; }
    int32_t GetValue() const { return value; }
    int32_t GetOwner() const { return owner; }
    int32_t GetState() const { return state; }
    bool IsActivated() const { return activated; }
    float GetLifetime() const { return lifetime; }
    void SetLifetime(float seconds) { lifetime = seconds; }
    const CMatVector3& GetLaunchVector() const { return launchVector; }
    CPskActor* GetActor() const { return actor; }
    int32_t GetItemKind() const { return itemKind; }
    void SetItemKind(int32_t kind) { itemKind = kind; }
    const CMatVector3& GetKindVector() const { return kindVector; }
    void SetKindVector(const CMatVector3& vector) { kindVector = vector; }
    const Logic::CObject* GetTemplate() const { return itemTemplate; }
    CCombat& GetCombat() const { return *combat; }
    // The stored transform, whatever the actor does.
    const CMatMatrix43& GetStoredTransform() const { return transform; }

protected:
    // Stores the state without telling anyone (kinds that notify themselves).
    void StoreState(int32_t newState) { state = newState; }
    // Kinds placed with a rotation of the level data.
    void SetStoredRotation(const CMatMatrix33& rotation)
    {
        transform = CMatMatrix43(rotation, transform.row3);
    }
    // Kinds that move themselves without a physics body.
    void SetStoredPosition(const CMatVector3& position) { transform.row3 = position; }
    // Kinds whose maker a savegame does not keep.
    void ForgetOwner() { owner = -1; }

private:
    int32_t id;
    int32_t type;
    int32_t value;
    int32_t owner;
    CPskActorLayout* layout;  // the combat's
    CCombat* combat;
    CMatMatrix43 transform;
    bool activated = false;
    float lifetime;
    CMatVector3 launchVector;
    CPskActor* actor = nullptr;
    int32_t itemKind = -1;
    CMatVector3 kindVector;
    const Logic::CObject* itemTemplate;
    int32_t state;
};

}  // namespace Logic::Kv
