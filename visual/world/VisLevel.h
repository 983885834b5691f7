// The visual half of one loaded level: the sections of the level stream
// (heightfield, light scene, water scene, ambient sounds, terrain, volume fog,
// groups) read in that order, each section object updated once a frame and
// asked for the render items of each scene list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/MatFrustum.h"
#include "math/MatVector.h"
#include "math/MatVolume.h"

class CBaseProgress;
class CBaseStreamIn;
class CDspMeshGrids;
class CScnList;
class CScnRenderEnvironment;
class CSndAmbientScene;

namespace PatchGround {
class CMain;
}

namespace Visual {

class CGroups;
class CHeightfield;
class CLightScene;
class CStaticEntityScene;
class CWaterScene;
class CWaterTemplates;
struct SViewContext;

namespace VolumeFX {
class CMaterialFactory;
class CScene;
}  // namespace VolumeFX

class CLevel {
public:
    // One stage per section, in reading order.
    struct SStage {
        const char* label;
        float weight;
    };
    static constexpr uint32_t kStageCount = 7;
    static const SStage kStages[kStageCount];
    static constexpr uint8_t kTerrainLayers = 255;

    CLevel(CWaterTemplates& waterTemplates, CDspMeshGrids& meshGrids, PatchGround::CMain& terrain,
           VolumeFX::CMaterialFactory& fogMaterials);
    virtual ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    // Reads the seven sections from the stream (after the version byte) and
    // leaves it at the first byte after them. The variant picks the sections'
    // objects (0 day, 1 night); the chosen set's light maps around the focus
    // are requested at once.
    void Load(CBaseStreamIn& stream, const CMatVector3& focusPoint, float focusRadius, int32_t variant,
              CBaseProgress& progress);
    // Once a frame after the load; frustums are the main view's first and the
    // water reflection's second (none while the level loads).
    void Update(float gameDt, float realDt, const std::vector<const CMatFrustum*>& frustums, uint32_t updateStamp,
                const CMatVector3& viewPoint, float viewRange, CScnRenderEnvironment& renderEnvironment,
                bool allowRebuild);
    // The terrain's visibility and bake for the main view's frustum.
    void UpdateTerrain(const CMatFrustum& frustum);
    // The lights, and for any list but the water reflection's the water and
    // the fog volumes, then the static entities of the list's view slot.
    void CollectRenderItems(CScnList& list, SViewContext& view);

    // The terrain world's bounds: the level's extent for the logic level and
    // the camera. The empty box at the origin without a terrain world.
    CMatBox GetBounds() const;

    int32_t GetVariant() const { return variant; }
    PatchGround::CMain& GetTerrain() const { return terrain; }
    CStaticEntityScene& GetStaticEntityScene() const { return *staticEntities; }
    CWaterScene* GetWaterScene() const { return waterScene.get(); }
    CLightScene* GetLightScene() const { return lightScene.get(); }
    CSndAmbientScene* GetAmbientScene() const { return ambientScene.get(); }
    VolumeFX::CScene* GetVolumeFogScene() const { return fogScene.get(); }
    CHeightfield* GetHeightfield() const { return heightfield.get(); }
    CGroups* GetGroups() const { return groups.get(); }

private:
    CWaterTemplates& waterTemplates;
    PatchGround::CMain& terrain;
    std::unique_ptr<CStaticEntityScene> staticEntities;
    VolumeFX::CMaterialFactory& fogMaterials;
    CDspMeshGrids& meshGrids;
    std::unique_ptr<CWaterScene> waterScene;
    std::unique_ptr<CLightScene> lightScene;
    std::unique_ptr<CSndAmbientScene> ambientScene;
    std::unique_ptr<VolumeFX::CScene> fogScene;
    std::unique_ptr<CHeightfield> heightfield;
    std::unique_ptr<CGroups> groups;
    int32_t variant = 0;
    // The water's copy of the frame's views, kept so a frame allocates none.
    std::vector<CMatFrustum> waterViews;
};

}  // namespace Visual
