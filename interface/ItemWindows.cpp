/*
 * Runs the windows in which items change hands between a character and another character, a
 * container, a trader or a militia unit. Each window builds itself from a template group in its
 * constructor: elements are matched by name, slots get drag-drop containers, and a slot click
 * comes in as kCommandSlot, goes to SlotClicked and ends in a full refresh. Clicks and drags edit
 * working copies, which Open loads and OnClose writes back. The trade window also keeps a running
 * sum of its deals and settles it in one payment on close, before any goods are stored.
 */
#include "interface/ItemWindows.h"

#include "base/BaseFormat.h"
#include "base/BaseLog.h"
#include "base/BaseRandom.h"
#include "base/BaseString.h"
#include "display/DspTexture.h"
#include "game/KvSystem.h"
#include "game/Player.h"
#include "interface/CharacterPreview.h"
#include "interface/Desktop.h"
#include "interface/GameVoices.h"
#include "interface/InterfaceData.h"
#include "interface/PlayerCharacter.h"
#include "interface/SharedButtons.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/PlayerEvent.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldTrader.h"

#include <algorithm>
#include <iterator>

namespace Client::Interface {

namespace {

using Logic::Kv::CItemStack;
using Logic::Kv::CWorldCharacter;
using Logic::Kv::CWorldCharacterInventory;
using Logic::Kv::SItemDefinition;

// Tells the two sides of a window apart in a click's parameter. SlotClicked tests it and masks it
// off, so a slot's running number must stay below this bit.
constexpr uint32_t kSideBit = CPlayerInventoryPanel::kOtherSideBit;
// Handed to ChangeMoney when a looted stack is turned into money.
constexpr int32_t kMoneyTransaction = 17;

// The windows address their elements by slot constants such as kBackgroundFrame, so the order of
// the names here and in the lists below has to agree with those constants.
const char* const kExchangeNames[] = {"LOOT_BackgroundFrame", "LOOT_Title", "LOOT_CloseButton"};
const char* const kLootingNames[] = {"LOOT_ContainerName", "LOOT_BackgroundFrame", "LOOT_Title", "LOOT_CloseButton",
                                     "LOOT_TotalBalance"};
const char* const kTradeNames[] = {"TRADER_CloseButton", "TRADER_BackgroundFrame", "TRADER_Dialog", "TRADER_Name",
                                   "TRADER_Wealth",      "TRADER_Portrait",        "PLAYER_Wealth"};
const char* const kMilitiaNames[] = {"MILITIA_Armor_Torso",     "MILITIA_Armor_Head", "MILITIA_CloseButton",
                                     "MILITIA_BackgroundFrame", "MILITIA_Name",       "MILITIA_Portrait"};
// The militia's slot elements by slot kind; the others are not in use.
const char* const kMilitiaSlotNames[] = {"MILITIA_INV_Primary", nullptr, "MILITIA_INV_Head", nullptr,
                                         "MILITIA_INV_Torso",   "MILITIA_INV_Vest", nullptr, nullptr,
                                         nullptr,               nullptr,  nullptr,           "CD_INV_Other"};
constexpr const char* kMilitiaDropName = "MILITIA_INV_Drop";
// Compared with the reference copy when the militia window closes; a difference in any of them
// counts as a changed outfit. The weapon slot is checked apart from these.
constexpr int32_t kOutfitSlots[] = {CWorldCharacterInventory::SLOT_CAP, CWorldCharacterInventory::SLOT_TORSO,
                                    CWorldCharacterInventory::SLOT_VEST};

Logic::Kv::CSystem* RulesOf(Game::Kv::CSystem* game)
{
    return game != nullptr ? game->GetKvLogicSystem() : nullptr;
}

// Any missing link on the way from game to world gives null, which callers take as no money to
// work with.
Logic::Kv::CWorldFinances* FinancesOf(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = RulesOf(game);
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    return world != nullptr ? world->GetFinances() : nullptr;
}

// Without finances the balance reads as 0, so the counters can still be fed.
int32_t BalanceOf(Game::Kv::CSystem* game)
{
    const Logic::Kv::CWorldFinances* finances = FinancesOf(game);
    return finances != nullptr ? finances->GetMoney() : 0;
}

// Each pair's drag-drop container over the access; the slot index from the
// element's template parameter, the command parameter its running number
// with the other side's bit.
void BindOtherSide(SBoundSlots& slots, CDesktop* desktop, CPlayerItemAccess* access, CUIWindow* owner)
{
    // Runs once per slot set, after the template has created the slots: a second run would take
    // the rewritten parameter for a slot index.
    for (uint32_t n = 0; n < slots.size(); ++n) {
        auto& [slot, drag] = slots[n];
        drag = std::make_unique<CPlayerInventoryDragDropContainer>(desktop, access, slot, owner,
                                                                   kCommandWindowDragDone);
        drag->BindToSlot();
        // The template's parameter has to be saved before the next line overwrites it. The second
        // slot (n = 1) with template parameter 5 ends up with slotIndex 5 and parameter 1 |
        // kSideBit.
        slot->slotIndex = int32_t(slot->parameter);
        slot->parameter = n | kSideBit;
    }
}

// A slot that BindOtherSide has not reached yet has no container and is skipped.
void RefreshBound(SBoundSlots& slots)
{
    for (auto& [slot, drag] : slots)
        if (drag != nullptr)
            drag->Refresh();
}

// The slot windows go with the window tree, after their containers: unhook them.
template <typename Pairs>
void Unhook(Pairs& slots)
{
    // Has to run in the body of the owner's destructor, since the members holding the containers
    // are destroyed right after it and the slots would keep pointers to them.
    for (auto& [slot, drag] : slots)
        slot->dragContainer = nullptr;
}

// The container stays null until BindOtherSide. The order in which slots are added becomes their
// running number, which clicks send back.
CPlayerInventorySlot* AddSlot(SBoundSlots& slots, CPlayerInventorySlot* slot)
{
    slots.emplace_back(slot, nullptr);
    return slot;
}

// Opening shows the figure as it is; it rolls from there.
void StartCounter(CRollingCounter& counter, int32_t value)
{
    counter.target = counter.shown = value;
    counter.jump = false;
}

// An id without a definition stays silent.
void PlayItemSoundOf(const Logic::Kv::CItemDefinitionTable& table, int16_t id, CDesktop& desktop)
{
    if (const SItemDefinition* definition = Logic::Kv::FindItemDefinition(table, id))
        PlayItemSound(*definition, desktop);
}

// AddStack only when the whole stack finds room: a stack merged in part
// with nowhere for the rest would lose the rest. The place, or -1 with the
// inventory unchanged.
int32_t AddWhole(CWorldCharacterInventory& inventory, const CItemStack& stack)
{
    return inventory.BackpackHasRoomFor(stack) ? inventory.AddStack(stack) : -1;
}

}  // namespace

// --- paged container slots -----------------------------------------------------------

CContainerPages::CContainerPages(CDesktop* desktop, Logic::Kv::CContainer* container, uint32_t ownerTag,
                                 CPlayerItemAccessCallbacks* callbacks, bool swapAllowed)
    : desktop(desktop), access(desktop, ownerTag, swapAllowed, callbacks, container, 0), scroll(desktop)
{
}

CContainerPages::~CContainerPages()
{
    Unhook(slots);
}

// Called while the template is being instantiated. The slot is remembered here for binding later,
// and the caller hands it on to the template as the button it asked for.
CPlayerInventorySlot* CContainerPages::CreateSlot(const SUIRect& rect, CUIFontOutput* fontOutput, CItemInfo* infoBox,
                                                  int32_t priceMode)
{
    auto* slot = new CPlayerInventorySlot(fontOutput, desktop, kSlotKindBackpack, rect, kCommandSlot, infoBox);
    slot->priceMode = priceMode;
    return AddSlot(slots, slot);
}

// The selector is optional: with no such element in the template the pointer stays null, which is
// why the other methods test it.
CUIWindowButtonElement* CContainerPages::CreateSelector(const SUIRect& rect, CUIFontOutput* fontOutput,
                                                        uint32_t command)
{
    selector = new CDynamicDivisionButton(fontOutput, rect, command, true);
    return selector;
}

void CContainerPages::BindSlots(CUIWindow* owner)
{
    BindOtherSide(slots, desktop, &access, owner);
}

void CContainerPages::ShowPage()
{
    // The slots keep their own index and the page is added as an offset. On position 2 with 12
    // slots a page the offset is 24, so the slot with index 3 shows place 27 of the container.
    access.offset = scroll.position * SlotsPerPage();
    // A position past the last division marks none: with 10 divisions position 9 selects 9, while
    // position 10 selects -1.
    if (selector != nullptr)
        selector->selected = scroll.position > selector->divisions - 1 ? -1 : scroll.position;
}

// For a container just opened. The scroll and the selector are set back before ShowPage works out
// the offset from them.
void CContainerPages::Reset(int32_t pages)
{
    scroll.Reset(pages);
    if (selector != nullptr) {
        selector->SetDivisionCount(pages);
        selector->selected = 0;
    }
    ShowPage();
}

// For a container whose contents changed while it is open. The offset is worked out afresh
// afterwards, so it follows whatever position the scroll is left with.
void CContainerPages::SetPageCount(int32_t pages)
{
    scroll.SetCount(pages);
    if (selector != nullptr)
        selector->SetDivisionCount(pages);
    ShowPage();
}

bool CContainerPages::HandleScroll(uint32_t command)
{
    // The selected division goes along because the selector's command alone does not say which
    // page was picked; without a selector 0 is passed.
    if (!scroll.HandleCommand(command, selector != nullptr ? selector->selected : 0))
        return false;
    // The offset has to change before the refresh, because the slots read their stacks through the
    // access.
    ShowPage();
    Refresh();
    return true;
}

void CContainerPages::Refresh()
{
    RefreshBound(slots);
}

// Turns a slot's running number into its place in the container, page included: slotIndex 3 on a
// page with offset 24 gives 27. False when there is no such slot. There is no check against the
// container's end, so callers must be ready for GetSlot to return null.
bool CContainerPages::IndexOf(uint32_t n, uint32_t& index) const
{
    if (n >= slots.size())
        return false;
    const int32_t at = slots[n].first->slotIndex + access.offset;
    // Tested while still signed: a negative place would turn into a huge index in the cast below.
    if (at < 0)
        return false;
    index = uint32_t(at);
    return true;
}

// --- what the item windows share ---------------------------------------------------

CItemWindow::CItemWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game, const char* const* names,
                         uint32_t count, SPanelSlots panelSlots, uint32_t frameSlot, uint32_t portraitSlot)
    : COverlayWindow(&desktop, rect, game),
      CUITemplatesVisitor(&desktop),
      elements(names, count),
      panelSlots(panelSlots),
      frameSlot(frameSlot),
      portraitSlot(portraitSlot)
{
    // Windows without a portrait slot have no preview, and everything that uses it outside
    // ShowPortrait tests for that.
    if (portraitSlot != kNoPortrait)
        preview = std::make_unique<CCharacterPreview>(CPlayerInventoryPanel::kPreviewSize,
                                                      CPlayerInventoryPanel::kPreviewSize);
    // Created before the panels, which both show their slots' items in this one box. Build adds it
    // to the window tree.
    itemInfo = new CPlayerItemInfo(&desktop);
    // It only shows what the hovered slot holds; the slots keep the pointer.
    itemInfo->flags |= WF_PASSIVE;
    panel = std::make_unique<CPlayerInventoryPanel>(itemInfo, &desktop, this, 0, kOwnerPlayer);
    // The second panel exists just when a name for its slots is given, as the exchange window
    // does. Elsewhere it stays null and the loops over both panels skip it.
    if (panelSlots.other != nullptr)
        other = std::make_unique<CPlayerInventoryPanel>(itemInfo, &desktop, this, 1, kOwnerOther);
}

