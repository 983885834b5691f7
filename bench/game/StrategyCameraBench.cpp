// The strategy camera's frame zoomed in over a flat-topped hill 60 high
// between its eye and its focus (the hill lifts the camera), on an 81 x 81
// heightfield from the level writer; beside the same number of height
// queries along the same walk and the one LookAt the lift ends with.
// goal: 1.3x HeightsAndLookAt for CameraUpdate
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/BaseMemoryStream.h"
#include "game/StrategyCamera.h"
#include "tests/support/ScriptedInput.h"
#include "math/MatScalar.h"
#include "tools/visual/ToolHeightfield.h"
#include "visual/VisHeightfield.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::unique_ptr<Visual::CHeightfield> Hill()
{
    const std::vector<uint8_t> bytes = Tools::HeightfieldBytes(
        Tools::HeightfieldGrid(81, 81, -200.0f, -200.0f, 400.0f, 400.0f, [](float x, float) {
            return 60.0f * MatClamp(std::min((x - 20.0f) / 20.0f, (100.0f - x) / 20.0f), 0.0f, 1.0f);
        }));
    CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
    return std::make_unique<Visual::CHeightfield>(stream);
}

// No key, button, motion or wheel: the camera only follows its focus and
// rides over the ground.
struct SScene {
    SScene() : field(Hill()), input(new testinput::CScriptedInput), camera(nullptr)
    {
        camera.zoom = Game::Kv::CStrategyCamera::kMinZoom;
        camera.logical.distance = Game::Kv::CStrategyCamera::kMinZoom;
        camera.Update(*input, kFrame, true, true, field.get());
    }
    ~SScene() { input->Release(); }
    std::unique_ptr<Visual::CHeightfield> field;
    testinput::CScriptedInput* input;
    Game::Kv::CStrategyCamera camera;
};

void CameraUpdate(benchmark::State& state)
{
    SScene scene;
    for (auto _ : state) {
        scene.camera.Update(*scene.input, kFrame, true, true, scene.field.get());
        benchmark::DoNotOptimize(scene.camera.rendered);
    }
}
BENCHMARK(CameraUpdate);

void HeightsAndLookAt(benchmark::State& state)
{
    SScene scene;
    CMatVector3 eye;
    scene.camera.logical.GetEyePosition(eye);
    const CMatVector3 target = scene.camera.logical.target;
    // The walk's own points, as many as the frame samples.
    const int32_t count = Game::Kv::CStrategyCamera::SampleTerrain(scene.field.get(), eye, target).count;
    std::vector<CMatVector3> points;
    const float horizontal = std::sqrt((target.x - eye.x) * (target.x - eye.x) + (target.z - eye.z) * (target.z - eye.z));
    const float scale = Game::Kv::CStrategyCamera::kLiftStep / horizontal;
    for (int32_t i = 0; i < count; ++i)
        points.emplace_back(eye.x + (target.x - eye.x) * scale * float(i), 0.0f,
                            eye.z + (target.z - eye.z) * scale * float(i));
    state.counters["samples"] = double(count);
    CCamTarget camera = scene.camera.rendered;
    for (auto _ : state) {
        float highest = 0.0f;
        for (const CMatVector3& p : points)
            highest = std::max(highest, scene.field->GetHeight(p.x, p.z));
        camera.LookAt(CMatVector3(target.x, target.y + highest, target.z),
                      CMatVector3(eye.x, eye.y + highest, eye.z));
        benchmark::DoNotOptimize(camera);
    }
}
BENCHMARK(HeightsAndLookAt);

}  // namespace
