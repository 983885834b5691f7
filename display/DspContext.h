// The per-draw rendering context: the surroundings of one draw that
// materials and generated shaders need besides the mesh and the view. The
// light tables keep the layout the generated pixel shaders upload.
#pragma once

#include <cstdint>

#include "display/DspLight.h"
#include "math/MatVector.h"

class CScnRenderEnvironment;
class CDspShadowMap;

// The draw item's skinning record: bone index list, its count and the bone
// matrices (three float4 registers each).
struct SDspSkin {
    const uint16_t* boneIndices = nullptr;
    uint32_t boneCount = 0;
    const CMatVector4* boneMatrices = nullptr;
    // Rigid skins take one bone a vertex; the others blend four.
    bool rigid = false;
};

// A light-mapped item's binding: two UV transforms (U scale, V scale,
// U offset, V offset), then two texture ids of the render environment, the
// first -1 when the item has no light map.
struct SDspLightMapBinding {
    float uvTransforms[2][4] = {};
    int32_t textureIds[2] = {-1, -1};
};

// The volume fog that holds a draw item.
struct SDspVolumeFog {
    float f0 = 0.0f, f1 = 0.0f, f2 = 0.0f;
    CMatVector3 v;
    float angle = 0.0f;
    float offset = 0.0f;
    CMatVector4 color{0.0f, 0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
};

class CDspContext {
public:
    static constexpr uint32_t kMaxLights = 8;

    CDspContext() = default;
    CDspContext(const CDspContext&) = default;
    CDspContext& operator=(const CDspContext&) = default;
    virtual ~CDspContext() = default;

    void SetRenderPass(int32_t pass) { renderPass = pass; }
    // n is 0 or 1; stored as (r, g, b, 0).
    void SetAmbientColor(const CMatColor& color, uint32_t n);
    void SetDirectionalLight(const SDspDirectionalLight& light);
    CMatVector3 GetDirectionalLightDirection() const;
    // Forgets the point and spot lights.
    void ClearLights()
    {
        lightCount = 0;
        pointLightCount = 0;
    }
    // Lights beyond the eighth are dropped.
    void AddPointLight(const SDspLight& light);
    // A cone that opens all round is stored as a point light.
    void AddLight(const SDspSpotLight& light);
    // A second fog is ignored.
    void AddVolumeFog(const SDspVolumeFog& fog);
    // The skin's bone matrices, in the order of its index list, as vertex
    // shader constants from the start register, three registers each.
    void UploadBoneMatrices(uint32_t startRegister) const;
    void UploadVolumeFogConstants(uint32_t startRegister) const;

    CScnRenderEnvironment* environment = nullptr;
    CDspShadowMap* shadowMap = nullptr;
    int32_t renderPass = 4;
    float gameTime = 0.0f;
    float realTime = 0.0f;
    CMatVector4 ambient[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    CMatVector3 sunDirection{0.0f, 0.0f, 0.0f};
    CMatVector4 sunColor{0, 0, 0, 0};
    uint8_t sunCount = 0;
    CMatVector4 lightsA[kMaxLights][2] = {};
    CMatVector4 lightsB[kMaxLights][2] = {};
    uint8_t lightCount = 0;
    uint8_t pointLightCount = 0;
    float lightRange[kMaxLights] = {};
    CMatVector4 volumeFog[3] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    uint8_t volumeFogCount = 0;
    const SDspSkin* skin = nullptr;
    const void* itemData = nullptr;
    const SDspLightMapBinding* lightMap = nullptr;
    uint8_t qualityFlags = 0;  // bit 0: low quality
};
