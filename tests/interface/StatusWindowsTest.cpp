// The event log and the global status bar in a module of the game desktop,
// driven frame by frame through the desktop's update with scripted input on
// the demo data set's world.
#include "tests/interface/StatusWindowsTestSupport.h"

#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "ui/UIFontOutput.h"
#include "ui/UITemplates.h"
#include "ui/UIWindowElements.h"

#include <cmath>

using namespace Client::Interface;
using namespace dtest;

namespace {

// The waits below are counted in frames of this length and their tolerances are multiples of it; 7
// s is 420 frames.
constexpr float kFrame = 1.0f / 60.0f;
// The game's event pictures of message kinds 0 and 1.
constexpr int32_t kReinforcementsImage = 369, kShopOrderImage = 373;

// Runs the log on the combat HUD, where the module's Update advances it. The log belongs to the
// module's window tree, so the pointer kept here is borrowed and goes stale with the desktop.
class EventLogTest : public StatusWindowsTest {
protected:
    // The base set-up has to come first because it makes the game system. The status module enters
    // itself in statusModules when its creator runs, so the log can be fetched only after the
    // desktop has built the module.
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        MakeDesktop(StatusCreators());
        desktop->SwitchModule(CDesktop::kCombatHUD, false);
        log = statusModules[CDesktop::kCombatHUD]->log;
    }
    // Looks at active rows only, so an entry still waiting in the queue, or one that has run out,
    // gives null. The first match wins; the entries of one test therefore need different texts.
    CEventLogWindow* RowShowing(const std::u16string& text) const
    {
        for (uint32_t i = 0; i < CEventLog::kRows; ++i) {
            CEventLogWindow* row = log->Row(i);
            if (row->active && row->elements.Element(CEventLogWindow::kText)->text == text)
                return row;
        }
        return nullptr;
    }
    // Measured from the log's own top, so the five resting rows stand at 0, 20, 40, 60 and 80.
    int16_t Top(const CEventLogWindow* row) const { return int16_t(row->rect.top - CStatusModule::kLogRect.top); }

    CEventLog* log = nullptr;
};

TEST_F(EventLogTest, SixEntriesFillFiveRowsAndTheSixthTakesTheFreedBottomRowAfterTheScroll)
{
    const std::u16string texts[] = {u"one", u"two", u"three", u"four", u"five", u"six"};
    for (const std::u16string& text : texts)
        log->AddEntry(kReinforcementsImage, text, 0);
    // One update moves entries from the queue into free rows: five of the six find a row here and
    // the last stays queued.
    Frame(kFrame);
    for (int i = 0; i < 5; ++i) {
        CEventLogWindow* row = RowShowing(texts[i]);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(Top(row), 20 * i) << "in posting order from the top";
        EXPECT_TRUE(row->IsVisible());
    }
    EXPECT_EQ(log->Pending().size(), 1u);

    // The top row lives 7 s; the sixth waits until then.
    int frames = 1;
    // The count starts at 1 for the frame already run above. The bound of 1000 frames, some 16.7
    // s, ends the wait if the entry does not appear, and the checks after it then fail.
    while (RowShowing(u"six") == nullptr && frames < 1000) {
        Frame(kFrame);
        ++frames;
    }
    // 2.5 frames either way accept 418 to 422 frames around the expected 420.
    EXPECT_NEAR(frames * kFrame, 7.0f, 2.5f * kFrame);
    EXPECT_EQ(RowShowing(u"one"), nullptr);
    CEventLogWindow* sixth = RowShowing(u"six");
    ASSERT_NE(sixth, nullptr);
    EXPECT_EQ(log->scrollOffset, 20 - 1) << "the first pixel moves in the frame the top row expires";

    // One pixel per frame, twenty in all; the freed row re-enters at the bottom.
    CEventLogWindow* second = RowShowing(u"two");
    ASSERT_NE(second, nullptr);
    // The frame that ended the top row has already moved the stack by one pixel, so this row
    // enters the loop at 19. Nineteen more frames of one pixel each bring it to 0.
    for (int pixel = 1; pixel < 20; ++pixel) {
        EXPECT_EQ(Top(second), 20 - pixel) << pixel;
        Frame(kFrame);
    }
    EXPECT_EQ(Top(second), 0);
    EXPECT_EQ(Top(sixth), 80) << "the bottom row";
    EXPECT_EQ(log->scrollOffset, 0);
    // A further frame after the offset has reached 0 must not move the rows again. "five" has gone
    // up by one line, from 80 to 60.
    Frame(kFrame);
    EXPECT_EQ(Top(second), 0) << "the stack rests";
    EXPECT_EQ(Top(RowShowing(u"five")), 60);
}

