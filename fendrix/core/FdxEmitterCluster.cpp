/*
 * Draws one particle emitter many times over, at member points scattered in a box or over an
 * ellipsoid, through one render description. The template reads and scales the record, picks the
 * shader and limits the member count to what buffers and registers can hold. Each element owns a
 * table of members, with the position in xyz and the phase in w. An update ages the members, fills
 * the element's constant block and points the per-frame rows of the description at both.
 * FillRenderDescription and BindElementConstants must agree on the order of those rows, which
 * kElementGroups fixes.
 */
#include "fendrix/core/FdxEmitterCluster.h"

#include "base/BaseSmallObject.h"
#include "base/BaseStream.h"
#include "fendrix/base/MatRandom.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr float kDefaultLifetime = 1.5f;
constexpr uint32_t kDefaultMaxCount = 50;
constexpr uint16_t kShapeRecordVersion = 1;


// Ties a shader constant to its place in an element's block: the register map entry, the first
// block vector and the number of vectors. The row {FdxClusterEntryViewRows, 5, 3} covers block[5]
// to block[7]. Groups are left out only from the end of the table, so the light rows must stay
// last.
struct SElementGroup {
    uint32_t mapEntry;
    uint8_t blockEntry;
    uint8_t count;
};
// Rows 8..17 of the description; the member table follows them.
constexpr SElementGroup kElementGroups[10] = {
    {FdxClusterEntryMemberScale, 0, 1},  {FdxClusterEntryAcceleration, 1, 1}, {FdxClusterEntryAlpha, 2, 1},
    {FdxClusterEntryCameraFade, 3, 1},   {FdxClusterEntryTime, 4, 1},         {FdxClusterEntryViewRows, 5, 3},
    {FdxClusterEntryProjection, 8, 4},   {FdxClusterEntryOrientation, 12, 5}, {FdxClusterEntryLight, 17, 3},
    {FdxClusterEntryLightPoints, 20, 6},
};

float Component(const CMatVector3& v, int c)
{
    return c == 0 ? v.x : (c == 1 ? v.y : v.z);
}

CMatVector3 Words3(const float* words, uint32_t first)
{
    return CMatVector3(words[first], words[first + 1], words[first + 2]);
}

// A draw of the raw generator as a thousandth in [0, 0.999].
float Thousandth()
{
    return float(uint32_t(MatRand()) % 1000u) * 0.001f;
}

