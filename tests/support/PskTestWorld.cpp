/*
 * Builds a small physics scene for tests, either a fixed one with a floor, a wall, a pane and
 * sloping terrain, or a square floor with boxes the caller lists. Materials come first, because
 * shapes look them up by name and the floor mesh stores the ground material's engine index; the
 * layouts that characters share come last. A character is four capsule bodies, kept under its id
 * and placed from the position of its feet. Characters can be added only once the build has
 * succeeded, and the destructor takes everything down from the actors back to the main object.
 */
#include "tests/support/PskTestWorld.h"

#include "filesystem/FsFileInput.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterialNX.h"
#include "physics/PskTriangleMesh.h"
#include "tools/ToolCollisionMeshWriter.h"

namespace {

// The full length of a capsule is height plus twice the radius: the torso is 4 + 2 * 2.5 = 9 units
// long, around a centre 10.5 above the feet.
struct SZoneCapsule {
    float radius;
    float height;  // between the centres of the end spheres
    CMatVector3 centre;  // above the feet
};

// Head, torso, left leg, right leg of a standing character.
const SZoneCapsule zoneCapsules[4] = {
    {1.5f, 1.0f, CMatVector3(0.0f, 16.5f, 0.0f)},
    {2.5f, 4.0f, CMatVector3(0.0f, 10.5f, 0.0f)},
    {1.0f, 4.0f, CMatVector3(0.0f, 3.5f, -1.3f)},
    {1.0f, 4.0f, CMatVector3(0.0f, 3.5f, 1.3f)},
};

// Terrain grid: rows along x, columns along z.
constexpr uint32_t kTerrainRows = 17;
constexpr uint32_t kTerrainColumns = 17;
// 17 points a side leave 16 cells, so the terrain is 16 * 4 = 64 units long each way.
constexpr float kTerrainCell = 4.0f;
constexpr float kTerrainHeightScale = 0.05f;

CMatMatrix43 At(const CMatVector3& position)
{
    return CMatMatrix43(CMatMatrix33::Identity, position);
}

}  // namespace

// When the main object exists but has not started, it stays in main, so the destructor still
// releases it.
CPskTestWorld::CPskTestWorld()
{
    main = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
    if (main == nullptr || !main->IsStarted())
        return;
    CPskMain::SetInstance(main);
    built = Build();
}

CPskTestWorld::CPskTestWorld(float floorSize, const std::vector<SPskTestBox>& boxes, uint16_t bodyGroup)
{
    main = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
    if (main == nullptr || !main->IsStarted())
        return;
    // Unlike the default constructor, this one leaves an instance that is already set in place, so
    // a second world can exist beside it.
    if (CPskMain::GetInstance() == nullptr)
        CPskMain::SetInstance(main);
    built = BuildLevel(floorSize, boxes, bodyGroup);
}

// Users go before what they were made from: actors, then layouts, then the floor mesh and
// materials, and the main object last. The null checks cover a build that stopped early.
CPskTestWorld::~CPskTestWorld()
{
    for (auto& [id, actors] : characters) {
        for (CPskActor* actor : actors)
            actor->Release();
    }
    for (CPskActor* actor : scenery)
        actor->Release();
    // The zone layouts are in this list too; zoneLayouts only repeats the pointers and must not be
    // released as well.
    for (CPskActorLayout* layout : layouts)
        layout->Release();
    if (floorMesh != nullptr)
        floorMesh->Release();
    for (CPskMaterial* material : materials)
        material->Release();
    if (main != nullptr)
        main->Release();
}

CPskMaterial* CPskTestWorld::AddMaterial(const std::string& name, uint32_t id, uint32_t flags, float friction,
                                         float restitution)
{
    CPskMaterial* material = main->CreateMaterial(name);
    if (material == nullptr)
        return nullptr;
    // Listed before anything else is set, so the destructor releases it even if a later step of
    // the build fails.
    materials.push_back(material);
    material->SetStaticFriction(friction);
    material->SetDynamicFriction(friction);
    material->SetRestitution(restitution);
    material->id = id;
    material->flags = flags;
    return material;
}

