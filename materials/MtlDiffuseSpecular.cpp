/*
 * Draws a lit material with a diffuse and a specular texture, and optionally an overlay and a
 * reflection. The constructor reads textures, specular constant and flags from the record. Begin
 * uses them to choose one of four pixel shaders and fills an SMtlDraw, which MtlBegin turns into
 * device state. EndRender then restores the culling that a two-sided draw switched off.
 */
#include "materials/MtlDiffuseSpecular.h"

#include <new>

#include "ShdFamilies.h"
#include "display/DspContext.h"
#include "display/DspTexture.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

namespace {

// The four pixel families share one entry list.
using Entries = CShdPS_DiffuseSpecular;
// Begin uses the entry numbers of the plain family for whichever shader it picks. If the generated
// lists drift apart in these entries, the build stops here instead of textures landing in the
// wrong samplers.
static_assert(CShdPS_DiffuseSpecularReflectionOverlay::kReflection == Entries::kReflection &&
              CShdPS_DiffuseSpecularOverlay::kOverlay == Entries::kOverlay &&
              CShdPS_DiffuseSpecularReflection::kSpecmap == Entries::kSpecmap);

constexpr uint32_t kCullNone = 0;
constexpr uint32_t kCullCounterClockwise = 2;

// Signed 16-bit coordinates (-1 to 1) to 0 to 1: scale 0.5, offset 0.5.
constexpr float kShortTransforms[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};

}  // namespace

// The order of the four pixel shaders is fixed by the index Begin computes: overlay adds 1,
// reflection adds 2.
CMtlDiffuseSpecularHandler::CMtlDiffuseSpecularHandler()
    : CMtlFamilyHandler("Diffuse Specular", new (std::nothrow) CShdVS_DiffuseSpecular(),
                        {new (std::nothrow) CShdPS_DiffuseSpecular(), new (std::nothrow) CShdPS_DiffuseSpecularOverlay(),
                         new (std::nothrow) CShdPS_DiffuseSpecularReflection(),
                         new (std::nothrow) CShdPS_DiffuseSpecularReflectionOverlay()})
{
}

CMtlDiffuseSpecular::CMtlDiffuseSpecular(CBaseStreamIn& stream) : CMtlMaterialBase(kDspBlendOpaque, stream, 0)
{
    if (RecordDamaged()) {
        return;
    }
    diffuse = DspCreateMaterialTexture(*this, kDspIdDiffuse);
    specular = DspCreateMaterialTexture(*this, kDspIdSpecular);
    // Colour and strength share the specular id and are combined into a single shader constant; 0
    // is the strength passed as the fallback.
    MtlColorRegister(*this, kDspIdSpecular, MtlScalar(*this, kDspIdSpecular, 0.0f), specularConstant);
    flags = flagWord;
    // The overlay texture is created only when the flag asks for it. Begin then tests the pointer
    // and not the flag, so a texture that could not be made leads to the shader without overlay.
    if (flags & kUseOverlay) {
        overlay = DspCreateMaterialTexture(*this, DspCustomId(1));
    }
}

// All three textures belong to the material; deleting an overlay that was never made does nothing.
CMtlDiffuseSpecular::~CMtlDiffuseSpecular()
{
    delete diffuse;
    delete overlay;
    delete specular;
}

void CMtlDiffuseSpecular::EndRender(uint32_t, bool)
{
    // Undoes a two-sided Begin, whatever it drew.
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetCullMode(kCullCounterClockwise);
    }
}

void CMtlDiffuseSpecular::DescribeType(CDspMaterialDescription& d)
{
    d.name = "Diffuse Specular";
    d.vertexFormat = kVertexFormat;
    d.word0 = 9;
    DescribeBase(d);
    d.AddColor("Specular", kDspIdSpecular);
    d.AddTexture("Diffuse(RGB)Alpha(A)", kDspIdDiffuse);
    d.AddTexture("Overlay(RGB)Alpha(A)", DspCustomId(1));
    d.AddTexture("Spec(R)Env(G)", kDspIdSpecular);
    d.AddFlag("Use overlay", kUseOverlay, 0);
    d.AddFlag("Two-Sided", kTwoSided, 0);
    d.AddFlag("Reflection", kReflection, 0);
    d.AddScalar("Reflection Strength", kDspIdSpecular, 0.0f, 1.0f, 0.5f);
}

void CMtlDiffuseSpecular::Describe(CDspMaterialDescription& description) const
{
    DescribeType(description);
}

// Only gathers the settings of the pass; MtlBegin applies them and supplies the result. Without a
// complete handler it returns 0 and sets nothing.
uint32_t CMtlDiffuseSpecular::Begin(CDspView&, const CDspContext& context, const void*)
{
    CMtlDiffuseSpecularHandler* handler = TDspHandlerSlot<CMtlDiffuseSpecularHandler>::Get();
    if (!handler || !handler->Complete()) {
        return 0;
    }
    // The environment's reflection for this pass: a view of the frame.
    CDspTexture* reflection = MtlPassReflection(context);
    const bool reflective = (flags & kReflection) != 0;
    SMtlDraw draw;
    draw.vertexEntry = CShdVS_DiffuseSpecular::kUvtransforms;
    draw.vertexConstants = kShortTransforms;
    // Two registers of four floats each hold the eight values of kShortTransforms.
    draw.vertexRegisters = 2;
    // With both reflection and overlay the index is 2 + 1 = 3, the last shader of the handler's
    // list; with neither it is 0.
    draw.pixelShader = handler->pixelShaders[(reflective ? 2 : 0) + (overlay ? 1 : 0)];
    draw.pixelFlags = (flags & kTwoSided) ? uint32_t(kDspPsCustom) : 0u;
    draw.pixelEntry = Entries::kSpecular;
    draw.pixelConstant = specularConstant;
    draw.AddSampler(Entries::kDiffuse, diffuse, kMtlFilterAnisotropic, kMtlAddressClamp);
    if (overlay) {
        draw.AddSampler(Entries::kOverlay, overlay, kMtlFilterAnisotropic, kMtlAddressClamp);
    }
    draw.AddSampler(Entries::kSpecmap, specular, kMtlFilterTrilinear, kMtlAddressClamp);
    // The sampler is added under the same condition that picked a reflection shader, as the other
    // two have no use for it.
    if (reflective) {
        draw.AddSampler(Entries::kReflection, reflection, kMtlFilterTrilinear, kMtlAddressClamp);
    }
    draw.blendPreset = 0;
    draw.alphaTest = 0;
    draw.alphaReference = 0.5f;
    // Two-sided materials draw with culling off, which is the setting EndRender undoes.
    draw.cullPreset = (flags & kTwoSided) ? int32_t(kCullNone) : -1;
    draw.vertexFormat = kVertexFormat;
    return MtlBegin(handler, context, draw);
}