// One member's paths over its life, as a local-space emitter's but with
// the turning times of the undecelerated paths.
CMatBox MemberBounds(const SFdxParticleMotion& motion, float lifetime, const CMatVector3& a, float w)
{
    // Samples the paths at extreme points only: the six tips of the birth volume, six directions,
    // full and least speed, and the times at which an axis can turn.
    const float* words = motion.words;
    const CMatVector3 offset = Words3(words, SFdxParticleMotion::DirectionOffset);
    const CMatVector3 spread = Words3(words, SFdxParticleMotion::DirectionSpread);
    const CMatVector3 radii = Words3(words, SFdxParticleMotion::VolumeRadii);
    const float speed = words[SFdxParticleMotion::Speed];
    const float stop = words[SFdxParticleMotion::StopTime];
    const float k[2] = {1.0f, 1.0f - words[SFdxParticleMotion::SpeedVariance]};
    std::vector<float> times = {0.0f, lifetime};
    for (int j = 0; j < 2; ++j)
        for (int c = 0; c < 3; ++c) {
            const float ac = Component(a, c) * lifetime;
            const float bc = Component(offset, c) * speed * k[j] * lifetime;
            if (ac != 0.0f) {
                // The turning point of v x t + a x t^2; the lifetime is in both terms and cancels.
                // With v = 4, a = -1 and lifetime 3 this is -12 / -6 = 2, where the path peaks at
                // 4. Without acceleration there is no turning point, and the division must not
                // run.
                const float t = -bc / (2.0f * ac);
                if (t > 0.0f && t < lifetime)
                    times.push_back(t);
            }
        }
    static const CMatVector3 kAxes[6] = {CMatVector3(1, 0, 0),  CMatVector3(-1, 0, 0), CMatVector3(0, 1, 0),
                                         CMatVector3(0, -1, 0), CMatVector3(0, 0, 1),  CMatVector3(0, 0, -1)};
    CMatBox box;
    for (int i = 0; i < 6; ++i) {
        const CMatVector3 e(kAxes[i].x * radii.x, kAxes[i].y * radii.y, kAxes[i].z * radii.z);
        if (i == 0)
            box.SetMinMax(e, e);
        else
            box.Extend(e);
        for (const CMatVector3& u : kAxes) {
            const CMatVector3 d(offset.x + spread.x * u.x, offset.y + spread.y * u.y, offset.z + spread.z * u.z);
            for (float t : times) {
                // After the stop time a particle goes no further along its direction, but
                // acceleration goes on displacing it, so only the first term uses the held time.
                const float moved = t > stop ? stop : t;
                for (int j = 0; j < 2; ++j) {
                    const float along = moved * speed * k[j] - w * k[j] * moved * moved;
                    box.Extend(CMatVector3(e.x + d.x * along + a.x * t * t, e.y + d.y * along + a.y * t * t,
                                           e.z + d.z * along + a.z * t * t));
                }
            }
        }
    }
    return box;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shape record

void SFdxClusterShape::SetDefaults()
{
    memberCount = 10;
    flags = 0;
    extents.Set(5.0f, 1.0f, 5.0f);
    shape = kShapeBox;
}

bool SFdxClusterShape::Read(CBaseStreamIn& stream)
{
    // One check covers the whole record, so a short stream changes no field. Values are taken as
    // they come; Prepare later limits the member count.
    if (!BaseReadCheckedSpace(stream, kRecordSize))
        return false;
    uint32_t version = 0;
    BaseReadChecked(stream, version);
    BaseReadChecked(stream, memberCount);
    BaseReadChecked(stream, flags);
    BaseReadChecked(stream, shape);
    BaseReadChecked(stream, extents.x);
    BaseReadChecked(stream, extents.y);
    BaseReadChecked(stream, extents.z);
    return true;
}

void SFdxClusterShape::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(kShapeRecordVersion).WriteUInt32(memberCount).WriteUInt32(flags).WriteUInt32(shape);
    stream.WriteFloat(extents.x).WriteFloat(extents.y).WriteFloat(extents.z);
}

void SFdxClusterShape::Bake(const CFdxManager* manager, float fileScale)
{
    // Scaling happens in place, so it may run only once for a record: with a manager scale of 2
    // and a file scale of 3, an extent of 5 becomes 30, and a second call would scale it again.
    const float k = (manager ? manager->GetScale() : 1.0f) * fileScale;
    extents.Set(extents.x * k, extents.y * k, extents.z * k);
    if (manager)
        manager->ConvertPosition(extents, 1.0f);
}

void SFdxClusterShape::SetFlag(uint32_t bits, bool on)
{
    flags = on ? (flags | bits) : (flags & ~bits);
}

// ---------------------------------------------------------------------------
// Template

CFdxPtlEmitterClusterTemplate::CFdxPtlEmitterClusterTemplate(CFdxEffectTemplate* owner, const std::string& name)
    : CFdxParticleTemplate(FdxKindEmitterCluster, owner, name)
{
    count.maxCount = kDefaultMaxCount;
    count.lifetime = kDefaultLifetime;
    Bake(1.0f);
    CFdxPtlEmitterClusterTemplate::Rebuild(true);
}

CFdxPtlEmitterClusterTemplate::CFdxPtlEmitterClusterTemplate(CFdxEffectTemplate* owner, const std::string& name,
                                                             CBaseStreamIn& stream, float fileScale)
    : CFdxParticleTemplate(FdxKindEmitterCluster, owner, name)
{
    if (!ReadRecord(stream)) {
        SetInvalid();
        return;
    }
    Bake(fileScale);
    CFdxPtlEmitterClusterTemplate::Rebuild(true);
}

