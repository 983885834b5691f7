#include "tools/navigation/ToolLevelFixture.h"

#include "tools/ToolGridWriter.h"
#include "tools/ToolWorldFiles.h"
#include "tools/navigation/ToolNavMeshBuilder.h"
#include "tools/navigation/ToolWorldNavMesh.h"

#include <cmath>

namespace ToolLevelFixture {

namespace {

constexpr float kWallHeight = 30.0f;
constexpr float kWall = 2.0f;
constexpr float kPlatformHeight = 20.0f;

SToolLogicObject Box(uint32_t id, const std::string& name, uint16_t category, uint16_t kind, uint16_t value,
                     const CMatVector3& corner, const CMatVector3& extents, float yaw = 0.0f)
{
    return LogicBox(id, name, category, kind, value, corner, extents, YawRotation(yaw));
}

// The setting of the level's sector: door 1 closed with lock 7, crate 2
// with item 101 x3.
const char* const kSettingText =
    "    Area 420 120 20 20\n"
    "    Door 1 { 0 7 3 }\n"
    "    Container 2 { 101 3 }\n";

}  // namespace

CMatMatrix33 YawRotation(float yaw)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return CMatMatrix33(CMatVector3(c, 0.0f, s), CMatVector3(0.0f, 1.0f, 0.0f), CMatVector3(-s, 0.0f, c));
}

SToolLogicObject LogicBox(uint32_t id, const std::string& name, uint16_t category, uint16_t kind, uint16_t value,
                          const CMatVector3& corner, const CMatVector3& extents, const CMatMatrix33& rotation)
{
    SToolLogicObject object;
    object.id = id;
    object.name = name;
    object.category = category;
    object.kind = kind;
    object.value = value;
    object.position = corner;
    object.extents = extents;
    object.rotation = rotation;
    return object;
}

SToolLogicSection SectionOver(const std::vector<uint8_t>& tile)
{
    SToolLogicSection section;
    section.version = 4;
    if (!tile.empty())
        section.navigationData = ToolNavMakeData(tile);
    return section;
}

std::vector<uint8_t> NavigationTile()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, kSize, kSize, 0.0f);
    builder.AddRoom(CMatVector3(20.0f, 0.0f, 20.0f), CMatVector3(80.0f, kWallHeight, 80.0f), kWall,
                    EToolNavDoorSide::MaxX, 10.0f);
    // The doorway's polygons carry flag 8 (closed) as a closed door's do in
    // a level's data: the door toggles it as it opens and closes.
    builder.MarkArea(CMatVector3(78.0f, -1.0f, 45.0f), CMatVector3(80.0f, 1.0f, 55.0f), 4, 1 | 8);
    // The tanks' places are floors of their own, so that a place blocked
    // for want of its tank closes only the ground under it.
    builder.MarkArea(CMatVector3(126.0f, -1.0f, 1.0f), CMatVector3(146.0f, 1.0f, 25.0f), 2, 1);
    builder.MarkArea(CMatVector3(126.0f, -1.0f, 171.0f), CMatVector3(146.0f, 1.0f, 195.0f), 2, 1);
    // The passage the explosives spot blocks: a floor of its own, so that
    // the spot's flags close only the ground under it.
    builder.MarkArea(CMatVector3(150.0f, -1.0f, 126.0f), CMatVector3(154.0f, 1.0f, 134.0f), 2, 1);
    builder.AddBox(CMatVector3(140.0f, 0.0f, 140.0f), CMatVector3(170.0f, kPlatformHeight, 170.0f));
    builder.AddOffMeshLink(CMatVector3(136.0f, 0.0f, 155.0f), CMatVector3(143.0f, kPlatformHeight, 155.0f), 2.0f,
                           kLadderLinkId);
    return builder.BuildTile();
}

