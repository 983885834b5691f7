// The interface display on the headless device: capacities and the shared
// index buffer, batching and the draw order of layers, the per-frame buffer
// flip, the frame's states and constants, and the perspective quads element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "display/DspBuffer.h"
#include "display/DspIndices.h"
#include "display/DspTexture.h"
#include "display/dx9/DspBufferDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "tests/display/DspTestSupport.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayQuad3DElement.h"
#include "ui/UIFont.h"
#include "ui/UIFontOutput.h"
#include "tests/ui/UIFontTestSupport.h"
#include "tools/ui/ToolFontWriter.h"

namespace {

namespace d3d = platform::d3d9;

using uitest::Bytes;
using uitest::Get16;
using uitest::Get32;
using uitest::GetFloat;
using uitest::QuadVertices;
using uitest::SQuadVertex;

// Edges in the order left, top, right, bottom. Nothing is sorted or checked, so a test can build
// an empty or inverted rectangle with it.
SUIRect Rect(int16_t l, int16_t t, int16_t r, int16_t b)
{
    return {l, t, r, b};
}

// Records the order in which the display calls it and marks the layers it
// is told to.
class CRecordingElement final : public CUIDisplayElement {
public:
    CRecordingElement(CUIDisplay& display, IDirect3DDevice9* device) : CUIDisplayElement(display), device(device) {}
    void Render(uint8_t l, const float* p, const float* q) override
    {
        // The number of draws already in the device log tells whether the element was called
        // before or after the display's own batches of that layer.
        renders.push_back({l, d3d::test::Draws(device).size()});
        // Only the values of the latest call survive; the pointers themselves are not kept.
        std::copy(p, p + 4, position);
        std::copy(q, q + 4, normalized);
    }
    uint8_t MarkLayers(uint8_t used[256]) override
    {
        // Entries already set in used are left as they are. The result is the highest layer marked
        // here, or 0 when layers is empty.
        uint8_t highest = 0;
        for (uint8_t l : layers) {
            used[l] = 1;
            highest = std::max(highest, l);
        }
        return highest;
    }
    void ClearBatches() override { ++clears; }
    void BeginFrame() override { ++begins; }

    IDirect3DDevice9* device;
    std::vector<uint8_t> layers;
    // (layer, draws the device had made when the element was asked)
    std::vector<std::pair<uint8_t, size_t>> renders;
    float position[4] = {};
    float normalized[4] = {};
    int clears = 0;
    int begins = 0;
};

class UIDisplayTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        device_ = display_->Device();
        // Draws need an open device frame.
        EXPECT_TRUE(display_->BeginFrame());
        // Widths 64, 128 and 256 with heights 32 and 64, so a wrong texture shows up in its size:
        // id 4 is 64 << 1 by 32 << 1, which is 128 by 64. The ids follow the order of creation
        // here, and tests ask for them by number.
        for (int i = 0; i < 6; ++i) {
            // Ids 0 to 5, each a different size.
            textures_.push_back(std::make_unique<CDspTexture>(0, 64u << (i % 3), 32u << (i / 3), 0, 0, 0));
        }
    }
    void TearDown() override
    {
        textures_.clear();
        DisplayTest::TearDown();
    }
    CDspTexture* Texture(int32_t id)
    {
        for (auto& t : textures_) {
            if (t->GetId() == id) {
                return t.get();
            }
        }
        return nullptr;
    }
    std::vector<d3d::DrawSnapshot> Draws() { return d3d::test::Draws(device_); }
    void ClearLog() { d3d::test::ClearLogs(device_); }

    IDirect3DDevice9* device_ = nullptr;
    std::vector<std::unique_ptr<CDspTexture>> textures_;
};

// --- capacities and the index buffer -----------------------------------------

TEST_F(UIDisplayTest, DesktopCapacitiesAndSharedIndices)
{
    CUIDisplay ui(20000, 2000, 1500, 3200);
    // Streams count vertices: four for a glyph or quad, two for a line or point. 20000 glyphs
    // would need 80000, so they are held to 10922 x 4 = 43688, while 2000 quads, 1500 lines and
    // 3200 points fit as asked.
    EXPECT_EQ(ui.FontStream().Capacity(), 43688u);
    EXPECT_EQ(ui.QuadStream().Capacity(), 8000u);
    EXPECT_EQ(ui.LineStream().Capacity(), 3000u);
    EXPECT_EQ(ui.PointStream().Capacity(), 6400u);
    for (uint32_t b = 0; b < 2; ++b) {
        EXPECT_EQ(ui.FontStream().Buffer(b)->Count(), 43688u);
        EXPECT_EQ(ui.FontStream().Buffer(b)->Stride(), 16u);
        EXPECT_EQ(ui.FontStream().Buffer(b)->Flags(), 0x0Bu);
        EXPECT_EQ(ui.QuadStream().Buffer(b)->Stride(), 12u);
        EXPECT_EQ(ui.LineStream().Buffer(b)->Stride(), 8u);
        EXPECT_EQ(ui.PointStream().Buffer(b)->Stride(), 8u);
    }
    ASSERT_NE(ui.Indices(), nullptr);
    // Six indices for each of 10922 quads. One quad more would take 65538, past what 16 bits can
    // count.
    ASSERT_EQ(ui.Indices()->Count(), 65532u);
    EXPECT_FALSE(ui.Indices()->IsLocked());
    void* data = nullptr;
    ASSERT_TRUE(DspBufferManager()->LockWholeIndexBuffer(ui.Indices()->BufferId(), data));
    const auto* indices = static_cast<const uint16_t*>(data);
    // First, second, one in the middle and the last quad. Each is two triangles, (0, 1, 2) and (1,
    // 3, 2), over corners stored top-left, top-right, bottom-left, bottom-right; the last uses
    // vertices 43684 to 43687, which still fit in a 16-bit index.
    for (uint32_t k : {0u, 1u, 5000u, 10921u}) {
        const uint16_t b = uint16_t(4 * k);
        const uint16_t expected[6] = {b, uint16_t(b + 1), uint16_t(b + 2), uint16_t(b + 1), uint16_t(b + 3),
                                      uint16_t(b + 2)};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(indices[6 * k + i], expected[i]) << "quad " << k << " index " << i;
        }
    }
    DspBufferManager()->UnlockIndexBuffer(ui.Indices()->BufferId());
}

TEST_F(UIDisplayTest, CapacityRuleLimitsBothQuadStreamsToTheLargerCapacity)
{
    // N = min(max(100, 10923), 10922): glyphs keep their own 100.
    CUIDisplay ui(100, 10923, 0, 0);
    EXPECT_EQ(ui.FontStream().Capacity(), 400u);
    // 10923 quads are one too many and become 10922. The index buffer below follows this larger
    // stream, not the 100 glyphs.
    EXPECT_EQ(ui.QuadStream().Capacity(), 4u * 10922u);
    EXPECT_EQ(ui.Indices()->Count(), 6u * 10922u);
    EXPECT_EQ(ui.LineStream().Buffer(0)->BufferId(), -1) << "no line capacity, no buffer";
}


// --- adding quads -----------------------------------------------------------