CFdxPtlEmitterClusterTemplate::CFdxPtlEmitterClusterTemplate(const CFdxPtlEmitterClusterTemplate& source,
                                                             CFdxEffectTemplate* owner)
    : CFdxParticleTemplate(FdxKindEmitterCluster, source, owner),
      motion(source.motion),
      shape(source.shape)
{
    // The source's motion and shape are already scaled, so there is no Bake here. The copy needs a
    // description of its own, because the constants point into the template that filled it.
    CFdxPtlEmitterClusterTemplate::Rebuild(true);
}

CFdxPtlEmitterClusterTemplate::~CFdxPtlEmitterClusterTemplate() = default;

bool CFdxPtlEmitterClusterTemplate::ReadRecord(CBaseStreamIn& stream)
{
    uint16_t version = 0;
    if (!BaseReadChecked(stream, version) || !ReadBase(stream))
        return false;
    // The parts are read into locals and taken over only when all six have succeeded, so a record
    // cut short leaves no mix of old and new parts. The order of the calls is the order of the
    // record.
    SFdxParticleCount readCount;
    SFdxParticleLook readLook;
    SFdxColorSizeRamp readRamp;
    SFdxParticleMotion readMotion;
    SFdxLightingLayer readLayer;
    SFdxClusterShape readShape;
    if (!ReadParticleCount(stream, readCount) || !ReadParticleLook(stream, readLook) ||
        !ReadColorSizeRamp(stream, readRamp) || !ReadParticleMotion(stream, readMotion) ||
        !ReadLightingLayer(stream, readLayer) || !readShape.Read(stream))
        return false;
    count = readCount;
    look = readLook;
    ramp = std::move(readRamp);
    motion = readMotion;
    layer = std::move(readLayer);
    shape = readShape;
    return true;
}

void CFdxPtlEmitterClusterTemplate::Bake(float fileScale)
{
    CFdxManager* manager = GetManager();
    // BakeLook returns the scale that the motion must share. Without a manager the motion stays as
    // read, while the shape still takes the file scale.
    const float s = BakeLook(fileScale);
    if (manager)
        ScaleParticleMotion(motion, *manager, s);
    shape.Bake(manager, fileScale);
}

void CFdxPtlEmitterClusterTemplate::UpdateFlags()
{
    UpdateParticleFlags();
    SetFlag(FdxElementLocalSpace, !motion.HasMotionFlag(FdxMotionWorldSimulation));
}

void CFdxPtlEmitterClusterTemplate::Prepare()
{
    const CFdxManager* manager = GetManager();
    const uint32_t managerFlags = manager ? manager->GetFlags() : 0;
    blendFog = look.blendMode == 0 || look.blendMode == 1;
    uint32_t flags = LookFeatureFlags(managerFlags);
    if (motion.HasMotionFlag(FdxMotionWrapPhaseVariance))
        flags |= FdxVsWrapPhaseVariance;
    if (blendFog)
        flags |= FdxVsFog;
    if (IsWorldSpace()) {
        flags &= ~FdxVsWrapPhaseVariance;
        flags |= FdxVsWorldCoordinates;
    }
    featureFlags = flags;

    SFdxRenderParameters& parameters = RenderParameters();
    // The shader must be selected before the registers, map and literals below are looked up, as
    // they are asked of vertexShader too.
    parameters.vertexShader = vertexShader.Select(featureFlags);
    const auto reg = [this](uint32_t entry) { return vertexShader.Register(entry); };

    // All members' particles must fit the shared buffers, and the member
    // table, counted in a byte, must end below the next register in use.
    uint32_t members = shape.memberCount;
    // With a maxCount of 50, ten members need room for 500 particles. A maxCount of 0 would divide
    // by zero; it skips this limit and ends with no primitives.
    if (count.maxCount > 0)
        members = std::min(members, kMaxParticles / count.maxCount);
    // The most a byte can count. With the table at register 40 and the nearest other register at
    // 90, room becomes 50. Registers below the table do not matter, and one equal to it leaves no
    // room at all. When the shader has no map or does not use the table, 255 stands.
    uint32_t room = 255;
    const uint32_t tableRegister = reg(FdxClusterEntryMembers);
    if (const SFdxShaderRegisterMap* map = vertexShader.GetMap(); tableRegister != kFdxRegisterUnused && map) {
        for (uint32_t e = 0; e < map->count; ++e) {
            const uint32_t r = (*map)[e];
            if (e != FdxClusterEntryMembers && r != kFdxRegisterUnused && r >= tableRegister)
                room = std::min(room, r - tableRegister);
        }
        const SFdxShaderConstantDef* literals = vertexShader.GetLiterals();
        for (uint32_t l = 0; l < vertexShader.GetLiteralCount(); ++l)
            if (literals[l].reg >= tableRegister)
                room = std::min(room, uint32_t(literals[l].reg) - tableRegister);
    }
    memberCount = std::min(members, room);
    parameters.maxPrimitiveCount = 2 * memberCount * count.maxCount;

    DropUnboundLightInputs(reg(FdxClusterEntryLight), reg(FdxClusterEntryLightPoints));
    // Eight groups are always present. Light adds the ninth, and its points add the tenth only if
    // the light flag is set as well.
    elementGroupCount = 8;
    if (HasFlag(FdxElementExternalParameters))
        elementGroupCount = HasFlag(FdxElementExternalPoints) ? 10 : 9;

    SelectParticlePixelShader(0);
}

