// The game system and the rules on the demo set's five archives, mounted as
// the program mounts them, with the program's relative data folder: the
// files of different kinds fit together the way the game joins them (the
// descriptions on their models, the weapons on the character set's model,
// the level with its grid and map setting).
#include "tests/tools/demodata/game/DemoDataGameTestSupport.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "filesystem/FsDecipher.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsPak.h"
#include "game/EntityDescriptions.h"
#include "game/EquipmentBase.h"
#include "game/ItemDescriptionSets.h"
#include "game/KvSystem.h"
#include "game/Level.h"
#include "game/PlayerDisplay.h"
#include "game/PlayerResources.h"
#include "game/TargetContext.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemContainer.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemMine.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerControl.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "logic/world/ItemDefinition.h"
#include "logic/tactical/PlayerSquad.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ThrowGeometry.h"
#include "logic/tactical/Vehicle.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "logic/world/ItemDefinitionTable.h"
#include "navigation/NavMesh.h"
#include "navigation/NavMoveEntities.h"
#include "physics/PskActor.h"
#include "game/Tutorial.h"
#include "game/TutorialNames.h"
#include "base/BaseLog.h"
#include "logic/ai/KnowledgeHuman.h"
#include "tests/support/ScriptedInput.h"
#include "logic/tactical/Grid.h"
#include "physics/PskMain.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldTrader.h"
#include "tools/demodata/DemoDataArchives.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/visual/ToolYardVisual.h"
#include "visual/VisGroups.h"
#include "visual/VisTemplates.h"
#include "visual/world/VisLevel.h"
#include "visual/world/VisSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace Yard = ToolYardGame;
using systemtest::ExitCodes;
using systemtest::FileErrors;

using demodatagame::DemoDataGameTest;
using demodatagame::DemoDataKvGameTest;

TEST_F(DemoDataGameTest, MainDefinitionsReadWithEveryTemplateTheyName)
{
    CBaseProgress progress;
    EXPECT_TRUE(system->LoadDefinitions("main", progress, false));
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());

    // The yard's models, the weapons' models and every clip template the
    // animation library asks for.
    for (uint32_t id : {Yard::kWallsTemplate, Yard::kRoofTemplate, Yard::kCrateTemplate, Yard::kDoorLeafTemplate,
                        Tools::kRifleTemplateId, Tools::kLauncherTemplateId, Tools::kAttachmentTemplateId,
                        Tools::kPlainRifleTemplateId})
        EXPECT_NE(Templates().FindResourceTemplate(id), nullptr) << id;
    for (uint32_t id : Tools::DemoAnimationTemplateIds())
        EXPECT_NE(Templates().FindAnimationTemplate(id), nullptr) << id;

    // main.dsc: each description the level places, on its model.
    const Game::CEntityDescriptionSet* descriptions = system->GetEntityDescriptions();
    ASSERT_NE(descriptions, nullptr);
    const struct {
        uint32_t description;
        uint32_t model;
    } placed[] = {{Yard::kWallsDescription, Yard::kWallsTemplate},
                  {Yard::kRoofDescription, Yard::kRoofTemplate},
                  {Yard::kCrateDescription, Yard::kCrateTemplate},
                  {Yard::kDoorLeafDescription, Yard::kDoorLeafTemplate}};
    for (const auto& row : placed) {
        SCOPED_TRACE(row.description);
        const Game::CEntityDescription* description = descriptions->FindForCreation(row.description);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->GetTemplateIds().resource, row.model);
    }
}

TEST_F(DemoDataGameTest, ItemFilesReadWithTheRifleOnTheCharacterSetsModel)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    Game::Kv::SItemDescriptionSets sets =
        Game::Kv::LoadItemDescriptions(root, rules->GetCharacterDatabase(), &Templates());
    EXPECT_TRUE(FileErrors().empty());
    ASSERT_NE(sets.weapons, nullptr);
    const Game::Kv::CWeaponDescription* rifle = sets.weapons->FindWeapon(1);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(rifle->modelTemplate, Templates().FindResourceTemplate(Tools::kRifleTemplateId));
    EXPECT_NE(sets.weapons->FindAttachment(3), nullptr);
    EXPECT_GT(sets.clothings->GetSize(), 0u);
    EXPECT_GT(sets.items->GetSize(), 0u);
    EXPECT_GT(sets.ammunition->GetSize(), 0u);
    EXPECT_GT(sets.consumables->GetSize(), 0u);
    EXPECT_GT(sets.collectibles->GetSize(), 0u);
    // The character database the rules read at construction: the new
    // game's mercenaries.
    EXPECT_NE(rules->GetCharacterDatabase().FindTemplate("Viktor"), nullptr);
}

TEST_F(DemoDataGameTest, CharacterSetLoadsAsTheCharacterResources)
{
    CBaseProgress progress;
    Game::Kv::CPlayerResources resources(root, progress);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());
    for (int32_t body = 0; body < 3; ++body) {
        EXPECT_NE(resources.GetReferenceMesh(body), nullptr) << body;
        EXPECT_NE(resources.GetAliveRagdoll(body), nullptr) << body;
    }
    EXPECT_NE(resources.GetDeathRagdoll(), nullptr);
    EXPECT_FALSE(resources.GetResourceMap().empty());
}

// A character whose template names no body part the character set has
// would stand in the yard with nothing to draw.
TEST_F(DemoDataGameTest, EveryCharacterWearsABodyTheCharacterSetDraws)
{
    CBaseProgress progress;
    Game::Kv::CPlayerResources resources(root, progress);
    const auto& templates = rules->GetCharacterDatabase().GetTemplates();
    ASSERT_FALSE(templates.empty());
    for (const auto& [name, look] : templates) {
        for (const int32_t slot : {Game::Kv::kSlotHead, Game::Kv::kSlotTorso, Game::Kv::kSlotLegs,
                                   Game::Kv::kSlotFeet}) {
            const int32_t item = Game::Kv::DefaultPartItem(*look, slot);
            ASSERT_NE(item, -1) << name << " slot " << slot;
            const Game::Kv::SBodyPartVisual* part =
                Game::Kv::FindBodyPartVisual(slot, item, resources, Game::Kv::BodyKindOf(*look));
            ASSERT_NE(part, nullptr) << name << " slot " << slot << " item " << item;
            EXPECT_NE(part->mesh, nullptr) << name << " slot " << slot;
        }
    }
}

TEST_F(DemoDataGameTest, TutorialLevelEntersWithItsGridAndMapSetting)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    rules->NewGame(true);
    system->LoadLevel("tutorial.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(system->GetLevel(), nullptr);
    EXPECT_TRUE(system->GetLevel()->IsComplete());
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());

    // The rules take the level's file name: its map setting and grid are
    // found by the name without the extension.
    ASSERT_TRUE(rules->CreateLevelInstance("tutorial.lvl"));
    ASSERT_TRUE(rules->StartLevel());
    EXPECT_TRUE(rules->GetLevelInstance()->GetGrid().IsLoaded());
    EXPECT_FALSE(rules->GetLevelInstance()->GetGrid().GetPolygons().empty());
    // The map setting locks the three lesson doors only.
    std::vector<Logic::Kv::CCombatItemDoor*> doors;
    rules->GetLevelInstance()->GetCombat().CollectDoors(doors);
    ASSERT_EQ(doors.size(), Game::Kv::TutorialNames::kDoors.size());
    for (const Logic::Kv::CCombatItemDoor* door : doors)
        EXPECT_EQ(door->IsLocked(), door->GetObjectNumber() < 100) << door->GetObjectNumber();
    for (const auto& error : FileErrors())
        ADD_FAILURE() << error.code << " " << error.path;
}

