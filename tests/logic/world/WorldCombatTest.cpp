/*
 * Drives the map's battles by hand: squads are put on the two sides of a combat, UpdateCombat
 * plays a minute per call and FinishCombat settles who holds the place. Squads come from the troop
 * manager made by MakeTroops, so each battle test calls that first and builds its combats on the
 * manager, the fixture's map and its random source. The hit rates are tested as averages over many
 * trials, because a single battle is random. The name tests need no world: they seed a generator
 * so that its draws are known beforehand.
 */
#include "TroopTestSupport.h"

#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectSquad.h"
#include "math/MatScalar.h"

#include <gtest/gtest.h>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

using CombatTest = TroopTest;

// Records the id of each conquered location in call order, so a test can check both that the AI
// was told and how often. It must be declared before the combats that are given its pointer, so
// that it is destroyed after them.
class CRecordingAI : public CWorldAIServices {
public:
    CWorldObjectLocation* ChooseTarget(const CMatVector2&) override { return nullptr; }
    void ReactToConquest(CWorldObjectLocation& location) override { conquests.push_back(location.GetId()); }

    std::vector<int32_t> conquests;
};

// The squad stays the manager's, so the reference is good only while that manager lives. A count
// of 0 leaves the squad without members.
CWorldObjectNPCSquad& Troop(CWorldTroopManager& troops, int32_t owner, const std::string& name, int count)
{
    CWorldObjectNPCSquad& squad = troops.GetFreeNPCSquad();
    squad.SetOwner(owner);
    squad.SetPosition({150.0f, 150.0f});
    for (int i = 0; i < count; ++i)
        squad.AddMember(name);
    return squad;
}

}  // namespace

TEST_F(CombatTest, SidesTakeEachSquadOnceAndPutItInCombat)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectCombat combat(1, &log, random, nullptr, *map, troops);
    EXPECT_FALSE(combat.IsActive());
    CWorldObjectNPCSquad& army = Troop(troops, FACTION_ARMY, "Army1a", 2);
    CWorldObjectNPCSquad& empty = troops.GetFreeNPCSquad();
    // Army has members by now, so the manager must hand out another squad; the state checks below
    // would otherwise look at one squad twice.
    ASSERT_NE(&empty, &army);
    combat.AddAttacker(army);
    combat.AddDefender(army);
    combat.AddDefender(empty);
    EXPECT_EQ(combat.GetAttackers().size(), 1u);
    EXPECT_EQ(combat.GetDefenders().size(), 1u);
    EXPECT_EQ(army.GetState(), CWorldObjectSquad::STATE_IN_COMBAT);
    EXPECT_EQ(empty.GetState(), CWorldObjectSquad::STATE_IDLE);
    EXPECT_TRUE(combat.Contains(army));
    EXPECT_TRUE(combat.IsAutoResolved());
    CWorldObjectPlayerSquad& player = troops.GetFreePlayerSquad();
    player.AddPlayer(Hire("Doc", {150.0f, 150.0f}));
    combat.AddDefender(player);
    EXPECT_FALSE(combat.IsAutoResolved());
    // A battle with the player's squad is not fought out here.
    for (int minute = 0; minute < 600; ++minute)
        combat.UpdateCombat(minute * 60);
    // At a strike chance of 1/60 a minute, 600 minutes would give each member about ten strikes,
    // so an unchanged count shows that the updates fought nothing.
    EXPECT_EQ(army.GetMemberCount(), 2);
}

TEST_F(CombatTest, StrengthOfSoldiersAndNamedCharacters)
{
    CWorldTroopManager& troops = MakeTroops();
    CWorldObjectCombat combat(1, &log, random, nullptr, *map, troops);
    EXPECT_EQ(combat.GetStrength("Army4"), 4);
    EXPECT_EQ(combat.GetStrength("Nobody"), 0);
    // A named character: level 1, a rifle at full condition (factor 2),
    // a cap of condition 100 and armour 10: 1 + round(2 + 100 x 0.005 x 0.5).
    CWorldCharacter& doc = characters.Create("Doc");
    EXPECT_EQ(combat.GetStrength("Doc"), 1);
    CWorldCharacterInventory& inventory = doc.GetInventory();
    inventory.AddItem(kRifle, true);
    inventory.AddItem(kCap, true);
    ASSERT_EQ(inventory.GetEquipment(CWorldCharacterInventory::SLOT_WEAPON).id, kRifle);
    ASSERT_EQ(inventory.GetEquipment(CWorldCharacterInventory::SLOT_CAP).id, kCap);
    const int32_t condition = inventory.GetEquipment(CWorldCharacterInventory::SLOT_CAP).condition;
    // The conditions are read back from the equipment, so the test holds whatever condition
    // AddItem gives a new item.
    const float expected = 2.0f * float(inventory.GetEquipment(CWorldCharacterInventory::SLOT_WEAPON).condition) / 50.0f +
                           float(condition) * 0.005f * (10.0f * 0.05f);
    EXPECT_EQ(combat.GetStrength("Doc"), 1 + MatRoundToInt(expected));
}

