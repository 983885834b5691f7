/*
 * Simulates a faulty monitor over a rectangle by queuing textured quads. Update moves the clock
 * and keeps a pool of short-lived bars; Draw derives the bands and the tile ripple from that clock
 * alone, so these two keep no state per element. Bars and bands go through the 3D-quad element as
 * fractions of the desktop, whereas tiles go to the display in pixels. Each part is left out when
 * its texture or quad element is absent.
 */
#include "interface/InterfaceMonitorEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "display/DspTexture.h"
#include "interface/Desktop.h"
#include "math/MatRect.h"
#include "ui/UIColor.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplayQuad3DElement.h"
#include "ui/UITemplates.h"

namespace Client::Interface {

namespace {

constexpr uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return a << 24 | r << 16 | g << 8 | b;
}

constexpr uint32_t kBarColour = 0x78FFFFFFu;  // white, alpha 120
constexpr uint32_t kTintColour = 11;
constexpr uint32_t kTileColour = 10;

}  // namespace

// The columns are start, speed, pulseRate, peakAlpha, height and tint. Rows are used from the top,
// so the default bandCount of 2 takes the first two.
const SMonitorBand kMonitorBands[kMonitorBandRows] = {
    {315.5f, 17.75f, 2.5f, 77.0f, 5.0f, Argb(20, 75, 70, 255)},
    {117.1f, 7.05f, 4.0f, 22.0f, 12.0f, Argb(0, 65, 80, 255)},
    {300.4f, 8.2f, 1.4f, 10.0f, 23.0f, Argb(40, 85, 0, 255)},
    {136.5f, 5.75f, 2.7f, 11.0f, 20.1f, Argb(100, 100, 100, 255)},
    {4524.0f, -3.6f, 1.1f, 7.1f, 44.5f, Argb(60, 100, 100, 255)},
};

// A null owner is accepted: the pointers stay null and Draw returns at once.
CMonitorEffect::CMonitorEffect(CDesktop* owner, const SUIRect& rect)
    : desktop(owner),
      templates(owner != nullptr ? owner->GetTemplates() : nullptr),
      quads(owner != nullptr ? owner->GetQuadElement() : nullptr),
      area(rect)
{
}

void CMonitorEffect::Update(float dt, const SUIRect& source)
{
    // The clock runs even while inactive, so bands and tiles keep moving; the bars stop ageing and
    // no new ones appear.
    time += dt;
    if (!active) {
        return;
    }
    for (SMonitorBar& bar : bars) {
        bar.life -= dt;
    }
    // One call in six on average spawns a bar, so the rate follows the number of frames and not
    // dt.
    if (std::rand() % 6 != 1) {
        return;
    }
    // An expired bar is reused before the list grows, which keeps the vector about as long as the
    // most bars alive at once.
    auto dead = std::find_if(bars.begin(), bars.end(), [](const SMonitorBar& bar) { return bar.life < 0.0f; });
    SMonitorBar* bar = nullptr;
    if (dead != bars.end()) {
        bar = &*dead;
    } else {
        bars.emplace_back();
        bar = &bars.back();
    }
    // Gives a life from 1 to 3.475 seconds.
    bar->life = float(std::rand() % 100) * 0.01f * 2.5f + 1.0f;
    // The same fractions, 0 to 0.95, place the bar on the screen and its piece in the source, so
    // the bar shows roughly what belongs there.
    const float fx = float(std::rand() % 20) * 0.05f;
    const float fy = float(std::rand() % 20) * 0.05f;
    const float w = float(area.right - area.left), h = float(area.bottom - area.top);
    bar->x0 = (w - 20.0f) * fx;
    bar->y0 = (h - 20.0f) * fy;
    // Widths are 12, 16 or 20 pixels, which is why 20 is held back from the area's width above.
    bar->x1 = bar->x0 + float((std::rand() % 3) * 4 + 12);
    bar->y1 = bar->y0 + 8.0f;
    const int32_t sx = int32_t(float(source.right - source.left - 10) * fx);
    const int32_t sy = int32_t(float(source.bottom - source.top - 10) * fy);
    // The offsets of 2 texels make the piece look displaced. With a source 266 wide and fx 0.5, sx
    // is 128 and the texels run from 130 to 138.
    bar->source = SUIRect{int16_t(sx + 2), int16_t(sy - 2), int16_t(sx + 10), int16_t(sy + 4)};
}

