/*
 * Tests joints by driving jointed bodies with gravity, forces, torques or set velocities and
 * measuring after each tick how far they stray from what the joint allows. Most tests fill a joint
 * description through one helper, which sets the actors, anchor and axis, then add limits, springs
 * or projection and create the joint. The local anchors left in the description later serve to
 * find where each body now holds its end. Angles are mostly computed from the bodies' poses, so
 * the joint's own answers are not taken on trust. Descriptions that cannot work must yield no
 * joint.
 */
#include <cmath>

#include "platform/physx/NxUtilLib.h"
#include "tests/platform/physx/PhysxTestWorld.h"

class PhysxJoint : public PhysxTestWorld {
protected:
    // Takes anchor and axis in world space and leaves them in the description as a local pair for
    // each actor. A null actor stands for the world. Values written straight into localAnchor or
    // localAxis must come after this call, which would overwrite them.
    void Place(NxJointDesc& desc, NxActor* a, NxActor* b, const NxVec3& anchor, const NxVec3& axis)
    {
        // The actors go in first, since the world anchor and axis are converted using their
        // current poses.
        desc.actor[0] = a;
        desc.actor[1] = b;
        NxGetUtilLib()->NxJointDesc_SetGlobalAnchor(desc, anchor);
        NxGetUtilLib()->NxJointDesc_SetGlobalAxis(desc, axis);
    }

    // Where the second actor's anchor is now.
    static NxVec3 AnchorOf(const NxActor& actor, const NxVec3& localAnchor) { return actor.getGlobalPose() * localAnchor; }

    // Catches both infinity and NaN. Velocities are checked besides the pose because a bad
    // velocity would spoil the pose only on a later tick.
    static void ExpectFinite(const NxActor& actor)
    {
        EXPECT_TRUE(actor.getGlobalPosition().isFinite());
        EXPECT_TRUE(actor.getGlobalOrientation().isFinite());
        EXPECT_TRUE(actor.getLinearVelocity().isFinite());
        EXPECT_TRUE(actor.getAngularVelocity().isFinite());
    }
};

TEST_F(PhysxJoint, RevoluteKeepsBoxesOnItsAxisWithinLimits)
{
    NxActor* post = CreateStaticBox(NxVec3(0, 10, 0), NxVec3(0.5f, 0.5f, 0.5f));
    NxActor* arm = CreateDynamicBox(NxVec3(3, 10, 0), NxVec3(2, 0.25f, 0.25f), 2);
    ASSERT_TRUE(post && arm);
    NxRevoluteJointDesc desc;
    // The anchor sits in the gap between the post's face at 0.5 and the arm's end at 1, so the arm
    // holds on 2.25 from its own centre. The pose at this moment counts as angle 0.
    Place(desc, post, arm, NxVec3(0.75f, 10, 0), NxVec3(0, 0, 1));
    // The arm points along +x and turns about +z, so negative angles are downwards. Gravity alone
    // drives it to the low limit; reaching the high one takes the torque.
    desc.limit.low.value = -0.5f;
    desc.limit.high.value = 0.25f;
    desc.flags = NX_RJF_LIMIT_ENABLED;
    NxJoint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(joint->isRevoluteJoint(), nullptr);
    EXPECT_EQ(joint->getType(), NX_JOINT_REVOLUTE);
    NxActor *first = nullptr, *second = nullptr;
    joint->getActors(&first, &second);
    EXPECT_EQ(first, post);
    EXPECT_EQ(second, arm);
    const NxVec3 anchor = joint->getGlobalAnchor();
    EXPECT_NEAR(anchor.x, 0.75f, 1e-5f);
    EXPECT_NEAR(joint->getGlobalAxis().z, 1, 1e-5f);

    float lowest = 0;
    for (int tick = 0; tick < 180; ++tick) {
        if (tick >= 90 && tick < 120) {
            // Swing it up against the other limit.
            arm->addTorque(NxVec3(0, 0, 400));
        }
        Tick();
        const NxVec3 held = AnchorOf(*arm, desc.localAnchor[1]);
        // Bullet's joints give a little when the arm hits a limit.
        EXPECT_LT(held.distance(anchor), 0.1f) << "tick " << tick;
        // The arm's z axis is parallel to the hinge and must stay so. A z part above 0.999 allows
        // a tilt of about 0.045 radians.
        const NxVec3 armAxis = arm->getGlobalOrientation() * NxVec3(0, 0, 1);
        EXPECT_GT(armAxis.z, 0.999f) << "turns only about the hinge, tick " << tick;
        // The arm's own angle about z, measured from its pose.
        const NxMat33 r = arm->getGlobalOrientation();
        // The first column of the matrix is where the arm's x axis points now. After a turn by a
        // about z it is (cos a, sin a, 0), and atan2 gives a back with its sign.
        const float angle = std::atan2(r(1, 0), r(0, 0));
        EXPECT_NEAR(joint->isRevoluteJoint()->getAngle(), angle, 1e-3f);
        EXPECT_GT(angle, -0.5f - 0.1f) << "tick " << tick;
        EXPECT_LT(angle, 0.25f + 0.1f) << "tick " << tick;
        lowest = std::min(lowest, angle);
    }
    // Staying within the limits proves little if the arm hardly moved, so it must also have come
    // close to one.
    EXPECT_LT(lowest, -0.45f) << "gravity swung it down to the low limit";
}

