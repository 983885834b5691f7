/*
 * Binds material textures to samplers and creates the textures of material slots.
 * DspBindMaterialTexture in the header filters out bad samplers and textures already held, so
 * DspBindNewMaterialTexture here binds without testing either. Creation looks the slot up in the
 * material record and passes its name and mip skip on.
 */
#include "materials/DspMaterialDraw.h"

#include <algorithm>

#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/DspTypes.h"
#include "materials/DspMaterial.h"
#include "display/dx9/DspStateCacheDX9.h"

void DspBindNewMaterialTexture(CDspRenderStateCacheDX9& cache, uint32_t sampler, CDspTexture* texture)
{
    cache.SetTexture(sampler, texture);
    if (CDspTextures* textures = DspTextures()) {
        textures->BindToSampler(sampler, texture->GetId());
    }
}

void DspBindOrClearMaterialTexture(int32_t sampler, CDspTexture* texture)
{
    if (texture) {
        DspBindMaterialTexture(sampler, texture);
        return;
    }
    CDspRenderStateCacheDX9* cache = DspEngine().renderStateCache;
    // Covers the sampler of -1, and skips the device call when the cache already holds no texture
    // there.
    if (!cache || sampler < 0 || uint32_t(sampler) >= CDspRenderStateCacheDX9::kSamplers ||
        !cache->textures[sampler]) {
        return;
    }
    cache->SetTexture(uint32_t(sampler), nullptr);
    if (cache->device) {
        cache->device->SetTexture(DWORD(sampler), nullptr);
    }
}

CDspTexture* DspCreateSlotTexture(const char* fileName, uint32_t mipSkip, uint32_t format)
{
    // A skip beyond any mip chain is damaged data, not a wish.
    const int32_t skip = int32_t(std::min<uint32_t>(mipSkip, 16));
    return new CDspStdTexture(fileName, 0, skip, format);
}

CDspTexture* DspCreateMaterialTexture(const CDspMaterial& material, uint32_t id)
{
    std::string name;
    uint32_t skip = 0;
    // A null result can go straight to DspBindOrClearMaterialTexture, which then empties the
    // sampler.
    if (!material.FindTexture(id, name, skip)) {
        return nullptr;
    }
    return DspCreateSlotTexture(name.c_str(), skip, kDspFormatNone);
}
