// The laptop's weapon shop drawn by the game desktop on the OpenGL back end
// from the demo data set: the ammunition's tiles, one of them in the order,
// and the selected item's details panel shown whole. Every draw is repeated
// in the reference renderer; the frame equals it and the golden picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/Laptop.h"
#include "interface/LaptopShop.h"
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
#include "ui/UIWindowElements.h"

namespace {

using namespace Client::Interface;
using Shop = CLaptopBrowserWeaponShopWindow;

CUIWindowButtonElement* FindButton(const CUIWindow& window, uint32_t command, uint32_t parameter)
{
    for (CUIWindow* child : window.Children()) {
        auto* button = dynamic_cast<CUIWindowButtonElement*>(child);
        if (button != nullptr && button->command == command && button->parameter == parameter)
            return button;
        if (CUIWindowButtonElement* below = FindButton(*child, command, parameter))
            return below;
    }
    return nullptr;
}

class LaptopShopFrameTest : public uitest::CLaptopFrameTest {
protected:
    LaptopShopFrameTest() : CLaptopFrameTest("laptop_shop_frame_") {}
};

PICTURE_CHECK_F(LaptopShopFrameTest, TheWeaponShopWithItsTilesAndTheDetailsPanel)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));

    std::string data;
    CLaptopWindow* laptop = OpenLaptopHoldingTheBase(data);
    ASSERT_NE(laptop, nullptr);

    Click(laptop->tabs.Element(CLaptopWindow::kShop)->rect);
    auto* shop = dynamic_cast<Shop*>(laptop->Browser(CLaptopWindow::kShop)->Page(CLaptopBrowserWindow::kWeaponShop));
    ASSERT_NE(shop, nullptr);
    ASSERT_TRUE(shop->IsVisible());
    // The ammunition, always in stock: a full first page.
    Click(FindButton(*shop, Shop::kCategoryCommand, 1)->rect);
    ASSERT_TRUE(shop->Tile(Shop::kTileCount - 1)->IsVisible());
    Click(shop->Tile(2)->icon->rect);
    ASSERT_EQ(shop->selected, shop->Tile(2)->shownId);
    Click(FindButton(*shop, Shop::kAddCommand, 0)->rect);
    Click(FindButton(*shop, Shop::kAddCommand, 0)->rect);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_TRUE(shop->panel.elements.Element(CItemInfo::kPicture)->IsVisible());

    uitest::ExpectDesktopLikeReference(frame_, *desktop, kBackground, kWidth, kHeight, "laptop_shop");
}

// On the order form the shipping chosen alone wears the chosen mark,
// standard at first, then whichever option was clicked last.
TEST_F(LaptopShopFrameTest, TheChosenShippingAloneShowsTheChosenMark)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));

    std::string data;
    CLaptopWindow* laptop = OpenLaptopHoldingTheBase(data);
    ASSERT_NE(laptop, nullptr);
    Click(laptop->tabs.Element(CLaptopWindow::kShop)->rect);
    CLaptopBrowserWindow* browser = laptop->Browser(CLaptopWindow::kShop);
    ASSERT_NE(browser, nullptr);
    Click(FindButton(*browser->Page(CLaptopBrowserWindow::kWeaponShop), 2000, CLaptopBrowserWindow::kShopOrderURL)
              ->rect);
    auto* order = dynamic_cast<CLaptopBrowserShopOrderWindow*>(browser->Page(CLaptopBrowserWindow::kShopOrder));
    ASSERT_NE(order, nullptr);
    ASSERT_TRUE(order->IsVisible());
    CUIWindowElement* standard = order->elements.Element(CLaptopBrowserShopOrderWindow::kStandard);
    CUIWindowElement* express = order->elements.Element(CLaptopBrowserShopOrderWindow::kExpress);
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(express, nullptr);

    const struct {
        CUIWindowElement* click;  // none: as the form opens
        bool express;
    } steps[] = {{nullptr, false}, {express, true}, {express, true}, {standard, false}, {express, true}};
    for (const auto& step : steps) {
        if (step.click != nullptr)
            Click(step.click->rect);
        for (int i = 0; i < 2; ++i)
            Frame();
        platform::d3d9::test::CapturedImage shot;
        ASSERT_NO_FATAL_FAILURE(uitest::CaptureDesktopFrame(frame_, *desktop, kBackground, kWidth, kHeight, shot));
        EXPECT_EQ(uitest::ChosenMarkPoints(shot, standard->rect), step.express ? 0u : 8u) << "express " << step.express;
        EXPECT_EQ(uitest::ChosenMarkPoints(shot, express->rect), step.express ? 8u : 0u) << "express " << step.express;
    }
}

}  // namespace
