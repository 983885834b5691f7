// The quest update popup as the game desktop builds and feeds it: the
// world's changed quests, shown one after another with their fades.
#include "tests/interface/StatusWindowsTestSupport.h"

#include "interface/QuestUpdateWindow.h"
#include "logic/world/WorldQuestManager.h"
#include "ui/UIWindowElements.h"

using namespace Client::Interface;
using namespace dtest;

namespace {

// Feeds quest changes to a desktop that has the game's own quest popup and follows the popup frame
// by frame. A test sets a quest's state, passes the quest to MarkChanged and runs Frame; the popup
// then shows that quest or keeps it queued behind the one on display. The checks read the popup's
// text elements, queue, alpha and timers directly. A quest has to be marked before the frame that
// should show it, and the popup has to go idle before the next one can appear.
constexpr float kFrame = 1.0f / 60.0f;

class QuestUpdateWindowTest : public StatusWindowsTest {
protected:
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        Client::Interface::SDesktopCreators creators = Creators({}, {});
        // Only the popup's creator comes from the game's own set; the others stay as Creators
        // gives them.
        creators.questUpdate = GameWindowCreators().questUpdate;
        MakeDesktop(creators);
        popup = dynamic_cast<CQuestUpdateWindow*>(desktop->GetQuestUpdateWindow());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use popup
        // without checking it.
        ASSERT_NE(popup, nullptr);
        game->StartNewGame(0);
        desktop->SwitchModule(CDesktop::kStrategicMap, false);
    }
    Logic::Kv::CQuestState& Quest(int32_t id)
    {
        Logic::Kv::CQuestState* quest = World().GetQuestManager().FindQuestById(id);
        EXPECT_NE(quest, nullptr) << id;
        return *quest;
    }
    std::u16string Text(uint32_t slot) const { return popup->elements.Element(slot)->text; }

    CQuestUpdateWindow* popup = nullptr;
};

TEST_F(QuestUpdateWindowTest, TheSecondOfTwoUpdatesShowsWhenTheFirstHasFadedOut)
{
    Logic::Kv::CQuestState& hunt = Quest(10);
    Logic::Kv::CQuestState& delivery = Quest(20);
    hunt.SetState(1);
    delivery.SetState(2);
    World().GetQuestManager().MarkChanged(&hunt);
    Frame(kFrame);
    // Marked one frame after the first, so the first is already on display and this one has to
    // wait in the queue.
    World().GetQuestManager().MarkChanged(&delivery);
    Frame(kFrame);
    EXPECT_EQ(Text(CQuestUpdateWindow::kName), desktop->GetText(CDesktop::kQuestText, 10));
    EXPECT_EQ(Text(CQuestUpdateWindow::kStatus), desktop->GetText(CDesktop::kMainText, 500));
    // The text id is a base chosen by the state plus the quest id: state 1 gives 404 + 10 = 414,
    // and the second quest in state 2 gives 303 + 20 = 323.
    EXPECT_EQ(Text(CQuestUpdateWindow::kDesc), desktop->GetText(CDesktop::kQuestText, 404 + 10));
    EXPECT_EQ(popup->Queue().size(), 1u);

    // Starts at 1 because the frame that queued the second quest already counts towards the first
    // one's time. The limit of 1000 ends the loop if the popup never moves on.
    int frames = 1;
    float peak = 0.0f;
    while (popup->shown.questId == 10 && frames < 1000) {
        peak = std::max(peak, popup->alpha);
        Frame(kFrame);
        ++frames;
    }
    EXPECT_FLOAT_EQ(peak, 1.0f);
    // 5.5 s are 330 frames, and the tolerance accepts 328 to 332.
    EXPECT_NEAR(frames * kFrame, 4.5f + 1.0f, 2.5f * kFrame) << "after the first appeared";
    EXPECT_EQ(Text(CQuestUpdateWindow::kName), desktop->GetText(CDesktop::kQuestText, 20));
    EXPECT_EQ(Text(CQuestUpdateWindow::kStatus), desktop->GetText(CDesktop::kMainText, 501));
    EXPECT_EQ(Text(CQuestUpdateWindow::kDesc), desktop->GetText(CDesktop::kQuestText, 303 + 20));
    // Fading in over half a second.
    for (int i = 0; i < 15; ++i)
        Frame(kFrame);
    // 15 frames are 0.25 s, half of the fade; the tolerance of 0.05 is one and a half frames'
    // worth of alpha.
    EXPECT_NEAR(popup->alpha, 0.5f, 0.05f);
    EXPECT_NEAR(popup->elements.Element(CQuestUpdateWindow::kName)->alpha, popup->alpha, 1e-6f);
}

TEST_F(QuestUpdateWindowTest, StatusAndDescriptionFollowTheStateAndTheReadyFlag)
{
    const struct {
        int32_t state;
        uint32_t status;  // 0: "<locked>"
        uint32_t descBase;
    } cases[] = {{0, 499, 101}, {1, 500, 404}, {2, 501, 303}, {3, 0, 101}, {4, 0, 101}};
    for (const auto& c : cases) {
        Logic::Kv::CQuestState& quest = Quest(30);
        quest.SetState(c.state);
        World().GetQuestManager().MarkChanged(&quest);
        // One frame is enough to show the quest, since the wait at the end of each round leaves
        // the popup idle.
        Frame(kFrame);
        if (c.status == 0)
            EXPECT_EQ(Text(CQuestUpdateWindow::kStatus), u"<locked>") << c.state;
        else
            EXPECT_EQ(Text(CQuestUpdateWindow::kStatus), desktop->GetText(CDesktop::kMainText, c.status)) << c.state;
        EXPECT_EQ(Text(CQuestUpdateWindow::kDesc), desktop->GetText(CDesktop::kQuestText, c.descBase + 30))
            << c.state;
        // Without this, a missing text would pass above as two equal empty strings.
        EXPECT_FALSE(Text(CQuestUpdateWindow::kDesc).empty());
        // Until the next one can show.
        while (popup->displayTimer >= 0.0f || popup->fade >= 0.0f)
            Frame(kFrame);
    }
}

TEST_F(QuestUpdateWindowTest, NothingIsShownBeforeAQuestChanges)
{
    for (int i = 0; i < 30; ++i)
        Frame(kFrame);
    EXPECT_EQ(popup->alpha, 0.0f);
    // A negative timer means that nothing is on display.
    EXPECT_LT(popup->displayTimer, 0.0f);
}

}  // namespace
