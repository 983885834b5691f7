// The desktop's commands that start and leave games, on a game system whose
// rules run on the demo data set's world; each command is a click on a test
// module's or overlay's button.
#include "tests/interface/DesktopTestSupport.h"

#include "game/AudioManager.h"
#include "game/SightCones.h"
#include "ui/UITemplates.h"
#include "logic/System.h"
#include "logic/world/World.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldTroopManager.h"

using namespace Client::Interface;
using namespace dtest;

namespace {

// Notes the desktop's module when a level is unloaded.
class CRecordingGame : public Game::Kv::CSystem {
public:
    using Game::Kv::CSystem::CSystem;
    // The module is read before the base class unloads, so the record tells whether the switch to
    // another module had already happened. A call with no desktop attached is noted as -1.
    void EndLevel() override
    {
        unloadedInModule.push_back(desktop != nullptr ? int32_t(desktop->GetCurrentModule()) : -1);
        Game::Kv::CSystem::EndLevel();
    }
    // Not owned. Build points it at the current desktop, and it has to be null again before that
    // desktop is destroyed, or the next EndLevel reads a dead object.
    const CDesktop* desktop = nullptr;
    std::vector<int32_t> unloadedInModule;
};

class DesktopCommandsTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        userFolder = DemoFolder().root + "/user/";
        std::filesystem::create_directories(userFolder + "saves");
        auto made = std::make_unique<CRecordingGame>(dataFolder, userFolder, nullptr, nullptr);
        recording = made.get();
        game = std::move(made);
        // This alone gives the rules no world: GetWorld() stays null until a game is started,
        // which the deployment test relies on.
        game->CreateWorld(0);
        rules = game->GetKvLogicSystem();
        ASSERT_NE(rules, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so recording may still be null here.
        // Detaching first makes a level unloaded during the base's teardown count as -1 instead of
        // reaching for the desktop.
        if (recording != nullptr)
            recording->desktop = nullptr;
        DesktopTest::TearDown();
    }
    // Each list is read by window index: the value at position i is the command sent by the button
    // of module or overlay i, and zeros fill the places of windows the test does not click.
    void Build(std::vector<uint32_t> moduleCommands, std::vector<uint32_t> overlayCommands)
    {
        MakeDesktop(Creators(std::move(moduleCommands), std::move(overlayCommands)));
        recording->desktop = desktop.get();
        callbacks.desktop = desktop.get();
    }
    int32_t Track() const { return game->GetAudioManager()->MusicPlayer().CurrentTrack(); }

    std::string userFolder;
    CRecordingGame* recording = nullptr;
    Logic::Kv::CSystem* rules = nullptr;
};

// The set's four cone colours differ, so any other order shows.
TEST_F(DesktopCommandsTest, TheDesktopHandsTheConesTheSetsColoursSeventeenSixteenEighteenNineteenForEveryWorld)
{
    Build({}, {});
    // A channel is doubled and capped at 1, so 0x40 gives 128 / 255, about 0.5, and 0x80 already
    // gives 1. Channel 0 comes from bits 16 to 23, channel 2 from the lowest eight.
    auto expected = [this](uint32_t id) {
        const uint32_t colour = desktop->GetTemplates()->GetColor(id).colorA;
        std::array<float, 3> rgb{};
        for (int channel = 0; channel < 3; ++channel)
            rgb[size_t(channel)] = std::min(1.0f, float((colour >> (16 - 8 * channel)) & 0xFFu) * 2.0f / 255.0f);
        return rgb;
    };
    const uint32_t ids[] = {17, 16, 18, 19};
    // Slots 0 and 1 take colours 17 and 16, against numeric order; if the two were equal after
    // doubling and capping, a swap would go unnoticed.
    ASSERT_NE(expected(17), expected(16));
    for (int round = 0; round < 2; ++round) {
        ASSERT_NE(game->GetSightCones(), nullptr);
        for (int32_t slot = 0; slot < 4; ++slot)
            EXPECT_EQ(game->GetSightCones()->GetColour(slot), expected(ids[slot])) << "slot " << slot << ", world " << round;
        // A later world's cones keep what the desktop handed once.
        game->CreateWorld(0);
    }
}

