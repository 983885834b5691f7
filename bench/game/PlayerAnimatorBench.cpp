// A frame of 60 character animators: half in view, 40-bone skeletons, each
// switching between walking and running clips every half second so that
// cross-fades keep running, with an alive ragdoll of four kinematic bodies
// and a shadow pose. Beside it the same frames issued directly: the
// playbacks advanced and restarted, the poses evaluated and skinned, the
// kinematic ragdoll updates and the shadow copies on the frames the
// staggering calls for. The animator's own bookkeeping must stay small.
// goal: 1.15x BM_DirectAnimation for BM_AnimatorUpdate
#include <benchmark/benchmark.h>

#include "animation/AniPose.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "bench/animation/AniBenchClips.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerAnimator.h"
#include "game/PlayerResources.h"
#include "physics/PskMain.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolPhysicsScripts.h"
#include "tools/ToolRagdollFiles.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "visual/VisAssetCache.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplates.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Times two ways of running the same characters, each in its own SWorld, which generates its
// clips, templates, ragdoll set and character set in a temporary folder and loads them back.
// MakeAnimated gives each character a display node, a shadow node and a ragdoll bound to the
// display's pose. InView and Switches depend only on the character's index and the frame number,
// so both loops follow one schedule without sharing state. Animators and poses hold pointers into
// other objects, so teardown runs users first, the world last.
constexpr uint32_t kCharacters = 60;
using AniBench::kBones;
// Sizes the name list, the bone list and the layout records alike; index i means the same body in
// all of them.
constexpr uint32_t kBodies = 4;
constexpr float kDt = 1.0f / 30.0f;
// Frames between a character's switches of clip.
constexpr uint32_t kSwitchFrames = 15;
// Upper limit of a cross-fade in seconds. The direct loop takes half the clip's duration when that
// is less, so only clips shorter than 0.6 s fade faster.
constexpr float kFade = 0.3f;

// Four free boxes on bones 3, 1, 8 and 10, named as a character's hit bodies.
std::string AliveDescription()
{
    static const char* const names[kBodies] = {"head", "torso", "lowLeg_Lf", "lowLeg_Rt"};
    CToolRagdollDescription text;
    text.Material("flesh", 0.6f, 0.5f, 0.1f);
    // Body i stands at height 0.5 * i, from 0 to 1.5. AliveBom writes the same order and offsets,
    // so the two have to be changed together.
    for (uint32_t i = 0; i < kBodies; ++i) {
        text.Actor(names[i], {0, 0.5f * float(i), 0}, nullptr,
                   CToolLayoutScript().Box("flesh", {0, 0, 0}, {0.2f, 0.2f, 0.2f}).Mass(2).Text());
    }
    return text.Text();
}