CFdxEffectElement* CFdxPtlEmitterClusterTemplate::CreateElement(CFdxEffect* effect)
{
    return Announce(effect, new CFdxPtlEmitterClusterElement(effect, this),
                    &FdxEffectResponder::OnEmitterClusterElement);
}

CFdxEffectElementTemplate* CFdxPtlEmitterClusterTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxPtlEmitterClusterTemplate(*this, owner);
}

void CFdxPtlEmitterClusterTemplate::AcquireVertexShader()
{
    vertexShader.Acquire(GetManager());
}

void CFdxPtlEmitterClusterTemplate::FillRenderDescription(SFdxRenderDescription& description)
{
    // Up to the motion words the constants point at the template's own data, which its elements
    // share, so the template must outlive their use.
    const auto add = vertexShader.StartConstants(description);
    add(FdxClusterEntryFrames, look.frameCount + (look.animated ? 1 : 0), &look.frames[0].x);
    add(FdxClusterEntryVariance, 1, &look.varianceHeader.x);
    add(FdxClusterEntryFrameConstant, 1, &frameConstant.x);
    add(FdxClusterEntryRamp, SFdxColorSizeRamp::kTableSize, &ramp.table[0].x);
    add(FdxClusterEntryEnvelope, 1, &ramp.fadeEnvelope.x);
    add(FdxClusterEntryMotion, 6, motion.words);
    // Rows from here on have no data yet. BindElementConstants fills them by position, one row for
    // each group and then the member table, so the order of these calls must not change.
    description.firstPerFrameVertexConstant = description.vertexConstantCount;
    for (uint32_t g = 0; g < elementGroupCount; ++g)
        add(kElementGroups[g].mapEntry, kElementGroups[g].count, nullptr);
    if (memberCount > 0)
        add(FdxClusterEntryMembers, memberCount, nullptr);

    // Without a manager the stream count stays 0. World-space clusters count only the first two
    // streams and leave out the direction stream.
    description.vertexStreamCount = 0;
    if (const CFdxManager* manager = GetManager()) {
        description.vertexStreamArray[0] = manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleCorner);
        description.vertexStreamArray[1] = manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleOffset);
        description.vertexStreamArray[2] = manager->GetVertexBuffer(CFdxManager::FdxLayoutParticleDirection);
        description.vertexStreamCount = IsWorldSpace() ? 2 : 3;
        description.indexBuffer = manager->GetIndexBuffer(CFdxManager::kQuadIndexBuffer);
    }
}

void CFdxPtlEmitterClusterTemplate::BindElementConstants(SFdxRenderDescription& description,
                                                         const CMatVector4* block, const CMatVector4* members) const
{
    // Only addresses are stored, so block and members must stay alive and in place for as long as
    // the description is used. With rows starting at 8 and eight groups, the block fills rows 8 to
    // 15 and the member table takes row 16. The tests against the row count keep the writes inside
    // the description.
    const uint32_t first = description.firstPerFrameVertexConstant;
    uint32_t index = first;
    for (uint32_t g = 0; g < elementGroupCount && index < description.vertexConstantCount; ++g, ++index)
        description.vertexConstants[index].data = &block[kElementGroups[g].blockEntry].x;
    if (memberCount > 0 && index < description.vertexConstantCount)
        description.vertexConstants[index].data = &members[0].x;
}

