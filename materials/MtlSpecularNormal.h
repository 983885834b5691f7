// The specular and normal-mapped members: 'sa' (object-space normal map,
// specular strength in its alpha, occlusion in the diffuse alpha), 'sl'
// (the same with a paintable lacquer, a reflection and additive passes for
// further lights), 'tn' (tangent-space normals on compressed vertices,
// lit by the ambient colour, an optional overlay) and 'mm' (a character
// and item shader with tints, self-illumination and a specular mask).
#pragma once

#include "materials/MtlMaterialFamily.h"

inline constexpr uint16_t kMtlSpecularObjectNormalAOCode = MtlTypeCode('s', 'a');
inline constexpr uint16_t kMtlSpecularObjectNormalLacquerCode = MtlTypeCode('s', 'l');
inline constexpr uint16_t kMtlSpecularTangentNormalAOCode = MtlTypeCode('t', 'n');
inline constexpr uint16_t kMtlMultiFunctionalCode = MtlTypeCode('m', 'm');

// The "Alpha Mode" enumeration first, then "Target" and "No Shadow".
void MtlDescribeAlphaModeBase(CDspMaterialDescription& description);

MTL_FAMILY_HANDLER(CMtlSpecularObjectNormalAOHandler);
MTL_FAMILY_HANDLER(CMtlSpecularObjectNormalLacquerHandler);
MTL_FAMILY_HANDLER(CMtlSpecularTangentNormalAOHandler);
MTL_FAMILY_HANDLER(CMtlMultiFunctionalHandler);

// Layer masks of 'sa', 'sl' and 'tn' come from "Target", the second
// enumeration their descriptions write (the first is "Alpha Mode").
class CMtlSpecularObjectNormalAO final : public CMtlMaterialBase {
public:
    static constexpr uint32_t kVertexFormat = 0x4000001;

    explicit CMtlSpecularObjectNormalAO(CBaseStreamIn& stream);
    ~CMtlSpecularObjectNormalAO() override;
    uint16_t GetTypeId() const override { return kMtlSpecularObjectNormalAOCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    CDspTexture* diffuse = nullptr;
    CDspTexture* normals = nullptr;
};

class CMtlSpecularObjectNormalLacquer final : public CMtlMaterialBase {
public:
    static constexpr uint32_t kVertexFormat = 0x4000001;

    explicit CMtlSpecularObjectNormalLacquer(CBaseStreamIn& stream);
    ~CMtlSpecularObjectNormalLacquer() override;
    // Pass i draws again, additively, while the context lists 2 i lights.
    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlSpecularObjectNormalLacquerCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    // The instance data, when given, is a CDspMaterialDynamicData whose
    // first vector is the paint colour.
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    CDspTexture* diffuse = nullptr;
    CDspTexture* normals = nullptr;
    CDspTexture* specific = nullptr;
    SDspRgb defaultPaint{1.0f, 0.0f, 1.0f};
};

class CMtlSpecularTangentNormalAO final : public CMtlMaterialBase {
public:
    static constexpr uint32_t kUseOverlay = 0x1;
    static constexpr uint32_t kWrapUV = 0x2;
    static constexpr uint32_t kVertexFormat = 0xC018021;

    explicit CMtlSpecularTangentNormalAO(CBaseStreamIn& stream);
    ~CMtlSpecularTangentNormalAO() override;
    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlSpecularTangentNormalAOCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    CDspTexture* diffuse = nullptr;
    CDspTexture* normals = nullptr;
    CDspTexture* specific = nullptr;
    CDspTexture* overlay = nullptr;
    bool wrap = false;
};

class CMtlMultiFunctional final : public CDspMaterial {
public:
    static constexpr uint32_t kSupportsLightMap = 0x2;
    static constexpr uint32_t kAnimatedIllumination = 0x4;
    static constexpr uint32_t kVertexFormat = 0x20801;

    explicit CMtlMultiFunctional(CBaseStreamIn& stream);
    ~CMtlMultiFunctional() override;
    bool NextPass(CDspView& view, const CDspContext& context, uint32_t pass) override;
    void EndRender(uint32_t value, bool extraPasses) override;
    uint16_t GetTypeId() const override { return kMtlMultiFunctionalCode; }
    void Describe(CDspMaterialDescription& description) const override { DescribeType(description); }
    uint32_t Begin(CDspView& view, const CDspContext& context, const void* instanceData) override;
    static void DescribeType(CDspMaterialDescription& description);

    // Diffuse, tint map, animation (kept, never bound).
    CDspTexture* textures[3] = {};
    // Specular, dark tint, bright tint, self-illumination: (r, g, b, 0),
    // (1, 0, 1, 0) when the record has none. Dark and bright lie together.
    float colours[4][4] = {};
};
