// Drives the logic-section reader over arbitrary bytes into a level with the
// game's ten object categories and a real navigation mesh, then walks what
// loaded through the level's and objects' queries. A mesh that loads must
// answer a nearest-polygon search quickly: a slow one is reported.
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "navigation/NavMeshRECAST.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kSlowSearchSeconds = 0.25;

// The widest search box the game uses, from the middle of the tile.
void TimeNearestSearch(CNavMeshRECAST& mesh)
{
    CMatVector3 min, max;
    mesh.GetBounds(min, max);
    CMatVector3 position(0.5f * (min.x + max.x), 0.5f * (min.y + max.y), 0.5f * (min.z + max.z));
    uint32_t ref = 0;
    const auto start = std::chrono::steady_clock::now();
    mesh.FindNearestPolyWithExtents(position, ref, 7, 4);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() > kSlowSearchSeconds) {
        std::fprintf(stderr, "nearest-polygon search took %.3f s\n", took.count());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static CNavMeshRECAST mesh("fuzz");
    Logic::CLevel level(&mesh, 10);
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    CBaseProgress progress;
    level.Load(in, progress);
    if (mesh.IsReady())
        TimeNearestSearch(mesh);

    std::vector<uint32_t> ids;
    level.CollectLinkedIds(ids);
    for (uint32_t category = 0; category < level.GetCategoryCount(); ++category) {
        std::vector<Logic::CObject*> objects;
        level.CollectObjects(category, objects);
        for (const Logic::CObject* object : objects) {
            std::vector<Logic::CObject*> named;
            level.FindObjectsByName(category, object->name, named);
            object->Contains(object->position);
            object->GetYaw();
        }
    }
    for (const auto& entry : level.GetPaths())
        level.FindPath(entry.first);
    return 0;
}
