// Character controllers of the physics service: moves run by the physics
// update, contact flags, crouching and standing up, and what controllers do
// to the bodies around them.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskCharacterController.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Default step of Run. A velocity of 30 moves a controller 0.5 per update at this step, which the
// distances in the tests rely on.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 2.0f;
// Gap kept between a controller and what it touches. Every expected resting position below
// includes it.
constexpr float kSkin = 0.1f;

CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z));
}

// Gives the same fixed answer to every hit and keeps a copy of each shape hit, so a test can
// choose whether pushes are allowed and afterwards see what was reported.
class RecordingListener : public CPskControllerHitListener {
public:
    explicit RecordingListener(bool answer) : push(answer) {}
    bool OnShapeHit(const SPskControllerShapeHit& hit) override
    {
        hits.push_back(hit);
        return push;
    }
    // Contacts with other controllers get the same answer but are not recorded.
    bool OnControllerHit() override { return push; }

    bool push;
    std::vector<SPskControllerShapeHit> hits;
};

class PskCharacterControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = PskTestMakeMain();
        ASSERT_TRUE(main->IsStarted());
        ground = main->CreateMaterial("ground");
        ground->SetStaticFriction(0.5f, 0.5f);
        ground->SetDynamicFriction(0.4f, 0.4f);
        // Floor with its top at y = 0.
        AddStaticBox(CMatVector3(0, -1, 0), CMatVector3(200, 1, 200));
    }

    // Releases the layouts the helpers collected, while the physics main object still exists. A
    // test that releases them itself has to clear the list, or they would be released twice here.
    void TearDown() override
    {
        for (CPskActorLayout* layout : layouts)
            layout->Release();
    }

    // Takes the centre and half sizes: the floor with centre -1 and half height 1 has its top at
    // 0. The layout goes into the list for TearDown; the actor is returned to the caller.
    CPskActor* AddStaticBox(const CMatVector3& centre, const CMatVector3& half)
    {
        CPskActorLayout* layout = main->CreateActorLayout("static", true, false, PSK_GROUP_CODE_DEFAULT);
        layout->AddBox(ground, half, CMatMatrix43::Identity);
        layouts.push_back(layout);
        return main->CreateActor(layout, At(centre.x, centre.y, centre.z));
    }

    // A crate of 2 x 2 x 2 halves and mass 1.
    CPskActor* AddCrate(const CMatVector3& centre)
    {
        CPskActorLayout* layout = main->CreateActorLayout("crate", false, false, PSK_GROUP_CODE_DEFAULT);
        layout->AddBox(ground, CMatVector3(2, 2, 2), CMatMatrix43::Identity);
        layout->SetMass(1.0f);
        layouts.push_back(layout);
        return main->CreateActor(layout, At(centre.x, centre.y, centre.z));
    }

    // Heights 10 (standing), 6 and 3 (crouched), radius 2, y up.
    CPskCharacterController* AddController(float x, float footY, float z, int32_t heightIndex = 0)
    {
        SPskCapsuleParameters parameters;
        parameters.heights[0] = 10.0f;
        parameters.heights[1] = 6.0f;
        parameters.heights[2] = 3.0f;
        parameters.slopeLimit = 0.707f;
        parameters.skinWidth = kSkin;
        parameters.upAxis = 1;
        parameters.radius = kRadius;
        // Turns the height of the feet into the centre the engine wants. Heights count only the
        // straight part between the round caps: standing on y = 0 gives 0.1 + 2 + 10 / 2 = 7.1,
        // and the whole capsule is 10 + 2 * 2 = 14 tall.
        const float centre = footY + kSkin + kRadius + parameters.heights[heightIndex] / 2.0f;
        return main->CreateCharacterController(parameters, CMatVector3(x, centre, z), heightIndex);
    }

    void Run(int updates, float dt = kDt)
    {
        for (int i = 0; i < updates; ++i)
            main->Update(dt);
    }

    PskTestMainPtr main;
    CPskMaterial* ground = nullptr;
    // Owned by the fixture until TearDown.
    std::vector<CPskActorLayout*> layouts;
};

}  // namespace

TEST_F(PskCharacterControllerTest, CreationTakesTheChosenHeight)
{
    for (int32_t index = 0; index < 3; ++index) {
        CPskCharacterController* controller = AddController(30.0f * float(index), 0, 0, index);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->heightIndex, index);
        EXPECT_FLOAT_EQ(controller->GetHeight(), controller->parameters.heights[index]);
        // All 32 group bits are set: a new controller takes part with every group.
        EXPECT_EQ(controller->activeGroups, 0xFFFFFFFFu);
        EXPECT_TRUE(controller->collisionEnabled);
        controller->Release();
    }
    SPskCapsuleParameters parameters;
    parameters.heights[0] = 10.0f;
    parameters.radius = 2.0f;
    // There are three heights, so 3 and -1 fall just outside the valid indices 0 to 2.
    EXPECT_EQ(main->CreateCharacterController(parameters, CMatVector3(0, 20, 0), 3), nullptr);
    EXPECT_EQ(main->CreateCharacterController(parameters, CMatVector3(0, 20, 0), -1), nullptr);
    EXPECT_EQ(main->CreateCharacterController(parameters, CMatVector3(0, 20, 0), 1), nullptr)
        << "height 0 is refused";
}

