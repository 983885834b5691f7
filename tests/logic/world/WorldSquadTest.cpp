#include "TroopTestSupport.h"

#include "logic/world/WorldObjectSquad.h"

#include <gtest/gtest.h>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

float Distance(const CMatVector2& a, const CMatVector2& b)
{
    CMatVector2 offset;
    return a.Subtract(b, offset).Length();
}

using SquadTest = TroopTest;

// One squad of one hired character standing at the position.
CWorldObjectPlayerSquad& SquadAt(CWorldTroopManager& troops, CWorldObjectPlayer& member)
{
    CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
    EXPECT_TRUE(squad.AddPlayer(member));
    return squad;
}

}  // namespace

TEST_F(SquadTest, ASquadMovesSpeedOverAreaCostTimesTheTime)
{
    struct SCase {
        const char* terrain;
        CMatVector2 start;
        CMatVector2 destination;
        float expected;  // 0.05 / cost x 60
    };
    const SCase cases[] = {
        {"road, area 2", {320.0f, 200.0f}, {320.0f, 400.0f}, 3.0f},
        {"swamp, area 6", {500.0f, 120.0f}, {620.0f, 120.0f}, 0.75f},
        {"ground, area 1", {150.0f, 200.0f}, {150.0f, 400.0f}, 1.2f},
    };
    CWorldTroopManager& troops = MakeTroops();
    const char* names[] = {"Scout", "Guide", "Doc"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        CWorldObjectPlayerSquad& squad = SquadAt(troops, Hire(names[i], c.start));
        ASSERT_TRUE(squad.TravelToPosition(c.destination, CWorldObjectSquad::MODE_TERRAIN, false)) << c.terrain;
        // The first update only sets out.
        squad.Update(60.0f);
        EXPECT_EQ(squad.GetState(), CWorldObjectSquad::STATE_TRAVELLING) << c.terrain;
        const CMatVector2 before = squad.GetPosition();
        squad.Update(60.0f);
        EXPECT_NEAR(Distance(before, squad.GetPosition()), c.expected, 0.02f) << c.terrain;
        // The members follow the squad.
        EXPECT_EQ(squad.GetMembers().front()->GetPosition().x, squad.GetPosition().x) << c.terrain;
    }
}

TEST_F(SquadTest, PassingAWaypointGoesOnWithTheRestAndTheEndMakesTheSquadIdle)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = SquadAt(troops, Hire("Scout", {320.0f, 200.0f}));
    ASSERT_TRUE(squad.TravelToPosition({320.0f, 202.0f}, CWorldObjectSquad::MODE_TERRAIN, false));
    ASSERT_TRUE(squad.TravelToPosition({322.0f, 202.0f}, CWorldObjectSquad::MODE_TERRAIN, true));
    EXPECT_EQ(squad.GetRoute().size(), 2u);
    squad.Update(1.0f);
    squad.Update(60.0f);  // 3 units: 2 up the first leg, 1 along the second
    EXPECT_NEAR(squad.GetPosition().x, 321.0f, 0.02f);
    EXPECT_NEAR(squad.GetPosition().y, 202.0f, 0.02f);
    EXPECT_EQ(squad.GetState(), CWorldObjectSquad::STATE_TRAVELLING);
    squad.Update(60.0f);
    EXPECT_NEAR(squad.GetPosition().x, 322.0f, 0.02f);
    EXPECT_EQ(squad.GetState(), CWorldObjectSquad::STATE_IDLE);
    EXPECT_TRUE(squad.GetRoute().empty());
    ASSERT_FALSE(log.GetEvents().empty());
    EXPECT_EQ(log.GetEvents().back().kind, CWorldEventLog::EVENT_SQUAD_ARRIVED);
    EXPECT_EQ(log.GetEvents().back().id, squad.GetId());
    // The next update has the first member remark on the arrival.
    squad.Update(1.0f);
    const auto& pending = squad.GetMembers().front()->GetCharacter()->GetEvents().GetPending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front()->id, CWorldTroopManager::EVENT_SQUAD_ARRIVED_REMARK);
}

