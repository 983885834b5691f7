// The level side on the fixture world's sector "yard": the level's
// characters grouped by strategic squad, what every tick carries back to the
// strategic map, whether the level may be left, and what leaving it keeps.
#include "tactical/TacticalTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "logic/LevelSide.h"
#include "logic/ai/BrainRecords.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/ItemStack.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectCombat.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

constexpr int32_t kSector = ToolLevelFixture::kSectorId;
constexpr int32_t kSouth = ToolLevelFixture::kSouthLocationId;  // the player's, map x 430..440
constexpr int32_t kNorth = ToolLevelFixture::kNorthLocationId;  // the army's, map x 440..450, 2 defender slots

// Level points: the level's origin lies at map (430, 130), its z axis along
// the map's x and its x axis along the map's y, ten level units a map unit.
CMatVector3 Level(float mapX, float mapY)
{
    return CMatVector3((mapY - 130.0f) * 10.0f, 0.0f, (mapX - 430.0f) * 10.0f);
}

// Half-open bounds: a point at x 440 already counts as outside, which is where a squad heading
// east along y 132 stops being in the sector. The tests use it only to check that a squad has
// left.
bool InSector(const CMatVector2& p)
{
    return p.x >= 420.0f && p.x < 440.0f && p.y >= 120.0f && p.y < 140.0f;
}

// Builds a complete small level for each test: files on disk, character table, world, navigation
// grid, combat, controls. A test first puts characters and squads in place, then calls Side() to
// create the object under test, changes something, and calls Synchronise() or Finish(). Tests that
// loop over a table call TearDown() and SetUp() themselves before each case; the framework's own
// calls around the test body keep the pairs balanced.
class LevelSideTest : public ::testing::Test {
protected:
    // The order follows the dependencies: the world takes the database, the grid takes the
    // navigation mesh, and the combat takes the grid, the mesh, the world and the world's clock.
    // Moving a line up would dereference a pointer that is still empty.
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-side-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so it needs the string's
        // own writable buffer, and the pattern holds the real directory name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern + "/";
        ASSERT_TRUE(ToolLevelFixture::WriteFiles(root));
        database = std::make_unique<CCharacterDatabase>(root);
        LogicTest::FillCharacterItemTable(database->GetItemTable());
        world = std::make_unique<CWorld>(root, *database, random, nullptr, nullptr);
        navMesh = TacticalTest::LoadTile(TacticalTest::LevelFloorTile());
        grid = std::make_unique<CGrid>(*navMesh);
        combat = std::make_unique<CCombat>(database->GetItemTable(), *grid, *navMesh, random, world.get(), nullptr,
                                           false, noise, &world->GetClock(), nullptr);
        // The combat is given the address of this member, not of a local, so the placement stays
        // valid for as long as the combat lives. The fixture's route nodes and the level side use
        // the same object.
        placement.sectorIndex = kSector;
        placement.anchor = CMatVector2(430.0f, 130.0f);
        combat->SetMapPlacement(&placement);
        controls = std::make_unique<CPlayerControlSet>(random, "");
        controls->GetArmy().BeginLevel(*combat);
        levelInfo = std::make_unique<CLevelInfo>(root, ToolLevelFixture::kLevelName, nullptr);
        // Nobody else stands in the sector: the squads the new world made
        // are left out of the tests' distances.
        for (const auto& squad : Troops().GetNPCSquads())
            squad->Disband();
    }

    // Releases in the reverse order of SetUp, so that no object outlives one it was built on. It
    // is also called in the middle of tests, after which references to characters, squads or
    // locations from the previous case must not be used again.
    void TearDown() override
    {
        side.reset();
        controls.reset();
        combat.reset();
        grid.reset();
        navMesh.reset();
        world.reset();
        database.reset();
        // With an error code passed in, remove_all reports a failed deletion there instead of
        // throwing, so leftover files cannot turn a passed test into a failed one.
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    CWorldTroopManager& Troops() { return world->GetTroopManager(); }
    CWorldLocations& Locations() { return world->GetWorldMap().GetLocations(); }
    CWorldObjectLocation& Location(int32_t id) { return *Locations().FindLocation(id); }

    // Hands a newly allocated player to the combat; the fixture keeps no owning pointer and never
    // deletes it. The helpers that return a reference check with EXPECT, because the fatal ASSERT
    // macros can only be used in functions returning void.
    CPlayer& Enter(CWorldCharacter& character, const CMatVector3& at)
    {
        auto* player = new CPlayer(*combat, character, at, 0.0f);
        EXPECT_TRUE(combat->AddPlayer(player));
        return *player;
    }

    // A hired mercenary in the level, in the player squad of that index (a
    // new one for -2), or in none (-1).
    CPlayer& Merc(const std::string& name, const CMatVector3& at, int32_t squad)
    {
        CWorldCharacter* character = world->GetOrCreateCharacter(name, FACTION_MERCENARIES, false);
        EXPECT_NE(character, nullptr) << name;
        // Hiring comes before the squad is filled, because the squad takes the troop entry that
        // hiring returns, not the character itself. With -1 the entry exists but belongs to no
        // squad.
        CWorldObjectPlayer* entry = Troops().HireCharacter(*character, world->GetGameTime());
        if (squad != -1) {
            CWorldObjectPlayerSquad& target = squad == -2 ? Troops().GetFreePlayerSquad() : *Troops().GetPlayerSquad(squad);
            EXPECT_TRUE(target.AddPlayer(*entry));
        }
        CPlayer& player = Enter(*character, at);
        SBrainBehaviour assignment;
        // Passes on the argument as it was given, so for a new squad the assignment holds -2 and
        // not the index of the squad just made.
        assignment.secondValue = squad;
        controls->AddControl(player, *combat, assignment, SBrainBehaviourTarget());
        return player;
    }

    // A soldier of the world squad (none for -1) under an AI control.
    CPlayer& Soldier(const std::string& name, int32_t faction, const CMatVector3& at, int32_t worldSquad,
                     int32_t role = BRAIN_ROLE_NONE)
    {
        CWorldCharacter* character = world->GetOrCreateCharacter(name, faction, false);
        EXPECT_NE(character, nullptr) << name;
        CPlayer& player = Enter(*character, at);
        // The kind of control is chosen inside AddControl. The cast checks that the faction really
        // got an AI control, which is the one that carries a world squad index and a role.
        auto* control = dynamic_cast<CPlayerControlAI*>(
            controls->AddControl(player, *combat, SBrainBehaviour(), SBrainBehaviourTarget()));
        EXPECT_NE(control, nullptr);
        control->SetWorldSquadIndex(worldSquad);
        control->SetAssignedRole(role);
        return player;
    }

    // An NPC squad of the faction with the members, at the map point.
    CWorldObjectNPCSquad& NPCSquad(int32_t faction, const std::vector<std::string>& members, const CMatVector2& at)
    {
        CWorldObjectNPCSquad& squad = Troops().GetFreeNPCSquad();
        squad.SetOwner(faction);
        for (const std::string& name : members)
            EXPECT_TRUE(squad.AddMember(name));
        squad.SetPosition(at);
        return squad;
    }

    // Adds a route node for the location and sets who holds it in the level. When that faction
    // differs from the location's owner on the map, the next synchronisation has a change of hands
    // to deal with.
    SRouteNode& Node(int32_t location, int32_t faction)
    {
        SRouteNode& node = combat->GetRouteNetwork().AddNode(placement, Location(location));
        node.faction = faction;
        return node;
    }

    // The groups are already filled when the constructor returns, so the characters and their
    // controls have to be in place before this call. What a test changes afterwards shows up at
    // the next Synchronise() or Finish().
    CLevelSide& Side()
    {
        side = std::make_unique<CLevelSide>(*world, *controls, *combat, placement, *levelInfo);
        return *side;
    }

    // Sets the dead flag and nothing else: the player object stays in the combat and its control
    // stays in the set. The level side therefore has to notice the death itself at the next
    // synchronisation.
    static void Kill(CPlayer& player)
    {
        CWorldCharacter& character = player.GetCharacter();
        character.SetFlags(character.GetFlags() | CWorldCharacter::FLAG_DEAD);
    }

    // Gives an empty list both for a missing key and for a group without members. Tests that need
    // a key to be gone ask GetSquadGroups().count() instead. Side() must have been called before.
    std::vector<int32_t> Group(int32_t key) const
    {
        const auto found = side->GetSquadGroups().find(key);
        return found == side->GetSquadGroups().end() ? std::vector<int32_t>{} : found->second;
    }

    std::string root;
    // Made once for each test and not reset by SetUp, so in tests that loop over cases a later
    // case continues the number sequence of the earlier ones.
    CBaseRandom random{0x5EED};
    CPskTestWorld physics;
    SNoiseTable noise;
    std::unique_ptr<CCharacterDatabase> database;
    std::unique_ptr<CWorld> world;
    std::unique_ptr<CNavMeshRECAST> navMesh;
    std::unique_ptr<CGrid> grid;
    std::unique_ptr<CCombat> combat;
    SLevelMapPlacement placement;
    std::unique_ptr<CPlayerControlSet> controls;
    std::unique_ptr<CLevelInfo> levelInfo;
    std::unique_ptr<CLevelSide> side;
};