TEST_F(UIDisplayTest, EmptyRectanglesAddNothingButRotatedQuadsStillDo)
{
    CUIDisplay ui(100, 100, 10, 0);
    const SUIColorRecord white(0xFFFFFFFFu);
    ui.AddQuad(Rect(10, 10, 10, 30), nullptr, {}, white, true, 0);  // width 0
    ui.AddQuad(Rect(10, 30, 20, 29), nullptr, {}, white, true, 0);  // height -1
    EXPECT_TRUE(ui.QuadBatches().empty());
    EXPECT_EQ(ui.QuadStream().Count(), 0u);
    // Unlike AddQuad, the rotated form does not test for an empty size, so both calls write four
    // vertices. They agree in layer, texture and blending and therefore share one batch of 8.
    ui.AddRotatedQuad(Rect(10, 10, 10, 30), nullptr, {}, white, 0.3f, 0);
    ui.AddRotatedQuad(Rect(10, 30, 20, 29), nullptr, {}, white, 0.3f, 0);
    ASSERT_EQ(ui.QuadBatches().size(), 1u);
    EXPECT_EQ(ui.QuadBatches()[0].count, 8u);
    EXPECT_EQ(ui.QuadStream().Count(), 8u);
}

TEST_F(UIDisplayTest, QuadCornersTextureAndColours)
{
    CUIDisplay ui(100, 100, 10, 0);
    ui.AddQuad(Rect(10, 20, 30, 60), Texture(1), Rect(1, 2, 3, 4), SUIColorRecord(1, 0xFF000001u, 0xFF000002u),
               false, 0, {100, -5});
    // Ends the adding and unlocks the stream, so the vertices can be read back. The batches and
    // the count stay, which the check of the blend flag at the end depends on.
    ui.ClearBatches();
    const std::vector<SQuadVertex> v = QuadVertices(ui.QuadStream(), 0);
    ASSERT_EQ(v.size(), 4u);
    // The offset (100, -5) moves only the position: left 10 + 100 = 110 and top 20 - 5 = 15. Kind
    // 1 gives the first colour to the top corners, and the texel edges 1, 2, 3, 4 go in unscaled.
    const SQuadVertex expected[4] = {{110, 15, 0xFF000001u, 1, 2},
                                     {130, 15, 0xFF000001u, 3, 2},
                                     {110, 55, 0xFF000002u, 1, 4},
                                     {130, 55, 0xFF000002u, 3, 4}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, expected[k].x) << k;
        EXPECT_EQ(v[k].y, expected[k].y) << k;
        EXPECT_EQ(v[k].colour, expected[k].colour) << k;
        EXPECT_EQ(v[k].u, expected[k].u) << k;
        EXPECT_EQ(v[k].v, expected[k].v) << k;
    }
    EXPECT_EQ(ui.QuadBatches()[0].blend, 0);
}

TEST_F(UIDisplayTest, RotatedQuadTurnsAboutItsCentreAndTruncates)
{
    CUIDisplay ui(100, 100, 10, 0);
    const SUIColorRecord colour(0xFF808080u);
    ui.AddQuad(Rect(10, 20, 30, 60), nullptr, Rect(0, 0, 8, 8), colour, true, 0);
    // With angle 0 the centre and half sizes must rebuild exactly the corners of the plain quad
    // written before it.
    ui.AddRotatedQuad(Rect(10, 20, 30, 60), nullptr, Rect(0, 0, 8, 8), colour, 0.0f, 0);
    // A quarter turn of the same rectangle given as (0, 10, 20, 50) moved
    // by the offset (10, 10): the offset applies before the turn.
    ui.AddRotatedQuad(Rect(0, 10, 20, 50), nullptr, Rect(0, 0, 8, 8), colour,
                      float(std::numbers::pi / 2), 0, {10, 10});
    ui.ClearBatches();
    const std::vector<SQuadVertex> v = QuadVertices(ui.QuadStream(), 0);
    ASSERT_EQ(v.size(), 12u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[4 + k].x, v[k].x) << "angle 0, corner " << k;
        EXPECT_EQ(v[4 + k].y, v[k].y) << "angle 0, corner " << k;
        EXPECT_EQ(v[4 + k].u, v[k].u) << "angle 0, corner " << k;
    }
    // Centre (20, 40), half sizes 10 and 20: the corners of 20 by 40 turned.
    // cos of the float quarter turn is -4.4e-8, so two corners land a hair
    // inside a whole pixel (9.99999905) and truncate toward zero.
    const int16_t expected[4][2] = {{0, 50}, {0, 31}, {40, 49}, {40, 30}};
    // From the centre an offset (dx, dy) turns into (dy, -dx). Top-left (-10, -20) becomes (-20,
    // 10), so (0, 50). Top-right (10, -20) becomes (-20, -9.999999); that is cut to -9 before 40
    // is added, so its y is 31 and not 30.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[8 + k].x, expected[k][0]) << "corner " << k;
        EXPECT_EQ(v[8 + k].y, expected[k][1]) << "corner " << k;
    }
    // Texture coordinates are not turned.
    EXPECT_EQ(v[9].u, 8);
    EXPECT_EQ(v[9].v, 0);
}

TEST_F(UIDisplayTest, ConsecutiveQuadsShareABatchAndTheSortKeepsTexturesTogether)
{
    CUIDisplay ui(100, 100, 10, 0);
    const SUIColorRecord colour(0xFF808080u);
    CDspTexture* a = Texture(4);
    CDspTexture* b = Texture(2);
    ui.AddQuad(Rect(0, 0, 10, 10), a, Rect(0, 0, 1, 1), colour, true, 0);
    ui.AddQuad(Rect(10, 0, 20, 10), a, Rect(0, 0, 1, 1), colour, true, 0);
    ASSERT_EQ(ui.QuadBatches().size(), 1u);
    EXPECT_EQ(ui.QuadBatches()[0].count, 8u);
    // Closes the first frame, so the three quads below start again at vertex 0 with no batches
    // left over.
    ui.Render(640, 480);

    ClearLog();
    ui.AddQuad(Rect(0, 0, 10, 10), a, Rect(0, 0, 1, 1), colour, true, 0);
    ui.AddQuad(Rect(0, 10, 10, 20), b, Rect(0, 0, 1, 1), colour, true, 0);
    ui.AddQuad(Rect(0, 20, 10, 30), a, Rect(0, 0, 1, 1), colour, true, 0);
    // Only a quad that follows one of the same kind joins its batch, so a, b, a makes three.
    // Sorting reorders them for drawing but does not merge the two of texture a: there are still
    // three draws.
    ASSERT_EQ(ui.QuadBatches().size(), 3u);
    ui.Render(640, 480);
    const std::vector<d3d::DrawSnapshot> draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    std::vector<uint32_t> textures;
    for (const d3d::DrawSnapshot& d : draws) {
        ASSERT_EQ(d.samplerCount, 1u);
        textures.push_back(d.samplers[0].texture);
        EXPECT_EQ(d.primitiveCount, 2u);
        EXPECT_TRUE(d.indexed);
    }
    // Id 2 sorts before id 4; both quads of texture a after it.
    EXPECT_NE(textures[0], textures[1]);
    EXPECT_EQ(textures[1], textures[2]);
    EXPECT_EQ(draws[0].streams[0].offset, 4u * 12u) << "b's batch starts at vertex 4";
}

