// The monitor effect: bars from the shared generator, bands rolling by the
// table, mirrored tiles, and the sizes it must not trust.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "interface/Desktop.h"
#include "interface/InterfaceMonitorEffect.h"
#include "tests/interface/InterfaceTestSupport.h"
#include "tests/display/DspTestSupport.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplay.h"
#include "ui/UIDisplayQuad3DElement.h"
#include "ui/UITemplates.h"

using Client::Interface::CMonitorEffect;
using Client::Interface::SMonitorBar;

namespace {

// Runs CMonitorEffect against the display test device and reads back the quads it queues, so that
// spawning, mirroring, band movement and clipping can be compared with numbers worked out in the
// tests. The fixture writes two small textures to a scratch folder, then builds a desktop, a
// display and a 3D-quad element. Effect() swaps the desktop's templates and quad element for the
// fixture's own, which is why each Draw lands where Tiles() and Quads3D() can decode it. Bar
// positions come from std::rand, so the spawning test seeds it and replays the same sequence
// beside the effect.
struct SQuad3D {
    // Positions come back as fractions of an 800 x 600 screen, so the tests multiply x by 800 and
    // y by 600 to get pixels. The u and v values stay in texels: the whole bar texture ends at 64
    // and 8.
    float x0, y0, x1, y1;  // top-left and bottom-right corners
    uint32_t colour;
    float u0, v0, u1, v1;
};

class MonitorEffectTest : public dsptest::DisplayTest {
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        MakeDevice();
        EXPECT_TRUE(display_->BeginFrame());
        // mkdtemp replaces the six X characters in place, so the name must sit in a string that
        // may be written to, and folder_ can take it only after the call has succeeded.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-monitor-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        folder_ = pattern;
        // The tests count on these sizes: 32-pixel tiles split a 100 x 70 area into 4 x 3, and a
        // whole bar texture spans 64 x 8 texels.
        WriteTexture("wmap_monitor.dds", 32, 32);
        WriteTexture("wmap_monitor_bar.dds", 64, 8);
        DspEngine().textures->SetSearchPath(folder_, 2);
        desktop_ = MakeDesktop();
        ui_ = std::make_unique<CUIDisplay>(100, 400, 10, 0);
        quads_ = std::make_unique<CUIDisplayQuad3DElement>(*ui_);
        // The tiles are checked against entry 10 (alpha 0x40, colour 0x102030) and the bands
        // against entry 11 (colour 0xFF4010), so changing either one changes the expected colours
        // below.
        templates_.colors[10] = SUIColorRecord(0, 0x40102030u, 0xF0405060u);
        templates_.colors[11] = SUIColorRecord(0x80FF4010u);
    }
    void TearDown() override
    {
        // The 3D element was built over *ui_, so it goes before the display; the base class tears
        // down last, after everything made on its device.
        quads_.reset();
        ui_.reset();
        desktop_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        DisplayTest::TearDown();
    }
    void WriteTexture(const std::string& name, uint32_t width, uint32_t height)
    {
        tools::d3dx::DdsShape shape;
        shape.width = width;
        shape.height = height;
        const std::vector<uint8_t> bytes = tools::d3dx::DdsFile(shape);
        // The stream is a temporary: it closes at the end of the statement, so the whole file is
        // on disk before a texture is loaded from it.
        std::ofstream(folder_ + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Leaving out one texture lets a test see the other part of the effect alone. A failed ASSERT
    // in here leaves this helper but not the test that called it.
    void AddTextures(bool tiles = true, bool bar = true)
    {
        if (tiles) {
            ASSERT_TRUE(desktop_->AddTexture("wmap_monitor", "wmap_monitor.dds"));
            ASSERT_EQ(desktop_->FindTexture("wmap_monitor")->GetWidth(), 32u);
        }
        if (bar) {
            ASSERT_TRUE(desktop_->AddTexture("wmap_monitor_bar", "wmap_monitor_bar.dds"));
        }
    }
    // A game desktop over an empty template set; the effects take the
    // test's own set, display and 3D-quad element.
    std::unique_ptr<Client::Interface::CDesktop> MakeDesktop()
    {
        // The old desktop is destroyed before the new one is built. Without this, an assignment
        // such as desktop_ = MakeDesktop() would keep both alive until the new one was complete.
        desktop_.reset();
        return std::make_unique<Client::Interface::CDesktop>(
            nullptr, nullptr, itest::WriteDesktopFolder(desktopFolder_, SToolUITemplateSet{}), SUIRect{0, 0, 800, 600});
    }
    CMonitorEffect Effect(SUIRect area)
    {
        CMonitorEffect effect(desktop_.get(), area);
        effect.templates = &templates_;
        effect.quads = quads_.get();
        return effect;
    }
    // The 3D element's quads of this frame.
    std::vector<SQuad3D> Quads3D()
    {
        // In spite of its name the call leaves the batch list readable: a test still looks at
        // Batches().at(0) after Quads3D() has run.
        quads_->ClearBatches();
        const std::vector<uint8_t> bytes = uitest::Bytes(quads_->Stream(), quads_->bufferIndex);
        std::vector<SQuad3D> out;
        // Count() is in vertices, four to a quad, so 20 vertices give q = 0 to 4 and an incomplete
        // last quad would be dropped.
        for (size_t q = 0; (q + 1) * 4 <= quads_->Stream().Count(); ++q) {
            // A vertex takes 28 bytes, with x at 0, y at 4, the colour at 12, u at 20 and v at 24.
            // Vertex 0 is the top-left corner and vertex 3 the bottom-right, so quad 2 starts at
            // byte 224.
            const uint8_t* tl = bytes.data() + q * 4 * 28;
            const uint8_t* br = tl + 3 * 28;
            out.push_back({uitest::GetFloat(tl), uitest::GetFloat(tl + 4), uitest::GetFloat(br),
                           uitest::GetFloat(br + 4), uitest::Get32(tl + 12), uitest::GetFloat(tl + 20),
                           uitest::GetFloat(tl + 24), uitest::GetFloat(br + 20), uitest::GetFloat(br + 24)});
        }
        return out;
    }
    std::vector<uitest::SQuadVertex> Tiles()
    {
        ui_->ClearBatches();
        return uitest::QuadVertices(ui_->QuadStream(), ui_->GetBufferIndex());
    }

    std::string folder_;
    uitest::CScratchFolder desktopFolder_;
    std::unique_ptr<Client::Interface::CDesktop> desktop_;
    std::unique_ptr<CUIDisplay> ui_;
    std::unique_ptr<CUIDisplayQuad3DElement> quads_;
    CUITemplates templates_;
};

TEST_F(MonitorEffectTest, ConstructionAsEveryOwnerDoesIt)
{
    CMonitorEffect effect(desktop_.get(), SUIRect{1, 2, 3, 4});
    EXPECT_TRUE(effect.active);
    EXPECT_EQ(effect.time, 0.0f);
    EXPECT_EQ(effect.intensity, 0.5f);
    EXPECT_TRUE(effect.bandsOn);
    EXPECT_EQ(effect.bandCount, 2u);
    EXPECT_TRUE(effect.bars.empty());
    // The rectangle holds edges, not a width and a height: the fourth number comes back unchanged
    // as bottom.
    EXPECT_EQ(effect.area.bottom, 4);
    EXPECT_EQ(effect.templates, desktop_->GetTemplates()) << "the desktop's set";
    EXPECT_EQ(effect.quads, desktop_->GetQuadElement()) << "and its 3D-quad element";
    EXPECT_NE(effect.quads, nullptr);
}

TEST_F(MonitorEffectTest, AnInactiveEffectOnlyAdvancesTheTime)
{
    AddTextures(false, true);
    CMonitorEffect effect = Effect(SUIRect{0, 0, 100, 70});
    effect.bars.push_back(SMonitorBar{1.0f, 0, 0, 12, 8, {}});
    effect.active = false;
    std::srand(5);
    for (int i = 0; i < 40; ++i) {
        // Forty steps of 0.05 make 2.0 seconds. Had the bar aged, its life of 1.0 would have ended
        // at -1.0, and a spawn would have changed the number of bars.
        effect.Update(0.05f, SUIRect{0, 0, 64, 48});
    }
    EXPECT_NEAR(effect.time, 2.0f, 1e-5f);
    ASSERT_EQ(effect.bars.size(), 1u);
    EXPECT_EQ(effect.bars[0].life, 1.0f) << "not aged";
    // Active again: the bands stand where the advanced time puts them.
    effect.active = true;
    effect.bandCount = 1;
    effect.bars.clear();
    effect.Draw(nullptr, *ui_, 3);
    const std::vector<SQuad3D> quads = Quads3D();
    ASSERT_EQ(quads.size(), 1u);
    // At time 2 this is 177.5 + 315.5 = 493, which wraps by the area's height of 70 to 3, so the
    // 5-pixel band covers 3 to 8. With no picture passed to Draw, the band is the one quad
    // expected.
    const float y = std::fmod(17.75f * effect.time * 5.0f + 315.5f, 70.0f);
    EXPECT_NEAR(quads[0].y0 * 600.0f, y, 1e-3f);
    EXPECT_NEAR(quads[0].y1 * 600.0f, std::min(y + 5.0f, 70.0f), 1e-3f);
    EXPECT_EQ(quads_->Batches().at(0).layer, 3);
}

TEST_F(MonitorEffectTest, BarsSpawnOnlyOnOneInSixAndReuseTheFirstDeadOne)
{
    const SUIRect area{0, 0, 100, 70};
    const SUIRect source{0, 0, 64, 48};
    CMonitorEffect effect = Effect(area);
    // The generator's sequence, drawn ahead from the same seed.
    std::srand(1234);
    // A step uses one number, or five when a bar spawns, so 600 steps need at most 3000 of the
    // 4000.
    std::vector<int> draws(4000);
    for (int& d : draws) {
        d = std::rand();
    }
    std::srand(1234);
    // This cursor must move exactly as the effect draws: one number per update and four more on a
    // spawn. One draw too many or too few in Update would shift every later comparison.
    size_t next = 0;
    int spawns = 0;
    int reuses = 0;
    for (int step = 0; step < 600; ++step) {
        const std::vector<SMonitorBar> before = effect.bars;
        effect.Update(0.1f, source);
        const bool due = draws[next++] % 6 == 1;
        if (!due) {
            ASSERT_EQ(effect.bars.size(), before.size()) << step;
            continue;
        }
        ++spawns;
        // The first bar whose life (after ageing) fell below 0, else a new one.
        size_t index = before.size();
        for (size_t i = 0; i < before.size(); ++i) {
            // Ageing comes before spawning, so a bar that runs out in this very step can be reused
            // at once. The comparison is strict: a life of exactly 0 still holds its place.
            if (before[i].life - 0.1f < 0.0f) {
                index = i;
                break;
            }
        }
        reuses += index < before.size() ? 1 : 0;
        ASSERT_EQ(effect.bars.size(), index < before.size() ? before.size() : before.size() + 1) << step;
        const SMonitorBar& bar = effect.bars[index];
        // The order of the draws is part of the check: life, x, y, then width. Declarators
        // separated by commas are evaluated from left to right, so each next++ takes the following
        // number.
        const int lifeDraw = draws[next++] % 100, fxDraw = draws[next++] % 20, fyDraw = draws[next++] % 20;
        const int widthDraw = draws[next++] % 3;
        EXPECT_FLOAT_EQ(bar.life, float(lifeDraw) * 0.01f * 2.5f + 1.0f);
        EXPECT_GE(bar.life, 1.0f);
        EXPECT_LE(bar.life, 3.475f + 1e-6f);
        // The factors 80 and 50 are the area's 100 x 70 less 20 each way, and 20 is also the
        // widest bar (12 + 4 x 2). The largest draw, 19, puts x0 at 76, so even that bar ends at
        // 96, inside the area.
        EXPECT_FLOAT_EQ(bar.x0, 80.0f * float(fxDraw) * 0.05f);
        EXPECT_FLOAT_EQ(bar.y0, 50.0f * float(fyDraw) * 0.05f);
        EXPECT_FLOAT_EQ(bar.x1 - bar.x0, float(12 + 4 * widthDraw));
        EXPECT_FLOAT_EQ(bar.y1 - bar.y0, 8.0f);
        // The draws that place the bar also pick its piece of the picture, from 64 - 10 and 48 -
        // 10 texels. An x draw of 10 gives a bar at 40 and sx = 27, so the source runs from 29 to
        // 37.
        const int sx = int(54.0f * float(fxDraw) * 0.05f), sy = int(38.0f * float(fyDraw) * 0.05f);
        EXPECT_EQ(bar.source.left, sx + 2);
        EXPECT_EQ(bar.source.right, sx + 10);
        EXPECT_EQ(bar.source.top, sy - 2);
        EXPECT_EQ(bar.source.bottom, sy + 4);
    }
    EXPECT_GT(spawns, 50);
    EXPECT_GT(reuses, 10);
    EXPECT_LT(effect.bars.size(), size_t(spawns));
}

TEST_F(MonitorEffectTest, TilesCoverTheAreaWithWholeMirroredTiles)
{
    AddTextures(true, false);
    CMonitorEffect effect = Effect(SUIRect{10, 20, 110, 90});
    effect.time = 0.3f;
    effect.Draw(nullptr, *ui_, 4);
    const std::vector<uitest::SQuadVertex> v = Tiles();
    ASSERT_EQ(v.size(), 12u * 4u) << "4 x 3 tiles";
    ASSERT_EQ(ui_->QuadBatches().size(), 1u) << "one texture, one batch";
    // Tiles go one layer above the layer passed to Draw, while the bands use that layer itself.
    EXPECT_EQ(ui_->QuadBatches()[0].layer, 5);
    // 100 pixels make three whole columns and one of 4; 70 make two whole rows and one of 6. A cut
    // tile still spans the full 32 texels, so its picture is squeezed, not cropped.
    const int xs[] = {0, 32, 64, 96}, ws[] = {32, 32, 32, 4};
    const int ys[] = {0, 32, 64}, hs[] = {32, 32, 6};
    // Texels of k mod 4 (u0, v0, u1, v1); k skips one after every row.
    const int texels[4][4] = {{0, 0, 32, 32}, {31, 0, -1, 32}, {31, 31, -1, -1}, {0, 31, 32, -1}};
    const uint32_t baseAlphaA = 0x40;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(col));
            const size_t q = size_t(row * 4 + col) * 4;
            // Each row of four tiles uses up five steps, so the second row starts at k = 5, which
            // is orientation 1. Counting four to a row would give every column the same
            // orientation from top to bottom.
            const int k = row * 5 + col;
            EXPECT_EQ(v[q].x, 10 + xs[col]);
            EXPECT_EQ(v[q].y, 20 + ys[row]);
            EXPECT_EQ(v[q + 3].x, 10 + xs[col] + ws[col]);
            EXPECT_EQ(v[q + 3].y, 20 + ys[row] + hs[row]);
            // A mirrored axis runs from 31 down to -1, which is the same 32 texels read backwards.
            EXPECT_EQ(v[q].u, texels[k % 4][0]);
            EXPECT_EQ(v[q].v, texels[k % 4][1]);
            EXPECT_EQ(v[q + 3].u, texels[k % 4][2]);
            EXPECT_EQ(v[q + 3].v, texels[k % 4][3]);
            // The lift: the row's base less the ripple.
            const int x = xs[col], y = ys[row];
            const float phase = std::sin(float((x + y) % 3) * 3.14159265f + 2.0f * 0.3f);
            // The result lies between -10 and 0, so subtracting it can only raise the alpha. For
            // the first tile sin(0.6) is about 0.565, delta is -7 and the alpha becomes 64 + 7 =
            // 71.
            const int delta = int((phase * 0.5f + 0.5f) * -20.0f * 0.5f);
            const uint32_t lift = uint8_t((row * 5) % 30 - delta);
            EXPECT_EQ(v[q].colour >> 24, std::min<uint32_t>(255, baseAlphaA + lift));
            EXPECT_EQ(v[q].colour & 0xFFFFFFu, 0x102030u);
        }
    }
}

