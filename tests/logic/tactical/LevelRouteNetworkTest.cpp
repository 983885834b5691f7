// The route network over a two-location sector: location 1 holds the level's
// half with z < 0, location 2 (owned by faction 2) the half with z >= 0.
#include "TacticalTestSupport.h"

#include "logic/level/LogicObject.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/WorldObjectLocation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Logic::Kv::SLevelRouteNetwork;
using Logic::Kv::SRouteArea;
using Logic::Kv::SRouteEntry;
using Logic::Kv::SRouteNode;
using TacticalTest::CTacticalLevel;

// Boxes and query points are set at this height, so distances to an area's centre come out as
// plain distances in x and z: a post at (5, kY, -20) lies 5 from the centre (0, -20).
constexpr float kY = CPskTestWorld::kFloorHeight;

// Lifts a point before a Contains check. Area centres and random points lie at floor level, on the
// bottom face of the box, where the answer could hang on rounding; 0.5 or 1 higher is well inside
// a box 10 high.
CMatVector3 Raised(const CMatVector3& point, float height)
{
    return CMatVector3(point.x, point.y + height, point.z);
}

// The extents are half sizes: unturned, the box reaches from the corner to the corner plus twice
// the extents. The yaw turns it about that corner, not about its middle, so a turned box also
// moves its centre.
Logic::CObject MakeBox(const CMatVector3& corner, const CMatVector3& extents, float yaw = 0.0f,
                       uint16_t category = 7, uint16_t value = 0, const std::string& name = "")
{
    Logic::CObject object;
    object.category = category;
    object.value = value;
    object.position = corner;
    object.extents = extents;
    object.name = name;
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    // The vectors are where the box's own axes point after the turn. At a quarter turn x becomes
    // (0, 0, 1) and z becomes (-1, 0, 0), so the middle of extents (20, 5, 3) lands 20 further
    // along z and 3 back along x.
    object.rotation = CMatMatrix33(CMatVector3(c, 0.0f, s), CMatVector3(0.0f, 1.0f, 0.0f), CMatVector3(-s, 0.0f, c));
    return object;
}

// The second map coordinate runs from 0 to 100, which with the fixture's anchor at 50 is x -500 to
// 500 in the level. For the points used here z alone therefore decides the location.
Logic::Kv::SWorldLocationDefinition Location(float left, float right, int32_t owner)
{
    Logic::Kv::SWorldLocationDefinition definition;
    definition.name = "loc";
    definition.areas.push_back(CMatRect(left, 0.0f, right, 100.0f));
    definition.owner = owner;
    return definition;
}

// The order of filling matters: nodes first, since an area is filed under the node it lies on,
// then areas, since a post is hung on an area, then posts and paths, then FinishLinks where a test
// relies on the posts' order or index. The constructor does the first step and the tests the rest.
// Factions, timers and freed posts then change through the combat's Update, which Tick drives,
// while posts are taken and released directly.
class RouteNetworkTest : public ::testing::Test {
protected:
    RouteNetworkTest()
        : south(1, Location(40.0f, 50.0f, 0), nullptr, nullptr), north(2, Location(50.0f, 60.0f, 2), nullptr, nullptr)
    {
        placement.sectorIndex = 3;
        // Map (50, 50) falls on the level's origin, and one map unit is ten level units. The
        // border between the locations at map x 50 is thus z = 0, and the southern range 40 to 50
        // becomes z -100 to 0.
        placement.anchor = CMatVector2(50.0f, 50.0f);
        placement.origin = CMatVector3(0.0f, kY, 0.0f);
        network().AddNode(placement, south);
        network().AddNode(placement, north);
    }

    SLevelRouteNetwork& network() { return level.combat->GetRouteNetwork(); }
    // Dereferences without a check, so the id must be 1 or 2, the nodes filed by the constructor;
    // for an unknown id FindNodeById returns null.
    SRouteNode& node(int32_t id) { return *network().FindNodeById(id); }

