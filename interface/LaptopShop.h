// The shop tab's pages of the laptop's browser: the weapon shop, which
// lists the shop's items of one category as tiles, cheapest first, with the
// selected item's details and two buttons that add a piece to or take one
// from the player's open order; and the order page with the order's lines,
// its totals, the shipping choice and the buttons that empty or place it.
// Both work on the world's cart of shop 0; every rule of the order belongs
// to the finances. Main thread only.
#pragma once

#include "interface/ItemInfo.h"
#include "interface/Laptop.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Logic::Kv {
class CItemDefinitionTable;
class CShopOrder;
class CWorldFinances;
struct SItemDefinition;
}  // namespace Logic::Kv

namespace Client::Interface {

struct SLaptopShopEntry {
    int16_t id = -1;
    int16_t count = 0;  // in the order when the list was built
    int32_t price = 0;  // the definition's base price, the sort key
    const Logic::Kv::SItemDefinition* definition = nullptr;
};

// One tile of the weapon shop.
class CLaptopWeaponShopItemWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 107;
    static constexpr uint8_t kLayer = 63;
    enum ESlot : uint32_t { kIcon = 0, kName, kPrice, kAmount, kBoxSize };

    CLaptopWeaponShopItemWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;

    // The table prices the one-piece stack the tile shows.
    void SetItem(const Logic::Kv::SItemDefinition& definition, int32_t count,
                 const Logic::Kv::CItemDefinitionTable& table);
    // "-" below 1.
    void SetAmount(int32_t count);

    CDesktop& desktop;
    CUINamedElements elements;
    CUIWindowButtonElement* icon = nullptr;
    int16_t shownId = -1;
};

class CLaptopBrowserWeaponShopWindow : public CLaptopBrowserURLWindow {
public:
    static constexpr uint32_t kGroup = 104;
    static constexpr uint8_t kLayer = 63;
    static constexpr uint32_t kTileCount = 18;
    static constexpr uint32_t kTilesPerColumn = 6;
    static constexpr int32_t kShopIndex = 0;
    static constexpr int32_t kCategoryCount = 5;
    static constexpr uint32_t kAddCommand = 2002, kRemoveCommand = 2003, kPreviousPageCommand = 2004,
                              kNextPageCommand = 2005, kSelectCommand = 2006, kCategoryCommand = 2007;
    enum ESlot : uint32_t { kItemPrice = 0, kItemAmount, kTotalAmount, kTotalWeight, kTotalDifferentItems, kPageView };

    CLaptopBrowserWeaponShopWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    void UpdateList();
    void UpdateTotals();
    void UpdateItemAmount(int16_t id, int32_t count);

    CLaptopWeaponShopItemWindow* Tile(uint32_t i) const { return i < kTileCount ? tiles[i] : nullptr; }
    const std::vector<SLaptopShopEntry>& List() const { return list; }

    Game::Kv::CSystem* game;
    // Shown whole or not at all: the shop never advances its fade.
    CItemInfo panel;
    CUINamedElements shop;
    int32_t page = 0;
    int32_t category = 0;
    int16_t selected = -1;

private:
    std::vector<SLaptopShopEntry> list;
    std::array<CLaptopWeaponShopItemWindow*, kTileCount> tiles{};
};

// One line of the order page.
class CLaptopShopOrderItemWindow : public CUIWindow, public CUITemplatesVisitor {
public:
    static constexpr uint32_t kGroup = 137;
    static constexpr uint8_t kLayer = 63;
    enum ESlot : uint32_t { kName = 0, kPrice, kAmount, kTotalPrice, kTotalWeight };

    CLaptopShopOrderItemWindow(CDesktop& desktop, const SUIRect& rect);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;

    void SetItem(const std::u16string& name, int32_t unitPrice, int32_t amount, int32_t grams);

    CDesktop& desktop;
    CUINamedElements elements;
};

class CLaptopBrowserShopOrderWindow : public CLaptopBrowserURLWindow {
public:
    static constexpr uint32_t kGroup = 105;
    static constexpr uint8_t kLayer = 63;
    // As many rows as an order may hold different items.
    static constexpr uint32_t kRowCount = 19;
    static constexpr uint32_t kPlaceCommand = 2008, kClearCommand = 2009, kShippingCommand = 2010;
    static constexpr uint32_t kPlacedText = 1116, kRefusedText = 1117;
    static constexpr uint32_t kPlacedColour = 26, kRefusedColour = 27;
    enum ESlot : uint32_t { kSubTotal = 0, kShipping, kTotal, kWarning, kStandard, kExpress };

    CLaptopBrowserShopOrderWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game);

    void OnElementBound(const std::string& name, CUIWindowElement* element) override;
    void OnButtonBound(const std::string& name, CUIWindowButtonElement* button) override;
    bool HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter) override;
    void OnVisibilityChanged(bool shown) override;

    void UpdateItems();
    void UpdateTotals();

    CLaptopShopOrderItemWindow* Row(uint32_t i) const { return i < rows.size() ? rows[i] : nullptr; }

    Game::Kv::CSystem* game;
    int32_t shopIndex = 0;
    CUINamedElements elements;

private:
    std::vector<CLaptopShopOrderItemWindow*> rows;
};

}  // namespace Client::Interface