TEST_F(MonitorEffectTest, BandsRollByTheTableAndTheUpwardOneLeavesAtTheTop)
{
    AddTextures(false, true);
    CMonitorEffect effect = Effect(SUIRect{0, 0, 100, 70});
    effect.bandCount = 5;
    // (time, band 4's top in area pixels, its bottom)
    const struct {
        float time;
        // Band 4 is 44.5 pixels high and climbs 18 pixels a second. From time 10 to 258 it moves
        // 4464 pixels, from 4 to -4460, which wraps by 70 to -50; its bottom is then at -5.5,
        // still above the area.
        float top, bottom;
    } cases[] = {
        {10.0f, 4.0f, 48.5f},
        {10.1f, 2.2f, 46.7f},  // moved up
        {258.0f, 0.0f, 0.0f},  // y = -50: wholly above, collapsed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Each case needs a fresh frame, or the five quads of the case before would be counted
        // again.
        ui_->BeginFrame();
        effect.time = c.time;
        effect.Draw(nullptr, *ui_, 0);
        const std::vector<SQuad3D> quads = Quads3D();
        ASSERT_EQ(quads.size(), 5u);
        EXPECT_NEAR(quads[4].y0 * 600.0f, c.top, 2e-2f);
        EXPECT_NEAR(quads[4].y1 * 600.0f, c.bottom, 2e-2f);
        EXPECT_EQ(quads[4].x0, 0.0f);
        EXPECT_NEAR(quads[4].x1, 100.0f / 800.0f, 1e-6f);
        // The bar texture whole, the tint's colour with alpha a + 50.
        EXPECT_EQ(quads[4].u1, 64.0f);
        EXPECT_EQ(quads[4].v1, 8.0f);
        const float s = std::sin(1.1f * c.time);
        // The sine part is at most 3.55 before truncation, so the alpha stays between 50 and 53.
        // At time 10 the sine is close to -1 and the alpha is 50.
        const uint32_t a = uint32_t(int((s * 0.5f + 0.5f) * 7.1f * 0.5f) + 50);
        EXPECT_EQ(quads[4].colour, a << 24 | 0xFFA474u);
    }
    // Row 0 at time 0: the tint of template colour 11 plus (20, 75, 70).
    ui_->BeginFrame();
    effect.time = 0.0f;
    effect.Draw(nullptr, *ui_, 0);
    // Green is 0x40 + 75 = 0x8B and blue 0x10 + 70 = 0x56; red is already 0xFF and stays there
    // instead of wrapping.
    EXPECT_EQ(Quads3D().at(0).colour, 0x45FF8B56u);
}

