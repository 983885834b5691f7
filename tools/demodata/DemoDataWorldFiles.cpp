#include "tools/demodata/DemoDataWorldContent.h"

#include "math/MatVector.h"
#include "platform/d3d9/d3d9.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/demodata/DemoDataCampaign.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataItemInfo.h"
#include "tools/demodata/DemoDataItemSlots.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolTutorialYard.h"
#include "tools/game/ToolPlayerBodyFile.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolWorldNavMesh.h"
#include "tools/visual/ToolPhysicMaterials.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace Tools::Demo {

namespace {

void AppendTo(std::vector<SToolTextFile>& files, const std::string& path, const std::string& more)
{
    for (SToolTextFile& file : files)
        if (file.path == path)
            file.text += more;
}

// Lines added at the top of a character's block.
void AddToCharacter(std::string& text, const std::string& name, const std::string& lines)
{
    const std::string head = "Character(\"" + name + "\", ";
    const size_t at = text.find(head);
    if (at == std::string::npos)
        return;
    const size_t open = text.find("{\n", at);
    if (open != std::string::npos)
        text.insert(open + 2, lines);
}

// A DDS of A8R8G8B8 texels, drawn by the function (x, y, face) -> BGRA.
template <typename TDraw>
std::vector<uint8_t> DrawnDds(uint32_t size, bool cube, TDraw draw)
{
    tools::d3dx::DdsShape shape;
    shape.format = D3DFMT_A8R8G8B8;
    shape.width = size;
    shape.height = size;
    shape.cube = cube;
    const uint32_t faces = cube ? 6 : 1;
    for (uint32_t face = 0; face < faces; ++face)
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                const std::array<uint8_t, 4> bgra = draw(x, y, face);
                shape.data.insert(shape.data.end(), bgra.begin(), bgra.end());
            }
    return tools::d3dx::DdsFile(shape);
}

// A small fixed noise, the same on every run.
uint8_t Noise(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return uint8_t(h >> 24);
}

uint8_t Clamp(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Every location but the camp gets its place picture (atlas 0, the four
// pictures by id) and, unless it names its own, its description
// kLocationDescriptionBase + id;
// the fort is a city.
void AddLocationPictures(std::string& text)
{
    size_t at = 0;
    while ((at = text.find("Location(\"", at)) != std::string::npos) {
        const size_t comma = text.find(", ", at);
        const size_t open = text.find("{\n", at);
        if (comma == std::string::npos || open == std::string::npos)
            return;
        const int id = std::atoi(text.c_str() + comma + 2);
        const size_t close = std::min(text.find("}\n", open), text.size());
        const bool described = text.substr(open, close - open).find("    Description ") != std::string::npos;
        std::string keys;
        if (id != 7)
            keys = "    Picture 0 " + std::to_string(id % 4) + " 0\n";
        if (id != 7 && !described)
            keys += "    Description " + std::to_string(kLocationDescriptionBase + uint32_t(id)) + "\n";
        if (id == 2)
            keys += "    City\n";
        text.insert(open + 2, keys);
        at = open + 2 + keys.size();
    }
}

// The uniform's parts (item, body-file keyword, the character set's
// resource, texture stem) and colours, light enough to show by night.
struct SUniformPart {
    int32_t item;
    const char* keyword;
    int32_t resource;
    const char* stem;
    SColour colour;
};
const SUniformPart kUniform[] = {
    {kUniformShirtItem, "Torso", kResourceTorsoShirt, "torso_uniform", {200, 180, 120, 255}},
    {kUniformVestItem, "Vest", kResourceVest, "vest_uniform", {120, 140, 60, 255}},
    {kUniformTrousersItem, "Legs", kResourceLegs, "legs_uniform", {160, 150, 96, 255}},
};

std::string UniformTextureStem(const SUniformPart& part, uint32_t gender)
{
    return std::string(gender == 0 ? "m_" : "f_") + part.stem + "_01";
}

// Every character of faction 2 in the text with the uniform's parts.
std::string Uniformed(std::string text)
{
    const std::string head = "Character(\"";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        const size_t open = text.find("{\n", at);
        const size_t comma = text.find("\", ", at + head.size());
        if (open == std::string::npos || comma > open || std::atoi(text.c_str() + comma + 3) != 2)
            continue;
        std::string lines;
        for (const SUniformPart& part : kUniform)
            lines += std::string("    ") + part.keyword + " " + std::to_string(part.item) + "\n";
        text.insert(open + 2, lines);
    }
    return text;
}

}  // namespace

