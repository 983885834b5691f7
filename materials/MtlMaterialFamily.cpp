/*
 * Carries out the draw setup that the family's materials have in common. A material fills an
 * SMtlDraw, with helpers here supplying colours, scalars, wraps and light-map transforms, and
 * MtlBegin plays it into the shader wrappers and the render-state cache. The handler owns those
 * wrappers, and an incomplete one stops MtlBegin before any state changes. MtlEndExtraPasses and
 * MtlSetOpaque later put back the presets that following draws expect.
 */
#include "materials/MtlMaterialFamily.h"

#include "display/DspContext.h"
#include "display/ScnRenderEnvironment.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "shaders/DspGeneratedShader.h"

SDspRgb MtlColor(const CDspMaterial& material, uint32_t id)
{
    SDspRgb color{1.0f, 0.0f, 1.0f};
    material.FindColor(id, color);
    return color;
}

float MtlScalar(const CDspMaterial& material, uint32_t id, float defaultValue)
{
    float value = defaultValue;
    material.FindScalar(id, value);
    return value;
}

CDspTexture* MtlPassReflection(const CDspContext& context)
{
    // The pass is signed, so negative values are refused before the conversion to an unsigned slot
    // index.
    if (context.environment && context.renderPass >= 0 &&
        uint32_t(context.renderPass) < CScnRenderEnvironment::kSlots) {
        return context.environment->Slot(uint32_t(context.renderPass)).texture;
    }
    return nullptr;
}

void MtlSetOpaque()
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetBlendMode(0, 0, 0.5f);
    }
}

void MtlEndExtraPasses(bool extraPasses, uint32_t depthPreset, bool opaque)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!extraPasses || !states) {
        return;
    }
    if (opaque) {
        MtlSetOpaque();
    }
    states->SetDepthMode(depthPreset);
}

// Only this bit changes: with the flag off, 0x18 becomes 0x08 and the no-fog bit survives.
void MtlSetLightMapped(uint32_t& stateWord, bool lightMapped)
{
    if (lightMapped) {
        stateWord |= kMtlStateLightMapped;
    } else {
        stateWord &= ~kMtlStateLightMapped;
    }
}

void MtlColorRegister(const CDspMaterial& material, uint32_t id, float w, float (&values)[4])
{
    const SDspRgb c = MtlColor(material, id);
    values[0] = c.r;
    values[1] = c.g;
    values[2] = c.b;
    values[3] = w;
}

// The size is tested before each read, so a short list is fine: {4} gives wraps 4 and 1, and {0,
// 6} gives 1 and 6.
void MtlNormalWraps(const CDspMaterial& material, uint32_t& wrapU, uint32_t& wrapV)
{
    const std::vector<uint32_t>& values = material.enumValues;
    wrapU = values.size() > 0 && values[0] != 0 ? values[0] : 1u;
    wrapV = values.size() > 1 && values[1] != 0 ? values[1] : 1u;
}

void MtlDescribeNormalWraps(CDspMaterialDescription& d)
{
    // U must stay before V, because MtlNormalWraps reads the values by position, 0 for U and 1 for
    // V.
    for (const char* name : {"Normal U Wrap", "Normal V Wrap"}) {
        d.AddEnum(name);
        d.AddEnumValue("x 2", 2);
        d.AddEnumValue("x 4", 4);
        d.AddEnumValue("x 6", 6);
        d.AddEnumValue("x 8", 8);
        d.AddEnumValue("x 12", 12);
        d.AddEnumValue("x 20", 20);
        d.AddEnumValue("Clamp", 1);
    }
}

bool MtlLightMapTransforms(const CDspContext& context, float (&transforms)[16])
{
    for (uint32_t i = 0; i < 8; ++i) {
        transforms[i] = 0.5f;
    }
    const SDspLightMapBinding* binding = context.lightMap;
    const bool lightMapped = binding && binding->textureIds[0] != -1;
    for (uint32_t i = 0; i < 4; ++i) {
        // Without a light map, i / 2 is 0, 0, 1, 1, so each of the two transforms becomes (1, 1,
        // 0, 0).
        transforms[8 + i] = lightMapped ? binding->uvTransforms[0][i] : 1.0f - float(i / 2);
        transforms[12 + i] = lightMapped ? binding->uvTransforms[1][i] : 1.0f - float(i / 2);
    }
    return lightMapped;
}

