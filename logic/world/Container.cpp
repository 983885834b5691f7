#include "logic/world/Container.h"

#include "logic/world/ItemDefinitionTable.h"

#include <utility>

namespace Logic::Kv {

namespace {

constexpr int32_t kCapacityByKind[] = {1, 2, 0, 0, 19, 19, 10, 2, 0, 1};

}  // namespace

int32_t CContainer::CapacityOfKind(int32_t kind)
{
    if (kind < 0 || kind >= int32_t(sizeof(kCapacityByKind) / sizeof(kCapacityByKind[0])))
        return 0;
    return kCapacityByKind[kind];
}

CContainer::CContainer(int32_t kind, const CItemDefinitionTable& table)
    : CFileObject(TAG, VERSION), table(&table), kind(kind), capacity(CapacityOfKind(kind))
{
}

CContainer::CContainer(int32_t kind, const CItemDefinitionTable& table, const std::vector<CItemStack>& stacks)
    : CContainer(kind, table)
{
    for (const CItemStack& stack : stacks)
        AddStack(stack);
}

void CContainer::Assign(const CContainer& other)
{
    kind = other.kind;
    if (&other != this)
        slots = other.slots;
    capacity = other.capacity;
    highMark = other.highMark;
}

void CContainer::AddStack(const CItemStack& stack)
{
    if (stack.IsEmpty())
        return;
    const SItemDefinition* definition = table->Find(stack.id);
    if (definition == nullptr)
        return;

    int32_t remaining = stack.count;
    if (definition->IsStackable()) {
        for (auto& [index, slot] : slots) {
            if (slot.IsEmpty() || slot.id != stack.id)
                continue;
            const int32_t room = int32_t(definition->stackSize) - slot.count;
            if (room <= 0)
                continue;
            if (room >= remaining) {
                slot.count = static_cast<int16_t>(slot.count + remaining);
                return;
            }
            slot.count = definition->stackSize;
            remaining -= room;
        }
    }

    const CItemStack rest(stack.id, static_cast<int16_t>(remaining), stack.condition, stack.charges);
    for (auto& [index, slot] : slots) {
        if (slot.IsEmpty()) {
            slot = rest;
            return;
        }
    }

    // The slots are in index order, so the first gap is the smallest free index.
    uint32_t index = 0;
    for (const auto& [used, slot] : slots) {
        if (used != index)
            break;
        ++index;
    }
    if (index > MAX_FREE_INDEX)
        return;
    slots.emplace(index, rest);
    if (index > highMark)
        highMark = index;
}

bool CContainer::IsEmpty() const
{
    for (const auto& [index, slot] : slots) {
        if (!slot.IsEmpty())
            return false;
    }
    return true;
}

void CContainer::Compact()
{
    SlotMap compacted;
    uint32_t next = 0;
    for (const auto& [index, slot] : slots) {
        if (!slot.IsEmpty())
            compacted.emplace(next++, slot);
    }
    slots = std::move(compacted);
    highMark = next;
}

void CContainer::RecomputeHighMark()
{
    highMark = 0;
    for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
        if (!it->second.IsEmpty()) {
            highMark = it->first;
            return;
        }
    }
}

bool CContainer::RemoveSlot(uint32_t index)
{
    const auto found = slots.find(index);
    if (found == slots.end())
        return false;
    slots.erase(found);
    if (index >= highMark)
        RecomputeHighMark();
    return true;
}

bool CContainer::TakeSlot(uint32_t index, CItemStack& out)
{
    const auto found = slots.find(index);
    if (found == slots.end())
        return false;
    out = found->second;
    if (index >= highMark)
        RecomputeHighMark();
    slots.erase(found);
    return true;
}

CItemStack& CContainer::SetSlot(uint32_t index, const CItemStack& stack)
{
    CItemStack& stored = slots[index];
    stored = stack;
    if (index >= highMark) {
        if (stack.IsEmpty())
            RecomputeHighMark();
        else
            highMark = index;
    }
    return stored;
}

const CItemStack* CContainer::GetSlot(uint32_t index) const
{
    const auto found = slots.find(index);
    return found != slots.end() ? &found->second : nullptr;
}

CItemStack* CContainer::GetSlot(uint32_t index)
{
    const auto found = slots.find(index);
    return found != slots.end() ? &found->second : nullptr;
}

const SItemDefinition* CContainer::GetSlotItemDefinition(uint32_t index) const
{
    const CItemStack* slot = GetSlot(index);
    if (slot == nullptr || slot->IsEmpty())
        return nullptr;
    return table->Find(slot->id);
}

bool CContainer::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    slots.clear();
    highMark = 0;

    uint32_t count = 0;
    if (!BaseReadCheckedCount(stream, count, sizeof(uint32_t) + CItemStack::STORED_SIZE))
        return false;
    SlotMap loaded;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        CItemStack stack;
        if (!BaseReadChecked(stream, index) || !stack.Read(stream))
            return false;
        loaded[index] = stack;
    }
    uint32_t mark = 0;
    if (!BaseReadChecked(stream, mark))
        return false;
    slots = std::move(loaded);
    highMark = mark;
    return true;
}

bool CContainer::Save(CBaseStreamOut& stream) const
{
    uint32_t count = 0;
    for (const auto& [index, slot] : slots) {
        if (!slot.IsEmpty())
            ++count;
    }
    stream.WriteScalar(count);
    for (const auto& [index, slot] : slots) {
        if (slot.IsEmpty())
            continue;
        stream.WriteScalar(index);
        slot.Write(stream);
    }
    stream.WriteScalar(highMark);
    return true;
}

}  // namespace Logic::Kv