TEST_F(PhysxJoint, SphericalTwistAndSwingLimitsHold)
{
    NxActor* ceiling = CreateStaticBox(NxVec3(0, 20, 0), NxVec3(1, 0.5f, 1));
    NxActor* bob = CreateDynamicBox(NxVec3(0, 17, 0), NxVec3(0.5f, 2, 0.5f), 2);
    NxSphericalJointDesc desc;
    // The anchor is on the ceiling's underside, 0.5 above the bob's top at y = 19. The axis points
    // down the bob's length, so turning about the vertical is twist and leaning is swing.
    Place(desc, ceiling, bob, NxVec3(0, 19.5f, 0), NxVec3(0, -1, 0));
    desc.twistLimit.low.value = -0.3f;
    desc.twistLimit.high.value = 0.3f;
    desc.swingLimit.value = 0.4f;
    desc.flags = NX_SJF_TWIST_LIMIT_ENABLED | NX_SJF_SWING_LIMIT_ENABLED;
    NxJoint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(joint->isSphericalJoint(), nullptr);
    NxSphericalJointDesc saved;
    joint->isSphericalJoint()->saveToDesc(saved);
    EXPECT_FLOAT_EQ(saved.swingLimit.value, 0.4f);

    const NxVec3 anchor = joint->getGlobalAnchor();
    float widestTwist = 0, widestSwing = 0;
    for (int tick = 0; tick < 180; ++tick) {
        // Twist first and swing afterwards, so that the twist can be measured while the bob still
        // hangs straight. From tick 60 on it moves freely.
        if (tick < 30) {
            bob->addTorque(NxVec3(0, 400, 0));
        } else if (tick < 60) {
            bob->addForce(NxVec3(300, 0, 0));
        }
        Tick();
        EXPECT_LT(AnchorOf(*bob, desc.localAnchor[1]).distance(anchor), 0.05f) << "tick " << tick;
        const NxMat33 r = bob->getGlobalOrientation();
        // Swing: the angle between the bob's long axis and straight down.
        const NxVec3 down = r * NxVec3(0, -1, 0);
        // Rounding can push the cosine slightly past 1, for which acos returns NaN, so it is
        // clamped first.
        const float swing = std::acos(std::max(-1.0f, std::min(1.0f, -down.y)));
        // Twist: the turn of the bob's x axis about its long axis.
        const NxVec3 side = r * NxVec3(1, 0, 0);
        // The direction of the x axis gives the twist only while the long axis is nearly vertical.
        // Once the bob leans, swing mixes in, so those ticks count as 0 and cannot raise the
        // maximum.
        const float twist = swing < 0.05f ? std::fabs(std::atan2(-side.z, side.x)) : 0;
        widestSwing = std::max(widestSwing, swing);
        widestTwist = std::max(widestTwist, twist);
    }
    EXPECT_GT(widestTwist, 0.25f) << "the torque turned it to the limit";
    // Bullet's limits give a little under the driving torque.
    EXPECT_LT(widestTwist, 0.3f + 0.1f);
    EXPECT_GT(widestSwing, 0.35f) << "the push swung it to the limit";
    EXPECT_LT(widestSwing, 0.4f + 0.08f);
}

