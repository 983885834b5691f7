/*
 * Implements two layered materials, one for hard surfaces and one for skin, together with the
 * handlers that hold their shaders. The handlers sit in entries of the engine record and are made
 * by the first Get that finds the entry empty. Constructors fill a texture array from a record or
 * with borrowed pointers, and one flag per material says whether that array is owned. Begin
 * chooses a pixel wrapper from the textures present, collects constants and samplers in an
 * SMtlDraw under that wrapper's entry numbers, and passes it to MtlBegin. The entry numbers differ
 * between shader families, so they are checked at compile time.
 */
#include "materials/MtlLayered.h"

#include <new>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/ScnRenderEnvironment.h"
#include "materials/DspMaterialDraw.h"

namespace {

constexpr uint32_t kCst1 = DspCustomId(1);
constexpr uint32_t kCst2 = DspCustomId(2);
constexpr uint32_t kDepthLessWrite = 3;
// Marks an input that a family does not have. Zero could not serve, because it is a valid entry
// number, as CShdPS_Skin::kColours shows.
constexpr uint32_t kNone = ~0u;

// Where one 'mn' pixel family takes its inputs.
struct SLayeredForm {
    uint32_t selfIllumination, specular, diffuse, normals, overlay, specularMap, lightMapA, lightMapB;
};

// Builds the entry table of one shader family at compile time. Each requires test depends on F, so
// a family without that name yields false and keeps kNone instead of failing to compile.
template <typename F>
constexpr SLayeredForm FormOf()
{
    // These five inputs are named without a test, so a family lacking one of them is rejected by
    // the compiler.
    SLayeredForm form{F::kSelfillum, kNone, F::kDiffuse, F::kNormals, kNone, kNone, F::kLightmapa, F::kLightmapb};
    if constexpr (requires { F::kSpecular; }) {
        form.specular = F::kSpecular;
    }
    if constexpr (requires { F::kOverlay; }) {
        form.overlay = F::kOverlay;
    }
    if constexpr (requires { F::kSpecmap; }) {
        form.specularMap = F::kSpecmap;
    }
    return form;
}

// In the handler's order: index = overlay + 2 specular map.
constexpr SLayeredForm kForms[4] = {FormOf<CShdPS_TangentNormal>(), FormOf<CShdPS_TangentNormalLayered>(),
                                    FormOf<CShdPS_TangentNormalSpecular>(),
                                    FormOf<CShdPS_TangentNormalSpecularLayered>()};
// The entries the handlers index by number.
static_assert(kForms[0].specular == 1 && kForms[0].selfIllumination == 3 && kForms[0].diffuse == 5 &&
              kForms[0].lightMapB == 8);
// The overlay sampler takes entry 5 and pushes the later ones up by one: diffuse goes from 5 to 6
// and the second light map from 8 to 9.
static_assert(kForms[1].overlay == 5 && kForms[1].diffuse == 6 && kForms[1].lightMapB == 9);
// Compared with the plain form, self-illumination moves from 3 to 2 and diffuse from 5 to 4. This
// is why Begin reads its entries from the chosen form rather than from one fixed family.
static_assert(kForms[2].selfIllumination == 2 && kForms[2].diffuse == 4 && kForms[2].specularMap == 6);
static_assert(kForms[3].overlay == 4 && kForms[3].diffuse == 5 && kForms[3].specularMap == 7 &&
              kForms[3].lightMapB == 9);
static_assert(CShdVS_TangentNormalLayered::kUvtransforms == 2 && CShdVS_TangentNormalLayered::kWrap == 3 &&
              CShdVS_Skin::kUvtransforms == 2);
static_assert(CShdPS_Skin::kColours == 0 && CShdPS_Skin::kScalars == 1 && CShdPS_Skin::kDiffuse == 4 &&
              CShdPS_Skin::kNormals == 5 && CShdPS_Skin::kTranslucency == 6);
// Colours and scalars have the same entries in both skin families, which lets Begin upload them
// before it picks a wrapper. Translucency moves from 6 to 7, so the samplers must use the names of
// the family in use.
static_assert(CShdPS_SkinTinted::kColours == 0 && CShdPS_SkinTinted::kScalars == 1 &&
              CShdPS_SkinTinted::kDiffuse == 4 && CShdPS_SkinTinted::kNormals == 5 &&
              CShdPS_SkinTinted::kOverlaya == 6 && CShdPS_SkinTinted::kTranslucency == 7 &&
              CShdPS_SkinTinted::kOverlayb == 8);

// The engine record's entry of a handler type.
template <typename Handler>
Handler* EngineHandler(CDspMaterialHandler* SDspEngine::*entry)
{
    // A reference to the entry, so that a new handler is stored in the engine record itself. If
    // the allocation fails the entry stays null, the caller gets null and the next call tries
    // again.
    CDspMaterialHandler*& slot = DspEngine().*entry;
    if (!slot) {
        slot = new (std::nothrow) Handler();
    }
    // The cast is unchecked: an entry must be used with one handler type only, as the two Get
    // methods do.
    return static_cast<Handler*>(slot);
}

template <typename Handler>
void ReleaseEngineHandler(Handler* handler, CDspMaterialHandler* SDspEngine::*entry)
{
    CDspMaterialHandler*& slot = DspEngine().*entry;
    // The entry is cleared only when it holds this very handler, so releasing another instance
    // does not unhook the one in use. After clearing, the next Get makes a fresh handler.
    if (slot == handler) {
        slot = nullptr;
    }
    delete handler;
}

// The first SetTexture of a material that made its textures from the
// record deletes them all; from then on every texture is borrowed.
template <size_t N>
void SetBorrowedTexture(bool& borrowed, CDspTexture* (&textures)[N], uint32_t index, CDspTexture* texture)
{
    // The range test comes first so that a bad index changes nothing: it neither deletes the
    // record's textures nor switches the material to borrowing.
    if (index >= N) {
        return;
    }
    // One flag covers the whole array, so owned and borrowed textures cannot be mixed. Replacing
    // only the diffuse map of a record-built material leaves its other textures null until they
    // are set too. The new texture must not be one that the material itself owns, as it would be
    // deleted here before being stored.
    if (!borrowed) {
        for (CDspTexture*& owned : textures) {
            delete owned;
            owned = nullptr;
        }
        borrowed = true;
    }
    // An earlier borrowed pointer is simply overwritten. The lender must keep the texture alive
    // for as long as the material may draw with it.
    textures[index] = texture;
}

template <size_t N>
void DeleteOwnedTextures(bool borrowed, CDspTexture* (&textures)[N])
{
    if (!borrowed) {
        for (CDspTexture* owned : textures) {
            delete owned;
        }
    }
}

}  // namespace

