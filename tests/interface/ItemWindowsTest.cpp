// The looting, item exchange, trade and militia windows on the demo data
// set's world and templates, driven through the game desktop's update with
// scripted input; and the portrait's voice reaction over voices of chosen
// lengths.
#include "tests/interface/InventoryTestSupport.h"
#include "tests/interface/StatusWindowsTestSupport.h"
#include "tests/interface/YardDesktopTestSupport.h"

#include "game/ItemDescriptionSets.h"
#include "interface/CharacterPreview.h"
#include "interface/InventoryPanel.h"
#include "interface/ItemWindows.h"
#include "interface/SharedButtons.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/Container.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTrader.h"
#include "logic/world/WorldTroopManager.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataWorldContent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace Client::Interface;
using dtest::Outfit;
using Logic::Kv::CContainer;
using Logic::Kv::CItemStack;
using Logic::Kv::CWorldCharacter;
using Inventory = Logic::Kv::CWorldCharacterInventory;

// The demo set's items and some of our own with chosen prices.
constexpr int16_t kRifle = 1123, kRounds = 911, kMoney = 40, kVest = 10, kHelmet = 2050, kBoots = 2051,
                  kWorth60 = 2060, kWorth50 = 2061, kWorth40 = 2062, kWorth30 = 2063, kTrinket30 = 2064,
                  kSells10 = 2065, kWorth500 = 2066, kWorth12500 = 2067;
// The prices are chosen for the sums of the trade tests. A sale brings two thirds, so 60 sells for
// 40, 30 for 20 and 15 for 10, which is why the id priced 15 is called kSells10. The cap's armour
// of 15 is the 15% that the militia window shows for it at full condition.
const char* const kClothingBlocks =
    "\nClothing(2050, Cap 1)\n{\n    Armor 15\n    Weight 1200\n    Price 150\n}\n"
    "Clothing(2051, Feet 1)\n{\n    Weight 900\n    Price 80\n}\n"
    "Clothing(2060, Vest 5)\n{\n    Price 60\n}\n"
    "Clothing(2061, Vest 5)\n{\n    Price 50\n}\n"
    "Clothing(2062, Vest 5)\n{\n    Price 40\n}\n"
    "Clothing(2063, Vest 5)\n{\n    Price 30\n}\n"
    "Clothing(2065, Vest 5)\n{\n    Price 15\n}\n"
    "Clothing(2066, Vest 5)\n{\n    Price 500\n}\n"
    "Clothing(2067, Vest 5)\n{\n    Price 12500\n}\n";
// A collectible at the same price as kWorth30: it sells for its full 30 where the clothing brings
// 20.
const char* const kCollectibleBlocks = "\nCollectible(2064)\n{\n    StackSize 1\n    Price 30\n}\n";

constexpr uint32_t kSideBit = CPlayerInventoryPanel::kOtherSideBit;

// The defaults give one piece in full condition. Tests that must recognise a certain piece again
// give it a condition of its own.
CItemStack Stack(int16_t id, int16_t count = 1, int16_t condition = 100)
{
    return CItemStack(id, count, condition, 0);
}

// Builds a desktop with the four item windows over a new game and picks two of the player's
// mercenaries with emptied inventories. The windows work on copies: a test opens one for its
// characters, clicks or drags, looks at the window's working state, then closes it and looks at
// what was written back.
class ItemWindowsTest : public dtest::StatusWindowsTest {
protected:
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        std::vector<SToolTextFile> files = Tools::Demo::DemoItemFiles();
        for (SToolTextFile& file : files) {
            if (file.path == "configs/clothings.txt")
                file.text += kClothingBlocks;
            if (file.path == "configs/collectibles.txt")
                file.text += kCollectibleBlocks;
        }
        ASSERT_TRUE(ToolWriteTextFiles(items.Path().string() + "/", files));
        // The definitions go into the rules' own database, the one Table() reads, before the
        // desktop and the new game are made.
        sets = Game::Kv::LoadItemDescriptions(items.Path().string() + "/", rules->GetCharacterDatabase());
        SDesktopCreators creators = Creators({}, {});
        // The overlays under test come from the game's own creators, so they are the real windows
        // and not substitutes.
        for (uint32_t index : {CDesktop::kExchange, CDesktop::kLooting, CDesktop::kTrade, CDesktop::kMilitia})
            creators.overlays[index] = GameWindowCreators().overlays[index];
        MakeDesktop(creators);
        exchange = dynamic_cast<CPlayerExchange*>(desktop->GetOverlay(CDesktop::kExchange));
        looting = dynamic_cast<CPlayerLooting*>(desktop->GetOverlay(CDesktop::kLooting));
        trade = dynamic_cast<CPlayerTrade*>(desktop->GetOverlay(CDesktop::kTrade));
        militia = dynamic_cast<CPlayerMilitia*>(desktop->GetOverlay(CDesktop::kMilitia));
        ASSERT_NE(exchange, nullptr);
        ASSERT_NE(looting, nullptr);
        ASSERT_NE(trade, nullptr);
        ASSERT_NE(militia, nullptr);
        game->StartNewGame(0);
        World().StartDeployment2();
        // The members of the player's squads are gathered in squad order; two of them are needed,
        // since the exchange, trade and militia windows have a second character.
        std::vector<CWorldCharacter*> mercs;
        for (const auto& squad : World().GetTroopManager().GetPlayerSquads())
            for (Logic::Kv::CWorldObjectPlayer* member : squad->GetMembers())
                mercs.push_back(member->GetCharacter());
        ASSERT_GE(mercs.size(), 2u);
        first = mercs[0];
        second = mercs[1];
        // Without this the mercenaries' starting equipment would occupy places that the tests
        // count on being free.
        Outfit(*first, {});
        Outfit(*second, {});
    }

    const Logic::Kv::CItemDefinitionTable& Table() { return rules->GetCharacterDatabase().GetItemTable(); }
    Logic::Kv::CWorldFinances& Finances() { return *World().GetFinances(); }
    int32_t Balance() { return Finances().GetMoney(); }
    // Books the difference to the present balance: from 1000 to 200 that is -800. A failed
    // assertion here leaves only this helper, so the calling test runs on.
    void SetBalance(int32_t value)
    {
        ASSERT_TRUE(Finances().ChangeMoney(value - Balance(), 1, u""));
        ASSERT_EQ(Balance(), value);
    }

    static const CItemStack& Pack(const CWorldCharacter& character, int32_t place)
    {
        return character.GetInventory().GetBackpack(place);
    }

    // The window's own Open must have been called with its characters first. The sounds are
    // cleared after the overlay has settled, so Played counts only what the test itself causes.
    void OpenOverlay(uint32_t index)
    {
        desktop->OpenOverlay(index);
        SettleOverlay();
        desktop->sounds.clear();
    }
    // The click only starts the closing. The overlay has to settle before the test may look at
    // what was written back.
    void CloseWith(CUIWindowElement* closeButton)
    {
        ASSERT_NE(closeButton, nullptr);
        Click(closeButton->rect);
        SettleOverlay();
    }

    // Finds a slot by its place number, not by its position in the panel's list. If there is none
    // the test is marked as failed, and a one-pixel rectangle lets it run on without an invalid
    // access.
    static SUIRect PanelSlot(const CPlayerInventoryPanel& panel, int32_t place)
    {
        for (const auto& [slot, drag] : panel.slots)
            if (slot->slotIndex == place)
                return slot->rect;
        ADD_FAILURE() << "no backpack place " << place;
        return {0, 0, 1, 1};
    }
    // The number counts within the page on display, not in the container: with eight slots to a
    // page, container index 8 is slot 0 of the second page.
    static SUIRect PageSlot(const CContainerPages& pages, int32_t n) { return pages.slots[size_t(n)].first->rect; }

    // Takes the pointer off the slots and lets a frame pass, so that no slot is still hovered.
    void Away()
    {
        input->Pointer(640, 1010);
        Frame();
    }
    // Pressed on the source, jumped onto the target with the button held,
    // let go there: it passes over no slot between.
    void JumpDrag(const SUIRect& from, const SUIRect& to)
    {
        // The first frame has the button up, so that the next one, at the same spot, is seen as a
        // press and not as a button already held.
        input->Pointer((from.left + from.right) / 2, (from.top + from.bottom) / 2);
        Frame();
        input->Pointer((from.left + from.right) / 2, (from.top + from.bottom) / 2, true);
        Frame();
        // The button stays held for two frames over the target before it is let go in a third.
        input->Pointer((to.left + to.right) / 2, (to.top + to.bottom) / 2, true);
        Frame();
        Frame();
        input->Pointer((to.left + to.right) / 2, (to.top + to.bottom) / 2);
        Frame();
        Away();
    }
    // Counts since the list was last cleared, by OpenOverlay or by the test; several clicks
    // without clearing add up.
    int Played(int32_t sound) const
    {
        return int(std::count(desktop->sounds.begin(), desktop->sounds.end(), sound));
    }
    std::u16string MainText(uint32_t id) const { return desktop->GetText(CDesktop::kMainText, id); }
    // The trader's line on display, or an empty text when the element is not bound.
    std::u16string Dialog() const
    {
        const CUIWindowElement* view = trade->elements.Element(CPlayerTrade::kDialog);
        return view != nullptr ? view->text : std::u16string();
    }
    size_t TradeRecords()
    {
        const auto& records = World().GetFinancesConst().GetTransactions().GetRecords();
        // Kind 18 is the kind under which closing the trade window books its settlement.
        return size_t(std::count_if(records.begin(), records.end(), [](const auto& r) { return r.kind == 18; }));
    }

    uitest::CScratchFolder items;
    Game::Kv::SItemDescriptionSets sets;
    CPlayerExchange* exchange = nullptr;
    CPlayerLooting* looting = nullptr;
    CPlayerTrade* trade = nullptr;
    CPlayerMilitia* militia = nullptr;
    CWorldCharacter* first = nullptr;
    CWorldCharacter* second = nullptr;
};

