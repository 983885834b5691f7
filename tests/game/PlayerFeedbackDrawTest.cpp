// The feedback display drawn on the headless device: what quads it hands
// the desktop's UI display, read back from the display's stream. Every
// image has a texture of its own, so a quad's texture names its image.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/DspTexture.h"
#include "display/DspViewCamera.h"
#include "game/PlayerFeedback.h"
#include "tests/game/FeedbackTestSupport.h"
#include "tests/display/DspTestSupport.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplay.h"
#include "ui/UITemplates.h"

namespace {

using Game::Kv::CPlayerFeedbackDisplay;

// Powers of two: the projection lands on whole pixels exactly.
constexpr int16_t kWidth = 1024, kHeight = 512;

// One quad as read back from the stream. Both rectangles come from its first and fourth vertices,
// and the colour, in ARGB order, from its first vertex alone.
struct SDrawn {
    uint32_t image;  // 0 for a texture that is not an image's
    uint8_t layer;
    SUIRect screen;
    SUIRect source;
    uint32_t colour;
};

// Sets up a headless device, a desktop and a table of made-up images, so a test can render one
// feedback and then ask which image went where, on which layer and in which colour. Render() feeds
// the display and Drawn() reads it back; a test that renders more than once begins a new display
// frame in between.
class PlayerFeedbackDrawTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        ASSERT_TRUE(display_->BeginFrame());
        desktop_ = std::make_unique<CUIDesktop>(SUIRect{0, 0, kWidth, kHeight}, 64, 256, 8, 8);
        // Sizes as the demo set has them.
        const std::map<uint32_t, std::pair<int16_t, int16_t>> sizes = {
            {82, {12, 12}},  {83, {12, 12}},  {84, {12, 12}},  {85, {12, 12}},  {161, {12, 12}},
            {118, {12, 12}}, {116, {48, 8}},  {117, {48, 8}},  {119, {128, 64}}, {120, {28, 28}},
            {121, {28, 28}}, {122, {28, 28}}, {123, {16, 16}}, {124, {16, 16}}, {125, {16, 16}},
            {126, {16, 16}}, {177, {16, 16}}, {178, {16, 16}}, {179, {16, 16}}, {433, {16, 16}},
            {381, {16, 20}}, {382, {16, 20}}, {429, {16, 20}}, {430, {16, 20}}, {431, {16, 20}},
            {434, {24, 36}}};
        for (const auto& [id, size] : sizes) {
            // Each image at an offset of its own in its texture.
            auto texture = std::make_unique<CDspTexture>(0, 256, 256, 0, 0, 0);
            // The offsets make a source rectangle differ from plain (0, 0): image 117 gets left
            // 117 % 7 = 5 and top 117 % 5 = 2, so its rectangle is 5, 2, 53, 10. Drawing code that
            // ignored the image's place in its texture would fail the source checks.
            const int16_t left = int16_t(id % 7), top = int16_t(id % 5);
            // The template keeps a raw pointer; textures_ owns the texture and has to outlive each
            // use of it. Moving the unique_ptr below leaves the object, and so this address,
            // unchanged.
            templates_.resolvedImages[id] =
                SUITemplateImage{texture.get(), {left, top, int16_t(left + size.first), int16_t(top + size.second)}};
            images_[texture.get()] = id;
            textures_.push_back(std::move(texture));
        }
        // This texture is not entered in images_, so quads drawn from it read back as image 0. The
        // squad number test finds its cell that way.
        ASSERT_TRUE(desktop_->AddTexture("ui_icons_worldmap", "ui_icons_worldmap.dds"));
        // Opens the first frame, so a test that renders only once needs no BeginFrame() of its
        // own.
        desktop_->Display().BeginFrame();
    }
    void TearDown() override
    {
        // The desktop goes before the textures because its display's batches point at them, and
        // both go before the base class takes down what SetUp() built on.
        desktop_.reset();
        textures_.clear();
        DisplayTest::TearDown();
    }

    // Draws the feedback with its anchor placed so that the lifted point
    // lands on (x, y).
    bool Render(CPlayerFeedbackDisplay& feedback, float x, float y, bool alwaysShowBar = false)
    {
        // Rendering lifts the anchor by 18, so that much is taken off first: for y = 100 the
        // anchor sits at 82 and the lifted point is back at 100. The positions expected in the
        // tests are all relative to the lifted point.
        feedback.SetAnchor(CMatVector3(x, y - 18.0f, 0.0f));
        const std::u16string word = u"Hit";
        const Game::Kv::SFeedbackDrawing drawing{*desktop_, templates_, nullptr, word};
        return feedback.Render(drawing, feedbacktest::PixelCamera(kWidth, kHeight), alwaysShowBar);
    }

    std::vector<SDrawn> Drawn()
    {
        CUIDisplay& display = desktop_->Display();
        // Has to run before the stream and the batch list are read. Despite the name, the list
        // still holds the frame's quads afterwards.
        display.ClearBatches();
        const std::vector<uitest::SQuadVertex> vertices =
            uitest::QuadVertices(display.QuadStream(), display.GetBufferIndex());
        std::vector<SDrawn> drawn;
        for (const SUIQuadBatch& batch : display.QuadBatches()) {
            // Four vertices make a quad. A batch with first 4 and count 8 yields v = 4 and v = 8;
            // the two bounds drop an incomplete quad at the batch's end and keep the reads inside
            // the vertices that were read back.
            for (uint32_t v = batch.first; v + 4 <= batch.first + batch.count && v + 4 <= vertices.size(); v += 4) {
                const uitest::SQuadVertex& a = vertices[v];
                // Vertices 0 and 3 are opposite corners, left top and right bottom, which is
                // enough to rebuild the rectangle.
                const uitest::SQuadVertex& d = vertices[v + 3];
                const auto image = images_.find(batch.texture);
                drawn.push_back({image != images_.end() ? image->second : 0u, batch.layer, {a.x, a.y, d.x, d.y},
                                 {a.u, a.v, d.u, d.v}, a.colour});
            }
        }
        return drawn;
    }
    // Keeps the quads of one image in drawing order. An image that was not drawn gives an empty
    // vector, so tests check the size before indexing.
    static std::vector<SDrawn> Of(const std::vector<SDrawn>& drawn, uint32_t image)
    {
        std::vector<SDrawn> out;
        std::copy_if(drawn.begin(), drawn.end(), std::back_inserter(out),
                     [&](const SDrawn& d) { return d.image == image; });
        return out;
    }
    // Uses at(), so an id missing from the table throws instead of quietly giving an empty
    // rectangle.
    SUIRect Source(uint32_t image) const { return templates_.resolvedImages.at(image).rect; }

    std::unique_ptr<CUIDesktop> desktop_;
    CUITemplates templates_;
    // Owns the textures that templates_ and images_ refer to by raw pointer.
    std::vector<std::unique_ptr<CDspTexture>> textures_;
    // The way back from a batch's texture to the image id, the reverse of
    // templates_.resolvedImages.
    std::map<const CDspTexture*, uint32_t> images_;
};