TEST_F(PhysxJoint, AsymmetricTwistLimit)
{
    NxActor* wheel = CreateDynamicBox(NxVec3(0, 10, 0), NxVec3(2, 0.25f, 0.25f), 2);
    // Without gravity the world joint at the wheel's centre has nothing to carry, and the torque
    // alone decides the angle.
    wheel->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    NxSphericalJointDesc desc;
    Place(desc, nullptr, wheel, NxVec3(0, 10, 0), NxVec3(0, 1, 0));
    // Unequal limits show a wrong sign: with the direction reversed, the wheel would stop at 0.2
    // and -0.6 instead of 0.6 and -0.2.
    desc.twistLimit.low.value = -0.2f;
    desc.twistLimit.high.value = 0.6f;
    desc.flags = NX_SJF_TWIST_LIMIT_ENABLED;
    ASSERT_NE(scene->createJoint(desc), nullptr);
    float most = 0, least = 0;
    for (int tick = 0; tick < 120; ++tick) {
        wheel->addTorque(NxVec3(0, tick < 60 ? 20.0f : -20.0f, 0));
        Tick();
        const NxMat33 r = wheel->getGlobalOrientation();
        // A turn by a about y sends the x axis to (cos a, 0, -sin a), hence the minus before the z
        // part.
        const float angle = std::atan2(-r(2, 0), r(0, 0));
        most = std::max(most, angle);
        least = std::min(least, angle);
    }
    EXPECT_NEAR(most, 0.6f, 0.08f);
    EXPECT_NEAR(least, -0.2f, 0.08f);
}

TEST_F(PhysxJoint, TwistSpringPullsBack)
{
    NxActor* wheel = CreateDynamicBox(NxVec3(0, 10, 0), NxVec3(2, 0.25f, 0.25f), 2);
    wheel->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    // With the body's own damping off, only the joint's damper can take energy out of the swing.
    wheel->setAngularDamping(0);
    NxSphericalJointDesc desc;
    Place(desc, nullptr, wheel, NxVec3(0, 10, 0), NxVec3(0, 1, 0));
    desc.twistSpring.spring = 200;
    desc.twistSpring.damper = 20;
    desc.flags = NX_SJF_TWIST_SPRING_ENABLED;
    ASSERT_NE(scene->createJoint(desc), nullptr);
    wheel->setAngularVelocity(NxVec3(0, 3, 0));
    float widest = 0;
    for (int tick = 0; tick < 240; ++tick) {
        Tick();
        const NxMat33 r = wheel->getGlobalOrientation();
        widest = std::max(widest, std::fabs(std::atan2(-r(2, 0), r(0, 0))));
    }
    const NxMat33 r = wheel->getGlobalOrientation();
    // The lower bound shows that the wheel did turn before it came back. The upper one stays below
    // a quarter turn, about 1.57.
    EXPECT_GT(widest, 0.1f);
    EXPECT_LT(widest, 1.5f) << "the spring stopped the turn";
    EXPECT_LT(std::fabs(std::atan2(-r(2, 0), r(0, 0))), 0.05f) << "and brought it back";
}

// Spring settings far beyond any sensible value, each on a joint between a
// heavy and a light body that spin against each other.
struct ExtremeSpring {
    const char* name;
    // May combine several spring flags. A case's values are written to all three springs of the
    // joint, and this picks the ones that act.
    NxU32 flag;
    float spring;
    float damper;
    float target;
};

