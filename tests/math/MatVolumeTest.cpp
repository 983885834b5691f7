// Boxes, spheres, planes, octant codes, plane lists and oriented boxes.
#include "MatTestSupport.h"
#include "math/MatOrientedBox.h"
#include "math/MatVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Checks the bounding volumes and the tests between them, from single boxes up to lists of planes.
// A plane entry stores a plane together with the octant code of its normal, and that code tells
// the box tests which corners to look at. An oriented box turns itself into six such entries,
// which the list functions then use to sort boxes and spheres into inside, crossing or outside. In
// the result codes 2 means apart or behind, but 0 and 1 change meaning between functions, so each
// table has to be read with its own function.
TEST(MatBox, ConstructionAndMeasures)
{
    // A default box is a unit cube around the origin, not an empty box, so extending one keeps
    // that cube inside the result.
    const CMatBox unit;
    EXPECT_TRUE(NearVector(CMatVector3(-0.5f, -0.5f, -0.5f), unit.minimum, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(0.5f, 0.5f, 0.5f), unit.maximum, 0.0f));

    CMatBox box;
    box.SetMinMax(CMatVector3(1, 2, 3), CMatVector3(5, 4, 11));
    EXPECT_TRUE(NearVector(CMatVector3(3, 3, 7), box.GetCenter(), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(4, 2, 8), box.GetSize(), 0.0f));
    CMatBox other;
    other.Set(-1, -2, -3, 1, 2, 3);
    EXPECT_TRUE(NearVector(CMatVector3(-1, -2, -3), other.minimum, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(1, 2, 3), other.maximum, 0.0f));
    other.Assign(box);
    EXPECT_TRUE(NearVector(box.maximum, other.maximum, 0.0f));
    const CMatBox copy(box);
    EXPECT_TRUE(NearVector(box.minimum, copy.minimum, 0.0f));

    // Only two bounds move: x 0 is below the minimum 1 and z 12 is above the maximum 11, while y 3
    // already lies between 2 and 4.
    box.Extend(CMatVector3(0, 3, 12));
    EXPECT_TRUE(NearVector(CMatVector3(0, 2, 3), box.minimum, 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(5, 4, 12), box.maximum, 0.0f));
    // A comparison with NaN is false, so the old bound must be the value kept in that case.
    box.Extend(CMatVector3(std::nanf(""), 3, 3));
    EXPECT_EQ(0.0f, box.minimum.x) << "a NaN does not spread";

    CMatVector3 clamped;
    // Each axis is clamped alone against the box as extended above: -5 rises to 0, 3 stays and 20
    // drops to 12.
    box.ClampPoint(CMatVector3(-5, 3, 20), clamped);
    EXPECT_TRUE(NearVector(CMatVector3(0, 3, 12), clamped, 0.0f));
}

TEST(MatBox, CornersInTheirFixedOrder)
{
    const CMatBox box(CMatVector3(1, 2, 3), CMatVector3(4, 5, 6));
    CMatVector3 corners[8];
    box.GetCorners(corners);
    // Corners 0 to 3 go round the face at minimum z, and corners 4 to 7 repeat the same x and y at
    // maximum z, so i + 4 lies straight across from i. Code that joins corners by index depends on
    // this order.
    const CMatVector3 expected[8] = {{1, 2, 3}, {1, 5, 3}, {4, 5, 3}, {4, 2, 3},
                                     {1, 2, 6}, {1, 5, 6}, {4, 5, 6}, {4, 2, 6}};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(NearVector(expected[i], corners[i], 0.0f)) << "corner " << i;
}

