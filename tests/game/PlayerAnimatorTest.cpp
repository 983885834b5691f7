/*
 * Tests the player animation library and the animator that drives a character's poses, hit bodies
 * and death ragdoll. The fixture writes generated animation files, and the helpers then build on
 * one another: templates, a library on those templates, the clips the library's instances ask for,
 * and finally the bodies. MakeBody fills in whatever is still absent, so a test that changes data
 * files or leaves out template ids must do so before its first body. Time moves by hand: Step
 * advances one animator, while the physics world moves on solely where a test steps it as well.
 * Expected values are mostly worked out from clip lengths and step sizes, so changing a dt usually
 * changes what a test proves.
 */
#include "tests/game/CharacterSetTestSupport.h"

#include "animation/AniAnimation.h"
#include "animation/AniPose.h"
#include "base/BaseCRand.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerAnimator.h"
#include "physics/PskActor.h"
#include "physics/PskRagdoll.h"
#include "physics/PskRagdollInstance.h"
#include "scene/ScnMeshNode.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "visual/VisAssetCache.h"
#include "visual/VisInstances.h"
#include "visual/VisTemplates.h"

#include <cmath>
#include <array>
#include <functional>
#include <set>

using Game::Kv::CPlayerAnimationLibrary;
using Game::Kv::CPlayerAnimator;
namespace kv = Game::Kv;

namespace {

// These are the library's own axis values, not local labels. With the male body kind, which is 0,
// the standing rifle is index 12 x 1 + 3 x 2 = 18 and the standing hand gun is 30.
constexpr int32_t kRifle = 1;
constexpr int32_t kHandGun = 2;
constexpr int32_t kStanding = 2;

// Owns the objects of one character. The alive ragdoll is built over the display node's pose and
// the animator holds a plain pointer to that ragdoll, so the declaration order is also the order
// of dependence.
struct SBody {
    std::unique_ptr<CScnAnimatedMeshNode> display;
    std::unique_ptr<CScnAnimatedMeshNode> shadow;
    std::unique_ptr<CPskRagdollInstance> alive;
    std::unique_ptr<CPlayerAnimator> animator;

    ~SBody()
    {
        // The death ragdoll stands on the display pose: the animator first.
        animator.reset();
        // The alive ragdoll was constructed on the display node's pose, so it has to go while that
        // node still exists.
        alive.reset();
        shadow.reset();
        display.reset();
    }
};

CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33(), CMatVector3(x, y, z));
}

// Minus one stands for a null clip. No clip has a negative length, so a missing one shows up as a
// failed comparison instead of a null dereference.
float Duration(const CAniAnimation* clip)
{
    return clip ? clip->GetDuration() : -1.0f;
}

// Compares exactly, without a tolerance. The callers ask whether a transform was written or left
// alone, and a small tolerance would hide a small write.
bool SameMatrix(const CMatMatrix43& a, const CMatMatrix43& b)
{
    const CMatVector3* x[4] = {&a.row0, &a.row1, &a.row2, &a.row3};
    const CMatVector3* y[4] = {&b.row0, &b.row1, &b.row2, &b.row3};
    for (int i = 0; i < 4; ++i) {
        if (x[i]->x != y[i]->x || x[i]->y != y[i]->y || x[i]->z != y[i]->z)
            return false;
    }
    return true;
}

// Builds on the character set fixture, which supplies the resources and the physics world, and
// adds templates, clips, a library and any number of bodies. SetUp just puts files on disk;
// reading them is left to the helpers, so a test can still replace or remove files first.
class AnimatorTest : public gametest::CharacterSetTest {
protected:
    void SetUp() override
    {
        CharacterSetTest::SetUp();
        ASSERT_TRUE(Tools::WriteDataFiles(Root(), Tools::CharacterAnimationFiles()));
    }
    void TearDown() override
    {
        // Goes backwards through the build order. The animators were given references to the
        // library and the resources, and the library was built on the templates and takes its
        // requests off their list when destroyed. The base class comes last because the bodies use
        // what it owns.
        bodies.clear();
        library.reset();
        assets.reset();
        templates.reset();
        CharacterSetTest::TearDown();
    }

