/*
 * Reads, scales and bounds the path record of orbiting particles, and passes it with look, ramp
 * and per-element values to a vertex shader. A template is built by reading its record, baking it
 * into local units and rebuilding; Prepare then picks the shader and settles how many per-element
 * groups it takes. FillRenderDescription lists the template's constants first and then leaves
 * empty slots, which BindElementConstants points at an element's block in the same group order.
 * Each update of an element rewrites the changing parts of that block, while its random
 * orientation stays from construction.
 */
#include "fendrix/core/FdxOrbiter.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"

#include <cfloat>
#include <cmath>
#include <numbers>

namespace {

constexpr float kDefaultLifetime = 1.5f;
// Takes the place of a zero birth spread in Read and SetBirthSpread, so those two never leave
// Timing.y at 0.
constexpr float kLeastBirthSpread = 1e-4f;


// The per-element groups in description order: register map entry, first
// block entry, size. The last two only with the light inputs and points.
struct SElementGroup {
    uint32_t mapEntry;
    // Index of the group's first vector in the element's block.
    uint8_t blockEntry;
    uint8_t count;
};
// Each block entry is the sum of the counts before it, 24 vectors in all. Groups are switched off
// by cutting the list from the end, so optional ones must stay last, and the entries must match
// the positions UpdateElement writes to.
constexpr SElementGroup kElementGroups[8] = {
    {FdxOrbiterEntryAlpha, 0, 1},       {FdxOrbiterEntryCameraFade, 1, 1}, {FdxOrbiterEntryTime, 2, 1},
    {FdxOrbiterEntryViewRows, 3, 3},    {FdxOrbiterEntryProjection, 6, 4}, {FdxOrbiterEntryOrientation, 10, 5},
    {FdxOrbiterEntryLight, 15, 3},      {FdxOrbiterEntryLightPoints, 18, 6},
};

// Returns a reference, so ComputeBounds can both read and change a component by number.
float& Axis(CMatVector3& v, int c)
{
    return c == 0 ? v.x : (c == 1 ? v.y : v.z);
}

CMatVector3 Plus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

CMatVector3 Minus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

}  // namespace

// ---------------------------------------------------------------------------
// Path record

void SFdxOrbitMotion::SetDefaults()
{
    // The same state as SetBirthSpread(1) followed by SetPhaseStart(0).
    vectors[Timing].Set(0.0f, 1.0f, 0.0f, 1.0f);
    vectors[PhaseOffset].Set(0.0f, 0.25f, 0.5f, 0.0f);
    vectors[Frequency].Set(1.0f, 1.0f, 1.0f, 0.0f);
    vectors[Radius].Set(1.0f, 1.0f, 1.0f, 0.0f);
    vectors[Acceleration].Set(0.0f, 0.0f, 0.0f, 0.0f);
    vectors[Scatter].Set(0.5f, 0.5f, 0.5f, 1.0f);
    vectors[Drift].Set(0.0f, 2.5f, 0.0f, 0.0f);
    vectors[RadiusVariance].Set(0.0f, 0.0f, 0.0f, 0.0f);
    vectors[WidenAxis].Set(0.0f, 1.0f, 0.0f, 0.0f);
    vectors[WidenScale].Set(2.0f, 0.0f, 2.0f, 0.0f);
    vectors[Spare].Set(0.0f, 0.0f, 0.0f, 0.0f);
    // Makes Prepare add the shader feature FdxVsWrapPhaseVariance.
    flags = kWrapPhase;
}

bool SFdxOrbitMotion::Read(CBaseStreamIn& stream)
{
    // Space for the whole record is checked up front, so the single reads below need no checks,
    // and a short stream leaves the record as it was.
    if (!BaseReadCheckedSpace(stream, kRecordSize))
        return false;
    // Read to move the stream past it; the value is not used.
    uint32_t version = 0;
    BaseReadChecked(stream, version);
    for (uint32_t v = 0; v < kStoredVectors; ++v) {
        CMatVector4& vector = vectors[v];
        BaseReadChecked(stream, vector.x);
        BaseReadChecked(stream, vector.y);
        BaseReadChecked(stream, vector.z);
        BaseReadChecked(stream, vector.w);
    }
    BaseReadChecked(stream, flags);
    if (vectors[Timing].y == 0.0f)
        vectors[Timing].y = kLeastBirthSpread;
    return true;
}

