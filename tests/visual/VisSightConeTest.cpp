// Sight cones and fans: counts, the closed cone mesh, the vertical scale,
// Contains, rays cut by the physics world and degenerate views.
#include "visual/VisSightCone.h"

#include "physics/PskMain.h"
#include "physics/PskMaterial.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

namespace {

using Visual::CSightCone;
using Visual::CSightFan;
using Visual::SSightParameters;

SSightParameters Params(float halfAngle, float verticalScale)
{
    SSightParameters p;
    // Forward and side are perpendicular unit axes, which leaves y as the third: the tests read
    // offsets from the apex along z as depth, along x as toward the side axis and along y as
    // across it. The apex is away from the origin, so forgetting to add it would show.
    p.apex.Set(3.0f, 1.5f, -2.0f);
    p.forward.Set(0.0f, 0.0f, 1.0f);
    p.side.Set(1.0f, 0.0f, 0.0f);
    p.halfAngle = halfAngle;
    p.range = 10.0f;
    p.verticalScale = verticalScale;
    return p;
}

CMatVector3 Minus(const CMatVector3& a, const CMatVector3& b)
{
    CMatVector3 out;
    return a.Subtract(b, out);
}

bool IsFinite(const CMatVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST(SightCone, CountsWithTheirMinimums)
{
    struct SCase {
        uint8_t segments, rings;
        uint32_t vertices, indices;
    };
    // Two segments and no ring give the same counts as four and one, so those are the minimums.
    // The numbers fit segments x (rings + 2) + 2 vertices and segments x (2 x rings + 2)
    // triangles: for 8 and 3 that is 42 vertices and 64 triangles, or 192 indices.
    const SCase cases[] = {{2, 0, 14, 48}, {8, 3, 42, 192}, {4, 1, 14, 48}};
    for (const SCase& c : cases) {
        CSightCone cone(Params(0.5f, 1.0f), c.segments, c.rings);
        EXPECT_EQ(cone.GetVertexCount(), c.vertices);
        EXPECT_EQ(cone.GetIndexCount(), c.indices);
        std::vector<CMatVector3> vertices;
        std::vector<uint16_t> indices;
        cone.BuildMesh(vertices, indices);
        EXPECT_EQ(vertices.size(), c.vertices);
        ASSERT_EQ(indices.size(), c.indices);
        for (uint16_t i : indices)
            EXPECT_LT(i, vertices.size());
        // One end point for each segment of each ring and one for the centre ray. The getters are
        // used because they return the raised minimums, not the arguments.
        EXPECT_EQ(cone.GetEndPoints().size(), size_t(cone.GetSegments()) * cone.GetRings() + 1);
    }
}

// By position (the first ring is there twice), the mesh is closed and
// consistently wound: each edge lies in two triangles, once each way.
TEST(SightCone, MeshIsClosedWithConsistentWinding)
{
    const uint8_t shapes[][2] = {{4, 1}, {8, 3}, {5, 2}};
    for (const auto& shape : shapes) {
        CSightCone cone(Params(0.6f, 0.7f), shape[0], shape[1]);
        std::vector<CMatVector3> vertices;
        std::vector<uint16_t> indices;
        cone.BuildMesh(vertices, indices);
        std::map<std::tuple<long, long, long>, int> ids;
        std::vector<int> id(vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i) {
            // Rounding to 1e-4 units lets vertices that differ only by float error share a key.
            const auto key = std::make_tuple(std::lround(vertices[i].x * 1e4), std::lround(vertices[i].y * 1e4),
                                             std::lround(vertices[i].z * 1e4));
            // A new position gets the next free number; for a known one emplace changes nothing
            // and returns the existing entry. Doubled vertices thus end up with one id.
            id[i] = ids.emplace(key, int(ids.size())).first->second;
        }
        std::map<std::pair<int, int>, int> directed;
        for (size_t t = 0; t < indices.size(); t += 3) {
            for (int k = 0; k < 3; ++k) {
                const int a = id[indices[t + k]], b = id[indices[t + (k + 1) % 3]];
                ASSERT_NE(a, b) << "degenerate triangle " << t / 3;
                // Edges are counted by direction. If each direction occurs once and its reverse is
                // there too, exactly two triangles meet at the edge and they are wound alike; a
                // hole lacks the reverse, a flipped triangle counts one direction twice.
                ++directed[{a, b}];
            }
        }
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1) << int(shape[0]) << "x" << int(shape[1]);
            EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << int(shape[0]) << "x" << int(shape[1]);
        }
    }
}

