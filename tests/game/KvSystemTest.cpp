// The game's own system over the real rules, physics and visual system on
// the yard: the configurations read at start-up, a level entered in its
// stages, the camera's start view, the settings and the pause.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseExit.h"
#include "display/DspEngine.h"
#include "display/DspTexture.h"
#include "display/dx9/DspMainDX9.h"
#include "filesystem/FsFileSystem.h"
#include "game/ItemDescriptionSets.h"
#include "game/KvSystem.h"
#include "game/AudioManager.h"
#include "game/EntityManager.h"
#include "game/Level.h"
#include "game/Network.h"
#include "game/WorldView.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/tactical/PlayerSquad.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "sound/SndMain.h"
#include "tests/support/VolumeSound.h"
#include "sound/SndObjects.h"
#include "terrain/TerrainBake.h"
#include "terrain/TerrainBakeAtlas.h"
#include "terrain/TerrainMain.h"
#include "tests/game/AudioTestSupport.h"
#include "tests/game/YardSystemTestSupport.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolDecalDefinitions.h"
#include "tools/game/ToolEffectDefinitions.h"
#include "tools/game/ToolYardGame.h"
#include "tools/sound/ToolVoiceFolder.h"
#include "tools/terrain/ToolDynamicDecalTemplates.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/LightMaps.h"
#include "visual/VisAssetCache.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <climits>
#include <cmath>

namespace {


using systemtest::ExitCodes;
using systemtest::FileErrors;

// The six item files in the order they are read, each with one entry of an
// id the rules' kit does not use.
struct SItemFile {
    // The path is relative to the test's root folder, which is put in front of it when the file is
    // removed or its error is compared.
    const char* path;
    const char* text;
};
const SItemFile kItemFiles[] = {
    {"configs/weapons.txt", "Weapon(801, Rifle 1) { Damage 30 ClipSize 20 Price 500 }\n"},
    {"configs/clothings.txt", "Clothing(802, Vest 1) { Armor 5 Price 120 }\n"},
    {"configs/items.txt", "Item(803, Medkit 1) { Charges 3 Price 40 }\n"},
    {"configs/ammunition.txt", "Ammunition(804, Box 1) { BoxSize 30 Price 15 }\n"},
    {"configs/consumables.txt", "Consumable(805, Ration 1) { StackSize 4 Price 5 }\n"},
    {"configs/collectibles.txt", "Collectible(806, Coin 1) { StackSize 10 Price 2 }\n"},
};

// The game's network object, counting the statistics flushes.
class CCountingNetwork : public Game::Kv::CNetwork {
public:
    // The other calls do nothing and answer zero or false, so the flush counter is the one thing a
    // test can read from this network.
    int32_t UnlockAchievement(int32_t) override { return 0; }
    bool IsMilestoneReached(int32_t) override { return false; }
    void SetStatisticFloat(int32_t, float) override {}
    void SetStatistic(int32_t, int32_t) override {}
    void AddToStatistic(int32_t, int32_t) override {}
    float GetStatisticFloat(int32_t) override { return 0.0f; }
    int32_t GetStatistic(int32_t) override { return 0; }
    void FlushStatistics() override { ++flushes; }
    int32_t flushes = 0;
};

// SetUp prepares the sound and the item files but leaves the game unstarted, so a test can first
// remove a file or change the device. The usual order is StartGame, then EnterYard, then the
// checks on the game and its rules.
class KvSystemTest : public systemtest::KvYardSystemTest {
protected:
    void SetUp() override
    {
        KvYardSystemTest::SetUp();
        if (HasFatalFailure())
            return;
        // The sound main is replaced by one that records the volume given to each group, which the
        // settings tests read through the pointer fetched below.
        StartSound(kSndMainDX8, [](HWND) -> CSndMain* { return new CVolumeSound(); });
        sound = dynamic_cast<CVolumeSound*>(CSndMain::GetInstance());
        ASSERT_NE(sound, nullptr);
        // Written before any game is started, since LoadDefinitions reads them and takes the fatal
        // path on the first one missing.
        for (const SItemFile& file : kItemFiles)
            Write(file.path, systemtest::Bytes(file.text));
    }

    // Meant to be read twice: the drop between two readings is what the allocation between them
    // cost.
    uint64_t AvailableVideoMemory() const { return display->Device()->GetAvailableTextureMem(); }
    // The game dropped and the device made again with that much video memory.
    void RestartDevice(uint64_t videoMemory)
    {
        // The game is released while its device still exists, and the rules pointer is cleared
        // along with it. Pointers a test took from the old game are dead after this; it must call
        // StartGame and fetch them again.
        game.reset();
        rules = nullptr;
        systemtest::StopWindowlessDisplay(display);
        platform::d3d9::Config config;
        config.videoMemoryBytes = videoMemory;
        ASSERT_TRUE(systemtest::StartWindowlessDisplay(display, config));
    }

