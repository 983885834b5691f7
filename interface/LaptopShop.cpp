/*
 * Runs two pages over the shopping carts kept in the world's finances: one to browse the stock and
 * change the cart, one to review the order, choose the shipping and place it. The shop page
 * filters the stock by category, sorts it by price and lays one page of it on tiles. A tile's icon
 * sends its item id back as the select command, and the add and remove commands then work on that
 * selection. The finances and the cart are fetched afresh for each command and update, and the
 * totals are read from the cart, not added up from what is on screen.
 */
#include "interface/LaptopShop.h"

#include "base/BaseFormat.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "logic/System.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/ItemStack.h"
#include "logic/world/World.h"
#include "logic/world/WorldFinances.h"

#include <algorithm>
#include <iterator>

namespace Client::Interface {

namespace {

using Logic::Kv::CItemDefinitionTable;
using Logic::Kv::CShopOrder;
using Logic::Kv::CWorldFinances;
using Logic::Kv::SItemDefinition;

// A slot number is the place of its name in the table, as kTileNames[kIcon] below relies on, so
// names and slot constants must be reordered together.
const char* const kTileNames[] = {"SITEM_Icon", "SITEM_Name", "SITEM_Price", "SITEM_Amount", "SITEM_BoxSize"};
const char* const kShopNames[] = {"SHOP_ItemPrice",   "SHOP_ItemAmount",          "SHOP_TotalAmount",
                                  "SHOP_TotalWeight", "SHOP_TotalDifferentItems", "SHOP_PageView"};
const char* const kOrderNames[] = {"SOFORM_SubTotal", "SOFORM_Shipping", "SOFORM_Total",
                                   "SOFORM_Warning",  "SOFORM_Standard", "SOFORM_Express"};
const char* const kRowNames[] = {"SOITEM_Name", "SOITEM_Price", "SOITEM_Amount", "SOITEM_TotalPrice",
                                 "SOITEM_TotalWeight"};

// The tiles' grid from the page's centre, filled column by column, inside
// the page area of 960 x 560.
constexpr int16_t kTileLeft = -284, kTileTop = -220, kTileWidth = 248, kTileHeight = 50;
// A step is the tile's size plus a gap: 256 - 248 = 8 between columns and 54 - 50 = 4 between
// tiles of a column.
constexpr int16_t kTileStepX = 256, kTileStepY = 54;
// The order rows from the page's centre.
constexpr int16_t kRowLeft = -276, kRowTop = -232, kRowWidth = 484, kRowHeight = 24;

constexpr float kGramsPerKilogram = 1000.0f;

// Any link of the chain may be missing, and the result is then null. Callers check it on each use
// and do not keep the pointer.
CWorldFinances* FinancesOf(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    return world != nullptr ? world->GetFinances() : nullptr;
}

CShopOrder* CartOf(Game::Kv::CSystem* game, int32_t shop)
{
    CWorldFinances* finances = FinancesOf(game);
    return finances != nullptr ? finances->GetCart(shop) : nullptr;
}

// The value of one fresh piece, as the shop sells it.
int32_t OnePieceValue(const SItemDefinition& definition, const CItemDefinitionTable& table)
{
    // The value is asked of a temporary stack of one piece, so it is worked out by the same
    // GetValue that the select command uses for the price in the details.
    Logic::Kv::CItemStack stack;
    stack.InitFromDescription(definition, 1);
    return stack.GetValue(table);
}

std::u16string ItemName(CDesktop& desktop, int16_t id)
{
    // The step through uint16_t stops sign extension: an id of -2 becomes text 65534 and not
    // 4294967294.
    return desktop.GetText(CDesktop::kEquipmentText, uint32_t(uint16_t(id)));
}

SUIPoint CentreOf(const SUIRect& rect)
{
    return SUIPoint{int16_t((rect.left + rect.right) / 2), int16_t((rect.top + rect.bottom) / 2)};
}

}  // namespace

// --- a shop tile ----------------------------------------------------------------------

CLaptopWeaponShopItemWindow::CLaptopWeaponShopItemWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kTileNames, uint32_t(std::size(kTileNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

void CLaptopWeaponShopItemWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// The icon is kept as a button besides its slot, because SetItem has to write the item id into its
// parameter. It stays null if the template has no such button.
void CLaptopWeaponShopItemWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
    if (UINameEquals(kTileNames[kIcon], name))
        icon = button;
}

void CLaptopWeaponShopItemWindow::SetItem(const SItemDefinition& definition, int32_t count,
                                          const CItemDefinitionTable& table)
{
    // UpdateItemAmount later finds the tile by this id, so it must change together with the icon's
    // parameter.
    shownId = int16_t(definition.id);
    // A click on the icon selects the item.
    if (icon != nullptr)
        icon->parameter = uint32_t(uint16_t(shownId));
    // Only ammunition has a box size. For other kinds the text is emptied, since the tile is
    // reused and would otherwise keep the number of the item it showed before.
    elements.SetAllVisible(true);
    elements.SetText(kName, ItemName(desktop, shownId));
    if (definition.kind == Logic::Kv::ITEM_KIND_AMMUNITION)
        elements.SetNumberText(kBoxSize, definition.data.ammunition.boxSize, "");
    else
        elements.SetText(kBoxSize, std::u16string());
    const int16_t* r = definition.iconRect;
    // The index picks the texture sheet by name, so an iconIndex of 2 asks for
    // ui_equipment_icons_2; the rectangle is the icon's place on that sheet.
    elements.SetImage(kIcon, desktop.FindTexture(BaseFormat("ui_equipment_icons_%d", definition.iconIndex)),
                      SUIRect{r[0], r[1], r[2], r[3]});
    SetAmount(count);
    elements.SetGroupedNumberText(kPrice, OnePieceValue(definition, table));
}

// A count of zero or less is shown as a dash, so an item that is not in the cart stands out from
// one that is.
void CLaptopWeaponShopItemWindow::SetAmount(int32_t count)
{
    if (count >= 1)
        elements.SetNumberText(kAmount, count, "");
    else
        elements.SetText(kAmount, u"-");
}

// --- the weapon shop ----------------------------------------------------------------

CLaptopBrowserWeaponShopWindow::CLaptopBrowserWeaponShopWindow(CDesktop& desktop, const SUIRect& rect,
                                                               Game::Kv::CSystem* game)
    : CLaptopBrowserURLWindow(desktop, rect, 0),
      game(game),
      panel(&desktop),
      shop(kShopNames, uint32_t(std::size(kShopNames)))
{
    // The bound elements arrive during this call, so panel and shop have to be built in the
    // initialiser list.
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    const SUIPoint c = CentreOf(rect);
    for (uint32_t i = 0; i < kTileCount; ++i) {
        // The quotient gives the column and the remainder the place in it. Tile number
        // kTilesPerColumn therefore starts the second column, at c.x - 284 + 256 = c.x - 28 and
        // again at the top.
        const int16_t left = int16_t(c.x + kTileLeft + kTileStepX * int16_t(i / kTilesPerColumn));
        const int16_t top = int16_t(c.y + kTileTop + kTileStepY * int16_t(i % kTilesPerColumn));
        tiles[i] = new CLaptopWeaponShopItemWindow(
            desktop, SUIRect{left, top, int16_t(left + kTileWidth), int16_t(top + kTileHeight)});
        AddChild(tiles[i]);
        SetVisible(tiles[i], false);
    }
}

void CLaptopBrowserWeaponShopWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    // The template group holds both the details panel's elements and the shop's own counters, so
    // each name is offered to both tables.
    panel.elements.Bind(name, element);
    shop.Bind(name, element);
}

void CLaptopBrowserWeaponShopWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    panel.elements.BindButton(name, button);
    shop.BindButton(name, button);
}

void CLaptopBrowserWeaponShopWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    // Each showing starts over at the first category and page with nothing selected, for which -1
    // stands. The cart is not touched, so UpdateList and UpdateTotals bring its amounts back.
    category = 0;
    page = 0;
    selected = -1;
    panel.level = 0.0f;
    panel.elements.SetAllVisible(false);
    panel.closing = true;
    shop.SetGroupedNumberText(kItemPrice, 0);
    shop.SetNumberText(kItemAmount, 0, "");
    UpdateList();
    UpdateTotals();
}

void CLaptopBrowserWeaponShopWindow::UpdateList()
{
    for (CLaptopWeaponShopItemWindow* tile : tiles)
        SetVisible(tile, false);
    // The list outlives this call because the next-page command checks its size. Its entries point
    // at the item definitions and hold the cart counts of this moment, so it is rebuilt whenever
    // the category or page changes.
    list.clear();
    CWorldFinances* finances = FinancesOf(game);
    if (finances != nullptr) {
        const CItemDefinitionTable& table = finances->GetItemTable();
        const CShopOrder* cart = finances->GetCart(kShopIndex);
        for (int16_t id : finances->GetShopStock()) {
            const SItemDefinition* definition = Logic::Kv::FindItemDefinition(table, id);
            if (definition == nullptr || definition->kind != category)
                continue;
            const int32_t count = cart != nullptr ? cart->GetItemCount(id) : 0;
            list.push_back({id, int16_t(count), definition->price, definition});
        }
        // The key is the definition's price, not the piece value printed on the tile. std::sort is
        // not stable, so items of equal price may come in any order.
        std::sort(list.begin(), list.end(),
                  [](const SLaptopShopEntry& a, const SLaptopShopEntry& b) { return a.price < b.price; });
        // The page counts from 0 here and from 1 in the page text. Page 1 starts at entry
        // kTileCount, and the loop ends early on a last page that is not full.
        const size_t first = size_t(page) * kTileCount;
        for (size_t i = 0; first + i < list.size() && i < kTileCount; ++i) {
            const SLaptopShopEntry& entry = list[first + i];
            tiles[i]->SetItem(*entry.definition, entry.count, table);
            SetVisible(tiles[i], true);
        }
    }
    const int32_t entries = int32_t(list.size());
    // Rounds up: kTileCount + 1 entries give 1 full page and a remainder of 1, so 2 pages.
    const int32_t pages = entries / int32_t(kTileCount) + (entries % int32_t(kTileCount) != 0 ? 1 : 0);
    shop.SetNarrowText(kPageView, BaseFormat("%d / %d", page + 1, pages).c_str());
}