bool CPskTestWorld::AddStatic(CPskActorLayout* layout, const CMatVector3& position)
{
    CPskActor* actor = main->CreateActor(layout, At(position));
    if (actor == nullptr)
        return false;
    scenery.push_back(actor);
    return true;
}

std::vector<uint8_t> CPskTestWorld::BuildFloorMesh(uint16_t materialIndex)
{
    return BuildFloorMesh(materialIndex, -kFloorHalfSize, kFloorHalfSize, kFloorHeight);
}

// A square from min to max along both x and z, at one height. materialIndex is the engine's index
// of the material, not the id given to AddMaterial.
std::vector<uint8_t> CPskTestWorld::BuildFloorMesh(uint16_t materialIndex, float min, float max, float height)
{
    CToolCollisionMeshWriter writer;
    const uint32_t a = writer.AddVertex(min, height, min);
    const uint32_t b = writer.AddVertex(max, height, min);
    const uint32_t c = writer.AddVertex(max, height, max);
    const uint32_t d = writer.AddVertex(min, height, max);
    // Wound so that the faces look up.
    writer.AddTriangle(a, c, b, materialIndex);
    // Both triangles share the diagonal a-c. Swapping two corners of either one would turn its
    // face down.
    writer.AddTriangle(a, d, c, materialIndex);
    writer.SetTriangleMaterials(true);
    return writer.Build();
}

bool CPskTestWorld::AddMaterials()
{
    return AddMaterial("ground", kGroundId, 0, 0.6f, 0.5f) != nullptr &&
           AddMaterial("wall", kWallId, 0, 0.6f, 0.3f) != nullptr &&
           AddMaterial("shootthrough", kShootThroughId, kShootThroughFlags, 0.4f, 0.1f) != nullptr &&
           AddMaterial("terrain", kTerrainId, 0, 0.8f, 0.2f) != nullptr &&
           AddMaterial("flesh", kFleshId, 0, 0.5f, 0.0f) != nullptr;
}

// One layout per zone serves all characters. The capsule sits at the layout's origin; its offset
// from the feet is added to the actor's position by ZoneCentre instead.
bool CPskTestWorld::AddZoneLayouts(uint16_t bodyGroup)
{
    CPskMaterial* flesh = GetMaterial("flesh");
    for (uint32_t zone = 0; zone < 4; ++zone) {
        CPskActorLayout* layout = main->CreateActorLayout("body", false, true, bodyGroup);
        layouts.push_back(layout);
        layout->AddCapsule(flesh, zoneCapsules[zone].radius, zoneCapsules[zone].height, CMatMatrix43::Identity);
        zoneLayouts[zone] = layout;
    }
    return true;
}

bool CPskTestWorld::AddFloor(const std::vector<uint8_t>& floorBytes)
{
    floorMesh = main->CreateTriangleMesh(floorBytes.data(), uint32_t(floorBytes.size()));
    if (floorMesh == nullptr)
        return false;
    CPskActorLayout* floorLayout = main->CreateActorLayout("floor", true, false, PSK_GROUP_CODE_DEFAULT);
    layouts.push_back(floorLayout);
    floorLayout->AddTriangleMesh(floorMesh);
    // The mesh vertices already hold world coordinates, so the floor actor stays at the origin.
    return AddStatic(floorLayout, CMatVector3());
}

