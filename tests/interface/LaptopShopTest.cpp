// The laptop's shop tab on the game desktop over the demo data set's world:
// the weapon shop's categories, pages, tiles and selection, the order page's
// lines, shipping choice and placing, all driven frame by frame through the
// desktop's update with scripted input.
#include "tests/interface/LaptopTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "game/ItemDescriptionSets.h"
#include "interface/Laptop.h"
#include "interface/LaptopShop.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Client::Interface;
using namespace dtest;

namespace {

using Logic::Kv::CShopOrder;
using Logic::Kv::CWorldFinances;
using Logic::Kv::SItemDefinition;
using Shop = CLaptopBrowserWeaponShopWindow;
using Order = CLaptopBrowserShopOrderWindow;

// Item kinds as the definitions store them. The same numbers serve as the parameter of the shop's
// category command, so one constant both picks test items and clicks their category.
constexpr int32_t kWeapons = 0, kAmmunition = 1, kEquipment = 3;
// Items of the test's own: one of 1999 g and one of 500 g.
constexpr int16_t kHeavyItem = 3001, kLightItem = 3002;

// Fixture for the shop tests. Start() must run first, since it fills the page pointers the helpers
// dereference. A test may then add items and replace the stock before OpenShop(), and afterwards
// works through clicks, comparing the shown texts with the cart and finances behind them.
class LaptopShopTest : public LaptopWindowsTest {
protected:
    // Returns void because the fatal assertions need it. Such an assertion leaves just this
    // helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test before a null
    // page is used. The base's owner is set to 0, the same player whose cart Cart() reads, and one
    // frame runs afterwards so that the desktop updates with that owner.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(StartWithLaptop(StatusCreators()));
        browser = laptop->Browser(CLaptopWindow::kShop);
        ASSERT_NE(browser, nullptr);
        shop = dynamic_cast<Shop*>(browser->Page(CLaptopBrowserWindow::kWeaponShop));
        order = dynamic_cast<Order*>(browser->Page(CLaptopBrowserWindow::kShopOrder));
        ASSERT_NE(shop, nullptr);
        ASSERT_NE(order, nullptr);
        // The player holds the base, so the shop serves.
        for (const auto& [id, location] : World().GetWorldMap().GetLocations().GetLocations())
            if (location->GetFunction() == Logic::Kv::LOCATION_FUNCTION_PLAYER_BASE)
                location->SetOwner(0);
        Frame();
    }
    // Fetched anew on each call, as is the cart below, so no test holds on to a reference across
    // the Load() in SetStock().
    CWorldFinances& Finances() { return *World().GetFinances(); }
    CShopOrder& Cart() { return *Finances().GetCart(0); }
    Logic::Kv::CItemDefinitionTable& Table() { return rules->GetCharacterDatabase().GetItemTable(); }

