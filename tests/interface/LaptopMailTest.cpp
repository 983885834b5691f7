// The laptop's mail box, financial page and quest log on the game desktop
// over the demo data set's world: mails, bookings and quests made by the
// rules' own operations, the pages driven frame by frame through the
// desktop's update with scripted input (tab, row and button clicks).
#include "tests/interface/LaptopTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseString.h"
#include "game/ItemDescriptionSets.h"
#include "interface/Laptop.h"
#include "interface/LaptopFiles.h"
#include "interface/LaptopMail.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldQuestManager.h"
#include "ui/UIFontOutput.h"
#include "ui/UIWindowElements.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace Client::Interface;
using namespace dtest;

namespace {

using Logic::Kv::CQuestState;
using Logic::Kv::CWorldCommunication;
using Header = CLaptopEmailHeaderWindow;
using Log = CLaptopQuestLogWindow;

// The figure with English thousands separators.
std::u16string Grouped(int64_t n)
{
    // A comma goes in at every third place from the right, working leftwards, and none goes in
    // front of the first digit. For 1234567 the loop inserts at 4 and then at 1, giving 1,234,567;
    // for 250 it starts at 0 and does not run.
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (int64_t at = int64_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    // The sign joins after the grouping, because as part of the digits it would count as one and
    // -250 would become "-,250".
    return BaseStringToWString((n < 0 ? "-" : "") + digits);
}

// A text of the set's English block.
std::u16string Eng(const std::u16string& text)
{
    // The suffix marks which language block a text came from, so an expected literal built here
    // matches only if the desktop read the English one.
    return text + u" [eng]";
}

// Fixture for the mail, financial and quest log tests. The three page pointers stay null until
// Start has run, so each test calls it, directly or through StartWithQuests, before touching them.
// The pages are borrowed from the laptop, and the fixture never deletes them.
class LaptopMailTest : public LaptopWindowsTest {
protected:
    // A new game on the strategic map with the game's laptop, opened.
    void Start()
    {
        // A fatal assertion inside a helper only returns from that helper. This wrapper makes the
        // caller stop as well, so a failed setup does not run on into null pointers.
        ASSERT_NO_FATAL_FAILURE(StartWithLaptop(StatusCreators()));
        // The cast yields null when the tab holds a page of another class, and the assertions
        // below turn that into a plain failure before a test uses the pointer.
        mails = dynamic_cast<CLaptopEmailsWindow*>(laptop->Page(CLaptopWindow::kEmails));
        bookings = dynamic_cast<CLaptopTransactionsWindow*>(laptop->Page(CLaptopWindow::kFinancial));
        log = dynamic_cast<CLaptopQuestLogWindow*>(laptop->Page(CLaptopWindow::kFiles));
        ASSERT_NE(mails, nullptr);
        ASSERT_NE(bookings, nullptr);
        ASSERT_NE(log, nullptr);
        // Only the type of the personnel page is checked here. Its test later reaches it through
        // the plain window interface, so no pointer is kept.
        ASSERT_NE(dynamic_cast<CLaptopPersonnelManagerWindow*>(laptop->Page(CLaptopWindow::kPersonnel)), nullptr);
        Frame();
        OpenLaptop();
        ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
    }
    std::u16string Text(uint32_t context, uint32_t id) const { return desktop->GetText(context, id); }
    CWorldCommunication& Mail() { return World().GetCommunication(); }
    // The inbox emptied through the savegame load of an empty one.
    void EmptyInbox()
    {
        // A new game already holds the campaign's first mails, which would fill rows below those a
        // test posts. Saving an inbox that was never posted to and loading it over the live one
        // clears them without a special call on the rules' side.
        CWorldCommunication empty(nullptr);
        CBaseMemoryStreamOut out;
        ASSERT_TRUE(empty.Save(out));
        // The length handed to the reader is the write position, so it covers just the bytes that
        // Save produced.
        CBaseMemoryStreamIn in(out.GetBuffer(), uint32_t(out.Tell()), true, false);
        ASSERT_TRUE(Mail().Load(in, CWorldCommunication::VERSION));
        // Confirms that Load replaces the messages already there instead of adding to them, which
        // the tests calling this rely on.
        ASSERT_TRUE(Mail().GetMessages().empty());
    }
    SUIRect ImageRect(uint32_t image) const { return desktop->GetTemplates()->FindImage(image)->rect; }
    bool ShowsImage(const Header& row, uint32_t image) const
    {
        // The icon is recognised by the part of the image sheet it shows: its rectangle must equal
        // the template image's on all four sides. This tells read from unread only while the two
        // images have different rectangles.
        const SUIRect shown = row.elements.Element(Header::kIcon)->imageRect, wanted = ImageRect(image);
        return shown.left == wanted.left && shown.top == wanted.top && shown.right == wanted.right &&
               shown.bottom == wanted.bottom;
    }

    CLaptopEmailsWindow* mails = nullptr;
    CLaptopTransactionsWindow* bookings = nullptr;
    CLaptopQuestLogWindow* log = nullptr;
};

// --- the mail box -------------------------------------------------------------------

TEST_F(LaptopMailTest, ThirtyMailsShowTheNewest25NewestFirstAndNoMailHidesEveryRow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The campaign's own first mails, then the rules' postings.
    ASSERT_FALSE(Mail().GetMessages().empty());
    // Five kinds are posted in turn, so the rows show a mix of senders. The loop ends on the size
    // of the inbox, not on i, because the campaign's own mails count towards the 30.
    const int32_t kinds[] = {38, 41, 42, 27, 9};
    for (int32_t i = 0; Mail().GetMessages().size() < 30; ++i)
        Mail().PostMessage(kinds[i % 5], uint32_t(3600 * (i + 5) + 60 * i), u"", i);
    ClickTab(CLaptopWindow::kEmails);
    ASSERT_TRUE(mails->IsVisible());
    const auto& list = Mail().GetMessages();
    for (uint32_t i = 0; i < CLaptopEmailsWindow::kRowCount; ++i) {
        // The inbox keeps the oldest mail first and the page shows the newest first, so the index
        // runs backwards: with 30 mails, row 0 is list[29] and row 24 is list[5].
        const CWorldCommunication::SMessage& mail = list[list.size() - 1 - i];
        Header* row = mails->Row(i);
        ASSERT_TRUE(row->IsVisible()) << i;
        // Each row's button carries the mail's number, the key by which the open command finds the
        // mail again.
        EXPECT_EQ(row->button->parameter, uint32_t(mail.number)) << i;
        // The sender's text id is the mail kind plus 4, so kind 38 reads text 42.
        EXPECT_EQ(row->elements.Element(Header::kSender)->text, Text(CDesktop::kMailText, uint32_t(mail.kind + 4)))
            << i;
        // Subjects are only checked for being present here; their exact wording with the values
        // put in is covered by the order mail test.
        EXPECT_EQ(row->elements.Element(Header::kSubject)->text.empty(), false) << i;
    }
    EXPECT_EQ(mails->Row(0)->button->parameter, 30u);
    // 30 mails less the 24 rows above leave number 6, so 25 rows cover mails 30 down to 6 and
    // mails 1 to 5 have no row.
    EXPECT_EQ(mails->Row(24)->button->parameter, 6u) << "the five oldest are not reachable";
    // Mail 6, the loop's second: 6 hours and a minute into day 0.
    EXPECT_EQ(mails->Row(24)->elements.Element(Header::kDay)->text, u"0 [06:01]");
    EXPECT_FALSE(mails->Popup()->IsVisible());

    ASSERT_NO_FATAL_FAILURE(EmptyInbox());
    // Leaving the tab and coming back shows the mail page anew, so its rows are compared with the
    // emptied inbox and not with the earlier fill.
    ClickTab(CLaptopWindow::kFinancial);
    ClickTab(CLaptopWindow::kEmails);
    for (uint32_t i = 0; i < CLaptopEmailsWindow::kRowCount; ++i)
        EXPECT_FALSE(mails->Row(i)->IsVisible()) << i;
    EXPECT_FALSE(mails->Popup()->IsVisible());
}

TEST_F(LaptopMailTest, OpeningAMailMarksItReadAtOnceAndAfterAndHoldsTheRowsUntilClosed)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(EmptyInbox());
    const int32_t older = Mail().PostMessage(42, 90000, u"none", 1);
    // 97260 seconds are one day (86400) plus 10860, that is 3 hours and 1 minute, which the pop-up
    // must show as "1 [03:01]". The last argument, 2500, is the number that ends up in the body.
    const int32_t newer = Mail().PostMessage(38, 97260, u"none", 2500);
    ClickTab(CLaptopWindow::kEmails);
    Header* top = mails->Row(0);
    ASSERT_EQ(top->button->parameter, uint32_t(newer));
    EXPECT_TRUE(ShowsImage(*top, CLaptopEmailsWindow::kUnreadImage));
    EXPECT_TRUE(ShowsImage(*mails->Row(1), CLaptopEmailsWindow::kUnreadImage));

    Click(top->button->rect);
    // The read mark belongs to the message in the inbox, not just to the row, and it must reach
    // the opened mail alone.
    EXPECT_EQ(Mail().FindMessage(newer)->read, 1);
    EXPECT_EQ(Mail().FindMessage(older)->read, 0);
    EXPECT_TRUE(ShowsImage(*top, CLaptopEmailsWindow::kReadImage)) << "at once";
    EXPECT_TRUE(ShowsImage(*mails->Row(1), CLaptopEmailsWindow::kUnreadImage));
    CLaptopEmailPopupWindow* popup = mails->Popup();
    ASSERT_TRUE(popup->IsVisible());
    // While a mail is open the rows are disabled but the pop-up is not; if it were disabled along
    // with them, its close button could not be clicked.
    EXPECT_FALSE(popup->HasFlag(WF_DISABLED));
    EXPECT_TRUE(top->button->HasFlag(WF_DISABLED));
    // The pop-up's subject element holds the sender, its sender element
    // the subject; the body has its number put in.
    EXPECT_EQ(popup->elements.Element(CLaptopEmailPopupWindow::kSubject)->text, Eng(u"Supply desk"));
    EXPECT_EQ(popup->elements.Element(CLaptopEmailPopupWindow::kSender)->text, Eng(u"Order delivered"));
    EXPECT_EQ(popup->elements.Element(CLaptopEmailPopupWindow::kText)->text,
              Eng(u"Order of 2500 credits delivered. Collect it at the base."));
    EXPECT_EQ(popup->elements.Element(CLaptopEmailPopupWindow::kDay)->text, u"1 [03:01]");
    EXPECT_EQ(popup->elements.Element(CLaptopEmailPopupWindow::kText)->verticalAlignment, 1u);

    CUIWindowButtonElement* close = FindButton(*popup, CLaptopEmailsWindow::kCloseCommand);
    ASSERT_NE(close, nullptr);
    Click(close->rect);
    EXPECT_FALSE(popup->IsVisible());
    // Closing must give the rows back, otherwise no second mail could be opened.
    EXPECT_FALSE(top->button->HasFlag(WF_DISABLED));

    // The rows are shown anew after the detour, so a read icon now has to come from the message's
    // stored mark rather than from the change made at the click.
    ClickTab(CLaptopWindow::kFiles);
    ClickTab(CLaptopWindow::kEmails);
    EXPECT_TRUE(ShowsImage(*mails->Row(0), CLaptopEmailsWindow::kReadImage)) << "and at the next showing";
    EXPECT_TRUE(ShowsImage(*mails->Row(1), CLaptopEmailsWindow::kUnreadImage));
}

TEST_F(LaptopMailTest, TheOrderMailPutsItsNumberAndTextIntoSubjectAndBodyWithDoubledBraces)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // {0} stands for the mail's text and {1} for its number, while a doubled brace gives one
    // literal brace. So {{{0}}} becomes {Ana} for the text "Ana". Checking the raw text first
    // shows a changed data set here and not as a puzzling mismatch below.
    ASSERT_EQ(Text(CDesktop::kMailText, 41 + 105), Eng(u"Order placed: {1} credits {{{0}}}"));
    // The inbox need not be emptied, since the newest mail takes row 0 whatever older ones exist.
    Mail().PostMessage(41, 100, u"Ana", 7);
    ClickTab(CLaptopWindow::kEmails);
    EXPECT_EQ(mails->Row(0)->elements.Element(Header::kSubject)->text, Eng(u"Order placed: 7 credits {Ana}"));
    Click(mails->Row(0)->button->rect);
    EXPECT_EQ(mails->Popup()->elements.Element(CLaptopEmailPopupWindow::kSender)->text,
              Eng(u"Order placed: 7 credits {Ana}"));
    EXPECT_EQ(mails->Popup()->elements.Element(CLaptopEmailPopupWindow::kText)->text, Eng(u"We charged 7 credits. Ref {Ana}."));
}

