/*
 * Fills the laptop's financial page, its quest log with the report pop-up, and the personnel page.
 * Each window instantiates its template in the constructor and collects the created elements in a
 * name table, whose positions serve as slot numbers for later text, colour and visibility changes.
 * The two lists work alike: a fixed set of row windows is built once, and ShowPage refills the
 * rows from the world and hides the rest. Paging and selection arrive through HandleCommand. The
 * quest log owns the selection and disables itself while its report pop-up is open, until the
 * close command enables it again.
 */
#include "interface/LaptopFiles.h"

#include "base/BaseFormat.h"
#include "base/BaseString.h"
#include "game/KvSystem.h"
#include "interface/Desktop.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldQuestManager.h"
#include "ui/UIWindowElements.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace Client::Interface {

namespace {

using Logic::Kv::CQuestState;

// A name's position here is its slot number, so the order must follow ESlot of the row window:
// TRITEM_Debit stands at position 4, which is kDebit. Moving a name without the enum would send
// texts to the wrong element.
const char* const kItemNames[] = {"TRITEM_Date",  "TRITEM_Item",        "TRITEM_Credit", "TRITEM_Credit_Title",
                                  "TRITEM_Debit", "TRITEM_Debit_Title", "TRITEM_Balance"};
const char* const kFinancialNames[] = {"FINANCIAL_PreviousPage", "FINANCIAL_NextPage", "FINANCIAL_PageView"};
const char* const kQuestRowNames[] = {"QUEST_Name", "QUEST_Status", "QUEST_DaysLeft"};
// The first six names belong to the selected quest. SelectQuest shows and hides them as one run
// from kSelName to kSelReportButton, so a new name for the selection has to go inside that run,
// and one for paging after it.
const char* const kQuestLogNames[] = {"QUEST_SelName",       "QUEST_SelDesc",         "QUEST_SelReportTitle",
                                      "QUEST_SelReportView", "QUEST_SelReportText",   "QUEST_SelReportButton",
                                      "QUEST_PrevPage",      "QUEST_NextPage",        "QUEST_PageView"};
const char* const kReportNames[] = {"REPORT_Popup_Title"};

// A row's formatted texts hold at most this many characters.
constexpr size_t kRowTextChars = 499;
constexpr uint32_t kColourRecordText = 1;

// The layouts from the centre of the laptop's rectangle, inside its page
// area of 960 x 560.
constexpr int16_t kTransactionLeft = -280, kTransactionRight = 480, kTransactionTop = -225,
                  kTransactionBottom = -199, kTransactionStep = 26;
// A row is 24 high and the step is 25, which leaves a gap of one between rows. The last of the 17
// rows starts at -248 + 16 * 25 = 152 and ends at 176, inside the half height of 280.
constexpr int16_t kQuestLeft = -280, kQuestRight = 480, kQuestTop = -248, kQuestBottom = -224, kQuestStep = 25;
constexpr int16_t kReportTopShift = 35, kReportRightInset = 120;

// Quest texts by offset from the quest's id; status texts in the main context.
constexpr uint32_t kDescriptionText = 101, kSecondStageText = 202, kFailedText = 303, kCompletedText = 404;
// Unlike the description texts these are absolute ids. An active quest shows 499 and switches to
// 502 once it is fulfilled.
constexpr uint32_t kActiveStatus = 499, kCompletedStatus = 500, kFailedStatus = 501, kSecondStageStatus = 502;

// Takes its argument by value so that it can cut in place: a text of 600 characters comes back
// with 499, a shorter one unchanged.
std::u16string Bounded(std::u16string text)
{
    if (text.size() > kRowTextChars)
        text.resize(kRowTextChars);
    return text;
}

// Null when the game, its rules or the world is missing. The pages treat that as an empty list, so
// they can be opened without a running world.
Logic::Kv::CWorld* WorldOf(Game::Kv::CSystem* game)
{
    Logic::Kv::CSystem* rules = game != nullptr ? game->GetKvLogicSystem() : nullptr;
    return rules != nullptr ? rules->GetWorld() : nullptr;
}

// A quest that is fulfilled but has not yet changed to the completed state counts as being in its
// second stage. The status text and the description both ask here, which keeps them in agreement.
bool SecondStage(const CQuestState& quest)
{
    return quest.IsFulfilled();
}

// The result is added to the quest's id to get the text id. For quest 12 the first description is
// 12 + 101 = 113, and after a failure it is 12 + 303 = 315.
uint32_t DescriptionOffset(const CQuestState& quest)
{
    switch (quest.GetState()) {
    case CQuestState::STATE_COMPLETED:
        return kCompletedText;
    case CQuestState::STATE_FAILED:
        return kFailedText;
    case CQuestState::STATE_ACTIVE:
    case CQuestState::STATE_LOCKED:
        // The state alone does not tell the two stages apart, so the fulfilled mark decides
        // between offsets 101 and 202.
        return SecondStage(quest) ? kSecondStageText : kDescriptionText;
    default:
        return kDescriptionText;
    }
}

}  // namespace