    // The shop's stock replaced through the finances' own stored form,
    // whose last field it is.
    void SetStock(const std::vector<int16_t>& ids)
    {
        // The saved form ends in a 32-bit count followed by 16 bits per id. Cutting 4 + 2 * size
        // bytes removes exactly that: a stock of 3 ids loses 10 bytes. The new count and ids are
        // appended to what is kept, so the other finance fields load back as they were saved.
        CBaseMemoryStreamOut out;
        ASSERT_TRUE(Finances().Save(out));
        const uint32_t kept = out.Tell() - 4 - 2 * uint32_t(Finances().GetShopStock().size());
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + kept);
        CBaseMemoryStreamOut tail;
        tail.WriteUInt32(uint32_t(ids.size()));
        for (int16_t id : ids)
            tail.WriteUInt16(uint16_t(id));
        bytes.insert(bytes.end(), tail.GetBuffer(), tail.GetBuffer() + tail.Tell());
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        ASSERT_TRUE(Finances().Load(in, CWorldFinances::VERSION));
        // Also guards the cut above: if the stock stopped being the last field, or its ids changed
        // width, the reloaded stock would not match and the test would end here.
        ASSERT_EQ(Finances().GetShopStock(), ids);
    }
    // The first n ids of the kind in the table, priced.
    std::vector<int16_t> IdsOfKind(int32_t kind, size_t n)
    {
        std::vector<int16_t> ids;
        for (const auto& [id, definition] : Table().GetDefinitions())
            if (definition->kind == kind && definition->price != -1 && ids.size() < n)
                ids.push_back(int16_t(id));
        return ids;
    }
    // The item is priced, deliverable and of the equipment kind, so it shows under that category
    // once SetStock() names its id. Registration takes over the definition and must come before
    // the stock refers to it.
    void AddTestItem(int16_t id, int32_t grams, int32_t price)
    {
        auto definition = std::make_unique<SItemDefinition>();
        definition->kind = kEquipment;
        definition->id = id;
        definition->price = price;
        definition->weight = grams;
        definition->flags = Logic::Kv::ITEM_FLAG_DELIVERABLE;
        ASSERT_TRUE(Logic::Kv::RegisterItemDefinition(Table(), id, std::move(definition)));
    }

    void OpenShop()
    {
        OpenLaptop();
        ClickTab(CLaptopWindow::kShop);
        ASSERT_TRUE(shop->IsVisible());
    }
    // Presses the button by clicking its rectangle, so the command takes the same way as a
    // player's input. Commands that need no parameter leave it at -1. A missing button fails the
    // test and prints the command and parameter looked for.
    void ClickShop(uint32_t command, int64_t parameter = -1)
    {
        CUIWindowButtonElement* button = FindButton(*shop, command, parameter);
        ASSERT_NE(button, nullptr) << command << " " << parameter;
        Click(button->rect);
    }
    void ClickOrder(uint32_t command, int64_t parameter = -1)
    {
        CUIWindowButtonElement* button = FindButton(*order, command, parameter);
        ASSERT_NE(button, nullptr) << command << " " << parameter;
        Click(button->rect);
    }
    // The visible tile that shows the id; null when none.
    CLaptopWeaponShopItemWindow* TileOf(int16_t id) const
    {
        for (uint32_t i = 0; i < Shop::kTileCount; ++i)
            if (shop->Tile(i)->IsVisible() && shop->Tile(i)->shownId == id)
                return shop->Tile(i);
        return nullptr;
    }
    // The item must be on the page now shown; the category and page have to be clicked first. The
    // closing check makes sure that the click reached the tile, so later add and remove clicks act
    // on this id.
    void Select(int16_t id)
    {
        CLaptopWeaponShopItemWindow* tile = TileOf(id);
        ASSERT_NE(tile, nullptr) << id;
        Click(tile->icon->rect);
        ASSERT_EQ(shop->selected, id);
    }
    // Ids in tile order, which is the order of the list on the current page.
    std::vector<int16_t> ShownIds() const
    {
        std::vector<int16_t> ids;
        for (uint32_t i = 0; i < Shop::kTileCount; ++i)
            if (shop->Tile(i)->IsVisible())
                ids.push_back(shop->Tile(i)->shownId);
        return ids;
    }
    uint32_t VisibleRows() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < Order::kRowCount; ++i)
            n += order->Row(i)->IsVisible();
        return n;
    }
    std::u16string ShopText(uint32_t slot) const { return shop->shop.Element(slot)->text; }
    std::u16string OrderText(uint32_t slot) const { return order->elements.Element(slot)->text; }
    // Dereferences the tile without a check, so the id must be on the page now shown. An item that
    // is not in the order reads "-", not "0".
    std::u16string TileAmount(int16_t id) const
    {
        return TileOf(id)->elements.Element(CLaptopWeaponShopItemWindow::kAmount)->text;
    }

    // Null until Start() finds them. The two pages belong to the same browser, and navigating
    // swaps which of them is visible.
    CLaptopBrowserWindow* browser = nullptr;
    Shop* shop = nullptr;
    Order* order = nullptr;
};

