// 'da': the diffuse-specular material on compressed vertices, with an
// optional overlay blended over the diffuse map by its alpha, a specular
// map (specular in red, reflection in green), a reflection of the frame
// from the render environment, and two-sided drawing.
#pragma once

#include "materials/MtlMaterialFamily.h"

class CDspGeneratedPixelShader;

inline constexpr uint16_t kMtlDiffuseSpecularCode = MtlTypeCode('d', 'a');

// The four pixel shaders in the order of the handler's wrappers.
MTL_FAMILY_HANDLER(CMtlDiffuseSpecularHandler);

class CMtlDiffuseSpecular final : public CMtlMaterialBase {
public:
    static constexpr uint32_t kTwoSided = 0x1;
    static constexpr uint32_t kUseOverlay = 0x2;
    static constexpr uint32_t kReflection = 0x4;
    // The element set of the compressed 32-byte vertices.
    static constexpr uint32_t kVertexFormat = 0xC018021;

    explicit CMtlDiffuseSpecular(CBaseStreamIn& stream);
    ~CMtlDiffuseSpecular() override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlDiffuseSpecularCode; }
    void Describe(CDspMaterialDescription& description) const override;
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    CDspTexture* diffuse = nullptr;
    CDspTexture* overlay = nullptr;
    CDspTexture* specular = nullptr;
    // Specular colour and reflection strength: the one pixel constant.
    float specularConstant[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    uint32_t flags = 0;
};