    // Reads the template file (without the ids left out), builds the
    // library and loads the clips its instances ask for.
    void MakeLibrary(const std::vector<uint32_t>& leftOut = {})
    {
        // The library has to exist before the clips are loaded, because it is the library's
        // instances that put templates on the request list.
        ReadTemplates(leftOut);
        library = std::make_unique<CPlayerAnimationLibrary>(*templates);
        LoadClips();
    }
    void ReadTemplates(const std::vector<uint32_t>& leftOut = {})
    {
        templates = std::make_unique<Visual::CTemplateManager>(false);
        // Kept in a named local because the stream is opened on this buffer and reads from it
        // during the call below.
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::CharacterAnimationTemplateFile(leftOut));
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        // A failed ASSERT leaves just this helper, not the test that called it, so later failures
        // in the same test may be consequences of this one.
        ASSERT_TRUE(templates->ReadTemplateFile(stream, progress));
    }
    void LoadClips()
    {
        assets = std::make_unique<Visual::CAssetManager>(Root() + "animations/");
        // The update runs on both sides of the load: first so that the asset manager has requests
        // to work on, then again with the assets in.
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
    }

    // The library and resources, then one character at the position with a
    // display node, a shadow node of the same mesh, its alive ragdoll and
    // its animator in the weapon class and stance.
    SBody& MakeBody(int32_t bodyKind = kv::kBodyMale, int32_t weaponClass = kRifle, int32_t stance = kStanding,
                    const CMatMatrix43& at = At(0, 20, 0))
    {
        // Skipped when the test has already called Load, which is how tests with altered ragdoll
        // files keep their own version. Later bodies in a test share the same resources and
        // library.
        if (!resources)
            Load();
        if (!library)
            MakeLibrary();
        auto body = std::make_unique<SBody>();
        CScnResource* mesh = resources->GetReferenceMesh(bodyKind);
        // EXPECT is used because ASSERT does not compile in a function that returns a value.
        EXPECT_NE(mesh, nullptr);
        body->display = std::make_unique<CScnAnimatedMeshNode>(*mesh, at);
        body->shadow = std::make_unique<CScnAnimatedMeshNode>(*mesh, at);
        const SPskRagdollSet* alive = resources->GetAliveRagdoll(bodyKind);
        EXPECT_NE(alive, nullptr);
        // Takes the display node's pose, so the node must be created first.
        body->alive = std::make_unique<CPskRagdollInstance>(body->display->Pose(), alive->weights, *alive->description,
                                                            alive->layout, at, 0.0f, false);
        body->animator = std::make_unique<CPlayerAnimator>(*library, *resources, body->alive.get(), bodyKind);
        // Setting class and stance leaves the repick flag raised, so the first request on a new
        // body is honoured. Until both are set, a lookup gives no clip.
        body->animator->SetWeaponClass(weaponClass);
        body->animator->SetStance(stance);
        // The vector holds pointers, so a returned reference stays valid when later bodies make
        // the vector grow. Tests rely on this when they keep two bodies side by side.
        bodies.push_back(std::move(body));
        return *bodies.back();
    }

    // Advances the animator and nothing else; a test that needs forces or falling must step the
    // physics itself. The defaults describe a visible character with id 0 on frame 0, and id and
    // frame matter to the tests of staggered posing.
    static void Step(SBody& body, float dt, bool inView = true, int32_t id = 0, uint32_t frame = 0)
    {
        body.animator->Update(dt, inView, *body.display, body.shadow.get(), id, frame);
    }
    // Updates until the pending clip has started.
    static void Start(SBody& body)
    {
        // The limit of 100 steps, 5 seconds in all, turns a clip that does not start into a
        // failure instead of an endless loop.
        for (int i = 0; i < 100 && body.animator->GetPendingClip(); ++i)
            Step(body, 0.05f);
        ASSERT_EQ(body.animator->GetPendingClip(), nullptr);
    }
    // Gives null when nothing is playing, so the flag returned by GetCurrentClip can be ignored
    // here.
    static const CAniAnimation* Current(const SBody& body)
    {
        const CAniAnimation* clip = nullptr;
        float time = 0.0f;
        body.animator->GetCurrentClip(clip, time);
        return clip;
    }

    // Members are destroyed after TearDown has run, when the base fixture has already been torn
    // down. That is too late for the bodies, so TearDown resets these itself.
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    std::unique_ptr<CPlayerAnimationLibrary> library;
    std::vector<std::unique_ptr<SBody>> bodies;
};

// The library.

TEST_F(AnimatorTest, LibraryMakesItsInstancesInIndexOrderOnTheTablesTemplates)
{
    // Reads the templates and builds the library without loading clips, so the request list can be
    // checked as the constructor left it.
    ReadTemplates();
    library = std::make_unique<CPlayerAnimationLibrary>(*templates);
    // Each template is asked for at the first index that names it.
    const uint32_t firstUse[] = {3892, 4624, 4926, 4623, 329,  3266, 328,  3264, 3604, 3652,
                                 3599, 3607, 586,  3343, 1655, 3263, 585,  3651, 3600, 3608,
                                 1661, 3265, 1660, 3262, 1659, 3650, 3605, 3609};
    // The 60 instances share 28 templates, so the matching size also shows that a template used at
    // several indices is requested once. It guards the indexing in the loop below too.
    ASSERT_EQ(templates->GetRequested().size(), std::size(firstUse));
    for (size_t i = 0; i < std::size(firstUse); ++i)
        EXPECT_EQ(templates->GetRequested()[i], templates->FindAnimationTemplate(firstUse[i])) << i;

    // One spot check of the index table: the three axes and the template id expected there.
    struct SCase {
        int32_t weaponClass, stance, bodyKind;
        uint32_t id;
    };
    const SCase cases[] = {
        {0, 0, 0, 3892}, {0, 2, 1, 4926}, {1, 0, 1, 3266}, {1, 1, 0, 328},  {1, 3, 1, 3607},
        {2, 0, 1, 3343}, {2, 1, 0, 1655}, {2, 2, 0, 585},  {2, 3, 1, 3608}, {3, 0, 0, 1661},
        {3, 2, 1, 3650}, {4, 1, 1, 3262}, {4, 3, 0, 3605}, {1, 2, 0, 3604}, {2, 2, 1, 3651},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weaponClass << "/" << c.stance << "/" << c.bodyKind);
        Visual::CAnimation* instance = library->GetInstance(c.weaponClass, c.stance, c.bodyKind);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(&instance->GetTemplate(), templates->FindAnimationTemplate(c.id));
        // The body kind varies fastest, then the stance, then the weapon class. Class 2, stance 1,
        // kind 0 gives 24 + 3 + 0 = 27, which must hold template 1655.
        EXPECT_EQ(library->GetTemplate(12 * c.weaponClass + 3 * c.stance + c.bodyKind),
                  templates->FindAnimationTemplate(c.id));
    }
    // Collects instance pointers, since indices that share a template must still have separate
    // instances: 5 classes x 4 stances x 3 kinds = 60.
    std::set<Visual::CAnimation*> distinct;
    for (int32_t w = 0; w < kv::kWeaponClassCount; ++w) {
        for (int32_t s = 0; s < kv::kStanceCount; ++s) {
            for (int32_t k = 0; k < kv::kAnimationBodyKindCount; ++k)
                distinct.insert(library->GetInstance(w, s, k));
            // The child lies and crouches on one template, stands and aims on another.
            EXPECT_EQ(&library->GetInstance(w, s, kv::kBodyChild)->GetTemplate(),
                      templates->FindAnimationTemplate(s < 2 ? 4624 : 4623))
                << w << "/" << s;
            // No weapon moves as with a knife.
            if (w == 4) {
                // Classes 3 and 4 share templates for every stance and body kind, although their
                // instances differ.
                for (int32_t k = 0; k < kv::kAnimationBodyKindCount; ++k)
                    EXPECT_EQ(&library->GetInstance(4, s, k)->GetTemplate(),
                              &library->GetInstance(3, s, k)->GetTemplate());
            }
        }
    }
    EXPECT_EQ(distinct.size(), 60u);
    // Checked separately because a single null among the 60 results would still leave 60 distinct
    // values in the set.
    EXPECT_EQ(distinct.count(nullptr), 0u);
    // One step past the end on each axis, and one below zero. The axes need their own range
    // checks: {0, 4, 0} would come to index 12 and {0, 0, 3} to index 3, both valid entries of
    // other characters.
    for (const auto& axes : {std::array<int32_t, 3>{5, 0, 0}, {0, 4, 0}, {0, 0, 3}, {-1, 0, 0}})
        EXPECT_EQ(library->GetInstance(axes[0], axes[1], axes[2]), nullptr);

    // The checks above need templates alone. Selecting a clip by name needs the assets, so they
    // are loaded here.
    LoadClips();
    library->ResetToDefault();
    EXPECT_NE(library->GetInstance(1, 2, 0)->SelectClip("walk"), nullptr);
    // The manager's lists hold only its own templates.
    library.reset();
    EXPECT_TRUE(templates->GetRequested().empty());
}