// ---- Handlers ---------------------------------------------------------------

CMtlTangentNormalLayeredHandler::CMtlTangentNormalLayeredHandler()
    : CMtlFamilyHandler("Vyrn TangentNormalLayered", new (std::nothrow) CShdVS_TangentNormalLayered(),
                        {new (std::nothrow) CShdPS_TangentNormal(), new (std::nothrow) CShdPS_TangentNormalLayered(),
                         new (std::nothrow) CShdPS_TangentNormalSpecular(),
                         new (std::nothrow) CShdPS_TangentNormalSpecularLayered()})
{
}

// The handler deletes itself here, so the caller must not use its pointer afterwards.
void CMtlTangentNormalLayeredHandler::Release()
{
    ReleaseEngineHandler(this, &SDspEngine::tangentNormalLayeredHandler);
}

CMtlTangentNormalLayeredHandler* CMtlTangentNormalLayeredHandler::Get()
{
    return EngineHandler<CMtlTangentNormalLayeredHandler>(&SDspEngine::tangentNormalLayeredHandler);
}

CMtlSkinLayeredHandler::CMtlSkinLayeredHandler()
    : CMtlFamilyHandler("M+ SkinLayered", new (std::nothrow) CShdVS_Skin(),
                        {new (std::nothrow) CShdPS_Skin(), new (std::nothrow) CShdPS_SkinTinted()})
{
}

void CMtlSkinLayeredHandler::Release()
{
    ReleaseEngineHandler(this, &SDspEngine::skinLayeredHandler);
}

CMtlSkinLayeredHandler* CMtlSkinLayeredHandler::Get()
{
    return EngineHandler<CMtlSkinLayeredHandler>(&SDspEngine::skinLayeredHandler);
}

