// Actor layouts and actors: shapes and body settings as the engine gets them,
// the conventions of transforms and local poses, every actor operation, and
// the rules' grenade and smoke-sphere layouts in the test level world.
#include "physics/PskActorLayoutNX.h"
#include "physics/PskActorNX.h"
#include "physics/PskMainNX.h"
#include "physics/PskMaterialNX.h"
#include "physics/PskTriangleMesh.h"
#include "tests/support/PskTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Pose with no rotation, only a translation. Tests that place actors with it do not depend on
// which way a rotation is stored.
CMatMatrix43 At(float x, float y, float z)
{
    return CMatMatrix43(CMatMatrix33::Identity, CMatVector3(x, y, z));
}

// Row-vector rotation about z: the x axis turns towards +y.
CMatMatrix33 RotationZ(float angle)
{
    // The sine lands in row0.y: an angle of 0.5 gives row0 = (0.878, 0.479, 0). The tests below
    // read row0.y to tell a rotation from its transpose, which has the sine there with the other
    // sign.
    const float c = std::cos(angle), s = std::sin(angle);
    return CMatMatrix33(CMatVector3(c, s, 0), CMatVector3(-s, c, 0), CMatVector3(0, 0, 1));
}

// Looks into the engine description behind a layout, so a setting can be checked without making an
// actor. The body pointer is dereferenced unchecked: call it only for layouts that are not static,
// since a static one has a null body.
const NxBodyDesc& BodyOf(CPskActorLayout* layout)
{
    return *static_cast<CPskActorLayoutNX*>(layout)->GetActorDescription().body;
}

// Records what EnumerateShapes reports.
class CShapeRecorder : public CPskShapeVisitor {
public:
    void VisitBox(uint16_t material, const CMatMatrix43& pose, const CMatVector3& extents) override
    {
        // Every visit appends its word and a trailing space, so one string comparison checks which
        // shapes came, how many and in what order.
        kinds += "box ";
        lastMaterial = material;
        // Of all the visits only this one keeps the pose. lastPose therefore still holds the box's
        // pose after spheres, capsules and other shapes have been reported.
        lastPose = pose;
        boxExtents = extents;
    }
    void VisitSphere(uint16_t material, const CMatMatrix43&, float radius) override
    {
        kinds += "sphere ";
        // Shared with the box and capsule visits, so the last of the three to be reported wins.
        // The height field and mesh visits leave it alone.
        lastMaterial = material;
        sphereRadius = radius;
    }
    void VisitCapsule(uint16_t material, const CMatMatrix43&, float radius, float height) override
    {
        kinds += "capsule ";
        lastMaterial = material;
        capsuleRadius = radius;
        capsuleHeight = height;
    }
    void VisitHeightField(uint16_t, const CMatMatrix43&, const CMatVector3& extents, uint32_t rows, uint32_t columns,
                          const std::vector<float>& heights) override
    {
        kinds += "heightfield ";
        fieldExtents = extents;
        fieldRows = rows;
        fieldColumns = columns;
        // Copies the vector, so the test can read the heights after EnumerateShapes has returned.
        fieldHeights = heights;
    }
    void VisitTriangleMesh(uint16_t, const CMatMatrix43&, const std::vector<uint32_t>& indices,
                           const std::vector<CMatVector3>& vertices) override
    {
        kinds += "mesh ";
        meshIndices = indices;
        // Only the number of vertices is kept; their positions are not checked through this
        // recorder.
        meshVertexCount = uint32_t(vertices.size());
    }

    std::string kinds;
    uint16_t lastMaterial = 0;
    CMatMatrix43 lastPose;
    CMatVector3 boxExtents;
    float sphereRadius = 0, capsuleRadius = 0, capsuleHeight = 0;
    CMatVector3 fieldExtents;
    uint32_t fieldRows = 0, fieldColumns = 0;
    std::vector<float> fieldHeights;
    std::vector<uint32_t> meshIndices;
    uint32_t meshVertexCount = 0;
};

