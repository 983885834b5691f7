// Orbiters: the path record (reading, baking, bounds, setters), the
// template's render state and description, the per-element groups for each
// lighting case, the element's constants, and orbiters drawn as a host
// draws them against the vertex program's reference.
#include "fendrix/core/FdxOrbiter.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"
#include "tests/fendrix/core/FdxDrawScene.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tests/fendrix/support/FdxDrawRoutine.h"
#include "tests/fendrix/support/FdxShaderReference.h"
#include "tools/fendrix/ToolOrbiterRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The record is turned into file bytes first and read back as a template named Swirl, so a test
// sets plain fields and checks what the reading path makes of them. The file scale is 1 unless a
// test passes another.
std::unique_ptr<CFdxPtlOrbiterTemplate> Read(SFdxElementHarness& harness, const SToolOrbiterRecord& record,
                                             float fileScale = 1.0f)
{
    return FdxReadWhole<CFdxPtlOrbiterTemplate>(harness, ToolMakeOrbiterRecord(record), "Swirl", fileScale);
}

// The tests declare the harness, the template and the element in this order, so the element is
// destroyed first and the harness last. Keep that order in a new test, as each object is made from
// the ones before it.
std::unique_ptr<CFdxPtlOrbiterElement> MakeElement(SFdxElementHarness& harness, CFdxPtlOrbiterTemplate& orbiter)
{
    return FdxMakeElement<CFdxPtlOrbiterElement>(harness, orbiter);
}

// The comparison allows four units in the last place, so values that went through scaling or a
// bounds computation need not match to the last bit.
void ExpectVector(float x, float y, float z, const CMatVector3& v)
{
    EXPECT_FLOAT_EQ(x, v.x);
    EXPECT_FLOAT_EQ(y, v.y);
    EXPECT_FLOAT_EQ(z, v.z);
}

// The y range can be checked by hand: the default drift of 2.5, widened by the radius 1 and the
// scatter 0.5, gives -1.5 and 2.5 + 1.5 = 4.0. The x and z ranges are not symmetric about zero
// although the default drift has no x or z part, so a rewrite that evens them out fails here.
TEST(FdxOrbitMotion, DefaultBoundsTakeTheirPointsFromTheFirstBox)
{
    SFdxOrbitMotion orbit;
    CMatBox box;
    orbit.ComputeBounds(box);
    ExpectVector(-4.5f, -1.5f, -4.5f, box.minimum);
    ExpectVector(8.5f, 4.0f, 8.5f, box.maximum);
}

TEST(FdxOrbitMotion, BakingScalesLengthsOnlyAndSwapsAxesWhenAsked)
{
    for (uint32_t flags : {0u, uint32_t(FdxFlagSwapYZ)}) {
        SCOPED_TRACE(flags);
        SFdxElementHarness harness(flags, 2.0f);
        SFdxOrbitMotion orbit;
        // The y and z parts differ so that a swap shows, and w is 7 so that scaling it by mistake
        // would give 14.
        orbit.vectors[SFdxOrbitMotion::Acceleration].Set(0.5f, 0.25f, -1.0f, 7.0f);
        // The file scale passed here is 1, so the doubling seen below comes from the scale of 2
        // given to the harness. The default radius 1 becomes 2 and the drift 2.5 becomes 5.
        orbit.Bake(harness.manager, 1.0f);
        const bool swap = flags != 0;
        ExpectVector(2.0f, 2.0f, 2.0f, orbit.vectors[SFdxOrbitMotion::Radius].GetXYZ());
        ExpectVector(0.0f, swap ? 0.0f : 5.0f, swap ? 5.0f : 0.0f, orbit.vectors[SFdxOrbitMotion::Drift].GetXYZ());
        ExpectVector(1.0f, 1.0f, 1.0f, orbit.vectors[SFdxOrbitMotion::Scatter].GetXYZ());
        EXPECT_EQ(1.0f, orbit.vectors[SFdxOrbitMotion::Scatter].w) << "w is not scaled";
        ExpectVector(1.0f, swap ? -2.0f : 0.5f, swap ? 0.5f : -2.0f,
                     orbit.vectors[SFdxOrbitMotion::Acceleration].GetXYZ());
        EXPECT_EQ(7.0f, orbit.vectors[SFdxOrbitMotion::Acceleration].w);
        // Not lengths: kept, and the phase vectors not even swapped.
        ExpectVector(0.0f, 0.25f, 0.5f, orbit.vectors[SFdxOrbitMotion::PhaseOffset].GetXYZ());
        ExpectVector(1.0f, 1.0f, 1.0f, orbit.vectors[SFdxOrbitMotion::Frequency].GetXYZ());
        // A factor, not a length: (2, 0, 2) keeps its size and becomes (2, 2, 0) when the axes are
        // swapped.
        ExpectVector(2.0f, swap ? 2.0f : 0.0f, swap ? 0.0f : 2.0f, orbit.vectors[SFdxOrbitMotion::WidenScale].GetXYZ());
        ExpectVector(0.0f, swap ? 0.0f : 1.0f, swap ? 1.0f : 0.0f, orbit.vectors[SFdxOrbitMotion::WidenAxis].GetXYZ());
    }
}

