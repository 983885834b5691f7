/*
 * Loads, saves and runs a bolt drawn as a strip of two vertices per point. Each template
 * constructor prepares the ramp and the shader before Finish, which settles the point count that
 * sizes the vertex buffer and the constant records. An element copies that count, rethrows its
 * points in Strike and recomputes their progress in UpdateElement. The template lists the constant
 * records, and the element fills in the data pointers of the per-frame ones, so both must keep the
 * same order.
 */
#include "fendrix/core/FdxLightning.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxManager.h"
#include "fendrix/shaders/FdxParticleShaders.h"
#include "fendrix/shaders/FdxSharedShader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Only Write uses this. Read takes the same layout whatever version the stream holds.
constexpr uint32_t kLookVersion = 2;
constexpr float kBoxHalf = 10.0f;
// Where the bolt starts, and stays until the first strike.
const CMatVector3 kBoltTop(0.0f, 10.0f, 0.0f);
// One packed four-byte value per vertex; CreateBoltVertices fills it with the point index and the
// side.
constexpr SFdxVertexElement kBoltLayout[1] = {{0, 4, FdxTypeColor, FdxUsageColor, 0}};

}  // namespace

// ---------------------------------------------------------------------------
// Look record

void SFdxLightningLook::SetDefaults()
{
    textureName = "lightning.dds";
    blendMode = 2;
    pointCount = 20;
    duration = 10.5f;
    strikeInterval = 0.06f;
    travelTime = 0.05f;
    flags = 0;
    columnWidth = 0.25f;
    count = 1;
}

// Fills a local record first, so a short stream leaves this one untouched. The space check covers
// the fixed tail in one go, one byte for pointCount and six four-byte values, 25 bytes in all,
// which is why the reads after it go unchecked. A field added to the tail must be added to that
// sum too.
bool SFdxLightningLook::Read(CBaseStreamIn& stream)
{
    SFdxLightningLook read;
    uint32_t version = 0;
    if (!BaseReadChecked(stream, version) || !BaseReadChecked(stream, read.blendMode) ||
        !BaseReadCheckedString(stream, read.textureName) || !BaseReadCheckedSpace(stream, 1 + 6 * 4))
        return false;
    BaseReadChecked(stream, read.pointCount);
    BaseReadChecked(stream, read.duration);
    BaseReadChecked(stream, read.strikeInterval);
    BaseReadChecked(stream, read.travelTime);
    BaseReadChecked(stream, read.flags);
    BaseReadChecked(stream, read.columnWidth);
    BaseReadChecked(stream, read.count);
    *this = std::move(read);
    return true;
}

// The field order must match Read, with pointCount as a single byte between the texture name and
// the duration.
void SFdxLightningLook::Write(CBaseStreamOut& stream) const
{
    stream.WriteUInt32(kLookVersion).WriteUInt32(blendMode).WriteString(textureName);
    stream.Write(&pointCount, 1);
    stream.WriteFloat(duration).WriteFloat(strikeInterval).WriteFloat(travelTime);
    stream.WriteUInt32(flags).WriteFloat(columnWidth).WriteUInt32(count);
}

void SFdxLightningLook::SetFlag(uint32_t bits, bool on)
{
    flags = on ? (flags | bits) : (flags & ~bits);
}

// ---------------------------------------------------------------------------
// Template

CFdxPtlLightningTemplate::CFdxPtlLightningTemplate(CFdxEffectTemplate* owner, const std::string& name)
    : CFdxRenderElementTemplate(FdxKindLightning, owner, name)
{
    // Must come before Finish: with no shader held, Select returns -1 and gives no register map,
    // so the point count could not be fitted to the registers.
    vertexShader.Acquire(GetManager());
    ramp.Scale(GetManager() ? GetManager()->GetScale() : 1.0f);
    Finish();
}

CFdxPtlLightningTemplate::CFdxPtlLightningTemplate(CFdxEffectTemplate* owner, const std::string& name,
                                                   CBaseStreamIn& stream, float fileScale)
    : CFdxRenderElementTemplate(FdxKindLightning, owner, name)
{
    // On failure nothing has been acquired yet, so the destructor finds only -1 handles and a
    // shader binding without a manager.
    if (!ReadRecord(stream)) {
        SetInvalid();
        return;
    }
    vertexShader.Acquire(GetManager());
    ramp.Scale((GetManager() ? GetManager()->GetScale() : 1.0f) * fileScale);
    Finish();
}

