/*
 * Sends render, sampler and shader states to the device and remembers what was last sent.
 * SendBlendMode, SetFillMode and SetSamplerClampUWrapV compare with the remembered value and skip
 * repeats; the other setters here send without comparing. Shader changes go through DspBindShader,
 * which finds the shader in the engine's pool. The remembered values hold only while nobody sets
 * the same states on the device directly; Reset forgets them.
 */
#include "display/dx9/DspStateCacheDX9.h"

#include <algorithm>
#include <cmath>

#include "display/DspEngine.h"
#include "display/dx9/DspFatalError.h"
#include "display/dx9/DspShaderPoolDX9.h"

// Touches only the remembered values, not the device. Blend preset 9, alpha test mode 2, depth
// preset 12, cull, fill and filter 3 and address 4 lie outside the modes handled below, so the
// next real mode differs from them and is sent.
void CDspRenderStateCacheDX9::Reset()
{
    colourWriteMask = 14;
    blendPreset = 9;
    alphaTestMode = 2;
    alphaReference = 0.0f;
    blendFactor = 1.0f;
    depthBias = 0.0f;
    slopeScaleDepthBias = 0.0f;
    depthPreset = 12;
    cullMode = 3;
    fillMode = 3;
    pixelShader = -1;
    for (uint32_t i = 0; i < kSamplers; ++i) {
        textures[i] = nullptr;
        filter[i] = 3;
        address[i][0] = address[i][1] = 4;
    }
}

// Blending and alpha test are tracked apart: a change of one does not resend the other.
void CDspRenderStateCacheDX9::SendBlendMode(uint32_t preset, uint32_t testMode, float reference)
{
    if (preset != blendPreset) {
        blendPreset = preset;
        struct Blend {
            D3DBLENDOP op;
            D3DBLEND source;
            D3DBLEND dest;
        };
        // Indexed by the preset itself. Preset 5 is the usual alpha blend: a source alpha of 0.25
        // gives a quarter source and three quarters destination. Preset 3 subtracts the source,
        // scaled by its alpha, from the destination.
        static constexpr Blend kPresets[8] = {
            {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ZERO},
            {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE},
            {D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR},
            {D3DBLENDOP_REVSUBTRACT, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
            {D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO},
            {D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
            {D3DBLENDOP_ADD, D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
            {D3DBLENDOP_ADD, D3DBLEND_BLENDFACTOR, D3DBLEND_INVBLENDFACTOR},
        };
        // Preset 0 just turns blending off and leaves the factors alone; a preset of 8 or more is
        // remembered but sends nothing.
        if (preset == 0) {
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        } else if (preset < 8) {
            if (preset == 1) {
                device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
            }
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device->SetRenderState(D3DRS_BLENDOP, kPresets[preset].op);
            device->SetRenderState(D3DRS_SRCBLEND, kPresets[preset].source);
            device->SetRenderState(D3DRS_DESTBLEND, kPresets[preset].dest);
        }
    }
    // Both must match, so a new reference under the same mode is still sent.
    if (testMode == alphaTestMode && reference == alphaReference) {
        return;
    }
    alphaTestMode = testMode;
    alphaReference = reference;
    if (testMode == 0) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    } else if (testMode == 1) {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        // Clamped first, as a negative float has no valid DWORD value. A reference of 0.5 becomes
        // 127, and since the test is "greater", alpha 128 is the lowest that passes.
        device->SetRenderState(D3DRS_ALPHAREF, DWORD(std::floor(std::clamp(reference, 0.0f, 1.0f) * 255.0f)));
    }
}

// Presets 0 to 5 write depth, and 6 to 11 repeat the same six comparisons without writing: preset
// 8 takes entry 2, less or equal, with writes off. Higher values are just remembered.
void CDspRenderStateCacheDX9::SendDepthMode(uint32_t preset)
{
    depthPreset = preset;
    if (preset > 11) {
        return;
    }
    static constexpr D3DCMPFUNC kFuncs[6] = {D3DCMP_ALWAYS, D3DCMP_EQUAL, D3DCMP_LESSEQUAL,
                                             D3DCMP_LESS,   D3DCMP_GREATER, D3DCMP_GREATEREQUAL};
    device->SetRenderState(D3DRS_ZWRITEENABLE, preset < 6 ? TRUE : FALSE);
    device->SetRenderState(D3DRS_ZFUNC, kFuncs[preset % 6]);
}

// Remembers the mode even when it is out of range and nothing is sent.
void CDspRenderStateCacheDX9::SendCullMode(uint32_t mode)
{
    cullMode = mode;
    static constexpr D3DCULL kModes[3] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
    if (mode < 3) {
        device->SetRenderState(D3DRS_CULLMODE, kModes[mode]);
    }
}

void CDspRenderStateCacheDX9::SetFillMode(uint32_t mode)
{
    if (mode == fillMode) {
        return;
    }
    fillMode = mode;
    if (mode < 2) {
        device->SetRenderState(D3DRS_FILLMODE, mode == 0 ? D3DFILL_SOLID : D3DFILL_WIREFRAME);
    }
}

// The mask's bits run opposite to Direct3D's: 1 is alpha, 2 blue, 4 green and 8 red. Mask 14
// becomes 7, colour without alpha.
void CDspRenderStateCacheDX9::SetColorWriteMask(uint32_t mask)
{
    // Direct3D's write-enable bits: red 1, green 2, blue 4, alpha 8.
    DWORD enable = 0;
    if (mask & 1) enable |= 8;
    if (mask & 2) enable |= 4;
    if (mask & 4) enable |= 2;
    if (mask & 8) enable |= 1;
    device->SetRenderState(D3DRS_COLORWRITEENABLE, enable);
    colourWriteMask = mask;
}

void CDspRenderStateCacheDX9::SetBlendFactor(float level)
{
    blendFactor = level;
    const DWORD byte = DWORD(std::floor(std::clamp(level, 0.0f, 1.0f) * 255.0f));
    // The multiplication repeats the byte in all four channels: level 0.5 gives 127, or
    // 0x7F7F7F7F.
    device->SetRenderState(D3DRS_BLENDFACTOR, byte * 0x01010101u);
}

void CDspRenderStateCacheDX9::SetStencilOps(uint32_t pass, uint32_t fail, uint32_t depthFail)
{
    // Operations count from 0 here and from 1 in Direct3D: 0 becomes keep and 2 becomes replace.
    device->SetRenderState(D3DRS_STENCILPASS, pass + 1);
    device->SetRenderState(D3DRS_STENCILFAIL, fail + 1);
    device->SetRenderState(D3DRS_STENCILZFAIL, depthFail + 1);
}

void CDspRenderStateCacheDX9::SetStencilFunc(uint32_t reference, uint32_t compare)
{
    device->SetRenderState(D3DRS_STENCILREF, reference);
    // Shifted by one like the operations: 0 becomes never and 7 always.
    device->SetRenderState(D3DRS_STENCILFUNC, compare + 1);
}

// The sampler indexes the array unchecked, so it must be below kSamplers. W is set along with U
// and V but has no remembered value of its own.
void CDspRenderStateCacheDX9::SendSamplerAddress(uint32_t sampler, uint32_t mode)
{
    address[sampler][0] = address[sampler][1] = mode;
    if (mode > 3) {
        return;
    }
    static constexpr DWORD kD3D[4] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP, D3DTADDRESS_BORDER, D3DTADDRESS_MIRROR};
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, kD3D[mode]);
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, kD3D[mode]);
    device->SetSamplerState(sampler, D3DSAMP_ADDRESSW, kD3D[mode]);
}

