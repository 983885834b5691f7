// The shared particle records read per version: old blend numbers, old
// flag words, the ramp bake and its key search, the motion words and their
// scaling, and every record cut short or holding counts it cannot hold.
#include "fendrix/core/FdxParticleRecords.h"

#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxManager.h"
#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tools/fendrix/ToolParticleRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A manager is given up through Release, so the smart pointer needs its own deleter in place of a
// plain delete.
struct SManagerRelease {
    void operator()(CFdxManager* manager) const { manager->Release(); }
};
using ManagerPtr = std::unique_ptr<CFdxManager, SManagerRelease>;

// Wraps the bytes in a stream and runs one of the record readers on it. When asked, it also
// reports how many bytes the reader left, whether or not the read succeeded; a record that reads
// well but leaves bytes has been misread somewhere.
template <typename Record, typename Read>
bool ReadFrom(const std::vector<uint8_t>& bytes, Record& record, Read read, uint64_t* left = nullptr)
{
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    const bool ok = read(stream, record);
    if (left)
        *left = stream.Available();
    return ok;
}

// Every cut of a record fails cleanly; the whole record reads and uses
// every byte.
template <typename Record, typename Read>
void ExpectEveryCutFails(const std::vector<uint8_t>& bytes, Read read, const char* what)
{
    // Length 0 is included and the full length is not, so the empty stream is tried as well as the
    // record lacking just its last byte.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A copy of exactly the cut length, so that a read past it is seen
        // by the address sanitizer.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        // A fresh record for each cut, so nothing read from a shorter cut can help a longer one.
        Record record;
        CBaseMemoryStreamIn stream(cut.data(), uint32_t(cut.size()), false, false);
        EXPECT_FALSE(read(stream, record)) << what << " cut to " << length << " of " << bytes.size();
    }
    Record record;
    // Starts at 1 so that the zero expected below has to come from the stream.
    uint64_t left = 1;
    EXPECT_TRUE(ReadFrom(bytes, record, read, &left)) << what;
    EXPECT_EQ(0u, left) << what;
}

TEST(FdxParticleCount, ReadsTheFlagAsEachVersionStoresIt)
{
    struct SCase {
        uint32_t version;
        uint32_t stored;
        uint8_t flag;
    };
    // Versions 0 and 1 ignore the word; version 2 takes only 1; version 3 a byte.
    const SCase cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {2, 2, 0}, {3, 1, 1}, {3, 7, 7}, {4, 0, 0}};
    for (const SCase& c : cases) {
        SToolParticleCount written;
        written.version = c.version;
        written.maxCount = 40;
        written.lifetime = 3.5f;
        written.flag = c.stored;
        SFdxParticleCount record;
        // A value that no case expects. Versions 0 and 1 must therefore write a zero themselves;
        // leaving the field alone would keep 99.
        record.flag = 99;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleCount)) << c.version;
        EXPECT_EQ(40u, record.maxCount);
        EXPECT_EQ(3.5f, record.lifetime);
        EXPECT_EQ(c.flag, record.flag) << "version " << c.version << " stored " << c.stored;
    }
}

TEST(FdxParticleCount, CutsTheCountToTheSharedBuffersAndWritesVersion3)
{
    SToolParticleCount written;
    // Above the limit of 2000. The read succeeds and lowers the count; too many particles are not
    // an error, unlike too many frames in a look.
    written.maxCount = 5000;
    SFdxParticleCount record;
    ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleCount));
    EXPECT_EQ(2000u, record.maxCount);

    record.maxCount = 123;
    record.lifetime = 0.25f;
    record.flag = 1;
    CBaseMemoryStreamOut out;
    WriteParticleCount(out, record);
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    // Version, count and lifetime take four bytes each, and the flag is a single byte: 4 + 4 + 4 +
    // 1 = 13.
    ASSERT_EQ(13u, bytes.size());
    // The version is stored low byte first, so its first byte alone reads 3.
    EXPECT_EQ(3, bytes[0]);
    SFdxParticleCount again;
    ASSERT_TRUE(ReadFrom(bytes, again, ReadParticleCount));
    EXPECT_EQ(123u, again.maxCount);
    EXPECT_EQ(0.25f, again.lifetime);
    EXPECT_EQ(1, again.flag);
}

TEST(FdxParticleCount, WrapPhaseRunsBackwardsWithTheFlag)
{
    SFdxParticleCount record;
    EXPECT_FLOAT_EQ(0.25f, record.WrapPhase(2.25f));
    record.flag = 1;
    EXPECT_FLOAT_EQ(0.75f, record.WrapPhase(2.25f));
}

