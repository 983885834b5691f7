#include "tests/platform/physx/PhysxTestWorld.h"
#include "tools/ToolCollisionMeshWriter.h"

class PhysxMaterial : public PhysxTestWorld {
protected:
    struct Bounce {
        float down = 0.0f;  // fastest fall before the first rise
        float up = 0.0f;    // fastest rise
    };

    // Runs 40 ticks and reads each ball's speeds between steps.
    std::vector<Bounce> Bounces(const std::vector<NxActor*>& balls)
    {
        std::vector<Bounce> bounces(balls.size());
        for (int tick = 0; tick < 40; ++tick) {
            Tick();
            for (size_t i = 0; i < balls.size(); ++i) {
                const float vy = balls[i]->getLinearVelocity().y;
                if (bounces[i].up == 0.0f) {
                    bounces[i].down = std::max(bounces[i].down, -vy);
                }
                bounces[i].up = std::max(bounces[i].up, vy);
            }
        }
        return bounces;
    }
};

TEST_F(PhysxMaterial, IndicesDescriptionsAndDefault)
{
    NxMaterial* standard = scene->getMaterialFromIndex(0);
    ASSERT_NE(standard, nullptr) << "material 0 always exists";
    EXPECT_EQ(scene->getNbMaterials(), 1u);

    NxMaterialDesc desc;
    desc.restitution = 0.25f;
    desc.staticFriction = 0.5f;
    desc.dynamicFriction = 0.4f;
    desc.dirOfAnisotropy = NxVec3(0, 0, 1);
    desc.flags = NX_MF_ANISOTROPIC | NX_MF_DISABLE_FRICTION;
    NxMaterial* first = scene->createMaterial(desc);
    NxMaterial* second = scene->createMaterial(NxMaterialDesc());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getMaterialIndex(), 1);
    EXPECT_EQ(second->getMaterialIndex(), 2);
    EXPECT_EQ(scene->getMaterialFromIndex(2), second);
    EXPECT_EQ(scene->getMaterialFromIndex(3), nullptr);

    NxMaterialDesc saved;
    first->saveToDesc(saved);
    EXPECT_FLOAT_EQ(saved.restitution, 0.25f);
    EXPECT_FLOAT_EQ(saved.staticFriction, 0.5f);
    EXPECT_FLOAT_EQ(saved.dynamicFriction, 0.4f);
    EXPECT_EQ(saved.dirOfAnisotropy, NxVec3(0, 0, 1));
    EXPECT_EQ(saved.flags, NxU32(NX_MF_ANISOTROPIC | NX_MF_DISABLE_FRICTION));
    EXPECT_EQ(saved.frictionCombineMode, NX_CM_AVERAGE);

    first->setRestitution(0.75f);
    first->setFlags(2);
    first->saveToDesc(saved);
    EXPECT_FLOAT_EQ(saved.restitution, 0.75f);
    EXPECT_EQ(saved.flags, 2u);

    // A released index is given out again; material 0 stays.
    scene->releaseMaterial(*first);
    EXPECT_EQ(scene->getMaterialFromIndex(1), nullptr);
    scene->releaseMaterial(*standard);
    EXPECT_EQ(scene->getMaterialFromIndex(0), standard);
    NxMaterial* third = scene->createMaterial(NxMaterialDesc());
    EXPECT_EQ(third->getMaterialIndex(), 1);
}

TEST_F(PhysxMaterial, InvalidDescriptionsAreRefused)
{
    struct Case {
        const char* rule;
        NxMaterialDesc desc;
    } cases[3];
    cases[0].rule = "negative friction";
    cases[0].desc.staticFriction = -1;
    cases[1].rule = "restitution above 1";
    cases[1].desc.restitution = 1.5f;
    cases[2].rule = "anisotropic without a unit direction";
    cases[2].desc.flags = NX_MF_ANISOTROPIC;
    cases[2].desc.dirOfAnisotropy = NxVec3(0, 0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(scene->createMaterial(c.desc), nullptr) << c.rule;
    }
}

// Restitution combines as the average by default and by the higher mode of
// the two materials otherwise: a lively ball on a dead floor bounces half as
// high as on a lively floor with the max mode.
TEST_F(PhysxMaterial, CombineModesDecideTheBounce)
{
    NxMaterialDesc lively;
    lively.restitution = 1.0f;
    NxMaterialDesc dead;
    dead.restitution = 0.0f;
    NxMaterial* ball = scene->createMaterial(lively);
    NxMaterial* floorAverage = scene->createMaterial(dead);
    dead.restitutionCombineMode = NX_CM_MAX;
    NxMaterial* floorMax = scene->createMaterial(dead);
    CreateStaticBox(NxVec3(0, -5, 0), NxVec3(10, 5, 10), floorAverage->getMaterialIndex());
    CreateStaticBox(NxVec3(100, -5, 0), NxVec3(10, 5, 10), floorMax->getMaterialIndex());
    NxActor* onAverage = CreateDynamicSphere(NxVec3(0, 6, 0), 1, 1, ball->getMaterialIndex());
    NxActor* onMax = CreateDynamicSphere(NxVec3(100, 6, 0), 1, 1, ball->getMaterialIndex());
    float upAverage = 0, upMax = 0;
    for (int tick = 0; tick < 40; ++tick) {
        Tick();
        upAverage = std::max(upAverage, onAverage->getLinearVelocity().y);
        upMax = std::max(upMax, onMax->getLinearVelocity().y);
    }
    EXPECT_GT(upMax, 20.0f);
    EXPECT_NEAR(upAverage / upMax, 0.5f, 0.1f);
}

