// Collision meshes (".cpx") from outside, through the physics service as the
// physics asset cache hands them over: bytes that are not a valid mesh give
// null without a read outside them, and an accepted mesh reads back whole,
// goes into a layout and an actor, and survives ray casts; a ray through an
// ordinary triangle of it (finite, not tiny, not thin, not far out) hits.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/physics/FuzzCollisionMeshes.h"

#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskTriangleMesh.h"

namespace {

CMatVector3 Minus(const CMatVector3& a, const CMatVector3& b)
{
    return CMatVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

CMatVector3 Along(const CMatVector3& origin, const CMatVector3& direction, float distance)
{
    return CMatVector3(origin.x + direction.x * distance, origin.y + direction.y * distance,
                       origin.z + direction.z * distance);
}

// The first triangle whose corners are finite and within 1000 of the origin,
// whose sides are at least 1 long and whose smallest height is at least 0.5.
bool FindOrdinaryTriangle(const std::vector<uint32_t>& indices, const std::vector<CMatVector3>& vertices,
                          CMatVector3& centre, CMatVector3& normal)
{
    for (size_t t = 0; t + 2 < indices.size() && t < 3 * 64; t += 3) {
        const CMatVector3& a = vertices[indices[t]];
        const CMatVector3& b = vertices[indices[t + 1]];
        const CMatVector3& c = vertices[indices[t + 2]];
        bool inRange = true;
        for (const CMatVector3* corner : {&a, &b, &c})
            inRange = inRange && std::fabs(corner->x) <= 1000.0f && std::fabs(corner->y) <= 1000.0f &&
                      std::fabs(corner->z) <= 1000.0f;
        if (!inRange)
            continue;
        const CMatVector3 ab = Minus(b, a);
        const CMatVector3 ac = Minus(c, a);
        const CMatVector3 bc = Minus(c, b);
        const CMatVector3 cross = ab.Cross(ac);
        const float twiceArea = cross.Length();
        const float longest = std::max({ab.Length(), ac.Length(), bc.Length()});
        const float shortest = std::min({ab.Length(), ac.Length(), bc.Length()});
        if (!(shortest >= 1.0f) || !(twiceArea / longest >= 0.5f))
            continue;
        centre = CMatVector3((a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f);
        normal = CMatVector3(cross.x / twiceArea, cross.y / twiceArea, cross.z / twiceArea);
        return true;
    }
    return false;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    for (const auto& [name, bytes] : FuzzCollisionMeshes())
        seeds.Add(name, bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CPskMain* main = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
    if (size > 0xFFFFFFFF)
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
        CMatVector3 middle;
        CMatVector3 normal;
        if (FindOrdinaryTriangle(indices, vertices, middle, normal)) {
            // From either side: which side a mesh is solid from is the engine's matter.
            const CMatVector3 reverse(-normal.x, -normal.y, -normal.z);
            const bool front = main->RaycastClosest(Along(middle, normal, 5.0f), reverse, ~0u, 10.0f, false).hit;
            const bool back = main->RaycastClosest(Along(middle, reverse, 5.0f), normal, ~0u, 10.0f, false).hit;
            FuzzCheck(front || back);
        }
        actor->Release();
    }
    layout->Release();
    mesh->Release();
    return 0;
}
