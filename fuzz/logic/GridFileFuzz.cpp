// Reads a level grid file from arbitrary bytes, as a damaged or foreign
// ".ngrid" would offer it; the first byte chooses the byte order. A grid
// that loads must write a body that reads back to the same bytes.
// fuzz max_len: 1048576
#include "FuzzLogic.h"

#include "base/BaseMemoryStream.h"
#include "logic/tactical/Grid.h"
#include "navigation/NavMesh.h"
#include "tools/ToolGridWriter.h"
#include "tools/demodata/DemoDataContent.h"
#include "tools/demodata/DemoDataSeeds.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Logic::Kv;

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    SToolGridPoint cover;
    cover.flags = 0x81;
    cover.position = CMatVector3(1.5f, 0.0f, -2.0f);
    cover.ranges[0] = {{0.0f, 1.0f}};
    cover.ranges[2] = {{-0.5f, 0.25f}, {2.0f, 3.0f}};
    SToolGridPoint open;
    open.position = CMatVector3(4.0f, 0.5f, 3.0f);
    const std::vector<SToolGridPolygon> polygons = {{17, {cover, open}}, {4, {open}}, {9, {}}};
    seeds.Add("grid", uint8_t(0), ToolMakeGrid(polygons));
    seeds.Add("empty", uint8_t(0), ToolMakeGrid({}));
    // Seeds from the demo data set: its level grid.
    for (const Tools::Demo::SDemoFile& file :
         Tools::Demo::DemoSeedFiles(&Tools::Demo::AddStartupFiles, ".ngrid", FUZZ_MAX_LEN - 1))
        seeds.Add(Tools::Demo::DemoSeedName(file.path), 0, file.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    static CNavMesh* navMesh = CNavMesh::Create(0, "fuzz");
    const bool swap = (data[0] & 1) != 0;
    CBaseMemoryStreamIn in(data + 1, uint32_t(size - 1), false, swap);
    CGrid grid(*navMesh, in);
    if (!grid.IsLoaded()) {
        FuzzCheck(grid.GetPolygons().empty());
        return 0;
    }
    CBaseMemoryStreamOut out;
    grid.Write(out);
    const std::vector<uint8_t> written = FuzzStreamBytes(out);
    CBaseMemoryStreamIn again(written.data(), uint32_t(written.size()), false, false);
    CGrid reread(*navMesh, again);
    FuzzCheck(reread.IsLoaded() && reread.GetPolygons().size() == grid.GetPolygons().size());
    CBaseMemoryStreamOut second;
    reread.Write(second);
    FuzzCheck(FuzzStreamBytes(second) == written);
    return 0;
}
