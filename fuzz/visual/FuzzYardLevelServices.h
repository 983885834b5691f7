// The services a yard level borrows in the fuzz targets that read one: the
// headless display with quiet video memory, two light-map workers, a physics
// service with the material "ground" (id 1), water templates over a folder of
// the process's own holding the pool template, mesh grids, the terrain root
// and the fog materials. Made once per process and kept to its end.
#pragma once

#include "display/DspTexture.h"
#include "fuzz/FuzzSupport.h"
#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "scene/DspMeshGrid.h"
#include "terrain/TerrainMain.h"
#include "tests/support/DiskFiles.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/VisWaterTemplates.h"
#include "visual/VolumeFX.h"

#include <cstdint>
#include <string>
#include <vector>

struct SFuzzYardLevelServices {
    Visual::CWaterTemplates* waterTemplates = nullptr;
    CDspMeshGrids* grids = nullptr;
    PatchGround::CMain* terrain = nullptr;
    Visual::VolumeFX::CMaterialFactory* fogMaterials = nullptr;
};

// `folderPrefix` names the temporary folder of the water templates.
inline SFuzzYardLevelServices FuzzMakeYardLevelServices(const std::string& folderPrefix)
{
    SFuzzYardLevelServices made;
    ToolMakeWindowedDisplay();
    if (DspTextures())
        DspTextures()->quietOutOfVideoMemory = true;
    Visual::CLightMaps::SetProcessorCountSource([] { return 2; });
    CPskMain* physics = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
    CPskMain::SetInstance(physics);
    physics->CreateMaterial("ground")->id = 1;
    const std::string folder = FuzzMakeTemporaryFolder(folderPrefix);
    const std::string pool = ToolYardVisual::PoolTemplateText();
    TestWriteDiskFile(folder + "pool.txt", std::vector<uint8_t>(pool.begin(), pool.end()));
    made.waterTemplates = new Visual::CWaterTemplates(folder, 50.0f);
    made.waterTemplates->ReadWaterListText(ToolYardVisual::WaterListText());
    made.grids = new CDspMeshGrids(4096, 8);
    made.terrain = new PatchGround::CMain(made.grids, "terrain_test_color", "terrain_test_normal",
                                          "terrain_test_mask", uint8_t(1), ToolYardVisual::kCellSize,
                                          ToolYardVisual::kHeightScale, PatchGround::STextureBudget{2, 25});
    made.fogMaterials = new Visual::VolumeFX::CDefaultMaterialFactory();
    return made;
}