// ---- 'mn' -------------------------------------------------------------------

CMtlTangentNormalLayered::CMtlTangentNormalLayered(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream)
{
    // On a damaged record the field initialisers stand: null textures, not borrowed, alpha test
    // on. The destructor then has nothing but nulls to delete.
    if (RecordDamaged()) {
        return;
    }
    MtlSetLightMapped(stateWord, (flagWord & kSupportsLightMap) != 0);
    struct SSlot {
        uint32_t id, flag;
    };
    // The rows follow ETexture, since the row number is also the index into textures. A flag of 0
    // marks a texture that is always requested; the others need their bit in the record.
    constexpr SSlot kSlots[kTextures] = {
        {kDspIdDiffuse, 0}, {kDspIdNormals, 0}, {kCst1, kUseOverlay}, {kDspIdSpecular, kUseSpecularMap}};
    for (uint32_t i = 0; i < kTextures; ++i) {
        // With a flag word of 0x4, for example, slots 0, 1 and 3 are requested and the overlay
        // stays null, which leads Begin to form 2.
        if (kSlots[i].flag == 0 || (flagWord & kSlots[i].flag) != 0) {
            textures[i] = DspCreateMaterialTexture(*this, kSlots[i].id);
        }
    }
    CDspTextures* manager = DspEngine().textures;
    if (textures[kDiffuse] && manager) {
        // An opaque diffuse map has no mask to test, so the alpha test is turned off. Without a
        // diffuse texture or a texture manager it stays on.
        alphaTest = !manager->IsOpaque(textures[kDiffuse]->GetId());
    }
    // One scalar feeds the fourth component of both constants. It reaches the specular one only
    // when the record also has a specular colour; otherwise that constant keeps its initial 0.4
    // grey with a scale of 0.
    const float scale = MtlScalar(*this, kCst1, 0.0f);
    SDspRgb colour;
    if (FindColor(kDspIdSpecular, colour)) {
        specular[0] = colour.r;
        specular[1] = colour.g;
        specular[2] = colour.b;
        specular[3] = scale;
    }
    // Starts black because the result of FindColor is not looked at: a record without this colour
    // gets no self-illumination.
    SDspRgb glow{0.0f, 0.0f, 0.0f};
    FindColor(kCst1, glow);
    selfIllumination[0] = glow.r;
    selfIllumination[1] = glow.g;
    selfIllumination[2] = glow.b;
    selfIllumination[3] = scale;
    MtlNormalWraps(*this, wrapU, wrapV);
}

// Borrowing is set from the start, so neither SetTexture nor the destructor deletes the caller's
// textures. No opacity check is made, and the alpha test keeps its initial value of on.
CMtlTangentNormalLayered::CMtlTangentNormalLayered(CDspTexture* diffuse, CDspTexture* normal, CDspTexture* specularMap)
    : CDspMaterial(kDspBlendOpaque), borrowed(true)
{
    textures[kDiffuse] = diffuse;
    textures[kNormal] = normal;
    textures[kSpecular] = specularMap;
}

CMtlTangentNormalLayered::~CMtlTangentNormalLayered()
{
    DeleteOwnedTextures(borrowed, textures);
}

void CMtlTangentNormalLayered::SetTexture(uint32_t index, CDspTexture* texture)
{
    SetBorrowedTexture(borrowed, textures, index, texture);
}

void CMtlTangentNormalLayered::SetColor(const SDspRgb& colour)
{
    specular[0] = colour.r;
    specular[1] = colour.g;
    specular[2] = colour.b;
}

// Answers for the diffuse id alone; other ids give null even when the material holds such a
// texture.
CDspTexture* CMtlTangentNormalLayered::GetTexture(uint32_t id) const
{
    return id == kDspIdDiffuse ? textures[kDiffuse] : nullptr;
}

