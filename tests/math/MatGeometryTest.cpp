// The geometry tests beside the triangle lists: oriented box against a
// segment (checked against clipping), three planes, sphere, half-open box and
// one triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "math/MatIntersect.h"
#include "math/MatOrientedBox.h"

namespace {

TEST(MatGeometry, RayBoxIsHalfOpen)
{
    const CMatBox box(CMatVector3(1, 2, 3), CMatVector3(4, 6, 8));
    const CMatVector3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.3f, -0.5f, 0.8f}};
    for (const CMatVector3& d : directions) {
        SMatFractionHit out;
        EXPECT_TRUE(MatIntersectRayBox(out, CMatRay(box.minimum, d), box));
        EXPECT_EQ(0.0f, out.numerator);
        EXPECT_EQ(1.0f, out.denominator);
        // On the maximum x face, inside on y and z: outside, and no face is tried.
        EXPECT_FALSE(MatIntersectRayBox(out, CMatRay(CMatVector3(4, 3, 4), d), box));
        EXPECT_EQ(0.0f, out.numerator);
    }
    SMatFractionHit out;
    // From below the minimum x face: the nearest face crossed.
    EXPECT_TRUE(MatIntersectRayBox(out, CMatRay(CMatVector3(-1, 3, 4), CMatVector3(2, 0, 0)), box));
    EXPECT_FLOAT_EQ(1.0f, out.numerator);
    // Crossing the maximum y face from above, then leaving by a side: its entry.
    EXPECT_TRUE(MatIntersectRayBox(out, CMatRay(CMatVector3(2, 10, 4), CMatVector3(0, -2, 0)), box));
    EXPECT_FLOAT_EQ(2.0f, out.numerator);
    // Pointing away.
    EXPECT_FALSE(MatIntersectRayBox(out, CMatRay(CMatVector3(-1, 3, 4), CMatVector3(-1, 0, 0)), box));
    // An origin on an edge leaving the minimum corner counts as inside.
    EXPECT_TRUE(MatIntersectRayBox(out, CMatRay(CMatVector3(2, 2, 3), CMatVector3(0, -1, 0)), box));
}

TEST(MatGeometry, SphereThreePlanesAndTriangle)
{
    const SMatSphere sphere{CMatVector3(1, 2, 3), 2.0f};
    SMatFractionHit out;
    MatIntersectRaySphere(out, CMatRay(CMatVector3(2, 2, 3), CMatVector3(5, 0, 0)), sphere);
    EXPECT_TRUE(out.hit);
    EXPECT_EQ(0.0f, out.numerator);
    EXPECT_EQ(0.0f, out.denominator);
    MatIntersectRaySphere(out, CMatRay(CMatVector3(-4, 2, 3), CMatVector3(2, 0, 0)), sphere);
    EXPECT_TRUE(out.hit);
    EXPECT_FLOAT_EQ(1.5f, out.numerator / out.denominator);
    MatIntersectRaySphere(out, CMatRay(CMatVector3(-4, 9, 3), CMatVector3(2, 0, 0)), sphere);
    EXPECT_FALSE(out.hit);

    CMatVector3 point;
    MatIntersectThreePlanes(point, CMatPlane(1, 0, 0, -1), CMatPlane(0, 1, 0, -2), CMatPlane(0, 0, 1, 3));
    EXPECT_FLOAT_EQ(1.0f, point.x);
    EXPECT_FLOAT_EQ(2.0f, point.y);
    EXPECT_FLOAT_EQ(-3.0f, point.z);
    MatIntersectThreePlanes(point, CMatPlane(1, 0, 0, -1), CMatPlane(1, 0, 0, -2), CMatPlane(0, 0, 1, 3));
    EXPECT_FALSE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));

    const CMatVector3 a(0, 0, 1), b(2, 0, 1), c(0, 3, 1);
    MatIntersectRayTriangle(out, CMatRay(CMatVector3(0.5f, 0.5f, 5), CMatVector3(0, 0, -2)), a, b, c);
    EXPECT_TRUE(out.hit);
    EXPECT_FLOAT_EQ(2.0f, out.numerator);
    EXPECT_EQ(1.0f, out.denominator);
    // The same triangle wound the other way (normal along -z) projects alike.
    MatIntersectRayTriangle(out, CMatRay(CMatVector3(0.5f, 0.5f, 5), CMatVector3(0, 0, -2)), a, c, b);
    EXPECT_TRUE(out.hit);
    MatIntersectRayTriangle(out, CMatRay(CMatVector3(1.5f, 2.5f, 5), CMatVector3(0, 0, -2)), a, b, c);
    EXPECT_FALSE(out.hit);
    // Parallel to the plane.
    MatIntersectRayTriangle(out, CMatRay(CMatVector3(0.5f, 0.5f, 1), CMatVector3(1, 0, 0)), a, b, c);
    EXPECT_FALSE(out.hit);
}

