#include "ItemTestTable.h"

#include "logic/world/ItemDefinitionTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Logic::Kv;

TEST(ItemDefinitionTest, DefaultPrices)
{
    SItemWeaponData rifle = SItemWeaponData::Defaults(1);
    rifle.quality = 50;
    rifle.damage = 40;
    rifle.burst = 3;
    rifle.clipSize = 30;
    rifle.bestRange = 16.0f;
    // 4 x (2 + 75 + 300) = 1508, down to a multiple of 5.
    EXPECT_EQ(CreateWeaponDefinition(1, 0, rifle)->price, 1505);

    SItemWeaponData pistol = SItemWeaponData::Defaults(2);
    pistol.quality = 30;
    pistol.damage = 25;
    pistol.clipSize = 8;
    pistol.bestRange = 2.0f;
    // sqrt(2) x (0.75 + 80) = 114.2..., so 110.
    EXPECT_EQ(ComputeWeaponPrice(pistol), 110);

    SItemClothingData vest = SItemClothingData::Defaults(4);
    vest.armor = 20;
    vest.camoNight = 3;
    vest.camoUrban = 5;
    vest.camoWoods = 7;
    vest.camoDesert = -9;
    // Each camouflage value is halved on its own, toward zero: 300 + 1 + 2 + 3 - 4.
    EXPECT_EQ(CreateClothingDefinition(10, 0, vest)->price, 302);

    SItemAttachmentData scope = SItemAttachmentData::Defaults(1);
    scope.accuracy = 4;
    scope.silencing = 10;
    EXPECT_EQ(CreateAttachmentDefinition(3, -1, scope)->price, 180);

    EXPECT_EQ(CreateAmmunitionDefinition(20, SItemAmmunitionData::Defaults())->price, -1);
    EXPECT_EQ(CreateToolDefinition(17, 3, SItemToolData::Defaults(1))->price, -1);
    EXPECT_EQ(CreateConsumableDefinition(30, SItemConsumableData::Defaults(0))->price, -1);
    EXPECT_EQ(CreateCollectibleDefinition(40, SItemCollectibleData::Defaults())->price, -1);
}

TEST(ItemDefinitionTest, WeaponPriceOfOutlandishDataStaysDefined)
{
    SItemWeaponData weapon = SItemWeaponData::Defaults(1);
    weapon.bestRange = -4.0f;  // no real root
    weapon.burst = 10;
    EXPECT_EQ(ComputeWeaponPrice(weapon), 0);

    weapon.bestRange = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ComputeWeaponPrice(weapon), 2147483645);

    weapon.bestRange = 1.0f;
    weapon.quality = std::numeric_limits<int32_t>::max();
    weapon.damage = std::numeric_limits<int32_t>::max();
    weapon.clipSize = std::numeric_limits<int32_t>::min();
    ComputeWeaponPrice(weapon);  // wraps, never traps
}

TEST(ItemDefinitionTest, ConstructorDefaults)
{
    const auto weapon = CreateWeaponDefinition(1, 101, SItemWeaponData::Defaults(2));
    EXPECT_EQ(weapon->kind, ITEM_KIND_WEAPON);
    EXPECT_EQ(weapon->id, 1);
    EXPECT_EQ(weapon->resourceId, 101);
    EXPECT_EQ(weapon->weight, 1);
    EXPECT_EQ(weapon->stackSize, 1);
    EXPECT_EQ(weapon->flags, 0);
    EXPECT_EQ(weapon->iconRect[2], 1);
    EXPECT_EQ(weapon->pictureRect[3], 1);
    EXPECT_EQ(weapon->data.weapon.category, 2);
    EXPECT_EQ(weapon->data.weapon.gunType, ITEM_GUN_TYPE_NONE);
    EXPECT_EQ(weapon->data.weapon.rpm, 600);
    EXPECT_FLOAT_EQ(weapon->data.weapon.bestRange, 1.0f);
    EXPECT_FLOAT_EQ(weapon->data.weapon.stanceFactors[1], 0.9f);
    EXPECT_FLOAT_EQ(weapon->data.weapon.stanceFactors[2], 0.3f);

    struct SCase {
        const char* name;
        std::unique_ptr<SItemDefinition> definition;
        int32_t kind;
        int16_t stackSize;
        int32_t resourceId;
    };
    SItemAmmunitionData box30 = SItemAmmunitionData::Defaults();
    box30.boxSize = 30;
    SItemConsumableData drinks = SItemConsumableData::Defaults(1);
    drinks.stackSize = 12;
    SCase cases[] = {
        {"ammunition of the default box", CreateAmmunitionDefinition(20, SItemAmmunitionData::Defaults()),
         ITEM_KIND_AMMUNITION, 50, -1},
        {"ammunition holds five boxes", CreateAmmunitionDefinition(21, box30), ITEM_KIND_AMMUNITION, 150, -1},
        {"clothing", CreateClothingDefinition(10, 5, SItemClothingData::Defaults(3)), ITEM_KIND_CLOTHING, 1, 5},
        {"item", CreateToolDefinition(17, 3, SItemToolData::Defaults(1)), ITEM_KIND_ITEM, 1, 3},
        {"attachment", CreateAttachmentDefinition(3, -1, SItemAttachmentData::Defaults(1)), ITEM_KIND_ATTACHMENT, 1,
         -1},
        {"consumable", CreateConsumableDefinition(30, drinks), ITEM_KIND_CONSUMABLE, 12, -1},
        {"collectible", CreateCollectibleDefinition(40, SItemCollectibleData::Defaults()), ITEM_KIND_COLLECTIBLE, 1,
         -1},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.definition->kind, c.kind) << c.name;
        EXPECT_EQ(c.definition->stackSize, c.stackSize) << c.name;
        EXPECT_EQ(c.definition->resourceId, c.resourceId) << c.name;
        EXPECT_EQ(c.definition->weight, 1) << c.name;
    }

    const SItemToolData tool = SItemToolData::Defaults(6);
    EXPECT_EQ(tool.charges, 1);
    EXPECT_EQ(tool.requirement, -50);
    EXPECT_FLOAT_EQ(tool.range, 1.0f);
    EXPECT_EQ(SItemClothingData::Defaults(0).property, 2);
    EXPECT_EQ(SItemAmmunitionData::Defaults().projectiles, 1);
    EXPECT_FLOAT_EQ(SItemAmmunitionData::Defaults().armorFactor, 1.0f);
}

