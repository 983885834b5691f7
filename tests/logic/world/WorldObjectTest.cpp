/*
 * Pins down how map objects measure the distance between them, how a perception turns that
 * distance into sightings, and how both are stored. Points and one-area locations are placed by
 * hand, then a perception is given an observer, a target and a time. It keeps its own record of
 * the sighting and also updates the seen times held by the target. The last tests write objects
 * and perceptions to chunks and read them back, whole and damaged.
 */
#include "WorldMapTestSupport.h"

#include "logic/world/WorldObject.h"
#include "logic/world/WorldObjectLocation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Logic::Kv;
using namespace LogicTest;

namespace {

// A point object of the given kind and id at a position.
struct SPoint : CWorldObject {
    SPoint(int32_t kind, int32_t id, float x, float y, float visibility = 0.0f) : CWorldObject(kind, id, nullptr)
    {
        SetPosition(CMatVector2(x, y));
        SetVisibilityRadius(visibility);
    }
};

// Not a city, so hidden (visibility 80) unless its owner is the player.
CWorldObjectLocation MakeLocation(std::vector<CMatRect> areas, int32_t owner = 2)
{
    // With a single area the position comes out at its centre, so 0..100 x 0..60 sits at (50, 30).
    // The id is fixed at 4, so two of these locations would share one record in a perception.
    SWorldLocationDefinition definition;
    definition.areas = std::move(areas);
    definition.owner = owner;
    return CWorldObjectLocation(4, definition, nullptr, nullptr);
}

}  // namespace

TEST(WorldObjectTest, ANewObjectStartsUnknownAtTheOrigin)
{
    const CWorldObject object(CWorldObject::KIND_NPC_SQUAD, 12, nullptr);
    EXPECT_EQ(object.GetKind(), CWorldObject::KIND_NPC_SQUAD);
    EXPECT_EQ(object.GetId(), 12);
    EXPECT_EQ(object.GetOwner(), 0);
    EXPECT_EQ(object.GetPosition().x, 0.0f);
    EXPECT_EQ(object.GetPosition().y, 0.0f);
    EXPECT_EQ(object.GetVisibilityRadius(), 0.0f);
    EXPECT_FALSE(object.IsKnown());
    EXPECT_TRUE(object.IsActive());
    EXPECT_EQ(object.GetPerception(), nullptr);
}

TEST(WorldObjectTest, EdgeDistanceIsTheGapToTheNearerEdge)
{
    // The location's area is 0..100 x 0..20, its position (50, 10).
    const CWorldObjectLocation location = MakeLocation({CMatRect(0, 0, 100, 20)});
    struct SCase {
        float x, y;
        float expected;
    };
    const SCase cases[] = {
        {50, 30, 10},   // 10 below the area, 20 from the position
        {50, 60, 40},   // straight below: the gap, not the 50 to the position
        {110, 10, 10},  // 10 right of the area
        {20, 10, 0},    // inside
        {103, 24, 5},   // off the corner by (3, 4)
    };
    for (const SCase& c : cases) {
        const SPoint squad(CWorldObject::KIND_PLAYER_SQUAD, 0, c.x, c.y);
        // Both argument orders are tried, since the gap must not depend on which side has the
        // area.
        EXPECT_FLOAT_EQ(EdgeDistance(squad, location), c.expected) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(EdgeDistance(location, squad), c.expected) << c.x << ", " << c.y;
    }
    // Neither object has an area here, so the plain distance counts: offsets of 3 and 4 give 5.
    const SPoint a(2, 0, 1, 1);
    const SPoint b(3, 0, 4, 5);
    EXPECT_FLOAT_EQ(EdgeDistance(a, b), 5.0f);
}

