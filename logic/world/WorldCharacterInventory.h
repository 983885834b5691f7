// What one world character carries: ten equipment slots with fixed roles
// (weapon, item in hand, six clothing places, the weapon's ammunition and
// its attachment) and an 18-slot backpack whose first three slots take
// weapons only. Decides where an item may go, keeps the ammunition slot in
// step with the held weapon, reloads, counts and removes items, and hands a
// fallen character's items over for a container. A savegame object (tag
// 'cinv') stored inside the character's chunk.
#pragma once

#include "logic/world/FileObject.h"
#include "logic/world/ItemStack.h"

#include <cstdint>
#include <vector>

class CBaseRandom;

namespace Logic::Kv {

struct SItemDefinition;
struct SItemToolData;
struct SItemWeaponData;
class CItemDefinitionTable;

class CWorldCharacterInventory : public CFileObject {
public:
    static constexpr uint32_t TAG = MakeFileObjectTag("cinv");
    static constexpr uint16_t VERSION = 1;

    static constexpr int32_t EQUIPMENT_COUNT = 10;
    static constexpr int32_t BACKPACK_COUNT = 18;
    // Backpack slots below this take weapons only; the others everything else.
    static constexpr int32_t BACKPACK_WEAPON_SLOTS = 3;

    // Equipment slots. Slot codes of 10 and above address the backpack,
    // with a separate backpack index; SLOT_NONE is no slot.
    enum : int32_t {
        SLOT_WEAPON = 0,
        SLOT_HAND = 1,  // kind-3 items: medikit, grenade, mine, defuse kit, explosive, opener, tool
        SLOT_CAP = 2,
        SLOT_GLASSES = 3,  // also where a gas mask is worn
        SLOT_TORSO = 4,
        SLOT_VEST = 5,
        SLOT_FEET = 6,
        SLOT_LEGS = 7,
        SLOT_AMMUNITION = 8,  // may hold an id at count 0: the selected ammunition of an empty magazine
        SLOT_ATTACHMENT = 9,
        SLOT_BACKPACK = 10,
        SLOT_NONE = 12,
    };

    // The table must outlive the inventory.
    explicit CWorldCharacterInventory(const CItemDefinitionTable& table);
    // Adds each item in order with auto-equip, then settles the ammunition
    // and attachment slots and loads the weapon.
    CWorldCharacterInventory(const CItemDefinitionTable& table, const std::vector<int16_t>& items);
    CWorldCharacterInventory(const CWorldCharacterInventory&) = default;
    CWorldCharacterInventory& operator=(const CWorldCharacterInventory&) = default;
    ~CWorldCharacterInventory() override = default;

    // The equipment slot an item belongs in; SLOT_NONE for consumables,
    // collectibles, unknown kinds and clothing of no worn part.
    static int32_t GetEquipSlotForItem(const SItemDefinition& definition);
    // The equipment slots whose clothing covers a body part (0 head, 1
    // torso, 2 and 3 legs, 4 none, 5 all); the count, 0 for other parts.
    static int32_t GetCoveringSlots(int32_t bodyPart, const int32_t*& slots);

    // Sum of the weights of all 28 stacks. The operations below that change
    // stacks call it unless they say otherwise.
    void UpdateTotalWeight();
    int32_t GetTotalWeight() const { return totalWeight; }
    // Copies all 28 stacks and the total weight.
    void AssignSlots(const CWorldCharacterInventory& other);
    // Compares an equipment slot, or backpack slot 0 for codes of 10 and
    // above: equal when both are empty or all four stack fields match.
    bool IsSlotEqual(int32_t slotCode, const CWorldCharacterInventory& other) const;

    // Null for a slot that does not exist.
    CItemStack* GetSlot(int32_t slotCode, int32_t backpackIndex);
    const CItemStack* GetSlot(int32_t slotCode, int32_t backpackIndex) const;
    // The definition of the slot's stack; null when empty or unknown.
    const SItemDefinition* GetSlotItemDescription(int32_t slotCode, int32_t backpackIndex) const;
    const CItemStack& GetEquipment(int32_t slot) const { return equipment[slot]; }
    const CItemStack& GetBackpack(int32_t index) const { return backpack[index]; }
    // The weapon data of slot 0 when it holds a weapon, else null.
    const SItemWeaponData* GetWeaponData() const;
    // The item data of slot 1 when it holds a kind-3 item, else null.
    const SItemToolData* GetSlotOneItemData() const;

