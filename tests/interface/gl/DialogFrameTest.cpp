// The dialog window drawn by the game desktop on the OpenGL back end from
// the demo data set: a video call placed from the laptop's KORVEX details
// page to a mercenary for hire and answered, his portrait, drawn in the
// pre-render pass, in the call's preview under the monitor look, whose bars
// are seeded. Every draw is
// repeated in the reference renderer; the frame equals it and the golden
// picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/BaseProgress.h"
#include "game/KvSystem.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/DialogWindow.h"
#include "interface/Laptop.h"
#include "interface/LaptopKorvex.h"
#include "materials/MtlMaterialCallbacks.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/interface/gl/InterfaceFrameSupport.h"
#include "tests/interface/gl/LaptopFrameSupport.h"
#include "tests/platform/d3d9/gl/GLPictureCheck.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/support/PskTestWorld.h"
#include "tests/ui/UIWindowTestSupport.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

using namespace Client::Interface;

// A mercenary of the demo set for hire with a portrait look, not hired at
// the start.
constexpr const char* kCalled = "Karel";

class DialogFrameTest : public uitest::CLaptopFrameTest {
protected:
    DialogFrameTest() : CLaptopFrameTest("dialog_frame_") {}
    void TearDown() override
    {
        // The call's preview draws on the display; the game's world keeps
        // its characters' bodies in the physics world.
        desktop_.reset();
        if (frame_.display != nullptr)
            frame_.display->RemoveMaterialCallbacks(&callbacks);
        game.reset();
        physics.reset();
        CLaptopFrameTest::TearDown();
    }
    // One frame of the game's loop: the input pass, then the open overlay's
    // update, both outside the display's frame as in the program.
    void Step()
    {
        Frame();
        desktop->UpdateActiveWindows();
    }

    CMtlMaterialCallbacks callbacks;
    std::unique_ptr<CPskTestWorld> physics;
};

// The portrait's own textures come first; the wrong frame changes the first
// one the window draws with.
PICTURE_CHECK_NTH_F(DialogFrameTest, AnAnsweredVideoCallUnderTheMonitorLook, 6)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    frame_.display->AddMaterialCallbacks(&callbacks);
    physics = std::make_unique<CPskTestWorld>();
    ASSERT_TRUE(physics->IsBuilt());
    std::string data;
    ASSERT_NE(StartDemoGame(data), nullptr);
    // The definitions with the character resources, read as the program
    // reads them: the call's portrait stands on them.
    CBaseProgress progress;
    ASSERT_TRUE(game->LoadDefinitions("main", progress, true));
    ASSERT_NE(game->GetPlayerResources(), nullptr);
    CLaptopWindow* laptop = OpenLaptop(data, true);
    ASSERT_NE(laptop, nullptr);
    auto* dialog = dynamic_cast<CDialogWindow*>(desktop->GetOverlay(CDesktop::kDialog));
    ASSERT_NE(dialog, nullptr);

    // The call placed as the player places it: the KORVEX tab, his portrait
    // on the roster, the contact button of his details page.
    Click(laptop->tabs.Element(CLaptopWindow::kKORVEX)->rect);
    CLaptopBrowserWindow* browser = laptop->Browser(CLaptopWindow::kKORVEX);
    CLaptopBrowserKORVEXWindow* roster = browser->Roster();
    ASSERT_TRUE(roster->IsVisible());
    CLaptopKORVEXMercItemWindow* tile = nullptr;
    for (uint32_t i = 0; i < CLaptopBrowserKORVEXWindow::kItemCount; ++i)
        if (roster->Item(i)->IsVisible() && roster->Item(i)->mercName == kCalled)
            tile = roster->Item(i);
    ASSERT_NE(tile, nullptr);
    Click(tile->portrait->rect);
    CLaptopBrowserKORVEXMercDetailsWindow* details = browser->Details();
    ASSERT_TRUE(details->IsVisible());
    Click(details->elements.Element(CLaptopBrowserKORVEXMercDetailsWindow::kContactButton)->rect);
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kDialog);
    ASSERT_EQ(dialog->GetDialogKind(), CDialogWindow::kHiring);

    // Rung twice, then answered; the glitch bars drawn from a seeded generator.
    std::srand(21);
    for (int i = 0; i < 120 && dialog->hiring->phase < 2; ++i)
        Step();
    ASSERT_EQ(dialog->hiring->phase, 2);
    for (int i = 0; i < 8; ++i)
        Step();
    ASSERT_TRUE(dialog->elements.Element(CDialogWindow::kPortrait)->IsVisible());
    EXPECT_FLOAT_EQ(dialog->monitor->intensity, 0.35f) << "fully faded in";
    // The pre-render pass inside the display's frame, as the program runs
    // it: his look drawn into the call's preview.
    IDirect3DDevice9* device = frame_.Device();
    size_t draws = 0;
    ASSERT_TRUE(frame_.display->BeginFrame());
    platform::d3d9::test::SetDrawHook(device, [&] { ++draws; });
    dialog->PreRender();
    platform::d3d9::test::SetDrawHook(device, nullptr);
    ASSERT_TRUE(frame_.display->EndFrame());
    EXPECT_EQ(draws, 3u) << "head, eyes and shoulders";

    uitest::ExpectDesktopLikeReference(frame_, *desktop, kBackground, kWidth, kHeight, "dialog_video_call");
}

}  // namespace