// --- looting --------------------------------------------------------------------------

TEST_F(ItemWindowsTest, LootingPagesFollowTheHighestIndexAndClosingCompactsTheContainer)
{
    ASSERT_EQ(looting->pages.SlotsPerPage(), 8);
    CContainer box(5, Table());
    // The gaps are deliberate. The highest index, 7, still falls on the first page of eight, and
    // closing must move the three stacks together in their order: 0, 3, 7 become 0, 1, 2.
    box.SetSlot(0, Stack(kRounds, 10));
    box.SetSlot(3, Stack(kVest));
    box.SetSlot(7, Stack(kRifle));
    looting->Open(*first, box);
    OpenOverlay(CDesktop::kLooting);
    EXPECT_EQ(looting->pages.scroll.count, 1);
    // While the window is open the stack keeps its place 3; compacting happens only at closing.
    EXPECT_EQ(looting->pages.slots[3].first->shownStack, Stack(kVest));
    CloseWith(looting->elements.Element(CPlayerLooting::kCloseButton));
    const CContainer::SlotMap compacted{{0, Stack(kRounds, 10)}, {1, Stack(kVest)}, {2, Stack(kRifle)}};
    EXPECT_EQ(box.GetSlots(), compacted);
    EXPECT_EQ(box.GetKind(), 5) << "the container keeps its own kind";
}

TEST_F(ItemWindowsTest, HighestIndexEightMakesTwoPagesAndTheNextPageShowsIt)
{
    CContainer box(5, Table());
    box.SetSlot(1, Stack(kVest));
    box.SetSlot(8, Stack(kRifle));
    looting->Open(*first, box);
    OpenOverlay(CDesktop::kLooting);
    // The highest index decides and not the number of stacks: two stacks, but index 8 with eight
    // slots to a page needs a second page.
    ASSERT_EQ(looting->pages.scroll.count, 2);
    ASSERT_NE(looting->pages.selector, nullptr);
    EXPECT_EQ(looting->pages.selector->selected, 0);
    CUIWindowElement* next = looting->pages.scroll.elements.Element(CScrollButtons::kSlotDown);
    ASSERT_NE(next, nullptr);
    Click(next->rect);
    // Container index 8 is the first slot of the second page.
    EXPECT_EQ(looting->pages.slots[0].first->shownStack, Stack(kRifle));
    EXPECT_TRUE(looting->pages.slots[1].first->shownStack.IsEmpty());
    EXPECT_EQ(looting->pages.selector->selected, 1);
}

TEST_F(ItemWindowsTest, MoneyRightClickedInTheContainerIsBookedAtOnceAndTheCounterRollsUp)
{
    SetBalance(1000);
    CContainer box(5, Table());
    box.SetSlot(2, Stack(kMoney, 300));
    looting->Open(*first, box);
    OpenOverlay(CDesktop::kLooting);
    // The counter starts at the balance itself, so only later changes roll.
    EXPECT_EQ(looting->balance.shown, 1000);
    RightClick(PageSlot(looting->pages, 2));
    // Money does not wait for closing like other items: the credit is in the finances while the
    // window is still open.
    EXPECT_EQ(Balance(), 1300);
    EXPECT_EQ(looting->working.GetSlot(2), nullptr);
    // Each frame a tenth of what is left, at least 1, up to the balance.
    int32_t shown = looting->balance.shown;
    // The click itself has run some frames, so the counter is already on its way but not yet
    // there.
    EXPECT_LT(shown, 1300);
    EXPECT_GT(shown, 1000);
    for (int frame = 0; frame < 200 && shown != 1300; ++frame) {
        Frame();
        // Integer division makes the steps shrink: 300 left gives 30, then 270 gives 27, then 243
        // gives 24. Once fewer than 20 are left the step is 1, and without that minimum the
        // counter would stop short of the balance.
        const int32_t step = std::max(1, (1300 - shown) / 10);
        EXPECT_EQ(looting->balance.shown, std::min(1300, shown + step)) << "frame " << frame;
        shown = looting->balance.shown;
    }
    EXPECT_EQ(shown, 1300);
    CloseWith(looting->elements.Element(CPlayerLooting::kCloseButton));
    EXPECT_TRUE(box.IsEmpty());
}