std::string UniformBodyLines()
{
    CToolPlayerBodyFile file;
    file.Comment("The army's uniform");
    for (const SUniformPart& part : kUniform)
        for (uint32_t gender = 0; gender < 2; ++gender) {
            const std::string stem = UniformTextureStem(part, gender);
            file.Part(part.keyword, part.item, gender == 0 ? 'm' : 'f',
                      part.resource + int32_t(gender) * kFemaleResourceOffset, {stem + "_c", stem + "_n", stem + "_x"});
        }
    return file.Text();
}

std::vector<SToolDataFile> UniformTextures()
{
    std::vector<SToolDataFile> files;
    for (const SUniformPart& part : kUniform)
        for (uint32_t gender = 0; gender < 2; ++gender) {
            // The cloth's colour with a weave of lighter and darker threads;
            // a flat normal map and a dull specular map.
            SDemoPicture colour = Blank(8, 8), normal = Blank(8, 8), specular = Blank(8, 8);
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x) {
                    const int shade = ((x + y) % 2 == 0) ? 8 : -8;
                    SColour c = part.colour;
                    c.r = uint8_t(int(c.r) + shade);
                    c.g = uint8_t(int(c.g) + shade);
                    c.b = uint8_t(int(c.b) + shade);
                    Put(colour, x, y, c);
                    Put(normal, x, y, SColour{128, 128, 255, 255});
                    Put(specular, x, y, SColour{24, 24, 24, 255});
                }
            const std::string stem = "textures/characters/" + UniformTextureStem(part, gender);
            files.push_back({stem + "_c.dds", DemoDdsBytes(colour, false, false)});
            files.push_back({stem + "_n.dds", DemoDdsBytes(normal, false, false)});
            files.push_back({stem + "_x.dds", DemoDdsBytes(specular, false, false)});
        }
    return files;
}

