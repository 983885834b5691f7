// Closest-hit ray casts against a 20,000-triangle mesh, as the sight cones
// and line-of-fire tests cast them: the layer's raycastClosestShape against
// Bullet's own rayTest on the same scene.
// goal: 1.2x BulletRayTest/QueryWorld for LayerClosest
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/physx/NxBulletImpl.h"
#include "tools/ToolCollisionMeshWriter.h"

namespace {

// Casts one fixed list of rays at one static terrain mesh, through the physics layer and through
// Bullet directly. World builds the mesh and the rays once, and TheWorld shares it between the
// benchmarks, so the scene and rays are the same for each. Every pass counts its hits from 0; the
// counts show whether the sides agree on the result and should be looked at along with the times.
// A pass is 100,000 rays, so 50 ms means 0.5 microseconds per ray.
const int kCells = 100;  // 100 x 100 quads = 20,000 triangles
const float kCellSize = 2.0f;
const int kRays = 100000;
// Longer than the terrain's diagonal of about 283, so a level ray can cross it from any starting
// point.
const float kRayLength = 300.0f;

// Heights stay between -9 and 9. The mesh vertices and the ray origins both use this function,
// which keeps the origins above the ground.
float Terrain(float x, float z)
{
    return 6.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 3.0f * std::sin(x * 0.23f + z * 0.17f);
}

struct World {
    World()
    {
        sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), nullptr);
        NxSceneDesc desc;
        desc.gravity = NxVec3(0, -92, 0);
        scene = sdk->createScene(desc);

        CToolCollisionMeshWriter writer;
        const float half = kCells * kCellSize * 0.5f;
        for (int i = 0; i <= kCells; ++i) {
            for (int j = 0; j <= kCells; ++j) {
                const float x = float(i) * kCellSize - half, z = float(j) * kCellSize - half;
                writer.AddVertex(x, Terrain(x, z), z);
            }
        }
        for (int i = 0; i < kCells; ++i) {
            for (int j = 0; j < kCells; ++j) {
                // Vertices are numbered along z first, 101 to a row. Cell i = 1, j = 2 has a =
                // 103, b = 104, c = 204 and d = 205. Both triangles share the edge from a to d and
                // are wound so that their normals point up.
                const uint32_t a = uint32_t(i * (kCells + 1) + j), b = a + 1, c = a + kCells + 1, d = c + 1;
                writer.AddTriangle(a, b, d);
                writer.AddTriangle(a, d, c);
            }
        }
        const std::vector<uint8_t> bytes = writer.Build();
        NxMemoryReadBuffer stream(bytes.data(), uint32_t(bytes.size()));
        mesh = sdk->createTriangleMesh(stream);
        NxTriangleMeshShapeDesc shape;
        shape.meshData = mesh;
        // No body is set, which makes the actor static.
        NxActorDesc actor;
        actor.shapes.pushBack(&shape);
        scene->createActor(actor);

        std::mt19937 random(12345);
        // With half = 100 the origins lie within 90 of the centre, 10 units in from the edge.
        std::uniform_real_distribution<float> across(-0.45f * half * 2, 0.45f * half * 2);
        std::uniform_real_distribution<float> eye(2.0f, 20.0f);
        std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
        // Four fifths of this range look down, so most rays head for the ground and some pass into
        // the sky.
        std::uniform_real_distribution<float> pitch(-0.6f, 0.15f);
        for (int r = 0; r < kRays; ++r) {
            const float x = across(random), z = across(random);
            const float h = heading(random), p = pitch(random);
            // The direction has length 1, so kRayLength is a true distance in both kinds of cast.
            rays.emplace_back(NxVec3(x, Terrain(x, z) + eye(random), z),
                              NxVec3(std::cos(h) * std::cos(p), std::sin(p), std::sin(h) * std::cos(p)));
        }
    }

    ~World() { sdk->release(); }

    NxPhysicsSDK* sdk;
    NxScene* scene;
    NxTriangleMesh* mesh;
    std::vector<NxRay> rays;
};

World& TheWorld()
{
    // Built on the first call, which each benchmark makes before its timed loop.
    static World world;
    return world;
}

void LayerClosest(benchmark::State& state)
{
    World& world = TheWorld();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const NxRay& ray : world.rays) {
            NxRaycastHit hit;
            const NxU32 hints = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE |
                                NX_RAYCAST_MATERIAL;
            hits += world.scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xFFFFFFFF, kRayLength, hints) != nullptr;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

// Bullet's closest-hit ray test on the collision world that holds the
// scene's shapes (the one the layer queries), and on the dynamics world.
template <bool DynamicsWorld>
void BulletRayTest(benchmark::State& state)
{
    World& world = TheWorld();
    // The cast holds because the SDK used here creates its scenes as NxBullet::SceneImpl.
    auto& scene = static_cast<NxBullet::SceneImpl&>(*world.scene);
    btCollisionWorld& target = DynamicsWorld ? *scene.world : *scene.queryWorld;
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const NxRay& ray : world.rays) {
            const btVector3 from = NxBullet::ToBt(ray.orig);
            const btVector3 to = from + NxBullet::ToBt(ray.dir) * kRayLength;
            // A new callback for each ray is needed: it keeps the closest hit so far, and an old
            // one would hide farther hits of the next ray.
            btCollisionWorld::ClosestRayResultCallback callback(from, to);
            target.rayTest(from, to, callback);
            hits += callback.hasHit();
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

}  // namespace

BENCHMARK(LayerClosest)->Unit(benchmark::kMillisecond);
// The name must stay as the goal line at the top spells it.
BENCHMARK_TEMPLATE(BulletRayTest, false)->Name("BulletRayTest/QueryWorld")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BulletRayTest, true)->Name("BulletRayTest/DynamicsWorld")->Unit(benchmark::kMillisecond);