TEST_F(LevelSideTest, CharactersAreGroupedByTheirStrategicSquads)
{
    CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
    CPlayer& scout = Merc("Scout", Level(435, 135), squad.GetId());
    CPlayer& guide = Merc("Guide", Level(435, 136), squad.GetId());
    CPlayer& doc = Merc("Doc", Level(436, 135), -1);
    CPlayer& rookie = Merc("Rookie", Level(436, 136), -2);
    // Rookie is the sole member of a squad of its own, so adding the dead would show up as a
    // fourth key and not only as a longer group.
    Kill(rookie);
    CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a", "Army1b"}, CMatVector2(445, 135));
    CPlayer& first = Soldier("Army1a", FACTION_ARMY, Level(445, 135), army.GetId());
    CPlayer& loner = Soldier("Army1b", FACTION_ARMY, Level(445, 136), -1);

    CLevelSide& levelSide = Side();
    // The three kinds of key: a player squad's id as it is, NO_SQUAD_KEY for a hired mercenary
    // outside a squad, and NPC_SQUAD_KEY_BASE plus the id for an NPC squad. Members are compared
    // in the order in which they entered the level.
    EXPECT_EQ(Group(squad.GetId()), (std::vector<int32_t>{scout.GetId(), guide.GetId()}));
    EXPECT_EQ(Group(CLevelSide::NO_SQUAD_KEY), std::vector<int32_t>{doc.GetId()});
    EXPECT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId()), std::vector<int32_t>{first.GetId()});
    // The dead are not added; a soldier of no world squad is not grouped.
    EXPECT_EQ(levelSide.GetSquadGroups().size(), 3u);
    (void)loner;

    EXPECT_EQ(levelSide.GetWorldSquad(squad.GetId()), &squad);
    EXPECT_EQ(levelSide.GetWorldSquad(CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId()), &army);
    EXPECT_EQ(levelSide.GetWorldSquad(CLevelSide::NO_SQUAD_KEY), nullptr);
    // No squad has the id 500, so the lookup must answer with null and not index past the end of
    // the list.
    EXPECT_EQ(levelSide.GetWorldSquad(CLevelSide::NPC_SQUAD_KEY_BASE + 500), nullptr);

    std::vector<CPlayer*> players;
    levelSide.CollectSquadPlayers(squad.GetId(), players);
    EXPECT_EQ(players, (std::vector<CPlayer*>{&scout, &guide}));

    // Taking a character out: factions 0 to 2 only.
    levelSide.RemovePlayer(*controls->FindAnyControl(guide.GetId()));
    // Both a mercenary and an army soldier are taken out through their controls. Scout, who shares
    // Guide's group, has to stay in it.
    levelSide.RemovePlayer(*controls->FindAnyControl(first.GetId()));
    EXPECT_EQ(Group(squad.GetId()), std::vector<int32_t>{scout.GetId()});
    EXPECT_TRUE(Group(CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId()).empty());
}

