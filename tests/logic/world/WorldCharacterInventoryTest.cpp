#include "CharacterTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/world/WorldCharacterInventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

using Inventory = CWorldCharacterInventory;

class WorldCharacterInventoryTest : public ::testing::Test {
protected:
    void SetUp() override { FillCharacterItemTable(table); }

    // Fills backpack slots 3-17 with drinks, one full stack each.
    static void FillBackpack(Inventory& inventory)
    {
        for (int32_t i = 0; i < 15; ++i)
            ASSERT_NE(inventory.AddStackToBackpack(kDrink, 10, 0, 0), -1);
    }

    CItemDefinitionTable table;
};

}  // namespace

TEST_F(WorldCharacterInventoryTest, EquipmentSlotsByItem)
{
    struct SCase {
        int16_t id;
        int32_t slot;
    };
    const SCase cases[] = {
        {kRifle, Inventory::SLOT_WEAPON},       {kRifleAmmo, Inventory::SLOT_AMMUNITION},
        {kGrenade, Inventory::SLOT_HAND},       {kScope, Inventory::SLOT_ATTACHMENT},
        {kCap, Inventory::SLOT_CAP},            {kGasMask, Inventory::SLOT_GLASSES},
        {kShirt, Inventory::SLOT_TORSO},        {kVest, Inventory::SLOT_VEST},
        {kTrousers, Inventory::SLOT_LEGS},      {kBoots, Inventory::SLOT_FEET},
        {kDrink, Inventory::SLOT_NONE},         {kCoin, Inventory::SLOT_NONE},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Inventory::GetEquipSlotForItem(*table.Find(c.id)), c.slot) << c.id;
    SItemDefinition head;
    head.kind = ITEM_KIND_CLOTHING;
    head.data.clothing = SItemClothingData::Defaults(1);
    EXPECT_EQ(Inventory::GetEquipSlotForItem(head), Inventory::SLOT_NONE);
}

TEST_F(WorldCharacterInventoryTest, AFourthRifleFailsWhileOtherSlotsAreFree)
{
    Inventory inventory(table);
    EXPECT_EQ(inventory.AddItem(kRifle, false), 0);
    EXPECT_EQ(inventory.AddItem(kRifle, false), 1);
    EXPECT_EQ(inventory.AddItem(kPistol, false), 2);
    EXPECT_EQ(inventory.AddItem(kRifle, false), -1);
    EXPECT_EQ(inventory.AddItem(kDrink, false), 3);
    EXPECT_EQ(inventory.AddItem(kUnknown, false), -1);
    EXPECT_EQ(inventory.CountItems(kRifle), 2);
    EXPECT_EQ(inventory.GetTotalWeight(), 2 * 3500 + 1 + 1);
}

TEST_F(WorldCharacterInventoryTest, StackableItemsMergeThenTakeAFreeSlot)
{
    Inventory inventory(table);
    EXPECT_EQ(inventory.AddStackToBackpack(kRifleAmmo, 45, 0, 0), 3);
    // 5 fill the first stack to 50, 20 go to a new one.
    EXPECT_EQ(inventory.AddStackToBackpack(kRifleAmmo, 25, 0, 0), 4);
    EXPECT_EQ(inventory.GetBackpack(3).count, 50);
    EXPECT_EQ(inventory.GetBackpack(4).count, 20);
    EXPECT_EQ(inventory.GetTotalWeight(), 70 * 2);
}

TEST_F(WorldCharacterInventoryTest, StartingItemsAreWornAndTheWeaponLoaded)
{
    const Inventory inventory(table, {kRifle, kRifleAmmo, kRifleAmmo, kMedikit, kVest, kScope, kDrink});
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_WEAPON).id, kRifle);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_HAND).id, kMedikit);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_VEST).id, kVest);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_ATTACHMENT).id, kScope);
    // The rifle selects its ammunition at once, so both boxes merge in the
    // backpack (slot 3) and pour into the magazine on the closing reload; the
    // drink took slot 4, which the medikit had passed through.
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).id, kRifleAmmo);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, 20);
    EXPECT_EQ(inventory.CountItems(kRifleAmmo), 20);
    EXPECT_TRUE(inventory.GetBackpack(3).IsEmpty());
    EXPECT_EQ(inventory.GetBackpack(4).id, kDrink);
    EXPECT_FLOAT_EQ(inventory.GetMagazineFillRatio(), 20.0f / 30.0f);
}

