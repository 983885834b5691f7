/*
 * Tests the army's strategic AI on the world map: where its waves start, what they attack, how
 * large and how strong they are, how garrisons refill, and how its state is saved. MakeAI builds
 * the troops and then the AI over the same map, random generator and troops. Squads the AI sends
 * out live in the troops, so the tests read them back through Waves. The generator is shared too,
 * which lets a test replay a run by seeding it first. A test that builds a second AI drops the old
 * one beforehand.
 */
#include "../world/TroopTestSupport.h"

#include "logic/ai/WorldAI.h"
#include "logic/world/WorldObjectSquad.h"

#include <gtest/gtest.h>

#include <set>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

class WorldAITest : public TroopTest {
protected:
    // Can be called again in one test for a fresh start. The troops come first because the AI is
    // constructed over them.
    CWorldAI& MakeAI()
    {
        MakeTroops();
        ai = std::make_unique<CWorldAI>(*map, random, *troops);
        // The troops get only a bare pointer; ownership stays with ai.
        troops->SetWorldAI(ai.get());
        return *ai;
    }
    void TearDown() override
    {
        // The AI was built over the base fixture's map and troops, so it goes before the base
        // cleans up.
        ai.reset();
        TroopTest::TearDown();
    }
    // The roaming army squads: those out of any garrison with members.
    std::vector<const CWorldObjectNPCSquad*> Waves() const
    {
        // The pointers are borrowed from the troops, and the list is a snapshot: call Waves again
        // after a spawn or a disband.
        std::vector<const CWorldObjectNPCSquad*> waves;
        for (const auto& squad : troops->GetNPCSquads()) {
            if (squad->IsActive() && !squad->IsStationed())
                waves.push_back(squad.get());
        }
        return waves;
    }
    int32_t LevelOf(const std::string& name) const
    {
        // The lookup result is dereferenced directly, so the name must be one of a template in the
        // database.
        return database.FindTemplate(name)->values[SCharacterTemplate::VALUE_LEVEL];
    }

    std::unique_ptr<CWorldAI> ai;
};

}  // namespace

TEST_F(WorldAITest, TheBaseIsTheFirstEnemyBase)
{
    CWorldAI& worldAI = MakeAI();
    EXPECT_EQ(worldAI.GetBasePosition().x, 100.0f);
    EXPECT_EQ(worldAI.GetBasePosition().y, 600.0f);
    EXPECT_EQ(worldAI.GetWaveTimer(), 0u);
    EXPECT_EQ(worldAI.GetWaveCount(), 0u);
    // A map with one plain location and no enemy base: the search falls back to x = 0 and does not
    // fail.
    CWorldMap bare(root + "configs\\", SWorldMapTexts{"", "Location(\"A\", 1, 1) { Area 0 0 2 2 }"}, nullptr, nullptr);
    EXPECT_EQ(CWorldAI::FindBasePosition(bare).x, 0.0f);
}

TEST_F(WorldAITest, TheLevelTableRisesWithTheWavesSent)
{
    // The first argument is the number of waves already sent, the second a column from 0 to 9.
    // With one wave sent, column 4 still gives level 1 and column 5 gives level 2.
    EXPECT_EQ(CWorldAI::GetLevel(0, 0), 1);
    EXPECT_EQ(CWorldAI::GetLevel(0, 9), 1);
    EXPECT_EQ(CWorldAI::GetLevel(1, 4), 1);
    EXPECT_EQ(CWorldAI::GetLevel(1, 5), 2);
    EXPECT_EQ(CWorldAI::GetLevel(10, 9), 5);
    EXPECT_EQ(CWorldAI::GetLevel(19, 0), 4);
    EXPECT_EQ(CWorldAI::GetLevel(19, 1), 5);
    // Past 19 waves the last row holds.
    EXPECT_EQ(CWorldAI::GetLevel(40, 0), 4);
    EXPECT_EQ(CWorldAI::GetLevel(40, 9), 5);
}

