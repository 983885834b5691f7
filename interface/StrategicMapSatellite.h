// The satellite map: a flat, zoomable and pannable picture of the strategic
// world map (4 x 4 tiles) or of a level's overview, with the overlays its
// configuration bits switch on. The strategic map window shows the world
// with its markers, tool tips and route planning; the combat HUD's minimap
// shows it following and turning with the tactical camera, rendered into a
// square target of its own. Main thread only.
#pragma once

#include "math/MatVector.h"
#include "ui/UIColor.h"
#include "ui/UIWindow.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDspMonoColorMaterial;
class CDspRendertargetTexture;
class CDspStdIndices;
class CDspStdTexture;
class CDspSimpleVertices;
class CDspUVVertices;
class CDspTexture;
class CDspTexturedMaterial;
class CDspView;
class CUIWindowTextView;

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CCombatItem;
class CPlayer;
class CSystemLevelInstance;
class CWorld;
class CWorldObject;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;
class CMonitorEffect;
class CStrategicMapObjectLayer;
class CStrategicMapPathPreview;

class CStrategicMapSatellite : public CUIWindow {
public:
    // Configuration bits.
    enum : uint32_t {
        kStrategicObjects = 0x001,  // markers, areas, tool tips, route planning
        kStrategicWindow = 0x002,
        kViewLines = 0x004,
        kFollowCamera = 0x008,
        kNoMonitorBars = 0x010,
        kOutsideShading = 0x020,
        kLevelCharacters = 0x040,
        kBattles = 0x080,
        kFog = 0x100,
        kBlueTint = 0x200,
        kTacticalMarkers = 0x400,
        kOffscreen = 0x800,
        kNoMonitor = 0x1000,
    };
    static constexpr uint32_t kStrategicMapBits = 0x183;
    static constexpr uint32_t kTileCount = 16;
    // Key codes of the modifiers as the input service numbers them.
    static constexpr uint32_t kRightCtrl = 72, kLeftCtrl = 73, kRightAlt = 74, kLeftAlt = 75, kRightShift = 76,
                              kLeftShift = 77;
    // Cursor shapes of the desktop's cursor.
    static constexpr int32_t kCursorZoom = 24, kCursorMap = 25, kCursorPan = 26;
    // Image entries: ten rows of two, then five further ones.
    static constexpr uint32_t kImageRows = 10;
    static constexpr uint32_t kFurtherImages = 5;

    struct SImage {
        CDspTexture* texture = nullptr;
        SUIRect rect;
    };
    // One quad of the map image: its window pixels, texels, pivot and angle.
    struct SMapQuad {
        CDspTexture* texture = nullptr;
        float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
        SUIRect source;
        SUIPoint pivot;
        float angle = 0.0f;
    };

    CStrategicMapSatellite(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem, uint32_t config);
    ~CStrategicMapSatellite() override;

    void Draw(CUIDisplay& display) override;
    bool Update(CUIControls& input, float dt) override;

    void SetCentre(const CMatVector2& position);
    void SetZoom(float zoom);
    void SetZoomRange(float minimum, float maximum);
    void SetBounds(const CMatVector2& extent, const CMatVector2& areaSize, const CMatVector2& centre);
    void MoveCentre(const CMatVector2& delta);
    void SetOverviewTexture(const std::string& fileName);
    void ClearOverviewTexture();
    // Window pixels (the render target's in off-screen mode without the
    // offset); each coordinate clamped to -15000..15000 before it is
    // narrowed to 16 bits.
    SUIPoint WorldToWindow(const CMatVector2& position, bool ignoreRotation = false, bool noOffscreenOffset = false) const;
    // The map position under a desktop pixel (no rotation).
    CMatVector2 WindowToWorld(int32_t x, int32_t y) const;
    CMatVector2 ComputeViewOffset(const CMatVector2& position, float zoom) const;
    void RenderOffscreen();
    // The map image's quads as the next draw hands them to the desktop's
    // 3D quad element.
    void CollectMapQuads(std::vector<SMapQuad>& out) const;
    // The side of a battle's marker at the displayed zoom.
    int32_t BattleMarkerSize() const;

    void ClearSelection();
    void SelectObject(int32_t index);
    void SelectObjectById(int32_t squadId);
    Logic::Kv::CWorldObject* WorldObjectAt(int32_t index) const;

    // The world of the game system's rules; null before a game.
    Logic::Kv::CWorld* GetWorld() const;
    CDesktop& GetDesktop() const { return desktop; }
    Game::Kv::CSystem* GetGameSystem() const { return gameSystem; }
    const SImage& Image(uint32_t row, uint32_t column) const { return images[row * 2 + column]; }
    const SImage& FurtherImage(uint32_t index) const { return images[kImageRows * 2 + index]; }

    uint32_t config;
    uint8_t drawLayer = 8;
    float size = 0.0f;
    CMatVector2 boundsCentre{0.0f, 0.0f};
    CMatVector2 extent{2880.0f, 2880.0f};
    CMatVector2 areaSize{2880.0f, 2880.0f};
    CMatVector2 targetCentre{0.0f, 0.0f};
    CMatVector2 centre{0.0f, 0.0f};
    float targetZoom = 1.0f;
    float zoom = 1.0f;
    float minZoom = 1.5f;
    float maxZoom = 5.0f;
    CMatVector2 viewOffset{0.0f, 0.0f};
    float rotation = 0.0f;
    float runningTime = 0.0f;
    float frameTime = 0.0f;
    CMatVector2 mouseWorld{0.0f, 0.0f};
    SUIPoint pressPosition;
    uint8_t panning = 0;
    uint8_t zoomDragging = 0;
    int32_t pathMode = 0;
    int32_t appendFlag = 0;
    Logic::Kv::CWorldObject* selected = nullptr;
    // What the cursor was last given.
    int32_t cursorShape = -1;
    int8_t cursorBusy = -1;