TEST(SightCone, VerticalScaleNarrowsTheViewAlongTheSideAxis)
{
    const SSightParameters p = Params(0.5f, 0.5f);
    CSightCone cone(p, 4, 1);
    std::vector<CMatVector3> vertices;
    std::vector<uint16_t> indices;
    cone.BuildMesh(vertices, indices);
    const std::vector<CMatVector3>& ends = cone.GetEndPoints();
    ASSERT_EQ(ends.size(), 5u);
    int along = 0, across = 0;
    // The four ring rays lie on the two axes, so the larger component tells which axis a ray
    // follows. Only the slope along the side axis is scaled, to 0.5 x tan 0.5 = 0.273 against
    // 0.546 across it; the length stays the full range either way.
    for (size_t i = 0; i < 4; ++i) {
        const CMatVector3 v = Minus(ends[i], p.apex);
        EXPECT_NEAR(v.Length(), p.range, 1e-4f);
        const float s = std::fabs(v.x), u = std::fabs(v.y);
        if (s > u) {
            ++along;
            EXPECT_NEAR(s / v.z, 0.5f * std::tan(0.5f), 1e-5f);
        } else {
            ++across;
            EXPECT_NEAR(u / v.z, std::tan(0.5f), 1e-5f);
        }
    }
    EXPECT_EQ(along, 2);
    EXPECT_EQ(across, 2);
    const CMatVector3 centre = Minus(ends[4], p.apex);
    EXPECT_NEAR(centre.z, p.range, 1e-5f) << "the centre ray comes last";

    // 0.4 toward the side axis is atan(2 tan 0.4) ~ 0.70 once unscaled.
    CMatVector3 toward(p.apex.x + 5 * std::sin(0.4f), p.apex.y, p.apex.z + 5 * std::cos(0.4f));
    // The second argument widens the half angle in radians. The unscaled angle of 0.70 is outside
    // 0.5 and outside 0.5 + 0.15 = 0.65, but inside 0.5 + 0.3 = 0.8. The same 0.4 across the side
    // axis is not scaled and fits without a margin.
    EXPECT_FALSE(cone.Contains(toward, 0.0f));
    EXPECT_TRUE(cone.Contains(toward, 0.3f));
    EXPECT_FALSE(cone.Contains(toward, 0.15f));
    CMatVector3 acrossPoint(p.apex.x, p.apex.y + 5 * std::sin(0.4f), p.apex.z + 5 * std::cos(0.4f));
    EXPECT_TRUE(cone.Contains(acrossPoint, 0.0f));
    // The margin applies to the angle alone: even a whole radian does not let in a point straight
    // ahead at 10.5 with a range of 10.
    CMatVector3 far(p.apex.x, p.apex.y, p.apex.z + 10.5f);
    EXPECT_FALSE(cone.Contains(far, 1.0f)) << "beyond the range";
}

TEST(SightFan, RaysSpreadEvenlyAboutTheSideAxis)
{
    // A fan needs two rays to span a triangle, so a request for one is raised to two.
    CSightFan single(Params(0.4f, 1.0f), 1);
    std::vector<CMatVector3> vertices;
    std::vector<uint16_t> indices;
    single.BuildMesh(vertices, indices);
    EXPECT_EQ(single.GetRayCount(), 2);
    EXPECT_EQ(vertices.size(), 3u);
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1}));

    const SSightParameters p = Params(0.4f, 1.0f);
    CSightFan fan(p, 5);
    // The vectors still hold the first fan; BuildMesh must replace their contents, not append to
    // them. Vertex 0 is the apex and the rays follow from index 1.
    fan.BuildMesh(vertices, indices);
    ASSERT_EQ(vertices.size(), 6u);
    EXPECT_EQ(indices.size(), fan.GetIndexCount());
    // Five rays from -0.4 to 0.4 leave four gaps of 0.8 / 4 = 0.2.
    const float expected[] = {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f};
    for (int i = 0; i < 5; ++i) {
        const CMatVector3 v = Minus(vertices[i + 1], p.apex);
        EXPECT_NEAR(v.x, 0.0f, 1e-5f) << "in the plane across the side axis";
        // Rotation about +x turns +z toward -y.
        EXPECT_NEAR(std::atan2(-v.y, v.z), expected[i], 1e-5f) << i;
        EXPECT_NEAR(v.Length(), p.range, 1e-4f);
    }
}

