#include "tools/demodata/DemoDataCampaign.h"

#include "materials/MtlLayered.h"
#include "tools/ToolCompressedVertices.h"
#include "tools/ToolGridWriter.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/demodata/DemoDataEffects.h"
#include "tools/demodata/DemoDataInterface.h"
#include "tools/demodata/DemoDataWorldContent.h"
#include "tools/demodata/DemoDataWorldReaders.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolNavMeshBuilder.h"
#include "tools/visual/ToolLightScene.h"
#include "tools/visual/ToolYardVisual.h"

#include <cmath>
#include <sstream>

namespace Tools::Demo::Campaign {

namespace {

// The models, each in its entity's own space (y up from the ground), in
// one colour each, and the physics material of the house's bodies (null
// for a model without one).
struct SModel {
    uint32_t description;
    uint32_t templateId;
    SDemoBody body;
    const char* material = nullptr;
};

constexpr std::array<float, 3> kPlaster = {0.78f, 0.72f, 0.6f};
constexpr std::array<float, 3> kTiles = {0.55f, 0.22f, 0.16f};
constexpr std::array<float, 3> kOak = {0.36f, 0.24f, 0.12f};
constexpr std::array<float, 3> kPine = {0.58f, 0.44f, 0.24f};
constexpr std::array<float, 3> kStone = {0.5f, 0.5f, 0.48f};
constexpr std::array<float, 3> kIron = {0.2f, 0.2f, 0.22f};
constexpr std::array<float, 3> kBark = {0.3f, 0.2f, 0.12f};
constexpr std::array<float, 3> kLeaves = {0.2f, 0.45f, 0.18f};

constexpr uint32_t kWalls = 11, kRoof = 12, kDoorLeaf = 13, kCrate = 14, kRock = 15, kLamp = 16, kFence = 17,
                   kTrunk = 18, kCrown = 19;

// The lamp's post by the house's west corner, its light under the head.
constexpr float kLampAt[2] = {62.0f, 84.0f};
constexpr float kLampHeight = 34.0f;
// The crate inside the house.
constexpr float kCrateAt[2] = {112.0f, 124.0f};
constexpr float kCrateHalf = 4.0f, kCrateHeight = 7.0f;
// The fence runs west of the road along z 62, from x 25 to the roadside.
constexpr float kFenceStart[2] = {25.0f, 62.0f};
constexpr float kFenceLength = 55.0f;

const std::vector<SModel>& Models()
{
    // The house's centre is its entity's origin; the doorway in the wall at
    // -z.
    const float hx = (kHouseMax[0] - kHouseMin[0]) / 2.0f, hz = (kHouseMax[1] - kHouseMin[1]) / 2.0f;
    const float h = kWallHeight, t = kWallThickness, d = kDoorWidth / 2.0f, l = kFenceLength;
    static const std::vector<SModel> models = {
        {kWalls, 411,
         {"outpost_walls",
          {{{-hx, 0, -hz}, {-d, h, -hz + t}},
           {{d, 0, -hz}, {hx, h, -hz + t}},
           {{-d, kDoorHeight, -hz}, {d, h, -hz + t}},
           {{-hx, 0, hz - t}, {hx, h, hz}},
           {{-hx, 0, -hz}, {-hx + t, h, hz}},
           {{hx - t, 0, -hz}, {hx, h, hz}}},
          kPlaster},
         "stone"},
        {kRoof, 412, {"outpost_roof", {{{-hx - 3.0f, 0, -hz - 3.0f}, {hx + 3.0f, 4.0f, hz + 3.0f}}}, kTiles}, "stone"},
        // Turns about its hinge at x 0.
        {kDoorLeaf, 413, {"outpost_door_leaf", {{{0, 0, -0.5f}, {kDoorWidth, kDoorHeight, 0.5f}}}, kOak}, "wood"},
        {kCrate, 414,
         {"outpost_crate", {{{-kCrateHalf, 0, -kCrateHalf}, {kCrateHalf, kCrateHeight, kCrateHalf}}}, kPine}},
        {kRock, 415,
         {"outpost_rock", {{{-10.0f, 0, -7.5f}, {10.0f, 9.0f, 7.5f}}, {{-6.0f, 9.0f, -5.0f}, {5.0f, 13.0f, 4.0f}}},
          kStone}},
        {kLamp, 416,
         {"outpost_lamp",
          {{{-0.8f, 0, -0.8f}, {0.8f, kLampHeight, 0.8f}}, {{-2.0f, kLampHeight, -2.0f}, {2.0f, kLampHeight + 3.0f, 2.0f}}},
          kIron}},
        // Two rails on three posts, 1.4 m high.
        {kFence, 417,
         {"outpost_fence",
          {{{0, 4.0f, -0.4f}, {l, 6.0f, 0.4f}},
           {{0, 10.0f, -0.4f}, {l, 12.0f, 0.4f}},
           {{0, 0, -0.6f}, {1.2f, 14.0f, 0.6f}},
           {{l / 2.0f - 0.6f, 0, -0.6f}, {l / 2.0f + 0.6f, 14.0f, 0.6f}},
           {{l - 1.2f, 0, -0.6f}, {l, 14.0f, 0.6f}}},
          kOak}},
        {kTrunk, 418, {"outpost_tree_trunk", {{{-2.0f, 0, -2.0f}, {2.0f, 40.0f, 2.0f}}}, kBark}},
        // Its model is the leaf sheets (LeafCrownModel); the boxes outline it.
        {kCrown, 419,
         {"outpost_tree_crown", {{{-16.0f, 0, -16.0f}, {16.0f, 34.0f, 16.0f}}}, kLeaves}},
    };
    return models;
}

// The trees' crowns: crossed upright sheets and two level ones of a leaf
// picture whose gaps are transparent, drawn alpha-tested on both faces.
constexpr const char* kLeavesTexture = "outpost_leaves";
constexpr const char* kLeavesNormalTexture = "outpost_leaves_n";
constexpr float kCrownRadius = 16.0f, kCrownHeight = 34.0f;  // as its outline box

SDemoPicture LeavesPicture()
{
    constexpr uint32_t size = 32;
    SDemoPicture picture = Blank(size, size);
    // Leaf clusters of uneven size; everything outside them is a gap.
    const float clusters[][3] = {{7, 6, 5.5f},  {20, 5, 4.5f},  {27, 14, 4.0f}, {14, 14, 6.5f}, {5, 20, 4.5f},
                                 {23, 24, 6.0f}, {11, 27, 4.5f}, {29, 29, 3.0f}, {2, 30, 2.5f}};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            bool leaf = false;
            for (const auto& c : clusters) {
                const float dx = float(x) + 0.5f - c[0], dy = float(y) + 0.5f - c[1];
                leaf = leaf || dx * dx + dy * dy <= c[2] * c[2];
            }
            uint32_t hsh = x * 374761393u + y * 668265263u;
            hsh = (hsh ^ (hsh >> 13)) * 1274126177u;
            const int n = int(hsh >> 28) - 8;
            Put(picture, x, y,
                leaf ? SColour{uint8_t(52 + n), uint8_t(120 + 2 * n), uint8_t(40 + n), 255} : SColour{40, 80, 30, 0});
        }
    return picture;
}

std::vector<uint8_t> LeafCrownModel()
{
    using tool::SCompressedVertex;
    std::vector<SCompressedVertex> vertices;
    std::vector<uint32_t> indices;
    // A sheet from its four corners (counter-clockwise seen from the
    // normal's side), once each way.
    auto sheet = [&](const std::array<std::array<float, 3>, 4>& corners, const std::array<float, 3>& normal,
                     const std::array<float, 3>& tangent) {
        static const float uv[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        for (int side = 0; side < 2; ++side) {
            const uint32_t base = uint32_t(vertices.size());
            const float sign = side == 0 ? 1.0f : -1.0f;
            for (int i = 0; i < 4; ++i) {
                SCompressedVertex v;
                v.position = corners[size_t(i)];
                v.normal = {normal[0] * sign, normal[1] * sign, normal[2] * sign};
                v.tangent = tangent;
                v.binormal = {normal[1] * tangent[2] - normal[2] * tangent[1], normal[2] * tangent[0] - normal[0] * tangent[2],
                              normal[0] * tangent[1] - normal[1] * tangent[0]};
                v.uv1 = {uv[i][0], uv[i][1]};
                v.uv2 = v.uv1;
                vertices.push_back(v);
            }
            const uint32_t front[6] = {0, 1, 2, 0, 2, 3}, back[6] = {0, 2, 1, 0, 3, 2};
            for (uint32_t i : side == 0 ? front : back)
                indices.push_back(base + i);
        }
    };
    const float r = kCrownRadius, h = kCrownHeight;
    for (int k = 0; k < 3; ++k) {
        const float a = float(k) * 1.0471976f;
        const float c = std::cos(a), sn = std::sin(a);
        sheet({{{-r * c, 0, -r * sn}, {r * c, 0, r * sn}, {r * c, h, r * sn}, {-r * c, h, -r * sn}}}, {-sn, 0, c},
              {c, 0, sn});
    }
    for (const float y : {h * 0.35f, h * 0.65f}) {
        const float q = y < h / 2 ? r : r * 0.75f;
        sheet({{{-q, y, q}, {q, y, q}, {q, y, -q}, {-q, y, -q}}}, {0, 1, 0}, {1, 0, 0});
    }

    tool::SMeshFile file;
    tool::SMeshFile::SubMesh sub;
    sub.mesh.vertexCount = uint32_t(vertices.size());
    sub.mesh.indices = indices;
    sub.mesh.streams = {tool::Compressed32ByteStream(vertices)};
    sub.material.code = kMtlTangentNormalLayeredCode;
    sub.material.textures = {{kDspIdDiffuse, std::string(kLeavesTexture) + ".dds", 0},
                             {kDspIdNormals, std::string(kLeavesNormalTexture) + ".dds", 0}};
    const float bounds[6] = {-r, 0.0f, -r, r, h, r};
    std::copy(std::begin(bounds), std::end(bounds), sub.mesh.bounds);
    std::copy(std::begin(bounds), std::end(bounds), file.bounds);
    file.subMeshes = {sub};
    tool::SMeshDescriptor descriptor;
    descriptor.meshFiles = {{0, file}};
    return tool::MeshDescriptorBytes(descriptor);
}

// Placed for the day and the night alike.
SGameEntityRecord Entity(uint32_t description, uint32_t key, float x, float z, float yaw, float y = 0.0f)
{
    return PlacedEntity(description, x, y, z, yaw, key);
}

float HouseCentre(int axis)
{
    return (kHouseMin[axis] + kHouseMax[axis]) / 2.0f;
}

// A low hill, a metre high, in the corner off the house's far side, away
// from the road, the posts and the round the defenders walk.
float HillHeight(float x, float z)
{
    const float dx = (x - 30.0f) / 30.0f;
    const float dz = (z - 172.0f) / 30.0f;
    const float r2 = dx * dx + dz * dz;
    return r2 >= 1.0f ? 0.0f : 10.0f * (1.0f - r2) * (1.0f - r2);
}

// The terrain's dirt: the road from the west edge (z 0) to the doorway, and
// the yard round the house.
bool IsDirt(float x, float z)
{
    const bool road = x >= 85.0f && x < 115.0f && z < kHouseMin[1];
    const bool yard = x >= 55.0f && x < 145.0f && z >= 70.0f && z < 155.0f;
    return road || yard;
}

constexpr const char* kGrassTexture = "demo01_grass";
constexpr const char* kDirtTexture = "demo01_dirt";

SDemoPicture GroundPicture(bool dirt)
{
    SDemoPicture picture = Blank(16, 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint32_t hsh = x * 374761393u + y * 668265263u + (dirt ? 7u : 3u) * 2246822519u;
            hsh = (hsh ^ (hsh >> 13)) * 1274126177u;
            const int n = int(hsh >> 28) - 8;
            const SColour c = dirt ? SColour{uint8_t(120 + n), uint8_t(92 + n), uint8_t(60 + n), 255}
                                   : SColour{uint8_t(62 + n), uint8_t(118 + n), uint8_t(48 + n), 255};
            Put(picture, x, y, c);
        }
    return picture;
}

SToolLogicObject Box(uint32_t id, const std::string& name, uint16_t category, uint16_t kind, uint16_t value,
                     const CMatVector3& corner, const CMatVector3& extents, float yaw = 0.0f)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return ToolLevelFixture::LogicBox(id, name, category, kind, value, corner, extents,
                                      CMatMatrix33(CMatVector3(c, 0.0f, s), CMatVector3(0.0f, 1.0f, 0.0f),
                                                   CMatVector3(-s, 0.0f, c)));
}

}  // namespace