// ---------------------------------------------------------------------------
// Element

CFdxPtlEmitterClusterElement::CFdxPtlEmitterClusterElement(CFdxEffect* effect,
                                                           CFdxPtlEmitterClusterTemplate* cluster)
    : CFdxAcceleratedElement(effect, cluster, cluster->GetMotion()), cluster(cluster)
{
    // The destructor works out the size of the storage from this count again, so it must not
    // change during the element's life.
    memberCount = cluster->GetMemberCount();
    // The small-object allocator serves the table; one entry at least, so
    // that the table always has an address.
    const size_t bytes = sizeof(CMatVector4) * std::max(memberCount, 1u);
    void* storage = CBaseSmallObjAllocator::GetInstance()->Allocate(bytes);
    members = static_cast<CMatVector4*>(storage);
    for (uint32_t m = 0; m < std::max(memberCount, 1u); ++m)
        new (&members[m]) CMatVector4(0.0f, 0.0f, 0.0f, 0.0f);
    PlaceMembers();

    WriteRandomBasis(&block[kEntryOrientation]);

    SetDirection(requestedAcceleration);
    SetEffectTransform(effect ? effect->GetTransform() : CMatMatrix43::Identity);
}

CFdxPtlEmitterClusterElement::~CFdxPtlEmitterClusterElement()
{
    CBaseSmallObjAllocator::GetInstance()->Deallocate(members, sizeof(CMatVector4) * std::max(memberCount, 1u));
    members = nullptr;
}

void CFdxPtlEmitterClusterElement::PlaceInBox(CMatVector4& member) const
{
    const CMatVector3& e = cluster->GetShape().extents;
    // Each axis covers -0.5 to 0.499 of its extent: extent 5 and a draw of 250 give 1.25 - 2.5 =
    // -1.25. Separate statements fix the order of the draws, which the evaluation of call
    // arguments would not.
    const float x = float(uint32_t(MatRand()) % 1000u) * (0.001f * e.x) + (-0.5f * e.x);
    const float y = float(uint32_t(MatRand()) % 1000u) * (0.001f * e.y) + (-0.5f * e.y);
    const float z = float(uint32_t(MatRand()) % 1000u) * (0.001f * e.z) + (-0.5f * e.z);
    // Keeping w lets AdvanceMembers move a member without losing its phase.
    member.Set(x, y, z, member.w);
}

CMatVector3 CFdxPtlEmitterClusterElement::DrawDirection() const
{
    const float x = Thousandth() - 0.5f;
    const float y = Thousandth() - 0.5f;
    const float z = Thousandth() - 0.5f;
    CMatVector3 r(x, y, z);
    // Three draws of 500 give a vector of no length, which cannot be normalised; such a member
    // lands at the centre.
    const float length = r.Length();
    if (length > 1.1920929e-7f)
        r = CMatVector3(r.x / length, r.y / length, r.z / length);
    const CMatVector3& e = cluster->GetShape().extents;
    // Members lie on the surface of the ellipsoid, not inside it. Draws of 800, 500 and 500 give
    // the direction (1, 0, 0), which with an x extent of 5 is the point 2.5 along x.
    return CMatVector3(r.x * 0.5f * e.x, r.y * 0.5f * e.y, r.z * 0.5f * e.z);
}

float CFdxPtlEmitterClusterElement::StartPhase() const
{
    return (cluster->GetShape().flags & SFdxClusterShape::kRandomPhase) ? Thousandth() : 0.0f;
}

