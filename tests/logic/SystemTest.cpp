// The logic system's strategic part: new games, the logic part of a
// savegame with its generator seed, savegames refused whole, and the
// savegame files entered in the register.
#include "tests/logic/world/WorldTestSupport.h"

#include "base/BaseProgress.h"
#include "filesystem/FsFileInput.h"
#include "logic/System.h"
#include "logic/level/LogicLevel.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/WorldCommunication.h"
#include "logic/world/WorldFinances.h"
#include "tools/ToolCharacterFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace LogicTest {
namespace {

class SystemTest : public WorldTestBase {
protected:
    void SetUp() override
    {
        WorldTestBase::SetUp();
        const std::string perception = ToolPerceptionFileText();
        TestWriteDiskFile(root + "configs/perception.txt", std::vector<uint8_t>(perception.begin(), perception.end()));
        saves = root + "saves/";
        std::filesystem::create_directories(saves);
    }

    // A system as the presentation makes it, with the item table that the
    // item readers would fill.
    std::unique_ptr<CSystem> MakeSystem(bool startKit = true)
    {
        auto system = std::make_unique<CSystem>(root, saves, startKit, &network);
        FillKitItems(system->GetCharacterDatabase().GetItemTable());
        system->GetCharacterDatabase().PriceTemplates();
        return system;
    }
    // A game played a little, so that the world and the generator have moved
    // on from their start.
    std::unique_ptr<CSystem> PlayedSystem()
    {
        auto system = MakeSystem();
        system->NewGame(false);
        CWorld& world = *system->GetWorld();
        world.CreateGenericCharacter("Gunman");
        world.GetFinances()->ChangeMoney(-321, 1, u"ammo");
        world.SetTimeCompression(8);
        for (int32_t frame = 0; frame < 30; ++frame)
            world.Update(0.5f);
        return system;
    }

    static std::vector<uint8_t> Saved(CSystem& system)
    {
        CBaseMemoryStreamOut out;
        EXPECT_TRUE(system.Save(out));
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
    }
    static bool Load(CSystem& system, const std::vector<uint8_t>& bytes, size_t length)
    {
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(length), false, false);
        return system.Load(in);
    }
    static std::vector<uint32_t> Draws(CBaseRandom& random, int count)
    {
        std::vector<uint32_t> values;
        for (int i = 0; i < count; ++i)
            values.push_back(random.NextUInt32());
        return values;
    }
    static std::vector<uint8_t> RandomState(const CBaseRandom& random)
    {
        CBaseMemoryStreamOut out;
        random.SaveState(out);
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.Tell());
    }

    std::string saves;
};

TEST_F(SystemTest, NoWorldUntilTheFirstGame)
{
    auto system = MakeSystem();
    EXPECT_EQ(system->GetWorld(), nullptr);
    EXPECT_EQ(system->GetLevelInfo(), nullptr);
    EXPECT_FALSE(system->IsNewGameMode());
    EXPECT_EQ(system->GetDataPath(), root);
    EXPECT_EQ(system->GetSavegames().GetFolder(), saves);
    EXPECT_TRUE(std::filesystem::exists(saves + "register.dat"));
    EXPECT_NE(system->GetPerceptionTable().noise[0], 0.0f);

    CBaseMemoryStreamOut out;
    EXPECT_FALSE(system->Save(out)) << "nothing to save";
    EXPECT_EQ(-1, system->WriteSavegame(0, -1, [&](CBaseStreamOut& stream) { return system->Save(stream); }));
    EXPECT_TRUE(system->GetSavegames().GetEntries().empty());
}

