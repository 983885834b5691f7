// The shared buttons and the tool-tip view: the bar's tool-tip and gauge,
// the portrait's looks and timed overlays, the division strip's hovered and
// selected segments, and the tool-tip view's sizing, delayed fade and frame.
#include "display/DspTexture.h"
#include "interface/SharedButtons.h"
#include "tests/interface/InterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Client::Interface;
using namespace itest;
using uitest::SQuadVertex;

namespace {

// Draws the shared buttons and the tool-tip view on a test desktop and compares the recorded
// quads, colours and layers with values worked out by hand. Widgets that need the pointer or
// passing time are attached to the desktop and driven by Frame; the others are locals whose
// methods are called directly. Tests that draw several times call NewFrame before each drawing, so
// that the quads of one case don't mix with those of the next.
class SharedButtonsTest : public InterfaceTest {
protected:
    // Returns the pointer with its own type, so a test can create, attach and keep a window in one
    // expression. The tests don't delete what they attach.
    template <typename T>
    T* Attach(T* window)
    {
        desktop->AddChild(window);
        return window;
    }
    // The batches drawn since the frame began, with their layers.
    std::vector<uint8_t> Layers() const
    {
        std::vector<uint8_t> layers;
        // One entry for each batch, not for each quad: the gauge's three quads give just two
        // layers.
        for (const SUIQuadBatch& batch : desktop->Display().QuadBatches())
            layers.push_back(batch.layer);
        return layers;
    }
    // Starts the display's frame without running the desktop's, so no time passes for the widgets.
    void NewFrame() { desktop->Display().BeginFrame(); }
};

// A quad takes four vertices, the first at its left top and the last at its right bottom; quad 2
// is therefore read from vertices 8 and 11. The colour is checked on the first vertex only. The
// ASSERT leaves just this helper, and the calling test goes on.
void ExpectQuad(const std::vector<SQuadVertex>& v, size_t quad, SUIRect r, uint32_t colour, const std::string& what)
{
    ASSERT_GE(v.size(), 4 * quad + 4) << what;
    const SQuadVertex& first = v[4 * quad];
    const SQuadVertex& last = v[4 * quad + 3];
    EXPECT_EQ(first.x, r.left) << what;
    EXPECT_EQ(first.y, r.top) << what;
    EXPECT_EQ(last.x, r.right) << what;
    EXPECT_EQ(last.y, r.bottom) << what;
    EXPECT_EQ(first.colour, colour) << what;
}

// Cuts each unit to a char, which is enough for the plain ASCII texts compared here.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

}  // namespace

// --- bar ---------------------------------------------------------------------------

TEST_F(SharedButtonsTest, TheBarStatesItsValuesInItsToolTip)
{
    CBarButton bar(Output("Buttons"), desktop.get(), {10, 10, 50, 110}, 5);
    EXPECT_EQ(bar.value, 0);
    EXPECT_EQ(bar.maximum, 1);
    EXPECT_EQ(bar.secondary, 1);
    EXPECT_EQ(bar.limit, 1);
    bar.toolTip = u"label";
    // The limit has to be raised before the values are set, because they are cut to it and it
    // starts at 1.
    bar.limit = 100;
    bar.SetValues(50, 80, 30);
    // 50 of 80 is 62.5 percent, and the fraction is dropped.
    EXPECT_EQ(Narrow(bar.toolTip), "label 62% (50/80)");
    // The text found in the tool-tip is kept as the label, so later calls put new figures behind
    // it instead of adding to the old ones.
    EXPECT_EQ(Narrow(bar.label), "label");
    // 150 and 120 are both cut to the limit of 100, and -4 is raised to 0.
    bar.SetValues(150, 120, -4);
    EXPECT_EQ(bar.value, 100);
    EXPECT_EQ(bar.maximum, 100);
    EXPECT_EQ(bar.secondary, 0);
    EXPECT_EQ(Narrow(bar.toolTip), "label 100% (100/100)") << "the label stays the prefix";
    // There is no percentage of a maximum of 0, so the old text stays while the value itself still
    // changes.
    bar.SetValues(20, 0, 0);
    EXPECT_EQ(Narrow(bar.toolTip), "label 100% (100/100)") << "maximum 0 leaves the tool-tip";
    EXPECT_EQ(bar.value, 20);

    const std::u16string longLabel(700, u'x');
    CBarButton wide(Output("Buttons"), desktop.get(), {10, 10, 50, 110}, 5);
    wide.toolTip = longLabel;
    wide.limit = 10;
    // The label alone has 700 units, so the label with its figures has to be cut.
    wide.SetValues(1, 2, 2);
    EXPECT_EQ(wide.toolTip.size(), CBarButton::kToolTipUnits - 1) << "cut to its buffer";
}

