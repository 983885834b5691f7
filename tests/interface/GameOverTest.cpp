// The game-over module as the game desktop builds it, on the demo data set's
// world: the outro chains of a defeat and a victory, each step a click on
// the next button, the farewells of the surviving mercenaries with voices of
// chosen lengths, and a fresh start at every showing.
#include "tests/interface/StatusWindowsTestSupport.h"

#include "interface/GameOver.h"
#include "interface/InterfaceVideo.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/video/ToolVideoWriter.h"
#include "ui/UIDisplayVideoElement.h"
#include "ui/UIVideo.h"
#include "ui/UIWindowElements.h"

using namespace Client::Interface;
using namespace dtest;

namespace {

// One step of the tests' clock. Voices and desktop are advanced by the same amount, so 60 steps
// make one second for both.
constexpr float kFrame = 1.0f / 60.0f;

// Fixture with the game's own game-over module on a test desktop and a fake voice player that
// records what is spoken. Tests switch to the module, click or step through frames, and read its
// state directly.
class GameOverTest : public StatusWindowsTest {
protected:
    void SetUp() override
    {
        StatusWindowsTest::SetUp();
        // Seven small videos, outro_0 to outro_6, with first colours 10 to 70, so that whichever
        // outro the module picks has a file to open.
        for (int32_t i = 0; i < 7; ++i) {
            SToolVideo video;
            video.firstColour = 10 * (i + 1);
            DemoFolder().Write("videos\\outro_" + std::to_string(i) + ".wmv", ToolWriteVideo(video));
        }
        // The data folder is global state. The old value is kept before anything below can fail,
        // because TearDown puts it back even when the assertion in SetUp stops the test.
        previousFolder = GetDataFolder();
        SetDataFolder(dataFolder);
        SDesktopCreators creators = Creators({}, {});
        // Only the game-over entry is replaced by the game's creator; the other modules stay as
        // the test support supplies them.
        creators.modules[CDesktop::kGameOver] = GameWindowCreators().modules[CDesktop::kGameOver];
        MakeDesktop(creators);
        module = dynamic_cast<CGameOver*>(desktop->GetModule(CDesktop::kGameOver));
        ASSERT_NE(module, nullptr);
        module->SetVoices(&voices);
        game->StartNewGame(0);
        // Every test starts outside the game-over module, so its first switch there is a real
        // showing.
        desktop->SwitchModule(CDesktop::kStrategicMap, false);
    }
    void TearDown() override
    {
        SetDataFolder(previousFolder);
        StatusWindowsTest::TearDown();
    }
    // The antagonist joins the world with the level he fights in.
    void MarkDead(const std::string& name)
    {
        // Only the antagonist may be missing from the world and is then created here. Any other
        // unknown name fails the assertion, which leaves this helper but not the calling test.
        Logic::Kv::CWorldCharacter* character = World().FindCharacterByName(name);
        if (character == nullptr && name == Logic::Kv::CWorld::ANTAGONIST_NAME)
            character = World().CreateCharacterFromTemplate(name, -1);
        ASSERT_NE(character, nullptr) << name;
        // The flag is added to those already set, so the character's other flags survive.
        character->SetFlags(character->GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DEAD);
    }
    void Next() { Click(module->screen->elements.Button(CGameOverScreen::kNext)->rect); }
    // The voices move before the desktop's frame, so a line that runs out in this step has already
    // ended when the module looks at it.
    void Step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            voices.Advance(kFrame);
            Frame(kFrame);
        }
    }
    // The videos shown from the switch to the module until it is left.
    std::vector<std::string> Chain()
    {
        std::vector<std::string> videos;
        desktop->SwitchModule(CDesktop::kGameOver, false);
        // The limit of 10 ends the loop if the chain never leaves the module; the longest chain
        // expected here has four videos.
        while (desktop->GetCurrentModule() == CDesktop::kGameOver && videos.size() < 10) {
            EXPECT_TRUE(module->screen->IsVisible());
            // The name is taken before the click, since Next already opens the following outro or
            // leaves.
            videos.push_back(module->videoName);
            Next();
        }
        return videos;
    }
    std::u16string Text() const { return module->screen->elements.Element(CGameOverScreen::kText)->text; }

    std::string previousFolder;
    CFakeVoices voices;
    CGameOver* module = nullptr;
};