TEST_F(ItemWindowsTest, ARefusedMoneyCreditOrAnUnknownItemKeepsTheContainerSlot)
{
    SetBalance(0);
    CContainer box(5, Table());
    // Crediting -50 would take the balance of 0 below zero, so the booking is refused, and the
    // stack must stay because nothing was paid out for it.
    box.SetSlot(0, Stack(kMoney, -50));
    // No definition has this id.
    box.SetSlot(1, Stack(4321));
    looting->Open(*first, box);
    OpenOverlay(CDesktop::kLooting);
    RightClick(PageSlot(looting->pages, 0));
    EXPECT_EQ(Balance(), 0);
    ASSERT_NE(looting->working.GetSlot(0), nullptr);
    EXPECT_EQ(*looting->working.GetSlot(0), Stack(kMoney, -50));
    RightClick(PageSlot(looting->pages, 1));
    ASSERT_NE(looting->working.GetSlot(1), nullptr);
    EXPECT_EQ(looting->working.GetSlot(1)->id, 4321);
    // The sounds are not cleared between the two clicks, so this is the count for both together.
    EXPECT_EQ(Played(kSoundRefused), 1);
}

TEST_F(ItemWindowsTest, AContainerStackDraggedOntoAnOccupiedPlaceIsRefusedAndARightClickMergesIt)
{
    Outfit(*first, {{4, Stack(kRounds, 10)}});
    CContainer box(5, Table());
    box.SetSlot(0, Stack(kRounds, 12));
    looting->Open(*first, box);
    OpenOverlay(CDesktop::kLooting);
    // The target holds the same item with room to spare, yet dragging from a container does not
    // merge: both stacks must keep their counts.
    JumpDrag(PageSlot(looting->pages, 0), PanelSlot(*looting->panel, 4));
    EXPECT_EQ(looting->panel->workingInventory.GetBackpack(4), Stack(kRounds, 10));
    ASSERT_NE(looting->working.GetSlot(0), nullptr);
    EXPECT_EQ(*looting->working.GetSlot(0), Stack(kRounds, 12));
    // The right click looks for a place itself and may join stacks: 10 and 12 make 22.
    RightClick(PageSlot(looting->pages, 0));
    EXPECT_EQ(looting->panel->workingInventory.GetBackpack(4), Stack(kRounds, 22));
    EXPECT_EQ(looting->working.GetSlot(0), nullptr);
    // Up to here only the panel's working copy has changed; the character's own inventory follows
    // when the window closes.
    EXPECT_EQ(Pack(*first, 4), Stack(kRounds, 10)) << "nothing stored before closing";
    CloseWith(looting->elements.Element(CPlayerLooting::kCloseButton));
    EXPECT_EQ(Pack(*first, 4), Stack(kRounds, 22));
}

// --- exchange -------------------------------------------------------------------------

TEST_F(ItemWindowsTest, ARightClickedRifleGoesToTheFirstFreeWeaponPlaceOrNowhere)
{
    // The moved rifle has condition 77 and those already there 30 to 32, so each check can tell
    // which rifle lies where. An expected place of -1 means that the rifle must stay with its
    // owner.
    const struct {
        const char* what;
        std::vector<std::pair<int32_t, CItemStack>> player;
        int32_t expectedPlace;
    } cases[] = {
        {"places 0 to 2 free", {{5, Stack(kVest)}}, 0},
        {"place 0 taken", {{0, Stack(kRifle, 1, 30)}}, 1},
        {"all three full", {{0, Stack(kRifle, 1, 30)}, {1, Stack(kRifle, 1, 31)}, {2, Stack(kRifle, 1, 32)}}, -1},
    };
    // Closing writes both inventories back, so each case has to outfit both characters anew.
    for (const auto& c : cases) {
        Outfit(*first, c.player);
        Outfit(*second, {{1, Stack(kRifle, 1, 77)}});
        exchange->Open(*first, *second);
        OpenOverlay(CDesktop::kExchange);
        RightClick(PanelSlot(*exchange->other, 1));
        if (c.expectedPlace >= 0) {
            EXPECT_EQ(exchange->panel->workingInventory.GetBackpack(c.expectedPlace), Stack(kRifle, 1, 77))
                << c.what;
            EXPECT_TRUE(exchange->other->workingInventory.GetBackpack(1).IsEmpty()) << c.what;
            // A move gives exactly one sound and a click without effect gives none, not even the
            // refused sound.
            EXPECT_EQ(desktop->sounds.size(), 1u) << c.what;
        } else {
            EXPECT_EQ(exchange->other->workingInventory.GetBackpack(1), Stack(kRifle, 1, 77)) << c.what;
            EXPECT_TRUE(desktop->sounds.empty()) << c.what;
        }
        CloseWith(exchange->elements.Element(CPlayerExchange::kCloseButton));
        if (c.expectedPlace >= 0) {
            EXPECT_EQ(Pack(*first, c.expectedPlace), Stack(kRifle, 1, 77)) << c.what << ": written back";
            EXPECT_TRUE(Pack(*second, 1).IsEmpty()) << c.what << ": written back";
        }
    }
}

// --- trade ----------------------------------------------------------------------------

class TradeTest : public ItemWindowsTest {
protected:
    void SetUp() override
    {
        ItemWindowsTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function. Without this check
        // the lines below would go on with a world that was not set up.
        if (HasFatalFailure())
            return;
        // A trader record of the test's own, with a known 1000 in money and an empty stock, apart
        // from the traders of the demo world.
        record = std::make_unique<Logic::Kv::CWorldTrader>("Barkeep", Table());
        record->SetMoney(1000);
        // The second mercenary serves as the trader's character; goods and money come from the
        // record.
        traderCharacter = second;
    }
    void OpenTrade()
    {
        // Open fills the window's working copies from the character and the record, so goods and
        // outfits must be set before this call.
        trade->Open(*first, *traderCharacter, *record);
        OpenOverlay(CDesktop::kTrade);
    }
    void Close() { CloseWith(trade->elements.Element(CPlayerTrade::kCloseButton)); }
    CContainer& Goods() { return record->GetGoods(); }

    std::unique_ptr<Logic::Kv::CWorldTrader> record;
    CWorldCharacter* traderCharacter = nullptr;
};

