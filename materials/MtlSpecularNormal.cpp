/*
 * Loads, describes and draws four specular materials. A constructor takes textures and colours
 * from the record its base class has read, and Begin fills an SMtlDraw on the stack from them and
 * the context, then passes it to MtlBegin. NextPass decides whether the object is drawn again and
 * EndRender puts presets back afterwards; of the materials here, the lacquer one alone asks for
 * further passes. Those passes compare against the depth its Begin wrote, so Begin has to come
 * first.
 */
#include "materials/MtlSpecularNormal.h"

#include <new>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspTexture.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspMaterialDynamicData.h"

namespace {

// 'sa' and 'sl' share their pixel families' entry list.
using ObjectEntries = CShdPS_SpecularObjectNormalAO;
// The lacquer draw names its entries through the 'sa' family although it runs its own pixel
// shader. If the reflection or paint entry moved in one family only, the build would stop here
// instead of binding to the wrong entry.
static_assert(CShdPS_SpecularObjectNormalAOLacquer::kReflection == ObjectEntries::kReflection &&
              CShdPS_SpecularObjectNormalAOLacquer::kPaint == ObjectEntries::kPaint);
using TangentEntries = CShdPS_SpecularTangentNormalsAO;
using MultiEntries = CShdPS_MultiFunctional;

// Textures and colours are looked up separately, so one id can serve both. In 'mm' this id names
// the animation texture and the dark tint; in 'sl' it is the paint colour, in 'tn' the overlay
// texture.
constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);
constexpr uint32_t kCullCounterClockwise = 2;
// The lacquer's first pass draws with this preset and its EndRender returns to it, so the two uses
// have to change together.
constexpr uint32_t kDepthLessWrite = 3;
constexpr uint32_t kDepthDefault = 2;
// Additive passes: source one, destination one; depth EQUAL, no write.
constexpr uint32_t kBlendAdditive = 1;
constexpr uint32_t kDepthEqualNoWrite = 7;

// Signed 16-bit coordinates (-1 to 1) to 0 to 1.
constexpr float kShortTransform[4] = {0.5f, 0.5f, 0.5f, 0.5f};

}  // namespace

MTL_DEFINE_PAIR_HANDLER(CMtlSpecularObjectNormalAOHandler, "Specular Object Normals AO", CShdVS_SpecularObjectNormal,
                        CShdPS_SpecularObjectNormalAO)
MTL_DEFINE_PAIR_HANDLER(CMtlSpecularObjectNormalLacquerHandler, "Specular Object Normals Lacquer",
                        CShdVS_SpecularObjectNormal, CShdPS_SpecularObjectNormalAOLacquer)
MTL_DEFINE_PAIR_HANDLER(CMtlSpecularTangentNormalAOHandler, "Specular Tangent Normals", CShdVS_SpecularTangentNormals,
                        CShdPS_SpecularTangentNormalsAO)
MTL_DEFINE_PAIR_HANDLER(CMtlMultiFunctionalHandler, "Vyrn MultiFunctional", CShdVS_MultiFunctional,
                        CShdPS_MultiFunctional)

void MtlDescribeAlphaModeBase(CDspMaterialDescription& d)
{
    // The numbers are the stored values, not list positions: "Blend" is listed third but stored as
    // 4. This enumeration has to be written before DescribeBase adds its own, because the layer
    // masks rely on "Target" being the second one.
    d.AddEnum("Alpha Mode");
    d.AddEnumValue("None", 0);
    d.AddEnumValue("Mask", 1);
    d.AddEnumValue("Blend", 4);
    d.AddEnumValue("Glow", 2);
    d.AddEnumValue("Light", 3);
    CMtlMaterialBase::DescribeBase(d);
}

// ---- 'sa' -------------------------------------------------------------------

CMtlSpecularObjectNormalAO::CMtlSpecularObjectNormalAO(CBaseStreamIn& stream)
    : CMtlMaterialBase(kDspBlendOpaque, stream, 1)
{
    // A damaged record leaves both pointers null, which the destructor and the texture test in
    // Begin accept.
    if (RecordDamaged()) {
        return;
    }
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    normals = DspCreateMaterialTexture(*this, kDspIdNormals);
}

