// The cost of a ragdoll's bones against the animation they replace: 8
// characters of a 40-bone skeleton, each with a ragdoll of 12 bodies and 11
// joints. One iteration is one frame of all 8: the ragdoll side updates the
// animation skeleton from the bodies and writes bones and palette; the
// animation side evaluates a blend of two clips and packs the palette.
// goal: 1.5x BM_AnimationBones for BM_RagdollBones
#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "bench/animation/AniBenchClips.h"
#include "physics/PskActor.h"
#include "physics/PskMain.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "physics/PskScript.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolPhysicsScripts.h"
#include "tools/ToolRagdollFiles.h"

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
// The elements of the chain are numbered through: keys 0 to 11 are the bodies and keys 12 to 22
// the joints. ChainBom relies on this when it turns a key into a body or joint number.
constexpr uint32_t kBodies = 12;
constexpr uint32_t kCharacters = 8;

// A chain of 12 boxes, each hung from the one before by a spherical joint.
std::string ChainDescription()
{
    // The parts stand 0.5 apart along y and joint i sits halfway between parts i - 1 and i. Joint
    // 1, for example, has its anchor at 0.25, between part0 at 0 and part1 at 0.5.
    CToolRagdollDescription text;
    text.Material("flesh", 0.6f, 0.5f, 0.1f);
    for (uint32_t i = 0; i < kBodies; ++i) {
        text.Actor("part" + std::to_string(i), {0, 0.5f * float(i), 0}, nullptr,
                   CToolLayoutScript().Box("flesh", {0, 0, 0}, {0.2f, 0.2f, 0.2f}).Mass(2).Text());
    }
    for (uint32_t i = 1; i < kBodies; ++i) {
        text.Joint("joint" + std::to_string(i), "spherical", "part" + std::to_string(i - 1),
                   "part" + std::to_string(i), "anchor 0 " + std::to_string(0.5f * float(i) - 0.25f) + " 0\n");
    }
    return text.Text();
}

// Each bone on two elements (a body and a joint), each body on two bones.
std::vector<uint8_t> ChainBom()
{
    CToolBomWriter writer;
    const uint32_t elements = kBodies + kBodies - 1;
    for (uint32_t b = 0; b < kBones; ++b) {
        SToolBoneRecord bone;
        // Integer division spreads the bones evenly over the bodies: bones 0 to 3 go to body 0,
        // bone 4 to body 1 (48 / 40) and bone 39 to body 11. The joints are dealt out in turn, so
        // bone 10 gets key 22 and bone 11 starts again at 12. The two weights add up to 1.
        const uint32_t body = b * kBodies / kBones;
        bone.items.push_back({int32_t(body), 0.7f, 0, 0});
        bone.items.push_back({int32_t(kBodies + (b % (kBodies - 1))), 0.3f, 0, 0});
        writer.AddBone(bone);
    }
    for (uint32_t i = 0; i < kBodies; ++i) {
        SToolBodyRecord body;
        // The last body gives 11 * 40 / 12 = 36, so bone + 1 is at most 37 and stays inside the
        // skeleton.
        const uint32_t bone = i * kBones / kBodies;
        body.items.push_back({2, bone, 0.5f, 0, 0});
        body.items.push_back({2, bone + 1, 0.5f, 0, 0});
        writer.AddBody(body);
    }
    for (uint32_t key = 0; key < elements; ++key) {
        SToolLayoutRecord record;
        record.key = int32_t(key);
        // The offsets repeat the 0.5 spacing of ChainDescription in scaled units, so a change to
        // one needs the other. Joint keys count from 0 again: key 13 gets the same offset as body
        // 1.
        record.offset[1] = 0.5f * PSK_SCRIPT_SCALE * float(key < kBodies ? key : key - kBodies);
        writer.AddLayoutRecord(record);
    }
    return writer.Build();
}

// The blend node points at the leaves of its own object and the pose is given the address of the
// blend. The object must therefore stay where it was made, which is why the characters are held by
// unique_ptr: the vector may grow without moving them.
struct SCharacter {
    CAniPose pose;
    SAniBlendNode leaves[2];
    SAniBlendNode blend;
};

