// Windows drawn by the desktop on the OpenGL back end: a frame element, a
// text button in its four looks, an image button with its overlay images and
// a dragged item over a modal window, each draw in a layer of its own; the
// picture equals the reference renderer's and the golden picture. A wrapped
// text view's lines stand its line spacing apart.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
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
#include "tools/ui/ToolFontWriter.h"
#include "ui/UIDesktop.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

namespace {

namespace d3d = platform::d3d9;
using uitest::CMirrorElement;
using d3d::test::CapturedImage;

constexpr uint32_t kWidth = 160, kHeight = 96;
constexpr D3DCOLOR kBackground = 0xFF203040u;

using uitest::MakeTexture;

// The item follows the cursor with the modal window's image: one batch with it.
class CImageItem : public CUIDragDropItem {
public:
    // The quad is 12 pixels square with its top left corner at the item's position, and shows the
    // whole 16 x 16 image scaled down.
    void Draw(CUIDisplay& display) override
    {
        display.AddQuad({position.x, position.y, int16_t(position.x + 12), int16_t(position.y + 12)}, texture,
                        {0, 0, 16, 16}, SUIColorRecord(0xFF808080u), true, 0);
    }
    // Borrowed: the test's textures_ owns it, and CreateItem sets it before the item is handed
    // out.
    CDspTexture* texture = nullptr;
};

// A container that can only be dragged from: it refuses every item offered to it, agrees to each
// drag, and makes a new item with its own texture for it.
class CItemSource : public CUIDragDropContainer {
public:
    bool CanAccept(CUIDragDropItem*) override { return false; }
    bool Drop(CUIDragDropItem*, CUIDragDropContainer*) override { return false; }
    bool CanDrag() override { return true; }
    CUIDragDropItem* CreateItem() override
    {
        auto* item = new CImageItem;
        item->texture = texture;
        return item;
    }
    bool BeginDrag(CUIDragDropItem*) override { return true; }
    void OnDragEnded() override {}
    void OnDropped() override {}
    CDspTexture* texture = nullptr;
};

class UIWindowFrameTest : public uitest::CFrameTest {
protected:
    UIWindowFrameTest() : CFrameTest("ui_window_frame_") {}
};

PICTURE_CHECK_F(UIWindowFrameTest, ElementsDragItemAndModalWindowMatchTheReferenceAndTheGoldenPicture)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    GL_REQUIRE_CONTEXT(frame_.Make(kWidth, kHeight));
    IDirect3DDevice9* device = frame_.Device();

    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {12}, 32, 126, 64);
    // With one sheet each caption is one draw, which the count of four captions below relies on.
    ASSERT_EQ(rendered.sheets.size(), 1u);
    ASSERT_TRUE(ToolWriteRenderedFont(folder_.string(), "dejavu", rendered));
    DspEngine().textures->SetSearchPath(folder_.string(), 2);

    // Backgrounds: four tints side by side; overlays: a light rim; the
    // image: a checker; all below 0x80 where they are opaque.
    textures_.push_back(MakeTexture(32, 8, [](uint32_t x, uint32_t y) {
        // Each tint is a column 8 texels wide, the part the look's images 0 to 3 cut out. At x =
        // 17, y = 3 the tint is 2, so red is 0x50, green 0x38 and blue 0x40, giving 0xFF503840.
        const uint32_t tint = x / 8;
        return 0xFF000000u | (0x30 + 0x10 * tint) << 16 | (0x20 + 8 * y) << 8 | (0x60 - 0x10 * tint);
    }));
    CDspTexture* backgrounds = textures_.back().get();
    textures_.push_back(MakeTexture(16, 16, [](uint32_t x, uint32_t y) {
        // The rim is two texels wide, columns and rows 0, 1, 14 and 15; the middle has zero alpha,
        // so the background image shows through it.
        const bool rim = x < 2 || y < 2 || x > 13 || y > 13;
        return rim ? 0xC0707070u : 0x00000000u;
    }));
    CDspTexture* overlay = textures_.back().get();
    textures_.push_back(MakeTexture(16, 16, [](uint32_t x, uint32_t y) {
        // The cells are 4 texels wide: texel (0, 0) has an even sum and is the blue one, texel (4,
        // 0) an odd sum and is the red one.
        return ((x / 4 + y / 4) % 2) ? 0xFF7F2010u : 0xFF10207Fu;
    }));
    CDspTexture* checker = textures_.back().get();
    for (const auto& t : textures_)
        ASSERT_GE(t->GetId(), 0);

    desktop_ = std::make_unique<CUIDesktop>(SUIRect{0, 0, int16_t(kWidth), int16_t(kHeight)}, 512, 64, 16, 0);
    CUIDesktop& desktop = *desktop_;
    ASSERT_TRUE(desktop.LoadFont("DejaVu", (folder_ / "dejavu.jff").string()));
    ASSERT_NE(desktop.FindFont("dejavu")->GetTexture(0), nullptr);
    CUIFontOutput* look = desktop.AddFontOutput("Buttons", "dejavu");
    look->styleSize = 12;
    look->horizontalAlignment = 2;
    look->SetColor(4, SUIColorRecord(0xFFFFE080u));
    look->SetColor(9, SUIColorRecord(0xFF808080u));
    look->SetColor(10, SUIColorRecord(0xFFA0A0A0u));
    look->SetColor(11, SUIColorRecord(0x80808080u));
    look->SetColor(12, SUIColorRecord(0xFF606060u));
    look->SetColor(13, SUIColorRecord(4, 0xFFFF4020u, 0xFF2040FFu));
    look->borderSize = {2, 3};
    std::map<int32_t, SUIFontImage> images;
    // Image s is column s of the tints, so s = 2 takes texels 16 to 24; each look gets a colour of
    // its own.
    for (int16_t s = 0; s < 4; ++s)
        images[s] = {backgrounds, {int16_t(8 * s), 0, int16_t(8 * s + 8), 8}};
    // Keys 4 to 7 share the one overlay, so the looks differ in their backgrounds and not in their
    // rims.
    for (int32_t s = 4; s < 8; ++s)
        images[s] = {overlay, {0, 0, 16, 16}};
    look->images = images;

    // Layers: the frame 0, text button i 1 + 4i (overlay + 2, text + 3), the
    // image button 17 to 19, the modal window 25 with the dragged item.
    auto* frame = new CUIWindowFrame({4, 4, 156, 92}, look);
    desktop.AddChild(frame);
    // The pressed entry carries the mouse-over flag as well; the entries go to the buttons from
    // left to right.
    const uint32_t looks[4] = {0, WF_MOUSE_OVER, WF_MOUSE_OVER | WF_PRESSED, WF_DISABLED};
    std::vector<CUIWindowTextButton*> buttons;
    for (int i = 0; i < 4; ++i) {
        // The buttons start at 10, 46, 82 and 118, so the last one ends at 150, inside the frame's
        // 156. The pixel checks at the end rely on 10 for the normal and 82 for the pressed
        // button.
        const int16_t x = int16_t(10 + 36 * i);
        auto* button = new CUIWindowTextButton({x, 10, int16_t(x + 32), 30}, look, 1, u"Go");
        // The flags are added with |= so that those the constructor set stay.
        button->flags |= looks[i];
        // A step of four leaves room for the background, the overlay and the caption of one button
        // before the next begins: the last one uses 13, 15 and 16, just below the image button's
        // 17. Two draws in one layer would break the mirror's count.
        button->layer = uint8_t(1 + 4 * i);
        desktop.AddChild(button);
        buttons.push_back(button);
    }
    auto* imageButton = new CUIWindowImageButton({10, 40, 50, 70}, look, 2);
    imageButton->image = checker;
    imageButton->imageRect = {0, 0, 16, 16};
    imageButton->layer = 17;
    desktop.AddChild(imageButton);
    auto* modal = new CUIWindow({80, 40, 150, 86}, WF_MODAL);
    auto* picture = new CUIWindowImageView({90, 46, 140, 80}, look);
    picture->image = checker;
    picture->imageRect = {0, 0, 16, 16};
    modal->AddChild(picture);
    desktop.AddChild(modal);
    CItemSource source;
    source.texture = checker;
    // The cursor lies inside the modal window's picture, which spans 90 to 140 and 46 to 80; an
    // item of 12 pixels drawn from there ends at (132, 72), still over it.
    desktop.Controls().cursorX = 120;
    desktop.Controls().cursorY = 60;
    ASSERT_TRUE(desktop.Controls().BeginDrag(&source));

    d3d::test::ReferenceRenderer reference(kWidth, kHeight);
    reference.SetSampleOffset((1.0f - d3d::kGLHalfPixelShare) / 2.0f);
    reference.Clear(kBackground, 1.0f);
    CUIDisplay& ui = desktop.Display();
    // One past the modal window's layer 25, since the mirror repeats that layer's draw only when
    // asked in layer 26.
    CMirrorElement mirror(ui, device, reference, 26);

    CapturedImage actual;
    // An ASSERT inside the helper only returns from the helper, so this wrapper is what stops the
    // test. The helper leaves the frame open, and the reference passes below draw into it until
    // End and EndFrame.
    ASSERT_NO_FATAL_FAILURE(CaptureDesktop(mirror, kBackground, float(kWidth), float(kHeight), actual));

    // The reference: the quads in one frame, the captions alone in another
    // (the display picks the glyphs' pixel shader for every layer of a frame
    // with glyphs).
    ui.AddElement(&mirror);
    // The captured render's draws are already in the device's log and must not be counted as the
    // mirror's. Drawing all quads before all captions still gives the same picture: the captions
    // are the top layer of their buttons, which end at row 30, or 32 when pressed, while the image
    // button and the modal window start at row 40.
    mirror.Skip();
    for (CUIWindowTextButton* button : buttons)
        button->text.clear();
    desktop.Render(float(kWidth), float(kHeight));
    // Seen keeps adding up over the frames, so the quads' share is kept here and taken off before
    // the captions are counted.
    const size_t quadDraws = mirror.Seen();
    // The sum is 13. The modal window counts once because its picture and the dragged item use the
    // same texture and go out in one batch.
    EXPECT_EQ(quadDraws, 1u + 8u + 3u + 1u) << "frame, two per text button, three image-button layers, modal";
    for (CUIWindowTextButton* button : buttons)
        button->text = u"Go";
    // All the buttons draw from this one look, so clearing its images leaves the text buttons with
    // their captions alone. The frame and the image button have more to draw than that and are
    // hidden instead.
    look->images.clear();
    // A braced list needs a single element type, hence the casts to CUIWindow*; modal already has
    // it.
    for (CUIWindow* window : {static_cast<CUIWindow*>(frame), static_cast<CUIWindow*>(imageButton), modal})
        CUIWindow::SetVisible(window, false);
    // This takes the dragged item out of the caption frame. The source is also a local of this
    // test, while the desktop lives on until TearDown.
    desktop.Controls().dragSource = nullptr;
    desktop.Render(float(kWidth), float(kHeight));
    EXPECT_EQ(mirror.Seen() - quadDraws, 4u) << "one caption a look";
    frame_.view->End(nullptr, true);
    frame_.display->EndFrame();
    EXPECT_TRUE(d3d::test::ValidationErrors(device).empty());
    EXPECT_EQ(reference.Skipped(), 0u);

    uitest::ExpectReferenceAndGolden(actual, reference, "window_frame", "ui_window");

    // The pressed look is shifted by (2, 2): its first column and row show
    // what lies beneath, the normal look's do not.
    uint32_t p;
    // Column 82 is the pressed button's left edge before the shift, and its picture starts at 82 +
    // 2 = 84. Since p is used again for the next pixel, the first value is put aside for the
    // comparison.
    std::memcpy(&p, actual.Pixel(82, 20), 4);
    const uint32_t beneathPressed = p;
    std::memcpy(&p, actual.Pixel(84, 20), 4);
    EXPECT_NE(p, beneathPressed);
    std::memcpy(&p, actual.Pixel(10, 20), 4);
    EXPECT_NE(p, kBackground);
}

