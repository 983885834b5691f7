// The dialog window drawn by the game desktop on the OpenGL back end from
// the demo data set: a video call placed from the laptop's KORVEX details
// page to a mercenary for hire and answered, his portrait, drawn in the
// pre-render pass, in the call's preview under the monitor look, whose bars
// are seeded. Every draw is
// repeated in the reference renderer; the frame equals it and the golden
// picture.
#include <gtest/gtest.h>

#include <algorithm>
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

// The call's picture as the player sees it: the monitor look over the
// video may darken and streak it, but most of the video area must still be
// the face in the preview (within a few levels), not the look's own tiles.
void ExpectFaceShowsThrough(const platform::d3d9::test::CapturedImage& face,
                            const platform::d3d9::test::CapturedImage& frame, const SUIRect& area)
{
    constexpr uint32_t kClear = CCharacterPreview::kClearColour;
    size_t drawn = 0;
    for (uint32_t y = 0; y < face.height; ++y)
        for (uint32_t x = 0; x < face.width; ++x) {
            const uint8_t* p = face.Pixel(x, y);
            drawn += (uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) != (kClear & 0xFFFFFFu);
        }
    EXPECT_GT(drawn, size_t(face.width) * face.height / 2) << "the preview holds his face";

    const int32_t w = area.right - area.left, h = area.bottom - area.top;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    size_t close = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* s = face.Pixel(uint32_t(x * int32_t(face.width) / w), uint32_t(y * int32_t(face.height) / h));
            const uint8_t* d = frame.Pixel(uint32_t(area.left + x), uint32_t(area.top + y));
            int32_t worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int32_t(s[c]) - int32_t(d[c])));
            close += worst <= 24;
        }
    EXPECT_GE(close * 2, size_t(w) * size_t(h)) << close << " of " << w * h << " pixels of the video show his face";
}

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
    platform::d3d9::test::CapturedImage face;
    ASSERT_TRUE(frame_.display->BeginFrame());
    platform::d3d9::test::SetDrawHook(device, [&] { ++draws; });
    dialog->PreRender();
    platform::d3d9::test::SetDrawHook(device, nullptr);
    // The preview's view leaves its target bound: what the call shows.
    ASSERT_EQ(platform::d3d9::test::CaptureRenderTarget(device, face), D3D_OK);
    ASSERT_TRUE(frame_.display->EndFrame());
    EXPECT_EQ(draws, 3u) << "head, eyes and shoulders";
    ASSERT_EQ(face.width, CDialogWindow::kHiringPreviewSize);
    ASSERT_EQ(face.height, CDialogWindow::kHiringPreviewSize);

    platform::d3d9::test::CapturedImage shown;
    uitest::ExpectDesktopLikeReference(frame_, *desktop, kBackground, kWidth, kHeight, "dialog_video_call", &shown);
    ExpectFaceShowsThrough(face, shown, dialog->elements.Element(CDialogWindow::kPortrait)->rect);
}

}  // namespace
