// Ragdoll descriptions, the joint entries of their joints, and ragdolls
// made from them in the running world.
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskActorLayoutNX.h"
#include "physics/PskJoint.h"
#include "physics/PskJointNX.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterial.h"
#include "physics/PskRagdoll.h"
#include "tests/support/PskTestWorld.h"
#include "tools/ToolPhysicsScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Follows ragdolls from description text to bodies and joints moving in a physics world.
// PskReadJointDescription fills a single joint from its entries, PskReadRagdollDescription builds
// bodies and joints from a whole text, and CPskRagdoll makes actors and cloned joints from that at
// a given world transform. Positions in the text come out multiplied by 5.3, while transforms
// passed in code are used as they are. The fixture makes a new main for each test, and ragdolls
// have to be destroyed before their description, and both before main.
constexpr float kPi = 3.1415927f;

// Uses EXPECT so that all three components are reported and the caller goes on. The default
// tolerance suits values near 1; around 100 neighbouring floats are already about 8e-6 apart,
// which is why checks of world positions pass a wider one.
void ExpectVector(const CMatVector3& v, float x, float y, float z, const std::string& what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance) << what;
    EXPECT_NEAR(v.y, y, tolerance) << what;
    EXPECT_NEAR(v.z, z, tolerance) << what;
}

float Distance(const CMatVector3& a, const CMatVector3& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

class PskRagdollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        main = PskTestMakeMain();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use main
        // without checking it again.
        ASSERT_TRUE(main->IsStarted());
    }

    // Locals of a test body are destroyed before this member, so descriptions and ragdolls left to
    // the end of a test still go while main exists.
    PskTestMainPtr main;
};

}  // namespace

TEST_F(PskRagdollTest, JointEntriesSetAnchorAndAxis)
{
    struct Case {
        const char* text;
        CMatVector3 anchor;
        CMatVector3 axis;
    };
    // The anchor is scaled by 5.3; the axis is normalised instead, so 3 0 4 with length 5 gives
    // 0.6 0 0.8, and a zero axis stays zero. Rows that never reach an axis word expect the default
    // 0 0 1. The scratch vector starts at zero for each read: "anchor 1 2" gets z 0 although the
    // row before it read an axis with z 4.
    const Case cases[] = {
        {"anchor 1 2 3 axis 0 2 0", {1 * 5.3f, 2 * 5.3f, 3 * 5.3f}, {0, 1, 0}},
        {"axis 0 0 0", {0, 0, 0}, {0, 0, 0}},
        {"AXIS 1 0 0", {0, 0, 0}, {1, 0, 0}},
        {"axis 3 0 4", {0, 0, 0}, {0.6f, 0, 0.8f}},
        // A short vector keeps what the shared scratch vector held.
        {"anchor 1 2", {5.3f, 10.6f, 0}, {0, 0, 1}},
        {"axis 0 0 1 anchor 1 2", {5.3f, 10.6f, 5.3f}, {0, 0, 1}},
        // An unknown word ends reading; what came before stays.
        {"anchor 1 0 0 twist 1 axis 1 0 0", {5.3f, 0, 0}, {0, 0, 1}},
        {"/* note */ anchor 0 1 0 // trailing", {0, 5.3f, 0}, {0, 0, 1}},
        {"anchor 0 1 0 5 axis 1 0 0", {0, 5.3f, 0}, {0, 0, 1}},
    };
    // Anchor and axis belong to the description and not to the joint template, so they must read
    // the same for kinds that have no template.
    for (const int32_t kind : {PSK_JOINT_SPHERICAL, PSK_JOINT_PRISMATIC, PSK_JOINT_REVOLUTE, PSK_JOINT_POINT_ON_LINE}) {
        for (const Case& c : cases) {
            SPskJointDesc desc(*main, "j", kind);
            PskReadJointDescription(desc, c.text);
            const std::string what = std::string(c.text) + " kind " + std::to_string(kind);
            ExpectVector(desc.anchor, c.anchor.x, c.anchor.y, c.anchor.z, what);
            ExpectVector(desc.axis, c.axis.x, c.axis.y, c.axis.z, what);
        }
    }
}

