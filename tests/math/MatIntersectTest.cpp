// Ray and segment tests: line against plane, ray against box, segment
// against triangle lists.
#include "MatTestSupport.h"
#include "math/MatIntersect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Triangles given by their corners, stored the way meshes hand them over:
// four floats per vertex and three 16-bit indices per triangle.
struct STriangleList {
    // Corners are not shared between triangles, so the indices simply run 0, 1, 2 and so on.
    explicit STriangleList(std::initializer_list<CMatVector3> corners)
    {
        for (const CMatVector3& corner : corners) {
            // Taken before the four floats are appended, so size() / 4 is the place of the vertex
            // about to be added.
            indices.push_back(uint16_t(vertices.size() / 4));
            vertices.insert(vertices.end(), {corner.x, corner.y, corner.z, 1.0f});
        }
    }
    uint32_t Count() const { return uint32_t(indices.size() / 3); }

    std::vector<float> vertices;
    std::vector<uint16_t> indices;
};

SMatLineHit Intersect(const STriangleList& triangles, const CMatRay& ray)
{
    SMatLineHit hit;
    // The result starts as a hit with an odd numerator, so a call that left it alone on a miss
    // would fail the checks for false, 1 and 0.
    hit.hit = true;
    hit.numerator = -7.0f;
    MatIntersectRayTriangles(triangles.Count(), hit, ray, triangles.vertices.data(), triangles.indices.data());
    return hit;
}

// The length of the direction sets the scale: a fraction of 1 is depth 10, so a triangle at z = 5
// gives 0.5.
const CMatRay kSegment(CMatVector3(0, 0, 0), CMatVector3(0, 0, 10));

TEST(MatIntersectRayTriangles, FaceCase)
{
    // Depths -50, 50, 50: det -40, u 10 and v 20 after the sign flip.
    const STriangleList triangle({{-1, -1, -5}, {1, -1, 5}, {0, 1, 5}});
    const SMatLineHit hit = Intersect(triangle, kSegment);
    EXPECT_TRUE(hit.hit);
    // 10 / 40 puts the crossing at depth 2.5, which the corner weights 0.25, 0.25 and 0.5 confirm:
    // -1.25 + 1.25 + 2.5.
    EXPECT_EQ(10.0f, hit.numerator);
    EXPECT_EQ(40.0f, hit.denominator);
}

TEST(MatIntersectRayTriangles, TrianglesAheadTakeTheFaceTest)
{
    struct Case {
        const char* name;
        STriangleList triangles;
        bool hit;
        float fraction;
    };
    // Both ends of the segment count, as the rows at depth 0 and depth 10 show. Past the edge
    // opposite the first corner, the weights of the other two corners are 0.5 and 0.67: each is in
    // range alone, but the sum is above 1. The nearest of several stands in the middle, so keeping
    // the first or the last hit would fail.
    const Case cases[] = {
        {"wholly ahead, crossed", STriangleList({{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}), true, 0.5f},
        {"the other winding", STriangleList({{-1, -1, 5}, {0, 1, 5}, {1, -1, 5}}), true, 0.5f},
        // Ahead within the segment but off to the side: not crossed, no hit.
        {"ahead, off to the side", STriangleList({{100, -1, 5}, {102, -1, 5}, {101, 1, 5}}), false, 0.0f},
        {"past the edge opposite the first corner", STriangleList({{-1, -1, 5}, {1, -1, 5}, {-1, 0.5f, 5}}), false, 0.0f},
        {"beyond the end", STriangleList({{-1, -1, 15}, {1, -1, 15}, {0, 1, 15}}), false, 0.0f},
        {"at the end", STriangleList({{-1, -1, 10}, {1, -1, 10}, {0, 1, 10}}), true, 1.0f},
        {"wholly behind", STriangleList({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}), false, 0.0f},
        {"at depth 0, beside the origin", STriangleList({{1, 1, 0}, {3, 1, 0}, {2, 3, 0}}), false, 0.0f},
        {"at depth 0, around the origin", STriangleList({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}}), true, 0.0f},
        {"edge-on, along the ray", STriangleList({{0, -1, 2}, {0, 1, 2}, {0, 0, 8}}), false, 0.0f},
        {"the nearest of several", STriangleList({{-1, -1, 8}, {1, -1, 8}, {0, 1, 8},
                                                  {-1, -1, 3}, {0, 1, 3}, {1, -1, 3},
                                                  {-1, -1, 6}, {1, -1, 6}, {0, 1, 6}}), true, 0.3f},
        {"a tilted triangle", STriangleList({{-1, -1, 2}, {1, -1, 2}, {0, 2, 5}}), true, 0.3f},
    };
    for (const Case& c : cases) {
        const SMatLineHit hit = Intersect(c.triangles, kSegment);
        EXPECT_EQ(c.hit, hit.hit) << c.name;
        if (c.hit) {
            // Both windings must end with a positive denominator.
            EXPECT_GT(hit.denominator, 0.0f) << c.name;
            EXPECT_NEAR(c.fraction, hit.numerator / hit.denominator, 1e-6f) << c.name;
        } else {
            // A miss has the fixed pair 1 and 0, so hit must be tested before dividing.
            EXPECT_EQ(1.0f, hit.numerator) << c.name;
            EXPECT_EQ(0.0f, hit.denominator) << c.name;
        }
    }
}

