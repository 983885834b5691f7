// Trails: the point ring and its seeded walk, adding points, the render
// state (the plain pixel shader for a lit, normal-mapped trail), the point
// counts a trail can draw, the saved state, and trails drawn as a host
// draws them against the vertex program's reference.
#include "fendrix/core/FdxTrail.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"
#include "tests/fendrix/core/FdxDrawScene.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tests/fendrix/support/FdxDrawRoutine.h"
#include "tests/fendrix/support/FdxShaderReference.h"
#include "tools/fendrix/ToolTrailRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every template in these tests is read from record bytes rather than filled in field by field, so
// a changed record field reaches the test through the reader.
std::unique_ptr<CFdxPtlTrailTemplate> Read(SFdxElementHarness& harness, const SToolTrailRecord& record)
{
    return FdxReadWhole<CFdxPtlTrailTemplate>(harness, ToolMakeTrailRecord(record), "Streak");
}

std::unique_ptr<CFdxPtlTrailElement> MakeElement(SFdxElementHarness& harness, CFdxPtlTrailTemplate& trail)
{
    return FdxMakeElement<CFdxPtlTrailElement>(harness, trail);
}

// A default trail whose element was given two points at one place.
struct STrailAtOnePlace {
    STrailAtOnePlace()
    {
        element->AddTrailPoint(at, 0.0f);
        element->AddTrailPoint(at, 0.0f);
    }

    // The order of these members matters. They are set in the order written, before the
    // constructor body runs: the template is read through the harness and the element is made from
    // both. They are destroyed in reverse, so the element goes before its template and the
    // template before the harness.
    SFdxElementHarness harness;
    std::unique_ptr<CFdxPtlTrailTemplate> trail = Read(harness, SToolTrailRecord{});
    std::unique_ptr<CFdxPtlTrailElement> element = MakeElement(harness, *trail);
    const CMatVector3 at{3.0f, -2.0f, 50.0f};
};

TEST(FdxTrail, ANewTrailHoldsItsSeededWalk)
{
    SFdxElementHarness harness;
    auto trail = Read(harness, SToolTrailRecord{});
    auto first = MakeElement(harness, *trail);
    auto second = MakeElement(harness, *trail);
    // Newest(0) is the latest point and Newest(19) the oldest of the twenty, so a rising index
    // walks back along the trail.
    const CFdxTrailPointRing& ring = first->GetRing();
    ASSERT_EQ(20u, ring.GetCapacity());
    const SFdxTrailPoint& oldest = ring.Newest(19);
    EXPECT_EQ(0.0f, oldest.position.x);
    EXPECT_EQ(0.0f, oldest.position.z);
    EXPECT_EQ(1.0f, oldest.age);
    EXPECT_NEAR(1.0f / 20.0f, ring.Newest(0).age, 1e-5f);
    for (uint32_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Ages are spread evenly over the ring: 1/20 = 0.05 for the newest, 10/20 = 0.5 at index
        // 9, and 1.0 for the oldest.
        EXPECT_NEAR(float(i + 1) / 20.0f, ring.Newest(i).age, 1e-5f);
        EXPECT_EQ(ring.Newest(i).position.x, second->GetRing().Newest(i).position.x) << "the same walk";
        EXPECT_EQ(ring.Newest(i).tangent.y, second->GetRing().Newest(i).tangent.y);
        EXPECT_EQ(1.0f, ring.Newest(i).weight);
        // The oldest point has no older neighbour, so the step and tangent checks stop one short.
        // A tangent is half the way from a point to the next older one, hence b minus a; with
        // steps of 4 units a full tangent is 2 long.
        if (i < 19) {
            // Four units a step, always forward in z.
            const CMatVector3& a = ring.Newest(i).position;
            const CMatVector3& b = ring.Newest(i + 1).position;
            EXPECT_NEAR(4.0f, std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)),
                        1e-4f);
            EXPECT_GT(a.z, b.z);
            EXPECT_NEAR(0.5f * (b.x - a.x), ring.Newest(i).tangent.x, 1e-5f);
        }
    }
    ASSERT_TRUE(first->UpdateElement(0.5f, 0.05f, 0.0f));
    // Twenty points make 19 segments of 20 triangles each, and 19 * 20 = 380. The oldest point,
    // seeded at age 1.0, is still among the twenty collected.
    EXPECT_EQ(380u, first->GetRenderDescription().primitiveCount);
    EXPECT_EQ(20u, first->CollectPoints(0.5f));
}

