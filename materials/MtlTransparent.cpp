/*
 * Draws three see-through materials from data read out of a material record. A constructor loads
 * textures, colours and scalars once, and keeps the in-class defaults when the record is damaged.
 * At draw time Begin fetches the shared handler that holds the shaders, fills an SMtlDraw with
 * constants, samplers and state presets and passes it to MtlBegin; it returns 0 early when the
 * handler is incomplete. EndRender then deals with the state for the draws that follow, so it has
 * to come after Begin. The static DescribeType methods list the parameters under the ids that the
 * constructors look up.
 */
#include "materials/MtlTransparent.h"

#include <array>
#include <new>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/ScnRenderEnvironment.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

namespace {

// The six translucent pixel families share one entry list.
using TlEntries = CShdPS_TranslucentReflCubeRefr2D;
// Begin names entries through TlEntries and CShdVS_Translucent whichever shader it picked. If one
// class numbered an entry differently, a constant or texture would land in the wrong place, so a
// mismatch among the entries compared here stops the build.
static_assert(CShdPS_Translucent2DTN::kBackground == TlEntries::kBackground &&
              CShdPS_TranslucentCube::kCube == TlEntries::kCube &&
              CShdPS_Translucent2D::kRefldistance == TlEntries::kRefldistance &&
              CShdVS_TranslucentTN::kViewaxis == CShdVS_Translucent::kViewaxis);
using MtEntries = CShdPS_TransparentNormal;

// One id can name a texture, a colour and a scalar at once, because each kind is looked up by its
// own call: in CMtlTranslucent kCst1 is the specific map, the glow colour and the specular
// exponent.
constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);
constexpr uint32_t kCs10 = DspFourCC('c', 's', '1', '0');
constexpr uint32_t kCullCounterClockwise = 2;
constexpr uint32_t kDepthLessWrite = 3;
constexpr uint32_t kDepthLessNoWrite = 9;
constexpr uint32_t kBlendAlpha = 5;

}  // namespace

MTL_DEFINE_PAIR_HANDLER(CMtlTransparentDiffuseMonoColorHandler, "Transparent Diffuse Mono Color",
                        CShdVS_TransparentDiffuseMonoColor, CShdPS_TransparentDiffuseMonoColor)
MTL_DEFINE_PAIR_HANDLER(CMtlTransparentNormalEnvHandler, "M+ Transparent Env", CShdVS_TransparentNormal,
                        CShdPS_TransparentNormal)

CMtlTranslucentHandler::CMtlTranslucentHandler()
    : CMtlFamilyHandler("Translucent", new (std::nothrow) CShdVS_Translucent(),
                        new (std::nothrow) CShdVS_TranslucentTN(),
                        {new (std::nothrow) CShdPS_TranslucentReflCubeRefr2D(), new (std::nothrow) CShdPS_TranslucentCube(),
                         new (std::nothrow) CShdPS_Translucent2D(),
                         new (std::nothrow) CShdPS_TranslucentReflCubeRefr2DTN(),
                         new (std::nothrow) CShdPS_TranslucentCubeTN(), new (std::nothrow) CShdPS_Translucent2DTN()})
{
}

// ---- 'tm' -------------------------------------------------------------------

CMtlTransparentDiffuseMonoColor::CMtlTransparentDiffuseMonoColor(CBaseStreamIn& stream)
    : CDspMaterial(kDspBlendAlpha, stream)
{
    // Leaves the texture null and the colour at its in-class magenta; the destructor copes with
    // that because deleting a null pointer does nothing.
    if (RecordDamaged()) {
        return;
    }
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    MtlColorRegister(*this, kCst1, 1.0f, colour);  // the record has no alpha: opaque tint
    normalFactor = MtlScalar(*this, kCst1, 0.0f);
    // A record without enum values counts as mode 0. Mode 1 gives preset 1, mode 2 gives preset 2,
    // and other values, 0 or 7 for instance, end up as alpha blending with preset 5.
    const uint32_t mode = enumValues.empty() ? 0 : enumValues[0];
    blendPreset = mode == 1 ? 1u : mode == 2 ? 2u : kBlendAlpha;
}

CMtlTransparentDiffuseMonoColor::~CMtlTransparentDiffuseMonoColor()
{
    delete diffuse;
}

