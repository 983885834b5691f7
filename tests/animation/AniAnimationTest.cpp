// Clips: the ".caf" reader with its checks, the key search, and sampling of
// Hermite curves in clamp and loop mode from any sampling order.
#include "animation/AniAnimation.h"
#include "animation/AniSkeleton.h"
#include "AniFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace anitest;

// Times are normalised to one play-through, and m is the slope in value per unit of that time.
struct SKeyDef {
    float time, p, m;
};

// Components differ so that a mixed-up component shows.
void KeyVectors(float p, float m, float (&value)[4], float (&tangent)[4])
{
    // With p = 1 and m = 2 the value is {1, 2, -1, 11} and the tangent {2, 4, -2, 2}. The second
    // and third components stay 2 and -1 times the first along the whole curve, because a Hermite
    // curve is linear in its values and tangents; the sampling test relies on this.
    const float v[4] = {p, 2.0f * p, -p, p + 10.0f};
    const float t[4] = {m, 2.0f * m, -m, m};
    std::memcpy(value, v, sizeof v);
    std::memcpy(tangent, t, sizeof t);
}

// Gives p0 at s = 0 and p1 at s = 1. The tangents are slopes over normalised time, so they are
// scaled by the interval's length. Halfway from the first key to the second, with length 0.4, the
// four terms are 0.5 + 0.1 + 1.5 + 0.05 = 2.15.
float Hermite(float p0, float m0, float p1, float m1, float length, float s)
{
    const float s2 = s * s;
    const float s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * p0 + (s3 - 2 * s2 + s) * length * m0 + (-2 * s3 + 3 * s2) * p1 +
           (s3 - s2) * length * m1;
}

// The spacing is uneven on purpose of the checks: intervals of 0.4 and 0.3, and 0.3 again across
// the loop's seam, made of 0.1 after the last key and 0.2 before the first.
const SKeyDef kKeys[] = {{0.2f, 1.0f, 2.0f}, {0.6f, 3.0f, -1.0f}, {0.9f, 0.0f, 0.5f}};

// A skeleton of two bones, "hip" and "knee".
std::unique_ptr<CAniSkeleton> TwoBones()
{
    // The bone order fixes the channels the tests index. Each bone has two, translation then
    // rotation, so "hip" has 0 and 1 and "knee" has 2 and 3.
    CToolSkeletonWriter writer;
    float m[4][3];
    RotZ(0.0f, 0, 0, 0, m);
    writer.AddBone("hip", -1, m);
    RotZ(0.0f, 0, 1, 0, m);
    writer.AddBone("knee", 0, m);
    return ReadSkeleton(writer.Build());
}

// One rotation track on "knee" with kKeys; a translation track on a bone
// the skeleton lacks.
std::vector<uint8_t> ThreeKeyClip(uint32_t mode)
{
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack("knee", ANI_CHANNEL_ROTATION);
    for (const SKeyDef& k : kKeys) {
        float v[4], t[4];
        KeyVectors(k.p, k.m, v, t);
        writer.AddKey(track, k.time, v, t);
    }
    // This track's only key follows the three above, so it is key 3 of the clip and the total is
    // 4.
    const uint32_t missing = writer.AddTrack("tail", ANI_CHANNEL_TRANSLATION);
    const float one[4] = {1, 1, 1, 1};
    AddConstant(writer, missing, 0.0f, one);
    writer.SetWrapMode(mode);
    // Differs from 1 although the tests sample in normalised time, so a sampler that scaled by the
    // duration would miss the expected values.
    writer.SetDuration(2.0f);
    return writer.Build();
}

// The expected first component of the knee rotation at a normalised time.
float Expected(uint32_t mode, float x)
{
    const SKeyDef& first = kKeys[0];
    const SKeyDef& last = kKeys[2];
    if (mode == ANI_WRAP_CLAMP) {
        x = std::fmin(std::fmax(x, 0.0f), 1.0f);
        // Outside the keys clamp mode follows a straight line: at 0.1 it gives 1 + 2 x (0.1 - 0.2)
        // = 0.8, and at 0.95 it gives 0 + 0.5 x 0.05 = 0.025.
        if (x < first.time)
            return first.p + first.m * (x - first.time);
        if (x >= last.time)
            return last.p + last.m * (x - last.time);
    } else {
        // fmod keeps the sign of its input, so -0.25 stays -0.25 and needs the 1 added below to
        // become 0.75.
        x = std::fmod(x, 1.0f);
        if (x < 0)
            x += 1.0f;
        // The last key is moved one play-through back, to -0.1. At 0.05 that makes s = 0.15 / 0.3
        // = 0.5 and the result 0.44375.
        if (x < first.time) {
            const float length = first.time + 1.0f - last.time;
            return Hermite(last.p, last.m, first.p, first.m, length, (x - (last.time - 1.0f)) / length);
        }
        if (x >= last.time) {
            const float length = first.time + 1.0f - last.time;
            return Hermite(last.p, last.m, first.p, first.m, length, (x - last.time) / length);
        }
    }
    for (int i = 0; i < 2; ++i) {
        // Half-open, so a time exactly on a key belongs to the interval that starts there.
        if (x >= kKeys[i].time && x < kKeys[i + 1].time) {
            const float length = kKeys[i + 1].time - kKeys[i].time;
            return Hermite(kKeys[i].p, kKeys[i].m, kKeys[i + 1].p, kKeys[i + 1].m, length,
                           (x - kKeys[i].time) / length);
        }
    }
    // NAN fails every EXPECT_NEAR, so a time that no branch covers cannot pass unnoticed.
    return NAN;
}

