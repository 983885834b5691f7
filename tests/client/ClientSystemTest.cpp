// The game inside the program, in process and headless on the demo data set
// with a stepping clock and scripted input: the settings read and written
// back, the start-up's stages ending in the tutorial, the physics failure's
// box, the map entry's night, and the savegames written, loaded and refused.
#include <gtest/gtest.h>

#include "ClientTestSupport.h"
#include "DemoSetFixture.h"

#include "base/BaseMemoryStream.h"
#include "client/ClientNetwork.h"
#include "client/ClientSystem.h"
#include "filesystem/FsFileSystem.h"
#include "game/AudioManager.h"
#include "game/KvSystem.h"
#include "game/WorldView.h"
#include "interface/InterfaceManager.h"
#include "interface/LevelLoadingScreen.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Player.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "network/NetMain.h"
#include "physics/PskMainNX.h"
#include "platform/win32/Win32File.h"
#include "sound/SndMainFMODEx.h"
#include "tests/client/ProgramDemoSet.h"
#include "tests/support/DiskFiles.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/TutorialClicks.h"
#include "tools/game/ToolYardGame.h"
#include "tools/visual/ToolYardVisual.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

using namespace ClientTest;

namespace {

using Settings = Game::Kv::CSystem;

// The application with a script run after each of its updates; the
// script answers false to end the loop.
class CGameTestApplication : public Client::CApplication {
public:
    bool Update(float dt) override
    {
        ++frames;
        const bool going = Client::CApplication::Update(dt);
        // The player's way from the main menu into the tutorial.
        if (intoTutorial && clicks.Step(GetSystem()))
            intoTutorial = false;
        if (script && !script(frames))
            quit = true;
        return going;
    }
    // Full screen from the game's start on, when asked.
    bool Init() override
    {
        if (closeAtInit)
            PostMessageA(window, WM_CLOSE, 0, 0);
        if (toFullScreen)
            ToggleFullscreen();
        fullScreenAtInit = deviceSettings.fullScreen;
        return Client::CApplication::Init();
    }
    bool CanExit() override
    {
        exits.push_back(Client::CApplication::CanExit());
        return exits.back();
    }
    void Render() override
    {
        if (beforeRender)
            beforeRender();
        Client::CApplication::Render();
    }