TEST(FdxOrbitMotion, SettersTouchOnlyTheirFields)
{
    SFdxOrbitMotion orbit;
    // Starting from 5 proves that the setter writes x back to 0 as well as setting y; a default of
    // 0 would hide it.
    orbit.vectors[SFdxOrbitMotion::Timing].x = 5.0f;
    // A spread below the minimum is raised to 1e-4 instead of being stored as given, so zero and
    // negative spreads do not reach the record through this setter.
    orbit.SetBirthSpread(-1.0f);
    EXPECT_EQ(0.0f, orbit.vectors[SFdxOrbitMotion::Timing].x);
    EXPECT_EQ(1e-4f, orbit.vectors[SFdxOrbitMotion::Timing].y);
    orbit.SetBirthSpread(0.75f);
    EXPECT_EQ(0.75f, orbit.vectors[SFdxOrbitMotion::Timing].y);
    // The setter fills two fields, the start in z and the rest of the cycle in w: 1 - 0.25 = 0.75.
    orbit.SetPhaseStart(0.25f);
    EXPECT_EQ(0.25f, orbit.vectors[SFdxOrbitMotion::Timing].z);
    EXPECT_EQ(0.75f, orbit.vectors[SFdxOrbitMotion::Timing].w);
    // The arguments come in pairs per axis, offset then frequency. The offset is stored as given,
    // the frequency is turned from cycles into radians: 0.5 becomes pi and 2 becomes 4 pi.
    orbit.SetWaves(0.1f, 1.0f, 0.2f, 0.5f, 0.3f, 2.0f);
    EXPECT_FLOAT_EQ(0.2f, orbit.vectors[SFdxOrbitMotion::PhaseOffset].y);
    EXPECT_FLOAT_EQ(3.14159265f, orbit.vectors[SFdxOrbitMotion::Frequency].y);
    EXPECT_FLOAT_EQ(4.0f * 3.14159265f, orbit.vectors[SFdxOrbitMotion::Frequency].z);
    orbit.SetRadius(3.0f, 4.0f, 5.0f);
    // The scatter is set after the radius, so the two checks below show that it leaves both its
    // own w and the radius alone.
    orbit.SetScatter(CMatVector3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(1.0f, orbit.vectors[SFdxOrbitMotion::Scatter].w);
    EXPECT_EQ(4.0f, orbit.vectors[SFdxOrbitMotion::Radius].y);
    // Clearing this one flag leaves the word at zero, so the default path sets no other flag.
    orbit.SetFlag(SFdxOrbitMotion::kWrapPhase, false);
    EXPECT_EQ(0u, orbit.flags);
}

TEST(FdxOrbiterTemplate, ReadsItsRecordWholeAndAStoredBirthSpreadOfZero)
{
    SFdxElementHarness harness;
    SToolOrbiterRecord record;
    record.count.maxCount = 2000;
    record.count.lifetime = 3.0f;
    // Vector 0 is the timing vector and its element 1 the birth spread. The stored zero must come
    // out as 1e-4, the same minimum that the setter applies.
    record.orbit.vectors[0][1] = 0.0f;
    record.orbit.vectors[3] = {1.5f, 2.0f, 2.5f, 0.0f};
    record.orbit.flags = 0;
    auto orbiter = Read(harness, record);
    ASSERT_TRUE(orbiter->IsValid());
    EXPECT_EQ(1e-4f, orbiter->GetOrbit().vectors[SFdxOrbitMotion::Timing].y);
    EXPECT_EQ(2.5f, orbiter->GetOrbit().vectors[SFdxOrbitMotion::Radius].z);
    EXPECT_EQ(3.0f, orbiter->GetDuration());
    // Each particle is a quad of two triangles, so 2000 particles need 4000 primitives.
    EXPECT_EQ(4000u, orbiter->GetRenderParameters().maxPrimitiveCount);
    EXPECT_EQ(uint32_t(FdxVsBillboard), orbiter->GetFeatureFlags()) << "no wrap without the flag";
    EXPECT_TRUE(orbiter->HasFlag(FdxElementSorted));
    auto element = MakeElement(harness, *orbiter);
    EXPECT_EQ(4000u, element->GetRenderDescription().primitiveCount);
    ASSERT_EQ(3u, element->GetRenderDescription().vertexStreamCount);

    // Cut anywhere, it is not kept.
    const std::vector<uint8_t> bytes = ToolMakeOrbiterRecord(record);
    // The loop stops one byte short of the whole record, so even a missing last byte must make the
    // template invalid. Length 0 covers an empty stream.
    for (size_t length = 0; length < bytes.size(); ++length) {
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(length), false, false);
        // The template is constructed directly here because the test has to ask the failed object
        // itself whether it is valid.
        CFdxPtlOrbiterTemplate cut(harness.owner, "Cut", stream, 1.0f);
        EXPECT_FALSE(cut.IsValid()) << length;
    }
    EXPECT_TRUE(harness.host.errors.empty());
}

