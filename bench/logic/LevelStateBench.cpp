// Entering the fixture level "yard" from the map (StartLevel) against
// building it from a savegame (StartLevelFromSavegame), side by side, with
// 64 characters: three mercenaries, two named characters of the level, a
// garrison of two and ten army squads of 57 standing at its farm. Only the
// start call is timed; loading the world and the engine level before it,
// and releasing the level after it, are not.
// goal: 1.5x BM_StartLevel64 for BM_StartLevelFromSavegame64

#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/AlertManager.h"
#include "logic/ai/control/Brain.h"
#include "logic/level/LogicLevel.h"
#include "logic/tactical/Combat.h"
#include "logic/world/CharacterDatabase.h"
#include "logic/world/ItemDefinitionTable.h"
#include "logic/world/LevelInfo.h"
#include "logic/world/World.h"
#include "logic/world/WorldCharacter.h"
#include "logic/world/WorldMap.h"
#include "logic/world/WorldObjectLocation.h"
#include "logic/world/WorldObjectSquad.h"
#include "logic/world/WorldTroopManager.h"
#include "navigation/NavMesh.h"
#include "tools/ToolCharacterFiles.h"
#include "tools/ToolPakWriter.h"
#include "tools/navigation/ToolLevelFixture.h"
#include "tools/navigation/ToolYardKit.h"
#include "tools/navigation/ToolYardParty.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

using Bytes = std::vector<uint8_t>;

// Both benchmarks drive one shared CYard, which writes the fixture files, creates the CSystem and
// keeps two savegames in memory: one taken before a level exists and one taken while the level
// runs. An iteration loads its savegame, rebuilds the engine level, creates the level instance,
// makes the timed start call, compares the number of players with the one counted at setup and
// releases the level. The steps depend on that order, since the start call works on the world,
// engine level and instance made before it. A failed check aborts the program.
constexpr int kSoldiers = 59;

Bytes StreamBytes(const CBaseMemoryStreamOut& out)
{
    // Tell() gives the bytes written so far, so just the filled part of the buffer is copied, into
    // storage that outlives the stream.
    return Bytes(out.GetBuffer(), out.GetBuffer() + out.Tell());
}

class CYard {
public:
    CYard()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "dunmarch-statebench-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs the string's own writable
        // buffer; afterwards pattern holds the real directory name.
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern + "/";
        std::filesystem::create_directories(root + "saves/");
        const std::string perception = ToolPerceptionFileText();
        if (!ToolLevelFixture::WriteFiles(root) ||
            !ToolWriteFile(root + "configs/perception.txt", Bytes(perception.begin(), perception.end())))
            std::abort();
        // Created after the level and config files are on disk, because it is given their
        // directory.
        system = std::make_unique<CSystem>(root, root + "saves/", true, nullptr);
        CItemDefinitionTable& table = system->GetCharacterDatabase().GetItemTable();
        ToolRegisterYardKit(table);
        system->GetCharacterDatabase().PriceTemplates();
        system->GetControls().GetArmy().SetBrainFactory([](int32_t, const CBrainInfo& info) {
            return std::make_unique<CBrain>(info, std::make_unique<CAlertManager>());
        });

