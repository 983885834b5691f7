// Emitter clusters: the member record, members placed in the box or on the
// ellipsoid, their clocks with and without Repeat, the limits on members,
// the saved state, and clusters drawn as a host draws them against the
// vertex program's reference.
#include "fendrix/core/FdxEmitterCluster.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/base/MatRandom.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "tests/fendrix/core/FdxDrawScene.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tests/fendrix/support/FdxDrawRoutine.h"
#include "tests/fendrix/support/FdxShaderReference.h"
#include "tools/fendrix/ToolClusterRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<CFdxPtlEmitterClusterTemplate> Read(SFdxElementHarness& harness, const SToolClusterRecord& record)
{
    return FdxReadWhole<CFdxPtlEmitterClusterTemplate>(harness, ToolMakeClusterRecord(record), "Sparks");
}

std::unique_ptr<CFdxPtlEmitterClusterElement> MakeElement(SFdxElementHarness& harness,
                                                          CFdxPtlEmitterClusterTemplate& cluster)
{
    return FdxMakeElement<CFdxPtlEmitterClusterElement>(harness, cluster);
}

bool OnGrid(float value, float step, float origin)
{
    const float k = (value - origin) / step;
    return std::fabs(k - std::round(k)) < 1e-3f && k > -0.5f && k < 999.5f;
}

