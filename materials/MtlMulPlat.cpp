/*
 * Builds and draws nine material types from the rows of one constant table. A constructor loads
 * the textures and the specular constant its row calls for; BeginWith later combines the same row
 * with the draw context into an SMtlDraw and hands that to MtlBegin. Slot order ties the two
 * together: textures[i] belongs to slots[i] when loading, searching and binding. The macro joins a
 * class to its row by index and gives its handler a shader pair, so classes, rows and shaders have
 * to stay in step.
 */
#include "materials/MtlMulPlat.h"

#include <new>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspTexture.h"
#include "display/ScnRenderEnvironment.h"
#include "materials/DspMaterialDraw.h"

// The nine pixel families and the four vertex families share one entry list.
using MtlPixelEntries = CShdPS_MPDiffuse;
using MtlVertexEntries = CShdVS_MPDiffuseSpecular;
// The table writes the entry numbers of CShdPS_MPDiffuse even for rows that draw with another
// pixel family. These checks stop the build if one of the compared entries gets a different
// number, which would otherwise bind a texture or constant to the wrong place.
static_assert(CShdPS_MPDiffuseUnshadedLayeredBlended::kLayer == MtlPixelEntries::kLayer &&
              CShdPS_MPDiffuseSpecularFade::kFade == MtlPixelEntries::kFade &&
              CShdPS_MPDiffuseUnshadedSpecularLayered::kSpecular == MtlPixelEntries::kSpecular &&
              CShdVS_MPDiffuseUnshadedLayered::kLayer == MtlVertexEntries::kLayer);

struct SMtlMulPlatKind {
    // The id finds the texture in the material record, while the entry says where the pixel shader
    // expects it. Filter and address travel with the slot, so one texture id can be sampled
    // differently from row to row.
    struct Slot {
        uint32_t id;
        uint32_t entry;  // pixel table entry
        uint32_t filter;
        uint32_t address;
    };
    struct Label {
        const char* name;
        uint32_t id;
    };
    // Decides the layout of the specular constant. kColourAndExponent gives (r, g, b, exponent);
    // kExponentOnly puts the exponent in the first component and zeros the rest, and such a row
    // offers tools no specular colour.
    enum ESpecular { kNoSpecular, kColourAndExponent, kExponentOnly };

    uint16_t code;
    const char* name;  // of the description
    uint32_t blendClass;
    // Besides being passed on to the draw, this makes a row without a layer upload the identity
    // coordinate transform. 'mu' is neither lit nor layered and uploads no vertex constant.
    bool lit;
    ESpecular specular;
    float exponent;  // default
    bool layered;    // 'cst1' is the light-map layer (state bit 0x10)
    // Filled from the front; slotCount must equal the number of initialisers and stay within
    // kMaxSlots, because the loops trust it. Unused tail slots are zero and are not visited.
    Slot slots[CMtlMulPlatBase::kMaxSlots];
    uint32_t slotCount;
    // Goes together with blendClass and alphaReference: the two kDspBlendAlpha rows use preset 5
    // with reference 0, the opaque rows preset 0 with reference 0.5.
    uint32_t blendPreset;
    float alphaReference;
    uint32_t vertexFormat;
    Label labels[CMtlMulPlatBase::kMaxSlots];  // texture slots as tools list them
    uint32_t labelCount;
};

namespace {

constexpr uint32_t kAniso = kMtlFilterAnisotropic;
constexpr uint32_t kTri = kMtlFilterTrilinear;
constexpr uint32_t kClamp = kMtlAddressClamp;
constexpr uint32_t kWrap = kMtlAddressWrap;
constexpr uint32_t kDiffuse = kDspIdDiffuse;
constexpr uint32_t kSpec = kDspIdSpecular;
// The custom ids have no fixed meaning across the table. This one is the alpha map in 'mb' and
// 'ma', the second diffuse map in 'mf' and the layer in the three layered rows.
constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);
using E = MtlPixelEntries;
using K = SMtlMulPlatKind;

// The diffuse coordinates untouched, and the layer of a draw without a
// light-map binding.
constexpr float kIdentityTransform[4] = {1.0f, 1.0f, 0.0f, 0.0f};

