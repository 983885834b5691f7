// The fixture level "yard" and its world: what the level tests rely on, and
// its route network as the level instance lays it out.
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseRandom.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldLocations.h"
#include "logic/world/WorldObjectLocation.h"
#include "navigation/NavMeshRECAST.h"
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ToolLevelFixture;

class LevelFixtureTest : public ::testing::Test {
protected:
    LevelFixtureTest() : mesh("yard"), level(&mesh, kCategoryCount), locations(nullptr, nullptr)
    {
        const std::vector<uint8_t> data = LogicSectionData();
        CBaseMemoryStreamIn in(data.data(), uint32_t(data.size()), false, false);
        CBaseProgress progress;
        loaded = level.Load(in, progress);
        for (const SToolTextFile& file : WorldFiles()) {
            if (file.path == "configs/main_locations.txt")
                locations.ReadLocationText(file.text);
        }
        placement.sectorIndex = kSectorId;
        placement.anchor = CMatVector2(430.0f, 130.0f);  // the centre of the sector's Area 420 120 20 20
    }

    std::vector<Logic::CObject*> Objects(uint32_t category, uint16_t kind)
    {
        std::vector<Logic::CObject*> out;
        level.CollectObjectsOfKind(category, kind, out);
        return out;
    }

    // The route network as the level build lays it out.
    void BuildNetwork(Logic::Kv::SLevelRouteNetwork& network)
    {
        for (Logic::Kv::CWorldObjectLocation* location : locations.GetLocationsInSector(kSectorId))
            network.AddNode(placement, *location);
        for (Logic::CObject* object : Objects(7, 0))
            network.AddArea(placement, *object);
        for (Logic::CObject* object : Objects(2, 0))
            network.AddObjectEntry(*object);
        for (const auto& [name, path] : level.GetPaths())
            network.AddPathEntry(*path);
        network.FinishLinks();
    }

    CNavMeshRECAST mesh;
    Logic::CLevel level;
    Logic::Kv::CWorldLocations locations;
    Logic::Kv::SLevelMapPlacement placement;
    bool loaded = false;
};

