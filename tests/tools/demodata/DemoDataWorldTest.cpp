// The start-up part of the demo set: written loose under a folder's
// "bin_win32\", every file opens through its reader the way the game opens
// it, and each reader kind refuses what the game refuses.
#include "DemoDataTestSupport.h"

#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataEffects.h"
#include "tools/demodata/DemoDataSeeds.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "tools/demodata/DemoDataWorldReaders.h"
#include "tools/game/ToolCharacterSet.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "filesystem/FsFileInput.h"
#include "filesystem/FsFileSystem.h"
#include "game/ItemDescriptionSets.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/WorldQuestDefinitions.h"
#include "math/MatVector.h"
#include "navigation/NavMesh.h"
#include "scene/ScnResource.h"
#include "visual/VisTemplates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Tools::Demo::CDemoSet;
using Tools::Demo::SDemoFile;

// The part built once and written loose into a folder of its own, which is
// the working folder while the tests run.
class DemoDataWorldTest : public DemoDataTest::CLoosePartTest<&Tools::Demo::AddStartupFiles> {
protected:
    static const SDemoFile* Find(const std::string& path) { return DemoDataTest::FindFile(*set, path); }

    // A model's extent along the axis, read by the game's model reader.
    static float ModelExtent(const char* path, int axis)
    {
        const SDemoFile* file = Find(path);
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr)
            return 0.0f;
        CScnResource model(path, 0, file->bytes);
        EXPECT_NE(model.GetMeshFile(), nullptr) << path;
        if (model.GetMeshFile() == nullptr)
            return 0.0f;
        const CMatBox& box = model.GetMeshFile()->bounds;
        return axis == 0 ? box.maximum.x - box.minimum.x
                         : axis == 1 ? box.maximum.y - box.minimum.y : box.maximum.z - box.minimum.z;
    }

    struct SShareOfTheDoor {
        const char* path;
        int axis;
        float least, most;
    };

    // Each model's extent as a share of the yard's door leaf, 24 high.
    static void ExpectSharesOfTheYardsDoor(const std::vector<SShareOfTheDoor>& cases)
    {
        ASSERT_NE(Tools::Demo::DemoReaderDisplay(), nullptr);
        const float door = ModelExtent("models\\door_leaf.crf", 1);
        ASSERT_NEAR(door, 24.0f, 0.01f);
        for (const SShareOfTheDoor& row : cases) {
            const float share = ModelExtent(row.path, row.axis) / door;
            EXPECT_GE(share, row.least) << row.path;
            EXPECT_LE(share, row.most) << row.path;
        }
    }
    static bool Open(const SDemoFile& file, std::string& why)
    {
        return file.reader->open("bin_win32\\" + file.path, why);
    }
};

TEST_F(DemoDataWorldTest, EveryFileHasAReaderAndANameTheSetTakes)
{
    EXPECT_FALSE(set->Failed()) << set->Error();
    EXPECT_GT(set->Files().size(), 400u);
}

TEST_F(DemoDataWorldTest, EveryRequiredFileOpensThroughItsReader)
{
    for (const SDemoFile& file : set->Files()) {
        std::string why;
        EXPECT_TRUE(Open(file, why) || !file.required) << file.path << " (" << file.reader->name << "): " << why;
    }
}

TEST_F(DemoDataWorldTest, TheSameBytesOnEveryBuild)
{
    CDemoSet again;
    Tools::Demo::AddStartupFiles(again);
    DemoDataTest::ExpectSameFiles(again, *set);
}

// A damaged copy of a file: each reader kind refuses what the game refuses,
// and the file comes back afterwards.
struct SDamage {
    const char* path;
    const char* how;
    std::function<bool(std::vector<uint8_t>&)> change;  // false: remove the file
};

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool CutToHalf(std::vector<uint8_t>& bytes)
{
    bytes.resize(bytes.size() / 2);
    return true;
}

bool CutTail(std::vector<uint8_t>& bytes)
{
    bytes.resize(bytes.size() - 3);
    return true;
}

