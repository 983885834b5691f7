/*
 * Loads keyed clips from a stream and evaluates them as cubic curves on the channels of a
 * skeleton. Read fills the clip's arrays and marks it loaded only after the tracks have been
 * checked against the key arrays. Bind pairs tracks with channels and prepares one cubic per pair;
 * Sample evaluates these and calls SetInterval again when the time leaves a cubic's range. A
 * sampler reads keys through a kept pointer, so the clip must outlive the binding and stay
 * unchanged. Samplers share one unlocked scratch list, so creating, binding and destroying them
 * must not overlap between threads.
 */
#include "animation/AniAnimation.h"

#include "animation/AniSkeleton.h"
#include "filesystem/FsFileInput.h"

#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Equals uint32_t(-1), so a search result of -1 stored as a hint becomes this value. It is never
// below a key count, which sends the next search straight to bisection.
constexpr uint32_t kNoKey = 0xFFFFFFFF;
constexpr uint32_t kTrackBytes = 16;
// A key's time and record lie apart in the stream, but counting 36 bytes for both lets one count
// check cover the two arrays.
constexpr uint32_t kKeyBytes = 4 + 32;  // the key time and the key record

// A 4-byte field of a raw block: little-endian whatever the stream's marking.
bool ReadRaw32(CBaseStreamIn& stream, uint32_t& value)
{
    if (!BaseReadCheckedSpace(stream, 4))
        return false;
    uint8_t bytes[4];
    stream.Read(bytes, 4);
    value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool ReadRawFloat(CBaseStreamIn& stream, float& value)
{
    uint32_t bits = 0;
    if (!ReadRaw32(stream, bits))
        return false;
    value = std::bit_cast<float>(bits);
    return true;
}

// The (track, channel) pairs of a binding; shared by every clip sampler.
struct SScratchPairs {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // Number of living samplers; the last one to go frees the list.
    uint32_t references = 0;
};
SScratchPairs* g_scratch = nullptr;

}  // namespace

CAniAnimation::CAniAnimation(const std::string& path)
{
    CFsFileInput file(path, false);
    if (file.IsOpen())
        Read(file);
}

void CAniAnimation::Reset()
{
    wrapMode = ANI_WRAP_CLAMP;
    trackCount = 0;
    duration = 0.0f;
    tracks.Clear();
    keyTimes.Clear();
    keys.Clear();
    loaded = false;
}

bool CAniAnimation::Read(CBaseStreamIn& stream)
{
    // Clearing first means that a refused track count already leaves an empty clip, with nothing
    // left of an earlier Read.
    Reset();
    uint32_t n = 0;
    if (!BaseReadCheckedCount(stream, n, kTrackBytes))
        return false;
    tracks.Resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        SAniTrack& track = tracks[i];
        if (!ReadRaw32(stream, track.firstKey) || !ReadRaw32(stream, track.keyCount) ||
            !ReadRaw32(stream, track.channelKind) || !ReadRaw32(stream, track.boneHash)) {
            Reset();
            return false;
        }
    }
    uint32_t m = 0;
    if (!BaseReadCheckedCount(stream, m, kKeyBytes)) {
        Reset();
        return false;
    }
    keyTimes.Resize(m);
    keys.Resize(m);
    bool good = true;
    // All key times come first, then the key records, each with four values followed by four
    // tangents.
    for (uint32_t i = 0; i < m && good; ++i)
        good = ReadRawFloat(stream, keyTimes[i]);
    for (uint32_t i = 0; i < m && good; ++i) {
        for (uint32_t j = 0; j < 4 && good; ++j)
            good = ReadRawFloat(stream, keys[i].value[j]);
        for (uint32_t j = 0; j < 4 && good; ++j)
            good = ReadRawFloat(stream, keys[i].tangent[j]);
    }
    float seconds = 0.0f;
    uint32_t mode = 0;
    if (!good || !BaseReadChecked(stream, seconds) || !BaseReadChecked(stream, mode)) {
        Reset();
        return false;
    }
    // A track's keys must lie in the key arrays, and it drives one of the
    // two channels of its bone.
    for (uint32_t i = 0; i < n; ++i) {
        // Testing firstKey first keeps m - firstKey from wrapping, and the sum firstKey +
        // keyCount, which could wrap, is never formed. With m = 10, firstKey = 8 and keyCount = 3
        // the test is 3 > 2 and the clip is refused.
        const SAniTrack& track = tracks[i];
        if (track.firstKey > m || track.keyCount > m - track.firstKey || track.channelKind > ANI_CHANNEL_ROTATION) {
            Reset();
            return false;
        }
    }
    trackCount = n;
    duration = seconds;
    // The mode is stored as read; Bind maps unknown values to clamp.
    wrapMode = mode;
    loaded = true;
    return true;
}