    // Hides the base's version so that each game in these tests reports to the counting network.
    void StartGame() { KvYardSystemTest::StartGame(&gameNetwork); }
    // Start-up's definitions, then the yard entered as the client enters it.
    void EnterYard(CBaseProgress& progress)
    {
        // The definitions report to a progress of their own, so the caller's progress sees the
        // level's stages and nothing from start-up.
        CBaseProgress startUp;
        game->LoadDefinitions("main", startUp, true);
        game->LoadLevel("yard.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
        // StartLevel needs the level that LoadLevel made. On failure this leaves EnterYard alone,
        // which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(game->GetLevel(), nullptr);
        game->StartLevel(progress);
    }

    CVolumeSound* sound = nullptr;
    CCountingNetwork gameNetwork;
};

// ---------------------------------------------------------------------------
// Start-up's configurations.

TEST_F(KvSystemTest, ConfigsAreReadInOrderAndAMissingItemFileTakesTheFatalPathNamingIt)
{
    const int32_t fileCount = int32_t(std::size(kItemFiles));
    // Seven runs: -1 with all files present, then one run for each file taken away.
    for (int32_t missing = -1; missing < fileCount; ++missing) {
        SCOPED_TRACE(missing);
        // All six are written again, because the run before this one removed a file.
        for (const SItemFile& file : kItemFiles)
            Write(file.path, systemtest::Bytes(file.text));
        if (missing >= 0)
            std::filesystem::remove(root + kItemFiles[missing].path);
        ASSERT_NO_FATAL_FAILURE(StartGame());
        // What the rules' start-up reports is theirs.
        FileErrors().clear();
        ExitCodes().clear();
        CBaseProgress progress;
        game->LoadDefinitions("main", progress, true);

        // The getters stand in the order of kItemFiles, since the loop below uses one index for
        // both.
        const bool read[6] = {game->GetWeaponSet() != nullptr,     game->GetClothingSet() != nullptr,
                              game->GetItemSet() != nullptr,       game->GetAmmunitionSet() != nullptr,
                              game->GetConsumableSet() != nullptr, game->GetCollectibleSet() != nullptr};
        // Reading stops at the first missing file. With missing at 2, the weapons and clothings
        // are there, while the items and the three sets after them are not.
        for (int32_t i = 0; i < fileCount; ++i)
            EXPECT_EQ(read[i], missing < 0 || i < missing) << kItemFiles[i].path;
        // Everything after the item files waits for all six.
        EXPECT_EQ(game->GetAnimationLibrary() != nullptr, missing < 0);
        EXPECT_EQ(game->GetPlayerResources() != nullptr, missing < 0);
        if (missing < 0) {
            // Each unexpected error is added as a failure of its own, so the output names the
            // paths and not just a count.
            for (const auto& error : FileErrors())
                ADD_FAILURE() << error.path;
            EXPECT_TRUE(ExitCodes().empty());
            // The entries went into the rules' item table.
            EXPECT_NE(game->GetWeaponSet()->FindWeapon(801), nullptr);
            // The weapon is looked up in its own set, this collectible in the rules' table; being
            // the entry of the last file, it also shows that the reading got to the end.
            EXPECT_TRUE(rules->GetCharacterDatabase().GetItemTable().Find(806) != nullptr);
        } else {
            // Exactly one error, although later files are not read either: they are never tried
            // after the fatal one.
            ASSERT_EQ(FileErrors().size(), 1u);
            EXPECT_EQ(FileErrors()[0].path, root + kItemFiles[missing].path);
            EXPECT_FALSE(FileErrors()[0].optional);
            EXPECT_EQ(ExitCodes(), std::vector<int32_t>{1});
        }
        // Dropped before the next round starts a game over the same folder.
        game.reset();
    }
}

// ---------------------------------------------------------------------------
// Entering a level.

TEST_F(KvSystemTest, ALevelEntryEndsEachOfTheGamesStagesWhereItsWorkEnds)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    systemtest::CStageRecorder progress;
    ASSERT_NO_FATAL_FAILURE(EnterYard(progress));

