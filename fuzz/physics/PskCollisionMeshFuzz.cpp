// Collision meshes (".cpx") from outside, through the physics service as the
// physics asset cache hands them over: bytes that are not a valid mesh give
// null without a read outside them, and an accepted mesh reads back whole,
// goes into a layout and an actor, and survives ray casts. Bullet, which
// answers them, is not built for the fuzzer: a ray along the normal of a
// solid triangle (not tiny, not thin) must meet the mesh from either side,
// no further than that triangle.
// fuzz max_len: 1048576
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/physics/FuzzCollisionMeshes.h"

#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskTriangleMesh.h"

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
    static CPskMain* main = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
    if (size > FUZZ_MAX_LEN)
        return 0;
    // A copy of exactly the input, so that any read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    CPskTriangleMesh* mesh = main->CreateTriangleMesh(bytes.data(), uint32_t(bytes.size()));
    if (mesh == nullptr)
        return 0;

    std::vector<uint32_t> indices;
    std::vector<CMatVector3> vertices;
    mesh->GetIndices(indices);
    mesh->GetVertices(vertices);
    FuzzCheck(indices.size() == size_t(mesh->GetTriangleCount()) * 3 && vertices.size() == mesh->GetVertexCount());
    for (uint32_t index : indices)
        FuzzCheck(index < vertices.size());

    CPskActorLayout* layout = main->CreateActorLayout("fuzz", true, false, PSK_GROUP_CODE_DEFAULT);
    layout->AddTriangleMesh(mesh);
    CPskActor* actor = main->CreateActor(layout, CMatMatrix43::Identity);
    if (actor != nullptr) {
        const CMatBox bounds = mesh->GetPageBounds(0);
        const CMatVector3 centre = bounds.GetCenter();
        main->RaycastClosest(CMatVector3(centre.x, centre.y + 1000.0f, centre.z), CMatVector3(0.0f, -1.0f, 0.0f),
                             1, 2000.0f, true);
        main->RaycastAll(CMatVector3(centre.x - 1000.0f, centre.y, centre.z), CMatVector3(1.0f, 0.0f, 0.0f), 1,
                         2000.0f, false, 0, 0, true, nullptr);
        for (const SFuzzSolidTriangle& triangle : FuzzSolidTriangles(indices, vertices, 16)) {
            const float tolerance = FuzzRayTolerance(triangle.reach);
            for (const float side : {1.0f, -1.0f}) {
                const CMatVector3 normal(triangle.normal.x * side, triangle.normal.y * side, triangle.normal.z * side);
                const CMatVector3 origin(triangle.centre.x + normal.x * kFuzzRayStandOff,
                                         triangle.centre.y + normal.y * kFuzzRayStandOff,
                                         triangle.centre.z + normal.z * kFuzzRayStandOff);
                const CPskRaycastHit hit = main->RaycastClosest(origin, CMatVector3(-normal.x, -normal.y, -normal.z),
                                                                ~0u, 2.0f * kFuzzRayStandOff, false);
                FuzzCheck(hit.hit && hit.distance <= kFuzzRayStandOff + tolerance);
            }
        }
        actor->Release();
    }
    layout->Release();
    mesh->Release();
    return 0;
}