TEST_F(SquadTest, RouteOrdersAndTheirFailures)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = SquadAt(troops, Hire("Scout", {320.0f, 200.0f}));
    ASSERT_TRUE(squad.TravelToPosition({320.0f, 300.0f}, CWorldObjectSquad::MODE_STRAIGHT, false));
    const size_t legs = squad.GetRoute().size();
    // Off the mesh: refused, the route stays.
    EXPECT_FALSE(squad.TravelToPosition({2000.0f, 2000.0f}, CWorldObjectSquad::MODE_TERRAIN, false));
    EXPECT_EQ(squad.GetRoute().size(), legs);
    // Characters' map objects and the squad itself are no targets.
    EXPECT_FALSE(squad.TravelTo(squad.GetMembers().front(), CWorldObjectSquad::MODE_TERRAIN, false));
    EXPECT_FALSE(squad.TravelTo(&squad, CWorldObjectSquad::MODE_TERRAIN, false));
    EXPECT_EQ(squad.GetRoute().size(), legs);
    EXPECT_NEAR(squad.GetRouteEnd().y, 300.0f, 0.5f);
    std::vector<CMatVector2> points;
    squad.GetRoutePoints(points);
    ASSERT_GE(points.size(), 2u);
    EXPECT_NEAR(points.back().y, 300.0f, 0.5f);
    squad.DropLastLeg();
    EXPECT_TRUE(squad.GetRoute().empty());
    EXPECT_EQ(squad.GetRouteEnd().y, squad.GetPosition().y);
    squad.DropLastLeg();  // nothing on an empty route

    // In state 2 with an empty route the squad turns idle without moving.
    const CMatVector2 before = squad.GetPosition();
    squad.SetState(CWorldObjectSquad::STATE_TRAVELLING);
    squad.Update(60.0f);
    EXPECT_EQ(squad.GetState(), CWorldObjectSquad::STATE_IDLE);
    EXPECT_EQ(squad.GetPosition().y, before.y);
}

TEST_F(SquadTest, TravelTimeEstimateWalksTheLegInUnitSteps)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = SquadAt(troops, Hire("Scout", {320.0f, 100.0f}));
    // 59 steps of 20 seconds on the road: 1180 s, 19 minutes.
    EXPECT_EQ(squad.EstimateTravelMinutes({{320.0f, 100.0f}, {320.0f, 159.0f}}), 19u);
    // 59 steps of 80 seconds in the swamp: 78 minutes; a 0.9 unit leg takes no step.
    EXPECT_EQ(squad.EstimateTravelMinutes({{500.0f, 100.0f}, {559.0f, 100.0f}}), 78u);
    EXPECT_EQ(squad.EstimateTravelMinutes({{320.0f, 100.0f}, {320.0f, 100.9f}}), 0u);
    EXPECT_EQ(squad.EstimateTravelMinutes({}), 0u);
}

TEST_F(SquadTest, AFullSquadRefusesTheSeventhAndTheLastLeaverEmptiesIt)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
    const char* names[] = {"Scout", "Guide", "Doc", "Rookie", "Army1a", "Army1b", "Army2"};
    std::vector<CWorldObjectPlayer*> entries;
    for (const char* name : names)
        entries.push_back(&Hire(name, {320.0f, 200.0f}));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(squad.AddPlayer(*entries[i]));
    EXPECT_FALSE(squad.AddPlayer(*entries[6]));
    EXPECT_EQ(squad.GetMemberCount(), 6);
    EXPECT_EQ(entries[0]->GetState(), CWorldObjectPlayer::STATE_IN_SQUAD);
    EXPECT_EQ(entries[0]->GetSquadIndex(), squad.GetId());
    EXPECT_TRUE(squad.HasMemberNamed("Doc"));
    EXPECT_FALSE(squad.HasMemberNamed("doc"));

    ASSERT_TRUE(squad.TravelToPosition({320.0f, 300.0f}, CWorldObjectSquad::MODE_TERRAIN, false));
    EXPECT_FALSE(squad.RemovePlayer(*entries[6]));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(squad.RemovePlayer(*entries[i]));
    EXPECT_FALSE(squad.IsActive());
    EXPECT_TRUE(squad.GetRoute().empty());
    EXPECT_EQ(squad.GetPosition().x, 0.0f);
    EXPECT_EQ(squad.GetVisibilityRadius(), 0.0f);
    // The empty squad is handed out again.
    EXPECT_EQ(&troops.GetFreePlayerSquad(), &squad);
}

