/*
 * Shows a page of six rows from a sequence that is built anew from the savegame register whenever
 * it is needed. Sequence filters the entries, Refill maps the scroll position to rows, and the
 * item windows write the texts. A row's button carries the slot as its parameter; HandleCommand
 * receives it with kSelect and passes it to Select, which keeps it for the load, delete and save
 * requests. Those requests go on to the base class with the kept slot.
 */
#include "interface/SavegameList.h"

#include "base/BaseFormat.h"
#include "base/BaseSystemInfo.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "interface/SharedButtons.h"
#include "logic/System.h"
#include "logic/world/Savegames.h"

namespace Client::Interface {

namespace {

const char* const kListNames[] = {"LOAD_ListFrame", "LOAD_ButtonDelete", "LOAD_ButtonLoad", "LOAD_Title"};
// The order must follow ESlot: the slots pick elements from this table, and CreateImageButton
// looks up the name at kMouseOver.
const char* const kItemNames[] = {"LOADITEM_MouseOver", "LOADITEM_Frame",      "LOADITEM_Selection",
                                  "LOADITEM_Date",      "LOADITEM_Day",        "LOADITEM_Balance",
                                  "LOADITEM_Income",    "LOADITEM_MercsHired", "LOADITEM_MercsDead",
                                  "LOADITEM_Progress",  "LOADITEM_Type"};
constexpr const char* kSliderName = "SCROLL_Select";
constexpr size_t kDateUnits = 1023;

}  // namespace

// --- an item ------------------------------------------------------------------------

COptionsLoadingItemWindow::COptionsLoadingItemWindow(CDesktop& desktop, const SUIRect& rect)
    : COptionsSubWindow(desktop, rect, false), elements(kItemNames, uint32_t(std::size(kItemNames)))
{
    // Called from this constructor's body, where elements already exists and virtual calls reach
    // this class's overrides; from a base constructor they would not.
    Build(kGroup, kLayer);
}

void COptionsLoadingItemWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Keeps the row's kMouseOver button so that Fill and MakeNewSavegameItem can change its parameter
// later. The pointer stays null if no button of that name is created, which is why both test it.
CUIWindowButtonElement* COptionsLoadingItemWindow::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                                     CUIFontOutput* fontOutput, uint32_t command)
{
    CUIWindowButtonElement* button = COptionsSubWindow::CreateImageButton(name, rect, fontOutput, command);
    if (name == kItemNames[kMouseOver])
        mouseOver = button;
    return button;
}

void COptionsLoadingItemWindow::Fill(const Logic::Kv::SSavegameEntry& entry)
{
    // Only the order of the arguments changes, not the format text: 5 March is passed as 3, 5 for
    // language index 0 and as 5, 3 for the others.
    const bool monthFirst = CBaseSystemInfo::GetInstance().GetLanguageIndex() == 0;
    const int32_t month = entry.time.month, day = entry.time.day;
    // The format comes from the text tables: only the bounded formatter sees it.
    std::u16string date = BaseFormat(std::u16string_view(desktop.GetText(CDesktop::kMainText, kDateText)),
                                     monthFirst ? month : day, monthFirst ? day : month, int32_t(entry.time.year),
                                     int32_t(entry.time.hour), int32_t(entry.time.minute));
    if (date.size() > kDateUnits)
        date.resize(kDateUnits);
    elements.SetText(kDate, date);
    elements.SetNumberText(kDay, entry.summary.gameDay, nullptr);
    elements.SetNumberText(kProgress, entry.summary.ownedLocationPercent, "%");
    elements.SetNumberText(kMercsHired, entry.summary.troopCount, nullptr);
    elements.SetNumberText(kMercsDead, entry.summary.deadMercenaries, nullptr);
    elements.SetGroupedNumberText(kBalance, entry.summary.money);
    elements.SetGroupedNumberText(kIncome, entry.summary.dailyIncome);
    const uint32_t type = entry.key == 0 ? kOrdinaryText : entry.key == 1 ? kKeyOneText : kOtherKeyText;
    elements.SetText(kType, desktop.GetText(CDesktop::kMainText, type));
    // The item stores neither the entry nor its slot, so this parameter is the row's only link
    // back to the savegame.
    if (mouseOver != nullptr)
        mouseOver->parameter = uint32_t(entry.slot);
    // Undoes the hiding done by MakeNewSavegameItem, since the same window may show either kind of
    // row. It can bring the selection mark back too, so SetSelected has to come after Fill.
    SetChildrenVisible(true);
}

