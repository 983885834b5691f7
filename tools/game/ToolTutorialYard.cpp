#include "tools/game/ToolTutorialYard.h"

#include "game/TutorialNames.h"
#include "tools/ToolGridWriter.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolNavMeshBuilder.h"
#include "tools/visual/ToolYardVisual.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

namespace ToolTutorialYard {

namespace Names = Game::Kv::TutorialNames;

namespace {

constexpr float kQuarter = 1.5707964f;
constexpr float kHalfWall = kWallThickness / 2.0f;
// Template ids of the level's models start here, their descriptions at the
// same ids: clear of the set's other templates and descriptions.
constexpr uint32_t kFirstTemplate = 7000;
constexpr uint32_t kFirstWallKey = 7000;
constexpr uint32_t kFirstLeafKey = 7600;
constexpr uint32_t kFirstSpotKey = 7700;
constexpr uint32_t kFirstRoofKey = 7800;
constexpr uint32_t kFirstFloorKey = 7900;

// The parts are laid out below as a plan with the junkyard in the west;
// the level holds the plan turned half round about the yard's middle, so
// that the start camera (which looks north with the east on its left)
// sees the squad with the rest of the level beside and beyond it.
constexpr float kTurnAbout = ToolYardVisual::kSize;
CMatVector3 Turned(const CMatVector3& p)
{
    return CMatVector3(kTurnAbout - p.x, p.y, kTurnAbout - p.z);
}
// The box from lo to hi, turned: its new corners.
void TurnedBox(const CMatVector3& lo, const CMatVector3& hi, CMatVector3& outLo, CMatVector3& outHi)
{
    outLo = CMatVector3(kTurnAbout - hi.x, lo.y, kTurnAbout - hi.z);
    outHi = CMatVector3(kTurnAbout - lo.x, hi.y, kTurnAbout - lo.z);
}
// A logic object turned. An unturned box stays unturned, its far corner
// becoming its corner (the tutorial takes an area's middle as its corner
// plus its half extents); any other turns its axes with it.
void Turn(SToolLogicObject& object)
{
    const CMatMatrix33& r = object.rotation;
    const bool axisAligned = r.row0.x == 1.0f && r.row1.y == 1.0f && r.row2.z == 1.0f && r.row0.z == 0.0f &&
                             r.row2.x == 0.0f;
    if (axisAligned) {
        const CMatVector3 far(object.position.x + 2.0f * object.extents.x, object.position.y,
                              object.position.z + 2.0f * object.extents.z);
        object.position = Turned(far);
        return;
    }
    object.position = Turned(object.position);
    for (CMatVector3* axis : {&object.rotation.row0, &object.rotation.row1, &object.rotation.row2})
        *axis = CMatVector3(-axis->x, axis->y, -axis->z);
}

// A wall along x (at z) or along z (at x), from `from` to `to`, with
// doorways of kDoorWidth starting at each gap.
struct SWall {
    bool alongX;
    float at;
    float from;
    float to;
    std::vector<float> gaps;
};

// A door: its id, the wall it sits in and where its doorway starts.
struct SDoor {
    int32_t id;
    bool alongX;
    float at;
    float start;
};

struct SPart {
    const char* group;
    float minX, minZ, maxX, maxZ;
    std::array<float, 3> colour;
};

// Outer walls, the warehouse's rooms, the bunker's back room, the lesson
// closets and the hut.
const std::vector<SWall>& Walls()
{
    static const std::vector<SWall> walls = {
        // The junkyard's east side: door 100 into the warehouse.
        {false, 60.0f, 120.0f, 200.0f, {150.0f}},
        {false, 60.0f, 0.0f, 120.0f, {}},
        // The warehouse: its south wall, the backyard's wall with door 101,
        // its rooms split at x 95 and z 160 with open passages.
        {true, 120.0f, 60.0f, 130.0f, {}},
        {false, 130.0f, 100.0f, 200.0f, {130.0f}},
        {false, 95.0f, 120.0f, 200.0f, {135.0f, 175.0f}},
        {true, 160.0f, 60.0f, 130.0f, {70.0f, 108.0f}},
        // The backyards, split at z 100 by door 102.
        {true, 100.0f, 130.0f, 200.0f, {160.0f}},
        // The bunker behind door 103, its back room behind 104, the
        // training ground behind 105.
        {false, 130.0f, 50.0f, 100.0f, {70.0f}},
        {false, 90.0f, 50.0f, 120.0f, {80.0f}},
        {true, 50.0f, 60.0f, 200.0f, {105.0f}},
        // The lesson closets: doors 1, 2 and 3 in their north wall.
        {true, 14.0f, 60.0f, 128.0f, {68.0f, 90.0f, 112.0f}},
        {false, 84.0f, 0.0f, 14.0f, {}},
        {false, 106.0f, 0.0f, 14.0f, {}},
        {false, 128.0f, 0.0f, 14.0f, {}},
        // The hut behind door 106.
        {false, 170.0f, 0.0f, 30.0f, {10.0f}},
        {true, 30.0f, 170.0f, 200.0f, {}},
    };
    return walls;
}

const std::vector<SDoor>& Doors()
{
    static const std::vector<SDoor> doors = {
        {100, false, 60.0f, 150.0f}, {101, false, 130.0f, 130.0f}, {102, true, 100.0f, 160.0f},
        {103, false, 130.0f, 70.0f}, {104, false, 90.0f, 80.0f},   {105, true, 50.0f, 105.0f},
        {1, true, 14.0f, 68.0f},     {2, true, 14.0f, 90.0f},      {3, true, 14.0f, 112.0f},
        {106, false, 170.0f, 10.0f},
    };
    return doors;
}

// The roofed parts, each its own roof group.
const std::vector<SPart>& Parts()
{
    static const std::vector<SPart> parts = {
        {"warehouse", 60.0f, 120.0f, 130.0f, 200.0f, {0.45f, 0.5f, 0.55f}},
        {"bunker", 60.0f, 50.0f, 130.0f, 120.0f, {0.4f, 0.42f, 0.35f}},
        {"hut", 170.0f, 0.0f, 200.0f, 30.0f, {0.55f, 0.4f, 0.25f}},
    };
    return parts;
}

// The solid stretches of a wall between its doorways, as x, z ranges.
struct SSegment {
    float minX, minZ, maxX, maxZ;
};

std::vector<SSegment> Segments()
{
    std::vector<SSegment> out;
    for (const SWall& wall : Walls()) {
        float from = wall.from;
        std::vector<float> ends = wall.gaps;
        ends.push_back(wall.to);
        for (size_t i = 0; i < ends.size(); ++i) {
            const float to = ends[i];
            if (to > from) {
                if (wall.alongX)
                    out.push_back({from, wall.at - kHalfWall, to, wall.at + kHalfWall});
                else
                    out.push_back({wall.at - kHalfWall, from, wall.at + kHalfWall, to});
            }
            from = to + kDoorWidth;
        }
    }
    return out;
}

struct SArea {
    const char* name;
    float minX, minZ, maxX, maxZ;
};

// Every area the lessons name, as floor rectangles 10 high.
const std::vector<SArea>& Areas()
{
    static const std::vector<SArea> areas = {
        {"junkyard_1", 8.0f, 70.0f, 52.0f, 150.0f},
        {"warehouse_1", 64.0f, 124.0f, 92.0f, 156.0f},
        {"warehouse_2", 64.0f, 164.0f, 92.0f, 196.0f},
        {"warehouse_3", 98.0f, 164.0f, 126.0f, 196.0f},
        {"warehouse_4", 98.0f, 124.0f, 126.0f, 156.0f},
        // The low passage along the last two rooms' east walls.
        {"warehouse_a", 112.0f, 184.0f, 126.0f, 196.0f},
        {"warehouse_b", 112.0f, 166.0f, 126.0f, 182.0f},
        {"warehouse_c", 112.0f, 146.0f, 126.0f, 158.0f},
        {"backyard_1", 134.0f, 104.0f, 196.0f, 196.0f},
        {"backyard_shoot_a", 136.0f, 180.0f, 146.0f, 190.0f},
        {"backyard_shoot_b", 136.0f, 158.0f, 146.0f, 168.0f},
        {"backyard_shoot_c", 136.0f, 136.0f, 146.0f, 146.0f},
        {"backyard_shoot_d", 136.0f, 114.0f, 146.0f, 124.0f},
        {"backyard_2", 134.0f, 54.0f, 196.0f, 96.0f},
        {"backyard_grenadethrow", 136.0f, 56.0f, 146.0f, 66.0f},
        {"backyard_grenadeland", 172.0f, 74.0f, 188.0f, 90.0f},
        {"bunker_1", 94.0f, 54.0f, 126.0f, 116.0f},
        {"training_1", 64.0f, 18.0f, 126.0f, 46.0f},
        {"training_2", 134.0f, 38.0f, 196.0f, 48.0f},
        {"hut_1", 174.0f, 4.0f, 196.0f, 26.0f},
    };
    return areas;
}

// The stands' dummies across the backyard, each at its stand's height.
struct SDummy {
    const char* name;
    float x, z;
};
const SDummy kDummies[] = {
    {"targetdummy_shoot_a", 190.0f, 185.0f}, {"targetdummy_shoot_b", 190.0f, 163.0f},
    {"targetdummy_shoot_c", 190.0f, 141.0f}, {"targetdummy_shoot_d", 190.0f, 119.0f},
    {"targetdummy_melee", 160.0f, 60.0f},
};

// The explosives spots against the training ground's west wall, their far
// side in the wall: each the box from its corner (x, z) turned a quarter,
// which covers x - 8 .. x and z .. z + 4 of the plan.
struct SSpot {
    const char* name;
    float x, z;
};
const SSpot kSpots[] = {{"1 spot", 68.0f, 22.0f}, {"2 spot", 68.0f, 36.0f}};
constexpr float kSpotLength = 8.0f, kSpotDepth = 4.0f;
constexpr uint8_t kSpotArea = 5;

// Free places of the named characters, with the heading they face.
struct SPlace {
    const char* name;
    float x, z, heading;
};
// The squad in squad order, a few steps apart. The level files objects by
// name, so places of objects would come in the names' order; the squad's
// places are one-point paths, whose names keep the order.
const SPlace kSquad[] = {
    {"Viktor", 30.0f, 120.0f, 0.0f},
    {"Mara", 40.0f, 110.0f, 0.0f},
    {"Dusan", 20.0f, 110.0f, 0.0f},
    {"Lena", 30.0f, 100.0f, 0.0f},
};
const SPlace kPlaces[] = {
    {"npc_patient_01", 110.0f, 90.0f, 3.1f},
    {"npc_patient_02", 75.0f, 95.0f, 0.0f},
    {"Barkeep", 12.0f, 40.0f, 0.5f},
    {kMilitiaman, 50.0f, 60.0f, 1.6f},
};

SToolLogicObject Box(uint32_t id, const std::string& name, uint16_t category, uint16_t kind, uint16_t value,
                     const CMatVector3& corner, const CMatVector3& extents, float yaw = 0.0f)
{
    return ToolLevelFixture::LogicBox(id, name, category, kind, value, corner, extents,
                                      ToolLevelFixture::YawRotation(yaw));
}

// The model of a size and colour, made once.
struct SModelKey {
    std::array<float, 3> lo;
    std::array<float, 3> hi;
    std::array<float, 3> colour;
    bool operator<(const SModelKey& other) const
    {
        return std::tie(lo, hi, colour) < std::tie(other.lo, other.hi, other.colour);
    }
};

// The level's placed boxes: model, centre of its floor, key, the group it
// belongs to and its body's material ("" for none).
struct SPlaced {
    SModelKey model;
    CMatVector3 at;
    float yaw;
    uint32_t key;
    std::string group;
    const char* material;
};

const std::array<float, 3> kWallColour = {0.62f, 0.58f, 0.5f};
const std::array<float, 3> kLeafColour = {0.35f, 0.22f, 0.12f};
const std::array<float, 3> kSpotColour = {0.5f, 0.47f, 0.42f};
// Physics materials of the set's material file.
constexpr const char* kStone = "stone";
constexpr const char* kWood = "wood";

// Which part a point lies in, for the walls' groups.
std::string GroupAt(float x, float z)
{
    for (const SPart& part : Parts())
        if (x >= part.minX - 1.0f && x <= part.maxX + 1.0f && z >= part.minZ - 1.0f && z <= part.maxZ + 1.0f)
            return std::string("building_") + part.group;
    return "tutorial_walls";
}

std::vector<SPlaced> Placed()
{
    std::vector<SPlaced> out;
    uint32_t key = kFirstWallKey;
    for (const SSegment& s : Segments()) {
        const float hx = (s.maxX - s.minX) / 2.0f;
        const float hz = (s.maxZ - s.minZ) / 2.0f;
        const CMatVector3 centre(s.minX + hx, 0.0f, s.minZ + hz);
        out.push_back({{{-hx, 0.0f, -hz}, {hx, kWallHeight, hz}, kWallColour}, centre, 0.0f, key++,
                       GroupAt(centre.x, centre.z), kStone});
    }
    key = kFirstLeafKey;
    for (const SDoor& door : Doors()) {
        // The leaf turns about its hinge at the doorway's start.
        const CMatVector3 hinge = door.alongX ? CMatVector3(door.start, 0.0f, door.at)
                                              : CMatVector3(door.at, 0.0f, door.start);
        out.push_back({{{0.0f, 0.0f, -0.5f}, {kDoorWidth, 24.0f, 0.5f}, kLeafColour}, hinge,
                       door.alongX ? 0.0f : -kQuarter, key++, "tutorial_doors", kWood});
    }
    // Each explosives spot a block of wall footing the pointer and the
    // rules' rays meet, linked to its spot.
    key = kFirstSpotKey;
    for (const SSpot& spot : kSpots)
        out.push_back({{{-kSpotLength / 2.0f, 0.0f, -kSpotDepth / 2.0f}, {kSpotLength / 2.0f, 6.0f, kSpotDepth / 2.0f},
                        kSpotColour},
                       CMatVector3(spot.x - kSpotLength / 2.0f, 0.0f, spot.z + kSpotDepth / 2.0f), 0.0f, key++,
                       "tutorial_walls", kStone});
    key = kFirstRoofKey;
    for (const SPart& part : Parts()) {
        const float hx = (part.maxX - part.minX) / 2.0f + 2.0f;
        const float hz = (part.maxZ - part.minZ) / 2.0f + 2.0f;
        out.push_back({{{-hx, 0.0f, -hz}, {hx, 3.0f, hz}, {0.5f, 0.22f, 0.18f}},
                       CMatVector3(part.minX + hx - 2.0f, kWallHeight, part.minZ + hz - 2.0f), 0.0f, key++,
                       std::string("roof_") + part.group, kStone});
    }
    key = kFirstFloorKey;
    for (const SPart& part : Parts()) {
        const float hx = (part.maxX - part.minX) / 2.0f;
        const float hz = (part.maxZ - part.minZ) / 2.0f;
        out.push_back({{{-hx, 0.0f, -hz}, {hx, 0.2f, hz}, part.colour},
                       CMatVector3(part.minX + hx, 0.0f, part.minZ + hz), 0.0f, key++,
                       std::string("building_") + part.group, ""});
    }
    return out;
}

// Template ids by model, in the order the models first appear.
std::map<SModelKey, uint32_t> ModelIds()
{
    std::map<SModelKey, uint32_t> ids;
    uint32_t next = kFirstTemplate;
    for (const SPlaced& placed : Placed())
        if (ids.emplace(placed.model, next).second)
            ++next;
    return ids;
}

}  // namespace

std::vector<SModel> Models()
{
    // A model's colour tells walls, leaves, roofs and floors apart: each
    // model has one material.
    std::map<SModelKey, std::string> materials;
    for (const SPlaced& placed : Placed())
        materials.emplace(placed.model, placed.material);
    std::vector<SModel> out;
    for (const auto& [model, id] : ModelIds())
        out.push_back({id, "tutorial_box_" + std::to_string(id), model.lo, model.hi, model.colour, materials.at(model)});
    std::sort(out.begin(), out.end(), [](const SModel& a, const SModel& b) { return a.templateId < b.templateId; });
    return out;
}

std::vector<Tools::STemplateRecord> Bodies()
{
    std::vector<Tools::STemplateRecord> out;
    for (const SModel& model : Models()) {
        if (model.material.empty())
            continue;
        Tools::STemplateRecord record;
        record.id = model.templateId;
        record.name = model.name + "_body";
        record.states = {{"default", 0, {}}};
        // Static: a door's leaf is moved by its entity, not by the
        // simulation.
        record.layoutKind = 0;
        record.shapes = {Tools::BoxShapeRecord(model.lo, model.hi, model.material)};
        out.push_back(record);
    }
    return out;
}

void AddDescriptions(Tools::SEntityDescriptionFile& file)
{
    for (const SModel& model : Models()) {
        Tools::SEntityDescriptionRecord record;
        record.id = model.templateId;
        record.name = model.name;
        record.templateIds[0] = model.templateId;
        if (!model.material.empty())
            record.templateIds[3] = model.templateId;
        file.descriptions.push_back(record);
        file.names.push_back({model.templateId, 0, model.name, {}});
    }
}

SPlan Plan()
{
    const auto turned = [](float minX, float minZ, float maxX, float maxZ, const std::array<float, 3>& colour) {
        return SPlanRect{kTurnAbout - maxX, kTurnAbout - maxZ, kTurnAbout - minX, kTurnAbout - minZ, colour};
    };
    SPlan plan;
    for (const SPart& part : Parts())
        plan.floors.push_back(turned(part.minX, part.minZ, part.maxX, part.maxZ, part.colour));
    for (const SSegment& s : Segments())
        plan.walls.push_back(turned(s.minX, s.minZ, s.maxX, s.maxZ, kWallColour));
    for (const SDoor& door : Doors()) {
        if (door.alongX)
            plan.doorways.push_back(turned(door.start, door.at - kHalfWall, door.start + kDoorWidth,
                                           door.at + kHalfWall, kLeafColour));
        else
            plan.doorways.push_back(turned(door.at - kHalfWall, door.start, door.at + kHalfWall,
                                           door.start + kDoorWidth, kLeafColour));
    }
    return plan;
}

std::vector<uint8_t> NavigationTile()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, ToolYardVisual::kSize, ToolYardVisual::kSize, 0.0f);
    for (const SSegment& s : Segments()) {
        CMatVector3 lo, hi;
        TurnedBox(CMatVector3(s.minX, 0.0f, s.minZ), CMatVector3(s.maxX, kWallHeight, s.maxZ), lo, hi);
        builder.AddBox(lo, hi);
    }
    // Each doorway is a floor of its own, closed as the door stands.
    for (const SDoor& door : Doors()) {
        const CMatVector3 lo = door.alongX ? CMatVector3(door.start, -1.0f, door.at - kHalfWall)
                                           : CMatVector3(door.at - kHalfWall, -1.0f, door.start);
        const CMatVector3 hi = door.alongX ? CMatVector3(door.start + kDoorWidth, 1.0f, door.at + kHalfWall)
                                           : CMatVector3(door.at + kHalfWall, 1.0f, door.start + kDoorWidth);
        CMatVector3 turnedLo, turnedHi;
        TurnedBox(lo, hi, turnedLo, turnedHi);
        builder.MarkArea(turnedLo, turnedHi, 4, 1 | 8);
    }
    // Each explosives spot a floor of its own: a spot not yet blown shuts
    // the floor it stands on to walks, which must not be the training
    // ground's.
    for (const SSpot& spot : kSpots) {
        CMatVector3 turnedLo, turnedHi;
        TurnedBox(CMatVector3(spot.x - kSpotLength, -1.0f, spot.z), CMatVector3(spot.x, 1.0f, spot.z + kSpotDepth),
                  turnedLo, turnedHi);
        builder.MarkArea(turnedLo, turnedHi, kSpotArea, 0);
    }
    return builder.BuildTile();
}

