// The root of the visual world: the services that outlive a level (texture
// search folders, the effect manager, mesh grids, physics materials, water
// templates, the asset and template managers, the terrain main object) and
// the current level, which it creates, updates once a frame and unloads.
#pragma once

#include "terrain/TerrainMain.h"

#include <cstdint>
#include <string>
#include <vector>

class CBaseProgress;
class CDspMeshGrids;
class CMatFrustum;
class CMatVector3;
class CPskMaterial;
class CScnRenderEnvironment;

namespace Visual {

class CAssetManager;
class CLevel;
class CTemplateManager;
class CWaterTemplates;

namespace VolumeFX {
class CMaterialFactory;
}

class CSystem {
public:
    // Texture search slots and their folders under root + "textures\".
    struct STextureFolder {
        uint32_t slot;
        const char* folder;
    };
    static constexpr uint32_t kTextureFolderCount = 4;
    static const STextureFolder kTextureFolders[kTextureFolderCount];

    static constexpr float kEffectScale = 10.0f;
    static constexpr float kEffectNear = 2500.0f;
    static constexpr float kEffectFar = 6000.0f;
    static constexpr float kEffectDistanceScale = 1.0f;
    static constexpr uint32_t kMeshGridVertices = 4096;
    static constexpr uint8_t kMeshGridRowStep = 8;
    static constexpr float kWaterValue = 50.0f;
    static constexpr uint8_t kGroundMaterialId = 1;
    static constexpr float kCellSize = 5.0f;
    static constexpr float kHeightScale = 819.175f;
    static constexpr PatchGround::STextureBudget kInitialBudget = {20, 25};

    // root ends with its separator; every path is root + a relative name.
    // Unless keepTemplates is set, templates nobody uses are released when a
    // level ends.
    CSystem(const std::string& root, bool keepTemplates);
    virtual ~CSystem();
    CSystem(const CSystem&) = delete;
    CSystem& operator=(const CSystem&) = delete;

    virtual void Reserved1(uint32_t) {}
    virtual void Reserved2(uint32_t) {}
    // The fog materials of every level; the caller owns the factory.
    virtual VolumeFX::CMaterialFactory* CreateVolumeFxMaterialFactory();

    // The level's dynamic-decal templates (".deg"), water list and template
    // file (".vtp"); each is required, so a missing one ends the program.
    void LoadLevelFiles(const std::string& levelName, CBaseProgress& progress);
    // Replaces the current level by an empty one, which the caller loads.
    // Assets requested until now are loaded first, reporting to progress.
    CLevel* CreateLevel(CBaseProgress& progress);
    void UnloadLevel();
    // Once a frame, and while a level loads: the level, the template
    // requests, then the assets requested so far.
    void Update(float gameDt, float realDt, const std::vector<const CMatFrustum*>& frustums, uint32_t updateStamp,
                const CMatVector3& viewPoint, float viewRange, CScnRenderEnvironment& renderEnvironment,
                bool allowRebuild);
    // After a device reset: every visible patch is baked again.
    void ResetTerrainTextures();
    // False when the atlas or the render targets beside it do not fit.
    bool SetTerrainTextureBudget(const PatchGround::STextureBudget& budget);

    const std::string& GetRoot() const { return root; }
    CLevel* GetLevel() const { return level; }
    CDspMeshGrids* GetMeshGrids() const { return meshGrids; }
    CAssetManager* GetAssetManager() const { return assetManager; }
    CTemplateManager* GetTemplateManager() const { return templateManager; }
    CWaterTemplates* GetWaterTemplates() const { return waterTemplates; }
    PatchGround::CMain* GetTerrain() const { return terrain; }
    VolumeFX::CMaterialFactory* GetVolumeFxMaterialFactory() const { return fogMaterials; }
    // The physics service owns them.
    const std::vector<CPskMaterial*>& GetPhysicMaterials() const { return physicMaterials; }

private:
    std::string root;
    std::vector<CPskMaterial*> physicMaterials;
    CDspMeshGrids* meshGrids = nullptr;
    CAssetManager* assetManager = nullptr;
    CTemplateManager* templateManager = nullptr;
    CWaterTemplates* waterTemplates = nullptr;
    PatchGround::CMain* terrain = nullptr;
    CLevel* level = nullptr;
    VolumeFX::CMaterialFactory* fogMaterials = nullptr;
};

}  // namespace Visual
