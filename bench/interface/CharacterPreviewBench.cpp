// The combat HUD's six portraits: six previews of the test character set's
// portrait model with cap and glasses, each updated (its idle clip played,
// the pose evaluated and skinned, the head drawn into its own target) once
// a frame on the headless device with the call log off; beside the same six
// heads drawn directly into their targets through texture views with the
// same materials, skins and head-bone placement.
// goal: 1.2x DirectPortraitDraws for PortraitUpdates
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "animation/AniPose.h"
#include "animation/AniSkeleton.h"
#include "base/BaseLog.h"
#include "base/BaseProgress.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspMeshMaterials.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "game/PlayerResources.h"
#include "interface/CharacterPreview.h"
#include "materials/DspMeshFile.h"
#include "materials/DspStaticMesh.h"
#include "materials/MtlMaterialCallbacks.h"
#include "scene/ScnResource.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/game/ToolCharacterSet.h"

namespace {

constexpr int kPortraits = 6;
constexpr uint32_t kEdge = 168;
constexpr float kFrame = 1.0f / 60.0f;

using Client::Interface::CCharacterPreview;

// The log is off: the set is loaded without a physics service (no ragdolls),
// which the resources report.
void DropLog(const std::string&) {}

// Owns all that both benchmarks need: a temporary character set on disk, the display, the loaded
// resources and six ready previews. Setup failures abort, so no timing is taken from a partly
// built scene.
struct Scene {
    Scene()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-portrait-bench-XXXXXX").string();
        // mkdtemp replaces the trailing X characters in place, so pattern holds the real directory
        // name afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern + "/";
        previousLog = BaseSetLogSink(&DropLog);
        display = ToolMakeWindowedDisplay();
        // The display is given the address of a member, so the destructor has to remove it before
        // the member goes away.
        display->AddMaterialCallbacks(&callbacks);
        if (!Tools::WriteCharacterSet(root))
            std::abort();
        CBaseProgress progress;
        resources = std::make_unique<Game::Kv::CPlayerResources>(root, progress);
        for (int i = 0; i < kPortraits; ++i) {
            Client::Interface::SPortraitCharacter character;
            character.name = "Merc " + std::to_string(i);
            // Odd and even portraits alternate body kind, portrait model and camera preset, while
            // eye colour cycles through four values: 0, 1, 2, 3, 0, 1. The six heads are therefore
            // not copies of one another.
            character.bodyKind = i % 2;
            character.valueA = i;
            character.valueC = 2 * i;
            character.portraitModel = Tools::kResourcePortrait + (i % 2) * Tools::kFemaleResourceOffset;
            character.eyeColour = i % 4;
            character.defaultItems[Game::Kv::kSlotHead] = Tools::kItemHead;
            character.defaultItems[Game::Kv::kSlotCap] = Tools::kItemPortraitCap;
            character.equippedGlasses = Tools::kItemPortraitGlasses;
            auto preview = std::make_unique<CCharacterPreview>(kEdge, kEdge);
            preview->SetCameraPreset(i % 2);
            preview->SetCharacter(*resources, character, false);
            preview->idleKind = 0;
            // A preview lacking its pose, cap or glasses would draw less and make the timing look
            // better than it is.
            if (!preview->pose || !preview->capMesh || !preview->glassesMesh)
                std::abort();
            previews.push_back(std::move(preview));
        }
    }
    // The order is explicit because members are destroyed only after this body, when the display
    // has already been released. Previews go before the resources they were built from, and both
    // go before the display. The log sink is restored last, so teardown stays silent too.
    ~Scene()
    {
        previews.clear();
        resources.reset();
        display->RemoveMaterialCallbacks(&callbacks);
        display->Release();
        DspClearEngine();
        // The error_code overload reports failure without throwing, so a leftover folder cannot
        // end the program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        BaseSetLogSink(previousLog);
    }

    std::string root;
    BaseLogSink previousLog = nullptr;
    CMtlMaterialCallbacks callbacks;
    CDspMainDX9* display;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    std::vector<std::unique_ptr<CCharacterPreview>> previews;
};

