// A tactical level built and run by the logic system on the fixture level
// "yard": the level's items from its data and its sector's setting, the
// spawn regions, the route network, the parties placed, the vehicles, and
// the tick.
#include "tests/logic/YardGameFixture.h"

#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "logic/LevelSide.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/Knowledge.h"
#include "logic/ai/KnowledgeHuman.h"
#include "logic/ai/TriggerAreas.h"
#include "logic/ai/control/AlertManager.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/Vehicle.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/WorldFinances.h"
#include "logic/world/WorldQuestManager.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldMapSetting.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "navigation/NavMesh.h"
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolLogicSectionWriter.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace LogicTest {
namespace {

// The slot numbers are gathered first and removed in a second pass, so that no slot is taken out
// while the range loop is still walking the container's own slot table.
void EmptyOut(CContainer& container)
{
    std::vector<uint32_t> slots;
    for (const auto& [slot, stack] : container.GetSlots())
        slots.push_back(slot);
    for (uint32_t slot : slots)
        container.RemoveSlot(slot);
}

// Base for the tests that build a level by hand. A test picks how far to go: LoadYard gives only
// the loaded level, BuildItems adds the instance with its items, spawn regions and routes, and
// neither places a party. Reenter repeats the build against the same world, which is how kept
// state is checked.
class LevelInstanceTest : public WorldTestBase {
protected:
    // The order matters: the level files, the perception file and the saves folder are put on disk
    // before the system is constructed over them, and the item definitions are registered before
    // NewGame.
    void SetUp() override
    {
        WorldTestBase::SetUp();
        // A fatal failure here ends SetUp and gtest then skips the test body but still runs
        // TearDown, where resetting an empty system pointer is harmless.
        ASSERT_TRUE(ToolLevelFixture::WriteFiles(root));
        const std::string perception = ToolPerceptionFileText();
        TestWriteDiskFile(root + "configs/perception.txt", std::vector<uint8_t>(perception.begin(), perception.end()));
        saves = root + "saves/";
        std::filesystem::create_directories(saves);
        system = std::make_unique<CSystem>(root, saves, true, &network);
        CItemDefinitionTable& table = system->GetCharacterDatabase().GetItemTable();
        FillKitItems(table);
        SItemAmmunitionData ammo = SItemAmmunitionData::Defaults();
        // Five pieces to a box is the number the airmail test relies on: two boxes ordered there
        // come out as 2 * 5 = 10 pieces.
        ammo.boxSize = 5;
        table.Register(kCrateItem, CreateAmmunitionDefinition(kCrateItem, ammo));
        system->GetCharacterDatabase().PriceTemplates();
        system->NewGame(false);
    }
    void TearDown() override
    {
        // The system was given the base fixture's data path and the address of its network, so it
        // goes before the base fixture tears down.
        system.reset();
        WorldTestBase::TearDown();
    }

    // The engine level "yard" loaded into the system, as the presentation
    // loads it.
    void LoadYard()
    {
        CBaseProgress progress;
        system->LoadLevel(progress);
        const std::vector<uint8_t> data = ToolLevelFixture::LogicSectionData();
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        ASSERT_TRUE(system->GetLevel()->Load(in, progress));
        // The box is set by hand to run from the origin to kSize in x and z. MapSquadPaths clamps
        // a squad's way into it, so the tests of travelling squads depend on these corners.
        system->GetLevel()->SetBounds(CMatBox(CMatVector3(0.0f, 0.0f, 0.0f),
                                              CMatVector3(ToolLevelFixture::kSize, 30.0f, ToolLevelFixture::kSize)));
    }
    // A level instance of the yard with its level data laid out; no party.
    CSystemLevelInstance& BuildItems()
    {
        // The level has to be loaded before an instance is created on it. The instance comes back
        // by reference and is owned by the system, so the reference ends with ReleaseLevel or a
        // later Reenter.
        LoadYard();
        EXPECT_TRUE(system->CreateLevelInstance("yard"));
        CSystemLevelInstance& instance = *system->GetLevelInstance();
        instance.BuildLevelItems();
        // The regions are marked after the items are built because a closed door bounds them.
        // Marked earlier, they would not yet have the door of the yard to stop at.
        instance.MarkSpawnRegions();
        instance.BuildRouteNetwork();
        return instance;
    }
    // The level left and entered again; nothing is captured here, the test
    // writes into the setting what it wants the level to have kept.
    CSystemLevelInstance& Reenter()
    {
        // The world is not touched here, so what a test wrote into Setting() is still there for
        // the second build. The old instance and its items are gone afterwards: keep ids or copies
        // across this call, not pointers or references.
        system->ReleaseLevel();
        system->UnloadLevel();
        return BuildItems();
    }
    // The three accessors look their object up on each call, so they stay right after Reenter or
    // after a test replaces the system. Combat() and Setting() go through the level instance and
    // need one to exist.
    CWorld& World() { return *system->GetWorld(); }
    CCombat& Combat() { return system->GetLevelInstance()->GetCombat(); }
    CWorldMapSetting& Setting() { return *system->GetLevelInstance()->GetMapSetting(); }

    std::vector<CCombatItem*> Items(int32_t type)
    {
        std::vector<CCombatItem*> out;
        Combat().CollectCombatItemsOfType(out, type);
        return out;
    }
    // Looks a container up by its object number, the key the level data and the setting use, not
    // by its combat item id. The cast is sound because the list was collected for the container
    // type alone. Returns null when no container has the number.
    CCombatItemContainer* Container(int32_t key)
    {
        for (CCombatItem* item : Items(COMBAT_ITEM_CONTAINER)) {
            if (item->GetObjectNumber() == key)
                return static_cast<CCombatItemContainer*>(item);
        }
        return nullptr;
    }
    // The ids of the level data's own items, by type and object number.
    std::map<std::pair<int32_t, int32_t>, int32_t> DataItemIds()
    {
        // Type and object number together make the key, since numbers repeat between types: the
        // yard has both a door 1 and an explosives spot 1.
        std::map<std::pair<int32_t, int32_t>, int32_t> ids;
        for (int32_t type :
             {COMBAT_ITEM_DOOR, COMBAT_ITEM_EXPLOSIVES_SPOT, COMBAT_ITEM_CONTAINER, COMBAT_ITEM_LADDER}) {
            for (CCombatItem* item : Items(type)) {
                // Items without a template did not come from the level data and are left out. That
                // keeps a pile dropped during play from upsetting a comparison of two such maps.
                if (item->GetTemplate() != nullptr)
                    ids[{type, item->GetObjectNumber()}] = item->GetId();
            }
        }
        return ids;
    }
    uint16_t FlagsAt(const CMatVector3& point) { return PolyFlagsAt(*system->GetNavMesh(), point); }
    // Army2's squad at the yard, its way running into the level and far out
    // of it (map y 300 is level x 1700).
    CWorldObjectNPCSquad& ArmyLeavingTheLevel()
    {
        CWorldObjectNPCSquad& army = World().GetTroopManager().GetFreeNPCSquad();
        army.SetOwner(FACTION_ARMY);
        army.AddMember("Army2");
        // Map and level axes are swapped and scaled by ten: level x is (map y - 130) * 10 and
        // level z is (map x - 430) * 10. So (433, 134) is level x 40, z 30, and the first goal
        // (436, 138) is level x 80, z 60.
        army.SetPosition(CMatVector2(433.0f, 134.0f));
        // The function returns a value, so the ASSERT macros cannot be used in it; callers test
        // HasFailure() right after the call instead. The last argument is false for the first leg
        // and true for the next, which is added behind it.
        EXPECT_TRUE(army.TravelToPosition(CMatVector2(436.0f, 138.0f), CWorldObjectSquad::MODE_STRAIGHT, false));
        EXPECT_TRUE(army.TravelToPosition(CMatVector2(436.0f, 300.0f), CWorldObjectSquad::MODE_STRAIGHT, true));
        return army;
    }
    // The party of that squad, following its way.
    static SLevelParty TravellingParty(const CWorldObjectNPCSquad& army)
    {
        // The party carries the squad's id but no points. MapSquadPaths uses that id to reach the
        // squad's route and fills in the points itself, so the squad has to have its way before
        // that call.
        SLevelParty party;
        party.members = {"Army2"};
        party.side = FACTION_ARMY;
        party.position = army.GetPosition();
        party.behaviourMode = 4;
        party.behaviourFirst = army.GetId();
        return party;
    }

    std::string saves;
    // Owned here so that a test can drop it and build another over changed data files. A system
    // built that way lacks the item definitions SetUp registers.
    std::unique_ptr<CSystem> system;
};

// Checks the link between level and strategic map. The combat's placement is compared by address,
// so it has to be the instance's own object and not an equal copy.
TEST_F(LevelInstanceTest, TheLevelLiesOnItsSectorAndReadsItsGrid)
{
    CSystemLevelInstance& instance = BuildItems();
    const SLevelMapPlacement& placement = instance.GetMapPlacement();
    EXPECT_EQ(placement.sectorIndex, ToolLevelFixture::kSectorId);
    EXPECT_FLOAT_EQ(placement.anchor.x, 430.0f);
    EXPECT_FLOAT_EQ(placement.anchor.y, 130.0f);
    EXPECT_EQ(placement.worldNavMesh, World().GetWorldMap().GetNavMesh());
    EXPECT_NE(placement.worldNavMesh, nullptr);
    EXPECT_EQ(Combat().GetMapPlacement(), &placement);
    EXPECT_FALSE(instance.GetGrid().GetPolygons().empty()) << "levels\\yard.ngrid under the data path";
    // A level point and its map point convert both ways.
    const CMatVector3 level(30.0f, 0.0f, 170.0f);
    // Worked through: map x is 430 + 170 / 10 = 447 from the level's z, and map y is 130 + 30 / 10
    // = 133 from the level's x. Height takes no part, which is why only x and z are compared on
    // the way back.
    const CMatVector2 map = LevelToWorldMapPosition(level, placement);
    EXPECT_FLOAT_EQ(map.x, 447.0f);
    EXPECT_FLOAT_EQ(map.y, 133.0f);
    const CMatVector3 back = WorldMapToLevelPosition(map, placement);
    EXPECT_NEAR(back.x, level.x, 1e-3f);
    EXPECT_NEAR(back.z, level.z, 1e-3f);
}

// Both sides carry the extension here but in different case: the sector is named "Yard.LVL" and
// the instance is created as "yard.lvl".
TEST_F(LevelInstanceTest, ASectorNamedByTheLevelsFileNameWithItsExtensionIsTheLevelsSector)
{
    // The game enters a sector's level under the sector's name, which may
    // carry the file's extension; letter case does not count.
    const std::string sectors = root + "configs/main_sectors.txt";
    const std::vector<uint8_t> bytes = TestReadDiskFile(sectors);
    std::string text(bytes.begin(), bytes.end());
    // The search includes the quotation marks, so a longer name that merely contains yard is not
    // hit. The six characters replaced below are the four letters and both quotes.
    const size_t at = text.find("\"yard\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 6, "\"Yard.LVL\"");
    TestWriteDiskFile(sectors, std::vector<uint8_t>(text.begin(), text.end()));
    // The old system is dropped first. Assigning the new one directly would construct it while the
    // old one was still alive on the same folders and network.
    system.reset();
    system = std::make_unique<CSystem>(root, saves, true, &network);
    system->NewGame(false);

    LoadYard();
    // Passed with its extension on purpose. The grid file carries no ".lvl" in its name, so the
    // stem has to be cut out for the polygons to load.
    ASSERT_TRUE(system->CreateLevelInstance("yard.lvl"));
    CSystemLevelInstance& instance = *system->GetLevelInstance();
    const SLevelMapPlacement& placement = instance.GetMapPlacement();
    EXPECT_EQ(placement.sectorIndex, ToolLevelFixture::kSectorId);
    // The rectangle and the setting are the same sector's.
    EXPECT_EQ(instance.GetMapSetting(), World().GetWorldMap().FindSectorSetting(ToolLevelFixture::kSectorId));
    EXPECT_FLOAT_EQ(placement.anchor.x, 430.0f);
    EXPECT_FLOAT_EQ(placement.anchor.y, 130.0f);
    EXPECT_FALSE(instance.GetGrid().GetPolygons().empty()) << "levels\\yard.ngrid by the name's stem";
}

// Runs a whole game per case, because the sector's name comes from a data file that has to be
// rewritten before the system is constructed.
TEST_F(LevelInstanceTest, TheSectorIsNamedByTheLevelsNameOrItsBareFileName)
{
    // A level lies on the sector named by its name as given or by its bare
    // file name, in any letter case; a sector named by the file with its
    // extension is not found from the bare name. The placement's sector and
    // the setting it applies are always the same sector's: found, both are;
    // not found, neither is (the setting then comes from the level's own file).
    const struct {
        const char* sector;
        const char* level;
        bool onSector;
    } cases[] = {
        {"YARD", "yard", true},
        {"yard", "yard.lvl", true},
        {"Yard.LVL", "yard.lvl", true},
        {"yard2", "yard.lvl", false},
    };
    const std::string sectors = root + "configs/main_sectors.txt";
    const std::vector<uint8_t> bytes = TestReadDiskFile(sectors);
    const std::string original(bytes.begin(), bytes.end());
    const size_t at = original.find("\"yard\"");
    ASSERT_NE(at, std::string::npos);
    // Each pass starts from the untouched text, so the offset found once stays valid although the
    // inserted names differ in length.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sector) + " / " + c.level);
        std::string text = original;
        text.replace(at, 6, "\"" + std::string(c.sector) + "\"");
        TestWriteDiskFile(sectors, std::vector<uint8_t>(text.begin(), text.end()));
        // Dropped before its successor is built, so that two systems never share the folders and
        // the network.
        system.reset();
        system = std::make_unique<CSystem>(root, saves, true, &network);
        system->NewGame(false);
        LoadYard();
        ASSERT_TRUE(system->CreateLevelInstance(c.level));
        CSystemLevelInstance& instance = *system->GetLevelInstance();
        // Looked up by sector number rather than by name, so it exists even in the "yard2" case,
        // where the level must not end up using it.
        const CWorldMapSetting* sectorSetting = World().GetWorldMap().FindSectorSetting(ToolLevelFixture::kSectorId);
        ASSERT_NE(sectorSetting, nullptr);
        EXPECT_EQ(instance.GetMapPlacement().sectorIndex, c.onSector ? ToolLevelFixture::kSectorId : -1);
        // A comparison of addresses: equal means the instance works on the sector's own setting,
        // where changes are kept, and different means it took some other setting.
        EXPECT_EQ(instance.GetMapSetting() == sectorSetting, c.onSector);
    }
}

// Night is decided by the whole hour: 22 still counts as day, so it begins at 23:00, and 6 is the
// first hour of day.
TEST_F(LevelInstanceTest, NightIsBefore6AndAfter22)
{
    const struct {
        uint32_t hour;
        // The pairs 5 and 6, and 22 and 23, sit on either side of the two changes; 0 and 15 are
        // the plain cases.
        bool night;
    } cases[] = {{0, true}, {5, true}, {6, false}, {15, false}, {22, false}, {23, true}};
    for (const auto& c : cases) {
        // The three whole days show that the day count is taken off first, and the 59 seconds that
        // a started minute does not move the limit. Hour 22 gives 22:00:59 on a later day and is
        // still day.
        World().SetGameTime(3 * CWorld::SECONDS_PER_DAY + c.hour * CWorld::SECONDS_PER_HOUR + 59);
        LoadYard();
        ASSERT_TRUE(system->CreateLevelInstance("yard"));
        EXPECT_EQ(system->GetLevelInstance()->GetMapPlacement().night, c.night) << c.hour;
        // Released so that the next hour gets an instance of its own, created after the clock was
        // set.
        system->ReleaseLevel();
    }
}

// A name with a path separator, a parent step, a drive prefix or nothing in it is refused and
// leaves no instance behind. The good name at the end shows that the refusals did not disturb the
// loaded level.
TEST_F(LevelInstanceTest, OnlyABareLevelNameBuildsALevel)
{
    LoadYard();
    for (const char* name : {"../yard", "levels/yard", "..\\yard", "a\\..\\yard", "", "C:yard"}) {
        EXPECT_FALSE(system->CreateLevelInstance(name)) << name;
        EXPECT_EQ(system->GetLevelInstance(), nullptr) << name;
    }
    EXPECT_TRUE(system->CreateLevelInstance("yard"));
}

// Compares the built combat with the counts and values of the fixture's data. Later tests lean on
// the same numbers: one door, one explosives spot, one ladder, one mine and three containers.
TEST_F(LevelInstanceTest, EveryItemOfTheLevelDataIsInTheCombat)
{
    BuildItems();
    EXPECT_EQ(Items(COMBAT_ITEM_DOOR).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_EXPLOSIVES_SPOT).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_LADDER).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_MINE).size(), 1u);
    // The airmail container, crate 2 and locker 3; the rack makes none.
    ASSERT_EQ(Items(COMBAT_ITEM_CONTAINER).size(), 3u);
    // The airmail container has a reserved key of its own; the others are found by the object
    // numbers 2 and 3. These checks are fatal because the pointers are used further down.
    ASSERT_NE(Container(CSystemLevelInstance::kAirmailKey), nullptr);
    ASSERT_NE(Container(2), nullptr);
    ASSERT_NE(Container(3), nullptr);
    EXPECT_EQ(Container(4), nullptr);
    EXPECT_EQ(Container(2)->GetContainerKind(), 0);
    EXPECT_EQ(Container(3)->GetContainerKind(), 1);
    EXPECT_EQ(Container(3)->GetContainer().GetCapacity(), 5) << "a box's capacity is its object's value";
    // Crate 2 holds its setting's item 101 x3.
    int32_t crateCount = 0;
    // The count is summed over all slots, so the test holds however the three pieces are split
    // into stacks.
    for (const auto& [slot, stack] : Container(2)->GetContainer().GetSlots())
        crateCount += stack.id == kCrateItem ? stack.count : 0;
    EXPECT_EQ(crateCount, 3);

    // Door 1 from its setting: closed, lock 7, key 3, sides bound to the
    // leaf the template links.
    auto* door = static_cast<CCombatItemDoor*>(Items(COMBAT_ITEM_DOOR)[0]);
    EXPECT_EQ(door->GetObjectNumber(), 1);
    // The lock value is the door's difficulty and the key its extra value; both come from the
    // setting and not from the object in the level.
    EXPECT_EQ(door->GetDifficulty(), 7);
    EXPECT_EQ(door->GetExtraValue(), 3);
    ASSERT_EQ(door->GetSides().size(), 1u);
    EXPECT_EQ(door->GetSides()[0].objectId, int32_t(ToolLevelFixture::kDoorLeafObjectId));
    // The locked state has to reach the navigation mesh as well: the polygon in the doorway
    // carries the flag, which keeps route finding in step with the door.
    EXPECT_NE(FlagsAt(CMatVector3(79.0f, 0.0f, 50.0f)) & kNavPolyLocked, 0);

    // The trigger over the doorway is tied to the door.
    const STriggerAreas& triggers = Combat().GetTriggerAreas();
    ASSERT_EQ(triggers.areas.size(), 1u);
    EXPECT_EQ(triggers.areas[0].area->name, "gate");
    // The trigger names its door by combat item id, which is given out during the build, so the
    // areas can only be tied once the door exists.
    EXPECT_EQ(triggers.areas[0].itemId, door->GetId());
}