CMtlSpecularObjectNormalAO::~CMtlSpecularObjectNormalAO()
{
    // Both textures were created for this material and belong to it. Nothing is shared with
    // another instance through these pointers.
    delete diffuse;
    delete normals;
}

void CMtlSpecularObjectNormalAO::DescribeType(CDspMaterialDescription& d)
{
    d.name = "SpecularObjectNormalsAO";
    d.vertexFormat = kVertexFormat;
    d.word0 = 2;
    MtlDescribeAlphaModeBase(d);
    d.AddTexture("Diffuse(RGB)AO(A)", kDspIdDiffuse);
    d.AddTexture("Normals(RGB)Spec(A)", kDspIdNormals);
    d.help =
        "[Normals](RGB) are in object space.\n"
        "The alpha channel of the [Normals] determinates the specular strength."
        "The alpha channel of the [Diffuse] determinates the ambient occlusion factor where\n"
        "white means 100% and Black no ambient lighting.\n";
}

// Returns 0 when no complete handler exists. The transform is a local whose address goes into the
// draw, so MtlBegin must be called before this scope ends.
uint32_t CMtlSpecularObjectNormalAO::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlSpecularObjectNormalAOHandler* handler = TDspHandlerSlot<CMtlSpecularObjectNormalAOHandler>::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    // The diffuse texture's own scale and offset, on top of the short range.
    const float* uv = diffuse ? diffuse->GetUV() : nullptr;
    // Scales are halved and offsets raised by 0.5, so a texture scale works about the middle of
    // the range. With a texture UV of (2, 2, 0.25, 0) the transform is (1, 1, 0.75, 0.5), and U
    // from -1 to 1 lands on -0.25 to 1.75. Without a texture it is 0.5 throughout, giving 0 to 1.
    const float transform[4] = {uv ? uv[0] * 0.5f : 0.5f, uv ? uv[1] * 0.5f : 0.5f, uv ? uv[2] + 0.5f : 0.5f,
                                uv ? uv[3] + 0.5f : 0.5f};
    SMtlDraw draw;
    draw.vertexEntry = CShdVS_SpecularObjectNormal::kUvtransform;
    draw.vertexConstants = transform;
    draw.vertexRegisters = 1;
    draw.pixelShader = handler->pixelShaders[0];
    draw.AddSampler(ObjectEntries::kDiffuse, diffuse, kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.AddSampler(ObjectEntries::kNormals, normals, kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.setBlend = false;  // as the previous draw left it
    draw.cullPreset = int32_t(kCullCounterClockwise);
    draw.depthPreset = int32_t(kDepthDefault);
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}

// ---- 'sl' -------------------------------------------------------------------

CMtlSpecularObjectNormalLacquer::CMtlSpecularObjectNormalLacquer(CBaseStreamIn& stream)
    : CMtlMaterialBase(kDspBlendOpaque, stream, 1)
{
    if (RecordDamaged()) {
        return;
    }
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    normals = DspCreateMaterialTexture(*this, kDspIdNormals);
    specific = DspCreateMaterialTexture(*this, kDspIdSpecular);
    // The colour used when a draw brings no instance data. After a damaged record the magenta set
    // in the class declaration stays.
    defaultPaint = MtlColor(*this, kCst1);
}

CMtlSpecularObjectNormalLacquer::~CMtlSpecularObjectNormalLacquer()
{
    delete diffuse;
    delete normals;
    delete specific;
}

void CMtlSpecularObjectNormalLacquer::DescribeType(CDspMaterialDescription& d)
{
    d.name = "SpecularObjectNormalsAOLacquer";
    d.vertexFormat = kVertexFormat;
    d.word0 = 2;
    MtlDescribeAlphaModeBase(d);
    d.AddColor("Default Paint Color", kCst1);
    d.AddTexture("Diffuse(RGB)Alpha(A)", kDspIdDiffuse);
    d.AddTexture("Normals(RGB)AO(A)", kDspIdNormals);
    d.AddTexture("Specific(RGBA)", kDspIdSpecular);
    d.help =
        "[Normals](RGB) are in object space.\n"
        "The alpha channel of the [Normals] determinates the ambient occlusion factor\n"
        "where white means 100% and Black no ambient lighting.\n\n"
        "The map [Specific] is shared into following components:\n"
        "[Red]   mask for dynamic color painting [0: no paint .. 1: full paint]\n"
        "[Green] amount of the environmental reflection [0:0% .. 1:100% reflection]\n"
        "[Blue]   specular strength [0..1]\n"
        "[Alpha]  specular exponent [0: large highlight .. 1: small highlight]\n";
}

// The opaque first pass. It differs from 'sa' in taking a paint colour, adding a reflection map
// and setting blend state and depth itself, which the additive passes later build on.
uint32_t CMtlSpecularObjectNormalLacquer::Begin(CDspView&, const CDspContext& context, const void* instanceData)
{
    CMtlSpecularObjectNormalLacquerHandler* handler = TDspHandlerSlot<CMtlSpecularObjectNormalLacquerHandler>::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    float paint[4] = {defaultPaint.r, defaultPaint.g, defaultPaint.b, 0.0f};
    // Instance data replaces the default paint completely, fourth component included. A block with
    // no vectors gives (0, 0, 0, 0), not the default colour, so a caller wanting the default must
    // pass null. The pointer is cast unchecked and has to be a CDspMaterialDynamicData.
    if (instanceData) {
        const auto* block = static_cast<const CDspMaterialDynamicData*>(instanceData);
        for (uint32_t i = 0; i < 4; ++i) {
            paint[i] = block->vectorCount && block->vectors ? block->vectors[0][i] : 0.0f;
        }
    }
    SMtlDraw draw;
    draw.vertexEntry = CShdVS_SpecularObjectNormal::kUvtransform;
    draw.vertexConstants = kShortTransform;
    draw.vertexRegisters = 1;
    draw.pixelShader = handler->pixelShaders[0];
    draw.pixelEntry = ObjectEntries::kPaint;
    draw.pixelConstant = paint;
    draw.AddSampler(ObjectEntries::kDiffuse, diffuse, kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.AddSampler(ObjectEntries::kNormals, normals, kMtlFilterTrilinear, kMtlAddressClamp);
    draw.AddSampler(ObjectEntries::kSpecific, specific, kMtlFilterTrilinear, kMtlAddressClamp);
    // The reflection comes from the context of this pass. The material keeps no pointer to it and
    // does not delete it.
    draw.AddSampler(ObjectEntries::kReflection, MtlPassReflection(context), kMtlFilterTrilinear, kMtlAddressClamp);
    draw.blendPreset = 0;
    draw.alphaTest = 0;
    draw.alphaReference = 0.5f;
    draw.cullPreset = int32_t(kCullCounterClockwise);
    // Depth must be written here: the additive passes draw where depth is equal, and so add light
    // to the surface this pass left visible.
    draw.depthPreset = int32_t(kDepthLessWrite);
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}

bool CMtlSpecularObjectNormalLacquer::NextPass(CDspView&, const CDspContext& context, uint32_t pass)
{
    TDspHandlerSlot<CMtlSpecularObjectNormalLacquerHandler>::Get();
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    // Pass 1 needs two lights and pass 2 needs four. With five lights pass 3 is refused, since it
    // would need six. A missing state cache also ends the passes, as the presets below could not
    // be set.
    if (!states || uint32_t(context.lightCount) < 2 * pass) {
        return false;
    }
    // Just blend and depth change between passes; this method leaves shaders, samplers and
    // constants alone. Equal depth without writing keeps hidden surfaces from adding light and
    // leaves the depth buffer as the first pass made it.
    states->SetBlendMode(kBlendAdditive, 0, 0.5f);
    states->SetDepthMode(kDepthEqualNoWrite);
    return true;
}

void CMtlSpecularObjectNormalLacquer::EndRender(uint32_t, bool extraPasses)
{
    // The additive passes' presets would otherwise reach the next member.
    MtlEndExtraPasses(extraPasses, kDepthLessWrite, true);
}

// ---- 'tn' -------------------------------------------------------------------

CMtlSpecularTangentNormalAO::CMtlSpecularTangentNormalAO(CBaseStreamIn& stream)
    : CMtlMaterialBase(kDspBlendOpaque, stream, 1)
{
    if (RecordDamaged()) {
        return;
    }
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    normals = DspCreateMaterialTexture(*this, kDspIdNormals);
    specific = DspCreateMaterialTexture(*this, kDspIdSpecular);
    // The flag decides whether the overlay is loaded, and from then on the pointer is the switch:
    // Begin tests it, not the flag. A flagged record whose overlay comes back null therefore draws
    // like one without the flag.
    if (flagWord & kUseOverlay) {
        overlay = DspCreateMaterialTexture(*this, kCst1);
    }
    wrap = (flagWord & kWrapUV) != 0;
}

CMtlSpecularTangentNormalAO::~CMtlSpecularTangentNormalAO()
{
    delete diffuse;
    delete normals;
    delete specific;
    delete overlay;
}

void CMtlSpecularTangentNormalAO::DescribeType(CDspMaterialDescription& d)
{
    d.name = "SpecularTngNrmlAO";
    d.vertexFormat = kVertexFormat;
    d.word0 = 1;
    MtlDescribeAlphaModeBase(d);
    d.AddTexture("Diffuse(RGB)Alpha(A)", kDspIdDiffuse);
    d.AddTexture("Normals(RG)", kDspIdNormals);
    d.AddTexture("Specific(RGB)AO(A)", kDspIdSpecular);
    d.AddTexture("DiffuseOverlay(RGBA)", kCst1);
    d.AddFlag("Use overlay", kUseOverlay, 0);
    d.AddFlag("Wrap UV", kWrapUV, 0);
    d.help =
        "Compressed [Normals](RG) are in tangent space.\n"
        "The alpha channel of the [Specular] determinates the ambient occlusion factor\n"
        "where white means 100% and Black no ambient lighting.\n"
        "The [DiffuseOverlay] is blended over with the factor of its alpha channel.\n"
        "This map is only active if [Use overlay] has been enabled.\n"
        "Normals/tangents/binormals are beeing packed into four bytes,\n"
        "UV channels are written as two signed 16bits to reduce vertex size.";
}

// Lit by the context's first ambient colour, copied into a local because the draw takes four
// floats by address. Both locals must outlive the MtlBegin call.
uint32_t CMtlSpecularTangentNormalAO::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlSpecularTangentNormalAOHandler* handler = TDspHandlerSlot<CMtlSpecularTangentNormalAOHandler>::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    // The same number is scale and offset. With wrapping, a coordinate of -1, 0 or 1 becomes 0, 15
    // or 30, so the short range spans thirty repeats of the texture; without it, 0, 0.5 or 1. The
    // second register keeps the plain 0 to 1 mapping either way.
    const float w = wrap ? 15.0f : 0.5f;
    const float transforms[8] = {w, w, w, w, 0.5f, 0.5f, 0.5f, 0.5f};
    const float ambient[4] = {context.ambient[0].x, context.ambient[0].y, context.ambient[0].z,
                              context.ambient[0].w};
    SMtlDraw draw;
    draw.vertexEntry = CShdVS_SpecularTangentNormals::kUvtransforms;
    draw.vertexConstants = transforms;
    draw.vertexRegisters = 2;
    draw.pixelShader = handler->pixelShaders[0];
    // The shader flag and the overlay sampler below hang on the same pointer. They must stay
    // paired, or the shader chosen and the textures bound would disagree.
    draw.pixelFlags = overlay ? uint32_t(kDspPsCustom) : 0u;
    draw.pixelEntry = TangentEntries::kAmbient;
    draw.pixelConstant = ambient;
    if (overlay) {
        draw.AddSampler(TangentEntries::kOverlay, overlay, kMtlFilterAnisotropic, kMtlAddressWrap);
    }
    draw.AddSampler(TangentEntries::kDiffuse, diffuse, kMtlFilterAnisotropic, kMtlAddressWrap);
    // The normal map: a flat ambient light does not read it (no sampler).
    draw.AddSampler(TangentEntries::kSpecific, specific, kMtlFilterAnisotropic, kMtlAddressWrap);
    // Blend state is left alone as in 'sa', but here cull and depth presets are not given either,
    // so the defaults of SMtlDraw apply to them.
    draw.setBlend = false;
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}

bool CMtlSpecularTangentNormalAO::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    // The result of Get is not needed for the answer: this material is finished after its first
    // pass whatever the light count.
    TDspHandlerSlot<CMtlSpecularTangentNormalAOHandler>::Get();
    return false;
}