TEST_F(AnimatorTest, AnUnknownIdGivesAnInstanceWithoutClips)
{
    // Id 3604 is the male standing rifle entry at index 18. Leaving it out makes a gap in the
    // table for exactly that character.
    MakeLibrary({3604});
    Visual::CAnimation* unknown = library->GetInstance(kRifle, kStanding, kv::kBodyMale);
    ASSERT_NE(unknown, nullptr);
    // The table keeps its slot with a null template, while the instance still exists and selects
    // nothing. Callers therefore get a usable pointer for any index in range.
    EXPECT_EQ(library->GetTemplate(12 * kRifle + 3 * kStanding), nullptr);
    EXPECT_EQ(unknown->SelectClip("idle"), nullptr);
    EXPECT_EQ(templates->FindAnimationTemplate(3604), nullptr);

    // Both bodies use the library with the gap, because MakeBody keeps a library that is already
    // there. The female's entry is intact and serves as the control.
    SBody& male = MakeBody(kv::kBodyMale);
    SBody& female = MakeBody(kv::kBodyFemale);
    EXPECT_EQ(male.animator->Lookup(kv::kAnimIdle), nullptr);
    EXPECT_NE(female.animator->Lookup(kv::kAnimIdle), nullptr);
    // Nothing is looked up before a weapon class and stance are known.
    CPlayerAnimator fresh(*library, *resources, nullptr, kv::kBodyFemale);
    // This is the female kind whose idle was found just above, so the null here can come only from
    // the weapon class and stance not being set.
    EXPECT_EQ(fresh.Lookup(kv::kAnimIdle), nullptr);
    // The two values just outside the usable animation numbers give null instead of reading past
    // the name table.
    EXPECT_EQ(female.animator->Lookup(kv::kAnimNone), nullptr);
    EXPECT_EQ(female.animator->Lookup(kv::kAnimationNameCount), nullptr);
}

// Requests.