// Each restitution combine mode gives its own bounce: ball 0.8 on floor 0.5
// rebounds at 0.65 (average), 0.5 (min), 0.4 (multiply) or 0.8 (max) of the
// speed it lands with.
TEST_F(PhysxMaterial, EveryRestitutionCombineMode)
{
    NxMaterialDesc ballDesc;
    ballDesc.restitution = 0.8f;
    NxMaterial* ballMaterial = scene->createMaterial(ballDesc);
    struct Case {
        NxCombineMode mode;
        float expected;
    } cases[] = {
        {NX_CM_AVERAGE, 0.65f},
        {NX_CM_MIN, 0.5f},
        {NX_CM_MULTIPLY, 0.4f},
        {NX_CM_MAX, 0.8f},
    };
    std::vector<NxActor*> balls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        NxMaterialDesc floorDesc;
        floorDesc.restitution = 0.5f;
        floorDesc.restitutionCombineMode = cases[i].mode;
        NxMaterial* floor = scene->createMaterial(floorDesc);
        const float x = 100.0f * float(i);
        CreateStaticBox(NxVec3(x, -5, 0), NxVec3(10, 5, 10), floor->getMaterialIndex());
        balls.push_back(CreateDynamicSphere(NxVec3(x, 6, 0), 1, 1, ballMaterial->getMaterialIndex()));
    }
    const std::vector<Bounce> bounces = Bounces(balls);
    // Speeds are read between steps: gravity takes a little off the rebound.
    for (size_t i = 0; i < balls.size(); ++i) {
        ASSERT_GT(bounces[i].down, 20.0f);
        EXPECT_NEAR(bounces[i].up / bounces[i].down, cases[i].expected, 0.08f) << "mode " << cases[i].mode;
    }
    EXPECT_GT(bounces[0].up, bounces[1].up + 1.0f) << "average above min";
    EXPECT_GT(bounces[1].up, bounces[2].up + 1.0f) << "min above multiply";
    EXPECT_GT(bounces[3].up, bounces[0].up + 1.0f) << "max above average";
}

// On a collision mesh or a height field the material of the triangle met
// decides the bounce, not the material of the shape: a lively ball bounces
// back whole from a lively triangle and half from a dead one.
TEST_F(PhysxMaterial, TheTriangleMetDecidesTheBounce)
{
    NxMaterial* lively = CreateMaterial(1.0f, 0);
    NxMaterial* dead = CreateMaterial(0.0f, 0);
    enum Surface { MESH, HEIGHT_FIELD };
    struct Case {
        Surface surface;
        NxMaterial* triangles;
        NxMaterial* shape;
        float expected;  // rebound over landing speed
    } cases[] = {
        {MESH, lively, dead, 1.0f},
        {MESH, dead, lively, 0.5f},
        {HEIGHT_FIELD, lively, dead, 1.0f},
        {HEIGHT_FIELD, dead, lively, 0.5f},
    };
    std::vector<NxActor*> balls;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const float x = 100.0f * float(i);
        const NxMaterialIndex triangles = c.triangles->getMaterialIndex();
        NxActorDesc actor;
        NxTriangleMeshShapeDesc meshShape;
        NxHeightFieldShapeDesc fieldShape;
        if (c.surface == MESH) {
            CToolCollisionMeshWriter writer;
            writer.SetTriangleMaterials(true);
            const uint32_t a = writer.AddVertex(-10, 0, -10), b = writer.AddVertex(10, 0, -10);
            const uint32_t d = writer.AddVertex(10, 0, 10), e = writer.AddVertex(-10, 0, 10);
            writer.AddTriangle(a, d, b, triangles);
            writer.AddTriangle(a, e, d, triangles);
            meshShape.meshData = PhysxLoadMesh(*sdk, writer.Build());
            ASSERT_NE(meshShape.meshData, nullptr);
            meshShape.materialIndex = c.shape->getMaterialIndex();
            actor.shapes.pushBack(&meshShape);
            actor.globalPose.t = NxVec3(x, 0, 0);
        } else {
            std::vector<NxHeightFieldSample> samples(9);
            for (NxHeightFieldSample& s : samples) {
                s.height = 0;
                s.materialIndex0 = s.materialIndex1 = NxU8(triangles);
                s.tessFlag = 0;
                s.unused = 0;
            }
            NxHeightFieldDesc desc;
            desc.nbRows = 3;
            desc.nbColumns = 3;
            desc.sampleStride = sizeof(NxHeightFieldSample);
            desc.samples = samples.data();
            desc.thickness = -1;
            fieldShape.heightField = sdk->createHeightField(desc);
            ASSERT_NE(fieldShape.heightField, nullptr);
            fieldShape.rowScale = 10;
            fieldShape.columnScale = 10;
            fieldShape.holeMaterial = 127;
            fieldShape.materialIndex = c.shape->getMaterialIndex();
            actor.shapes.pushBack(&fieldShape);
            actor.globalPose.t = NxVec3(x - 10, 0, -10);
        }
        ASSERT_NE(scene->createActor(actor), nullptr) << "case " << i;
        balls.push_back(CreateDynamicSphere(NxVec3(x, 6, 0), 1, 1, lively->getMaterialIndex()));
    }
    const std::vector<Bounce> bounces = Bounces(balls);
    for (size_t i = 0; i < balls.size(); ++i) {
        ASSERT_GT(bounces[i].down, 20.0f) << "case " << i;
        EXPECT_NEAR(bounces[i].up / bounces[i].down, cases[i].expected, 0.1f) << "case " << i;
    }
}

