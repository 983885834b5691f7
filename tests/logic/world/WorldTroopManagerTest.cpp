#include "TroopTestSupport.h"

#include "logic/world/WorldObjectSquad.h"

#include <gtest/gtest.h>

#include <set>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

constexpr uint32_t kDay = 86400;

using TroopManagerTest = TroopTest;

// Sends split-off squads to one location and records conquests.
class CStubAI : public CWorldAIServices {
public:
    CWorldObjectLocation* ChooseTarget(const CMatVector2&) override { return target; }
    void ReactToConquest(CWorldObjectLocation& location) override { conquests.push_back(location.GetId()); }

    CWorldObjectLocation* target = nullptr;
    std::vector<int32_t> conquests;
};

}  // namespace

TEST_F(TroopManagerTest, TemplateNamesByLevelAndType)
{
    CWorldTroopManager& troops = MakeTroops();
    EXPECT_EQ(troops.GetTemplateNames(1, 2), (std::vector<std::string>{"Army1a", "Army1b"}));
    EXPECT_EQ(troops.GetTemplateNames(3, 3), (std::vector<std::string>{"Rebel3"}));
    // Type 4 and level 6 stay out of the lists.
    EXPECT_TRUE(troops.GetTemplateNames(3, 4).empty());
    struct SCase {
        int32_t level;
        int32_t type;
        std::string expected;
    } cases[] = {
        {0, 2, ""}, {6, 2, ""}, {3, 0, "Militia3"}, {3, 1, "Militia3"}, {5, 2, "Army5"}, {2, 5, ""}, {2, -1, ""},
        {2, 6, ""},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(troops.PickRandomTemplateName(c.level, c.type), c.expected) << c.level << " " << c.type;
    // Both level-1 names are drawn by the upper word of n x the next value.
    CBaseRandom copy = random;
    const std::string expected = ((uint64_t(2) * copy.NextUInt32()) >> 32) == 0 ? "Army1a" : "Army1b";
    EXPECT_EQ(troops.PickRandomTemplateName(1, 2), expected);
}

TEST_F(TroopManagerTest, EveryDefenderIsDrawnAndStationingKeepsTheLastOnes)
{
    ASSERT_TRUE(ToolWriteTextFiles(
        root, {{"configs/troop_locations.txt", ToolTroopLocationText() + ToolTroopRidgeLocationText()}}));
    map = std::make_unique<CWorldMap>(root + "configs\\", "troop_", &log, &network);
    CBaseRandom reference = random;
    CWorldTroopManager& troops = MakeTroops();

    int32_t draws = 0;
    const auto expected = ExpectedGarrisons(map->GetLocations(), troops, reference, draws);
    // Home 1 + 1, Fort 2 + 1, Marsh 3 + 2 and Ridge 4, though Marsh and
    // Ridge keep only two each.
    EXPECT_EQ(draws, 14);
    ASSERT_EQ(expected.count(8), 1u);
    EXPECT_EQ(expected.at(8).size(), 2u);
    ASSERT_NO_FATAL_FAILURE(ExpectGarrisons(map->GetLocations(), expected));
    // The generator stands where the fourteen draws leave it.
    EXPECT_EQ(random.NextUInt32(), reference.NextUInt32());
}

TEST_F(TroopManagerTest, OddDefenderCountsAndSlots)
{
    struct SCase {
        const char* block;
        int32_t draws;
        size_t kept;
    } cases[] = {
        {"Faction 2 DefSlots 0 Defenders 3", 3, 0},           // all drawn, none kept
        {"Faction 2 DefSlots -2 Defenders 1", 1, 0},
        {"Faction 2 DefSlots 3 Defenders 40000 0 2", 40002, 3},  // the last level-1 name and two of level 3
        {"Faction 2 DefSlots 5 Defenders -4 2", 2, 2},        // a negative count draws nothing
        {"Faction 5 DefSlots 5 Defenders 9", 0, 0},           // no list for the owner: no draws, no garrison
        {"Faction 0 DefSlots 1 Defenders 0 0 0 0 2", 2, 1},   // militia of level 5
    };
    std::string text;
    for (size_t i = 0; i < std::size(cases); ++i) {
        text += "Location(\"L\", " + std::to_string(i + 1) + ", 1) { Area " + std::to_string(40 * i) + " 600 " +
                std::to_string(40 * i + 20) + " 620 " + cases[i].block + " }\n";
    }
    ASSERT_TRUE(ToolWriteTextFiles(root, {{"configs/troop_locations.txt", text}}));
    map = std::make_unique<CWorldMap>(root + "configs\\", "troop_", &log, &network);
    ASSERT_EQ(map->GetLocations().GetLocations().size(), std::size(cases));
    CBaseRandom reference = random;
    CWorldTroopManager& troops = MakeTroops();

    int32_t draws = 0;
    const auto expected = ExpectedGarrisons(map->GetLocations(), troops, reference, draws);
    int32_t caseDraws = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int32_t id = int32_t(i + 1);
        caseDraws += cases[i].draws;
        const CWorldObjectNPCSquad* garrison = Location(id).GetStationedSquad();
        const std::vector<std::string> members = garrison != nullptr ? garrison->GetMembers() : std::vector<std::string>{};
        const auto found = expected.find(id);
        EXPECT_EQ(members, found != expected.end() ? found->second : std::vector<std::string>{}) << cases[i].block;
        EXPECT_EQ(members.size(), cases[i].kept) << cases[i].block;
    }
    EXPECT_EQ(draws, caseDraws);
    EXPECT_EQ(random.NextUInt32(), reference.NextUInt32());
    // Squads that kept nobody are free again, and no squad holds two places.
    std::set<const CWorldObjectNPCSquad*> garrisons;
    for (const auto& [id, location] : map->GetLocations().GetLocations()) {
        if (const CWorldObjectNPCSquad* garrison = location->GetStationedSquad()) {
            EXPECT_GT(garrison->GetMemberCount(), 0) << id;
            EXPECT_TRUE(garrisons.insert(garrison).second) << id;
        }
    }
}

