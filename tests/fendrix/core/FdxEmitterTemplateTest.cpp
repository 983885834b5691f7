// Emitter templates: the record of every version (legacy motion block,
// common part, motion record, layer), baking, flags, render state and
// textures, the spawn table, the bounds of the particles' paths, the render
// description against each shader variant, and the shared shaders' life.
#include "fendrix/core/FdxEmitterTemplate.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxEmitterElement.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/core/FdxRenderElement.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"
#include "platform/d3d9/shader/ShaderValidator.h"
#include "tests/fendrix/core/FdxElementHarness.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

namespace sh = platform::d3d9::shader;
using ECall = CFdxRecordingHost::ECall;
using Motion = SFdxParticleMotion;

// Result of reading one record. The emitter gives its shaders and textures back to the harness's
// host when it goes, so a test declares its harness before the SRead and the emitter is destroyed
// first.
struct SRead {
    std::unique_ptr<CFdxPtlEmitterTemplate> emitter;
    uint64_t left;  // bytes of the record not read
};

// Builds a template from raw bytes. The stream is local and gone on return, so whatever the
// template needs from the record has to be taken in its constructor. What the stream still has
// afterwards shows whether a version read too little: a whole record leaves 0.
SRead Read(SFdxElementHarness& harness, const std::vector<uint8_t>& bytes, float fileScale = 1.0f)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    SRead read;
    read.emitter = std::make_unique<CFdxPtlEmitterTemplate>(harness.owner, "Sparks", stream, fileScale);
    read.left = stream.Available();
    return read;
}

// Serialises the record with the tool's writer first, so the layout follows record.version, then
// reads it as bytes. Tests that cut or reuse the bytes call the other overload.
SRead Read(SFdxElementHarness& harness, const SToolEmitterRecord& record, float fileScale = 1.0f)
{
    return Read(harness, ToolMakeEmitterRecord(record), fileScale);
}

// A common part whose values differ from the defaults. A test can then tell from the rotation or
// the start time alone whether the common part was read: 0.2 and 0.5 if it was, 0 and 0 if not.
SToolElementCommon TurnedCommon(uint32_t flags)
{
    SToolElementCommon common;
    common.rotation.Set(0.1f, 0.2f, 0.3f);
    common.position.Set(1.0f, 2.0f, 3.0f);
    common.flags = flags;
    common.startTime = 0.5f;
    return common;
}

// A record that fills the old motion block and the common part whatever the version, so one helper
// serves both the old and the new layouts. The common flags claim external parameters on purpose:
// the tests check that this claim does not survive without a lit layer.
SToolEmitterRecord Legacy(uint16_t version, int noStop)
{
    SToolEmitterRecord record;
    record.version = version;
    record.count.maxCount = 77;
    record.count.lifetime = 2.5f;
    // Each word holds 100 plus its own index, so a value found in the template names the block
    // word it came from. 41 words of 4 bytes make the 164 bytes of the block.
    for (uint32_t i = 0; i < 41; ++i)
        record.legacyMotion.words[i] = 100.0f + float(i);
    record.legacyMotion.noStop = noStop;
    record.common = TurnedCommon(0x11 | FdxElementExternalParameters);
    return record;
}

// Versions up to 9 take their motion from the old block. The block's order differs from the
// template's, so the test checks where each word lands, that words without a source keep their
// defaults, and that the stop time and flags are derived from what was read.
TEST(FdxEmitterTemplate, LegacyMotionBlocksFillTheirWordsOverTheDefaults)
{
    struct SCase {
        uint16_t version;
        int noStop;
        bool common;
    };
    // Version 0 must read like version 8, without a common part, while 9 has one. The byte 7 shows
    // that any value other than zero counts as set, not just 1.
    const SCase cases[] = {{8, 1, false}, {8, 0, false}, {8, 7, false}, {0, 1, false}, {9, 1, true}, {9, 0, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " byte " << c.noStop);
        SFdxElementHarness harness;
        SRead read = Read(harness, Legacy(c.version, c.noStop));
        ASSERT_TRUE(read.emitter->IsValid());
        EXPECT_EQ(0u, read.left) << "164 bytes of block and no layer";
        const CFdxPtlEmitterTemplate& e = *read.emitter;
        EXPECT_EQ(77u, e.GetCount().maxCount) << "the count record follows at once";
        EXPECT_EQ(2.5f, e.GetCount().lifetime);
        EXPECT_EQ(c.common ? 0.2f : 0.0f, e.GetRotation().y);
        EXPECT_EQ(c.common ? 0.5f : 0.0f, e.GetStartTime());

        const float* w = e.GetMotion().words;
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(100.0f + float(i), w[i]) << "word " << i;
        // Block words 8 to 11 go to the end of the motion words, at 24 to 27, and block words 12
        // to 19 fill the gap at 8 to 15. A straight copy would put 108 in word 8, where 112
        // belongs.
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(108.0f + float(i), w[24 + i]) << "word " << 24 + i;
        for (uint32_t i = 0; i < 8; ++i)
            EXPECT_EQ(112.0f + float(i), w[8 + i]) << "word " << 8 + i;
        // The words the block does not hold keep their defaults.
        const float rest[] = {30.0f, 10.0f, 0.0f};
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(rest[i], w[16 + i]);
        // Words 20 to 23 have no source in the block either. Their defaults include a 1, so
        // clearing the rest of the array to zero would be caught.
        const float swirl[] = {0.0f, 1.0f, 0.0f, 0.0f};
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(swirl[i], w[20 + i]);

        const bool noStop = c.noStop != 0;
        EXPECT_EQ(FdxMotionWrapPhaseVariance | (noStop ? FdxMotionNoStop : 0u), e.GetMotion().GetMotionFlags());
        // The stop time is where speed falls to zero, speed / (2 * deceleration). Word 7 holds the
        // speed 107 and word 27 the deceleration 111, so it is 107 / 222, about 0.48. With the
        // byte set the particle never stops, which is written as FLT_MAX.
        EXPECT_EQ(noStop ? FLT_MAX : 107.0f / (2.0f * 111.0f), w[Motion::StopTime]);
        EXPECT_TRUE(e.HasFlag(FdxElementLocalSpace));
        EXPECT_TRUE(e.GetFeatureFlags() & FdxVsWrapPhaseVariance);
        EXPECT_FALSE(e.HasFlag(FdxElementExternalParameters)) << "no layer: not lit";
    }
}