// A new game's kit: every rifle round it hands out with a gun fits the gun
// held, so each of the three enters a fight able to load and fire (Dusan
// carries spare carbine rounds beside the tutorial's knife).
TEST_F(DemoDataGameTest, TheStartKitPutsAGunWithRoundsForItInTheHandsOfViktorMaraAndLena)
{
    CBaseProgress progress;
    system->LoadDefinitions("main", progress, false);
    Game::Kv::SItemDescriptionSets sets =
        Game::Kv::LoadItemDescriptions(root, rules->GetCharacterDatabase(), &Templates());
    rules->NewGame(true);
    Logic::Kv::CWorld* world = rules->GetWorld();
    ASSERT_NE(world, nullptr);
    for (const char* name : {"Viktor", "Mara", "Lena"}) {
        SCOPED_TRACE(name);
        const Logic::Kv::CWorldCharacter* character = world->FindCharacterByName(name);
        ASSERT_NE(character, nullptr);
        const Logic::Kv::SItemWeaponData* gun = character->GetInventory().GetWeaponData();
        ASSERT_NE(gun, nullptr) << "nothing in hand";
        EXPECT_GT(gun->clipSize, 0) << "no gun in hand";
        EXPECT_GT(character->GetInventory().CountAmmoForWeapon(), 0) << "no rounds for the gun in hand";
    }
}

