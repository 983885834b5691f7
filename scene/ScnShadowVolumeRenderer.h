// Draws shadow volumes into the stencil buffer (front and back faces
// counting in opposite directions) and then darkens the counted pixels with
// one full-screen quad in the shadow colour, leaving 128 in the stencil
// wherever the quad went.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "scene/ScnShadowJob.h"

class CDspScreenQuad;
class CDspView;
class CShdVS_ShadowVolume;
class CShdVS_ShadowVolumeClipNear;
class CShdPS_ShadowVolume;
class CShdVS_ShadowScreenQuad;
class CShdPS_ShadowScreenQuad;

class CScnShadowVolumeRenderer {
public:
    // The stencil value where no volume counted; the view's stencil clear
    // must use it.
    static constexpr uint32_t kStencilBase = 128;
    // The two vertex constants of the clip-near program.
    static constexpr int32_t kClipNearRegister = 11;

    CScnShadowVolumeRenderer();
    CScnShadowVolumeRenderer(const CScnShadowVolumeRenderer&) = delete;
    CScnShadowVolumeRenderer& operator=(const CScnShadowVolumeRenderer&) = delete;
    virtual ~CScnShadowVolumeRenderer();

    // Binds the quad's programs with the shadow colour in c0.
    virtual void BindScreenQuad();

    void SetShadowColor(float r, float g, float b, float a);
    void SetDepthBias(float bias) { depthBias_ = bias; }
    void SetSlopeScaleDepthBias(float bias) { slopeScaleDepthBias_ = bias; }
    void Render(CDspView& view, const std::vector<SScnShadowVolumeItem>& items);
    // The same under the presentation layer's name: the clip-near flag is
    // its camera-inside flag.
    void RenderVolumes(CDspView& view, const std::vector<SScnShadowVolumeItem>& items) { Render(view, items); }

    const float* ShadowColor() const { return color_; }
    float DepthBias() const { return depthBias_; }
    float SlopeScaleDepthBias() const { return slopeScaleDepthBias_; }
    uint32_t VolumeDeclaration() const { return declaration_; }

    // The clip-near program's constants for the view: its near plane with d
    // moved one unit along its sign, then (near distance + 0.1, 0, 0, 0).
    static void ClipNearConstants(const CDspView& view, float (&out)[8]);

private:
    void DrawVolume(CDspView& view, const SScnShadowVolumeItem& item);

    float color_[4] = {0.0f, 0.0f, 0.0f, 0.5f};
    std::unique_ptr<CDspScreenQuad> screenQuad_;
    uint32_t declaration_ = 0;
    std::unique_ptr<CShdVS_ShadowVolume> volumeVS_;
    std::unique_ptr<CShdVS_ShadowVolumeClipNear> clipNearVS_;
    std::unique_ptr<CShdPS_ShadowVolume> volumePS_;
    std::unique_ptr<CShdVS_ShadowScreenQuad> quadVS_;
    std::unique_ptr<CShdPS_ShadowScreenQuad> quadPS_;
    float depthBias_ = 0.0f;
    float slopeScaleDepthBias_ = 0.0f;
};