TEST_F(LaptopMailTest, OfTwoMailsOfOneIdOpeningTheLowerMarksTheLowerRow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(EmptyInbox());
    // Both mails share kind, text and number and differ only in time and key, so nothing but the
    // key can tell the two rows apart.
    const int32_t first = Mail().PostMessage(42, 86400, u"none", 1);
    const int32_t second = Mail().PostMessage(42, 172800, u"none", 1);
    ClickTab(CLaptopWindow::kEmails);
    ASSERT_EQ(mails->Row(0)->button->parameter, uint32_t(second));
    ASSERT_EQ(mails->Row(1)->button->parameter, uint32_t(first));
    // Equal mail ids are the point of the test: a row looked up by mailId would match the upper
    // one first, and the wrong icon would change.
    ASSERT_EQ(mails->Row(0)->mailId, mails->Row(1)->mailId);
    Click(mails->Row(1)->button->rect);
    EXPECT_EQ(Mail().FindMessage(first)->read, 1);
    EXPECT_EQ(Mail().FindMessage(second)->read, 0);
    EXPECT_TRUE(ShowsImage(*mails->Row(1), CLaptopEmailsWindow::kReadImage)) << "the mail opened";
    EXPECT_TRUE(ShowsImage(*mails->Row(0), CLaptopEmailsWindow::kUnreadImage)) << "still unread";
}