// A row's position is its identity: the macro uses below pick rows by the literal indices 0 to 8.
// A row inserted before 'mf' would make CMtlMPDiffuseSpecularFade, index 3, take the values of its
// neighbour, so append new rows or renumber the uses.
const SMtlMulPlatKind kKinds[] = {
    {MtlTypeCode('m', 'd'), "MP Diffuse", kDspBlendOpaque, true, K::kNoSpecular, 0.0f, false,
     {{kDiffuse, E::kDiffuse, kAniso, kClamp}}, 1, 0, 0.5f, 0x20801,
     {{"Diffuse(RGB)Mask(A)", kDiffuse}}, 1},
    {MtlTypeCode('m', 'b'), "MP DiffuseBlended", kDspBlendAlpha, true, K::kNoSpecular, 0.0f, false,
     {{kDiffuse, E::kDiffuse, kAniso, kClamp}, {kCst1, E::kAlpha, kAniso, kClamp}}, 2, 5, 0.0f, 0x20801,
     {{"Diffuse(RGB)Mask(A)", kDiffuse}, {"Alpha(A)", kCst1}}, 2},
    {MtlTypeCode('m', 's'), "MP DiffuseSpecular", kDspBlendOpaque, true, K::kColourAndExponent, 128.0f, false,
     {{kDiffuse, E::kDiffuse, kAniso, kClamp}, {kSpec, E::kSpecmap, kAniso, kClamp}}, 2, 0, 0.5f, 0x20801,
     {{"Diffuse(RGB)Mask(A)", kDiffuse}, {"Spec(RGB)", kSpec}}, 2},
    {MtlTypeCode('m', 'f'), "MP DiffuseSpecularFade", kDspBlendOpaque, true, K::kColourAndExponent, 128.0f, false,
     {{kDiffuse, E::kDiffuse, kAniso, kClamp},
      {kCst1, E::kDiffuse2, kAniso, kClamp},
      {kSpec, E::kSpecmap, kTri, kClamp},
      {kCst2, E::kFade, kTri, kClamp}},
     4, 0, 0.5f, 0x20801,
     {{"Diffuse1(RGB)", kDiffuse}, {"Diffuse2(RGB)", kCst1}, {"Spec(RGB)", kSpec}, {"Fade(A)", kCst2}}, 4},
    {MtlTypeCode('m', 'a'), "MP DiffuseSpecAlpha", kDspBlendOpaque, true, K::kColourAndExponent, 128.0f, false,
     {{kDiffuse, E::kDiffuse, kAniso, kClamp}, {kSpec, E::kSpecmap, kAniso, kClamp}, {kCst1, E::kAlpha, kAniso, kClamp}},
     3, 0, 0.5f, 0x20801,
     {{"Diffuse(RGB)", kDiffuse}, {"Spec(R)", kSpec}, {"Alpha(A)", kCst1}}, 3},
    {MtlTypeCode('m', 'u'), "MP DiffuseUnshaded", kDspBlendOpaque, false, K::kNoSpecular, 0.0f, false,
     {{kDiffuse, E::kDiffuse, kAniso, kWrap}}, 1, 0, 0.5f, 0x20001,
     {{"Diffuse(RGB)Mask(A)", kDiffuse}}, 1},
    {MtlTypeCode('m', 'l'), "MP DiffuseUnshadedLayered", kDspBlendOpaque, false, K::kNoSpecular, 0.0f, true,
     {{kDiffuse, E::kDiffuse, kAniso, kWrap}, {kCst1, E::kLayer, kAniso, kClamp}}, 2, 0, 0.5f, 0x60001,
     {{"Diffuse(RGB)Mask(A)", kDiffuse}, {"Layer(RGB)", kCst1}}, 2},
    // Selected with the context (the mend): its specular reads the
    // light registers.
    {MtlTypeCode('m', 'x'), "MP DiffuseUnshadedSpecLayered", kDspBlendOpaque, true, K::kExponentOnly, 32.0f, true,
     {{kDiffuse, E::kDiffuse, kAniso, kWrap}, {kSpec, E::kSpecmap, kAniso, kWrap}, {kCst1, E::kLayer, kAniso, kClamp}},
     3, 0, 0.5f, 0x60801,
     {{"Diffuse(RGB)Mask(A)", kDiffuse}, {"Specular(RGB)", kSpec}, {"Layer(RGB)", kCst1}}, 3},
    {MtlTypeCode('m', '#'), "MP DiffuseUnshadedLayeredBlended", kDspBlendAlpha, false, K::kNoSpecular, 0.0f, true,
     {{kDiffuse, E::kDiffuse, kAniso, kWrap}, {kCst1, E::kLayer, kAniso, kClamp}, {kCst2, E::kAlpha, kAniso, kClamp}},
     3, 5, 0.0f, 0x60001,
     {{"Diffuse(RGB)", kDiffuse}, {"Layer(RGB)", kCst1}, {"Alpha (A)", kCst2}}, 3},
};

}  // namespace