TEST_F(PskRagdollTest, JointEntriesConfigureTheTemplateOfTheirKind)
{
    SPskJointDesc revolute(*main, "r", PSK_JOINT_REVOLUTE);
    // angularlimits takes degrees, so -45 becomes -pi/4.
    PskReadJointDescription(revolute, "angularlimits -45 45 setprojection 0.75 setswing 0.5 0 0 setspring 1 2 3");
    const auto& r = dynamic_cast<CPskRevoluteJointNX*>(revolute.GetJoint())->desc;
    EXPECT_NEAR(r.limit.low.value, -kPi / 4, 1e-6f);
    EXPECT_NEAR(r.limit.high.value, kPi / 4, 1e-6f);
    // Compared for equality, so setswing and setspring must not have set a flag of their own on a
    // revolute joint.
    EXPECT_EQ(r.flags, NxU32(NX_RJF_LIMIT_ENABLED));
    EXPECT_EQ(r.projectionMode, NX_JPM_POINT_MINDIST) << "setprojection applies to a revolute joint";
    EXPECT_EQ(r.projectionDistance, 0.75f);

    SPskJointDesc spherical(*main, "s", PSK_JOINT_SPHERICAL);
    // settwist gives value, hardness and restitution for the low limit and then for the high one.
    // Its angles and that of setswing count in units of pi: -0.25 becomes -pi/4 and 0.5 becomes
    // pi/2.
    PskReadJointDescription(spherical, "angularlimits -45 45\nsettwist -0.25 2 0.5 0.25 -1 0.5\n"
                                       "setswingspring 10 1 setswing 0.5 0 0\nsettwistspring 3 4\n"
                                       "setspring 5 6 7 setprojection 2");
    const auto& s = dynamic_cast<CPskSphericalJointNX*>(spherical.GetJoint())->desc;
    EXPECT_EQ(s.flags, NxU32(NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED | NX_SJF_JOINT_SPRING_ENABLED))
        << "the two spring words are read and ignored, angularlimits too";
    EXPECT_NEAR(s.twistLimit.low.value, -kPi / 4, 1e-6f);
    EXPECT_EQ(s.twistLimit.low.hardness, 1.0f) << "clamped to 1";
    EXPECT_EQ(s.twistLimit.low.restitution, 0.5f);
    EXPECT_NEAR(s.twistLimit.high.value, kPi / 4, 1e-6f);
    EXPECT_EQ(s.twistLimit.high.hardness, 0.0f) << "clamped to 0";
    EXPECT_EQ(s.twistLimit.high.restitution, 0.5f);
    EXPECT_NEAR(s.swingLimit.value, kPi / 2, 1e-6f);
    EXPECT_EQ(s.swingLimit.hardness, 0.0f);
    EXPECT_EQ(s.jointSpring.spring, 5.0f);
    // The target of the spring is taken as written, without the factor pi; likewise the projection
    // distance below is not scaled by 5.3.
    EXPECT_EQ(s.jointSpring.targetValue, 7.0f);
    EXPECT_EQ(s.projectionDistance, 2.0f);
    // settwistspring gave 3 here, so a zero shows that its numbers were consumed without being
    // stored.
    EXPECT_EQ(s.twistSpring.spring, 0.0f);

    for (const int32_t kind : {PSK_JOINT_PRISMATIC, PSK_JOINT_POINT_ON_LINE}) {
        SPskJointDesc none(*main, "n", kind);
        EXPECT_EQ(none.GetJoint(), nullptr);
        // With no template to write to, the reader still has to take the numbers of setswing and
        // angularlimits. If it left them, the first would end reading and the anchor would stay at
        // zero.
        PskReadJointDescription(none, "setswing 0.5 0 0 angularlimits 1 2 anchor 0 0 1");
        ExpectVector(none.anchor, 0, 0, 5.3f, "the block is read to its end");
    }
}