void CMtlTransparentDiffuseMonoColor::DescribeType(CDspMaterialDescription& d)
{
    d.name = "TransparentDiffuseMonoColor";
    d.vertexFormat = kVertexFormat;
    d.AddTexture("Diffuse(RGB)Alpha(A)", kDspIdDiffuse);
    d.AddColor("Color (RGBA)", kCst1);
    d.AddScalar("Normal Factor", kCst1, 0.0f, 0.0f, 0.0f);
    // The constructor reads this choice back as enumValues[0]; an enum added in front of it would
    // shift that index.
    d.AddEnum("Blend Mode");
    d.AddEnumValue("Alpha", 0);
    d.AddEnumValue("Add", 1);
    d.AddEnumValue("Add Smoothly", 2);
}

uint32_t CMtlTransparentDiffuseMonoColor::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlTransparentDiffuseMonoColorHandler* handler = TDspHandlerSlot<CMtlTransparentDiffuseMonoColorHandler>::Get();
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!handler || !handler->Complete() || !states) {
        return 0;
    }
    // Drawn over everything: the draws after it get their depth test back.
    depthBefore_ = int32_t(states->depthPreset);
    const float factor[4] = {normalFactor, 0.0f, 0.0f, 0.0f};
    SMtlDraw draw;
    draw.vertexEntry = CShdVS_TransparentDiffuseMonoColor::kNormalfactor;
    draw.vertexConstants = factor;
    draw.vertexRegisters = 1;
    draw.pixelShader = handler->pixelShaders[0];
    draw.lit = false;
    draw.pixelEntry = CShdPS_TransparentDiffuseMonoColor::kColour;
    draw.pixelConstant = colour;
    draw.AddSampler(CShdPS_TransparentDiffuseMonoColor::kDiffuse, diffuse, kMtlFilterTrilinear, kMtlAddressWrap);
    draw.blendPreset = blendPreset;
    draw.alphaTest = 1;
    draw.alphaReference = 0.0f;  // only fully transparent pixels are rejected
    // The preset in force was saved above, before this one is requested. Saving it after MtlBegin
    // could pick up this preset instead, and EndRender would then restore the wrong one.
    draw.depthPreset = int32_t(kDepthOverEverything);
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}

// Restores the depth preset only if Begin got as far as saving it. Going back to -1 makes a second
// call, or a call after a Begin that returned early, leave the depth mode alone.
void CMtlTransparentDiffuseMonoColor::EndRender(uint32_t, bool)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (states && depthBefore_ >= 0) {
        states->SetDepthMode(uint32_t(depthBefore_));
    }
    depthBefore_ = -1;
}

// ---- 'mt' -------------------------------------------------------------------

CMtlTransparentNormalEnv::CMtlTransparentNormalEnv(CBaseStreamIn& stream) : CDspMaterial(kDspBlendAlpha, stream)
{
    if (RecordDamaged()) {
        return;
    }
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    normals = DspCreateMaterialTexture(*this, kDspIdNormals);
    specular = DspCreateMaterialTexture(*this, kDspIdSpecular);
    MtlNormalWraps(*this, wrapU, wrapV);
    // Carries flag bit 0x2 of the record into the state word. Begin doesn't test the flag itself:
    // it goes by what MtlLightMapTransforms reports for the context.
    MtlSetLightMapped(stateWord, (flagWord & kSupportsLightMap) != 0);
}

CMtlTransparentNormalEnv::~CMtlTransparentNormalEnv()
{
    delete diffuse;
    delete normals;
    delete specular;
}

void CMtlTransparentNormalEnv::DescribeType(CDspMaterialDescription& d)
{
    d.name = "MP+ TransparentEnv";
    // Describes the fuller vertex layout, which is kVertexFormat plus bit 0x80000. Begin asks for
    // it only in a light-mapped draw and uses the plain format otherwise.
    d.vertexFormat = kLightMappedFormat;
    d.word0 = 17;
    d.word1 = 2;
    d.word2 = 2;
    d.AddTexture("Diffuse(RGB)Alpha(A)", kDspIdDiffuse);
    d.AddTexture("Normal(RG)", kDspIdNormals);
    d.AddTexture("Specular(RGB)Env(A)", kDspIdSpecular);
    d.AddFlag("Supports lightmap", kSupportsLightMap, 1);
    d.AddFlag("Supports reflection", kSupportsReflection, 1);
    MtlDescribeNormalWraps(d);
    d.help =
        "[Normals](RG) are in tangent space.\n"
        "Use Diffuse Alpha channel to set the opacity strength.\n"
        "Use Specular Alpha channel to determinate the reflection strength.\n"
        "Provide a 3rd UV Set to support lightmaps (optional).\n";
}