    // An area of 10 x 10 whose corner is at (x, z).
    SRouteArea* AddArea(float x, float z)
    {
        // The arguments name the corner, so the centre lies 5 further on both axes: AddArea(-5,
        // -25) has its centre at (0, -20).
        objects.push_back(std::make_unique<Logic::CObject>(MakeBox(CMatVector3(x, kY, z), CMatVector3(5, 5, 5))));
        return network().AddArea(placement, *objects.back());
    }

    // AddObjectEntry reports just success, so the stored entry is looked up again by name in the
    // nearest area. An area must exist beforehand, names must differ within a role, and value 1
    // does not work here because such objects become free places. The list holds its entries by
    // pointer, so the result stays valid when FinishLinks sorts them.
    SRouteEntry* AddPost(const CMatVector3& at, uint16_t role, const std::string& name = "")
    {
        objects.push_back(std::make_unique<Logic::CObject>(MakeBox(at, CMatVector3(1, 1, 1), 0.0f, 2, role, name)));
        EXPECT_TRUE(network().AddObjectEntry(*objects.back()));
        float distance = 0.0f;
        SRouteArea* area = network().FindNearestArea(at, distance);
        for (auto& entry : area->posts[role]) {
            if (entry->name == name)
                return entry.get();
        }
        return nullptr;
    }

    // Four ticks make a second. A quarter is exact in binary, so sums such as 8 x 0.25 = 2.0 carry
    // no rounding error, which the tests that stop right on a time limit rely on.
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            level.combat->Update(0.25f);
    }

    CTacticalLevel level;
    Logic::Kv::SLevelMapPlacement placement;
    Logic::Kv::CWorldObjectLocation south;
    Logic::Kv::CWorldObjectLocation north;
    // Areas keep a pointer to their object. Holding the objects by unique_ptr keeps those
    // addresses fixed while the vector grows.
    std::vector<std::unique_ptr<Logic::CObject>> objects;
};

TEST(LevelMapPlacementTest, WorldMapToLevelIsTheInverseInXAndZ)
{
    Logic::Kv::SLevelMapPlacement placement;
    placement.anchor = CMatVector2(12.0f, -7.0f);
    placement.origin = CMatVector3(30.0f, 4.0f, -50.0f);
    // The axes swap: x = 30 + 10 * (-6 + 7) = 40 and z = -50 + 10 * (15 - 12) = -20. The height is
    // the origin's and drops out again on the way back.
    const CMatVector3 level = Logic::Kv::WorldMapToLevelPosition(CMatVector2(15.0f, -6.0f), placement);
    EXPECT_FLOAT_EQ(level.x, 40.0f);  // 10 x the second coordinate
    EXPECT_FLOAT_EQ(level.y, 4.0f);
    EXPECT_FLOAT_EQ(level.z, -20.0f);
    const CMatVector2 back = Logic::Kv::LevelToWorldMapPosition(level, placement);
    EXPECT_FLOAT_EQ(back.x, 15.0f);
    EXPECT_FLOAT_EQ(back.y, -6.0f);
}

TEST(RouteNetworkEmptyTest, NoAreasReportsTheLargestDistance)
{
    CTacticalLevel level;
    float distance = 0.0f;
    EXPECT_EQ(level.combat->GetRouteNetwork().FindNearestArea(CMatVector3(1, 2, 3), distance), nullptr);
    // This is the largest finite float, so a caller comparing distances never takes a missing area
    // for a near one.
    EXPECT_EQ(distance, 3.4028235e38f);
    // Posts have nowhere to go; free places still do.
    Logic::CObject post = MakeBox(CMatVector3(0, kY, 0), CMatVector3(1, 1, 1), 0.0f, 2, 0);
    EXPECT_FALSE(level.combat->GetRouteNetwork().AddObjectEntry(post));
    Logic::CObject free = MakeBox(CMatVector3(0, kY, 0), CMatVector3(1, 1, 1), 0.0f, 2, 1, "guide");
    EXPECT_TRUE(level.combat->GetRouteNetwork().AddObjectEntry(free));
    EXPECT_EQ(level.combat->GetRouteNetwork().freePlaces.size(), 1u);
}