TEST_F(LaptopMailTest, AKeyTheInboxLacksShowsThePopupAsItWasAndLeavesTheRowsEnabled)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ClickTab(CLaptopWindow::kEmails);
    // The text is kept from before the click, because an unknown key must leave the pop-up's
    // contents alone even though the pop-up appears.
    const std::u16string before = mails->Popup()->elements.Element(CLaptopEmailPopupWindow::kText)->text;
    // No mail has the number 999, and no row would send it, so a spare button issues the open
    // command with that parameter.
    ClickSpareButton(*mails, CLaptopEmailsWindow::kOpenCommand, 999);
    EXPECT_TRUE(mails->Popup()->IsVisible());
    EXPECT_EQ(mails->Popup()->elements.Element(CLaptopEmailPopupWindow::kText)->text, before);
    // With no mail found, the rows must not be locked as they are for a mail that opens.
    EXPECT_FALSE(mails->Row(0)->button->HasFlag(WF_DISABLED));
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop);
}

TEST_F(LaptopMailTest, AMailIdPastTheTextTableShowsTheTablesFallbackText)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // A kind from a savegame's u32 field: its text ids lie past the table
    // and past the signed range.
    const int32_t key = Mail().PostMessage(0x7FFFFFF0, 3600, u"x", 1);
    ClickTab(CLaptopWindow::kEmails);
    ASSERT_EQ(mails->Row(0)->button->parameter, uint32_t(key));
    // The fallback is fetched through another id past the table. The comparison holds because the
    // table answers such ids with the same text, whatever the id.
    const std::u16string fallback = Text(CDesktop::kMailText, 0xFFFFFF00u);
    EXPECT_EQ(mails->Row(0)->elements.Element(Header::kSender)->text, fallback);
    EXPECT_EQ(mails->Row(0)->elements.Element(Header::kSubject)->text, fallback);
    Click(mails->Row(0)->button->rect);
    EXPECT_EQ(Mail().FindMessage(key)->read, 1);
    EXPECT_EQ(mails->Popup()->elements.Element(CLaptopEmailPopupWindow::kText)->text, fallback);
}

