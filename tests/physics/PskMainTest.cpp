// The physics main object: start and its error text, the singleton, the
// fixed stepping, actor tables and counts, group collision, overlap and the
// debugger connection.
#include "base/BaseSystemInfo.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskActorNX.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const CMatVector3 kGravity(0.0f, -92.0f, 0.0f);

CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z));
}

// A language for the duration of a case.
class CLanguageScope {
public:
    // The old index is saved in the initialiser, before the body changes it. The destructor puts
    // it back even when a failed ASSERT returns early, so a later case does not inherit the
    // language.
    explicit CLanguageScope(int32_t index) : saved(CBaseSystemInfo::GetInstance().GetLanguageIndex())
    {
        CBaseSystemInfo::GetInstance().SetLanguageIndex(index);
    }
    ~CLanguageScope() { CBaseSystemInfo::GetInstance().SetLanguageIndex(saved); }

private:
    int32_t saved;
};

// A dynamic ball in group 1, high above everything.
CPskActor* MakeBall(CPskMain& main, CPskActorLayout*& layout, float y = 1000.0f)
{
    // The layout is handed out by reference because the caller has to release it separately; the
    // returned ball is null if the main refuses it.
    layout = main.CreateActorLayout("ball", false, false, PSK_GROUP_CODE_DEFAULT);
    layout->AddSphere(nullptr, 1.0f, CMatMatrix43::Identity);
    layout->SetMass(1.0f);
    return main.CreateActor(layout, At(0.0f, y, 0.0f));
}

}  // namespace

TEST(PskMain, StartsTheSdkWithTheGameSettings)
{
    PskTestMainPtr main = PskTestMakeMain();
    ASSERT_TRUE(main->IsStarted());
    EXPECT_TRUE(main->GetErrorMessage().empty());
    EXPECT_EQ(main->GetErrorCaption(), u"Error");
    NxPhysicsSDK* sdk = main->GetSdk();
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_SKIN_WIDTH), 0.1f);
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_DEFAULT_SLEEP_ENERGY), 0.2f);
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_BOUNCE_THRESHOLD), -3.0f);
    NxVec3 gravity;
    main->GetScene()->getGravity(gravity);
    EXPECT_EQ(gravity, NxVec3(0.0f, -92.0f, 0.0f));
    EXPECT_NE(main->GetControllerManager(), nullptr);

    main->SetBounceThreshold(-5.0f);
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_BOUNCE_THRESHOLD), -5.0f);
}

TEST(PskMain, FailedStartGivesTheTextOfTheLanguageAndTheCode)
{
    struct SCase {
        int32_t language;
        const char16_t* caption;
        const char16_t* messageStart;
    };
    const SCase cases[] = {
        {0, u"Error", u"Failed to initialize NVIDIA PhysX SDK. Please ensure that you've installed the latest NVIDIA "
                      u"PhysX driver."},
        {2, u"Fehler", u"NVIDIA PhysX SDK konnte nicht"},
        {8, u"Ошибка", u"Не удалось"},
        {12, u"Chyba", u"Nepodařilo se"},
        // Polish has no block: the first one, English, is taken.
        {7, u"Error", u"Failed to initialize"},
    };
    for (const SCase& c : cases) {
        // Declared before main and alive to the end of the row, so both the failed start and the
        // reading of the texts happen under this row's language.
        CLanguageScope language(c.language);
        // The second argument makes the start fail with NXCE_WRONG_VERSION, the code expected at
        // the end of the message; the object itself still exists and must answer the calls below.
        PskTestMainPtr main(new CPskMainNX(kGravity, 0x02070000));
        EXPECT_FALSE(main->IsStarted());
        EXPECT_EQ(main->GetErrorCaption(), c.caption) << c.language;
        const std::u16string& message = main->GetErrorMessage();
        const std::u16string start = c.messageStart;
        EXPECT_EQ(message.substr(0, start.size()), start) << c.language;
        // Adding the code to u'0' forms its digit, which holds for codes 0 to 9.
        const std::u16string code = u"\r\nCode: " + std::u16string(1, u'0' + NXCE_WRONG_VERSION);
        // Guards the unsigned subtraction below: with a shorter message it would wrap round and
        // substr would throw.
        ASSERT_GE(message.size(), code.size());
        EXPECT_EQ(message.substr(message.size() - code.size()), code) << c.language;

        // Nothing can be made, and nothing breaks.
        EXPECT_EQ(main->CreateMaterial("stone"), nullptr);
        EXPECT_EQ(main->CreateActorLayout("box", true, false, 0), nullptr);
        EXPECT_FALSE(main->RaycastClosest(CMatVector3(), CMatVector3(0, -1, 0), ~0u, 10.0f, false).hit);
        main->Update(0.1f);
        main->ResetScene();
    }
}

