// A frame of 40 character presentations of the rules' characters: half in
// view, each switching between walking and running every half second so
// that cross-fades keep running, updated and then added to a scene pass
// with four lamps, their light contexts casting rays on one update in 13.
// Beside it the same frames issued directly: the animator updates, the view
// tests, the display moves, the light-list queries and the lighting rays
// those frames make, and the nodes added with the contexts. The
// presentation's own bookkeeping must stay small.
// goal: 1.15x BM_DirectPresentation for BM_PresentationFrame
#include <benchmark/benchmark.h>

#include "bench/game/CharacterBenchWorld.h"
#include "display/DspViewCamera.h"
#include "game/Player.h"
#include "game/PlayerAnimator.h"
#include "logic/tactical/Raycast.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnList.h"
#include "scene/ScnMeshNode.h"
#include "scene/ScnResource.h"
#include "visual/VisViewContext.h"

#include <memory>
#include <vector>

namespace {

// Times whole character presentations against the separate calls they amount to, over one world of
// rules characters, lamps and a fixed view. One loop drives a CPlayer per character through
// motion, update and adding to the scene; the other keeps the display, shadow, ragdoll and
// animator in an SDirect and calls them itself. Both take places from SWorld::Position, clip
// changes from Switches and a new list from SWorld::List on each frame, so the work outside the
// comparison is equal.
constexpr uint32_t kCharacters = 40;
constexpr float kDt = 1.0f / 30.0f;
// Half a second at 30 frames a second, longer than a short cross-fade.
constexpr uint32_t kSwitchFrames = 15;
constexpr uint32_t kLamps = 4;

// The character set, clips, library and a tactical level of the rules with
// 40 characters, even ones in the view's square and odd ones far off. Any
// failure aborts.
struct SWorld : benchgame::SCharacterBenchWorld {
    SWorld()
        : SCharacterBenchWorld("player", Tools::CharacterAnimationTemplateFile(), kCharacters,
                               [](uint32_t i) { return Position(i, 0); })
    {
        // Set once; List hands this context to each frame's list, where the direct loop reads it
        // back as the base of a character's lighting.
        environment.SetAmbientColor(CMatColor(0.2f, 0.2f, 0.2f), 0);
        SDspDirectionalLight sun;
        sun.SetDirectionColor(CMatVector3(0.3f, -0.7f, 0.6f), CMatColor(0.8f, 0.75f, 0.7f));
        environment.SetDirectionalLight(sun);
    }
    // Even characters walk in circles inside the view, odd ones far off.
    static CMatVector3 Position(uint32_t i, uint32_t frame)
    {
        // Even characters stand from x = -30 (i = 0) to 24 (i = 18), odd ones from 303 to 417. The
        // second twenty form a row 4 further along z, and z creeps by 0.01 a frame, starting over
        // after 100 frames.
        const float x = i % 2 == 0 ? -30.0f + 3.0f * float(i % 20) : 300.0f + 3.0f * float(i);
        const float z = -20.0f + 4.0f * float(i / 20) + 0.01f * float(frame % 100);
        return CMatVector3(x, CPskTestWorld::kFloorHeight, z);
    }
    // The list of a frame: the environment and the lamps.
    std::unique_ptr<CScnList> List() const
    {
        // Built anew for each frame, so its allocation and the lamp set-up count equally in both
        // timings.
        auto list = std::make_unique<CScnList>(64, nullptr, nullptr, 0);
        list->SetEnvironment(environment);
        for (uint32_t k = 0; k < kLamps; ++k) {
            SDspLight lamp;
            // The lamps stand at x = -25, -10, 5 and 20, all 8 high. The last argument runs from 1
            // to 4 and so differs for each lamp.
            DspMakePointLight(lamp, CMatColor(0.8f, 0.6f, 0.3f), CMatVector3(-25.0f + 15.0f * float(k), 8.0f, 0.0f),
                              30.0f, 1.0f, k + 1);
            list->AddPointLight(lamp);
        }
        return list;
    }

