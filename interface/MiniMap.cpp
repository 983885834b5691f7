/*
 * Keeps a satellite map view in a HUD window and switches what that view covers. The constructor
 * gives the view provisional bounds and zoom; either mode setter then replaces them from the
 * level's rectangle and centres the view on it. Both setters work on the same child view, so the
 * last successful call decides the mode.
 */
#include "interface/MiniMap.h"

#include "base/BaseLog.h"
#include "interface/Desktop.h"
#include "interface/StrategicMapObjects.h"
#include "interface/StrategicMapSatellite.h"
#include "ui/UIWindowElements.h"

namespace Client::Interface {

namespace {

constexpr float kWorldExtent = 2880.0f;
constexpr uint8_t kFrameLayer = 15;
const SUIColorRecord kFrameColour(0, 0xFF808080u, 0xFF808080u);

}  // namespace

CMiniMap::CMiniMap(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem)
    : CUIWindow(rect, 0), desktop(desktop), gameSystem(gameSystem)
{
    view = new CStrategicMapSatellite(desktop, rect, gameSystem, kViewBits);
    view->SetZoomRange(35.0f, 35.1f);
    view->SetBounds(CMatVector2(kWorldExtent, kWorldExtent), CMatVector2(200.0f, 200.0f),
                    CMatVector2(1000.0f, 1200.0f));
    AddChild(view);
    const SUITemplateImage frame = MapTemplateImage(desktop, kFrameImage);
    CUIFontOutput* font = desktop.GetFontOutput("hud_small");
    // The frame is optional: without its texture or the font the window holds the map alone.
    if (frame.texture != nullptr && font != nullptr) {
        auto* picture = new CUIWindowImageView(rect, font);
        picture->image = frame.texture;
        picture->imageRect = frame.rect;
        picture->imageColor = kFrameColour;
        picture->layer = kFrameLayer;
        AddChild(picture);
    }
}

void CMiniMap::SetWorldMode(const CMatRect& r)
{
    // Drops a picture left by level mode, which would otherwise stay set on the view.
    view->ClearOverviewTexture();
    view->SetBounds(CMatVector2(kWorldExtent, kWorldExtent), CMatVector2(r.GetWidth(), r.GetHeight()),
                    CMatVector2((r.GetLeft() + r.GetRight()) / 2, (r.GetTop() + r.GetBottom()) / 2));
    view->SetZoomRange(12.25f, 42.0f);
    view->SetZoom(12.25f);
}

bool CMiniMap::SetLevelMode(const CMatRect& r, const std::string& overviewTexture)
{
    // An empty rectangle would give the map no extent to divide by.
    if (!(r.GetWidth() > 0.0f) || !(r.GetHeight() > 0.0f)) {
        // The tests above ask for "not greater than zero", so a NaN size is refused as well as a
        // negative one.
        BaseLog("minimap: level rectangle of no size refused, mode kept");
        return false;
    }
    const CMatVector2 extent(r.GetWidth(), r.GetHeight());
    view->SetBounds(extent, extent, CMatVector2((r.GetLeft() + r.GetRight()) / 2, (r.GetTop() + r.GetBottom()) / 2));
    // Zoom scales with the level's width: 576 gives 10, hence a range of 5 to 12.001 and a start
    // at 5.
    const float z = r.GetWidth() * 50.0f / kWorldExtent;
    view->SetZoomRange(z * 0.5f, z * 1.2f + 0.001f);
    view->SetZoom(z * 0.5f);
    view->SetOverviewTexture(overviewTexture);
    return true;
}

}  // namespace Client::Interface