    // The game's own stages: the resources' four inside the load's
    // "Init Level", then the start's, whose last holds the asset update.
    using Stage = systemtest::CStageRecorder::SStage;
    using Event = systemtest::CStageRecorder::SEvent;
    // Other parts may report stages in between, so events are filtered by these names first. The
    // order and nesting of the nine are then compared exactly.
    const std::vector<std::string> own = {"Init Level",         "Load dynamics",   "Load combat resources",
                                          "Load weapon resources", "Creating combat", "First Work",
                                          "Init logic level",   "Finish game system", "Update assets"};
    std::vector<Event> found;
    for (const Event& event : progress.events) {
        if (std::find(own.begin(), own.end(), event.stage.name) != own.end())
            found.push_back(event);
    }
    // The leading number is the depth: 1 for a stage opened directly, 2 for one opened inside
    // another, as "Load dynamics" is inside "Init Level".
    const Stage init{1, "Init Level", 0.04f}, dynamics{2, "Load dynamics", 0.05f},
        combat{2, "Load combat resources", 0.05f}, weapons{2, "Load weapon resources", 0.05f},
        creating{2, "Creating combat", 0.05f}, firstWork{1, "First Work", 0.04f},
        logicStart{1, "Init logic level", 0.04f}, finish{1, "Finish game system", 0.04f},
        assets{2, "Update assets", 0.05f};
    // True opens a stage and false ends it, so nine stages make eighteen events. "Init Level" ends
    // only after "Creating combat" has ended, and "Finish game system" only after "Update assets".
    const std::vector<Event> expected = {
        {true, init},       {true, dynamics},   {false, dynamics},  {true, combat},    {false, combat},
        {true, weapons},    {false, weapons},   {true, creating},   {false, creating}, {false, init},
        {true, firstWork},  {false, firstWork}, {true, logicStart}, {false, logicStart}, {true, finish},
        {true, assets},     {false, assets},    {false, finish},
    };
    EXPECT_EQ(found, expected);
    // No stage is left open, and the whole entry adds up to a full bar.
    EXPECT_EQ(progress.GetStageCount(), 0u);
    EXPECT_NEAR(progress.GetProgress(), 1.0f, 1e-5f);
}

// Checks three things the level start must set: the limits of the focus from the terrain, the
// default zoom, distance and yaw, and a focus over the first member of the first squad.
TEST_F(KvSystemTest, AfterStartLevelTheCameraOverlooksTheTerrainFromFarOverTheFirstMercenary)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    // A view the level start must undo.
    Game::Kv::CStrategyCamera& camera = game->GetStrategyCamera();
    camera.zoom = 200.0f;
    camera.logical.yaw = 2.0f;
    camera.logical.distance = 200.0f;
    CBaseProgress progress;
    ASSERT_NO_FATAL_FAILURE(EnterYard(progress));

    // The world is the game's own visual system.
    EXPECT_NE(game->GetKvVisualSystem(), nullptr);
    const CMatBox bounds = game->GetVisualSystem()->GetLevel()->GetBounds();
    // A box without width would let the four comparisons below pass on values that mean nothing.
    ASSERT_LT(bounds.minimum.x, bounds.maximum.x);
    // The limits are kept as smallest x, smallest z, largest x, largest z. Height plays no part in
    // them.
    EXPECT_EQ(camera.focusBounds[0], bounds.minimum.x);
    EXPECT_EQ(camera.focusBounds[1], bounds.minimum.z);
    EXPECT_EQ(camera.focusBounds[2], bounds.maximum.x);
    EXPECT_EQ(camera.focusBounds[3], bounds.maximum.z);
    EXPECT_FLOAT_EQ(camera.zoom, 390.0f);
    EXPECT_FLOAT_EQ(camera.logical.distance, 390.0f);
    EXPECT_FLOAT_EQ(camera.logical.yaw, 0.05f);

    const Logic::Kv::CPlayerSquadManager& squads = rules->GetControls().GetSquadManager();
    ASSERT_GT(squads.GetSquadCount(), 0u);
    const Logic::Kv::CPlayerControl* first = squads.GetSquadByIndex(0)->GetMember(0);
    ASSERT_NE(first, nullptr);
    const CMatVector3 position = first->GetPlayer().GetPosition();
    // Not the start focus: the test shows a move.
    ASSERT_NE(position.x, 0.0f);
    // Both the focus point and the logical target must move, or the camera would look at one place
    // and be steered from another. Only x and z are compared.
    EXPECT_EQ(camera.focusPoint.x, position.x);
    EXPECT_EQ(camera.focusPoint.z, position.z);
    EXPECT_EQ(camera.logical.target.x, position.x);
    EXPECT_EQ(camera.logical.target.z, position.z);
    EXPECT_EQ(game->planMode, 0);
}

