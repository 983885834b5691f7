// A frame of skinned characters: 64 poses of a 40-bone skeleton, each
// blending two clips (sampled Hermite tracks on every bone), evaluated,
// packed into the palette and skinning 2,000 vertices on the processor.
// One iteration is one frame; the scalar and the four-wide rows.
// goal: 1.0x BM_FrameScalar for BM_FrameFourWide -- the four-wide row must not lose to the scalar one
#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "bench/animation/AniBenchClips.h"
#include "tools/ToolAnimationFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using AniBench::kBones;
using AniBench::MakeClip;
using AniBench::MakeSkeleton;
constexpr uint32_t kPoses = 64;
constexpr uint32_t kVertices = 2000;

struct SCharacter {
    CAniPose pose;
    SAniBlendNode leaves[2];
    SAniBlendNode blend;
};

void FrameOfCharacters(benchmark::State& state, const SAniOperations& row)
{
    const auto skeleton = MakeSkeleton();
    const auto walk = MakeClip(1);
    const auto run = MakeClip(2);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<uint32_t> bone(0, kBones - 1);
    std::vector<CMatVector4> positions(kVertices);
    std::vector<SAniSkinWeights> weights(kVertices);
    for (uint32_t v = 0; v < kVertices; ++v) {
        positions[v].Set(unit(random), unit(random) * 8.0f, unit(random), 1.0f);
        const float w0 = 0.5f + 0.5f * unit(random);
        const float w1 = (1.0f - w0) * unit(random);
        weights[v] = SAniSkinWeights{{w0, w1, 1.0f - w0 - w1, 0.0f}, {bone(random), bone(random), bone(random), 0}};
    }
    std::vector<CMatVector4> skinned(kVertices);
    std::vector<std::unique_ptr<SCharacter>> characters;
    for (uint32_t i = 0; i < kPoses; ++i) {
        auto c = std::make_unique<SCharacter>();
        c->pose.Init(skeleton.get());
        for (int l = 0; l < 2; ++l) {
            c->leaves[l].kind = ANI_NODE_CLIP;
            c->leaves[l].clip = l == 0 ? walk.get() : run.get();
        }
        c->blend.kind = ANI_NODE_BLEND;
        c->blend.left = &c->leaves[0];
        c->blend.right = &c->leaves[1];
        c->blend.key = unit(random);
        c->leaves[0].key = unit(random);
        c->leaves[1].key = unit(random);
        c->pose.SetBlendTree(&c->blend);
        characters.push_back(std::move(c));
    }
    for (auto _ : state) {
        for (auto& c : characters) {
            c->leaves[0].key += 1.0f / 60.0f / 1.5f;
            c->leaves[1].key += 1.0f / 60.0f / 1.5f;
            row.Evaluate(c->pose);
            row.Skin(c->pose);
            row.SkinPositions(skinned.data(), positions.data(), weights.data(), kVertices,
                              c->pose.GetBoneTransforms(), kBones);
        }
        benchmark::DoNotOptimize(skinned.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoses);
}

void BM_FrameScalar(benchmark::State& state)
{
    FrameOfCharacters(state, AniGetScalarOperations());
}

void BM_FrameFourWide(benchmark::State& state)
{
    FrameOfCharacters(state, AniGetSseOperations());
}

BENCHMARK(BM_FrameScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFourWide)->Unit(benchmark::kMicrosecond);

}  // namespace
