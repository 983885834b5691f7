#include "ItemTestTable.h"

#include "base/BaseMemoryStream.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "tests/support/ReportingStream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

class ItemStackTest : public ::testing::Test {
protected:
    void SetUp() override { FillItemTable(table); }

    CItemStack Fresh(int16_t id, int32_t count) const
    {
        CItemStack stack;
        stack.InitFromDescription(*table.Find(id), count);
        return stack;
    }

    CItemDefinitionTable table;
};

}  // namespace

TEST_F(ItemStackTest, EmptyStack)
{
    CItemStack stack(kRifle, 1, 50, 0);
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack, CItemStack(-1, 0, 0, 0));
    EXPECT_EQ(stack.GetWeight(table), 0);
    EXPECT_EQ(stack.GetValue(table), 0);
    EXPECT_EQ(stack.GetSellPrice(table), 0);
}

TEST_F(ItemStackTest, FreshStacks)
{
    struct SCase {
        const char* rule;
        int16_t id;
        int32_t count;
        CItemStack expected;
    };
    const SCase cases[] = {
        {"ammunition holds one box whatever the count", kRifleAmmo, 3, {kRifleAmmo, 10, 0, 0}},
        {"a weapon starts at its quality", kRifle, 1, {kRifle, 1, 50, 0}},
        {"a weapon without quality starts at 0", kKnife, 1, {kKnife, 1, 0, 0}},
        {"clothing starts at 100", kVest, 1, {kVest, 1, 100, 0}},
        {"an item holds its maximum charges", kGrenade, 1, {kGrenade, 1, 0, 2}},
        {"a consumable takes the count", kDrink, 4, {kDrink, 4, 0, 0}},
        {"an attachment", kScope, 1, {kScope, 1, 0, 0}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Fresh(c.id, c.count), c.expected) << c.rule;
}

TEST_F(ItemStackTest, ValueAndSellPrice)
{
    struct SCase {
        const char* rule;
        CItemStack stack;
        int32_t value;
        int32_t sellPrice;
    };
    const SCase cases[] = {
        {"a weapon at full quality", {kRifle, 1, 50, 0}, 1505, 1003},
        {"a weapon at half quality", {kRifle, 1, 25, 0}, 752, 501},
        {"a ruined weapon is still worth 1", {kRifle, 1, 0, 0}, 1, 0},
        {"a weapon without quality is not scaled", {kKnife, 1, 0, 0}, 80, 53},
        {"clothing at half condition", {kVest, 1, 50, 0}, 155, 103},
        {"an item by its charges", {kGrenade, 1, 0, 1}, 30, 20},
        {"an item without charges left", {kGrenade, 1, 0, 0}, 1, 0},
        {"a consumable by its share of a stack", {kDrink, 3, 0, 0}, 15, 10},
        {"a collectible sells for its value", {kCoin, 3, 0, 0}, 15, 15},
        {"ammunition by its share of five boxes", {kRifleAmmo, 10, 0, 0}, 9, 6},
        {"no price is worth 1", {kNoPriceDrug, 5, 0, 0}, 1, 0},
        {"an attachment", {kScope, 1, 0, 0}, 180, 120},
        {"an unknown id is worth nothing", {kUnknown, 1, 0, 0}, 0, 0},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(c.stack.GetValue(table), c.value) << c.rule;
        EXPECT_EQ(c.stack.GetSellPrice(table), c.sellPrice) << c.rule;
    }
}

TEST_F(ItemStackTest, ValueWithoutADivisorIsNotScaled)
{
    // Hand-made definitions that the table would refuse or that data can
    // give: a divisor of 0 never divides.
    CItemDefinitionTable odd;
    SItemToolData noCharges = SItemToolData::Defaults(6);
    noCharges.charges = 0;
    auto tool = CreateToolDefinition(1, 0, noCharges);
    tool->price = 70;
    odd.Register(1, std::move(tool));
    EXPECT_EQ(CItemStack(1, 1, 0, 5).GetValue(odd), 70);

    SItemWeaponData big = SItemWeaponData::Defaults(1);
    big.quality = 65536;  // 0 in the 16 bits a condition is computed in
    auto weapon = CreateWeaponDefinition(2, 0, big);
    weapon->price = 90;
    odd.Register(2, std::move(weapon));
    EXPECT_EQ(CItemStack(2, 1, 10, 0).GetValue(odd), 90);
}

TEST_F(ItemStackTest, Weight)
{
    EXPECT_EQ(CItemStack(kRifleAmmo, 25, 0, 0).GetWeight(table), 50);
    EXPECT_EQ(CItemStack(kRifle, 3, 50, 0).GetWeight(table), 3500);
    EXPECT_EQ(CItemStack(kDrink, 4, 0, 0).GetWeight(table), 4);
    EXPECT_EQ(CItemStack(kUnknown, 4, 0, 0).GetWeight(table), 0);
}

TEST_F(ItemStackTest, StoredFormPutsChargesBeforeCondition)
{
    const CItemStack stack(0x0102, 0x0304, 0x0506, 0x0708);
    CBaseMemoryStreamOut out;
    stack.Write(out);
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell()),
              (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05}));

    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    CItemStack loaded;
    EXPECT_TRUE(loaded.Read(in));
    EXPECT_EQ(loaded, stack);

    CBaseMemoryStreamOut swapped;
    swapped.SetSwapBytes(true);
    stack.Write(swapped);
    EXPECT_EQ(std::vector<uint8_t>(swapped.GetBuffer(), swapped.GetBuffer() + swapped.Tell()),
              (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x07, 0x08, 0x05, 0x06}));
    CBaseMemoryStreamIn swappedIn(swapped.GetBuffer(), swapped.Tell(), false, true);
    CItemStack swappedLoaded;
    EXPECT_TRUE(swappedLoaded.Read(swappedIn));
    EXPECT_EQ(swappedLoaded, stack);
}

TEST_F(ItemStackTest, ShortStoredStackFailsAndKeepsTheStack)
{
    const uint8_t bytes[8] = {1, 0, 2, 0, 3, 0, 4, 0};
    for (uint32_t size = 0; size < 8; ++size) {
        CBaseMemoryStreamIn in(bytes, size, false, false);
        CItemStack stack(kDrink, 9, 8, 7);
        EXPECT_FALSE(stack.Read(in)) << size;
        EXPECT_EQ(stack, CItemStack(kDrink, 9, 8, 7));
    }
}

// A stack cut short is a short read the stream hears of; the stack keeps its
// contents.
TEST(ItemStackRead, CutShortIsReportedAndKeepsTheStack)
{
    CReportingStream in(std::vector<uint8_t>{1, 0, 2, 0, 3});
    const CItemStack kept(5, 2, 90, 1);
    CItemStack stack = kept;
    EXPECT_FALSE(stack.Read(in));
    EXPECT_EQ(kept, stack);
    EXPECT_EQ((std::vector<uint32_t>{CItemStack::STORED_SIZE}), in.failures);
}