    std::function<bool(int)> script;
    std::function<void()> beforeRender;
    bool intoTutorial = true;
    testinput::CTutorialClicks clicks;
    std::vector<bool> exits;
    int frames = 0;
    bool toFullScreen = false;
    bool closeAtInit = false;
    bool fullScreenAtInit = false;
};

// The game's paths separate with backslashes.
std::string DiskPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(DiskPath(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(DiskPath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The world's part of a savegame as the running game writes it now.
std::vector<uint8_t> WorldPart(const Logic::Kv::CWorld& world)
{
    CBaseMemoryStreamOut stream;
    EXPECT_TRUE(world.Save(stream));
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.Tell());
}

// The slot of the register's first entry, -1 without one.
int32_t FirstSlot(const Logic::Kv::CSystem& rules)
{
    const auto& entries = rules.GetSavegames().GetEntries();
    return entries.empty() ? -1 : entries[0].slot;
}

// A campaign's game in place of the tutorial's, without a level.
void StartCampaign(Game::Kv::CSystem& game)
{
    game.UnloadLevel();
    game.StartNewGame(0);
}

// The logic part a save of the running game writes now.
std::vector<uint8_t> LogicPart(Logic::Kv::CSystem& rules)
{
    CBaseMemoryStreamOut stream;
    EXPECT_TRUE(rules.Save(stream));
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.Tell());
}

class ClientSystemTest : public CDemoSetFixture {
protected:
    void TearDown() override
    {
        Client::CSystem::SetPhysicsFactory(nullptr);
        CDemoSetFixture::TearDown();
    }

    // The demo set in the folder, the intro off unless asked for.
    void WriteGame(bool intro = false)
    {
        ASSERT_NO_FATAL_FAILURE(programtest::WriteDemoSet(folder));
        if (!intro)
            SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    }

    // Runs the program until the tutorial's level is in, hands the step the
    // client system and its game once there and ends the run; whether the
    // step ran.
    bool RunOnceInLevel(const std::function<void(Client::CSystem&, Game::Kv::CSystem&)>& step)
    {
        CGameTestApplication application;
        bool done = false;
        application.script = [&](int) -> bool {
            Client::CSystem& system = *application.GetSystem();
            if (!done && system.GetGame()->GetLevel() != nullptr) {
                done = true;
                step(system, *system.GetGame());
            }
            return !done;
        };
        EXPECT_EQ(Run(application), 0);
        return done;
    }

    uint32_t StoredSetting(const char* name)
    {
        CRegistryKey key;
        key.OpenExisting("FerrowindRekindledDemo\\gamesettings");
        return key.ReadDword(name, 0xDEADu);
    }

    std::string UserFolder() const { return folder + "/data/Ferrowind - Rekindled Demo/"; }
};

// ---- settings -----------------------------------------------------------

TEST_F(ClientSystemTest, SettingsReadFromTheRegistryAreFlaggedOnlyWhereTheyDiffer)
{
    struct SCase {
        const char* name;
        bool stored;
        std::array<uint32_t, Settings::SETTING_COUNT> values;
        std::array<bool, Settings::SETTING_COUNT> flagged;
    };
    const SCase cases[] = {
        {"no key", false, {1, 1, 1, 2, 95, 50, 100, 65}, {}},
        {"stored", true, {0, 1, 1, 2, 40, 50, 100, 65}, {true, false, false, false, true, false, false, false}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        Win32SetRegistryFile(folder + "/" + c.name + ".txt");
        if (c.stored) {
            for (int32_t i = 0; i < Settings::SETTING_COUNT; ++i)
                SetDword("FerrowindRekindledDemo\\gamesettings", Settings::kSettingNames[i], c.values[size_t(i)]);
        }
        Game::Kv::CSystem game;
        Client::CApplication::ReadGameSettings(game);
        for (int32_t i = 0; i < Settings::SETTING_COUNT; ++i) {
            EXPECT_EQ(game.GetSetting(i), int32_t(c.values[size_t(i)])) << Settings::kSettingNames[i];
            EXPECT_EQ(game.IsSettingChanged(i), c.flagged[size_t(i)]) << Settings::kSettingNames[i];
        }
        // The forced application applies all and leaves none flagged.
        game.ApplySettings(true);
        for (int32_t i = 0; i < Settings::SETTING_COUNT; ++i)
            EXPECT_FALSE(game.IsSettingChanged(i));
    }
}

TEST_F(ClientSystemTest, NightIsBeforeSixAndAfterTwentyTwoHours)
{
    struct SCase {
        uint32_t hour, minute;
        bool night;
    };
    // On the first day and on a later one.
    for (uint32_t day : {0u, 3u}) {
        for (const SCase& c : {SCase{23, 0, true}, SCase{5, 59, true}, SCase{6, 0, false}, SCase{22, 59, false}}) {
            const uint32_t time = day * 86400u + c.hour * 3600u + c.minute * 60u;
            EXPECT_EQ(Client::CSystem::IsNight(time), c.night) << day << " " << c.hour << ":" << c.minute;
        }
    }
}

// ---- start-up -----------------------------------------------------------

TEST_F(ClientSystemTest, TheStartUpEndsOnTheMainMenuWhoseTutorialEntersTheYardAndCloseWritesTheSettings)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    CGameTestApplication application;
    uint32_t firstModule = 99;
    std::u16string location, hint;
    bool entered = false;
    uint32_t moduleAtEntry = 99;
    bool planMode = false;
    int32_t cursorAfterKind = -1;
    int32_t kindAfterFrame = -1;
    int enteredFrame = 0;
    application.script = [&](int frame) {
        Client::CSystem* system = application.GetSystem();
        Game::Kv::CSystem* game = system->GetGame();
        if (frame == 1)
            firstModule = system->GetDesktop()->GetCurrentModule();
        if (!entered && game->GetLevel() != nullptr) {
            entered = true;
            enteredFrame = frame;
            moduleAtEntry = system->GetDesktop()->GetCurrentModule();
            // What the level loading screen showed while the yard loaded.
            const Client::Interface::CLevelLoadingScreen& loading = *system->GetDesktop()->GetLoadingScreen();
            location = loading.elements.Element(Client::Interface::CLevelLoadingScreen::kLocation)->text;
            hint = loading.elements.Element(Client::Interface::CLevelLoadingScreen::kTip)->text;
            planMode = game->planMode != 0;
            // The game writes a cursor kind; the next frame shows it and
            // asks for the plain pointer again.
            game->GetCursor()->kind = 7;
            game->GetCursor()->SetCursor(7);
        } else if (entered && frame == enteredFrame + 1) {
            cursorAfterKind = application.cursorId;
            kindAfterFrame = game->GetCursor()->kind;
            game->SetSetting(Settings::SOUND_VOLUME, 70);
            PostMessageA(application.window, WM_CLOSE, 0, 0);
        }
        return frame < 2000;
    };
    EXPECT_EQ(Run(application), 0);
    ASSERT_TRUE(entered);
    EXPECT_EQ(firstModule, uint32_t(Client::Interface::CDesktop::kMainMenu));
    EXPECT_GT(enteredFrame, 1) << "entered through the menu's clicks";
    EXPECT_EQ(moduleAtEntry, uint32_t(Client::Interface::CDesktop::kCombatHUD));
    EXPECT_EQ(location, u"Tutorial yard [eng]");
    EXPECT_FALSE(hint.empty());
    EXPECT_TRUE(planMode);
    EXPECT_EQ(cursorAfterKind, 103);
    EXPECT_EQ(kindAfterFrame, 0);
    // Closed at the next pump.
    EXPECT_EQ(application.frames, enteredFrame + 1);

    const std::vector<std::string> order = {"Loading: PhysX at ",
                                            "Loading: PhysX done in ",
                                            "Loading: Music at ",
                                            "Loading: Interface at ",
                                            "Game: read the definitions \"main\"",
                                            "Loading: Waiting for network at ",
                                            "Loading: Waiting for network done in ",
                                            "Loading: Level at ",
                                            "Game: entered the level tutorial.lvl by day, plan mode on"};
    size_t next = 0;
    for (const std::string& line : LogLines()) {
        if (next < order.size() && line.rfind(order[next], 0) == 0)
            ++next;
    }
    EXPECT_EQ(next, order.size()) << "missing: " << (next < order.size() ? order[next] : "");
    // No intro played.
    EXPECT_EQ(CountLogLines("Video \""), 0u);

    EXPECT_EQ(StoredSetting("sound_volume"), 70u);
    for (int32_t i = 0; i < Settings::SETTING_COUNT; ++i)
        EXPECT_NE(StoredSetting(Settings::kSettingNames[i]), 0xDEADu) << Settings::kSettingNames[i];
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
}

TEST_F(ClientSystemTest, AWindowClosedDuringTheStartUpEndsTheWaitsAndTheRunWithTheSettingsWritten)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    CGameTestApplication application;
    application.closeAtInit = true;
    EXPECT_EQ(Run(application), 0);
    // The start-up's waits ended on the close; no frame entered a map.
    EXPECT_LE(application.frames, 1);
    EXPECT_EQ(CountLogLines("Game: entered the level yard"), 0u);
    EXPECT_EQ(CountLogLines("Loading: Waiting for network done in "), 1u);
    for (int32_t i = 0; i < Settings::SETTING_COUNT; ++i)
        EXPECT_NE(StoredSetting(Settings::kSettingNames[i]), 0xDEADu) << Settings::kSettingNames[i];
}

// An online layer that never gets ready and holds the exit back twice.
class CStuckOnlineLayer final : public Network::CMainWin32 {
public:
    CStuckOnlineLayer()
    {
        Initialize(managers);
        state = kStateCreated;
    }
    bool CanShutDown() override { return ++asked > 2; }
    int asked = 0;
};

TEST_F(ClientSystemTest, AWindowClosedWhileTheOnlineLayerNeverGetsReadyEndsTheRunOnceItLetsGo)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    CStuckOnlineLayer online;
    Client::SetOnlineLayer(&online);
    CGameTestApplication application;
    application.closeAtInit = true;
    const int code = Run(application);
    Client::SetOnlineLayer(nullptr);
    EXPECT_EQ(code, 0);
    // The wait for the layer ended on the close; nothing came after it.
    EXPECT_LE(application.frames, 1);
    EXPECT_EQ(online.GetState(), Network::CMain::kStateShuttingDown);
    EXPECT_EQ(CountLogLines("Loading: Waiting for network done in "), 1u);
    EXPECT_EQ(CountLogLines("Game: entered the level"), 0u);
    EXPECT_EQ(application.exits, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(StoredSetting("sound_volume"), 95u);
}

// A physics main object of the engine's that refuses its library version.
CPskMain* FailingPhysics(const CMatVector3& gravity)
{
    return new CPskMainNX(gravity, 0);
}

TEST_F(ClientSystemTest, PhysicsThatDoesNotStartShowsItsBoxOverAWindowAndTheRunEndsWithZero)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    Client::CSystem::SetPhysicsFactory(&FailingPhysics);
    CGameTestApplication application;
    application.toFullScreen = true;
    EXPECT_EQ(Run(application), 0);
    EXPECT_TRUE(application.fullScreenAtInit);
    EXPECT_EQ(application.frames, 0);
    EXPECT_FALSE(application.deviceSettings.fullScreen);
    const std::vector<SWin32MessageBoxRecord> boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_NE(boxes[0].text.find("Code: "), std::string::npos) << boxes[0].text;
    EXPECT_EQ(CountLogLines("Loading: "), 0u);
    // No game system: no settings written.
    EXPECT_EQ(StoredSetting("sound_volume"), 0xDEADu);
}