void CMtlSpecularTangentNormalAO::EndRender(uint32_t, bool extraPasses)
{
    MtlEndExtraPasses(extraPasses, kDepthDefault, true);
}

// ---- 'mm' -------------------------------------------------------------------

namespace {

// The position in this list is the index into textures[]: Begin binds 0 as the diffuse map and 1
// as the tint map.
constexpr uint32_t kMultiTextureIds[3] = {kDspIdDiffuse, kDspIdSpecular, kCst1};
// The order fixes the meaning of colours[]: 0 specular, 1 dark tint, 2 bright tint, 3
// self-illumination. The tints must stay neighbours because Begin uploads them as one block.
constexpr uint32_t kMultiColourIds[4] = {kDspIdSpecular, kCst1, kCst2, kDspIdDiffuse};

}  // namespace

CMtlMultiFunctional::CMtlMultiFunctional(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream)
{
    if (RecordDamaged()) {
        return;
    }
    // The light-map state follows the record's flag here, unlike the layered multi-platform types,
    // where the type alone decides it.
    MtlSetLightMapped(stateWord, (flagWord & kSupportsLightMap) != 0);
    for (uint32_t i = 0; i < 3; ++i) {
        textures[i] = DspCreateMaterialTexture(*this, kMultiTextureIds[i]);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        // A colour the record lacks is the family's magenta.
        MtlColorRegister(*this, kMultiColourIds[i], 0.0f, colours[i]);
    }
}

