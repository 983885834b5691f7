// Steps the drawing post effects share: handlers made on first use, passes
// over the render-state cache, targets entered through the texture manager
// and the composite colour table.
#pragma once

#include <cstdint>
#include <memory>

#include "display/DspMaterialHandler.h"
#include "materials/DspMaterialDraw.h"

class CDspTexture;
class CDspRendertargetTexture;
class CDspGeneratedVertexShader;
class CDspGeneratedPixelShader;

namespace dsppostfx {

constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kFilterPoint = 1;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kDepthAlwaysNoWrite = 6;
constexpr uint32_t kWriteAll = 15;
constexpr uint32_t kWriteColour = 14;  // red, green and blue: the cache's bits 8, 4 and 2
constexpr uint32_t kBlendOpaque = 0;
constexpr uint32_t kBlendAlpha = 5;

inline bool HasStates() { return DspMaterialStates() != nullptr; }

// The handler of a kind, made when its slot is empty; null without a
// device to draw with or when a shader object could not be made.
template <typename Handler>
Handler* DrawHandler()
{
    if (!HasStates())
        return nullptr;
    Handler* handler = TDspHandlerSlot<Handler>::Get();
    return handler && handler->Complete() ? handler : nullptr;
}

inline void SetBlend(uint32_t preset, uint32_t alphaTest, float reference)
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates())
        states->SetBlendMode(preset, alphaTest, reference);
}
inline void SetColourWrites(uint32_t mask)
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates())
        states->SetColorWriteMask(mask);
}
// Culling off, depth writes off, depth test always passing.
inline void SetScreenStates()
{
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetCullMode(kCullNone);
        states->SetDepthMode(kDepthAlwaysNoWrite);
    }
}
// Sampler states, then the texture (none leaves the sampler as it is).
inline void SetSampler(int32_t sampler, CDspTexture* texture, uint32_t filter, uint32_t address)
{
    DspSetMaterialSampler(sampler, filter, address);
    DspBindMaterialTexture(sampler, texture);
}
void RenderInto(CDspTexture* target);
void LeaveTarget();
// The largest texture side the device takes.
uint32_t MaxTextureSize();
// A glow or blur target of the record's size, or null when that size
// cannot be a texture (logged).
bool TargetSizeFits(uint32_t width, uint32_t height, const char* kind);
std::unique_ptr<CDspRendertargetTexture> MakeTarget(uint32_t width, uint32_t height);

// The composite's colour constant c and second constant k for a colour
// and a blend preset.
void CompositeConstants(const float (&colour)[4], uint32_t preset, float (&c)[4], float (&k)[4]);

}  // namespace dsppostfx