// ---- the fatal read error in process ------------------------------------

// Where the run meets a file it cannot read: the first file of the game an
// empty folder lacks, while the game system is being made; or a read failing
// in a tactical frame of the tutorial.
struct SFatalCase {
    const char* name;
    bool demoSet;
    const char* boxNames;
};

// One case a test: what the fatal exit leaves behind is the process's.
class ClientFatalTest : public ClientSystemTest, public ::testing::WithParamInterface<SFatalCase> {};

TEST_P(ClientFatalTest, AFatalReadErrorInProcessEndsWithOneAndTheApplicationGoesWithoutTouchingTheReleasedDisplay)
{
    const SFatalCase& fatal = GetParam();
    if (fatal.demoSet)
        ASSERT_NO_FATAL_FAILURE(WriteGame());
    else
        SetDword("FerrowindRekindledDemo\\gamesettings", Client::CSystem::kDisableIntroValue, 1);
    int code = -2;
    bool inLevel = false;
    {
        auto application = std::make_unique<CGameTestApplication>();
        application->script = [&](int frame) {
            Game::Kv::CSystem* game = application->GetSystem()->GetGame();
            if (fatal.demoSet && !inLevel && game != nullptr && game->GetLevel() != nullptr) {
                inLevel = true;
                CFsFileSystem::GetInstance()->ReportError(CFsFileSystem::kErrorRead, false,
                                                          "bin_win32\\configs\\weapons.txt");
            }
            return frame < 2000;
        };
        code = Run(*application);
        // The client system, its game and their views go with the object.
        application.reset();
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(inLevel, fatal.demoSet);
    // The exit, and the file system's own after each read it could not do.
    ASSERT_FALSE(ExitCodes().empty());
    EXPECT_EQ(std::count(ExitCodes().begin(), ExitCodes().end(), 1), std::ptrdiff_t(ExitCodes().size()));
    const std::vector<SWin32MessageBoxRecord> boxes = Win32GetMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(fatal.boxNames), std::string::npos) << boxes[0].text;
    // No settings written.
    EXPECT_EQ(StoredSetting("sound_volume"), 0xDEADu);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientFatalTest,
                         ::testing::Values(SFatalCase{"EmptyFolder", false, "bin_win32/configs/main_quests.txt"},
                                           SFatalCase{"TacticalFrame", true, "bin_win32/configs/weapons.txt"}),
                         [](const ::testing::TestParamInfo<SFatalCase>& info) { return std::string(info.param.name); });

// ---- savegames ----------------------------------------------------------

TEST_F(ClientSystemTest, SavegamesAreWrittenOnceWholeLoadedBackAndRefusedWithoutLosingTheLevel)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    const bool done = RunOnceInLevel([&](Client::CSystem& system, Game::Kv::CSystem& game) {
        Logic::Kv::CSystem& rules = *game.GetKvLogicSystem();
        Client::Interface::CDesktop& desktop = *system.GetDesktop();

        // The tutorial's title, main text 424, whatever the map.
        EXPECT_EQ(system.GetLoadingTitle("tutorial.lvl"), u"Tutorial yard [eng]");
        EXPECT_EQ(system.GetLoadingTitle("nowhere.lvl"), u"Tutorial yard [eng]");

        // Twice under key 2: one file, one entry.
        system.SaveGame(2, -1);
        system.SaveGame(2, -1);
        EXPECT_EQ(rules.GetSavegames().GetEntries().size(), 1u);
        const int32_t slot = FirstSlot(rules);
        const std::string path = system.GetSavegamePath(slot);
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(UserFolder()))
            files += entry.path().filename().string().rfind("savegame", 0) == 0 ? 1 : 0;
        EXPECT_EQ(files, 1u);
        const std::vector<uint8_t> saved = ReadBytes(path);
        const std::vector<uint8_t> logic = LogicPart(rules);
        const std::vector<uint8_t> world = WorldPart(*rules.GetWorld());
        EXPECT_EQ(saved.size(), logic.size() + 2);
        if (saved.size() != logic.size() + 2)
            return;
        EXPECT_EQ(saved[0], 1);
        EXPECT_EQ(saved[1], 1);
        EXPECT_TRUE(std::equal(logic.begin(), logic.end(), saved.begin() + 2));

        // Loaded back: the level again, the world as saved.
        system.LoadGame(slot);
        EXPECT_NE(game.GetLevel(), nullptr);
        EXPECT_NE(rules.GetLevelInstance(), nullptr);
        EXPECT_EQ(desktop.GetCurrentModule(), uint32_t(Client::Interface::CDesktop::kCombatHUD));
        EXPECT_TRUE(WorldPart(*rules.GetWorld()) == world);

        // Refused before anything is given up: a missing slot, a file of
        // another format.
        Game::CLevel* level = game.GetLevel();
        system.LoadGame(77);
        EXPECT_EQ(game.GetLevel(), level);
        EXPECT_EQ(desktop.GetCurrentModule(), uint32_t(Client::Interface::CDesktop::kCombatHUD));
        std::vector<uint8_t> foreign = saved;
        foreign[0] = 2;
        WriteBytes(path, foreign);
        system.LoadGame(slot);
        EXPECT_EQ(game.GetLevel(), level);
        EXPECT_EQ(desktop.GetCurrentModule(), uint32_t(Client::Interface::CDesktop::kCombatHUD));
        // The format byte alone: too short to be a savegame.
        WriteBytes(path, {saved[0]});
        system.LoadGame(slot);
        EXPECT_EQ(game.GetLevel(), level);
        EXPECT_EQ(desktop.GetCurrentModule(), uint32_t(Client::Interface::CDesktop::kCombatHUD));

        // A cut logic part: the game kept with its level, under the HUD.
        std::vector<uint8_t> cut(saved.begin(), saved.begin() + std::ptrdiff_t(saved.size() / 2));
        WriteBytes(path, cut);
        system.LoadGame(slot);
        EXPECT_NE(game.GetLevel(), nullptr);
        EXPECT_NE(rules.GetLevelInstance(), nullptr);
        EXPECT_EQ(desktop.GetCurrentModule(), uint32_t(Client::Interface::CDesktop::kCombatHUD));
        EXPECT_TRUE(WorldPart(*rules.GetWorld()) == world);

        // Saved without a level, loaded without level or arrival: the
        // strategic map, forced, with its music.
        game.UnloadLevel();
        system.SaveGame(0, -1);
        const int32_t plain = FirstSlot(rules);
        EXPECT_NE(plain, slot);
        system.SwitchModule(Client::Interface::CDesktop::kCombatHUD);
        system.LoadGame(plain);
        EXPECT_EQ(game.GetLevel(), nullptr);
        EXPECT_EQ(desktop.GetCurrentModule(), uint32_t(Client::Interface::CDesktop::kStrategicMap));
        EXPECT_EQ(game.GetAudioManager()->MusicPlayer().CurrentTrack(), 1);
    });
    EXPECT_TRUE(done);
    EXPECT_TRUE(ExitCodes().empty());
}