// The game's own system on the set, made as the client makes it, in place
// of the fixture's small one.
TEST_F(DemoDataKvGameTest, TheTutorialsEntryEndsEveryStageItBeginsAndFillsTheBarOnceAtItsEnd)
{
    CBaseProgress startUp;
    ASSERT_TRUE(game->LoadDefinitions("main", startUp, true));
    // As the client's tutorial entry: a new tutorial game at noon.
    game->StartNewGame(1);
    game->GetKvLogicSystem()->GetWorld()->SetGameTime(43200);
    systemtest::CStageRecorder progress;
    game->LoadLevel("tutorial.lvl", CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(game->GetLevel(), nullptr);
    game->StartLevel(progress);
    EXPECT_TRUE(FileErrors().empty());
    EXPECT_TRUE(ExitCodes().empty());

    // Every stage begun, the readers' and the asset loads' own among them,
    // has ended, each inside the one it began in.
    using Event = systemtest::CStageRecorder::SEvent;
    std::vector<std::string> open;
    for (const Event& event : progress.events) {
        SCOPED_TRACE(event.stage.name);
        ASSERT_EQ(event.stage.depth, open.size() + (event.begun ? 1u : 0u));
        if (event.begun) {
            open.push_back(event.stage.name);
        } else {
            ASSERT_EQ(open.back(), event.stage.name);
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(progress.GetStageCount(), 0u);
    // The top stages one after the other.
    std::vector<std::string> top;
    for (const Event& event : progress.events) {
        if (event.stage.depth == 1 && !event.begun)
            top.push_back(event.stage.name);
    }
    const std::vector<std::string> expected = {"Level",      "Assets",     "Frustums",         "Environment",
                                               "Decoding Lightmaps", "Init Level", "First Work",
                                               "Init logic level",   "Finish game system"};
    EXPECT_EQ(top, expected);

    // The bar never goes back and is full only at the last report, the end
    // of the last stage.
    ASSERT_GE(progress.totals.size(), 2u);
    for (size_t i = 1; i < progress.totals.size(); ++i)
        ASSERT_GE(progress.totals[i], progress.totals[i - 1]) << "report " << i;
    const float kFull = 1.0f - 1e-5f;
    const auto first = std::find_if(progress.totals.begin(), progress.totals.end(), [&](float t) { return t >= kFull; });
    EXPECT_EQ(first - progress.totals.begin(), ptrdiff_t(progress.totals.size()) - 1);
    EXPECT_NEAR(progress.totals.back(), 1.0f, 1e-5f);
}

// The tutorial game as the desktop's tutorial entry starts it, on the
// written set: the level holds what the tutorial's lessons look up, where
// the lessons need it.
CMatVector3 Plus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

class DemoDataTutorialTest : public DemoDataKvGameTest {
protected:
    void SetUp() override
    {
        DemoDataKvGameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(EnterTheTutorial());
        instance = game->GetKvLogicSystem()->GetLevelInstance();
        ASSERT_NE(instance, nullptr);
        EXPECT_TRUE(FileErrors().empty());
        EXPECT_TRUE(ExitCodes().empty());
    }

    const Logic::CObject* Area(const std::string& name) const
    {
        std::vector<Logic::CObject*> found;
        instance->GetLevel().FindObjectsByName(9, name, found);
        return found.empty() ? nullptr : found.front();
    }
    // The area's point as the tutorial marks it: its position moved by its
    // x and z half extents.
    CMatVector3 AreaPoint(const Logic::CObject& area) const
    {
        return CMatVector3(area.position.x + area.extents.x, area.position.y, area.position.z + area.extents.z);
    }
    Logic::Kv::CCombatItemDoor* Door(int32_t id) const
    {
        std::vector<Logic::Kv::CCombatItemDoor*> doors;
        instance->GetCombat().CollectDoors(doors);
        for (Logic::Kv::CCombatItemDoor* door : doors)
            if (door->GetObjectNumber() == id)
                return door;
        return nullptr;
    }
    const Logic::Kv::CVehicle* Dummy(const std::string& name) const
    {
        std::vector<Logic::CObject*> found;
        instance->GetLevel().FindObjectsByName(6, name, found);
        for (const auto& [id, vehicle] : instance->GetCombat().GetVehicles())
            for (const Logic::CObject* object : found)
                if (uint32_t(id) == object->id)
                    return vehicle;
        return nullptr;
    }
    const Logic::Kv::CCombatItemContainer* Container(const std::string& name) const
    {
        std::vector<Logic::Kv::CCombatItem*> items;
        instance->GetCombat().CollectCombatItemsOfType(items, 1);
        for (Logic::Kv::CCombatItem* item : items)
            if (item->GetTemplate() != nullptr && item->GetTemplate()->name == name)
                return static_cast<const Logic::Kv::CCombatItemContainer*>(item);
        return nullptr;
    }

    Logic::Kv::CSystemLevelInstance* instance = nullptr;
};

TEST_F(DemoDataTutorialTest, TheSquadStartsInTheJunkyardThePatientsInTheBunkerAndEveryDoorIsClosed)
{
    namespace Names = Game::Kv::TutorialNames;
    const Logic::Kv::CPlayerSquad* squad = game->GetKvLogicSystem()->GetControls().GetSquadManager().GetSquadByIndex(0);
    ASSERT_NE(squad, nullptr);
    const Logic::CObject* junkyard = Area("junkyard_1");
    ASSERT_NE(junkyard, nullptr);
    for (size_t i = 0; i < Names::kMercenaries.size(); ++i) {
        SCOPED_TRACE(Names::kMercenaries[i]);
        const Logic::Kv::CPlayerControl* member = squad->GetMember(i);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->GetPlayer().GetCharacter().GetName(), Names::kMercenaries[i]);
        EXPECT_TRUE(junkyard->Contains(member->GetPlayer().GetPosition()));
    }
    EXPECT_EQ(squad->GetMember(Names::kMercenaries.size()), nullptr);

    // The patients: the first in the bunker's hall, the second in its back
    // room behind door 104, both of faction 1.
    const Logic::CObject* bunker = Area("bunker_1");
    ASSERT_NE(bunker, nullptr);
    for (const char* name : Names::kPatients) {
        SCOPED_TRACE(name);
        const Logic::Kv::CPlayer* patient = instance->GetCombat().FindPlayerByName(name);
        ASSERT_NE(patient, nullptr);
        EXPECT_EQ(patient->GetCharacter().GetFaction(), 1);
        const CMatVector3& at = patient->GetPosition();
        // The bunker's walls: the plan's x 60..130, z 50..120, turned half
        // round about the yard's middle (100, 100).
        EXPECT_TRUE(at.x > 70.0f && at.x < 140.0f && at.z > 80.0f && at.z < 150.0f) << at.x << ", " << at.z;
    }
    EXPECT_TRUE(bunker->Contains(instance->GetCombat().FindPlayerByName(Names::kPatient1)->GetPosition()));
    EXPECT_FALSE(bunker->Contains(instance->GetCombat().FindPlayerByName(Names::kPatient2)->GetPosition()));

    EXPECT_EQ(instance->GetCombat().GetVehicles().size(), Names::kDummies.size());
    for (const char* name : Names::kDummies) {
        const Logic::Kv::CVehicle* dummy = Dummy(name);
        ASSERT_NE(dummy, nullptr) << name;
        EXPECT_TRUE(dummy->IsTargetDummy()) << name;
    }

    for (const int32_t id : Names::kDoors) {
        SCOPED_TRACE(id);
        const Logic::Kv::CCombatItemDoor* door = Door(id);
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->GetState(), Logic::Kv::CCombatItemDoor::STATE_CLOSED);
        EXPECT_EQ(door->IsLocked(), id < 100);
    }
    // Door 2 yields to the key only.
    EXPECT_EQ(Door(2)->GetExtraValue(), Names::kItemKey);
}

// Besides the squad and the patients: the militiaman at his place and the
// begging civilian on the walk through the junkyard's south end.
TEST_F(DemoDataTutorialTest, TheMilitiamanStandsInTheYardAndTheCivilianWalksItsPath)
{
    namespace Yard = ToolTutorialYard;
    const Logic::Kv::CPlayer* militiaman = instance->GetCombat().FindPlayerByName(Yard::kMilitiaman);
    ASSERT_NE(militiaman, nullptr);
    EXPECT_EQ(militiaman->GetCharacter().GetFaction(), Yard::kMilitiaFaction);
    const Logic::Kv::CPlayer* civilian = instance->GetCombat().FindPlayerByName(Yard::kCivilian);
    ASSERT_NE(civilian, nullptr);
    EXPECT_EQ(civilian->GetCharacter().GetFaction(), Yard::kCivilianFaction);
    EXPECT_EQ(civilian->GetCharacter().GetTemplate().npcType, Yard::kCivilianNpcType);
    const auto walk = instance->GetLevel().GetPaths().find(Yard::kCivilianPath);
    ASSERT_NE(walk, instance->GetLevel().GetPaths().end());
    ASSERT_FALSE(walk->second->points.empty());
    const CMatVector3& start = walk->second->points.front();
    const CMatVector3& at = civilian->GetPosition();
    EXPECT_LT(std::hypot(at.x - start.x, at.z - start.z), 2.0f) << at.x << ", " << at.z;
}

// The barkeep in the yard trades with the squad from the start: talked to,
// he opens the trade window on his goods.
TEST_F(DemoDataTutorialTest, TheBarkeepInTheYardTradesWithTheSquadFromTheStart)
{
    ASSERT_NE(instance->GetCombat().FindPlayerByName("Barkeep"), nullptr);
    const Logic::Kv::CWorldTrader* barkeep = game->GetKvLogicSystem()->GetWorld()->FindTraderByName("Barkeep");
    ASSERT_NE(barkeep, nullptr);
    EXPECT_FALSE(barkeep->IsLocked());
    EXPECT_FALSE(barkeep->GetGoods().GetSlots().empty());
}

// Inside a barracks people only answer; the yard lies on the map where its
// trader and militiaman offer their windows: none of its people, at any
// corner of the level, is nearest a barracks.
TEST_F(DemoDataTutorialTest, NoPartOfTheYardLiesNearestABarracksOnTheMap)
{
    const Logic::Kv::CWorldLocations& locations =
        game->GetKvLogicSystem()->GetWorld()->GetWorldMap().GetLocations();
    std::vector<std::pair<std::string, CMatVector3>> points;
    for (const char* name : {"Barkeep", ToolTutorialYard::kMilitiaman, ToolTutorialYard::kCivilian})
        if (const Logic::Kv::CPlayer* person = instance->GetCombat().FindPlayerByName(name))
            points.emplace_back(name, person->GetPosition());
    ASSERT_EQ(points.size(), 3u);
    for (float x : {0.0f, ToolYardVisual::kSize})
        for (float z : {0.0f, ToolYardVisual::kSize})
            points.emplace_back("corner " + std::to_string(int(x)) + ", " + std::to_string(int(z)),
                                CMatVector3(x, 0.0f, z));
    for (const auto& [name, at] : points) {
        const CMatVector2 mapPoint = Logic::Kv::LevelToWorldMapPosition(at, instance->GetMapPlacement());
        const Logic::Kv::CWorldObjectLocation* nearest = locations.FindNearestLocation(mapPoint, false);
        ASSERT_NE(nearest, nullptr) << name;
        EXPECT_NE(nearest->GetFunction(), Logic::Kv::LOCATION_FUNCTION_BARRACKS) << name << " in " << nearest->GetName();
    }
}

TEST_F(DemoDataTutorialTest, TheRepairRifleLiesInTheHutTheKeyInTheTrainingGroundAndAKitInTheJunkyard)
{
    namespace Names = Game::Kv::TutorialNames;
    const struct {
        const char* container;
        int16_t item;
        const char* area;
    } cases[] = {{Names::kRepairContainer, Names::kItemRepairRifle, "hut_1"},
                 {"03", Names::kItemKey, "training_1"},
                 {ToolTutorialYard::kJunkyardCrate, ToolTutorialYard::kJunkyardCrateItem, "junkyard_1"}};
    const Logic::Kv::CItemDefinitionTable& table = game->GetKvLogicSystem()->GetCharacterDatabase().GetItemTable();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        const Logic::Kv::CCombatItemContainer* container = Container(c.container);
        ASSERT_NE(container, nullptr);
        const Logic::CObject* area = Area(c.area);
        ASSERT_NE(area, nullptr);
        EXPECT_TRUE(area->Contains(container->GetPosition()));
        const Logic::Kv::CItemStack* held = nullptr;
        for (const auto& [slot, stack] : container->GetContainer().GetSlots())
            if (stack.id == c.item)
                held = &stack;
        ASSERT_NE(held, nullptr);
        if (c.item != Names::kItemRepairRifle)
            continue;
        // The tutorial halves its condition: below the rifle's maximum then,
        // so the repair lesson has something to do.
        const Logic::Kv::SItemDefinition* rifle = table.Find(c.item);
        ASSERT_NE(rifle, nullptr);
        EXPECT_GT(rifle->data.weapon.quality, 1);
        EXPECT_LT(held->condition / 2, rifle->data.weapon.quality);
    }
}

