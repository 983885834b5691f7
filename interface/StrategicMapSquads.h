// The strategic map's squad panels: the list of the player's squads at the
// left edge (one row per squad with members, a click selects it on the map)
// and the selected squad's window (members with portraits and bars, what it
// does, where it stands, terrain, speed and camouflage), which stops the
// squad, splits selected members into a free squad, centres the map on it
// and opens a member's sheet. The rules do the work; the windows only show
// and forward. Main thread only.
#pragma once

#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CWorldObjectPlayer;
class CWorldObjectPlayerSquad;
class CWorldObjectSquad;
}  // namespace Logic::Kv

namespace Client::Interface {

class CCharacterPreview;
class CDesktop;

// What the squad panels' windows share: one template group instantiated
// into the window at construction, its elements bound by name as they are
// made; a row (index 0 or more) has every button send its index.
class CStrategicMapSquadPanel : public CUIWindow, public CUITemplatesVisitor {
public:
    void OnElementBound(const std::string& name, CUIWindowElement* element) final;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) final;

    CUIWindowElement* Element(uint32_t slot) const { return elements.Element(slot); }

protected:
    template <size_t Count>
    CStrategicMapSquadPanel(CDesktop& desktop, const SUIRect& rect, const std::array<const char*, Count>& names,
                            uint32_t group, uint32_t layerOffset, int32_t index = -1)
        : CStrategicMapSquadPanel(desktop, rect, names.data(), uint32_t(Count), group, layerOffset, index)
    {
    }
    CStrategicMapSquadPanel(CDesktop& desktop, const SUIRect& rect, const char* const* names, uint32_t count,
                            uint32_t group, uint32_t layerOffset, int32_t index);

    CDesktop& desktop;
    int32_t index;
    CUINamedElements elements;
};

// One row of the squad list: name, letter, member count, nearest place and
// what the squad does. Its select button sends 2227 with the row index.
class CStrategicMapSquadListItemWindow : public CStrategicMapSquadPanel {
public:
    static constexpr uint32_t kGroup = 164;
    static constexpr uint32_t kLayerOffset = 32;
    enum EElement : uint32_t { kName, kSelectButton, kCount, kLocation, kOrderIcon, kLetter, kElementCount };
    static const std::array<const char*, kElementCount> kElementNames;

    CStrategicMapSquadListItemWindow(CDesktop& desktop, const SUIRect& rect, int32_t index);

    void SetSquad(const Logic::Kv::CWorldObjectSquad& squad, bool selected);

    int32_t GetIndex() const { return index; }
    bool IsSelected() const { return selected; }

private:
    bool selected = false;
};

class CStrategicMapSquadListWindow : public CStrategicMapSquadPanel {
public:
    static constexpr uint32_t kGroup = 163;
    static constexpr uint32_t kLayerOffset = 30;
    static constexpr uint32_t kRowCommand = 2227;
    // Sent up with the squad's id: the map selects it.
    static constexpr uint32_t kSelectCommand = 2218;
    static constexpr int16_t kRowHeight = 44;
    enum EElement : uint32_t { kBackground, kBackgroundFrame, kElementCount };
    static const std::array<const char*, kElementCount> kElementNames;

    CStrategicMapSquadListWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem);

    // The row of the index in a list of that rectangle: stacked from its top
    // left, a row's height apart.
    static SUIRect RowRect(const SUIRect& list, size_t index)
    {
        const int16_t top = int16_t(list.top + kRowHeight * int16_t(index));
        return SUIRect{list.left, int16_t(top + 2), int16_t(list.left + 168), int16_t(top + 42)};
    }

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;

    // Set by the strategic map window as its selection changes; may be null.
    void SetSelectedSquad(const Logic::Kv::CWorldObjectSquad* squad) { selectedSquad = squad; }
    const Logic::Kv::CWorldObjectSquad* GetSelectedSquad() const { return selectedSquad; }
    // Created on first need and kept; rows past the listed squads are hidden.
    const std::vector<CStrategicMapSquadListItemWindow*>& Rows() const { return rows; }

