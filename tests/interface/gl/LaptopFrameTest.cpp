// The laptop's KORVEX roster drawn by the game desktop on the OpenGL back
// end from the demo data set: the tiles of the mercenaries for hire,
// cheapest first, the hired one marked. Every draw is repeated in the
// reference renderer; the frame equals it and the golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/Laptop.h"
#include "interface/LaptopKorvex.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/interface/gl/LaptopFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

using namespace Client::Interface;

class LaptopFrameTest : public uitest::CLaptopFrameTest {
protected:
    LaptopFrameTest() : CLaptopFrameTest("laptop_frame_") {}
};

PICTURE_CHECK_F(LaptopFrameTest, TheRosterWithItsTilesAndTheHiredOneMarked)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));

    std::string data;
    ASSERT_NE(StartDemoGame(data), nullptr);

    CLaptopWindow* laptop = OpenLaptop(data);
    ASSERT_NE(laptop, nullptr);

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

    uitest::ExpectDesktopLikeReference(frame_, *desktop, kBackground, kWidth, kHeight, "laptop_roster");
}

// The open page's tab alone wears the chosen mark, whichever tab was
// clicked last: the tabs are a choice, not six equal buttons.
TEST_F(LaptopFrameTest, TheOpenPagesTabAloneShowsTheChosenMark)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));

    std::string data;
    CLaptopWindow* laptop = OpenLaptopHoldingTheBase(data);
    ASSERT_NE(laptop, nullptr);

    // Out of order, and back to one chosen before.
    for (uint32_t open : {CLaptopWindow::kShop, CLaptopWindow::kEmails, CLaptopWindow::kPersonnel,
                          CLaptopWindow::kFinancial, CLaptopWindow::kFiles, CLaptopWindow::kKORVEX,
                          CLaptopWindow::kShop}) {
        Click(laptop->tabs.Element(open)->rect);
        for (int i = 0; i < 2; ++i)
            Frame();
        ASSERT_TRUE(laptop->Page(open)->IsVisible()) << open;
        platform::d3d9::test::CapturedImage shot;
        ASSERT_NO_FATAL_FAILURE(uitest::CaptureDesktopFrame(frame_, *desktop, kBackground, kWidth, kHeight, shot));
        for (uint32_t tab = 0; tab < CLaptopWindow::kPageCount; ++tab)
            EXPECT_EQ(uitest::ChosenMarkPoints(shot, laptop->tabs.Element(tab)->rect), tab == open ? 8u : 0u)
                << "tab " << tab << " with page " << open << " open";
    }
}

}  // namespace