SLevelVisualRecord LevelVisual()
{
    SLevelVisualRecord level = ToolYardVisual::Level(&HillHeight);

    // One light and one light map for each time of day: the floodlight by
    // day, the yard lamp by night.
    SLightSceneRecord& lights = level.lightScene;
    std::vector<SLightInstanceRecord> instances;
    for (SLightInstanceRecord instance : lights.instances) {
        if (instance.name == ToolYardVisual::kDayLight) {
            instances.push_back(instance);
        } else if (instance.name == ToolYardVisual::kYardLight) {
            instance.name = "outpost_lamp";
            instance.translation[0] = kLampAt[0];
            instance.translation[1] = kLampHeight - 1.0f;
            instance.translation[2] = kLampAt[1];
            instance.range = 120.0f;
            instances.push_back(instance);
        }
    }
    lights.instances = instances;
    // A moonlit night whose fog starts past the strategy camera's eye,
    // some 400 units off the ground, so that the outpost reads from it.
    for (SLightEnvironmentRecord& environment : lights.environments)
        if (environment.slot == 1) {
            const float ambient[2][3] = {{0.12f, 0.13f, 0.2f}, {0.15f, 0.16f, 0.24f}};
            for (int i = 0; i < 2; ++i)
                std::copy(std::begin(ambient[i]), std::end(ambient[i]), environment.colours[i]);
            environment.vectors[1][0] = 450.0f;
            environment.vectors[1][1] = 1600.0f;
        }
    for (SLightMapBlockRecord& block : lights.blocks)
        if (block.entries.size() > 1) {
            block.entries.resize(1);
            block.entries[0].minimum[0] = 0.0f;
            block.entries[0].maximum[0] = kLevelSize;
        }

    // Grass and dirt, the dirt on the road and round the house.
    STerrainSection& terrain = level.terrain;
    terrain.textures[0].name = kGrassTexture;
    terrain.textures[1].name = kDirtTexture;
    STerrainGrid grid = ToolYardVisual::TerrainGrid(&HillHeight);
    grid.slotOf = [](uint32_t column, uint32_t row, uint32_t cx, uint32_t cy) {
        const float size = ToolYardVisual::kCellSize;
        const float x = (float(column * ToolYardVisual::kPatchCells + cx) + 0.5f) * size;
        const float z = (float(row * ToolYardVisual::kPatchCells + cy) + 0.5f) * size;
        return uint8_t(IsDirt(x, z) ? 1 : 0);
    };
    terrain.patches = TerrainPatchGrid(grid);

    level.groups.groups.resize(1);
    SGroupWriteRecord& house = level.groups.groups[0];
    house.name = kHouseGroup;
    house.value = 0;
    house.entityIds = {kWallsKey, kRoofKey, kDoorLeafKey};
    house.patchIds = {kHousePatchId};
    return level;
}