TEST(FdxEmitterCluster, TheDefaultTemplatePlacesTenMembersOnTheBoxGrid)
{
    SFdxElementHarness harness;
    CFdxPtlEmitterClusterTemplate cluster(harness.owner, "Cloud");
    EXPECT_EQ(10u, cluster.GetMemberCount());
    EXPECT_EQ(50u, cluster.GetCount().maxCount);
    EXPECT_EQ(1000u, cluster.GetRenderParameters().maxPrimitiveCount);
    auto element = MakeElement(harness, cluster);
    ASSERT_TRUE(element->UpdateElement(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(1000u, element->GetRenderDescription().primitiveCount);
    ASSERT_EQ(10u, element->GetMemberCount());
    for (uint32_t m = 0; m < 10; ++m) {
        const CMatVector4& p = element->GetMembers()[m];
        EXPECT_TRUE(OnGrid(p.x, 0.005f, -2.5f)) << p.x;
        EXPECT_TRUE(OnGrid(p.y, 0.001f, -0.5f)) << p.y;
        EXPECT_TRUE(OnGrid(p.z, 0.005f, -2.5f)) << p.z;
        EXPECT_EQ(0.0f, p.w);
    }
    EXPECT_FLOAT_EQ(1.0f / 50.0f, element->GetBlock()[CFdxPtlEmitterClusterElement::kEntryMemberScale].x);
    // The member table is the last record, one register per member.
    const SFdxRenderDescription& description = element->GetRenderDescription();
    const SFdxShaderConstant& table = description.vertexConstants[description.vertexConstantCount - 1];
    EXPECT_EQ(&element->GetMembers()[0].x, table.data);
    EXPECT_EQ(10u, table.count);
    EXPECT_EQ((*cluster.GetVertexRegisterMap())[FdxClusterEntryMembers], table.firstRegister);
}

TEST(FdxEmitterCluster, TheEllipsoidPutsMembersOnItsSurfaceWithRandomPhases)
{
    SFdxElementHarness harness;
    SToolClusterRecord record;
    record.shape.shape = 1;
    record.shape.extents = {2.0f, 2.0f, 2.0f};
    record.shape.flags = 0x2;
    record.shape.memberCount = 30;
    record.count.maxCount = 20;
    auto cluster = Read(harness, record);
    auto element = MakeElement(harness, *cluster);
    ASSERT_EQ(30u, element->GetMemberCount());
    bool someNotZero = false;
    for (uint32_t m = 0; m < 30; ++m) {
        const CMatVector4& p = element->GetMembers()[m];
        EXPECT_NEAR(1.0f, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1e-5f) << m;
        EXPECT_TRUE(p.w >= 0.0f && p.w <= 0.999f);
        EXPECT_NEAR(std::round(p.w * 1000.0f), p.w * 1000.0f, 1e-2f);
        someNotZero = someNotZero || p.w != 0.0f;
    }
    EXPECT_TRUE(someNotZero);
}

TEST(FdxEmitterCluster, MembersAndTheirTableAreLimitedToWhatCanBeDrawn)
{
    struct SCase {
        uint32_t shape;
        uint32_t members;
        uint32_t perMember;
    };
    for (const SCase& c : {SCase{0, 60, 50}, SCase{0, 250, 2}, SCase{0, 3000, 1}, SCase{5, 4, 50}}) {
        SCOPED_TRACE(testing::Message() << c.members << " x " << c.perMember << " shape " << c.shape);
        SFdxElementHarness harness;
        SToolClusterRecord record;
        record.shape.shape = c.shape;
        record.shape.memberCount = c.members;
        record.shape.flags = 0x2;
        record.count.maxCount = c.perMember;
        auto cluster = Read(harness, record);
        const uint32_t members = cluster->GetMemberCount();
        EXPECT_LE(members * c.perMember, 2000u);
        EXPECT_LE(members, c.members);
        EXPECT_GT(members, 0u);
        const SFdxShaderRegisterMap& map = *cluster->GetVertexRegisterMap();
        EXPECT_LE(map[FdxClusterEntryMembers] + members, map[FdxClusterEntryFrames]) << "below the frame table";
        if (c.members == 60) {
            EXPECT_EQ(40u, members);
        }
        auto element = MakeElement(harness, *cluster);
        ASSERT_TRUE(element->UpdateElement(0.5f, 0.25f, 0.0f));
        EXPECT_EQ(2 * members * c.perMember, element->GetRenderDescription().primitiveCount);
        EXPECT_LE(element->GetRenderDescription().primitiveCount, cluster->GetRenderParameters().maxPrimitiveCount);
        const SFdxDraw draw = FdxDrawElement(harness.host, *element);
        EXPECT_TRUE(draw.errors.empty()) << (draw.errors.empty() ? "" : draw.errors.front());
        if (c.shape == 5) {
            for (uint32_t m = 0; m < members; ++m) {
                const CMatVector4& p = element->GetMembers()[m];
                EXPECT_EQ(0.0f, p.x);
                EXPECT_EQ(0.0f, p.z);
                EXPECT_EQ(0.0f, p.w) << "at the origin, phase 0";
            }
        }
    }
}

struct SClock {
    SFdxElementHarness harness;
    std::unique_ptr<CFdxPtlEmitterClusterTemplate> cluster;
    std::unique_ptr<CFdxPtlEmitterClusterElement> element;

    SClock(uint32_t shape, uint32_t clusterFlags, bool repeat)
    {
        SToolClusterRecord record;
        record.common.flags = repeat ? 0x11 : 0x10;
        record.count.lifetime = 2.0f;
        record.shape.shape = shape;
        record.shape.flags = clusterFlags;
        record.shape.memberCount = 3;
        cluster = Read(harness, record);
        element = MakeElement(harness, *cluster);
        for (uint32_t m = 0; m < 3; ++m)
            element->GetMembers()[m].w = 0.95f;
        element->GetMembers()[1].w = 0.5f;
    }
};

TEST(FdxEmitterCluster, WithRepeatAMemberWrapsAndMoves)
{
    SClock clock(0, 0, true);
    const CMatVector4 before = clock.element->GetMembers()[0];
    clock.element->AdvanceMembers(0.2f, 0.1f);  // a step of 0.1
    const CMatVector4& after = clock.element->GetMembers()[0];
    EXPECT_NEAR(0.05f, after.w, 1e-6f);
    EXPECT_FALSE(before.x == after.x && before.y == after.y && before.z == after.z) << "a new place";
    EXPECT_NEAR(0.6f, clock.element->GetMembers()[1].w, 1e-6f);
}

TEST(FdxEmitterCluster, FixedMembersOnTheEllipsoidStillDrawTheirThreeValues)
{
    for (bool fixed : {false, true}) {
        SCOPED_TRACE(fixed);
        SClock clock(1, fixed ? 0x1 : 0x0, true);
        const CMatVector4 before = clock.element->GetMembers()[0];
        MatRandSeed(1234);
        clock.element->AdvanceMembers(0.2f, 0.1f);
        // Two members wrapped: six draws, whatever the flag.
        const int32_t next = MatRand();
        MatRandSeed(1234);
        for (int i = 0; i < 6; ++i)
            MatRand();
        EXPECT_EQ(MatRand(), next);
        const CMatVector4& after = clock.element->GetMembers()[0];
        EXPECT_NEAR(0.05f, after.w, 1e-6f);
        EXPECT_EQ(fixed, before.x == after.x && before.y == after.y && before.z == after.z);
    }
}

TEST(FdxEmitterCluster, WithoutRepeatMembersStopAtOneAndRestartTogether)
{
    SClock clock(0, 0, false);
    const CMatVector4 before = clock.element->GetMembers()[0];
    clock.element->AdvanceMembers(0.2f, 0.5f);
    EXPECT_EQ(1.0f, clock.element->GetMembers()[0].w);
    EXPECT_NEAR(0.6f, clock.element->GetMembers()[1].w, 1e-6f);
    EXPECT_EQ(before.x, clock.element->GetMembers()[0].x) << "members do not move";
    // The element's phase wraps: every member takes the frame's step.
    clock.element->AdvanceMembers(0.5f, 0.1f);
    for (uint32_t m = 0; m < 3; ++m)
        EXPECT_NEAR(0.15f, clock.element->GetMembers()[m].w, 1e-6f);
}

TEST(FdxEmitterCluster, AFrameLongerThanTheCycleStepsExactlyOne)
{
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat);
        SClock clock(0, 0x1, repeat);
        clock.element->AdvanceMembers(9.0f, 0.5f);
        EXPECT_NEAR(repeat ? 0.95f : 1.0f, clock.element->GetMembers()[0].w, 1e-6f);
        EXPECT_NEAR(repeat ? 0.5f : 1.0f, clock.element->GetMembers()[1].w, 1e-6f);
        // A restarted effect (time going back) starts the members again.
        clock.element->AdvanceMembers(0.0f, 0.0f);
        EXPECT_EQ(0.0f, clock.element->GetMembers()[1].w);
    }
}

