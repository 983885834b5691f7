// Text from the DejaVu sheets on the OpenGL back end: an outlined text with
// a colour code and a right-aligned two-line text, each in a layer of its
// own; the picture equals the reference renderer's and the golden picture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>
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
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIDisplay.h"
#include "ui/UIFont.h"
#include "ui/UIFontOutput.h"

namespace {

namespace d3d = platform::d3d9;
using uitest::CMirrorElement;
using d3d::test::CapturedImage;

// The frame, the reference renderer and both Render calls take this size, so the two pictures can
// be compared pixel by pixel.
constexpr uint32_t kWidth = 128, kHeight = 64;
// Both renderers clear to this value, and the count at the end takes each pixel that differs from
// it as text.
constexpr D3DCOLOR kBackground = 0xFF203040u;

// The codes |c1| and |c0| switch between the output's colors[1] and colors[0], so "Wq" is drawn in
// the second colour and the full stop in the first again.
const char16_t kOutlined[] = u"Ap|c1|Wq|c0|.";
const char16_t kAligned[] = u"Right\nkerning AV";

class UIFontFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gltest::PrepareSceneEngine(true);
        std::random_device random;
        // The random number keeps runs at the same time from sharing, and then deleting, one
        // another's folder.
        folder_ = std::filesystem::temp_directory_path() / ("ui_font_frame_" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override
    {
        // The font goes before the frame, because its sheets are textures made while the frame's
        // device exists.
        font_.reset();
        frame_.Release();
        gltest::ClearSceneEngine();
        // With an error code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_;
    std::unique_ptr<CUIFont> font_;
    gltest::CFrameDisplay frame_;
};

PICTURE_CHECK_F(UIFontFrameTest, OutlinedAndAlignedTextMatchesTheReferenceAndTheGoldenPicture)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();

    // One sheet, its four channels filled: one draw a layer.
    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {14, 16}, 32, 126, 96);
    // A second sheet would mean a second texture and so more than one draw for a text, which
    // breaks the mirror's rule of one draw a layer.
    ASSERT_EQ(rendered.sheets.size(), 1u);
    ASSERT_TRUE(ToolWriteRenderedFont(folder_.string(), "dejavu", rendered));
    DspEngine().textures->SetSearchPath(folder_.string(), 2);
    font_ = std::make_unique<CUIFont>((folder_ / "dejavu.jff").string());
    ASSERT_EQ(font_->Faces().size(), 2u);
    ASSERT_NE(font_->GetTexture(0), nullptr);
    ASSERT_GE(font_->GetTexture(0)->GetId(), 0);
    ASSERT_FALSE(font_->GetTexture(0)->IsMissing());

    // The texts' glyphs come from all four channels.
    std::set<uint32_t> masks;
    // The loop walks the raw strings, so the characters of the colour codes count as well; a
    // character for which FindGlyph returns null is passed over.
    for (const auto& [size, text] : {std::pair{int16_t(14), kOutlined}, std::pair{int16_t(16), kAligned}})
        for (const char16_t* c = text; *c != 0; ++c)
            if (const SUIFontGlyph* glyph = font_->FindFaceBySize(size)->FindGlyph(uint16_t(*c)))
                masks.insert(glyph->channelMask);
    EXPECT_EQ(masks.size(), 4u);

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    // The offset is half of what the back end's half-pixel share leaves of 1: a share of 1 gives
    // 0, a share of 0 gives 0.5.
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kBackground, 1.0f);

    CUIDisplay ui(512, 16, 16, 0);
    // The last layer is 2 although the texts use 0 and 1: the mirror repeats a layer's draw when
    // it is asked in the next one, so layer 1 needs a layer after it.
    CMirrorElement mirror(ui, device, reference, 2);
    auto output = CUIFontOutput::CreateForFont(&ui, font_.get());
    // Both passes queue their texts through this one lambda, so the captured draws and the
    // repeated ones come from the same calls.
    auto addTexts = [&] {
        ui.SetLayer(0);
        output->SetSize(14);
        output->effect = CUIFontOutputBase::kEffectOutline;
        output->effectColor = SUIColorRecord(0xFF000000u);
        output->colors[0] = SUIColorRecord(0xFFFFFFFFu);
        output->colors[1] = SUIColorRecord(0xFFFFC040u);
        // The pen stands on the baseline.
        output->OutputText({4, 16}, kOutlined);
        ui.SetLayer(1);
        output->SetSize(16);
        // The output is shared by both texts and keeps its settings; without this reset the second
        // text would be outlined too.
        output->effect = CUIFontOutputBase::kEffectNone;
        output->colors[0] = SUIColorRecord(0xFF80FF80u);
        // The right edge is 128 - 4 = 124, and the top at 28 keeps this text below row 22, where
        // the count at the end divides the picture.
        output->OutputTextInRect(0, kAligned, SUIRect{0, 28, int16_t(kWidth - 4), 62}, 1);
    };

    ASSERT_TRUE(frame_.display->BeginFrame());
    ASSERT_TRUE(frame_.view->Begin(1, true, true));
    frame_.view->Clear(3, kBackground);
    ui.RemoveElement(&mirror);
    addTexts();
    ui.Render(float(kWidth), float(kHeight));
    CapturedImage actual;
    // The capture has to come before the second pass, which draws the same texts over this still
    // open frame.
    ASSERT_TRUE(frame_.Capture(actual));

    ui.AddElement(&mirror);
    // The first pass left two draws in the device's log; without the skip the mirror would find 2
    // where it allows at most 0 + 1.
    mirror.Skip();
    addTexts();
    ui.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen(), 2u) << "one draw a text";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);

    uitest::ExpectReferenceAndGolden(actual, reference, "font_frame", "ui_font");

    // Text was drawn: pixels away from the background in both halves.
    size_t top = 0, bottom = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint32_t p;
            std::memcpy(&p, actual.Pixel(x, y), 4);
            // Two blank pictures would also match each other, so each text must leave pixels of
            // its own: the first has its baseline at 16, the second starts at 28.
            if (p != kBackground)
                ++(y < 22 ? top : bottom);
        }
    EXPECT_GT(top, 50u);
    EXPECT_GT(bottom, 50u);
}

}  // namespace