TEST_F(LaptopShopTest, TheDemoSetsStockFillsEveryCategoryAndTheAmmunitionMoreThanAPage)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The stock as the rules roll it, over the set's priced deliverable
    // items; weapons and clothing come by chance, so the test asks the
    // set's candidates for them.
    size_t candidates[Shop::kCategoryCount] = {};
    // Counts per kind what could be stocked. The kind is compared with kCategoryCount before it
    // indexes the array, as the table may hold kinds the shop has no category for.
    for (const auto& [id, definition] : Table().GetDefinitions())
        if (definition->kind < Shop::kCategoryCount && definition->IsDeliverable() && definition->price != -1)
            ++candidates[definition->kind];
    for (int32_t kind = 0; kind < Shop::kCategoryCount; ++kind)
        EXPECT_GE(candidates[kind], 3u) << kind;
    // One more than the 18 tiles of a page, the fewest that need a second page.
    EXPECT_GE(candidates[kAmmunition], 19u);

    OpenShop();
    EXPECT_EQ(shop->category, kWeapons);
    ClickShop(Shop::kCategoryCommand, kAmmunition);
    // Two pages mean a stock of 19 to 36 kinds of ammunition here.
    EXPECT_EQ(ShopText(Shop::kPageView), u"1 / 2");
    EXPECT_EQ(ShownIds().size(), 18u);
    // Cheapest first by the base price, across the pages.
    const std::vector<SLaptopShopEntry>& list = shop->List();
    ASSERT_GE(list.size(), 19u);
    // Neighbours may cost the same, so the check allows equal prices.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1].price, list[i].price) << i;
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(shop->Tile(uint32_t(i))->shownId, list[i].id) << i;
    // Tiles fill column by column: the 7th starts the second column.
    EXPECT_EQ(shop->Tile(6)->rect.top, shop->Tile(0)->rect.top);
    // Columns are 256 apart and rows 54. With six tiles to a column, the 18 tiles make three
    // columns.
    EXPECT_EQ(shop->Tile(6)->rect.left, shop->Tile(0)->rect.left + 256);
    EXPECT_EQ(shop->Tile(1)->rect.top, shop->Tile(0)->rect.top + 54);
    // An ammunition tile names its box size and the price of one box.
    const SLaptopShopEntry& first = list[0];
    CLaptopWeaponShopItemWindow* tile = TileOf(first.id);
    EXPECT_EQ(tile->elements.Element(CLaptopWeaponShopItemWindow::kBoxSize)->text,
              BaseStringToWString(std::to_string(first.definition->data.ammunition.boxSize)));
    EXPECT_EQ(tile->elements.Element(CLaptopWeaponShopItemWindow::kName)->text,
              desktop->GetText(CDesktop::kEquipmentText, uint32_t(first.id)));
    // The expected price is the value of a stack built with amount 1, not the definition's price
    // field, which is what the sorting goes by.
    Logic::Kv::CItemStack box;
    box.InitFromDescription(*first.definition, 1);
    EXPECT_EQ(tile->elements.Element(CLaptopWeaponShopItemWindow::kPrice)->text,
              BaseStringToWString(std::to_string(box.GetValue(Table()))));
    ClickShop(Shop::kNextPageCommand);
    EXPECT_EQ(ShopText(Shop::kPageView), u"2 / 2");
    // The second page holds what the first 18 leave: 19 entries would show one tile.
    EXPECT_EQ(ShownIds().size(), list.size() - 18);
}

TEST_F(LaptopShopTest, AnEmptyCategoryShowsPageOneOfNoneAndItsPageButtonsDoNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Only ammunition is stocked, while the shop opens on the weapons, so the first category shown
    // is empty without a click.
    SetStock(IdsOfKind(kAmmunition, 5));
    OpenShop();
    // The first number is the page index plus one and the second the page count, so page 0 of an
    // empty list reads "1 / 0".
    EXPECT_EQ(ShopText(Shop::kPageView), u"1 / 0");
    EXPECT_TRUE(ShownIds().empty());
    ClickShop(Shop::kNextPageCommand);
    ClickShop(Shop::kPreviousPageCommand);
    // Next must not go to 1, nor previous to -1, when there is no page to turn to.
    EXPECT_EQ(shop->page, 0);
    EXPECT_EQ(ShopText(Shop::kPageView), u"1 / 0");
    EXPECT_TRUE(ShownIds().empty());
}

