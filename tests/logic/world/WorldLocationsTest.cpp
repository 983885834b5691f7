#include "WorldMapTestSupport.h"

#include "base/BaseLog.h"
#include "logic/world/WorldLocations.h"
#include "tools/ToolWorldMapFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

using L = CWorldObjectLocation;

std::unique_ptr<CWorldLocations> Read(const std::string& text, CWorldEventLog* log = nullptr,
                                      CNetwork* network = nullptr)
{
    auto locations = std::make_unique<CWorldLocations>(log, network);
    locations->ReadLocationText(text);
    return locations;
}

void SetAllControl(CWorldLocations& locations, int32_t control)
{
    for (const auto& [id, location] : locations.GetLocations())
        location->SetControl(control);
}

std::vector<int32_t> Ids(const std::vector<L*>& found)
{
    std::vector<int32_t> ids;
    for (const L* location : found)
        ids.push_back(location->GetId());
    return ids;
}

std::vector<int32_t> Controls(const CWorldLocations& locations)
{
    std::vector<int32_t> controls;
    for (const auto& [id, location] : locations.GetLocations())
        controls.push_back(location->GetControl());
    return controls;
}

// The log's time and what it handed on.
struct SEventWorld {
    uint32_t gameTime = 54000;
    CRecordingReceiver receiver;
    CWorldEventLog log{gameTime, &receiver};
    CRecordingNetwork network;
};

void IgnoreLog(const std::string&) {}

}  // namespace

TEST(WorldLocationsTest, TheFixtureGivesEachKeyAndTheDefaults)
{
    const auto locations = Read(ToolLocationFileText());
    EXPECT_EQ(Ids([&] {
                  std::vector<L*> all;
                  for (const auto& [id, location] : locations->GetLocations())
                      all.push_back(location.get());
                  return all;
              }()),
              (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 8, 9}));

    const L& capital = *locations->FindLocation(1);
    const SWorldLocationDefinition& c = capital.GetDefinition();
    EXPECT_EQ(c.name, "Capital");
    EXPECT_EQ(c.sectorId, 3);
    ASSERT_EQ(c.areas.size(), 1u);
    EXPECT_EQ(c.areas[0].right, 100.0f);
    EXPECT_TRUE(c.city);
    EXPECT_EQ(c.function, LOCATION_FUNCTION_SHOP);
    EXPECT_EQ(capital.GetOwner(), 2);
    EXPECT_EQ(c.income, 100u);
    EXPECT_EQ(c.militiaSlots, 20u);
    EXPECT_EQ(c.defenderSlots, 5);
    EXPECT_EQ(std::vector<int32_t>(c.defenders, c.defenders + 5), (std::vector<int32_t>{2, 0, 3, 0, 0}));
    EXPECT_EQ(c.conquestAchievement, SWorldLocationDefinition::NO_ACHIEVEMENT);  // 53 - 1
    EXPECT_EQ(c.description, 4465);                                             // 70001 in 16 bits
    EXPECT_EQ(c.picture, 5);
    EXPECT_EQ(std::vector<int16_t>(c.pictureRect, c.pictureRect + 4), (std::vector<int16_t>{512, 384, 768, 512}));
    // A city: known from the start, seen only by what stands near, sees far.
    EXPECT_TRUE(capital.IsKnown());
    EXPECT_EQ(capital.GetVisibilityRadius(), 0.0f);
    EXPECT_EQ(capital.GetPerception()->GetRadius(), 160.0f);
    EXPECT_EQ(capital.GetPosition().x, 50.0f);
    EXPECT_EQ(capital.GetControl(), 0);

    const L& bare = *locations->FindLocation(9);
    const SWorldLocationDefinition& b = bare.GetDefinition();
    EXPECT_EQ(b.sectorId, 12);
    EXPECT_TRUE(b.areas.empty());
    EXPECT_EQ(bare.GetOwner(), 2);
    EXPECT_FALSE(b.city);
    EXPECT_EQ(b.function, LOCATION_FUNCTION_HOUSING);
    EXPECT_EQ(b.income, 0u);
    EXPECT_EQ(b.militiaSlots, 0u);
    EXPECT_EQ(b.defenderSlots, 0);
    EXPECT_EQ(b.conquestAchievement, 52);
    EXPECT_EQ(b.description, -1);
    EXPECT_EQ(b.picture, -1);
    EXPECT_FALSE(bare.IsKnown());
    EXPECT_EQ(bare.GetVisibilityRadius(), 80.0f);
    EXPECT_EQ(bare.GetPerception()->GetRadius(), 80.0f);
    EXPECT_EQ(bare.GetPosition().x, 0.0f);
    EXPECT_EQ(bare.GetPosition().y, 0.0f);

    // A Faction key followed by another key: owner 0, known.
    const L& base = *locations->FindLocation(4);
    EXPECT_EQ(base.GetOwner(), 0);
    EXPECT_TRUE(base.IsKnown());
    EXPECT_EQ(base.GetFunction(), LOCATION_FUNCTION_PLAYER_BASE);
    EXPECT_EQ(base.GetDefinition().conquestAchievement, 7);

    // Header without commas; function words ignore case.
    const L& south = *locations->FindLocation(3);
    EXPECT_EQ(south.GetName(), "South Farm");
    EXPECT_EQ(south.GetSectorId(), 4);
    EXPECT_EQ(south.GetFunction(), LOCATION_FUNCTION_FARM);
    EXPECT_EQ(south.GetOwner(), 0);
    EXPECT_TRUE(south.IsKnown());

    // Two areas: the mean of their centres; SAM sees 320 farther.
    const L& radar = *locations->FindLocation(5);
    EXPECT_EQ(radar.GetPosition().x, 530.0f);
    EXPECT_EQ(radar.GetPosition().y, 510.0f);
    EXPECT_EQ(radar.GetPerception()->GetRadius(), 400.0f);

    // The second Camp replaced the first whole; the last Function won.
    const L& camp = *locations->FindLocation(6);
    EXPECT_EQ(camp.GetFunction(), LOCATION_FUNCTION_HIDE_OUT);
    EXPECT_EQ(camp.GetBaseIncome(), 0u);
    EXPECT_EQ(camp.GetPerception()->GetRadius(), 120.0f);
    EXPECT_EQ(locations->FindLocation(8)->GetFunction(), LOCATION_FUNCTION_UNKNOWN);
}