// --- a booking's row ----------------------------------------------------------------

CLaptopTransactionsItemWindow::CLaptopTransactionsItemWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kItemNames, uint32_t(std::size(kItemNames)))
{
    CUITemplates* templates = desktop.GetTemplates();
    if (templates == nullptr)
        return;
    // The template hands its elements to OnElementBound, which fills the slots. The colours below
    // are set by slot and therefore have to follow this call.
    templates->Instantiate(kGroup, *this, this, kLayer);
    const SUIColorRecord debit = templates->GetColor(kDebitColour), credit = templates->GetColor(kCreditColour);
    elements.SetColor(kDebit, kColourRecordText, debit);
    elements.SetColor(kDebitTitle, kColourRecordText, debit);
    elements.SetColor(kCredit, kColourRecordText, credit);
    elements.SetColor(kCreditTitle, kColourRecordText, credit);
}

void CLaptopTransactionsItemWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Rows are reused from page to page, so each call has to set everything that may differ between
// two bookings, including which of the debit and credit columns is visible.
void CLaptopTransactionsItemWindow::SetTransaction(int32_t kind, uint32_t time, int32_t amount, int32_t balance,
                                                   const std::u16string& text)
{
    const std::u16string day = desktop.GetText(CDesktop::kMainText, kDateText);
    // The time counts seconds, and the day number starts at 0. For 93784 the day is 93784 / 86400
    // = 1, the hour 26 % 24 = 2 and the minute 1563 % 60 = 3, shown as day 1 and 02:03. Leftover
    // seconds are dropped.
    elements.SetText(kDate, Bounded(BaseFormat(u"%ls %d %2.2d:%2.2d", day, int32_t(time / 86400),
                                               int32_t(time / 3600 % 24), int32_t(time / 60 % 60))));
    // The kind's description is a format from data with the booking's text
    // as its one argument.
    const std::u16string format = desktop.GetText(CDesktop::kMainText, kKindTextBase + uint32_t(kind));
    // The length limit applies to the finished text, after the booking's own text has been put in.
    elements.SetText(kItem, Bounded(BaseFormat(std::u16string_view(format), text)));
    // An amount of zero counts as a debit; credits start at 1.
    const bool debit = amount < 1;
    elements.SetGroupedNumberText(debit ? kDebit : kCredit, amount);
    // Only the column in use gets a new number. The other may still hold the figure of an earlier
    // booking and must be hidden together with its title.
    elements.SetVisible(kDebit, debit);
    elements.SetVisible(kDebitTitle, debit);
    elements.SetVisible(kCredit, !debit);
    elements.SetVisible(kCreditTitle, !debit);
    elements.SetGroupedNumberText(kBalance, balance);
}

// --- the financial page -------------------------------------------------------------