SToolLogicSection LogicSection()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, kLevelSize, kLevelSize, 0.0f);
    builder.AddRoom(CMatVector3(kHouseMin[0], 0.0f, kHouseMin[1]), CMatVector3(kHouseMax[0], kWallHeight, kHouseMax[1]),
                    kWallThickness, EToolNavDoorSide::MinZ, kDoorWidth);
    const float doorX = HouseCentre(0) - kDoorWidth / 2.0f;
    // The doorway is closed (flag 8) until the door opens.
    builder.MarkArea(CMatVector3(doorX, -1.0f, kHouseMin[1]),
                     CMatVector3(doorX + kDoorWidth, 1.0f, kHouseMin[1] + kWallThickness), 4, 1 | 8);
    SToolLogicSection section = ToolLevelFixture::SectionOver(builder.BuildTile());

    const CMatVector3 unit(1.0f, 1.0f, 1.0f);
    auto& objects = section.objects;
    // The route area round the house and its yard: its floor centre is the
    // house's.
    const float reach[2] = {50.0f, 45.0f};
    objects.push_back(Box(kAreaObjectId, "outpost_yard", 7, 0, 0,
                          CMatVector3(HouseCentre(0) - reach[0], 0, HouseCentre(1) - reach[1]),
                          CMatVector3(reach[0], 15, reach[1])));
    // Each post looks out towards the road the squad comes in by.
    constexpr float kTowardsTheRoad = -2.2f;
    for (int i = 0; i < 3; ++i)
        objects.push_back(Box(kPostObjectIds[i], "post" + std::to_string(i + 1), 2, 0, 0,
                              CMatVector3(kPosts[i][0], 0, kPosts[i][1]), unit, kTowardsTheRoad));
    // Where the squad comes in: the west road.
    objects.push_back(Box(kEntryObjectId, "entry_west", 2, 1, 0, CMatVector3(kEntry[0], 0, kEntry[1]), unit));
    // The door in the doorway (its width along x, facing the road), its
    // leaf the entity the first id list names.
    SToolLogicObject door = Box(kDoorObjectId, std::to_string(kDoorNumber) + " door", 6, 0, 0,
                                CMatVector3(doorX, 0, kHouseMin[1]),
                                CMatVector3(kDoorWidth / 2.0f, kDoorHeight / 2.0f, kWallThickness / 2.0f));
    door.idLists[0] = {kDoorLeafKey};
    objects.push_back(door);
    objects.push_back(Box(kDoorLeafKey, "door_leaf", 9, 0, 0, CMatVector3(doorX, 0, kHouseMin[1] + kWallThickness / 4.0f),
                          CMatVector3(kDoorWidth / 2.0f, kDoorHeight / 2.0f, 0.5f)));
    // The crate inside the house.
    objects.push_back(Box(kCrateObjectId, std::to_string(kCrateNumber) + " crate", 8, 0, 0,
                          CMatVector3(kCrateAt[0] - kCrateHalf, 0, kCrateAt[1] - kCrateHalf),
                          CMatVector3(kCrateHalf, kCrateHeight / 2.0f, kCrateHalf)));

    // The defenders' round about the house, ten units off its walls. Its
    // label names no post (the three posts are the defenders') and no
    // character.
    SToolLogicPath round;
    round.id = 1;
    round.name = "outpost_round";
    const float off = 12.0f;
    round.points = {CMatVector3(kHouseMin[0] - off, 0, kHouseMin[1] - off),
                    CMatVector3(kHouseMax[0] + off, 0, kHouseMin[1] - off),
                    CMatVector3(kHouseMax[0] + off, 0, kHouseMax[1] + off),
                    CMatVector3(kHouseMin[0] - off, 0, kHouseMax[1] + off)};
    section.paths = {round};
    return section;
}

