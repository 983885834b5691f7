/*
 * Checks how actors move, collide, sleep and get refused in a PhysX scene. The tests take scene,
 * sdk and creation helpers from PhysxTestWorld, build actors through those helpers or from a
 * descriptor, advance the simulation with Tick and compare poses and velocities with values worked
 * out by hand. Those values rest on a step of 1/60 second and a gravity of 92 units per second
 * squared along negative y, so changing either in the fixture shifts them. Loops that try one body
 * after another release it before building the next, so that bodies from different rounds cannot
 * touch.
 */
#include "tests/platform/physx/PhysxTestWorld.h"

#include <cmath>

class PhysxActor : public PhysxTestWorld {};

TEST_F(PhysxActor, ForceOverOneStepGivesVelocity)
{
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 100, 0), 1, 10);
    ASSERT_NE(sphere, nullptr);
    // With gravity on, the step would add about -1.53 to the y velocity and the comparison with v
    // would fail.
    sphere->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    const NxVec3 v(3, -2, 5);
    // force = mass x velocity / step = 10 x v x 60
    sphere->addForce(v * 600.0f);
    Tick();
    const NxVec3 after = sphere->getLinearVelocity();
    EXPECT_NEAR(after.x, v.x, 1e-3f);
    EXPECT_NEAR(after.y, v.y, 1e-3f);
    EXPECT_NEAR(after.z, v.z, 1e-3f);
    // No force is added before this step, so an unchanged velocity shows that the force was
    // cleared after the first one.
    Tick();
    EXPECT_NEAR(sphere->getLinearVelocity().x, v.x, 1e-3f) << "the force acted for one step only";
    EXPECT_NEAR(sphere->getLinearMomentum().z, 10 * v.z, 1e-2f);
}

TEST_F(PhysxActor, FallsAndBouncesOffStaticBox)
{
    NxMaterial* bouncy = CreateMaterial(0.8f, 0.2f);
    ASSERT_NE(bouncy, nullptr);
    ASSERT_NE(CreateStaticBox(NxVec3(0, -5, 0), NxVec3(50, 5, 50), bouncy->getMaterialIndex()), nullptr);
    // The box's top is at y 0 and the sphere's radius is 2, so it falls 10 units and hits at
    // roughly 43 units per second, which is about 0.7 per step.
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 12, 0), 2, 10, bouncy->getMaterialIndex());
    ASSERT_NE(sphere, nullptr);

    float lowest = 100, fastestDown = 0, fastestUpAfterContact = 0;
    for (int tick = 0; tick < 120; ++tick) {
        const float before = sphere->getLinearVelocity().y;
        Tick();
        const float vy = sphere->getLinearVelocity().y;
        const float y = sphere->getGlobalPosition().y;
        lowest = std::min(lowest, y);
        fastestDown = std::min(fastestDown, vy);
        // A change from falling to rising within one tick marks a bounce. Later bounces are
        // slower, so the maximum belongs to the first one.
        if (before < 0 && vy > 0) {
            fastestUpAfterContact = std::max(fastestUpAfterContact, vy);
        }
        // Limited to the time before the first bounce, because a contact changes the velocity by
        // more than gravity does.
        if (vy < 0 && before < 0 && fastestUpAfterContact == 0) {
            // Free fall before the bounce: exactly gravity per step.
            EXPECT_NEAR(vy - before, -92.0f / 60.0f, 1e-3f) << "tick " << tick;
        }
    }
    // A body slower than its own size per step is not swept: it sinks in by up
    // to one step's travel before the contact pushes it out.
    EXPECT_GT(lowest, 1.0f) << "never sank deep into the box";
    EXPECT_LT(lowest, 2.3f) << "reached the box";
    // Restitution 0.8 on both: about 0.8 of the impact speed comes back.
    EXPECT_GT(fastestUpAfterContact, 0.6f * -fastestDown);
    EXPECT_LT(fastestUpAfterContact, 0.95f * -fastestDown);
}