TEST_F(PskRagdollTest, DescriptionOfAFigure)
{
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, ToolRagdollFigure());
    ASSERT_NE(description, nullptr);
    ASSERT_EQ(description->bodies.size(), 3u);
    // Lookup ignores case and gives the position in bodies, or -1 for an unknown name. Joints
    // store these same indices.
    EXPECT_EQ(PskFindRagdollPartIndex("PELVIS", *description), 0);
    EXPECT_EQ(PskFindRagdollPartIndex("spine", *description), 1);
    EXPECT_EQ(PskFindRagdollPartIndex("Head", *description), 2);
    EXPECT_EQ(PskFindRagdollPartIndex("tail", *description), -1);
    ExpectVector(description->bodies[1].pose.row3, 0, 5.3f, 0, "spine position");
    // The head is turned 10 degrees about z.
    CMatMatrix33 tilt;
    MatMatrix33FromEulerAngles(tilt, CMatVector3(0, 0, 10 * kPi / 180));
    ExpectVector(description->bodies[2].pose.row0, tilt.row0.x, tilt.row0.y, tilt.row0.z, "head turn");
    // Guards the check above: with an untilted matrix it would also pass for a head whose turn was
    // never read.
    EXPECT_NE(tilt.row0.y, 0.0f);
    const auto& head = static_cast<CPskActorLayoutNX&>(*description->bodies[2].layout);
    EXPECT_EQ(head.GetGroup(), PSK_GROUP_RAGDOLL);
    EXPECT_FALSE(head.IsStatic());
    EXPECT_EQ(head.GetActorDescription().body->mass, 3.0f);
    // Reading the description also creates its materials in main, where they can be found by name.
    ASSERT_NE(main->FindMaterial("flesh"), nullptr);

    ASSERT_EQ(description->joints.size(), 3u);
    // Capitalised body names find the bodies defined in small letters.
    const SPskRagdollJoint& neck = description->joints[0];
    EXPECT_EQ(neck.description->name, "neck");
    EXPECT_EQ(neck.description->kind, PSK_JOINT_SPHERICAL);
    // Indices into bodies: 1 is the spine and 2 the head.
    EXPECT_EQ(neck.bodyA, 1);
    EXPECT_EQ(neck.bodyB, 2);
    ExpectVector(neck.description->anchor, 0, 1.6f * 5.3f, 0, "neck anchor");
    const SPskRagdollJoint& waist = description->joints[1];
    EXPECT_EQ(waist.description->kind, PSK_JOINT_REVOLUTE);
    EXPECT_EQ(waist.bodyA, 0);
    EXPECT_EQ(waist.bodyB, 1);
    const SPskRagdollJoint& slide = description->joints[2];
    EXPECT_EQ(slide.description->kind, PSK_JOINT_PRISMATIC);
    // A prismatic joint is kept in the list even without a template, so the joint indices still
    // follow the text.
    EXPECT_EQ(slide.description->GetJoint(), nullptr);
    // release() gives up ownership first; otherwise the unique_ptr would delete the description a
    // second time at the end of the test.
    PskFreeRagdollDescription(description.release());
}