TEST_F(WorldCharacterInventoryTest, AmmunitionOfAnotherCalibreCannotBeWorn)
{
    Inventory inventory(table);
    const SItemDefinition& rifleAmmo = *table.Find(kRifleAmmo);
    const SItemDefinition& pistolAmmo = *table.Find(kPistolAmmo);
    EXPECT_FALSE(inventory.CanEquip(rifleAmmo));  // no weapon
    inventory.AddItem(kRifle, true);
    EXPECT_TRUE(inventory.CanEquip(rifleAmmo));
    EXPECT_FALSE(inventory.CanEquip(pistolAmmo));
    EXPECT_FALSE(inventory.CanEquip(*table.Find(kDrink)));
    // With an empty magazine the first ammunition of the calibre is selected.
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).id, kRifleAmmo);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, 0);
    EXPECT_FLOAT_EQ(inventory.GetMagazineFillRatio(), 0.0f);
}

TEST_F(WorldCharacterInventoryTest, AWeaponChangeSendsTheOldAmmunitionBack)
{
    Inventory inventory(table, {kRifle, kRifleAmmo});
    ASSERT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, 10);
    const int32_t pistolSlot = inventory.AddItem(kPistol, false);
    ASSERT_EQ(pistolSlot, 0);
    ASSERT_TRUE(inventory.EquipFromBackpack(pistolSlot, Inventory::SLOT_WEAPON));
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_WEAPON).id, kPistol);
    EXPECT_EQ(inventory.GetBackpack(0).id, kRifle);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).id, kPistolAmmo);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, 0);
    EXPECT_EQ(inventory.GetBackpack(3).id, kRifleAmmo);
    EXPECT_EQ(inventory.GetBackpack(3).count, 10);
    EXPECT_EQ(inventory.CountAmmoForWeapon(), 0);
}

TEST_F(WorldCharacterInventoryTest, AttachmentsFollowTheWeaponClass)
{
    Inventory inventory(table);
    // With no weapon held any attachment can be worn.
    EXPECT_TRUE(inventory.CanEquip(*table.Find(kScope)));
    inventory.AddItem(kScope, true);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_ATTACHMENT).id, kScope);
    // A rifle keeps the rifle scope; a hand gun sends it to the backpack.
    inventory.AddItem(kRifle, true);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_ATTACHMENT).id, kScope);
    EXPECT_FALSE(inventory.CanEquip(*table.Find(kPistolScope)));
    const int32_t pistol = inventory.AddItem(kPistol, false);
    ASSERT_TRUE(inventory.EquipFromBackpack(pistol, Inventory::SLOT_WEAPON));
    EXPECT_TRUE(inventory.GetEquipment(Inventory::SLOT_ATTACHMENT).IsEmpty());
    EXPECT_EQ(inventory.CountItems(kScope), 1);
    // A weapon that takes no attachments refuses every one.
    Inventory sniper(table, {kSniper});
    EXPECT_FALSE(sniper.CanEquip(*table.Find(kScope)));
}

TEST_F(WorldCharacterInventoryTest, RemovingItemsWalksTheBackpackInOrder)
{
    Inventory inventory(table);
    inventory.AddStackToBackpack(kRifleAmmo, 10, 0, 0);
    inventory.AddStackToBackpack(kRifleAmmo, 50, 0, 0);  // tops up 10 to 50, then 10 more in a new slot
    ASSERT_EQ(inventory.GetBackpack(3).count, 50);
    ASSERT_EQ(inventory.GetBackpack(4).count, 10);

    Inventory twoStacks(table);
    twoStacks.AddStackToBackpack(kRifleAmmo, 10, 0, 0);
    twoStacks.AddStackToBackpack(kRifleAmmoB, 20, 0, 0);
    *twoStacks.GetSlot(Inventory::SLOT_BACKPACK, 4) = CItemStack(kRifleAmmo, 20, 0, 0);
    EXPECT_EQ(twoStacks.RemoveItems(kRifleAmmo, 25), 25);
    EXPECT_TRUE(twoStacks.GetBackpack(3).IsEmpty());
    EXPECT_EQ(twoStacks.GetBackpack(4).count, 5);

    Inventory rifles(table);
    rifles.AddItem(kRifle, false);
    rifles.AddItem(kRifle, false);
    rifles.AddItem(kRifle, true);  // worn: not taken by RemoveItems
    EXPECT_EQ(rifles.RemoveItems(kRifle, 5), 2);
    EXPECT_EQ(rifles.CountItems(kRifle), 1);
    EXPECT_EQ(rifles.GetTotalWeight(), 3500);
}

