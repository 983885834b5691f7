/*
 * Turns an emitter record into what its elements share: the shader variant, the list of
 * per-element constant groups, the spawn table and the bounds. The constructors read or copy the
 * record, scale it unless it is a copy, and end in Rebuild. Prepare picks the variant and notes
 * which groups it reads; FillRenderDescription then lays out the constants in that order, and
 * BindElementConstants later points them at an element's block, so the two must work from the same
 * group list. In world-space mode BuildSpawnTable works out each particle's birth values in
 * advance. ComputeLocalBounds encloses the paths of local-space particles.
 */
#include "fendrix/core/FdxEmitterTemplate.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEmitterElement.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr float kDefaultLifetime = 1.5f;
// Versions build on each other: 9 added the base record, 10 the present motion record, 11 the
// lighting layer. A version 9 record thus has a base, a legacy motion block and no layer.
constexpr uint32_t kLegacyFirstLayerVersion = 11;
constexpr uint32_t kFirstMotionRecordVersion = 10;
constexpr uint32_t kFirstCommonRecordVersion = 9;
// The legacy block's byte that says NoStop.
constexpr uint32_t kLegacyNoStopByte = 96;


// The per-element groups of the description, in order: the register map
// entry they are bound to, their first block entry and their size.
struct SElementGroup {
    uint32_t mapEntry;
    uint8_t blockEntry;
    uint8_t count;
};
// Block entries and sizes must match EBlockEntry in the element; together the ten groups cover its
// 26 entries. Prepare recognises the conditional groups by their block entries 0, 4, 17 and 20, so
// a moved entry has to be changed there as well.
constexpr SElementGroup kElementGroups[10] = {
    {FdxEmitterEntryAcceleration, 0, 1},  // local space only
    {FdxEmitterEntryAlpha, 1, 1},
    {FdxEmitterEntryCameraFade, 2, 1},
    {FdxEmitterEntryTime, 3, 1},
    {FdxEmitterEntryFog, 4, 1},  // extended fog only
    {FdxEmitterEntryViewRows, 5, 3},
    {FdxEmitterEntryProjection, 8, 4},
    {FdxEmitterEntryOrientation, 12, 5},
    {FdxEmitterEntryLight, 17, 3},        // ExternalParameters only
    {FdxEmitterEntryLightPoints, 20, 6},  // and ExternalPoints
};

