// The overlays of a tactical level in which items change hands: the item
// exchange between two mercenaries, the looting of a container, the trade
// with a trader and the equipping of a militia unit. Each works on copies
// (working inventories, a copy of the container or the stock) and writes
// them back when it closes. Also the portrait's voice reaction to the
// events of a squad member. Main thread only.
#pragma once

#include "interface/InterfaceHelpers.h"
#include "interface/InventoryPanel.h"
#include "interface/InventorySlots.h"
#include "interface/OverlayWindow.h"
#include "interface/ScrollButtons.h"
#include "logic/world/Container.h"
#include "logic/world/WorldCharacterInventory.h"
#include "math/MatVector.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Game::Kv {
class CPlayer;
}

namespace Logic::Kv {
class CPlayerEvent;
class CWorldCharacter;
class CWorldFinances;
class CWorldTrader;
}  // namespace Logic::Kv

namespace Client::Interface {

class CCharacterPreview;
class CDynamicDivisionButton;
class CGameVoices;

inline constexpr int32_t kSoundRefused = 24;

// Slot windows of one side, each bound to a drag-drop container; their
// command parameters carry the other side's bit.
using SBoundSlots = std::vector<std::pair<CPlayerInventorySlot*, std::unique_ptr<CPlayerInventoryDragDropContainer>>>;

// Paged slot windows over a container: slot window j shows container slot
// j's index + page x slots per page, with the scroll buttons and the page
// selector of "SCROLL_Select" on the same page.
class CContainerPages {
public:
    CContainerPages(CDesktop* desktop, Logic::Kv::CContainer* container, uint32_t ownerTag,
                    CPlayerItemAccessCallbacks* callbacks, bool swapAllowed);
    ~CContainerPages();

    // For each container slot element, from the owner's template visitor.
    CPlayerInventorySlot* CreateSlot(const SUIRect& rect, CUIFontOutput* fontOutput, CItemInfo* infoBox,
                                     int32_t priceMode);
    CUIWindowButtonElement* CreateSelector(const SUIRect& rect, CUIFontOutput* fontOutput, uint32_t command);
    // Once after the template: a drag-drop container per slot.
    void BindSlots(CUIWindow* owner);
    // The count of pages, shown on page 0.
    void Reset(int32_t pages);
    // Keeps the page.
    void SetPageCount(int32_t pages);
    // Next, previous and jump; false for other commands.
    bool HandleScroll(uint32_t command);
    void Refresh();
    int32_t SlotsPerPage() const { return int32_t(slots.size()); }
    // The container index slot window n shows; false outside the list.
    bool IndexOf(uint32_t n, uint32_t& index) const;
    int32_t Page() const { return scroll.position; }

    CDesktop* desktop;
    CPlayerItemAccessContainer access;
    CScrollButtons scroll;
    CDynamicDivisionButton* selector = nullptr;
    SBoundSlots slots;

private:
    void ShowPage();
};

// What the item windows share: their named elements, the item-information
// box at the frame's bottom-left corner, the mercenary's inventory panel
// (and, in the exchange, the other's), the other party's portrait where
// there is one, and the right click that redraws every slot.
class CItemWindow : public COverlayWindow, public CUITemplatesVisitor {
public:
    static constexpr uint8_t kLayer = 60;

    ~CItemWindow() override;

    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    void UpdateOverlay(float dt) override;
    void PreRender() override;
    void MarkPreviewsDirty();
    // Both panels' working inventories into the characters'.
    void OnClose() override;

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    CUIWindowButtonElement* CreateImageButton(const std::string& name, const SUIRect& rect,
                                              CUIFontOutput* fontOutput, uint32_t command) override;

