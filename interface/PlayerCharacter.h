// The character sheet: the overlay in which the player looks at one
// mercenary and changes that mercenary's equipment, with the stats,
// statistics and container pages, the ten equipment slots and the backpack,
// the portrait with its bars and status icons, camouflage and armour, and
// a list of up to 17 mercenaries of the player's squads. Every equipment
// change is applied at once; per mercenary the sheet records which kinds of
// change were made, for the strategic map and the combat HUD to read when
// it closes. Main thread only.
#pragma once

#include "interface/InventorySlots.h"
#include "interface/OverlayWindow.h"
#include "logic/world/Container.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatVector.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CWorldCharacter;
class CWorldObjectPlayer;
class CWorldTroopManager;
}  // namespace Logic::Kv

namespace Game::Kv {
class CSystem;
}

namespace Client::Interface {

class CBarButton;
class CCharacterPreview;
class CDesktop;
class CItemCountWindow;
class CPlayerCharacterStatistics;
class CPlayerCharacterStats;
class CPlayerItemInfo;

// A world character's portrait: the face shown on the preview (unless
// it shows that character already, or forced), and a frame rendered into
// the preview's texture with the element slot showing all of it. Nothing
// without the game system's character resources.
void ShowPortrait(Game::Kv::CSystem* game, CCharacterPreview& preview, const Logic::Kv::CWorldCharacter& character,
                  bool force);
void RenderPortrait(Game::Kv::CSystem* game, CCharacterPreview& preview, float dt, CUINamedElements& elements,
                    uint32_t slot);

// The portrait block of health and stamina bars and status icons; the
// character sheet's and the combat HUD's quick bar's.
struct SPortraitCharacter;

// What the portrait reads of a world character.
SPortraitCharacter PortraitOf(const Logic::Kv::CWorldCharacter& character);

class CPlayerBasicInfo {
public:
    static constexpr uint32_t kStatusIconCount = 6;
    static const char* const kStatusIconNames[kStatusIconCount];

    explicit CPlayerBasicInfo(CDesktop& desktop) : infoDesktop(desktop) {}

    // Keeps the window when the name is one of the six icons' (any case).
    bool BindStatusIcon(const std::string& name, CUIWindow* window);
    // The health or stamina bar for "BPI_HP_Bar" or "BPI_EP_Bar"; null for
    // any other name.
    CUIWindowButtonElement* CreateBar(const std::string& name, const SUIRect& rect, CUIFontOutput* fontOutput,
                                      uint32_t command);
    // The bars' values and the icons' visibility from the character.
    void Update(const Logic::Kv::CWorldCharacter& character);

    CDesktop& infoDesktop;
    CBarButton* healthBar = nullptr;
    CBarButton* staminaBar = nullptr;
    std::array<CUIWindow*, kStatusIconCount> statusIcons{};
};

// A row of the sheet's mercenary list.
class CPlayerMercItem : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 155;
    static constexpr uint32_t kLayer = 62;
    static constexpr int16_t kWidth = 128, kHeight = 36;
    static constexpr uint32_t kPreviewSize = 68;
    enum ESlot : uint32_t { kPortrait = 0, kName, kLocation, kButton };

    CPlayerMercItem(CDesktop& desktop, const SUIRect& rect);
    ~CPlayerMercItem() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    // The button sends 2400 with the troop entry's id.
    void Set(const Logic::Kv::CWorldCharacter& character, int32_t entryId, const std::u16string& location);
    void RenderPreview(float dt);
    void ShowCharacterOnPreview(const Logic::Kv::CWorldCharacter& character, bool force);

    CDesktop& desktop;
    std::string name;
    std::unique_ptr<CCharacterPreview> preview;
    bool previewDirty = false;
    CUINamedElements elements;
    // The last button the template gave.
    CUIWindowButtonElement* button = nullptr;
};

// The container page: a paged view of a container, which the sheet shows
// and hides but never fills.
class CPlayerCharacterContainer : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 150;
    static constexpr uint32_t kLayer = 61;
    static constexpr int32_t kContainerKind = 1;

    CPlayerCharacterContainer(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, CItemInfo* infoBox);
    ~CPlayerCharacterContainer() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;

    CDesktop& desktop;
    Game::Kv::CSystem* game;
    CItemInfo* infoBox;
    Logic::Kv::CContainer container;
    CPlayerItemAccessContainer access;
    CUINamedElements elements;
    std::vector<std::pair<CPlayerInventorySlot*, std::unique_ptr<CPlayerInventoryDragDropContainer>>> slots;
};