TEST_F(WorldCharacterInventoryTest, ChargesAndPiecesAreUsedUp)
{
    Inventory inventory(table, {kMedikit});
    ASSERT_EQ(inventory.GetEquipment(Inventory::SLOT_HAND).charges, 3);
    EXPECT_TRUE(inventory.UseItemCharge());
    EXPECT_TRUE(inventory.UseItemCharge());
    EXPECT_TRUE(inventory.UseItemCharge());
    EXPECT_TRUE(inventory.GetEquipment(Inventory::SLOT_HAND).IsEmpty());
    EXPECT_FALSE(inventory.UseItemCharge());

    Inventory loaded(table, {kRifle, kRifleAmmo});
    loaded.GetSlot(Inventory::SLOT_AMMUNITION, 0)->count = 1;
    EXPECT_TRUE(loaded.ConsumeOne(0, Inventory::SLOT_AMMUNITION));
    // The ammunition slot keeps its id at 0.
    EXPECT_EQ(loaded.GetEquipment(Inventory::SLOT_AMMUNITION).id, kRifleAmmo);
    EXPECT_FALSE(loaded.ConsumeOne(0, Inventory::SLOT_AMMUNITION));
    EXPECT_EQ(loaded.GetEquipment(Inventory::SLOT_AMMUNITION).id, kRifleAmmo);

    loaded.AddStackToBackpack(kDrink, 1, 0, 0);
    EXPECT_TRUE(loaded.ConsumeOne(3, Inventory::SLOT_BACKPACK));
    EXPECT_TRUE(loaded.GetBackpack(3).IsEmpty());
    EXPECT_FALSE(loaded.ConsumeOne(0, Inventory::SLOT_WEAPON));  // not stackable
}

TEST_F(WorldCharacterInventoryTest, ReloadingPoursBackpackAmmunitionIntoTheMagazine)
{
    Inventory inventory(table, {kRifle});
    inventory.AddStackToBackpack(kRifleAmmo, 12, 0, 0);
    inventory.AddStackToBackpack(kRifleAmmoB, 40, 0, 0);
    inventory.AddStackToBackpack(kDrink, 3, 0, 0);
    *inventory.GetSlot(Inventory::SLOT_BACKPACK, 6) = CItemStack(kRifleAmmo, 25, 0, 0);
    const int32_t weight = inventory.GetTotalWeight();
    EXPECT_EQ(inventory.CountAmmoForWeapon(), 12 + 40 + 25);

    EXPECT_TRUE(inventory.RefillAmmoSlot(5));
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, 5);
    EXPECT_TRUE(inventory.AutoReload());
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, 30);
    // 5 then 7 from slot 3, 18 from slot 6.
    EXPECT_TRUE(inventory.GetBackpack(3).IsEmpty());
    EXPECT_EQ(inventory.GetBackpack(6).count, 7);
    EXPECT_EQ(inventory.GetBackpack(4).count, 40);  // another ammunition is not poured
    EXPECT_EQ(inventory.GetTotalWeight(), weight);
    EXPECT_FLOAT_EQ(inventory.GetMagazineFillRatio(), 1.0f);

    Inventory knife(table, {kKnife});
    EXPECT_EQ(knife.CountAmmoForWeapon(), 0);
    EXPECT_FLOAT_EQ(knife.GetMagazineFillRatio(), 1.0f);
    EXPECT_FALSE(knife.AutoReload());
}

