// Joints of the physics service: descriptions edited apart from the engine
// joint, clones, enabling, and joints holding bodies in the running world.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskJoint.h"
#include "physics/PskJointNX.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

CMatMatrix43 At(float x, float y, float z)
{
    // The translation sits in the fourth row of the matrix, so At(0, 40, 0) has row3 = (0, 40, 0)
    // under an unrotated basis.
    return CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z));
}

NxJoint* EngineJoint(CPskJoint* joint)
{
    // dynamic_cast gives null for a joint that is not engine-backed, and the result is
    // dereferenced at once, so pass a live joint made by the NX main object.
    return dynamic_cast<CPskJointNX*>(joint)->GetEngineJoint();
}

bool IsIdentity(const CMatMatrix43& m)
{
    const float values[12] = {m.row0.x, m.row0.y, m.row0.z, m.row1.x, m.row1.y, m.row1.z,
                              m.row2.x, m.row2.y, m.row2.z, m.row3.x, m.row3.y, m.row3.z};
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    return std::equal(values, values + 12, identity);
}

// Angle between the body's offset from the anchor and straight down.
float AngleFromDown(const CMatVector3& anchor, const CMatVector3& body)
{
    const float x = body.x - anchor.x, y = body.y - anchor.y, z = body.z - anchor.z;
    // The cosine of the angle to (0, -1, 0) is -y over the length: an offset of (0, -10, 0) gives
    // 1 and angle 0, one of (10, 0, 0) gives pi / 2. Rounding can push the quotient just past 1,
    // where acos returns NaN, hence the clamp. The body must not sit on the anchor, since the
    // length would be zero.
    return std::acos(std::clamp(-y / std::sqrt(x * x + y * y + z * z), -1.0f, 1.0f));
}

class PskJointTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = PskTestMakeMain();
        // A fatal failure here skips the test body, but gtest still runs TearDown, with bodyLayout
        // null.
        ASSERT_TRUE(main->IsStarted());
        material = main->CreateMaterial("steel");
        bodyLayout = main->CreateActorLayout("ball", false, false, PSK_GROUP_DYNAMIC);
        bodyLayout->AddSphere(material, 1.0f, CMatMatrix43::Identity);
        bodyLayout->SetMass(5.0f);
    }

    void TearDown() override
    {
        // Null after a failed start, and also when a test has released the layout itself before
        // destroying main.
        if (bodyLayout != nullptr)
            bodyLayout->Release();
    }

    CPskActor* Body(float x, float y, float z) { return main->CreateActor(bodyLayout, At(x, y, z)); }

    // A ball hanging 10 below the world anchor (0, 50, 0), thrown sideways
    // at 30 units/s; returns the widest angle from straight down over 2 s.
    float WidestSwing(float swingLimit)
    {
        CPskActor* ball = Body(0, 40, 0);
        CPskSphericalJoint* joint = main->CreateSphericalJoint();
        joint->SetActors(nullptr, ball);
        joint->SetGlobalAnchor(CMatVector3(0, 50, 0));
        joint->SetGlobalAxis(CMatVector3(0, -1, 0));
        if (swingLimit > 0.0f)
            joint->SetSwingLimit(CMatVector3(swingLimit, 1.0f, 0.0f));
        // The setters above change only the description; Recreate builds the engine joint from it,
        // so it comes after them. The axis points straight down, which makes the hanging position
        // the centre of the swing cone.
        joint->Recreate();
        EXPECT_NE(EngineJoint(joint), nullptr);
        ball->SetLinearVelocity(CMatVector3(30, 0, 0));
        float widest = 0.0f;
        // 120 steps are 2 s, close to one period of a 10 unit pendulum under gravity 92 (2 * pi *
        // sqrt(10 / 92) is about 2.07 s), so the first turning point falls well inside the loop.
        for (int i = 0; i < 120; ++i) {
            main->Update(1.0f / 60.0f);
            widest = std::max(widest, AngleFromDown(CMatVector3(0, 50, 0), ball->position));
        }
        // The swing test calls this twice in one world; a ball left behind would share the start
        // position of the next.
        joint->Release();
        ball->Release();
        return widest;
    }

    PskTestMainPtr main;
    CPskMaterial* material = nullptr;
    CPskActorLayout* bodyLayout = nullptr;
};

}  // namespace