// What a character of the running level shows: where it stands and faces,
// its stance and its health.
struct SPlace {
    CMatVector3 position;
    float angle = 0.0f;
    int32_t stance = 0;
    float health = 0.0f;
    bool operator==(const SPlace& other) const
    {
        return position.x == other.position.x && position.y == other.position.y &&
               position.z == other.position.z && angle == other.angle && stance == other.stance &&
               health == other.health;
    }
};

// The running level's characters by id; empty without a level.
std::map<int32_t, SPlace> Places(const Logic::Kv::CSystem& rules)
{
    std::map<int32_t, SPlace> places;
    if (const Logic::Kv::CSystemLevelInstance* instance = rules.GetLevelInstance()) {
        for (const auto& [id, player] : instance->GetCombat().GetPlayers())
            places[id] = SPlace{player->GetPosition(), player->GetAngle(), player->GetStance(),
                                player->GetCharacter().GetPoints(Logic::Kv::CWorldCharacter::POINTS_HEALTH)};
    }
    return places;
}

// A savegame cut short anywhere past its first bytes is refused while a
// level runs: the level stays, every character as the running game had it
// (changed since the save), under the combat HUD; the whole file still
// loads, and brings back what it holds.
TEST_F(ClientSystemTest, ASavegameCutShortAnywhereLeavesTheRunningLevelAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    struct SCut {
        const char* name;
        size_t length = 0;
        bool level = false;
        bool instance = false;
        uint32_t module = 99;
        std::map<int32_t, SPlace> places;
    };
    std::vector<SCut> cuts;
    std::map<int32_t, SPlace> running, whole, saved;
    bool wholeLevel = false;
    uint32_t wholeModule = 99;
    std::string path;
    const bool done = RunOnceInLevel([&](Client::CSystem& system, Game::Kv::CSystem& game) {
        Logic::Kv::CSystem& rules = *game.GetKvLogicSystem();
        // A game of the campaign with a level, as the load page knows it:
        // the tutorial's, saved and loaded back.
        system.SaveGame(0, -1);
        const int32_t slot = FirstSlot(rules);
        path = system.GetSavegamePath(slot);
        system.LoadGame(slot);
        ASSERT_NE(rules.GetLevelInstance(), nullptr);
        ASSERT_FALSE(rules.IsNewGameMode());

        system.SaveGame(0, slot);
        const std::vector<uint8_t> bytes = ReadBytes(path);
        saved = Places(rules);
        ASSERT_FALSE(saved.empty());
        // The parts' places in the file: the client's two bytes, the rules'
        // format and seed, the world's block, ..., the level state last.
        const size_t worldStart = 2 + 1 + 4;
        const size_t worldSize = WorldPart(*rules.GetWorld()).size();
        CBaseMemoryStreamOut stateStream;
        ASSERT_TRUE(rules.WriteLevelState(stateStream));
        const std::vector<uint8_t> state(stateStream.GetBuffer(), stateStream.GetBuffer() + stateStream.Tell());
        ASSERT_GT(bytes.size(), worldStart + worldSize + state.size());
        ASSERT_TRUE(std::equal(state.begin(), state.end(), bytes.end() - std::ptrdiff_t(state.size())));
        const size_t stateStart = bytes.size() - state.size();
        cuts = {
            {"inside the rules' header", worldStart - 2, false, false, 99, {}},
            {"inside the world", worldStart + worldSize / 2, false, false, 99, {}},
            {"inside the level state", stateStart + state.size() / 2, false, false, 99, {}},
            {"its last byte", bytes.size() - 1, false, false, 99, {}},
        };

        // Played on since the save: one character hurt, turned and ducked.
        Logic::Kv::CPlayer& hurt = *rules.GetLevelInstance()->GetCombat().GetPlayers().begin()->second;
        Logic::Kv::CWorldCharacter& character = hurt.GetCharacter();
        const int32_t health = Logic::Kv::CWorldCharacter::POINTS_HEALTH;
        character.SetPoints(health, character.GetPoints(health) * 0.5f + 0.25f);
        hurt.SetAngle(hurt.GetAngle() + 1.25f);
        hurt.SetStance(hurt.GetStance() == Logic::Kv::CPlayer::STANCE_DUCKED ? Logic::Kv::CPlayer::STANCE_PRONE
                                                                             : Logic::Kv::CPlayer::STANCE_DUCKED);
        running = Places(rules);
        ASSERT_FALSE(running == saved);

        for (SCut& cut : cuts) {
            WriteBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut.length)));
            system.LoadGame(slot);
            cut.level = game.GetLevel() != nullptr;
            cut.instance = rules.GetLevelInstance() != nullptr;
            cut.module = system.GetDesktop()->GetCurrentModule();
            cut.places = Places(rules);
        }

        WriteBytes(path, bytes);
        system.LoadGame(slot);
        wholeLevel = game.GetLevel() != nullptr;
        wholeModule = system.GetDesktop()->GetCurrentModule();
        whole = Places(rules);
    });
    ASSERT_TRUE(done);
    ASSERT_EQ(cuts.size(), 4u);
    for (const SCut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        EXPECT_TRUE(cut.level);
        EXPECT_TRUE(cut.instance);
        EXPECT_EQ(cut.module, uint32_t(Client::Interface::CDesktop::kCombatHUD));
        EXPECT_TRUE(cut.places == running);
    }
    EXPECT_EQ(CountLogLines("Game: the savegame " + Win32NativePath(path) + " was refused"), cuts.size());
    EXPECT_TRUE(wholeLevel);
    EXPECT_EQ(wholeModule, uint32_t(Client::Interface::CDesktop::kCombatHUD));
    EXPECT_TRUE(whole == saved);
    EXPECT_TRUE(ExitCodes().empty());
}