// Height-field records, column after column, all with one slot.
std::vector<uint8_t> FieldRecords(uint32_t rows, uint32_t columns, uint8_t slot, int16_t (*height)(uint32_t, uint32_t))
{
    // Starts from zeroes, so the bytes of a record after the first three stay 0.
    std::vector<uint8_t> records(size_t(rows) * columns * PSK_HEIGHT_FIELD_RECORD_SIZE, 0);
    for (uint32_t j = 0; j < columns; ++j) {
        for (uint32_t i = 0; i < rows; ++i) {
            // The column is the outer index: with 3 rows, the sample at row 1, column 2 is record
            // 2 * 3 + 1 = 7.
            uint8_t* record = &records[(size_t(j) * rows + i) * PSK_HEIGHT_FIELD_RECORD_SIZE];
            // Goes through an unsigned type so that a negative height splits into bytes cleanly:
            // -2 becomes 0xFFFE and is stored low byte first, as FE FF.
            const uint16_t h = uint16_t(height(i, j));
            record[0] = uint8_t(h & 0xFF);
            record[1] = uint8_t(h >> 8);
            // An index into the material list handed to AddHeightField, not an engine material
            // index.
            record[2] = slot;
        }
    }
    return records;
}

// The rules' layouts of combat items: "grenade" for type 6, "smokesphere" for type 2.
CPskActorLayout* MakeGrenadeLayout(CPskMain& main, CPskMaterial*& material)
{
    // The material goes back through the reference parameter beside the returned layout. The
    // caller has to release both.
    material = main.CreateMaterial("grenade");
    material->SetStaticFriction(0.3f, 0.3f);
    material->SetDynamicFriction(0.1f, 0.1f);
    material->SetRestitution(0.2f);
    CPskActorLayout* layout = main.CreateActorLayout("grenade", false, false, PSK_GROUP_DYNAMIC);
    // Radius 0.5 and height 1, where the height leaves out the two round caps: the grenade is 1 +
    // 2 * 0.5 = 2 long.
    layout->AddCapsule(material, 0.5f, 1.0f, CMatMatrix43::Identity);
    layout->SetMass(10.0f);
    return layout;
}

// Static counterpart of the grenade layout: a frictionless sphere of radius 8 in the smoke group.
// Material and layout are handed over in the same way, and the caller releases both.
CPskActorLayout* MakeSmokeLayout(CPskMain& main, CPskMaterial*& material)
{
    material = main.CreateMaterial("smokesphere");
    material->SetStaticFriction(0.0f, 0.0f);
    material->SetDynamicFriction(0.0f, 0.0f);
    material->SetRestitution(0.0f);
    CPskActorLayout* layout = main.CreateActorLayout("smokesphere", true, false, PSK_GROUP_SMOKE);
    layout->AddSphere(material, 8.0f, CMatMatrix43::Identity);
    // Has no effect on the actor, because a static layout has no body to hold a mass.
    layout->SetMass(0.0001f);
    return layout;
}

}  // namespace

