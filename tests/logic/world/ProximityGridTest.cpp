#include "logic/world/ProximityGrid.h"

#include "base/BaseMemoryStream.h"
#include "logic/level/LogicLevel.h"
#include "logic/world/LevelInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using Logic::Kv::CLevelInfo;
using Logic::Kv::CProximityGrid;

namespace {

std::vector<int32_t> Query(CProximityGrid& grid, const CMatVector3& position, float radius,
                           int32_t excluded = CProximityGrid::kNoExclusion)
{
    std::vector<int32_t> values;
    grid.QueryRadius(position, radius, values, excluded);
    return values;
}

}  // namespace

TEST(ProximityGridTest, CellCountsFromRectangleAndCellSize)
{
    CProximityGrid grid(CMatVector2(0.0f, 0.0f), CMatVector2(2880.0f, 2880.0f));
    EXPECT_EQ(grid.GetColumns(), 36);
    EXPECT_EQ(grid.GetRows(), 36);
    EXPECT_EQ(grid.GetCellCount(), 36 * 36);

    CProximityGrid partial(CMatVector2(-10.0f, 0.0f), CMatVector2(75.0f, 41.0f), 40.0f);
    EXPECT_EQ(partial.GetColumns(), 3);
    EXPECT_EQ(partial.GetRows(), 2);

    CProximityGrid inverted(CMatVector2(10.0f, 10.0f), CMatVector2(0.0f, 0.0f));
    EXPECT_EQ(inverted.GetCellCount(), 0);
    EXPECT_FALSE(inverted.Insert(1, CMatVector3(5.0f, 0.0f, 5.0f)));
}

TEST(ProximityGridTest, InsertKeepsInsideRectangleEdgesIncluded)
{
    CProximityGrid grid(CMatVector2(0.0f, 0.0f), CMatVector2(160.0f, 160.0f));
    struct SCase {
        CMatVector3 position;
        bool inside;
    };
    const SCase cases[] = {
        {{0.0f, 0.0f, 0.0f}, true},       {{160.0f, 5.0f, 160.0f}, true},  // upper edges clamp to the last cell
        {{160.1f, 0.0f, 10.0f}, false},   {{10.0f, 0.0f, -0.1f}, false},
        {{80.0f, 1000.0f, 80.0f}, true},  // height does not matter for the cell
    };
    int32_t value = 1;
    for (const SCase& c : cases) {
        EXPECT_EQ(grid.Insert(value, c.position), c.inside) << value;
        const std::vector<int32_t> found = Query(grid, c.position, 1.0f);
        EXPECT_EQ(std::count(found.begin(), found.end(), value), c.inside ? 1 : 0) << value;
        ++value;
    }
}

TEST(ProximityGridTest, RadiusIsStrictAndThreeDimensional)
{
    CProximityGrid grid(CMatVector2(0.0f, 0.0f), CMatVector2(800.0f, 800.0f));
    const CMatVector3 centre(400.0f, 0.0f, 400.0f);
    grid.Insert(1, CMatVector3(450.0f, 0.0f, 400.0f));  // exactly at 50
    grid.Insert(2, CMatVector3(449.0f, 0.0f, 400.0f));
    grid.Insert(3, CMatVector3(400.0f, 60.0f, 400.0f));  // above, too far in 3D
    grid.Insert(4, CMatVector3(400.0f, 0.0f, 250.0f));  // two cells away, inside a radius of 160
    EXPECT_EQ(Query(grid, centre, 50.0f), std::vector<int32_t>{2});
    const std::vector<int32_t> wide = Query(grid, centre, 160.0f);
    EXPECT_EQ(wide.size(), 4u);
    EXPECT_TRUE(grid.IsEmptyAround(CProximityGrid::kNoExclusion, centre, 40.0f));
    EXPECT_FALSE(grid.IsEmptyAround(CProximityGrid::kNoExclusion, centre, 50.0f));
    EXPECT_TRUE(grid.IsEmptyAround(2, centre, 50.0f));
    // A query from outside finds nothing.
    EXPECT_TRUE(Query(grid, CMatVector3(-1.0f, 0.0f, 400.0f), 1000.0f).empty());
}