// The nothrow form turns a failed shader allocation into a null pointer instead of an exception,
// which is why BeginWith asks the handler whether it is Complete before touching its shaders.
#define MTL_MULPLAT_DEFINE(Class, Handler, Index, Name, VS, PS)                                           \
    const SMtlMulPlatKind& Class::TypeKind() { return kKinds[Index]; }                                    \
    Handler::Handler() : CMtlFamilyHandler(Name, new (std::nothrow) VS(), {new (std::nothrow) PS()}) {}

// Rows 0 to 4 share one vertex shader, even the two without specular, and rows 6 and 8 share the
// layered one. A change to either vertex family therefore reaches several materials.
MTL_MULPLAT_DEFINE(CMtlMPDiffuse, CMtlMPDiffuseHandler, 0, "MP Diffuse", CShdVS_MPDiffuseSpecular, CShdPS_MPDiffuse)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseBlended, CMtlMPDiffuseBlendedHandler, 1, "MP DiffuseBlended",
                   CShdVS_MPDiffuseSpecular, CShdPS_MPDiffuseBlended)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseSpecular, CMtlMPDiffuseSpecularHandler, 2, "MP DiffuseSpecular",
                   CShdVS_MPDiffuseSpecular, CShdPS_MPDiffuseSpecular)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseSpecularFade, CMtlMPDiffuseSpecularFadeHandler, 3, "MP DiffuseSpecularFade",
                   CShdVS_MPDiffuseSpecular, CShdPS_MPDiffuseSpecularFade)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseSpecularAlpha, CMtlMPDiffuseSpecularAlphaHandler, 4, "MP DiffuseSpecularAlpha",
                   CShdVS_MPDiffuseSpecular, CShdPS_MPDiffuseSpecularAlpha)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseUnshaded, CMtlMPDiffuseUnshadedHandler, 5, "MP Diffuse", CShdVS_MPDiffuseUnshaded,
                   CShdPS_MPDiffuseUnshaded)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseUnshadedLayered, CMtlMPDiffuseUnshadedLayeredHandler, 6,
                   "MP Diffuse Unshaded Layered", CShdVS_MPDiffuseUnshadedLayered, CShdPS_MPDiffuseUnshadedLayered)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseUnshadedSpecularLayered, CMtlMPDiffuseUnshadedSpecularLayeredHandler, 7,
                   "MP Diffuse Specular Unshaded Layered", CShdVS_MPDiffuseUnshadedSpecularLayered,
                   CShdPS_MPDiffuseUnshadedSpecularLayered)
MTL_MULPLAT_DEFINE(CMtlMPDiffuseUnshadedLayeredBlended, CMtlMPDiffuseUnshadedLayeredBlendedHandler, 8,
                   "MP Diffuse Unshaded Layered Blended", CShdVS_MPDiffuseUnshadedLayered,
                   CShdPS_MPDiffuseUnshadedLayeredBlended)

#undef MTL_MULPLAT_DEFINE

CMtlMulPlatBase::CMtlMulPlatBase(const SMtlMulPlatKind& kind, CBaseStreamIn& stream)
    : CDspMaterial(kind.blendClass, stream), kind_(kind)
{
    // After a damaged record the members keep their in-class defaults. The texture pointers stay
    // null, so destruction still works.
    if (RecordDamaged()) {
        return;
    }
    if (flagWord & kDspFlagNoShadow) {
        stateWord |= kMtlStateNoFog;  // bit 31 is this family's "No Fog"
    }
    if (kind.layered) {
        stateWord |= kMtlStateLightMapped;
    }
    for (uint32_t i = 0; i < kind.slotCount; ++i) {
        textures[i] = DspCreateMaterialTexture(*this, kind.slots[i].id);
    }
    // The row's exponent stands in when the record has no scalar. An 'mx' record without one ends
    // with specular = (32, 0, 0, 0), an 'ms' record with (r, g, b, 128).
    if (kind.specular != SMtlMulPlatKind::kNoSpecular) {
        const float exponent = MtlScalar(*this, kDspIdSpecular, kind.exponent);
        if (kind.specular == SMtlMulPlatKind::kColourAndExponent) {
            MtlColorRegister(*this, kDspIdSpecular, exponent, specular);
        } else {
            specular[0] = exponent;
            specular[1] = specular[2] = specular[3] = 0.0f;
        }
    }
}