// The record carries both an old block and a motion record, with different speeds, so the speed in
// the template shows which of them the version used: 107 from the block or 9 from the motion
// record.
TEST(FdxEmitterTemplate, NewerVersionsReadTheCommonPartMotionRecordAndLayer)
{
    struct SCase {
        uint16_t version;
        bool motion;
        bool layer;
    };
    // The common part comes with version 9, the motion record with 10 and the layer with 11.
    // Version 300 pins that numbers above the known ones are read in the newest layout instead of
    // being refused.
    const SCase cases[] = {{9, false, false}, {10, true, false}, {11, true, true}, {12, true, true}, {300, true, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.version);
        SFdxElementHarness harness;
        SToolEmitterRecord record = Legacy(c.version, 0);
        record.motion.words[Motion::Speed] = 9.0f;
        record.motion.flags = FdxMotionNoStop;
        record.layer.lit = 1;
        record.layer.lightValue1 = 0.25f;
        SRead read = Read(harness, record);
        ASSERT_TRUE(read.emitter->IsValid());
        EXPECT_EQ(0u, read.left);
        const CFdxPtlEmitterTemplate& e = *read.emitter;
        EXPECT_EQ(0.2f, e.GetRotation().y) << "common part";
        EXPECT_EQ(0.5f, e.GetStartTime());
        EXPECT_EQ(c.motion ? 9.0f : 107.0f, e.GetMotion().words[Motion::Speed]);
        // The old block was made with its byte at 0, so it yields wrapping without the no-stop
        // flag. The motion record has exactly the opposite pair, and its flags must replace the
        // derived ones, not be added to them.
        EXPECT_EQ(c.motion ? FdxMotionNoStop : FdxMotionWrapPhaseVariance, e.GetMotion().GetMotionFlags());
        EXPECT_EQ(c.layer ? 0.25f : 1.0f, e.GetLayer().lightValue1);
        EXPECT_EQ(c.layer, e.HasFlag(FdxElementExternalParameters)) << "the layer decides";
        EXPECT_EQ(c.layer, e.HasFlag(FdxElementExternalPoints));
        EXPECT_EQ(c.layer, (e.GetFeatureFlags() & FdxVsLighting) != 0);
        EXPECT_TRUE(e.HasFlag(FdxElementSorted));
        EXPECT_EQ(2.5f, e.GetDuration()) << "one run per particle life";
    }
}

// A lit, normal-mapped look with two named textures. Only the animation, the frame count and the
// motion flags vary, so a difference between two cases in the feature flags comes from one of
// those three.
SToolEmitterRecord Featured(bool animated, uint32_t frames, uint32_t motionFlags)
{
    SToolEmitterRecord record;
    record.layer.lit = 1;
    record.layer.normalMapped = 1;
    record.layer.normalMapName = "Bumps.dds";
    record.look.textureName = "Sparks.dds";
    record.look.animated = animated ? 1 : 0;
    record.look.frames.assign(frames, {0.0f, 0.0f, 0.25f, 1.0f});
    record.look.shape = 3;
    record.motion.flags = motionFlags;
    return record;
}

// Checks values that must agree with each other: the vertex feature flags, the pixel flags, the
// order of the texture stages and the frame constant all depend on whether the look really
// animates. Comparing the rows, animation accounts for bit 0x4 and phase wrapping for bit 0x100.
TEST(FdxEmitterTemplate, FeatureFlagsStagesAndFrameConstant)
{
    SFdxElementHarness harness(FdxFlagCompactVertices);
    struct SCase {
        bool animated;
        uint32_t frames;
        uint32_t motionFlags;
        uint32_t featureFlags;
        float frameConstant;
    };
    const SCase cases[] = {
        {true, 4, 0, 0xFF, 2.9999f},
        {true, 4, FdxMotionWrapPhaseVariance, 0x1FF, 2.9999f},
        {false, 4, 0, 0xFB, 3.9999f},
        {true, 1, 0, 0xFB, 0.9999f},  // one frame is never animated
        {false, 1, 0, 0xFB, 0.9999f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.animated << " " << c.frames << " " << c.motionFlags);
        SRead read = Read(harness, Featured(c.animated, c.frames, c.motionFlags));
        ASSERT_TRUE(read.emitter->IsValid());
        const CFdxPtlEmitterTemplate& e = *read.emitter;
        EXPECT_EQ(c.featureFlags, e.GetFeatureFlags());
        // The constant is the frame count less 0.0001, and one less again when animated. Four
        // frames give 3.9999 still and 2.9999 animated; a single frame gives 0.9999 either way,
        // because it counts as still.
        EXPECT_FLOAT_EQ(c.frameConstant, e.GetFrameConstant().x);
        EXPECT_EQ(0.0f, e.GetFrameConstant().y);

        // Repeats the template's own rule, since the record's flag alone is not enough: with one
        // frame the flag is set but the look must use the still pixel shader and a single texture
        // stage.
        const bool animated = c.animated && c.frames > 1;
        EXPECT_EQ(animated ? 0x3u : 0x2u, e.GetPixelFlags());
        // Handles index the host's texture list below, and -1 cast to size_t would be far outside
        // it, so a missing texture has to end the test here.
        ASSERT_NE(-1, e.GetTexture());
        ASSERT_NE(-1, e.GetNormalMap());
        EXPECT_EQ("Sparks.dds", harness.host.textures.at(size_t(e.GetTexture())).name);
        EXPECT_EQ("Bumps.dds", harness.host.textures.at(size_t(e.GetNormalMap())).name);
        const SFdxRenderParameters& p = e.GetRenderParameters();
        std::vector<int32_t> stages;
        for (uint32_t i = 0; i < p.textureStageCount; ++i)
            stages.push_back(p.textureStages[i].texture);
        // An animated look binds its texture twice, then the normal map. The normal map therefore
        // sits in stage 2 when animated and in stage 1 when still, and the pixel flags have to
        // select a shader that expects the same order.
        if (animated)
            EXPECT_EQ((std::vector<int32_t>{e.GetTexture(), e.GetTexture(), e.GetNormalMap()}), stages);
        else
            EXPECT_EQ((std::vector<int32_t>{e.GetTexture(), e.GetNormalMap()}), stages);
        EXPECT_NE(-1, p.vertexShader);
        EXPECT_NE(-1, p.pixelShader);
        EXPECT_EQ(500u, p.maxPrimitiveCount) << "two per particle";
    }
    EXPECT_TRUE(harness.host.errors.empty());
}

