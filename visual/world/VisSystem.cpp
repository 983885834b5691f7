/*
 * Owns the objects that outlast a single level, such as mesh grids, templates, assets, terrain and
 * fog materials, together with the one current level. For a new level, LoadLevelFiles reads the
 * template files, CreateLevel loads the requested assets and makes an empty CLevel, and the caller
 * then runs that level's Load. Update drives the level and picks up newly requested assets.
 * UnloadLevel deletes the level and then releases unused templates.
 */
#include "visual/world/VisSystem.h"

#include "base/BaseProgress.h"
#include "display/DspTexture.h"
#include "effects/EftManager.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "physics/PskMain.h"
#include "scene/DspMeshGrid.h"
#include "visual/VisAssetCache.h"
#include "visual/VisPhysicMaterials.h"
#include "visual/VisTemplates.h"
#include "visual/VisWaterTemplates.h"
#include "visual/VolumeFX.h"
#include "visual/world/VisLevel.h"

namespace Visual {

namespace {

const char* const kTexturesFolder = "textures\\";
const char* const kWaterFolder = "configs\\water\\";
const char* const kConfigsFolder = "configs\\";
const char* const kPhysicMaterialsFile = "configs\\physic_materials.txt";

}  // namespace

// Each folder is appended to the textures folder under the root, so the empty name in slot 0 is
// the textures folder itself.
const CSystem::STextureFolder CSystem::kTextureFolders[kTextureFolderCount] = {
    {0, ""}, {1, "characters\\"}, {2, "items\\"}, {15, "interface\\"}};

// Paths are formed by plain joining, so root must end with a separator: "data\" gives
// "data\textures\items\". The mesh grids must exist before the terrain, which is handed them.
CSystem::CSystem(const std::string& root, bool keepTemplates) : root(root)
{
    if (CDspTextures* textures = DspTextures()) {
        for (const STextureFolder& folder : kTextureFolders)
            textures->SetSearchPath(root + kTexturesFolder + folder.folder, folder.slot);
    }

    CEftManager::CreateInstance(false, kEffectScale);
    if (CEftManager* effects = CEftManager::GetInstance()) {
        effects->AddSearchPath(root);
        if (FdxManager* library = effects->GetFdxManager())
            library->SetDistanceRange(kEffectNear, kEffectFar, kEffectDistanceScale);
    }

    meshGrids = new CDspMeshGrids(kMeshGridVertices, kMeshGridRowStep);
    waterTemplates = new CWaterTemplates(root + kWaterFolder, kWaterValue);
    assetManager = new CAssetManager(root);
    templateManager = new CTemplateManager(keepTemplates);
    terrain = new PatchGround::CMain(meshGrids, "terrain_test_color", "terrain_test_normal", "terrain_test_mask",
                                     kGroundMaterialId, kCellSize, kHeightScale, kInitialBudget);

    const std::string materialsPath = root + kPhysicMaterialsFile;
    CFsFileSystem* files = CFsFileSystem::GetInstance();
    CPskMain* physics = CPskMain::GetInstance();
    // The file is optional. Without it, the file system or the physics, physicMaterials is left
    // unfilled.
    if (files != nullptr && physics != nullptr && files->Exists(materialsPath))
        ReadPhysicMaterials(FsLoadTextFile(materialsPath), *physics, physicMaterials);
}

CSystem::~CSystem()
{
    // The level goes first because its destructor still calls Unload on the terrain and it holds
    // references to the water templates, mesh grids and fog materials.
    delete level;
    level = nullptr;
    delete terrain;
    delete templateManager;
    delete assetManager;
    delete waterTemplates;
    delete meshGrids;
    CEftManager::DestroyInstance();
    delete fogMaterials;
}

// The caller owns the result; CreateLevel keeps it in fogMaterials and the destructor deletes it.
VolumeFX::CMaterialFactory* CSystem::CreateVolumeFxMaterialFactory()
{
    return new VolumeFX::CDefaultMaterialFactory();
}

// For a level named "a" this reads configs\a.deg, a.txt from the water list and a.vtp directly
// under the root. The inner block closes the decal file before the others are read.
void CSystem::LoadLevelFiles(const std::string& levelName, CBaseProgress& progress)
{
    {
        CFsFileInput decals(root + kConfigsFolder + levelName + ".deg", false);
        terrain->LoadDynamicDecalTemplates(decals, progress);
    }
    waterTemplates->ReadWaterList(levelName + ".txt", &progress);
    CFsFileInput templates(root + levelName + ".vtp", false);
    templateManager->ReadTemplateFile(templates, progress);
}

CLevel* CSystem::CreateLevel(CBaseProgress& progress)
{
    // The old level must go before a new one is made. Both would share the terrain, and the old
    // one's destructor would unload it under the new one.
    if (level != nullptr)
        UnloadLevel();
    templateManager->UpdateRequests(*assetManager);
    assetManager->LoadRequested(progress);
    // Made at the first level and kept for later ones.
    if (fogMaterials == nullptr)
        fogMaterials = CreateVolumeFxMaterialFactory();
    level = new CLevel(*waterTemplates, *meshGrids, *terrain, *fogMaterials);
    return level;
}

void CSystem::UnloadLevel()
{
    delete level;
    level = nullptr;
    // Comes after the delete, so that templates only the old level used can count as unused.
    templateManager->ReleaseUnused(*assetManager);
}

void CSystem::Update(float gameDt, float realDt, const std::vector<const CMatFrustum*>& frustums,
                     uint32_t updateStamp, const CMatVector3& viewPoint, float viewRange,
                     CScnRenderEnvironment& renderEnvironment, bool allowRebuild)
{
    // Only this step needs a level; the asset requests below are served without one too.
    if (level != nullptr)
        level->Update(gameDt, realDt, frustums, updateStamp, viewPoint, viewRange, renderEnvironment, allowRebuild);
    templateManager->UpdateRequests(*assetManager);
    // Assets that became requested during the frame are there before it ends.
    CBaseProgress unseen;
    assetManager->LoadRequested(unseen);
}

void CSystem::ResetTerrainTextures()
{
    // The terrain drops the render's list of the instances with them.
    if (terrain->GetWorld() != nullptr)
        terrain->ResetTextures();
}

bool CSystem::SetTerrainTextureBudget(const PatchGround::STextureBudget& budget)
{
    return terrain->SetTextureBudget(budget);
}

}  // namespace Visual
