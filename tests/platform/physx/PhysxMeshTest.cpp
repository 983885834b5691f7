#include <cmath>
#include <cstring>
#include <limits>

#include "tests/platform/physx/PhysxTestWorld.h"
#include "tools/ToolCollisionMeshWriter.h"

namespace {

// A unit quad and a triangle standing on it: 5 vertices, 3 triangles.
CToolCollisionMeshWriter SmallMesh()
{
    CToolCollisionMeshWriter writer;
    writer.AddVertex(0, 0, 0);
    writer.AddVertex(1, 0, 0);
    writer.AddVertex(1, 0, 1);
    writer.AddVertex(0, 0, 1);
    writer.AddVertex(0.5f, 2, 0.5f);
    writer.AddTriangle(0, 2, 1, 3);
    writer.AddTriangle(0, 3, 2, 4);
    writer.AddTriangle(0, 1, 4, 5);
    return writer;
}

std::vector<NxU32> Indices(const NxTriangleMesh& mesh)
{
    std::vector<NxU32> result;
    const NxU32 count = mesh.getCount(0, NX_ARRAY_TRIANGLES);
    const auto* base = static_cast<const NxU8*>(mesh.getBase(0, NX_ARRAY_TRIANGLES));
    const NxU32 stride = mesh.getStride(0, NX_ARRAY_TRIANGLES);
    for (NxU32 t = 0; t < count; ++t) {
        for (NxU32 k = 0; k < 3; ++k) {
            if (mesh.getFormat(0, NX_ARRAY_TRIANGLES) == NX_FORMAT_SHORT) {
                NxU16 value;
                std::memcpy(&value, base + t * stride + k * 2, 2);
                result.push_back(value);
            } else {
                NxU32 value;
                std::memcpy(&value, base + t * stride + k * 4, 4);
                result.push_back(value);
            }
        }
    }
    return result;
}

}  // namespace

class PhysxMesh : public PhysxTestWorld {};

TEST_F(PhysxMesh, ReadBackOfSubmeshZero)
{
    for (bool shortIndices : {false, true}) {
        CToolCollisionMeshWriter writer = SmallMesh();
        writer.SetShortIndices(shortIndices);
        NxTriangleMesh* mesh = PhysxLoadMesh(*sdk, writer.Build());
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->getSubmeshCount(), 1u);
        EXPECT_EQ(mesh->getCount(0, NX_ARRAY_TRIANGLES), 3u);
        EXPECT_EQ(mesh->getCount(0, NX_ARRAY_VERTICES), 5u);
        EXPECT_EQ(mesh->getCount(1, NX_ARRAY_VERTICES), 0u);
        EXPECT_EQ(mesh->getFormat(0, NX_ARRAY_TRIANGLES), shortIndices ? NX_FORMAT_SHORT : NX_FORMAT_INT);
        EXPECT_EQ(mesh->getStride(0, NX_ARRAY_TRIANGLES), shortIndices ? 6u : 12u);
        EXPECT_EQ(mesh->getFormat(0, NX_ARRAY_VERTICES), NX_FORMAT_FLOAT);
        EXPECT_EQ(mesh->getStride(0, NX_ARRAY_VERTICES), 12u);
        EXPECT_EQ(Indices(*mesh), (std::vector<NxU32>{0, 2, 1, 0, 3, 2, 0, 1, 4})) << "same list for both widths";
        const auto* vertices = static_cast<const float*>(mesh->getBase(0, NX_ARRAY_VERTICES));
        EXPECT_EQ(vertices[12], 0.5f);
        EXPECT_EQ(vertices[13], 2.0f);
        EXPECT_EQ(mesh->getTriangleMaterial(1), 0) << "no materials written";

        EXPECT_EQ(mesh->getPageCount(), 1u);
        const NxBounds3 page = mesh->getPageLocalBounds(0);
        EXPECT_EQ(page.min, NxVec3(0, 0, 0));
        EXPECT_EQ(page.max, NxVec3(1, 2, 1));
        EXPECT_TRUE(mesh->getPageLocalBounds(1).isEmpty()) << "past the page count";
    }
}