SGameSection GameSection()
{
    SGameSection section;
    section.version = 2;
    const float cx = HouseCentre(0), cz = HouseCentre(1);
    const float doorX = cx - kDoorWidth / 2.0f;
    section.entities = {
        Entity(kWalls, kWallsKey, cx, cz, 0.0f),
        Entity(kRoof, kRoofKey, cx, cz, 0.0f, kWallHeight),
        Entity(kDoorLeaf, kDoorLeafKey, doorX, kHouseMin[1] + kWallThickness / 2.0f, 0.0f),
        Entity(kCrate, kCrateKey, kCrateAt[0], kCrateAt[1], 0.3f),
        Entity(kRock, kRockKey, 42.0f, 30.0f, 0.4f),
        Entity(kLamp, kLampKey, kLampAt[0], kLampAt[1], 0.0f),
        Entity(kFence, kFenceKey, kFenceStart[0], kFenceStart[1], 0.0f),
        Entity(kTrunk, kTreeKeys[0], kTrees[0][0], kTrees[0][1], 0.0f),
        Entity(kCrown, kTreeKeys[0] + 100, kTrees[0][0], kTrees[0][1], 0.0f, kCrownBase),
        Entity(kTrunk, kTreeKeys[1], kTrees[1][0], kTrees[1][1], 1.1f),
        Entity(kCrown, kTreeKeys[1] + 100, kTrees[1][0], kTrees[1][1], 1.1f, kCrownBase),
    };
    for (size_t i = 0; i < section.entities.size(); ++i)
        section.states.push_back(MaterialState(std::nullopt));
    section.logicPart = ToolMakeLogicSection(LogicSection());
    return section;
}