// A fast body is swept, so it cannot tunnel through a floor of zero thickness.
TEST_F(PhysxActor, FastBodiesDoNotPassThroughThinFloors)
{
    NxTriangleMesh* floor = CreateFloorMesh(0, 100);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(CreateMeshActor(floor), nullptr);
    const float speeds[] = {300, 900, 2400};  // 5, 15 and 40 units per step
    for (float speed : speeds) {
        NxActor* sphere = CreateDynamicSphere(NxVec3(0, 20, 0), 0.5f, 10);
        ASSERT_NE(sphere, nullptr);
        // Even the slowest case moves 5 units per step, five times the sphere's diameter, so
        // testing only the positions at the end of steps could miss the floor.
        sphere->setLinearVelocity(NxVec3(0, -speed, 0));
        float lowest = 100;
        for (int tick = 0; tick < 60; ++tick) {
            Tick();
            lowest = std::min(lowest, sphere->getGlobalPosition().y);
        }
        // The centre may dip below the floor by less than the radius of 0.5, so some part of the
        // sphere stays above it.
        EXPECT_GT(lowest, -0.5f) << "speed " << speed;
        EXPECT_GT(sphere->getGlobalPosition().y, 0.0f) << "speed " << speed << ": rests on the floor";
        scene->releaseActor(*sphere);
    }
}

// A long body is swept with its own shape: a capsule falling end first stops
// with its end at the floor, not where a sphere inside it would stop.
TEST_F(PhysxActor, FastCapsulesAreSweptWithTheirOwnShape)
{
    NxTriangleMesh* floor = CreateFloorMesh(0, 100);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(CreateMeshActor(floor), nullptr);
    for (float speed : {600.0f, 2400.0f}) {
        NxCapsuleShapeDesc capsule;
        capsule.radius = 0.5f;
        // The height is the distance between the centres of the two end caps, along the local y
        // axis. With both radii the capsule is 2 units long.
        capsule.height = 1;
        NxBodyDesc body;
        body.mass = 10;
        body.linearVelocity = NxVec3(0, -speed, 0);
        NxActorDesc desc;
        desc.shapes.pushBack(&capsule);
        desc.body = &body;
        desc.globalPose.t = NxVec3(0, 30, 0);
        NxActor* grenade = scene->createActor(desc);
        ASSERT_NE(grenade, nullptr);
        float deepest = 0;
        for (int tick = 0; tick < 60; ++tick) {
            Tick();
            // Half the height turned into world space. Its y part plus the radius gives how far
            // the capsule reaches below its centre: 0.5 + 0.5 = 1 when upright, and just 0.5 when
            // lying flat.
            const NxVec3 axis = grenade->getGlobalOrientation() * NxVec3(0, 0.5f, 0);
            // Starts from 0 and takes the distance below the floor, so only real penetration
            // raises it.
            deepest = std::max(deepest, -(grenade->getGlobalPosition().y - std::fabs(axis.y) - 0.5f));
        }
        EXPECT_LT(deepest, 0.15f) << "speed " << speed;
        EXPECT_GT(grenade->getGlobalPosition().y, 0.0f) << "speed " << speed;
        scene->releaseActor(*grenade);
    }
}