// The net is what the player owes so far. With a balance of 100 and 60 already owed there are 40
// left: the ware at 50 is refused, and the one at 40, exactly the rest, goes through.
TEST_F(TradeTest, ABuyNeedsTheBalanceLessTheNet)
{
    SetBalance(100);
    Goods().SetSlot(0, Stack(kWorth60));
    Goods().SetSlot(1, Stack(kWorth50));
    Goods().SetSlot(2, Stack(kWorth40));
    OpenTrade();
    RightClick(PageSlot(trade->pages, 0));
    ASSERT_EQ(trade->GetNet(), 60);
    EXPECT_EQ(Played(CPlayerTrade::kSoundBought), 1);
    desktop->sounds.clear();

    RightClick(PageSlot(trade->pages, 1));
    EXPECT_EQ(trade->GetNet(), 60);
    EXPECT_EQ(Dialog(), MainText(CPlayerTrade::kPlayerCannotPay));
    EXPECT_EQ(Played(kSoundRefused), 1);
    // A refused ware stays in the stock on display.
    ASSERT_NE(trade->working.GetSlot(1), nullptr);

    RightClick(PageSlot(trade->pages, 2));
    EXPECT_EQ(trade->GetNet(), 100);
    EXPECT_EQ(trade->working.GetSlot(2), nullptr);
    EXPECT_EQ(Played(CPlayerTrade::kSoundBought), 1);
    // The deal line names the price.
    EXPECT_NE(Dialog().find(u"40"), std::u16string::npos);
}

TEST_F(TradeTest, SellingCreditsTwoThirdsAndValuablesTheirFullValue)
{
    Outfit(*first, {{3, Stack(kWorth30)}, {4, Stack(kTrinket30)}});
    OpenTrade();
    RightClick(PanelSlot(*trade->panel, 3));
    // A negative net is what the trader owes: two thirds of 30 make 20. The collectible then adds
    // its full 30, for -50 in all.
    EXPECT_EQ(trade->GetNet(), -20);
    EXPECT_EQ(Played(CPlayerTrade::kSoundSold), 1);
    RightClick(PanelSlot(*trade->panel, 4));
    EXPECT_EQ(trade->GetNet(), -50);
    EXPECT_EQ(trade->working.GetSlots().size(), 2u);
}

TEST_F(TradeTest, ATraderWhoCannotPayGivesTheStackBack)
{
    // The ware would bring 20 and the trader has 10, so the sale is undone: no net, and the piece
    // is back in the player's pack.
    record->SetMoney(10);
    Outfit(*first, {{3, Stack(kWorth30)}});
    OpenTrade();
    RightClick(PanelSlot(*trade->panel, 3));
    EXPECT_EQ(trade->GetNet(), 0);
    EXPECT_EQ(Dialog(), MainText(CPlayerTrade::kTraderCannotPay));
    EXPECT_EQ(Played(kSoundRefused), 1);
    EXPECT_EQ(trade->panel->workingInventory.CountItems(kWorth30), 1);
}

TEST_F(TradeTest, BuyingAndSellingBackSettlesTheDifferenceInOneTransaction)
{
    SetBalance(5000);
    Goods().SetSlot(0, Stack(kWorth60));
    OpenTrade();
    RightClick(PageSlot(trade->pages, 0));
    ASSERT_EQ(trade->GetNet(), 60);
    // The window chooses the place for a bought ware, so it has to be searched for before it can
    // be sold again.
    int32_t place = -1;
    for (int32_t p = 0; p < Inventory::BACKPACK_COUNT; ++p)
        if (trade->panel->workingInventory.GetBackpack(p).id == kWorth60)
            place = p;
    ASSERT_GE(place, 0);
    RightClick(PanelSlot(*trade->panel, place));
    // Bought for 60 and sold back for 40, which leaves a debt of 20 although the ware is with the
    // trader again.
    ASSERT_EQ(trade->GetNet(), 20);
    EXPECT_EQ(Balance(), 5000) << "money moves only at closing";
    const size_t before = TradeRecords();
    Close();
    // The two deals are settled by their net: one record of -20 for the player, and 20 more for
    // the trader, 1000 to 1020.
    EXPECT_EQ(TradeRecords(), before + 1);
    const auto& last = World().GetFinancesConst().GetTransactions().GetRecords().back();
    EXPECT_EQ(last.kind, 18);
    EXPECT_EQ(last.amount, -20);
    EXPECT_EQ(Balance(), 4980);
    EXPECT_EQ(record->GetMoney(), 1020);
    EXPECT_EQ(Goods().GetSlots().size(), 1u);
}

TEST_F(TradeTest, ASwapByDragIsPricedAsOneDealAndRefusedWhenThePlayerCannotPay)
{
    SetBalance(200);
    Outfit(*first, {{3, Stack(kSells10)}});
    Goods().SetSlot(0, Stack(kWorth500));
    OpenTrade();
    // Dropping the piece worth 10 onto the ware at 500 swaps them at a net of 490, more than the
    // 200 at hand. Refused as a whole, it must leave both stacks in place and not carry out the
    // sale alone.
    JumpDrag(PanelSlot(*trade->panel, 3), PageSlot(trade->pages, 0));
    EXPECT_EQ(Dialog(), MainText(CPlayerTrade::kPlayerCannotPay));
    EXPECT_GE(Played(kSoundRefused), 1);
    EXPECT_EQ(trade->GetNet(), 0);
    EXPECT_EQ(trade->panel->workingInventory.GetBackpack(3), Stack(kSells10));
    ASSERT_NE(trade->working.GetSlot(0), nullptr);
    EXPECT_EQ(*trade->working.GetSlot(0), Stack(kWorth500));
    // Within the means the same swap is two deals.
    SetBalance(1000);
    JumpDrag(PanelSlot(*trade->panel, 3), PageSlot(trade->pages, 0));
    EXPECT_EQ(trade->panel->workingInventory.GetBackpack(3), Stack(kWorth500));
    EXPECT_EQ(*trade->working.GetSlot(0), Stack(kSells10));
    // 500 for the ware less 10 for the piece given in return.
    EXPECT_EQ(trade->GetNet(), 490);
}

