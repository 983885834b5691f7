// A frame of the writer's video letter-boxed by the video window, with the
// monitor effect over a picture (generator seeded) above it, on the OpenGL
// back end: the picture equals the reference renderer's and the golden one,
// and the decoded texels are drawn as they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "interface/Desktop.h"
#include "interface/InterfaceMonitorEffect.h"
#include "interface/InterfaceVideo.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/dshow/dshow_testing.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/video/ToolVideoWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayQuad3DElement.h"
#include "ui/UIDisplayVideoElement.h"
#include "ui/UITemplates.h"
#include "ui/UIVideo.h"

namespace {

namespace d3d = platform::d3d9;
using d3d::test::CapturedImage;
using uitest::CMirrorElement;

constexpr uint32_t kWidth = 128, kHeight = 96;
constexpr D3DCOLOR kBackground = 0xFF203040u;

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

uint32_t PixelAt(const CapturedImage& image, uint32_t x, uint32_t y)
{
    uint32_t p;
    std::memcpy(&p, image.Pixel(x, y), 4);
    return p;
}

class UIVideoFrameTest : public uitest::CFrameTest {
protected:
    UIVideoFrameTest() : CFrameTest("ui_video_frame_") {}
    void TearDown() override
    {
        DShowTestClearClock();
        Client::Interface::SetDataFolder("");
        CFrameTest::TearDown();
    }
    // The game desktop's folder; it writes its interface data there at its end.
    uitest::CScratchFolder desktopFolder_;
};

PICTURE_CHECK_F(UIVideoFrameTest, ALetterBoxedFrameUnderTheMonitorEffectMatchesTheReferenceAndTheGoldenPicture)
{
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();
    std::filesystem::create_directories(folder_ / "videos");
    WriteFile(folder_ / "videos" / "talk.wmv", ToolWriteVideo(SToolVideo{}));
    Client::Interface::SetDataFolder(folder_.string() + "/");
    DShowTestSetClock(0.0);

    // Tiles: a soft scan-line pattern; the bar texture is not needed (no bands).
    tools::d3dx::DdsShape tile;
    tile.width = tile.height = 16;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            const uint32_t argb = (y % 4 < 2 ? 0x60000000u : 0x20000000u) | (x * 8) << 16 | 0x4000u | y * 8;
            for (int b = 0; b < 4; ++b) {
                tile.data.push_back(uint8_t(argb >> (8 * b)));
            }
        }
    }
    WriteFile(folder_ / "wmap_monitor.dds", tools::d3dx::DdsFile(tile));
    DspEngine().textures->SetSearchPath(folder_.string(), 2);
    // The effect belongs to a game desktop, here over an empty template set.
    auto* gameDesktop = new Client::Interface::CDesktop(
        nullptr, nullptr, itest::WriteDesktopFolder(desktopFolder_, SToolUITemplateSet{}),
        SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)});
    desktop_.reset(gameDesktop);
    ASSERT_TRUE(desktop_->AddTexture("wmap_monitor", "wmap_monitor.dds"));
    // The owner's picture: a gradient the bars show pieces of.
    textures_.push_back(uitest::MakeTexture(64, 48, [](uint32_t x, uint32_t y) {
        return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x80u;
    }));
    CDspTexture* picture = textures_.back().get();
    CUITemplates templates;
    templates.colors[10] = SUIColorRecord(0x30FFFFFFu);
    templates.colors[11] = SUIColorRecord(0x80102030u);

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kBackground, 1.0f);

    CUIDisplay ui(64, 64, 16, 0);
    CMirrorElement mirror(ui, device, reference, 4);
    CUIDisplayVideoElement videoElement(ui);
    CUIDisplayQuad3DElement quads(ui);

    Client::Interface::CVideo video("talk");
    ASSERT_NE(video.player, nullptr);
    ASSERT_EQ(video.player->frameWidth, 64u);
    ASSERT_TRUE(video.player->Play(false));

    Client::Interface::CMonitorEffect effect(gameDesktop, SUIRect{16, 8, 112, 88});
    effect.templates = &templates;
    effect.quads = &quads;
    effect.bandsOn = false;
    std::srand(2024);
    for (int i = 0; i < 30; ++i) {
        effect.Update(0.05f, SUIRect{0, 0, 64, 48});
    }
    int liveBars = 0;
    for (const auto& bar : effect.bars) {
        liveBars += bar.life > 0.0f ? 1 : 0;
    }
    ASSERT_GT(liveBars, 0) << "the seed gives bars";

    // Layer 0 the video, 2 the bars (one texture, one draw), 3 the tiles.
    auto addFrame = [&] {
        ui.SetLayer(0);
        video.Draw(&videoElement, SUIRect{0, 0, 1280, 720});
        ui.SetLayer(0);
        effect.Draw(picture, ui, 2);
    };

    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(frame_.view->Begin(1, true, true));
    frame_.view->Clear(3, kBackground);
    ui.RemoveElement(&mirror);
    addFrame();
    ui.Render(float(kWidth), float(kHeight));
    CapturedImage actual;
    ASSERT_TRUE(frame_.Capture(actual));
    // The texture drawn: what the player uploaded for this frame.
    CDspTexture* drawn = video.player ? static_cast<CUIVideoAVIWin32*>(video.player)->Texture(
                                            static_cast<CUIVideoAVIWin32*>(video.player)->CurrentTexture() + 2)
                                      : nullptr;
    ASSERT_NE(drawn, nullptr);

    // Again for the reference, the mirror first in every layer.
    ui.RemoveElement(&videoElement);
    ui.RemoveElement(&quads);
    ui.AddElement(&mirror);
    ui.AddElement(&videoElement);
    ui.AddElement(&quads);
    mirror.Skip();
    addFrame();
    ui.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen(), 3u) << "the video, the bars, the tiles";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);

    uitest::ExpectReferenceAndGolden(actual, reference, "video_frame", "ui_video");

    // Pillar-boxed: 4:3 in a 16:9 rectangle spans the full height and the
    // middle three quarters of the width; the background shows at the sides.
    EXPECT_EQ(PixelAt(actual, 4, 90), kBackground);
    EXPECT_EQ(PixelAt(actual, 123, 90), kBackground);
    // Below the effect's area, the decoded texels come out unchanged: the
    // frame's flat colour under the band, the band at the top.
    SDspTextureLock lock;
    ASSERT_TRUE(drawn->Lock(lock, true));
    auto texel = [&](uint32_t x, uint32_t y) {
        uint32_t p;
        std::memcpy(&p, static_cast<const uint8_t*>(lock.bits) + size_t(y) * size_t(lock.pitch) + x * 4, 4);
        return p;
    };
    const uint32_t body = texel(32, 40), band = texel(32, 2);
    drawn->Unlock();
    for (int c = 0; c < 3; ++c) {
        const int want = int((body >> (8 * c)) & 0xFF);
        const int got = int((PixelAt(actual, 64, 92) >> (8 * c)) & 0xFF);
        EXPECT_LE(std::abs(got - want), 1) << "body channel " << c;
        const int wantBand = int((band >> (8 * c)) & 0xFF);
        const int gotBand = int((PixelAt(actual, 20, 2) >> (8 * c)) & 0xFF);
        EXPECT_LE(std::abs(gotBand - wantBand), 1) << "band channel " << c;
    }
    EXPECT_EQ(PixelAt(actual, 64, 92) >> 24, 0xFFu);
}

}  // namespace