// In world space each particle's start is worked out ahead in a table with one record per
// particle, made from the manager's random particles. In local space there is no table.
TEST(FdxEmitterTemplate, WorldSimulationPlacesParticlesFromASpawnTable)
{
    SFdxElementHarness harness(FdxFlagExtendedFog);
    SToolEmitterRecord record;
    record.count.maxCount = 123;
    // Both flags are set although they do not go together: the checks below expect world
    // simulation to win and phase wrapping to be dropped from the feature flags.
    record.motion.flags = FdxMotionWorldSimulation | FdxMotionWrapPhaseVariance;
    record.motion.words[Motion::SpeedVariance] = 0.5f;
    record.motion.words[Motion::VolumeRadii] = 2.0f;
    SRead read = Read(harness, record);
    ASSERT_TRUE(read.emitter->IsValid());
    const CFdxPtlEmitterTemplate& e = *read.emitter;
    EXPECT_TRUE(e.GetFeatureFlags() & FdxVsWorldCoordinates);
    EXPECT_TRUE(e.GetFeatureFlags() & FdxVsFog);
    EXPECT_FALSE(e.GetFeatureFlags() & FdxVsWrapPhaseVariance);
    EXPECT_FALSE(e.HasFlag(FdxElementLocalSpace));
    ASSERT_NE(nullptr, e.GetSpawnTable());
    ASSERT_EQ(123u, e.GetSpawnCount());
    const SFdxRandomParticle* particles = harness.manager->GetRandomParticles();
    // The first two and the last index of 123 particles. The last catches a table filled one
    // short, and the second catches one that repeats the first record.
    for (uint32_t i : {0u, 1u, 122u}) {
        const SFdxSpawnRecord expected = FdxMakeSpawnRecord(particles[i], e.GetMotion());
        EXPECT_EQ(expected.phase, e.GetSpawnTable()[i].phase);
        EXPECT_EQ(expected.speed, e.GetSpawnTable()[i].speed);
        EXPECT_EQ(expected.position.x, e.GetSpawnTable()[i].position.x);
    }

    // Local space keeps none.
    record.motion.flags = FdxMotionWrapPhaseVariance;
    SRead local = Read(harness, record);
    EXPECT_EQ(nullptr, local.emitter->GetSpawnTable());
    EXPECT_TRUE(local.emitter->HasFlag(FdxElementLocalSpace));
}

// Recomputes spawn records by hand from the same random particles. Each axis has its own spread,
// offset and radius, so a mix-up of axes changes the result.
TEST(FdxEmitterTemplate, SpawnRecordsFollowTheRandomParticles)
{
    SFdxElementHarness harness;
    SFdxParticleMotion motion;
    float* w = motion.words;
    w[Motion::BirthSpread] = 0.5f;
    w[Motion::Speed] = 4.0f;
    w[Motion::SpeedVariance] = 0.5f;
    motion.SetDirectionOffset(CMatVector3(0.0f, 1.0f, 0.5f));
    w[Motion::DirectionSpread] = 0.5f;
    w[Motion::DirectionSpread + 1] = 0.25f;
    w[Motion::DirectionSpread + 2] = 1.0f;
    motion.SetVolumeRadii(CMatVector3(1.0f, 2.0f, 3.0f));
    w[Motion::Shell] = 0.25f;
    const SFdxRandomParticle* particles = harness.manager->GetRandomParticles();
    for (uint32_t i : {0u, 1u}) {
        SCOPED_TRACE(i);
        const SFdxRandomParticle& r = particles[i];
        const SFdxSpawnRecord s = FdxMakeSpawnRecord(r, motion);
        EXPECT_FLOAT_EQ(r.phase * 0.5f, s.phase);
        // The variance only slows a particle down. The blue byte picks the place in the range: 255
        // gives the full 4, 0 gives 4 * (1 - 0.5) = 2, and 51 gives 4 * (1 + 0.5 * (0.2 - 1)) =
        // 2.4. Hence the bounds of 2 and 4 that follow.
        EXPECT_FLOAT_EQ(4.0f * (1.0f + 0.5f * (float(r.color.b) / 255.0f - 1.0f)), s.speed);
        EXPECT_GE(s.speed, 2.0f);
        EXPECT_LE(s.speed, 4.0f);
        // The spread is applied twice, before and after normalising. A random direction (1, 0, 1)
        // becomes (0.5, 0, 1) with length 1.118, then (0.224, 0, 0.894), and with the offset added
        // (0.224, 1, 1.394). The result is not of unit length, so it also changes the distance
        // travelled.
        const CMatVector3 u(r.direction.x * 0.5f, r.direction.y * 0.25f, r.direction.z * 1.0f);
        const float l = u.Length();
        EXPECT_FLOAT_EQ(u.x / l * 0.5f, s.direction.x);
        EXPECT_FLOAT_EQ(u.y / l * 0.25f + 1.0f, s.direction.y);
        EXPECT_FLOAT_EQ(u.z / l * 1.0f + 0.5f, s.direction.z);
        // The shell value moves the point from its place inside the unit sphere towards the
        // surface, and the radii stretch it afterwards. An offset of (0.6, 0, 0) with shell 0.25
        // gives 0.6 + 0.4 * 0.25 = 0.7 along x.
        const CMatVector3 n = r.offset.GetNormalized();
        EXPECT_FLOAT_EQ((r.offset.x + (n.x - r.offset.x) * 0.25f) * 1.0f, s.position.x);
        EXPECT_FLOAT_EQ((r.offset.y + (n.y - r.offset.y) * 0.25f) * 2.0f, s.position.y);
        EXPECT_FLOAT_EQ((r.offset.z + (n.z - r.offset.z) * 0.25f) * 3.0f, s.position.z);
    }

    // No spread: the offset alone; no random offset on the surface: the centre.
    w[Motion::DirectionSpread] = w[Motion::DirectionSpread + 1] = w[Motion::DirectionSpread + 2] = 0.0f;
    w[Motion::Shell] = 1.0f;
    // A zero offset has no direction to normalise, and neither has a direction whose spread is
    // zero. Dividing by their length would give NaN, which would pass into every later position of
    // the particle; both must count as zero instead.
    SFdxRandomParticle still = particles[0];
    still.offset.Set(0.0f, 0.0f, 0.0f);
    const SFdxSpawnRecord s = FdxMakeSpawnRecord(still, motion);
    EXPECT_EQ(0.0f, s.direction.x);
    EXPECT_EQ(1.0f, s.direction.y);
    EXPECT_EQ(0.5f, s.direction.z);
    EXPECT_EQ(0.0f, s.position.x);
    EXPECT_EQ(0.0f, s.position.y);
    EXPECT_EQ(0.0f, s.position.z);
    EXPECT_FALSE(std::isnan(s.position.x));
}

