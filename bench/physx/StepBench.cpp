// One simulation step of a scene with 1,000 awake crates, most of them in
// contact: a floor of ten-crate stacks, settled for half a second; the
// crates are woken before each timed step. Through the physics service
// (actor layouts as the game's scripts make them: five solver iterations,
// the energy sleep test; its step also refreshes every actor's transform),
// through the physics layer alone, and in a bare Bullet world doing the
// same work per step: two substeps of ten solver iterations, the same
// masses, damping, sleep thresholds, motion threshold for sweeps, friction
// and restitution. Each side keeps one scene and steps it many times.
// goal: 1.2x StepThousandCrates<BulletScene> for StepThousandCrates<ServiceScene>
// goal: 1.2x StepThousandCrates<BulletScene> for StepThousandCrates<LayerScene>
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMainNX.h"
#include "platform/physx/NxPhysics.h"

namespace {

const int kStacks = 10;  // 10 x 10 stacks of 10 crates
const int kLayers = 10;
const float kHalf = 1.0f;
const float kGap = 0.3f;
const float kGravity = -92.0f;
const float kMass = 10.0f;
const float kStep = 1.0f / 60.0f;
const int kSettleSteps = 30;

// Calls place(x, y, z) for every crate.
template <class Place>
void ForEachCrate(Place place)
{
    const float pitch = 2 * kHalf + 1.5f;
    for (int i = 0; i < kStacks; ++i) {
        for (int j = 0; j < kStacks; ++j) {
            for (int layer = 0; layer < kLayers; ++layer) {
                // Every other layer shifted a little, so the stacks lean and rub.
                const float shift = (layer & 1) != 0 ? 0.4f : 0.0f;
                place(float(i) * pitch + shift, kHalf + float(layer) * (2 * kHalf + kGap), float(j) * pitch);
            }
        }
    }
}

struct LayerScene {
    LayerScene()
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), nullptr);
        sdk->setParameter(NX_SKIN_WIDTH, 0.1f);
        sdk->setParameter(NX_DEFAULT_SLEEP_ENERGY, 0.2f);
        sdk->setParameter(NX_BOUNCE_THRESHOLD, -3);
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, kGravity, 0);
        scene = sdk->createScene(desc);
        scene->setTiming(kStep, 1, NX_TIMESTEP_FIXED);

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
        body.mass = kMass;
        body.solverIterationCount = 5;
        NxActorDesc actor;
        actor.shapes.pushBack(&crate);
        actor.body = &body;
        ForEachCrate([&](float x, float y, float z) {
            actor.globalPose.t = NxVec3(x, y, z);
            crates.push_back(scene->createActor(actor));
        });
        for (int tick = 0; tick < kSettleSteps; ++tick) {
            Step();
        }
    }

    void Wake()
    {
        for (NxActor* crateActor : crates) {
            crateActor->wakeUp(0.4f);
        }
    }

    ~LayerScene() { sdk->release(); }

    void Step()
    {
        scene->simulate(kStep);
        scene->flushStream();
        scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    }

    int Awake() const
    {
        int awake = 0;
        for (NxActor* crateActor : crates) {
            awake += crateActor->isSleeping() ? 0 : 1;
        }
        return awake;
    }

    NxPhysicsSDK* sdk;
    NxScene* scene;
    std::vector<NxActor*> crates;
};

