// Depth shadow maps for a directional light: an orthographic light camera
// fitted around a view frustum, the casters that scene nodes hand in, and
// the matrix that takes a world position to the map's texture space.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "math/MatFrustum.h"
#include "math/MatMatrix.h"

class CDspMaterial;
class CDspMesh;
class CDspTexture;
class CDspView;
class CDspVolumeTexture;

// One caster as a scene node appends it: the node's transform record, one
// of its sub-meshes and the map's caster material.
struct SDspShadowCaster {
    const CMatMatrix43* transform = nullptr;
    CDspMesh* mesh = nullptr;
    CDspMaterial* material = nullptr;
};

class CDspShadowMap {
public:
    static constexpr uint32_t kJitterSize = 32;
    static constexpr uint32_t kJitterDepth = 4;

    // Deletes the caster material through the deleter its maker registered.
    struct SCasterMaterialDelete {
        void (*deleter)(CDspMaterial*) = nullptr;
        void operator()(CDspMaterial* material) const
        {
            if (material && deleter) {
                deleter(material);
            }
        }
    };

    // Takes the caster material: the material types live above the display
    // layer and register its maker and deleter with CDspMain; null without.
    CDspShadowMap(uint32_t width, uint32_t height, CDspMaterial* casterMaterial,
                  void (*casterMaterialDeleter)(CDspMaterial*));
    CDspShadowMap(const CDspShadowMap&) = delete;
    CDspShadowMap& operator=(const CDspShadowMap&) = delete;

    virtual void Setup(const CMatFrustum& cameraFrustum) = 0;
    virtual CDspTexture* GetColorTarget() = 0;
    virtual CDspTexture* GetDepthTexture() = 0;
    virtual ~CDspShadowMap();

    // The 32 x 32 x 4 texels (A8R8G8B8 words) slice by slice, row by row,
    // as the jitter texture holds them.
    static std::vector<uint32_t> MakeJitterTexels();
    void CreateJitterTexture();

    // Queues a sub-mesh with the transform record it is drawn with; the
    // record must outlive the list.
    void AddCaster(const CMatMatrix43& transform, CDspMesh& subMesh)
    {
        casters.push_back(SDspShadowCaster{&transform, &subMesh, casterMaterial.get()});
    }

    uint32_t width;
    uint32_t height;
    uint32_t jitterSize = kJitterSize;
    uint32_t jitterDepth = kJitterDepth;
    float jitterScale[4];
    CDspView* view = nullptr;
    CMatFrustum lightFrustum;
    std::vector<SDspShadowCaster> casters;
    float shadowTextureMatrix[4][4] = {};
    CMatMatrix44 biasMatrix;
    CMatVector3 lightDirection{1.0f, 0.0f, 0.0f};
    std::unique_ptr<CDspVolumeTexture> jitterTexture;
    std::unique_ptr<CDspMaterial, SCasterMaterialDelete> casterMaterial;

protected:
    // Steps shared by every back end: fits the light camera and fills the
    // matrices; the view must exist.
    void FitLightCamera(const CMatFrustum& cameraFrustum);
};