// The blend value decides more than the blending: only 0 is opaque with an alpha test at 0.5, and
// the choice between the three pixel shader families also sets how many parameters an element
// passes, two for the standard family and one for the others.
TEST(FdxEmitterTemplate, BlendValuesSetAlphaTestDepthAndPixelShader)
{
    struct SCase {
        uint32_t blend;
        float alphaReference;
        uint8_t opaque;
        int family;  // 0 standard, 1 add, 2 multiply
        uint8_t parameterCount;
    };
    const SCase cases[] = {{0, 0.5f, 1, 0, 2}, {1, 0.0f, 0, 0, 2}, {2, 0.0f, 0, 1, 1}, {5, 0.0f, 0, 2, 1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.blend);
        SFdxElementHarness harness;
        SToolEmitterRecord record;
        record.look.blendMode = c.blend;
        SRead read = Read(harness, record);
        const SFdxRenderParameters& p = read.emitter->GetRenderParameters();
        EXPECT_EQ(c.blend, p.blendMode);
        EXPECT_EQ(c.alphaReference, p.alphaReference);
        EXPECT_EQ(c.opaque, p.opaque);
        CFdxManager& m = *harness.manager;
        CFdxGeneratedPixelShader* shaders[3] = {CFdxSharedShader<CShdPS_PtlStandard>::Find(m),
                                                CFdxSharedShader<CShdPS_PtlAdd>::Find(m),
                                                CFdxSharedShader<CShdPS_PtlMultiply>::Find(m)};
        // Two families can have the same pixel flags, so the flags alone would not show which was
        // chosen. Comparing handles does: the handle must come from the expected family's shader
        // for the flags of this template.
        EXPECT_EQ(shaders[c.family]->GetShaderHandle(read.emitter->GetPixelFlags()), p.pixelShader);
        EXPECT_EQ(c.parameterCount, read.emitter->GetElementParameterCount());
    }
}

// A length is multiplied once, by manager scale times file scale, and everything else stays as
// read. The test compares with a template read at the default scale, so only the effect of scaling
// shows.
TEST(FdxEmitterTemplate, LengthsAreBakedWithManagerAndFileScale)
{
    SToolEmitterRecord record;
    // The radii, the swirl radius and the acceleration get values other than zero because zero
    // times any factor is still zero and would hide a word that was not scaled.
    record.motion.words[Motion::VolumeRadii] = 1.0f;
    record.motion.words[Motion::VolumeRadii + 1] = 2.0f;
    record.motion.words[Motion::VolumeRadii + 2] = 3.0f;
    record.motion.words[Motion::SwirlRadius] = 0.5f;
    record.motion.words[Motion::Acceleration] = 1.0f;
    record.ramp.sizeKeys = {{0.5f, 0.0f}, {2.0f, 1.0f}};

    SFdxElementHarness plain;
    SRead unscaled = Read(plain, record);
    struct SCase {
        float managerScale;
        float fileScale;
        float factor;
    };
    for (const SCase& c : {SCase{2.0f, 1.5f, 3.0f}, SCase{1.0f, 0.5f, 0.5f}, SCase{2.0f, 1.0f, 2.0f}}) {
        SCOPED_TRACE(c.factor);
        SFdxElementHarness harness(0, c.managerScale);
        SRead read = Read(harness, record, c.fileScale);
        const float* w = read.emitter->GetMotion().words;
        const float* raw = unscaled.emitter->GetMotion().words;
        // These words hold lengths, or lengths over time such as the speed in word 7 and the
        // deceleration in word 27. A new motion word that holds a length belongs in this list, or
        // a scaled effect would change its shape as well as its size.
        for (uint32_t word : {7u, 8u, 9u, 10u, 20u, 24u, 25u, 26u, 27u})
            EXPECT_FLOAT_EQ(raw[word] * c.factor, w[word]) << "word " << word;
        for (uint32_t word : {0u, 1u, 4u, 5u, 6u, 11u, 12u, 15u, 19u, 21u})
            EXPECT_EQ(raw[word], w[word]) << "word " << word << " is no length";
        // The ramp keeps the particle's size in the w of each of its 16 entries, so only that
        // component is compared with the factor.
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(unscaled.emitter->GetRamp().table[i].w * c.factor, read.emitter->GetRamp().table[i].w);
        EXPECT_FLOAT_EQ(2.0f * c.factor, read.emitter->GetRamp().maxSize);
        // The margin is the swirl radius plus 0.6 of the largest size, both already scaled. For
        // factor 3 that is 1.5 + 0.6 * 6 = 5.1. The largest size is 2 before scaling, from the
        // second size key.
        EXPECT_FLOAT_EQ(0.5f * c.factor + 0.6f * 2.0f * c.factor, read.emitter->GetBounds().GetMargin().x);
    }
}