CItemWindow::~CItemWindow()
{
    Unhook(panel->slots);
    if (other != nullptr)
        Unhook(other->slots);
}

// Called from the constructors of the concrete windows, not from this class's own. Instantiating
// the template calls back into virtual methods such as CreateOwnButton, and during a base
// constructor those calls would not reach the derived class or find its members ready.
void CItemWindow::Build(uint32_t group, bool sellPrices)
{
    if (CUITemplates* templates = COverlayWindow::desktop->GetTemplates())
        templates->Instantiate(group, *this, this, kLayer);
    // The frame has a rectangle only after the template has bound it. The info box stands on the
    // frame's lower edge: with the bottom at 600 and a height of 200 its top would be 400.
    const SUIRect frame = elements.GetRect(frameSlot);
    itemInfo->Place(frame.left, int16_t(frame.bottom - CPlayerItemInfo::kHeight));
    AddChild(itemInfo);
    // The slots were created by CreateImageButton during the instantiation above, so binding has
    // to come after it.
    panel->BindSlots(this, sellPrices);
    if (other != nullptr)
        other->BindSlots(this, sellPrices);
}

// Needs a window built with a portrait slot, as the preview is used without a test. The picture
// itself is rendered later, in PreRender, because of the dirty mark.
void CItemWindow::ShowPortrait(const CWorldCharacter& character)
{
    previewDirty = true;
    Interface::ShowPortrait(gameSystem, *preview, character, false);
}