CMtlMulPlatBase::~CMtlMulPlatBase()
{
    // The material owns what its constructor created, and deleting a null slot does nothing. A
    // light map taken from the environment in BeginWith is not stored here, so it is not deleted.
    for (CDspTexture* texture : textures) {
        delete texture;
    }
}

uint16_t CMtlMulPlatBase::GetTypeId() const
{
    return kind_.code;
}

CDspTexture* CMtlMulPlatBase::SlotTexture(uint32_t id) const
{
    // Stopping at slotCount keeps the zeroed tail slots from matching an id of 0. A null result
    // can mean that the row lacks the id or that its texture is null.
    for (uint32_t i = 0; i < kind_.slotCount; ++i) {
        if (kind_.slots[i].id == id) {
            return textures[i];
        }
    }
    return nullptr;
}

// Static, so that DescribeType can describe a type from its row without a material having been
// loaded.
void CMtlMulPlatBase::DescribeKind(const SMtlMulPlatKind& kind, CDspMaterialDescription& d)
{
    d.name = kind.name;
    d.vertexFormat = kind.vertexFormat;
    d.word0 = 0;
    d.AddFlag("No Fog", kDspFlagNoShadow, 0);
    if (kind.specular == SMtlMulPlatKind::kColourAndExponent) {
        d.AddColor("Specular", kDspIdSpecular);
    }
    for (uint32_t i = 0; i < kind.labelCount; ++i) {
        d.AddTexture(kind.labels[i].name, kind.labels[i].id);
    }
    if (kind.specular != SMtlMulPlatKind::kNoSpecular) {
        d.AddScalar("Specular Exponent", kDspIdSpecular, 0.5f, 1024.0f, 32.0f);
    }
}

void CMtlMulPlatBase::Describe(CDspMaterialDescription& description) const
{
    DescribeKind(kind_, description);
}

// Returns 0 without drawing state being set when the handler is missing or incomplete. The draw
// holds addresses of constants, so whatever they point to must live until MtlBegin returns.
uint32_t CMtlMulPlatBase::BeginWith(CMtlFamilyHandler* handler, const CDspContext& context)
{
    if (!handler || !handler->Complete()) {
        return 0;
    }
    const SMtlMulPlatKind& kind = kind_;
    SMtlDraw draw;
    draw.pixelShader = handler->pixelShaders[0];
    draw.lit = kind.lit;
    for (uint32_t i = 0; i < kind.slotCount; ++i) {
        draw.AddSampler(kind.slots[i].entry, textures[i], kind.slots[i].filter, kind.slots[i].address);
    }
    // Tested before lit because 'mx' is both: it needs the layer transform, not the plain identity
    // one from the branch below.
    if (kind.layered) {
        // A light-map binding counts only with an environment to take its
        // texture from; without one the member draws its own layer.
        const float* transform = kind.code == MtlTypeCode('m', 'l') ? layerTransform : kIdentityTransform;
        if (context.lightMap && context.environment) {
            transform = context.lightMap->uvTransforms[0];
            CDspTexture* map = context.environment->GetTexture(uint32_t(context.lightMap->textureIds[0]));
            // The layer is found by its shader entry since its position varies: second in 'ml' and
            // 'm#', third in 'mx'. The replacement changes this draw alone; textures[] keeps the
            // member's own layer for draws without a binding.
            for (uint32_t i = 0; i < draw.samplerCount; ++i) {
                if (draw.samplers[i].entry == MtlPixelEntries::kLayer) {
                    draw.samplers[i].texture = map;
                }
            }
        }
        draw.vertexEntry = MtlVertexEntries::kLayer;
        draw.vertexConstants = transform;
        draw.vertexRegisters = 1;
    } else if (kind.lit) {
        draw.vertexEntry = MtlVertexEntries::kUvtransform;
        draw.vertexConstants = kIdentityTransform;
        draw.vertexRegisters = 1;
    }
    if (kind.specular != SMtlMulPlatKind::kNoSpecular) {
        draw.pixelEntry = MtlPixelEntries::kSpecular;
        draw.pixelConstant = specular;
    }
    draw.blendPreset = kind.blendPreset;
    draw.alphaTest = 1;
    draw.alphaReference = kind.alphaReference;
    draw.vertexFormat = kind.vertexFormat;
    return MtlBegin(handler, context, draw);
}