int32_t AniFindKeyIndex(uint32_t hint, const CAniAnimation& clip, float time, uint32_t track)
{
    // Needs key times that ascend within the track. Of several keys at one time, the last is
    // found.
    const SAniTrack& t = clip.GetTrack(track);
    const uint32_t k = t.keyCount;
    const float* times = clip.GetKeyTimes() + t.firstKey;
    // Time that moves forward in small steps stays in the hinted interval or enters one just after
    // it. With times 0, 0.25, 0.5, 0.75, hint 0 and time 0.6, the third test returns 2. A time
    // before the hinted key goes to the bisection.
    if (hint < k && times[hint] <= time) {
        if (hint + 1 >= k || time < times[hint + 1])
            return int32_t(hint);
        if (hint + 2 >= k || time < times[hint + 2])
            return int32_t(hint + 1);
        if (hint + 3 >= k || time < times[hint + 3])
            return int32_t(hint + 2);
    }
    uint32_t lo = 0;
    uint32_t hi = k;
    // The key sought, if there is one, stays in [lo, hi), and a key at hi, if any, is later than
    // time. With times 0, 0.25, 0.5, 0.75 and time 0.8, mid is 2, then lo becomes 3 and 3 is
    // returned. A time before the first key shrinks hi to 0 and ends the loop.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (times[mid] > time)
            hi = mid;
        else if (mid + 1 < hi && time >= times[mid + 1])
            lo = mid + 1;
        else
            return int32_t(mid);
    }
    return -1;
}

CAniClipSampler::CAniClipSampler()
{
    if (g_scratch == nullptr) {
        g_scratch = new SScratchPairs;
        g_scratch->pairs.reserve(100);
    }
    ++g_scratch->references;
}

CAniClipSampler::~CAniClipSampler()
{
    if (--g_scratch->references == 0) {
        delete g_scratch;
        g_scratch = nullptr;
    }
}

void CAniClipSampler::Bind(const CAniAnimation* newClip, const CAniSkeleton* skeleton)
{
    // With no bound tracks Sample writes nothing; the clip pointer is still kept for GetClip.
    if (newClip == nullptr || skeleton == nullptr) {
        clip = newClip;
        boundTrackCount = 0;
        channelCount = 0;
        trackSamplers.Clear();
        return;
    }
    clip = newClip;
    // A mode other than loop is taken as clamp, so every track has a curve.
    wrapMode = clip->GetWrapMode() == ANI_WRAP_LOOP ? ANI_WRAP_LOOP : ANI_WRAP_CLAMP;
    std::vector<std::pair<uint32_t, uint32_t>>& pairs = g_scratch->pairs;
    pairs.clear();
    for (uint32_t j = 0; j < clip->GetTrackCount(); ++j) {
        const SAniTrack& track = clip->GetTrack(j);
        const int32_t bone = skeleton->FindBone(track.boneHash);
        // A track without keys has no value to give.
        if (bone < 0 || track.keyCount == 0)
            continue;
        // The rotation of bone 3 gives channel 1 + 2 x 3 = 7. If two tracks drive one channel,
        // Sample writes both in clip order and the later one stands.
        pairs.emplace_back(j, track.channelKind + 2 * uint32_t(bone));
    }
    trackSamplers.Resize(uint32_t(pairs.size()));
    for (uint32_t i = 0; i < pairs.size(); ++i) {
        SAniTrackSampler& s = trackSamplers[i];
        s.track = pairs[i].first;
        s.channel = pairs[i].second;
        // Must be set before SetInterval, which passes the hint to the search.
        s.keyHint = kNoKey;
        SetInterval(s, 0.0f, wrapMode);
    }
    boundTrackCount = uint32_t(pairs.size());
    channelCount = 2 * skeleton->GetBoneCount();
}

