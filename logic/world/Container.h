// Item container: item stacks under integer slot indices, for the world's
// container (the shop's deliveries among others), traders' goods, the
// crates, boxes and bodies of tactical levels and the exchange containers of
// the interface. Merges stackable items, fills free indices from 0 upwards
// and keeps a high-water mark of the used indices for the windows that lay
// the slots out. A savegame object (tag 'cont').
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/ItemStack.h"

#include <cstdint>
#include <map>
#include <vector>

namespace Logic::Kv {

struct SItemDefinition;
class CItemDefinitionTable;

class CContainer : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("cont");
    static constexpr uint16_t VERSION = 1;

    // Kinds used by the rules; level containers take theirs from level data.
    static constexpr int32_t KIND_EXCHANGE = 1;
    static constexpr int32_t KIND_WORLD = 2;
    static constexpr int32_t KIND_TRADER = 3;
    // Slot indices that AddStack tries for a new slot.
    static constexpr uint32_t MAX_FREE_INDEX = 9999;

    using SlotMap = std::map<uint32_t, CItemStack>;

    // The table must outlive the container.
    CContainer(int32_t kind, const CItemDefinitionTable& table);
    // Then AddStack for each stack in order.
    CContainer(int32_t kind, const CItemDefinitionTable& table, const std::vector<CItemStack>& stacks);
    ~CContainer() override = default;
    CContainer(const CContainer&) = delete;
    CContainer& operator=(const CContainer&) = delete;

    // Copies the kind, the slots, the capacity and the mark; not the table.
    void Assign(const CContainer& other);

    // Merges a stackable item into slots of the same item with room, then
    // puts what remains into the first present empty slot, else into the
    // smallest free index (which may raise the mark). An empty stack, an
    // unknown item, and a stack for which none of indices 0-9999 is free are
    // dropped.
    void AddStack(const CItemStack& stack);

    // True when no slot holds a non-empty stack.
    bool IsEmpty() const;
    // Renumbers the non-empty stacks, in index order, to 0 .. n-1, drops the
    // empty ones and sets the mark to n.
    void Compact();
    // The mark becomes the largest index holding a non-empty stack, else 0.
    void RecomputeHighMark();
    // False when the slot is absent. Erasing at or above the mark recomputes it.
    bool RemoveSlot(uint32_t index);
    // False when absent; else copies the stack out and erases the slot. The
    // mark is recomputed before the erase, so the taken slot still counts.
    bool TakeSlot(uint32_t index, CItemStack& out);
    // Creates or overwrites the slot; a non-empty stack at or above the mark
    // moves the mark to it, an empty one there recomputes it.
    CItemStack& SetSlot(uint32_t index, const CItemStack& stack);
    // Null when the slot is absent; a present empty slot is returned.
    const CItemStack* GetSlot(uint32_t index) const;
    CItemStack* GetSlot(uint32_t index);
    // Null when the slot is absent, empty, or of an unknown item.
    const SItemDefinition* GetSlotItemDefinition(uint32_t index) const;

    int32_t GetKind() const { return kind; }
    // For the windows; no operation here enforces it.
    int32_t GetCapacity() const { return capacity; }
    // World containers of the level data bring their own capacity.
    void SetCapacity(int32_t value) { capacity = value; }
    uint32_t GetHighMark() const { return highMark; }
    const SlotMap& GetSlots() const { return slots; }
    const CItemDefinitionTable& GetItemTable() const { return *table; }

    // Body: u32 n, n pairs {u32 index, stored stack} of the non-empty slots in
    // index order, u32 mark. A short body, or a count the stream cannot
    // hold, fails the load and leaves the container empty with mark 0.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    // The capacity of a container kind (0-9); 0 for any other kind.
    static int32_t CapacityOfKind(int32_t kind);

private:
    const CItemDefinitionTable* table;
    int32_t kind;
    int32_t capacity;
    SlotMap slots;
    uint32_t highMark = 0;
};

}  // namespace Logic::Kv