TEST(MatBox, TransformBoundsTheMovedCorners)
{
    CMatMatrix33 turn;
    // Axis 2 is z.
    MatMatrix33RotationAboutCoordinateAxis(turn, 2, MatHalfPi);
    const CMatMatrix43 m(turn, CMatVector3(10, 0, 0));
    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(2, 1, 3));
    // (x, y, z) turns to (y, -x, z).
    CMatBox out;
    box.Transform(out, m);
    // The y range 0 to 1 becomes x 10 to 11, and the x range 0 to 2 becomes y -2 to 0. The minimum
    // corner itself moves to (10, 0, 0), so the bounds must be found again after the turn and not
    // just transformed.
    EXPECT_TRUE(NearVector(CMatVector3(10, -2, 0), out.minimum, 1e-6f));
    EXPECT_TRUE(NearVector(CMatVector3(11, 0, 3), out.maximum, 1e-6f));
    CMatBox twin;
    MatTransformBox(twin, box, m);
    EXPECT_TRUE(NearVector(out.minimum, twin.minimum, 0.0f));
    EXPECT_TRUE(NearVector(out.maximum, twin.maximum, 0.0f));
    MatTransformBox(twin, box, turn);
    EXPECT_TRUE(NearVector(CMatVector3(0, -2, 0), twin.minimum, 1e-6f)) << "rotation only";
    EXPECT_TRUE(NearVector(CMatVector3(1, 0, 3), twin.maximum, 1e-6f));
    CMatBox self = box;
    // Source and result are the same box here, so both bounds must be read before either is
    // written.
    self.Transform(self, m);
    EXPECT_TRUE(NearVector(out.minimum, self.minimum, 0.0f));
}

TEST(MatBox, IntersectionAndClassification)
{
    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(2, 2, 2));
    struct Case {
        const char* name;
        CMatBox other;
        bool intersects;
        // Tells how this box lies in the other: 0 strictly inside it, 1 touching or partly
        // overlapping, 2 apart.
        int32_t thisAgainstOther;
    };
    // Touching counts as intersecting. The code is one-sided: a box inside this one gives 1,
    // because 0 is kept for this box lying strictly inside the other.
    const Case cases[] = {
        {"touching on a face", {{2, 0, 0}, {3, 2, 2}}, true, 1},
        {"apart along x", {{2.1f, 0, 0}, {3, 2, 2}}, false, 2},
        {"apart along z, below", {{0, 0, -3}, {2, 2, -0.1f}}, false, 2},
        {"overlapping", {{1, 1, 1}, {3, 3, 3}}, true, 1},
        {"strictly around this box", {{-1, -1, -1}, {3, 3, 3}}, true, 0},
        {"around it but sharing a face", {{0, -1, -1}, {3, 3, 3}}, true, 1},
        {"inside this box", {{0.5f, 0.5f, 0.5f}, {1, 1, 1}}, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.intersects, box.Intersects(c.other)) << c.name;
        // Intersects must answer the same both ways round, unlike ClassifyBox.
        EXPECT_EQ(c.intersects, c.other.Intersects(box)) << c.name;
        EXPECT_EQ(c.thisAgainstOther, box.ClassifyBox(c.other)) << c.name;
    }
}

TEST(MatSphere, AgainstBoxPerAxis)
{
    // A default sphere has radius 1 around the origin, so it is not empty either.
    const CMatSphere unit;
    EXPECT_EQ(1.0f, unit.GetRadius());
    EXPECT_TRUE(NearVector(CMatVector3(), unit.center, 0.0f));
    CMatSphere sphere;
    sphere.Set(CMatVector3(1, 2, 3), 4.0f);
    EXPECT_EQ(4.0f, sphere.GetRadius());

    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(1, 1, 1));
    struct Case {
        const char* name;
        CMatVector3 center;
        int32_t result;
    };
    // Each axis is checked on its own, as if the centre were tested against the box grown by the
    // radius, here -1 to 2. A centre at (1.9, 1.9) therefore counts as a hit although the corner
    // is farther away than the radius. A distance of exactly the radius is still a hit.
    const Case cases[] = {
        // Truly about 1.27 away from the corner, but each axis alone is within 1.
        {"0.9 beyond on x and on y", {1.9f, 1.9f, 0.5f}, 0},
        {"1.1 beyond on x", {2.1f, 0.5f, 0.5f}, 2},
        {"1.1 before on y", {0.5f, -1.1f, 0.5f}, 2},
        {"1.1 beyond on z", {0.5f, 0.5f, 2.1f}, 2},
        {"1.1 before on x", {-1.1f, 0.5f, 0.5f}, 2},
        {"exactly the radius away", {2.0f, 0.5f, 0.5f}, 0},
        {"inside", {0.5f, 0.5f, 0.5f}, 0},
    };
    for (const Case& c : cases) {
        const CMatSphere s(c.center, 1.0f);
        EXPECT_EQ(c.result, MatClassifySphereAgainstBox(s, box)) << c.name;
        EXPECT_EQ(c.result != 2, MatSphereIntersectsBox(s, box)) << c.name;
    }
}

