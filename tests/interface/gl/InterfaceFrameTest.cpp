// The shared buttons and the tool-tip view drawn on the OpenGL back end over
// an overlay at half alpha: a bar with its marker, a division strip with a
// hovered and a selected segment, a portrait flashing at 0.5, a button, and
// the tool-tip over that button; the picture equals the reference
// renderer's and the golden one.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/OverlayWindow.h"
#include "interface/SharedButtons.h"
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/ui/ToolFontWriter.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

namespace {

namespace d3d = platform::d3d9;
using namespace Client::Interface;
using d3d::test::CapturedImage;
using uitest::CMirrorElement;

constexpr uint32_t kWidth = 240, kHeight = 180;
constexpr D3DCOLOR kBackground = 0xFF203040u;

class COpenOverlay : public COverlayWindow {
public:
    using COverlayWindow::COverlayWindow;
    void UpdateOverlay(float) override {}
};

using uitest::WriteFile;

// The image sheet, 128 x 128: a checker (the overlay's background), a bar
// gradient, a frame rim, a face-like blob, the flash and marked overlays
// and a warm button patch.
uint32_t SheetTexel(uint32_t x, uint32_t y)
{
    if (y < 64 && x < 64)
        return ((x / 8 + y / 8) % 2) ? 0xFF7F2010u : 0xFF10207Fu;
    if (y < 40 && x >= 64 && x < 72)
        return 0xFF000000u | (0x40 + 4 * y) << 16 | (0xC0 - 2 * y) << 8 | 0x30;
    if (y < 32 && x >= 96)
        return (x < 99 || y < 3 || x > 124 || y > 28) ? 0xFFD0C080u : 0x00000000u;
    if (y >= 64 && y < 96 && x >= 64 && x < 96) {
        const int dx = int(x) - 80, dy = int(y) - 80;
        return dx * dx + dy * dy < 150 ? 0xFFE0A070u : 0xFF304050u;
    }
    if (y >= 64 && y < 96 && x < 32)
        return (x < 4 || y < 68 || x > 27 || y > 91) ? 0xFFFFFFFFu : 0x40FFFFFFu;
    if (y >= 64 && y < 96 && x >= 32 && x < 64)
        return 0xC0404040u;
    if (y >= 96)
        return 0xFF000000u | (0x60 + x) << 16 | (0x40 + (y - 96)) << 8 | 0x20;
    return 0x00000000u;
}

SToolUIFontOutput Output(int32_t id, const std::string& name, std::vector<std::pair<int32_t, int32_t>> images,
                         std::vector<SToolUIColorSlot> colors = {})
{
    SToolUIFontOutput output;
    output.id = id;
    output.name = name;
    output.fontId = 1;
    output.images = std::move(images);
    output.colors = std::move(colors);
    return output;
}

class InterfaceFrameTest : public uitest::CFrameTest {
protected:
    InterfaceFrameTest() : CFrameTest("interface_frame_") {}
};

PICTURE_CHECK_F(InterfaceFrameTest, SharedButtonsAndTheToolTipOverAHalfFadedOverlay)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();