// No record is read: the constructor alone must bake the default path with the manager's scale.
// The lengths double as in the baking test above, while the duration of 1.5 is a time and stays.
TEST(FdxOrbiterTemplate, TheDefaultRecordBakedWithScaleTwo)
{
    SFdxElementHarness harness(0, 2.0f);
    CFdxPtlOrbiterTemplate orbiter(harness.owner, "Swirl");
    const SFdxOrbitMotion& orbit = orbiter.GetOrbit();
    ExpectVector(2.0f, 2.0f, 2.0f, orbit.vectors[SFdxOrbitMotion::Radius].GetXYZ());
    ExpectVector(0.0f, 5.0f, 0.0f, orbit.vectors[SFdxOrbitMotion::Drift].GetXYZ());
    ExpectVector(1.0f, 1.0f, 1.0f, orbit.vectors[SFdxOrbitMotion::Scatter].GetXYZ());
    EXPECT_EQ(1.5f, orbiter.GetDuration());
    EXPECT_EQ(uint32_t(FdxVsBillboard | FdxVsWrapPhaseVariance), orbiter.GetFeatureFlags());
}

TEST(FdxOrbiterTemplate, ItsElementsBindSixSevenOrEightGroups)
{
    struct SCase {
        const char* name;
        uint32_t lit;
        uint32_t groups;
    };
    // Where each group starts in the element's block, counted in four-float vectors. The gaps are
    // the group sizes: view rows take 3 to 5, projection 6 to 9, orientation 10 to 14 and light 15
    // to 17. An unlit element stops after orientation.
    const uint8_t kEntries[8] = {0, 1, 2, 3, 6, 10, 15, 18};
    for (const SCase& c : {SCase{"unlit", 0, 6}, SCase{"lit", 1, 8}}) {
        SCOPED_TRACE(c.name);
        SFdxElementHarness harness;
        SToolOrbiterRecord record;
        record.layer.lit = c.lit;
        auto orbiter = Read(harness, record);
        auto element = MakeElement(harness, *orbiter);
        ASSERT_TRUE(element->UpdateElement(0.5f, 0.25f, 0.0f));
        const SFdxRenderDescription& description = element->GetRenderDescription();
        // The count is asserted before the loops below index the constants with it.
        ASSERT_EQ(c.groups, description.vertexConstantCount - description.firstPerFrameVertexConstant);
        // The addresses are compared, not the values: the description must point into the
        // element's own block, so that what an update writes there is what a draw uses.
        for (uint32_t k = 0; k < c.groups; ++k)
            EXPECT_EQ(&element->GetBlock()[kEntries[k]].x,
                      description.vertexConstants[description.firstPerFrameVertexConstant + k].data)
                << k;
        // Each group is where the variant reads it.
        const SFdxShaderRegisterMap& map = *orbiter->GetVertexRegisterMap();
        // Same order as the block offsets above, so index k means the same group in both loops. A
        // group added to one list has to be added at the same place in the other.
        const uint32_t mapEntries[8] = {FdxOrbiterEntryAlpha,    FdxOrbiterEntryCameraFade,
                                        FdxOrbiterEntryTime,     FdxOrbiterEntryViewRows,
                                        FdxOrbiterEntryProjection, FdxOrbiterEntryOrientation,
                                        FdxOrbiterEntryLight,    FdxOrbiterEntryLightPoints};
        for (uint32_t k = 0; k < c.groups; ++k)
            EXPECT_EQ(map[mapEntries[k]],
                      description.vertexConstants[description.firstPerFrameVertexConstant + k].firstRegister);
    }
}