TEST_F(EventLogTest, ARowBelowTheTopLineKeepsItsLastSecondsUntilItMovesUp)
{
    log->AddEntry(kReinforcementsImage, u"top", 0);
    Frame(kFrame);
    // Posted a second later, it would run out before the top row.
    for (int i = 0; i < 60; ++i)
        Frame(kFrame);
    log->AddEntry(kShopOrderImage, u"below", 2);
    CEventLogWindow* top = RowShowing(u"top");
    Frame(kFrame);
    CEventLogWindow* below = RowShowing(u"below");
    ASSERT_NE(below, nullptr);
    while (top->active)
        Frame(kFrame);
    // While it waited below the top line, the row's life was not allowed to fall under
    // kWaitingLife; one frame of slack covers the step in which the top row ended.
    EXPECT_GE(below->life, CEventLogWindow::kWaitingLife - kFrame);
    EXPECT_LT(below->life, CEventLogWindow::kWaitingLife + kFrame);
    // The scroll takes 20 frames, still held; then about 1.8 s on the top line.
    int frames = 0;
    while (below->active && frames < 1000) {
        Frame(kFrame);
        ++frames;
    }
    // 1.8 s are 108 frames; with the 20 of the scroll that makes about 128.
    EXPECT_NEAR(frames * kFrame, 1.8f + 20 * kFrame, 3 * kFrame);
}

TEST_F(EventLogTest, RowsLayOutRightAlignedAndTakeTheColourOfTheirKind)
{
    const CUITemplates& templates = *desktop->GetTemplates();
    // Pairs a message kind with the template colour it must take. Kinds 1 and 7 share colour 17,
    // so the colour alone does not tell the kind.
    const struct {
        int32_t kind;
        uint32_t colour;
    } kinds[] = {{0, 34}, {2, 18}, {1, 17}, {7, 17}};
    // The text ends in the kind as one digit, by which RowShowing finds the row again; adding to
    // '0' works only for kinds below 10. Four entries fit into the five rows, so a single frame
    // shows them all.
    for (const auto& c : kinds)
        log->AddEntry(kShopOrderImage, u"Kind " + std::u16string(1, char16_t('0' + c.kind)), c.kind);
    Frame(kFrame);
    for (const auto& c : kinds) {
        CEventLogWindow* row = RowShowing(u"Kind " + std::u16string(1, char16_t('0' + c.kind)));
        ASSERT_NE(row, nullptr) << c.kind;
        const uint32_t expected = templates.GetColor(c.colour).colorA;
        CUIWindowElement* text = row->elements.Element(CEventLogWindow::kText);
        CUIWindowElement* icon = row->elements.Element(CEventLogWindow::kIcon);
        CUIWindowElement* back = row->elements.Element(CEventLogWindow::kBackground);
        EXPECT_EQ(text->textColor.kind, 4u) << c.kind;
        EXPECT_EQ(text->textColor.colorA, expected) << c.kind;
        EXPECT_EQ(text->textColor.colorB, expected) << c.kind;
        EXPECT_EQ(icon->imageColor.kind, 4u) << c.kind;
        EXPECT_EQ(icon->imageColor.colorA, expected) << c.kind;

        const SUITemplateImage* image = templates.FindImage(kShopOrderImage);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(icon->image, image->texture);
        EXPECT_EQ(icon->imageRect.left, image->rect.left);
        // The width is measured anew with the element's own font output, so the layout is checked
        // against the font and not against itself.
        const int16_t width = int16_t(text->fontOutput->GetLineWidth(text->text));
        ASSERT_GT(width, 0);
        // The 12 spare pixels are 4 between icon and text and 8 right of the text. An icon of 20
        // and a text of 50 give 82: the icon starts at right - 82, the text runs from right - 58
        // to right - 8.
        const int16_t total = int16_t(icon->Width() + width + 12);
        EXPECT_EQ(icon->rect.left, row->rect.right - total);
        EXPECT_EQ(icon->rect.top, row->rect.top);
        EXPECT_EQ(back->rect.left, icon->rect.left);
        EXPECT_EQ(back->rect.right, row->rect.right);
        EXPECT_EQ(text->rect.left, icon->rect.right + 4);
        EXPECT_EQ(text->Width(), width);
    }
    // Were the two colours equal, a row in the colour of the wrong kind would pass the checks
    // above.
    EXPECT_NE(templates.GetColor(34).colorA, templates.GetColor(17).colorA) << "a fixture where kinds differ";
}

