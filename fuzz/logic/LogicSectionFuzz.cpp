// Drives the logic-section reader over arbitrary bytes into a level with the
// game's ten object categories and a real navigation mesh, then walks what
// loaded through the level's and objects' queries.
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/level/LogicLevel.h"
#include "logic/level/LogicObject.h"
#include "logic/level/LogicPath.h"
#include "navigation/NavMeshRECAST.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    static CNavMeshRECAST mesh("fuzz");
    Logic::CLevel level(&mesh, 10);
    CBaseMemoryStreamIn in(data, uint32_t(size), false, false);
    CBaseProgress progress;
    level.Load(in, progress);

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
