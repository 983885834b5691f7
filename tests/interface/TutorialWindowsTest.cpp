// The tutorial's panel and windows as the game desktop builds and updates
// them: the tutorial started by a click on the main menu, the tutorial's
// progress set by the test, voice lengths from a fake that answers chosen
// lengths, frames of 1/60 s.
#include "tests/interface/StatusWindowsTestSupport.h"

#include "game/Tutorial.h"
#include "interface/TutorialWindows.h"

#include <algorithm>
#include <tuple>

using namespace Client::Interface;
using namespace dtest;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
// A timer's end is seen in the frame after it ran out, per stage.
constexpr float kTolerance = 4.0f * kFrame;
constexpr uint32_t kStartTutorial = 3210, kOpenOptions = 2202, kCloseOverlay = 416;

// The panel under test reads its step from the progress member and plays into the fake voices, so
// a test changes a field of progress, runs frames and looks at the two windows. No level or real
// tutorial takes part.
class TutorialWindowsTest : public StatusWindowsTest {
protected:
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        // The one module button rectangle serves two purposes: clicked on the main menu it starts
        // the tutorial, clicked on the combat HUD it opens the options. Which module is current
        // decides the command.
        SDesktopCreators creators = Creators({0, kOpenOptions, kStartTutorial}, {0, 0, 0, 0, 0, 0, kCloseOverlay});
        creators.tutorialPanel = GameWindowCreators().tutorialPanel;
        MakeDesktop(creators);
        panel = dynamic_cast<CTutorialPanel*>(desktop->GetTutorialPanel());
        ASSERT_NE(panel, nullptr);
        panel->SetVoices(&voices);
        // Evaluated at each call, so a test may change present or progress between frames. A null
        // return stands for a game without a tutorial.
        panel->tutorial = [this]() -> const STutorialProgress* { return present ? &progress : nullptr; };
        desktop->SwitchModule(CDesktop::kMainMenu, false);
    }
    void StartTutorial()
    {
        // Needs the main menu to be the current module, since the same click on the combat HUD
        // would open the options instead.
        Click(ModuleButtonRect());
        ASSERT_EQ(desktop->GetCurrentModule(), CDesktop::kCombatHUD);
        ASSERT_TRUE(rules->IsNewGameMode());
    }
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            // The clock moves by the same step as the desktop, so differences of voices.clock can
            // be compared with the panel's timers.
            voices.Advance(kFrame);
            Frame(kFrame);
        }
    }
    // Frames until the condition holds; the seconds it took.
    template <typename Condition>
    float StepUntil(Condition condition, float limit = 20.0f)
    {
        // The condition is tested before the first frame, so one that already holds gives 0.
        // Reaching the limit ends the wait without a failure; callers must check the time returned
        // or the state afterwards.
        const float start = voices.clock;
        while (!condition() && voices.clock - start < limit)
            Step();
        return voices.clock - start;
    }
    std::u16string Help(uint32_t id) const { return desktop->GetText(CDesktop::kHelpText, id); }
    CTutorialMainWindow& Message() const { return *panel->messageWindow; }
    CTutorialResultWindow& Result() const { return *panel->resultWindow; }
    int Sounds(int32_t sound) const
    {
        // Counts over all recorded sounds, so an expected 1 also shows that the sound was not
        // repeated in later frames.
        return int(std::count(desktop->sounds.begin(), desktop->sounds.end(), sound));
    }

    CFakeVoices voices;
    STutorialProgress progress;
    bool present = true;
    CTutorialPanel* panel = nullptr;
};