// Keys from 56 on are the NPC squads': a player squad that far down the
// list would be taken for one, so its characters count as of no squad.
TEST_F(LevelSideTest, APlayerSquadPastThePlayerKeysIsNotTakenForAnNPCSquad)
{
    CWorldCharacter* filler = world->GetOrCreateCharacter("Rookie", FACTION_MERCENARIES, false);
    CWorldObjectPlayer* fillerEntry = Troops().HireCharacter(*filler, 0);
    // One hired entry is enough to lengthen the list, since it is put into one free squad after
    // another. With PLAYER_SQUAD_KEYS squads present the last index is one below that number, so
    // the next new squad gets exactly PLAYER_SQUAD_KEYS.
    while (Troops().GetPlayerSquads().size() < size_t(CLevelSide::PLAYER_SQUAD_KEYS))
        ASSERT_TRUE(Troops().GetFreePlayerSquad().AddPlayer(*fillerEntry));
    CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a"}, CMatVector2(300, 300));
    // The collision needs this id: an army squad with id 0 has the key NPC_SQUAD_KEY_BASE, the
    // same number as the index of the player squad that Scout gets below. Its member never enters
    // the level, so anyone found under that key would be Scout.
    ASSERT_EQ(army.GetId(), 0);
    CPlayer& scout = Merc("Scout", Level(435, 135), -2);
    ASSERT_EQ(Troops().FindEntryByCharacterName(scout.GetCharacter())->GetSquadIndex(), CLevelSide::PLAYER_SQUAD_KEYS);

    Side();
    EXPECT_EQ(Group(CLevelSide::NO_SQUAD_KEY), std::vector<int32_t>{scout.GetId()});
    EXPECT_TRUE(Group(CLevelSide::NPC_SQUAD_KEY_BASE).empty());
}

TEST_F(LevelSideTest, AKilledMercenaryLeavesTheTroopsInTheSameTick)
{
    CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
    CPlayer& scout = Merc("Scout", Level(435, 135), squad.GetId());
    CPlayer& guide = Merc("Guide", Level(437, 137), squad.GetId());
    CLevelSide& levelSide = Side();

    // Killed after the groups were built, so Scout starts out as a group member and the
    // synchronisation has to remove it from the group, the squad and the troops together.
    Kill(scout);
    levelSide.Synchronise();
    EXPECT_EQ(Troops().FindEntryByCharacterName(scout.GetCharacter()), nullptr);
    ASSERT_NE(Troops().FindEntryByCharacterName(guide.GetCharacter()), nullptr);
    EXPECT_EQ(Group(squad.GetId()), std::vector<int32_t>{guide.GetId()});
    EXPECT_EQ(squad.GetMemberCount(), 1);
}

TEST_F(LevelSideTest, ASquadWhoseLastMembersFallLeavesTheSectorAndItsKeyIsDropped)
{
    struct SCase {
        const char* name;
        int32_t outside;  // members of the NPC squad not in the level
        int32_t withdrawn;
    };
    // The squad must leave the map sector in each case, even if it still has members: nobody of it
    // is left in the level to place it by. The expected member count is outside plus withdrawn, so
    // 1, 1 and 0.
    const SCase cases[] = {
        {"both killed, one member left outside", 1, 0},
        {"one killed, one withdrawn", 0, 1},
        {"both killed, none outside", 0, 0},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        std::vector<std::string> names{"Army1a", "Army1b"};
        for (int32_t i = 0; i < c.outside; ++i)
            names.push_back("Army2");
        // Standing in the sector on its way east, out of it.
        CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, names, CMatVector2(432, 132));
        // The route gives the direction of leaving. From (432, 132) straight to (470, 132) the
        // squad crosses the sector's edge at x 440 with y unchanged.
        ASSERT_TRUE(army.TravelToPosition(CMatVector2(470, 132), CWorldObjectSquad::MODE_STRAIGHT, false)) << c.name;
        army.SetState(CWorldObjectSquad::STATE_TRAVELLING);
        CPlayer& a = Soldier("Army1a", FACTION_ARMY, Level(432, 132), army.GetId());
        CPlayer& b = Soldier("Army1b", FACTION_ARMY, Level(432, 133), army.GetId());
        CLevelSide& levelSide = Side();
        Kill(a);
        // Only the control is marked; the soldier is still in the combat when the level side
        // looks. The case where the controls have already taken the character out has a test of
        // its own below.
        if (c.withdrawn != 0)
            controls->FindAnyControl(b.GetId())->SetWithdrawn(true);
        else
            Kill(b);

        levelSide.Synchronise();
        const int32_t key = CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId();
        // Counts the key itself, because Group() would give the same empty list if an emptied
        // group had been left behind.
        EXPECT_EQ(levelSide.GetSquadGroups().count(key), 0u) << c.name;
        // The withdrawn one stays in the world AI's squad.
        EXPECT_EQ(army.GetMemberCount(), c.outside + c.withdrawn) << c.name;
        EXPECT_FALSE(InSector(army.GetPosition())) << c.name << " at " << army.GetPosition().x;
        // Being outside the sector could also mean a point to the west or the origin. The bound on
        // x pins the exit to the side the route leads to.
        EXPECT_GT(army.GetPosition().x, 439.0f) << c.name;
    }
}