TEST(AniAnimation, ReadsTracksKeysDurationAndMode)
{
    const auto clip = ReadClip(ThreeKeyClip(ANI_WRAP_LOOP));
    ASSERT_TRUE(clip->IsLoaded());
    EXPECT_EQ(2u, clip->GetTrackCount());
    EXPECT_EQ(4u, clip->GetKeyCount());
    EXPECT_EQ(2.0f, clip->GetDuration());
    EXPECT_EQ(ANI_WRAP_LOOP, clip->GetWrapMode());
    EXPECT_EQ(0u, clip->GetTrack(0).firstKey);
    EXPECT_EQ(3u, clip->GetTrack(0).keyCount);
    EXPECT_EQ(ANI_CHANNEL_ROTATION, clip->GetTrack(0).channelKind);
    EXPECT_EQ(AniHashBoneName("knee"), clip->GetTrack(0).boneHash);
    EXPECT_EQ(3u, clip->GetTrack(1).firstKey);
    EXPECT_EQ(0.6f, clip->GetKeyTimes()[1]);
    // The second key has p = 3 and m = -1, so its third value is -3 and its second tangent is -2.
    EXPECT_EQ(-3.0f, clip->GetKeys()[1].value[2]);
    EXPECT_EQ(-2.0f, clip->GetKeys()[1].tangent[1]);
}

TEST(AniAnimation, EmptyClipIsSixteenBytesAndBindsNothing)
{
    CToolClipWriter writer;
    const std::vector<uint8_t> bytes = writer.Build();
    // The four scalars alone, at four bytes each: track count, key count, duration and wrap mode.
    ASSERT_EQ(16u, bytes.size());
    const auto clip = ReadClip(bytes);
    ASSERT_TRUE(clip->IsLoaded());
    EXPECT_EQ(0u, clip->GetTrackCount());
    const auto skeleton = TwoBones();
    CAniClipSampler sampler;
    sampler.Bind(clip.get(), skeleton.get());
    EXPECT_EQ(0u, sampler.GetBoundTrackCount());
    // Channels come from the skeleton, two for each of its two bones, even when no track is bound.
    EXPECT_EQ(4u, sampler.GetChannelCount());
    CMatVector4 channels[4] = {};
    sampler.Sample(channels, 0.5f);
    EXPECT_EQ(0.0f, channels[0].x);
}

TEST(AniAnimation, SwappedFileSwapsOnlyTheFourScalars)
{
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack("knee", ANI_CHANNEL_TRANSLATION);
    float v[4], t[4];
    KeyVectors(1.5f, -0.25f, v, t);
    writer.AddKey(track, 0.25f, v, t);
    writer.SetDuration(3.5f);
    writer.SetWrapMode(ANI_WRAP_LOOP);
    const std::vector<uint8_t> plain = writer.Build();
    writer.SetSwapped(true);
    const std::vector<uint8_t> swapped = writer.Build();
    ASSERT_EQ(plain.size(), swapped.size());
    // N is swapped; the track record, M's neighbours (key times, keys) are not.
    EXPECT_EQ(0, swapped[0]);
    // The count of 1 is stored as 01 00 00 00, so reversed its 1 lands in the fourth byte. Read
    // without swapping, that is 16777216 tracks.
    EXPECT_EQ(1, swapped[3]);
    // Bytes 4 to 19 are the single track record and 20 to 23 the key count, left out of the
    // comparison. The last eight bytes are the duration and the wrap mode.
    EXPECT_TRUE(std::equal(plain.begin() + 4, plain.begin() + 20, swapped.begin() + 4));
    EXPECT_TRUE(std::equal(plain.begin() + 24, plain.end() - 8, swapped.begin() + 24));
    EXPECT_FALSE(std::equal(plain.end() - 8, plain.end(), swapped.end() - 8));

    const auto a = ReadClip(plain);
    const auto b = ReadClip(swapped, true);
    ASSERT_TRUE(b->IsLoaded());
    EXPECT_EQ(a->GetDuration(), b->GetDuration());
    EXPECT_EQ(a->GetWrapMode(), b->GetWrapMode());
    EXPECT_EQ(a->GetTrack(0).boneHash, b->GetTrack(0).boneHash);
    EXPECT_EQ(a->GetKeyTimes()[0], b->GetKeyTimes()[0]);
    EXPECT_EQ(0, std::memcmp(&a->GetKeys()[0], &b->GetKeys()[0], sizeof(SAniKey)));
    // Read unswapped, the swapped file's track count is far beyond its size.
    EXPECT_FALSE(ReadClip(swapped)->IsLoaded());
}