// A container of the level data and a dropped pile differ in what happens when they run empty: the
// first changes state, the second is removed by the next update.
TEST_F(LevelInstanceTest, ACrateOfKindZeroStaysWhenEmptied)
{
    BuildItems();
    CCombatItemContainer* crate = Container(2);
    ASSERT_NE(crate, nullptr);
    EXPECT_FALSE(crate->IsPile());
    // The id is noted before the update. If the crate did vanish, the pointer would be dead, so
    // the check looks the id up and only compares the pointer's value.
    const int32_t id = crate->GetId();
    EmptyOut(crate->GetContainer());
    Combat().Update(0.1f);
    ASSERT_EQ(Combat().FindCombatItem(id), crate) << "a crate of the level data never vanishes";
    EXPECT_EQ(crate->GetState(), CCombatItemContainer::STATE_EMPTY);
    // Items dropped beside it make a pile of their own, which does vanish.
    Combat().DropItems(crate->GetPosition(), {CItemStack(kCrateItem, 1, 0, 0)}, false, false);
    std::vector<CCombatItem*> containers = Items(COMBAT_ITEM_CONTAINER);
    // The three containers of the data and the new pile. A drop on the crate's very position must
    // not go into the crate, which is checked again below through its being empty.
    ASSERT_EQ(containers.size(), 4u);
    CCombatItemContainer* pile = nullptr;
    for (CCombatItem* item : containers) {
        if (static_cast<CCombatItemContainer*>(item)->IsPile())
            pile = static_cast<CCombatItemContainer*>(item);
    }
    ASSERT_NE(pile, nullptr);
    EXPECT_TRUE(crate->GetContainer().IsEmpty());
    // Taken while the pile is still there, since the update below destroys it.
    const int32_t pileId = pile->GetId();
    EmptyOut(pile->GetContainer());
    Combat().Update(0.1f);
    EXPECT_EQ(Combat().FindCombatItem(pileId), nullptr);
    EXPECT_NE(Combat().FindCombatItem(id), nullptr);
}