// A capsule placed (not thrown) with its end 0.55 inside a surface is pushed
// out and comes to rest on top, on a mesh floor as on a box.
TEST_F(PhysxActor, CapsulePlacedIntoASurfaceComesOutOnTop)
{
    NxTriangleMesh* floor = CreateFloorMesh(0, 100);
    ASSERT_NE(floor, nullptr);
    ASSERT_NE(CreateMeshActor(floor), nullptr);
    ASSERT_NE(CreateStaticBox(NxVec3(200, -5, 0), NxVec3(50, 5, 50)), nullptr);
    // The box covers x from 150 to 250, so the capsule at 0 has just the mesh under it and the one
    // at 200 stands in the box.
    for (float x : {0.0f, 200.0f}) {
        NxCapsuleShapeDesc capsule;
        capsule.radius = 0.5f;
        capsule.height = 1;
        NxBodyDesc body;
        body.mass = 10;
        NxActorDesc desc;
        desc.shapes.pushBack(&capsule);
        desc.body = &body;
        // Upright, its lower end at y = -0.55.
        desc.globalPose.t = NxVec3(x, 1.0f - 0.55f, 0);
        NxActor* placed = scene->createActor(desc);
        ASSERT_NE(placed, nullptr);
        for (int tick = 0; tick < 180; ++tick) {
            Tick();
        }
        const NxVec3 axis = placed->getGlobalOrientation() * NxVec3(0, 0.5f, 0);
        const float lowest = placed->getGlobalPosition().y - std::fabs(axis.y) - 0.5f;
        EXPECT_GT(lowest, -0.15f) << "surface at x " << x;
        // A capsule at rest has its centre at 1 when upright and at 0.5 when lying flat, so 0.3
        // accepts either pose with a little sinking.
        EXPECT_GT(placed->getGlobalPosition().y, 0.3f) << "surface at x " << x;
        scene->releaseActor(*placed);
    }
}

TEST_F(PhysxActor, NoBounceWithoutRestitution)
{
    ASSERT_NE(CreateStaticBox(NxVec3(0, -5, 0), NxVec3(50, 5, 50)), nullptr);
    // Falls 9 units and arrives at about 41 units per second. The bound of 2 below leaves room
    // only for the small push that moves it out of the box.
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 10, 0), 1, 10);
    float fastestUp = 0;
    for (int tick = 0; tick < 90; ++tick) {
        Tick();
        fastestUp = std::max(fastestUp, sphere->getLinearVelocity().y);
    }
    EXPECT_LT(fastestUp, 2.0f);
    EXPECT_NEAR(sphere->getGlobalPosition().y, 1.0f, 0.15f) << "rests on the box";
}

TEST_F(PhysxActor, GroupCollisionTableStopsCollisions)
{
    ASSERT_NE(CreateStaticBox(NxVec3(0, -5, 0), NxVec3(50, 5, 50), 0, 9), nullptr);
    // The last argument is the collision group: 5 for the sphere and 9 for the box. Only this pair
    // is switched off, so the flag for 5 and 8 must stay set.
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 5, 0), 1, 1, 0, 5);
    EXPECT_TRUE(scene->getGroupCollisionFlag(5, 9));
    scene->setGroupCollisionFlag(5, 9, false);
    EXPECT_FALSE(scene->getGroupCollisionFlag(5, 9));
    EXPECT_FALSE(scene->getGroupCollisionFlag(9, 5)) << "the table is symmetric";
    EXPECT_TRUE(scene->getGroupCollisionFlag(5, 8));
    for (int tick = 0; tick < 60; ++tick) {
        Tick();
    }
    // One second of free fall covers about 47 units, so a sphere that meets nothing ends near -42,
    // far below this bound.
    EXPECT_LT(sphere->getGlobalPosition().y, -10.0f) << "fell through the box";

    // Enabled again, a second sphere lands.
    scene->setGroupCollisionFlag(9, 5, true);
    NxActor* second = CreateDynamicSphere(NxVec3(10, 5, 0), 1, 1, 0, 5);
    for (int tick = 0; tick < 60; ++tick) {
        Tick();
    }
    EXPECT_NEAR(second->getGlobalPosition().y, 1.0f, 0.15f);
}

// A shape moved to another group after creation meets what that group
// meets: into a group the floor ignores it falls through, back into one the
// floor meets it lands.
TEST_F(PhysxActor, AShapeMovedToAnotherGroupFollowsThatGroup)
{
    ASSERT_NE(CreateStaticBox(NxVec3(0, -5, 0), NxVec3(50, 5, 50), 0, 9), nullptr);
    scene->setGroupCollisionFlag(6, 9, false);
    struct Case {
        NxCollisionGroup created;
        NxCollisionGroup movedTo;
        // The third case moves a shape into the group it already has, which must change nothing.
        // Group 5 meets the floor's group 9, group 6 does not.
        bool lands;
    } cases[] = {{5, 6, false}, {6, 5, true}, {5, 5, true}};
    std::vector<NxActor*> spheres;
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Spheres of radius 1 placed 10 units apart cannot touch each other, so each result
        // depends on its own group alone.
        spheres.push_back(CreateDynamicSphere(NxVec3(10.0f * float(i), 5, 0), 1, 1, 0, cases[i].created));
        spheres.back()->getShapes()[0]->setGroup(cases[i].movedTo);
    }
    for (int tick = 0; tick < 60; ++tick) {
        Tick();
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float y = spheres[i]->getGlobalPosition().y;
        if (cases[i].lands) {
            EXPECT_NEAR(y, 1.0f, 0.15f) << "case " << i;
        } else {
            EXPECT_LT(y, -10.0f) << "case " << i;
        }
    }
}