// Runs the same scaling through a whole effect file, where the file scale comes from the file
// itself. Manager scale 2 and file scale 1.5 give 3; with the unit flag the file scale is ignored
// and 2 remains.
TEST(FdxEmitterTemplate, EffectFilesBakeWithTheirScaleUnlessTheManagerSaysUnit)
{
    SToolEmitterRecord record;
    record.motion.words[Motion::SwirlRadius] = 0.5f;
    SToolEffectFile file;
    file.scale = 1.5f;
    SToolEffectEntry entry;
    entry.name = "Sparks";
    entry.record = ToolMakeEmitterRecord(record);
    file.entries.push_back(entry);
    struct SCase {
        uint32_t managerFlags;
        float factor;
    };
    for (const SCase& c : {SCase{0, 3.0f}, SCase{FdxFlagUnitFileScale, 2.0f}}) {
        SCOPED_TRACE(c.factor);
        SFdxElementHarness harness(c.managerFlags, 2.0f);
        harness.templateResponder.files["scaled.fxb"] = ToolMakeEffectFile(file);
        FdxEffectTemplate* made = harness.manager->CreateEffectTemplate("scaled.fxb", &harness.templateResponder);
        auto* effectTemplate = static_cast<CFdxEffectTemplate*>(made);
        // The first element is taken without a further check below, so an effect that failed to
        // load its entry must stop the test here.
        ASSERT_EQ(1u, effectTemplate->GetElementCount());
        const auto& e = static_cast<const CFdxPtlEmitterTemplate&>(*effectTemplate->GetElementTemplates()[0]);
        EXPECT_FLOAT_EQ(6.0f * c.factor, e.GetMotion().words[Motion::Speed]);
        EXPECT_FLOAT_EQ(0.5f * c.factor, e.GetMotion().words[Motion::SwirlRadius]);
        EXPECT_FLOAT_EQ(-2.45f * c.factor, e.GetMotion().words[Motion::Acceleration + 1]);
        EXPECT_FLOAT_EQ(1.0f * c.factor, e.GetMotion().words[Motion::Deceleration]);
        EXPECT_FLOAT_EQ(c.factor, e.GetRamp().maxSize) << "size keys 0 and 1";
        // Speed and deceleration grow by the same factor, so their quotient does not change: 6 /
        // (2 * 1) is 3, and at factor 3 so is 18 / (2 * 3). A stop time multiplied like a length
        // would give 9.
        EXPECT_FLOAT_EQ(3.0f, e.GetMotion().words[Motion::StopTime]) << "taken before the scaling";
        // The test holds a reference from CreateEffectTemplate and gives it back while the
        // harness, made anew for each case, still exists. The element reference e must not be used
        // after this.
        effectTemplate->Release();
    }
}

// The path of a particle as the vertex program moves it.
CMatVector3 PathPoint(const SFdxSpawnRecord& s, float k, const CMatVector3& a, float w, float stop, float t)
{
    // Movement along the direction ends at the stop time. Past it the quadratic term would outgrow
    // the linear one and pull the particle back. The acceleration keeps using the whole time, so a
    // stopped particle still falls.
    const float moved = t > stop ? stop : t;
    const float along = s.speed * moved - k * w * moved * moved;
    return CMatVector3(s.position.x + s.direction.x * along + a.x * t * t,
                       s.position.y + s.direction.y * along + a.y * t * t,
                       s.position.z + s.direction.z * along + a.z * t * t);
}

