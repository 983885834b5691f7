// The terrain's long-lived root: the services that outlive a level (the bake
// buffers and atlas, the baker, the final draw, the dynamic-decal
// templates, the physics material "ground") and, while a level is loaded,
// its world. The world view updates and draws it once a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBaseProgress;
class CBaseStreamIn;
class CDspContext;
class CDspMeshGrids;
class CDspView;
class CMatFrustum;
class CPskMaterial;
class CScnList;

namespace PatchGround {

class CBakeAtlas;
class CBuffer;
class CDynamicDecalTemplates;
class CPatchInstance;
class CRender;
class CTextureBake;
class CWorld;

// Atlas pages, and the bake's density (its low 16 bits are used).
struct STextureBudget {
    int32_t bufferCount = 20;
    uint32_t texelsPerCell = 25;
};

class CMain {
public:
    static constexpr uint8_t kAllLayers = 255;
    // The budget's probe: this many render targets of this size must fit
    // beside the atlas.
    static constexpr uint32_t kProbeTargets = 8;
    static constexpr uint32_t kProbeSize = 1024;
    static constexpr float kFriction = 0.5f;

    CMain(CDspMeshGrids* meshGrids, const std::string& colourName, const std::string& normalName,
          const std::string& maskName, uint8_t materialId, float cellSize, float heightScale,
          const STextureBudget& budget);
    virtual ~CMain();
    CMain(const CMain&) = delete;
    CMain& operator=(const CMain&) = delete;

    virtual CWorld* CreateWorld();

    // Replaces the world by one read from the "Terrain" section; false when
    // the section could not be read (the world stays, empty).
    bool Load(CBaseStreamIn& stream, CBaseProgress& progress, uint32_t variantIndex);
    void Unload();
    void Render(CDspView& view, const CDspContext& context, CScnList& sceneList);
    // The frame's step: visibility, the bake of what became visible, the
    // draw list for Render.
    void Update(const CMatFrustum& frustum, uint8_t layerFilter);
    bool LoadDynamicDecalTemplates(CBaseStreamIn& stream, CBaseProgress& progress);
    // After a device reset: every instance is made and baked again.
    void ResetTextures();
    // False when the atlas or the probe targets do not fit; the density is
    // applied and the instances dropped either way.
    bool SetTextureBudget(const STextureBudget& budget);

    CWorld* GetWorld() const { return world; }
    CBakeAtlas* GetAtlas() const { return atlas; }
    CTextureBake* GetTextureBake() const { return textureBake; }
    CRender* GetRender() const { return render; }
    CBuffer* GetBuffer() const { return buffer; }
    CPskMaterial* GetGroundMaterial() const { return groundMaterial; }
    CDynamicDecalTemplates* GetDynamicDecalTemplates() const { return dynamicTemplates; }
    uint8_t GetLayerFilter() const { return layerFilter; }
    float GetCellSize() const { return cellSize; }
    float GetHeightScale() const { return heightScale; }
    // The last update's bake list.
    const std::vector<CPatchInstance*>& GetBakeList() const { return bakeList; }

private:
    // The world's instances and the render's list of them go together.
    void DropInstances();

    CDspMeshGrids* meshGrids;
    CDynamicDecalTemplates* dynamicTemplates;
    float cellSize;
    float heightScale;
    std::string colourName;
    std::string normalName;
    std::string maskName;
    CWorld* world = nullptr;
    CBuffer* buffer;
    CBakeAtlas* atlas;
    CTextureBake* textureBake;
    CRender* render;
    CPskMaterial* groundMaterial = nullptr;
    uint8_t layerFilter;
    // The frame's lists, kept to spare their allocations.
    std::vector<CPatchInstance*> visible;
    std::vector<CPatchInstance*> stale;
    std::vector<CPatchInstance*> bakeList;
};

}  // namespace PatchGround