TEST_F(PhysxActor, CollisionSwitchedOffOnActor)
{
    ASSERT_NE(CreateStaticBox(NxVec3(0, -5, 0), NxVec3(50, 5, 50)), nullptr);
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 5, 0), 1, 1);
    // Raised on the finished actor before the first step, so the sphere falls through the box from
    // the start.
    sphere->raiseActorFlag(NX_AF_DISABLE_COLLISION);
    EXPECT_TRUE(sphere->readActorFlag(NX_AF_DISABLE_COLLISION));
    for (int tick = 0; tick < 60; ++tick) {
        Tick();
    }
    EXPECT_LT(sphere->getGlobalPosition().y, -10.0f);
}

TEST_F(PhysxActor, KinematicBodyFollowsMovesAndPushes)
{
    ASSERT_NE(CreateStaticBox(NxVec3(0, -5, 0), NxVec3(50, 5, 50)), nullptr);
    // The half extents put the bottom of the pusher exactly on the floor and its front face at x
    // -9, two units short of the ball's near side.
    NxActor* pusher = CreateDynamicBox(NxVec3(-10, 3, 0), NxVec3(1, 3, 3), 10);
    ASSERT_NE(pusher, nullptr);
    pusher->raiseBodyFlag(NX_BF_KINEMATIC);
    EXPECT_TRUE(pusher->readBodyFlag(NX_BF_KINEMATIC));
    NxActor* ball = CreateDynamicSphere(NxVec3(-6, 1, 0), 1, 1);
    for (int tick = 0; tick < 60; ++tick) {
        // The target is set anew before each step, 0.2 further along. After 60 steps it is -10 +
        // 12 = 2, which the pusher must reach exactly because contacts do not hold back a
        // kinematic body.
        pusher->moveGlobalPosition(NxVec3(-10 + 0.2f * float(tick + 1), 3, 0));
        Tick();
    }
    EXPECT_NEAR(pusher->getGlobalPosition().x, 2.0f, 1e-3f);
    EXPECT_NEAR(pusher->getGlobalPosition().y, 3.0f, 1e-3f) << "gravity does not move a kinematic body";
    EXPECT_GT(ball->getGlobalPosition().x, 2.5f) << "the ball was pushed ahead";

    // Back to dynamic: it falls onto the floor.
    pusher->clearBodyFlag(NX_BF_KINEMATIC);
    // This places the body at once, whereas moveGlobalPosition gives a target for the next step.
    // The fall of 7 units takes about 0.4 seconds, well within the 90 ticks.
    pusher->setGlobalPosition(NxVec3(20, 10, 0));
    for (int tick = 0; tick < 90; ++tick) {
        Tick();
    }
    EXPECT_NEAR(pusher->getGlobalPosition().y, 3.0f, 0.2f);
}

// A static actor has no body, so body calls on it do nothing and body values read as zero or
// false. Its position can still be set, and takes effect without a step.
TEST_F(PhysxActor, StaticActorsIgnoreBodyCalls)
{
    NxActor* box = CreateStaticBox(NxVec3(0, 0, 0), NxVec3(1, 1, 1));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isDynamic());
    box->raiseBodyFlag(NX_BF_KINEMATIC);
    EXPECT_FALSE(box->readBodyFlag(NX_BF_KINEMATIC));
    box->setLinearVelocity(NxVec3(1, 0, 0));
    box->addForce(NxVec3(100, 0, 0));
    Tick();
    EXPECT_EQ(box->getLinearVelocity(), NxVec3());
    EXPECT_EQ(box->getMass(), 0.0f);
    box->setGlobalPosition(NxVec3(4, 5, 6));
    EXPECT_EQ(box->getGlobalPosition(), NxVec3(4, 5, 6));
}