TEST_F(SquadTest, AbilitiesComeFromTheMembersAndThePlayersGasStations)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = SquadAt(troops, Hire("Doc", {320.0f, 200.0f}));
    squad.RecomputeAbilities();
    EXPECT_FLOAT_EQ(squad.GetSpeed(), 0.05f);
    EXPECT_FLOAT_EQ(squad.GetPerception()->GetRadius(), 55.0f * 1.2f);
    squad.AddPlayer(Hire("Scout", {0.0f, 0.0f}));
    squad.AddPlayer(Hire("Guide", {0.0f, 0.0f}));
    Location(4).ChangeOwner(FACTION_MERCENARIES, 0, map->GetLocations());
    squad.RecomputeAbilities();
    EXPECT_FLOAT_EQ(squad.GetSpeed(), 0.0675f);
    EXPECT_FLOAT_EQ(squad.GetPerception()->GetRadius(), 50.0f * 1.2f * 1.2f);
    squad.SetState(CWorldObjectSquad::STATE_WATCHING);
    squad.RecomputeAbilities();
    EXPECT_FLOAT_EQ(squad.GetPerception()->GetRadius(), 50.0f * 1.2f * 1.2f + 80.0f);
}

TEST_F(SquadTest, AdvancingOutOfASectorStopsAtItsEdge)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = SquadAt(troops, Hire("Doc", {320.0f, 300.0f}));
    ASSERT_TRUE(squad.TravelToPosition({320.0f, 400.0f}, CWorldObjectSquad::MODE_STRAIGHT, false));
    squad.AdvanceUntilOutsideSector(1);
    EXPECT_NEAR(squad.GetPosition().y, 340.0f, 1.01f);
    EXPECT_GE(squad.GetPosition().y, 340.0f - 0.01f);
    EXPECT_FALSE(squad.GetRoute().empty());
}

TEST_F(SquadTest, SquadChunkRoundTripsAndRefusesCuts)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = SquadAt(troops, Hire("Doc", {320.0f, 300.0f}));
    ASSERT_TRUE(squad.TravelToPosition({320.0f, 400.0f}, CWorldObjectSquad::MODE_TERRAIN, false));
    ASSERT_TRUE(squad.TravelToPosition({200.0f, 400.0f}, CWorldObjectSquad::MODE_TERRAIN, true));
    squad.SetState(CWorldObjectSquad::STATE_TRAVELLING);
    squad.GetPerception()->SetRadius(66.0f);
    const std::vector<uint8_t> bytes = WorldChunk(squad);
    CWorldObjectPlayerSquad copy(&log, 0, map.get());
    ASSERT_TRUE(ReadWorldChunk(bytes, copy));
    EXPECT_EQ(copy.GetState(), CWorldObjectSquad::STATE_TRAVELLING);
    std::vector<CMatVector2> saved;
    std::vector<CMatVector2> loaded;
    squad.GetRoutePoints(saved);
    copy.GetRoutePoints(loaded);
    ASSERT_EQ(loaded.size(), saved.size());
    EXPECT_EQ(copy.GetRoute().size(), 2u);
    for (size_t i = 0; i < saved.size(); ++i)
        EXPECT_TRUE(loaded[i].x == saved[i].x && loaded[i].y == saved[i].y);
    EXPECT_EQ(copy.GetPerception()->GetRadius(), 66.0f);
    EXPECT_EQ(WorldChunk(copy), bytes);
    ExpectEveryCutRefused(bytes, [this] { return std::make_unique<CWorldObjectPlayerSquad>(&log, 0, map.get()); });

    // A route point that is not a number is refused: header, base body, two counts.
    std::vector<uint8_t> bad = bytes;
    const size_t firstX = 6 + 25 + 4 + 4;
    const uint8_t nan[4] = {0x00, 0x00, 0xC0, 0x7F};
    std::copy(nan, nan + 4, bad.begin() + std::ptrdiff_t(firstX));
    CWorldObjectPlayerSquad refused(&log, 0, map.get());
    EXPECT_FALSE(ReadWorldChunk(bad, refused));
    EXPECT_TRUE(refused.GetRoute().empty());
}

