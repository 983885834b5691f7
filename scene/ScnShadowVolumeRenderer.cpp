/*
 * Draws shadow volumes into the stencil buffer and then darkens the marked pixels with one
 * screen-wide quad. Volumes with the technique flag come first and push the count above the base,
 * which shields those pixels from the unflagged volumes that follow and push it below. The quad
 * colours only what lies below the base and puts the stencil back to it. Render does not clear the
 * stencil, so it must hold kStencilBase on entry.
 */
#include "scene/ScnShadowVolumeRenderer.h"

#include <cstring>

#include "ShdFamilies.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspScreenQuad.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"
#include "materials/DspStaticMesh.h"

namespace {

// The render-state cache's codes: stencil operations and comparisons count
// from Direct3D's minus one; depth presets 0 to 5 write, 6 to 11 do not,
// over ALWAYS, EQUAL, LESSEQUAL, LESS, GREATER, GREATEREQUAL.
constexpr uint32_t kKeep = D3DSTENCILOP_KEEP - 1;
constexpr uint32_t kReplace = D3DSTENCILOP_REPLACE - 1;
constexpr uint32_t kIncrement = D3DSTENCILOP_INCR - 1;
constexpr uint32_t kDecrement = D3DSTENCILOP_DECR - 1;
constexpr uint32_t kAlways = D3DCMP_ALWAYS - 1;
constexpr uint32_t kGreater = D3DCMP_GREATER - 1;
constexpr uint32_t kGreaterEqual = D3DCMP_GREATEREQUAL - 1;
constexpr uint32_t kDepthLessWrite = 3;
constexpr uint32_t kDepthAlwaysNoWrite = 6;
constexpr uint32_t kDepthLessNoWrite = 9;
constexpr uint32_t kCullNone = 0;
constexpr uint32_t kCullClockwise = 1;
constexpr uint32_t kCullCounterClockwise = 2;
constexpr uint32_t kBlendOff = 0;
constexpr uint32_t kBlendSourceAlpha = 5;
constexpr uint32_t kAlphaTestOff = 0;

// Direct3D takes float render states as their raw bits in a DWORD; a plain conversion would turn
// 1.0 into the integer 1 instead of 0x3F800000.
DWORD Bits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Writes the cached fields along with the device states, so that the values saved from the cache
// later match the device.
void SetBiases(CDspRenderStateCacheDX9& states, float bias, float slope)
{
    states.depthBias = bias;
    states.slopeScaleDepthBias = slope;
    states.device->SetRenderState(D3DRS_DEPTHBIAS, Bits(bias));
    states.device->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, Bits(slope));
}

}  // namespace

CScnShadowVolumeRenderer::CScnShadowVolumeRenderer()
    : screenQuad_(std::make_unique<CDspScreenQuad>()),
      volumeVS_(std::make_unique<CShdVS_ShadowVolume>()),
      clipNearVS_(std::make_unique<CShdVS_ShadowVolumeClipNear>()),
      volumePS_(std::make_unique<CShdPS_ShadowVolume>()),
      quadVS_(std::make_unique<CShdVS_ShadowScreenQuad>()),
      quadPS_(std::make_unique<CShdPS_ShadowScreenQuad>())
{
    // Without a display the declaration is not looked up.
    if (CDspMain* display = DspEngine().display) {
        display->GetVertexDeclarationForFormat(CDspSimpleVertices::kFormat, declaration_);
    }
}

CScnShadowVolumeRenderer::~CScnShadowVolumeRenderer() = default;

void CScnShadowVolumeRenderer::SetShadowColor(float r, float g, float b, float a)
{
    color_[0] = r;
    color_[1] = g;
    color_[2] = b;
    color_[3] = a;
}

void CScnShadowVolumeRenderer::BindScreenQuad()
{
    quadVS_->SelectVariant(0);
    quadPS_->Select(0, nullptr);
    // The colour is read at each bind, so a change by SetShadowColor shows in the next Render. Its
    // alpha sets the strength of the darkening, as the quad is drawn with source-alpha blending.
    DspSetPixelConstant(0, color_[0], color_[1], color_[2], color_[3]);
}

// Fills two four-float registers: the near plane, then the near distance with a margin of 0.1.
void CScnShadowVolumeRenderer::ClipNearConstants(const CDspView& view, float (&out)[8])
{
    const CMatPlane& plane = view.frustum.GetPlane(CMatFrustum::PlaneNear);
    // Moves the plane's d one unit further from zero: -3.5 becomes -4.5, 3.5 becomes 4.5, and 0
    // stays.
    const float sign = plane.d > 0.0f ? 1.0f : (plane.d < 0.0f ? -1.0f : 0.0f);
    const float values[8] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d + sign,
                             view.nearZ + 0.1f, 0.0f, 0.0f, 0.0f};
    std::memcpy(out, values, sizeof(values));
}

void CScnShadowVolumeRenderer::DrawVolume(CDspView& view, const SScnShadowVolumeItem& item)
{
    CDspMesh* mesh = item.mesh;
    CDspIndices* indices = mesh ? mesh->GetIndices() : nullptr;
    const CDspVertices* vertices = mesh ? mesh->GetVertices(0) : nullptr;
    // A mesh without buffers, such as an empty volume, is skipped.
    if (!indices || !vertices) {
        return;
    }
    view.SetIndices(indices->BufferId());
    view.SetStream(0, vertices->BufferId(), vertices->Offset(), vertices->Stride());
    view.DrawIndexed(mesh->vertexCount, mesh->primitiveCount, 0, 0, 0, mesh->primitiveType);
}