bool Remove(std::vector<uint8_t>&)
{
    return false;
}

TEST_F(DemoDataWorldTest, EachReaderKindRefusesADamagedFile)
{
    const SDamage damages[] = {
        {"levels\\tutorial.lvl", "cut to half", &CutToHalf},
        {"levels\\tutorial.lvl", "three bytes short", &CutTail},
        {"levels\\tutorial.ngrid", "three bytes short", &CutTail},
        {"main.vtp", "cut to half", &CutToHalf},
        {"main.dsc", "three bytes short", &CutTail},
        {"configs\\main.deg", "three bytes short", &CutTail},
        {"models\\crate.crf", "cut to half", &CutToHalf},
        {"textures\\yard_grass.dds", "cut to half", &CutToHalf},
        {"configs\\ragdoll01.bom", "cut to half", &CutToHalf},
        {"animations\\run.caf", "cut to half", &CutToHalf},
        {"configs\\main_worldnavmesh.nav", "cut to half", &CutToHalf},
        {"configs\\characters.txt", "removed", &Remove},
        {"configs\\weapons.txt", "without an item",
         [](std::vector<uint8_t>& bytes) { return (bytes = Text("// nothing but a comment\n"), true); }},
        {"configs\\main_quests.txt", "without a quest",
         [](std::vector<uint8_t>& bytes) { return (bytes = Text("Version 2\n"), true); }},
        {"configs\\water\\main.txt", "naming a water file the set lacks",
         [](std::vector<uint8_t>& bytes) {
             const std::string more = "2 \"lake\" \"lake.txt\"\n";
             bytes.insert(bytes.end(), more.begin(), more.end());
             return true;
         }},
        {"configs\\playerbodies.txt", "removed", &Remove},
        {"configs\\main_moveeffects.txt", "removed", &Remove},
        {"effects\\burst.eff", "cut to half", &CutToHalf},
        {"effects\\pillar.eff", "three bytes short", &CutTail},
    };
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(std::string(damage.path) + " " + damage.how);
        const SDemoFile* file = Find(damage.path);
        ASSERT_NE(file, nullptr);
        std::vector<uint8_t> bytes = file->bytes;
        if (damage.change(bytes))
            loose->Write(file->path, bytes);
        else
            std::filesystem::remove(loose->DiskPath(file->path));
        std::string why;
        EXPECT_FALSE(Open(*file, why));
        EXPECT_FALSE(why.empty());
        loose->Write(file->path, file->bytes);
        why.clear();
        EXPECT_TRUE(Open(*file, why)) << why;
    }
}