// The scene is built outside the timed loop. One iteration is a single display frame that holds
// all six updates, so the reported time is for the whole set and not for one portrait.
void PortraitUpdates(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        if (!scene.display->BeginFrame()) {
            state.SkipWithError("no frame");
            return;
        }
        for (auto& preview : scene.previews)
            preview->Update(*scene.resources, kFrame);
        scene.display->EndFrame();
    }
}
BENCHMARK(PortraitUpdates)->Unit(benchmark::kMicrosecond);

// The draws of one update of each portrait, in its order, with its view,
// materials, skins and the head bone's placement taken once.
void DirectPortraitDraws(benchmark::State& state)
{
    Scene scene;
    // One recorded mesh draw. The pointers are borrowed from the previews and their meshes, so the
    // scene must outlive the list. A null skin marks a rigid part placed by its world matrix
    // alone.
    struct SDraw {
        CDspMesh* mesh;
        CDspMaterial* material;
        const SDspSkin* skin;
        CMatMatrix43 world;
    };
    struct SPortrait {
        CCharacterPreview* preview;
        std::vector<SDraw> draws;
    };
    std::vector<SPortrait> portraits;
    for (auto& preview : scene.previews) {
        // One update has to run first so that the pose and skins are filled before they are read
        // below. No update follows in the timed loop, which redraws this frozen state without
        // animation or skinning work.
        preview->Update(*scene.resources, kFrame);
        SPortrait portrait{preview.get(), {}};
        // The skin is stored by address inside the preview's own subMeshes, so that vector must
        // not be resized while the draws are in use.
        for (const CCharacterPreview::SSubMesh& sub : preview->subMeshes)
            portrait.draws.push_back({sub.mesh, sub.material, &sub.skin, CMatMatrix43()});
        CMatMatrix43 head;
        const int32_t bone = preview->model->GetSkeleton()->FindBoneByName("Bone01_Head");
        // The sign is tested before the cast, since a missing bone's negative index would turn
        // into a huge unsigned one.
        if (bone < 0 || !preview->pose->GetBoneWorldMatrix(uint32_t(bone), head)) {
            state.SkipWithError("no head bone");
            return;
        }
        const CDspMeshFile& cap = *preview->capMesh->GetMeshFile();
        // Cap materials come from the preview's bindings, looked up by submesh index, whereas the
        // glasses below use the materials of their mesh file.
        for (uint32_t c = 0; c < cap.subMeshes.size(); ++c)
            portrait.draws.push_back({cap.subMeshes[c].mesh, preview->capBindings->Get(c), nullptr, head});
        // Two passes over the glasses put submeshes with blend mode 3 after the rest. With modes 3
        // and 0 in the file, the second is recorded first.
        for (const bool blended : {false, true})
            for (const CDspMeshFile::SSubMesh& sub : preview->glassesMesh->GetMeshFile()->subMeshes)
                if ((sub.material->GetBlendMode() == 3) == blended)
                    portrait.draws.push_back({sub.mesh, sub.material, nullptr, head});
        // Guards the comparison: if the model, cap and glasses do not add up to six draws, the
        // benchmark stops with an error instead of timing a different amount of work.
        if (portrait.draws.size() != 6) {
            state.SkipWithError("not every part of a portrait is drawn");
            return;
        }
        portraits.push_back(std::move(portrait));
    }
    for (auto _ : state) {
        if (!scene.display->BeginFrame()) {
            state.SkipWithError("no frame");
            return;
        }
        for (SPortrait& portrait : portraits) {
            CDspView& view = *portrait.preview->view;
            if (!view.Begin(1, true, true)) {
                state.SkipWithError("a portrait's view did not begin");
                return;
            }
            view.Clear(3, CCharacterPreview::kClearColour);
            CDspContext& context = portrait.preview->context;
            for (const SDraw& draw : portrait.draws) {
                // The context is shared by all draws of a portrait, so the skin is set for each
                // one, including null for cap and glasses. Otherwise a rigid part would inherit
                // the skin of the head submesh before it.
                context.skin = draw.skin;
                DspRenderMesh(*draw.mesh, view, draw.world, context, *draw.material, nullptr);
            }
            // The context belongs to the preview and outlives this loop, so it is not left
            // pointing at a skin.
            context.skin = nullptr;
            view.End(nullptr, true);
        }
        scene.display->EndFrame();
    }
}
BENCHMARK(DirectPortraitDraws)->Unit(benchmark::kMicrosecond);

}  // namespace