// The two templates share one counted shader object. Releasing the first must leave it findable
// for the second, and releasing the last must remove it from the manager.
TEST(FdxOrbiterTemplate, OneShaderObjectServesEveryOrbiterTemplate)
{
    SFdxElementHarness harness;
    auto first = std::make_unique<CFdxPtlOrbiterTemplate>(harness.owner, "A");
    auto second = std::make_unique<CFdxPtlOrbiterTemplate>(harness.owner, "B");
    EXPECT_EQ(2u, CFdxSharedShader<CShdVS_Orbiter>::UseCount(*harness.manager));
    first.reset();
    EXPECT_NE(nullptr, CFdxSharedShader<CShdVS_Orbiter>::Find(*harness.manager));
    second.reset();
    EXPECT_EQ(nullptr, CFdxSharedShader<CShdVS_Orbiter>::Find(*harness.manager));
}

TEST(FdxOrbiterElement, TimeSpinAndFadeEntries)
{
    struct SCase {
        uint32_t shape;
        float spin;  // spin 0.5 at total time 4
    };
    // Spin is speed times total time, 0.5 * 4 = 2, except for shape 2, which takes the bare speed
    // of 0.5.
    for (const SCase& c : {SCase{0, 2.0f}, SCase{1, 2.0f}, SCase{2, 0.5f}, SCase{3, 2.0f}}) {
        SCOPED_TRACE(c.shape);
        SFdxElementHarness harness;
        // The range is stored as the negated start and the reciprocal of its length: -2 and 1 / (6
        // - 2) = 0.25.
        harness.manager->SetFadeRange(2.0f, 6.0f);
        SToolOrbiterRecord record;
        record.look.shape = c.shape;
        record.look.spinSpeed = 0.5f;
        record.ramp.alphaPair = {0.7f, 0.2f, 0.0f, 0.0f};
        auto orbiter = Read(harness, record);
        auto element = MakeElement(harness, *orbiter);
        // The third argument is the effect's fade-out. It is nonzero here so that an alpha
        // multiplied by it would show up as something other than 0.7.
        ASSERT_TRUE(element->UpdateElement(4.0f, 0.625f, 0.5f));
        const CMatVector4* block = element->GetBlock();
        EXPECT_FLOAT_EQ(c.spin, block[CFdxPtlOrbiterElement::kEntryTime].w);
        EXPECT_EQ(0.625f, block[CFdxPtlOrbiterElement::kEntryTime].x);
        EXPECT_EQ(0.7f, block[CFdxPtlOrbiterElement::kEntryAlpha].x) << "the effect's fade-out does not dim it";
        EXPECT_EQ(0.2f, block[CFdxPtlOrbiterElement::kEntryAlpha].y);
        EXPECT_EQ(-2.0f, block[CFdxPtlOrbiterElement::kEntryCameraFade].x);
        EXPECT_EQ(0.25f, block[CFdxPtlOrbiterElement::kEntryCameraFade].y);
    }
}

TEST(FdxOrbiterElement, ItsBoxIsThePathsGrownByTheLargestParticle)
{
    SFdxElementHarness harness;
    SToolOrbiterRecord record;
    // Keys are a value followed by its time, so the largest size is 0.75, reached at the end.
    record.ramp.sizeKeys = {{0.0f, 0.0f}, {0.75f, 1.0f}};
    auto orbiter = Read(harness, record);
    auto element = MakeElement(harness, *orbiter);
    const float grow = orbiter->GetRamp().maxSize * orbiter->GetLook().maxFrameSize;
    // Without growth the two checks below would compare against the bare path box and prove
    // nothing about the particle size.
    EXPECT_GT(grow, 0.0f);
    ExpectVector(-4.5f - grow, -1.5f - grow, -4.5f - grow, element->GetLocalBox().minimum);
    ExpectVector(8.5f + grow, 4.0f + grow, 8.5f + grow, element->GetLocalBox().maximum);
    // No saved state.
    CBaseMemoryStreamOut out;
    element->SaveState(out);
    EXPECT_EQ(0u, out.Tell());
}