// --- the financial page -------------------------------------------------------------

TEST_F(LaptopMailTest, BookingsOpenOnTheLastPageAndAFullPageLeavesItEmpty)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Logic::Kv::CWorldFinances& finances = *World().GetFinances();
    ASSERT_TRUE(finances.GetTransactions().GetRecords().empty()) << "a new game books nothing";
    using Slot = CLaptopTransactionsWindow::ESlot;
    // Both lambdas read the page's elements afresh at each call, so they report the state after
    // the latest click.
    const auto pageView = [&] { return bookings->elements.Element(Slot::kPageView)->text; };
    const auto enabled = [&](Slot slot) { return !bookings->elements.Element(slot)->HasFlag(WF_DISABLED); };

    ClickTab(CLaptopWindow::kFinancial);
    // The view reads as the current page with the page count in brackets; with no bookings there
    // is still one page, and it is empty.
    EXPECT_EQ(pageView(), u"1 (1)");
    EXPECT_FALSE(enabled(Slot::kPreviousPage));
    EXPECT_FALSE(enabled(Slot::kNextPage));
    for (uint32_t i = 0; i < CLaptopTransactionsWindow::kRowCount; ++i)
        EXPECT_FALSE(bookings->Row(i)->IsVisible()) << i;

    // 19 bookings fill one page exactly. Even steps are credits and odd ones debits (100, -51,
    // 102, -53 and so on), so row 17 is a debit of -67 and row 18 a credit of 118.
    for (int32_t i = 0; i < 19; ++i)
        ASSERT_TRUE(finances.ChangeMoney(i % 2 == 0 ? 100 + i : -(50 + i), 16, u"Patrol"));
    ClickTab(CLaptopWindow::kEmails);
    ClickTab(CLaptopWindow::kFinancial);
    // The page count is the number of full pages plus one, so 19 bookings at 19 rows a page make
    // 2. The page opens on the last one, which has nothing to show yet.
    EXPECT_EQ(pageView(), u"2 (2)");
    EXPECT_TRUE(enabled(Slot::kPreviousPage));
    EXPECT_FALSE(enabled(Slot::kNextPage));
    for (uint32_t i = 0; i < CLaptopTransactionsWindow::kRowCount; ++i)
        EXPECT_FALSE(bookings->Row(i)->IsVisible()) << i;

    Click(bookings->elements.Element(Slot::kPreviousPage)->rect);
    EXPECT_EQ(pageView(), u"1 (2)");
    EXPECT_FALSE(enabled(Slot::kPreviousPage));
    EXPECT_TRUE(enabled(Slot::kNextPage));
    for (uint32_t i = 0; i < CLaptopTransactionsWindow::kRowCount; ++i)
        EXPECT_TRUE(bookings->Row(i)->IsVisible()) << i;
    const auto& records = finances.GetTransactions().GetRecords();
    // Unlike the mail box, this page lists the oldest first, so on page 1 the row number is also
    // the record's index.
    EXPECT_EQ(bookings->Row(18)->elements.Element(CLaptopTransactionsItemWindow::kBalance)->text,
              Grouped(records[18].balance));
    EXPECT_EQ(bookings->Row(17)->elements.Element(CLaptopTransactionsItemWindow::kDebit)->text,
              Grouped(records[17].amount));
    Click(bookings->elements.Element(Slot::kNextPage)->rect);
    EXPECT_EQ(pageView(), u"2 (2)");
}