TEST(FdxEmitterCluster, TheSavedStateLeavesMembersUntouched)
{
    for (bool world : {false, true}) {
        SCOPED_TRACE(world);
        SFdxElementHarness harness;
        SToolClusterRecord record;
        record.motion.flags = world ? 0x8 : 0x2;
        auto cluster = Read(harness, record);
        EXPECT_EQ(world ? 2u : 3u, MakeElement(harness, *cluster)->GetRenderDescription().vertexStreamCount);
        auto source = MakeElement(harness, *cluster);
        source->SetDirection(CMatVector3(1.0f, 2.0f, -3.0f));
        source->UpdateElement(1.25f, 0.5f, 0.0f);
        CBaseMemoryStreamOut out;
        source->SaveState(out);
        ASSERT_EQ(17u, out.Tell());
        EXPECT_EQ(world ? 1 : 0, out.GetBuffer()[16]);

        auto target = MakeElement(harness, *cluster);
        const std::vector<CMatVector4> members(target->GetMembers(), target->GetMembers() + target->GetMemberCount());
        const CMatBox before = target->GetLocalBox();
        CBaseMemoryStreamIn in(out.GetBuffer(), out.Tell(), false, false);
        target->LoadState(in);
        EXPECT_EQ(0u, in.Available());
        EXPECT_EQ(1.25f, target->GetLastTotalTime());
        EXPECT_EQ(-3.0f, target->GetAcceleration().z);
        EXPECT_NE(before.minimum.z, target->GetLocalBox().minimum.z);
        for (uint32_t m = 0; m < target->GetMemberCount(); ++m)
            EXPECT_EQ(members[m].x, target->GetMembers()[m].x);
    }
}

