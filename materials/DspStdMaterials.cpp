/*
 * Sets up the display layer's own materials for drawing. A constructor reads textures, colours and
 * scalars from a material record. Begin then fetches the shared handler of its type, selects the
 * two shaders, sends constants and samplers, sets device state and returns the vertex format the
 * draw needs, or 0 when there is no device or no complete handler. Device state goes through the
 * one cache that DspMaterialStates returns, so what a Begin sets stays in force until something
 * else changes it. The materials that must put state back do so in EndRender, which therefore has
 * to follow their Begin.
 */
#include "materials/DspStdMaterials.h"

#include <cstring>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

namespace {

// Filter and address numbers for DspSetMaterialSampler, then presets for SetBlendMode and
// SetCullMode. They must stay in step with what those functions expect, as they are passed on as
// plain numbers.
constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kFilterPoint = 1;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kBlendAlpha = 5;
constexpr uint32_t kCullCounterClockwise = 2;

// Direct3D 9 takes float render states as a DWORD with the same bits, so a numeric cast would send
// the wrong value: 1.0f has to arrive as 0x3F800000, not as 1. Copying the bytes also avoids
// reading a float through a pointer of another type.
DWORD FloatBits(float value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The handler of the type, made when its slot is empty; null when it
// cannot be made or no device is there to draw with.
template <typename Handler>
Handler* DrawHandler()
{
    // Testing the state cache here is what lets each Begin dereference DspMaterialStates() without
    // a test of its own once it has a handler.
    if (!DspMaterialStates()) {
        return nullptr;
    }
    Handler* handler = TDspHandlerSlot<Handler>::Get();
    // A handler can exist without its shaders, because they are allocated with nothrow and a
    // failed allocation leaves a null member.
    if (!handler || !handler->vertexShader || !handler->pixelShader) {
        return nullptr;
    }
    return handler;
}


}  // namespace

// Takes ownership of both wrappers. Either may be null; the handler is still built, and
// DrawHandler turns it down at draw time.
CDspShaderPairHandler::CDspShaderPairHandler(const char* name, CDspGeneratedVertexShader* vs,
                                             CDspGeneratedPixelShader* ps)
    : CDspMaterialHandler(name), vertexShader(vs), pixelShader(ps)
{
}

// Defined here because the header only forward-declares the wrapper classes, and deleting them
// needs their full types. A null member is harmless to delete.
CDspShaderPairHandler::~CDspShaderPairHandler()
{
    delete vertexShader;
    delete pixelShader;
}

// Allocating with nothrow turns lack of memory into a null shader member instead of an exception
// thrown out of the constructor.
#define DSP_PAIR_HANDLER_CTOR(Name, Text, VS, PS) \
    Name::Name() : CDspShaderPairHandler(Text, new (std::nothrow) VS(), new (std::nothrow) PS()) {}

// The depth-only handler uses the same shader pair as the mono colour one but is a separate class,
// so it has its own slot and its own wrapper objects. Heat haze pairs its own vertex shader with
// the Perturpation pixel shader.
DSP_PAIR_HANDLER_CTOR(CDspStdMaterialHandler, "standard", CShdVS_Standard, CShdPS_Standard)
DSP_PAIR_HANDLER_CTOR(CDspSingleColorMaterialHandler, "single color", CShdVS_SingleColor, CShdPS_SingleColor)
DSP_PAIR_HANDLER_CTOR(CDspMonoColorMaterialHandler, "mono colored", CShdVS_MonoColor, CShdPS_MonoColor)
DSP_PAIR_HANDLER_CTOR(CDspVertexColorMaterialHandler, "VertexColor", CShdVS_VertexColor, CShdPS_VertexColor)
DSP_PAIR_HANDLER_CTOR(CDspTexturedMaterialHandler, "textured", CShdVS_Textured, CShdPS_Textured)
DSP_PAIR_HANDLER_CTOR(CDspDepthOnlyMaterialHandler, "mono colored", CShdVS_MonoColor, CShdPS_MonoColor)
DSP_PAIR_HANDLER_CTOR(CDspHeatHazeMaterialHandler, "heat haze", CShdVS_HeatHaze, CShdPS_Perturpation)
DSP_PAIR_HANDLER_CTOR(CDspShadowCasterMaterialHandler, "shadow_caster", CShdVS_ShadowCaster, CShdPS_ShadowCaster)

#undef DSP_PAIR_HANDLER_CTOR

// --- standard ---------------------------------------------------------------

CDspStdMaterial::CDspStdMaterial(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream)
{
    // After a damaged record the members keep their in-class defaults, so the texture pointer
    // stays null and the destructor has nothing to free.
    if (RecordDamaged()) {
        return;
    }
    // The same id is used for the texture and for the colour below; the two calls look for
    // different kinds of entry.
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    FindColor(kDspIdDiffuse, diffuseColor);
    FindColor(kDspIdSpecular, specularColor);
    // The test yields 0 or 1 before the value goes into a uint8_t. Storing the masked word
    // directly would lose a flag above bit 7: 0x100 would become 0.
    noShadow = (flagWord & kDspFlagNoShadow) ? 1 : 0;
}

CDspStdMaterial::~CDspStdMaterial()
{
    // A texture made by the constructor belongs to the material. Code that puts someone else's
    // texture into diffuse has to set textureBorrowed, or that texture is deleted here.
    if (!textureBorrowed) {
        delete diffuse;
    }
}

// Static, so a type can be described without a record or a material object. The ids and flags
// named here must match those the constructor reads.
void CDspStdMaterial::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Diffuse Texture";
    d.AddTexture("Diffuse(RGB)", kDspIdDiffuse);
    d.AddFlag("No Shadows", kDspFlagNoShadow, 0);
    d.vertexFormat = 0x20801;
    d.help = "A simple lighted textured material.";
}

