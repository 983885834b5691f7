// A frame of 60 character displays in the test character set's outfit
// (eight parts: cap, head, glasses, shirt, vest, legs, feet and a pouch),
// each holding a rifle with a scope, added to a scene list and drawn in
// render mode 1 on the headless device with the call log off; beside the
// same draws (meshes, materials, skins, transforms, in the list's order)
// issued directly.
// goal: 1.2x DirectCharacterDraws for CharacterDisplays
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/BaseLog.h"
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "display/DspContext.h"
#include "display/DspEngine.h"
#include "display/DspMesh.h"
#include "display/DspView.h"
#include "display/dx9/DspMainDX9.h"
#include "game/ItemDescriptionSets.h"
#include "game/PlayerDisplay.h"
#include "game/PlayerResources.h"
#include "game/WeaponNodes.h"
#include "logic/world/ItemDefinitionTable.h"
#include "materials/DspMaterial.h"
#include "scene/ScnList.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplates.h"

namespace {

// Times a scene list filling, preparing and rendering a crowd of dressed, armed characters against
// the bare mesh draws that result. Scene builds everything both need: a temporary character set,
// the headless display and view, the weapon templates, and the characters with rifle and scope in
// hand. CharacterDisplays repeats the whole list cycle each frame. DirectCharacterDraws runs that
// cycle once outside the timing, records the draw entries and replays them, so the difference is
// the cost of the list and the displays.
constexpr int kDisplays = 60;
// These two numbers also stand in the weapon text that Scene reads; creating a weapon or scope
// under another number would find no definition there.
constexpr int32_t kRifle = 70;
constexpr int32_t kScope = 71;

using Game::Kv::CPlayerDisplay;

// The log is off: the set is loaded without a physics service (no ragdolls),
// which the resources report.
void DropLog(const std::string&) {}

// One recorded draw. The mesh, material and context are borrowed, so the list's resources and the
// Scene must outlive the recording.
struct SDirectDraw {
    CDspMesh* mesh;
    CDspMaterial* material;
    CMatMatrix43 transform;
    SScnDrawParams params;
    CDspContext* context;
};

struct Scene {
    Scene()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-display-bench-XXXXXX").string();
        // mkdtemp fills in the X characters in place, and pattern then names the folder that the
        // destructor removes.
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        root = pattern + "/";
        // Swapped before the resources load, since loading is what reports the missing physics
        // service.
        previousLog = BaseSetLogSink(&DropLog);
        // The display and its view come before the resources, whose meshes and materials need a
        // device.
        display = ToolMakeWindowedDisplay();
        view = display->CreateView(CDspView::Fog, 1);
        view->SetNearFar(0.5f, 2000.0f);
        view->SetPerspective(CMatMatrix43(), 1.5f);
        if (!Tools::WriteCharacterSet(root)) {
            std::abort();
        }
        CBaseProgress progress;
        resources = std::make_unique<Game::Kv::CPlayerResources>(root, progress);

        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(Tools::WeaponTemplateFile());
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        if (!templates.ReadTemplateFile(stream, progress)) {
            std::abort();
        }
        assets = std::make_unique<Visual::CAssetManager>(root);
        weapons = std::make_unique<Game::Kv::CWeaponSet>(&templates);
        weapons->ReadText("Weapon(70, Rifle) { ResourceId " + std::to_string(Tools::kRifleTemplateId) +
                              " }\nAttachment(71, Rifle) { ResourceId " +
                              std::to_string(Tools::kAttachmentTemplateId) + " }\n",
                          "weapons", table);

        look.gender = 0;
        // The template's body-part values 22 to 28 are the slots' defaults.
        const int32_t items[7] = {Tools::kItemCap,  Tools::kItemHead, Tools::kItemGlasses, Tools::kItemTorsoShirt,
                                  Tools::kItemVest, Tools::kItemLegs, Tools::kItemFeet};
        std::copy(std::begin(items), std::end(items), look.values + 22);
        look.attachments = {Tools::kItemPouch};
        for (int i = 0; i < kDisplays; ++i) {
            auto character = std::make_unique<CPlayerDisplay>(*resources, look);
            // Rows of ten, 3 apart in x and 1 in y, all 40 deep: character 37 stands at x = 6, y =
            // 0.
            character->SetTransform(
                CMatMatrix43(CMatMatrix33(), CMatVector3(float(i % 10) * 3.0f - 15.0f, float(i / 10) - 3.0f, 40.0f)),
                true);
            // All weapons are made before the assets load, so the single load below serves every
            // one of them.
            rifles.push_back(weapons->CreateWeapon(kRifle));
            scopes.push_back(weapons->CreateAttachment(kScope));
            if (!rifles.back() || !scopes.back()) {
                std::abort();
            }
            characters.push_back(std::move(character));
        }
        // The first update passes on what the templates want, the load fetches it, and the second
        // update lets the templates take the results.
        templates.UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates.UpdateRequests(*assets);
        for (int i = 0; i < kDisplays; ++i) {
            // Has to wait for the loaded assets, hence the second loop. The scope follows the
            // rifle's hand transform, so the rifle is placed first, and the character gets both
            // nodes once they are in position.
            rifles[size_t(i)]->Init();
            rifles[size_t(i)]->SelectVariant(true);
            scopes[size_t(i)]->Init();
            rifles[size_t(i)]->PlaceInHands(characters[size_t(i)]->Pose(), characters[size_t(i)]->transform);
            scopes[size_t(i)]->FollowWeapon(rifles[size_t(i)]->GetHandTransform());
            characters[size_t(i)]->SetWeaponNodes(rifles[size_t(i)].get(), scopes[size_t(i)].get());
        }
        environment.SetAmbientColor(CMatColor(0.2f, 0.2f, 0.25f), 0);
    }
    ~Scene()
    {
        // The characters hold plain pointers to the rifles and scopes and go before them; the
        // weapon set, assets and resources follow, and the view and display are released after
        // what was loaded on them. The log sink comes back last, so messages from the teardown are
        // dropped too.
        characters.clear();
        rifles.clear();
        scopes.clear();
        weapons.reset();
        assets.reset();
        resources.reset();
        view->Release();
        display->Release();
        DspClearEngine();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        BaseSetLogSink(previousLog);
    }