TEST_F(PlayerFeedbackDrawTest, AnAnchorOffTheScreenOrNearItsTopDrawsNothing)
{
    // Each limit is tried on both sides: y = 10 still draws and 9.9 does not, x = 0 and x = 1024
    // both count as on the screen, and half a pixel beyond either edge does not.
    struct SCase {
        float x, y;
        bool drawn;
    } cases[] = {{300.0f, 5.0f, false},  {300.0f, 9.9f, false},  {300.0f, 10.0f, true}, {-0.5f, 200.0f, false},
                 {0.0f, 200.0f, true},   {1024.0f, 200.0f, true}, {1024.5f, 200.0f, false}, {300.0f, 512.5f, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
        // A marker and a bar are both requested, so there is something to draw in each case and an
        // empty result can only come from the position.
        feedback.SetMarkerState(1);
        feedback.SetBarTargetTime(4.8f);
        feedback.Update(0.1f, 0.1f);
        desktop_->Display().BeginFrame();
        // The return value and the quads have to agree: false means that nothing at all was handed
        // over.
        EXPECT_EQ(Render(feedback, c.x, c.y, true), c.drawn);
        EXPECT_EQ(Drawn().empty(), !c.drawn);
    }
}

TEST_F(PlayerFeedbackDrawTest, TheBarsFillColourFollowsTheHealthBounds)
{
    // The colour bounds are inclusive, 0.5 and 0.25 still belonging to the upper colour. The width
    // is 48 x ratio truncated: 0.4999 gives 23.995 and so 23, 0.01 gives 0.48 and so 0.
    struct SCase {
        float ratio;
        uint32_t rgb;
        int16_t width;
    } cases[] = {{1.0f, 0x288028u, 48},   {0.5f, 0x288028u, 24},   {0.4999f, 0x805A28u, 23},
                 {0.25f, 0x805A28u, 12},  {0.2499f, 0x802828u, 11}, {0.01f, 0x802828u, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.ratio);
        CPlayerFeedbackDisplay feedback(false, CPlayerFeedbackDisplay::kKindOther);
        feedback.SetHealthRatio(c.ratio);
        desktop_->Display().BeginFrame();
        ASSERT_TRUE(Render(feedback, 200.0f, 150.0f, true));
        const std::vector<SDrawn> drawn = Drawn();
        const std::vector<SDrawn> back = Of(drawn, 116), fill = Of(drawn, 117);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].colour, 0xFF808080u);
        EXPECT_EQ(back[0].layer, 1);
        // Both from the fill's centred left edge, the bar's top at y.
        EXPECT_EQ(back[0].screen.left, 176);
        EXPECT_EQ(back[0].screen.top, 150);
        // A fill truncated to no width hands over no quad, while the back checked above is still
        // drawn.
        if (c.width == 0) {
            EXPECT_TRUE(fill.empty());
            continue;
        }
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill[0].colour, 0xFF000000u | c.rgb);
        EXPECT_EQ(fill[0].layer, 2);
        EXPECT_EQ(fill[0].screen.left, 176);
        EXPECT_EQ(fill[0].screen.right - fill[0].screen.left, c.width);
        // The source shrinks with the screen width, so the image is cut off at the right and not
        // squeezed; the next check pins its left edge.
        EXPECT_EQ(fill[0].source.right - fill[0].source.left, c.width);
        EXPECT_EQ(fill[0].source.left, Source(117).left);
    }
}