TEST_F(ClientSystemTest, ASaveWhereTheUserFolderIsAPlainFileIsLoggedAndChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    std::filesystem::create_directories(folder + "/data");
    std::ofstream(folder + "/data/Ferrowind - Rekindled Demo") << "not a folder";
    size_t entries = 99;
    const bool done = RunOnceInLevel([&](Client::CSystem& system, Game::Kv::CSystem& game) {
        system.SaveGame(0, -1);
        entries = game.GetKvLogicSystem()->GetSavegames().GetEntries().size();
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(entries, 0u);
    EXPECT_TRUE(ExitCodes().empty());
    EXPECT_TRUE(Win32GetMessageBoxes().empty());
    EXPECT_EQ(CountLogLines("could not be made; savegames cannot be written"), 1u);
    EXPECT_EQ(CountLogLines("Game: the savegame (key 0, slot -1) could not be written"), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/data/Ferrowind - Rekindled Demo"));
}

// ---- the game's end -----------------------------------------------------

// The antagonist falls: the end of a game; whether the world sees it so.
bool DefeatAntagonist(Logic::Kv::CWorld& world)
{
    if (Logic::Kv::CWorldCharacter* general = world.GetOrCreateCharacter(Logic::Kv::CWorld::ANTAGONIST_NAME, 6, false))
        general->SetFlags(general->GetFlags() | Logic::Kv::CWorldCharacter::FLAG_DEAD);
    return world.IsAntagonistDefeated();
}

TEST_F(ClientSystemTest, TheGameOverScreenFollowsInTheSameStrategicUpdateButNeverInATutorial)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    CGameTestApplication application;
    int phase = 0;
    int tutorialFrames = 0;
    std::vector<uint32_t> modules;
    bool lostInTutorial = false;
    bool lost = false;
    std::u16string sectorTitle, sectorText, unknownTitle;
    application.script = [&](int) -> bool {
        Client::CSystem* system = application.GetSystem();
        Game::Kv::CSystem* game = system->GetGame();
        Client::Interface::CDesktop& desktop = *system->GetDesktop();
        Logic::Kv::CSystem& rules = *game->GetKvLogicSystem();
        switch (phase) {
        case 0:
            if (game->GetLevel() == nullptr)
                return true;
            // The tutorial's world on the strategic map.
            game->UnloadLevel();
            system->SwitchModule(Client::Interface::CDesktop::kStrategicMap);
            lostInTutorial = DefeatAntagonist(*rules.GetWorld());
            phase = 1;
            return true;
        case 1:
            modules.push_back(desktop.GetCurrentModule());
            if (++tutorialFrames < 10)
                return true;
            // A campaign's game.
            game->StartNewGame(0);
            // Its titles: a sector's text from 323 on, or none known.
            if (!rules.GetWorld()->GetWorldMap().GetSectors().empty()) {
                const Logic::Kv::SWorldSector& sector = rules.GetWorld()->GetWorldMap().GetSectors().begin()->second;
                sectorTitle = system->GetLoadingTitle(sector.name);
                sectorText = desktop.GetText(Client::Interface::CDesktop::kMainText, uint32_t(323 + sector.id));
            }
            unknownTitle = system->GetLoadingTitle("nowhere.lvl");
            lost = DefeatAntagonist(*rules.GetWorld());
            phase = 2;
            return true;
        default:
            modules.push_back(desktop.GetCurrentModule());
            return false;
        }
    };
    EXPECT_EQ(Run(application), 0);
    ASSERT_EQ(phase, 2);
    ASSERT_TRUE(lostInTutorial);
    ASSERT_TRUE(lost);
    ASSERT_EQ(modules.size(), 11u);
    for (size_t i = 0; i + 1 < modules.size(); ++i)
        EXPECT_EQ(modules[i], uint32_t(Client::Interface::CDesktop::kStrategicMap)) << i;
    EXPECT_EQ(modules.back(), uint32_t(Client::Interface::CDesktop::kGameOver));
    EXPECT_FALSE(sectorText.empty());
    EXPECT_EQ(sectorTitle, sectorText);
    EXPECT_EQ(unknownTitle, u"<unknown map is loading>");
}

// ---- a fight begins -----------------------------------------------------

TEST_F(ClientSystemTest, AQuietEntryStartsInPlanModeAndAFightsFirstFrameAloneSavesUnderKeyTwo)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    CGameTestApplication application;
    int phase = 0;
    int wait = 0;
    std::vector<size_t> savesAfterFrame;
    bool quietBeforeShot = false;
    bool planAtEntry = false;
    int32_t rotationAtEntry = -1;
    int32_t trackAtEntry = -1;
    std::vector<int32_t> keys;
    application.script = [&](int) -> bool {
        Client::CSystem* system = application.GetSystem();
        Game::Kv::CSystem* game = system->GetGame();
        Logic::Kv::CSystem& rules = *game->GetKvLogicSystem();
        if (game->GetLevel() == nullptr || rules.GetLevelInstance() == nullptr)
            return phase == 0;
        Logic::Kv::CCombat& combat = rules.GetLevelInstance()->GetCombat();
        // A grenade in the air: the combat is busy while it flies.
        const auto shot = [&] {
            combat.InsertCombatItem(new Logic::Kv::CCombatItem(combat, Logic::Kv::COMBAT_ITEM_GRENADE, 0, -1,
                                                               CMatVector3(0.0f, 1.0f, 0.0f), 1.0f, nullptr, 0.0f));
        };
        switch (phase) {
        case 0: {
            // A campaign's game: its fights are not held quiet as the
            // tutorial's are. A quiet entry at rotation 2.
            StartCampaign(*game);
            Game::Kv::CAudioManager& audio = *game->GetAudioManager();
            audio.musicSetBase = 2;
            system->EnterMap("tutorial.lvl", 0);
            planAtEntry = game->planMode != 0;
            rotationAtEntry = audio.musicSetBase;
            trackAtEntry = audio.MusicPlayer().CurrentTrack();
            // Out of plan mode, so that the fight's time runs.
            if (game->planMode != 0)
                game->TogglePlanMode();
            phase = 1;
            return true;
        }
        case 1:
            if (++wait < 5)
                return true;
            quietBeforeShot = combat.IsOutOfCombat();
            shot();
            phase = 2;
            return true;
        case 2:
            savesAfterFrame.push_back(CountLogLines("Game: saved the game into "));
            for (const Logic::Kv::SSavegameEntry& entry : rules.GetSavegames().GetEntries())
                keys.push_back(entry.key);
            if (savesAfterFrame.size() == 10)
                shot();
            return savesAfterFrame.size() < 20;
        default:
            return false;
        }
    };
    EXPECT_EQ(Run(application), 0);
    EXPECT_TRUE(planAtEntry);
    EXPECT_EQ(rotationAtEntry, 0);
    EXPECT_EQ(trackAtEntry, 5);
    ASSERT_TRUE(quietBeforeShot);
    ASSERT_EQ(savesAfterFrame.size(), 20u);
    // Saved in the first frame of the fight, and never again.
    EXPECT_EQ(savesAfterFrame.front(), 1u);
    EXPECT_EQ(savesAfterFrame.back(), 1u);
    EXPECT_EQ(CountLogLines("Game: saved the game into "), 1u);
    // The one entry, under key 2, from the first frame of the fight on.
    EXPECT_EQ(keys, std::vector<int32_t>(20, 2));
}

// ---- arrivals on the strategic map -----------------------------------------

// A sound system that plays nothing, so that the desktop's and the
// narrator's sounds are there to be asked whether they play.
CSndMain* SilentSound(HWND)
{
    return new CSndMainFMODEx(FMOD_OUTPUTTYPE_NOSOUND_NRT);
}

bool InterfaceSoundPlays(const Client::Interface::CDesktop& desktop, int32_t sound)
{
    const std::vector<CSndSound*>* objects = desktop.FindSounds(sound);
    return objects != nullptr && std::any_of(objects->begin(), objects->end(),
                                             [](CSndSound* object) { return object->IsPlaying(); });
}

// A squad of the player's with one hired mercenary, standing at the point.
Logic::Kv::CWorldObjectPlayerSquad& HiredSquad(Logic::Kv::CWorld& world, const char* name, const CMatVector2& at)
{
    Logic::Kv::CWorldTroopManager& troops = world.GetTroopManager();
    Logic::Kv::CWorldObjectPlayer& entry = *troops.HireCharacter(*world.FindCharacterByName(name), world.GetGameTime());
    entry.SetPosition(at);
    Logic::Kv::CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
    squad.AddPlayer(entry);
    squad.SetPosition(at);
    return squad;
}

TEST_F(ClientSystemTest, AnArrivalEntersItsSectorAfterThreeSecondsAndSoundsByWhatArrived)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    // The Crossing sector's level, beside the archives: the yard's.
    std::filesystem::create_directories(folder + "/bin_win32/levels");
    WriteBytes(folder + "/bin_win32/levels/Crossing", ToolYardGame::LevelBytes(ToolYardVisual::kLevelVersion, true));
    SndSetMainMaker(kSndMainFMODEx, &SilentSound);
    CGameTestApplication application;
    struct SCase {
        int32_t kind = -1;
        std::vector<float> timers;
        bool sound = false;
        bool message = false;
        uint32_t moduleAfter = 99;
        bool levelAfter = true;
        bool planAfter = true;
        int32_t rotationAfter = -1;
        int32_t trackAfter = -1;
    };
    SCase cases[2];
    int phase = 0;
    const CSndSound* narrationBefore = nullptr;
    application.script = [&](int) -> bool {
        Client::CSystem* system = application.GetSystem();
        Game::Kv::CSystem* game = system->GetGame();
        Client::Interface::CDesktop& desktop = *system->GetDesktop();
        Logic::Kv::CWorld* world = game->GetKvLogicSystem()->GetWorld();
        Game::Kv::CAudioNarrator& narrator = game->GetAudioManager()->Narrator();
        const auto watch = [&](SCase& c) {
            const Logic::Kv::SLevelSite* site = world->GetLevelSite();
            if (c.kind < 0 && site != nullptr && site->object != nullptr)
                c.kind = site->object->GetKind();
            if (c.kind < 0)
                return false;
            c.timers.push_back(system->GetEndTimer());
            c.sound = c.sound || InterfaceSoundPlays(desktop, Client::CSystem::kArrivalSound);
            c.message = c.message || (narrator.CurrentSound() != nullptr && narrator.CurrentSound() != narrationBefore);
            // Until the timer ran out.
            if (c.timers.size() < 2 || c.timers.back() != 0.0f)
                return false;
            c.moduleAfter = desktop.GetCurrentModule();
            c.levelAfter = game->GetLevel() != nullptr;
            c.planAfter = game->planMode != 0;
            c.rotationAfter = game->GetAudioManager()->musicSetBase;
            c.trackAfter = game->GetAudioManager()->MusicPlayer().CurrentTrack();
            return true;
        };
        switch (phase) {
        case 0: {
            if (game->GetLevel() == nullptr)
                return true;
            // A campaign's world on the strategic map, its clock running.
            StartCampaign(*game);
            world = game->GetKvLogicSystem()->GetWorld();
            system->SwitchModule(Client::Interface::CDesktop::kStrategicMap);
            world->SetTimeCompression(1);
            // A squad of the player's walks into its own base, outside
            // every sector.
            Logic::Kv::CWorldObjectLocation& home = *world->GetWorldMap().GetLocations().FindLocation(1);
            Logic::Kv::CWorldObjectPlayerSquad& squad = HiredSquad(*world, "Karel", CMatVector2(320.0f, 130.0f));
            EXPECT_TRUE(squad.TravelTo(&home, Logic::Kv::CWorldObjectSquad::MODE_TERRAIN, false));
            phase = 1;
            return true;
        }
        case 1: {
            if (!watch(cases[0]))
                return cases[0].timers.size() < 1000;
            desktop.StopSound(Client::CSystem::kArrivalSound);
            narrationBefore = narrator.CurrentSound();
            game->GetAudioManager()->musicSetBase = 1;
            // A squad of the army meets another of the player's inside the
            // Crossing sector: a battle.
            HiredSquad(*world, "Viktor", CMatVector2(300.0f, 300.0f));
            Logic::Kv::CWorldObjectNPCSquad& army = world->GetTroopManager().GetFreeNPCSquad();
            army.SetOwner(2);
            army.AddMember("Army2");
            army.SetPosition(CMatVector2(304.0f, 300.0f));
            phase = 2;
            return true;
        }
        default:
            return !watch(cases[1]) && cases[1].timers.size() < 1000;
        }
    };
    EXPECT_EQ(Run(application), 0);
    ASSERT_EQ(phase, 2);

    struct SExpected {
        const char* name;
        int32_t kind;
        bool sound, message;
        uint32_t module;
    };
    const SExpected expected[] = {
        {"a squad of the player's, in no sector", Logic::Kv::CWorldObject::KIND_PLAYER_SQUAD, false, true,
         Client::Interface::CDesktop::kStrategicMap},
        {"a battle in a sector", Logic::Kv::CWorldObject::KIND_COMBAT, true, false,
         Client::Interface::CDesktop::kCombatHUD},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        const SCase& c = cases[i];
        EXPECT_EQ(c.kind, expected[i].kind);
        EXPECT_EQ(c.sound, expected[i].sound);
        EXPECT_EQ(c.message, expected[i].message);
        ASSERT_GE(c.timers.size(), 2u);
        // The timer runs from the arrival's frame and goes back to 0 in the
        // frame it passes 3.0 s.
        EXPECT_GT(c.timers.front(), 0.0f);
        const float last = c.timers[c.timers.size() - 2];
        EXPECT_LE(last, Client::CSystem::kArrivalDelay);
        EXPECT_GT(last, Client::CSystem::kArrivalDelay - 0.2f);
        EXPECT_EQ(c.moduleAfter, expected[i].module);
    }
    // Outside every sector nothing was entered; the battle's sector was
    // entered under its name, the fight running: no plan mode, the fight's
    // track of the next rotation.
    EXPECT_FALSE(cases[0].levelAfter);
    EXPECT_TRUE(cases[1].levelAfter);
    EXPECT_EQ(CountLogLines("Game: entered the level "), 2u);
    EXPECT_EQ(CountLogLines("Game: entered the level Crossing by day, plan mode off"), 1u);
    EXPECT_FALSE(cases[1].planAfter);
    EXPECT_EQ(cases[1].rotationAfter, 2);
    EXPECT_EQ(cases[1].trackAfter, 2 + 2);
}

