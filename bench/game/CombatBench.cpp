// The combat presentation's frame over a rules' level: 40 character
// presentations (half in view, walking), 3 vehicles and 60 combat items
// (grenades, a third of them in view), beside the same character, vehicle
// and item updates and culling calls issued directly. The combat's own
// bookkeeping (its maps, the markers and squad numbers, the items' spheres)
// must stay small.
// goal: 1.1x BM_DirectCombatUpdate for BM_CombatUpdate
#include <benchmark/benchmark.h>

#include "bench/game/CharacterBenchWorld.h"
#include "game/Combat.h"
#include "game/Player.h"
#include "game/Vehicle.h"
#include "logic/tactical/Vehicle.h"
#include "visual/VisTemplateInstance.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCharacters = 40;
constexpr uint32_t kVehicles = 3;
constexpr uint32_t kItems = 60;
constexpr float kDt = 1.0f / 30.0f;

// The character set, clips and library, a rules' level with the characters,
// vehicles and grenades, and the grenade's model template (its file left
// out: the instances place nothing, the calls run). Any failure aborts.
struct SWorld : benchgame::SCharacterBenchWorld {
    SWorld() : SCharacterBenchWorld("combat", TemplateFile(), kCharacters, &Position)
    {
        combatResources = std::make_unique<Game::Kv::CCombatResources>(templates.get(), nullptr);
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
    }

    // The clips' templates and the grenade's.
    static Tools::STemplateFile TemplateFile()
    {
        Tools::STemplateFile file = Tools::CharacterAnimationTemplateFile();
        Tools::STemplateRecord grenade;
        grenade.id = uint32_t(Game::Kv::CCombatResources::kModelIds[6]);
        grenade.name = "grenade";
        grenade.states = {{"default", 0, {"grenade.crf"}}};
        file.blocks.push_back({Visual::kTemplateResource, {grenade}});
        return file;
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

    std::unique_ptr<Game::Kv::CCombatResources> combatResources;
    std::vector<Logic::Kv::CVehicle*> vehicles;
    std::vector<TacticalTest::CTestItem*> items;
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