TEST_F(TradeTest, AStackDraggedOntoTheSameItemIsPricedByThePiecesThatJoinIt)
{
    const Logic::Kv::SItemDefinition* rounds = Logic::Kv::FindItemDefinition(Table(), kRounds);
    ASSERT_NE(rounds, nullptr);
    const int16_t full = rounds->stackSize;
    // The cases build a stack of 25 that must not be full yet, and need room for the stack that is
    // four short.
    ASSERT_GE(full, 26);
    auto value = [&](int16_t count) { return Stack(kRounds, count).GetValue(Table()); };
    auto sell = [&](int16_t count) { return Stack(kRounds, count).GetSellPrice(Table()); };
    const struct {
        const char* what;
        bool sells;
        int16_t dragged, there;
        int32_t balance;
        // In the second case the target lacks 4 pieces, so 4 of the 10 dragged join it, 6 stay at
        // the source, and only the 4 are paid for.
        int16_t targetAfter, sourceAfter;
        int32_t net;
    } cases[] = {
        // With no money the player could not pay for the trader's 15.
        {"10 sold onto the trader's 15", true, 10, 15, 0, 25, 0, -sell(10)},
        {"10 sold onto the trader's nearly full stack", true, 10, int16_t(full - 4), 0, full, 6, -sell(4)},
        {"10 bought onto the player's 15", false, 10, 15, 1000, 25, 0, value(10)},
    };
    for (const auto& c : cases) {
        // Checks the case itself: if the joined pieces cost as much as the whole resulting stack,
        // the test could not tell right pricing from wrong.
        ASSERT_NE(c.net, c.sells ? -sell(c.targetAfter) : value(c.targetAfter)) << c.what;
        SetBalance(c.balance);
        // The previous case left its goods in the stock, so it starts again from an empty trader
        // container.
        Goods().Assign(CContainer(Logic::Kv::CContainer::KIND_TRADER, Table()));
        Goods().SetSlot(0, Stack(kRounds, c.sells ? c.there : c.dragged));
        Outfit(*first, {{4, Stack(kRounds, c.sells ? c.dragged : c.there)}});
        OpenTrade();
        const SUIRect player = PanelSlot(*trade->panel, 4), trader = PageSlot(trade->pages, 0);
        if (c.sells)
            JumpDrag(player, trader);
        else
            JumpDrag(trader, player);
        const CItemStack* stock = trade->working.GetSlot(0);
        const CItemStack& pack = trade->panel->workingInventory.GetBackpack(4);
        // A slot emptied by the deal may have no stack at all, which counts as 0 pieces.
        const int16_t onTrader = stock != nullptr ? stock->count : 0, onPlayer = pack.IsEmpty() ? 0 : pack.count;
        EXPECT_EQ(c.sells ? onTrader : onPlayer, c.targetAfter) << c.what;
        EXPECT_EQ(c.sells ? onPlayer : onTrader, c.sourceAfter) << c.what;
        EXPECT_EQ(trade->GetNet(), c.net) << c.what;
        Close();
    }
}

TEST_F(TradeTest, ClosingWithNoNetBooksNothingAndARefusedSettlementKeepsEverything)
{
    SetBalance(300);
    Goods().SetSlot(0, Stack(kWorth60));
    OpenTrade();
    size_t before = TradeRecords();
    // Opening and closing without a deal leaves the net at 0, which must not book a record of 0.
    Close();
    EXPECT_EQ(TradeRecords(), before);
    EXPECT_EQ(record->GetMoney(), 1000);

    OpenTrade();
    RightClick(PageSlot(trade->pages, 0));
    ASSERT_EQ(trade->GetNet(), 60);
    // The deal was affordable when it was made. Taking the money away while the window is open
    // makes the settlement at closing fail.
    SetBalance(0);
    dtest::LogLines().clear();
    // Counted again after SetBalance, so that only what closing books can make a difference.
    before = TradeRecords();
    Close();
    EXPECT_EQ(TradeRecords(), before);
    EXPECT_EQ(Balance(), 0);
    EXPECT_EQ(record->GetMoney(), 1000);
    // After a failed settlement neither side may change: the ware is still in the trader's own
    // stock, the mercenary does not have it, and no money has moved.
    ASSERT_NE(Goods().GetSlot(0), nullptr);
    EXPECT_EQ(*Goods().GetSlot(0), Stack(kWorth60));
    EXPECT_EQ(first->GetInventory().CountItems(kWorth60), 0);
    EXPECT_EQ(std::count_if(dtest::LogLines().begin(), dtest::LogLines().end(),
                            [](const std::string& line) { return line.find("not settled") != std::string::npos; }),
              1);
}

// The left and right end of the text a window's tree draws; {0, 0} for none.
std::pair<int32_t, int32_t> TextSpan(CUIDisplay& display, CUIWindow& window)
{
    // Draws just this window into a fresh frame and reads the glyph vertices back from the font
    // stream, which gives the extent actually drawn and not a calculated one.
    display.BeginFrame();
    display.SetLayer(0);
    window.DrawTree(display, 0);
    display.ClearBatches();
    const CUIVertexStream& glyphs = display.FontStream();
    const std::vector<uint8_t> bytes = uitest::Bytes(glyphs, display.GetBufferIndex());
    // The ends start crossed over, at the limits of a signed 16-bit value, so the first vertex
    // sets both. If they are still crossed at the end, nothing was drawn.
    int32_t left = 32767, right = -32768;
    // The second condition stops before a vertex that would reach past the bytes read back.
    for (uint32_t k = 0; k < glyphs.Count() && glyphs.Stride() * (k + 1) <= bytes.size(); ++k) {
        // A vertex begins with its x coordinate as a 16-bit value.
        const int32_t x = uitest::Get16(bytes.data() + glyphs.Stride() * k);
        left = std::min(left, x);
        right = std::max(right, x);
    }
    return right < left ? std::pair<int32_t, int32_t>{0, 0} : std::pair<int32_t, int32_t>{left, right};
}

// Each slot's price stays within its slot, the dearest in the narrowest
// backpack place and in the stock's places alike.
TEST_F(TradeTest, EveryPriceStaysInsideItsSlot)
{
    // The dearest ware lies in place 0 and in place 3, so that its long price is tried in two
    // different places of the backpack.
    Outfit(*first, {{0, Stack(kWorth12500)}, {3, Stack(kWorth12500)}, {4, Stack(kWorth500)}, {5, Stack(kTrinket30)}});
    Goods().SetSlot(0, Stack(kWorth12500));
    Goods().SetSlot(1, Stack(kWorth500));
    Goods().SetSlot(4, Stack(kWorth12500));
    OpenTrade();
    Away();
    std::vector<std::pair<std::string, CPlayerInventorySlot*>> priced;
    for (const auto& [slot, drag] : trade->panel->slots)
        if (slot->slotKind == 10 && (slot->slotIndex == 0 || (slot->slotIndex >= 3 && slot->slotIndex <= 5)))
            priced.emplace_back("backpack place " + std::to_string(slot->slotIndex), slot);
    for (int32_t n : {0, 1, 4})
        priced.emplace_back("stock slot " + std::to_string(n), trade->pages.slots[size_t(n)].first);
    // Four backpack places and three stock slots. The count guards against a selection that finds
    // fewer and would let the test pass unchecked.
    ASSERT_EQ(priced.size(), 7u);
    for (const auto& [what, slot] : priced) {
        const auto [left, right] = TextSpan(desktop->Display(), *slot);
        // TextSpan gives {0, 0} when nothing is drawn, which would lie within no slot but could
        // blur the cause; the strict comparison reports the missing price first.
        ASSERT_LT(left, right) << what << " shows no price";
        EXPECT_GE(left, slot->rect.left) << what;
        EXPECT_LE(right, slot->rect.right) << what << " {" << slot->rect.left << ".." << slot->rect.right
                                           << "}: the price runs on to x " << right;
    }
}