SToolLogicSection LogicSection()
{
    SToolLogicSection section = ToolLevelFixture::SectionOver(NavigationTile());
    auto& objects = section.objects;
    const CMatVector3 unit(1.0f, 1.0f, 1.0f);
    uint32_t id = 1000;

    for (const SArea& area : Areas())
        objects.push_back(Box(id++, area.name, 9, 0, 0, CMatVector3(area.minX, 0.0f, area.minZ),
                              CMatVector3((area.maxX - area.minX) / 2.0f, 10.0f, (area.maxZ - area.minZ) / 2.0f)));

    // Doors: a door's width runs along its x axis; one in a wall along z is
    // turned a quarter, so that it spans the doorway from its start.
    uint32_t leafId = kFirstLeafKey;
    for (const SDoor& door : Doors()) {
        const std::string name = std::to_string(door.id) + " door";
        SToolLogicObject object =
            door.alongX ? Box(id++, name, 6, 0, 0, CMatVector3(door.start, 0.0f, door.at - kHalfWall),
                              CMatVector3(kDoorWidth / 2.0f, 12.0f, kHalfWall))
                        : Box(id++, name, 6, 0, 0, CMatVector3(door.at + kHalfWall, 0.0f, door.start),
                              CMatVector3(kDoorWidth / 2.0f, 12.0f, kHalfWall), kQuarter);
        object.idLists[0] = {leafId};
        objects.push_back(object);
        SToolLogicObject leaf = object;
        leaf.id = leafId++;
        leaf.name = "door_leaf";
        leaf.category = 9;
        leaf.idLists[0].clear();
        leaf.extents.z = 0.5f;
        objects.push_back(leaf);
    }

    // The dummies face their stands (west) or, the melee one, the throw.
    for (const SDummy& dummy : kDummies)
        objects.push_back(Box(id++, dummy.name, 6, 3, 0, CMatVector3(dummy.x - 1.0f, 0.0f, dummy.z - 1.0f),
                              CMatVector3(1.0f, 9.0f, 1.0f), kQuarter));

    uint32_t spotKey = kFirstSpotKey;
    for (const SSpot& spot : kSpots) {
        objects.push_back(Box(id++, spot.name, 6, 1, 0, CMatVector3(spot.x, 2.0f, spot.z),
                              CMatVector3(kSpotDepth / 2.0f, 2.0f, kSpotLength / 2.0f), kQuarter));
        objects.back().idLists[0] = {spotKey++};
    }
    // The mines south of the training ground's east end, one before the
    // hut's door: beyond the rules' trigger radius (20) of where the squad
    // waits, and so far apart that clearing one does not set off the other.
    // A mine lies at its object's position, which the turn makes the box's
    // far corner.
    for (const auto& [x, z] : {std::pair{145.0f, 5.0f}, std::pair{168.0f, 16.0f}})
        objects.push_back(Box(id++, "mine", 5, 0, 0, CMatVector3(x - 2.0f, 0.0f, z - 2.0f), unit));

    // The hut's container "02" with the rifle to repair, the training
    // ground's with the key.
    objects.push_back(Box(id++, Names::kRepairContainer, 8, 0, 0, CMatVector3(190.0f, 0.0f, 4.0f),
                          CMatVector3(2.0f, 2.0f, 2.0f)));
    objects.push_back(Box(id++, "03", 8, 0, 0, CMatVector3(120.0f, 0.0f, 40.0f), CMatVector3(2.0f, 2.0f, 2.0f)));

    for (const SPlace& place : kPlaces)
        objects.push_back(Box(id++, place.name, 2, 0, 1, CMatVector3(place.x, 0.0f, place.z), unit, place.heading));
    // A crate in the junkyard with a first-aid kit, for the squad to find
    // before the first door.
    objects.push_back(Box(id++, kJunkyardCrate, 8, 0, 0, CMatVector3(10.0f, 0.0f, 72.0f), CMatVector3(2.0f, 2.0f, 2.0f)));

    uint32_t pathId = 1;
    for (const SPlace& member : kSquad) {
        SToolLogicPath start;
        start.id = pathId++;
        start.name = "squad_start_" + std::to_string(start.id);
        start.label = member.name;
        start.points = {CMatVector3(member.x, 0.0f, member.z)};
        section.paths.push_back(start);
    }
    SToolLogicPath walk;
    walk.id = pathId++;
    // The civilian walking the junkyard's south end.
    walk.name = kCivilianPath;
    walk.label = kCivilian;
    walk.points = {CMatVector3(15.0f, 0.0f, 20.0f), CMatVector3(50.0f, 0.0f, 20.0f)};
    section.paths.push_back(walk);
    for (SToolLogicObject& object : objects)
        Turn(object);
    for (SToolLogicPath& path : section.paths)
        for (CMatVector3& point : path.points)
            point = Turned(point);
    return section;
}