    // The game desktop's folder: the font under its own name and the four
    // the desktop loads, the sheet and the set under "interface/".
    const std::filesystem::path data = folder_ / "interface";
    std::filesystem::create_directories(data);
    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {14}, 32, 126, 64);
    ASSERT_EQ(rendered.sheets.size(), 1u);
    ASSERT_TRUE(ToolWriteRenderedFont(data.string(), "dejavu", rendered));
    for (const char* name : {"universe", "fixed", "courier", "verdana_bold"})
        std::filesystem::copy_file(data / "dejavu.jff", data / (std::string(name) + ".jff"));
    uitest::WriteSheet(data / "ui.dds", 128, 128, SheetTexel);
    DspEngine().textures->SetSearchPath(data.string(), 2);

    SToolUITemplateSet set;
    set.fonts = {{1, "dejavu", "dejavu.jff"}};
    set.textures = {{1, "ui_sheet", "ui.dds"}};
    set.images = {{1, 1, 0, 0, 64, 64},    {2, 1, 64, 0, 72, 40},   {3, 1, 96, 0, 128, 32},
                  {4, 1, 0, 96, 64, 128},  {5, 1, 64, 64, 96, 96},  {79, 1, 0, 64, 32, 96},
                  {80, 1, 32, 64, 64, 96}};
    set.fontOutputs = {
        Output(1, "Background_Overlapping_Inactive", {{0, 1}}),
        Output(2, "TextToolTip", {}, {{8, 0xE0182028u, 0xE0182028u, 0}, {9, 0xFFC8B070u, 0xFFC8B070u, 0}}),
        Output(3, "Buttons", {{0, 4}},
               {{8, 0xFF303030u, 0xFF303030u, 0},
                {9, 0xFF40C040u, 0xFF40C040u, 0},
                {10, 0xFFE0E040u, 0xFFE0E040u, 0}}),
        Output(4, "Bars", {{4, 2}}, {{9, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}}),
        Output(5, "Portrait", {{0, 3}}, {{9, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}}),
    };
    WriteFile(data / "interface.cui", ToolWriteUITemplates(set));

    Game::Kv::CSystem game;
    auto made = std::make_unique<CDesktop>(&game, nullptr, folder_.string() + "/",
                                           SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)});
    CDesktop& desktop = *made;
    desktop_ = std::move(made);
    CBaseProgress progress;
    desktop.BuildWindows(progress);
    const CUITemplates& templates = *desktop.GetTemplates();
    ASSERT_NE(templates.FindImage(79), nullptr);
    ASSERT_GE(templates.FindImage(79)->texture->GetId(), 0);

    // The tool-tip is the desktop's, above everything; the rest lies on
    // the overlay, above its background.
    auto* overlay = new COpenOverlay(&desktop, SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)}, &game);
    auto* toolTip = new CToolTipView(desktop.GetFontOutput("TextToolTip"), {40, 40, 200, 60});
    toolTip->layer = 115;
    desktop.AddChild(toolTip);
    desktop.AddChild(overlay);

    auto* button = new CUIWindowImageButton({20, 20, 100, 50}, desktop.GetFontOutput("Buttons"), 1);
    button->style = CUIWindowElement::kStyleNoOverlay;
    button->layer = 62;
    auto* bar = new CBarButton(desktop.GetFontOutput("Bars"), &desktop, {130, 20, 150, 80}, 2);
    bar->layer = 64;
    bar->style = CUIWindowElement::kStyleNoOverlay;  // image 4 is the gauge's
    bar->limit = 100;
    bar->SetValues(50, 80, 30);
    auto* strip = new CDynamicDivisionButton(desktop.GetFontOutput("Buttons"), {20, 120, 120, 140}, 3, false);
    strip->layer = 68;
    strip->SetDivisionCount(4);
    strip->hovered = 1;
    strip->selected = 3;
    auto* portrait =
        new CPortraitImageButton(desktop.GetFontOutput("Portrait"), &desktop, {170, 100, 218, 148}, 4);
    portrait->layer = 70;
    portrait->image = templates.FindImage(5)->texture;
    portrait->imageRect = templates.FindImage(5)->rect;
    portrait->style = CUIWindowElement::kStyleStretchImage;
    portrait->flash = 0.5f;
    for (CUIWindow* child : std::vector<CUIWindow*>{button, bar, strip, portrait})
        overlay->AddChild(child);
    overlay->Open();
    overlay->SetAlpha(0.5f, true);
    toolTip->SetText(u"Tool-tip text");
    const SUIRect tipRect = toolTip->rect;
    EXPECT_GT(tipRect.right, 100) << "over the button";

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kBackground, 1.0f);
    CUIDisplay& ui = desktop.Display();
    CMirrorElement mirror(ui, device, reference, 120);

    CapturedImage actual;
    ASSERT_NO_FATAL_FAILURE(CaptureDesktop(mirror, kBackground, float(kWidth), float(kHeight), actual));

    // The reference in the frame's order: the quads up to the tool-tip's
    // background, then its text alone (its quads left out by an empty
    // rectangle, its pen kept), then its border, which lies over the text.
    ui.AddElement(&mirror);
    mirror.Skip();
    const std::u16string text = toolTip->text;
    toolTip->text.clear();
    mirror.Layers(0, toolTip->layer);
    desktop.Render(float(kWidth), float(kHeight));
    const size_t quadDraws = mirror.Seen();
    EXPECT_EQ(quadDraws, 9u) << "background, button, two bar layers, strip, three portrait layers, tool-tip's background";
    toolTip->text = text;
    toolTip->rect = {tipRect.left, tipRect.top, int16_t(tipRect.left - 20), int16_t(tipRect.top - 10)};
    CUIWindow::SetVisible(overlay, false);
    mirror.Layers(0, 255);
    desktop.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen() - quadDraws, 1u) << "the tool-tip's text";
    toolTip->text.clear();
    toolTip->rect = tipRect;
    mirror.Layers(uint8_t(toolTip->layer + 1), uint8_t(toolTip->layer + 1));
    desktop.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen() - quadDraws, 2u) << "the tool-tip's border";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);

    uitest::ExpectReferenceAndGolden(actual, reference, "interface_frame", "interface_frame");

    // The marker line is black at half alpha over the bar.
    uint32_t p;
    std::memcpy(&p, actual.Pixel(140, 80 - 40 * 30 / 100), 4);
    EXPECT_NE(p, kBackground);
}

}  // namespace