TEST_F(PskRagdollTest, MalformedEntriesAreSkipped)
{
    // Each entry is followed by a good actor "good"; a skipped entry leaves
    // its rest to the keyword scan, whose first unknown word ends reading.
    struct Case {
        const char* text;
        // The number of bodies expected: 2 when both actors are read, 1 when only "good" is, and 0
        // when reading stops before reaching it.
        size_t bodies;
    };
    const Case cases[] = {
        {"actor (\"x\", 0 0 0) { }", 2},
        {"actor \"x\", 0 0 0) { }", 0},                // no '(': "x" then ends reading
        {"actor (\"x\" 0 0 0) { }", 1},                // no ',' after the name
        {"actor (\"x\", 0 0 0 { }", 1},                // no ')'
        {"actor (\"x\", 0 0 0) sphere", 1},            // no block; "sphere" is passed over
        {"actor (\"x\", 0 0 0, 90 0 0) { }", 2},       // turned
        {"actor (\"x\", 0 0 0) { sphere", 0},          // the block never closes
        {"Actors (\"x\", 0 0 0) { }", 0},              // not a keyword
    };
    for (const Case& c : cases) {
        const std::string text = std::string("material (\"cloth\") { }\n") + c.text +
                                  "\nactor (\"good\", 0 0 0) { sphere (\"cloth\", 0 0 0, 1) }";
        std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, text);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->bodies.size(), c.bodies) << c.text;
    }

    CToolRagdollDescription text;
    // Only one body is defined. "elbow" names a missing "hand", "twin" differs from "arm" only in
    // case, and "after" stands behind the malformed line to show whether reading went on.
    text.Material("cloth", 0.5f, 0.5f, 0)
        .Actor("Arm", {1, 0, 0}, nullptr, "sphere (\"cloth\", 0 0 0, 0.2)\n")
        .Joint("elbow", "Revolute", "arm", "hand", "anchor 1 0 0\n")
        .Joint("twin", "weird", "arm", "ARM", "")
        .Joint("slide", "POINTONLINE", "arm", "arm", "")
        .Line("joint (\"nocomma\" revolute, \"arm\", \"arm\") { }")
        .Joint("after", "revolute", "arm", "arm", "");
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, text.Text());
    ASSERT_NE(description, nullptr);
    ASSERT_EQ(description->bodies.size(), 1u);
    ASSERT_EQ(description->joints.size(), 3u) << "\"arm\" left over from the skipped joint ends reading";
    EXPECT_EQ(description->joints[0].description->kind, PSK_JOINT_REVOLUTE) << "the kind word ignores case";
    EXPECT_EQ(description->joints[0].bodyA, 0);
    EXPECT_EQ(description->joints[0].bodyB, -1) << "an unknown body";
    EXPECT_EQ(description->joints[1].description->kind, PSK_JOINT_SPHERICAL) << "any other word";
    EXPECT_EQ(description->joints[2].description->kind, PSK_JOINT_POINT_ON_LINE);

    // The ragdoll makes no joint where a body is missing, nor one the scene
    // refuses (one body at both ends), nor one of a kind without template.
    CPskRagdoll ragdoll(*description, CMatMatrix43::Identity);
    ASSERT_EQ(ragdoll.actors.size(), 1u);
    // The ragdoll keeps one entry per described joint, null where none was made, so its indices
    // match those of the description.
    ASSERT_EQ(ragdoll.joints.size(), 3u);
    EXPECT_EQ(ragdoll.joints[0], nullptr);
    ASSERT_NE(ragdoll.joints[1], nullptr);
    // This joint object exists but has no engine joint behind it, so a non-null entry alone does
    // not mean that two bodies are connected.
    EXPECT_EQ(dynamic_cast<CPskJointNX*>(ragdoll.joints[1])->GetEngineJoint(), nullptr);
    EXPECT_EQ(ragdoll.joints[2], nullptr);

    std::unique_ptr<CPskRagdollDescription> empty = PskReadRagdollDescription(*main, "");
    ASSERT_NE(empty, nullptr);
    CPskRagdoll none(*empty, CMatMatrix43::Identity);
    EXPECT_TRUE(none.actors.empty());
    // With no bodies at all, none is awake, so the answer is true.
    EXPECT_TRUE(none.AreBodiesSleeping(0));
}