TEST(PskMain, SingletonIsSetOnceAndClearedByItsObject)
{
    // The instance is shared by the whole process, so one left by an earlier case would make the
    // checks below meaningless.
    ASSERT_EQ(CPskMain::GetInstance(), nullptr);
    {
        PskTestMainPtr first = PskTestMakeMain();
        PskTestMainPtr second = PskTestMakeMain();
        // Making a main does not register it: two exist by now, and the first can still be set.
        // While it is set another is refused, and destroying the refused one must not clear the
        // slot.
        EXPECT_TRUE(CPskMain::SetInstance(first.get()));
        EXPECT_FALSE(CPskMain::SetInstance(second.get()));
        EXPECT_EQ(CPskMain::GetInstance(), first.get());
        second.reset();
        EXPECT_EQ(CPskMain::GetInstance(), first.get());
    }
    EXPECT_EQ(CPskMain::GetInstance(), nullptr);

    CPskMain* made = PskCreateMain(kGravity);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsStarted());
    made->Release();
}

TEST(PskMain, FixedStepsFromTheAccumulator)
{
    // Each step adds -92 / 60 to a falling ball's velocity.
    const float perStep = -92.0f / 60.0f;
    struct SCase {
        std::vector<float> updates;
        int steps;
        float accumulatorLeft;
    };
    // Whole steps of 1 / 60 s are run and the rest is kept: 0.04 * 60 = 2.4 gives 2 steps and
    // leaves about 0.0067. Two updates of 0.01 run none and then one, which shows that the rest
    // carries over; 0.25 is 15 steps with nothing left.
    const SCase cases[] = {
        {{0.04f}, 2, 0.04f - 2.0f / 60.0f},
        {{0.01f}, 0, 0.01f},
        {{0.01f, 0.01f}, 1, 0.02f - 1.0f / 60.0f},
        {{0.0f}, 0, 0.0f},
        {{0.25f}, 15, 0.0f},
    };
    for (const SCase& c : cases) {
        // A fresh main for each row starts with an empty accumulator and a total time of zero.
        PskTestMainPtr main = PskTestMakeMain();
        CPskActorLayout* layout = nullptr;
        CPskActor* ball = MakeBall(*main, layout);
        ASSERT_NE(ball, nullptr);
        float total = 0.0f;
        for (float dt : c.updates) {
            main->Update(dt);
            total += dt;
        }
        // Velocity grows by the same amount in each step, so it counts the steps: 2 of them give
        // about -3.07.
        EXPECT_NEAR(ball->GetLinearVelocity().y, perStep * float(c.steps), 1e-3f) << c.updates.size();
        EXPECT_NEAR(main->GetStepAccumulator(), c.accumulatorLeft, 1e-5f);
        EXPECT_FLOAT_EQ(main->GetTotalTime(), total);
        ball->Release();
        layout->Release();
    }
}