TEST(WorldLocationsTest, EntryForms)
{
    struct SCase {
        const char* text;
        std::vector<int32_t> ids;
    };
    const SCase cases[] = {
        {"", {}},
        {"Location(\"A\", 1, 2)", {1}},                         // the ')' is the last character
        {"Location(\"A\", 1, 2", {}},                           // never closed
        {"Location \"A\", 1, 2)\nLocation('B', 2, 2) {}", {2}},  // no parenthesis: the word is skipped
        {"Place(\"A\", 1, 2)\nlocation(\"B\", 3, 2) { Income 4 }", {3}},
        {"/* Location(\"A\", 1, 2) */ Location(\"B\", 2, 2)\n// Location(\"C\", 3, 2)", {2}},
        {"Location(\"A\", 1, 2) { Area 0 0 1 1", {1}},  // a block that never closes still counts
        {"Location(\"A\", -4, 2) { ,,, {} ; Income 9 }", {-4}},
    };
    for (const SCase& c : cases) {
        const auto locations = Read(c.text);
        std::vector<int32_t> ids;
        for (const auto& [id, location] : locations->GetLocations())
            ids.push_back(id);
        EXPECT_EQ(ids, c.ids) << c.text;
    }
    EXPECT_EQ(Read("Location(\"A\", -4, 2) { ,,, {} ; Income 9 }")->FindLocation(-4)->GetBaseIncome(), 9u);
}

