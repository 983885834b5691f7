// The terrain of one level: its pattern, texture, layer-mask, light-map and
// decal managers, the patches in stream order with their on-demand
// instances, and the patches by id. The factory slots let a derived world
// replace any manager.
#pragma once

#include "math/MatVolume.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CBaseProgress;
class CBaseStreamIn;
class CMatFrustum;
class CPskMain;
class CPskMaterial;

namespace PatchGround {

class CBakeAtlas;
class CBaseDecal;
class CDecalManager;
class CDynamicDecalList;
class CDynamicDecalTemplates;
class CLayerMaskManager;
class CLightMapManager;
class CPatch;
class CPatchInstance;
class CPatternManager;
class CRender;
class CTextureManager;
struct SPattern;

class CWorld {
public:
    // The atlas may be null (nothing is baked then). The dynamic decals'
    // list adds from the templates' library (none without one).
    CWorld(float cellSize, float heightScale, CPskMaterial* groundMaterial, CBakeAtlas* atlas,
           CDynamicDecalTemplates* dynamicTemplates = nullptr);
    virtual ~CWorld();
    CWorld(const CWorld&) = delete;
    CWorld& operator=(const CWorld&) = delete;

    // The factory slots; each returns null when its block cannot be read.
    virtual CPatternManager* CreatePatternManager(CBaseStreamIn& stream);
    virtual CLayerMaskManager* CreateLayerMaskManager(CBaseStreamIn& stream, CBaseProgress& progress);
    virtual CLightMapManager* CreateLightMapManager(CBaseStreamIn& stream, CBaseProgress& progress);
    virtual CTextureManager* CreateTextureManager(CBaseStreamIn& stream, const std::string& colourName,
                                                  const std::string& normalName, const std::string& maskName,
                                                  CBaseProgress& progress);
    virtual CPatch* CreatePatch(CBaseStreamIn& stream);
    virtual CDecalManager* CreateDecalManager(CBaseStreamIn& stream, uint32_t variantIndex);

    // The "Terrain" section. False, with the world cleared, when any block
    // cannot be read whole or a patch record is unsound.
    bool Load(CBaseStreamIn& stream, CBaseProgress& progress, const std::string& colourName,
              const std::string& normalName, const std::string& maskName, uint32_t variantIndex);
    void Clear();
    // Every instance goes and the atlas is emptied.
    void DropInstances();
    CPatch* FindPatchById(uint32_t id) const;
    // Instances of the enabled patches in view go to visible (made when
    // missing); those out of view that still hold a region go to stale.
    void CollectVisible(const CMatFrustum& frustum, std::vector<CPatchInstance*>& visible,
                        std::vector<CPatchInstance*>& stale);
    // The instances of the enabled patches the box touches are deleted and
    // their regions freed: they are made and baked afresh when next seen.
    void InvalidateBox(const CMatBox& box);
    void InvalidateDecal(CBaseDecal& decal, float rampCentre);
    // The draw whose list may hold this world's instances: an instance
    // deleted between the frame's update and its render leaves that list.
    void SetRender(CRender* newRender) { render = newRender; }
    void CollectPatchesInBox(const CMatBox& box, std::vector<CPatch*>& out) const;
    // Every patch's actor takes the kind and the patch id as its owner.
    void SetActorOwners(uint8_t kind);

    float GetCellSize() const { return cellSize; }
    float GetHeightScale() const { return heightScale; }
    CPskMaterial* GetGroundMaterial() const { return groundMaterial; }
    CBakeAtlas* GetAtlas() const { return atlas; }
    const CMatBox& GetBounds() const { return bounds; }
    uint32_t GetVariantIndex() const { return variantIndex; }
    CLayerMaskManager* GetLayerMaskManager() const { return layerMasks; }
    CPatternManager* GetPatternManager() const { return patterns; }
    // The patches' heightfield samples are built here, one patch at a time.
    std::vector<uint8_t>& SampleScratch() { return sampleScratch; }
    // The physics material named by the pattern of that index, null when
    // there is none of the name; while patches load, each pattern's name is
    // looked up once.
    CPskMaterial* PatternMaterial(int32_t index, const SPattern& pattern, CPskMain& physics);
    CTextureManager* GetTextureManager() const { return textures; }
    CLightMapManager* GetLightMapManager() const { return lightMaps; }
    CDecalManager* GetDecalManager() const { return decals; }
    CDynamicDecalList* GetDynamicDecals() const { return dynamicDecals; }
    const std::vector<CPatch*>& GetPatches() const { return patches; }
    const std::vector<CPatchInstance*>& GetInstances() const { return instances; }
    const std::map<uint32_t, CPatch*>& GetPatchesByOwner() const { return patchesByOwner; }
    const std::map<uint32_t, CPatch*>& GetPatchesById() const { return patchesById; }

private:
    bool LoadPatches(CBaseStreamIn& stream, CBaseProgress& progress);
    void DeleteInstance(size_t slot);

    float cellSize;
    float heightScale;
    CPskMaterial* groundMaterial;
    CBakeAtlas* atlas;
    CRender* render = nullptr;
    CMatBox bounds;
    CLayerMaskManager* layerMasks = nullptr;
    CPatternManager* patterns = nullptr;
    CTextureManager* textures = nullptr;
    CLightMapManager* lightMaps = nullptr;
    CDecalManager* decals = nullptr;
    CDynamicDecalList* dynamicDecals = nullptr;
    std::vector<CPatch*> patches;
    std::vector<CPatchInstance*> instances;
    // Keyed by the actors' owner ids as they stand right after reading.
    std::map<uint32_t, CPatch*> patchesByOwner;
    std::map<uint32_t, CPatch*> patchesById;
    uint32_t variantIndex = 0;
    std::vector<uint8_t> sampleScratch;
    struct SLoadMaterial {
        bool known = false;
        CPskMaterial* material = nullptr;
    };
    // By pattern index, only while LoadPatches runs: the physics materials
    // cannot change under it.
    std::vector<SLoadMaterial> loadMaterials;
};

}  // namespace PatchGround