// Reduces the row to its frame, its button and the type text, which serves as the label. The
// special slot value lets the row be selected in the same way as a savegame.
void COptionsLoadingItemWindow::MakeNewSavegameItem()
{
    SetChildrenVisible(false);
    elements.SetVisible(kType, true);
    elements.SetVisible(kFrame, true);
    elements.SetVisible(kMouseOver, true);
    elements.SetText(kType, desktop.GetText(CDesktop::kMainText, kNewSavegameText));
    if (mouseOver != nullptr)
        mouseOver->parameter = uint32_t(COptionsLoadingWindow::kNewSavegameSlot);
}

void COptionsLoadingItemWindow::SetSelected(bool selected)
{
    elements.SetVisible(kSelection, selected);
}

// --- the list -----------------------------------------------------------------------

COptionsLoadingWindow::COptionsLoadingWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game,
                                             EMode mode)
    : COptionsSubWindow(desktop, rect, true),
      elements(kListNames, uint32_t(std::size(kListNames))),
      game(game),
      mode(mode),
      scroll(&desktop)
{
    // Has to come first: the list frame's rectangle, read next, is known only once the element is
    // bound.
    Build(kGroup, kLayer);
    const SUIRect frame = elements.GetRect(kListFrame);
    for (int32_t i = 0; i < kItems; ++i) {
        // Rows are 80 high at a pitch of 84, which leaves a gap of 4. With the frame's top at 100
        // they start at 100, 184 and so on, and the sixth covers 520 to 600.
        const int16_t top = int16_t(frame.top + kItemPitch * i);
        const SUIRect itemRect{frame.left, top, int16_t(frame.left + kItemWidth), int16_t(top + kItemHeight)};
        items[size_t(i)] = new COptionsLoadingItemWindow(desktop, itemRect);
        AddChild(items[size_t(i)]);
    }
    // Both modes use the same element group, so save mode only replaces the button and title
    // texts.
    if (mode == kSaveMode) {
        elements.SetText(kButtonLoad, desktop.GetText(CDesktop::kMainText, kLoadButtonText));
        elements.SetText(kTitle, desktop.GetText(CDesktop::kMainText, kTitleText));
    }
}

void COptionsLoadingWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    // The page and its scroll buttons have separate element tables, so each name is offered to
    // both.
    elements.Bind(name, element);
    scroll.elements.Bind(name, element);
}

CUIWindowButtonElement* COptionsLoadingWindow::CreateImageButton(const std::string& name, const SUIRect& rect,
                                                                 CUIFontOutput* fontOutput, uint32_t command)
{
    if (!UINameEquals(kSliderName, name))
        return COptionsSubWindow::CreateImageButton(name, rect, fontOutput, command);
    // The slider needs its own button type, whose divisions stand for the scroll positions. The
    // pointer is kept to set their count and the selected one.
    slider = new CDynamicDivisionButton(fontOutput, rect, command, true);
    return slider;
}

// Null without a game or its rules; Sequence then adds no savegames.
Logic::Kv::CSavegames* COptionsLoadingWindow::Register() const
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? &rules->GetSavegames() : nullptr;
}

// The rows point into the register's entries, so a sequence is used at once and not kept. In save
// mode the new-savegame row comes first and is there even without a register.
std::vector<COptionsLoadingWindow::SRow> COptionsLoadingWindow::Sequence() const
{
    std::vector<SRow> rows;
    if (mode == kSaveMode)
        rows.push_back(SRow{nullptr});
    const Logic::Kv::CSavegames* savegames = Register();
    if (savegames == nullptr)
        return rows;
    for (const Logic::Kv::SSavegameEntry& entry : savegames->GetEntries()) {
        // Saves of another key are the game's own and are never overwritten from here.
        if (mode == kLoadMode || entry.key == 0)
            rows.push_back(SRow{&entry});
    }
    return rows;
}