std::vector<uint8_t> AliveBom()
{
    // Listed in the order of the names in AliveDescription: head on bone 3, torso on 1, the lower
    // legs on 8 and 10.
    constexpr uint32_t kBoneOfBody[kBodies] = {3, 1, 8, 10};
    CToolBomWriter writer;
    for (uint32_t b = 0; b < kBones; ++b) {
        SToolBoneRecord bone;
        // Integer division splits the bones into equal runs: with 40 bones and 4 bodies, bones 0
        // to 9 go to body 0, bone 10 starts body 1 and bone 39 gives 156 / 40 = 3.
        bone.items.push_back({int32_t(b * kBodies / kBones), 1.0f, 0, 0});
        writer.AddBone(bone);
    }
    for (uint32_t i = 0; i < kBodies; ++i) {
        SToolBodyRecord body;
        body.items.push_back({2, kBoneOfBody[i], 1.0f, 0, 0});
        writer.AddBody(body);
        SToolLayoutRecord record;
        record.key = int32_t(i);
        record.offset[1] = 0.5f * float(i);
        writer.AddLayoutRecord(record);
    }
    return writer.Build();
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before a loader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies as many bones as both poses have. The world matrices take one entry more than the bones
// (41 for 40), so both arrays must hold count + 1.
void CopyPose(CAniPose& from, CAniPose& to)
{
    const uint32_t count = std::min(from.GetBoneCount(), to.GetBoneCount());
    std::copy_n(from.GetWorldMatrices(), count + 1, to.GetWorldMatrices());
    std::copy_n(from.GetBoneTransforms(), count, to.GetBoneTransforms());
    std::copy_n(from.GetPalette(), count, to.GetPalette());
}

// The clips, templates and library in a temporary folder, the model of the
// 40-bone skeleton and the alive ragdoll set. Any failure aborts.
struct SWorld {
    SWorld()
    {
        // The operations table and the physics instance are process-wide, so both are set before
        // any pose or ragdoll is made.
        AniSetOperations(AniGetSseOperations());
        physics = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        CPskMain::SetInstance(physics);
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-animator-bench-XXXXXX").string();
        // mkdtemp writes the real name over the X characters in place, so pattern holds the
        // created folder afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        // Paths below are joined by plain concatenation and rely on this trailing slash.
        folder = pattern + "/";
        // Every clip the templates name, with tracks on all 40 bones.
        uint32_t seed = 1;
        for (const Tools::SToolDataFile& file : Tools::CharacterAnimationFiles()) {
            // Drops the first directory: "a/run.caf" becomes "run.caf". Without a slash, find
            // gives npos, npos + 1 wraps to 0 and the whole name is kept.
            const std::string name = file.path.substr(file.path.find('/') + 1);
            const float seconds = name == "run.caf" ? 0.8f : 1.5f;
            Write(folder + name, AniBench::ClipBytes(seed++, seconds, seconds, 0));
        }
        templates = std::make_unique<Visual::CTemplateManager>(true);
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::CharacterAnimationTemplateFile());
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        CBaseProgress progress;
        if (!templates->ReadTemplateFile(stream, progress))
            std::abort();
        library = std::make_unique<Game::Kv::CPlayerAnimationLibrary>(*templates);
        assets = std::make_unique<Visual::CAssetManager>(folder);
        // The update runs on both sides of the load: first to pass the templates' requests to the
        // asset manager, then to let the templates pick up what was loaded.
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);

        tool::SMeshDescriptor descriptor;
        // Only the skeleton is filled in; the rest of the descriptor keeps its defaults, as the
        // poses need bones and no geometry.
        descriptor.skeleton = AniBench::SkeletonBytes();
        model = std::make_unique<CScnResource>("body.crf", 0, tool::MeshDescriptorBytes(descriptor));

        const std::vector<uint8_t> bom = AliveBom();
        CBaseMemoryStreamIn bomStream(bom.data(), uint32_t(bom.size()), false, false);
        if (!physics->IsStarted() || !PskReadRagdollSetData(bomStream, alive))
            std::abort();
        alive.description = PskReadRagdollDescription(*physics, AliveDescription());
        // The character set gives the resources the animators are made with.
        ToolSharedWindowedDisplay();
        if (!Tools::WriteCharacterSet(folder + "set/"))
            std::abort();
        resources = std::make_unique<Game::Kv::CPlayerResources>(folder + "set/", progress);
        walk = library->GetInstance(1, 2, 0)->SelectClip("walk");
        run = library->GetInstance(1, 2, 0)->SelectClip("run");
        // A missing clip stops the run here, before the loops could time characters that have
        // nothing to fade to.
        if (!walk || !run)
            std::abort();
    }
    ~SWorld()
    {
        // Users go before what they use: the library was built on the templates, and the ragdoll
        // description was made with the physics service, which is released after it. The error
        // code overload keeps a failed folder removal from throwing out of the destructor.
        resources.reset();
        alive.description.reset();
        model.reset();
        library.reset();
        assets.reset();
        templates.reset();
        physics->Release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    CMatMatrix43 Placement(uint32_t i) const
    {
        // Rows of ten, 3 apart: character 23 stands at x = 9, z = 6.
        return CMatMatrix43(CMatMatrix33(), CMatVector3(3.0f * float(i % 10), 0.0f, 3.0f * float(i / 10)));
    }

    CPskMain* physics = nullptr;
    std::string folder;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    std::unique_ptr<Game::Kv::CPlayerAnimationLibrary> library;
    std::unique_ptr<CScnResource> model;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    SPskRagdollSet alive;
    const CAniAnimation* walk = nullptr;
    const CAniAnimation* run = nullptr;
};

bool InView(uint32_t i)
{
    return i % 2 == 0;
}

// Character i switches on the frames where (frame + i) is a multiple of the
// switch interval, to run on odd switches and to walk on even ones.
bool Switches(uint32_t i, uint32_t frame, bool& toRun)
{
    // Adding i spreads the switches out, so 4 of the 60 characters switch on each frame. Character
    // 2 turns to running at frame 13 (15 / 15 = 1, odd) and to walking at frame 28 (30 / 15 = 2,
    // even). On other frames toRun is left untouched, so callers set it first.
    if ((frame + i) % kSwitchFrames != 0)
        return false;
    toRun = ((frame + i) / kSwitchFrames) % 2 == 1;
    return true;
}

// The ragdoll is built on the display's pose. Being declared last it is destroyed first, and the
// unique_ptrs keep the pose's address fixed when the vector of these grows.
struct SAnimated {
    std::unique_ptr<CScnAnimatedMeshNode> display;
    std::unique_ptr<CScnAnimatedMeshNode> shadow;
    std::unique_ptr<CPskRagdollInstance> ragdoll;
};

SAnimated MakeAnimated(SWorld& world, uint32_t i)
{
    SAnimated a;
    a.display = std::make_unique<CScnAnimatedMeshNode>(*world.model, world.Placement(i));
    a.shadow = std::make_unique<CScnAnimatedMeshNode>(*world.model, world.Placement(i));
    a.ragdoll = std::make_unique<CPskRagdollInstance>(a.display->Pose(), world.alive.weights,
                                                      *world.alive.description, world.alive.layout,
                                                      world.Placement(i), 0.0f, false);
    return a;
}