// In versions 0 and 1 the modes 1 to 4 move up by one and 5 becomes 1, while 0 and the tested
// numbers from 6 up stay. From version 2 on the number is taken as stored. The stored 5 shows the
// difference: it reads as 1 in version 1 and as 5 in version 2.
TEST(FdxParticleLook, OldLooksRenumberTheBlendMode)
{
    struct SCase {
        uint32_t version;
        uint32_t stored;
        uint32_t mode;
    };
    const SCase cases[] = {
        {1, 0, 0}, {1, 1, 2}, {1, 2, 3}, {1, 3, 4}, {1, 4, 5}, {1, 5, 1}, {1, 6, 6}, {1, 9, 9},
        {0, 5, 1}, {2, 1, 1}, {2, 5, 5}, {5, 3, 3},
    };
    for (const SCase& c : cases) {
        SToolParticleLook written;
        written.version = c.version;
        written.blendMode = c.stored;
        SFdxParticleLook record;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleLook));
        EXPECT_EQ(c.mode, record.blendMode) << "version " << c.version << " stored " << c.stored;
    }
}

// Each version adds a field or changes how one is stored. A field that the version lacks must come
// out as the default, and the reader must not look for it in the bytes, or whatever follows would
// shift.
TEST(FdxParticleLook, ReadsAnimationShapeAndFrameRateByVersion)
{
    struct SCase {
        uint32_t version;
        uint32_t frames;
        uint32_t animated;
        uint8_t expectAnimated;
        uint32_t expectShape;
        float expectRate;
    };
    const SCase cases[] = {
        {1, 2, 1, 0, 0, 1.0f},   // no animation word at all
        {2, 2, 1, 1, 0, 1.0f},   // a u32, only 1 counts
        {2, 2, 2, 0, 0, 1.0f},
        {3, 2, 1, 1, 3, 1.0f},   // the shape
        {4, 2, 1, 1, 3, 2.5f},   // the frame rate
        {5, 2, 1, 1, 3, 2.5f},   // a byte
        {5, 1, 1, 0, 3, 2.5f},   // one frame never animates
    };
    for (const SCase& c : cases) {
        SToolParticleLook written;
        written.version = c.version;
        written.frames.assign(c.frames, {0.0f, 0.5f, 0.25f, 1.0f});
        written.animated = c.animated;
        // Shape 3 and rate 2.5 both differ from the defaults 0 and 1, so the result tells whether
        // the field was read or left at its default.
        written.shape = 3;
        written.frameRate = 2.5f;
        SFdxParticleLook record;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleLook)) << c.version;
        EXPECT_EQ(c.expectAnimated, record.animated) << "version " << c.version << " frames " << c.frames;
        EXPECT_EQ(c.expectShape, record.shape) << c.version;
        EXPECT_EQ(c.expectRate, record.frameRate) << c.version;
    }
}

TEST(FdxParticleLook, KeepsTheFramesAndTheirLargestSize)
{
    SToolParticleLook written;
    written.varianceHeader = {0.5f, 0.25f, 0.125f, 2.0f};
    written.spinSpeed = -1.5f;
    // The largest fourth component stands in the middle, so a reader that keeps the first or the
    // last one gives 0.75 or 2 and fails.
    written.frames = {{0.0f, 0.0f, 0.5f, 0.75f}, {0.5f, 0.0f, 0.5f, 3.0f}, {0.0f, 0.5f, 0.5f, 2.0f}};
    SFdxParticleLook record;
    ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleLook));
    EXPECT_EQ(3u, record.frameCount);
    EXPECT_EQ(0.125f, record.varianceHeader.z);
    EXPECT_EQ(-1.5f, record.spinSpeed);
    EXPECT_EQ(3.0f, record.frames[1].w);
    EXPECT_EQ(3.0f, record.maxFrameSize) << "the largest, not the last";
    // After the last frame in use a copy of frame 0.
    EXPECT_EQ(0.75f, record.frames[3].w);
    EXPECT_EQ(0.5f, record.frames[3].z);
}

// Everything up to the last backslash, slash or colon is dropped, and the letter case of the rest
// is kept. The extension starts at the last dot, so a name with two dots survives whole.
TEST(FdxParticleLook, KeepsOnlyTheTexturesFileName)
{
    struct SCase {
        std::string stored;
        std::string kept;
    };
    // A dot and 30 letters, 31 characters in total. The reader keeps 19 of them, the dot included,
    // which leaves 18 letters.
    const std::string longExtension = "." + std::string(30, 'x');
    const SCase cases[] = {
        {"spark.dds", "spark.dds"},
        {"C:\\Fx\\Textures\\Spark.DDS", "Spark.DDS"},
        {"data/fx/smoke.tga", "smoke.tga"},
        {"D:glow", "glow"},
        {"fx\\a.b.tga", "a.b.tga"},
        {"fx\\noextension", "noextension"},
        {"fire" + longExtension, "fire" + longExtension.substr(0, 19)},
        // 256 bytes without a terminator: the last byte is given up.
        {std::string(300, 'n'), std::string(255, 'n')},
    };
    for (const SCase& c : cases) {
        SToolParticleLook written;
        written.textureName = c.stored;
        SFdxParticleLook record;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleLook));
        EXPECT_EQ(c.kept, std::string(record.textureName)) << c.stored;
    }
}