// The tutorial looks its places, doors and items up by name and id without
// further checks: a set that lacks one is refused, naming what is missing.
TEST_F(DemoDataWorldTest, TheTutorialLevelIsRefusedWithoutANameTheTutorialLooksUp)
{
    const struct {
        const char* path;
        const char* from;
        const char* to;
        const char* named;
        const char* within = nullptr;  // the change made in this block only
    } cases[] = {
        // Renamed within the same length, so the level stream stays whole.
        {"levels\\tutorial.lvl", "backyard_grenadeland", "backyard_grenadelanx", "\"backyard_grenadeland\""},
        {"levels\\tutorial.lvl", "104 door", "109 door", "door 104"},
        {"levels\\tutorial.lvl", "targetdummy_melee", "targetdummy_melex", "\"targetdummy_melee\""},
        {"levels\\tutorial.lvl", "npc_patient_02", "npc_patient_03", "\"npc_patient_02\""},
        {"configs\\items.txt", "Item(126, Grenade 0)", "Item(126, Medikit 0)", "configs\\items.txt: item 126"},
        {"configs\\items.txt", "SubType 2\n", "SubType 1\n", "configs\\items.txt: item 182"},
        // A grenade of another variant arms another throw than the lesson's.
        {"configs\\items.txt", "SubType 1\n", "SubType 2\n", "configs\\items.txt: item 126", "Item(126,"},
        // The yard's people: the militiaman at his place, the civilian of
        // "NPCType" 1 on her walk.
        {"levels\\tutorial.lvl", "Militiaman", "Militiamax", "\"Militiaman\""},
        {"levels\\tutorial.lvl", "Scavenger", "Scavengex", "\"walk\""},
        {"configs\\characters.txt", "\"Militiaman\", 1)", "\"Militiaman\", 5)",
         "configs\\characters.txt: \"Militiaman\""},
        {"configs\\characters.txt", "NPCType 1", "NPCType 3", "configs\\characters.txt: \"Scavenger\"",
         "Character(\"Scavenger\""},
        {"configs\\characters.txt", "\"Scavenger\", 5)", "\"Scavenger\", 1)", "configs\\characters.txt: \"Scavenger\""},
    };
    const SDemoFile* level = Find("levels\\tutorial.lvl");
    ASSERT_NE(level, nullptr);
    std::string why;
    ASSERT_TRUE(Open(*level, why)) << why;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + ": " + c.from + " made " + c.to);
        const SDemoFile* file = Find(c.path);
        ASSERT_NE(file, nullptr);
        std::string text(file->bytes.begin(), file->bytes.end());
        const size_t block = c.within != nullptr ? text.find(c.within) : 0;
        ASSERT_NE(block, std::string::npos);
        const size_t at = text.find(c.from, block);
        ASSERT_NE(at, std::string::npos);
        ASSERT_TRUE(c.within == nullptr || text.find("}", block) > at) << "outside the block";
        text.replace(at, std::string(c.from).size(), c.to);
        loose->Write(file->path, std::vector<uint8_t>(text.begin(), text.end()));
        why.clear();
        EXPECT_FALSE(Open(*level, why));
        EXPECT_NE(why.find(c.named), std::string::npos) << why;
        loose->Write(file->path, file->bytes);
        why.clear();
        EXPECT_TRUE(Open(*level, why)) << why;
    }
}

TEST_F(DemoDataWorldTest, AFileThePresentationNeedsMissingIsRefusedByWhatNeedsIt)
{
    // The template file opens only with every presentation effect's file
    // and every vehicle's model.
    const struct {
        const char* removed;
        const char* opened;
    } cases[] = {
        {"effects\\ground_ring.eff", "main.vtp"},
        {"effects\\smoke_column.eff", "main.vtp"},
        {"models\\vehicle_tank_turret.crf", "main.vtp"},
        {"models\\vehicle_dummy.crf", "main.vtp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.removed) + " removed, " + c.opened);
        const SDemoFile* removed = Find(c.removed);
        const SDemoFile* opened = Find(c.opened);
        ASSERT_NE(removed, nullptr);
        ASSERT_NE(opened, nullptr);
        std::filesystem::remove(loose->DiskPath(removed->path));
        std::string why;
        EXPECT_FALSE(Open(*opened, why));
        EXPECT_FALSE(why.empty());
        loose->Write(removed->path, removed->bytes);
        why.clear();
        EXPECT_TRUE(Open(*opened, why)) << why;
    }
}

TEST_F(DemoDataWorldTest, TheTemplateFilesFuzzSeedHoldsEveryPresentationEffect)
{
    // The template file target takes inputs of up to 65536 bytes, the first
    // of them its byte-order selector.
    const std::vector<SDemoFile> seeds = Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".vtp", 65535);
    const auto main = std::find_if(seeds.begin(), seeds.end(), [](const SDemoFile& f) { return f.path == "main.vtp"; });
    ASSERT_NE(main, seeds.end()) << "main.vtp: " << Find("main.vtp")->bytes.size() << " bytes";
    Visual::CTemplateManager manager(false);
    CBaseMemoryStreamIn stream(main->bytes.data(), uint32_t(main->bytes.size()), false, false);
    CBaseProgress quiet;
    ASSERT_TRUE(manager.ReadTemplateFile(stream, quiet));
    for (uint32_t id : Tools::Demo::DemoPresentationEffectIds())
        EXPECT_NE(manager.FindEffectTemplate(id), nullptr) << id;
}