void CFdxPtlEmitterClusterElement::PlaceMembers()
{
    const uint32_t shape = cluster->GetShape().shape;
    for (uint32_t m = 0; m < memberCount; ++m) {
        CMatVector4& member = members[m];
        if (shape == SFdxClusterShape::kShapeBox) {
            PlaceInBox(member);
        } else if (shape == SFdxClusterShape::kShapeEllipsoid) {
            const CMatVector3 p = DrawDirection();
            member.Set(p.x, p.y, p.z, 0.0f);
        } else {
            // Unknown shapes keep every member at the origin.
            member.Set(0.0f, 0.0f, 0.0f, 0.0f);
        }
        member.w = 0.0f;
    }
    // Phases are drawn after all the positions, so random phases do not alter where the members of
    // the same random sequence are placed. Unknown shapes keep phase 0.
    if (shape <= SFdxClusterShape::kShapeEllipsoid && (cluster->GetShape().flags & SFdxClusterShape::kRandomPhase))
        for (uint32_t m = 0; m < memberCount; ++m)
            members[m].w = Thousandth();
}

void CFdxPtlEmitterClusterElement::AdvanceMembers(float totalTime, float phase)
{
    const SFdxClusterShape& shape = cluster->GetShape();
    // Time running backwards is taken as a restart: phases start afresh, positions stay, and the
    // step below counts from time 0.
    if (lastTotalTime > totalTime) {
        for (uint32_t m = 0; m < memberCount; ++m)
            members[m].w = StartPhase();
        lastTotalTime = 0.0f;
    }
    const bool wrapped = lastPhase > phase;
    lastPhase = phase;
    const float duration = cluster->GetDuration();
    // The share of one duration that has passed: 1 second of 4 gives 0.25. A duration of 0 or less
    // counts as a whole pass.
    float step = duration > 0.0f ? (totalTime - lastTotalTime) / duration : 1.0f;
    // NaN (a time of NaN) moves nothing.
    step = step >= 0.0f ? std::min(step, 1.0f) : 0.0f;
    lastTotalTime = totalTime;
    if (shape.shape > SFdxClusterShape::kShapeEllipsoid)
        return;
    const bool fixed = (shape.flags & SFdxClusterShape::kFixedMembers) != 0;
    if (cluster->HasFlag(FdxElementRepeat)) {
        for (uint32_t m = 0; m < memberCount; ++m) {
            CMatVector4& member = members[m];
            member.w += step;
            if (!(member.w > 1.0f))
                continue;
            // Neither the phase before the step nor the step exceeds 1, so one subtraction is
            // enough: 0.9 + 0.25 becomes 0.15. Keeping the remainder preserves the spacing between
            // members.
            member.w -= 1.0f;
            if (shape.shape == SFdxClusterShape::kShapeBox) {
                if (!fixed)
                    PlaceInBox(member);
            } else {
                // Drawn also for fixed members, so that the sequence does
                // not depend on the flag.
                const CMatVector3 p = DrawDirection();
                if (!fixed)
                    member.Set(p.x, p.y, p.z, member.w);
            }
        }
    } else {
        // Without repeat a member ages to 1 and stays there until the effect's phase falls back.
        // Then every member restarts at the size of this step, whatever its phase was.
        for (uint32_t m = 0; m < memberCount; ++m)
            members[m].w = wrapped ? step : std::min(members[m].w + step, 1.0f);
    }
}

void CFdxPtlEmitterClusterElement::SetDirection(const CMatVector3& direction)
{
    // The acceleration must be taken first, because the bounds and the block entry are both made
    // from it.
    TakeAcceleration(direction);
    UpdateLocalBounds();
    block[kEntryAcceleration] = acceleration;
}