// The lightMapped result decides the shader flags, the number of transform registers, the extra
// samplers and the vertex format. These have to change together, since shader variant and vertex
// layout must agree.
uint32_t CMtlTransparentNormalEnv::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlTransparentNormalEnvHandler* handler = TDspHandlerSlot<CMtlTransparentNormalEnvHandler>::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    // Dereferenced further down only when lightMapped is true, so MtlLightMapTransforms has to
    // return false whenever the context has no light map binding.
    const SDspLightMapBinding* binding = context.lightMap;
    // Room for four registers of four floats. Without a light map the draw still sends the first
    // two, so eight floats must be filled even when the call returns false.
    float transforms[16];
    const bool lightMapped = MtlLightMapTransforms(context, transforms);
    const float wrap[4] = {float(wrapU), float(wrapV), 0.0f, 0.0f};
    // One address mode serves both axes, and a single value above 1 is enough to repeat the normal
    // map: wrapU 4 with wrapV 1 wraps, 1 with 1 clamps. Clamping keeps the filter from mixing in
    // texels of the opposite edge.
    const uint32_t normalAddress = (wrapU > 1 || wrapV > 1) ? kMtlAddressWrap : kMtlAddressClamp;
    SMtlDraw draw;
    draw.vertexFlags = lightMapped ? uint32_t(kDspVsCustom) : 0u;
    draw.vertexEntry = CShdVS_TransparentNormal::kUvtransforms;
    draw.vertexConstants = transforms;
    draw.vertexRegisters = lightMapped ? 4 : 2;
    draw.AddVertexConstants(CShdVS_TransparentNormal::kWrap, wrap, 1);
    draw.pixelShader = handler->pixelShaders[0];
    draw.pixelFlags = lightMapped ? uint32_t(kDspPsCustom) : 0u;
    draw.AddSampler(MtEntries::kDiffuse, diffuse, kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.AddSampler(MtEntries::kNormals, normals, kMtlFilterAnisotropic, normalAddress);
    draw.AddSampler(MtEntries::kSpecmap, specular, kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.AddSampler(MtEntries::kReflection, MtlPassReflection(context), kMtlFilterAnisotropic, kMtlAddressClamp);
    if (lightMapped && context.environment) {
        CScnRenderEnvironment& environment = *context.environment;
        draw.AddSampler(MtEntries::kLightmapa, environment.GetTexture(uint32_t(binding->textureIds[0])),
                        kMtlFilterAnisotropic, kMtlAddressClamp);
        draw.AddSampler(MtEntries::kLightmapb, environment.GetTexture(uint32_t(binding->textureIds[1])),
                        kMtlFilterAnisotropic, kMtlAddressClamp);
        // Marks the sampler added last, so this line has to follow the kLightmapb call directly;
        // another AddSampler in between would move the mark to that sampler.
        draw.samplers[draw.samplerCount - 1].keepStates = true;
    }
    draw.blendPreset = kBlendAlpha;
    draw.alphaTest = 0;
    draw.alphaReference = 0.5f;
    draw.cullPreset = int32_t(kCullCounterClockwise);
    // Tested against depth but not written, so that surfaces behind the glass aren't rejected when
    // they are drawn after it.
    draw.depthPreset = int32_t(kDepthLessNoWrite);
    draw.vertexFormat = lightMapped ? kLightMappedFormat : kVertexFormat;
    return MtlBegin(handler, context, draw);
}

bool CMtlTransparentNormalEnv::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    TDspHandlerSlot<CMtlTransparentNormalEnvHandler>::Get();
    return false;
}

void CMtlTransparentNormalEnv::EndRender(uint32_t, bool extraPasses)
{
    MtlEndExtraPasses(extraPasses, kDepthLessWrite, false);
}

// ---- 'tl' -------------------------------------------------------------------

