/*
 * Draws a ribbon through a ring of points by passing the points to a vertex shader as constants.
 * The template's constructors fill the ramp, the lighting layer and the look, Bake scales new or
 * freshly read values, and Rebuild then takes shaders and textures. FillRenderDescription lays out
 * the constant records with the per-frame ones empty, and UpdateElement points those at the
 * element's own members in the same order. The ring, the point array and the shader's point record
 * all take their size from GetPointCount.
 */
#include "fendrix/core/FdxTrail.h"

#include "base/BaseStream.h"
#include "fendrix/base/MatRandom.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr float kDuration = 10.0f;
constexpr uint32_t kSeed = 122;
constexpr uint32_t kLookVersion = 1;

// Each row holds the cubic, square, linear and constant coefficients of one weight: start
// position, end position, start tangent, end tangent. The weights are 1, 0, 0, 0 at t = 0 and 0,
// 1, 0, 0 at t = 1, so a segment begins and ends on its points; at t = 0.5 they are 0.5, 0.5,
// 0.125 and -0.125.
const CMatMatrix44 kHermiteBasis(2.0f, -3.0f, 0.0f, 1.0f, -2.0f, 3.0f, 0.0f, 0.0f, 1.0f, -2.0f, 1.0f, 0.0f, 1.0f,
                                 -1.0f, 0.0f, 0.0f);

}  // namespace

// ---------------------------------------------------------------------------
// Ring

CFdxTrailPointRing::CFdxTrailPointRing(uint32_t capacity)
    : capacity(std::max(capacity, 1u)), points(new SFdxTrailPoint[std::max(capacity, 1u)]())
{
}

void CFdxTrailPointRing::Push(const SFdxTrailPoint& point)
{
    // The head moves first, so it is the index of the newest point. With capacity 3, four pushes
    // land in slots 1, 2, 0 and 1, the fourth over the first.
    head = (head + 1) % capacity;
    points[head] = point;
}

// ---------------------------------------------------------------------------
// Look record

void SFdxTrailLook::SetDefaults()
{
    textureName = "trails1.dds";
    blendMode = 1;
    pointCount = 20;
    pointLifetime = 0.5f;
    mapping.Set(0.5f, 0.0f, 10.0f, 0.0f);
    offset.Set(0.0f, 0.0f, 0.0f, 0.0f);
    flags = 0;
    widthVariation = 0.0f;
}

bool SFdxTrailLook::Read(CBaseStreamIn& stream)
{
    SFdxTrailLook read;
    uint32_t version = 0;
    // The space check covers the two vectors, 32 bytes, and the flags and width variation, 8 more,
    // which is why the reads after it ignore their results.
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, read.blendMode) ||
        !BaseReadCheckedString(stream, read.textureName) || !BaseReadChecked(stream, read.pointCount) ||
        !BaseReadChecked(stream, read.pointLifetime) || !BaseReadCheckedSpace(stream, 32 + 8))
        return false;
    for (CMatVector4* v : {&read.mapping, &read.offset}) {
        BaseReadChecked(stream, v->x);
        BaseReadChecked(stream, v->y);
        BaseReadChecked(stream, v->z);
        BaseReadChecked(stream, v->w);
    }
    BaseReadChecked(stream, read.flags);
    BaseReadChecked(stream, read.widthVariation);
    *this = std::move(read);
    return true;
}

void SFdxTrailLook::Write(CBaseStreamOut& stream) const
{
    // The order must match Read. The point count is written as stored, not as GetPointCount clamps
    // it.
    stream.WriteUInt32(kLookVersion).WriteUInt32(blendMode).WriteString(textureName);
    stream.WriteUInt32(pointCount).WriteFloat(pointLifetime);
    for (const CMatVector4* v : {&mapping, &offset})
        stream.WriteFloat(v->x).WriteFloat(v->y).WriteFloat(v->z).WriteFloat(v->w);
    stream.WriteUInt32(flags).WriteFloat(widthVariation);
}