TEST_F(RouteNetworkTest, NodesTakeTheLocationsIdPositionAndOwner)
{
    ASSERT_EQ(network().nodes.size(), 2u);
    EXPECT_EQ(node(2).faction, 2);
    EXPECT_EQ(node(1).faction, 0);
    // Map (55, 50) -> level (0, 50).
    EXPECT_FLOAT_EQ(node(2).levelPosition.z, 50.0f);
    EXPECT_FLOAT_EQ(node(2).levelPosition.x, 0.0f);
    // An unknown id is answered with null, not with a new node.
    EXPECT_EQ(network().FindNodeById(7), nullptr);
}

TEST_F(RouteNetworkTest, AnAreaGoesToTheNodeUnderItsRotatedCentre)
{
    // Turned a quarter: the box reaches from z = -10 to z = 30, its
    // unturned centre (z = -7) would lie on the southern location.
    objects.push_back(std::make_unique<Logic::CObject>(
        MakeBox(CMatVector3(-10, kY, -10), CMatVector3(20, 5, 3), MatPi / 2.0f)));
    const Logic::CObject& box = *objects.back();
    // The turned centre is z = -10 + 20 = 10, which is map x 51 and so location 2. Filing by the
    // corner or by the unturned middle would give location 1.
    SRouteArea* area = network().AddArea(placement, box);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->node->id, 2);
    EXPECT_EQ(area->faction, 2);
    EXPECT_TRUE(box.Contains(Raised(area->centre, 1.0f)));
    EXPECT_NEAR(area->centre.z, 10.0f, 1e-3f);
    EXPECT_NEAR(area->centre.x, -13.0f, 1e-3f);
    // The radius is the length of the half-size vector, about 20.8, and so reaches the box's
    // corners from its middle whichever way it is turned.
    EXPECT_NEAR(area->radius, std::sqrt(400.0f + 25.0f + 9.0f), 1e-4f);
    EXPECT_FLOAT_EQ(area->timer, -1.0f);

    // Indices count within a node: this is the second area of node 2, while the next one, with its
    // centre at z = -35, is the first of node 1.
    EXPECT_EQ(AddArea(20, 20)->index, 1);
    EXPECT_EQ(AddArea(20, -40)->index, 0);
    // Off both locations (map x 60 and beyond).
    objects.push_back(std::make_unique<Logic::CObject>(MakeBox(CMatVector3(0, kY, 200), CMatVector3(5, 5, 5))));
    EXPECT_EQ(network().AddArea(placement, *objects.back()), nullptr);
}

TEST_F(RouteNetworkTest, NearestAreaKeepsTheFirstOfEqualOnes)
{
    SRouteArea* a = AddArea(-5, -25);  // centre (0, -20)
    SRouteArea* b = AddArea(-5, 15);   // centre (0, 20)
    float distance = 0.0f;
    // Both centres are 20 away, so the order of adding decides. One step north the distances are
    // 21 and 19, and the other area wins.
    EXPECT_EQ(network().FindNearestArea(CMatVector3(0, kY, 0), distance), a);
    EXPECT_NEAR(distance, 20.0f, 0.1f);
    EXPECT_EQ(network().FindNearestArea(CMatVector3(0, kY, 1), distance), b);
}

TEST_F(RouteNetworkTest, EntriesAreFiledByValueAndSortedByDistance)
{
    SRouteArea* area = AddArea(-5, -25);  // centre (0, -20)
    struct Case {
        CMatVector3 at;
        uint16_t value;
        const char* name;
    };
    // The posts of value 0 are listed out of order on purpose, so that the sorting shows. Values 0
    // and 2 become posts, 1 a free place, and 3 is refused.
    const Case cases[] = {
        {CMatVector3(30, kY, -20), 0, "far"},  {CMatVector3(5, kY, -20), 0, "near"},
        {CMatVector3(15, kY, -20), 0, "mid"},  {CMatVector3(8, kY, -20), 2, "guard"},
        {CMatVector3(9, kY, -20), 1, "trader"}, {CMatVector3(9, kY, -20), 3, "none"},
    };
    for (const Case& c : cases) {
        objects.push_back(std::make_unique<Logic::CObject>(MakeBox(c.at, CMatVector3(1, 1, 1), 0.0f, 2, c.value, c.name)));
        EXPECT_EQ(network().AddObjectEntry(*objects.back()), c.value <= 2) << c.name;
    }
    // The order and indices checked below are those after this call.
    network().FinishLinks();
    const auto& role0 = area->posts[0];
    ASSERT_EQ(role0.size(), 3u);
    const char* order[] = {"near", "mid", "far"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(role0[i]->name, order[i]);
        // The index is the post's rank by distance, not the order of adding: "far" was added first
        // and ends at 2.
        EXPECT_EQ(role0[i]->index, int32_t(i));
        EXPECT_EQ(role0[i]->owner, -1);
    }
    // Measured from the object's position, which is its corner: from the middle of the box it
    // would be about 6.1.
    EXPECT_NEAR(role0[0]->distance, 5.0f, 1e-3f);
    ASSERT_EQ(area->posts[2].size(), 1u);
    EXPECT_TRUE(area->posts[1].empty());
    ASSERT_EQ(network().freePlaces.size(), 1u);
    EXPECT_EQ(network().freePlaces.front().name, "trader");
}