TEST(MatPlane, ConstructionAndDistance)
{
    const CMatPlane zero;
    EXPECT_EQ(0.0f, zero.d);
    EXPECT_TRUE(NearVector(CMatVector3(), zero.normal, 0.0f));
    // The distance is normal * point + d, so d is added: 5 - 2 = 3.
    const CMatPlane fromFloats(0, 1, 0, -2);
    EXPECT_EQ(3.0f, fromFloats.GetDistance(CMatVector3(9, 5, 9)));

    CMatPlane plane;
    plane.SetNormalDistance(CMatVector3(1, 0, 0), 4.0f);
    EXPECT_EQ(5.0f, plane.GetDistance(CMatVector3(1, 7, 7)));
    // d becomes minus the dot product of normal and point: -(-1 * 2) = 2.
    plane.SetNormalPoint(CMatVector3(0, 0, -1), CMatVector3(3, 3, 2));
    EXPECT_EQ(2.0f, plane.d);
    EXPECT_EQ(-3.0f, plane.GetDistance(CMatVector3(0, 0, 5)));

    // d is divided by the length 5 along with the normal; otherwise the plane would move.
    const CMatPlane normalized = MatNormalizePlane(0, 3, 4, 10);
    EXPECT_TRUE(NearVector(CMatVector3(0, 0.6f, 0.8f), normalized.normal));
    EXPECT_FLOAT_EQ(2.0f, normalized.d);
}

TEST(MatPlane, FromThreePoints)
{
    struct Case {
        const char* name;
        CMatVector3 p0, p1, p2;
        CMatVector3 normal;
        float d;
    };
    // The normal follows (p1 - p0) x (p2 - p0), so swapping two points flips it and the sign of d.
    // For the tilted plane (1, 0, -1) x (0, 1, -1) is (1, 1, 1), which normalizes to 0.577 each,
    // and d is -2 * 0.577 = -1.1547.
    const Case cases[] = {
        {"counter-clockwise from +z", {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, 1}, -1.0f},
        {"the other winding", {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, -1}, 1.0f},
        {"edges of any length", {0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 0, 1}, 0.0f},
        {"a tilted plane", {0, 0, 2}, {1, 0, 1}, {0, 1, 1}, {0.57735026f, 0.57735026f, 0.57735026f}, -1.1547005f},
    };
    for (const Case& c : cases) {
        CMatPlane plane;
        plane.SetFromPoints(c.p0, c.p1, c.p2);
        EXPECT_TRUE(NearVector(c.normal, plane.normal)) << c.name;
        EXPECT_NEAR(c.d, plane.d, 1e-6f) << c.name;
    }
    // Vectors no longer than 1.1920929e-7 are left as they are.
    CMatPlane tiny;
    tiny.SetFromPoints(CMatVector3(0, 0, 0), CMatVector3(1e-8f, 0, 0), CMatVector3(0, 1e-8f, 0));
    // The cross product of the two edges is 1e-8 * 1e-8; had the edges or the product been
    // normalized, z would be 1.
    EXPECT_FLOAT_EQ(1e-16f, tiny.normal.z);
}