    CUINamedElements elements;
    CPlayerItemInfo* itemInfo = nullptr;
    std::unique_ptr<CPlayerInventoryPanel> panel;
    std::unique_ptr<CPlayerInventoryPanel> other;
    std::unique_ptr<CCharacterPreview> preview;
    bool previewDirty = false;

protected:
    // Element names of the panels' slots, the other's null for one panel.
    struct SPanelSlots {
        const char* player;
        const char* other;
    };
    static constexpr uint32_t kNoPortrait = ~0u;
    CItemWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, const char* const* names,
                uint32_t count, SPanelSlots panelSlots, uint32_t frameSlot, uint32_t portraitSlot = kNoPortrait);
    // The group's template under the window, the item box placed, the
    // panels' slots bound.
    void Build(uint32_t group, bool sellPrices);
    // The other party on the portrait.
    void ShowPortrait(const Logic::Kv::CWorldCharacter& character);
    // A right click on the slot with the command parameter.
    virtual void SlotClicked(uint32_t parameter) = 0;
    // The window's own slot windows, refreshed from their working copy.
    virtual void RefreshOwnSlots() {}
    // A button of the window's own names, or null.
    virtual CUIWindowButtonElement* CreateOwnButton(const std::string& /*name*/, const SUIRect& /*rect*/,
                                                    CUIFontOutput* /*fontOutput*/, uint32_t /*command*/)
    {
        return nullptr;
    }
    // Every slot redrawn, the loads retold.
    void RefreshAll();

private:
    SPanelSlots panelSlots;
    uint32_t frameSlot;
    uint32_t portraitSlot;
};

// A container's contents beside the mercenary's backpack: a working copy,
// paged, compacted into the stored container when the window closes.
class CContainerWindow : public CItemWindow {
public:
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnClose() override;
    void OnElementBound(const std::string& name, CUIWindowElement* element) override;

    Logic::Kv::CContainer* stored = nullptr;
    Logic::Kv::CContainer working;
    CContainerPages pages;

protected:
    // The container's slot windows and how their access works.
    struct SContainerSide {
        const char* slotName;
        uint32_t ownerTag;
        CPlayerItemAccessCallbacks* callbacks;
        bool swapAllowed;
        int32_t priceMode;
    };
    CContainerWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, const char* const* names,
                     uint32_t count, uint32_t frameSlot, uint32_t portraitSlot, const char* panelSlotName,
                     const SContainerSide& side);
    // The template and both sides' slots bound.
    void Build(uint32_t group, bool sellPrices);
    // The container copied in, shown on page 0.
    void OpenContainer(Logic::Kv::CContainer& container);
    // The pages of the working copy.
    virtual int32_t PageCount() const = 0;
    void RefreshOwnSlots() override;
    CUIWindowButtonElement* CreateOwnButton(const std::string& name, const SUIRect& rect, CUIFontOutput* fontOutput,
                                            uint32_t command) override;

private:
    SContainerSide side;
};

class CPlayerExchange : public CItemWindow {
public:
    static constexpr uint32_t kGroup = 153;
    enum ESlot : uint32_t { kBackgroundFrame = 0, kTitle, kCloseButton };

    CPlayerExchange(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void Open(Logic::Kv::CWorldCharacter& player, Logic::Kv::CWorldCharacter& otherCharacter);

    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

protected:
    void SlotClicked(uint32_t parameter) override;
};

class CPlayerLooting : public CContainerWindow {
public:
    static constexpr uint32_t kGroup = 151;
    static constexpr uint32_t kNameText = 1218;
    enum ESlot : uint32_t { kContainerName = 0, kBackgroundFrame, kTitle, kCloseButton, kTotalBalance };

    CPlayerLooting(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void Open(Logic::Kv::CWorldCharacter& player, Logic::Kv::CContainer& container);

    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;

    CRollingCounter balance;

protected:
    void SlotClicked(uint32_t parameter) override;
    int32_t PageCount() const override;

private:
    void ContainerClicked(uint32_t n);
};

// Every move is priced at once against the net amount the player owes the
// trader; money changes hands when the window closes, and only when the
// player can pay: otherwise nothing of the opening is kept.
class CPlayerTrade : public CPlayerItemAccessCallbacks, public CContainerWindow {
public:
    static constexpr uint32_t kGroup = 162;
    static constexpr uint32_t kPlayerCannotPay = 462, kTraderCannotPay = 463, kBoughtText = 464, kSoldText = 465,
                              kNoRoomText = 467;
    static constexpr uint32_t kGreetingText = 3774;
    static constexpr int32_t kGreetingValue = 19;
    static constexpr int32_t kSoundBought = 23, kSoundSold = 26;
    static constexpr int32_t kTradeTransaction = 18;
    enum ESlot : uint32_t { kCloseButton = 0, kBackgroundFrame, kDialog, kName, kTraderWealth, kPortrait, kPlayerWealth };