TEST_F(DemoDataWorldTest, AReaderOfAFixedNameRefusesAnotherName)
{
    // The game reads the characters only under their own name: a copy
    // elsewhere is no character file of the game's.
    const SDemoFile* characters = Find("configs\\characters.txt");
    ASSERT_NE(characters, nullptr);
    loose->Write("configs\\people.txt", characters->bytes);
    std::string why;
    EXPECT_FALSE(characters->reader->open("bin_win32\\configs\\people.txt", why));
    EXPECT_NE(why.find("configs\\characters.txt"), std::string::npos) << why;
}

void CountReport(void* context, int32_t, bool, const std::string&)
{
    ++*static_cast<int*>(context);
}

TEST_F(DemoDataWorldTest, AReaderPutsBackTheFileSystemsErrorCallbackOfTheCheck)
{
    // The check records the file system's reports with a callback of its
    // own; a reader that hears of a short file itself must leave it in place.
    int reports = 0;
    CFsFileSystem* files = CFsFileSystem::GetInstance();
    files->SetErrorCallback(&reports, &CountReport);
    const SDemoFile* level = Find("levels\\tutorial.lvl");
    ASSERT_NE(level, nullptr);
    loose->Write(level->path, std::vector<uint8_t>(level->bytes.begin(), level->bytes.begin() + 40));
    std::string why;
    EXPECT_FALSE(Open(*level, why));
    loose->Write(level->path, level->bytes);
    void* context = nullptr;
    EXPECT_EQ(files->GetErrorCallback(context), &CountReport);
    EXPECT_EQ(context, &reports);
    files->SetErrorCallback(nullptr, nullptr);
}

TEST_F(DemoDataWorldTest, EveryAssetTheMainTemplatesNameIsWhereTheAssetManagerLooks)
{
    // The asset manager opens the data root joined with the name a template
    // state gives; a clip under "animations\\" must be named with the folder.
    const SDemoFile* templates = Find("main.vtp");
    ASSERT_NE(templates, nullptr);
    Visual::CTemplateManager manager(false);
    CBaseMemoryStreamIn stream(templates->bytes.data(), uint32_t(templates->bytes.size()), false, false);
    CBaseProgress quiet;
    ASSERT_TRUE(manager.ReadTemplateFile(stream, quiet));
    uint32_t checked = 0;
    for (const Visual::CTemplate* entry : manager.GetTemplates())
        for (const auto& [index, state] : entry->GetStates())
            for (const std::string& asset : state.names) {
                std::string path = asset;
                for (char& c : path)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                EXPECT_NE(Find(path), nullptr) << entry->GetName() << " names " << asset;
                ++checked;
            }
    EXPECT_GT(checked, 20u);
}

// The characters and their weapons stand at the yard's scale: the world
// measures in tenths of a metre, its door leaf 24 high (2.4 m).
TEST_F(DemoDataWorldTest, TheCharactersAndTheirWeaponsStandAtTheScaleOfTheYardsDoor)
{
    // Heights (a rifle's length along z) as shares of the door leaf's.
    ExpectSharesOfTheYardsDoor({
        {"character\\m_ref_mesh.crf", 1, 0.65f, 0.85f},
        {"character\\male_shadowmesh_01.crf", 1, 0.65f, 0.85f},
        {"character\\f_ref_mesh.crf", 1, 0.6f, 0.8f},
        {"character\\c_ref_mesh.crf", 1, 0.45f, 0.6f},
        {"character\\m_legs_01.crf", 1, 0.3f, 0.5f},
        {"models\\rifle.crf", 2, 0.35f, 0.55f},
    });
}

