// Texture baking on the headless device: region sizes, the instance's
// texture rectangle, job transforms, decal order and rectangles, a target
// that cannot open its pass, and one job as the device's call log shows it.
#include "terrain/TerrainBake.h"
#include "terrain/TerrainBuffer.h"
#include "terrain/TerrainDecal.h"
#include "terrain/TerrainDynamicDecal.h"
#include "terrain/TerrainLayerMask.h"
#include "terrain/TerrainPattern.h"
#include "tests/terrain/TerrainTestSupport.h"

#include "display/DspTexture.h"
#include "math/MatFrustum.h"
#include "scene/DspMeshGrid.h"

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace terraintest;
using namespace PatchGround;
namespace d3dtest = platform::d3d9::test;

// Checks how patch textures are baked into atlas regions, from the pure size and order rules down
// to the draws on the device. The fixture sets up a baker over the shared atlas. LoadPatches then
// fills a world and gathers its instances, and BakeVisible bakes them. Results are read back from
// the instances, the atlas, the kept jobs or the device's log. A bake has to run between
// BeginFrame and EndFrame, since no pass opens outside a frame. The expected sizes below are
// worked out for 25 texels per cell.
constexpr uint16_t kTexelsPerCell = 25;

// The baker points at the atlas and the buffer, and the buffer at the grids, so they are built in
// that order and released in reverse. The entries of `visible` are plain pointers to instances the
// world hands out, which is why LoadPatches empties the list before it fills it from a new load.
class BakeTest : public TerrainTest {
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        grids = std::make_unique<CDspMeshGrids>(CPatch::kMaxVertices, 1);
        buffer = std::make_unique<CBuffer>(grids.get());
        bake = std::make_unique<CTextureBake>(atlas.get(), buffer.get(), kCellSize, kHeightScale, kTexelsPerCell);
        // Tests read GetLastJobs() after Bake has returned, so the jobs have to be kept past the
        // bake.
        bake->keepJobs = true;
    }
    void TearDown() override
    {
        // Users go before what they use: the baker, then its buffer, then the grids. The world
        // goes before the base class takes down the rest.
        bake.reset();
        buffer.reset();
        grids.reset();
        world.reset();
        TerrainTest::TearDown();
    }
    // Patches of w x h cells, columns x rows of them, each at the level;
    // `edit` changes the section before it is loaded.
    void LoadPatches(uint32_t columns, uint32_t rows, uint8_t w, uint8_t h, uint8_t level = 3,
                     std::array<int16_t, 4> patterns = {0, 1, 2, 0},
                     const std::function<void(Tools::STerrainSection&)>& edit = nullptr)
    {
        Tools::STerrainSection section = BasicSection();
        Tools::STerrainGrid grid;
        grid.columns = columns;
        grid.rows = rows;
        grid.cellsX = w;
        grid.cellsZ = h;
        // An origin away from zero on both axes keeps the offset terms of the job transforms from
        // vanishing, so a dropped or swapped origin shows up.
        grid.originX = 12.5f;
        grid.originZ = -40.0f;
        grid.heightAt = UnevenHeight;
        for (int i = 0; i < 4; ++i)
            grid.patterns[i] = patterns[size_t(i)];
        section.patches = Tools::TerrainPatchGrid(grid);
        for (auto& patch : section.patches)
            patch.bakeLevel = level;
        // Texture entry 9 is there for decal templates added through `edit`, which runs last and
        // so can also replace anything set above.
        section.decals.textures = {{9, "track", "track_n"}};
        if (edit)
            edit(section);
        ASSERT_TRUE(Load(section));
        std::vector<CPatchInstance*> stale;
        visible.clear();
        world->CollectVisible(Everything(), visible, stale);
    }
    // Bakes what LoadPatches collected, with an empty stale list, so no region is given back by
    // that route. The result is false when the bake could not open its passes.
    bool BakeVisible(uint8_t filter = 255)
    {
        return bake->Bake(world->GetLayerMaskManager(), world->GetTextureManager(), world->GetPatternManager(),
                          world->GetDecalManager(), world->GetDynamicDecals(), visible, {}, filter, 0);
    }

    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<CBuffer> buffer;
    std::unique_ptr<CTextureBake> bake;
    std::vector<CPatchInstance*> visible;
};

