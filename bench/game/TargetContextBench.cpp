// A frame's target context over a rules' level of 40 hostile characters
// with their bodies: the ground and object rays through a hostile's torso
// and the classification that makes it an attack, beside the same two
// physics ray casts issued directly. The context's own work (the searches,
// the lookups, its allocation) must stay small beside the rays.
// goal: 1.5x BM_DirectTargetRays for BM_TargetContext
#include <benchmark/benchmark.h>

#include "bench/game/CharacterBenchWorld.h"
#include "game/Player.h"
#include "game/TargetContext.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldCharacterInventory.h"
#include "physics/PskMain.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCharacters = 40;
constexpr uint32_t kTarget = 17;

CMatVector3 Position(uint32_t i)
{
    return CMatVector3(-40.0f + 6.0f * float(i % 10), CPskTestWorld::kFloorHeight, -20.0f + 10.0f * float(i / 10));
}

// The level, the characters' bodies and presentations, and the focused
// mercenary with a loaded pistol away from them. Any failure aborts.
struct SWorld : benchgame::SCharacterBenchWorld {
    SWorld() : SCharacterBenchWorld("target", Tools::CharacterAnimationTemplateFile(), kCharacters, &Position)
    {
        for (uint32_t i = 0; i < kCharacters; ++i) {
            level->AddBody(rules[i]->GetId(), Position(i));
            presentations.emplace_back(
                new Game::Kv::CPlayer(*rules[i], *rules[i], 2, *library, *resources, nullptr, nullptr));
            map[rules[i]->GetId()] = presentations.back().get();
        }
        merc = &level->AddPlayer("merc", 0, CMatVector3(0.0f, CPskTestWorld::kFloorHeight, -80.0f));
        Logic::Kv::CWorldCharacterInventory& inventory = merc->GetCharacter().GetInventory();
        inventory.AddItem(LogicTest::kRifle, true);
        if (inventory.GetWeaponData() == nullptr)
            std::abort();
        *inventory.GetSlot(Logic::Kv::CWorldCharacterInventory::SLOT_AMMUNITION, 0) =
            Logic::Kv::CItemStack(LogicTest::kRifleAmmo, 20, 100, 0);
        if (inventory.CountAmmoForWeapon() == 0)
            std::abort();
        const CMatVector3 torso = CPskTestWorld::ZoneCentre(Position(kTarget), 1);
        origin = CMatVector3(torso.x + 20.0f, torso.y + 60.0f, torso.z - 30.0f);
        CMatVector3 towards;
        torso.Subtract(origin, towards);
        direction = towards.GetNormalized();
    }

    std::vector<std::unique_ptr<Game::Kv::CPlayer>> presentations;
    Game::Kv::CPlayerTargetContext::PlayerMap map;
    Logic::Kv::CPlayer* merc = nullptr;
    CMatVector3 origin;
    CMatVector3 direction;
};

void BM_TargetContext(benchmark::State& state)
{
    SWorld world;
    const std::vector<Visual::SGroup*> hidden;
    {
        Game::Kv::CPlayerTargetContext check(&hidden, world.merc, &world.map, world.level->combat.get(),
                                             world.direction, world.origin, true, 0);
        if (check.kind != Game::Kv::CPlayerTargetContext::KIND_ATTACK ||
            check.targetCharacterId != world.rules[kTarget]->GetId())
            std::abort();
    }
    Game::Kv::CPlayerTargetContext* context = nullptr;
    for (auto _ : state) {
        // As the mouse control does: the last frame's goes, a new one comes.
        delete context;
        context = new Game::Kv::CPlayerTargetContext(&hidden, world.merc, &world.map, world.level->combat.get(),
                                                     world.direction, world.origin, true, 0);
        benchmark::DoNotOptimize(context->kind);
    }
    delete context;
}

// The same two rays, nothing else.
void BM_DirectTargetRays(benchmark::State& state)
{
    SWorld world;
    CPskMain* physics = CPskMain::GetInstance();
    const uint32_t objects = Game::Kv::CPlayerTargetContext::kItemMask | Game::Kv::CPlayerTargetContext::kCharacterMask;
    for (auto _ : state) {
        const CPskRaycastHit ground = physics->RaycastClosest(world.origin, world.direction,
                                                              Game::Kv::CPlayerTargetContext::kGroundMask,
                                                              Game::Kv::CPlayerTargetContext::kRayLength, false);
        const CPskRaycastHit object = physics->RaycastClosest(world.origin, world.direction, objects,
                                                              Game::Kv::CPlayerTargetContext::kRayLength, false);
        benchmark::DoNotOptimize(ground.distance);
        benchmark::DoNotOptimize(object.distance);
    }
}

BENCHMARK(BM_TargetContext)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectTargetRays)->Unit(benchmark::kMicrosecond);

}  // namespace