TEST_F(SystemTest, NewGameStartsAtFifteenHundredWithReadMessagesRosterAndKit)
{
    auto system = MakeSystem();
    system->NewGame(true);
    EXPECT_TRUE(system->IsNewGameMode());
    const CWorld& world = *system->GetWorld();
    EXPECT_EQ(world.GetGameTime(), 54000u) << "day 0, 15:00";

    const auto& messages = world.GetCommunication().GetMessages();
    ASSERT_EQ(messages.size(), 4u);
    for (int32_t kind = 0; kind < 4; ++kind) {
        EXPECT_EQ(messages[size_t(kind)].kind, kind);
        EXPECT_EQ(messages[size_t(kind)].read, 1);
    }

    std::vector<std::string> expected;
    for (const auto& [name, model] : system->GetCharacterDatabase().GetTemplates()) {
        if (model->faction == 0 || model->faction == 4)
            expected.push_back(name);
    }
    std::vector<std::string> roster;
    for (const auto& character : world.GetCharacters())
        roster.push_back(character->GetName());
    std::sort(expected.begin(), expected.end());
    std::sort(roster.begin(), roster.end());
    EXPECT_EQ(roster, expected);
    EXPECT_NE(std::find(roster.begin(), roster.end(), "Smuggler"), roster.end()) << "faction 4";
    EXPECT_EQ(std::find(roster.begin(), roster.end(), "Gunman"), roster.end()) << "faction 2";

    // The kit: the named mercenaries carry it and stand idle in the troop list.
    EXPECT_EQ(world.GetTroopManager().GetEntries().size(), 4u);
    const CWorldCharacter* dusan = nullptr;
    for (const auto& character : world.GetCharacters()) {
        if (character->GetName() == "Dusan")
            dusan = character.get();
    }
    ASSERT_NE(dusan, nullptr);
    EXPECT_EQ(dusan->GetInventory().CountItems(kKitAmmo), 40) << "four boxes of ten";

    // Without the kit nobody is handed anything.
    auto plain = MakeSystem(false);
    plain->NewGame(false);
    EXPECT_FALSE(plain->IsNewGameMode());
    EXPECT_TRUE(plain->GetWorld()->GetTroopManager().GetEntries().empty());
}

// Both reseed the generator with the same value, so the second game is
// the first again, in the same system or in another.
TEST_F(SystemTest, TwoNewGamesAreIdentical)
{
    auto system = PlayedSystem();
    system->NewGame(false);
    const std::vector<uint8_t> first = Saved(*system);
    system->GetRandom().NextUInt32();
    system->NewGame(false);
    EXPECT_EQ(Saved(*system), first);

    auto other = MakeSystem();
    other->NewGame(false);
    EXPECT_EQ(Saved(*other), first);
    EXPECT_EQ(Draws(other->GetRandom(), 50), Draws(system->GetRandom(), 50));
}

TEST_F(SystemTest, SavedPartHoldsFormatSeedWorldAndNoLevel)
{
    auto system = PlayedSystem();
    CBaseRandom unsaved = system->GetRandom();
    CBaseRandom expectedSeed = system->GetRandom();
    const uint32_t seed = expectedSeed.NextUInt32();
    EXPECT_EQ(system->SaveSeed(), seed);
    const std::vector<uint8_t> bytes = Saved(*system);
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 24,
              seed);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 9), std::vector<uint8_t>({'d', 'l', 'r', 'w'}));
    EXPECT_EQ(bytes.back(), 0) << "has-level";
    const std::vector<uint8_t> world = Bytes(*system->GetWorld());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 5, bytes.end() - 1), world);

    // Saving is no move in the game: the running generator goes on as if
    // nothing was saved.
    EXPECT_EQ(Draws(system->GetRandom(), 700), Draws(unsaved, 700));
}

TEST_F(SystemTest, LoadIntoAFreshSystemReproducesTheWorldAndTheRandomSequence)
{
    auto system = PlayedSystem();
    // The game that goes on takes up what the savegame does not hold (the
    // generator's state beyond the stored seed) as the loaded one does.
    const uint32_t seed = system->SaveSeed();
    const std::vector<uint8_t> saved = Saved(*system);
    system->StartUnsaved(seed);
    const std::vector<uint32_t> continued = Draws(system->GetRandom(), 700);

    auto fresh = MakeSystem();
    ASSERT_TRUE(Load(*fresh, saved, saved.size()));
    ASSERT_NE(fresh->GetWorld(), nullptr);
    EXPECT_FALSE(fresh->IsNewGameMode());
    EXPECT_EQ(fresh->GetLevelInfo(), nullptr);
    EXPECT_EQ(Draws(fresh->GetRandom(), 700), continued);
    // Squads with a target planned their way again on loading.
    PlanWaysAgain(*system->GetWorld());
    EXPECT_EQ(Bytes(*fresh->GetWorld()), Bytes(*system->GetWorld()));
    EXPECT_EQ(fresh->GetWorld()->GetGameTime(), system->GetWorld()->GetGameTime());

    // Both play on alike from here.
    for (CSystem* each : {system.get(), fresh.get()}) {
        each->GetWorld()->SetTimeCompression(8);
        for (int32_t frame = 0; frame < 20; ++frame)
            each->GetWorld()->Update(0.5f);
    }
    EXPECT_EQ(Saved(*fresh), Saved(*system));

    // A later load replaces the running game: new-game mode ends.
    fresh->NewGame(true);
    ASSERT_TRUE(Load(*fresh, saved, saved.size()));
    EXPECT_FALSE(fresh->IsNewGameMode());
}