TEST_F(MonitorEffectTest, TearLinesAndBarsShowThePicture)
{
    AddTextures(false, true);
    CDspTexture picture(0, 64, 48, 0, 0, 0);
    // The room for a bar's left edge is 12 - 20 = -8, and a position draw of 19 turns that into -8
    // x 0.95 = -7.6. A 12-pixel bar then ends at 4.4, the numbers used below.
    CMonitorEffect effect = Effect(SUIRect{40, 30, 52, 100});  // 12 wide
    effect.bandCount = 1;
    effect.time = 0.0f;
    // A bar spawned in so narrow an area starts left of it.
    effect.bars.push_back(SMonitorBar{1.0f, -7.6f, 10.0f, 4.4f, 18.0f, SUIRect{5, 3, 13, 9}});
    // A bar below zero life stays in the list for reuse but must not be drawn.
    effect.bars.push_back(SMonitorBar{-0.5f, 0, 0, 12, 8, {}});
    effect.Draw(&picture, *ui_, 2);
    const std::vector<SQuad3D> quads = Quads3D();
    ASSERT_EQ(quads.size(), 3u) << "one live bar, a tear line and a band";
    EXPECT_FLOAT_EQ(quads[0].x0, 40.0f / 800.0f) << "clipped to the area";
    EXPECT_FLOAT_EQ(quads[0].x1, 44.4f / 800.0f);
    EXPECT_EQ(quads[0].colour, 0x78FFFFFFu);
    // Clipping moved the screen edge from 32.4 to 40, yet u0 is still the left edge of the source.
    EXPECT_EQ(quads[0].u0, 5.0f);
    EXPECT_EQ(quads[0].v1, 9.0f);
    // Tear line: 2.5 pixels high at the band's top, the picture's row there.
    const float y = std::fmod(315.5f, 70.0f);
    EXPECT_NEAR(quads[1].y0 * 600.0f, 30.0f + y, 1e-3f);
    EXPECT_NEAR((quads[1].y1 - quads[1].y0) * 600.0f, 2.5f, 1e-3f);
    EXPECT_EQ(quads[1].colour, 0xFFFFFFFFu);
    // 315.5 wraps to 35.5, and 35.5 / 70 x 48 is 24.3, so the line shows row 24 of the picture.
    EXPECT_EQ(quads[1].v0, float(int(y / 70.0f * 48.0f)));
    EXPECT_EQ(quads[1].u0, 1.0f) << "shift (0.5 x 3.1) truncated";
    EXPECT_EQ(quads[1].u1, 65.0f);
}