TEST_F(WorldCharacterInventoryTest, AnEmptyMagazineLoadsTheKindOfRoundsTheBackpackCarries)
{
    // The rifle's first ammunition by id is kRifleAmmo; a character whose
    // kit holds only the second kind of the calibre selects that one, and an
    // empty selection of a kind no longer carried gives way to one that is.
    // A selection the backpack still holds, or a magazine with rounds in it,
    // stays as it is.
    struct SCase {
        const char* name;
        std::vector<int16_t> kit;      // the starting items
        CItemStack selection;          // put into the ammunition slot after
        std::vector<CItemStack> extra; // then into the backpack
        int16_t loadedId;
        int16_t loadedCount;
    };
    const int16_t box = int16_t(table.Find(kRifleAmmoB)->data.ammunition.boxSize);
    const SCase cases[] = {
        {"kit of the second kind", {kRifle, kRifleAmmoB, kRifleAmmoB}, {}, {}, kRifleAmmoB, int16_t(std::min(2 * box, 30))},
        {"empty selection not carried",
         {kRifle},
         CItemStack(kRifleAmmo, 0, 0, 0),
         {CItemStack(kRifleAmmoB, 25, 0, 0)},
         kRifleAmmoB,
         25},
        {"empty selection still carried",
         {kRifle},
         CItemStack(kRifleAmmo, 0, 0, 0),
         {CItemStack(kRifleAmmoB, 25, 0, 0), CItemStack(kRifleAmmo, 7, 0, 0)},
         kRifleAmmo,
         7},
        {"rounds in the magazine",
         {kRifle},
         CItemStack(kRifleAmmo, 4, 0, 0),
         {CItemStack(kRifleAmmoB, 25, 0, 0)},
         kRifleAmmo,
         4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Inventory inventory(table, c.kit);
        if (!c.selection.IsEmpty())
            *inventory.GetSlot(Inventory::SLOT_AMMUNITION, 0) = c.selection;
        for (const CItemStack& stack : c.extra)
            ASSERT_NE(inventory.AddStackToBackpack(stack.id, stack.count, 0, 0), -1);
        // What a reload does: validate, then pour.
        inventory.ValidateAmmoSlot();
        inventory.AutoReload();
        EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).id, c.loadedId);
        EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, c.loadedCount);
    }
}

TEST_F(WorldCharacterInventoryTest, SplittingMovesPartOfAStack)
{
    Inventory inventory(table);
    inventory.AddStackToBackpack(kDrink, 8, 0, 0);
    struct SCase {
        int32_t count;
        bool done;
    };
    const SCase cases[] = {{0, false}, {8, false}, {-1, false}, {3, true}};
    for (const SCase& c : cases)
        EXPECT_EQ(inventory.SplitStack(Inventory::SLOT_BACKPACK, 3, c.count), c.done) << c.count;
    EXPECT_EQ(inventory.GetBackpack(3).count, 5);
    EXPECT_EQ(inventory.GetBackpack(4).count, 3);
    inventory.AddItem(kRifle, false);
    EXPECT_FALSE(inventory.SplitStack(Inventory::SLOT_BACKPACK, 0, 1));
}

TEST_F(WorldCharacterInventoryTest, AFullBackpackLendsASlotForAutoEquip)
{
    Inventory inventory(table);
    FillBackpack(inventory);
    const int32_t slot = inventory.AddItem(kVest, true);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_VEST).id, kVest);
    EXPECT_EQ(slot, 3);  // where the lifted drinks went back
    EXPECT_EQ(inventory.CountItems(kDrink), 150);
    EXPECT_EQ(inventory.AddItem(kShirt, false), -1);
}