void CFdxPtlEmitterClusterElement::UpdateLocalBounds()
{
    const SFdxParticleMotion& motion = cluster->GetMotion();
    CMatBox box = MemberBounds(motion, cluster->GetCount().lifetime, acceleration.GetXYZ(), acceleration.w);
    // The paths are those of particle centres, so the box also needs the swirl radius and a little
    // over half the largest particle size.
    const float margin = motion.words[SFdxParticleMotion::SwirlRadius] +
                         0.6f * cluster->GetRamp().maxSize * cluster->GetLook().maxFrameSize;
    CMatVector3 grow(margin, margin, margin);
    if (cluster->GetShape().shape <= SFdxClusterShape::kShapeEllipsoid) {
        const CMatVector3& e = cluster->GetShape().extents;
        // Members lie up to half an extent from the origin on either side: extents of 5, 1 and 5
        // with a margin of 1 grow the box by 3.5, 1.5 and 3.5. The sign of an extent is not
        // checked on reading, and fabs keeps a negative one from shrinking the box.
        grow = CMatVector3(margin + 0.5f * std::fabs(e.x), margin + 0.5f * std::fabs(e.y), margin + 0.5f * std::fabs(e.z));
    }
    LocalBox() = CMatBox(CMatVector3(box.minimum.x - grow.x, box.minimum.y - grow.y, box.minimum.z - grow.z),
                         CMatVector3(box.maximum.x + grow.x, box.maximum.y + grow.y, box.maximum.z + grow.z));
}

bool CFdxPtlEmitterClusterElement::UpdateElement(float totalTime, float phase, float fade)
{
    // When the base refuses the update, the members do not age and the block keeps its former
    // contents.
    if (!CFdxEffectRenderElement::UpdateElement(totalTime, phase, fade))
        return false;
    AdvanceMembers(totalTime, phase);
    const CFdxManager* manager = GetManager();
    const SFdxColorSizeRamp& ramp = cluster->GetRamp();
    const SFdxParticleLook& look = cluster->GetLook();
    const CMatVector4 fogRamp = manager ? manager->GetFogRamp() : CMatVector4(0.0f, 0.0f, 0.0f, 0.0f);
    block[kEntryAlpha].Set(ramp.alphaPair.x, ramp.alphaPair.y, fogRamp.x, fogRamp.y);
    if (ramp.ignoreFadeRange || !manager)
        block[kEntryCameraFade].Set(FLT_MAX, 1.0f, 0.0f, 0.0f);
    else
        block[kEntryCameraFade] = manager->GetFadeRange();
    // Shapes 0, 1 and 3 get the turn reached so far, spinSpeed x totalTime; the others get the
    // bare speed.
    const bool turning = look.shape == 0 || look.shape == 1 || look.shape == 3;
    block[kEntryTime].Set(phase, look.frameRate, cluster->GetDuration(),
                          turning ? look.spinSpeed * totalTime : look.spinSpeed);
    SFdxRenderDescription& description = Description();
    description.primitiveCount = 2 * memberCount * cluster->GetCount().maxCount;
    WriteViewRows(block + kEntryViewRows, ViewTransform());
    WriteViewProjectionRows(block + kEntryProjection);
    WriteLightInputs(block + kEntryLight, block + kEntryLightPoints, cluster->GetLayer());
    const uint32_t maxCount = cluster->GetCount().maxCount;
    // With a maxCount of 50 this is 0.02; the test avoids a division by zero.
    block[kEntryMemberScale].Set(maxCount > 0 ? 1.0f / float(maxCount) : 0.0f, 0.0f, 0.0f, 0.0f);
    cluster->BindElementConstants(description, block, members);
    return description.primitiveCount != 0;
}

void CFdxPtlEmitterClusterElement::SaveState(CBaseStreamOut& stream)
{
    // The request is saved instead of the acceleration derived from it, which LoadState works out
    // again. Member positions and phases are not saved.
    stream.WriteFloat(requestedAcceleration.x).WriteFloat(requestedAcceleration.y).WriteFloat(requestedAcceleration.z);
    stream.WriteFloat(lastTotalTime);
    stream.WriteUInt8(cluster->IsWorldSpace() ? 1 : 0);
}

void CFdxPtlEmitterClusterElement::LoadState(CBaseStreamIn& stream)
{
    CMatVector3 requested;
    float time = 0.0f;
    uint8_t flags = 0;
    // All values are read before any is used, so a short block leaves the element as it was. The
    // last byte is read only to move past it.
    if (!BaseReadChecked(stream, requested.x) || !BaseReadChecked(stream, requested.y) ||
        !BaseReadChecked(stream, requested.z) || !BaseReadChecked(stream, time) || !BaseReadChecked(stream, flags))
        return;
    // The next step of the members is measured from the restored time.
    lastTotalTime = time;
    SetDirection(requested);
}