std::vector<uint8_t> LevelBytes()
{
    return GameLevelBytes(GameSection(), LevelVisual());
}

std::vector<uint32_t> SectionStarts()
{
    // The game part is the level stream's own; the visual sections are
    // where the stream writer puts them.
    std::vector<uint32_t> starts;
    LevelStreamBytes(ToolYardVisual::kLevelVersion, LevelVisual(), GameSectionBytes(GameSection()), false, &starts);
    return starts;
}

std::vector<uint8_t> GridData()
{
    // Cover along the outside of each wall, in the shelter of each corner.
    const float o = 4.0f;
    const float x0 = kHouseMin[0] - o, x1 = kHouseMax[0] + o, z0 = kHouseMin[1] - o, z1 = kHouseMax[1] + o;
    return ToolMakeCoverGrid({{x0, z0},
                              {x1, z0},
                              {x0, z1},
                              {x1, z1},
                              {HouseCentre(0), z1},
                              {x0, HouseCentre(1)},
                              {x1, HouseCentre(1)}});
}

std::string SectorText()
{
    std::ostringstream text;
    text << "Sector(" << kSectorId << ", Country, \"" << kLevelFile << "\")\n{\n"
         << "    Area " << kSectorRect[0] << " " << kSectorRect[1] << " " << kSectorRect[2] - kSectorRect[0] << " "
         << kSectorRect[3] - kSectorRect[1] << "\n"
         << "    Door " << kDoorNumber << " { 0 }\n"
         << "    Container " << kCrateNumber << " { " << kCrateItem << " 1 }\n}\n";
    return text.str();
}