// From the second visit on, the list of mines in the setting is the whole truth. Were the data's
// mine laid again, the disarmed case would give 1 instead of 0 and the last case 3 instead of 2.
TEST_F(LevelInstanceTest, LevelDataMinesComeOnTheFirstVisitOnly)
{
    BuildItems();
    ASSERT_EQ(Items(COMBAT_ITEM_MINE).size(), 1u);
    // A copy of the position and not the mine itself, because the mine goes away with the first
    // Reenter.
    const CMatVector3 dataMine = Items(COMBAT_ITEM_MINE)[0]->GetPosition();

    const struct {
        const char* what;
        std::vector<SWorldMineState> kept;
        size_t mines;
    } cases[] = {
        {"the data's mine left lying", {{dataMine, false, 2}}, 1},
        {"the data's mine disarmed", {}, 0},
        {"the data's mine and one planted, known", {{dataMine, false, 2}, {CMatVector3(150, 1, 60), true, 0}}, 2},
    };
    for (const auto& c : cases) {
        // Written into the setting of the running instance; Reenter then builds from it as if the
        // level had been left in that state.
        Setting().GetMines() = c.kept;
        Reenter();
        EXPECT_EQ(Items(COMBAT_ITEM_MINE).size(), c.mines) << c.what;
        // The flag in the kept entry decides whether the human side knows the mine. Only the
        // planted one carries it, so both mines are laid but just one entry is known.
        size_t known = 0;
        for (const CKnowledgeItem& entry : Combat().GetHumanKnowledge().GetItems())
            known += entry.type == COMBAT_ITEM_MINE ? 1 : 0;
        EXPECT_EQ(known, c.mines == 2 ? 1u : 0u) << c.what;
    }
}

// Kept state may refer to items by id, so the ids of the data's items have to come out the same on
// each visit. What was left behind must therefore not shift the numbering, however much of it
// there is.
TEST_F(LevelInstanceTest, TheDataItemsKeepTheirIdsWhateverWasLeftBehind)
{
    BuildItems();
    const auto first = DataItemIds();
    // One door, one spot, one ladder and three containers. The mine is not collected by the helper
    // and does not count.
    ASSERT_EQ(first.size(), 6u);

    // Three mines and a pile left in the level, the spot blown.
    Setting().GetMines() = {{CMatVector3(150, 1, 60), true, 0}, {CMatVector3(160, 1, 60), false, 2},
                            {CMatVector3(170, 1, 60), false, 2}};
    Setting().GetItemPiles().push_back({CMatVector3(120, 0, 120), {CItemStack(kCrateItem, 2, 0, 0)}, 4, true});
    // The value 1 stands for a spot already blown; on the next visit the item is built in the
    // detonated state and still receives its usual id.
    Setting().GetExplosivesSpot(1) = 1;
    Reenter();
    EXPECT_EQ(DataItemIds(), first);
    // The three kept mines alone: the mine of the level data is not laid a fourth time.
    EXPECT_EQ(Items(COMBAT_ITEM_MINE).size(), 3u);
    ASSERT_EQ(Items(COMBAT_ITEM_EXPLOSIVES_SPOT).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_EXPLOSIVES_SPOT)[0]->GetState(), CCombatItemExplosivesSpot::STATE_DETONATED);
    size_t piles = 0;
    for (CCombatItem* item : Items(COMBAT_ITEM_CONTAINER))
        piles += static_cast<CCombatItemContainer*>(item)->IsPile() ? 1 : 0;
    EXPECT_EQ(piles, 1u);
}

// Follows an order from the cart through the world's clock into the level: ordered, in transit,
// delivered to the finances, and moved into the airmail container when the level's items are
// built.
TEST_F(LevelInstanceTest, AShopOrderArrivesInTheAirmailContainer)
{
    CWorldFinances& finances = *World().GetFinances();
    // The clock has run once, as it does before the player can order.
    World().SetTimeCompression(1);
    World().Update(1.0f);
    // Whatever the new game already sends goes along.
    const size_t sentBefore = finances.GetDeliveredStacks().size();
    CShopOrder* cart = finances.GetCart(0);
    ASSERT_NE(cart, nullptr);
    const SItemDefinition* definition = system->GetCharacterDatabase().GetItemTable().Find(kCrateItem);
    ASSERT_NE(definition, nullptr);
    finances.ChangeMoney(100000, 1, u"test");
    // The return value is the number of that item now in the cart, hence 1 and then 2.
    ASSERT_EQ(cart->AddItem(*definition), 1);
    ASSERT_EQ(cart->AddItem(*definition), 2);
    ASSERT_TRUE(finances.PlaceOrder(0));
    ASSERT_EQ(finances.GetOrdersInTransit().size(), 1u);
    // Copied now, because the order leaves the transit list once it is delivered.
    const uint32_t due = finances.GetOrdersInTransit().front()->GetDeliveryTime();

    // The world's own clock runs until just before the delivery, then past it.
    World().SetTimeCompression(CWorld::MOST_TIME_COMPRESSION);
    // A frame of 1/60 s is 64 game seconds.
    while (World().GetGameTime() + 64 < due)
        World().Update(1.0f / 60.0f);
    // The loop above steps only while another 64 seconds still end before the delivery time, so it
    // stops short of it and the goods cannot have arrived yet.
    EXPECT_EQ(finances.GetDeliveredStacks().size(), sentBefore);
    // Runs until more than one full frame past the due time, so the delivery does not hinge on
    // where the frames happen to fall.
    while (World().GetGameTime() <= due + 64)
        World().Update(1.0f / 60.0f);
    EXPECT_EQ(finances.GetDeliveredStacks().size(), sentBefore + 2);

    BuildItems();
    CCombatItemContainer* airmail = Container(CSystemLevelInstance::kAirmailKey);
    ASSERT_NE(airmail, nullptr);
    int32_t delivered = 0;
    // Only the ordered item is counted, because the container may also hold what the new game
    // sent.
    for (const auto& [slot, stack] : airmail->GetContainer().GetSlots())
        delivered += stack.id == kCrateItem ? stack.count : 0;
    EXPECT_EQ(delivered, 2 * 5) << "two boxes of five";
    // Building the items empties the delivered list. Were it left filled, the next visit would put
    // the same goods into the container again.
    EXPECT_TRUE(finances.GetDeliveredStacks().empty());
    // The player knows where his goods are.
    bool known = false;
    for (const CKnowledgeItem& entry : Combat().GetHumanKnowledge().GetItems())
        known = known || entry.itemId == airmail->GetId();
    EXPECT_TRUE(known);
    // The goods stay in the level's setting until the player takes them.
    EXPECT_EQ(Setting().GetContainers().at(CSystemLevelInstance::kAirmailKey).stacks.size(), sentBefore + 2);
}

// Vehicles are not part of BuildItems and are placed by a call of their own. It has to come after
// the items and regions, and it decides for each tank place by the faction of the nearest
// location.
TEST_F(LevelInstanceTest, ATankPlaceInTheSideOfThePlayerIsBlocked)
{
    BuildItems();
    system->GetLevelInstance()->PlaceVehicles();
    // "tank_south" is nearest "south" (faction 0), "tank_north" nearest
    // "north" (faction 2); the target dummy has the object's id.
    size_t tanks = 0;
    size_t dummies = 0;
    for (const auto& [id, vehicle] : Combat().GetVehicles()) {
        // The target dummy sits in the same table as the tanks, so it is counted apart; otherwise
        // the yard would seem to have two tanks.
        if (vehicle->IsTargetDummy()) {
            ++dummies;
            continue;
        }
        ++tanks;
        EXPECT_GT(vehicle->GetPosition().z, 150.0f) << "the tank stands at the north place";
    }
    EXPECT_EQ(tanks, 1u);
    EXPECT_EQ(dummies, 1u);
    // The refused south place also stays closed on the navigation mesh, while the north place,
    // where the tank stands, is left open.
    EXPECT_NE(FlagsAt(CMatVector3(136.0f, 0.0f, 13.0f)) & kNavPolyClosed, 0);
    EXPECT_EQ(FlagsAt(CMatVector3(136.0f, 0.0f, 183.0f)) & kNavPolyClosed, 0);
}

// Marking writes flags on the same polygons that carry the door's state, so it has to add its own
// bit without clearing the locked and closed ones.
TEST_F(LevelInstanceTest, MarkingSpawnRegionsKeepsTheLockedDoor)
{
    BuildItems();
    const uint16_t flags = FlagsAt(CMatVector3(79.0f, 0.0f, 50.0f));
    EXPECT_NE(flags & kNavPolyLocked, 0);
    EXPECT_NE(flags & kNavPolyClosed, 0);
    // The closed door bounds the spawn regions.
    EXPECT_EQ(flags & kNavPolyMarked, 0);
    // The doorway is the house's only way out: no path leads through it.
    CNavPath out(CMatVector3(50.0f, 0.0f, 50.0f), CMatVector3(150.0f, 0.0f, 50.0f));
    const bool found = system->GetNavMesh()->FindPath(out, 2);
    // A search may report success for a path that ends short of its goal. Only a path that was
    // found and also ends within 1 unit of the far point would count as a way out.
    EXPECT_FALSE(found && out.GetLastPoint().position.Distance(CMatVector3(150.0f, 0.0f, 50.0f)) < 1.0f);
}


