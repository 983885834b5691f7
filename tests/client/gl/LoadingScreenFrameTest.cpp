// The loading screen drawn on the OpenGL back end: its picture, 25 progress
// dots and the title under the screen fade at half alpha; the picture equals
// the reference renderer's and the golden one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "interface/ScreenFade.h"
#include "client/ClientLoadingScreen.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ToolTextTableWriter.h"
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIDesktop.h"

namespace {

namespace d3d = platform::d3d9;
using d3d::test::CapturedImage;

constexpr uint32_t kWidth = 240, kHeight = 180;

// Captures the frame as the overlay leaves it, every draw of the overlay
// repeated in the reference. A frame of the test display ends in a target
// texture, whose view runs no overlay: the test runs it as the back
// buffer's view would.
class CCapturingLoadingScreen final : public Client::CLoadingScreen {
public:
    using Client::CLoadingScreen::CLoadingScreen;
    void RenderOverlay(uint32_t width, uint32_t height) override
    {
        if (!record) {
            Client::CLoadingScreen::RenderOverlay(width, height);
            return;
        }
        gltest::DrawMirror mirror(*reference);
        d3d::test::SetDrawHook(frame->Device(), [&] {
            mirror.Repeat(frame->Device());
            ++draws;
        });
        Client::CLoadingScreen::RenderOverlay(width, height);
        d3d::test::SetDrawHook(frame->Device(), nullptr);
        captured = frame->Capture(actual);
    }

    bool record = false;
    bool captured = false;
    size_t draws = 0;
    CapturedImage actual;
    d3d::test::ReferenceRenderer* reference = nullptr;
    gltest::CFrameDisplay* frame = nullptr;
};

class LoadingScreenFrameTest : public uitest::CFrameTest {
protected:
    LoadingScreenFrameTest() : CFrameTest("loading_frame_") {}
};

PICTURE_CHECK_F(LoadingScreenFrameTest, PictureDotsAndTitleUnderAHalfFade)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();

    const SToolRenderedFont rendered = ToolRenderDejaVuFont("universe", {14, 44}, 32, 126, 512);
    ASSERT_EQ(rendered.sheets.size(), 1u);
    ASSERT_TRUE(ToolWriteRenderedFont(folder_.string(), "universe", rendered));
    // The picture: a warm gradient with a darker grid.
    uitest::WriteSheet(folder_ / "loading_demo.dds", 64, 64, [](uint32_t x, uint32_t y) {
        const bool grid = x % 16 == 0 || y % 16 == 0;
        return 0xFF000000u | (grid ? 0x30 : 0x80 + 2 * x) << 16 | (grid ? 0x30 : 0x40 + y) << 8 | 0x30;
    });
    SToolLanguageBlock eng{"eng", {{0, u"Ferrowind"}, {1, u"Loading"}}};
    uitest::WriteFile(folder_ / "titles.ctx", ToolWriteTextTable(2, 1, {eng}));
    DspEngine().textures->SetSearchPath(folder_.string(), 2);

    desktop_ = std::make_unique<CUIDesktop>(SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)}, 512, 64, 16, 0);
    ASSERT_TRUE(desktop_->LoadFont("universe", (folder_ / "universe.jff").string()));
    desktop_->LoadText((folder_ / "titles.ctx").string(), "eng", 0);

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(0xFF000000u, 1.0f);

    Client::CFadeQuad fade;
    CCapturingLoadingScreen screen(frame_.view, &fade, desktop_.get(), nullptr);
    screen.reference = &reference;
    screen.frame = &frame_;
    screen.ShowPicture("demo");
    ASSERT_FALSE(screen.GetPicture()->IsMissing());
    screen.BeginStage(1.0f, "level");
    // The fade at half way when the last report draws.
    fade.state = Client::CFadeQuad::kFadingIn;
    fade.fadeInDuration = 1.0f;
    fade.elapsed = 0.5f;
    screen.Advance(0.5f, true);
    EXPECT_FALSE(screen.captured);
    screen.record = true;
    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(frame_.view->Begin(1, true, true));
    screen.RenderOverlay(kWidth, kHeight);
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    ASSERT_TRUE(screen.captured);
    EXPECT_FLOAT_EQ(fade.GetAlpha(), 0.5f);
    EXPECT_GE(screen.draws, 3u) << "picture, glyphs, fade";
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);

    const CapturedImage masked =
        uitest::ExpectReferenceAndGolden(screen.actual, reference, "loading_screen", "loading_screen");

    // Half black over the picture: no pixel brighter than half of white.
    uint32_t brightest = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t p;
            std::memcpy(&p, masked.Pixel(x, y), 4);
            brightest = std::max(brightest, (p >> 16) & 0xFF);
        }
    EXPECT_LE(brightest, 0x81u);
    EXPECT_GT(brightest, 0x20u);
}

}  // namespace