Tools::SGameSection Section()
{
    Tools::SGameSection section;
    section.version = ToolYardVisual::kLevelVersion;
    const std::map<SModelKey, uint32_t> ids = ModelIds();
    uint32_t value = 1;
    for (const SPlaced& placed : Placed()) {
        const CMatVector3 at = Turned(placed.at);
        section.entities.push_back(
            Tools::PlacedEntity(ids.at(placed.model), at.x, at.y, at.z, placed.yaw + 3.14159265f, placed.key, value++));
        section.states.push_back(Tools::MaterialState(std::nullopt));
    }
    section.logicPart = ToolMakeLogicSection(LogicSection());
    return section;
}

Tools::SLevelVisualRecord Visual()
{
    Tools::SLevelVisualRecord visual = ToolYardVisual::Level();
    // The yard's house is not built here: the groups are the tutorial's.
    std::map<std::string, Tools::SGroupWriteRecord> groups;
    for (const SPlaced& placed : Placed()) {
        Tools::SGroupWriteRecord& group = groups[placed.group];
        group.name = placed.group;
        group.entityIds.push_back(placed.key);
    }
    visual.groups.groups.clear();
    for (auto& [name, group] : groups)
        visual.groups.groups.push_back(group);
    return visual;
}

std::vector<uint8_t> LevelBytes()
{
    return Tools::GameLevelBytes(Section(), Visual());
}