TEST_F(PhysxJoint, ExtremeSpringsKeepBodiesFinite)
{
    // The largest float is about 3.4e38, so 3e38 times 1.2 already overflows to infinity, and
    // subtracting two infinities gives NaN. Only finite results are asked for here, not a
    // particular motion.
    const ExtremeSpring cases[] = {
        {"huge joint target", NX_SJF_JOINT_SPRING_ENABLED, 50, 2, 8.9e29f},
        {"huge joint spring", NX_SJF_JOINT_SPRING_ENABLED, 3e38f, 0, 1.0f},
        {"huge joint damper", NX_SJF_JOINT_SPRING_ENABLED, 0, 3e38f, 0},
        {"huge twist target", NX_SJF_TWIST_SPRING_ENABLED, 50, 2, -7e33f},
        {"huge twist spring", NX_SJF_TWIST_SPRING_ENABLED, 3e38f, 0, 0.5f},
        {"huge twist damper", NX_SJF_TWIST_SPRING_ENABLED, 0, 3e38f, 0},
        {"huge swing target", NX_SJF_SWING_SPRING_ENABLED, 50, 2, 6e30f},
        {"huge swing spring", NX_SJF_SWING_SPRING_ENABLED, 3e38f, 0, 0.3f},
        {"huge swing damper", NX_SJF_SWING_SPRING_ENABLED, 0, 3e38f, 0},
        {"all three stiff", NX_SJF_JOINT_SPRING_ENABLED | NX_SJF_TWIST_SPRING_ENABLED | NX_SJF_SWING_SPRING_ENABLED,
         1e30f, 1e30f, 2.0f},
    };
    for (const ExtremeSpring& c : cases) {
        SCOPED_TRACE(c.name);
        NxActor* heavy = CreateDynamicBox(NxVec3(0, 10, 0), NxVec3(0.5f, 0.5f, 0.5f), 20);
        NxActor* light = CreateDynamicBox(NxVec3(1.5f, 10, 0), NxVec3(1, 0.2f, 0.1f), 0.5f);
        ASSERT_TRUE(heavy && light);
        NxSphericalJointDesc desc;
        Place(desc, heavy, light, NxVec3(0.5f, 10, 0), NxVec3(1, 0, 0));
        for (NxSpringDesc* spring : {&desc.jointSpring, &desc.twistSpring, &desc.swingSpring}) {
            spring->spring = c.spring;
            spring->damper = c.damper;
            spring->targetValue = c.target;
        }
        desc.flags = c.flag;
        NxJoint* joint = scene->createJoint(desc);
        ASSERT_NE(joint, nullptr);
        light->setAngularVelocity(NxVec3(2, -3, 1));
        heavy->setAngularVelocity(NxVec3(-0.5f, 0.2f, 0.7f));
        for (int tick = 0; tick < 240; ++tick) {
            Tick();
        }
        ExpectFinite(*heavy);
        ExpectFinite(*light);
        // The joint goes first, because releasing an actor takes its joints along and would leave
        // this pointer dangling. Both actors go as well, since the next case starts in the same
        // place.
        scene->releaseJoint(*joint);
        scene->releaseActor(*light);
        scene->releaseActor(*heavy);
    }
}

TEST_F(PhysxJoint, AnchorFarOutOnAnActorIsRefused)
{
    // Squaring 5.3e19 gives about 2.8e39, more than a float can hold. The last anchor is only
    // about 2.8e6 away, so the refusal has to begin well before numbers overflow.
    const NxVec3 anchors[] = {NxVec3(5.3e19f, 0, 0), NxVec3(0, -3e12f, 1), NxVec3(2e6f, 2e6f, 0)};
    for (const NxVec3& anchor : anchors) {
        SCOPED_TRACE(anchor.x + anchor.y);
        NxActor* spine = CreateDynamicBox(NxVec3(0, 10, 0), NxVec3(0.3f, 0.4f, 0.2f), 8);
        NxActor* head = CreateDynamicSphere(NxVec3(0, 11, 0), 0.25f, 3);
        ASSERT_TRUE(spine && head);
        NxSphericalJointDesc spherical;
        Place(spherical, spine, head, anchor, NxVec3(0, 1, 0));
        NxRevoluteJointDesc revolute;
        Place(revolute, spine, head, anchor, NxVec3(0, 0, 1));
        EXPECT_EQ(scene->createJoint(spherical), nullptr);
        EXPECT_EQ(scene->createJoint(revolute), nullptr);
        // Running on after the refusals shows that neither attempt left anything behind that
        // disturbs the two bodies.
        for (int tick = 0; tick < 30; ++tick) {
            Tick();
        }
        ExpectFinite(*spine);
        ExpectFinite(*head);
        scene->releaseActor(*head);
        scene->releaseActor(*spine);
    }
}

