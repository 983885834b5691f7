// Saving and loading a new game's world, the part of every savegame that
// grows with the campaign: the chunk written to memory, the chunk read back
// into a running world, and a whole world built from its files and a
// savegame (what loading a game costs before its level). The chunk's size
// is the "bytes" counter.
// goal: 1ms for BM_WorldSave
// goal: 1ms for BM_WorldLoadChunk
// goal: 5ms for BM_WorldBuildAndLoad
#include "base/BaseMemoryStream.h"
#include "base/BaseRandom.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/World.h"
#include "tools/ToolWorldFiles.h"
#include "tools/navigation/ToolWorldNavMesh.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SWorldFixture {
    SWorldFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-world-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern + "/";
        if (!ToolWriteWorldFixture(root) || !ToolWriteWorldNavMesh(root))
            std::abort();
        database = std::make_unique<Logic::Kv::CCharacterDatabase>(root);
        world = std::make_unique<Logic::Kv::CWorld>(root, *database, random, nullptr, nullptr);
        world->GiveStartKit();
        CBaseMemoryStreamOut out;
        Logic::Kv::CFileObject::WriteChunk(out, *world);
        bytes.assign(out.GetBuffer(), out.GetBuffer() + out.Tell());
    }
    ~SWorldFixture()
    {
        world.reset();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    std::string root;
    CBaseRandom random{0xDEADBEEF};
    std::unique_ptr<Logic::Kv::CCharacterDatabase> database;
    std::unique_ptr<Logic::Kv::CWorld> world;
    std::vector<uint8_t> bytes;
};

SWorldFixture& Fixture()
{
    static SWorldFixture fixture;
    return fixture;
}

void BM_WorldSave(benchmark::State& state)
{
    SWorldFixture& f = Fixture();
    for (auto _ : state) {
        CBaseMemoryStreamOut out;
        Logic::Kv::CFileObject::WriteChunk(out, *f.world);
        benchmark::DoNotOptimize(out.Tell());
    }
    state.counters["bytes"] = double(f.bytes.size());
}

void BM_WorldLoadChunk(benchmark::State& state)
{
    SWorldFixture& f = Fixture();
    bool loaded = true;
    for (auto _ : state) {
        CBaseMemoryStreamIn in(f.bytes.data(), uint32_t(f.bytes.size()), false, false);
        loaded = Logic::Kv::CFileObject::ReadChunk(in, *f.world) && loaded;
    }
    if (!loaded)
        state.SkipWithError("the world chunk did not load");
    state.counters["bytes"] = double(f.bytes.size());
}

void BM_WorldBuildAndLoad(benchmark::State& state)
{
    SWorldFixture& f = Fixture();
    bool loaded = true;
    for (auto _ : state) {
        CBaseMemoryStreamIn in(f.bytes.data(), uint32_t(f.bytes.size()), false, false);
        Logic::Kv::CWorld world(f.root, *f.database, f.random, nullptr, &in);
        loaded = world.IsLoaded() && loaded;
    }
    if (!loaded)
        state.SkipWithError("the world did not load");
    state.counters["bytes"] = double(f.bytes.size());
}

}  // namespace

BENCHMARK(BM_WorldSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldLoadChunk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorldBuildAndLoad)->Unit(benchmark::kMillisecond);
