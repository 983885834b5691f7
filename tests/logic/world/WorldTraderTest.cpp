#include "ItemTestTable.h"
#include "WorldMapTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "logic/world/WorldTrader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

TEST(WorldTraderTest, ANewTraderIsLockedWithoutMoneyOrGoods)
{
    CItemDefinitionTable table;
    const CWorldTrader trader("Smith", table);
    EXPECT_EQ(trader.GetName(), "Smith");
    EXPECT_TRUE(trader.IsLocked());
    EXPECT_EQ(trader.GetMoney(), 0);
    EXPECT_TRUE(trader.GetGoods().IsEmpty());
    EXPECT_EQ(trader.GetGoods().GetKind(), CContainer::KIND_TRADER);
}

TEST(WorldTraderTest, GoodsMergeIntoStacksAndUnknownIdsAreSkipped)
{
    CItemDefinitionTable table;
    FillItemTable(table);
    CWorldTrader trader("Smith", table);
    // Two boxes of ten rounds share one slot (stack size 50); the rifle and
    // the knife take their own; the unknown id is passed over.
    trader.AddGoods({kRifleAmmo, kRifle, kUnknown, kRifleAmmo, kKnife});
    const CContainer::SlotMap& slots = trader.GetGoods().GetSlots();
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots.at(0), CItemStack(kRifleAmmo, 20, 0, 0));
    EXPECT_EQ(slots.at(1).id, kRifle);
    EXPECT_EQ(slots.at(2).id, kKnife);
}

TEST(WorldTraderTest, ATraderReadBackKeepsItsNameFlagMoneyAndSlots)
{
    CItemDefinitionTable table;
    FillItemTable(table);
    CWorldTrader trader("Smith", table);
    trader.AddGoods({kRifle, kVest, kRifleAmmo});
    trader.GetGoods().RemoveSlot(1);  // a gap in the slot indices
    trader.SetLocked(false);
    trader.SetMoney(1234);
    const std::vector<uint8_t> bytes = WorldChunk(trader);

    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    const CWorldTrader loaded(table, in);
    ASSERT_TRUE(loaded.IsLoaded());
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(loaded.GetName(), "Smith");
    EXPECT_FALSE(loaded.IsLocked());
    EXPECT_EQ(loaded.GetMoney(), 1234);
    EXPECT_EQ(loaded.GetGoods().GetSlots(), trader.GetGoods().GetSlots());
    EXPECT_EQ(loaded.GetGoods().GetHighMark(), trader.GetGoods().GetHighMark());
    EXPECT_EQ(WorldChunk(loaded), bytes);

    ExpectEveryCutRefused(bytes, [&table] { return std::make_unique<CWorldTrader>("", table); });
    CBaseMemoryStreamIn cut(bytes.data(), uint32_t(bytes.size() - 1), false, false);
    EXPECT_FALSE(CWorldTrader(table, cut).IsLoaded());
}
