// What a logic tick adds after the combat for the strategic map, against the
// combat's own update: the route network's areas (UpdateAreas) and the level
// side's synchronisation, with 64 characters on the fixture world's sector:
// 30 mercenaries in six squads and 34 soldiers in four NPC squads, some of
// them standing in the two contested areas.
// goal: 0.1x BM_CombatUpdate64 for BM_UpdateAreasAndSynchronise64
// goal: 0.1x BM_CombatUpdateMoving64 for BM_UpdateAreasAndSynchroniseMoving64

#include "bench/logic/BenchFloorLevel.h"

#include "base/BaseRandom.h"
#include "logic/LevelSide.h"
#include "logic/ai/BrainRecords.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlSet.h"
#include "logic/level/LogicObject.h"
#include "logic/tactical/LevelRouteNetwork.h"
#include "logic/tactical/Player.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/LevelMapPlacement.h"
#include "logic/world/World.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "tools/navigation/ToolLevelFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

// Four benchmarks each build a CSectorLevel, which joins a strategic world read from fixture files
// to a combat on a flat floor, with every character entered both in a world squad and in the
// combat. Two of them time the combat's update, the other two the area update followed by the
// level side's synchronisation. Each kind runs once with everyone standing still and once with
// everyone shifted before each round. The constructor's order matters: world and placement come
// first, then the route network, the controls and their characters, and last the level side that
// ties them together.
constexpr float kTick = 1.0f / 30.0f;
constexpr int kMercSquads = 6;
constexpr int kMercsPerSquad = 5;
constexpr int kNPCSquads = 4;
constexpr int kSoldiers = 34;

class CSectorLevel : public CBenchFloorLevel {
public:
    CSectorLevel() : CBenchFloorLevel(100.0f)
    {
        // mkdtemp writes the unique name over the X's in place, so the string must be writable.
        // Every level gets a directory of its own, and the destructor removes it.
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-sidebench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern + "/";
        if (!ToolLevelFixture::WriteFiles(root))
            std::abort();
        database = std::make_unique<CCharacterDatabase>(root);
        world = std::make_unique<CWorld>(root, *database, random, nullptr, nullptr);
        // The fixture world brings squads of its own; without them the NPC squads are the four
        // that AddSoldiers fills.
        for (const auto& squad : world->GetTroopManager().GetNPCSquads())
            squad->Disband();

        // The level spans map x 430..450 (z -100..100) and y 130..150.
        placement.sectorIndex = ToolLevelFixture::kSectorId;
        // That is 200 units of floor on 20 units of map, so ten steps in the level move a
        // character by one on the map.
        placement.anchor = CMatVector2(430.0f, 130.0f);
        placement.origin = CMatVector3(-100.0f, 0.0f, -100.0f);
        // Combat, network and level side all work from this one placement. It is handed over by
        // address here and so has to stay a member that outlives the combat.
        combat->SetMapPlacement(&placement);
        BuildNetwork();

        controls = std::make_unique<CPlayerControlSet>(characters.random, "");
        controls->GetArmy().BeginLevel(*combat);
        AddMercs();
        AddSoldiers();
        levelInfo = std::make_unique<CLevelInfo>(root, ToolLevelFixture::kLevelName, nullptr);
        side = std::make_unique<CLevelSide>(*world, *controls, *combat, placement, *levelInfo);
    }

    ~CSectorLevel()
    {
        // Taken down from the top: the side was built over all the others, the controls over the
        // combat. The combat belongs to the base class and would otherwise go only after this
        // class's world, placement and areas.
        side.reset();
        controls.reset();
        combat.reset();
        world.reset();
        std::error_code error;
        // The error code keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(root, error);
    }

    CMatVector3 Floor(float x, float z) const { return CMatVector3(x, CPskTestWorld::kFloorHeight, z); }