TEST_F(LaptopMailTest, ABookingShowsItsKindsTextAndCreditOrDebitInItsColour)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Logic::Kv::CWorldFinances& finances = *World().GetFinances();
    using Item = CLaptopTransactionsItemWindow;
    // One booking and what its row must show: the item text, the side it appears on and the
    // formatted figure.
    struct SCase {
        int32_t amount;
        int32_t kind;
        std::u16string text;
        std::u16string item;
        bool credit;
        std::u16string figure;
    };
    // The kind picks the item text, and the booking's own text is put in where that text has a
    // place for it. An amount of zero falls on the debit side and shows a dash instead of a
    // figure.
    const SCase cases[] = {
        {1500, 16, u"Patrol", Eng(u"Reward for Patrol"), true, u"1,500"},
        {-250, 4, u"Karel", Eng(u"Hired Karel"), false, u"-250"},
        {0, 17, u"", Eng(u"Sale"), false, u"-"},
        {1234567, 3, u"", Eng(u"Daily income"), true, u"1,234,567"},
    };
    for (const SCase& c : cases)
        ASSERT_TRUE(finances.ChangeMoney(c.amount, c.kind, c.text));
    ClickTab(CLaptopWindow::kFinancial);
    const SUIColorRecord credit = desktop->GetTemplates()->GetColor(26), debit = desktop->GetTemplates()->GetColor(27);
    // If the two colours were equal, the colour checks at the end would pass even with the sides
    // swapped.
    ASSERT_NE(credit.colorA, debit.colorA);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        const Item* row = bookings->Row(i);
        ASSERT_TRUE(row->IsVisible()) << i;
        // A row shows one side only. The slot after each figure must appear and vanish together
        // with it, which is why slot + 1 is checked as well.
        const uint32_t shown = c.credit ? Item::kCredit : Item::kDebit, hidden = c.credit ? Item::kDebit : Item::kCredit;
        EXPECT_EQ(row->elements.Element(Item::kItem)->text, c.item) << i;
        EXPECT_EQ(row->elements.Element(shown)->text, c.figure) << i;
        EXPECT_TRUE(row->elements.Element(shown)->IsVisible()) << i;
        EXPECT_TRUE(row->elements.Element(shown + 1)->IsVisible()) << i;
        EXPECT_FALSE(row->elements.Element(hidden)->IsVisible()) << i;
        EXPECT_FALSE(row->elements.Element(hidden + 1)->IsVisible()) << i;
        const uint32_t time = finances.GetTransactions().GetRecords()[i].time;
        char clock[32];
        // The time is split into day, hour and minute: 97260 would give " 1 03:01". The leading
        // space parts the clock from the label text put before it.
        std::snprintf(clock, sizeof clock, " %u %02u:%02u", time / 86400, time / 3600 % 24, time / 60 % 60);
        EXPECT_EQ(row->elements.Element(Item::kDate)->text, Text(CDesktop::kMainText, 449) + BaseStringToWString(clock))
            << i;
    }
    EXPECT_EQ(bookings->Row(0)->elements.Element(Item::kCredit)->textColor.colorA, credit.colorA);
    EXPECT_EQ(bookings->Row(0)->elements.Element(Item::kDebitTitle)->textColor.colorA, debit.colorA);
    // The new game's 40000 plus 1500 less 250 gives the balance after the second booking.
    EXPECT_EQ(bookings->Row(1)->elements.Element(Item::kBalance)->text, u"41,250");
}

