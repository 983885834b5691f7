// 200 DXT5 files of 512 x 512 with full chains loaded by name through the
// texture manager (file lookup, our DDS reader, slot and name map), beside
// reading the same files whole into memory through the file system. The
// load is the read plus copying each level into its locked level.
// goal: 2.2x BM_ReadIntoMemory for BM_LoadByName -- the load also copies every level into its new texture's storage, page faults and all (two fifths of its time in a profile), a second pass over the bytes that the read alone does not make: 1.7-2.1x with the host's memory traffic
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/DspEngine.h"
#include "display/DspMain.h"
#include "display/dx9/DspMainDX9.h"
#include "display/dx9/DspTexturesDX9.h"
#include "filesystem/FsFileInput.h"
#include "platform/d3d9/core/D3D9Config.h"
#include "tools/d3dx/ToolImageFiles.h"
#include "tools/ToolWindowedDisplay.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;

struct Files {
    Files()
    {
        folder = fs::temp_directory_path() / ("dsp_texture_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        tools::d3dx::DdsShape shape;
        shape.format = D3DFMT_DXT5;
        shape.width = shape.height = 512;
        shape.levels = 10;
        bytes = tools::d3dx::DdsFile(shape);
        for (int i = 0; i < kFiles; ++i) {
            const fs::path path = folder / ("tex" + std::to_string(i) + ".dds");
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        std::streamsize(bytes.size()));
            names.push_back(path.string());
        }
    }
    ~Files() { fs::remove_all(folder); }
    fs::path folder;
    std::vector<std::string> names;
    tools::d3dx::Bytes bytes;
};

// Whether every level of the loaded texture holds the file's bytes.
bool LevelsMatchTheFile(CDspTexturesDX9& textures, int32_t id, const tools::d3dx::Bytes& file)
{
    const SDspTextureSlot* slot = textures.Slot(id);
    if (!slot || !slot->texture || slot->texture->GetLevelCount() != 10)
        return false;
    size_t offset = 4 + 124;
    for (uint32_t level = 0; level < 10; ++level) {
        const uint32_t edge = std::max(1u, 512u >> level);
        const uint32_t blockRows = (edge + 3) / 4;
        const size_t rowBytes = size_t(blockRows) * 16;
        D3DLOCKED_RECT locked{};
        if (FAILED(slot->texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return false;
        bool same = true;
        for (uint32_t r = 0; r < blockRows && same; ++r)
            same = std::memcmp(static_cast<const uint8_t*>(locked.pBits) + size_t(r) * uint32_t(locked.Pitch),
                               file.data() + offset + r * rowBytes, rowBytes) == 0;
        slot->texture->UnlockRect(level);
        if (!same)
            return false;
        offset += rowBytes * blockRows;
    }
    return offset == file.size();
}

Files& TheFiles()
{
    static Files files;
    return files;
}

void BM_LoadByName(benchmark::State& state)
{
    Files& files = TheFiles();
    platform::d3d9::Config config;
    config.videoMemoryBytes = 1ull << 30;
    CDspMainDX9* display = ToolMakeWindowedDisplay(config);
    CDspTextures& textures = *DspEngine().textures;
    std::vector<int32_t> ids(kFiles, -1);
    const auto loadAll = [&] {
        for (int i = 0; i < kFiles; ++i)
            textures.LoadTexture(files.names[size_t(i)], 0, ids[size_t(i)], 0, 0, nullptr, 26);
    };
    // One pass before timing, so that a short run does not time a cold load.
    loadAll();
    bool right = LevelsMatchTheFile(static_cast<CDspTexturesDX9&>(textures), ids.back(), files.bytes);
    for (int32_t id : ids)
        textures.Release(id);
    for (auto _ : state) {
        loadAll();
        state.PauseTiming();
        right = right && LevelsMatchTheFile(static_cast<CDspTexturesDX9&>(textures), ids.back(), files.bytes);
        for (int32_t id : ids)
            textures.Release(id);
        state.ResumeTiming();
    }
    if (!right)
        state.SkipWithError("a loaded texture's levels differ from its file");
    display->Release();
    DspClearEngine();
}
BENCHMARK(BM_LoadByName)->Unit(benchmark::kMillisecond);

void BM_ReadIntoMemory(benchmark::State& state)
{
    Files& files = TheFiles();
    std::vector<uint8_t> buffer;
    const auto readAll = [&] {
        for (const std::string& name : files.names) {
            CFsFileInput input(name, true);
            buffer.resize(input.GetSize());
            input.Read(buffer.data(), uint32_t(buffer.size()));
            benchmark::DoNotOptimize(buffer.data());
        }
    };
    readAll();  // not timed, as for the loads
    for (auto _ : state)
        readAll();
}
BENCHMARK(BM_ReadIntoMemory)->Unit(benchmark::kMillisecond);

}  // namespace
