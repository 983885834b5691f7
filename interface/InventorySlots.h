// The pieces every item window is built from: item access objects that give
// a window slot-level access to one item store (a character's inventory or
// a container) under a four-character owner tag; the slot window that shows
// one stack; the drag-and-drop container bound to each slot, which decides
// whether a dragged item may land there and moves, merges or swaps the
// stacks; the dragged item drawn under the pointer; and the "remove" target
// items are dropped out of the inventory on. Main thread only.
#pragma once

#include "logic/world/ItemStack.h"
#include "ui/UIDesktop.h"
#include "ui/UIWindowElements.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDspTexture;
class CUIFontOutput;

namespace Game::Kv {
class CSystem;
}

namespace Logic::Kv {
class CContainer;
class CItemDefinitionTable;
class CSystem;
class CWorldCharacterInventory;
struct SItemDefinition;
}  // namespace Logic::Kv

namespace Client::Interface {

class CDesktop;
class CItemInfo;

// Owner tags, four characters read as a big-endian integer.
constexpr uint32_t MakeOwnerTag(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}
inline constexpr uint32_t kOwnerPlayer = MakeOwnerTag("plyr");
inline constexpr uint32_t kOwnerOther = MakeOwnerTag("othr");
inline constexpr uint32_t kOwnerContainer = MakeOwnerTag("cntr");
inline constexpr uint32_t kOwnerTrader = MakeOwnerTag("trdr");
inline constexpr uint32_t kOwnerMilitia = MakeOwnerTag("milt");
inline constexpr uint32_t kOwnerContainerPage = MakeOwnerTag("cont");
// Every inventory drag-drop container and dragged item carries it.
inline constexpr uint32_t kOwnerInventory = MakeOwnerTag("invt");

// Slot kinds: 0 to 9 the equipment slots, 10 the backpack or a container
// slot, 11 an extra slot addressed like the backpack, 12 none.
inline constexpr int32_t kSlotKindAmmunition = 8;
inline constexpr int32_t kSlotKindBackpack = 10;
inline constexpr int32_t kSlotKindOther = 11;
inline constexpr int32_t kSlotKindNone = 12;

// Commands of the item windows.
inline constexpr uint32_t kCommandSlot = 425;
inline constexpr uint32_t kCommandRemove = 424;
inline constexpr uint32_t kCommandDragDone = 423;
inline constexpr uint32_t kCommandWindowDragDone = 585;
// The sound of two stacks merged.
inline constexpr int32_t kSoundStacksMerged = 55;

// Ammunition, consumables and valuables.
bool IsStackableKind(const Logic::Kv::SItemDefinition& definition);

// Implemented by the trade window.
class CPlayerItemAccessCallbacks {
public:
    virtual ~CPlayerItemAccessCallbacks() = default;
    // Asked before a drop; false refuses it.
    virtual bool CanPlaceStack(uint32_t targetTag, const Logic::Kv::CItemStack& stack, int32_t kind,
                               int32_t index) = 0;
    virtual void OnStackMoved(uint32_t fromTag, uint32_t toTag, const Logic::Kv::CItemStack& stack) = 0;
    // Told before OnStackMoved.
    virtual void OnStackTaken(uint32_t tag, const Logic::Kv::CItemStack& stack) = 0;
};

class CPlayerItemAccess {
public:
    CPlayerItemAccess(CDesktop* desktop, uint32_t ownerTag, bool swapAllowed, CPlayerItemAccessCallbacks* callbacks)
        : desktop(desktop), ownerTag(ownerTag), swapAllowed(swapAllowed), callbacks(callbacks)
    {
    }
    virtual ~CPlayerItemAccess() = default;
    CPlayerItemAccess(const CPlayerItemAccess&) = delete;
    CPlayerItemAccess& operator=(const CPlayerItemAccess&) = delete;

    // Null for no slot, an empty slot or an unknown item.
    virtual const Logic::Kv::SItemDefinition* GetItemDefinition(int32_t kind, int32_t index) = 0;
    virtual Logic::Kv::CItemStack* GetStack(int32_t kind, int32_t index) = 0;
    virtual bool AcceptsWeapon(int32_t kind, int32_t index) = 0;
    virtual bool AcceptsOther(int32_t kind, int32_t index) = 0;
    // The stack, the slot emptied.
    virtual Logic::Kv::CItemStack TakeStack(int32_t kind, int32_t index) = 0;
    virtual void PutStack(int32_t kind, int32_t index, const Logic::Kv::CItemStack& stack) = 0;
    virtual bool CanEquip(const Logic::Kv::SItemDefinition& definition) = 0;