TEST(FdxParticleLook, RefusesFrameCountsOutsideOneTo64)
{
    // The counts are 64-bit because the override also has a value for "not set"; a plain 32-bit -1
    // could not be told from 0xFFFFFFFF.
    for (int64_t count : {int64_t(0), int64_t(65), int64_t(0xFFFFFFFF)}) {
        SToolParticleLook written;
        // There are 65 real frames behind the count, so the count of 65 must be refused for being
        // too large and not because the data runs out.
        written.frames.assign(65, {0.0f, 0.0f, 0.1f, 1.0f});
        written.frameCountOverride = count;
        SFdxParticleLook record;
        EXPECT_FALSE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleLook)) << count;
    }
    // The upper limit itself is allowed: 64 frames read in full.
    SToolParticleLook written;
    written.frames.assign(64, {0.0f, 0.0f, 0.1f, 1.0f});
    SFdxParticleLook record;
    ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleLook));
    EXPECT_EQ(64u, record.frameCount);
}

TEST(FdxParticleLook, DefaultsNameTheStandardTexture)
{
    SFdxParticleLook record;
    EXPECT_STREQ("std_particles.dds", record.textureName);
    EXPECT_EQ(1u, record.frameCount);
    EXPECT_EQ(1u, record.blendMode);
    EXPECT_EQ(1.0f, record.maxFrameSize);
    // Entry 1 lies past the single frame in use, and a default record fills it too. A read does
    // the same with its copy of frame 0.
    EXPECT_EQ(0.125f, record.frames[1].z);
}

// Just the size keys are replaced. The colour keys stay at the tool's defaults, so the size tests
// below still hand the reader a complete ramp.
SToolColorSizeRamp RampWithSizes(std::vector<SToolScalarKey> sizes)
{
    SToolColorSizeRamp written;
    written.sizeKeys = std::move(sizes);
    return written;
}

TEST(FdxColorSizeRamp, LinearKeysBakeToTheSixteenthSteps)
{
    SFdxColorSizeRamp record;
    ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(RampWithSizes({{0.0f, 0.0f}, {1.0f, 1.0f}})), record,
                         ReadColorSizeRamp));
    // Entry i is sampled at i / 16, which takes the loop to 14 / 16. Entry 15 would be 0.9375 by
    // that rule, but it is set to the last key instead, so the table ends exactly on the final
    // value.
    for (uint32_t i = 0; i < 15; ++i)
        EXPECT_FLOAT_EQ(float(i) / 16.0f, record.table[i].w) << i;
    EXPECT_EQ(1.0f, record.table[15].w) << "entry 15 holds the last key";
    EXPECT_EQ(1.0f, record.maxSize);
    // The colour keys run from white to black.
    EXPECT_FLOAT_EQ(1.0f - 4.0f / 16.0f, record.table[4].x);
    EXPECT_EQ(0.0f, record.table[15].y);
}

TEST(FdxColorSizeRamp, PastTheLastKeyTheBakeLeansTowardKeyOneAtTimeOnePointOne)
{
    // Keys 2 at 0, 4 at 0.25, 1 at 0.5: past t = 0.5 the lower key is the
    // last, the upper stays key 1 (4) with t 1.1, not the last value held.
    SFdxColorSizeRamp record;
    ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(RampWithSizes({{2.0f, 0.0f}, {4.0f, 0.25f}, {1.0f, 0.5f}})),
                         record, ReadColorSizeRamp));
    // Entry 12 samples the ramp at 0.75, a quarter past the last key at 0.5.
    const float a = 12.0f / 16.0f;
    const float f = (a - 0.5f) / (1.1f - 0.5f);
    // With f = 0.25 / 0.6, about 0.417, the size is 1 + 3 * 0.417 = 2.25. Holding the last key
    // would give 1, which the next check rules out. Existing effects look the way this table makes
    // them, so a change here changes how they are drawn.
    EXPECT_FLOAT_EQ(1.0f + (4.0f - 1.0f) * f, record.table[12].w);
    EXPECT_GT(record.table[12].w, 1.0f);
    EXPECT_EQ(1.0f, record.table[15].w);
    EXPECT_FLOAT_EQ(4.0f, record.maxSize);
    // Before it, plain interpolation between neighbours.
    EXPECT_FLOAT_EQ(2.0f + 2.0f * (2.0f / 16.0f) / 0.25f, record.table[2].w);
}

TEST(FdxColorSizeRamp, TiesKeepTheEarlierKey)
{
    // Two keys at t = 0.1 (5 then 9): the first is the lower key for every a
    // above it; the upper key is the one at 1.
    SFdxColorSizeRamp record;
    ASSERT_TRUE(ReadFrom(
        ToolMakeParticleRecord(RampWithSizes({{1.0f, 0.0f}, {5.0f, 0.1f}, {9.0f, 0.1f}, {0.0f, 1.0f}})), record,
        ReadColorSizeRamp));
    // At 0.5 the earlier key gives 5 - 5 * 0.4 / 0.9, about 2.78. Starting from the later key, 9,
    // would give 5, so the two choices are easy to tell apart.
    const float a = 8.0f / 16.0f;
    EXPECT_FLOAT_EQ(5.0f + (0.0f - 5.0f) * (a - 0.1f) / 0.9f, record.table[8].w);
}