void CMtlTangentNormalLayered::DescribeType(CDspMaterialDescription& d)
{
    d.name = "MP+ NormalLayered";
    d.vertexFormat = kLightMappedFormat;
    d.word0 = 17;
    d.word1 = 2;
    d.word2 = 2;
    d.AddColor("Specular(RGB)", kDspIdSpecular);
    d.AddScalar("Specular(A)", kCst1, 0.0f, 1000.0f, 0.0f);
    d.AddColorWithDefault("Self-Illumination", kCst1, {0.0f, 0.0f, 0.0f});
    d.AddTexture("Diffuse(RGB)Mask(A)", kDspIdDiffuse);
    d.AddTexture("Normal(RG)", kDspIdNormals);
    d.AddTexture("Overlay(RGB)Alpha(A)", kCst1);
    d.AddTexture("Specular(RGB)Alpha(A)", kDspIdSpecular);
    d.AddFlag("Use overlay layer", kUseOverlay, 0);
    d.AddFlag("Supports lightmap", kSupportsLightMap, 1);
    d.AddFlag("Use specular map", kUseSpecularMap, 0);
    MtlDescribeNormalWraps(d);
    d.help =
        "[Normals](RG) are in tangent space.\n"
        "The [Overlay] is blended over with the factor of its alpha channel (optional).\n"
        "Specular(A) holds self-illumination scale which multiplies with self-illumination color (which is "
        "multiplied with diffuse color).\n"
        "Provide a 3rd UV Set to support lightmaps (optional).\n";
}

uint32_t CMtlTangentNormalLayered::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlTangentNormalLayeredHandler* handler = CMtlTangentNormalLayeredHandler::Get();
    // Complete() must be asked before a wrapper is taken from the handler, since each one was
    // allocated without throwing and may be null.
    if (!handler || !handler->Complete()) {
        return 0;
    }
    // Room for four registers of four floats. A light-mapped draw uploads all four, any other draw
    // only the first two, that is eight floats.
    float transforms[16];
    const bool lightMapped = MtlLightMapTransforms(context, transforms);
    const float wrap[4] = {float(wrapU), float(wrapV), 0.0f, 0.0f};
    CDspTexture* overlay = textures[kOverlay];
    CDspTexture* specularMap = textures[kSpecular];
    // The index must keep the order of kForms and of the handler's wrapper list: overlay alone
    // gives 1, specular map alone 2, both 3. The textures decide rather than the record's flags,
    // so SetTexture can change the form between draws.
    const uint32_t formIndex = (overlay ? 1u : 0u) + (specularMap ? 2u : 0u);
    const SLayeredForm& form = kForms[formIndex];
    // A repeat count above 1 on either axis makes the normal map wrap on both: counts of 4 and 1
    // select wrapping, 1 and 1 clamping.
    const uint32_t normalAddress = (wrapU > 1 || wrapV > 1) ? kMtlAddressWrap : kMtlAddressClamp;

    SMtlDraw draw;
    draw.vertexFlags = lightMapped ? uint32_t(kDspVsCustom) : 0u;
    draw.vertexEntry = CShdVS_TangentNormalLayered::kUvtransforms;
    draw.vertexConstants = transforms;
    draw.vertexRegisters = lightMapped ? 4 : 2;
    draw.AddVertexConstants(CShdVS_TangentNormalLayered::kWrap, wrap, 1);
    draw.pixelShader = handler->pixelShaders[formIndex];
    draw.pixelFlags = lightMapped ? uint32_t(kDspPsCustom) : 0u;
    draw.pixelEntry = form.selfIllumination;
    draw.pixelConstant = selfIllumination;
    // Without this test kNone would be passed on as an entry number for a family that has no
    // specular constant.
    if (form.specular != kNone) {
        draw.AddPixelConstants(form.specular, specular, 1);
    }
    draw.AddSampler(form.diffuse, textures[kDiffuse], kMtlFilterAnisotropic, kMtlAddressClamp);
    draw.AddSampler(form.normals, textures[kNormal], kMtlFilterAnisotropic, normalAddress);
    if (overlay) {
        draw.AddSampler(form.overlay, overlay, kMtlFilterAnisotropic, kMtlAddressClamp);
    }
    if (specularMap) {
        draw.AddSampler(form.specularMap, specularMap, kMtlFilterAnisotropic, kMtlAddressClamp);
    }
    if (lightMapped) {
        // The dereference relies on MtlLightMapTransforms having returned true for this context.
        // The environment is tested separately, and without one both samplers are added with a
        // null texture.
        const SDspLightMapBinding& binding = *context.lightMap;
        CScnRenderEnvironment* environment = context.environment;
        draw.AddSampler(form.lightMapA,
                        environment ? environment->GetTexture(uint32_t(binding.textureIds[0])) : nullptr,
                        kMtlFilterAnisotropic, kMtlAddressClamp);
        draw.AddSampler(form.lightMapB,
                        environment ? environment->GetTexture(uint32_t(binding.textureIds[1])) : nullptr,
                        kMtlFilterAnisotropic, kMtlAddressClamp);
    }
    draw.blendPreset = 0;
    draw.alphaTest = alphaTest ? 1u : 0u;
    draw.alphaReference = 0.5f;
    // The light-mapped format differs by one element bit, 0x80000, and has to go with the custom
    // vertex variant chosen above.
    draw.vertexFormat = lightMapped ? kLightMappedFormat : kVertexFormat;
    return MtlBegin(handler, context, draw);
}