TEST_F(TroopManagerTest, HiringReportsAchievementsOnce)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldCharacter& rookie = characters.Create("Rookie");
    CWorldObjectPlayer* first = troops.HireCharacter(rookie, gameTime);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetState(), CWorldObjectPlayer::STATE_ARRIVING);
    EXPECT_EQ(first->GetId(), 1);
    EXPECT_EQ(first->GetTimer(), gameTime);
    EXPECT_EQ(network.achievements, std::vector<int32_t>{8});
    EXPECT_EQ(troops.HireCharacter(rookie, gameTime + 5), first);
    EXPECT_EQ(network.achievements, std::vector<int32_t>{8});
    for (const char* name : {"Scout", "Guide", "Doc", "Army1a"})
        troops.HireCharacter(characters.Create(name), gameTime);
    EXPECT_EQ(network.achievements, std::vector<int32_t>{8});
    troops.HireCharacter(characters.Create("Army1b"), gameTime);
    EXPECT_EQ(network.achievements, (std::vector<int32_t>{8, CWorldTroopManager::ACHIEVEMENT_SIXTH_HIRE}));
    EXPECT_TRUE(troops.HasCharacterNamed("Doc"));
    EXPECT_EQ(troops.FindEntryById(3)->GetCharacter()->GetName(), "Guide");
    troops.RemoveEntry(3);
    EXPECT_EQ(troops.FindEntryById(3), nullptr);
    EXPECT_FALSE(troops.HasCharacterNamed("Guide"));
}

TEST_F(TroopManagerTest, HiredCharactersArriveAtTheBaseAtNoon)
{
    struct SCase {
        uint32_t hired;     // time of day
        uint32_t arrival;   // after the day the hire was made
    } cases[] = {
        {8 * 3600, kDay + 12 * 3600},   // noon the same day is only 4 hours on
        {23 * 3600, kDay + 12 * 3600},  // 13 hours on
        {0, 12 * 3600},                 // 12 hours on
    };
    CWorldTroopManager& troops = MakeTroops();
    const char* names[] = {"Scout", "Guide", "Doc"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const uint32_t day = uint32_t(i + 1) * 2 * kDay;
        CWorldObjectPlayer& entry = *troops.HireCharacter(characters.Create(names[i]), day + cases[i].hired);
        for (uint32_t t = day + cases[i].hired + 60; t < day + cases[i].arrival; t += 60)
            troops.UpdateMinute(t);
        EXPECT_EQ(entry.GetState(), CWorldObjectPlayer::STATE_ARRIVING) << i;
        log.PostEvent(0, 0);
        troops.UpdateMinute(day + cases[i].arrival);
        EXPECT_EQ(entry.GetState(), CWorldObjectPlayer::STATE_IN_SQUAD) << i;
        EXPECT_EQ(entry.GetPosition().x, Location(1).GetPosition().x) << i;
        EXPECT_EQ(log.GetEvents().back().kind, CWorldEventLog::EVENT_HIRE_ARRIVED) << i;
        EXPECT_EQ(log.GetEvents().back().id, 1) << i;
    }
    // All three share the squad waiting at the base.
    EXPECT_EQ(troops.GetPlayerSquad(0)->GetMemberCount(), 3);
    EXPECT_EQ(troops.GetPlayerSquads().size(), 1u);
}

