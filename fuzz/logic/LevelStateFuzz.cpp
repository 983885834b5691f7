// Loads a savegame of the fixture level "yard" whose level state is the
// fuzzer's bytes, after a valid world and level information. The level is
// rebuilt from its data and the state read into it, as when a savegame is
// loaded from the menu. A refused state must give back the game it
// replaced (world, generator, level information) with no level left; an
// accepted one must write a state that loads again and writes the same
// bytes, and the level must run, be left and be released.
// fuzz slow: a level state is read into a level freshly built from its
// data, as when the game loads a savegame, and reaches into every part of
// it, so no build serves two inputs; each input also runs on a system of
// its own so that its coverage repeats. Some 170 ms a run under the
// sanitizers.
// fuzz max_len: 65536
#include "base/BaseMemoryStream.h"
#include "base/BaseProgress.h"
#include "base/BaseRandom.h"
#include "fuzz/logic/FuzzChunkHeaders.h"
#include "fuzz/logic/FuzzLogic.h"
#include "fuzz/logic/FuzzYardKit.h"
#include "fuzz/logic/FuzzYardGame.h"
#include "logic/System.h"
#include "logic/SystemLevelInstance.h"
#include "logic/ai/control/AlertManager.h"
#include "logic/ai/control/Brain.h"
#include "logic/ai/control/PlayerControlAI.h"
#include "logic/ai/control/PlayerControlLocal.h"
#include "logic/level/LogicLevel.h"
#include "logic/tactical/Combat.h"
#include "logic/tactical/CombatItemDoor.h"
#include "logic/tactical/CombatItemExplosivesSpot.h"
#include "logic/tactical/Player.h"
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

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Logic::Kv;

namespace {

using Bytes = std::vector<uint8_t>;

// The fixture's world and level files, written once per run.
SFuzzDataRoot& Folders()
{
    static SFuzzDataRoot folders("dunmarch-state-fuzz-", &ToolLevelFixture::WriteFiles);
    return folders;
}

std::unique_ptr<CSystem> MakeSystem()
{
    std::unique_ptr<CSystem> system = FuzzYardKitSystem(Folders());
    system->GetControls().GetArmy().SetBrainFactory([](int32_t, const CBrainInfo& info) {
        return std::make_unique<CBrain>(info, std::make_unique<CAlertManager>());
    });
    return system;
}

// The fixture's engine level afresh: its mesh without the door flags of
// the last run, then its logic section.
void LoadYard(CSystem& system)
{
    static const Bytes navigation = ToolLevelFixture::LogicSection().navigationData;
    static const Bytes section = ToolLevelFixture::LogicSectionData();
    CBaseProgress progress;
    system.UnloadLevel();
    {
        CBaseMemoryStreamIn in(navigation.data(), uint32_t(navigation.size()), false, false);
        FuzzCheck(system.GetNavMesh()->Init(in, progress));
    }
    system.LoadLevel(progress);
    CBaseMemoryStreamIn in(section.data(), uint32_t(section.size()), false, false);
    FuzzCheck(system.GetLevel()->Load(in, progress));
    system.GetLevel()->SetBounds(
        CMatBox(CMatVector3(0.0f, 0.0f, 0.0f), CMatVector3(ToolLevelFixture::kSize, 30.0f, ToolLevelFixture::kSize)));
}

// A savegame of the running yard split where its level state begins.
struct SSavedYard {
    Bytes head;
    Bytes state;
};

SSavedYard SplitSaved(CSystem& system)
{
    CBaseMemoryStreamOut whole;
    FuzzCheck(system.Save(whole));
    CBaseMemoryStreamOut state;
    FuzzCheck(system.WriteLevelState(state));
    const Bytes saved = FuzzStreamBytes(whole);
    SSavedYard split;
    split.state = FuzzStreamBytes(state);
    FuzzCheck(saved.size() > split.state.size());
    split.head.assign(saved.begin(), saved.end() - long(split.state.size()));
    FuzzCheck(Bytes(saved.begin() + long(split.head.size()), saved.end()) == split.state);
    return split;
}

// The yard entered from the map, changed by play as asked: the door open,
// a charge planted by the first mercenary, who also leads a squad of its
// own.
SSavedYard EnteredYard(bool garrison, bool played)
{
    std::unique_ptr<CSystem> system = MakeSystem();
    FuzzNewGameAtTheYard(*system, garrison);
    LoadYard(*system);
    FuzzCheck(system->CreateLevelInstance(ToolLevelFixture::kLevelName));
    FuzzCheck(system->StartLevel());
    if (!garrison) {
        std::vector<int32_t> ids;
        for (const auto& [id, control] : system->GetControls().GetArmy().GetControls())
            ids.push_back(id);
        for (int32_t id : ids)
            system->GetControls().RemoveControl(id);
    }
    if (played) {
        CCombat& combat = system->GetLevelInstance()->GetCombat();
        std::vector<CCombatItemDoor*> doors;
        combat.CollectDoors(doors);
        for (CCombatItemDoor* door : doors)
            door->OpenAtOnce();
        std::vector<CCombatItem*> spots;
        combat.CollectCombatItemsOfType(spots, COMBAT_ITEM_EXPLOSIVES_SPOT);
        CPlayerControlLocal* planter = system->GetControls().GetLocalControls().at(0);
        for (CCombatItem* item : spots) {
            auto* spot = static_cast<CCombatItemExplosivesSpot*>(item);
            spot->SetExplosiveKind(2);
            spot->SetState(CCombatItemExplosivesSpot::STATE_PLANTED, planter->GetPlayer().GetId());
            planter->GetPlayer().GetPlantedCharges().push_back(spot->GetId());
        }
        planter->SetSquadId(77);
    }
    return SplitSaved(*system);
}

// What the fuzzer's bytes follow: the played yard's savegame up to its
// level state.
const Bytes& Head()
{
    static const Bytes head = EnteredYard(true, true).head;
    return head;
}

std::vector<uint32_t> NextDraws(const CBaseRandom& random)
{
    CBaseMemoryStreamOut state;
    random.SaveState(state);
    CBaseMemoryStreamIn in(state.GetBuffer(), state.Tell(), false, false);
    CBaseRandom copy;
    FuzzCheck(copy.LoadState(in));
    std::vector<uint32_t> draws;
    for (int i = 0; i < 4; ++i)
        draws.push_back(copy.NextUInt32());
    return draws;
}

// The savegame loaded as the game loads it; false when the level state is
// refused, which must leave the game as it was.
bool LoadSaved(CSystem& system, const Bytes& saved)
{
    const CWorld* world = system.GetWorld();
    const CLevelInfo* levelInfo = system.GetLevelInfo();
    const uint32_t compression = world->GetTimeCompression();
    const std::vector<uint32_t> draws = NextDraws(system.GetRandom());

    CBaseMemoryStreamIn in(saved.data(), uint32_t(saved.size()), false, false);
    FuzzCheck(system.Load(in));
    FuzzCheck(system.GetLevelInfo() != nullptr);
    // Unloading the engine level releases the level information.
    const std::string name = system.GetLevelInfo()->GetLevelNamePath();
    LoadYard(system);
    FuzzCheck(system.CreateLevelInstance(name));
    if (!system.StartLevelFromSavegame(in)) {
        FuzzCheck(system.GetLevelInstance() == nullptr);
        FuzzCheck(system.GetWorld() == world);
        FuzzCheck(system.GetLevelInfo() == levelInfo);
        FuzzCheck(system.GetWorld()->GetTimeCompression() == compression);
        FuzzCheck(NextDraws(system.GetRandom()) == draws);
        return false;
    }
    FuzzCheck(system.GetLevelInstance() != nullptr);
    FuzzCheck(system.GetLevelInstance()->GetLevelSide() != nullptr);
    return true;
}

Bytes WrittenState(CSystem& system)
{
    CBaseMemoryStreamOut out;
    FuzzCheck(system.WriteLevelState(out));
    return FuzzStreamBytes(out);
}

void Release(CSystem& system)
{
    system.LeaveLevel();
    system.ReleaseLevel();
    system.UnloadLevel();
}

}  // namespace