TEST(PskMain, UpdateRefreshesTheCachedTransformOfMovingActors)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* layout = nullptr;
    CPskActor* ball = MakeBall(*main, layout, 100.0f);
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->position.y, 100.0f);
    // The formula below gives a fall of 11.5. With velocity advanced before position, 29 steps
    // fall 92 / 3600 * 435 = 11.1 and 30 steps 11.9, so a tolerance of 0.75 covers both counts.
    main->Update(0.5f);
    // Fallen about g t^2 / 2 (29 or 30 whole steps of 1/60 s fit in 0.5 s).
    EXPECT_NEAR(ball->position.y, 100.0f - 0.5f * 92.0f * 0.5f * 0.5f, 0.75f);
    // position is a copy held by the wrapper; Update has to refresh it after stepping for the two
    // to agree.
    EXPECT_FLOAT_EQ(ball->position.y, static_cast<CPskActorNX*>(ball)->GetEngineActor()->getGlobalPosition().y);
    // A paused update runs an empty round and moves nothing.
    const float y = ball->position.y;
    main->Update(0.0f);
    EXPECT_FLOAT_EQ(ball->position.y, y);
    ball->Release();
    layout->Release();
}

TEST(PskMain, ActorTablesAndCounts)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* dynamicLayout = nullptr;
    CPskActor* first = MakeBall(*main, dynamicLayout);
    CPskActor* second = main->CreateActor(dynamicLayout, At(10.0f, 1000.0f, 0.0f));
    CPskActorLayout* staticLayout = main->CreateActorLayout("block", true, false, PSK_GROUP_CODE_DEFAULT);
    staticLayout->AddBox(nullptr, CMatVector3(1, 1, 1), CMatMatrix43::Identity);
    CPskActor* block = main->CreateActor(staticLayout, At(0.0f, 0.0f, 50.0f));
    ASSERT_TRUE(first && second && block);
    // index is the slot in the table of all actors, which static and dynamic ones share in order
    // of creation.
    EXPECT_EQ(first->index, 0u);
    EXPECT_EQ(second->index, 1u);
    EXPECT_EQ(block->index, 2u);
    EXPECT_TRUE(block->IsStatic());
    EXPECT_EQ(block->flags, PSK_ACTOR_STATIC);
    EXPECT_EQ(main->GetActorCount(), 3u);
    EXPECT_EQ(main->GetDynamicActorCount(), 2u);
    EXPECT_EQ(main->GetStaticActorCount(), 1u);
    EXPECT_EQ(main->GetDynamicActors().size(), 2u);

    // A released actor leaves a null entry; the counts stay.
    first->Release();
    ASSERT_EQ(main->GetActorTable().size(), 3u);
    EXPECT_EQ(main->GetActorTable()[0], nullptr);
    EXPECT_EQ(main->GetDynamicActors()[0], nullptr);
    EXPECT_EQ(main->GetActorCount(), 3u);

    // New actors are appended to the table; the dynamic list reuses the hole.
    CPskActor* third = main->CreateActor(dynamicLayout, At(20.0f, 1000.0f, 0.0f));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->index, 3u);
    EXPECT_EQ(main->GetDynamicActors().size(), 2u);
    // A slot in the dynamic list is therefore not the actor's index: this one has index 3 and sits
    // in slot 0.
    EXPECT_EQ(main->GetDynamicActors()[0], third);
    EXPECT_EQ(main->GetActorCount(), 4u);

    // The destructor releases what is left (third, second, block).
    dynamicLayout->Release();
    staticLayout->Release();
}

TEST(PskMain, RefusedLayoutMakesNoActorAndCountsNothing)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* empty = main->CreateActorLayout("empty", false, false, PSK_GROUP_CODE_DEFAULT);
    EXPECT_FALSE(empty->IsValid());
    EXPECT_EQ(main->CreateActor(empty, CMatMatrix43::Identity), nullptr);
    EXPECT_EQ(main->CreateActor(nullptr, CMatMatrix43::Identity), nullptr);
    EXPECT_EQ(main->GetActorCount(), 0u);
    // A refused actor adds no slot at all, unlike a released one, which leaves a null entry.
    EXPECT_TRUE(main->GetActorTable().empty());
    empty->Release();
}