TEST_F(AnimatorTest, ARequestForTheCurrentNumberIsDroppedOnlyForTheLoopingKinds)
{
    using Request = std::function<void(CPlayerAnimator&)>;
    // The number is what the request must leave as the current animation. The last field says
    // whether repeating the request while the clip plays makes a clip pending again.
    struct SCase {
        const char* label;
        Request request;
        int32_t number;
        bool restarts;
    };
    // The arguments to PlayIdle, PlayMovement and PlayFire are modes, not animation numbers:
    // PlayIdle(4) asks for the death loop and PlayMovement(3) for the run. Repeats through
    // PlayIdle, PlayMovement and PlayUnlessCurrent are dropped, while those through Play and
    // PlayFire restart.
    const SCase cases[] = {
        {"idle", [](CPlayerAnimator& a) { a.PlayIdle(0); }, kv::kAnimIdle, false},
        {"walk", [](CPlayerAnimator& a) { a.PlayMovement(1); }, kv::kAnimWalk, false},
        {"run", [](CPlayerAnimator& a) { a.PlayMovement(3); }, kv::kAnimRun, false},
        {"death_loop", [](CPlayerAnimator& a) { a.PlayIdle(4); }, kv::kAnimDeathLoop, false},
        {"command_go", [](CPlayerAnimator& a) { a.PlayUnlessCurrent(kv::kAnimCommandGo, 0, 0.5f, false); },
         kv::kAnimCommandGo, false},
        {"death", [](CPlayerAnimator& a) { a.PlayUnlessCurrent(kv::kAnimDeath, 0, 0.5f, false); }, kv::kAnimDeath,
         false},
        {"ladder_fall_to_dying",
         [](CPlayerAnimator& a) { a.PlayUnlessCurrent(kv::kAnimLadderFallToDying, 0, 0.5f, false); },
         kv::kAnimLadderFallToDying, false},
        {"singleshoot", [](CPlayerAnimator& a) { a.PlayFire(0); }, kv::kAnimSingleShoot, true},
        {"autoshoot", [](CPlayerAnimator& a) { a.PlayFire(2); }, kv::kAnimAutoShootBurst, true},
        {"reload", [](CPlayerAnimator& a) { a.Play(kv::kAnimReload, 0, 0.5f, true); }, kv::kAnimReload, true},
        {"ladder_fall", [](CPlayerAnimator& a) { a.Play(kv::kAnimLadderFall, 0, 0.5f, true); }, kv::kAnimLadderFall,
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new body per case keeps one case's running fade and current number out of the next.
        SBody& body = MakeBody();
        c.request(*body.animator);
        // The number changes with the request itself, while the clip is still pending and starts
        // in a later update.
        EXPECT_EQ(body.animator->GetCurrentAnimation(), c.number);
        ASSERT_NE(body.animator->GetPendingClip(), nullptr);
        Start(body);
        Step(body, 0.1f);
        // For the looping kinds, the first request has used up the repick flag raised by MakeBody.
        // Without that, this repeat would be honoured and the case would fail.
        c.request(*body.animator);
        EXPECT_EQ(body.animator->GetPendingClip() != nullptr, c.restarts);
        EXPECT_EQ(body.animator->GetCurrentAnimation(), c.number);
    }
}

// Follows the repick flag through its life: a real change of class or stance raises it, and the
// next request clears it and goes through even if its number is already current. This is how a
// reload switches to the new weapon's clip.
TEST_F(AnimatorTest, AClassChangeHonoursOneRequestForTheCurrentNumber)
{
    SBody& body = MakeBody();
    EXPECT_TRUE(body.animator->IsRepick());  // class and stance were set
    EXPECT_TRUE(body.animator->PlayUnlessCurrent(kv::kAnimReload, 0, 0.5f, true));
    EXPECT_FALSE(body.animator->IsRepick());
    Start(body);
    // The rifle's reload lasts 0.6 s and the hand gun's 1 s, so the length tells which class the
    // clip was picked for.
    EXPECT_FLOAT_EQ(Duration(Current(body)), 0.6f);

    // Setting the class it already has must not raise the flag, or setting the class again each
    // frame would restart the animation.
    body.animator->SetWeaponClass(kRifle);  // no change
    EXPECT_FALSE(body.animator->IsRepick());
    EXPECT_FALSE(body.animator->PlayUnlessCurrent(kv::kAnimReload, 0, 0.5f, true));

    body.animator->SetWeaponClass(kHandGun);
    EXPECT_TRUE(body.animator->IsRepick());
    EXPECT_TRUE(body.animator->PlayUnlessCurrent(kv::kAnimReload, 0, 0.5f, true));
    EXPECT_FALSE(body.animator->IsRepick());
    EXPECT_FLOAT_EQ(Duration(body.animator->GetPendingClip()), 1.0f);  // the hand gun's
    Start(body);
    // The change has been spent on one request, so the same number is dropped again.
    EXPECT_FALSE(body.animator->PlayUnlessCurrent(kv::kAnimReload, 0, 0.5f, true));
    EXPECT_EQ(body.animator->GetPendingClip(), nullptr);

    // A stance change does the same for the idle.
    body.animator->PlayIdle(0);
    Start(body);
    // Shows that a repeated idle is normally dropped, so the pending clip after the stance change
    // below must be due to that change.
    body.animator->PlayIdle(0);
    EXPECT_EQ(body.animator->GetPendingClip(), nullptr);
    body.animator->SetStance(1);
    body.animator->PlayIdle(0);
    EXPECT_NE(body.animator->GetPendingClip(), nullptr);
    EXPECT_FALSE(body.animator->IsRepick());
}

// The fade is the smaller of the requested limit and half the clip: reload gives min(0.5, 0.6 / 2)
// = 0.3, and the run gives min(0.3, 0.8 / 2) = 0.3. The ladder fall and its impact ignore both and
// use zero, but the fall to dying fades like the rest.
TEST_F(AnimatorTest, CrossFadesAreLimitedByHalfTheClipAndLadderFallsCutIn)
{
    struct SCase {
        int32_t number;
        float fadeLimit;
        float expected;
    };
    const SCase cases[] = {
        {kv::kAnimReload, 0.5f, 0.3f},          // 0.6 s
        {kv::kAnimThrowFar, 0.5f, 0.5f},        // 2 s
        {kv::kAnimRun, 0.3f, 0.3f},             // 0.8 s
        {kv::kAnimThrowFar, 0.2f, 0.2f},        //
        {kv::kAnimLadderFall, 0.5f, 0.0f},      // 2 s
        {kv::kAnimLadderFallImpact, 0.5f, 0.0f},
        {kv::kAnimLadderFallToDying, 0.5f, 0.5f},
    };
    SBody& body = MakeBody();
    for (const SCase& c : cases) {
        SCOPED_TRACE(kv::kAnimationNames[c.number]);
        // The fade time is fixed when the request is made, so it can be read without a step. Each
        // immediate request replaces the one before it, which lets a single body serve all cases.
        body.animator->Play(c.number, 0, c.fadeLimit, true);
        EXPECT_FLOAT_EQ(body.animator->GetCrossFadeTime(), c.expected);
    }

    // After a cross-faded start the next immediate request does not wait;
    // the ladder fall starts without a fade, the throw with one.
    for (int32_t number : {kv::kAnimLadderFall, kv::kAnimThrowFar}) {
        SCOPED_TRACE(kv::kAnimationNames[number]);
        body.animator->Play(kv::kAnimReload, 0, 0.5f, true);
        Step(body, 0.05f);
        // Makes sure that a wait from the reload's 0.3 s fade is still running. Otherwise the
        // start within one step below would not show that an immediate request skips it.
        EXPECT_GT(body.animator->GetStartDelay(), 0.2f);
        body.animator->Play(number, 0, 0.5f, true);
        Step(body, 0.05f);
        EXPECT_EQ(body.animator->GetPendingClip(), nullptr);
        // Both clips last 2 s, unlike the 0.6 s reload, so this tells that the new clip has taken
        // over.
        EXPECT_FLOAT_EQ(Duration(Current(body)), 2.0f);
        EXPECT_EQ(body.animator->GetPlayback().IsCrossFading(), number != kv::kAnimLadderFall);
    }

    // A request that is not immediate waits for the running cross-fade.
    body.animator->Play(kv::kAnimReload, 0, 0.5f, true);
    Step(body, 0.05f);
    // The steps that follow reach 0.05, 0.15 and 0.3 s after the reload began. Its fade takes 0.3
    // s, so the command stays pending through the first two and starts on the third.
    body.animator->PlayUnlessCurrent(kv::kAnimCommandGo, 0, 0.5f, false);
    Step(body, 0.05f);
    EXPECT_NE(body.animator->GetPendingClip(), nullptr);
    Step(body, 0.1f);
    EXPECT_NE(body.animator->GetPendingClip(), nullptr);
    Step(body, 0.15f);  // 0.3 s after the start
    EXPECT_EQ(body.animator->GetPendingClip(), nullptr);
    EXPECT_FLOAT_EQ(Duration(Current(body)), 2.0f);
}

TEST_F(AnimatorTest, RepickedIdlesTakeAFreshRandomClipAtEachEnd)
{
    SBody& body = MakeBody();
    const uint32_t seed = 4711;
    // Seeds the shared generator and a private one alike, so the private one foretells the
    // animator's picks. This comes after MakeBody, and nothing else may draw from the shared
    // generator during the test, or the two sequences drift apart.
    BaseSRand(seed);
    CBaseCRand expected(seed);
    body.animator->PlayIdle(0);
    EXPECT_EQ(body.animator->GetPlayMode(), kv::kPlayRepicked);
    std::vector<float> started;
    // PlayIdle makes the first pick at once, so the first prediction is drawn before the loop. A
    // pick uses one number, modulo the three idle clips.
    std::vector<float> predicted = {Tools::kIdleClipSeconds[uint32_t(expected.Next()) % 3]};
    for (int frame = 0; frame < 300 && started.size() < 8; ++frame) {
        // Both states are read before the step, because the step itself may start the pending clip
        // or pick the next one.
        const bool pending = body.animator->GetPendingClip() != nullptr;
        const bool playing = body.animator->GetPlayback().IsPlaying();
        Step(body, 0.05f);
        if (pending && !body.animator->GetPendingClip())
            started.push_back(Duration(Current(body)));
        // The frame after the end picks again.
        if (!pending && !playing && frame > 0) {
            EXPECT_NE(body.animator->GetPendingClip(), nullptr) << frame;
            predicted.push_back(Tools::kIdleClipSeconds[uint32_t(expected.Next()) % 3]);
        }
    }
    ASSERT_EQ(started.size(), 8u);
    // The last pick may have been drawn without its clip having started yet, so the prediction can
    // be longer than the list of started clips.
    predicted.resize(started.size());
    EXPECT_EQ(started, predicted);
    // Guards the test itself: with a seed that gave the same clip eight times, the comparison
    // above would say little about repicking.
    EXPECT_GT(std::set<float>(started.begin(), started.end()).size(), 1u);
}

TEST_F(AnimatorTest, ARequestWhoseClipIsMissingLeavesThePreviousClipPlaying)
{
    SBody& body = MakeBody();
    body.animator->Play(kv::kAnimThrowFar, 0, 0.5f, true);
    Start(body);
    const CAniAnimation* playing = Current(body);
    body.animator->Play(kv::kAnimBegging, 0, 0.5f, true);
    EXPECT_EQ(body.animator->GetPendingClip(), nullptr);
    // The number is taken over even though no clip was found, so the current number and the
    // playing clip can disagree.
    EXPECT_EQ(body.animator->GetCurrentAnimation(), kv::kAnimBegging);
    const float before = body.animator->GetPlayback().GetPhase();
    Step(body, 0.2f);
    EXPECT_EQ(Current(body), playing);
    // The phase is a fraction of the clip, not seconds: 0.2 s of a 2 s clip is 0.1.
    EXPECT_NEAR(body.animator->GetPlayback().GetPhase() - before, 0.1f, 1e-4f);

    // In mode 2 the missing clip is asked for again once the clip has ended.
    body.animator->PlayIdle(0);
    Start(body);
    const CAniAnimation* idle = Current(body);
    body.animator->Play(kv::kAnimBegging, kv::kPlayRepicked, 0.5f, true);
    // Three seconds outlast the idle clip. The repick then looks for the missing animation, finds
    // nothing, and leaves the idle as the current clip, stopped at its end.
    for (int i = 0; i < 60; ++i)
        Step(body, 0.05f);
    EXPECT_EQ(Current(body), idle);
    EXPECT_EQ(body.animator->GetPendingClip(), nullptr);
    EXPECT_FALSE(body.animator->GetPlayback().IsPlaying());
}

// Staggered posing: a sentinel in the pose and in one alive-ragdoll body
// shows which frames wrote them.
TEST_F(AnimatorTest, PosesAndHitBodiesFollowTheStaggeredFrames)
{
    // Lists the frames, out of six, in which the pose and the alive ragdoll's body are expected to
    // be written.
    struct SCase {
        bool inView;
        std::vector<int> posed;
        std::vector<int> bodies;
    };
    // The character has id 4. In view, the pose is written on all six frames and the hit bodies
    // where frame plus id divides by three: 2 + 4 = 6 and 5 + 4 = 9. Out of view, both are written
    // on frame 1 alone.
    const SCase cases[] = {
        {true, {0, 1, 2, 3, 4, 5}, {2, 5}},
        {false, {1}, {1}},
    };
    // The marker positions lie far from the character at (0, 20, 0), so a real write cannot be
    // mistaken for them.
    const CMatMatrix43 sentinel = At(123.0f, 456.0f, 789.0f);
    const CMatVector3 away(300.0f, 40.0f, -300.0f);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.inView ? "in view" : "out of view");
        SBody& body = MakeBody();
        body.animator->Play(kv::kAnimThrowFar, 0, 0.5f, true);
        Step(body, 0.0f);  // the clip starts; a zero step evaluates everything
        CPskActor* hit = body.alive->GetRagdoll().actors[1];
        ASSERT_NE(hit, nullptr);
        std::vector<int> posed, moved, shadowed;
        for (uint32_t frame = 0; frame < 6; ++frame) {
            // The markers are put back before each step, so a frame is judged by its own writes
            // and not by those of an earlier one.
            body.display->Pose().SetBoneTransform(2, sentinel);
            body.shadow->Pose().SetBoneTransform(2, sentinel);
            hit->SetPosition(away);
            Step(body, 1.0f / 30.0f, c.inView, 4, frame);
            // The physics step comes before the position is read, so that a move handed to the
            // physics world shows up in the actor.
            physics->Step();
            CMatMatrix43 bone;
            body.display->Pose().GetBoneTransform(2, bone);
            if (!SameMatrix(bone, sentinel))
                posed.push_back(int(frame));
            CMatMatrix43 shadowBone;
            body.shadow->Pose().GetBoneTransform(2, shadowBone);
            if (!SameMatrix(shadowBone, sentinel)) {
                shadowed.push_back(int(frame));
                // The shadow must receive the very transform of the display pose, down to the last
                // bit, and not one worked out separately.
                EXPECT_TRUE(SameMatrix(shadowBone, bone)) << frame;
            }
            const CMatVector3 p = hit->position;
            // Height is left out of the test, so a change in y alone does not count as the body
            // having been placed.
            if (std::fabs(p.x - away.x) > 1.0f || std::fabs(p.z - away.z) > 1.0f)
                moved.push_back(int(frame));
        }
        EXPECT_EQ(posed, c.posed);
        EXPECT_EQ(shadowed, c.posed);
        EXPECT_EQ(moved, c.bodies);
    }
}