TEST_F(KvSystemTest, ANamedKillCountsOnceForTheQuestOverTenFrames)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    CBaseProgress progress;
    ASSERT_NO_FATAL_FAILURE(EnterYard(progress));
    // The campaign's "Hunt" wants three kills of "Wolf" and runs from the
    // start; a kill left in the combat's list would count every frame.
    auto hunt = [&]() -> const Logic::Kv::CQuestState* {
        for (const Logic::Kv::CQuestState& state : rules->GetWorld()->GetQuestManager().GetStates()) {
            if (state.GetDefinition().name == "Hunt")
                return &state;
        }
        return nullptr;
    };
    // The quest must be found and have a progress entry before its first entry is read by index.
    ASSERT_NE(hunt(), nullptr);
    ASSERT_FALSE(hunt()->GetProgress().empty());
    // The lambda searches the states anew on each call, so this number is copied and later
    // compared with whatever state exists then.
    const int32_t before = hunt()->GetProgress()[0].value;
    Logic::Kv::CCombat& combat = rules->GetLevelInstance()->GetCombat();
    // Put straight into the combat's list, as if a kill had just been recorded, which saves the
    // test from staging a fight.
    combat.GetKilledNames().push_back("wolf");
    for (int32_t frame = 0; frame < 10; ++frame)
        game->Tick(0.1f, 100000.0f, frame, 0);
    // The ten frames must add one in total, not one each: from 0 the value goes to 1, which is
    // short of the three wanted, so the goal is not reached.
    EXPECT_EQ(hunt()->GetProgress()[0].value, before + 1);
    EXPECT_FALSE(hunt()->GetProgress()[0].reached);
    // The name must be gone from the list once counted; that is what keeps the later frames from
    // counting it again.
    EXPECT_EQ(combat.CountKilledNamed("wolf"), 0);
}

// The round trip is Save, UnloadLevel, Load, LoadLevel, StartLevelFromSavegame. What is compared
// afterwards was copied out as plain values beforehand, because the objects it came from do not
// outlive the unload.
TEST_F(KvSystemTest, TheYardSavedMidLevelIsEnteredAgainFromTheSavegame)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    CBaseProgress progress;
    ASSERT_NO_FATAL_FAILURE(EnterYard(progress));
    for (int32_t frame = 0; frame < 5; ++frame)
        game->Tick(0.1f, 100000.0f, frame, 0);
    // Looks the door up on every call, since the reload makes a new combat and an old pointer
    // would dangle. Any count other than one gives null, so the test cannot pick the wrong door.
    auto doorOf = [&]() -> Logic::Kv::CCombatItemDoor* {
        std::vector<Logic::Kv::CCombatItemDoor*> doors;
        rules->GetLevelInstance()->GetCombat().CollectDoors(doors);
        return doors.size() == 1 ? doors.front() : nullptr;
    };
    ASSERT_NE(doorOf(), nullptr);
    // The door is changed after the level began, so the state compared later has to come from the
    // savegame and not from the level file.
    doorOf()->OpenAtOnce();
    const int32_t doorState = doorOf()->GetState();
    std::map<int32_t, CMatVector3> positions;
    for (const auto& [id, player] : rules->GetLevelInstance()->GetCombat().GetPlayers())
        positions[id] = player->GetPosition();
    ASSERT_FALSE(positions.empty());
    // Adds the entities from both of the manager's lists, so one that changes lists over the
    // reload does not alter the sum.
    auto entityCount = [&]() {
        const Game::CEntityManager& entities = game->GetLevel()->GetEntityManager();
        return entities.GetUpdated().size() + entities.GetOthers().size();
    };
    const size_t placed = entityCount();
    ASSERT_GT(placed, 0u);

    CBaseMemoryStreamOut out;
    ASSERT_TRUE(rules->Save(out));
    // Only the bytes up to the write position are copied, as the buffer may be larger. The copy
    // has to outlive the input stream that reads from it.
    const LogicTest::Block saved(out.GetBuffer(), out.GetBuffer() + out.Tell());
    game->UnloadLevel();
    ASSERT_EQ(game->GetLevel(), nullptr);
    ASSERT_EQ(rules->GetLevelInstance(), nullptr);

    CBaseMemoryStreamIn in(saved.data(), uint32_t(saved.size()), false, false);
    // Load reads the front part, which names the level, and leaves the stream where the level
    // state begins. The same stream must therefore be handed on to StartLevelFromSavegame, without
    // rewinding it.
    ASSERT_TRUE(rules->Load(in));
    ASSERT_NE(rules->GetLevelInfo(), nullptr);
    // The name is copied, so it stays valid whatever LoadLevel does with the level info it came
    // from.
    const std::string name = rules->GetLevelInfo()->GetLevelNamePath();
    EXPECT_EQ(name, "yard.lvl");
    game->LoadLevel(name, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(game->GetLevel(), nullptr);
    game->StartLevelFromSavegame(progress, in);
    EXPECT_EQ(in.Tell(), saved.size()) << "the level state is read whole";

    ASSERT_NE(rules->GetLevelInstance(), nullptr);
    EXPECT_EQ(entityCount(), placed);
    ASSERT_NE(doorOf(), nullptr);
    EXPECT_EQ(doorOf()->GetState(), doorState);
    std::map<int32_t, CMatVector3> loaded;
    for (const auto& [id, player] : rules->GetLevelInstance()->GetCombat().GetPlayers())
        loaded[id] = player->GetPosition();
    // Equal sizes together with each old id being found mean that no character was lost, added or
    // given another id.
    ASSERT_EQ(loaded.size(), positions.size());
    for (const auto& [id, position] : positions) {
        ASSERT_EQ(loaded.count(id), 1u) << id;
        // A small tolerance on the ground position; the height is not compared.
        EXPECT_NEAR(loaded[id].x, position.x, 1e-3f) << id;
        EXPECT_NEAR(loaded[id].z, position.z, 1e-3f) << id;
    }
    // The camera starts over the first mercenary again, out of plan mode.
    EXPECT_EQ(game->planMode, 0);
    EXPECT_FLOAT_EQ(game->GetStrategyCamera().zoom, 390.0f);
}