// A game loaded and saved at once stores the seed it was loaded with, so a
// second system that loads that save saves the same bytes; a new game's
// savegame comes back whole. Nothing is drawn in between: the save is still
// no move in the game.
TEST_F(SystemTest, LoadedGameSavesTheSeedItWasLoadedWith)
{
    for (const bool played : {false, true}) {
        auto system = played ? PlayedSystem() : MakeSystem();
        if (!played)
            system->NewGame(false);
        const std::vector<uint8_t> saved = Saved(*system);

        auto fresh = MakeSystem();
        ASSERT_TRUE(Load(*fresh, saved, saved.size()));
        const CBaseRandom loaded = fresh->GetRandom();
        const std::vector<uint8_t> again = Saved(*fresh);
        ASSERT_GT(again.size(), 5u);
        EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.begin() + 5),
                  std::vector<uint8_t>(saved.begin(), saved.begin() + 5))
            << "played " << played;
        if (!played) {
            EXPECT_EQ(again, saved);
        }
        auto second = MakeSystem();
        ASSERT_TRUE(Load(*second, again, again.size()));
        EXPECT_EQ(Saved(*second), again) << "played " << played;
        CBaseRandom unsaved = loaded;
        EXPECT_EQ(Draws(fresh->GetRandom(), 700), Draws(unsaved, 700));
    }
}

TEST_F(SystemTest, LevelInformationIsReadWhenTheSavegameHasALevel)
{
    auto system = PlayedSystem();
    std::vector<uint8_t> bytes = Saved(*system);
    bytes.back() = 1;
    const CLevelInfo info(root, "levels\\harbour\\harbour.lvl", nullptr);
    const std::vector<uint8_t> chunk = WorldChunk(info);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    bytes.push_back(0xAB);  // the level state, left to the level's build

    auto fresh = MakeSystem();
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    ASSERT_TRUE(fresh->Load(in));
    ASSERT_NE(fresh->GetLevelInfo(), nullptr);
    EXPECT_EQ(fresh->GetLevelInfo()->GetLevelName(), "harbour");
    EXPECT_EQ(in.Available(), 1u);

    fresh->ReleaseLevel();
    EXPECT_EQ(fresh->GetLevelInfo(), nullptr);

    // A has-level byte other than 0 or 1 is no savegame of this system.
    bytes[bytes.size() - chunk.size() - 2] = 2;
    EXPECT_FALSE(Load(*fresh, bytes, bytes.size()));
}

// A savegame cut short anywhere is refused whole: the running game keeps
// its world, its level information and its generator's sequence.
TEST_F(SystemTest, EveryCutShortSavegameIsRefused)
{
    auto source = MakeSystem(false);
    source->NewGame(false);
    std::vector<uint8_t> bytes = Saved(*source);
    bytes.back() = 1;
    const std::vector<uint8_t> chunk = WorldChunk(CLevelInfo("", "levels\\a.lvl", nullptr));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());

    auto system = PlayedSystem();
    const CWorld* running = system->GetWorld();
    const std::vector<uint8_t> world = Bytes(*running);
    const std::vector<uint8_t> random = RandomState(system->GetRandom());
    for (size_t length = 0; length < bytes.size(); ++length) {
        ASSERT_FALSE(Load(*system, bytes, length)) << "cut at " << length << " of " << bytes.size();
        ASSERT_EQ(system->GetWorld(), running);
        ASSERT_EQ(system->GetLevelInfo(), nullptr);
        ASSERT_EQ(RandomState(system->GetRandom()), random) << "cut at " << length;
    }
    EXPECT_EQ(Bytes(*system->GetWorld()), world);
    EXPECT_TRUE(Load(*system, bytes, bytes.size())) << "the whole savegame loads";
}

