// A door of the level data (type 9): closed at creation, opened and closed
// by characters through a timed transition, locked with a difficulty. The
// polygons of its area carry flag 8 while the door is closed (the level's
// data has it on them, and each arrival at open or closed toggles it) and
// flag 16 while the door is locked, so that paths and the crowd see it.
#pragma once

#include "logic/tactical/CombatItem.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CCombatItemDoor : public CCombatItem {
public:
    enum : int32_t { STATE_OPEN = 1, STATE_CLOSED = 2, STATE_DESTROYED = 3, STATE_MOVING = 4, STATE_NONE = 6 };
    enum : int32_t { KIND_HINGED = 0, KIND_SLIDE_UP = 1, KIND_SLIDE_SIDEWAYS = 2 };
    // Lock values: -1 unlocked, 0 or more locked with that picking difficulty.
    static constexpr int32_t kUnlocked = -1;
    // Nav-mesh flags of the door's polygons.
    static constexpr uint16_t kClosedFlag = 8;
    static constexpr uint16_t kLockedFlag = 16;
    static constexpr int kMaxAreaPolygons = 64;
    // How far in front of and behind the door a character stands to use it.
    static constexpr float kStandDistance = 10.0f;

    struct SSide {
        int32_t objectId;
        int32_t side;  // 0 or 1
    };

    // Creates the door (value 6, owner -1), enters it into the combat and
    // tells the listeners; a door that starts open then begins opening.
    static CCombatItemDoor* Create(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                                   const Logic::CObject* itemTemplate, int32_t objectNumber, bool startOpen = false,
                                   int32_t lockValue = kUnlocked, int32_t extraValue = 0);

    bool Update(float dt) override;
    int32_t GetObjectNumber() const override { return objectNumber; }
    SCombatItemMotion GetMotion(int32_t fromState, int32_t toState, int32_t sideKey) const override;
    // Open from closed and closed from open start a transition that ends in
    // the asked state; requests while a transition runs are ignored. Flag 8
    // changes only when the door reaches open or closed from another state.
    void SetState(int32_t newState, int32_t actorId) override;
    // Open with no transition, as a savegame left it: a closed door or one
    // on its way open arrives at open now, its doorway passable (flag 8
    // toggled once).
    void OpenAtOnce();
    void BindSides(const std::vector<CMatMatrix33>& objects) override;
    // A stand point 10 in front and one 10 behind the door, each kept only
    // when it lies on the nav mesh.
    void GetInteractionPoints(std::vector<SInteractionSegment>& segments) const override;
    int32_t GetDifficulty() const override { return lockValue; }
    // A negative value unlocks (stored as -1).
    void SetLock(int32_t value) override;

    bool IsLocked() const { return lockValue >= 0; }
    int32_t GetDoorKind() const { return doorKind; }
    int32_t GetPendingState() const { return pendingState; }
    float GetTransitionTime() const { return transitionTime; }
    const std::vector<SSide>& GetSides() const { return sides; }
    // The side every side entry shares; 2 when they differ or there is none.
    int32_t GetSharedSide() const;
    // The key item that unlocks the door, from the level data.
    int32_t GetExtraValue() const { return extraValue; }

    // The template's floor centre and its front normal (unit length); false
    // without a template.
    bool GetFloorCentre(CMatVector3& centre, CMatVector3& normal) const;

private:
    CCombatItemDoor(CCombat& combat, int32_t doorKind, const CMatVector3& position,
                    const Logic::CObject* itemTemplate, int32_t objectNumber, int32_t lockValue,
                    int32_t extraValue);
    void SetAreaFlags(uint16_t flags, bool set);
    // The side of the entry with the object id; 2 when there is none.
    int32_t FindSide(int32_t objectId) const;

    int32_t doorKind;
    int32_t pendingState = STATE_NONE;
    float transitionTime = 0.0f;
    std::vector<SSide> sides;
    int32_t objectNumber;
    int32_t lockValue;
    int32_t extraValue;
};

}  // namespace Logic::Kv
