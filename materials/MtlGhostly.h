// 'gh': a character drawn as a see-through, glowing silhouette. Two
// scrolling texture layers, a gradient looked up by the surface's depth
// about the object's centre and a rim ("velvet") gradient looked up by the
// angle between surface and eye. The highlighting builds it from texture
// names; the factory builds it from a record.
#pragma once

#include <string>

#include "materials/MtlMaterialFamily.h"

inline constexpr uint16_t kMtlGhostlyCode = MtlTypeCode('g', 'h');

class CMtlGhostly;

// The shader pair of every ghostly material: one per process, made at the
// first Begin of any of them.
class CMtlGhostlyHandler final : public CMtlFamilyHandler {
public:
    CMtlGhostlyHandler();
    DSP_HANDLER_RELEASE(CMtlGhostlyHandler)

    // Shaders, constants, textures, samplers and blending for one draw of
    // the material; the vertex selection's skinning bits with the vertex
    // elements, or 0 without shaders or device.
    uint32_t Apply(const CDspContext& context, const CMtlGhostly& material);
};

class CMtlGhostly final : public CDspMaterial {
public:
    enum EBlendKind : int32_t { kAdd = 0, kSubtract = 1, kBlend = 2, kSolid = 3, kAddInverse = 4 };
    // Option flags of the record.
    static constexpr uint32_t kUseLayerB = 0x1;
    static constexpr uint32_t kScaleLayerAToScreen = 0x2;
    static constexpr uint32_t kScaleLayerBToScreen = 0x4;
    static constexpr uint32_t kCompareZEqual = 0x8;
    // Compressed vertices with normals in the colour stream.
    static constexpr uint32_t kVertexFormat = 0x0C018021;
    // Taken when a record gives no "Depth Range".
    static constexpr float kDefaultDepthRange = 3.0f;

    // The layer B texture only when its name is not empty.
    CMtlGhostly(const std::string& layerAName, const std::string& depthGradientName,
                const std::string& velvetGradientName, const std::string& layerBName);
    // From a record of the family.
    explicit CMtlGhostly(CBaseStreamIn& stream);
    ~CMtlGhostly() override;

    uint16_t GetTypeId() const override { return kMtlGhostlyCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    // The default values; textures none (not deleted), blend kind Add.
    void SetDefaults();

    float depthColor[4];   // rgb, depth strength
    float layerColor[4];   // rgb, layer strength
    float velvetColor[4];  // rgb, velvet strength
    CDspTexture* depthGradient = nullptr;
    CDspTexture* layerA = nullptr;
    CDspTexture* layerB = nullptr;  // optional
    CDspTexture* velvetGradient = nullptr;
    int32_t blendKind = kAdd;
    float depthScale;
    float reserved;
    float scaleLayerAToScreen;
    float scaleLayerBToScreen;
    float layerATransform[4];  // u scale, v scale, u offset, v offset
    float layerBTransform[4];
    float layerAScroll[2];  // u, v per time unit
    float layerBScroll[2];
    float wave[4];
    float vertexFactors[4];
};
