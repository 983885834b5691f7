/*
 * UpdateElement drives each frame: ActiveCount turns the distance fade into a particle count,
 * Simulate ages and moves the world-space particles, and the results go into the block that
 * BindElementConstants points the render description at. In local-space mode there is no
 * simulation step; the frame's time and matrices are written and the box comes from the template's
 * bounds. In world-space mode the pool holds positions and phases, the template's spawn table says
 * how a particle is born again, and lastSimulationTime ties one frame's step to the last.
 */
#include "fendrix/core/FdxEmitterElement.h"

#include "base/BaseStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr uint32_t kShapeSpark = 2;
// Share of the largest particle that pads the pool's boxes.
constexpr float kExtentShare = 0.6f;

const CMatBox kWorldSpaceLocalBox(CMatVector3(-1.0f, -1.0f, -1.0f), CMatVector3(1.0f, 1.0f, 1.0f));

}  // namespace

CFdxPtlEmitterElement::CFdxPtlEmitterElement(CFdxEffect* effect, CFdxPtlEmitterTemplate* emitter)
    : CFdxAcceleratedElement(effect, emitter, emitter->GetMotion()), emitter(emitter)
{
    WriteRandomBasis(&block[kEntryOrientation]);

    SetDirection(requestedAcceleration);

    if (emitter->IsWorldSpace()) {
        // With a largest size of 2 and a largest frame size of 1 the padding is 1.2 on each axis.
        const float extent = kExtentShare * emitter->GetRamp().maxSize * emitter->GetLook().maxFrameSize;
        pool = std::make_unique<CFdxEmitterAtoms>(emitter->GetCount().maxCount, CMatVector3(extent, extent, extent));
        Description().instanceRecords = pool->GetPositions();
        Description().instanceCount = 1;
    }
    SetEffectTransform(effect ? effect->GetTransform() : CMatMatrix43::Identity);
}

CFdxPtlEmitterElement::~CFdxPtlEmitterElement()
{
    pool.reset();
}

bool CFdxPtlEmitterElement::SimulatesInWorld() const
{
    // Both are tested because the template's mode is asked anew on each call, while the pool is
    // made once, in the constructor.
    return pool && emitter->IsWorldSpace();
}

void CFdxPtlEmitterElement::SetDirection(const CMatVector3& direction)
{
    TakeAcceleration(direction);
    UpdateLocalBounds();
    block[kEntryAcceleration] = acceleration;
}

void CFdxPtlEmitterElement::UpdateLocalBounds()
{
    if (emitter->IsWorldSpace())
        LocalBox() = kWorldSpaceLocalBox;
    else
        LocalBox() = emitter->GetBounds().ComputeLocalBounds(acceleration.GetXYZ(), acceleration.w);
}

void CFdxPtlEmitterElement::Start()
{
    if (SimulatesInWorld())
        SpawnParticles(emitter->GetCount().maxCount);
}

void CFdxPtlEmitterElement::SpawnParticles(uint32_t count)
{
    if (!pool)
        return;
    LocalBox() = pool->Spawn(count, CFdxEffectElement::GetTransform(), *emitter, acceleration.GetXYZ());
}

uint32_t CFdxPtlEmitterElement::ActiveCount() const
{
    uint32_t limit = emitter->GetCount().maxCount;
    if (emitter->IsWorldSpace())
        limit = pool ? std::min({limit, pool->GetCapacity(), emitter->GetSpawnCount()}) : 0;
    // A distance scale above 1 would ask for more than there is.
    const float wanted = float(emitter->GetCount().maxCount) * GetDistanceFade();
    // Written as a negated test so that a NaN fade also gives 0.
    if (!(wanted > 0.0f))
        return 0;
    // Compared as floats before the cast, so an oversized value never reaches the integer
    // conversion. With 50 particles, a fade of 0.25 gives 12.5, drawn as 12.
    if (wanted >= float(limit))
        return limit;
    return uint32_t(wanted);
}

void CFdxPtlEmitterElement::Simulate(float totalTime, uint32_t count, float fade)
{
    if (!pool)
        return;
    const SFdxSpawnRecord* table = emitter->GetSpawnTable();
    // The loops below index both the positions and the spawn table by i, so the count is held to
    // the smaller one; without a table it is 0.
    count = std::min({count, pool->GetCapacity(), table ? emitter->GetSpawnCount() : 0u});
    // When the clock has gone back, the step becomes 0 instead of negative.
    if (lastSimulationTime > totalTime)
        lastSimulationTime = totalTime;
    const float lifetime = emitter->GetCount().lifetime;
    // A lifetime of 0 leaves the particles where they are.
    const float step = lifetime > 0.0f ? (totalTime - lastSimulationTime) / lifetime : 0.0f;
    const CMatVector3 a = acceleration.GetXYZ();
    SFdxAtomPosition* positions = pool->GetPositions();
    // While fading out, a particle that reaches the end of its life is parked at phase 0, and the
    // test for a phase above 0 keeps it there.
    if (fade > 0.0f) {
        for (uint32_t i = 0; i < count; ++i) {
            float& phase = positions[i].phase;
            if (phase > 0.0f) {
                phase += step;
                if (phase >= 1.0f)
                    phase = 0.0f;
            }
        }
    } else {
        const CMatMatrix43& transform = CFdxEffectElement::GetTransform();
        for (uint32_t i = 0; i < count; ++i) {
            // Phases count in lifetimes: 0.95 plus a step of 0.1 gives 1.05, so the particle is
            // placed anew at phase 0.05. The fmod also covers a step longer than a whole life.
            const float phase = positions[i].phase + step;
            if (phase >= 1.0f)
                pool->Place(i, std::fmod(phase, 1.0f), table[i], transform, lifetime, a);
            else
                positions[i].phase = phase;
        }
    }
    LocalBox() = pool->Integrate(a, count, lifetime, step);
    lastSimulationTime = totalTime;
}