// A plain TEST_F, as it compares frames of the same back end with each other and uses neither the
// reference renderer nor a golden picture.
TEST_F(UIWindowFrameTest, AWrappedTextViewDrawsItsLinesItsLineSpacingApart)
{
    if (ToolDejaVuSansPath().empty())
        GTEST_SKIP() << "DejaVu Sans is not installed";
    constexpr uint32_t kTextWidth = 80, kTextHeight = 64;
    GL_REQUIRE_CONTEXT(frame_.Make(kTextWidth, kTextHeight));

    const SToolRenderedFont rendered = ToolRenderDejaVuFont("dejavu", {16}, 32, 126, 96);
    ASSERT_EQ(rendered.sheets.size(), 1u);
    ASSERT_TRUE(ToolWriteRenderedFont(folder_.string(), "dejavu", rendered));
    DspEngine().textures->SetSearchPath(folder_.string(), 2);

    desktop_ = std::make_unique<CUIDesktop>(SUIRect{0, 0, int16_t(kTextWidth), int16_t(kTextHeight)}, 512, 16, 16, 0);
    CUIDesktop& desktop = *desktop_;
    ASSERT_TRUE(desktop.LoadFont("DejaVu", (folder_ / "dejavu.jff").string()));
    CUIFontOutput* look = desktop.AddFontOutput("Text", "dejavu");
    look->styleSize = 16;
    // With both alignments 0 the text starts at the view's top left corner, so the reference lines
    // can be placed by hand from x = 4.
    look->horizontalAlignment = 0;
    look->verticalAlignment = 0;
    const SUIColorRecord ink(0xFFF0D060u);
    look->SetColor(1, ink);
    const SUIFontFace* face = desktop.FindFont("dejavu")->FindFaceBySize(16);
    ASSERT_NE(face, nullptr);
    const int16_t faceHeight = face->lineHeight;
    // The line height must differ from the font size 16, or a view that stepped by the size would
    // pass as well.
    ASSERT_GT(faceHeight, 16);
    ASSERT_NE(faceHeight, 21) << "the two pitches must differ";

    auto* view = new CUIWindowTextView({4, 4, 64, 60}, look, u"Hello world");
    view->style = CUIWindowElement::kStyleWrap;
    desktop.AddChild(view);
    look->SetSize(16);
    std::u16string wrapped;
    // The width is the view's own, 64 - 4 = 60. The break keeps the space after "Hello", which is
    // why the reference's first line has it too.
    look->WrapText(60, view->text, wrapped);
    ASSERT_EQ(wrapped, u"Hello \nworld") << "two lines in the view";

    // It ends the frame it begins, so it can run three times for each case. Its ASSERTs only leave
    // the lambda, so callers wrap it, or lines, in ASSERT_NO_FATAL_FAILURE.
    auto capture = [&](auto draw, CapturedImage& image) {
        ASSERT_TRUE(frame_.display->BeginFrame());
        ASSERT_TRUE(frame_.view->Begin(1, true, true));
        frame_.view->Clear(3, kBackground);
        draw();
        ASSERT_TRUE(frame_.Capture(image));
        frame_.view->End(nullptr, true);
        frame_.display->EndFrame();
    };
    // The reference: each line placed on its own, the first half the face's
    // size below the top.
    auto lines = [&](int16_t pitch, CapturedImage& image) {
        capture(
            [&] {
                // The view takes its ink from the look's colour 1, while OutputText is called here
                // without a view, so the same ink is put straight into colors[0].
                look->colors[0] = ink;
                // The view's top is 4 and half of size 16 is 8, hence 12; at a pitch of 21 the
                // second line stands at 33.
                look->OutputText({4, 12}, u"Hello ");
                look->OutputText({4, int16_t(12 + pitch)}, u"world");
                // Rendering the display rather than the desktop draws just the two lines queued
                // here and leaves the view out.
                desktop.Display().Render(float(kTextWidth), float(kTextHeight));
            },
            image);
    };

    // A spacing of 21 is used as it is, while 0 stands for the face's own line height.
    const struct {
        int16_t spacing, pitch;
    } cases[] = {{21, 21}, {0, faceHeight}};
    for (const auto& c : cases) {
        view->lineSpacing = c.spacing;
        CapturedImage actual, expected, other;
        ASSERT_NO_FATAL_FAILURE(capture([&] { desktop.Render(float(kTextWidth), float(kTextHeight)); }, actual));
        ASSERT_NO_FATAL_FAILURE(lines(c.pitch, expected));
        const std::string label = "ui_line_spacing_" + std::to_string(c.spacing);
        // Both pictures come from the same back end, so no difference at all is allowed.
        const auto comparison = d3d::test::CompareImages(actual, expected, 0, 0.0, ::testing::TempDir(), label);
        EXPECT_TRUE(comparison.passed) << "spacing " << c.spacing << ": " << comparison.message;
        // The check sees a line at the other pitch.
        ASSERT_NO_FATAL_FAILURE(lines(c.spacing == 0 ? 21 : faceHeight, other));
        // This comparison has to fail: it shows that a wrong pitch changes the picture, so the
        // match above means something. The other label keeps its pictures apart from the first
        // comparison's.
        EXPECT_FALSE(d3d::test::CompareImages(actual, other, 0, 0.0, ::testing::TempDir(), label + "_other").passed)
            << "spacing " << c.spacing;
    }
}

}  // namespace