    CStrategicMapObjectLayer& GetObjectLayer() const { return *objectLayer; }
    CStrategicMapPathPreview* GetRoutePreview() const { return routePreview; }
    CUIWindowTextView* GetSelectionLabel() const { return selectionLabel; }
    CMonitorEffect& GetMonitorEffect() const { return *monitor; }
    CDspTexture* GetTile(uint32_t index) const;
    CDspTexture* GetOverviewTexture() const;
    CDspRendertargetTexture* GetRenderTarget() const { return renderTarget.get(); }

private:
    // A map position in view units before rotation: 0 at the view's middle,
    // one window side per unit at zoom 1.
    CMatVector2 ViewPosition(const CMatVector2& position) const;
    void Smooth();
    void HandleMouse(CUIControls& input);
    void FollowCamera();
    void ShowRegionAndRoute(CUIControls& input);
    // The tile grid's cell size and origin in window pixels; false where
    // the cells shrink to nothing (below zoom 4 / size) and none is drawn.
    bool TileGrid(int32_t& tile, float& x0, float& y0) const;
    void DrawMapImage(CUIDisplay& display, uint32_t tint);
    void DrawGrid(CUIDisplay& display, int32_t pulse);
    void DrawCrosshair(CUIDisplay& display, int32_t pulse);
    void DrawLocationAreas(CUIDisplay& display);
    void DrawOutsideShading(CUIDisplay& display);
    void DrawBattles(CUIDisplay& display, int32_t grey);
    // The running level's known mines and, in the tutorial game, its world
    // markers; the characters and vehicles.
    void DrawTacticalMarkers(CUIDisplay& display, int32_t fastSwing, int32_t markerPulse);
    void DrawLevelCharacters(CUIDisplay& display, int32_t slowSwing, int32_t fastSwing);
    // Where the tactical camera looks: its frustum's sides and near edge
    // out to 500 units, laid on the map.
    void DrawViewLines(CUIDisplay& display, int32_t pulse);
    // A segment of window pixels, only when it touches the window, cut to
    // the window so that it never runs over what lies beside the map.
    void DrawClippedLine(CUIDisplay& display, uint32_t colour, SUIPoint a, SUIPoint b);
    // An icon centred at the window point, only when it lies wholly inside
    // the window; a turned one (any angle) goes through the rotated quads.
    void DrawIcon(CUIDisplay& display, const SImage& icon, SUIPoint at, const SUIColorRecord& colour, bool turned,
                  float angle);
    SUIColorRecord TemplateColour(uint32_t id) const;
    // The game system's running level (null without one), and a point of
    // that level in window pixels.
    Logic::Kv::CSystemLevelInstance* RunningLevel() const;
    SUIPoint LevelToWindow(const Logic::Kv::CSystemLevelInstance& level, const CMatVector3& position) const;
    void RenderMapImage();
    void RenderOutsideShading();
    // A quad of four target pixels (left-top, right-top, left-bottom,
    // right-bottom) turned by the rotation into the 4-vertex buffer.
    void DrawTargetQuad(CDspTexture* texture, const float corners[4][2]);
    void SetCursor(int32_t shape, bool busy);
    void CreateRenderResources();
    void ReleaseRenderResources();

    CDesktop& desktop;
    Game::Kv::CSystem* gameSystem;
    std::array<std::unique_ptr<CDspStdTexture>, kTileCount> tiles;
    std::unique_ptr<CDspStdTexture> overview;
    std::unique_ptr<CDspRendertargetTexture> renderTarget;
    CDspView* renderView = nullptr;  // released, not deleted
    bool targetDrawn = false;
    std::unique_ptr<CDspStdIndices> indices;
    std::unique_ptr<CDspUVVertices> quadVertices;
    std::unique_ptr<CDspSimpleVertices> shadeVertices;
    uint32_t quadDeclaration = 0;
    uint32_t shadeDeclaration = 0;
    std::unique_ptr<CDspTexturedMaterial> texturedMaterial;
    std::unique_ptr<CDspMonoColorMaterial> monoMaterial;
    std::unique_ptr<CMonitorEffect> monitor;
    std::unique_ptr<CStrategicMapObjectLayer> objectLayer;
    CStrategicMapPathPreview* routePreview = nullptr;
    CUIWindowTextView* selectionLabel = nullptr;
    std::array<SImage, kImageRows * 2 + kFurtherImages> images{};
    // Kept between frames so that drawing allocates nothing once warm.
    std::vector<SMapQuad> mapQuads;
    std::vector<Logic::Kv::CPlayer*> alivePlayers;
    std::vector<Logic::Kv::CCombatItem*> knownMines;
    std::vector<std::string> questDone, questOffered;
};

// The fractional part with the sign of x at 0.5 or more, or none: the
// ceiling; otherwise x - 0.49999988 to the nearest, the floor below zero.
int32_t MatRoundHalfUp(float x);
// Whether the segment touches the rectangle (right and bottom outside).
bool SegmentIntersectsRect(SUIPoint a, SUIPoint b, const SUIRect& rect);

}  // namespace Client::Interface
