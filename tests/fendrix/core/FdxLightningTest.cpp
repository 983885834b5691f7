// Lightning: the bolt vertex buffer, strikes and their progress along the
// bolt, the clock after a restart, the point counts and intervals a bolt
// can draw, the fade range vector, and bolts drawn as a host draws them
// against the vertex program's reference.
#include "fendrix/core/FdxLightning.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "tests/fendrix/core/FdxDrawScene.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tests/fendrix/support/FdxDrawRoutine.h"
#include "tests/fendrix/support/FdxShaderReference.h"
#include "tools/fendrix/ToolLightningRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Loads lightning templates from tool records, makes elements from them and compares strike times,
// point positions and drawn vertices with worked values. A test creates a harness, passes a record
// through Read to get the template and through MakeElement to get the element, then calls
// UpdateElement. The first argument of that call is a time, not a step, and the element remembers
// when it last struck, so results depend on the order of the updates before them. Harness,
// template and element are declared in that order, which destroys the element first.
std::unique_ptr<CFdxPtlLightningTemplate> Read(SFdxElementHarness& harness, const SToolLightningRecord& record)
{
    return FdxReadWhole<CFdxPtlLightningTemplate>(harness, ToolMakeLightningRecord(record), "Bolt");
}

// The template goes in by reference and stays with the caller, so it should outlive the element
// made from it.
std::unique_ptr<CFdxPtlLightningElement> MakeElement(SFdxElementHarness& harness, CFdxPtlLightningTemplate& lightning)
{
    return FdxMakeElement<CFdxPtlLightningElement>(harness, lightning);
}

// The default record has 20 points and a strike interval of 0.06. Two vertices per point make 40,
// and a strip over them has 2 * 20 - 2 = 38 primitives.
TEST(FdxLightning, TheDefaultBoltStrikesAndRevealsItselfFromTheTop)
{
    SFdxElementHarness harness;
    auto lightning = Read(harness, SToolLightningRecord{});
    EXPECT_EQ(10.5f, lightning->GetDuration());
    EXPECT_EQ(38u, lightning->GetRenderParameters().maxPrimitiveCount);
    // The bolt buffer: (0, i, 0, 0) and (0, i, 255, 0) per point.
    ASSERT_NE(-1, lightning->GetVertexBuffer());
    const CFdxRecordingHost::SVertexBuffer& buffer = harness.host.vertexBuffers.at(size_t(lightning->GetVertexBuffer()));
    ASSERT_EQ(40u, buffer.vertexCount);
    for (uint32_t i = 0; i < 20; ++i) {
        // A point owns 8 bytes, two vertices of four bytes. Bytes 1 and 5 repeat the point's
        // number, and bytes 2 and 6 tell the two vertices of the pair apart.
        const uint8_t* v = &buffer.data[8 * i];
        EXPECT_EQ(0, v[0]);
        EXPECT_EQ(i, v[1]);
        EXPECT_EQ(0, v[2]);
        EXPECT_EQ(i, v[5]);
        EXPECT_EQ(255, v[6]);
        EXPECT_EQ(0, v[7]);
    }
    auto element = MakeElement(harness, *lightning);
    // The step is 1/24. A point's progress is the time since the strike divided by the interval,
    // less its index times this step.
    EXPECT_NEAR(0.0416667f, element->GetProgressStep(), 1e-6f);
    // Before the first strike: a bolt of no length at the top.
    ASSERT_TRUE(element->UpdateElement(0.03f, 0.0f, 0.0f));
    EXPECT_EQ(0.0f, element->GetStrikeTime());
    for (uint32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(10.0f, element->GetPoints()[i].position.y);
        // The fraction is the index over the point count, not over the last index, so the last
        // point has 0.95 and not 1.
        EXPECT_FLOAT_EQ(float(i) / 20.0f, element->GetPoints()[i].fraction);
    }
    ASSERT_TRUE(element->UpdateElement(0.06f, 0.0f, 0.0f));
    EXPECT_EQ(0.06f, element->GetStrikeTime()) << "exactly one interval strikes";
    // This pointer is read again after the next update. It relies on the element refilling the
    // same array in place.
    const SFdxLightningPoint* p = element->GetPoints();
    EXPECT_EQ(0.0f, p[0].progress);
    // At the moment of the strike no time has passed, which leaves 0 - 19/24 = -0.7916667 for the
    // last point.
    EXPECT_NEAR(-0.7916667f, p[19].progress, 1e-5f);
    EXPECT_EQ(0.0f, p[0].position.x);
    EXPECT_EQ(10.0f, p[0].position.y);
    EXPECT_EQ(0.0f, p[0].position.z);
    for (uint32_t i = 0; i + 1 < 20; ++i) {
        // A drop between 1/sqrt(3), about 0.577, and 1 is what a step of length 1 gives when
        // neither x nor z is larger than y. Nineteen such steps from 10 end no lower than -9,
        // inside the box's -10.
        const float down = p[i].position.y - p[i + 1].position.y;
        EXPECT_GE(down, 1.0f / std::sqrt(3.0f) - 1e-6f);
        EXPECT_LE(down, 1.0f + 1e-6f);
        EXPECT_EQ(0.25f, p[i].columnWidth);
        // The offset must be a whole number of columns of width 0.25. The exact comparison works
        // because 0.25 is a power of two.
        EXPECT_EQ(0.0f, std::fmod(p[i].columnOffset, 0.25f));
    }
    EXPECT_EQ(38u, element->GetRenderDescription().primitiveCount);
    EXPECT_EQ(10.0f, element->GetLocalBox().maximum.x);
    EXPECT_EQ(-10.0f, element->GetLocalBox().minimum.y);
    // Half an interval on: the same bolt, further revealed.
    const float x5 = p[5].position.x;
    ASSERT_TRUE(element->UpdateElement(0.09f, 0.0f, 0.0f));
    EXPECT_EQ(x5, p[5].position.x);
    // 0.03 since the strike over an interval of 0.06 is 0.5, and point 0 has no lag to subtract.
    EXPECT_NEAR(0.5f, p[0].progress, 1e-5f);
}