TEST(PskActorLayout, GroupCodesAndBodySettings)
{
    PskTestMainPtr main = PskTestMakeMain();
    struct SCase {
        bool isStatic;
        bool kinematic;
        int32_t code;
        uint16_t group;
    };
    // The default code picks the group from the static switch: 0 for static, 1 for everything
    // else, kinematic or not. Any other code, here 4 and 9, is taken as the group itself, whatever
    // the switches say.
    const SCase cases[] = {
        {true, false, PSK_GROUP_CODE_DEFAULT, 0}, {false, false, PSK_GROUP_CODE_DEFAULT, 1},
        {false, true, PSK_GROUP_CODE_DEFAULT, 1}, {false, true, 4, 4},
        {true, false, 9, 9},
    };
    for (const SCase& c : cases) {
        CPskActorLayout* layout = main->CreateActorLayout("layout", c.isStatic, c.kinematic, c.code);
        layout->AddBox(nullptr, CMatVector3(1, 1, 1), CMatMatrix43::Identity);
        layout->SetMass(2.0f);
        CPskActor* actor = main->CreateActor(layout, At(0, 100, 0));
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->GetGroup(), c.group);
        EXPECT_EQ(static_cast<CPskActorLayoutNX*>(layout)->GetGroup(), c.group);
        EXPECT_EQ(layout->IsStatic(), c.isStatic);
        // Compares the whole flags word, so a stray bit set at creation would fail too.
        EXPECT_EQ(actor->flags, (c.isStatic ? PSK_ACTOR_STATIC : 0u) | (c.kinematic ? PSK_ACTOR_KINEMATIC : 0u));
        EXPECT_EQ(layout->userValue, 0);
        actor->Release();
        layout->Release();
    }

    // Nothing has called SetMass on this layout, so the mass of 10 and the 5 solver iterations
    // read below are the values a new layout starts with.
    CPskActorLayout* kinematic = main->CreateActorLayout("k", false, true, 1);
    EXPECT_EQ(BodyOf(kinematic).flags & NX_BF_KINEMATIC, NxU32(NX_BF_KINEMATIC));
    EXPECT_EQ(BodyOf(kinematic).mass, 10.0f);
    EXPECT_EQ(BodyOf(kinematic).solverIterationCount, 5u);
    kinematic->SetKinematic(false);
    EXPECT_EQ(BodyOf(kinematic).flags & NX_BF_KINEMATIC, 0u);

    CPskActorLayout* body = main->CreateActorLayout("b", false, false, 1);
    EXPECT_EQ(BodyOf(body).flags, NxU32(NX_BF_ENERGY_SLEEP_TEST));
    // Axes are numbered 0 to 2. The two bad values come first, while no rotation is frozen yet, so
    // any bit they set by mistake would show in the comparison.
    body->FreezeRotation(3);
    body->FreezeRotation(-1);
    EXPECT_EQ(BodyOf(body).flags, NxU32(NX_BF_ENERGY_SLEEP_TEST));
    // The calls add up: freezing axis 2 keeps the bit of axis 0, and axis 1 stays free.
    body->FreezeRotation(0);
    body->FreezeRotation(2);
    EXPECT_EQ(BodyOf(body).flags, NxU32(NX_BF_ENERGY_SLEEP_TEST | NX_BF_FROZEN_ROT_X | NX_BF_FROZEN_ROT_Z));
    body->SetMass(3.0f);
    body->SetCenterOfMass(CMatVector3(0, 1, 0));
    body->SetLinearDamping(0.5f);
    body->SetAngularDamping(0.25f);
    body->SetDensity(2.0f);
    EXPECT_EQ(BodyOf(body).mass, 3.0f);
    EXPECT_EQ(BodyOf(body).massLocalPose.t, NxVec3(0, 1, 0));
    EXPECT_EQ(BodyOf(body).linearDamping, 0.5f);
    EXPECT_EQ(BodyOf(body).angularDamping, 0.25f);
    // Density belongs to the actor description, unlike the mass and damping values, which sit in
    // the body description.
    EXPECT_EQ(static_cast<CPskActorLayoutNX*>(body)->GetActorDescription().density, 2.0f);

    // A static layout has no body; the body settings do nothing.
    CPskActorLayout* still = main->CreateActorLayout("s", true, false, 0);
    still->SetMass(1.0f);
    still->FreezeRotation(1);
    still->SetKinematic(true);
    EXPECT_EQ(static_cast<CPskActorLayoutNX*>(still)->GetActorDescription().body, nullptr);
    kinematic->Release();
    body->Release();
    still->Release();
}