class CPlayerCharacter : public COverlayWindow, public CUITemplatesVisitor, public CPlayerBasicInfo {
public:
    static constexpr uint32_t kGroup = 15;
    static constexpr uint8_t kLayer = 60;
    static constexpr uint32_t kListSize = 17;
    static constexpr uint32_t kPreviewSize = 168;
    // Change bits.
    static constexpr uint32_t kChangedWeapon = 1, kChangedOutfit = 2, kChangedAmmunition = 4,
                              kChangedAttachment = 8;
    enum ECommand : uint32_t {
        kListUp = 419,
        kListDown = 420,
        kNextMercCommand = 421,
        kPreviousMercCommand = 422,
        kDragDone = 423,
        kDropped = 424,
        kSlotClicked = 425,
        kShowStats = 426,
        kShowStatistics = 427,
        kShowContainer = 428,
        kCountConfirmed = 433,
        kCountClosed = 434,
        kShowMerc = 2400,
    };
    enum ESlot : uint32_t {
        kBackgroundFrame = 0,
        kBackgroundTitle,
        kCloseButton,
        kArmorTorso,
        kArmorHead,
        kArmorLegs,
        kLoadWeight,
        kItemInfo,
        kName,
        kPortrait,
        kStaminaText,
        kHealthText,
        kCamoUrban,
        kCamoNight,
        kCamoJungle,
        kCamoDesert,
        kScrollUp,
        kScrollDown,
        kPrevMerc,
        kNextMerc,
    };

    struct SSlotPair {
        CPlayerInventorySlot* slot = nullptr;
        std::unique_ptr<CPlayerInventoryDragDropContainer> container;
    };

    CPlayerCharacter(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CPlayerCharacter() override;

    // Before the sheet opens as overlay 4: the change flags cleared, the
    // list filled from the top, the character bound, the stats page shown.
    void ShowCharacter(Logic::Kv::CWorldCharacter* character, const CMatVector3& position);
    // Whether the mercenary's changes since ShowCharacter hold any of the bits.
    bool HasChangeFlag(const std::string& name, uint32_t bits) const;

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    void UpdateOverlay(float dt) override;
    // Escape leaves the sheet open while the count window is shown.
    bool HandlesCancel() override;
    // The dirty previews rendered with the desktop's frame time.
    void PreRender() override;
    void MarkPreviewsDirty();

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;

    Logic::Kv::CWorldCharacter* GetCharacter() const { return character; }
    uint32_t GetListOffset() const { return listOffset; }
    uint32_t GetListCount() const { return listCount; }
    const std::vector<SSlotPair>& Slots() const { return slots; }
    CPlayerMercItem* GetMercItem(uint32_t index) const { return index < kListSize ? mercItems[index] : nullptr; }
    CPlayerCharacterStats* GetStatsPage() const { return statsPage; }
    CPlayerCharacterStatistics* GetStatisticsPage() const { return statisticsPage; }
    CPlayerCharacterContainer* GetContainerPage() const { return containerPage; }
    CItemCountWindow* GetCountWindow() const { return countWindow; }
    CPlayerItemInfo* GetItemInfo() const { return itemInfo; }
    CPlayerInventoryDragDropContainerRemove* GetDropTarget() const { return drop.target.get(); }
    const CMatVector3& GetPosition() const { return position; }
    CUIWindowButtonElement* GetDropButton() const { return drop.Front(); }

    CUINamedElements elements;

private:
    Logic::Kv::CWorldTroopManager* TroopManager() const;
    void FillMercList();
    void Bind(Logic::Kv::CWorldCharacter* shown, const CMatVector3& where);
    void ShowCharacterById(int32_t id);
    void StepMerc(bool forward);
    void ShowPage(uint32_t page);
    void UpdateValues();
    void RefreshSlots();
    void Apply();
    void SlotClicked(uint32_t state, uint32_t index);
    void ShowPreview(CCharacterPreview& shown, const Logic::Kv::CWorldCharacter& shownCharacter, bool force);

    CPlayerItemInfo* itemInfo = nullptr;
    std::unique_ptr<CCharacterPreview> preview;
    bool previewDirty = false;
    uint32_t listOffset = 0;
    uint32_t listCount = 0;
    std::map<std::string, uint32_t> changeFlags;
    std::vector<Logic::Kv::CWorldObjectPlayer*> navigation;
    Logic::Kv::CWorldCharacterInventory working;
    Logic::Kv::CWorldCharacterInventory reference;
    CPlayerItemAccessInventory access;
    std::vector<SSlotPair> slots;
    SInventoryDropButtons drop;
    CMatVector3 position{0.0f, 0.0f, 0.0f};
    Logic::Kv::CWorldCharacter* character = nullptr;
    CPlayerCharacterStats* statsPage = nullptr;
    CPlayerCharacterStatistics* statisticsPage = nullptr;
    CPlayerCharacterContainer* containerPage = nullptr;
    CItemCountWindow* countWindow = nullptr;
    std::array<CPlayerMercItem*, kListSize> mercItems{};
};

}  // namespace Client::Interface
