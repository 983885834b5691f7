// Collision meshes (".cpx") from outside: the reader must refuse what is
// not a valid mesh without reading outside the bytes or allocating beyond
// them. What it accepts goes to Bullet, which is not built for the fuzzer,
// so its answers are checked instead: a ray along the normal of a solid
// triangle meets the mesh from either side no further than that triangle,
// and the triangle Bullet names holds the point it gives.
// fuzz max_len: 1048576
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/physics/FuzzCollisionMeshes.h"
#include "platform/physx/NxPhysics.h"

namespace {

// The mesh's triangles and vertices as the engine holds them.
void ReadMesh(const NxTriangleMesh& mesh, std::vector<uint32_t>& indices, std::vector<CMatVector3>& vertices)
{
    const NxU32 triangles = mesh.getCount(0, NX_ARRAY_TRIANGLES);
    const auto* indexBase = static_cast<const uint8_t*>(mesh.getBase(0, NX_ARRAY_TRIANGLES));
    const NxU32 indexStride = mesh.getStride(0, NX_ARRAY_TRIANGLES);
    const bool shortIndices = mesh.getFormat(0, NX_ARRAY_TRIANGLES) == NX_FORMAT_SHORT;
    for (NxU32 t = 0; t < triangles; ++t) {
        for (NxU32 k = 0; k < 3; ++k) {
            const uint8_t* at = indexBase + size_t(t) * indexStride + k * (shortIndices ? 2 : 4);
            if (shortIndices) {
                uint16_t index = 0;
                std::memcpy(&index, at, 2);
                indices.push_back(index);
            } else {
                uint32_t index = 0;
                std::memcpy(&index, at, 4);
                indices.push_back(index);
            }
        }
    }
    const NxU32 count = mesh.getCount(0, NX_ARRAY_VERTICES);
    const auto* vertexBase = static_cast<const uint8_t*>(mesh.getBase(0, NX_ARRAY_VERTICES));
    const NxU32 vertexStride = mesh.getStride(0, NX_ARRAY_VERTICES);
    for (NxU32 v = 0; v < count; ++v) {
        float xyz[3];
        std::memcpy(xyz, vertexBase + size_t(v) * vertexStride, sizeof xyz);
        vertices.emplace_back(xyz[0], xyz[1], xyz[2]);
    }
}

// The hit lies on the plane of the triangle named, inside its box.
void CheckHitOnFace(const NxRaycastHit& hit, const std::vector<uint32_t>& indices,
                    const std::vector<CMatVector3>& vertices, float tolerance)
{
    FuzzCheck(size_t(hit.faceID) * 3 + 2 < indices.size());
    const CMatVector3& a = vertices[indices[size_t(hit.faceID) * 3]];
    const CMatVector3& b = vertices[indices[size_t(hit.faceID) * 3 + 1]];
    const CMatVector3& c = vertices[indices[size_t(hit.faceID) * 3 + 2]];
    const CMatVector3 point(hit.worldImpact.x, hit.worldImpact.y, hit.worldImpact.z);
    const float corners[3][3] = {{a.x, b.x, c.x}, {a.y, b.y, c.y}, {a.z, b.z, c.z}};
    const float coordinates[3] = {point.x, point.y, point.z};
    for (int axis = 0; axis < 3; ++axis) {
        const float* values = corners[axis];
        FuzzCheck(coordinates[axis] >= std::min({values[0], values[1], values[2]}) - tolerance &&
                  coordinates[axis] <= std::max({values[0], values[1], values[2]}) + tolerance);
    }
    // The plane in double: in single precision that of a long thin triangle
    // tilts by more than the tolerance.
    const double ab[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double ac[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double cross[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
    const double twiceArea = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    if (twiceArea >= 1e-3) {
        const double offset = (double(point.x) - a.x) * cross[0] + (double(point.y) - a.y) * cross[1] +
                              (double(point.z) - a.z) * cross[2];
        FuzzCheck(std::fabs(offset) / twiceArea <= tolerance);
    }
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (const auto& [name, bytes] : FuzzCollisionMeshes())
        seeds.Add(name, bytes);
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzCollisionMeshDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static NxPhysicsSDK* sdk = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION, nullptr, nullptr, NxPhysicsSDKDesc(), nullptr);
    static NxScene* scene = sdk->createScene(NxSceneDesc());
    if (size > FUZZ_MAX_LEN)
        return 0;
    NxMemoryReadBuffer stream(data, uint32_t(size));
    NxTriangleMesh* mesh = sdk->createTriangleMesh(stream);
    if (mesh == nullptr)
        return 0;
    NxTriangleMeshShapeDesc shape;
    shape.meshData = mesh;
    NxActorDesc desc;
    desc.shapes.pushBack(&shape);
    NxActor* actor = scene->createActor(desc);
    FuzzCheck(actor != nullptr);

    std::vector<uint32_t> indices;
    std::vector<CMatVector3> vertices;
    ReadMesh(*mesh, indices, vertices);
    for (uint32_t index : indices)
        FuzzCheck(index < vertices.size());
    const NxBounds3 bounds = mesh->getPageLocalBounds(0);
    const NxVec3 centre = (bounds.min + bounds.max) * 0.5f;
    NxRaycastHit hit;
    scene->raycastClosestShape(NxRay(centre + NxVec3(0, 1000, 0), NxVec3(0, -1, 0)), NX_ALL_SHAPES, hit);

    for (const SFuzzSolidTriangle& triangle : FuzzSolidTriangles(indices, vertices, 16)) {
        const float tolerance = FuzzRayTolerance(triangle.reach);
        for (const float side : {1.0f, -1.0f}) {
            const NxVec3 normal(triangle.normal.x * side, triangle.normal.y * side, triangle.normal.z * side);
            const NxVec3 origin(triangle.centre.x, triangle.centre.y, triangle.centre.z);
            const NxRay ray(origin + normal * kFuzzRayStandOff, -normal);
            FuzzCheck(scene->raycastClosestShape(ray, NX_ALL_SHAPES, hit, 0xFFFFFFFF, 2.0f * kFuzzRayStandOff) !=
                      nullptr);
            FuzzCheck(hit.distance <= kFuzzRayStandOff + tolerance);
            CheckHitOnFace(hit, indices, vertices, tolerance);
        }
    }
    scene->releaseActor(*actor);
    sdk->releaseTriangleMesh(*mesh);
    return 0;
}