void BM_AnimatorUpdate(benchmark::State& state)
{
    SWorld world;
    std::vector<SAnimated> bodies;
    std::vector<std::unique_ptr<Game::Kv::CPlayerAnimator>> animators;
    for (uint32_t i = 0; i < kCharacters; ++i) {
        bodies.push_back(MakeAnimated(world, i));
        auto animator = std::make_unique<Game::Kv::CPlayerAnimator>(*world.library, *world.resources,
                                                                    bodies[i].ragdoll.get(), int32_t(i % 2));
        // Class 1 and stance 2 are the numbers the direct loop passes to GetInstance; movements 1
        // and 3 stand against its "walk" and "run".
        animator->SetWeaponClass(1);
        animator->SetStance(2);
        animator->PlayMovement(1);
        animators.push_back(std::move(animator));
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCharacters; ++i) {
            bool toRun = false;
            if (Switches(i, frame, toRun))
                animators[i]->PlayMovement(toRun ? 3 : 1);
            // The index and the frame number go in with the view flag; the direct loop works out
            // its staggering from the same three values.
            animators[i]->Update(kDt, InView(i), *bodies[i].display, bodies[i].shadow.get(), int32_t(i), frame);
        }
        ++frame;
        // Makes the compiler treat memory as read here, so pose writes that nothing else looks at
        // are not dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    // The animators hold plain pointers to the ragdolls in bodies, so they go first.
    animators.clear();
    bodies.clear();
}

// The same frames without the animator: each character's playback, pose,
// ragdoll and shadow handled as the staggering asks.
void BM_DirectAnimation(benchmark::State& state)
{
    SWorld world;
    std::vector<SAnimated> bodies;
    std::vector<std::unique_ptr<CAniPlayback>> playbacks;
    // A switch waits for the running cross-fade, as the animator's does.
    std::vector<const CAniAnimation*> pending(kCharacters, nullptr);
    // Seconds until a character may start its next clip. It is only compared with zero and may run
    // on below it.
    std::vector<float> delay(kCharacters, 0.0f);
    for (uint32_t i = 0; i < kCharacters; ++i) {
        bodies.push_back(MakeAnimated(world, i));
        playbacks.push_back(std::make_unique<CAniPlayback>());
        // Queued rather than played: the delay is below zero on the first frame, so the clip
        // starts inside the timed loop.
        pending[i] = world.library->GetInstance(1, 2, int32_t(i % 2))->SelectClip("walk");
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kCharacters; ++i) {
            CAniPlayback& playback = *playbacks[i];
            SAnimated& body = bodies[i];
            bool toRun = false;
            if (Switches(i, frame, toRun))
                pending[i] = world.library->GetInstance(1, 2, int32_t(i % 2))->SelectClip(toRun ? "run" : "walk");
            delay[i] -= kDt;
            // A queued clip waits until the last fade has run out, about nine frames for 0.3 s.
            // Character 14 starts walking at frame 0 and is told to run at frame 1, so it waits
            // until about frame 9. Later switches come 15 frames apart and start at once.
            if (pending[i] && delay[i] <= 0.0f) {
                const float fade = std::min(kFade, 0.5f * pending[i]->GetDuration());
                playback.Play(pending[i], true, fade);
                playback.SetLooping(true);
                delay[i] = fade;
                pending[i] = nullptr;
            }
            playback.Update(kDt);
            const bool inView = InView(i);
            // Characters in view are due every third frame and the others every fifth: character 0
            // on frames 0, 3 and 6, character 1 on 4 and 9. That makes 10 + 6 = 16 ragdoll updates
            // a frame, while poses are evaluated for all 30 in view and 6 more.
            const bool evaluate = (i + frame) % (inView ? 3u : 5u) == 0;
            if (inView || evaluate) {
                CAniPose& pose = body.display->Pose();
                // The flag is cleared only once the pose has the new tree, so a clip started out
                // of view is still picked up on that character's next evaluated frame.
                if (playback.IsChanged()) {
                    pose.SetBlendTree(playback.GetRoot());
                    playback.ClearChanged();
                }
                pose.Evaluate();
                pose.Skin();
                // Comes after Evaluate and Skin, so the shadow receives this frame's matrices and
                // palette without evaluating its own pose.
                CopyPose(pose, body.shadow->Pose());
            }
            // Placed after the pose work because the ragdoll was built on the display's pose and
            // is to follow this frame's bones.
            if (evaluate)
                body.ragdoll->Update(body.display->transform, kDt, false, false);
        }
        ++frame;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    // Destroys the poses while the playbacks whose blend trees they were given still exist; left
    // to scope order, the playbacks would go first.
    bodies.clear();
}

BENCHMARK(BM_AnimatorUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectAnimation)->Unit(benchmark::kMicrosecond);

}  // namespace
