/*
 * Turns a timer with four states into the opacity of a quad and draws it over the view. The
 * constructor fills the two buffers once, Update sets the material's alpha and moves the state on,
 * and RenderFadeQuad draws from the result. Fading in leads to covering and fading out leads to
 * off by themselves, while covering lasts until a caller sets another state.
 */
#include "interface/ScreenFade.h"

#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspIndices.h"
#include "display/DspMain.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "display/dx9/DspStateCacheDX9.h"
#include "materials/DspMaterialDraw.h"

#include <algorithm>
#include <cstring>

namespace Client {

namespace {

constexpr uint32_t kCullNone = 0;
constexpr uint32_t kDepthNoWriteAlways = 6;
constexpr uint32_t kTriangleList = 0;
constexpr uint32_t kPositionFormat = 0x1;

// The quad overlaps the view by 1 % on every side.
constexpr float kCorners[4][3] = {{-1.01f, -1.01f, 0.0f}, {1.01f, -1.01f, 0.0f}, {-1.01f, 1.01f, 0.0f},
                                  {1.01f, 1.01f, 0.0f}};
// Two triangles that share the edge between corners 1 and 2, both wound the same way.
constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

}  // namespace

CFadeQuad::CFadeQuad()
    : material(SDspRgb{0.0f, 0.0f, 0.0f}, 0.0f),
      indices(std::make_unique<CDspStdIndices>(6)),
      vertices(std::make_unique<CDspSimpleVertices>(4))
{
    if (void* out = indices->Lock()) {
        std::memcpy(out, kIndices, sizeof(kIndices));
        indices->Unlock();
    }
    if (void* out = vertices->Lock()) {
        std::memcpy(out, kCorners, sizeof(kCorners));
        vertices->Unlock();
    }
    if (CDspMain* display = DspEngine().display)
        display->GetVertexDeclarationForFormat(kPositionFormat, declaration);
}

CFadeQuad::~CFadeQuad() = default;

void CFadeQuad::Update(float dt)
{
    // The default for kOff; the other states replace it below.
    material.SetAlpha(0.0f);
    switch (state) {
    case kFadingIn: {
        // A zero duration has reached its end at once.
        const bool reached = elapsed >= fadeInDuration;
        // Testing reached first also avoids a division by zero. With a duration of 2, an elapsed
        // time of 0.5 gives 0.25.
        material.SetAlpha(reached ? 1.0f : std::clamp(elapsed / fadeInDuration, 0.0f, 1.0f));
        if (reached) {
            state = kCovering;
            // The new state's time starts with this frame's step; the return keeps it from being
            // added twice.
            elapsed = dt;
            return;
        }
        break;
    }
    case kCovering:
        material.SetAlpha(1.0f);
        break;
    case kFadingOut: {
        // Negative during the delay, which the clamp turns into full black. With a delay of 1 and
        // a duration of 2, elapsed 0.5 gives 1.25, clamped to 1, and elapsed 2 gives 0.5.
        const float past = elapsed - fadeOutDelay;
        if (fadeOutDuration > 0.0f) {
            material.SetAlpha(std::clamp(1.0f - past / fadeOutDuration, 0.0f, 1.0f));
            if (past > fadeOutDuration) {
                state = kOff;
                elapsed = dt;
                return;
            }
        } else {
            // No duration: black until the delay is over, then clear at once.
            material.SetAlpha(past >= 0.0f ? 0.0f : 1.0f);
            if (past >= 0.0f) {
                state = kOff;
                elapsed = dt;
                return;
            }
        }
        break;
    }
    default:
        break;
    }
    // Added after the alpha is set, so a fade's first update shows its very start.
    elapsed += dt;
}

void RenderFadeQuad(CDspView& view, CFadeQuad& fade)
{
    if (fade.state == CFadeQuad::kOff)
        return;
    const CDspContext context;
    fade.material.Begin(view, context, nullptr);
    // Set after the material's Begin so that these two settings are the ones in force for the
    // draw.
    if (CDspRenderStateCacheDX9* states = DspMaterialStates()) {
        states->SetCullMode(kCullNone);
        states->SetDepthMode(kDepthNoWriteAlways);
    }
    view.SetIndices(fade.indices->BufferId());
    view.SetStream(0, fade.vertices->BufferId(), fade.vertices->Offset(), fade.vertices->Stride());
    view.SetVertexDeclaration(fade.declaration);
    // The quad is given in clip space; the view keeps its camera for what
    // it draws next (a level's first frame after a loading screen's fade).
    CDspView::SCameraState kept;
    view.SaveCameraState(kept);
    view.SetIdentityTransform();
    // Four vertices and two triangles, matching the buffers filled in the constructor.
    view.DrawIndexed(4, 2, 0, 0, 0, kTriangleList);
    view.RestoreCameraState(kept);
}

}  // namespace Client
