/*
 * Turns the records of an effect file into the values the particle templates use, and fills the
 * same records with defaults when there is no file. Each reader takes the record's version first,
 * then follows that version's layout, supplying fixed values for fields it lacks. CRecordReader
 * carries one success flag through a chain of reads, while key lists, texture names and strings
 * are read directly from the same stream, so both must stay in file order. Derived values, such as
 * the ramp table, the largest sizes and the stop time, are recomputed at the end of a successful
 * read. ScaleParticleMotion is a separate step that works on a record already filled.
 */
#include "fendrix/core/FdxParticleRecords.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxManager.h"

#include <cmath>
#include <cstring>

namespace {

// Reads in order until the first value the stream cannot deliver; from
// then on nothing is read and the record counts as failed.
class CRecordReader {
public:
    explicit CRecordReader(CBaseStreamIn& stream) : stream(stream) {}

    template <typename T>
    CRecordReader& operator()(T& value)
    {
        // After one failure the later calls in a chain do nothing, so a caller may string reads
        // together and test Ok once at the end.
        if (ok)
            ok = BaseReadChecked(stream, value);
        return *this;
    }
    CRecordReader& Vector4(CMatVector4& v) { return (*this)(v.x)(v.y)(v.z)(v.w); }
    CRecordReader& Words(float* words, uint32_t first, uint32_t last)
    {
        // The last index is included: Words(words, 24, 27) reads four values.
        for (uint32_t i = first; i <= last; ++i)
            (*this)(words[i]);
        return *this;
    }
    bool Ok() const { return ok; }
    // Lets a read made past this class, straight on the stream, count against the same final Ok
    // test.
    void Fail() { ok = false; }
    CBaseStreamIn& Stream() { return stream; }

private:
    CBaseStreamIn& stream;
    bool ok = true;
};

// Blend numbers of old looks to today's.
uint32_t RenumberOldBlendMode(uint32_t mode)
{
    // Indexed by the old number: old 1 becomes 2 and old 5 becomes 1. Numbers from 6 up pass
    // unchanged.
    static const uint32_t kNewModes[] = {0, 2, 3, 4, 5, 1};
    return mode < 6 ? kNewModes[mode] : mode;
}

// Keeps the file name and extension of a stored texture path: drive and
// directories are dropped, the name cut to 255 characters and the
// extension (with its dot) to 19.
void KeepFileName(char (&name)[SFdxParticleLook::kTextureNameSize])
{
    constexpr size_t kMaxName = 255;
    constexpr size_t kMaxExtension = 19;
    // The stored bytes need not hold a terminator, and the string built next would otherwise run
    // past the array.
    name[SFdxParticleLook::kTextureNameSize - 1] = '\0';
    const std::string path(name);
    // The colon counts as a separator too, so "C:smoke.dds" gives "smoke.dds".
    const size_t slash = path.find_last_of("\\/:");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is sought after the directories are gone, so one in a directory name is not taken
    // for the extension. The last dot decides: "a.b.dds" splits into "a.b" and ".dds".
    const size_t dot = file.find_last_of('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
    if (stem.size() > kMaxName)
        stem.resize(kMaxName);
    if (extension.size() > kMaxExtension)
        extension.resize(kMaxExtension);
    std::string kept = stem + extension;
    // The two caps together would allow 274 characters, but only 255 fit before the terminator.
    if (kept.size() >= SFdxParticleLook::kTextureNameSize)
        kept.resize(SFdxParticleLook::kTextureNameSize - 1);
    // Clearing the whole array removes the tail of the longer path and supplies the terminator;
    // kept is a separate copy, so nothing is lost.
    std::memset(name, 0, sizeof(name));
    std::memcpy(name, kept.data(), kept.size());
}

// The three words of a motion vector from first on.
void SetVectorWords(float* words, uint32_t first, const CMatVector3& v)
{
    // The fourth word of the group is left alone, since it holds a value of its own such as the
    // speed, shell or deceleration.
    words[first] = v.x;
    words[first + 1] = v.y;
    words[first + 2] = v.z;
}

}  // namespace

// ---------------------------------------------------------------------------
// Particle count

void SFdxParticleCount::SetDefaults()
{
    maxCount = 250;
    lifetime = 2.0f;
    flag = 0;
}

float SFdxParticleCount::WrapPhase(float x) const
{
    // An x of 2.25 gives 0.25, or 0.75 with the flag. fmod keeps the sign of x, so a negative x
    // stays at or below 0 before the flag is applied.
    const float wrapped = std::fmod(x, 1.0f);
    return flag != 0 ? 1.0f - wrapped : wrapped;
}

bool ReadParticleCount(CBaseStreamIn& stream, SFdxParticleCount& record)
{
    CRecordReader read(stream);
    uint32_t version = 0;
    uint32_t maxCount = 0;
    float lifetime = 0.0f;
    read(version)(maxCount)(lifetime);
    uint8_t flag = 0;
    // The flag's stored form depends on the version: below 2 the word is consumed only to keep the
    // stream in step, version 2 holds a u32 where just 1 means set, and later versions hold a
    // byte.
    if (version < 2) {
        uint32_t ignored = 0;
        read(ignored);
    } else if (version == 2) {
        uint32_t stored = 0;
        read(stored);
        flag = stored == 1 ? 1 : 0;
    } else {
        read(flag);
    }
    // Everything was read into locals, so a failed read leaves the record unchanged.
    if (!read.Ok())
        return false;
    record.maxCount = maxCount > FdxMaxParticleCount ? FdxMaxParticleCount : maxCount;
    record.lifetime = lifetime;
    record.flag = flag;
    return true;
}

void WriteParticleCount(CBaseStreamOut& stream, const SFdxParticleCount& record)
{
    // The 3 must match the layout written here: ReadParticleCount expects a one-byte flag from
    // that version on.
    stream.WriteUInt32(3).WriteUInt32(record.maxCount).WriteFloat(record.lifetime).WriteUInt8(record.flag);
}

// ---------------------------------------------------------------------------
// Particle look

void SFdxParticleLook::SetDefaults()
{
    varianceHeader.Set(0.15f, 0.0f, 0.0f, 1.0f);
    for (CMatVector4& frame : frames)
        frame.Set(0.0f, 0.0f, 0.0f, 0.0f);
    frames[0].Set(0.0f, 0.0f, 0.125f, 1.0f);
    // With one frame in use, entry 1 is the closing copy of frame 0.
    frames[1] = frames[0];
    frameCount = 1;
    spinSpeed = 3.14159265f;
    std::memset(textureName, 0, sizeof(textureName));
    std::strcpy(textureName, "std_particles.dds");
    blendMode = 1;
    shape = 0;
    animated = 0;
    frameRate = 1.0f;
    UpdateMaxFrameSize();
}

void SFdxParticleLook::UpdateMaxFrameSize()
{
    // Starting from 0 means negative multipliers never count. The closing copy of frame 0 is
    // outside the loop.
    maxFrameSize = 0.0f;
    for (uint32_t i = 0; i < frameCount && i < kMaxFrames; ++i)
        if (frames[i].w > maxFrameSize)
            maxFrameSize = frames[i].w;
}

// Most fields go straight into the record as they are read, so a failure can leave it partly
// overwritten.
bool ReadParticleLook(CBaseStreamIn& stream, SFdxParticleLook& record)
{
    CRecordReader read(stream);
    uint32_t version = 0;
    read(version).Vector4(record.varianceHeader)(record.spinSpeed);
    uint32_t count = 0;
    if (!read(count).Ok())
        return false;
    // One to 64 frames; a count outside that is no look at all.
    if (count < 1 || count > SFdxParticleLook::kMaxFrames)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        read.Vector4(record.frames[i]);
    // The array has one entry more than kMaxFrames, so a count of 64 still has room for the copy
    // at index 64.
    record.frames[count] = record.frames[0];
    record.frameCount = count;
    char name[SFdxParticleLook::kTextureNameSize];
    // The name is a fixed block read past the reader, so the space is checked first and a shortage
    // is reported through Fail.
    if (read.Ok() && BaseReadCheckedSpace(stream, sizeof(name)))
        stream.Read(name, sizeof(name));
    else
        read.Fail();
    read(record.blendMode);
    if (version < 2) {
        record.blendMode = RenumberOldBlendMode(record.blendMode);
        record.animated = 0;
    } else if (version <= 4) {
        uint32_t stored = 0;
        read(stored);
        record.animated = stored == 1 ? 1 : 0;
    } else {
        read(record.animated);
    }
    // A single frame has nothing to step through, so the stored flag is dropped.
    if (record.animated != 0 && count == 1)
        record.animated = 0;
    record.shape = 0;
    if (version >= 3)
        read(record.shape);
    record.frameRate = 1.0f;
    if (version >= 4)
        read(record.frameRate);
    if (!read.Ok())
        return false;
    // The raw name reaches the record only after the last read has succeeded, then is cut to its
    // file name in place.
    std::memcpy(record.textureName, name, sizeof(name));
    KeepFileName(record.textureName);
    record.UpdateMaxFrameSize();
    return true;
}

// ---------------------------------------------------------------------------
// Colour and size ramp

void SFdxColorSizeRamp::SetDefaults()
{
    alphaPair.Set(1.0f, 1.0f, 0.0f, 0.0f);
    // The last two values are the reciprocals: 1 / 0.1 and 1 / (1 - 0.9) are both 10.
    fadeEnvelope.Set(0.1f, 0.9f, 10.0f, 10.0f);
    ignoreFadeRange = 0;
    colorKeys = {{1.0f, 1.0f, 0.95f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.35f}, {0.6f, 0.1f, 0.0f, 1.0f}};
    sizeKeys = {{0.15f, 0.0f}, {0.29f, 0.14f}, {0.35f, 0.3f}, {0.4f, 1.0f}};
    Bake();
}

void SFdxColorSizeRamp::Scale(float s)
{
    // The keys themselves are changed, so a later Bake keeps the scale and a second call
    // multiplies again.
    for (SFdxScalarKey& key : sizeKeys)
        key.value *= s;
    Bake();
}

void SFdxColorSizeRamp::SetFadeEnvelope(float fadeInEnd, float fadeOutStart)
{
    // Both limits keep the divisions below away from zero. Inputs 0.25 and 0.5 are stored as 0.25,
    // 0.5, 4, 2.
    if (fadeInEnd < 1e-5f)
        fadeInEnd = 1e-5f;
    if (fadeOutStart > 0.99999f)
        fadeOutStart = 0.99999f;
    fadeEnvelope.Set(fadeInEnd, fadeOutStart, 1.0f / fadeInEnd, 1.0f / (1.0f - fadeOutStart));
}

void SFdxColorSizeRamp::Bake()
{
    // The readers refuse shorter lists; a list made in memory with fewer
    // than two keys leaves the table as it is.
    if (colorKeys.size() < 2 || sizeKeys.size() < 2)
        return;
    const SFdxColorKey& firstColor = colorKeys.front();
    const SFdxColorKey& lastColor = colorKeys.back();
    // The end entries take the first and last keys in list order, whatever their times are.
    table[0].Set(firstColor.r, firstColor.g, firstColor.b, sizeKeys.front().value);
    table[kTableSize - 1].Set(lastColor.r, lastColor.g, lastColor.b, sizeKeys.back().value);
    for (uint32_t i = 1; i + 1 < kTableSize; ++i) {
        // With the default keys, entry 8 is at 0.5. Its size lies between the keys at 0.3 and 1:
        // the fraction is 0.2 / 0.7, giving about 0.364.
        const float a = float(i) / float(kTableSize);
        const CMatVector3 color = FdxEvaluateColorKeys(colorKeys, a);
        table[i].Set(color.x, color.y, color.z, FdxEvaluateScalarKeys(sizeKeys, a));
    }
    // Measured on the baked entries, not the keys, so a size key between two samples counts only
    // as far as interpolation carries it.
    maxSize = 0.0f;
    for (const CMatVector4& entry : table)
        if (entry.w > maxSize)
            maxSize = entry.w;
}

CMatVector3 FdxEvaluateColorKeys(const std::vector<SFdxColorKey>& keys, float x)
{
    uint32_t lower = 0;
    uint32_t upper = 0;
    // At x = 1 the default colour keys give key 2 as lower, while upper stays at key 1 with time
    // 1.1. The fraction is 0, so the result is exactly key 2.
    const float f = FdxFindKeyFraction(keys, x, lower, upper);
    const SFdxColorKey& c0 = keys[lower];
    const SFdxColorKey& c1 = keys[upper];
    return CMatVector3(c0.r + (c1.r - c0.r) * f, c0.g + (c1.g - c0.g) * f, c0.b + (c1.b - c0.b) * f);
}

float FdxEvaluateScalarKeys(const std::vector<SFdxScalarKey>& keys, float x)
{
    uint32_t lower = 0;
    uint32_t upper = 0;
    const float f = FdxFindKeyFraction(keys, x, lower, upper);
    // With the default size keys, x = 0.07 is halfway between times 0 and 0.14, so 0.15 and 0.29
    // give 0.22.
    return keys[lower].value + (keys[upper].value - keys[lower].value) * f;
}

bool ReadColorKeys(CBaseStreamIn& stream, std::vector<SFdxColorKey>& keys)
{
    uint32_t count = 0;
    // 16 is the stored size of one key, four 4-byte values. Checking the count against the stream
    // before allocating also covers the unchecked reads in the loop.
    if (!BaseReadCheckedCount(stream, count, 16))
        return false;
    std::vector<SFdxColorKey> read(count);
    for (SFdxColorKey& key : read)
        stream.ReadUInt32(key.r).ReadUInt32(key.g).ReadUInt32(key.b).ReadUInt32(key.t);
    // The caller's list is replaced only once the new one is filled.
    keys.swap(read);
    return true;
}

bool ReadScalarKeys(CBaseStreamIn& stream, std::vector<SFdxScalarKey>& keys)
{
    uint32_t count = 0;
    // A scalar key takes 8 bytes, a value and a time.
    if (!BaseReadCheckedCount(stream, count, 8))
        return false;
    std::vector<SFdxScalarKey> read(count);
    for (SFdxScalarKey& key : read)
        stream.ReadUInt32(key.value).ReadUInt32(key.t);
    keys.swap(read);
    return true;
}

void WriteColorKeys(CBaseStreamOut& stream, const std::vector<SFdxColorKey>& keys)
{
    stream.WriteUInt32(uint32_t(keys.size()));
    for (const SFdxColorKey& key : keys)
        stream.WriteFloat(key.r).WriteFloat(key.g).WriteFloat(key.b).WriteFloat(key.t);
}

void WriteScalarKeys(CBaseStreamOut& stream, const std::vector<SFdxScalarKey>& keys)
{
    stream.WriteUInt32(uint32_t(keys.size()));
    for (const SFdxScalarKey& key : keys)
        stream.WriteFloat(key.value).WriteFloat(key.t);
}

bool ReadColorSizeRamp(CBaseStreamIn& stream, SFdxColorSizeRamp& record)
{
    CRecordReader read(stream);
    uint32_t version = 0;
    // The key lists bypass the reader, so its state is tested before they start. They replace the
    // record's lists at once, even if a later field fails.
    if (!read(version).Ok() || !ReadColorKeys(stream, record.colorKeys) || !ReadScalarKeys(stream, record.sizeKeys))
        return false;
    // The bake reads a first and a second key of each list.
    if (record.colorKeys.size() < 2 || record.sizeKeys.size() < 2)
        return false;
    read.Vector4(record.alphaPair).Vector4(record.fadeEnvelope);
    record.ignoreFadeRange = 0;
    // Versions below 2 store no such flag and keep the 0 set above.
    if (version == 2) {
        uint32_t stored = 0;
        read(stored);
        record.ignoreFadeRange = stored == 1 ? 1 : 0;
    } else if (version >= 3) {
        read(record.ignoreFadeRange);
    }
    if (!read.Ok())
        return false;
    // The file holds only keys, so the table and largest size must be rebuilt before use.
    record.Bake();
    return true;
}

// ---------------------------------------------------------------------------
// Lighting layer

void SFdxLightingLayer::SetDefaults()
{
    lit = 0;
    normalMapped = 0;
    normalMapName = "<none>";
    lightValue1 = 1.0f;
    lightValue2 = 0.0f;
}

bool ReadLightingLayer(CBaseStreamIn& stream, SFdxLightingLayer& record)
{
    CRecordReader read(stream);
    uint32_t version = 0;
    read(version);
    // From version 3 the two flags are bytes; earlier they are u32 words of which only the value 1
    // counts as set.
    if (version >= 3) {
        read(record.lit)(record.normalMapped);
    } else {
        uint32_t a = 0;
        uint32_t b = 0;
        read(a)(b);
        record.lit = a == 1 ? 1 : 0;
        record.normalMapped = b == 1 ? 1 : 0;
    }
    // The string is read directly from the stream, so the flags must have been read whole first.
    if (!read.Ok() || !BaseReadCheckedString(stream, record.normalMapName))
        return false;
    // Version 1 records end at the name and keep these values.
    record.lightValue1 = 1.0f;
    record.lightValue2 = 0.0f;
    if (version >= 2)
        read(record.lightValue1)(record.lightValue2);
    return read.Ok();
}

void WriteLightingLayer(CBaseStreamOut& stream, const SFdxLightingLayer& record)
{
    stream.WriteUInt32(3).WriteUInt8(record.lit).WriteUInt8(record.normalMapped);
    stream.WriteString(record.normalMapName);
    stream.WriteFloat(record.lightValue1).WriteFloat(record.lightValue2);
}

// ---------------------------------------------------------------------------
// Particle motion

void SFdxParticleMotion::SetDefaults()
{
    static const float kDefaults[kFloatWordCount] = {
        0.0f,  0.95f, 0.0f,  1.0f,                      // life variance, birth spread, time offset, time scale
        0.0f,  1.0f,  0.0f,  6.0f,                      // direction offset, speed
        0.0f,  0.0f,  0.0f,  1.0f,                      // volume radii, shell
        0.27f, 0.27f, 0.27f, 0.0f,                      // direction spread, speed variance
        30.0f, 10.0f, 0.0f,  FdxLargestFloat,           // spare values, stop time
        0.0f,  1.0f,  0.0f,  0.0f,                      // swirl
        0.0f,  -2.45f, 0.0f, 1.0f,                      // acceleration, deceleration
    };
    std::memcpy(words, kDefaults, sizeof(words));
    motionFlags = FdxMotionWrapPhaseVariance;
}

void SFdxParticleMotion::SetBirthSpread(float value)
{
    // The test is written so that negative values are raised too, not just 0.
    words[BirthSpread] = value > 0.0f ? value : 1e-4f;
}

void SFdxParticleMotion::SetTimeOffset(float x)
{
    words[TimeOffset] = x;
    // Offset and scale add up to 1: an offset of 0.25 stores a scale of 0.75.
    words[TimeScale] = 1.0f - x;
}

void SFdxParticleMotion::SetDirectionOffset(const CMatVector3& v)
{
    SetVectorWords(words, DirectionOffset, v);
}

void SFdxParticleMotion::SetVolumeRadii(const CMatVector3& v)
{
    SetVectorWords(words, VolumeRadii, v);
}

void SFdxParticleMotion::SetDirectionSpread(const CMatVector3& v)
{
    // Only the length is tested. A vector with a single axis set is kept as it is, zeros included.
    SetVectorWords(words, DirectionSpread, v.Length() < 1e-5f ? CMatVector3(1e-4f, 1e-4f, 1e-4f) : v);
}

void SFdxParticleMotion::SetAcceleration(const CMatVector3& v)
{
    SetVectorWords(words, Acceleration, v);
}

void SFdxParticleMotion::SetMotionFlag(uint32_t bits, bool on)
{
    if (on)
        motionFlags |= bits;
    else
        motionFlags &= ~bits;
}

// None of the setters calls this, so run it after changing the speed, the deceleration or the
// NoStop flag.
void SFdxParticleMotion::UpdateStopTime()
{
    const float deceleration = words[Deceleration];
    // Speed 6 and deceleration 1 give 3. The test for 0 also guards the division.
    if (!HasMotionFlag(FdxMotionNoStop) && deceleration != 0.0f)
        words[StopTime] = words[Speed] / (2.0f * deceleration);
    else
        words[StopTime] = FdxLargestFloat;
}

bool ReadParticleMotion(CBaseStreamIn& stream, SFdxParticleMotion& record)
{
    CRecordReader read(stream);
    uint32_t version = 0;
    float words[SFdxParticleMotion::kFloatWordCount];
    // Reading goes into a copy, so a record cut short leaves the caller's words and flags
    // untouched.
    std::memcpy(words, record.words, sizeof(words));
    // The file order differs from the word order: words 24..27 come before the swirl words 20..23,
    // which exist only from version 5.
    read(version).Words(words, 0, 19).Words(words, 24, 27);
    if (version >= 5) {
        read.Words(words, 20, 23);
    } else {
        // Without stored swirl words, these match the values SetDefaults gives.
        words[SFdxParticleMotion::SwirlRadius] = 0.0f;
        words[SFdxParticleMotion::SwirlRate] = 1.0f;
        words[SFdxParticleMotion::SwirlRadiusVariance] = 0.0f;
        words[SFdxParticleMotion::SwirlRateVariance] = 0.0f;
    }
    uint32_t flags = 0;
    // Below version 2 a single byte stands for NoStop, and the phase variance wrap is always
    // switched on.
    if (version < 2) {
        uint8_t stored = 0;
        read(stored);
        flags = (stored != 0 ? FdxMotionNoStop : 0) | FdxMotionWrapPhaseVariance;
    } else {
        read(flags);
    }
    if (!read.Ok())
        return false;
    std::memcpy(record.words, words, sizeof(words));
    record.motionFlags = flags;
    // Before version 3 the shell was a flag bit. It becomes 1 or 0 in the Shell word, replacing
    // what was read there, and the bit is then cleared.
    if (version < 3) {
        record.words[SFdxParticleMotion::Shell] = record.HasMotionFlag(FdxMotionOldShell) ? 1.0f : 0.0f;
        record.SetMotionFlag(FdxMotionOldShell, false);
    }
    // The same floor as in SetBirthSpread, but here only an exact 0 is replaced.
    if (record.words[SFdxParticleMotion::BirthSpread] == 0.0f)
        record.words[SFdxParticleMotion::BirthSpread] = 1e-4f;
    // This bit is not honoured in records older than version 4, whatever they stored.
    if (version < 4)
        record.SetMotionFlag(FdxMotionWorldSimulation, false);
    // Must come last, once speed, deceleration and flags are final; it replaces the stop time read
    // from the file.
    record.UpdateStopTime();
    return true;
}

void ScaleParticleMotion(SFdxParticleMotion& record, const CFdxManager& manager, float s)
{
    float* w = record.words;
    // Direction offset and spread, the shell and the variances are not multiplied; only the words
    // scaled here count as lengths.
    w[SFdxParticleMotion::Speed] *= s;
    for (uint32_t i = 0; i < 3; ++i)
        w[SFdxParticleMotion::VolumeRadii + i] *= s;
    w[SFdxParticleMotion::SwirlRadius] *= s;
    // Four words, so the deceleration is scaled with the acceleration. As the speed is scaled too,
    // the stop time still holds: 6 / (2 x 1) and, at s = 2, 12 / (2 x 2) are both 3.
    for (uint32_t i = 0; i < 4; ++i)
        w[SFdxParticleMotion::Acceleration + i] *= s;
    // The four-word groups change axes as four-float values: w stays.
    static const uint32_t kGroups[] = {SFdxParticleMotion::DirectionSpread, SFdxParticleMotion::VolumeRadii,
                                       SFdxParticleMotion::DirectionOffset, SFdxParticleMotion::Acceleration};
    for (uint32_t first : kGroups) {
        CMatVector4 group(w[first], w[first + 1], w[first + 2], w[first + 3]);
        manager.ConvertVector4(group, 1.0f);
        w[first] = group.x;
        w[first + 1] = group.y;
        w[first + 2] = group.z;
        w[first + 3] = group.w;
    }
}