TEST_F(WorldCharacterInventoryTest, UnequippingKeepsTheBackpackRules)
{
    Inventory inventory(table, {kRifle, kCap});
    struct SCase {
        const char* rule;
        int32_t slot;
        int32_t target;
        bool done;
    };
    const SCase cases[] = {
        {"a weapon only into slots 0-2", Inventory::SLOT_WEAPON, 5, false},
        {"anything else not into slots 0-2", Inventory::SLOT_CAP, 1, false},
        {"an empty slot gives false", Inventory::SLOT_VEST, -1, false},
        {"a backpack index beyond it", Inventory::SLOT_CAP, 18, false},
        {"into a free slot", Inventory::SLOT_CAP, 7, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(inventory.UnequipSlot(c.slot, c.target), c.done) << c.rule;
    EXPECT_EQ(inventory.GetBackpack(7).id, kCap);

    // An occupied target swaps only with an item of this slot.
    inventory.AddStackToBackpack(kDrink, 1, 0, 0);
    inventory.AddItem(kCap, true);
    EXPECT_FALSE(inventory.UnequipSlot(Inventory::SLOT_CAP, 3));
    EXPECT_TRUE(inventory.UnequipSlot(Inventory::SLOT_CAP, 7));
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_CAP).id, kCap);

    // Putting the weapon away sends its selected ammunition off.
    EXPECT_TRUE(inventory.UnequipSlot(Inventory::SLOT_WEAPON, -1));
    EXPECT_TRUE(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).IsEmpty());
    EXPECT_TRUE(inventory.EquipFirstWeapon());
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_WEAPON).id, kRifle);
}

TEST_F(WorldCharacterInventoryTest, LoadedRoundsThatFindNoRoomStay)
{
    Inventory inventory(table, {kRifle, kRifleAmmo});
    FillBackpack(inventory);
    CItemStack taken;
    inventory.TakeSlot(Inventory::SLOT_WEAPON, 0, taken);
    EXPECT_EQ(taken.id, kRifle);
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).count, 10);
    EXPECT_EQ(inventory.CountItems(kRifleAmmo), 10);

    // With room they go to the backpack.
    inventory.RemoveItems(kDrink, 10);
    inventory.ValidateWeaponSlots();
    EXPECT_TRUE(inventory.GetEquipment(Inventory::SLOT_AMMUNITION).IsEmpty());
    EXPECT_EQ(inventory.GetBackpack(3).id, kRifleAmmo);
}

TEST_F(WorldCharacterInventoryTest, ItemsOfATypeGoInHand)
{
    Inventory inventory(table);
    inventory.AddItem(kLockPick, false);
    inventory.AddItem(kToolKit, false);
    EXPECT_FALSE(inventory.EquipItemOfType(6, 2));
    EXPECT_TRUE(inventory.EquipItemOfType(6, -1));
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_HAND).id, kToolKit);
    EXPECT_TRUE(inventory.EquipItemOfType(6, 3));
    EXPECT_TRUE(inventory.EquipItemOfType(5, 3));
    EXPECT_EQ(inventory.GetEquipment(Inventory::SLOT_HAND).id, kLockPick);
    EXPECT_FALSE(inventory.EquipItemOfType(0, 3));
}

TEST_F(WorldCharacterInventoryTest, ClothingSumsAndProtection)
{
    Inventory inventory(table, {kCap, kShirt, kTrousers, kBoots, kSunglasses, kVest});
    EXPECT_EQ(inventory.SumClothingAttribute(0), 1 + 4 + 8 + 16 + 32 + 3);
    EXPECT_EQ(inventory.SumClothingAttribute(4), 6 * 2);
    EXPECT_EQ(inventory.SumClothingAttribute(9), 0);
    struct SCase {
        int32_t part;
        int32_t protection;
    };
    const SCase cases[] = {{0, 7 + 10 + 1}, {1, 7 + 5 + 20}, {2, 7 + 8 + 6}, {3, 7 + 8 + 6}, {4, 7}, {5, 7 + 50}, {6, 7}};
    for (const SCase& c : cases)
        EXPECT_EQ(inventory.GetProtection(c.part, 7), c.protection) << c.part;
    EXPECT_FALSE(inventory.HasGasMask());
}

