/*
 * Checks how the SDK is created and configured, and how a scene turns the time passed to simulate
 * into fixed steps. The PhysxSdk tests create and release an SDK of their own, because they
 * examine creation itself and the scene count. The PhysxTiming tests use the ready scene of
 * PhysxTestWorld and read the number of steps from the speed of a falling sphere. Time left over
 * from one simulate call goes into the next, so the order of the calls matters there.
 */
#include "tests/platform/physx/PhysxTestWorld.h"

TEST(PhysxSdk, CreationChecksVersionAndDescription)
{
    struct Case {
        const char* rule;
        NxU32 version;
        NxU32 pageSize;
        NxSDKCreateError error;
    } cases[] = {
        {"the one version", NX_PHYSICS_SDK_VERSION, 65536, NXCE_NO_ERROR},
        {"another version", 0x02070300, 65536, NXCE_WRONG_VERSION},
        {"page size not a power of two", NX_PHYSICS_SDK_VERSION, 1000, NXCE_DESCRIPTOR_INVALID},
    };
    for (const Case& c : cases) {
        NxPhysicsSDKDesc desc;
        desc.hwPageSize = c.pageSize;
        desc.flags = 3;
        // Starts with a code that no case expects, so a creation that never writes its result
        // fails even where success is expected.
        NxSDKCreateError error = NXCE_BUNDLE_ERROR;
        NxPhysicsSDK* sdk = NxCreatePhysicsSDK(c.version, nullptr, nullptr, desc, &error,
                                               "0f8e2a54-61b7-4c33-9d0e-5b7a1c2e9f40");
        EXPECT_EQ(error, c.error) << c.rule;
        // A pointer comes back exactly when the code says no error, so callers may test either.
        EXPECT_EQ(sdk != nullptr, c.error == NXCE_NO_ERROR) << c.rule;
        if (sdk != nullptr) {
            sdk->release();
        }
    }
}

TEST(PhysxSdk, ParametersAndDebugger)
{
    // The last argument shows that the error output is optional.
    NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), nullptr);
    ASSERT_NE(sdk, nullptr);
    EXPECT_TRUE(sdk->setParameter(NX_SKIN_WIDTH, 0.1f));
    EXPECT_TRUE(sdk->setParameter(NX_DEFAULT_SLEEP_ENERGY, 0.2f));
    // Negative values are kept as they are, as the read below confirms.
    EXPECT_TRUE(sdk->setParameter(NX_BOUNCE_THRESHOLD, -3));
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_SKIN_WIDTH), 0.1f);
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_DEFAULT_SLEEP_ENERGY), 0.2f);
    EXPECT_FLOAT_EQ(sdk->getParameter(NX_BOUNCE_THRESHOLD), -3);
    EXPECT_FALSE(sdk->setParameter(NxParameter(2), 1.0f)) << "unknown parameter";

    // The debugger is never connected, whatever is asked.
    NxRemoteDebugger* debugger = sdk->getFoundationSDK().getRemoteDebugger();
    ASSERT_NE(debugger, nullptr);
    debugger->connect("localhost", NX_DBG_DEFAULT_PORT, NX_DBG_EVENTMASK_EVERYTHING);
    EXPECT_FALSE(debugger->isConnected());

    NxSceneDesc bad;
    // A scene description without a positive step limit is refused with null. The refused scene
    // must not count either, so getNbScenes gives 1 after the valid one.
    bad.maxTimestep = 0;
    EXPECT_EQ(sdk->createScene(bad), nullptr);
    NxScene* scene = sdk->createScene(NxSceneDesc());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(sdk->getNbScenes(), 1u);
    sdk->releaseScene(*scene);
    EXPECT_EQ(sdk->getNbScenes(), 0u);
    sdk->release();
}

// Adds nothing to the fixture and just gives the timing tests a suite name of their own.
class PhysxTiming : public PhysxTestWorld {};

// The fixed step runs whole steps of 1/60 s, at most one per simulate call;
// a falling sphere's velocity shows how many ran.
TEST_F(PhysxTiming, FixedStepsCountedByFallingSphere)
{
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 100, 0), 1, 1);
    ASSERT_NE(sphere, nullptr);
    // The speed gained in one step under gravity 92, about 1.533. Dividing the fall speed by it
    // gives the number of steps run.
    const float step = 92.0f / 60.0f;
    struct Case {
        float dt;
        float expectedSpeed;
    } cases[] = {
        {0.0f, 0},        // paused: nothing runs
        {0.01f, 0},       // below one step
        {0.01f, step},    // the two add up to one step
        {0.04f, 2 * step},  // two steps owed: one runs, a whole step is dropped
        {0.01f, 3 * step},  // the part of a step kept adds up again
    };
    // The cases build on one another. After 0.01 twice, one step runs and 0.0033 s stay. Adding
    // 0.04 makes 0.0433, two steps and 0.01 s: one step runs, one is dropped and 0.01 is kept. The
    // last 0.01 makes 0.02, enough for the third step.
    for (const Case& c : cases) {
        scene->simulate(c.dt);
        scene->flushStream();
        // Succeeds even when the call was too short to run a step: a simulate call always leaves a
        // result to fetch.
        EXPECT_TRUE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true));
        EXPECT_NEAR(-sphere->getLinearVelocity().y, c.expectedSpeed, 1e-3f) << "after dt " << c.dt;
    }
    // Each simulate above had its fetch, so one more finds nothing, and even with the blocking
    // flag it must return.
    EXPECT_FALSE(scene->fetchResults(NX_RIGID_BODY_FINISHED, true)) << "nothing pending";
}

TEST_F(PhysxTiming, SeveralStepsPerCallWhenAllowed)
{
    // Raises the limit from the fixture's 1 step per call to 8, so time that is owed gets run
    // instead of dropped.
    scene->setTiming(1.0f / 60.0f, 8, NX_TIMESTEP_FIXED);
    NxActor* sphere = CreateDynamicSphere(NxVec3(0, 100, 0), 1, 1);
    // 0.04 s holds two whole steps of 0.0167 and leaves 0.0067.
    scene->simulate(0.04f);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    EXPECT_NEAR(sphere->getLinearVelocity().y, -2 * 92.0f / 60.0f, 1e-3f);
    // Too short for a step by itself. With the 0.0067 left over it comes to 0.0172, just above
    // 0.0167, so a third step shows that the rest was kept.
    scene->simulate(0.0105f);
    scene->fetchResults(NX_RIGID_BODY_FINISHED, true);
    EXPECT_NEAR(sphere->getLinearVelocity().y, -3 * 92.0f / 60.0f, 1e-3f) << "0.0067 s were carried over";
}