    // "south" on the player's location 9, "north" on the army's location 10.
    void BuildNetwork()
    {
        SLevelRouteNetwork& network = combat->GetRouteNetwork();
        CWorldLocations& locations = world->GetWorldMap().GetLocations();
        for (CWorldObjectLocation* location : locations.GetLocationsInSector(placement.sectorIndex))
            network.AddNode(placement, *location);
        // The areas are centred on x -40 at z -60 and z 40. The characters are placed to suit: the
        // first merc squad at z 55 and the first six soldiers at z -45 are each 15 from a centre.
        // Move the one with the other.
        for (float z : {-60.0f, 40.0f}) {
            auto area = std::make_unique<Logic::CObject>();
            area->category = 7;
            area->position = Floor(-40.0f, z);
            area->rotation = CMatMatrix33::Identity;
            area->extents = CMatVector3(20.0f, 10.0f, 20.0f);
            network.AddArea(placement, *area);
            areas.push_back(std::move(area));
        }
        // Called once all nodes and areas are in.
        network.FinishLinks();
    }

    CPlayer& Enter(CWorldCharacter& character, const CMatVector3& at)
    {
        // The player goes to the combat and is not deleted here. Unlike AddWithBody, this gives it
        // no physics body.
        auto* player = new CPlayer(*combat, character, at, 0.0f);
        combat->AddPlayer(player);
        return *player;
    }

    void AddMercs()
    {
        CWorldTroopManager& troops = world->GetTroopManager();
        for (int s = 0; s < kMercSquads; ++s) {
            // A squad gets its five members before the next free one is asked for.
            CWorldObjectPlayerSquad& squad = troops.GetFreePlayerSquad();
            for (int m = 0; m < kMercsPerSquad; ++m) {
                const std::string name = "Merc" + std::to_string(s) + "_" + std::to_string(m);
                CWorldCharacter& character = characters.Make(LogicTest::MakeTemplate(name, FACTION_MERCENARIES));
                squad.AddPlayer(*troops.HireCharacter(character, world->GetGameTime()));
                // The first squad stands in the army's area, the rest spread out.
                const CMatVector3 at = s == 0 ? Floor(-35.0f + 6.0f * float(m), 55.0f)
                                              : Floor(-80.0f + 30.0f * float(s), -80.0f + 8.0f * float(m));
                // Squad 0 stands at x -35 to -11. Squads 1 to 5 stand in columns at x -50, -20,
                // 10, 40 and 70 with z from -80 to -48, which puts squad 1 close to the southern
                // area's centre.
                CPlayer& player = Enter(character, at);
                SBrainBehaviour assignment;
                // A merc's control is told its squad through the assignment, a soldier's through
                // SetWorldSquadIndex.
                assignment.secondValue = squad.GetId();
                controls->AddControl(player, *combat, assignment, SBrainBehaviourTarget());
            }
        }
    }

    void AddSoldiers()
    {
        CWorldTroopManager& troops = world->GetTroopManager();
        std::vector<CWorldObjectNPCSquad*> squads;
        for (int s = 0; s < kNPCSquads; ++s) {
            CWorldObjectNPCSquad& squad = troops.GetFreeNPCSquad();
            squad.SetOwner(FACTION_ARMY);
            // All four squads are fetched before any soldier exists. The placeholder makes each
            // one non-empty before the next free squad is requested, and it leaves only when the
            // real members are in, so no squad is empty in between.
            squad.AddMember("placeholder");
            squads.push_back(&squad);
        }
        for (int i = 0; i < kSoldiers; ++i) {
            const std::string name = "Soldier" + std::to_string(i);
            CWorldCharacter& character = characters.Make(LogicTest::MakeTemplate(name, FACTION_ARMY));
            // Dealt out in turn: 34 over four gives squads of 9, 9, 8 and 8. The first six
            // soldiers, those near the southern area, fall to squads 0, 1, 2, 3, 0, 1, so every
            // squad has someone there.
            CWorldObjectNPCSquad& squad = *squads[size_t(i % kNPCSquads)];
            squad.AddMember(name);
            // A few in the player's area, the rest about the army's side.
            const CMatVector3 at = i < 6 ? Floor(-35.0f + 5.0f * float(i), -45.0f)
                                         : Floor(20.0f + 2.5f * float(i % 24), 10.0f + 3.0f * float(i / 4));
            CPlayer& player = Enter(character, at);
            // Relies on the set giving a player of the army an AI control; the result is used
            // without a check.
            auto* control = dynamic_cast<CPlayerControlAI*>(
                controls->AddControl(player, *combat, SBrainBehaviour(), SBrainBehaviourTarget()));
            control->SetWorldSquadIndex(squad.GetId());
        }
        for (CWorldObjectNPCSquad* squad : squads) {
            squad->RemoveMember("placeholder");
            // A point inside the map rectangle that the level covers, x 430 to 450 and y 130 to
            // 150.
            squad->SetPosition(CMatVector2(445.0f, 140.0f));
        }
    }