// Friction is chosen per contact from the pair of materials met: crates of
// three materials slide over one floor and stop after v^2 / (2 mu g), and a
// crate whose static friction is above the slope's tangent and whose
// dynamic friction is below it stays where it was put.
TEST_F(PhysxMaterial, EachPairOfMaterialsGivesItsOwnFriction)
{
    const float gravity = 92.0f;
    const float speed = 20.0f;
    NxMaterialDesc floorDesc;
    NxMaterial* floor = scene->createMaterial(floorDesc);
    CreateStaticBox(NxVec3(0, -5, 0), NxVec3(200, 5, 200), floor->getMaterialIndex());
    struct Case {
        float staticFriction;
        float dynamicFriction;
    } cases[] = {{0.1f, 0.1f}, {0.6f, 0.3f}, {0.6f, 0.6f}};
    std::vector<NxActor*> sliders;
    for (size_t i = 0; i < std::size(cases); ++i) {
        NxMaterialDesc desc;
        desc.staticFriction = cases[i].staticFriction;
        desc.dynamicFriction = cases[i].dynamicFriction;
        desc.frictionCombineMode = NX_CM_MAX;
        NxMaterial* material = scene->createMaterial(desc);
        NxActor* crate = CreateDynamicBox(NxVec3(-150, 1, 10.0f * float(i)), NxVec3(1, 1, 1), 1);
        crate->getShapes()[0]->setMaterial(material->getMaterialIndex());
        crate->setLinearVelocity(NxVec3(speed, 0, 0));
        sliders.push_back(crate);
    }

    // A slope of 20 degrees (tangent 0.36) with a crate resting on it.
    NxMaterialDesc holdingDesc;
    holdingDesc.staticFriction = 0.6f;
    holdingDesc.dynamicFriction = 0.2f;
    holdingDesc.frictionCombineMode = NX_CM_MAX;
    NxMaterial* holding = scene->createMaterial(holdingDesc);
    const float angle = 20.0f * NxPi / 180.0f;
    NxBoxShapeDesc slopeShape;
    slopeShape.dimensions = NxVec3(10, 1, 10);
    slopeShape.materialIndex = floor->getMaterialIndex();
    NxActorDesc slopeDesc;
    slopeDesc.shapes.pushBack(&slopeShape);
    slopeDesc.globalPose.M.rotZ(angle);
    slopeDesc.globalPose.t = NxVec3(100, 20, 100);
    ASSERT_NE(scene->createActor(slopeDesc), nullptr);
    NxActor* resting = CreateDynamicBox(NxVec3(100, 20, 100) + slopeDesc.globalPose.M * NxVec3(0, 2.01f, 0),
                                        NxVec3(1, 1, 1), 1);
    resting->getShapes()[0]->setMaterial(holding->getMaterialIndex());
    resting->setGlobalOrientation(slopeDesc.globalPose.M);
    const NxVec3 restingStart = resting->getGlobalPosition();

    for (int tick = 0; tick < 120; ++tick) {
        Tick();
    }
    for (size_t i = 0; i < sliders.size(); ++i) {
        const float expected = speed * speed / (2 * cases[i].dynamicFriction * gravity);
        const float travelled = sliders[i]->getGlobalPosition().x + 150;
        EXPECT_NEAR(travelled, expected, 0.2f * expected) << "case " << i;
    }
    EXPECT_LT(resting->getGlobalPosition().distance(restingStart), 0.3f) << "static friction holds it";
}