// Set every frame, the bar formats its text again only when what the text
// states changed; each change below, made after the same values were set
// again, shows at once.
TEST_F(SharedButtonsTest, TheBarsTextFollowsEveryChangeOfWhatItStates)
{
    CBarButton bar(Output("Buttons"), desktop.get(), {10, 10, 50, 110}, 5);
    bar.toolTip = u"label";
    bar.limit = 100;
    bar.SetValues(50, 80, 30);
    ASSERT_EQ(Narrow(bar.toolTip), "label 62% (50/80)");
    // The rows run in order on one bar, and each starts from what the last one left. A text
    // written over has to be restored even when the figures are the same as before, so comparing
    // the figures alone would not be enough to skip the formatting. In the last row 45 of 45 are
    // the figures last formatted, yet the "x" has to go.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* expected;
    } cases[] = {
        {"the same values", [&] { bar.SetValues(50, 80, 30); }, "label 62% (50/80)"},
        {"another secondary", [&] { bar.SetValues(50, 80, 70); }, "label 62% (50/80)"},
        {"another value", [&] { bar.SetValues(40, 80, 70); }, "label 50% (40/80)"},
        {"another maximum", [&] { bar.SetValues(40, 50, 70); }, "label 80% (40/50)"},
        {"another label", [&] { bar.label = u"other"; bar.SetValues(40, 50, 70); }, "other 80% (40/50)"},
        {"written over", [&] { bar.toolTip = u"x"; bar.SetValues(40, 50, 70); }, "other 80% (40/50)"},
        {"a lower limit", [&] { bar.limit = 45; bar.SetValues(50, 50, 70); }, "other 100% (45/45)"},
        {"maximum 0 after a text written over", [&] { bar.toolTip = u"x"; bar.SetValues(40, 0, 0); }, "x"},
        {"back to the values before", [&] { bar.SetValues(45, 45, 0); }, "other 100% (45/45)"},
    };
    for (const auto& c : cases) {
        c.change();
        EXPECT_EQ(Narrow(bar.toolTip), c.expected) << c.what;
    }
}

TEST_F(SharedButtonsTest, TheGaugeDrawsTheMaximumDimmedTheValueAndTheMarker)
{
    // Image 4 of "Buttons" is 8 x 40; the bar stands centred on the bottom.
    const SUIColorRecord colour(0xFF80C040u);
    // The image is centred at x 30, so it spans 26 to 34, and heights are shares of the limit: 80
    // of 100 gives 32 of 40 pixels, top 78, and 50 gives 20, top 90. The marker at 30 lies 12
    // above the bottom at 98, is 2 high and reaches one pixel past each side. The maximum's bar
    // has each colour channel halved and its alpha kept. With the drawing offset the bars move
    // both ways, but the marker only sideways.
    const struct {
        const char* what;
        int32_t value, maximum, secondary;
        SUIPoint shift;
        bool texture;
        std::vector<SUIRect> quads;
        std::vector<uint32_t> colours;
    } cases[] = {
        {"value 50 of 80, marker at 30", 50, 80, 30, {0, 0}, true,
         {{26, 78, 34, 110}, {26, 90, 34, 110}, {25, 98, 35, 100}}, {0xFF406020u, 0xFF80C040u, 0xFF000000u}},
        {"above the limit: full bars, no marker", 150, 100, 100, {0, 0}, true,
         {{26, 70, 34, 110}, {26, 70, 34, 110}}, {0xFF406020u, 0xFF80C040u}},
        {"moved by the drawing offset", 50, 80, 30, {2, 3}, true,
         {{28, 81, 36, 113}, {28, 93, 36, 113}, {27, 98, 37, 100}}, {0xFF406020u, 0xFF80C040u, 0xFF000000u}},
        {"no texture", 50, 80, 30, {0, 0}, false, {}, {}},
    };
    for (const auto& c : cases) {
        NewFrame();
        CBarButton bar(Output("Buttons"), desktop.get(), {10, 10, 50, 110}, 5);
        bar.layer = 4;
        // Set before the values, which would otherwise be cut to the starting limit of 1.
        bar.limit = 100;
        bar.SetValues(c.value, c.maximum, c.secondary);
        if (!c.texture)
            bar.image = nullptr;
        bar.DrawImage(desktop->Display(), colour, {7, 7}, c.shift);
        const std::vector<SQuadVertex> v = Drawn();
        // An ASSERT, because the loop below indexes into the quads by the expected count.
        ASSERT_EQ(v.size(), 4 * c.quads.size()) << c.what;
        for (size_t q = 0; q < c.quads.size(); ++q)
            ExpectQuad(v, q, c.quads[q], c.colours[q], c.what);
        if (!c.quads.empty()) {
            // The first bar is only 32 pixels high, yet its texture runs down to 40: a shorter bar
            // squeezes the image and does not crop it.
            EXPECT_EQ(v[0].u, 64) << "the whole image, stretched";
            EXPECT_EQ(v[3].v, 40);
        }
        const std::vector<uint8_t> layers = Layers();
        // The bar's own layer is 4, and its gauge is drawn on the two layers above.
        if (c.quads.size() == 3) {
            EXPECT_EQ(layers, (std::vector<uint8_t>{5, 6})) << c.what;
        }
    }
}

