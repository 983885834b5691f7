// The nine multi-platform materials: one diffuse map and at most three more
// (a second diffuse, a fade, alpha or specular map, a light-map layer), a
// fixed shader pair per type and no options but "No Fog". Five are lit by
// the context's lights, four take their light from a light-map layer; the
// blended ones draw with alpha blending. Each type is a row of one table.
#pragma once

#include "materials/MtlMaterialFamily.h"

// A member's fixed values.
struct SMtlMulPlatKind;

class CMtlMulPlatBase : public CDspMaterial {
public:
    static constexpr uint32_t kMaxSlots = 4;

    CMtlMulPlatBase(const SMtlMulPlatKind& kind, CBaseStreamIn& stream);
    ~CMtlMulPlatBase() override;
    uint16_t GetTypeId() const override;
    void Describe(CDspMaterialDescription& description) const override;
    static void DescribeKind(const SMtlMulPlatKind& kind, CDspMaterialDescription& description);

    // The texture of a slot id, or null.
    CDspTexture* SlotTexture(uint32_t id) const;
    const SMtlMulPlatKind& Kind() const { return kind_; }

    CDspTexture* textures[kMaxSlots] = {};
    // Specular colour and exponent, one pixel constant (rgb, exponent).
    float specular[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    // U scale, V scale, U offset, V offset of the light-map layer.
    float layerTransform[4] = {1.0f, 1.0f, 0.0f, 0.0f};

protected:
    uint32_t BeginWith(CMtlFamilyHandler* handler, const CDspContext& context);

private:
    const SMtlMulPlatKind& kind_;
};

#define MTL_MULPLAT_MEMBER(Class, Handler)                                                   \
    MTL_FAMILY_HANDLER(Handler);                                                              \
    class Class final : public CMtlMulPlatBase {                                              \
    public:                                                                                   \
        static const SMtlMulPlatKind& TypeKind();                                             \
        explicit Class(CBaseStreamIn& stream) : CMtlMulPlatBase(TypeKind(), stream) {}        \
        uint32_t Begin(CDspView&, const CDspContext& context, const void*) override           \
        {                                                                                     \
            return BeginWith(TDspHandlerSlot<Handler>::Get(), context);                       \
        }                                                                                     \
        static void DescribeType(CDspMaterialDescription& d) { DescribeKind(TypeKind(), d); } \
    }

MTL_MULPLAT_MEMBER(CMtlMPDiffuse, CMtlMPDiffuseHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseBlended, CMtlMPDiffuseBlendedHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseSpecular, CMtlMPDiffuseSpecularHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseSpecularFade, CMtlMPDiffuseSpecularFadeHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseSpecularAlpha, CMtlMPDiffuseSpecularAlphaHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseUnshaded, CMtlMPDiffuseUnshadedHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseUnshadedLayered, CMtlMPDiffuseUnshadedLayeredHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseUnshadedSpecularLayered, CMtlMPDiffuseUnshadedSpecularLayeredHandler);
MTL_MULPLAT_MEMBER(CMtlMPDiffuseUnshadedLayeredBlended, CMtlMPDiffuseUnshadedLayeredBlendedHandler);

#undef MTL_MULPLAT_MEMBER