// A number no float holds is no value: the spring keeps what the entry
// reads for a missing number, and the ragdoll steps with finite velocities.
TEST_F(PskRagdollTest, SpringBeyondTheFloatRangeIsNoValue)
{
    // Together with the 3 added below this makes a number of 50 digits, about 8.9e49. That is
    // beyond the float maximum of about 3.4e38 but fits a double, so narrowing a parsed double
    // would give infinity.
    const std::string huge(49, '8');
    SPskJointDesc spherical(*main, "s", PSK_JOINT_SPHERICAL);
    PskReadJointDescription(spherical, "setspring 2 2 " + huge + "3 setprojection 2");
    const auto& s = dynamic_cast<CPskSphericalJointNX*>(spherical.GetJoint())->desc;
    EXPECT_EQ(s.jointSpring.spring, 2.0f);
    EXPECT_EQ(s.jointSpring.damper, 2.0f);
    // The third number of setspring is the target, and 0 is what a missing one reads as.
    EXPECT_EQ(s.jointSpring.targetValue, 0.0f);
    EXPECT_EQ(s.projectionDistance, 2.0f) << "the entries after it are read";

    const SToolVec3 turn{0, 45, 90};
    const std::string text =
        CToolRagdollDescription()
            .Material("cloth", 0.5f, 0.5f, 0)
            .Actor("a", {0, 0, 0}, nullptr, "sphere (\"cloth\", 0 0 0, 0.3)\n")
            .Actor("b", {0, 1, 0}, &turn, "capsule (\"cloth\", 0 0 0, 0.2, 0.5)\n")
            .Joint("ab", "spherical", "a", "b", "anchor 0 0.5 0 axis 0 1 0 setspring 2 2 " + huge + "3\n")
            .Text();
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, text);
    ASSERT_NE(description, nullptr);
    CPskRagdoll ragdoll(*description, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(0.0f, 50.0f, 0.0f)));
    ASSERT_EQ(ragdoll.joints.size(), 1u);
    ASSERT_NE(ragdoll.joints[0], nullptr);
    // One step lets the joint spring act on the bodies; an infinite target could then show up as a
    // NaN or infinity in their velocities.
    main->Update(1.0f / 60.0f);
    for (const CPskActor* body : ragdoll.actors) {
        ASSERT_NE(body, nullptr);
        const CMatVector3 linear = body->GetLinearVelocity();
        const CMatVector3 angular = body->GetAngularVelocity();
        for (float value : {linear.x, linear.y, linear.z, angular.x, angular.y, angular.z})
            EXPECT_TRUE(std::isfinite(value));
    }
}