CMtlTranslucent::CMtlTranslucent(CBaseStreamIn& stream) : CMtlMaterialBase(kDspBlendOpaque, stream, 1)
{
    if (RecordDamaged()) {
        return;
    }
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    normals = DspCreateMaterialTexture(*this, kDspIdNormals);
    specific = DspCreateMaterialTexture(*this, kCst1);
    effect = DspCreateMaterialTexture(*this, kCst2);
    specular = MtlColor(*this, kDspIdSpecular);
    FindColor(kCst1, glow);  // black when absent
    effectColour = MtlColor(*this, kCst2);
    // Each scalar passes its own current value as the fallback, so the in-class initialisers are
    // the real defaults. DescribeType repeats the same numbers, and both places have to be changed
    // together.
    specularExponent = MtlScalar(*this, kCst1, specularExponent);
    globalTranslucency = MtlScalar(*this, kCst2, globalTranslucency);
    fresnelBase = MtlScalar(*this, DspCustomId(3), fresnelBase);
    fresnelScale = MtlScalar(*this, DspCustomId(4), fresnelScale);
    refractionIndex = MtlScalar(*this, DspCustomId(5), refractionIndex);
    // The negated comparison catches NaN as well as 0 and negative values, because NaN > 0 is
    // false.
    if (!(refractionIndex > 0.0f)) {
        refractionIndex = 1.0f;  // its reciprocal is uploaded
    }
    refractionDistance = MtlScalar(*this, kDspIdSpecular, refractionDistance);
    reflectionDistance = MtlScalar(*this, DspCustomId(6), reflectionDistance);
    fresnelExponent = MtlScalar(*this, DspCustomId(7), fresnelExponent);
    effectSpeed = MtlScalar(*this, DspCustomId(8), effectSpeed);
    effectBehind = MtlScalar(*this, DspCustomId(9), effectBehind);
    effectFront = MtlScalar(*this, kCs10, effectFront);
    // The positions follow the AddEnum calls in DescribeType: 0 is the legacy alpha mode, 2 the
    // model and 3 the normal map mode. Each falls back separately, so a record with three values
    // has its own model but gets object normals.
    model = enumValues.size() > 2 ? enumValues[2] : uint32_t(kReflCubeRefr2D);
    normalMode = enumValues.size() > 3 ? enumValues[3] : 0u;
}

CMtlTranslucent::~CMtlTranslucent()
{
    delete diffuse;
    delete normals;
    delete specific;
    delete effect;
}