TEST_F(LaptopShopTest, EighteenItemsMakeOnePageAndNineteenTwo)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<int16_t> nineteen = IdsOfKind(kAmmunition, 19);
    ASSERT_EQ(nineteen.size(), 19u);
    // The page count rounds up: 18 items fill one page exactly, and the 19th opens a second. With
    // one page the next button changes nothing, so the view after it stays "1 / 1" and still shows
    // 18 tiles.
    struct {
        size_t count;
        const char16_t* view;
        const char16_t* afterNext;
        size_t onLastPage;
    } cases[] = {{18, u"1 / 1", u"1 / 1", 18}, {19, u"1 / 2", u"2 / 2", 1}};
    for (const auto& c : cases) {
        std::vector<int16_t> stock(nineteen.begin(), nineteen.begin() + ptrdiff_t(c.count));
        // A weapon beside them stays out of the ammunition's pages.
        stock.push_back(IdsOfKind(kWeapons, 1).at(0));
        ASSERT_NO_FATAL_FAILURE(SetStock(stock));
        OpenShop();
        ClickShop(Shop::kCategoryCommand, kAmmunition);
        EXPECT_EQ(ShopText(Shop::kPageView), c.view) << c.count;
        ClickShop(Shop::kNextPageCommand);
        EXPECT_EQ(ShopText(Shop::kPageView), c.afterNext) << c.count;
        EXPECT_EQ(ShownIds().size(), c.onLastPage) << c.count;
        // Both cases end on the first page with 18 tiles: from 19 items this turns back a page,
        // from 18 it stays where it is.
        ClickShop(Shop::kPreviousPageCommand);
        EXPECT_EQ(ShownIds().size(), 18u) << c.count;
        // The next pass replaces the stock and opens the laptop again, so this one ends by
        // pressing this laptop button and letting the overlay settle.
        Click(FindButton(*laptop, 416)->rect);
        SettleOverlay();
    }
}

TEST_F(LaptopShopTest, ACategoryStartsOnItsFirstPageAndAnUnknownOneOnlyTurnsBackThePage)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenShop();
    ClickShop(Shop::kCategoryCommand, kAmmunition);
    ClickShop(Shop::kNextPageCommand);
    // The page must be past the first, or the reset to 0 checked below would prove nothing.
    ASSERT_EQ(shop->page, 1);
    ClickShop(Shop::kCategoryCommand, kEquipment);
    EXPECT_EQ(shop->category, kEquipment);
    EXPECT_EQ(shop->page, 0);
    // One page asks for 1 to 18 equipment items in the stock.
    EXPECT_EQ(ShopText(Shop::kPageView), u"1 / 1");
    for (int16_t id : ShownIds())
        EXPECT_EQ(Table().Find(id)->kind, kEquipment) << id;
    EXPECT_FALSE(ShownIds().empty());

    ClickShop(Shop::kCategoryCommand, kAmmunition);
    ClickShop(Shop::kNextPageCommand);
    ASSERT_EQ(shop->page, 1);
    // Category 5 is not one the shop knows. The list stays on ammunition, yet the page goes back
    // from 1 to 0, so the command is not ignored altogether.
    ClickSpareButton(*shop, Shop::kCategoryCommand, 5);
    EXPECT_EQ(shop->category, kAmmunition);
    EXPECT_EQ(shop->page, 0);
    EXPECT_EQ(ShopText(Shop::kPageView), u"1 / 2");
    EXPECT_EQ(ShownIds().size(), 18u);
}