std::string LocationText()
{
    std::ostringstream text;
    // The base lies in no sector: arriving there enters no level.
    text << "Location(\"Base\", " << kBaseLocationId << ", 0)\n{\n"
         << "    Area " << kBaseRect[0] << " " << kBaseRect[1] << " " << kBaseRect[2] << " " << kBaseRect[3] << "\n"
         << "    Faction 0\n    Function PlayerBase\n    Income 500\n"
         << "    Description " << kBaseDescriptionText << "\n}\n"
         << "Location(\"Outpost\", " << kOutpostLocationId << ", " << kSectorId << ")\n{\n"
         << "    Area " << kOutpostRect[0] << " " << kOutpostRect[1] << " " << kOutpostRect[2] << " " << kOutpostRect[3]
         << "\n"
         << "    Faction 2\n    DefSlots 3\n    Defenders 2 1\n"
         << "    Description " << kOutpostDescriptionText << "\n}\n";
    return text.str();
}

void AddTemplates(STemplateBlock& models)
{
    for (const SModel& model : Models()) {
        STemplateRecord record;
        record.id = model.templateId;
        record.name = model.body.model;
        record.states = {{"default", 0, {std::string("models\\") + model.body.model + ".crf"}}};
        models.records.push_back(record);
    }
}

void AddBodies(STemplateBlock& bodies)
{
    for (const SModel& model : Models())
        if (model.material != nullptr)
            bodies.records.push_back(DemoPhysicRecord(model.templateId, model.body, model.material));
}

void AddDescriptions(SEntityDescriptionFile& file)
{
    for (const SModel& model : Models()) {
        SEntityDescriptionRecord record;
        record.id = model.description;
        record.name = model.body.model;
        record.templateIds[0] = model.templateId;
        if (model.material != nullptr)
            record.templateIds[3] = model.templateId;
        file.descriptions.push_back(record);
        file.names.push_back({model.description, 0, model.body.model, {}});
    }
}

void AddFiles(CDemoSet& set)
{
    AddStartupFile(set, std::string("levels/") + kLevelFile, LevelBytes());
    AddStartupFile(set, "levels/demo01.ngrid", GridData());
    for (const SModel& model : Models())
        AddStartupFile(set, std::string("models/") + model.body.model + ".crf",
                       model.description == kCrown ? LeafCrownModel() : DemoBodyModel(model.body));
    SDemoPicture flat = Blank(4, 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            Put(flat, x, y, SColour{128, 128, 255, 255});
    AddStartupFile(set, std::string("textures/") + kLeavesTexture + ".dds", DemoDdsBytes(LeavesPicture(), false, true));
    AddStartupFile(set, std::string("textures/") + kLeavesNormalTexture + ".dds", DemoDdsBytes(flat, false, false));
    AddStartupFile(set, std::string("textures/") + kGrassTexture + ".dds", DemoDdsBytes(GroundPicture(false), true, false));
    AddStartupFile(set, std::string("textures/") + kDirtTexture + ".dds", DemoDdsBytes(GroundPicture(true), true, false));
}

}  // namespace Tools::Demo::Campaign
