// The navigation test level, built with the mesh builder, and helpers that
// load it into a mesh.
//
// Main floor x 0..200, z 0..100 at height 0, split by a wall at x 98..102
// with two doorways: A at z 20..32 (marked area 2, flags walkable | closed)
// and B at z 70..82. West: a platform x 20..60, z 60..90, top at 20, with a
// ladder (id 77) from (40, 0, 55) to (40, 20, 66). East: a bridge x 120..160,
// z 60..95, top at 20, with an upright ladder (id 78) at (140, 78); patches of
// areas 2..6 at z 5..15 and of flags 2, 4, 16, 8 at z 40..55. An island
// x 250..300, z 0..50 that nothing connects.
#pragma once

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavTileData.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace navtest {

constexpr uint32_t kLadderId = 77;
constexpr uint32_t kUprightLadderId = 78;

inline const CMatVector3 kWestOpen{50.0f, 0.0f, 26.0f};   // in line with doorway A
inline const CMatVector3 kEastOpen{150.0f, 0.0f, 26.0f};
inline const CMatVector3 kIsland{275.0f, 0.0f, 25.0f};
inline const CMatVector3 kDoorA{100.0f, 0.0f, 26.0f};
inline const CMatVector3 kPlatformTop{40.0f, 20.0f, 80.0f};

struct SPatch {
    float minX;
    float maxX;
    uint8_t area;
    uint16_t flags;
};
// z 5..15
inline const SPatch kAreaPatches[] = {
    {110.0f, 120.0f, 2, 1}, {125.0f, 135.0f, 3, 1}, {140.0f, 150.0f, 4, 1},
    {155.0f, 165.0f, 5, 1}, {170.0f, 180.0f, 6, 1},
};
// z 40..55
inline const SPatch kFlagPatches[] = {
    {110.0f, 120.0f, 1, 1 | 2}, {130.0f, 140.0f, 1, 1 | 4}, {150.0f, 160.0f, 1, 1 | 16},
    {170.0f, 180.0f, 1, 1 | 8},
};

inline CMatVector3 PatchCentre(const SPatch& patch, float z)
{
    return CMatVector3(0.5f * (patch.minX + patch.maxX), 0.0f, z);
}

inline const std::vector<uint8_t>& TestLevelTile()
{
    static const std::vector<uint8_t> tile = [] {
        CToolNavMeshBuilder builder;
        builder.AddFloor(0.0f, 0.0f, 200.0f, 100.0f, 0.0f);
        builder.AddBox({98.0f, 0.0f, 0.0f}, {102.0f, 30.0f, 20.0f});
        builder.AddBox({98.0f, 0.0f, 32.0f}, {102.0f, 30.0f, 70.0f});
        builder.AddBox({98.0f, 0.0f, 82.0f}, {102.0f, 30.0f, 100.0f});
        builder.MarkArea({94.0f, -1.0f, 18.0f}, {106.0f, 2.0f, 34.0f}, 2, 1 | 8);
        builder.AddBox({20.0f, 0.0f, 60.0f}, {60.0f, 20.0f, 90.0f});
        builder.AddOffMeshLink({40.0f, 0.0f, 55.0f}, {40.0f, 20.0f, 66.0f}, 2.0f, kLadderId);
        builder.AddBox({120.0f, 19.0f, 60.0f}, {160.0f, 20.0f, 95.0f});
        builder.AddOffMeshLink({140.0f, 0.0f, 78.0f}, {140.0f, 20.0f, 78.0f}, 2.0f, kUprightLadderId);
        for (const SPatch& patch : kAreaPatches)
            builder.MarkArea({patch.minX, -1.0f, 5.0f}, {patch.maxX, 2.0f, 15.0f}, patch.area, patch.flags);
        for (const SPatch& patch : kFlagPatches)
            builder.MarkArea({patch.minX, -1.0f, 40.0f}, {patch.maxX, 2.0f, 55.0f}, patch.area, patch.flags);
        builder.AddFloor(250.0f, 0.0f, 300.0f, 50.0f, 0.0f);
        std::vector<uint8_t> built;
        EXPECT_TRUE(builder.Build(built));
        return built;
    }();
    return tile;
}

// A floor of side x side with square pillars every spacing units: many
// polygons for the capped searches and the benchmark.
inline std::vector<uint8_t> BuildPillarTile(float side, float spacing, float pillar)
{
    SToolNavBuildSettings settings;
    settings.maxEdgeLength = 12.0f;
    CToolNavMeshBuilder builder(settings);
    builder.AddFloor(0.0f, 0.0f, side, side, 0.0f);
    for (float x = spacing; x + pillar < side; x += spacing) {
        for (float z = spacing; z + pillar < side; z += spacing)
            builder.AddBox({x, 0.0f, z}, {x + pillar, 30.0f, z + pillar});
    }
    std::vector<uint8_t> tile;
    EXPECT_TRUE(builder.Build(tile));
    return tile;
}

inline bool InitFromData(CNavMesh& mesh, const std::vector<uint8_t>& data)
{
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    CBaseProgress progress;
    return mesh.Init(in, progress);
}

// The test level through Init, as written (version 7) or rewritten to version 6.
inline std::unique_ptr<CNavMeshRECAST> LoadTile(const std::vector<uint8_t>& tile, int version = 7)
{
    auto mesh = std::make_unique<CNavMeshRECAST>("test");
    std::vector<uint8_t> stored = tile;
    if (version == kNavTileVersionOld) {
        EXPECT_TRUE(ToolNavTileToVersion6(tile, stored));
    }
    EXPECT_TRUE(InitFromData(*mesh, ToolNavMakeData(stored)));
    return mesh;
}

inline std::unique_ptr<CNavMeshRECAST> LoadTestLevel(int version = 7)
{
    return LoadTile(TestLevelTile(), version);
}

// A box-shaped level object for the object-area operations.
class CTestAreaObject : public CNavAreaObject {
public:
    CTestAreaObject(const CMatVector3& position, float yaw, const CMatVector3& extents, bool box = true)
        : position(position), yaw(yaw), extents(extents), box(box)
    {
    }
    bool GetNavAreaBox(CMatVector3& outPosition, float& outYaw, CMatVector3& outExtents) const override
    {
        outPosition = position;
        outYaw = yaw;
        outExtents = extents;
        return box;
    }

    CMatVector3 position;
    float yaw;
    CMatVector3 extents;
    bool box;
};

}  // namespace navtest