TEST_F(RouteNetworkTest, PathsMakePatrolPostsOrFreePlaces)
{
    SRouteArea* area = AddArea(-5, -25);
    Logic::CPath patrol;
    patrol.id = 4;
    // The upper-case prefix still makes a patrol post, so the label is matched without regard to
    // case.
    patrol.label = "PATROL_east";
    patrol.points = {CMatVector3(3, kY + 1.0f, -18), CMatVector3(10, kY + 1.0f, -18)};
    Logic::CPath walk;
    walk.id = 5;
    walk.label = "baker";
    walk.points = {CMatVector3(-30, kY, 10)};
    Logic::CPath empty;
    // Even a patrol label does not help a path without points: there is no position to file it
    // under.
    empty.label = "patrol_none";
    EXPECT_TRUE(network().AddPathEntry(patrol));
    EXPECT_TRUE(network().AddPathEntry(walk));
    EXPECT_FALSE(network().AddPathEntry(empty));

    ASSERT_EQ(area->posts[0].size(), 1u);
    const SRouteEntry& post = *area->posts[0][0];
    EXPECT_EQ(post.name, "PATROL_east");
    ASSERT_EQ(post.path.points.size(), 2u);
    // Snapped onto the floor, like the placement.
    EXPECT_NEAR(post.path.points[1].y, kY, 0.5f);
    // The path's points were given one unit above the floor, so a height within 0.5 of kY shows
    // that the placement was snapped too.
    EXPECT_NEAR(post.placement.position.y, kY, 0.5f);
    EXPECT_EQ(post.placement.value, 0.0f);
    ASSERT_EQ(network().freePlaces.size(), 1u);
    EXPECT_EQ(network().freePlaces.front().name, "baker");
    EXPECT_EQ(network().freePlaces.front().path.id, 5u);

    std::vector<Logic::CPath*> paths = {&walk, &patrol};
    // The match is by id, not by position in the list: the patrol path stands second here.
    EXPECT_EQ(Logic::Kv::FindPathById(paths, 4), &patrol);
    EXPECT_EQ(Logic::Kv::FindPathById(paths, 9), nullptr);
}