TEST(FdxTrail, AddedPointsAgeAsGivenAndADeadNewestPointStopsTheDraw)
{
    STrailAtOnePlace scene;
    auto& element = scene.element;
    const CMatVector3& at = scene.at;
    EXPECT_EQ(0.0f, element->GetRing().Newest(0).tangent.x) << "twice at one place";
    EXPECT_EQ(0.0f, element->GetRing().Newest(0).tangent.z);
    EXPECT_TRUE(element->UpdateElement(1.0f, 0.1f, 0.0f));
    // A lower bound, because seeded points still in the ring may stretch the box further than the
    // added point at z = 50.
    EXPECT_GE(element->GetLocalBox().maximum.z, 50.0f);
    // The age is passed in by the caller, so a point can be dead on arrival. The two points behind
    // it were added at age 0, yet they are not drawn: a dead newest point ends the collection at
    // 0.
    element->AddTrailPoint(at, 1.5f);
    EXPECT_FALSE(element->UpdateElement(1.1f, 0.11f, 0.0f)) << "the newest point is dead";
    EXPECT_EQ(0u, element->CollectPoints(1.2f));
}

TEST(FdxTrailDraw, TwoPointsAtOnePlaceStillDrawEveryVertex)
{
    STrailAtOnePlace scene;
    SFdxElementHarness& harness = scene.harness;
    auto& element = scene.element;
    // The update has to succeed before the draw. It takes the points as they stand, with the
    // newest one's tangent at zero.
    ASSERT_TRUE(element->UpdateElement(1.0f, 0.1f, 0.0f));
    const SFdxDraw draw = FdxDrawElement(harness.host, *element);
    ASSERT_TRUE(draw.errors.empty()) << draw.errors.front();
    ASSERT_FALSE(draw.vertices.empty());
    // A zero tangent gives no direction, and scaling it to unit length would divide by zero. That
    // would show here as an infinite or NaN coordinate.
    for (const SFdxDrawnVertex& vertex : draw.vertices) {
        SCOPED_TRACE(vertex.index);
        for (float c : vertex.position)
            EXPECT_TRUE(std::isfinite(c));
    }
}

TEST(FdxTrail, PointCountsAreHeldToWhatCanBeDrawn)
{
    // The stored count is held to 1 at least and 50 at most: 0 becomes 1 and 80 becomes 50. The
    // primitives follow as (ring - 1) * 20, so 2 points give 20 and 50 give 980. A single point
    // has no segment, and its update returns false.
    struct SCase {
        uint32_t stored;
        uint32_t ring;
        uint32_t primitives;  // at the first update
    };
    for (const SCase& c : {SCase{0, 1, 0}, SCase{1, 1, 0}, SCase{2, 2, 20}, SCase{50, 50, 980}, SCase{80, 50, 980}}) {
        SCOPED_TRACE(c.stored);
        SFdxElementHarness harness;
        SToolTrailRecord record;
        record.look.pointCount = c.stored;
        auto trail = Read(harness, record);
        EXPECT_EQ(c.ring, trail->GetPointCount());
        auto element = MakeElement(harness, *trail);
        EXPECT_EQ(c.ring, element->GetRing().GetCapacity());
        EXPECT_EQ(c.primitives != 0, element->UpdateElement(0.5f, 0.05f, 0.0f));
        if (c.primitives != 0) {
            EXPECT_EQ(c.primitives, element->GetRenderDescription().primitiveCount);
            const SFdxDraw draw = FdxDrawElement(harness.host, *element);
            EXPECT_TRUE(draw.errors.empty()) << (draw.errors.empty() ? "" : draw.errors.front());
            // The points end below the ramp table.
            const SFdxShaderRegisterMap& map = *trail->GetVertexRegisterMap();
            // A point takes two registers of four floats, so 50 points fill 100 registers from the
            // first one on. One more point than the map leaves room for would overwrite the ramp.
            EXPECT_LE(map[FdxTrailEntryPoints] + 2 * c.ring, map[FdxTrailEntryRamp]);
        }
    }
}

