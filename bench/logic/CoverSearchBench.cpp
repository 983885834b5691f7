// The AI's place searches on the walled cover level with 200 cover points and
// six known enemies: the cover search beside the grid query it starts with,
// and the attack-position search beside the target evaluations it makes
// (the same shooter poses, in the same order).
// goal: 3.0x BM_CoverGridQuery for BM_CoverSearch/0
// goal: 3.0x BM_CoverGridQuery for BM_CoverSearch/1
// goal: 1.2x BM_AttackPositionEvaluations for BM_AttackPositionSearch

#include "bench/logic/BenchFloorLevel.h"

#include "base/BaseMemoryStream.h"
#include "logic/ai/KnowledgeAI.h"
#include "logic/ai/control/AIArmyController.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/CombatPlans.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/tactical/Player.h"
#include "logic/tactical/PlayerState.h"
#include "logic/tactical/Raycast.h"
#include "logic/tactical/TargetEvaluation.h"
#include "logic/world/ItemDefinition.h"
#include "logic/world/ItemStack.h"
#include "logic/world/ProximityGrid.h"
#include "logic/world/WorldCharacterInventory.h"
#include "physics/PskActor.h"
#include "physics/PskActorLayout.h"
#include "physics/PskMain.h"
#include "tools/navigation/ToolWalledCoverFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Logic::Kv;
namespace Fixture = ToolWalledCoverFixture;

namespace {

// Each benchmark here builds one CWalledCoverLevel before its timed loop and then puts the same
// question to the soldier's brain, or to the part of the level beneath it, again and again. The
// constructor lays the navigation mesh, grid points and physics walls over one another from one
// fixture, arms the soldier, ticks combat and army once and then sets by hand which enemies the
// soldier knows. The loops never tick the level, so characters and knowledge hold still between
// rounds. The attack pair also reseeds the level's random generator each round, which keeps search
// and baseline on the same draws.
constexpr int16_t kRifle = 980;
constexpr int16_t kRounds = 981;
constexpr size_t kGridPoints = 200;
constexpr float kY = CPskTestWorld::kFloorHeight;
// Wide enough by path for every point, around the wall's ends too.
constexpr float kCoverRadius = 300.0f;
constexpr float kAttackRadius = 60.0f;
constexpr uint32_t kSeed = 11;

// The base class is built first, so the control set can take its random generator. On the way out
// the set goes before the base's combat, whose route network the army was given by address.
class CWalledCoverLevel : public CBenchFloorLevel {
public:
    CWalledCoverLevel() : CBenchFloorLevel(Fixture::NavigationTile(kY)), set(characters.random, "")
    {
        SItemWeaponData rifle = Rifle();
        rifle.stanceFactors[0] = 0.3f;
        rifle.stanceFactors[1] = 0.6f;
        rifle.stanceFactors[2] = 0.9f;
        rifle.stanceFactors[3] = 1.0f;
        characters.table.Register(kRifle, CreateWeaponDefinition(kRifle, 0, rifle));
        characters.table.Register(kRounds, CreateAmmunitionDefinition(kRounds, Rounds()));

        // Walls, navigation tile and grid points all take the height kY. Changing it for one of
        // them would leave rays and paths disagreeing about the walls.
        for (const ToolLevelFixture::SBox& box : Fixture::PhysicsBoxes(kY))
            AddBox(box.centre, box.halfExtents);
        const std::vector<uint8_t> file =
            Fixture::GridData(Fixture::NavigationTile(kY), Fixture::LatticePoints(kY, kGridPoints));
        CBaseMemoryStreamIn in(file.data(), uint32_t(file.size()), false, false);
        grid->Read(in);

        CAIArmyController& army = set.GetArmy();
        // Set before the first AddControl below, so that the controls' brains can come from it: a
        // plain CBrain, each with an alert manager of its own.
        army.SetBrainFactory([](int32_t, const CBrainInfo& info) -> std::unique_ptr<CBrain> {
            return std::make_unique<CBrain>(info, std::make_unique<CAlertManager>());
        });
        army.SetGuardPaths(&combat->GetRouteNetwork());
        army.BeginLevel(*combat);

        // East of the wall, the enemies further east and north and south.
        CPlayer& soldier = Add("soldier", FACTION_ARMY, CMatVector3(20.0f, kY, 0.0f));
        CWorldCharacterInventory& inventory = soldier.GetCharacter().GetInventory();
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_WEAPON, 0) = CItemStack(kRifle, 1, 100, 0);
        *inventory.GetSlot(CWorldCharacterInventory::SLOT_AMMUNITION, 0) = CItemStack(kRounds, 30, 0, 0);
        // The stacks were assigned straight into the slots, so the total has to be brought up to
        // date by hand.
        inventory.UpdateTotalWeight();
        SBrainBehaviour assignment;
        assignment.role = 4;
        control = army.AddControl(soldier, *combat, assignment, SBrainBehaviourTarget());
        // Two more of the army near some of the points.
        Add("near", FACTION_ARMY, CMatVector3(-10.0f, kY, -20.0f));
        Add("near", FACTION_ARMY, CMatVector3(10.0f, kY, 25.0f));
        // Add appends in call order: index 0 is the soldier, 1 and 2 the two just added. Another
        // Add placed before them would shift these indices.
        army.AddControl(*players[1], *combat, assignment, SBrainBehaviourTarget());
        army.AddControl(*players[2], *combat, assignment, SBrainBehaviourTarget());

