// Small steps every handler takes: constants into the registers a selected
// variant reports, textures and sampler states into the samplers it reports.
// A register or sampler of -1 (the variant has no such input) is skipped.
#pragma once

#include <cstdint>

#include "display/DspEngine.h"
#include "display/dx9/DspStateCacheDX9.h"

class CDspMaterial;
class CDspTexture;

// The render-state cache, or null before the device exists.
inline CDspRenderStateCacheDX9* DspMaterialStates() { return DspEngine().renderStateCache; }
// Inline: every draw sets a few, and most are a register or two.
inline void DspSetVertexConstants(int32_t reg, const float* values, uint32_t registers)
{
    CDspVertexStateCacheDX9* cache = DspEngine().vertexStateCache;
    if (cache && reg >= 0) {
        cache->SetVertexShaderConstants(uint32_t(reg), values, registers);
    }
}
inline void DspSetVertexConstant(int32_t reg, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    DspSetVertexConstants(reg, v, 1);
}
inline void DspSetPixelConstants(int32_t reg, const float* values, uint32_t registers)
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    if (cache && reg >= 0) {
        cache->SetPixelShaderConstants(uint32_t(reg), values, registers);
    }
}
inline void DspSetPixelConstant(int32_t reg, float x, float y, float z, float w)
{
    const float v[4] = {x, y, z, w};
    DspSetPixelConstants(reg, v, 1);
}
void DspBindNewMaterialTexture(CDspRenderStateCacheDX9& cache, uint32_t sampler, CDspTexture* texture);
// Binds unless the sampler holds it already; no texture binds nothing.
inline void DspBindMaterialTexture(int32_t sampler, CDspTexture* texture)
{
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    if (cache && sampler >= 0 && uint32_t(sampler) < CDspRenderStateCacheDX9::kSamplers && texture &&
        cache->textures[sampler] != texture) {
        DspBindNewMaterialTexture(*cache, uint32_t(sampler), texture);
    }
}
// As DspBindMaterialTexture, but no texture empties the sampler (it reads
// black) instead of leaving the previous draw's texture there.
void DspBindOrClearMaterialTexture(int32_t sampler, CDspTexture* texture);
inline void DspSetMaterialSampler(int32_t sampler, uint32_t filter, uint32_t address)
{
    if (CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache; cache && sampler >= 0) {
        cache->SetSamplerFilter(uint32_t(sampler), filter);
        cache->SetSamplerAddress(uint32_t(sampler), address);
    }
}
// A file texture of a material slot; the skip is kept within reason.
CDspTexture* DspCreateSlotTexture(const char* fileName, uint32_t mipSkip, uint32_t format);
// The texture of the material's first slot with the id (flags 0, the slot's
// mip skip, the file's own format), or null when the record has none.
CDspTexture* DspCreateMaterialTexture(const CDspMaterial& material, uint32_t id);
