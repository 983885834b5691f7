// Shots against bare ray casts over the same scene: the sampled hit chances
// of a burst (120 rays) against 120 typed ray casts in the same directions,
// and one 9-pellet shot (traces, damage, marks) against 9 typed casts.
// goal: 1.2x BM_BareTypedRays120 for BM_SampleHitChances
// goal: 2.0x BM_BareTypedRays9/manual_time for BM_NinePelletShot/manual_time

#include "bench/logic/BenchFloorLevel.h"

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItem.h"
#include "logic/tactical/Grid.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerActionAttack.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/ShotSpread.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/PerceptionNoise.h"
#include "logic/world/WorldCharacterInventory.h"
#include "navigation/NavMeshRECAST.h"
#include "physics/PskActor.h"
#include "tools/navigation/ToolNavMeshBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace Logic::Kv;

namespace {

// Compares the cost of the game's shooting code with that of bare ray casts, on a range with one
// armed shooter and six targets. Each benchmark builds its own CShootingRange, so damage and marks
// from one do not reach another. The sampling pair is timed by the library, while the pellet pair
// reports its own clock readings, which leaves refilling and cleanup out of the result. The
// bare-ray benchmarks work out their directions before the loop and then just cast and count hits.
enum : int16_t { kGun = 970, kShells = 971, kBuckshot = 972 };

class CShootingRange : public CBenchFloorLevel {
public:
    CShootingRange() : CBenchFloorLevel(100.0f)
    {
        const float y = CPskTestWorld::kFloorHeight;

        SItemWeaponData gun = Rifle();
        gun.rpm = 600;
        gun.burst = 3;
        gun.autoFire = 8;
        gun.spread = 10.0f;
        characters.table.Register(kGun, CreateWeaponDefinition(kGun, 0, gun));
        SItemAmmunitionData shells = Rounds();
        characters.table.Register(kShells, CreateAmmunitionDefinition(kShells, shells));
        // The same record serves twice: kShells was made with the projectile count Rounds() gave,
        // and kBuckshot gets nine.
        shells.projectiles = 9;
        characters.table.Register(kBuckshot, CreateAmmunitionDefinition(kBuckshot, shells));

        shooter = Add("shooter", FACTION_MERCENARIES, CMatVector3(0.0f, y, 0.0f));
        // Arm writes through shooter and uses the ids registered above, so both have to be in
        // place first.
        Arm(kShells);
        // A loose group ahead of the shooter, short of the wall at x = 50.
        for (int i = 0; i < 6; ++i)
            Add("target", FACTION_ARMY, CMatVector3(20.0f + float(i % 3) * 8.0f, y, -6.0f + float(i / 3) * 12.0f));
        // Add fills targets in order, so front() is the one at x = 20, z = -6; the shots aim at
        // its torso.
        aim = SPlayerState(*targets.front()).GetBodyPoint(SPlayerState::POINT_TORSO, true);
    }

    CPlayer* Add(const char* name, int32_t faction, const CMatVector3& at)
    {
        CPlayer* player = &AddWithBody(name, faction, at);
        if (faction != FACTION_MERCENARIES)
            targets.push_back(player);
        return player;
    }

    // A full magazine of the ammunition and a weapon like new.
    void Arm(int16_t ammunition)
    {
        // Assigning whole stacks overwrites what was left, so repeated calls bring back 30 rounds
        // however many were fired.
        CWorldCharacterInventory& inventory = shooter->GetCharacter().GetInventory();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(kGun, 1, 100, 0);
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack(ammunition, 30, 0, 0);
    }

    void RemoveItems()
    {
        // The ids are gathered first, because removing items while walking the container could
        // invalidate the loop's iterator.
        std::vector<int32_t> ids;
        for (const auto& [id, item] : combat->GetItems())
            ids.push_back(id);
        for (int32_t id : ids)
            combat->RemoveCombatItem(id);
    }