        const float enemies[6][2] = {{32, -25}, {38, -8}, {35, 12}, {40, 28}, {30, 45}, {36, 62}};
        for (const auto& at : enemies) {
            CPlayer& enemy = Add("enemy", FACTION_MERCENARIES, CMatVector3(at[0], kY, at[1]));
            // The enemies get no control of their own; they matter as bodies in the combat and as
            // entries in this list.
            CKnowledgePlayer entry;
            entry.pose = SPlayerState(enemy);
            entry.faction = FACTION_MERCENARIES;
            // The size is read before the push, so the scores run 1.0, 1.5, 2.0 and so on up to
            // 3.5 for the sixth enemy, and no two are equal.
            entry.threatScore = 1.0f + 0.5f * float(known.size());
            entry.age = 0.5f;
            entry.heardOnly = 0;
            known.push_back(entry);
        }
        combat->Update(0.01f);
        army.Update(0.01f, *combat);
        // This comes after the updates on purpose: it replaces whatever the army's tick left in
        // the knowledge, so the searches see exactly the six entries above.
        control->GetKnowledge().GetPlayers() = known;
    }

    ~CWalledCoverLevel()
    {
        // The controls go while their players and the combat still exist. After them each wall
        // actor is released before the layout it was made from.
        set.GetArmy().Clear();
        for (CPskActor* actor : boxes)
            actor->Release();
        for (CPskActorLayout* layout : layouts)
            layout->Release();
    }

    CBrainInfo& Info() { return control->GetBrain()->GetInfo(); }
    CPlayer& Soldier() { return control->GetPlayer(); }

    CPlayerControlSet set;
    CPlayerControlAI* control = nullptr;
    std::vector<CPlayer*> players;
    std::vector<CKnowledgePlayer> known;

private:
    CPlayer& Add(const char* name, int32_t faction, const CMatVector3& at)
    {
        CPlayer& player = AddWithBody(name, faction, at);
        // The sample points are moved to the character by hand here, before the enemies' poses are
        // taken from their players.
        player.GetBodySamplePoints().transform.row3 = at;
        player.GetBodySamplePoints().Update();
        players.push_back(&player);
        return player;
    }

    void AddBox(const CMatVector3& centre, const CMatVector3& halfExtents)
    {
        CPskMain& main = physics.GetMain();
        CPskActorLayout* layout = main.CreateActorLayout("wall", true, false, 0);
        layouts.push_back(layout);
        // The box sits at the layout's own origin and the actor's pose carries the centre. Sizes
        // are halves: a half extent of 2 makes a wall 4 wide.
        layout->AddBox(physics.GetMaterial("wall"), halfExtents, CMatMatrix43::Identity);
        boxes.push_back(main.CreateActor(layout, CMatMatrix43(CMatMatrix33::Identity, centre)));
    }

    std::vector<CPskActorLayout*> layouts;
    std::vector<CPskActor*> boxes;
};

SCoverRequest CoverRequest(bool prone)
{
    // The radius is the one BM_CoverGridQuery uses, so that the baseline covers the same ground as
    // the search it is compared with.
    return SCoverRequest{kCoverRadius, 1, true, prone};
}

void BM_CoverSearch(benchmark::State& state)
{
    CWalledCoverLevel level;
    const SCoverRequest request = CoverRequest(state.range(0) != 0);
    const CMatVector3 from = level.Soldier().GetPosition();
    SCoverCandidate best;
    for (auto _ : state) {
        best = FindBestCover(level.Info(), from, request);
        benchmark::DoNotOptimize(best);
    }
    // The score of the last round. As the level stands still, a changed value between builds
    // points to a changed search and not only a changed speed.
    state.counters["score"] = best.score;
}