TEST_F(SharedButtonsTest, TheBarDrawsItsGaugeBetweenTheButtonsImages)
{
    CBarButton bar(Output("Buttons"), desktop.get(), {10, 10, 50, 110}, 5);
    bar.limit = 10;
    bar.SetValues(5, 10, 10);
    bar.Draw(desktop->Display());
    const std::vector<SQuadVertex> v = Drawn();
    ASSERT_EQ(v.size(), 16u) << "background, two bars, overlay";
    // Vertex 4 starts the second quad, after the background. The maximum of 10 out of 10 fills all
    // 40 pixels up to 70, and the value of 5 fills 20, up to 90.
    EXPECT_EQ(v[4].y, 70);
    EXPECT_EQ(v[8].y, 90);
}

// --- portrait ----------------------------------------------------------------------

TEST_F(SharedButtonsTest, ThePortraitFrameTakesTheLookOffsetAndMarginOfItsState)
{
    CUIFontOutput* output = Output("Buttons");
    output->hoverShift = {0, 0};
    // Growth widens the frame on each side and the shift then moves it. Hovering gives 100 - 3 =
    // 97 on the left and 140 + 3 = 143 on the right.
    output->hoverGrowth = {3, 3};
    output->pressShift = {2, 1};
    output->pressGrowth = {1, 1};
    const uint32_t normal = 0xFF30A030u, hovered = 0xFFE0E040u, disabled = 0xFF606060u, pressed = 0xFFA04040u;
    // Disabled comes before pressed, and pressed before hovered. A pressed frame uses only the
    // press values: left 100 + 2 - 1 = 101, right 140 + 2 + 1 = 143, with no hover growth added.
    // The portrait lies 2 pixels inside the frame in each state and changes colour only when
    // disabled.
    const struct {
        uint32_t flags;
        SUIRect frame;
        uint32_t frameColour;
        SUIRect portrait;
        uint32_t portraitColour;
    } cases[] = {
        {0, {100, 100, 140, 150}, normal, {102, 102, 138, 148}, normal},
        {WF_MOUSE_OVER, {97, 97, 143, 153}, hovered, {99, 99, 141, 151}, normal},
        {WF_MOUSE_OVER | WF_PRESSED, {101, 100, 143, 152}, pressed, {103, 102, 141, 150}, normal},
        {WF_MOUSE_OVER | WF_PRESSED | WF_DISABLED, {100, 100, 140, 150}, disabled, {102, 102, 138, 148}, disabled},
    };
    for (const auto& c : cases) {
        NewFrame();
        CPortraitImageButton portrait(output, desktop.get(), {100, 100, 140, 150}, 400);
        EXPECT_TRUE(portrait.HasFlag(WF_SECONDARY_ENABLED));
        portrait.image = templates->FindImage(1)->texture;
        portrait.imageRect = {0, 0, 20, 20};
        portrait.style = CUIWindowElement::kStyleStretchImage;
        // Added to the existing flags, so that those set by the constructor stay.
        portrait.flags |= c.flags;
        portrait.Draw(desktop->Display());
        const std::vector<SQuadVertex> v = Drawn();
        // Two quads, frame and portrait; no overlay is drawn while flash and marked are at their
        // starting values.
        ASSERT_EQ(v.size(), 8u) << c.flags;
        ExpectQuad(v, 0, c.frame, c.frameColour, "frame " + std::to_string(c.flags));
        ExpectQuad(v, 1, c.portrait, c.portraitColour, "portrait " + std::to_string(c.flags));
    }
}

