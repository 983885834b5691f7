/*
 * Turns the count, look, ramp and lighting records shared by the particle kinds into template
 * flags, a frame constant, vertex feature bits and a pixel shader choice. ApplySettings gives the
 * order: the kind's UpdateFlags, then UpdateFrameConstant, then the kind's Prepare, so flags are
 * settled before render state is built. Texture handles are -1 while nothing is loaded.
 */
#include "fendrix/core/FdxParticleTemplate.h"

#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxGeneratedShader.h"

CFdxParticleTemplate::CFdxParticleTemplate(uint32_t kindTag, CFdxEffectTemplate* owner, const std::string& name)
    : CFdxRenderElementTemplate(kindTag, owner, name)
{
}

CFdxParticleTemplate::CFdxParticleTemplate(uint32_t kindTag, const CFdxParticleTemplate& source,
                                           CFdxEffectTemplate* owner)
    : CFdxRenderElementTemplate(kindTag, source, owner),
      count(source.count),
      look(source.look),
      ramp(source.ramp),
      layer(source.layer)
{
}

CFdxParticleTemplate::~CFdxParticleTemplate()
{
    // In a destructor this call resolves to this class's own version, since the derived part is
    // already gone.
    ReleaseTextures();
}

void CFdxParticleTemplate::LoadTextures()
{
    CFdxManager* manager = GetManager();
    if (!manager)
        return;
    texture = manager->LoadTexture(look.textureName, 1);
    normalMap = NormalMapped() ? manager->LoadTexture(layer.normalMapName.c_str(), 1) : -1;
}

void CFdxParticleTemplate::ReleaseTextures()
{
    CFdxManager* manager = GetManager();
    for (int32_t* handle : {&texture, &normalMap}) {
        // Without a manager the handle is only forgotten; the reset to -1 keeps a second call from
        // releasing it again.
        if (*handle != -1 && manager)
            manager->ReleaseTexture(*handle);
        *handle = -1;
    }
}

void CFdxParticleTemplate::ApplySettings()
{
    UpdateFlags();
    UpdateFrameConstant();
    Prepare();
}

float CFdxParticleTemplate::BakeLook(float fileScale)
{
    const CFdxManager* manager = GetManager();
    const float s = (manager ? manager->GetScale() : 1.0f) * fileScale;
    // The records are scaled in place, so a second call would apply the factor twice.
    look.Scale(s);
    ramp.Scale(s);
    return s;
}

void CFdxParticleTemplate::UpdateParticleFlags()
{
    SetDuration(count.lifetime);
    SetFlag(FdxElementSorted, true);
    SetFlag(FdxElementExternalParameters | FdxElementExternalPoints, layer.lit == 1);
}

void CFdxParticleTemplate::UpdateFrameConstant()
{
    const float n = float(look.frameCount);
    // With 16 frames, an animated look gets 14.9999 and a still one 15.9999; an animated look of
    // one frame gets 0.9999, not a negative index.
    const float x = (look.animated != 0 && n > 1.0f) ? n - 1.0001f : n - 0.0001f;
    frameConstant.Set(x, 0.0f, 0.0f, 0.0f);
}

uint32_t CFdxParticleTemplate::LookFeatureFlags(uint32_t managerFlags) const
{
    static const uint32_t kShapes[] = {FdxVsBillboard, FdxVsSplint, FdxVsSpark, FdxVsPlate};
    uint32_t flags = look.shape < 4 ? kShapes[look.shape] : 0;
    if (managerFlags & FdxFlagCompactVertices)
        flags |= FdxVsOptimizedVertex;
    if (look.animated)
        flags |= FdxVsAnimated;
    // This tests the template flag, not the record, so once DropUnboundLightInputs has cleared it,
    // lighting and normal mapping both stay out of the vertex flags.
    if (HasFlag(FdxElementExternalParameters)) {
        flags |= FdxVsLighting;
        if (layer.normalMapped)
            flags |= FdxVsNormalMapping;
    }
    return flags;
}

void CFdxParticleTemplate::SelectParticlePixelShader(uint32_t extraPixelFlags)
{
    // The blend mode has to be set first, because SelectPixelShader picks the shader class from
    // it.
    SetBlendMode(look.blendMode);
    pixelFlags = extraPixelFlags;
    if (look.animated)
        pixelFlags |= FdxPsAnimated;
    if (NormalMapped())
        pixelFlags |= FdxPsNormalMapping;
    SelectPixelShader(pixelFlags, false, texture, normalMap);
}
