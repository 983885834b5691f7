// The layered members with tangent-space normal maps: 'mn' (hard surfaces
// with an optional overlay, specular map, self-illumination and light map)
// and 'st' (skin with translucency and up to two overlays, worn by the
// characters). Both are read from a record or built by code with borrowed
// textures; their handlers live in the engine record.
#pragma once

#include "materials/MtlMaterialFamily.h"

inline constexpr uint16_t kMtlTangentNormalLayeredCode = MtlTypeCode('m', 'n');
inline constexpr uint16_t kMtlSkinLayeredCode = MtlTypeCode('s', 't');

// One vertex and four pixel wrappers: plain, overlay, specular map, both.
class CMtlTangentNormalLayeredHandler final : public CMtlFamilyHandler {
public:
    CMtlTangentNormalLayeredHandler();
    void Release() override;
    // The engine record's handler, made when its entry is empty.
    static CMtlTangentNormalLayeredHandler* Get();
};

// One vertex and two pixel wrappers: plain, tinted by the overlays.
class CMtlSkinLayeredHandler final : public CMtlFamilyHandler {
public:
    CMtlSkinLayeredHandler();
    void Release() override;
    static CMtlSkinLayeredHandler* Get();
};

class CMtlTangentNormalLayered final : public CDspMaterial {
public:
    enum ETexture : uint32_t { kDiffuse = 0, kNormal = 1, kOverlay = 2, kSpecular = 3, kTextures = 4 };
    static constexpr uint32_t kUseOverlay = 0x1;
    static constexpr uint32_t kSupportsLightMap = 0x2;
    static constexpr uint32_t kUseSpecularMap = 0x4;
    static constexpr uint32_t kVertexFormat = 0xC018021;
    static constexpr uint32_t kLightMappedFormat = 0xC098021;

    explicit CMtlTangentNormalLayered(CBaseStreamIn& stream);
    // Borrowed textures, no overlay.
    CMtlTangentNormalLayered(CDspTexture* diffuse, CDspTexture* normal, CDspTexture* specular);
    ~CMtlTangentNormalLayered() override;

    // Index 0 to 3 (diffuse, normal, overlay, specular); the first call
    // deletes the textures the record made.
    void SetTexture(uint32_t index, CDspTexture* texture);
    // The specular colour's rgb; the scale stays.
    void SetColor(const SDspRgb& colour);

    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlTangentNormalLayeredCode; }
    CDspTexture* GetTexture(uint32_t id) const override;
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    bool borrowed = false;
    CDspTexture* textures[kTextures] = {};
    float specular[4] = {0.4f, 0.4f, 0.4f, 0.0f};  // rgb, self-illumination scale
    float selfIllumination[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // rgb, the scale again
    uint32_t wrapU = 1;
    uint32_t wrapV = 1;
    bool alphaTest = true;
};

class CMtlSkinLayered final : public CDspMaterial {
public:
    enum ETexture : uint32_t {
        kDiffuse = 0,
        kTranslucency = 1,  // translucency (R), specular (G)
        kNormal = 2,
        kOverlayA = 3,
        kOverlayB = 4,
        kTextures = 5
    };
    static constexpr uint32_t kUseOverlayA = 0x1;
    static constexpr uint32_t kUseOverlayB = 0x2;
    static constexpr uint32_t kVertexFormat = 0xC018021;

    explicit CMtlSkinLayered(CBaseStreamIn& stream);
    // Borrowed textures, no overlays, the default parameters.
    CMtlSkinLayered(CDspTexture* diffuse, CDspTexture* translucency, CDspTexture* normal);
    ~CMtlSkinLayered() override;

    // Index 0 to 4 in ETexture's order; as for 'mn'.
    void SetTexture(uint32_t index, CDspTexture* texture);
    void SetDefaultParameters();

    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    uint16_t GetTypeId() const override { return kMtlSkinLayeredCode; }
    CDspTexture* GetTexture(uint32_t id) const override;
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    bool borrowed = false;
    CDspTexture* textures[kTextures] = {};
    // Hemoglobin, melanin, neutral: the order the program reads them.
    float colours[3][4] = {};
    // Wrap exponent, specular exponent, translucency and sheen strengths.
    float skin[4] = {};
    // Kept with the parameters, never uploaded.
    float further[2] = {};
};