TEST_F(PhysxActor, PosesOrientationsAndFrozenRotation)
{
    NxActor* box = CreateDynamicBox(NxVec3(0, 50, 0), NxVec3(1, 2, 3), 5);
    box->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    NxMat33 turn;
    turn.rotY(0.5f);
    // Read back before any step, so the comparison covers only storing and returning the matrix.
    box->setGlobalOrientation(turn);
    const NxMat33 read = box->getGlobalOrientation();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(read(r, c), turn(r, c), 1e-5f);
        }
    }
    // Frozen about y, a torque about y turns nothing; about x it does.
    box->raiseBodyFlag(NX_BF_FROZEN_ROT_Y);
    box->addTorque(NxVec3(0, 500, 0));
    Tick();
    EXPECT_NEAR(box->getAngularVelocity().y, 0.0f, 1e-5f);
    box->addTorque(NxVec3(500, 0, 0));
    Tick();
    EXPECT_GT(box->getAngularVelocity().x, 0.1f);

    // The value is far above the default limit, and the check after the step expects it cut to 7.
    // Once the limit is raised to 20, a speed of 15 must survive.
    box->setAngularVelocity(NxVec3(100, 0, 0));
    Tick();
    EXPECT_LE(box->getAngularVelocity().magnitude(), 7.0f + 1e-3f) << "default maximum angular velocity";
    box->setMaxAngularVelocity(20);
    box->setAngularVelocity(NxVec3(15, 0, 0));
    Tick();
    EXPECT_NEAR(box->getAngularVelocity().x, 15.0f, 0.1f);
}

TEST_F(PhysxActor, MassFromBodyOrShapes)
{
    NxActor* given = CreateDynamicSphere(NxVec3(0, 10, 0), 1, 10);
    EXPECT_FLOAT_EQ(given->getMass(), 10.0f);
    given->setMass(4);
    EXPECT_FLOAT_EQ(given->getMass(), 4.0f);

    // No mass given: density 2 times the box volume 2 x 2 x 2.
    NxBoxShapeDesc box;
    // Dimensions are half extents, so each side is 2 units long and the volume is 8, which gives a
    // mass of 16.
    box.dimensions = NxVec3(1, 1, 1);
    NxBodyDesc body;
    NxActorDesc desc;
    desc.shapes.pushBack(&box);
    desc.body = &body;
    desc.density = 2;
    NxActor* dense = scene->createActor(desc);
    ASSERT_NE(dense, nullptr);
    EXPECT_FLOAT_EQ(dense->getMass(), 16.0f);
}

TEST_F(PhysxActor, InvalidDescriptionsAreRefused)
{
    NxActorDesc empty;
    EXPECT_EQ(scene->createActor(empty), nullptr) << "no shape";

    NxTriangleMesh* mesh = CreateFloorMesh(0, 10);
    ASSERT_NE(mesh, nullptr);
    NxTriangleMeshShapeDesc meshShape;
    meshShape.meshData = mesh;
    NxBodyDesc body;
    body.mass = 1;
    NxActorDesc dynamicMesh;
    dynamicMesh.shapes.pushBack(&meshShape);
    dynamicMesh.body = &body;
    EXPECT_EQ(scene->createActor(dynamicMesh), nullptr) << "a simulated body of a mesh";
    // The actor description holds a pointer to body, so setting the flag here changes what the
    // second createActor call sees. The mesh and the mass stay the same, which leaves the flag as
    // the one difference.
    body.flags |= NX_BF_KINEMATIC;
    EXPECT_NE(scene->createActor(dynamicMesh), nullptr) << "a kinematic one is fine";

    NxBoxShapeDesc badGroup;
    // Groups run from 0 to 31, so this is the first number out of range.
    badGroup.group = 32;
    NxActorDesc groupDesc;
    groupDesc.shapes.pushBack(&badGroup);
    EXPECT_EQ(scene->createActor(groupDesc), nullptr) << "group past 31";
}