void FuzzWriteSeeds(CFuzzSeeds& seeds)
{
    seeds.Add("played", EnteredYard(true, true).state);
    seeds.Add("entered", EnteredYard(true, false).state);
    // Another head would not match the fuzzer's, but its level state does:
    // the same characters by id, without the AI side.
    seeds.Add("no-ai-side", EnteredYard(false, true).state);
}

// The chunks a level state holds, and its formats.
void FuzzWriteDictionary(CFuzzDictionary& dictionary)
{
    FuzzChunkHeaderDictionary(dictionary);
    dictionary.Comment("Level state formats.");
    for (uint8_t format = 1; format <= CSystem::LEVEL_STATE_FORMAT; ++format)
        dictionary.Add(Bytes{format});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > FUZZ_MAX_LEN)
        return 0;
    FuzzQuietLog();
    // A system of the input's own: one kept across inputs carries what the
    // last one left (its generator, its character database, cached lookups),
    // so an input would not reach the same code when run again.
    const std::unique_ptr<CSystem> system = MakeSystem();
    system->NewGame(false);
    Bytes saved = Head();
    saved.insert(saved.end(), data, data + size);
    if (!LoadSaved(*system, saved))
        return 0;

    // What the level writes loads again into the same level and writes the
    // same bytes.
    const Bytes state = WrittenState(*system);
    Release(*system);
    Bytes again = Head();
    again.insert(again.end(), state.begin(), state.end());
    FuzzCheck(LoadSaved(*system, again));
    FuzzCheck(WrittenState(*system) == state);

    for (int32_t tick = 0; tick < 4; ++tick)
        system->Update(0.25f, tick % 2 == 0, tick);
    Release(*system);
    return 0;
}