TEST(FdxColorSizeRamp, ColourChannelsAndSizesFollowTheirOwnKeys)
{
    // Every channel runs its own way, and the two lists put their keys at
    // different times: a channel taken from another, or keys searched in
    // the other list, shows.
    SToolColorSizeRamp written;
    written.colorKeys = {{0.9f, 0.2f, 0.4f, 0.0f}, {0.1f, 0.6f, 0.0f, 0.25f}, {0.3f, 0.0f, 1.0f, 1.0f}};
    written.sizeKeys = {{1.0f, 0.0f}, {3.0f, 0.75f}, {2.0f, 1.0f}};
    SFdxColorSizeRamp record;
    ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadColorSizeRamp));
    struct SCase {
        uint32_t entry;
        float r, g, b, size;
    };
    // Entry 2 samples at 0.125. That is halfway between the first two colour keys, so red is (0.9
    // + 0.1) / 2 = 0.5, but a sixth of the way to the size key at 0.75, so the size is 1 + 2 / 6.
    // Entry 12 falls exactly on that size key, and entry 14 is halfway between it and the last
    // one, which gives 2.5.
    const SCase cases[] = {
        {0, 0.9f, 0.2f, 0.4f, 1.0f},
        {2, 0.5f, 0.4f, 0.2f, 1.0f + 2.0f * (0.125f / 0.75f)},
        {8, 0.1f + 0.2f / 3.0f, 0.4f, 1.0f / 3.0f, 1.0f + 2.0f * (0.5f / 0.75f)},
        {12, 0.1f + 0.4f / 3.0f, 0.2f, 2.0f / 3.0f, 3.0f},
        {14, 0.1f + 0.2f * (0.625f / 0.75f), 0.6f * (0.125f / 0.75f), 0.625f / 0.75f, 2.5f},
        {15, 0.3f, 0.0f, 1.0f, 2.0f},
    };
    for (const SCase& c : cases) {
        const CMatVector4& entry = record.table[c.entry];
        // The expected values are computed by a different route than the table, so a small
        // absolute error is allowed.
        EXPECT_NEAR(c.r, entry.x, 1e-6f) << c.entry;
        EXPECT_NEAR(c.g, entry.y, 1e-6f) << c.entry;
        EXPECT_NEAR(c.b, entry.z, 1e-6f) << c.entry;
        EXPECT_NEAR(c.size, entry.w, 1e-6f) << c.entry;
    }
    EXPECT_FLOAT_EQ(3.0f, record.maxSize);
}

TEST(FdxColorSizeRamp, ReadsTheIgnoreFlagByVersion)
{
    struct SCase {
        uint32_t version;
        uint32_t stored;
        uint8_t ignore;
    };
    // The same rule as for the particle count's flag: versions 0 and 1 ignore the word, version 2
    // accepts just 1, and version 3 takes the byte as it is.
    const SCase cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 1}, {2, 3, 0}, {3, 1, 1}, {3, 4, 4}};
    for (const SCase& c : cases) {
        SToolColorSizeRamp written;
        written.version = c.version;
        written.ignoreFadeRange = c.stored;
        written.alphaPair = {0.5f, 0.0f, 0.0f, 0.0f};
        // The last two numbers are deliberately not the reciprocals of the first two. Recomputed
        // they would be 1 / 0.2 = 5 and 1 / (1 - 0.8) = 5, so any recalculation on reading shows
        // up against the stored 1 and 2.
        written.fadeEnvelope = {0.2f, 0.8f, 1.0f, 2.0f};
        SFdxColorSizeRamp record;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadColorSizeRamp));
        EXPECT_EQ(c.ignore, record.ignoreFadeRange) << "version " << c.version;
        EXPECT_EQ(0.5f, record.alphaPair.x);
        // Taken as stored: the reciprocals are not recomputed.
        EXPECT_EQ(1.0f, record.fadeEnvelope.z);
        EXPECT_EQ(2.0f, record.fadeEnvelope.w);
    }
}

