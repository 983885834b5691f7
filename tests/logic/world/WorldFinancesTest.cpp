#include "EconomyTestSupport.h"
#include "WorldMapTestSupport.h"

#include "base/BaseRandom.h"
#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldFinances.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

class WorldFinancesTest : public ::testing::Test {
protected:
    WorldFinancesTest() { FillShopItemTable(table); }

    std::unique_ptr<CWorldFinances> Make()
    {
        return std::make_unique<CWorldFinances>(&receiver, table, random, &network);
    }
    // Five crates: 2000 worth, 30000 heavy.
    static void FillWithCrates(CWorldFinances& finances, int32_t shop, const CItemDefinitionTable& table)
    {
        for (int32_t i = 0; i < 5; ++i)
            finances.GetCart(shop)->AddItem(*table.Find(kCrate));
    }

    CItemDefinitionTable table;
    CBaseRandom random{7};
    CRecordingReceiver receiver;
    CEconomyNetwork network;
};

}  // namespace

TEST_F(WorldFinancesTest, ShippingIsByWeightWithAMinimum)
{
    struct SCase {
        int16_t item;
        int32_t pieces;
        bool express;
        int32_t goods;
        int32_t shipping;
    };
    const SCase cases[] = {
        {kCrate, 5, false, 2000, 1500},  // 30000 x 50 / 1000
        {kCrate, 5, true, 2000, 5400},   // 30000 x 180 / 1000
        {kPebble, 1, false, 3, 50},      // 10 units of weight: the minimum
        {kPebble, 1, true, 3, 180},
    };
    for (const SCase& c : cases) {
        CShopOrder order(table, 19);
        order.SetExpress(c.express);
        for (int32_t i = 0; i < c.pieces; ++i)
            order.AddItem(*table.Find(c.item));
        EXPECT_EQ(order.GetGoodsTotal(), c.goods) << c.item << " express " << c.express;
        EXPECT_EQ(order.GetShippingCost(), c.shipping) << c.item << " express " << c.express;
        EXPECT_EQ(order.GetCost(), c.goods + c.shipping);
    }
    // Switching to express after filling recomputes from the stored weight.
    CShopOrder order(table, 19);
    for (int32_t i = 0; i < 5; ++i)
        order.AddItem(*table.Find(kCrate));
    EXPECT_EQ(order.GetCost(), 3500);
    order.SetExpress(true);
    EXPECT_EQ(order.GetCost(), 7400);
}

TEST_F(WorldFinancesTest, CartLinesFollowTheShopsLineLimit)
{
    auto finances = Make();
    struct SCase {
        int32_t shop;
        int32_t limit;
    };
    for (const SCase c : {SCase{0, 19}, SCase{1, 19}, SCase{2, 10}}) {
        CShopOrder& cart = *finances->GetCart(c.shop);
        for (int16_t i = 0; i < c.limit; ++i)
            ASSERT_EQ(cart.AddItem(*table.Find(int16_t(kFirstFiller + i))), 1) << "shop " << c.shop;
        EXPECT_EQ(cart.AddItem(*table.Find(int16_t(kFirstFiller + c.limit))), -1) << "shop " << c.shop;
        // A line already there still grows.
        EXPECT_EQ(cart.AddItem(*table.Find(kFirstFiller)), 2) << "shop " << c.shop;
        EXPECT_EQ(int32_t(cart.GetLines().size()), c.limit);
    }
    EXPECT_EQ(finances->GetCart(3), nullptr);
}

TEST_F(WorldFinancesTest, RemovingCountsDownAndDropsTheLine)
{
    CShopOrder order(table, 19);
    order.AddItem(*table.Find(kCrate));
    order.AddItem(*table.Find(kCrate));
    order.AddItem(*table.Find(kPebble));
    EXPECT_EQ(order.RemoveItem(kCrate), 1);
    EXPECT_EQ(order.GetPieceCount(), 2);
    EXPECT_EQ(order.RemoveItem(kCrate), 0);
    EXPECT_EQ(order.GetItemCount(kCrate), 0);
    EXPECT_EQ(order.RemoveItem(kCrate), 0);
    ASSERT_EQ(order.GetLines().size(), 1u);
    EXPECT_EQ(order.GetLines()[0].itemId, kPebble);
    EXPECT_EQ(order.GetTotalWeight(), 10);
    // A placed order is not changed any more.
    order.SetState(CShopOrder::STATE_PLACED);
    EXPECT_EQ(order.AddItem(*table.Find(kPebble)), -1);
    EXPECT_EQ(order.RemoveItem(kPebble), 0);
    EXPECT_EQ(order.GetItemCount(kPebble), 1);
}