    CDspContext environment;
};

bool Switches(uint32_t i, uint32_t frame, int32_t& kind)
{
    // The index offsets the frame, so characters do not all switch together. Character 0 gets kind
    // 0 at frame 15 (odd multiple) and kind 1 at frame 30. Otherwise kind keeps the value the
    // caller gave it.
    if ((frame + i) % kSwitchFrames != 0)
        return false;
    kind = ((frame + i) / kSwitchFrames) % 2 == 1 ? 0 : 1;
    return true;
}

void BM_PresentationFrame(benchmark::State& state)
{
    SWorld world;
    std::vector<std::unique_ptr<Game::Kv::CPlayer>> players;
    for (uint32_t i = 0; i < kCharacters; ++i) {
        players.push_back(std::make_unique<Game::Kv::CPlayer>(*world.rules[i], *world.rules[i], 2, *world.library,
                                                              *world.resources, nullptr, nullptr));
        // Registered as a plain pointer. The rules character belongs to the world, which is
        // declared before the players and outlives them.
        world.rules[i]->AddListener(players.back().get());
        players.back()->UpdateMotion(SWorld::Position(i, 0), CMatVector3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 1);
    }
    const CDspViewCamera camera;
    const Visual::SViewContext context(world.environment, false);
    uint32_t frame = 0;
    for (auto _ : state) {
        std::unique_ptr<CScnList> list = world.List();
        for (uint32_t i = 0; i < kCharacters; ++i) {
            Game::Kv::CPlayer& player = *players[i];
            int32_t kind = 1;
            const bool switches = Switches(i, frame, kind);
            // A switch frame passes the new kind with a speed of 20, the frames between pass 6
            // with a speed of 8. The direct loop maps kind 0 to movement 3 and kind 1 to movement
            // 1.
            player.UpdateMotion(SWorld::Position(i, frame), CMatVector3(switches ? 20.0f : 8.0f, 0.0f, 0.0f), 0.0f,
                                0.0f, switches ? kind : 6);
            // Motion first, then the update that works from it, then the scene, so the list gets
            // this frame's placement.
            player.Update(kDt, kDt, world.view, world.view, {}, frame);
            player.AddToScene(camera, *list, 0, context);
        }
        ++frame;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    players.clear();
}

// The same frames without the presentation: what its calls come down to.
void BM_DirectPresentation(benchmark::State& state)
{
    SWorld world;
    // The animator points to the ragdoll, and the ragdoll is built on the display's pose, so the
    // members are declared in that order. The light context lives here because the list is given
    // its address, which has to stay valid after the loop moves to the next character.
    struct SDirect {
        std::unique_ptr<Game::Kv::CPlayerDisplay> display;
        std::unique_ptr<CScnAnimatedMeshNode> shadow;
        std::unique_ptr<CPskRagdollInstance> alive;
        std::unique_ptr<Game::Kv::CPlayerAnimator> animator;
        CDspContext light;
        std::vector<int32_t> bones;
        std::vector<CMatVector3> points;
        uint32_t updates = 0;
    };
    std::vector<SDirect> characters(kCharacters);
    for (uint32_t i = 0; i < kCharacters; ++i) {
        SDirect& c = characters[i];
        const Logic::Kv::SCharacterTemplate& look = world.rules[i]->GetCharacter().GetTemplate();
        c.display = std::make_unique<Game::Kv::CPlayerDisplay>(*world.resources, look);
        c.shadow = std::make_unique<CScnAnimatedMeshNode>(*world.resources->GetShadowMesh(0), CMatMatrix43());
        const SPskRagdollSet* set = world.resources->GetAliveRagdoll(0);
        c.alive = std::make_unique<CPskRagdollInstance>(c.display->Pose(), set->weights, *set->description,
                                                        set->layout, CMatMatrix43(), 0.0f, false);
        c.animator = std::make_unique<Game::Kv::CPlayerAnimator>(*world.library, *world.resources, c.alive.get(), 0);
        c.animator->SetWeaponClass(4);
        c.animator->SetStance(2);
        c.animator->PlayMovement(1);
        // The names are hashed and looked up once, so a frame only uses indices. Entry b of points
        // belongs to entry b of bones.
        for (const char* name : Game::Kv::CPlayer::kTrackedBoneNames)
            c.bones.push_back(c.display->Pose().GetSkeleton()->FindBone(AniHashBoneName(name)));
        c.points.resize(c.bones.size());
    }
    // Shared by all characters and cleared before each query, which keeps its storage from one to
    // the next.
    std::vector<SScnLight> nearest;
    uint32_t frame = 0;
    for (auto _ : state) {
        std::unique_ptr<CScnList> list = world.List();
        for (uint32_t i = 0; i < kCharacters; ++i) {
            SDirect& c = characters[i];
            int32_t kind = 1;
            if (Switches(i, frame, kind))
                c.animator->PlayMovement(kind == 0 ? 3 : 1);
            CMatMatrix33 turn;
            MatMatrix33RotationAboutCoordinateAxis(turn, 1, MatHalfPi);
            const CMatMatrix43 transform(turn, SWorld::Position(i, frame));
            // Moves the display before the view test below, which reads its world bounds.
            c.display->SetTransform(transform, true);
            c.shadow->SetTransform(transform, true);
            // A box that only touches the view counts as in view.
            const bool inView = world.view.ClassifyBox(c.display->worldBounds) != MatOutside;
            world.rules[i]->SetSensorScale(inView ? 1.35f : 1.0f);
            // Runs before the skip below: characters out of view still advance their playback,
            // they only leave out the lighting and the scene.
            c.animator->Update(kDt, inView, *c.display, c.shadow.get(), int32_t(i), frame);
            if (!inView)
                continue;
            // Bone matrices are relative to the character, so its transform takes each point into
            // the world. When a bone gives no matrix, its point keeps the previous value.
            for (size_t b = 0; b < c.bones.size(); ++b) {
                CMatMatrix43 bone;
                if (c.display->Pose().GetBoneWorldMatrix(uint32_t(c.bones[b]), bone))
                    c.points[b] = transform.TransformPoint(bone.row3);
            }
            CMatBox box;
            c.display->localBounds.Transform(box, transform);
            // Starts from a fresh copy of the environment; otherwise the lights added below would
            // pile up from frame to frame.
            c.light = list->Environment();
            list->CollectLights(c.light, box);
            nearest.clear();
            list->GetNearestLights(nearest, box, 16);
            // The increment sits in the left operand and so always happens, and the right one
            // reads the new count: 1 means the first update in view, which always casts. Character
            // 4 casts on its first update, again when 4 + 9 = 13, then every 13th. Updates out of
            // view are not counted.
            if ((i + c.updates++) % 13 == 0 || c.updates == 1) {
                const CMatVector3 centre = box.GetCenter();
                // A far point against the sun's direction: the offset is -10000 times the (0.3,
                // -0.7, 0.6) set in SWorld, so a change there belongs here too.
                const CMatVector3 sun(centre.x - 3000.0f, centre.y + 7000.0f, centre.z - 6000.0f);
                for (const CMatVector3& point : c.points) {
                    int32_t hit = -1;
                    // Each point casts one ray to the sun and one to each near lamp, up to five
                    // with four lamps. The hits are not used; the casting is what is timed.
                    Logic::Kv::CRaycast::RaycastPlayer(point, sun, 6, int32_t(i) + 1, 3, hit);
                    for (const SScnLight& lamp : nearest)
                        Logic::Kv::CRaycast::RaycastPlayer(point, lamp.position, 6, int32_t(i) + 1, 3, hit);
                }
            }
            for (const SScnLight& lamp : nearest)
                c.light.AddLight(lamp);
            SDspLight fill;
            DspMakePointLight(fill, CMatColor(0.4f, 0.4f, 0.35f), transform.row3, 81.0f, 1.0f, 0);
            c.light.AddPointLight(fill);
            c.light.AddPointLight(fill);
            // The list takes the context by pointer, so it is complete before this call.
            list->AddNode(*c.display, &c.light);
        }
        ++frame;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
    for (SDirect& c : characters) {
        // The animator goes before the ragdoll it points to, and both go while the world's physics
        // still exists.
        c.animator.reset();
        c.alive.reset();
    }
}

BENCHMARK(BM_PresentationFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectPresentation)->Unit(benchmark::kMicrosecond);

}  // namespace