// The floor runs from 0 to floorSize on x and z at height 0, so it is not centred on the origin as
// the one in Build is.
bool CPskTestWorld::BuildLevel(float floorSize, const std::vector<SPskTestBox>& boxes, uint16_t bodyGroup)
{
    if (!AddMaterials())
        return false;
    CPskMaterial* ground = GetMaterial("ground");
    CPskMaterial* wall = GetMaterial("wall");
    const std::vector<uint8_t> floorBytes =
        BuildFloorMesh(static_cast<CPskMaterialNX*>(ground)->GetEngineIndex(), 0.0f, floorSize, 0.0f);
    if (!AddFloor(floorBytes))
        return false;
    for (const SPskTestBox& box : boxes) {
        CPskActorLayout* layout = main->CreateActorLayout("box", true, false, PSK_GROUP_SCENERY);
        layouts.push_back(layout);
        layout->AddBox(wall, box.halfExtents, CMatMatrix43::Identity);
        if (!AddStatic(layout, box.centre))
            return false;
    }
    return AddZoneLayouts(bodyGroup);
}

bool CPskTestWorld::Build()
{
    if (!AddMaterials())
        return false;
    CPskMaterial* ground = GetMaterial("ground");
    CPskMaterial* wall = GetMaterial("wall");
    CPskMaterial* pane = GetMaterial("shootthrough");
    CPskMaterial* terrain = GetMaterial("terrain");

    const std::vector<uint8_t> floorBytes =
        BuildFloorMesh(static_cast<CPskMaterialNX*>(ground)->GetEngineIndex());
    if (!AddFloor(floorBytes))
        return false;

    CPskActorLayout* wallLayout = main->CreateActorLayout("wall", true, false, PSK_GROUP_SCENERY);
    layouts.push_back(wallLayout);
    // Half extents: the wall is 4 thick, 30 high and 80 long. Its centre is put 15 above the floor
    // height so that it stands on the floor.
    wallLayout->AddBox(wall, CMatVector3(2.0f, 15.0f, 40.0f), CMatMatrix43::Identity);
    if (!AddStatic(wallLayout, CMatVector3(kWallX, kFloorHeight + 15.0f, 0.0f)))
        return false;

    CPskActorLayout* paneLayout = main->CreateActorLayout("pane", true, false, PSK_GROUP_SCENERY);
    layouts.push_back(paneLayout);
    paneLayout->AddBox(pane, CMatVector3(0.5f, 15.0f, 40.0f), CMatMatrix43::Identity);
    if (!AddStatic(paneLayout, CMatVector3(kPaneX, kFloorHeight + 15.0f, 0.0f)))
        return false;

    // Records column after column; the height rises by one unit per 4 along x.
    std::vector<uint8_t> records(kTerrainRows * kTerrainColumns * PSK_HEIGHT_FIELD_RECORD_SIZE);
    for (uint32_t j = 0; j < kTerrainColumns; ++j) {
        for (uint32_t i = 0; i < kTerrainRows; ++i) {
            // Goes from 100 to 420 over the 17 rows; times the scale of 0.05 that is 5 to 21
            // units.
            const int16_t height = int16_t(100 + 20 * i);
            uint8_t* record = &records[(j * kTerrainRows + i) * PSK_HEIGHT_FIELD_RECORD_SIZE];
            // Low byte first: 420 is 0x01A4 and is stored as A4, 01.
            record[0] = uint8_t(uint16_t(height) & 0xFF);
            record[1] = uint8_t(uint16_t(height) >> 8);
            record[2] = 0;  // slot 0: "terrain"
        }
    }
    CPskActorLayout* terrainLayout = main->CreateActorLayout("terrain", true, false, PSK_GROUP_TERRAIN);
    layouts.push_back(terrainLayout);
    if (!terrainLayout->AddHeightField({terrain}, kTerrainColumns, kTerrainRows, records.data(),
                                       uint32_t(records.size()),
                                       CMatVector3(kTerrainCell, kTerrainHeightScale, kTerrainCell), -10.0f))
        return false;
    // The z position is -0.5 * 4 * 16 = -32, half the terrain's length.
    if (!AddStatic(terrainLayout, CMatVector3(kTerrainX, 0.0f, -0.5f * kTerrainCell * (kTerrainColumns - 1))))
        return false;

    return AddZoneLayouts(PSK_GROUP_CHARACTER);
}