TEST(PskActorLayout, ShapesAreEnumeratedInListOrderWithAbsoluteSizes)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskMaterial* stone = main->CreateMaterial("stone");
    CPskActorLayout* layout = main->CreateActorLayout("mixed", true, false, 0);

    const std::vector<uint8_t> floor = CPskTestWorld::BuildFloorMesh(0);
    CPskTriangleMesh* mesh = main->CreateTriangleMesh(floor.data(), uint32_t(floor.size()));
    ASSERT_NE(mesh, nullptr);
    // Goes in first but is expected last in the report, so the list order is not the order of the
    // Add calls.
    layout->AddTriangleMesh(mesh);
    // Negative sizes are given on purpose, here and for the sphere and capsule below. They must
    // arrive as their absolute values: (-1, 2, -3) is reported as (1, 2, 3).
    layout->AddBox(stone, CMatVector3(-1, 2, -3), CMatMatrix43(RotationZ(0.5f), CMatVector3(1, 2, 3)));
    layout->AddSphere(stone, -2.0f, CMatMatrix43::Identity);
    layout->AddCapsule(stone, -0.5f, -4.0f, CMatMatrix43::Identity);
    // Gives each sample a value of its own, so swapped rows and columns cannot pass unnoticed: row
    // 1, column 2 holds 12, while row 2, column 1 holds 21.
    const std::vector<uint8_t> records = FieldRecords(3, 4, 0, [](uint32_t i, uint32_t j) {
        return int16_t(10 * i + j);
    });
    // The counts go in as columns, then rows, the reverse of the order FieldRecords takes them in.
    ASSERT_TRUE(layout->AddHeightField({stone}, 4, 3, records.data(), uint32_t(records.size()),
                                       CMatVector3(2, 0.5f, 3), -1.0f));

    CShapeRecorder recorder;
    layout->EnumerateShapes(recorder);
    EXPECT_EQ(recorder.kinds, "box sphere capsule heightfield mesh ");
    EXPECT_EQ(recorder.boxExtents.x, 1.0f);
    EXPECT_EQ(recorder.boxExtents.y, 2.0f);
    EXPECT_EQ(recorder.boxExtents.z, 3.0f);
    EXPECT_EQ(recorder.lastPose.row3.z, 3.0f);
    // Handed in as stored, read back transposed.
    EXPECT_FLOAT_EQ(recorder.lastPose.row0.y, -std::sin(0.5f));
    EXPECT_EQ(recorder.sphereRadius, 2.0f);
    EXPECT_EQ(recorder.capsuleRadius, 0.5f);
    EXPECT_EQ(recorder.capsuleHeight, 4.0f);
    // The capsule is the last shape to write lastMaterial, so this is the material the capsule was
    // given.
    EXPECT_EQ(recorder.lastMaterial, static_cast<CPskMaterialNX*>(stone)->GetEngineIndex());
    EXPECT_EQ(recorder.fieldRows, 3u);
    EXPECT_EQ(recorder.fieldColumns, 4u);
    // The extents span the gaps between samples, not the samples: (3 rows - 1) * 2 = 4 along x and
    // (4 columns - 1) * 3 = 9 along z. The y value is the height scale as passed in.
    EXPECT_FLOAT_EQ(recorder.fieldExtents.x, 4.0f);
    EXPECT_FLOAT_EQ(recorder.fieldExtents.y, 0.5f);
    EXPECT_FLOAT_EQ(recorder.fieldExtents.z, 9.0f);
    // The heights come back row after row, although the records went in column after column, and
    // without the height scale: 12, not 12 * 0.5 = 6.
    ASSERT_EQ(recorder.fieldHeights.size(), 12u);
    EXPECT_EQ(recorder.fieldHeights[1 * 4 + 2], 12.0f);  // row 1, column 2
    // The test floor is two triangles sharing four vertices.
    EXPECT_EQ(recorder.meshIndices.size(), 6u);
    EXPECT_EQ(recorder.meshVertexCount, 4u);

    // Takes out the mesh alone; the other four shapes keep their order and the layout stays
    // usable.
    layout->RemoveTriangleMesh(mesh);
    CShapeRecorder after;
    layout->EnumerateShapes(after);
    EXPECT_EQ(after.kinds, "box sphere capsule heightfield ");
    EXPECT_TRUE(layout->IsValid());
    layout->Release();
    mesh->Release();
    stone->Release();
}