TEST_F(LevelSideTest, APlayerSquadWhoseOnlyMemberIsKilledIsEmptiedAndItsKeyDropped)
{
    CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
    CPlayer& scout = Merc("Scout", Level(432, 132), squad.GetId());
    squad.SetPosition(CMatVector2(432, 132));
    ASSERT_TRUE(squad.TravelToPosition(CMatVector2(470, 132), CWorldObjectSquad::MODE_STRAIGHT, false));
    CLevelSide& levelSide = Side();
    Kill(scout);

    // The squad has to be moved along its route even though the same call removes its last member
    // and leaves it empty.
    levelSide.Synchronise();
    EXPECT_EQ(Troops().FindEntryByCharacterName(scout.GetCharacter()), nullptr);
    EXPECT_EQ(levelSide.GetSquadGroups().count(squad.GetId()), 0u);
    EXPECT_EQ(squad.GetMemberCount(), 0);
    // Out of the sector on its way east, not at the origin.
    EXPECT_FALSE(InSector(squad.GetPosition()));
    EXPECT_GT(squad.GetPosition().x, 439.0f);
}

// The controls take a withdrawn character out of the combat before the
// level side sees it: it has left the level all the same and leaves its
// group only, and the squad is placed by those left.
TEST_F(LevelSideTest, AWithdrawnCharacterTakenOutByTheControlsLeavesItsGroupOnly)
{
    CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a", "Army1b"}, CMatVector2(432, 132));
    CPlayer& gone = Soldier("Army1a", FACTION_ARMY, Level(432, 132), army.GetId());
    CPlayer& stays = Soldier("Army1b", FACTION_ARMY, Level(436, 136), army.GetId());
    CLevelSide& levelSide = Side();
    // The id is copied first, since the character is no longer in the combat after Update and the
    // reference to it should not be used from then on.
    const int32_t goneId = gone.GetId();
    controls->FindAnyControl(goneId)->SetWithdrawn(true);
    controls->Update(true, 0.0f, *combat);
    ASSERT_EQ(combat->FindPlayer(goneId), nullptr);

    levelSide.Synchronise();
    EXPECT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId()), std::vector<int32_t>{stays.GetId()});
    // Withdrawing empties a place in the level's group but not in the strategic squad, so both
    // names are still members while the group holds one id.
    EXPECT_EQ(army.GetMemberCount(), 2);
    // The squad stands where the one remaining soldier stands. Had the withdrawn one still
    // counted, the mean of (432, 132) and (436, 136) would have given (434, 134).
    EXPECT_NEAR(army.GetPosition().x, 436.0f, 1e-3f);
    EXPECT_NEAR(army.GetPosition().y, 136.0f, 1e-3f);
}

// A character's control replaced between ticks (the old one still alive
// elsewhere) is the one asked whether the character was withdrawn.
TEST_F(LevelSideTest, AControlReplacedBetweenTicksIsTheOneConsulted)
{
    CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
    CPlayer& scout = Merc("Scout", Level(435, 135), squad.GetId());
    CPlayer& guide = Merc("Guide", Level(437, 137), squad.GetId());
    CLevelSide& levelSide = Side();
    // A synchronisation before the exchange gives the level side the chance to have seen the old
    // control; a pointer remembered from here would give the wrong answer below.
    levelSide.Synchronise();
    ASSERT_EQ(Group(squad.GetId()), (std::vector<int32_t>{scout.GetId(), guide.GetId()}));

    // The last control of the list: its replacement takes its place.
    std::unique_ptr<CPlayerControlLocal> old = controls->RemoveControlByCharacterId(guide.GetId());
    ASSERT_NE(old, nullptr);
    CPlayerControlLocal* replacement = controls->CreateLocalControl(*combat, guide, squad.GetId());
    ASSERT_NE(replacement, old.get());
    replacement->SetWithdrawn(true);

    levelSide.Synchronise();
    EXPECT_EQ(Group(squad.GetId()), std::vector<int32_t>{scout.GetId()});
    // Scout's own point. With Guide at (437, 137) still counted, the mean would have been (436,
    // 136).
    EXPECT_NEAR(squad.GetPosition().x, 435.0f, 1e-3f);
    EXPECT_NEAR(squad.GetPosition().y, 135.0f, 1e-3f);
}

// A control marked withdrawn by a savegame is asked like one marked in play.
TEST_F(LevelSideTest, AControlWithdrawnByASavegameLeavesItsGroup)
{
    CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a", "Army1b"}, CMatVector2(432, 132));
    CPlayer& gone = Soldier("Army1a", FACTION_ARMY, Level(432, 132), army.GetId());
    CPlayer& stays = Soldier("Army1b", FACTION_ARMY, Level(434, 134), army.GetId());
    CPlayerControl* control = controls->FindAnyControl(gone.GetId());
    ASSERT_NE(control, nullptr);
    CBaseMemoryStreamOut out;
    // Writes the saved state with the mark set and then clears it in play, so that the mark can
    // only come back through Load.
    control->SetWithdrawn(true);
    ASSERT_TRUE(control->Save(out));
    control->SetWithdrawn(false);
    CLevelSide& levelSide = Side();
    // Shows that both soldiers are in the group while the mark is cleared, so the later loss of
    // one is the effect of loading and not of the setup.
    levelSide.Synchronise();
    ASSERT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId()),
              (std::vector<int32_t>{gone.GetId(), stays.GetId()}));

    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    ASSERT_TRUE(control->Load(in, CPlayerControl::VERSION));
    ASSERT_TRUE(control->IsWithdrawn());
    levelSide.Synchronise();
    EXPECT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId()), std::vector<int32_t>{stays.GetId()});
}