CMtlMultiFunctional::~CMtlMultiFunctional()
{
    // Covers the animation texture too, which is owned like the others although no draw binds it.
    for (CDspTexture* texture : textures) {
        delete texture;
    }
}

void CMtlMultiFunctional::DescribeType(CDspMaterialDescription& d)
{
    d.name = "MP+ MultiFunctional";
    d.vertexFormat = kVertexFormat;
    d.word0 = 0;
    d.word1 = 1;
    d.word2 = 2;
    d.AddColor("Specular", kDspIdSpecular);
    d.AddColor("SelfIllumination", kDspIdDiffuse);
    d.AddColor("Tint Dark", kCst1);
    d.AddColor("Tint Bright", kCst2);
    d.AddTexture("Diffuse(RGB)Mask(A)", kDspIdDiffuse);
    d.AddTexture("Tint(R)SelfIllu(G)Spec(B)", kDspIdSpecular);
    d.AddTexture("Animation(A)", kCst1);
    d.AddFlag("Supports lightmap", kSupportsLightMap, 1);
    d.AddFlag("Use animated illumination", kAnimatedIllumination, 0);
    d.help = "Multifunctional character/item shader.\n";
}

// Sets no vertex constants, unlike the other three materials here, so coordinates get no transform
// from this draw.
uint32_t CMtlMultiFunctional::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlMultiFunctionalHandler* handler = TDspHandlerSlot<CMtlMultiFunctionalHandler>::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    SMtlDraw draw;
    draw.pixelShader = handler->pixelShaders[0];
    draw.pixelEntry = MultiEntries::kSpecular;
    draw.pixelConstant = colours[0];
    draw.AddPixelConstants(MultiEntries::kSelfillum, colours[3], 1);
    // Two registers starting at colours[1], eight floats in a row: dark tint, then bright tint.
    // Reordering kMultiColourIds would send the wrong colours without an error.
    draw.AddPixelConstants(MultiEntries::kTint, colours[1], 2);
    draw.AddSampler(MultiEntries::kDiffuse, textures[0], kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.AddSampler(MultiEntries::kTintmap, textures[1], kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.blendPreset = 0;
    // Alpha testing at 0.5 goes with the mask that the description places in the diffuse map's
    // alpha; blending stays at preset 0.
    draw.alphaTest = 1;
    draw.alphaReference = 0.5f;
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}

bool CMtlMultiFunctional::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    TDspHandlerSlot<CMtlMultiFunctionalHandler>::Get();
    return false;
}

void CMtlMultiFunctional::EndRender(uint32_t, bool extraPasses)
{
    // Hands over the depth preset 3 that the lacquer also uses, where 'tn' hands over 2.
    MtlEndExtraPasses(extraPasses, kDepthLessWrite, false);
}