// Runs after each slot click as well as on opening, so a SlotClicked override may return early at
// any point without refreshing anything itself.
void CItemWindow::RefreshAll()
{
    for (CPlayerInventoryPanel* each : {panel.get(), other.get()})
        if (each != nullptr)
            each->RefreshSlots();
    RefreshOwnSlots();
    for (CPlayerInventoryPanel* each : {panel.get(), other.get()})
        if (each != nullptr)
            each->UpdateLoadText();
}

bool CItemWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    // The stacks have already been moved through the accesses when a drag reports its end; what is
    // left is to bring the load texts up to date.
    if (command == kCommandWindowDragDone) {
        for (CPlayerInventoryPanel* each : {panel.get(), other.get()})
            if (each != nullptr)
                each->UpdateLoadText();
        return true;
    }
    if (command != kCommandSlot)
        return COverlayWindow::HandleCommand(secondary, command, parameter);
    // Slot commands with another secondary value do nothing here, yet they are reported as handled
    // and do not travel on to the overlay.
    if (secondary == 1) {
        SlotClicked(parameter);
        RefreshAll();
    }
    return true;
}

bool CItemWindow::Update(CUIControls& input, float dt)
{
    // Each frame starts by asking the info box to close, and a slot that shows it during the base
    // update gets the last word. Set after that update, the flag would let the box fade while the
    // pointer still rests on a slot.
    itemInfo->closing = true;
    const bool handled = COverlayWindow::Update(input, dt);
    // The window's own alpha is the limit, so the box cannot be more opaque than its window. At 4
    // per second the level passes a limit of 1 after a quarter of a second and goes on to 3; what
    // lies above the limit is the time the box lingers once it closes.
    itemInfo->CItemInfo::Update(dt, alpha);
    for (CPlayerInventoryPanel* each : {panel.get(), other.get()})
        if (each != nullptr)
            each->UpdatePortrait();
    return handled;
}

void CItemWindow::UpdateOverlay(float /*dt*/) {}

void CItemWindow::PreRender()
{
    // The portrait is rendered when something marked it dirty, not each frame.
    if (preview != nullptr && previewDirty) {
        // The second argument is a fraction in steps of a hundredth: a random 237 leaves 37 and
        // becomes 0.37.
        if (gameSystem != nullptr && gameSystem->GetPlayerResources() != nullptr)
            preview->Update(*gameSystem->GetPlayerResources(), float(BaseRand() % 100) * 0.01f);
        // The image rectangle covers the whole texture, whatever size the preview gave it.
        if (CDspTexture* texture = preview->GetTexture())
            elements.SetImage(portraitSlot, texture,
                              SUIRect{0, 0, int16_t(texture->GetWidth()), int16_t(texture->GetHeight())});
        previewDirty = false;
    }
    for (CPlayerInventoryPanel* each : {panel.get(), other.get()})
        if (each != nullptr)
            each->RenderPreview();
}

void CItemWindow::MarkPreviewsDirty()
{
    previewDirty = preview != nullptr;
    panel->previewDirty = true;
}

// The panels' edits reach the stored inventories here. Overrides deal with their own side first
// and then call this; the trade window leaves it out when its payment fails.
void CItemWindow::OnClose()
{
    panel->WriteBack();
    if (other != nullptr)
        other->WriteBack();
}

// The window's record and the panels' records each look for their own names, so every element is
// offered to all of them.
void CItemWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
    for (CPlayerInventoryPanel* each : {panel.get(), other.get()})
        if (each != nullptr)
            each->elements.Bind(name, element);
}

// Names are tried in order: the player's slots, the other panel's slots, then whatever the
// concrete window knows. What nobody claims becomes a plain image button.
CUIWindowButtonElement* CItemWindow::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                       CUIFontOutput* fontOutput, uint32_t command)
{
    if (name == panelSlots.player)
        return panel->CreateSlot(rect, fontOutput);
    // The test for the second panel has to come first: without that panel the name is null, and
    // comparing a std::string with a null pointer is undefined.
    if (other != nullptr && name == panelSlots.other)
        return other->CreateSlot(rect, fontOutput);
    if (CUIWindowButtonElement* own = CreateOwnButton(name, rect, fontOutput, command))
        return own;
    return new CUIWindowImageButton(rect, fontOutput, command);
}

// --- a container beside the backpack -------------------------------------------------

