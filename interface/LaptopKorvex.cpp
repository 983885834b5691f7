/*
 * Shows the mercenaries for hire as a page of tiles and, for a chosen one, a details page with
 * costs, abilities, equipment and traits. The roster is gathered from the character database and
 * sorted by cost, while hired and dead marks are read from the world on each opening. A click on a
 * portrait stores the name in argument and navigates to the details page, which looks the person
 * up by that name. From there the roster also supplies the previous and next name, and the contact
 * command prepares a hiring conversation and opens the dialog.
 */
#include "interface/LaptopKorvex.h"

#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/InventorySlots.h"
#include "logic/System.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldTroopManager.h"

#include <algorithm>
#include <iterator>

namespace Client::Interface {

namespace {

using Logic::Kv::CWorldCharacter;
using Logic::Kv::SCharacterTemplate;

// The position of a name is the slot number under which its element is bound, so the order has to
// match the tile's slot enum.
const char* const kItemNames[] = {"MITEM_Name", "MITEM_Status", "MITEM_Status_Background", "MITEM_Portrait"};
// Several runs here are addressed as a first slot plus an offset: the three traits, their three
// tooltips, the five attributes from CD_Agility and the five skills from CD_Medical. Names from
// CD_Level to the end are blanked together for a person without a world character. Inserting a
// name inside a run shifts the texts after it.
const char* const kDetailNames[] = {
    "MDET_Name",          "MDET_Status",          "MDET_Status_Background", "MDET_Portrait",
    "MDET_Desc",          "MDET_DescAdditional",  "MDET_TotalCosts",        "MDET_EquipmentCosts",
    "MDET_HiringCosts",   "MDET_ContactButton",   "MDET_Trait1",            "MDET_Trait2",
    "MDET_Trait3",        "MDET_Tooltip_Trait1",  "MDET_Tooltip_Trait2",    "MDET_Tooltip_Trait3",
    "CD_Level",           "CD_Experience",        "CD_Agility",             "CD_Dexterity",
    "CD_Strength",        "CD_Wisdom",            "CD_Perception",          "CD_Medical",
    "CD_Explosives",      "CD_Markmanship",       "CD_Stealth",             "CD_Mechanical"};
// Checks the number of names only; swapped names still compile.
static_assert(std::size(kDetailNames) == CLaptopBrowserKORVEXMercDetailsWindow::kSlotCount);

constexpr const char* kPortraitName = "MITEM_Portrait";
constexpr const char* kInventoryName = "MDET_Inventory";
constexpr uint32_t kDeadText = 1017, kHiredText = 1018;
constexpr uint32_t kDetailsURL = 24;

// Name texts in the main context, explanations in the help context; the
// last row (code -1) answers for a code the table lacks.
const CLaptopBrowserKORVEXMercDetailsWindow::STraitTexts kTraitTexts[] = {
    {0, 746, 644},   {1, 747, 645},   {2, 748, 646},   {3, 749, 647},   {4, 750, 648},   {5, 751, 649},
    {6, 752, 650},   {7, 753, 651},   {8, 754, 652},   {9, 755, 653},   {10, 756, 654},  {11, 757, 655},
    {12, 758, 656},  {13, 759, 657},  {14, 760, 658},  {15, 761, 659},  {16, 762, 660},  {17, 763, 661},
    {18, 764, 662},  {19, 765, 663},  {20, 766, 664},  {21, 767, 665},  {22, 772, 670},  {23, 780, 678},
    {24, 781, 679},  {25, 773, 671},  {26, 775, 673},  {27, 771, 669},  {28, 768, 666},  {29, 769, 667},
    {30, 777, 675},  {31, 770, 668},  {32, 774, 672},  {33, 776, 674},  {34, 778, 676},  {35, 779, 677},
    {-1, 1360, 1296}};

Logic::Kv::CSystem* RulesOf(Game::Kv::CSystem* game)
{
    return game != nullptr ? game->GetKvLogicSystem() : nullptr;
}

// Without a world nobody counts as hired.
bool IsHired(Logic::Kv::CWorld* world, const std::string& name)
{
    return world != nullptr && world->GetTroopManager().HasCharacterNamed(name);
}

// A missing character is not reported as dead. Callers have to test for null themselves, as both
// pages do.
bool IsDead(const CWorldCharacter* character)
{
    return character != nullptr && character->HasFlag(CWorldCharacter::FLAG_DEAD);
}

}  // namespace

// --- a tile ---------------------------------------------------------------------------

CLaptopKORVEXMercItemWindow::CLaptopKORVEXMercItemWindow(CDesktop& desktop, const SUIRect& rect, uint32_t index)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kItemNames, uint32_t(std::size(kItemNames))),
      index(index)
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

void CLaptopKORVEXMercItemWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopKORVEXMercItemWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
    // Only the portrait needs the extra settings below; other buttons are merely bound to their
    // slot.
    if (!UINameEquals(kPortraitName, name))
        return;
    portrait = button;
    // The roster page reads the parameter of the portrait command as the tile's index, and finds
    // the name through it.
    button->parameter = index;
    button->style |= CUIWindowElement::kStyleStretchImage;
}

// Shows a status only for someone who cannot be hired. Being unavailable wins over being hired, so
// a dead member of the troop is marked dead and not hired.
void CLaptopKORVEXMercItemWindow::SetMerc(const std::string& name, const std::string& shownName, bool available,
                                          bool hired)
{
    // A name that is not empty also marks the tile as filled; the roster page ignores clicks on
    // tiles without one.
    mercName = name;
    elements.SetNarrowText(kName, shownName.c_str());
    SInterfaceIcon face;
    if (GetCharacterMugshot(desktop, name, face))
        elements.SetImage(kPortrait, face.texture, face.rect);
    // The status is hidden first, because the same tile may have shown a hired or dead mark at the
    // last opening.
    elements.SetVisible(kStatus, false);
    elements.SetVisible(kStatusBackground, false);
    if (available && !hired)
        return;
    elements.SetText(kStatus, desktop.GetText(CDesktop::kMainText, available ? kHiredText : kDeadText));
    elements.SetVisible(kStatus, true);
    elements.SetVisible(kStatusBackground, true);
}

// --- the roster ---------------------------------------------------------------------

CLaptopBrowserKORVEXWindow::CLaptopBrowserKORVEXWindow(const SUIRect& rect, CDesktop& desktop,
                                                       Game::Kv::CSystem* game)
    : CLaptopBrowserURLWindow(desktop, rect, 0), game(game)
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    const int16_t cx = int16_t((rect.left + rect.right) / 2), cy = int16_t((rect.top + rect.bottom) / 2);
    for (uint32_t i = 0; i < kItemCount; ++i) {
        // Tiles fill a line from left to right before the next line begins: the remainder gives
        // the column and the quotient the line.
        const int16_t left = int16_t(cx + kTileLeft + kTileStepX * int16_t(i % kColumns));
        const int16_t top = int16_t(cy + kTileTop + kTileStepY * int16_t(i / kColumns));
        items[i] = new CLaptopKORVEXMercItemWindow(
            desktop, SUIRect{left, top, int16_t(left + kTileWidth), int16_t(top + kTileHeight)}, i);
        AddChild(items[i]);
    }
}

void CLaptopBrowserKORVEXWindow::BuildRoster()
{
    Logic::Kv::CSystem* rules = RulesOf(game);
    // The roster stays empty here, so the next opening tries again.
    if (rules == nullptr)
        return;
    for (const auto& [name, definition] : rules->GetCharacterDatabase().GetTemplates()) {
        // Keeps mercenaries with a positive hiring cost. A cost of zero or less keeps a character
        // off the page.
        if (definition->faction != Logic::Kv::FACTION_MERCENARIES ||
            definition->values[SCharacterTemplate::VALUE_HIRING_COST] <= 0)
            continue;
        // The entry holds a plain pointer to the definition, which the database continues to own.
        // The roster is therefore only valid as long as the database keeps its templates.
        roster.push_back({name, definition.get(), definition->values[SCharacterTemplate::VALUE_HIRING_COST]});
    }
    // Equal costs may come in any order; kept as the database lists them.
    std::stable_sort(roster.begin(), roster.end(), [](const SLaptopRosterEntry& a, const SLaptopRosterEntry& b) {
        return a.totalCost < b.totalCost;
    });
}

// Sets up the tiles anew on each opening, so that a hiring or a death since the last visit shows.
// The list of names itself is kept.
void CLaptopBrowserKORVEXWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    // Built once, at the first opening that finds any candidates.
    if (roster.empty())
        BuildRoster();
    for (CLaptopKORVEXMercItemWindow* item : items)
        SetVisible(item, false);
    Logic::Kv::CSystem* rules = RulesOf(game);
    Logic::Kv::CWorld* world = rules != nullptr ? rules->GetWorld() : nullptr;
    // Entries beyond the number of tiles are not shown here, but FindNeighbour can still reach
    // them from the details page.
    for (size_t i = 0; i < roster.size() && i < kItemCount; ++i) {
        const std::string& name = roster[i].name;
        const CWorldCharacter* character = world != nullptr ? world->FindCharacterByName(name) : nullptr;
        SetVisible(items[i], true);
        // Someone with no character in the world counts as unavailable, just like a dead one. The
        // status is then the text for the dead.
        items[i]->SetMerc(name, name, character != nullptr && !IsDead(character), IsHired(world, name));
    }
}