TEST_F(GameOverTest, ADefeatShowsItsOutroThenTheLastAndReturnsToTheMainMenu)
{
    desktop->SwitchModule(CDesktop::kGameOver, false);
    // The outro number and the video name can differ: a defeat starts at outro 0 but plays
    // outro_5. The text follows the number, 1330 + 0 here and 1330 + 6 for the last outro.
    EXPECT_EQ(module->outro, 0);
    EXPECT_EQ(module->videoName, "outro_5");
    EXPECT_EQ(Text(), desktop->GetText(CDesktop::kMainText, 1330));
    // The comparison above would also hold if both texts were empty, so the text itself is checked
    // too.
    EXPECT_FALSE(Text().empty());
    EXPECT_TRUE(module->screen->elements.Element(CGameOverScreen::kFrame)->IsVisible());
    ASSERT_NE(module->video, nullptr);
    EXPECT_NE(module->video->player, nullptr);
    EXPECT_EQ(module->screen->elements.Element(CGameOverScreen::kPicture)->image, nullptr) << "only the video";

    Next();
    EXPECT_EQ(module->videoName, "outro_6");
    EXPECT_EQ(Text(), desktop->GetText(CDesktop::kMainText, 1336));
    // Earlier entries are dropped, so a "reset" found below can only come from leaving the module.
    tutorial.clear();
    Next();
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kMainMenu);
    EXPECT_EQ(desktop->GetPreviousModule(), CDesktop::kGameOver);
    EXPECT_FALSE(module->IsVisible());
    EXPECT_EQ(module->outro, CGameOver::kNoOutro);
    EXPECT_EQ(module->video, nullptr) << "deleted on leaving";
    EXPECT_NE(std::find(tutorial.begin(), tutorial.end(), "reset"), tutorial.end()) << "the tutorial panel reset";
    EXPECT_TRUE(voices.mercs.empty()) << "no farewells after a defeat";
}

TEST_F(GameOverTest, VictoryChainsFollowTheStoryCharacterAndTheStoryQuest)
{
    // With this character dead the chain opens with outro_0 instead of the outro_5 of a defeat.
    MarkDead("General");
    EXPECT_EQ(Chain(), (std::vector<std::string>{"outro_0", "outro_3", "outro_1", "outro_6"}))
        << "the story character alive, quest 28 not fulfilled";
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kMainMenu);

    // The world is kept from the first chain, so the death of the story character is the only
    // thing changed, and only the second video differs: outro_4 for outro_3.
    MarkDead(CGameOver::kStoryCharacter);
    EXPECT_EQ(Chain(), (std::vector<std::string>{"outro_0", "outro_4", "outro_1", "outro_6"}))
        << "the story character dead";
}

TEST_F(GameOverTest, TheSurvivorsSayFarewellEachWhenThePreviousLineHasEnded)
{
    MarkDead("General");
    MarkDead("Lena");
    // The dead Lena's voice, number 4, gets a length as well. If she were wrongly queued, she
    // would be recorded and the count below would be 4.
    voices.lengths = {{1, 1.0f}, {2, 2.0f}, {3, 3.0f}, {4, 4.0f}};
    desktop->SwitchModule(CDesktop::kGameOver, false);
    ASSERT_EQ(module->Speakers(), (std::deque<int32_t>{1, 2, 3})) << "the living, in the team's order";
    // The three lines last 1 + 2 + 3 = 6 seconds. Running for 8 lets the last one end and would
    // leave room for a wrong fourth speaker to start at about 6.
    for (int i = 0; i < 60 * 8; ++i)
        Step();
    ASSERT_EQ(voices.mercs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(voices.mercs[i].category, int32_t(i + 1));
        EXPECT_EQ(voices.mercs[i].message, 55);
    }
    // Each gap equals the length of the line before it. The tolerance of 2.5 frames, about 0.04
    // seconds, is there because an ended line is only noticed on a frame.
    EXPECT_NEAR(voices.mercs[1].time - voices.mercs[0].time, 1.0f, 2.5f * kFrame);
    EXPECT_NEAR(voices.mercs[2].time - voices.mercs[1].time, 2.0f, 2.5f * kFrame);
    EXPECT_TRUE(module->Speakers().empty());
}