// Bodies and shapes far beyond any level (or heavier than anything in one)
// are refused: from them single precision makes infinite inertia and NaN
// velocities, which then spread through contacts. At the bound they step
// to finite velocities.
TEST_F(PhysxActor, BodiesWhoseShapesWeighMoreThanTheBoundAreRefused)
{
    struct Case {
        float radius;
        float density;
        bool accepted;
    } cases[] = {
        {100, 1, true},        // 4.2e6
        {100, 200, true},      // 8.4e8
        {11384, 1, false},     // 6.2e12: a capsule of a layout script's size
        {1000, 1000, false},   // 4.2e12
    };
    for (const Case& c : cases) {
        NxCapsuleShapeDesc capsule;
        capsule.radius = c.radius;
        capsule.height = 5.3f;
        capsule.density = c.density;
        NxBodyDesc body;
        NxActorDesc desc;
        desc.shapes.pushBack(&capsule);
        desc.body = &body;
        NxActor* actor = scene->createActor(desc);
        EXPECT_EQ(actor != nullptr, c.accepted) << c.radius << " " << c.density;
        if (actor == nullptr)
            continue;
        Tick();
        EXPECT_TRUE(actor->getLinearVelocity().isFinite() && actor->getAngularVelocity().isFinite()) << c.radius;
        scene->releaseActor(*actor);
    }
}

TEST_F(PhysxActor, DescriptionsBeyondTheLevelBoundAreRefused)
{
    struct Case {
        const char* what;
        float position;  // of the actor
        float offset;    // of its shape
        float size;      // the box's half extent along z
        float mass;
        bool accepted;
    } cases[] = {
        {"at the bound", 1.0e5f, 0, 1, 10, true},
        {"a shape offset to the bound", 0, -1.0e5f, 1, 10, true},
        {"as long as the bound", 0, 0, 1.0e5f, 10, true},
        {"as heavy as the bound", 0, 0, 1, 1.0e9f, true},
        {"placed beyond the bound", -2.0e5f, 0, 1, 10, false},
        {"a shape offset past the bound", 0, 4.3e21f, 1, 10, false},
        {"longer than the bound", 0, 0, 4.3e9f, 10, false},
        {"heavier than the bound", 0, 0, 1, 1.0e30f, false},
    };
    for (const Case& c : cases) {
        NxBoxShapeDesc box;
        box.dimensions = NxVec3(0.5f, 0.5f, c.size);
        box.localPose.t = NxVec3(0, 0, c.offset);
        NxBodyDesc body;
        body.mass = c.mass;
        NxActorDesc desc;
        desc.shapes.pushBack(&box);
        desc.body = &body;
        desc.globalPose.t = NxVec3(c.position, 0, 0);
        // The description's own check and createActor must agree, so both are tested against the
        // same expectation.
        EXPECT_EQ(desc.isValid(), c.accepted) << c.what;
        NxActor* actor = scene->createActor(desc);
        EXPECT_EQ(actor != nullptr, c.accepted) << c.what;
        if (actor == nullptr)
            continue;
        Tick();
        const NxVec3 linear = actor->getLinearVelocity();
        const NxVec3 angular = actor->getAngularVelocity();
        EXPECT_TRUE(linear.isFinite() && angular.isFinite()) << c.what;
        scene->releaseActor(*actor);
    }

    NxSphereShapeDesc sphere;
    // Shape descriptions refuse such sizes by themselves, before they are part of an actor. Here
    // the radius is twice the length bound.
    sphere.radius = 2.0e5f;
    EXPECT_FALSE(sphere.isValid()) << "a sphere wider than the bound";
    NxCapsuleShapeDesc capsule;
    capsule.height = 2.0e5f;
    EXPECT_FALSE(capsule.isValid()) << "a capsule longer than the bound";
    NxBoxShapeDesc dense;
    dense.density = 1.0e30f;
    EXPECT_FALSE(dense.isValid()) << "a shape denser than the bound";
}

