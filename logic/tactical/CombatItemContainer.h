// A world container: a crate or box of the level data, or a pile of items
// dropped to the ground (kind 0 without a level object), holding a container
// of item stacks. A pile is removed once it is empty; a crate of any kind
// stays and shows whether it holds anything through its state (2 empty, 4
// holding items).
#pragma once

#include "logic/tactical/CombatItem.h"
#include "logic/world/Container.h"

#include <cstdint>
#include <vector>

namespace Logic::Kv {

class CItemStack;

class CCombatItemContainer : public CCombatItem {
public:
    enum : int32_t { KIND_PILE = 0, KIND_FRONT = 1 };
    enum : int32_t { STATE_INITIAL = 0, STATE_EMPTY = 2, STATE_HOLDING = 4 };
    // The object number of the level's airmail container.
    static constexpr int32_t kAirmailObjectNumber = 12345;

    // Drops a pile's position to the ground and onto the nav mesh, creates
    // the container, enters it into the combat and tells the listeners; the
    // human side may learn of it; then the initial state is set. A capacity
    // of 0 or more replaces the kind's own.
    static CCombatItemContainer* Create(CCombat& combat, const CMatVector3& position, int32_t containerKind,
                                        const std::vector<CItemStack>& stacks, bool giveKnowledge,
                                        int32_t initialState, int32_t objectNumber, int32_t capacity,
                                        const Logic::CObject* itemTemplate);

    bool Update(float dt) override;
    int32_t GetObjectNumber() const override { return objectNumber; }
    void GetInteractionPoints(std::vector<SInteractionSegment>& segments) const override;

    CContainer& GetContainer() { return container; }
    const CContainer& GetContainer() const { return container; }
    int32_t GetContainerKind() const { return container.GetKind(); }
    // Dropped items: kind 0 with no level object behind it. A crate of the
    // level data keeps its kind but never vanishes.
    bool IsPile() const { return container.GetKind() == KIND_PILE && GetTemplate() == nullptr; }

private:
    CCombatItemContainer(CCombat& combat, const CMatVector3& position, int32_t containerKind,
                         const std::vector<CItemStack>& stacks, int32_t objectNumber, int32_t capacity,
                         const Logic::CObject* itemTemplate);

    int32_t objectNumber;
    CContainer container;
};

}  // namespace Logic::Kv