TEST_F(LaptopShopTest, AddingTwiceAndRemovingThreeTimesShowsTheCountAndEmptiesTheOrder)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenShop();
    ClickShop(Shop::kCategoryCommand, kAmmunition);
    // Index 3 lies on the first page, so its tile can be clicked without turning pages. The id is
    // copied because the list is built anew when the shop is shown again.
    const int16_t id = shop->List().at(3).id;
    ASSERT_NO_FATAL_FAILURE(Select(id));
    // The panel shows at once, whole.
    EXPECT_TRUE(shop->panel.elements.Element(CItemInfo::kName)->IsVisible());
    EXPECT_EQ(shop->panel.elements.Element(CItemInfo::kName)->text,
              desktop->GetText(CDesktop::kEquipmentText, uint32_t(id)));
    EXPECT_FALSE(shop->panel.closing);
    // Nothing ordered reads "-" on the tile but "0" in the amount beside the selected item.
    EXPECT_EQ(TileAmount(id), u"-");
    EXPECT_EQ(ShopText(Shop::kItemAmount), u"0");

    ClickShop(Shop::kAddCommand);
    ClickShop(Shop::kAddCommand);
    EXPECT_EQ(TileAmount(id), u"2");
    EXPECT_EQ(ShopText(Shop::kItemAmount), u"2");
    EXPECT_EQ(Cart().GetItemCount(id), 2);
    // Despite its name this slot counts units, not lines: one line of two units reads "2".
    EXPECT_EQ(ShopText(Shop::kTotalDifferentItems), u"2");
    // A copy, since the line itself goes away when the order is emptied further down while its
    // unit value is still needed for the order page.
    const CShopOrder::SLine line = Cart().GetLines().at(0);
    EXPECT_EQ(ShopText(Shop::kTotalAmount), BaseStringToWString(std::to_string(2 * line.unitValue)));
    // Another tile keeps its own count.
    EXPECT_EQ(TileAmount(shop->List().at(4).id), u"-");

    // The order page lists the line.
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    ASSERT_TRUE(order->IsVisible());
    EXPECT_EQ(VisibleRows(), 1u);
    const CUINamedElements& row = order->Row(0)->elements;
    EXPECT_EQ(row.Element(CLaptopShopOrderItemWindow::kName)->text,
              desktop->GetText(CDesktop::kEquipmentText, uint32_t(id)));
    EXPECT_EQ(row.Element(CLaptopShopOrderItemWindow::kAmount)->text, u"2");
    EXPECT_EQ(row.Element(CLaptopShopOrderItemWindow::kPrice)->text,
              BaseStringToWString(std::to_string(line.unitValue)));
    EXPECT_EQ(row.Element(CLaptopShopOrderItemWindow::kTotalPrice)->text,
              BaseStringToWString(std::to_string(2 * line.unitValue)));
    EXPECT_FALSE(order->elements.Element(Order::kWarning)->IsVisible());
    ClickOrder(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kWeaponShopURL);

    // The shop shows anew: category 0, nothing selected.
    ASSERT_TRUE(shop->IsVisible());
    // Showing the page again drops the selection, so the category and item must be clicked anew
    // before removing. The cart is kept apart from the page and still holds both units.
    EXPECT_EQ(shop->selected, -1);
    EXPECT_FALSE(shop->panel.elements.Element(CItemInfo::kName)->IsVisible());
    ClickShop(Shop::kCategoryCommand, kAmmunition);
    ASSERT_NO_FATAL_FAILURE(Select(id));
    EXPECT_EQ(TileAmount(id), u"2") << "the order's count on the rebuilt list";
    EXPECT_EQ(ShopText(Shop::kItemAmount), u"2");
    // Two units are in the order, so the third removal finds none. The count stops at 0, and the
    // line disappears from the cart instead of staying with a zero amount.
    for (int i = 0; i < 3; ++i)
        ClickShop(Shop::kRemoveCommand);
    EXPECT_EQ(TileAmount(id), u"-");
    EXPECT_EQ(ShopText(Shop::kItemAmount), u"0");
    EXPECT_EQ(ShopText(Shop::kTotalAmount), u"-");
    EXPECT_TRUE(Cart().GetLines().empty());
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    EXPECT_EQ(VisibleRows(), 0u);
}

// Adds one unit each of twenty different items. An order holds 19 lines, so the last add is
// refused and the earlier lines must stay untouched.
TEST_F(LaptopShopTest, ATwentiethDifferentItemIsRefusedAndLeavesTheOrderAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::vector<int16_t> twenty = IdsOfKind(kAmmunition, 20);
    ASSERT_EQ(twenty.size(), 20u);
    ASSERT_NO_FATAL_FAILURE(SetStock(twenty));
    OpenShop();
    ClickShop(Shop::kCategoryCommand, kAmmunition);
    // A copy, so the loop goes through the same ids whatever the shop does to its own list while
    // pages turn and items are added.
    const std::vector<SLaptopShopEntry> list = shop->List();
    for (size_t i = 0; i < list.size(); ++i) {
        // Indices 0 to 17 are on the first page; index 18 is the first tile of the second.
        if (i == 18)
            ClickShop(Shop::kNextPageCommand);
        ASSERT_NO_FATAL_FAILURE(Select(list[i].id));
        ClickShop(Shop::kAddCommand);
        if (i < 19) {
            EXPECT_EQ(TileAmount(list[i].id), u"1") << i;
        }
    }
    EXPECT_EQ(TileAmount(list[19].id), u"-");
    // The refused add shows as -1 in the selected item's amount, while its tile reads "-" and the
    // cart counts 0.
    EXPECT_EQ(ShopText(Shop::kItemAmount), u"-1");
    EXPECT_EQ(Cart().GetLines().size(), 19u);
    EXPECT_EQ(Cart().GetItemCount(list[19].id), 0);
    // Nineteen lines of one unit each, so counting units and counting lines give the same here.
    EXPECT_EQ(ShopText(Shop::kTotalDifferentItems), u"19");
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    EXPECT_EQ(VisibleRows(), 19u) << "every line has its row";
}