TEST_F(CombatTest, TheAutomaticBattleHitsByTheStrengthDifference)
{
    // 600 strong attackers against 600 weak defenders for one minute: each
    // member strikes with chance 1/60, the stronger hitting 90 % of the
    // time and the weaker 10 %.
    struct SCase {
        const char* attacker;
        const char* defender;
        double attackerLosses;  // expected per minute
        double defenderLosses;
    } cases[] = {
        {"Army5", "Militia1", 600.0 / 60 * 0.1, 600.0 / 60 * 0.9},
        {"Army1a", "Militia5", 600.0 / 60 * 0.9, 600.0 / 60 * 0.1},
        {"Army3", "Militia3", 600.0 / 60 * 0.5, 600.0 / 60 * 0.5},
    };
    // A loss of 9 a minute scatters by about 3 in one trial; the mean of 100 trials scatters by
    // about 0.3, well inside the tolerance of 1.0.
    constexpr int kTrials = 100;
    for (const SCase& c : cases) {
        CWorldTroopManager& troops = MakeTroops();
        CWorldObjectNPCSquad& attackers = Troop(troops, FACTION_ARMY, c.attacker, 600);
        CWorldObjectNPCSquad& defenders = Troop(troops, FACTION_MILITIA, c.defender, 600);
        double attackerLosses = 0.0;
        double defenderLosses = 0.0;
        for (int trial = 0; trial < kTrials; ++trial) {
            // Both sides are refilled for each trial, since the expected losses hold only for 600
            // members striking.
            attackers.GetMembersForUpdate().assign(600, c.attacker);
            defenders.GetMembersForUpdate().assign(600, c.defender);
            CWorldObjectCombat combat(1, &log, random, nullptr, *map, troops);
            combat.AddAttacker(attackers);
            combat.AddDefender(defenders);
            combat.UpdateCombat(0);
            attackerLosses += 600 - attackers.GetMemberCount();
            defenderLosses += 600 - defenders.GetMemberCount();
        }
        EXPECT_NEAR(attackerLosses / kTrials, c.attackerLosses, 1.0) << c.attacker;
        EXPECT_NEAR(defenderLosses / kTrials, c.defenderLosses, 1.0) << c.attacker;
        // The local reference hides the fixture's member, hence this->. The squads taken from the
        // manager must not be used after the reset; the next case makes its own.
        this->troops.reset();
    }
}

TEST_F(CombatTest, ABattleFoughtOutEmptiesASideAndDecidesTheLocation)
{
    CWorldTroopManager& troops = MakeTroops();
    CRecordingAI ai;
    CWorldObjectCombat combat(1, &log, random, &ai, *map, troops);
    CWorldObjectNPCSquad* fort = Location(2).GetStationedSquad();
    ASSERT_NE(fort, nullptr);
    CWorldObjectNPCSquad& militia = Troop(troops, FACTION_MILITIA, "Militia5", 6);
    combat.SetPosition(Location(2).GetPosition());
    combat.AddAttacker(militia);
    combat.AddDefender(*fort);
    int minutes = 0;
    // The cap only keeps a battle that never ends from hanging the test. The time passed runs 0,
    // 60, 120 and so on.
    while (!combat.GetDefenders().empty() && !combat.GetAttackers().empty() && minutes < 100000)
        combat.UpdateCombat(60 * uint32_t(minutes++));
    // The battle is random, so this stops the test if the militia lost or the cap was reached; the
    // checks below need its victory.
    ASSERT_TRUE(combat.GetDefenders().empty());
    combat.FinishCombat(1234);
    // A militia victory gives the place to the mercenaries, not to the militia's own faction.
    EXPECT_EQ(Location(2).GetOwner(), FACTION_MERCENARIES);
    EXPECT_EQ(ai.conquests, std::vector<int32_t>{2});
    EXPECT_EQ(militia.GetState(), CWorldObjectSquad::STATE_IDLE);
    EXPECT_FALSE(combat.IsActive());

    // Defenders that remain hold the location; the army takes one without defenders.
    CWorldObjectCombat held(2, &log, random, &ai, *map, troops);
    held.SetPosition(Location(1).GetPosition());
    CWorldObjectNPCSquad& raiders = Troop(troops, FACTION_ARMY, "Army1a", 1);
    held.AddAttacker(raiders);
    held.AddDefender(*Location(1).GetStationedSquad());
    // Finished without a single update, so both sides still have their squads and the attack
    // counts as held.
    held.FinishCombat(2000);
    EXPECT_EQ(Location(1).GetHistory().back().kind, CWorldObjectLocation::HISTORY_ATTACK_HELD);
    EXPECT_EQ(Location(1).GetOwner(), FACTION_MERCENARIES);
    CWorldObjectCombat taken(3, &log, random, &ai, *map, troops);
    // No defender ties this battle to a place, so the position alone must lead to location 6.
    taken.SetPosition(Location(6).GetPosition());
    taken.AddAttacker(raiders);
    taken.FinishCombat(3000);
    EXPECT_EQ(Location(6).GetOwner(), FACTION_ARMY);
    // Still the one entry from location 2: the army's own capture is not reported to the AI.
    EXPECT_EQ(ai.conquests.size(), 1u);
}

