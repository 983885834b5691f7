/*
 * Runs the map view: input and drawing around one camera, described by zoom, centre and the
 * viewOffset derived from them. SetCentre, SetZoom, the mouse and the followed game camera move
 * target values, and Smooth eases the drawn ones toward them. Update rebuilds the markers, reads
 * the mouse, settles the rotation and then lays the markers out; Draw paints the map picture and
 * the overlays chosen by the config bits and ends with Smooth. WorldToWindow and WindowToWorld
 * serve both halves, which relies on zoom and viewOffset staying unchanged from layout to drawing.
 */
#include "interface/StrategicMapSatellite.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "display/DspIndices.h"
#include "display/DspTexture.h"
#include "display/DspVertices.h"
#include "display/DspView.h"
#include "game/Combat.h"
#include "game/Cursor.h"
#include "game/MouseControl.h"
#include "game/Player.h"
#include "game/WorldMarker.h"
#include "game/FogOfWar.h"
#include "game/StrategyCamera.h"
#include "game/KvSystem.h"
#include "game/WorldView.h"
#include "input/CntrlMain.h"
#include "interface/Desktop.h"
#include "interface/InterfaceMonitorEffect.h"
#include "interface/StrategicMapObjects.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldQuestManager.h"
#include "materials/DspStdMaterials.h"
#include "math/MatFrustum.h"
#include "math/MatRect.h"
#include "logic/world/World.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "navigation/NavMesh.h"
#include "ui/UIDesktop.h"
#include "ui/UIDisplayQuad3DElement.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Client::Interface {

