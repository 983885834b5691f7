// A group of the template writer's set instantiated under a desktop and
// drawn on the OpenGL back end: a frame, a title text, a text button with
// its background and overlay images and an image view, each in a layer of
// its own; the picture equals the reference renderer's and the golden one.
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
#include "platform/d3d9/backends/gl/testing/GLReference.h"
#include "platform/d3d9/backends/gl/testing/GLTesting.h"
#include "platform/d3d9/core/D3D9Test.h"
#include "tests/platform/d3d9/gl/GLTestDevice.h"
#include "tests/platform/d3d9/gl/scene/GLLitSceneFixture.h"
#include "tests/ui/gl/UIFrameSupport.h"
#include "tools/ToolTextTableWriter.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/ui/ToolFontWriter.h"
#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

namespace {

namespace d3d = platform::d3d9;
using d3d::test::CapturedImage;
using uitest::CMirrorElement;

constexpr uint32_t kWidth = 240, kHeight = 180;
constexpr D3DCOLOR kBackground = 0xFF203040u;

class CElementNames : public CUITemplatesVisitor {
public:
    using CUITemplatesVisitor::CUITemplatesVisitor;
    void OnElementBound(const std::string& name, CUIWindowElement* element) override { elements[name] = element; }
    std::map<std::string, CUIWindowElement*> elements;
};

using uitest::WriteFile;

class UITemplateFrameTest : public uitest::CFrameTest {
protected:
    UITemplateFrameTest() : CFrameTest("ui_template_frame_") {}
};

PICTURE_CHECK_F(UITemplateFrameTest, AnInstantiatedGroupMatchesTheReferenceAndTheGoldenPicture)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();

    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {14}, 32, 126, 64);
    ASSERT_EQ(rendered.sheets.size(), 1u);
    ASSERT_TRUE(ToolWriteRenderedFont(folder_.string(), "dejavu", rendered));
    // The image sheet: a checker on the left half, a light rim on the right
    // (the overlay), a warm gradient below (the button's background).
    uitest::WriteSheet(folder_ / "ui.dds", 64, 64, [](uint32_t x, uint32_t y) -> uint32_t {
        if (y >= 32)
            return 0xFF000000u | (0x40 + x) << 16 | (0x30 + (y - 32)) << 8 | 0x20;
        if (x < 32)
            return ((x / 8 + y / 8) % 2) ? 0xFF7F2010u : 0xFF10207Fu;
        return (x < 34 || y < 2 || x > 61 || y > 29) ? 0xC0707070u : 0x00000000u;
    });
    DspEngine().textures->SetSearchPath(folder_.string(), 2);
    WriteFile(folder_ / "main.ctx", ToolWriteTextTable(2, 1, {{"eng", {{0, u"Templates"}, {1, u"OK"}}}}));

    const SToolUITemplateSet set = ToolUIDemoTemplateSet("dejavu.jff", "ui.dds");
    WriteFile(folder_ / "interface.cui", ToolWriteUITemplates(set));
    CUITemplates templates((folder_ / "interface.cui").string());
    ASSERT_EQ(templates.GetWindowCount(1), 1u);

    desktop_ = std::make_unique<CUIDesktop>(SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)}, 512, 64, 16, 0);
    CUIDesktop& desktop = *desktop_;
    ASSERT_TRUE(desktop.LoadText((folder_ / "main.ctx").string(), "eng", 1));
    CBaseProgress progress;
    ASSERT_TRUE(templates.RegisterResources(progress, desktop, folder_.string() + "/"));
    ASSERT_NE(desktop.FindTexture("ui_main"), nullptr);
    ASSERT_GE(desktop.FindTexture("ui_main")->GetId(), 0);
    CElementNames names(&desktop);
    ASSERT_TRUE(templates.Instantiate(1, names, &desktop, 0));
    ASSERT_EQ(names.elements.size(), 4u);
    CUIWindowElement* frame = names.elements.at("DEMO_Frame");
    CUIWindowElement* title = names.elements.at("DEMO_Title");
    CUIWindowElement* button = names.elements.at("DEMO_Ok");
    CUIWindowElement* picture = names.elements.at("DEMO_Picture");
    EXPECT_EQ(frame->rect.left, 20);
    EXPECT_EQ(button->rect.right, 210);
    EXPECT_EQ(title->text, u"Templates");
    EXPECT_EQ(button->text, u"OK");

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kBackground, 1.0f);
    CUIDisplay& ui = desktop.Display();
    CMirrorElement mirror(ui, device, reference, 10);

    CapturedImage actual;
    ASSERT_NO_FATAL_FAILURE(CaptureDesktop(mirror, kBackground, float(kWidth), float(kHeight), actual));

    // The reference: the quads in one frame, the texts alone in another.
    ui.AddElement(&mirror);
    mirror.Skip();
    title->text.clear();
    button->text.clear();
    desktop.Render(float(kWidth), float(kHeight));
    const size_t quadDraws = mirror.Seen();
    EXPECT_EQ(quadDraws, 4u) << "frame, button background and overlay, picture";
    title->text = u"Templates";
    button->text = u"OK";
    button->fontOutput->images.clear();
    frame->alpha = 0.0f;
    CUIWindow::SetVisible(picture, false);
    desktop.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen() - quadDraws, 2u) << "the title and the caption";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);

    uitest::ExpectReferenceAndGolden(actual, reference, "template_frame", "ui_template");

    // The picture's image is centred at its natural size: the checker's
    // corners lie 16 pixels inside the view.
    uint32_t p;
    std::memcpy(&p, actual.Pixel(30 + 20, 55 + 20), 4);
    EXPECT_NE(p, kBackground);
    std::memcpy(&p, actual.Pixel(30 + 8, 55 + 8), 4);
    EXPECT_EQ(p, kBackground);
}

}  // namespace