TEST_F(DemoDataWorldTest, TheCampaignsOutpostStandsAtTheScaleOfTheYardsDoor)
{
    // Heights (widths along x) as shares of the yard's door leaf: the
    // outpost's door as tall and wide, walls above it, a fence below a
    // man's shoulder, a crate to his knee, a lamp above the roof's eaves,
    // trees over the house.
    ExpectSharesOfTheYardsDoor({
        {"models\\outpost_door_leaf.crf", 1, 0.95f, 1.05f},
        {"models\\outpost_door_leaf.crf", 0, 0.38f, 0.46f},
        {"models\\outpost_walls.crf", 1, 1.1f, 1.5f},
        {"models\\outpost_walls.crf", 0, 2.0f, 3.0f},
        {"models\\outpost_fence.crf", 1, 0.45f, 0.7f},
        {"models\\outpost_crate.crf", 1, 0.2f, 0.4f},
        {"models\\outpost_lamp.crf", 1, 1.3f, 1.8f},
        {"models\\outpost_tree_trunk.crf", 1, 1.5f, 2.0f},
        {"models\\outpost_tree_crown.crf", 1, 1.2f, 1.6f},
    });
}

TEST_F(DemoDataWorldTest, TheItemFilesHoldTheStartKitTheKnifeAndTheMine)
{
    // Read as the game reads them at start-up: all six into the database's
    // one item table.
    Logic::Kv::CCharacterDatabase database("bin_win32\\");
    Game::Kv::SItemDescriptionSets sets = Game::Kv::LoadItemDescriptions("bin_win32\\", database);
    const Logic::Kv::CItemDefinitionTable& table = database.GetItemTable();
    for (int32_t id : {911, 1123, 33, 905, 901, 21, 910, 104, 908, 38, 900, 90, 127, 1161, 126})
        EXPECT_NE(table.Find(id), nullptr) << "start kit item " << id;
    const Logic::Kv::SItemDefinition* knife = table.Find(7);
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->kind, Logic::Kv::ITEM_KIND_WEAPON);
    EXPECT_EQ(knife->data.weapon.category, 3);
    const Logic::Kv::SItemDefinition* mine = table.Find(140);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->kind, Logic::Kv::ITEM_KIND_ITEM);
}

TEST_F(DemoDataWorldTest, EveryGunOfTheSetIsHandedOutAbleToFire)
{
    // A new weapon's condition is its Quality, and a weapon at condition 0
    // cannot fire: a gun without one would never shoot, whoever carries it.
    Logic::Kv::CCharacterDatabase database("bin_win32\\");
    Game::Kv::SItemDescriptionSets sets = Game::Kv::LoadItemDescriptions("bin_win32\\", database);
    size_t guns = 0;
    for (const auto& [id, definition] : database.GetItemTable().GetDefinitions()) {
        if (definition->kind != Logic::Kv::ITEM_KIND_WEAPON || definition->data.weapon.clipSize <= 0)
            continue;
        ++guns;
        Logic::Kv::CItemStack stack;
        stack.InitFromDescription(*definition, 1);
        EXPECT_GT(stack.condition, 0) << "gun " << id;
    }
    EXPECT_GE(guns, 4u);
}

TEST_F(DemoDataWorldTest, TheCharacterFileHoldsTheStartKitTheArmyAndTheOthers)
{
    Logic::Kv::CCharacterDatabase database("bin_win32\\");
    using Template = Logic::Kv::SCharacterTemplate;
    // The four of the start kit, each with the voice folder of its own.
    const struct {
        const char* name;
        int32_t gender;
        int32_t voice;
    } kit[] = {{"Viktor", 0, 1}, {"Mara", 1, 2}, {"Dusan", 0, 3}, {"Lena", 0, 4}};
    for (const auto& row : kit) {
        SCOPED_TRACE(row.name);
        const Template* character = database.FindTemplate(row.name);
        ASSERT_NE(character, nullptr);
        EXPECT_EQ(character->faction, 0);
        EXPECT_EQ(character->gender, row.gender);
        EXPECT_EQ(character->values[16], row.voice);
    }
    for (const char* soldier : {"Army1", "Army2"}) {
        const Template* character = database.FindTemplate(soldier);
        ASSERT_NE(character, nullptr) << soldier;
        EXPECT_EQ(character->faction, 2) << soldier;
    }
    EXPECT_NE(database.FindTemplate("General"), nullptr);
    bool hireable = false;
    bool trader = false;
    for (const auto& [name, character] : database.GetTemplates()) {
        const bool kitMember = name == "Viktor" || name == "Mara" || name == "Dusan" || name == "Lena";
        hireable = hireable || (!kitMember && character->faction == 0 &&
                                character->values[Template::VALUE_HIRING_FEE] > 0);
        trader = trader || character->values[Template::VALUE_TRADER_MONEY] > 0;
    }
    EXPECT_TRUE(hireable);
    EXPECT_TRUE(trader);
}