TEST_F(UIDisplayTest, LayersWrapAndFlatQuadsSortFirstInTheirLayer)
{
    CUIDisplay ui(100, 100, 10, 0);
    // Layers are 8 bits wide: 250 + 10 = 260 wraps to 4. The highest layer follows the quads that
    // were added, so it is 4 and not 250.
    ui.SetLayer(250);
    const SUIColorRecord colour(0xFF808080u);
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, colour, true, 10);
    ASSERT_EQ(ui.QuadBatches().size(), 1u);
    EXPECT_EQ(ui.QuadBatches()[0].layer, 4);
    EXPECT_EQ(ui.GetHighestLayer(), 4) << "the current layer alone raises nothing";
    // Drops the quad above; otherwise it would add a third draw to the ones counted below.
    ui.BeginFrame();

    ui.SetLayer(3);
    ui.AddQuad(Rect(0, 0, 10, 10), Texture(5), Rect(0, 0, 1, 1), colour, true, 0);
    ui.AddQuad(Rect(0, 10, 10, 20), nullptr, {}, colour, true, 0);
    ClearLog();
    ui.Render(640, 480);
    const std::vector<d3d::DrawSnapshot> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    // The flat quad was added second, so its vertices start at 4 x 12 bytes; being drawn first
    // shows that the order comes from the sort and not from the adding.
    EXPECT_EQ(draws[0].streams[0].offset, 4u * 12u) << "the flat quad (id 0) first";
    EXPECT_EQ(draws[0].samplerCount, 0u);
    EXPECT_EQ(draws[1].streams[0].offset, 0u);
    EXPECT_EQ(draws[1].samplerCount, 1u);
}

// --- capacity, locks and missing buffers ---------------------------------------

TEST_F(UIDisplayTest, GlyphVerticesPastTheCapacityAreDropped)
{
    CUIDisplay ui(20000, 2000, 1500, 3200);
    const SUIColorRecord colour(0xFF808080u);
    CDspTexture* font = Texture(1);
    // One glyph more than the 10922 there is room for. The layers 0 to 10 split them into batches
    // of 1000 and a last one of 923, and that last one loses a glyph.
    for (int i = 0; i < 10923; ++i) {
        // A new batch every 1000 glyphs.
        ui.SetLayer(uint8_t(i / 1000));
        ui.AddGlyphQuad(font, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), colour, 0xFF000000u, 0);
    }
    EXPECT_EQ(ui.FontStream().Count(), 43688u);
    uint32_t written = 0;
    for (const SUIQuadBatch& b : ui.FontBatches()) {
        written += b.count;
    }
    EXPECT_EQ(written, 43688u);
    EXPECT_EQ(ui.FontBatches().back().count, 4u * 923u - 4u) << "the last glyph's four vertices dropped";
}

TEST_F(UIDisplayTest, ALockThatFailsRecordsTheBatchWithoutVertices)
{
    CUIDisplay ui(100, 100, 10, 0);
    // The device loss hook drops the default-pool buffers, so locks fail.
    DspEngine().bufferManager->ReleaseDeviceBuffers();
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 0);
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 1);
    // A failed lock still leaves a record for each of the two layers, but with count 0, so the
    // counts keep matching what is really in the buffer.
    ASSERT_EQ(ui.QuadBatches().size(), 2u);
    EXPECT_EQ(ui.QuadBatches()[0].count, 0u);
    EXPECT_EQ(ui.QuadBatches()[1].count, 0u);
    EXPECT_EQ(ui.QuadStream().Count(), 0u);
    ClearLog();
    ui.Render(640, 480);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(UIDisplayTest, AStreamWithoutBufferTakesNothingAndDrawsNothing)
{
    // No quad capacity: the quad stream has no buffers.
    CUIDisplay ui(100, 0, 10, 0);
    EXPECT_EQ(ui.QuadStream().Buffer(0)->BufferId(), -1);
    // Here not even an empty batch is recorded, unlike after a failed lock. The line stream has
    // its own buffer and goes on working.
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 0);
    ui.AddRotatedQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), 1.0f, 0);
    EXPECT_TRUE(ui.QuadBatches().empty());
    const SUILineVertex line[2] = {{{0, 0}, 0xFFFFFFFFu}, {{5, 5}, 0xFFFFFFFFu}};
    ui.AddLine(0, line);
    ClearLog();
    ui.Render(640, 480);
    const std::vector<d3d::DrawSnapshot> draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << "only the line";
    EXPECT_EQ(draws[0].type, D3DPT_LINELIST);
    EXPECT_TRUE(d3d::test::ValidationErrors(device_).empty());
}

TEST(UIDisplayWithoutDeviceTest, ADisplayWithoutDeviceTakesNothing)
{
    // Runs without the fixture: the engine is cleared before the display is built, so the display
    // finds no device to make buffers with.
    DspClearEngine();
    CUIDisplay ui(100, 100, 10, 10);
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 0);
    ui.AddGlyphQuad(nullptr, Rect(0, 0, 10, 10), {}, SUIColorRecord(0xFFFFFFFFu), 0xFF000000u, 0);
    EXPECT_TRUE(ui.QuadBatches().empty());
    EXPECT_TRUE(ui.FontBatches().empty());
    ui.Render(640, 480);
    // Render still finishes the frame and moves on to the other buffer index, even with nothing to
    // draw on.
    EXPECT_EQ(ui.GetBufferIndex(), 1u);
}

// --- glyphs -------------------------------------------------------------------

TEST_F(UIDisplayTest, GlyphSamplingIsPointOnlyAtScaleOne)
{
    // Rows on both sides of the tolerance: 1.0005 still counts as unscaled and is sampled by
    // point, 1.002 is sampled linearly.
    const struct {
        float scaleX;
        DWORD filter;
    } cases[] = {{1.0f, D3DTEXF_POINT}, {1.0005f, D3DTEXF_POINT}, {1.002f, D3DTEXF_LINEAR}, {1.5f, D3DTEXF_LINEAR}};
    CUIDisplay ui(100, 100, 10, 0);
    for (const auto& c : cases) {
        ui.scaleX = c.scaleX;
        ui.AddGlyphQuad(Texture(3), Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), SUIColorRecord(0xFF808080u), 0x0000FF00u, 0);
        ClearLog();
        ui.Render(640, 480);
        const std::vector<d3d::DrawSnapshot> draws = Draws();
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].samplerCount, 1u);
        EXPECT_EQ(draws[0].samplers[0].states[D3DSAMP_MINFILTER], c.filter) << c.scaleX;
        EXPECT_EQ(draws[0].samplers[0].states[D3DSAMP_MAGFILTER], c.filter) << c.scaleX;
        EXPECT_EQ(draws[0].samplers[0].states[D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP));
        // The alpha test passes only values greater than 0, so empty glyph pixels are skipped. 7
        // enables red, green and blue writes and leaves the target's alpha alone.
        EXPECT_EQ(draws[0].RenderState(D3DRS_ALPHATESTENABLE), 1u);
        EXPECT_EQ(draws[0].RenderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
        EXPECT_EQ(draws[0].RenderState(D3DRS_ALPHAREF), 0u);
        EXPECT_EQ(draws[0].RenderState(D3DRS_COLORWRITEENABLE), 7u);
    }
}

TEST_F(UIDisplayTest, GlyphVerticesCarryTheMaskAndTheOriginButNoOffset)
{
    CUIDisplay ui(100, 100, 10, 0);
    ui.originX = 3;
    ui.originY = -2;
    ui.AddGlyphQuad(Texture(3), Rect(10, 20, 18, 30), Rect(1, 2, 9, 12), SUIColorRecord(2, 0xFF000001u, 0xFF000002u),
                    0x00FF0000u, 0);
    ui.AddGlyphQuad(Texture(3), Rect(10, 20, 18, 30), Rect(1, 2, 9, 12), SUIColorRecord(0xFF000003u), 0x00FF0000u,
                    0);
    EXPECT_EQ(ui.FontBatches().size(), 1u) << "same texture id and layer";
    ui.ClearBatches();
    const std::vector<uint8_t> bytes = Bytes(ui.FontStream(), 0);
    ASSERT_GE(bytes.size(), 64u);
    // Vertices are 16 bytes: position at 0, colour at 4, channel mask at 8, texel at 12. The
    // second vertex is the top-right: x = 18 + 3 = 21 and y = 20 - 2 = 18 from the origin, and
    // kind 2 gives it the second colour.
    const uint8_t* tr = bytes.data() + 16;  // top-right
    EXPECT_EQ(Get16(tr), 21);
    EXPECT_EQ(Get16(tr + 2), 18);
    EXPECT_EQ(Get32(tr + 4), 0xFF000002u);
    EXPECT_EQ(Get32(tr + 8), 0x00FF0000u);
    EXPECT_EQ(Get16(tr + 12), 9);
    EXPECT_EQ(Get16(tr + 14), 2);
}