bool CMtlTangentNormalLayered::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    CMtlTangentNormalLayeredHandler::Get();
    return false;
}

void CMtlTangentNormalLayered::EndRender(uint32_t, bool extraPasses)
{
    MtlEndExtraPasses(extraPasses, kDepthLessWrite, false);
}

// ---- 'st' -------------------------------------------------------------------

CMtlSkinLayered::CMtlSkinLayered(CBaseStreamIn& stream) : CDspMaterial(kDspBlendOpaque, stream)
{
    // Runs before the damage check, so a material from a damaged record still has valid shading
    // parameters.
    SetDefaultParameters();
    if (RecordDamaged()) {
        return;
    }
    struct SSlot {
        uint32_t id, flag;
    };
    // The rows follow this class's own ETexture, where translucency is slot 1 and normals slot 2,
    // unlike the hard-surface material. The translucency map is stored under the specular id.
    constexpr SSlot kSlots[kTextures] = {
        {kDspIdDiffuse, 0}, {kDspIdSpecular, 0}, {kDspIdNormals, 0}, {kCst1, kUseOverlayA}, {kCst2, kUseOverlayB}};
    for (uint32_t i = 0; i < kTextures; ++i) {
        if (kSlots[i].flag == 0 || (flagWord & kSlots[i].flag) != 0) {
            textures[i] = DspCreateMaterialTexture(*this, kSlots[i].id);
        }
    }
}

CMtlSkinLayered::CMtlSkinLayered(CDspTexture* diffuse, CDspTexture* translucency, CDspTexture* normal)
    : CDspMaterial(kDspBlendOpaque), borrowed(true)
{
    textures[kDiffuse] = diffuse;
    textures[kTranslucency] = translucency;
    textures[kNormal] = normal;
    SetDefaultParameters();
}

CMtlSkinLayered::~CMtlSkinLayered()
{
    DeleteOwnedTextures(borrowed, textures);
}

void CMtlSkinLayered::SetTexture(uint32_t index, CDspTexture* texture)
{
    SetBorrowedTexture(borrowed, textures, index, texture);
}

// The colour rows are in the shader's reading order, the reverse of the order in which
// DescribeType lists them. The numbers appear in both places and should be changed together.
void CMtlSkinLayered::SetDefaultParameters()
{
    const float hemoglobin[4] = {0.58f, 0.2f, 0.24f, 1.0f};
    const float melanin[4] = {1.0f, 0.71f, 0.32f, 1.0f};
    const float neutral[4] = {0.87f, 0.91f, 0.96f, 1.0f};
    for (uint32_t c = 0; c < 4; ++c) {
        colours[0][c] = hemoglobin[c];
        colours[1][c] = melanin[c];
        colours[2][c] = neutral[c];
    }
    skin[0] = 3.0f;
    skin[1] = 15.0f;
    skin[2] = 0.1f;
    skin[3] = 0.2f;
    further[0] = 0.0f;
    further[1] = 1.0f;
}

CDspTexture* CMtlSkinLayered::GetTexture(uint32_t id) const
{
    return id == kDspIdDiffuse ? textures[kDiffuse] : nullptr;
}