// A character with a control on each side: the human side's is the one
// asked whether it was withdrawn, as in the set's own lookup.
TEST_F(LevelSideTest, TheHumanSidesControlOfACharacterIsAskedFirst)
{
    struct SCase {
        const char* name;
        bool localWithdrawn;
        bool aiWithdrawn;
        bool kept;
    };
    // The two cases are mirror images: exactly one of the two controls is marked in each, so a
    // level side that asked the AI control, or took either mark as enough, would fail at least
    // one.
    const SCase cases[] = {
        {"only the AI's withdrawn: kept", false, true, true},
        {"only the human side's withdrawn: gone", true, false, false},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a", "Army1b"}, CMatVector2(432, 132));
        CPlayer& turned = Soldier("Army1a", FACTION_ARMY, Level(432, 132), army.GetId());
        CPlayer& other = Soldier("Army1b", FACTION_ARMY, Level(434, 134), army.GetId());
        // Fetched before the local control exists, because afterwards the same lookup would answer
        // with the human side's control.
        CPlayerControl* ai = controls->FindAnyControl(turned.GetId());
        ASSERT_NE(ai, nullptr);
        CPlayerControlLocal* local = controls->CreateLocalControl(*combat, turned, 0);
        ASSERT_NE(local, nullptr);
        CLevelSide& levelSide = Side();
        ai->SetWithdrawn(c.aiWithdrawn);
        local->SetWithdrawn(c.localWithdrawn);

        levelSide.Synchronise();
        const std::vector<int32_t> expected =
            c.kept ? std::vector<int32_t>{turned.GetId(), other.GetId()} : std::vector<int32_t>{other.GetId()};
        EXPECT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + army.GetId()), expected) << c.name;
    }
}

// Whether a squad is stationed is asked anew at every synchronisation: a
// squad stationed or set free between ticks is treated as it now is.
TEST_F(LevelSideTest, AStationingChangedBetweenTicksIsSeen)
{
    struct SCase {
        const char* name;
        bool stationedFirst;
    };
    // Each case runs both ways of placing a squad, one before the change and one after it, so an
    // answer remembered from the first synchronisation would be wrong in the second.
    const SCase cases[] = {
        {"stationed, then set free: follows its member", true},
        {"free, then stationed: stays", false},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a"}, CMatVector2(445, 140));
        if (c.stationedFirst)
            Location(kNorth).SetStationedSquad(&army);
        CPlayer& soldier = Soldier("Army1a", FACTION_ARMY, Level(441, 131), army.GetId());
        CLevelSide& levelSide = Side();
        levelSide.Synchronise();
        const CMatVector2 first = army.GetPosition();
        // A stationed squad keeps the location's point (445, 140), while a free one is moved to
        // its only member at (441, 131).
        EXPECT_NEAR(first.x, c.stationedFirst ? 445.0f : 441.0f, 1e-3f) << c.name;
        EXPECT_NEAR(first.y, c.stationedFirst ? 140.0f : 131.0f, 1e-3f) << c.name;

        // Stationing puts the squad at the location.
        Location(kNorth).SetStationedSquad(c.stationedFirst ? nullptr : &army);
        // Read after the change of stationing, which may itself move the squad. In the second case
        // this is the point the squad must still have after the synchronisation, although its
        // soldier has walked on to (443, 133).
        const CMatVector2 between = army.GetPosition();
        soldier.SetGroundPosition(Level(443, 133));
        levelSide.Synchronise();
        EXPECT_NEAR(army.GetPosition().x, c.stationedFirst ? 443.0f : between.x, 1e-3f) << c.name;
        EXPECT_NEAR(army.GetPosition().y, c.stationedFirst ? 133.0f : between.y, 1e-3f) << c.name;
    }
}

TEST_F(LevelSideTest, ASquadStandsAtTheMeanOfItsMembers)
{
    struct SCase {
        const char* name;
        int32_t state;
        bool keepsRoute;
    };
    const SCase cases[] = {
        {"idle: loses its route", CWorldObjectSquad::STATE_IDLE, false},
        {"travelling: keeps it", CWorldObjectSquad::STATE_TRAVELLING, true},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        // The squad starts at (425, 125), away from its three members, so it has to be moved for
        // the expected position to come out.
        CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a", "Army1b", "Army2"}, CMatVector2(425, 125));
        ASSERT_TRUE(army.TravelToPosition(CMatVector2(470, 125), CWorldObjectSquad::MODE_STRAIGHT, false));
        // Set after the order to travel, so that the case's state is the one in force when the
        // level side looks, while the route is there in both cases.
        army.SetState(c.state);
        Soldier("Army1a", FACTION_ARMY, Level(432, 131), army.GetId());
        Soldier("Army1b", FACTION_ARMY, Level(434, 131), army.GetId());
        Soldier("Army2", FACTION_ARMY, Level(436, 137), army.GetId());
        CLevelSide& levelSide = Side();

        levelSide.Synchronise();
        // The mean is taken over the members: x is (432 + 434 + 436) / 3 = 434 and y is (131 + 131
        // + 137) / 3 = 133. The middle between the outermost members would give 134 for y.
        EXPECT_NEAR(army.GetPosition().x, 434.0f, 1e-3f) << c.name;
        EXPECT_NEAR(army.GetPosition().y, 133.0f, 1e-3f) << c.name;
        EXPECT_EQ(!army.GetRoute().empty(), c.keepsRoute) << c.name;
    }
}