TEST_F(WorldFinancesTest, APlacedOrderIsPaidAndArrivesAfterItsDeliveryTime)
{
    struct SCase {
        int32_t shop;
        bool express;
        int32_t cost;
        uint32_t delay;
        int32_t transactionKind;
    };
    const SCase cases[] = {{0, false, 3500, 21600, 2}, {1, true, 7400, 7200, 0}, {2, false, 3500, 21600, 1}};
    for (const SCase& c : cases) {
        receiver.messages.clear();
        network.statistics.clear();
        auto finances = Make();
        uint32_t clock = 100000;
        CWorldEventLog log(clock, nullptr);
        finances->Update(clock, &log);
        FillWithCrates(*finances, c.shop, table);
        finances->GetCart(c.shop)->SetExpress(c.express);
        ASSERT_TRUE(finances->PlaceOrder(c.shop));
        EXPECT_EQ(finances->GetMoney(), 40000 - c.cost);
        ASSERT_EQ(finances->GetTransactions().GetRecords().size(), 1u);
        const CTransactions::SRecord& record = finances->GetTransactions().GetRecords()[0];
        EXPECT_EQ(record.kind, c.transactionKind);
        EXPECT_EQ(record.amount, -c.cost);
        EXPECT_EQ(record.balance, 40000 - c.cost);
        EXPECT_EQ(record.time, 100000u);
        EXPECT_EQ(network.statistics, (std::vector<std::pair<int32_t, int32_t>>{{26, c.cost}}));
        ASSERT_EQ(receiver.messages.size(), 1u);
        EXPECT_EQ(receiver.messages[0].kind, 41);
        EXPECT_EQ(receiver.messages[0].text, u"none");
        EXPECT_EQ(receiver.messages[0].value, c.cost);
        // The shop has a fresh cart; the order is on its way.
        EXPECT_EQ(finances->GetCart(c.shop)->GetPieceCount(), 0);
        ASSERT_EQ(finances->GetOrdersInTransit().size(), 1u);

        clock = 100000 + c.delay - 1;
        finances->Update(clock, &log);
        EXPECT_EQ(finances->GetOrdersInTransit().size(), 1u) << "a second early";
        clock = 100000 + c.delay;
        finances->Update(clock, &log);
        EXPECT_TRUE(finances->GetOrdersInTransit().empty());
        ASSERT_EQ(log.GetEvents().size(), 1u);
        EXPECT_EQ(log.GetEvents()[0], (SWorldEvent{clock, CWorldFinances::EVENT_DELIVERY, -1}));
        ASSERT_EQ(receiver.messages.size(), 2u);
        EXPECT_EQ(receiver.messages[1].kind, 38);
        EXPECT_EQ(receiver.messages[1].value, c.cost);
        std::vector<CItemStack> delivered;
        finances->TakeDeliveredItems(delivered);
        EXPECT_EQ(delivered, std::vector<CItemStack>(5, CItemStack(kCrate, 1, 100, 0)));
        EXPECT_TRUE(finances->GetDeliveredStacks().empty());
    }
}

TEST_F(WorldFinancesTest, AnOrderThatCannotBePaidStaysInTheCart)
{
    auto finances = Make();
    // Empty carts are not sent.
    EXPECT_FALSE(finances->PlaceOrder(0));
    ASSERT_TRUE(finances->ChangeMoney(-38000, 4, u"hire"));
    FillWithCrates(*finances, 0, table);
    EXPECT_FALSE(finances->PlaceOrder(0));
    EXPECT_EQ(finances->GetMoney(), 2000);
    EXPECT_EQ(finances->GetCart(0)->GetPieceCount(), 5);
    EXPECT_EQ(finances->GetCart(0)->GetState(), CShopOrder::STATE_FILLING);
    EXPECT_TRUE(finances->GetOrdersInTransit().empty());
    EXPECT_EQ(finances->GetTransactions().GetRecords().size(), 1u);
}