TEST_F(ClientSystemTest, AnEntryWhoseLevelStateIsRefusedLeavesTheStrategicModuleShownWhereverItCameFrom)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    // The Crossing sector's level under a name with a folder: it loads, but
    // the rules refuse a level state under a name that is not bare.
    std::filesystem::create_directories(folder + "/bin_win32/levels/yard");
    WriteBytes(folder + "/bin_win32/levels/yard/Crossing",
               ToolYardGame::LevelBytes(ToolYardVisual::kLevelVersion, true));
    struct SCase {
        const char* name;
        uint32_t moduleBefore;
        bool entered = true;
        bool level = true;
        uint32_t moduleAfter = 99;
    };
    SCase cases[] = {
        {"from the strategic map", Client::Interface::CDesktop::kStrategicMap},
        {"from the combat HUD", Client::Interface::CDesktop::kCombatHUD},
    };
    const bool done = RunOnceInLevel([&](Client::CSystem& system, Game::Kv::CSystem& game) {
        StartCampaign(game);
        // Sector 1 again, its area kept, its level in a folder.
        game.GetKvLogicSystem()->GetWorld()->GetWorldMap().ReadSectorText("Sector(1, Country, \"yard/Crossing\")\n");
        for (SCase& c : cases) {
            system.SwitchModule(c.moduleBefore);
            // Inside the Crossing sector.
            c.entered = system.EnterLocation(Logic::Kv::SLevelSite{CMatVector2(300.0f, 300.0f), nullptr});
            c.level = game.GetLevel() != nullptr;
            c.moduleAfter = system.GetDesktop()->GetCurrentModule();
        }
    });
    ASSERT_TRUE(done);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.entered);
        EXPECT_FALSE(c.level);
        EXPECT_EQ(c.moduleAfter, uint32_t(Client::Interface::CDesktop::kStrategicMap));
    }
    EXPECT_EQ(CountLogLines("level: refused level name \"yard/Crossing\""), 2u);
    EXPECT_EQ(CountLogLines("Game: the level yard/Crossing could not be started"), 2u);
    EXPECT_EQ(CountLogLines("Game: entered the level yard"), 0u);
}