TEST_F(LevelSideTest, AGarrisonStaysWhereItIsStationed)
{
    CWorldObjectNPCSquad& garrison = NPCSquad(FACTION_ARMY, {"Army1a"}, CMatVector2(445, 140));
    Location(kNorth).SetStationedSquad(&garrison);
    const CMatVector2 before = garrison.GetPosition();
    Soldier("Army1a", FACTION_ARMY, Level(441, 131), garrison.GetId());
    Node(kNorth, FACTION_ARMY);
    Side().Synchronise();
    // Compared exactly and not within a tolerance, because the position must not be written at
    // all. The node belongs to the army like the location, so no change of hands interferes.
    EXPECT_EQ(garrison.GetPosition().x, before.x);
    EXPECT_EQ(garrison.GetPosition().y, before.y);
    EXPECT_EQ(Location(kNorth).GetStationedSquad(), &garrison);
}

// The army's location "Yard North" lost its node to the player.
TEST_F(LevelSideTest, ALocationTakenInTheLevelChangesHandsUnlessTheFormerOwnersTankStillStands)
{
    struct SCase {
        const char* name;
        bool tank;
        int32_t tankHealth;
        int32_t owner;
        bool garrisoned;
    };
    // The tank decides only while it lives: a wreck still on the spot must not hold the location.
    // Where the location falls, its garrison is emptied as well, including Army1b, who never
    // entered the level, so the count goes from 2 to 0.
    const SCase cases[] = {
        {"no tank", false, 0, FACTION_MERCENARIES, false},
        {"a living tank on it", true, 100, FACTION_ARMY, true},
        {"the tank destroyed", true, 0, FACTION_MERCENARIES, false},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        CWorldObjectLocation& north = Location(kNorth);
        ASSERT_EQ(north.GetOwner(), FACTION_ARMY);
        CWorldObjectNPCSquad& garrison = NPCSquad(FACTION_ARMY, {"Army1a", "Army1b"}, north.GetPosition());
        north.SetStationedSquad(&garrison);
        Soldier("Army1a", FACTION_ARMY, Level(445, 140), garrison.GetId());
        Node(kSouth, FACTION_MERCENARIES);
        Node(kNorth, FACTION_MERCENARIES);
        if (c.tank) {
            auto* tank = new CVehicle(1, Level(445, 141), 0.0f, 100, 0, 0, CVehicle::KIND_TANK);
            ASSERT_TRUE(combat->AddVehicle(tank));
            // The table's health is only compared with zero here. The tank is built the same way
            // in both cases and then destroyed by damage far above its 100, so it is present in
            // the combat as a wreck.
            if (c.tankHealth == 0)
                tank->ApplyDamage(1000, 7, CVehicle::DAMAGE_KIND_PLAIN);
        }
        CLevelSide& levelSide = Side();

        levelSide.Synchronise();
        EXPECT_EQ(north.GetOwner(), c.owner) << c.name;
        EXPECT_EQ(north.GetStationedSquad() != nullptr, c.garrisoned) << c.name;
        EXPECT_EQ(garrison.GetMemberCount(), c.garrisoned ? 2 : 0) << c.name;
        EXPECT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + garrison.GetId()).size(), c.garrisoned ? 1u : 0u)
            << c.name;
        // The player's own location, already the node's, is left alone.
        EXPECT_EQ(Location(kSouth).GetOwner(), FACTION_MERCENARIES) << c.name;
    }
}

TEST_F(LevelSideTest, ALocationWithoutANodeKeepsItsOwner)
{
    // The garrison has no soldier in the level and the location has no route node. Neither absence
    // may be read as a loss: owner and garrison stay as they were.
    CWorldObjectNPCSquad& garrison = NPCSquad(FACTION_ARMY, {"Army1a"}, Location(kNorth).GetPosition());
    Location(kNorth).SetStationedSquad(&garrison);
    Side().Synchronise();
    EXPECT_EQ(Location(kNorth).GetOwner(), FACTION_ARMY);
    EXPECT_EQ(Location(kSouth).GetOwner(), FACTION_MERCENARIES);
    EXPECT_EQ(Location(kNorth).GetStationedSquad(), &garrison);
}