TEST(ItemDefinitionTest, TableKeepsTheFirstDefinitionOfAnIdAndCountsKinds)
{
    CItemDefinitionTable table;
    LogicTest::FillItemTable(table);
    EXPECT_EQ(table.GetSize(), 9u);
    EXPECT_EQ(table.GetKindCount(ITEM_KIND_WEAPON), 2);
    EXPECT_EQ(table.GetKindCount(ITEM_KIND_CONSUMABLE), 2);
    EXPECT_EQ(table.GetKindCount(ITEM_KIND_COLLECTIBLE), 1);
    EXPECT_EQ(table.GetKindCount(7), 0);
    EXPECT_EQ(table.GetKindCount(-1), 0);

    SItemToolData other = SItemToolData::Defaults(2);
    EXPECT_FALSE(RegisterItemDefinition(table, LogicTest::kRifle, CreateToolDefinition(LogicTest::kRifle, 0, other)));
    EXPECT_EQ(FindItemDefinition(table, LogicTest::kRifle)->kind, ITEM_KIND_WEAPON);
    EXPECT_EQ(table.GetKindCount(ITEM_KIND_ITEM), 1);
    EXPECT_EQ(FindItemDefinition(table, LogicTest::kUnknown), nullptr);
    EXPECT_FALSE(RegisterItemDefinition(table, 500, nullptr));
}

TEST(ItemDefinitionTest, StackableDefinitionsWithoutRoomAreRefused)
{
    CItemDefinitionTable table;
    SItemAmmunitionData emptyBox = SItemAmmunitionData::Defaults();
    emptyBox.boxSize = 0;
    SItemAmmunitionData hugeBox = SItemAmmunitionData::Defaults();
    hugeBox.boxSize = 10000;  // five boxes do not fit 16 bits
    SItemConsumableData none = SItemConsumableData::Defaults(0);
    none.stackSize = 0;
    SItemCollectibleData negative = SItemCollectibleData::Defaults();
    negative.stackSize = -3;

    EXPECT_FALSE(RegisterItemDefinition(table, 1, CreateAmmunitionDefinition(1, emptyBox)));
    EXPECT_FALSE(RegisterItemDefinition(table, 2, CreateAmmunitionDefinition(2, hugeBox)));
    EXPECT_FALSE(RegisterItemDefinition(table, 3, CreateConsumableDefinition(3, none)));
    EXPECT_FALSE(RegisterItemDefinition(table, 4, CreateCollectibleDefinition(4, negative)));
    EXPECT_EQ(table.GetSize(), 0u);
    EXPECT_EQ(table.GetKindCount(ITEM_KIND_AMMUNITION), 0);

    // -1 is the id of an empty stack.
    EXPECT_FALSE(RegisterItemDefinition(table, -1, CreateWeaponDefinition(-1, 0, SItemWeaponData::Defaults(1))));
    auto strange = CreateWeaponDefinition(6, 0, SItemWeaponData::Defaults(1));
    strange->kind = 7;
    EXPECT_FALSE(RegisterItemDefinition(table, 6, std::move(strange)));

    // Non-stackable kinds hold one piece whatever their data says.
    SItemToolData noCharges = SItemToolData::Defaults(0);
    noCharges.charges = 0;
    EXPECT_TRUE(RegisterItemDefinition(table, 5, CreateToolDefinition(5, 0, noCharges)));
}

TEST(ItemDefinitionTest, LookupsByTypeAndCalibreTakeTheLowestId)
{
    CItemDefinitionTable table;
    SItemToolData mine = SItemToolData::Defaults(2);
    mine.subType = 1;
    table.Register(70, CreateToolDefinition(70, 0, mine));
    table.Register(60, CreateToolDefinition(60, 0, mine));
    mine.subType = 2;
    table.Register(50, CreateToolDefinition(50, 0, mine));
    SItemAmmunitionData ammo = SItemAmmunitionData::Defaults();
    ammo.calibre = 13;
    table.Register(90, CreateAmmunitionDefinition(90, ammo));
    table.Register(80, CreateAmmunitionDefinition(80, ammo));
    // A weapon of the same calibre is no ammunition.
    SItemWeaponData pistol = SItemWeaponData::Defaults(2);
    pistol.calibre = 13;
    table.Register(5, CreateWeaponDefinition(5, 0, pistol));

    ASSERT_NE(FindItemByTypeAndSubType(table, 2, 1), nullptr);
    EXPECT_EQ(FindItemByTypeAndSubType(table, 2, 1)->id, 60);
    EXPECT_EQ(FindItemByTypeAndSubType(table, 2, 2)->id, 50);
    EXPECT_EQ(FindItemByTypeAndSubType(table, 2, 3), nullptr);
    EXPECT_EQ(FindItemByTypeAndSubType(table, 1, 1), nullptr);
    ASSERT_NE(FindAmmunitionByCalibre(table, 13), nullptr);
    EXPECT_EQ(FindAmmunitionByCalibre(table, 13)->id, 80);
    EXPECT_EQ(FindAmmunitionByCalibre(table, 9), nullptr);
}