// The virtual form for an existing material; it adds nothing of the instance's own values.
void CDspStdMaterial::Describe(CDspMaterialDescription& d) const
{
    DescribeType(d);
}

// Draws opaque with a single texture. The result is the base format 0x20801 combined with the bits
// the vertex shader reports for skinning, so that the geometry is matched to the chosen variant.
uint32_t CDspStdMaterial::Begin(CDspView&, const CDspContext& context, const void*)
{
    CDspStdMaterialHandler* handler = DrawHandler<CDspStdMaterialHandler>();
    if (!handler) {
        return 0;
    }
    CDspRenderStateCacheDX9& states = *DspMaterialStates();
    // Select picks the vertex shader variant from the context and returns the extra format bits of
    // that variant, which have to reach the return value.
    const uint32_t skinning = handler->vertexShader->Select(context, 0);
    handler->pixelShader->Select(0, &context);
    // The shader tells which sampler its texture uses; binding and sampler setup must both use
    // this number.
    const int32_t sampler = handler->pixelShader->GetEntry(CShdPS_Standard::kDiffuse);
    DspBindMaterialTexture(sampler, diffuse);
    // alphaTest may hold any nonzero value and is reduced to 1 here. Blending stays off either
    // way.
    states.SetBlendMode(kBlendOff, alphaTest ? 1 : 0, 0.5f);
    DspSetMaterialSampler(sampler, kFilterLinear, kAddressWrap);
    states.SetCullMode(kCullCounterClockwise);
    states.SetDepthMode(2);
    handler->pixelShader->Reset();
    return 0x20801 | skinning;
}

// --- shadow caster ----------------------------------------------------------

uint32_t CDspShadowCasterMaterial::Begin(CDspView&, const CDspContext& context, const void*)
{
    // Sets no blend, depth or cull state itself, so what the shadow map pass has set up stays in
    // force. The result is format 0x1 plus the skinning bits of the variant chosen for the
    // context.
    CDspShadowCasterMaterialHandler* handler = DrawHandler<CDspShadowCasterMaterialHandler>();
    if (!handler) {
        return 0;
    }
    const uint32_t skinning = handler->vertexShader->Select(context, 0);
    handler->pixelShader->Select(0, nullptr);
    return skinning | 1;
}

void DspRegisterShadowCasterMaterial(CDspMain& display)
{
    // The maker and its matching delete are handed over together, so that the material is freed by
    // the same code that allocated it. The maker returns null when memory runs out. Neither lambda
    // captures anything, so no state has to outlive this call.
    display.SetShadowCasterMaterialMaker(
        []() -> CDspMaterial* { return new (std::nothrow) CDspShadowCasterMaterial(); },
        [](CDspMaterial* material) { delete material; });
}