TEST_F(PhysxMesh, WrittenMeshLoadsAndRaysHitIt)
{
    CToolCollisionMeshWriter writer = SmallMesh();
    writer.SetTriangleMaterials(true);
    NxTriangleMesh* mesh = PhysxLoadMesh(*sdk, writer.Build());
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getTriangleMaterial(2), 5);
    NxActor* actor = CreateMeshActor(mesh, NxVec3(10, 0, 0));
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(mesh->getReferenceCount(), 1u);
    NxRaycastHit hit;
    NxShape* shape = scene->raycastClosestShape(NxRay(NxVec3(10.9f, 5, 0.7f), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->isTriangleMesh() != nullptr ? &shape->isTriangleMesh()->getTriangleMesh() : nullptr, mesh);
    EXPECT_NEAR(hit.distance, 5, 1e-4f);
    EXPECT_EQ(hit.faceID, 0u);
    EXPECT_EQ(hit.materialIndex, 3) << "material of triangle 0";
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(10.5f, 1, -5), NxVec3(0, 0, 1)), NX_ALL_SHAPES, hit), nullptr);
    EXPECT_EQ(hit.faceID, 2u) << "the leaning triangle, z = y / 4";
    EXPECT_NEAR(hit.worldImpact.z, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.distance, 5.25f, 1e-4f);
    EXPECT_EQ(hit.materialIndex, 5);

    // In use, the mesh is not released; afterwards it is.
    sdk->releaseTriangleMesh(*mesh);
    EXPECT_EQ(mesh->getReferenceCount(), 1u);
    scene->releaseActor(*actor);
    EXPECT_EQ(mesh->getReferenceCount(), 0u);
    sdk->releaseTriangleMesh(*mesh);
}