// The bake interpolates between two keys, so each list needs at least two. A count must also fit
// the bytes that follow it, and has to be checked before it is used to size or fill a list.
TEST(FdxColorSizeRamp, RefusesListsTheBakeCannotUse)
{
    struct SCase {
        std::vector<SToolColorKey> colors;
        std::vector<SToolScalarKey> sizes;
        // An override of -1 writes the true length of the list; any other value is written in its
        // place.
        int64_t colorOverride;
        int64_t sizeOverride;
    };
    const std::vector<SToolColorKey> twoColors{{1, 1, 1, 0}, {0, 0, 0, 1}};
    const std::vector<SToolScalarKey> twoSizes{{0, 0}, {1, 1}};
    // The count 0x10000000 is chosen for its product: times 16 bytes per colour key it is exactly
    // 2^32, which wraps to 0 in 32-bit arithmetic. A length check done that way would let the
    // record through.
    const SCase cases[] = {
        {{}, twoSizes, -1, -1},
        {{{1, 1, 1, 0}}, twoSizes, -1, -1},
        {twoColors, {{1, 0}}, -1, -1},
        {twoColors, twoSizes, 0x10000000, -1},
        {twoColors, twoSizes, -1, 0xFFFFFFFF},
        {twoColors, twoSizes, 3, -1},  // one more key than the record holds
    };
    for (const SCase& c : cases) {
        SToolColorSizeRamp written;
        written.colorKeys = c.colors;
        written.sizeKeys = c.sizes;
        written.colorKeyCountOverride = c.colorOverride;
        written.sizeKeyCountOverride = c.sizeOverride;
        SFdxColorSizeRamp record;
        EXPECT_FALSE(ReadFrom(ToolMakeParticleRecord(written), record, ReadColorSizeRamp))
            << c.colors.size() << " " << c.sizes.size() << " " << c.colorOverride << " " << c.sizeOverride;
    }
}

TEST(FdxColorSizeRamp, DefaultsScalingAndFadeEnvelope)
{
    SFdxColorSizeRamp record;
    EXPECT_FLOAT_EQ(0.95f, record.table[0].z);
    EXPECT_FLOAT_EQ(0.15f, record.table[0].w);
    EXPECT_FLOAT_EQ(0.4f, record.table[15].w);
    EXPECT_FLOAT_EQ(0.4f, record.maxSize) << "the last default key is the largest";

    // Scaling reaches the keys, the baked table and the largest size together. If one were left
    // behind, the drawn size and the bounds would disagree: 0.15 becomes 0.3 in both key and
    // table, and the maximum goes from 0.4 to 0.8.
    record.Scale(2.0f);
    EXPECT_FLOAT_EQ(0.3f, record.sizeKeys[0].value);
    EXPECT_FLOAT_EQ(0.3f, record.table[0].w) << "baked again";
    EXPECT_FLOAT_EQ(0.8f, record.maxSize);

    // The two ends are moved slightly inside 0 and 1, because the setter stores 1 / x and 1 / (1 -
    // y) and both would otherwise divide by zero.
    record.SetFadeEnvelope(0.0f, 1.0f);
    EXPECT_EQ(1e-5f, record.fadeEnvelope.x);
    EXPECT_EQ(0.99999f, record.fadeEnvelope.y);
    EXPECT_FLOAT_EQ(1e5f, record.fadeEnvelope.z);
    EXPECT_FLOAT_EQ(1.0f / (1.0f - 0.99999f), record.fadeEnvelope.w);
    // Ordinary values are kept as given: 1 / 0.25 = 4 and 1 / (1 - 0.5) = 2.
    record.SetFadeEnvelope(0.25f, 0.5f);
    EXPECT_EQ(4.0f, record.fadeEnvelope.z);
    EXPECT_EQ(2.0f, record.fadeEnvelope.w);
}

TEST(FdxLightingLayer, ReadsBytesOrWordsAndTheLightValuesByVersion)
{
    struct SCase {
        uint32_t version;
        uint32_t lit;
        uint32_t mapped;
        uint8_t expectLit;
        uint8_t expectMapped;
        float value1;
        float value2;
    };
    const SCase cases[] = {
        {1, 1, 1, 1, 1, 1.0f, 0.0f},   // light values not stored
        {1, 2, 1, 0, 1, 1.0f, 0.0f},   // only a word of 1 counts
        {2, 1, 0, 1, 0, 0.5f, 0.75f},
        {3, 3, 1, 3, 1, 0.5f, 0.75f},  // bytes as stored
    };
    for (const SCase& c : cases) {
        SToolLightingLayer written;
        written.version = c.version;
        written.lit = c.lit;
        written.normalMapped = c.mapped;
        written.normalMapName = "bump.dds";
        // Both values differ from the defaults 1 and 0, so version 1, which does not store them,
        // can be told from the versions that do.
        written.lightValue1 = 0.5f;
        written.lightValue2 = 0.75f;
        SFdxLightingLayer record;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadLightingLayer)) << c.version;
        EXPECT_EQ(c.expectLit, record.lit) << c.version;
        EXPECT_EQ(c.expectMapped, record.normalMapped) << c.version;
        EXPECT_EQ("bump.dds", record.normalMapName);
        EXPECT_EQ(c.value1, record.lightValue1) << c.version;
        EXPECT_EQ(c.value2, record.lightValue2) << c.version;
    }
}