// Playback speed is the character's speed divided by the pace the rules give for stance and mode,
// held between 0.6 and 1.2. Walking upright has a pace of 7.2: speed 3.6 gives 0.5 and is raised
// to 0.6, 7.92 gives 1.1, and 9.0 gives 1.25 and is cut to 1.2.
TEST_F(AnimatorTest, LocomotionSpeedFollowsTheRulesPaceWithinItsLimits)
{
    struct SCase {
        int32_t stance, mode;
        float speed, expected;
    };
    const SCase cases[] = {
        {2, 1, 3.6f, 0.6f},                  // walk: 0.4 x 0.5 x 36 = 7.2
        {2, 1, 7.2f, 1.0f},
        {2, 1, 9.0f, 1.2f},
        {2, 1, 7.92f, 1.1f},
        {2, 3, 34.56f, 0.8f},                // run: 1.2 x 36
        {2, 0, 43.2f, 1.0f},                 // any other mode runs
        {2, 2, 8.208f, 1.0f},                // wounded: 0.19 x 1.2 x 36
        {2, 4, 9.9f, 1.1f},                  // patrol: 0.25 x 36
        {3, 1, 6.93f, 1.1f},                 // aiming walk: 0.35 x 0.5 x 36
        {0, 3, 9.9f, 1.1f},                  // prone run: 0.25 x 36
        {1, 4, 11.88f, 1.1f},                // ducked patrol: 0.3 x 36
    };
    SBody& body = MakeBody();
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "stance " << c.stance << " mode " << c.mode << " speed " << c.speed);
        body.animator->SetStance(c.stance);
        // A value outside the limits is set first, so a call that left the speed alone would fail
        // the case.
        body.animator->SetPlaybackSpeed(5.0f);
        body.animator->SetLocomotionSpeed(c.mode, c.speed);
        EXPECT_NEAR(body.animator->GetPlayback().speed, c.expected, 1e-5f);
    }
    // Only idle and movement animations follow the pace.
    body.animator->SetStance(kStanding);
    body.animator->PlayMovement(1);
    body.animator->SetLocomotionSpeed(1, 3.6f);
    EXPECT_NEAR(body.animator->GetPlayback().speed, 0.6f, 1e-6f);
    body.animator->PlayFire(0);
    // Speed 7.2 at a walk would give 1.0, so finding 0.9 unchanged shows that the firing animation
    // ignored the pace.
    body.animator->SetPlaybackSpeed(0.9f);
    body.animator->SetLocomotionSpeed(1, 7.2f);
    EXPECT_EQ(body.animator->GetPlayback().speed, 0.9f);
}