TEST_F(PskRagdollTest, RagdollPlacedInTheWorld)
{
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, ToolRagdollFigure());
    ASSERT_NE(description, nullptr);
    // Turned a quarter about y, then moved to (100, 50, 20).
    CMatMatrix33 turn;
    MatMatrix33FromEulerAngles(turn, CMatVector3(0, kPi / 2, 0));
    // The translation is already in world units and is not multiplied by 5.3.
    const CMatMatrix43 world(turn, CMatVector3(100, 50, 20));
    CPskRagdoll ragdoll(*description, world);
    ASSERT_EQ(ragdoll.actors.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(ragdoll.actors[i], nullptr);
        // The expected place is the body's pose in the description carried through the world
        // transform.
        const CMatVector3 expected = world.TransformPoint(description->bodies[i].pose.row3);
        ExpectVector(ragdoll.actors[i]->position, expected.x, expected.y, expected.z, "body " + std::to_string(i),
                     1e-4f);
        EXPECT_EQ(ragdoll.actors[i]->GetGroup(), PSK_GROUP_RAGDOLL);
    }
    // The head's turn about z, then the world's about y.
    CMatMatrix33 headWorld;
    // The order matters, because turns about z and y do not commute: the body's own rotation is
    // the first factor and the world's the second.
    MatMatrix33Multiply(headWorld, description->bodies[2].pose.GetRotation(), turn);
    ExpectVector(ragdoll.actors[2]->rotation.row0, headWorld.row0.x, headWorld.row0.y, headWorld.row0.z,
                 "head rotation", 1e-5f);

    ASSERT_EQ(ragdoll.joints.size(), 3u);
    ASSERT_NE(ragdoll.joints[0], nullptr);
    ASSERT_NE(ragdoll.joints[1], nullptr);
    EXPECT_EQ(ragdoll.joints[2], nullptr) << "a prismatic joint gives an empty entry";
    EXPECT_NE(ragdoll.joints[0], description->joints[0].description->GetJoint()) << "a clone, not the template";
    EXPECT_NE(dynamic_cast<CPskJointNX*>(ragdoll.joints[0])->GetEngineJoint(), nullptr);
    // Making the ragdoll must leave the template without an engine joint, so that further ragdolls
    // can be made from the same description.
    EXPECT_EQ(dynamic_cast<CPskJointNX*>(description->joints[0].description->GetJoint())->GetEngineJoint(), nullptr);
    const CMatVector3 neck = world.TransformPoint(description->joints[0].description->anchor);
    ExpectVector(ragdoll.joints[0]->GetGlobalAnchor(), neck.x, neck.y, neck.z, "neck anchor", 1e-3f);
    // The waist's hinge axis (1, 0, 0) turns with the world.
    const CMatVector3 hinge = turn.TransformVector(CMatVector3(1, 0, 0));
    // A quarter turn about y takes the x axis onto z. The sign is left open; what counts is that
    // the axis really moved, as the next check would prove little with an unturned one.
    EXPECT_NEAR(std::fabs(hinge.z), 1.0f, 1e-5f);
    ExpectVector(ragdoll.joints[1]->GetGlobalAxis(), hinge.x, hinge.y, hinge.z, "waist axis", 1e-4f);
    // The clone must carry over the settings read from the text, here the enabled limit.
    EXPECT_EQ(dynamic_cast<CPskRevoluteJointNX*>(ragdoll.joints[1])->desc.flags, NxU32(NX_RJF_LIMIT_ENABLED));

    // Falling freely for a second, the joints hold the bodies together.
    const float neckToHead = Distance(neck, ragdoll.actors[2]->position);
    // Spinning the pelvis loads the joints; in free fall alone all bodies would drop alike and
    // hardly pull on them.
    ragdoll.actors[0]->SetAngularVelocity(CMatVector3(0, 0, 5));
    for (int i = 0; i < 60; ++i)
        main->Update(1.0f / 60.0f);
    EXPECT_LT(ragdoll.actors[2]->position.y, 50.0f) << "it fell";
    // The anchor is fixed in the head, so this distance should stay what it was. The tolerance of
    // 0.3 leaves room for the solver letting joints drift a little.
    EXPECT_NEAR(Distance(ragdoll.joints[0]->GetGlobalAnchor(), ragdoll.actors[2]->position), neckToHead, 0.3f);
    EXPECT_FALSE(ragdoll.AreBodiesSleeping(1));
    // No result is checked here; the call only has to run on live actors.
    ragdoll.SetSleepEnergyThreshold(1e9f);
}

TEST_F(PskRagdollTest, RagdollsAreReleasedBeforeTheirDescription)
{
    std::unique_ptr<CPskRagdollDescription> description = PskReadRagdollDescription(*main, ToolRagdollFigure());
    const uint32_t before = main->GetActorCount();
    {
        // The inner scope destroys both ragdolls while the description they were made from still
        // exists.
        CPskRagdoll first(*description, CMatMatrix43::Identity);
        CPskRagdoll second(*description, CMatMatrix43(CMatMatrix33::Identity, CMatVector3(50, 0, 0)));
        // Two ragdolls of three bodies each.
        EXPECT_EQ(main->GetActorCount(), before + 6);
        // The second ragdoll gets engine joints of its own although the first was made from the
        // same templates.
        EXPECT_NE(dynamic_cast<CPskJointNX*>(second.joints[1])->GetEngineJoint(), nullptr);
    }
    // Everything of both ragdolls has left the scene.
    EXPECT_EQ(main->GetScene()->getNbActors(), 0u);
    // Reset by hand, so that the description goes after its ragdolls and while main still exists.
    description.reset();
}