// ---------------------------------------------------------------------------
// The settings.

TEST_F(KvSystemTest, SettingsAreKeptInTheirRangesAndTheKeptValueApplied)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    Game::CWorldView& view = *game->GetWorldView();
    PatchGround::CMain& terrain = *game->GetVisualSystem()->GetTerrain();
    using S = Game::Kv::CSystem;
    // The value is what a menu might hand in, and kept is what GetSetting must answer once it has
    // been applied.
    struct SCase {
        const char* name;
        int32_t index;
        int32_t value;
        int32_t kept;
    };
    // Values outside a range go to its nearest end and values inside stay, such as speech 40. The
    // cases run one after another on the same game, so each is applied on top of those before it.
    const SCase cases[] = {
        {"reflection 7 as full size", S::REFLECTION_QUALITY, 7, 2},
        {"reflection 1 half size", S::REFLECTION_QUALITY, 1, 1},
        {"reflection below range", S::REFLECTION_QUALITY, -4, 0},
        {"terrain 2^31 - 1", S::TERRAIN_QUALITY, INT_MAX, 1},
        {"terrain below range", S::TERRAIN_QUALITY, -3, 0},
        {"sound 250", S::SOUND_VOLUME, 250, 100},
        {"sound below range", S::SOUND_VOLUME, -20, 0},
        {"music 101", S::MUSIC_VOLUME, 101, 100},
        {"speech 40", S::SPEECH_VOLUME, 40, 40},
        {"interface 300", S::INTERFACE_VOLUME, 300, 100},
        {"shader 9", S::SHADER_QUALITY, 9, 1},
        {"texture 5", S::TEXTURE_QUALITY, 5, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        game->SetSetting(c.index, c.value);
        game->ApplySettings(false);
        EXPECT_EQ(game->GetSetting(c.index), c.kept);
        // All settings are asked, not just the one set: a value cut to its range must not stay
        // marked as changed, or it would be applied again next time.
        for (int32_t i = 0; i < S::SETTING_COUNT; ++i)
            EXPECT_FALSE(game->IsSettingChanged(i)) << i;
        switch (c.index) {
        case S::REFLECTION_QUALITY:
            EXPECT_EQ(view.GetReflectionLevel(), c.kept);
            break;
        case S::TERRAIN_QUALITY:
            // One probe at the kept level fits on this device.
            EXPECT_EQ(terrain.GetAtlas()->GetPageCount(), uint32_t((c.kept + 1) * 22));
            // Level 0 gives 22 pages and 25 texels per cell, level 1 gives 44 and 50. The largest
            // int must be cut to 1 before any such sum, or the addition would overflow.
            EXPECT_EQ(terrain.GetTextureBake()->GetTexelsPerCell(), uint32_t((c.kept + 1) * 25));
            break;
        case S::SOUND_VOLUME:
            // The sound volume drives two groups, each of the other volumes one. Percent becomes a
            // factor, so 250 is kept as 100 and arrives as 1.0.
            EXPECT_FLOAT_EQ(sound->groups[1].volume, float(c.kept) * 0.01f);
            EXPECT_FLOAT_EQ(sound->groups[2].volume, float(c.kept) * 0.01f);
            break;
        case S::MUSIC_VOLUME:
            EXPECT_FLOAT_EQ(sound->groups[3].volume, float(c.kept) * 0.01f);
            break;
        case S::SPEECH_VOLUME:
            EXPECT_FLOAT_EQ(sound->groups[4].volume, float(c.kept) * 0.01f);
            break;
        case S::INTERFACE_VOLUME:
            EXPECT_FLOAT_EQ(sound->groups[0].volume, float(c.kept) * 0.01f);
            break;
        case S::TEXTURE_QUALITY:
            // Quality 5 is kept as 1, the full set, so no texture detail is taken away.
            EXPECT_EQ(game->GetVisualSystem()->GetAssetManager()->GetTextureDetailReduction(), 0);
            break;
        default:
            break;
        }
    }
}