// The clock runs backwards here, from 2.0 to 0.03. If the old strike time were kept, no bolt would
// come until 2.06, so the element has to drop it to 0 and count the interval from there.
TEST(FdxLightning, ARestartedEffectStrikesOneIntervalAfterTimeZero)
{
    SFdxElementHarness harness;
    auto lightning = Read(harness, SToolLightningRecord{});
    auto element = MakeElement(harness, *lightning);
    ASSERT_TRUE(element->UpdateElement(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(2.0f, element->GetStrikeTime());
    ASSERT_TRUE(element->UpdateElement(0.03f, 0.0f, 0.0f));
    EXPECT_EQ(0.0f, element->GetStrikeTime()) << "no bolt before one interval";
    ASSERT_TRUE(element->UpdateElement(0.061f, 0.0f, 0.0f));
    EXPECT_EQ(0.061f, element->GetStrikeTime());
}

// Stored counts of 0 and 1 are raised to 2, the fewest that make a strip with any area, and 70 is
// lowered to 60. An interval of zero or less is accepted and means a strike at each update.
TEST(FdxLightning, PointCountsAndIntervalsAreHeldToWhatCanBeDrawn)
{
    struct SCase {
        uint8_t stored;
        float interval;
        uint32_t points;
    };
    for (const SCase& c : {SCase{0, 0.06f, 2}, SCase{1, 0.06f, 2}, SCase{70, 0.06f, 60}, SCase{60, 0.06f, 60},
                           SCase{20, 0.0f, 20}, SCase{20, -1.0f, 20}}) {
        SCOPED_TRACE(testing::Message() << int(c.stored) << " every " << c.interval);
        SFdxElementHarness harness;
        SToolLightningRecord record;
        record.look.pointCount = c.stored;
        record.look.strikeInterval = c.interval;
        auto lightning = Read(harness, record);
        EXPECT_EQ(c.points, lightning->GetPointCount());
        const SFdxShaderRegisterMap& map = *lightning->GetVertexRegisterMap();
        // A point takes two constant registers, so 60 points fill 120. The block has to end at or
        // before the first ramp register, or the two uploads would overlap.
        EXPECT_LE(map[FdxLightningEntryPoints] + 2 * c.points, map[FdxLightningEntryRamp]);
        auto element = MakeElement(harness, *lightning);
        for (float t : {0.0f, 0.01f, 0.02f}) {
            ASSERT_TRUE(element->UpdateElement(t, 0.0f, 0.0f));
            for (uint32_t i = 0; i < c.points; ++i) {
                // With an interval of 0, a plain division of elapsed time by the interval would
                // give infinity or NaN, and neither may reach the points.
                EXPECT_TRUE(std::isfinite(element->GetPoints()[i].progress));
                EXPECT_TRUE(std::isfinite(element->GetPoints()[i].position.y));
            }
            if (c.interval <= 0.0f) {
                EXPECT_EQ(t, element->GetStrikeTime()) << "a strike every update";
            }
        }
        const SFdxDraw draw = FdxDrawElement(harness.host, *element);
        EXPECT_TRUE(draw.errors.empty()) << (draw.errors.empty() ? "" : draw.errors.front());
        EXPECT_EQ(2 * c.points - 2, draw.primitiveCount);
    }
}

// SetFadeRange(2, 6) stores the negated start, -2, and the inverse of the range, 1 / (6 - 2) =
// 0.25. When the range is ignored, x is the largest finite float and y is 1.
TEST(FdxLightning, TheFadeRangeVectorFadesNothingWhenIgnored)
{
    SFdxElementHarness harness;
    harness.manager->SetFadeRange(2.0f, 6.0f);
    CMatVector4 v;
    harness.manager->GetFadeRangeVector(v, false);
    EXPECT_EQ(-2.0f, v.x);
    EXPECT_EQ(0.25f, v.y);
    harness.manager->GetFadeRangeVector(v, true);
    EXPECT_EQ(3.4028235e38f, v.x);
    EXPECT_EQ(1.0f, v.y);
    EXPECT_EQ(0.0f, v.w);
    SToolLightningRecord record;
    record.ramp.ignoreFadeRange = 1;
    auto lightning = Read(harness, record);
    auto element = MakeElement(harness, *lightning);
    ASSERT_TRUE(element->UpdateElement(0.1f, 0.0f, 0.0f));
    EXPECT_EQ(3.4028235e38f, element->GetFadeRangeVector().x);
    // No saved state.
    CBaseMemoryStreamOut out;
    element->SaveState(out);
    EXPECT_EQ(0u, out.Tell());
}

TEST(FdxLightningDraw, ABoltAfterAStrikeDrawsTheReference)
{
    SFdxElementHarness harness;
    FdxAimCamera(*harness.manager, CMatVector3(-1.0f, 0.5f, 20.0f));
    harness.manager->SetFadeRange(6.0f, 10.0f);
    SToolLightningRecord record;
    record.ramp.sizeKeys = {{0.4f, 0.0f}, {1.2f, 1.0f}};
    record.ramp.alphaPair = {0.9f, 0.2f, 0.0f, 0.0f};
    auto lightning = Read(harness, record);
    auto element = MakeElement(harness, *lightning);
    element->SetEffectTransform(CMatMatrix43(FdxTurn(-0.6f, 0.25f), CMatVector3(2.0f, 1.0f, -1.5f)));
    ASSERT_TRUE(element->UpdateElement(0.06f, 0.0f, 0.0f));
    // The first update strikes at 0.06. This one comes 0.025 later, about 0.42 of the interval, so
    // the same bolt is drawn partly revealed.
    ASSERT_TRUE(element->UpdateElement(0.085f, 0.0f, 0.0f));
    const SFdxDraw draw = FdxDrawElement(harness.host, *element);
    ASSERT_TRUE(draw.errors.empty()) << draw.errors.front();
    ASSERT_EQ(40u, draw.vertices.size());

    SFdxLightningInputs in;
    std::memset(&in, 0, sizeof in);
    // Reads the points as rows of four floats starting at the first position, so the point struct
    // must stay plain floats without gaps. The inputs refer to the element's own array, which must
    // not be updated before the comparison ends.
    in.points = reinterpret_cast<const float(*)[4]>(&element->GetPoints()[0].position.x);
    for (uint32_t i = 0; i < 16; ++i)
        FdxCopy(in.ramp[i], lightning->GetRamp().table[i]);
    std::memcpy(in.viewProjection, harness.manager->GetViewProjectionT().m, sizeof in.viewProjection);
    CMatMatrix43 view;
    // The camera transform is applied on top of the element's transform, so the reference works
    // from the same view rows as the drawn bolt.
    harness.manager->GetCameraTransform().Multiply(view, element->GetTransform());
    FdxCopyViewRows(in.rows, view);
    FdxCopy(in.fade, harness.manager->GetFadeRange());
    // The first two numbers repeat the record's alphaPair and have to change with it. The other
    // two are the fog ramp's slope and offset.
    FdxCopy(in.element, CMatVector4(0.9f, 0.2f, harness.manager->GetFogRamp().x, harness.manager->GetFogRamp().y));
    FdxCopy(in.envelope, lightning->GetRamp().fadeEnvelope);
    int visible = 0;
    for (const SFdxDrawnVertex& vertex : draw.vertices) {
        SCOPED_TRACE(vertex.index);
        const std::array<float, 4>* colour = vertex.Input(FdxUsageColor, 0);
        ASSERT_NE(nullptr, colour);
        // Recovers the buffer's bytes from the colour input, whose red component comes from byte 2
        // and blue from byte 0. Rounding matters: a byte of 7 arrives as about 0.02745, and
        // truncating the product with 255 could give 6.
        in.bytes[2] = uint8_t(std::lround((*colour)[0] * 255.0f));
        in.bytes[1] = uint8_t(std::lround((*colour)[1] * 255.0f));
        in.bytes[0] = uint8_t(std::lround((*colour)[2] * 255.0f));
        in.bytes[3] = uint8_t(std::lround((*colour)[3] * 255.0f));
        SFdxVertexOutputs expected;
        FdxLightningReference(in, expected);
        for (int c = 0; c < 4; ++c) {
            // The tolerance grows with the size of the expected value, as float error does, but
            // does not shrink below 1e-4 for small ones.
            EXPECT_NEAR(expected.position[c], vertex.position[c], 1e-4f * std::max(1.0f, std::fabs(expected.position[c])));
            EXPECT_NEAR(expected.colour[c], vertex.colour[0][c], 1e-4f);
            EXPECT_NEAR(expected.uv[c], vertex.texCoord[0][c], 1e-4f);
        }
        visible += expected.colour[3] > 0.0f ? 1 : 0;
    }
    // Without a visible vertex the colour comparison could pass on a bolt that is wholly
    // transparent.
    EXPECT_GT(visible, 0);
}

}  // namespace