TEST_F(SharedButtonsTest, TheFlashFadesInHalfASecondAndTheMarkedOverlayHidesIt)
{
    CPortraitImageButton* portrait =
        Attach(new CPortraitImageButton(Output("Buttons"), desktop.get(), {100, 100, 140, 150}, 400));
    const SUITemplateImage* flashImage = templates->FindImage(79);
    const SUITemplateImage* markedImage = templates->FindImage(80);
    ASSERT_NE(flashImage, nullptr);
    ASSERT_NE(markedImage, nullptr);
    // The overlay is the last quad of the frame when there is one.
    auto overlay = [&](int16_t& u, uint32_t& colour) {
        NewFrame();
        portrait->Draw(desktop->Display());
        const std::vector<SQuadVertex> v = Drawn();
        // An overlay is told from the other quads by its place in the texture, where its last v
        // lies beyond 64. If the last quad does not fit that, no overlay was drawn.
        if (v.size() < 4 || v[v.size() - 4].u < 0 || v[v.size() - 1].v <= 64)
            return false;
        u = v[v.size() - 4].u;
        colour = v[v.size() - 4].colour;
        return true;
    };
    int16_t u = 0;
    uint32_t colour = 0;
    portrait->flash = 1.0f;
    ASSERT_TRUE(overlay(u, colour));
    EXPECT_EQ(u, flashImage->rect.left);
    EXPECT_EQ(colour, 0xFF808080u);
    EXPECT_EQ(Layers().back(), 2);
    // Four frames of 0.0625 s are 0.25 s, and the flash falls by 2 per second, from 1 to 0.5. Half
    // of 255 is 127.5, which is cut to the alpha 0x7F.
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.0625f);
    EXPECT_FLOAT_EQ(portrait->flash, 0.5f);
    ASSERT_TRUE(overlay(u, colour));
    EXPECT_EQ(colour, 0x7F808080u);
    for (int frame = 0; frame < 4; ++frame)
        Frame(0.0625f);
    // An exact comparison works here because 0.0625 is a power of two and the steps add up without
    // rounding.
    EXPECT_EQ(portrait->flash, 0.0f);
    EXPECT_FALSE(overlay(u, colour)) << "gone after 0.5 s";
    Frame(0.0625f);
    // The flash is not held at 0, so code that reads it has to treat values below 0 as no flash.
    EXPECT_LT(portrait->flash, 0.0f) << "it falls on";

    portrait->flash = 1.0f;
    // Both are set now, and the marked overlay has to win. Its alpha stays full at 0.5, unlike
    // that of the flash, and it lies one layer lower.
    portrait->marked = 0.5f;
    ASSERT_TRUE(overlay(u, colour));
    EXPECT_EQ(u, markedImage->rect.left) << "only the marked overlay";
    EXPECT_EQ(colour, 0xFF808080u);
    EXPECT_EQ(Layers().back(), 1);
    NewFrame();
    portrait->Draw(desktop->Display());
    EXPECT_EQ(Drawn().size(), 8u) << "frame and marked overlay; the portrait has no image";
}

// --- division strip ----------------------------------------------------------------