void CMonitorEffect::Draw(CDspTexture* picture, CUIDisplay& display, uint8_t layer)
{
    if (!desktop) {
        return;
    }
    const float dw = float(desktop->Width()), dh = float(desktop->Height());
    const int32_t w = int32_t(area.right) - area.left, h = int32_t(area.bottom) - area.top;
    const CMatRect bounds(0.0f, 0.0f, float(w), float(h));
    // Clips a rectangle in area pixels, then converts it to fractions of the desktop: x 28 in an
    // area starting at 100 on a desktop 1280 wide gives 0.1. The texels are not clipped along with
    // it, so a cut quad shows its whole source squeezed.
    auto place = [&](float x0, float y0, float x1, float y1) {
        CMatRect r(x0, y0, x1, y1);
        CMatRect::ClipTo(bounds, r);
        return SUIFloatRect{(r.left + float(area.left)) / dw, (r.top + float(area.top)) / dh,
                            (r.right + float(area.left)) / dw, (r.bottom + float(area.top)) / dh};
    };
    CDspTexture* barTexture = desktop->FindTexture("wmap_monitor_bar");
    const uint32_t tintBase = templates ? templates->GetColor(kTintColour).colorA : kUIColorUnset;
    uint32_t tints[kMonitorBandRows];
    for (uint32_t i = 0; i < kMonitorBandRows; ++i) {
        // Only the colour part of the sum is used; the alpha is replaced for each band below.
        tints[i] = UIColorAddSaturated(tintBase, kMonitorBands[i].tint);
    }
    if (quads) {
        for (const SMonitorBar& bar : bars) {
            if (bar.life > 0.0f) {
                quads->AddRotatedTextureQuad(picture, place(bar.x0, bar.y0, bar.x1, bar.y1), bar.source, kBarColour,
                                             true, layer, SUIPoint{}, 0.0f);
            }
        }
        // The table has five rows; the bands need the bar texture.
        const uint32_t count = std::min(bandCount, kMonitorBandRows);
        // The height must be above 0 because it is the divisor of fmod and of the picture row.
        if (bandsOn && barTexture && h > 0) {
            for (uint32_t i = 0; i < count; ++i) {
                const SMonitorBand& band = kMonitorBands[i];
                const float s = std::sin(band.pulseRate * time);
                // The sine is mapped to 0 to 1 before scaling. For the first row at intensity 0.5
                // this gives 0 to 38, and with the 50 added below an alpha of 50 to 88.
                const int32_t a = int32_t((s * 0.5f + 0.5f) * band.peakAlpha * intensity);
                // The remainder wraps the band back to the top: in an area 200 high the first row
                // starts at 115.5 and moves 88.75 pixels a second.
                const float y = std::fmod(band.speed * time * 5.0f + band.start, float(h));
                const SUIFloatRect placed = place(0.0f, y, float(w), y + band.height);
                if (picture) {
                    const int32_t row = int32_t(y / float(h) * float(picture->GetHeight()));
                    const int32_t shift = int32_t((s * 0.5f + 0.5f) * 3.1f);
                    // A strip 2.5 pixels high at the band's upper edge repeats two picture rows
                    // from that height, moved sideways by 0 to 3 texels in time with the pulse.
                    const SUIFloatRect tear{placed.left, placed.top, placed.right, placed.top + 2.5f / dh};
                    const SUIRect source{int16_t(shift), int16_t(row), int16_t(shift + int32_t(picture->GetWidth())),
                                         int16_t(row + 2)};
                    quads->AddRotatedTextureQuad(picture, tear, source, 0xFFFFFFFFu, true, layer, SUIPoint{}, 0.0f);
                }
                const SUIRect whole{0, 0, int16_t(barTexture->GetWidth()), int16_t(barTexture->GetHeight())};
                const uint32_t colour = (tints[i] & 0x00FFFFFFu) | uint32_t(uint8_t(a + 50)) << 24;
                quads->AddRotatedTextureQuad(barTexture, placed, whole, colour, true, layer, SUIPoint{}, 0.0f);
            }
        }
    }

    CDspTexture* tiles = desktop->FindTexture("wmap_monitor");
    if (!tiles) {
        return;
    }
    // The width is kept after the first lookup and serves as the tile's height too.
    if (tileSize < 0) {
        tileSize = int32_t(tiles->GetWidth());
    }
    // A width below 1 would never advance.
    const int32_t b = tileSize;
    if (b < 1) {
        return;
    }
    const SUIColorRecord base = templates ? templates->GetColor(kTileColour) : SUIColorRecord();
    const SUIPoint offset{area.left, area.top};
    uint32_t k = 0;
    uint8_t rowByte = 0;
    for (int32_t y = 0; y < h; y += b) {
        const int32_t liftBase = rowByte % 30;
        for (int32_t x = 0; x < w; x += b) {
            SUIRect texels;
            // Four orientations in turn: plain, mirrored across, mirrored both ways, mirrored
            // down. A mirrored axis runs from b - 1 to -1, so it still spans b texels.
            switch (k % 4) {
            case 0: texels = SUIRect{0, 0, int16_t(b), int16_t(b)}; break;
            case 1: texels = SUIRect{int16_t(b - 1), 0, -1, int16_t(b)}; break;
            case 2: texels = SUIRect{int16_t(b - 1), int16_t(b - 1), -1, -1}; break;
            default: texels = SUIRect{0, int16_t(b - 1), int16_t(b), -1}; break;
            }
            // Tiles at the right and bottom edges are cut to the area, but keep their full texels.
            const SUIRect screen{int16_t(x), int16_t(y), int16_t(x + std::min(b, w - x)),
                                 int16_t(y + std::min(b, h - y))};
            // Tiles whose x + y leaves remainder 1 by 3 pulse opposite to the others, since the
            // offsets 0 and 2 pi coincide.
            const float phase =
                std::sin(float((x + y) % 3) * std::numbers::pi_v<float> + 2.0f * time);
            // With a positive intensity delta is 0 or negative, so subtracting it raises the
            // alpha: at intensity 0.5 and phase 1 it is -10, and a row with liftBase 5 is lifted
            // by 15.
            const int32_t delta = int32_t((phase * 0.5f + 0.5f) * -20.0f * intensity);
            const uint8_t lift = uint8_t(liftBase - delta);
            SUIColorRecord colour = base;
            for (uint32_t* c : {&colour.colorA, &colour.colorB}) {
                // Without the bound a sum of 260 would wrap to 4 when shifted back into the top
                // byte.
                const uint32_t alpha = std::min<uint32_t>(255, (*c >> 24) + lift);
                *c = (*c & 0x00FFFFFFu) | alpha << 24;
            }
            display.AddQuad(screen, tiles, texels, colour, true, int32_t(layer) + 1, offset);
            ++k;
        }
        // The extra step shifts the pattern between rows; with four tiles to a row the second
        // starts at orientation 1 instead of repeating the first.
        ++k;
        rowByte = uint8_t(rowByte + 5);
    }
}

}  // namespace Client::Interface