void CLaptopBrowserWeaponShopWindow::UpdateTotals()
{
    const CShopOrder* cart = CartOf(game, kShopIndex);
    // Without a cart the old texts stay as they are.
    if (cart == nullptr)
        return;
    shop.SetGroupedNumberText(kTotalAmount, cart->GetGoodsTotal());
    shop.SetFloatText(kTotalWeight, float(cart->GetTotalWeight()) / kGramsPerKilogram, " kg");
    shop.SetNumberText(kTotalDifferentItems, cart->GetPieceCount(), "");
}

// Changes the amount in place, without rebuilding the list. Hidden tiles are passed over because
// they keep the id of an earlier item. If the selected item is on another page, only the amount in
// the details changes, and UpdateList reads the count from the cart when that page is shown.
void CLaptopBrowserWeaponShopWindow::UpdateItemAmount(int16_t id, int32_t count)
{
    for (CLaptopWeaponShopItemWindow* tile : tiles)
        if (tile->IsVisible() && tile->shownId == id)
            tile->SetAmount(count);
    shop.SetNumberText(kItemAmount, count, "");
}

bool CLaptopBrowserWeaponShopWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    CWorldFinances* finances = FinancesOf(game);
    CShopOrder* cart = CartOf(game, kShopIndex);
    switch (command) {
    case kAddCommand: {
        const SItemDefinition* definition =
            finances != nullptr ? Logic::Kv::FindItemDefinition(finances->GetItemTable(), selected) : nullptr;
        if (definition == nullptr || cart == nullptr)
            return true;
        // AddItem returns the item's new count in the cart, so the tile and the details need no
        // second lookup. RemoveItem is used in the same way.
        UpdateItemAmount(selected, cart->AddItem(*definition));
        UpdateTotals();
        return true;
    }
    case kRemoveCommand:
        if (cart == nullptr)
            return true;
        UpdateItemAmount(selected, cart->RemoveItem(selected));
        UpdateTotals();
        return true;
    case kPreviousPageCommand:
        if (page > 0) {
            --page;
            UpdateList();
        }
        return true;
    case kNextPageCommand:
        // There is a next page only if entries remain beyond the current one: with exactly
        // kTileCount entries on page 0 the test is false and the page stays.
        if (list.size() > size_t(kTileCount) * size_t(page + 1)) {
            ++page;
            UpdateList();
        }
        return true;
    case kSelectCommand: {
        // The parameter carries a 16-bit item id.
        const int16_t id = int16_t(uint16_t(parameter));
        const SItemDefinition* definition =
            finances != nullptr ? Logic::Kv::FindItemDefinition(finances->GetItemTable(), id) : nullptr;
        // An id without a definition leaves the details and the earlier selection alone. Past this
        // check finances cannot be null, since the definition was found through it.
        if (definition == nullptr)
            return true;
        Logic::Kv::CItemStack stack;
        stack.InitFromDescription(*definition, 1);
        ShowItemDetails(stack, finances->GetItemTable(), panel, true);
        UpdateItemAmount(id, cart != nullptr ? cart->GetItemCount(id) : 0);
        shop.SetGroupedNumberText(kItemPrice, stack.GetValue(finances->GetItemTable()));
        selected = id;
        return true;
    }
    case kCategoryCommand:
        // A number out of range keeps the category but still goes back to page 0. The selection
        // survives a change of category, so add and remove go on working on the item in the
        // details.
        if (parameter < uint32_t(kCategoryCount))
            category = int32_t(parameter);
        page = 0;
        UpdateList();
        return true;
    default:
        return CLaptopBrowserURLWindow::HandleCommand(secondary, command, parameter);
    }
}