TEST(FdxTrail, ALitNormalMappedTrailTakesThePlainPixelShader)
{
    SFdxElementHarness harness;
    SToolTrailRecord record;
    record.layer.lit = 1;
    record.layer.normalMapped = 1;
    record.layer.normalMapName = "bumps.dds";
    auto trail = Read(harness, record);
    EXPECT_EQ(0u, trail->GetPixelFlags());
    // Lighting and the normal map are both asked for, yet no second texture stage appears. The
    // comparison with the unlit template below shows that both use the very same shader object.
    EXPECT_EQ(1u, trail->GetRenderParameters().textureStageCount);
    SToolTrailRecord plain;
    auto unlit = Read(harness, plain);
    EXPECT_EQ(unlit->GetRenderParameters().pixelShader, trail->GetRenderParameters().pixelShader);
    // Blend 0: opaque with fog; blend 2: no fog.
    record.look.blendMode = 0;
    auto opaque = Read(harness, record);
    EXPECT_EQ(0.5f, opaque->GetRenderParameters().alphaReference);
    EXPECT_EQ(1, opaque->GetRenderParameters().opaque);
    EXPECT_TRUE(opaque->GetFeatureFlags() & FdxVsFog);
    record.look.blendMode = 2;
    // This template is a temporary and is gone at the end of the statement, which matters for the
    // count below.
    EXPECT_FALSE(Read(harness, record)->GetFeatureFlags() & FdxVsFog);
    // The templates still alive are trail, unlit and opaque, so the use count is 3 and 3 - 1 = 2.
    // Keeping one more template alive in this test would change the number.
    EXPECT_EQ(2u, CFdxSharedShader<CShdVS_Trail>::UseCount(*harness.manager) - 1);
}

TEST(FdxTrail, TheSavedStateKeepsPositionAndTimeAndNotThePoints)
{
    SFdxElementHarness harness;
    SToolTrailRecord record;
    record.look.offset = {1.0f, 2.0f, 3.0f, 4.0f};
    auto trail = Read(harness, record);
    auto source = MakeElement(harness, *trail);
    EXPECT_EQ(2.0f, source->GetStoredPosition().y);
    // The position has three components and the stored one four: x, y and z are replaced, while w
    // keeps the 4.0 of the record's offset, as the loaded element shows.
    source->SetPosition(CMatVector3(7.0f, 8.0f, 9.0f));
    source->AddTrailPoint(CMatVector3(100.0f, 0.0f, 0.0f), 0.0f);
    source->UpdateElement(2.5f, 0.25f, 0.0f);
    CBaseMemoryStreamOut out;
    source->SaveState(out);
    // Four position floats and the time take 20 of the 21 bytes. Twenty points at eight floats
    // each would need 640 more.
    ASSERT_EQ(21u, out.Tell());
    auto target = MakeElement(harness, *trail);
    CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
    target->LoadState(in);
    EXPECT_EQ(0u, in.Available());
    EXPECT_EQ(8.0f, target->GetStoredPosition().y);
    EXPECT_EQ(4.0f, target->GetStoredPosition().w);
    EXPECT_EQ(2.5f, target->GetLastTime());
    // The loaded element is compared with an untouched one: its ring still holds the seeded walk,
    // without the point the source was given at x = 100.
    auto fresh = MakeElement(harness, *trail);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(fresh->GetRing().Newest(i).position.x, target->GetRing().Newest(i).position.x);
}