// The full round trip: change the level in play, leave it so that its setting captures the state,
// and build it again. Unlike the tests that write the setting by hand, this one also covers the
// capturing.
TEST_F(LevelInstanceTest, WhatThePlayerChangedIsThereWhenHeComesBack)
{
    BuildItems();
    const auto ids = DataItemIds();
    auto* door = static_cast<CCombatItemDoor*>(Items(COMBAT_ITEM_DOOR)[0]);
    // A lock of -1 means unlocked. It is cleared before the door is told to open, and the door has
    // to come back both open and without its lock.
    door->SetLock(-1);
    door->SetState(CCombatItemDoor::STATE_OPEN, -1);
    CCombatItemContainer* crate = Container(2);
    ASSERT_NE(crate, nullptr);
    EmptyOut(crate->GetContainer());
    Combat().DropItems(CMatVector3(120.0f, 0.0f, 120.0f), {CItemStack(kCrateItem, 2, 0, 0)}, true, true);
    // Laid for side 0 in addition to the mine of the data, so two mines are expected on return:
    // each kept one exactly once.
    CCombatItemMine::Create(Combat(), 0, -1, CSystemLevelInstance::kMineDefinition, CMatVector3(150.0f, 0.0f, 60.0f));
    CCombatItem* spot = Items(COMBAT_ITEM_EXPLOSIVES_SPOT)[0];
    spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, -1);
    spot->SetState(CCombatItemExplosivesSpot::STATE_DETONATED, -1);
    // One second of combat in steps of 0.1. In that time the door finishes opening and the
    // detonated spot is taken out, so the state is settled before it is captured.
    for (int i = 0; i < 10; ++i)
        Combat().Update(0.1f);
    ASSERT_EQ(door->GetState(), CCombatItemDoor::STATE_OPEN);
    ASSERT_TRUE(Items(COMBAT_ITEM_EXPLOSIVES_SPOT).empty());
    // Leaving the level: its side finishes and the setting captures it.
    system->GetLevelInstance()->CreateLevelSide(World(), system->GetControls());
    system->LeaveLevel();

    Reenter();
    // The same ids for the door, the crates and the ladder; the spot is
    // gone for good.
    auto again = DataItemIds();
    // The spot is struck from both maps: the rebuilt level may still hold it for a moment in its
    // detonated state, and either way is accepted. All other ids must match.
    auto expected = ids;
    expected.erase({COMBAT_ITEM_EXPLOSIVES_SPOT, 1});
    for (auto it = again.begin(); it != again.end();) {
        if (it->first.first == COMBAT_ITEM_EXPLOSIVES_SPOT)
            it = again.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(again, expected);
    for (CCombatItem* item : Items(COMBAT_ITEM_EXPLOSIVES_SPOT))
        EXPECT_EQ(item->GetState(), CCombatItemExplosivesSpot::STATE_DETONATED);
    // The updates clear away a spot that was rebuilt as detonated. Before them it may still be
    // listed, which is why only its state was checked above.
    for (int i = 0; i < 2; ++i)
        Combat().Update(0.1f);
    EXPECT_TRUE(Items(COMBAT_ITEM_EXPLOSIVES_SPOT).empty());
    // The door opens again, unlocked.
    door = static_cast<CCombatItemDoor*>(Items(COMBAT_ITEM_DOOR)[0]);
    // The door needs time here too, as it is not required to stand open at once after the build.
    for (int i = 0; i < 10; ++i)
        Combat().Update(0.1f);
    EXPECT_EQ(door->GetState(), CCombatItemDoor::STATE_OPEN);
    EXPECT_FALSE(door->IsLocked());
    // The crate there, empty, no pile of it; the dropped pile there too.
    ASSERT_NE(Container(2), nullptr);
    EXPECT_TRUE(Container(2)->GetContainer().IsEmpty());
    EXPECT_FALSE(Container(2)->IsPile());
    size_t piles = 0;
    for (CCombatItem* item : Items(COMBAT_ITEM_CONTAINER))
        piles += static_cast<CCombatItemContainer*>(item)->IsPile() ? 1 : 0;
    EXPECT_EQ(piles, 1u);
    // The data's mine once, the planted one once.
    EXPECT_EQ(Items(COMBAT_ITEM_MINE).size(), 2u);
}

// Coordinates that are not finite, whether in the data itself or only after the arithmetic on
// them, must lead to the object being left out. One such item would spread its NaN into distances
// and searches.
TEST_F(LevelInstanceTest, ObjectsPlacedNowhereMakeNothing)
{
    SToolLogicSection section = ToolLevelFixture::LogicSection();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Any object will do as a start; the loop then replaces it with the yard's door, recognised by
    // category 6 and kind 0, so that the copies have the shape of a valid door.
    SToolLogicObject door = section.objects.front();
    for (const SToolLogicObject& object : section.objects) {
        if (object.category == 6 && object.kind == 0)
            door = object;
    }
    door.id = 900;
    door.name = "2 door";
    // A single bad component is enough: y and z of the position stay good.
    door.position.x = nan;
    // Copied from the broken door, so the bad position has to be replaced with a good one. After
    // that only the infinite extent is wrong with this ladder.
    SToolLogicObject ladder = door;
    ladder.id = 901;
    ladder.category = 4;
    ladder.name = "ladder_far";
    ladder.position = CMatVector3(134, 0, 153);
    ladder.extents.y = inf;
    // Again one fault at a time: the copy gets finite extents back and then a NaN in its rotation.
    SToolLogicObject crate = ladder;
    crate.id = 902;
    crate.category = 8;
    crate.name = "5 crate";
    crate.extents = CMatVector3(1, 1, 1);
    crate.rotation.row1.z = nan;
    // Numbers all, but the points made from them are not: a turn row of
    // 1.7e38 that takes the ladder's centre to infinity, a crate at the
    // largest float whose centre lies past it.
    SToolLogicObject hugeTurn = ladder;
    hugeTurn.id = 903;
    hugeTurn.name = "ladder_turned";
    hugeTurn.extents = CMatVector3(8, 10, 2);
    // The value is finite by itself, and the largest float is about 3.4e38, so any factor a little
    // above 2 overflows it. Checking the stored numbers is therefore not enough; the computed
    // points have to be checked too.
    hugeTurn.rotation.row2 = CMatVector3(0.0f, -1.70141e38f, -4.0f);
    SToolLogicObject farCrate = crate;
    farCrate.id = 904;
    farCrate.name = "6 crate";
    // Replaces the NaN rotation inherited from the crate above, so that the extreme position is
    // what this object tests.
    farCrate.rotation = CMatMatrix33();
    farCrate.position.x = std::numeric_limits<float>::max();
    section.objects.push_back(door);
    section.objects.push_back(ladder);
    section.objects.push_back(crate);
    section.objects.push_back(hugeTurn);
    section.objects.push_back(farCrate);
    SToolLogicPath path;
    path.id = 9;
    path.name = "patrol_nan";
    path.label = "patrol_nan";
    // One good point and one bad one: the path as a whole must not become a post, which the count
    // at the end confirms.
    path.points = {CMatVector3(100, 0, 30), CMatVector3(nan, 0, 40)};
    section.paths.push_back(path);
    const std::vector<uint8_t> data = ToolMakeLogicSection(section);

    // The steps of LoadYard and BuildItems are repeated here because those helpers load the
    // unchanged section.
    CBaseProgress progress;
    system->LoadLevel(progress);
    CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
    ASSERT_TRUE(system->GetLevel()->Load(in, progress));
    system->GetLevel()->SetBounds(CMatBox(CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(200.0f, 30.0f, 200.0f)));
    ASSERT_TRUE(system->CreateLevelInstance("yard"));
    CSystemLevelInstance& instance = *system->GetLevelInstance();
    instance.BuildLevelItems();
    instance.MarkSpawnRegions();
    instance.BuildRouteNetwork();
    // The same counts as for the untouched yard, so the five additions made nothing and also did
    // not push out any good object.
    EXPECT_EQ(Items(COMBAT_ITEM_DOOR).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_LADDER).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_CONTAINER).size(), 3u);
    // Goes over every item in the combat, not just the types counted above, so a bad position
    // cannot hide in another kind of item.
    for (const auto& [id, item] : Combat().GetItems()) {
        const CMatVector3 position = item->GetPosition();
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) << id;
    }
    // The south area's posts: the four places and the one good patrol path.
    SRouteNode* south = Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId);
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(south->areas[0]->posts[0].size(), 5u);
}

// Only the end value is checked. By halving, 8 goes through 4 and 2 to 1, 3 becomes 1 in whole
// numbers, and 0 stays 0, so a stopped clock is not set running by entering a level.
TEST_F(LevelInstanceTest, StartingALevelHalvesTheTimeCompressionDownToOne)
{
    const struct {
        uint32_t before;
        uint32_t after;
    } cases[] = {{8, 1}, {64, 1}, {3, 1}, {1, 1}, {0, 0}};
    for (const auto& c : cases) {
        World().SetTimeCompression(c.before);
        LoadYard();
        ASSERT_TRUE(system->CreateLevelInstance("yard"));
        ASSERT_TRUE(system->StartLevel());
        EXPECT_EQ(World().GetTimeCompression(), c.after) << c.before;
        system->ReleaseLevel();
    }
    // Without a level instance there is nothing to start.
    EXPECT_FALSE(system->StartLevel());
}

// A new game whose player squad reached the yard's south farm, which a
// militia squad of two garrisons.
class LevelEntryTest : public LevelInstanceTest {
protected:
    // The squad must have arrived and the garrison must stand before UpdateLevelSite is called,
    // since that call works out from them which level can be entered. No level is loaded yet, so
    // derived fixtures can still change the system.
    void SetUp() override
    {
        LevelInstanceTest::SetUp();
        CWorld& world = World();
        CWorldObjectPlayerSquad& squad = world.GetTroopManager().GetFreePlayerSquad();
        playerSquadId = squad.GetId();
        // A fatal failure inside a helper ends only the helper. This wrapper carries it on, so
        // that SetUp does not continue with a squad that never arrived.
        ASSERT_NO_FATAL_FAILURE(BringSquadToSouthFarm(world, squad));
        GarrisonSouthFarm(world);
        world.UpdateLevelSite();
        ASSERT_NE(world.GetLevelSite(), nullptr);
    }