// The mines lesson asks the whole squad into the training ground's east end
// and then to clear the mines: a mine the squad comes near on its way there
// goes off under it, and the lesson is met without a mine cleared. So each
// mine lies beyond the trigger radius of the areas the squad stands in
// before the lesson, and the two lie farther apart than that radius and the
// reach of the one who clears a mine, so that clearing one does not set off
// the other.
TEST_F(DemoDataTutorialTest, TheYardsMinesLieOffTheSquadsWaysAndApartFromEachOther)
{
    using Mine = Logic::Kv::CCombatItemMine;
    // How close the disarm's walk brings the one who clears the mine.
    constexpr float kDisarmReach = 5.0f;
    std::vector<Logic::Kv::CCombatItem*> mines;
    instance->GetCombat().CollectCombatItemsOfType(mines, Logic::Kv::COMBAT_ITEM_MINE);
    ASSERT_EQ(mines.size(), 2u) << "the level's two mines are the rules' mines";
    // The nearest point of an area's floor rectangle.
    const auto distance = [](const Logic::CObject& area, const CMatVector3& at) {
        const float x = std::clamp(at.x, area.position.x, area.position.x + 2.0f * area.extents.x);
        const float z = std::clamp(at.z, area.position.z, area.position.z + 2.0f * area.extents.z);
        return std::hypot(at.x - x, at.z - z);
    };
    for (const char* name : {"backyard_2", "bunker_1", "training_1", "training_2"}) {
        const Logic::CObject* area = Area(name);
        ASSERT_NE(area, nullptr) << name;
        for (const Logic::Kv::CCombatItem* mine : mines)
            EXPECT_GT(distance(*area, mine->GetPosition()), Mine::kTriggerRadius)
                << name << ", mine at " << mine->GetPosition().x << ", " << mine->GetPosition().z;
    }
    const CMatVector3 a = mines[0]->GetPosition(), b = mines[1]->GetPosition();
    EXPECT_GT(std::hypot(a.x - b.x, a.z - b.z), Mine::kTriggerRadius + kDisarmReach);
}

// The repair lesson's end: Mara, the rifle the tutorial halved in the hut's
// container in her hand and the repair kit she carries in the other, mends
// it to its full condition, as the lesson asks, with the rules' repair.
TEST_F(DemoDataTutorialTest, MarasRepairKitMendsTheHalvedRifleToItsFullCondition)
{
    namespace Names = Game::Kv::TutorialNames;
    using Inventory = Logic::Kv::CWorldCharacterInventory;
    const Logic::Kv::CCombatItemContainer* container = Container(Names::kRepairContainer);
    ASSERT_NE(container, nullptr);
    const Logic::Kv::CItemStack* halved = nullptr;
    for (const auto& [slot, stack] : container->GetContainer().GetSlots())
        if (stack.id == Names::kItemRepairRifle)
            halved = &stack;
    ASSERT_NE(halved, nullptr);
    const Logic::Kv::CItemDefinitionTable& table = game->GetKvLogicSystem()->GetCharacterDatabase().GetItemTable();
    const int32_t quality = table.Find(Names::kItemRepairRifle)->data.weapon.quality;
    ASSERT_LT(halved->condition, quality);

    Logic::Kv::CPlayer* mara = instance->GetCombat().FindPlayerByName(Names::kMercenary2);
    ASSERT_NE(mara, nullptr);
    Inventory& kit = mara->GetCharacter().GetInventory();
    const int32_t place = kit.AddStack(*halved);
    ASSERT_GE(place, 0);
    ASSERT_TRUE(kit.EquipFromBackpack(place, Inventory::SLOT_WEAPON));
    ASSERT_EQ(kit.GetEquipment(Inventory::SLOT_WEAPON).id, Names::kItemRepairRifle);
    // Item type 6: a tool.
    ASSERT_TRUE(kit.EquipItemOfType(6, Logic::Kv::ITEM_KIND_ITEM));
    ASSERT_EQ(kit.GetEquipment(Inventory::SLOT_HAND).id, Names::kItemRepairTool);

    Logic::Kv::CPlayerControl* control =
        game->GetKvLogicSystem()->GetControls().FindControlByCharacterId(mara->GetCharacter().GetId());
    ASSERT_NE(control, nullptr);
    game->planMode = 0;
    control->PushRepairCommand(mara->GetCharacter().GetId());
    testinput::CScriptedInput* input = new testinput::CScriptedInput;
    int32_t frame = 0;
    for (; frame < 200 && kit.GetEquipment(Inventory::SLOT_WEAPON).condition < quality; ++frame) {
        input->Update();
        game->Tick(0.25f, 100000.0f, frame, 0);
    }
    input->Release();
    EXPECT_EQ(kit.GetEquipment(Inventory::SLOT_WEAPON).condition, quality)
        << "from " << halved->condition << " after " << frame << " frames, Mechanics "
        << mara->GetCharacter().GetSkill(Logic::Kv::CWorldCharacter::SKILL_MECHANICS);
}