int32_t COptionsLoadingWindow::GetPositionCount() const
{
    const int32_t rows = int32_t(Sequence().size());
    // Rounds up, as a position is a page of six and not a row: 0 rows give 0 positions, 6 give 1
    // and 7 give 2.
    return (rows + kItems - 1) / kItems;
}

void COptionsLoadingWindow::Refill()
{
    const std::vector<SRow> rows = Sequence();
    for (int32_t i = 0; i < kItems; ++i) {
        COptionsLoadingItemWindow* item = items[size_t(i)];
        // At position 1 the third item shows row 1 * 6 + 2 = 8. The product is taken in 64 bits,
        // and an index outside the sequence just hides the item.
        const int64_t index = int64_t(scroll.position) * kItems + i;
        if (index < 0 || index >= int64_t(rows.size())) {
            item->SetSelected(false);
            SetVisible(item, false);
            continue;
        }
        const SRow& row = rows[size_t(index)];
        if (row.entry == nullptr) {
            item->MakeNewSavegameItem();
            SetVisible(item, true);
            item->SetSelected(selectedSlot == kNewSavegameSlot);
        } else {
            item->Fill(*row.entry);
            SetVisible(item, true);
            item->SetSelected(selectedSlot == row.entry->slot);
        }
    }
}

// The selection is kept as a slot and not as a row, so it survives scrolling and is marked again
// when its page comes back. The marks are set in Refill, hence the call at the end.
void COptionsLoadingWindow::Select(int32_t slot)
{
    selectedSlot = slot;
    elements.SetEnabled(kButtonDelete, slot != kNoSlot);
    elements.SetEnabled(kButtonLoad, slot != kNoSlot);
    Refill();
}

void COptionsLoadingWindow::FollowSlider()
{
    // -1 selects no division, for a position the slider has no division for.
    if (slider != nullptr)
        slider->selected = scroll.position < slider->divisions ? scroll.position : -1;
}

// Each showing counts the register's savegames again and drops the old scroll position and
// selection. The scroll is reset before Select, because Select fills the rows from that position.
void COptionsLoadingWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    elements.SetVisible(kButtonDelete, mode == kLoadMode);
    const int32_t positions = GetPositionCount();
    scroll.Reset(positions);
    if (slider != nullptr) {
        slider->SetDivisionCount(positions);
        slider->selected = positions > 0 ? 0 : -1;
    }
    // Fills the rows once, from the first position.
    Select(kNoSlot);
}

bool COptionsLoadingWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    switch (command) {
    case CScrollButtons::kCommandNext:
    case CScrollButtons::kCommandPrevious:
    case CScrollButtons::kCommandJump:
        // The slider's selected division is passed along as the target for a jump. The rows are
        // then refilled and the slider is set to the position that results.
        scroll.HandleCommand(command, slider != nullptr ? slider->selected : 0);
        Refill();
        FollowSlider();
        return true;
    case OptionsCommand::kSelect:
        Select(int32_t(parameter));
        return true;
    case OptionsCommand::kDelete:
        // Nothing is asked about no savegame; the save list deletes nothing.
        if (mode == kLoadMode && selectedSlot != kNoSlot)
            return COptionsSubWindow::HandleCommand(secondary, OptionsCommand::kDelete, uint32_t(selectedSlot));
        return true;
    // The confirm button's meaning depends on the mode: it loads the selected savegame, or it
    // becomes kSave for the new-savegame row and kOverwrite for an existing one.
    case OptionsCommand::kConfirm:
        if (selectedSlot == kNoSlot)
            return true;
        if (mode == kLoadMode)
            return COptionsSubWindow::HandleCommand(secondary, OptionsCommand::kConfirm, uint32_t(selectedSlot));
        // Has to be tested before the overwrite below, because kNewSavegameSlot is a marker and
        // not the slot of a savegame.
        if (selectedSlot == kNewSavegameSlot) {
            // The register enters the save once its file is whole and
            // chooses its slot then.
            return COptionsSubWindow::HandleCommand(secondary, OptionsCommand::kSave, uint32_t(kNoSlot));
        }
        return COptionsSubWindow::HandleCommand(secondary, OptionsCommand::kOverwrite, uint32_t(selectedSlot));
    default:
        return COptionsSubWindow::HandleCommand(secondary, command, parameter);
    }
}

}  // namespace Client::Interface