bool CFdxPtlEmitterElement::UpdateElement(float totalTime, float phase, float fade)
{
    if (!CFdxEffectRenderElement::UpdateElement(totalTime, phase, fade))
        return false;
    const CFdxManager* manager = GetManager();
    const SFdxColorSizeRamp& ramp = emitter->GetRamp();
    const SFdxParticleLook& look = emitter->GetLook();

    // A fade of 0 means that no fade is running, hence full alpha rather than none.
    const float alphaScale = fade > 0.0f ? fade : 1.0f;
    const CMatVector4 fogRamp = manager ? manager->GetFogRamp() : CMatVector4(0.0f, 0.0f, 0.0f, 0.0f);
    block[kEntryAlpha].Set(ramp.alphaPair.x * alphaScale, ramp.alphaPair.y * alphaScale, fogRamp.x, fogRamp.y);

    if (ramp.ignoreFadeRange || !manager)
        block[kEntryCameraFade].Set(FLT_MAX, 1.0f, 0.0f, 0.0f);
    else
        block[kEntryCameraFade] = manager->GetFadeRange();

    // A spark's spin is the length of its streak, not a turn rate.
    const float spin = look.shape == kShapeSpark ? look.spinSpeed : look.spinSpeed * totalTime;
    block[kEntryTime].Set(phase, look.frameRate, emitter->GetDuration(), spin);

    const uint32_t n = ActiveCount();
    SFdxRenderDescription& description = Description();
    description.primitiveCount = 2 * n;

    const CMatMatrix43 camera = manager ? manager->GetCameraTransform() : CMatMatrix43::Identity;
    if (SimulatesInWorld()) {
        Simulate(totalTime, n, fade);
        description.instanceRecords = pool->GetPositions();
        description.instanceCount = n;
        // The pool works in world coordinates, so its box is the world box as it stands, and the
        // view rows need the camera alone.
        WorldBox() = GetLocalBox();
        WriteViewRows(block + kEntryViewRows, camera);
    } else {
        WriteViewRows(block + kEntryViewRows, ViewTransform());
    }

    WriteViewProjectionRows(block + kEntryProjection);

    WriteLightInputs(block + kEntryLight, block + kEntryLightPoints, emitter->GetLayer());

    if (manager && (manager->GetFlags() & FdxFlagExtendedFog))
        block[kEntryFogColor] = manager->GetFogColor();

    emitter->BindElementConstants(description, block);
    // With no particles this reports nothing to draw, but in world-space mode Simulate has already
    // moved the clock on, so a later frame does not make up the gap in one step.
    return description.primitiveCount != 0;
}

void CFdxPtlEmitterElement::SaveState(CBaseStreamOut& stream)
{
    // The acceleration is saved as requested, not as converted, because LoadState passes it
    // through SetDirection again.
    stream.WriteFloat(requestedAcceleration.x).WriteFloat(requestedAcceleration.y).WriteFloat(requestedAcceleration.z);
    stream.WriteFloat(lastSimulationTime);
    const bool withPool = SimulatesInWorld();
    stream.WriteUInt8(withPool ? kStateHasPool : 0);
    if (withPool)
        pool->WriteState(stream);
}

void CFdxPtlEmitterElement::LoadState(CBaseStreamIn& stream)
{
    CMatVector3 requested;
    float time = 0.0f;
    uint8_t flags = 0;
    if (!BaseReadChecked(stream, requested.x) || !BaseReadChecked(stream, requested.y) ||
        !BaseReadChecked(stream, requested.z) || !BaseReadChecked(stream, time) || !BaseReadChecked(stream, flags))
        return;
    if (flags & kStateHasPool) {
        // A pool saved in world-space mode means nothing to a template
        // that now runs in local space.
        const bool read = SimulatesInWorld() ? pool->ReadState(stream) : CFdxEmitterAtoms::SkipState(stream);
        if (!read)
            return;
    }
    // Reached after every read has succeeded; a short stream leaves the clock and the acceleration
    // as they were.
    lastSimulationTime = time;
    SetDirection(requested);
}