std::vector<SToolTextFile> DemoItemFiles()
{
    // The rifle is drawn with the character set's rifle.
    std::vector<SToolTextFile> files = ToolItemDescriptionFixture();
    const auto replace = [&files](const char* path, const std::string& from, const std::string& to) {
        for (SToolTextFile& file : files)
            if (file.path == path)
                if (const size_t at = file.text.find(from); at != std::string::npos)
                    file.text.replace(at, from.size(), to);
    };
    replace("configs/weapons.txt", "ResourceId 101\n", "ResourceId " + std::to_string(kRifleTemplateId) + "\n");
    // Id 21 is the start kit's battle rifle: the pistol rounds that held it
    // keep their place in the file (and so their picture) under an id of
    // their own.
    replace("configs/ammunition.txt", "Ammunition(21)\n", "Ammunition(" + std::to_string(kPistolRoundsId) + ")\n");
    // What the start kit hands out, the knife and the mine the tactical
    // rules create; the guns drawn with the character set's weapon models.
    const std::string rifle = std::to_string(kRifleTemplateId);
    const std::string plainRifle = std::to_string(kPlainRifleTemplateId);
    const std::string launcher = std::to_string(kLauncherTemplateId);
    AppendTo(files, "configs/weapons.txt",
             "\n// The start kit's guns and the knife\n"
             "Weapon(1123, Rifle)\n{\n    Quality 100\n    Damage 38\n    BestRange 18\n    Burst 3\n    ClipSize 30\n"
             "    Ammunition 5_56mm\n    GunType AssaultRifle\n    ResourceId " + rifle + "\n    Weight 3400\n"
             "    Price 1200\n}\n"
             "Weapon(33, HandGun)\n{\n    Quality 100\n    Damage 22\n    BestRange 8\n    ClipSize 12\n    Ammunition 9_mm\n"
             "    GunType Handgun\n    ResourceId " + plainRifle + "\n    Weight 900\n    Price 350\n}\n"
             "Weapon(38, Rifle)\n{\n    Quality 100\n    Damage 60\n    BestRange 30\n    ClipSize 5\n    Ammunition 7_62mm\n"
             "    GunType SniperRifle\n    ResourceId " + plainRifle + "\n    Weight 4800\n    Price 1800\n}\n"
             "Weapon(90, Launcher)\n{\n    Quality 100\n    Damage 90\n    BestRange 25\n    ClipSize 1\n    Ammunition Rocket\n"
             "    ResourceId " + launcher + "\n    Weight 6000\n    Price 2500\n}\n"
             "Weapon(7, Knife)\n{\n    Damage 20\n    Price 60\n    Weight 300\n}\n" +
                 ToolTutorialYard::WeaponText() + "    ResourceId " + rifle + "\n}\n");
    AppendTo(files, "configs/ammunition.txt",
             "\n// The start kit's rounds\n"
             "Ammunition(911)\n{\n    Ammunition 5_56mm\n    Damage Physical\n    BoxSize 30\n    Price 40\n}\n"
             "Ammunition(905)\n{\n    Ammunition 9_mm\n    BoxSize 12\n    Price 15\n}\n"
             "Ammunition(901)\n{\n    Ammunition 7_62mm\n    BoxSize 5\n    Price 30\n}\n"
             "Ammunition(900)\n{\n    Ammunition 7_62mm\n    BoxSize 10\n    Price 55\n}\n"
             "Ammunition(908)\n{\n    Ammunition Rocket\n    BoxSize 1\n    Price 300\n}\n");
    AppendTo(files, "configs/items.txt",
             "\n// The start kit's tools and the mine\n"
             "Item(128, Medikit 4)\n{\n    Charges 5\n    Requirement 10\n    Efficiency 4\n    Price 150\n}\n"
             "Item(127, Tool 6)\n{\n    Charges 3\n    Requirement 15\n    Price 90\n}\n"
             "Item(140, Mine 2)\n{\n    Charges 1\n    Requirement 20\n    Price 120\n}\n" +
                 ToolTutorialYard::ItemText());
    AppendTo(files, "configs/consumables.txt",
             "\n// The start kit's rations\n"
             "Consumable(910, Drink)\n{\n    StackSize 10\n    Efficiency 3\n    Price 20\n}\n"
             "Consumable(106, Food)\n{\n    StackSize 10\n    Efficiency 4\n    Price 25\n}\n");
    AppendTo(files, "configs/collectibles.txt",
             "\n// The start kit's keepsake\n"
             "Collectible(1161)\n{\n    StackSize 5\n    Price 10\n}\n");
    AddItemPictureLines(files);
    AddItemIconLines(files);
    AddShopStockItems(files);
    // The kit's rifle came last: its picture and icon take the cells after
    // every other item's, which keep theirs.
    int32_t items = 0, icons = 0;
    for (const SToolTextFile& file : files) {
        for (size_t at = file.text.find("\n    Picture 0 "); at != std::string::npos;
             at = file.text.find("\n    Picture 0 ", at + 1))
            ++items;
        for (size_t at = file.text.find("\n    Icon 0 "); at != std::string::npos; at = file.text.find("\n    Icon 0 ", at + 1))
            ++icons;
    }
    AppendTo(files, "configs/weapons.txt",
             "\n// The start kit's battle rifle, for the 7.62 mm rounds it hands out with it\n"
             "Weapon(" + std::to_string(kKitRifleId) + ", Rifle)\n{\n    Quality 100\n    Damage 48\n    BestRange 24\n"
             "    ClipSize 10\n    Ammunition 7_62mm\n    GunType AssaultRifle\n    ResourceId " + plainRifle +
                 "\n    Weight 4300\n    Price 1500\n" + DemoItemPictureLine(items) + DemoItemIconLine(icons) + "}\n");
    return files;
}

