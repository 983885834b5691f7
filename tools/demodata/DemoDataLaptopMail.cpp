// The laptop's mail box and record pages in the demo data set: the mail
// page (17), its pop-up (18) and row (19); the financial page (134) and its
// row (136); the personnel page (127); the quest log (59), its row (144),
// the report pop-up (145) and the report's pages (110, 118 to 123); the
// read and unread icons; the booking kinds' descriptions, the mails the
// rules post and the quests' report texts.
#include "tools/demodata/DemoDataInterface.h"

#include "tools/ui/ToolUITemplateWriter.h"
#include "ui/UITemplates.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace Tools::Demo {

namespace {

constexpr int32_t kBackgroundOutput = 0, kTextOutput = 1, kButtonOutput = 3, kPictureOutput = 7;
constexpr uint8_t kFrame = 0, kText = 1, kImage = 2, kButton = 3;

constexpr uint32_t kMailGroup = 17, kPopupGroup = 18, kMailRowGroup = 19, kQuestLogGroup = 59,
                   kPersonnelGroup = 127, kFinancialGroup = 134, kBookingGroup = 136, kQuestRowGroup = 144,
                   kReportGroup = 145;
// The report's pages, by report id 0 to 6.
constexpr uint32_t kReportPages[] = {110, 118, 119, 120, 121, 122, 123};

constexpr uint32_t kOpenMailCommand = 3007, kCloseCommand = 3008, kPreviousBookings = 3009, kNextBookings = 3010,
                   kReportPageCommand = 3011, kSelectQuest = 3012, kPreviousQuests = 3013, kNextQuests = 3014,
                   kOpenReport = 3015;

// The icons on the status windows' sheet: the laptop with mail for unread,
// the plain laptop for read.
constexpr int32_t kStatusSheet = 40;
constexpr int32_t kUnreadImage = 449, kReadImage = 450;
// The item panel's background picture, stretched under the pop-ups so
// that the rows beneath do not show through.
constexpr int32_t kPanelImage = 152;

// The laptop's page area, centred on each page's rectangle: the rows run
// from 200 to 960 across it, the titles and page buttons stand left of
// them.
constexpr int16_t kPageWidth = 960, kPageHeight = 560;
// The row sizes and the pop-ups' from the page layouts.
constexpr int16_t kRowWidth = 760, kMailRowHeight = 20, kQuestRowHeight = 24, kBookingRowHeight = 26;
constexpr int16_t kPopupWidth = 760, kPopupHeight = 560;

// Main texts: the booking date word, the kinds' descriptions from 1164, the
// labels of these pages in ids of their own.
constexpr uint32_t kDayWord = 449, kKindBase = 1164;
struct SText {
    uint32_t id;
    const char* text;
};
// Every kind the rules and windows book: shops 0 to 2, income, hiring, a
// quest's money, a sale and a trade.
const SText kKindTexts[] = {{0, "Supply order%ls"},   {1, "Parts order%ls"}, {2, "Weapon shop order%ls"},
                            {3, "Daily income%ls"},   {4, "Hired %ls"},      {16, "Reward for %ls"},
                            {17, "Sale%ls"},          {18, "Trade with %ls"}};
constexpr uint32_t kLabelFirst = 4150;
const SText kLabels[] = {
    {4150, "Mail"},          {4151, "From"},         {4152, "Subject"},     {4153, "Date"},
    {4154, "Close"},         {4155, "Previous"},     {4156, "Next"},        {4157, "Transactions"},
    {4158, "Description"},   {4159, "Credit"},       {4160, "Debit"},       {4161, "Balance"},
    {4162, "Personnel"},     {4163, "Quest log"},    {4164, "Status"},      {4165, "Days left"},
    {4166, "Read report"},   {4167, "Report"},       {4168, "Next page"},   {4169, "Previous page"},
    {4170, "Staff and contracts are managed from the base."}};
constexpr uint32_t kLabelLast = 4170;

// Mail texts by the kind the rules post: sender (+4), subject (+105), body
// (+206). The order mail puts its number and text into the subject.
struct SMail {
    int32_t kind;
    const char* sender;
    const char* subject;
    const char* body;
};
const SMail kMails[] = {
    {0, "KORVEX", "Welcome to the network", "Your account is open. The laptop lists every message."},
    {1, "Viktor", "We have landed", "The squad is at the base and waits for orders."},
    {2, "Supply desk", "The shop is open", "Order weapons and gear from the shop tab."},
    {3, "KORVEX", "Mercenaries for hire", "New contracts are listed under KORVEX."},
    {4, "Field command", "Base taken", "The location is ours."},
    {9, "KORVEX", "First milestone", "Reward items are on their way."},
    {10, "KORVEX", "Second milestone", "Reward items are on their way."},
    {11, "KORVEX", "Third milestone", "Reward items are on their way."},
    {12, "KORVEX", "Fourth milestone", "Reward items are on their way."},
    {27, "Field command", "First conquest", "The first location fell to us."},
    {28, "Field command", "Twenty conquests", "The region takes notice."},
    {29, "Field command", "Thirty conquests", "The region is ours."},
    {30, "Field command", "A location lost", "The enemy took a location back."},
    {31, "Field command", "Ground lost", "We lost a location."},
    {32, "KORVEX", "Quiet days", "Nothing was taken for a while."},
    {33, "KORVEX", "Any news?", "The clients ask for progress."},
    {34, "KORVEX", "Still waiting", "The contract wants results."},
    {38, "Supply desk", "Order delivered", "Order of {1} credits delivered. Collect it at the base."},
    {41, "Supply desk", "Order placed: {1} credits {{{0}}}", "We charged {1} credits. Ref {{{0}}}."},
    {42, "Supply desk", "New stock", "The shop has new goods today."},
};
constexpr int32_t kSenderOffset = 4, kSubjectOffset = 105, kBodyOffset = 206;

// Quest texts: the reports' titles and summaries from 1000.
constexpr uint32_t kReportTextBase = 1000;
const char* const kReportTitles[] = {"Briefing", "Patrol report", "Supply report", "Mill report",
                                     "Scout report", "Field report", "Final report"};

SToolUIWindowTemplate InPage(const std::string& name, uint8_t kind, int32_t output, int16_t x, int16_t y,
                             int16_t width, int16_t height, uint8_t layer)
{
    return DemoFrameElement(name, kind, output, {x, y, width, height}, {kPageWidth, kPageHeight}, layer);
}

SToolUIWindowTemplate Label(const std::string& name, SToolUIWindowTemplate element, uint32_t caption)
{
    element.name = name;
    element.captionId = int32_t(caption);
    element.captionContext = 1;
    return element;
}

SToolUIWindowTemplate Button(const std::string& name, SToolUIWindowTemplate place, uint32_t command,
                             uint32_t caption, uint32_t parameter = 0)
{
    SToolUIWindowTemplate made = DemoTextButton("", command, caption, place.horizontalAnchor, place.verticalAnchor,
                                                place.x, place.y, place.width, place.height, place.layer);
    made.name = name;
    made.parameter = parameter;
    return made;
}

// A column head over the rows of a page.
SToolUIWindowTemplate Head(const char* name, int16_t x, int16_t y, int16_t width, uint32_t caption)
{
    return Label(name, InPage("", kText, kTextOutput, x, y, width, 24, 2), caption);
}

std::vector<SToolUIWindowTemplate> MailWindows()
{
    return {Label("EMAIL_Title", InPage("", kText, kTextOutput, 8, 4, 180, 24, 2), 4150),
            Head("EMAIL_HeadSender", 240, 4, 180, 4151), Head("EMAIL_HeadSubject", 430, 4, 360, 4152),
            Head("EMAIL_HeadDay", 800, 4, 150, 4153)};
}

// A row is 760 x 20: the button across it, the icon, sender, subject, day.
std::vector<SToolUIWindowTemplate> MailRowWindows()
{
    // The row's button is its whole area, without a picture of its own.
    SToolUIWindowTemplate button =
        DemoElement("EMAIL_Header_Button", kButton, kPictureOutput, 0, 0, 0, 0, kRowWidth, kMailRowHeight, 1);
    button.command = kOpenMailCommand;
    SToolUIWindowTemplate icon = DemoElement("EMAIL_Header_Icon", kImage, kPictureOutput, 0, 0, 4, 0, 30, 20, 2);
    icon.imageId = kUnreadImage;
    return {button, icon,
            DemoElement("EMAIL_Header_Sender", kText, kTextOutput, 0, 0, 40, -8, 180, 24, 3),
            DemoElement("EMAIL_Header_Subject", kText, kTextOutput, 0, 0, 230, -8, 360, 24, 3),
            DemoElement("EMAIL_Header_Day", kText, kTextOutput, 0, 0, 600, -8, 150, 24, 3)};
}

// The pop-up (760 x 560): its frame, the sender over the subject, the day,
// the body centred in the middle and the close button at the foot.
std::vector<SToolUIWindowTemplate> PopupWindows()
{
    SToolUIWindowTemplate body = DemoElement("EMAIL_Popup_Text", kText, kTextOutput, 0, 0, 30, 100, 700, 380, 2);
    body.style = 0x1;
    SToolUIWindowTemplate back = DemoElement("EMAIL_Popup_Back", kImage, kPictureOutput, 0, 0, 0, 0, kPopupWidth,
                                             kPopupHeight, 0);
    back.imageId = kPanelImage;
    back.style = 0x4;
    return {back,
            DemoElement("EMAIL_Popup_Frame", kFrame, kBackgroundOutput, 0, 0, 0, 0, kPopupWidth, kPopupHeight, 1),
            DemoElement("EMAIL_Popup_Subject", kText, kTextOutput, 0, 0, 30, 20, 500, 24, 2),
            DemoElement("EMAIL_Popup_Sender", kText, kTextOutput, 0, 0, 30, 56, 700, 24, 2),
            DemoElement("EMAIL_Popup_Day", kText, kTextOutput, 0, 0, 560, 20, 170, 24, 2),
            body,
            Button("EMAIL_Popup_Close", DemoElement("", kButton, kButtonOutput, 0, 0, 310, 500, 140, 36, 3),
                   kCloseCommand, 4154)};
}

std::vector<SToolUIWindowTemplate> FinancialWindows()
{
    return {Label("FINANCIAL_Title", InPage("", kText, kTextOutput, 8, 4, 180, 24, 2), 4157),
            Head("FINANCIAL_HeadDate", 200, 22, 150, 4153),
            Head("FINANCIAL_HeadItem", 360, 22, 300, 4158),
            Head("FINANCIAL_HeadCredit", 670, 22, 90, 4159),
            Head("FINANCIAL_HeadDebit", 770, 22, 90, 4160),
            Head("FINANCIAL_HeadBalance", 870, 22, 90, 4161),
            Button("FINANCIAL_PreviousPage", InPage("", kButton, kButtonOutput, 28, 440, 140, 36, 2),
                   kPreviousBookings, 4155),
            InPage("FINANCIAL_PageView", kText, kTextOutput, 28, 484, 140, 24, 2),
            Button("FINANCIAL_NextPage", InPage("", kButton, kButtonOutput, 28, 516, 140, 36, 2), kNextBookings,
                   4156)};
}

// A booking's row, 760 x 26: date, description, credit or debit with its
// title, balance.
std::vector<SToolUIWindowTemplate> BookingWindows()
{
    return {DemoElement("TRITEM_Back", kFrame, kBackgroundOutput, 0, 0, 0, 0, kRowWidth, kBookingRowHeight, 1),
            DemoElement("TRITEM_Date", kText, kTextOutput, 0, 0, 4, -7, 150, 26, 2),
            DemoElement("TRITEM_Item", kText, kTextOutput, 0, 0, 160, -7, 300, 26, 2),
            DemoElement("TRITEM_Credit_Title", kText, kTextOutput, 0, 0, 470, -7, 20, 26, 2),
            DemoElement("TRITEM_Credit", kText, kTextOutput, 0, 0, 490, -7, 80, 26, 2),
            DemoElement("TRITEM_Debit_Title", kText, kTextOutput, 0, 0, 570, -7, 20, 26, 2),
            DemoElement("TRITEM_Debit", kText, kTextOutput, 0, 0, 590, -7, 80, 26, 2),
            DemoElement("TRITEM_Balance", kText, kTextOutput, 0, 0, 670, -7, 90, 26, 2)};
}

std::vector<SToolUIWindowTemplate> PersonnelWindows()
{
    SToolUIWindowTemplate note = Label("PERSONNEL_Note", InPage("", kText, kTextOutput, 205, 124, 700, 48, 2), 4170);
    note.style = 0x1;
    return {Label("PERSONNEL_Title", InPage("", kText, kTextOutput, 205, 64, 400, 24, 2), 4162), note};
}

// The log: the rows' heads above them, the selected quest's block below
// the 17 rows, the report's block and the page buttons left of them.
std::vector<SToolUIWindowTemplate> QuestLogWindows()
{
    SToolUIWindowTemplate description = InPage("QUEST_SelDesc", kText, kTextOutput, 200, 492, 750, 60, 2);
    description.style = 0x1;
    SToolUIWindowTemplate report = InPage("QUEST_SelReportText", kText, kTextOutput, 10, 238, 180, 24, 3);
    return {Label("QUEST_Title", InPage("", kText, kTextOutput, 8, 4, 180, 24, 2), 4163),
            Head("QUEST_HeadStatus", 605, 4, 150, 4164),
            Head("QUEST_HeadDays", 805, 4, 150, 4165),
            InPage("QUEST_SelName", kText, kTextOutput, 200, 464, 500, 24, 2),
            description,
            Label("QUEST_SelReportTitle", InPage("", kText, kTextOutput, 8, 200, 180, 24, 2), 4167),
            InPage("QUEST_SelReportView", kFrame, kBackgroundOutput, 4, 228, 190, 44, 2),
            report,
            Button("QUEST_SelReportButton", InPage("", kButton, kButtonOutput, 28, 280, 140, 36, 3), kOpenReport,
                   4166),
            Button("QUEST_PrevPage", InPage("", kButton, kButtonOutput, 28, 440, 140, 36, 2), kPreviousQuests,
                   4155),
            InPage("QUEST_PageView", kText, kTextOutput, 28, 484, 140, 24, 2),
            Button("QUEST_NextPage", InPage("", kButton, kButtonOutput, 28, 516, 140, 36, 2), kNextQuests, 4156)};
}

// A quest's row, 760 x 24: the button across it, name, status, days left.
std::vector<SToolUIWindowTemplate> QuestRowWindows()
{
    SToolUIWindowTemplate button =
        DemoElement("QUEST_RowButton", kButton, kPictureOutput, 0, 0, 0, 0, kRowWidth, kQuestRowHeight, 1);
    button.command = kSelectQuest;
    return {button, DemoElement("QUEST_Name", kText, kTextOutput, 0, 0, 10, -8, 380, 24, 2),
            DemoElement("QUEST_Status", kText, kTextOutput, 0, 0, 400, -8, 180, 24, 2),
            DemoElement("QUEST_DaysLeft", kText, kTextOutput, 0, 0, 600, -8, 150, 24, 2)};
}

// The report pop-up's rectangle spans the laptop, shifted down and short of
// its right edge; its windows stand centred on the page area, this far from
// the pop-up's centre.
constexpr int16_t kReportToPageX = 60, kReportToPageY = -35;

SToolUIWindowTemplate OnReport(const char* name, uint8_t kind, int32_t output, int16_t x, int16_t y, int16_t width,
                               int16_t height, uint8_t layer)
{
    return DemoElement(name, kind, output, 1, 1, int16_t(kReportToPageX + x), int16_t(kReportToPageY + y), width,
                       height, layer);
}

// The report pop-up over the page area (800 x 540): its frame, title and
// close button; the pages load into the middle.
std::vector<SToolUIWindowTemplate> ReportWindows()
{
    SToolUIWindowTemplate back = OnReport("REPORT_Back", kImage, kPictureOutput, 0, 0, 800, 540, 0);
    back.imageId = kPanelImage;
    back.style = 0x4;
    return {back, OnReport("REPORT_Frame", kFrame, kBackgroundOutput, 0, 0, 800, 540, 1),
            OnReport("REPORT_Popup_Title", kText, kTextOutput, 0, -250, 600, 24, 2),
            Button("REPORT_Close", OnReport("", kButton, kButtonOutput, 0, 235, 140, 36, 2), kCloseCommand, 4154)};
}

// A report page: its text, and links to the next and previous pages of the
// report through the pop-up's command.
std::vector<SToolUIWindowTemplate> ReportPageWindows(size_t index)
{
    SToolUIWindowTemplate text = OnReport("REPORTPAGE_Text", kText, kTextOutput, 0, -75, 640, 300, 2);
    text.captionId = int32_t(kReportTextBase + index);
    text.captionContext = 6;
    text.style = 0x1;
    std::vector<SToolUIWindowTemplate> w = {text};
    if (index + 1 < std::size(kReportPages))
        w.push_back(Button("REPORTPAGE_Next", OnReport("", kButton, kButtonOutput, 240, 175, 140, 36, 3),
                           kReportPageCommand, 4168, kReportPages[index + 1]));
    if (index > 0)
        w.push_back(Button("REPORTPAGE_Previous", OnReport("", kButton, kButtonOutput, -240, 175, 140, 36, 3),
                           kReportPageCommand, 4169, kReportPages[index - 1]));
    return w;
}

struct SGroup {
    uint32_t id;
    const char* name;
    std::vector<SToolUIWindowTemplate> windows;
};

std::vector<SGroup> MailGroups()
{
    std::vector<SGroup> groups = {{kMailGroup, "LaptopMail", MailWindows()},
                                  {kPopupGroup, "LaptopMailPopup", PopupWindows()},
                                  {kMailRowGroup, "LaptopMailRow", MailRowWindows()},
                                  {kQuestLogGroup, "LaptopQuestLog", QuestLogWindows()},
                                  {kPersonnelGroup, "LaptopPersonnel", PersonnelWindows()},
                                  {kFinancialGroup, "LaptopFinancial", FinancialWindows()},
                                  {kBookingGroup, "LaptopBooking", BookingWindows()},
                                  {kQuestRowGroup, "LaptopQuestRow", QuestRowWindows()},
                                  {kReportGroup, "LaptopReport", ReportWindows()}};
    for (size_t i = 0; i < std::size(kReportPages); ++i)
        groups.push_back({kReportPages[i], "LaptopReportPage", ReportPageWindows(i)});
    return groups;
}

}  // namespace