TEST_F(PhysxJoint, PrismaticAndPointOnLine)
{
    NxActor* slider = CreateDynamicBox(NxVec3(0, 10, 0), NxVec3(0.5f, 0.5f, 0.5f), 1);
    NxPrismaticJointDesc prismatic;
    // A null first actor ties the slider to the world, with x as the only direction left free.
    Place(prismatic, nullptr, slider, NxVec3(0, 10, 0), NxVec3(1, 0, 0));
    NxJoint* rail = scene->createJoint(prismatic);
    ASSERT_NE(rail, nullptr);
    EXPECT_NE(rail->isPrismaticJoint(), nullptr);

    NxActor* bead = CreateDynamicSphere(NxVec3(0, 30, 0), 0.5f, 1);
    NxPointOnLineJointDesc line;
    Place(line, nullptr, bead, NxVec3(0, 30, 0), NxVec3(0, 0, 1));
    NxJoint* wire = scene->createJoint(line);
    ASSERT_NE(wire, nullptr);
    EXPECT_NE(wire->isPointOnLineJoint(), nullptr);

    for (int tick = 0; tick < 60; ++tick) {
        // The force pushes equally along the free x axis and the blocked z axis, and the torque
        // tries to turn the slider, so the joint is tested where it must resist.
        slider->addForce(NxVec3(20, 0, 20));
        slider->addTorque(NxVec3(5, 5, 5));
        bead->addForce(NxVec3(10, 0, 10));
        Tick();
    }
    const NxVec3 s = slider->getGlobalPosition();
    EXPECT_GT(s.x, 1.0f) << "slides along its axis";
    EXPECT_NEAR(s.y, 10, 0.05f) << "held against gravity";
    EXPECT_NEAR(s.z, 0, 0.05f);
    EXPECT_GT((slider->getGlobalOrientation() * NxVec3(1, 0, 0)).x, 0.999f) << "does not turn";
    // Only the bead's position is checked, since this joint holds a point on a line and leaves
    // rotation free.
    const NxVec3 b = bead->getGlobalPosition();
    EXPECT_GT(b.z, 1.0f) << "moves along the line";
    EXPECT_NEAR(b.x, 0, 0.05f);
    EXPECT_NEAR(b.y, 30, 0.05f);
}

TEST_F(PhysxJoint, LimitPlaneStopsTheLimitPoint)
{
    NxActor* arm = CreateDynamicBox(NxVec3(3, 10, 0), NxVec3(2, 0.25f, 0.25f), 2);
    NxRevoluteJointDesc desc;
    // The hinge is at the arm's near end, x = 1, and the tip is 4 away from it.
    Place(desc, nullptr, arm, NxVec3(1, 10, 0), NxVec3(0, 0, 1));
    NxJoint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    // The arm's tip may not drop below y = 8.
    joint->setLimitPoint(NxVec3(5, 10, 0));
    // The tip starts at y = 10, 2 above the plane and on the side its normal points to. It may
    // fall by 2 on a length of 4, so the arm should come to rest about 30 degrees below level.
    EXPECT_TRUE(joint->addLimitPlane(NxVec3(0, 1, 0), NxVec3(0, 8, 0)));
    for (int tick = 0; tick < 120; ++tick) {
        Tick();
        const NxVec3 tip = arm->getGlobalPose() * NxVec3(2, 0, 0);
        EXPECT_GT(tip.y, 8 - 0.1f) << "tick " << tick;
    }
    const NxVec3 tip = arm->getGlobalPose() * NxVec3(2, 0, 0);
    // The loop would also pass if the arm had never fallen; this requires the tip to have reached
    // the plane.
    EXPECT_NEAR(tip.y, 8, 0.1f) << "rests on the plane";
}

