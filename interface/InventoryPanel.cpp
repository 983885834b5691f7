/*
 * Shows one character's backpack beside portrait, name and load, and places the item-information
 * box. SetCharacter copies the character's inventory into workingInventory, and the slots reach
 * that copy through access, so the character's own inventory stays unchanged until WriteBack. The
 * owner window first creates the slots, then binds them once. A new character marks the preview
 * dirty, RenderPreview draws it, and UpdatePortrait hands its texture to the portrait element.
 */
#include "interface/InventoryPanel.h"

#include "base/BaseRandom.h"
#include "display/DspTexture.h"
#include "game/KvSystem.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/PlayerCharacter.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCharacter.h"

#include <cmath>

namespace Client::Interface {

namespace {

// The row is chosen by side (1 takes the second, any other value the first) and the columns follow
// ESlot, so a new name needs the same position in both rows and in the enum.
const char* const kPanelNames[2][3] = {{"LOOT_Portrait", "LOOT_PlayerName", "LOOT_LoadWeight"},
                                       {"LOOT_Portrait_Other", "LOOT_PlayerName_Other", "LOOT_LoadWeight_Other"}};
// The character's derived value of the carrying capacity in grams.
constexpr int32_t kLoadLimitValue = 5;

Logic::Kv::CSystem* Rules(const CDesktop* desktop)
{
    Game::Kv::CSystem* game = desktop != nullptr ? desktop->GetGameSystem() : nullptr;
    return game != nullptr ? game->GetKvLogicSystem() : nullptr;
}

Game::Kv::CPlayerResources* Resources(const CDesktop* desktop)
{
    Game::Kv::CSystem* game = desktop != nullptr ? desktop->GetGameSystem() : nullptr;
    return game != nullptr ? game->GetPlayerResources() : nullptr;
}

}  // namespace

// --- the item-information box -----------------------------------------------------

CPlayerItemInfo::CPlayerItemInfo(CDesktop* desktop)
    : CUIWindow(SUIRect{0, 0, kWidth, kHeight}, 0), CUITemplatesVisitor(desktop), CItemInfo(desktop)
{
}

void CPlayerItemInfo::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// The rectangle is set before the template is instantiated under this window. Without templates
// the box is moved but gets no elements.
void CPlayerItemInfo::Place(int16_t x, int16_t y)
{
    rect = SUIRect{x, y, int16_t(x + kWidth), int16_t(y + kHeight)};
    if (CUITemplates* templates = CItemInfo::desktop->GetTemplates())
        templates->Instantiate(CItemInfo::kGroup, *this, this, kLayer);
}

void CPlayerItemInfo::Reset()
{
    level = 0.0f;
    elements.SetAllVisible(false);
    closing = true;
}

// --- the inventory panel ------------------------------------------------------------

CPlayerInventoryPanel::CPlayerInventoryPanel(CPlayerItemInfo* itemInfo, CDesktop* desktop, CUIWindow* owner,
                                             int32_t side, uint32_t ownerTag)
    : desktop(desktop),
      owner(owner),
      side(side),
      itemInfo(itemInfo),
      preview(std::make_unique<CCharacterPreview>(kPreviewSize, kPreviewSize)),
      workingInventory(RulesItemTable(desktop != nullptr ? desktop->GetGameSystem() : nullptr)),
      access(desktop, ownerTag, true, nullptr, &workingInventory, Rules(desktop)),
      elements(kPanelNames[side == 1 ? 1 : 0], 3)
{
}

// Deletes only the containers BindSlots created; a slot that was never bound holds null here,
// which delete ignores.
CPlayerInventoryPanel::~CPlayerInventoryPanel()
{
    // The slot windows belong to the window tree and may be gone already.
    for (auto& [slot, container] : slots)
        delete container;
}

// The slot starts without a container, and RefreshSlots passes over it until BindSlots has run.
CPlayerInventorySlot* CPlayerInventoryPanel::CreateSlot(const SUIRect& rect, CUIFontOutput* fontOutput)
{
    auto* slot = new CPlayerInventorySlot(fontOutput, desktop, kSlotKindBackpack, rect, kCommandSlot,
                                          itemInfo != nullptr ? static_cast<CItemInfo*>(itemInfo) : nullptr);
    slots.emplace_back(slot, nullptr);
    return slot;
}

void CPlayerInventoryPanel::BindSlots(CUIWindow* ownerWindow, bool showSellPrices)
{
    uint32_t n = 0;
    for (auto& [slot, container] : slots) {
        container = new CPlayerInventoryDragDropContainer(desktop, &access, slot, ownerWindow, kCommandWindowDragDone);
        container->BindToSlot();
        // The parameter holds the backpack index at first and must be saved before the next line
        // replaces it with the running number. The fourth slot of side 1 ends with 0x40000003.
        slot->slotIndex = int32_t(slot->parameter);
        slot->parameter = n | (side == 1 ? kOtherSideBit : 0u);
        slot->priceMode = showSellPrices ? CPlayerInventorySlot::kPriceSell : CPlayerInventorySlot::kPriceNone;
        ++n;
    }
}

// Renders only after a change of character. Without player resources the dirty flag stays set, so
// a later call tries again.
void CPlayerInventoryPanel::RenderPreview()
{
    Game::Kv::CPlayerResources* resources = Resources(desktop);
    if (!previewDirty || resources == nullptr)
        return;
    preview->Update(*resources, float(BaseRand() % 100) * 0.01f);
    previewDirty = false;
}

void CPlayerInventoryPanel::UpdateLoadText()
{
    // The carried weight is rounded up and the limit down: 12001 g of 30500 g reads as 13 and 30.
    const int32_t kilograms = int32_t(std::ceil(double(workingInventory.GetTotalWeight()) / 1000.0));
    elements.SetNumberPairText(kLoadWeight, kilograms, loadLimit / 1000, " kg");
}

void CPlayerInventoryPanel::RefreshSlots()
{
    for (auto& [slot, container] : slots)
        if (container != nullptr)
            container->Refresh();
}

// Number is the position in slots, which BindSlots wrote into the parameter, and not the backpack
// index. kOtherSideBit has to be masked off first, or the number lies outside the list. The slot
// window keeps its old picture until RefreshSlots.
bool CPlayerInventoryPanel::TakeFromSlot(int32_t number, Logic::Kv::CItemStack& out)
{
    if (number < 0 || size_t(number) >= slots.size())
        return false;
    const int32_t index = slots[size_t(number)].first->slotIndex;
    if (workingInventory.GetSlotItemDescription(kSlotKindBackpack, index) == nullptr)
        return false;
    workingInventory.TakeSlot(kSlotKindBackpack, index, out);
    return true;
}

// Returns a copy and leaves the slot filled; an empty stack stands for the cases in which
// TakeFromSlot returns false.
Logic::Kv::CItemStack CPlayerInventoryPanel::PeekSlot(int32_t number) const
{
    if (number < 0 || size_t(number) >= slots.size())
        return {};
    const int32_t index = slots[size_t(number)].first->slotIndex;
    if (workingInventory.GetSlotItemDescription(kSlotKindBackpack, index) == nullptr)
        return {};
    return *workingInventory.GetSlot(kSlotKindBackpack, index);
}

void CPlayerInventoryPanel::SetCharacter(Logic::Kv::CWorldCharacter& character)
{
    // The face with the template's look, as every other portrait shows it.
    ShowPortrait(desktop != nullptr ? desktop->GetGameSystem() : nullptr, *preview, character, false);
    previewDirty = true;
    loadLimit = int32_t(character.GetDerivedValue(kLoadLimitValue, 0.0f));
    elements.SetNarrowText(kPlayerName, character.GetName().c_str());
    storedInventory = &character.GetInventory();
    // The copy must be filled before the slots and the load text are refreshed, since both read
    // workingInventory. Changes to an earlier character's copy are lost here unless WriteBack came
    // first.
    workingInventory.AssignSlots(*storedInventory);
    RefreshSlots();
    UpdateLoadText();
}

// The pointer is dropped after the copy, so a second call does nothing. The character must live
// until then.
void CPlayerInventoryPanel::WriteBack()
{
    if (storedInventory == nullptr)
        return;
    storedInventory->AssignSlots(workingInventory);
    storedInventory = nullptr;
}

void CPlayerInventoryPanel::UpdatePortrait()
{
    CDspRendertargetTexture* texture = preview->GetTexture();
    if (texture == nullptr)
        return;
    elements.SetImage(kPortrait, texture,
                      SUIRect{0, 0, int16_t(texture->GetWidth()), int16_t(texture->GetHeight())});
}

}  // namespace Client::Interface