    // A fresh stack of the item into the backpack; with auto-equip it is
    // worn when it may be and its slot is free (a full backpack lends a slot
    // for that). The backpack slot that first received it, or -1.
    int32_t AddItem(int16_t id, bool autoEquip);
    int32_t AddStack(const CItemStack& stack);
    // Merges a stackable item into backpack stacks with room, then puts the
    // rest into the first free slot of its range. What finds no room is
    // dropped. The last slot touched, or -1 for an unknown item or when
    // nothing found room.
    int32_t AddStackToBackpack(int16_t id, int16_t count, int16_t condition, int16_t charges);
    // Whether AddStackToBackpack would place the whole stack.
    bool BackpackHasRoomFor(const CItemStack& stack) const;
    // Moves count pieces of a stackable stack into a free backpack slot
    // (3-17); needs 0 < count < the stack's count.
    bool SplitStack(int32_t slotCode, int32_t backpackIndex, int32_t count);
    // Takes up to count pieces of the item from the backpack in slot order
    // (a non-stackable stack counts as one); equipment is not touched. The
    // number removed.
    int32_t RemoveItems(int16_t id, int32_t count);
    // Copies the stack out and empties the slot. Taking the weapon moves its
    // ammunition to the backpack and empties the ammunition slot.
    void TakeSlot(int32_t slotCode, int32_t backpackIndex, CItemStack& out);

    // Whether the item may be worn now: attachments only of the held
    // weapon's class (any without a weapon), ammunition only of its calibre.
    bool CanEquip(const SItemDefinition& definition) const;
    // Moves a backpack stack into an equipment slot, first moving what is
    // there to the backpack.
    bool EquipFromBackpack(int32_t backpackIndex, int32_t slot);
    // Moves an equipment stack to the backpack: anywhere (target -1), or into
    // a given slot, swapping with a stack that belongs in this slot.
    bool UnequipSlot(int32_t slot, int32_t backpackTarget);
    // Equips the first weapon of the backpack.
    bool EquipFirstWeapon();
    // Puts a kind-3 item of the type in hand (true at once when one is
    // there); kind must be -1 or 3.
    bool EquipItemOfType(int32_t type, int32_t kind);

    // One charge of the item in hand; the stack goes when its last charge
    // is used.
    bool UseItemCharge();
    // One piece of a stackable stack; an emptied stack goes, except in the
    // ammunition slot, which keeps the id at count 0.
    bool ConsumeOne(int32_t backpackIndex, int32_t slotCode);

    // Count over all 28 slots.
    int32_t CountItems(int16_t id) const;
    // Rounds loaded plus the backpack's ammunition of the weapon's calibre;
    // 0 without a weapon or with a knife.
    int32_t CountAmmoForWeapon() const;
    // Pours backpack stacks of the ammunition slot's item into it, up to
    // the magazine (or stack) size, or count more when count >= 0. The
    // weight is unchanged. True when the slot then holds more than 0.
    bool RefillAmmoSlot(int32_t count);
    // Refills the magazine when ammunition of the weapon's calibre is selected.
    bool AutoReload();
    // Loaded rounds / magazine size; 1 for knives and weapons without one.
    float GetMagazineFillRatio() const;

    // Moves ammunition to the backpack when no weapon is held, then settles
    // the ammunition and attachment slots.
    void ValidateWeaponSlots();
    // Ammunition of another calibre goes to the backpack; an empty slot, or
    // an empty magazine whose kind the backpack lacks, selects at count 0
    // the first kind of the calibre the backpack carries, else the weapon's
    // first ammunition (true then).
    bool ValidateAmmoSlot();
    // An attachment that does not fit the held weapon goes to the backpack.
    void ValidateAttachmentSlot();

    // Sum over the worn clothing of attribute index (0 CamoNight, 1
    // CamoUrban, 2 CamoWoods, 3 CamoDesert, 4 Property).
    int32_t SumClothingAttribute(int32_t index) const;
    // base plus the Armor of the clothing covering the body part.
    int32_t GetProtection(int32_t bodyPart, int32_t base) const;
    // Whether slot 3 holds a gas mask (clothing with property 1).
    bool HasGasMask() const;

    // Appends every worn stack (left in place) and every backpack stack
    // (removed); the total weight becomes 0.
    void CollectAllItems(std::vector<CItemStack>& list);
    // A fallen enemy's drop: the weapon and some clothing survive by chance,
    // worn down; loaded ammunition and the whole backpack go to the list.
    void CollectDroppedItems(std::vector<CItemStack>& list, CBaseRandom& random);

    // Body: 10 equipment stacks, 18 backpack stacks (stored stacks), i32
    // total weight. A short body fails the load and leaves the inventory as
    // it was.
    bool Load(CBaseStreamIn& stream, uint16_t version) override;
    bool Save(CBaseStreamOut& stream) const override;

    const CItemDefinitionTable& GetItemTable() const { return *table; }

private:
    const SItemDefinition* Find(const CItemStack& stack) const;
    // Empties the backpack into the list; the weight drops to 0.
    void MoveBackpackTo(std::vector<CItemStack>& list);
    bool HoldsWeapon() const { return GetWeaponData() != nullptr; }
    // The first empty backpack slot of [first, end), or -1.
    int32_t FindEmptyBackpackSlot(int32_t first, int32_t end) const;
    // Moves an equipment stack to the backpack only when all of it finds
    // room; otherwise it stays where it is.
    bool MoveToBackpack(int32_t slot);

    const CItemDefinitionTable* table;
    CItemStack equipment[EQUIPMENT_COUNT];
    CItemStack backpack[BACKPACK_COUNT];
    int32_t totalWeight = 0;
};

}  // namespace Logic::Kv