TEST_F(PhysxJoint, InvalidDescriptionsAndRelease)
{
    NxActor* a = CreateDynamicBox(NxVec3(0, 10, 0), NxVec3(1, 1, 1), 1);
    NxActor* b = CreateDynamicBox(NxVec3(3, 10, 0), NxVec3(1, 1, 1), 1);
    NxActor* wall = CreateStaticBox(NxVec3(10, 0, 0), NxVec3(1, 1, 1));
    NxActor* floor = CreateStaticBox(NxVec3(-10, 0, 0), NxVec3(1, 1, 1));

    NxSphericalJointDesc same;
    Place(same, a, a, NxVec3(0, 10, 0), NxVec3(0, 1, 0));
    EXPECT_EQ(scene->createJoint(same), nullptr) << "one actor twice";
    NxSphericalJointDesc statics;
    Place(statics, wall, floor, NxVec3(0, 0, 0), NxVec3(0, 1, 0));
    EXPECT_EQ(scene->createJoint(statics), nullptr) << "nothing moves";
    NxRevoluteJointDesc badAxis;
    Place(badAxis, a, b, NxVec3(1.5f, 10, 0), NxVec3(0, 1, 0));
    // Written after Place, which would otherwise put a unit axis back.
    badAxis.localAxis[0] = NxVec3(0, 2, 0);
    EXPECT_EQ(scene->createJoint(badAxis), nullptr) << "axis not unit";
    NxRevoluteJointDesc badLimit;
    Place(badLimit, a, b, NxVec3(1.5f, 10, 0), NxVec3(0, 1, 0));
    badLimit.limit.low.value = 0.5f;
    badLimit.limit.high.value = 0.25f;
    // The limit is switched on so that its reversed values count.
    badLimit.flags = NX_RJF_LIMIT_ENABLED;
    EXPECT_EQ(scene->createJoint(badLimit), nullptr) << "low above high";

    NxSphericalJointDesc good;
    Place(good, a, b, NxVec3(1.5f, 10, 0), NxVec3(1, 0, 0));
    NxJoint* first = scene->createJoint(good);
    // One description may be used again for the same pair, giving two separate joints.
    NxJoint* second = scene->createJoint(good);
    ASSERT_TRUE(first && second);
    scene->releaseJoint(*first);
    // Releasing an actor takes its joints along.
    scene->releaseActor(*b);
    for (int tick = 0; tick < 10; ++tick) {
        Tick();
    }
}

// A hanging chain of ten links on spherical joints with a swing limit, its
// last link kicked hard: with projection the links stay on their anchors
// (both modes) and within the swing limit (point mode) after every step.
TEST_F(PhysxJoint, ProjectionKeepsAKickedChainTogether)
{
    struct Case {
        const char* rule;
        NxJointProjectionMode mode;
        // Whether the swing is checked too: the linear mode is only required to hold positions.
        bool angles;
    } cases[] = {
        {"point projection", NX_JPM_POINT_MINDIST, true},
        {"linear projection", NX_JPM_LINEAR_MINDIST, false},
    };
    const float swingLimit = 0.3f;
    const float projectionDistance = 0.1f;
    for (const Case& c : cases) {
        std::vector<NxActor*> links;
        std::vector<NxSphericalJointDesc> descs;
        NxActor* hook = CreateStaticBox(NxVec3(0, 40, 0), NxVec3(0.5f, 0.5f, 0.5f));
        NxActor* above = hook;
        for (int i = 0; i < 10; ++i) {
            // Links are 2 long and hang end to end: link 0 spans 37.5 to 39.5, and the last is
            // centred at 20.5. Each anchor is at the top of its link, where the one above ends.
            NxActor* link = CreateDynamicBox(NxVec3(0, 38.5f - 2.0f * float(i), 0), NxVec3(0.25f, 1, 0.25f), 2);
            ASSERT_NE(link, nullptr);
            NxSphericalJointDesc desc;
            Place(desc, above, link, NxVec3(0, 39.5f - 2.0f * float(i), 0), NxVec3(0, -1, 0));
            desc.swingLimit.value = swingLimit;
            desc.flags = NX_SJF_SWING_LIMIT_ENABLED;
            desc.projectionMode = c.mode;
            desc.projectionDistance = projectionDistance;
            ASSERT_NE(scene->createJoint(desc), nullptr);
            links.push_back(link);
            // Kept because the local anchors are needed on each tick to measure the gaps. Entry i
            // describes the joint above link i.
            descs.push_back(desc);
            // The next link hangs from this one.
            above = link;
        }
        links.back()->setLinearVelocity(NxVec3(200, 0, 0));
        float widestGap = 0, widestSwing = 0;
        for (int tick = 0; tick < 120; ++tick) {
            Tick();
            for (size_t i = 0; i < links.size(); ++i) {
                const NxActor& parent = i == 0 ? *hook : *links[i - 1];
                // Here the helper is applied to the first actor with localAnchor[0]. An intact
                // joint gives the same world point from both sides, so the distance between them
                // is the gap.
                const NxVec3 held = AnchorOf(parent, descs[i].localAnchor[0]);
                widestGap = std::max(widestGap, AnchorOf(*links[i], descs[i].localAnchor[1]).distance(held));
                // Despite its name this is the parent's own downward axis. Two links in line give
                // a dot product of 1 and a swing of 0.
                const NxVec3 up = parent.getGlobalOrientation() * NxVec3(0, -1, 0);
                const NxVec3 down = links[i]->getGlobalOrientation() * NxVec3(0, -1, 0);
                widestSwing = std::max(widestSwing, std::acos(std::max(-1.0f, std::min(1.0f, up.dot(down)))));
            }
        }
        // The bound is the projection distance with a little for rounding, 0.101, and it covers
        // the worst joint on the worst tick.
        EXPECT_LT(widestGap, projectionDistance + 1e-3f) << c.rule;
        if (c.angles) {
            // The limit plus a fixed tolerance: 0.3 + 0.0872 + 0.001 = 0.3882 radians.
            EXPECT_LT(widestSwing, swingLimit + 0.0872f + 1e-3f) << c.rule;
        }
        EXPECT_GT(links.back()->getGlobalPosition().y, 10.0f) << c.rule << ": still hangs";
        for (NxActor* link : links) {
            // Releasing the links takes their joints along, which is why no joint pointers were
            // kept.
            scene->releaseActor(*link);
        }
        scene->releaseActor(*hook);
    }
}

