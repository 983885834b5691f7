/*
 * Drives capsule character controllers through a real scene and checks where they end up: on
 * floors, at walls, on steps, under ceilings, against each other and against loose bodies. Each
 * test gets a new controller manager and a floor, creates controllers through that manager and
 * moves them in small steps. It then reads back positions, collision flags or the hits a report
 * object collected. Simulation ticks appear only where ordinary bodies have to react, since a
 * controller changes place inside move itself.
 */
#include "platform/physx/NxController.h"
#include "tests/platform/physx/PhysxTestWorld.h"

namespace {

// Adds one entry per callback, so a shape touched on many moves is listed many times and the floor
// can be mixed in with a wall. Tests therefore search the list or look at its last entry.
// Answering NX_ACTION_NONE keeps the recording from pushing anything.
struct HitRecorder : public NxUserControllerHitReport {
    NxControllerAction onShapeHit(const NxControllerShapeHit& hit) override
    {
        shapes.push_back(hit.shape);
        return NX_ACTION_NONE;
    }
    NxControllerAction onControllersHit(const NxControllersHit& hit) override
    {
        others.push_back(hit.other);
        return NX_ACTION_NONE;
    }
    std::vector<NxShape*> shapes;
    std::vector<NxController*> others;
};

}  // namespace

class PhysxController : public PhysxTestWorld {
protected:
    void SetUp() override
    {
        PhysxTestWorld::SetUp();
        manager = NxCreateControllerManager(nullptr);
        ASSERT_NE(manager, nullptr);
        // Floor with its top at y = 0.
        floor = CreateStaticBox(NxVec3(0, -1, 0), NxVec3(100, 1, 100));
    }

    void TearDown() override
    {
        // Releasing the manager also frees the controllers still alive, so tests need not release
        // their own. It goes before the base teardown because those controllers were created in
        // the base fixture's scene.
        NxReleaseControllerManager(manager);
        PhysxTestWorld::TearDown();
    }

    // Radius 1, height 2: the capsule reaches 2 below and above its centre.
    NxCapsuleController* Create(const NxVec3& centre, NxUserControllerHitReport* report = nullptr)
    {
        NxCapsuleControllerDesc desc;
        desc.position = NxExtendedVec3(centre.x, centre.y, centre.z);
        desc.radius = 1;
        desc.height = 2;
        desc.stepOffset = 0.8f;
        desc.skinWidth = 0.05f;
        desc.slopeLimit = 0.707f;
        desc.climbingMode = CLIMB_CONSTRAINED;
        desc.callback = report;
        // A refused description comes back as null, which the cast passes through, so callers can
        // check the result.
        return static_cast<NxCapsuleController*>(manager->createController(scene, desc));
    }

    // Walks along x at 0.2 per move, falling at 0.5 per move; returns the
    // flags of the last move.
    NxU32 Walk(NxController& controller, int moves)
    {
        NxU32 flags = 0;
        for (int i = 0; i < moves; ++i) {
            // The downward part presses the capsule onto the floor, which is what raises the DOWN
            // flag on level ground. The mask has one bit per shape group, here all 32 set.
            controller.move(NxVec3(0.2f, -0.5f, 0), 0xFFFFFFFF, 0.0001f, flags, 1);
        }
        return flags;
    }

    NxControllerManager* manager = nullptr;
    NxActor* floor = nullptr;
};