CFdxPtlLightningTemplate::CFdxPtlLightningTemplate(const CFdxPtlLightningTemplate& source, CFdxEffectTemplate* owner)
    : CFdxRenderElementTemplate(FdxKindLightning, source, owner), ramp(source.ramp), look(source.look)
{
    // The copied ramp is already scaled, so it is not scaled again here; the copy takes its own
    // shader use, texture and vertex buffer.
    vertexShader.Acquire(GetManager());
    Finish();
}

// The order matters: SetupRendering hands the loaded texture to the pixel shader choice and
// settles pointCount, which CreateBoltVertices then uses as the buffer's size.
void CFdxPtlLightningTemplate::Finish()
{
    LoadTextures();
    ApplyFixedSettings();
    SetupRendering();
    CreateBoltVertices();
}

CFdxPtlLightningTemplate::~CFdxPtlLightningTemplate()
{
    if (vertexBuffer != -1 && GetManager())
        GetManager()->GetSystemLayer().ReleaseVertexBuffer(vertexBuffer);
    vertexBuffer = -1;
    ReleaseTextures();
    vertexShader.Release();
}

bool CFdxPtlLightningTemplate::ReadRecord(CBaseStreamIn& stream)
{
    uint16_t version = 0;
    if (!BaseReadChecked(stream, version) || !ReadBase(stream))
        return false;
    SFdxColorSizeRamp readRamp;
    SFdxLightningLook readLook;
    if (!ReadColorSizeRamp(stream, readRamp) || !readLook.Read(stream))
        return false;
    // Ramp and look are replaced together, once both have been read whole.
    ramp = std::move(readRamp);
    look = std::move(readLook);
    return true;
}

void CFdxPtlLightningTemplate::LoadTextures()
{
    if (CFdxManager* manager = GetManager())
        texture = manager->LoadTexture(look.textureName.c_str(), 1);
}

void CFdxPtlLightningTemplate::ReleaseTextures()
{
    if (texture != -1 && GetManager())
        GetManager()->ReleaseTexture(texture);
    texture = -1;
}

void CFdxPtlLightningTemplate::ApplyFixedSettings()
{
    // Overrides the duration and flags held before, so the look's duration is the one that counts.
    SetDuration(look.duration);
    SetFlag(FdxElementSorted, true);
    SetFlag(FdxElementExternalParameters | FdxElementExternalPoints, false);
}

void CFdxPtlLightningTemplate::SetupRendering()
{
    featureFlags = FdxVsBillboard;
    SFdxRenderParameters& parameters = RenderParameters();
    parameters.vertexShader = vertexShader.Select(featureFlags);
    // 0 and 1 points have no segment (and 0 would divide the strike's
    // progress by nothing); the points' registers end below the ramp table.
    uint32_t most = kFdxLightningMaxPoints;
    const uint32_t first = vertexShader.Register(FdxLightningEntryPoints);
    // This local register number hides the member ramp for the rest of the method. Each point
    // takes two registers, so if the points began at 10 and the ramp at 130, (130 - 10) / 2 = 60
    // points would fit.
    const uint32_t ramp = vertexShader.Register(FdxLightningEntryRamp);
    if (first != kFdxRegisterUnused && ramp != kFdxRegisterUnused && ramp > first)
        most = std::min(most, (ramp - first) / 2);
    // std::clamp needs its upper limit to be no less than the lower one, so a register map must
    // leave at least four registers between the points and the ramp.
    pointCount = std::clamp<uint32_t>(look.pointCount, kLeastPoints, most);
    // A strip of 2N vertices has 2N - 2 triangles: 38 for 20 points.
    parameters.maxPrimitiveCount = 2 * pointCount - 2;
    SetBlendMode(look.blendMode);
    SelectPixelShader(0, true, texture);
}