TEST_F(TroopManagerTest, WithoutAPlayerBaseHiresKeepArriving)
{
    CWorldTroopManager& troops = MakeTroops();
    Location(1).SetOwner(FACTION_ARMY);
    CWorldObjectPlayer& entry = *troops.HireCharacter(characters.Create("Doc"), 0);
    troops.UpdateMinute(kDay + 12 * 3600);
    EXPECT_EQ(entry.GetState(), CWorldObjectPlayer::STATE_ARRIVING);
    EXPECT_EQ(entry.GetHireTime(), kDay + 12 * 3600);
}

TEST_F(TroopManagerTest, ContractDaysAndDaysInService)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayer& entry = Hire("Doc", Location(1).GetPosition());
    entry.LeaveSquad();
    entry.SetContractDays(2);
    troops.UpdateMinute(gameTime + 2 * kDay - 60);
    EXPECT_FALSE(entry.IsContractExpired());
    EXPECT_EQ(entry.GetCharacter()->GetStatistics().GetCounter(36), 1);
    troops.UpdateMinute(gameTime + 2 * kDay);
    EXPECT_TRUE(entry.IsContractExpired());
    EXPECT_EQ(entry.GetCharacter()->GetStatistics().GetCounter(36), 2);
}

TEST_F(TroopManagerTest, ADoctorTreatsPatientsAtTheSameLocation)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayer& doctor = Hire("Doc", Location(1).GetPosition());
    CWorldObjectPlayer& patient = Hire("Scout", Location(1).GetPosition());
    CWorldObjectPlayer& elsewhere = Hire("Guide", Location(6).GetPosition());
    CWorldCharacter& medic = *doctor.GetCharacter();
    medic.GetInventory().AddItem(kMedikit, true);
    ASSERT_EQ(medic.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND).id, kMedikit);
    for (CWorldObjectPlayer* wounded : {&patient, &elsewhere}) {
        wounded->GetCharacter()->Wound(CWorldCharacter::ATTRIBUTE_AGILITY);
        wounded->SetState(CWorldObjectPlayer::STATE_PATIENT);
        wounded->SetTimer(0);
    }
    doctor.SetState(CWorldObjectPlayer::STATE_DOCTOR);
    doctor.SetTimer(0);
    // Twelve hours of treatment are not yet enough.
    uint32_t t = gameTime;
    for (int minute = 0; minute < 12 * 60; ++minute)
        troops.UpdateMinute(t += 60);
    EXPECT_EQ(patient.GetTimer(), 12u * 3600u);
    EXPECT_EQ(elsewhere.GetTimer(), 0u);
    // Each later hour rolls the treatment check until it heals.
    int hours = 0;
    while (patient.GetState() == CWorldObjectPlayer::STATE_PATIENT && hours < 200) {
        for (int minute = 0; minute < 60; ++minute)
            troops.UpdateMinute(t += 60);
        ++hours;
    }
    EXPECT_EQ(patient.GetState(), CWorldObjectPlayer::STATE_IDLE);
    EXPECT_FALSE(patient.GetCharacter()->HasFlag(CWorldCharacter::FLAG_WOUNDED));
    EXPECT_EQ(medic.GetInventory().GetEquipment(CWorldCharacterInventory::SLOT_HAND).charges, 2);
    EXPECT_EQ(elsewhere.GetState(), CWorldObjectPlayer::STATE_PATIENT);
    EXPECT_EQ(doctor.GetState(), CWorldObjectPlayer::STATE_DOCTOR);

    // Without a medikit the doctor stops.
    CItemStack taken;
    medic.GetInventory().TakeSlot(CWorldCharacterInventory::SLOT_HAND, 0, taken);
    troops.UpdateMinute(t += 60);
    EXPECT_EQ(doctor.GetState(), CWorldObjectPlayer::STATE_IDLE);
    EXPECT_EQ(doctor.GetSquadIndex(), -1);
}