TEST(CombatNamesTest, GeneratedNamesByGender)
{
    CBaseRandom random(7);
    const std::string male = MakeRandomPersonName(0, random);
    const std::string female = MakeRandomPersonName(1, random);
    const std::string creature = MakeRandomPersonName(2, random);
    EXPECT_NE(male.find(' '), std::string::npos);
    EXPECT_NE(female.find(' '), std::string::npos);
    EXPECT_EQ(creature.find(' '), std::string::npos);
    EXPECT_FALSE(creature.empty());
    CBaseRandom again(7);
    // The male name was the first drawn from seed 7, so a fresh generator with that seed must
    // repeat it.
    EXPECT_EQ(MakeRandomPersonName(0, again), male);
}

// A generator whose next two draws pick index a of a pool of countA, then
// index b of a pool of countB, found by trying seeds.
static CBaseRandom SeedPicking(uint32_t countA, uint32_t a, uint32_t countB, uint32_t b)
{
    for (uint32_t seed = 1; seed < 1000000; ++seed) {
        CBaseRandom probe(seed);
        // Scales a 32-bit draw to 0..countA-1: a draw of 0x80000000 with 35 gives 17. The product
        // needs 64 bits, and the scaling must match the one MakeRandomPersonName uses, or the
        // seeds found pick other names.
        const uint32_t first = uint32_t((uint64_t(probe.NextUInt32()) * countA) >> 32);
        const uint32_t second = uint32_t((uint64_t(probe.NextUInt32()) * countB) >> 32);
        // The probe has already spent both draws, so the caller gets a new generator from the same
        // seed.
        if (first == a && second == b)
            return CBaseRandom(seed);
    }
    // ADD_FAILURE lets the function go on to return a value, which FAIL would not allow here.
    ADD_FAILURE() << "no seed draws " << a << ", " << b;
    return CBaseRandom(1);
}

TEST(CombatNamesTest, DrawsIndexThePoolsInTheirFixedOrder)
{
    struct SCase {
        int32_t gender;
        uint32_t given;
        uint32_t surname;
        const char* expected;
    };
    // The indices reach both ends of the pools, 0 and 34 of 35 given names and 0 and 49 of 50
    // surnames, so a shifted or shortened pool shows.
    const SCase cases[] = {
        {0, 1, 49, "Melquiades Ortega"},
        {0, 34, 0, "Pablo Garcia"},
        {1, 0, 1, "Maria Garza"},
        {1, 34, 48, "Emilia Castillo"},
    };
    for (const SCase& c : cases) {
        CBaseRandom random = SeedPicking(35, c.given, 50, c.surname);
        EXPECT_EQ(MakeRandomPersonName(c.gender, random), c.expected) << c.expected;
    }
    // Any other gender draws a surname alone, with the first draw.
    CBaseRandom random = SeedPicking(50, 49, 50, 0);
    // The second draw is set to 0, which would give Garcia, so a surname taken from the wrong draw
    // fails.
    EXPECT_EQ(MakeRandomPersonName(2, random), "Ortega");
}