TEST_F(UIDisplayTest, AFontOutputSendsItsGlyphsToTheFontStream)
{
    CUIFont font;
    ASSERT_TRUE(uitest::ReadFont(font, ToolWriteFont(uitest::MakeFont({14}))));
    ASSERT_EQ(font.GetTextureCount(), 2u) << "the texture manager exists";
    CUIDisplay ui(100, 100, 10, 0);
    ui.SetLayer(4);
    auto output = CUIFontOutput::CreateForFont(&ui, &font);
    output->layerOffset = 2;
    output->OutputText({10, 20}, u"AB");
    ASSERT_FALSE(ui.FontBatches().empty());
    // The current layer 4 plus the output's own offset 2.
    EXPECT_EQ(ui.FontBatches()[0].layer, 6);
    ui.ClearBatches();
    const std::vector<uint8_t> bytes = Bytes(ui.FontStream(), 0);
    ASSERT_GE(bytes.size(), 128u) << "two glyphs";
    const uint8_t* tl = bytes.data();
    // The test font derives each glyph's place from its code. 'A' is 65, so 65 % 4 = 1 puts it one
    // pixel lower, at y = 21, and picks mask 1; its texels start at (65, 66).
    EXPECT_EQ(Get16(tl), 11);
    EXPECT_EQ(Get16(tl + 2), 20 + 'A' % 4);
    EXPECT_EQ(Get32(tl + 4), 0xFFE0E0E0u) << "text slot 0 took colour slot 1";
    EXPECT_EQ(Get32(tl + 8), kToolFontChannelMasks['A' % 4]);
    EXPECT_EQ(Get16(tl + 12), 'A');
    EXPECT_EQ(Get16(tl + 14), 'A' + 1);
}

// What the base output hands on, one glyph a call.
class CGlyphRecorder final : public CUIFontOutputBase {
public:
    using CUIFontOutputBase::CUIFontOutputBase;
    struct SCall {
        CDspTexture* texture;
        SUIRect box, texels;
        SUIColorRecord colour;
        uint32_t mask;
        int32_t layer;
    };
    std::vector<SCall> calls;

protected:
    // Takes the place of the step that writes to a display: the base class does layout, colours
    // and effects, and this override only notes the result.
    void AddGlyph(CDspTexture* texture, const SUIRect& box, const SUIRect& texels, const SUIColorRecord& colour,
                  uint32_t mask, int32_t layer) override
    {
        calls.push_back({texture, box, texels, colour, mask, layer});
    }
};

TEST_F(UIDisplayTest, AFontOutputWritesEachGlyphOfALongTextInOrderUntilTheStreamIsFull)
{
    CUIFont font;
    ASSERT_TRUE(uitest::ReadFont(font, ToolWriteFont(uitest::MakeFont({14}))));
    ASSERT_EQ(font.GetTextureCount(), 2u);
    // 'A' and 'V' lie on different textures and kern; a row of 'A' longer
    // than any gathering of glyphs; every corner kind of colour; 'x' has no
    // glyph and takes the fallback; an outline gives five passes.
    std::u16string text = u"AVA|c1|WAV\tB|c2|Mx q|c3|?A\nKV";
    text += std::u16string(150, u'A');
    text += u"|c0|Z, AV|c2|";
    // Applied to both outputs alike, so the recorded calls and the display's vertices can differ
    // only in how the glyphs are handed on.
    auto configure = [](CUIFontOutputBase& output) {
        output.colors[0] = SUIColorRecord(0xFF102030u);
        output.colors[1] = SUIColorRecord(1, 0x80FF0000u, 0xFF00FF00u);
        output.colors[2] = SUIColorRecord(3, 0x40123456u, 0xC0654321u);
        output.colors[3] = SUIColorRecord(4, 0xFF000000u, 0x01FFFFFFu);
        output.effect = CUIFontOutputBase::kEffectOutline;
        output.effectColor = SUIColorRecord(2, 0xFF0000FFu, 0x7F00FF00u);
        output.effectDx = 2;
        output.effectDy = 1;
        output.layerOffset = 3;
        output.fallbackChar = u'?';
    };
    CGlyphRecorder recorder(&font, 0xFFFFFFFFu, 14, 0);
    configure(recorder);
    recorder.OutputText({5, 9}, text);
    ASSERT_GT(recorder.calls.size(), 800u);
    // Each glyph of the test font lies on texture code % 2 at texel x = code.
    for (const CGlyphRecorder::SCall& call : recorder.calls)
        ASSERT_EQ(call.texture, font.GetTexture(uint32_t(call.texels.left % 2))) << char(call.texels.left);
    // The last glyphs find no room.
    const uint32_t room = uint32_t(recorder.calls.size() - 7);
    // Sized seven glyphs short of the recorded calls, so the stream fills up just before the end.
    // The origin, alpha and layer set below belong to the display, and the recorded calls do not
    // have them.
    CUIDisplay ui(uint16_t(room), 16, 16, 0);
    ui.originX = 7;
    ui.originY = -3;
    ui.alpha = 0.5f;
    ui.SetLayer(2);
    auto output = CUIFontOutput::CreateForFont(&ui, &font);
    configure(*output);
    output->OutputText({5, 9}, text);
    EXPECT_EQ(ui.FontStream().Count(), 4 * room);
    // Batches in text order, a new one at each change of texture id.
    auto id = [](const CDspTexture* texture) { return texture ? texture->GetId() : 0; };
    // next is where the coming batch has to begin. The batches must follow each other without gap
    // or overlap and cover exactly the four vertices of each glyph that fitted; layer 5 is the
    // display's 2 plus the offset 3.
    uint32_t next = 0;
    for (const SUIQuadBatch& batch : ui.FontBatches()) {
        EXPECT_EQ(batch.first, next);
        EXPECT_EQ(batch.layer, 5);
        for (uint32_t v = batch.first; v < batch.first + batch.count; v += 4)
            EXPECT_EQ(id(batch.texture), id(recorder.calls[v / 4].texture)) << "glyph " << v / 4;
        next += batch.count;
    }
    EXPECT_EQ(next, 4 * room);
    ui.ClearBatches();
    const std::vector<uint8_t> bytes = Bytes(ui.FontStream(), 0);
    ASSERT_GE(bytes.size(), 64u * room);
    for (uint32_t g = 0; g < room; ++g) {
        const CGlyphRecorder::SCall& call = recorder.calls[g];
        ASSERT_EQ(call.layer, 3);
        uint32_t corners[4];
        call.colour.Corners(corners);
        const int16_t xs[4] = {call.box.left, call.box.right, call.box.left, call.box.right};
        const int16_t ys[4] = {call.box.top, call.box.top, call.box.bottom, call.box.bottom};
        const int16_t us[4] = {call.texels.left, call.texels.right, call.texels.left, call.texels.right};
        const int16_t vs[4] = {call.texels.top, call.texels.top, call.texels.bottom, call.texels.bottom};
        for (int k = 0; k < 4; ++k) {
            // Vertex k of glyph g. From here each field must be the recorded value with the
            // display's changes on top: 7 and -3 added to the position, the alpha of each corner
            // colour halved, mask and texels untouched.
            const uint8_t* at = bytes.data() + 16 * (4 * g + k);
            ASSERT_EQ(Get16(at), int16_t(xs[k] + 7)) << "glyph " << g << " corner " << k;
            ASSERT_EQ(Get16(at + 2), int16_t(ys[k] - 3)) << "glyph " << g << " corner " << k;
            ASSERT_EQ(Get32(at + 4), UIColorScaleAlpha(corners[k], 0.5f)) << "glyph " << g << " corner " << k;
            ASSERT_EQ(Get32(at + 8), call.mask) << "glyph " << g << " corner " << k;
            ASSERT_EQ(Get16(at + 12), us[k]) << "glyph " << g << " corner " << k;
            ASSERT_EQ(Get16(at + 14), vs[k]) << "glyph " << g << " corner " << k;
        }
    }
}