TEST(FdxEmitterClusterDraw, AClusterOfTwoMembersDrawsTheReference)
{
    SFdxElementHarness harness;
    FdxAimCamera(*harness.manager, CMatVector3(-1.0f, 0.5f, 12.0f));
    harness.manager->SetFadeRange(6.0f, 10.0f);
    SToolClusterRecord record;
    record.shape.memberCount = 2;
    record.shape.flags = 0x2;
    record.count.maxCount = 12;
    record.look.varianceHeader = {0.2f, 0.3f, 0.25f, 0.5f};
    record.ramp.alphaPair = {0.9f, 0.3f, 0.0f, 0.0f};
    record.motion.words[7] = 2.0f;
    record.look.blendMode = 2;  // no fog variant
    auto cluster = Read(harness, record);
    auto element = MakeElement(harness, *cluster);
    element->SetEffectTransform(CMatMatrix43(FdxTurn(-0.6f, 0.25f), CMatVector3(2.0f, 1.0f, -1.5f)));
    const float t = 0.7f;
    ASSERT_TRUE(element->UpdateElement(t, 0.35f, 0.0f));
    const SFdxDraw draw = FdxDrawElement(harness.host, *element);
    ASSERT_TRUE(draw.errors.empty()) << draw.errors.front();
    ASSERT_EQ(2u * 12u * 4u, draw.vertices.size());

    SFdxEmitterInputs in;
    std::vector<float> frames;
    FdxParticleSceneInputs(in, frames, *cluster, *harness.manager, element->GetTransform());
    std::memcpy(in.motion, cluster->GetMotion().words, sizeof in.motion);
    FdxCopy(in.accel, element->GetAcceleration());
    for (uint32_t i = 0; i < 5; ++i)
        FdxCopy(in.orient[i], element->GetBlock()[CFdxPtlEmitterClusterElement::kEntryOrientation + i]);
    const SFdxParticleLook& look = cluster->GetLook();
    FdxCopy(in.time, CMatVector4(0.35f, look.frameRate, cluster->GetDuration(), look.spinSpeed * t));
    FdxCopy(in.alpha, CMatVector4(0.9f, 0.3f, harness.manager->GetFogRamp().x, harness.manager->GetFogRamp().y));
    const float(*members)[4] = reinterpret_cast<const float(*)[4]>(&element->GetMembers()[0].x);
    int visible = 0;
    for (const SFdxDrawnVertex& vertex : draw.vertices) {
        SCOPED_TRACE(vertex.index);
        vertex.CopyInput(in.offset, FdxUsagePosition, 0, 4);
        vertex.CopyInput(in.cv, FdxUsageColor, 0, 4);
        vertex.CopyInput(in.corner, FdxUsageTexCoord, 0, 2);
        vertex.CopyInput(in.random, FdxUsageTexCoord, 1, 4);
        vertex.CopyInput(in.dir, FdxUsageNormal, 0, 3);
        const std::array<float, 4>* index = vertex.Input(FdxUsageTexCoord, 2);
        ASSERT_NE(nullptr, index);
        SFdxParticleOutputs expected;
        FdxClusterReference(cluster->GetFeatureFlags(), in, members, 1.0f / 12.0f, (*index)[0], expected);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(expected.base.position[c], vertex.position[c],
                        1e-4f * std::max(1.0f, std::fabs(expected.base.position[c])));
            EXPECT_NEAR(expected.base.colour[c], vertex.colour[0][c], 1e-4f);
            EXPECT_NEAR(expected.base.uv[c], vertex.texCoord[0][c], 1e-4f);
        }
        visible += expected.base.colour[3] > 0.0f ? 1 : 0;
    }
    EXPECT_GT(visible, 0);
}

}  // namespace