TEST_F(TroopManagerTest, TrainingGainsAnAttributeADayAndASkillEveryTwelveHours)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayer& trainee = Hire("Doc", Location(1).GetPosition());
    CWorldCharacter& character = *trainee.GetCharacter();
    CWorldCharacterExperience& experience = character.GetExperience();
    experience.SetUnspentPoints(1);
    ASSERT_TRUE(experience.RaiseAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH, character));
    experience.SetPendingSkill(CWorldCharacter::SKILL_MEDICAL, 2);
    const int32_t strength = character.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH);
    const int32_t medical = character.GetSkill(CWorldCharacter::SKILL_MEDICAL);
    trainee.SetState(CWorldObjectPlayer::STATE_TRAINING);
    uint32_t t = gameTime;
    for (int minute = 0; minute < 700; ++minute)
        troops.UpdateMinute(t += 60);
    EXPECT_EQ(character.GetSkill(CWorldCharacter::SKILL_MEDICAL), medical);
    for (int minute = 0; minute < 30; ++minute)
        troops.UpdateMinute(t += 60);
    EXPECT_EQ(character.GetSkill(CWorldCharacter::SKILL_MEDICAL), medical + 1);
    EXPECT_EQ(experience.GetPendingSkill(CWorldCharacter::SKILL_MEDICAL), 1);
    EXPECT_EQ(character.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH), strength);
    for (int minute = 0; minute < 730; ++minute)
        troops.UpdateMinute(t += 60);
    EXPECT_EQ(character.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH), strength + 1);
    EXPECT_EQ(experience.GetPendingAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH), 0);
    EXPECT_EQ(character.GetSkill(CWorldCharacter::SKILL_MEDICAL), medical + 2);
    EXPECT_EQ(experience.GetPendingSkill(CWorldCharacter::SKILL_MEDICAL), 0);
    // Nothing pending: the progress rests at 0.
    troops.UpdateMinute(t += 60);
    EXPECT_EQ(trainee.GetTrainingProgress(2), 0.0f);
    EXPECT_EQ(character.GetAttribute(CWorldCharacter::ATTRIBUTE_STRENGTH), strength + 1);
}

TEST_F(TroopManagerTest, SquadsOfThreeAndFourDoNotMergeButTwoAndThreeDo)
{
    struct SCase {
        int32_t moving;
        int32_t waiting;
        bool merged;
    } cases[] = {{3, 4, false}, {2, 3, true}};
    const char* names[] = {"Scout", "Guide", "Doc", "Rookie", "Army1a", "Army1b", "Army2"};
    for (const SCase& c : cases) {
        CWorldTroopManager& troops = MakeTroops();
        CWorldObjectPlayerSquad& moving = troops.GetFreePlayerSquad();
        int32_t next = 0;
        for (int32_t i = 0; i < c.moving; ++i)
            moving.AddPlayer(Hire(names[next++], {320.0f, 200.0f}));
        CWorldObjectPlayerSquad& waiting = troops.GetFreePlayerSquad();
        ASSERT_NE(&waiting, &moving);
        for (int32_t i = 0; i < c.waiting; ++i)
            waiting.AddPlayer(Hire(names[next++], {320.0f, 230.0f}));
        ASSERT_TRUE(moving.TravelTo(&waiting, CWorldObjectSquad::MODE_TERRAIN, false));
        for (int step = 0; step < 2000 && moving.GetTarget() != nullptr; ++step)
            troops.UpdateSquads(1.0f);
        EXPECT_EQ(moving.GetTarget(), nullptr);
        EXPECT_TRUE(moving.GetRoute().empty());
        EXPECT_EQ(moving.GetMemberCount(), c.merged ? 0 : c.moving);
        EXPECT_EQ(waiting.GetMemberCount(), c.merged ? c.moving + c.waiting : c.waiting);
        this->troops.reset();
    }
}