TEST(AniAnimation, DamagedFilesAreRefused)
{
    struct Case {
        const char* name;
        void (*damage)(CToolClipWriter&);
        size_t cut;  // bytes cut from the end
    };
    // The undamaged clip has three keys. Keys 2 and 3 are asked for in the third case, one too
    // many. In the fourth, the sum of first key and count wraps to 16 in 32 bits, which is still
    // past the end.
    const Case cases[] = {
        {"truncated", [](CToolClipWriter&) {}, 1},
        {"key count beyond the file", [](CToolClipWriter& w) { w.OverrideKeyCount(1000); }, 0},
        {"track keys beyond the key arrays", [](CToolClipWriter& w) { w.OverrideTrack(0, 2, 2); }, 0},
        {"first key beyond the key arrays", [](CToolClipWriter& w) { w.OverrideTrack(0, 0xFFFFFFF0u, 0x20); }, 0},
    };
    for (const Case& c : cases) {
        CToolClipWriter writer;
        const uint32_t track = writer.AddTrack("knee", ANI_CHANNEL_TRANSLATION);
        const float v[4] = {1, 2, 3, 4};
        AddConstant(writer, track, 0.0f, v);
        AddConstant(writer, track, 0.5f, v);
        AddConstant(writer, track, 1.0f, v);
        c.damage(writer);
        std::vector<uint8_t> bytes = writer.Build();
        bytes.resize(bytes.size() - c.cut);
        const auto clip = ReadClip(bytes);
        EXPECT_FALSE(clip->IsLoaded()) << c.name;
        // A refused clip must also look empty, with nothing left over from a partial read.
        EXPECT_EQ(0u, clip->GetTrackCount()) << c.name;
        EXPECT_EQ(0.0f, clip->GetDuration()) << c.name;
    }
    // A channel kind that is neither translation nor rotation would reach
    // the next bone's channels.
    CToolClipWriter writer;
    const float v[4] = {1, 2, 3, 4};
    // With two channels a bone, kind 2 on "knee", bone 1, would be channel 1 x 2 + 2 = 4, one past
    // the skeleton's last.
    AddConstant(writer, writer.AddTrack("knee", 2), 0.0f, v);
    EXPECT_FALSE(ReadClip(writer.Build())->IsLoaded());
}

