// The parameter records the particle templates share: particle count and
// life, particle look, colour and size over a particle's life with its key
// lists, lighting layer and motion. Each record carries its own version in
// the effect file and is read with defaults for what an older version lacks;
// lengths are scaled and axes converted once, after reading.
#pragma once

#include "fendrix/include/FdxMath.h"

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

class CBaseStreamIn;
class CBaseStreamOut;
class CFdxManager;

// The most particles the manager's shared particle buffers hold.
constexpr uint32_t FdxMaxParticleCount = 2000;
constexpr float FdxLargestFloat = FLT_MAX;

struct SFdxParticleCount {
    SFdxParticleCount() { SetDefaults(); }
    void SetDefaults();
    // fmod(x, 1), or 1 - fmod(x, 1) with the flag set.
    float WrapPhase(float x) const;

    uint32_t maxCount;  // never above FdxMaxParticleCount
    float lifetime;     // seconds
    uint8_t flag;
};

struct SFdxParticleLook {
    static constexpr uint32_t kMaxFrames = 64;
    static constexpr uint32_t kTextureNameSize = 256;

    SFdxParticleLook() { SetDefaults(); }
    void SetDefaults();
    // Nothing is scaled in a look.
    void Scale(float) {}
    // The largest size multiplier among the frames in use.
    void UpdateMaxFrameSize();

    // x: vertex colour into ramp colour, y: vertex alpha into size,
    // z: random size variance, w: random spin variance.
    CMatVector4 varianceHeader;
    // Per frame u offset, v offset, uv size, size multiplier; after the last
    // frame in use a copy of frame 0.
    CMatVector4 frames[kMaxFrames + 1];
    uint32_t frameCount;  // 1 to kMaxFrames
    float spinSpeed;      // radians per second
    char textureName[kTextureNameSize];  // file name only, NUL-terminated
    uint32_t blendMode;
    uint32_t shape;  // 0 billboard, 1 splint, 2 spark, 3 plate
    uint8_t animated;
    float frameRate;  // passes through the frames over one particle life
    float maxFrameSize;
};

struct SFdxColorKey {
    float r;
    float g;
    float b;
    float t;
};

struct SFdxScalarKey {
    float value;
    float t;
};

struct SFdxColorSizeRamp {
    static constexpr uint32_t kTableSize = 16;

    SFdxColorSizeRamp() { SetDefaults(); }
    void SetDefaults();
    // Every size key x s, then Bake.
    void Scale(float s);
    // fadeInEnd at least 1e-5, fadeOutStart at most 0.99999; stores both
    // and their reciprocals 1 / fadeInEnd and 1 / (1 - fadeOutStart).
    void SetFadeEnvelope(float fadeInEnd, float fadeOutStart);
    // The table from the keys: entry i at t = i / 16 for i = 0..14, entry
    // 15 the last keys; then the largest size. Needs two keys of each list.
    void Bake();

    CMatVector4 table[kTableSize];  // r, g, b, size
    CMatVector4 alphaPair;          // alpha at birth, alpha at death
    // fade-in end, fade-out start, 1 / fade-in end, 1 / (1 - fade-out start)
    CMatVector4 fadeEnvelope;
    float maxSize;
    uint8_t ignoreFadeRange;
    std::vector<SFdxColorKey> colorKeys;
    std::vector<SFdxScalarKey> sizeKeys;
};

struct SFdxLightingLayer {
    SFdxLightingLayer() { SetDefaults(); }
    void SetDefaults();

    uint8_t lit;
    uint8_t normalMapped;
    std::string normalMapName;
    float lightValue1;
    float lightValue2;
};

// Motion flags.
constexpr uint32_t FdxMotionNoStop = 0x1;
constexpr uint32_t FdxMotionWrapPhaseVariance = 0x2;
constexpr uint32_t FdxMotionOldShell = 0x4;  // only in old files
constexpr uint32_t FdxMotionWorldSimulation = 0x8;
constexpr uint32_t FdxMotionWorldAcceleration = 0x10;

// 29 words; the kinds name them by number. Words 0..27 are floats, word 28
// (the motion flags) is a u32 and is kept apart in motionFlags.
struct SFdxParticleMotion {
    static constexpr uint32_t kFloatWordCount = 28;
    enum EWord : uint32_t {
        LifeVariance = 0,
        BirthSpread = 1,
        TimeOffset = 2,
        TimeScale = 3,
        DirectionOffset = 4,  // 4..6
        Speed = 7,
        VolumeRadii = 8,  // 8..10
        Shell = 11,
        DirectionSpread = 12,  // 12..14
        SpeedVariance = 15,
        SpareValues = 16,  // 16..18
        StopTime = 19,
        SwirlRadius = 20,
        SwirlRate = 21,
        SwirlRadiusVariance = 22,
        SwirlRateVariance = 23,
        Acceleration = 24,  // 24..26
        Deceleration = 27,
    };