TEST_F(TroopManagerTest, AnArmySquadTooLargeForItsLocationSendsTheRestAway)
{
    CWorldTroopManager& troops = MakeTroops();
    CStubAI ai;
    ai.target = &Location(6);
    troops.SetWorldAI(&ai);
    Location(2).GetStationedSquad()->Disband();
    CWorldObjectNPCSquad& column = troops.GetFreeNPCSquad();
    column.SetOwner(FACTION_ARMY);
    for (int i = 0; i < 9; ++i)
        column.AddMember(i < 5 ? "Army1a" : "Army3");
    column.SetPosition({320.0f, 460.0f});
    ASSERT_TRUE(column.TravelTo(&Location(2), CWorldObjectSquad::MODE_TERRAIN, false));
    for (int step = 0; step < 2000 && Location(2).GetStationedSquad() == nullptr; ++step)
        troops.UpdateSquads(1.0f);
    ASSERT_EQ(Location(2).GetStationedSquad(), &column);
    EXPECT_EQ(column.GetMembers(), std::vector<std::string>(4, "Army3"));
    EXPECT_EQ(column.GetTarget(), nullptr);
    // The first five march on the AI's target.
    const CWorldObjectNPCSquad* split = nullptr;
    for (const auto& squad : troops.GetNPCSquads()) {
        if (squad->GetMemberCount() == 5)
            split = squad.get();
    }
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->GetMembers(), std::vector<std::string>(5, "Army1a"));
    EXPECT_EQ(split->GetTarget(), &Location(6));
    EXPECT_EQ(split->GetOwner(), FACTION_ARMY);

    // Arriving at a garrisoned location absorbs the old garrison.
    CWorldObjectNPCSquad& relief = troops.GetFreeNPCSquad();
    relief.SetOwner(FACTION_ARMY);
    relief.AddMember("Army5");
    relief.SetPosition({320.0f, 460.0f});
    ASSERT_TRUE(relief.TravelTo(&Location(2), CWorldObjectSquad::MODE_TERRAIN, false));
    for (int step = 0; step < 2000 && Location(2).GetStationedSquad() != &relief; ++step)
        troops.UpdateSquads(1.0f);
    ASSERT_EQ(Location(2).GetStationedSquad(), &relief);
    EXPECT_EQ(relief.GetMembers(), (std::vector<std::string>{"Army3", "Army3", "Army3", "Army3"}));
    // The old garrison's squad, free again, took the one too many.
    EXPECT_EQ(column.GetMembers(), std::vector<std::string>{"Army5"});
    EXPECT_EQ(column.GetTarget(), &Location(6));
}

TEST_F(TroopManagerTest, TheTroopChunkRoundTripsAndResolvesTargetsAgain)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayer& scout = Hire("Scout", {320.0f, 200.0f});
    CWorldObjectPlayer& guide = Hire("Guide", {320.0f, 200.0f});
    Hire("Doc", Location(1).GetPosition());
    guide.SetContractDays(7);
    CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
    squad.AddPlayer(scout);
    squad.AddPlayer(guide);
    CWorldObjectNPCSquad& hunters = troops.GetFreeNPCSquad();
    hunters.SetOwner(FACTION_ARMY);
    hunters.AddMember("Army2");
    hunters.AddMember("Officer");
    hunters.SetPosition({320.0f, 400.0f});
    ASSERT_TRUE(hunters.TravelTo(&squad, CWorldObjectSquad::MODE_STRAIGHT, false));
    ASSERT_TRUE(squad.TravelTo(&Location(6), CWorldObjectSquad::MODE_TERRAIN, false));
    troops.UpdateSquads(1.0f);

    const std::vector<uint8_t> bytes = WorldChunk(troops);
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CWorldTroopManager copy(Context(), in);
    ASSERT_TRUE(copy.IsLoaded());
    EXPECT_TRUE(in.IsEnd());
    EXPECT_EQ(copy.GetLastEntryId(), 3u);
    ASSERT_EQ(copy.GetEntries().size(), 3u);
    EXPECT_EQ(copy.FindEntryById(2)->GetContractDays(), 7u);
    CWorldObjectPlayerSquad* loaded = copy.GetPlayerSquad(squad.GetId());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetMemberCount(), 2);
    EXPECT_TRUE(loaded->HasMemberNamed("Guide"));
    // Targets point into the loaded manager and map.
    EXPECT_EQ(loaded->GetTarget(), &Location(6));
    CWorldObjectNPCSquad* loadedHunters = copy.GetNPCSquad(hunters.GetId());
    ASSERT_NE(loadedHunters, nullptr);
    EXPECT_EQ(loadedHunters->GetTarget(), loaded);
    EXPECT_EQ(loadedHunters->GetTravelMode(), CWorldObjectSquad::MODE_STRAIGHT);
    EXPECT_EQ(loadedHunters->GetMembers(), (std::vector<std::string>{"Army2", "Officer"}));
    // Garrisons are stationed again.
    EXPECT_EQ(Location(2).GetStationedSquad(), copy.GetNPCSquad(Location(2).GetStationedSquad()->GetId()));
    EXPECT_EQ(copy.GetNPCSquads().size(), troops.GetNPCSquads().size());
    EXPECT_EQ(WorldChunk(copy), bytes);

    for (size_t length = 0; length < bytes.size(); length += 3) {
        CBaseMemoryStreamIn cut(bytes.data(), uint32_t(length), false, false);
        CWorldTroopManager refused(Context(), cut);
        EXPECT_FALSE(refused.IsLoaded()) << length;
    }
}