    std::string root;
    CBaseRandom random{0x51DE};
    std::unique_ptr<CCharacterDatabase> database;
    std::unique_ptr<CWorld> world;
    // Filled in the constructor before the combat, the network and the side are given it.
    SLevelMapPlacement placement;
    std::vector<std::unique_ptr<Logic::CObject>> areas;
    std::unique_ptr<CPlayerControlSet> controls;
    std::unique_ptr<CLevelInfo> levelInfo;
    std::unique_ptr<CLevelSide> side;
};

void BM_CombatUpdate64(benchmark::State& state)
{
    CSectorLevel level;
    for (auto _ : state)
        level.combat->Update(kTick);
    state.counters["characters"] = double(level.combat->GetPlayers().size());
}

void BM_UpdateAreasAndSynchronise64(benchmark::State& state)
{
    CSectorLevel level;
    // One tick first, so that the loop starts from a combat that has been updated. The loop itself
    // does not update it again, which keeps the combat's cost out of the time.
    level.combat->Update(kTick);
    SLevelRouteNetwork& network = level.combat->GetRouteNetwork();
    for (auto _ : state) {
        network.UpdateAreas(kTick, *level.combat);
        level.side->Synchronise();
    }
    state.counters["characters"] = double(level.combat->GetPlayers().size());
    state.counters["groups"] = double(level.side->GetSquadGroups().size());
}

// Every character steps half a unit to and fro (64 stores, timed with the
// rest), so that every squad is placed on the map's mesh anew.
void StepEveryone(CSectorLevel& level, float& step)
{
    // The sign turns before the move, so a caller's 0.5 gives -0.5, then +0.5: x goes from -35 to
    // -35.5 and back. However many rounds run, the steps do not add up to a drift away from the
    // areas.
    step = -step;
    for (const auto& [id, player] : level.combat->GetPlayers()) {
        CMatVector3 at = player->GetGroundPosition();
        at.x += step;
        player->SetGroundPosition(at);
    }
}

void BM_CombatUpdateMoving64(benchmark::State& state)
{
    CSectorLevel level;
    float step = 0.5f;
    for (auto _ : state) {
        // Timed here as in the benchmark it is compared with, so the stepping weighs on both sides
        // of the ratio.
        StepEveryone(level, step);
        level.combat->Update(kTick);
    }
}

void BM_UpdateAreasAndSynchroniseMoving64(benchmark::State& state)
{
    CSectorLevel level;
    level.combat->Update(kTick);
    SLevelRouteNetwork& network = level.combat->GetRouteNetwork();
    float step = 0.5f;
    for (auto _ : state) {
        // This is the one difference from the standing variant's loop, so the gap between their
        // times is the stepping itself plus what changed positions cost the two calls below.
        StepEveryone(level, step);
        network.UpdateAreas(kTick, *level.combat);
        level.side->Synchronise();
    }
}

// Each goal sets a synchronise benchmark against the combat update of its own kind, standing with
// standing and moving with moving.
BENCHMARK(BM_CombatUpdate64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateAreasAndSynchronise64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CombatUpdateMoving64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpdateAreasAndSynchroniseMoving64)->Unit(benchmark::kMicrosecond);

}  // namespace
