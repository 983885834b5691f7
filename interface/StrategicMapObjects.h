// What the satellite map shows over its picture: clickable markers for the
// known locations, the player's squads and the sighted enemy groups, rows
// of dots along routes, the pools that keep them, and the panel that
// describes the selected location. Main thread only.
#pragma once

#include "math/MatVector.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CWorldObject;
class CWorldObjectLocation;
class CWorldObjectNPCSquad;
class CWorldObjectSquad;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;
class CStrategicMapSatellite;

// A template image: its texture (null when the set lacks the id) and rectangle.
SUITemplateImage MapTemplateImage(const CDesktop& desktop, uint32_t id);
// Factions 0, 1 and 5 use the first (friendly) variant of every picture.
bool IsFriendlyFaction(int32_t faction);

class CStrategicMapObjectWindow : public CUIWindowButtonElement {
public:
    static constexpr uint32_t kCommand = 2217;
    enum EMarker : int32_t { kFree = 0, kSquad = 1, kLocation = 2 };
    static constexpr int32_t kNone = 30;  // no shape, no ring
    // Picture rows: city, squad, other location, the two badges, four rings.
    static constexpr uint32_t kRows = 9;
    static constexpr uint32_t kFunctions = 21;

    CStrategicMapObjectWindow(const SUIRect& rect, CDesktop& desktop, int32_t index, int32_t baseLayer);

    void SetSquad(const Logic::Kv::CWorldObjectSquad& squad);
    void SetLocation(const Logic::Kv::CWorldObjectLocation& location);
    void Draw(CUIDisplay& display) override;

    // The function's picture, normal or selected, of the variant.
    static uint32_t FunctionImageId(int32_t function, int32_t variant, bool selectedImage);

    CDesktop& desktop;
    SUIPoint initialPosition;
    int32_t baseLayer;
    int32_t marker = kFree;
    int32_t hostile = 0;
    int32_t objectKind = 5;
    int32_t objectId = -1;
    int32_t counts[2] = {-1, -1};
    int32_t shape = kNone;
    SUITemplateImage icon;
    SUITemplateImage selectedIcon;
    int32_t ring = kNone;
    CMatVector2 mapPosition{0.0f, 0.0f};
    std::u16string label;
    uint8_t small = 0;

private:
    int32_t cachedSquadId = -1;
    int32_t cachedHostile = -1;
    SUITemplateImage squadIcon;
    SUITemplateImage squadSelectedIcon;
    std::u16string squadName;
    const CUITemplates* iconTemplates = nullptr;
    int32_t iconFunction = -1;
    int32_t iconHostile = -1;
    SUITemplateImage locationIcon;
    SUITemplateImage locationSelectedIcon;
    // The marker's pictures and label colour for the shape, ring and side
    // below, by selection: looked up once, not per drawn marker.
    struct SPictures {
        const CUITemplates* templates = nullptr;
        int32_t shape = -1, ring = -1, hostile = -1;
        SUITemplateImage shapes[2];
        SUITemplateImage rings[2];
        SUITemplateImage badges[2][2];
        SUIColorRecord labelColour;
    } pictures;
    // The badges' numbers as drawn, formatted again only when a count changed.
    int32_t formattedCounts[2] = {-1, -1};
    std::u16string countTexts[2];
    // Their widths for the font output below, -1 until measured.
    int32_t countWidths[2] = {-1, -1};
    const CUIFontOutput* countFont = nullptr;
    // The label's width for the text and font output it was measured with.
    std::u16string measuredLabel;
    const CUIFontOutput* measuredFont = nullptr;
    int32_t labelWidth = -1;

    void SetCounts(int32_t first, int32_t second);
    void ResolvePictures();
    void DrawImage(CUIDisplay& display, const SUITemplateImage& image, int32_t cx, int32_t cy, int32_t crop,
                   const SUIColorRecord& colour, int32_t layerOffset);
};