void SFdxTrailLook::SetFlag(uint32_t bits, bool on)
{
    flags = on ? (flags | bits) : (flags & ~bits);
}

// ---------------------------------------------------------------------------
// Template

CFdxPtlTrailTemplate::CFdxPtlTrailTemplate(CFdxEffectTemplate* owner, const std::string& name)
    : CFdxRenderElementTemplate(FdxKindTrail, owner, name), basis(kHermiteBasis)
{
    Bake(1.0f);
    CFdxPtlTrailTemplate::Rebuild(true);
}

CFdxPtlTrailTemplate::CFdxPtlTrailTemplate(CFdxEffectTemplate* owner, const std::string& name, CBaseStreamIn& stream,
                                           float fileScale)
    : CFdxRenderElementTemplate(FdxKindTrail, owner, name), basis(kHermiteBasis)
{
    // A template that fails here takes no shader and no textures; its texture handles stay -1,
    // which ReleaseTextures skips.
    if (!ReadRecord(stream)) {
        SetInvalid();
        return;
    }
    Bake(fileScale);
    CFdxPtlTrailTemplate::Rebuild(true);
}

// The source's ramp and offset are already baked, so Bake is not run again: at manager scale 2 an
// offset of 1 was scaled to 2 and would be scaled again to 4. The texture handles are not copied;
// Rebuild loads this template's own.
CFdxPtlTrailTemplate::CFdxPtlTrailTemplate(const CFdxPtlTrailTemplate& source, CFdxEffectTemplate* owner)
    : CFdxRenderElementTemplate(FdxKindTrail, source, owner),
      ramp(source.ramp),
      layer(source.layer),
      look(source.look),
      basis(source.basis)
{
    CFdxPtlTrailTemplate::Rebuild(true);
}

CFdxPtlTrailTemplate::~CFdxPtlTrailTemplate()
{
    ReleaseTextures();
    vertexShader.Release();
}

bool CFdxPtlTrailTemplate::ReadRecord(CBaseStreamIn& stream)
{
    uint16_t version = 0;
    if (!BaseReadChecked(stream, version) || !ReadBase(stream))
        return false;
    SFdxColorSizeRamp readRamp;
    SFdxLightingLayer readLayer;
    SFdxTrailLook readLook;
    if (!ReadColorSizeRamp(stream, readRamp) || !ReadLightingLayer(stream, readLayer) || !readLook.Read(stream))
        return false;
    ramp = std::move(readRamp);
    layer = std::move(readLayer);
    look = std::move(readLook);
    return true;
}

void CFdxPtlTrailTemplate::Bake(float fileScale)
{
    CFdxManager* manager = GetManager();
    const float s = (manager ? manager->GetScale() : 1.0f) * fileScale;
    ramp.Scale(s);
    // All four components are scaled, but only x, y and z go through ConvertPosition below.
    look.offset.Set(look.offset.x * s, look.offset.y * s, look.offset.z * s, look.offset.w * s);
    if (manager) {
        CMatVector3 xyz = look.offset.GetXYZ();
        manager->ConvertPosition(xyz, 1.0f);
        look.offset.Set(xyz.x, xyz.y, xyz.z, look.offset.w);
    }
}

uint32_t CFdxPtlTrailTemplate::GetPointCount() const
{
    return std::clamp(look.pointCount, 1u, SFdxTrailLook::kMaxPoints);
}

void CFdxPtlTrailTemplate::LoadTextures()
{
    CFdxManager* manager = GetManager();
    if (!manager)
        return;
    // The handles are overwritten, so any earlier ones must have been released by now.
    texture = manager->LoadTexture(look.textureName.c_str(), 0);
    normalMap = (layer.lit && layer.normalMapped) ? manager->LoadTexture(layer.normalMapName.c_str(), 1) : -1;
}