void BM_CoverGridQuery(benchmark::State& state)
{
    CWalledCoverLevel level;
    const CMatVector3 from = level.Soldier().GetPosition();
    // The preset comes from the soldier's own brain info, so the paths are measured for the same
    // kind of walker as in the search.
    const int preset = GetPathPreset(level.Info());
    std::vector<CGridPoint*> points;
    for (auto _ : state) {
        // The clear before this keeps the vector's capacity, so later rounds need not grow it
        // again.
        points.clear();
        level.grid->FindPointsWithinPathDistance(from, kCoverRadius, points, preset);
        benchmark::DoNotOptimize(points.data());
    }
    // Comparing this with kGridPoints shows whether the radius still takes in every point.
    state.counters["points"] = double(points.size());
}

void BM_AttackPositionSearch(benchmark::State& state)
{
    CWalledCoverLevel level;
    const SAttackPositionRequest request{level.Soldier().GetPosition(), kAttackRadius, true};
    size_t commands = 0;
    for (auto _ : state) {
        // Without the seed each round would draw other places and the times would not compare. The
        // baseline reseeds inside its loop too, so both carry this small cost.
        level.characters.random.Seed(kSeed);
        const SBrainOrder order = PlanTakeAttackPosition(level.Info(), request);
        commands = order.commands.size();
        benchmark::DoNotOptimize(commands);
    }
    state.counters["commands"] = double(commands);
}

// The shooter poses the search rates: the places it collects from the same
// draws, those with nobody within 15, each stance but lying down next to a
// wall.
std::vector<SPlayerState> RatedPoses(CWalledCoverLevel& level, const SAttackPositionRequest& request)
{
    // The seed has to come directly before the collecting: one draw in between would give other
    // places than the search rates.
    level.characters.random.Seed(kSeed);
    std::vector<CPlace> places;
    CollectAttackPlaces(level.Info(), request, places);
    const CProximityGrid* crowd = level.set.GetArmy().GetProximityGrid();
    const int32_t id = level.Soldier().GetId();
    std::vector<SPlayerState> poses;
    for (const CPlace& place : places) {
        if (crowd != nullptr && !crowd->IsEmptyAround(id, place.position, kAttackPlaceCrowding))
            continue;
        // A place gives four poses, or three beside a wall. Ten places with two of them beside a
        // wall make 8 * 4 + 2 * 3 = 38 poses.
        for (int32_t stance = 0; stance < 4; ++stance) {
            if (stance == 0 && !IsClearOfWalls(level.Info(), place.position))
                continue;
            // Every pose faces along +x, the side on which the enemies stand at x 30 to 40, seen
            // from the soldier at 20.
            poses.push_back(SPlayerState(id, place.position, CMatVector3(1.0f, 0.0f, 0.0f), stance));
        }
    }
    return poses;
}

void BM_AttackPositionEvaluations(benchmark::State& state)
{
    CWalledCoverLevel level;
    const SAttackPositionRequest request{level.Soldier().GetPosition(), kAttackRadius, true};
    // Collected once before the loop, so that the baseline times the target evaluations alone and
    // not the search for places.
    const std::vector<SPlayerState> poses = RatedPoses(level, request);
    CShooterInfo shooter(level.Soldier());
    const std::vector<CKnowledgePlayer>& known = level.control->GetKnowledge().GetPlayers();
    int hits = 0;
    for (auto _ : state) {
        level.characters.random.Seed(kSeed);
        hits = 0;
        for (const SPlayerState& pose : poses) {
            // Only the pose changes from one evaluation to the next; the rest of the shooter stays
            // as it was built from the soldier.
            shooter.state = pose;
            const STargetEvaluation evaluation = SelectBestTarget(shooter, known, *level.combat, request.positionAttack);
            hits += evaluation.target != nullptr ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    // The number of poses is the work done per round, and targets, which is at most as large, says
    // how many of them found someone to shoot at. Since hits starts from zero in each round, it is
    // not a sum over rounds.
    state.counters["evaluations"] = double(poses.size());
    state.counters["targets"] = hits;
}

// The argument is the prone flag and becomes the /0 and /1 in the names that the goals refer to.
BENCHMARK(BM_CoverSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoverGridQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackPositionSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AttackPositionEvaluations)->Unit(benchmark::kMicrosecond);

}  // namespace