    std::vector<CPlayer*> PlayersOfFaction(int32_t faction)
    {
        std::vector<CPlayer*> out;
        for (const auto& [id, player] : Combat().GetPlayers()) {
            if (player->GetFaction() == faction)
                out.push_back(player);
        }
        return out;
    }

    // The id of the player squad, which is also its key in the level side's groups.
    int32_t playerSquadId = -1;
};

// The only difference to the hand-built levels is StartLevel, which runs the whole build: items,
// regions, routes, parties, controls and, at the end, the level side.
TEST_F(LevelEntryTest, ANewGameEntersTheYard)
{
    World().SetTimeCompression(8);
    LoadYard();
    ASSERT_TRUE(system->CreateLevelInstance("yard"));
    ASSERT_TRUE(system->StartLevel());
    EXPECT_EQ(World().GetTimeCompression(), 1u);
    CSystemLevelInstance& instance = *system->GetLevelInstance();

    // Every item of the level data.
    EXPECT_EQ(Items(COMBAT_ITEM_DOOR).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_EXPLOSIVES_SPOT).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_LADDER).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_MINE).size(), 1u);
    EXPECT_EQ(Items(COMBAT_ITEM_CONTAINER).size(), 3u);

    // The mercenaries around one spawn point with room around it.
    const std::vector<CPlayer*> mercs = PlayersOfFaction(FACTION_MERCENARIES);
    ASSERT_EQ(mercs.size(), 3u);
    // The squad shares a single spawn point; its members are spread around it and do not get one
    // each.
    ASSERT_EQ(instance.GetSpawnPoints().size(), 1u);
    const SSpawnPoint& spawn = instance.GetSpawnPoints()[0];
    CNavMesh& mesh = *system->GetNavMesh();
    float wall = 0.0f;
    ASSERT_TRUE(mesh.FindDistanceToWall(spawn.position, wall, spawn.clearance, 5));
    EXPECT_GE(wall, spawn.clearance) << "no wall within the clearance";
    const CMatVector3 mine = Items(COMBAT_ITEM_MINE)[0]->GetPosition();
    // A spawn point keeps its clearance plus 30 units away from a mine, when a candidate like that
    // can be found.
    EXPECT_GT(spawn.position.Distance(mine), spawn.clearance + 30.0f);
    for (CPlayer* merc : mercs) {
        // One unit is allowed beyond the clearance, as each member is set on the mesh near his
        // place.
        EXPECT_LE(merc->GetPosition().Distance(spawn.position), spawn.clearance + 1.0f)
            << merc->GetCharacter().GetName();
        EXPECT_NE(system->GetControls().FindControlByCharacterId(merc->GetId()), nullptr);
    }

    // The garrison on two different posts of the south area, which stay
    // theirs.
    const std::vector<CPlayer*> militia = PlayersOfFaction(FACTION_MILITIA);
    ASSERT_EQ(militia.size(), 2u);
    SRouteNode* south = Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId);
    ASSERT_NE(south, nullptr);
    std::vector<const SRouteEntry*> held;
    for (const auto& post : south->areas[0]->posts[0]) {
        if (post->owner != ROUTE_NO_OWNER)
            held.push_back(post.get());
    }
    ASSERT_EQ(held.size(), 2u);
    // The area keeps a count of taken posts next to the owners in the posts themselves. The two
    // have to agree, or posts would be offered that are not free.
    EXPECT_EQ(south->areas[0]->taken[0], 2);
    for (const SRouteEntry* post : held) {
        const CPlayer* holder = Combat().FindPlayer(post->owner);
        ASSERT_NE(holder, nullptr);
        EXPECT_EQ(holder->GetFaction(), FACTION_MILITIA);
        // A post without path points is a fixed place, so its holder must stand there. The holder
        // of a patrol post may be anywhere along its path, so his position is not checked.
        if (post->path.points.empty()) {
            EXPECT_LT(holder->GetPosition().Distance(post->placement.position), 2.0f);
        }
    }
    EXPECT_NE(held[0]->owner, held[1]->owner);

    // The level side groups the mercenaries under their squad and the
    // garrison under its strategic squad.
    const CLevelSide::SquadGroups& groups = instance.GetLevelSide()->GetSquadGroups();
    ASSERT_EQ(groups.count(playerSquadId), 1u);
    EXPECT_EQ(groups.at(playerSquadId).size(), 3u);
    const CWorldObjectLocation* farm =
        World().GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId);
    // Garrison squads are keyed from a base offset and player squads by their plain id, so two
    // squads with the same number do not share a group.
    const int32_t garrisonKey = CLevelSide::NPC_SQUAD_KEY_BASE + farm->GetStationedSquad()->GetId();
    ASSERT_EQ(groups.count(garrisonKey), 1u);
    EXPECT_EQ(groups.at(garrisonKey).size(), 2u);

    // The free places' named characters: the barkeep and the smuggler.
    EXPECT_NE(Combat().FindPlayerByName("Barkeep"), nullptr);
    EXPECT_NE(Combat().FindPlayerByName("Smuggler"), nullptr);
    // The level side exists once the build is done.
    EXPECT_NE(instance.GetLevelSide(), nullptr);
}

// The garrison of two grows to five, matching the south's four places and one patrol path, so a
// patrol post must be held as firmly as a fixed one.
TEST_F(LevelEntryTest, PatrolPostsStayWithTheirHolders)
{
    // Five members for the south's five role-0 posts: each gets its own.
    for (const char* name : {"Gunman", "Gunman", "General"})
        World().GetTroopManager().GetNPCSquads().back()->AddMember(name);
    // The level is built only now, after the squad has grown, because the posts are handed out
    // while StartLevel places the parties.
    LoadYard();
    ASSERT_TRUE(system->CreateLevelInstance("yard"));
    ASSERT_TRUE(system->StartLevel());
    SRouteNode* south = Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId);
    ASSERT_NE(south, nullptr);
    std::vector<int32_t> owners;
    for (const auto& post : south->areas[0]->posts[0])
        owners.push_back(post->owner);
    std::sort(owners.begin(), owners.end());
    // After sorting, equal owners stand side by side, and std::unique returns the end only if
    // there were none. Two free posts would fail here as well, since they share the value for no
    // owner.
    EXPECT_EQ(std::unique(owners.begin(), owners.end()), owners.end()) << "no post holds two";
    EXPECT_EQ(std::count(owners.begin(), owners.end(), ROUTE_NO_OWNER), 0);
}


// The yard entered, with a plain brain for every AI role so that the
// orders the rules give can be read.
class LevelRunTest : public LevelEntryTest {
protected:
    void SetUp() override
    {
        LevelEntryTest::SetUp();
        // The factory has to be in place before StartLevel, where the AI controls are made and ask
        // for their brains. LevelEntryTest starts no level in its own SetUp, which leaves room for
        // this.
        system->GetControls().GetArmy().SetBrainFactory([](int32_t, const CBrainInfo& info) {
            return std::make_unique<CBrain>(info, std::make_unique<CAlertManager>());
        });
        LoadYard();
        ASSERT_TRUE(system->CreateLevelInstance("yard"));
        ASSERT_TRUE(system->StartLevel());
    }

    // Side is passed in and out: the caller gives a wish, and placing the character may overwrite
    // it with the side of his faction. The result is null when the character is refused.
    CPlayer* Place(const std::string& name, int32_t& side, int32_t behaviour, int32_t faction = 6,
                   int32_t locationId = -1, const CMatVector3& position = CMatVector3(170.0f, 0.0f, 60.0f))
    {
        SCharacterPlacement where;
        where.behaviour = behaviour;
        where.position = position;
        where.locationId = locationId;
        return system->CreatePlayerForCharacter(name, side, where, faction);
    }
    // A pistol in hand with a full magazine.
    static void Arm(CWorldCharacter& character)
    {
        CWorldCharacterInventory& inventory = character.GetInventory();
        ASSERT_NE(inventory.AddItem(kKitPistol, true), -1);
        // Adding the pistol may already have put it in hand, in which case there is nothing left
        // to equip; the second half accepts that outcome.
        ASSERT_TRUE(inventory.EquipFirstWeapon() ||
                    inventory.GetSlotItemDescription(CWorldCharacterInventory::SLOT_WEAPON, 0) != nullptr);
        inventory.RefillAmmoSlot(1000);
        if (CItemStack* ammo = inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0))
            ammo->count = 12;  // the kit pistol's clip
    }
    // Gives the queued orders from first to last. The list is also empty when the character has no
    // AI control or no brain, so a test that needs the control has to check it separately.
    std::vector<int32_t> OrderKinds(const CPlayer& player)
    {
        std::vector<int32_t> kinds;
        const CPlayerControlAI* control = system->GetControls().GetArmy().FindControl(player.GetId());
        if (control == nullptr || control->GetBrain() == nullptr)
            return kinds;
        for (const CPlayerCommand& command : control->GetBrain()->GetInfo().order.commands)
            kinds.push_back(command.kind);
        return kinds;
    }
};