// Turns a click on a portrait into a navigation to the details page. Clicks on an unfilled tile or
// an index out of range are swallowed; other commands go to the base class.
bool CLaptopBrowserKORVEXWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command != kPortraitCommand)
        return CLaptopBrowserURLWindow::HandleCommand(secondary, command, parameter);
    if (parameter < kItemCount && !items[parameter]->mercName.empty()) {
        // The name has to be in place before the command goes out, since the details page looks up
        // its person by argument as soon as it is shown.
        argument = items[parameter]->mercName;
        return CLaptopBrowserURLWindow::HandleCommand(secondary, CLaptopBrowserWindow::kNavigateCommand, kDetailsURL);
    }
    return true;
}

// Steps through the roster in order of cost and wraps at both ends, without skipping the hired or
// the dead. A name that is not listed gives an empty string.
std::string CLaptopBrowserKORVEXWindow::FindNeighbour(const std::string& name, bool forward) const
{
    const auto found = std::find_if(roster.begin(), roster.end(),
                                    [&](const SLaptopRosterEntry& entry) { return entry.name == name; });
    if (found == roster.end())
        return {};
    const size_t at = size_t(found - roster.begin());
    // With five entries, forward from index 4 gives 5 % 5 = 0 and back from index 0 gives 4 % 5 =
    // 4. The size is added before the subtraction because the index is unsigned. The size cannot
    // be zero here, as an entry was found.
    const size_t next = forward ? (at + 1) % roster.size() : (at + roster.size() - 1) % roster.size();
    return roster[next].name;
}

// --- the details page ---------------------------------------------------------------

