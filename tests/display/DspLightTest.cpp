// Light descriptions: defaults and Assign.
#include "display/DspLight.h"

#include <gtest/gtest.h>

namespace {

// Checks the plain light descriptions without a device: the values they start with, what Assign
// carries over, and how the setters treat directions and flags. The spot description extends the
// base one, so the tests use it both as a whole and as a source for a base light.
TEST(DspLight, Defaults)
{
    const SDspLight point;
    EXPECT_EQ(SDspLight::TypePoint, point.type);
    EXPECT_EQ(1.0f, point.color.r);
    EXPECT_EQ(0.0f, point.color.g);
    EXPECT_EQ(1.0f, point.color.b);
    EXPECT_EQ(0.0f, point.range);
    EXPECT_EQ(1.0f, point.falloff);
    EXPECT_EQ(0u, point.flags);

    const SDspSpotLight spot;
    EXPECT_EQ(SDspLight::TypeSpot, spot.type);
    EXPECT_EQ(-1.0f, spot.direction.y);
    EXPECT_EQ(MatHalfPi, spot.coneAngle);
    EXPECT_EQ(0.0f, spot.edgeWidth);
    EXPECT_EQ(1.0f, spot.coneFactor);
}

// Fields are set to distinct values, so one that was skipped or mixed up with another would show.
TEST(DspLight, AssignCopiesTheBaseDescriptionAndTheCone)
{
    SDspSpotLight source;
    source.color.Set(0.1f, 0.2f, 0.3f);
    source.type = 2;
    source.range = 40.0f;
    source.falloff = 0.5f;
    source.position.Set(1, 2, 3);
    source.flags = 0x8001;
    source.direction.Set(0, 0, 1);
    source.coneAngle = 0.7f;
    source.edgeWidth = 0.1f;
    source.coneFactor = 2.0f;

    SDspSpotLight copy;
    // Assign returns the object it was called on, which lets calls be chained.
    EXPECT_EQ(&copy, &copy.Assign(source));
    EXPECT_EQ(0.1f, copy.color.r);
    EXPECT_EQ(0.3f, copy.color.b);
    EXPECT_EQ(2, copy.type);
    EXPECT_EQ(40.0f, copy.range);
    EXPECT_EQ(0.5f, copy.falloff);
    EXPECT_EQ(3.0f, copy.position.z);
    EXPECT_EQ(0x8001u, copy.flags);
    EXPECT_EQ(1.0f, copy.direction.z);
    EXPECT_EQ(0.7f, copy.coneAngle);
    EXPECT_EQ(0.1f, copy.edgeWidth);
    EXPECT_EQ(2.0f, copy.coneFactor);

    // A base light takes the shared fields from a spot and has no place for the cone.
    SDspLight base;
    base.Assign(source);
    EXPECT_EQ(40.0f, base.range);
    EXPECT_EQ(0x8001u, base.flags);
}

}  // namespace

namespace {

TEST(DspLight, DirectionsAreNormalisedAndZeroStaysZero)
{
    // The vector has length 5, so y becomes 3 / 5 = 0.6.
    SDspDirectionalLight light(CMatVector3(0, 3, 4));
    EXPECT_NEAR(0.6f, light.direction.y, 1e-6f);
    EXPECT_EQ(1, light.type);
    // A zero vector has no length to divide by and must stay zero instead of turning into NaN; the
    // colour is still taken.
    light.SetDirectionColor(CMatVector3(0, 0, 0), CMatColor(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(0.0f, light.direction.x);
    EXPECT_EQ(0.0f, light.direction.y);
    EXPECT_EQ(0.0f, light.direction.z);
    EXPECT_EQ(0.25f, light.color.g);

    SDspSpotLight spot;
    // Set starts the description afresh: flags left from earlier use are cleared to 0.
    spot.flags = 9;
    spot.Set(CMatColor(), CMatVector3(1, 2, 3), CMatVector3(2, 0, 0), 5, 2, 1, 0.5f, 0.25f);
    EXPECT_EQ(1.0f, spot.direction.x);
    EXPECT_EQ(0u, spot.flags);
    // The conversion changes the type but keeps the position and the range of 5 given to Set.
    const SDspLight point = spot.ToPointLight();
    EXPECT_EQ(SDspLight::TypePoint, point.type);
    EXPECT_EQ(5.0f, point.range);
    EXPECT_EQ(2.0f, point.position.y);
    EXPECT_EQ(0, SDspAmbientLight().type);
}

}  // namespace
