// Collision meshes (".cpx") from outside, through the physics service as the
// physics asset cache hands them over: bytes that are not a valid mesh give
// null without a read outside them, and an accepted mesh reads back whole,
// goes into a layout and an actor, and survives ray casts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "physics/PskTriangleMesh.h"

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
    if (indices.size() != size_t(mesh->GetTriangleCount()) * 3 || vertices.size() != mesh->GetVertexCount())
        std::abort();
    for (uint32_t index : indices) {
        if (index >= vertices.size())
            std::abort();
    }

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
        actor->Release();
    }
    layout->Release();
    mesh->Release();
    return 0;
}
