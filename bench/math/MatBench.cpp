// The hot math paths in their scalar form: culling boxes and spheres against
// a view frustum, transforming points, and a segment against a mesh.
// goal: 100us for BM_FrustumClassifyBox
// goal: 100us for BM_FrustumIntersectsBox
// goal: 50us for BM_FrustumClassifySphere
// goal: 300us for BM_TransformBox
// goal: 50us for BM_RayTriangles
#include "math/MatFrustum.h"
#include "math/MatIntersect.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr size_t kObjects = 4096;

CMatFrustum MakeFrustum()
{
    CMatMatrix44 projection;
    MatMatrix44PerspectiveFovLH(projection, 2.0f, 16.0f / 9.0f, 1.0f, 500.0f);
    projection.m[3][3] = 0.0f;
    return CMatFrustum(projection);
}

std::vector<CMatBox> MakeBoxes()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-300.0f, 300.0f);
    std::uniform_real_distribution<float> size(0.5f, 20.0f);
    std::vector<CMatBox> boxes;
    for (size_t i = 0; i < kObjects; ++i) {
        const CMatVector3 low(position(random), position(random) * 0.2f, position(random) + 250.0f);
        boxes.emplace_back(low, CMatVector3(low.x + size(random), low.y + size(random), low.z + size(random)));
    }
    return boxes;
}

void BM_FrustumClassifyBox(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    const std::vector<CMatBox> boxes = MakeBoxes();
    for (auto _ : state) {
        int32_t sum = 0;
        for (const CMatBox& box : boxes)
            sum += frustum.ClassifyBox(box);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_FrustumClassifyBox);

void BM_FrustumIntersectsBox(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    const std::vector<CMatBox> boxes = MakeBoxes();
    for (auto _ : state) {
        int32_t visible = 0;
        for (const CMatBox& box : boxes)
            visible += frustum.IntersectsBox(box) ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_FrustumIntersectsBox);

void BM_FrustumClassifySphere(benchmark::State& state)
{
    const CMatFrustum frustum = MakeFrustum();
    std::vector<CMatSphere> spheres;
    for (const CMatBox& box : MakeBoxes())
        spheres.emplace_back(box.GetCenter(), box.GetSize().Length() * 0.5f);
    for (auto _ : state) {
        int32_t sum = 0;
        for (const CMatSphere& sphere : spheres)
            sum += frustum.ClassifySphere(sphere);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(spheres.size()));
}
BENCHMARK(BM_FrustumClassifySphere);

void BM_TransformBox(benchmark::State& state)
{
    CMatMatrix33 rotation;
    MatMatrix33FromEulerAngles(rotation, CMatVector3(0.3f, 0.7f, -0.2f));
    const CMatMatrix43 m(rotation, CMatVector3(5, 6, 7));
    const std::vector<CMatBox> boxes = MakeBoxes();
    CMatBox out;
    for (auto _ : state) {
        for (const CMatBox& box : boxes) {
            box.Transform(out, m);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(boxes.size()));
}
BENCHMARK(BM_TransformBox);

// A grid mesh of 2 x 32 x 32 triangles in the plane z = 5, four floats per vertex.
void BM_RayTriangles(benchmark::State& state)
{
    constexpr int kSide = 33;
    std::vector<float> vertices;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            vertices.insert(vertices.end(), {float(x), float(y), 5.0f + 0.01f * float(x * y), 1.0f});
    }
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            const uint16_t i = uint16_t(y * kSide + x);
            indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + kSide), uint16_t(i + 1),
                                           uint16_t(i + kSide + 1), uint16_t(i + kSide)});
        }
    }
    const uint32_t triangles = uint32_t(indices.size() / 3);
    const CMatRay ray(CMatVector3(16.3f, 16.6f, 0.0f), CMatVector3(0.0f, 0.0f, 100.0f));
    SMatLineHit hit;
    for (auto _ : state) {
        MatIntersectRayTriangles(triangles, hit, ray, vertices.data(), indices.data());
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}
BENCHMARK(BM_RayTriangles);

}  // namespace