TEST(PskActorLayout, HeightFieldChecksItsRecordsAndMaterials)
{
    PskTestMainPtr main = PskTestMakeMain();
    const auto flat = [](uint32_t, uint32_t) { return int16_t(0); };

    struct SCase {
        uint32_t rows, columns, bytes;
        bool accepted;
    };
    // Each record takes 6 bytes, so a 4 x 4 field needs exactly 96, and 95 is one too few. In the
    // last case rows times columns is 2 to the power of 32, which wraps to 0 in 32 bits: a size
    // check done in 32 bits would let it through.
    const SCase cases[] = {
        {4, 4, 4 * 4 * 6, true},
        {4, 4, 4 * 4 * 6 - 1, false},  // records do not fit the bytes
        {1, 4, 1 * 4 * 6, false},      // the engine needs 2 x 2 samples
        {0x10000, 0x10000, 0xFFFFFFFF, false},
    };
    for (const SCase& c : cases) {
        CPskActorLayout* layout = main->CreateActorLayout("field", true, false, 9);
        // The oversized case claims more bytes than there are: it must fail
        // before reading any.
        std::vector<uint8_t> records(std::min<uint32_t>(c.bytes, 1024), 0);
        // The material list is empty in every case. That alone is no reason to refuse a field, as
        // the first case shows.
        EXPECT_EQ(layout->AddHeightField({}, c.columns, c.rows, records.data(), c.bytes, CMatVector3(1, 1, 1), -1.0f),
                  c.accepted)
            << c.rows << " x " << c.columns;
        layout->Release();
    }

    // Slots name materials; a slot past the list, a null material and an
    // engine index that does not fit 7 bits below the hole index give 0.
    std::vector<CPskMaterial*> made;
    // Makes enough materials to push the engine index of the last one past 126, the largest value
    // the cases below may use.
    for (int i = 0; i < 130; ++i)
        made.push_back(main->CreateMaterial("m" + std::to_string(i)));
    CPskMaterial* low = made[4];
    CPskMaterial* high = made[129];
    // Guards the premise of slot 1. If the engine numbered its materials differently, the loop
    // would no longer test an index that is too large.
    ASSERT_GT(static_cast<CPskMaterialNX*>(high)->GetEngineIndex(), 126);
    const std::vector<CPskMaterial*> slots = {low, high, nullptr};
    // Slot 0 is the usable material, 1 the one with the large index, 2 the null entry, and 3 and 4
    // lie past the end of the three-entry list. Only slot 0 may give an index other than 0.
    for (uint8_t slot = 0; slot < 5; ++slot) {
        CPskActorLayout* layout = main->CreateActorLayout("field", true, false, 9);
        const std::vector<uint8_t> records = FieldRecords(2, 2, slot, flat);
        ASSERT_TRUE(layout->AddHeightField(slots, 2, 2, records.data(), uint32_t(records.size()),
                                           CMatVector3(1, 1, 1), -1.0f));
        CPskActor* actor = main->CreateActor(layout, CMatMatrix43::Identity);
        ASSERT_NE(actor, nullptr);
        NxShape* shape = static_cast<CPskActorNX*>(actor)->GetEngineActor()->getShapes()[0];
        // Reads the sample back from the engine's own height field rather than from the layout, so
        // the whole way from record to engine is covered. A sample carries one material for each
        // of the two triangles of its cell, and both must match.
        const NxHeightFieldSample sample = shape->isHeightField()->getHeightField().getSample(0, 0);
        const uint16_t expected = slot == 0 ? static_cast<CPskMaterialNX*>(low)->GetEngineIndex() : 0;
        EXPECT_EQ(sample.materialIndex0, expected) << int(slot);
        EXPECT_EQ(sample.materialIndex1, expected) << int(slot);
        actor->Release();
        layout->Release();
    }
    for (CPskMaterial* material : made)
        material->Release();
}

TEST(PskActor, TransformsAreRowVectorsAndLocalPosesAsStored)
{
    PskTestMainPtr main = PskTestMakeMain();
    const float angle = 0.5235988f;  // 30 degrees
    // A long bar along x turned by the actor's transform: its far end rises.
    CPskActorLayout* bar = main->CreateActorLayout("bar", true, false, 0);
    bar->AddBox(nullptr, CMatVector3(10, 0.5f, 0.5f), CMatMatrix43::Identity);
    // With the bar's top face 0.5 above its axis, the surface at x = 8 should lie near 8 * tan(30)
    // + 0.5 / cos(30) = 5.2. The limit of 4 below leaves some room.
    CPskActor* turned = main->CreateActor(bar, CMatMatrix43(RotationZ(angle), CMatVector3()));
    ASSERT_NE(turned, nullptr);
    EXPECT_FLOAT_EQ(turned->rotation.row0.y, std::sin(angle));
    const CMatVector3 down(0, -1, 0);
    // The mask has one bit per group, so 1 selects group 0, the group this layout was made with.
    CPskRaycastHit hit = main->RaycastClosest(CMatVector3(8, 20, 0), down, 1, 100.0f, false);
    ASSERT_TRUE(hit.hit);
    EXPECT_GT(hit.position.y, 4.0f);
    // Must go before the second bar is made. Both lie across the ray at x = 8, and the raised one
    // would be hit first.
    turned->Release();

    // The same rotation as a shape's local pose is handed over untransposed:
    // the far end sinks.
    CPskActorLayout* posed = main->CreateActorLayout("posed", true, false, 0);
    posed->AddBox(nullptr, CMatVector3(10, 0.5f, 0.5f), CMatMatrix43(RotationZ(angle), CMatVector3()));
    CPskActor* local = main->CreateActor(posed, CMatMatrix43::Identity);
    ASSERT_NE(local, nullptr);
    hit = main->RaycastClosest(CMatVector3(8, 20, 0), down, 1, 100.0f, false);
    ASSERT_TRUE(hit.hit);
    // The mirrored slope puts the top face near -4.6 + 0.6 = -4 at x = 8. A pose that was
    // transposed on the way would give +5.2 instead.
    EXPECT_LT(hit.position.y, -3.0f);
    bar->Release();
    posed->Release();
}