void SFdxOrbitMotion::Bake(const CFdxManager* manager, float fileScale)
{
    // Works in place, so it must run once per record: a second call would scale again. With a
    // manager scale of 2 and a file scale of 3, a radius of (1, 2, 3) becomes (6, 12, 18), or (6,
    // 18, 12) with FdxFlagSwapYZ.
    const float k = (manager ? manager->GetScale() : 1.0f) * fileScale;
    for (uint32_t v : {Radius, Scatter, Drift, Acceleration}) {
        CMatVector4& vector = vectors[v];
        vector.Set(vector.x * k, vector.y * k, vector.z * k, vector.w);
    }
    // The last three are not scaled as lengths, but they are tied to the axes and must follow the
    // swap. The factor of 1 keeps the first four from being scaled twice.
    if (manager)
        for (uint32_t v : {Radius, Scatter, Drift, Acceleration, WidenAxis, WidenScale, RadiusVariance})
            manager->ConvertVector4(vectors[v], 1.0f);
}

void SFdxOrbitMotion::ComputeBounds(CMatBox& out) const
{
    const CMatVector4& radius = vectors[Radius];
    CMatVector3 lo(-std::fabs(radius.x), -std::fabs(radius.y), -std::fabs(radius.z));
    CMatVector3 hi(std::fabs(radius.x), std::fabs(radius.y), std::fabs(radius.z));
    const CMatVector4& axis = vectors[WidenAxis];
    const CMatVector3 a(std::fabs(axis.x), std::fabs(axis.y), std::fabs(axis.z));
    const CMatVector3 b = vectors[WidenScale].GetXYZ();
    // The full drift and acceleration added together, used to shift both corners of the radius
    // box.
    const CMatVector3 moved = Plus(vectors[Drift].GetXYZ(), vectors[Acceleration].GetXYZ());
    // The points come from the first box, not from the box as it grows.
    const CMatVector3 points[4] = {lo, Plus(lo, moved), hi, Plus(hi, moved)};
    for (CMatVector3 p : points) {
        // Widening grows with the distance along the axis. With a radius of 1, a drift of 2.5 in
        // y, axis (0, 1, 0) and scale (2, 0, 2), the shifted upper corner (1, 3.5, 1) has d = 3.5
        // and becomes (8, 3.5, 8).
        const float d = a.Dot(p);
        p = CMatVector3(p.x + d * b.x * p.x, p.y + d * b.y * p.y, p.z + d * b.z * p.z);
        for (int c = 0; c < 3; ++c) {
            // One test per side is enough: lo never exceeds hi, so a value below lo cannot also be
            // above hi.
            if (Axis(lo, c) > Axis(p, c))
                Axis(lo, c) = Axis(p, c);
            else if (Axis(p, c) > Axis(hi, c))
                Axis(hi, c) = Axis(p, c);
        }
    }
    // Scatter is added after the widening, so it is not enlarged by it.
    const CMatVector3 scatter = vectors[Scatter].GetXYZ();
    out.SetMinMax(Minus(lo, scatter), Plus(hi, scatter));
}

void SFdxOrbitMotion::SetBirthSpread(float x)
{
    vectors[Timing].x = 0.0f;
    // Zero and negative values become the least spread, whereas Read replaces only an exact zero.
    vectors[Timing].y = x > 0.0f ? x : kLeastBirthSpread;
}

void SFdxOrbitMotion::SetPhaseStart(float x)
{
    vectors[Timing].z = x;
    // Keeps z + w at 1: a start of 0.25 leaves 0.75.
    vectors[Timing].w = 1.0f - x;
}

// Turns are stored in radians, so half a turn becomes pi; the offsets are stored as given.
void SFdxOrbitMotion::SetWaves(float offsetX, float turnsX, float offsetY, float turnsY, float offsetZ, float turnsZ)
{
    const float turn = 2.0f * std::numbers::pi_v<float>;
    vectors[PhaseOffset].Set(offsetX, offsetY, offsetZ, 0.0f);
    vectors[Frequency].Set(turnsX * turn, turnsY * turn, turnsZ * turn, 0.0f);
}

// Takes the values as they are, without the scaling and axis swap of Bake, so they must already be
// in local units. The w component is kept.
void SFdxOrbitMotion::SetRadius(float x, float y, float z)
{
    vectors[Radius].Set(x, y, z, vectors[Radius].w);
}

void SFdxOrbitMotion::SetScatter(const CMatVector3& v)
{
    vectors[Scatter].Set(v.x, v.y, v.z, vectors[Scatter].w);
}

void SFdxOrbitMotion::SetFlag(uint32_t bits, bool on)
{
    flags = on ? (flags | bits) : (flags & ~bits);
}

// ---------------------------------------------------------------------------
// Template

CFdxPtlOrbiterTemplate::CFdxPtlOrbiterTemplate(CFdxEffectTemplate* owner, const std::string& name)
    : CFdxParticleTemplate(FdxKindOrbiter, owner, name)
{
    count.lifetime = kDefaultLifetime;
    Bake(1.0f);
    CFdxPtlOrbiterTemplate::Rebuild(true);
}