// The box must hold each sampled path plus the margin, or effects would be culled while still
// visible. The tight cases also limit how much larger it may be, so a box that is merely huge does
// not pass.
TEST(FdxEmitterTemplate, LocalBoundsHoldEveryPathOverTheLifetime)
{
    struct SCase {
        float speedVariance;
        float deceleration;
        CMatVector3 acceleration;
        CMatVector3 spread;
        float radius;
        bool tight;  // the box faces are checked against the farthest samples
    };
    const CMatVector3 even(0.27f, 0.27f, 0.27f);
    const CMatVector3 uneven(0.4f, 0.2f, 0.6f);
    const CMatVector3 fall(0.0f, -2.45f, 0.0f);
    const SCase cases[] = {
        {0.0f, 0.0f, fall, even, 0.0f, true},
        {0.5f, 0.0f, fall, even, 0.0f, true},
        {0.0f, 1.0f, fall, even, 0.0f, true},
        {0.5f, 1.0f, fall, even, 0.0f, true},
        {0.5f, 1.0f, CMatVector3(1.0f, -3.0f, 0.5f), even, 0.0f, true},
        {0.5f, 2.0f, CMatVector3(-0.5f, 1.0f, 2.0f), even, 0.0f, true},
        {0.5f, 1.0f, CMatVector3(1.0f, -3.0f, 0.5f), uneven, 0.0f, false},
        {0.5f, 1.0f, CMatVector3(1.0f, -3.0f, 0.5f), uneven, 1.5f, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.speedVariance << " " << c.deceleration << " " << c.acceleration.x << " "
                                        << c.spread.x << " " << c.radius);
        SFdxElementHarness harness;
        SToolEmitterRecord record;
        // The sampling below runs from time 0 to 2 in steps of 0.01, so this lifetime and the 2.0f
        // passed to PathPoint have to change together.
        record.count.lifetime = 2.0f;
        auto& w = record.motion.words;
        w[Motion::SpeedVariance] = c.speedVariance;
        w[Motion::Deceleration] = c.deceleration;
        w[Motion::DirectionOffset] = 0.3f;
        w[Motion::DirectionOffset + 1] = 1.0f;
        w[Motion::DirectionOffset + 2] = -0.2f;
        w[Motion::DirectionSpread] = c.spread.x;
        w[Motion::DirectionSpread + 1] = c.spread.y;
        w[Motion::DirectionSpread + 2] = c.spread.z;
        w[Motion::VolumeRadii] = c.radius;
        w[Motion::VolumeRadii + 1] = c.radius * 0.5f;
        w[Motion::VolumeRadii + 2] = c.radius;
        SRead read = Read(harness, record);
        const CFdxPtlEmitterTemplate& e = *read.emitter;
        const float stop = e.GetMotion().words[Motion::StopTime];
        // Acceleration and deceleration are arguments here, not taken from the record, and the
        // sampled paths must use the same two. The deceleration is also written to the record
        // because the stop time is derived from it there.
        const CMatBox box = e.GetBounds().ComputeLocalBounds(c.acceleration, c.deceleration);
        const float margin = e.GetBounds().GetMargin().x;
        // A margin of zero would let the comparisons below pass without showing that the box was
        // widened at all.
        ASSERT_GT(margin, 0.0f);

        // Every particle's path, at both ends of the speed range its
        // variance allows (a path lies between them).
        CMatVector3 low(FLT_MAX, FLT_MAX, FLT_MAX);
        CMatVector3 high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        const SFdxRandomParticle* particles = harness.manager->GetRandomParticles();
        for (uint32_t i = 0; i < CFdxManager::kRandomParticleCount; ++i) {
            SFdxSpawnRecord s = FdxMakeSpawnRecord(particles[i], e.GetMotion());
            // The distance along the direction is k times (speed * t - deceleration * t * t),
            // which is linear in k. At a given time the extremes are therefore at the two ends of
            // the range, and the particle's own random speed can be replaced by them.
            for (float k : {1.0f, 1.0f - c.speedVariance}) {
                s.speed = w[Motion::Speed] * k;
                for (int step = 0; step <= 200; ++step) {
                    const CMatVector3 p =
                        PathPoint(s, k, c.acceleration, c.deceleration, stop, 2.0f * float(step) / 200);
                    low.Set(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
                    high.Set(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
                }
            }
        }
        const float lows[3] = {low.x, low.y, low.z};
        const float highs[3] = {high.x, high.y, high.z};
        const float boxLows[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
        const float boxHighs[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(axis);
            // The slack of 1e-4 covers float rounding between two ways of computing the same path.
            EXPECT_LE(boxLows[axis], lows[axis] - margin + 1e-4f);
            EXPECT_GE(boxHighs[axis], highs[axis] + margin - 1e-4f);
            if (c.tight) {
                // The random directions do not reach the exact extremes of the sphere and time is
                // sampled in steps, so the box may lie up to 0.03 beyond the farthest sample.
                EXPECT_GE(boxLows[axis], lows[axis] - margin - 0.03f);
                EXPECT_LE(boxHighs[axis], highs[axis] + margin + 0.03f);
            }
        }
    }
}

// What the description should hold, from the variant's map.
struct SExpectedRecord {
    // Holds kFdxRegisterUnused while the list is being built if the variant does not read the
    // input; such records are filtered out before the list is returned.
    uint32_t reg;
    uint32_t count;
    const float* data;  // null for the per-element records
    int blockEntry;     // -1 for the template's records
};

// Works out separately which constants a template should bind: the shader's literals, then the
// template's own data, then the element's block. The caller compares by index, so this order is
// part of the expectation and has to follow FillRenderDescription.
std::vector<SExpectedRecord> ExpectedRecords(const CFdxPtlEmitterTemplate& e, CShdVS_Emitter& shader)
{
    uint32_t literalCount = 0;
    const SFdxShaderConstantDef* literals = nullptr;
    // Has to come before GetCurrentRegisterMap: the map belongs to the variant asked for last, and
    // the registers of an input differ between variants.
    shader.GetShader(e.GetFeatureFlags(), &literalCount, &literals);
    const SFdxShaderRegisterMap& map = *shader.GetCurrentRegisterMap();
    std::vector<SExpectedRecord> out;
    for (uint32_t i = 0; i < literalCount; ++i)
        out.push_back({literals[i].reg, 1, &literals[i].x, -1});
    const SFdxParticleLook& look = e.GetLook();
    const bool world = e.IsWorldSpace();
    // An animated look binds one register more than it has frames, so 64 frames take 65. The data
    // pointer itself is compared later, which means the records must point into the template and
    // not at a copy.
    out.push_back({map[FdxEmitterEntryFrames], look.frameCount + look.animated, &look.frames[0].x, -1});
    out.push_back({map[FdxEmitterEntryVariance], 1, &look.varianceHeader.x, -1});
    out.push_back({map[FdxEmitterEntryFrameConstant], 1, &e.GetFrameConstant().x, -1});
    out.push_back({map[FdxEmitterEntryRamp], 16, &e.GetRamp().table[0].x, -1});
    out.push_back({map[FdxEmitterEntryEnvelope], 1, &e.GetRamp().fadeEnvelope.x, -1});
    // Six registers hold 24 floats, motion words 0 to 23. The acceleration is not among them; in
    // local space it is handed over per element, as the first entry of the block. World space
    // needs neither, because its particles start from the spawn table.
    if (!world)
        out.push_back({map[FdxEmitterEntryMotion], 6, e.GetMotion().words, -1});
    const uint32_t f = e.GetFeatureFlags();
    const bool lit = e.HasFlag(FdxElementExternalParameters);
    // Light points count only for a lit element, so the points flag on its own adds no record.
    const bool points = lit && e.HasFlag(FdxElementExternalPoints);
    struct SGroup {
        bool present;
        uint32_t entry;
        uint32_t count;
        int block;
    };
    // The last number is a fixed place in the element block, each group starting where the one
    // before ends: projection at 8 takes 4, so orientation starts at 12. A group that is absent
    // leaves its place empty and does not move the others.
    const SGroup groups[] = {
        {!world, FdxEmitterEntryAcceleration, 1, 0},
        {true, FdxEmitterEntryAlpha, 1, 1},
        {true, FdxEmitterEntryCameraFade, 1, 2},
        {true, FdxEmitterEntryTime, 1, 3},
        {(f & FdxVsFog) != 0, FdxEmitterEntryFog, 1, 4},
        {true, FdxEmitterEntryViewRows, 3, 5},
        {true, FdxEmitterEntryProjection, 4, 8},
        {true, FdxEmitterEntryOrientation, 5, 12},
        {lit, FdxEmitterEntryLight, 3, 17},
        {points, FdxEmitterEntryLightPoints, 6, 20},
    };
    for (const SGroup& g : groups)
        if (g.present)
            out.push_back({map[g.entry], g.count, nullptr, g.block});
    // Inputs the variant does not read are not handed on.
    std::vector<SExpectedRecord> kept;
    for (const SExpectedRecord& r : out)
        if (r.reg != kFdxRegisterUnused)
            kept.push_back(r);
    return kept;
}

// Goes through the settings that select a shader variant and compares three things for each: the
// expected records, the description the template fills in, and the constants the generated shader
// really reads. A register mismatch would otherwise show only as wrong drawing.
TEST(FdxEmitterTemplate, DescriptionsMatchEveryVariantAnEmitterCanReach)
{
    uint32_t checked = 0;
    std::set<uint32_t> variants;
    for (uint32_t managerFlags : {0u, FdxFlagCompactVertices, FdxFlagExtendedFog,
                                  FdxFlagCompactVertices | FdxFlagExtendedFog}) {
        SFdxElementHarness harness(managerFlags);
        // Seven bits, one per setting, with two for the shape: bit 0 lit, 1 normal map, 2
        // animated, 3 and 4 shape, 5 phase wrapping, 6 world space. 69, for example, is lit,
        // animated and in world space with shape 0.
        for (uint32_t combination = 0; combination < 128; ++combination) {
            SToolEmitterRecord record;
            record.layer.lit = combination & 1;
            record.layer.normalMapped = (combination >> 1) & 1;
            record.look.animated = (combination >> 2) & 1;
            record.look.shape = (combination >> 3) & 3;
            record.motion.flags = ((combination >> 5) & 1 ? FdxMotionWrapPhaseVariance : 0) |
                                  ((combination >> 6) & 1 ? FdxMotionWorldSimulation : 0);
            // One frame turns the animated setting back into a still look, while 64 makes the
            // frame table long enough to show an overlap with the registers that follow it.
            for (uint32_t frames : {1u, 64u}) {
                SCOPED_TRACE(testing::Message() << std::hex << managerFlags << " " << combination << std::dec << " "
                                                << frames);
                record.look.frames.assign(frames, {0.0f, 0.0f, 0.125f, 1.0f});
                SRead read = Read(harness, record);
                ASSERT_TRUE(read.emitter->IsValid());
                CFdxPtlEmitterTemplate& e = *read.emitter;
                variants.insert(e.GetFeatureFlags());
                CShdVS_Emitter& shader = *CFdxSharedShader<CShdVS_Emitter>::Find(*harness.manager);
                const std::vector<SExpectedRecord> expected = ExpectedRecords(e, shader);

                SFdxRenderDescription d;
                e.FillRenderDescription(d);
                ASSERT_LE(d.vertexConstantCount, 24u);
                ASSERT_EQ(expected.size(), d.vertexConstantCount);
                // Template records come first in the expected list, so the first entry with a
                // block place is where the per-element constants must begin. BindElementConstants
                // relies on that split to leave the earlier records alone.
                uint32_t firstPerElement = 0;
                while (firstPerElement < expected.size() && expected[firstPerElement].blockEntry < 0)
                    ++firstPerElement;
                EXPECT_EQ(firstPerElement, d.firstPerFrameVertexConstant);
                // Only addresses inside the block are compared, not its contents. The description
                // points into this array after the bind, so the array has to live as long as the
                // description is used.
                CMatVector4 block[CFdxPtlEmitterTemplate::kElementBlockSize];
                e.BindElementConstants(d, block);
                for (uint32_t i = 0; i < d.vertexConstantCount; ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(expected[i].reg, d.vertexConstants[i].firstRegister);
                    EXPECT_EQ(expected[i].count, d.vertexConstants[i].count);
                    if (expected[i].blockEntry < 0)
                        EXPECT_EQ(expected[i].data, d.vertexConstants[i].data);
                    else
                        EXPECT_EQ(&block[expected[i].blockEntry].x, d.vertexConstants[i].data);
                }
                const bool world = e.IsWorldSpace();
                // World space needs just the corners, since the spawn table supplies position and
                // direction. Local space adds the random offsets and directions as two more
                // streams, in this order.
                ASSERT_EQ(world ? 1u : 3u, d.vertexStreamCount);
                EXPECT_EQ(harness.manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleCorner), d.vertexStreams[0]);
                if (!world) {
                    EXPECT_EQ(harness.manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleOffset),
                              d.vertexStreams[1]);
                    EXPECT_EQ(harness.manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleDirection),
                              d.vertexStreams[2]);
                }
                EXPECT_EQ(harness.manager->GetIndexBuffer(CFdxManager::kQuadIndexBuffer), d.indexBuffer);

                // The variant's text reads exactly what the description binds.
                const int32_t handle = e.GetRenderParameters().vertexShader;
                ASSERT_NE(-1, handle);
                const CFdxRecordingHost::SShader& made = harness.host.shaders.at(size_t(handle));
                ASSERT_FALSE(made.tokens.empty());
                sh::Program program;
                sh::ShaderError error;
                // CheckConstantTable works on the program that validation fills in, so a shader
                // that does not validate has to end the test first.
                ASSERT_TRUE(sh::ValidateShader(made.tokens.data(), made.tokens.size(), &program, &error))
                    << error.message;
                sh::ConstantTable table;
                for (uint32_t i = 0; i < d.vertexConstantCount; ++i)
                    table.ranges.push_back({d.vertexConstants[i].firstRegister, d.vertexConstants[i].count, true});
                EXPECT_TRUE(sh::CheckConstantTable(program, table, &error)) << error.message;
                ++checked;
            }
        }
        EXPECT_TRUE(harness.host.errors.empty());
    }
    // Four manager settings, 128 combinations and two frame counts make 1024 checks, which shows
    // that no combination was skipped.
    EXPECT_EQ(4u * 128u * 2u, checked);
    // Many settings share a variant, such as one animated frame and a still look, or world space
    // with and without phase wrapping. The lower limit notices when a setting stops reaching the
    // shader choice and the sweep covers less than it seems to.
    EXPECT_GE(variants.size(), 150u);
}