TEST_F(RouteNetworkTest, TakeEntryFavoursTheNearestFreePosts)
{
    AddArea(-5, -25);
    std::vector<SRouteEntry*> posts;
    for (int i = 0; i < 4; ++i)
        posts.push_back(AddPost(CMatVector3(5.0f + 10.0f * float(i), kY, -20), 0, "p" + std::to_string(i)));
    network().FinishLinks();

    int counts[4] = {};
    constexpr int kDraws = 10000;
    for (int draw = 0; draw < kDraws; ++draw) {
        // Id 77 belongs to no player. That is harmless as long as no tick runs, because Update
        // frees the posts of holders who are not in the level.
        SRouteEntry* taken = network().TakeEntry(node(1), 77, 0);
        ASSERT_NE(taken, nullptr);
        ++counts[taken->index];
        // Puts the post back so that the next draw again chooses among all four. Without it the
        // fifth draw would find nothing free.
        SLevelRouteNetwork::SetEntryOwner(*taken, -1);
    }
    // Percentages by rank, nearest first. They add up to 100 over the first three, so the fourth
    // post gets no share while three nearer ones are free. The tolerance is one percentage point:
    // for the nearest, 7500 to 7700 of the 10000 draws.
    const double expected[] = {76.0, 14.4, 9.6, 0.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(100.0 * counts[i] / kDraws, expected[i], 1.0) << "post " << i;
}

TEST_F(RouteNetworkTest, TakenCountersFollowTheOwners)
{
    SRouteArea* area = AddArea(-5, -25);
    SRouteEntry* a = AddPost(CMatVector3(5, kY, -20), 0, "a");
    SRouteEntry* b = AddPost(CMatVector3(15, kY, -20), 0, "b");
    network().FinishLinks();

    SLevelRouteNetwork::SetEntryOwner(*a, 3);
    // The counter moves when a post changes between free and held, not with every new owner.
    SLevelRouteNetwork::SetEntryOwner(*a, 4);  // a new holder: still one taken
    EXPECT_EQ(area->taken[0], 1);
    // The only free one is always the one taken.
    for (int i = 0; i < 20; ++i) {
        SRouteEntry* taken = network().TakeEntry(node(1), 9, 0);
        ASSERT_EQ(taken, b);
        SLevelRouteNetwork::SetEntryOwner(*taken, -1);
    }
    EXPECT_EQ(network().TakeEntry(node(1), 9, 0), b);
    // With both posts held the role is exhausted, and null is the answer even though the same id
    // already holds one of them.
    EXPECT_EQ(network().TakeEntry(node(1), 9, 0), nullptr);
    EXPECT_EQ(network().TakeEntry(node(2), 9, 0), nullptr);  // no areas
    EXPECT_EQ(area->taken[0], 2);
    SLevelRouteNetwork::ReleaseEntriesOf(*area, 0, 9);
    // The second release finds nothing left under id 9 and must not lower the counter again. The
    // post held by 4 stays taken, which leaves 1.
    SLevelRouteNetwork::ReleaseEntriesOf(*area, 0, 9);
    EXPECT_EQ(area->taken[0], 1);
    EXPECT_EQ(a->owner, 4);
    EXPECT_EQ(b->owner, -1);
}

TEST_F(RouteNetworkTest, AnUnheldAreaFallsAfterTwoSecondsOfIntrusion)
{
    SRouteArea* area = AddArea(-5, -25);  // spans x -5..5, z -25..-15
    level.AddPlayer("raider", 2, CTacticalLevel::Floor(0, -20));
    // Eight ticks are exactly 2.0 s, and the limit has to be exceeded: the area still stands after
    // the eighth tick and falls on the ninth, at 2.25 s.
    for (int tick = 1; tick <= 8; ++tick) {
        Tick();
        ASSERT_EQ(area->faction, 0) << "tick " << tick;
    }
    EXPECT_NEAR(area->timer, 2.0f, 1e-6f);
    Tick();
    EXPECT_EQ(area->faction, 2);
    // Its only area lost, the node goes too.
    EXPECT_EQ(node(1).faction, 2);
    // Nobody holds a post of the new owner either, but that held when it
    // changed hands: it does not hand the area straight back.
    int changes = 0;
    // Ten more seconds, five times the limit, with the raider still standing in the area.
    for (int tick = 0; tick < 40; ++tick) {
        const int32_t before = area->faction;
        Tick();
        changes += area->faction != before;
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(area->faction, 2);
    EXPECT_EQ(node(1).faction, 2);
}

TEST_F(RouteNetworkTest, ADefenderSeenOnceHoldsTheAreaForGood)
{
    SRouteArea* area = AddArea(-5, -25);
    level.AddPlayer("raider", 2, CTacticalLevel::Floor(0, -20));
    Logic::Kv::CPlayer& guard = level.AddPlayer("guard", 0, CTacticalLevel::Floor(2, -18));
    // A single tick is enough for the guard to be noticed; from then on the area counts as
    // defended although he is gone.
    Tick();
    level.combat->RemovePlayer(guard.GetId());
    Tick(600);  // 150 s
    EXPECT_EQ(area->faction, 0);
    // The timer does not run up while the raider stays: after 150 s, beyond both the 2 s and the
    // 120 s limit, it is still at 0.1.
    EXPECT_FLOAT_EQ(area->timer, 0.1f);
    EXPECT_TRUE(area->defended);
}

TEST_F(RouteNetworkTest, AHeldPostDelaysTheFallToTwoMinutes)
{
    SRouteArea* area = AddArea(-5, -25);
    // The post lies at x = 40, far outside the area's -5 to 5, and so does its holder. He counts
    // through the post he holds, not as a defender on the spot.
    SRouteEntry* post = AddPost(CMatVector3(40, kY, -20), 0, "post");
    Logic::Kv::CPlayer& holder = level.AddPlayer("holder", 0, CTacticalLevel::Floor(40, -20));
    SLevelRouteNetwork::SetEntryOwner(*post, holder.GetId());
    level.AddPlayer("raider", 2, CTacticalLevel::Floor(0, -20));
    // 480 x 0.25 is exactly 120 s, which is still within the limit; as with the short one, it has
    // to be exceeded.
    Tick(480);  // 120 s: not beyond
    EXPECT_EQ(area->faction, 0);
    Tick(4);  // 121 s
    EXPECT_EQ(area->faction, 2);
    // The area's fall does not evict the holder: his post remains his.
    EXPECT_EQ(post->owner, holder.GetId());
}

TEST_F(RouteNetworkTest, TheNodeFlipsOnlyOnceAllItsAreasAreLost)
{
    SRouteArea* first = AddArea(-5, -25);
    SRouteArea* second = AddArea(30, -45);
    level.AddPlayer("raider", 2, CTacticalLevel::Floor(0, -20));
    // Nine ticks, 2.25 s, are just past the limit for the first area. The second has seen no
    // intruder and keeps the node with its old faction.
    Tick(9);
    EXPECT_EQ(first->faction, 2);
    EXPECT_EQ(second->faction, 0);
    EXPECT_EQ(node(1).faction, 0);
    // The first raider stays where he is, so this one alone accounts for the fall of the second
    // area and, with it, of the node.
    level.AddPlayer("second raider", 2, CTacticalLevel::Floor(35, -40));
    Tick(9);
    EXPECT_EQ(second->faction, 2);
    EXPECT_EQ(node(1).faction, 2);
}

TEST_F(RouteNetworkTest, HoldersThatDieOrLeaveFreeTheirPosts)
{
    SRouteArea* area = AddArea(-5, 25);  // on the northern location
    SRouteEntry* a = AddPost(CMatVector3(5, kY, 30), 0, "a");
    SRouteEntry* b = AddPost(CMatVector3(15, kY, 30), 0, "b");
    Logic::Kv::CPlayer& dying = level.AddPlayer("dying", 2, CTacticalLevel::Floor(5, 30));
    Logic::Kv::CPlayer& leaving = level.AddPlayer("leaving", 2, CTacticalLevel::Floor(15, 30));
    SLevelRouteNetwork::SetEntryOwner(*a, dying.GetId());
    SLevelRouteNetwork::SetEntryOwner(*b, leaving.GetId());
    Tick();
    EXPECT_EQ(area->taken[0], 2);
    EXPECT_EQ(area->faction, 2);
    // The dead player remains in the combat while the other is removed from it, so the next tick
    // has to free the posts for two different reasons.
    dying.GetCharacter().SetFlags(Logic::Kv::CWorldCharacter::FLAG_DEAD);
    level.combat->RemovePlayer(leaving.GetId());
    Tick();
    EXPECT_EQ(a->owner, -1);
    EXPECT_EQ(b->owner, -1);
    EXPECT_EQ(area->taken[0], 0);
}

TEST_F(RouteNetworkTest, ATakenAreaStaysWithItsTakerAndTheNodeFlipsOnce)
{
    SRouteArea* area = AddArea(-5, 25);  // faction 2
    SRouteEntry* post = AddPost(CMatVector3(5, kY, 30), 0, "post");
    // Standing at (40, 40) he is outside the area, so nothing but his post keeps it from falling.
    Logic::Kv::CPlayer& holder = level.AddPlayer("holder", 2, CTacticalLevel::Floor(40, 40));
    SLevelRouteNetwork::SetEntryOwner(*post, holder.GetId());
    Logic::Kv::CPlayer& merc = level.AddPlayer("merc", 0, CTacticalLevel::Floor(0, 30));
    // Five seconds are past the 2 s limit for an unheld area but far below the 120 s for a held
    // one.
    Tick(20);
    EXPECT_EQ(area->faction, 2);
    EXPECT_TRUE(area->intruded);

    // The holder dies: the post frees and the area passes to faction 0.
    holder.GetCharacter().SetFlags(Logic::Kv::CWorldCharacter::FLAG_DEAD);
    // One tick does both: the post is freed, and the intrusion, already longer than 2 s, is then
    // enough for the area to fall. The node follows because this was its only area.
    Tick();
    EXPECT_EQ(area->faction, 0);
    EXPECT_FALSE(area->intruded);
    EXPECT_EQ(node(2).faction, 0);
    // With the taker gone too, neither a defender nor a held post supports the new owner, and
    // still nothing may change back.
    level.combat->RemovePlayer(merc.GetId());

    int nodeChanges = 0;
    int areaChanges = 0;
    for (int tick = 0; tick < 40; ++tick) {  // 10 s, nobody there
        const int32_t nodeBefore = node(2).faction;
        const int32_t areaBefore = area->faction;
        Tick();
        nodeChanges += node(2).faction != nodeBefore;
        areaChanges += area->faction != areaBefore;
    }
    EXPECT_EQ(area->faction, 0);
    EXPECT_EQ(areaChanges, 0);
    EXPECT_EQ(nodeChanges, 0);
    EXPECT_EQ(node(2).faction, 0);
}

TEST_F(RouteNetworkTest, MarkersShowContestedAndForeignAreas)
{
    SRouteArea* quiet = AddArea(-5, -25);
    SRouteArea* contested = AddArea(30, -45);
    SRouteArea* foreign = AddArea(-5, 25);
    SRouteEntry* post = AddPost(CMatVector3(5, kY, 30), 0, "post");
    Logic::Kv::CPlayer& holder = level.AddPlayer("holder", 2, CTacticalLevel::Floor(40, 60));
    SLevelRouteNetwork::SetEntryOwner(*post, holder.GetId());
    level.AddPlayer("raider", 2, CTacticalLevel::Floor(35, -40));
    // Half a second lets the intrusion register but stays below the 2 s at which the contested
    // area would change hands.
    Tick(2);
    std::vector<Logic::Kv::SRouteAreaMarker> markers;
    network().CollectAreaMarkers(markers);
    ASSERT_EQ(markers.size(), 3u);
    // The markers come in the order south, then north: 0 for the undisturbed area, 1 for the one
    // with an intruder, 2 for the one held by faction 2.
    EXPECT_EQ(markers[0].state, 0);
    EXPECT_EQ(markers[1].state, 1);
    EXPECT_EQ(markers[2].state, 2);
    EXPECT_EQ(markers[1].centre.x, contested->centre.x);
    (void)quiet;
    (void)foreign;
}

TEST_F(RouteNetworkTest, RandomPointsLieInTheAreaOrFallBackToItsCentre)
{
    SRouteArea* area = AddArea(-5, -25);
    for (int i = 0; i < 50; ++i) {
        CMatVector3 point;
        // Fifty draws, since a single point could lie inside by luck.
        ASSERT_TRUE(network().RandomPointInArea(*area, point));
        EXPECT_TRUE(area->object->Contains(Raised(point, 0.5f))) << i;
    }
    // Every point 150 or more from the centre lies off this small floor.
    Logic::Kv::CPlace place(CMatVector3(), 1.0f);
    // The fallback still counts as success and gives the area's exact centre, hence the comparison
    // without tolerance.
    EXPECT_TRUE(network().RandomPointNearNode(node(1), place));
    EXPECT_EQ(place.position.x, area->centre.x);
    EXPECT_EQ(place.position.z, area->centre.z);
    // A node without areas has no centre to fall back to, so this one fails.
    EXPECT_FALSE(network().RandomPointNearNode(node(2), place));
}

}  // namespace