TEST(MatGeometry, PackedAndPaddedListsReadTheirOwnVertexStride)
{
    // One triangle on z = 1, stored three floats apart and four floats apart;
    // read with the other stride, each list gives another triangle.
    const float packed[] = {0, 0, 1, 2, 0, 1, 0, 3, 1, 50, 50, 50};
    const float padded[] = {0, 0, 1, 9, 2, 0, 1, 9, 0, 3, 1, 9};
    const uint16_t indices[] = {0, 1, 2};
    const CMatRay ray(CMatVector3(0.5f, 0.5f, 5), CMatVector3(0, 0, -8));
    SMatFractionHit out;
    MatIntersectRayTrianglesPacked(out, ray, packed, indices, 1);
    EXPECT_TRUE(out.hit);
    EXPECT_FLOAT_EQ(0.5f, out.numerator / out.denominator);
    MatIntersectRayTrianglesPadded(out, ray, padded, indices, 1);
    EXPECT_TRUE(out.hit);
    EXPECT_FLOAT_EQ(0.5f, out.numerator / out.denominator);
}

TEST(MatGeometry, MeshTestPassesOverTrianglesPastTheVertices)
{
    const float vertices[] = {0, 0, 1, 0, 2, 0, 1, 0, 0, 3, 1, 0};
    const uint16_t indices[] = {0, 1, 7, 0, 1, 2};
    SMatCollisionMesh mesh;
    mesh.indices = indices;
    mesh.indexCount = 6;
    mesh.vertices = vertices;
    mesh.vertexCount = 3;
    SMatFractionHit out;
    MatIntersectRayMesh(out, CMatRay(CMatVector3(0.5f, 0.5f, 5), CMatVector3(0, 0, -8)), mesh);
    EXPECT_TRUE(out.hit);
    EXPECT_FLOAT_EQ(0.5f, out.numerator / out.denominator);
}

// Clipping reference: the segment in the box's own frame against [-1, 1]^3.
bool ClipReference(const CMatOrientedBox& box, const CMatRay& s, double& margin)
{
    double t0 = 0.0;
    double t1 = 1.0;
    for (const CMatVector3& a : box.axes) {
        const double aa = double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z;
        const double o = ((double(s.origin.x) - box.center.x) * a.x + (double(s.origin.y) - box.center.y) * a.y +
                          (double(s.origin.z) - box.center.z) * a.z) / aa;
        const double d = (double(s.direction.x) * a.x + double(s.direction.y) * a.y + double(s.direction.z) * a.z) / aa;
        if (std::fabs(d) < 1e-12) {
            if (std::fabs(o) > 1.0) {
                margin = std::fabs(o) - 1.0;
                return false;
            }
            continue;
        }
        double enter = (-1.0 - o) / d;
        double leave = (1.0 - o) / d;
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
    }
    margin = std::fabs(t1 - t0);
    return t0 <= t1;
}

TEST(MatGeometry, OrientedBoxSegmentAgreesWithClipping)
{
    std::mt19937 random(20261213);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.2f, 3.0f);
    int compared = 0;
    int hits = 0;
    for (int i = 0; i < 1000; ++i) {
        // An orthonormal frame from a random rotation, scaled per axis.
        const CMatVector3 u = CMatVector3(unit(random), unit(random), unit(random) + 1.5f).GetNormalized();
        const CMatVector3 v = u.Cross(CMatVector3(unit(random), 1.0f, unit(random))).GetNormalized();
        const CMatVector3 w = u.Cross(v);
        CMatOrientedBox box;
        box.axes[0] = MatMultiplyVector3(u, size(random));
        box.axes[1] = MatMultiplyVector3(v, size(random));
        box.axes[2] = MatMultiplyVector3(w, size(random));
        box.center = CMatVector3(unit(random), unit(random), unit(random));
        const CMatVector3 start(4 * unit(random), 4 * unit(random), 4 * unit(random));
        const CMatVector3 end(4 * unit(random), 4 * unit(random), 4 * unit(random));
        const CMatRay segment(start, CMatVector3(end.x - start.x, end.y - start.y, end.z - start.z));
        double margin = 0.0;
        const bool expected = ClipReference(box, segment, margin);
        if (margin < 1e-3)
            continue;  // too close to touching for float and double to agree
        ++compared;
        hits += expected ? 1 : 0;
        SMatSegmentBoxHit hit;
        box.IntersectSegment(hit, segment);
        EXPECT_EQ(expected, hit.hit) << "case " << i;
        SMatFractionHit fraction;
        MatIntersectSegmentOrientedBox(fraction, segment, box);
        EXPECT_EQ(hit.hit, fraction.hit);
    }
    EXPECT_GT(compared, 950);
    // Both outcomes well represented.
    EXPECT_GT(hits, 200);
    EXPECT_LT(hits, compared - 200);

    // A segment of length zero has denominator 0.
    CMatOrientedBox box;
    box.axes[0] = CMatVector3(1, 0, 0);
    box.axes[1] = CMatVector3(0, 1, 0);
    box.axes[2] = CMatVector3(0, 0, 1);
    SMatSegmentBoxHit hit;
    box.IntersectSegment(hit, CMatRay(CMatVector3(0.5f, 0, 0), CMatVector3(0, 0, 0)));
    EXPECT_EQ(0.0f, hit.denominator);
}

}  // namespace