TEST(SightCone, DegenerateAxesEndAtTheApex)
{
    SSightParameters p = Params(0.5f, 1.0f);
    // A zero forward axis cannot be normalised. The rays must collapse onto the apex instead of
    // turning into NaN, and Contains must refuse all points, even the apex itself and with a
    // margin of 3 radians.
    p.forward.Set(0.0f, 0.0f, 0.0f);
    CSightCone cone(p, 6, 2);
    std::vector<CMatVector3> vertices;
    std::vector<uint16_t> indices;
    cone.BuildMesh(vertices, indices);
    for (const CMatVector3& v : vertices) {
        ASSERT_TRUE(IsFinite(v));
        EXPECT_EQ(Minus(v, p.apex).Length(), 0.0f);
    }
    EXPECT_FALSE(cone.Contains(p.apex, 1.0f));
    EXPECT_FALSE(cone.Contains(CMatVector3(3, 1.5f, 0), 3.0f));
    CSightFan fan(p, 3);
    fan.BuildMesh(vertices, indices);
    for (const CMatVector3& v : vertices)
        EXPECT_EQ(Minus(v, p.apex).Length(), 0.0f);

    // A zero side axis alone: the rays are finite.
    SSightParameters q = Params(0.5f, 1.0f);
    q.side.Set(0.0f, 0.0f, 0.0f);
    CSightCone flat(q, 4, 1);
    flat.BuildMesh(vertices, indices);
    for (const CMatVector3& v : vertices)
        EXPECT_TRUE(IsFinite(v));
}

// The presentation's options: group mask 881, material value and mask 2,
// offsets -0.75 for scenery (group 0) and -1.5 for terrain (group 9).
TEST(SightRay, EndsAtWallsBySurfaceAndGroup)
{
    SSightParameters p;
    p.apex.Set(0.0f, 5.0f, 0.0f);
    p.range = 100.0f;
    p.rayMaterialValue = 2;
    p.rayMaterialMask = 2;
    p.materialOffsets[0] = -0.75f;
    p.materialOffsets[9] = -1.5f;
    const CMatVector3 east(1.0f, 0.0f, 0.0f);

    // Group mask 0 with no physics: the range end.
    ASSERT_EQ(CPskMain::GetInstance(), nullptr);
    // With nothing to hit, the end is apex + range x direction, so x is 0 + 100.
    const CMatVector3 free = Visual::SightRayEnd(p, east);
    EXPECT_EQ(free.x, 100.0f);

    // A wall whose near face is at x = 30.
    CPskTestWorld world(200.0f, {{CMatVector3(32.0f, 5.0f, 0.0f), CMatVector3(2.0f, 5.0f, 20.0f)}}, 4);
    ASSERT_TRUE(world.IsBuilt());
    ASSERT_EQ(CPskMain::GetInstance(), &world.GetMain());
    p.rayGroupMask = 881;
    // The hit lies at 30. The offset is taken from the entry of the wall's group, 0, and moves the
    // point along the surface normal; as it is negative, the end goes into the wall, not back
    // toward the apex.
    const CMatVector3 hit = Visual::SightRayEnd(p, east);
    EXPECT_NEAR(hit.x, 30.0f + 0.75f, 1e-3f) << "30 along the ray, -0.75 along the normal (-1, 0, 0)";
    EXPECT_NEAR(hit.y, 5.0f, 1e-4f);
    EXPECT_NEAR(hit.z, 0.0f, 1e-4f);

    // Group mask 0: no cast, though the wall is there.
    SSightParameters off = p;
    off.rayGroupMask = 0;
    EXPECT_EQ(Visual::SightRayEnd(off, east).x, 100.0f);

    // The cone's centre ray meets the same wall.
    SSightParameters coneParams = p;
    coneParams.forward = east;
    coneParams.side.Set(0.0f, 1.0f, 0.0f);
    coneParams.halfAngle = 0.2f;
    coneParams.verticalScale = 1.0f;
    CSightCone cone(coneParams, 4, 1);
    std::vector<CMatVector3> vertices;
    std::vector<uint16_t> indices;
    cone.BuildMesh(vertices, indices);
    // The centre ray's end is the last vertex of the mesh, so it can be compared with the single
    // ray above.
    EXPECT_NEAR(vertices.back().x, 30.75f, 1e-3f);

    // A surface whose flags hold the mask lets the view through.
    CPskMaterial* wall = world.GetMaterial("wall");
    ASSERT_NE(wall, nullptr);
    // The flags are changed on the live material, and the next cast must already see them: the
    // wall no longer stops the ray, which runs on to the range end.
    wall->flags = 2;
    EXPECT_EQ(Visual::SightRayEnd(p, east).x, 100.0f);
}

}  // namespace