std::vector<SToolTextFile> DemoWorldFiles()
{
    std::vector<SToolTextFile> files = ToolLevelFixture::WorldFiles();
    // The campaign's base, its first sector and the outpost in it.
    AppendTo(files, "configs/main_sectors.txt", "// The campaign's first level\n" + Campaign::SectorText());
    AppendTo(files, "configs/main_locations.txt", "// The campaign's base and first outpost\n" + Campaign::LocationText());
    for (SToolTextFile& file : files)
        if (file.path == "configs/main_locations.txt")
            AddLocationPictures(file.text);
    for (SToolTextFile& file : files) {
        if (file.path == "configs/main_quests.txt") {
            // Quests over the set's own characters, items and locations.
            file.text = "// Quests of the demo campaign\n"
                        "Version 2\n"
                        "Quest(10, \"Patrol\", 1)\n{\n    ConditionKillType \"Army1\" 3\n    RewardMoney 750\n"
                        "    RewardUnlockQuest 20\n    SetDestinationNPC \"Smuggler\"\n    TimeLimit 3\n    ReportFile 1\n"
                        "    ActiveByDefault\n}\n"
                        "Quest(20, \"Supplies\", 2)\n{\n    ConditionItems 911 2\n    RewardItem 128 1\n"
                        "    RewardUnlockTrader \"Smuggler\"\n}\n"
                        "Quest(30, \"Mill\", 0)\n{\n    ConditionConquerLocation 6\n    RewardAchievement 3\n"
                        "    UnlockedByDefault\n}\n";
            continue;
        }
        if (file.path != "configs/characters.txt")
            continue;
        // The start kit, in the order of its voices, with the portrait
        // model of its body kind and eyes of their own.
        const std::string male = std::to_string(kResourcePortrait);
        const std::string female = std::to_string(kResourcePortrait + kFemaleResourceOffset);
        AddToCharacter(file.text, "Viktor", "    VoiceType 1\n    Portrait " + male + "\n    EyeColor 1\n");
        AddToCharacter(file.text, "Mara", "    Gender 1\n    VoiceType 2\n    Portrait " + female + "\n    EyeColor 2\n");
        AddToCharacter(file.text, "Dusan", "    VoiceType 3\n    Portrait " + male + "\n");
        AddToCharacter(file.text, "Lena", "    VoiceType 4\n    Portrait " + male + "\n    EyeColor 3\n");
        // What the tutorial's lessons hand each of them. A kit makes a
        // mercenary's hiring cost, so the three come up on the laptop's
        // roster beside Viktor.
        AddToCharacter(file.text, "Viktor", "    AddItem 104\n");
        AddToCharacter(file.text, "Mara", "    AddItem 182\n    AddItem 110\n");
        AddToCharacter(file.text, "Dusan", "    AddItem 7\n    AddItem 100\n");
        // Lena a charge for each of the yard's two explosives spots.
        AddToCharacter(file.text, "Lena",
                       "    AddItem 126\n    AddItem 161\n    AddItem 161\n    AddItem 120\n    AddItem 181\n");
        file.text += ToolTutorialYard::CharacterText();
        // The traders' greetings and faces for the trade window's portrait,
        // and the barkeep's goods from the set's items; he trades with the
        // squad from the start, so that talking to him in the yard opens his
        // trade.
        AddToCharacter(file.text, "Barkeep",
                       "    TextIndex 0\n    Portrait " + male +
                           "\n    UnlockTrader\n    AddTradeItem 1123\n    AddTradeItem 911\n    AddTradeItem 128\n"
                           "    AddTradeItem 10\n    AddTradeItem 106\n");
        AddToCharacter(file.text, "Smuggler", "    TextIndex 1\n    Portrait " + male + "\n");
        file.text +=
            "// A mercenary for hire, and the first soldiers of the army, armed: green\n"
            "// recruits, poorer shots and lighter than the squad's men, so that four\n"
            "// mercenaries who load before the fight win the outpost in about a minute\n"
            "Character(\"Karel\", 0)\n{\n    HiringFee 650\n    Strength 50\n    Agility 45\n    VoiceType 5\n    TextIndex 5\n"
            "    Portrait " + male + "\n}\n"
            "Character(\"Army1\", 2)\n{\n    Level 1\n    NPCType 2\n    Strength 40\n    Dexterity 35\n    Marksmanship 25\n"
            "    AddItem 1123\n    AddItem 911\n    AddItem 911\n}\n"
            "Character(\"Army2\", 2)\n{\n    Level 2\n    NPCType 2\n    Strength 45\n    Dexterity 40\n    Marksmanship 30\n"
            "    AddItem 1123\n    AddItem 911\n    AddItem 911\n}\n"
            "// The army's general, whose death ends the campaign in a victory\n"
            "Character(\"General\", 2)\n{\n    Level 5\n}\n";
        AddLaptopMercenaries(file.text);
        // The army wears its uniform; every character the character set's
        // body parts besides: without them a presentation has nothing to
        // draw.
        file.text = DressCharacters(Uniformed(file.text));
    }
    return files;
}