TEST(BakeRules, RegionSizesByTexelsPerCellAndResolutionLevel)
{
    struct SCase {
        uint32_t w, h;
        uint8_t level;
        uint32_t width, height;
    };
    // The side in texels is cells times 25, divided by 4, 3, 2 or 1 for levels 0 to 3, rounded
    // down and then raised to at least 38, one atlas block. For 20 cells at level 1 that is 500 /
    // 3 = 166. There is no upper limit at this stage: 1000 passes through unchanged.
    const SCase cases[] = {
        {40, 40, 3, 1000, 1000},  // the atlas clamps it to 988
        {4, 4, 0, 38, 38},        // 100 / 4 = 25, raised to a block
        {20, 12, 1, 166, 100},    // 500 / 3, 300 / 3
        {20, 3, 2, 250, 38},      // 500 / 2, 75 / 2 raised
        {7, 5, 3, 175, 125},
    };
    for (const SCase& c : cases) {
        uint32_t width = 0, height = 0;
        BakeRegionSize(kTexelsPerCell, c.w, c.h, c.level, width, height);
        EXPECT_EQ(width, c.width) << c.w << " x " << c.h;
        EXPECT_EQ(height, c.height) << c.w << " x " << c.h;
    }
    // The products are 16 bits wide.
    uint32_t width = 0, height = 0;
    // 2000 texels times 40 cells is 80000, which wraps to 14464 in 16 bits. The height, 2000 times
    // 1, fits and stays whole, and level 3 divides neither.
    BakeRegionSize(2000, 40, 1, 3, width, height);
    EXPECT_EQ(width, uint32_t(uint16_t(80000)));
    EXPECT_EQ(height, 2000u);
}