// --- single colour ----------------------------------------------------------

CDspSingleColorMaterial::CDspSingleColorMaterial(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream)
{
    if (RecordDamaged()) {
        return;
    }
    FindColor(kDspIdDiffuse, diffuseColor);
    FindColor(kDspIdSpecular, specularColor);
    FindScalar(DspCustomId(1), alpha);
}

void CDspSingleColorMaterial::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Untextured";
    d.AddColor("Diffuse", kDspIdDiffuse);
    d.AddColor("Specular", kDspIdSpecular);
    d.AddScalar("Alpha", DspCustomId(1), 0.0f, 0.0f, 0.0f);
    d.vertexFormat = 0x20801;
    d.help = "A single-colored lighted material with specularity\nand global alpha transparency.";
}

void CDspSingleColorMaterial::Describe(CDspMaterialDescription& d) const
{
    DescribeType(d);
}

// Lit drawing without a texture: both colours go to the pixel shader as constants, and the opacity
// travels in the fourth component of the diffuse one.
uint32_t CDspSingleColorMaterial::Begin(CDspView&, const CDspContext& context, const void*)
{
    CDspSingleColorMaterialHandler* handler = DrawHandler<CDspSingleColorMaterialHandler>();
    if (!handler) {
        return 0;
    }
    CDspRenderStateCacheDX9& states = *DspMaterialStates();
    const uint32_t skinning = handler->vertexShader->Select(context, 0);
    CDspGeneratedPixelShader& ps = *handler->pixelShader;
    ps.Select(0, &context);
    // The constants are set after Select, with the registers asked of the shader rather than fixed
    // here.
    DspSetPixelConstant(ps.GetEntry(CShdPS_SingleColor::kDiffuse), diffuseColor.r, diffuseColor.g, diffuseColor.b,
                        alpha);
    DspSetPixelConstant(ps.GetEntry(CShdPS_SingleColor::kSpecular), specularColor.r, specularColor.g,
                        specularColor.b, 0.0f);
    // Blending is used only below full opacity: alpha 0.25 selects preset 5, while 1.0 or more
    // turns blending off.
    states.SetBlendMode(alpha < 1.0f ? kBlendAlpha : kBlendOff, 0, 0.0f);
    states.SetDepthMode(depthMode);
    states.SetCullMode(kCullCounterClockwise);
    ps.Reset();
    return 0x20801 | skinning;
}

// --- mono colour ------------------------------------------------------------

CDspMonoColorMaterial::CDspMonoColorMaterial(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream)
{
    if (RecordDamaged()) {
        return;
    }
    FindColor(kDspIdDiffuse, color);
}

// Builds the material in code, without a record. The base starts out opaque and SetAlpha then
// corrects the blend class, so a value of 0.5 ends up as kDspBlendAlpha.
CDspMonoColorMaterial::CDspMonoColorMaterial(const SDspRgb& rgb, float value)
    : CDspMaterial(kDspBlendOpaque), depthMode(8), color(rgb)
{
    SetAlpha(value);
}

// Keeps alpha and blendClass in step. Begin chooses its blend preset from alpha alone, so writing
// the field directly would leave the material listed under the wrong class.
void CDspMonoColorMaterial::SetAlpha(float value)
{
    alpha = value;
    blendClass = value < 1.0f ? kDspBlendAlpha : kDspBlendOpaque;
}

// Sets depth mode 3 whatever depthMode was, so that a mode such as the 8 of the colour constructor
// does not carry over into later draws. The device may be gone by now, hence the test.
void CDspMonoColorMaterial::EndRender(uint32_t, bool)
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetDepthMode(3);
    }
}

void CDspMonoColorMaterial::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Monocolor (unshaded)";
    d.AddColor("Color", kDspIdDiffuse);
    d.vertexFormat = 0x1;
    d.help = "A mono colored non-lighted and non-textured material.";
}

void CDspMonoColorMaterial::Describe(CDspMaterialDescription& d) const
{
    DescribeType(d);
}

