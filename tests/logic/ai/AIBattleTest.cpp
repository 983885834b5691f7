// Two AI sides fight it out without a window: the south farm's militia on
// their posts behind low walls, and a party of attackers sent against the
// farm from the far end of the field. The logic runs through the system's
// tick at 30 Hz from one seed: the game generator's, the C library's
// sequence and the clock the shots read; the bodies follow the characters
// as the presentation keeps them.
#include "tests/logic/YardGameFixture.h"
#include "tests/logic/ai/AIBattleGame.h"

#include "base/BaseRandom.h"
#include "logic/ai/control/CombatPlans.h"
#include "tools/navigation/ToolBattleFixture.h"
#include "tools/navigation/ToolYardKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace LogicTest {
namespace {

using namespace Logic::Kv;
namespace Battle = ToolBattleFixture;

constexpr int32_t kTicksPerMinute = 30 * 60;
constexpr int32_t kLongestBattle = 20 * kTicksPerMinute;
constexpr uint32_t kSeed = 48;
constexpr size_t kMilitiaMen = 4;
constexpr size_t kAttackers = 6;
// Free in both tables.
constexpr int16_t kKitRifle = 77;

// What the battle showed on its way.
struct SBattleRecord {
    int32_t ticks = 0;
    bool decided = false;
    int32_t militiaLeft = 0;
    int32_t armyLeft = 0;
    int32_t hits = 0;
    int32_t deaths = 0;
    bool alertEleven = false;
    bool coverOrAttackPosition = false;
    bool fallenAllyKnown = false;
    bool finite = true;
};

class AIBattleTest : public YardGameTest {
protected:
    // The kit's rounds; the rifle (id 1) is the character table's, which
    // holds its id first: burst 3, best range 16. The kit's own rifle, of
    // the defaults' best range, is kept under an id of its own.
    void RegisterItems(CItemDefinitionTable& table) override
    {
        ToolRegisterYardKit(table);
        table.Register(kKitRifle, CreateWeaponDefinition(kKitRifle, 0, ToolYardKitRifle()));
    }

    void SetUp() override
    {
        YardGameTest::SetUp();
        const Block grid = Battle::GridData();
        ASSERT_FALSE(grid.empty());
        TestWriteDiskFile(root + "levels/yard.ngrid", grid);
        battle = std::make_unique<CAIBattle>(*system, physics);
    }

    void TearDown() override
    {
        BaseUnfixClockSeed();
        battle.reset();
        YardGameTest::TearDown();
    }

    void Prepare(uint32_t seed)
    {
        ASSERT_TRUE(battle->Start(seed, kMilitiaMen, kAttackers));
        // Three hold the farm's posts; the attackers' spawn point lies near
        // where they were sent from.
        EXPECT_EQ(battle->GetPostHolders(), Battle::kPostCount);
        const CSystemLevelInstance& instance = *system->GetLevelInstance();
        ASSERT_EQ(instance.GetSpawnPoints().size(), 2u);
        EXPECT_LT(instance.GetSpawnPoints().back().position.Distance(battle->GetArmyStart()), 25.0f);
    }

    // The battle again in a fresh logic system.
    void Restart(uint32_t seed)
    {
        system.reset();
        system = MakeSystem();
        system->NewGame(false);
        battle->SetSystem(*system);
        ASSERT_NO_FATAL_FAILURE(Prepare(seed));
    }

    // Runs until one side has no active character or the time is up.
    SBattleRecord Fight(std::vector<uint64_t>* digests = nullptr, int32_t longest = kLongestBattle, int32_t from = 0)
    {
        SBattleRecord record;
        std::map<int32_t, float> health;
        std::set<int32_t> dead;
        for (int32_t tick = from; tick < longest; ++tick) {
            battle->Tick(tick);
            if (digests != nullptr)
                digests->push_back(battle->Digest());
            record.ticks = tick + 1;
            for (const auto& [id, player] : battle->Combat().GetPlayers()) {
                const CMatVector3& at = player->GetPosition();
                if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
                    record.finite = false;
                const float points = player->GetCharacter().GetPoints(0);
                if (auto known = health.find(id); known != health.end() && points < known->second)
                    ++record.hits;
                health[id] = points;
                if (!player->IsActive())
                    dead.insert(id);
            }
            for (const auto& [id, control] : system->GetControls().GetArmy().GetControls()) {
                if (const CBrain* brain = control->GetBrain()) {
                    if (brain->GetAlertManager().GetState() == ALERT_ENEMY_CONTACT)
                        record.alertEleven = true;
                    const int32_t behaviour = brain->GetInfo().order.behaviour;
                    if (behaviour == BEHAVIOUR_TAKE_COVER || behaviour == BEHAVIOUR_TAKE_ATTACK_POSITION)
                        record.coverOrAttackPosition = true;
                }
                for (int32_t fallen : control->GetKnowledge().GetFallenAllies()) {
                    if (dead.count(fallen) != 0 && control->GetPlayer().IsActive())
                        record.fallenAllyKnown = true;
                }
            }
            record.deaths = int32_t(dead.size());
            record.militiaLeft = battle->Active(CAIBattle::kMilitia);
            record.armyLeft = battle->Active(CAIBattle::kArmy);
            if (record.militiaLeft == 0 || record.armyLeft == 0) {
                record.decided = true;
                break;
            }
        }
        return record;
    }

