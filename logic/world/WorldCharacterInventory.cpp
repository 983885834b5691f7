/*
 * Holds what a character wears and carries as item stacks in equipment slots and a backpack, and
 * moves them between the two. New items enter the backpack first and are equipped from there, and
 * a change of weapon sets off checks that put unfitting rounds and attachments back. The
 * ammunition slot acts as the magazine: it may hold a kind of round with a count of 0, which marks
 * what the next reload pours in. The total weight is a stored sum, so code that adds or removes
 * stacks has to refresh it with UpdateTotalWeight.
 */
#include "logic/world/WorldCharacterInventory.h"

#include "base/BaseRandom.h"
#include "logic/world/IntegerRules.h"
#include "logic/world/ItemDefinitionTable.h"

#include <algorithm>

namespace Logic::Kv {

namespace {

constexpr int32_t kHeadSlots[] = {CWorldCharacterInventory::SLOT_CAP, CWorldCharacterInventory::SLOT_GLASSES};
constexpr int32_t kTorsoSlots[] = {CWorldCharacterInventory::SLOT_TORSO, CWorldCharacterInventory::SLOT_VEST};
constexpr int32_t kLegSlots[] = {CWorldCharacterInventory::SLOT_LEGS, CWorldCharacterInventory::SLOT_FEET};
constexpr int32_t kAllClothingSlots[] = {CWorldCharacterInventory::SLOT_CAP,  CWorldCharacterInventory::SLOT_GLASSES,
                                         CWorldCharacterInventory::SLOT_LEGS, CWorldCharacterInventory::SLOT_FEET,
                                         CWorldCharacterInventory::SLOT_TORSO, CWorldCharacterInventory::SLOT_VEST};

constexpr int32_t kWeaponCategoryKnife = 3;
constexpr int32_t kClothingPropertyGasMask = 1;
constexpr int32_t kMaxStackCount = 32767;  // counts are 16-bit

bool IsEquipmentSlot(int32_t slot)
{
    return slot >= 0 && slot < CWorldCharacterInventory::EQUIPMENT_COUNT;
}

bool IsBackpackIndex(int32_t index)
{
    return index >= 0 && index < CWorldCharacterInventory::BACKPACK_COUNT;
}

// (next x value) >> 32: a random value below value, 0 for none.
int32_t RollBelow(CBaseRandom& random, int32_t value)
{
    // The product is formed in 64 bits and its upper half taken, which scales the draw without a
    // division: a draw of 0x80000000 with a value of 100 gives 50. The generator advances once
    // even when value is 0 or negative, so the number of draws does not depend on it.
    const uint64_t bound = value > 0 ? uint64_t(value) : 0;
    return int32_t((uint64_t(random.NextUInt32()) * bound) >> 32);
}

int32_t ClothingAttribute(const SItemClothingData& clothing, int32_t index)
{
    switch (index) {
    case 0: return clothing.camoNight;
    case 1: return clothing.camoUrban;
    case 2: return clothing.camoWoods;
    case 3: return clothing.camoDesert;
    case 4: return clothing.property;
    default: return 0;
    }
}

}  // namespace

CWorldCharacterInventory::CWorldCharacterInventory(const CItemDefinitionTable& table)
    : CFileObject(TAG, VERSION), table(&table)
{
}

CWorldCharacterInventory::CWorldCharacterInventory(const CItemDefinitionTable& table,
                                                   const std::vector<int16_t>& items)
    : CWorldCharacterInventory(table)
{
    for (const int16_t id : items)
        AddItem(id, true);
    // Rounds listed before their weapon cannot be equipped when they are added, and rounds listed
    // after it may find another kind selected. Checking the slot again once the list is in picks a
    // kind that is really carried, and it has to come before AutoReload, which pours just the
    // selected kind.
    ValidateAmmoSlot();
    ValidateAttachmentSlot();
    AutoReload();
}

int32_t CWorldCharacterInventory::GetEquipSlotForItem(const SItemDefinition& definition)
{
    switch (definition.kind) {
    case ITEM_KIND_WEAPON: return SLOT_WEAPON;
    case ITEM_KIND_AMMUNITION: return SLOT_AMMUNITION;
    case ITEM_KIND_ITEM: return SLOT_HAND;
    case ITEM_KIND_ATTACHMENT: return SLOT_ATTACHMENT;
    case ITEM_KIND_CLOTHING:
        switch (definition.data.clothing.part) {
        case 0: return SLOT_CAP;
        case 2: return SLOT_GLASSES;
        case 3: return SLOT_TORSO;
        case 4: return SLOT_VEST;
        case 5: return SLOT_LEGS;
        case 6: return SLOT_FEET;
        default: return SLOT_NONE;
        }
    default: return SLOT_NONE;
    }
}

// Gives back the number of slots and points slots at a constant table, so there is nothing to
// free. Body part 4 and unknown parts give 0 and a null pointer, and a caller's loop over the
// count then never touches it.
int32_t CWorldCharacterInventory::GetCoveringSlots(int32_t bodyPart, const int32_t*& slots)
{
    switch (bodyPart) {
    case 0: slots = kHeadSlots; return 2;
    case 1: slots = kTorsoSlots; return 2;
    case 2:
    case 3: slots = kLegSlots; return 2;
    case 5: slots = kAllClothingSlots; return 6;
    default: slots = nullptr; return 0;
    }
}

// An empty stack gives null without asking the table. Callers test for null, and so handle an
// empty slot and an unknown item in the same way.
const SItemDefinition* CWorldCharacterInventory::Find(const CItemStack& stack) const
{
    return stack.IsEmpty() ? nullptr : table->Find(stack.id);
}

// Recounts both arrays from nothing instead of adjusting the old sum, so calling it more than once
// in an operation does no harm.
void CWorldCharacterInventory::UpdateTotalWeight()
{
    int32_t total = 0;
    for (const CItemStack& stack : equipment)
        total = IntAdd(total, stack.GetWeight(*table));
    for (const CItemStack& stack : backpack)
        total = IntAdd(total, stack.GetWeight(*table));
    totalWeight = total;
}

// The weight is copied, not recounted, and the table pointer stays as it is, so the sum holds when
// both inventories use the same item definitions.
void CWorldCharacterInventory::AssignSlots(const CWorldCharacterInventory& other)
{
    std::copy(std::begin(other.equipment), std::end(other.equipment), std::begin(equipment));
    std::copy(std::begin(other.backpack), std::end(other.backpack), std::begin(backpack));
    totalWeight = other.totalWeight;
}

bool CWorldCharacterInventory::IsSlotEqual(int32_t slotCode, const CWorldCharacterInventory& other) const
{
    const CItemStack* mine = GetSlot(slotCode, 0);
    const CItemStack* theirs = other.GetSlot(slotCode, 0);
    if (mine == nullptr || theirs == nullptr)
        return false;
    // Two empty slots count as equal whatever their other fields still hold, so this test comes
    // before the comparison of the stacks.
    if (mine->IsEmpty() && theirs->IsEmpty())
        return true;
    return *mine == *theirs;
}

// For an equipment code the backpack index is ignored, which is why callers may pass 0 or -1 with
// it. Codes from SLOT_BACKPACK upwards use the index, and null comes back when it is out of range.
// The pointer leads into this object's own arrays, so writing through it changes the inventory but
// not the stored weight.
CItemStack* CWorldCharacterInventory::GetSlot(int32_t slotCode, int32_t backpackIndex)
{
    if (IsEquipmentSlot(slotCode))
        return &equipment[slotCode];
    if (slotCode >= SLOT_BACKPACK && IsBackpackIndex(backpackIndex))
        return &backpack[backpackIndex];
    return nullptr;
}

const CItemStack* CWorldCharacterInventory::GetSlot(int32_t slotCode, int32_t backpackIndex) const
{
    return const_cast<CWorldCharacterInventory*>(this)->GetSlot(slotCode, backpackIndex);
}

const SItemDefinition* CWorldCharacterInventory::GetSlotItemDescription(int32_t slotCode,
                                                                         int32_t backpackIndex) const
{
    const CItemStack* stack = GetSlot(slotCode, backpackIndex);
    return stack != nullptr ? Find(*stack) : nullptr;
}

const SItemWeaponData* CWorldCharacterInventory::GetWeaponData() const
{
    const SItemDefinition* definition = Find(equipment[SLOT_WEAPON]);
    return definition != nullptr && definition->kind == ITEM_KIND_WEAPON ? &definition->data.weapon : nullptr;
}

const SItemToolData* CWorldCharacterInventory::GetSlotOneItemData() const
{
    const SItemDefinition* definition = Find(equipment[SLOT_HAND]);
    return definition != nullptr && definition->kind == ITEM_KIND_ITEM ? &definition->data.item : nullptr;
}

int32_t CWorldCharacterInventory::FindEmptyBackpackSlot(int32_t first, int32_t end) const
{
    for (int32_t i = first; i < end; ++i) {
        if (backpack[i].IsEmpty())
            return i;
    }
    return -1;
}

// Puts a new item in the backpack and, if asked and if it suits an empty slot, equips it from
// there. The result is a backpack index or -1. After equipping it is the index the item passed
// through, not a sign that the item is still there.
int32_t CWorldCharacterInventory::AddItem(int16_t id, bool autoEquip)
{
    const SItemDefinition* definition = table->Find(id);
    if (definition == nullptr)
        return -1;
    CItemStack stack;
    stack.InitFromDescription(*definition, 1);
    int32_t result = AddStack(stack);
    if (!autoEquip || !CanEquip(*definition))
        return result;
    const int32_t slot = GetEquipSlotForItem(*definition);
    if (!IsEquipmentSlot(slot) || !equipment[slot].IsEmpty())
        return result;
    if (result != -1) {
        // The whole backpack stack moves, so when the new item was merged into an older stack, the
        // older pieces are equipped with it.
        EquipFromBackpack(result, slot);
        return result;
    }

    // A full backpack lends a slot: its stack is lifted out while the new
    // item passes through it, then goes back.
    const int32_t lent = definition->kind == ITEM_KIND_WEAPON ? 0 : BACKPACK_WEAPON_SLOTS;
    // The lent slot has to be of the range the new item may enter: slot 0 for a weapon, otherwise
    // the first slot behind the weapon slots. If it is empty, a lack of room was not what stopped
    // the item, and lifting it would gain nothing.
    const CItemStack lifted = backpack[lent];
    if (lifted.IsEmpty())
        return result;
    backpack[lent].Clear();
    const int32_t passed = AddStack(stack);
    if (passed == -1 || !EquipFromBackpack(passed, slot)) {
        // Undoing starts with the new item, because it may be sitting in the lent slot the lifted
        // stack goes back to.
        if (passed != -1)
            backpack[passed].Clear();
        backpack[lent] = lifted;
        UpdateTotalWeight();
        return -1;
    }
    // From here on the result tells where the lifted stack ended up, not the new item. AddStack
    // may also merge it into other stacks of its kind. It refuses a stack whose id the table does
    // not know, and that one is put straight back so it is not lost.
    result = AddStack(lifted);
    if (result == -1 && backpack[lent].IsEmpty()) {
        backpack[lent] = lifted;
        result = lent;
    }
    UpdateTotalWeight();
    return result;
}

int32_t CWorldCharacterInventory::AddStack(const CItemStack& stack)
{
    return AddStackToBackpack(stack.id, stack.count, stack.condition, stack.charges);
}

// Works in two passes: stacks of the same kind are topped up first, then the rest takes one free
// slot. With a stack size of 30, adding 25 to a slot holding 20 fills it to 30 and puts 15 in a
// new slot. The result is the last slot touched, and a stack that fits in part also gives an
// index, so a caller that must not lose the rest asks BackpackHasRoomFor first, as MoveToBackpack
// does.
int32_t CWorldCharacterInventory::AddStackToBackpack(int16_t id, int16_t count, int16_t condition, int16_t charges)
{
    const SItemDefinition* definition = table->Find(id);
    if (definition == nullptr)
        return -1;
    int32_t result = -1;
    int32_t remaining = count;
    const bool stackable = definition->IsStackable();
    if (stackable) {
        for (int32_t i = 0; i < BACKPACK_COUNT && remaining > 0; ++i) {
            CItemStack& slot = backpack[i];
            if (slot.IsEmpty() || slot.id != id || slot.count >= definition->stackSize)
                continue;
            const int32_t total = int32_t(slot.count) + remaining;
            if (total > definition->stackSize) {
                slot.count = definition->stackSize;
                remaining = total - definition->stackSize;
            } else {
                // A top-up changes just the count; the condition and charges of the stack already
                // there are kept and those of the added pieces are dropped.
                slot.count = int16_t(total);
                remaining = 0;
            }
            result = i;
        }
    }
    if (!stackable || remaining > 0) {
        const bool weapon = definition->kind == ITEM_KIND_WEAPON;
        // Weapons and other items search separate ranges, so a free weapon slot does not help
        // other items, nor the reverse.
        const int32_t free =
            weapon ? FindEmptyBackpackSlot(0, BACKPACK_WEAPON_SLOTS) : FindEmptyBackpackSlot(BACKPACK_WEAPON_SLOTS, BACKPACK_COUNT);
        if (free != -1) {
            backpack[free] = CItemStack(id, int16_t(remaining), condition, charges);
            result = free;
        }
    }
    UpdateTotalWeight();
    return result;
}

// A dry run of AddStackToBackpack that changes nothing; the two have to follow the same rules, or
// MoveToBackpack would clear a slot whose stack was placed only in part. For 12 pieces and two
// stacks with room for 10 and 5, the remainder goes to 2 and then to -3, so they fit without a
// free slot.
bool CWorldCharacterInventory::BackpackHasRoomFor(const CItemStack& stack) const
{
    const SItemDefinition* definition = Find(stack);
    if (definition == nullptr)
        return false;
    if (definition->IsStackable()) {
        int32_t remaining = stack.count;
        for (const CItemStack& slot : backpack) {
            if (remaining <= 0)
                break;
            if (!slot.IsEmpty() && slot.id == stack.id && slot.count < definition->stackSize)
                remaining -= definition->stackSize - slot.count;
        }
        if (remaining <= 0)
            return true;
    }
    if (definition->kind == ITEM_KIND_WEAPON)
        return FindEmptyBackpackSlot(0, BACKPACK_WEAPON_SLOTS) != -1;
    return FindEmptyBackpackSlot(BACKPACK_WEAPON_SLOTS, BACKPACK_COUNT) != -1;
}

bool CWorldCharacterInventory::MoveToBackpack(int32_t slot)
{
    const CItemStack stack = equipment[slot];
    if (stack.IsEmpty() || !BackpackHasRoomFor(stack))
        return false;
    // A stackable kind with a count of 0 passes the room check, yet AddStack places nothing and
    // returns -1. The equipment slot then keeps it, and callers that want such an empty selection
    // gone clear it themselves.
    if (AddStack(stack) == -1)
        return false;
    equipment[slot].Clear();
    UpdateTotalWeight();
    return true;
}

bool CWorldCharacterInventory::SplitStack(int32_t slotCode, int32_t backpackIndex, int32_t count)
{
    CItemStack* source = GetSlot(slotCode, backpackIndex);
    if (source == nullptr)
        return false;
    const SItemDefinition* definition = Find(*source);
    // Both halves must keep at least one piece: a stack of 10 can give away 1 to 9.
    if (definition == nullptr || !definition->IsStackable() || source->count <= 1 || count <= 0 ||
        count >= source->count)
        return false;
    const int32_t free = FindEmptyBackpackSlot(BACKPACK_WEAPON_SLOTS, BACKPACK_COUNT);
    if (free == -1)
        return false;
    // The part is written straight to the free slot. AddStack would top up stacks of the same kind
    // first and could pour it back into the one it came from.
    CItemStack part = *source;
    part.count = int16_t(count);
    source->count = int16_t(source->count - count);
    backpack[free] = part;
    UpdateTotalWeight();
    return true;
}

// Takes from the backpack alone, never from equipment, and returns how many it got, which can be
// fewer than asked. Asking for 7 from stacks of 5 and 8 empties the first and leaves 6 in the
// second. A kind that does not stack counts as one for each slot, whatever its count field says.
int32_t CWorldCharacterInventory::RemoveItems(int16_t id, int32_t count)
{
    int32_t removed = 0;
    for (int32_t i = 0; i < BACKPACK_COUNT && removed < count; ++i) {
        CItemStack& slot = backpack[i];
        if (slot.IsEmpty() || slot.id != id)
            continue;
        const SItemDefinition* definition = table->Find(id);
        if (definition != nullptr && definition->IsStackable()) {
            const int32_t given = std::max(0, std::min<int32_t>(slot.count, count - removed));
            slot.count = int16_t(slot.count - given);
            removed += given;
            if (slot.count <= 0)
                slot.Clear();
        } else {
            ++removed;
            slot.Clear();
        }
    }
    UpdateTotalWeight();
    return removed;
}

void CWorldCharacterInventory::TakeSlot(int32_t slotCode, int32_t backpackIndex, CItemStack& out)
{
    CItemStack* slot = GetSlot(slotCode, backpackIndex);
    if (slot == nullptr) {
        out.Clear();
        return;
    }
    out = *slot;
    // Taking the weapon also unloads it: the rounds go to the backpack while the weapon itself is
    // handed out. UnequipSlot leaves a stackable selection without rounds in place, so it is
    // cleared here.
    if (slotCode == SLOT_WEAPON) {
        CItemStack& ammunition = equipment[SLOT_AMMUNITION];
        if (!ammunition.IsEmpty())
            UnequipSlot(SLOT_AMMUNITION, -1);
        // Loaded rounds that found no room stay rather than vanish.
        if (ammunition.count <= 0)
            ammunition.Clear();
    }
    slot->Clear();
    UpdateTotalWeight();
}

// Judges an item against the weapon now held and says nothing about whether its slot is free. An
// attachment is accepted while there is no weapon, whereas ammunition needs a weapon of its
// calibre. EquipFromBackpack does not ask this itself.
bool CWorldCharacterInventory::CanEquip(const SItemDefinition& definition) const
{
    const int32_t slot = GetEquipSlotForItem(definition);
    if (slot == SLOT_NONE || slot == SLOT_BACKPACK)
        return false;
    const SItemWeaponData* weapon = GetWeaponData();
    if (slot == SLOT_ATTACHMENT) {
        if (weapon == nullptr)
            return true;
        return definition.data.attachment.type == weapon->category && weapon->disableAttachments == 0;
    }
    if (slot == SLOT_AMMUNITION)
        return weapon != nullptr && definition.data.ammunition.calibre == weapon->calibre;
    return true;
}

bool CWorldCharacterInventory::EquipFromBackpack(int32_t backpackIndex, int32_t slot)
{
    if (!IsBackpackIndex(backpackIndex) || !IsEquipmentSlot(slot))
        return false;
    const CItemStack stack = backpack[backpackIndex];
    if (stack.IsEmpty())
        return false;
    // The backpack slot is emptied before the old item is taken off, so that in a full backpack
    // the old item can use the place just freed. If it still finds no room, the new stack goes
    // back where it was.
    backpack[backpackIndex].Clear();
    if (!equipment[slot].IsEmpty() && !UnequipSlot(slot, -1)) {
        backpack[backpackIndex] = stack;
        return false;
    }
    equipment[slot] = stack;
    // Rounds and attachment were chosen for the previous weapon, so they are checked against the
    // new one. This may select a kind of round but does not load it; that takes a later
    // AutoReload.
    if (slot == SLOT_WEAPON) {
        ValidateAmmoSlot();
        ValidateAttachmentSlot();
    }
    UpdateTotalWeight();
    return true;
}

// With a target of -1 the stack goes wherever the backpack has room. With a given index it moves
// to that slot if empty, or else changes places with the item there. A refusal leaves both stacks
// as they were.
bool CWorldCharacterInventory::UnequipSlot(int32_t slot, int32_t backpackTarget)
{
    if (!IsEquipmentSlot(slot) || equipment[slot].IsEmpty())
        return false;
    if (backpackTarget == -1) {
        if (!MoveToBackpack(slot))
            return false;
    } else {
        if (!IsBackpackIndex(backpackTarget))
            return false;
        const SItemDefinition* definition = Find(equipment[slot]);
        const bool weapon = definition != nullptr && definition->kind == ITEM_KIND_WEAPON;
        // The first three backpack slots take weapons and nothing else.
        if (weapon != (backpackTarget < BACKPACK_WEAPON_SLOTS))
            return false;
        CItemStack& target = backpack[backpackTarget];
        if (target.IsEmpty()) {
            target = equipment[slot];
            equipment[slot].Clear();
        } else {
            const SItemDefinition* targetDefinition = Find(target);
            // The item coming out of the backpack lands in the slot being emptied, so a swap is
            // allowed only if it belongs in that same slot.
            if (targetDefinition == nullptr || GetEquipSlotForItem(*targetDefinition) != slot)
                return false;
            std::swap(target, equipment[slot]);
        }
    }
    UpdateTotalWeight();
    // After a move the weapon slot is empty and the rounds are unloaded; after a swap it holds the
    // other weapon, and the rounds may stay if the calibre matches.
    if (slot == SLOT_WEAPON)
        ValidateWeaponSlots();
    return true;
}

bool CWorldCharacterInventory::EquipFirstWeapon()
{
    for (int32_t i = 0; i < BACKPACK_WEAPON_SLOTS; ++i) {
        const SItemDefinition* definition = Find(backpack[i]);
        if (definition != nullptr && definition->kind == ITEM_KIND_WEAPON)
            return EquipFromBackpack(i, SLOT_WEAPON);
    }
    return false;
}

// A kind of -1 or ITEM_KIND_ITEM is accepted and others are refused. An item of the type already
// in hand counts as success and nothing moves; otherwise the first match in backpack order is
// equipped.
bool CWorldCharacterInventory::EquipItemOfType(int32_t type, int32_t kind)
{
    if (kind != -1 && kind != ITEM_KIND_ITEM)
        return false;
    const SItemToolData* inHand = GetSlotOneItemData();
    if (inHand != nullptr && inHand->type == type)
        return true;
    for (int32_t i = 0; i < BACKPACK_COUNT; ++i) {
        const SItemDefinition* definition = Find(backpack[i]);
        if (definition != nullptr && definition->kind == ITEM_KIND_ITEM && definition->data.item.type == type)
            return EquipFromBackpack(i, SLOT_HAND);
    }
    return false;
}

bool CWorldCharacterInventory::UseItemCharge()
{
    if (GetSlotOneItemData() == nullptr)
        return false;
    CItemStack& stack = equipment[SLOT_HAND];
    if (stack.charges <= 0)
        return false;
    const int16_t had = stack.charges;
    stack.charges = int16_t(had - 1);
    // Using the last charge removes the whole stack from the hand: 3 charges become 2 and the item
    // stays, while 1 becomes 0 and it is gone. The call still returns true for that last use.
    if (had < 2)
        stack.Clear();
    UpdateTotalWeight();
    return true;
}

bool CWorldCharacterInventory::ConsumeOne(int32_t backpackIndex, int32_t slotCode)
{
    CItemStack* stack = GetSlot(slotCode, backpackIndex);
    if (stack == nullptr)
        return false;
    const SItemDefinition* definition = Find(*stack);
    if (definition == nullptr || !definition->IsStackable())
        return false;
    // The ammunition slot keeps its id after the last round is fired, because RefillAmmoSlot looks
    // for more rounds by that id. Elsewhere a stack that reaches 0 is cleared.
    const bool keepsId = slotCode == SLOT_AMMUNITION;
    if (stack->count <= 0) {
        if (!keepsId)
            stack->Clear();
        UpdateTotalWeight();
        return false;
    }
    stack->count = int16_t(stack->count - 1);
    if (stack->count == 0 && !keepsId)
        stack->Clear();
    UpdateTotalWeight();
    return true;
}

int32_t CWorldCharacterInventory::CountItems(int16_t id) const
{
    int32_t total = 0;
    for (const CItemStack& stack : equipment) {
        if (!stack.IsEmpty() && stack.id == id)
            total += stack.count;
    }
    for (const CItemStack& stack : backpack) {
        if (!stack.IsEmpty() && stack.id == id)
            total += stack.count;
    }
    return total;
}

// Adds the loaded rounds to the backpack's rounds of the weapon's calibre, whatever their ids: 10
// loaded with stacks of 20 and 5 give 35. No weapon, or one of the knife category, gives 0.
int32_t CWorldCharacterInventory::CountAmmoForWeapon() const
{
    const SItemWeaponData* weapon = GetWeaponData();
    if (weapon == nullptr || weapon->category == kWeaponCategoryKnife)
        return 0;
    int32_t total = equipment[SLOT_AMMUNITION].IsEmpty() ? 0 : equipment[SLOT_AMMUNITION].count;
    for (const CItemStack& stack : backpack) {
        const SItemDefinition* definition = Find(stack);
        if (definition != nullptr && definition->kind == ITEM_KIND_AMMUNITION &&
            definition->data.ammunition.calibre == weapon->calibre)
            total += stack.count;
    }
    return total;
}

// Pours rounds of the loaded id from the backpack into the slot. A negative count fills it up,
// while 0 or more limits how many are added: with a clip of 30 and 12 loaded, -1 aims for 30 and a
// count of 10 aims for 22. True means the slot holds something afterwards, even if nothing was
// poured.
bool CWorldCharacterInventory::RefillAmmoSlot(int32_t count)
{
    CItemStack& loaded = equipment[SLOT_AMMUNITION];
    const SItemDefinition* definition = Find(loaded);
    if (definition == nullptr || !definition->IsStackable())
        return false;
    int32_t capacity = definition->stackSize;
    if (definition->kind == ITEM_KIND_AMMUNITION) {
        const SItemWeaponData* weapon = GetWeaponData();
        capacity = weapon != nullptr ? weapon->clipSize : 0;
    }
    // From here capacity is the count to reach, not the amount to add. The sum is made in 64 bits
    // so that a very large count cannot overflow.
    if (count >= 0)
        capacity = int32_t(std::min<int64_t>(capacity, int64_t(loaded.count) + count));
    capacity = std::min(capacity, kMaxStackCount);
    for (int32_t i = 0; i < BACKPACK_COUNT && loaded.count < capacity; ++i) {
        CItemStack& source = backpack[i];
        if (source.IsEmpty() || source.id != loaded.id || source.count <= 0)
            continue;
        // The loop condition keeps the room left above 0 and empty sources are skipped, so at
        // least one round moves on each pass that gets here.
        const int32_t poured = std::min<int32_t>(source.count, capacity - loaded.count);
        loaded.count = int16_t(loaded.count + poured);
        source.count = int16_t(source.count - poured);
        if (source.count <= 0)
            source.Clear();
    }
    return loaded.count > 0;
}

// Needs a kind of the right calibre selected in the slot, even with a count of 0, so
// ValidateAmmoSlot has to have run first. A magazine that is already full also returns true.
bool CWorldCharacterInventory::AutoReload()
{
    const SItemWeaponData* weapon = GetWeaponData();
    if (weapon == nullptr || weapon->clipSize <= 0)
        return false;
    const SItemDefinition* ammunition = Find(equipment[SLOT_AMMUNITION]);
    if (ammunition == nullptr || ammunition->kind != ITEM_KIND_AMMUNITION ||
        ammunition->data.ammunition.calibre != weapon->calibre)
        return false;
    return RefillAmmoSlot(-1);
}

float CWorldCharacterInventory::GetMagazineFillRatio() const
{
    const SItemWeaponData* weapon = GetWeaponData();
    // Weapons without a magazine, and having no weapon at all, report 1 as if full, which also
    // avoids dividing by a clip size of 0. Otherwise 15 rounds in a clip of 30 give 0.5.
    if (weapon == nullptr || weapon->category == kWeaponCategoryKnife || weapon->clipSize <= 0)
        return 1.0f;
    const CItemStack& loaded = equipment[SLOT_AMMUNITION];
    if (loaded.IsEmpty() || loaded.count <= 0)
        return 0.0f;
    return float(loaded.count) / float(weapon->clipSize);
}

void CWorldCharacterInventory::ValidateWeaponSlots()
{
    if (equipment[SLOT_WEAPON].IsEmpty() && !equipment[SLOT_AMMUNITION].IsEmpty())
        UnequipSlot(SLOT_AMMUNITION, -1);
    ValidateAmmoSlot();
    ValidateAttachmentSlot();
}

// First removes rounds that do not suit the weapon, then picks a kind if the magazine is empty.
// Returns true only when a new kind was selected, not when rounds were removed. Unfitting rounds
// that had to stay have a count above 0, so the second step leaves them alone.
bool CWorldCharacterInventory::ValidateAmmoSlot()
{
    const SItemWeaponData* weapon = GetWeaponData();
    CItemStack& loaded = equipment[SLOT_AMMUNITION];
    if (!loaded.IsEmpty()) {
        const SItemDefinition* definition = Find(loaded);
        const bool fits = weapon != nullptr && definition != nullptr && definition->kind == ITEM_KIND_AMMUNITION &&
                          definition->data.ammunition.calibre == weapon->calibre;
        if (!fits) {
            // Rounds that find no room in the backpack stay rather than vanish.
            if (loaded.count <= 0 || MoveToBackpack(SLOT_AMMUNITION))
                loaded.Clear();
        }
    }
    bool selected = false;
    if (weapon != nullptr && weapon->clipSize > 0 && (loaded.IsEmpty() || loaded.count <= 0)) {
        // An empty magazine selects rounds the backpack carries for the
        // weapon, the table's first of the calibre only when it carries none
        // of them: the reload counts every round of the calibre as there but
        // pours only the selected kind, so a selection of a kind not carried
        // would never load.
        const SItemDefinition* carried = nullptr;
        bool selectionCarried = false;
        for (const CItemStack& stack : backpack) {
            const SItemDefinition* definition = Find(stack);
            if (definition == nullptr || definition->kind != ITEM_KIND_AMMUNITION ||
                definition->data.ammunition.calibre != weapon->calibre || stack.count <= 0)
                continue;
            if (carried == nullptr)
                carried = definition;
            selectionCarried = selectionCarried || stack.id == loaded.id;
        }
        const SItemDefinition* ammunition =
            carried != nullptr ? carried : FindAmmunitionByCalibre(*table, weapon->calibre);
        // A selection already made is replaced only when the backpack lacks its kind but has
        // another of the calibre. With id 7 selected, a backpack holding just id 9 switches to 9,
        // one holding both keeps 7, and one holding neither keeps 7 as well.
        if (ammunition != nullptr && (loaded.IsEmpty() || (!selectionCarried && carried != nullptr))) {
            // The count is 0 because the rounds are still in the backpack; setting it higher here
            // would create rounds from nothing.
            loaded = CItemStack(ammunition->id, 0, 0, 0);
            selected = true;
        }
    }
    UpdateTotalWeight();
    return selected;
}

void CWorldCharacterInventory::ValidateAttachmentSlot()
{
    const SItemWeaponData* weapon = GetWeaponData();
    const SItemDefinition* attachment = Find(equipment[SLOT_ATTACHMENT]);
    // Without a weapon the attachment may stay, in line with CanEquip, which accepts one for empty
    // hands.
    if (weapon == nullptr || attachment == nullptr || attachment->kind != ITEM_KIND_ATTACHMENT)
        return;
    // If the backpack has no room the move fails and the attachment stays in its slot, so an
    // unsuitable one can still be there afterwards.
    if (attachment->data.attachment.type != weapon->category || weapon->disableAttachments != 0)
        MoveToBackpack(SLOT_ATTACHMENT);
}

int32_t CWorldCharacterInventory::SumClothingAttribute(int32_t index) const
{
    int32_t total = 0;
    for (const CItemStack& stack : equipment) {
        const SItemDefinition* definition = Find(stack);
        if (definition != nullptr && definition->kind == ITEM_KIND_CLOTHING)
            total = IntAdd(total, ClothingAttribute(definition->data.clothing, index));
    }
    return total;
}

// Adds the armor of the clothing over a body part to the base: a base of 5 with pieces of 10 and
// 20 gives 35. Part 4 has no covering slots and returns the base unchanged. The condition of the
// clothing plays no part.
int32_t CWorldCharacterInventory::GetProtection(int32_t bodyPart, int32_t base) const
{
    const int32_t* slots = nullptr;
    const int32_t count = GetCoveringSlots(bodyPart, slots);
    int32_t protection = base;
    for (int32_t i = 0; i < count; ++i) {
        const SItemDefinition* definition = Find(equipment[slots[i]]);
        if (definition != nullptr && definition->kind == ITEM_KIND_CLOTHING)
            protection = IntAdd(protection, definition->data.clothing.armor);
    }
    return protection;
}

bool CWorldCharacterInventory::HasGasMask() const
{
    const SItemDefinition* definition = Find(equipment[SLOT_GLASSES]);
    return definition != nullptr && definition->kind == ITEM_KIND_CLOTHING &&
           definition->data.clothing.property == kClothingPropertyGasMask;
}

void CWorldCharacterInventory::MoveBackpackTo(std::vector<CItemStack>& list)
{
    for (CItemStack& stack : backpack) {
        if (stack.IsEmpty())
            continue;
        list.push_back(stack);
        stack.Clear();
    }
    totalWeight = 0;
}

// Equipment is copied into the list and stays in its slots, while the backpack is emptied. Stacks
// already in the list are kept.
void CWorldCharacterInventory::CollectAllItems(std::vector<CItemStack>& list)
{
    for (const CItemStack& stack : equipment) {
        if (!stack.IsEmpty())
            list.push_back(stack);
    }
    MoveBackpackTo(list);
}

void CWorldCharacterInventory::CollectDroppedItems(std::vector<CItemStack>& list, CBaseRandom& random)
{
    CItemStack& weapon = equipment[SLOT_WEAPON];
    if (!weapon.IsEmpty()) {
        // The weapon is worn down before the drop is decided, and the lower condition stays on it
        // even if it is not dropped. Since the roll is below the old condition, a weapon at 7 or
        // less can reach 6 at best and never drops.
        weapon.condition = int16_t(RollBelow(random, weapon.condition));
        if (weapon.condition > 6 && random.NextFloat() < 0.25)
            list.push_back(weapon);
    }
    // The same scheme with a higher bar: clothing at 11 or less rolls 10 at best and is never
    // dropped. The second draw happens only once the condition passes, so changing the order of
    // slots or tests changes the random sequence that follows.
    for (const int32_t slot : {int32_t(SLOT_TORSO), int32_t(SLOT_FEET), int32_t(SLOT_LEGS)}) {
        CItemStack& clothing = equipment[slot];
        if (clothing.IsEmpty())
            continue;
        clothing.condition = int16_t(RollBelow(random, clothing.condition));
        if (clothing.condition > 10 && random.NextFloat() < 0.125)
            list.push_back(clothing);
    }
    // Loaded rounds are listed without a roll, but a mere selection with a count of 0 is left out
    // so that no empty stack is dropped.
    const CItemStack& loaded = equipment[SLOT_AMMUNITION];
    if (!loaded.IsEmpty() && loaded.count > 0)
        list.push_back(loaded);
    MoveBackpackTo(list);
}

bool CWorldCharacterInventory::Load(CBaseStreamIn& stream, uint16_t /*version*/)
{
    // Stacks are read into local arrays and copied over once the weight has been read too, so a
    // short stream leaves the inventory untouched. The weight is taken from the stream, not
    // recounted.
    CItemStack loadedEquipment[EQUIPMENT_COUNT];
    CItemStack loadedBackpack[BACKPACK_COUNT];
    for (CItemStack& stack : loadedEquipment) {
        if (!stack.Read(stream))
            return false;
    }
    for (CItemStack& stack : loadedBackpack) {
        if (!stack.Read(stream))
            return false;
    }
    int32_t weight = 0;
    if (!BaseReadChecked(stream, weight))
        return false;
    std::copy(std::begin(loadedEquipment), std::end(loadedEquipment), std::begin(equipment));
    std::copy(std::begin(loadedBackpack), std::end(loadedBackpack), std::begin(backpack));
    totalWeight = weight;
    return true;
}

bool CWorldCharacterInventory::Save(CBaseStreamOut& stream) const
{
    // The order of equipment, backpack and weight is the one Load reads, and empty slots are
    // written too, since Load expects a fixed number of stacks.
    for (const CItemStack& stack : equipment)
        stack.Write(stream);
    for (const CItemStack& stack : backpack)
        stack.Write(stream);
    stream.WriteScalar(totalWeight);
    return true;
}

}  // namespace Logic::Kv