TEST_F(LaptopShopTest, ShippingCostsTheRatePerKilogramWithOneKilogramAtLeast)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(AddTestItem(kHeavyItem, 1999, 100));
    ASSERT_NO_FATAL_FAILURE(AddTestItem(kLightItem, 500, 30));
    ASSERT_NO_FATAL_FAILURE(SetStock({kHeavyItem, kLightItem}));
    OpenShop();
    ClickShop(Shop::kCategoryCommand, kEquipment);
    ASSERT_NO_FATAL_FAILURE(Select(kHeavyItem));
    ClickShop(Shop::kAddCommand);
    // The weight is rounded for display: 1999 g reads "2.00 kg".
    EXPECT_EQ(ShopText(Shop::kTotalWeight), u"2.00 kg");
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    // Standard shipping goes by the exact grams at 50 per kilogram and drops the fraction: 1.999 *
    // 50 = 99.95 gives 99. Working from the displayed 2.00 kg would give 100. The total is 100 +
    // 99 = 199.
    EXPECT_EQ(OrderText(Order::kShipping), u"99");
    EXPECT_EQ(OrderText(Order::kSubTotal), u"100");
    EXPECT_EQ(OrderText(Order::kTotal), u"199");
    EXPECT_EQ(order->Row(0)->elements.Element(CLaptopShopOrderItemWindow::kTotalWeight)->text, u"2.00 kg");
    EXPECT_TRUE(order->elements.Element(Order::kStandard)->HasFlag(WF_SELECTED));
    EXPECT_FALSE(order->elements.Element(Order::kExpress)->HasFlag(WF_SELECTED));

    ClickOrder(Order::kClearCommand);
    EXPECT_EQ(VisibleRows(), 0u);
    EXPECT_EQ(OrderText(Order::kSubTotal), u"-");
    EXPECT_EQ(OrderText(Order::kShipping), u"50") << "an emptied order still counts the least shipment";
    ClickOrder(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kWeaponShopURL);
    ClickShop(Shop::kCategoryCommand, kEquipment);
    ASSERT_NO_FATAL_FAILURE(Select(kLightItem));
    ClickShop(Shop::kAddCommand);
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    // The 500 g item is charged as a full kilogram: 50 for standard, not 25, and 180 for express,
    // not 90. Parameter 0 means express. The unknown 7 comes after it, so that the fall back to
    // standard is seen as a change.
    const struct {
        uint32_t parameter;
        const char16_t* shipping;
        bool express;
    } choices[] = {{1, u"50", false}, {0, u"180", true}, {7, u"50", false}};
    for (const auto& c : choices) {
        if (c.parameter == 7)
            ClickSpareButton(*order, Order::kShippingCommand, 7);
        else
            ClickOrder(Order::kShippingCommand, c.parameter);
        EXPECT_EQ(OrderText(Order::kShipping), c.shipping) << c.parameter;
        EXPECT_EQ(Cart().IsExpress(), c.express) << c.parameter;
        EXPECT_EQ(order->elements.Element(Order::kExpress)->HasFlag(WF_SELECTED), c.express) << c.parameter;
        EXPECT_EQ(order->elements.Element(Order::kStandard)->HasFlag(WF_SELECTED), !c.express) << c.parameter;
    }
}