void CMtlSkinLayered::DescribeType(CDspMaterialDescription& d)
{
    d.name = "MP+ SkinLayered";
    d.vertexFormat = kVertexFormat;
    d.word0 = 1;
    d.word1 = 1;
    d.AddTexture("Diffuse(RGB)Mask(A)", kDspIdDiffuse);
    d.AddTexture("Translucency(R)Spec(G)", kDspIdSpecular);
    d.AddTexture("Normal(RG)", kDspIdNormals);
    d.AddTexture("OverlayA(RGBA)", kCst1);
    d.AddTexture("OverlayB(RGBA)", kCst2);
    d.AddColorWithDefault("Translucency Neutral", DspCustomId(5), {0.87f, 0.91f, 0.96f});
    d.AddColorWithDefault("Translucency Melanin", DspCustomId(6), {1.0f, 0.71f, 0.32f});
    d.AddColorWithDefault("Translucency Hemoglobin", DspCustomId(7), {0.58f, 0.2f, 0.24f});
    d.AddFlag("Use overlay A", kUseOverlayA, 0);
    d.AddFlag("Use overlay B", kUseOverlayB, 0);
    d.help =
        "[Normals](RG) are in tangent space.\n"
        "OverlayA + OverlayB use the UV Channel 'overlay' (map#2).\n"
        "Both overlays are blended over with the factor of its alpha channel.\n";
}

uint32_t CMtlSkinLayered::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlSkinLayeredHandler* handler = CMtlSkinLayeredHandler::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    // Two registers of constant halves take the place of the computed transforms, as this material
    // has no light-mapped variant.
    static constexpr float kHalves[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    CDspTexture* overlayA = textures[kOverlayA];
    CDspTexture* overlayB = textures[kOverlayB];
    SMtlDraw draw;
    draw.vertexEntry = CShdVS_Skin::kUvtransforms;
    draw.vertexConstants = kHalves;
    draw.vertexRegisters = 2;
    // The three colours lie next to each other in memory, so one pointer uploads all twelve floats
    // as three registers.
    draw.AddPixelConstants(CShdPS_Skin::kColours, &colours[0][0], 3);
    draw.AddPixelConstants(CShdPS_Skin::kScalars, skin, 1);
    // Overlay A decides between the wrappers and overlay B only adds the custom variant to the
    // tinted one. With overlay B alone the plain wrapper draws and B is not bound.
    if (overlayA) {
        using E = CShdPS_SkinTinted;
        draw.pixelShader = handler->pixelShaders[1];
        draw.pixelFlags = overlayB ? uint32_t(kDspPsCustom) : 0u;
        draw.AddSampler(E::kDiffuse, textures[kDiffuse], kMtlFilterTrilinear, kMtlAddressClamp);
        draw.AddSampler(E::kTranslucency, textures[kTranslucency], kMtlFilterTrilinear, kMtlAddressClamp);
        draw.AddSampler(E::kNormals, textures[kNormal], kMtlFilterTrilinear, kMtlAddressClamp);
        draw.AddSampler(E::kOverlaya, overlayA, kMtlFilterTrilinear, kMtlAddressClamp);
        if (overlayB) {
            draw.AddSampler(E::kOverlayb, overlayB, kMtlFilterTrilinear, kMtlAddressClamp);
        }
    } else {
        using E = CShdPS_Skin;
        draw.pixelShader = handler->pixelShaders[0];
        draw.AddSampler(E::kDiffuse, textures[kDiffuse], kMtlFilterTrilinear, kMtlAddressClamp);
        draw.AddSampler(E::kTranslucency, textures[kTranslucency], kMtlFilterTrilinear, kMtlAddressClamp);
        draw.AddSampler(E::kNormals, textures[kNormal], kMtlFilterTrilinear, kMtlAddressClamp);
    }
    draw.blendPreset = 0;
    // The test is on for every skin draw; unlike the hard-surface material, no opacity lookup is
    // made for the diffuse map.
    draw.alphaTest = 1;
    draw.alphaReference = 0.5f;
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}

// Reports no further pass whatever the arguments, because Begin describes the whole draw at once.
bool CMtlSkinLayered::NextPass(CDspView&, const CDspContext&, uint32_t)
{
    CMtlSkinLayeredHandler::Get();
    return false;
}