void CMtlTranslucent::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Translucent";
    d.vertexFormat = kDescribedFormat;
    d.word0 = 17;
    d.word1 = 2;
    d.word2 = 1;
    // Keeps position 0 occupied. Dropping this entry would move the model and the normal map mode
    // away from positions 2 and 3, where the constructor reads them.
    d.AddEnum("LEGACY Alpha Mode");
    d.AddEnumValue("LEGACY - UNUSED", 0);
    DescribeBase(d);
    d.AddTexture("Diffuse(RGB)Alpha(A)", kDspIdDiffuse);
    d.AddTexture("Normals(RGB)AO(A)", kDspIdNormals);
    d.AddTexture("Specific(RGB)", kCst1);
    d.AddTexture("Effect(RG)", kCst2);
    d.AddColor("Specular Color", kDspIdSpecular);
    d.AddColor("Glow Color", kCst1);
    d.AddColor("Effect Color", kCst2);
    d.AddScalar("Specular Exponent", kCst1, 0.5f, 200.0f, 1.0f);
    d.AddScalar("Global Translucency", kCst2, 0.0f, 256.0f, 1.0f);
    // With these defaults the Fresnel formula in the help text runs from 0.02 facing the viewer to
    // 0.02 + 0.97 = 0.99 at a grazing angle, within its limit of 1.
    d.AddScalar("Fresnel Base", DspCustomId(3), 0.0f, 1.0f, 0.02f);
    d.AddScalar("Fresnel Scale", DspCustomId(4), 0.0f, 1.0f, 0.97f);
    d.AddScalar("Refraction index", DspCustomId(5), 0.0f, 3.0f, 1.0f);
    d.AddScalar("Refraction distance", kDspIdSpecular, -1000000.0f, 1000000.0f, 0.18f);
    d.AddScalar("Reflection distance", DspCustomId(6), -1000000.0f, 1000000.0f, 0.25f);
    d.AddScalar("Fresnel Exponent", DspCustomId(7), 0.0f, 200.0f, 5.0f);
    d.AddScalar("Effect cycle speed", DspCustomId(8), 0.0f, 1000.0f, 0.5f);
    d.AddScalar("Effect cycle length behind", DspCustomId(9), 0.0f, 1.0f, 0.05f);
    d.AddScalar("Effect cycle length in front", kCs10, 0.0f, 1.0f, 0.025f);
    d.AddEnum("Reflection/Refraction model");
    d.AddEnumValue("ReflCube, Refr2D", kReflCubeRefr2D);
    d.AddEnumValue("Cube", kCube);
    d.AddEnumValue("2D", k2D);
    d.AddEnum("Normal map mode");
    d.AddEnumValue("Object normals", 0);
    d.AddEnumValue("Tangent normals", 1);
    d.AddFlag("Supports lightmap", 0x1, 0);
    d.help =
        "[Normals](RGB) are in object space.\n"
        "The alpha channel of the [Normals] determinates the ambient occlusion factor\n"
        "where white means 100% and Black no ambient lighting.\n\n"
        "The map [Specific] is shared into following components:\n"
        "[Red]   specular strength [0..1]\n"
        "[Green] amount of the environmental reflection [0:0% .. 1:100% reflection]\n"
        "[Blue]  Translucency [0:0% .. 1:100% translucency]\n"
        "[Alpha] Glow\n"
        "The map [Effect] is used for animation cycling and is shared into following components:\n"
        "[Red]   Effect strength\n"
        "[Green] Effect cycle position\n"
        "Global translucency [0..1..n]: Factor applied to the specific map translucency\n"
        "         By default should be 1.0 or less, but can also be larger than 1.0\n"
        "         The result of  the multiplication is clamped to [0;1]\n"
        "Fresnel: Base[0..1] + Scale[0..1] should be <= 1.0f\n"
        "    Fresnel = Base + Scale * Power( 1-abs(dot(View, Normal)), FresnelExponent)\n"
        "    FresnelExponent controls the sharpness of refraction->reflection border\n"
        "Refraction index [0..3]: 1.31 = Water/Ice\n"
        "Refraction distance: Only used for 2D background texture refraction.\n"
        "   Distance in world space to distort along refraction vector\n"
        "Reflection distance: Only used for 2D background texture reflection.\n"
        "   Distance in world space to distort along reflection vector\n"
        "Refraction/Refraction type: Sets type t of preferred reflection and refraction model.\n"
        "   ReflCube, Refr2D: prefers to use cubemap for reflection and 2d texture for fake refraction\n"
        "   2D: prefers to use fake 2D reflection and refraction\n"
        "   Cube: prefers to use cubemap for reflection and refraction\n"
        "   This setting is only seen as preference and may be modified\n"
        "   by the environment circumstances\n";
}

// Turns the requested model into one that can be drawn now. Begin uses the result in a shader
// index, so it has to stay within 0 to 2: a stored 7 becomes kCube, and so does k2D while the
// background slot is empty.
uint32_t CMtlTranslucent::ModelFor(const CDspContext& context) const
{
    // A value of no model draws as "Cube", which needs no background.
    if (model != kReflCubeRefr2D && model != k2D) {
        return kCube;
    }
    // Decided anew for each draw, as the environment comes with the context. The model member
    // isn't changed, so the preference takes effect again once a background exists.
    if (!context.environment || !context.environment->Slot(kBackgroundSlot).texture) {
        return kCube;
    }
    return model;
}

