// The flickering-monitor look over a rectangle of the screen: mirrored
// scan-line tiles whose brightness ripples, up to five coloured bands that
// roll through the picture, and short-lived glitch bars showing a displaced
// piece of the owner's picture. The owner advances and draws it each frame.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/UIDisplay.h"

class CDspTexture;
class CUITemplates;
class CUIDisplayQuad3DElement;

namespace Client::Interface {

class CDesktop;

struct SMonitorBar {
    float life = 0.0f;  // alive and drawn while above 0
    // Pixels from the area's top-left corner.
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    // Texels of the owner's picture shown.
    SUIRect source;
};

struct SMonitorBand {
    float start, speed, pulseRate, peakAlpha, height;
    uint32_t tint;  // ARGB added to template colour 11
};

inline constexpr uint32_t kMonitorBandRows = 5;
extern const SMonitorBand kMonitorBands[kMonitorBandRows];

class CMonitorEffect {
public:
    // Over the desktop's template set and 3D-quad element.
    CMonitorEffect(CDesktop* desktop, const SUIRect& area);

    // Advances the time; while active, ages the bars and perhaps spawns one
    // showing a piece of the source rectangle (the picture's extent).
    void Update(float dt, const SUIRect& source);
    // Bars and bands in the 3D-quad element at the layer offset, tiles in
    // the display one layer above.
    void Draw(CDspTexture* picture, CUIDisplay& display, uint8_t layer);

    bool active = true;
    // The desktop (its rectangle and textures), its template set (colours 10
    // and 11) and its 3D-quad element.
    CDesktop* desktop = nullptr;
    CUITemplates* templates = nullptr;
    CUIDisplayQuad3DElement* quads = nullptr;
    SUIRect area;
    float time = 0.0f;
    float intensity = 0.5f;
    bool bandsOn = true;
    uint32_t bandCount = 2;  // rows of the band table used, at most 5
    std::vector<SMonitorBar> bars;
    // The tile size, taken from "wmap_monitor" on the first draw that finds it.
    int32_t tileSize = -1;
};

}  // namespace Client::Interface
