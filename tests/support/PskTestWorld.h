// Test support: a small level world in the physics service, for tests of the
// physics calls and of the game rules' ray casts. A floor mesh, a wall, a
// shoot-through pane and a terrain height field, plus standing characters of
// four zone capsules each, in the groups the game puts them in.
//
//   floor     collision mesh, y = kFloorHeight over |x|, |z| <= kFloorHalfSize,
//             group 0, material "ground"
//   wall      box at x = kWallX (4 thick, 30 high, |z| <= 40), group 0, "wall"
//   pane      box at x = kPaneX (1 thick, 30 high, |z| <= 40), group 0,
//             "shootthrough" with flags kShootThroughFlags
//   terrain   height field over x in [kTerrainX, kTerrainX + 64], |z| <= 32,
//             group 9, "terrain"; its height is TerrainHeight(x)
//   character kinematic capsules in group 4, material "flesh", owner id
//             MakeOwnerId(zone, id): zone 0 head, 1 torso, 2 left leg,
//             3 right leg
#pragma once

#include "math/MatVector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPskActor;
class CPskActorLayout;
class CPskMain;
class CPskMainNX;
class CPskMaterial;
class CPskTriangleMesh;

// A solid box of a level's own world, by centre and half extents.
struct SPskTestBox {
    CMatVector3 centre;
    CMatVector3 halfExtents;
};

class CPskTestWorld {
public:
    static constexpr float kFloorHeight = 2.5f;
    static constexpr float kFloorHalfSize = 200.0f;
    static constexpr float kWallX = 50.0f;
    static constexpr float kPaneX = -50.0f;
    static constexpr float kTerrainX = 250.0f;

    static constexpr uint32_t kGroundId = 1;
    static constexpr uint32_t kWallId = 2;
    static constexpr uint32_t kShootThroughId = 3;
    static constexpr uint32_t kTerrainId = 4;
    static constexpr uint32_t kFleshId = 5;
    // Bit 3: the rays whose material mask is 8 pass through the pane.
    static constexpr uint32_t kShootThroughFlags = 0x08;

    // Builds the world with gravity (0, -92, 0) and makes its physics main
    // object the singleton when there is none. Check IsBuilt.
    CPskTestWorld();
    // A level's own world in place of the scenery above: a floor of
    // material "ground" at height 0 over x, z in [0, floorSize], and the
    // boxes, of material "wall" in the scenery group. The characters are
    // as above, their bodies in the given group (the game rules keep living
    // bodies in a group of their own). Made the singleton only when there
    // is none.
    CPskTestWorld(float floorSize, const std::vector<SPskTestBox>& boxes, uint16_t bodyGroup);
    ~CPskTestWorld();
    CPskTestWorld(const CPskTestWorld&) = delete;
    CPskTestWorld& operator=(const CPskTestWorld&) = delete;

    bool IsBuilt() const { return built; }
    CPskMain& GetMain() const { return *main; }
    CPskMaterial* GetMaterial(const std::string& name) const;

    // A standing character with its feet at foot; false when the id (24 bits)
    // is already placed or the engine refuses a body.
    bool AddCharacter(uint32_t id, const CMatVector3& foot);
    void RemoveCharacter(uint32_t id);
    // Puts a placed character's bodies with their feet at foot, placing it
    // first when it is not; false when it cannot be placed.
    bool MoveCharacter(uint32_t id, const CMatVector3& foot);
    bool HasCharacter(uint32_t id) const { return characters.count(id & 0xFFFFFFu) != 0; }
    // The body of one zone, or null.
    CPskActor* GetZoneActor(uint32_t id, uint32_t zone) const;

    // Runs the simulation for count steps of 1/60 s.
    void Step(int32_t count = 1);

    static uint32_t MakeOwnerId(uint32_t zone, uint32_t id) { return (zone << 24) | (id & 0xFFFFFFu); }
    // The centre of a zone's capsule for a character standing at foot.
    static CMatVector3 ZoneCentre(const CMatVector3& foot, uint32_t zone);
    // Terrain height along x (it does not vary along z).
    static float TerrainHeight(float x) { return 5.0f + (x - kTerrainX) * 0.25f; }
    // The floor as collision-mesh bytes with the given triangle material.
    static std::vector<uint8_t> BuildFloorMesh(uint16_t materialIndex);
    // A square floor over x, z in [min, max] at the height.
    static std::vector<uint8_t> BuildFloorMesh(uint16_t materialIndex, float min, float max, float height);

private:
    bool Build();
    bool BuildLevel(float floorSize, const std::vector<SPskTestBox>& boxes, uint16_t bodyGroup);
    bool AddMaterials();
    bool AddZoneLayouts(uint16_t bodyGroup);
    CPskMaterial* AddMaterial(const std::string& name, uint32_t id, uint32_t flags, float friction,
                              float restitution);
    bool AddStatic(CPskActorLayout* layout, const CMatVector3& position);
    // The ground mesh from its cooked bytes, as a static actor.
    bool AddFloor(const std::vector<uint8_t>& floorBytes);

    CPskMain* main = nullptr;
    bool built = false;
    std::vector<CPskMaterial*> materials;
    CPskTriangleMesh* floorMesh = nullptr;
    std::vector<CPskActorLayout*> layouts;
    std::vector<CPskActor*> scenery;
    CPskActorLayout* zoneLayouts[4] = {};
    std::map<uint32_t, std::vector<CPskActor*>> characters;
};

// Reads a collision mesh (".cpx") through the file system and makes the mesh,
// as the physics asset cache does; null when the file is missing or invalid.
CPskTriangleMesh* PskTestLoadCollisionMesh(CPskMain& main, const std::string& path);

// A physics main object of a case's own (gravity (0, -92, 0)), released when
// the case ends; it does not become the singleton.
struct SPskTestMainDeleter {
    void operator()(CPskMainNX* main) const;
};
using PskTestMainPtr = std::unique_ptr<CPskMainNX, SPskTestMainDeleter>;
PskTestMainPtr PskTestMakeMain();