SToolLogicSection LogicSection()
{
    SToolLogicSection section = SectionOver(NavigationTile());

    const CMatVector3 unit(1.0f, 1.0f, 1.0f);
    uint32_t id = 100;
    auto& objects = section.objects;
    // Route areas.
    objects.push_back(Box(id++, "south", 7, 0, 0, CMatVector3(90, 0, 20), CMatVector3(20, 10, 20)));
    objects.push_back(Box(id++, "north", 7, 0, 0, CMatVector3(90, 0, 120), CMatVector3(20, 10, 20)));
    // Posts and a free place.
    for (int i = 0; i < 4; ++i)
        objects.push_back(Box(id++, "post" + std::to_string(i), 2, 0, 0,
                              CMatVector3(100.0f + 6.0f * float(i), 0.0f, 70.0f + 4.0f * float(i)), unit));
    objects.push_back(Box(id++, "watch", 2, 0, 2, CMatVector3(110, 0, 110), unit, 1.0f));
    objects.push_back(Box(id++, "Barkeep", 2, 0, 1, CMatVector3(60, 0, 100), unit, 0.5f));
    // Spawn seeds.
    objects.push_back(Box(id++, "seed_a", 2, 1, 0, CMatVector3(10, 0, 190), unit));
    objects.push_back(Box(id++, "seed_b", 2, 1, 0, CMatVector3(190, 0, 10), unit));
    // Ladder beside the platform.
    objects.push_back(Box(id++, "ladder", 4, 0, 0, CMatVector3(134, 0, 153), CMatVector3(2, 10, 2)));
    // A mine.
    objects.push_back(Box(id++, "mine", 5, 0, 0, CMatVector3(100, 0, 100), unit));
    // The door in the doorway, a spot on the platform's side. A door's
    // width runs along its x axis and its front faces along z: turned a
    // quarter, it spans z 45..55 and faces across the wall (x 78..80).
    constexpr float kQuarter = 1.5707964f;
    SToolLogicObject door =
        Box(kDoorObjectId, "1 door", 6, 0, 0, CMatVector3(80, 0, 45), CMatVector3(5, 12, 1), kQuarter);
    door.idLists[0] = {kDoorLeafObjectId};
    // The worn ground in the doorway darkens as the door opens.
    door.idLists[1] = {kDoorGroundDecalId};
    objects.push_back(door);
    objects.push_back(Box(id++, "1 spot", 6, 1, 0, CMatVector3(150, 2, 126), CMatVector3(2, 2, 4)));
    // Tanks and a target dummy.
    objects.push_back(Box(id++, "tank_south", 6, 2, 0, CMatVector3(130, 0, 5), CMatVector3(6, 4, 8)));
    objects.push_back(Box(id++, "tank_north", 6, 2, 0, CMatVector3(130, 0, 175), CMatVector3(6, 4, 8)));
    objects.push_back(Box(id++, "dummy", 6, 3, 0, CMatVector3(40, 0, 150), CMatVector3(1, 9, 1)));
    // Containers.
    objects.push_back(Box(id++, "container_airmail", 8, 0, 0, CMatVector3(10, 0, 10), CMatVector3(2, 2, 2)));
    objects.push_back(Box(id++, "2 crate", 8, 0, 0, CMatVector3(30, 0, 30), CMatVector3(2, 2, 2)));
    objects.push_back(Box(id++, "3 locker", 8, 1, 5, CMatVector3(30, 0, 70), CMatVector3(1, 4, 2)));
    objects.push_back(Box(id++, "4 rack", 8, 2, 0, CMatVector3(70, 0, 30), CMatVector3(2, 3, 1)));
    // A trigger over the doorway, tied to the door's template, and a
    // decoration.
    SToolLogicObject gate = Box(id++, "gate", 1, 0, 0, CMatVector3(82, 0, 43), CMatVector3(3, 10, 7));
    gate.idLists[5] = {kDoorObjectId};
    objects.push_back(gate);
    objects.push_back(
        Box(kDoorLeafObjectId, "door_leaf", 9, 0, 0, CMatVector3(79.5f, 0, 45), CMatVector3(5, 12, 0.5f), kQuarter));

    SToolLogicPath patrol;
    patrol.id = 1;
    patrol.name = "patrol_south";
    patrol.label = "patrol_south";
    patrol.points = {CMatVector3(85, 0, 15), CMatVector3(135, 0, 15), CMatVector3(135, 0, 65)};
    SToolLogicPath walk;
    walk.id = 2;
    walk.name = "walk";
    walk.label = "Smuggler";
    walk.points = {CMatVector3(150, 0, 100), CMatVector3(180, 0, 100)};
    SToolLogicPath empty;
    empty.id = 3;
    empty.name = "patrol_none";
    empty.label = "patrol_none";
    section.paths = {patrol, walk, empty};
    return section;
}

std::vector<uint8_t> LogicSectionData()
{
    return ToolMakeLogicSection(LogicSection());
}

std::string SettingText()
{
    return kSettingText;
}

std::vector<uint8_t> GridData()
{
    return ToolMakeCoverGrid({{25, 25}, {75, 25}, {25, 75}, {75, 75}});
}

std::vector<SBox> PhysicsBoxes()
{
    const float h = kWallHeight / 2.0f;
    const float t = kWall / 2.0f;
    return {
        {CMatVector3(50, h, 20 + t), CMatVector3(30, h, t)},  // wall at z = 20
        {CMatVector3(50, h, 80 - t), CMatVector3(30, h, t)},  // wall at z = 80
        {CMatVector3(20 + t, h, 50), CMatVector3(t, h, 30)},  // wall at x = 20
        // The wall at x = 80, split by the doorway at z 45..55.
        {CMatVector3(80 - t, h, 32.5f), CMatVector3(t, h, 12.5f)},
        {CMatVector3(80 - t, h, 67.5f), CMatVector3(t, h, 12.5f)},
        {CMatVector3(155, kPlatformHeight / 2.0f, 155), CMatVector3(15, kPlatformHeight / 2.0f, 15)},
    };
}

std::vector<SToolTextFile> WorldFiles()
{
    std::vector<SToolTextFile> files = ToolWorldFixture();
    for (SToolTextFile& file : files) {
        if (file.path == "configs/characters.txt") {
            // A creature of the neutral side.
            file.text += "Character(\"Mutt\", 5)\n{\n    Gender 2\n}\n";
        } else if (file.path == "configs/main_sectors.txt") {
            file.text += std::string("Sector(9, Country, \"yard\")\n{\n") + kSettingText + "}\n";
        } else if (file.path == "configs/main_locations.txt") {
            file.text +=
                "Location(\"Yard South\", 9, 9)\n"
                "{\n"
                "    Area 430 130 440 150\n"
                "    Area 420 120 440 140\n"
                "    Faction 0\n"
                "    Function Farm\n"
                "    DefSlots 5\n"
                "}\n"
                "Location(\"Yard North\", 10, 9)\n"
                "{\n"
                "    Area 440 130 450 150\n"
                "    Faction 2\n"
                "    Function Barracks\n"
                "    DefSlots 2\n"
                "}\n";
        }
    }
    return files;
}

bool WriteFiles(const std::string& rootPath)
{
    std::vector<SToolTextFile> files = WorldFiles();
    files.push_back({"configs/map_yard.txt", kSettingText});
    const std::vector<uint8_t> grid = GridData();
    files.push_back({"levels/yard.ngrid", std::string(grid.begin(), grid.end())});
    return ToolWriteTextFiles(rootPath, files) && ToolWriteWorldNavMesh(rootPath);
}

}  // namespace ToolLevelFixture