TEST_F(PskCharacterControllerTest, ContactFlagsOfEveryMove)
{
    // A box whose top is at y = 5, a controller standing on it and one on
    // the floor beside it.
    AddStaticBox(CMatVector3(0, 2.5f, 0), CMatVector3(5, 2.5f, 5));
    CPskCharacterController* onBox = AddController(0, 5, 0);
    CPskCharacterController* onFloor = AddController(40, 0, 0);
    ASSERT_NE(onBox, nullptr);
    ASSERT_NE(onFloor, nullptr);
    // The downward velocity presses the controller onto the box in each update, so each move finds
    // a contact below.
    onBox->velocity = CMatVector3(0, -10, 0);
    Run(3);
    EXPECT_EQ(onBox->contactFlags, PSK_CONTACT_BELOW);
    EXPECT_NEAR(onBox->position.y, 5 + kSkin + kRadius + 5, 0.05f) << "stays on the box";

    // dt = 0 (paused) still moves by zero and writes the flags.
    onFloor->contactFlags = 0xFF;
    // The flags were filled with 0xFF beforehand, so a skipped move would leave that value behind.
    Run(1, 0.0f);
    EXPECT_EQ(onFloor->contactFlags, PSK_CONTACT_BELOW);

    // Walking into the box from the side.
    onFloor->SetPosition(CMatVector3(12, onFloor->position.y, 0));
    // At 0.5 per update the controller needs about 10 updates to get from 12 to 7.1, where radius
    // and skin stop it at the box face at 5. The rest of the 30 keep it pressing, so the last move
    // still reports a side contact.
    onFloor->velocity = CMatVector3(-30, -10, 0);
    Run(30);
    EXPECT_EQ(onFloor->contactFlags, PSK_CONTACT_BELOW | PSK_CONTACT_SIDES);
    EXPECT_NEAR(onFloor->position.x, 5 + kRadius + kSkin, 0.1f);

    // Up against a ceiling 0.3 above the head (top at 0.1 + 10 + 4).
    AddStaticBox(CMatVector3(40, 14.1f + 0.3f + 1, 0), CMatVector3(5, 1, 5));
    CPskCharacterController* under = AddController(40, 0, 40);
    under->SetPosition(CMatVector3(40, under->position.y, 0));
    onFloor->Release();
    // One update would lift it by 0.5, more than the gap of 0.3, so a single move must reach the
    // ceiling.
    under->velocity = CMatVector3(0, 30, 0);
    Run(1);
    // Looks at the one bit only; contacts in other directions do not matter here.
    EXPECT_EQ(under->contactFlags & PSK_CONTACT_ABOVE, PSK_CONTACT_ABOVE);
    onBox->Release();
    under->Release();
}

TEST_F(PskCharacterControllerTest, StandingUpUnderALowCeilingFails)
{
    // Crouched (height 3): bottom at 0.1, top at 0.1 + 3 + 4 = 7.1. The
    // ceiling's underside is at y = 9.
    AddStaticBox(CMatVector3(0, 10, 0), CMatVector3(10, 1, 10));
    CPskCharacterController* controller = AddController(0, 0, 0, 2);
    ASSERT_NE(controller, nullptr);
    const CMatVector3 before = controller->position;
    struct Case {
        float height;
        bool fits;
    };
    // With the bottom at 0.1, the top lies at 0.1 + height + 4. Heights 10 and 6 reach 14.1 and
    // 10.1, above the ceiling at 9; 4.5 reaches 8.6 and fits. The last case shrinks the capsule.
    const Case cases[] = {{10.0f, false}, {6.0f, false}, {4.5f, true}, {2.0f, true}};
    float height = 3.0f;
    float centre = before.y;
    for (const Case& c : cases) {
        EXPECT_EQ(controller->SetHeight(c.height), c.fits) << c.height;
        if (c.fits) {
            // The bottom stays where it was.
            centre += (c.height - height) / 2.0f;
            height = c.height;
        }
        // Checked after refused changes too: these must leave both height and position as they
        // were.
        EXPECT_FLOAT_EQ(controller->GetHeight(), height) << c.height;
        EXPECT_NEAR(controller->position.y, centre, 1e-4f) << c.height;
        EXPECT_FLOAT_EQ(controller->position.x, before.x);
    }
    EXPECT_TRUE(controller->collisionEnabled) << "collision is back on after the test";

    // Away from the ceiling, standing up is blocked by another controller
    // above the head, and free once it is gone.
    CPskCharacterController* crouched = AddController(50, 0, 0, 2);
    // Its lower end is at 9.1, clear of the crouched top at 7.1 but inside the 14.1 that standing
    // needs.
    CPskCharacterController* above = AddController(50, 9, 0, 2);
    EXPECT_FALSE(crouched->SetHeight(10.0f));
    above->Release();
    EXPECT_TRUE(crouched->SetHeight(10.0f));
    crouched->Release();
    controller->Release();
}