TEST(AniAnimation, FindKeyIndex)
{
    const auto clip = ReadClip(ThreeKeyClip(ANI_WRAP_CLAMP));
    struct Case {
        uint32_t hint;
        float time;
        int32_t index;
    };
    // The answer is the last key at or before the time, or -1 ahead of the first, counted from the
    // track's own first key. The hint must never change it: the cases start with none
    // (0xFFFFFFFF), behind the time, ahead of it, and at 7, beyond the three keys.
    const Case cases[] = {
        {0xFFFFFFFF, 0.0f, -1}, {0xFFFFFFFF, 0.2f, 0}, {0xFFFFFFFF, 0.59f, 0}, {0xFFFFFFFF, 0.6f, 1},
        {0xFFFFFFFF, 1.0f, 2},  {0, 0.95f, 2},         {2, 0.3f, 0},          {1, 0.1f, -1},
        {7, 0.7f, 1},           {0, 0.65f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, AniFindKeyIndex(c.hint, *clip, c.time, 0)) << c.hint << " " << c.time;
    // The missing bone's track has one key at 0.
    EXPECT_EQ(0, AniFindKeyIndex(0xFFFFFFFF, *clip, 0.5f, 1));
}

TEST(AniAnimation, SamplesHermiteCurvesInBothModes)
{
    const auto skeleton = TwoBones();
    struct Case {
        uint32_t mode;
        float time;
        const char* rule;
    };
    const Case cases[] = {
        {ANI_WRAP_CLAMP, 0.1f, "before the first key: the first key's line"},
        {ANI_WRAP_CLAMP, 0.4f, "first interval"},
        {ANI_WRAP_CLAMP, 0.75f, "second interval"},
        {ANI_WRAP_CLAMP, 0.95f, "after the last key: the last key's line"},
        {ANI_WRAP_CLAMP, 1.2f, "clamps to 1"},
        {ANI_WRAP_CLAMP, -0.5f, "clamps to 0"},
        {ANI_WRAP_LOOP, 1.25f, "loops to 0.25"},
        {ANI_WRAP_LOOP, 0.95f, "from the last key to the first"},
        {ANI_WRAP_LOOP, 0.05f, "before the first key: from the last key a play-through earlier"},
        {ANI_WRAP_LOOP, -0.25f, "negative times wrap too"},
    };
    // A new sampler for each case, so no key hint carries over from the one before.
    for (const Case& c : cases) {
        const auto clip = ReadClip(ThreeKeyClip(c.mode));
        CAniClipSampler sampler;
        sampler.Bind(clip.get(), skeleton.get());
        ASSERT_EQ(1u, sampler.GetBoundTrackCount());
        CMatVector4 channels[4] = {};
        sampler.Sample(channels, c.time);
        const float e = Expected(c.mode, c.time);
        EXPECT_NEAR(e, channels[3].x, 1e-5f) << c.rule;
        EXPECT_NEAR(2.0f * e, channels[3].y, 2e-5f) << c.rule;
        EXPECT_NEAR(-e, channels[3].z, 1e-5f) << c.rule;
        // Only the knee's rotation is driven.
        EXPECT_EQ(0.0f, channels[0].x);
        EXPECT_EQ(0.0f, channels[1].x);
        EXPECT_EQ(0.0f, channels[2].x);
    }
    // An unknown wrap mode samples as clamp.
    {
        std::vector<uint8_t> bytes = ThreeKeyClip(ANI_WRAP_CLAMP);
        // The wrap mode is the file's last four bytes, low byte first, so this sets it to 7.
        bytes[bytes.size() - 4] = 7;
        const auto odd = ReadClip(bytes);
        ASSERT_EQ(7u, odd->GetWrapMode());
        CAniClipSampler sampler;
        sampler.Bind(odd.get(), skeleton.get());
        CMatVector4 channels[4] = {};
        sampler.Sample(channels, 1.3f);
        EXPECT_NEAR(Expected(ANI_WRAP_CLAMP, 1.3f), channels[3].x, 1e-6f);
    }
    // The worked case: clamped at 1, the last key's value plus its tangent x (1 - 0.9).
    const auto clip = ReadClip(ThreeKeyClip(ANI_WRAP_CLAMP));
    CAniClipSampler sampler;
    sampler.Bind(clip.get(), skeleton.get());
    CMatVector4 channels[4] = {};
    sampler.Sample(channels, 1.2f);
    EXPECT_NEAR(0.05f, channels[3].x, 1e-6f);
}

TEST(AniAnimation, AnySamplingOrderGivesTheSameValues)
{
    // Forwards, backwards (stale key hints) and jumping, against fresh samplers.
    const auto skeleton = TwoBones();
    for (uint32_t mode : {ANI_WRAP_CLAMP, ANI_WRAP_LOOP}) {
        const auto clip = ReadClip(ThreeKeyClip(mode));
        std::vector<float> times;
        // Steps of 0.05 up to 1.2 run past the end, so clamping and wrapping are both met on the
        // way up and again on the way down.
        for (int i = 0; i <= 24; ++i)
            times.push_back(i * 0.05f);
        for (int i = 24; i >= 0; --i)
            times.push_back(i * 0.05f);
        for (float t : {0.93f, 0.05f, 0.61f, 0.19f, 0.2f, 0.9f, 0.35f, 1.7f, 0.0f})
            times.push_back(t);
        CAniClipSampler running;
        running.Bind(clip.get(), skeleton.get());
        for (float t : times) {
            CMatVector4 a[4] = {};
            running.Sample(a, t);
            CAniClipSampler fresh;
            fresh.Bind(clip.get(), skeleton.get());
            CMatVector4 b[4] = {};
            fresh.Sample(b, t);
            // Exact equality, as a stale hint may only change where the search starts, never which
            // key it finds. The check against Expected below allows for rounding instead.
            EXPECT_EQ(a[3].x, b[3].x) << "mode " << mode << " time " << t;
            EXPECT_NEAR(Expected(mode, t), a[3].x, 1e-5f) << "mode " << mode << " time " << t;
        }
    }
}

TEST(AniAnimation, FirstKeyAfterZeroReachesItsCurves)
{
    // Bound at time 0, before the first key; the next sample inside the
    // first interval must leave the first key's line.
    const auto skeleton = TwoBones();
    const auto clip = ReadClip(ThreeKeyClip(ANI_WRAP_CLAMP));
    CAniClipSampler sampler;
    sampler.Bind(clip.get(), skeleton.get());
    CMatVector4 channels[4] = {};
    sampler.Sample(channels, 0.0f);
    // The first key's line at 0 is 1 + 2 x (0 - 0.2) = 0.6.
    EXPECT_NEAR(0.6f, channels[3].x, 1e-6f);
    // Staying on that line would give 1.6 here, while the curve gives about 2.78.
    sampler.Sample(channels, 0.5f);
    EXPECT_NEAR(Expected(ANI_WRAP_CLAMP, 0.5f), channels[3].x, 1e-5f);
    EXPECT_EQ(0u, sampler.GetTrackSampler(0).keyHint);
}

TEST(AniAnimation, KeysAtOneTimeDoNotDivideByZero)
{
    CToolClipWriter writer;
    const uint32_t track = writer.AddTrack("hip", ANI_CHANNEL_TRANSLATION);
    const float a[4] = {1, 1, 1, 1};
    const float b[4] = {5, 5, 5, 5};
    AddConstant(writer, track, 0.0f, a);
    // With keys at 0 and 1 the loop's seam has length 0 + 1 - 1 = 0, which a plain division by the
    // interval's length would turn into NaN or infinity.
    AddConstant(writer, track, 1.0f, b);
    writer.SetWrapMode(ANI_WRAP_LOOP);
    const auto clip = ReadClip(writer.Build());
    const auto skeleton = TwoBones();
    CAniClipSampler sampler;
    sampler.Bind(clip.get(), skeleton.get());
    // These times lie on and close to both sides of the seam; -0.0001 wraps to 0.9999. Only
    // finiteness is checked, not which key's value wins.
    for (float t : {0.0f, 0.5f, 0.999f, 1.0f, -0.0001f}) {
        CMatVector4 channels[4] = {};
        sampler.Sample(channels, t);
        EXPECT_TRUE(std::isfinite(channels[0].x)) << t;
    }
}

TEST(AniAnimation, MissingBonesAndEmptyTracksWriteNothing)
{
    CToolClipWriter writer;
    const float v[4] = {9, 9, 9, 9};
    AddConstant(writer, writer.AddTrack("tail", ANI_CHANNEL_TRANSLATION), 0.0f, v);
    AddConstant(writer, writer.AddTrack("wing", ANI_CHANNEL_ROTATION), 0.0f, v);
    // A track without keys still loads, but there is nothing to sample, so it is not bound even
    // though the skeleton has the bone.
    writer.AddTrack("hip", ANI_CHANNEL_ROTATION);  // no keys
    const auto clip = ReadClip(writer.Build());
    ASSERT_TRUE(clip->IsLoaded());
    const auto skeleton = TwoBones();
    CAniClipSampler sampler;
    sampler.Bind(clip.get(), skeleton.get());
    EXPECT_EQ(0u, sampler.GetBoundTrackCount());
    CMatVector4 channels[4];
    // The channels start at -1 and the tracks hold 9, so a write to any channel would show.
    for (CMatVector4& c : channels)
        c.Set(-1, -1, -1, -1);
    sampler.Sample(channels, 0.5f);
    for (const CMatVector4& c : channels)
        EXPECT_EQ(-1.0f, c.x);
    // A null clip clears the sampler.
    sampler.Bind(nullptr, skeleton.get());
    EXPECT_EQ(0u, sampler.GetChannelCount());
}

}  // namespace

#include "tests/support/DiskFiles.h"

#include <filesystem>
#include <unistd.h>

namespace {

TEST(AniAnimation, OpensAFileByName)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("ani_clip_" + std::to_string(getpid()))).string();
    const std::string path = folder + "/walk_01.caf";
    TestWriteDiskFile(path, ThreeKeyClip(ANI_WRAP_LOOP));
    const CAniAnimation clip(path);
    // EXPECT rather than ASSERT, so a failed check still reaches the removal of the folder.
    EXPECT_TRUE(clip.IsLoaded());
    EXPECT_EQ(2.0f, clip.GetDuration());
    EXPECT_EQ(2u, clip.GetTrackCount());
    std::filesystem::remove_all(folder);
}

}  // namespace