TEST_F(ClientSystemTest, ALoadWithoutLevelOrArrivalShowsTheStrategicModuleAgainWithItsTrack)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    bool siteBefore = true;
    uint32_t previousBefore = 99, current = 99, previous = 99;
    int32_t trackBefore = -1, track = -1;
    bool level = true;
    const bool done = RunOnceInLevel([&](Client::CSystem& system, Game::Kv::CSystem& game) {
        Client::Interface::CDesktop& desktop = *system.GetDesktop();
        Logic::Kv::CSystem& rules = *game.GetKvLogicSystem();
        // A campaign's world with nothing pending, saved on the strategic
        // map, which is shown already when it is loaded back.
        StartCampaign(game);
        siteBefore = rules.GetWorld()->GetLevelSite() != nullptr;
        system.SwitchModule(Client::Interface::CDesktop::kStrategicMap);
        system.SaveGame(0, -1);
        const int32_t slot = FirstSlot(rules);
        previousBefore = desktop.GetPreviousModule();
        game.GetAudioManager()->PlayMusic(5);
        trackBefore = game.GetAudioManager()->MusicPlayer().CurrentTrack();
        system.LoadGame(slot);
        level = game.GetLevel() != nullptr;
        current = desktop.GetCurrentModule();
        previous = desktop.GetPreviousModule();
        track = game.GetAudioManager()->MusicPlayer().CurrentTrack();
    });
    ASSERT_TRUE(done);
    ASSERT_FALSE(siteBefore);
    EXPECT_EQ(CountLogLines("Game: loaded the savegame "), 1u);
    EXPECT_FALSE(level);
    EXPECT_EQ(current, uint32_t(Client::Interface::CDesktop::kStrategicMap));
    // Switched again although it was current: it follows itself.
    EXPECT_EQ(previousBefore, uint32_t(Client::Interface::CDesktop::kCombatHUD));
    EXPECT_EQ(previous, uint32_t(Client::Interface::CDesktop::kStrategicMap));
    EXPECT_EQ(trackBefore, 5);
    EXPECT_EQ(track, 1);
}

// The text after the first log line that holds the start, "" when none does.
std::string LoggedAfter(const std::string& start)
{
    std::lock_guard<std::mutex> guard(LogMutex());
    for (const std::string& line : LogLines())
        if (const size_t at = line.find(start); at != std::string::npos)
            return line.substr(at + start.size());
    return std::string();
}

