// A level for the tactical benchmarks: the physics test world's floor, a
// nav-mesh floor of the same height reaching `half` metres each way from the
// origin (or the nav mesh of a given tile), and a combat over them with
// characters made in code.
#pragma once

#include "../../tests/logic/world/CharacterTestSupport.h"
#include "../../tests/support/PskTestWorld.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/Grid.h"
#include "logic/world/PerceptionNoise.h"
#include "navigation/NavMeshRECAST.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Logic::Kv {

class CBenchFloorLevel {
public:
    explicit CBenchFloorLevel(float half) : CBenchFloorLevel(FloorTile(half)) {}

    // A level over the nav mesh of the tile.
    explicit CBenchFloorLevel(const std::vector<uint8_t>& tile)
    {
        const std::vector<uint8_t> data = ToolNavMakeData(tile);
        navMesh = std::make_unique<CNavMeshRECAST>("bench");
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        CBaseProgress progress;
        navMesh->Init(in, progress);
        for (float& noise : noiseTable.noise)
            noise = 1.0f;
        grid = std::make_unique<CGrid>(*navMesh);
        combat = std::make_unique<CCombat>(characters.table, *grid, *navMesh, characters.random, nullptr, nullptr,
                                           false, noiseTable, &characters.clock, nullptr);
    }
    // The combat goes first: its players still point into the rest.
    ~CBenchFloorLevel() { combat.reset(); }

    static std::vector<uint8_t> FloorTile(float half)
    {
        const float y = CPskTestWorld::kFloorHeight;
        CToolNavMeshBuilder builder;
        builder.AddFloor(-half, -half, half, half, y);
        std::vector<uint8_t> tile;
        builder.Build(tile);
        return tile;
    }

    CPskTestWorld physics;
    LogicTest::CCharacterWorld characters;
    SNoiseTable noiseTable;
    std::unique_ptr<CNavMeshRECAST> navMesh;
    std::unique_ptr<CGrid> grid;
    std::unique_ptr<CCombat> combat;
};

}  // namespace Logic::Kv