CFdxPtlOrbiterTemplate::CFdxPtlOrbiterTemplate(CFdxEffectTemplate* owner, const std::string& name,
                                               CBaseStreamIn& stream, float fileScale)
    : CFdxParticleTemplate(FdxKindOrbiter, owner, name)
{
    if (!ReadRecord(stream)) {
        // The object still exists but is marked invalid, and is neither baked nor rebuilt.
        SetInvalid();
        return;
    }
    Bake(fileScale);
    CFdxPtlOrbiterTemplate::Rebuild(true);
}

CFdxPtlOrbiterTemplate::CFdxPtlOrbiterTemplate(const CFdxPtlOrbiterTemplate& source, CFdxEffectTemplate* owner)
    : CFdxParticleTemplate(FdxKindOrbiter, source, owner),
      orbit(source.orbit)
{
    // No Bake here: the copied path is already in local units, and baking would scale it twice.
    CFdxPtlOrbiterTemplate::Rebuild(true);
}

CFdxPtlOrbiterTemplate::~CFdxPtlOrbiterTemplate() = default;

bool CFdxPtlOrbiterTemplate::ReadRecord(CBaseStreamIn& stream)
{
    uint16_t version = 0;
    if (!BaseReadChecked(stream, version) || !ReadBase(stream))
        return false;
    // The parts are read into locals in stream order and taken over only when the last one has
    // succeeded, so a failure among them leaves these members as they were. ReadBase has already
    // run by then.
    SFdxParticleCount readCount;
    SFdxParticleLook readLook;
    SFdxColorSizeRamp readRamp;
    SFdxOrbitMotion readOrbit;
    SFdxLightingLayer readLayer;
    if (!ReadParticleCount(stream, readCount) || !ReadParticleLook(stream, readLook) ||
        !ReadColorSizeRamp(stream, readRamp) || !readOrbit.Read(stream) || !ReadLightingLayer(stream, readLayer))
        return false;
    count = readCount;
    look = readLook;
    ramp = std::move(readRamp);
    orbit = readOrbit;
    layer = std::move(readLayer);
    return true;
}

void CFdxPtlOrbiterTemplate::Bake(float fileScale)
{
    BakeLook(fileScale);
    orbit.Bake(GetManager(), fileScale);
}

void CFdxPtlOrbiterTemplate::UpdateFlags()
{
    UpdateParticleFlags();
}

void CFdxPtlOrbiterTemplate::Prepare()
{
    const CFdxManager* manager = GetManager();
    const uint32_t managerFlags = manager ? manager->GetFlags() : 0;
    uint32_t flags = LookFeatureFlags(managerFlags);
    if (orbit.flags & SFdxOrbitMotion::kWrapPhase)
        flags |= FdxVsWrapPhaseVariance;
    // Must be set before Select below, which chooses the shader by these flags.
    featureFlags = flags;

    SFdxRenderParameters& parameters = RenderParameters();
    parameters.maxPrimitiveCount = 2 * count.maxCount;
    parameters.vertexShader = vertexShader.Select(featureFlags);
    const auto reg = [this](uint32_t entry) { return vertexShader.Register(entry); };
    // The registers are those of the shader just selected, and the light flags are tested only
    // after this call.
    DropUnboundLightInputs(reg(FdxOrbiterEntryLight), reg(FdxOrbiterEntryLightPoints));
    elementGroupCount = 6;
    // The points count only together with the external parameters, giving 6, 7 or 8 groups.
    if (HasFlag(FdxElementExternalParameters))
        elementGroupCount = HasFlag(FdxElementExternalPoints) ? 8 : 7;

    SelectParticlePixelShader(0);
}

CFdxEffectElement* CFdxPtlOrbiterTemplate::CreateElement(CFdxEffect* effect)
{
    return Announce(effect, new CFdxPtlOrbiterElement(effect, this), &FdxEffectResponder::OnOrbiterElement);
}

CFdxEffectElementTemplate* CFdxPtlOrbiterTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxPtlOrbiterTemplate(*this, owner);
}

void CFdxPtlOrbiterTemplate::AcquireVertexShader()
{
    vertexShader.Acquire(GetManager());
}

