// The see-through members: 'tm' (an unlit tinted texture blended over
// everything, faded at grazing angles), 'mt' (alpha-blended normal-mapped
// glass with the environment's reflection and an optional light map) and
// 'tl' (opaque, faking translucency from the environment's cube map and a
// copy of the background behind it).
#pragma once

#include "materials/MtlMaterialFamily.h"

inline constexpr uint16_t kMtlTransparentDiffuseMonoColorCode = MtlTypeCode('t', 'm');
inline constexpr uint16_t kMtlTransparentNormalEnvCode = MtlTypeCode('m', 't');
inline constexpr uint16_t kMtlTranslucentCode = MtlTypeCode('t', 'l');

MTL_FAMILY_HANDLER(CMtlTransparentDiffuseMonoColorHandler);
MTL_FAMILY_HANDLER(CMtlTransparentNormalEnvHandler);
// Two vertex shaders (object, tangent normals) and six pixel shaders:
// "ReflCube, Refr2D", "Cube", "2D", then the same in their tangent forms.
MTL_FAMILY_HANDLER(CMtlTranslucentHandler);

class CMtlTransparentDiffuseMonoColor final : public CDspMaterial {
public:
    static constexpr uint32_t kVertexFormat = 0x20801;
    static constexpr uint32_t kDepthOverEverything = 6;

    explicit CMtlTransparentDiffuseMonoColor(CBaseStreamIn& stream);
    ~CMtlTransparentDiffuseMonoColor() override;
    // Gives back the depth preset Begin found.
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlTransparentDiffuseMonoColorCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    CDspTexture* diffuse = nullptr;
    float colour[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    float normalFactor = 0.0f;
    uint32_t blendPreset = 5;

private:
    int32_t depthBefore_ = -1;
};

class CMtlTransparentNormalEnv final : public CDspMaterial {
public:
    static constexpr uint32_t kSupportsReflection = 0x1;
    static constexpr uint32_t kSupportsLightMap = 0x2;
    static constexpr uint32_t kVertexFormat = 0xC018021;
    static constexpr uint32_t kLightMappedFormat = 0xC098021;

    explicit CMtlTransparentNormalEnv(CBaseStreamIn& stream);
    ~CMtlTransparentNormalEnv() override;
    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlTransparentNormalEnvCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    CDspTexture* diffuse = nullptr;
    CDspTexture* normals = nullptr;
    CDspTexture* specular = nullptr;
    uint32_t wrapU = 1;
    uint32_t wrapV = 1;
};

class CMtlTranslucent final : public CMtlMaterialBase {
public:
    static constexpr uint32_t kVertexFormat = 0xC018021;
    static constexpr uint32_t kDescribedFormat = 0xC098021;
    enum EModel : uint32_t { kReflCubeRefr2D = 0, kCube = 1, k2D = 2 };
    static constexpr uint32_t kCubeSlot = 4;
    static constexpr uint32_t kBackgroundSlot = 8;

    explicit CMtlTranslucent(CBaseStreamIn& stream);
    ~CMtlTranslucent() override;
    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    // Always back to opaque, whatever the next material needs.
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlTranslucentCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);
    // The model Begin draws with in this context.
    uint32_t ModelFor(const CDspContext& context) const;

    CDspTexture* diffuse = nullptr;
    CDspTexture* normals = nullptr;
    CDspTexture* specific = nullptr;
    CDspTexture* effect = nullptr;
    SDspRgb specular{1.0f, 0.0f, 1.0f};
    SDspRgb glow{0.0f, 0.0f, 0.0f};
    SDspRgb effectColour{1.0f, 0.0f, 1.0f};
    // Missing scalars take the description's defaults.
    float specularExponent = 1.0f;
    float globalTranslucency = 1.0f;
    float fresnelBase = 0.02f;
    float fresnelScale = 0.97f;
    float refractionIndex = 1.0f;  // 0 or less counts as 1
    float refractionDistance = 0.18f;
    float reflectionDistance = 0.25f;
    float fresnelExponent = 5.0f;
    float effectSpeed = 0.5f;
    float effectBehind = 0.05f;
    float effectFront = 0.025f;
    uint32_t model = kReflCubeRefr2D;
    uint32_t normalMode = 0;  // 1: tangent normals
};
