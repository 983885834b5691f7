/*
 * Keeps the three shared pixel shader classes in use for as long as a template lives, and turns a
 * blend mode and pixel flags into render parameters: shader handle, sampler registers, texture
 * stages and the element parameter register. Since all three classes are acquired at construction,
 * a change of blend mode needs only a lookup. Rebuild acquires the vertex shader, reloads textures
 * if asked, and only then calls ApplySettings, so the kind can put the new handles into its
 * stages.
 */
#include "fendrix/core/FdxRenderElementTemplate.h"

#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"

CFdxRenderElementTemplate::CFdxRenderElementTemplate(uint32_t kindTag, CFdxEffectTemplate* owner,
                                                     const std::string& name)
    : CFdxEffectElementTemplate(kindTag, owner, name)
{
    AcquirePixelShaders();
}

CFdxRenderElementTemplate::CFdxRenderElementTemplate(uint32_t kindTag, const CFdxRenderElementTemplate& source,
                                                     CFdxEffectTemplate* owner)
    : CFdxEffectElementTemplate(kindTag, source, owner)
{
    // A copy takes uses of its own, because its destructor releases them separately from the
    // source's.
    AcquirePixelShaders();
}

CFdxRenderElementTemplate::~CFdxRenderElementTemplate()
{
    ReleasePixelShaders();
}

int32_t CFdxRenderElementTemplate::NotifyTemplateResponder(FdxEffectTemplateResponder& responder)
{
    return responder.OnRenderElementTemplate(this);
}

// The three classes are counted together, so the standard one's count is
// the number of live render templates.
uint32_t CFdxRenderElementTemplate::GetLiveCount(CFdxManager& manager)
{
    return CFdxSharedShader<CShdPS_PtlStandard>::UseCount(manager);
}

void CFdxRenderElementTemplate::AcquirePixelShaders()
{
    // The manager is remembered so that the release goes to the one that was acquired from. When
    // it is null, the release and the shader lookup both return early.
    pixelShaderManager = GetManager();
    if (!pixelShaderManager)
        return;
    CFdxSharedShader<CShdPS_PtlStandard>::Acquire(*pixelShaderManager);
    CFdxSharedShader<CShdPS_PtlMultiply>::Acquire(*pixelShaderManager);
    CFdxSharedShader<CShdPS_PtlAdd>::Acquire(*pixelShaderManager);
}

void CFdxRenderElementTemplate::ReleasePixelShaders()
{
    if (!pixelShaderManager)
        return;
    CFdxSharedShader<CShdPS_PtlStandard>::Release(*pixelShaderManager);
    CFdxSharedShader<CShdPS_PtlMultiply>::Release(*pixelShaderManager);
    CFdxSharedShader<CShdPS_PtlAdd>::Release(*pixelShaderManager);
    // Clearing the pointer makes a second release do nothing, which keeps the use counts balanced.
    pixelShaderManager = nullptr;
}

CFdxGeneratedPixelShader* CFdxRenderElementTemplate::PixelShaderFor(uint32_t blendMode, bool& standard) const
{
    standard = false;
    if (!pixelShaderManager)
        return nullptr;
    if (blendMode >= 2 && blendMode <= 4)
        return CFdxSharedShader<CShdPS_PtlAdd>::Find(*pixelShaderManager);
    if (blendMode == 5)
        return CFdxSharedShader<CShdPS_PtlMultiply>::Find(*pixelShaderManager);
    // Modes 0 and 1 and those above 5 end here.
    standard = true;
    return CFdxSharedShader<CShdPS_PtlStandard>::Find(*pixelShaderManager);
}

void CFdxRenderElementTemplate::SelectPixelShader(uint32_t pixelFlags, bool wrap)
{
    bool standard = false;
    CFdxGeneratedPixelShader* shader = PixelShaderFor(renderParameters.blendMode, standard);
    const SFdxShaderRegisterMap* map = nullptr;
    renderParameters.pixelShader = -1;
    if (shader) {
        // The handle is asked for first, because the map read next is that of the current variant.
        renderParameters.pixelShader = shader->GetShaderHandle(pixelFlags);
        map = shader->GetCurrentRegisterMap();
    }
    // Without a variant for the flags every input reads as unused.
    const auto entry = [map](uint32_t e) { return map ? (*map)[e] : kFdxRegisterUnused; };

    SFdxTextureStage* stages = renderParameters.textureStageArray;
    uint32_t n = 0;
    // Stages are packed without gaps: the normal map sampler is stage 1 without animation and
    // stage 2 with it. The overload that sets textures walks the same flags in the same order, so
    // both must change together.
    stages[n++].samplerRegister = entry(FdxPsEntryMainSampler);
    if (pixelFlags & FdxPsAnimated)
        stages[n++].samplerRegister = entry(FdxPsEntryFrameSampler);
    if (pixelFlags & FdxPsNormalMapping)
        stages[n++].samplerRegister = entry(FdxPsEntryNormalSampler);

    elementParameterRegister = entry(FdxPsEntryParams);
    // The standard shader reads both element parameters A and B; the other two take only A.
    elementParameterCount = standard ? 2 : 1;

    renderParameters.textureStageCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        stages[i].filter = 1;
        stages[i].clamp = wrap ? 0 : 1;
    }
}

void CFdxRenderElementTemplate::SelectPixelShader(uint32_t pixelFlags, bool wrap, int32_t texture, int32_t normalMap)
{
    // This call sets registers, filter and clamping but no textures, which are filled in below.
    // With animation and normal mapping, the three stages get the texture, the texture again, then
    // the normal map.
    SelectPixelShader(pixelFlags, wrap);
    SFdxTextureStage* stages = renderParameters.textureStageArray;
    uint32_t stage = 0;
    stages[stage++].texture = texture;
    if (pixelFlags & FdxPsAnimated)
        stages[stage++].texture = texture;
    if (pixelFlags & FdxPsNormalMapping)
        stages[stage++].texture = normalMap;
}

void CFdxRenderElementTemplate::SetBlendMode(uint32_t blendMode)
{
    renderParameters.blendMode = blendMode;
    // Mode 0 is the opaque one, with an alpha reference of 0.5; in the other modes the reference
    // is 0.
    renderParameters.alphaReference = blendMode == 0 ? 0.5f : 0.0f;
    renderParameters.opaque = blendMode == 0 ? 1 : 0;
}

void CFdxRenderElementTemplate::DropUnboundLightInputs(uint32_t lightRegister, uint32_t lightPointsRegister)
{
    if (!HasFlag(FdxElementExternalParameters))
        return;
    // The points depend on the light block, so losing its register clears both flags, while losing
    // only the points register keeps the block. WriteLightInputs goes by these flags and then
    // skips inputs that the shader has no register for.
    if (lightRegister == kFdxRegisterUnused)
        SetFlag(FdxElementExternalParameters | FdxElementExternalPoints, false);
    else if (lightPointsRegister == kFdxRegisterUnused)
        SetFlag(FdxElementExternalPoints, false);
}

void CFdxRenderElementTemplate::Rebuild(bool reloadTextures)
{
    AcquireVertexShader();
    if (reloadTextures) {
        // Releasing has to come first, as loading may overwrite the old handles, which would then
        // never be given back.
        ReleaseTextures();
        LoadTextures();
    }
    ApplySettings();
}
