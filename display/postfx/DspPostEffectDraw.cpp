/*
 * Gives the drawing effects their common plumbing: entering and leaving render targets, checking a
 * record's target size against the device, and turning a colour and blend preset into shader
 * constants. An effect's Setup asks TargetSizeFits before it calls MakeTarget, and each offscreen
 * pass then runs between RenderInto and LeaveTarget.
 */
#include "display/postfx/DspPostEffectDraw.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

namespace dsppostfx {

namespace {
// Without a device to ask, the largest side Direct3D 9 hardware offers.
constexpr uint32_t kFallbackTextureSize = 16384;
}  // namespace

void RenderInto(CDspTexture* target)
{
    if (CDspTextures* textures = DspTextures(); textures && target)
        textures->SetRenderTarget(target->GetId(), 0);
}

void LeaveTarget()
{
    if (CDspTextures* textures = DspTextures())
        textures->Reserved10();
}

uint32_t MaxTextureSize()
{
    if (CDspMainDX9* display = DspEngine().displayDX9) {
        if (IDirect3DDevice9* device = display->Device()) {
            D3DCAPS9 caps{};
            // One limit serves both sides, so the smaller cap counts; a failed query or a zero cap
            // falls through to the fixed fallback.
            if (SUCCEEDED(device->GetDeviceCaps(&caps)) && caps.MaxTextureWidth && caps.MaxTextureHeight)
                return std::min<uint32_t>(caps.MaxTextureWidth, caps.MaxTextureHeight);
        }
    }
    return kFallbackTextureSize;
}

bool TargetSizeFits(uint32_t width, uint32_t height, const char* kind)
{
    const uint32_t limit = MaxTextureSize();
    // Zero is refused here because the callers go on to divide by width and height.
    if (width == 0 || height == 0 || width > limit || height > limit) {
        BaseLog(BaseFormat("post effects: a %s record with targets of %u x %u is not used (sides 1 to %u)", kind,
                           width, height, limit));
        return false;
    }
    return true;
}

std::unique_ptr<CDspRendertargetTexture> MakeTarget(uint32_t width, uint32_t height)
{
    return std::make_unique<CDspRendertargetTexture>(width, height, 0, false, false);
}

void CompositeConstants(const float (&colour)[4], uint32_t preset, float (&c)[4], float (&k)[4])
{
    const float r = colour[0], g = colour[1], b = colour[2], a = colour[3];
    c[0] = r, c[1] = g, c[2] = b, c[3] = a;
    k[0] = k[1] = k[2] = k[3] = 1.0f;
    // These presets get the colour already multiplied by alpha: (1, 0.5, 0, 0.5) gives c = (0.5,
    // 0.25, 0, 0.5) with k left at ones.
    if (preset >= 1 && preset <= 3) {
        c[0] = r * a, c[1] = g * a, c[2] = b * a;
    } else if (preset == 4) {
        k[3] = a;
    } else if (preset == 6) {
        k[0] = k[1] = k[2] = 0.5f;
        k[3] = a;
    }
}

}  // namespace dsppostfx