CMatVector3 Multiply(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

float Component(const CMatVector3& v, int c)
{
    return c == 0 ? v.x : (c == 1 ? v.y : v.z);
}

CMatVector3 Words3(const float* words, uint32_t first)
{
    return CMatVector3(words[first], words[first + 1], words[first + 2]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

CFdxPtlEmitterTemplate::CFdxPtlEmitterTemplate(CFdxEffectTemplate* owner, const std::string& name)
    : CFdxParticleTemplate(FdxKindEmitter, owner, name)
{
    count.lifetime = kDefaultLifetime;
    // Scaling comes before Rebuild, because the bounds made there take the swirl radius from the
    // scaled motion.
    Bake(1.0f);
    CFdxPtlEmitterTemplate::Rebuild(true);
}

CFdxPtlEmitterTemplate::CFdxPtlEmitterTemplate(CFdxEffectTemplate* owner, const std::string& name,
                                               CBaseStreamIn& stream, float fileScale)
    : CFdxParticleTemplate(FdxKindEmitter, owner, name)
{
    if (!ReadRecord(stream)) {
        // Nothing is taken from the host for a record that is not kept.
        SetInvalid();
        // An element in local-space mode asks for the bounds as soon as it is constructed, so an
        // invalid template needs them too.
        MakeBounds();
        return;
    }
    Bake(fileScale);
    CFdxPtlEmitterTemplate::Rebuild(true);
}

CFdxPtlEmitterTemplate::CFdxPtlEmitterTemplate(const CFdxPtlEmitterTemplate& source, CFdxEffectTemplate* owner)
    : CFdxParticleTemplate(FdxKindEmitter, source, owner),
      motion(source.motion)
{
    // The source's motion is already scaled, so Bake is not called here; it would scale the motion
    // a second time.
    CFdxPtlEmitterTemplate::Rebuild(true);
}

CFdxPtlEmitterTemplate::~CFdxPtlEmitterTemplate() = default;

// ---------------------------------------------------------------------------
// Reading

bool CFdxPtlEmitterTemplate::ReadRecord(CBaseStreamIn& stream)
{
    uint16_t version = 0;
    if (!BaseReadChecked(stream, version))
        return false;
    if (version >= kFirstCommonRecordVersion && !ReadBase(stream))
        return false;
    // Read apart and taken only whole.
    SFdxParticleCount readCount;
    SFdxParticleLook readLook;
    SFdxColorSizeRamp readRamp;
    if (!ReadParticleCount(stream, readCount) || !ReadParticleLook(stream, readLook) ||
        !ReadColorSizeRamp(stream, readRamp))
        return false;
    SFdxParticleMotion readMotion;
    if (version < kFirstMotionRecordVersion) {
        if (!ReadLegacyMotion(stream, readMotion))
            return false;
    } else if (!ReadParticleMotion(stream, readMotion)) {
        return false;
    }
    SFdxLightingLayer readLayer;
    // For an older record readLayer keeps its constructed state and is taken over below like one
    // that was read.
    if (version >= kLegacyFirstLayerVersion && !ReadLightingLayer(stream, readLayer))
        return false;
    count = readCount;
    look = readLook;
    ramp = std::move(readRamp);
    motion = readMotion;
    layer = std::move(readLayer);
    return true;
}

bool CFdxPtlEmitterTemplate::ReadLegacyMotion(CBaseStreamIn& stream, SFdxParticleMotion& motion)
{
    // Checked for the whole block at once, so the unchecked Read that follows cannot run short.
    if (!BaseReadCheckedSpace(stream, kLegacyMotionSize))
        return false;
    uint8_t block[kLegacyMotionSize];
    stream.Read(block, kLegacyMotionSize);
    // Bytes 0..79 hold words 0..7, 24..27 and 8..15, four bytes each, in
    // the file's byte order.
    static const uint32_t kWords[20] = {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 8, 9, 10, 11, 12, 13, 14, 15};
    // The block holds nothing for words 16 to 23, so these keep their defaults.
    motion.SetDefaults();
    for (uint32_t i = 0; i < 20; ++i) {
        const uint8_t* b = block + 4 * i;
        // Put together byte by byte, lowest first, which gives the same value on any host: 00 00
        // 80 3F becomes 0x3F800000, the float 1.0. With i = 8, bytes 32 to 35 go to word 24.
        const uint32_t bits = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        float value = 0.0f;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        motion.words[kWords[i]] = value;
    }
    motion.SetMotionFlag(FdxMotionNoStop, block[kLegacyNoStopByte] != 0);
    // Comes last, once the words and the NoStop flag are both in place.
    motion.UpdateStopTime();
    return true;
}

void CFdxPtlEmitterTemplate::Bake(float fileScale)
{
    // BakeLook returns the scale it worked with, so look and motion are scaled alike. Without a
    // manager the motion keeps the record's values.
    const float s = BakeLook(fileScale);
    if (CFdxManager* manager = GetManager())
        ScaleParticleMotion(motion, *manager, s);
}

// ---------------------------------------------------------------------------
// Derived data

void CFdxPtlEmitterTemplate::UpdateFlags()
{
    UpdateParticleFlags();
    SetFlag(FdxElementLocalSpace, !IsWorldSpace());
}

void CFdxPtlEmitterTemplate::Prepare()
{
    const CFdxManager* manager = GetManager();
    const uint32_t managerFlags = manager ? manager->GetFlags() : 0;

    // 1. Feature flags, in this order.
    uint32_t flags = LookFeatureFlags(managerFlags);
    if (motion.HasMotionFlag(FdxMotionWrapPhaseVariance))
        flags |= FdxVsWrapPhaseVariance;
    if (managerFlags & FdxFlagExtendedFog)
        flags |= FdxVsFog;
    if (IsWorldSpace()) {
        // World-space particles carry their phases in the pool, where the element advances them,
        // so the shader variant that wraps phases is not asked for.
        flags &= ~FdxVsWrapPhaseVariance;
        flags |= FdxVsWorldCoordinates;
    }
    featureFlags = flags;

    // 2. The vertex shader of the variant and its registers.
    SFdxRenderParameters& parameters = RenderParameters();
    parameters.maxPrimitiveCount = 2 * count.maxCount;
    // Select has to run before any use of reg, since the registers belong to the variant chosen
    // here.
    parameters.vertexShader = vertexShader.Select(featureFlags);
    const auto reg = [this](uint32_t entry) { return vertexShader.Register(entry); };

    // 3. Light inputs the variant has no register for are not bound.
    DropUnboundLightInputs(reg(FdxEmitterEntryLight), reg(FdxEmitterEntryLightPoints));

    // The per-element groups, under the conditions the description is
    // filled with; a group the variant does not read is left out.
    elementGroupCount = 0;
    // Keeps indices into kElementGroups, in table order. A local-space variant that reads
    // everything but fog and light keeps groups 0, 1, 2, 3, 5, 6 and 7; in world-space mode group
    // 0 drops out too.
    for (uint32_t g = 0; g < 10; ++g) {
        const SElementGroup& group = kElementGroups[g];
        bool present = reg(group.mapEntry) != kFdxRegisterUnused;
        if (group.blockEntry == 0)
            present = present && !IsWorldSpace();
        else if (group.blockEntry == 4)
            present = present && (featureFlags & FdxVsFog);
        else if (group.blockEntry == 17)
            present = present && HasFlag(FdxElementExternalParameters);
        else if (group.blockEntry == 20)
            present = present && HasFlag(FdxElementExternalParameters) && HasFlag(FdxElementExternalPoints);
        if (present)
            elementGroups[elementGroupCount++] = uint8_t(g);
    }

    // 4. Blending, then the pixel shader and texture stages.
    SelectParticlePixelShader((managerFlags & FdxFlagExtendedFog) ? FdxPsExtendedFog : 0);

    // 5. World-space mode places its particles from a table.
    if (IsWorldSpace())
        BuildSpawnTable();
}

void CFdxPtlEmitterTemplate::BuildSpawnTable()
{
    // Cleared first, so that without random particles the count is 0 and world-space elements draw
    // nothing.
    spawnTable.reset();
    spawnCount = 0;
    const CFdxManager* manager = GetManager();
    const SFdxRandomParticle* particles = manager ? manager->GetRandomParticles() : nullptr;
    if (!particles)
        return;
    // The count record never holds more than the random table does.
    const uint32_t n = std::min(count.maxCount, CFdxManager::kRandomParticleCount);
    spawnTable.reset(new SFdxSpawnRecord[n]);
    spawnCount = n;
    for (uint32_t i = 0; i < n; ++i)
        spawnTable[i] = FdxMakeSpawnRecord(particles[i], motion);
}

SFdxSpawnRecord FdxMakeSpawnRecord(const SFdxRandomParticle& r, const SFdxParticleMotion& motion)
{
    const float* w = motion.words;
    const CMatVector3 spread = Words3(w, SFdxParticleMotion::DirectionSpread);
    const CMatVector3 offset = Words3(w, SFdxParticleMotion::DirectionOffset);
    const CMatVector3 radii = Words3(w, SFdxParticleMotion::VolumeRadii);
    const float shell = w[SFdxParticleMotion::Shell];
    SFdxSpawnRecord record;
    record.phase = r.phase * w[SFdxParticleMotion::BirthSpread];
    const float b = float(r.color.b);
    // The blue byte serves as a random number: 255 gives the full speed, 0 gives speed x (1 -
    // variance). With speed 10 and variance 0.4 the range is 6 to 10, the same two ends
    // ComputeLocalBounds uses.
    record.speed = w[SFdxParticleMotion::Speed] * (1.0f + w[SFdxParticleMotion::SpeedVariance] * (b / 255.0f - 1.0f));
    // The zero vector is left as it is.
    CMatVector3 u = Multiply(r.direction, spread);
    const float length = u.Length();
    if (length > 1.1920929e-7f)
        u = CMatVector3(u.x / length, u.y / length, u.z / length);
    const CMatVector3 d = Multiply(u, spread);
    record.direction = CMatVector3(d.x + offset.x, d.y + offset.y, d.z + offset.z);
    const CMatVector3& a = r.offset;
    const float squared = a.Dot(a);
    CMatVector3 unit(0.0f, 0.0f, 0.0f);
    // An offset at the centre has no direction to be pushed in, so it stays there and the division
    // by 0 is avoided.
    if (squared != 0.0f) {
        const float inverse = 1.0f / std::sqrt(squared);
        unit = CMatVector3(a.x * inverse, a.y * inverse, a.z * inverse);
    }
    // Shell 0 keeps the offset where it is and shell 1 moves it onto the unit sphere. An offset of
    // length 0.5 with shell 0.5 ends at length 0.75; the radii then stretch the sphere to the
    // volume.
    const CMatVector3 p(a.x + (unit.x - a.x) * shell, a.y + (unit.y - a.y) * shell, a.z + (unit.z - a.z) * shell);
    record.position = Multiply(p, radii);
    return record;
}

void CFdxPtlEmitterTemplate::MakeBounds()
{
    // Room for a particle's own size and its swirl around the path: size 2, frame size 1 and swirl
    // radius 0.5 give 1.7.
    const float extent = 0.6f * ramp.maxSize * look.maxFrameSize + motion.words[SFdxParticleMotion::SwirlRadius];
    // The margin is fixed here, while the motion and lifetime are read from the template at each
    // computation. A change to size or swirl therefore needs new bounds, which Rebuild makes.
    bounds.reset(new CFdxEmitterBounds(*this, CMatVector3(extent, extent, extent)));
}

// ---------------------------------------------------------------------------
// Virtual operations

CFdxEffectElement* CFdxPtlEmitterTemplate::CreateElement(CFdxEffect* effect)
{
    return Announce(effect, new CFdxPtlEmitterElement(effect, this), &FdxEffectResponder::OnEmitterElement);
}

CFdxEffectElementTemplate* CFdxPtlEmitterTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxPtlEmitterTemplate(*this, owner);
}

void CFdxPtlEmitterTemplate::AcquireVertexShader()
{
    vertexShader.Acquire(GetManager());
}

void CFdxPtlEmitterTemplate::Rebuild(bool reloadTextures)
{
    CFdxRenderElementTemplate::Rebuild(reloadTextures);
    MakeBounds();
}

void CFdxPtlEmitterTemplate::FillRenderDescription(SFdxRenderDescription& description)
{
    const auto add = vertexShader.StartConstants(description);
    // An animated look passes one entry more than it has frames, so 8 frames take 9 entries and
    // the frames array must hold that many.
    add(FdxEmitterEntryFrames, look.frameCount + (look.animated ? 1 : 0), &look.frames[0].x);
    add(FdxEmitterEntryVariance, 1, &look.varianceHeader.x);
    add(FdxEmitterEntryFrameConstant, 1, &frameConstant.x);
    add(FdxEmitterEntryRamp, SFdxColorSizeRamp::kTableSize, &ramp.table[0].x);
    add(FdxEmitterEntryEnvelope, 1, &ramp.fadeEnvelope.x);
    // Six registers of four floats, words 0 to 23. In world-space mode the element moves the
    // particles itself, so the shader gets no motion.
    if (!IsWorldSpace())
        add(FdxEmitterEntryMotion, 6, motion.words);

    // Constants before this index point at data of the template, shared by its elements. Those
    // after it are added without data and get it from BindElementConstants.
    description.firstPerFrameVertexConstant = description.vertexConstantCount;
    for (uint32_t g = 0; g < elementGroupCount; ++g) {
        const SElementGroup& group = kElementGroups[elementGroups[g]];
        add(group.mapEntry, group.count, nullptr);
    }

    const CFdxManager* manager = GetManager();
    description.vertexStreamCount = 0;
    if (manager) {
        description.vertexStreams[description.vertexStreamCount++] =
            manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleCorner);
        // The shader computes local-space particles from these two streams; world-space ones get
        // their places from the instance records instead.
        if (!IsWorldSpace()) {
            description.vertexStreams[description.vertexStreamCount++] =
                manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleOffset);
            description.vertexStreams[description.vertexStreamCount++] =
                manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleDirection);
        }
        description.indexBuffer = manager->GetIndexBuffer(CFdxManager::kQuadIndexBuffer);
    }
}