TEST_F(DemoDataWorldTest, EveryMercenaryForHireHasThePortraitModelOfHisGender)
{
    // The video call and the sheet draw a mercenary from his portrait model:
    // without one, the call to him shows no face.
    Logic::Kv::CCharacterDatabase database("bin_win32\\");
    using Template = Logic::Kv::SCharacterTemplate;
    constexpr int32_t kPortraitValue = 17;
    size_t forHire = 0;
    for (const auto& [name, character] : database.GetTemplates()) {
        if (character->faction != 0 || character->values[Template::VALUE_HIRING_FEE] <= 0)
            continue;
        ++forHire;
        EXPECT_EQ(character->values[kPortraitValue],
                  Tools::kResourcePortrait + character->gender * Tools::kFemaleResourceOffset)
            << name;
    }
    EXPECT_GE(forHire, 8u) << "Karel and the laptop's seven at least";
}

TEST_F(DemoDataWorldTest, TheQuestsNameCharactersAndItemsTheSetHolds)
{
    // A quest that sends the player to a character or asks for an item the
    // set lacks can never be done.
    Logic::Kv::CCharacterDatabase database("bin_win32\\");
    Game::Kv::SItemDescriptionSets sets = Game::Kv::LoadItemDescriptions("bin_win32\\", database);
    const Logic::Kv::CQuestDefinitionMap& quests = database.GetQuestDefinitions();
    ASSERT_FALSE(quests.empty());
    for (const auto& [id, quest] : quests) {
        SCOPED_TRACE(quest->name);
        // Without a destination of its own a quest keeps its name there.
        if (quest->destinationNpc != quest->name) {
            EXPECT_NE(database.FindTemplate(quest->destinationNpc), nullptr) << quest->destinationNpc;
        }
        for (const auto& condition : quest->conditions) {
            if (const auto* kill = dynamic_cast<const Logic::Kv::CWorldQuestConditionNPCKilled*>(condition.get())) {
                EXPECT_NE(database.FindTemplate(kill->GetType()), nullptr) << kill->GetType();
            }
            if (const auto* items = dynamic_cast<const Logic::Kv::CWorldQuestConditionItems*>(condition.get())) {
                EXPECT_NE(database.GetItemTable().Find(items->GetItemId()), nullptr) << items->GetItemId();
            }
        }
    }
}

TEST_F(DemoDataWorldTest, TheWorldNavigationMeshCoversTheWholeMap)
{
    CNavMesh* mesh = CNavMesh::Create(0, "world");
    ASSERT_NE(mesh, nullptr);
    {
        CFsFileInput file("bin_win32\\configs\\main_worldnavmesh.nav", true);
        CBaseProgress quiet;
        ASSERT_TRUE(mesh->Init(file, quiet));
    }
    // The corners and the middle of 0..2880; uneven points so that a mesh
    // over the old 0..640 fails on all but one.
    const float points[][2] = {
        {20.0f, 30.0f}, {2860.0f, 2850.0f}, {2850.0f, 25.0f}, {35.0f, 2860.0f}, {1440.0f, 1700.0f}};
    for (const auto& point : points) {
        CMatVector3 position(point[0], 0.0f, point[1]);
        uint32_t ref = 0;
        EXPECT_TRUE(mesh->FindNearestPoly(position, ref, 0, CMatVector3(2.0f, 10.0f, 2.0f)))
            << point[0] << ", " << point[1];
        EXPECT_NE(ref, 0u) << point[0] << ", " << point[1];
    }
    CNavMesh::Release(mesh);
}

}  // namespace