TEST(BakeRules, DecalsSortStablyByDrawOrderSecondKeyAndTopY)
{
    SBakeJob job;
    // Each row is draw order, second key, top height. Row 2 leads rows 1 and 3 by its second key
    // of 0 although its height of 9 is the greatest, and row 0 comes last by draw order alone.
    // Rows 1 and 3 are equal in all three keys, so only a stable sort is sure to keep 1 before 3.
    const uint32_t keys[][3] = {{2, 0, 3}, {1, 5, 1}, {1, 0, 9}, {1, 5, 1}};
    for (size_t i = 0; i < std::size(keys); ++i) {
        SBakeDecal d;
        d.drawOrder = keys[i][0];
        d.secondKey = keys[i][1];
        d.sortHeight = float(keys[i][2]);
        d.opacity = float(i);  // tells equal keys apart
        job.decals.push_back(d);
    }
    SortBakeDecals(job);
    const float order[] = {2, 1, 3, 0};
    ASSERT_EQ(job.decals.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(job.decals[i].opacity, order[i]) << i;
}

TEST(BakeRules, RampOfWidthZeroIsAHardEdge)
{
    // The inverse is 1 / width, so 0.2 gives 5. Width zero gives 2^20 instead of infinity: the
    // ramp is then steep enough to act as an edge, while a distance of zero times the factor stays
    // 0 rather than becoming NaN. Negative zero has to take the same way out, as dividing by it
    // gives minus infinity.
    EXPECT_EQ(BakeRampInverse(0.0f), 1048576.0f);
    EXPECT_FLOAT_EQ(BakeRampInverse(0.2f), 5.0f);
    EXPECT_TRUE(std::isfinite(BakeRampInverse(-0.0f)));
}

// Shows both ends of the size range. 40 cells ask for 1000 texels and get 988, which is 26 blocks
// of 38 and fills the page to its last block. 4 cells at level 0 ask for 25 texels and get one
// block.
TEST_F(BakeTest, AWholePageForFortyCellsAtLevelThreeAndOneBlockForFourAtLevelZero)
{
    LoadPatches(1, 1, 40, 40, 3);
    display_->BeginFrame();
    EXPECT_TRUE(BakeVisible());
    display_->EndFrame();
    ASSERT_GE(visible[0]->region, 0);
    // The upper 16 bits of a region id are the page index. A negative id means no region, so the
    // sign is checked before the shift. The big region is the first entry of its page because
    // nothing else has been baked there.
    const SBakeRegion& big = atlas->GetPage(uint32_t(visible[0]->region >> 16))->GetRegions()[0];
    EXPECT_EQ(big.width, 988);
    EXPECT_EQ(big.widthBlocks, 26);
    EXPECT_EQ(big.heightBlocks, 26);
    EXPECT_EQ(atlas->GetPage(uint32_t(visible[0]->region >> 16))->GetFreeBlocks(), 0u);

    LoadPatches(2, 1, 4, 4, 0);
    display_->BeginFrame();
    EXPECT_TRUE(BakeVisible());
    display_->EndFrame();
    for (const CPatchInstance* instance : visible) {
        // With both flags false the rectangle spans the region's own 38 texels, so multiplying by
        // the page size of 1024 gives texels back.
        const SBakeRect r = atlas->GetRect(instance->region, false, false);
        EXPECT_FLOAT_EQ(r.du * 1024.0f, 38.0f);
        EXPECT_FLOAT_EQ(r.dv * 1024.0f, 38.0f);
    }
}

TEST_F(BakeTest, TheInstanceTakesTheRegionsRectangleShiftedInByAHalfTexel)
{
    LoadPatches(2, 1, 7, 5);
    // A set flag on one of the two instances shows that the bake clears it. The loop below expects
    // 0 on both.
    visible[1]->rebake = 1;
    display_->BeginFrame();
    ASSERT_TRUE(BakeVisible());
    display_->EndFrame();
    for (const CPatchInstance* instance : visible) {
        ASSERT_GE(instance->region, 0);
        const SBakeRect r = atlas->GetRect(instance->region, true, false);
        // Half a texel of a 1024 page is 1 / 2048. The start moves in by that much and the extent
        // shrinks by a whole texel, half for each side, so sampling runs from the centre of the
        // first texel to the centre of the last and filtering does not reach past the rectangle.
        EXPECT_FLOAT_EQ(instance->textureRect[0], r.u0 + 1.0f / 2048);
        EXPECT_FLOAT_EQ(instance->textureRect[1], r.v0 + 1.0f / 2048);
        EXPECT_FLOAT_EQ(instance->textureRect[2], r.du - 1.0f / 1024);
        EXPECT_FLOAT_EQ(instance->textureRect[3], r.dv - 1.0f / 1024);
        EXPECT_EQ(instance->rebake, 0);
    }
    // Jobs in region order.
    ASSERT_EQ(bake->GetLastJobs().size(), 2u);
    EXPECT_LT(bake->GetLastJobs()[0].instance->region, bake->GetLastJobs()[1].instance->region);
}

// A slot whose pattern index is -1 gets a null pattern but still a full transform, with scale 1
// and angle 0, so its numbers are defined whether or not anything is drawn with them.
TEST_F(BakeTest, PatternSlotsWithoutAPatternTileAtScaleOneUnturned)
{
    // Slots 0 and 2 name patterns 1 ("rock": angle 0.5, scale 2 x 3) and 0;
    // slots 1 and 3 none.
    LoadPatches(1, 1, 7, 5, 3, {1, -1, 0, -1});
    display_->BeginFrame();
    ASSERT_TRUE(BakeVisible());
    display_->EndFrame();
    ASSERT_EQ(bake->GetLastJobs().size(), 1u);
    const SBakeJob& job = bake->GetLastJobs()[0];
    const CPatch& patch = *visible[0]->GetPatch();
    // One texel of a region of 7 x 25 by 5 x 25 texels, at level 3 where nothing is divided.
    const float tu = 1.0f / 175.0f, tv = 1.0f / 125.0f;
    EXPECT_FLOAT_EQ(job.texelSize[0], tu);
    EXPECT_FLOAT_EQ(job.texelSize[1], tv);
    const float ox = patch.GetOrigin().x, oz = patch.GetOrigin().z, h = 5.0f, c = kCellSize;
    struct SSlot {
        float su, sv, angle;
        bool present;
    };
    // Expected scale, angle and presence by slot. Slot 2 is present and yet has the same numbers
    // as the empty slots, since pattern 0 is itself unturned at scale 1. Only the pointer tells
    // them apart.
    const SSlot slots[4] = {{2, 3, 0.5f, true}, {1, 1, 0, false}, {1, 1, 0, true}, {1, 1, 0, false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SSlot& s = slots[i];
        EXPECT_EQ(job.patterns[i] != nullptr, s.present);
        // The scale is stretched by two texels and the offset pulled back by one, so a unit span
        // starts one texel early and ends one texel late. In slot 0 the first factor is 2 * (1 + 2
        // / 175), about 2.0229.
        EXPECT_NEAR(job.transforms[i][0], s.su * (1 + 2 * tu), 1e-6f);
        EXPECT_NEAR(job.transforms[i][1], s.sv * (1 + 2 * tv), 1e-6f);
        EXPECT_NEAR(job.transforms[i][2], s.su * (ox / c) - s.su * tu, 1e-5f);
        // The second axis runs against z, so its offset starts from the patch's far edge, the
        // origin plus 5 cells, negated and counted in cells. This ties the tiling to world
        // position and not to the patch.
        EXPECT_NEAR(job.transforms[i][3], s.sv * (-(h * c + oz) / c) - s.sv * tv, 1e-5f);
        // The four values are a 2 x 2 rotation stored as cos, sin, -sin, cos.
        EXPECT_NEAR(job.rotations[i][0], std::cos(s.angle), 1e-6f);
        EXPECT_NEAR(job.rotations[i][1], std::sin(s.angle), 1e-6f);
        EXPECT_NEAR(job.rotations[i][2], -std::sin(s.angle), 1e-6f);
        EXPECT_NEAR(job.rotations[i][3], std::cos(s.angle), 1e-6f);
    }
}

// Calls MakeDynamicBakeDecal directly with a sprite, scale, angle and box of distinct values, so
// each output can be traced to its input. No world or bake is needed.
TEST_F(BakeTest, ADynamicDecalsSpriteRectangleInTextureCoordinates)
{
    CDynamicDecalTemplates library;
    SDynamicDecalTemplate t;
    CDspStdTexture texture(128, 64, 21, 0);
    t.colourTexture = &texture;
    t.normalTexture = &texture;
    t.spriteX = 32;
    t.spriteY = 0;
    t.spriteWidth = 64;
    t.spriteHeight = 32;
    t.worldWidth = 4.0f;
    t.worldDepth = 2.0f;
    t.pass = 1;
    CDynamicDecal decal(&t, 3, false);
    decal.positionX = 10.0f;
    decal.positionZ = 4.0f;
    decal.scaleX = 0.5f;
    decal.angle = 0.3f;
    decal.secondKey = 8;
    decal.topY = 2.5f;
    const CMatBox box(CMatVector3(5.0f, 0.0f, -3.0f), CMatVector3(25.0f, 10.0f, 12.0f));
    SBakeDecal out;
    ASSERT_TRUE(MakeDynamicBakeDecal(decal, box, out));
    // The rectangle is width, negated height, left and bottom edge over the 128 x 64 texture: 64 /
    // 128 = 0.5, -(32 / 64) = -0.5, 32 / 128 = 0.25 and (0 + 32) / 64 = 0.5. The negative height
    // makes v run upwards from the bottom edge.
    EXPECT_FLOAT_EQ(out.rect[0], 0.5f);
    EXPECT_FLOAT_EQ(out.rect[1], -0.5f);
    EXPECT_FLOAT_EQ(out.rect[2], 0.25f);
    EXPECT_FLOAT_EQ(out.rect[3], 0.5f);
    // Offsets are measured from the box's low x and high z: 10 - 5 = 5 and 12 - 4 = 8. The half
    // width is 4 * 0.5 / 2 = 1 and the half depth 2 / 2 = 1.
    EXPECT_FLOAT_EQ(out.xOffset, 5.0f);
    EXPECT_FLOAT_EQ(out.zOffset, 8.0f);
    EXPECT_FLOAT_EQ(out.halfWidth, 1.0f);
    EXPECT_FLOAT_EQ(out.halfDepth, 1.0f);
    // The rotation takes the decal's angle with its sign turned round.
    EXPECT_FLOAT_EQ(out.rotation[1], std::sin(-0.3f));
    EXPECT_EQ(out.normal, nullptr);  // the normal flag is 0
    EXPECT_EQ(out.pass, 1u);
    EXPECT_EQ(out.secondKey, 8u);
    EXPECT_FLOAT_EQ(out.sortHeight, 2.5f);
}

TEST_F(BakeTest, DynamicDecalsOverAPatchJoinItsJobInOrder)
{
    LoadPatches(1, 1, 7, 5);
    const CMatBox& box = visible[0]->GetPatch()->GetBox();
    const float cx = (box.minimum.x + box.maximum.x) / 2, cz = (box.minimum.z + box.maximum.z) / 2;
    // Two dynamic decals over the patch with second keys 5 and 0 (the
    // lower one first whatever their heights), one elsewhere.
    CDynamicDecalTemplates library;
    // The list has no world behind it, so adding decals here touches no instance. It only supplies
    // entries for CollectBakeDecals.
    CDynamicDecalList list(nullptr, &library);
    {
        // A template file written by hand with one entry: the count, then pass, three names,
        // sprite rectangle, world size and normal flag. The flag of 1 is what makes the collected
        // decal carry a normal texture at the end of the test.
        CBaseMemoryStreamOut out;
        out.WriteUInt32(1).WriteUInt32(0).WriteString("mark").WriteString("mark_c").WriteString("mark_n");
        out.WriteUInt32(0).WriteUInt32(0).WriteUInt32(8).WriteUInt32(8).WriteFloat(3.0f).WriteFloat(3.0f);
        out.WriteUInt8(1);
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        ASSERT_TRUE(library.Read(in));
    }
    SDynamicDecalPlacement p;
    p.x = cx;
    p.z = cz;
    p.drawOrder = 1;
    p.secondKey = 5;
    // The heights run against the second keys, 100 with key 5 and 900 with key 0. If height were
    // compared before the second key, the order would come out reversed.
    p.topY = 100.0f;
    list.Add(0, p);
    p.secondKey = 0;
    p.topY = 900.0f;
    list.Add(0, p);
    p.x += 10000.0f;  // elsewhere
    list.Add(0, p);
    SBakeJob job;
    job.instance = visible[0];
    // The terrain decal manager may be null; the job then takes decals from the dynamic list
    // alone.
    CollectBakeDecals(job, nullptr, &list, 0);
    ASSERT_EQ(job.decals.size(), 2u);
    EXPECT_EQ(job.decals[0].secondKey, 0u);
    EXPECT_EQ(job.decals[1].secondKey, 5u);
    EXPECT_NE(job.decals[0].normal, nullptr);
}

// A failed bake must leave no half-claimed state: each instance is back at region -1 and every
// block of every page is free. The same instances then bake normally inside a frame, so the
// failure leaves nothing behind that blocks a retry.
TEST_F(BakeTest, ATargetThatCannotOpenItsPassFailsBothRunsAndFreesEveryRegion)
{
    LoadPatches(2, 2, 7, 5);
    // Outside a frame no pass can begin.
    EXPECT_FALSE(BakeVisible());
    for (const CPatchInstance* instance : visible)
        EXPECT_EQ(instance->region, -1);
    for (uint32_t p = 0; p < atlas->GetPageCount(); ++p)
        EXPECT_EQ(atlas->GetPage(p)->GetFreeBlocks(), CBakeAtlasPage::kBlockCount);
    // In a frame they bake.
    display_->BeginFrame();
    EXPECT_TRUE(BakeVisible());
    display_->EndFrame();
    for (const CPatchInstance* instance : visible)
        EXPECT_GE(instance->region, 0);
}

TEST_F(BakeTest, StaleInstancesGiveTheirRegionsBack)
{
    LoadPatches(2, 1, 7, 5);
    display_->BeginFrame();
    ASSERT_TRUE(BakeVisible());
    const int32_t second = visible[1]->region;
    ASSERT_GE(second, 0);
    // Nothing is visible in this second call and one instance is stale. Its region is released,
    // the other instance keeps its own, and a call with nothing to bake still succeeds.
    EXPECT_TRUE(bake->Bake(world->GetLayerMaskManager(), world->GetTextureManager(), world->GetPatternManager(),
                           world->GetDecalManager(), world->GetDynamicDecals(), {}, {visible[1]}, 255, 0));
    display_->EndFrame();
    EXPECT_EQ(visible[1]->region, -1);
    EXPECT_GE(visible[0]->region, 0);
}

// Checks the geometry of the dilating copy without a device. It is a 4 x 4 net of points, each
// with a position and a texture coordinate, whose coordinates are clamped to the region so that
// the ring around it repeats the border texels.
TEST(BakeRules, DilationPointsRepeatTheRegionsBorderTexels)
{
    // A region of 76 x 38 texels at block (3, 2).
    const SBakeRect d{(3 * 38) / 1024.0f + 1 / 2048.0f, (2 * 38) / 1024.0f + 1 / 2048.0f, 76 / 1024.0f, 38 / 1024.0f};
    // The source rectangle is the region grown by 3 texels on each side, 82 x 44 in all.
    const SBakeRect s{d.u0 - 3 / 1024.0f, d.v0 - 3 / 1024.0f, d.du + 6 / 1024.0f, d.dv + 6 / 1024.0f};
    float points[16][4];
    CBakeTarget::DilationPoints(d, s, points);
    // Texture coordinates on the centres of the region's own texels.
    const float lowU = (3 * 38 + 0.5f) / 1024, highU = (3 * 38 + 75.5f) / 1024;
    const float lowV = (2 * 38 + 0.5f) / 1024, highV = (2 * 38 + 37.5f) / 1024;
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(points[i][2], lowU - 1e-7f);
        EXPECT_LE(points[i][2], highU + 1e-7f);
        EXPECT_GE(points[i][3], lowV - 1e-7f);
        EXPECT_LE(points[i][3], highV + 1e-7f);
    }
    // The inner quad from the first texel to the last, each pixel on its own
    // texel (positions and coordinates agree); the ring's outer corners 3
    // texels beyond the region.
    auto pixelX = [](float x) { return (x + 1.0f) / 2.0f * 1024.0f; };
    auto pixelY = [](float y) { return (1.0f - y) / 2.0f * 1024.0f; };
    // Direct3D 9 puts pixel centres on whole numbers while texel centres lie at halves, so
    // position 114 pairs with coordinate 114.5 / 1024. The far corner at 193 is 4 beyond the last
    // texel, 189, because the fill rule leaves out the right edge: pixels 190 to 192 are written,
    // three of them.
    EXPECT_NEAR(pixelX(points[0][0]), 114.0f, 1e-3f);
    EXPECT_NEAR(pixelY(points[0][1]), 76.0f, 1e-3f);
    EXPECT_NEAR(pixelX(points[3][0]), 189.0f, 1e-3f);
    EXPECT_NEAR(pixelY(points[3][1]), 113.0f, 1e-3f);
    EXPECT_NEAR(pixelX(points[4][0]), 111.0f, 1e-3f);
    EXPECT_NEAR(pixelY(points[4][1]), 73.0f, 1e-3f);
    EXPECT_NEAR(pixelX(points[10][0]), 193.0f, 1e-3f);
    EXPECT_NEAR(pixelY(points[10][1]), 117.0f, 1e-3f);
    // The 18 triangles tile the padded rectangle once: their areas add up
    // to it and none is turned over against the first.
    double area = 0.0;
    int sign = 0;
    for (uint32_t t = 0; t < 18; ++t) {
        const float* a = points[CBakeTarget::kIndices[3 * t]];
        const float* b = points[CBakeTarget::kIndices[3 * t + 1]];
        const float* c = points[CBakeTarget::kIndices[3 * t + 2]];
        // Twice the signed area of the triangle. Its sign gives the winding, which must match that
        // of the first triangle or culling would drop part of the copy, and zero would mean a
        // collapsed triangle.
        const double cross = double(b[0] - a[0]) * (c[1] - a[1]) - double(b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_NE(cross, 0.0) << t;
        const int s2 = cross > 0 ? 1 : -1;
        if (t == 0)
            sign = s2;
        EXPECT_EQ(s2, sign) << t;
        area += std::fabs(cross) / 2;
    }
    // Clip space is 2 units wide over 1024 pixels, so the 82 x 44 texels measure 164 / 1024 by 88
    // / 1024. Equal winding together with this total rules out gaps being hidden by overlaps
    // elsewhere.
    EXPECT_NEAR(area, (82.0 * 2 / 1024) * (44.0 * 2 / 1024), 1e-6);
    // An edge texel of the ring samples the region's border column.
    EXPECT_FLOAT_EQ(points[5][2], lowU);  // above the left edge
    EXPECT_FLOAT_EQ(points[5][3], lowV);
    EXPECT_FLOAT_EQ(points[10][2], highU);
    EXPECT_FLOAT_EQ(points[10][3], highV);
}

TEST_F(BakeTest, OneJobInTheCallLog)
{
    LoadPatches(1, 1, 7, 5);
    display_->BeginFrame();
    // Cleared after BeginFrame and read before EndFrame, so the log holds the calls of the bake
    // alone.
    d3dtest::ClearLogs(display_->Device());
    ASSERT_TRUE(BakeVisible());
    const std::vector<std::string> draws = dsptest::Calls(display_->Device(), "DrawIndexedPrimitive(");
    const std::vector<std::string> errors = d3dtest::ValidationErrors(display_->Device());
    display_->EndFrame();
    EXPECT_TRUE(errors.empty()) << errors.front();
    // Per baker: the grid of 8 x 6 vertices and 70 triangles, then the
    // dilating copy of 16 vertices and 18 triangles.
    const std::vector<std::string> expected = {
        "DrawIndexedPrimitive(4, 0, 0, 48, 0, 70) = D3D_OK", "DrawIndexedPrimitive(4, 0, 0, 16, 0, 18) = D3D_OK",
        "DrawIndexedPrimitive(4, 0, 0, 48, 0, 70) = D3D_OK", "DrawIndexedPrimitive(4, 0, 0, 16, 0, 18) = D3D_OK"};
    EXPECT_EQ(draws, expected);
}

// Two patches under a normal-mapped decal and a direct-light-scale one: the
// normal bake's overlays write colour, then alpha alone, and every job's
// grid, the second's after the first's overlays, writes all four channels.
TEST_F(BakeTest, EveryGridDrawWritesAllChannelsAfterTheOverlaysOfTheJobBefore)
{
    LoadPatches(2, 1, 7, 5, 3, {0, 1, 2, 0}, [](Tools::STerrainSection& section) {
        // Each wide enough to lie over both patches.
        section.decals.templates = {{6, 0, 9, 400.0f, 400.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1},
                                    {7, 1, 9, 400.0f, 400.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0}};
        Tools::STerrainDecal normalMapped{6, 1, 1};
        normalMapped.positionX = 30.0f;
        normalMapped.positionZ = -30.0f;
        Tools::STerrainDecal lightScale = normalMapped;
        lightScale.templateId = 7;
        lightScale.id = 2;
        lightScale.drawOrder = 1;
        lightScale.rampCentre = 0.5f;
        lightScale.rampWidth = 0.25f;
        section.decals.decals = {normalMapped, lightScale};
    });
    ASSERT_EQ(visible.size(), 2u);
    display_->BeginFrame();
    d3dtest::ClearLogs(display_->Device());
    ASSERT_TRUE(BakeVisible(0));
    const std::vector<platform::d3d9::DrawSnapshot> draws = d3dtest::Draws(display_->Device());
    display_->EndFrame();
    ASSERT_EQ(bake->GetLastJobs().size(), 2u);
    for (const SBakeJob& job : bake->GetLastJobs())
        ASSERT_EQ(job.decals.size(), 2u);
    size_t grids = 0;
    std::vector<DWORD> overlayMasks;
    for (const platform::d3d9::DrawSnapshot& draw : draws) {
        const DWORD mask = draw.RenderState(D3DRS_COLORWRITEENABLE);
        // Draws are told apart by size: 48 vertices with 70 triangles is a patch grid and 16
        // indexed vertices is the dilating copy, which is skipped. Whatever remains counts as an
        // overlay. A change to the patch size in LoadPatches above has to be carried over here.
        if (draw.indexed && draw.numVertices == 48 && draw.primitiveCount == 70) {
            EXPECT_EQ(mask, 0xFu) << "grid draw " << grids;
            ++grids;
        } else if (!draw.indexed || draw.numVertices != 16) {
            overlayMasks.push_back(mask);
        }
    }
    EXPECT_EQ(grids, 4u);
    // Per job: the colour overlay; then the normal overlay (red, green and
    // blue on the device) and the direct-light-scale one (alpha).
    const std::vector<DWORD> expected = {0xF, 0xF, 0x7, 0x8, 0x7, 0x8};
    EXPECT_EQ(overlayMasks, expected);
}

}  // namespace

namespace {

TEST_F(BakeTest, BakeVerticesAreTheHeightDifferencesAcrossThePatchAndItsNeighbours)
{
    // Rows of 8 vertices, and of 10 (two past whole groups of four).
    for (const uint8_t cells : {7, 9}) {
        LoadPatches(2, 2, cells, 5);
        CDspView* view = display_->CreateView(0, 1);
        for (CPatchInstance* instance : visible) {
            const CPatch& patch = *instance->GetPatch();
            // All instances are bound through the same buffer, so each one's vertices have to be
            // checked and unlocked before the next bind replaces them.
            buffer->BindBakeVertices(*view, *instance, kCellSize, kHeightScale);
            CBakeVertices& vertices = *buffer->GetBakeVertices();
            const auto* v = static_cast<const float*>(vertices.Lock());
            ASSERT_NE(v, nullptr);
            // Heights are 16-bit steps with 32767 standing for the full height scale. The
            // difference spans two cells, so it is halved to give the rise over one.
            const float f = kHeightScale / 32767.0f / 2.0f;
            auto H = [&](int32_t x, int32_t y) { return float(patch.GetHeight(x, y, *world)); };
            for (int32_t y = 0; y <= patch.GetHeightCells(); ++y) {
                for (int32_t x = 0; x <= patch.GetWidth(); ++x) {
                    const float* p = v + size_t(y * (patch.GetWidth() + 1) + x) * 9;
                    const float g = (H(x - 1, y) - H(x + 1, y)) * f;
                    const float k = (H(x, y + 1) - H(x, y - 1)) * f;
                    // Nine floats per vertex, as three vectors built from the two differences and
                    // the cell size. The x difference is taken low minus high and the row
                    // difference high minus low. The comparison is exact, so the order of the
                    // float operations here matters.
                    const float expected[9] = {g, kCellSize, k, kCellSize, g, 0, 0, k, kCellSize};
                    for (int i = 0; i < 9; ++i)
                        ASSERT_EQ(p[i], expected[i]) << x << ", " << y << " component " << i;
                }
            }
            vertices.Unlock();
        }
        // The lookup crosses into the neighbours: not every border vertex is
        // a one-sided difference.
        const CPatch& first = *visible[0]->GetPatch();
        // If a lookup past the edge merely repeated the border height, these two values would be
        // equal and the border vertices above would prove nothing about neighbours.
        EXPECT_NE(first.GetHeight(first.GetWidth() + 1, 2, *world), first.GetHeight(first.GetWidth(), 2, *world));
        view->Release();
    }
}

}  // namespace

namespace {

// The rows an instance keeps from one bake serve the next only for the same
// cell size and height scale: each bind here gives the vertices of its own.
TEST_F(BakeTest, BakeVerticesFollowTheCellSizeAndHeightScaleOfEachBind)
{
    LoadPatches(2, 1, 9, 5);
    CDspView* view = display_->CreateView(0, 1);
    struct SBind {
        float cellSize;
        float heightScale;
    };
    // The second bind changes only the height scale and the third only the cell size, so rows kept
    // under either value alone would be caught. The last returns to the first pair, which must not
    // bring back rows of the bind before it.
    const SBind binds[] = {{kCellSize, kHeightScale},
                           {kCellSize, kHeightScale * 0.5f},
                           {kCellSize * 3.0f, kHeightScale * 0.5f},
                           {kCellSize, kHeightScale}};
    for (const SBind& bind : binds) {
        SCOPED_TRACE(testing::Message() << "cell " << bind.cellSize << ", scale " << bind.heightScale);
        for (CPatchInstance* instance : visible) {
            const CPatch& patch = *instance->GetPatch();
            buffer->BindBakeVertices(*view, *instance, bind.cellSize, bind.heightScale);
            const auto* v = static_cast<const float*>(buffer->GetBakeVertices()->Lock());
            ASSERT_NE(v, nullptr);
            const float f = bind.heightScale / 32767.0f / 2.0f, c = bind.cellSize;
            auto H = [&](int32_t x, int32_t y) { return float(patch.GetHeight(x, y, *world)); };
            // A corner, a border point and an inner one.
            const int32_t w = patch.GetWidth();
            // With 9 cells the point (w, 2) lies on the edge the two patches share, so one patch
            // needs its neighbour's height there.
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{w, 2}, std::pair{3, 2}}) {
                const float* p = v + size_t(y * (w + 1) + x) * 9;
                const float g = (H(x - 1, y) - H(x + 1, y)) * f;
                const float k = (H(x, y + 1) - H(x, y - 1)) * f;
                const float expected[9] = {g, c, k, c, g, 0, 0, k, c};
                for (int i = 0; i < 9; ++i)
                    EXPECT_EQ(p[i], expected[i]) << x << ", " << y << " component " << i;
            }
            buffer->GetBakeVertices()->Unlock();
        }
    }
    view->Release();
}

}  // namespace