TEST_F(TroopManagerTest, BadIdsAndCountsInTheTroopChunk)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
    squad.AddPlayer(Hire("Scout", {320.0f, 200.0f}));
    CWorldObjectNPCSquad& hunters = troops.GetFreeNPCSquad();
    hunters.SetOwner(FACTION_ARMY);
    hunters.AddMember("Army2");
    hunters.SetPosition({320.0f, 400.0f});
    ASSERT_TRUE(hunters.TravelTo(&squad, CWorldObjectSquad::MODE_TERRAIN, false));
    std::vector<uint8_t> bytes = WorldChunk(troops);

    // The hunters' target record is the last: kind, id, append, mode. An id
    // past the player squads leaves them without target and route.
    std::vector<uint8_t> badTarget = bytes;
    badTarget[badTarget.size() - 12] = 9;
    {
        CBaseMemoryStreamIn in(badTarget.data(), uint32_t(badTarget.size()), false, false);
        CWorldTroopManager copy(Context(), in);
        ASSERT_TRUE(copy.IsLoaded());
        EXPECT_EQ(copy.GetNPCSquad(hunters.GetId())->GetTarget(), nullptr);
        EXPECT_TRUE(copy.GetNPCSquad(hunters.GetId())->GetRoute().empty());
    }
    // A character this world does not hold is left out with its membership.
    characters.Create("Guide");
    {
        std::vector<uint8_t> renamed = bytes;
        // The first entry's name "Scout" follows the tag, version, last id and count.
        const size_t name = 6 + 4 + 4 + 4;
        ASSERT_EQ(renamed[name], 'S');
        renamed[name] = 'T';
        CBaseMemoryStreamIn in(renamed.data(), uint32_t(renamed.size()), false, false);
        CWorldTroopManager copy(Context(), in);
        ASSERT_TRUE(copy.IsLoaded());
        EXPECT_TRUE(copy.GetEntries().empty());
        EXPECT_EQ(copy.GetPlayerSquad(0)->GetMemberCount(), 0);
    }
    // More than six members in a squad fails the load.
    {
        const size_t entriesEnd = bytes.size();
        (void)entriesEnd;
        CBaseMemoryStreamOut out;
        out.WriteUInt32(CWorldTroopManager::TAG).WriteUInt16(CWorldTroopManager::VERSION);
        out.WriteUInt32(0).WriteUInt32(0);  // no entries
        out.WriteUInt32(1).WriteUInt32(7);  // one squad of seven
        for (int i = 0; i < 40; ++i)
            out.WriteUInt32(0);
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        CWorldTroopManager copy(Context(), in);
        EXPECT_FALSE(copy.IsLoaded());
    }
}