std::vector<uint8_t> DemoWorldNavMeshData()
{
    // The whole strategic map, 0..2880 each way, in coarse cells: the road
    // across it, a swamp and a desert as the small world fixture has them.
    // The campaign's road runs from the base to the outpost.
    const float* road = Campaign::kRoadRect;
    return ToolWorldNavMeshData(2880.0f, 8.0f, 480.0f, {{CMatVector2(road[0], road[1]), CMatVector2(road[2], road[3])}});
}

void AddStartupExtras(CDemoSet& set)
{
    // The physics materials the visual system reads beside the built-in
    // "ground".
    std::vector<SPhysicMaterialLine> materials;
    const struct {
        int32_t id;
        const char* name;
        float friction;
        float restitution;
    } kinds[] = {
        {2, "stone", 0.9f, 0.1f}, {3, "wood", 0.7f, 0.25f}, {4, "metal", 0.4f, 0.3f}, {5, "earth", 1.0f, 0.0f}};
    for (const auto& kind : kinds) {
        SPhysicMaterialLine line;
        line.id = kind.id;
        line.name = kind.name;
        line.staticFriction = kind.friction;
        line.dynamicFriction = kind.friction * 0.8f;
        line.restitution = kind.restitution;
        materials.push_back(line);
    }
    const std::string text = "// id name static dynamic restitution flags\n" + PhysicMaterialText(materials);
    AddStartupFile(set, "configs/physic_materials.txt", std::vector<uint8_t>(text.begin(), text.end()));

    // The terrain's fallback textures: earth, a flat normal, the mask.
    AddStartupFile(set, "textures/terrain_test_color.dds", DrawnDds(16, false, [](uint32_t x, uint32_t y, uint32_t) {
                       const int n = Noise(x, y, 1) / 8;
                       return std::array<uint8_t, 4>{Clamp(40 + n), Clamp(90 + n), Clamp(110 + n), 255};
                   }));
    AddStartupFile(set, "textures/terrain_test_normal.dds", DrawnDds(16, false, [](uint32_t x, uint32_t y, uint32_t) {
                       return std::array<uint8_t, 4>{255, Clamp(120 + Noise(x, y, 2) / 16), 128, 255};
                   }));
    AddStartupFile(set, "textures/terrain_test_mask.dds", DrawnDds(16, false, [](uint32_t x, uint32_t y, uint32_t) {
                       const uint8_t edge = (x == 0 || y == 0 || x == 15 || y == 15) ? 0 : 255;
                       return std::array<uint8_t, 4>{edge, 0, 0, 255};
                   }));
    // The day sky and the default environment, both cubes: light above,
    // darker towards the ground.
    AddStartupFile(set, "textures/sky_day.dds", DrawnDds(8, true, [](uint32_t, uint32_t y, uint32_t face) {
                       const int up = face == 2 ? 60 : face == 3 ? -60 : 40 - int(y) * 10;
                       return std::array<uint8_t, 4>{Clamp(200 + up / 2), Clamp(160 + up), Clamp(110 + up), 255};
                   }));
    // The night sky, the level's environment by night.
    AddStartupFile(set, "textures/sky_night.dds", DrawnDds(8, true, [](uint32_t, uint32_t y, uint32_t face) {
                       const int up = face == 2 ? 20 : face == 3 ? -20 : 10 - int(y) * 3;
                       return std::array<uint8_t, 4>{Clamp(50 + up), Clamp(24 + up / 2), Clamp(14 + up / 3), 255};
                   }));
    AddStartupFile(set, "textures/environment_cube_01.dds",
                   DrawnDds(8, true, [](uint32_t x, uint32_t y, uint32_t face) {
                       const int shade = 96 + int(face) * 12 + int((x + y) % 4) * 4;
                       return std::array<uint8_t, 4>{Clamp(shade + 10), Clamp(shade), Clamp(shade - 10), 255};
                   }));
}

}  // namespace Tools::Demo