TEST(FdxLightingLayer, WritesVersion3AndReadsItBack)
{
    SFdxLightingLayer record;
    EXPECT_EQ("<none>", record.normalMapName);
    record.lit = 1;
    record.normalMapped = 1;
    record.normalMapName = "rock_n.dds";
    record.lightValue1 = 0.25f;
    record.lightValue2 = 2.0f;
    CBaseMemoryStreamOut out;
    WriteLightingLayer(out, record);
    const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
    EXPECT_EQ(3, bytes[0]);
    // Version 4, two flag bytes, name length 4, the ten characters of the name and two floats of 4
    // each, 28 in total. The name is written without a terminator.
    EXPECT_EQ(4u + 2u + 4u + 10u + 8u, bytes.size());
    SFdxLightingLayer again;
    ASSERT_TRUE(ReadFrom(bytes, again, ReadLightingLayer));
    EXPECT_EQ(1, again.lit);
    EXPECT_EQ(1, again.normalMapped);
    EXPECT_EQ("rock_n.dds", again.normalMapName);
    EXPECT_EQ(0.25f, again.lightValue1);
    EXPECT_EQ(2.0f, again.lightValue2);
}

// Gives each word a value that names its position, 0.5 more than its index, so a word that lands
// in the wrong place is recognised by its number. Speed, deceleration and shell get fixed values
// because the stop time and the old flag rules are worked out from them.
SToolParticleMotion MotionWords()
{
    SToolParticleMotion written;
    for (uint32_t i = 0; i < 28; ++i)
        written.words[i] = float(i) + 0.5f;
    written.words[SFdxParticleMotion::Speed] = 6.0f;
    written.words[SFdxParticleMotion::Deceleration] = 1.0f;
    written.words[SFdxParticleMotion::Shell] = 0.25f;
    return written;
}

TEST(FdxParticleMotion, ReadsTheWordsInFileOrder)
{
    SToolParticleMotion written = MotionWords();
    // The lowest bit is left clear, as it would suppress the stop time checked at the end.
    written.flags = 0x10 | 0x8 | 0x2;
    SFdxParticleMotion record;
    ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleMotion));
    for (uint32_t i = 0; i < 28; ++i) {
        // This word is computed by the reader from speed and deceleration, so what the file holds
        // there does not survive. It is checked separately below.
        if (i != SFdxParticleMotion::StopTime) {
            EXPECT_EQ(written.words[i], record.words[i]) << "word " << i;
        }
    }
    EXPECT_EQ(0x10u | 0x8u | 0x2u, record.motionFlags);
    EXPECT_EQ(3.0f, record.words[SFdxParticleMotion::StopTime]) << "speed 6 / (2 x deceleration 1)";
}

TEST(FdxParticleMotion, OldRecordsTakeTheirDefaultsAndFlags)
{
    struct SCase {
        uint32_t version;
        uint32_t storedFlags;
        uint32_t flags;
        float shell;
        bool swirlRead;
    };
    // Version 2 shows the shell rule best: the file's shell word is 0.25 in both rows, yet the
    // result is 1 with the old bit 0x4 and 0 without it. From version 3 on the word itself counts
    // and 0x4 stays in the flags.
    const SCase cases[] = {
        // Versions 0 and 1: a byte; NoStop when nonzero, WrapPhaseVariance always.
        {1, 0, 0x2, 0.0f, false},
        {1, 7, 0x3, 0.0f, false},
        {0, 1, 0x3, 0.0f, false},
        // Version 2: the old shell bit becomes the shell word; 0x8 is cleared below 4.
        {2, 0x4 | 0x8 | 0x1, 0x1, 1.0f, false},
        {2, 0x1, 0x1, 0.0f, false},
        {3, 0x4 | 0x8, 0x4, 0.25f, false},
        {4, 0x4 | 0x8, 0x4 | 0x8, 0.25f, false},
        {5, 0x8, 0x8, 0.25f, true},
    };
    for (const SCase& c : cases) {
        SToolParticleMotion written = MotionWords();
        written.version = c.version;
        written.flags = c.storedFlags;
        SFdxParticleMotion record;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleMotion)) << c.version;
        EXPECT_EQ(c.flags, record.motionFlags) << "version " << c.version << " stored " << c.storedFlags;
        EXPECT_EQ(c.shell, record.words[SFdxParticleMotion::Shell]) << c.version;
        if (c.swirlRead) {
            EXPECT_EQ(20.5f, record.words[SFdxParticleMotion::SwirlRadius]);
            EXPECT_EQ(23.5f, record.words[SFdxParticleMotion::SwirlRateVariance]);
        } else {
            // The four swirl words are stored from version 5 on. Older records leave them at their
            // defaults, and the reader must not consume bytes for them, or the acceleration that
            // follows would take the wrong words.
            EXPECT_EQ(0.0f, record.words[SFdxParticleMotion::SwirlRadius]) << c.version;
            EXPECT_EQ(1.0f, record.words[SFdxParticleMotion::SwirlRate]) << c.version;
            EXPECT_EQ(0.0f, record.words[SFdxParticleMotion::SwirlRadiusVariance]) << c.version;
            EXPECT_EQ(0.0f, record.words[SFdxParticleMotion::SwirlRateVariance]) << c.version;
        }
        // The words after the swirl words in the file land where they belong.
        EXPECT_EQ(24.5f, record.words[SFdxParticleMotion::Acceleration]) << c.version;
    }
}