TEST_F(TradeTest, TheStockHasOnePageMoreWhenTheLastIsExactlyFull)
{
    ASSERT_EQ(trade->pages.SlotsPerPage(), 10);
    const struct {
        uint32_t highest;
        int32_t pages;
    } cases[] = {{9, 2}, {8, 1}, {0, 1}, {19, 3}};
    for (const auto& c : cases) {
        // Each case starts from an empty stock; otherwise the highest index of an earlier case
        // would decide the number of pages.
        Goods().Assign(CContainer(Logic::Kv::CContainer::KIND_TRADER, Table()));
        Goods().SetSlot(c.highest, Stack(kVest));
        OpenTrade();
        EXPECT_EQ(trade->pages.scroll.count, c.pages) << "highest index " << c.highest;
        Close();
    }
}

// --- militia --------------------------------------------------------------------------

class MilitiaTest : public ItemWindowsTest {
protected:
    void OpenMilitia()
    {
        // The first mercenary trades items with the second character, who stands in for the
        // militia unit.
        militia->Open(CMatVector3(0.0f, 0.0f, 0.0f), *first, *second);
        OpenOverlay(CDesktop::kMilitia);
    }
    void Close() { CloseWith(militia->elements.Element(CPlayerMilitia::kCloseButton)); }
    // The window's working copy of the unit, which runs ahead of the character's own inventory
    // until the window closes.
    const Inventory& Unit() { return militia->working; }
};

TEST_F(MilitiaTest, RightClicksPutItemsIntoTheMatchingMilitiaSlot)
{
    Outfit(*first, {{3, Stack(kHelmet, 1, 90)}, {4, Stack(kBoots)}, {5, Stack(kVest)}});
    // The unit already wears a cap of the same id in condition 40, so the click has to exchange it
    // for the one in condition 90.
    Outfit(*second, {}, {{Inventory::SLOT_CAP, Stack(kHelmet, 1, 40)}});
    OpenMilitia();

    RightClick(PanelSlot(*militia->panel, 3));
    EXPECT_EQ(Unit().GetEquipment(Inventory::SLOT_CAP), Stack(kHelmet, 1, 90));
    // The count stays at 1, because the new cap has gone and the old one has come; the search
    // below confirms that it is the old one.
    EXPECT_EQ(militia->panel->workingInventory.CountItems(kHelmet), 1);
    bool oldInPack = false;
    for (int32_t p = 0; p < Inventory::BACKPACK_COUNT; ++p)
        oldInPack = oldInPack || militia->panel->workingInventory.GetBackpack(p) == Stack(kHelmet, 1, 40);
    EXPECT_TRUE(oldInPack);
    EXPECT_EQ(Played(kSoundRefused), 0);

    RightClick(PanelSlot(*militia->panel, 4));
    // The boots fit no slot that this window offers for the unit, so they stay with the mercenary.
    EXPECT_EQ(Played(kSoundRefused), 1);
    EXPECT_EQ(militia->panel->workingInventory.CountItems(kBoots), 1);
    EXPECT_EQ(Unit().CountItems(kBoots), 0);

    // The unit's backpack is full: the vest stays with the mercenary.
    Inventory& unit = militia->working;
    // The unit's backpack is filled from place 3 on, in the window's working copy, since the
    // window is already open.
    for (int32_t p = 3; p < Inventory::BACKPACK_COUNT; ++p)
        *unit.GetSlot(Inventory::SLOT_BACKPACK, p) = Stack(kRounds, 30);
    // The unit's vest slot is empty and would suit the vest, yet the full backpack alone is enough
    // for a refusal.
    RightClick(PanelSlot(*militia->panel, 5));
    // The second refusal in total, as the one for the boots is still in the list.
    EXPECT_EQ(Played(kSoundRefused), 2);
    EXPECT_EQ(militia->panel->workingInventory.CountItems(kVest), 1);
    EXPECT_TRUE(Unit().GetEquipment(Inventory::SLOT_VEST).IsEmpty());
}

TEST_F(MilitiaTest, ClosingSetsTheChangeFlagsOfWhatChanged)
{
    const struct {
        const char* what;
        // The backpack place to click on; -1 opens and closes the window without a click.
        int32_t place;
        uint32_t flags;
    } cases[] = {{"the vest", 5, CPlayerMilitia::kChangedOutfit},
                 {"the rifle", 0, CPlayerMilitia::kChangedWeapon},
                 {"nothing", -1, 0}};
    for (const auto& c : cases) {
        Outfit(*first, {{0, Stack(kRifle, 1, 80)}, {5, Stack(kVest)}});
        Outfit(*second, {});
        OpenMilitia();
        if (c.place >= 0)
            RightClick(PanelSlot(*militia->panel, c.place));
        Close();
        // The flags are read after closing, when the window has compared the unit with what it was
        // at opening. Without a change they must be 0 and not keep the flags of the case before.
        EXPECT_EQ(militia->changeFlags, c.flags) << c.what;
    }
}

TEST_F(MilitiaTest, TheArmourValuesShowTheUnitAsItWasAtOpening)
{
    Outfit(*first, {{3, Stack(kHelmet, 1, 100)}});
    Outfit(*second, {});
    OpenMilitia();
    auto text = [&](uint32_t slot) {
        const CUIWindowElement* element = militia->elements.Element(slot);
        return element != nullptr ? element->text : std::u16string();
    };
    EXPECT_EQ(text(CPlayerMilitia::kArmorHead), u"0%");
    RightClick(PanelSlot(*militia->panel, 3));
    ASSERT_EQ(Unit().GetEquipment(Inventory::SLOT_CAP).id, kHelmet);
    Frame();
    // The working copy already wears the cap, but the value belongs to the unit as it was when the
    // window opened.
    EXPECT_EQ(text(CPlayerMilitia::kArmorHead), u"0%");
    Close();
    EXPECT_EQ(second->GetInventory().GetEquipment(Inventory::SLOT_CAP).id, kHelmet);
    OpenMilitia();
    Frame();
    // Opened again, the window reads the cap that closing has stored: armour 15 at condition 100
    // gives 15%.
    EXPECT_EQ(text(CPlayerMilitia::kArmorHead), u"15%");
}

// --- the portrait's voice --------------------------------------------------------------