    CDesktop* desktop;
    uint32_t ownerTag;
    bool swapAllowed;
    CPlayerItemAccessCallbacks* callbacks;
};

// A character's inventory. Money put into it is booked to the finances of
// the rules' world instead of being stored.
class CPlayerItemAccessInventory : public CPlayerItemAccess {
public:
    CPlayerItemAccessInventory(CDesktop* desktop, uint32_t ownerTag, bool swapAllowed,
                               CPlayerItemAccessCallbacks* callbacks, Logic::Kv::CWorldCharacterInventory* inventory,
                               Logic::Kv::CSystem* rules);

    const Logic::Kv::SItemDefinition* GetItemDefinition(int32_t kind, int32_t index) override;
    Logic::Kv::CItemStack* GetStack(int32_t kind, int32_t index) override;
    bool AcceptsWeapon(int32_t kind, int32_t index) override;
    bool AcceptsOther(int32_t kind, int32_t index) override;
    Logic::Kv::CItemStack TakeStack(int32_t kind, int32_t index) override;
    void PutStack(int32_t kind, int32_t index, const Logic::Kv::CItemStack& stack) override;
    bool CanEquip(const Logic::Kv::SItemDefinition& definition) override;

    Logic::Kv::CWorldCharacterInventory* inventory;
    Logic::Kv::CSystem* rules;
};

// A container; slot window index i shows container slot i + offset.
class CPlayerItemAccessContainer : public CPlayerItemAccess {
public:
    CPlayerItemAccessContainer(CDesktop* desktop, uint32_t ownerTag, bool swapAllowed,
                               CPlayerItemAccessCallbacks* callbacks, Logic::Kv::CContainer* container,
                               int32_t offset);

    const Logic::Kv::SItemDefinition* GetItemDefinition(int32_t kind, int32_t index) override;
    Logic::Kv::CItemStack* GetStack(int32_t kind, int32_t index) override;
    bool AcceptsWeapon(int32_t kind, int32_t index) override;
    bool AcceptsOther(int32_t kind, int32_t index) override;
    Logic::Kv::CItemStack TakeStack(int32_t kind, int32_t index) override;
    void PutStack(int32_t kind, int32_t index, const Logic::Kv::CItemStack& stack) override;
    bool CanEquip(const Logic::Kv::SItemDefinition& definition) override;

    Logic::Kv::CContainer* container;
    int32_t offset;

private:
    // False for a slot before index 0.
    bool Index(int32_t index, uint32_t& slot) const;
};

// Whether a drop of moved onto there merges them (two stacks of one
// stackable item); handed is then the pieces that join the target, as many
// as it has room for (an empty stack when it is full), the rest staying
// with the source.
bool MergesInto(const Logic::Kv::CItemStack& moved, const Logic::Kv::CItemStack& there,
                const Logic::Kv::SItemDefinition* definition, Logic::Kv::CItemStack& handed);

// Moves, merges or swaps the two slots' stacks; false when both are
// occupied and either side does not allow swapping. The callbacks are told
// what changed hands: the moved stack and the one that came back, or in a
// merge only the pieces that joined the target.
bool MoveBetweenSlots(CPlayerItemAccess& source, int32_t sourceKind, int32_t sourceIndex, CPlayerItemAccess& target,
                      int32_t targetKind, int32_t targetIndex);

// "(%d)" of second when first is -1 (nothing when both are), "%d" of first
// when second is -1, else "%d/%d"; right-aligned, ending at the bottom.
void DrawStackCountText(int32_t first, int32_t second, CUIFontOutput* fontOutput, uint8_t layer, const SUIRect& rect);

// The world's item table through the desktop's game system; null without one.
const Logic::Kv::CItemDefinitionTable* DesktopItemTable(const CDesktop& desktop);
// The rules' item table, there before any world (windows are built at
// start-up and keep it); an empty one without rules.
const Logic::Kv::CItemDefinitionTable& RulesItemTable(Game::Kv::CSystem* gameSystem);
// Whether a tactical level with its combat runs under the game system.
bool IsCombatLevelRunning(Game::Kv::CSystem* gameSystem);

class CPlayerInventorySlot : public CUIWindowImageButton {
public:
    static constexpr int32_t kConditionFull = 70;
    static constexpr int32_t kConditionWorn = 467;
    static constexpr int32_t kConditionBad = 71;
    static constexpr int32_t kPriceLabelText = 707;
    static constexpr int16_t kWideSlot = 100;
    enum EPriceMode : int32_t { kPriceValue = 0, kPriceSell = 1, kPriceNone = 2 };

    CPlayerInventorySlot(CUIFontOutput* fontOutput, CDesktop* desktop, int32_t slotKind, const SUIRect& rect,
                         uint32_t command, CItemInfo* infoBox);

    void Draw(CUIDisplay& display) override;
    void ShowToolTip(const std::u16string& text) override;

    void SetItemStack(const Logic::Kv::CItemStack& stack, const Logic::Kv::SItemDefinition& definition);
    void Clear();
    // The tool-tip becomes the format with the current tool-tip as its argument.
    void FormatToolTip(const std::u16string& format);