    void Fill(CScnList& list)
    {
        list.Begin(*view, 0.0f, 0.02f);
        list.SetEnvironment(environment);
        for (auto& character : characters) {
            // With no context of its own, a node is lit by the environment set above; the direct
            // draws use that same context.
            list.AddNode(*character, nullptr);
        }
    }

    std::string root;
    BaseLogSink previousLog = nullptr;
    // The display and view are plain pointers, released by hand in the destructor.
    CDspMainDX9* display;
    CDspView* view;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    Visual::CTemplateManager templates{false};
    std::unique_ptr<Visual::CAssetManager> assets;
    Logic::Kv::CItemDefinitionTable table;
    std::unique_ptr<Game::Kv::CWeaponSet> weapons;
    Logic::Kv::SCharacterTemplate look;
    std::vector<std::unique_ptr<CPlayerDisplay>> characters;
    std::vector<std::unique_ptr<Game::Kv::CWeapon>> rifles;
    std::vector<std::unique_ptr<Game::Kv::CWeaponAttachment>> scopes;
    CDspContext environment;
};

void CharacterDisplays(benchmark::State& state)
{
    Scene scene;
    // Kept across frames and refilled each time, so the timing leaves out building the list
    // itself.
    CScnList list(1000, nullptr, nullptr, 0);
    IDirect3DDevice9* device = scene.display->Device();
    for (auto _ : state) {
        // Direct3D 9 expects draw calls between BeginScene and EndScene; the direct loop has the
        // same pair, so both pay for it.
        device->BeginScene();
        scene.Fill(list);
        // Has to follow Fill and precede RenderPass: it turns the added nodes into the ordered
        // entries that are drawn.
        list.Prepare();
        scene.view->SetRenderMode(1, false);
        list.RenderPass(*scene.view);
        device->EndScene();
    }
}
BENCHMARK(CharacterDisplays)->Unit(benchmark::kMillisecond);

// The draws one frame of the list makes, in its order, each with the
// context the list would give it.
void DirectCharacterDraws(benchmark::State& state)
{
    Scene scene;
    CScnList list(1000, nullptr, nullptr, 0);
    scene.Fill(list);
    list.Prepare();
    std::vector<SDirectDraw> draws;
    // Bucket 0 then bucket 1, keeping the order of entries within each. The entries are copied, so
    // the timed loop never touches the list.
    for (uint32_t bucket : {0u, 1u}) {
        for (const SScnDrawEntry& entry : list.Bucket(bucket)) {
            draws.push_back({entry.mesh, entry.material, entry.transform, entry.params, &scene.environment});
        }
    }
    // Eight outfit parts, a rifle and a scope make 10 draws a character, so at least 600 for 60.
    // Fewer would mean something failed to load and the comparison would be too cheap.
    if (draws.size() < size_t(kDisplays) * 10) {
        std::abort();  // every part and both weapon models drawn
    }
    IDirect3DDevice9* device = scene.display->Device();
    for (auto _ : state) {
        device->BeginScene();
        scene.view->SetRenderMode(1, false);
        for (SDirectDraw& draw : draws) {
            // All draws share one context, so its per-draw fields are written each time; a skipped
            // one would leave the previous mesh's skin, item data or light map in place.
            draw.context->skin = draw.params.skin;
            draw.context->itemData = draw.params.itemData;
            draw.context->lightMap = draw.params.lightMap;
            DspRenderMesh(*draw.mesh, *scene.view, draw.transform, *draw.context, *draw.material, nullptr);
        }
        device->EndScene();
    }
}
BENCHMARK(DirectCharacterDraws)->Unit(benchmark::kMillisecond);

}  // namespace
