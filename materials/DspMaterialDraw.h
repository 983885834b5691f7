// Small steps every handler takes: constants into the registers a selected
// variant reports, textures and sampler states into the samplers it reports.
// A register or sampler of -1 (the variant has no such input) is skipped.
#pragma once

#include <cstdint>

class CDspMaterial;
class CDspTexture;
class CDspRenderStateCacheDX9;

// The render-state cache, or null before the device exists.
CDspRenderStateCacheDX9* DspMaterialStates();
void DspSetVertexConstant(int32_t reg, float x, float y, float z, float w);
void DspSetVertexConstants(int32_t reg, const float* values, uint32_t registers);
void DspSetPixelConstant(int32_t reg, float x, float y, float z, float w);
// Binds unless the sampler holds it already; no texture binds nothing.
void DspBindMaterialTexture(int32_t sampler, CDspTexture* texture);
// As DspBindMaterialTexture, but no texture empties the sampler (it reads
// black) instead of leaving the previous draw's texture there.
void DspBindOrClearMaterialTexture(int32_t sampler, CDspTexture* texture);
void DspSetMaterialSampler(int32_t sampler, uint32_t filter, uint32_t address);
// A file texture of a material slot; the skip is kept within reason.
CDspTexture* DspCreateSlotTexture(const char* fileName, uint32_t mipSkip, uint32_t format);
// The texture of the material's first slot with the id (flags 0, the slot's
// mip skip, the file's own format), or null when the record has none.
CDspTexture* DspCreateMaterialTexture(const CDspMaterial& material, uint32_t id);