TEST_F(LaptopMailTest, APlacedOrderIsBookedAndItsMailListed)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    Logic::Kv::CWorldFinances& finances = *World().GetFinances();
    const Logic::Kv::SItemDefinition* item = World().GetFinancesConst().GetItemTable().Find(33);
    ASSERT_NE(item, nullptr);
    // The order goes through the rules' own cart and PlaceOrder, so both the booking and the mail
    // checked below come from that one call.
    ASSERT_GT(finances.GetCart(0)->AddItem(*item), 0);
    ASSERT_TRUE(finances.PlaceOrder(0));
    // The price is taken from what left the starting 40000, so the test does not depend on the
    // item's listed cost.
    const int32_t cost = 40000 - finances.GetMoney();
    ClickTab(CLaptopWindow::kFinancial);
    using Item = CLaptopTransactionsItemWindow;
    EXPECT_EQ(bookings->Row(0)->elements.Element(Item::kItem)->text, Eng(u"Weapon shop order"));
    EXPECT_EQ(bookings->Row(0)->elements.Element(Item::kDebit)->text, Grouped(-cost));
    EXPECT_EQ(bookings->Row(0)->elements.Element(Item::kBalance)->text, Grouped(finances.GetMoney()));
    ClickTab(CLaptopWindow::kEmails);
    // The mail writes the cost in plain digits, without the thousands separators of the financial
    // page, and its text is "none", which lands between the braces.
    EXPECT_EQ(mails->Row(0)->elements.Element(Header::kSubject)->text,
              Eng(u"Order placed: " + BaseStringToWString(std::to_string(cost)) + u" credits {none}"));
}

TEST_F(LaptopMailTest, ThePersonnelTabShowsItsFixedPageAlone)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // The financial page is opened first so that there is a visible page for the personnel tab to
    // hide.
    ClickTab(CLaptopWindow::kFinancial);
    ClickTab(CLaptopWindow::kPersonnel);
    CUIWindow* personnel = laptop->Page(CLaptopWindow::kPersonnel);
    EXPECT_TRUE(personnel->IsVisible());
    EXPECT_FALSE(personnel->Children().empty()) << "its template's windows";
    EXPECT_FALSE(bookings->IsVisible());
    EXPECT_TRUE(laptop->tabs.Element(CLaptopWindow::kPersonnel)->HasFlag(WF_SELECTED));
}

// --- the quest log ------------------------------------------------------------------

class LaptopQuestLogTest : public LaptopMailTest {
protected:
    // The set's quests and, read by the rules' quest reader, 17 more active
    // ones and three more that wait (available or locked).
    void StartWithQuests()
    {
        // The definitions must be in the database before Start, because the new game makes its
        // quest states from them and FindQuestById is used on them straight after.
        std::string text;
        for (int32_t id = 100; id <= 116; ++id)
            text += "Quest(" + std::to_string(id) + ", \"Q" + std::to_string(id) + "\", 0)\n{\n    ActiveByDefault\n}\n";
        text += "Quest(200, \"Waiting\", 0)\n{\n    UnlockedByDefault\n}\n";
        text += "Quest(201, \"Closed\", 0)\n{\n}\n";
        text += "Quest(202, \"Closed too\", 0)\n{\n}\n";
        Logic::Kv::ReadQuestText(text, rules->GetCharacterDatabase().GetQuestDefinitions());
        ASSERT_NO_FATAL_FAILURE(Start());
        auto& quests = World().GetQuestManager();
        quests.FindQuestById(101)->SetState(CQuestState::STATE_COMPLETED);
        quests.FindQuestById(102)->SetState(CQuestState::STATE_FAILED);
        // 7 is neither the available nor the locked state, so the quest stays in the list; the log
        // labels it as locked and sorts it last.
        quests.FindQuestById(103)->SetState(7);
        size_t waiting = 0;
        for (const CQuestState& quest : quests.GetStates())
            waiting += quest.GetState() == CQuestState::STATE_AVAILABLE || quest.GetState() == CQuestState::STATE_LOCKED;
        // 17 added active quests and the set's patrol make 18, one more than a page's 17 rows. The
        // five waiting ones are the three added here and two from the set; the log leaves them
        // out.
        ASSERT_EQ(quests.GetStates().size() - waiting, 18u);
        ASSERT_EQ(waiting, 5u);
    }
    std::u16string RowText(uint32_t row, uint32_t slot) const { return log->Row(row)->elements.Element(slot)->text; }
    std::u16string PageView() const { return log->elements.Element(Log::kPageView)->text; }
    bool Shown(uint32_t slot) const { return log->elements.Element(slot)->IsVisible(); }
};