// The owner kind lives in bits 8 to 15 of the flags, beside the creation bits.
TEST(PskActor, OwnerKindTakesBitsEightToFifteenOfTheFlags)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* layout = main->CreateActorLayout("kind", false, true, 1);
    layout->AddBox(nullptr, CMatVector3(1, 1, 1), CMatMatrix43::Identity);
    CPskActor* actor = main->CreateActor(layout, CMatMatrix43::Identity);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetOwnerKind(), 0);
    // The value has its top bit set, so a kind read back as a signed byte would come out negative
    // and fail.
    actor->SetOwnerKind(0xA5);
    EXPECT_EQ(actor->GetOwnerKind(), 0xA5);
    EXPECT_EQ(actor->flags, 0xA500u | PSK_ACTOR_KINEMATIC);
    // Sets the bit just above the kind's range as a neighbour that must survive. The next call
    // must also clear the old kind first: merely adding 3 to the bits of 0xA5 would leave 0xA7.
    actor->flags |= 0x10000u;
    actor->SetOwnerKind(3);
    EXPECT_EQ(actor->flags, 0x10300u | PSK_ACTOR_KINEMATIC);
    actor->Release();
    layout->Release();
}

TEST(PskActor, CacheFollowsTheBody)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* layout = main->CreateActorLayout("mover", false, true, 4);
    layout->AddCapsule(nullptr, 1.0f, 2.0f, CMatMatrix43::Identity);
    // Starts away from the origin and turned, so the cache must be filled at creation and not on
    // the first update.
    CPskActor* actor = main->CreateActor(layout, CMatMatrix43(RotationZ(0.3f), CMatVector3(1, 2, 3)));
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->position.z, 3.0f);

    // Kinematic moves reach the cache after the step.
    actor->MovePosition(CMatVector3(5, 6, 7));
    actor->MoveOrientation(RotationZ(-0.7f));
    // The move is only a target so far; position keeps its old value until the update has run.
    EXPECT_EQ(actor->position.x, 1.0f);
    main->Update(1.0f / 60.0f);
    EXPECT_NEAR(actor->position.x, 5.0f, 1e-5f);
    EXPECT_NEAR(actor->position.z, 7.0f, 1e-5f);
    // Checks both off-diagonal entries, which have opposite signs: about -0.644 here and +0.644 in
    // row1.x. A cache filled with the transposed matrix would swap them.
    EXPECT_NEAR(actor->rotation.row0.y, std::sin(-0.7f), 1e-5f);
    EXPECT_NEAR(actor->rotation.row1.x, -std::sin(-0.7f), 1e-5f);

    // Set stores at once.
    actor->SetPosition(CMatVector3(-1, -2, -3));
    // Read with no update in between, unlike after the Move calls above.
    EXPECT_EQ(actor->position.y, -2.0f);
    actor->SetOrientation(CMatMatrix33::Identity);
    EXPECT_EQ(actor->rotation.row0.y, 0.0f);
    layout->Release();
}