// Covers how a named character is judged when he is placed: the dead are refused, and others get
// their faction and side settled by what they are in the world, not by the side that was asked
// for.
TEST_F(LevelRunTest, ANamedPlaceTakesTheSideOfTheCharactersFaction)
{
    CWorldCharacter* dead = World().FindCharacterByName("Lena");
    ASSERT_NE(dead, nullptr);
    ASSERT_EQ(dead->GetFaction(), FACTION_MERCENARIES);
    dead->SetFlags(dead->GetFlags() | CWorldCharacter::FLAG_DEAD);
    // Army4 is given the mercenary faction while his template keeps another. That mismatch is what
    // has him refused below.
    CWorldCharacter* turned = World().GetOrCreateCharacter("Army4", 6, false);
    ASSERT_NE(turned, nullptr);
    turned->SetFaction(FACTION_MERCENARIES);
    // Rookie may not exist before he is first placed, so the check runs only if he is found.
    if (const CWorldCharacter* rookie = World().FindCharacterByName("Rookie")) {
        ASSERT_EQ(World().GetTroopManager().FindEntryByCharacterName(*rookie), nullptr) << "not hired before";
    }

    const struct {
        const char* name;
        bool placed;
        int32_t side;
        int32_t faction;
    } cases[] = {
        {"Army2", true, 3, FACTION_ARMY},     // the enemy army
        {"Smuggler", true, 6, 5},             // faction 4 turns neutral
        {"Mutt", true, 7, 5},                 // a neutral creature
        {"Barkeep", true, 6, 5},              // a neutral person
        {"Lena", false, 6, FACTION_MERCENARIES},  // dead
        {"Army4", false, 6, FACTION_MERCENARIES},  // hired, but no mercenary
        {"Rookie", true, 6, FACTION_MERCENARIES},  // a mercenary, who gets a troop entry
    };
    for (const auto& c : cases) {
        // The level may have placed the character already. His control goes first and the player
        // after it, because the id for both calls is read from the player.
        if (CPlayer* old = Combat().FindPlayerByName(c.name)) {
            system->GetControls().RemoveControl(old->GetId());
            Combat().RemovePlayer(old->GetId());
        }
        // Reset for each case. A refused character must leave it alone, so those rows expect the 6
        // that went in.
        int32_t side = 6;
        CPlayer* player = Place(c.name, side, 1);
        EXPECT_EQ(player != nullptr, c.placed) << c.name;
        EXPECT_EQ(side, c.side) << c.name;
        CWorldCharacter* character = World().FindCharacterByName(c.name);
        ASSERT_NE(character, nullptr) << c.name;
        EXPECT_EQ(character->GetFaction(), c.faction) << c.name;
        // Goes by the template's faction, not the current one, so that Army4 with his borrowed
        // faction is not meant. A mercenary who is placed must have a troop entry afterwards.
        if (character->GetTemplate().faction == FACTION_MERCENARIES && c.placed) {
            EXPECT_NE(World().GetTroopManager().FindEntryByCharacterName(*character), nullptr) << c.name;
        }
        if (player != nullptr) {
            EXPECT_EQ(Combat().FindPlayer(player->GetId()), player);
            EXPECT_NE(system->GetControls().FindAnyControl(player->GetId()), nullptr) << c.name;
        }
    }
}

// Recruiting touches several records that must change together: faction, troop entry, controls and
// the level side's groups. Missing one would leave the character with two controllers or in no
// squad.
TEST_F(LevelRunTest, ARecruitJoinsTheSquadOfTheNamedMember)
{
    // The barkeep the level placed at his place.
    CPlayer* player = Combat().FindPlayerByName("Barkeep");
    ASSERT_NE(player, nullptr);
    ASSERT_NE(system->GetControls().GetArmy().FindControl(player->GetId()), nullptr);
    CWorldCharacter& barkeep = player->GetCharacter();
    EXPECT_FALSE(system->RecruitCharacter(*World().FindCharacterByName("Lena"), "Viktor")) << "not in the level";
    ASSERT_TRUE(system->RecruitCharacter(barkeep, "Viktor"));
    EXPECT_EQ(barkeep.GetFaction(), FACTION_MERCENARIES);
    CWorldObjectPlayer* entry = World().GetTroopManager().FindEntryByCharacterName(barkeep);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSquadIndex(), playerSquadId);
    EXPECT_NE(system->GetControls().FindControlByCharacterId(player->GetId()), nullptr) << "on the human side";
    const CLevelSide::SquadGroups& groups = system->GetLevelInstance()->GetLevelSide()->GetSquadGroups();
    ASSERT_EQ(groups.count(playerSquadId), 1u);
    const std::vector<int32_t>& squad = groups.at(playerSquadId);
    EXPECT_NE(std::find(squad.begin(), squad.end(), player->GetId()), squad.end()) << "grouped with Viktor";
    // The AI control is gone, so the character is not steered by both sides at once.
    EXPECT_EQ(system->GetControls().GetArmy().FindControl(player->GetId()), nullptr);
}

namespace {

// Whether the level side groups the character under any squad key.
bool IsGrouped(const CLevelSide& side, int32_t characterId)
{
    // All groups are searched because the caller cares only whether the character is in one, not
    // under which key.
    for (const auto& [key, ids] : side.GetSquadGroups()) {
        if (std::find(ids.begin(), ids.end(), characterId) != ids.end())
            return true;
    }
    return false;
}

}  // namespace

// One call decides by the weapon alone. Armed, the character joins the garrison of his place;
// armed with a magazine that is not full, he also reloads; without a weapon he leaves it again.
// The same character goes through all three in turn.
TEST_F(LevelRunTest, MilitiaMembershipFollowsTheWeapon)
{
    CWorldObjectLocation& farm = *World().GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId);
    const size_t garrison = farm.GetStationedSquad()->GetMembers().size();
    int32_t side = 5;
    // The place's id ties him to the south farm, which is where the garrison to join is found.
    CPlayer* gunman = Place("Gunman", side, 3, 5, ToolLevelFixture::kSouthLocationId);
    ASSERT_NE(gunman, nullptr);
    CWorldCharacter& character = gunman->GetCharacter();
    ASSERT_EQ(character.GetFaction(), 5);
    CWorldCharacterInventory& inventory = character.GetInventory();
    Arm(character);
    const SItemDefinition* weapon = inventory.GetSlotItemDescription(CWorldCharacterInventory::SLOT_WEAPON, 0);
    ASSERT_NE(weapon, nullptr);
    ASSERT_EQ(weapon->kind, ITEM_KIND_WEAPON);
    // The magazine has to be full at the first call, or a reload would already be among the orders
    // and the second step would prove nothing.
    ASSERT_GE(inventory.GetMagazineFillRatio(), 0.999f);

    // Armed, he joins: only the outfit changes.
    ASSERT_TRUE(system->UpdateMilitiaMembership(character));
    EXPECT_EQ(character.GetFaction(), FACTION_MILITIA);
    EXPECT_EQ(farm.GetStationedSquad()->GetMembers().size(), garrison + 1);
    // Kept for the later check too; the level side stays the same object while the level runs.
    const CLevelSide& levelSide = *system->GetLevelInstance()->GetLevelSide();
    EXPECT_TRUE(IsGrouped(levelSide, gunman->GetId())) << "grouped with the garrison he joined";
    std::vector<int32_t> kinds = OrderKinds(*gunman);
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), CPlayerCommand::ChangeOutfit);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), int32_t(CPlayerCommand::ChangeArmament)), 0);

    // A half-full magazine: a short wait, then a reload, at the end.
    CItemStack* ammo = inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0);
    ASSERT_NE(ammo, nullptr);
    // From 12 rounds to 6, which is low enough to call for a reload.
    ammo->count = int16_t(ammo->count / 2);
    ASSERT_TRUE(system->UpdateMilitiaMembership(character));
    const CPlayerControlAI* control = system->GetControls().GetArmy().FindControl(gunman->GetId());
    ASSERT_NE(control, nullptr);
    const auto& commands = control->GetBrain()->GetInfo().order.commands;
    // The wait and the reload are added behind the orders already queued, so both are read from
    // the back of the list.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[commands.size() - 2].kind, CPlayerCommand::Wait);
    // The wait lies from 0 up to but not including 1, so the test checks the range and not a fixed
    // value.
    EXPECT_GE(commands[commands.size() - 2].value, 0.0f);
    EXPECT_LT(commands[commands.size() - 2].value, 1.0f);
    EXPECT_EQ(commands.back().kind, CPlayerCommand::Reload);

    // Unarmed, he leaves: armament, then outfit.
    CItemStack taken;
    inventory.TakeSlot(CWorldCharacterInventory::SLOT_WEAPON, 0, taken);
    ASSERT_TRUE(system->UpdateMilitiaMembership(character));
    // Which faction he falls back to is left open; what counts is that he is no longer militia and
    // that squad and group are both one smaller.
    EXPECT_NE(character.GetFaction(), FACTION_MILITIA);
    EXPECT_EQ(farm.GetStationedSquad()->GetMembers().size(), garrison);
    EXPECT_FALSE(IsGrouped(levelSide, gunman->GetId())) << "no longer pulls the garrison's position";
    kinds = OrderKinds(*gunman);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[0], CPlayerCommand::ChangeArmament);
    EXPECT_EQ(kinds[1], CPlayerCommand::ChangeOutfit);
}

// Membership needs the level side to regroup the character. If it is missing, the call must refuse
// before it changes anything, or faction and squad would move while the groups do not.
TEST_F(LevelRunTest, WithoutALevelSideNothingChanges)
{
    int32_t side = 5;
    CPlayer* gunman = Place("Gunman", side, 3, 5, ToolLevelFixture::kSouthLocationId);
    ASSERT_NE(gunman, nullptr);
    CWorldCharacter& character = gunman->GetCharacter();
    Arm(character);
    // The level side is not there yet, as between placing and finishing.
    system->GetLevelInstance()->DropLevelSide();
    CPlayerControlAI* control = system->GetControls().GetArmy().FindControl(gunman->GetId());
    ASSERT_NE(control, nullptr);
    // The brain is compared by address, so even replacing it with an equal one would be noticed.
    const CBrain* brain = control->GetBrain();
    const std::vector<int32_t> kinds = OrderKinds(*gunman);
    const CWorldObjectNPCSquad& garrison =
        *World().GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId)->GetStationedSquad();
    const size_t stationed = garrison.GetMembers().size();
    EXPECT_FALSE(system->UpdateMilitiaMembership(character));
    EXPECT_EQ(character.GetFaction(), 5);
    EXPECT_EQ(control->GetBrain(), brain);
    EXPECT_EQ(OrderKinds(*gunman), kinds);
    EXPECT_EQ(garrison.GetMembers().size(), stationed);
    // A character without an AI control is refused too.
    EXPECT_FALSE(system->UpdateMilitiaMembership(*World().FindCharacterByName("Viktor")));
}