    CDesktop* desktop;
    int32_t slotKind;
    CItemInfo* infoBox;
    bool beingDragged = false;
    int32_t slotIndex = -1;
    int16_t shownMaximum = -1;
    Logic::Kv::CItemStack shownStack;
    bool available = true;
    bool wide = false;
    bool hiddenOverlay = false;
    int32_t priceMode = kPriceNone;
    const Logic::Kv::SItemDefinition* definition = nullptr;
    int32_t highlightImage = -1;

protected:
    EInputPass InputPass() const override;
};

class CPlayerInventorySlotRemove : public CUIWindowImageButton {
public:
    CPlayerInventorySlotRemove(CUIFontOutput* fontOutput, CDesktop* desktop, const SUIRect& rect, uint32_t command);
    void Draw(CUIDisplay& display) override;

    CDesktop* desktop;
};

class CPlayerInventoryDragDropItem : public CUIDragDropItem {
public:
    CPlayerInventoryDragDropItem(CDesktop* desktop, CUIFontOutput* fontOutput, CPlayerItemAccess* source);

    void SetFromSlot(int32_t kind, int32_t index, int32_t stackCount, const Logic::Kv::SItemDefinition& definition);
    void Draw(CUIDisplay& display) override;

    CDesktop* desktop;
    CUIFontOutput* fontOutput;
    CDspTexture* icon = nullptr;
    CPlayerItemAccess* source;
    int32_t sourceKind = kSlotKindNone;
    int32_t sourceIndex = 0;
    int32_t count = 0;
    bool weapon = false;
    SUIRect iconRect{0, 0, 0, 0};
    uint32_t colour = 0xFFFFFFFFu;
};

class CPlayerInventoryDragDropContainer : public CUIDragDropContainer {
public:
    // Drag source and drop target, tag "invt".
    CPlayerInventoryDragDropContainer(CDesktop* desktop, CPlayerItemAccess* access, CPlayerInventorySlot* slot,
                                      CUIWindow* owner, uint32_t doneCommand);

    bool CanAccept(CUIDragDropItem* item) override;
    bool Drop(CUIDragDropItem* item, CUIDragDropContainer* source) override;
    bool CanDrag() override;
    bool OnPress(CUIControls& input) override { return IsClickModifierHeld(input); }
    CUIDragDropItem* CreateItem() override;
    bool BeginDrag(CUIDragDropItem* item) override;
    void OnDragEnded() override;
    void OnDropped() override;

    // Either Shift key held: a press activates the slot instead of dragging.
    bool IsClickModifierHeld(CUIControls& input) const;
    // The slot shows what the access holds now.
    void Refresh();
    // Binds the container to its slot (drag source and drop target flags).
    void BindToSlot();

    CPlayerItemAccess* access;
    CPlayerInventorySlot* slot;
    CUIWindow* owner;
    uint32_t doneCommand;
};

// The button items are dropped out of the inventory on. It accepts a drop
// only while the owner's drop rule says dropped items have a place to go
// (a tactical level with its combat); elsewhere the item stays.
class CPlayerInventoryDragDropContainerRemove : public CUIDragDropContainer {
public:
    CPlayerInventoryDragDropContainerRemove(CUIWindow* owner, uint32_t doneCommand, CDesktop* desktop);

    bool CanAccept(CUIDragDropItem* item) override;
    bool Drop(CUIDragDropItem* item, CUIDragDropContainer* source) override;
    bool CanDrag() override { return false; }
    bool OnPress(CUIControls& /*input*/) override { return false; }
    CUIDragDropItem* CreateItem() override { return nullptr; }
    bool BeginDrag(CUIDragDropItem* /*item*/) override { return false; }
    void OnDragEnded() override {}
    void OnDropped() override {}

    CUIWindow* owner;
    uint32_t doneCommand;
    std::vector<Logic::Kv::CItemStack> dropped;
    // Whether dropped items can be put anywhere; by default a running
    // tactical level of the desktop's game system.
    std::function<bool()> dropsPossible;
};

// A window's drop buttons: each one a drop target, never a drag source, that
// hands what is dropped on it to one remove container shared by all of them.
struct SInventoryDropButtons {
    SInventoryDropButtons() = default;
    SInventoryDropButtons(const SInventoryDropButtons&) = delete;
    SInventoryDropButtons& operator=(const SInventoryDropButtons&) = delete;
    // The buttons are the window's children and outlive its members: unhook them.
    ~SInventoryDropButtons();

    CUIWindowButtonElement* Create(CUIWindow* owner, CDesktop* desktop, CUIFontOutput* fontOutput,
                                   const SUIRect& rect, uint32_t command);
    CUIWindowButtonElement* Front() const { return buttons.empty() ? nullptr : buttons.front(); }

    std::unique_ptr<CPlayerInventoryDragDropContainerRemove> target;
    std::vector<CUIWindowButtonElement*> buttons;
};

}  // namespace Client::Interface