TEST_F(DemoDataTutorialTest, EveryItemTheLessonsNameHasTheKindTheyNeed)
{
    const Logic::Kv::CItemDefinitionTable& table = game->GetKvLogicSystem()->GetCharacterDatabase().GetItemTable();
    using namespace Logic::Kv;
    const struct {
        int16_t id;
        int32_t kind;
        int32_t type;
        int32_t variant;
    } cases[] = {{7, ITEM_KIND_WEAPON, -1, -1},  {14, ITEM_KIND_WEAPON, -1, -1}, {100, ITEM_KIND_ITEM, 0, -1},
                 {104, ITEM_KIND_ITEM, 0, -1},   {110, ITEM_KIND_ITEM, 6, -1},   {120, ITEM_KIND_ITEM, 3, -1},
                 {126, ITEM_KIND_ITEM, 1, 1},    {161, ITEM_KIND_ITEM, 4, 1},    {181, ITEM_KIND_ITEM, 5, 3},
                 {182, ITEM_KIND_ITEM, 5, 2},    {201, ITEM_KIND_ITEM, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const SItemDefinition* item = table.Find(c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind, c.kind);
        if (c.type >= 0) {
            EXPECT_EQ(item->data.item.type, c.type);
        }
        if (c.variant >= 0) {
            EXPECT_EQ(item->data.item.subType, c.variant);
        }
    }
    // The squad carries what its lessons use.
    const struct {
        const char* name;
        std::vector<int16_t> items;
    } carried[] = {{"Viktor", {1123, 911, 104}},
                   {"Mara", {182, 110}},
                   {"Dusan", {7, 100}},
                   {"Lena", {126, 161, 120, 181}}};
    for (const auto& c : carried) {
        const CPlayer* player = instance->GetCombat().FindPlayerByName(c.name);
        ASSERT_NE(player, nullptr) << c.name;
        for (const int16_t id : c.items)
            EXPECT_GT(player->GetCharacter().GetInventory().CountItems(id), 0) << c.name << " " << id;
    }
}

TEST_F(DemoDataTutorialTest, EveryAreaIsReachedThroughThePassageDoorsAndNoneBeyondAClosedFirstDoor)
{
    namespace Names = Game::Kv::TutorialNames;
    CNavMesh& mesh = instance->GetCombat().GetNavMesh();
    const Logic::CObject* junkyard = Area("junkyard_1");
    ASSERT_NE(junkyard, nullptr);
    const CMatVector3 start = AreaPoint(*junkyard);
    constexpr int kClosedDoorsBlock = 1;
    // Every passage door but the first open: only the junkyard is reached.
    for (const int32_t id : Names::kPassageDoors) {
        ASSERT_NE(Door(id), nullptr) << id;
        if (id != 100)
            Door(id)->OpenAtOnce();
    }
    for (const char* name : Names::kAreas) {
        const Logic::CObject* area = Area(name);
        ASSERT_NE(area, nullptr) << name;
        EXPECT_EQ(mesh.IsReachable(start, AreaPoint(*area), kClosedDoorsBlock), std::string(name) == "junkyard_1")
            << name << " with door 100 closed";
    }
    Door(100)->OpenAtOnce();
    for (const char* name : Names::kAreas)
        EXPECT_TRUE(mesh.IsReachable(start, AreaPoint(*Area(name)), kClosedDoorsBlock)) << name;
}

// A mercenary handles a locked door from one of its stands: each lesson
// door has one that the squad's walks reach from the training ground, with
// the explosives spots there still unblown.
TEST_F(DemoDataTutorialTest, EachLockedLessonDoorHasAStandTheSquadReachesFromTheTrainingGround)
{
    namespace Names = Game::Kv::TutorialNames;
    Logic::Kv::CCombat& combat = instance->GetCombat();
    CNavMesh& mesh = combat.GetNavMesh();
    combat.Update(0.1f);
    std::vector<Logic::Kv::CCombatItem*> spots;
    combat.CollectCombatItemsOfType(spots, Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT);
    ASSERT_EQ(spots.size(), 2u);
    const Logic::CObject* ground = Area("training_1");
    ASSERT_NE(ground, nullptr);
    const CMatVector3 start = AreaPoint(*ground);
    const Logic::Kv::CPlayer* merc = combat.FindPlayerByName(Names::kMercenary2);
    ASSERT_NE(merc, nullptr);
    ASSERT_NE(merc->GetEntity(), nullptr);
    const int preset = NavEntityPathPreset(merc->GetEntity()->GetEntityType());
    for (const int32_t id : Names::kLessonDoors) {
        SCOPED_TRACE(id);
        const Logic::Kv::CCombatItemDoor* door = Door(id);
        ASSERT_NE(door, nullptr);
        ASSERT_TRUE(door->IsLocked());
        std::vector<Logic::Kv::SInteractionSegment> stands;
        door->GetInteractionPoints(stands);
        ASSERT_FALSE(stands.empty());
        bool reached = false;
        for (const Logic::Kv::SInteractionSegment& stand : stands)
            reached = reached || mesh.IsReachable(start, stand.stand, preset);
        EXPECT_TRUE(reached);
    }
    // And each spot from the ground, where the explosives lesson plants.
    for (const Logic::Kv::CCombatItem* spot : spots) {
        std::vector<Logic::Kv::SInteractionSegment> stands;
        spot->GetInteractionPoints(stands);
        bool reached = stands.empty();
        for (const Logic::Kv::SInteractionSegment& stand : stands)
            reached = reached || mesh.IsReachable(start, stand.stand, preset);
        EXPECT_TRUE(reached) << "spot " << spot->GetId();
    }
}

// Each shooting stand and the dummy across the backyard from it.
struct SStandAndDummy {
    const char* stand;
    const char* dummy;
};
const SStandAndDummy kShootingStands[] = {{"backyard_shoot_a", "targetdummy_shoot_a"},
                                          {"backyard_shoot_b", "targetdummy_shoot_b"},
                                          {"backyard_shoot_c", "targetdummy_shoot_c"},
                                          {"backyard_shoot_d", "targetdummy_shoot_d"}};

TEST_F(DemoDataTutorialTest, EachStandSeesItsDummyAndTheThrowReachesTheLandingArea)
{
    const auto& stands = kShootingStands;
    const CMatVector3 eye(0.0f, 15.0f, 0.0f);
    for (const auto& c : stands) {
        SCOPED_TRACE(c.stand);
        const Logic::CObject* stand = Area(c.stand);
        const Logic::Kv::CVehicle* dummy = Dummy(c.dummy);
        ASSERT_NE(stand, nullptr);
        ASSERT_NE(dummy, nullptr);
        const CMatVector3 from = Plus(AreaPoint(*stand), eye);
        // Up to the dummy's front, short of its own body.
        CMatVector3 to = Plus(dummy->GetAimPoint(), CMatVector3(0.0f, 9.0f, 0.0f));
        const CMatVector3 back(from.x - to.x, from.y - to.y, from.z - to.z);
        const float shortOf = 3.0f / back.Length();
        to = Plus(to, CMatVector3(back.x * shortOf, back.y * shortOf, back.z * shortOf));
        EXPECT_FALSE(Logic::Kv::CRaycast::IsRayBlocked(from, to, 1, -1, Logic::Kv::CRaycast::SENDER_NONE));
        // Each stand faces its own dummy: the nearest dummy across the yard.
        const float own = std::fabs(dummy->GetPosition().z - AreaPoint(*stand).z);
        for (const auto& other : stands) {
            if (other.dummy != c.dummy) {
                EXPECT_LT(own, std::fabs(Dummy(other.dummy)->GetPosition().z - AreaPoint(*stand).z));
            }
        }
    }

    const Logic::CObject* thrower = Area("backyard_grenadethrow");
    const Logic::CObject* landing = Area("backyard_grenadeland");
    ASSERT_NE(thrower, nullptr);
    ASSERT_NE(landing, nullptr);
    const CMatVector3 start = Plus(AreaPoint(*thrower), eye);
    CMatVector3 target = AreaPoint(*landing);
    const CMatVector3 aimed = target;
    // The grenade carrier's throw speed (the rules' derived value 7).
    constexpr int32_t kDerivedThrowSpeed = 7;
    const float speed =
        instance->GetCombat().FindPlayerByName("Lena")->GetCharacter().GetDerivedValue(kDerivedThrowSpeed, 0.0f);
    float angle = 3.14159265f / 4.0f;
    EXPECT_TRUE(Logic::Kv::ClampThrowTarget(target, speed, start, angle));
    EXPECT_EQ(target.x, aimed.x);
    EXPECT_EQ(target.z, aimed.z);
    std::vector<CMatVector3> arc;
    Logic::Kv::BuildThrowTrajectory(arc, start, target, angle);
    EXPECT_TRUE(Logic::Kv::IsThrowTrajectoryClear(arc));
}

// A dummy turns its board's face to its stand: shots aimed a little to
// either side of its middle still meet it, where a board seen side-on
// would let them pass by its post.
TEST_F(DemoDataTutorialTest, EachDummyTurnsItsBoardsFaceToItsStand)
{
    std::vector<SStandAndDummy> stands(std::begin(kShootingStands), std::end(kShootingStands));
    stands.push_back({"backyard_grenadethrow", "targetdummy_melee"});
    for (const auto& c : stands) {
        SCOPED_TRACE(c.dummy);
        const Logic::CObject* stand = Area(c.stand);
        const Logic::Kv::CVehicle* dummy = Dummy(c.dummy);
        ASSERT_NE(stand, nullptr);
        ASSERT_NE(dummy, nullptr);
        const CMatVector3 from = Plus(AreaPoint(*stand), CMatVector3(0.0f, 15.0f, 0.0f));
        const CMatVector3 middle = dummy->GetAimPoint();
        // Across the line of fire, in the ground plane.
        CMatVector3 across(-(middle.z - from.z), 0.0f, middle.x - from.x);
        const float length = across.Length();
        ASSERT_GT(length, 0.0f);
        for (const float side : {-2.5f, 2.5f}) {
            SCOPED_TRACE(side);
            const CMatVector3 aimed = Plus(middle, CMatVector3(across.x * side / length, 0.0f, across.z * side / length));
            CMatVector3 direction(aimed.x - from.x, aimed.y - from.y, aimed.z - from.z);
            const float reach = direction.Length();
            direction = CMatVector3(direction.x / reach, direction.y / reach, direction.z / reach);
            const CPskRaycastHit hit = Logic::Kv::CRaycast::TypedRaycast(
                Logic::Kv::CRaycast::TYPE_SHOT, {-1, Logic::Kv::CRaycast::SENDER_NONE}, from, direction, reach + 5.0f);
            ASSERT_TRUE(hit.hit);
            EXPECT_EQ(hit.group, Logic::Kv::TACTICAL_GROUP_VEHICLE);
        }
    }
}

// A dummy's aim point lies within its body: the pointer over it takes the
// dummy whichever way the camera looks, the board's edge on as much as its
// face, and shots at it meet the board.
TEST_F(DemoDataTutorialTest, AnyRayThroughADummysAimPointMeetsTheDummy)
{
    // Toward the aim point, downward as the camera looks: from either face,
    // either edge and the corners between.
    const struct {
        float x, z;
    } sides[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.7071f, 0.7071f}, {-0.7071f, 0.7071f}};
    for (const char* name :
         {"targetdummy_shoot_a", "targetdummy_shoot_b", "targetdummy_shoot_c", "targetdummy_shoot_d"}) {
        SCOPED_TRACE(name);
        const Logic::Kv::CVehicle* dummy = Dummy(name);
        ASSERT_NE(dummy, nullptr);
        const CMatVector3 aim = dummy->GetAimPoint();
        for (const auto& side : sides) {
            SCOPED_TRACE(::testing::Message() << side.x << ", " << side.z);
            const CMatVector3 direction = CMatVector3(side.x * 0.55f, -0.83f, side.z * 0.55f).GetNormalized();
            const float back = 60.0f;
            const CMatVector3 from(aim.x - direction.x * back, aim.y - direction.y * back, aim.z - direction.z * back);
            const CPskRaycastHit hit = Logic::Kv::CRaycast::TypedRaycast(
                Logic::Kv::CRaycast::TYPE_SHOT, {-1, Logic::Kv::CRaycast::SENDER_NONE}, from, direction, back);
            ASSERT_TRUE(hit.hit);
            EXPECT_EQ(hit.group, Logic::Kv::TACTICAL_GROUP_VEHICLE);
            ASSERT_NE(hit.entity, nullptr);
            EXPECT_EQ(int32_t(hit.entity->ownerId & 0xFFFFFFu), dummy->GetId());
        }
    }
}