void CAniClipSampler::SetInterval(SAniTrackSampler& s, float time, uint32_t mode) const
{
    if (mode != ANI_WRAP_CLAMP && mode != ANI_WRAP_LOOP)
        return;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const SAniTrack& track = clip->GetTrack(s.track);
    const uint32_t f = track.firstKey;
    const uint32_t k = track.keyCount;
    const float* times = clip->GetKeyTimes();
    const SAniKey* keys = clip->GetKeys();
    const int32_t i = AniFindKeyIndex(s.keyHint, *clip, time, s.track);

    // The search's answer holds from key i's time up to the next key's.
    s.validFrom = i < 0 ? -kInfinity : times[f + uint32_t(i)];
    // For i = -1 this picks key 0, so the range before the keys ends at the first key's time.
    // After the last key it is open.
    s.validTo = uint32_t(i + 1) < k ? times[f + uint32_t(i + 1)] : kInfinity;
    s.keyHint = uint32_t(i);

    uint32_t from = 0;
    uint32_t to = 0;
    float t0 = 0.0f;
    float t1 = 0.0f;
    bool single = false;
    if (i >= 0 && uint32_t(i) + 1 < k) {
        // Between two keys: the same in either mode.
        from = f + uint32_t(i);
        to = from + 1;
        t0 = times[from];
        t1 = times[to];
    } else if (mode == ANI_WRAP_CLAMP) {
        // Outside the keys a clamped curve follows the end key's tangent as a straight line. With
        // value 2 and tangent 3 at time 0.8, time 0.9 gives 2 + 3 x 0.1 = 2.3.
        from = i < 0 ? f : f + k - 1;
        single = true;
    } else {
        // Outside the keys a loop runs from the last key round to the first.
        const float tFirst = times[f];
        const float tLast = times[f + k - 1];
        from = f + k - 1;
        to = f;
        // Moving one end by a whole play-through keeps t0 below t1 across the seam. With first key
        // 0.1 and last key 0.9, time 0.05 lies between -0.1 and 0.1, at u = 0.75, and time 0.95
        // between 0.9 and 1.1, at u = 0.25.
        t0 = i < 0 ? tLast - 1.0f : tLast;
        t1 = i < 0 ? tFirst : tFirst + 1.0f;
    }
    const float length = t1 - t0;
    // Keys at one time (only in a damaged file) give the first key's line
    // rather than a division by zero.
    if (!single && !(length > 0.0f))
        single = true;
    const SAniKey& a = keys[from];
    if (single) {
        s.start = times[from];
        s.inverseLength = 1.0f;
        for (int c = 0; c < 4; ++c) {
            s.a[c] = 0.0f;
            s.b[c] = 0.0f;
            s.c[c] = a.tangent[c];
            s.d[c] = a.value[c];
        }
        return;
    }
    const SAniKey& b = keys[to];
    s.start = t0;
    s.inverseLength = 1.0f / length;
    for (int c = 0; c < 4; ++c) {
        // Tangents are per unit of normalised time, so they are scaled by the interval's length to
        // become derivatives in u. The cubic then gives a.value at u = 0 and b.value at u = 1. For
        // values 1 and 3 with zero tangents the coefficients are -4, 6, 0, 1, and u = 0.5 gives 2.
        const float ma = length * a.tangent[c];
        const float mb = length * b.tangent[c];
        s.a[c] = 2.0f * (a.value[c] - b.value[c]) + ma + mb;
        s.b[c] = 3.0f * (b.value[c] - a.value[c]) - 2.0f * ma - mb;
        s.c[c] = ma;
        s.d[c] = a.value[c];
    }
}

void CAniClipSampler::Sample(CMatVector4* channels, float time)
{
    if (wrapMode == ANI_WRAP_CLAMP) {
        time = MatClamp(time, 0.0f, 1.0f);
    } else if (wrapMode == ANI_WRAP_LOOP) {
        // fmod keeps the sign of its argument, so -0.25 stays -0.25 and becomes 0.75 below.
        time = std::fmod(time, 1.0f);
        // Times before 0 wrap like those after 1.
        if (time < 0.0f)
            time += 1.0f;
        // A tiny negative time plus 1 can round to exactly 1, which has to count as the start.
        if (time >= 1.0f)
            time = 0.0f;
    }
    for (uint32_t i = 0; i < boundTrackCount; ++i) {
        SAniTrackSampler& s = trackSamplers[i];
        // The negated test also refits when time is not a number.
        if (!(time >= s.validFrom && time < s.validTo))
            SetInterval(s, time, wrapMode);
        const float u = (time - s.start) * s.inverseLength;
        float out[4];
        // Quaternions are interpolated per component and leave here unnormalised;
        // AniQuaternionToMatrix rescales them.
        for (int c = 0; c < 4; ++c)
            out[c] = ((s.a[c] * u + s.b[c]) * u + s.c[c]) * u + s.d[c];
        channels[s.channel].CopyFrom(out);
    }
}

void AniSampleScalar(CAniClipSampler& sampler, CMatVector4* channels, float time)
{
    // A plain function, so that its address can stand in an operations table.
    sampler.Sample(channels, time);
}