TEST_F(WorldCharacterInventoryTest, AFallenCharacterHandsOverItsItems)
{
    Inventory all(table, {kRifle, kRifleAmmo, kShirt, kDrink});
    std::vector<CItemStack> list;
    all.CollectAllItems(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, kRifle);
    EXPECT_EQ(list[3].id, kDrink);
    EXPECT_EQ(all.GetTotalWeight(), 0);
    EXPECT_EQ(all.GetEquipment(Inventory::SLOT_WEAPON).id, kRifle);
    EXPECT_TRUE(all.GetBackpack(3).IsEmpty());

    // Rolls: weapon condition, its chance; torso condition, its chance.
    CBaseRandom random(7);
    CBaseRandom peek = random;
    const int32_t weaponCondition = int32_t((uint64_t(peek.NextUInt32()) * 50) >> 32);
    const bool weaponKept = weaponCondition > 6 && peek.NextFloat() < 0.25;
    const int32_t shirtCondition = int32_t((uint64_t(peek.NextUInt32()) * 100) >> 32);
    const bool shirtKept = shirtCondition > 10 && peek.NextFloat() < 0.125;
    Inventory dropped(table, {kRifle, kRifleAmmo, kShirt, kDrink});
    list.clear();
    dropped.CollectDroppedItems(list, random);
    EXPECT_EQ(dropped.GetEquipment(Inventory::SLOT_WEAPON).condition, weaponCondition);
    EXPECT_EQ(dropped.GetEquipment(Inventory::SLOT_TORSO).condition, shirtCondition);
    EXPECT_EQ(list.size(), 2u + (weaponKept ? 1 : 0) + (shirtKept ? 1 : 0));
    EXPECT_EQ(list.back().id, kDrink);
    EXPECT_EQ(random.NextUInt32(), peek.NextUInt32());
}

TEST_F(WorldCharacterInventoryTest, SlotsCompareAndCopy)
{
    Inventory a(table, {kRifle, kCap});
    Inventory b(table);
    EXPECT_FALSE(b.IsSlotEqual(Inventory::SLOT_WEAPON, a));
    EXPECT_TRUE(b.IsSlotEqual(Inventory::SLOT_VEST, a));
    b.AssignSlots(a);
    for (int32_t slot = 0; slot < Inventory::EQUIPMENT_COUNT; ++slot)
        EXPECT_TRUE(b.IsSlotEqual(slot, a)) << slot;
    EXPECT_EQ(b.GetTotalWeight(), a.GetTotalWeight());
    b.GetSlot(Inventory::SLOT_WEAPON, 0)->condition = 3;
    EXPECT_FALSE(b.IsSlotEqual(Inventory::SLOT_WEAPON, a));
    EXPECT_EQ(b.GetSlot(Inventory::SLOT_BACKPACK, 18), nullptr);
    EXPECT_EQ(b.GetSlot(-1, 0), nullptr);
    EXPECT_EQ(b.GetSlotItemDescription(Inventory::SLOT_CAP, 0)->id, kCap);
}

TEST_F(WorldCharacterInventoryTest, TheChunkRoundTripsAndRefusesAShortBody)
{
    Inventory inventory(table, {kRifle, kRifleAmmo, kShirt, kMedikit});
    inventory.AddStackToBackpack(kDrink, 7, 0, 0);
    CBaseMemoryStreamOut out;
    CFileObject::WriteChunk(out, inventory);
    EXPECT_EQ(out.Tell(), 6u + 28u * 8u + 4u);

    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    Inventory loaded(table);
    ASSERT_TRUE(CFileObject::ReadChunk(in, loaded));
    EXPECT_TRUE(in.IsEnd());
    for (int32_t slot = 0; slot < Inventory::EQUIPMENT_COUNT; ++slot)
        EXPECT_EQ(loaded.GetEquipment(slot), inventory.GetEquipment(slot)) << slot;
    for (int32_t i = 0; i < Inventory::BACKPACK_COUNT; ++i)
        EXPECT_EQ(loaded.GetBackpack(i), inventory.GetBackpack(i)) << i;
    EXPECT_EQ(loaded.GetTotalWeight(), inventory.GetTotalWeight());

    CBaseMemoryStreamIn shortIn(out.GetBuffer(), out.Tell() - 1, false, false);
    Inventory untouched(table, {kCap});
    EXPECT_FALSE(CFileObject::ReadChunk(shortIn, untouched));
    EXPECT_EQ(untouched.GetEquipment(Inventory::SLOT_CAP).id, kCap);
    EXPECT_TRUE(untouched.GetEquipment(Inventory::SLOT_WEAPON).IsEmpty());
}