// One far-out vertex stretches the mesh's bounds; rays must still find the
// ordinary triangles near the origin, from above and from the side.
TEST_F(PhysxMesh, AFarVertexDoesNotHideNearTriangles)
{
    for (float far : {1.0e3f, 1.0e4f, 5.0e4f, 1.0e5f}) {
        CToolCollisionMeshWriter writer = SmallMesh();
        writer.AddVertex(far, -far * 0.5f, far * 0.25f);
        writer.AddTriangle(0, 5, 1, 0);
        NxTriangleMesh* mesh = PhysxLoadMesh(*sdk, writer.Build());
        ASSERT_NE(mesh, nullptr) << far;
        NxActor* actor = CreateMeshActor(mesh, NxVec3(0, 0, 0));
        ASSERT_NE(actor, nullptr) << far;
        NxRaycastHit hit;
        EXPECT_NE(scene->raycastClosestShape(NxRay(NxVec3(0.9f, 5, 0.7f), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit), nullptr)
            << far;
        EXPECT_NEAR(hit.distance, 5, 1e-3f) << far;
        EXPECT_NE(scene->raycastClosestShape(NxRay(NxVec3(0.5f, 1, -5), NxVec3(0, 0, 1)), NX_ALL_SHAPES, hit), nullptr)
            << far;
        EXPECT_EQ(hit.faceID, 2u) << far;
        scene->releaseActor(*actor);
        sdk->releaseTriangleMesh(*mesh);
    }
}

TEST_F(PhysxMesh, CorruptStreamsFail)
{
    const std::vector<uint8_t> good = SmallMesh().Build();
    ASSERT_NE(PhysxLoadMesh(*sdk, good), nullptr);

    const auto patched = [&](size_t offset, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<uint8_t> hugeCount = patched(12, 0x40000000);
    CToolCollisionMeshWriter outOfRange = SmallMesh();
    outOfRange.AddTriangle(0, 1, 5);
    CToolCollisionMeshWriter notFinite = SmallMesh();
    notFinite.AddVertex(std::numeric_limits<float>::quiet_NaN(), 0, 0);
    CToolCollisionMeshWriter huge = SmallMesh();
    huge.AddVertex(0, 1.7e38f, 0);
    CToolCollisionMeshWriter beyondBound = SmallMesh();
    beyondBound.AddVertex(0, 0, -1.01e7f);
    CToolCollisionMeshWriter beyondLevels = SmallMesh();
    beyondLevels.AddVertex(2.0e5f, 0, 0);
    CToolCollisionMeshWriter justBeyondLevels = SmallMesh();
    justBeyondLevels.AddVertex(0, -1.0001e5f, 0);
    CToolCollisionMeshWriter wrongMagic = SmallMesh();
    wrongMagic.OverrideHeader(0x12345678, 1);
    CToolCollisionMeshWriter wrongVersion = SmallMesh();
    wrongVersion.OverrideHeader(0x58434D44, 2);
    CToolCollisionMeshWriter noTriangles;
    noTriangles.AddVertex(0, 0, 0);
    noTriangles.AddVertex(1, 0, 0);
    noTriangles.AddVertex(0, 0, 1);

    struct Case {
        const char* rule;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"one byte short", truncated},
        {"a byte too many", trailing},
        {"vertex count beyond the stream", hugeCount},
        {"triangle count beyond the stream", patched(16, 0xFFFFFFFF)},
        {"unknown flag", patched(8, 1u << 4)},
        {"index out of range", outOfRange.Build()},
        {"coordinate not finite", notFinite.Build()},
        {"coordinate of 1.7e38", huge.Build()},
        {"coordinate beyond 1e7", beyondBound.Build()},
        {"coordinate of 2e5, beyond any level", beyondLevels.Build()},
        {"coordinate just beyond 1e5", justBeyondLevels.Build()},
        {"wrong magic", wrongMagic.Build()},
        {"wrong version", wrongVersion.Build()},
        {"no triangles", noTriangles.Build()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhysxLoadMesh(*sdk, c.bytes), nullptr) << c.rule;
    }

    // At the bound the mesh still loads and answers rays.
    CToolCollisionMeshWriter far = SmallMesh();
    far.AddVertex(1.0e5f, -1.0e5f, 1.0e5f);
    NxTriangleMesh* farMesh = PhysxLoadMesh(*sdk, far.Build());
    ASSERT_NE(farMesh, nullptr);
    CreateMeshActor(farMesh);
    NxRaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(0.25f, 5, 0.75f), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit),
              nullptr);
    EXPECT_NEAR(hit.worldImpact.y, 0.0f, 1e-3f);
}

// A mesh lying wholly 5e4 from the origin, well inside the bound: rays
// through its triangles from either side, and along them, hit exactly where
// the triangles are.
TEST_F(PhysxMesh, AMeshFarFromTheOriginIsHitExactly)
{
    const float at = 5.0e4f;
    CToolCollisionMeshWriter writer;
    // A floor quad at height `at` and a wall across it at x = at + 3.
    writer.AddVertex(at - 10, at, at - 10);
    writer.AddVertex(at + 10, at, at - 10);
    writer.AddVertex(at + 10, at, at + 10);
    writer.AddVertex(at - 10, at, at + 10);
    writer.AddVertex(at + 3, at - 5, at - 10);
    writer.AddVertex(at + 3, at + 20, at - 10);
    writer.AddVertex(at + 3, at - 5, at + 10);
    writer.AddTriangle(0, 2, 1);
    writer.AddTriangle(0, 3, 2);
    writer.AddTriangle(4, 5, 6);
    NxTriangleMesh* mesh = PhysxLoadMesh(*sdk, writer.Build());
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(CreateMeshActor(mesh), nullptr);

    struct Case {
        const char* ray;
        NxVec3 origin;
        NxVec3 direction;
        float distance;
        NxU32 face;
    } cases[] = {
        {"down onto the floor", NxVec3(at - 4.5f, at + 7, at + 6.25f), NxVec3(0, -1, 0), 7, 1},
        {"up onto the floor", NxVec3(at + 8.5f, at - 2, at - 7.75f), NxVec3(0, 1, 0), 2, 0},
        {"across onto the wall", NxVec3(at - 6, at + 1, at - 2.5f), NxVec3(1, 0, 0), 9, 2},
        {"back onto the wall", NxVec3(at + 9.5f, at + 2, at - 3.5f), NxVec3(-1, 0, 0), 6.5f, 2},
    };
    for (const Case& c : cases) {
        NxRaycastHit hit;
        ASSERT_NE(scene->raycastClosestShape(NxRay(c.origin, c.direction), NX_ALL_SHAPES, hit), nullptr) << c.ray;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.ray;
        EXPECT_EQ(hit.faceID, c.face) << c.ray;
        EXPECT_NEAR(hit.worldImpact.x, c.origin.x + c.direction.x * c.distance, 4e-3f) << c.ray;
        EXPECT_NEAR(hit.worldImpact.y, c.origin.y + c.direction.y * c.distance, 4e-3f) << c.ray;
        EXPECT_NEAR(hit.worldImpact.z, c.origin.z + c.direction.z * c.distance, 4e-3f) << c.ray;
    }
}