TEST_F(LevelFixtureTest, HoldsEveryObjectTheBuildReads)
{
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(mesh.IsReady());
    const struct {
        uint32_t category;
        uint16_t kind;
        size_t count;
    } cases[] = {
        {1, 0, 1}, {2, 0, 6}, {2, 1, 2}, {4, 0, 1}, {5, 0, 1}, {6, 0, 1},
        {6, 1, 1}, {6, 2, 2}, {6, 3, 1}, {7, 0, 2}, {8, 0, 2}, {8, 1, 1}, {8, 2, 1}, {9, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Objects(c.category, c.kind).size(), c.count) << c.category << "/" << c.kind;
    EXPECT_EQ(level.GetPaths().size(), 3u);
    ASSERT_NE(level.FindPath("patrol_south"), nullptr);
    EXPECT_EQ(level.FindPath("patrol_south")->points.size(), 3u);
}

TEST_F(LevelFixtureTest, TheMeshHasTheDoorwayThePlatformAndTheLadder)
{
    ASSERT_TRUE(loaded);
    // The doorway's polygons carry the door area.
    EXPECT_EQ(mesh.GetAreaAt(CMatVector3(79.0f, 0.0f, 50.0f), 0), 4);
    EXPECT_EQ(mesh.GetAreaAt(CMatVector3(50.0f, 0.0f, 50.0f), 0), 1);
    // The platform's top is walkable and reached only by the ladder.
    CMatVector3 top(155.0f, 20.0f, 155.0f);
    ASSERT_TRUE(mesh.SnapToMesh(top, 0, 0));
    EXPECT_NEAR(top.y, 20.0f, 1.0f);
    CNavPath path(CMatVector3(120.0f, 0.0f, 155.0f), top);
    ASSERT_TRUE(mesh.FindPath(path, 0));
    EXPECT_NEAR(path.GetLastPoint().position.y, 20.0f, 1.0f);
    bool viaLadder = false;
    for (const SNavPathPoint& point : path.GetPoints())
        viaLadder = viaLadder || (point.position.x > 134.0f && point.position.x < 145.0f);
    EXPECT_TRUE(viaLadder);
}

TEST_F(LevelFixtureTest, TheClosedDoorFacesAcrossItsWallWithAStandPointOnEitherSide)
{
    ASSERT_TRUE(loaded);
    const std::vector<Logic::CObject*> doors = Objects(6, 0);
    ASSERT_EQ(doors.size(), 1u);
    const Logic::CObject& door = *doors[0];
    // A door's floor centre and front as the door reads them from its
    // template: width along the template's x, front along its z.
    const CMatVector3& h = door.extents;
    const CMatVector3 centre =
        CMatMatrix43(door.rotation, door.position).TransformPoint(CMatVector3(h.x, 0.0f, h.z));
    const CMatVector3 front = door.rotation.TransformVector(CMatVector3(0.0f, 0.0f, -h.z)).GetNormalized();
    EXPECT_NEAR(centre.x, 79.0f, 1e-4f);
    EXPECT_NEAR(centre.z, 50.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(front.x), 1.0f, 1e-4f);
    for (const float way : {10.0f, -10.0f}) {
        CMatVector3 stand(centre.x + front.x * way, centre.y, centre.z + front.z * way);
        EXPECT_TRUE(mesh.SnapToMesh(stand, 0, 3)) << way;
    }
    // Closed, the doorway carries flag 8: a mercenary's paths go round it.
    CMatVector3 doorway(79.0f, 0.0f, 50.0f);
    uint32_t ref = 0;
    ASSERT_TRUE(mesh.FindNearestPoly(doorway, ref, 0, CMatVector3(2.0f, 4.0f, 2.0f)));
    EXPECT_NE(mesh.GetPolyFlags(ref) & kNavPolyClosed, 0);
    EXPECT_FALSE(mesh.IsReachable(CMatVector3(50.0f, 0.0f, 50.0f), CMatVector3(150.0f, 0.0f, 50.0f), 1));
    EXPECT_TRUE(mesh.IsReachable(CMatVector3(50.0f, 0.0f, 50.0f), CMatVector3(150.0f, 0.0f, 50.0f), 2));
}

TEST_F(LevelFixtureTest, MarkingSpawnRegionsKeepsALockedDoorLocked)
{
    ASSERT_TRUE(loaded);
    const std::vector<Logic::CObject*> doors = Objects(6, 0);
    ASSERT_EQ(doors.size(), 1u);
    mesh.SetObjectAreaFlags(*doors[0], kNavPolyLocked, true, 100, true);
    CMatVector3 doorway(79.0f, 0.0f, 50.0f);
    uint32_t ref = 0;
    ASSERT_TRUE(mesh.FindNearestPoly(doorway, ref, 0, CMatVector3(2.0f, 4.0f, 2.0f)));
    ASSERT_NE(mesh.GetPolyFlags(ref) & kNavPolyLocked, 0);

    // The spawn regions are marked from every seed, as the level build does.
    for (Logic::CObject* seed : Objects(2, 1))
        ASSERT_TRUE(mesh.MarkConnectedPolys(seed->position, 3, kNavPolyMarked));
    EXPECT_NE(mesh.GetPolyFlags(ref) & kNavPolyLocked, 0);
    EXPECT_NE(mesh.GetPolyFlags(ref) & kNavPolyClosed, 0);
    // The closed door bounds the regions: its doorway is none of theirs.
    EXPECT_EQ(mesh.GetPolyFlags(ref) & kNavPolyMarked, 0);
    // The doorway is the house's only way out: locked, there is none.
    CNavPath out(CMatVector3(50.0f, 0.0f, 50.0f), CMatVector3(150.0f, 0.0f, 50.0f));
    EXPECT_FALSE(mesh.FindPath(out, 2) && out.GetLastPoint().position.Distance(CMatVector3(150.0f, 0.0f, 50.0f)) < 1.0f);
}

TEST_F(LevelFixtureTest, TheRouteNetworkFilesAreasPostsAndFreePlaces)
{
    ASSERT_TRUE(loaded);
    CBaseRandom random(7);
    Logic::Kv::SLevelRouteNetwork network(random, mesh);
    BuildNetwork(network);

    Logic::Kv::SRouteNode* south = network.FindNodeById(kSouthLocationId);
    Logic::Kv::SRouteNode* north = network.FindNodeById(kNorthLocationId);
    ASSERT_NE(south, nullptr);
    ASSERT_NE(north, nullptr);
    ASSERT_EQ(south->areas.size(), 1u);
    ASSERT_EQ(north->areas.size(), 1u);
    EXPECT_EQ(south->areas[0]->object->name, "south");
    EXPECT_EQ(south->faction, 0);
    EXPECT_EQ(north->faction, 2);
    // Four posts and the patrol path near "south"; the watch near "north".
    EXPECT_EQ(south->areas[0]->posts[0].size(), 5u);
    EXPECT_EQ(north->areas[0]->posts[2].size(), 1u);
    EXPECT_EQ(north->areas[0]->posts[2][0]->name, "watch");
    std::vector<std::string> names;
    for (const auto& place : network.freePlaces)
        names.push_back(place.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Barkeep", "Smuggler"}));

    // The tank places: one nearest each area.
    float distance = 0.0f;
    for (Logic::CObject* tank : Objects(6, 2)) {
        const Logic::Kv::SRouteArea* area =
            network.FindNearestArea(Logic::Kv::SLevelRouteNetwork::GetObjectFloorCentre(*tank), distance);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->object->name, tank->name == "tank_south" ? "south" : "north");
    }
}

}  // namespace