namespace {

TEST_F(BakeTest, TerrainDecalsOfAJobByVariantBitTextureAndDrawOrder)
{
    Tools::STerrainSection section = BasicSection();
    Tools::STerrainGrid grid;
    grid.cellsX = 7;
    grid.cellsZ = 5;
    grid.heightAt = UnevenHeight;
    section.patches = Tools::TerrainPatchGrid(grid);
    section.decals.textures = {{9, "track", "track_n"}};
    // Template 4 has a texture entry and a normal map, 5 names no entry.
    section.decals.templates = {{4, 1, 9, 4.0f, 2.0f, 0.25f, 0.125f, 0.75f, 0.5f, 1},
                                {5, 0, 77, 4.0f, 2.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0}};
    // Bit n of the mask admits the decal to variant n, so 0b11 is in variants 0 and 1 and 0b01
    // only in 0. The copies differ from this decal in one respect each: draw order, mask, or a
    // template without a texture entry.
    Tools::STerrainDecal both{4, 0b11, 1};
    both.positionX = 10.0f;
    both.positionZ = 12.0f;
    both.drawOrder = 3;
    both.angle = 0.25f;
    both.scaleX = 2.0f;
    Tools::STerrainDecal later = both;
    later.id = 2;
    later.drawOrder = 1;
    Tools::STerrainDecal onlyVariant0 = both;
    onlyVariant0.id = 3;
    onlyVariant0.variantMask = 0b01;
    Tools::STerrainDecal noTexture = both;
    noTexture.id = 4;
    noTexture.templateId = 5;
    section.decals.decals = {both, later, onlyVariant0, noTexture};
    ASSERT_TRUE(Load(section));
    std::vector<CPatchInstance*> stale;
    world->CollectVisible(Everything(), visible, stale);
    ASSERT_EQ(visible.size(), 1u);
    SBakeJob job;
    job.instance = visible[0];
    // For variant 1 the mask drops the third decal and the missing texture entry the fourth. The
    // other two come out by draw order, 1 before 3, although they were stored the other way round.
    CollectBakeDecals(job, world->GetDecalManager(), nullptr, 1);
    ASSERT_EQ(job.decals.size(), 2u);
    EXPECT_EQ(job.decals[0].drawOrder, 1u);
    EXPECT_EQ(job.decals[1].drawOrder, 3u);
    const SBakeDecal& d = job.decals[1];
    // Same layout as for dynamic decals, from the template's corners (0.25, 0.125) and (0.75,
    // 0.5): width 0.5, negated height -0.375, left 0.25, bottom 0.5. The half width is 4 * 2 / 2 =
    // 4, as the decal is scaled by 2 in x.
    EXPECT_FLOAT_EQ(d.rect[0], 0.5f);
    EXPECT_FLOAT_EQ(d.rect[1], -0.375f);
    EXPECT_FLOAT_EQ(d.rect[2], 0.25f);
    EXPECT_FLOAT_EQ(d.rect[3], 0.5f);
    EXPECT_NE(d.normal, nullptr);
    EXPECT_EQ(d.pass, 1u);
    EXPECT_EQ(d.secondKey, 0u);
    EXPECT_FLOAT_EQ(d.halfWidth, 4.0f);
    EXPECT_FLOAT_EQ(d.halfDepth, 1.0f);
    const CMatBox& box = visible[0]->GetPatch()->GetBox();
    EXPECT_FLOAT_EQ(d.xOffset, 10.0f - box.minimum.x);
    EXPECT_FLOAT_EQ(d.zOffset, box.maximum.z - 12.0f);
    EXPECT_FLOAT_EQ(d.rotation[0], std::cos(-0.25f));
    EXPECT_FLOAT_EQ(d.rotation[1], std::sin(-0.25f));
    // Variant 0 takes the third decal as well.
    SBakeJob all;
    all.instance = visible[0];
    CollectBakeDecals(all, world->GetDecalManager(), nullptr, 0);
    EXPECT_EQ(all.decals.size(), 3u);
}

}  // namespace
