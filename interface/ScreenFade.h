// The screen fade: a black quad over the whole view whose opacity follows a
// small state machine, drawn last in every frame. Whoever starts a fade sets
// the durations, elapsed 0 and the state directly.
#pragma once

#include "materials/DspStdMaterials.h"

#include <cstdint>
#include <memory>

class CDspView;
class CDspSimpleVertices;
class CDspStdIndices;

namespace Client {

class CFadeQuad {
public:
    enum EState : int32_t { kOff = 0, kFadingIn = 1, kCovering = 2, kFadingOut = 3 };

    CFadeQuad();
    ~CFadeQuad();
    CFadeQuad(const CFadeQuad&) = delete;
    CFadeQuad& operator=(const CFadeQuad&) = delete;

    void Update(float dt);
    float GetAlpha() const { return material.alpha; }

    CDspMonoColorMaterial material;
    int32_t state = kOff;
    float elapsed = 0.0f;
    float fadeInDuration = 0.0f;
    float fadeOutDelay = 0.0f;
    float fadeOutDuration = 0.0f;
    std::unique_ptr<CDspStdIndices> indices;
    std::unique_ptr<CDspSimpleVertices> vertices;
    uint32_t declaration = 0;
};

// Nothing while the fade is off; otherwise the quad over the view.
void RenderFadeQuad(CDspView& view, CFadeQuad& fade);

}  // namespace Client
