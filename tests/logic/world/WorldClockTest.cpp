// The world's clock and strategic tick: game seconds from real time under
// the compression, the steps of a game second in their order, movement
// once per compression step, encounters, perception, the level site and the
// game-state tests.
#include "WorldTestSupport.h"

#include "logic/world/WorldEventLog.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldTrader.h"

#include <algorithm>

namespace LogicTest {
namespace {

using Logic::Kv::CWorld;
using Logic::Kv::CWorldObjectNPCSquad;
using Logic::Kv::CWorldObjectPlayerSquad;
using Logic::Kv::CWorldObjectSquad;

class WorldClockTest : public WorldTestBase {
protected:
    void SetUp() override
    {
        WorldTestBase::SetUp();
        world = NewWorld();
    }

    // A squad of the named mercenary, hired and standing at the position.
    CWorldObjectPlayerSquad& PlayerSquad(const std::string& name, const CMatVector2& position)
    {
        Logic::Kv::CWorldTroopManager& troops = world->GetTroopManager();
        Logic::Kv::CWorldObjectPlayer& entry = *troops.HireCharacter(*world->FindCharacterByName(name), 0);
        entry.SetPosition(position);
        CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
        squad.AddPlayer(entry);
        squad.SetPosition(position);
        return squad;
    }
    CWorldObjectNPCSquad& NPCSquad(int32_t owner, const CMatVector2& position)
    {
        CWorldObjectNPCSquad& squad = world->GetTroopManager().GetFreeNPCSquad();
        squad.SetOwner(owner);
        squad.AddMember("Army2");
        squad.SetPosition(position);
        return squad;
    }
    size_t CountEvents(int32_t kind) const
    {
        const auto& events = world->GetEventLog().GetEvents();
        return size_t(std::count_if(events.begin(), events.end(), [kind](const auto& e) { return e.kind == kind; }));
    }
    void MovementStep()
    {
        world->RebuildObjectGrid();
        world->UpdatePerception();
        world->DetectEncounters();
    }