void CFdxPtlLightningTemplate::CreateBoltVertices()
{
    CFdxManager* manager = GetManager();
    if (!manager || vertexBuffer != -1)
        return;
    FdxSystemLayer& layer = manager->GetSystemLayer();
    vertexBuffer = layer.CreateVertexBuffer(2 * pointCount, kBoltLayout, 1, false);
    if (vertexBuffer == -1)
        return;
    // Eight bytes per point, four for each of its two vertices. Both carry the index in their
    // second byte, and the second vertex has 255 in its third to mark the other side. Point 3 sets
    // bytes 25 and 29 to 3 and byte 30 to 255.
    std::vector<uint8_t> bytes(8 * size_t(pointCount), 0);
    for (uint32_t i = 0; i < pointCount; ++i) {
        bytes[8 * i + 1] = uint8_t(i);
        bytes[8 * i + 5] = uint8_t(i);
        bytes[8 * i + 6] = 255;
    }
    layer.FillVertexBuffer(vertexBuffer, bytes.data(), uint32_t(bytes.size()));
}

CFdxEffectElement* CFdxPtlLightningTemplate::CreateElement(CFdxEffect* effect)
{
    return Announce(effect, new CFdxPtlLightningElement(effect, this),
                    &FdxEffectResponder::OnLightningElement);
}

CFdxEffectElementTemplate* CFdxPtlLightningTemplate::Clone(CFdxEffectTemplate* owner) const
{
    return new CFdxPtlLightningTemplate(*this, owner);
}

void CFdxPtlLightningTemplate::AcquireVertexShader()
{
    // Acquire drops the use held before and forgets the chosen variant, so SetupRendering has to
    // select again afterwards.
    vertexShader.Acquire(GetManager());
}

void CFdxPtlLightningTemplate::ApplySettings()
{
    ApplyFixedSettings();
    SetupRendering();
}

void CFdxPtlLightningTemplate::FillRenderDescription(SFdxRenderDescription& description)
{
    description.primitiveCount = RenderParameters().maxPrimitiveCount;
    const auto add = vertexShader.StartConstants(description);
    // These records point into the template's own ramp, so the template must outlive their use.
    add(FdxLightningEntryRamp, SFdxColorSizeRamp::kTableSize, &ramp.table[0].x);
    add(FdxLightningEntryEnvelope, 1, &ramp.fadeEnvelope.x);
    // Records from this index on have no data yet; UpdateElement sets their pointers by position,
    // so a change to this order must be made there too.
    description.firstPerFrameVertexConstant = description.vertexConstantCount;
    add(FdxLightningEntryElement, 1, nullptr);
    add(FdxLightningEntryFade, 1, nullptr);
    add(FdxLightningEntryViewRows, 3, nullptr);
    add(FdxLightningEntryViewProjection, 4, nullptr);
    // Two registers per point, matching the 32 bytes of SFdxLightningPoint.
    add(FdxLightningEntryPoints, 2 * pointCount, nullptr);
    description.vertexStreamCount = 1;
    description.vertexStreams[0] = vertexBuffer;
    if (const CFdxManager* manager = GetManager())
        description.indexBuffer = manager->GetIndexBuffer(CFdxManager::kStripIndexBuffer);
}

// ---------------------------------------------------------------------------
// Element

CFdxPtlLightningElement::CFdxPtlLightningElement(CFdxEffect* effect, CFdxPtlLightningTemplate* lightning)
    : CFdxEffectRenderElement(effect, lightning),
      lightning(lightning),
      points(new SFdxLightningPoint[lightning->GetPointCount()]),
      pointCount(lightning->GetPointCount())
{
    UpdateLocalBounds();
    const SFdxLightningLook& look = lightning->GetLook();
    // A strike interval of 0 or below strikes every frame, with no progress
    // along the bolt.
    progressStep = look.strikeInterval > 0.0f ? (look.travelTime / look.strikeInterval) / float(pointCount) : 0.0f;
    // Until the first strike a bolt of no length is drawn at its top.
    for (uint32_t i = 0; i < pointCount; ++i)
        points[i] = SFdxLightningPoint{kBoltTop, float(i) / float(pointCount), look.columnWidth, 0.0f, 0.0f, 0.0f};
}

CFdxPtlLightningElement::~CFdxPtlLightningElement() = default;

