// The render-state and vertex-state caches: each state reaches the device
// only when it differs from the remembered one. Reset forgets, never sends.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

class CDspTexture;

// The inline checks compare arguments with the members below, which stand for what the device
// holds. A call made straight on the device leaves them unchanged, so a later set can be skipped
// although the device holds another value; Reset is what makes the next sets go out again.
class CDspRenderStateCacheDX9 {
public:
    static constexpr uint32_t kSamplers = 16;

    // The device may be null here because Reset sends nothing, but it must be set before a call
    // that sends.
    explicit CDspRenderStateCacheDX9(IDirect3DDevice9* device = nullptr) : device(device) { Reset(); }

    // The checks are inline: most sets in a frame find the state there.
    void SetBlendMode(uint32_t preset, uint32_t testMode, float reference)
    {
        // The three values travel together: with preset 2, mode 1 and reference 0.5 remembered,
        // changing the reference alone to 0.25 sends all three again.
        if (preset != blendPreset || testMode != alphaTestMode || reference != alphaReference) {
            SendBlendMode(preset, testMode, reference);
        }
    }
    void SetDepthMode(uint32_t preset)
    {
        if (preset != depthPreset) {
            SendDepthMode(preset);
        }
    }
    void SetCullMode(uint32_t mode)
    {
        if (mode != cullMode) {
            SendCullMode(mode);
        }
    }
    void SetFillMode(uint32_t mode);
    void SetColorWriteMask(uint32_t mask);
    void SetBlendFactor(float level);
    void SetStencilOps(uint32_t pass, uint32_t fail, uint32_t depthFail);
    void SetStencilFunc(uint32_t reference, uint32_t compare);
    // Stores the texture; binding goes through the texture manager.
    void SetTexture(uint32_t sampler, CDspTexture* texture)
    {
        // An index of 16 or more is dropped without a report, since it would write past the array.
        if (sampler < kSamplers) {
            textures[sampler] = texture;
        }
    }
    void SetSamplerAddress(uint32_t sampler, uint32_t mode)
    {
        // One mode serves both entries, so the send is skipped only if both match. A sampler
        // remembered as {1, 3} is sent again for mode 1 and for mode 3.
        if (sampler < kSamplers && (address[sampler][0] != mode || address[sampler][1] != mode)) {
            SendSamplerAddress(sampler, mode);
        }
    }
    void SetSamplerClampUWrapV(uint32_t sampler);
    void SetSamplerFilter(uint32_t sampler, uint32_t mode)
    {
        if (sampler < kSamplers && filter[sampler] != mode) {
            SendSamplerFilter(sampler, mode);
        }
    }
    // True when the id is already current (nothing sent).
    bool SetPixelShader(int32_t id)
    {
        if (id == pixelShader) {
            return true;
        }
        SendPixelShader(id);
        return false;
    }
    void SetPixelShaderConstants(uint32_t start, const float* data, uint32_t count)
    {
        // Constants are not remembered, so each call reaches the device. A register is four
        // floats: a count of 3 reads 12 floats from data.
        device->SetPixelShaderConstantF(start, data, count);
    }
    void SetGammaRamp(float contrast, float brightness);
    void Reset();

private:
    void SendBlendMode(uint32_t preset, uint32_t testMode, float reference);
    void SendDepthMode(uint32_t preset);
    void SendCullMode(uint32_t mode);
    void SendSamplerAddress(uint32_t sampler, uint32_t mode);
    void SendSamplerFilter(uint32_t sampler, uint32_t mode);
    void SendPixelShader(int32_t id);

public:

    IDirect3DDevice9* device;
    uint32_t colourWriteMask;
    uint32_t blendPreset;
    uint32_t alphaTestMode;
    float alphaReference;
    float blendFactor;
    float depthBias;
    float slopeScaleDepthBias;
    uint32_t depthPreset;
    uint32_t cullMode;
    uint32_t fillMode;
    int32_t pixelShader;
    uint32_t maxAnisotropy = 1;
    CDspTexture* textures[kSamplers];
    uint32_t filter[kSamplers];
    uint32_t address[kSamplers][2];
    D3DGAMMARAMP gammaRamp{};
};

class CDspVertexStateCacheDX9 {
public:
    static constexpr uint32_t kSamplers = 4;

    explicit CDspVertexStateCacheDX9(IDirect3DDevice9* device = nullptr) : device(device) { Reset(); }

    // False when the id is already current; true after binding it.
    bool SetVertexShader(int32_t id)
    {
        // The result is the reverse of SetPixelShader's: false here means that nothing was sent,
        // so callers cannot test the two alike.
        if (id == vertexShader) {
            return false;
        }
        SendVertexShader(id);
        return true;
    }
    void SetVertexShaderConstants(uint32_t start, const float* data, uint32_t count)
    {
        device->SetVertexShaderConstantF(start, data, count);
    }
    void Reset();

private:
    void SendVertexShader(int32_t id);

public:
    IDirect3DDevice9* device;
    int32_t vertexShader;
    CDspTexture* textures[kSamplers];
    uint32_t filter[kSamplers];
    uint32_t address[kSamplers][2];
};