    std::unique_ptr<CAIBattle> battle;
};

// The system's level state, written as its savegame writes it, and the
// savegame itself: the state is the savegame's tail.
struct SSaved {
    Block game;
    Block levelState;
};

SSaved SaveGame(CSystem& game)
{
    SSaved saved;
    CBaseMemoryStreamOut state;
    EXPECT_TRUE(game.WriteLevelState(state));
    saved.levelState.assign(state.GetBuffer(), state.GetBuffer() + state.Tell());
    CBaseMemoryStreamOut out;
    EXPECT_TRUE(game.Save(out));
    saved.game.assign(out.GetBuffer(), out.GetBuffer() + out.Tell());
    EXPECT_GE(saved.game.size(), saved.levelState.size());
    if (saved.game.size() >= saved.levelState.size()) {
        EXPECT_TRUE(std::equal(saved.levelState.begin(), saved.levelState.end(),
                               saved.game.end() - std::ptrdiff_t(saved.levelState.size())));
    }
    return saved;
}

uint32_t ReadCount(const Block& data, size_t at)
{
    CBaseMemoryStreamIn in(data.data() + at, uint32_t(data.size() - at), false, false);
    uint32_t count = 0;
    EXPECT_TRUE(BaseReadChecked(in, count));
    return count;
}

// The AI side's section of a level state: its count and entries, between
// the human controls and the vehicles. The battle has no human control and
// no vehicle, so the section runs from after the humans' count to before
// the vehicles' count and the doors.
Block AISection(const Block& state, size_t doors)
{
    constexpr size_t kHumans = 1;
    constexpr size_t kSection = kHumans + 4;
    const size_t tail = 4 + 4 + doors;
    if (state.size() < kSection + tail) {
        ADD_FAILURE() << "level state of " << state.size() << " bytes";
        return {};
    }
    EXPECT_EQ(ReadCount(state, kHumans), 0u);
    EXPECT_EQ(ReadCount(state, state.size() - tail), 0u);
    EXPECT_EQ(ReadCount(state, state.size() - tail + 4), doors);
    return Block(state.begin() + std::ptrdiff_t(kSection), state.end() - std::ptrdiff_t(tail));
}

std::string Describe(const SBattleRecord& r)
{
    return "ticks " + std::to_string(r.ticks) + " militia " + std::to_string(r.militiaLeft) + " army " +
           std::to_string(r.armyLeft) + " hits " + std::to_string(r.hits) + " deaths " + std::to_string(r.deaths) +
           " alert11 " + std::to_string(r.alertEleven) + " cover " + std::to_string(r.coverOrAttackPosition) +
           " fallen " + std::to_string(r.fallenAllyKnown);
}

TEST_F(AIBattleTest, TheBattleIsDecidedWithHitsAlarmCoverAndAFallenAllyKnown)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(kSeed));
    const SBattleRecord record = Fight();
    SCOPED_TRACE(Describe(record));
    std::printf("battle from seed %u: %s\n", kSeed, Describe(record).c_str());
    EXPECT_TRUE(record.finite);
    EXPECT_TRUE(record.decided);
    EXPECT_LE(record.ticks, kLongestBattle);
    EXPECT_GE(record.hits, 1);
    EXPECT_TRUE(record.alertEleven);
    EXPECT_TRUE(record.coverOrAttackPosition);
    EXPECT_TRUE(record.fallenAllyKnown);
}

TEST_F(AIBattleTest, TheSameSeedInAFreshSystemFightsTheSameBattleTickForTick)
{
    ASSERT_NO_FATAL_FAILURE(Prepare(kSeed));
    std::vector<uint64_t> first;
    const SBattleRecord one = Fight(&first);
    ASSERT_NO_FATAL_FAILURE(Restart(kSeed));
    std::vector<uint64_t> second;
    const SBattleRecord two = Fight(&second);
    EXPECT_EQ(Describe(one), Describe(two));
    ASSERT_EQ(first.size(), second.size());
    for (size_t tick = 0; tick < first.size(); ++tick)
        ASSERT_EQ(first[tick], second[tick]) << "tick " << tick;
}

TEST_F(AIBattleTest, AnotherSeedFightsAnotherBattleWithinTenSeconds)
{
    constexpr int32_t kTicks = 300;
    ASSERT_NO_FATAL_FAILURE(Prepare(kSeed));
    std::vector<uint64_t> first;
    Fight(&first, kTicks);
    ASSERT_NO_FATAL_FAILURE(Restart(kSeed + 1));
    std::vector<uint64_t> second;
    Fight(&second, kTicks);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
}