CPskMaterial* CPskTestWorld::GetMaterial(const std::string& name) const
{
    return main != nullptr ? main->FindMaterial(name) : nullptr;
}

// A zone of 4 or more falls back to the torso. With the feet at y = 2, zone 0 gives 2 + 16.5 =
// 18.5.
CMatVector3 CPskTestWorld::ZoneCentre(const CMatVector3& foot, uint32_t zone)
{
    const CMatVector3& offset = zoneCapsules[zone < 4 ? zone : 1].centre;
    return CMatVector3(foot.x + offset.x, foot.y + offset.y, foot.z + offset.z);
}

bool CPskTestWorld::AddCharacter(uint32_t id, const CMatVector3& foot)
{
    // Only the low 24 bits count, here and in the other lookups, so 0x01000005 and 5 are the same
    // character.
    id &= 0xFFFFFFu;
    if (!built || characters.count(id) != 0)
        return false;
    std::vector<CPskActor*> bodies;
    for (uint32_t zone = 0; zone < 4; ++zone) {
        CPskActor* actor = main->CreateActor(zoneLayouts[zone], At(ZoneCentre(foot, zone)));
        // The bodies made so far are not in characters yet, so the destructor would miss them;
        // they are released here, and a character has either all four bodies or none.
        if (actor == nullptr) {
            for (CPskActor* made : bodies)
                made->Release();
            return false;
        }
        actor->ownerId = MakeOwnerId(zone, id);
        bodies.push_back(actor);
    }
    characters.emplace(id, std::move(bodies));
    return true;
}

// An unknown id is added at that place, so the result is false only when that adding fails.
bool CPskTestWorld::MoveCharacter(uint32_t id, const CMatVector3& foot)
{
    const auto found = characters.find(id & 0xFFFFFFu);
    if (found == characters.end())
        return AddCharacter(id, foot);
    for (uint32_t zone = 0; zone < found->second.size(); ++zone)
        found->second[zone]->SetPosition(ZoneCentre(foot, zone));
    return true;
}

void CPskTestWorld::RemoveCharacter(uint32_t id)
{
    const auto found = characters.find(id & 0xFFFFFFu);
    if (found == characters.end())
        return;
    for (CPskActor* actor : found->second)
        actor->Release();
    characters.erase(found);
}

// Null for an unknown character or a zone past its last body. The world keeps ownership, and the
// pointer is no longer valid after RemoveCharacter.
CPskActor* CPskTestWorld::GetZoneActor(uint32_t id, uint32_t zone) const
{
    const auto found = characters.find(id & 0xFFFFFFu);
    return found != characters.end() && zone < found->second.size() ? found->second[zone] : nullptr;
}

// Advances in fixed steps of a sixtieth of a second, so 60 steps are one second; a count of zero
// or less does nothing. The main object must exist.
void CPskTestWorld::Step(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        main->Update(1.0f / 60.0f);
}

CPskTriangleMesh* PskTestLoadCollisionMesh(CPskMain& main, const std::string& path)
{
    CFsFileInput file(path, true);
    if (!file.IsOpen())
        return nullptr;
    std::vector<uint8_t> bytes(file.GetSize());
    if (!bytes.empty())
        file.Read(bytes.data(), uint32_t(bytes.size()));
    // Asked again after the read: a file no longer open by then gives null instead of a mesh from
    // incomplete bytes.
    if (!file.IsOpen())
        return nullptr;
    return main.CreateTriangleMesh(bytes.data(), uint32_t(bytes.size()));
}

void SPskTestMainDeleter::operator()(CPskMainNX* main) const
{
    main->Release();
}

// Uses the same downward vector as the test worlds but does not set the object as the instance;
// whoever holds the pointer owns it.
PskTestMainPtr PskTestMakeMain()
{
    return PskTestMainPtr(new CPskMainNX(CMatVector3(0.0f, -92.0f, 0.0f)));
}