TEST_F(PlayerFeedbackDrawTest, TheBarShowsByItsVisibilityOutsidePlanMode)
{
    CPlayerFeedbackDisplay feedback(false, CPlayerFeedbackDisplay::kKindOther);
    // Render() returns true although no bar appears, so its result speaks for the position and not
    // for the bar.
    ASSERT_TRUE(Render(feedback, 200.0f, 150.0f, false));
    EXPECT_TRUE(Of(Drawn(), 116).empty());

    // From -1 the first step reaches 0 (still hidden), the second 0.3 of
    // the way up: alpha trunc(0.3 x 255) = 76.
    feedback.SetBarTargetTime(4.8f);
    feedback.Update(0.1f, 0.1f);
    desktop_->Display().BeginFrame();
    ASSERT_TRUE(Render(feedback, 200.0f, 150.0f, false));
    EXPECT_TRUE(Of(Drawn(), 116).empty());
    feedback.Update(0.1f, 0.1f);
    desktop_->Display().BeginFrame();
    ASSERT_TRUE(Render(feedback, 200.0f, 150.0f, false));
    const std::vector<SDrawn> back = Of(Drawn(), 116);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].colour >> 24, 76u);
}

TEST_F(PlayerFeedbackDrawTest, TheSquadNumberPicksItsCellModuloTwentySix)
{
    // 27 % 26 = 1 takes the source columns 20 to 40, while 52 wraps round to cell 0. Squad 0 is a
    // number like the others and gets its plate and cell.
    for (const auto& [squad, column] : std::vector<std::pair<int32_t, int16_t>>{{27, 1}, {0, 0}, {25, 25}, {52, 0}}) {
        SCOPED_TRACE(squad);
        CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
        feedback.SetSquadNumber(squad);
        desktop_->Display().BeginFrame();
        // With x = 301 the 24 wide plate spans 289 to 313 and the 20 wide cell 291 to 311, so both
        // share one centre.
        ASSERT_TRUE(Render(feedback, 301.0f, 200.0f));
        const std::vector<SDrawn> drawn = Drawn();
        const std::vector<SDrawn> plate = Of(drawn, 434), cell = Of(drawn, 0);
        ASSERT_EQ(plate.size(), 1u);
        ASSERT_EQ(cell.size(), 1u);
        // The plate centred, its bottom 4 above y, in grey at 200.
        EXPECT_EQ(plate[0].screen.left, 301 - 12);
        EXPECT_EQ(plate[0].screen.bottom, 196);
        EXPECT_EQ(plate[0].screen.top, 160);
        EXPECT_EQ(plate[0].colour, 0xC8808080u);
        EXPECT_EQ(cell[0].source.left, 20 * column);
        EXPECT_EQ(cell[0].source.right, 20 * column + 20);
        EXPECT_EQ(cell[0].source.top, 212);
        EXPECT_EQ(cell[0].source.bottom, 232);
        EXPECT_EQ(cell[0].screen.left, 291);
        EXPECT_EQ(cell[0].screen.right, 311);
        // The plate runs from 160 to 196, which puts the cell's top 12 below the plate's.
        EXPECT_EQ(cell[0].screen.top, 172);
        EXPECT_EQ(cell[0].colour, 0xFF808080u);
    }
}

