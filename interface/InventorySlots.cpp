/*
 * Connects the item slots of the interface with the inventories and containers behind them, and
 * carries out drag and drop between them. Slots address stacks by kind and index through a
 * CPlayerItemAccess, so the same window works on an inventory or a container. A drag runs from
 * CanDrag, CreateItem and BeginDrag through the target's CanAccept to Drop, where MoveBetweenSlots
 * merges or swaps the stacks. The stack stays in its slot during the drag, and a slot window shows
 * a copy that is only renewed by Refresh. Drop buttons share one target that takes stacks out and
 * collects them.
 */
#include "interface/InventorySlots.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/InterfaceHelpers.h"
#include "interface/ItemInfo.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/Container.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldFinances.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Client::Interface {

using Logic::Kv::CItemStack;
using Logic::Kv::CWorldCharacterInventory;
using Logic::Kv::SItemDefinition;

namespace {

// A finances booking of money taken into an inventory.
constexpr int32_t kMoneyTransaction = 17;
// The text number an empty slot uses for its tooltip.
constexpr uint32_t kEquipmentNameNone = 0;

// Each part is clamped to a byte, so that a sum such as a + 100 can't spill into its neighbour.
// Argb(140, 40, 40, 40) gives 0x8C282828.
uint32_t Argb(int32_t a, int32_t r, int32_t g, int32_t b)
{
    auto byte = [](int32_t v) { return uint32_t(std::clamp(v, 0, 255)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// True for the weapon slots and for the first BACKPACK_WEAPON_SLOTS places of the backpack.
// AcceptsWeapon and AcceptsOther are exact opposites built on it, so an inventory place takes
// either weapons or other items, never both.
bool IsWeaponPlace(int32_t kind, int32_t index)
{
    return kind == CWorldCharacterInventory::SLOT_WEAPON ||
           (kind == kSlotKindBackpack && index >= 0 && index < CWorldCharacterInventory::BACKPACK_WEAPON_SLOTS);
}

// The inventory's slot; kind 12 addresses none.
CItemStack* InventorySlot(CWorldCharacterInventory& inventory, int32_t kind, int32_t index)
{
    return kind == kSlotKindNone ? nullptr : inventory.GetSlot(kind, index);
}

bool IsEmptySlot(const CItemStack* stack)
{
    return stack == nullptr || stack->IsEmpty();
}

}  // namespace

bool IsStackableKind(const SItemDefinition& definition)
{
    return definition.IsStackable();
}

// Goes through the running world and returns null without one, so callers must check.
// RulesItemTable takes the table from the rules system itself and needs no world.
const Logic::Kv::CItemDefinitionTable* DesktopItemTable(const CDesktop& desktop)
{
    Game::Kv::CSystem* game = desktop.GetGameSystem();
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    return world != nullptr ? &world->GetCharacterDatabase().GetItemTable() : nullptr;
}

const Logic::Kv::CItemDefinitionTable& RulesItemTable(Game::Kv::CSystem* gameSystem)
{
    // The shared empty table lets the function return a reference even without a rules system;
    // item lookups then have no definitions to find.
    static const Logic::Kv::CItemDefinitionTable empty;
    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? rules->GetCharacterDatabase().GetItemTable() : empty;
}

bool IsCombatLevelRunning(Game::Kv::CSystem* gameSystem)
{
    Logic::Kv::CSystem* rules = gameSystem != nullptr ? gameSystem->GetKvLogicSystem() : nullptr;
    return rules != nullptr && rules->GetLevelInstance() != nullptr;
}

// --- inventory access -------------------------------------------------------------

CPlayerItemAccessInventory::CPlayerItemAccessInventory(CDesktop* desktop, uint32_t ownerTag, bool swapAllowed,
                                                       CPlayerItemAccessCallbacks* callbacks,
                                                       CWorldCharacterInventory* inventory, Logic::Kv::CSystem* rules)
    : CPlayerItemAccess(desktop, ownerTag, swapAllowed, callbacks), inventory(inventory), rules(rules)
{
}

const SItemDefinition* CPlayerItemAccessInventory::GetItemDefinition(int32_t kind, int32_t index)
{
    // Kind 12 is turned away before the inventory is asked, as in InventorySlot and TakeStack.
    if (inventory == nullptr || kind == kSlotKindNone)
        return nullptr;
    return inventory->GetSlotItemDescription(kind, index);
}

CItemStack* CPlayerItemAccessInventory::GetStack(int32_t kind, int32_t index)
{
    return inventory != nullptr ? InventorySlot(*inventory, kind, index) : nullptr;
}

bool CPlayerItemAccessInventory::AcceptsWeapon(int32_t kind, int32_t index)
{
    return IsWeaponPlace(kind, index);
}

bool CPlayerItemAccessInventory::AcceptsOther(int32_t kind, int32_t index)
{
    return !IsWeaponPlace(kind, index);
}

// Returns an empty stack when there is no inventory or the kind addresses no slot.
CItemStack CPlayerItemAccessInventory::TakeStack(int32_t kind, int32_t index)
{
    CItemStack stack;
    if (inventory != nullptr && kind != kSlotKindNone)
        inventory->TakeSlot(kind, index, stack);
    return stack;
}

void CPlayerItemAccessInventory::PutStack(int32_t kind, int32_t index, const CItemStack& stack)
{
    if (inventory == nullptr)
        return;
    const SItemDefinition* definition = Logic::Kv::FindItemDefinition(inventory->GetItemTable(), stack.id);
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    // Money is booked into the world's finances by its count and never reaches the slot. Without a
    // world or finances it is stored like any other item.
    if (!stack.IsEmpty() && definition != nullptr && IsConvertibleToMoney(*definition) && world != nullptr &&
        world->GetFinances() != nullptr) {
        // Refused spending below 0 leaves the money neither booked nor stored.
        world->GetFinances()->ChangeMoney(stack.count, kMoneyTransaction, u"");
        return;
    }
    if (CItemStack* slot = InventorySlot(*inventory, kind, index)) {
        *slot = stack;
        // The stack was written straight through the pointer, so the total weight has to be
        // brought up to date here.
        inventory->UpdateTotalWeight();
    }
}

bool CPlayerItemAccessInventory::CanEquip(const SItemDefinition& definition)
{
    return inventory != nullptr && inventory->CanEquip(definition);
}

// --- container access ---------------------------------------------------------------

CPlayerItemAccessContainer::CPlayerItemAccessContainer(CDesktop* desktop, uint32_t ownerTag, bool swapAllowed,
                                                       CPlayerItemAccessCallbacks* callbacks,
                                                       Logic::Kv::CContainer* container, int32_t offset)
    : CPlayerItemAccess(desktop, ownerTag, swapAllowed, callbacks), container(container), offset(offset)
{
}

// Maps a window's slot index to a container slot by adding the offset: index 5 with offset 30
// gives slot 35, while index 2 with offset -3 gives -1 and is refused. The sum is made in 64 bits
// so that it can't overflow. The container's size isn't checked here, and slot is left untouched
// on failure.
bool CPlayerItemAccessContainer::Index(int32_t index, uint32_t& slot) const
{
    const int64_t at = int64_t(index) + offset;
    if (container == nullptr || at < 0 || at > int64_t(UINT32_MAX))
        return false;
    slot = uint32_t(at);
    return true;
}

// Containers have no slot kinds, so the kind is ignored in all the methods of this class and the
// index alone selects the stack.
const SItemDefinition* CPlayerItemAccessContainer::GetItemDefinition(int32_t /*kind*/, int32_t index)
{
    uint32_t slot = 0;
    return Index(index, slot) ? container->GetSlotItemDefinition(slot) : nullptr;
}

CItemStack* CPlayerItemAccessContainer::GetStack(int32_t /*kind*/, int32_t index)
{
    uint32_t slot = 0;
    return Index(index, slot) ? container->GetSlot(slot) : nullptr;
}

// A container has no reserved weapon places, so both Accepts methods agree to everything.
bool CPlayerItemAccessContainer::AcceptsWeapon(int32_t /*kind*/, int32_t /*index*/)
{
    return true;
}

bool CPlayerItemAccessContainer::AcceptsOther(int32_t /*kind*/, int32_t /*index*/)
{
    return true;
}

CItemStack CPlayerItemAccessContainer::TakeStack(int32_t /*kind*/, int32_t index)
{
    CItemStack stack;
    uint32_t slot = 0;
    // When the container reports failure, whatever it may have left in the stack is discarded, so
    // the caller gets an empty one.
    if (Index(index, slot) && !container->TakeSlot(slot, stack))
        stack.Clear();
    return stack;
}

// Overwrites the slot. A caller that wants to keep the old stack takes it first, as
// MoveBetweenSlots does.
void CPlayerItemAccessContainer::PutStack(int32_t /*kind*/, int32_t index, const CItemStack& stack)
{
    uint32_t slot = 0;
    if (Index(index, slot))
        container->SetSlot(slot, stack);
}

bool CPlayerItemAccessContainer::CanEquip(const SItemDefinition& /*definition*/)
{
    return true;
}

// --- moving stacks ------------------------------------------------------------------

bool MergesInto(const CItemStack& moved, const CItemStack& there, const SItemDefinition* definition,
                CItemStack& handed)
{
    // Only two filled stacks of the same stackable item merge. On false, handed keeps the value
    // the caller gave it.
    if (moved.IsEmpty() || there.IsEmpty() || moved.id != there.id || definition == nullptr ||
        !IsStackableKind(*definition))
        return false;
    handed = moved;
    // Only as many pieces as fit change hands: with a stack size of 30, 20 there and 15 moved,
    // that is 10. The lower bound covers a target that is already full or beyond its size.
    handed.count = int16_t(std::clamp(int32_t(definition->stackSize) - int32_t(there.count), 0, int32_t(moved.count)));
    // A full target still counts as a merge, with nothing handed over, so the caller doesn't swap
    // two stacks of the same item.
    if (handed.count == 0)
        handed.Clear();
    return true;
}

// Moves the stack of a to b. A matching stack in b is topped up, any other stack there goes back
// to a, and an empty target just receives the stack. False means that nothing was changed.
bool MoveBetweenSlots(CPlayerItemAccess& a, int32_t aKind, int32_t aIndex, CPlayerItemAccess& b, int32_t bKind,
                      int32_t bIndex)
{
    // A stack dropped on its own slot counts as done; going on would take it out twice.
    if (&a == &b && aKind == bKind && aIndex == bIndex)
        return true;
    // If either side forbids swapping, two filled slots are refused, even when the stacks could
    // merge.
    if ((!a.swapAllowed || !b.swapAllowed) && !IsEmptySlot(a.GetStack(aKind, aIndex)) &&
        !IsEmptySlot(b.GetStack(bKind, bIndex)))
        return false;

    // The definition is read before the stacks are taken, because the emptied slot no longer tells
    // which item it held.
    const SItemDefinition* definition = a.GetItemDefinition(aKind, aIndex);
    // Both slots are emptied before either is filled, so neither stack overwrites the other.
    CItemStack s = a.TakeStack(aKind, aIndex);
    CItemStack t = b.TakeStack(bKind, bIndex);
    CUIDesktop* desktop = a.desktop;
    // What changed hands: in a merge the target's own pieces and the
    // remainder stay where they were.
    CItemStack handed = s, returned = t;
    if (MergesInto(s, t, definition, handed)) {
        returned.Clear();
        // Added in 32 bits and narrowed only once the result is known to fit. With a stack size of
        // 30, 15 moved onto 20 make 35: b gets 30 and a keeps 5. With 10 moved onto 20, b gets all
        // 30 and a ends empty. The result in b is built on s, so its other fields come from the
        // moved stack.
        const int32_t total = int32_t(s.count) + int32_t(t.count);
        if (total <= definition->stackSize) {
            s.count = int16_t(total);
            t.Clear();
        } else {
            s.count = definition->stackSize;
            t.count = int16_t(total - definition->stackSize);
        }
        if (desktop != nullptr)
            desktop->PlaySound(kSoundStacksMerged);
    } else if (definition != nullptr && desktop != nullptr) {
        // A plain move or a swap plays the sound of the moved item only; an empty source has no
        // definition and stays silent.
        PlayItemSound(*definition, *desktop);
    }
    // From here s belongs to b and t to a. Without a merge these are the untouched stacks, which
    // makes the swap. PutStack may book money instead of storing it.
    b.PutStack(bKind, bIndex, s);
    a.PutStack(aKind, aIndex, t);

    // Only the callbacks of a are told, after both slots are filled. They get the pieces that
    // changed hands, not the slots' new contents: in the example of 15 onto 20 they hear of 10.
    // Handed is empty when nothing moved, and returned is empty after a merge or a move to an
    // empty slot.
    if (a.callbacks != nullptr) {
        if (!handed.IsEmpty()) {
            a.callbacks->OnStackTaken(a.ownerTag, handed);
            a.callbacks->OnStackMoved(a.ownerTag, b.ownerTag, handed);
        }
        if (!returned.IsEmpty()) {
            a.callbacks->OnStackTaken(a.ownerTag, returned);
            a.callbacks->OnStackMoved(b.ownerTag, a.ownerTag, returned);
        }
    }
    return true;
}

// A value of -1 means absent: 7 and -1 give "7", -1 and 7 give "(7)", 7 and 30 give "7/30", and
// two absent values draw nothing.
void DrawStackCountText(int32_t first, int32_t second, CUIFontOutput* fontOutput, uint8_t layer, const SUIRect& rect)
{
    if (fontOutput == nullptr || (first == -1 && second == -1))
        return;
    std::u16string text;
    if (first == -1)
        text = BaseFormat(u"(%d)", second);
    else if (second == -1)
        text = BaseFormat(u"%d", first);
    else
        text = BaseFormat(u"%d/%d", first, second);
    // The font output is shared, so layer, size, line height and colour are set anew before the
    // text is put out.
    fontOutput->layerOffset = layer;
    fontOutput->SetSize(fontOutput->styleSize);
    fontOutput->SetLineHeight(fontOutput->lineSpacing);
    fontOutput->colors[0] = fontOutput->GetColor(1);
    fontOutput->OutputTextInRect(2, text, rect, 1);
}

// --- the slot window --------------------------------------------------------------

CPlayerInventorySlot::CPlayerInventorySlot(CUIFontOutput* fontOutput, CDesktop* desktop, int32_t slotKind,
                                           const SUIRect& rect, uint32_t command, CItemInfo* infoBox)
    : CUIWindowImageButton(rect, fontOutput, command), desktop(desktop), slotKind(slotKind), infoBox(infoBox)
{
    flags |= WF_SECONDARY_ENABLED;
}

// Copies the stack but keeps only a pointer to the definition, so the item table must outlive the
// display. Later changes to the stack in the inventory show only after another call. The maximum,
// price mode and highlight stay as they are.
void CPlayerInventorySlot::SetItemStack(const CItemStack& stack, const SItemDefinition& itemDefinition)
{
    image = desktop->FindTexture(BaseFormat("ui_equipment_icons_%d", itemDefinition.iconIndex));
    imageRect = {itemDefinition.iconRect[0], itemDefinition.iconRect[1], itemDefinition.iconRect[2],
                 itemDefinition.iconRect[3]};
    shownStack = stack;
    wide = itemDefinition.kind != Logic::Kv::ITEM_KIND_WEAPON && Width() > kWideSlot;
    definition = &itemDefinition;
    // The item name is enclosed in colour codes. The id passes through 16 bits so that a negative
    // one isn't widened to a huge text number: -1 becomes 65535.
    toolTip = u"|c1|" + desktop->GetText(CDesktop::kEquipmentText, uint32_t(uint16_t(itemDefinition.id))) + u"|c0|";
}

// Also resets the maximum and the highlight, so a caller that wants either on an empty slot must
// set it again afterwards. The price mode stays.
void CPlayerInventorySlot::Clear()
{
    image = nullptr;
    shownStack.Clear();
    shownMaximum = -1;
    definition = nullptr;
    toolTip = desktop->GetText(CDesktop::kEquipmentText, kEquipmentNameNone);
    highlightImage = -1;
}

// The current tooltip is the argument of the format, so this belongs after SetItemStack or Clear;
// a second call would wrap the text again. The result is cut at 512 UTF-16 units.
void CPlayerInventorySlot::FormatToolTip(const std::u16string& format)
{
    std::u16string text = BaseFormat(format, toolTip);
    if (text.size() > 512)
        text.resize(512);
    toolTip = std::move(text);
}

// Besides the normal tooltip this fills the item-information box. An empty slot, or a desktop
// without a world and thus without an item table, lets the box close instead of showing the
// previous item.
void CPlayerInventorySlot::ShowToolTip(const std::u16string& text)
{
    CUIWindowImageButton::ShowToolTip(text);
    if (infoBox == nullptr)
        return;
    const Logic::Kv::CItemDefinitionTable* table = DesktopItemTable(*desktop);
    if (definition != nullptr && !shownStack.IsEmpty() && table != nullptr)
        ShowItemDetails(shownStack, *table, *infoBox, false);
    else
        infoBox->closing = true;
}

CUIWindow::EInputPass CPlayerInventorySlot::InputPass() const
{
    return PassOf<CPlayerInventorySlot>(EInputPass::Button);
}

// Draws from back to front: frame on the slot's layer, condition bar and charge pips one above,
// then overlay, count, price and highlight two above. A disabled slot keeps only frame, image and
// overlay.
void CPlayerInventorySlot::Draw(CUIDisplay& display)
{
    const SUIButtonLook look = Look();
    const bool disabled = (flags & WF_DISABLED) != 0;
    const SUIRect& r = rect;
    const int32_t L = layer;

    // The changed colours apply to the item image alone; frame and overlay keep the button's own
    // colour.
    SUIColorRecord tinted = look.imageColor;
    if (!disabled) {
        if (beingDragged) {
            // While its item is dragged the image is darkened and its alpha set to 90, whatever it
            // was before.
            tinted.colorA = (UIColorLerp(tinted.colorA, 0, 80) & 0x00FFFFFFu) | 90u << 24;
            tinted.colorB = (UIColorLerp(tinted.colorB, 0, 80) & 0x00FFFFFFu) | 90u << 24;
        } else if (!available) {
            // Keeps alpha and red and halves green and blue, which turns the image reddish:
            // 0xFFFFFFFF becomes 0xFFFF7F7F.
            auto halve = [](uint32_t c) { return (c & 0xFFFF0000u) | ((c >> 9 & 0x7F) << 8) | ((c & 0xFF) >> 1); };
            tinted.colorA = halve(tinted.colorA);
            tinted.colorB = halve(tinted.colorB);
        }
    }

    // Base alpha for bars and pips. The dark parts get 140 and the bright ones 200, or 40 and 100
    // while the item is dragged.
    const int32_t a = beingDragged ? 0 : 100;
    const CUITemplates* templates = desktop->GetTemplates();
    // A missing template set, image or texture all yield null, so the callers simply leave that
    // part out.
    auto templateImage = [&](int32_t id) -> const SUITemplateImage* {
        const SUITemplateImage* found = templates != nullptr ? templates->FindImage(uint32_t(id)) : nullptr;
        return found != nullptr && found->texture != nullptr ? found : nullptr;
    };
    if (!disabled && !hiddenOverlay && definition != nullptr) {
        // Stays 0 for kinds without a condition, which skips the bar and also keeps the division
        // below from dividing by zero.
        int32_t maximum = 0;
        if (definition->kind == Logic::Kv::ITEM_KIND_WEAPON)
            maximum = definition->data.weapon.quality;
        else if (definition->kind == Logic::Kv::ITEM_KIND_CLOTHING)
            maximum = 100;
        if (maximum >= 1) {
            const float ratio = float(shownStack.condition) / float(maximum);
            // From 0.9 up the bar counts as full, below 0.5 as bad, and worn in between: a
            // condition of 45 with a quality of 60 gives 0.75, worn.
            const int32_t id = ratio >= 0.9f ? kConditionFull : ratio < 0.5f ? kConditionBad : kConditionWorn;
            if (const SUITemplateImage* bar = templateImage(id)) {
                // Two pixels stay free above and below. In a slot 44 pixels high a ratio of 0.75
                // gives 30 of the 40 pixels. The dark bar is drawn over the full height first and
                // the bright part then covers it from the bottom up.
                const int32_t h = int32_t(float(r.bottom - r.top - 4) * ratio);
                display.AddQuad({int16_t(r.left + 2), int16_t(r.top + 2), int16_t(r.left + 5), int16_t(r.bottom - 2)},
                                bar->texture, bar->rect, SUIColorRecord(Argb(a + 40, 40, 40, 40)), true, L + 1);
                display.AddQuad({int16_t(r.left + 2), int16_t(r.bottom - 2 - h), int16_t(r.left + 5),
                                 int16_t(r.bottom - 2)},
                                bar->texture, bar->rect, SUIColorRecord(Argb(a + 100, 200, 200, 200)), true, L + 1);
            }
        }
        const int32_t pips = definition->data.item.charges;
        // Items with a negative charge count or without a maximum get no pips; the check also
        // keeps the divisions below from a zero.
        if (definition->kind == Logic::Kv::ITEM_KIND_ITEM && shownStack.charges >= 0 && pips >= 1) {
            if (const SUITemplateImage* pip = templateImage(kConditionFull)) {
                // A wide slot leaves 30 pixels free on either side. For a slot of 61 pixels that
                // isn't wide, 4 pips give a step of 15 and a width of 14, so one pixel separates
                // them. The step is a float, so that remainders spread over the row instead of
                // gathering at its end.
                const int32_t w = r.right - r.left - (wide ? 60 : 0);
                const float step = float(w - 1) / float(pips);
                const int32_t pipWidth = (w - 1) / pips - 1;
                float x = float(r.left + (wide ? 30 : 0));
                for (int32_t i = 0; i < pips; ++i) {
                    // The first pips, as many as there are charges left, are bright and the used
                    // ones dark.
                    const uint32_t colour =
                        i < shownStack.charges ? Argb(a + 100, 200, 200, 200) : Argb(a + 40, 40, 40, 40);
                    const int16_t left = int16_t(int32_t(x) + 1);
                    display.AddQuad({left, int16_t(r.bottom - 5), int16_t(left + pipWidth), int16_t(r.bottom - 2)},
                                    pip->texture, pip->rect, SUIColorRecord(colour), true, L + 1);
                    x += step;
                }
            }
        }
    }

    SUIRect source;
    if (CDspTexture* frame = fontOutput->FindImage(look.backgroundSlot, source))
        display.AddQuad(r, frame, source, look.imageColor, true, L);
    DrawImage(display, tinted, look.growth, look.shift);
    // A toggle button shows its overlay only while selected, other buttons show it in every state.
    if (!(style & kStyleToggle) || (flags & WF_SELECTED)) {
        if (CDspTexture* overlay = fontOutput->FindImage(look.overlaySlot, source))
            display.AddQuad(r, overlay, source, look.imageColor, true, L + 2);
    }

    const bool showItem = !disabled && !beingDragged && definition != nullptr;
    if (showItem && IsStackableKind(*definition)) {
        // A quad without a texture, shaded from nearly clear to dark, keeps the count readable on
        // bright icons. The maximum is added only if shownMaximum isn't -1.
        display.AddQuad({int16_t(r.right - 47), int16_t(r.bottom - 14), int16_t(r.right - 1), int16_t(r.bottom - 1)},
                        nullptr, SUIRect{}, SUIColorRecord(2, Argb(30, 0, 0, 0), Argb(140, 0, 0, 0)), true, L + 2);
        DrawStackCountText(shownStack.count, shownMaximum, fontOutput, uint8_t(L + 2),
                           {int16_t(r.left - 3), int16_t(r.top - 6), int16_t(r.right - 3), int16_t(r.bottom - 6)});
    }
    if (showItem && priceMode != kPriceNone) {
        display.AddQuad({r.left, int16_t(r.top + 2), int16_t(r.left + 46), int16_t(r.top + 15)}, nullptr, SUIRect{},
                        SUIColorRecord(2, Argb(140, 0, 0, 0), Argb(30, 0, 0, 0)), true, L + 2);
        const Logic::Kv::CItemDefinitionTable* table = DesktopItemTable(*desktop);
        // Without an item table the price shows as 0. Otherwise the mode selects between the
        // stack's value and its selling price.
        const int32_t price = table == nullptr            ? 0
                              : priceMode == kPriceValue ? shownStack.GetValue(*table)
                                                         : shownStack.GetSellPrice(*table);
        std::string number;
        BaseFormatNumber(price, number);
        const std::u16string label = desktop->GetText(CDesktop::kMainText, kPriceLabelText);
        fontOutput->layerOffset = uint8_t(L + 2);
        fontOutput->SetSize(fontOutput->styleSize);
        fontOutput->SetLineHeight(fontOutput->lineSpacing);
        const SUIRect line{r.left, int16_t(r.top + 3), r.right, r.bottom};
        fontOutput->colors[0] = fontOutput->GetColor(0);
        fontOutput->OutputTextInRect(0, label, line, 0);
        SUIRect value = line;
        // The number starts two pixels after the label, whose width is measured after size and
        // line height are set.
        value.left = int16_t(r.left + fontOutput->GetLineWidth(label) + 2);
        fontOutput->colors[0] = fontOutput->GetColor(1);
        fontOutput->OutputTextInRect(0, BaseStringToWString(number), value, 0);
    }
    // Needs no item, so an empty slot can be highlighted too.
    if (!disabled && highlightImage >= 0) {
        if (const SUITemplateImage* highlight = templateImage(highlightImage)) {
            const float t = shownTime;
            // Pulses between 128 and 255, starting at 192 for time 0; the peak of the sine reaches
            // 256 and is cut to fit a byte.
            const int32_t v = std::min(255, int32_t((0.5f + 0.5f * std::sin(6.0f * t)) * 128.0f + 128.0f));
            const int16_t w = int16_t(highlight->rect.right - highlight->rect.left);
            const int16_t h = int16_t(highlight->rect.bottom - highlight->rect.top);
            // The image keeps its own size and is centred in the slot, even if it is larger. It
            // makes half a turn for each unit of shownTime.
            const int16_t left = int16_t((r.left + r.right - w) / 2), top = int16_t((r.top + r.bottom - h) / 2);
            display.AddRotatedQuad({left, top, int16_t(left + w), int16_t(top + h)}, highlight->texture,
                                   highlight->rect, SUIColorRecord(Argb(v, v, v, v)),
                                   -std::numbers::pi_v<float> * t, L + 2);
        }
    }
}

CPlayerInventorySlotRemove::CPlayerInventorySlotRemove(CUIFontOutput* fontOutput, CDesktop* desktop,
                                                       const SUIRect& rect, uint32_t command)
    : CUIWindowImageButton(rect, fontOutput, command), desktop(desktop)
{
}

// Draws like a slot, with frame, image and overlay on the same layers, but has no item and
// therefore no bars, count or price.
void CPlayerInventorySlotRemove::Draw(CUIDisplay& display)
{
    const SUIButtonLook look = Look();
    SUIRect source;
    if (CDspTexture* frame = fontOutput->FindImage(look.backgroundSlot, source))
        display.AddQuad(rect, frame, source, look.imageColor, true, layer);
    DrawImage(display, look.imageColor, look.growth, look.shift);
    if (!(style & kStyleToggle) || (flags & WF_SELECTED)) {
        if (CDspTexture* overlay = fontOutput->FindImage(look.overlaySlot, source))
            display.AddQuad(rect, overlay, source, look.imageColor, true, layer + 2);
    }
}

// --- the dragged item ----------------------------------------------------------------

CPlayerInventoryDragDropItem::CPlayerInventoryDragDropItem(CDesktop* desktop, CUIFontOutput* fontOutput,
                                                           CPlayerItemAccess* source)
    : desktop(desktop), fontOutput(fontOutput), source(source)
{
    tag = kOwnerInventory;
}

// Remembers the address of the slot and the look of the item, not the stack itself, which stays
// where it is until the drop. A count of -1 marks an item that doesn't stack, and Draw then leaves
// the number out.
void CPlayerInventoryDragDropItem::SetFromSlot(int32_t kind, int32_t index, int32_t stackCount,
                                               const SItemDefinition& definition)
{
    icon = desktop->FindTexture(BaseFormat("ui_equipment_icons_%d", definition.iconIndex));
    sourceKind = kind;
    sourceIndex = index;
    iconRect = {definition.iconRect[0], definition.iconRect[1], definition.iconRect[2], definition.iconRect[3]};
    count = IsStackableKind(definition) ? stackCount : -1;
    weapon = definition.kind == Logic::Kv::ITEM_KIND_WEAPON;
}

void CPlayerInventoryDragDropItem::Draw(CUIDisplay& display)
{
    if (icon == nullptr || sourceKind == kSlotKindNone)
        return;
    const float t = dragTime;
    // The first sine makes a grey that pulses between black and 140, starting halfway. The second
    // sets how strongly it is mixed into the base colour, with a weight from 50 to 100 that starts
    // at 75.
    const uint32_t w1 = uint32_t((0.5f + 0.5f * std::sin(6.25f * t)) * 255.0f);
    const uint32_t pulse = UIColorLerp(Argb(255, 0, 0, 0), Argb(255, 140, 140, 140), w1);
    const uint32_t w2 = uint32_t((0.5f + 0.5f * (0.5f + 0.5f * std::sin(4.5f * t))) * 100.0f);
    // Over a target the colour set on the item is used, elsewhere a fixed bluish one.
    const uint32_t base = overTarget ? colour : Argb(230, 128, 128, 255);
    const uint32_t shown = UIColorLerp(base, pulse, w2);
    const int16_t w = int16_t(iconRect.right - iconRect.left), h = int16_t(iconRect.bottom - iconRect.top);
    // Centres the icon on the pointer position. The right edge is reckoned from the left one, so
    // an odd width isn't shortened: 47 pixels run from -23 to +24.
    const SUIRect screen{int16_t(position.x - w / 2), int16_t(position.y - h / 2), int16_t(position.x - w / 2 + w),
                         int16_t(position.y - h / 2 + h)};
    display.AddQuad(screen, icon, iconRect, SUIColorRecord(shown), true, 1);
    if (count != -1)
        DrawStackCountText(count, -1, fontOutput, 2,
                           {int16_t(screen.left - 3), int16_t(screen.top - 6), int16_t(screen.right - 3),
                            int16_t(screen.bottom - 6)});
}

// --- drag-drop containers ------------------------------------------------------------

CPlayerInventoryDragDropContainer::CPlayerInventoryDragDropContainer(CDesktop* desktop, CPlayerItemAccess* access,
                                                                     CPlayerInventorySlot* slot, CUIWindow* owner,
                                                                     uint32_t doneCommand)
    : access(access), slot(slot), owner(owner), doneCommand(doneCommand)
{
    canDrag = 1;
    acceptsDrops = 1;
    tag = kOwnerInventory;
    this->desktop = desktop;
}

// The slot keeps a plain pointer to this container, which must therefore stay alive as long as the
// slot can be dragged from or dropped on.
void CPlayerInventoryDragDropContainer::BindToSlot()
{
    slot->dragContainer = this;
    slot->flags |= WF_DRAG_SOURCE | WF_DROP_TARGET;
}

// Decides whether the dragged stack may land in this slot, without changing anything. The source
// slot is read anew each time, so a stack that has vanished since the drag began is refused.
bool CPlayerInventoryDragDropContainer::CanAccept(CUIDragDropItem* dragged)
{
    auto* item = dynamic_cast<CPlayerInventoryDragDropItem*>(dragged);
    if (item == nullptr || item->source == nullptr)
        return false;
    CPlayerItemAccess& source = *item->source;
    const int32_t kind = slot->slotKind, index = slot->slotIndex;
    // Ammunition slots take no drops here and, by CanDrag, give nothing away either.
    if (item->sourceKind == kSlotKindNone || kind == kSlotKindAmmunition)
        return false;
    const CItemStack* moved = source.GetStack(item->sourceKind, item->sourceIndex);
    if (IsEmptySlot(moved))
        return false;
    const CItemStack* there = access->GetStack(kind, index);
    // The same rule as in MoveBetweenSlots, asked early so that the target isn't offered for a
    // move that would be refused.
    if ((!access->swapAllowed || !source.swapAllowed) && !IsEmptySlot(there))
        return false;
    // The target's own callbacks can veto the move before the rules on slot kinds are looked at.
    if (access->callbacks != nullptr && !access->callbacks->CanPlaceStack(access->ownerTag, *moved, kind, index))
        return false;
    const SItemDefinition* definition = source.GetItemDefinition(item->sourceKind, item->sourceIndex);
    if (definition == nullptr)
        return false;
    const int32_t e = CWorldCharacterInventory::GetEquipSlotForItem(*definition);
    // If this is the equipment slot the item belongs to, only CanEquip counts; a piece already
    // there is exchanged.
    if (e == kind)
        return access->CanEquip(*definition);
    // From here only the backpack kind is left, so an item never lands in an equipment slot meant
    // for another kind.
    if (kind != kSlotKindBackpack)
        return false;
    if (definition->kind == Logic::Kv::ITEM_KIND_WEAPON)
        return access->AcceptsWeapon(kSlotKindBackpack, index);
    // A swap sends the occupant back to the place the dragged item came from, which may be an
    // equipment slot. Both must therefore belong to the same kind of slot.
    if (!IsEmptySlot(there)) {
        const SItemDefinition* occupant = access->GetItemDefinition(kind, index);
        if (occupant == nullptr || CWorldCharacterInventory::GetEquipSlotForItem(*occupant) != e)
            return false;
    }
    return access->AcceptsOther(kSlotKindBackpack, index);
}

bool CPlayerInventoryDragDropContainer::Drop(CUIDragDropItem* /*item*/, CUIDragDropContainer* source)
{
    auto* from = dynamic_cast<CPlayerInventoryDragDropContainer*>(source);
    if (from == nullptr)
        return false;
    MoveBetweenSlots(*from->access, from->slot->slotKind, from->slot->slotIndex, *access, slot->slotKind,
                     slot->slotIndex);
    // Both slot windows show copies, so both are renewed after the move and before the owner is
    // told, which then finds them up to date.
    Refresh();
    from->Refresh();
    if (owner != nullptr)
        owner->HandleCommand(0, doneCommand, 0);
    return true;
}

bool CPlayerInventoryDragDropContainer::CanDrag()
{
    return access->GetItemDefinition(slot->slotKind, slot->slotIndex) != nullptr &&
           slot->slotKind != kSlotKindAmmunition;
}

bool CPlayerInventoryDragDropContainer::IsClickModifierHeld(CUIControls& input) const
{
    return input.KeyState(CDesktop::kLeftShiftKey) > 0 || input.KeyState(CDesktop::kRightShiftKey) > 0;
}

CUIDragDropItem* CPlayerInventoryDragDropContainer::CreateItem()
{
    // The cast holds because the constructor takes a CDesktop and stores it in the base class
    // pointer.
    auto* game = static_cast<CDesktop*>(desktop);
    return new CPlayerInventoryDragDropItem(game, game->GetFontOutput("PQUICK_Itembutton_Small"), access);
}

bool CPlayerInventoryDragDropContainer::BeginDrag(CUIDragDropItem* dragged)
{
    auto* item = dynamic_cast<CPlayerInventoryDragDropItem*>(dragged);
    const SItemDefinition* definition = access->GetItemDefinition(slot->slotKind, slot->slotIndex);
    const CItemStack* stack = access->GetStack(slot->slotKind, slot->slotIndex);
    // All checks come before the first change, so a refused drag leaves neither a half-filled item
    // nor a slot marked as dragged.
    if (item == nullptr || definition == nullptr || stack == nullptr)
        return false;
    item->SetFromSlot(slot->slotKind, slot->slotIndex, stack->count, *definition);
    slot->beingDragged = true;
    if (desktop != nullptr)
        PlayItemSound(*definition, *desktop);
    return true;
}

// Undoes the mark set by BeginDrag; OnDropped does the same, so the slot regains its normal look
// either way.
void CPlayerInventoryDragDropContainer::OnDragEnded()
{
    slot->beingDragged = false;
}

void CPlayerInventoryDragDropContainer::OnDropped()
{
    slot->beingDragged = false;
}

// Brings the slot window in line with the stack behind it. An item without a definition is shown
// as an empty slot, although the stack may still be there.
void CPlayerInventoryDragDropContainer::Refresh()
{
    const SItemDefinition* definition = access->GetItemDefinition(slot->slotKind, slot->slotIndex);
    const CItemStack* stack = access->GetStack(slot->slotKind, slot->slotIndex);
    if (definition != nullptr && !IsEmptySlot(stack))
        slot->SetItemStack(*stack, *definition);
    else
        slot->Clear();
}

// The shared target dies with this object, so the buttons must let go of it. They have to exist
// still when this runs.
SInventoryDropButtons::~SInventoryDropButtons()
{
    for (CUIWindowButtonElement* button : buttons)
        button->dragContainer = nullptr;
}

CUIWindowButtonElement* SInventoryDropButtons::Create(CUIWindow* owner, CDesktop* desktop, CUIFontOutput* fontOutput,
                                                      const SUIRect& rect, uint32_t command)
{
    // The target is made once, with the owner and command of the first call, and all later buttons
    // share it. Their own command applies to the button alone, while a drop always reports the
    // first one.
    if (target == nullptr)
        target = std::make_unique<CPlayerInventoryDragDropContainerRemove>(owner, command, desktop);
    auto* button = new CPlayerInventorySlotRemove(fontOutput, desktop, rect, command);
    button->dragContainer = target.get();
    // The button only receives drops and can't be dragged from.
    button->flags = (button->flags | WF_DROP_TARGET) & ~WF_DRAG_SOURCE;
    buttons.push_back(button);
    return button;
}

CPlayerInventoryDragDropContainerRemove::CPlayerInventoryDragDropContainerRemove(CUIWindow* owner,
                                                                                 uint32_t doneCommand,
                                                                                 CDesktop* desktop)
    : owner(owner), doneCommand(doneCommand)
{
    canDrag = 0;
    acceptsDrops = 1;
    tag = kOwnerInventory;
    this->desktop = desktop;
    // The check runs at every query, so drops become possible or impossible as a combat level
    // starts or ends. The function can be replaced, and an empty one refuses every drop.
    dropsPossible = [desktop] { return desktop != nullptr && IsCombatLevelRunning(desktop->GetGameSystem()); };
}

bool CPlayerInventoryDragDropContainerRemove::CanAccept(CUIDragDropItem* /*item*/)
{
    return dropsPossible && dropsPossible();
}

bool CPlayerInventoryDragDropContainerRemove::Drop(CUIDragDropItem* /*item*/, CUIDragDropContainer* source)
{
    auto* from = dynamic_cast<CPlayerInventoryDragDropContainer*>(source);
    if (from == nullptr)
        return false;
    // Takes the whole stack out without MoveBetweenSlots, so no callbacks are told. The stacks
    // gather in dropped, and an empty source adds nothing but still counts as a finished drop.
    const CItemStack stack = from->access->TakeStack(from->slot->slotKind, from->slot->slotIndex);
    if (!stack.IsEmpty())
        dropped.push_back(stack);
    from->Refresh();
    if (owner != nullptr)
        owner->HandleCommand(0, doneCommand, 0);
    return true;
}

}  // namespace Client::Interface