// The squad as the tutorial game hands it its start kit: the mercenaries
// the lessons ask to shoot (Viktor at the stands, Mara and Viktor in the
// joint attack) hold a gun with rounds for it, not a blade or bare hands.
TEST_F(DemoDataTutorialTest, TheMercenariesTheLessonsAskToShootHoldAGunWithRoundsForIt)
{
    using Inventory = Logic::Kv::CWorldCharacterInventory;
    for (const char* name : {"Viktor", "Mara"}) {
        SCOPED_TRACE(name);
        const Logic::Kv::CPlayer* merc = instance->GetCombat().FindPlayerByName(name);
        ASSERT_NE(merc, nullptr);
        const Inventory& kit = merc->GetCharacter().GetInventory();
        const Logic::Kv::SItemDefinition* weapon = kit.GetSlotItemDescription(Inventory::SLOT_WEAPON, 0);
        ASSERT_NE(weapon, nullptr) << "nothing in the hand";
        EXPECT_EQ(weapon->kind, Logic::Kv::ITEM_KIND_WEAPON);
        EXPECT_NE(weapon->data.weapon.category, 3) << "a blade";
        EXPECT_GT(kit.CountAmmoForWeapon(), 0);
    }
}

// A point of the tutorial's plan as the level holds it: turned half round
// about the yard's middle.
CMatVector3 FromPlan(float x, float y, float z)
{
    return CMatVector3(ToolYardVisual::kSize - x, y, ToolYardVisual::kSize - z);
}

// The tutorial's map picture laid over the level the rules load: each
// door's doorway open where the door stands with the wall's stone on both
// sides of it, and every area the lessons name on open ground or a floor.
TEST_F(DemoDataTutorialTest, TheMapPictureShowsEachDoorInItsWallAndEveryAreaClear)
{
    const Tools::Demo::SDemoPicture picture = Tools::Demo::TutorialOverview();
    ASSERT_EQ(picture.width, 256u);
    ASSERT_EQ(picture.height, 256u);
    // The texel over a level point, red, green and blue.
    const auto texel = [&picture](const CMatVector3& p) {
        const uint32_t u = uint32_t(std::clamp(p.z * 256.0f / 200.0f, 0.0f, 255.0f));
        const uint32_t v = uint32_t(std::clamp(p.x * 256.0f / 200.0f, 0.0f, 255.0f));
        const uint8_t* bgra = &picture.bgra[(size_t(v) * picture.width + u) * 4];
        return std::array<int, 3>{bgra[2], bgra[1], bgra[0]};
    };
    // Walls are drawn in one dark stone.
    const std::array<int, 3> wall = texel(FromPlan(60.0f, 0.0f, 100.0f));
    const auto isWall = [&](const CMatVector3& p) { return texel(p) == wall; };
    ASSERT_LT(wall[0] + wall[1] + wall[2], 240) << "the junkyard's east wall is drawn dark";

    std::vector<Logic::Kv::CCombatItemDoor*> doors;
    instance->GetCombat().CollectDoors(doors);
    ASSERT_EQ(doors.size(), 10u);
    for (const Logic::Kv::CCombatItemDoor* door : doors) {
        SCOPED_TRACE("door " + std::to_string(door->GetObjectNumber()));
        CMatVector3 centre, normal;
        ASSERT_TRUE(door->GetFloorCentre(centre, normal));
        EXPECT_FALSE(isWall(centre)) << "the doorway is open";
        const CMatVector3 along(normal.z, 0.0f, -normal.x);
        for (const float side : {-1.0f, 1.0f}) {
            const float reach = side * (ToolTutorialYard::kDoorWidth / 2.0f + 3.0f);
            EXPECT_TRUE(isWall(Plus(centre, CMatVector3(along.x * reach, 0.0f, along.z * reach)))) << side;
        }
    }
    for (const char* name : Game::Kv::TutorialNames::kAreas) {
        SCOPED_TRACE(name);
        const Logic::CObject* area = Area(name);
        ASSERT_NE(area, nullptr);
        EXPECT_FALSE(isWall(AreaPoint(*area)));
    }
}

// The pointer's ray from the eye through the aim, asked for the focused
// mercenary as the mouse control asks each frame.
std::unique_ptr<Game::Kv::CPlayerTargetContext> PointerContext(Logic::Kv::CCombat& combat, Logic::Kv::CPlayer* merc,
                                                               const CMatVector3& eye, const CMatVector3& aim,
                                                               const std::vector<Visual::SGroup*>* hidden = nullptr)
{
    const CMatVector3 direction(aim.x - eye.x, aim.y - eye.y, aim.z - eye.z);
    return std::make_unique<Game::Kv::CPlayerTargetContext>(hidden, merc, nullptr, &combat, direction, eye, true,
                                                            Game::Kv::CPlayerTargetContext::KIND_NONE);
}