void CFdxPtlTrailTemplate::ReleaseTextures()
{
    CFdxManager* manager = GetManager();
    for (int32_t* handle : {&texture, &normalMap}) {
        if (*handle != -1 && manager)
            manager->ReleaseTexture(*handle);
        *handle = -1;
    }
}

void CFdxPtlTrailTemplate::ApplyFixedSettings()
{
    SetDuration(kDuration);
    SetFlag(FdxElementSorted, true);
    SetFlag(FdxElementExternalParameters | FdxElementExternalPoints, layer.lit != 0);
}

void CFdxPtlTrailTemplate::SetupRendering()
{
    // Blend mode 1 on an unlit layer gives billboard and fog; mode 2 on a lit, normal-mapped layer
    // gives billboard, lighting and normal mapping, without fog.
    fogAllowed = look.blendMode == 0 || look.blendMode == 1;
    uint32_t flags = FdxVsBillboard;
    if (HasFlag(FdxElementExternalParameters)) {
        flags |= FdxVsLighting;
        if (layer.normalMapped)
            flags |= FdxVsNormalMapping;
    }
    if (fogAllowed)
        flags |= FdxVsFog;
    featureFlags = flags;

    SFdxRenderParameters& parameters = RenderParameters();
    parameters.maxPrimitiveCount = kMaxPrimitives;
    parameters.vertexShader = vertexShader.Select(featureFlags);
    SetBlendMode(look.blendMode);
    // The trail's texts bind no light inputs: a normal-mapped pixel shader
    // would light it with zeros, so it always takes the plain one.
    pixelFlags = 0;
    // The stages wrap because v is the age times mapping.z: with the default of 10 it runs from 0
    // to 10 along the trail and repeats the texture, where clamping would smear its edge. The
    // textures must be loaded before this, as the handle is passed on here.
    SelectPixelShader(pixelFlags, true, texture);
}

CFdxEffectElement* CFdxPtlTrailTemplate::CreateElement(CFdxEffect* effect)
{
    return Announce(effect, new CFdxPtlTrailElement(effect, this), &FdxEffectResponder::OnTrailElement);
}

CFdxEffectElementTemplate* CFdxPtlTrailTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxPtlTrailTemplate(*this, owner);
}

void CFdxPtlTrailTemplate::AcquireVertexShader()
{
    vertexShader.Acquire(GetManager());
}

void CFdxPtlTrailTemplate::ApplySettings()
{
    // This has to come first: it derives FdxElementExternalParameters from the layer, and
    // SetupRendering reads that flag to choose the vertex shader variant.
    ApplyFixedSettings();
    SetupRendering();
}

void CFdxPtlTrailTemplate::FillRenderDescription(SFdxRenderDescription& description)
{
    const auto add = vertexShader.StartConstants(description);
    add(FdxTrailEntryRamp, SFdxColorSizeRamp::kTableSize, &ramp.table[0].x);
    add(FdxTrailEntryEnvelope, 1, &ramp.fadeEnvelope.x);
    add(FdxTrailEntryMapping, 1, &look.mapping.x);
    add(FdxTrailEntryBasis, 4, &basis.m[0][0]);
    // The records added from here on change every frame. They carry no data yet; UpdateElement
    // finds them by counting from this index.
    description.firstPerFrameVertexConstant = description.vertexConstantCount;
    add(FdxTrailEntryElement, 1, nullptr);
    add(FdxTrailEntryViewRows, 3, nullptr);
    add(FdxTrailEntryViewProjection, 4, nullptr);
    add(FdxTrailEntryPoints, 2 * GetPointCount(), nullptr);

    description.vertexStreamCount = 0;
    if (const CFdxManager* manager = GetManager()) {
        description.vertexStreams[description.vertexStreamCount++] =
            manager->GetVertexBuffer(CFdxManager::FdxLayoutRamp);
        description.indexBuffer = manager->GetIndexBuffer(CFdxManager::kStripIndexBuffer);
    }
}

// ---------------------------------------------------------------------------
// Element