// The shaders belong to all emitter templates of a manager together, counted by users. Two
// templates with different lighting and blending make two vertex and two pixel variants, so the
// test can see what happens to a variant whose only user has gone.
TEST(FdxEmitterTemplate, SharedShadersLiveWhileAnyEmitterTemplateDoes)
{
    SFdxElementHarness harness;
    SToolEmitterRecord lit;
    lit.layer.lit = 1;
    lit.look.blendMode = 2;
    SRead first = Read(harness, lit);
    SRead second = Read(harness, SToolEmitterRecord{});
    EXPECT_EQ(2u, CFdxSharedShader<CShdVS_Emitter>::UseCount(*harness.manager));
    std::set<int32_t> vertex;
    std::set<int32_t> pixel;
    for (const CFdxRecordingHost::SCall& c : harness.host.calls) {
        if (c.call == ECall::CreateVertexShader)
            vertex.insert(c.handle);
        if (c.call == ECall::CreatePixelShader)
            pixel.insert(c.handle);
    }
    ASSERT_EQ(2u, vertex.size());
    ASSERT_EQ(2u, pixel.size());

    // The variants used by this template alone stay alive too: the shared shader frees its
    // variants together when its last user goes, not one at a time.
    first.emitter.reset();
    EXPECT_EQ(2u, harness.host.LiveShaders(false));
    EXPECT_EQ(2u, harness.host.LiveShaders(true));
    second.emitter.reset();
    std::set<int32_t> releasedVertex;
    std::set<int32_t> releasedPixel;
    for (const CFdxRecordingHost::SCall& c : harness.host.calls) {
        if (c.call == ECall::ReleaseVertexShader)
            releasedVertex.insert(c.handle);
        if (c.call == ECall::ReleasePixelShader)
            releasedPixel.insert(c.handle);
    }
    EXPECT_EQ(vertex, releasedVertex);
    EXPECT_EQ(pixel, releasedPixel);
    // The sets above would hide a handle released twice. The call count rules that out: two
    // variants, two releases.
    EXPECT_EQ(2u, harness.host.CountCalls(ECall::ReleaseVertexShader));
    EXPECT_EQ(0u, harness.host.LiveTextures()) << "textures go with their templates";
    EXPECT_TRUE(harness.host.errors.empty());
}