TEST_F(LaptopShopTest, PlacingPaysWhenTheMoneySufficesAndOtherwiseKeepsTheOrder)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(AddTestItem(kHeavyItem, 1999, 100));
    ASSERT_NO_FATAL_FAILURE(SetStock({kHeavyItem}));
    OpenShop();
    ClickShop(Shop::kCategoryCommand, kEquipment);
    ASSERT_NO_FATAL_FAILURE(Select(kHeavyItem));
    ClickShop(Shop::kAddCommand);
    ClickShop(Shop::kAddCommand);
    // Two items weigh 3.998 kg, and 3.998 * 50 = 199.9 is cut to 199. With 2 * 100 for the goods
    // the order costs 399.
    const int32_t cost = Cart().GetCost();
    ASSERT_EQ(cost, 2 * 100 + 199);
    // ChangeMoney() takes a difference, so this leaves the player with 398, one less than the
    // order costs.
    ASSERT_TRUE(Finances().ChangeMoney(cost - 1 - Finances().GetMoney(), 0, u"test"));
    // Taken after the money was set, because that change books a record of its own.
    const size_t booked = Finances().GetTransactions().GetRecords().size();
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    CUIWindowElement* warning = order->elements.Element(Order::kWarning);
    const CUITemplates& templates = *desktop->GetTemplates();
    // If the two colours were equal, the colour checks below could not tell a refusal from a
    // success.
    ASSERT_NE(templates.GetColor(26).colorA, templates.GetColor(27).colorA);

    ClickOrder(Order::kPlaceCommand);
    EXPECT_TRUE(warning->IsVisible());
    EXPECT_EQ(warning->text, desktop->GetText(CDesktop::kMainText, 1117));
    EXPECT_EQ(warning->textColor.colorA, templates.GetColor(27).colorA);
    // A refusal leaves everything as it was: the money, the two units, the row, the total and the
    // transaction records.
    EXPECT_EQ(Finances().GetMoney(), cost - 1);
    EXPECT_EQ(Cart().GetItemCount(kHeavyItem), 2);
    EXPECT_EQ(VisibleRows(), 1u);
    EXPECT_EQ(OrderText(Order::kTotal), BaseStringToWString(std::to_string(cost)));
    EXPECT_EQ(Finances().GetTransactions().GetRecords().size(), booked);

    // Brings the money to exactly the cost, which must be enough.
    ASSERT_TRUE(Finances().ChangeMoney(1, 0, u"test"));
    ClickOrder(Order::kPlaceCommand);
    EXPECT_EQ(warning->text, desktop->GetText(CDesktop::kMainText, 1116));
    EXPECT_EQ(warning->textColor.colorA, templates.GetColor(26).colorA);
    EXPECT_EQ(VisibleRows(), 0u);
    // After placing, shipping reads "-" too, unlike after the clear command, where the least
    // shipment is still shown.
    for (uint32_t slot : {Order::kSubTotal, Order::kShipping, Order::kTotal})
        EXPECT_EQ(OrderText(slot), u"-") << slot;
    EXPECT_EQ(Finances().GetMoney(), 0);
    // Two records since the count was taken: the 1 added by the test and the payment for the
    // order, which is booked last as the negative cost.
    ASSERT_EQ(Finances().GetTransactions().GetRecords().size(), booked + 2);
    EXPECT_EQ(Finances().GetTransactions().GetRecords().back().amount, -cost);
    EXPECT_EQ(Finances().GetOrdersInTransit().size(), 1u);
    // Placing the new, empty order is refused.
    ClickOrder(Order::kPlaceCommand);
    // An empty order is refused with the same text as one the player cannot pay, and nothing more
    // goes into transit.
    EXPECT_EQ(warning->text, desktop->GetText(CDesktop::kMainText, 1117));
    EXPECT_EQ(Finances().GetOrdersInTransit().size(), 1u);
    // Shown again, the page hides its warning.
    ClickOrder(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kWeaponShopURL);
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    EXPECT_FALSE(warning->IsVisible());
}

// The browser stays on the order page when the tab is left. Coming back must show the weapon shop
// instead, with the order page hidden and the shop tab marked as selected.
TEST_F(LaptopShopTest, LeavingTheShopTabOnTheOrderPageReopensItOnTheWeaponShop)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenShop();
    ClickShop(CLaptopBrowserWindow::kNavigateCommand, CLaptopBrowserWindow::kShopOrderURL);
    ASSERT_TRUE(order->IsVisible());
    ClickTab(CLaptopWindow::kKORVEX);
    EXPECT_FALSE(browser->IsVisible());
    ClickTab(CLaptopWindow::kShop);
    EXPECT_TRUE(shop->IsVisible());
    EXPECT_FALSE(order->IsVisible());
    EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kShop)->HasFlag(WF_SELECTED));
}

// The unknown id must not become the selection. With selected still at -1 the add and remove
// buttons have no item to act on, so the cart stays empty and the amount reads "0".
TEST_F(LaptopShopTest, SelectingOrAddingAnUnknownIdDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    OpenShop();
    ClickSpareButton(*shop, Shop::kSelectCommand, 12345);
    EXPECT_EQ(shop->selected, -1);
    EXPECT_FALSE(shop->panel.elements.Element(CItemInfo::kName)->IsVisible());
    EXPECT_EQ(ShopText(Shop::kItemPrice), u"-");
    ClickShop(Shop::kAddCommand);
    ClickShop(Shop::kRemoveCommand);
    EXPECT_TRUE(Cart().GetLines().empty());
    EXPECT_EQ(ShopText(Shop::kItemAmount), u"0");
}

}  // namespace
