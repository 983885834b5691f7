// One frame of the template manager and the asset manager at the height of
// a level: 2,000 loaded templates, 2,000 loaded entries per cache (the
// effect cache's failed: no effect library is started here) and 20
// requested templates stuck on failed assets, beside the 60 cache look-ups
// those templates make. Nothing may walk the loaded entries.
// goal: 2.0x BM_SixtyCacheLookups for BM_TemplateFrame
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "physics/PskMain.h"
#include "tools/ToolAnimationFiles.h"
#include "tools/ToolCollisionMeshWriter.h"
#include "tools/ToolMeshDescriptorWriter.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The loaded templates take the ids 0 to 1999 and the stuck ones 2000 to 2019, so no id occurs
// twice.
constexpr uint32_t kLoaded = 2000;
constexpr uint32_t kStuck = 20;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Name("clip", 7, ".caf") gives "clip7.caf". The files, the template records and the requests all
// build their names here, which keeps them matching.
std::string Name(const char* prefix, uint32_t i, const char* extension)
{
    return prefix + std::to_string(i) + extension;
}

// Brings both managers to a steady state before anything is timed: every template with a clip on
// disk loaded, and the 20 without still requested. The constructor stops the program if it does
// not reach that state.
struct SWorld {
    SWorld()
    {
        // The models' buffers go to the program's display whichever
        // benchmark runs first.
        ToolSharedWindowedDisplay();
        physics = PskCreateMain(CMatVector3(0.0f, -92.0f, 0.0f));
        CPskMain::SetInstance(physics);
        // mkdtemp writes over the six X characters in place, so the pattern must be a string that
        // can be changed. Each run gets a new folder and cannot pick up another run's files.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-vtp-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern + "/";

        // A clip of one track with one key is enough, because the entries are counted and not
        // played. The same bytes go into every file; only the names make 2,000 different cache
        // entries.
        CToolClipWriter clip;
        clip.AddKey(clip.AddTrack("root", 0), 0.0f, {0, 0, 0, 0}, {0, 0, 0, 0});
        const std::vector<uint8_t> clipBytes = clip.Build();
        CToolCollisionMeshWriter mesh;
        mesh.AddTriangle(mesh.AddVertex(0, 0, 0), mesh.AddVertex(1, 0, 0), mesh.AddVertex(0, 0, 1));
        const std::vector<uint8_t> meshBytes = mesh.Build();
        tool::SMeshDescriptor descriptor;
        tool::SMeshFile file;
        file.subMeshes.resize(1);
        file.subMeshes[0].mesh = tool::SimpleMesh(4, 2);
        descriptor.meshFiles = {{0, file}};
        const std::vector<uint8_t> modelBytes = tool::MeshDescriptorBytes(descriptor);

        Tools::STemplateFile vtp;
        // One animation block takes all 2,020 records, which is why both loops below append to
        // blocks[0].
        vtp.blocks = {{Visual::kTemplateAnimation, {}}};
        for (uint32_t i = 0; i < kLoaded; ++i) {
            WriteFile(folder + Name("clip", i, ".caf"), clipBytes);
            WriteFile(folder + Name("mesh", i, ".cpx"), meshBytes);
            WriteFile(folder + Name("model", i, ".crf"), modelBytes);
            Tools::STemplateRecord record;
            record.id = i;
            record.name = Name("t", i, "");
            record.states = {{"default", 0, {Name("clip", i, ".caf")}}};
            vtp.blocks[0].records.push_back(record);
        }
        for (uint32_t i = 0; i < kStuck; ++i) {
            Tools::STemplateRecord record;
            record.id = kLoaded + i;
            record.name = Name("stuck", i, "");
            record.states = {{"default", 0, {}}};
            for (uint32_t k = 0; k < 3; ++k) {
                // Three names for each stuck template, running from missing0.caf to missing59.caf:
                // template 4 with k = 2 asks for missing14.caf. No such file is written, so these
                // templates can never finish loading. The names are also kept for the look-up
                // benchmark, which thus asks for the same 60.
                record.states[0].assets.push_back(Name("missing", i * 3 + k, ".caf"));
                lookups.push_back(record.states[0].assets.back());
            }
            vtp.blocks[0].records.push_back(record);
        }
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(vtp);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        templates = std::make_unique<Visual::CTemplateManager>(false);
        assets = std::make_unique<Visual::CAssetManager>(folder);
        templates->ReadTemplateFile(stream, progress);

        for (uint32_t i = 0; i < kLoaded; ++i) {
            // These three caches are filled by direct requests, with no template behind them. The
            // animation cache gets its entries through the templates' clips.
            assets->Resources().Request(Name("model", i, ".crf"));
            assets->Physics().Request(Name("mesh", i, ".cpx"));
            assets->Effects().Request(Name("effect", i, ".eff"));
        }
        for (Visual::CTemplate* t : templates->GetTemplates())
            templates->OnTemplateUsed(t);
        // Two rounds are needed: the first update asks for the assets and the load reads them, but
        // only the next update can find the templates complete.
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        // Any other split would mean that the benchmark times a different situation, so it stops
        // here instead of giving a misleading number.
        if (templates->GetLoaded().size() != kLoaded || templates->GetRequested().size() != kStuck)
            std::abort();
    }
    // The templates go before the assets they use, and the assets, among them the collision
    // meshes, before physics. The folder goes last; with an error code passed in, a failed removal
    // does not throw.
    ~SWorld()
    {
        templates.reset();
        assets.reset();
        physics->Release();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    CPskMain* physics = nullptr;
    std::string folder;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    CBaseProgress progress;
    std::vector<std::string> lookups;
};

SWorld& World()
{
    static SWorld world;
    return world;
}

void BM_TemplateFrame(benchmark::State& state)
{
    SWorld& world = World();
    // Nothing changes from one iteration to the next: the stuck templates stay requested and the
    // loaded ones stay loaded. Each pass therefore costs what a quiet frame in a level costs.
    for (auto _ : state) {
        world.templates->UpdateRequests(*world.assets);
        world.assets->LoadRequested(world.progress);
    }
    // Should still read 20; another value would show that the frames had altered the world.
    state.counters["requested"] = double(world.templates->GetRequested().size());
}

void BM_SixtyCacheLookups(benchmark::State& state)
{
    SWorld& world = World();
    Visual::CAssetCache<CAniAnimation>& cache = world.assets->Animations();
    for (auto _ : state) {
        // One iteration is all 60 requests, so its time can be set directly beside one whole
        // template frame. The cache also holds the 2,000 loaded clips at this point.
        for (const std::string& name : world.lookups)
            benchmark::DoNotOptimize(cache.Request(name));
    }
}

}  // namespace

BENCHMARK(BM_TemplateFrame);
BENCHMARK(BM_SixtyCacheLookups);