CLaptopTransactionsWindow::CLaptopTransactionsWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kFinancialNames, uint32_t(std::size(kFinancialNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    // The sum is formed as int before the division, so two large int16_t coordinates do not
    // overflow. For a rectangle from 0 to 960 the centre is 480.
    const int16_t cx = int16_t((rect.left + rect.right) / 2), cy = int16_t((rect.top + rect.bottom) / 2);
    for (uint32_t i = 0; i < kRowCount; ++i) {
        const int16_t step = int16_t(kTransactionStep * int16_t(i));
        // The row becomes a child of this window, while the array keeps a plain pointer to it for
        // refilling. The rows are created even without templates, so the entries can be used
        // without a null check.
        rows[i] = new CLaptopTransactionsItemWindow(
            desktop, SUIRect{int16_t(cx + kTransactionLeft), int16_t(cy + kTransactionTop + step),
                             int16_t(cx + kTransactionRight), int16_t(cy + kTransactionBottom + step)});
        AddChild(rows[i]);
    }
}

void CLaptopTransactionsWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopTransactionsWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

// Each opening counts the bookings anew and starts at the end of the list. With 40 bookings there
// are 40 / 19 + 1 = 3 pages, and page index 2 shows the bookings at 38 and 39.
void CLaptopTransactionsWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    for (CLaptopTransactionsItemWindow* row : rows)
        SetVisible(row, false);
    Logic::Kv::CWorld* world = WorldOf(game);
    const size_t count = world != nullptr ? world->GetFinancesConst().GetTransactions().GetRecords().size() : 0;
    // A list of a multiple of 19 opens on an empty last page.
    pageCount = uint32_t(count / kRowCount) + 1;
    page = pageCount - 1;
    ShowPage();
}

// Shows the page set in the member page, which the caller has to keep below pageCount. The
// bookings are read from the world each time, but pageCount is the figure from the last opening.
void CLaptopTransactionsWindow::ShowPage()
{
    uint32_t filled = 0;
    if (Logic::Kv::CWorld* world = WorldOf(game)) {
        const auto& records = world->GetFinancesConst().GetTransactions().GetRecords();
        // The loop ends at the end of the list or when the rows are full, whichever comes first.
        // Page index 1 starts at record 19.
        for (size_t i = size_t(page) * kRowCount; i < records.size() && filled < kRowCount; ++i, ++filled) {
            const auto& record = records[i];
            rows[filled]->SetTransaction(record.kind, record.time, record.amount, record.balance, record.text);
            SetVisible(rows[filled], true);
        }
    }
    // Rows beyond the last booking still hold texts of the page before, so they are hidden.
    for (uint32_t i = filled; i < kRowCount; ++i)
        SetVisible(rows[i], false);
    char buffer[kUISprintfBytes];
    // The page index starts at 0 but is shown from 1: index 2 of 3 pages reads "3 (3)".
    UISprintf(buffer, "%d (%d)", int32_t(page + 1), int32_t(pageCount));
    elements.SetNarrowText(kPageView, buffer);
    elements.SetEnabled(kPreviousPage, page > 0);
    elements.SetEnabled(kNextPage, page + 1 < pageCount);
}

// The two paging commands count as handled even at the first or last page, where nothing changes.
// Other commands go on to the base class.
bool CLaptopTransactionsWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    if (command == kPreviousCommand) {
        // page is unsigned, so stepping back from 0 would wrap to a huge index.
        if (page >= 1) {
            --page;
            ShowPage();
        }
        return true;
    }
    if (command == kNextCommand) {
        if (page + 1 < pageCount) {
            ++page;
            ShowPage();
        }
        return true;
    }
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

// --- the personnel page -------------------------------------------------------------