TEST_F(DemoDataTutorialTest, APointerOnADoorLeafTakesThatDoorAndOnAWallStopsAtTheWall)
{
    using K = Game::Kv::CPlayerTargetContext;
    Logic::Kv::CCombat& combat = instance->GetCombat();
    // The doors show themselves on the combat's first update.
    combat.Update(0.1f);
    Logic::Kv::CPlayer* merc = combat.FindPlayerByName("Viktor");
    ASSERT_NE(merc, nullptr);

    // Each closed leaf seen from the side of an area beside it, 25 off the
    // doorway and a little above the leaf's middle: passage doors from both
    // sides, a locked lesson door from the training ground.
    const struct {
        int32_t door;
        const char* side;
    } doors[] = {{100, "junkyard_1"}, {100, "warehouse_1"}, {105, "training_1"}, {105, "bunker_1"}, {1, "training_1"}};
    for (const auto& c : doors) {
        SCOPED_TRACE(std::to_string(c.door) + " from " + c.side);
        const Logic::Kv::CCombatItemDoor* door = Door(c.door);
        ASSERT_NE(door, nullptr);
        ASSERT_NE(Area(c.side), nullptr);
        CMatVector3 centre, normal;
        ASSERT_TRUE(door->GetFloorCentre(centre, normal));
        const CMatVector3 towards = AreaPoint(*Area(c.side));
        const float sign = (towards.x - centre.x) * normal.x + (towards.z - centre.z) * normal.z > 0.0f ? 1.0f : -1.0f;
        const CMatVector3 eye(centre.x + sign * 25.0f * normal.x, 20.0f, centre.z + sign * 25.0f * normal.z);
        const auto context = PointerContext(combat, merc, eye, CMatVector3(centre.x, 12.0f, centre.z));
        EXPECT_TRUE(context->valid);
        EXPECT_EQ(context->kind, K::KIND_USE_DOOR);
        EXPECT_EQ(context->combatItemId, door->GetId());
    }

    // A wall stops the ray at its face (the plan's walls are 2 thick about
    // their lines); through it the ray would reach the floor of the part
    // behind. High on the wall too, for the body is the whole wall.
    const struct {
        const char* name;
        CMatVector3 eye, aim;  // in the plan
        bool alongX;           // the face is a plane of constant x, else of z
        float face;
    } walls[] = {
        {"the junkyard's east wall, low", {30.0f, 25.0f, 100.0f}, {60.0f, 10.0f, 100.0f}, true, 59.0f},
        {"the junkyard's east wall, near its top", {30.0f, 40.0f, 100.0f}, {60.0f, 28.0f, 100.0f}, true, 59.0f},
        {"the warehouse's south wall from the bunker", {110.0f, 20.0f, 100.0f}, {110.0f, 15.0f, 120.0f}, false, 119.0f},
    };
    for (const auto& c : walls) {
        SCOPED_TRACE(c.name);
        const CMatVector3 eye = FromPlan(c.eye.x, c.eye.y, c.eye.z);
        const CMatVector3 aim = FromPlan(c.aim.x, c.aim.y, c.aim.z);
        const auto context = PointerContext(combat, merc, eye, aim);
        EXPECT_TRUE(context->valid);
        EXPECT_EQ(context->kind, K::KIND_MOVE);
        // Where the ray meets the face.
        const float t = c.alongX ? (c.face - c.eye.x) / (c.aim.x - c.eye.x) : (c.face - c.eye.z) / (c.aim.z - c.eye.z);
        const CMatVector3 expected(eye.x + t * (aim.x - eye.x), eye.y + t * (aim.y - eye.y), eye.z + t * (aim.z - eye.z));
        EXPECT_NEAR(context->targetPoint.x, expected.x, 0.05f);
        EXPECT_NEAR(context->targetPoint.y, expected.y, 0.05f);
        EXPECT_NEAR(context->targetPoint.z, expected.z, 0.05f);
    }
}

// The explosives lesson's spots are taken by the pointer as the door leaves
// are: each spot's body stops the ray from the training ground, from high
// above its front and from low before it.
TEST_F(DemoDataTutorialTest, APointerOnAnExplosivesSpotTakesThatSpot)
{
    Logic::Kv::CCombat& combat = instance->GetCombat();
    combat.Update(0.1f);
    Logic::Kv::CPlayer* merc = combat.FindPlayerByName("Lena");
    ASSERT_NE(merc, nullptr);
    std::vector<Logic::Kv::CCombatItem*> spots;
    combat.CollectCombatItemsOfType(spots, Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT);
    ASSERT_EQ(spots.size(), 2u);
    for (const Logic::Kv::CCombatItem* spot : spots) {
        const CMatVector3 at = spot->GetPosition();
        // Into the ground from the wall: along the plan's +x, which the
        // level holds turned.
        const CMatVector3 eyes[] = {CMatVector3(at.x - 15.0f, at.y + 25.0f, at.z),
                                    CMatVector3(at.x - 30.0f, at.y + 10.0f, at.z + 1.0f)};
        for (const CMatVector3& eye : eyes) {
            SCOPED_TRACE(std::to_string(spot->GetId()) + " from " + std::to_string(eye.x) + ", " + std::to_string(eye.z));
            const auto context = PointerContext(combat, merc, eye, spot->GetPosition());
            EXPECT_EQ(context->combatItemId, spot->GetId());
        }
    }
}

// The explosives lesson ends when every spot is blown: the squad carries a
// charge for each.
TEST_F(DemoDataTutorialTest, TheSquadCarriesAChargeForEveryExplosivesSpot)
{
    namespace Names = Game::Kv::TutorialNames;
    Logic::Kv::CCombat& combat = instance->GetCombat();
    std::vector<Logic::Kv::CCombatItem*> spots;
    combat.CollectCombatItemsOfType(spots, Logic::Kv::COMBAT_ITEM_EXPLOSIVES_SPOT);
    ASSERT_FALSE(spots.empty());
    int32_t charges = 0;
    for (const char* name : Names::kMercenaries)
        charges += combat.FindPlayerByName(name)->GetCharacter().GetInventory().CountItems(Names::kItemExplosives);
    EXPECT_GE(charges, int32_t(spots.size()));
}

// The roofs lie on the walls, 3 thick.
constexpr float kRoofTop = ToolTutorialYard::kWallHeight + 3.0f;