// A flat mesh lies on a face of its own bounding box; far from the origin a
// ray cut to that box by too small a margin ends exactly on the plane and
// misses. Floors and walls anywhere inside the bound are hit from either
// side, by short rays and long ones.
TEST_F(PhysxMesh, FlatMeshesAreHitAnywhereInsideTheBound)
{
    struct Plane {
        const char* name;
        int axis;  // the axis the plane faces
    } planes[] = {{"floor", 1}, {"wall across x", 0}, {"wall across z", 2}};
    for (const float at : {0.0f, 2880.0f, 3.3e4f, 5.0e4f, -7.5e4f, 9.99e4f}) {
        for (const Plane& plane : planes) {
            // A 40 x 40 square facing the axis, centred at (at, at, at).
            CToolCollisionMeshWriter writer;
            for (const float a : {-20.0f, 20.0f}) {
                for (const float b : {-20.0f, 20.0f}) {
                    float corner[3] = {at, at, at};
                    corner[(plane.axis + 1) % 3] += a;
                    corner[(plane.axis + 2) % 3] += b;
                    writer.AddVertex(corner[0], corner[1], corner[2]);
                }
            }
            writer.AddTriangle(0, 1, 3);
            writer.AddTriangle(0, 3, 2);
            NxTriangleMesh* mesh = PhysxLoadMesh(*sdk, writer.Build());
            ASSERT_NE(mesh, nullptr) << plane.name << " at " << at;
            NxActor* actor = CreateMeshActor(mesh);
            ASSERT_NE(actor, nullptr);
            for (const float side : {1.0f, -1.0f}) {
                for (const NxReal length : {10.0f, NX_MAX_F32}) {
                    float origin[3] = {at, at, at};
                    origin[(plane.axis + 1) % 3] += 6.0f;
                    origin[(plane.axis + 2) % 3] -= 7.0f;
                    origin[plane.axis] += 5.0f * side;
                    float direction[3] = {0, 0, 0};
                    direction[plane.axis] = -side;
                    NxRaycastHit hit;
                    ASSERT_NE(scene->raycastClosestShape(NxRay(NxVec3(origin[0], origin[1], origin[2]),
                                                               NxVec3(direction[0], direction[1], direction[2])),
                                                         NX_ALL_SHAPES, hit, 0xFFFFFFFF, length),
                              nullptr)
                        << plane.name << " at " << at << " from side " << side << " over " << length;
                    EXPECT_NEAR(hit.distance, 5.0f, 1e-3f + 1e-7f * std::fabs(at)) << plane.name << " at " << at;
                }
            }
            scene->releaseActor(*actor);
            sdk->releaseTriangleMesh(*mesh);
        }
    }
}