TEST_F(PhysxController, WalksAlongTheFloor)
{
    // The start height is 0 for the floor, 2 for the capsule's reach and 0.05 of skin. From there
    // 20 moves of 0.2 must give x = 4.0, so any drag from the floor contact would show.
    NxCapsuleController* walker = Create(NxVec3(0, 2.05f, 0));
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(manager->getNbControllers(), 1u);
    EXPECT_EQ(manager->getController(0), walker);
    const NxU32 flags = Walk(*walker, 20);
    EXPECT_EQ(flags, NxU32(NXCC_COLLISION_DOWN));
    EXPECT_NEAR(walker->getPosition().x, 4.0, 1e-3);
    EXPECT_NEAR(walker->getPosition().y, 2.05, 0.03) << "stays a skin above the floor";

    // Standing still still finds the floor.
    NxU32 still = 0;
    walker->move(NxVec3(), 0xFFFFFFFF, 0.0001f, still, 1);
    EXPECT_EQ(still, NxU32(NXCC_COLLISION_DOWN));
    manager->updateControllers();
    EXPECT_EQ(walker->getFilteredPosition().x, walker->getPosition().x);
}

TEST_F(PhysxController, StoppedByAWall)
{
    // Centre 6 and half width 1 put the near face at x = 5. Forty moves would reach x = 8 on open
    // floor, but the capsule must stop at 5 - 1 - 0.05 = 3.95.
    NxActor* wall = CreateStaticBox(NxVec3(6, 5, 0), NxVec3(1, 5, 10));
    HitRecorder report;
    NxCapsuleController* walker = Create(NxVec3(0, 2.05f, 0), &report);
    const NxU32 flags = Walk(*walker, 40);
    EXPECT_EQ(flags, NxU32(NXCC_COLLISION_SIDES | NXCC_COLLISION_DOWN));
    EXPECT_NEAR(walker->getPosition().x, 5.0 - 1.0 - 0.05, 0.03) << "a skin short of the wall";
    // The recorder also sees shapes other than the wall, so one match anywhere in the list is
    // enough.
    bool wallReported = false;
    for (NxShape* shape : report.shapes) {
        wallReported = wallReported || &shape->getActor() == wall;
    }
    EXPECT_TRUE(wallReported);

    // Without collision it walks through.
    walker->setCollision(false);
    // From about 3.95 a single move of 5 ends near 8.95, beyond the wall's far face at x = 7, and
    // it must raise no flag at all.
    NxU32 through = 0;
    walker->move(NxVec3(5, 0, 0), 0xFFFFFFFF, 0.0001f, through, 1);
    EXPECT_EQ(through, 0u);
    EXPECT_GT(walker->getPosition().x, 8.0);

    // Groups left out of the move are not in the way.
    walker->setCollision(true);
    walker->setPosition(NxExtendedVec3(0, 2.05, 0));
    // The group decides only whether a move that masks it out ignores the wall. The first walk
    // below keeps the full mask to show that changing the group alone opens no way through.
    wall->getShapes()[0]->setGroup(6);
    Walk(*walker, 40);
    EXPECT_LT(walker->getPosition().x, 5.0) << "every group is active";
    walker->setPosition(NxExtendedVec3(0, 2.05, 0));
    NxU32 flags2 = 0;
    for (int i = 0; i < 40; ++i) {
        // Clearing bit 6 removes the wall but leaves the other groups active. Forty moves then
        // cover the full 8 units.
        walker->move(NxVec3(0.2f, -0.5f, 0), ~(1u << 6), 0.0001f, flags2, 1);
    }
    EXPECT_GT(walker->getPosition().x, 7.9);
}

TEST_F(PhysxController, StepsUpLowStepsOnly)
{
    // A step 0.5 high (below the step offset 0.8) from x = 5, and a ledge
    // 1.5 high from x = 15.
    CreateStaticBox(NxVec3(25, 0.25f, 0), NxVec3(20, 0.25f, 10));
    // The ledge rises from the step's top at 0.5 to 1.5, a climb of 1.0 against an offset of 0.8.
    CreateStaticBox(NxVec3(35, 0.75f, 0), NxVec3(20, 0.75f, 10));
    NxCapsuleController* walker = Create(NxVec3(0, 2.05f, 0));
    Walk(*walker, 40);
    EXPECT_GT(walker->getPosition().x, 7.9) << "climbed the step";
    EXPECT_NEAR(walker->getPosition().y, 2.55, 0.05) << "standing on the step";
    // Sixty more moves would carry the walker from x = 8 to x = 20, so it certainly meets the
    // ledge at 15.
    const NxU32 flags = Walk(*walker, 60);
    EXPECT_EQ(flags & NXCC_COLLISION_SIDES, NxU32(NXCC_COLLISION_SIDES)) << "the ledge is too high";
    EXPECT_LT(walker->getPosition().x, 15.0 - 1.0 + 0.01);
}