TEST(WorldObjectTest, ATargetExactlyAtTheSightingRadiusIsNotSeen)
{
    CWorldPerception perception;
    perception.SetRadius(80.0f);
    const SPoint observer(CWorldObject::KIND_PLAYER_SQUAD, 1, 0, 0);
    struct SCase {
        float x;
        float visibility;
        bool seen;
    };
    // A sighting needs a distance strictly below radius plus visibility. The last case is 150 away
    // on the negative side, inside 80 + 80 = 160.
    const SCase cases[] = {
        {100.0f, 20.0f, false},  // exactly at 80 + 20
        {99.99f, 20.0f, true},
        {80.0f, 0.0f, false},
        {79.99f, 0.0f, true},
        {-150.0f, 80.0f, true},
    };
    for (const SCase& c : cases) {
        // Sightings outlive a Perceive call, so without this the count would carry over from the
        // case before. The target is built anew for the same reason: its last-seen time has to
        // start at 0.
        perception.Clear();
        SPoint target(CWorldObject::KIND_NPC_SQUAD, 7, c.x, 0, c.visibility);
        perception.Perceive(observer, target, 500);
        EXPECT_EQ(perception.GetSightings().size(), c.seen ? 1u : 0u) << c.x;
        EXPECT_EQ(target.GetLastSeen(), c.seen ? 500u : 0u) << c.x;
    }
}

TEST(WorldObjectTest, SightingsKeepTheirFirstTimeAndTheTargetsKnowledgeDecidesItsFirstSeen)
{
    CWorldPerception perception;
    perception.SetRadius(50.0f);
    const SPoint observer(CWorldObject::KIND_LOCATION, 1, 0, 0);
    SPoint target(CWorldObject::KIND_NPC_SQUAD, 7, 30, 0);
    SPoint other(CWorldObject::KIND_PLAYER_SQUAD, 7, 0, 10);  // same id, another kind

    // Two calls for the same kind and id update one record: the distance becomes 40 and the last
    // time 160, while the first time stays 100. The other squad shares id 7 but not the kind, so
    // it gets a record of its own.
    perception.Perceive(observer, target, 100);
    target.SetPosition(CMatVector2(0, 40));
    perception.Perceive(observer, target, 160);
    perception.Perceive(observer, other, 170);
    ASSERT_EQ(perception.GetSightings().size(), 2u);
    EXPECT_EQ(perception.GetSightings()[0], (SWorldSighting{CWorldObject::KIND_NPC_SQUAD, 7, 40.0f, 100, 160}));
    EXPECT_EQ(perception.GetSightings()[1], (SWorldSighting{CWorldObject::KIND_PLAYER_SQUAD, 7, 10.0f, 170, 170}));
    // Unknown: every sighting moves the first-seen time.
    EXPECT_EQ(target.GetFirstSeen(), 160u);
    EXPECT_EQ(target.GetLastSeen(), 160u);
    // Once known, the target keeps its first-seen time of 160 and just the last-seen time moves
    // on, to 220.
    target.SetKnown(true);
    perception.Perceive(observer, target, 220);
    EXPECT_EQ(target.GetFirstSeen(), 160u);
    EXPECT_EQ(target.GetLastSeen(), 220u);
    EXPECT_EQ(perception.FindSighting(CWorldObject::KIND_NPC_SQUAD, 7)->lastTime, 220u);
    EXPECT_EQ(perception.FindSighting(CWorldObject::KIND_COMBAT, 7), nullptr);
}

TEST(WorldObjectTest, ALocationIsSeenFromTheEdgeOfItsArea)
{
    CWorldPerception perception;
    perception.SetRadius(5.0f);
    // The squad is 10 outside the area and 50 from the location's position;
    // the hidden location is seen from 5 + 80.
    const SPoint squad(CWorldObject::KIND_PLAYER_SQUAD, 0, 50, 70);
    CWorldObjectLocation location = MakeLocation({CMatRect(0, 0, 100, 60)});
    ASSERT_FLOAT_EQ(location.GetPosition().y, 30.0f);
    // The recorded distance tells edge from centre: 70 - 60 = 10 to the edge, 70 - 30 = 40 to the
    // position. Both lie within 85, so the sighting alone would not show which was used.
    perception.Perceive(squad, location, 9);
    ASSERT_EQ(perception.GetSightings().size(), 1u);
    EXPECT_FLOAT_EQ(perception.GetSightings()[0].distance, 10.0f);
}