TEST(PskActor, BodyOperationsReachTheEngine)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* layout = main->CreateActorLayout("ball", false, false, PSK_GROUP_CODE_DEFAULT);
    layout->AddSphere(nullptr, 1.0f, CMatMatrix43::Identity);
    layout->SetMass(2.0f);
    CPskActor* ball = main->CreateActor(layout, At(0, 100, 0));
    ASSERT_NE(ball, nullptr);
    // Gives direct access to the engine's actor, so the checks below see what really arrived there
    // and not just what the wrapper remembers.
    NxActor& engine = *static_cast<CPskActorNX*>(ball)->GetEngineActor();
    EXPECT_EQ(engine.userData, ball);
    EXPECT_TRUE(engine.readBodyFlag(NX_BF_ENERGY_SLEEP_TEST));

    EXPECT_FLOAT_EQ(ball->GetMass(), 2.0f);
    ball->SetMass(4.0f);
    EXPECT_FLOAT_EQ(ball->GetMass(), 4.0f);

    ball->SetLinearVelocity(CMatVector3(1, 2, 3));
    EXPECT_EQ(ball->GetLinearVelocity().z, 3.0f);
    // Momentum uses the mass set a moment ago: 4 * 3 = 12. The layout's mass of 2 would give 6.
    EXPECT_FLOAT_EQ(ball->GetLinearMomentum().z, 12.0f);
    ball->SetAngularVelocity(CMatVector3(0, 1, 0));
    EXPECT_EQ(ball->GetAngularVelocity().y, 1.0f);
    ball->SetLinearDamping(0.5f);
    ball->SetAngularDamping(0.5f);
    ball->SetMaxAngularVelocity(3.0f);
    ball->SetAngularMomentum(CMatVector3());
    ball->AddTorque(CMatVector3(0, 0, 0));
    ball->SetSleepEnergyThreshold(0.1f);
    EXPECT_FLOAT_EQ(ball->GetSleepEnergyThreshold(), 0.1f);
    // Zero is a value like any other and must be read back as 0, not be replaced by a default.
    ball->SetSleepEnergyThreshold(0.0f);
    EXPECT_EQ(ball->GetSleepEnergyThreshold(), 0.0f);
    ball->SetSleepEnergyThreshold(0.1f);

    ball->SetGravity(false);
    EXPECT_TRUE(engine.readBodyFlag(NX_BF_DISABLE_GRAVITY));
    // Clears the velocity set earlier, so that any y velocity after the update could only come
    // from gravity.
    ball->SetLinearVelocity(CMatVector3());
    main->Update(0.1f);
    EXPECT_EQ(ball->GetLinearVelocity().y, 0.0f);
    ball->SetGravity(true);
    EXPECT_FALSE(engine.readBodyFlag(NX_BF_DISABLE_GRAVITY));

    ball->SetSleeping(true);
    EXPECT_TRUE(ball->IsSleeping());
    ball->SetSleeping(false);
    EXPECT_FALSE(ball->IsSleeping());

    // The engine's flag follows the switch in both directions, while the actor's own flag records
    // how it was created.
    ball->SetKinematic(true);
    EXPECT_TRUE(engine.readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(ball->flags & PSK_ACTOR_KINEMATIC, 0u);  // stays as made
    ball->SetKinematic(false);
    EXPECT_FALSE(engine.readBodyFlag(NX_BF_KINEMATIC));

    // The engine's flag has the opposite sense: it is set when collision is off.
    ball->SetCollision(false);
    EXPECT_TRUE(engine.readActorFlag(NX_AF_DISABLE_COLLISION));
    ball->SetCollision(true);
    EXPECT_FALSE(engine.readActorFlag(NX_AF_DISABLE_COLLISION));

    // Ray casts see the actor by its group and raycastable switch.
    const CMatVector3 above(0, 200, 0), down(0, -1, 0);
    // The layout used the default group code and is not static, so the ball is in group 1 and the
    // mask needs bit 1.
    EXPECT_TRUE(main->RaycastClosest(above, down, 1u << 1, 500.0f, false).hit);
    ball->SetRaycastable(false);
    EXPECT_FALSE(main->RaycastClosest(above, down, 1u << 1, 500.0f, false).hit);
    ball->SetRaycastable(true);
    // Changing the group takes effect for ray casts without an update: the old mask misses at once
    // and the mask with bit 7 hits.
    ball->SetGroup(7);
    EXPECT_EQ(ball->GetGroup(), 7);
    EXPECT_FALSE(main->RaycastClosest(above, down, 1u << 1, 500.0f, false).hit);
    const CPskRaycastHit hit = main->RaycastClosest(above, down, 1u << 7, 500.0f, false);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.group, 7);
    // A hit leads back to the wrapper object, not to the engine's actor.
    EXPECT_EQ(hit.entity, ball);
    layout->Release();
}

TEST(PskActor, KinematicSwitchLeavesStaticActorsAlone)
{
    PskTestMainPtr main = PskTestMakeMain();
    CPskActorLayout* layout = main->CreateActorLayout("block", true, false, 0);
    layout->AddBox(nullptr, CMatVector3(1, 1, 1), CMatMatrix43::Identity);
    CPskActor* block = main->CreateActor(layout, At(0, 0, 0));
    ASSERT_NE(block, nullptr);
    // The call must be harmless on an actor without a body: no flag is set, and the mass still
    // reads 0.
    block->SetKinematic(true);
    EXPECT_FALSE(static_cast<CPskActorNX*>(block)->GetEngineActor()->readBodyFlag(NX_BF_KINEMATIC));
    EXPECT_EQ(block->GetMass(), 0.0f);
    layout->Release();
}