// The test measures what a page, a probe and everything else cost, then builds a device with just
// enough memory for the lower level. Measuring keeps it independent of the actual texture sizes.
TEST_F(KvSystemTest, TerrainQualityFallsBackToTheLevelWhoseTexturesFitTheDevice)
{
    // What a page and everything else take, measured on the full device.
    ASSERT_NO_FATAL_FAILURE(StartGame());
    PatchGround::CMain* terrain = game->GetVisualSystem()->GetTerrain();
    const uint64_t total = platform::d3d9::Config{}.videoMemoryBytes;
    const uint32_t startPages = terrain->GetAtlas()->GetPageCount();
    const uint64_t before = AvailableVideoMemory();
    // Asks for exactly one page more at an unchanged 25 texels, so the drop in free memory is the
    // price of a single page.
    ASSERT_TRUE(game->GetVisualSystem()->SetTerrainTextureBudget({int32_t(startPages + 1), 25}));
    const uint64_t page = before - AvailableVideoMemory();
    ASSERT_GT(page, 0u);
    // All that is in use, less the pages the atlas had at the start: what the game needs whatever
    // the terrain level.
    const uint64_t rest = total - before - startPages * page;
    uint64_t probe = 0;
    {
        // One target is made and measured in a block of its own, so it is released again at the
        // end. The drop is multiplied by the number of targets a probe uses.
        const uint64_t beforeProbe = AvailableVideoMemory();
        const CDspRendertargetTexture target(PatchGround::CMain::kProbeSize, PatchGround::CMain::kProbeSize, 0, false,
                                             false);
        probe = PatchGround::CMain::kProbeTargets * (beforeProbe - AvailableVideoMemory());
    }
    ASSERT_GT(probe, 0u);

    // A device holding 24 pages beside the probe's targets: level 1's 44 do
    // not fit, level 0's 22 do.
    ASSERT_NO_FATAL_FAILURE(RestartDevice(rest + 24 * page + probe));
    ASSERT_NO_FATAL_FAILURE(StartGame());
    // The earlier pointer belonged to the game dropped by RestartDevice, so it is fetched again.
    terrain = game->GetVisualSystem()->GetTerrain();
    using S = Game::Kv::CSystem;
    // Starting from level 0 makes the following 1 a real change, which an apply without force
    // would otherwise pass over.
    game->SetSetting(S::TERRAIN_QUALITY, 0);
    game->ApplySettings(false);
    game->SetSetting(S::TERRAIN_QUALITY, 1);
    ASSERT_TRUE(game->IsSettingChanged(S::TERRAIN_QUALITY));
    game->ApplySettings(false);
    // The setting itself takes the level that was reached, so a menu shows 0 and not the 1 that
    // was asked for.
    EXPECT_EQ(game->GetSetting(S::TERRAIN_QUALITY), 0);
    for (int32_t i = 0; i < S::SETTING_COUNT; ++i)
        EXPECT_FALSE(game->IsSettingChanged(i)) << i;
    EXPECT_EQ(terrain->GetAtlas()->GetPageCount(), 22u);
    EXPECT_EQ(terrain->GetTextureBake()->GetTexelsPerCell(), 25u);

    // Forced, the fallback is the same.
    game->SetSetting(S::TERRAIN_QUALITY, 1);
    // Force applies every setting, changed or not, but it must not push through a level that does
    // not fit.
    game->ApplySettings(true);
    EXPECT_EQ(game->GetSetting(S::TERRAIN_QUALITY), 0);
    EXPECT_FALSE(game->IsSettingChanged(S::TERRAIN_QUALITY));
    EXPECT_EQ(terrain->GetAtlas()->GetPageCount(), 22u);
}