// A pause must hold back time as well as movement. The order is given before the pause, so there
// is something that would move if a paused tick let it through.
TEST_F(LevelRunTest, APausedTickMovesNothing)
{
    std::map<int32_t, CMatVector3> positions;
    for (const auto& [id, player] : Combat().GetPlayers())
        positions[id] = player->GetPosition();
    // Viktor is told to walk off.
    CPlayer* viktor = Combat().FindPlayerByName("Viktor");
    ASSERT_NE(viktor, nullptr);
    CPlayerControlLocal* control = system->GetControls().FindControlByCharacterId(viktor->GetId());
    ASSERT_NE(control, nullptr);
    control->PushGotoCommand(CMatVector3(170.0f, 0.0f, 60.0f));
    // The north tank would keep the level in combat once it runs.
    for (const auto& [id, vehicle] : Combat().GetVehicles()) {
        // The table also holds the target dummy, which has no turret; the cast gives null for it
        // and it is passed over.
        if (auto* tank = dynamic_cast<CVehicleTank*>(vehicle))
            tank->GetTurret().state = STankTurret::STATE_OFF;
    }
    // Compared exactly later on: with no time added at all, the value has to stay the same to the
    // last bit.
    const float quiet = Combat().GetQuietTime();
    const uint32_t clock = World().GetGameTime();

    // Ten ticks of 0.25 are 2.5 seconds, long enough for a walk to show.
    for (int i = 0; i < 10; ++i)
        system->Update(0.25f, true, i);
    EXPECT_TRUE(system->GetControls().IsPaused());
    EXPECT_TRUE(control->IsQueueMode()) << "the local controls are marked paused";
    EXPECT_EQ(Combat().GetQuietTime(), quiet) << "no combat time passes";
    EXPECT_EQ(World().GetGameTime(), clock);
    for (const auto& [id, player] : Combat().GetPlayers())
        EXPECT_EQ(player->GetPosition().Distance(positions[id]), 0.0f) << player->GetCharacter().GetName();

    // Running again, time passes and Viktor walks.
    EXPECT_EQ(viktor->GetAction(), nullptr);
    // The same step with the pause off, 5 seconds in all. The quiet time can now grow because the
    // tank that would keep up the fight was switched off.
    for (int i = 0; i < 20; ++i)
        system->Update(0.25f, false, i);
    EXPECT_FALSE(system->GetControls().IsPaused());
    EXPECT_FALSE(control->IsQueueMode());
    EXPECT_GT(Combat().GetQuietTime(), quiet);
}

// The instance is the quests' window onto the level: it counts kills, finds players and receives
// what a reward cannot fit into an inventory.
TEST_F(LevelRunTest, AQuestCountsAKillAndDropsItsRewardBesideThePlayer)
{
    CSystemLevelInstance& instance = *system->GetLevelInstance();
    // The two spellings differ in case and the question is asked in a third, so counting 2 shows
    // that case is ignored.
    Combat().GetKilledNames().push_back("Army2");
    Combat().GetKilledNames().push_back("army2");
    EXPECT_EQ(instance.CountKilledNamed("ARMY2"), 2);
    // The hunt (three wolves) counts the level's kills through the level.
    CWorldQuestManager& quests = World().GetQuestManager();
    const CQuestState* hunt = quests.FindQuestById(10);
    ASSERT_NE(hunt, nullptr);
    ASSERT_FALSE(hunt->GetProgress().empty());
    // Only the growth is checked, so any progress already there does not matter.
    const int32_t before = hunt->GetProgress()[0].value;
    for (int i = 0; i < 3; ++i)
        Combat().GetKilledNames().push_back("Wolf");
    quests.ProcessPendingEvents(World(), &instance.GetLevel(), &instance, nullptr);
    EXPECT_EQ(hunt->GetProgress()[0].value - before, 3);
    CPlayer* viktor = Combat().FindPlayerByName("Viktor");
    ASSERT_NE(viktor, nullptr);
    CQuestPlayer* quest = instance.FindPlayer(viktor->GetId());
    ASSERT_NE(quest, nullptr);
    // Compared by address: the quest must work on the character himself, or rewards would go into
    // a copy.
    EXPECT_EQ(&quest->GetWorldCharacter(), &viktor->GetCharacter());
    EXPECT_EQ(instance.FindPlayer(-7), nullptr);
    std::vector<CMatVector3> positions;
    instance.CollectPlayerPositions(positions);
    EXPECT_EQ(positions.size(), Combat().GetPlayers().size());

    // An item reward that does not fit lands in a pile beside him.
    CQuestReward reward;
    reward.itemIds[0] = kKitPistol;
    // Forty is more than he can carry, so some must be left over for the pile.
    reward.counts[0] = 40;
    CQuestState::ApplyReward(nullptr, "test", reward, World(), quest, &instance);
    const CCombatItemContainer* pile = nullptr;
    for (CCombatItem* item : Items(COMBAT_ITEM_CONTAINER)) {
        if (static_cast<CCombatItemContainer*>(item)->IsPile())
            pile = static_cast<CCombatItemContainer*>(item);
    }
    ASSERT_NE(pile, nullptr);
    // Dropped where he stands (without a physics floor here the pile
    // settles on the mesh near him).
    size_t pistols = 0;
    for (const auto& [slot, stack] : pile->GetContainer().GetSlots())
        pistols += stack.id == kKitPistol ? size_t(stack.count) : 0;
    EXPECT_GT(pistols, 0u);
    // Together with the check above, this asks for a true split: some pistols in the pile, but not
    // all forty.
    EXPECT_LT(pistols, 40u) << "what he could carry he carries";
    EXPECT_FALSE(pile->GetContainer().IsEmpty());
}

// Two ways of having no good spawn point. If candidates exist but all are poor, the best one is
// used; if there are no candidates, the party is left out and no spawn point is recorded.
TEST_F(LevelRunTest, ABlockedLevelPlacesTheBestCandidateOrNobody)
{
    CSystemLevelInstance& instance = *system->GetLevelInstance();
    // Only writes down what it is asked to create. Returning null means that no player comes into
    // the combat, so the placement logic is tested alone.
    struct SFactory : CLevelCharacterFactory {
        CPlayer* CreatePlayerForCharacter(const std::string& name, int32_t&, const SCharacterPlacement& where,
                                          int32_t) override
        {
            placed.emplace_back(name, where.position);
            return nullptr;
        }
        std::vector<std::pair<std::string, CMatVector3>> placed;
    };
    SLevelParty party;
    party.members = {"Army2", "Army2", "Army2"};
    party.side = 2;
    // In level units this is x (140 - 130) * 10 = 100 and z (435 - 430) * 10 = 50, inside the
    // south half.
    party.position = CMatVector2(435.0f, 140.0f);
    party.behaviourMode = 4;
    const std::vector<SLevelSquad> squads{SLevelSquad(party)};

    // Mines on a lattice of 40 over the whole level: no candidate is far
    // enough from one, so the best seen is taken.
    for (float x = 0.0f; x <= 200.0f; x += 40.0f) {
        // Six by six mines. The point farthest from all of them is the middle of a cell, about
        // 28.3 units away, which is less than the 30 plus clearance that a good spawn point needs.
        for (float z = 0.0f; z <= 200.0f; z += 40.0f)
            CCombatItemMine::Create(Combat(), 2, -1, 140, CMatVector3(x, 0.0f, z));
    }
    SFactory mined;
    // StartLevel has already recorded the player squad's point, so the test looks for one more.
    const size_t before = instance.GetSpawnPoints().size();
    instance.PlaceTemplateCharacters(squads, mined);
    EXPECT_EQ(mined.placed.size(), 3u);
    EXPECT_EQ(instance.GetSpawnPoints().size(), before + 1);

    // No spawn region at all: nothing snaps, the party is skipped.
    Reenter();
    CSystemLevelInstance& bare = *system->GetLevelInstance();
    SFactory none;
    // The regions of the first build are on the mesh still; a fresh mesh
    // has none.
    system->ReleaseLevel();
    system->UnloadLevel();
    LoadYard();
    ASSERT_TRUE(system->CreateLevelInstance("yard"));
    // The same steps as BuildItems without MarkSpawnRegions, which leaves no marked polygon on the
    // fresh mesh to snap a candidate to.
    CSystemLevelInstance& unmarked = *system->GetLevelInstance();
    unmarked.BuildLevelItems();
    unmarked.BuildRouteNetwork();
    (void)bare;
    unmarked.PlaceTemplateCharacters(squads, none);
    EXPECT_TRUE(none.placed.empty());
    EXPECT_TRUE(unmarked.GetSpawnPoints().empty());
}

// Concealment joins two sources: what the character wears and the ground the strategic map has at
// his level position. The same jacket therefore hides him well in one half and badly in the other.
TEST_F(LevelRunTest, ConcealmentFollowsTheGroundOfTheStrategicMap)
{
    constexpr int16_t kJacket = 300;
    SItemClothingData jacket = SItemClothingData::Defaults(0);
    // The attributes are percentages: 60 gives a concealment of 0.6 in the woods and 10 gives 0.1
    // in the desert, the two values expected below.
    jacket.camoWoods = 60;
    jacket.camoDesert = 10;
    CItemDefinitionTable& table = system->GetCharacterDatabase().GetItemTable();
    table.Register(kJacket, CreateClothingDefinition(kJacket, 0, jacket));
    CWorldCharacter& lena = *World().FindCharacterByName("Lena");
    ASSERT_NE(lena.GetInventory().AddItem(kJacket, true), -1);
    ASSERT_EQ(lena.GetInventory().SumClothingAttribute(2), 60);

    // The level's south half lies on open ground (woods), its north half on
    // the desert of the strategic map.
    const struct {
        CMatVector3 point;
        float concealment;
    } cases[] = {{CMatVector3(50.0f, 0.0f, 50.0f), 0.6f}, {CMatVector3(50.0f, 0.0f, 150.0f), 0.1f}};
    for (const auto& c : cases) {
        // In the second pass she stands in the level from the first one, so control and player are
        // removed before she is placed again. The jacket stays with her, as it belongs to the
        // world character.
        if (CPlayer* old = Combat().FindPlayerByName("Lena")) {
            system->GetControls().RemoveControl(old->GetId());
            Combat().RemovePlayer(old->GetId());
        }
        int32_t side = 0;
        CPlayer* player = Place("Lena", side, 3, 6, -1, c.point);
        ASSERT_NE(player, nullptr);
        // The position has to be set before the update, because the update is what works out the
        // concealment from the ground under it.
        player->SetGroundPosition(c.point);
        player->Update(0.1f, Combat());
        EXPECT_NEAR(player->concealment, c.concealment, 1e-5f) << c.point.z;
    }
}