TEST(WorldLocationsTest, KeyValues)
{
    struct SCase {
        const char* block;
        int32_t owner;
        std::vector<int32_t> defenders;
        int32_t defenderSlots;
        int32_t achievement;
    };
    const SCase cases[] = {
        {"Faction 3", 3, {0, 0, 0, 0, 0}, 0, 52},
        {"Faction", 0, {0, 0, 0, 0, 0}, 0, 52},  // the end of the block: 0 too
        {"Defenders 1 2 3 4 5 6\nDefSlots 8", 2, {1, 2, 3, 4, 5}, 8, 52},
        {"Defenders 4\n7 DefSlots 3", 2, {4, 0, 0, 0, 0}, 3, 52},  // only the line's numbers
        {"Defenders 1 1 1 1 1 Defenders 9", 2, {9, 1, 1, 1, 1}, 0, 52},
        {"DefSlots 4 DefSlots", 2, {0, 0, 0, 0, 0}, 4, 52},  // kept when no number follows
        {"DefSlots 6\nDefSlots\nIncome 5", 2, {0, 0, 0, 0, 0}, 6, 52},  // ... also when a key follows
        {"DefSlots 6 DefSlots Faction 3", 3, {0, 0, 0, 0, 0}, 6, 52},
        {"DefSlots 6 DefSlots word", 2, {0, 0, 0, 0, 0}, 6, 52},
        {"DefSlots 6 DefSlots - Faction 3", 3, {0, 0, 0, 0, 0}, 6, 52},  // a sign alone is no number
        {"DefSlots 6 DefSlots -3", 2, {0, 0, 0, 0, 0}, -3, 52},
        {"DefSlots 6 DefSlots - 3", 2, {0, 0, 0, 0, 0}, -3, 52},
        {"Defenders 1 2 3 Defenders 7 -", 2, {7, 2, 3, 0, 0}, 0, 52},
        {"ConquestAchievement 1", 2, {0, 0, 0, 0, 0}, 0, 0},
        {"ConquestAchievement -2147483648", 2, {0, 0, 0, 0, 0}, 0, 2147483647},
    };
    for (const SCase& c : cases) {
        const auto locations = Read(std::string("Location(\"A\", 1, 1) {") + c.block + "}");
        const SWorldLocationDefinition& d = locations->FindLocation(1)->GetDefinition();
        EXPECT_EQ(locations->FindLocation(1)->GetOwner(), c.owner) << c.block;
        EXPECT_EQ(std::vector<int32_t>(d.defenders, d.defenders + 5), c.defenders) << c.block;
        EXPECT_EQ(d.defenderSlots, c.defenderSlots) << c.block;
        EXPECT_EQ(d.conquestAchievement, c.achievement) << c.block;
    }
}

TEST(WorldLocationsTest, DistanceAndContainment)
{
    const auto locations = Read("Location(\"A\", 1, 1) { Area 10 20 30 60 }\n"
                                "Location(\"B\", 2, 1) { Area 0 0 10 10 Area 100 0 110 10 }");
    const L& a = *locations->FindLocation(1);
    EXPECT_EQ(a.GetPosition().x, 20.0f);
    EXPECT_EQ(a.GetPosition().y, 40.0f);
    const L& b = *locations->FindLocation(2);
    // B's position (55, 5) lies between its areas.
    EXPECT_FLOAT_EQ(b.DistanceTo(CMatVector2(55, 5)), 0.0f);
    EXPECT_FLOAT_EQ(b.DistanceTo(CMatVector2(55, 25)), 20.0f);
    EXPECT_FLOAT_EQ(b.DistanceTo(CMatVector2(113, 14)), 5.0f);
    EXPECT_FALSE(b.ContainsPosition(CMatVector2(55, 5)));

    struct SCase {
        float x, y;
        int32_t id;  // 0: none
    };
    const SCase cases[] = {
        {10, 20, 1}, {29.9f, 59.9f, 1}, {30, 40, 0}, {20, 60, 0}, {105, 5, 2}, {110, 5, 0}, {-1, 5, 0},
    };
    for (const SCase& c : cases) {
        const L* found = locations->FindLocationAtPosition(CMatVector2(c.x, c.y));
        EXPECT_EQ(found == nullptr ? 0 : found->GetId(), c.id) << c.x << ", " << c.y;
    }
}