uint32_t CMtlTranslucent::Begin(CDspView& view, const CDspContext& context, const void*)
{
    CMtlTranslucentHandler* handler = TDspHandlerSlot<CMtlTranslucentHandler>::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    const uint32_t drawn = ModelFor(context);
    const bool tangent = normalMode == 1;
    // The camera's z axis in world; w 0 for a perspective, 1 for a parallel
    // projection.
    const CMatVector3& axis = view.camera.camera.row2;
    const float viewAxis[4] = {axis.x, axis.y, axis.z, view.projection.m[3][3]};

    // Both stay null without an environment. ModelFor has picked kCube in that case, so the
    // background and its matrix aren't sent, and only the cube sampler receives a null texture.
    CDspTexture* cube = nullptr;
    CDspTexture* background = nullptr;
    CMatMatrix44 matrix;
    if (context.environment) {
        cube = context.environment->Slot(kCubeSlot).texture;
        const SScnEnvironmentSlot& slot = context.environment->Slot(kBackgroundSlot);
        background = slot.texture;
        matrix = slot.textureMatrix;
    }
    // One register per output coordinate: (P, 1) . register i is the
    // coordinate i of (P, 1) M.
    const CMatMatrix44 columns = matrix.GetTransposed();
    const float glowConstant[4] = {glow.r, glow.g, glow.b, 0.0f};
    // One value in all four components.
    const auto splat = [](float v) { return std::array<float, 4>{v, v, v, v}; };
    const std::array<float, 4> translucency = splat(globalTranslucency);
    const float specularConstant[4] = {specular.r, specular.g, specular.b, 0.0f};
    const float fresnel[4] = {fresnelBase, fresnelScale, fresnelExponent, 0.0f};
    // The constructor replaces an index of 0 or less by 1; code that sets the public member later
    // has to keep it positive too. An index of 1.31 is sent as about 0.763.
    const std::array<float, 4> refraction = splat(1.0f / refractionIndex);
    const std::array<float, 4> refractionDistances = splat(refractionDistance);
    const std::array<float, 4> reflectionDistances = splat(reflectionDistance);

    SMtlDraw draw;
    draw.vertexShader = tangent ? handler->secondVertexShader : handler->vertexShader;
    draw.vertexEntry = CShdVS_Translucent::kViewaxis;
    draw.vertexConstants = viewAxis;
    draw.vertexRegisters = 1;
    // The handler lists the object-normal shaders in EModel order and then their tangent forms:
    // k2D with tangent normals gives 2 + 3 = 5, which is CShdPS_Translucent2DTN.
    draw.pixelShader = handler->pixelShaders[drawn + (tangent ? 3u : 0u)];
    draw.pixelEntry = TlEntries::kGlow;
    draw.pixelConstant = glowConstant;
    draw.AddPixelConstants(TlEntries::kTranslucency, translucency.data(), 1);
    draw.AddPixelConstants(TlEntries::kSpecular, specularConstant, 1);
    draw.AddPixelConstants(TlEntries::kFresnel, fresnel, 1);
    draw.AddPixelConstants(TlEntries::kRefraction, refraction.data(), 1);
    draw.AddSampler(TlEntries::kDiffuse, diffuse, kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.AddSampler(TlEntries::kNormals, normals, kMtlFilterTrilinear, kMtlAddressClamp);
    draw.AddSampler(TlEntries::kSpecific, specific, kMtlFilterTrilinear, kMtlAddressClamp);
    if (drawn != kCube) {
        draw.AddPixelConstants(TlEntries::kBgmatrix, &columns.m[0][0], 4);
        draw.AddPixelConstants(TlEntries::kRefrdistance, refractionDistances.data(), 1);
        draw.AddSampler(TlEntries::kBackground, background, kMtlFilterTrilinear, kMtlAddressClamp);
    }
    // The 2D model reflects the background as well, shifted by the reflection distance, so it gets
    // this constant in place of the cube sampler that the other two need.
    if (drawn == k2D) {
        draw.AddPixelConstants(TlEntries::kRefldistance, reflectionDistances.data(), 1);
    } else {
        draw.AddSampler(TlEntries::kCube, cube, kMtlFilterTrilinear, kMtlAddressClamp);
    }
    // Drawn without blending: what seems to lie behind the surface is sampled from the background
    // or the cube map, so depth can be written as for a solid object.
    draw.blendPreset = 0;
    draw.alphaTest = 0;
    draw.alphaReference = 0.5f;
    draw.cullPreset = int32_t(kCullCounterClockwise);
    draw.depthPreset = int32_t(kDepthLessWrite);
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}

bool CMtlTranslucent::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    TDspHandlerSlot<CMtlTranslucentHandler>::Get();
    return false;
}

void CMtlTranslucent::EndRender(uint32_t, bool)
{
    MtlSetOpaque();
}