// The draw goes through the recording host, and each vertex is then computed a second time by the
// reference from the same inputs. Two phases and two shapes cover both flag words and both ways of
// forming the spin.
TEST(FdxOrbiterDraw, EveryDrawnVertexIsTheReferenceAtPhasesAQuarterAndThreeQuarters)
{
    for (float phase : {0.25f, 0.75f}) {
        for (uint32_t shape : {0u, 2u}) {
            SCOPED_TRACE(testing::Message() << phase << " shape " << shape);
            SFdxElementHarness harness;
            FdxAimCamera(*harness.manager, CMatVector3(-1.0f, 0.5f, 14.0f));
            harness.manager->SetFadeRange(6.0f, 10.0f);
            SToolOrbiterRecord record;
            record.count.maxCount = 20;
            record.look.shape = shape;
            record.look.spinSpeed = 0.8f;
            record.look.varianceHeader = {0.2f, 0.3f, 0.25f, 0.5f};
            record.look.frames = {{0.0f, 0.0f, 0.5f, 1.0f}, {0.5f, 0.0f, 0.5f, 1.25f}};
            // The three channels change in different directions, so a channel taken from another
            // shows up in the colours.
            record.ramp.colorKeys = {{1.0f, 0.5f, 0.25f, 0.0f}, {0.2f, 0.9f, 0.4f, 1.0f}};
            record.ramp.alphaPair = {0.9f, 0.3f, 0.0f, 0.0f};
            record.orbit.vectors[7] = {0.3f, 0.1f, 0.2f, 0.0f};
            record.orbit.flags = phase > 0.5f ? 2 : 0;
            auto orbiter = Read(harness, record);
            auto element = MakeElement(harness, *orbiter);
            element->SetEffectTransform(CMatMatrix43(FdxTurn(-0.6f, 0.25f), CMatVector3(2.0f, 1.0f, -1.5f)));
            const float t = 7.0f;
            ASSERT_TRUE(element->UpdateElement(t, phase, 0.0f));
            const SFdxDraw draw = FdxDrawElement(harness.host, *element);
            // The message is evaluated only when the assertion fails, so front() is not reached on
            // an empty list.
            ASSERT_TRUE(draw.errors.empty()) << draw.errors.front();
            EXPECT_EQ(40u, draw.primitiveCount);
            // Twenty particles with four vertices each; the quads share vertices between their two
            // triangles.
            ASSERT_EQ(80u, draw.vertices.size());

            // The reference's constants from the records, the manager and the
            // element's transform; the random orientation is the element's own.
            SFdxOrbiterInputs in;
            std::vector<float> frames;
            FdxParticleSceneInputs(in, frames, *orbiter, *harness.manager, element->GetTransform());
            for (uint32_t i = 0; i < 10; ++i)
                FdxCopy(in.record[i], orbiter->GetOrbit().vectors[i]);
            // These vectors are random per element and cannot be worked out from the record, so
            // they are copied. The test therefore checks how the orientation is used, not how it
            // is chosen.
            for (uint32_t i = 0; i < 5; ++i)
                FdxCopy(in.orient[i], element->GetBlock()[CFdxPtlOrbiterElement::kEntryOrientation + i]);
            // The same rule as in the constants test: shape 2 takes 0.8 itself, shape 0 takes 0.8
            // * 7 = 5.6.
            const float spin = shape == 2 ? 0.8f : 0.8f * t;
            FdxCopy(in.time, CMatVector4(phase, orbiter->GetLook().frameRate, orbiter->GetDuration(), spin));
            FdxCopy(in.alpha, CMatVector4(0.9f, 0.3f, harness.manager->GetFogRamp().x, harness.manager->GetFogRamp().y));
            // Counts vertices with some alpha. If the fades made everything transparent, the
            // comparisons would agree while saying little about the colours.
            int visible = 0;
            for (const SFdxDrawnVertex& vertex : draw.vertices) {
                SCOPED_TRACE(vertex.index);
                // The per-vertex inputs are overwritten for each vertex, while the constants set
                // before the loop stay in place.
                vertex.CopyInput(in.offset, FdxUsagePosition, 0, 4);
                vertex.CopyInput(in.cv, FdxUsageColor, 0, 4);
                vertex.CopyInput(in.corner, FdxUsageTexCoord, 0, 2);
                vertex.CopyInput(in.random, FdxUsageTexCoord, 1, 4);
                vertex.CopyInput(in.dir, FdxUsageNormal, 0, 3);
                SFdxParticleOutputs expected;
                FdxOrbiterReference(orbiter->GetFeatureFlags(), in, expected);
                for (int c = 0; c < 4; ++c) {
                    // The tolerance grows with the coordinate, as float error does: 1e-4 up to a
                    // magnitude of 1, and 0.005 for a coordinate of 50.
                    EXPECT_NEAR(expected.base.position[c], vertex.position[c],
                                1e-4f * std::max(1.0f, std::fabs(expected.base.position[c])));
                    EXPECT_NEAR(expected.base.colour[c], vertex.colour[0][c], 1e-4f);
                    EXPECT_NEAR(expected.base.uv[c], vertex.texCoord[0][c], 1e-4f);
                }
                visible += expected.base.colour[3] > 0.0f ? 1 : 0;
            }
            EXPECT_GT(visible, 0);
        }
    }
}

}  // namespace