TEST_F(WorldFinancesTest, SpendingStopsAtZeroWhileIncomeIsAlwaysBooked)
{
    auto finances = Make();
    EXPECT_FALSE(finances->ChangeMoney(-40001, 0, u""));
    EXPECT_TRUE(finances->GetTransactions().GetRecords().empty());
    EXPECT_TRUE(network.statistics.empty());
    EXPECT_TRUE(finances->ChangeMoney(-40000, 4, u""));
    EXPECT_EQ(finances->GetMoney(), 0);
    EXPECT_FALSE(finances->ChangeMoney(-1, 4, u""));
    EXPECT_TRUE(finances->ChangeMoney(0, 4, u""));
    EXPECT_TRUE(finances->ChangeMoneyWithText(250, 17, "sold"));
    EXPECT_EQ(finances->GetMoney(), 250);
    ASSERT_EQ(finances->GetTransactions().GetRecords().size(), 3u);
    EXPECT_EQ(finances->GetTransactions().GetRecords()[2].text, u"sold");
    // Hiring is no shop spending; a sale is reported as such.
    EXPECT_EQ(network.statistics, (std::vector<std::pair<int32_t, int32_t>>{{21, 250}}));
}

TEST(TransactionsTest, SalesOfOneMomentMergeAndNothingElseDoes)
{
    CTransactions transactions;
    transactions.Add(100, 17, 50, 1050, u"a");
    transactions.Add(100, 17, 70, 1120, u"b");  // merged: 120, balance 1120
    transactions.Add(101, 17, 10, 1130, u"");   // another second
    transactions.Add(100, 4, -5, 1125, u"");    // another kind
    transactions.Add(100, 4, -5, 1120, u"");
    transactions.Add(100, 17, 1, 1121, u"");    // still finds the first
    const std::vector<CTransactions::SRecord> expected = {
        {17, 100, 121, 1121, u"a"}, {17, 101, 10, 1130, u""}, {4, 100, -5, 1125, u""}, {4, 100, -5, 1120, u""}};
    EXPECT_EQ(transactions.GetRecords(), expected);
}

TEST_F(WorldFinancesTest, ANewDayRollsTheStockAndTellsOfItFromDayThree)
{
    auto finances = Make();
    for (const uint32_t day : {1u, 2u, 3u, 4u}) {
        finances->Update(day * 86400 - 1, nullptr);
        receiver.messages.clear();
        finances->Update(day * 86400, nullptr);
        EXPECT_EQ(receiver.messages.size(), day > 3 ? 1u : 0u) << "day " << day;
    }
    EXPECT_EQ(receiver.messages[0].kind, 42);
    EXPECT_EQ(receiver.messages[0].value, 1);
}

TEST(WorldFinancesStockTest, TheStockHoldsDeliverablePricedItemsSomeByChance)
{
    CItemDefinitionTable table;
    const int32_t kinds[] = {ITEM_KIND_WEAPON, ITEM_KIND_AMMUNITION, ITEM_KIND_CLOTHING, ITEM_KIND_ITEM,
                             ITEM_KIND_ATTACHMENT, ITEM_KIND_CONSUMABLE, ITEM_KIND_COLLECTIBLE};
    // Per kind: a deliverable priced item, one not deliverable, one unpriced.
    int16_t id = 1;
    for (const int32_t kind : kinds) {
        for (int32_t variant = 0; variant < 3; ++variant) {
            std::unique_ptr<SItemDefinition> definition;
            switch (kind) {
            case ITEM_KIND_WEAPON: definition = CreateWeaponDefinition(id, 0, SItemWeaponData::Defaults(1)); break;
            case ITEM_KIND_AMMUNITION: definition = CreateAmmunitionDefinition(id, SItemAmmunitionData::Defaults()); break;
            case ITEM_KIND_CLOTHING: definition = CreateClothingDefinition(id, 0, SItemClothingData::Defaults(1)); break;
            case ITEM_KIND_ITEM: definition = CreateToolDefinition(id, 0, SItemToolData::Defaults(1)); break;
            case ITEM_KIND_ATTACHMENT:
                definition = CreateAttachmentDefinition(id, 0, SItemAttachmentData::Defaults(1));
                break;
            case ITEM_KIND_CONSUMABLE:
                definition = CreateConsumableDefinition(id, SItemConsumableData::Defaults(1));
                break;
            default: definition = CreateCollectibleDefinition(id, SItemCollectibleData::Defaults()); break;
            }
            definition->price = variant == 2 ? -1 : 10;
            definition->flags = variant == 1 ? 0 : ITEM_FLAG_DELIVERABLE;
            ASSERT_TRUE(table.Register(id, std::move(definition)));
            ++id;
        }
    }
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        CBaseRandom random(seed);
        CBaseRandom expectedDraws(seed);
        CWorldFinances finances(nullptr, table, random, nullptr);
        std::vector<int16_t> expected;
        for (int32_t k = 0; k < 7; ++k) {
            const int16_t candidate = int16_t(1 + 3 * k);
            const int32_t kind = kinds[k];
            const bool always = kind == ITEM_KIND_AMMUNITION || kind == ITEM_KIND_ITEM || kind == ITEM_KIND_ATTACHMENT;
            if (always || expectedDraws.NextFloat() > 0.6)
                expected.push_back(candidate);
        }
        EXPECT_EQ(finances.GetShopStock(), expected) << "seed " << seed;
        // The roll took exactly the draws of the four chance kinds.
        EXPECT_EQ(random.NextUInt32(), expectedDraws.NextUInt32()) << "seed " << seed;
    }
}