TEST_F(PlayerFeedbackDrawTest, AMarkerHidesTheSquadNumberAndPulsesByKind)
{
    // Alpha stays at 0xDC while the colour pulses. For the own side and the other kind, red and
    // green follow d: 0xB4 to 0xD9 is 37, as is 40 to 77. For civilians all three channels follow
    // e, each rising by 12 as e goes from 13 to 25.
    struct SCase {
        int32_t state, feedbackKind;
        uint32_t image;
        float time;
        uint32_t colour;
    } cases[] = {
        // sin(0) = 0: d = 40, e = 13.
        {1, CPlayerFeedbackDisplay::kKindOwnSide, 381, 0.0f, 0xDCB4B446u},
        {5, CPlayerFeedbackDisplay::kKindOther, 429, 0.0f, 0xDCB4B446u},
        {4, CPlayerFeedbackDisplay::kKindCivilian, 431, 0.0f, 0xDC3F3FC1u},
        // sin(4 x 0.3) = 0.932: d = trunc(77.28) = 77, e = 25.
        {3, CPlayerFeedbackDisplay::kKindCivilian, 430, 0.3f, 0xDC4B4BCDu},
        {2, CPlayerFeedbackDisplay::kKindOwnSide, 382, 0.3f, 0xDCD9D958u},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.state);
        CPlayerFeedbackDisplay feedback(c.feedbackKind == 0, c.feedbackKind);
        feedback.SetMarkerState(c.state);
        feedback.SetSquadNumber(3);
        // The pulse runs on the first step. The second, which moves progress marks, flashes and
        // floating values, stays at 0.
        if (c.time > 0.0f)
            feedback.Update(c.time, 0.0f);
        desktop_->Display().BeginFrame();
        ASSERT_TRUE(Render(feedback, 100.0f, 100.0f));
        const std::vector<SDrawn> drawn = Drawn();
        // A squad number is set as well, yet the marker is the only quad: no plate and no cell.
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].image, c.image);
        EXPECT_EQ(drawn[0].colour, c.colour);
        // The marker's bottom is 4 above y, like the plate's, and its 16 pixels are centred on x =
        // 100.
        EXPECT_EQ(drawn[0].screen.bottom, 96);
        EXPECT_EQ(drawn[0].screen.left, 92);
    }
}