void AddLaptopMailTemplates(SToolUITemplateSet& set)
{
    set.images.push_back({kUnreadImage, kStatusSheet, 32, 0, 64, 32});
    set.images.push_back({kReadImage, kStatusSheet, 0, 0, 32, 32});
    for (SGroup& group : MailGroups())
        set.groups.push_back(DemoGroup(group.id, group.name, std::move(group.windows)));
}

bool CheckLaptopMailTemplates(const CUITemplates& set, std::string& why)
{
    std::vector<std::pair<uint32_t, std::vector<SToolUIWindowTemplate>>> groups;
    for (SGroup& group : MailGroups())
        groups.emplace_back(group.id, std::move(group.windows));
    return CheckDemoGroupsOf(set, groups, why) && CheckDemoImages(set, {kUnreadImage, kReadImage, kPanelImage}, why);
}

std::vector<SDemoTextRange> LaptopMailTextRanges(const std::string& table)
{
    std::vector<SDemoTextRange> ranges;
    if (table == "main") {
        ranges.push_back({kDayWord, kDayWord});
        for (const SText& kind : kKindTexts)
            ranges.push_back({kKindBase + kind.id, kKindBase + kind.id});
        ranges.push_back({kLabelFirst, kLabelLast});
    } else if (table == "mail") {
        for (int32_t offset : {kSenderOffset, kSubjectOffset, kBodyOffset})
            for (const SMail& mail : kMails)
                ranges.push_back({uint32_t(mail.kind + offset), uint32_t(mail.kind + offset)});
    } else if (table == "quests") {
        ranges.push_back({kReportTextBase, kReportTextBase + uint32_t(std::size(kReportTitles)) - 1});
    }
    return ranges;
}

std::string LaptopMailText(const std::string& table, uint32_t id)
{
    if (table == "main") {
        if (id == kDayWord)
            return "Day";
        for (const SText& kind : kKindTexts)
            if (id == kKindBase + kind.id)
                return kind.text;
        for (const SText& label : kLabels)
            if (id == label.id)
                return label.text;
    } else if (table == "mail") {
        for (const SMail& mail : kMails) {
            if (id == uint32_t(mail.kind + kSenderOffset))
                return mail.sender;
            if (id == uint32_t(mail.kind + kSubjectOffset))
                return mail.subject;
            if (id == uint32_t(mail.kind + kBodyOffset))
                return mail.body;
        }
    } else if (table == "quests") {
        if (id >= kReportTextBase && id < kReportTextBase + std::size(kReportTitles))
            return kReportTitles[id - kReportTextBase];
    }
    return {};
}

}  // namespace Tools::Demo