CContainerWindow::CContainerWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game,
                                   const char* const* names, uint32_t count, uint32_t frameSlot,
                                   uint32_t portraitSlot, const char* panelSlotName, const SContainerSide& side)
    : CItemWindow(desktop, rect, game, names, count, {panelSlotName, nullptr}, frameSlot, portraitSlot),
      working(Logic::Kv::CContainer::KIND_EXCHANGE, RulesItemTable(game)),
      pages(&desktop, &working, side.ownerTag, side.callbacks, side.swapAllowed),
      side(side)
{
}

void CContainerWindow::Build(uint32_t group, bool sellPrices)
{
    // The base call creates the page slots through CreateOwnButton; before it there would be
    // nothing to bind.
    CItemWindow::Build(group, sellPrices);
    pages.BindSlots(this);
}

// The caller's container has to outlive the opening, since OnClose writes back to it. The copy is
// made before the pages are counted because PageCount reads the copy's high mark.
void CContainerWindow::OpenContainer(Logic::Kv::CContainer& container)
{
    stored = &container;
    working.Assign(container);
    pages.Reset(PageCount());
}

bool CContainerWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    // Paging commands are taken first; all others go on to the shared handling of drags and slot
    // clicks.
    if (pages.HandleScroll(command)) {
        panel->RefreshSlots();
        return true;
    }
    return CItemWindow::HandleCommand(secondary, command, parameter);
}

void CContainerWindow::RefreshOwnSlots()
{
    pages.Refresh();
}

void CContainerWindow::OnClose()
{
    // Null when no container was opened or when the trade window let go of it, and then the
    // working copy is simply dropped.
    if (stored != nullptr) {
        working.Compact();
        stored->Assign(working);
        // Cleared so that a second close does not write the copy again.
        stored = nullptr;
    }
    CItemWindow::OnClose();
}

// The scroll bar's elements sit in a record of their own and have to see the names too.
void CContainerWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    CItemWindow::OnElementBound(name, element);
    pages.scroll.elements.Bind(name, element);
}

// Null hands the name back to CItemWindow, which then makes a plain button.
CUIWindowButtonElement* CContainerWindow::CreateOwnButton(const std::string& name, const SUIRect& rect,
                                                          CUIFontOutput* fontOutput, uint32_t command)
{
    if (name == side.slotName)
        return pages.CreateSlot(rect, fontOutput, itemInfo, side.priceMode);
    if (name == "SCROLL_Select")
        return pages.CreateSelector(rect, fontOutput, command);
    return nullptr;
}

// --- the item exchange ---------------------------------------------------------------

CPlayerExchange::CPlayerExchange(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CItemWindow(desktop, rect, game, kExchangeNames, uint32_t(std::size(kExchangeNames)),
                  {"LOOT_PlayerInv", "LOOT_PlayerInv_Other"}, kBackgroundFrame)
{
    Build(kGroup, false);
}

void CPlayerExchange::Open(CWorldCharacter& player, CWorldCharacter& otherCharacter)
{
    panel->SetCharacter(player);
    other->SetCharacter(otherCharacter);
    panel->RefreshSlots();
    other->RefreshSlots();
    itemInfo->Reset();
}

// Either side can be clicked, and the stack goes to the opposite one. The receiver gets it in the
// backpack and nothing is equipped.
void CPlayerExchange::SlotClicked(uint32_t parameter)
{
    const bool otherSide = (parameter & kSideBit) != 0;
    const int32_t n = int32_t(parameter & ~kSideBit);
    CPlayerInventoryPanel& clicked = otherSide ? *other : *panel;
    CPlayerInventoryPanel& receiver = otherSide ? *panel : *other;
    // A copy, taken without touching the slot, so a receiver without room leaves both sides as
    // they were.
    const CItemStack stack = clicked.PeekSlot(n);
    if (stack.IsEmpty() || !receiver.workingInventory.BackpackHasRoomFor(stack))
        return;
    receiver.workingInventory.AddStackToBackpack(stack.id, stack.count, stack.condition, stack.charges);
    PlayItemSoundOf(clicked.workingInventory.GetItemTable(), stack.id, *COverlayWindow::desktop);
    // The receiver already holds the stack, so what is taken here is let go: the call just empties
    // the clicked slot.
    CItemStack taken;
    clicked.TakeFromSlot(n, taken);
}

void CPlayerExchange::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    if (CInterfaceData* data = COverlayWindow::desktop->GetInterfaceData())
        data->RegisterWindow(name, button);
}

// --- the looting window --------------------------------------------------------------