// Ignores the context, so there is no skinned variant and the format is plain 0x1. The colour goes
// to the vertex shader here, not to the pixel shader as in the single colour material. The cull
// mode is left as it was.
uint32_t CDspMonoColorMaterial::Begin(CDspView&, const CDspContext&, const void*)
{
    CDspMonoColorMaterialHandler* handler = DrawHandler<CDspMonoColorMaterialHandler>();
    if (!handler) {
        return 0;
    }
    CDspRenderStateCacheDX9& states = *DspMaterialStates();
    handler->vertexShader->SelectVariant(0);
    DspSetVertexConstant(handler->vertexShader->GetEntry(CShdVS_MonoColor::kColour), color.r, color.g, color.b,
                         alpha);
    handler->pixelShader->Select(0, nullptr);
    states.SetBlendMode(alpha < 1.0f ? kBlendAlpha : kBlendOff, 0, 0.0f);
    states.SetDepthMode(depthMode);
    handler->pixelShader->Reset();
    return 0x1;
}

// --- vertex colours ---------------------------------------------------------

void CDspVertexColorMaterial::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Vertex Colors (unshaded)";
    d.vertexFormat = 0x28001;
    d.help = "Vertex colored non-lighted and non-textured material.";
}

void CDspVertexColorMaterial::Describe(CDspMaterialDescription& d) const
{
    DescribeType(d);
}

uint32_t CDspVertexColorMaterial::Begin(CDspView&, const CDspContext&, const void*)
{
    CDspVertexColorMaterialHandler* handler = DrawHandler<CDspVertexColorMaterialHandler>();
    if (!handler) {
        return 0;
    }
    handler->vertexShader->SelectVariant(0);
    handler->pixelShader->Select(0, nullptr);
    // No null test is needed, since DrawHandler has already returned null if there were no state
    // cache. The preset comes from the material's field, not from the record.
    DspMaterialStates()->SetBlendMode(blendPreset, 0, 0.0f);
    handler->pixelShader->Reset();
    return 0x8001;
}

// --- textured ---------------------------------------------------------------

CDspTexturedMaterial::CDspTexturedMaterial(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream)
{
    if (RecordDamaged()) {
        return;
    }
    // textureOwned keeps its default of 1 on this path, so the destructor frees the texture made
    // here.
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    noShadow = (flagWord & kDspFlagNoShadow) ? 1 : 0;
}

CDspTexturedMaterial::~CDspTexturedMaterial()
{
    // The flag has the opposite sense to textureBorrowed of the standard material: here nonzero
    // means delete.
    if (textureOwned) {
        delete diffuse;
    }
}

void CDspTexturedMaterial::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Diffuse Texture (unshaded)";
    d.AddTexture("Diffuse(RGB)", kDspIdDiffuse);
    d.AddFlag("No Shadows", kDspFlagNoShadow, 0);
    d.vertexFormat = 0x20001;
    d.help = "A simple non-lighted textured material.";
}

void CDspTexturedMaterial::Describe(CDspMaterialDescription& d) const
{
    DescribeType(d);
}

// Unlit drawing with one texture. Blend preset and depth mode come from fields that code may
// change between draws, while the cull mode and sampler settings are fixed.
uint32_t CDspTexturedMaterial::Begin(CDspView&, const CDspContext& context, const void*)
{
    CDspTexturedMaterialHandler* handler = DrawHandler<CDspTexturedMaterialHandler>();
    if (!handler) {
        return 0;
    }
    CDspRenderStateCacheDX9& states = *DspMaterialStates();
    handler->vertexShader->Select(context, 0);
    handler->pixelShader->Select(0, nullptr);
    states.SetBlendMode(blendPreset, 0, 0.0f);
    states.SetCullMode(kCullCounterClockwise);
    const int32_t sampler = handler->pixelShader->GetEntry(CShdPS_Textured::kDiffuse);
    DspSetMaterialSampler(sampler, kFilterLinear, kAddressWrap);
    DspBindMaterialTexture(sampler, diffuse);
    states.SetDepthMode(depthMode);
    handler->pixelShader->Reset();
    return 0x20001;
}

// --- depth only -------------------------------------------------------------

void CDspDepthOnlyMaterial::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Depth buffer only";
    d.vertexFormat = 0x1;
    d.help = "A material that only writes to the z buffer.";
}