void CFdxPtlLightningElement::UpdateLocalBounds()
{
    // The box does not follow the points, so a strike needs no new bounds.
    LocalBox() = CMatBox(CMatVector3(-kBoxHalf, -kBoxHalf, -kBoxHalf), CMatVector3(kBoxHalf, kBoxHalf, kBoxHalf));
}

void CFdxPtlLightningElement::Strike()
{
    CFdxManager* manager = GetManager();
    CMatVector3 p = kBoltTop;
    float s = 0.0f;
    for (uint32_t i = 0; i < pointCount; ++i) {
        points[i].position = p;
        points[i].fraction = s;
        const float dx = manager ? 2.0f * manager->GetRandom().GetSignedFraction() : 0.0f;
        const float dz = manager ? 2.0f * manager->GetRandom().GetSignedFraction() : 0.0f;
        CMatVector3 d(dx, -1.0f, dz);
        const float length = std::sqrt((dx * dx + 1.0f) + dz * dz);
        if (length > 1.1920929e-07f) {
            const float inverse = 1.0f / length;
            d = CMatVector3(d.x * inverse, d.y * inverse, d.z * inverse);
        }
        p = CMatVector3(p.x + d.x, p.y + d.y, p.z + d.z);
        // The last point gets (N - 1) / N, not 1: about 0.95 for 20 points.
        s += 1.0f / float(pointCount);
    }
}

bool CFdxPtlLightningElement::UpdateElement(float totalTime, float phase, float fade)
{
    if (!CFdxEffectRenderElement::UpdateElement(totalTime, phase, fade))
        return false;
    CFdxManager* manager = GetManager();
    const SFdxLightningLook& look = lightning->GetLook();
    // Time that runs backwards, as on a restart, would otherwise make f negative and hold off the
    // next strike until the old time was passed.
    if (totalTime < strikeTime)
        strikeTime = 0.0f;
    float f = look.strikeInterval > 0.0f ? (totalTime - strikeTime) / look.strikeInterval : 1.0f;
    if (f >= 1.0f) {
        // Counts from the current time, so a long frame gives one strike and the overshoot is
        // dropped.
        strikeTime = totalTime;
        f = 0.0f;
        Strike();
    }
    // Drawn once per update and shared by all points, so the column can change between strikes;
    // column 3 at width 0.25 gives offset 0.75.
    const int32_t column = manager ? manager->GetRandom().GetIntRange(0, 4) : 0;
    float a = 1.0f;
    float b = 0.0f;
    for (uint32_t i = 0; i < pointCount; ++i) {
        SFdxLightningPoint& point = points[i];
        point.columnWidth = look.columnWidth;
        point.columnOffset = float(column) * look.columnWidth;
        point.zero = 0.0f;
        // Equals f - i * progressStep * (1 - f): points further along start lower, yet all reach 1
        // as f does. With the default look the step is (0.05 / 0.06) / 20, about 0.042, so point
        // 19 starts near -0.79 and passes 0 at f of about 0.44.
        point.progress = f * a + b;
        a += progressStep;
        b -= progressStep;
    }
    const SFdxColorSizeRamp& ramp = lightning->GetRamp();
    const CMatVector4 fogRamp = manager ? manager->GetFogRamp() : CMatVector4(0.0f, 0.0f, 0.0f, 0.0f);
    elementVector.Set(ramp.alphaPair.x, ramp.alphaPair.y, fogRamp.x, fogRamp.y);
    if (manager)
        manager->GetFadeRangeVector(fadeRangeVector, ramp.ignoreFadeRange != 0);
    else
        fadeRangeVector.Set(3.4028235e38f, 1.0f, 0.0f, 0.0f);
    WriteViewRows(viewRows, ViewTransform());
    if (manager)
        viewProjection = manager->GetViewProjectionT();
    SFdxRenderDescription& description = Description();
    // Same order as the null records in FillRenderDescription. The pointers lead into this
    // element's members, so the element must stay alive while the description is used.
    const float* data[5] = {&elementVector.x, &fadeRangeVector.x, &viewRows[0].x, &viewProjection.m[0][0],
                            &points[0].position.x};
    const uint32_t first = description.firstPerFrameVertexConstant;
    for (uint32_t k = 0; k < 5 && first + k < description.vertexConstantCount; ++k)
        description.vertexConstants[first + k].data = data[k];
    return true;
}