TEST_F(SharedButtonsTest, ASingleDivisionDrawsNothingAndItsClickStillSelects)
{
    CDynamicDivisionButton* strip =
        Attach(new CDynamicDivisionButton(Output("Buttons"), {100, 100, 200, 120}, 31, false));
    EXPECT_EQ(strip->divisions, 1);
    EXPECT_EQ(strip->selected, -1);
    EXPECT_EQ(strip->hovered, -1);
    CRecordingHandler handler;
    strip->SetCommandHandler(&handler);
    strip->parameter = 6;
    input->Pointer(190, 110, false);
    Frame();
    // With one division the whole strip is segment 0, even near its right end.
    EXPECT_EQ(strip->hovered, 0);
    // The press and the release come in separate frames, and together they have to send exactly
    // one command.
    input->Pointer(190, 110, true);
    Frame();
    input->Pointer(190, 110, false);
    Frame();
    EXPECT_EQ(strip->selected, 0);
    ASSERT_EQ(handler.commands.size(), 1u);
    // 31 is the command given to the constructor and 6 the parameter set above.
    EXPECT_EQ(handler.commands[0], (uitest::SCommand{0, 31, 6}));
    strip->Draw(desktop->Display());
    EXPECT_TRUE(Drawn().empty());
    // The handler is a local and is gone before the desktop that holds the strip, so it has to be
    // taken off here.
    strip->SetCommandHandler(nullptr);
}

TEST_F(SharedButtonsTest, TheHoveredSegmentFollowsThePointerAlongEitherAxis)
{
    CDynamicDivisionButton* across =
        Attach(new CDynamicDivisionButton(Output("Buttons"), {100, 100, 200, 120}, 31, false));
    CDynamicDivisionButton* down = Attach(new CDynamicDivisionButton(Output("Buttons"), {300, 100, 320, 180}, 32, true));
    across->SetDivisionCount(5);
    down->SetDivisionCount(4);
    // Segments are 20 pixels long on both strips: 100 / 5 across and 80 / 4 down. At x 165 the
    // pointer is 65 in, which is segment 3; at y 159 it is 59 in, segment 2. The strip that the
    // pointer is not over has to go back to -1, and at 250,110 it is over neither.
    const struct {
        int32_t x, y;
        int32_t across, down;
    } cases[] = {{100, 110, 0, -1}, {165, 119, 3, -1}, {199, 100, 4, -1}, {310, 100, -1, 0},
                 {305, 159, -1, 2}, {319, 179, -1, 3}, {250, 110, -1, -1}};
    for (const auto& c : cases) {
        input->Pointer(c.x, c.y, false);
        Frame();
        EXPECT_EQ(across->hovered, c.across) << c.x << "," << c.y;
        EXPECT_EQ(down->hovered, c.down) << c.x << "," << c.y;
    }
    // A click outside any segment selects nothing.
    CRecordingHandler handler;
    across->SetCommandHandler(&handler);
    across->hovered = -1;
    // Trigger selects whatever hovered holds, so with -1 it has to send no command and leave the
    // selection alone.
    across->Trigger(0);
    EXPECT_EQ(across->selected, -1);
    EXPECT_TRUE(handler.commands.empty());
    across->SetCommandHandler(nullptr);
}

TEST_F(SharedButtonsTest, FewerDivisionsDropASelectionAndAHoverBeyondThem)
{
    CDynamicDivisionButton strip(Output("Buttons"), {100, 100, 200, 120}, 31, false);
    strip.SetDivisionCount(5);
    strip.selected = 4;
    strip.hovered = 4;
    strip.SetDivisionCount(3);
    // A selection beyond the new count goes to the first segment, not to the last one left, while
    // a hover beyond it is cleared.
    EXPECT_EQ(strip.selected, 0);
    EXPECT_EQ(strip.hovered, -1);
    strip.selected = 2;
    strip.hovered = 1;
    // Setting the same count again has to leave a selection and a hover within it alone.
    strip.SetDivisionCount(3);
    EXPECT_EQ(strip.selected, 2);
    EXPECT_EQ(strip.hovered, 1);
}

TEST_F(SharedButtonsTest, AZeroWidthStripHitInGamepadModeHoversNoSegment)
{
    CDynamicDivisionButton* strip =
        Attach(new CDynamicDivisionButton(Output("Buttons"), {100, 100, 100, 120}, 31, false));
    strip->SetDivisionCount(4);
    // The navigation cell lets the strip be hit although its rectangle has no width.
    strip->navigationCell = {0, 0};
    desktop->Controls().mode = 1;
    Frame();
    EXPECT_TRUE(strip->HasFlag(WF_HOVER_WITHIN)) << "hit by its cell";
    // Four segments of a strip 0 pixels wide have no length to divide a position by, so no segment
    // can be worked out.
    EXPECT_EQ(strip->hovered, -1);
}