private:
    Game::Kv::CSystem* gameSystem;
    std::vector<CStrategicMapSquadListItemWindow*> rows;  // children
    const Logic::Kv::CWorldObjectSquad* selectedSquad = nullptr;
};

// One member row of the squad window: portrait, name, health and energy.
// Both buttons send their command with the row's index.
class CStrategicMapSquadMemberItem : public CStrategicMapSquadPanel {
public:
    static constexpr uint32_t kGroup = 159;
    static constexpr uint32_t kLayerOffset = 32;
    static constexpr uint32_t kPortraitSize = 68;
    static constexpr uint32_t kHealthColour = 26, kEnergyColour = 27;
    enum EElement : uint32_t {
        kName,
        kInventoryButton,
        kSelectButton,
        kPortrait,
        kHealthBar,
        kHealthBarBG,
        kEnergyBar,
        kEnergyBarBG,
        kElementCount
    };
    static const std::array<const char*, kElementCount> kElementNames;

    CStrategicMapSquadMemberItem(CDesktop& desktop, const SUIRect& rect, int32_t index);
    ~CStrategicMapSquadMemberItem() override;

    void SetMember(const Logic::Kv::CWorldObjectPlayer& member);
    // Renders the portrait only when flagged.
    void UpdatePreview(float dt);
    void SetSelected(bool on);
    // The module's pre-render pass flags every row so shown portraits animate.
    void SetRedraw() { redraw = true; }

    int32_t GetIndex() const { return index; }
    bool IsSelected() const { return selected; }
    bool NeedsRedraw() const { return redraw; }
    const std::string& GetShownName() const { return shownName; }
    CCharacterPreview* GetPreview() const { return preview.get(); }

private:
    std::unique_ptr<CCharacterPreview> preview;
    std::string shownName;
    bool redraw = false;
    bool selected = false;
    int16_t barWidth = 0;
    int16_t barHeight = 0;
};

class CStrategicMapSquadWindow : public CStrategicMapSquadPanel {
public:
    static constexpr uint32_t kGroup = 158;
    static constexpr uint32_t kLayerOffset = 30;
    static constexpr int32_t kRows = 6;
    static constexpr int16_t kRowHeight = 40;
    enum ECommand : uint32_t {
        kStop = 2219,
        kCentre = 2221,
        kSplit = 2223,
        kSelectMember = 2224,
        kOpenSheet = 2225,
    };
    enum EElement : uint32_t {
        kCount,
        kName,
        kCamouflage,
        kCamouflageIcon,
        kSymbol,
        kSpeed,
        kTerrain,
        kOccupation,
        kLocation,
        kButtonLeave,
        kButtonStop,
        kOrderIcon,
        kBackgroundImage,
        kBackgroundFrame,
        kMercFrame,
        kElementCount
    };
    static const std::array<const char*, kElementCount> kElementNames;
    // Template images: night, then three terrain kinds.
    static constexpr std::array<uint32_t, 4> kCamouflageImages = {394, 395, 396, 397};

    CStrategicMapSquadWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* gameSystem);

    // Null while no squad is selected; every member row is unselected.
    void SetSquad(Logic::Kv::CWorldObjectPlayerSquad* squad);
    Logic::Kv::CWorldObjectPlayerSquad* GetSquad() const { return squad; }
    // Called by the module's pre-render pass every frame, inside the
    // display's frame: the portraits' views begin only there.
    void UpdatePreviews(float dt);
    // Flags every row's portrait for redrawing.
    void MarkPortraitsForRedraw();

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;

    CStrategicMapSquadMemberItem* Row(int32_t i) const { return i >= 0 && i < kRows ? rows[size_t(i)] : nullptr; }

private:
    void Split();
    void SelectMember(uint32_t row);
    void OpenSheet(uint32_t member);

    Game::Kv::CSystem* gameSystem;
    std::array<CStrategicMapSquadMemberItem*, kRows> rows{};  // children
    std::array<SUITemplateImage, 4> camouflageImages{};
    Logic::Kv::CWorldObjectPlayerSquad* squad = nullptr;
};

}  // namespace Client::Interface
