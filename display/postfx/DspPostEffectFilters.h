// The full-screen filters: glow (bright parts extracted, blurred in two
// targets of the record's size and added back), blur (optionally
// directional and masked), colour adjustment (desaturation, contrast and
// brightness, optionally modulated by three scrolling textures) and the
// gamma ramp (a per-channel lookup in a gradient).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/DspMaterialHandler.h"
#include "display/postfx/DspPostEffect.h"

class CDspPfxReader;
class CDspRendertargetTexture;
class CDspStdTexture;
class CShdPS_Glow;
class CShdPS_GlowBlur;
class CShdPS_AddToScreen;
class CShdVS_Glow;
class CShdPS_Blur;
class CShdPS_BlurCopy;
class CShdVS_Blur;
class CShdPS_ColorMatrix;
class CShdVS_ColorMatrix;
class CShdPS_GammaRamp;
class CShdVS_GammaRamp;

// A tap: x offset, y offset, 0, weight.
using SDspTap = float[4];

class CDspPostEffectGlowHandler : public CDspMaterialHandler {
public:
    CDspPostEffectGlowHandler();
    ~CDspPostEffectGlowHandler() override;
    DSP_HANDLER_RELEASE(CDspPostEffectGlowHandler)
    bool Complete() const { return glow && glowBlur && addToScreen && vertexShader; }
    CShdPS_Glow* glow;
    CShdPS_GlowBlur* glowBlur;
    CShdPS_AddToScreen* addToScreen;
    CShdVS_Glow* vertexShader;
};

class CDspPostEffectBlurHandler : public CDspMaterialHandler {
public:
    CDspPostEffectBlurHandler();
    ~CDspPostEffectBlurHandler() override;
    DSP_HANDLER_RELEASE(CDspPostEffectBlurHandler)
    bool Complete() const { return blur && blurCopy && vertexShader; }
    CShdPS_Blur* blur;
    CShdPS_BlurCopy* blurCopy;
    CShdVS_Blur* vertexShader;
};

class CDspPostEffectColorMatrixHandler : public CDspMaterialHandler {
public:
    CDspPostEffectColorMatrixHandler();
    ~CDspPostEffectColorMatrixHandler() override;
    DSP_HANDLER_RELEASE(CDspPostEffectColorMatrixHandler)
    bool Complete() const { return pixelShader && vertexShader; }
    CShdPS_ColorMatrix* pixelShader;
    CShdVS_ColorMatrix* vertexShader;
};

class CDspPostEffectGammaRampHandler : public CDspMaterialHandler {
public:
    CDspPostEffectGammaRampHandler();
    ~CDspPostEffectGammaRampHandler() override;
    DSP_HANDLER_RELEASE(CDspPostEffectGammaRampHandler)
    bool Complete() const { return pixelShader && vertexShader; }
    CShdPS_GammaRamp* pixelShader;
    CShdVS_GammaRamp* vertexShader;
};

class CDspPostEffectGlow : public CDspPostEffect {
public:
    static constexpr uint32_t kVersion = 3;

    CDspPostEffectGlow();
    ~CDspPostEffectGlow() override;
    // The record's values, before anything is made from them.
    bool ReadRecord(CDspPfxReader& reader);
    // Taps and targets; false (logged) for targets no texture can have.
    bool Setup();

    void Prepare(CDspTexture* source, float texelWidth, float texelHeight) override;
    void Render(CDspTexture* source, float texelWidth, float texelHeight) override;
    uint32_t GetTypeId() const override { return kDspPostFxGlow; }
    void Write(CBaseStreamOut& output) const override;

    // Extract scale and bias per channel: a threshold of 1 or more never
    // glows (0 and 0, the limit as the threshold nears 1).
    void ThresholdConstants(float (&scale)[4], float (&bias)[4]) const;
    // The target the composite reads: B (1) when no blur pass ran.
    uint32_t LastTarget() const { return (pingPong + 1) % 2; }
    CDspRendertargetTexture* Target(uint32_t index) const { return index == 0 ? targetA.get() : targetB.get(); }

    SDspTap extractTaps[9] = {};
    SDspTap blurTaps[9] = {};
    uint32_t blendPreset = 1;
    float colour[4] = {1, 1, 1, 1};
    uint32_t passCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool spare = false;
    float thresholds[3] = {0, 0, 0};
    uint32_t pingPong = 0;
    std::unique_ptr<CDspRendertargetTexture> targetA;
    std::unique_ptr<CDspRendertargetTexture> targetB;
};

class CDspPostEffectBlur : public CDspPostEffect {
public:
    static constexpr uint32_t kVersion = 4;

    CDspPostEffectBlur();
    ~CDspPostEffectBlur() override;
    bool ReadRecord(CDspPfxReader& reader);
    bool Setup();

    void Prepare(CDspTexture* source, float texelWidth, float texelHeight) override;
    void Render(CDspTexture* source, float texelWidth, float texelHeight) override;
    uint32_t GetTypeId() const override { return kDspPostFxBlur; }
    void Write(CBaseStreamOut& output) const override;

    uint32_t LastTarget() const { return (pingPong + 1) % 2; }
    CDspRendertargetTexture* Target(uint32_t index) const { return index == 0 ? targetA.get() : targetB.get(); }
    void BuildTaps();

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t extraPasses = 0;
    float tapScale[2] = {1, 1};
    float step[2] = {0, 0};
    float offset[2] = {0, 0};
    float angle = 0.0f;
    bool directional = false;
    uint32_t pingPong = 0;
    std::unique_ptr<CDspRendertargetTexture> targetA;
    std::unique_ptr<CDspRendertargetTexture> targetB;
    std::unique_ptr<CDspStdTexture> mask;
    std::string maskName;
    bool masked = false;
    SDspTap taps[9] = {};
};

struct SDspColorLayer {
    std::unique_ptr<CDspStdTexture> texture;
    std::string name = "black.dds";
    // scale u, scale v, scroll speed, scroll angle (radians)
    float params[4] = {4, 4, 1, 0};
    bool tile = true;
};

class CDspPostEffectColorMatrix : public CDspPostEffect {
public:
    static constexpr uint32_t kVersion = 2;

    CDspPostEffectColorMatrix();
    ~CDspPostEffectColorMatrix() override;
    bool ReadRecord(CDspPfxReader& reader);
    bool Setup();

    void Render(CDspTexture* source, float texelWidth, float texelHeight) override;
    uint32_t GetTypeId() const override { return kDspPostFxColorMatrix; }
    void Write(CBaseStreamOut& output) const override;

    // A layer's (scale u, scale v, offset u, offset v) at the local time.
    void LayerConstant(uint32_t layer, float (&value)[4]) const;

    float desaturation[4] = {};
    float contrast[4] = {};
    float brightness[4] = {};
    SDspColorLayer layers[3];
    bool layered = false;
};

class CDspPostEffectGammaRamp : public CDspPostEffect {
public:
    static constexpr uint32_t kVersion = 1;

    CDspPostEffectGammaRamp();
    ~CDspPostEffectGammaRamp() override;
    bool ReadRecord(CDspPfxReader& reader);
    bool Setup();

    void Render(CDspTexture* source, float texelWidth, float texelHeight) override;
    uint32_t GetTypeId() const override { return kDspPostFxGammaRamp; }
    void Write(CBaseStreamOut& output) const override;

    // red, green, blue, overall
    float strength[4] = {};
    std::unique_ptr<CDspStdTexture> gradient;
    std::string gradientName = "gamma_gradient.dds";
};