TEST(PskMain, GroupCollisionForwardsToTheScene)
{
    PskTestMainPtr main = PskTestMakeMain();
    // Nothing has been set for this pair yet: it collides by default.
    EXPECT_TRUE(main->GetGroupCollision(5, 3));
    // As the tactical combat does for the smoke spheres.
    for (uint16_t group = 0; group <= 10; ++group)
        main->SetGroupCollision(PSK_GROUP_SMOKE, group, false);
    for (uint16_t group = 0; group <= 10; ++group) {
        EXPECT_FALSE(main->GetGroupCollision(PSK_GROUP_SMOKE, group));
        // Set in one order and read in the other: the setting belongs to the pair, whichever group
        // comes first.
        EXPECT_FALSE(main->GetGroupCollision(group, PSK_GROUP_SMOKE));
    }
    EXPECT_TRUE(main->GetGroupCollision(0, 1));
    main->SetGroupCollision(5, 5, true);
    EXPECT_TRUE(main->GetGroupCollision(5, 5));
}

TEST(PskMain, OverlapSphereByShapeKind)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* staticLayout = main->CreateActorLayout("block", true, false, PSK_GROUP_CODE_DEFAULT);
    staticLayout->AddBox(nullptr, CMatVector3(1, 1, 1), CMatMatrix43::Identity);
    CPskActor* block = main->CreateActor(staticLayout, At(0.0f, 0.0f, 0.0f));
    CPskActorLayout* dynamicLayout = nullptr;
    CPskActor* ball = MakeBall(*main, dynamicLayout, 100.0f);
    ASSERT_TRUE(block && ball);

    // The probe spans y 0.5 to 2.5 and reaches the box at the origin; at 3.5 it spans 2.5 to 4.5
    // and misses it. No update has run, so the ball is still at 100 and a probe at 101.5 with
    // radius 1 cuts it.
    EXPECT_TRUE(main->OverlapSphere(CMatVector3(0, 1.5f, 0), 1.0f, PSK_SHAPES_STATIC));
    EXPECT_FALSE(main->OverlapSphere(CMatVector3(0, 1.5f, 0), 1.0f, PSK_SHAPES_DYNAMIC));
    EXPECT_TRUE(main->OverlapSphere(CMatVector3(0, 1.5f, 0), 1.0f, PSK_SHAPES_ALL));
    EXPECT_FALSE(main->OverlapSphere(CMatVector3(0, 3.5f, 0), 1.0f, PSK_SHAPES_ALL));
    EXPECT_TRUE(main->OverlapSphere(CMatVector3(0, 101.5f, 0), 1.0f, PSK_SHAPES_DYNAMIC));
    EXPECT_FALSE(main->OverlapSphere(CMatVector3(0, 101.5f, 0), 1.0f, PSK_SHAPES_STATIC));
    staticLayout->Release();
    dynamicLayout->Release();
}

TEST(PskMain, DebuggerIsNeverConnected)
{
    PskTestMainPtr main = PskTestMakeMain();
    // The call has to return normally; the SDK's own debugger is then asked, not a flag of the
    // main.
    main->ConnectDebugger("debug-host.example");
    EXPECT_FALSE(main->GetSdk()->getFoundationSDK().getRemoteDebugger()->isConnected());
}

TEST(PskMain, PlaneIsHitWithoutAnActor)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* stone = main->CreateMaterial("stone");
    stone->id = 77;
    // The plane holds the points with normal dot point = -3, here y = -3. The ray from y = 10
    // meets it after 13 units, well within its 100.
    main->CreatePlane(0.0f, 1.0f, 0.0f, -3.0f, stone);
    const CPskRaycastHit hit = main->RaycastClosest(CMatVector3(0, 10, 0), CMatVector3(0, -1, 0), 1, 100.0f, true);
    ASSERT_TRUE(hit.hit);
    EXPECT_NEAR(hit.position.y, -3.0f, 1e-4f);
    EXPECT_EQ(hit.materialId, 77u);
    EXPECT_EQ(hit.group, PSK_GROUP_SCENERY);
    // The plane belongs to no actor, so there is no entity to report and the actor count stays at
    // 0, while the material's id still reaches the hit.
    EXPECT_EQ(hit.entity, nullptr);
    EXPECT_EQ(main->GetActorCount(), 0u);
    stone->Release();
}
