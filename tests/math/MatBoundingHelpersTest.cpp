/*
 * Checks how bounding boxes and spheres grow and convert, with values simple enough to work out by
 * hand. A test sets up a known volume, applies one operation and compares the outcome through a
 * shared helper. Output spheres may start with unrelated values, so that anything left over would
 * show in the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "math/MatVolume.h"

namespace {

void ExpectVector(const CMatVector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(MatBoundingHelpers, ExtendByBoxTakesTheSmallerMinimaAndLargerMaximaPerAxis)
{
    CMatBox box(CMatVector3(0, 0, 0), CMatVector3(1, 1, 1));
    const CMatBox other(CMatVector3(-1, 0.5f, 0.5f), CMatVector3(0.5f, 2, 0.5f));
    EXPECT_EQ(&box.ExtendByBox(other), &box);
    ExpectVector(box.minimum, -1, 0, 0);
    ExpectVector(box.maximum, 1, 2, 1);
}

TEST(MatBoundingHelpers, TheSphereOfABoxReachesItsFartherExtremeCorner)
{
    CMatSphere sphere(CMatVector3(9, 9, 9), 9);
    CMatSphere::FromBox(CMatBox(CMatVector3(-1, -1, -1), CMatVector3(1, 1, 1)), sphere);
    ExpectVector(sphere.center, 0, 0, 0);
    EXPECT_FLOAT_EQ(sphere.radius, std::sqrt(3.0f));

    // An uneven box: centre between the corners, both entries alike.
    const CMatBox box(CMatVector3(1, -2, 0), CMatVector3(5, 0, 2));
    CMatSphere first, second(CMatVector3(7, 7, 7), 0.5f);
    CMatSphere::FromBox(box, first);
    second.SetFromBox(box);
    ExpectVector(first.center, 3, -1, 1);
    // The half sizes are 2, 1 and 1, so the radius is sqrt(4 + 1 + 1).
    EXPECT_FLOAT_EQ(first.radius, std::sqrt(6.0f));
    ExpectVector(second.center, 3, -1, 1);
    EXPECT_FLOAT_EQ(second.radius, first.radius);
}

TEST(MatBoundingHelpers, JoiningSpheresCentresBetweenThemAndHoldsBoth)
{
    // The centre becomes the midpoint, and the radius is half the distance between centres plus
    // the larger radius: 2 + 1 = 3.
    CMatSphere a(CMatVector3(0, 0, 0), 1);
    a.Join(CMatSphere(CMatVector3(4, 0, 0), 1));
    ExpectVector(a.center, 2, 0, 0);
    EXPECT_FLOAT_EQ(a.radius, 3);

    CMatSphere same(CMatVector3(1, 2, 3), 2.5f);
    // The argument is the object itself; with no distance between the centres, nothing may change.
    same.Join(same);
    ExpectVector(same.center, 1, 2, 3);
    EXPECT_FLOAT_EQ(same.radius, 2.5f);

    // A small sphere inside a large one: the midpoint moves, the radius
    // grows to hold the large one from there.
    CMatSphere large(CMatVector3(0, 0, 0), 10);
    large.Join(CMatSphere(CMatVector3(2, 0, 0), 1));
    ExpectVector(large.center, 1, 0, 0);
    EXPECT_FLOAT_EQ(large.radius, 11);
}

}  // namespace