// The recording sound holds -1 for a group until a volume reaches it, which no real volume from 0
// to 1 can be mistaken for. That makes a group left alone visible.
TEST_F(KvSystemTest, OnlyChangedVolumesReachTheirGroupsUnlessForced)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    using S = Game::Kv::CSystem;
    game->SetSetting(S::SOUND_VOLUME, 40);
    game->SetSetting(S::INTERFACE_VOLUME, 65);  // the default: no change
    game->ApplySettings(false);
    EXPECT_FLOAT_EQ(sound->groups[1].volume, 0.4f);
    EXPECT_FLOAT_EQ(sound->groups[2].volume, 0.4f);
    EXPECT_FLOAT_EQ(sound->groups[0].volume, -1.0f);
    EXPECT_FLOAT_EQ(sound->groups[3].volume, -1.0f);
    EXPECT_FLOAT_EQ(sound->groups[4].volume, -1.0f);

    game->ApplySettings(true);
    // With force the defaults go out too: 65, 50 and 100 percent arrive as 0.65, 0.5 and 1.0,
    // while the 40 set before stays 0.4.
    EXPECT_FLOAT_EQ(sound->groups[0].volume, 0.65f);
    EXPECT_FLOAT_EQ(sound->groups[1].volume, 0.4f);
    EXPECT_FLOAT_EQ(sound->groups[3].volume, 0.5f);
    EXPECT_FLOAT_EQ(sound->groups[4].volume, 1.0f);
    // Texture quality 1 is the full set.
    EXPECT_EQ(game->GetVisualSystem()->GetAssetManager()->GetTextureDetailReduction(), 0);
    game->SetSetting(S::TEXTURE_QUALITY, 0);
    game->ApplySettings(false);
    // The scale is turned round: quality 0 means one step less detail, quality 1 none.
    EXPECT_EQ(game->GetVisualSystem()->GetAssetManager()->GetTextureDetailReduction(), 1);
}

// ---------------------------------------------------------------------------
// Leaving a level.

TEST_F(KvSystemTest, EndLevelFlushesTheStatisticsOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartGame());
    CBaseProgress progress;
    ASSERT_NO_FATAL_FAILURE(EnterYard(progress));
    game->EndLevel();
    // The count covers the whole run, so it also shows that neither the start nor the level entry
    // flushes.
    EXPECT_EQ(gameNetwork.flushes, 1);
}

// Gives the audio fixture a suite name of its own; this test needs sound and files but no device
// or yard.
class KvSystemAudioTest : public AudioTest {};

// Three kinds of sound run when the level ends: music, a character's shout and a placed sound
// event. The first must go on and the other two must stop.
TEST_F(KvSystemAudioTest, EndLevelStopsTheLevelsSoundsAndLeavesTheMusicOn)
{
    const std::vector<uint8_t> mp3 = ToolWriteMp3(ToolMakeSinePcm(1, 22050, 22050 * 2, 440.0));
    ASSERT_FALSE(mp3.empty());
    // Music, voices and the event's sound are on disk, and the folder is among those searched,
    // before the game is constructed and plays anything.
    TestWriteDiskFile(folder + "music/main.mp3", mp3);
    ASSERT_TRUE(ToolWriteVoiceFolder(folder + "sounds/voices/", {{EToolVoicePlayer::Shout, 250, "backup", 1, 3.0f}}));
    Write("door_locked.wav", 3.0f);
    main->searchFolders.push_back(folder);

    // Declared before the game so that it is destroyed after it, since the game keeps a pointer to
    // it.
    CCountingNetwork network;
    Game::Kv::CSystem game(folder, folder, nullptr, &network);
    Game::Kv::CAudioManager& audio = *game.GetAudioManager();
    audio.PlayMusic(0);
    // Called for its effect alone, before the shouting is looked up under the same id.
    audio.GetVoice(250);
    Game::Kv::CAudioShouting* shouting = audio.Shoutings().at(250);
    ASSERT_GT(shouting->Shout(0, CMatVector3(5.0f, 0.0f, 0.0f)), 0.0f);
    // The sound is fetched while the shout is running. It is asked again after EndLevel, which
    // therefore has to stop it without destroying it.
    CSndSound* shout = shouting->CurrentSound();
    ASSERT_TRUE(audio.SoundEvents().PlayEvent(9, CMatVector3(10.0f, 0.0f, 0.0f)));

    game.EndLevel();
    EXPECT_FALSE(shout->IsPlaying());
    EXPECT_FALSE(audio.SoundEvents().Sounds(9)[0]->IsPlaying());
    EXPECT_TRUE(audio.MusicPlayer().Fader(0).playing);
    EXPECT_EQ(audio.MusicPlayer().CurrentTrack(), 0);
    // The flush happens even though no level was entered here.
    EXPECT_EQ(network.flushes, 1);
}

// ---------------------------------------------------------------------------
// Without a world.