TEST(PskActor, GrenadeLeavesWithTheThrowVelocityAndBounces)
{
    CPskTestWorld world;
    ASSERT_TRUE(world.IsBuilt());
    CPskMain& main = world.GetMain();
    CPskMaterial* material = nullptr;
    CPskActorLayout* layout = MakeGrenadeLayout(main, material);
    CPskActor* grenade = main.CreateActor(layout, At(0, 60, 0));
    ASSERT_NE(grenade, nullptr);
    EXPECT_EQ(grenade->GetGroup(), PSK_GROUP_DYNAMIC);
    EXPECT_FLOAT_EQ(grenade->GetMass(), 10.0f);

    // The throwing action hands over velocity x 600.
    const CMatVector3 v(30.0f, 20.0f, -10.0f);
    // The factor 600 is the mass of 10 times 60 steps a second. A force lasting one step changes
    // the velocity by force / mass / 60, so 30 * 600 / 10 / 60 gives back 30.
    grenade->AddForce(MatMultiplyVector3(v, 600.0f));
    world.Step();
    const CMatVector3 after = grenade->GetLinearVelocity();
    EXPECT_NEAR(after.x, v.x, 1e-3f);
    // One step of gravity has already acted: 20 - 92 / 60 is about 18.47.
    EXPECT_NEAR(after.y, v.y - 92.0f / 60.0f, 1e-3f);
    EXPECT_NEAR(after.z, v.z, 1e-3f);

    // Falls onto the floor and comes up again. The floor is a thin mesh that
    // a thrown grenade crosses within one step: the sweep stops it.
    grenade->SetPosition(CMatVector3(0.0f, 40.0f, 0.0f));
    // At this speed the grenade covers 10 units in a step, five times its own length of 2.
    grenade->SetLinearVelocity(CMatVector3(0.0f, -600.0f, 0.0f));
    // A bounce counts only after a fall: the grenade must first be seen going down faster than 20,
    // then up faster than 1. Small jitter at rest reaches neither limit.
    bool fell = false, bounced = false;
    // Ends at the first bounce; 240 steps, or four seconds, are only the upper limit for one that
    // never comes.
    for (int step = 0; step < 240 && !bounced; ++step) {
        world.Step();
        const float vy = grenade->GetLinearVelocity().y;
        fell = fell || vy < -20.0f;
        bounced = fell && vy > 1.0f;
    }
    EXPECT_TRUE(bounced);
    // Rules out an upward velocity gained below the floor.
    EXPECT_GT(grenade->position.y, CPskTestWorld::kFloorHeight);
    grenade->Release();
    layout->Release();
    material->Release();
}

TEST(PskActor, SmokeSphereCollidesWithNothing)
{
    // Runs the same drop with and without the group rule. Each pass builds its own world, so the
    // rule from the second cannot leak into the first or the other way round.
    for (bool combatRules : {false, true}) {
        CPskTestWorld world;
        ASSERT_TRUE(world.IsBuilt());
        CPskMain& main = world.GetMain();
        if (combatRules) {
            // The collision rule is set per pair of groups, so the smoke group is switched off
            // against each group from 0 to 10 in turn.
            for (uint16_t group = 0; group <= 10; ++group)
                main.SetGroupCollision(PSK_GROUP_SMOKE, group, false);
        }
        CPskMaterial* smokeMaterial = nullptr;
        CPskActorLayout* smokeLayout = MakeSmokeLayout(main, smokeMaterial);
        CPskActor* smoke = main.CreateActor(smokeLayout, At(0, 40, 0));
        ASSERT_NE(smoke, nullptr);
        EXPECT_TRUE(smoke->IsStatic());
        EXPECT_EQ(smoke->GetGroup(), PSK_GROUP_SMOKE);

        CPskMaterial* grenadeMaterial = nullptr;
        CPskActorLayout* grenadeLayout = MakeGrenadeLayout(main, grenadeMaterial);
        CPskActor* grenade = main.CreateActor(grenadeLayout, At(0, 70, 0));
        ASSERT_NE(grenade, nullptr);
        // Keeps the lowest point of the whole run, because a grenade that bounces may be higher at
        // the end than it was in between.
        float lowest = grenade->position.y;
        // The 90 steps last 1.5 seconds. A free fall then covers about 0.5 * 92 * 1.5 * 1.5 = 103
        // units, more than the 50 needed to get from 70 to below 20.
        for (int step = 0; step < 90; ++step) {
            world.Step();
            lowest = std::min(lowest, grenade->position.y);
        }
        // With the combat's group rule it drops through the sphere (bottom at
        // 32); without, it stays on top (at 48).
        if (combatRules)
            EXPECT_LT(lowest, 20.0f);
        else
            EXPECT_GT(lowest, 45.0f);
        grenade->Release();
        smoke->Release();
        grenadeLayout->Release();
        smokeLayout->Release();
        grenadeMaterial->Release();
        smokeMaterial->Release();
    }
}