// Follows the ownership of textures and shaders through a clone, a rebuild of each and the
// destruction of both. The file scale of 2 is there so that a second baking in the clone would
// show: speed 6 becomes 12 once and 24 if scaled again.
TEST(FdxEmitterTemplate, CopiesAndRebuildsKeepTheRecordsAndTheirTextures)
{
    SFdxElementHarness harness;
    SToolEmitterRecord record = Featured(true, 4, FdxMotionWorldSimulation);
    record.count.maxCount = 40;
    SRead read = Read(harness, record, 2.0f);
    // Clone returns a new object that the caller owns. The reference taken from it below is dead
    // once copy is reset.
    std::unique_ptr<CFdxEffectElementTemplate> copy(read.emitter->Clone(harness.owner));
    auto& clone = static_cast<CFdxPtlEmitterTemplate&>(*copy);
    EXPECT_EQ(read.emitter->GetMotion().words[Motion::Speed], clone.GetMotion().words[Motion::Speed])
        << "not baked again";
    EXPECT_EQ(read.emitter->GetFeatureFlags(), clone.GetFeatureFlags());
    EXPECT_EQ(read.emitter->GetFlags(), clone.GetFlags());
    EXPECT_EQ(read.emitter->GetTexture(), clone.GetTexture()) << "the cache hands the same texture";
    EXPECT_EQ(40u, clone.GetSpawnCount());
    EXPECT_EQ(0, std::memcmp(&read.emitter->GetRenderParameters().textureStageArray,
                             &clone.GetRenderParameters().textureStageArray,
                             sizeof(SFdxTextureStage) * SFdxRenderParameters::kMaxTextureStages));
    // Two templates hold the same two textures, so the host sees two and not four.
    EXPECT_EQ(2u, harness.host.LiveTextures());

    // Counted before the rebuild, because a rebuild with false must pick up its textures without
    // another load.
    const uint32_t loads = harness.host.CountCalls(ECall::LoadTexture);
    clone.Rebuild(false);
    EXPECT_EQ(loads, harness.host.CountCalls(ECall::LoadTexture));
    EXPECT_EQ(read.emitter->GetFeatureFlags(), clone.GetFeatureFlags());
    copy.reset();
    EXPECT_EQ(2u, harness.host.LiveTextures()) << "the source still holds them";
    read.emitter->Rebuild(true);
    EXPECT_EQ(2u, harness.host.LiveTextures());
    EXPECT_NE(-1, read.emitter->GetRenderParameters().vertexShader);
    // The rebuild with true must leave the template as one user of the shared shader. A count of 2
    // would mean it took a use without giving back the old one, and the shaders would then outlive
    // the last template.
    EXPECT_EQ(1u, CFdxSharedShader<CShdVS_Emitter>::UseCount(*harness.manager));
    read.emitter.reset();
    EXPECT_EQ(0u, harness.host.LiveTextures());
    EXPECT_TRUE(harness.host.errors.empty());
}

// Cuts a record at each length short of the whole one. The read must fail before it asks for
// textures or shaders, so a bad file costs the host nothing. The four versions cover the layouts:
// old block, common part, motion record and layer.
TEST(FdxEmitterTemplate, ARecordCutShortFailsWithoutTakingAnythingFromTheHost)
{
    for (uint16_t version : {8, 9, 10, 11}) {
        SCOPED_TRACE(version);
        SToolEmitterRecord record = Featured(true, 3, 0);
        record.version = version;
        const std::vector<uint8_t> whole = ToolMakeEmitterRecord(record);
        // One manager for every cut: building one fills its large vertex tables, and a failed read
        // must leave it as it found it anyway.
        SFdxElementHarness cuts;
        for (size_t length = 0; length < whole.size(); ++length) {
            SRead read = Read(cuts, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
            ASSERT_FALSE(read.emitter->IsValid()) << length;
            // The harness is shared by all cuts of a version, so this count runs on from one cut
            // to the next and has to stay at zero throughout, not just for the current length.
            EXPECT_EQ(0u, cuts.host.CountCalls(ECall::LoadTexture)) << length;
            EXPECT_EQ(0u, CFdxSharedShader<CShdVS_Emitter>::UseCount(*cuts.manager)) << length;
            read.emitter.reset();
            EXPECT_EQ(0u, cuts.host.LiveShaders(true));
        }
        // The control: the same bytes uncut are valid and are read to the end, so the failures
        // above came from the cutting and not from the record itself.
        SFdxElementHarness harness;
        SRead read = Read(harness, whole);
        EXPECT_TRUE(read.emitter->IsValid());
        EXPECT_EQ(0u, read.left);
    }
}

// Uses the constructor without a stream, so it also pins what a template holds before any record
// is read: 250 particles living 1.5 seconds, as billboards with the standard texture.
TEST(FdxEmitterTemplate, MakesAnEmitterElementAndAnnouncesIt)
{
    SFdxElementHarness harness;
    CFdxPtlEmitterTemplate emitter(harness.owner, "Sparks");
    std::unique_ptr<CFdxEffectElement> element(emitter.CreateElement(harness.effect));
    auto* made = dynamic_cast<CFdxPtlEmitterElement*>(element.get());
    ASSERT_NE(nullptr, made);
    ASSERT_EQ(1u, harness.effectResponder.notices.size());
    EXPECT_EQ(CFdxRecordingEffectResponder::EKind::Emitter, harness.effectResponder.notices[0].kind);
    // The cast turns the pointer into the interface type that the notice carries. With several
    // base classes the same object can have different addresses, so both sides must be of one type
    // to be compared.
    EXPECT_EQ(static_cast<FdxEffectEmitterElement*>(made), harness.effectResponder.notices[0].element);
    EXPECT_EQ(emitter.GetResponderCookie(), harness.effectResponder.notices[0].cookie);
    // The default records.
    EXPECT_EQ(1.5f, emitter.GetDuration());
    EXPECT_EQ(250u, emitter.GetCount().maxCount);
    EXPECT_EQ(FdxVsBillboard | FdxVsWrapPhaseVariance, emitter.GetFeatureFlags());
    EXPECT_NE(-1, emitter.GetTexture());
    EXPECT_EQ("std_particles.dds", harness.host.textures.at(size_t(emitter.GetTexture())).name);
}

}  // namespace
