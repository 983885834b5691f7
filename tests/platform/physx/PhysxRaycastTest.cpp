/*
 * Casts rays and overlap volumes into small scenes and compares the answers with distances,
 * normals, face numbers and materials worked out by hand. A fresh scene from PhysxTestWorld serves
 * each test: it places actors, queries the scene and reads the shape and hit that come back.
 * Closest-hit queries fill one NxRaycastHit, while all-hit queries pass their hits to a Collector.
 * Collision groups double as selectors, so a query can be narrowed to the actor under test. Most
 * tests query without running a step, so actors stand exactly where they were created.
 */
#include <algorithm>

#include "tests/platform/physx/PhysxTestWorld.h"
#include "tools/ToolCollisionMeshWriter.h"

namespace {

// Keeps a copy of each reported hit so that a test can look at them after the cast. The value
// returned from onHit tells the cast whether to go on, so with keepGoing false it ends at the
// first report.
struct Collector : public NxUserRaycastReport {
    bool onHit(const NxRaycastHit& hit) override
    {
        hits.push_back(hit);
        return keepGoing;
    }
    std::vector<NxRaycastHit> hits;
    bool keepGoing = true;
};

// Serves both as the fields asked for and, in the closest-hit test, as the exact flags expected
// back: a missing or an extra bit fails there.
const NxU32 kAllFields = NX_RAYCAST_SHAPE | NX_RAYCAST_IMPACT | NX_RAYCAST_NORMAL | NX_RAYCAST_DISTANCE |
                         NX_RAYCAST_MATERIAL;

// Compares each component with a tolerance of 1e-3. The checks are non-fatal, so one wrong vector
// shows all its bad components, labelled with the caller's text.
void ExpectVec(const NxVec3& actual, const NxVec3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

}  // namespace

class PhysxRaycast : public PhysxTestWorld {
protected:
    // Height field of 5 x 5 samples, heights i + j, each cell's triangles of
    // materials 10 + (i + j) * 2 and 11 + (i + j) * 2; hole material given.
    NxActor* CreateHeightField(const NxVec3& origin, NxReal rowScale, NxReal columnScale, NxMaterialIndex hole = 127)
    {
        // Samples are stored row by row, sample (i, j) at i * 5 + j. Five samples a side give four
        // cells a side.
        std::vector<NxHeightFieldSample> samples(25);
        for (NxU32 i = 0; i < 5; ++i) {
            for (NxU32 j = 0; j < 5; ++j) {
                NxHeightFieldSample& s = samples[i * 5 + j];
                // Heights are integers, brought to world units by the heightScale of 0.01 below:
                // sample (2, 3) stores 500 and stands at height 5.
                s.height = NxI16((i + j) * 100);
                // The largest values are 26 and 27, at i + j = 8, so no triangle matches the
                // default hole material 127 by accident.
                s.materialIndex0 = NxU8(10 + (i + j) * 2);
                s.materialIndex1 = NxU8(11 + (i + j) * 2);
                // Alternates like a chessboard, so neighbouring cells are split along opposite
                // diagonals and both ways of splitting get tested.
                s.tessFlag = (i + j) & 1;
                s.unused = 0;
            }
        }
        NxHeightFieldDesc desc;
        desc.nbRows = 5;
        desc.nbColumns = 5;
        desc.sampleStride = sizeof(NxHeightFieldSample);
        // The descriptor holds a bare pointer into the vector, which therefore has to live until
        // createHeightField has returned.
        desc.samples = samples.data();
        desc.thickness = -2;
        NxHeightField* field = sdk->createHeightField(desc);
        EXPECT_NE(field, nullptr);
        NxHeightFieldShapeDesc shape;
        shape.heightField = field;
        shape.heightScale = 0.01f;
        shape.rowScale = rowScale;
        shape.columnScale = columnScale;
        shape.holeMaterial = hole;
        // Sits above the seven bits of the sample's material in a reported hit: material 10 comes
        // back as (1 << 7) | 10 = 138.
        shape.materialIndexHighBits = 1;
        // A group of its own lets a ray pick out the terrain with the mask 1u << 9.
        shape.group = 9;
        NxActorDesc actor;
        actor.shapes.pushBack(&shape);
        actor.globalPose.t = origin;
        return scene->createActor(actor);
    }
};

TEST_F(PhysxRaycast, ClosestHitOnMeshFloorBoxesAndSpheres)
{
    // The floor lies at y = 0, the box spans y 0 to 10 and z 18 to 22, and the ball's near side is
    // at z = -18. The distances in the table follow from these: from z = 0 both the box and the
    // ball are 18 away.
    NxActor* floor = CreateMeshActor(CreateFloorMesh(0, 100));
    NxActor* box = CreateStaticBox(NxVec3(0, 5, 20), NxVec3(2, 5, 2), 0, 3);
    NxActor* ball = CreateDynamicSphere(NxVec3(0, 5, -20), 2, 1, 0, 1);
    ball->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    ASSERT_TRUE(floor && box && ball);

    struct Case {
        const char* rule;
        NxVec3 origin;
        NxVec3 direction;
        NxActor* actor;
        NxVec3 impact;
        // Expected to face against the ray, which is why the same floor gives (0, 1, 0) from above
        // and (0, -1, 0) from below.
        NxVec3 normal;
        NxReal distance;
    } cases[] = {
        {"straight down onto the mesh", NxVec3(3, 10, 4), NxVec3(0, -1, 0), floor, NxVec3(3, 0, 4), NxVec3(0, 1, 0), 10},
        {"the mesh from below (two-sided)", NxVec3(3, -4, 4), NxVec3(0, 1, 0), floor, NxVec3(3, 0, 4), NxVec3(0, -1, 0), 4},
        {"the box's near face", NxVec3(0, 5, 0), NxVec3(0, 0, 1), box, NxVec3(0, 5, 18), NxVec3(0, 0, -1), 18},
        {"the box's top", NxVec3(0, 20, 20), NxVec3(0, -1, 0), box, NxVec3(0, 10, 20), NxVec3(0, 1, 0), 10},
        {"the sphere", NxVec3(0, 5, 0), NxVec3(0, 0, -1), ball, NxVec3(0, 5, -18), NxVec3(0, 0, 1), 18},
    };
    for (const Case& c : cases) {
        NxRaycastHit hit;
        NxShape* shape = scene->raycastClosestShape(NxRay(c.origin, c.direction), NX_ALL_SHAPES, hit, 0xFFFFFFFF,
                                                    1000, kAllFields);
        // Fatal, because the next check dereferences the shape.
        ASSERT_NE(shape, nullptr) << c.rule;
        EXPECT_EQ(&shape->getActor(), c.actor) << c.rule;
        EXPECT_EQ(hit.shape, shape) << c.rule;
        ExpectVec(hit.worldImpact, c.impact, c.rule);
        ExpectVec(hit.worldNormal, c.normal, c.rule);
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.rule;
        EXPECT_EQ(hit.flags, kAllFields) << c.rule;
    }
}

TEST_F(PhysxRaycast, FiltersByKindGroupFlagAndDistance)
{
    // The floor is in group 0 and the ray runs parallel to it at y = 5, so it can't be hit. That
    // makes the case for group 0 alone come back empty.
    NxActor* floor = CreateMeshActor(CreateFloorMesh(0, 100), NxVec3(), 0);
    // Its near face is at z = 9, behind the crate's at z = 4, so the wall is found only when the
    // crate is filtered out.
    NxActor* wall = CreateStaticBox(NxVec3(0, 5, 10), NxVec3(5, 5, 1), 0, 8);
    NxActor* crate = CreateDynamicBox(NxVec3(0, 5, 5), NxVec3(1, 1, 1), 1, 4);
    crate->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    const NxRay forward(NxVec3(0, 5, 0), NxVec3(0, 0, 1));
    struct Case {
        const char* rule;
        NxShapesType kind;
        // Bit n admits group n: ~(1u << 4) drops the crate and leaves the wall in group 8 visible.
        NxU32 groups;
        // The limit is inclusive: with the crate's face 4 away, 3.9 finds nothing and 4.0 finds
        // it.
        NxReal maxDist;
        NxActor* expected;
    } cases[] = {
        {"everything: the crate first", NX_ALL_SHAPES, 0xFFFFFFFF, 100, crate},
        {"static only: the wall", NX_STATIC_SHAPES, 0xFFFFFFFF, 100, wall},
        {"dynamic only: the crate", NX_DYNAMIC_SHAPES, 0xFFFFFFFF, 100, crate},
        {"group 4 masked out", NX_ALL_SHAPES, ~(1u << 4), 100, wall},
        {"only group 0: nothing on this ray", NX_ALL_SHAPES, 1u << 0, 100, nullptr},
        {"too short for the crate", NX_ALL_SHAPES, 0xFFFFFFFF, 3.9f, nullptr},
        {"exactly at the crate", NX_ALL_SHAPES, 0xFFFFFFFF, 4.0f, crate},
    };
    for (const Case& c : cases) {
        NxRaycastHit hit;
        NxShape* shape = scene->raycastClosestShape(forward, c.kind, hit, c.groups, c.maxDist);
        // Compares actors rather than shapes, with null standing for a ray that hit nothing.
        EXPECT_EQ(shape != nullptr ? &shape->getActor() : nullptr, c.expected) << c.rule;
    }

    // A shape with ray casts switched off is not seen.
    crate->getShapes()[0]->setFlag(NX_SF_DISABLE_RAYCASTING, true);
    NxRaycastHit hit;
    // Same ray as before, with the group mask and distance left at their defaults: the wall behind
    // must now answer in place of the crate.
    NxShape* shape = scene->raycastClosestShape(forward, NX_ALL_SHAPES, hit);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(&shape->getActor(), wall);
    (void)floor;
}

TEST_F(PhysxRaycast, AllShapesReportsEveryHit)
{
    // Seen from y = 20, the surfaces are the upper box's top at 7, the lower box's top at 3 and
    // the floor at 0, which gives distances 13, 17 and 20.
    NxActor* floor = CreateMeshActor(CreateFloorMesh(0, 100));
    NxActor* lower = CreateStaticBox(NxVec3(0, 2, 0), NxVec3(1, 1, 1));
    NxActor* upper = CreateStaticBox(NxVec3(0, 6, 0), NxVec3(1, 1, 1));
    Collector all;
    const NxU32 count = scene->raycastAllShapes(NxRay(NxVec3(0, 20, 0), NxVec3(0, -1, 0)), all, NX_ALL_SHAPES);
    // A box counts once although the ray also leaves through its underside, so two boxes and the
    // floor make three.
    ASSERT_EQ(count, 3u);
    ASSERT_EQ(all.hits.size(), 3u);
    // Sorted by distance first, so the checks below don't depend on the order in which the hits
    // were reported.
    std::sort(all.hits.begin(), all.hits.end(),
              [](const NxRaycastHit& a, const NxRaycastHit& b) { return a.distance < b.distance; });
    EXPECT_EQ(&all.hits[0].shape->getActor(), upper);
    EXPECT_NEAR(all.hits[0].distance, 13, 1e-3f);
    EXPECT_EQ(&all.hits[1].shape->getActor(), lower);
    EXPECT_NEAR(all.hits[1].distance, 17, 1e-3f);
    EXPECT_EQ(&all.hits[2].shape->getActor(), floor);
    EXPECT_NEAR(all.hits[2].distance, 20, 1e-3f);

    Collector first;
    // The hit whose report returns false is still counted, so the result is 1 and not 0.
    first.keepGoing = false;
    EXPECT_EQ(scene->raycastAllShapes(NxRay(NxVec3(0, 20, 0), NxVec3(0, -1, 0)), first, NX_ALL_SHAPES), 1u)
        << "the report stops the cast";

    // Every triangle the ray passes through is a hit of its own.
    CToolCollisionMeshWriter writer;
    // Three upright triangles stand at z = 50, 60 and 70. Each takes its layer number as material,
    // and being added in that order it has the same number as its face, so distance, faceID and
    // materialIndex can be checked against one another.
    for (int layer = 0; layer < 3; ++layer) {
        const float z = 50.0f + 10.0f * float(layer);
        const uint32_t a = writer.AddVertex(-5, 0, z), b = writer.AddVertex(5, 0, z), c = writer.AddVertex(0, 10, z);
        writer.AddTriangle(a, b, c, uint16_t(layer));
    }
    writer.SetTriangleMaterials(true);
    // Group 2 separates the layers from the actors above. The next ray starts at y = 3, level with
    // the top of the lower box, and its mask 1u << 2 keeps that box out of the result.
    CreateMeshActor(PhysxLoadMesh(*sdk, writer.Build()), NxVec3(), 2);
    Collector layers;
    scene->raycastAllShapes(NxRay(NxVec3(0, 3, 0), NxVec3(0, 0, 1)), layers, NX_STATIC_SHAPES, 1u << 2, 1000);
    ASSERT_EQ(layers.hits.size(), 3u);
    for (const NxRaycastHit& hit : layers.hits) {
        // Works in whatever order the hits arrive, since the face number gives the layer: face 1
        // must be at 60.
        EXPECT_NEAR(hit.distance, 50.0f + 10.0f * float(hit.faceID), 1e-3f);
        EXPECT_EQ(hit.materialIndex, hit.faceID) << "the triangle's own material";
    }
}

TEST_F(PhysxRaycast, HeightFieldImpactsNormalsAndTriangleMaterials)
{
    // Rows along x (scale 10), columns along z with a negative scale, as the
    // terrain places them.
    NxActor* terrain = CreateHeightField(NxVec3(0, 0, 40), 10, -10);
    ASSERT_NE(terrain, nullptr);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // A point inside cell (i, j), well within its first triangle.
            const float fx = 0.7f, fz = (i + j) % 2 == 0 ? 0.2f : 0.1f;
            // The column scale is negative, so z falls from 40 as the column grows. Cell (1, 2) is
            // odd and gives x = 17 and z = 40 - 21 = 19, where the surface is at 1.7 + 2.1 = 3.8.
            const NxVec3 top(10.0f * (float(i) + fx), 50, 40 - 10.0f * (float(j) + fz));
            NxRaycastHit hit;
            NxShape* shape =
                scene->raycastClosestShape(NxRay(top, NxVec3(0, -1, 0)), NX_STATIC_SHAPES, hit, 1u << 9, 100);
            ASSERT_NE(shape, nullptr) << i << "," << j;
            ASSERT_NE(shape->isHeightField(), nullptr);
            // Heights rise by 1 per row and per column: the plane y = u + v.
            EXPECT_NEAR(hit.worldImpact.y, float(i) + fx + float(j) + fz, 1e-3f) << i << "," << j;
            // For cell (1, 2) this is 128 + 16 = 144: the shape's high bits joined to the sample's
            // materialIndex0.
            EXPECT_EQ(hit.materialIndex, (1 << 7) | (10 + (i + j) * 2)) << "first triangle of " << i << "," << j;
            // Two faces per cell, counted with a row stride of 5 samples although a row has 4
            // cells: cell (1, 2) starts at face 2 * 7 = 14. A stride of 4 would be wrong from row
            // 1 on.
            EXPECT_EQ(hit.faceID, NxU32(2 * (i * 5 + j))) << i << "," << j;
            // Surface y = x / 10 - (z - 40) / 10 has the normal (-1, 10, 1) / |..|.
            NxVec3 normal(-1, 10, 1);
            normal.normalize();
            ExpectVec(hit.worldNormal, normal, "height field normal");
        }
    }
    // Second triangle of cell (0, 0) (bit clear: diagonal from (1, 0) to (0, 1)).
    NxRaycastHit hit;
    // The point is at 0.8 of a row and 0.7 of a column. Their sum of 1.5 is past the diagonal at
    // 1, so materialIndex1 = 11 and the odd face number 1 are expected.
    scene->raycastClosestShape(NxRay(NxVec3(8, 50, 40 - 7), NxVec3(0, -1, 0)), NX_STATIC_SHAPES, hit);
    EXPECT_EQ(hit.materialIndex, (1 << 7) | 11);
    EXPECT_EQ(hit.faceID, 1u);

    // A slanted ray finds the surface far along; from below nothing is hit.
    NxShape* slanted = scene->raycastClosestShape(NxRay(NxVec3(-10, 3.5f, 20), NxVec3(1, 0, 0)), NX_ALL_SHAPES, hit);
    ASSERT_NE(slanted, nullptr);
    // At z = 20 the ray runs 2 columns in, so the surface reaches 3.5 at 1.5 rows, which is x =
    // 15, 25 units from the start.
    EXPECT_NEAR(hit.worldImpact.y, 3.5f, 1e-3f);
    // Puts the impact back into the plane equation, row part plus column part: 1.5 + 2 = 3.5.
    EXPECT_NEAR(hit.worldImpact.x / 10 + (40 - hit.worldImpact.z) / 10, 3.5f, 1e-3f);
    // The ray would cross the surface at y = 3 from underneath. A height field is one-sided here,
    // unlike the triangle mesh, which is also hit from below.
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(15, -10, 25), NxVec3(0, 1, 0)), NX_ALL_SHAPES, hit), nullptr);
}