    std::unique_ptr<CWorld> world;
};

TEST_F(WorldClockTest, RealTimeBecomesGameSecondsUnderTheCompression)
{
    const struct {
        uint32_t compression;
        std::vector<float> frames;
        uint32_t seconds;
    } cases[] = {
        {1, {0.75f, 0.75f}, 90},   // a real second is a game minute
        {1, {0.01f}, 0},           // 0.6 waits in the accumulator
        {1, {0.01f, 0.01f}, 1},    // and the next frame completes it
        {8, {0.5f}, 240},
        {64, {0.25f}, 960},
        {0, {5.0f}, 0},            // paused
    };
    for (const auto& c : cases) {
        world = NewWorld();
        world->SetTimeCompression(c.compression);
        for (const float dt : c.frames)
            world->Update(dt);
        EXPECT_EQ(world->GetGameTime(), CWorld::START_TIME + c.seconds) << c.compression << " " << c.frames.size();
    }
    world = NewWorld();
    world->Update(0.01f);
    EXPECT_FLOAT_EQ(world->GetSecondAccumulator(), 0.6f);
    // A frame time that is not a number stops nothing.
    world->Update(std::nanf(""));
    world->Update(1.0f);
    EXPECT_EQ(world->GetGameTime(), CWorld::START_TIME + 60);
}

TEST_F(WorldClockTest, CompressionDoublesHalvesAndPauses)
{
    const struct {
        uint32_t from;
        uint32_t increased;
        uint32_t decreased;
    } cases[] = {{0, 1, 0}, {1, 2, 0}, {2, 4, 1}, {32, 64, 16}, {64, 64, 32}};
    for (const auto& c : cases) {
        world->SetTimeCompression(c.from);
        EXPECT_EQ(world->IncreaseTimeCompression(), c.increased) << c.from;
        world->SetTimeCompression(c.from);
        EXPECT_EQ(world->DecreaseTimeCompression(), c.decreased) << c.from;
    }
    // Halving from 1 pauses with 1 kept for the end of the pause.
    world->SetTimeCompression(1);
    world->DecreaseTimeCompression();
    EXPECT_EQ(world->GetSavedTimeCompression(), 1u);
    EXPECT_EQ(world->TogglePause(), 1u);
    EXPECT_EQ(world->GetSavedTimeCompression(), 0u);

    world->SetTimeCompression(8);
    EXPECT_EQ(world->TogglePause(), 0u);
    EXPECT_EQ(world->GetSavedTimeCompression(), 8u);
    EXPECT_EQ(world->TogglePause(), 8u);
    EXPECT_EQ(world->GetSavedTimeCompression(), 0u);
}

TEST_F(WorldClockTest, MidnightBooksIncomeBeforeTheHourAndRestocksTradersLast)
{
    Logic::Kv::CWorldLocations& locations = world->GetWorldMap().GetLocations();
    // Every location has seen 23 hours: the next hour is its day, which
    // raises the player's control by 4.
    for (const auto& [id, location] : locations.GetLocations()) {
        location->SetControl(50);
        for (int32_t hour = 0; hour < 23; ++hour)
            location->UpdateHour();
    }
    Logic::Kv::CWorldTrader& smuggler = *world->FindTraderByName("Smuggler");
    smuggler.SetMoney(100);
    world->HireMercenary(0, *world->FindCharacterByName("Mara"));
    const size_t records = world->GetFinances()->GetTransactions().GetRecords().size();

    world->SetGameTime(CWorld::SECONDS_PER_DAY - 1);
    world->Update(1.0f / 60.0f);
    ASSERT_EQ(world->GetGameTime(), CWorld::SECONDS_PER_DAY);

    // Income at the controls before the hour's day: Home 500 and Mill 2500
    // at 50 make 1500 (after it they would make 1620).
    const auto& booked = world->GetFinances()->GetTransactions().GetRecords();
    ASSERT_EQ(booked.size(), records + 1);
    EXPECT_EQ(booked.back().kind, Logic::Kv::CWorldFinances::TRANSACTION_DAILY_INCOME);
    EXPECT_EQ(booked.back().amount, 1500);
    EXPECT_EQ(booked.back().time, CWorld::SECONDS_PER_DAY);
    // The hour's step ran: the player's places gained, the army's lost.
    EXPECT_EQ(locations.FindLocation(1)->GetControl(), 54);
    EXPECT_EQ(locations.FindLocation(2)->GetControl(), 44);
    // The minute's step ran: an arriving hire is stamped with the time.
    EXPECT_EQ(world->GetTroopManager().GetEntries().front()->GetHireTime(), CWorld::SECONDS_PER_DAY);
    // Traders regain a seventh of their template's money.
    EXPECT_EQ(smuggler.GetMoney(), 200);

    // No income without a place of the player's.
    for (const auto& [id, location] : locations.GetLocations())
        location->SetOwner(2);
    world->SetGameTime(2 * CWorld::SECONDS_PER_DAY - 1);
    world->Update(1.0f / 60.0f);
    EXPECT_EQ(world->GetFinances()->GetTransactions().GetRecords().size(), records + 1);
}

// The minute's battles end after the hour's step of the same second: a
// place taken at midnight has first lost the army's daily control.
TEST_F(WorldClockTest, MidnightEndsBattlesAfterTheHoursStep)
{
    Logic::Kv::CWorldObjectLocation& pump = *world->GetWorldMap().GetLocations().FindLocation(4);
    ASSERT_EQ(pump.GetOwner(), 2);
    ASSERT_EQ(pump.GetStationedSquad(), nullptr);
    pump.SetControl(50);
    for (int32_t hour = 0; hour < 23; ++hour)
        pump.UpdateHour();
    // A player squad alone on the army's place: nobody defends it.
    CWorldObjectPlayerSquad& squad = PlayerSquad("Mara", pump.GetPosition());
    world->StartCombat(squad, pump);
    ASSERT_EQ(world->GetCombats().size(), 1u);

    world->SetGameTime(CWorld::SECONDS_PER_DAY - 1);
    world->Update(1.0f / 60.0f);
    ASSERT_EQ(world->GetGameTime(), CWorld::SECONDS_PER_DAY);
    EXPECT_TRUE(world->GetCombats().empty());
    EXPECT_EQ(pump.GetOwner(), 0);
    // 50, less the army's 6 for the day, then 40 for the taking; taken
    // before the hour it would never have lost the 6.
    EXPECT_EQ(pump.GetControl(), 84);
}

TEST_F(WorldClockTest, SquadsMoveOncePerCompressionStepByItsLength)
{
    CWorldObjectPlayerSquad& squad = PlayerSquad("Viktor", CMatVector2(320.0f, 150.0f));
    ASSERT_TRUE(squad.TravelToPosition(CMatVector2(320.0f, 450.0f), CWorldObjectSquad::MODE_TERRAIN, false));
    squad.SetState(CWorldObjectSquad::STATE_TRAVELLING);
    const CMatVector2 start = squad.GetPosition();
    world->SetTimeCompression(8);

    // 1/64 s at 8 is 7.5 game seconds: seven now, no step yet.
    world->Update(1.0f / 64.0f);
    EXPECT_EQ(world->GetGameTime(), CWorld::START_TIME + 7);
    EXPECT_EQ(world->GetMoveTicks(), 7u);
    EXPECT_EQ(squad.GetPosition().x, start.x);
    EXPECT_EQ(squad.GetPosition().y, start.y);
    // Eight more: one step of 8 seconds at the 8th, none after it.
    world->Update(1.0f / 64.0f);
    EXPECT_EQ(world->GetGameTime(), CWorld::START_TIME + 15);
    EXPECT_EQ(world->GetMoveTicks(), 7u);
    const float moved = std::abs(squad.GetPosition().y - start.y);
    EXPECT_GT(moved, 0.0f);
    EXPECT_LE(moved, 8.0f * squad.GetSpeed() + 1e-4f);
}

TEST_F(WorldClockTest, ThePlayerMeetsOnlyHostileSquads)
{
    const struct {
        int32_t owner;
        bool combat;
    } cases[] = {{1, false}, {5, false}, {2, true}, {3, true}, {4, true}};
    for (const auto& c : cases) {
        world = NewWorld();
        CWorldObjectPlayerSquad& squad = PlayerSquad("Viktor", CMatVector2(200.0f, 200.0f));
        CWorldObjectNPCSquad& other = NPCSquad(c.owner, CMatVector2(230.0f, 200.0f));
        MovementStep();
        ASSERT_EQ(world->GetCombats().size(), c.combat ? 1u : 0u) << c.owner;
        EXPECT_EQ(CountEvents(CWorld::EVENT_PLAYER_IN_COMBAT), c.combat ? 1u : 0u);
        if (!c.combat)
            continue;
        const Logic::Kv::CWorldObjectCombat& combat = *world->GetCombats().front();
        EXPECT_EQ(combat.GetId(), int32_t(world->GetLastId()));
        EXPECT_EQ(combat.GetPosition().x, 215.0f);
        EXPECT_EQ(combat.GetAttackers(), std::vector<CWorldObjectSquad*>{&squad});
        EXPECT_EQ(combat.GetDefenders(), std::vector<CWorldObjectSquad*>{&other});
        EXPECT_EQ(squad.GetState(), CWorldObjectSquad::STATE_IN_COMBAT);
        // The next step finds the same battle.
        MovementStep();
        EXPECT_EQ(world->GetCombats().size(), 1u);
    }
}

TEST_F(WorldClockTest, SquadsHeadingForOneTargetAttackOnceAllHaveArrived)
{
    CWorldObjectNPCSquad& army = NPCSquad(2, CMatVector2(450.0f, 300.0f));
    CWorldObjectPlayerSquad& first = PlayerSquad("Viktor", CMatVector2(450.0f, 200.0f));
    CWorldObjectPlayerSquad& second = PlayerSquad("Mara", CMatVector2(200.0f, 450.0f));
    ASSERT_TRUE(first.TravelTo(&army, CWorldObjectSquad::MODE_TERRAIN, false));
    ASSERT_TRUE(second.TravelTo(&army, CWorldObjectSquad::MODE_TERRAIN, false));
    first.SetState(CWorldObjectSquad::STATE_AT_TARGET);
    second.SetState(CWorldObjectSquad::STATE_TRAVELLING);
    MovementStep();
    EXPECT_TRUE(world->GetCombats().empty());

    second.SetState(CWorldObjectSquad::STATE_AT_TARGET);
    MovementStep();
    ASSERT_EQ(world->GetCombats().size(), 1u);
    const Logic::Kv::CWorldObjectCombat& combat = *world->GetCombats().front();
    // The first in the troop list opens it against the target.
    EXPECT_EQ(combat.GetAttackers(), std::vector<CWorldObjectSquad*>{&first});
    EXPECT_EQ(combat.GetDefenders(), std::vector<CWorldObjectSquad*>{&army});
}

TEST_F(WorldClockTest, AnArmySquadMarchingIntoAPlayerPlaceAttacksIt)
{
    // Mill (6) is the player's and has no garrison.
    CWorldObjectNPCSquad& army = NPCSquad(2, CMatVector2(200.0f, 300.0f));
    army.SetState(CWorldObjectSquad::STATE_TRAVELLING);
    const size_t notices = world->GetEventLog().GetEvents().size();
    MovementStep();
    ASSERT_EQ(world->GetCombats().size(), 1u);
    const Logic::Kv::CWorldObjectCombat& combat = *world->GetCombats().front();
    EXPECT_EQ(combat.GetAttackers(), std::vector<CWorldObjectSquad*>{&army});
    EXPECT_TRUE(combat.GetDefenders().empty());
    EXPECT_EQ(army.GetTarget(), world->GetWorldMap().GetLocations().FindLocation(6));
    // The player hears of the attack on his place.
    ASSERT_GT(world->GetEventLog().GetEvents().size(), notices);
    EXPECT_EQ(CountEvents(CWorld::EVENT_LOCATION_ATTACKED), 1u);
    // A battle of the army alone is fought out on the map: at the next
    // minute it ends, and the place is the army's.
    world->UpdateCombats();
    EXPECT_TRUE(world->GetCombats().empty());
    EXPECT_EQ(world->GetWorldMap().GetLocations().FindLocation(6)->GetOwner(), 2);
}

TEST_F(WorldClockTest, ArmySquadsAreSightedAgainAfterLeavingSightOthersOnce)
{
    const struct {
        int32_t owner;
        size_t sightings;
    } cases[] = {{2, 2}, {4, 1}};
    for (const auto& c : cases) {
        world = NewWorld();
        CWorldObjectPlayerSquad& squad = PlayerSquad("Viktor", CMatVector2(200.0f, 200.0f));
        squad.GetPerception()->SetRadius(100.0f);
        CWorldObjectNPCSquad& other = NPCSquad(c.owner, CMatVector2(200.0f, 150.0f));
        world->RebuildObjectGrid();
        world->UpdatePerception();
        EXPECT_EQ(CountEvents(CWorld::EVENT_ENEMY_SIGHTED), 1u) << c.owner;
        // Out of sight, then back.
        other.SetPosition(CMatVector2(600.0f, 600.0f));
        world->RebuildObjectGrid();
        world->UpdatePerception();
        other.SetPosition(CMatVector2(200.0f, 150.0f));
        world->RebuildObjectGrid();
        world->UpdatePerception();
        EXPECT_EQ(CountEvents(CWorld::EVENT_ENEMY_SIGHTED), c.sightings) << c.owner;
    }
}

TEST_F(WorldClockTest, ReachingAFriendlyPlaceMakesItTheLevelSiteAndThePlayers)
{
    Logic::Kv::CWorldObjectLocation& fort = *world->GetWorldMap().GetLocations().FindLocation(2);
    fort.SetOwner(1);
    CWorldObjectPlayerSquad& squad = PlayerSquad("Viktor", CMatVector2(320.0f, 440.0f));
    ASSERT_TRUE(squad.TravelTo(&fort, CWorldObjectSquad::MODE_TERRAIN, false));
    squad.SetState(CWorldObjectSquad::STATE_AT_TARGET);
    world->UpdateLevelSite();
    ASSERT_NE(world->GetLevelSite(), nullptr);
    EXPECT_EQ(world->GetLevelSite()->object, &squad);
    EXPECT_EQ(world->GetLevelSite()->position.y, fort.GetPosition().y);
    EXPECT_EQ(fort.GetOwner(), 0);
    EXPECT_EQ(squad.GetTarget(), nullptr);
    EXPECT_TRUE(squad.GetRoute().empty());
    // The site is chosen anew after every update: nothing pending now.
    world->UpdateLevelSite();
    EXPECT_EQ(world->GetLevelSite(), nullptr);
}

TEST_F(WorldClockTest, LevelPartiesAtABattleInASector)
{
    EXPECT_TRUE(world->CollectLevelParties().empty());
    // A battle inside the Crossing sector (x 280..360, y 260..340).
    CWorldObjectPlayerSquad& squad = PlayerSquad("Viktor", CMatVector2(300.0f, 300.0f));
    CWorldObjectNPCSquad& army = NPCSquad(2, CMatVector2(340.0f, 300.0f));
    MovementStep();
    world->UpdateLevelSite();
    ASSERT_NE(world->GetLevelSite(), nullptr);

    const std::vector<Logic::Kv::SLevelParty> parties = world->CollectLevelParties();
    ASSERT_GE(parties.size(), 2u);
    EXPECT_EQ(parties[0].side, 0);
    EXPECT_EQ(parties[0].members, std::vector<std::string>{"Viktor"});
    EXPECT_EQ(parties[0].behaviourMode, 8);
    EXPECT_EQ(parties[0].behaviourFirst, squad.GetId());
    EXPECT_EQ(parties[1].side, 2);
    EXPECT_EQ(parties[1].members, army.GetMembers());
    EXPECT_EQ(parties[1].behaviourMode, 4);
    EXPECT_EQ(parties[1].behaviourFirst, army.GetId());
    // Then the militia each place of the sector still has room for.
    size_t next = 2;
    for (const auto& [id, location] : world->GetWorldMap().GetLocations().GetLocations()) {
        const int32_t slots = location->GetFreeMilitiaSlots();
        if (slots <= 0)
            continue;
        ASSERT_LT(next, parties.size());
        EXPECT_EQ(parties[next].side, 5);
        EXPECT_EQ(parties[next].behaviourMode, 5);
        EXPECT_EQ(parties[next].behaviourSecond, id);
        EXPECT_EQ(parties[next].members.size(), size_t(slots));
        ++next;
    }
    EXPECT_EQ(next, parties.size());

    // An army squad whose way runs through Mill (6, the player's, at x
    // 190..210, y 290..310) is placed to attack it; one far off and outside
    // the sector stays away.
    ASSERT_TRUE(army.TravelToPosition(CMatVector2(120.0f, 300.0f), CWorldObjectSquad::MODE_STRAIGHT, false));
    NPCSquad(2, CMatVector2(600.0f, 600.0f));
    const std::vector<Logic::Kv::SLevelParty> marching = world->CollectLevelParties();
    ASSERT_EQ(marching.size(), parties.size());
    EXPECT_EQ(marching[1].behaviourMode, 0);
    EXPECT_EQ(marching[1].behaviourSecond, 6);
    EXPECT_EQ(marching[1].behaviourFirst, army.GetId());
}

TEST_F(WorldClockTest, HostilePresenceCountsOnlyWhatThePlayerKnows)
{
    const CMatVector2 near(450.0f, 300.0f);
    CWorldObjectNPCSquad& army = NPCSquad(2, CMatVector2(470.0f, 300.0f));
    world->RebuildObjectGrid();
    EXPECT_FALSE(world->IsHostilePresenceNear(near));
    army.SetKnown(true);
    EXPECT_TRUE(world->IsHostilePresenceNear(near));
    army.SetOwner(1);
    EXPECT_FALSE(world->IsHostilePresenceNear(near));

    Logic::Kv::CWorldObjectLocation& fort = *world->GetWorldMap().GetLocations().FindLocation(2);
    fort.SetKnown(false);
    EXPECT_FALSE(world->IsHostilePresenceNear(fort.GetPosition()));
    fort.SetKnown(true);
    EXPECT_TRUE(world->IsHostilePresenceNear(fort.GetPosition()));
}

TEST_F(WorldClockTest, StartDeploymentsAndTheEndOfTheGame)
{
    world->GiveStartKit();
    EXPECT_FALSE(world->IsGameLost());  // idle hires are at hand
    world->StartDeployment1();
    EXPECT_TRUE(world->IsStartDeployed());
    EXPECT_EQ(world->GetGameTime(), CWorld::START_TIME + 43200);
    EXPECT_EQ(world->GetTroopManager().GetPlayerSquads().front()->GetMemberCount(), 4);

    world = NewWorld();
    world->StartDeployment2();
    EXPECT_EQ(world->GetGameTime(), CWorld::START_TIME + 219600);

    // Only arriving hires: the game goes on while a base stands and a
    // mercenary can still be paid.
    world = NewWorld();
    world->HireMercenary(0, *world->FindCharacterByName("Mara"));
    EXPECT_FALSE(world->IsGameLost());
    world->GetFinances()->ChangeMoney(-world->GetFinances()->GetMoney(), 1, u"");
    for (const auto& [id, location] : world->GetWorldMap().GetLocations().GetLocations())
        location->SetControl(0);
    EXPECT_TRUE(world->IsGameLost());  // Viktor's fee of 900 cannot be met
    world->GetWorldMap().GetLocations().FindLocation(1)->SetOwner(2);
    EXPECT_TRUE(world->IsGameLost());
}

}  // namespace
}  // namespace LogicTest