TEST_F(PskCharacterControllerTest, WalkingIntoACratePushesItWhenTheListenerAgrees)
{
    struct Case {
        bool listener;
        bool answer;
        bool pushed;
    };
    // With no listener the crate is pushed. With one, its answer decides.
    const Case cases[] = {{false, false, true}, {true, true, true}, {true, false, false}};
    float z = 0.0f;
    for (const Case& c : cases) {
        CPskActor* crate = AddCrate(CMatVector3(10, 2, z));
        CPskCharacterController* walker = AddController(0, 0, z);
        // Lives until the end of the loop body, so it outlasts the walker, which holds a pointer
        // to it and is released before that.
        RecordingListener listener(c.answer);
        if (c.listener)
            walker->SetHitListener(&listener);
        walker->velocity = CMatVector3(30, -10, 0);
        Run(60);
        if (c.pushed) {
            EXPECT_GT(crate->position.x, 20.0f) << "the crate goes ahead of the walker";
            EXPECT_GT(walker->position.x, 15.0f) << "and the walker follows";
            EXPECT_LT(walker->position.x, crate->position.x);
        } else {
            EXPECT_NEAR(crate->position.x, 10.0f, 0.2f) << "a refused push leaves the crate";
            // The walker stops at the crate's near face: 10 - 2 - 2 - 0.1 = 5.9.
            EXPECT_NEAR(walker->position.x, 10.0f - 2.0f - kRadius - kSkin, 0.2f);
        }
        if (c.listener) {
            ASSERT_FALSE(listener.hits.empty());
            const SPskControllerShapeHit& hit = listener.hits.back();
            EXPECT_EQ(hit.controller, walker);
        }
        walker->Release();
        crate->Release();
        // Gives each case a lane of its own, 40 away from the last.
        z += 40.0f;
    }
}

TEST_F(PskCharacterControllerTest, ACrateDroppedOnAControllerRestsOnIt)
{
    CPskCharacterController* controller = AddController(0, 0, 0);
    ASSERT_NE(controller, nullptr);
    // The capsule's top: 0.1 + 10 + 4.
    const float top = kSkin + 10.0f + 2.0f * kRadius;
    // The crate's centre is 10 above the head and its half height is 2, so it falls 8 before it
    // lands.
    CPskActor* crate = AddCrate(CMatVector3(0, top + 10, 0));
    Run(120);
    EXPECT_NEAR(crate->position.y, top + 2.0f, 0.3f) << "on the head, not on the floor";

    // Switched off, the controller lets it through.
    controller->SetCollision(false);
    // A sleeping body is not simulated and would stay in the air after losing its support, so the
    // crate has to be woken by hand.
    crate->SetSleeping(false);
    Run(120);
    // The half height of 2 above the floor at 0: the crate has fallen through the capsule.
    EXPECT_NEAR(crate->position.y, 2.0f, 0.3f);
    controller->Release();
    crate->Release();
}

TEST_F(PskCharacterControllerTest, OverlapTestsSeeControllers)
{
    CPskCharacterController* controller = AddController(0, 0, 0);
    const CMatVector3 centre = controller->position;
    // The sphere lies wholly inside the capsule. Controllers count as dynamic shapes, so the
    // static filter must miss them.
    EXPECT_TRUE(main->OverlapSphere(centre, 1.0f, PSK_SHAPES_DYNAMIC));
    EXPECT_TRUE(main->OverlapSphere(centre, 1.0f, PSK_SHAPES_ALL));
    EXPECT_FALSE(main->OverlapSphere(centre, 1.0f, PSK_SHAPES_STATIC));
    controller->SetCollision(false);
    EXPECT_FALSE(main->OverlapSphere(centre, 1.0f, PSK_SHAPES_ALL));
    controller->Release();
    EXPECT_FALSE(main->OverlapSphere(centre, 1.0f, PSK_SHAPES_ALL));
}

TEST_F(PskCharacterControllerTest, ControllersOutliveNothingTheyNeed)
{
    CPskCharacterController* left = AddController(0, 0, 0);
    ASSERT_NE(left, nullptr);
    left->velocity = CMatVector3(10, 0, 0);
    Run(6);
    // Six updates at velocity 10 make 10 * 6 / 60 = 1.
    EXPECT_NEAR(left->position.x, 1.0f, 0.05f) << "the cached position follows the engine";
    for (CPskActorLayout* layout : layouts)
        layout->Release();
    // Leaves nothing for TearDown, which runs after the main object is gone.
    layouts.clear();
    // The physics main object goes first; the controller is then inert.
    main.reset();
    // These calls must do nothing once the engine is gone: SetHeight refuses and GetHeight gives
    // 0. The controller object itself still exists and has to be released.
    left->SetPosition(CMatVector3(5, 5, 5));
    EXPECT_FALSE(left->SetHeight(3.0f));
    EXPECT_EQ(left->GetHeight(), 0.0f);
    left->Release();
}
