// The item-information box every item window owns as a child, and the
// inventory panel: one character's backpack with portrait, name and load,
// shown by the exchange, looting, trade and militia windows. The panel's
// slots work on a copy of the character's inventory, written back when the
// window closes. Main thread only.
#pragma once

#include "interface/InventorySlots.h"
#include "interface/ItemInfo.h"
#include "logic/world/WorldCharacterInventory.h"
#include "ui/UINamedElements.h"
#include "ui/UITemplates.h"
#include "ui/UIWindow.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Logic::Kv {
class CWorldCharacter;
}

namespace Client::Interface {

class CCharacterPreview;

class CPlayerItemInfo : public CUIWindow, public CUITemplatesVisitor, public CItemInfo {
public:
    static constexpr int16_t kWidth = 536;
    static constexpr int16_t kHeight = 188;
    static constexpr uint32_t kLayer = 61;

    explicit CPlayerItemInfo(CDesktop* desktop);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;

    // The box at (x, y) with its template instantiated under it.
    void Place(int16_t x, int16_t y);
    // Faded out at once, every element hidden, closing.
    void Reset();
};

class CPlayerInventoryPanel {
public:
    static constexpr uint32_t kPreviewSize = 168;
    static constexpr uint32_t kOtherSideBit = 0x40000000u;
    enum ESlot : uint32_t { kPortrait = 0, kPlayerName, kLoadWeight };

    CPlayerInventoryPanel(CPlayerItemInfo* itemInfo, CDesktop* desktop, CUIWindow* owner, int32_t side,
                          uint32_t ownerTag);
    ~CPlayerInventoryPanel();
    CPlayerInventoryPanel(const CPlayerInventoryPanel&) = delete;
    CPlayerInventoryPanel& operator=(const CPlayerInventoryPanel&) = delete;

    // For each element of the panel's slot name, from the owner's template visitor.
    CPlayerInventorySlot* CreateSlot(const SUIRect& rect, CUIFontOutput* fontOutput);
    // Once after the owner's template: a drag-drop container per slot.
    void BindSlots(CUIWindow* ownerWindow, bool showSellPrices);
    void RenderPreview();
    void UpdateLoadText();
    void RefreshSlots();
    // The stack of the slot with the running number, the slot emptied;
    // false for an empty slot, an unknown item or a number outside the list.
    bool TakeFromSlot(int32_t number, Logic::Kv::CItemStack& out);
    Logic::Kv::CItemStack PeekSlot(int32_t number) const;
    void SetCharacter(Logic::Kv::CWorldCharacter& character);
    // The working copy into the character's inventory.
    void WriteBack();
    void UpdatePortrait();

    CDesktop* desktop;
    CUIWindow* owner;
    int32_t side;
    CPlayerItemInfo* itemInfo;
    std::unique_ptr<CCharacterPreview> preview;
    bool previewDirty = false;
    Logic::Kv::CWorldCharacterInventory* storedInventory = nullptr;
    Logic::Kv::CWorldCharacterInventory workingInventory;
    CPlayerItemAccessInventory access;
    int32_t loadLimit = 0;
    CUINamedElements elements;
    std::vector<std::pair<CPlayerInventorySlot*, CPlayerInventoryDragDropContainer*>> slots;
};

}  // namespace Client::Interface