        NewGameAtTheYard();
        CBaseMemoryStreamOut before;
        // Saved with the world at the yard but before a level instance exists, so that
        // BM_StartLevel64 has to start the level itself.
        Check(system->Save(before));
        beforeLevel = StreamBytes(before);
        LoadYard();
        Check(system->CreateLevelInstance(ToolLevelFixture::kLevelName));
        Check(system->StartLevel());
        // Counted from the level as started, not assumed to be 64; both benchmarks compare their
        // own starts with it.
        characters = system->GetLevelInstance()->GetCombat().GetPlayers().size();
        CBaseMemoryStreamOut saved;
        Check(system->Save(saved));
        withLevel = StreamBytes(saved);
        CBaseMemoryStreamOut state;
        // Written once more on its own just to learn its size for the counters; the savegame above
        // is what gets loaded.
        Check(system->WriteLevelState(state));
        stateBytes = state.Tell();
        Release();
    }
    ~CYard()
    {
        // The system goes before the directory it was given. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        system.reset();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    static void Check(bool condition)
    {
        if (!condition)
            std::abort();
    }

    void NewGameAtTheYard()
    {
        system->NewGame(false);
        CWorld& world = *system->GetWorld();
        CWorldTroopManager& troops = world.GetTroopManager();
        const CWorldObjectLocation* farm =
            world.GetWorldMap().GetLocations().FindLocation(ToolLevelFixture::kSouthLocationId);
        Check(farm != nullptr);
        Check(ToolBringSquadToSouthFarm(world, troops.GetFreePlayerSquad(), {"Viktor", "Mara", "Dusan"}));
        Check(ToolGarrisonSouthFarm(world));
        // The rest come as army squads standing at the farm.
        for (int placed = 2; placed < kSoldiers;) {
            CWorldObjectNPCSquad& squad = troops.GetFreeNPCSquad();
            squad.SetOwner(FACTION_ARMY);
            // The garrison's two already count as placed, so 57 remain: nine squads of six and a
            // tenth of three, as this loop also stops at kSoldiers. Even numbers become Gunman and
            // odd ones General.
            for (int m = 0; m < 6 && placed < kSoldiers; ++m, ++placed)
                squad.AddMember(placed % 2 == 0 ? "Gunman" : "General");
            squad.SetPosition(farm->GetPosition());
        }
        world.UpdateLevelSite();
    }

    // The engine level afresh: its mesh, then its logic section.
    void LoadYard()
    {
        CBaseProgress progress;
        system->UnloadLevel();
        {
            CBaseMemoryStreamIn in(navigation.data(), uint32_t(navigation.size()), false, false);
            Check(system->GetNavMesh()->Init(in, progress));
        }
        system->LoadLevel(progress);
        CBaseMemoryStreamIn in(section.data(), uint32_t(section.size()), false, false);
        Check(system->GetLevel()->Load(in, progress));
        system->GetLevel()->SetBounds(CMatBox(CMatVector3(0.0f, 0.0f, 0.0f),
                                              CMatVector3(ToolLevelFixture::kSize, 30.0f, ToolLevelFixture::kSize)));
    }

    void Release()
    {
        system->ReleaseLevel();
        system->UnloadLevel();
    }

    std::string root;
    std::unique_ptr<CSystem> system;
    // Default member initialisers run before the constructor's body, so both buffers are filled by
    // the time it calls LoadYard.
    const Bytes navigation = ToolLevelFixture::LogicSection().navigationData;
    const Bytes section = ToolLevelFixture::LogicSectionData();
    Bytes beforeLevel;
    Bytes withLevel;
    size_t characters = 0;
    size_t stateBytes = 0;
};

CYard& Yard()
{
    // Built on the first call, so the costly setup is done once and outside the timed loops.
    static CYard yard;
    return yard;
}

void BM_StartLevel64(benchmark::State& state)
{
    CYard& yard = Yard();
    CSystem& system = *yard.system;
    for (auto _ : state) {
        state.PauseTiming();
        CBaseMemoryStreamIn in(yard.beforeLevel.data(), uint32_t(yard.beforeLevel.size()), false, false);
        CYard::Check(system.Load(in));
        yard.LoadYard();
        CYard::Check(system.CreateLevelInstance(ToolLevelFixture::kLevelName));
        state.ResumeTiming();
        CYard::Check(system.StartLevel());
        state.PauseTiming();
        CYard::Check(system.GetLevelInstance()->GetCombat().GetPlayers().size() == yard.characters);
        yard.Release();
        // The next iteration opens with PauseTiming, which expects a running timer.
        state.ResumeTiming();
    }
    state.counters["characters"] = double(yard.characters);
}

void BM_StartLevelFromSavegame64(benchmark::State& state)
{
    CYard& yard = Yard();
    CSystem& system = *yard.system;
    for (auto _ : state) {
        state.PauseTiming();
        CBaseMemoryStreamIn in(yard.withLevel.data(), uint32_t(yard.withLevel.size()), false, false);
        CYard::Check(system.Load(in));
        // Taken from the savegame just loaded, so the instance is created for the level the save
        // names.
        const std::string name = system.GetLevelInfo()->GetLevelNamePath();
        yard.LoadYard();
        CYard::Check(system.CreateLevelInstance(name));
        state.ResumeTiming();
        // Takes the same stream that Load has read from, so the stream must not be rewound or
        // replaced in between.
        CYard::Check(system.StartLevelFromSavegame(in));
        state.PauseTiming();
        CYard::Check(system.GetLevelInstance()->GetCombat().GetPlayers().size() == yard.characters);
        yard.Release();
        state.ResumeTiming();
    }
    state.counters["characters"] = double(yard.characters);
    state.counters["state_bytes"] = double(yard.stateBytes);
    // Divides the whole level state, not just the characters' part: 6400 bytes for 64 characters
    // would give 100.
    state.counters["bytes_per_character"] = double(yard.stateBytes) / double(yard.characters);
}

BENCHMARK(BM_StartLevel64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartLevelFromSavegame64)->Unit(benchmark::kMillisecond);

}  // namespace