// The death ragdoll.

TEST_F(AnimatorTest, TheHitZonePushesItsPartAndOtherZonesTheFirst)
{
    // Pairs a hit zone with the ragdoll part that must take the push. Zones 5 and 7 have no part
    // of their own and fall back to part zero.
    struct SCase {
        int32_t zone;
        const char* part;
    };
    const SCase cases[] = {{0, "head"}, {1, "torso"}, {2, "lowLeg_Lf"}, {3, "lowLeg_Rt"}, {5, "head"}, {7, "head"}};
    // Four free bodies: no joint hands the push on.
    std::string text = Tools::MannequinRagdollText(0);
    // Cuts the description at its first joint. The bodies then move independently, and the pushed
    // one can be told by its velocity.
    text.resize(text.find("joint (\""));
    WriteFile("configs/ragdoll01.txt", text);
    Load();
    const CPskRagdollDescription& description = *resources->GetDeathRagdoll()->description;
    // The fallback cases name the head as their part, which holds only while the head is part
    // zero.
    ASSERT_EQ(PskFindRagdollPartIndex("head", description), 0);
    ASSERT_TRUE(description.joints.empty());
    // The bodies of all cases live until teardown in one physics world. Setting them 20 units
    // apart, from -60 to 40, keeps them from touching.
    float x = -60.0f;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.zone);
        SBody& body = MakeBody(kv::kBodyMale, kRifle, kStanding, At(x, 40.0f, 0.0f));
        x += 20.0f;
        body.animator->StartDeathRagdoll(CMatVector3(0.0f, 0.0f, 600.0f), c.zone, *body.display);
        ASSERT_TRUE(body.animator->HasDeathRagdoll());
        physics->Step();
        const CPskRagdoll& ragdoll = body.animator->GetDeathRagdoll()->GetRagdoll();
        // Stays at -1 if no actor moves along the push, which matches no part and fails the
        // comparison.
        int32_t fastest = -1;
        float best = 0.0f;
        for (size_t i = 0; i < ragdoll.actors.size(); ++i) {
            const float v = ragdoll.actors[i]->GetLinearVelocity().z;
            if (v > best) {
                best = v;
                fastest = int32_t(i);
            }
            // Gravity is on for every body.
            EXPECT_LT(ragdoll.actors[i]->GetLinearVelocity().y, 0.0f) << i;
        }
        EXPECT_EQ(fastest, PskFindRagdollPartIndex(c.part, description));
    }
}