TEST(FdxParticleMotion, StopTimeAndZeroBirthSpread)
{
    struct SCase {
        float speed;
        float deceleration;
        uint32_t flags;
        float stopTime;
    };
    // The stop time is speed / (2 * deceleration), and a negative speed gives a negative time: -4
    // / 8 = -0.5. The lowest flag bit or a deceleration of zero gives the largest float instead,
    // which also keeps the division from running on zero.
    const SCase cases[] = {
        {6.0f, 1.0f, 0x2, 3.0f},
        {6.0f, 1.0f, 0x3, FdxLargestFloat},
        {6.0f, 0.0f, 0x2, FdxLargestFloat},
        {-4.0f, 4.0f, 0x2, -0.5f},
    };
    for (const SCase& c : cases) {
        SToolParticleMotion written = MotionWords();
        written.words[SFdxParticleMotion::Speed] = c.speed;
        written.words[SFdxParticleMotion::Deceleration] = c.deceleration;
        written.words[SFdxParticleMotion::BirthSpread] = 0.0f;
        written.flags = c.flags;
        SFdxParticleMotion record;
        ASSERT_TRUE(ReadFrom(ToolMakeParticleRecord(written), record, ReadParticleMotion));
        EXPECT_EQ(c.stopTime, record.words[SFdxParticleMotion::StopTime]) << c.speed << " " << c.deceleration;
        EXPECT_EQ(1e-4f, record.words[SFdxParticleMotion::BirthSpread]);
    }
}

TEST(FdxParticleMotion, DefaultsAndSetters)
{
    SFdxParticleMotion record;
    EXPECT_EQ(0.95f, record.words[SFdxParticleMotion::BirthSpread]);
    EXPECT_EQ(6.0f, record.words[SFdxParticleMotion::Speed]);
    EXPECT_EQ(-2.45f, record.words[SFdxParticleMotion::Acceleration + 1]);
    EXPECT_EQ(FdxLargestFloat, record.words[SFdxParticleMotion::StopTime]);
    EXPECT_EQ(2u, record.motionFlags);

    record.SetBirthSpread(-1.0f);
    EXPECT_EQ(1e-4f, record.words[SFdxParticleMotion::BirthSpread]);
    // As with the orbiter's phase start, one call fills two words that must agree: the scale is 1
    // - 0.25 = 0.75.
    record.SetTimeOffset(0.25f);
    EXPECT_EQ(0.25f, record.words[SFdxParticleMotion::TimeOffset]);
    EXPECT_EQ(0.75f, record.words[SFdxParticleMotion::TimeScale]);
    // A spread this close to zero gets 1e-4 in its third part, so the vector keeps some length.
    // The ordinary spread set next is stored without that correction, as its zero y shows.
    record.SetDirectionSpread(CMatVector3(1e-6f, 0.0f, 0.0f));
    EXPECT_EQ(1e-4f, record.words[SFdxParticleMotion::DirectionSpread + 2]);
    record.SetDirectionSpread(CMatVector3(0.5f, 0.0f, 0.0f));
    EXPECT_EQ(0.5f, record.words[SFdxParticleMotion::DirectionSpread]);
    EXPECT_EQ(0.0f, record.words[SFdxParticleMotion::DirectionSpread + 1]);
    // The stop time is worked out when a record is read. Code that changes the speed through the
    // setter and needs a matching stop time has to set that word itself.
    record.SetSpeed(10.0f);
    EXPECT_EQ(FdxLargestFloat, record.words[SFdxParticleMotion::StopTime]) << "setters leave the stop time";
    // The first call sets two bits at once, 0x1 and 0x8. The second clears the default 0x2,
    // leaving 0x9.
    record.SetMotionFlag(FdxMotionNoStop | FdxMotionWorldSimulation, true);
    record.SetMotionFlag(FdxMotionWrapPhaseVariance, false);
    EXPECT_EQ(0x9u, record.motionFlags);
}

TEST(FdxParticleMotion, VectorSettersFillTheirOwnThreeWords)
{
    struct SCase {
        const char* what;
        void (SFdxParticleMotion::*set)(const CMatVector3&);
        uint32_t first;
    };
    // The setters share one signature, so a table of member pointers runs them through the same
    // checks. The direction spread can be listed with the rest because the test vector is far from
    // zero and is stored unchanged.
    const SCase cases[] = {
        {"direction offset", &SFdxParticleMotion::SetDirectionOffset, SFdxParticleMotion::DirectionOffset},
        {"volume radii", &SFdxParticleMotion::SetVolumeRadii, SFdxParticleMotion::VolumeRadii},
        {"direction spread", &SFdxParticleMotion::SetDirectionSpread, SFdxParticleMotion::DirectionSpread},
        {"acceleration", &SFdxParticleMotion::SetAcceleration, SFdxParticleMotion::Acceleration},
    };
    for (const SCase& c : cases) {
        SFdxParticleMotion record;
        // A copy taken before the call, so the loop can prove that the other words kept their
        // values. The neighbours matter most: the word after the direction offset is the speed,
        // and the one after the volume radii is the shell.
        const SFdxParticleMotion before = record;
        (record.*c.set)(CMatVector3(-3.0f, 7.0f, 0.5f));
        EXPECT_EQ(-3.0f, record.words[c.first]) << c.what;
        EXPECT_EQ(7.0f, record.words[c.first + 1]) << c.what;
        EXPECT_EQ(0.5f, record.words[c.first + 2]) << c.what;
        for (uint32_t i = 0; i < SFdxParticleMotion::kFloatWordCount; ++i) {
            if (i < c.first || i > c.first + 2) {
                EXPECT_EQ(before.words[i], record.words[i]) << c.what << " word " << i;
            }
        }
    }
}