TEST_F(EventLogTest, ARowFadesInOverTheFirstSecondsAndOutOverItsLast)
{
    log->AddEntry(kReinforcementsImage, u"fading", 0);
    Frame(kFrame);
    CEventLogWindow* row = RowShowing(u"fading");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->alpha, 0.0f) << "shown after the rows advanced";
    // 18 frames are 0.3 s. Half opacity at that point means a fade of 0.6 s, as long as the one at
    // the end.
    for (int i = 0; i < 18; ++i)
        Frame(kFrame);
    EXPECT_NEAR(row->alpha, 0.5f, 1e-3f) << "0.3 s in";
    EXPECT_NEAR(row->elements.Element(CEventLogWindow::kText)->alpha, row->alpha, 1e-6f) << "with its children";
    // With a second left the row is past its fade in and not yet in its last 0.6 s, so it has to
    // be fully opaque.
    while (row->life > 1.0f)
        Frame(kFrame);
    EXPECT_FLOAT_EQ(row->alpha, 1.0f);
    // The loop stops at most one frame below 0.3 s. A frame is 1/36 of the 0.6 s fade, about
    // 0.028, so alpha lies between 0.47 and 0.5, within the tolerance of 0.03.
    while (row->life > 0.3f)
        Frame(kFrame);
    EXPECT_NEAR(row->alpha, 0.5f, 0.03f) << "the last 0.6 s fade out";
}

TEST_F(EventLogTest, NothingAdvancesWhileTheOwnerPassesNoTime)
{
    log->AddEntry(kReinforcementsImage, u"held", 0);
    Frame(kFrame);
    CEventLogWindow* row = RowShowing(u"held");
    ASSERT_NE(row, nullptr);
    const float life = row->life;
    // The module hands its dt straight on to the log, so steps of 0 must leave the life exactly as
    // it was; the comparison has no tolerance.
    for (int i = 0; i < 100; ++i)
        Frame(0.0f);
    EXPECT_EQ(row->life, life);
}