void CDspDepthOnlyMaterial::Describe(CDspMaterialDescription& d) const
{
    DescribeType(d);
}

// Lays down depth without colour. It changes state that later draws rely on, so it first records
// the old values for EndRender. A second Begin without an EndRender between them would record the
// already changed values, a write mask of 0 and the raised bias, as the ones to restore.
uint32_t CDspDepthOnlyMaterial::Begin(CDspView&, const CDspContext& context, const void*)
{
    CDspDepthOnlyMaterialHandler* handler = DrawHandler<CDspDepthOnlyMaterialHandler>();
    if (!handler) {
        return 0;
    }
    CDspRenderStateCacheDX9& states = *DspMaterialStates();
    savedColorWriteMask = states.colourWriteMask;
    savedDepthBias = states.depthBias;
    savedSlopeScaledDepthBias = states.slopeScaleDepthBias;
    // Set only once the values are recorded. A Begin that failed above has recorded nothing, and
    // EndRender must then leave the device alone.
    saved = true;
    uint32_t result = 0x1;
    // Unlike the mono colour material this one follows the skeleton, since depth from an unposed
    // mesh would not match the visible one.
    if (context.skin) {
        result |= handler->vertexShader->SelectSkinned(*context.skin);
    } else {
        handler->vertexShader->SelectVariant(0);
    }
    handler->pixelShader->Select(0, nullptr);
    // A mask of 0 blocks all colour channels, so whatever the pixel shader returns never reaches
    // the target.
    states.SetColorWriteMask(0);
    states.SetDepthMode(depthMode);
    // The increment is added to the bias in force and does not replace it: 0.001 in force with an
    // increment of 0.0005 gives 0.0015.
    states.depthBias = savedDepthBias + depthBiasIncrement;
    // The cache field and the device are set side by side here, because assigning the field alone
    // sends nothing to the device.
    states.device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(states.depthBias));
    states.device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(states.slopeScaleDepthBias));
    states.SetBlendMode(kBlendOff, 0, 0.0f);
    states.SetCullMode(cullMode);
    handler->pixelShader->Reset();
    return result;
}

// Puts back the colour mask and both bias values, once per successful Begin. Blend, depth and cull
// mode stay as Begin set them, so the next material has to choose its own.
void CDspDepthOnlyMaterial::EndRender(uint32_t, bool)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!states || !saved) {
        return;
    }
    saved = false;
    states->SetColorWriteMask(savedColorWriteMask);
    states->depthBias = savedDepthBias;
    states->slopeScaleDepthBias = savedSlopeScaledDepthBias;
    // Sent straight to the device again, so that it agrees with the cache fields restored just
    // above.
    states->device->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(savedDepthBias));
    states->device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(savedSlopeScaledDepthBias));
}

// --- heat haze --------------------------------------------------------------

CDspHeatHazeMaterial::CDspHeatHazeMaterial(CBaseStreamIn& stream) : CDspMaterial(kDspBlendRefraction, stream)
{
    if (RecordDamaged()) {
        return;
    }
    // The texture is stored under the diffuse id, though it holds offsets and not colour.
    perturbation = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    FindScalar(DspCustomId(1), uScale);
    FindScalar(DspCustomId(2), vScale);
    FindScalar(DspCustomId(3), uScroll);
    FindScalar(DspCustomId(4), vScroll);
}

CDspHeatHazeMaterial::~CDspHeatHazeMaterial()
{
    // There is no ownership flag here: the texture is always deleted, so a borrowed one must not
    // be put into this field.
    delete perturbation;
}

void CDspHeatHazeMaterial::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Heat Haze";
    d.AddTexture("Perturpation(RG)", kDspIdDiffuse);
    // The custom ids 1 to 4 must keep the order in which the constructor reads them, or scaling
    // and scrolling values would be swapped.
    d.AddScalar("U Scaling", DspCustomId(1), 0.0f, 10.0f, 1.0f);
    d.AddScalar("V Scaling", DspCustomId(2), 0.0f, 10.0f, 1.0f);
    d.AddScalar("U Scrolling", DspCustomId(3), -10.0f, 10.0f, 1.0f);
    d.AddScalar("V Scrolling", DspCustomId(4), -10.0f, 10.0f, 1.0f);
    d.vertexFormat = 0x20801;
    d.help =
        "This material is used as post-render effect and refracts\nthe previously rendered framebuffer.\n"
        "The [Perturpartion] texture is interpreted as signed UV offsets [-1..1]\nand is only using the red (U) and "
        "green (V) channel.\n";
}