// Ending a level by release and by a new game must clear the same things. The controls refer to
// players of that level, so none may be left once it is gone.
TEST_F(LevelRunTest, ReleasingOrANewGameDropsTheLevelAndItsControls)
{
    for (bool newGame : {false, true}) {
        // The first pass uses the level started by SetUp. The second finds none, since the first
        // pass released and unloaded it, and builds it again.
        if (system->GetLevelInstance() == nullptr) {
            LoadYard();
            ASSERT_TRUE(system->CreateLevelInstance("yard"));
            ASSERT_TRUE(system->StartLevel());
        }
        // Makes sure there is something to drop; otherwise the checks for empty lists below would
        // pass without meaning anything.
        ASSERT_FALSE(system->GetControls().GetLocalControls().empty());
        ASSERT_FALSE(system->GetControls().GetArmy().GetControls().empty());
        if (newGame)
            system->NewGame(false);
        else
            system->ReleaseLevel();
        EXPECT_EQ(system->GetLevelInstance(), nullptr) << newGame;
        EXPECT_TRUE(system->GetControls().GetLocalControls().empty()) << newGame;
        EXPECT_TRUE(system->GetControls().GetArmy().GetControls().empty()) << newGame;
        // The mesh outlives the level and tells nobody that is gone.
        Logic::CObject blocker;
        blocker.position = CMatVector3(130.0f, 0.0f, 5.0f);
        blocker.extents = CMatVector3(6.0f, 4.0f, 8.0f);
        // Changes mesh flags after the instance has gone. Were the level still registered with the
        // mesh, this call would reach a destroyed object.
        system->GetNavMesh()->ToggleObjectAreaFlags(blocker, kNavPolyClosed, 100, true);
        // Ticks without a level do nothing.
        system->Update(0.25f, false, 0);
        system->UnloadLevel();
    }
}

// Runs on LevelEntryTest and so without the plain brains of LevelRunTest. What frees the posts
// here is the level's own tick.
TEST_F(LevelEntryTest, APostIsFreeAgainWhenItsHolderDiesOrLeaves)
{
    // The AI's own brains are not there to let their posts go.
    LoadYard();
    ASSERT_TRUE(system->CreateLevelInstance("yard"));
    ASSERT_TRUE(system->StartLevel());
    SRouteNode* south = Combat().GetRouteNetwork().FindNodeById(ToolLevelFixture::kSouthLocationId);
    ASSERT_NE(south, nullptr);
    SRouteArea& area = *south->areas[0];
    // Ids and not players, because one of the holders is removed from the combat below.
    std::vector<int32_t> holders;
    for (const auto& post : area.posts[0]) {
        if (post->owner != ROUTE_NO_OWNER)
            holders.push_back(post->owner);
    }
    ASSERT_EQ(holders.size(), 2u);
    system->Update(0.1f, false, 0);
    EXPECT_EQ(area.taken[0], 2) << "held while they live";

    // One dies, the other leaves the level.
    CPlayer* dying = Combat().FindPlayer(holders[0]);
    ASSERT_NE(dying, nullptr);
    // The dead player stays in the combat, so the post must be freed for the dead flag alone; the
    // other holder is really gone and his id leads to nobody.
    dying->GetCharacter().SetFlags(dying->GetCharacter().GetFlags() | CWorldCharacter::FLAG_DEAD);
    system->GetControls().RemoveControl(holders[1]);
    Combat().RemovePlayer(holders[1]);
    system->Update(0.1f, false, 1);
    // Owners and counter have to be cleared together: a count left at 2 would make the area look
    // occupied with all its posts free.
    EXPECT_EQ(area.taken[0], 0);
    for (const auto& post : area.posts[0])
        EXPECT_EQ(post->owner, ROUTE_NO_OWNER);
}

// Once the way has left the level, the rest of it is dropped even though it comes back in. Keeping
// the last leg would send the party across the level along a line it never travels.
TEST_F(LevelInstanceTest, ATravellingSquadsWayIsCutWhereItLeavesTheLevel)
{
    CSystemLevelInstance& instance = BuildItems();
    // Into the level, far out of it, and back.
    CWorldObjectNPCSquad& army = ArmyLeavingTheLevel();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(army.TravelToPosition(CMatVector2(444.0f, 142.0f), CWorldObjectSquad::MODE_STRAIGHT, true));
    std::vector<CMatVector2> route;
    army.GetRoutePoints(route);
    // Starts at the size, which means not found, and the loop ends at the first hit. Map y 160 is
    // level x (160 - 130) * 10 = 300, clearly outside a level of 200.
    size_t firstFar = route.size();
    for (size_t i = 0; i < route.size() && firstFar == route.size(); ++i) {
        if (route[i].y > 160.0f)
            firstFar = i;
    }
    ASSERT_LT(firstFar + 1, route.size()) << "a point in the level follows the far one";

    const SLevelParty party = TravellingParty(army);
    std::vector<SLevelSquad> squads{SLevelSquad(party)};
    instance.MapSquadPaths(squads);
    const std::vector<CMatVector3>& points = squads[0].points;
    // Up to the far point, clamped into the level; nothing after it.
    EXPECT_EQ(points.size(), firstFar + 1);
    for (const CMatVector3& point : points) {
        EXPECT_GE(point.x, 0.0f);
        EXPECT_LE(point.x, ToolLevelFixture::kSize);
        EXPECT_GE(point.z, 0.0f);
        EXPECT_LE(point.z, ToolLevelFixture::kSize);
    }
    ASSERT_FALSE(points.empty());
    // The far point at level x 1700 is pulled back to the edge at 200; the tolerance of 5 leaves
    // room for where exactly it is set down.
    EXPECT_NEAR(points.back().x, ToolLevelFixture::kSize, 5.0f) << "the far point at the level's edge";
}

// The same squad is mapped twice, once with the usual box and once with its two corners exchanged.
// Clamping to the corners as given would put every point on the wrong side, so they have to be put
// in order first.
TEST_F(LevelInstanceTest, ALevelBoxGivenCornerToCornerTheOtherWayRoundCutsTheSameWay)
{
    CSystemLevelInstance& instance = BuildItems();
    const CWorldObjectNPCSquad& army = ArmyLeavingTheLevel();
    ASSERT_FALSE(HasFailure());
    const SLevelParty party = TravellingParty(army);

    std::vector<SLevelSquad> ordered{SLevelSquad(party)};
    instance.MapSquadPaths(ordered);
    // At least two points are required, so that the comparison below cannot succeed on two empty
    // lists.
    ASSERT_GE(ordered[0].points.size(), 2u);
    system->GetLevel()->SetBounds(CMatBox(CMatVector3(ToolLevelFixture::kSize, 30.0f, ToolLevelFixture::kSize),
                                          CMatVector3(0.0f, 0.0f, 0.0f)));
    std::vector<SLevelSquad> swapped{SLevelSquad(party)};
    instance.MapSquadPaths(swapped);
    ASSERT_EQ(swapped[0].points.size(), ordered[0].points.size());
    for (size_t i = 0; i < ordered[0].points.size(); ++i) {
        EXPECT_NEAR(swapped[0].points[i].x, ordered[0].points[i].x, 1e-3f) << i;
        EXPECT_NEAR(swapped[0].points[i].y, ordered[0].points[i].y, 1e-3f) << i;
        EXPECT_NEAR(swapped[0].points[i].z, ordered[0].points[i].z, 1e-3f) << i;
    }
}

// Here the running level is neither released nor unloaded before the next one is loaded, so
// creating the new instance has to clear the controls of the old one by itself.
TEST_F(LevelRunTest, ANewLevelInstanceOverARunningOneDropsItsControls)
{
    ASSERT_FALSE(system->GetControls().GetLocalControls().empty());
    LoadYard();
    ASSERT_TRUE(system->CreateLevelInstance("yard"));
    EXPECT_TRUE(system->GetControls().GetLocalControls().empty());
    EXPECT_TRUE(system->GetControls().GetArmy().GetControls().empty());
    ASSERT_TRUE(system->StartLevel());
    // Three ticks with the middle one paused, so the new level is taken into a pause and out of it
    // again.
    for (int i = 0; i < 3; ++i)
        system->Update(0.25f, i == 1, i);
    // Exactly the three mercenaries: a control left over from the first level would make it more.
    EXPECT_EQ(system->GetControls().GetLocalControls().size(), 3u);
}

// Recruiting has to take the character out of his old group as well as add him to the new one.
// Left in both, he would count for the garrison and the player squad at once.
TEST_F(LevelRunTest, ARecruitFromTheGarrisonLeavesItsSquadsGroup)
{
    const CWorldObjectNPCSquad& garrison =
        *World().GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId)->GetStationedSquad();
    const int32_t garrisonKey = CLevelSide::NPC_SQUAD_KEY_BASE + garrison.GetId();
    const CLevelSide& side = *system->GetLevelInstance()->GetLevelSide();
    // The starting size shows that the garrison's group exists before the recruiting, so his
    // absence afterwards is a real change.
    ASSERT_EQ(side.GetSquadGroups().at(garrisonKey).size(), 2u);
    CPlayer* gunman = Combat().FindPlayerByName("Gunman");
    ASSERT_NE(gunman, nullptr);
    ASSERT_TRUE(system->RecruitCharacter(gunman->GetCharacter(), "Mara"));
    const std::vector<int32_t>& left = side.GetSquadGroups().at(garrisonKey);
    EXPECT_EQ(std::count(left.begin(), left.end(), gunman->GetId()), 0) << "gone from the garrison's group";
    const std::vector<int32_t>& joined = side.GetSquadGroups().at(playerSquadId);
    EXPECT_EQ(std::count(joined.begin(), joined.end(), gunman->GetId()), 1);
    // A second offer finds him hired already: refused, nothing changes.
    EXPECT_FALSE(system->RecruitCharacter(gunman->GetCharacter(), "Mara"));
    // Still exactly one entry, so the refused second offer did not add him to the group again.
    EXPECT_EQ(std::count(joined.begin(), joined.end(), gunman->GetId()), 1);
}
}  // namespace
}  // namespace LogicTest
