// The render context: light packing, the volume-fog block, copies and the
// bone and fog uploads.
#include "display/DspContext.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DspTestSupport.h"

namespace {

// Builds contexts on the stack, feeds them lights and fogs, and compares the packed four-component
// rows they hold with values worked out by hand. The add calls fill slots in order and raise the
// counts, so the tests read a slot by its position in the calls. ExpectVector takes the stored row
// first and the expected components after it. The tests on the upload fixture go one step further:
// they create a device, let the context write its rows to vertex shader constants and read the
// registers back.
void ExpectVector(const CMatVector4& v, float x, float y, float z, float w, float tolerance = 1e-5f)
{
    EXPECT_NEAR(x, v.x, tolerance);
    EXPECT_NEAR(y, v.y, tolerance);
    EXPECT_NEAR(z, v.z, tolerance);
    EXPECT_NEAR(w, v.w, tolerance);
}

// Only x and the range vary, so a test can tell from a stored row which light it came from. The
// position's y and z stay 2 and 3 and the falloff 0.5.
SDspLight PointAt(float x, float range)
{
    SDspLight light;
    DspMakePointLight(light, CMatColor(0.25f, 0.5f, 0.75f), CMatVector3(x, 2.0f, 3.0f), range, 0.5f, 7);
    return light;
}

TEST(DspContext, Defaults)
{
    const CDspContext context;
    EXPECT_EQ(4, context.renderPass);
    EXPECT_EQ(0, context.lightCount);
    EXPECT_EQ(0, context.pointLightCount);
    EXPECT_EQ(0, context.sunCount);
    EXPECT_EQ(0, context.volumeFogCount);
    EXPECT_EQ(nullptr, context.skin);
    // The last of the eight light slots is read, so the zeroing is seen to reach the end of the
    // array and not just its first row.
    ExpectVector(context.lightsB[7][1], 0, 0, 0, 0);
    ExpectVector(context.volumeFog[2], 0, 0, 0, 0);
}

// Light i stands at x = i with range 2 + i. Slot 7 must therefore hold x = 7 and range 9, stored
// as 1 / (9 * 9) = 1/81; the ninth light, x = 8 with range 10, must neither replace it nor raise
// the counts.
TEST(DspContext, NinePointLightsKeepTheFirstEight)
{
    CDspContext context;
    for (int i = 0; i < 9; ++i)
        context.AddPointLight(PointAt(float(i), 2.0f + float(i)));
    EXPECT_EQ(8, context.lightCount);
    EXPECT_EQ(8, context.pointLightCount);
    ExpectVector(context.lightsA[7][0], 7.0f, 2.0f, 3.0f, 1.0f / 81.0f);
    ExpectVector(context.lightsA[7][1], 0.25f, 0.5f, 0.75f, 0.5f);
    ExpectVector(context.lightsB[7][0], 0, 0, 0, 0);
    // A point light has no cone, and its slot carries the fixed row -1, 0, 1, 0 in place of cone
    // terms.
    ExpectVector(context.lightsB[7][1], -1, 0, 1, 0);
    EXPECT_EQ(9.0f, context.lightRange[7]);
}

TEST(DspContext, SpotLightsByCone)
{
    struct Case {
        float cone;
        float edge;
        bool storedAsPoint;
    };
    // A spot is stored as a point only when its cone is a full turn and its edge is not negative.
    // Each other row breaks one of these conditions or both.
    const Case cases[] = {
        {MatTwoPi, 0.0f, true},
        {MatTwoPi - 1e-3f, 0.05f, false},  // just short of a full turn
        {MatTwoPi, -0.01f, false},  // full cone but the edge pulls it back in
        {MatHalfPi, 0.1f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cone);
        CDspContext context;
        // The point light takes slot 0 first, so the spot lands in slot 1 and pointLightCount
        // tells the two outcomes apart: 2 when the spot was turned into a point, 1 when it stayed
        // a spot.
        context.AddPointLight(PointAt(1.0f, 1.0f));
        SDspSpotLight spot;
        spot.Set(CMatColor(0.1f, 0.2f, 0.3f), CMatVector3(4, 5, 6), CMatVector3(0, 0, 2), 4.0f, 0.5f, c.cone, c.edge,
                 0.625f);
        context.AddLight(spot);
        EXPECT_EQ(2, context.lightCount);
        EXPECT_EQ(c.storedAsPoint ? 2 : 1, context.pointLightCount);
        ExpectVector(context.lightsA[1][0], 4, 5, 6, 1.0f / 16.0f);
        if (c.storedAsPoint) {
            ExpectVector(context.lightsB[1][1], -1, 0, 1, 0);
        } else {
            // The cone is a full angle and the row works with half of it. For the quarter turn
            // with edge 0.1, h is pi/4, so the row starts with 0.7071 and 1 / (0.7071 - 0.6330),
            // about 13.5. The direction 0, 0, 2 comes back with length one.
            const float h = c.cone / 2;
            ExpectVector(context.lightsB[1][0], 0, 0, 1, 0);
            // The tolerance is wider here because the reciprocal of a small difference of cosines
            // magnifies rounding.
            ExpectVector(context.lightsB[1][1], std::cos(h), 1.0f / (std::cos(h) - std::cos(h + c.edge)), 0.625f,
                         0, 1e-3f);
        }
    }
}

TEST(DspContext, SpotConeOfAQuarterTurnWithSoftEdge)
{
    CDspContext context;
    SDspSpotLight spot;
    spot.Set(CMatColor(1, 1, 1), CMatVector3(), CMatVector3(0, -1, 0), 1.0f, 1.0f, MatHalfPi, 0.1f, 3.0f);
    context.AddLight(spot);
    const float c = std::cos(MatPi / 4);
    ExpectVector(context.lightsB[0][1], c, 1.0f / (c - std::cos(MatPi / 4 + 0.1f)), 3.0f, 0.0f, 1e-3f);
    EXPECT_EQ(0, context.pointLightCount);
}

// The block interleaves the fields: f0, f2, v.x, v.z in row 0, then f1, v.y, the negated angle and
// offset plus distance (0.5 + 2) in row 1. Row 2 is the colour with its alpha of 0.9 replaced by 1
// / distance, 0.5 here.
TEST(DspContext, VolumeFogBlockAndSecondFogIgnored)
{
    CDspContext context;
    SDspVolumeFog fog;
    fog.f0 = 1;
    fog.f1 = 2;
    fog.f2 = 3;
    fog.v = CMatVector3(4, 5, 6);
    fog.angle = MatHalfPi;
    fog.offset = 0.5f;
    fog.color = CMatVector4(0.1f, 0.2f, 0.3f, 0.9f);
    fog.distance = 2.0f;
    context.AddVolumeFog(fog);
    EXPECT_EQ(1, context.volumeFogCount);
    ExpectVector(context.volumeFog[0], 1, 3, 4, 6);
    ExpectVector(context.volumeFog[1], 2, 5, -MatHalfPi, 2.5f);
    ExpectVector(context.volumeFog[2], 0.1f, 0.2f, 0.3f, 0.5f);

    // Differs from the first fog only in f0, so a stored 99 would show that the second call had
    // overwritten the block.
    SDspVolumeFog other = fog;
    other.f0 = 99;
    context.AddVolumeFog(other);
    EXPECT_EQ(1.0f, context.volumeFog[0].x);
}

// The offset term adds no negative distance, so it stays 0.25, while the reciprocal keeps the
// sign: 1 / -4 = -0.25.
TEST(DspContext, NegativeFogDistanceCountsAsZeroInTheOffsetTerm)
{
    CDspContext context;
    SDspVolumeFog fog;
    fog.offset = 0.25f;
    fog.distance = -4.0f;
    fog.angle = 3 * MatPi;  // wraps into (-pi, pi]
    context.AddVolumeFog(fog);
    EXPECT_NEAR(0.25f, context.volumeFog[1].w, 1e-6f);
    EXPECT_NEAR(-0.25f, context.volumeFog[2].w, 1e-6f);
    // An angle of 3 pi is half a turn, and rounding may leave it at either end of the range, so
    // only its size is compared.
    EXPECT_NEAR(MatPi, std::fabs(context.volumeFog[1].z), 1e-4f);
}

// The copy constructor and the assignment are separate paths, so both results go through the same
// checks. The pointers must come back as the same addresses: the context refers to the skin, item
// and light map and does not duplicate them.
TEST(DspContext, CopiesCarryEveryField)
{
    SDspSkin skin;
    SDspLightMapBinding lightMap;
    int item = 0;
    CDspContext context;
    context.gameTime = 3.5f;
    context.realTime = 4.5f;
    context.skin = &skin;
    context.itemData = &item;
    context.lightMap = &lightMap;
    context.qualityFlags = 1;
    SDspVolumeFog fog;
    fog.f0 = 7;
    fog.distance = 1;
    context.AddVolumeFog(fog);
    SDspDirectionalLight sun;
    sun.SetDirectionColor(CMatVector3(0, 0, -3), CMatColor(0.5f, 0.5f, 0.5f));
    context.SetDirectionalLight(sun);
    context.SetAmbientColor(CMatColor(0.1f, 0.2f, 0.3f), 1);

    const CDspContext copy(context);
    CDspContext assigned;
    assigned = context;
    // The casts give both pointers one type, which the braced list needs: copy is const and
    // assigned is not.
    for (const CDspContext* c : {static_cast<const CDspContext*>(&copy), static_cast<const CDspContext*>(&assigned)}) {
        EXPECT_EQ(3.5f, c->gameTime);
        EXPECT_EQ(4.5f, c->realTime);
        EXPECT_EQ(&skin, c->skin);
        EXPECT_EQ(&item, c->itemData);
        EXPECT_EQ(&lightMap, c->lightMap);
        EXPECT_EQ(1, c->volumeFogCount);
        EXPECT_EQ(7.0f, c->volumeFog[0].x);
        EXPECT_EQ(1, c->sunCount);
        EXPECT_EQ(-1.0f, c->GetDirectionalLightDirection().z);
        ExpectVector(c->ambient[1], 0.1f, 0.2f, 0.3f, 0.0f);
        EXPECT_EQ(1, c->qualityFlags);
    }
}

// A suite of its own, since GoogleTest does not allow TEST and TEST_F under one suite name.
class DspContextUpload : public dsptest::DisplayTest {};

// A matrix is three consecutive vectors, so matrix 2 starts at element 6. The list {2, 0} puts
// elements 6 to 8 in c11 to c13 and 0 to 2 in c14 to c16; matrix 1 is not in the list and takes no
// register.
TEST_F(DspContextUpload, BonesFollowTheIndexList)
{
    CDspMainDX9& display = MakeDevice();
    CMatVector4 matrices[9];
    for (int i = 0; i < 9; ++i)
        matrices[i] = CMatVector4(float(i), float(i) + 0.25f, float(i) + 0.5f, float(i) + 0.75f);
    const uint16_t indices[] = {2, 0};
    SDspSkin skin{indices, 2, matrices};
    CDspContext context;
    context.skin = &skin;
    context.UploadBoneMatrices(11);
    float registers[6 * 4] = {};
    display.Device()->GetVertexShaderConstantF(11, registers, 6);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(float(6 + r), registers[r * 4]) << "c" << 11 + r << " is a row of matrix 2";
        EXPECT_EQ(float(r), registers[(3 + r) * 4]) << "c" << 14 + r << " is a row of matrix 0";
    }
}

TEST_F(DspContextUpload, FogConstantsOnlyWhenAFogIsSet)
{
    CDspMainDX9& display = MakeDevice();
    CDspContext context;
    context.UploadVolumeFogConstants(20);
    // Without a fog the upload must leave the registers alone, so the device's recorded calls are
    // checked and not the register contents.
    EXPECT_TRUE(dsptest::Calls(display.Device(), "SetVertexShaderConstantF").empty());
    SDspVolumeFog fog;
    fog.f0 = 5;
    fog.distance = 1;
    context.AddVolumeFog(fog);
    context.UploadVolumeFogConstants(20);
    float registers[4] = {};
    display.Device()->GetVertexShaderConstantF(20, registers, 1);
    EXPECT_EQ(5.0f, registers[0]);
}

}  // namespace