TEST_F(WorldAITest, TargetsAreScoredByIncomeDefenceAndAttacksUnderWay)
{
    CWorldAI& worldAI = MakeAI();
    // Home earns 500 less 200 for its militia; Mill 2500; Camp nothing.
    Location(1).SetControl(100);
    Location(6).SetControl(100);
    const CMatVector2 base = worldAI.GetBasePosition();
    // Mill wins with 2500 against Home's 500 - 200 = 300.
    EXPECT_EQ(worldAI.ChooseTarget(base), &Location(6));
    // An attack heading for Mill divides its score by 1000.
    CWorldObjectNPCSquad& attack = troops->GetFreeNPCSquad();
    attack.SetOwner(FACTION_ARMY);
    attack.AddMember("Army1a");
    attack.SetPosition(base);
    // The attack is counted through the squad's travel target, so the journey has to start before
    // the scores are compared again.
    ASSERT_TRUE(attack.TravelTo(&Location(6), CWorldObjectSquad::MODE_TERRAIN, false));
    // Mill is down to 2500 / 1000 = 2.5, below Home's 300.
    EXPECT_EQ(worldAI.ChooseTarget(base), &Location(1));
    // A player squad near Home costs it 500.
    CWorldObjectPlayerSquad& squad = troops->GetFreePlayerSquad();
    squad.AddPlayer(Hire("Doc", Location(1).GetPosition()));
    // Home falls to 300 - 500 = -200, so Mill's 2.5 is enough again.
    EXPECT_EQ(worldAI.ChooseTarget(base), &Location(6));
    // All scores negative or zero: the first best is kept; none without player locations.
    for (int32_t id : {1, 6, 7})
        Location(id).SetOwner(FACTION_ARMY);
    // Null means that there is no candidate at all, not that the candidates score badly.
    EXPECT_EQ(worldAI.ChooseTarget(base), nullptr);
    Location(1).SetOwner(FACTION_MERCENARIES);
    EXPECT_EQ(worldAI.ChooseTarget(base), &Location(1));
}

TEST_F(WorldAITest, AnAttackWaveLeavesTheBaseForTheBestTarget)
{
    CWorldAI& worldAI = MakeAI();
    Location(6).SetControl(100);
    // A wave of size zero is no wave: no squad, and no delay on the timer.
    worldAI.SpawnAttackWave(0);
    EXPECT_TRUE(Waves().empty());
    EXPECT_EQ(worldAI.GetWaveTimer(), 0u);
    worldAI.SpawnAttackWave(6);
    ASSERT_EQ(Waves().size(), 1u);
    const CWorldObjectNPCSquad& wave = *Waves().front();
    EXPECT_EQ(wave.GetMemberCount(), 6);
    EXPECT_EQ(wave.GetOwner(), FACTION_ARMY);
    EXPECT_EQ(wave.GetTarget(), &Location(6));
    EXPECT_EQ(wave.GetTravelMode(), CWorldObjectSquad::MODE_TERRAIN);
    EXPECT_FALSE(wave.GetRoute().empty());
    for (const std::string& name : wave.GetMembers())
        EXPECT_EQ(LevelOf(name), 1) << name;
    // The count moves with the squad sent, and it picks the level row of the next wave.
    EXPECT_EQ(worldAI.GetWaveCount(), 1u);
    EXPECT_EQ(worldAI.GetWaveTimer(), CWorldAI::WAVE_DELAY);

    // Three roaming squads block the next wave, which then adds no delay.
    worldAI.SpawnAttackWave(4);
    worldAI.SpawnAttackWave(4);
    // One squad from before and two new ones. The limit looks at squads still roaming, so
    // disbanding them makes room again.
    EXPECT_EQ(Waves().size(), 3u);
    worldAI.SpawnAttackWave(4);
    EXPECT_EQ(Waves().size(), 3u);
    EXPECT_EQ(worldAI.GetWaveCount(), 3u);
    EXPECT_EQ(worldAI.GetWaveTimer(), 3 * CWorldAI::WAVE_DELAY);

    // Without a player location the squad is disbanded, and the delay still comes.
    for (const auto& squad : troops->GetNPCSquads()) {
        // The loop walks the troops' own list, so it relies on Disband leaving the squad's entry
        // in place.
        if (!squad->IsStationed())
            squad->Disband();
    }
    for (int32_t id : {1, 6, 7})
        Location(id).SetOwner(FACTION_ARMY);
    worldAI.SpawnAttackWave(5);
    EXPECT_TRUE(Waves().empty());
    // The timer has now been raised four times but the count stays at 3: only squads that set out
    // are counted.
    EXPECT_EQ(worldAI.GetWaveCount(), 3u);
    EXPECT_EQ(worldAI.GetWaveTimer(), 4 * CWorldAI::WAVE_DELAY);
}