// Long thin triangles (a kerb or a rail across a level) are hit where they
// are: a single-precision plane through them tilts, and the distances it
// gives stray by tenths of a unit.
TEST_F(PhysxMesh, SliversAreHitWhereTheyAre)
{
    for (int k = 0; k < 24; ++k) {
        const double turn = 0.37 * k;
        const double start[3] = {-1440.3 + 97.1 * k, 12.7 * std::sin(turn) - 3.1 * k, 803.1 - 61.3 * k};
        const double along[3] = {2880.0 * std::cos(turn), 41.0 * std::sin(2.0 * turn), 2880.0 * std::sin(turn)};
        double across[3] = {-along[2], 0.0, along[0]};
        const double acrossLength = std::hypot(across[0], across[2]);
        for (double& value : across)
            value *= (k % 2 == 0 ? 0.5 : 2.0) / acrossLength;
        CToolCollisionMeshWriter writer;
        writer.AddVertex(float(start[0]), float(start[1]), float(start[2]));
        writer.AddVertex(float(start[0] + along[0] + across[0] / 2), float(start[1] + along[1]),
                         float(start[2] + along[2] + across[2] / 2));
        writer.AddVertex(float(start[0] + along[0] - across[0] / 2), float(start[1] + along[1]),
                         float(start[2] + along[2] - across[2] / 2));
        writer.AddTriangle(0, 1, 2);
        NxTriangleMesh* mesh = PhysxLoadMesh(*sdk, writer.Build());
        ASSERT_NE(mesh, nullptr);
        NxActor* actor = CreateMeshActor(mesh);
        ASSERT_NE(actor, nullptr);

        // The plane and the middle of the triangle as stored, in double.
        const auto* stored = static_cast<const float*>(mesh->getBase(0, NX_ARRAY_VERTICES));
        double corner[3][3];
        for (int v = 0; v < 3; ++v) {
            for (int axis = 0; axis < 3; ++axis)
                corner[v][axis] = stored[3 * v + axis];
        }
        const double e1[3] = {corner[1][0] - corner[0][0], corner[1][1] - corner[0][1], corner[1][2] - corner[0][2]};
        const double e2[3] = {corner[2][0] - corner[0][0], corner[2][1] - corner[0][1], corner[2][2] - corner[0][2]};
        double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const double normalLength = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (double& value : normal)
            value /= normalLength;
        for (const double side : {1.0, -1.0}) {
            double origin[3];
            for (int axis = 0; axis < 3; ++axis)
                origin[axis] = (corner[0][axis] + corner[1][axis] + corner[2][axis]) / 3.0 + 5.0 * side * normal[axis];
            const NxVec3 from{static_cast<float>(origin[0]), static_cast<float>(origin[1]),
                              static_cast<float>(origin[2])};
            const NxVec3 direction{static_cast<float>(-side * normal[0]), static_cast<float>(-side * normal[1]),
                                   static_cast<float>(-side * normal[2])};
            // Where the plane is along the ray as it was rounded.
            const double expected = std::fabs((double(from.x) - corner[0][0]) * normal[0] +
                                              (double(from.y) - corner[0][1]) * normal[1] +
                                              (double(from.z) - corner[0][2]) * normal[2]);
            NxRaycastHit hit;
            ASSERT_NE(scene->raycastClosestShape(NxRay(from, direction), NX_ALL_SHAPES, hit, 0xFFFFFFFF, 10.0f), nullptr)
                << "sliver " << k << " from side " << side;
            EXPECT_NEAR(hit.distance, expected, 2e-3) << "sliver " << k << " from side " << side;
        }
        scene->releaseActor(*actor);
        sdk->releaseTriangleMesh(*mesh);
    }
}

TEST(PhysxMemoryReadBuffer, ReadsLittleEndianAndStopsAtTheEnd)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    NxMemoryReadBuffer stream(bytes, sizeof(bytes));
    EXPECT_EQ(stream.readByte(), 0x01);
    EXPECT_EQ(stream.readWord(), 0x0302);
    EXPECT_EQ(stream.getRemaining(), 4u);
    EXPECT_EQ(stream.readDword(), 0x07060504u);
    EXPECT_FALSE(stream.hasFailed());
    EXPECT_EQ(stream.readDword(), 0u) << "past the end: zero";
    EXPECT_TRUE(stream.hasFailed());
    uint8_t buffer[4] = {9, 9, 9, 9};
    stream.readBuffer(buffer, 4);
    EXPECT_EQ(buffer[0], 0);
}
