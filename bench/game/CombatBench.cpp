// The combat presentation's frame over a rules' level: 40 character
// presentations (half in view, walking), 3 vehicles and 60 combat items
// (grenades, a third of them in view), beside the same character, vehicle
// and item updates and culling calls issued directly. The combat's own
// bookkeeping (its maps, the markers and squad numbers, the items' spheres)
// must stay small.
// goal: 1.1x BM_DirectCombatUpdate for BM_CombatUpdate
#include <benchmark/benchmark.h>

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "game/Combat.h"
#include "game/Player.h"
#include "game/PlayerAnimationLibrary.h"
#include "game/PlayerResources.h"
#include "game/Vehicle.h"
#include "logic/tactical/Vehicle.h"
#include "tests/logic/tactical/TacticalTestSupport.h"
#include "tests/logic/world/CharacterTestSupport.h"
#include "tools/ToolWindowedDisplay.h"
#include "tools/game/ToolCharacterAnimations.h"
#include "tools/game/ToolCharacterSet.h"
#include "tools/visual/ToolTemplateFiles.h"
#include "visual/VisAssetCache.h"
#include "visual/VisTemplateInstance.h"
#include "visual/VisTemplates.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kCharacters = 40;
constexpr uint32_t kVehicles = 3;
constexpr uint32_t kItems = 60;
constexpr float kDt = 1.0f / 30.0f;