TEST_F(TutorialWindowsTest, TheIntroPlaysFirstAndStepZeroIsShownWithItsVoiceThreeAndAHalfSecondsAfterIt)
{
    StartTutorial();
    ASSERT_NE(voices.Find(0, 0), nullptr);
    const float introTime = voices.Find(0, 0)->time;
    // The 4 s are the length of the intro's voice, the same 4 s that the wait for the first
    // message below starts with.
    EXPECT_FLOAT_EQ(game->tutorialStartTime, 4.0f + 5.0f) << "the intro's length handed to the desktop";
    EXPECT_FALSE(Message().IsVisible());
    const float waited = StepUntil([&] { return Message().IsVisible(); });
    // Each stage ends in the frame after its timer ran out.
    EXPECT_NEAR(waited, 4.0f + 3.5f, kTolerance);
    // The message texts checked in these tests lie at 693 plus the step: step 0 is 693, step 6 is
    // 699, step 7 is 700.
    EXPECT_EQ(Message().elements.Element(CTutorialMainWindow::kText)->text, Help(693));
    ASSERT_NE(voices.Find(0, 1), nullptr);
    EXPECT_NEAR(voices.Find(0, 1)->time - introTime, 4.0f + 3.5f, kTolerance);
    // Fading in over 0.3 s.
    EXPECT_LT(Message().alpha, 0.5f);
    // 20 frames are 0.33 s, just past the 0.3 s fade.
    Step(20);
    EXPECT_FLOAT_EQ(Message().alpha, 1.0f);
    EXPECT_FALSE(Result().IsVisible()) << "no result for the start";
}

// Counted from the praise, the old message starts to fade at 1 s, step 7's voice comes at 3.5 s
// and the praise itself starts to fade at 4 s, so praise and new message overlap for half a
// second.
TEST_F(TutorialWindowsTest, CompletingStepSixPraisesItAndShowsStepSevenWithItsVoice)
{
    progress.step = 6;
    StartTutorial();
    StepUntil([&] { return Message().IsVisible(); });
    EXPECT_EQ(Message().elements.Element(CTutorialMainWindow::kText)->text, Help(699));
    EXPECT_EQ(voices.Find(0, 6), nullptr) << "step 6 has no voice";
    // A full second lets the message finish fading in, so the fade seen later can only be the one
    // that the step change causes.
    Step(60);

    progress.step = 7;
    Step();
    EXPECT_TRUE(Result().IsVisible());
    EXPECT_EQ(Result().elements.Element(CTutorialResultWindow::kText)->text, Help(1101));
    EXPECT_TRUE(Result().elements.Element(CTutorialResultWindow::kSuccess)->IsVisible());
    EXPECT_FALSE(Result().elements.Element(CTutorialResultWindow::kFail)->IsVisible());
    EXPECT_EQ(Sounds(21), 1);
    // Looked up with -1 because the test does not pin which of the praising voices is played.
    ASSERT_NE(voices.Find(1, -1), nullptr) << "a right_ voice";
    const float praised = voices.Find(1, -1)->time;

    const float fading = StepUntil([&] { return Message().fader.state == CUIFader::kFadingOut; });
    EXPECT_NEAR(fading, 1.0f, kTolerance) << "the old message fades a second after the praise";
    StepUntil([&] { return voices.Find(0, 2) != nullptr; });
    ASSERT_NE(voices.Find(0, 2), nullptr);
    // Taken from the voice's own start time, because the wait for the fade has already used up
    // about one of the 3.5 seconds.
    EXPECT_NEAR(voices.Find(0, 2)->time - praised, 3.5f, kTolerance);
    EXPECT_TRUE(Message().IsVisible());
    EXPECT_EQ(Message().elements.Element(CTutorialMainWindow::kText)->text, Help(700));
    StepUntil([&] { return Result().fader.state == CUIFader::kFadingOut; });
    EXPECT_NEAR(voices.clock - praised, 4.0f, kTolerance) << "the praise stays 4 s";
    Step(30);
    EXPECT_FALSE(Result().IsVisible());
}

TEST_F(TutorialWindowsTest, AFailedStepIsExplainedOnceHoweverLongItStaysFailed)
{
    progress.step = 3;
    StartTutorial();
    StepUntil([&] { return Message().IsVisible(); });
    progress.result = STutorialProgress::kFailed;
    progress.failedStep = 3;
    // 300 frames are 5 s, which covers the 4.5 s of the explanation and leaves half a second for
    // its fade. The progress reports the failure in every one of them, so a panel that reacted to
    // the state instead of its change would repeat the sound.
    Step(300);
    EXPECT_EQ(Sounds(20), 1);
    EXPECT_EQ(voices.Count(2, -1), 1) << "one wrong_ voice";
    EXPECT_EQ(Result().elements.Element(CTutorialResultWindow::kText)->text, Help(897));
    EXPECT_TRUE(Result().elements.Element(CTutorialResultWindow::kFail)->IsVisible());
    EXPECT_FALSE(Result().elements.Element(CTutorialResultWindow::kSuccess)->IsVisible());
    EXPECT_FALSE(Result().IsVisible()) << "gone after 4.5 s and its fade";
}