TEST_F(LaptopQuestLogTest, EighteenKnownQuestsTakeTwoPagesSortedByStateWithTheLockedOneLast)
{
    ASSERT_NO_FATAL_FAILURE(StartWithQuests());
    ClickTab(CLaptopWindow::kFiles);
    EXPECT_EQ(PageView(), u"1/2");
    using Row = CLaptopQuestHeaderWindow;
    // The set's patrol comes first: active, with its time limit.
    EXPECT_EQ(log->Row(0)->questId, 10);
    EXPECT_EQ(RowText(0, Row::kName), Text(CDesktop::kQuestText, 10));
    EXPECT_EQ(RowText(0, Row::kStatus), Text(CDesktop::kMainText, 499));
    EXPECT_EQ(RowText(0, Row::kDaysLeft), u"3");
    EXPECT_EQ(RowText(1, Row::kDaysLeft), u"-") << "no time limit";
    // Active quests come first: the patrol, 100 and 104 to 116 take rows 0 to 14. The completed
    // quest follows on row 15 and the failed one on row 16.
    EXPECT_EQ(log->Row(15)->questId, 101);
    EXPECT_EQ(RowText(15, Row::kStatus), Text(CDesktop::kMainText, 500));
    EXPECT_EQ(log->Row(16)->questId, 102);
    EXPECT_EQ(RowText(16, Row::kStatus), Text(CDesktop::kMainText, 501));
    EXPECT_EQ(RowText(16, Row::kDaysLeft), u"-");
    for (uint32_t i = 0; i < Log::kRowCount; ++i)
        EXPECT_TRUE(log->Row(i)->IsVisible()) << i;
    // The loop relies on the selection's slots being numbered in one run from kSelName to
    // kSelReportButton.
    for (uint32_t slot = Log::kSelName; slot <= Log::kSelReportButton; ++slot)
        EXPECT_FALSE(Shown(slot)) << "nothing selected: " << slot;

    Click(log->elements.Element(Log::kNextPage)->rect);
    EXPECT_EQ(PageView(), u"2/2");
    ASSERT_TRUE(log->Row(0)->IsVisible());
    EXPECT_EQ(log->Row(0)->questId, 103) << "the 18th, after the ended ones";
    EXPECT_EQ(RowText(0, Row::kStatus), u"<locked>");
    EXPECT_EQ(RowText(0, Row::kDaysLeft), u"-") << "not the figure the row showed before";
    for (uint32_t i = 1; i < Log::kRowCount; ++i)
        EXPECT_FALSE(log->Row(i)->IsVisible()) << i;
    Click(log->elements.Element(Log::kNextPage)->rect);
    EXPECT_EQ(PageView(), u"2/2") << "no page past the last";
    Click(log->elements.Element(Log::kPrevPage)->rect);
    EXPECT_EQ(PageView(), u"1/2");
    EXPECT_EQ(log->Row(0)->questId, 10);
}

TEST_F(LaptopQuestLogTest, ARowSelectsItsQuestAndAnIdTheManagerLacksSelectsNothing)
{
    ASSERT_NO_FATAL_FAILURE(StartWithQuests());
    ClickTab(CLaptopWindow::kFiles);
    Click(log->Row(0)->button->rect);
    EXPECT_EQ(log->selected, 10);
    EXPECT_TRUE(Shown(Log::kSelName));
    EXPECT_EQ(log->elements.Element(Log::kSelName)->text, Text(CDesktop::kQuestText, 10));
    // The description's text id depends on the state: the quest id plus 101 while active, so 111
    // here, and plus 404 once completed, so 505 for quest 101 below.
    EXPECT_EQ(log->elements.Element(Log::kSelDesc)->text, Text(CDesktop::kQuestText, 10 + 101));
    EXPECT_TRUE(Shown(Log::kSelReportButton)) << "the patrol has a report";
    EXPECT_EQ(log->elements.Element(Log::kSelReportText)->text, Text(CDesktop::kQuestText, 1001));
    EXPECT_EQ(Text(CDesktop::kQuestText, 1001), Eng(u"Patrol report"));

    // A quest without a report keeps the report's elements hidden; the
    // completed one's description is its completion text.
    Click(log->Row(15)->button->rect);
    EXPECT_EQ(log->selected, 101);
    EXPECT_TRUE(Shown(Log::kSelName));
    EXPECT_EQ(log->elements.Element(Log::kSelDesc)->text, Text(CDesktop::kQuestText, 101 + 404));
    EXPECT_FALSE(Shown(Log::kSelReportView));
    EXPECT_FALSE(Shown(Log::kSelReportText));
    EXPECT_FALSE(Shown(Log::kSelReportButton));

    ClickSpareButton(*log, Log::kSelectCommand, 999);
    // An unknown id clears the selection to -1 instead of keeping quest 101, and the details are
    // hidden again.
    EXPECT_EQ(log->selected, -1);
    for (uint32_t slot = Log::kSelName; slot <= Log::kSelReportButton; ++slot)
        EXPECT_FALSE(Shown(slot)) << slot;
    // The log's own report button is hidden now, so a spare one sends the command to show that it
    // is ignored without a selection.
    ClickSpareButton(*log, Log::kReportCommand);
    EXPECT_FALSE(log->Report()->IsVisible()) << "no report without a selection";
}

