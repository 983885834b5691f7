// Loads the world's chunk from arbitrary bytes, the way a damaged savegame
// would offer it, over a whole world's configuration files: the first byte
// chooses the byte order. A world that loads must play on, and save a chunk
// that loads into a fresh world and saves the same bytes again.
// fuzz slow: a world is built around the chunk it reads (its configuration
// files are read as it is made), twice per input for the reload: some 30 ms
// a run under the sanitizers.
// fuzz max_len: 1048576
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "fuzz/logic/FuzzLogic.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "tools/ToolWorldFiles.h"
#include "tools/navigation/ToolWorldNavMesh.h"
#include "fuzz/logic/FuzzChunkHeaders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

// The files are written once per run into a folder of the run's own.
struct SWorldFiles {
    std::string root;
    std::unique_ptr<CCharacterDatabase> database;

    SWorldFiles()
    {
        root = FuzzMakeTemporaryFolder("dunmarch-world-fuzz-");
        if (!ToolWriteWorldFixture(root) || !ToolWriteWorldNavMesh(root))
            std::abort();
        database = std::make_unique<CCharacterDatabase>(root);
    }
};

SWorldFiles& Files()
{
    static SWorldFiles files;
    return files;
}

std::unique_ptr<CWorld> LoadWorld(const std::vector<uint8_t>& bytes, CBaseRandom& random, bool swap, bool& loaded)
{
    CBaseMemoryStreamIn in(bytes.data(), uint32_t(bytes.size()), false, swap);
    auto world = std::make_unique<CWorld>(Files().root, *Files().database, random, nullptr, &in);
    loaded = world->IsLoaded() && in.IsEnd();
    return world;
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    FuzzQuietLog();
    for (bool swap : {false, true}) {
        CBaseRandom random(0xDEADBEEF);
        CWorld world(Files().root, *Files().database, random, nullptr, nullptr);
        const std::string suffix = swap ? "_swapped" : "";
        seeds.Add("new_game" + suffix, uint8_t(swap), FuzzChunk(world, swap));
        world.GiveStartKit();
        CWorldTroopManager& troops = world.GetTroopManager();
        CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
        for (const auto& entry : troops.GetEntries()) {
            entry->SetPosition(CMatVector2(320.0f, 150.0f));
            squad.AddPlayer(*entry);
        }
        squad.SetPosition(CMatVector2(320.0f, 150.0f));
        squad.TravelToPosition(CMatVector2(320.0f, 450.0f), CWorldObjectSquad::MODE_TERRAIN, false);
        squad.SetState(CWorldObjectSquad::STATE_TRAVELLING);
        world.SetTimeCompression(8);
        for (int frame = 0; frame < 8; ++frame)
            world.Update(0.5f);
        seeds.Add("played" + suffix, uint8_t(swap), FuzzChunk(world, swap));
    }
}

void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    const bool swap = (data[0] & 1) != 0;
    const std::vector<uint8_t> input(data + 1, data + size);
    CBaseRandom random(5);
    bool loaded = false;
    std::unique_ptr<CWorld> world = LoadWorld(input, random, swap, loaded);
    if (!loaded)
        return 0;
    const std::vector<uint8_t> saved = FuzzChunk(*world, swap);
    std::unique_ptr<CWorld> again = LoadWorld(saved, random, swap, loaded);
    FuzzCheck(loaded);
    FuzzCheck(FuzzChunk(*again, swap) == saved);
    world->Update(2.0f);
    return 0;
}
