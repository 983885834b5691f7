// The services a level of the yard borrows, as the level tests and the
// yard's frame test make them: a physics service with the material "ground",
// water templates over a folder holding the yard's water list, mesh grids,
// the terrain root and the fog materials; two light-map workers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainMain.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/PskTestWorld.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/VisWaterTemplates.h"
#include "visual/VolumeFX.h"

namespace leveltest {

// Made before a level and destroyed after it.
struct SYardServices {
    // `folder` ends with its separator.
    SYardServices(const std::string& folder, const PatchGround::STextureBudget& budget)
    {
        Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
        physics = PskTestMakeMain();
        EXPECT_TRUE(CPskMain::SetInstance(physics.get()));
        ground = physics->CreateMaterial("ground");
        ground->id = 1;
        const std::string pool = ToolYardVisual::PoolTemplateText();
        TestWriteDiskFile(folder + "pool.txt", std::vector<uint8_t>(pool.begin(), pool.end()));
        const std::string list = ToolYardVisual::WaterListText();
        TestWriteDiskFile(folder + "yard.txt", std::vector<uint8_t>(list.begin(), list.end()));
        waterTemplates = std::make_unique<Visual::CWaterTemplates>(folder, 50.0f);
        waterTemplates->ReadWaterList("yard.txt", nullptr);
        grids = std::make_unique<CDspMeshGrids>(4096, 8);
        terrain = std::make_unique<PatchGround::CMain>(grids.get(), "terrain_test_color", "terrain_test_normal",
                                                       "terrain_test_mask", uint8_t(1), ToolYardVisual::kCellSize,
                                                       ToolYardVisual::kHeightScale, budget);
        fogMaterials = std::make_unique<Visual::VolumeFX::CDefaultMaterialFactory>();
    }
    ~SYardServices()
    {
        fogMaterials.reset();
        terrain.reset();
        grids.reset();
        waterTemplates.reset();
        Visual::CLightMaps::SetProcessorCountSource(nullptr);
        ground->Release();
        physics.reset();
    }
    SYardServices(const SYardServices&) = delete;
    SYardServices& operator=(const SYardServices&) = delete;

    PskTestMainPtr physics;
    CPskMaterial* ground = nullptr;
    std::unique_ptr<Visual::CWaterTemplates> waterTemplates;
    std::unique_ptr<CDspMeshGrids> grids;
    std::unique_ptr<PatchGround::CMain> terrain;
    std::unique_ptr<Visual::VolumeFX::CMaterialFactory> fogMaterials;
};

}  // namespace leveltest
