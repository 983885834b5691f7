// Reading back the minimap's marks: the satellite view drawn alone into a
// display of the test's own, its quads as icons with their middle, texels
// and colour.
#pragma once

#include "interface/StrategicMapSatellite.h"
#include "logic/world/LevelMapPlacement.h"
#include "tests/ui/UIDisplayTestSupport.h"
#include "ui/UIDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace minimaptest {

using Client::Interface::CStrategicMapSatellite;

// One icon as the display holds it: the middle of its corners, its texels
// and the colour of its first corner.
struct SIcon {
    float x, y;
    int16_t u0, v0, u1, v1;
    uint32_t colour;
};

// The desktop pixel of a level point on the view as it stands.
inline SUIPoint OnMap(const CStrategicMapSatellite& view, const Logic::Kv::SLevelMapPlacement& placement,
                      const CMatVector3& p)
{
    const SUIPoint at = view.WorldToWindow(Logic::Kv::LevelToWorldMapPosition(p, placement));
    return SUIPoint{int16_t(at.x + view.rect.left), int16_t(at.y + view.rect.top)};
}

// Whether a 16-pixel icon centred there lies wholly inside the view.
inline bool Inside(const CStrategicMapSatellite& view, SUIPoint p)
{
    const SUIRect& r = view.rect;
    return p.x - 8 >= r.left + 1 && p.x + 8 < r.right && p.y - 8 >= r.top + 1 && p.y + 8 < r.bottom;
}

// The view drawn alone at a running time; every quad it added.
inline std::vector<SIcon> Draw(CStrategicMapSatellite& view, float time)
{
    CUIDisplay ui(100, 400, 40, 0);
    ui.BeginFrame();
    ui.SetLayer(0);
    view.runningTime = time;
    // The camera where it is going, which no frame time changes.
    view.frameTime = 0.0f;
    view.Draw(ui);
    ui.ClearBatches();
    const std::vector<uitest::SQuadVertex> v = uitest::QuadVertices(ui.QuadStream(), 0);
    std::vector<SIcon> icons;
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
        SIcon icon{0.0f, 0.0f, v[i].u, v[i].v, v[i].u, v[i].v, v[i].colour};
        for (size_t k = i; k < i + 4; ++k) {
            icon.x += float(v[k].x) / 4.0f;
            icon.y += float(v[k].y) / 4.0f;
            icon.u0 = std::min(icon.u0, v[k].u);
            icon.v0 = std::min(icon.v0, v[k].v);
            icon.u1 = std::max(icon.u1, v[k].u);
            icon.v1 = std::max(icon.v1, v[k].v);
        }
        icons.push_back(icon);
    }
    return icons;
}

// The icons that show the picture of the row and column.
inline std::vector<SIcon> WithPicture(const CStrategicMapSatellite& view, const std::vector<SIcon>& icons,
                                      uint32_t row, uint32_t column)
{
    const SUIRect& r = view.Image(row, column).rect;
    std::vector<SIcon> out;
    for (const SIcon& icon : icons)
        if (icon.u0 == r.left && icon.v0 == r.top && icon.u1 == r.right && icon.v1 == r.bottom)
            out.push_back(icon);
    return out;
}

// The icon within a pixel of the point, copied out: the list is often a
// temporary.
inline std::optional<SIcon> At(const std::vector<SIcon>& icons, SUIPoint p)
{
    for (const SIcon& icon : icons)
        if (std::fabs(icon.x - float(p.x)) <= 1.0f && std::fabs(icon.y - float(p.y)) <= 1.0f)
            return icon;
    return std::nullopt;
}

// One line as the display holds it: its two ends in desktop pixels, the
// colour of its first end and the layer of its batch.
struct SLine {
    SUIPoint a, b;
    uint32_t colour;
    uint8_t layer;
};

// Every line of the frame the display holds; the frame must be ended
// (ClearBatches) so that its buffers can be read.
inline std::vector<SLine> Lines(const CUIDisplay& display)
{
    const std::vector<uint8_t> bytes = uitest::Bytes(display.LineStream(), display.GetBufferIndex());
    auto point = [&bytes](uint32_t k) {
        return SUIPoint{uitest::Get16(&bytes[8 * k]), uitest::Get16(&bytes[8 * k + 2])};
    };
    std::vector<SLine> out;
    for (const SUILineBatch& batch : display.LineBatches())
        for (uint32_t k = batch.first; k + 1 < batch.first + batch.count && 8 * (k + 2) <= bytes.size(); k += 2)
            out.push_back(SLine{point(k), point(k + 1), uitest::Get32(&bytes[8 * k + 4]), batch.layer});
    return out;
}

// The view at its closest zoom, settled at its target centre.
inline void Settle(CStrategicMapSatellite& view)
{
    view.SetZoom(view.maxZoom);
    view.zoom = view.targetZoom;
    view.centre = view.targetCentre;
    view.viewOffset = view.ComputeViewOffset(view.centre, view.zoom);
}

}  // namespace minimaptest