TEST_F(TroopManagerTest, ASquadSavedOnTheWayGoesOnAlongTheSameWay)
{
    // Each traveller heads for its target from the same start, once in a
    // manager that keeps running and once in one loaded from a save made on
    // the way; both stand at the same point after every update until they
    // arrive.
    struct SCase {
        const char* name;
        bool player;
        int32_t location;
        int32_t mode;
        int32_t updatesBeforeSave;
    } cases[] = {
        {"player squad by terrain", true, 2, CWorldObjectSquad::MODE_TERRAIN, 3},
        {"player squad straight", true, 7, CWorldObjectSquad::MODE_STRAIGHT, 5},
        {"army squad", false, 6, CWorldObjectSquad::MODE_TERRAIN, 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CWorldTroopManager& troops = MakeTroops();
        CWorldObjectSquad* squad = nullptr;
        if (c.player) {
            CWorldObjectPlayerSquad& players = troops.GetFreePlayerSquad();
            players.AddPlayer(Hire("Scout", {120.0f, 300.0f}));
            squad = &players;
        } else {
            CWorldObjectNPCSquad& army = troops.GetFreeNPCSquad();
            army.SetOwner(FACTION_ARMY);
            army.AddMember("Army2");
            army.SetPosition({120.0f, 300.0f});
            squad = &army;
        }
        ASSERT_TRUE(squad->TravelTo(&Location(c.location), c.mode, false));
        for (int32_t i = 0; i < c.updatesBeforeSave; ++i)
            troops.UpdateSquads(60.0f);
        ASSERT_EQ(squad->GetState(), CWorldObjectSquad::STATE_TRAVELLING);

        const std::vector<uint8_t> bytes = WorldChunk(troops);
        CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
        CWorldTroopManager copy(Context(), in);
        ASSERT_TRUE(copy.IsLoaded());
        CWorldObjectSquad* loaded = c.player ? static_cast<CWorldObjectSquad*>(copy.GetPlayerSquad(squad->GetId()))
                                             : copy.GetNPCSquad(squad->GetId());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetTarget(), &Location(c.location));
        EXPECT_EQ(loaded->GetState(), CWorldObjectSquad::STATE_TRAVELLING);

        int32_t updates = 0;
        for (; updates < 400 && squad->GetState() == CWorldObjectSquad::STATE_TRAVELLING; ++updates) {
            troops.UpdateSquads(60.0f);
            copy.UpdateSquads(60.0f);
            ASSERT_EQ(loaded->GetState(), squad->GetState()) << updates;
            ASSERT_EQ(loaded->GetPosition().x, squad->GetPosition().x) << updates;
            ASSERT_EQ(loaded->GetPosition().y, squad->GetPosition().y) << updates;
        }
        EXPECT_GT(updates, 5);
        EXPECT_NE(squad->GetState(), CWorldObjectSquad::STATE_TRAVELLING);
        EXPECT_LT(Location(c.location).DistanceTo(loaded->GetPosition()), 1.0f);
        this->troops.reset();
    }
}