TEST_F(PhysxRaycast, HeightFieldHoles)
{
    // Material 12 is the first triangle of cells with i + j = 1.
    CreateHeightField(NxVec3(), 10, 10, 12);
    NxRaycastHit hit;
    // x = 17, z = 2 is (0.7, 0.2) inside cell (1, 0), on its first triangle, whose material 10 + 1
    // * 2 = 12 equals the hole material.
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(17, 50, 2), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr)
        << "a hole in cell (1, 0)";
    // The same place within cell (0, 0) has material 10, so the field is solid there: the hole
    // takes out matching triangles and not the whole shape.
    EXPECT_NE(scene->raycastClosestShape(NxRay(NxVec3(7, 50, 2), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
}

TEST_F(PhysxRaycast, CapsulesPlanesAndRaysFromInside)
{
    NxCapsuleShapeDesc capsule;
    capsule.radius = 1;
    // This is the length between the centres of the two caps, without the radius. With the local
    // offset of 3 the capsule reaches from y = 3 - 2 - 1 = 0 to y = 3 + 2 + 1 = 6.
    capsule.height = 4;
    capsule.localPose.t = NxVec3(0, 3, 0);
    NxActorDesc desc;
    desc.shapes.pushBack(&capsule);
    desc.globalPose.t = NxVec3(10, 0, 0);
    NxActor* pillar = scene->createActor(desc);
    ASSERT_NE(pillar, nullptr);
    NxPlaneShapeDesc plane;
    plane.normal = NxVec3(0, 1, 0);
    // With the normal pointing up, d is the height of the surface, here y = -10.
    plane.d = -10;
    NxActorDesc ground;
    ground.shapes.pushBack(&plane);
    ASSERT_NE(scene->createActor(ground), nullptr);

    NxRaycastHit hit;
    // The capsule's axis is at x = 10 and its radius is 1, so the side is met at x = 9.
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(0, 3, 0), NxVec3(1, 0, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 9, 1e-3f) << "side of the capsule";
    ExpectVec(hit.worldNormal, NxVec3(-1, 0, 0), "capsule side");
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(10, 20, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 14, 1e-3f) << "top of the capsule: 3 + 2 + 1";
    // Starts 10 units to the side of the capsule, so the plane is the first thing below.
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(0, 0, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 10, 1e-3f) << "the plane";
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(10, 3, 0), NxVec3(0, 0, 1)), NX_ALL_SHAPES, hit), nullptr);
    // Compared exactly: a start inside gives a plain 0, not a small computed distance.
    EXPECT_EQ(hit.distance, 0) << "starting inside";
}

