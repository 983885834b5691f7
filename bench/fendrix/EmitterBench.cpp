// A 2000-particle world-space emitter: one frame of the pool (phases,
// rebirths, integration and box) and the host's fourfold copy of the
// records, against a plain loop over the same arrays doing the same
// arithmetic and box. Items are particles.
// goal: 1.25x PlainLoopFrame for EmitterFrame
#include "base/BaseMemoryStream.h"
#include "fendrix/core/FdxEffect.h"
#include "fendrix/core/FdxEffectTemplate.h"
#include "fendrix/core/FdxEmitterElement.h"
#include "fendrix/core/FdxEmitterTemplate.h"
#include "fendrix/core/FdxManager.h"
#include "tests/fendrix/support/FdxRecordingHost.h"
#include "tools/fendrix/ToolEmitterRecord.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Serves both as the emitter's maxCount and as the bound of the plain loop, which indexes the
// pool's arrays and the spawn table with no check of its own.
constexpr uint32_t kParticles = 2000;
constexpr float kFrame = 1.0f / 60.0f;

// Holds raw pointers to the objects given back with Release() and unique_ptrs to the two it
// deletes itself. Each benchmark builds its own scene, so neither starts from particles the other
// has moved.
struct SScene {
    SScene()
        : manager(new CFdxManager(host, 0, 1.0f)),
          owner(static_cast<CFdxEffectTemplate*>(manager->CreateEffectTemplate("missing.fxb", &responder))),
          effect(new CFdxEffect(owner, nullptr))
    {
        SToolEmitterRecord record;
        record.count.maxCount = kParticles;
        record.motion.flags = 0x8;
        record.motion.words[1] = 1.0f;
        const std::vector<uint8_t> bytes = ToolMakeEmitterRecord(record);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        emitter = std::make_unique<CFdxPtlEmitterTemplate>(owner, "Sparks", stream, 1.0f);
        element.reset(static_cast<CFdxPtlEmitterElement*>(emitter->CreateElement(effect)));
        element->Start();
        // Sized once, outside the timed loop: CopyFourfold writes up to index 4 * 1999 + 3 = 7999.
        copy.resize(4 * kParticles);
    }
    ~SScene()
    {
        // Takes things down in reverse order of creation. The resets are explicit because the
        // unique_ptrs would otherwise be destroyed only after this body, when the effect, owner
        // and manager have already been released.
        element.reset();
        emitter.reset();
        effect->Release();
        owner->Release();
        manager->Release();
    }

    // The host and responder stay declared before the pointers: the initializers of manager and
    // owner already use them, and members are built in declaration order.
    CFdxRecordingHost host;
    CFdxRecordingTemplateResponder responder;
    CFdxManager* manager;
    CFdxEffectTemplate* owner;
    CFdxEffect* effect;
    std::unique_ptr<CFdxPtlEmitterTemplate> emitter;
    std::unique_ptr<CFdxPtlEmitterElement> element;
    std::vector<SFdxAtomPosition> copy;
};

// What a host does with the records: each one four times in a row.
void CopyFourfold(const SFdxAtomPosition* records, uint32_t n, SFdxAtomPosition* out)
{
    // out needs room for 4 * n records; record 3, for example, fills slots 12 to 15.
    for (uint32_t i = 0; i < n; ++i) {
        out[4 * i + 0] = records[i];
        out[4 * i + 1] = records[i];
        out[4 * i + 2] = records[i];
        out[4 * i + 3] = records[i];
    }
}

void EmitterFrame(benchmark::State& state)
{
    SScene scene;
    float t = 0.0f;
    for (auto _ : state) {
        // Simulate gets the running time, not the step, so t has to grow with each iteration.
        t += kFrame;
        scene.element->Simulate(t, kParticles, 0.0f);
        CopyFourfold(scene.element->GetPool()->GetPositions(), kParticles, scene.copy.data());
        benchmark::DoNotOptimize(scene.copy.data());
        benchmark::DoNotOptimize(scene.element->GetLocalBox());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(EmitterFrame);

// The same work written as one plain loop over the pool's own arrays.
void PlainLoopFrame(benchmark::State& state)
{
    SScene scene;
    CFdxEmitterAtoms& pool = *scene.element->GetPool();
    SFdxAtomPosition* p = pool.GetPositions();
    SFdxAtomMotion* m = pool.GetMotions();
    const SFdxSpawnRecord* spawn = scene.emitter->GetSpawnTable();
    const CMatMatrix43 transform = scene.element->GetTransform();
    const CMatVector3 a = scene.element->GetAcceleration().GetXYZ();
    const float lifetime = scene.emitter->GetCount().lifetime;
    // Phase is age as a fraction of the lifetime, so this is the share of a life that one frame
    // uses up. With a lifetime of 2 s it is about 0.0083, or 120 frames to a life.
    const float d = kFrame / lifetime;
    const float dt = kFrame;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            float phase = p[i].phase + d;
            if (phase >= 1.0f) {
                // The overshoot is kept, so a particle reaching 1.005 is reborn at 0.005 rather
                // than 0. fmod also copes with a frame longer than a whole life: 2.3 becomes 0.3.
                phase = std::fmod(phase, 1.0f);
                pool.Place(i, phase, spawn[i], transform, lifetime, a);
            }
            p[i].phase = phase;
        }
        // Starts inside out, so the first particle sets both ends of every axis.
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (uint32_t i = 0; i < kParticles; ++i) {
            const float s = p[i].phase * lifetime;
            const float gx = a.x * s * s, gy = a.y * s * s, gz = a.z * s * s;
            // The box is taken before the move below, so it bounds the positions the particles
            // held at the start of this step.
            lo[0] = std::min(lo[0], p[i].x);
            lo[1] = std::min(lo[1], p[i].y);
            lo[2] = std::min(lo[2], p[i].z);
            hi[0] = std::max(hi[0], p[i].x);
            hi[1] = std::max(hi[1], p[i].y);
            hi[2] = std::max(hi[2], p[i].z);
            // accelerationOffset is the part of the position that acceleration has already
            // contributed, so only the change is added. If a.y is -2 and the age goes from 0.5 to
            // 0.6 s, gy goes from -0.5 to -0.72 and y moves by -0.22 on top of the velocity's
            // share.
            p[i].x += dt * m[i].velocity.x + (gx - m[i].accelerationOffset.x);
            p[i].y += dt * m[i].velocity.y + (gy - m[i].accelerationOffset.y);
            p[i].z += dt * m[i].velocity.z + (gz - m[i].accelerationOffset.z);
            // Must follow the three additions, which still need last frame's value.
            m[i].accelerationOffset.Set(gx, gy, gz);
        }
        CopyFourfold(p, kParticles, scene.copy.data());
        benchmark::DoNotOptimize(scene.copy.data());
        // Nothing else reads the box, so without these two lines the compiler could drop the min
        // and max work.
        benchmark::DoNotOptimize(lo);
        benchmark::DoNotOptimize(hi);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(PlainLoopFrame);

}  // namespace
