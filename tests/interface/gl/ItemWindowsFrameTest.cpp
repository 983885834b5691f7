// The trade window drawn by the game desktop on the OpenGL back end from the
// demo data set: the mercenary's backpack with sell prices, the trader's
// stock with values, the line of a sale and both money counters. Every draw
// is repeated in the reference renderer; the frame equals it and the golden
// picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/DspView.h"
#include "game/ItemDescriptionSets.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/ItemWindows.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTrader.h"
#include "logic/world/WorldTroopManager.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/InventoryTestSupport.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ToolItemFiles.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

namespace d3d = platform::d3d9;
using namespace Client::Interface;
using d3d::test::CapturedImage;
using Logic::Kv::CItemStack;

constexpr uint32_t kWidth = 1024, kHeight = 768;
constexpr D3DCOLOR kBackground = 0xFF203040u;
constexpr int16_t kVest = 10, kMedikit = 128, kRifle = 1123, kRounds = 911;

class ItemWindowsFrameTest : public uitest::CGameDesktopFrameTest {
protected:
    // The 0 is the language index. The base fixture sets it for the test and puts the former one
    // back in TearDown, so the golden picture does not depend on the language set before.
    ItemWindowsFrameTest() : CGameDesktopFrameTest("item_windows_frame_", 0) {}

    Game::Kv::SItemDescriptionSets sets;
};

PICTURE_CHECK_F(ItemWindowsFrameTest, TheTradeWindowWithPricesADealAndBothCounters)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));

    const std::string data = MakeDemoGame();
    Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
    ASSERT_NE(rules, nullptr);
    // MakeDemoGame writes the start-up and interface files but not the item files, so these are
    // added before the descriptions are loaded from the same folder.
    ASSERT_TRUE(ToolWriteTextFiles(data, Tools::Demo::DemoItemFiles()));
    sets = Game::Kv::LoadItemDescriptions(data, rules->GetCharacterDatabase());

    auto made = uitest::MakeOverlayDesktop(game.get(), data, CDesktop::kTrade, kWidth, kHeight);
    CDesktop& desktop = *made;
    desktop_ = std::move(made);
    auto* trade = dynamic_cast<CPlayerTrade*>(desktop.GetOverlay(CDesktop::kTrade));
    ASSERT_NE(trade, nullptr);

    game->StartNewGame(0);
    Logic::Kv::CWorld& world = *rules->GetWorld();
    world.StartDeployment2();
    std::vector<Logic::Kv::CWorldCharacter*> mercs;
    for (const auto& squad : world.GetTroopManager().GetPlayerSquads())
        for (Logic::Kv::CWorldObjectPlayer* member : squad->GetMembers())
            mercs.push_back(member->GetCharacter());
    // The first mercenary's backpack is the one sold from; the second is needed as the other
    // character passed to Open.
    ASSERT_GE(mercs.size(), 2u);
    Logic::Kv::CWorldFinances& finances = *world.GetFinances();
    // ChangeMoney takes a difference, so the current balance is subtracted to land on 12345
    // whatever the new game starts with: from 10000 the change would be 2345.
    ASSERT_TRUE(finances.ChangeMoney(12345 - finances.GetMoney(), 1, u""));

    // Slots 3 and 5 hold the same kind of vest at different conditions, so the click below finds
    // its target by slot index and not by item.
    dtest::Outfit(*mercs[0], {{0, CItemStack(kRifle, 1, 80, 0)},
                              {3, CItemStack(kVest, 1, 90, 0)},
                              {4, CItemStack(kRounds, 20, 100, 0)},
                              {5, CItemStack(kVest, 1, 100, 0)}});
    Logic::Kv::CWorldTrader record("Barkeep", rules->GetCharacterDatabase().GetItemTable());
    record.SetMoney(2500);
    record.GetGoods().SetSlot(0, CItemStack(kMedikit, 1, 100, 3));
    record.GetGoods().SetSlot(1, CItemStack(kRounds, 30, 100, 0));
    record.GetGoods().SetSlot(2, CItemStack(kRifle, 1, 100, 0));

    trade->Open(*mercs[0], *mercs[1], record);
    desktop.OpenOverlay(CDesktop::kTrade);
    // Parks the pointer near the bottom right corner while the window settles for 12 frames of
    // 0.05, or 0.6 seconds.
    input->Pointer(1000, 760);
    for (int i = 0; i < 12; ++i)
        Frame();
    // The vest at 100 sold with a right click: the sale's line, both
    // counters rolled to the projected balances.
    SUIRect vest{0, 0, 1, 1};
    // If no slot has index 5, the rectangle stays 1 by 1 at the origin, the click lands at (0, 0),
    // and the check that the net is below zero is there to catch the missing sale.
    for (const auto& [slot, drag] : trade->panel->slots)
        if (slot->slotIndex == 5)
            vest = slot->rect;
    const int32_t x = (vest.left + vest.right) / 2, y = (vest.top + vest.bottom) / 2;
    input->Pointer(x, y);
    Frame();
    // Frame polls the input once, so the move, the press and the release each need a frame of
    // their own; set without a Frame between them, the press would be overwritten before the
    // desktop saw it.
    input->Pointer(x, y, false, true);
    Frame();
    input->Pointer(x, y);
    Frame();
    input->Pointer(1000, 760);
    // 60 frames of 0.05 make 3 seconds for the counters to roll; the checks below want the final
    // values, not ones on the way.
    for (int i = 0; i < 60; ++i)
        Frame();
    ASSERT_LT(trade->GetNet(), 0);
    // The net is negative when the player gains. A net of -200 would show 12345 + 200 = 12545 for
    // the player and 2500 - 200 = 2300 for the trader.
    ASSERT_EQ(trade->playerCounter.shown, 12345 - trade->GetNet());
    ASSERT_EQ(trade->traderCounter.shown, 2500 + trade->GetNet());

    uitest::ExpectDesktopLikeReference(frame_, desktop, kBackground, kWidth, kHeight, "trade_window");
}

}  // namespace