TEST_F(GameOverTest, AMercenaryWithoutAVoiceIsPassedOver)
{
    MarkDead("General");
    // Number 2 has no length and so no voice. If the queue waited for him, only 1 would be
    // recorded; the three remaining lines need 3 of the 4 seconds run.
    voices.lengths = {{1, 1.0f}, {3, 1.0f}, {4, 1.0f}};
    desktop->SwitchModule(CDesktop::kGameOver, false);
    Step(60 * 4);
    std::vector<int32_t> spoken;
    for (const auto& played : voices.mercs)
        spoken.push_back(played.category);
    EXPECT_EQ(spoken, (std::vector<int32_t>{1, 3, 4}));
}

TEST_F(GameOverTest, LeavingAndComingBackStartsAgainAtTheFirstOutroWithANewVideo)
{
    desktop->SwitchModule(CDesktop::kGameOver, false);
    Next();
    EXPECT_EQ(module->outro, 6);
    // The count is taken with the second outro open, so the return must add exactly one new video
    // and cannot reuse an old one.
    const uint32_t made = module->videosMade;
    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    EXPECT_EQ(module->video, nullptr);
    desktop->SwitchModule(CDesktop::kGameOver, false);
    EXPECT_EQ(module->outro, 0);
    EXPECT_EQ(module->videoName, "outro_5");
    EXPECT_EQ(module->videosMade, made + 1);
    // The screen keeps its own pointer to the video, which must follow the new one, as the
    // previous video was deleted on leaving.
    EXPECT_EQ(module->screen->video, module->video.get());
}

TEST_F(GameOverTest, TheFrameInWhichNextOpensTheFollowingOutroDrawsOnlyThatOutrosPictures)
{
    desktop->SwitchModule(CDesktop::kGameOver, false);
    CUIDisplayVideoElement& element = *desktop->GetVideoElement();
    // Each frame of the click drawn afresh, as the desktop's render starts
    // every frame with no pictures: whatever the frame drew must belong to
    // the player open at its end, the one the render reads.
    int drawn = 0;
    ScriptClick(*input, module->screen->elements.Button(CGameOverScreen::kNext)->rect, SUIPoint{640, 1000}, [&] {
        element.BeginFrame();
        voices.Advance(kFrame);
        Frame(kFrame);
        ASSERT_NE(module->video, nullptr);
        // The player is fetched after the frame has run, so it is the one open at the frame's end,
        // even when the click changed outros within it.
        const auto* player = dynamic_cast<const CUIVideoAVIWin32*>(module->video->player);
        ASSERT_NE(player, nullptr);
        for (const SUIVideoRGBBatch& batch : element.RGBBatches()) {
            ++drawn;
            // A picture must use one of the current player's three textures. One left from outro_5
            // after outro_6 has opened would match none of them.
            EXPECT_TRUE(batch.frame == player->Texture(0) || batch.frame == player->Texture(1) ||
                        batch.frame == player->Texture(2))
                << module->videoName;
        }
    });
    EXPECT_EQ(module->videoName, "outro_6");
    // Without any picture the loop above would check nothing and pass, so at least one must have
    // been drawn.
    EXPECT_GT(drawn, 0) << "the outro was never drawn";
}

TEST_F(GameOverTest, TheFrameInWhichTheLastNextLeavesForTheMainMenuDrawsNoOutro)
{
    desktop->SwitchModule(CDesktop::kGameOver, false);
    Next();
    ASSERT_EQ(module->videoName, "outro_6");
    CUIDisplayVideoElement& element = *desktop->GetVideoElement();
    // The last outro's player is deleted as the module is left: a picture of
    // it drawn in that frame would be read by the render after it is gone.
    int framesLeft = 0;
    ScriptClick(*input, module->screen->elements.Button(CGameOverScreen::kNext)->rect, SUIPoint{640, 1000}, [&] {
        element.BeginFrame();
        voices.Advance(kFrame);
        Frame(kFrame);
        // No video means the module has been left. There is no player to compare with then, so the
        // frame must hold no pictures at all.
        if (module->video == nullptr) {
            ++framesLeft;
            EXPECT_TRUE(element.RGBBatches().empty()) << "an outro drawn in a frame that left the module";
            return;
        }
        const auto* player = dynamic_cast<const CUIVideoAVIWin32*>(module->video->player);
        ASSERT_NE(player, nullptr);
        for (const SUIVideoRGBBatch& batch : element.RGBBatches())
            EXPECT_TRUE(batch.frame == player->Texture(0) || batch.frame == player->Texture(1) ||
                        batch.frame == player->Texture(2));
    });
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kMainMenu);
    // Shows that the check for a frame after leaving really ran during the click.
    EXPECT_GT(framesLeft, 0) << "the module was never left";
}

}  // namespace