TEST(WorldObjectTest, TheBaseBodyAndThePerceptionRoundTrip)
{
    CWorldObject object(CWorldObject::KIND_COMBAT, 3, nullptr);
    object.SetOwner(6);
    object.SetPosition(CMatVector2(12.5f, -3.0f));
    object.SetVisibilityRadius(40.0f);
    // Marking before and after SetKnown gives two different times, 77 and 99, so a load that mixed
    // them up would be noticed.
    object.MarkSeen(77);
    object.SetKnown(true);
    object.MarkSeen(99);

    CWorldPerception perception;
    perception.SetRadius(160.0f);
    SPoint target(CWorldObject::KIND_LOCATION, 11, 20, 0);
    perception.Perceive(object, target, 300);

    for (const bool swap : {false, true}) {
        const std::vector<uint8_t> bytes = WorldChunk(object, swap);
        // Header, owner, x, y, visibility, known, first, last.
        EXPECT_EQ(bytes.size(), 6u + 4u + 8u + 4u + 1u + 4u + 4u);
        // The 31 bytes hold neither kind nor id, so the receiving object is built with them.
        CWorldObject loaded(CWorldObject::KIND_COMBAT, 3, nullptr);
        ASSERT_TRUE(ReadWorldChunk(bytes, loaded, swap));
        EXPECT_EQ(loaded.GetOwner(), 6);
        EXPECT_EQ(loaded.GetPosition().x, 12.5f);
        EXPECT_EQ(loaded.GetPosition().y, -3.0f);
        EXPECT_EQ(loaded.GetVisibilityRadius(), 40.0f);
        EXPECT_TRUE(loaded.IsKnown());
        EXPECT_EQ(loaded.GetFirstSeen(), 77u);
        EXPECT_EQ(loaded.GetLastSeen(), 99u);

        const std::vector<uint8_t> seen = WorldChunk(perception, swap);
        // This one already holds a sighting of the same target. Loading replaces its radius of 100
        // with 160 but does not merge sightings, so the stored one lands at index 1 as a second
        // record.
        CWorldPerception again;
        again.SetRadius(100.0f);
        again.Perceive(object, target, 1);  // load appends to what is there
        ASSERT_TRUE(ReadWorldChunk(seen, again, swap));
        EXPECT_EQ(again.GetRadius(), 160.0f);
        ASSERT_EQ(again.GetSightings().size(), 2u);
        EXPECT_EQ(again.GetSightings()[1], perception.GetSightings()[0]);
    }
    ExpectEveryCutRefused(WorldChunk(object), [] { return std::make_unique<CWorldObject>(0, 0, nullptr); });
    ExpectEveryCutRefused(WorldChunk(perception), [] { return std::make_unique<CWorldPerception>(); });
}

TEST(WorldObjectTest, APerceptionThatFailsToLoadAddsNothing)
{
    CWorldPerception perception;
    perception.SetRadius(1000.0f);
    SPoint observer(CWorldObject::KIND_LOCATION, 1, 0, 0);
    for (int32_t id = 0; id < 3; ++id) {
        SPoint target(CWorldObject::KIND_NPC_SQUAD, id, float(id), 0);
        perception.Perceive(observer, target, 5);
    }
    std::vector<uint8_t> bytes = WorldChunk(perception);
    // One missing byte spoils just the third record, yet the two complete ones must not be kept
    // either.
    bytes.pop_back();
    CWorldPerception loaded;
    EXPECT_FALSE(ReadWorldChunk(bytes, loaded));
    EXPECT_TRUE(loaded.GetSightings().empty());
    // A count far beyond the bytes.
    bytes = WorldChunk(perception);
    // Six header bytes and four for the radius put the count at bytes 10 to 13. Setting the high
    // byte of the little-endian value turns 3 into 0x40000003.
    bytes[13] = 0x40;
    EXPECT_FALSE(ReadWorldChunk(bytes, loaded));
    EXPECT_TRUE(loaded.GetSightings().empty());
}