TEST(ProximityGridTest, ExcludedValueNeverReturnedAndOutputAppended)
{
    CProximityGrid grid(CMatVector2(0.0f, 0.0f), CMatVector2(200.0f, 200.0f));
    grid.Insert(7, CMatVector3(10.0f, 0.0f, 10.0f));
    grid.Insert(8, CMatVector3(12.0f, 0.0f, 10.0f));
    grid.Insert(7, CMatVector3(14.0f, 0.0f, 10.0f));
    std::vector<int32_t> values{99};
    grid.QueryRadius(CMatVector3(11.0f, 0.0f, 10.0f), 10.0f, values, 7);
    EXPECT_EQ(values, (std::vector<int32_t>{99, 8}));
    grid.Clear();
    EXPECT_TRUE(Query(grid, CMatVector3(11.0f, 0.0f, 10.0f), 10.0f).empty());
}

TEST(ProximityGridTest, ManyOccupiedCellsLoseNoEntryAndKeepTheirOrder)
{
    // 100 x 100 cells of 10: every cell holds two entries, inserted in two
    // passes, so each cell's entries interleave with every other cell's.
    CProximityGrid grid(CMatVector2(0.0f, 0.0f), CMatVector2(1000.0f, 1000.0f), 10.0f);
    for (int pass = 0; pass < 2; ++pass) {
        for (int z = 0; z < 100; ++z) {
            for (int x = 0; x < 100; ++x) {
                const int32_t value = pass * 10000 + z * 100 + x;
                ASSERT_TRUE(grid.Insert(value, CMatVector3(x * 10.0f + 2.0f + pass, 0.0f, z * 10.0f + 5.0f)));
            }
        }
    }
    EXPECT_EQ(grid.GetEntryCount(), 20000);
    std::vector<int32_t> all = Query(grid, CMatVector3(500.0f, 0.0f, 500.0f), 2000.0f);
    ASSERT_EQ(all.size(), 20000u);
    // Rows outer, columns inner, each cell's entries in insertion order.
    for (int32_t cell = 0; cell < 10000; ++cell) {
        ASSERT_EQ(all[size_t(2 * cell)], cell);
        ASSERT_EQ(all[size_t(2 * cell + 1)], 10000 + cell);
    }
    grid.Clear();
    EXPECT_EQ(grid.GetEntryCount(), 0);
    EXPECT_TRUE(Query(grid, CMatVector3(505.0f, 0.0f, 505.0f), 30.0f).empty());
    grid.Insert(1, CMatVector3(5.0f, 0.0f, 5.0f));
    EXPECT_EQ(Query(grid, CMatVector3(5.0f, 0.0f, 5.0f), 1.0f), std::vector<int32_t>{1});
}

TEST(LevelInfoTest, ChunkRoundTripAndLevelName)
{
    Logic::CLevel level(nullptr, 0);
    level.SetBounds(CMatBox(CMatVector3(-100.0f, -5.0f, 20.0f), CMatVector3(100.0f, 50.0f, 300.0f)));
    CLevelInfo info("data\\", "levels\\Harbour\\harbour.lvl", &level);
    EXPECT_EQ(info.GetLevelName(), "harbour");
    EXPECT_FLOAT_EQ(info.GetOrigin().z, 20.0f);

    CBaseMemoryStreamOut out;
    ASSERT_TRUE(Logic::Kv::CFileObject::WriteChunk(out, info));
    // Tag 'linf', little-endian, then version 1.
    const uint8_t header[6] = {'f', 'n', 'i', 'l', 1, 0};
    ASSERT_GE(out.Tell(), 6u);
    EXPECT_TRUE(std::equal(header, header + 6, out.GetBuffer()));

    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    CLevelInfo loaded(in);
    ASSERT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(loaded.GetDataPath(), "data\\");
    EXPECT_EQ(loaded.GetLevelNamePath(), "levels\\Harbour\\harbour.lvl");
    EXPECT_FLOAT_EQ(loaded.GetOrigin().x, -100.0f);
    EXPECT_FLOAT_EQ(loaded.GetOrigin().y, -5.0f);
    EXPECT_FLOAT_EQ(loaded.GetOrigin().z, 20.0f);

    // Every shorter stream fails and leaves the zero origin.
    for (uint32_t size = 0; size < out.Tell(); ++size) {
        CBaseMemoryStreamIn cut(out.GetBuffer(), size, false, false);
        CLevelInfo partial(cut);
        EXPECT_FALSE(partial.IsLoaded()) << size;
        EXPECT_EQ(partial.GetOrigin().x, 0.0f);
    }
}