// Other seeds, reported rather than held to the same outcome.
TEST_F(AIBattleTest, OtherSeedsReachAnEndWithFiniteState)
{
    for (const uint32_t seed : {1u, 7u, 2024u}) {
        if (seed == 1u)
            ASSERT_NO_FATAL_FAILURE(Prepare(seed));
        else
            ASSERT_NO_FATAL_FAILURE(Restart(seed));
        const SBattleRecord record = Fight();
        std::printf("battle from seed %u: %s\n", seed, Describe(record).c_str());
        EXPECT_TRUE(record.finite) << seed;
    }
}

// The battle saved mid-way loads into a fresh system: the AI side saves
// again to the same bytes, and the loaded battle is fought to its end.
TEST_F(AIBattleTest, ABattleSavedMidwayLoadsIntoAFreshSystemAndIsFoughtToItsEnd)
{
    constexpr uint32_t kLongSeed = 1;
    constexpr int32_t kSaveTick = 900;
    ASSERT_NO_FATAL_FAILURE(Prepare(kLongSeed));
    const SBattleRecord before = Fight(nullptr, kSaveTick);
    ASSERT_FALSE(before.decided) << Describe(before);
    ASSERT_EQ(before.ticks, kSaveTick);
    std::vector<CCombatItemDoor*> doors;
    battle->Combat().CollectDoors(doors);
    const SSaved first = SaveGame(*system);

    std::unique_ptr<CSystem> loaded = MakeSystem();
    CBaseMemoryStreamIn in(first.game.data(), uint32_t(first.game.size()), false, false);
    ASSERT_TRUE(loaded->Load(in));
    ASSERT_NE(loaded->GetLevelInfo(), nullptr);
    ASSERT_TRUE(CAIBattle::LoadField(*loaded));
    ASSERT_TRUE(loaded->CreateLevelInstance(loaded->GetLevelInfo()->GetLevelNamePath()));
    ASSERT_TRUE(loaded->StartLevelFromSavegame(in));
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(loaded->GetControls().GetArmy().GetControls().size(), kMilitiaMen + kAttackers);

    const SSaved again = SaveGame(*loaded);
    const Block firstAI = AISection(first.levelState, doors.size());
    const Block againAI = AISection(again.levelState, doors.size());
    ASSERT_FALSE(firstAI.empty());
    ASSERT_EQ(firstAI.size(), againAI.size());
    const auto differ = std::mismatch(firstAI.begin(), firstAI.end(), againAI.begin());
    EXPECT_TRUE(differ.first == firstAI.end()) << "first difference at byte " << (differ.first - firstAI.begin());

    // The old system goes; the loaded one fights on.
    ASSERT_TRUE(battle->Continue(*loaded));
    system.reset();
    system = std::move(loaded);
    const SBattleRecord after = Fight(nullptr, kLongestBattle, kSaveTick);
    std::printf("battle from seed %u loaded at tick %d: %s\n", kLongSeed, kSaveTick, Describe(after).c_str());
    EXPECT_TRUE(after.finite);
    EXPECT_TRUE(after.decided) << Describe(after);
}

// Saving is no move in the game: the battle saved at tick 900 goes on tick
// for tick as the same battle never saved, generator and all.
TEST_F(AIBattleTest, ASavedBattleGoesOnAsTheSameBattleNeverSaved)
{
    constexpr uint32_t kLongSeed = 1;
    constexpr int32_t kSaveTick = 900;
    constexpr int32_t kAfter = 900;
    ASSERT_NO_FATAL_FAILURE(Prepare(kLongSeed));
    std::vector<uint64_t> unsaved;
    Fight(&unsaved, kSaveTick + kAfter);

    ASSERT_NO_FATAL_FAILURE(Restart(kLongSeed));
    std::vector<uint64_t> saved;
    const SBattleRecord before = Fight(&saved, kSaveTick);
    ASSERT_FALSE(before.decided) << Describe(before);
    const uint64_t atSave = battle->Digest();
    SaveGame(*system);
    EXPECT_EQ(battle->Digest(), atSave);
    Fight(&saved, kSaveTick + kAfter, kSaveTick);

    ASSERT_EQ(saved.size(), unsaved.size());
    for (size_t tick = 0; tick < saved.size(); ++tick)
        ASSERT_EQ(saved[tick], unsaved[tick]) << "tick " << tick;
}

// Both sides with the kit's rifle, whose best range is far shorter than
// the character table's: the attackers still close in and take the farm.
TEST_F(AIBattleTest, WithTheKitsRifleTheAttackersCloseInAndTakeTheFarm)
{
    battle->SetRifle(kKitRifle);
    bool first = true;
    for (const uint32_t seed : {kSeed, 1u, 7u, 2024u}) {
        if (first) {
            ASSERT_NO_FATAL_FAILURE(Prepare(seed));
        } else {
            ASSERT_NO_FATAL_FAILURE(Restart(seed));
        }
        first = false;
        const SBattleRecord record = Fight();
        std::printf("battle with the kit's rifle from seed %u: %s\n", seed, Describe(record).c_str());
        EXPECT_TRUE(record.finite) << seed;
        EXPECT_TRUE(record.decided) << seed << ": " << Describe(record);
        EXPECT_GE(record.hits, 1) << seed;
        EXPECT_TRUE(record.alertEleven) << seed;
    }
}

}  // namespace
}  // namespace LogicTest