TEST_F(SystemTest, DamagedWorldRefusesTheSavegame)
{
    auto system = PlayedSystem();
    std::vector<uint8_t> bytes = Saved(*system);
    const std::vector<uint8_t> world = Bytes(*system->GetWorld());
    const CWorld* running = system->GetWorld();

    std::vector<uint8_t> foreignTag = bytes;
    foreignTag[5] = 'x';
    EXPECT_FALSE(Load(*system, foreignTag, foreignTag.size()));
    // Past the world's header, its start-deployed byte and game time: the
    // finances' tag.
    std::vector<uint8_t> brokenFinances = bytes;
    brokenFinances[5 + 6 + 5] ^= 0xFF;
    EXPECT_FALSE(Load(*system, brokenFinances, brokenFinances.size()));
    EXPECT_EQ(system->GetWorld(), running);
    EXPECT_EQ(Bytes(*system->GetWorld()), world);
}

TEST_F(SystemTest, FirstSaveIsSlotZeroAndLoadsBackFromItsFile)
{
    auto system = PlayedSystem();
    auto writeLogic = [&](CBaseStreamOut& stream) { return system->Save(stream); };
    CBaseRandom fromSeed(system->SaveSeed());
    ASSERT_EQ(0, system->WriteSavegame(0, -1, writeLogic));
    ASSERT_TRUE(std::filesystem::exists(saves + "savegame0000.dat"));
    const std::vector<uint32_t> continued = Draws(fromSeed, 100);

    const std::vector<SSavegameEntry>& entries = system->GetSavegames().GetEntries();
    ASSERT_EQ(entries.size(), 1u);
    const CWorld& world = *system->GetWorld();
    const SSavegameSummary& summary = entries.front().summary;
    EXPECT_EQ(summary.gameDay, int32_t(world.GetGameTime() / 86400));
    EXPECT_EQ(summary.money, world.GetFinancesConst().GetMoney());
    EXPECT_EQ(summary.troopCount, 4);
    EXPECT_EQ(summary.dailyIncome, world.GetDailyIncome());
    EXPECT_EQ(summary.ownedLocationPercent, world.GetOwnedLocationPercent());

    EXPECT_EQ(1, system->WriteSavegame(0, -1, writeLogic));
    EXPECT_EQ(2, system->WriteSavegame(2, -1, writeLogic));
    EXPECT_EQ(2, system->WriteSavegame(2, -1, writeLogic));
    EXPECT_TRUE(system->GetSavegames().DeleteSavegame(1));

    auto restarted = MakeSystem();
    EXPECT_EQ(restarted->GetSavegames().GetEntries().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(saves + "savegame0001.dat"));
    {
        CFsFileInput file(restarted->GetSavegames().GetSavegamePath(0), true);
        ASSERT_TRUE(restarted->Load(file));
        EXPECT_TRUE(file.IsEnd());
    }
    EXPECT_EQ(Draws(restarted->GetRandom(), 100), continued);
    restarted->NewGame(false);
    EXPECT_EQ(3, restarted->WriteSavegame(0, -1, [&](CBaseStreamOut& stream) { return restarted->Save(stream); }));
}

TEST_F(SystemTest, LevelOperationsWithoutALevelInstance)
{
    auto system = PlayedSystem();
    const std::vector<uint8_t> world = Bytes(*system->GetWorld());
    const std::vector<uint8_t> random = RandomState(system->GetRandom());
    system->Update(0.5f, false, 1);
    system->Update(0.5f, true, 2);
    EXPECT_EQ(Bytes(*system->GetWorld()), world) << "the tactical tick leaves the strategic world alone";
    EXPECT_EQ(RandomState(system->GetRandom()), random);

    CBaseProgress progress;
    std::unique_ptr<Logic::CLevel> level(system->CreateLevel(progress));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetCategoryCount(), CSystem::LEVEL_CATEGORIES);

    // Releasing a level drops the characters that lived only for it.
    system->GetWorld()->CreateCharacterFromTemplate("Gunman", -1);
    const size_t withGunman = system->GetWorld()->GetCharacters().size();
    system->ReleaseLevel();
    size_t left = 0;
    for (const auto& character : system->GetWorld()->GetCharacters())
        left += character->GetName() == "Gunman" ? 1 : 0;
    EXPECT_EQ(left, 0u);
    EXPECT_LT(system->GetWorld()->GetCharacters().size(), withGunman);
}

}  // namespace
}  // namespace LogicTest
