// The interface display's frame on the OpenGL back end: every kind of
// primitive in a layer of its own, each draw repeated in the reference
// renderer as it happens; the picture equals the reference's and the golden
// picture, and the pixel rules hold on it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "platform/d3d9/d3dx/D3DXImageLibraries.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayQuad3DElement.h"

namespace {

namespace d3d = platform::d3d9;
using uitest::CMirrorElement;
using d3d::test::CapturedImage;

constexpr uint32_t kWidth = 96, kHeight = 64;
constexpr D3DCOLOR kBackground = 0xFF203040u;

using uitest::MakeTexture;

uint32_t PixelAt(const CapturedImage& image, uint32_t x, uint32_t y)
{
    uint32_t p;
    std::memcpy(&p, image.Pixel(x, y), 4);
    return p;
}

class UIDisplayFrameTest : public ::testing::Test {
protected:
    void SetUp() override { gltest::PrepareSceneEngine(true); }
    void TearDown() override
    {
        textures_.clear();
        frame_.Release();
        gltest::ClearSceneEngine();
    }

    gltest::CFrameDisplay frame_;
    std::vector<std::unique_ptr<CDspTexture>> textures_;
};

PICTURE_CHECK_F(UIDisplayFrameTest, EveryPrimitiveMatchesTheReferenceAndTheGoldenPicture)
{
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();
    // Texels below 0x80 in every channel, opaque.
    textures_.push_back(MakeTexture(16, 16, [](uint32_t x, uint32_t y) {
        return 0xFF000000u | (x * 7 + 5) << 16 | (y * 7 + 3) << 8 | ((x + y) * 3 + 10);
    }));
    CDspTexture* image = textures_.back().get();
    // A glyph in each channel: red a bar, green a cross, blue a box, alpha a diagonal.
    textures_.push_back(MakeTexture(8, 8, [](uint32_t x, uint32_t y) {
        const uint32_t r = x >= 2 && x <= 3 ? 0xFF : 0;
        const uint32_t g = x == 4 || y == 4 ? 0xFF : 0;
        const uint32_t b = x == 1 || x == 6 || y == 1 || y == 6 ? 0xFF : 0;
        const uint32_t a = x == y ? 0xFF : 0;
        return a << 24 | r << 16 | g << 8 | b;
    }));
    CDspTexture* glyphs = textures_.back().get();
    // A ramp 0..3 over the channels from left to right for the transition.
    textures_.push_back(MakeTexture(16, 4, [](uint32_t x, uint32_t) {
        const float level = float(x) * 3.0f / 15.0f;
        uint32_t r = 0, g = 0, b = 0;
        if (level > 2.0f) {
            b = uint32_t((level - 2.0f) * 255.0f);
        } else if (level > 1.0f) {
            g = uint32_t((level - 1.0f) * 255.0f);
        } else {
            r = uint32_t(level * 255.0f);
        }
        return 0xFF000000u | r << 16 | g << 8 | b;
    }));
    CDspTexture* ramp = textures_.back().get();
    for (const auto& t : textures_) {
        ASSERT_GE(t->GetId(), 0);
    }

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kBackground, 1.0f);

    CUIDisplay ui(64, 64, 16, 0);
    CMirrorElement mirror(ui, device, reference, 10);
    CUIDisplayQuad3DElement perspective(ui);

    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(frame_.view->Begin(1, true, true));
    frame_.view->Clear(3, kBackground);