TEST_F(TutorialWindowsTest, TheTimersStandStillWhileTheOptionsAreOpen)
{
    StartTutorial();
    Step(60);
    Click(ModuleButtonRect());
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kOptions);
    const float intro = panel->introTimer;
    EXPECT_GT(intro, 2.0f);
    // 10 s is longer than the whole 7.5 s from intro to first message, so a timer that kept
    // running would have shown the message and started its voice.
    Step(600);
    EXPECT_EQ(panel->introTimer, intro);
    EXPECT_FALSE(Message().IsVisible());
    EXPECT_EQ(voices.Find(0, 1), nullptr);
    SettleOverlay();
    Click(OverlayButtonRect());
    ASSERT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    // Read again after closing, since the frames of the closing click may already have run the
    // timer down a little.
    const float left = panel->introTimer;
    EXPECT_NEAR(left, intro, 0.11f) << "at most the closing click's frames";
    const float waited = StepUntil([&] { return Message().IsVisible(); });
    EXPECT_NEAR(waited, left + 3.5f, kTolerance) << "from where the timers stood";
}

TEST_F(TutorialWindowsTest, AStepBackShowsTheEarlierMessageAfterThreeSeconds)
{
    progress.step = 9;
    StartTutorial();
    StepUntil([&] { return Message().IsVisible(); });
    EXPECT_EQ(voices.Count(0, 3), 1);
    progress.step = 8;
    Step();
    // The shown step follows at once, while the text on screen changes only when the 3 s are over.
    EXPECT_EQ(panel->shownStep, 8);
    // Waits for the text and not for visibility, because the message of step 9 is still showing
    // when the wait begins.
    const float waited = StepUntil([&] {
        return Message().elements.Element(CTutorialMainWindow::kText)->text == Help(701);
    });
    EXPECT_NEAR(waited, 3.0f, kTolerance);
    EXPECT_EQ(Sounds(21), 0) << "no praise for going back";
}

TEST_F(TutorialWindowsTest, AFinishedOrMissingTutorialFadesBothWindowsOut)
{
    for (bool missing : {false, true}) {
        // The second round starts from fresh progress and from the main menu, as the first round
        // left the tutorial finished and the combat HUD current.
        progress = STutorialProgress{};
        present = true;
        desktop->SwitchModule(CDesktop::kMainMenu, false);
        StartTutorial();
        StepUntil([&] { return Message().IsVisible(); });
        Step(30);
        if (missing)
            present = false;
        else
            progress.finished = true;
        const float faded = StepUntil([&] { return !Message().IsVisible(); });
        EXPECT_NEAR(faded, 0.4f, kTolerance) << missing;
    }
}

TEST_F(TutorialWindowsTest, OutsideTheTutorialGameThePanelKeepsItsWindowsHiddenAndTheVoiceStopped)
{
    StartTutorial();
    StepUntil([&] { return Message().IsVisible(); });
    // The progress stays present and unfinished, so it is the change of game mode alone that hides
    // the windows, within one frame and without the 0.4 s fade.
    game->StartNewGame(0);
    // Read after the new game has started, so that only a stop made during the panel's next frame
    // counts.
    const int stops = voices.stops;
    Step();
    EXPECT_FALSE(Message().IsVisible());
    EXPECT_FALSE(Result().IsVisible());
    EXPECT_GT(voices.stops, stops);
}