// --- the frame ------------------------------------------------------------------

TEST_F(UIDisplayTest, RenderResetsAlphaAndLayerButKeepsTheOrigin)
{
    CUIDisplay ui(100, 100, 10, 0);
    ui.originX = 5;
    ui.originY = 5;
    ui.alpha = 0.5f;
    ui.SetLayer(7);
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFF102030u), true, 0);
    // Makes the vertices readable while alpha, layer and origin are still as set: 0xFF x 0.5 =
    // 127.5 is stored as 0x7F, and the last corner lies at y = 10 + 5.
    ui.ClearBatches();
    const std::vector<SQuadVertex> v = QuadVertices(ui.QuadStream(), 0);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].colour, 0x7F102030u);
    EXPECT_EQ(v[0].x, 5);
    EXPECT_EQ(v[3].y, 15);
    ui.BeginFrame();
    ui.Render(640, 480);
    EXPECT_EQ(ui.alpha, 1.0f);
    EXPECT_EQ(ui.GetLayer(), 0);
    EXPECT_EQ(ui.GetHighestLayer(), 0);
    // The origin belongs to the caller and outlasts the frame, unlike alpha and layer, which must
    // be set again for each frame.
    EXPECT_EQ(ui.originX, 5);
    EXPECT_EQ(ui.originY, 5);
}

// The vertex buffer each lock of the frame went to, in order.
std::vector<std::string> LockedBuffers(IDirect3DDevice9* device)
{
    std::vector<std::string> locked;
    for (const std::string& line : dsptest::Calls(device, "VertexBuffer::Lock")) {
        // Keeps the log line up to its first comma, the part that names the buffer, so two equal
        // strings mean a lock of the same buffer.
        locked.push_back(line.substr(0, line.find(',')));
    }
    return locked;
}

TEST_F(UIDisplayTest, StreamsAlternateBuffersAndLockOnceAFrame)
{
    CUIDisplay ui(100, 100, 10, 0);
    const SUILineVertex line[2] = {{{0, 0}, 0xFFFFFFFFu}, {{5, 5}, 0xFFFFFFFFu}};
    // Three batches for each of three streams: the quads differ in layer, the glyphs in texture,
    // the lines by their first argument. Nothing can be merged, which gives the 9 draws counted
    // below.
    auto fill = [&] {
        for (int i = 0; i < 3; ++i) {
            ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, i);
            ui.AddGlyphQuad(Texture(i), Rect(0, 0, 10, 10), {}, SUIColorRecord(0xFFFFFFFFu), 0xFF000000u, 0);
            ui.AddLine(i, line);
        }
    };
    std::vector<std::vector<std::string>> frames;
    for (int frame = 0; frame < 3; ++frame) {
        ClearLog();
        EXPECT_EQ(ui.GetBufferIndex(), uint32_t(frame & 1));
        fill();
        frames.push_back(LockedBuffers(device_));
        ui.Render(640, 480);
        EXPECT_EQ(Draws().size(), 9u);
    }
    ASSERT_EQ(frames[0].size(), 3u) << "quads, glyphs, lines: one lock each";
    ASSERT_EQ(frames[1].size(), 3u);
    for (size_t s = 0; s < 3; ++s) {
        // Frames 0 and 1 must use different buffers of a stream and frame 2 the first one again.
        // The fixed order in fill makes position s the same stream in each frame.
        EXPECT_NE(frames[0][s], frames[1][s]) << "stream " << s;
        EXPECT_EQ(frames[0][s], frames[2][s]) << "stream " << s;
    }
    // The log was cleared at the start of each frame, so these are the locks of the last one;
    // 0x2000 is D3DLOCK_DISCARD, which lets the driver give fresh memory instead of waiting for
    // the GPU.
    for (const std::string& line : dsptest::Calls(device_, "VertexBuffer::Lock")) {
        EXPECT_NE(line.find("0x00002000"), std::string::npos) << "discard: " << line;
    }
}

TEST_F(UIDisplayTest, ASuspendedFrameDrawsNothingButFlips)
{
    CUIDisplay ui(100, 100, 10, 0);
    ui.suspended = 1;
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 0);
    ClearLog();
    ui.Render(640, 480);
    EXPECT_TRUE(Draws().empty());
    // The frame is closed as usual, with batches dropped and the buffer index moved on, so drawing
    // can resume on a later frame. The suspended mark is the caller's to clear: Render leaves it
    // at 1.
    EXPECT_EQ(ui.GetBufferIndex(), 1u);
    EXPECT_TRUE(ui.QuadBatches().empty());
    EXPECT_EQ(ui.QuadStream().Count(), 0u);
    EXPECT_EQ(ui.suspended, 1);
}

TEST_F(UIDisplayTest, AddsAfterClearBatchesWaitForTheNextFrame)
{
    CUIDisplay ui(100, 100, 10, 0);
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 0);
    ui.ClearBatches();
    // Between ClearBatches and BeginFrame additions are ignored, for the streams are already
    // unlocked and must match the recorded batches. The layer 1 quad below would otherwise be a
    // second batch.
    EXPECT_FALSE(ui.IsAccepting());
    EXPECT_FALSE(ui.QuadStream().IsLocked(0));
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 1);
    const SUILineVertex line[2] = {{{0, 0}, 0xFFFFFFFFu}, {{5, 5}, 0xFFFFFFFFu}};
    ui.AddLine(0, line);
    EXPECT_EQ(ui.QuadBatches().size(), 1u);
    EXPECT_EQ(ui.QuadStream().Count(), 4u) << "counts and batches stay";
    EXPECT_TRUE(ui.LineBatches().empty());
    ui.BeginFrame();
    ui.AddLine(0, line);
    EXPECT_EQ(ui.LineBatches().size(), 1u);
}