TEST_F(ItemWindowsTest, PortraitVoicePlaysTheRowOfTheFirstEventWithOne)
{
    const int32_t voice = first->GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
    ASSERT_NE(voice, -1) << "the demo set's mercenaries speak";
    dtest::CFakeVoices voices;
    // The length given here must come back as the preview's talk length, which shows that the
    // portrait talks for as long as the voice lasts.
    voices.lengths[voice] = 2.5f;
    CCharacterPreview preview(8, 8);
    const SVoiceBinding binding{&preview, &voices};
    // Each case names an event kind and the message and animation expected for it: kind 0 plays
    // message 6 with animation 8. Kinds without a row, within the table or past its end, must play
    // nothing and leave the requested animation unset.
    const struct {
        const char* what;
        std::vector<int32_t> events;
        int32_t voiceEvent;  // -1: nothing played
        int32_t animation;
    } cases[] = {{"kind 0", {0}, 6, 8},           {"kind 4, which has no row", {4}, -1, CCharacterPreview::kNoKind},
                 {"kind 58", {58}, 44, 10},       {"kind 70, the last row", {70}, 55, 7},
                 {"kind 76, past the rows", {76}, -1, CCharacterPreview::kNoKind}};
    for (const auto& c : cases) {
        voices.mercs.clear();
        // The cases share one preview, so the request of the case before has to be wiped, or a
        // silent case would seem to have an animation.
        preview.requestedKind = CCharacterPreview::kNoKind;
        preview.talkLength = 0.0f;
        std::vector<Logic::Kv::CPlayerEvent> events;
        for (int32_t kind : c.events)
            events.emplace_back(kind, 0.0f);
        PlayPortraitVoice(*first, binding, events);
        if (c.voiceEvent < 0) {
            EXPECT_TRUE(voices.mercs.empty()) << c.what;
        } else {
            ASSERT_EQ(voices.mercs.size(), 1u) << c.what;
            EXPECT_EQ(voices.mercs[0].category, voice) << c.what;
            EXPECT_EQ(voices.mercs[0].message, c.voiceEvent) << c.what;
            EXPECT_FLOAT_EQ(preview.talkLength, 2.5f) << c.what;
        }
        EXPECT_EQ(preview.requestedKind, c.animation) << c.what;
    }
    EXPECT_EQ(kPortraitVoiceRows[kPortraitVoiceRowCount - 1].eventKind, 70);
}

TEST_F(ItemWindowsTest, PortraitVoiceIsSilentWithoutAVoiceOrForTheDying)
{
    dtest::CFakeVoices voices;
    CCharacterPreview preview(8, 8);
    const SVoiceBinding binding{&preview, &voices};
    const std::vector<Logic::Kv::CPlayerEvent> events{Logic::Kv::CPlayerEvent(0, 0.0f)};
    CWorldCharacter* mute = World().CreateGenericCharacter("Gunman");
    ASSERT_NE(mute, nullptr);
    ASSERT_EQ(mute->GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE], -1);
    // Even the missing voice gets a length, so that the silence must come from the character's -1
    // and not from a voice of no length.
    voices.lengths[-1] = 1.0f;
    PlayPortraitVoice(*mute, binding, events);
    EXPECT_TRUE(voices.mercs.empty());
    EXPECT_EQ(preview.requestedKind, CCharacterPreview::kNoKind);

    const int32_t voice = first->GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
    voices.lengths[voice] = 1.0f;
    const uint32_t flags = first->GetFlags();
    // The flags are tried one at a time on top of the original ones, so that each alone must be
    // enough to silence the mercenary.
    for (const auto flag : {CWorldCharacter::FLAG_DYING, CWorldCharacter::FLAG_DEAD}) {
        first->SetFlags(flags | flag);
        PlayPortraitVoice(*first, binding, events);
        EXPECT_TRUE(voices.mercs.empty()) << "flag " << flag;
    }
    first->SetFlags(flags);
    // The counter-check: with the same event, binding and voice but the flags restored, the voice
    // is heard, so the silence before was due to the flags.
    PlayPortraitVoice(*first, binding, events);
    EXPECT_EQ(voices.mercs.size(), 1u) << "the same mercenary speaks when well";
}

}  // namespace

namespace {

TEST_F(TradeTest, TheDemoTradersGreetWithTheirOwnLine)
{
    const struct {
        const char* name;
        uint32_t greeting;
    } cases[] = {{"Barkeep", 3774}, {"Smuggler", 3775}};
    for (const auto& c : cases) {
        // The character and the trader record are separate objects that share the name; the window
        // needs both.
        CWorldCharacter* character = World().CreateGenericCharacter(c.name);
        Logic::Kv::CWorldTrader* trader = World().FindTraderByName(c.name);
        ASSERT_NE(character, nullptr) << c.name;
        ASSERT_NE(trader, nullptr) << c.name;
        trade->Open(*first, *character, *trader);
        OpenOverlay(CDesktop::kTrade);
        EXPECT_EQ(Dialog(), desktop->GetText(CDesktop::kCharText, c.greeting)) << c.name;
        // Two missing texts would be equal as well, so the line must also hold something.
        EXPECT_FALSE(Dialog().empty()) << c.name;
        Close();
    }
    // The barkeep sells the set's rifle.
    const auto& goods = World().FindTraderByName("Barkeep")->GetGoods().GetSlots();
    EXPECT_TRUE(std::any_of(goods.begin(), goods.end(), [](const auto& slot) { return slot.second.id == kRifle; }));
}

}  // namespace

namespace {

TEST_F(ItemWindowsTest, AContainerStackThatFitsOnlyInPartStaysInTheContainer)
{
    // Place 3 has room for 5 of the 12 rounds, and every other place is taken.
    const Logic::Kv::SItemDefinition* rounds = Logic::Kv::FindItemDefinition(Table(), kRounds);
    ASSERT_NE(rounds, nullptr);
    // Five pieces short of a full stack: of the 12 rounds 5 would fit and 7 would be left over.
    const int16_t held = int16_t(rounds->stackSize - 5);
    std::vector<std::pair<int32_t, CItemStack>> full{{3, Stack(kRounds, held)}};
    // The filling starts at place 4. Places 0 to 2 take weapons, so leaving them empty gives the
    // rounds no room.
    for (int32_t place = 4; place < Inventory::BACKPACK_COUNT; ++place)
        full.push_back({place, Stack(kVest)});
    Outfit(*first, full);
    CContainer box(5, Table());
    box.SetSlot(0, Stack(kRounds, 12));
    looting->Open(*first, box);
    OpenOverlay(CDesktop::kLooting);
    RightClick(PageSlot(looting->pages, 0));
    EXPECT_EQ(Played(kSoundRefused), 1);
    // A stack that does not fit whole is not split: the 5 pieces that had room were not moved
    // either.
    EXPECT_EQ(looting->panel->workingInventory.GetBackpack(3), Stack(kRounds, held));
    ASSERT_NE(looting->working.GetSlot(0), nullptr);
    EXPECT_EQ(*looting->working.GetSlot(0), Stack(kRounds, 12));
}

}  // namespace

