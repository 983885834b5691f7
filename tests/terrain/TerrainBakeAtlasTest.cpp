// The bake atlas: first-fit blocks, record reuse, whole pages for large
// regions, rectangles with padding and half texels, and pages whose render
// targets fail.
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "tests/terrain/TerrainTestSupport.h"

#include <set>

namespace {

using namespace terraintest;
using PatchGround::CBakeAtlas;
using PatchGround::CBakeAtlasPage;
using PatchGround::SBakeRect;

TEST_F(TerrainTest, AtlasPageHasBothTargetsAndTheirViews)
{
    CBakeAtlas fresh(1);
    ASSERT_EQ(fresh.GetPageCount(), 1u);
    const CBakeAtlasPage& page = *fresh.GetPage(0);
    // A page is a grid of 26 x 26 = 676 blocks, each 38 texels wide, so regions cover 988 of the
    // 1024 texels across.
    EXPECT_EQ(page.GetFreeBlocks(), 676u);
    EXPECT_EQ(page.GetColourTexture()->GetWidth(), 1024u);
    EXPECT_EQ(page.GetColourTexture()->GetInfo().format, 2u);
    EXPECT_EQ(page.GetNormalTexture()->GetInfo().format, 0u);
    ASSERT_NE(page.GetColourView(), nullptr);
    ASSERT_NE(page.GetNormalView(), nullptr);
    EXPECT_EQ(page.GetColourView()->nearZ, 0.0f);
    EXPECT_EQ(page.GetNormalView()->farZ, 10.0f);
}

TEST_F(TerrainTest, AllocateClampsToAWholePage)
{
    CBakeAtlas fresh(2);
    const int32_t whole = fresh.Allocate(1000, 1000);
    // A handle holds the page index above bit 16 and the region's record index below it, so 0 is
    // record 0 of page 0.
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(fresh.GetPage(0)->GetFreeBlocks(), 0u);
    // The request for 1000 is cut to 988 texels, which is 26 blocks of 38.
    EXPECT_EQ(fresh.GetPage(0)->GetRegions()[0].width, 988);
    EXPECT_EQ(fresh.GetPage(0)->GetRegions()[0].widthBlocks, 26);
    // The next one goes to the second page; a third whole page has no room.
    EXPECT_EQ(fresh.Allocate(38, 39), 1 << 16);
    // 39 texels are one more than a block holds, so the height rounds up to 2 blocks.
    EXPECT_EQ(fresh.GetPage(1)->GetRegions()[0].heightBlocks, 2);
    // The second page still has 674 free blocks, but a whole-page region needs all 676, so the
    // result is -1.
    EXPECT_EQ(fresh.Allocate(988, 988), -1);
}

TEST_F(TerrainTest, RegionsFillFirstFitAndReuseFreedRecords)
{
    CBakeAtlas fresh(1);
    const int32_t first = fresh.Allocate(76, 70);
    const int32_t second = fresh.Allocate(75, 76);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    const CBakeAtlasPage& page = *fresh.GetPage(0);
    // Both regions round up to 2 x 2 blocks and sit side by side, filling columns 0 to 3 of rows 0
    // and 1. The loop reads one column and one row further to show that nothing spills over.
    for (uint32_t row = 0; row < 3; ++row)
        for (uint32_t column = 0; column < 5; ++column)
            EXPECT_EQ(page.GetOccupancy(column, row), row < 2 && column < 4 ? 255 : 0) << column << " " << row;
    EXPECT_EQ(page.GetRegions()[1].column, 2);
    EXPECT_EQ(page.GetRegions()[1].row, 0);
    EXPECT_EQ(page.GetFreeBlocks(), 676u - 8);

    fresh.Free(first);
    EXPECT_EQ(page.GetOccupancy(0, 0), 0);
    EXPECT_EQ(page.GetOccupancy(2, 0), 255);
    EXPECT_EQ(page.GetFreeBlocks(), 676u - 4);
    // Three blocks across do not fit the freed two columns: the region goes
    // past the second one, but its record takes the freed slot 0.
    const int32_t third = fresh.Allocate(100, 30);
    EXPECT_EQ(third, 0);
    EXPECT_EQ(page.GetRegions()[0].row, 0);
    EXPECT_EQ(page.GetRegions()[0].column, 4);
    EXPECT_EQ(page.GetRegions()[0].widthBlocks, 3);
    EXPECT_EQ(page.GetRegions().size(), 2u);

    fresh.ResetAll();
    EXPECT_EQ(page.GetFreeBlocks(), 676u);
    EXPECT_EQ(page.GetOccupancy(2, 0), 0);
    // The reset clears the used mark but keeps the record in the list, so index 1 can still be
    // read.
    EXPECT_EQ(page.GetRegions()[1].used, 0);
}

TEST_F(TerrainTest, PaddedRectIsThreeTexelsLargerOnEverySide)
{
    CBakeAtlas fresh(1);
    // Takes three blocks of the first row, so that the region under test starts at texel 3 * 38 =
    // 114 and its u0 is not zero.
    fresh.Allocate(38 * 3, 38);
    const int32_t region = fresh.Allocate(50, 60);  // 2 x 2 blocks at column 3
    ASSERT_EQ(region, 1);
    const SBakeRect plain = fresh.GetRect(region, true, false);
    const SBakeRect padded = fresh.GetRect(region, true, true);
    const SBakeRect exact = fresh.GetRect(region, false, false);
    const float texel = 1.0f / 1024.0f;
    EXPECT_FLOAT_EQ(exact.u0, 3 * 38 * texel);
    EXPECT_FLOAT_EQ(exact.v0, 0.0f);
    EXPECT_FLOAT_EQ(exact.du, 50 * texel);
    EXPECT_FLOAT_EQ(exact.dv, 60 * texel);
    // The second argument of GetRect moves the origin by half a texel, here from 114 to 114.5
    // texels.
    EXPECT_FLOAT_EQ(plain.u0, exact.u0 + texel / 2);
    EXPECT_FLOAT_EQ(plain.v0, exact.v0 + texel / 2);
    // Padding moves the origin back 3 texels, from 114.5 to 111.5, and the size grows by 6 because
    // both sides are padded.
    EXPECT_FLOAT_EQ(padded.u0, plain.u0 - 3 * texel);
    EXPECT_FLOAT_EQ(padded.v0, plain.v0 - 3 * texel);
    EXPECT_FLOAT_EQ(padded.du, plain.du + 6 * texel);
    EXPECT_FLOAT_EQ(padded.dv, plain.dv + 6 * texel);
}

TEST_F(TerrainTest, ResizeDropsPagesWhoseTargetsFailed)
{
    CDspTextures* real = DspEngine().textures;
    // This must stop the test before the global pointer is replaced, since a failed ASSERT returns
    // at once and would skip the restore at the end.
    ASSERT_NE(real, nullptr);
    // Creations 2 and 3 are the second page's colour and normal targets;
    // refusing only the colour one is enough.
    CRefusingTextures refusing(*real, {2});
    DspEngine().textures = &refusing;
    {
        // The inner scope destroys the atlas while the refusing textures object is still alive and
        // installed.
        CBakeAtlas fresh(0);
        fresh.Resize(4);
        EXPECT_EQ(fresh.GetPageCount(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fresh.GetPage(i)->GetFreeBlocks(), 676u) << i;
            EXPECT_TRUE(fresh.GetPage(i)->GetColourTexture()->IsUsable()) << i;
        }
        EXPECT_EQ(fresh.Allocate(988, 988), 0);
        // The remaining pages are numbered without a gap: handles run through pages 0, 1 and 2
        // although the second of the four was dropped.
        EXPECT_EQ(fresh.Allocate(988, 988), 1 << 16);
        EXPECT_EQ(fresh.Allocate(988, 988), 2 << 16);
        EXPECT_EQ(fresh.Allocate(988, 988), -1);
    }
    // The engine object is global, so later tests would otherwise reach a destroyed local object.
    DspEngine().textures = real;
}

TEST_F(TerrainTest, PageWithoutADisplayHasNoFreeBlocks)
{
    CDspMain* display = DspEngine().display;
    DspEngine().display = nullptr;
    {
        CBakeAtlas fresh(0);
        fresh.Resize(2);
        // With no display neither page is kept, so Allocate has nowhere to search and returns -1
        // even for a 10 x 10 region.
        EXPECT_EQ(fresh.GetPageCount(), 0u);
        EXPECT_EQ(fresh.Allocate(10, 10), -1);
    }
    DspEngine().display = display;
}

}  // namespace