TEST_F(PlayerFeedbackDrawTest, TheProgressFrameFollowsTheElapsedShare)
{
    // The sheet has 8 x 4 = 32 frames, and the frame is the elapsed share times 32, truncated:
    // 1.65 / 4 x 32 = 13.2 gives 13, 1.6 gives 12.8 and so 12, 3.95 gives 31.6 and so 31.
    struct SCase {
        float elapsed;  // of a mark of 4 s
        int32_t frame;
    } cases[] = {{0.05f, 0}, {1.65f, 13}, {1.6f, 12}, {3.95f, 31}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.elapsed);
        CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
        feedback.StartProgressMark(1, 4.0f);
        // Only the second step is given, as marks advance by that one.
        feedback.Update(0.0f, c.elapsed);
        desktop_->Display().BeginFrame();
        ASSERT_TRUE(Render(feedback, 100.0f, 100.0f));
        const std::vector<SDrawn> drawn = Drawn();
        const std::vector<SDrawn> frames = Of(drawn, 119);
        ASSERT_EQ(frames.size(), 1u);
        const SUIRect sheet = Source(119);
        // Frames run along the rows: frame 13 is column 5 of row 1, so 80 right of and 16 below
        // the sheet's corner.
        EXPECT_EQ(frames[0].source.left, sheet.left + 16 * (c.frame % 8));
        EXPECT_EQ(frames[0].source.top, sheet.top + 16 * (c.frame / 8));
        EXPECT_EQ(frames[0].source.right - frames[0].source.left, 16);
        EXPECT_EQ(frames[0].screen.left, 92);
        EXPECT_EQ(frames[0].screen.top, 100);
        EXPECT_EQ(frames[0].layer, 3);
        // Alpha is masked out, so this checks the tint alone.
        EXPECT_EQ(frames[0].colour & 0xFFFFFFu, 0x328032u);
        // The kind's image (433 for kind 1) over it, the background under it.
        ASSERT_EQ(Of(drawn, 433).size(), 1u);
        ASSERT_EQ(Of(drawn, 120).size(), 1u);
    }
}

// A mark ended this frame has elapsed its whole duration until the next
// update removes it: its last frame shows, not a cell past the sheet.
TEST_F(PlayerFeedbackDrawTest, AnEndedMarkShowsItsLastFrame)
{
    CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
    feedback.StartProgressMark(0, 2.0f);
    feedback.Update(0.0f, 0.7f);
    // At 0.7 of 2 s the mark would show frame 11. Ending it makes the share 1, and 1 x 32 = 32
    // would be row 4 of a sheet whose rows are 0 to 3, so the frame has to be held at 31: column
    // 7, row 3.
    feedback.EndProgressMark(0);
    ASSERT_TRUE(Render(feedback, 100.0f, 100.0f));
    const std::vector<SDrawn> frames = Of(Drawn(), 119);
    ASSERT_EQ(frames.size(), 1u);
    const SUIRect sheet = Source(119);
    EXPECT_EQ(frames[0].source.left, sheet.left + 16 * 7);
    EXPECT_EQ(frames[0].source.top, sheet.top + 16 * 3);
    EXPECT_LE(frames[0].source.bottom, sheet.bottom);
}