struct ServiceScene {
    ServiceScene() : main(CMatVector3(0, kGravity, 0))
    {
        CPskMaterial* material = main.CreateMaterial("crate");
        CPskActorLayout* floor = main.CreateActorLayout("floor", true, false, PSK_GROUP_CODE_DEFAULT);
        floor->AddBox(material, CMatVector3(100, 1, 100), CMatMatrix43());
        main.CreateActor(floor, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0, -1, 0)));
        CPskActorLayout* crate = main.CreateActorLayout("crate", false, false, PSK_GROUP_CODE_DEFAULT);
        crate->AddBox(material, CMatVector3(kHalf, kHalf, kHalf), CMatMatrix43());
        crate->SetMass(kMass);
        ForEachCrate([&](float x, float y, float z) {
            crates.push_back(main.CreateActor(crate, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z))));
        });
        for (int tick = 0; tick < kSettleSteps; ++tick) {
            Step();
        }
    }

    void Wake()
    {
        for (CPskActor* crateActor : crates) {
            crateActor->SetSleeping(false);
        }
    }

    void Step() { main.Update(kStep); }

    int Awake() const
    {
        int awake = 0;
        for (CPskActor* crateActor : crates) {
            awake += crateActor->IsSleeping() ? 0 : 1;
        }
        return awake;
    }

    CPskMainNX main;
    std::vector<CPskActor*> crates;
};

// The bare world. The layer's SDK, made first by the benchmark's order, has
// already set Bullet's global sleep delay (0.4 s); it is set here too.
struct BulletScene {
    BulletScene()
        : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration),
          floorShape(btVector3(100, 1, 100)), crateShape(btVector3(kHalf, kHalf, kHalf))
    {
        gDeactivationTime = 0.4f;
        world.setGravity(btVector3(0, kGravity, 0));
        btContactSolverInfo& solving = world.getSolverInfo();
        solving.m_erp = 0.8f;
        solving.m_numIterations = 10;
        solving.m_restitutionVelocityThreshold = 3;

        btRigidBody::btRigidBodyConstructionInfo floorInfo(0, nullptr, &floorShape);
        floorInfo.m_startWorldTransform.setOrigin(btVector3(0, -1, 0));
        floorInfo.m_friction = 0;
        bodies.push_back(std::make_unique<btRigidBody>(floorInfo));
        world.addRigidBody(bodies.back().get());

        btVector3 inertia;
        crateShape.calculateLocalInertia(kMass, inertia);
        const float sleepSpeed = std::sqrt(2.0f * 0.2f);
        ForEachCrate([&](float x, float y, float z) {
            btRigidBody::btRigidBodyConstructionInfo info(kMass, nullptr, &crateShape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(x, y, z));
            info.m_friction = 0;
            info.m_restitution = 0;
            info.m_angularDamping = 1.0f - std::exp(-0.05f);
            info.m_linearSleepingThreshold = sleepSpeed;
            info.m_angularSleepingThreshold = sleepSpeed;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            btRigidBody& body = *bodies.back();
            body.setCcdMotionThreshold(kHalf);
            world.addRigidBody(&body);
        });
        for (int tick = 0; tick < kSettleSteps; ++tick) {
            Step();
        }
    }

    void Wake()
    {
        for (size_t i = 1; i < bodies.size(); ++i) {
            bodies[i]->forceActivationState(ACTIVE_TAG);
            bodies[i]->setDeactivationTime(0);
        }
    }

    ~BulletScene()
    {
        for (auto& body : bodies) {
            world.removeRigidBody(body.get());
        }
    }

    void Step() { world.stepSimulation(kStep, 2, kStep / 2); }

    int Awake() const
    {
        int awake = 0;
        for (size_t i = 1; i < bodies.size(); ++i) {
            awake += bodies[i]->getActivationState() == ISLAND_SLEEPING ? 0 : 1;
        }
        return awake;
    }

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape floorShape;
    btBoxShape crateShape;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

template <class Scene>
void StepThousandCrates(benchmark::State& state)
{
    auto scene = std::make_unique<Scene>();
    int awake = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene->Wake();
        state.ResumeTiming();
        scene->Step();
        state.PauseTiming();
        awake = scene->Awake();
        state.ResumeTiming();
    }
    state.counters["awake"] = awake;
}

}  // namespace

BENCHMARK_TEMPLATE(StepThousandCrates, ServiceScene)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(StepThousandCrates, LayerScene)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(StepThousandCrates, BulletScene)->Unit(benchmark::kMillisecond);