// Uses the codes of SendSamplerAddress, 1 for clamp and 0 for wrap, so both methods share the
// remembered values. An axis that already has its mode is not sent again, and W is left as it was.
void CDspRenderStateCacheDX9::SetSamplerClampUWrapV(uint32_t sampler)
{
    if (sampler >= kSamplers) {
        return;
    }
    if (address[sampler][0] != 1) {
        address[sampler][0] = 1;
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    }
    if (address[sampler][1] != 0) {
        address[sampler][1] = 0;
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
}

// Mode 0 is linear and 1 point throughout. As above, the sampler must be below kSamplers.
void CDspRenderStateCacheDX9::SendSamplerFilter(uint32_t sampler, uint32_t mode)
{
    filter[sampler] = mode;
    if (mode == 0 || mode == 1) {
        const DWORD f = mode == 0 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, f);
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, f);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, f);
    } else if (mode == 2) {
        // Mode 2 is anisotropic for minification alone; magnification and mip levels stay linear.
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        device->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, maxAnisotropy);
    }
}

// Counts and remembers the switch even if the id is unknown and DspBindShader leaves the device's
// shader unchanged.
void CDspRenderStateCacheDX9::SendPixelShader(int32_t id)
{
    ++DspStatistics().pixelShaderSwitches;
    pixelShader = id;
    DspBindShader(id);
}

// Scales the input by b, then bends it around 0.5 by a. With a 0 and b 1 the ramp is straight and
// entry 128 is 32767. With a 1, 0.25 falls to 0.125 while 0.75 rises to 1.125 and is clamped to 1.
void CDspRenderStateCacheDX9::SetGammaRamp(float a, float b)
{
    for (int i = 0; i < 256; ++i) {
        // Divides by 256, so the last input is 255/256 and a straight ramp ends at 65279, not
        // 65535.
        const float x = float(i) / 256.0f;
        const float v = x * b;
        const float value = std::clamp(v + 2.0f * a * v * (v - 0.5f), 0.0f, 1.0f);
        const WORD entry = WORD(value * 65535.0f);
        gammaRamp.red[i] = gammaRamp.green[i] = gammaRamp.blue[i] = entry;
    }
    device->SetGammaRamp(0, D3DSGR_CALIBRATE, &gammaRamp);
}

// Forgets the vertex side in the same way, with values outside the real modes, and sends nothing.
void CDspVertexStateCacheDX9::Reset()
{
    vertexShader = -1;
    for (uint32_t i = 0; i < kSamplers; ++i) {
        textures[i] = nullptr;
        filter[i] = 3;
        address[i][0] = address[i][1] = 4;
    }
}

void CDspVertexStateCacheDX9::SendVertexShader(int32_t id)
{
    ++DspStatistics().vertexShaderSwitches;
    vertexShader = id;
    DspBindShader(id);
}

void DspBindShader(int32_t id)
{
    // Takes the device from the pool, not from a cache, so binding does nothing while the pool's
    // device is null.
    CDspShaderPoolDX9* pool = DspEngine().shaderPool;
    const SDspShaderRecord* record = pool ? pool->Shader(id) : nullptr;
    IDirect3DDevice9* device = pool ? pool->Device() : nullptr;
    if (!record || !device) {
        return;
    }
    // The record stores its shader as IUnknown, so kind alone decides the cast; CreateShader sets
    // the two together.
    if (record->kind == 0) {
        const HRESULT result = device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(record->shader));
        if (FAILED(result)) {
            DspFatalError(result, "Failed to set vertex shader to device");
        }
    } else {
        const HRESULT result = device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(record->shader));
        if (FAILED(result)) {
            DspFatalError(result, "Failed to set pixel shader to device");
        }
    }
}