TEST_F(SharedButtonsTest, SegmentsLeaveOnePixelGapsAndTakeTheirStatesColours)
{
    const uint32_t off = 0xFF202020u, over = 0xFFE0E040u, chosen = 0xFF30A030u, disabled = 0xFF606060u;
    for (bool vertical : {false, true}) {
        for (bool enabled : {true, false}) {
            NewFrame();
            // Both strips are 100 pixels long on their own axis, so the same starts serve for
            // either direction.
            const SUIRect r = vertical ? SUIRect{10, 100, 30, 200} : SUIRect{100, 10, 200, 30};
            CDynamicDivisionButton strip(Output("Buttons"), r, 31, vertical);
            strip.layer = 7;
            strip.SetDivisionCount(3);
            strip.hovered = 1;
            strip.selected = 2;
            if (!enabled)
                strip.flags |= WF_DISABLED;
            strip.Draw(desktop->Display());
            const std::vector<SQuadVertex> v = Drawn();
            ASSERT_EQ(v.size(), 12u);
            // 100 / 3 = 33.3: starts 0, 33, 66, each 32 long.
            const int16_t starts[3] = {0, 33, 66};
            // Disabled replaces the hovered and the selected colour as well, on all three
            // segments.
            const uint32_t colours[3] = {enabled ? off : disabled, enabled ? over : disabled,
                                         enabled ? chosen : disabled};
            for (int i = 0; i < 3; ++i) {
                // Each start is cut to a whole pixel and one pixel is left free behind the
                // segment. The last one runs from 166 to 198, so the strip's final two pixels stay
                // empty.
                const int16_t s = int16_t(100 + starts[i]), e = int16_t(s + 32);
                const SUIRect expected = vertical ? SUIRect{10, s, 30, e} : SUIRect{s, 10, e, 30};
                ExpectQuad(v, size_t(i), expected, colours[i], vertical ? "vertical" : "across");
            }
            // All three segments go into one batch on the strip's own layer.
            EXPECT_EQ(Layers(), std::vector<uint8_t>{7});
        }
    }
}

// --- tool-tip ----------------------------------------------------------------------

TEST_F(SharedButtonsTest, TheToolTipSizesItselfToItsWrappedText)
{
    CToolTipView view(Output("TextToolTip"), {100, 100, 400, 120});
    // The wrapping width is taken from the starting rectangle: 400 - 100.
    EXPECT_EQ(view.maxWidth, 300);
    EXPECT_FLOAT_EQ(view.delay, 0.8f);
    EXPECT_TRUE(view.HasFlag(WF_PASSIVE));
    // Hidden first, so that the checks below show which call makes it visible.
    CUIWindow::SetVisible(&view, false);
    view.SetText(u"");
    EXPECT_FALSE(view.IsVisible()) << "an empty text is ignored";
    EXPECT_FALSE(view.IsRequested());

    // Two words of 150 pixels do not fit 300 with the space between.
    const std::u16string text = u"aaaaaaaaaaaaaaa aaaaaaaaaaaaaaa";
    view.SetText(text);
    EXPECT_TRUE(view.IsVisible());
    EXPECT_TRUE(view.IsRequested());
    // The wrap puts its line break into the view's own text, so that text differs from the one
    // passed in.
    EXPECT_EQ(std::count(view.text.begin(), view.text.end(), u'\n'), 1);
    EXPECT_EQ(view.rect.left, 100);
    EXPECT_EQ(view.rect.top, 100);
    EXPECT_EQ(view.rect.right, 252) << "widest line + 2";
    // The height is 10 plus the line spacing for each line after the first: 100 + 16 + 10 = 126.
    EXPECT_EQ(view.rect.bottom, 126) << "one more line of 16, + 10";

    // The desktop moves it; the same text again leaves its size alone.
    view.rect = {10, 20, 162, 46};
    // Cleared, so that the check below proves that a repeated text still counts as a new request.
    view.ClearRequest();
    view.SetText(text);
    EXPECT_EQ(view.rect.right, 162);
    EXPECT_EQ(view.rect.bottom, 46);
    EXPECT_TRUE(view.IsRequested());
    view.SetText(u"short");
    // Five letters of 10 pixels, measured from the left edge the view was moved to, not from where
    // it began.
    EXPECT_EQ(view.rect.right, 10 + 50 + 2);
    // A single line adds no spacing: 20 + 10 = 30.
    EXPECT_EQ(view.rect.bottom, 30);

    // Its own line spacing, the one its text is drawn with, sizes it.
    view.lineSpacing = 23;
    // The text differs from "short", so the size is worked out again; the same text would have
    // kept the old height in spite of the new spacing.
    view.SetText(text);
    EXPECT_EQ(view.rect.bottom, 20 + 23 + 10);
}