// A ray that starts inside a solid shape hits it at distance 0 on the shape's
// own material, whichever query casts it.
TEST_F(PhysxRaycast, StartInsideHitsCarryTheShapeMaterial)
{
    // All four shapes contain the start point (0.5, 0.5, 0). It is about 0.71 from the centre,
    // within the sphere's radius of 2 and the capsule's of 1.5, and it lies far below the plane's
    // height of 50.
    NxBoxShapeDesc box;
    box.dimensions = NxVec3(2, 2, 2);
    box.materialIndex = 3;
    NxSphereShapeDesc sphere;
    sphere.radius = 2;
    sphere.materialIndex = 4;
    NxCapsuleShapeDesc capsule;
    capsule.radius = 1.5f;
    capsule.height = 3;
    capsule.materialIndex = 5;
    NxPlaneShapeDesc plane;
    plane.d = 50;
    plane.materialIndex = 6;
    const NxShapeDesc* shapes[] = {&box, &sphere, &capsule, &plane};
    // Another shape behind each, of another material.
    CreateStaticBox(NxVec3(0, 0, 10), NxVec3(5, 5, 1), 9);
    for (const NxShapeDesc* shape : shapes) {
        NxActorDesc desc;
        // The list takes non-const pointers, while the table holds const ones so that the expected
        // material can be read from the same descriptor.
        desc.shapes.pushBack(const_cast<NxShapeDesc*>(shape));
        NxActor* actor = scene->createActor(desc);
        ASSERT_NE(actor, nullptr);
        const NxRay ray(NxVec3(0.5f, 0.5f, 0), NxVec3(0, 0, 1));
        NxRaycastHit hit;
        // The box behind has its face at z = 9, so a query that passed over the surrounding shape
        // would report distance 9 and material 9 instead.
        ASSERT_NE(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xFFFFFFFF, 100, kAllFields), nullptr);
        EXPECT_EQ(&hit.shape->getActor(), actor);
        EXPECT_EQ(hit.distance, 0);
        EXPECT_EQ(hit.materialIndex, shape->materialIndex);
        Collector all;
        scene->raycastAllShapes(ray, all, NX_ALL_SHAPES, 0xFFFFFFFF, 100, kAllFields);
        // The surrounding shape and the box behind it make two hits.
        ASSERT_EQ(all.hits.size(), 2u);
        // The order of reports is not assumed: the hit with distance 0 is the one for the
        // surrounding shape.
        const NxRaycastHit& inside = all.hits[0].distance == 0 ? all.hits[0] : all.hits[1];
        EXPECT_EQ(inside.distance, 0);
        EXPECT_EQ(inside.materialIndex, shape->materialIndex);
        // Has to go before the next round, or the old shape would still surround the start and add
        // a third hit.
        scene->releaseActor(*actor);
    }
}