// A revolute arm driven hard past its limit and off its axis is turned back
// within the limit by point projection, and stays on its anchor.
TEST_F(PhysxJoint, RevoluteProjectionHoldsTheLimit)
{
    NxActor* post = CreateStaticBox(NxVec3(0, 10, 0), NxVec3(0.5f, 0.5f, 0.5f));
    NxActor* arm = CreateDynamicBox(NxVec3(3, 10, 0), NxVec3(2, 0.25f, 0.25f), 2);
    ASSERT_TRUE(post && arm);
    NxRevoluteJointDesc desc;
    Place(desc, post, arm, NxVec3(0.75f, 10, 0), NxVec3(0, 0, 1));
    desc.limit.low.value = -0.2f;
    desc.limit.high.value = 0.2f;
    desc.flags = NX_RJF_LIMIT_ENABLED;
    desc.projectionMode = NX_JPM_POINT_MINDIST;
    desc.projectionDistance = 0.05f;
    NxJoint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    const NxVec3 anchor = joint->getGlobalAnchor();
    float widest = 0, gap = 0, tilt = 0;
    for (int tick = 0; tick < 60; ++tick) {
        if (tick < 20) {
            // Set anew on each of the first 20 ticks, so whatever the joint corrected is driven
            // out again. The z part forces the arm past its limit, the x part tilts it off the
            // hinge axis.
            arm->setAngularVelocity(NxVec3(3, 0, 40));
        }
        Tick();
        widest = std::max(widest, std::fabs(joint->isRevoluteJoint()->getAngle()));
        gap = std::max(gap, AnchorOf(*arm, desc.localAnchor[1]).distance(anchor));
        const NxVec3 armAxis = arm->getGlobalOrientation() * NxVec3(0, 0, 1);
        tilt = std::max(tilt, std::acos(std::min(1.0f, armAxis.z)));
    }
    // Angle, gap and tilt are maxima over all ticks, the driven ones included. With the tolerance
    // the angle may reach 0.2882 and the tilt, which should be 0, may reach 0.0882.
    EXPECT_LT(widest, 0.2f + 0.0872f + 1e-3f);
    EXPECT_LT(gap, 0.05f + 1e-3f);
    EXPECT_LT(tilt, 0.0872f + 1e-3f);
}