// The panel as the game desktop makes it, reading the game's own tutorial:
// the tutorial entered from the main menu, the level loaded and started as
// the client enters it, and step 0's message shown once the level's
// tutorial has begun it.
class CEnteringCallbacks : public CRecordingCallbacks {
public:
    // Records the call first, for the test to read from the log, then loads the level within the
    // same call. A load that leaves no level is not started.
    void EnterMap(const std::string& mapName, int32_t flag) override
    {
        CRecordingCallbacks::EnterMap(mapName, flag);
        CBaseProgress progress;
        game->LoadLevel(mapName, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
        if (game->GetLevel() != nullptr)
            game->StartLevel(progress);
    }
    // Borrowed from the fixture, and to be set before the tutorial is clicked, as EnterMap uses it
    // unchecked.
    Game::Kv::CSystem* game = nullptr;
};

// Here the panel's tutorial source is left as the desktop made it; only the voices are replaced.
class TutorialPanelOnTheGameTest : public StatusWindowsTest {
protected:
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be asked for
        // before game is used.
        if (HasFatalFailure())
            return;
        CBaseProgress progress;
        ASSERT_TRUE(game->LoadDefinitions("main", progress, true));
        entering.game = game.get();
        desktop = std::make_unique<CTestDesktop>(game.get(), &entering, dataFolder, SUIRect{0, 0, 1280, 1024});
        desktop->creators = Creators({0, kOpenOptions, kStartTutorial}, {0, 0, 0, 0, 0, 0, kCloseOverlay});
        desktop->creators.tutorialPanel = GameWindowCreators().tutorialPanel;
        desktop->BuildWindows(progress);
        panel = dynamic_cast<CTutorialPanel*>(desktop->GetTutorialPanel());
        ASSERT_NE(panel, nullptr);
        panel->SetVoices(&voices);
        desktop->SwitchModule(CDesktop::kMainMenu, false);
    }
    // The game's frame, then the desktop's, as the client runs them.
    void Step()
    {
        voices.Advance(kFrame);
        input->Update();
        // On the main menu there is no level to tick yet, so only the desktop runs and the frame
        // number stays put.
        if (game->GetLevel() != nullptr)
            game->Tick(kFrame, 100000.0f, frames++, 0);
        desktop->Update(kFrame);
    }
    CTutorialMainWindow& Message() const { return *panel->messageWindow; }

    CEnteringCallbacks entering;
    CFakeVoices voices;
    CTutorialPanel* panel = nullptr;
    int32_t frames = 0;
};

TEST_F(TutorialPanelOnTheGameTest, StepZerosMessageShowsOnceTheLevelsTutorialHasBegun)
{
    EXPECT_EQ(game->GetTutorial(), nullptr);
    Click(ModuleButtonRect());
    ASSERT_EQ(desktop->GetCurrentModule(), CDesktop::kCombatHUD);
    ASSERT_EQ(entering.log.size(), 1u);
    EXPECT_EQ(entering.log[0], "enter tutorial.lvl 0");
    const Game::Kv::CTutorial* tutorial = game->GetTutorial();
    ASSERT_NE(tutorial, nullptr) << "the level's start makes the tutorial";
    int frame = 0;
    // At most 1200 frames, 20 s of play, so a message that never comes fails the assertion below
    // instead of hanging the test.
    while (!Message().IsVisible() && frame++ < 1200)
        Step();
    ASSERT_TRUE(Message().IsVisible()) << "the panel follows the game's tutorial";
    EXPECT_TRUE(tutorial->stepBegun);
    EXPECT_EQ(tutorial->currentStep, 0);
    EXPECT_EQ(Message().elements.Element(CTutorialMainWindow::kText)->text,
              desktop->GetText(CDesktop::kHelpText, 693));
}

TEST(TutorialStepVoices, OnlyTheTableStepsSpeak)
{
    // Voice numbers do not rise with the steps throughout: step 22 has voice 7, while the later
    // steps 27 and 30 have 5 and 6.
    const std::map<int32_t, int32_t> table = {{0, 1},  {7, 2},  {9, 3},   {14, 4},  {22, 7},  {27, 5}, {30, 6},
                                              {34, 8}, {39, 9}, {46, 10}, {50, 11}, {52, 12}, {57, 13}};
    // Runs one step past the table at both ends, -1 and 58, where the answer must be -1 as for the
    // silent steps between.
    for (int32_t step = -1; step <= 58; ++step) {
        const auto found = table.find(step);
        EXPECT_EQ(CTutorialPanel::StepVoice(step), found != table.end() ? found->second : -1) << step;
    }
}

}  // namespace