std::vector<std::unique_ptr<SCharacter>> MakeCharacters(const CAniSkeleton& skeleton, const CAniAnimation& walk,
                                                        const CAniAnimation& run)
{
    // The fixed seed gives both benchmarks the same clip positions and blend values.
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::unique_ptr<SCharacter>> characters;
    for (uint32_t i = 0; i < kCharacters; ++i) {
        auto c = std::make_unique<SCharacter>();
        c->pose.Init(&skeleton);
        for (int l = 0; l < 2; ++l) {
            c->leaves[l].kind = ANI_NODE_CLIP;
            c->leaves[l].clip = l == 0 ? &walk : &run;
            c->leaves[l].key = unit(random);
        }
        c->blend.kind = ANI_NODE_BLEND;
        c->blend.left = &c->leaves[0];
        c->blend.right = &c->leaves[1];
        c->blend.key = unit(random);
        c->pose.SetBlendTree(&c->blend);
        // Evaluated once here, so that a ragdoll instance is built from a pose that already has
        // its bones.
        c->pose.Evaluate();
        characters.push_back(std::move(c));
    }
    return characters;
}

void BM_RagdollBones(benchmark::State& state)
{
    AniSetOperations(AniGetSseOperations());
    CPskMain* main = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
    const auto skeleton = MakeSkeleton();
    const auto walk = MakeClip(1);
    const auto run = MakeClip(2);
    auto characters = MakeCharacters(*skeleton, *walk, *run);
    SPskRagdollSet set;
    const std::vector<uint8_t> bom = ChainBom();
    CBaseMemoryStreamIn stream(bom.data(), uint32_t(bom.size()), false, false);
    // The stream supplies the weights and the layout; the description is read from its own text
    // below.
    if (!main->IsStarted() || !PskReadRagdollSetData(stream, set)) {
        state.SkipWithError("no ragdoll set");
        return;
    }
    set.description = PskReadRagdollDescription(*main, ChainDescription());
    std::vector<std::unique_ptr<CPskRagdollInstance>> instances;
    std::vector<CMatMatrix43> transforms;
    for (uint32_t i = 0; i < kCharacters; ++i) {
        CMatMatrix33 turn;
        MatMatrix33RotationAboutCoordinateAxis(turn, 1, 0.3f * float(i));
        // The characters start 20 apart at height 40, each turned 0.3 radians further than the
        // last, so the eighth stands at x = 140 with a turn of 2.1.
        transforms.emplace_back(turn, CMatVector3(20.0f * float(i), 40.0f, 0.0f));
        instances.push_back(std::make_unique<CPskRagdollInstance>(characters[i]->pose, set.weights,
                                                                  *set.description, set.layout, transforms[i],
                                                                  0.1f, true));
    }
    // Let the bodies fall apart a little so the elements are not at rest.
    for (int step = 0; step < 30; ++step)
        main->Update(1.0f / 60.0f);
    // The physics is not stepped in this loop, so the time holds the bone update alone, and each
    // frame reads the bodies where the 30 steps above left them.
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCharacters; ++i)
            instances[i]->Update(transforms[i], 1.0f / 60.0f, true, true);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    // The instances were built on the set's weights, description and layout, so they go first,
    // then the description, and the physics last. Left to the end of the function, both would
    // outlive the call to Release.
    instances.clear();
    set.description.reset();
    main->Release();
}

void BM_AnimationBones(benchmark::State& state)
{
    const auto skeleton = MakeSkeleton();
    const auto walk = MakeClip(1);
    const auto run = MakeClip(2);
    auto characters = MakeCharacters(*skeleton, *walk, *run);
    // Selected before the timed loop, so that this side runs on the same SSE operations as the
    // ragdoll side.
    AniSetOperations(AniGetSseOperations());
    for (auto _ : state) {
        for (auto& c : characters) {
            // A key moves on by about 0.0111 per frame, a full 1.0 in 90 frames, and is not
            // wrapped here. The blend's own key keeps its first value.
            c->leaves[0].key += 1.0f / 60.0f / 1.5f;
            c->leaves[1].key += 1.0f / 60.0f / 1.5f;
            c->pose.Evaluate();
            c->pose.Skin();
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}

BENCHMARK(BM_RagdollBones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationBones)->Unit(benchmark::kMicrosecond);

}  // namespace