// The character set, clips and library, a rules' level with the characters,
// vehicles and grenades, and the grenade's model template (its file left
// out: the instances place nothing, the calls run). Any failure aborts.
struct SWorld {
    SWorld()
    {
        AniSetOperations(AniGetSseOperations());
        ToolSharedWindowedDisplay();
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-combat-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern + "/";
        level = std::make_unique<TacticalTest::CTacticalLevel>();
        if (!Tools::WriteCharacterSet(folder) || !Tools::WriteDataFiles(folder, Tools::CharacterAnimationFiles()))
            std::abort();
        CBaseProgress progress;
        resources = std::make_unique<Game::Kv::CPlayerResources>(folder, progress);
        templates = std::make_unique<Visual::CTemplateManager>(false);
        Tools::STemplateFile file = Tools::CharacterAnimationTemplateFile();
        Tools::STemplateRecord grenade;
        grenade.id = uint32_t(Game::Kv::CCombatResources::kModelIds[6]);
        grenade.name = "grenade";
        grenade.states = {{"default", 0, {"grenade.crf"}}};
        file.blocks.push_back({Visual::kTemplateResource, {grenade}});
        const std::vector<uint8_t> bytes = Tools::WriteTemplateFile(file);
        CBaseMemoryStreamIn stream(bytes.data(), uint32_t(bytes.size()), false, false);
        if (!templates->ReadTemplateFile(stream, progress))
            std::abort();
        library = std::make_unique<Game::Kv::CPlayerAnimationLibrary>(*templates);
        assets = std::make_unique<Visual::CAssetManager>(folder + "animations/");
        templates->UpdateRequests(*assets);
        assets->LoadRequested(progress);
        templates->UpdateRequests(*assets);
        combatResources = std::make_unique<Game::Kv::CCombatResources>(templates.get(), nullptr);
        for (uint32_t i = 0; i < kCharacters; ++i) {
            Logic::Kv::CWorldCharacter& character =
                level->characters.Make(LogicTest::MakeTemplate("c" + std::to_string(i), 2));
            auto* player = new Logic::Kv::CPlayer(*level->combat, character, Position(i), 0.0f);
            if (!level->combat->AddPlayer(player))
                std::abort();
            rules.push_back(player);
        }
        for (uint32_t i = 0; i < kVehicles; ++i) {
            auto* vehicle = new Logic::Kv::CVehicle(int32_t(i), CMatVector3(20.0f * float(i), 2.5f, 30.0f), 0.3f, 100,
                                                   0, 0, Logic::Kv::CVehicle::KIND_PLAIN);
            if (!level->combat->AddVehicle(vehicle))
                std::abort();
            vehicles.push_back(vehicle);
        }
        for (uint32_t i = 0; i < kItems; ++i) {
            const float x = i % 3 == 0 ? -30.0f + float(i) : 400.0f + float(i);
            items.push_back(&TacticalTest::CTestItem::Create(*level->combat, 6, CMatVector3(x, 2.5f, 10.0f)));
        }
        // A top-down view over the square around the origin.
        CMatMatrix44 m = CMatMatrix44::Zero;
        m.m[0][0] = 1.0f / 40.0f;
        m.m[2][1] = 1.0f / 40.0f;
        m.m[1][2] = 0.001f;
        m.m[3][2] = 0.5f;
        m.m[3][3] = 1.0f;
        view = CMatFrustum(m);
    }
    ~SWorld()
    {
        rules.clear();
        level.reset();
        combatResources.reset();
        library.reset();
        assets.reset();
        templates.reset();
        resources.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static CMatVector3 Position(uint32_t i)
    {
        const float x = i % 2 == 0 ? -30.0f + 3.0f * float(i % 20) : 300.0f + 3.0f * float(i);
        return CMatVector3(x, CPskTestWorld::kFloorHeight, -20.0f + 4.0f * float(i / 20));
    }

    // A walking presentation of character i.
    Game::Kv::CPlayer* MakePlayer(uint32_t i) const
    {
        auto* player = new Game::Kv::CPlayer(*rules[i], *rules[i], 2, *library, *resources, nullptr, nullptr);
        rules[i]->AddListener(player);
        player->UpdateMotion(Position(i), CMatVector3(8.0f, 0.0f, 0.0f), 0.0f, 0.0f, 1);
        return player;
    }

    std::string folder;
    std::unique_ptr<TacticalTest::CTacticalLevel> level;
    std::unique_ptr<Game::Kv::CPlayerResources> resources;
    std::unique_ptr<Visual::CTemplateManager> templates;
    std::unique_ptr<Visual::CAssetManager> assets;
    std::unique_ptr<Game::Kv::CPlayerAnimationLibrary> library;
    std::unique_ptr<Game::Kv::CCombatResources> combatResources;
    std::vector<Logic::Kv::CPlayer*> rules;
    std::vector<Logic::Kv::CVehicle*> vehicles;
    std::vector<TacticalTest::CTestItem*> items;
    CMatFrustum view;
};

void BM_CombatUpdate(benchmark::State& state)
{
    SWorld world;
    auto combat = std::make_unique<Game::Kv::CCombat>(*world.combatResources, nullptr, nullptr, nullptr, nullptr);
    for (uint32_t i = 0; i < kCharacters; ++i)
        combat->AddCharacter(world.rules[i]->GetId(), world.MakePlayer(i));
    for (Logic::Kv::CVehicle* vehicle : world.vehicles)
        combat->AddVehicle(vehicle->GetId(), new Game::Kv::CVehicle(*vehicle, *world.templates));
    for (TacticalTest::CTestItem* item : world.items)
        combat->OnCombatItemActivated(*item);
    if (combat->GetItems().size() != kItems)
        std::abort();
    const std::vector<Visual::SGroup*> hidden;
    uint32_t frame = 0;
    for (auto _ : state) {
        combat->Update(nullptr, nullptr, hidden, kDt, kDt, world.view, world.view, frame++);
        benchmark::ClobberMemory();
    }
    combat.reset();
}

// The same updates and culling calls without the combat presentation.
void BM_DirectCombatUpdate(benchmark::State& state)
{
    SWorld world;
    std::vector<std::unique_ptr<Game::Kv::CPlayer>> players;
    for (uint32_t i = 0; i < kCharacters; ++i)
        players.emplace_back(world.MakePlayer(i));
    std::vector<std::unique_ptr<Game::Kv::CVehicle>> vehicles;
    for (Logic::Kv::CVehicle* vehicle : world.vehicles)
        vehicles.push_back(std::make_unique<Game::Kv::CVehicle>(*vehicle, *world.templates));
    struct SItem {
        const Logic::Kv::CCombatItem* item;
        std::unique_ptr<Visual::CResource> model;
        CMatSphere sphere;
    };
    std::vector<SItem> items;
    for (TacticalTest::CTestItem* item : world.items) {
        SItem direct{item, std::make_unique<Visual::CResource>(*world.combatResources->GetModelTemplate(6), 0), {}};
        direct.model->ActivatePart("default");
        direct.model->SetPosition(item->GetTransform());
        direct.sphere.SetFromBox(direct.model->GetBounds());
        items.push_back(std::move(direct));
    }
    const std::vector<Visual::SGroup*> hidden;
    uint32_t frame = 0;
    for (auto _ : state) {
        for (SItem& item : items) {
            const CMatMatrix43 transform = item.item->GetTransform();
            const CMatSphere placed(transform.row3, item.sphere.radius);
            if (world.view.ClassifySphere(placed) != MatOutside || world.view.ClassifySphere(placed) != MatOutside)
                item.model->SetPosition(transform);
        }
        for (auto& player : players)
            player->Update(kDt, kDt, world.view, world.view, hidden, frame);
        for (auto& vehicle : vehicles)
            vehicle->Update(kDt);
        ++frame;
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_CombatUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectCombatUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