TEST_F(PhysxController, CeilingAndOtherControllers)
{
    // The underside is at y = 5. A jump of 3 from 2.05 would put the centre at 5.05, but the
    // capsule's top stops it at 2.95.
    CreateStaticBox(NxVec3(0, 6, 0), NxVec3(5, 1, 5));
    HitRecorder report;
    NxCapsuleController* jumper = Create(NxVec3(0, 2.05f, 0), &report);
    NxU32 flags = 0;
    jumper->move(NxVec3(0, 3, 0), 0xFFFFFFFF, 0.0001f, flags, 1);
    EXPECT_EQ(flags & NXCC_COLLISION_UP, NxU32(NXCC_COLLISION_UP));
    EXPECT_NEAR(jumper->getPosition().y, 5.0 - 2.0 - 0.05, 0.03);

    NxCapsuleController* other = Create(NxVec3(20, 2.05f, 0));
    // The ceiling spans x from -5 to 5, so the jumper is put down clear of it. Sixty moves of 0.25
    // would take it to x = 25, past the other controller; two radii and a skin hold it at 17.95.
    jumper->setPosition(NxExtendedVec3(10, 2.05, 0));
    for (int i = 0; i < 60; ++i) {
        jumper->move(NxVec3(0.25f, -0.5f, 0), 0xFFFFFFFF, 0.0001f, flags, 1);
    }
    EXPECT_NEAR(jumper->getPosition().x, 20.0 - 2.0 - 0.05, 0.05) << "blocked by the other controller";
    ASSERT_FALSE(report.others.empty());
    EXPECT_EQ(report.others.back(), other);

    // Rays do not see controllers; overlap tests see them as dynamic
    // shapes of group 0 while their collision is on.
    NxRaycastHit hit;
    // A ray that saw the controller would stop at its top, y = 4.05, after 5.95 units. Reaching
    // the floor's box takes exactly 10.
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(20, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit)->isBox() !=
                  nullptr,
              true);
    EXPECT_NEAR(hit.distance, 10, 1e-3f);
    const NxSphere atOther(NxVec3(20, 2.05f, 0), 0.5f);
    // The last argument is a mask of groups: 1 selects group 0 and 2 selects group 1. The sphere's
    // lowest point is 1.55 above the floor, so only the controller can answer.
    EXPECT_TRUE(scene->checkOverlapSphere(atOther, NX_DYNAMIC_SHAPES, 1));
    EXPECT_FALSE(scene->checkOverlapSphere(atOther, NX_STATIC_SHAPES, 0xFFFFFFFF));
    EXPECT_FALSE(scene->checkOverlapSphere(atOther, NX_ALL_SHAPES, 2)) << "not in group 1";
    other->setCollision(false);
    EXPECT_FALSE(scene->checkOverlapSphere(atOther, NX_ALL_SHAPES, 0xFFFFFFFF));

    jumper->setHeight(0.5f);
    EXPECT_FLOAT_EQ(jumper->getHeight(), 0.5f);
    jumper->setRadius(0.5f);
    EXPECT_FLOAT_EQ(jumper->getRadius(), 0.5f);
    manager->releaseController(*other);
    EXPECT_EQ(manager->getNbControllers(), 1u);
}