CLaptopBrowserKORVEXMercDetailsWindow::CLaptopBrowserKORVEXMercDetailsWindow(CDesktop& desktop, const SUIRect& rect,
                                                                             Game::Kv::CSystem* game,
                                                                             CLaptopBrowserKORVEXWindow* roster)
    : CLaptopBrowserURLWindow(desktop, rect, 0),
      game(game),
      roster(roster),
      elements(kDetailNames, uint32_t(std::size(kDetailNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    // The portrait exists only after the template has been built, so its style cannot be set
    // earlier. Without templates the slot is empty and the step is skipped.
    if (CUIWindowElement* portrait = elements.Element(kPortrait))
        portrait->style |= CUIWindowElement::kStyleStretchImage;
}

void CLaptopBrowserKORVEXMercDetailsWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopBrowserKORVEXMercDetailsWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

// Called while the template is built. Buttons named MDET_Inventory become inventory slots and are
// collected for ShowEquipment; the rest are created by the base class.
CUIWindowButtonElement* CLaptopBrowserKORVEXMercDetailsWindow::CreateImageButton(const std::string& name,
                                                                                 const SUIRect& rect,
                                                                                 CUIFontOutput* fontOutput,
                                                                                 uint32_t command)
{
    if (!UINameEquals(kInventoryName, name))
        return CUITemplatesVisitor::CreateImageButton(name, rect, fontOutput, command);
    auto* slot = new CPlayerInventorySlot(fontOutput, &desktop, kSlotKindBackpack, rect, command, nullptr);
    slot->hiddenOverlay = true;
    slots.push_back(slot);
    return slot;
}

Logic::Kv::CWorld* CLaptopBrowserKORVEXMercDetailsWindow::World() const
{
    Logic::Kv::CSystem* rules = RulesOf(game);
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

// The codes do not map to texts by a fixed offset: code 21 gives name text 767, but code 22 gives
// 772. Hence the search. An unknown code such as 99 stops at the last row and gets 1360 and 1296.
CLaptopBrowserKORVEXMercDetailsWindow::STraitTexts CLaptopBrowserKORVEXMercDetailsWindow::FindTraitTexts(int32_t code)
{
    const STraitTexts* row = kTraitTexts;
    while (row->code != -1 && row->code != code)
        ++row;
    return *row;
}

// Places each item of the definition in the first free slot of its kind. It expects cleared slots
// and does not empty any itself, so ShowMerc has to clear them first.
void CLaptopBrowserKORVEXMercDetailsWindow::ShowEquipment(const SCharacterTemplate& definition)
{
    Logic::Kv::CSystem* rules = RulesOf(game);
    if (slots.empty() || rules == nullptr)
        return;
    const Logic::Kv::CItemDefinitionTable& table = rules->GetCharacterDatabase().GetItemTable();
    // Follows the order in which the slots were created, which need not be the order of their
    // positions.
    std::vector<bool> taken(slots.size(), false);
    for (int16_t id : definition.items) {
        const Logic::Kv::SItemDefinition* item = Logic::Kv::FindItemDefinition(table, id);
        // An id that the item table does not know is left out, without leaving a gap in the slots.
        if (item == nullptr)
            continue;
        const bool weapon = item->kind == Logic::Kv::ITEM_KIND_WEAPON;
        for (size_t i = 0; i < slots.size(); ++i) {
            const uint32_t position = slots[i]->parameter;
            // Weapons go to the positions below kWeaponSlots, everything else to those from there
            // on. A slot whose position is not below the number of slots takes no other item.
            const bool fits = weapon ? position < kWeaponSlots : position >= kWeaponSlots && position < slots.size();
            if (!fits || taken[i])
                continue;
            Logic::Kv::CItemStack stack;
            // Each entry becomes a stack of one, so an item listed twice takes two slots. An item
            // that finds no free slot is not shown.
            stack.InitFromDescription(*item, 1);
            slots[i]->SetItemStack(stack, *item);
            taken[i] = true;
            break;
        }
    }
}

void CLaptopBrowserKORVEXMercDetailsWindow::ShowTraits(const SCharacterTemplate& definition)
{
    // Hides all trait slots first, since the person shown before may have had more traits than
    // this one.
    for (uint32_t n = 0; n < SCharacterTemplate::MAX_TRAITS; ++n) {
        elements.SetVisible(kTrait1 + n, false);
        elements.SetVisible(kTooltipTrait1 + n, false);
    }
    // Stops at the shorter of the two limits, so surplus traits are not shown and missing ones
    // stay hidden.
    for (uint32_t n = 0; n < SCharacterTemplate::MAX_TRAITS && n < definition.traits.size(); ++n) {
        const STraitTexts texts = FindTraitTexts(definition.traits[n]);
        elements.SetText(kTrait1 + n, desktop.GetText(CDesktop::kMainText, texts.name));
        if (CUIWindowButtonElement* tip = elements.Button(kTooltipTrait1 + n))
            tip->toolTip = desktop.GetText(CDesktop::kHelpText, texts.explanation);
        elements.SetVisible(kTrait1 + n, true);
        elements.SetVisible(kTooltipTrait1 + n, true);
    }
}

// Fills the page for one name, both on opening and when stepping to a neighbour. What the
// definition knows is shown even without a world character; level, attributes, skills and
// equipment need the character itself.
void CLaptopBrowserKORVEXMercDetailsWindow::ShowMerc(const std::string& name)
{
    // The neighbour and contact commands work from this name and not from argument, which still
    // holds the one the page was opened with.
    shownName = name;
    // Without a character no equipment is placed below, so items of the previous person would
    // remain if the slots were not cleared here.
    for (CPlayerInventorySlot* slot : slots)
        slot->Clear();
    Logic::Kv::CWorld* world = World();
    CWorldCharacter* character = world != nullptr ? world->FindCharacterByName(name) : nullptr;
    // A listed name without a world character still shows what its
    // definition knows; the character's own values stay empty.
    const SCharacterTemplate* definition = nullptr;
    // The character's own template takes precedence; the database is asked only when there is no
    // character. If neither knows the name, definition stays null and the parts that need it are
    // skipped.
    if (character != nullptr)
        definition = &character->GetTemplate();
    else if (Logic::Kv::CSystem* rules = RulesOf(game))
        definition = rules->GetCharacterDatabase().FindTemplate(name);

    if (definition != nullptr) {
        const int32_t textIndex = definition->values[SCharacterTemplate::VALUE_TEXT_INDEX];
        if (textIndex != -1) {
            elements.SetText(kName, desktop.GetText(CDesktop::kCharText, uint32_t(textIndex)));
            // The three texts lie 201 apart. For index 10 the name is text 10, the description 211
            // and the addition 412.
            elements.SetText(kDesc, desktop.GetText(CDesktop::kCharText, uint32_t(textIndex + 201)));
            elements.SetText(kDescAdditional, desktop.GetText(CDesktop::kCharText, uint32_t(textIndex + 402)));
        }
        elements.SetGroupedNumberText(kHiringCosts, definition->values[SCharacterTemplate::VALUE_HIRING_FEE]);
        elements.SetGroupedNumberText(kEquipmentCosts,
                                      definition->values[SCharacterTemplate::VALUE_EQUIPMENT_VALUE]);
        // The total is the same value by which the roster is sorted. The hiring line above shows
        // VALUE_HIRING_FEE instead, a separate entry of the template.
        elements.SetGroupedNumberText(kTotalCosts, definition->values[SCharacterTemplate::VALUE_HIRING_COST]);
    }
    if (character != nullptr) {
        elements.SetNumberText(kLevel, character->GetExperience().GetLevel(), "");
        elements.SetNumberText(kExperience, character->GetExperience().GetPoints(), "");
        // One loop fills two runs of five slots. It works only while the attribute and skill
        // numbers follow the order of the names in kDetailNames.
        for (uint32_t i = 0; i < 5; ++i) {
            elements.SetNumberText(kAgility + i, character->GetEffectiveAttribute(int32_t(i)), "");
            elements.SetNumberText(kMedical + i, character->GetSkill(int32_t(i)), "");
        }
        // definition cannot be null here, as it was taken from the character above.
        ShowEquipment(*definition);
    } else {
        // Blanks the run from the level to the last skill, so that no figures of the person shown
        // before remain.
        for (uint32_t slot = kLevel; slot < kSlotCount; ++slot)
            elements.SetText(slot, std::u16string());
    }

    SInterfaceIcon face;
    if (GetCharacterMugshot(desktop, name, face))
        elements.SetImage(kPortrait, face.texture, face.rect);

    // Also true for a name without a world character, since there is nobody to call.
    const bool unavailable = character == nullptr || IsDead(character);
    const bool hired = IsHired(world, name);
    elements.SetVisible(kStatus, false);
    elements.SetVisible(kStatusBackground, false);
    if (unavailable || hired) {
        elements.SetText(kStatus, desktop.GetText(CDesktop::kMainText, unavailable ? kDeadText : kHiredText));
        elements.SetVisible(kStatus, true);
        elements.SetVisible(kStatusBackground, true);
    }
    // Uses the same conditions as the status above: whoever carries a mark cannot be contacted.
    elements.SetEnabled(kContactButton, !unavailable && !hired);

    if (definition != nullptr) {
        ShowTraits(*definition);
    } else {
        for (uint32_t n = 0; n < SCharacterTemplate::MAX_TRAITS; ++n) {
            elements.SetVisible(kTrait1 + n, false);
            elements.SetVisible(kTooltipTrait1 + n, false);
        }
    }
}

void CLaptopBrowserKORVEXMercDetailsWindow::OnVisibilityChanged(bool shown)
{
    if (shown)
        ShowMerc(argument);
}

bool CLaptopBrowserKORVEXMercDetailsWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    switch (command) {
    case kNextCommand:
    case kPreviousCommand:
        // Without a roster page the step is ignored, but the command still counts as handled.
        if (roster != nullptr)
            ShowMerc(roster->FindNeighbour(shownName, command == kNextCommand));
        return true;
    case kContactCommand: {
        Logic::Kv::CWorld* world = World();
        CWorldCharacter* character = world != nullptr ? world->FindCharacterByName(shownName) : nullptr;
        // The button's state dates from the last ShowMerc, so the conditions are tested again with
        // the present state of the world.
        if (character == nullptr || IsDead(character) || IsHired(world, shownName))
            return true;
        // Without the conversation window there is no call to open, and
        // the laptop stays where it is.
        COverlayWindow* dialog = desktop.GetOverlay(CDesktop::kDialog);
        if (dialog == nullptr)
            return true;
        // The conversation learns whom it is about before the dialog opens below.
        if (auto* conversation = dynamic_cast<CDialogRole*>(dialog))
            conversation->OpenHiring(*character);
        // The end of the call reopens the laptop's KORVEX tab: on the
        // roster, where the outcome shows among the others.
        if (auto* browser = dynamic_cast<CLaptopBrowserWindow*>(GetParent()))
            browser->currentURL = CLaptopBrowserWindow::kRosterURL;
        // Comes last, when both the conversation and the address for the return are set.
        desktop.OpenOverlay(CDesktop::kDialog);
        return true;
    }
    default:
        return CLaptopBrowserURLWindow::HandleCommand(secondary, command, parameter);
    }
}

}  // namespace Client::Interface