// "Yard North" falls to the player: the mercenaries staying there each get
// a squad of their own, and the militia defenders standing there, too many
// for its two slots, split into a garrison and the rest.
TEST_F(LevelSideTest, ATakenLocationSortsOutItsStayingMercenariesAndItsNewGarrison)
{
    CWorldObjectLocation& north = Location(kNorth);
    CPlayer& doc = Merc("Doc", Level(445, 140), -1);
    CPlayer& rookie = Merc("Rookie", Level(446, 140), -1);
    CPlayer& guide = Merc("Guide", Level(446, 141), -1);
    // Staying at the location: the two first; the third elsewhere.
    Troops().FindEntryByCharacterName(doc.GetCharacter())->CWorldObject::SetPosition(CMatVector2(445, 140));
    Troops().FindEntryByCharacterName(rookie.GetCharacter())->CWorldObject::SetPosition(CMatVector2(446, 140));
    Troops().FindEntryByCharacterName(guide.GetCharacter())->CWorldObject::SetPosition(CMatVector2(300, 300));
    // Kept in step with the two entries placed above.
    north.SetStayingCharacters(2);

    const std::vector<std::string> names{"Militia1", "Militia2", "Militia3", "Militia4"};
    CWorldObjectNPCSquad& militia = NPCSquad(FACTION_MILITIA, names, CMatVector2(445, 140));
    std::vector<int32_t> ids;
    // Collects the ids in the order of the names, so ids[0] belongs to Militia1 and ids[3] to
    // Militia4 in the checks below.
    for (const std::string& name : names)
        ids.push_back(Soldier(name, FACTION_MILITIA, Level(445, 140), militia.GetId(), CLevelSide::GARRISON_ROLE).GetId());
    Node(kNorth, FACTION_MERCENARIES);
    CLevelSide& levelSide = Side();

    levelSide.Synchronise();
    EXPECT_EQ(north.GetOwner(), FACTION_MERCENARIES);
    const CWorldObjectPlayer* docEntry = Troops().FindEntryByCharacterName(doc.GetCharacter());
    const CWorldObjectPlayer* rookieEntry = Troops().FindEntryByCharacterName(rookie.GetCharacter());
    ASSERT_EQ(docEntry->GetState(), CWorldObjectPlayer::STATE_IN_SQUAD);
    ASSERT_EQ(rookieEntry->GetState(), CWorldObjectPlayer::STATE_IN_SQUAD);
    EXPECT_NE(docEntry->GetSquadIndex(), rookieEntry->GetSquadIndex());
    EXPECT_EQ(Group(docEntry->GetSquadIndex()), std::vector<int32_t>{doc.GetId()});
    EXPECT_EQ(Group(rookieEntry->GetSquadIndex()), std::vector<int32_t>{rookie.GetId()});
    EXPECT_EQ(Group(CLevelSide::NO_SQUAD_KEY), std::vector<int32_t>{guide.GetId()});

    ASSERT_EQ(north.GetStationedSquad(), &militia);
    // Four defenders for two slots: the first two members stay and the squad itself becomes the
    // garrison, keeping its id and therefore its key.
    EXPECT_EQ(militia.GetMembers(), (std::vector<std::string>{"Militia1", "Militia2"}));
    EXPECT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + militia.GetId()), (std::vector<int32_t>{ids[0], ids[1]}));
    const CWorldObjectNPCSquad* split = nullptr;
    // The squads of the new world were disbanded in SetUp, so a squad with members other than the
    // militia's own must be the one split off.
    for (const auto& squad : Troops().GetNPCSquads()) {
        if (squad.get() != &militia && squad->GetMemberCount() > 0)
            split = squad.get();
    }
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->GetOwner(), FACTION_MILITIA);
    // The surplus is moved from the end of the member list, which is why Militia4 comes before
    // Militia3. The group in the level has the same order.
    EXPECT_EQ(split->GetMembers(), (std::vector<std::string>{"Militia4", "Militia3"}));
    EXPECT_EQ(Group(CLevelSide::NPC_SQUAD_KEY_BASE + split->GetId()), (std::vector<int32_t>{ids[3], ids[2]}));
}

TEST_F(LevelSideTest, TheLevelCannotBeLeftWhileARoamingSquadIsNearOrTheFightGoesOn)
{
    struct SCase {
        const char* name;
        float distance;  // map units between the squads
        bool stationed;
        bool inCombat;
        bool canLeave;
    };
    // The limit of 80 map units is inclusive: exactly 80 still holds the player, 80.1 does not. A
    // fight in progress forbids leaving at a distance that would otherwise do, and a stationed
    // squad does not count as near even at 20.
    const SCase cases[] = {
        {"80 away", 80.0f, false, false, false},
        {"80.1 away", 80.1f, false, false, true},
        {"80.1 away, in combat", 80.1f, false, true, false},
        {"a garrison 20 away", 20.0f, true, false, true},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
        Merc("Scout", Level(300, 300), squad.GetId());
        // The qualified call runs the base class's setter itself, so only the point is changed and
        // nothing that a squad's own way of being placed might add.
        squad.CWorldObject::SetPosition(CMatVector2(300, 300));
        CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a"}, CMatVector2(300, 300));
        army.CWorldObject::SetPosition(CMatVector2(300.0f, 300.0f + c.distance));
        if (c.stationed) {
            CWorldObjectLocation& north = Location(kNorth);
            // A garrison belongs at its location, so here the army squad goes there first and the
            // player's squad is placed at the case's distance from it.
            army.CWorldObject::SetPosition(north.GetPosition());
            north.SetStationedSquad(&army);
            squad.CWorldObject::SetPosition(CMatVector2(north.GetPosition().x, north.GetPosition().y - c.distance));
        }
        // Both characters stand at the same level point, while the squads are up to 80.1 apart on
        // the map. The case that may leave shows that the squads' positions are measured, and the
        // test must not synchronise first, since that would move the squads to their members.
        Soldier("Army1a", FACTION_ARMY, Level(300, 300), army.GetId());
        if (c.inCombat)
            combat->ResetQuietTimer();
        EXPECT_EQ(Side().CanLeaveLevel(), c.canLeave) << c.name;
    }
}

TEST_F(LevelSideTest, AHostileSquadOnALocationOfTheSectorKeepsTheLevelOpen)
{
    struct SCase {
        const char* name;
        int32_t squadFaction;
        bool canLeave;
    };
    // "Yard North" is the army's.
    const SCase cases[] = {
        {"the army's own", FACTION_ARMY, true},
        {"faction 3", 3, true},
        {"neutral", FACTION_NEUTRAL, true},
        {"faction 4", 4, true},
        {"the militia", FACTION_MILITIA, false},
    };
    for (const SCase& c : cases) {
        TearDown();
        SetUp();
        CWorldObjectLocation& north = Location(kNorth);
        CWorldObjectNPCSquad& squad = NPCSquad(c.squadFaction, {"Army1a"}, north.GetPosition());
        squad.CWorldObject::SetPosition(north.GetPosition());
        north.SetStationedSquad(&squad);
        Soldier("Army1a", c.squadFaction, Level(445, 140), squad.GetId());
        EXPECT_EQ(Side().CanLeaveLevel(), c.canLeave) << c.name;
    }
}