    CPlayerTrade(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void Open(Logic::Kv::CWorldCharacter& player, Logic::Kv::CWorldCharacter& traderCharacter,
              Logic::Kv::CWorldTrader& record);

    bool CanPlayerBuy(const Logic::Kv::CItemStack& stack);
    bool CanTraderBuy(const Logic::Kv::CItemStack& stack);
    bool Buy(const Logic::Kv::CItemStack& stack);
    bool Sell(const Logic::Kv::CItemStack& stack);
    int32_t GetNet() const { return net; }

    bool CanPlaceStack(uint32_t targetTag, const Logic::Kv::CItemStack& stack, int32_t kind, int32_t index) override;
    void OnStackMoved(uint32_t fromTag, uint32_t toTag, const Logic::Kv::CItemStack& stack) override;
    void OnStackTaken(uint32_t /*tag*/, const Logic::Kv::CItemStack& /*stack*/) override {}

    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    void OnClose() override;

    CRollingCounter traderCounter;
    CRollingCounter playerCounter;
    Logic::Kv::CWorldTrader* trader = nullptr;
    Logic::Kv::CWorldCharacter* traderCharacter = nullptr;

protected:
    void SlotClicked(uint32_t parameter) override;
    int32_t PageCount() const override;

private:
    void ShowDeal(uint32_t text, const Logic::Kv::CItemStack& stack, int32_t price);
    void Refuse(uint32_t text);
    // Whether the stack lies in the player's working inventory.
    bool IsPlayerStack(const Logic::Kv::CItemStack& stack) const;
    const Logic::Kv::CItemDefinitionTable& Table() const;

    int32_t net = 0;
    // The refusal last reported while a drag hovers, so that it is told once.
    struct SRefusal {
        uint32_t tag = 0;
        int32_t index = -1;
        int16_t id = -1;
    } lastRefusal;
};

class CPlayerMilitia : public CItemWindow {
public:
    static constexpr uint32_t kGroup = 165;
    static constexpr uint32_t kCommandDropped = 586;
    static constexpr uint32_t kChangedWeapon = 1, kChangedOutfit = 2;
    enum ESlot : uint32_t { kArmorTorso = 0, kArmorHead, kCloseButton, kBackgroundFrame, kName, kPortrait };

    CPlayerMilitia(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);
    ~CPlayerMilitia() override;

    void Open(const CMatVector3& position, Logic::Kv::CWorldCharacter& mercenary, Logic::Kv::CWorldCharacter& militia);

    bool Update(CUIControls& input, float dt) override;
    using CUIWindow::Update;
    void OnClose() override;

    uint32_t changeFlags = 0;
    Logic::Kv::CWorldCharacter* militia = nullptr;
    std::string militiaName;
    Logic::Kv::CWorldCharacterInventory working;
    Logic::Kv::CWorldCharacterInventory reference;
    CPlayerItemAccessInventory access;
    SBoundSlots slots;
    SInventoryDropButtons drop;
    CMatVector3 position{0.0f, 0.0f, 0.0f};

protected:
    void SlotClicked(uint32_t parameter) override;
    void RefreshOwnSlots() override;
    CUIWindowButtonElement* CreateOwnButton(const std::string& name, const SUIRect& rect, CUIFontOutput* fontOutput,
                                            uint32_t command) override;
};

// What a squad portrait speaks with.
struct SVoiceBinding {
    CCharacterPreview* preview = nullptr;
    CGameVoices* voices = nullptr;
};

// The first row of each event kind: the portrait animation and the
// mercenary's voice event.
struct SPortraitVoiceRow {
    int32_t eventKind, animation, voiceEvent;
};
inline constexpr int32_t kPortraitVoiceRowCount = 35;
extern const SPortraitVoiceRow kPortraitVoiceRows[kPortraitVoiceRowCount];

// Each pending event with a row plays the mercenary's line and asks the
// portrait for the row's animation for the line's length; nothing for a
// dying or dead character or one without a voice.
void PlayPortraitVoice(const Logic::Kv::CWorldCharacter& character, const SVoiceBinding& binding,
                       const std::vector<Logic::Kv::CPlayerEvent>& events);
void PlayPortraitVoice(const Logic::Kv::CWorldCharacter& character, const SVoiceBinding& binding,
                       Game::Kv::CPlayer& player);

}  // namespace Client::Interface