TEST_F(WorldFinancesTest, TheFinancesChunkRoundTripsWithOrdersOnTheirWay)
{
    auto finances = Make();
    finances->Update(90000, nullptr);
    FillWithCrates(*finances, 0, table);
    ASSERT_TRUE(finances->PlaceOrder(0));
    finances->GetCart(2)->AddItem(*table.Find(kPebble));
    finances->GetCart(2)->SetExpress(true);
    ASSERT_TRUE(finances->PlaceOrder(2));
    finances->AddDeliveredStack(CItemStack(kRifleAmmo, 10, 0, 0));
    finances->ChangeMoney(12, 17, u"Stra\u00dfe \u20ac");
    finances->GetCart(1)->AddItem(*table.Find(kPebble));  // carts are not stored

    const std::vector<uint8_t> bytes = WorldChunk(*finances);
    auto loaded = Make();
    ASSERT_TRUE(ReadWorldChunk(bytes, *loaded));
    EXPECT_EQ(WorldChunk(*loaded), bytes);
    EXPECT_EQ(loaded->GetMoney(), finances->GetMoney());
    EXPECT_EQ(loaded->GetCurrentTime(), 90000u);
    EXPECT_EQ(loaded->GetTransactions().GetRecords(), finances->GetTransactions().GetRecords());
    EXPECT_EQ(loaded->GetShopStock(), finances->GetShopStock());
    EXPECT_EQ(loaded->GetCart(1)->GetPieceCount(), 0);
    ASSERT_EQ(loaded->GetOrdersInTransit().size(), 2u);
    EXPECT_EQ(loaded->GetOrdersInTransit()[1]->GetLineLimit(), 10);
    EXPECT_TRUE(loaded->GetOrdersInTransit()[1]->IsExpress());
    EXPECT_EQ(loaded->GetOrdersInTransit()[0]->GetLines(), finances->GetOrdersInTransit()[0]->GetLines());
    // The loaded orders arrive as the stored ones would.
    loaded->Update(90000 + 7200, nullptr);
    EXPECT_EQ(loaded->GetOrdersInTransit().size(), 1u);
    EXPECT_EQ(loaded->GetDeliveredStacks().size(), 2u);

    ExpectEveryCutRefused(bytes, [this] { return std::unique_ptr<CFileObject>(Make().release()); });
}

TEST_F(WorldFinancesTest, AStoredOrderLineOfNoPiecesOrTooManyFailsTheLoad)
{
    for (const int32_t count : {0, -3, CShopOrder::MAX_STORED_LINE_COUNT + 1}) {
        CBaseMemoryStreamOut out;
        out.WriteUInt32(CShopOrder::TAG).WriteUInt16(CShopOrder::VERSION);
        out.WriteUInt32(1).WriteUInt8(0).WriteUInt32(500);
        out.WriteInt32(1).WriteInt32(10).WriteInt32(50).WriteInt32(3);
        out.WriteUInt32(1).WriteUInt16(uint16_t(kPebble)).WriteInt32(count).WriteInt32(3).WriteInt32(10);
        const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
        CShopOrder order(table, 19);
        EXPECT_FALSE(ReadWorldChunk(bytes, order)) << count;
        EXPECT_TRUE(order.GetLines().empty());
    }
}