TEST_F(LevelSideTest, FinishingKeepsTheLevelsStateStopsTheBleedingAndRunsOnce)
{
    CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
    CPlayer& scout = Merc("Scout", Level(435, 135), squad.GetId());
    CPlayer& guide = Merc("Guide", Level(435, 136), squad.GetId());
    CWorldCharacter& bleeding = scout.GetCharacter();
    bleeding.SetFlags(bleeding.GetFlags() | CWorldCharacter::FLAG_BLEEDING);
    Logic::CObject doorObject;
    doorObject.position = TacticalTest::CTacticalLevel::Floor(-40, 0);
    doorObject.extents = CMatVector3(2.0f, 4.0f, 2.0f);
    // The door has index 1 and lock value 5, which are looked up in the sector's setting after
    // finishing. Storing it in the human side's knowledge on the next line is what makes it known
    // there.
    CCombatItemDoor& door = *CCombatItemDoor::Create(*combat, 0, doorObject.position, &doorObject, 1, false, 5, 0);
    combat->GetHumanKnowledge().StoreItem(CKnowledgeItem(-1, door));
    // The sector's crate 2 emptied, a pile dropped, a mine planted, and the
    // spot 1 the level data had blown.
    Logic::CObject crateObject = doorObject;
    crateObject.position = TacticalTest::CTacticalLevel::Floor(40, 0);
    CCombatItemContainer::Create(*combat, crateObject.position, 0, {}, false, CCombatItemContainer::STATE_EMPTY, 2, -1,
                                 &crateObject);
    combat->DropItems(TacticalTest::CTacticalLevel::Floor(0, 40), {CItemStack(LogicTest::kMedikit, 1, 0, 3)}, true, true);
    CCombatItemMine::Create(*combat, FACTION_MERCENARIES, scout.GetId(), 101, TacticalTest::CTacticalLevel::Floor(0, -40));
    CWorldMapSetting& setting = world->GetWorldMap().GetMapSettingForLevel(*levelInfo);
    // Makes sure that the setting's crate 2 holds something beforehand, so that finding it empty
    // later proves that the level's empty crate was written back.
    ASSERT_EQ(setting.GetContainers().at(2).stacks.size(), 1u);
    // Clears the spot in the setting alone. The 1 expected at the end then has to come from the
    // level.
    setting.GetExplosivesSpot(1) = 0;
    CLevelSide& levelSide = Side();
    // Killed after the level side was built and without a Synchronise() in between, so only the
    // one that Finish() runs itself can take Guide out of the troops.
    Kill(guide);

    levelSide.Finish();
    EXPECT_TRUE(levelSide.IsFinished());
    // The last synchronisation: the dead one left the troops.
    EXPECT_EQ(Troops().FindEntryByCharacterName(guide.GetCharacter()), nullptr);
    EXPECT_FALSE(bleeding.HasFlag(CWorldCharacter::FLAG_BLEEDING));
    EXPECT_EQ(bleeding.GetBleeding(), 0);
    // The sector's setting holds each as the level left it.
    EXPECT_EQ(&setting, &levelSide.GetMapSetting());
    ASSERT_EQ(setting.GetDoors().count(1), 1u);
    EXPECT_TRUE(setting.GetDoors().at(1).known);
    EXPECT_EQ(setting.GetDoors().at(1).lockValue, 5);
    EXPECT_TRUE(setting.GetContainers().at(2).stacks.empty());
    ASSERT_EQ(setting.GetItemPiles().size(), 1u);
    EXPECT_EQ(setting.GetItemPiles()[0].stacks, std::vector<CItemStack>{CItemStack(LogicTest::kMedikit, 1, 0, 3)});
    ASSERT_EQ(setting.GetMines().size(), 1u);
    EXPECT_EQ(setting.GetMines()[0].faction, FACTION_MERCENARIES);
    EXPECT_EQ(setting.GetExplosivesSpots().at(1), 1);

    // A second finish captures nothing more.
    door.SetLock(9);
    levelSide.Finish();
    EXPECT_EQ(setting.GetDoors().at(1).lockValue, 5);
}

// The level was a battle of the map: leaving it ends the battle there.
TEST_F(LevelSideTest, FinishingEndsTheBattleTheLevelWasAbout)
{
    CWorldObjectPlayerSquad& squad = Troops().GetFreePlayerSquad();
    Merc("Scout", Level(300, 300), squad.GetId());
    squad.CWorldObject::SetPosition(CMatVector2(300, 300));
    CWorldObjectNPCSquad& army = NPCSquad(FACTION_ARMY, {"Army1a"}, CMatVector2(300, 310));
    // The battle has to exist before the level site is updated, because that update is what makes
    // the battle the object the level is about. The checks that follow also make the cast to the
    // combat type valid.
    world->StartCombat(army, squad);
    world->UpdateLevelSite();
    ASSERT_NE(world->GetLevelSite(), nullptr);
    ASSERT_NE(world->GetLevelSite()->object, nullptr);
    ASSERT_EQ(world->GetLevelSite()->object->GetKind(), CWorldObject::KIND_COMBAT);
    const auto* battle = static_cast<const CWorldObjectCombat*>(world->GetLevelSite()->object);
    ASSERT_FALSE(battle->GetAttackers().empty());

    Side().Finish();
    // The battle object is read again after finishing, so the test counts on it still existing
    // with both its sides emptied, and on both squads being idle again.
    EXPECT_TRUE(battle->GetAttackers().empty());
    EXPECT_TRUE(battle->GetDefenders().empty());
    EXPECT_EQ(squad.GetState(), CWorldObjectSquad::STATE_IDLE);
    EXPECT_EQ(army.GetState(), CWorldObjectSquad::STATE_IDLE);
}

}  // namespace