TEST(WorldLocationsTest, QueriesOverTheLocations)
{
    const auto locations = Read("Location(\"A\", 1, 1) { Area 0 0 20 20 City Faction 0 Income 30 Function Farm }\n"
                                "Location(\"B\", 2, 2) { Area 40 0 60 20 Income 10 Function Farm }\n"
                                "Location(\"C\", 3, 1) { Area 0 600 20 620 City Faction 0 Income 60 }\n"
                                "Location(\"D\", 4, 1) { Area 0 40 20 60 City Income 0 Function Mine }\n"
                                "Location(\"E\", 5, 2) { Area 60 0 80 20 Faction 0 Function Farm }");
    EXPECT_EQ(Ids(locations->GetLocationsInSector(1)), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_TRUE(locations->GetLocationsInSector(9).empty());
    // From (10, 10): C's position (10, 610) is exactly 600 away.
    EXPECT_EQ(Ids(locations->GetLocationsNear(CMatVector2(10, 10))), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Ids(locations->GetLocationsNear(CMatVector2(10, 9))), (std::vector<int32_t>{1, 2, 4, 5}));
    EXPECT_EQ(locations->CountPlayerCities(), 2);
    EXPECT_EQ(locations->CountPlayerLocations(LOCATION_FUNCTION_ANY), 3);
    EXPECT_EQ(locations->CountPlayerLocations(LOCATION_FUNCTION_FARM), 2);
    EXPECT_EQ(locations->CountPlayerLocations(LOCATION_FUNCTION_MINE), 0);
    EXPECT_FLOAT_EQ(locations->GetPlayerIncomeShare(), 0.9f);  // 90 of 100

    // Nearest: by DistanceTo, ties to the lower id, cities only when asked.
    struct SCase {
        float x, y;
        bool cities;
        int32_t id;
    };
    const SCase cases[] = {
        {30, 10, false, 1},   // A and B both 10 away
        {50, 30, false, 2},
        {50, 30, true, 1},    // A at 30, D at sqrt(900 + 100)
        {10, 300, true, 4},
        {10, 590, false, 3},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(locations->FindNearestLocation(CMatVector2(c.x, c.y), c.cities)->GetId(), c.id) << c.x << ", " << c.y;
    EXPECT_EQ(Read("")->FindNearestLocation(CMatVector2(), false), nullptr);
    EXPECT_EQ(Read("Location(\"A\", 1, 1) {}")->FindNearestLocation(CMatVector2(), true), nullptr);
}

TEST(WorldLocationsTest, AnIncomeShareWithoutAnyIncomeIsZero)
{
    EXPECT_EQ(Read("")->GetPlayerIncomeShare(), 0.0f);
    EXPECT_EQ(Read("Location(\"A\", 1, 1) { Faction 0 }")->GetPlayerIncomeShare(), 0.0f);
    EXPECT_EQ(Read("Location(\"A\", 1, 1) { Faction 0 Income 4000000000 }\n"
                   "Location(\"B\", 2, 1) { Faction 0 Income 4000000000 }")
                  ->GetPlayerIncomeShare(),
              1.0f);
}

TEST(WorldLocationsTest, IncomeIsControlTimesIncomeWithTheCitysFarms)
{
    // The city at (50, 50); farms of its owner at about 165 and 462 units,
    // one just beyond 600 and one of another owner.
    const auto locations = Read("Location(\"City\", 1, 1) { Area 0 0 100 100 City Income 50 Faction 0 }\n"
                                "Location(\"Farm A\", 2, 1) { Area 200 0 220 20 Function Farm Faction 0 }\n"
                                "Location(\"Farm B\", 3, 1) { Area 0 500 20 520 Function Farm Faction 0 }\n"
                                "Location(\"Farm C\", 4, 1) { Area 0 640 20 660 Function Farm Faction 0 }\n"
                                "Location(\"Farm D\", 5, 1) { Area 100 0 120 20 Function Farm Income 5 }\n"
                                "Location(\"Town\", 6, 1) { Area 2000 0 2100 100 City Income 50 }");
    L& city = *locations->FindLocation(1);
    struct SCase {
        int32_t control;
        int32_t income;
    };
    const SCase cases[] = {{100, 60}, {50, 30}, {33, 20}, {0, 0}};  // 16.5 x 1.2 = 19.8
    for (const SCase& c : cases) {
        city.SetControl(c.control);
        EXPECT_EQ(city.GetIncome(*locations), c.income) << c.control;
    }
    // No farms around: the plain product, rounded halves up.
    L& town = *locations->FindLocation(6);
    town.SetControl(100);
    EXPECT_EQ(town.GetIncome(*locations), 50);
    L& farm = *locations->FindLocation(5);
    farm.SetControl(50);
    EXPECT_EQ(farm.GetIncome(*locations), 3);  // 2.5
    // Saturates where the product leaves the integer range.
    const auto rich = Read("Location(\"A\", 1, 1) { Income 4294967295 }");
    rich->FindLocation(1)->SetControl(100);
    EXPECT_EQ(rich->FindLocation(1)->GetIncome(*rich), 2000000000);
}

TEST(WorldLocationsTest, FreeMilitiaSlotsAreForThePlayersLocations)
{
    const auto locations = Read("Location(\"A\", 1, 1) { MilSlots 20 Faction 0 }\n"
                                "Location(\"B\", 2, 1) { MilSlots 20 Faction 1 }");
    SetAllControl(*locations, 55);
    EXPECT_EQ(locations->FindLocation(1)->GetFreeMilitiaSlots(), 11);
    EXPECT_EQ(locations->FindLocation(2)->GetFreeMilitiaSlots(), 0);
    locations->FindLocation(1)->SetControl(4);
    EXPECT_EQ(locations->FindLocation(1)->GetFreeMilitiaSlots(), 0);  // 0.8 truncated
}

TEST(WorldLocationsTest, TakingALocationSpreadsControlByDistance)
{
    SEventWorld world;
    // Positions (10, 10), (110, 10), (10, 310), (2020, 10) and again (10, 10).
    const auto locations = Read("Location(\"Taken\", 1, 1) { Area 0 0 20 20 }\n"
                                "Location(\"Near\", 2, 1) { Area 100 0 120 20 }\n"
                                "Location(\"Mid\", 3, 1) { Area 0 300 20 320 }\n"
                                "Location(\"Far\", 4, 1) { Area 2000 0 2040 20 }\n"
                                "Location(\"Same\", 5, 1) { Area 0 0 20 20 }",
                                &world.log, &world.network);
    SetAllControl(*locations, 50);
    L& taken = *locations->FindLocation(1);
    for (int32_t hour = 0; hour < 12; ++hour)
        taken.UpdateHour();

    taken.ChangeOwner(0, 1000, *locations);
    // 1000 / d truncated: 10 at 100, 3 at 300, 0 at 2010; coincident ones
    // take the largest change instead of dividing by zero.
    EXPECT_EQ(Controls(*locations), (std::vector<int32_t>{90, 60, 53, 50, 100}));
    EXPECT_EQ(taken.GetOwner(), 0);
    EXPECT_TRUE(taken.IsKnown());
    EXPECT_EQ(taken.GetDayAccumulator(), 0.0f);

    taken.ChangeOwner(2, 2000, *locations);
    EXPECT_EQ(Controls(*locations), (std::vector<int32_t>{30, 50, 50, 50, 0}));
    // Other owners move no control.
    taken.ChangeOwner(3, 3000, *locations);
    EXPECT_EQ(Controls(*locations), (std::vector<int32_t>{30, 50, 50, 50, 0}));

    EXPECT_EQ(taken.GetHistory(), (std::vector<L::SHistoryEntry>{{0, 1000}, {0, 2000}, {0, 3000}}));
    EXPECT_EQ(world.log.GetEvents(),
              (std::vector<SWorldEvent>{{54000, CWorldEventLog::EVENT_LOCATION_TAKEN, 1},
                                        {54000, CWorldEventLog::EVENT_LOCATION_LOST, 1}}));
    EXPECT_EQ(world.receiver.notices.size(), 2u);
    EXPECT_TRUE(world.receiver.messages.empty());
    EXPECT_TRUE(world.network.achievements.empty());
}

TEST(WorldLocationsTest, HospitalsAndLaboratoriesMoveCitiesFurther)
{
    const char* const text = "Location(\"Site\", 1, 1) { Area 0 0 20 20 Function %s }\n"
                             "Location(\"City A\", 2, 1) { Area 3000 0 3020 20 City }\n"
                             "Location(\"Village\", 3, 1) { Area 0 4000 20 4020 }\n"
                             "Location(\"City B\", 4, 1) { Area 5000 0 5020 20 City }";
    struct SCase {
        const char* function;
        std::vector<int32_t> controls;
    };
    const SCase cases[] = {
        {"Hospital", {90, 60, 50, 60}},    // every city
        {"Laboratory", {90, 60, 50, 50}},  // the nearest city only
        {"Shop", {90, 50, 50, 50}},
    };
    for (const SCase& c : cases) {
        char buffer[512];
        std::snprintf(buffer, sizeof(buffer), text, c.function);
        const auto locations = Read(buffer);
        SetAllControl(*locations, 50);
        locations->FindLocation(1)->ChangeOwner(0, 5, *locations);
        EXPECT_EQ(Controls(*locations), c.controls) << c.function;
    }
}

TEST(WorldLocationsTest, ConquestsPostEventsMessagesAndAchievements)
{
    SEventWorld world;
    const auto locations = Read("Location(\"Base\", 1, 1) { Function PlayerBase ConquestAchievement 8 }\n"
                                "Location(\"Hut\", 2, 1) { ConquestAchievement 53 }",
                                &world.log, &world.network);
    world.gameTime = 90000;
    locations->FindLocation(1)->ChangeOwner(0, 90000, *locations);
    locations->FindLocation(2)->ChangeOwner(0, 90000, *locations);
    EXPECT_EQ(world.network.achievements, (std::vector<int32_t>{7}));
    ASSERT_EQ(world.receiver.messages.size(), 1u);
    EXPECT_EQ(world.receiver.messages[0].kind, 4);
    EXPECT_EQ(world.receiver.messages[0].time, 90000u);
    EXPECT_TRUE(world.receiver.messages[0].text.empty());
    EXPECT_EQ(world.receiver.notices,
              (std::vector<SWorldEvent>{{90000, CWorldEventLog::EVENT_LOCATION_TAKEN, 0},
                                        {90000, CWorldEventLog::EVENT_LOCATION_TAKEN, 0}}));

    // An attack held: in the history always, an event only for the player's.
    locations->FindLocation(1)->RecordAttack(90100);
    locations->FindLocation(2)->ChangeOwner(2, 90200, *locations);
    locations->FindLocation(2)->RecordAttack(90300);
    EXPECT_EQ(locations->FindLocation(2)->GetHistory(),
              (std::vector<L::SHistoryEntry>{{0, 90000}, {0, 90200}, {1, 90300}}));
    EXPECT_EQ(world.log.GetEvents().back(), (SWorldEvent{90000, CWorldEventLog::EVENT_LOCATION_LOST, 2}));
    EXPECT_EQ(world.log.GetEvents()[2], (SWorldEvent{90000, CWorldEventLog::EVENT_LOCATION_HELD, 1}));
}

TEST(WorldLocationsTest, ControlDriftsOnEvery24thHour)
{
    const auto locations = Read("Location(\"Mine\", 1, 1) { Faction 0 }\n"
                                "Location(\"Army\", 2, 1) { Faction 2 }\n"
                                "Location(\"Neutral\", 3, 1) { Faction 5 }");
    SetAllControl(*locations, 50);
    for (int32_t hour = 1; hour <= 23; ++hour) {
        for (const auto& [id, location] : locations->GetLocations())
            location->UpdateHour();
    }
    EXPECT_EQ(Controls(*locations), (std::vector<int32_t>{50, 50, 50}));
    for (const auto& [id, location] : locations->GetLocations())
        location->UpdateHour();
    EXPECT_EQ(Controls(*locations), (std::vector<int32_t>{54, 44, 50}));
    for (int32_t hour = 25; hour <= 48; ++hour) {
        for (const auto& [id, location] : locations->GetLocations())
            location->UpdateHour();
        if (hour == 47) {
            EXPECT_EQ(Controls(*locations), (std::vector<int32_t>{54, 44, 50}));
        }
    }
    EXPECT_EQ(Controls(*locations), (std::vector<int32_t>{58, 38, 50}));
    // Clamped at the ends.
    L& mine = *locations->FindLocation(1);
    mine.SetControl(98);
    for (int32_t hour = 0; hour < 24; ++hour)
        mine.UpdateHour();
    EXPECT_EQ(mine.GetControl(), 100);
}

TEST(WorldLocationsTest, TheLocationsChunkRoundTrips)
{
    const auto locations = Read(ToolLocationFileText());
    SetAllControl(*locations, 30);
    L& capital = *locations->FindLocation(1);
    capital.ChangeOwner(0, 4000, *locations);
    capital.RecordAttack(5000);
    L& radar = *locations->FindLocation(5);
    radar.MarkSeen(77);
    radar.SetOwner(3);

    for (const bool swap : {false, true}) {
        const std::vector<uint8_t> bytes = WorldChunk(*locations, swap);
        const auto loaded = Read(ToolLocationFileText());
        ASSERT_TRUE(ReadWorldChunk(bytes, *loaded, swap));
        EXPECT_EQ(Controls(*loaded), Controls(*locations));
        EXPECT_EQ(loaded->FindLocation(1)->GetOwner(), 0);
        EXPECT_EQ(loaded->FindLocation(1)->GetHistory(), capital.GetHistory());
        EXPECT_EQ(loaded->FindLocation(5)->GetOwner(), 3);
        EXPECT_EQ(loaded->FindLocation(5)->GetLastSeen(), 77u);
        EXPECT_EQ(loaded->FindLocation(5)->GetFirstSeen(), 77u);
        EXPECT_EQ(WorldChunk(*loaded, swap), bytes);
    }
    ExpectEveryCutRefused(WorldChunk(*locations), [] { return Read(ToolLocationFileText()); });
}

TEST(WorldLocationsTest, ChunksNamingUnknownLocationsOrBadControlAreRefused)
{
    const BaseLogSink previous = BaseSetLogSink(&IgnoreLog);
    const auto locations = Read("Location(\"A\", 1, 1) {}\nLocation(\"B\", 2, 1) {}");
    locations->FindLocation(2)->SetControl(100);
    const std::vector<uint8_t> bytes = WorldChunk(*locations);

    // The second location's id, then its control (after its id and header,
    // and the base body of 25 bytes).
    const size_t second = 6 + 4 + (4 + 6 + 25 + 4 + 4);
    ASSERT_EQ(bytes[second], 2);
    std::vector<uint8_t> unknown = bytes;
    unknown[second] = 3;
    EXPECT_FALSE(ReadWorldChunk(unknown, *Read("Location(\"A\", 1, 1) {}\nLocation(\"B\", 2, 1) {}")));

    const size_t control = second + 4 + 6 + 25;
    ASSERT_EQ(bytes[control], 100);
    std::vector<uint8_t> bad = bytes;
    bad[control] = 101;
    EXPECT_FALSE(ReadWorldChunk(bad, *Read("Location(\"A\", 1, 1) {}\nLocation(\"B\", 2, 1) {}")));
    bad[control + 3] = 0xFF;
    EXPECT_FALSE(ReadWorldChunk(bad, *Read("Location(\"A\", 1, 1) {}\nLocation(\"B\", 2, 1) {}")));
    BaseSetLogSink(previous);
}