TEST(MatIntersectRayTriangles, NoTrianglesIsNoHit)
{
    SMatLineHit hit;
    // Set so that the call has to clear it although there is no triangle to loop over.
    hit.hit = true;
    MatIntersectRayTriangles(0, hit, kSegment, nullptr, nullptr);
    EXPECT_FALSE(hit.hit);
    EXPECT_EQ(1.0f, hit.numerator);
    EXPECT_EQ(0.0f, hit.denominator);
}

TEST(MatIntersectRayTriangles, VertexStrides)
{
    const CMatVector3 corners[3] = {{-1, -1, 4}, {1, -1, 4}, {0, 1, 4}};
    const uint16_t indices[3] = {2, 0, 1};
    for (uint32_t stride : {0u, 12u, 16u, 28u}) {
        // Stride 0 means tightly packed positions of 12 bytes. For the larger strides the filler
        // bytes lie between positions, so a wrong step would read them as coordinates.
        const uint32_t step = stride == 0 ? 12 : stride;
        std::vector<uint8_t> bytes(3 * step, 0xEE);
        for (int i = 0; i < 3; ++i) {
            const float xyz[3] = {corners[i].x, corners[i].y, corners[i].z};
            std::memcpy(bytes.data() + i * step, xyz, sizeof(xyz));
        }
        SMatLineHit hit;
        MatIntersectRayTriangles(hit, kSegment, bytes.data(), indices, 1, stride);
        EXPECT_TRUE(hit.hit) << "stride " << stride;
        EXPECT_NEAR(0.4f, hit.numerator / hit.denominator, 1e-6f) << "stride " << stride;
    }
}

TEST(MatIntersectLinePlane, FractionsAndParallelLines)
{
    const CMatPlane plane(0, 0, 1, -2);  // z = 2
    struct Case {
        const char* name;
        CMatRay line;
        bool hit;
        float numerator, denominator;
    };
    // The numerator is 2 minus the origin's z and the denominator the direction's z, signs kept:
    // from z = 5 stepping -3 they are -3 and -3, a fraction of 1. A line has no start, so a
    // negative fraction is still a hit.
    const Case cases[] = {
        {"ahead", {{0, 0, 0}, {0, 0, 4}}, true, 2, 4},
        {"behind the origin", {{0, 0, 3}, {0, 0, 1}}, true, -1, 1},
        {"from the other side", {{1, 1, 5}, {0, 0, -3}}, true, -3, -3},
        {"parallel", {{0, 0, 0}, {1, 0, 0}}, false, 0, 0},
        {"within the parallel limit", {{0, 0, 0}, {1, 0, 1e-7f}}, false, 0, 0},
        {"just outside the parallel limit", {{0, 0, 0}, {1, 0, 2e-7f}}, true, 2, 2e-7f},
    };
    for (const Case& c : cases) {
        const SMatLineHit hit = MatIntersectLinePlane(c.line, plane);
        EXPECT_EQ(c.hit, hit.hit) << c.name;
        EXPECT_EQ(c.numerator, hit.numerator) << c.name;
        EXPECT_EQ(c.denominator, hit.denominator) << c.name;
        // The ray form must give the same pair and return a reference to its first argument.
        SMatLineHit out;
        EXPECT_EQ(&out, &MatIntersectRayPlane(out, c.line, plane));
        EXPECT_EQ(c.numerator, out.numerator) << c.name;
        EXPECT_EQ(c.denominator, out.denominator) << c.name;
    }
    const CMatRay defaultRay;
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 0), defaultRay.direction, 0.0f));
}

TEST(MatIntersectRayBox, NearestAndFarthestFaces)
{
    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(2, 2, 2));
    struct Case {
        const char* name;
        CMatRay ray;
        bool hit;
        float nearest, farthest;
    };
    // Distances count in lengths of the direction: from x = 5 stepping -2, the faces at 2 and 0
    // lie at 3 / 2 = 1.5 and 5 / 2 = 2.5. A start inside or on a face leaves one face, which is
    // both nearest and farthest.
    const Case cases[] = {
        {"through along x", {{-1, 1, 1}, {1, 0, 0}}, true, 1, 3},
        {"through backwards along x", {{5, 1, 1}, {-2, 0, 0}}, true, 1.5f, 2.5f},
        {"from inside: the exit face only", {{1, 1, 1}, {0, 1, 0}}, true, 1, 1},
        {"from a face: that face does not count", {{0, 1, 1}, {1, 0, 0}}, true, 2, 2},
        {"grazing an edge counts", {{-1, 2, 1}, {1, 0, 0}}, true, 1, 3},
        {"diagonal", {{-1, -1, -1}, {1, 1, 1}}, true, 1, 3},
        {"past the box", {{-1, 5, 1}, {1, 0, 0}}, false, FLT_MAX, -FLT_MAX},
        {"pointing away", {{-1, 1, 1}, {-1, 0, 0}}, false, FLT_MAX, -FLT_MAX},
        {"no direction", {{-1, 1, 1}, {0, 0, 0}}, false, FLT_MAX, -FLT_MAX},
    };
    for (const Case& c : cases) {
        float farthest = 123.0f;
        const SMatLineHit hit = MatIntersectRayBox(c.ray, box, farthest);
        EXPECT_EQ(c.hit, hit.hit) << c.name;
        EXPECT_FLOAT_EQ(c.nearest, hit.numerator) << c.name;
        // Unlike the triangle test, a miss also has denominator 1.
        EXPECT_EQ(1.0f, hit.denominator) << c.name;
        EXPECT_FLOAT_EQ(c.farthest, farthest) << c.name;
    }
}

}  // namespace