CPlayerLooting::CPlayerLooting(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CContainerWindow(desktop, rect, game, kLootingNames, uint32_t(std::size(kLootingNames)), kBackgroundFrame,
                       kNoPortrait, "LOOT_PlayerInv", {"LOOT_ContainerInv", kOwnerContainer, nullptr, false, CPlayerInventorySlot::kPriceNone})
{
    Build(kGroup, false);
}

// The panel and the container are loaded before RefreshAll, which reads both.
void CPlayerLooting::Open(CWorldCharacter& player, Logic::Kv::CContainer& container)
{
    panel->SetCharacter(player);
    // The container's kind names it.
    elements.SetText(kContainerName,
                     COverlayWindow::desktop->GetText(CDesktop::kMainText, kNameText + uint32_t(container.GetKind())));
    StartCounter(balance, BalanceOf(gameSystem));
    OpenContainer(container);
    RefreshAll();
    itemInfo->Reset();
}

// With 12 slots a page a high mark of 23 gives 2 pages and 24 gives 3; an empty container still
// has one. The maximum guards the division in case no slots were created.
int32_t CPlayerLooting::PageCount() const
{
    return int32_t(working.GetHighMark()) / std::max(1, pages.SlotsPerPage()) + 1;
}

void CPlayerLooting::ContainerClicked(uint32_t n)
{
    uint32_t index = 0;
    if (!pages.IndexOf(n, index))
        return;
    // The place may lie past the container's end, as IndexOf does not check it; null and empty
    // both mean there is nothing to take.
    const CItemStack* slot = working.GetSlot(index);
    if (slot == nullptr || slot->IsEmpty())
        return;
    // Copied because the slot is emptied below while the stack is still needed.
    const CItemStack stack = *slot;
    CDesktop& owner = *COverlayWindow::desktop;
    const SItemDefinition* definition = Logic::Kv::FindItemDefinition(working.GetItemTable(), stack.id);
    if (definition == nullptr) {
        // Nothing could take what no table describes.
        owner.PlaySound(kSoundRefused);
        return;
    }
    // Money does not go into the backpack: the count is the amount, so a stack of 250 adds 250. It
    // is credited at once, not on close. If the finances do not take it, the stack stays in the
    // container.
    if (IsConvertibleToMoney(*definition)) {
        Logic::Kv::CWorldFinances* finances = FinancesOf(gameSystem);
        if (finances == nullptr || !finances->ChangeMoney(stack.count, kMoneyTransaction, u""))
            return;
    } else if (AddWhole(panel->workingInventory, stack) < 0) {
        owner.PlaySound(kSoundRefused);
        return;
    }
    // Reached once the stack has found a new home, as money or in the inventory; each refusal
    // above returns before it.
    working.RemoveSlot(index);
    PlayItemSound(*definition, owner);
}

void CPlayerLooting::SlotClicked(uint32_t parameter)
{
    const uint32_t n = parameter & ~kSideBit;
    if ((parameter & kSideBit) != 0) {
        ContainerClicked(n);
        return;
    }
    CItemStack taken;
    // False means the slot gave nothing, and the container is then left alone.
    if (panel->TakeFromSlot(int32_t(n), taken)) {
        working.AddStack(taken);
        PlayItemSoundOf(working.GetItemTable(), taken.id, *COverlayWindow::desktop);
    }
}

bool CPlayerLooting::Update(CUIControls& input, float dt)
{
    const bool handled = CContainerWindow::Update(input, dt);
    // The balance is read anew each frame, so money looted by a click makes the figure roll
    // without further notice.
    elements.SetGroupedNumberText(kTotalBalance, balance.Roll(BalanceOf(gameSystem)));
    return handled;
}

// --- the trade window ----------------------------------------------------------------

CPlayerTrade::CPlayerTrade(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CContainerWindow(desktop, rect, game, kTradeNames, uint32_t(std::size(kTradeNames)), kBackgroundFrame,
                       kPortrait, "PLAYER_Inv", {"TRADER_Inv", kOwnerTrader, this, true, CPlayerInventorySlot::kPriceValue})
{
    // Both accesses must report here for drags to be priced. The trader's got the window through
    // the container side above; the player's is set by hand.
    panel->access.callbacks = this;
    Build(kGroup, true);
}

const Logic::Kv::CItemDefinitionTable& CPlayerTrade::Table() const
{
    return working.GetItemTable();
}

// Counts one place more than looting does, so the next page appears one stack earlier: with 12
// slots a page a high mark of 23 gives 3 pages here.
int32_t CPlayerTrade::PageCount() const
{
    const int32_t perPage = std::max(1, pages.SlotsPerPage());
    return (int32_t(working.GetHighMark()) + 1) / perPage + 1;
}

void CPlayerTrade::Open(CWorldCharacter& player, CWorldCharacter& character, Logic::Kv::CWorldTrader& record)
{
    panel->SetCharacter(player);
    ShowPortrait(character);
    traderCharacter = &character;
    trader = &record;
    elements.SetNarrowText(kName, character.GetName().c_str());
    OpenContainer(record.GetGoods());
    RefreshAll();
    itemInfo->Reset();
    // The sum of the deals so far, positive when the player owes the trader. Buying adds to it,
    // selling takes from it, and no money moves before OnClose.
    net = 0;
    lastRefusal = SRefusal();
    StartCounter(traderCounter, record.GetMoney());
    StartCounter(playerCounter, BalanceOf(gameSystem));
    const int32_t greeting = character.GetTemplate().values[kGreetingValue];
    elements.SetText(kDialog, COverlayWindow::desktop->GetText(CDesktop::kCharText, kGreetingText + uint32_t(greeting)));
}

bool CPlayerTrade::CanPlayerBuy(const CItemStack& stack)
{
    // Deals not yet paid count as spent: with a balance of 500 and a net of 200 a stack may cost
    // up to 300.
    return BalanceOf(gameSystem) - net >= stack.GetValue(Table());
}

bool CPlayerTrade::CanTraderBuy(const CItemStack& stack)
{
    // The mirror case: a trader with 100 who is owed 200 can pay up to 300.
    return trader != nullptr && net + trader->GetMoney() >= stack.GetSellPrice(Table());
}

void CPlayerTrade::ShowDeal(uint32_t text, const CItemStack& stack, int32_t price)
{
    CDesktop& owner = *COverlayWindow::desktop;
    std::string number;
    BaseFormatNumber(price, number);
    // The id passes through 16 unsigned bits first; widened directly, a negative id would give a
    // huge text number, -1 becoming 4294967295 and not 65535.
    const std::u16string name = owner.GetText(CDesktop::kEquipmentText, uint32_t(uint16_t(stack.id)));
    std::u16string line = BaseFormat(std::u16string_view(owner.GetText(CDesktop::kMainText, text)), name,
                                     BaseStringToWString(number));
    if (line.size() > 1024)
        line.resize(1024);
    elements.SetText(kDialog, line);
}

void CPlayerTrade::Refuse(uint32_t text)
{
    elements.SetText(kDialog, COverlayWindow::desktop->GetText(CDesktop::kMainText, text));
    COverlayWindow::desktop->PlaySound(kSoundRefused);
}

// Books the price and tells the player, but moves no stack and does not ask whether the player can
// pay. Callers check that beforehand and move the stack themselves.
bool CPlayerTrade::Buy(const CItemStack& stack)
{
    if (stack.IsEmpty())
        return false;
    const int32_t price = stack.GetValue(Table());
    net += price;
    ShowDeal(kBoughtText, stack, price);
    COverlayWindow::desktop->PlaySound(kSoundBought);
    return true;
}

// The counterpart of Buy, with the same duties for the caller. It uses the sell price, not the
// value a purchase costs.
bool CPlayerTrade::Sell(const CItemStack& stack)
{
    if (stack.IsEmpty())
        return false;
    const int32_t price = stack.GetSellPrice(Table());
    net -= price;
    ShowDeal(kSoldText, stack, price);
    COverlayWindow::desktop->PlaySound(kSoundSold);
    return true;
}

// Compares addresses, not contents, because both sides may hold equal stacks. It therefore works
// on the stack in its slot; a copy would count as the trader's.
bool CPlayerTrade::IsPlayerStack(const CItemStack& stack) const
{
    CWorldCharacterInventory& inventory = panel->workingInventory;
    for (int32_t slot = 0; slot < CWorldCharacterInventory::SLOT_BACKPACK; ++slot)
        if (inventory.GetSlot(slot, 0) == &stack)
            return true;
    for (int32_t place = 0; place < CWorldCharacterInventory::BACKPACK_COUNT; ++place)
        if (inventory.GetSlot(CWorldCharacterInventory::SLOT_BACKPACK, place) == &stack)
            return true;
    return false;
}

bool CPlayerTrade::CanPlaceStack(uint32_t targetTag, const CItemStack& stack, int32_t kind, int32_t index)
{
    const bool fromPlayer = IsPlayerStack(stack);
    // A move within one side is no deal.
    if ((targetTag == kOwnerPlayer) == fromPlayer || (targetTag != kOwnerPlayer && targetTag != kOwnerTrader))
        return true;
    // The stack displaced from the target goes the other way: both are one
    // deal. A merge hands over only the pieces the target has room for.
    const CItemStack* there = targetTag == kOwnerTrader ? pages.access.GetStack(kind, index)
                                                        : panel->access.GetStack(kind, index);
    CItemStack displaced = there != nullptr ? *there : CItemStack();
    // Starts as the whole stack; MergesInto may cut it down to the pieces that fit, and then
    // nothing is displaced.
    CItemStack handed = stack;
    if (MergesInto(stack, displaced, Logic::Kv::FindItemDefinition(Table(), stack.id), handed))
        displaced.Clear();
    const CItemStack& toPlayer = targetTag == kOwnerPlayer ? handed : displaced;
    const CItemStack& toTrader = targetTag == kOwnerTrader ? handed : displaced;
    // What the player would owe for both directions at once. Dropping a stack with a sell price of
    // 40 on a trader's stack worth 100 gives 100 - 40 = 60.
    const int32_t delta = (toPlayer.IsEmpty() ? 0 : toPlayer.GetValue(Table())) -
                          (toTrader.IsEmpty() ? 0 : toTrader.GetSellPrice(Table()));
    uint32_t refusal = 0;
    // Tested on top of the deals already made. The 60 from such a swap need a balance of at least
    // 60 above net; an even swap passes without any money on either side.
    if (delta > 0 && BalanceOf(gameSystem) - net < delta)
        refusal = kPlayerCannotPay;
    else if (delta < 0 && (trader == nullptr || trader->GetMoney() + net < -delta))
        refusal = kTraderCannotPay;
    if (refusal == 0) {
        // Forgotten once a placement is possible, so a later refusal on the same target is told
        // again.
        lastRefusal = SRefusal();
        return true;
    }
    // Asked while the drag hovers: the refusal is told once per target.
    if (lastRefusal.tag != targetTag || lastRefusal.index != index || lastRefusal.id != stack.id) {
        lastRefusal = {targetTag, index, stack.id};
        Refuse(refusal);
    }
    return false;
}

// Books the deal for a stack that crossed sides; moves within one side cost nothing. The question
// whether both can pay was settled in CanPlaceStack.
void CPlayerTrade::OnStackMoved(uint32_t fromTag, uint32_t toTag, const CItemStack& stack)
{
    if (fromTag == toTag)
        return;
    if (toTag == kOwnerTrader) {
        Sell(stack);
        // The goods may have grown past the last page, so the pages are counted again.
        pages.SetPageCount(PageCount());
    } else if (toTag == kOwnerPlayer) {
        Buy(stack);
    }
}

void CPlayerTrade::SlotClicked(uint32_t parameter)
{
    const uint32_t n = parameter & ~kSideBit;
    if ((parameter & kSideBit) != 0) {
        uint32_t index = 0;
        const CItemStack* slot = pages.IndexOf(n, index) ? working.GetSlot(index) : nullptr;
        if (slot == nullptr || slot->IsEmpty())
            return;
        const CItemStack stack = *slot;
        // Money is asked first, then room. AddWhole already puts the stack into the inventory when
        // it succeeds, so the booking and the removal from the goods have to follow it.
        if (!CanPlayerBuy(stack)) {
            Refuse(kPlayerCannotPay);
        } else if (AddWhole(panel->workingInventory, stack) < 0) {
            Refuse(kNoRoomText);
        } else {
            Buy(stack);
            working.RemoveSlot(index);
        }
        return;
    }
    CItemStack taken;
    // The stack is out of the player's inventory from here on, and both branches below have to
    // give it a place.
    if (!panel->TakeFromSlot(int32_t(n), taken))
        return;
    // Sell comes second so that net changes only when the trader can pay.
    if (CanTraderBuy(taken) && Sell(taken)) {
        working.AddStack(taken);
        pages.SetPageCount(PageCount());
    } else {
        // The stack goes back through AddStack, which picks the place itself, so it need not
        // return to the slot it came from.
        panel->workingInventory.AddStack(taken);
        Refuse(kTraderCannotPay);
    }
}

bool CPlayerTrade::Update(CUIControls& input, float dt)
{
    const bool handled = CContainerWindow::Update(input, dt);
    // Both figures show the money as if the deals were paid. With 500 for the player, 100 for the
    // trader and a net of 60 they roll to 440 and 160.
    if (trader != nullptr)
        elements.SetGroupedNumberText(kTraderWealth, traderCounter.Roll(trader->GetMoney() + net));
    elements.SetGroupedNumberText(kPlayerWealth, playerCounter.Roll(BalanceOf(gameSystem) - net));
    return handled;
}

void CPlayerTrade::OnClose()
{
    bool settled = true;
    // Deals that cancel out need no payment, and the goods are still stored below.
    if (net != 0) {
        Logic::Kv::CWorldFinances* finances = FinancesOf(gameSystem);
        const std::string name = traderCharacter != nullptr ? traderCharacter->GetName() : std::string();
        // The player's side is booked first because it can fail, and the trader's money follows
        // only on success. A net of 60 takes 60 from the player and gives the trader 60.
        settled = finances != nullptr && finances->ChangeMoneyWithText(-net, kTradeTransaction, name);
        if (settled && trader != nullptr)
            trader->SetMoney(trader->GetMoney() + net);
    }
    if (!settled) {
        // The player cannot pay: the opening is undone as a whole.
        BaseLog("Trade with " + (traderCharacter != nullptr ? traderCharacter->GetName() : std::string("?")) +
                " not settled: " + std::to_string(net) + " could not be paid; goods and inventory kept as they were");
        // Letting go of both targets discards the working copies, and the early return skips the
        // write-back. A later close then finds nothing to store either.
        stored = nullptr;
        panel->storedInventory = nullptr;
        net = 0;
        return;
    }
    net = 0;
    CContainerWindow::OnClose();
}

// --- the militia window --------------------------------------------------------------

CPlayerMilitia::CPlayerMilitia(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CItemWindow(desktop, rect, game, kMilitiaNames, uint32_t(std::size(kMilitiaNames)), {"PLAYER_Inv", nullptr},
                  kBackgroundFrame, kPortrait),
      working(RulesItemTable(game)),
      reference(RulesItemTable(game)),
      access(&desktop, kOwnerMilitia, true, nullptr, &working, RulesOf(game))
{
    Build(kGroup, false);
    // The unit's slots were created during Build, so they can be bound only now.
    BindOtherSide(slots, &desktop, &access, this);
}

CPlayerMilitia::~CPlayerMilitia()
{
    Unhook(slots);
}

void CPlayerMilitia::Open(const CMatVector3& where, CWorldCharacter& mercenary, CWorldCharacter& unit)
{
    changeFlags = 0;
    position = where;
    panel->SetCharacter(mercenary);
    militia = &unit;
    ShowPortrait(unit);
    militiaName = unit.GetName();
    elements.SetNarrowText(kName, militiaName.c_str());
    // Two copies of the unit's slots: the first is edited, the second stays as it was at opening,
    // so that OnClose can tell what changed.
    working.AssignSlots(unit.GetInventory());
    reference.AssignSlots(working);
    RefreshAll();
    itemInfo->Reset();
}

void CPlayerMilitia::RefreshOwnSlots()
{
    RefreshBound(slots);
}

void CPlayerMilitia::SlotClicked(uint32_t parameter)
{
    CDesktop& owner = *COverlayWindow::desktop;
    const uint32_t n = parameter & ~kSideBit;
    if ((parameter & kSideBit) != 0) {
        if (n >= slots.size())
            return;
        const CPlayerInventorySlot& slot = *slots[n].first;
        // Kinds from SLOT_BACKPACK upward do not name an equipment slot and are served from the
        // backpack, with slotIndex as the place in it.
        const int32_t kind = slot.slotKind < CWorldCharacterInventory::SLOT_BACKPACK ? slot.slotKind
                                                                                     : CWorldCharacterInventory::SLOT_BACKPACK;
        const CItemStack* stack = working.GetSlot(kind, slot.slotIndex);
        if (stack == nullptr || stack->IsEmpty())
            return;
        // The mercenary's inventory takes the stack before it leaves the unit, so a refusal
        // changes neither side.
        if (AddWhole(panel->workingInventory, *stack) < 0) {
            owner.PlaySound(kSoundRefused);
            return;
        }
        CItemStack taken;
        working.TakeSlot(kind, slot.slotIndex, taken);
        PlayItemSoundOf(working.GetItemTable(), taken.id, owner);
        return;
    }
    CItemStack taken;
    if (!panel->TakeFromSlot(int32_t(n), taken))
        return;
    const SItemDefinition* definition = Logic::Kv::FindItemDefinition(working.GetItemTable(), taken.id);
    // An item without a definition gets SLOT_NONE. The test of hasSlot has to turn it away, as the
    // definition is dereferenced at the end.
    const int32_t e = definition != nullptr ? CWorldCharacterInventory::GetEquipSlotForItem(*definition)
                                            : CWorldCharacterInventory::SLOT_NONE;
    // The unit accepts just what fits a slot the window shows; other items go back to the
    // mercenary.
    const bool hasSlot = std::any_of(slots.begin(), slots.end(), [&](const auto& pair) {
        return pair.first->slotKind == e;
    });
    // The unit must have room for the new stack before anything moves.
    if (!hasSlot || !working.BackpackHasRoomFor(taken)) {
        owner.PlaySound(kSoundRefused);
        panel->workingInventory.AddStack(taken);
        return;
    }
    CItemStack old;
    // The slot is cleared first and its old stack goes to the mercenary. The new one then enters
    // through the backpack, since EquipFromBackpack needs a place there to move it from.
    working.TakeSlot(e, 0, old);
    if (!old.IsEmpty())
        panel->workingInventory.AddStack(old);
    const int32_t place = working.AddStack(taken);
    // A negative place means the stack was not added, and there is nothing to equip.
    if (place >= 0)
        working.EquipFromBackpack(place, e);
    PlayItemSound(*definition, owner);
}

bool CPlayerMilitia::Update(CUIControls& input, float dt)
{
    const bool handled = CItemWindow::Update(input, dt);
    // Null until the first Open, when there is no protection to show.
    if (militia != nullptr) {
        // The unit's own inventory: it changes only when the window closes.
        const CWorldCharacterInventory& own = militia->GetInventory();
        elements.SetNumberText(kArmorHead, own.GetProtection(0, 0), "%");
        elements.SetNumberText(kArmorTorso, own.GetProtection(1, 0), "%");
    }
    return handled;
}

void CPlayerMilitia::OnClose()
{
    if (militia != nullptr) {
        militia->GetInventory().AssignSlots(working);
        // The comparison is with the snapshot from opening, so a weapon taken off and put back
        // unchanged sets no flag. Open clears the flags, which leaves them readable after the
        // close.
        if (!working.IsSlotEqual(CWorldCharacterInventory::SLOT_WEAPON, reference))
            changeFlags |= kChangedWeapon;
        // One flag covers all three slots: a changed cap and a changed vest set the same bit.
        for (int32_t slot : kOutfitSlots)
            if (!working.IsSlotEqual(slot, reference))
                changeFlags |= kChangedOutfit;
    }
    // Stacks dropped during the opening are put into the world at the position given to Open, if a
    // combat level is running. The list is cleared in either case, so the next opening starts
    // without them.
    if (drop.target != nullptr) {
        Logic::Kv::CSystem* rules = RulesOf(gameSystem);
        if (!drop.target->dropped.empty() && IsCombatLevelRunning(gameSystem) && rules->GetLevelInstance() != nullptr)
            rules->GetLevelInstance()->GetCombat().DropItems(position, drop.target->dropped, true, true);
        drop.target->dropped.clear();
    }
    CItemWindow::OnClose();
}

CUIWindowButtonElement* CPlayerMilitia::CreateOwnButton(const std::string& name, const SUIRect& rect,
                                                        CUIFontOutput* fontOutput, uint32_t /*command*/)
{
    CDesktop* owner = COverlayWindow::desktop;
    std::string lower = name;
    BaseStringToLower(lower);
    // A name's place in the table is the slot kind it gets: MILITIA_INV_Head stands at 2 and
    // becomes kind 2. Reordering the table would change which equipment each slot shows.
    for (int32_t kind = 0; kind < int32_t(std::size(kMilitiaSlotNames)); ++kind) {
        // Entries not in use are null and must be skipped, because a std::string cannot be built
        // from a null pointer.
        if (kMilitiaSlotNames[kind] == nullptr)
            continue;
        std::string slotName = kMilitiaSlotNames[kind];
        BaseStringToLower(slotName);
        // Slot names match regardless of case, while the drop area's name below has to match
        // exactly.
        if (slotName == lower)
            return AddSlot(slots, new CPlayerInventorySlot(fontOutput, owner, kind, rect, kCommandSlot, itemInfo));
    }
    if (name != kMilitiaDropName)
        return nullptr;
    return drop.Create(this, owner, fontOutput, rect, kCommandDropped);
}

// --- the portrait's voice -------------------------------------------------------------

const SPortraitVoiceRow kPortraitVoiceRows[kPortraitVoiceRowCount] = {
    {6, 9, 9},    {0, 8, 6},    {8, 8, 2},    {7, 9, 3},    {10, 9, 5},   {9, 9, 4},    {1, 8, 13},
    {2, 8, 15},   {5, 8, 16},   {43, 7, 14},  {3, 8, 1},    {15, 9, 10},  {16, 6, 11},  {17, 7, 12},
    {41, 8, 17},  {40, 8, 18},  {18, 8, 19},  {52, 6, 38},  {53, 8, 39},  {54, 8, 40},  {55, 6, 41},
    {56, 6, 42},  {57, 8, 43},  {58, 10, 44}, {59, 8, 45},  {60, 8, 46},  {62, 7, 47},  {63, 9, 48},
    {64, 8, 49},  {65, 8, 50},  {66, 7, 51},  {67, 8, 52},  {68, 8, 53},  {69, 7, 54},  {70, 7, 55}};

// Goes through the events in order and plays a voice for each one that has a row in the table.
// When several match, each is played and the preview is left with the length and animation of the
// last.
void PlayPortraitVoice(const CWorldCharacter& character, const SVoiceBinding& binding,
                       const std::vector<Logic::Kv::CPlayerEvent>& events)
{
    if (character.HasFlag(CWorldCharacter::FLAG_DYING) || character.HasFlag(CWorldCharacter::FLAG_DEAD))
        return;
    const int32_t voice = character.GetTemplate().values[Logic::Kv::SCharacterTemplate::VALUE_VOICE];
    // A voice of -1 in the template means the character has none.
    if (voice == -1 || binding.voices == nullptr)
        return;
    for (const Logic::Kv::CPlayerEvent& event : events) {
        const SPortraitVoiceRow* row =
            std::find_if(std::begin(kPortraitVoiceRows), std::end(kPortraitVoiceRows),
                         [&](const SPortraitVoiceRow& r) { return r.eventKind == event.id; });
        if (row == std::end(kPortraitVoiceRows))
            continue;
        const float length = binding.voices->PlayMercVoice(voice, row->voiceEvent);
        // The preview is optional: without it the voice still plays, and no portrait moves with
        // it.
        if (binding.preview != nullptr) {
            binding.preview->talkLength = length;
            binding.preview->requestedKind = row->animation;
        }
    }
}

void PlayPortraitVoice(const CWorldCharacter& character, const SVoiceBinding& binding, Game::Kv::CPlayer& player)
{
    // The queue is read and not emptied here, so calling this twice on the same queue plays its
    // voices twice.
    PlayPortraitVoice(character, binding, player.GetEventQueue());
}

}  // namespace Client::Interface