namespace {

TEST_F(MilitiaTest, ARightClickedMilitiaSlotGoesToTheMercenaryWhenThereIsRoom)
{
    SUIRect vestSlot{0, 0, 1, 1};
    // The slots exist as soon as the desktop is made, so the vest's rectangle can be looked up
    // before the window is opened.
    for (const auto& [slot, drag] : militia->slots)
        if (slot->slotKind == Inventory::SLOT_VEST)
            vestSlot = slot->rect;
    const struct {
        const char* what;
        bool full;
    } cases[] = {{"room in the backpack", false}, {"a full backpack", true}};
    for (const auto& c : cases) {
        std::vector<std::pair<int32_t, CItemStack>> pack;
        // Without c.full the loop does not run at all and the backpack stays empty; with it every
        // place from 3 on is taken.
        for (int32_t place = 3; c.full && place < Inventory::BACKPACK_COUNT; ++place)
            pack.push_back({place, Stack(kHelmet)});
        Outfit(*first, pack);
        Outfit(*second, {}, {{Inventory::SLOT_VEST, Stack(kVest, 1, 70)}});
        OpenMilitia();
        RightClick(vestSlot);
        EXPECT_EQ(Unit().GetEquipment(Inventory::SLOT_VEST).IsEmpty(), !c.full) << c.what;
        EXPECT_EQ(militia->panel->workingInventory.CountItems(kVest), c.full ? 0 : 1) << c.what;
        EXPECT_EQ(Played(kSoundRefused), c.full ? 1 : 0) << c.what;
        Close();
        // When the vest could not leave, the unit is as it was and closing reports no change.
        EXPECT_EQ(militia->changeFlags, c.full ? 0u : CPlayerMilitia::kChangedOutfit) << c.what;
    }
}

}  // namespace

// --- the militia window in a running combat ---------------------------------------------

namespace {

// Runs the militia window beside a running combat, so that dropped items have a level to land in.
// Piles collects the containers lying there as piles.
class MilitiaCombatTest : public dtest::YardDesktopTest {
protected:
    std::vector<const Logic::Kv::CCombatItemContainer*> Piles()
    {
        std::vector<const Logic::Kv::CCombatItemContainer*> piles;
        // The combat's items are of several types, so the cast picks out the containers and IsPile
        // then leaves out those that are not dropped piles.
        for (const auto& [id, item] : rules->GetLevelInstance()->GetCombat().GetItems())
            if (auto* pile = dynamic_cast<const Logic::Kv::CCombatItemContainer*>(item);
                pile != nullptr && pile->IsPile())
                piles.push_back(pile);
        return piles;
    }
};

TEST_F(MilitiaCombatTest, DroppedItemsLeaveTheUnitAtOnceAndReachTheLevelAtClosing)
{
    SDesktopCreators creators = Creators({}, {});
    creators.overlays[CDesktop::kMilitia] = GameWindowCreators().overlays[CDesktop::kMilitia];
    MakeDesktop(creators);
    auto* militia = dynamic_cast<CPlayerMilitia*>(desktop->GetOverlay(CDesktop::kMilitia));
    ASSERT_NE(militia, nullptr);
    CWorldCharacter& merc =
        *rules->GetWorld()->GetTroopManager().GetPlayerSquads().front()->GetMembers().front()->GetCharacter();
    CWorldCharacter* unit = rules->GetWorld()->CreateGenericCharacter("Gunman");
    ASSERT_NE(unit, nullptr);
    // The mercenary has to take part in the combat, as the drop place is chosen from where he
    // stands.
    Logic::Kv::CPlayer* player = rules->GetLevelInstance()->GetCombat().FindPlayerByName(merc.GetName());
    ASSERT_NE(player, nullptr);
    const CMatVector3& stands = player->GetPosition();
    // The place lies 2.5 away from the mercenary, by 1.5 and 2.0 along the two axes, so a pile
    // laid at his feet would miss the tolerance of 0.5 below.
    const CMatVector3 at(stands.x + 1.5f, stands.y, stands.z - 2.0f);
    Inventory& own = unit->GetInventory();
    for (int32_t slot = 0; slot < Inventory::EQUIPMENT_COUNT; ++slot)
        *own.GetSlot(slot, 0) = CItemStack();
    *own.GetSlot(Inventory::SLOT_VEST, 0) = Stack(kVest, 1, 60);
    // Slots written directly do not update the weight, so it is summed up again by hand.
    own.UpdateTotalWeight();
    ASSERT_TRUE(Piles().empty());

    militia->Open(at, merc, *unit);
    desktop->OpenOverlay(CDesktop::kMilitia);
    SettleOverlay();
    SUIRect vestSlot{0, 0, 1, 1};
    for (const auto& [slot, drag] : militia->slots)
        if (slot->slotKind == Inventory::SLOT_VEST)
            vestSlot = slot->rect;
    ASSERT_FALSE(militia->drop.buttons.empty());
    Drag(vestSlot, militia->drop.buttons.front()->rect);
    EXPECT_TRUE(militia->working.GetEquipment(Inventory::SLOT_VEST).IsEmpty());
    // The dropped vest waits with the drop target: it has left the unit's working copy but does
    // not lie in the level yet.
    EXPECT_EQ(militia->drop.target->dropped.size(), 1u);
    EXPECT_TRUE(Piles().empty()) << "nothing reaches the level before closing";

    Click(militia->elements.Element(CPlayerMilitia::kCloseButton)->rect);
    SettleOverlay();
    // Closing hands the waiting stacks to the level and empties the list, so the same vest cannot
    // be laid down a second time.
    EXPECT_TRUE(militia->drop.target->dropped.empty());
    EXPECT_TRUE(unit->GetInventory().GetEquipment(Inventory::SLOT_VEST).IsEmpty());
    EXPECT_EQ(militia->changeFlags, CPlayerMilitia::kChangedOutfit);
    const std::vector<const Logic::Kv::CCombatItemContainer*> piles = Piles();
    ASSERT_EQ(piles.size(), 1u);
    const CMatVector3 laid = piles.front()->GetPosition();
    // Only the distance on the ground counts; the height is left out of the comparison.
    EXPECT_LT(std::hypot(laid.x - at.x, laid.z - at.z), 0.5f);
    const Logic::Kv::CContainer::SlotMap& held = piles.front()->GetContainer().GetSlots();
    ASSERT_EQ(held.size(), 1u);
    // The condition of 60 shows that it is the unit's own vest that lies there.
    EXPECT_EQ(held.begin()->second, Stack(kVest, 1, 60));
}

}  // namespace