void CScnShadowVolumeRenderer::Render(CDspView& view, const std::vector<SScnShadowVolumeItem>& items)
{
    CDspRenderStateCacheDX9* states = DspMaterialStates();
    if (!states || !states->device) {
        return;
    }
    IDirect3DDevice9* device = states->device;

    // 1 and 2: the stencil counts where the volumes pass the depth test.
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    states->SetDepthMode(kDepthLessNoWrite);
    const CMatMatrix43 savedWorld = view.camera.world;
    // The merged volumes are already in world space, so no object's matrix may be applied to them;
    // the saved one returns at the end.
    view.SetWorldMatrix(CMatMatrix43());
    view.SetVertexDeclaration(declaration_);
    // 3 and 4.
    const uint32_t savedMask = states->colourWriteMask;
    // The volumes must leave no trace in the picture, only in the stencil.
    states->SetColorWriteMask(0);
    states->SetBlendMode(kBlendOff, kAlphaTestOff, 0.0f);
    // Flagged volumes count on every pixel, whatever the stencil holds.
    states->SetStencilFunc(0, kAlways);
    volumePS_->Select(0, nullptr);
    // Saved before SetBiases overwrites the cached values.
    const float savedBias = states->depthBias;
    const float savedSlope = states->slopeScaleDepthBias;
    SetBiases(*states, depthBias_, slopeScaleDepthBias_);

    auto bindVertexShader = [&](const SScnShadowVolumeItem& item) {
        // Every record of the families is the same program: the word only
        // names the volume's kind.
        const uint32_t flags = item.technique ? uint32_t(kDspVsShadowMap) : 0u;
        // These volumes need the near-plane constants besides their shader, so both are set
        // together for each item.
        if (item.clipNear) {
            clipNearVS_->SelectVariant(flags);
            float constants[8];
            ClipNearConstants(view, constants);
            DspSetVertexConstants(kClipNearRegister, constants, 2);
        } else {
            volumeVS_->SelectVariant(flags);
        }
    };

    // 5: flagged volumes leave 129 inside; back faces first.
    for (const SScnShadowVolumeItem& item : items) {
        if (!item.technique) {
            continue;
        }
        bindVertexShader(item);
        // From a base of 128, a surface behind the volume passes both faces: 127, then 128 again.
        // A surface inside hides the back face and passes only the front one, which leaves 129. A
        // surface in front passes neither.
        states->SetStencilOps(kDecrement, kKeep, kKeep);
        states->SetCullMode(kCullClockwise);
        DrawVolume(view, item);
        states->SetStencilOps(kIncrement, kKeep, kKeep);
        states->SetCullMode(kCullCounterClockwise);
        DrawVolume(view, item);
    }
    // 6: unflagged volumes leave 127, only where no flagged one counted.
    states->SetStencilFunc(kStencilBase, kGreaterEqual);
    // The test passes where 128 is at least the stored value, so pixels at 129 are left out. All
    // front faces are drawn before any back face: a surface inside ends at 127, one behind goes to
    // 127 and returns to 128. Counting up first would reach 129 and make the test reject the
    // matching decrement.
    for (int round = 0; round < 2; ++round) {
        states->SetStencilOps(round == 0 ? kDecrement : kIncrement, kKeep, kKeep);
        states->SetCullMode(round == 0 ? kCullCounterClockwise : kCullClockwise);
        for (const SScnShadowVolumeItem& item : items) {
            if (!item.technique) {
                bindVertexShader(item);
                DrawVolume(view, item);
            }
        }
    }
    // 7.
    states->SetColorWriteMask(savedMask);
    // 8: one quad darkens what counted below the base and resets it.
    if (!items.empty()) {
        // Passes where 128 is greater than the stored value: 127 is darkened, 128 and 129 are not.
        states->SetStencilFunc(kStencilBase, kGreater);
        // Replacing on failure as well resets the pixels that the quad does not darken, so those
        // left at 129 also return to the base for the next call.
        states->SetStencilOps(kReplace, kReplace, kReplace);
        states->SetCullMode(kCullNone);
        // The quad has to reach every pixel whatever its depth, and must leave the depth buffer
        // unchanged.
        states->SetDepthMode(kDepthAlwaysNoWrite);
        states->SetBlendMode(kBlendSourceAlpha, kAlphaTestOff, 0.0f);
        BindScreenQuad();
        screenQuad_->Draw(true);
    }
    // 9.
    view.SetWorldMatrix(savedWorld);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // Culling, depth mode and stencil test go to fixed values, whereas the world matrix, colour
    // mask and biases get back what was saved.
    states->SetCullMode(kCullCounterClockwise);
    states->SetDepthMode(kDepthLessWrite);
    states->SetStencilFunc(0, kAlways);
    // Both the cache and the device drop the pixel shader, so neither keeps the one bound here.
    states->SetPixelShader(-1);
    device->SetPixelShader(nullptr);
    SetBiases(*states, savedBias, savedSlope);
}