TEST(FdxTrailDraw, EverySegmentStepAndSideIsTheReference)
{
    SFdxElementHarness harness;
    FdxAimCamera(*harness.manager, CMatVector3(-1.0f, 0.5f, 20.0f));
    SToolTrailRecord record;
    record.look.pointCount = 8;
    record.ramp.sizeKeys = {{0.4f, 0.0f}, {1.2f, 1.0f}};
    record.ramp.alphaPair = {0.9f, 0.2f, 0.0f, 0.0f};
    auto trail = Read(harness, record);
    auto element = MakeElement(harness, *trail);
    element->SetEffectTransform(CMatMatrix43(FdxTurn(-0.6f, 0.25f), CMatVector3(2.0f, 1.0f, -1.5f)));
    ASSERT_TRUE(element->UpdateElement(1.0f, 0.1f, 0.0f));
    const SFdxDraw draw = FdxDrawElement(harness.host, *element);
    ASSERT_TRUE(draw.errors.empty()) << draw.errors.front();
    // Eight points make seven segments, so 7 * 20 = 140 triangles.
    EXPECT_EQ(7u * 20u, draw.primitiveCount);

    SFdxTrailInputs in;
    std::memset(&in, 0, sizeof in);
    // The end of the last segment names the point after the last, with a
    // weight of 0: a zero point stands there for the reference.
    std::vector<SFdxTrailPoint> points(element->GetPoints(), element->GetPoints() + 8);
    points.push_back(SFdxTrailPoint{});
    // The address is taken after push_back, which may move the vector's storage. The reference
    // reads each point as two rows of four floats, starting at the position.
    in.points = reinterpret_cast<const float(*)[4]>(&points[0].position.x);
    for (uint32_t i = 0; i < 16; ++i)
        FdxCopy(in.ramp[i], trail->GetRamp().table[i]);
    std::memcpy(in.viewProjection, harness.manager->GetViewProjectionT().m, sizeof in.viewProjection);
    std::memcpy(in.basis, trail->GetBasis().m, sizeof in.basis);
    CMatMatrix43 view;
    harness.manager->GetCameraTransform().Multiply(view, element->GetTransform());
    FdxCopyViewRows(in.rows, view);
    FdxCopy(in.mapping, trail->GetLook().mapping);
    // The first two numbers repeat the record's alphaPair and have to change with it; the other
    // two are the manager's fog ramp.
    FdxCopy(in.element, CMatVector4(0.9f, 0.2f, harness.manager->GetFogRamp().x, harness.manager->GetFogRamp().y));
    FdxCopy(in.envelope, trail->GetRamp().fadeEnvelope);
    uint32_t segment5 = 0;
    for (const SFdxDrawnVertex& vertex : draw.vertices) {
        SCOPED_TRACE(vertex.index);
        // The draw hands the colour over as floats from 0 to 1, so the bytes are found by scaling
        // and rounding. Byte 5 arrives as 5/255, about 0.0196, and comes back as 5 even if the
        // product falls just under it, where a plain cast would give 4.
        const std::array<float, 4>* colour = vertex.Input(FdxUsageColor, 0);
        ASSERT_NE(nullptr, colour);
        // Back to the bytes: the colour reads (byte 2, byte 1, byte 0, byte 3).
        in.bytes[2] = uint8_t(std::lround((*colour)[0] * 255.0f));
        in.bytes[1] = uint8_t(std::lround((*colour)[1] * 255.0f));
        in.bytes[0] = uint8_t(std::lround((*colour)[2] * 255.0f));
        in.bytes[3] = uint8_t(std::lround((*colour)[3] * 255.0f));
        // Byte 1 is the segment number. The final count of 20 also requires that the draw lists a
        // vertex once, however many triangles share it.
        segment5 += in.bytes[1] == 5 ? 1 : 0;
        SFdxVertexOutputs expected;
        FdxTrailReference(in, expected);
        // The oldest seeded point has no tangent: the vertices where the
        // interpolated tangent vanishes still land somewhere.
        for (int c = 0; c < 4; ++c) {
            EXPECT_TRUE(std::isfinite(vertex.position[c]));
            EXPECT_TRUE(std::isfinite(expected.position[c]));
            // The allowed error grows with the coordinate: 1e-4 up to a size of 1, and 0.005 at
            // 50.
            EXPECT_NEAR(expected.position[c], vertex.position[c], 1e-4f * std::max(1.0f, std::fabs(expected.position[c])));
            EXPECT_NEAR(expected.colour[c], vertex.colour[0][c], 1e-4f);
            EXPECT_NEAR(expected.uv[c], vertex.texCoord[0][c], 1e-4f);
        }
    }
    EXPECT_EQ(20u, segment5) << "ten steps on each side";
}

}  // namespace