TEST_F(PhysxController, InvalidDescriptionAndAllocator)
{
    // The height is valid, which leaves the zero radius as the reason for the refusal.
    NxCapsuleControllerDesc bad;
    bad.radius = 0;
    bad.height = 1;
    EXPECT_EQ(manager->createController(scene, bad), nullptr);

    // Counts blocks still held: malloc adds one, free takes one off, and a resized block still
    // counts once.
    struct CountingAllocator : public NxUserAllocator {
        void* malloc(size_t size) override { ++live; return std::malloc(size); }
        void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
        void free(void* memory) override { --live; std::free(memory); }
        int live = 0;
    } allocator;
    NxControllerManager* counted = NxCreateControllerManager(&allocator);
    NxCapsuleControllerDesc desc;
    desc.radius = 1;
    desc.height = 1;
    ASSERT_NE(counted->createController(scene, desc), nullptr);
    // One controller accounts for the only live block. Releasing the manager without releasing the
    // controller first must bring the count back to 0.
    EXPECT_EQ(allocator.live, 1);
    NxReleaseControllerManager(counted);
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(PhysxController, PushesBodiesOnlyWhenTheReportSaysSo)
{
    struct PushReport : public NxUserControllerHitReport {
        explicit PushReport(NxControllerAction value) : answer(value) {}
        NxControllerAction onShapeHit(const NxControllerShapeHit&) override { return answer; }
        NxControllerAction onControllersHit(const NxControllersHit&) override { return answer; }
        NxControllerAction answer;
    };
    PushReport push(NX_ACTION_PUSH);
    PushReport keep(NX_ACTION_NONE);
    struct Case {
        NxUserControllerHitReport* report;
        bool moves;
    };
    // A missing report must behave like one that answers NX_ACTION_NONE.
    const Case cases[] = {{&push, true}, {&keep, false}, {nullptr, false}};
    float z = 0;
    for (const Case& c : cases) {
        // The crate's near face is at x = 4. Thirty moves of 0.3 take an unblocked walker to x =
        // 9, with the crate ahead of it, hence the bound of 9 below.
        NxActor* crate = CreateDynamicBox(NxVec3(5, 1, z), NxVec3(1, 1, 1), 1);
        NxCapsuleController* walker = Create(NxVec3(0, 2.05f, z), c.report);
        for (int i = 0; i < 30; ++i) {
            NxU32 flags = 0;
            walker->move(NxVec3(0.3f, -0.5f, 0), 0xFFFFFFFF, 0.0001f, flags, 1);
            Tick();
        }
        if (c.moves) {
            EXPECT_GT(crate->getGlobalPosition().x, 9.0f);
            EXPECT_NEAR(crate->getGlobalPosition().y, 1.0f, 0.1f) << "pushed along the ground only";
        } else {
            EXPECT_NEAR(crate->getGlobalPosition().x, 5.0f, 0.05f);
        }
        manager->releaseController(*walker);
        // Crates stay in the scene after their case, so the next case runs 20 further along z.
        z += 20;
    }
}

TEST_F(PhysxController, BodiesLandOnTheCapsule)
{
    NxCapsuleController* standing = Create(NxVec3(0, 2.05f, 0));
    // The capsule's top: 2.05 + 1 + 1.
    NxActor* ball = CreateDynamicSphere(NxVec3(0, 10, 0), 0.5f, 1);
    for (int i = 0; i < 120; ++i) {
        Tick();
    }
    EXPECT_NEAR(ball->getGlobalPosition().y, 4.05f + 0.5f, 0.1f);
    // Moved away, the capsule takes its body along and the ball drops.
    standing->setPosition(NxExtendedVec3(30, 2.05, 0));
    // A ball at rest may have fallen asleep, and a sleeping body would hang in the air once its
    // support is gone.
    ball->wakeUp(0.4f);
    for (int i = 0; i < 120; ++i) {
        Tick();
    }
    EXPECT_NEAR(ball->getGlobalPosition().y, 0.5f, 0.1f);
}