void CFdxPtlEmitterTemplate::BindElementConstants(SFdxRenderDescription& description,
                                                  const CMatVector4* block) const
{
    const uint32_t first = description.firstPerFrameVertexConstant;
    for (uint32_t g = 0; g < elementGroupCount; ++g) {
        // Relies on each kept group having added exactly one constant in list order, which is why
        // Prepare leaves out groups without a register.
        const uint32_t index = first + g;
        if (index >= description.vertexConstantCount)
            return;
        // Stores a pointer, not a copy, so the block must stay in place for as long as the
        // description is used.
        description.vertexConstants[index].data = &block[kElementGroups[elementGroups[g]].blockEntry].x;
    }
}

// ---------------------------------------------------------------------------
// Bounds

CMatBox CFdxEmitterBounds::ComputeLocalBounds(const CMatVector3& a, float w) const
{
    const SFdxParticleMotion& motion = owner.GetMotion();
    const float* words = motion.words;
    const float lifetime = owner.GetCount().lifetime;
    const CMatVector3 offset = Words3(words, SFdxParticleMotion::DirectionOffset);
    const CMatVector3 spread = Words3(words, SFdxParticleMotion::DirectionSpread);
    const CMatVector3 radii = Words3(words, SFdxParticleMotion::VolumeRadii);
    const float speed = words[SFdxParticleMotion::Speed];
    const float stop = words[SFdxParticleMotion::StopTime];
    // Factors of the fastest and the slowest particle, as drawn in FdxMakeSpawnRecord.
    const float k[2] = {1.0f, 1.0f - words[SFdxParticleMotion::SpeedVariance]};

    static const CMatVector3 kAxes[6] = {CMatVector3(1, 0, 0),  CMatVector3(-1, 0, 0), CMatVector3(0, 1, 0),
                                         CMatVector3(0, -1, 0), CMatVector3(0, 0, 1),  CMatVector3(0, 0, -1)};
    // The tips of the direction ellipsoid are enough: each coordinate of a path is linear in the
    // same coordinate of the direction, so its extremes lie at offset plus or minus spread.
    CMatVector3 directions[6];
    for (int q = 0; q < 6; ++q) {
        const CMatVector3 s = Multiply(spread, kAxes[q]);
        directions[q] = CMatVector3(offset.x + s.x, offset.y + s.y, offset.z + s.z);
    }

    // Times at which a path can turn: the ends of the life, the stop time,
    // and where each axis of each extreme path stands still while it still
    // moves along its direction.
    std::vector<float> times = {0.0f, lifetime};
    // The ends 0 and lifetime are already in the list, so only times strictly between them are
    // added; this also drops negative solutions.
    const auto addTime = [&times, lifetime](float t) {
        if (t > 0.0f && t < lifetime)
            times.push_back(t);
    };
    addTime(stop);
    for (int j = 0; j < 2; ++j) {
        for (int c = 0; c < 3; ++c) {
            const float ac = Component(a, c);
            for (const CMatVector3& d : directions) {
                // d/dt of dc k (speed t - w t^2) + A t^2 is 0.
                const float dk = Component(d, c) * k[j];
                const float denominator = 2.0f * (ac - dk * w);
                // At 0 this axis has no single turning point, and the division is skipped.
                if (denominator != 0.0f) {
                    // With dk = 1, speed 10, w = 0 and an acceleration of -5, t is -10 / -10 = 1
                    // s, where the path peaks at 10 - 5 = 5.
                    const float t = -dk * speed / denominator;
                    // After the stop time the direction part stands still and the acceleration
                    // part just grows, so no turn can follow; the stop time itself is already in
                    // the list.
                    if (t < stop)
                        addTime(t);
                }
            }
        }
    }

    CMatBox box;
    for (int i = 0; i < 6; ++i) {
        const CMatVector3 e = Multiply(kAxes[i], radii);
        // The first start point sets the box outright, so nothing from its constructed state gets
        // into the result.
        if (i == 0)
            box.SetMinMax(e, e);
        else
            box.Extend(e);
        for (const CMatVector3& d : directions) {
            for (float t : times) {
                const CMatVector3 g(a.x * t * t, a.y * t * t, a.z * t * t);
                // The stop time halts the travel along the direction, while the acceleration term
                // above goes on with the full t.
                const float moved = t > stop ? stop : t;
                for (int j = 0; j < 2; ++j) {
                    // With speed 10, w = 2 and k = 1, after 1.5 s the particle has gone 15 - 4.5 =
                    // 10.5 times its direction.
                    const float along = moved * speed * k[j] - w * k[j] * moved * moved;
                    box.Extend(CMatVector3(e.x + d.x * along + g.x, e.y + d.y * along + g.y, e.z + d.z * along + g.z));
                }
            }
        }
    }
    return CMatBox(CMatVector3(box.minimum.x - margin.x, box.minimum.y - margin.y, box.minimum.z - margin.z),
                   CMatVector3(box.maximum.x + margin.x, box.maximum.y + margin.y, box.maximum.z + margin.z));
}