void CFdxPtlOrbiterTemplate::FillRenderDescription(SFdxRenderDescription& description)
{
    const auto add = vertexShader.StartConstants(description);
    // The constants are passed as addresses of this template's own members, so the template has to
    // outlive the description.
    add(FdxOrbiterEntryFrames, look.frameCount, &look.frames[0].x);
    add(FdxOrbiterEntryVariance, 1, &look.varianceHeader.x);
    add(FdxOrbiterEntryFrameConstant, 1, &frameConstant.x);
    add(FdxOrbiterEntryRamp, SFdxColorSizeRamp::kTableSize, &ramp.table[0].x);
    add(FdxOrbiterEntryEnvelope, 1, &ramp.fadeEnvelope.x);
    add(FdxOrbiterEntryRecord, SFdxOrbitMotion::kStoredVectors, &orbit.vectors[0].x);
    // Marks the border between template and element constants, so it must come after the last
    // template constant and before the first group.
    description.firstPerFrameVertexConstant = description.vertexConstantCount;
    for (uint32_t g = 0; g < elementGroupCount; ++g)
        add(kElementGroups[g].mapEntry, kElementGroups[g].count, nullptr);

    // Two triangles per particle. The shared index buffer holds 2000 quads, enough for 4000
    // triangles.
    description.primitiveCount = 2 * count.maxCount;
    description.vertexStreamCount = 0;
    if (const CFdxManager* manager = GetManager()) {
        description.vertexStreams[description.vertexStreamCount++] =
            manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleCorner);
        description.vertexStreams[description.vertexStreamCount++] =
            manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleOffset);
        description.vertexStreams[description.vertexStreamCount++] =
            manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleDirection);
        description.indexBuffer = manager->GetIndexBuffer(CFdxManager::kQuadIndexBuffer);
    }
}

void CFdxPtlOrbiterTemplate::BindElementConstants(SFdxRenderDescription& description, const CMatVector4* block) const
{
    const uint32_t first = description.firstPerFrameVertexConstant;
    for (uint32_t g = 0; g < elementGroupCount; ++g) {
        const uint32_t index = first + g;
        // Stops when the description has fewer entries than there are groups.
        if (index >= description.vertexConstantCount)
            return;
        // Keeps a pointer into the block, not a copy, so the block must live as long as the
        // description is used. Group 3, the view rows, points at block[3].
        description.vertexConstants[index].data = &block[kElementGroups[g].blockEntry].x;
    }
}

// ---------------------------------------------------------------------------
// Element

CFdxPtlOrbiterElement::CFdxPtlOrbiterElement(CFdxEffect* effect, CFdxPtlOrbiterTemplate* orbiter)
    : CFdxEffectRenderElement(effect, orbiter), orbiter(orbiter)
{
    UpdateLocalBounds();
    // Written once here and not touched by UpdateElement, so an element keeps its orientation for
    // life.
    WriteRandomBasis(&block[kEntryOrientation]);
}

void CFdxPtlOrbiterElement::UpdateLocalBounds()
{
    CMatBox box;
    orbiter->GetOrbit().ComputeBounds(box);
    // The path box is grown on all sides by the largest particle size: a ramp maximum of 2 and a
    // frame maximum of 1.5 add 3.
    const float grow = orbiter->GetRamp().maxSize * orbiter->GetLook().maxFrameSize;
    const CMatVector3 pad(grow, grow, grow);
    LocalBox() = CMatBox(Minus(box.minimum, pad), Plus(box.maximum, pad));
}

bool CFdxPtlOrbiterElement::UpdateElement(float totalTime, float phase, float fade)
{
    // When the base class refuses the update, the block and its bindings stay as they were.
    if (!CFdxEffectRenderElement::UpdateElement(totalTime, phase, fade))
        return false;
    const CFdxManager* manager = GetManager();
    const SFdxColorSizeRamp& ramp = orbiter->GetRamp();
    const SFdxParticleLook& look = orbiter->GetLook();
    const CMatVector4 fogRamp = manager ? manager->GetFogRamp() : CMatVector4(0.0f, 0.0f, 0.0f, 0.0f);
    block[kEntryAlpha].Set(ramp.alphaPair.x, ramp.alphaPair.y, fogRamp.x, fogRamp.y);
    if (ramp.ignoreFadeRange || !manager)
        block[kEntryCameraFade].Set(FLT_MAX, 1.0f, 0.0f, 0.0f);
    else
        block[kEntryCameraFade] = manager->GetFadeRange();
    const bool turning = look.shape == 0 || look.shape == 1 || look.shape == 3;
    // Shapes 0, 1 and 3 get an angle already multiplied by time, so a speed of 2 after 1.5 gives
    // 3; other shapes get the bare speed.
    block[kEntryTime].Set(phase, look.frameRate, orbiter->GetDuration(),
                          turning ? look.spinSpeed * totalTime : look.spinSpeed);
    WriteViewRows(block + kEntryViewRows, ViewTransform());
    WriteViewProjectionRows(block + kEntryProjection);
    // These vectors lie past the first six groups, so they are bound only when the template counts
    // 7 or 8.
    WriteLightInputs(block + kEntryLight, block + kEntryLightPoints, orbiter->GetLayer());
    orbiter->BindElementConstants(Description(), block);
    return true;
}