// The bar stays null until a test calls Start, which picks the game mode and the module.
class GlobalBarTest : public StatusWindowsTest {
protected:
    // The bar is taken last, from the module switched to; a module that is not a status module
    // leaves it null. A test that drops the desktop between its cases has to call Start again
    // before it touches bar.
    void Start(int32_t mode, uint32_t module)
    {
        MakeDesktop(StatusCreators());
        game->StartNewGame(mode);
        desktop->SwitchModule(module, false);
        CStatusModule* owner = statusModules[module];
        bar = owner != nullptr ? owner->bar : nullptr;
    }
    // A picture counts as shown when the texture and the left, top and right of the source
    // rectangle match the template image; the bottom is not compared. An unknown image or a
    // missing element answers false instead of being dereferenced.
    bool ShowsImage(uint32_t slot, uint32_t image) const
    {
        const SUITemplateImage* found = desktop->GetTemplates()->FindImage(image);
        const CUIWindowElement* element = bar->elements.Element(slot);
        return found != nullptr && element != nullptr && element->image == found->texture &&
               element->imageRect.left == found->rect.left && element->imageRect.top == found->rect.top &&
               element->imageRect.right == found->rect.right;
    }
    std::u16string Text(uint32_t slot) const { return bar->elements.Element(slot)->text; }
    // The finances take changes and not totals, so the difference is booked: going from 1000 to
    // 1500 books 500. A failing ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void SetMoney(int32_t money)
    {
        Logic::Kv::CWorldFinances& finances = *World().GetFinances();
        ASSERT_TRUE(finances.ChangeMoney(money - finances.GetMoney(), 0, u"test"));
    }

    CGlobal* bar = nullptr;
};

TEST_F(GlobalBarTest, DayNumberClockAndTheDayOrNightPicture)
{
    Start(0, CDesktop::kStrategicMap);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->rect.right, 262);
    EXPECT_EQ(bar->rect.bottom, 36);
    // The cases stand on both sides of the two switches: 22:59 is day and 23:00 night, 05:59 is
    // night and 06:00 day.
    const struct {
        uint32_t time;
        const char16_t* clock;
        bool night;
    } cases[] = {
        {3 * 86400 + 23 * 3600, u"23:00", true},
        {4 * 86400 + 5 * 3600 + 59 * 60, u"05:59", true},
        {4 * 86400 + 6 * 3600, u"06:00", false},
        {4 * 86400 + 22 * 3600 + 59 * 60, u"22:59", false},
    };
    for (const auto& c : cases) {
        World().SetGameTime(c.time);
        Frame(kFrame);
        EXPECT_EQ(Text(CGlobal::kTime), c.clock);
        // The number is the count of whole days in the game time: 3 * 86400 + 23 * 3600 = 342000 s
        // is still day 3.
        EXPECT_EQ(Text(CGlobal::kDayNumber), c.time < 4 * 86400 ? u"3" : u"4");
        EXPECT_TRUE(ShowsImage(CGlobal::kDaytimeView, c.night ? CGlobal::kNightImage : CGlobal::kDayImage))
            << std::string(c.clock, c.clock + 5);
    }
}

TEST_F(GlobalBarTest, TheLaptopShowsUnreadMailOutsideTheTutorialOnly)
{
    // The last case has unread mail in the tutorial, mode 1, and still expects the plain laptop.
    const struct {
        int32_t mode;
        bool unread;
        uint32_t image;
    } cases[] = {{0, true, CGlobal::kUnreadMailImage}, {0, false, CGlobal::kLaptopImage},
                 {1, true, CGlobal::kLaptopImage}};
    for (const auto& c : cases) {
        Start(c.mode, c.mode == 1 ? CDesktop::kCombatHUD : CDesktop::kStrategicMap);
        Logic::Kv::CWorldCommunication& mail = World().GetCommunication();
        // A new game may bring mail of its own. With that marked read, the message posted below is
        // the only unread one.
        for (const auto& message : mail.GetMessages())
            mail.FindMessage(message.number)->read = 1;
        if (c.unread)
            mail.PostMessage(1, World().GetGameTime(), u"hello", 0);
        Frame(kFrame);
        EXPECT_TRUE(ShowsImage(CGlobal::kLaptop, c.image)) << c.mode << " " << c.unread;
        // Start builds a desktop for each case, so the old one is dropped before the next game
        // begins.
        desktop.reset();
    }
}

