// One simulation step of a scene with 1,000 awake crates, most of them in
// contact: a floor of ten-crate stacks, set up as the physics layouts set
// bodies up (five solver iterations, the energy sleep test), settled for
// half a second and woken before the timed step.
#include <memory>

#include <benchmark/benchmark.h>

#include "platform/physx/NxPhysics.h"

namespace {

const int kStacks = 10;  // 10 x 10 stacks of 10 crates
const int kLayers = 10;
const float kHalf = 1.0f;
const float kGap = 0.3f;

struct Scene {
    Scene()
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), nullptr);
        sdk->setParameter(NX_SKIN_WIDTH, 0.1f);
        sdk->setParameter(NX_DEFAULT_SLEEP_ENERGY, 0.2f);
        sdk->setParameter(NX_BOUNCE_THRESHOLD, -3);
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, -92, 0);
        scene = sdk->createScene(desc);
        scene->setTiming(1.0f / 60.0f, 1, NX_TIMESTEP_FIXED);

        NxBoxShapeDesc floor;
        floor.dimensions = NxVec3(100, 1, 100);
        NxActorDesc floorActor;
        floorActor.shapes.pushBack(&floor);
        floorActor.globalPose.t = NxVec3(0, -1, 0);
        scene->createActor(floorActor);

        NxBoxShapeDesc crate;
        crate.dimensions = NxVec3(kHalf, kHalf, kHalf);
        crate.group = 1;
        NxBodyDesc body;
        body.mass = 10;
        body.solverIterationCount = 5;
        NxActorDesc actor;
        actor.shapes.pushBack(&crate);
        actor.body = &body;
        const float pitch = 2 * kHalf + 1.5f;
        for (int i = 0; i < kStacks; ++i) {
            for (int j = 0; j < kStacks; ++j) {
                for (int layer = 0; layer < kLayers; ++layer) {
                    // Every other layer shifted a little, so the stacks lean and rub.
                    const float shift = (layer & 1) != 0 ? 0.4f : 0.0f;
                    actor.globalPose.t = NxVec3(float(i) * pitch + shift, kHalf + float(layer) * (2 * kHalf + kGap),
                                                float(j) * pitch);
                    crates.push_back(scene->createActor(actor));
                }
            }
        }
        for (int tick = 0; tick < 30; ++tick) {
            Step();
        }
        for (NxActor* crateActor : crates) {
            crateActor->wakeUp(0.4f);
        }
    }

    ~Scene() { sdk->release(); }

    void Step()
    {
        scene->simulate(1.0f / 60.0f);
        scene->flushStream();
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }

    NxPhysicsSDK* sdk;
    NxScene* scene;
    std::vector<NxActor*> crates;
};

void StepThousandCrates(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>();
        state.ResumeTiming();
        scene->Step();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(StepThousandCrates)->Unit(benchmark::kMillisecond)->Iterations(15);