TEST_F(PhysxActor, SleepAndWake)
{
    ASSERT_NE(CreateStaticBox(NxVec3(0, -5, 0), NxVec3(50, 5, 50)), nullptr);
    // Starts 0.05 above its resting height of 1, so it settles quickly. The loop stops at the
    // first sleeping tick and allows at most two seconds.
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 1.05f, 0), 1, 1);
    EXPECT_FALSE(sphere->isSleeping());
    for (int tick = 0; tick < 120 && !sphere->isSleeping(); ++tick) {
        Tick();
    }
    EXPECT_TRUE(sphere->isSleeping()) << "came to rest";
    sphere->wakeUp(0.4f);
    // Sleep state is checked with no step in between, here and below, so waking, sleeping and
    // adding a force must each take effect at once.
    EXPECT_FALSE(sphere->isSleeping());
    sphere->putToSleep();
    EXPECT_TRUE(sphere->isSleeping());
    sphere->addForce(NxVec3(0, 1000, 0));
    EXPECT_FALSE(sphere->isSleeping()) << "a force wakes it";
}

TEST_F(PhysxActor, SleepEnergyThresholdIsTheActorsOwnOrTheDefault)
{
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 10, 0), 1, 1);
    ASSERT_NE(sphere, nullptr);
    // Set after the sphere was created, so the actor has to look the default up when asked instead
    // of keeping a copy from its creation.
    sdk->setParameter(NX_DEFAULT_SLEEP_ENERGY, 0.3f);
    EXPECT_FLOAT_EQ(sphere->getSleepEnergyThreshold(), 0.3f) << "the default while it has none";
    // Zero counts as a value of its own and not as "none set", so the later change of the default
    // must not show through.
    sphere->setSleepEnergyThreshold(0.0f);
    EXPECT_EQ(sphere->getSleepEnergyThreshold(), 0.0f);
    sdk->setParameter(NX_DEFAULT_SLEEP_ENERGY, 0.4f);
    EXPECT_EQ(sphere->getSleepEnergyThreshold(), 0.0f) << "its own stays";
    // A refused value leaves the earlier threshold in place instead of falling back to the
    // default.
    sphere->setSleepEnergyThreshold(std::nanf(""));
    EXPECT_EQ(sphere->getSleepEnergyThreshold(), 0.0f) << "NaN refused";
    sphere->setSleepEnergyThreshold(1.5f);
    EXPECT_FLOAT_EQ(sphere->getSleepEnergyThreshold(), 1.5f);
    NxActor* box = CreateStaticBox(NxVec3(0, -5, 0), NxVec3(1, 1, 1));
    ASSERT_NE(box, nullptr);
    // Static actors take no threshold and keep answering 0.
    box->setSleepEnergyThreshold(1.0f);
    EXPECT_EQ(box->getSleepEnergyThreshold(), 0.0f);
}

TEST_F(PhysxActor, ReleaseAndGroups)
{
    NxActor* box = CreateDynamicBox(NxVec3(0, 5, 0), NxVec3(1, 1, 1), 1, 1);
    EXPECT_EQ(scene->getNbActors(), 1u);
    // The actor's group and the shape's group are separate numbers: 4 here, and 7 on the shape
    // below.
    box->setGroup(4);
    EXPECT_EQ(box->getGroup(), 4);
    ASSERT_EQ(box->getNbShapes(), 1u);
    NxShape* shape = box->getShapes()[0];
    EXPECT_EQ(&shape->getActor(), box);
    EXPECT_EQ(shape->getType(), NX_SHAPE_BOX);
    ASSERT_NE(shape->isBox(), nullptr);
    EXPECT_EQ(shape->isBox()->getDimensions(), NxVec3(1, 1, 1));
    shape->setGroup(7);
    EXPECT_EQ(shape->getGroup(), 7);
    // Both box and shape are gone after this call, so only the scene may be asked from here on.
    scene->releaseActor(*box);
    EXPECT_EQ(scene->getNbActors(), 0u);
}