TEST(FdxParticleMotion, ScalingMultipliesLengthsAndSwapsAxes)
{
    for (const bool swap : {false, true}) {
        // The host is declared before the manager that is built on it, so it is destroyed after
        // it.
        CFdxRecordingHost host;
        ManagerPtr manager(new CFdxManager(host, swap ? FdxFlagSwapYZ : 0u, 1.0f));
        SFdxParticleMotion record;
        // Word i holds i + 1, so an expected number shows both where it came from and whether it
        // was scaled. For example 22 in word 9 is word 10's value 11 doubled, which means swapped
        // and scaled.
        for (uint32_t i = 0; i < SFdxParticleMotion::kFloatWordCount; ++i)
            record.words[i] = float(i + 1);
        // The manager's own scale is 1, so the factor of 2 comes from this argument alone.
        ScaleParticleMotion(record, *manager, 2.0f);
        const float* w = record.words;
        // Direction offset: not scaled, axes swapped; its w is the speed, scaled.
        EXPECT_EQ(5.0f, w[4]);
        EXPECT_EQ(swap ? 7.0f : 6.0f, w[5]);
        EXPECT_EQ(swap ? 6.0f : 7.0f, w[6]);
        EXPECT_EQ(16.0f, w[7]);
        // Volume radii: scaled and swapped; the shell word stays.
        EXPECT_EQ(18.0f, w[8]);
        EXPECT_EQ(swap ? 22.0f : 20.0f, w[9]);
        EXPECT_EQ(swap ? 20.0f : 22.0f, w[10]);
        EXPECT_EQ(12.0f, w[11]);
        // Direction spread: swapped only.
        EXPECT_EQ(swap ? 15.0f : 14.0f, w[13]);
        EXPECT_EQ(16.0f, w[15]);
        // Swirl radius scaled, the other swirl words not; stop time kept.
        EXPECT_EQ(42.0f, w[20]);
        EXPECT_EQ(22.0f, w[21]);
        // Speed and deceleration are both scaled by 2, so their quotient, and with it the stop
        // time, stays the same.
        EXPECT_EQ(20.0f, w[19]);
        // Acceleration and deceleration scaled, acceleration swapped.
        EXPECT_EQ(50.0f, w[24]);
        EXPECT_EQ(swap ? 54.0f : 52.0f, w[25]);
        EXPECT_EQ(swap ? 52.0f : 54.0f, w[26]);
        EXPECT_EQ(56.0f, w[27]);
    }
}

TEST(FdxParticleRecords, EveryRecordCutShortFailsCleanly)
{
    SToolParticleLook look;
    look.version = 5;
    // Several frames, keys and a name are used so that cuts also fall inside the lists and the
    // string, not just between fields.
    look.frames.assign(3, {0.0f, 0.0f, 0.2f, 1.0f});
    SToolColorSizeRamp ramp;
    ramp.sizeKeys = {{0, 0}, {1, 0.5f}, {2, 1}};
    SToolLightingLayer lighting;
    lighting.normalMapName = "n.dds";
    for (uint32_t version : {1u, 2u, 3u}) {
        SToolParticleCount count;
        count.version = version;
        ExpectEveryCutFails<SFdxParticleCount>(ToolMakeParticleRecord(count), ReadParticleCount, "count");
        // Steps through the look versions 1, 3 and 5 while the other records use 1, 2 and 3.
        look.version = version * 2 - 1;
        ExpectEveryCutFails<SFdxParticleLook>(ToolMakeParticleRecord(look), ReadParticleLook, "look");
        ramp.version = version;
        ExpectEveryCutFails<SFdxColorSizeRamp>(ToolMakeParticleRecord(ramp), ReadColorSizeRamp, "ramp");
        lighting.version = version;
        ExpectEveryCutFails<SFdxLightingLayer>(ToolMakeParticleRecord(lighting), ReadLightingLayer, "lighting");
    }
    // The motion record is cut in three versions whose layouts differ: the byte flag of version 1,
    // the separate shell word of version 3 and the swirl words of version 5.
    for (uint32_t version : {1u, 3u, 5u}) {
        SToolParticleMotion motion;
        motion.version = version;
        ExpectEveryCutFails<SFdxParticleMotion>(ToolMakeParticleRecord(motion), ReadParticleMotion, "motion");
    }
}

}  // namespace