// A roof stops the pointer on its top; hidden, as the mouse control hides
// the combat's hideable groups, it lets the ray through to the room under
// it.
TEST_F(DemoDataTutorialTest, ARoofStopsThePointerUnlessItsGroupIsHidden)
{
    Logic::Kv::CCombat& combat = instance->GetCombat();
    Logic::Kv::CPlayer* merc = combat.FindPlayerByName("Viktor");
    ASSERT_NE(merc, nullptr);
    const Visual::CGroups* groups = game->GetVisualSystem()->GetLevel()->GetGroups();
    ASSERT_NE(groups, nullptr);
    std::vector<Visual::SGroup*> warehouse, hut;
    groups->FindByNames({ToolTutorialYard::kWarehouseRoofGroup}, warehouse);
    groups->FindByNames({ToolTutorialYard::kHutRoofGroup}, hut);
    ASSERT_EQ(warehouse.size(), 1u);
    ASSERT_EQ(hut.size(), 1u);

    // Straight down on the warehouse's first room.
    const CMatVector3 eye = FromPlan(80.0f, 120.0f, 140.0f);
    const CMatVector3 floor = FromPlan(80.0f, 0.0f, 140.0f);
    const struct {
        const char* name;
        const std::vector<Visual::SGroup*>* hidden;
        float height;
        bool through;
    } cases[] = {{"nothing hidden", nullptr, kRoofTop, false},
                 {"another part's roof hidden", &hut, kRoofTop, false},
                 {"its own roof hidden", &warehouse, 0.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = PointerContext(combat, merc, eye, floor, c.hidden);
        EXPECT_TRUE(context->valid);
        EXPECT_EQ(context->throughHidden, c.through ? 1 : 0);
        EXPECT_NEAR(context->targetPoint.y, c.height, 0.05f);
        EXPECT_NEAR(context->targetPoint.x, floor.x, 0.05f);
        EXPECT_NEAR(context->targetPoint.z, floor.z, 0.05f);
    }
}

// The campaign's first level entered on the written set: the outpost
// house's walls, roof and closed door's leaf stop the pointer's ground ray
// where they stand.
TEST_F(DemoDataKvGameTest, TheOutpostHouseStopsTheGroundRayAtItsWallsRoofAndDoor)
{
    namespace Campaign = Tools::Demo::Campaign;
    CBaseProgress progress;
    ASSERT_TRUE(game->LoadDefinitions("main", progress, true));
    game->StartNewGame(0);
    game->LoadLevel(Campaign::kLevelFile, CMatVector3(0.0f, 0.0f, 0.0f), 100000.0f, false, progress);
    ASSERT_NE(game->GetLevel(), nullptr);
    ASSERT_TRUE(game->GetLevel()->IsComplete());
    EXPECT_TRUE(FileErrors().empty());
    CPskMain* physics = CPskMain::GetInstance();
    ASSERT_NE(physics, nullptr);

    const float* lo = Campaign::kHouseMin;
    const float* hi = Campaign::kHouseMax;
    const float midX = (lo[0] + hi[0]) / 2.0f, midZ = (lo[1] + hi[1]) / 2.0f;
    // The leaf stands in the middle of the doorway's wall, 1 thick.
    const float leafFace = lo[1] + Campaign::kWallThickness / 2.0f - 0.5f;
    const struct {
        const char* name;
        CMatVector3 eye, aim;
        int axis;  // 0: the face is a plane of constant x, 1: of y, 2: of z
        float face;
    } cases[] = {
        {"the east wall", {hi[0] + 30.0f, 20.0f, midZ + 7.0f}, {hi[0], 15.0f, midZ + 7.0f}, 0, hi[0]},
        {"the north wall near its top", {midX - 9.0f, 40.0f, hi[1] + 30.0f}, {midX - 9.0f, 28.0f, hi[1]}, 2, hi[1]},
        {"the wall above the doorway", {midX, 27.0f, lo[1] - 30.0f}, {midX, 27.0f, lo[1]}, 2, lo[1]},
        {"the closed door's leaf", {midX, 12.0f, lo[1] - 30.0f}, {midX, 12.0f, lo[1]}, 2, leafFace},
        {"the roof", {midX + 11.0f, 120.0f, midZ}, {midX + 11.0f, 0.0f, midZ}, 1, Campaign::kWallHeight + 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMatVector3 direction(c.aim.x - c.eye.x, c.aim.y - c.eye.y, c.aim.z - c.eye.z);
        const float component[3] = {direction.x, direction.y, direction.z};
        const float start[3] = {c.eye.x, c.eye.y, c.eye.z};
        const float t = (c.face - start[c.axis]) / component[c.axis];
        const CMatVector3 expected(c.eye.x + t * direction.x, c.eye.y + t * direction.y, c.eye.z + t * direction.z);
        direction = direction.GetNormalized();
        const CPskRaycastHit hit = physics->RaycastClosest(c.eye, direction, Game::Kv::CPlayerTargetContext::kGroundMask,
                                                          1000.0f, false);
        ASSERT_TRUE(hit.hit);
        EXPECT_NEAR(hit.position.x, expected.x, 0.05f);
        EXPECT_NEAR(hit.position.y, expected.y, 0.05f);
        EXPECT_NEAR(hit.position.z, expected.z, 0.05f);
    }
}

}  // namespace

// The game's tutorial on the written level: every name its script looks up
// is there, and its first update prepares the yard.
std::vector<std::string>& TutorialLog()
{
    static std::vector<std::string> messages;
    return messages;
}

TEST_F(DemoDataTutorialTest, TheTutorialFindsEveryNameAndItsStartUpWoundsThePatients)
{
    namespace Names = Game::Kv::TutorialNames;
    using Logic::Kv::CWorldCharacter;
    Game::Kv::CTutorial* tutorial = game->GetTutorial();
    ASSERT_NE(tutorial, nullptr);
    for (const int32_t door : Names::kDoors)
        EXPECT_NE(tutorial->FindDoor(door), nullptr) << "door " << door;
    for (const char* dummy : Names::kDummies)
        EXPECT_NE(tutorial->FindDamageTarget(dummy), nullptr) << dummy;
    for (const char* area : Names::kAreas)
        EXPECT_NE(tutorial->FindArea(area), nullptr) << area;

    Logic::Kv::CCombat& combat = instance->GetCombat();
    const auto points = [&combat](const char* name) {
        const CWorldCharacter& character = combat.FindPlayerByName(name)->GetCharacter();
        return character.GetPointsRounded(CWorldCharacter::POINTS_HEALTH);
    };
    ASSERT_NE(combat.FindPlayerByName(Names::kPatient1), nullptr);
    ASSERT_NE(combat.FindPlayerByName(Names::kPatient2), nullptr);
    const int32_t before = points(Names::kPatient1);

    TutorialLog().clear();
    const BaseLogSink previous = BaseSetLogSink([](const std::string& message) { TutorialLog().push_back(message); });
    testinput::CScriptedInput* input = new testinput::CScriptedInput;
    for (int32_t frame = 0; frame < 5; ++frame) {
        input->Update();
        game->Tick(0.25f, 100000.0f, frame, 0);
    }
    input->Release();
    BaseSetLogSink(previous);
    for (const std::string& message : TutorialLog())
        EXPECT_EQ(message.find("tutorial"), std::string::npos) << message;
    EXPECT_TRUE(tutorial->stepBegun);
    EXPECT_EQ(tutorial->currentStep, 0);

    const CWorldCharacter& first = combat.FindPlayerByName(Names::kPatient1)->GetCharacter();
    const int32_t base = first.GetBaseMaximum(CWorldCharacter::POINTS_HEALTH);
    EXPECT_EQ(before, base);
    EXPECT_EQ(points(Names::kPatient1), base - base * 20 / 100);
    const CWorldCharacter& second = combat.FindPlayerByName(Names::kPatient2)->GetCharacter();
    EXPECT_LT(second.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH),
              second.GetBaseMaximum(CWorldCharacter::POINTS_HEALTH))
        << "the lasting injury lowers the maximum";
    EXPECT_LT(points(Names::kPatient2), second.GetCurrentMaximum(CWorldCharacter::POINTS_HEALTH))
        << "still wounded below the lowered maximum";
    // 40 % of the second's base maximum taken, rounded toward zero.
    const int32_t secondBase = second.GetBaseMaximum(CWorldCharacter::POINTS_HEALTH);
    EXPECT_EQ(points(Names::kPatient2), secondBase - secondBase * 40 / 100);
    for (const int32_t door : Names::kLessonDoors)
        EXPECT_TRUE(combat.GetHumanKnowledge().KnowsItem(tutorial->lookup.FindDoorItem(door))) << door;
}