TEST_F(PlayerFeedbackDrawTest, FlashesFadeInTheirLastHalfSecondOverTheBackground)
{
    CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
    feedback.ShowSuccessFlash();
    feedback.Update(0.0f, 2.2f);  // 0.3 s left: alpha trunc(0.6 x 255) = 152 (float rounding may give 153)
    ASSERT_TRUE(Render(feedback, 100.0f, 100.0f));
    std::vector<SDrawn> drawn = Drawn();
    // Exactly two quads, and their order matters: the background comes first, so that the flash
    // lies over it.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].image, 120u);
    EXPECT_EQ(drawn[1].image, 121u);
    // The tolerance admits 152 and 153 and nothing else.
    EXPECT_NEAR(double(drawn[1].colour >> 24), 152.5, 0.5);
    EXPECT_EQ(drawn[1].colour & 0xFFFFFFu, 0x468C46u);
    EXPECT_EQ(drawn[1].screen.top, 100);
    // The image is 28 wide, so it starts 14 left of x.
    EXPECT_EQ(drawn[1].screen.left, 86);

    // A failure while a mark runs: no background of its own.
    feedback.StartProgressMark(4, 5.0f);
    feedback.ShowFailureFlash();
    // Without a new frame the quads of the first render could be counted again, and the check for
    // a single background would mean nothing.
    desktop_->Display().BeginFrame();
    ASSERT_TRUE(Render(feedback, 100.0f, 100.0f));
    drawn = Drawn();
    // The mark and the flash share one background; a second one would show here as a size of 2.
    ASSERT_EQ(Of(drawn, 120).size(), 1u);
    const std::vector<SDrawn> failure = Of(drawn, 122);
    ASSERT_EQ(failure.size(), 1u);
    // The new flash has its full time left, so it is opaque, where the success flash had already
    // begun to fade.
    EXPECT_EQ(failure[0].colour, 0xFF8C4646u);
}

TEST_F(PlayerFeedbackDrawTest, ModifierIconsStepRightOfTheRisingValue)
{
    CPlayerFeedbackDisplay feedback(true, CPlayerFeedbackDisplay::kKindOwnSide);
    feedback.SetBarTargetTime(-1.0f);
    // Healing with flags 0x40, 0x8 and 0x1: icons 82, 83, 161 in the
    // table's order, each with the healing mark over it.
    feedback.PushFloatingValue(3, 12, 0x40 | 0x8 | 0x1);
    feedback.Update(0.0f, 0.0f);
    feedback.Update(0.0f, 0.2f);  // age 0.2: fade 0.4, risen 5 pixels
    desktop_->Display().BeginFrame();
    ASSERT_TRUE(Render(feedback, 100.0f, 100.0f));
    const std::vector<SDrawn> drawn = Drawn();
    const uint32_t order[] = {82, 83, 161};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(order[i]);
        const std::vector<SDrawn> icon = Of(drawn, order[i]);
        ASSERT_EQ(icon.size(), 1u);
        // Each icon is 12 wide and the step is 13, leaving a gap of one pixel: 110, 123, 136.
        EXPECT_EQ(icon[0].screen.left, 110 + 13 * i);
        EXPECT_EQ(icon[0].screen.top, 100 - 5 - 10 + 2);
        // The fade of 0.4 appears as alpha 0.4 x 255 = 102, which is 0x66, over an untinted white.
        EXPECT_EQ(icon[0].colour, 0x66FFFFFFu);
        EXPECT_EQ(icon[0].layer, 0);
    }
    const std::vector<SDrawn> marks = Of(drawn, 118);
    ASSERT_EQ(marks.size(), 3u);
    // The third healing mark has the same left edge as the third icon, 110 + 26, and its layer 2
    // puts it over the icon's layer 0.
    EXPECT_EQ(marks[2].screen.left, 136);
    EXPECT_EQ(marks[2].layer, 2);
    // The flag for image 84 was not pushed, so its icon has to be absent and must not leave a gap
    // either.
    EXPECT_TRUE(Of(drawn, 84).empty());
}

}  // namespace