TEST_F(PhysxRaycast, OverlapTests)
{
    // The box's top is at y = 1. A sphere centred at 1.5 has a gap of 0.5 to close, so radius 0.6
    // overlaps and 0.4 doesn't.
    CreateStaticBox(NxVec3(0, 0, 0), NxVec3(1, 1, 1), 0, 0);
    // The ball reaches to x = 11, and the test sphere at 11.5 with radius 1 reaches back to 10.5,
    // so they overlap by half a unit and the box is far out of reach.
    NxActor* ball = CreateDynamicSphere(NxVec3(10, 0, 0), 1, 1, 0, 5);
    ball->raiseBodyFlag(NX_BF_DISABLE_GRAVITY);
    struct Case {
        const char* rule;
        NxSphere sphere;
        NxShapesType kind;
        NxU32 groups;
        bool overlap;
    } cases[] = {
        {"touching the box", NxSphere(NxVec3(0, 1.5f, 0), 0.6f), NX_ALL_SHAPES, 0xFFFFFFFF, true},
        {"just clear of the box", NxSphere(NxVec3(0, 1.5f, 0), 0.4f), NX_ALL_SHAPES, 0xFFFFFFFF, false},
        {"box is static", NxSphere(NxVec3(0, 0, 0), 0.5f), NX_DYNAMIC_SHAPES, 0xFFFFFFFF, false},
        {"the ball", NxSphere(NxVec3(11.5f, 0, 0), 1), NX_DYNAMIC_SHAPES, 0xFFFFFFFF, true},
        {"the ball's group left out", NxSphere(NxVec3(11.5f, 0, 0), 1), NX_ALL_SHAPES, ~(1u << 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene->checkOverlapSphere(c.sphere, c.kind, c.groups), c.overlap) << c.rule;
    }
    // The lowest point is 1.2 - 0.3 = 0.9, below the box's top at 1. In the next line it is 1.5 -
    // 0.3 = 1.2 and clears it. Both end near x = 5.3, short of the ball at 9.
    EXPECT_TRUE(scene->checkOverlapCapsule(NxCapsule(NxSegment(NxVec3(-5, 1.2f, 0), NxVec3(5, 1.2f, 0)), 0.3f)));
    EXPECT_FALSE(scene->checkOverlapCapsule(NxCapsule(NxSegment(NxVec3(-5, 1.5f, 0), NxVec3(5, 1.5f, 0)), 0.3f)));
    // Comes last because it hides the ball from overlap queries. The sphere below is the one that
    // found it in the table.
    ball->raiseActorFlag(NX_AF_DISABLE_COLLISION);
    EXPECT_FALSE(scene->checkOverlapSphere(NxSphere(NxVec3(11.5f, 0, 0), 1))) << "collision switched off";
}

// Shapes sit at actor pose x local pose, also for bodies of several shapes
// whose centre of mass lies between them.
TEST_F(PhysxRaycast, RotatedActorsAndShapesWithLocalPoses)
{
    NxBoxShapeDesc left, right;
    left.dimensions = right.dimensions = NxVec3(1, 1, 1);
    left.localPose.t = NxVec3(-3, 0, 0);
    right.localPose.t = NxVec3(3, 0, 0);
    // Tilts the right box about its own centre, so the centre stays put while the height of its
    // top varies from point to point.
    right.localPose.M.rotZ(0.3f);
    NxBodyDesc body;
    body.mass = 2;
    body.flags |= NX_BF_DISABLE_GRAVITY;
    NxActorDesc desc;
    desc.shapes.pushBack(&left);
    desc.shapes.pushBack(&right);
    desc.body = &body;
    desc.globalPose.M.rotY(NxPi / 2);  // local x turns to world -z
    desc.globalPose.t = NxVec3(0, 10, 0);
    NxActor* dumbbell = scene->createActor(desc);
    ASSERT_NE(dumbbell, nullptr);
    // The steps give the solver a chance to move the body. Without gravity the reported pose has
    // to stay that of the actor and not shift towards some other reference point.
    for (int tick = 0; tick < 10; ++tick) {
        Tick();
    }
    EXPECT_NEAR(dumbbell->getGlobalPosition().distance(NxVec3(0, 10, 0)), 0, 1e-4f) << "at rest, pose kept";
    struct Case {
        const char* rule;
        NxVec3 origin;
        NxShape* shape;
        // A value of 0 means the distance isn't checked, as for the tilted box and the expected
        // miss. The left box's top is at y = 11, which gives 20 - 11 = 9.
        NxReal distance;
    } cases[] = {
        {"left box now at z = +3", NxVec3(0, 20, 3), dumbbell->getShapes()[0], 9},
        {"right box now at z = -3", NxVec3(0, 20, -3.5f), dumbbell->getShapes()[1], 0},
        {"nothing between them", NxVec3(0, 20, 0), nullptr, 0},
    };
    for (const Case& c : cases) {
        NxRaycastHit hit;
        NxShape* shape = scene->raycastClosestShape(NxRay(c.origin, NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit);
        EXPECT_EQ(shape, c.shape) << c.rule;
        if (c.distance > 0) {
            EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.rule;
        }
    }
    // The actor's turn takes the local offset (3, 0, 0) to (0, 0, -3), and adding the actor's
    // position gives (0, 10, -3). The shape's own tilt has no effect on this.
    const NxMat34 rightPose = dumbbell->getShapes()[1]->getGlobalPose();
    EXPECT_NEAR(rightPose.t.z, -3, 1e-4f);
    EXPECT_NEAR(rightPose.t.y, 10, 1e-4f);
}

TEST_F(PhysxRaycast, MovedStaticActorsAreFoundWhereTheyAre)
{
    NxActor* box = CreateStaticBox(NxVec3(0, 0, 0), NxVec3(1, 1, 1));
    NxRaycastHit hit;
    // No step is run after the move, so the queries have to see the new place at once and find
    // nothing at the old one.
    box->setGlobalPosition(NxVec3(50, 0, 0));
    EXPECT_EQ(scene->raycastClosestShape(NxRay(NxVec3(0, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(50, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 9, 1e-4f);
    NxMat33 tilt;
    tilt.rotZ(NxPi / 4);
    // Turning by 45 degrees about z lifts an edge to the square root of 2, about 1.414, above the
    // centre, so the distance falls from 9 to about 8.586. The position set before must survive
    // the change of orientation.
    box->setGlobalOrientation(tilt);
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(50, 10, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_NEAR(hit.distance, 10 - std::sqrt(2.0f), 1e-3f) << "a corner points up";
}