// Kinematic bodies may be made of collision meshes (moving level pieces);
// they stay kinematic and carry what lies on them.
TEST_F(PhysxActor, KinematicMeshLiftsABall)
{
    NxTriangleMeshShapeDesc shape;
    shape.meshData = CreateFloorMesh(0, 10);
    NxBodyDesc body;
    body.mass = 10;
    body.flags |= NX_BF_KINEMATIC;
    NxActorDesc desc;
    desc.shapes.pushBack(&shape);
    desc.body = &body;
    NxActor* lift = scene->createActor(desc);
    ASSERT_NE(lift, nullptr);
    // A mesh may only belong to a kinematic body, so clearing the flag is ignored. This matches
    // createActor, which refuses a simulated mesh body.
    lift->clearBodyFlag(NX_BF_KINEMATIC);
    EXPECT_TRUE(lift->readBodyFlag(NX_BF_KINEMATIC)) << "a mesh body cannot be simulated";
    NxActor* ball = CreateDynamicSphere(NxVec3(0, 1.2f, 0), 1, 1);
    for (int tick = 0; tick < 60; ++tick) {
        // Rises 0.1 per step to 6 after 60 steps. The ball of radius 1 should then have its centre
        // at 7.
        lift->moveGlobalPosition(NxVec3(0, 0.1f * float(tick + 1), 0));
        Tick();
    }
    EXPECT_NEAR(lift->getGlobalPosition().y, 6.0f, 1e-4f);
    EXPECT_NEAR(ball->getGlobalPosition().y, 7.0f, 0.2f) << "rides on the lift";
    NxRaycastHit hit;
    // The ray goes down at x 5, z 5, clear of the ball in the middle, so it can only meet the
    // mesh. A hit at 6 shows that the collision shape moved along with the body.
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(5, 20, 5), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.worldImpact.y, 6.0f, 1e-4f);
}

// Ten crates of 2 units stacked on a box under the game's gravity stand and
// fall asleep when their bodies ask for the layouts' five solver iterations;
// asking for one, the stack is solved too loosely and leans over.
TEST_F(PhysxActor, SolverIterationCountsAreHonoured)
{
    ASSERT_NE(CreateStaticBox(NxVec3(0, -1, 0), NxVec3(50, 1, 50)), nullptr);
    for (NxU32 count : {5u, 1u}) {
        std::vector<NxActor*> stack;
        for (int i = 0; i < 10; ++i) {
            NxBoxShapeDesc box;
            box.dimensions = NxVec3(1, 1, 1);
            box.group = 1;
            NxBodyDesc body;
            body.mass = 20;
            body.solverIterationCount = count;
            NxActorDesc desc;
            desc.shapes.pushBack(&box);
            desc.body = &body;
            // The centres are at 1, 3 and so on up to 19, so the faces touch with neither gap nor
            // overlap and no crate is pushed at the start.
            desc.globalPose.t = NxVec3(0, 1.0f + 2.0f * float(i), 0);
            stack.push_back(scene->createActor(desc));
            ASSERT_NE(stack.back(), nullptr);
        }
        const NxVec3 top = stack.back()->getGlobalPosition();
        float drift = 0;
        for (int tick = 0; tick < 600; ++tick) {
            Tick();
            // Keeps the greatest distance of the top crate from its starting place over ten
            // seconds. A lean anywhere in the stack shows most at the top.
            drift = std::max(drift, stack.back()->getGlobalPosition().distance(top));
        }
        if (count == 5) {
            EXPECT_LT(drift, 0.5f);
            for (NxActor* crate : stack) {
                EXPECT_TRUE(crate->isSleeping());
            }
        } else {
            EXPECT_GT(drift, 1.0f);
        }
        // Clears the place for the second stack, which is built at the same positions.
        for (NxActor* crate : stack) {
            scene->releaseActor(*crate);
        }
    }
}