class CStrategicMapPathPreview : public CUIWindowButtonElement {
public:
    static constexpr uint32_t kCommand = 2226;
    static constexpr uint32_t kDotImage = 425, kEndImage = 426, kHostileDotImage = 427, kHostileEndImage = 428,
                              kHoverImage = 81;
    struct SDot {
        int16_t x = 0, y = 0;
        uint8_t hostile = 0;
    };

    CStrategicMapPathPreview(CDesktop& desktop, SUIPoint position, int32_t baseLayer);

    void Reset();
    void SetRoute(const std::vector<CMatVector2>& route);
    void SetSquadRoute(const Logic::Kv::CWorldObjectSquad& squad);
    void Layout(const CStrategicMapSatellite& view);
    void Draw(CUIDisplay& display) override;
    bool InUse() const { return !points.empty(); }

    CDesktop& desktop;
    SUIPoint initialPosition;
    int32_t baseLayer;
    std::vector<CMatVector2> points;
    std::vector<SDot> dots;

private:
    struct SDotPlace {
        CMatVector2 position;
        uint8_t hostile = 0;
    };
    void PlaceDots(const CStrategicMapSatellite& view, float spacing);

    // The dots' map places for the route, spacing, time and world below.
    std::vector<SDotPlace> dotPlaces;
    std::vector<CMatVector2> placedPoints;
    float placedSpacing = 0.0f;
    uint32_t placedTime = 0;
    const void* placedWorld = nullptr;
};

class CStrategicMapObjectLayer {
public:
    CStrategicMapObjectLayer(int32_t viewLayer, CDesktop& desktop, CUIWindow& owner, const SUIRect& rect);
    ~CStrategicMapObjectLayer();
    CStrategicMapObjectLayer(const CStrategicMapObjectLayer&) = delete;
    CStrategicMapObjectLayer& operator=(const CStrategicMapObjectLayer&) = delete;

    CStrategicMapObjectWindow* AcquireObjectWindow();
    CStrategicMapPathPreview* AcquirePathPreview();
    CStrategicMapObjectWindow* SelectIndex(int32_t index);
    CStrategicMapObjectWindow* GetObjectWindow(int32_t index) const;
    int32_t FindSquadIndex(int32_t squadId) const;
    void Rebuild(Game::Kv::CSystem* gameSystem);
    void Layout(const CStrategicMapSatellite& view);

    const std::vector<CStrategicMapObjectWindow*>& ObjectWindows() const { return objectWindows; }
    const std::vector<CStrategicMapPathPreview*>& PathPreviews() const { return pathPreviews; }

    int32_t baseLayer;
    int32_t excludedSquadId = -1;

private:
    CDesktop& desktop;
    SUIRect rect;
    CUIWindow& owner;
    std::vector<CStrategicMapObjectWindow*> objectWindows;  // children of the owner
    size_t acquireCursor = 0;
    std::vector<CStrategicMapPathPreview*> pathPreviews;    // children of the owner
    std::vector<const Logic::Kv::CWorldObjectNPCSquad*> garrisons;  // sorted, during a rebuild
};

class CStrategicMapLocationWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 61;
    static constexpr uint32_t kLayerOffset = 30;
    enum EElement : uint32_t {
        kName,
        kFaction,
        kLoyalty,
        kIncome,
        kMilitia,
        kDef1,
        kIcon = kDef1 + 5,
        kFunction,
        kPicture,
        kDesc,
        kElementCount
    };
    static const std::array<const char*, kElementCount> kElementNames;

    CStrategicMapLocationWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem);

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    void OnVisibilityChanged(bool shown) override;
    void OnElementBound(const std::string& name, CUIWindowElement* element) override;

    void SetLocation(const Logic::Kv::CWorldObjectLocation* location);
    const Logic::Kv::CWorldObjectLocation* GetLocation() const { return location; }
    CUIWindowElement* Element(uint32_t index) const { return elements.Element(index); }

private:
    void SetImage(uint32_t element, const SUITemplateImage& image);

    CDesktop& desktop;
    Game::Kv::CSystem* gameSystem;
    CUINamedElements elements;
    const Logic::Kv::CWorldObjectLocation* location = nullptr;
};

}  // namespace Client::Interface