// --- an order row -------------------------------------------------------------------

CLaptopShopOrderItemWindow::CLaptopShopOrderItemWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kRowNames, uint32_t(std::size(kRowNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

void CLaptopShopOrderItemWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// The weight is that of the whole line, while the price is for one piece and is multiplied here.
void CLaptopShopOrderItemWindow::SetItem(const std::u16string& name, int32_t unitPrice, int32_t amount, int32_t grams)
{
    elements.SetText(kName, name);
    elements.SetGroupedNumberText(kPrice, unitPrice);
    elements.SetNumberText(kAmount, amount, "");
    elements.SetGroupedNumberText(kTotalPrice, unitPrice * amount);
    elements.SetFloatText(kTotalWeight, float(grams) / kGramsPerKilogram, " kg");
}

// --- the order page -----------------------------------------------------------------

CLaptopBrowserShopOrderWindow::CLaptopBrowserShopOrderWindow(CDesktop& desktop, const SUIRect& rect,
                                                             Game::Kv::CSystem* game)
    : CLaptopBrowserURLWindow(desktop, rect, 0), game(game), elements(kOrderNames, uint32_t(std::size(kOrderNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    const SUIPoint c = CentreOf(rect);
    for (uint32_t i = 0; i < kRowCount; ++i) {
        // Rows follow each other without a gap: row 1 starts at -232 + 24 = -208 from the centre,
        // where row 0 ends.
        const int16_t left = int16_t(c.x + kRowLeft), top = int16_t(c.y + kRowTop + kRowHeight * int16_t(i));
        auto* row = new CLaptopShopOrderItemWindow(
            desktop, SUIRect{left, top, int16_t(left + kRowWidth), int16_t(top + kRowHeight)});
        rows.push_back(row);
        AddChild(row);
        SetVisible(row, false);
    }
}

void CLaptopBrowserShopOrderWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopBrowserShopOrderWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

void CLaptopBrowserShopOrderWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    UpdateItems();
    UpdateTotals();
    // Hides the answer to an order placed during an earlier showing.
    elements.SetVisible(kWarning, false);
}

void CLaptopBrowserShopOrderWindow::UpdateItems()
{
    const CShopOrder* cart = CartOf(game, shopIndex);
    size_t shown = 0;
    if (cart != nullptr) {
        for (const CShopOrder::SLine& line : cart->GetLines()) {
            // Lines beyond the last row are not shown, but they still count in the totals, which
            // come from the cart itself.
            if (shown == rows.size())
                break;
            // The weight is passed for the line: 3 pieces of 500 g give 1500 g, which the row
            // prints as 1.5 kg.
            rows[shown]->SetItem(ItemName(desktop, line.itemId), line.unitValue, line.count,
                                 line.count * line.unitWeight);
            SetVisible(rows[shown], true);
            ++shown;
        }
    }
    for (size_t i = shown; i < rows.size(); ++i)
        SetVisible(rows[i], false);
}

void CLaptopBrowserShopOrderWindow::UpdateTotals()
{
    const CShopOrder* cart = CartOf(game, shopIndex);
    if (cart == nullptr)
        return;
    elements.SetGroupedNumberText(kSubTotal, cart->GetGoodsTotal());
    elements.SetGroupedNumberText(kShipping, cart->GetShippingCost());
    elements.SetGroupedNumberText(kTotal, cart->GetCost());
    // The two buttons are set from the same flag, so exactly one shipping choice is marked.
    elements.SetHighlighted(kStandard, !cart->IsExpress());
    elements.SetHighlighted(kExpress, cart->IsExpress());
}

bool CLaptopBrowserShopOrderWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    CShopOrder* cart = CartOf(game, shopIndex);
    switch (command) {
    case kPlaceCommand: {
        elements.SetVisible(kWarning, true);
        CWorldFinances* finances = FinancesOf(game);
        // Without finances the order counts as refused. One flag picks both the text and the
        // colour of the answer, so they cannot disagree.
        const bool placed = finances != nullptr && finances->PlaceOrder(shopIndex);
        elements.SetText(kWarning, desktop.GetText(CDesktop::kMainText, placed ? kPlacedText : kRefusedText));
        if (CUITemplates* templates = desktop.GetTemplates())
            elements.SetColor(kWarning, 1, templates->GetColor(placed ? kPlacedColour : kRefusedColour));
        // Placing an order may change the cart, so rows and totals are read again. After a refusal
        // they stay as shown.
        if (placed) {
            UpdateItems();
            UpdateTotals();
        }
        return true;
    }
    case kClearCommand:
        if (cart != nullptr) {
            // The lines are emptied directly, past the cart's own methods, so the totals must be
            // recomputed before UpdateTotals reads them.
            cart->GetLines().clear();
            cart->RecomputeTotals();
        }
        UpdateItems();
        UpdateTotals();
        return true;
    case kShippingCommand:
        // Parameter 0 chooses express and any other value standard. The shipping cost and the
        // total are read again afterwards, as they may depend on the choice.
        if (cart != nullptr)
            cart->SetExpress(parameter == 0);
        UpdateTotals();
        return true;
    default:
        return CLaptopBrowserURLWindow::HandleCommand(secondary, command, parameter);
    }
}

}  // namespace Client::Interface
