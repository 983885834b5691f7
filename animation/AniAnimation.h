// Animation clips (".caf"): keyed translation and rotation tracks of a
// skeleton's bones over one play-through in normalised time, and the clip
// sampler that binds a clip's tracks to a skeleton's channels and samples
// them as piecewise cubic Hermite curves, clamped or looping.
#pragma once

#include "animation/AniArray.h"
#include "base/BaseStream.h"
#include "math/MatVector.h"

#include <cstdint>
#include <string>

class CAniSkeleton;

// Channel 2b is bone b's translation, channel 2b + 1 its rotation quaternion.
constexpr uint32_t ANI_CHANNEL_TRANSLATION = 0;
constexpr uint32_t ANI_CHANNEL_ROTATION = 1;

constexpr uint32_t ANI_WRAP_CLAMP = 0;
constexpr uint32_t ANI_WRAP_LOOP = 1;

struct SAniTrack {
    uint32_t firstKey;
    uint32_t keyCount;
    uint32_t channelKind;  // ANI_CHANNEL_*
    uint32_t boneHash;     // CBaseChecksum32 of the bone's name
};

struct SAniKey {
    float value[4];
    float tangent[4];  // derivative with respect to normalised time
};

class CAniAnimation {
public:
    CAniAnimation() = default;
    // Opens the file through the file system (a missing file goes to its
    // error path) and reads it; a refused file leaves an empty clip.
    explicit CAniAnimation(const std::string& path);

    // Reads a clip. Counts are checked against what the stream holds and
    // every track's keys must lie in the key arrays; a refused clip is empty
    // and the result false.
    bool Read(CBaseStreamIn& stream);

    bool IsLoaded() const { return loaded; }
    float GetDuration() const { return duration; }
    uint32_t GetWrapMode() const { return wrapMode; }
    uint32_t GetTrackCount() const { return trackCount; }
    uint32_t GetKeyCount() const { return keyTimes.Size(); }
    const SAniTrack& GetTrack(uint32_t i) const { return tracks[i]; }
    const float* GetKeyTimes() const { return keyTimes.Data(); }
    const SAniKey* GetKeys() const { return keys.Data(); }

private:
    void Reset();

    uint32_t wrapMode = ANI_WRAP_CLAMP;
    uint32_t trackCount = 0;
    float duration = 0.0f;  // seconds of one play-through
    CAniArray<SAniTrack> tracks;
    CAniArray<float> keyTimes;
    CAniArray<SAniKey> keys;
    bool loaded = false;
};

// The index, relative to the track's first key, of the last key whose time
// is at most time; -1 before the first key or for a track without keys. The
// hint and the three keys after it are tried before a binary search.
int32_t AniFindKeyIndex(uint32_t hint, const CAniAnimation& clip, float time, uint32_t track);

// The cached cubic of one bound track: value at local parameter
// s = (t - start) x inverse length is ((a s + b) s + c) s + d per component.
struct SAniTrackSampler {
    float start;
    float inverseLength;
    uint32_t channel;  // 2 x bone + channel kind
    uint32_t track;
    uint32_t keyHint;  // 0xFFFFFFFF before the first key
    // The times for which the search result, and so the cubic, holds.
    float validFrom;
    float validTo;
    float a[4], b[4], c[4], d[4];
};

class CAniClipSampler {
public:
    CAniClipSampler();
    ~CAniClipSampler();
    CAniClipSampler(const CAniClipSampler&) = delete;
    CAniClipSampler& operator=(const CAniClipSampler&) = delete;

    // A null clip (or skeleton) clears the sampler. Tracks whose bone the
    // skeleton lacks, and tracks without keys, are skipped. A clip whose
    // wrap mode is neither clamp nor loop samples as clamp.
    void Bind(const CAniAnimation* clip, const CAniSkeleton* skeleton);
    // Sets up the cached cubic of one track for a time.
    void SetInterval(SAniTrackSampler& sampler, float time, uint32_t mode) const;
    // Writes every bound track's value at a normalised time into the
    // channels (2 x the skeleton's bone count); other channels are untouched.
    void Sample(CMatVector4* channels, float time);

    const CAniAnimation* GetClip() const { return clip; }
    uint32_t GetBoundTrackCount() const { return boundTrackCount; }
    uint32_t GetChannelCount() const { return channelCount; }
    uint32_t GetWrapMode() const { return wrapMode; }
    const SAniTrackSampler& GetTrackSampler(uint32_t i) const { return trackSamplers[i]; }

private:
    const CAniAnimation* clip = nullptr;
    uint32_t boundTrackCount = 0;
    CAniArray<SAniTrackSampler> trackSamplers;
    uint32_t channelCount = 0;
    uint32_t wrapMode = ANI_WRAP_CLAMP;
};

// The scalar form of the sampling operation.
void AniSampleScalar(CAniClipSampler& sampler, CMatVector4* channels, float time);