TEST_F(WorldAITest, WaveSoldiersFollowTheLevelTableAndReplayFromTheSeed)
{
    auto run = [this](uint32_t seed) {
        // Seeded before MakeAI, so that draws made while the troops are built would be replayed as
        // well.
        random.Seed(seed);
        CWorldAI& worldAI = MakeAI();
        std::vector<std::vector<std::string>> waves;
        // 24 waves run past row 19, so the held last row is covered too.
        for (uint32_t wave = 0; wave < 24; ++wave) {
            worldAI.SpawnAttackWave(10);
            EXPECT_EQ(Waves().size(), 1u);
            const CWorldObjectNPCSquad& squad = *Waves().front();
            std::set<int32_t> allowed;
            // The loop index equals the number of waves sent before this one, hence the table row.
            // Any level in that row is allowed, whichever column was drawn.
            for (uint32_t column = 0; column < CWorldAI::LEVEL_COLUMNS; ++column)
                allowed.insert(CWorldAI::GetLevel(wave, column));
            for (const std::string& name : squad.GetMembers())
                EXPECT_TRUE(allowed.count(LevelOf(name)) == 1) << "wave " << wave << ": " << name;
            waves.push_back(squad.GetMembers());
            // Waves hands out const squads, so the squad is looked up by id to disband it. This
            // keeps the roaming count at one and the limit of three out of play.
            troops->GetNPCSquad(squad.GetId())->Disband();
        }
        EXPECT_EQ(worldAI.GetWaveCount(), 24u);
        ai.reset();
        return waves;
    };
    const auto first = run(99);
    const auto second = run(99);
    EXPECT_EQ(first, second);
    const auto other = run(100);
    EXPECT_NE(first, other);
    // The last waves draw from the top row only: levels 4 and 5.
    for (const std::string& name : first.back())
        EXPECT_GE(LevelOf(name), 4);
}

TEST_F(WorldAITest, TheMinuteTickSendsWavesSizedByThePlayersShare)
{
    CWorldAI& worldAI = MakeAI();
    // The player holds 3000 of 4600 in base income: a share above one half.
    Location(6).SetControl(100);
    int minutes = 0;
    // The cap ends the loop if no wave ever comes; the assertion below then reports it.
    while (Waves().empty() && minutes < 100000) {
        worldAI.UpdateMinute();
        ++minutes;
        if (Waves().empty()) {
            // After each minute without a wave the timer lies between 180 and 195, so it does not
            // pile up from tick to tick.
            EXPECT_GE(worldAI.GetWaveTimer(), 180u);
            EXPECT_LE(worldAI.GetWaveTimer(), 195u);
        }
    }
    ASSERT_EQ(Waves().size(), 1u);
    // 3000 / 4600 is about 0.65, and a share above one half gives 12 to 18 soldiers.
    EXPECT_GE(Waves().front()->GetMemberCount(), 12);
    EXPECT_LE(Waves().front()->GetMemberCount(), 18);
    // The wave's delay comes on top of the usual 180 at least.
    EXPECT_GE(worldAI.GetWaveTimer(), 180u + CWorldAI::WAVE_DELAY);

    // With nothing held the timer runs and no wave goes out.
    for (const auto& squad : troops->GetNPCSquads()) {
        if (!squad->IsStationed())
            squad->Disband();
    }
    for (int32_t id : {1, 6, 7})
        Location(id).SetOwner(FACTION_ARMY);
    for (int minute = 0; minute < 5000; ++minute)
        worldAI.UpdateMinute();
    EXPECT_TRUE(Waves().empty());
}

TEST_F(WorldAITest, CounterattacksAreSizedByTheLocationsIncome)
{
    struct SCase {
        int32_t location;
        int32_t least;
        int32_t most;
    } cases[] = {
        {4, 0, 0},     // 200: nothing
        {5, 6, 8},     // 300
        {2, 6, 8},     // 1000
        {6, 8, 12},    // 2500
    };
    for (const SCase& c : cases) {
        CWorldAI& worldAI = MakeAI();
        Location(1).SetControl(100);
        worldAI.ReactToConquest(Location(c.location));
        // No wave reads as size 0, so the case without a counterattack fits the same bounds check.
        const int32_t size = Waves().empty() ? 0 : Waves().front()->GetMemberCount();
        EXPECT_GE(size, c.least) << c.location;
        EXPECT_LE(size, c.most) << c.location;
        // The AI goes before the troops it refers to; the next case builds both anew.
        ai.reset();
        troops.reset();
    }
}