TEST_F(MonitorEffectTest, MissingOrBrokenTexturesAndCountsDoNotHang)
{
    const SUIRect area{0, 0, 100, 70};
    // (what, tile texture, bar texture, tile size forced, band count, tiles, 3D quads)
    const struct {
        const char* what;
        bool tiles, bar;
        // With -1 the size comes from the texture and 12 tiles appear. A size of 0 would be a step
        // that never gets across the area, so no tiles may be drawn.
        int32_t tileSize;
        uint32_t bands;
        size_t tileQuads, quads3D;
    } cases[] = {
        {"no wmap_monitor", false, true, -1, 2, 0, 2},
        {"a tile texture of width 0", true, true, 0, 2, 0, 2},
        {"band count 9", true, true, -1, 9, 12, 5},
        {"no bar texture", true, false, -1, 2, 12, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Textures stay with the desktop they were added to, so each case gets a new one;
        // otherwise the last case would still find the bar texture of the earlier ones.
        desktop_ = MakeDesktop();
        AddTextures(c.tiles, c.bar);
        ui_->BeginFrame();
        CMonitorEffect effect = Effect(area);
        effect.tileSize = c.tileSize;
        effect.bandCount = c.bands;
        effect.Draw(nullptr, *ui_, 0);
        EXPECT_EQ(Quads3D().size(), c.quads3D);
        EXPECT_EQ(Tiles().size(), c.tileQuads * 4);
    }
}

}  // namespace