namespace {

// Each row holds the template ids for the two columns of Image. Row numbers double as the
// character kinds and as kMineRow, kWorldMarkerRow and kVehicleRow below, so rows cannot be
// reordered on their own.
constexpr uint32_t kImageIds[CStrategicMapSatellite::kImageRows][2] = {
    {50, 133}, {52, 134}, {54, 136}, {57, 137}, {420, 420}, {419, 419}, {422, 422}, {421, 421}, {424, 424}, {459, 459}};
constexpr uint32_t kFurtherImageIds[CStrategicMapSatellite::kFurtherImages] = {368, 349, 81, 90, 411};
// Keeps window positions inside int16_t with room to subtract: two points at opposite limits lie
// 30000 apart, still below 32767.
constexpr float kPixelLimit = 15000.0f;
constexpr int kRegionExtents = 6;
constexpr int kRegionFilter = 6;
constexpr uint32_t kRegionText = 440;
constexpr uint32_t kLocationNameText = 220;
constexpr uint32_t kMoveText = 95, kAppendText = 96;
constexpr uint8_t kObjectLayerBase = 16;
constexpr float kRoutePreviewAlpha = 0.7f;
constexpr uint32_t kAreaPatternImage = 432;
// Colour ids of the tactical layers: the controlled mercenary, friends,
// hostiles, faction 1 and the neutral side.
constexpr uint32_t kCurrentColour = 16, kFriendColour = 17, kHostileColour = 18, kAllyColour = 20,
                   kNeutralColour = 34;
// How far the view lines reach from the camera, and the share of that the
// near edge lies out.
constexpr float kViewLineReach = 500.0f;
constexpr float kViewLineNearShare = 0.2f;
// Icon rows of the tactical layers.
constexpr uint32_t kMineRow = 7, kWorldMarkerRow = 8, kVehicleRow = 9;
enum : uint32_t {
    kCharacterFriend = 0,
    kCharacterCurrent = 1,
    kCharacterHostile = 2,
    kCharacterNeutral = 3,
    kCharacterQuestDone = 5,
    kCharacterQuestOffered = 6,
};
// The neutral side and the alert level at which a hostile is still calm.
constexpr int32_t kNeutralFaction = 5, kAllyFaction = 1, kCalmAlertLevel = 1;

// Channels go in as red, green, blue, alpha and come out with alpha in the top byte. Each one is
// cut to its low byte, not clamped, so 256 turns into 0; the pulses fed in have to keep their sums
// within 0 to 255.
uint32_t Argb(int32_t r, int32_t g, int32_t b, int32_t a)
{
    auto byte = [](int32_t v) { return uint32_t(v) & 0xFFu; };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

int16_t ClampPixel(float v)
{
    // std::clamp passes a NaN through, and converting that to an integer is undefined, so it is
    // caught first. A division by a zero extent can produce one.
    if (std::isnan(v))
        return 0;
    return int16_t(std::clamp(v, -kPixelLimit, kPixelLimit));
}

bool Held(const CCntrlMain* device, int32_t key)
{
    return device != nullptr && device->GetKey(key) >= 1;
}

SUIRect Ordered(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return SUIRect{int16_t(std::min(x0, x1)), int16_t(std::min(y0, y1)), int16_t(std::max(x0, x1)),
                   int16_t(std::max(y0, y1))};
}

SUIRect Clamped(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t w, int32_t h)
{
    // A band wholly outside the window collapses to zero width instead of being dropped: with w =
    // 800, x from -250 to -50 becomes 0 to 0, and 900 to 1100 becomes 801 to 801.
    return SUIRect{int16_t(std::clamp(x0, 0, w + 1)), int16_t(std::clamp(y0, 0, h + 1)),
                   int16_t(std::clamp(x1, 0, w + 1)), int16_t(std::clamp(y1, 0, h + 1))};
}

// The sign of the cross product of p against the line through a and b.
int32_t SegmentSideTest(SUIPoint a, SUIPoint b, SUIPoint p)
{
    // The points are 16-bit, so differences can reach 65535 and their products pass the range of
    // 32 bits; widening the first factor makes the multiplication 64-bit.
    const int64_t cross = int64_t(b.x - a.x) * (p.y - a.y) - int64_t(b.y - a.y) * (p.x - a.x);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

bool SegmentsCross(SUIPoint a, SUIPoint b, SUIPoint c, SUIPoint d)
{
    // Two segments cross when each one's ends lie on different sides of the other's line. A side
    // of 0 means a point on the line, and the product test lets it pass, so touching counts as
    // crossing.
    return SegmentSideTest(a, b, c) * SegmentSideTest(a, b, d) <= 0 &&
           SegmentSideTest(c, d, a) * SegmentSideTest(c, d, b) <= 0;
}

// 0 the mercenaries and faction 1, 1 the neutral side, 2 everybody else.
int32_t SideClass(int32_t faction)
{
    if (faction == 0 || faction == kAllyFaction)
        return 0;
    return faction == kNeutralFaction ? 1 : 2;
}

// The first colour blended toward light grey for a positive swing, toward
// black for a negative one; the second stays.
SUIColorRecord Swing(SUIColorRecord record, int32_t k)
{
    if (k >= 0)
        record.colorA = UIColorLerp(record.colorA, Argb(240, 240, 240, 255), uint32_t(k));
    else
        record.colorA = UIColorLerp(record.colorA, Argb(0, 0, 0, 255), uint32_t(-k));
    return record;
}

bool Listed(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

int32_t MatRoundHalfUp(float x)
{
    // Halves go up and whole numbers stay: 2.5 has the fraction 0.5 and is raised to 3. For 2.3
    // the shift by just under a half gives about 1.8, which lround takes to 2.
    const float fraction = std::fmod(x, 1.0f);
    if (fraction >= 0.5f || fraction == 0.0f)
        return int32_t(std::ceil(x));
    return int32_t(std::lround(x - 0.49999988f));
}

// The inside test leaves out the right and bottom edges, like a pixel rectangle, but a segment
// that merely touches one of them still passes the crossing tests. A segment lying fully within is
// caught by the first test, since it crosses no edge.
bool SegmentIntersectsRect(SUIPoint a, SUIPoint b, const SUIRect& r)
{
    auto inside = [&r](SUIPoint p) { return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom; };
    if (inside(a) || inside(b))
        return true;
    const SUIPoint lt{r.left, r.top}, rt{r.right, r.top}, lb{r.left, r.bottom}, rb{r.right, r.bottom};
    return SegmentsCross(a, b, lt, lb) || SegmentsCross(a, b, lt, rt) || SegmentsCross(a, b, rt, rb) ||
           SegmentsCross(a, b, lb, rb);
}

CStrategicMapSatellite::CStrategicMapSatellite(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem,
                                               uint32_t config)
    : CUIWindow(rect, 0), config(config), desktop(desktop), gameSystem(gameSystem)
{
    const float w = float(Width()), h = float(Height());
    // size is the pixel length the whole map extent has at zoom 1, and the unit of ViewPosition.
    // Off-screen it must equal the side of the square target; otherwise the window's height sets
    // the scale and a wide window shows more to the sides.
    size = (config & kOffscreen) ? std::max(w, h) : h;
    monitor = std::make_unique<CMonitorEffect>(&desktop, rect);
    monitor->intensity = 0.75f;
    monitor->bandCount = kMonitorBandRows;
    CreateRenderResources();

    for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t r = 0; r < 4; ++r) {
            // Names carry the column first while the array runs row by row: column 1, row 2 is
            // wmap1_2.dds and lands at index 9. RenderMapImage and CollectMapQuads read it with
            // the same r * 4 + c.
            const std::string name = BaseFormat("wmap%d_%d.dds", c, r);
            auto& tile = tiles[r * 4 + c];
            tile = std::make_unique<CDspStdTexture>(name, 0u);
            // The map is drawn with what loaded; a missing tile shows the fallback.
            CDspTextures* textures = DspTextures();
            if (tile->IsMissing() || (textures != nullptr && textures->IsFallback(tile->GetId())))
                BaseLog("satellite map: tile " + name + " not loaded, drawn with the fallback texture");
        }

    CUIFontOutput* font = desktop.GetFontOutput("hud_small");
    if (font != nullptr) {
        selectionLabel = new CUIWindowTextView(
            SUIRect{int16_t(rect.left + 50), int16_t(rect.bottom - 30), int16_t(rect.left + 250), int16_t(rect.bottom - 10)},
            font, u"");
        selectionLabel->layer = 9;
        AddChild(selectionLabel);
        SetVisible(selectionLabel, false);
    }

    for (uint32_t row = 0; row < kImageRows; ++row)
        for (uint32_t column = 0; column < 2; ++column) {
            const SUITemplateImage image = MapTemplateImage(desktop, kImageIds[row][column]);
            images[row * 2 + column] = SImage{image.texture, image.rect};
        }
    for (uint32_t i = 0; i < kFurtherImages; ++i) {
        const SUITemplateImage image = MapTemplateImage(desktop, kFurtherImageIds[i]);
        images[kImageRows * 2 + i] = SImage{image.texture, image.rect};
    }

    // Created whatever the config says, because the selection methods and Update use it without a
    // null check. The route preview and the label, by contrast, depend on a font and may stay
    // null, so their users test them.
    objectLayer = std::make_unique<CStrategicMapObjectLayer>(kObjectLayerBase - 7, desktop, *this, rect);
    if (desktop.GetFontOutput("MapObject") != nullptr) {
        routePreview = new CStrategicMapPathPreview(desktop, SUIPoint{rect.left, rect.top}, kObjectLayerBase);
        routePreview->SetAlpha(kRoutePreviewAlpha, true);
        AddChild(routePreview);
        SetVisible(routePreview, false);
    }
}

CStrategicMapSatellite::~CStrategicMapSatellite()
{
    // The pools are children; the layer only forgets them.
    objectLayer.reset();
    ReleaseRenderResources();
}

Logic::Kv::CWorld* CStrategicMapSatellite::GetWorld() const
{
    if (gameSystem == nullptr)
        return nullptr;
    Logic::Kv::CSystem* rules = gameSystem->GetKvLogicSystem();
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

CDspTexture* CStrategicMapSatellite::GetTile(uint32_t index) const
{
    return index < kTileCount ? tiles[index].get() : nullptr;
}

CDspTexture* CStrategicMapSatellite::GetOverviewTexture() const
{
    return overview.get();
}

// --- camera ------------------------------------------------------------------------

void CStrategicMapSatellite::SetCentre(const CMatVector2& position)
{
    // Sets where the view is heading; the drawn centre follows in Smooth. The limit is a full
    // extent to either side of boundsCentre, so with a centre of 0 and an extent of 1000 positions
    // from -1000 to 1000 are kept.
    targetCentre.x = std::clamp(position.x, boundsCentre.x - extent.x, boundsCentre.x + extent.x);
    targetCentre.y = std::clamp(position.y, boundsCentre.y - extent.y, boundsCentre.y + extent.y);
}

void CStrategicMapSatellite::SetZoom(float value)
{
    // std::clamp needs its lower limit not above the upper one, so an inverted range falls back to
    // minZoom for both.
    targetZoom = std::clamp(value, minZoom, std::max(minZoom, maxZoom));
    SetCentre(targetCentre);
}

void CStrategicMapSatellite::SetZoomRange(float minimum, float maximum)
{
    minZoom = minimum;
    maxZoom = maximum;
    if (targetZoom < minZoom)
        targetZoom = minZoom;
    else if (targetZoom > maxZoom)
        targetZoom = maxZoom;
}

void CStrategicMapSatellite::SetBounds(const CMatVector2& newExtent, const CMatVector2& newAreaSize,
                                       const CMatVector2& newCentre)
{
    // The limits have to be stored before SetCentre, which clamps against them. extent is later a
    // divisor in the view conversions, so neither component may be zero.
    extent = newExtent;
    areaSize = newAreaSize;
    boundsCentre = newCentre;
    SetCentre(boundsCentre);
}

void CStrategicMapSatellite::MoveCentre(const CMatVector2& delta)
{
    SetCentre(CMatVector2(targetCentre.x + delta.x, targetCentre.y + delta.y));
}

void CStrategicMapSatellite::SetOverviewTexture(const std::string& fileName)
{
    overview = std::make_unique<CDspStdTexture>(fileName, 0u);
}

void CStrategicMapSatellite::ClearOverviewTexture()
{
    overview.reset();
}

// Finds the offset that brings the position to the window's middle. The last term for x makes up
// for a width that differs from size: at 1600 by 800 and zoom 1, w / size is 2, the term adds 0.5,
// and the point lands at view x 0.5, pixel (0.5 + 0.5) * 800 = 800, half of 1600. On screen the
// height needs no such term, as size equals it.
CMatVector2 CStrategicMapSatellite::ComputeViewOffset(const CMatVector2& position, float atZoom) const
{
    const float px = std::clamp(position.x, boundsCentre.x - extent.x, boundsCentre.x + extent.x);
    const float py = std::clamp(position.y, boundsCentre.y - extent.y, boundsCentre.y + extent.y);
    const float w = float(Width());
    return CMatVector2((extent.x - px) / extent.x - 0.5f - 0.5f * (1.0f - w / size) / atZoom,
                       (extent.y - py) / extent.y - 0.5f);
}

CMatVector2 CStrategicMapSatellite::ViewPosition(const CMatVector2& p) const
{
    return CMatVector2((viewOffset.x + p.x / extent.x - 0.5f) * zoom, (viewOffset.y + p.y / extent.y - 0.5f) * zoom);
}

// Turns the view position about the square's middle, scales it to pixels and takes off the margin
// by which the off-screen square exceeds the window. For a window of 800 by 600 the square has
// side 800 and oy is 100: the middle point is 400 in the target and 800 * (0.5 + 0.125) - 200 =
// 300 in the window. With noOffscreenOffset the target's 400 is returned. The result is relative
// to the window's corner, not the desktop's.
SUIPoint CStrategicMapSatellite::WorldToWindow(const CMatVector2& p, bool ignoreRotation, bool noOffscreenOffset) const
{
    const float a = ignoreRotation ? 0.0f : rotation;
    float ox = 0.0f, oy = 0.0f;
    if ((config & kOffscreen) && !noOffscreenOffset) {
        ox = std::trunc((size - float(Width())) * 0.5f);
        oy = std::trunc((size - float(Height())) * 0.5f);
    }
    const CMatVector2 v = ViewPosition(p);
    const float c = std::cos(a), s = std::sin(a);
    const float rx = v.x * c - v.y * s, ry = v.x * s + v.y * c;
    return SUIPoint{ClampPixel(size * (rx + 0.5f + ox / size) - 2.0f * ox),
                    ClampPixel(size * (ry + 0.5f + oy / size) - 2.0f * oy)};
}

CMatVector2 CStrategicMapSatellite::WindowToWorld(int32_t x, int32_t y) const
{
    // Undoes ViewPosition step by step, starting from desktop coordinates. Neither rotation nor
    // the off-screen margin enters, so it inverts WorldToWindow when both are zero.
    float mx = float(x - rect.left) / size - 0.5f, my = float(y - rect.top) / size - 0.5f;
    mx = mx / zoom - viewOffset.x;
    my = my / zoom - viewOffset.y;
    return CMatVector2((mx + 0.5f) * extent.x, (my + 0.5f) * extent.y);
}

void CStrategicMapSatellite::Smooth()
{
    // The steps are shares of the remaining way, scaled by the frame's length: at 0.02 seconds
    // zoom covers 14 percent and the centre 24. Capping at 1 makes a long frame land on the target
    // rather than shoot past it. viewOffset comes last because it depends on both results.
    const float t = std::clamp(7.0f * frameTime, 0.0f, 1.0f);
    zoom += (targetZoom - zoom) * t;
    const float u = std::clamp(12.0f * frameTime, 0.0f, 1.0f);
    centre.x += (targetCentre.x - centre.x) * u;
    centre.y += (targetCentre.y - centre.y) * u;
    viewOffset = ComputeViewOffset(centre, zoom);
}

// --- selection ---------------------------------------------------------------------

void CStrategicMapSatellite::ClearSelection()
{
    selected = nullptr;
    if (selectionLabel != nullptr)
        SetVisible(selectionLabel, false);
    objectLayer->SelectIndex(-1);
}

void CStrategicMapSatellite::SelectObject(int32_t index)
{
    ClearSelection();
    CStrategicMapObjectWindow* window = objectLayer->SelectIndex(index);
    if (window == nullptr)
        return;
    Logic::Kv::CWorld* world = GetWorld();
    selected = world != nullptr ? world->GetWorldObject(window->objectKind, window->objectId) : nullptr;
    if (selected != nullptr && selected->GetKind() == Logic::Kv::CWorldObject::KIND_LOCATION &&
        selectionLabel != nullptr) {
        selectionLabel->text = desktop.GetText(CDesktop::kMainText, uint32_t(kLocationNameText + selected->GetId()));
        SetVisible(selectionLabel, true);
    }
}

void CStrategicMapSatellite::SelectObjectById(int32_t squadId)
{
    // A negative index, for a squad without a marker, keeps the current selection.
    const int32_t index = objectLayer->FindSquadIndex(squadId);
    if (index >= 0)
        SelectObject(index);
}

Logic::Kv::CWorldObject* CStrategicMapSatellite::WorldObjectAt(int32_t index) const
{
    const CStrategicMapObjectWindow* window = objectLayer->GetObjectWindow(index);
    Logic::Kv::CWorld* world = GetWorld();
    if (window == nullptr || world == nullptr)
        return nullptr;
    return world->GetWorldObject(window->objectKind, window->objectId);
}

// --- update ------------------------------------------------------------------------

bool CStrategicMapSatellite::Update(CUIControls& input, float dt)
{
    frameTime = dt;
    const CCntrlMain* device = input.device;
    appendFlag = (Held(device, kLeftShift) || Held(device, kRightShift)) ? 1 : 0;
    // Alt flips pathMode between 0 and 1. The exact value 1 is tested, unlike in Held, where any
    // value from 1 up counts; with that looser test a held key would keep flipping the mode.
    if (device != nullptr && (device->GetKey(kLeftAlt) == 1 || device->GetKey(kRightAlt) == 1))
        pathMode = 1 - pathMode;
    // Hidden on each update and shown again by ShowRegionAndRoute when a leg was planned, so an
    // old route does not linger once the pointer leaves.
    if (routePreview != nullptr)
        SetVisible(routePreview, false);
    const bool objects = (config & (kStrategicObjects | kBattles)) != 0;
    // The markers are refreshed ahead of the base update, which reports the hover, but placed by
    // Layout further down, once FollowCamera has settled the rotation.
    if (objects)
        objectLayer->Rebuild(gameSystem);

    const bool hovered = CUIWindow::Update(input, dt);

    runningTime += dt;
    if (!(config & kNoMonitor)) {
        monitor->active = !(config & kNoMonitorBars);
        monitor->Update(dt, SUIRect{0, 0, 1, 1});
    }

    if (hovered) {
        flags |= WF_MOUSE_OVER;
        HandleMouse(input);
    } else {
        flags &= ~WF_MOUSE_OVER;
    }

    rotation = 0.0f;
    if (config & kFollowCamera)
        FollowCamera();

    if (objects) {
        objectLayer->Layout(*this);
        if (hovered)
            ShowRegionAndRoute(input);
    }
    return hovered;
}

// Handles two exclusive drags, panning with the left button and zooming with the middle button or
// Ctrl, plus the wheel. Over a child window it moves nothing and asks for cursor shape 0, leaving
// the drag flags as they were. mouseWorld is refreshed in either case, since the crosshair, the
// region lookup and the route planning read it.
void CStrategicMapSatellite::HandleMouse(CUIControls& input)
{
    const CCntrlMain* device = input.device;
    const int32_t x = input.cursorX, y = input.cursorY;
    const int32_t dx = device != nullptr ? device->GetMotionX() : 0;
    const int32_t dy = device != nullptr ? device->GetMotionY() : 0;
    const int32_t wheel = device != nullptr ? device->GetWheel() : 0;
    int32_t shape = 0;
    bool busy = false;
    if (!(flags & WF_HOVER_WITHIN)) {
        shape = kCursorMap;
        const int32_t left = device != nullptr ? device->GetButton(0) : 0;
        if (left >= 1 && !zoomDragging) {
            if (panning) {
                // Map units per step of mouse motion, shrinking with the root of the zoom: an
                // extent of 1000 at zoom 4 gives 0.75. Both axes use extent.x, so a diagonal drag
                // keeps its direction.
                const float scale = extent.x * 0.0015f / std::sqrt(zoom);
                MoveCentre(CMatVector2(float(dx) * scale, float(dy) * scale));
            } else {
                if (left == 1) {
                    pressPosition = SUIPoint{int16_t(x), int16_t(y)};
                    panning = 0;
                }
                const float ex = float(x - pressPosition.x), ey = float(y - pressPosition.y);
                // A drag has to leave the press point by more than 5 pixels, so a slightly shaky
                // click does not move the map: an offset of (3, 4) is exactly 5 and does not count
                // yet.
                if (std::sqrt(ex * ex + ey * ey) > 5.0f)
                    panning = 1;
            }
        } else {
            panning = 0;
            const bool middle = device != nullptr && device->GetButton(2) >= 1;
            if (middle || Held(device, kLeftCtrl) || Held(device, kRightCtrl)) {
                // The first update just arms the drag and its motion is dropped. After that the
                // step grows with the zoom: a vertical motion of 10 at zoom 2 changes the target
                // by -0.1.
                if (!zoomDragging)
                    zoomDragging = 1;
                else
                    SetZoom(zoom * -0.005f * float(dy) + targetZoom);
                shape = kCursorZoom;
                busy = true;
            } else {
                zoomDragging = 0;
            }
        }
        if (panning) {
            busy = true;
            shape = kCursorPan;
        }
        if (wheel != 0)
            SetZoom(zoom * 0.3f * float(wheel) + targetZoom);
    }
    mouseWorld = WindowToWorld(x, y);
    SetCursor(shape, busy);
}

void CStrategicMapSatellite::SetCursor(int32_t shape, bool busy)
{
    Game::Kv::CCursor* cursor = desktop.GetCursor();
    // The game's cursor has no busy picture of its own: the flag is kept
    // for the owner, the shape goes to the cursor.
    cursorBusy = busy ? 1 : 0;
    if (shape != cursorShape) {
        cursorShape = shape;
        if (cursor != nullptr)
            cursor->SetCursor(shape);
    }
}

void CStrategicMapSatellite::FollowCamera()
{
    const Logic::Kv::CSystemLevelInstance* level = RunningLevel();
    if (level == nullptr)
        return;
    // A running level implies a game system, so gameSystem needs no check here. The camera's
    // target is converted to world map units and then goes through SetCentre's limits and easing
    // like any other move.
    const CCamTarget& camera = gameSystem->GetStrategyCamera().GetRenderedCamera();
    SetCentre(Logic::Kv::LevelToWorldMapPosition(camera.target, level->GetMapPlacement()));
    rotation = (config & kOffscreen) ? camera.yaw : 0.0f;
}

void CStrategicMapSatellite::ShowRegionAndRoute(CUIControls& input)
{
    Logic::Kv::CWorld* world = GetWorld();
    int32_t region = 0;
    CNavMesh* mesh = world != nullptr ? world->GetWorldMap().GetNavMesh() : nullptr;
    if (mesh != nullptr) {
        // The map lies flat in the navigation mesh: its y is the mesh's z. The region stays 0 when
        // no polygon is found nearby, and that still gets a tooltip, text 440.
        CMatVector3 point(mouseWorld.x, 0.0f, mouseWorld.y);
        uint32_t ref = 0;
        if (mesh->FindNearestPolyWithExtents(point, ref, kRegionFilter, kRegionExtents) && ref != 0)
            region = mesh->GetPolyArea(ref);
    }
    const bool overChild = (flags & WF_HOVER_WITHIN) != 0;
    if (!overChild)
        ShowToolTip(desktop.GetText(CDesktop::kMainText, uint32_t(kRegionText + region)));

    if (selected == nullptr || selected->GetKind() != Logic::Kv::CWorldObject::KIND_PLAYER_SQUAD)
        return;
    // The kind test above is what makes this cast valid.
    auto* squad = static_cast<Logic::Kv::CWorldObjectSquad*>(selected);
    Logic::Kv::CWorldObjectSquad::Leg leg;
    // Planned anew in each update for the present pointer position, so the preview and the travel
    // time follow the mouse. The leg becomes an order through AddLeg below, but not while the view
    // follows the camera or the pointer is over a child.
    const bool planned = squad->PlanLeg(leg, mouseWorld, pathMode, appendFlag != 0);
    if (planned) {
        if (routePreview != nullptr) {
            routePreview->SetRoute(std::vector<CMatVector2>(leg.begin(), leg.end()));
            routePreview->Layout(*this);
            SetVisible(routePreview, true);
        }
        const CCntrlMain* device = input.device;
        if (!(config & kFollowCamera) && !overChild && device != nullptr && device->GetButton(1) == 1)
            squad->AddLeg(leg, appendFlag != 0);
    }
    if (overChild || region == 0)
        return;
    std::u16string label = desktop.GetText(CDesktop::kHelpText, appendFlag ? kAppendText : kMoveText);
    if (planned && !leg.empty()) {
        const uint32_t minutes = squad->EstimateTravelMinutes(leg);
        // Minutes are padded to two digits: 125 minutes reads (2h 05m).
        label += BaseFormat(std::u16string_view(u" (%dh %2.2dm)"), minutes / 60, minutes % 60);
    }
    ShowToolTip(label);
}

// --- drawing -----------------------------------------------------------------------

bool CStrategicMapSatellite::TileGrid(int32_t& tile, float& x0, float& y0) const
{
    // The 4 by 4 tiles cover the whole extent, and the origin is found from its middle, two tiles
    // back: with size 800, zoom 1 and offset 0 a tile is 200 pixels, the middle 400 and x0 0.
    // Rounding down keeps tiles a whole number of pixels wide, and the lost rest is shared by both
    // sides. A view too small for one pixel per tile returns false, which also keeps
    // CollectMapQuads from dividing by zero.
    tile = int32_t(std::floor(size * 0.25f * zoom));
    x0 = (viewOffset.x * zoom + 0.5f) * size - 2.0f * float(tile);
    y0 = (viewOffset.y * zoom + 0.5f) * size - 2.0f * float(tile);
    return tile > 0;
}

void CStrategicMapSatellite::Draw(CUIDisplay& display)
{
    const float t = runningTime;
    // The pulses are sines brought into fixed ranges: p1 20 to 30, p2 0 to 40, p3 and p4 0 to 50,
    // p5 0 to 20, g 90 to 190, s3 within 60 and s10 within 127 of zero. The ranges have to suit
    // Argb, which wraps: 220 + p1 peaks at 250.
    const int32_t p1 = 20 - int32_t(std::trunc((std::sin(2.0f * t) * 0.5f + 0.5f) * -10.0f));
    const int32_t p2 = int32_t(std::trunc((std::sin(2.0f * t + std::numbers::pi_v<float> / 2.0f) * 0.5f + 0.5f) * 40.0f));
    const int32_t p3 = int32_t(std::trunc((std::sin(5.0f * t) * 0.5f + 0.5f) * 50.0f));
    const int32_t g = 140 - int32_t(std::trunc(std::sin(2.5f * t) * -50.0f));
    const int32_t s3 = int8_t(std::trunc(std::sin(3.0f * t) * 60.0f));
    const int32_t s10 = int8_t(std::trunc(std::sin(10.0f * t) * 127.0f));
    const int32_t p4 = int32_t(std::trunc((std::sin(10.0f * t) * 0.5f + 0.5f) * 50.0f));
    const int32_t p5 = int32_t(std::trunc((std::sin(10.0f * t + 0.5f) * 0.5f + 0.5f) * 20.0f));

    const uint32_t tint = (config & kBlueTint) ? Argb(50 + p1, 80 + p1, 180 + p1, 255)
                                               : Argb(220 + p1, 220 + p1, 220 + p1, 255);
    DrawMapImage(display, tint);
    if (overview == nullptr && !(config & kOffscreen))
        DrawGrid(display, p2);
    if (!(config & kFollowCamera) && (flags & WF_MOUSE_OVER) && !(flags & WF_HOVER_WITHIN))
        DrawCrosshair(display, p3);
    if (config & kStrategicObjects)
        DrawLocationAreas(display);
    // Once the target has been drawn it holds the shading already; painting it here too would
    // darken the outside twice.
    if ((config & kOutsideShading) && !targetDrawn)
        DrawOutsideShading(display);
    if (!(config & kNoMonitor)) {
        CDspTexture* picture = tiles[0].get();
        monitor->Draw(picture, display, uint8_t(drawLayer + 2));
    }
    if (config & kTacticalMarkers)
        DrawTacticalMarkers(display, s10, p4);
    if (config & kLevelCharacters)
        DrawLevelCharacters(display, s3, s10);
    if (config & kBattles)
        DrawBattles(display, g);
    if (config & kViewLines)
        DrawViewLines(display, p5);
    // Smooth changes zoom and viewOffset, so it runs after the last layer. Moved further up, the
    // layers drawn after it would sit apart from the map picture and from the markers laid out in
    // Update.
    Smooth();
}

// Describes the map picture as window-relative quads from one of three sources: the finished
// target, else the overview, else the tiles. An empty result means nothing is visible.
void CStrategicMapSatellite::CollectMapQuads(std::vector<SMapQuad>& out) const
{
    out.clear();
    const int32_t w = Width(), h = Height();
    if (renderTarget != nullptr && targetDrawn) {
        const int32_t tw = int32_t(renderTarget->GetWidth()), th = int32_t(renderTarget->GetHeight());
        // Cuts the window's share out of the middle of the square: an 800 target behind an 800 by
        // 600 window gives the source rows 100 to 700. The angle is 0 because the target's
        // contents are turned already.
        const SUIRect source{int16_t((tw - w) / 2), int16_t((th - h) / 2), int16_t(tw - (tw - w) / 2),
                             int16_t(th - (th - h) / 2)};
        out.push_back(SMapQuad{renderTarget.get(), 0.0f, 0.0f, float(w), float(h), source, SUIPoint{0, 0}, 0.0f});
        return;
    }

    if (overview != nullptr) {
        // The corners are taken unturned because the quad carries the rotation itself, about its
        // pivot.
        const SUIPoint a =
            WorldToWindow(CMatVector2(boundsCentre.x - areaSize.x / 2, boundsCentre.y - areaSize.y / 2), true);
        const SUIPoint b =
            WorldToWindow(CMatVector2(boundsCentre.x + areaSize.x / 2, boundsCentre.y + areaSize.y / 2), true);
        const int32_t vl = std::max<int32_t>(a.x, 0), vt = std::max<int32_t>(a.y, 0);
        const int32_t vr = std::min<int32_t>(b.x, w), vb = std::min<int32_t>(b.y, h);
        // Drops a picture that misses the window and, with the last two tests, one squeezed to no
        // width or height, which would divide by zero below.
        if (vr <= vl || vb <= vt || b.x == a.x || b.y == a.y)
            return;
        const float texW = float(overview->GetWidth()), texH = float(overview->GetHeight());
        // The texture part follows the clipped part in proportion. A picture from x -100 to 300
        // with a texture 1024 texels wide has 256 texels cut off at the left and shows 768, that
        // is 300 of its 400 pixels.
        const int32_t tx = int32_t(float(vl - a.x) * texW / float(b.x - a.x));
        const int32_t tw = int32_t(float(vr - vl) * texW / float(b.x - a.x));
        const int32_t ty = int32_t(float(vt - a.y) * texH / float(b.y - a.y));
        const int32_t th = int32_t(float(vb - vt) * texH / float(b.y - a.y));
        out.push_back(SMapQuad{overview.get(), float(vl), float(vt), float(vr), float(vb),
                               SUIRect{int16_t(tx), int16_t(ty), int16_t(tx + tw), int16_t(ty + th)},
                               SUIPoint{int16_t(tx + tw / 2), int16_t(ty + th / 2)}, rotation});
        return;
    }

    int32_t tile;
    float x0, y0;
    if (!TileGrid(tile, x0, y0))
        return;
    for (int32_t r = 0; r < 4; ++r) {
        for (int32_t c = 0; c < 4; ++c) {
            const float left = x0 + float(c * tile), top = y0 + float(r * tile);
            const float right = left + float(tile), bottom = top + float(tile);
            const float cl = std::max(left, 0.0f), ct = std::max(top, 0.0f);
            const float cr = std::min(right, float(w)), cb = std::min(bottom, float(h));
            // Written as a negated comparison so that a NaN size is skipped along with the empty
            // ones.
            if (!(cr - cl > 0.0f) || !(cb - ct > 0.0f))
                continue;
            CDspTexture* texture = tiles[uint32_t(r * 4 + c)].get();
            // Texels per screen pixel, taken from the width for both axes, so tiles are treated as
            // square. A 512 texel tile drawn 200 pixels wide has k = 2.56; with 50 pixels cut off
            // at the left it starts at texel 128 and shows 384.
            const float k = float(texture->GetWidth()) / float(tile);
            const int32_t tx = MatRoundHalfUp((cl - left) * k), ty = MatRoundHalfUp((ct - top) * k);
            const int32_t tw = MatRoundHalfUp((cr - cl) * k), th = MatRoundHalfUp((cb - ct) * k);
            out.push_back(SMapQuad{texture, cl, ct, cr, cb,
                                   SUIRect{int16_t(tx), int16_t(ty), int16_t(tx + tw), int16_t(ty + th)},
                                   SUIPoint{int16_t(std::trunc((cr - cl) * k * 0.5f + (cl - left) * k)),
                                            int16_t(std::trunc((cb - ct) * k * 0.5f + (ct - top) * k))},
                                   rotation});
        }
    }
}

void CStrategicMapSatellite::DrawMapImage(CUIDisplay& /*display*/, uint32_t tint)
{
    CUIDisplayQuad3DElement* quads = desktop.GetQuadElement();
    if (quads == nullptr)
        return;
    const float sw = float(desktop.Width()), sh = float(desktop.Height());
    CollectMapQuads(mapQuads);
    for (const SMapQuad& quad : mapQuads)
        quads->AddRotatedTextureQuad(quad.texture,
                                     SUIFloatRect{(quad.left + rect.left) / sw, (quad.top + rect.top) / sh,
                                                  (quad.right + rect.left) / sw, (quad.bottom + rect.top) / sh},
                                     quad.source, tint, false, drawLayer, quad.pivot, quad.angle);
    // The fog of war over the whole tile grid.
    Game::Kv::CFogOfWar* fog = gameSystem != nullptr ? gameSystem->GetFogOfWar() : nullptr;
    CDspTexture* fogTexture = fog != nullptr ? fog->GetTexture() : nullptr;
    int32_t tile;
    float x0, y0;
    // The fog texture is stretched over the whole 4 by 4 grid, so it fits the tiles alone and is
    // skipped for an overview or the target. TileGrid stands last in the condition and fills in
    // the values used below.
    if ((config & kFog) && fogTexture != nullptr && overview == nullptr && !targetDrawn && TileGrid(tile, x0, y0)) {
        const float side = 4.0f * float(tile);
        quads->AddRotatedTextureQuad(fogTexture,
                                     SUIFloatRect{(x0 + rect.left) / sw, (y0 + rect.top) / sh,
                                                  (x0 + side + rect.left) / sw, (y0 + side + rect.top) / sh},
                                     SUIRect{0, 0, int16_t(fogTexture->GetWidth()), int16_t(fogTexture->GetHeight())},
                                     Argb(0, 0, 0, 140), true, drawLayer + 1, SUIPoint{0, 0}, 0.0f);
    }
}

void CStrategicMapSatellite::DrawGrid(CUIDisplay& display, int32_t pulse)
{
    const float step = zoom / 36.0f;
    const int32_t w = Width(), h = Height();
    const SUIPoint offset{rect.left, rect.top};
    auto colour = [pulse](int32_t i) {
        // Odd and even lines pulse against each other: at 40 the odd ones have alpha 100 and the
        // even ones 20.
        const int8_t k = int8_t((i & 1) ? pulse : -pulse);
        return Argb(80, 150 + k / 2, 90, 60 + k);
    };
    for (int32_t i = 0; i < 36; ++i) {
        const float x = (0.5f + (viewOffset.x - 0.5f) * zoom + float(i) * step) * size;
        if (x > 0.0f && x < float(w)) {
            const int16_t ix = int16_t(x);
            display.AddUniformQuad(SUIRect{ix, 0, int16_t(ix + 1), int16_t(h)}, nullptr, SUIRect{0, 0, 1, 1},
                                   colour(i), true, drawLayer + 1, offset);
        }
    }
    for (int32_t j = 0; j < 36; ++j) {
        const float y = (0.5f + (viewOffset.y - 0.5f) * zoom + float(j) * step) * size;
        if (y > 0.0f && y < float(h)) {
            const int16_t iy = int16_t(y);
            display.AddUniformQuad(SUIRect{0, iy, int16_t(w), int16_t(iy + 1)}, nullptr, SUIRect{0, 0, 1, 1},
                                   colour(j), true, drawLayer + 1, offset);
        }
    }
}

void CStrategicMapSatellite::DrawCrosshair(CUIDisplay& display, int32_t pulse)
{
    const uint32_t colour = Argb(130 + pulse, 205 + pulse, 110 + pulse, 90 + pulse / 2);
    const SUIPoint m = WorldToWindow(mouseWorld);
    const int32_t mx = m.x, my = m.y, w = Width(), h = Height();
    // Four arms run from the window's edges to 8 pixels short of the pointer, leaving the spot
    // under it clear. Two of them are given from the far edge, which Ordered turns round.
    const SUIRect segments[4] = {Ordered(mx, 0, mx + 1, my - 8), Ordered(mx, h, mx + 1, my + 8),
                                 Ordered(0, my, mx - 8, my + 1), Ordered(w, my, mx + 8, my + 1)};
    for (const SUIRect& segment : segments)
        display.AddUniformQuad(segment, nullptr, SUIRect{0, 0, 1, 1}, colour, true, drawLayer + 2,
                               SUIPoint{rect.left, rect.top});
}

void CStrategicMapSatellite::DrawLocationAreas(CUIDisplay& display)
{
    Logic::Kv::CWorld* world = GetWorld();
    const SUITemplateImage pattern = MapTemplateImage(desktop, kAreaPatternImage);
    if (world == nullptr || pattern.texture == nullptr || desktop.GetTemplates() == nullptr)
        return;
    const SUIColorRecord friendly = desktop.GetTemplates()->GetColor(17);
    const SUIColorRecord hostile = desktop.GetTemplates()->GetColor(18);
    const int32_t w = Width(), h = Height();
    for (const auto& [id, location] : world->GetWorldMap().GetLocations().GetLocations()) {
        if (!location->IsKnown())
            continue;
        const SUIColorRecord& colour = IsFriendlyFaction(location->GetOwner()) ? friendly : hostile;
        for (const CMatRect& area : location->GetAreas()) {
            const SUIPoint a = WorldToWindow(CMatVector2(area.left, area.top));
            const SUIPoint b = WorldToWindow(CMatVector2(area.right, area.top));
            const SUIPoint c = WorldToWindow(CMatVector2(area.left, area.bottom));
            const SUIRect r{a.x, a.y, b.x, c.y};
            if (r.left > w || r.right < 0 || r.top > h || r.bottom < 0)
                continue;
            // The pattern is anchored to the window in steps of 8 pixels, so neighbouring areas
            // continue it without a seam: an area starting at x 19 begins at texel 3. The source
            // has the size of the screen rectangle, so the pattern is not stretched.
            const int16_t u = int16_t(r.left % 8), v = int16_t(r.top % 8);
            display.AddQuad(r, pattern.texture,
                            SUIRect{u, v, int16_t(u + r.right - r.left), int16_t(v + r.bottom - r.top)}, colour, true,
                            drawLayer + 7, SUIPoint{rect.left, rect.top});
        }
    }
}

void CStrategicMapSatellite::DrawOutsideShading(CUIDisplay& display)
{
    const float hx = areaSize.x / 2, hy = areaSize.y / 2;
    const SUIPoint a = WorldToWindow(CMatVector2(boundsCentre.x - hx, boundsCentre.y - hy));
    const SUIPoint b = WorldToWindow(CMatVector2(boundsCentre.x + hx, boundsCentre.y - hy));
    const SUIPoint c = WorldToWindow(CMatVector2(boundsCentre.x - hx, boundsCentre.y + hy));
    const SUIPoint d = WorldToWindow(CMatVector2(boundsCentre.x + hx, boundsCentre.y + hy));
    const int32_t w = Width(), h = Height();
    // The side bands cover the area's own height, and the upper and lower ones run 200 pixels
    // further at both ends to fill the corners. The bands do not overlap, so the shade is even.
    const SUIRect bands[4] = {Clamped(a.x - 200, a.y, a.x, d.y, w, h),
                              Clamped(b.x, b.y, b.x + 200, b.y + d.y - a.y, w, h),
                              Clamped(a.x - 200, a.y - 200, b.x + 200, a.y, w, h),
                              Clamped(c.x - 200, c.y, d.x + 200, c.y + 200, w, h)};
    for (const SUIRect& band : bands)
        display.AddUniformQuad(band, nullptr, SUIRect{0, 0, 1, 1}, Argb(0, 0, 0, 160), true, drawLayer + 1,
                               SUIPoint{rect.left, rect.top});
}

int32_t CStrategicMapSatellite::BattleMarkerSize() const
{
    // Grows with the zoom from a fixed base: 107 pixels at zoom 1 and 192 at zoom 3.
    return MatRoundHalfUp((zoom / 3.0f + 0.5f) * 128.0f);
}

void CStrategicMapSatellite::DrawBattles(CUIDisplay& display, int32_t grey)
{
    Logic::Kv::CWorld* world = GetWorld();
    const SImage& icon = FurtherImage(4);
    if (world == nullptr || icon.texture == nullptr)
        return;
    const int32_t q = BattleMarkerSize();
    const uint32_t colour = Argb(grey, grey, grey, 255);
    for (const auto& combat : world->GetCombats()) {
        if (combat->GetAttackers().empty() || combat->GetDefenders().empty())
            continue;
        const SUIPoint p = WorldToWindow(combat->GetPosition());
        const SUIRect r{int16_t(p.x - q / 2), int16_t(p.y - q / 2), int16_t(p.x - q / 2 + q), int16_t(p.y - q / 2 + q)};
        display.AddQuad(r, icon.texture, icon.rect, SUIColorRecord(0, colour, colour), true, drawLayer + 2,
                        SUIPoint{rect.left, rect.top});
    }
}

// --- the running level's layers ----------------------------------------------------

SUIColorRecord CStrategicMapSatellite::TemplateColour(uint32_t id) const
{
    const CUITemplates* templates = desktop.GetTemplates();
    return templates != nullptr ? templates->GetColor(id) : SUIColorRecord();
}

void CStrategicMapSatellite::DrawIcon(CUIDisplay& display, const SImage& icon, SUIPoint at,
                                      const SUIColorRecord& colour, bool turned, float angle)
{
    if (icon.texture == nullptr)
        return;
    const int32_t iw = icon.rect.right - icon.rect.left, ih = icon.rect.bottom - icon.rect.top;
    const int32_t left = at.x - iw / 2, top = at.y - ih / 2;
    const int32_t right = left + iw, bottom = top + ih;
    // An icon is drawn whole or not at all: one that reaches the window's outermost pixels is
    // skipped, so nothing spills over the frame.
    if (left < 1 || right >= Width() || top < 1 || bottom >= Height())
        return;
    const SUIRect screen{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    const SUIPoint offset{rect.left, rect.top};
    if (turned)
        display.AddRotatedQuad(screen, icon.texture, icon.rect, colour, angle, drawLayer + 4, offset);
    else
        display.AddQuad(screen, icon.texture, icon.rect, colour, true, drawLayer + 4, offset);
}

Logic::Kv::CSystemLevelInstance* CStrategicMapSatellite::RunningLevel() const
{
    // Null outside a running level as well as without a game system, so a non-null result proves
    // that gameSystem can be used, which several layers rely on.
    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? rules->GetLevelInstance() : nullptr;
}

SUIPoint CStrategicMapSatellite::LevelToWindow(const Logic::Kv::CSystemLevelInstance& level,
                                               const CMatVector3& position) const
{
    return WorldToWindow(Logic::Kv::LevelToWorldMapPosition(position, level.GetMapPlacement()));
}

void CStrategicMapSatellite::DrawTacticalMarkers(CUIDisplay& display, int32_t fastSwing, int32_t markerPulse)
{
    Logic::Kv::CSystemLevelInstance* level = RunningLevel();
    if (level == nullptr)
        return;

    // The rules keep no zone records on a combat: that layer has nothing to show.

    // Mines the human side has noticed and the combat still holds, where
    // their body lies (the physics actor's place when there is one).
    Logic::Kv::CCombat& combat = level->GetCombat();
    const SUIColorRecord mineColour = Swing(TemplateColour(kHostileColour), fastSwing);
    // The list is a member reused between frames, so the last frame's mines have to go before
    // collecting.
    knownMines.clear();
    combat.GetHumanKnowledge().CollectKnownMines(knownMines);
    for (const Logic::Kv::CCombatItem* mine : knownMines)
        DrawIcon(display, Image(kMineRow, 0), LevelToWindow(*level, mine->GetPosition()), mineColour, false, 0.0f);

    if (!gameSystem->GetKvLogicSystem()->IsNewGameMode())
        return;
    const SUIColorRecord markerColour = Swing(TemplateColour(kFriendColour), fastSwing);
    for (const Game::Kv::CWorldMarker* marker : gameSystem->GetTutorialMarkers()) {
        if (marker == nullptr || !marker->IsVisible())
            continue;
        SUIPoint at = LevelToWindow(*level, marker->GetTransform().row3);
        // Lets the marker bob by 0 to 5 pixels, since markerPulse runs from 0 to 50.
        at.y = int16_t(at.y + markerPulse / 10);
        DrawIcon(display, Image(kWorldMarkerRow, 0), at, markerColour, false, 0.0f);
    }
}

void CStrategicMapSatellite::DrawLevelCharacters(CUIDisplay& display, int32_t slowSwing, int32_t fastSwing)
{
    Logic::Kv::CSystemLevelInstance* level = RunningLevel();
    if (level == nullptr)
        return;
    Logic::Kv::CCombat& combat = level->GetCombat();

    // The neutral characters whose quest waits to be handed in, and those
    // who offer one.
    questDone.clear();
    questOffered.clear();
    if (Logic::Kv::CWorld* world = GetWorld()) {
        world->GetQuestManager().ListQuestNames(questDone, Logic::Kv::CQuestState::STATE_ACTIVE, true);
        world->GetQuestManager().ListQuestNames(questOffered, Logic::Kv::CQuestState::STATE_AVAILABLE, false);
    }

    Game::Kv::CCombat* shown = gameSystem->GetCombat();
    const Game::Kv::CPlayerControlMouse* mouse = gameSystem->GetMouseControl();
    const Logic::Kv::CPlayerControl* current = mouse != nullptr ? mouse->GetFocusedControl() : nullptr;
    combat.CollectAlivePlayers(alivePlayers);
    for (const Logic::Kv::CPlayer* player : alivePlayers) {
        const Game::Kv::CPlayer* figure = shown != nullptr ? shown->FindCharacter(player->GetId()) : nullptr;
        // The map follows the game view: a living character whose figure is missing or lacks
        // kShown gets no icon.
        if (figure == nullptr || (figure->GetStateFlags() & Game::Kv::CPlayer::kShown) == 0)
            continue;
        const int32_t faction = player->GetFaction();
        uint32_t kind = kCharacterFriend;
        uint32_t colour = faction == kAllyFaction ? kAllyColour : kFriendColour;
        int32_t k = slowSwing;
        // The order of the tests matters: the controlled character is marked first, and the side
        // tests below override that for a hostile or neutral one.
        if (current != nullptr && &current->GetPlayer() == player) {
            kind = kCharacterCurrent;
            colour = kCurrentColour;
            k = fastSwing;
        }
        const int32_t side = SideClass(faction);
        if (side == 2) {
            kind = kCharacterHostile;
            colour = kHostileColour;
            if (player->GetAlertLevel() != kCalmAlertLevel)
                k = fastSwing;
        } else if (side == 1) {
            colour = kNeutralColour;
            const std::string& name = player->GetCharacter().GetName();
            // A quest ready to be handed in wins over one on offer when a name is in both lists.
            kind = Listed(questDone, name)      ? kCharacterQuestDone
                   : Listed(questOffered, name) ? kCharacterQuestOffered
                                                : kCharacterNeutral;
        }
        // The quest pictures stay upright, while the others are turned by the character's angle.
        // The view's rotation is subtracted so that their directions match a turned map.
        const bool plain = kind == kCharacterQuestDone || kind == kCharacterQuestOffered;
        DrawIcon(display, Image(kind, plain ? 1 : 0), LevelToWindow(*level, player->GetPosition()),
                 Swing(TemplateColour(colour), k), !plain, player->GetAngle() - rotation);
    }

    for (const auto& [id, vehicle] : combat.GetVehicles()) {
        if (vehicle->GetKind() != Logic::Kv::CVehicle::KIND_TANK || vehicle->GetHealth() <= 0)
            continue;
        // A tank's side is its turret's.
        const auto* tank = dynamic_cast<const Logic::Kv::CVehicleTank*>(vehicle);
        const int32_t faction = tank != nullptr ? tank->GetTurret().faction : Logic::Kv::STankTurret::kStartFaction;
        uint32_t colour = faction == kAllyFaction ? kAllyColour : kFriendColour;
        int32_t k = slowSwing;
        const int32_t side = SideClass(faction);
        if (side == 1) {
            colour = kNeutralColour;
        } else if (side == 2) {
            colour = kHostileColour;
            k = vehicle->IsEngaged() ? fastSwing : slowSwing;
        }
        DrawIcon(display, Image(kVehicleRow, 0), LevelToWindow(*level, vehicle->GetPosition()),
                 Swing(TemplateColour(colour), k), false, 0.0f);
    }
}

void CStrategicMapSatellite::DrawViewLines(CUIDisplay& display, int32_t pulse)
{
    Logic::Kv::CSystemLevelInstance* level = RunningLevel();
    const Game::CWorldView* world = gameSystem != nullptr ? gameSystem->GetWorldView() : nullptr;
    const CDspView* view = world != nullptr ? world->GetView() : nullptr;
    if (level == nullptr || view == nullptr)
        return;
    // A copy, so pushing out the far distance leaves the view's own frustum as it is. The distance
    // has to be set before the corners are read.
    CMatFrustum frustum;
    frustum.Assign(view->frustum);
    frustum.SetFarDistance(kViewLineReach);
    CMatVector3 corners[8];
    std::copy_n(frustum.GetCorners(), 8, corners);
    // The near edge a fifth of the way out, so that the lines start ahead
    // of the camera rather than at its eye.
    for (int i : {0, 3}) {
        // Copied first because the call below writes its result over the near corner it starts
        // from, moving it toward corner i + 4.
        const CMatVector3 eye = corners[i];
        MatVector3Lerp(corners[i], eye, corners[i + 4], kViewLineNearShare);
    }
    // Only the corners the lines join go to the map.
    SUIPoint onMap[8];
    for (int i : {0, 3, 5, 6})
        onMap[i] = LevelToWindow(*level, corners[i]);
    const uint32_t colour = Argb(255, 255, 255, 100 + pulse);
    DrawClippedLine(display, colour, onMap[5], onMap[0]);
    DrawClippedLine(display, colour, onMap[6], onMap[3]);
    DrawClippedLine(display, colour, onMap[3], onMap[0]);
}

void CStrategicMapSatellite::DrawClippedLine(CUIDisplay& display, uint32_t colour, SUIPoint a, SUIPoint b)
{
    const int32_t w = Width(), h = Height();
    // The integer test throws out lines that miss the window, and the clip then trims the rest.
    // Trimming matters because LevelToWindow can yield points up to 15000 pixels away. A clip
    // result other than 1 draws nothing.
    if (!SegmentIntersectsRect(a, b, SUIRect{0, 0, int16_t(w), int16_t(h)}))
        return;
    // The last pixel row and column are the window's own.
    CMatVector2 from(a.x, a.y), to(b.x, b.y);
    if (MatClipSegmentToRect(CMatRect(0.0f, 0.0f, float(w - 1), float(h - 1)), from, to) != 1)
        return;
    const SUILineVertex ends[2] = {{SUIPoint{int16_t(std::lround(from.x)), int16_t(std::lround(from.y))}, colour},
                                   {SUIPoint{int16_t(std::lround(to.x)), int16_t(std::lround(to.y))}, colour}};
    display.AddLine(drawLayer + 4, ends, SUIPoint{rect.left, rect.top});
}

}  // namespace Client::Interface