TEST_F(WorldAITest, GarrisonsAreReinforcedDayByDay)
{
    CWorldAI& worldAI = MakeAI();
    // Depot has three slots and no garrison; Fort three of four; Marsh is full.
    ASSERT_EQ(Location(3).GetStationedSquad(), nullptr);
    worldAI.UpdateDay();
    CWorldObjectNPCSquad* depot = Location(3).GetStationedSquad();
    ASSERT_NE(depot, nullptr);
    EXPECT_EQ(depot->GetOwner(), FACTION_ARMY);
    ASSERT_EQ(depot->GetMemberCount(), 1);
    EXPECT_EQ(LevelOf(depot->GetMembers()[0]), 1);
    // Fort goes from 3 to 4 and is full; Marsh was full and stays at 2.
    EXPECT_EQ(Location(2).GetStationedSquad()->GetMemberCount(), 4);
    EXPECT_EQ(Location(5).GetStationedSquad()->GetMemberCount(), 2);
    // Full control: no soldier joins any more.
    Location(3).SetControl(100);
    worldAI.UpdateDay();
    EXPECT_EQ(depot->GetMemberCount(), 1);
    Location(3).SetControl(0);
    worldAI.UpdateDay();
    worldAI.UpdateDay();
    worldAI.UpdateDay();
    // One soldier a day would make 1 + 3 = 4, but Depot has only three slots.
    EXPECT_EQ(depot->GetMemberCount(), 3);
}

TEST_F(WorldAITest, TheAIChunkRoundTripsAndReadsOlderVersions)
{
    CWorldAI& worldAI = MakeAI();
    worldAI.SetWaveCount(7);
    worldAI.SetWaveTimer(321);
    const std::vector<uint8_t> bytes = WorldChunk(worldAI);
    // Four bytes of tag and two of version, then count and timer at four bytes each.
    EXPECT_EQ(bytes.size(), 6u + 8u);
    CWorldAI copy(*map, random, *troops);
    ASSERT_TRUE(ReadWorldChunk(bytes, copy));
    EXPECT_EQ(copy.GetWaveCount(), 7u);
    EXPECT_EQ(copy.GetWaveTimer(), 321u);
    ExpectEveryCutRefused(bytes, [this] { return std::make_unique<CWorldAI>(*map, random, *troops); });

    // Version 3 holds count and timer, version 2 the count alone. Version 1 holds a number and
    // that many values, all of which are dropped: {3, 11, 12, 13} loads as 0 and 0.
    struct SCase {
        uint16_t version;
        std::vector<uint32_t> body;
        uint32_t count;
        uint32_t timer;
    } cases[] = {
        {2, {5}, 5, 0},
        {1, {3, 11, 12, 13}, 0, 0},
        {1, {0}, 0, 0},
        {3, {9, 40}, 9, 40},
    };
    for (const SCase& c : cases) {
        CBaseMemoryStreamOut out;
        out.WriteUInt32(CWorldAI::TAG).WriteUInt16(c.version);
        for (uint32_t value : c.body)
            out.WriteUInt32(value);
        const std::vector<uint8_t> chunk(out.GetBuffer(), out.GetBuffer() + out.Tell());
        CWorldAI loaded(*map, random, *troops);
        // Values that no case expects, to show that loading resets the fields an older version
        // lacks.
        loaded.SetWaveCount(77);
        loaded.SetWaveTimer(88);
        ASSERT_TRUE(ReadWorldChunk(chunk, loaded)) << c.version;
        EXPECT_EQ(loaded.GetWaveCount(), c.count) << c.version;
        EXPECT_EQ(loaded.GetWaveTimer(), c.timer) << c.version;
    }
    // A version-1 count larger than what follows is refused.
    CBaseMemoryStreamOut out;
    // Announces 1000 values but brings one.
    out.WriteUInt32(CWorldAI::TAG).WriteUInt16(1).WriteUInt32(1000).WriteUInt32(1);
    const std::vector<uint8_t> chunk(out.GetBuffer(), out.GetBuffer() + out.Tell());
    CWorldAI refused(*map, random, *troops);
    EXPECT_FALSE(ReadWorldChunk(chunk, refused));
}