TEST_F(LaptopQuestLogTest, TheReportHoldsTheLogUntilClosedAndItsPagesLinkOn)
{
    ASSERT_NO_FATAL_FAILURE(StartWithQuests());
    ClickTab(CLaptopWindow::kFiles);
    Click(log->Row(0)->button->rect);
    ASSERT_EQ(log->selected, 10);
    // The page commands of other pages do nothing here.
    for (uint32_t command : {3009u, 3010u, 3011u}) {
        // 119 is a real page group, used further down, so a command wrongly handled here would
        // have something to load.
        ClickSpareButton(*log, command, 119);
        EXPECT_EQ(log->selected, 10) << command;
        EXPECT_EQ(PageView(), u"1/2") << command;
        EXPECT_FALSE(log->Report()->IsVisible()) << command;
        EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kLaptop) << command;
    }

    Click(log->elements.Element(Log::kSelReportButton)->rect);
    CLaptopQuestReportWindow* report = log->Report();
    ASSERT_TRUE(report->IsVisible());
    EXPECT_TRUE(log->Row(0)->button->HasFlag(WF_DISABLED));
    EXPECT_FALSE(report->HasFlag(WF_DISABLED));
    EXPECT_EQ(report->elements.Element(0)->text, Eng(u"Patrol report"));
    CLaptopBrowserURLWindow* content = report->Content();
    ASSERT_TRUE(content->IsVisible());
    // Report 1's first page is group 118, whose link leads to 119.
    CUIWindowButtonElement* next = FindButton(*content, CLaptopQuestReportWindow::kLoadCommand);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->parameter, 119u);
    Click(next->rect);
    // The click loads another page into the same content window, so the link is looked up again
    // rather than read through the earlier pointer.
    CUIWindowButtonElement* onward = FindButton(*content, CLaptopQuestReportWindow::kLoadCommand);
    ASSERT_NE(onward, nullptr);
    EXPECT_EQ(onward->parameter, 120u) << "page 119's link";
    EXPECT_TRUE(content->IsVisible());
    // A click on the disabled log's rows selects nothing.
    Click(log->Row(1)->button->rect);
    EXPECT_EQ(log->selected, 10);

    Click(FindButton(*report, Log::kCloseReportCommand)->rect);
    EXPECT_FALSE(report->IsVisible());
    EXPECT_FALSE(log->Row(0)->button->HasFlag(WF_DISABLED));
    // The same click that did nothing while the report was open now selects the row, which shows
    // that the open report was what blocked it.
    Click(log->Row(1)->button->rect);
    EXPECT_EQ(log->selected, log->Row(1)->questId);
}

TEST(LaptopQuestReportPages, TheTableMapsReportsZeroToSixAndNothingElse)
{
    // Report 0 has group 110, apart from the rest; the other reports tried lie at 117 plus their
    // number, as 3 gives 120. Numbers past 6 and negative ones must be refused.
    const struct {
        int32_t report;
        bool found;
        uint32_t group;
    } cases[] = {{0, true, 110}, {1, true, 118}, {3, true, 120}, {6, true, 123}, {7, false, 0}, {-1, false, 0},
                 {-2, false, 0}};
    for (const auto& c : cases) {
        uint32_t group = 0;
        EXPECT_EQ(Log::FindReportPage(c.report, group), c.found) << c.report;
        // The group is compared only when a page was found; the zeros in the refused cases are
        // fillers, and what the call leaves in group then is not tested.
        if (c.found) {
            EXPECT_EQ(group, c.group) << c.report;
        }
    }
}

}  // namespace
