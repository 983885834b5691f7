// Writes the starting inputs of the navigation-data fuzz target into the
// folder given: built tiles in each of the target's input forms (see
// NavDataFuzz.cpp), so that the fuzzer starts from tiles that load.
#include "navigation/NavTileData.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool built = true;

std::vector<uint8_t> Build(CToolNavMeshBuilder& builder)
{
    std::vector<uint8_t> tile;
    if (!builder.Build(tile) || NavCheckTileData(tile.data(), uint32_t(tile.size())) != ENavTileError::None) {
        std::fprintf(stderr, "navigation seeds: a tile did not build or does not pass its checks\n");
        built = false;
    }
    return tile;
}

// Rooms, a doorway marked as a door, a platform with a ladder.
std::vector<uint8_t> RoomsTile()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 60.0f, 40.0f, 0.0f);
    builder.AddBox({28.0f, 0.0f, 0.0f}, {32.0f, 30.0f, 15.0f});
    builder.AddBox({28.0f, 0.0f, 27.0f}, {32.0f, 30.0f, 40.0f});
    builder.MarkArea({26.0f, -1.0f, 13.0f}, {34.0f, 2.0f, 29.0f}, 2, 1 | 8);
    builder.AddBox({5.0f, 0.0f, 25.0f}, {20.0f, 20.0f, 38.0f});
    builder.AddOffMeshLink({12.0f, 0.0f, 20.0f}, {12.0f, 20.0f, 29.0f}, 2.0f, 7);
    return Build(builder);
}

// Low steps under the polygons: detail meshes with vertices of their own.
std::vector<uint8_t> StepsTile()
{
    CToolNavMeshBuilder builder;
    builder.AddFloor(0.0f, 0.0f, 40.0f, 40.0f, 0.0f);
    builder.AddBox({12.0f, 0.0f, 8.0f}, {28.0f, 2.5f, 32.0f});
    builder.AddBox({16.0f, 0.0f, 14.0f}, {24.0f, 5.0f, 26.0f});
    return Build(builder);
}

// Pillars: many small polygons, an upright ladder and a one-way link.
std::vector<uint8_t> PillarsTile()
{
    SToolNavBuildSettings settings;
    settings.maxEdgeLength = 12.0f;
    CToolNavMeshBuilder builder(settings);
    builder.AddFloor(0.0f, 0.0f, 60.0f, 60.0f, 0.0f);
    for (float x = 15.0f; x < 60.0f; x += 15.0f) {
        for (float z = 15.0f; z < 60.0f; z += 15.0f)
            builder.AddBox({x, 0.0f, z}, {x + 3.0f, 30.0f, z + 3.0f});
    }
    builder.AddBox({40.0f, 19.0f, 40.0f}, {60.0f, 20.0f, 60.0f});
    builder.AddOffMeshLink({50.0f, 0.0f, 50.0f}, {50.0f, 20.0f, 50.0f}, 2.0f, 8);
    builder.AddOffMeshLink({5.0f, 0.0f, 5.0f}, {5.0f, 0.0f, 25.0f}, 1.0f, 9, 3, 1, true);
    return Build(builder);
}

std::vector<uint8_t> Prefixed(uint8_t mode, const std::vector<uint8_t>& rest)
{
    std::vector<uint8_t> input{mode};
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
}

// Byte patches to the target's own tile: a cut, then {u16 offset, u8 value}.
std::vector<uint8_t> Patches(uint8_t mode, const std::vector<uint16_t>& offsets, uint8_t value)
{
    std::vector<uint8_t> input{mode, 0, 0};
    for (uint16_t offset : offsets) {
        input.push_back(uint8_t(offset & 0xFF));
        input.push_back(uint8_t(offset >> 8));
        input.push_back(value);
    }
    return input;
}

bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<uint8_t> rooms = RoomsTile();
    std::vector<uint8_t> roomsOld;
    ToolNavTileToVersion6(rooms, roomsOld);
    const std::vector<uint8_t> steps = StepsTile();
    const std::vector<uint8_t> pillars = PillarsTile();

    // Header fields of the version-7 layout: the box (72 to 95) and the counts (24 to 59).
    const std::vector<uint16_t> box = {74, 75, 78, 79, 86, 87, 94, 95};
    const std::vector<uint16_t> counts = {24, 28, 32, 36, 40, 44, 48, 52, 56};
    bool ok = Write(folder, "data-rooms", Prefixed(0, ToolNavMakeData(rooms)));
    ok = Write(folder, "data-rooms-v6", Prefixed(0, ToolNavMakeData(roomsOld, 0x12345678))) && ok;
    ok = Write(folder, "tile-steps", Prefixed(1, steps)) && ok;
    ok = Write(folder, "tile-pillars", Prefixed(1, pillars)) && ok;
    ok = Write(folder, "patch-none", Patches(2, {}, 0)) && ok;
    ok = Write(folder, "patch-none-v6", Patches(3, {}, 0)) && ok;
    ok = Write(folder, "patch-box", Patches(2, box, 0x3F)) && ok;
    ok = Write(folder, "patch-counts", Patches(2, counts, 0x01)) && ok;
    if (!built)
        return 1;
    if (!ok) {
        std::fprintf(stderr, "navigation seeds: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