TEST_F(SharedButtonsTest, ATipRequestedRightAfterAnotherFadedOutWaitsTheDelay)
{
    CToolTipView view(Output("TextToolTip"), {100, 100, 400, 120});
    // With the delay used up and alpha at 0, the first requested frame starts to fade in at once.
    view.delay = 0.0f;
    view.alpha = 0.0f;
    auto frame = [&](bool requested) {
        // The order matters: the request of the last frame is cleared, renewed if the tip is still
        // wanted, and only then read by Fade.
        view.ClearRequest();
        if (requested)
            view.SetText(u"tip");
        view.Fade(0.05f);
    };
    frame(true);
    // A step of 0.05 s covers 12 * 0.05 = 0.6 of the remaining way: from 0 to 0.6, then 0.6 + 0.4
    // * 0.6 = 0.84.
    EXPECT_NEAR(view.alpha, 0.6f, 1e-6f) << "12 per second of the way";
    frame(true);
    EXPECT_NEAR(view.alpha, 0.84f, 1e-6f);
    frame(false);
    EXPECT_FALSE(view.IsVisible()) << "gone within a frame";
    // A frame without a request also restores the full delay, so the next tip has to wait again.
    EXPECT_FLOAT_EQ(view.delay, 0.8f);

    float elapsed = 0.0f;
    // 15 frames are 0.75 s, just short of the delay. The view counts as visible while it waits;
    // only its alpha stays at 0.
    for (int k = 1; k <= 15; ++k) {
        frame(true);
        elapsed += 0.05f;
        EXPECT_TRUE(view.IsVisible()) << k;
        EXPECT_EQ(view.alpha, 0.0f) << "still waiting at " << elapsed;
    }
    // Three more frames reach 0.9 s, clear of any rounding around 0.8.
    for (int k = 0; k < 3; ++k)
        frame(true);
    EXPECT_GT(view.alpha, 0.0f) << "visible after 0.8 s";
    for (int k = 0; k < 40; ++k)
        frame(true);
    // Each frame leaves 0.4 of the remaining way, so 40 frames are far more than the fade needs to
    // come within 0.001 of 1.
    EXPECT_NEAR(view.alpha, 1.0f, 1e-3f);
}

TEST_F(SharedButtonsTest, TheToolTipDrawsItsBackgroundOutlineAndText)
{
    CToolTipView view(Output("TextToolTip"), {100, 100, 400, 120});
    view.layer = 9;
    view.SetText(u"ab");
    // Two letters of 10 pixels plus 2 give the width, and a single line gives the height of 10.
    // The quads below are measured from this rectangle.
    ASSERT_EQ(view.rect.right, 122);
    ASSERT_EQ(view.rect.bottom, 110);
    view.Draw(desktop->Display());
    const std::vector<SQuadVertex> v = Drawn();
    // Five quads: the background and four edges. The text is not among them, as it goes into the
    // font batches.
    ASSERT_EQ(v.size(), 20u);
    const uint32_t back = 0xE0101820u, border = 0xFFC0B080u;
    // The background reaches past the view's rectangle by 6 on the left, 12 on the right, 1 above
    // and 7 below.
    ExpectQuad(v, 0, {94, 99, 134, 117}, back, "background");
    // The edges are one pixel thick and lie inside the background, so they don't make the tip any
    // larger.
    ExpectQuad(v, 1, {94, 99, 134, 100}, border, "top");
    ExpectQuad(v, 2, {94, 116, 134, 117}, border, "bottom");
    ExpectQuad(v, 3, {94, 99, 95, 117}, border, "left");
    ExpectQuad(v, 4, {133, 99, 134, 117}, border, "right");
    EXPECT_EQ(Layers(), (std::vector<uint8_t>{9, 10}));
    EXPECT_FALSE(desktop->Display().FontBatches().empty()) << "the text";
}