CFdxPtlTrailElement::CFdxPtlTrailElement(CFdxEffect* effect, CFdxPtlTrailTemplate* trail)
    : CFdxEffectRenderElement(effect, trail),
      trail(trail),
      points(new SFdxTrailPoint[trail->GetPointCount()]()),
      ring(trail->GetPointCount()),
      position(trail->GetLook().offset)
{
    SeedPoints();
    // Still needed for a ring of one point, where SeedPoints never reaches AddTrailPoint and its
    // bounds update.
    UpdateLocalBounds();
}

CFdxPtlTrailElement::~CFdxPtlTrailElement() = default;

void CFdxPtlTrailElement::SeedPoints()
{
    MatRandSeed(kSeed);
    const uint32_t capacity = ring.GetCapacity();
    const float step = 1.0f / float(capacity);
    float a = step;
    CMatVector3 p(0.0f, 0.0f, 0.0f);
    // This push and the loop's capacity - 1 fill the whole ring; a slot left zeroed would have age
    // 0 and count as live.
    ring.Push(SFdxTrailPoint{CMatVector3(0.0f, 0.0f, 0.0f), 1.0f, CMatVector3(0.0f, 0.0f, 0.0f), 1.0f});
    for (uint32_t i = 1; i < capacity; ++i) {
        const float x = float(uint32_t(MatRand()) % 2000u) * 0.001f - 1.0f;
        const float y = float(uint32_t(MatRand()) % 2000u) * 0.001f - 1.0f;
        const float squared = x * x + y * y + 1.0f;
        CMatVector3 d(0.0f, 0.0f, 0.0f);
        if (squared != 0.0f) {
            const float inverse = 1.0f / std::sqrt(squared);
            d = CMatVector3(x * inverse, y * inverse, inverse);
        }
        // The direction has length 1 and a positive z, so every step is 4 units long and moves
        // towards +z.
        p = CMatVector3(p.x + 4.0f * d.x, p.y + 4.0f * d.y, p.z + 4.0f * d.z);
        // At capacity 20 the step is 0.05, so the ages fall from 1 for the first point to 0.05 for
        // the last, and the whole ribbon counts as live.
        AddTrailPoint(p, 1.0f - a);
        a += step;
    }
}

void CFdxPtlTrailElement::AddTrailPoint(const CMatVector3& at, float age)
{
    // The value is unused, but the draw moves the generator on; without it the seeded walk would
    // take another shape.
    MatRand();
    const CMatVector3 prev = ring.Newest(0).position;
    // Half the way back to the previous point, so tangents run from newer to older, the direction
    // in which Newest walks the ring.
    const CMatVector3 tangent(0.5f * (prev.x - at.x), 0.5f * (prev.y - at.y), 0.5f * (prev.z - at.z));
    ring.Push(SFdxTrailPoint{at, age, tangent, 1.0f});
    UpdateLocalBounds();
}

void CFdxPtlTrailElement::SetPosition(const CMatVector3& at)
{
    position.Set(at.x, at.y, at.z, position.w);
    UpdateLocalBounds();
}

uint32_t CFdxPtlTrailElement::CollectPoints(float totalTime)
{
    lastTime = totalTime;
    uint32_t n = 0;
    for (uint32_t i = 0; i < ring.GetCapacity(); ++i) {
        const SFdxTrailPoint& point = ring.Newest(i);
        // Stopping at the first dead point relies on ages that do not fall from newest to oldest.
        // An age of exactly 1 is still live.
        if (point.age > 1.0f)
            break;
        points[n++] = point;
    }
    return n;
}