void CDspHeatHazeMaterial::Describe(CDspMaterialDescription& d) const
{
    DescribeType(d);
}

// Redraws the frame so far through the mesh, displaced by a scrolling texture. The vertex shader
// gets the camera position in object space and the texture scale and scroll; the pixel shader gets
// the snapshot, the offsets and the size of a pixel.
uint32_t CDspHeatHazeMaterial::Begin(CDspView& view, const CDspContext& context, const void*)
{
    CDspHeatHazeMaterialHandler* handler = DrawHandler<CDspHeatHazeMaterialHandler>();
    if (!handler) {
        return 0;
    }
    CDspRenderStateCacheDX9& states = *DspMaterialStates();
    CDspGeneratedVertexShader& vs = *handler->vertexShader;
    CDspGeneratedPixelShader& ps = *handler->pixelShader;
    const uint32_t skinning = vs.Select(context, 0);

    const CMatMatrix43& world = view.camera.world;
    const CMatVector3& eye = view.camera.camera.row3;
    // Vector from the object's origin to the camera in world space. The dot products below turn it
    // into object space without a full matrix inverse.
    const float dx = eye.x - world.row3.x, dy = eye.y - world.row3.y, dz = eye.z - world.row3.z;
    const CMatVector3* axes[3] = {&world.row0, &world.row1, &world.row2};
    float local[3];
    for (int i = 0; i < 3; ++i) {
        local[i] = dx * axes[i]->x + dy * axes[i]->y + dz * axes[i]->z;
    }
    // Each axis carries the scale once and dividing by it needs it again, hence the square. With
    // scale 2 and the camera 10 units along x, the dot product is 20, the squared length 4 and the
    // result 5. This holds only for perpendicular axes of equal length, as row0 stands for all
    // three.
    const float scale2 = world.row0.x * world.row0.x + world.row0.y * world.row0.y + world.row0.z * world.row0.z;
    // A world matrix scaled to nothing gives 0 here instead of a division by zero, which places
    // the camera at the object's origin.
    const float inverse = scale2 > 0.0f ? 1.0f / scale2 : 0.0f;
    DspSetVertexConstant(vs.GetEntry(CShdVS_HeatHaze::kCamera), local[0] * inverse, local[1] * inverse,
                         local[2] * inverse, 0.0f);
    const float t = context.gameTime;
    // The offset grows with game time: a scroll of 0.5 after 4 units of time shifts the texture by
    // 2. The wrap addressing set below makes offsets beyond 1 repeat.
    DspSetVertexConstant(vs.GetEntry(CShdVS_HeatHaze::kParams), uScale, vScale, uScroll * t, vScroll * t);

    // Blending is off because the shader output already contains the background, taken from the
    // snapshot.
    states.SetBlendMode(kBlendOff, 0, 0.0f);
    states.SetDepthMode(8);
    ps.Select(0, nullptr);
    const int32_t frame = ps.GetEntry(CShdPS_Perturpation::kFrame);
    const int32_t bumps = ps.GetEntry(CShdPS_Perturpation::kPerturbation);
    // The frame is clamped so that a displaced lookup past the screen edge repeats the border
    // pixel instead of fetching from the opposite side.
    DspSetMaterialSampler(frame, kFilterPoint, kAddressClamp);
    DspSetMaterialSampler(bumps, kFilterLinear, kAddressWrap);
    DspBindMaterialTexture(frame, view.GetSnapshotTexture());
    DspBindMaterialTexture(bumps, perturbation);
    // Size of one pixel in texture coordinates: a width of 800 gives 0.00125. A width or height of
    // 0 counts as 1 to avoid dividing by zero.
    DspSetPixelConstant(ps.GetEntry(CShdPS_Perturpation::kTexel), 1.0f / float(view.width ? view.width : 1),
                        1.0f / float(view.height ? view.height : 1), 0.0f, 0.0f);
    ps.Reset();
    return 0x20801 | skinning;
}