std::string SettingText()
{
    // The yard's placement on the map: the level, anchored at the area's
    // middle, lies wholly on the farm "Yard South", clear of the barracks
    // east of it, where people only answer. The lesson doors locked: 1
    // and 3 by difficulty alone (crowbar, pick lock), 2 by its key.
    std::string text = "    Area 410 110 20 20\n";
    for (const int32_t door : Names::kPassageDoors)
        text += "    Door " + std::to_string(door) + " { 0 -1 }\n";
    text += "    Door 1 { 0 5 }\n";
    text += "    Door 2 { 0 5 " + std::to_string(Names::kItemKey) + " }\n";
    text += "    Door 3 { 0 5 }\n";
    text += "    Container 2 { " + std::to_string(Names::kItemRepairRifle) + " 1 }\n";
    text += "    Container 3 { " + std::to_string(Names::kItemKey) + " 1 }\n";
    text += "    Container 4 { " + std::to_string(kJunkyardCrateItem) + " 1 }\n";
    return text;
}

std::vector<uint8_t> GridData()
{
    const std::vector<std::pair<float, float>> plan = {{55, 125}, {55, 195}, {65, 195}, {125, 195},
                                                       {135, 105}, {195, 195}, {135, 95}, {195, 55},
                                                       {95, 55},  {125, 115}, {65, 5},   {195, 45}};
    std::vector<std::pair<float, float>> points;
    for (const auto& [x, z] : plan)
        points.emplace_back(kTurnAbout - x, kTurnAbout - z);
    return ToolMakeCoverGrid(points);
}