TEST_F(UIDisplayTest, FrameStatesAndTransforms)
{
    CUIDisplay ui(100, 100, 10, 0);
    CDspTexture* texture = Texture(4);  // 128 x 64
    ASSERT_EQ(texture->GetWidth(), 128u);
    ui.AddQuad(Rect(0, 0, 10, 10), texture, Rect(0, 0, 1, 1), SUIColorRecord(0xFFFFFFFFu), true, 0);
    // The same display draws one blended quad with a texture and, a layer higher, an opaque flat
    // one, so both sets of states show in one frame, in a known order.
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), false, 1);
    ClearLog();
    ui.Render(1280, 720);
    std::vector<d3d::DrawSnapshot> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    const d3d::DrawSnapshot& blended = draws[0];
    EXPECT_EQ(blended.RenderState(D3DRS_COLORWRITEENABLE), 7u);
    EXPECT_EQ(blended.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(blended.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(blended.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(blended.RenderState(D3DRS_BLENDOP), DWORD(D3DBLENDOP_ADD));
    EXPECT_EQ(blended.RenderState(D3DRS_ALPHATESTENABLE), 0u);
    EXPECT_EQ(blended.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(blended.RenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(blended.RenderState(D3DRS_ZFUNC), DWORD(D3DCMP_ALWAYS));
    EXPECT_EQ(blended.samplers[0].states[D3DSAMP_MINFILTER], DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(blended.samplers[0].states[D3DSAMP_MIPFILTER], DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(blended.samplers[0].states[D3DSAMP_ADDRESSV], DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(blended.samplers[0].states[D3DSAMP_ADDRESSW], DWORD(D3DTADDRESS_CLAMP));
    const d3d::DrawSnapshot& opaque = draws[1];
    // Without blending alpha is written as well: 15 enables all four channels, against 7 for the
    // colours alone.
    EXPECT_EQ(opaque.RenderState(D3DRS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(opaque.RenderState(D3DRS_ALPHABLENDENABLE), 0u);

    // The constants each draw saw: one register at a time, straight to the device.
    const std::vector<std::string> constants = dsptest::Calls(device_, "SetVertexShaderConstantF");
    ASSERT_GE(constants.size(), 3u);
    for (const std::string& line : constants) {
        EXPECT_NE(line.find(", 1) = D3D_OK"), std::string::npos) << line;
    }
    // Quads and glyphs: P; lines: L without the half pixel; c1 per texture.
    const float p[4] = {65535.0f / 1280.0f, -65535.0f / 720.0f, -1.0f - 1.0f / 1280.0f, 1.0f + 1.0f / 720.0f};
    // Positions arrive as SHORT2N, a short divided by 32767, so 65535 / 1280 comes to about 2 /
    // 1280 for each pixel: pixel 640 gives about 1, and minus 1 that is the middle. Quads add a
    // half pixel shift of 1 / 1280, lines do not.
    const float l[4] = {65535.0f / 1280.0f, -65535.0f / 720.0f, -1.0f, 1.0f};
    // The same for texels: u / 32767 x 32767.5 / 128 is about u / 128, the coordinate from 0 to 1.
    const float c1[4] = {32767.5f / 128.0f, 32767.5f / 64.0f, 0.0f, 0.0f};
    float read[4];
    ui.AddGlyphQuad(texture, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8), SUIColorRecord(0xFF808080u), 0xFF000000u, 0);
    ui.Render(1280, 720);
    ASSERT_EQ(device_->GetVertexShaderConstantF(0, read, 1), D3D_OK);
    EXPECT_EQ(std::vector<float>(read, read + 4), std::vector<float>(p, p + 4));
    ASSERT_EQ(device_->GetVertexShaderConstantF(1, read, 1), D3D_OK);
    EXPECT_EQ(std::vector<float>(read, read + 4), std::vector<float>(c1, c1 + 4));
    const SUILineVertex line[2] = {{{0, 0}, 0xFFFFFFFFu}, {{5, 5}, 0xFFFFFFFFu}};
    ui.AddLine(0, line);
    ui.Render(1280, 720);
    ASSERT_EQ(device_->GetVertexShaderConstantF(0, read, 1), D3D_OK);
    EXPECT_EQ(std::vector<float>(read, read + 4), std::vector<float>(l, l + 4));
}

TEST_F(UIDisplayTest, TheEndOfTheFrameUnbindsEverything)
{
    CUIDisplay ui(100, 100, 10, 0);
    ui.AddQuad(Rect(0, 0, 10, 10), Texture(1), Rect(0, 0, 1, 1), SUIColorRecord(0xFFFFFFFFu), true, 0);
    ui.Render(640, 480);
    IDirect3DBaseTexture9* bound = nullptr;
    for (DWORD s = 0; s < 4; ++s) {
        ASSERT_EQ(device_->GetTexture(s, &bound), D3D_OK);
        EXPECT_EQ(bound, nullptr) << "sampler " << s;
        // The cache has to forget the texture together with the device; if it still held it,
        // binding the same texture in the next frame could be taken as already done.
        EXPECT_EQ(DspEngine().renderStateCache->textures[s], nullptr) << "sampler " << s;
    }
    IDirect3DIndexBuffer9* indices = nullptr;
    ASSERT_EQ(device_->GetIndices(&indices), D3D_OK);
    EXPECT_EQ(indices, nullptr);
    IDirect3DVertexShader9* vs = nullptr;
    ASSERT_EQ(device_->GetVertexShader(&vs), D3D_OK);
    EXPECT_EQ(vs, nullptr);
    // The next frame binds its shaders again although the cache saw them.
    ui.AddQuad(Rect(0, 0, 10, 10), Texture(1), Rect(0, 0, 1, 1), SUIColorRecord(0xFFFFFFFFu), true, 0);
    ClearLog();
    ui.Render(640, 480);
    const std::vector<d3d::DrawSnapshot> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].vertexShader, 0u);
    EXPECT_NE(draws[0].pixelShader, 0u);
    EXPECT_NE(draws[0].samplers[0].texture, 0u);
}

// --- elements ---------------------------------------------------------------------

TEST_F(UIDisplayTest, ElementLayersAboveTheDisplaysAreDrawnAndElementsGoFirst)
{
    CUIDisplay ui(100, 100, 10, 0);
    CRecordingElement element(ui, device_);
    EXPECT_EQ(ui.Elements().size(), 1u);
    element.layers = {3, 9};
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 0);
    ui.AddQuad(Rect(0, 0, 10, 10), nullptr, {}, SUIColorRecord(0xFFFFFFFFu), true, 3);
    ui.SetLayer(6);
    EXPECT_EQ(element.layer, 6);
    ClearLog();
    ui.Render(1000, 500);
    // Called once for each layer in use, whoever uses it: 0 has only a quad, 3 has both, 9 only
    // the element. The unused layers between are skipped, and the draw counts 0, 1, 2 show the
    // element going before the quad of its layer.
    ASSERT_EQ(element.renders.size(), 3u);
    EXPECT_EQ(element.renders[0], (std::pair<uint8_t, size_t>{0, 0}));
    EXPECT_EQ(element.renders[1], (std::pair<uint8_t, size_t>{3, 1})) << "before layer 3's quad";
    EXPECT_EQ(element.renders[2], (std::pair<uint8_t, size_t>{9, 2}));
    // Two transforms are handed over: normalized takes coordinates from 0 to 1 to clip space,
    // while position is the one for pixels with its half pixel shift, here 1 / 1000.
    EXPECT_EQ(element.normalized[0], 2.0f);
    EXPECT_EQ(element.normalized[1], -2.0f);
    EXPECT_EQ(element.position[2], -1.0f - 1.0f / 1000.0f);
    EXPECT_EQ(element.clears, 1);
    // Render itself ended the frame and began the next one on the element, so the layer is back at
    // 0 and the buffer index has moved on.
    EXPECT_EQ(element.begins, 1);
    EXPECT_EQ(element.layer, 0);
    EXPECT_EQ(element.bufferIndex, 1u);
}

TEST_F(UIDisplayTest, ElementsRegisterOnceAndLeaveWhenDestroyed)
{
    CUIDisplay ui(100, 100, 10, 0);
    {
        CRecordingElement element(ui, device_);
        // The element's constructor has already registered it, so this second call must not add it
        // twice; its destructor at the end of the block takes it out again.
        ui.AddElement(&element);
        EXPECT_EQ(ui.Elements().size(), 1u);
    }
    EXPECT_TRUE(ui.Elements().empty());
}


// --- perspective quads ---------------------------------------------------------

std::vector<SUIDisplayVertex> Vertices3D(const CUIVertexStream& stream, uint32_t index)
{
    const std::vector<uint8_t> bytes = Bytes(stream, index);
    std::vector<SUIDisplayVertex> out;
    // Stops at the stream's count, so leftovers further on in the buffer are not read. A vertex is
    // 28 bytes: three floats of position, two packed colours, two floats of texel.
    for (uint32_t k = 0; k < stream.Count() && 28 * (k + 1) <= bytes.size(); ++k) {
        const uint8_t* p = bytes.data() + 28 * k;
        SUIDisplayVertex v;
        v.x = GetFloat(p);
        v.y = GetFloat(p + 4);
        v.z = GetFloat(p + 8);
        v.diffuse = Get32(p + 12);
        v.specular = Get32(p + 16);
        v.u = GetFloat(p + 20);
        v.v = GetFloat(p + 24);
        out.push_back(v);
    }
    return out;
}

// Fills a quad in the order top-left, top-right, bottom-left, bottom-right, in screen fractions
// from 0 to 1. Bit 0 of k chooses right and bit 1 bottom, which gives texels (0, 0), (16, 0), (0,
// 16) and (16, 16).
void Corners(SUIDisplayVertex quad[4], float z = 1.0f)
{
    const float xs[4] = {0.1f, 0.4f, 0.1f, 0.4f}, ys[4] = {0.2f, 0.2f, 0.6f, 0.6f};
    for (int k = 0; k < 4; ++k) {
        quad[k].x = xs[k];
        quad[k].y = ys[k];
        quad[k].z = z;
        quad[k].diffuse = 0xFF804020u;
        quad[k].specular = 0x80FF0000u;
        quad[k].u = float(16 * (k & 1));
        quad[k].v = float(16 * (k >> 1));
    }
}

TEST_F(UIDisplayTest, PerspectiveQuadsBatchByKindAndDrawWithTheirShaders)
{
    CUIDisplay ui(100, 100, 10, 0);
    CUIDisplayQuad3DElement element(ui);
    EXPECT_EQ(element.Stream().Capacity(), 2000u);
    EXPECT_EQ(element.Stream().Buffer(0)->Flags(), 0x0Bu);
    EXPECT_EQ(element.Stream().Stride(), 28u);
    SUIDisplayVertex quad[4];
    Corners(quad, 2.0f);
    CDspTexture* texture = Texture(4);
    element.AddQuad(texture, quad, true, 0);
    element.AddQuad(texture, quad, true, 0);
    // A transition quad has kind 1 and so cannot join the two before it, although texture and
    // layer are the same.
    element.AddTransitionQuad(texture, quad, 0);
    ASSERT_EQ(element.Batches().size(), 2u);
    EXPECT_EQ(element.Batches()[0].count, 8);
    EXPECT_EQ(element.Batches()[1].kind, 1);
    EXPECT_EQ(element.Batches()[1].first, 8);
    ui.SetLayer(2);
    // Layer 2 plus offset 1 puts this quad last, in layer 3. With neither texture nor blending it
    // needs its own shaders and states, as checked after the render.
    element.AddQuad(nullptr, quad, false, 1);
    ASSERT_EQ(element.Batches().size(), 3u);
    EXPECT_EQ(element.Batches()[2].layer, 3);

    ClearLog();
    ui.Render(800, 600);
    const std::vector<d3d::DrawSnapshot> draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].streams[0].offset, 0u);
    EXPECT_EQ(draws[0].streams[0].stride, 28u);
    EXPECT_EQ(draws[0].primitiveCount, 4u);
    EXPECT_EQ(draws[1].streams[0].offset, 8u * 28u);
    EXPECT_EQ(draws[0].vertexShader, draws[1].vertexShader);
    EXPECT_NE(draws[0].pixelShader, draws[1].pixelShader) << "the transition's own pixel shader";
    EXPECT_EQ(draws[1].RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(draws[1].samplers[0].states[D3DSAMP_MAGFILTER], DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(draws[1].samplers[0].states[D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP));
    EXPECT_NE(draws[2].vertexShader, draws[0].vertexShader);
    EXPECT_EQ(draws[2].RenderState(D3DRS_COLORWRITEENABLE), 15u);
    EXPECT_EQ(draws[2].RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_NE(draws[2].pixelShader, draws[0].pixelShader);
    EXPECT_NE(draws[2].pixelShader, draws[1].pixelShader);
    // Q and the texel scale of the textured quads: the last upload is the flat one's Q.
    float read[4];
    ASSERT_EQ(device_->GetVertexShaderConstantF(0, read, 1), D3D_OK);
    // 2x - 1 and 1 - 2y take fractions of the screen to clip space; x = 0.1 gives -0.8. No half
    // pixel shift is expected here.
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{2.0f, -2.0f, -1.0f, 1.0f}));
    ASSERT_EQ(device_->GetVertexShaderConstantF(1, read, 1), D3D_OK);
    // Register 1 still holds the size of texture 4 from the textured draws, as the flat draw after
    // them leaves it alone: texel 16 of 128 gives 0.125.
    EXPECT_EQ(std::vector<float>(read, read + 4), (std::vector<float>{1.0f / 128.0f, 1.0f / 64.0f, 0.0f, 0.0f}));
    EXPECT_TRUE(element.Batches().empty());
    EXPECT_EQ(element.bufferIndex, 1u);
}

TEST_F(UIDisplayTest, PerspectiveQuadsCopyTheirVerticesAndDropThe2001st)
{
    CUIDisplay ui(100, 100, 10, 0);
    CUIDisplayQuad3DElement element(ui);
    SUIDisplayVertex quad[4];
    Corners(quad, 2.0f);
    for (int i = 0; i < 501; ++i) {
        // The blend flag changes from call to call, so no quad joins the batch before it. The
        // 501st then opens a batch of its own that stays empty.
        element.AddQuad(nullptr, quad, i & 1, 0);
    }
    EXPECT_EQ(element.Stream().Count(), 2000u);
    int32_t written = 0;
    for (const SUIDisplayQuadBatch& b : element.Batches()) {
        written += b.count;
    }
    EXPECT_EQ(written, 2000);
    EXPECT_EQ(element.Batches().back().count, 0) << "the 501st quad has no room";
    ui.ClearBatches();
    const std::vector<SUIDisplayVertex> v = Vertices3D(element.Stream(), 0);
    ASSERT_EQ(v.size(), 2000u);
    // Vertex 1999 is the bottom-right corner of the 500th quad, so the last quad that fits is
    // written whole.
    EXPECT_EQ(v[1999].x, 0.4f);
    EXPECT_EQ(v[1999].z, 2.0f);
    EXPECT_EQ(v[1999].diffuse, 0xFF804020u);
    EXPECT_EQ(v[1999].specular, 0x80FF0000u);
    EXPECT_EQ(v[1999].u, 16.0f);
}

TEST_F(UIDisplayTest, RotatedTextureQuadsTurnTheTextureInsideTheSameQuad)
{
    CUIDisplay ui(100, 100, 10, 0);
    CUIDisplayQuad3DElement element(ui);
    const SUIFloatRect screen{0.25f, 0.5f, 0.75f, 1.0f};
    element.AddRotatedTextureQuad(Texture(0), screen, Rect(0, 0, 64, 32), 0x80FFFFFFu, true, 0, {32, 16}, 0.0f);
    element.AddRotatedTextureQuad(Texture(0), screen, Rect(0, 0, 64, 32), 0x80FFFFFFu, true, 0, {32, 16},
                                  float(std::numbers::pi / 2));
    ASSERT_EQ(element.Batches().size(), 1u);
    ui.ClearBatches();
    const std::vector<SUIDisplayVertex> v = Vertices3D(element.Stream(), 0);
    ASSERT_EQ(v.size(), 8u);
    const float corners[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.25f, 1.0f}, {0.75f, 1.0f}};
    const float flat[4][2] = {{0, 0}, {64, 0}, {0, 32}, {64, 32}};
    // A quarter turn about (32, 16): the corner (0, 0) takes (16, 48), and
    // so on round the rectangle.
    const float turned[4][2] = {{16, 48}, {16, -16}, {48, 48}, {48, -16}};
    // About the pivot (32, 16), (dx, dy) turns into (dy, -dx): the corner (0, 0) is (-32, -16)
    // from it, becomes (-16, 32) and ends at (16, 48). The coordinates may leave the texel
    // rectangle and are not clamped to it.
    for (int k = 0; k < 4; ++k) {
        for (int q = 0; q < 2; ++q) {
            const SUIDisplayVertex& x = v[size_t(4 * q + k)];
            EXPECT_EQ(x.x, corners[k][0]);
            EXPECT_EQ(x.y, corners[k][1]);
            EXPECT_EQ(x.z, 1.0f);
            EXPECT_EQ(x.diffuse, 0x80FFFFFFu);
            EXPECT_EQ(x.specular, 0x80FFFFFFu);
        }
        EXPECT_EQ(v[size_t(k)].u, flat[k][0]) << k;
        EXPECT_EQ(v[size_t(k)].v, flat[k][1]) << k;
        // pi / 2 is not exact as a float, so its cosine is slightly off zero; the unturned quad
        // can be compared exactly.
        EXPECT_NEAR(v[size_t(4 + k)].u, turned[k][0], 1e-4) << k;
        EXPECT_NEAR(v[size_t(4 + k)].v, turned[k][1], 1e-4) << k;
    }
}

TEST_F(UIDisplayTest, PerspectiveQuadsTakeTheElementsLayer)
{
    CUIDisplay ui(100, 100, 10, 0);
    CUIDisplayQuad3DElement element(ui);
    SUIDisplayVertex quad[4];
    Corners(quad);
    ui.SetLayer(254);
    element.AddQuad(nullptr, quad, true, 3);
    // 254 + 3 = 257 keeps only its low 8 bits. The wrapped layer has to be used in MarkLayers too,
    // or the display would not call the element for the layer its batch is in.
    ASSERT_EQ(element.Batches().size(), 1u);
    EXPECT_EQ(element.Batches()[0].layer, 1) << "8-bit wrap";
    uint8_t used[256] = {};
    EXPECT_EQ(element.MarkLayers(used), 1);
    EXPECT_EQ(used[1], 1);
    ClearLog();
    ui.Render(640, 480);
    EXPECT_EQ(Draws().size(), 1u);
}

TEST_F(UIDisplayTest, PerspectiveQuadsDrawNoFurtherThanTheSharedIndicesReach)
{
    // Room for 10 quads in the index buffer, 20 perspective quads in one batch.
    CUIDisplay ui(10, 10, 0, 0);
    CUIDisplayQuad3DElement element(ui);
    SUIDisplayVertex quad[4];
    Corners(quad);
    // All 20 quads, 80 vertices, fit the element's own stream. The limit is met only at drawing:
    // 10 quads have indices, so 20 triangles over 40 vertices are drawn and the rest of the batch
    // is left out.
    for (int i = 0; i < 20; ++i) {
        element.AddQuad(nullptr, quad, true, 0);
    }
    ClearLog();
    ui.Render(640, 480);
    const std::vector<d3d::DrawSnapshot> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitiveCount, 20u);
    EXPECT_EQ(draws[0].numVertices, 40u);
    EXPECT_TRUE(d3d::test::ValidationErrors(device_).empty());
}

// The declaration the device holds after a frame that drew one kind.
std::vector<D3DVERTEXELEMENT9> Declaration(IDirect3DDevice9* device)
{
    IDirect3DVertexDeclaration9* declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> elements;
    if (device->GetVertexDeclaration(&declaration) != D3D_OK || !declaration) {
        return elements;
    }
    // The first call with no array only asks for the count, which includes the end marker; the
    // second fills the array.
    UINT count = 0;
    declaration->GetDeclaration(nullptr, &count);
    elements.resize(count);
    declaration->GetDeclaration(elements.data(), &count);
    // GetVertexDeclaration added a reference, which has to be given back here.
    declaration->Release();
    elements.pop_back();  // the end marker
    return elements;
}

TEST_F(UIDisplayTest, VertexFormatsDeclareTheirElementsInTableOrder)
{
    struct SElement {
        WORD offset;
        BYTE type, usage, index;
    };
    const std::vector<SElement> quad = {{0, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_POSITION, 0},
                                        {4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                                        {8, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_TEXCOORD, 0}};
    // The glyph vertex has a second colour at offset 8 for the channel mask, which pushes the
    // texel to 12.
    const std::vector<SElement> font = {{0, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_POSITION, 0},
                                        {4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                                        {8, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
                                        {12, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_TEXCOORD, 0}};
    const std::vector<SElement> line = {{0, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_POSITION, 0},
                                        {4, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0}};
    const std::vector<SElement> perspective = {{0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
                                               {12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
                                               {16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1},
                                               {20, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0}};
    CUIDisplay ui(10, 10, 10, 0);
    CUIDisplayQuad3DElement element(ui);
    const SUILineVertex lineVertices[2] = {{{0, 0}, 0xFFFFFFFFu}, {{5, 5}, 0xFFFFFFFFu}};
    SUIDisplayVertex corners[4];
    Corners(corners);
    const struct {
        const char* name;
        std::function<void()> add;
        const std::vector<SElement>& expected;
    } cases[] = {
        {"quads", [&] { ui.AddQuad(Rect(0, 0, 4, 4), nullptr, {}, SUIColorRecord(), true, 0); }, quad},
        {"glyphs", [&] { ui.AddGlyphQuad(Texture(1), Rect(0, 0, 4, 4), {}, SUIColorRecord(), 0xFF000000u, 0); }, font},
        {"lines", [&] { ui.AddLine(0, lineVertices); }, line},
        {"perspective quads", [&] { element.AddQuad(nullptr, corners, true, 0); }, perspective},
    };
    for (const auto& c : cases) {
        c.add();
        ui.Render(640, 480);
        const std::vector<D3DVERTEXELEMENT9> elements = Declaration(device_);
        ASSERT_EQ(elements.size(), c.expected.size()) << c.name;
        // Besides type and usage the order counts too: row i of the table must be element i of the
        // declaration, all in stream 0.
        for (size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(elements[i].Stream, 0) << c.name << " " << i;
            EXPECT_EQ(elements[i].Offset, c.expected[i].offset) << c.name << " " << i;
            EXPECT_EQ(elements[i].Type, c.expected[i].type) << c.name << " " << i;
            EXPECT_EQ(elements[i].Usage, c.expected[i].usage) << c.name << " " << i;
            EXPECT_EQ(elements[i].UsageIndex, c.expected[i].index) << c.name << " " << i;
        }
    }
}

}  // namespace