// The save's and the load's log lines name the savegame as the file system
// has it, so that the file they name can be found.
TEST_F(ClientSystemTest, TheSaveAndTheLoadLogTheSavegamesPathAsItIsOnDisk)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    const bool done = RunOnceInLevel([&](Client::CSystem& system, Game::Kv::CSystem& game) {
        StartCampaign(game);
        system.SwitchModule(Client::Interface::CDesktop::kStrategicMap);
        system.SaveGame(0, -1);
        system.LoadGame(FirstSlot(*game.GetKvLogicSystem()));
    });
    ASSERT_TRUE(done);
    const std::string saved = LoggedAfter("Game: saved the game into ");
    const std::string loaded = LoggedAfter("Game: loaded the savegame ");
    EXPECT_TRUE(std::filesystem::is_regular_file(saved)) << saved;
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ(saved.find('\\'), std::string::npos) << saved;
    EXPECT_EQ(saved.rfind(folder + "/data/", 0), 0u) << saved;
}

// The world view's camera as the first frame of a level draws it: the
// level's start camera, never the view's untouched record nor what the
// loading screen's fade left in it. Entered from the main menu (the game's
// tick runs before the frame is drawn) and from a script after the frame's
// update (nothing ticks before the level is drawn).
TEST_F(ClientSystemTest, TheFirstFrameOfANewLevelDrawsThroughTheLevelsStartCamera)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    CGameTestApplication application;
    struct SFirstFrame {
        const char* entry;
        bool seen = false;
        CMatMatrix43 drawnWith;
        CMatMatrix43 startCamera;
    };
    SFirstFrame frames[] = {{"from the main menu", false, {}, {}}, {"after the frame's update", false, {}, {}}};
    size_t next = 0;
    bool reentered = false;
    application.beforeRender = [&] {
        Client::CSystem* system = application.GetSystem();
        Game::Kv::CSystem* game = system != nullptr ? system->GetGame() : nullptr;
        if (next >= std::size(frames) || game == nullptr || game->GetLevel() == nullptr)
            return;
        if (system->GetDesktop()->GetCurrentModule() != Client::Interface::CDesktop::kCombatHUD)
            return;
        if (next == 1 && !reentered)
            return;
        SFirstFrame& frame = frames[next++];
        frame.seen = true;
        frame.drawnWith = game->GetWorldView()->GetView()->camera.camera;
        game->GetStrategyCamera().GetRenderedCamera().GetCameraMatrix(frame.startCamera);
    };
    application.script = [&](int) {
        Client::CSystem* system = application.GetSystem();
        if (next == 1 && !reentered) {
            reentered = true;
            system->GetGame()->UnloadLevel();
            system->EnterMap("tutorial.lvl", 0);
        }
        return next < std::size(frames);
    };
    EXPECT_EQ(Run(application), 0);
    const CMatMatrix43 identity;
    for (const SFirstFrame& frame : frames) {
        SCOPED_TRACE(frame.entry);
        ASSERT_TRUE(frame.seen);
        const CMatMatrix43& drawnWith = frame.drawnWith;
        const CMatVector3* drawn[] = {&drawnWith.row0, &drawnWith.row1, &drawnWith.row2, &drawnWith.row3};
        const CMatVector3* start[] = {&frame.startCamera.row0, &frame.startCamera.row1, &frame.startCamera.row2,
                                      &frame.startCamera.row3};
        const CMatVector3* none[] = {&identity.row0, &identity.row1, &identity.row2, &identity.row3};
        bool differsFromIdentity = false;
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(drawn[row]->x, start[row]->x, 1e-4f) << row;
            EXPECT_NEAR(drawn[row]->y, start[row]->y, 1e-4f) << row;
            EXPECT_NEAR(drawn[row]->z, start[row]->z, 1e-4f) << row;
            differsFromIdentity = differsFromIdentity || drawn[row]->x != none[row]->x ||
                                  drawn[row]->y != none[row]->y || drawn[row]->z != none[row]->z;
        }
        EXPECT_TRUE(differsFromIdentity);
        // The eye stands above the yard.
        EXPECT_GT(drawnWith.row3.y, 1.0f);
    }
}

TEST_F(ClientSystemTest, ATutorialEntryFadesTheMusicOverThirtySecondsAndStartsNoTrack)
{
    ASSERT_NO_FATAL_FAILURE(WriteGame());
    SndSetMainMaker(kSndMainFMODEx, &SilentSound);
    CGameTestApplication application;
    struct SEntry {
        bool tutorial = false;
        float rate = 0.0f;
        bool fadingOut = false;
        int32_t track = -1;
        int32_t rotation = -1;
    };
    std::vector<SEntry> entries;
    application.script = [&](int) -> bool {
        Client::CSystem* system = application.GetSystem();
        Game::Kv::CSystem* game = system->GetGame();
        if (game->GetLevel() == nullptr)
            return true;
        Game::Kv::CAudioManager& audio = *game->GetAudioManager();
        // The tutorial's entry, then a campaign's, each over track 5 at
        // rotation 1.
        if (entries.size() == 1)
            StartCampaign(*game);
        SEntry entry;
        entry.tutorial = game->GetKvLogicSystem()->IsNewGameMode();
        audio.PlayMusic(5);
        audio.musicSetBase = 1;
        system->EnterMap("tutorial.lvl", 0);
        const Game::Kv::CAudioTrackFader& fader = audio.MusicPlayer().Fader(5);
        entry.rate = fader.rate;
        entry.fadingOut = fader.fadingOut;
        entry.track = audio.MusicPlayer().CurrentTrack();
        entry.rotation = audio.musicSetBase;
        entries.push_back(entry);
        return entries.size() < 2;
    };
    EXPECT_EQ(Run(application), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].tutorial);
    EXPECT_FALSE(entries[1].tutorial);
    for (const SEntry& entry : entries)
        EXPECT_TRUE(entry.fadingOut) << entry.tutorial;
    EXPECT_FLOAT_EQ(entries[0].rate, 1.0f / 30.0f);
    EXPECT_EQ(entries[0].track, 5);
    EXPECT_EQ(entries[0].rotation, 1);
    // A campaign's quiet entry: the next rotation's quiet track takes over.
    EXPECT_EQ(entries[1].track, 2 + 5);
    EXPECT_EQ(entries[1].rotation, 2);
    EXPECT_EQ(CountLogLines("Game: entered the level tutorial.lvl"), 3u);
}

}  // namespace
