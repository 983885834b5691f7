/*
 * Keeps fog as the alpha of a render target and changes it by blending alone. The first Render
 * clears the target to full fog; each call that can draw then adds a little alpha everywhere and
 * subtracts some under each circle. Regrowth comes first, so the circles have the last word within
 * a call. The amounts are per call, not per second, so the pace follows how often Render runs. The
 * colour write mask is narrowed to alpha meanwhile and has to be widened again on each way out.
 */
#include "game/FogOfWar.h"

#include "ShdFamilies.h"
#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/DspScreenQuad.h"
#include "display/DspTexture.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

namespace Game::Kv {

namespace {

constexpr uint32_t kFogFormat = 0;  // A8R8G8B8: the fog lives in its alpha
constexpr uint32_t kViewLayers = 1;
constexpr uint32_t kRenderMode = 1;
constexpr uint32_t kClearColour = 0;
constexpr uint32_t kFullFog = 0xFF000000u;
constexpr float kNoFogStart = -1.0f;
constexpr float kNoFogEnd = 100000.0f;

// The render-state cache's codes.
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kDepthAlwaysNoWrite = 6;
constexpr uint32_t kWriteAlpha = 1;
constexpr uint32_t kWriteAll = 15;
constexpr uint32_t kBlendAdd = 1;              // add, one, one, separate alpha off
constexpr uint32_t kBlendReverseSubtract = 3;  // reverse subtract, source alpha, one
constexpr uint32_t kAlphaTestOff = 0;
constexpr uint32_t kFilterLinear = 0;
constexpr uint32_t kAddressClamp = 1;


// A unit of texture clip space is 1440 map units; the map is 2880 wide.
constexpr float kInverseHalfMap = 0.00069444446f;
constexpr float kInverseMap = 0.00034722223f;

}  // namespace

// Members are initialised in their declared order, so width_ and height_ must stay declared before
// fogTexture_, which is sized from them.
CFogOfWar::CFogOfWar()
    : circleTexture_(std::make_unique<CDspStdTexture>("interface\\fow_circle", 0)),
      screenQuad_(std::make_unique<CDspScreenQuad>()),
      fogTexture_(std::make_unique<CDspRendertargetTexture>(uint32_t(width_), uint32_t(height_), kFogFormat, false,
                                                             false)),
      vertexShader_(std::make_unique<CShdVS_FogOfWar>()),
      fogPixelShader_(std::make_unique<CShdPS_FogOfWar>()),
      blendedPixelShader_(std::make_unique<CShdPS_Blended>())
{
    // Without a display view_ stays null, which Render and the destructor both test for.
    if (CDspMain* display = DspEngine().display) {
        view_ = display->CreateTextureViewWithDepth(fogTexture_.get(), 0, nullptr, kViewLayers);
    }
    if (view_) {
        view_->flags &= ~uint32_t(CDspView::Fog);
        view_->fogRamps[0] = view_->fogRamps[2] = kNoFogStart;
        view_->fogRamps[1] = view_->fogRamps[3] = kNoFogEnd;
    }
}

CFogOfWar::~CFogOfWar()
{
    blendedPixelShader_.reset();
    fogPixelShader_.reset();
    vertexShader_.reset();
    fogTexture_.reset();
    if (view_) {
        view_->Release();
        view_ = nullptr;
    }
    circleTexture_.reset();
    screenQuad_.reset();
}

void CFogOfWar::Render(const std::vector<SFogCircle>& circles)
{
    if (clearPending_) {
        if (view_ && view_->Begin(kRenderMode, true, true)) {
            view_->Clear(kClearColour, kFullFog);
            view_->End(nullptr, false);
        }
        clearPending_ = false;
    }
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!view_ || !states) {
        return;
    }
    states->SetCullMode(kCullNone);
    states->SetDepthMode(kDepthAlwaysNoWrite);
    // Only the fog channel may change; the colour channels keep what the clear left in them.
    states->SetColorWriteMask(kWriteAlpha);
    // The render mode's own states would undo the ones above.
    if (!view_->Begin(kRenderMode, false, true)) {
        // The mask was already narrowed; left so, later drawing elsewhere would write alpha only.
        states->SetColorWriteMask(kWriteAll);
        return;
    }

    // Regrowth over the whole texture.
    vertexShader_->SelectVariant(0);
    const int32_t transform = vertexShader_->GetEntry(CShdVS_FogOfWar::kTransform);
    // Source and target are simply added, so each texel gains 1/60 and stops at 1: cleared ground
    // needs about 60 calls to fog over fully.
    states->SetBlendMode(kBlendAdd, kAlphaTestOff, 0.0f);
    blendedPixelShader_->Select(0, nullptr);
    DspSetPixelConstant(blendedPixelShader_->GetEntry(CShdPS_Blended::kColour), 0.0f, 0.0f, 0.0f, kRegrowth);
    DspSetVertexConstant(transform, 2.0f, 2.0f, 0.0f, 0.0f);
    screenQuad_->Draw(true);

    // Clearing under each circle.
    states->SetBlendMode(kBlendReverseSubtract, kAlphaTestOff, 0.0f);
    // The source alpha is also its own blend factor, hence the square: at circle alpha 1 a texel
    // loses 0.25 x 0.25 = 0.0625, some 0.046 net of the regrowth, and full fog is gone after about
    // 22 calls. Below a circle alpha of about 0.52 the loss is smaller than the regrowth, so fog
    // wins there. Overlapping circles each subtract.
    fogPixelShader_->Select(0, nullptr);
    const int32_t sampler = fogPixelShader_->GetEntry(CShdPS_FogOfWar::kCircle);
    // Clamping keeps linear filtering from blending in the opposite edge of the circle texture.
    DspSetMaterialSampler(sampler, kFilterLinear, kAddressClamp);
    DspBindMaterialTexture(sampler, circleTexture_.get());
    DspSetPixelConstant(fogPixelShader_->GetEntry(CShdPS_FogOfWar::kColour), 0.0f, 0.0f, 0.0f, kClearing);
    bool first = true;
    for (const SFogCircle& circle : circles) {
        // Map y runs down while clip y runs up, hence the flipped sign below. A circle at (720,
        // 720) with radius 144 gives scale 0.1 and centre (-0.5, 0.5).
        const float r = circle.radius * kInverseHalfMap;
        DspSetVertexConstant(transform, r, r, circle.x * kInverseMap * 2.0f - 1.0f,
                             1.0f - circle.y * kInverseMap * 2.0f);
        screenQuad_->Draw(first);
        first = false;
    }

    states->SetColorWriteMask(kWriteAll);
    view_->End(nullptr, false);
}

}  // namespace Game::Kv
