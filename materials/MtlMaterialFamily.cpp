#include "materials/MtlMaterialFamily.h"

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

CMtlFamilyHandler::CMtlFamilyHandler(const char* name, CDspGeneratedVertexShader* vs,
                                     std::initializer_list<CDspGeneratedPixelShader*> ps)
    : CDspMaterialHandler(name), vertexShader(vs)
{
    for (CDspGeneratedPixelShader* shader : ps) {
        if (pixelShaderCount < kMaxPixelShaders) {
            pixelShaders[pixelShaderCount++] = shader;
        } else {
            delete shader;
        }
    }
}

CMtlFamilyHandler::~CMtlFamilyHandler()
{
    delete vertexShader;
    for (CDspGeneratedPixelShader* shader : pixelShaders) {
        delete shader;
    }
}

bool CMtlFamilyHandler::Complete() const
{
    if (!vertexShader || pixelShaderCount == 0) {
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
    CDspGeneratedVertexShader& vs = *handler->vertexShader;
    CDspGeneratedPixelShader& ps = *draw.pixelShader;
    const uint32_t skinning = vs.Select(context, draw.vertexFlags);
    if (draw.vertexRegisters) {
        DspSetVertexConstants(vs.GetEntry(draw.vertexEntry), draw.vertexConstants, draw.vertexRegisters);
    }
    ps.Select(draw.pixelFlags, draw.lit ? &context : nullptr);
    if (draw.pixelConstant) {
        const float* c = draw.pixelConstant;
        DspSetPixelConstant(ps.GetEntry(draw.pixelEntry), c[0], c[1], c[2], c[3]);
    }
    for (uint32_t i = 0; i < draw.samplerCount; ++i) {
        const SMtlSampler& s = draw.samplers[i];
        const int32_t sampler = ps.GetEntry(s.entry);
        if (sampler < 0) {
            continue;  // this variant does not read it
        }
        DspBindOrClearMaterialTexture(sampler, s.texture);
        DspSetMaterialSampler(sampler, s.filter, s.address);
    }
    states->SetBlendMode(draw.blendPreset, draw.alphaTest, draw.alphaReference);
    if (draw.cullPreset >= 0) {
        states->SetCullMode(uint32_t(draw.cullPreset));
    }
    ps.Reset();
    return draw.vertexFormat | skinning;
}