TEST_F(AnimatorTest, ADeathRagdollWithoutTheNamedPartPushesPartZeroAndFollowsNoTorso)
{
    // Free bodies, so that only the pushed one speeds up.
    std::string text = Tools::MannequinRagdollText(0);
    text.resize(text.find("joint (\""));
    // The new name is as long as the old one and does not contain it, so the search moves on and
    // the loop ends.
    for (size_t at = text.find("torso"); at != std::string::npos; at = text.find("torso", at))
        text.replace(at, 5, "chest");
    WriteFile("configs/ragdoll01.txt", text);
    Load();
    const CPskRagdollDescription& description = *resources->GetDeathRagdoll()->description;
    ASSERT_EQ(PskFindRagdollPartIndex("torso", description), -1);
    ASSERT_EQ(description.bodies.size(), 4u);
    SBody& body = MakeBody();
    // Zone 1 would push the torso. With that name gone, the push has to land on part zero.
    body.animator->StartDeathRagdoll(CMatVector3(0.0f, 0.0f, 600.0f), 1, *body.display);
    physics->Step();
    const CPskRagdoll& ragdoll = body.animator->GetDeathRagdoll()->GetRagdoll();
    const float head = ragdoll.actors[0]->GetLinearVelocity().z;
    for (size_t i = 1; i < ragdoll.actors.size(); ++i)
        EXPECT_GT(head, ragdoll.actors[i]->GetLinearVelocity().z) << i;

    // Eight steps make 0.133 s, past the first tenth of a second in which following is refused
    // anyway. The refusal below is therefore due to the missing torso.
    for (int i = 0; i < 8; ++i)
        Step(body, 1.0f / 60.0f);
    CMatMatrix43 transform = At(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(body.animator->FollowDeathRagdoll(transform));
    EXPECT_TRUE(SameMatrix(transform, At(1.0f, 2.0f, 3.0f)));
}

TEST_F(AnimatorTest, ADeathRagdollWithoutBodiesComesToRestAtOnce)
{
    // Without the text file there is still a death ragdoll set, but its description has no bodies.
    // Removing the .bom file instead leaves no set at all, which is a separate test.
    RemoveFile("configs/ragdoll01.txt");
    Load();
    ASSERT_TRUE(resources->GetDeathRagdoll()->description->bodies.empty());
    SBody& body = MakeBody();
    body.animator->PlayIdle(0);
    Start(body);
    body.animator->StartDeathRagdoll(CMatVector3(0.0f, 0.0f, 600.0f), 1, *body.display);
    // The ragdoll is created even without bodies. It is the next update that finds it at rest,
    // drops it and freezes the animator.
    ASSERT_TRUE(body.animator->HasDeathRagdoll());
    CMatMatrix43 transform = At(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(body.animator->FollowDeathRagdoll(transform));
    Step(body, 1.0f / 60.0f);
    EXPECT_FALSE(body.animator->HasDeathRagdoll());
    EXPECT_TRUE(body.animator->IsFrozen());
    EXPECT_FALSE(body.animator->FollowDeathRagdoll(transform));
    EXPECT_TRUE(SameMatrix(transform, At(1.0f, 2.0f, 3.0f)));
}

// With no set to build from, the animator freezes at once inside StartDeathRagdoll, without
// waiting for an update.
TEST_F(AnimatorTest, WithoutADeathRagdollSetTheBodyStaysAsItStands)
{
    RemoveFile("configs/ragdoll01.bom");
    Load();
    ASSERT_EQ(resources->GetDeathRagdoll(), nullptr);
    SBody& body = MakeBody();
    body.animator->PlayIdle(0);
    Start(body);
    body.animator->StartDeathRagdoll(CMatVector3(0.0f, 0.0f, 600.0f), 1, *body.display);
    EXPECT_FALSE(body.animator->HasDeathRagdoll());
    EXPECT_TRUE(body.animator->IsFrozen());
    const float phase = body.animator->GetPlayback().GetPhase();
    Step(body, 0.1f);
    // The comparison is exact because a frozen animator must not advance the clip at all.
    EXPECT_EQ(body.animator->GetPlayback().GetPhase(), phase);
}

TEST_F(AnimatorTest, FollowingTheDeathRagdollPutsThePositionAtTheTorso)
{
    SBody& body = MakeBody();
    // No push is given, so gravity alone moves the body and the drop in height checked below is a
    // plain fall.
    body.animator->StartDeathRagdoll(CMatVector3(), 5, *body.display);
    CMatMatrix43 transform = At(1.0f, 2.0f, 3.0f);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // Turns the transform by half a radian about the vertical. With a default rotation, the test
    // could not tell a kept rotation from one that was reset.
    transform.row0 = CMatVector3(c, 0.0f, -s);
    transform.row2 = CMatVector3(s, 0.0f, c);
    const CMatMatrix43 original = transform;
    const CPskRagdoll& ragdoll = body.animator->GetDeathRagdoll()->GetRagdoll();
    const CPskActor& torso = *ragdoll.actors[size_t(PskFindRagdollPartIndex("torso", ragdoll.description))];
    const float startHeight = torso.position.y;
    // Not before the ragdoll has run for a tenth of a second.
    for (int i = 0; i < 6; ++i) {
        Step(body, 1.0f / 60.0f);
        physics->Step();
    }
    // Six steps of 1/60 s come to about 0.1 s, which is not yet past the limit; the two further
    // steps below bring it to 0.133 s.
    EXPECT_FALSE(body.animator->FollowDeathRagdoll(transform));
    EXPECT_TRUE(SameMatrix(transform, original));
    for (int i = 0; i < 2; ++i) {
        Step(body, 1.0f / 60.0f);
        physics->Step();
    }
    ASSERT_TRUE(body.animator->FollowDeathRagdoll(transform));
    EXPECT_EQ(transform.row3.x, torso.position.x);
    EXPECT_EQ(transform.row3.y, torso.position.y);
    EXPECT_EQ(transform.row3.z, torso.position.z);
    EXPECT_LT(torso.position.y, startHeight - 0.1f);  // it fell
    // Putting the original position back on the followed rotation gives the original matrix only
    // if the rotation was not touched.
    EXPECT_TRUE(SameMatrix(CMatMatrix43(transform.GetRotation(), original.row3), original));
    EXPECT_TRUE(SameMatrix(body.animator->GetDeathRagdoll()->GetTransform(), transform));
}

TEST_F(AnimatorTest, ABodyStillForThreeTenthsIsFrozen)
{
    SBody& body = MakeBody();
    body.animator->StartDeathRagdoll(CMatVector3(), 1, *body.display);
    // A sixteenth of a second is exact in binary, so the sums carry no rounding: four steps are
    // 0.25 s, below the limit of 0.3, and five are 0.3125 s, above it. The physics is not stepped,
    // so the body really stays still.
    const float dt = 1.0f / 16.0f;
    CMatMatrix43 transform = At(0, 20, 0);
    for (int i = 0; i < 4; ++i) {
        body.animator->FollowDeathRagdoll(transform);
        Step(body, dt);
    }
    EXPECT_TRUE(body.animator->HasDeathRagdoll());
    EXPECT_FALSE(body.animator->IsFrozen());
    body.animator->FollowDeathRagdoll(transform);
    Step(body, dt);  // 0.3125 s still
    EXPECT_FALSE(body.animator->HasDeathRagdoll());
    EXPECT_TRUE(body.animator->IsFrozen());
}

TEST_F(AnimatorTest, ABodyKeptMovingIsFrozenOnlyOnceEveryActorSleepsAndKeepsItsPose)
{
    SBody& body = MakeBody();
    body.animator->PlayIdle(0);
    Start(body);
    body.animator->StartDeathRagdoll(CMatVector3(), 1, *body.display);
    const float dt = 1.0f / 16.0f;
    CMatMatrix43 transform = At(0, 20, 0);
    // Copies the pointers, not the actors, which belong to the ragdoll. They must not be used once
    // the animator has dropped it.
    std::vector<CPskActor*> actors = body.animator->GetDeathRagdoll()->GetRagdoll().actors;
    // Shifts the actors by 0.01 before each update so that the stillness rule cannot end the fall.
    // What remains to end it is sleep.
    auto frame = [&] {
        for (CPskActor* actor : actors)
            actor->SetPosition(CMatVector3(actor->position.x + 0.01f, actor->position.y, actor->position.z));
        body.animator->FollowDeathRagdoll(transform);
        Step(body, dt);
    };
    // 2.5 s is well beyond both the 0.3 s of stillness and the 1.2 s countdown, so neither is
    // enough to freeze a moving body.
    for (int i = 0; i < 40; ++i) {  // 2.5 s
        frame();
        ASSERT_TRUE(body.animator->HasDeathRagdoll()) << i;
    }
    // Still moving: every actor must sleep.
    for (size_t i = 0; i + 1 < actors.size(); ++i)
        actors[i]->SetSleeping(true);
    frame();
    EXPECT_TRUE(body.animator->HasDeathRagdoll());
    for (CPskActor* actor : actors)
        actor->SetSleeping(true);
    // The frame helper is not used here because it would move the actors again. A single step of
    // 0.0625 s is also too short for the stillness rule, so sleep must be what freezes the body.
    body.animator->FollowDeathRagdoll(transform);
    Step(body, dt);
    EXPECT_FALSE(body.animator->HasDeathRagdoll());
    ASSERT_TRUE(body.animator->IsFrozen());

    // Nothing moves the body any more.
    std::vector<CMatMatrix43> pose(body.display->Pose().GetBoneCount());
    for (uint32_t b = 0; b < pose.size(); ++b)
        body.display->Pose().GetBoneTransform(b, pose[b]);
    const float phase = body.animator->GetPlayback().GetPhase();
    body.animator->Play(kv::kAnimThrowFar, 0, 0.5f, true);
    // The frame number rises with the steps, so an unwanted write on some staggered frame would
    // not be missed.
    for (int i = 0; i < 10; ++i)
        Step(body, 0.1f, true, 0, uint32_t(i));
    for (uint32_t b = 0; b < pose.size(); ++b) {
        CMatMatrix43 now;
        body.display->Pose().GetBoneTransform(b, now);
        EXPECT_TRUE(SameMatrix(now, pose[b])) << b;
    }
    EXPECT_EQ(body.animator->GetPlayback().GetPhase(), phase);
    // A frozen body also refuses a new death ragdoll.
    body.animator->StartDeathRagdoll(CMatVector3(), 1, *body.display);
    EXPECT_FALSE(body.animator->HasDeathRagdoll());
}

TEST_F(AnimatorTest, TheDeathRagdollCannotFallAsleepBeforeItsCountdownEnds)
{
    SBody& body = MakeBody();
    body.animator->StartDeathRagdoll(CMatVector3(), 1, *body.display);
    ASSERT_TRUE(body.animator->HasDeathRagdoll());
    const std::vector<CPskActor*> actors = body.animator->GetDeathRagdoll()->GetRagdoll().actors;
    ASSERT_GT(actors.size(), 1u);
    // True only if the threshold is the expected one on all actors, so a switch that reached some
    // of them fails both before and after the countdown.
    auto thresholds = [&](float expected) {
        for (size_t i = 0; i < actors.size(); ++i) {
            if (actors[i]->GetSleepEnergyThreshold() != expected)
                return false;
        }
        return true;
    };
    // With a threshold of zero the actors cannot count as being at rest, which keeps them awake
    // until the countdown raises it to one.
    EXPECT_TRUE(thresholds(0.0f));
    // Kept moving so that only sleep can end the fall; fine steps pin the
    // switch to the step that crosses 1.2 s.
    const float dt = 1.0f / 64.0f;
    CMatMatrix43 transform = At(0, 20, 0);
    // 96 steps of 1/64 s cover 1.5 s. The switch is due at step 77, since 76 / 64 = 1.1875 is
    // still below 1.2 and 77 / 64 = 1.203 is above it.
    for (int i = 1; i <= 96; ++i) {
        for (CPskActor* actor : actors)
            actor->SetPosition(CMatVector3(actor->position.x + 0.01f, actor->position.y, actor->position.z));
        body.animator->FollowDeathRagdoll(transform);
        Step(body, dt);
        ASSERT_TRUE(body.animator->HasDeathRagdoll()) << i;
        const bool ended = float(i) * dt >= 1.2f;
        EXPECT_TRUE(thresholds(ended ? 1.0f : 0.0f)) << "step " << i << ", " << float(i) * dt << " s";
    }
}

TEST_F(AnimatorTest, ResetEmptiesTheTreeAndTheCurrentClipReportsItsPhase)
{
    SBody& body = MakeBody();
    const CAniAnimation* clip = nullptr;
    // Starts at a value other than zero, so the zero found below must have been written by the
    // failed call.
    float time = 1.0f;
    EXPECT_FALSE(body.animator->GetCurrentClip(clip, time));
    EXPECT_EQ(clip, nullptr);
    EXPECT_EQ(time, 0.0f);
    body.animator->Play(kv::kAnimThrowFar, 0, 0.5f, true);
    // The zero step starts the clip without using up any of it, so the whole of the next half
    // second counts.
    Step(body, 0.0f);
    Step(body, 0.5f);
    ASSERT_TRUE(body.animator->GetCurrentClip(clip, time));
    EXPECT_FLOAT_EQ(Duration(clip), 2.0f);
    // The value returned as time is the phase: 0.5 s of a 2 s clip is 0.25.
    EXPECT_NEAR(time, 0.25f, 1e-5f);

    body.animator->Reset();
    EXPECT_EQ(body.animator->GetCurrentAnimation(), kv::kAnimNone);
    const CAniPlayback& playback = body.animator->GetPlayback();
    EXPECT_FALSE(playback.IsPlaying());
    EXPECT_FALSE(playback.IsCrossFading());
    // The emptied tree is marked as changed, and the next update rewrites the pose from it.
    EXPECT_TRUE(playback.IsChanged());
    // The root is back at the first node, so no blend left over from a cross-fade remains above
    // it.
    EXPECT_EQ(playback.GetRoot(), &playback.GetNode(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(playback.GetNode(i).kind, ANI_NODE_EMPTY);
    // The pose falls back to the bind pose.
    Step(body, 0.1f);
    CMatMatrix43 bone;
    body.display->Pose().GetBoneTransform(1, bone);
    EXPECT_TRUE(SameMatrix(bone, CMatMatrix43()));
}

}  // namespace