TEST(KvSystemState, ConstructionGivesTheDefaultSettingsAndNoPause)
{
    Game::Kv::CSystem game;
    // Indexed by setting, so it needs an entry for each one, in the order of the enum. The last is
    // the interface volume's 65.
    const int32_t defaults[] = {1, 1, 1, 2, 95, 50, 100, 65};
    for (int32_t i = 0; i < Game::Kv::CSystem::SETTING_COUNT; ++i) {
        EXPECT_EQ(game.GetSetting(i), defaults[i]) << i;
        EXPECT_FALSE(game.IsSettingChanged(i)) << i;
    }
    EXPECT_FALSE(game.IsPaused());
    EXPECT_EQ(game.planMode, 0);
    EXPECT_EQ(game.menuOpen, 0);
    EXPECT_NE(game.GetAudioManager(), nullptr);
    const Game::Kv::CStrategyCamera& camera = game.GetStrategyCamera();
    EXPECT_FLOAT_EQ(camera.zoom, 390.0f);
    EXPECT_FLOAT_EQ(camera.logical.yaw, 0.05f);
    EXPECT_FLOAT_EQ(camera.logical.distance, 390.0f);
    EXPECT_FLOAT_EQ(camera.focusPoint.y, 25.0f);
}

// The menu and plan mode each hold the pause on their own account, and the game runs only when
// neither does. Closing the menu must therefore look at plan mode and not simply resume.
TEST(KvSystemState, AMenuClosedInPlanModeLeavesThePauseAndOutsideItResumes)
{
    for (const bool inPlanMode : {true, false}) {
        SCOPED_TRACE(inPlanMode);
        Game::Kv::CSystem game;
        if (inPlanMode)
            game.TogglePlanMode();
        EXPECT_EQ(game.IsPaused(), inPlanMode);
        game.OpenMenu();
        EXPECT_TRUE(game.IsPaused());
        // Plan mode toggled off and on under the menu keeps the pause.
        game.TogglePlanMode();
        EXPECT_TRUE(game.IsPaused());
        game.TogglePlanMode();
        EXPECT_TRUE(game.IsPaused());
        game.CloseMenu();
        EXPECT_EQ(game.IsPaused(), inPlanMode);
        EXPECT_EQ(game.menuOpen, 0);
    }
}

// StartNewGame takes the menu away itself, without a call of CloseMenu, and must follow the same
// rule for the pause.
TEST(KvSystemState, StartingANewGameClosesTheMenuAndKeepsThePlanModesPause)
{
    for (const bool inPlanMode : {true, false}) {
        SCOPED_TRACE(inPlanMode);
        Game::Kv::CSystem game;
        if (inPlanMode)
            game.TogglePlanMode();
        game.OpenMenu();
        game.StartNewGame(0);
        EXPECT_EQ(game.menuOpen, 0);
        EXPECT_EQ(game.IsPaused(), inPlanMode);
    }
}

// The expected numbers fit this working: normalise the direction, negate x and z, set y to 2 and
// normalise again. For 0.6, -0.8, 0 that is -0.6, 2, 0 with length 2.088, giving -0.2873 and
// 0.9578. The direction's own y matters only through the first normalising, so 3, -4, 0 gives the
// same result, and a zero direction ends up straight overhead.
TEST(KvSystemState, TheSunIsAFarPointLightAboveTheLevelAgainstItsDirection)
{
    struct SCase {
        const char* name;
        CMatVector3 direction;
        CMatVector3 unit;  // the position over 500000
    };
    const SCase cases[] = {
        {"slanted", CMatVector3(0.6f, -0.8f, 0.0f), CMatVector3(-0.28734788f, 0.95782629f, 0.0f)},
        {"not unit length", CMatVector3(3.0f, -4.0f, 0.0f), CMatVector3(-0.28734788f, 0.95782629f, 0.0f)},
        {"toward -z", CMatVector3(0.0f, -0.6f, -0.8f), CMatVector3(0.0f, 0.92847669f, 0.37139068f)},
        {"no direction", CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(0.0f, 1.0f, 0.0f)},
    };
    const CMatColor colour(0.9f, 0.7f, 0.4f);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SDspLight light = Game::Kv::CSystem::MakeSunLight(c.direction, colour);
        EXPECT_EQ(light.type, SDspLight::TypePoint);
        // One unit is a narrow margin at this distance: floats near 479000 already lie about 0.03
        // apart.
        EXPECT_NEAR(light.position.x, c.unit.x * 500000.0f, 1.0f);
        EXPECT_NEAR(light.position.y, c.unit.y * 500000.0f, 1.0f);
        EXPECT_NEAR(light.position.z, c.unit.z * 500000.0f, 1.0f);
        // Ten times the distance of the light, so the level lies well within its range.
        EXPECT_FLOAT_EQ(light.range, 5000000.0f);
        EXPECT_FLOAT_EQ(light.color.r, 0.9f);
        EXPECT_FLOAT_EQ(light.color.g, 0.7f);
        EXPECT_FLOAT_EQ(light.color.b, 0.4f);
    }
}

}  // namespace