TEST_F(DesktopCommandsTest, TheTutorialStartsAtNoonOnTheTutorialMapInTheCombatHud)
{
    Build({}, {0, 0, 0, 0, 0, 0, 3210});
    desktop->SwitchModule(CDesktop::kMainMenu, false);
    desktop->OpenOverlay(CDesktop::kOptions);
    SettleOverlay();
    // The switch to the main menu has already logged a reset, which would otherwise stand before
    // the two entries expected below.
    tutorial.clear();
    Click(OverlayButtonRect());

    EXPECT_EQ(overlays[CDesktop::kOptions]->closes, 1);
    // Overlays are numbered 0 to 7, so overlay 8 in the log means that none was open: the options
    // had closed before the level was entered.
    EXPECT_EQ(callbacks.log, std::vector<std::string>{"enter tutorial.lvl 0 (overlay 8)"});
    ASSERT_NE(rules->GetWorld(), nullptr);
    EXPECT_TRUE(rules->IsNewGameMode()) << "a tutorial game";
    // Game time counts seconds: 12 * 3600 = 43200.
    EXPECT_EQ(rules->GetWorld()->GetGameTime(), 43200u);
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kCombatHUD);
    EXPECT_TRUE(modules[CDesktop::kCombatHUD]->IsVisible());
    EXPECT_EQ(modules[CDesktop::kCombatHUD]->minimap, "map_tutorial_rekindled");
    EXPECT_EQ(tutorial, (std::vector<std::string>{"reset", "start"})) << "started after the switch's reset";
    EXPECT_FLOAT_EQ(game->tutorialStartTime, 7.5f);

    // From now on the panel runs with the combat HUD, and only with it.
    tutorial.clear();
    Frame();
    EXPECT_EQ(tutorial, std::vector<std::string>{"update"});
    desktop->SwitchModule(CDesktop::kStrategicMap, false);
    tutorial.clear();
    Frame();
    EXPECT_TRUE(tutorial.empty());
}

TEST_F(DesktopCommandsTest, ANewCampaignDeploysTheHiredCharactersOnTheStrategicMap)
{
    Build({0, 0, 3200}, {});
    desktop->SwitchModule(CDesktop::kMainMenu, false);
    Click(ModuleButtonRect());
    Logic::Kv::CWorld* world = rules->GetWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_FALSE(rules->IsNewGameMode());
    // 219600 seconds are 61 hours, so the clock stands two days and 13 hours past the start time.
    EXPECT_EQ(world->GetGameTime(), Logic::Kv::CWorld::START_TIME + 219600u);
    const Logic::Kv::CWorldObjectPlayerSquad* deployed = nullptr;
    for (const auto& squad : world->GetTroopManager().GetPlayerSquads())
        if (!squad->GetMembers().empty())
            deployed = squad.get();
    ASSERT_NE(deployed, nullptr);
    EXPECT_EQ(deployed->GetMembers().size(), 4u);
    EXPECT_FLOAT_EQ(deployed->GetPosition().x, 1067.0f);
    EXPECT_FLOAT_EQ(deployed->GetPosition().y, 1786.0f);
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kStrategicMap);
    EXPECT_EQ(desktop->GetPreviousModule(), CDesktop::kMainMenu);
    // The game-start module is neither the one left nor the one reached, yet it gets the refresh.
    // One refresh against three map updates shows that the status waits for a world and the map
    // does not.
    EXPECT_EQ(modules[CDesktop::kGameStart]->statusRefreshes, 1) << "from the frame the world exists";
    EXPECT_EQ(modules[CDesktop::kStrategicMap]->statusRefreshes, 0);
    EXPECT_EQ(modules[CDesktop::kStrategicMap]->mapUpdates, 3) << "every frame";
}

TEST_F(DesktopCommandsTest, DeployingFromTheGameStartNeedsHiredCharacters)
{
    Build({0, 0, 0, 3236}, {});
    desktop->SwitchModule(CDesktop::kGameStart, false);
    // No world yet: nobody is hired.
    Click(ModuleButtonRect());
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kGameStart);
    EXPECT_EQ(rules->GetWorld(), nullptr);

    // Started directly and not through a command, so the game-start module stays up and its button
    // can be clicked again.
    game->StartNewGame(0);
    ASSERT_FALSE(rules->GetWorld()->GetTroopManager().GetEntries().empty());
    const uint32_t before = rules->GetWorld()->GetGameTime();
    Click(ModuleButtonRect());
    EXPECT_EQ(rules->GetWorld()->GetGameTime(), before + 43200u);
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kStrategicMap);
}