    CPlayer* shooter = nullptr;
    std::vector<CPlayer*> targets;
    CMatVector3 aim;
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// The burst's 120 sample directions, as the sampling lays them out.
std::vector<CMatVector3> SampleDirections(const CShootingRange& range, const CMatVector3& muzzle)
{
    CMatVector3 d(range.aim.x - muzzle.x, range.aim.y - muzzle.y, range.aim.z - muzzle.z);
    d = d.GetNormalized();
    // The mean spread over shots 1 to 8, as many as the gun's autoFire, sets the outer radius; tan
    // turns the angle into a sideways offset per unit of distance.
    float spread = 0.0f;
    for (int n = 1; n <= 8; ++n)
        spread += ComputeShotSpread(range.shooter->GetCharacter(), range.shooter->GetStance(), n);
    const float reach = std::tan(spread / 8.0f);
    std::vector<CMatVector3> directions;
    // Twelve directions around the axis, 30 degrees apart, times ten radii make 120 rays. j starts
    // at 1, so no ray runs along the axis itself; i = 3, j = 5 gives a quarter turn at half the
    // reach.
    for (int i = 0; i < 12; ++i) {
        for (int j = 1; j <= 10; ++j)
            directions.push_back(DeflectShot(d, float(i) * 6.2831855f / 12.0f, float(j) * reach / 10.0f));
    }
    return directions;
}

void BM_SampleHitChances(benchmark::State& state)
{
    CShootingRange range;
    const SPlayerState shooter(*range.shooter);
    std::map<int32_t, float> chances;
    for (auto _ : state) {
        // Cleared so that a pass starts from an empty map and the counter below shows the last
        // pass alone.
        chances.clear();
        SampleHitChances(shooter, chances, range.shooter->GetCharacter(), 2, range.aim, TACTICAL_GROUP_BODY);
        benchmark::DoNotOptimize(chances);
    }
    state.counters["characters hit"] = double(chances.size());
}

void BM_BareTypedRays120(benchmark::State& state)
{
    CShootingRange range;
    const SPlayerState shooter(*range.shooter);
    const CMatVector3 muzzle = shooter.GetBodyPoint(SPlayerState::POINT_EYE, true);
    const std::vector<CMatVector3> directions = SampleDirections(range, muzzle);
    const CRaycast::CSender sender{range.shooter->GetId(), CRaycast::SENDER_CHARACTER};
    int hits = 0;
    for (auto _ : state) {
        // Reset per pass, so the counter stays between 0 and 120 instead of growing with the
        // iterations.
        hits = 0;
        for (const CMatVector3& direction : directions)
            hits += CRaycast::TypedRaycast(CRaycast::TYPE_SHOT, sender, muzzle, direction, 200.0f).hit ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

// One 9-pellet shot at the group: traces, damage to whoever is struck and
// the marks; the marks are cleared and the magazine refilled between shots.
void BM_NinePelletShot(benchmark::State& state)
{
    CShootingRange range;
    range.Arm(kBuckshot);
    for (auto _ : state) {
        range.Arm(kBuckshot);
        // Health is set high again before each shot, so damage does not add up over the
        // iterations.
        for (CPlayer* target : range.targets)
            target->GetCharacter().SetPoints(CWorldCharacter::POINTS_HEALTH, 1.0e6f);
        // Built before the clock starts; the measured span is the Update call alone.
        CPlayerActionAttack attack(*range.combat, *range.shooter, range.aim, false);
        const auto start = std::chrono::steady_clock::now();
        attack.Update(1.0f, range.shooter->GetCharacter().GetEvents(), range.shooter->GetListeners());
        const auto shot = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(start, shot));
        // Runs after the clock is read. Without it the items left by earlier shots would pile up
        // and change later iterations.
        range.RemoveItems();
    }
}

void BM_BareTypedRays9(benchmark::State& state)
{
    CShootingRange range;
    const SPlayerState shooter(*range.shooter);
    const CMatVector3 muzzle = shooter.GetBodyPoint(SPlayerState::POINT_EYE, true);
    CMatVector3 d(range.aim.x - muzzle.x, range.aim.y - muzzle.y, range.aim.z - muzzle.z);
    d = d.GetNormalized();
    std::vector<CMatVector3> directions;
    // Half of a 10 degree cone, the same 10 as the gun's spread: 10 * 0.5 * 0.017453292 is about
    // 0.0873 radians, with a tangent near 0.0875.
    const float cone = std::tan(10.0f * 0.5f * 0.017453292f);
    // A widening spiral: ray 0 follows the aim exactly, and ray 8 is turned 5.6 radians at 8/9 of
    // the cone, about 0.078.
    for (int i = 0; i < 9; ++i)
        directions.push_back(DeflectShot(d, float(i) * 0.7f, cone * float(i) / 9.0f));
    const CRaycast::CSender sender{range.shooter->GetId(), CRaycast::SENDER_CHARACTER};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        int hits = 0;
        for (const CMatVector3& direction : directions)
            hits += CRaycast::TypedRaycast(CRaycast::TYPE_SHOT, sender, muzzle, direction, 200.0f).hit ? 1 : 0;
        benchmark::DoNotOptimize(hits);
        state.SetIterationTime(Seconds(start, std::chrono::steady_clock::now()));
    }
}

BENCHMARK(BM_SampleHitChances)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTypedRays120)->Unit(benchmark::kMicrosecond);
// UseManualTime takes the values given to SetIterationTime and adds /manual_time to the name,
// which the goal at the top relies on.
BENCHMARK(BM_NinePelletShot)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareTypedRays9)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