CLaptopPersonnelManagerWindow::CLaptopPersonnelManagerWindow(CDesktop& desktop, const SUIRect& rect,
                                                             Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE), CUITemplatesVisitor(&desktop), desktop(desktop), game(game)
{
    // The elements are not kept: this page has no slots and changes nothing after the template is
    // built.
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

// --- a quest's row ------------------------------------------------------------------

CLaptopQuestHeaderWindow::CLaptopQuestHeaderWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kQuestRowNames, uint32_t(std::size(kQuestRowNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
}

void CLaptopQuestHeaderWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopQuestHeaderWindow::OnButtonBound(const std::string& /*name*/, CUIWindowButtonElement* created)
{
    button = created;
}

// A row serves a different quest after paging or sorting. Each state therefore writes both the
// status and the days left, so that nothing of the former quest remains.
void CLaptopQuestHeaderWindow::SetQuest(const CQuestState& quest)
{
    const Logic::Kv::SQuestDefinition& definition = quest.GetDefinition();
    questId = definition.id;
    elements.SetText(kName, desktop.GetText(CDesktop::kQuestText, uint32_t(definition.id)));
    const auto status = [&](uint32_t text) { elements.SetText(kStatus, desktop.GetText(CDesktop::kMainText, text)); };
    switch (quest.GetState()) {
    case CQuestState::STATE_ACTIVE:
        status(SecondStage(quest) ? kSecondStageStatus : kActiveStatus);
        // Only a quest with a positive time limit has days to count down; the others get a dash.
        if (definition.timeLimit > 0)
            elements.SetText(kDaysLeft, BaseStringToWString(BaseFormat("%d", quest.GetDaysLeft())));
        else
            elements.SetNarrowText(kDaysLeft, "-");
        break;
    case CQuestState::STATE_COMPLETED:
        status(kCompletedStatus);
        elements.SetNarrowText(kDaysLeft, "-");
        break;
    case CQuestState::STATE_FAILED:
        status(kFailedStatus);
        elements.SetNarrowText(kDaysLeft, "-");
        break;
    default:
        elements.SetNarrowText(kStatus, "<locked>");
        // Not the figure another quest left in the row.
        elements.SetNarrowText(kDaysLeft, "-");
        break;
    }
    // The log reads the parameter of kSelectCommand as a quest id. It has to be renewed with the
    // row's texts, or a click would select the quest shown there before.
    if (button != nullptr)
        button->parameter = uint32_t(definition.id);
}

// --- the report pop-up --------------------------------------------------------------

CLaptopQuestReportWindow::CLaptopQuestReportWindow(CDesktop& desktop, const SUIRect& rect)
    : CUIWindow(rect, WF_MODAL),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      elements(kReportNames, uint32_t(std::size(kReportNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    content = new CLaptopBrowserURLWindow(desktop, rect, kContentLayer);
    AddChild(content);
}

void CLaptopQuestReportWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

// Hides the page left from the previous report when the pop-up appears. ShowReport makes the
// content visible again once the new page is loaded.
void CLaptopQuestReportWindow::OnVisibilityChanged(bool shown)
{
    if (shown)
        SetVisible(content, false);
}

void CLaptopQuestReportWindow::ShowReport(int32_t reportId, uint32_t group)
{
    // Slot 0 is the title, the one name this window binds. Report 3 takes its title from quest
    // text 1003.
    elements.SetText(0, desktop.GetText(CDesktop::kQuestText, uint32_t(reportId) + kReportTextBase));
    // The pop-up has to be shown before its content, since OnVisibilityChanged hides the content
    // whenever the pop-up appears. In the reverse order the loaded page would vanish.
    SetVisible(this, true);
    // The log, which is the parent, has just disabled itself in OpenReport. The pop-up enables
    // itself so that it can be used meanwhile.
    SetEnabled(true, true);
    content->LoadPage(group);
    SetVisible(content, true);
}

bool CLaptopQuestReportWindow::HandleCommand(uint32_t secondary, uint32_t command, uint32_t parameter)
{
    // Here the parameter is already the group to load. The table of report pages is not consulted,
    // as it knows only the first page of each report.
    if (command == kLoadCommand) {
        content->LoadPage(parameter);
        SetVisible(content, true);
        return true;
    }
    return CUIWindow::HandleCommand(secondary, command, parameter);
}

// --- the quest log ------------------------------------------------------------------

const CLaptopQuestLogWindow::SReportPage CLaptopQuestLogWindow::kReportPages[] = {
    {0, 110}, {1, 118}, {2, 119}, {3, 120}, {4, 121}, {5, 122}, {6, 123}, {-1, 0}};

// Walks the table up to the row of -1. Report 3 gives group 120; for an id that is not found, -1
// included, group is left as it was.
bool CLaptopQuestLogWindow::FindReportPage(int32_t reportId, uint32_t& group)
{
    for (const SReportPage* row = kReportPages; row->report != -1; ++row) {
        if (row->report == reportId) {
            group = row->group;
            return true;
        }
    }
    return false;
}

CLaptopQuestLogWindow::CLaptopQuestLogWindow(CDesktop& desktop, const SUIRect& rect, Game::Kv::CSystem* game)
    : CUIWindow(rect, WF_PASSIVE),
      CUITemplatesVisitor(&desktop),
      desktop(desktop),
      game(game),
      elements(kQuestLogNames, uint32_t(std::size(kQuestLogNames)))
{
    if (CUITemplates* templates = desktop.GetTemplates())
        templates->Instantiate(kGroup, *this, this, kLayer);
    const int16_t cx = int16_t((rect.left + rect.right) / 2), cy = int16_t((rect.top + rect.bottom) / 2);
    for (uint32_t i = 0; i < kRowCount; ++i) {
        const int16_t step = int16_t(kQuestStep * int16_t(i));
        rows[i] = new CLaptopQuestHeaderWindow(desktop, SUIRect{int16_t(cx + kQuestLeft), int16_t(cy + kQuestTop + step),
                                                                int16_t(cx + kQuestRight),
                                                                int16_t(cy + kQuestBottom + step)});
        AddChild(rows[i]);
        SetVisible(rows[i], false);
    }
    // The pop-up keeps the log's height but sits 35 lower and ends 120 further left. A log
    // rectangle of 0, 0, 960, 560 gives 0, 35, 840, 595.
    report = new CLaptopQuestReportWindow(desktop, SUIRect{rect.left, int16_t(rect.top + kReportTopShift),
                                                           int16_t(rect.right - kReportRightInset),
                                                           int16_t(rect.bottom + kReportTopShift)});
    AddChild(report);
    SetVisible(report, false);
}

Logic::Kv::CWorld* CLaptopQuestLogWindow::World() const
{
    return WorldOf(game);
}

void CLaptopQuestLogWindow::OnElementBound(const std::string& name, CUIWindowElement* element)
{
    elements.Bind(name, element);
}

void CLaptopQuestLogWindow::OnButtonBound(const std::string& name, CUIWindowButtonElement* button)
{
    elements.BindButton(name, button);
}

void CLaptopQuestLogWindow::OnVisibilityChanged(bool shown)
{
    if (!shown)
        return;
    // The log may have been hidden while a report was open, and was then left disabled. Opening it
    // again enables it, closes the report and returns to the first page.
    SetEnabled(true, true);
    SetVisible(report, false);
    ShowPage(0);
}

// Clears the selection, gathers the quests the player knows, recounts the pages, sorts and fills
// the rows. Since the whole list is sorted before it is cut into pages, a quest can move to
// another page when its state changes.
void CLaptopQuestLogWindow::ShowPage(uint32_t index)
{
    SelectQuest(-1);
    // The pointers refer to the quest manager's own entries and are used only within this call.
    std::vector<const CQuestState*> listed;
    if (Logic::Kv::CWorld* world = World()) {
        for (const CQuestState& quest : world->GetQuestManager().GetStates())
            if (quest.GetState() != CQuestState::STATE_AVAILABLE && quest.GetState() != CQuestState::STATE_LOCKED)
                listed.push_back(&quest);
    }
    page = index;
    // Twenty quests give 20 / 17 + 1 = 2 pages, with three rows filled on the second.
    pageCount = uint32_t(listed.size() / kRowCount) + 1;
    char buffer[kUISprintfBytes];
    UISprintf(buffer, "%d/%d", int32_t(page + 1), int32_t(pageCount));
    elements.SetNarrowText(kPageView, buffer);
    // Active first, then completed, failed and any other state.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const CQuestState* a, const CQuestState* b) { return a->GetState() < b->GetState(); });
    uint32_t filled = 0;
    for (size_t i = size_t(page) * kRowCount; i < listed.size() && filled < kRowCount; ++i, ++filled) {
        rows[filled]->SetQuest(*listed[i]);
        SetVisible(rows[filled], true);
    }
    for (uint32_t i = filled; i < kRowCount; ++i)
        SetVisible(rows[i], false);
}

void CLaptopQuestLogWindow::SelectQuest(int32_t id)
{
    Logic::Kv::CWorld* world = World();
    const CQuestState* quest = id != -1 && world != nullptr ? world->GetQuestManager().FindQuestById(id) : nullptr;
    // An id the quest manager lacks selects nothing.
    selected = quest != nullptr ? id : -1;
    // Runs over neighbouring slots, so it relies on the order of ESlot. With no quest the whole
    // selection area disappears.
    for (uint32_t slot = kSelName; slot <= kSelReportButton; ++slot)
        elements.SetVisible(slot, quest != nullptr);
    if (quest == nullptr)
        return;
    const int32_t reportId = quest->GetDefinition().reportFile;
    // The loop above has just shown these three; they are hidden again for a quest whose
    // reportFile is -1.
    for (uint32_t slot : {kSelReportView, kSelReportText, kSelReportButton})
        elements.SetVisible(slot, reportId != -1);
    elements.SetText(kSelName, desktop.GetText(CDesktop::kQuestText, uint32_t(id)));
    // The description follows the quest's current state, so it is chosen at the time of selection
    // and not updated until the next one.
    elements.SetText(kSelDesc, desktop.GetText(CDesktop::kQuestText, uint32_t(id) + DescriptionOffset(*quest)));
    if (reportId != -1)
        elements.SetText(kSelReportText,
                         desktop.GetText(CDesktop::kQuestText, uint32_t(reportId) + CLaptopQuestReportWindow::kReportTextBase));
}

void CLaptopQuestLogWindow::OpenReport()
{
    Logic::Kv::CWorld* world = World();
    if (selected == -1 || world == nullptr)
        return;
    // Only the id is stored, so the quest is looked up again and may be gone by now.
    const CQuestState* quest = world->GetQuestManager().FindQuestById(selected);
    if (quest == nullptr)
        return;
    const int32_t reportId = quest->GetDefinition().reportFile;
    uint32_t group = 0;
    // Leaves before the log is disabled. A report without a row in the table would otherwise lock
    // the log with no pop-up to close.
    if (reportId == -1 || !FindReportPage(reportId, group))
        return;
    SetEnabled(false, true);
    report->ShowReport(reportId, group);
}

bool CLaptopQuestLogWindow::HandleCommand(uint32_t /*secondary*/, uint32_t command, uint32_t parameter)
{
    switch (command) {
    case kCloseReportCommand:
        // Undoes the disabling done in OpenReport; without it the log would stay unusable after
        // the report closes.
        SetEnabled(true, true);
        SetVisible(report, false);
        break;
    case kSelectCommand:
        // The cast turns a parameter of 0xFFFFFFFF back into -1, which clears the selection.
        SelectQuest(int32_t(parameter));
        break;
    case kPreviousCommand:
        if (page > 0)
            ShowPage(page - 1);
        break;
    case kNextCommand:
        // This check keeps the index within the pages counted by the last ShowPage.
        if (page + 1 < pageCount)
            ShowPage(page + 1);
        break;
    case kReportCommand:
        OpenReport();
        break;
    default:
        break;
    }
    // The log swallows every command, the report's included.
    return true;
}

}  // namespace Client::Interface