    // Each primitive in a layer of its own, so that the mirror sees one draw
    // a layer.
    const SUIRect whole{0, 0, 16, 16};
    auto addGlyphs = [&] {
        const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
        for (int c = 0; c < 4; ++c) {
            const int16_t x = int16_t(4 + 10 * c);
            ui.SetLayer(uint8_t(4 + c));
            ui.AddGlyphQuad(glyphs, {x, 46, int16_t(x + 8), 54}, {0, 0, 8, 8}, SUIColorRecord(0xFF7F6F5Fu), masks[c],
                            0);
        }
    };
    auto addOthers = [&] {
        ui.SetLayer(0);
        ui.AddQuad({40, 4, 56, 20}, image, whole, SUIColorRecord(0x80808080u), false, 0);
        ui.SetLayer(1);
        ui.AddUniformQuad({10, 10, 20, 20}, nullptr, {}, 0xFF204060u, false, 0);
        ui.SetLayer(2);
        ui.AddQuad({15, 15, 30, 30}, nullptr, {}, SUIColorRecord(4, 0x80602010u, 0xC0106040u), true, 0);
        ui.SetLayer(3);
        const SUILineVertex line[2] = {{{4, 40}, 0xFFFFFF00u}, {{60, 40}, 0xFF00FFFFu}};
        ui.AddLine(0, line);
        ui.SetLayer(8);
        ui.AddRotatedQuad({62, 30, 86, 46}, image, whole, SUIColorRecord(0xFF808080u), 0.5f, 0);
        ui.SetLayer(9);
        SUIDisplayVertex quad[4];
        const float xs[4] = {0.65f, 0.95f, 0.65f, 0.95f}, ys[4] = {0.72f, 0.72f, 0.95f, 0.95f};
        const float us[4] = {0, 16, 0, 16}, vs[4] = {0, 0, 4, 4};
        for (int k = 0; k < 4; ++k) {
            quad[k].x = xs[k];
            quad[k].y = ys[k];
            // Nearer at the top: the ramp interpolates with perspective.
            quad[k].z = k < 2 ? 1.0f : 2.0f;
            quad[k].diffuse = 0xFFE0C040u;
            // Revealed up to level 1.5, the rest dimmed by 0.5 and faded by 0.5.
            quad[k].specular = 0x80808000u;
            quad[k].u = us[k];
            quad[k].v = vs[k];
        }
        perspective.AddTransitionQuad(ramp, quad, 0);
    };

    // The frame as the program draws it, the mirror left out: reading the
    // streams back must not touch the frame's buffers before it is captured.
    ui.RemoveElement(&mirror);
    addOthers();
    addGlyphs();
    ui.Render(float(kWidth), float(kHeight));
    CapturedImage actual;
    ASSERT_TRUE(frame_.Capture(actual));

    // The same again for the reference, the glyphs in a frame of their own:
    // the display picks the glyphs' pixel shader for every layer of a frame
    // with glyphs, so a draw of another kind must be repeated before that.
    ui.RemoveElement(&perspective);
    ui.AddElement(&mirror);
    ui.AddElement(&perspective);
    mirror.Skip();
    addOthers();
    ui.Render(float(kWidth), float(kHeight));
    addGlyphs();
    ui.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen(), 10u) << "three quads, a line, four glyphs, a rotated quad, a transition";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);

    // Against the reference, its undecided pixels left out.
    uitest::ExpectReferenceAndGolden(actual, reference, "display_frame", "ui_display");

    // The flat quad (10, 10, 20, 20) covers columns and rows 10 to 19 exactly
    // (its lower right corner is under the blended quad).
    const uint32_t flat = 0xFF4080C0u;
    for (uint32_t i = 10; i < 15; ++i) {
        EXPECT_EQ(PixelAt(actual, i, 10), flat) << "row 10, column " << i;
        EXPECT_EQ(PixelAt(actual, 10, i), flat) << "column 10, row " << i;
        EXPECT_EQ(PixelAt(actual, i, 9), kBackground) << "row 9, column " << i;
        EXPECT_EQ(PixelAt(actual, 9, i), kBackground) << "column 9, row " << i;
    }
    EXPECT_EQ(PixelAt(actual, 19, 12), flat);
    EXPECT_EQ(PixelAt(actual, 20, 12), kBackground);
    EXPECT_EQ(PixelAt(actual, 12, 19), flat);
    EXPECT_EQ(PixelAt(actual, 12, 20), kBackground);
    // Texels under 0x808080 at neutral grey come out as they are.
    for (uint32_t y = 0; y < 16; y += 5) {
        for (uint32_t x = 0; x < 16; x += 5) {
            const uint32_t p = PixelAt(actual, 40 + x, 4 + y);
            const uint32_t texel = (x * 7 + 5) << 16 | (y * 7 + 3) << 8 | ((x + y) * 3 + 10);
            for (int c = 0; c < 3; ++c) {
                const int got = int((p >> (8 * c)) & 0xFF), want = int((texel >> (8 * c)) & 0xFF);
                EXPECT_LE(std::abs(got - want), 1) << "texel " << x << ", " << y << " channel " << c;
            }
        }
    }
}

}  // namespace