TEST(MatPlane, PointAndBoxClassification)
{
    const CMatPlane plane(1, 0, 0, -1);  // x >= 1 in front
    // For a point 2 is behind, 1 in front and 0 on the plane; the distances here are -1, 1 and 0.
    EXPECT_EQ(2, MatClassifyPoint(plane, CMatVector3(0, 0, 0)));
    EXPECT_EQ(1, MatClassifyPoint(plane, CMatVector3(2, 0, 0)));
    EXPECT_EQ(0, MatClassifyPoint(plane, CMatVector3(1, 5, 5)));

    struct Case {
        const char* name;
        CMatBox box;
        // The first two are 0 in front, 1 across and 2 behind. The third is the point code of the
        // corner farthest along the normal, so its 1 covers both in front and across.
        int32_t all, byOctant, positiveCorner;
    };
    // The methods part only on contact. Touching from in front, the nearest corner has distance 0,
    // which the test of all corners still counts as in front but the octant test counts as across.
    // Touching from behind, the farthest corner has distance 0, so the third code is 0.
    const Case cases[] = {
        {"wholly behind", {{-1, 0, 0}, {0.5f, 1, 1}}, 2, 2, 2},
        {"wholly in front", {{2, 0, 0}, {3, 1, 1}}, 0, 0, 1},
        {"across", {{0, 0, 0}, {2, 1, 1}}, 1, 1, 1},
        {"touching from behind", {{0, 0, 0}, {1, 1, 1}}, 1, 1, 0},
        {"touching from in front", {{1, 0, 0}, {2, 1, 1}}, 0, 1, 1},
    };
    // The code must come from the normal of the plane it is passed with, since it selects the
    // corners.
    const uint32_t octant = MatGetOctant(plane.normal);
    for (const Case& c : cases) {
        EXPECT_EQ(c.all, plane.ClassifyBox(c.box)) << c.name;
        EXPECT_EQ(c.byOctant, MatClassifyBoxByOctant(c.box, plane, octant)) << c.name;
        EXPECT_EQ(c.positiveCorner, MatTestBoxByOctant(c.box, plane, octant)) << c.name;
    }
}

TEST(MatPlane, OctantCodes)
{
    struct Case {
        CMatVector3 normal;
        uint32_t octant;
    };
    // x adds 4, y adds 2 and z adds 1 when the component is >= 0, so (1, -1, 1) gives 4 + 1 = 5.
    // -0.0 passes that comparison and sets its bit; NaN fails it and leaves the bit clear.
    const Case cases[] = {
        {{1, 1, 1}, 7},     {{-1, 1, 1}, 3},  {{1, -1, 1}, 5},  {{1, 1, -1}, 6},
        {{-1, -1, -1}, 0},  {{-0.0f, 0, -0.0f}, 7},  {{std::nanf(""), 1, 1}, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.octant, MatGetOctant(c.normal)) << c.normal.x << " " << c.normal.y << " " << c.normal.z;

    const CMatBox box(CMatVector3(1, 2, 3), CMatVector3(4, 5, 6));
    // A set bit picks the maximum on that axis: code 2 has only y set and gives (1, 5, 3). The
    // negative corner is the opposite one, the same as the positive corner for 7 - 2 = 5.
    EXPECT_TRUE(NearVector(CMatVector3(1, 5, 3), MatGetPositiveCorner(box, 2), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(4, 2, 6), MatGetNegativeCorner(box, 2), 0.0f));
    EXPECT_TRUE(NearVector(CMatVector3(4, 2, 6), MatGetPositiveCorner(box, 5), 0.0f));
}

// The octant test picks the two corners that decide; it must agree with
// testing all eight wherever no corner lies exactly on the plane.
TEST(MatPlane, OctantTestAgreesWithAllCorners)
{
    // The fixed seed repeats the same sequence on each run with the same library, so a reported
    // case number can be found again.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    for (int i = 0; i < 2000; ++i) {
        const CMatVector3 a(coordinate(random), coordinate(random), coordinate(random));
        const CMatVector3 b(coordinate(random), coordinate(random), coordinate(random));
        // a and b are not ordered, so the box starts as the single point a and Extend sorts each
        // axis into minimum and maximum.
        CMatBox box(a, a);
        box.Extend(b);
        const CMatPlane plane = MatNormalizePlane(coordinate(random), coordinate(random), coordinate(random),
                                                  coordinate(random));
        const uint32_t octant = MatGetOctant(plane.normal);
        ASSERT_EQ(plane.ClassifyBox(box), MatClassifyBoxByOctant(box, plane, octant)) << "case " << i;
        // The single corner test cannot tell in front from across, so only the answer "behind" can
        // be compared.
        ASSERT_EQ(plane.ClassifyBox(box) == 2, MatTestBoxByOctant(box, plane, octant) == 2) << "case " << i;
    }
}