CMtlFamilyHandler::CMtlFamilyHandler(const char* name, CDspGeneratedVertexShader* vs,
                                     std::initializer_list<CDspGeneratedPixelShader*> ps)
    : CDspMaterialHandler(name), vertexShader(vs)
{
    for (CDspGeneratedPixelShader* shader : ps) {
        // The handler owns whatever it is passed, so a wrapper beyond the sixth is deleted rather
        // than leaked. A null one is still stored and counted, which lets Complete notice a failed
        // allocation.
        if (pixelShaderCount < kMaxPixelShaders) {
            pixelShaders[pixelShaderCount++] = shader;
        } else {
            delete shader;
        }
    }
}

CMtlFamilyHandler::CMtlFamilyHandler(const char* name, CDspGeneratedVertexShader* vs,
                                     CDspGeneratedVertexShader* second,
                                     std::initializer_list<CDspGeneratedPixelShader*> ps)
    : CMtlFamilyHandler(name, vs, ps)
{
    secondVertexShader = second;
    // Tells a second vertex shader that could not be allocated from one that was never asked for;
    // the pointer is null in both cases.
    needsSecond = true;
}

CMtlFamilyHandler::~CMtlFamilyHandler()
{
    delete vertexShader;
    delete secondVertexShader;
    // Walks all six places, not just the counted ones; unused places are null, and deleting null
    // does nothing.
    for (CDspGeneratedPixelShader* shader : pixelShaders) {
        delete shader;
    }
}

bool CMtlFamilyHandler::Complete() const
{
    if (!vertexShader || pixelShaderCount == 0 || (needsSecond && !secondVertexShader)) {
        return false;
    }
    for (uint32_t i = 0; i < pixelShaderCount; ++i) {
        if (!pixelShaders[i]) {
            return false;
        }
    }
    return true;
}

uint32_t MtlBegin(CMtlFamilyHandler* handler, const CDspContext& context, const SMtlDraw& draw)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!handler || !handler->Complete() || !draw.pixelShader || !states) {
        return 0;
    }
    CDspGeneratedVertexShader& vs = draw.vertexShader ? *draw.vertexShader : *handler->vertexShader;
    CDspGeneratedPixelShader& ps = *draw.pixelShader;
    // Selection comes before the GetEntry calls, because the table entries depend on the variant
    // selected.
    const uint32_t skinning = vs.Select(context, draw.vertexFlags);
    if (draw.vertexRegisters) {
        DspSetVertexConstants(vs.GetEntry(draw.vertexEntry), draw.vertexConstants, draw.vertexRegisters);
    }
    for (uint32_t i = 0; i < draw.vertexExtraCount; ++i) {
        const SMtlConstants& c = draw.vertexExtra[i];
        DspSetVertexConstants(vs.GetEntry(c.entry), c.values, c.registers);
    }
    // An unlit draw passes no context, so the pixel variant is chosen from the flags alone.
    ps.Select(draw.pixelFlags, draw.lit ? &context : nullptr);
    if (draw.pixelConstant) {
        const float* c = draw.pixelConstant;
        DspSetPixelConstant(ps.GetEntry(draw.pixelEntry), c[0], c[1], c[2], c[3]);
    }
    for (uint32_t i = 0; i < draw.pixelExtraCount; ++i) {
        const SMtlConstants& c = draw.pixelExtra[i];
        const int32_t reg = ps.GetEntry(c.entry);
        // A negative entry means the selected variant has no such constant. The test must precede
        // the cast, which would turn -1 into a huge register number.
        if (reg >= 0) {
            states->SetPixelShaderConstants(uint32_t(reg), c.values, c.registers);
        }
    }
    for (uint32_t i = 0; i < draw.samplerCount; ++i) {
        const SMtlSampler& s = draw.samplers[i];
        const int32_t sampler = ps.GetEntry(s.entry);
        if (sampler < 0) {
            continue;  // this variant does not read it
        }
        // A null texture still reaches this call, so that the sampler is emptied instead of
        // keeping the previous draw's texture.
        DspBindOrClearMaterialTexture(sampler, s.texture);
        if (!s.keepStates) {
            DspSetMaterialSampler(sampler, s.filter, s.address);
        }
    }
    if (draw.setBlend) {
        states->SetBlendMode(draw.blendPreset, draw.alphaTest, draw.alphaReference);
    }
    if (draw.cullPreset >= 0) {
        states->SetCullMode(uint32_t(draw.cullPreset));
    }
    if (draw.depthPreset >= 0) {
        states->SetDepthMode(uint32_t(draw.depthPreset));
    }
    // Comes after the last pixel GetEntry lookup, since the table is reset here.
    ps.Reset();
    return draw.vertexFormat | skinning;
}
