// The laptop's KORVEX roster drawn by the game desktop on the OpenGL back
// end from the demo data set: the tiles of the mercenaries for hire,
// cheapest first, the hired one marked. Every draw is repeated in the
// reference renderer; the frame equals it and the golden picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/ItemDescriptionSets.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/Laptop.h"
#include "interface/LaptopKorvex.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldTroopManager.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

using namespace Client::Interface;

constexpr uint32_t kWidth = 1280, kHeight = 1024;
constexpr D3DCOLOR kBackground = 0xFF203040u;

class LaptopFrameTest : public uitest::CGameDesktopFrameTest {
protected:
    LaptopFrameTest() : CGameDesktopFrameTest("laptop_frame_", 0) {}

    void Click(const SUIRect& at)
    {
        const int32_t x = (at.left + at.right) / 2, y = (at.top + at.bottom) / 2;
        input->Pointer(x, y);
        Frame();
        input->Pointer(x, y, true);
        Frame();
        input->Pointer(x, y);
        Frame();
        input->Pointer(kWidth - 4, kHeight - 4);
    }

    Game::Kv::SItemDescriptionSets sets;
};

PICTURE_CHECK_F(LaptopFrameTest, TheRosterWithItsTilesAndTheHiredOneMarked)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));

    const std::string data = MakeDemoGame();
    Logic::Kv::CSystem* rules = game->GetKvLogicSystem();
    ASSERT_NE(rules, nullptr);
    sets = Game::Kv::LoadItemDescriptions(data, rules->GetCharacterDatabase());
    game->StartNewGame(0);

    auto made = uitest::MakeOverlayDesktop(game.get(), data, CDesktop::kLaptop, kWidth, kHeight);
    CDesktop& desktop = *made;
    desktop_ = std::move(made);
    auto* laptop = dynamic_cast<CLaptopWindow*>(desktop.GetOverlay(CDesktop::kLaptop));
    ASSERT_NE(laptop, nullptr);

    input->Pointer(kWidth - 4, kHeight - 4);
    desktop.OpenOverlay(CDesktop::kLaptop);
    for (int i = 0; i < 12; ++i)
        Frame();
    Click(laptop->tabs.Element(CLaptopWindow::kKORVEX)->rect);
    for (int i = 0; i < 4; ++i)
        Frame();

    CLaptopBrowserKORVEXWindow* roster = laptop->Browser(CLaptopWindow::kKORVEX)->Roster();
    ASSERT_TRUE(roster->IsVisible());
    uint32_t tiles = 0, hired = 0;
    for (uint32_t i = 0; i < CLaptopBrowserKORVEXWindow::kItemCount; ++i) {
        CLaptopKORVEXMercItemWindow* item = roster->Item(i);
        if (!item->IsVisible())
            continue;
        ++tiles;
        hired += item->elements.Element(CLaptopKORVEXMercItemWindow::kStatus)->IsVisible();
    }
    // The demo set's eight for hire and the start kit's four, hired (their
    // tutorial kits give them a hiring cost).
    EXPECT_EQ(tiles, 12u);
    EXPECT_EQ(hired, 4u);

    uitest::ExpectDesktopLikeReference(frame_, desktop, kBackground, kWidth, kHeight, "laptop_roster");
}

}  // namespace