TEST(MatPlaneEntry, ConstructionAndCopies)
{
    // The zero normal passes >= 0 on each axis, which gives 4 + 2 + 1 = 7.
    const SMatPlaneEntry empty;
    EXPECT_EQ(7u, empty.octant);
    EXPECT_EQ(0.0f, empty.plane.d);
    EXPECT_TRUE(NearVector(CMatVector3(), empty.plane.normal, 0.0f));

    SMatPlaneEntry entry;
    entry.SetFromPoints(CMatVector3(0, 0, 1), CMatVector3(0, 1, 1), CMatVector3(1, 0, 1));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, -1), entry.plane.normal));
    // The code was 7 before, so 6 shows that it was worked out again with the plane. A stale code
    // would make the box tests pick the wrong corners.
    EXPECT_EQ(6u, entry.octant);
    SMatPlaneEntry copy;
    copy.Assign(entry);
    EXPECT_EQ(6u, copy.octant);
    EXPECT_EQ(1.0f, copy.plane.d);
    const SMatPlaneEntry fromPlane(CMatPlane(-1, 0, 0, 3));
    EXPECT_EQ(3u, fromPlane.octant);
}

TEST(MatPlaneList, BoxesAndSpheres)
{
    // The slab 0 <= x <= 10, and the half-space y <= 5.
    const SMatPlaneEntry planes[] = {SMatPlaneEntry(CMatPlane(1, 0, 0, 0)), SMatPlaneEntry(CMatPlane(-1, 0, 0, 10)),
                                     SMatPlaneEntry(CMatPlane(0, -1, 0, 5))};
    struct BoxCase {
        const char* name;
        CMatBox box;
        int32_t result;
    };
    // One plane with the box behind it decides the result, even after an earlier crossing. In the
    // fourth row x from -1 to 2 crosses the first plane, yet y from 6 to 7 lies beyond the last,
    // so the scan must not stop at a crossing.
    const BoxCase boxes[] = {
        {"inside", {{1, 0, 0}, {2, 1, 1}}, 0},
        {"across the first plane", {{-1, 0, 0}, {2, 1, 1}}, 1},
        {"across the last plane", {{1, 4, 0}, {2, 6, 1}}, 1},
        {"outside the last plane after a crossing", {{-1, 6, 0}, {2, 7, 1}}, 2},
        {"outside the second", {{11, 0, 0}, {12, 1, 1}}, 2},
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(c.result, MatClassifyBoxAgainstPlanes(c.box, planes)) << c.name;
    // With no planes nothing can reject or cross the box, so one that gave 1 above now counts as
    // inside.
    EXPECT_EQ(0, MatClassifyBoxAgainstPlanes(boxes[1].box, {}));

    struct SphereCase {
        const char* name;
        CMatSphere sphere;
        int32_t result;
    };
    // The signed distance of the centre is compared with the radius, and equality on either side
    // counts as crossing. At x = -1 the distance is -1 and the result 1; at x = -1.5 it is past
    // the radius and the result is 2.
    const SphereCase spheres[] = {
        {"inside", {{5, 0, 0}, 1}, 0},
        {"touching from inside", {{1, 0, 0}, 1}, 1},
        {"across", {{0.5f, 0, 0}, 1}, 1},
        {"touching from outside", {{-1, 0, 0}, 1}, 1},
        {"outside", {{-1.5f, 0, 0}, 1}, 2},
        {"outside the last after a crossing", {{0, 7, 0}, 1}, 2},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(c.result, MatClassifySphereAgainstPlanes(c.sphere, planes)) << c.name;
    const std::vector<SMatPlaneEntry> none;
    EXPECT_EQ(0, MatClassifySphereAgainstPlanes(spheres[4].sphere, none));
}

TEST(MatOrientedBox, FromBoxAndCorners)
{
    CMatMatrix33 turn;
    MatMatrix33RotationAboutCoordinateAxis(turn, 2, MatHalfPi);
    const CMatMatrix43 m(turn, CMatVector3(10, 0, 0));
    const CMatBox box(CMatVector3(0, 0, 0), CMatVector3(2, 4, 6));
    CMatOrientedBox oriented;
    oriented.SetFromBox(box, m);
    // The axes carry the half sizes 1, 2 and 3, not unit length: the x half size turns into (0,
    // -1, 0) and the y half size into (2, 0, 0).
    EXPECT_TRUE(NearVector(CMatVector3(0, -1, 0), oriented.axes[0], 1e-6f));
    EXPECT_TRUE(NearVector(CMatVector3(2, 0, 0), oriented.axes[1], 1e-6f));
    EXPECT_TRUE(NearVector(CMatVector3(0, 0, 3), oriented.axes[2], 1e-6f));
    EXPECT_TRUE(NearVector(m.TransformPoint(CMatVector3(1, 2, 3)), oriented.center, 1e-6f));
    // The point (1, 1, 1) is the corner that the maximum of the box became.
    EXPECT_TRUE(NearVector(m.TransformPoint(box.maximum), oriented.TransformPoint(CMatVector3(1, 1, 1)), 1e-5f));
    // The signs pick the face on each axis, so (1, -1, 1) is maximum x, minimum y and maximum z,
    // the corner (2, 0, 6) before the move.
    EXPECT_TRUE(NearVector(m.TransformPoint(CMatVector3(2, 0, 6)), oriented.TransformPoint(CMatVector3(1, -1, 1)), 1e-5f));
}

TEST(MatOrientedBox, PlanesFaceInwards)
{
    CMatOrientedBox aligned;
    aligned.SetFromBox(CMatBox(CMatVector3(0, 0, 0), CMatVector3(2, 4, 6)), CMatMatrix43::Identity);
    // The list starts with two entries to show that GetPlanes sets the size itself, whatever it
    // was before.
    std::vector<SMatPlaneEntry> planes(2);
    aligned.GetPlanes(planes);
    // This has to stop the test on failure, because the loop below indexes six entries.
    ASSERT_EQ(6u, planes.size());
    struct Face {
        CMatVector3 normal;
        float d;
        uint32_t octant;
    };
    // Faces come in pairs per axis, minimum side first, with normals pointing into the box. The
    // face at x = 2 has normal (-1, 0, 0) and d = 2, so the distance 2 - x is positive inside; its
    // octant loses the 4 of x and is 3.
    const Face faces[6] = {{{1, 0, 0}, 0, 7},  {{-1, 0, 0}, 2, 3}, {{0, 1, 0}, 0, 7},
                           {{0, -1, 0}, 4, 5}, {{0, 0, 1}, 0, 7},  {{0, 0, -1}, 6, 6}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(NearVector(faces[i].normal, planes[i].plane.normal, 1e-6f)) << "face " << i;
        EXPECT_NEAR(faces[i].d, planes[i].plane.d, 1e-6f) << "face " << i;
        EXPECT_EQ(faces[i].octant, planes[i].octant) << "face " << i;
    }

    // Turned and moved: a box at the centre is inside, one far off outside.
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.3f, 0.5f, -0.2f));
    CMatOrientedBox turned;
    turned.SetFromBox(CMatBox(CMatVector3(-1, -1, -1), CMatVector3(1, 1, 1)), CMatMatrix43(rotation, CMatVector3(5, 5, 5)));
    turned.GetPlanes(planes);
    // The corners of this small box are about 0.35 from the centre and each face of the cube is 1
    // away, so it is inside however the cube is turned.
    EXPECT_EQ(0, MatClassifyBoxAgainstPlanes(CMatBox(CMatVector3(4.8f, 4.8f, 4.8f), CMatVector3(5.2f, 5.2f, 5.2f)), planes));
    // One corner is the centre of the cube and the opposite one is about 3.46 away, beyond the
    // cube's farthest reach of 1.73, so the box must cross.
    EXPECT_EQ(1, MatClassifyBoxAgainstPlanes(CMatBox(CMatVector3(5, 5, 5), CMatVector3(7, 7, 7)), planes));
    EXPECT_EQ(2, MatClassifyBoxAgainstPlanes(CMatBox(CMatVector3(8, 8, 8), CMatVector3(9, 9, 9)), planes));
    EXPECT_EQ(0, MatClassifySphereAgainstPlanes(CMatSphere(CMatVector3(5, 5, 5), 0.5f), planes));
}

}  // namespace
