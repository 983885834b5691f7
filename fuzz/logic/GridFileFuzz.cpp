// Reads a level grid file from arbitrary bytes, as a damaged or foreign
// ".ngrid" would offer it; the first byte chooses the byte order. A grid
// that loads must write a body that reads back to the same bytes.
#include "base/BaseMemoryStream.h"
#include "logic/tactical/Grid.h"
#include "navigation/NavMesh.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Logic::Kv;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1u << 20)
        return 0;
    static CNavMesh* navMesh = CNavMesh::Create(0, "fuzz");
    const bool swap = (data[0] & 1) != 0;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    CGrid grid(*navMesh, in);
    if (!grid.IsLoaded()) {
        Check(grid.GetPolygons().empty());
        return 0;
    }
    CBaseMemoryStreamOut out;
    grid.Write(out);
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.Tell());
    CBaseMemoryStreamIn again(written.data(), uint32_t(written.size()), false, false);
    CGrid reread(*navMesh, again);
    Check(reread.IsLoaded() && reread.GetPolygons().size() == grid.GetPolygons().size());
    CBaseMemoryStreamOut second;
    reread.Write(second);
    Check(second.Tell() == out.Tell());
    for (uint32_t i = 0; i < out.Tell(); ++i)
        Check(second.GetBuffer()[i] == out.GetBuffer()[i]);
    return 0;
}
