/*
 * Checks paths as lists of points with flags: their length, the position and pose at a distance
 * along them, and straightening against the test level. It also pins the filter presets and search
 * boxes that mesh queries are given by number. Most path cases use small hand-made paths whose
 * answers can be worked out on paper, while straightening needs a loaded mesh to know where the
 * walls are. The pose tests cover the linear stretches, rounded corners, vertical off-mesh
 * segments and the stretch past the end.
 */
#include "navigation/NavPath.h"
#include "navigation/NavQueryFilter.h"
#include "tests/navigation/NavTestMesh.h"

#include <recastnavigation/DetourNavMeshQuery.h>

#include <cmath>

namespace {

using namespace navtest;

// Compares each component on its own. A tolerance of 0 demands equal values.
void ExpectNear(const CMatVector3& actual, const CMatVector3& expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Adds the points in the order given, flags included, so a path can be written as one expression.
CNavPath MakePath(std::initializer_list<SNavPathPoint> points)
{
    CNavPath path;
    for (const SNavPathPoint& point : points)
        path.PushBack(point.position, point.flags);
    return path;
}

// An L: 50 along +x, then 50 along +z.
const CNavPath kCorner = MakePath({{{0, 0, 0}, 1}, {{50, 0, 0}, 0}, {{50, 0, 50}, 2}});

TEST(NavPath, BuiltFromTwoEndsWithFlagsZero)
{
    CNavPath path(CMatVector3(1, 2, 3), CMatVector3(4, 5, 6));
    ASSERT_EQ(path.GetCount(), 2u);
    EXPECT_EQ(path.GetPoint(0).flags, 0u);
    EXPECT_EQ(path.GetLastPoint().flags, 0u);
    EXPECT_EQ(path.GetLastPoint().position.z, 6.0f);

    // Growing fills the new places with the given point; shrinking to 1 ignores it and keeps the
    // first point.
    path.Resize(4, SNavPathPoint{CMatVector3(7, 8, 9), 4});
    ASSERT_EQ(path.GetCount(), 4u);
    EXPECT_EQ(path.GetLastPoint().flags, 4u);
    path.Resize(1, SNavPathPoint());
    EXPECT_EQ(path.GetLastPoint().position.x, 1.0f);
    path.Clear();
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(path.GetLength(), 0.0f);
}

TEST(NavPath, LengthAndPointsAlongIt)
{
    // A 3-4-5 segment and one of 10 along z: 5 + 10 = 15.
    const CNavPath path = MakePath({{{0, 0, 0}, 0}, {{3, 4, 0}, 0}, {{3, 4, 10}, 0}});
    EXPECT_FLOAT_EQ(path.GetLength(), 15.0f);
    EXPECT_EQ(MakePath({{{5, 5, 5}, 0}}).GetLength(), 0.0f);

    struct SCase {
        float distance;
        bool result;
        CMatVector3 expected;
    };
    // 2.5 is half way along the first segment, and 10 is 5 into the second. At 15.5, past the end,
    // the result is false but the position is still set to the last point.
    const SCase cases[] = {
        {0.0f, true, {0, 0, 0}},       {2.5f, true, {1.5f, 2, 0}}, {5.0f, true, {3, 4, 0}},
        {10.0f, true, {3, 4, 5}},      {15.0f, true, {3, 4, 10}},  {15.5f, false, {3, 4, 10}},
    };
    for (const SCase& c : cases) {
        // Starts off the path, so a call that wrote nothing would show.
        CMatVector3 position(-1, -1, -1);
        EXPECT_EQ(path.GetPointAtDistance(c.distance, position), c.result) << c.distance;
        ExpectNear(position, c.expected, 1e-5f, std::to_string(c.distance));
    }
    CMatVector3 single;
    EXPECT_TRUE(MakePath({{{5, 5, 5}, 0}}).GetPointAtDistance(0.0f, single));
    EXPECT_FALSE(MakePath({{{5, 5, 5}, 0}}).GetPointAtDistance(1.0f, single));
    EXPECT_EQ(single.x, 5.0f);
    // A repeated point is a segment of length 0, not a division by it.
    CMatVector3 repeated;
    EXPECT_TRUE(MakePath({{{1, 0, 0}, 0}, {{1, 0, 0}, 0}, {{2, 0, 0}, 0}}).GetPointAtDistance(0.0f, repeated));
    EXPECT_EQ(repeated.x, 1.0f);

    // Starts with one element to show that the points are appended, not put in its place: 1 + 3 =
    // 4. The second 2D component takes the world z, hence 10 in the last one.
    std::vector<CMatVector2> flat(1);
    path.AppendPositions2D(flat);
    ASSERT_EQ(flat.size(), 4u);
    EXPECT_EQ(flat[2].x, 3.0f);
    EXPECT_EQ(flat[3].y, 10.0f);
}

TEST(NavPath, SignedAngleIsNegativeForAClockwiseTurn)
{
    struct SCase {
        CMatVector2 a;
        CMatVector2 b;
        float expected;
    };
    // The vectors need not be unit length, as (0, -3) shows. Opposite vectors give +pi, not -pi.
    const SCase cases[] = {
        {{1, 0}, {0, 1}, MatHalfPi}, {{1, 0}, {0, -3}, -MatHalfPi}, {{2, 0}, {-1, 0}, MatPi},
        {{1, 1}, {1, 1}, 0.0f},      {{0, 1}, {1, 0}, -MatHalfPi},
    };
    for (const SCase& c : cases)
        EXPECT_NEAR(NavSignedAngle2D(c.a, c.b), c.expected, 1e-3f) << c.a.x << "," << c.a.y;
}

TEST(NavPath, PoseRoundsACornerOntoAnArc)
{
    SNavPathPose pose;
    // Outside the corner zone the pose is linear.
    ASSERT_TRUE(kCorner.GetPoseAtDistance(20.0f, pose));
    ExpectNear(pose.position, CMatVector3(20, 0, 0), 1e-5f, "linear");
    // On a linear stretch the direction is the whole segment, not a unit vector. On the arc it has
    // length 1.
    ExpectNear(pose.direction, CMatVector3(50, 0, 0), 1e-5f, "segment");
    EXPECT_EQ(pose.flags, 1u);

    // At the corner point: on the arc of radius 7.5 about (42.5, 0, 7.5),
    // half way round, heading between +x and +z.
    const CMatVector3 centre(42.5f, 0.0f, 7.5f);
    ASSERT_TRUE(kCorner.GetPoseAtDistance(50.0f, pose));
    // 7.5 * 0.7071 is about 5.303, which puts the pose near (47.803, 0, 2.197).
    const float half = 7.5f * std::sqrt(0.5f);
    ExpectNear(pose.position, CMatVector3(42.5f + half, 0, 7.5f - half), 1e-4f, "corner");
    ExpectNear(pose.direction, CMatVector3(std::sqrt(0.5f), 0, std::sqrt(0.5f)), 1e-4f, "heading");
    // At exactly 50 the flags still come from the first segment's start point; by 55 they come
    // from the corner point.
    EXPECT_EQ(pose.flags, 1u);

    // Every pose in the zone lies on the arc, on both sides of the corner.
    for (float d = 43.0f; d < 57.5f; d += 0.5f) {
        ASSERT_TRUE(kCorner.GetPoseAtDistance(d, pose));
        EXPECT_NEAR(pose.position.Distance(centre), 7.5f, 1e-3f) << d;
        EXPECT_NEAR(pose.direction.Length(), 1.0f, 1e-4f) << d;
    }
    ASSERT_TRUE(kCorner.GetPoseAtDistance(55.0f, pose));
    EXPECT_EQ(pose.flags, 0u);
}

TEST(NavPath, WalkingThePoseNeverJumps)
{
    // The turns go both ways, and the segment from (60, 10) to (64, 14) is only about 5.66 long,
    // which leaves little room between the roundings of its two corners.
    const CNavPath zigzag = MakePath({{{0, 0, 0}, 1}, {{30, 0, 0}, 0}, {{30, 0, 30}, 0}, {{60, 0, 10}, 0},
                                      {{64, 0, 14}, 0}, {{90, 0, 14}, 2}});
    SNavPathPose previous;
    zigzag.GetPoseAtDistance(0.0f, previous);
    // Steps of 0.25 may move the pose by less than 0.5, which allows for rounding but catches a
    // jump. The walk goes on past the end to cover the change to the last point.
    for (float d = 0.25f; d <= zigzag.GetLength() + 1.0f; d += 0.25f) {
        SNavPathPose pose;
        ASSERT_TRUE(zigzag.GetPoseAtDistance(d, pose));
        EXPECT_LT(pose.position.Distance(previous.position), 0.5f) << d;
        EXPECT_TRUE(std::isfinite(pose.direction.x) && std::isfinite(pose.direction.z)) << d;
        previous = pose;
    }
}

TEST(NavPath, AStraightRunHasNoRoundingAtItsInteriorPoints)
{
    const CNavPath straight = MakePath({{{0, 0, 0}, 1}, {{20, 0, 0}, 0}, {{40, 0, 0}, 2}});
    // The distances lie on both sides of the interior point at 20, where a corner would be
    // rounded.
    for (float d : {15.0f, 19.0f, 20.0f, 21.0f, 25.0f}) {
        SNavPathPose pose;
        ASSERT_TRUE(straight.GetPoseAtDistance(d, pose));
        ExpectNear(pose.position, CMatVector3(d, 0, 0), 1e-5f, std::to_string(d));
        // Divides by the length because the direction need not be a unit vector.
        EXPECT_NEAR(pose.direction.x / pose.direction.Length(), 1.0f, 1e-5f) << d;
    }
}

TEST(NavPath, OffMeshSegmentsMoveOnlyVertically)
{
    // Foot at (10, 0, 0), top at (12, 20, 0): 20.1 long.
    const CNavPath up = MakePath({{{0, 0, 0}, 1}, {{10, 0, 0}, 4}, {{12, 20, 0}, 0}, {{30, 20, 0}, 2}});
    SNavPathPose pose;
    // 15 is 5 past the foot. The height rises by the distance itself, to 5, while x stays at the
    // foot's 10 although the segment leans to 12. The direction is still the whole leaning
    // segment.
    ASSERT_TRUE(up.GetPoseAtDistance(15.0f, pose));
    ExpectNear(pose.position, CMatVector3(10, 5, 0), 1e-5f, "climbing");
    ExpectNear(pose.direction, CMatVector3(2, 20, 0), 1e-5f, "direction");
    EXPECT_EQ(pose.flags, 4u);

    // Down the same ladder: at the foot's x and z, from the top's height.
    const CNavPath down = MakePath({{{30, 20, 0}, 1}, {{12, 20, 0}, 4}, {{10, 0, 0}, 0}, {{0, 0, 0}, 2}});
    // The first segment is 18 long, so this is 5 down from height 20. x is already 10, the lower
    // end's, not 12.
    ASSERT_TRUE(down.GetPoseAtDistance(18.0f + 5.0f, pose));
    ExpectNear(pose.position, CMatVector3(10, 15, 0), 1e-4f, "descending");
}

TEST(NavPath, BeyondTheEndThePoseStaysOnTheLastPointFacingAlongTheLastSegment)
{
    SNavPathPose pose;
    // Unlike GetPointAtDistance, this returns true past the end.
    ASSERT_TRUE(kCorner.GetPoseAtDistance(500.0f, pose));
    ExpectNear(pose.position, CMatVector3(50, 0, 50), 0.0f, "end");
    ExpectNear(pose.direction, CMatVector3(0, 0, 1), 1e-6f, "facing");
    EXPECT_EQ(pose.flags, 2u);

    // The facing is horizontal, so a vertical last segment has none and gives zero rather than a
    // division by zero length.
    const CNavPath upright = MakePath({{{0, 0, 0}, 1}, {{0, 10, 0}, 2}});
    ASSERT_TRUE(upright.GetPoseAtDistance(11.0f, pose));
    ExpectNear(pose.direction, CMatVector3(0, 0, 0), 0.0f, "no heading");
    // An empty path also returns true, so the result alone does not show that there was a point to
    // stand on.
    ASSERT_TRUE(CNavPath().GetPoseAtDistance(1.0f, pose));
}

TEST(NavPath, StraighteningKeepsOnlyThePointsAWallMakesNecessary)
{
    auto mesh = LoadTestLevel();
    CNavPath two(kWestOpen, kEastOpen);
    // With only two points there is nothing to remove.
    two.Straighten(*mesh, 7);
    EXPECT_EQ(two.GetCount(), 2u);

    // Open ground lets the three middle points go. Both ends stay, and the last keeps its flags.
    CNavPath open = MakePath({{{10, 0, 10}, 1}, {{30, 0, 40}, 0}, {{60, 0, 20}, 0}, {{80, 0, 45}, 0}, {{90, 0, 10}, 2}});
    open.Straighten(*mesh, 7);
    ASSERT_EQ(open.GetCount(), 2u);
    EXPECT_EQ(open.GetPoint(0).position.x, 10.0f);
    EXPECT_EQ(open.GetLastPoint().position.x, 90.0f);
    EXPECT_EQ(open.GetLastPoint().flags, 2u);

    // Round the wall through doorway B: its corners stay.
    CNavPath around = MakePath({{kWestOpen, 1}, {{80, 0, 60}, 0}, {{90, 0, 76}, 0}, {{110, 0, 76}, 0},
                                {{120, 0, 60}, 0}, {kEastOpen, 2}});
    // The points at (80, 60) and (120, 60) go, while the two at z 76 stay because a straight line
    // past either would meet the wall.
    around.Straighten(*mesh, 7);
    ASSERT_EQ(around.GetCount(), 4u);
    EXPECT_EQ(around.GetPoint(1).position.x, 90.0f);
    EXPECT_EQ(around.GetPoint(2).position.x, 110.0f);
}

TEST(NavQueryFilter, PresetsAsTheTableGivesThem)
{
    struct SCase {
        int preset;
        uint16_t include;
        uint16_t exclude;
        float cost[kNavPresetAreaCount];
    };
    // Flags are bit masks: 10 excludes 2 and 8, and 12 excludes 4 and 8. Preset 5 asks for flag 32
    // alone, so it does not accept ground that is merely walkable.
    const SCase cases[] = {
        {0, 1, 4, {0, 1, 1, 5, 1, 0, 0}},   {1, 1, 8, {0, 1, 1, 5, 1, 0, 0}},
        {2, 1, 16, {0, 1, 1, 5, 1, 0, 0}},  {3, 1, 10, {0, 1, 1, 5, 1, 0, 0}},
        {4, 1, 12, {0, 1, 1, 5, 1, 0, 0}},  {5, 32, 0, {0, 1, 1, 5, 1, 0, 0}},
        {6, 1, 0, {0, 2.5f, 1, 3, 1.5f, 2, 4}}, {7, 1, 0, {0, 1, 1, 1, 1, 1, 1}},
    };
    for (const SCase& c : cases) {
        const SNavQueryFilter* record = NavGetQueryFilterPreset(c.preset);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->includeFlags, c.include) << c.preset;
        EXPECT_EQ(record->excludeFlags, c.exclude) << c.preset;
        for (int area = 0; area < kNavPresetAreaCount; ++area)
            EXPECT_EQ(record->areaCost[area], c.cost[area]) << c.preset << " area " << area;
        // Made for the caller, and the shared one the queries use.
        dtQueryFilter made;
        ASSERT_TRUE(NavMakeDetourFilter(c.preset, made));
        const dtQueryFilter* shared = NavPresetDetourFilter(c.preset);
        ASSERT_NE(shared, nullptr);
        // The cast gives both list entries one type; without it the list's element type could not
        // be deduced.
        for (const dtQueryFilter* filter : {static_cast<const dtQueryFilter*>(&made), shared}) {
            for (int area = 0; area < kNavPresetAreaCount; ++area)
                EXPECT_EQ(filter->getAreaCost(area), c.cost[area]) << c.preset << " area " << area;
            // Areas past 6 keep Detour's default cost.
            EXPECT_EQ(filter->getAreaCost(7), 1.0f);
            // 63 is the last area Detour has room for.
            EXPECT_EQ(filter->getAreaCost(63), 1.0f);
            EXPECT_EQ(filter->getIncludeFlags(), c.include);
            EXPECT_EQ(filter->getExcludeFlags(), c.exclude);
        }
    }
    // Numbers just outside 0 to 7 give null or false instead of reading past the table.
    EXPECT_EQ(NavGetQueryFilterPreset(8), nullptr);
    EXPECT_EQ(NavGetQueryFilterPreset(-1), nullptr);
    dtQueryFilter filter;
    EXPECT_FALSE(NavMakeDetourFilter(8, filter));
    EXPECT_EQ(NavPresetDetourFilter(8), nullptr);
    EXPECT_EQ(NavPresetDetourFilter(-1), nullptr);
}

TEST(NavQueryFilter, SearchExtentsTable)
{
    // These are half sizes: {40, 0, 40} reaches 40 each way in x and z and has no height. Entries
    // 7 and 8 are equal but keep separate numbers.
    const CMatVector3 expected[kNavSearchExtentsCount] = {
        {1, 0, 1}, {40, 0, 40}, {1, 1000, 1}, {1, 15, 1}, {200, 1000, 200}, {15, 15, 15},
        {30, 15, 15}, {5, 5, 5}, {5, 5, 5}, {20, 1000, 20}, {30, 15, 30},
    };
    for (int i = 0; i < kNavSearchExtentsCount; ++i) {
        ASSERT_NE(NavSearchExtents(i), nullptr);
        ExpectNear(*NavSearchExtents(i), expected[i], 0.0f, std::to_string(i));
    }
    // The valid numbers are 0 to 10, and those on either side give null.
    EXPECT_EQ(NavSearchExtents(11), nullptr);
    EXPECT_EQ(NavSearchExtents(-1), nullptr);
}

}  // namespace
