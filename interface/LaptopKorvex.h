// The KORVEX pages of the laptop's browser: the roster of mercenaries for
// hire as portrait tiles, cheapest first, and the details page of one of
// them with his costs, values, traits and starting equipment, from which the
// hiring call starts. Main thread only.
#pragma once

#include "interface/Laptop.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Logic::Kv {
class CWorld;
class CWorldCharacter;
struct SCharacterTemplate;
}  // namespace Logic::Kv

namespace Client::Interface {

class CPlayerInventorySlot;

struct SLaptopRosterEntry {
    std::string name;
    const Logic::Kv::SCharacterTemplate* definition = nullptr;
    int32_t totalCost = 0;
};

// One portrait tile of the roster.
class CLaptopKORVEXMercItemWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 23;
    static constexpr uint8_t kLayer = 63;
    enum ESlot : uint32_t { kName = 0, kStatus, kStatusBackground, kPortrait };

    CLaptopKORVEXMercItemWindow(CDesktop& desktop, const SUIRect& rect, uint32_t index);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    void SetMerc(const std::string& name, const std::string& shownName, bool available, bool hired);

    CDesktop& desktop;
    CUINamedElements elements;
    CUIWindowButtonElement* portrait = nullptr;
    std::string mercName;
    uint32_t index;
};

class CLaptopBrowserKORVEXWindow : public CLaptopBrowserURLWindow {
public:
    static constexpr uint32_t kGroup = 22;
    static constexpr uint8_t kLayer = 63;
    static constexpr uint32_t kItemCount = 40;
    static constexpr uint32_t kColumns = 8;
    // The tiles' grid from the page's centre.
    static constexpr int16_t kTileLeft = -248, kTileTop = -218, kTileWidth = 84, kTileHeight = 96;
    static constexpr int16_t kTileStepX = 88, kTileStepY = 96;
    static constexpr uint32_t kPortraitCommand = 2011;

    CLaptopBrowserKORVEXWindow(const SUIRect& rect, CDesktop& desktop, Game::Kv::CSystem* game);

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    // The name after (or before) the one given in roster order, wrapping
    // round; empty for a name not in the roster.
    std::string FindNeighbour(const std::string& name, bool forward) const;

    CLaptopKORVEXMercItemWindow* Item(uint32_t i) const { return i < kItemCount ? items[i] : nullptr; }
    const std::vector<SLaptopRosterEntry>& Roster() const { return roster; }

    Game::Kv::CSystem* game;

private:
    // Once, from the database, on the first showing.
    void BuildRoster();

    std::array<CLaptopKORVEXMercItemWindow*, kItemCount> items{};
    std::vector<SLaptopRosterEntry> roster;
};

class CLaptopBrowserKORVEXMercDetailsWindow : public CLaptopBrowserURLWindow {
public:
    static constexpr uint32_t kGroup = 24;
    static constexpr uint8_t kLayer = 63;
    static constexpr uint32_t kNextCommand = 2012, kPreviousCommand = 2013, kContactCommand = 2014;
    // The first position number of the slots that take anything but weapons.
    static constexpr uint32_t kWeaponSlots = 3;
    enum ESlot : uint32_t {
        kName = 0,
        kStatus,
        kStatusBackground,
        kPortrait,
        kDesc,
        kDescAdditional,
        kTotalCosts,
        kEquipmentCosts,
        kHiringCosts,
        kContactButton,
        kTrait1,
        kTooltipTrait1 = kTrait1 + 3,
        kLevel = kTooltipTrait1 + 3,
        kExperience,
        kAgility,
        kMedical = kAgility + 5,
        kSlotCount = kMedical + 5
    };

    CLaptopBrowserKORVEXMercDetailsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game,
                                          CLaptopBrowserKORVEXWindow* roster);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    void ShowMerc(const std::string& name);

    // The trait's name (main texts) and explanation (help texts).
    struct STraitTexts {
        int32_t code;
        uint32_t name;
        uint32_t explanation;
    };
    static STraitTexts FindTraitTexts(int32_t code);

    Game::Kv::CSystem* game;
    CLaptopBrowserKORVEXWindow* roster;
    std::string shownName;
    CUINamedElements elements;
    // In the order the template makes them.
    std::vector<CPlayerInventorySlot*> slots;

private:
    Logic::Kv::CWorld* World() const;
    void ShowEquipment(const Logic::Kv::SCharacterTemplate& definition);
    void ShowTraits(const Logic::Kv::SCharacterTemplate& definition);
};

}  // namespace Client::Interface