TEST_F(DesktopCommandsTest, LeavingTheTacticalLevelGoesWhereTheGameCameFrom)
{
    const struct {
        int32_t mode;
        uint32_t module;
        int32_t track;
    } cases[] = {{1, CDesktop::kMainMenu, 0}, {0, CDesktop::kStrategicMap, 1}};
    for (const auto& c : cases) {
        Build({0, 126}, {});
        game->StartNewGame(c.mode);
        desktop->SwitchModule(CDesktop::kCombatHUD, false);
        recording->unloadedInModule.clear();
        Click(ModuleButtonRect());
        EXPECT_EQ(desktop->GetCurrentModule(), c.module) << c.mode;
        EXPECT_EQ(Track(), c.track) << c.mode;
        // The recorder reads the module at the moment of unloading, so finding the target here
        // proves the order, and the single entry proves that the level was unloaded once.
        EXPECT_EQ(recording->unloadedInModule, std::vector<int32_t>{int32_t(c.module)}) << "unloaded after the switch";
        recording->desktop = nullptr;
        desktop.reset();
    }
}

// Records the quest updates handed to it.
class CQuestWindow : public CUIWindow, public CQuestUpdateRole {
public:
    explicit CQuestWindow(const SUIRect& rect) : CUIWindow(rect, WF_PASSIVE) {}
    void AddQuestUpdate(int32_t questId, int32_t state, bool ready) override
    {
        // Quest 20 in state 1 becomes "20:1", or "20:1 ready" with the flag set. The strings
        // expected below carry no suffix, so they check the flag as well.
        updates.push_back(std::to_string(questId) + ":" + std::to_string(state) + (ready ? " ready" : ""));
    }
    std::vector<std::string> updates;
};

TEST_F(DesktopCommandsTest, ChangedQuestsGoToTheQuestWindowOnceEach)
{
    SDesktopCreators creators = Creators({}, {});
    CQuestWindow* window = nullptr;
    // The creator runs inside MakeDesktop, so window is set only after that call; the capture by
    // reference is what carries it out.
    creators.questUpdate = [&](CDesktop&, const SUIRect& rect, Game::Kv::CSystem*) {
        return window = new CQuestWindow(rect);
    };
    MakeDesktop(creators);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(desktop->Children().back(), window) << "over the modules";
    EXPECT_TRUE(window->IsVisible());
    game->StartNewGame(0);
    Logic::Kv::CWorldQuestManager& quests = rules->GetWorld()->GetQuestManager();
    Logic::Kv::CQuestState* supplies = quests.FindQuestById(20);
    Logic::Kv::CQuestState* patrol = quests.FindQuestById(10);
    ASSERT_NE(supplies, nullptr);
    ASSERT_NE(patrol, nullptr);
    // Quest 20 is marked before quest 10, so the expected list shows that updates follow the order
    // of marking and not the ids.
    quests.MarkChanged(supplies);
    quests.MarkChanged(patrol);
    Frame();
    EXPECT_EQ(window->updates, (std::vector<std::string>{"20:" + std::to_string(supplies->GetState()),
                                                         "10:" + std::to_string(patrol->GetState())}));
    EXPECT_TRUE(quests.GetChangedQuests().empty());
    Frame();
    EXPECT_EQ(window->updates.size(), 2u);
}

TEST_F(DesktopCommandsTest, BackToTheMainMenuUnloadsOnlyALoadedLevel)
{
    Build({0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 3206});
    // The combat HUD is shown without starting a game, so the command meets the module of a level
    // but no level to unload.
    desktop->SwitchModule(CDesktop::kCombatHUD, false);
    desktop->OpenOverlay(CDesktop::kOptions);
    SettleOverlay();
    recording->unloadedInModule.clear();
    Click(OverlayButtonRect());
    EXPECT_TRUE(recording->unloadedInModule.empty()) << "no level is loaded";
    EXPECT_EQ(desktop->GetOpenOverlayIndex(), CDesktop::kNoOverlay);
    EXPECT_EQ(desktop->GetCurrentModule(), CDesktop::kMainMenu);
    EXPECT_EQ(Track(), 0);
}

}  // namespace