void CFdxPtlTrailElement::UpdateLocalBounds()
{
    CMatVector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (uint32_t i = 0; i < ring.GetCapacity(); ++i) {
        const SFdxTrailPoint& point = ring.Newest(i);
        if (point.age > 1.0f)
            break;
        lo.Set(std::min(lo.x, point.position.x), std::min(lo.y, point.position.y), std::min(lo.z, point.position.z));
        hi.Set(std::max(hi.x, point.position.x), std::max(hi.y, point.position.y), std::max(hi.z, point.position.z));
    }
    // With no live point the limits keep their starting values; setting them to 0 leaves a box of
    // the ramp's maxSize around the origin.
    const auto fix = [](float& v, float unset) {
        if (v == unset)
            v = 0.0f;
    };
    fix(lo.x, FLT_MAX);
    fix(lo.y, FLT_MAX);
    fix(lo.z, FLT_MAX);
    fix(hi.x, -FLT_MAX);
    fix(hi.y, -FLT_MAX);
    fix(hi.z, -FLT_MAX);
    const float s = trail->GetRamp().maxSize;
    LocalBox() = CMatBox(CMatVector3(lo.x - s, lo.y - s, lo.z - s), CMatVector3(hi.x + s, hi.y + s, hi.z + s));
}

bool CFdxPtlTrailElement::UpdateElement(float totalTime, float phase, float fade)
{
    if (!CFdxEffectRenderElement::UpdateElement(totalTime, phase, fade))
        return false;
    const uint32_t n = CollectPoints(totalTime);
    const CFdxManager* manager = GetManager();
    const CMatVector4 fogRamp = manager ? manager->GetFogRamp() : CMatVector4(0.0f, 0.0f, 0.0f, 0.0f);
    elementVector.Set(trail->GetRamp().alphaPair.x, trail->GetRamp().alphaPair.y, fogRamp.x, fogRamp.y);
    // A segment needs two points. Above that, 20 points give 19 segments and 380 triangles, and 50
    // points give the full 980.
    if (n < 2)
        return false;
    SFdxRenderDescription& description = Description();
    description.primitiveCount = (n - 1) * CFdxPtlTrailTemplate::kTrianglesPerSegment;
    WriteViewRows(viewRows, ViewTransform());
    if (manager)
        viewProjection = manager->GetViewProjectionT();
    // The per-frame records in order: element vector, view rows,
    // view-projection, points.
    const float* data[4] = {&elementVector.x, &viewRows[0].x, &viewProjection.m[0][0], &points[0].position.x};
    // Pointer k goes to record first + k, so the array above must keep the order of
    // FillRenderDescription. The pointers lead into this element's members, not to copies.
    const uint32_t first = description.firstPerFrameVertexConstant;
    for (uint32_t k = 0; k < 4 && first + k < description.vertexConstantCount; ++k)
        description.vertexConstants[first + k].data = data[k];
    // Only the live points' registers are counted, two each: 20 points give 40, and the most, 50,
    // give 100, which fits the byte.
    if (first + 3 < description.vertexConstantCount)
        description.vertexConstants[first + 3].count = uint8_t(2 * n);
    return true;
}

void CFdxPtlTrailElement::SaveState(CBaseStreamOut& stream)
{
    // LoadState reads these values in the same order. The ring's points are not saved, so a
    // restored element keeps the ones it has.
    stream.WriteFloat(position.x).WriteFloat(position.y).WriteFloat(position.z).WriteFloat(position.w);
    stream.WriteFloat(lastTime);
    stream.WriteUInt8(trail->HasFlag(FdxElementLocalSpace) ? 0 : 1);
}

void CFdxPtlTrailElement::LoadState(CBaseStreamIn& stream)
{
    CMatVector4 read;
    float time = 0.0f;
    uint8_t flags = 0;
    if (!BaseReadChecked(stream, read.x) || !BaseReadChecked(stream, read.y) || !BaseReadChecked(stream, read.z) ||
        !BaseReadChecked(stream, read.w) || !BaseReadChecked(stream, time) || !BaseReadChecked(stream, flags))
        return;
    // Reached only when every value was read, so a short stream changes nothing. The flags byte is
    // read but not applied.
    position = read;
    lastTime = time;
    SetPosition(read.GetXYZ());
}