TEST_F(PskJointTest, RevoluteLimitFlagFollowsTheLimits)
{
    struct Case {
        float low, high;
        bool flag;
    };
    // One joint takes the rows in order, so both zero rows follow a real limit and show that the
    // flag is cleared again, not just raised. Either limit being nonzero is enough to raise it.
    const Case cases[] = {{0.0f, 0.5f, true}, {0.0f, 0.0f, false}, {-0.5f, 0.0f, true}, {0.0f, 0.0f, false}};
    CPskRevoluteJoint* joint = main->CreateRevoluteJoint();
    auto& desc = static_cast<CPskRevoluteJointNX*>(joint)->desc;
    for (const Case& c : cases) {
        joint->SetLimits(c.low, c.high);
        EXPECT_EQ((desc.flags & NX_RJF_LIMIT_ENABLED) != 0, c.flag) << c.low << " " << c.high;
        EXPECT_EQ(desc.limit.low.value, c.low);
        EXPECT_EQ(desc.limit.high.value, c.high);
    }
    joint->Release();
}

TEST_F(PskJointTest, SphericalSettersRaiseTheirFlags)
{
    CPskSphericalJoint* joint = main->CreateSphericalJoint();
    auto& desc = static_cast<CPskSphericalJointNX*>(joint)->desc;
    EXPECT_EQ(desc.flags, 0u);
    joint->SetTwistLimit(CMatVector3(-0.5f, 0.9f, 0.2f), CMatVector3(0.7f, 0.8f, 0.1f));
    EXPECT_EQ(desc.flags, NxU32(NX_SJF_TWIST_LIMIT_ENABLED));
    // (value, hardness, restitution)
    EXPECT_EQ(desc.twistLimit.low.value, -0.5f);
    EXPECT_EQ(desc.twistLimit.low.hardness, 0.9f);
    EXPECT_EQ(desc.twistLimit.low.restitution, 0.2f);
    EXPECT_EQ(desc.twistLimit.high.value, 0.7f);
    joint->SetSwingLimit(CMatVector3(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(desc.swingLimit.hardness, 0.5f);
    EXPECT_EQ(desc.swingLimit.restitution, 0.25f);
    joint->SetTwistSpring(3.0f, 1.0f);
    joint->SetSwingSpring(4.0f, 2.0f);
    joint->SetJointSpring(5.0f, 6.0f, 0.5f);
    // 31 is 1 + 2 + 4 + 8 + 16: the two limits and three springs set above have each added their
    // own bit and cleared none.
    EXPECT_EQ(desc.flags, 31u);
    EXPECT_EQ(desc.jointSpring.targetValue, 0.5f);
    joint->Release();
}

TEST_F(PskJointTest, ProjectionOnlyForSphericalAndRevolute)
{
    CPskSphericalJoint* spherical = main->CreateSphericalJoint();
    CPskRevoluteJoint* revolute = main->CreateRevoluteJoint();
    CPskPrismaticJoint* prismatic = main->CreatePrismaticJoint();
    spherical->SetProjection(true, 0.25f);
    // The flag picks the projection mode and does not switch projection off: false gives the point
    // mode, true the linear one, and the distance is stored either way.
    revolute->SetProjection(false, 0.75f);
    prismatic->SetProjection(true, 0.25f);
    EXPECT_EQ(static_cast<CPskSphericalJointNX*>(spherical)->desc.projectionMode, NX_JPM_LINEAR_MINDIST);
    EXPECT_EQ(static_cast<CPskSphericalJointNX*>(spherical)->desc.projectionDistance, 0.25f);
    EXPECT_EQ(static_cast<CPskRevoluteJointNX*>(revolute)->desc.projectionMode, NX_JPM_POINT_MINDIST);
    EXPECT_EQ(static_cast<CPskRevoluteJointNX*>(revolute)->desc.projectionDistance, 0.75f);
    EXPECT_EQ(spherical->GetKind(), PSK_JOINT_SPHERICAL);
    EXPECT_EQ(revolute->GetKind(), PSK_JOINT_REVOLUTE);
    EXPECT_EQ(prismatic->GetKind(), PSK_JOINT_PRISMATIC);
    spherical->Release();
    revolute->Release();
    prismatic->Release();
}

TEST_F(PskJointTest, EditsReachTheEngineOnlyThroughRecreate)
{
    CPskActor* a = Body(0, 20, 0);
    CPskActor* b = Body(0, 15, 0);
    CPskRevoluteJoint* joint = main->CreateRevoluteJoint();
    auto* nx = static_cast<CPskRevoluteJointNX*>(joint);
    EXPECT_EQ(nx->GetEngineJoint(), nullptr);
    EXPECT_TRUE(IsIdentity(joint->GetWorldFrame())) << "identity without an engine joint";
    joint->SetActors(a, b);
    // Halfway between the bodies at 20 and 15, so the engine's anchor can be told from either
    // body's position.
    joint->SetGlobalAnchor(CMatVector3(0, 17.5f, 0));
    joint->SetGlobalAxis(CMatVector3(1, 0, 0));
    joint->Recreate();
    NxJoint* made = nx->GetEngineJoint();
    ASSERT_NE(made, nullptr);
    EXPECT_NEAR(joint->GetGlobalAnchor().y, 17.5f, 1e-4f);
    EXPECT_NEAR(joint->GetGlobalAxis().x, 1.0f, 1e-4f);
    EXPECT_NEAR(joint->GetWorldFrame().row3.y, 17.5f, 1e-4f);

    // Enabling an enabled joint keeps the engine joint.
    joint->SetEnabled(true);
    EXPECT_EQ(nx->GetEngineJoint(), made);

    // A clone carries the description, not the engine joint.
    CPskJoint* clone = joint->Clone();
    ASSERT_NE(clone, nullptr);
    auto* cloneNx = dynamic_cast<CPskRevoluteJointNX*>(clone);
    EXPECT_EQ(cloneNx->GetEngineJoint(), nullptr);
    EXPECT_EQ(clone->GetKind(), PSK_JOINT_REVOLUTE);
    EXPECT_TRUE(clone->IsEnabled());
    clone->Recreate();
    EXPECT_NE(cloneNx->GetEngineJoint(), nullptr);
    EXPECT_NEAR(clone->GetGlobalAnchor().y, 17.5f, 1e-4f);
    clone->Release();

    // Disabling drops the engine joint at once, and enabling builds a new one from the kept
    // description without a Recreate call.
    joint->SetEnabled(false);
    EXPECT_EQ(nx->GetEngineJoint(), nullptr);
    joint->Recreate();
    EXPECT_EQ(nx->GetEngineJoint(), nullptr) << "a disabled joint makes none";
    joint->SetEnabled(true);
    EXPECT_NE(nx->GetEngineJoint(), nullptr);

    // The engine takes the joint with its actor; the wrapper forgets it.
    b->Release();
    EXPECT_EQ(nx->GetEngineJoint(), nullptr);
    joint->SetLimitPoint(CMatVector3(0, 0, 0));
    joint->AddLimitPlane(CMatVector3(0, 1, 0), CMatVector3(0, 0, 0));
    joint->Release();
    a->Release();
}

TEST_F(PskJointTest, RefusedDescriptionLeavesNoEngineJoint)
{
    // Two world ends: nothing moves, the scene refuses it.
    CPskSphericalJoint* joint = main->CreateSphericalJoint();
    joint->Recreate();
    EXPECT_EQ(EngineJoint(joint), nullptr);
    EXPECT_TRUE(IsIdentity(joint->GetWorldFrame()));
    joint->Release();
}

TEST_F(PskJointTest, SwingLimitKeepsAHangingBodyInItsCone)
{
    const float free = WidestSwing(0.0f);
    const float limited = WidestSwing(0.25f * 3.1415927f);
    // By energy the throw rises 30 * 30 / (2 * 92) = 4.9 units on an arm of 10, an angle of
    // acos(0.51), about 1.03 rad. That clears 0.95, while the limited bound below is 0.785 + 0.1 =
    // 0.885, so a limit without effect would fail the second check.
    EXPECT_GT(free, 0.95f) << "the throw alone swings past 54 degrees";
    // A limit of hardness 1 still gives a few degrees while it stops the swing.
    EXPECT_LT(limited, 0.25f * 3.1415927f + 0.1f) << "held within 45 degrees and a little";
}

TEST_F(PskJointTest, JointsSurviveAResetAndTheirOwner)
{
    CPskActor* ball = Body(0, 40, 0);
    CPskSphericalJoint* joint = main->CreateSphericalJoint();
    joint->SetActors(nullptr, ball);
    joint->SetGlobalAnchor(CMatVector3(0, 50, 0));
    joint->Recreate();
    ASSERT_NE(EngineJoint(joint), nullptr);
    ball->Release();
    main->ResetScene();
    EXPECT_EQ(EngineJoint(joint), nullptr);
    // Left over when the owner goes: the joint is released afterwards safely.
    CPskJoint* orphan = joint->Clone();
    bodyLayout->Release();
    // Set to null so that TearDown does not release the layout a second time; it is released
    // before main, which is destroyed here ahead of both joints.
    bodyLayout = nullptr;
    main.reset();
    orphan->Release();
    joint->Release();
}