TEST_F(TroopManagerTest, ALoadedSquadPlansItsWayToItsTargetAgainFromWhereItStands)
{
    CWorldTroopManager& troops = MakeTroops();
    // Heading for Fort by terrain, three minutes on the way.
    CWorldObjectPlayerSquad& walkers = troops.GetFreePlayerSquad();
    walkers.AddPlayer(Hire("Scout", {120.0f, 300.0f}));
    ASSERT_TRUE(walkers.TravelTo(&Location(2), CWorldObjectSquad::MODE_TERRAIN, false));
    // Hunting a squad that has moved on since they planned their way.
    CWorldObjectPlayerSquad& quarry = troops.GetFreePlayerSquad();
    quarry.AddPlayer(Hire("Doc", {200.0f, 200.0f}));
    CWorldObjectNPCSquad& hunters = troops.GetFreeNPCSquad();
    hunters.SetOwner(FACTION_ARMY);
    hunters.AddMember("Army2");
    hunters.SetPosition({420.0f, 420.0f});
    ASSERT_TRUE(hunters.TravelTo(&quarry, CWorldObjectSquad::MODE_STRAIGHT, false));
    // Through a waypoint, then on to Camp: only the appended leg is planned again.
    CWorldObjectPlayerSquad& roundabout = troops.GetFreePlayerSquad();
    roundabout.AddPlayer(Hire("Guide", {100.0f, 450.0f}));
    ASSERT_TRUE(roundabout.TravelToPosition({250.0f, 450.0f}, CWorldObjectSquad::MODE_TERRAIN, false));
    ASSERT_TRUE(roundabout.TravelTo(&Location(7), CWorldObjectSquad::MODE_TERRAIN, true));
    for (int32_t i = 0; i < 3; ++i)
        troops.UpdateSquads(60.0f);
    quarry.SetPosition({200.0f, 120.0f});
    const std::vector<uint8_t> bytes = WorldChunk(troops);
    const CMatVector2 walkersAt = walkers.GetPosition();
    const CMatVector2 hunterRouteEnd = hunters.GetRouteEnd();

    // What the same orders, given again where the squads stand, make of
    // their routes.
    ASSERT_TRUE(walkers.TravelTo(&Location(2), CWorldObjectSquad::MODE_TERRAIN, false));
    ASSERT_TRUE(hunters.TravelTo(&quarry, CWorldObjectSquad::MODE_STRAIGHT, false));
    roundabout.DropLastLeg();
    ASSERT_TRUE(roundabout.TravelTo(&Location(7), CWorldObjectSquad::MODE_TERRAIN, true));
    const std::vector<uint8_t> planned = WorldChunk(troops);

    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, false);
    CWorldTroopManager copy(Context(), in);
    ASSERT_TRUE(copy.IsLoaded());
    auto same = [](const CWorldObjectSquad& loaded, const CWorldObjectSquad& original) {
        std::vector<CMatVector2> a;
        std::vector<CMatVector2> b;
        loaded.GetRoutePoints(a);
        original.GetRoutePoints(b);
        if (a.size() != b.size() || loaded.GetRoute().size() != original.GetRoute().size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].x != b[i].x || a[i].y != b[i].y)
                return false;
        }
        return true;
    };

    CWorldObjectPlayerSquad* loadedWalkers = copy.GetPlayerSquad(walkers.GetId());
    ASSERT_NE(loadedWalkers, nullptr);
    EXPECT_EQ(loadedWalkers->GetTarget(), &Location(2));
    ASSERT_EQ(loadedWalkers->GetRoute().size(), 1u);
    EXPECT_NEAR(loadedWalkers->GetRoute().front().front().x, walkersAt.x, 1e-3f);
    EXPECT_NEAR(loadedWalkers->GetRoute().front().front().y, walkersAt.y, 1e-3f);
    EXPECT_TRUE(same(*loadedWalkers, walkers));

    CWorldObjectNPCSquad* loadedHunters = copy.GetNPCSquad(hunters.GetId());
    ASSERT_NE(loadedHunters, nullptr);
    EXPECT_EQ(loadedHunters->GetTarget(), copy.GetPlayerSquad(quarry.GetId()));
    EXPECT_EQ(loadedHunters->GetTravelMode(), CWorldObjectSquad::MODE_STRAIGHT);
    EXPECT_GT(std::fabs(hunterRouteEnd.y - 120.0f), 50.0f);
    EXPECT_LT(std::fabs(loadedHunters->GetRouteEnd().y - 120.0f), 1.0f);
    EXPECT_TRUE(same(*loadedHunters, hunters));

    CWorldObjectPlayerSquad* loadedRoundabout = copy.GetPlayerSquad(roundabout.GetId());
    ASSERT_NE(loadedRoundabout, nullptr);
    EXPECT_EQ(loadedRoundabout->GetTarget(), &Location(7));
    EXPECT_TRUE(loadedRoundabout->GetAppendFlag());
    EXPECT_EQ(loadedRoundabout->GetRoute().size(), 2u);
    EXPECT_TRUE(same(*loadedRoundabout, roundabout));

    // Apart from the ways planned again the loaded manager saves what was
    // saved, and it loads back to the same bytes.
    const std::vector<uint8_t> again = WorldChunk(copy);
    EXPECT_EQ(again, planned);
    CBaseMemoryStreamIn in2(again.data(), uint32_t(again.size()), false, false);
    CWorldTroopManager second(Context(), in2);
    ASSERT_TRUE(second.IsLoaded());
    EXPECT_EQ(WorldChunk(second), again);
}