TEST_F(SquadTest, GarrisonsHoldTheirSlotsAndLeaveWhenEmptied)
{
    CWorldTroopManager& troops = MakeTroops();
    // Fort: two level-1 and one level-2 soldier of the army.
    CWorldObjectNPCSquad* fort = Location(2).GetStationedSquad();
    ASSERT_NE(fort, nullptr);
    EXPECT_TRUE(fort->IsStationed());
    EXPECT_EQ(fort->GetOwner(), FACTION_ARMY);
    ASSERT_EQ(fort->GetMemberCount(), 3);
    EXPECT_EQ(fort->GetMembers()[2], "Army2");
    EXPECT_EQ(fort->GetVisibilityRadius(), 1.0f);
    // Home: the player's garrison is militia.
    CWorldObjectNPCSquad* home = Location(1).GetStationedSquad();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->GetOwner(), FACTION_MILITIA);
    EXPECT_EQ(home->GetMembers(), (std::vector<std::string>{"Militia1", "Militia2"}));
    Location(1).SetControl(100);
    EXPECT_EQ(Location(1).GetFreeMilitiaSlots(), 10 - 2);
    // Marsh: five defenders for two slots keep the last drawn, both level 2.
    CWorldObjectNPCSquad* marsh = Location(5).GetStationedSquad();
    ASSERT_NE(marsh, nullptr);
    EXPECT_EQ(marsh->GetMembers(), (std::vector<std::string>{"Army2", "Army2"}));
    EXPECT_EQ(Location(3).GetStationedSquad(), nullptr);

    // Four slots: the fourth joins, the fifth is refused; a roaming squad takes any number.
    EXPECT_TRUE(fort->AddMember("Army3"));
    EXPECT_FALSE(fort->AddMember("Army3"));
    CWorldObjectNPCSquad& roaming = troops.GetFreeNPCSquad();
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(roaming.AddMember("Army1a"));

    // Stationing a squad of 9 at Fort removes its first five members.
    roaming.GetMembersForUpdate().back() = "Army5";
    Location(2).SetStationedSquad(&roaming);
    EXPECT_FALSE(fort->IsStationed());
    EXPECT_EQ(roaming.GetMemberCount(), 4);
    EXPECT_EQ(roaming.GetMembers().back(), "Army5");
    EXPECT_EQ(Location(2).GetStationedSquad(), &roaming);

    // The last one out disbands the garrison.
    for (const std::string& name : std::vector<std::string>(roaming.GetMembers()))
        EXPECT_TRUE(roaming.RemoveMember(name));
    EXPECT_FALSE(roaming.RemoveMember("Army1a"));
    EXPECT_EQ(Location(2).GetStationedSquad(), nullptr);
    EXPECT_EQ(roaming.GetPosition().x, 0.0f);
    EXPECT_EQ(roaming.GetPosition().y, 0.0f);
    EXPECT_EQ(roaming.GetVisibilityRadius(), 0.0f);
}