TEST_F(GlobalBarTest, TheLaptopPictureFollowsTheMailFromFrameToFrame)
{
    Start(0, CDesktop::kStrategicMap);
    Logic::Kv::CWorldCommunication& mail = World().GetCommunication();
    for (const auto& message : mail.GetMessages())
        mail.FindMessage(message.number)->read = 1;
    Frame(kFrame);
    EXPECT_TRUE(ShowsImage(CGlobal::kLaptop, CGlobal::kLaptopImage));
    mail.PostMessage(1, World().GetGameTime(), u"hello", 0);
    Frame(kFrame);
    EXPECT_TRUE(ShowsImage(CGlobal::kLaptop, CGlobal::kUnreadMailImage));
    // Setting the flag tells the bar nothing. The module calls UpdateStatus in each frame, and
    // that is where the picture turns back.
    for (const auto& message : mail.GetMessages())
        mail.FindMessage(message.number)->read = 1;
    Frame(kFrame);
    EXPECT_TRUE(ShowsImage(CGlobal::kLaptop, CGlobal::kLaptopImage));
}

TEST_F(GlobalBarTest, TheBalanceJumpsAtTheFirstUpdateThenRollsToItsTargetWithoutPassingIt)
{
    Start(0, CDesktop::kStrategicMap);
    SetMoney(1000);
    Frame(kFrame);
    // The first update takes the balance over at once instead of rolling towards it.
    EXPECT_EQ(bar->balance.shown, 1000);
    EXPECT_EQ(Text(CGlobal::kBalance), u"1,000");
    SetMoney(1500);
    std::vector<int32_t> shown;
    for (int i = 0; i < 60; ++i) {
        Frame(kFrame);
        shown.push_back(bar->balance.shown);
    }
    // The step is a tenth of the gap still left, cut to a whole number: a gap of 500 gives 50, 450
    // gives 45, 405 gives 40.
    EXPECT_EQ(shown[0], 1050);
    EXPECT_EQ(shown[1], 1095);
    EXPECT_EQ(shown[2], 1135);
    // Values that do not fall, together with a highest value of 1500, rule out a roll that passes
    // its target and comes back.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LE(shown[i - 1], shown[i]);
    EXPECT_EQ(*std::max_element(shown.begin(), shown.end()), 1500);
    EXPECT_EQ(shown.back(), 1500);
    EXPECT_EQ(Text(CGlobal::kBalance), u"1,500");
}

TEST_F(GlobalBarTest, TheLaptopButtonOpensTheLaptopOnlyOnTheStrategicMapOutsideTheTutorial)
{
    // The first case meets both conditions; each of the others breaks exactly one.
    const struct {
        int32_t mode;
        uint32_t module;
        bool enabled;
    } cases[] = {{0, CDesktop::kStrategicMap, true}, {1, CDesktop::kStrategicMap, false},
                 {0, CDesktop::kCombatHUD, false}};
    for (const auto& c : cases) {
        Start(c.mode, c.module);
        Frame(kFrame);
        CUIWindowButtonElement* laptop = bar->elements.Button(CGlobal::kLaptop);
        ASSERT_NE(laptop, nullptr);
        EXPECT_EQ(!laptop->HasFlag(WF_DISABLED), c.enabled) << c.mode << " " << c.module;
        // Disabled buttons are clicked as well, to show that the click then opens no overlay.
        Click(laptop->rect);
        EXPECT_EQ(desktop->GetOpenOverlayIndex(), c.enabled ? CDesktop::kLaptop : CDesktop::kNoOverlay)
            << c.mode << " " << c.module;
        if (c.enabled) {
            EXPECT_EQ(overlays[CDesktop::kLaptop]->received, std::vector<uint32_t>{})
                << "the laptop opens on no page";
        }
        desktop.reset();
    }
}

TEST_F(GlobalBarTest, WithoutAWorldTheLaptopStaysDisabled)
{
    // Start would begin a new game, so the desktop is set up by hand here and the bar taken from
    // its module.
    MakeDesktop(StatusCreators());
    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    bar = statusModules[CDesktop::kStrategicMap]->bar;
    Frame(kFrame);
    EXPECT_TRUE(bar->elements.Button(CGlobal::kLaptop)->HasFlag(WF_DISABLED));
}

}  // namespace