    SFdxParticleMotion() { SetDefaults(); }
    void SetDefaults();

    void SetLifeVariance(float value) { words[LifeVariance] = value; }
    // A value not above 0 becomes 1e-4.
    void SetBirthSpread(float value);
    // Time offset x, time scale 1 - x.
    void SetTimeOffset(float x);
    void SetDirectionOffset(const CMatVector3& v);
    void SetSpeed(float value) { words[Speed] = value; }
    void SetVolumeRadii(const CMatVector3& v);
    void SetShell(float value) { words[Shell] = value; }
    // A vector shorter than 1e-5 becomes (1e-4, 1e-4, 1e-4).
    void SetDirectionSpread(const CMatVector3& v);
    void SetSpeedVariance(float value) { words[SpeedVariance] = value; }
    void SetAcceleration(const CMatVector3& v);
    void SetMotionFlag(uint32_t bits, bool on);

    uint32_t GetMotionFlags() const { return motionFlags; }
    bool HasMotionFlag(uint32_t bits) const { return (motionFlags & bits) != 0; }

    // speed / (2 x deceleration) unless NoStop is set or the deceleration
    // is 0; else the largest float.
    void UpdateStopTime();

    float words[kFloatWordCount];
    uint32_t motionFlags;
};

// Readers take the record's own version from the stream and fail (false)
// on a record cut short or holding values the record cannot hold (a key or
// frame count past the stream's bytes or the record's limits); the record
// is then not to be used. Writers write the newest version.
bool ReadParticleCount(CBaseStreamIn& stream, SFdxParticleCount& record);
void WriteParticleCount(CBaseStreamOut& stream, const SFdxParticleCount& record);
bool ReadParticleLook(CBaseStreamIn& stream, SFdxParticleLook& record);
bool ReadColorSizeRamp(CBaseStreamIn& stream, SFdxColorSizeRamp& record);
bool ReadLightingLayer(CBaseStreamIn& stream, SFdxLightingLayer& record);
void WriteLightingLayer(CBaseStreamOut& stream, const SFdxLightingLayer& record);
bool ReadParticleMotion(CBaseStreamIn& stream, SFdxParticleMotion& record);
// Lengths x s, then the four-word groups into the manager's axes; the stop
// time is kept.
void ScaleParticleMotion(SFdxParticleMotion& record, const CFdxManager& manager, float s);

// The key list records: u32 count, then count keys. A count the stream
// cannot hold fails the read and leaves the list as it was.
bool ReadColorKeys(CBaseStreamIn& stream, std::vector<SFdxColorKey>& keys);
bool ReadScalarKeys(CBaseStreamIn& stream, std::vector<SFdxScalarKey>& keys);
void WriteColorKeys(CBaseStreamOut& stream, const std::vector<SFdxColorKey>& keys);
void WriteScalarKeys(CBaseStreamOut& stream, const std::vector<SFdxScalarKey>& keys);

// The key search shared by the ramp bake and the point light's curves: the
// lower key starts as key 0 at t 0, the upper as key 1 at t 1.1; then each
// key in list order with t <= x and t above the lower t becomes the lower,
// each with t > x and t below the upper t the upper (ties keep the earlier
// key). The list must hold two keys at least.
template <typename Key>
void FdxFindKeys(const std::vector<Key>& keys, float x, uint32_t& lower, float& lowerT, uint32_t& upper,
                 float& upperT)
{
    lower = 0;
    lowerT = 0.0f;
    upper = 1;
    upperT = 1.1f;
    for (uint32_t k = 0; k < keys.size(); ++k) {
        const float t = keys[k].t;
        if (x >= t && t > lowerT) {
            lower = k;
            lowerT = t;
        }
        if (t > x && t < upperT) {
            upper = k;
            upperT = t;
        }
    }
}

// The fraction between the keys FdxFindKeys gives for x: (x - lower t) /
// (upper t - lower t), or 0 where both times meet (an x below the lower
// key's time).
template <typename Key>
float FdxFindKeyFraction(const std::vector<Key>& keys, float x, uint32_t& lower, uint32_t& upper)
{
    float lowerT = 0.0f;
    float upperT = 0.0f;
    FdxFindKeys(keys, x, lower, lowerT, upper, upperT);
    const float span = upperT - lowerT;
    return span > 0.0f ? (x - lowerT) / span : 0.0f;
}

// The key curves at x, straight between the keys FdxFindKeys gives. The
// list must hold two keys at least.
CMatVector3 FdxEvaluateColorKeys(const std::vector<SFdxColorKey>& keys, float x);
float FdxEvaluateScalarKeys(const std::vector<SFdxScalarKey>& keys, float x);