TEST_F(SquadTest, DailyPromotionOfSoldiers)
{
    CWorldTroopManager& troops = MakeTroops();
    // An army soldier of level 1 rises with chance 1/3 a day.
    CWorldObjectNPCSquad& army = troops.GetFreeNPCSquad();
    army.SetOwner(FACTION_ARMY);
    for (int i = 0; i < 3000; ++i)
        army.AddMember("Army1a");
    army.PromoteDaily();
    int promoted = 0;
    for (const std::string& name : army.GetMembers())
        promoted += name == "Army2" ? 1 : 0;
    EXPECT_EQ(army.GetMemberCount(), 3000);
    EXPECT_GT(promoted, 900);
    EXPECT_LT(promoted, 1100);

    // Level 5 has nowhere to go.
    CWorldObjectNPCSquad& veterans = troops.GetFreeNPCSquad();
    veterans.SetOwner(FACTION_ARMY);
    for (int i = 0; i < 200; ++i)
        veterans.AddMember("Army5");
    veterans.PromoteDaily();
    EXPECT_EQ(veterans.GetMembers(), std::vector<std::string>(200, "Army5"));

    // Militia while the player holds two Barracks rises every day; with one
    // Barracks a level-1 militia rises with chance 1/2.
    CWorldObjectNPCSquad& militia = troops.GetFreeNPCSquad();
    militia.SetOwner(FACTION_MILITIA);
    for (int i = 0; i < 1000; ++i)
        militia.AddMember("Militia1");
    militia.PromoteDaily();
    int risen = 0;
    for (const std::string& name : militia.GetMembers())
        risen += name == "Militia2" ? 1 : 0;
    EXPECT_GT(risen, 430);
    EXPECT_LT(risen, 570);
    Location(2).ChangeOwner(FACTION_MERCENARIES, 0, map->GetLocations());
    militia.GetMembersForUpdate().assign(100, "Militia1");
    militia.PromoteDaily();
    EXPECT_EQ(militia.GetMembers(), std::vector<std::string>(100, "Militia2"));
}

TEST_F(SquadTest, APromotedNamedCharacterGainsALevelAndReachesTheTemplate)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldCharacter& scout = characters.Create("Scout");
    Location(2).ChangeOwner(FACTION_MERCENARIES, 0, map->GetLocations());
    CWorldObjectNPCSquad& militia = troops.GetFreeNPCSquad();
    militia.SetOwner(FACTION_MILITIA);
    militia.AddMember("Scout");
    const int32_t agility = scout.GetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY);
    militia.PromoteDaily();
    EXPECT_EQ(militia.GetMembers(), std::vector<std::string>{"Scout"});
    EXPECT_EQ(scout.GetExperience().GetLevel(), 2);
    // Perception 50 below the template's 55 is raised to it; the rest stay.
    EXPECT_EQ(scout.GetAttribute(CWorldCharacter::ATTRIBUTE_PERCEPTION), 55);
    EXPECT_EQ(scout.GetAttribute(CWorldCharacter::ATTRIBUTE_AGILITY), agility);
}

TEST_F(SquadTest, TheGarrisonIsPromotedOnTheLocationsDailyTick)
{
    MakeTroops();
    Location(2).ChangeOwner(FACTION_MERCENARIES, 0, map->GetLocations());
    CWorldObjectNPCSquad* home = Location(1).GetStationedSquad();
    ASSERT_NE(home, nullptr);
    home->GetMembersForUpdate().assign(2, "Militia1");
    for (int hour = 0; hour < 23; ++hour)
        Location(1).UpdateHour();
    EXPECT_EQ(home->GetMembers(), std::vector<std::string>(2, "Militia1"));
    Location(1).UpdateHour();
    EXPECT_EQ(home->GetMembers(), std::vector<std::string>(2, "Militia2"));
}