std::string CharacterText()
{
    return "// The tutorial's patients, the yard's militiaman and the civilian on its walk\n"
           "Character(\"npc_patient_01\", 1)\n{\n    Level 1\n}\n"
           "Character(\"npc_patient_02\", 1)\n{\n    Level 1\n}\n"
           "Character(\"" +
           std::string(kMilitiaman) + "\", " + std::to_string(kMilitiaFaction) + ")\n{\n    Level 1\n}\n" +
           "Character(\"" + kCivilian + "\", " + std::to_string(kCivilianFaction) + ")\n{\n    NPCType " +
           std::to_string(kCivilianNpcType) + "\n}\n";
}

std::string WeaponText()
{
    return "// The tutorial's rifle to repair\n"
           "Weapon(14, Rifle)\n{\n    Quality 80\n    Damage 30\n    BestRange 16\n    Burst 3\n    ClipSize 30\n"
           "    Ammunition 5_56mm\n    GunType AssaultRifle\n    Weight 3600\n    Price 900\n";
}

std::string ItemText()
{
    // The head's number is the presentation's resource; the variant is
    // "SubType". The repair kit mends a weapon worn down to 40 % of its
    // quality: the rifle the tutorial halves among them.
    return "// The tutorial's kits, grenade, explosives and tools\n"
           "Item(100, Medikit 0)\n{\n    Charges 3\n    Requirement 0\n    Efficiency 2\n    Price 60\n}\n"
           "Item(104, Medikit 4)\n{\n    Charges 5\n    Requirement 5\n    Efficiency 4\n    Price 140\n}\n"
           "Item(110, Tool 6)\n{\n    Charges 5\n    Requirement 0\n    Efficiency 60\n    Price 80\n}\n"
           "Item(120, Defuse 0)\n{\n    Charges 5\n    Requirement 0\n    Price 110\n}\n"
           "Item(126, Grenade 0)\n{\n    SubType 1\n    Charges 1\n    Requirement 0\n    Price 50\n}\n"
           "Item(161, Explosive 0)\n{\n    SubType 1\n    Charges 1\n    Requirement 0\n    Price 130\n}\n"
           "Item(181, Opener 0)\n{\n    SubType 3\n    Charges 10\n    Requirement 0\n    Price 40\n}\n"
           "Item(182, Opener 0)\n{\n    SubType 2\n    Charges 10\n    Requirement 0\n    Price 30\n}\n"
           "Item(201, Opener 0)\n{\n    SubType 1\n    Charges 1\n    Requirement 0\n    Price 5\n}\n";
}

}  // namespace ToolTutorialYard
