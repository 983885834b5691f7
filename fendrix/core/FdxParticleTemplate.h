// The base of the particle kinds drawn from the shared particle buffers
// (emitter, emitter cluster, orbiter): their count, look, ramp and lighting
// records, the main texture and normal map, the frame constant, and the
// parts of the shader choice they share.
#pragma once

#include "fendrix/core/FdxParticleRecords.h"
#include "fendrix/core/FdxRenderElementTemplate.h"

#include <cstdint>
#include <string>

class CFdxParticleTemplate : public CFdxRenderElementTemplate {
public:
    const SFdxParticleCount& GetCount() const { return count; }
    const SFdxParticleLook& GetLook() const { return look; }
    const SFdxColorSizeRamp& GetRamp() const { return ramp; }
    const SFdxLightingLayer& GetLayer() const { return layer; }
    uint32_t GetFeatureFlags() const { return featureFlags; }
    uint32_t GetPixelFlags() const { return pixelFlags; }
    int32_t GetTexture() const { return texture; }
    int32_t GetNormalMap() const { return normalMap; }
    const CMatVector4& GetFrameConstant() const { return frameConstant; }

    // The look's texture, and the layer's normal map when it is lit and
    // normal-mapped; nothing without a manager.
    void LoadTextures() override;
    void ReleaseTextures() override;
    // The last frame index the shader may reach, kept just below the frame
    // count (one further below when animated, so the next frame exists).
    void UpdateFrameConstant();

    // Steps of Rebuild: the template flags from the records, then the
    // shader variant, render parameters and pixel shader.
    virtual void UpdateFlags() = 0;
    virtual void Prepare() = 0;

protected:
    CFdxParticleTemplate(uint32_t kindTag, CFdxEffectTemplate* owner, const std::string& name);
    // Copies the records; the textures are the copy's to load.
    CFdxParticleTemplate(uint32_t kindTag, const CFdxParticleTemplate& source, CFdxEffectTemplate* owner);
    ~CFdxParticleTemplate() override;

    // Scales the look and ramp by manager scale x fileScale; returns that
    // factor for the kind's own records.
    float BakeLook(float fileScale);
    // Flags, frame constant, then render state.
    void ApplySettings() override;
    // The flags every particle kind sets: duration, sorting, and the light
    // inputs when lit.
    void UpdateParticleFlags();

    bool NormalMapped() const { return layer.lit != 0 && layer.normalMapped != 0; }
    // The vertex feature flags every particle kind starts from: compact
    // vertices, animation, lighting and normal mapping, and the shape.
    uint32_t LookFeatureFlags(uint32_t managerFlags) const;
    // Sets the blend mode, then the pixel shader for animation and normal
    // mapping plus `extraPixelFlags`, with both textures on its stages.
    void SelectParticlePixelShader(uint32_t extraPixelFlags);

    SFdxParticleCount count;
    SFdxParticleLook look;
    SFdxColorSizeRamp ramp;
    SFdxLightingLayer layer;
    uint32_t featureFlags = 0;
    uint32_t pixelFlags = 0;
    int32_t texture = -1;
    int32_t normalMap = -1;
    CMatVector4 frameConstant{0.9999f, 0.0f, 0.0f, 0.0f};
};
